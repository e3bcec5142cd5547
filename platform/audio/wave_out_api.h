// Wave-out audio of the platform layer: 16-bit PCM blocks queued on an output device, each handed
// back (WHDR_DONE, and the callback event signalled) once it has been played. Backed by PortAudio
// on the system's default output, or by a scripted device in tests
// (platform/testing/wave_out_script.h).
// Any thread may call these functions; none of them waits for the sound server.
#pragma once

#include <atomic>
#include <cstdint>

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

inline constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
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

// uDeviceID 0 is the system's default output; WAVE_MAPPER, or WAVE_MAPPED in fdwOpen, lets the
// layer take any output device that plays the format: the default first, then every other one
// PortAudio lists, each through the conversions PortAudio and the sound system offer. The format
// must be 16-bit PCM, 1 or 2 channels. With CALLBACK_EVENT, dwCallback is an event handle that is
// signalled each time a block is handed back. Fails (non-zero) when no device takes the format or
// no sound server answers within about a second.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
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
// WAVERR_STILLPLAYING while blocks are queued (reset first). The device lets go of the sound
// server on a thread of its own, after what was played has drained.
MMRESULT waveOutClose(HWAVEOUT hwo);

// Waits up to dwMilliseconds until every closed device has let go of the sound server; TRUE when
// none is left. For the end of a program.
BOOL WaveOutWaitIdle(DWORD dwMilliseconds);

// Counters over every device since the program started, for measurements and diagnostics.
struct WAVEOUTCOUNTERS {
    std::uint64_t nBlocksWritten;
    std::uint64_t nBlocksPlayed;     // handed back because they were heard, not by a reset
    std::uint64_t nGaps;             // the device ran out of queued sound and more came later
    std::uint64_t nHostUnderflows;   // underflows PortAudio reported
    std::int64_t nFirstWriteNs;      // steady clock (ns) of the first write after the latest open
};
void GetWaveOutCounters(WAVEOUTCOUNTERS* pCounters);
