#include "platform/base/wide_text.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Lone surrogates that carry one byte of a file name that is not valid UTF-8 (0x80 to 0xFF).
constexpr char32_t kEscapedByteBase = 0xDC00;
constexpr char32_t kEscapedByteFirst = 0xDC80;
constexpr char32_t kEscapedByteLast = 0xDCFF;

void AppendUtf8(std::string& out, char32_t c, bool bUnescapeBytes)
{
    if (bUnescapeBytes && c >= kEscapedByteFirst && c <= kEscapedByteLast) {
        out += static_cast<char>(c - kEscapedByteBase);
        return;
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string EncodeUtf8(std::wstring_view text, bool bUnescapeBytes)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text)
        AppendUtf8(out, static_cast<char32_t>(static_cast<std::uint32_t>(w)), bUnescapeBytes);
    return out;
}

// What the bytes at one position of a UTF-8 text hold.
struct DecodedChar {
    std::size_t nLength;  // bytes of the sequence (1 for a stray byte)
    bool bValid;          // a well-formed sequence
    bool bTruncated;      // a lead byte with fewer bytes after it than it announces
    char32_t cValue;      // the character of a valid sequence
};

DecodedChar DecodeOne(std::string_view text, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 < 0x80)
        return {1, true, false, b0};
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1; c = b0 & 0x1F; min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2; c = b0 & 0x0F; min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3; c = b0 & 0x07; min = 0x10000;
    } else {
        return {1, false, false, 0};
    }
    if (i + extra >= text.size())
        return {1, false, true, 0};
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return {1, false, false, 0};
        c = (c << 6) | (b & 0x3F);
    }
    // An overlong form, a surrogate or a value beyond Unicode: the whole sequence is ill-formed.
    const bool bValid = c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    return {extra + 1, bValid, false, c};
}

} // namespace

std::string Utf8FromWide(std::wstring_view text)
{
    return EncodeUtf8(text, false);
}

std::wstring WideFromUtf8(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const DecodedChar d = DecodeOne(text, i);
        out += static_cast<wchar_t>(d.bValid ? d.cValue : kReplacement);
        if (d.bTruncated)
            break;
        i += d.nLength;
    }
    return out;
}

std::wstring WideFromFileName(std::string_view name)
{
    std::wstring out;
    out.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        const DecodedChar d = DecodeOne(name, i);
        if (d.bValid) {
            out += static_cast<wchar_t>(d.cValue);
            i += d.nLength;
        } else {
            // Only bytes of 0x80 and above start an ill-formed sequence; each is kept alone.
            out += static_cast<wchar_t>(kEscapedByteBase + static_cast<unsigned char>(name[i]));
            ++i;
        }
    }
    return out;
}

std::string FileNameFromWide(std::wstring_view name)
{
    return EncodeUtf8(name, true);
}
