// The system's backend, chosen once: VARNEL_TONE_AUDIO's, or the native sound server's when one
// answers, or PortAudio's.
#include <cerrno>  // program_invocation_short_name
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio/port_audio_backend.h"
#include "platform/audio/pulse_backend.h"

namespace {

// How long the choice waits for a sound server to answer, ms.
constexpr DWORD kProbeMs = 900;

enum LChoice { kAuto, kPulse, kPortAudio, kBad };

LChoice ChoiceOfVariable()
{
    const char* const pszValue = std::getenv("VARNEL_TONE_AUDIO");
    if (pszValue == nullptr)
        return kAuto;
    if (std::strcmp(pszValue, "pulse") == 0)
        return kPulse;
    if (std::strcmp(pszValue, "portaudio") == 0)
        return kPortAudio;
    return kBad;
}

LWaveOutBackend& Choose()
{
    static LPortAudioBackend s_portAudio;
    switch (ChoiceOfVariable()) {
    case kPulse:
        return LPulseBackend::Instance();
    case kPortAudio:
    case kBad:
        return s_portAudio;
    case kAuto:
        break;
    }
    LPulseBackend& pulse = LPulseBackend::Instance();
    return pulse.Probe(kProbeMs) ? static_cast<LWaveOutBackend&>(pulse) : s_portAudio;
}

} // namespace

bool ApplyAudioBackendVariable()
{
    if (ChoiceOfVariable() != kBad)
        return true;
    std::fprintf(stderr,
                 "%s: VARNEL_TONE_AUDIO: must be pulse or portaudio (or unset for pulse where a sound server answers)\n",
                 program_invocation_short_name);
    return false;
}

LWaveOutBackend& SystemWaveOutBackend()
{
    static LWaveOutBackend& s_backend = Choose();
    return s_backend;
}
