// Wave-out audio of the platform layer: 16-bit PCM blocks queued on an output device, each handed
// back (WHDR_DONE, and the callback event signalled) once it has been played. Backed by the
// system's backend (the native sound server's, or PortAudio's: wave_out_backend.h) on its default
// output or a chosen one, or by a scripted device in tests (platform/testing/wave_out_script.h).
// Any thread may call these functions; none of them waits for the sound server longer than its
// own stated limit.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/kernel_object.h"

using MMRESULT = UINT;
struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using LPSTR = char*;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
// This layer's own: the sound server took the connection and refused it (no access).
inline constexpr MMRESULT WAVERR_SERVERREFUSED = 1024;

inline constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
// Device ids: 0 is the system's default output; the output device listed with index n is n + 1.
inline constexpr UINT WaveOutDeviceId(int nIndex)
{
    return static_cast<UINT>(nIndex) + 1u;
}
inline constexpr WORD WAVE_FORMAT_PCM = 1;

// waveOutOpen flags.
inline constexpr DWORD CALLBACK_NULL = 0x00000000u;
inline constexpr DWORD CALLBACK_EVENT = 0x00050000u;
inline constexpr DWORD CALLBACK_TYPEMASK = 0x00070000u;
inline constexpr DWORD WAVE_FORMAT_QUERY = 0x0001u;
inline constexpr DWORD WAVE_MAPPED = 0x0004u;

// Header flags.
inline constexpr DWORD WHDR_DONE = 0x00000001u;
inline constexpr DWORD WHDR_PREPARED = 0x00000002u;
inline constexpr DWORD WHDR_BEGINLOOP = 0x00000004u;
inline constexpr DWORD WHDR_ENDLOOP = 0x00000008u;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010u;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;   // frames per second
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;       // bytes per frame
    WORD wBitsPerSample;
    WORD cbSize;
};

struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;   // bytes
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;          // changed by the device's own thread: use WaveHeaderFlags and friends
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;     // the layer's own record of a prepared header
};

// The device sets WHDR_DONE from a thread of its own, so the flags are read and written atomically.
inline DWORD WaveHeaderFlags(const WAVEHDR& hdr)
{
    return std::atomic_ref<DWORD>(const_cast<DWORD&>(hdr.dwFlags)).load(std::memory_order_acquire);
}
inline void SetWaveHeaderFlags(WAVEHDR& hdr, DWORD dwFlags)
{
    std::atomic_ref<DWORD>(hdr.dwFlags).store(dwFlags, std::memory_order_release);
}

// uDeviceID 0 is the system's default output, WaveOutDeviceId(n) the output device n, which either
// plays the format or fails. For the default output only, WAVE_MAPPER, or WAVE_MAPPED in fdwOpen,
// lets the layer take any output device that plays the format: the default first, then every
// other one listed, each through the conversions the sound system offers. The format
// must be 16-bit PCM, 1 or 2 channels. With CALLBACK_EVENT, dwCallback is an event handle that is
// signalled each time a block is handed back. Fails (non-zero) when no device takes the format or
// no sound server answers within about a second.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
// The result of the calling thread's last waveOutOpen that failed (MMSYSERR_NOERROR when none
// has), so that a program can say why playback could not start.
MMRESULT WaveOutLastOpenError();
// What a wave-out result means, in words a user can act on (UTF-8, no final full stop).
const char* WaveOutErrorText(MMRESULT mmrError);
// Why the sound server the output goes through cannot be used now: MMSYSERR_NODRIVER when none
// answered, WAVERR_SERVERREFUSED when it refused the connection; MMSYSERR_NOERROR when one answers
// or none is wanted (VARNEL_TONE_AUDIO=portaudio). An open that fails for want of its server gives
// this rather than its device's failure.
MMRESULT WaveOutServerError();
// Readies a header for writing (the layer keeps a block of the header's length of its own).
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// WAVERR_STILLPLAYING while the block is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// Queues the block behind those already queued. Its bytes are copied at once: the caller's memory
// is never read after this returns. WHDR_DONE comes once the block has been played.
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// Hands every queued block back at once (done, event signalled) and drops what the device still
// buffers. Returns without waiting for the sound server.
MMRESULT waveOutReset(HWAVEOUT hwo);
// WAVERR_STILLPLAYING while blocks are queued (reset first). The handle is gone afterwards, but
// the device keeps its output open for kWaveOutKeepOpenMs more, so that the next open of the same
// device and format takes it up again at once, and the sound still buffered from before a reset
// leads straight into the new blocks. Another open, an idle device or WaveOutWaitIdle closes it;
// the device lets go of the sound server on a thread of its own, after what was played has drained.
MMRESULT waveOutClose(HWAVEOUT hwo);
// MMSYSERR_NOERROR while the device works; MMSYSERR_NODRIVER once its output reported an error and
// is gone (a sound server that died): queued blocks then never come back, and the callback event
// is signalled once when that is found.
MMRESULT waveOutGetStatus(HWAVEOUT hwo);

inline constexpr DWORD kWaveOutKeepOpenMs = 3000;

// The gain the device gives what it plays, Q8.24 (kPcmGainUnity in pcm_gain.h is x1, the most):
// applied as the sound leaves for the output, so that a change is heard at once rather than after
// every block already queued. Until the device has played something since it was opened the gain
// is taken at once; after that it ramps over 10 ms from where it stands. A device starts at unity,
// and a device taken up again keeps the gain it had.
MMRESULT WaveOutSetGain(HWAVEOUT hwo, DWORD dwGain);

// A stop that no new open follows: the device kept for reuse drops at once what it still plays
// (the sound a reset took back is otherwise played on for a moment, awaiting a restart's blocks).
void WaveOutSilenceKept();

// Closes the devices kept open for reuse, then waits up to dwMilliseconds until every closed
// device has let go of the sound server; TRUE when none is left. A device whose open is still
// stuck in a sound server that does not answer holds nothing to drain and is not waited for. For
// the end of a program: what the device threads use outlives the program's static objects.
BOOL WaveOutWaitIdle(DWORD dwMilliseconds);
// What a program gives WaveOutWaitIdle at its end, ms: enough to play out and let go of a server
// that answers, short enough that a signal still ends the program within a second.
inline constexpr DWORD kWaveOutExitWaitMs = 800;

// One output device as the backend lists it.
struct WAVEOUTDEVICEINFO {
    int nIndex;              // the number WaveOutDeviceId(nIndex) opens; kept for the same device
                             // while the program runs
    std::string strName;     // UTF-8: what the desktop shows (a sound server's sink description)
    std::string strDetail;   // UTF-8: shown beside it (the sink's name, or PortAudio's host API)
    std::string strId;       // UTF-8: the name to remember it by across runs (the sink's name)
    bool bDefault;           // the system's default output
};
// Longest wait for a device list, ms: the first one connects to the sound system or scans it.
inline constexpr DWORD kWaveOutListWaitMs = 900;
// The output devices, in the sound system's order, into *pDevices; false (and an empty list) when
// the audio system cannot be reached. Waits at most dwWaitMs for a fresh list and otherwise gives
// the last one known (the native backend keeps it current from the server's events, so a short
// wait suits a user-interface thread).
bool WaveOutListDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices, DWORD dwWaitMs = kWaveOutListWaitMs);

// What the backend tells while a sound plays: the sound moved (the output in use went away and the
// server took the sound to its default, or a user moved it in a mixer), or the output it left
// came back. Each move is told once.
struct WAVEOUTNOTICE {
    const char* pszText;      // UTF-8, a sentence without a final stop
    const char* pszDeviceId;  // the stable name (strId) of the device the sound plays on now;
                              // "" when it is not known yet
    bool bFollowsDefault;     // the sound plays on the default output and follows it (no device
                              // chosen): an open of device 0 plays where it plays
};
// Called on a thread of the backend (with its locks held: it must only copy and post). Null:
// nobody.
using LPFN_WAVE_OUT_NOTICE = void (*)(const WAVEOUTNOTICE& notice);
void SetWaveOutNoticeHook(LPFN_WAVE_OUT_NOTICE pfnNotice);
// For backends: tells the installed hook.
void WaveOutNotice(const WAVEOUTNOTICE& notice);

// What plays, in a few words (UTF-8), for the desktop's mixer: the name of the streams opened from
// now on, and of the one kept for reuse when it is taken up again. Any thread; set before the open.
void WaveOutSetMediaName(const std::string& name);
std::string WaveOutMediaName();

// Reads VARNEL_TONE_AUDIO (pulse or portaudio; unset: pulse when a server answers, else
// portaudio). A value it does not take prints one line on stderr and gives false. Call early in
// main.
bool ApplyAudioBackendVariable();

// Counters over every device since the program started, for measurements and diagnostics.
struct WAVEOUTCOUNTERS {
    std::uint64_t nBlocksWritten;
    std::uint64_t nBlocksPlayed;     // handed back because they were heard, not by a reset
    std::uint64_t nGaps;             // the device ran out of queued sound and more came later
    std::uint64_t nHostUnderflows;   // underflows PortAudio reported
    std::int64_t nFirstWriteNs;      // steady clock (ns) of the first write after the latest open
};
void GetWaveOutCounters(WAVEOUTCOUNTERS* pCounters);
