// varnel-tone render FILE OUT [--seconds S]: renders a settings file to a sound file with exactly
// the 16-bit samples the player would queue on the device. Main thread only.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <sndfile.h>
#include <unistd.h>

#include "cli/command_registry.h"
#include "cli/pcm_renderer.h"
#include "cli/settings_file.h"
#include "synth/sample_math.h"
#include "synth/source_factory.h"

namespace {

constexpr const char* kUsage = "render FILE OUT [--seconds S]";

void PrintHelp()
{
    std::printf("usage: varnel-tone %s\n\n"
                "Renders the settings file FILE (the 536-byte image the window program keeps as\n"
                "Current.tdf; a missing file means the defaults) to the sound file OUT, with the\n"
                "16-bit samples the player sends to the audio device: 44100 Hz, 1 or 2 channels.\n"
                "OUT's extension chooses the format: .wav, .flac, .aiff (or .aif).\n\n"
                "  --seconds S  length of a continuous sound in seconds (required for one);\n"
                "               for a timed sound, the most to render (default: all of it)\n"
                "  --help       this text\n\n"
                "Exit codes: 0 done, 2 bad arguments or a file that cannot be read or written.\n",
                kUsage);
}

// One line on stderr naming the file and the reason; the exit code for it.
int Fail(const std::string& subject, const std::string& reason)
{
    std::fprintf(stderr, "varnel-tone render: %s: %s\n", subject.c_str(), reason.c_str());
    return kExitUsage;
}

// The output format for OUT's extension (case ignored), or 0.
int FormatForName(std::string_view name)
{
    const std::size_t nDot = name.find_last_of('.');
    const std::size_t nSlash = name.find_last_of('/');
    if (nDot == std::string_view::npos || (nSlash != std::string_view::npos && nDot < nSlash))
        return 0;
    std::string ext(name.substr(nDot + 1));
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "wav")
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (ext == "flac")
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (ext == "aiff" || ext == "aif")
        return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    return 0;
}

// Seconds as typed, with a decimal point whatever the locale; true for a positive finite value.
bool ParseSeconds(std::string_view text, double& dSeconds)
{
    const char* pEnd = text.data() + text.size();
    const auto result = std::from_chars(text.data(), pEnd, dSeconds, std::chars_format::fixed);
    return result.ec == std::errc() && result.ptr == pEnd && std::isfinite(dSeconds) && dSeconds > 0.0;
}

int RunRender(int argc, char** argv)
{
    const char* apszPaths[2] = {nullptr, nullptr};
    int nPaths = 0;
    const char* pszSeconds = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return kExitOk;
        }
        if (arg == "--seconds") {
            if (i + 1 >= argc)
                return Fail("--seconds", "a number of seconds must follow");
            pszSeconds = argv[++i];
        } else if (arg.starts_with("--seconds=")) {
            pszSeconds = argv[i] + std::strlen("--seconds=");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Fail(std::string(arg), "unknown option (usage: varnel-tone " + std::string(kUsage) + ")");
        } else if (nPaths < 2) {
            apszPaths[nPaths++] = argv[i];
        } else {
            return Fail(std::string(arg), "unexpected argument (usage: varnel-tone " + std::string(kUsage) + ")");
        }
    }
    if (nPaths < 2)
        return Fail("render", "FILE and OUT are required (usage: varnel-tone " + std::string(kUsage) + ")");
    const char* pszFile = apszPaths[0];
    const char* pszOut = apszPaths[1];

    double dSeconds = 0.0;
    if (pszSeconds != nullptr && !ParseSeconds(pszSeconds, dSeconds))
        return Fail("--seconds", std::string("'") + pszSeconds + "' is not a positive number of seconds");
    const int nFormat = FormatForName(pszOut);
    if (nFormat == 0)
        return Fail(pszOut, "unknown sound file type (use .wav, .flac or .aiff)");

    ToneDefinition def;
    std::string errorText;
    if (!LoadSettingsFile(pszFile, def, errorText))
        return Fail(pszFile, "cannot read settings: " + errorText);

    LSourceRef source;
    LPcmRenderer renderer(*MakeSource(&source, def));
    if (!renderer.IsValid())
        return Fail(pszFile, "cannot build a sound from these settings");

    // Frames to render: a timed sound's whole length (at most --seconds); a continuous sound
    // exactly --seconds.
    const double dRequested = pszSeconds != nullptr ? std::floor(dSeconds * renderer.SampleRate()) : -1.0;
    if (pszSeconds != nullptr && dRequested < 1.0)
        return Fail("--seconds", std::string("'") + pszSeconds + "' is shorter than one frame");
    if (dRequested > kMaxDurationFrames)
        return Fail("--seconds", std::string("'") + pszSeconds + "' is longer than a sound can be (about 13.5 hours)");
    std::int64_t nFrames = 0;
    if (IsTimedDefinition(def)) {
        nFrames = renderer.RemainingFrames();
        if (dRequested >= 0.0 && dRequested < static_cast<double>(nFrames))
            nFrames = static_cast<std::int64_t>(dRequested);
    } else {
        if (pszSeconds == nullptr)
            return Fail(pszFile, "the sound is continuous: give its length with --seconds S");
        nFrames = static_cast<std::int64_t>(dRequested);
    }

    SF_INFO info = {};
    info.samplerate = renderer.SampleRate();
    info.channels = renderer.Channels();
    info.format = nFormat;
    errno = 0;
    SNDFILE* pFile = sf_open(pszOut, SFM_WRITE, &info);
    if (pFile == nullptr)
        return Fail(pszOut, std::string("cannot write: ") + (errno != 0 ? std::strerror(errno) : sf_strerror(nullptr)));
    std::string writeError;
    const bool bOk = renderer.RenderTo(nFrames, [&](const std::int16_t* pSamples, std::int32_t nBlock) {
        if (sf_writef_short(pFile, pSamples, nBlock) == nBlock)
            return true;
        writeError = sf_strerror(pFile);
        return false;
    });
    if (sf_close(pFile) != 0 && bOk)
        writeError = "cannot finish the file";
    if (!bOk || !writeError.empty()) {
        ::unlink(pszOut);  // no half-written sound file left behind
        return Fail(pszOut, "cannot write: " + writeError);
    }
    return kExitOk;
}

} // namespace

VT_REGISTER_COMMAND(render, {"render", kUsage,
                             "render a settings file to a .wav, .flac or .aiff sound file", RunRender});
