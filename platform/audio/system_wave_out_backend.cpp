// The system's backend, chosen once: VARNEL_TONE_AUDIO's, or PortAudio's.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio/port_audio_backend.h"

namespace {

LPortAudioBackend g_portAudio;

} // namespace

bool ApplyAudioBackendVariable()
{
    const char* const pszValue = std::getenv("VARNEL_TONE_AUDIO");
    if (pszValue == nullptr || std::strcmp(pszValue, "portaudio") == 0)
        return true;
    std::fputs("VARNEL_TONE_AUDIO must be portaudio (or unset)\n", stderr);
    return false;
}

LWaveOutBackend& SystemWaveOutBackend()
{
    return g_portAudio;
}
