// The real wave-out device: a PortAudio output stream on the system's default output or a chosen
// one (or, mapped, on the first output device that takes the format). Every PortAudio call that
// can block runs on the device's own thread, so a frozen or absent sound server never holds up the
// caller: the stream's callback takes the queued blocks, and the device thread hands each one back
// once the stream's clock says its last frame has reached the output. The stream keeps running
// across a reset that new blocks follow soon: until they come (at most kDropGraceMs), it goes on
// with the sound the reset took back, from a copy of its own, so a restart leaves no hole; a reset
// that nothing follows in that time silences the stream. Any thread.
#pragma once

#include <condition_variable>
#include <vector>

#include "platform/audio/wave_out_device.h"

struct PaStreamCallbackTimeInfo;

class LPortAudioWaveOut final : public LWaveOutDevice {
public:
    LPortAudioWaveOut(const WAVEFORMATEX& format, HANDLE hEvent);

    // Waits for the device thread's answer for at most kOpenTimeoutMs.
    MMRESULT Open(bool bMapped) override;
    // Asks the device thread to let go of the stream (draining what was played, dropping what was
    // reset) and to delete the device; never waits for it.
    void Discard() override;

    // Longest wait for an open (and a device list): the first one scans the devices.
    static constexpr int kOpenTimeoutMs = 900;
    // Sound the stream keeps buffered ahead of the output, in seconds: enough to ride over a busy
    // machine, short enough that what follows a reset is heard soon after it.
    static constexpr double kStreamLatency = 0.1;
    // Frames the stream's callback fills at a time, as ms of sound: small enough that a restart's
    // new sound follows the change within about 0.12 s, large enough that playing costs about 1 %
    // of a core (5 ms blocks cost three times as much).
    static constexpr int kCallbackMs = 25;
    // After a reset took back blocks not yet heard, how long the stream waits for new blocks,
    // playing on what was reset, before it drops what it still buffers (ms): a restart's new
    // blocks come well within it, even on a busy machine.
    static constexpr int kDropGraceMs = 80;
    // While the stream runs, how often the device thread checks that it still does (ms).
    static constexpr int kHealthCheckMs = 100;
    // A running stream whose callback has not come for this long, while the process keeps a core
    // busy, has lost its output (ms): far above a callback block and the stream's buffer, short
    // enough that a dead server is noticed within half a second.
    static constexpr int kCallbackStallMs = 300;

    // Waits until every device thread but those stuck in an open has ended (WaveOutWaitIdle).
    static bool WaitIdle(DWORD dwMilliseconds);
    // The backend's ListDevices: PortAudio's output devices, scanned on a thread of its own.
    static bool ListDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices, DWORD dwWaitMs);

protected:
    DWORD KeepOpenMs() override { return kWaveOutKeepOpenMs; }
    bool CanReuseLocked() override;
    void OnReuseLocked() override;
    void SilenceLocked() override;
    void OnQueuedLocked(LWaveBlock& block) override;
    void OnResettingLocked() override;
    void OnResetLocked(bool bUnplayed) override;

private:
    enum LOpenState { kOpening, kOpen, kFailed };

    ~LPortAudioWaveOut() override = default;
    void DeviceThread(bool bMapped);
    // PortAudio's PaStreamCallback.
    static int StreamCallback(const void* pInput, void* pOutput, unsigned long nFrames,
                              const PaStreamCallbackTimeInfo* pTime, unsigned long nStatusFlags, void* pUserData);
    // PortAudio's PaStreamFinishedCallback: wakes the device thread to look at the stream.
    static void StreamFinished(void* pUserData);
    void Render(BYTE* pOut, unsigned long nFrames, double dLeadSeconds, unsigned long nStatusFlags);

    std::condition_variable m_cv;       // device thread and Open wait here
    LOpenState m_openState = kOpening;
    bool m_bThread = false;             // a device thread runs and will delete the device
    bool m_bClose = false;              // Discard was called
    bool m_bOpenAbandoned = false;      // Open stopped waiting for the device thread's answer
    bool m_bDrop = false;               // a reset took back blocks not yet heard: flush the stream
    std::chrono::steady_clock::time_point m_dropAt{};  // when, unless new blocks come first
    bool m_bStartFailed = false;        // the stream would not start again: the output is lost
    std::size_t m_nConsumed = 0;        // front blocks the stream has taken whole, waiting to be heard
    bool m_bPlayedSome = false;         // a block reached the stream since the last reset
    bool m_bRanDry = false;             // since then the stream found the queue empty
    double m_dFallbackLead = kStreamLatency;  // when the host reports no output time
    std::chrono::steady_clock::time_point m_lastCallback{};  // the callback's latest call, or the stream's start
    std::chrono::steady_clock::time_point m_lastCheck{};     // the device thread's latest health check
    std::int64_t m_nCpuAtCheckNs = 0;                        // the process's CPU time then, ns
};
