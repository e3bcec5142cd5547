// The sound file types render writes: their names (extension or --type), libsndfile formats and
// size limits. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

struct SoundFileType {
    const char* pszName;  // lower case, as an extension or --type value: "wav"
    int nFormat;          // libsndfile format, 16-bit PCM
    bool bSize32;         // the header's size fields are 32 bits: at most kSize32Limit bytes
};

// The largest file a format with 32-bit size fields can describe: 4 GiB less one byte.
inline constexpr std::uint64_t kSize32Limit = 0xFFFFFFFFull;
// What a header of such a file takes at most, beside the samples (bytes).
inline constexpr std::uint64_t kSize32HeaderAllowance = 1024;

// The type named by NAME (case ignored: wav, flac, aiff, aif, rf64, w64), or nullptr.
const SoundFileType* FindSoundFileType(std::string_view name);
// The type named by PATH's extension, or nullptr (no extension, or an unknown one).
const SoundFileType* SoundFileTypeOfPath(std::string_view path);
// True when PATH has an extension (a dot after the last slash, not leading the name).
bool HasExtension(std::string_view path);
// True when nFrames frames of 16-bit samples in nChannels channels fit a file of this type.
bool FitsSoundFileType(const SoundFileType& type, std::int64_t nFrames, int nChannels);
// "wav, flac, aiff, rf64, w64" for messages.
const char* SoundFileTypeNames();
