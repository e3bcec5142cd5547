// varnel-tone render [FILE] OUT [--seconds S] [--type T] [edits]: renders a settings file (or the
// defaults), edited in memory, to a sound file or to standard output, with exactly the 16-bit
// samples the player would queue on the device. Main thread only.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sndfile.h>
#include <unistd.h>

#include "cli/sound_options.h"
#include "cli/cli_command.h"
#include "cli/level_option.h"
#include "cli/render_progress.h"
#include "cli/settings_edits.h"
#include "cli/settings_file.h"
#include "cli/sound_file_type.h"
#include "cli/typed_number.h"
#include "model/tone_definition.h"
#include "output/output_chain.h"
#include "platform/files/file_api.h"
#include "platform/files/replacing_file.h"
#include "synth/sample_math.h"
#include "synth/source_factory.h"

namespace {

// One line on stderr naming the file or argument and the reason; the exit code for it.
int Fail(const std::string& subject, const std::string& reason)
{
    return ReportCliError("render", subject, reason);
}

// The end of the reason for a length beyond kMaxDurationFrames, after what is too long.
constexpr const char* kTooLong = " is longer than a sound can be (about 13.5 hours)";

// A name ending in ".tdf", any case: what the window and the tool call a settings file.
bool HasSettingsExtension(std::string_view path)
{
    if (!HasExtension(path) || path.size() < 4)
        return false;
    std::string extension(path.substr(path.size() - 4));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".tdf";
}

// Whether pszPath is a file that holds a settings record (a missing or unreadable one does not).
bool HoldsSettings(const char* pszPath)
{
    std::wstring name;
    std::string errorText;
    ToneDefinition def;
    return AbsoluteFileName(pszPath, name, errorText) && ReadNamedSettingsFile(name.c_str(), def, errorText);
}

// Seconds as a user types a number (ParseTypedNumber); true for a positive value.
bool ParseSeconds(std::string_view text, double& dSeconds)
{
    return ParseTypedNumber(text, dSeconds) && dSeconds > 0.0;
}

// Writes all of nBytes to the descriptor; false (errno set) when it cannot.
bool WriteAll(int nFd, const void* pData, std::size_t nBytes)
{
    const char* p = static_cast<const char*>(pData);
    while (nBytes > 0) {
        const ssize_t n = ::write(nFd, p, nBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        nBytes -= static_cast<std::size_t>(n);
    }
    return true;
}

void PutLe(std::vector<unsigned char>& out, std::uint32_t nValue, int nBytes)
{
    for (int i = 0; i < nBytes; ++i)
        out.push_back(static_cast<unsigned char>(nValue >> (8 * i)));
}

// The 44-byte header of a 16-bit PCM WAV stream whose length is known before the first sample,
// so a reader of a pipe finds the true sizes in it.
std::vector<unsigned char> WavStreamHeader(int nChannels, std::int32_t nRate, std::int64_t nFrames)
{
    const auto nData = static_cast<std::uint32_t>(nFrames * nChannels * 2);
    std::vector<unsigned char> h;
    h.reserve(44);
    const auto put4cc = [&h](const char* pszTag) {
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<unsigned char>(pszTag[i]));
    };
    put4cc("RIFF");
    PutLe(h, 36 + nData, 4);
    put4cc("WAVE");
    put4cc("fmt ");
    PutLe(h, 16, 4);
    PutLe(h, 1, 2);  // PCM
    PutLe(h, static_cast<std::uint32_t>(nChannels), 2);
    PutLe(h, static_cast<std::uint32_t>(nRate), 4);
    PutLe(h, static_cast<std::uint32_t>(nRate * nChannels * 2), 4);
    PutLe(h, static_cast<std::uint32_t>(nChannels * 2), 2);
    PutLe(h, 16, 2);
    put4cc("data");
    PutLe(h, nData, 4);
    return h;
}

// Renders nFrames frames as a WAV stream straight onto standard output (a pipe need not seek); a
// write that fails is noted with NoteStandardOutputFailure.
bool RenderWavStream(LOutputChain& renderer, std::int64_t nFrames)
{
    const std::vector<unsigned char> header = WavStreamHeader(renderer.Channels(), renderer.SampleRate(), nFrames);
    if (!WriteAll(STDOUT_FILENO, header.data(), header.size())) {
        NoteStandardOutputFailure(errno);
        return false;
    }
    LRenderProgress progress(nFrames);
    std::int64_t nDone = 0;
    std::vector<unsigned char> bytes;
    return renderer.RenderTo(nFrames, [&](const std::int16_t* pSamples, std::int32_t nBlock) {
        const std::size_t nSamples = static_cast<std::size_t>(nBlock) * renderer.Channels();
        bytes.resize(nSamples * 2);
        for (std::size_t i = 0; i < nSamples; ++i) {
            const auto n = static_cast<std::uint16_t>(pSamples[i]);
            bytes[2 * i] = static_cast<unsigned char>(n);
            bytes[2 * i + 1] = static_cast<unsigned char>(n >> 8);
        }
        if (!WriteAll(STDOUT_FILENO, bytes.data(), bytes.size())) {
            NoteStandardOutputFailure(errno);
            return false;
        }
        nDone += nBlock;
        progress.Update(nDone);
        return true;
    });
}

// Renders nFrames frames through libsndfile into the descriptor, which must be able to seek.
bool RenderSoundFile(LOutputChain& renderer, std::int64_t nFrames, const SoundFileType& type, int nFd,
                     std::string& errorText)
{
    SF_INFO info = {};
    info.samplerate = renderer.SampleRate();
    info.channels = renderer.Channels();
    info.format = type.nFormat;
    errno = 0;
    SNDFILE* pFile = sf_open_fd(nFd, SFM_WRITE, &info, SF_FALSE);
    if (pFile == nullptr) {
        errorText = std::string("cannot write: ") + (errno != 0 ? std::strerror(errno) : sf_strerror(nullptr));
        return false;
    }
    LRenderProgress progress(nFrames);
    std::int64_t nDone = 0;
    const bool bOk = renderer.RenderTo(nFrames, [&](const std::int16_t* pSamples, std::int32_t nBlock) {
        if (sf_writef_short(pFile, pSamples, nBlock) != nBlock) {
            errorText = std::string("cannot write: ") + sf_strerror(pFile);
            return false;
        }
        nDone += nBlock;
        progress.Update(nDone);
        return true;
    });
    if (sf_close(pFile) != 0 && bOk) {
        errorText = "cannot write: cannot finish the file";
        return false;
    }
    return bOk;
}

// Copies what the descriptor holds, from its start, to standard output; a write that fails is
// noted with NoteStandardOutputFailure, a read that fails gives errorText.
bool CopyToStdout(int nFd, std::string& errorText)
{
    if (::lseek(nFd, 0, SEEK_SET) != 0) {
        errorText = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(nFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            errorText = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        if (!WriteAll(STDOUT_FILENO, buffer, static_cast<std::size_t>(n))) {
            NoteStandardOutputFailure(errno);
            return false;
        }
    }
}

int RunRender(int argc, char** argv)
{
    const char* apszPaths[2] = {nullptr, nullptr};
    int nPaths = 0;
    const char* pszSeconds = nullptr;
    const char* pszType = nullptr;
    const char* pszLevel = nullptr;
    const char* pszChannels = nullptr;
    const char* pszFade = nullptr;
    LSettingsEdits edits;
    for (int i = 1; i < argc; ++i) {
        const LSettingsEdits::Take eTake = edits.TakeOption("render", argc, argv, i);
        if (eTake == LSettingsEdits::Take::kRefused)
            return kExitUsage;
        if (eTake == LSettingsEdits::Take::kTaken)
            continue;
        const OptionValue eSeconds = TakeOptionValue(argc, argv, i, "--seconds", pszSeconds);
        const OptionValue eType = eSeconds == OptionValue::kNotThis ? TakeOptionValue(argc, argv, i, "--type", pszType)
                                                                     : OptionValue::kNotThis;
        if (eSeconds == OptionValue::kMissing)
            return Fail("--seconds", "a number of seconds must follow");
        if (eType == OptionValue::kMissing)
            return Fail("--type", "a sound file type must follow");
        if (eSeconds == OptionValue::kFound || eType == OptionValue::kFound)
            continue;
        const OptionValue eLevel = TakeOptionValue(argc, argv, i, "--level", pszLevel);
        if (eLevel == OptionValue::kMissing)
            return Fail("--level", "a level in decibels must follow");
        if (eLevel == OptionValue::kFound)
            continue;
        const OptionValue eChannels = TakeOptionValue(argc, argv, i, "--channels", pszChannels);
        if (eChannels == OptionValue::kMissing)
            return Fail("--channels", "a routing must follow (both, left, right or inverted)");
        if (eChannels == OptionValue::kFound)
            continue;
        const OptionValue eFade = TakeOptionValue(argc, argv, i, "--fade", pszFade);
        if (eFade == OptionValue::kMissing)
            return Fail("--fade", "a number of milliseconds must follow");
        if (eFade == OptionValue::kFound)
            continue;
        const std::string_view arg = argv[i];
        if (arg.size() > 1 && arg[0] == '-')
            return Fail(QuotedArg(arg), "unknown option " + UsageHint(kRenderCommand));
        if (nPaths == 2)
            return Fail(QuotedArg(arg), "unexpected argument " + UsageHint(kRenderCommand));
        apszPaths[nPaths++] = argv[i];
    }
    if (nPaths == 0)
        return Fail("arguments", "OUT is required " + UsageHint(kRenderCommand));
    // A lone path is OUT: the settings are the defaults, with the edits. A lone settings file
    // is FILE given without OUT.
    if (nPaths == 1 && (HasSettingsExtension(apszPaths[0]) || HoldsSettings(apszPaths[0])))
        return Fail(apszPaths[0], "OUT is missing: this is a settings file, and a lone argument is OUT " + UsageHint(kRenderCommand));
    const char* pszFile = nPaths == 2 ? apszPaths[0] : nullptr;
    const char* pszOut = apszPaths[nPaths - 1];
    const bool bToStdout = std::strcmp(pszOut, "-") == 0;
    // A render never replaces settings: OUT named as one, or a file that holds one.
    if (!bToStdout && (HasSettingsExtension(pszOut) || HoldsSettings(pszOut)))
        return Fail(pszOut, "is a settings file, which render never replaces: name a sound file as OUT");

    int nLevel = kOutputLevelMax;
    if (pszLevel != nullptr && !ParseLevelOption(pszLevel, nLevel))
        return Fail("--level", QuotedArg(pszLevel) + " " + kLevelOptionRule);
    ChannelRouting eRouting = CR_BOTH;
    if (pszChannels != nullptr && !ParseChannelRouting(pszChannels, eRouting))
        return Fail("--channels", QuotedArg(pszChannels) + " " + kChannelsOptionRule);
    std::int32_t nFadeMs = 0;
    if (pszFade != nullptr && !ParseFadeOption(pszFade, nFadeMs))
        return Fail("--fade", QuotedArg(pszFade) + " " + kFadeOptionRule);
    double dSeconds = 0.0;
    if (pszSeconds != nullptr && !ParseSeconds(pszSeconds, dSeconds))
        return Fail("--seconds", std::string("'") + pszSeconds + "' is not a positive number of seconds");
    // The type: --type, else OUT's extension, else WAV for standard output.
    const SoundFileType* pType = nullptr;
    if (pszType != nullptr) {
        pType = FindSoundFileType(pszType);
        if (pType == nullptr)
            return Fail("--type", std::string("'") + pszType + "' is no sound file type (" + SoundFileTypeNames() + ")");
        const SoundFileType* pNamed = bToStdout ? nullptr : SoundFileTypeOfPath(pszOut);
        if (pNamed != nullptr && pNamed->nFormat != pType->nFormat)
            return Fail(pszOut, std::string("the extension says ") + pNamed->pszName + " but --type says " + pType->pszName);
    } else if (bToStdout) {
        pType = FindSoundFileType("wav");
    } else {
        pType = SoundFileTypeOfPath(pszOut);
        if (pType == nullptr)
            return Fail(pszOut, std::string("unknown sound file type (use .wav, .flac, .aiff, .rf64 or .w64, or --type)"));
    }
    if (bToStdout && ::isatty(STDOUT_FILENO) == 1)
        return Fail("-", "standard output is a terminal; pipe it into a program or a file");

    ToneDefinition def;
    if (!edits.Load("render", pszFile, def))
        return kExitUsage;
    const std::string settingsName = pszFile != nullptr ? pszFile : "the settings";

    LSourceRef source;
    LOutputChain renderer;
    MakeSource(&source, def);
    const auto nFadeFrames = static_cast<std::int32_t>(static_cast<std::int64_t>(nFadeMs) * source->m_nSampleRate / 1000);
    if (!renderer.Build(source, nLevel, eRouting, nFadeFrames))
        return Fail(settingsName, "cannot build a sound from these settings");

    // Frames to render: a timed sound's whole length (at most --seconds); a continuous sound
    // exactly --seconds.
    const double dRequested = pszSeconds != nullptr ? std::floor(dSeconds * renderer.SampleRate()) : -1.0;
    if (pszSeconds != nullptr && dRequested < 1.0)
        return Fail("--seconds", std::string("'") + pszSeconds + "' is shorter than one frame");
    if (dRequested > kMaxDurationFrames)
        return Fail("--seconds", std::string("'") + pszSeconds + "'" + kTooLong);
    std::int64_t nFrames = 0;
    if (IsTimedDefinition(def)) {
        // The whole of a timed sound longer than a sound can be would be cut short without a
        // word: refused as a --seconds that long is.
        if (pszSeconds == nullptr && static_cast<double>(def.dwDurationMs) * renderer.SampleRate() / 1000.0 > kMaxDurationFrames)
            return Fail(settingsName, "its duration of " + std::to_string(def.dwDurationMs) + " ms" + kTooLong);
        nFrames = renderer.RemainingFrames();
        if (dRequested >= 0.0 && dRequested < static_cast<double>(nFrames))
            nFrames = static_cast<std::int64_t>(dRequested);
    } else {
        if (pszSeconds == nullptr)
            return Fail(settingsName, "the sound is continuous: give its length with --seconds S");
        nFrames = static_cast<std::int64_t>(dRequested);
    }
    if (!FitsSoundFileType(*pType, nFrames, renderer.Channels()))
        return Fail(bToStdout ? "-" : pszOut, "WAV and AIFF files hold at most 4 GiB and this sound needs more: use flac, rf64 or w64");
    renderer.EndAfter(nFrames);  // a fade ends with the file

    std::string errorText;
    if (bToStdout) {
        bool bOk = false;
        if (pType->nFormat == (SF_FORMAT_WAV | SF_FORMAT_PCM_16)) {
            bOk = RenderWavStream(renderer, nFrames);
        } else {
            // Other types go back to their header at the end: they are made in a temporary
            // file first.
            std::FILE* pTemp = std::tmpfile();
            if (pTemp == nullptr)
                return Fail("-", std::string("cannot make a temporary file: ") + std::strerror(errno));
            bOk = RenderSoundFile(renderer, nFrames, *pType, ::fileno(pTemp), errorText) && CopyToStdout(::fileno(pTemp), errorText);
            std::fclose(pTemp);
        }
        // A write to standard output that failed is main's to report, as for every command.
        if (bOk || !FlushStandardOutput())
            return bOk ? kExitOk : kExitFailure;
        return Fail("-", errorText);
    }

    // OUT is made whole before it takes OUT's place; until then an existing OUT stays as it was.
    LReplacingFile out;
    if (!out.Open(pszOut))
        return Fail(pszOut, "cannot write: " + GetLastFileErrorText());
    if (!RenderSoundFile(renderer, nFrames, *pType, out.Descriptor(), errorText))
        return Fail(pszOut, errorText);
    if (!out.Commit())
        return Fail(pszOut, "cannot replace the file: " + GetLastFileErrorText());
    return kExitOk;
}

} // namespace

const LCliCommand kRenderCommand = {
    "render", "render [FILE] OUT [--seconds S] [--type wav|flac|aiff|rf64|w64] [--level DB] [--channels ROUTE] [--fade MS] [--set CODE=TEXT]... [--menu ITEM]... [--as-typed]",
    "render settings to a sound file (WAV, FLAC, AIFF...) or standard output",
    "Renders the settings file FILE (the 536-byte image the window program keeps as\n"
    "Current.tdf), or without FILE the defaults, edited in memory by --set and --menu\n"
    "in the order given, to the sound file OUT with the 16-bit samples the player\n"
    "sends to the audio device: 44100 Hz, 1 or 2 channels (2 with --channels left,\n"
    "right or inverted). A FILE that does not exist is an error; nothing is saved to\n"
    "FILE, and OUT is never a settings file (a .tdf name or a file that holds one).\n"
    "No sound is longer than about 13.5 hours.\n"
    "OUT's extension chooses the format: .wav, .flac, .aiff (or .aif), .rf64, .w64.\n"
    "OUT - writes to standard output, as WAV unless --type says otherwise. OUT is\n"
    "replaced only when the new file is whole. WAV and AIFF files hold at most 4 GiB\n"
    "(about 6.7 hours of stereo); FLAC, RF64 and W64 hold more.\n\n"
    "  --seconds S  length of a continuous sound in seconds (required for one);\n"
    "               for a timed sound, the most to render (default: all of it)\n"
    "  --type T     the format when OUT is - or has no extension of its own:\n"
    "               wav, flac, aiff, rf64 or w64\n"
    "  --level DB   the output level in decibels, 0 (the default) down to -60 in\n"
    "               steps of 0.5; below -60 renders silence\n" VT_SOUND_OPTIONS_HELP VT_EDIT_OPTIONS_HELP
    "  --help       this text\n\n"
    "A render that takes more than a second shows its progress on stderr when stderr\n"
    "is a terminal.\n\n"
    "Examples: a 3 s 440 Hz tone, and a 5 s sweep from 20 Hz to 20 kHz (Sweep (Log)):\n"
    "  varnel-tone render tone.wav --set 256=440 --seconds 3\n"
    "  varnel-tone render sweep.wav --menu \"Sweep (Log)\" --set 256=20 \\\n"
    "      --set 768=20000 --set 1536=5000\n\n"
    "Exit codes: 0 done, 1 standard output cannot be written (OUT -), 2 bad arguments or\n"
    "a file that cannot be read or written.\n",
    RunRender};
