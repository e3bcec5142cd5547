#include "output/sound_player.h"

#include <cassert>

#include "output/critical_section_lock.h"

namespace {

const wchar_t kNotifyClass[] = L"LSoundPlayer_Window";

// Header flags the worker clears before it queues a block: WHDR_DONE, WHDR_BEGINLOOP and
// WHDR_ENDLOOP; WHDR_PREPARED stays.
constexpr DWORD kQueueFlagMask = ~static_cast<DWORD>(0xd);

DWORD Tag(const BufferSlot& slot)
{
    return static_cast<DWORD>(slot.hdr.dwUser);
}

} // namespace

LSoundPlayer::LSoundPlayer()
    : m_hDoneEvent(nullptr), m_hNotifyWnd(nullptr), m_nDevice(0), m_pListener(nullptr), m_nCookie(0),
      m_nPlayPosition(0), m_nNextTag(0), m_wState(0), m_wNotify(0), m_hWaveOut(nullptr), m_nFrames(0),
      m_cChannels(0), m_slots{}, m_iSlot(0)
{
    InitializeCriticalSection(&m_cs);
    m_hDoneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (BufferSlot& slot : m_slots)
        slot.pData = nullptr;

    WNDCLASSW wc{};
    if (!GetClassInfoW(g_hInstance, kNotifyClass, &wc)) {
        wc.style = 0;
        wc.lpfnWndProc = &LSoundPlayer::NotifyWndProc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 4;
        wc.hInstance = g_hInstance;
        wc.hIcon = nullptr;
        wc.hCursor = nullptr;
        wc.hbrBackground = nullptr;
        wc.lpszMenuName = nullptr;
        wc.lpszClassName = kNotifyClass;
        RegisterClassW(&wc);
    }
    m_hNotifyWnd = CreateWindowExW(0, kNotifyClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, g_hInstance, nullptr);
    if (m_hNotifyWnd != nullptr)
        SetWindowLongW(m_hNotifyWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

LSoundPlayer::~LSoundPlayer()
{
    Stop();
    if (m_hNotifyWnd != nullptr) {
        // Unhook first: should the window outlive us (destroyed from a foreign thread), a late
        // notification then finds no player instead of a dangling one.
        SetWindowLongW(m_hNotifyWnd, GWL_USERDATA, 0);
        DestroyWindow(m_hNotifyWnd);
        m_hNotifyWnd = nullptr;
    }
    m_chain.Release();
    if (m_hDoneEvent != nullptr)
        CloseHandle(m_hDoneEvent);
    DeleteCriticalSection(&m_cs);
    // ~LThread: StopThread (nothing left to stop) and the stop event.
}

LRESULT LSoundPlayer::NotifyWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_USER) {
        if (auto* pPlayer = reinterpret_cast<LSoundPlayer*>(GetWindowLongW(hWnd, GWL_USERDATA)))
            pPlayer->OnNotify();
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

std::int32_t LSoundPlayer::FramesToTime(std::int32_t nFrames, std::int32_t nRate)
{
    if (nRate <= 0)
        return 0;
    // Whole seconds and the remainder apart, so that frames x 10000 never has to fit; the
    // remainder's product is formed in 64 bits for rates above 214748, where it would not.
    const std::int32_t nSeconds = nFrames / nRate;
    const std::int64_t nRest = (static_cast<std::int64_t>(nFrames % nRate) * 10000) / nRate;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(nSeconds) * 10000 + nRest));
}

bool LSoundPlayer::PrepareSlot(BufferSlot& slot, HWAVEOUT hWaveOut, int nBytes)
{
    slot.nBytes = static_cast<DWORD>(nBytes);
    if (slot.pData != nullptr)
        return true;
    slot.pData = static_cast<std::int16_t*>(LocalAlloc(LMEM_FIXED, static_cast<std::size_t>(nBytes)));
    if (slot.pData == nullptr)
        return false;
    slot.hdr.lpData = reinterpret_cast<LPSTR>(slot.pData);
    slot.hdr.dwBufferLength = static_cast<DWORD>(nBytes);
    slot.hdr.dwFlags = 0;
    slot.hdr.dwLoops = 0;
    slot.hdr.lpNext = nullptr;
    slot.hdr.reserved = 0;
    slot.hdr.dwBytesRecorded = 0;
    if (waveOutPrepareHeader(hWaveOut, &slot.hdr, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        LocalFree(slot.pData);
        slot.pData = nullptr;
        return false;
    }
    slot.hdr.dwUser = kNoPosition;
    SetWaveHeaderFlags(slot.hdr, WaveHeaderFlags(slot.hdr) | WHDR_DONE);
    return true;
}

void LSoundPlayer::AssertOwnerThread() const
{
    assert(std::this_thread::get_id() == m_idOwner && "LSoundPlayer used off the thread that made it");
}

void LSoundPlayer::ReleaseResources(int nBudgetMs)
{
    // One budget for the whole release. The device copies every block it is given, so it never
    // reads slot memory once a write has returned: memory is released even if a header were still
    // held.
    for (BufferSlot& slot : m_slots) {
        if (slot.pData == nullptr)
            continue;
        while (waveOutUnprepareHeader(m_hWaveOut, &slot.hdr, sizeof(WAVEHDR)) == WAVERR_STILLPLAYING
               && nBudgetMs > 0) {
            Sleep(50);
            nBudgetMs -= 50;
        }
        LocalFree(slot.pData);
        slot.pData = nullptr;
    }
    m_chain.Release();
    waveOutClose(m_hWaveOut);
    m_hWaveOut = nullptr;
}

void LSoundPlayer::ReleasePlayback()
{
    ReleaseResources(0);  // nothing was written: one try for each header
}

bool LSoundPlayer::Play(const LSourceRef& source)
{
    AssertOwnerThread();
    StopPlayback(false);
    if (m_hNotifyWnd == nullptr)
        return false;
    // The chain renders at 0 dB: the device applies the level (SetOutputLevel).
    if (!m_chain.Build(source, kOutputLevelMax, m_eRouting,
                       static_cast<std::int32_t>(static_cast<std::int64_t>(m_nFadeMs) * source->m_nSampleRate / 1000)))
        return false;

    const std::int32_t nRate = m_chain.SampleRate();
    const auto bChannels = static_cast<BYTE>(m_chain.Channels());
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = bChannels;
    format.nSamplesPerSec = static_cast<DWORD>(nRate);
    format.nBlockAlign = static_cast<WORD>(bChannels * 2);
    format.nAvgBytesPerSec = static_cast<DWORD>(nRate) * bChannels * 2;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    const UINT uDevice = m_nDevice;
    if (waveOutOpen(&m_hWaveOut, uDevice, &format, reinterpret_cast<DWORD_PTR>(m_hDoneEvent), 0, CALLBACK_EVENT)
            != MMSYSERR_NOERROR
        && waveOutOpen(&m_hWaveOut, uDevice, &format, reinterpret_cast<DWORD_PTR>(m_hDoneEvent), 0,
                       CALLBACK_EVENT | WAVE_MAPPED)
            != MMSYSERR_NOERROR) {
        m_hWaveOut = nullptr;
        m_chain.Release();
        return false;
    }

    WaveOutSetGain(m_hWaveOut, OutputLevelGain(m_nLevel));
    m_nFrames = m_chain.BlockFrames();
    m_cChannels = bChannels;

    bool bPrepared = true;
    for (BufferSlot& slot : m_slots) {  // every slot is attempted, even after a failure
        if (!PrepareSlot(slot, m_hWaveOut, m_nFrames * m_cChannels * 2))
            bPrepared = false;
    }
    if (!bPrepared) {
        ReleasePlayback();
        return false;
    }

    m_wState = PS_PLAYING | PS_RAISE_PRIORITY;
    m_wNotify = 0;
    m_iSlot = 0;
    m_nIdleCount = 0;
    // A source without an end may not count its position (a limiter's lags behind it): positions
    // count the frames played from where the source stands, never below 0.
    const std::int32_t nStart = m_chain.Source()->GetPosition();
    m_nPlayPosition = nStart > 0 ? nStart : 0;
    m_nNextTag = static_cast<DWORD>(m_nPlayPosition);
    // Kept aside for the listener: once the worker runs, m_nPlayPosition is its to change.
    const std::int32_t nStartTime = FramesToTime(m_nPlayPosition, nRate);
    // Views read frames up to every queued slot behind what was written. Without memory for
    // the tap the sound plays on and views get nothing.
    m_tap.Reset(bChannels, kSlotCount * m_nFrames + kTapWindowFrames, m_nPlayPosition);

    StartThread(THREAD_PRIORITY_LOWEST);
    if (m_hThread == nullptr) {
        // No worker: nothing would ever be played, so undo everything rather than report a start.
        m_wState = 0;
        m_nPlayPosition = 0;
        ReleasePlayback();
        return false;
    }

    if (m_pListener != nullptr) {
        m_pListener->OnPlayStarted(m_nCookie);
        m_pListener->OnPlayPosition(nStartTime, m_nCookie);
    }
    return true;
}

void LSoundPlayer::SetOutputLevel(int nHalfDb)
{
    AssertOwnerThread();
    m_nLevel = ClampOutputLevel(nHalfDb);
    const std::uint32_t nGain = OutputLevelGain(m_nLevel);
    m_tap.SetGain(nGain);
    if (m_hWaveOut != nullptr)
        WaveOutSetGain(m_hWaveOut, nGain);
}

void LSoundPlayer::Stop()
{
    AssertOwnerThread();
    StopPlayback(true);
}

void LSoundPlayer::StopPlayback(bool bSilence)
{
    if (m_wState.load() == 0)
        return;
    StopThread(5000);
    waveOutReset(m_hWaveOut);
    ReleaseResources(1000);
    if (bSilence)
        WaveOutSilenceKept();
    {
        LCriticalSectionLock lock(m_cs);
        m_wState = 0;
        m_wNotify = 0;
        m_nPlayPosition = 0;
    }
    if (m_pListener != nullptr)
        m_pListener->OnPlayStopped(m_nCookie);
}

void LSoundPlayer::OnNotify()
{
    AssertOwnerThread();
    LCriticalSectionLock lock(m_cs);
    const WORD wNotify = m_wNotify;
    if ((wNotify & PN_END) != 0) {
        if ((wNotify & (PN_STALLED | PN_LOST)) != 0) {
            // Ended by the output, not by the sound: the last position published stays the last
            // one reported.
            lock.Unlock();
            if (m_pListener != nullptr)
                m_pListener->OnPlayFault((wNotify & PN_LOST) != 0 ? PF_LOST : PF_NOT_RESPONDING, m_nCookie);
            Stop();
            return;
        }
        // Read under the lock: a stalled worker may still be rendering the source.
        const LSourceRef& source = m_chain.Source();
        const std::int32_t nTime = FramesToTime(source->GetLength(), source->m_nSampleRate);
        lock.Unlock();
        if (m_pListener != nullptr)
            m_pListener->OnPlayPosition(nTime, m_nCookie);
        Stop();
        return;
    }
    if ((wNotify & PN_POSITION) != 0) {
        m_wNotify = static_cast<WORD>(m_wNotify & ~PN_POSITION);
        const std::int32_t nPosition = m_nPlayPosition;
        lock.Unlock();
        if (m_pListener != nullptr) {
            const std::int32_t nTime = FramesToTime(nPosition, m_chain.SampleRate());
            m_pListener->OnPlayPosition(nTime, m_nCookie);
        }
    }
}

void LSoundPlayer::ThreadMain()
{
    std::int16_t nIdle = 0;
    do {
        if (m_hDoneEvent != nullptr)
            EventModify(m_hDoneEvent, EVENT_RESET);
        LCriticalSectionLock lock(m_cs);
        BufferSlot& slot = m_slots[m_iSlot];
        if ((WaveHeaderFlags(slot.hdr) & WHDR_DONE) != 0) {
            nIdle = 0;
            m_nIdleCount = 0;
            if (Tag(slot) != kNoPosition) {
                // The device has just finished the block that carried this position.
                m_wNotify |= PN_POSITION;
                m_nPlayPosition = static_cast<std::int32_t>(Tag(slot));
                if (m_hNotifyWnd != nullptr)
                    PostMessageW(m_hNotifyWnd, WM_USER, 0, 0);
            }
            const std::int32_t nLeft = m_chain.Source()->GetLength() - m_chain.Source()->GetPosition();
            if (nLeft > 0) {
                const std::int32_t n = nLeft < m_nFrames ? nLeft : m_nFrames;
                m_chain.Render(slot.pData, n);
                m_tap.Write(slot.pData, n);
                DWORD nBytes = static_cast<DWORD>(n) * m_cChannels * 2;
                if (nBytes > slot.nBytes)
                    nBytes = slot.nBytes;
                slot.hdr.dwBufferLength = nBytes;
                SetWaveHeaderFlags(slot.hdr, WaveHeaderFlags(slot.hdr) & kQueueFlagMask);
                waveOutWrite(m_hWaveOut, &slot.hdr, sizeof(WAVEHDR));
                // Published when the device hands this block back: positions follow what has been
                // heard, not what has been rendered up to seven seconds ahead.
                m_nNextTag = (m_nNextTag + static_cast<DWORD>(n)) & kPositionMask;
                slot.hdr.dwUser = m_nNextTag;
            } else {
                slot.hdr.dwUser = kNoPosition;
                bool bAllDone = true;
                for (const BufferSlot& s : m_slots) {
                    if ((WaveHeaderFlags(s.hdr) & WHDR_DONE) == 0) {
                        bAllDone = false;
                        break;
                    }
                }
                if (bAllDone) {
                    // Everything has been played: end without resetting the device; Stop does that.
                    m_wNotify |= PN_END;
                    if (m_hNotifyWnd != nullptr)
                        PostMessageW(m_hNotifyWnd, WM_USER, 0, 0);
                    return;
                }
            }
            m_iSlot = static_cast<BYTE>((m_iSlot + 1) % kSlotCount);
        } else {
            if ((m_wState.load() & PS_RAISE_PRIORITY) != 0) {
                SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
                m_wState.fetch_and(static_cast<WORD>(~PS_RAISE_PRIORITY));
            }
            // Saturates rather than wrapping, so a stall keeps being reported however long it lasts.
            if (nIdle < INT16_MAX)
                ++nIdle;
            m_nIdleCount = nIdle;
            WORD wEnd = 0;
            if (waveOutGetStatus(m_hWaveOut) != MMSYSERR_NOERROR)
                wEnd = PN_END | PN_LOST;  // the output is gone: no block will come back
            else if (nIdle > kStallLimit)
                wEnd = PN_END | PN_STALLED;
            if (wEnd != 0) {
                if ((m_wNotify & PN_END) == 0)
                    m_wNotify |= wEnd;
                if (m_hNotifyWnd != nullptr)
                    PostMessageW(m_hNotifyWnd, WM_USER, 0, 0);
            }
            lock.Unlock();
            WaitForStopOr(m_hDoneEvent, m_dwIdleWaitMs);
        }
    } while (!IsStopRequested());
    waveOutReset(m_hWaveOut);
}
