/*
 * Implements the part every wave-out device shares. Prepared headers get a private copy of their
 * bytes, and written blocks go onto a queue that a backend drains through TakeBlockLocked and
 * hands back with FinishFrontLocked or HandBackFrontLocked. Every byte taken passes through the
 * device's gain, and a gain set before any sound was taken applies with no ramp from unity. A
 * closed device that can be reused is parked in one process-wide slot: a detached keeper thread
 * discards it once its time runs out, and TakeKept gives it to a later open whose device ID,
 * mapping, channel count and rate match. Play counters are process-wide atomics that Counters
 * reads one by one.
 */
#include "platform/audio/wave_out_device.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/kernel/kernel_api.h"

namespace {

// Shared by every device; each counter is loaded separately by Counters, so the five values are
// not read as one unit.
std::atomic<std::uint64_t> g_nBlocksWritten{0};
std::atomic<std::uint64_t> g_nBlocksPlayed{0};
std::atomic<std::uint64_t> g_nGaps{0};
std::atomic<std::uint64_t> g_nHostUnderflows{0};
// Steady-clock nanoseconds of the latest first write made by any device since it was opened or
// taken up again; 0 until one happens.
std::atomic<std::int64_t> g_nFirstWriteNs{0};

// The one closed device kept open for reuse, and the keeper thread that closes it once it has
// stayed unused for its time. Made once and never destroyed: the keeper thread may still wait on
// it while the program's static objects go.
struct LKeptDevice {
    std::mutex mutex;
    std::condition_variable cv;
    LWaveOutDevice* pDevice = nullptr;
    std::chrono::steady_clock::time_point until{};
    bool bKeeper = false;  // the keeper thread runs
};

// The function-local static makes the first call's allocation happen once even when threads race
// to it.
LKeptDevice& Kept()
{
    static auto* s_pKept = new LKeptDevice();
    return *s_pKept;
}

} // namespace

void LWaveOutDevice::CountPlayed()
{
    ++g_nBlocksPlayed;
}

void LWaveOutDevice::CountGap()
{
    ++g_nGaps;
}

void LWaveOutDevice::CountHostUnderflow()
{
    ++g_nHostUnderflows;
}

WAVEOUTCOUNTERS LWaveOutDevice::Counters()
{
    return {g_nBlocksWritten.load(), g_nBlocksPlayed.load(), g_nGaps.load(), g_nHostUnderflows.load(),
            g_nFirstWriteNs.load()};
}

// m_mutex binds either to the owner's lock or to m_ownMutex; the gain starts at unity with a ramp
// length derived from the sample rate.
LWaveOutDevice::LWaveOutDevice(const WAVEFORMATEX& format, HANDLE hEvent, std::mutex* pSharedMutex)
    : m_mutex(pSharedMutex != nullptr ? *pSharedMutex : m_ownMutex), m_format(format), m_hEvent(hEvent)
{
    m_gain.Reset(kPcmGainUnity, LPcmGain::RampFrames(static_cast<std::int32_t>(format.nSamplesPerSec)));
}

LWaveOutDevice::~LWaveOutDevice()
{
    // Headers the owner never unprepared: their copies go with the device; the headers themselves
    // may be gone already, so they are not touched.
    for (LWaveBlock* p : m_prepared) {
        std::free(p->pCopy);
        delete p;
    }
}

LWaveOutDevice* LWaveOutDevice::FromHandle(HWAVEOUT hwo)
{
    return dynamic_cast<LWaveOutDevice*>(LKernelObject::FromHandle(reinterpret_cast<HANDLE>(hwo)));
}

LWaveBlock* LWaveOutDevice::BlockOfLocked(WAVEHDR* pHeader) const
{
    // reserved is writable by the caller, so the pointer is used only when m_prepared holds it and
    // the block points back at this same header; a header prepared on another device yields null.
    auto* p = reinterpret_cast<LWaveBlock*>(pHeader->reserved);
    return m_prepared.count(p) != 0 && p->pHeader == pHeader ? p : nullptr;
}

MMRESULT LWaveOutDevice::Prepare(WAVEHDR* pHeader)
{
    if (pHeader == nullptr)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A header already prepared on this device is left as it is; one that carries the flag but is
    // unknown here is prepared afresh.
    if ((WaveHeaderFlags(*pHeader) & WHDR_PREPARED) != 0 && BlockOfLocked(pHeader) != nullptr)
        return MMSYSERR_NOERROR;
    if (const MMRESULT r = CanPrepareLocked(); r != MMSYSERR_NOERROR)
        return r;
    auto* p = new (std::nothrow) LWaveBlock();
    // malloc(0) may return null, so a zero-length header gets one byte and a null result always
    // means no memory.
    BYTE* pCopy = static_cast<BYTE*>(std::malloc(pHeader->dwBufferLength == 0 ? 1 : pHeader->dwBufferLength));
    if (p == nullptr || pCopy == nullptr) {
        delete p;
        std::free(pCopy);
        return MMSYSERR_NOMEM;
    }
    p->pHeader = pHeader;
    p->pCopy = pCopy;
    p->nCapacity = pHeader->dwBufferLength;
    m_prepared.insert(p);
    pHeader->reserved = reinterpret_cast<DWORD_PTR>(p);
    SetWaveHeaderFlags(*pHeader, (WaveHeaderFlags(*pHeader) | WHDR_PREPARED) & ~WHDR_INQUEUE);
    return MMSYSERR_NOERROR;
}

MMRESULT LWaveOutDevice::Unprepare(WAVEHDR* pHeader)
{
    if (pHeader == nullptr)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    const DWORD dwFlags = WaveHeaderFlags(*pHeader);
    if ((dwFlags & WHDR_INQUEUE) != 0)
        return WAVERR_STILLPLAYING;
    // A header that is not prepared is left untouched and still succeeds.
    if ((dwFlags & WHDR_PREPARED) == 0)
        return MMSYSERR_NOERROR;
    // When the block is not this device's, only the flag and reserved are cleared.
    if (LWaveBlock* p = BlockOfLocked(pHeader)) {
        m_prepared.erase(p);
        std::free(p->pCopy);
        delete p;
    }
    pHeader->reserved = 0;
    SetWaveHeaderFlags(*pHeader, dwFlags & ~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT LWaveOutDevice::Write(WAVEHDR* pHeader)
{
    if (pHeader == nullptr)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    const DWORD dwFlags = WaveHeaderFlags(*pHeader);
    LWaveBlock* p = BlockOfLocked(pHeader);
    if ((dwFlags & WHDR_PREPARED) == 0 || p == nullptr)
        return WAVERR_UNPREPARED;
    if ((dwFlags & WHDR_INQUEUE) != 0)
        return WAVERR_STILLPLAYING;
    // The length may shrink after prepare but never grow past the capacity copied then.
    if (pHeader->dwBufferLength > p->nCapacity || (pHeader->dwBufferLength != 0 && pHeader->lpData == nullptr))
        return MMSYSERR_INVALPARAM;
    // The caller's bytes are copied here, at write time, not at prepare.
    if (pHeader->dwBufferLength != 0)
        std::memcpy(p->pCopy, pHeader->lpData, pHeader->dwBufferLength);
    p->nBytes = pHeader->dwBufferLength;
    p->nOffset = 0;
    SetWaveHeaderFlags(*pHeader, (dwFlags & ~WHDR_DONE) | WHDR_INQUEUE);
    m_queue.push_back(p);
    ++g_nBlocksWritten;
    // m_bWritten is cleared by TakeKept, so a reused device stamps the first-write time again.
    if (!m_bWritten) {
        m_bWritten = true;
        g_nFirstWriteNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    }
    OnQueuedLocked(*p);
    return MMSYSERR_NOERROR;
}

void LWaveOutDevice::MarkDoneLocked(LWaveBlock& block)
{
    block.nOffset = 0;
    SetWaveHeaderFlags(*block.pHeader, (WaveHeaderFlags(*block.pHeader) | WHDR_DONE) & ~WHDR_INQUEUE);
}

void LWaveOutDevice::KeepResetSoundLocked(std::size_t nFirstUntaken, int nMs)
{
    if (nFirstUntaken >= m_queue.size())
        return;
    // Bytes for nMs of sound: at 48000 Hz, 100 ms and nBlockAlign 4, that is 4800 frames, or 19200
    // bytes (9600 samples). The buffer only ever grows.
    const std::size_t nMax = static_cast<std::size_t>(m_format.nSamplesPerSec) * static_cast<std::size_t>(nMs) / 1000
                             * m_format.nBlockAlign;
    if (m_resetSound.size() * sizeof(std::int16_t) < nMax) {
        try {
            m_resetSound.resize(nMax / sizeof(std::int16_t));
        } catch (...) {  // without memory: the restart may leave a short hole instead
            // Cleared here, nRoom becomes 0, so the loop below keeps nothing.
            m_resetSound.clear();
        }
    }
    const std::size_t nRoom = m_resetSound.size() * sizeof(std::int16_t);
    auto* pSound = reinterpret_cast<BYTE*>(m_resetSound.data());
    m_nResetSoundBytes = 0;
    m_nResetSoundOffset = 0;
    // Takes each queued block's untaken remainder in order until the buffer is full.
    for (std::size_t i = nFirstUntaken; i < m_queue.size() && m_nResetSoundBytes < nRoom; ++i) {
        const LWaveBlock& block = *m_queue[i];
        const std::size_t n = std::min<std::size_t>(block.nBytes - block.nOffset, nRoom - m_nResetSoundBytes);
        std::memcpy(pSound + m_nResetSoundBytes, block.pCopy + block.nOffset, n);
        m_nResetSoundBytes += n;
    }
}

std::size_t LWaveOutDevice::TakeResetSoundLocked(BYTE* pDest, std::size_t nMax)
{
    // After DropResetSoundLocked zeroes the byte count, the offset can exceed it, and that gives 0
    // left.
    const std::size_t nLeft = m_nResetSoundOffset < m_nResetSoundBytes ? m_nResetSoundBytes - m_nResetSoundOffset : 0;
    const std::size_t n = std::min(nLeft, nMax);
    if (n == 0)
        return 0;  // (the sound may have no memory at all)
    std::memcpy(pDest, reinterpret_cast<const BYTE*>(m_resetSound.data()) + m_nResetSoundOffset, n);
    // The gain acts on the destination only, so the kept sound stays unscaled for any later take.
    ApplyGainLocked(reinterpret_cast<std::int16_t*>(pDest), n);
    m_nResetSoundOffset += n;
    return n;
}

std::size_t LWaveOutDevice::TakeBlockLocked(LWaveBlock& block, BYTE* pDest, std::size_t nMax)
{
    const std::size_t nLeft = block.nOffset < block.nBytes ? block.nBytes - block.nOffset : 0;
    const std::size_t n = std::min(nLeft, nMax);
    std::memcpy(pDest, block.pCopy + block.nOffset, n);
    ApplyGainLocked(reinterpret_cast<std::int16_t*>(pDest), n);
    // n never exceeds nLeft, which is a difference of DWORDs, so the cast keeps its value.
    block.nOffset += static_cast<DWORD>(n);
    return n;
}

void LWaveOutDevice::ApplyGainLocked(std::int16_t* pSamples, std::size_t nBytes)
{
    // Only whole frames are scaled: with nBlockAlign 4, 10 bytes give 2 frames.
    const auto nFrames = static_cast<std::int32_t>(nBytes / m_format.nBlockAlign);
    if (nFrames == 0)
        return;
    // From now on SetGain ramps to a new target instead of resetting.
    m_bGainUsed = true;
    m_gain.Apply(pSamples, nFrames, m_format.nChannels);
}

MMRESULT LWaveOutDevice::SetGain(DWORD dwGain)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bGainUsed) {
        const std::uint32_t nBefore = m_gain.Target();
        m_gain.SetTarget(dwGain);
        // The backend hook runs only when Target reports a real change.
        if (m_gain.Target() != nBefore)
            OnGainChangedLocked();
    } else  // nothing played yet: the first sound is at this gain, with no ramp from unity
        m_gain.Reset(dwGain, LPcmGain::RampFrames(static_cast<std::int32_t>(m_format.nSamplesPerSec)));
    return MMSYSERR_NOERROR;
}

void LWaveOutDevice::FinishFrontLocked()
{
    // With nothing queued, nothing is handed back and the event is not set.
    if (m_queue.empty())
        return;
    HandBackFrontLocked();
    if (m_hEvent != nullptr)
        EventModify(m_hEvent, EVENT_SET);
}

void LWaveOutDevice::HandBackFrontLocked()
{
    if (m_queue.empty())
        return;
    MarkDoneLocked(*m_queue.front());
    m_queue.pop_front();
}

void LWaveOutDevice::SignalOwnerUnlocking(std::unique_lock<std::mutex>& lock)
{
    // The event is read under the lock because Keep may null m_hEvent as soon as the lock is
    // released.
    const HANDLE hEvent = m_hEvent;
    if (hEvent != nullptr)
        m_nSignalling.fetch_add(1, std::memory_order_relaxed);  // under the lock: Keep sees it
    lock.unlock();
    if (hEvent == nullptr)
        return;
    EventModify(hEvent, EVENT_SET);
    // The release pairs with Keep's acquire load, so Keep sees the set finished before it lets the
    // event go.
    m_nSignalling.fetch_sub(1, std::memory_order_release);
}

MMRESULT LWaveOutDevice::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool bUnplayed = !m_queue.empty();
    // The hook sees the queue before it is handed back and cleared.
    OnResettingLocked();
    for (LWaveBlock* p : m_queue)
        MarkDoneLocked(*p);
    m_queue.clear();
    OnResetLocked(bUnplayed);
    // The owner is signalled only when blocks were actually handed back.
    if (bUnplayed && m_hEvent != nullptr)
        EventModify(m_hEvent, EVENT_SET);
    return MMSYSERR_NOERROR;
}

MMRESULT LWaveOutDevice::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_queue.empty())
            return WAVERR_STILLPLAYING;
        // Blocks still prepared are freed without touching their headers, which a closing owner
        // may already have freed.
        ForgetPreparedLocked();
    }
    // Keep takes the device's lock itself, so it runs after the scope above has released it.
    Keep();
    return MMSYSERR_NOERROR;
}

MMRESULT LWaveOutDevice::Status()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bLost ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
}

void LWaveOutDevice::MarkLostLocked()
{
    if (m_bLost)
        return;
    // The event is set only once, at the first loss.
    m_bLost = true;
    if (m_hEvent != nullptr)
        EventModify(m_hEvent, EVENT_SET);
}

void LWaveOutDevice::ForgetPreparedLocked()
{
    for (LWaveBlock* p : m_prepared) {
        std::free(p->pCopy);
        delete p;
    }
    m_prepared.clear();
}

void LWaveOutDevice::Keep()
{
    const DWORD dwKeepMs = KeepOpenMs();
    bool bKeep = false;
    HANDLE hEvent = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Reuse is decided under the lock, and the event is taken away so no new
        // SignalOwnerUnlocking can start with it.
        bKeep = dwKeepMs > 0 && CanReuseLocked();
        hEvent = m_hEvent;
        m_hEvent = nullptr;
    }
    if (hEvent != nullptr)
        OnOwnerEventGone(hEvent);
    // The closing owner's event may go once no signal made after letting go of the lock is still
    // on its way to it (none can start now: the event is no longer ours).
    while (m_nSignalling.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    if (!bKeep) {
        Discard();
        return;
    }
    LKeptDevice& kept = Kept();
    LWaveOutDevice* pOlder = nullptr;
    bool bKept = true;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        // The keeper thread starts at most once per process, lazily with the first kept device;
        // bKeeper is set only after the thread was created.
        if (!kept.bKeeper) {
            try {
                std::thread(&LWaveOutDevice::KeeperThread).detach();
                kept.bKeeper = true;
            } catch (...) {  // no thread: nobody would close it later, so it ends now
                bKept = false;
            }
        }
        if (bKept) {
            pOlder = kept.pDevice;
            kept.pDevice = this;
            // With dwKeepMs 2000 the device stays until now plus 2 s; the notify makes the keeper
            // read the new deadline.
            kept.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwKeepMs);
            kept.cv.notify_all();
        }
    }
    if (pOlder != nullptr)
        pOlder->Discard();
    if (!bKept)
        Discard();
}

void LWaveOutDevice::KeeperThread()
{
    LKeptDevice& kept = Kept();
    std::unique_lock<std::mutex> lock(kept.mutex);
    // The keeper never exits. It re-checks the slot after every wake, because Keep may have
    // replaced the device or moved the deadline, and it discards an expired device with the reuse
    // lock released.
    for (;;) {
        if (kept.pDevice == nullptr) {
            kept.cv.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < kept.until) {
            kept.cv.wait_until(lock, kept.until);
            continue;
        }
        LWaveOutDevice* pDevice = kept.pDevice;
        kept.pDevice = nullptr;
        lock.unlock();
        pDevice->Discard();
        lock.lock();
    }
}

LWaveOutDevice* LWaveOutDevice::TakeKept(UINT uDeviceID, bool bMapped, const WAVEFORMATEX& format, HANDLE hEvent)
{
    LKeptDevice& kept = Kept();
    LWaveOutDevice* pDevice = nullptr;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        pDevice = kept.pDevice;
        // The slot is emptied first, so the keeper cannot discard the device while it is checked.
        kept.pDevice = nullptr;
    }
    if (pDevice == nullptr)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(pDevice->m_mutex);
        const WAVEFORMATEX& f = pDevice->m_format;
        // Only the device ID, mapping, channel count and rate are compared; the device keeps the
        // m_format of its first open.
        if (pDevice->m_uDeviceID == uDeviceID && pDevice->m_bMapped == bMapped && f.nChannels == format.nChannels
            && f.nSamplesPerSec == format.nSamplesPerSec && pDevice->CanReuseLocked()) {
            pDevice->m_hEvent = hEvent;
            pDevice->m_bWritten = false;
            pDevice->OnReuseLocked();
            return pDevice;
        }
    }
    // A device that does not fit is discarded, not put back.
    pDevice->Discard();
    return nullptr;
}

void LWaveOutDevice::SilenceKept()
{
    LKeptDevice& kept = Kept();
    // Holding the reuse lock, then taking the device lock, keeps the header's lock order.
    std::lock_guard<std::mutex> lock(kept.mutex);  // the kept device cannot go meanwhile
    if (kept.pDevice != nullptr) {
        std::lock_guard<std::mutex> deviceLock(kept.pDevice->m_mutex);
        kept.pDevice->SilenceLocked();
    }
}

void LWaveOutDevice::CloseKept()
{
    LKeptDevice& kept = Kept();
    LWaveOutDevice* pDevice = nullptr;
    {
        // The slot is emptied under the lock, and Discard runs outside it.
        std::lock_guard<std::mutex> lock(kept.mutex);
        pDevice = kept.pDevice;
        kept.pDevice = nullptr;
    }
    if (pDevice != nullptr)
        pDevice->Discard();
}
