/*
 * Maps type names and file extensions to libsndfile formats, all of them 16-bit PCM, and checks
 * whether a sound fits a type's size limit. FindSoundFileType matches a lowercased name against
 * the table. SoundFileTypeOfPath finds the extension with ExtensionDot and looks it up the same
 * way.
 */
#include "cli/sound_file_type.h"

#include <sndfile.h>

#include <string>

namespace {

// "aif" is a second name for AIFF. bSize32 is true only for the WAV and AIFF entries.
const SoundFileType kTypes[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
    {"aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
    {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, false},
    {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, false},
};

std::size_t ExtensionDot(std::string_view path)
{
    const std::size_t nSlash = path.find_last_of('/');
    const std::size_t nStart = nSlash == std::string_view::npos ? 0 : nSlash + 1;
    const std::size_t nDot = path.find_last_of('.');
    // A dot that starts the last name, or that lies before the last slash, is no extension. For
    // example, ".wav" and "dir.x/tone" both have none.
    if (nDot == std::string_view::npos || nDot <= nStart)
        return std::string_view::npos;
    return nDot;
}

} // namespace

const SoundFileType* FindSoundFileType(std::string_view name)
{
    std::string lower(name);
    // Only ASCII letters are lowercased, so "WAV" and "Wav" both match "wav".
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const SoundFileType& type : kTypes) {
        if (lower == type.pszName)
            return &type;
    }
    return nullptr;
}

const SoundFileType* SoundFileTypeOfPath(std::string_view path)
{
    const std::size_t nDot = ExtensionDot(path);
    return nDot == std::string_view::npos ? nullptr : FindSoundFileType(path.substr(nDot + 1));
}

bool HasExtension(std::string_view path)
{
    return ExtensionDot(path) != std::string_view::npos;
}

bool FitsSoundFileType(const SoundFileType& type, std::int64_t nFrames, int nChannels)
{
    if (!type.bSize32)
        return true;
    // The count uses two bytes per 16-bit sample, in unsigned 64-bit arithmetic. For example,
    // 1,000,000 frames in 2 channels make 4,000,000 bytes, well under 0xFFFFFFFF less 1024.
    const std::uint64_t nBytes = static_cast<std::uint64_t>(nFrames) * static_cast<std::uint64_t>(nChannels) * 2u;
    return nBytes <= kSize32Limit - kSize32HeaderAllowance;
}

const char* SoundFileTypeNames()
{
    return "wav, flac, aiff, rf64, w64";
}
