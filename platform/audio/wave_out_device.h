// The object behind a wave-out handle: prepared headers, the queue of written blocks and the
// handing back of blocks, common to every kind of device. A backend (PortAudio, or the scripted
// device of the tests) decides when a queued block has been played. Any thread; every field below
// is guarded by the device's lock.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <set>

#include "platform/audio/wave_out_api.h"

// The layer's own copy of a prepared header's block: the device only ever reads this copy, so a
// block handed back early (reset) never leaves the device reading the caller's memory.
struct LWaveBlock {
    WAVEHDR* pHeader = nullptr;
    BYTE* pCopy = nullptr;
    DWORD nCapacity = 0;   // bytes: the header's length when it was prepared
    DWORD nBytes = 0;      // bytes queued by the last write
    DWORD nOffset = 0;     // bytes the backend has taken so far
    std::chrono::steady_clock::time_point due{};  // when the backend expects it to have been heard
};

class LWaveOutDevice : public LKernelObject {
public:
    // pSharedMutex: a lock the device shares with its owner (the test script); null for its own.
    LWaveOutDevice(const WAVEFORMATEX& format, HANDLE hEvent, std::mutex* pSharedMutex = nullptr);
    ~LWaveOutDevice() override;

    // Opens the output; MMSYSERR_NOERROR or the reason it cannot.
    virtual MMRESULT Open(bool bMapped) = 0;

    MMRESULT Prepare(WAVEHDR* pHeader);
    MMRESULT Unprepare(WAVEHDR* pHeader);
    MMRESULT Write(WAVEHDR* pHeader);
    MMRESULT Reset();
    // waveOutClose: refused while blocks are queued; otherwise the device ends (see Discard).
    MMRESULT Close();
    // Ends the device: now, or, for a backend still talking to the sound server, once it has let go.
    virtual void Discard() { delete this; }

    static LWaveOutDevice* FromHandle(HWAVEOUT hwo);
    HWAVEOUT ToWaveHandle() { return reinterpret_cast<HWAVEOUT>(static_cast<LKernelObject*>(this)); }

protected:
    // With the lock held.
    virtual MMRESULT CanPrepareLocked() { return MMSYSERR_NOERROR; }
    virtual void OnQueuedLocked(LWaveBlock& /*block*/) {}
    // Every queued block has just been handed back; bUnplayed: some had not been heard yet.
    virtual void OnResetLocked(bool /*bUnplayed*/) {}
    // Hands the front block back: WHDR_DONE, out of the queue, event signalled.
    void FinishFrontLocked();
    // Counters shared by every device (GetWaveOutCounters).
    static void CountPlayed();
    static void CountGap();
    static void CountHostUnderflow();

    std::mutex& m_mutex;
    std::deque<LWaveBlock*> m_queue;  // written and not yet handed back, in playing order
    const WAVEFORMATEX m_format;
    const HANDLE m_hEvent;            // CALLBACK_EVENT's event, or null

private:
    void MarkDoneLocked(LWaveBlock& block);
    LWaveBlock* BlockOfLocked(WAVEHDR* pHeader) const;

    std::mutex m_ownMutex;
    std::set<LWaveBlock*> m_prepared;
    bool m_bWritten = false;  // a block was written since the device opened
};
