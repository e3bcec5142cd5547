// The device a script opens (platform/testing/wave_out_script.h). It shares the script's lock,
// so the test's calls and the player's calls never cross. A paced device hands blocks back from a
// thread of its own, which it ends before it goes. Any thread.
#pragma once

#include <condition_variable>
#include <thread>

#include "platform/testing/wave_out_script.h"
#include "platform/audio/wave_out_device.h"

class LScriptedWaveOut final : public LWaveOutDevice {
public:
    LScriptedWaveOut(LWaveOutScript& script, const WAVEFORMATEX& format, HANDLE hEvent);
    ~LScriptedWaveOut() override;

    MMRESULT Open(bool bMapped) override;
    void Discard() override;

    // With the script's lock held.
    int CompleteLocked(int n);
    int QueuedLocked() const { return static_cast<int>(m_queue.size()); }
    void LoseLocked() { MarkLostLocked(); }

protected:
    DWORD KeepOpenMs() override { return m_script.m_dwKeepOpenMs; }
    void OnReuseLocked() override;
    MMRESULT CanPrepareLocked() override;
    void OnQueuedLocked(LWaveBlock& block) override;
    void OnResetLocked(bool bUnplayed) override;

private:
    // Plays the front block whole (at the output gain, into the record) and hands it back.
    void PlayFrontLocked();
    void PaceThread();

    LWaveOutScript& m_script;
    int m_nPrepares = 0;
    bool m_bOpen = false;
    bool m_bWritten = false;
    bool m_bEnding = false;
    std::condition_variable m_wake;
    std::thread m_pacer;
};

// The script waveOutOpen uses, or null for the real device.
LWaveOutScript* CurrentWaveOutScript();
