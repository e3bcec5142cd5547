/*
 * Implements a wave-out device that plays nothing and acts out its script. Open decides whether to
 * accept from the script's refusal flags and device list, records each attempt, and makes the
 * device the script's open device. Each queued block is copied into the script's record and is
 * handed back in one of three ways, by mode: at once, by a pacing thread, or through
 * CompleteLocked. Every hand-back goes through PlayFrontLocked. Discard stops the pacer and
 * deletes the object, so no call may follow it.
 */
#include "platform/testing/scripted_wave_out.h"

#include <cstdint>
#include <vector>

LScriptedWaveOut::LScriptedWaveOut(LWaveOutScript& script, const WAVEFORMATEX& format, HANDLE hEvent)
    : LWaveOutDevice(format, hEvent, &script.Mutex()), m_script(script)
{
}

LScriptedWaveOut::~LScriptedWaveOut() = default;

MMRESULT LScriptedWaveOut::Open(bool bMapped)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag that applies depends on whether the open asked for the mapper.
    bool bAccepted = bMapped ? !m_script.m_bRefuseMapped : !m_script.m_bRefuseDirect;
    // Only an open of a specific device must find that device in the script's list; ids 0 and
    // WAVE_MAPPER skip this check.
    if (m_uDeviceID != 0 && m_uDeviceID != WAVE_MAPPER) {
        bool bListed = false;
        for (const WAVEOUTDEVICEINFO& d : m_script.m_devices)
            bListed = bListed || WaveOutDeviceId(d.nIndex) == m_uDeviceID;
        bAccepted = bAccepted && bListed;
    }
    // The attempt is recorded before the refusal returns, so refused opens also appear in Opens().
    m_script.m_opens.push_back({m_uDeviceID, bMapped, bAccepted, m_format});
    if (!bAccepted)
        return MMSYSERR_ALLOCATED;
    m_bOpen = true;
    m_script.m_pDevice = this;
    m_script.m_firstWriteTime = {};
    if (m_script.m_mode == LWaveOutScript::kPaced)
        m_pacer = std::thread(&LScriptedWaveOut::PaceThread, this);
    return MMSYSERR_NOERROR;
}

void LScriptedWaveOut::Discard()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnding = true;
        if (m_bOpen) {
            ++m_script.m_nCloses;
            if (m_script.m_pDevice == this)
                m_script.m_pDevice = nullptr;
        }
        m_wake.notify_all();
    }
    // Joining happens outside the lock, because the pacer needs that lock to wake and see
    // m_bEnding; joining while holding it would deadlock.
    if (m_pacer.joinable())
        m_pacer.join();
    // The object deletes itself, so no caller may touch it after Discard.
    delete this;
}

void LScriptedWaveOut::OnReuseLocked()
{
    ++m_script.m_nReuses;
    m_script.m_pDevice = this;
    m_script.m_firstWriteTime = {};
    m_bWritten = false;
}

int LScriptedWaveOut::CompleteLocked(int n)
{
    int nDone = 0;
    while (nDone < n && !m_queue.empty()) {
        PlayFrontLocked();
        ++nDone;
    }
    return nDone;
}

MMRESULT LScriptedWaveOut::CanPrepareLocked()
{
    ++m_script.m_nPrepares;
    // The counter is per device and starts at 0, so with m_nFailPrepareAt = 2 the third
    // preparation fails. The default of -1 never matches.
    return m_nPrepares++ == m_script.m_nFailPrepareAt ? MMSYSERR_NOMEM : MMSYSERR_NOERROR;
}

void LScriptedWaveOut::OnQueuedLocked(LWaveBlock& block)
{
    if (!m_bWritten) {
        m_bWritten = true;
        m_script.m_firstWriteTime = std::chrono::steady_clock::now();
    }
    m_script.m_blocks.emplace_back(block.pCopy, block.pCopy + block.nBytes);
    if (m_script.m_mode == LWaveOutScript::kInstant)
        PlayFrontLocked();
}

void LScriptedWaveOut::PlayFrontLocked()
{
    if (m_queue.empty())
        return;
    LWaveBlock& block = *m_queue.front();
    // A vector of 16-bit samples sized (nBytes + 1) / 2 holds at least nBytes bytes; for example,
    // 5 bytes give 3 samples, which is 6 bytes.
    std::vector<std::int16_t> sound((block.nBytes + 1) / 2);
    auto* pSound = reinterpret_cast<BYTE*>(sound.data());
    // Only the n bytes TakeBlockLocked reports are appended to the heard record.
    const std::size_t n = TakeBlockLocked(block, pSound, block.nBytes);
    m_script.m_heard.insert(m_script.m_heard.end(), pSound, pSound + n);
    FinishFrontLocked();
}

void LScriptedWaveOut::OnResetLocked(bool /*bUnplayed*/)
{
    ++m_script.m_nResets;
}

void LScriptedWaveOut::PaceThread()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bEnding) {
        // Discard's notify cuts the wait short; otherwise at most one block is handed back per
        // m_dwPaceMs.
        m_wake.wait_for(lock, std::chrono::milliseconds(m_script.m_dwPaceMs));
        if (!m_bEnding)
            PlayFrontLocked();
    }
}
