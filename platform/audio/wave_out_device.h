// The object behind a wave-out handle: prepared headers, the queue of written blocks and the
// handing back of blocks, common to every kind of device, and the one closed device kept open for
// reuse. A backend's device (wave_out_backend.h) decides when a queued block has
// been played. Any thread; every field below is guarded by the device's lock. Lock order: the
// owner's lock, then the reuse lock, then the device's lock, then a kernel object's.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "platform/audio/pcm_gain.h"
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

    // waveOutOpen: the closed device kept for uDeviceID, bMapped and format, taken up again with
    // hEvent; null when there is none (a kept device of another device or format is closed now).
    static LWaveOutDevice* TakeKept(UINT uDeviceID, bool bMapped, const WAVEFORMATEX& format, HANDLE hEvent);
    // Closes the device kept for reuse, if any.
    static void CloseKept();
    // WaveOutSilenceKept.
    static void SilenceKept();
    // Where the device was opened, so that a later open can tell whether it fits.
    void SetOpenedAs(UINT uDeviceID, bool bMapped)
    {
        m_uDeviceID = uDeviceID;
        m_bMapped = bMapped;
    }

    MMRESULT Prepare(WAVEHDR* pHeader);
    MMRESULT Unprepare(WAVEHDR* pHeader);
    MMRESULT Write(WAVEHDR* pHeader);
    MMRESULT Reset();
    // WaveOutSetGain.
    MMRESULT SetGain(DWORD dwGain);
    // waveOutClose: refused while blocks are queued; otherwise the device is kept for reuse or ends
    // (see Discard).
    MMRESULT Close();
    // waveOutGetStatus.
    MMRESULT Status();
    // Ends the device: now, or, for a backend still talking to the sound server, once it has let go.
    virtual void Discard() { delete this; }

    static LWaveOutDevice* FromHandle(HWAVEOUT hwo);
    // GetWaveOutCounters.
    static WAVEOUTCOUNTERS Counters();
    HWAVEOUT ToWaveHandle() { return reinterpret_cast<HWAVEOUT>(static_cast<LKernelObject*>(this)); }

protected:
    // How long a closed device stays open for reuse, ms; 0: it ends at its close.
    virtual DWORD KeepOpenMs() { return 0; }
    // With the lock held.
    // Whether the device can play again for a new owner (its output is still there).
    virtual bool CanReuseLocked() { return !m_bLost; }
    virtual void OnReuseLocked() {}
    // The device is kept and nothing will follow what a reset took back: silence it now.
    virtual void SilenceLocked() {}
    virtual MMRESULT CanPrepareLocked() { return MMSYSERR_NOERROR; }
    virtual void OnQueuedLocked(LWaveBlock& /*block*/) {}
    // A reset is about to hand every queued block back (m_queue still holds them).
    virtual void OnResettingLocked() {}
    // Every queued block has just been handed back; bUnplayed: some had not been heard yet.
    virtual void OnResetLocked(bool /*bUnplayed*/) {}
    // The output gain's target changed while sound has been taken at the old one.
    virtual void OnGainChangedLocked() {}
    // Without the lock: the owner's event is no longer the device's (it is closing); whatever the
    // device left with that event must be taken back before this returns.
    virtual void OnOwnerEventGone(HANDLE /*hEvent*/) {}
    // For a backend that keeps its stream running across a reset: copies what the stream has not
    // taken yet of the queued blocks from index nFirstUntaken on, at most nMs of sound, to be
    // played on until new blocks come (the blocks' copies go with their headers). A second reset
    // with nothing queued keeps what the first one copied.
    void KeepResetSoundLocked(std::size_t nFirstUntaken, int nMs);
    // Copies up to nMax bytes of the kept reset sound to pDest at the output gain; the bytes
    // copied.
    std::size_t TakeResetSoundLocked(BYTE* pDest, std::size_t nMax);
    // Copies up to nMax bytes of block, from where the backend stands, to pDest at the output gain,
    // and moves the block's offset past them; the bytes copied. Every byte a backend plays is taken
    // through these two, in order. pDest must hold 16-bit samples (malloc's alignment). The
    // block's copy stays as it was written: a backend may move the offset back and take the same
    // bytes again (at the gain then).
    std::size_t TakeBlockLocked(LWaveBlock& block, BYTE* pDest, std::size_t nMax);
    // Nothing of the kept reset sound is played (any more).
    void DropResetSoundLocked() { m_nResetSoundBytes = 0; }
    // Hands the front block back: WHDR_DONE, out of the queue, event signalled.
    void FinishFrontLocked();
    // The same without the signal: a backend that hands back on a thread the owner's waiting
    // thread may preempt signals once after letting go of the lock (SignalOwnerUnlocking), so
    // that the woken owner does not find the device's lock held when it writes its next block.
    void HandBackFrontLocked();
    // With the lock held: lets go of it and then signals the owner's event, if there is one.
    void SignalOwnerUnlocking(std::unique_lock<std::mutex>& lock);
    // The output is gone: queued blocks stay queued, the owner learns it through Status and the
    // event.
    void MarkLostLocked();
    // Counters shared by every device (GetWaveOutCounters).
    static void CountPlayed();
    static void CountGap();
    static void CountHostUnderflow();

    std::mutex& m_mutex;
    std::deque<LWaveBlock*> m_queue;  // written and not yet handed back, in playing order
    const WAVEFORMATEX m_format;
    HANDLE m_hEvent;                  // the current owner's CALLBACK_EVENT event, or null
    bool m_bLost = false;             // the output reported an error and is gone
    UINT m_uDeviceID = 0;             // as waveOutOpen was given it
    bool m_bMapped = false;           // any device that takes the format would do

private:
    void MarkDoneLocked(LWaveBlock& block);
    // Applies the output gain to nBytes bytes of whole frames, in place.
    void ApplyGainLocked(std::int16_t* pSamples, std::size_t nBytes);
    LWaveBlock* BlockOfLocked(WAVEHDR* pHeader) const;
    // Frees what a closing owner left prepared: its headers may be gone already.
    void ForgetPreparedLocked();
    // Keeps the closed device for reuse, or discards it.
    void Keep();
    static void KeeperThread();

    std::mutex m_ownMutex;
    std::vector<std::int16_t> m_resetSound; // see KeepResetSoundLocked: interleaved samples
    std::size_t m_nResetSoundBytes = 0;     // bytes of it that hold sound
    std::size_t m_nResetSoundOffset = 0;    // bytes of it played so far
    LPcmGain m_gain;                        // the output gain, as sound is taken
    bool m_bGainUsed = false;               // the gain has acted on sound since the device opened
    std::set<LWaveBlock*> m_prepared;
    bool m_bWritten = false;  // a block was written since the device opened
    // Signals made after letting go of the lock, still under way: the owner's event is not let go
    // (Keep) until there are none. Not guarded by the lock.
    std::atomic<int> m_nSignalling{0};
};
