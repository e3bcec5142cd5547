// A wave-out device on a PulseAudio-protocol server: one playback stream carrying the program's
// identity, fed from the queue on the main loop's thread whenever the server asks for sound or a
// block is queued (an eventfd wakes the loop: the front calls in with the device's lock held, and
// that lock comes after the loop's). A block is handed back once the stream's latency says its
// last frame has been heard. Across a reset that new blocks follow soon the stream keeps running:
// what the server already holds plays on, then up to kDropGraceMs of the reset sound, until the
// new blocks come; a reset nothing follows (or a stop) flushes and corks the stream. A stream of a
// server that went is lost at once and never used again. Any thread.
#pragma once

#include <pulse/pulseaudio.h>

#include <string>
#include <vector>

#include "platform/audio/wave_out_device.h"

class LPulseBackend;

class LPulseWaveOut final : public LWaveOutDevice {
public:
    LPulseWaveOut(LPulseBackend& backend, const WAVEFORMATEX& format, HANDLE hEvent);

    // Connects the stream, waiting for the server at most LPulseBackend::kConnectTimeoutMs.
    MMRESULT Open(bool bMapped) override;
    // Lets go of the stream (what was heard drained, what was reset dropped) and deletes the device.
    void Discard() override;

    // With the main loop's lock held: the server's sinks changed.
    void OnSinksChangedLocked();

    // Sound the server keeps ahead of the output, ms: short, so that a change is heard soon.
    static constexpr int kTargetLatencyMs = 60;
    // How much the server asks for at a time, ms.
    static constexpr int kRequestMs = 20;
    // As LPortAudioWaveOut's: how long a reset sound is played on, awaiting new blocks, ms.
    static constexpr int kDropGraceMs = 80;
    // Longest wait at a close for the server to play out what is heard already, ms.
    static constexpr int kDrainMs = 200;

protected:
    DWORD KeepOpenMs() override { return kWaveOutKeepOpenMs; }
    bool CanReuseLocked() override { return !m_bLost && m_pStream != nullptr; }
    void OnReuseLocked() override;
    void SilenceLocked() override;
    void OnQueuedLocked(LWaveBlock& block) override;
    void OnResettingLocked() override;
    void OnResetLocked(bool bUnplayed) override;

private:
    ~LPulseWaveOut() override = default;
    void Wake();
    // On the main loop (its lock held): hands back what was heard, flushes after a reset nothing
    // followed, and feeds the stream.
    void Service();
    void FillLocked(pa_stream* pStream);
    void ArmTimerLocked();
    void EndStream();
    std::size_t Bytes(int nMs) const;
    static void StreamState(pa_stream* pStream, void* pUser);
    static void StreamRequest(pa_stream* pStream, size_t nBytes, void* pUser);
    static void StreamUnderflow(pa_stream* pStream, void* pUser);
    static void WakeEvent(pa_mainloop_api* pApi, pa_io_event* pEvent, int fd, pa_io_event_flags_t eFlags, void* pUser);
    static void TimerEvent(pa_mainloop_api* pApi, pa_time_event* pEvent, const struct timeval* pTime, void* pUser);

    LPulseBackend& m_backend;
    // Touched on the main loop or with its lock held.
    pa_stream* m_pStream = nullptr;
    pa_io_event* m_pWakeEvent = nullptr;
    pa_time_event* m_pTimer = nullptr;
    int m_nWakeFd = -1;
    bool m_bCorked = false;
    std::string m_strSink;             // the sink the stream was opened on (the server's name)
    std::string m_strSinkDescription;  // and what the desktop calls it
    bool m_bMoveSaid = false;          // the sink went and that was said
    // Guarded by the device's lock.
    std::size_t m_nWritten = 0;         // front blocks the stream has taken whole, waiting to be heard
    bool m_bDrop = false;               // a reset took back blocks not yet heard
    std::chrono::steady_clock::time_point m_dropAt{};  // when the stream is flushed, unless new blocks come
    bool m_bPlayedSome = false;         // a block reached the stream since the last reset
    bool m_bRanDry = false;             // since then the stream ran out of sound
    bool m_bDrainAsked = false;         // every queued block is written and the server was told
};
