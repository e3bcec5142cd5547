// The real wave-out device: a PortAudio output stream on the system's default output (or, mapped,
// on the first output device that takes the format). Every PortAudio call that can block runs on
// the device's own thread, so a frozen or absent sound server never holds up the caller: the
// stream's callback takes the queued blocks, and the device thread hands each one back once the
// stream's clock says its last frame has reached the output. Any thread.
#pragma once

#include <condition_variable>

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

    static constexpr int kOpenTimeoutMs = 1000;
    // Sound the stream keeps buffered ahead of the output, in seconds: enough to ride over a busy
    // machine, short enough that a reset is heard at once.
    static constexpr double kStreamLatency = 0.2;

    // Waits until every device thread has ended (WaveOutWaitIdle).
    static bool WaitIdle(DWORD dwMilliseconds);

protected:
    void OnQueuedLocked(LWaveBlock& block) override;
    void OnResetLocked(bool bUnplayed) override;

private:
    enum LOpenState { kOpening, kOpen, kFailed };

    ~LPortAudioWaveOut() override = default;
    void DeviceThread(bool bMapped);
    // PortAudio's PaStreamCallback.
    static int StreamCallback(const void* pInput, void* pOutput, unsigned long nFrames,
                              const PaStreamCallbackTimeInfo* pTime, unsigned long nStatusFlags, void* pUserData);
    void Render(BYTE* pOut, unsigned long nFrames, double dLeadSeconds, unsigned long nStatusFlags);

    std::condition_variable m_cv;       // device thread and Open wait here
    LOpenState m_openState = kOpening;
    bool m_bThread = false;             // a device thread runs and will delete the device
    bool m_bClose = false;              // Discard was called
    bool m_bOpenAbandoned = false;      // Open stopped waiting for the device thread's answer
    bool m_bDrop = false;               // a reset took back blocks not yet heard: flush the stream
    bool m_bStartFailed = false;        // the stream would not start again since the last reset
    std::size_t m_nConsumed = 0;        // front blocks the stream has taken whole, waiting to be heard
    bool m_bPlayedSome = false;         // a block reached the stream since the last reset
    bool m_bRanDry = false;             // since then the stream found the queue empty
    double m_dFallbackLead = kStreamLatency;  // when the host reports no output time
};
