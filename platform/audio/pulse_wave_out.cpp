#include "platform/audio/pulse_wave_out.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/audio/pulse_backend.h"

namespace {

timeval TimevalIn(std::chrono::steady_clock::duration d)
{
    timeval tv{};
    pa_gettimeofday(&tv);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    pa_timeval_add(&tv, static_cast<pa_usec_t>(std::max<std::int64_t>(us, 0)));
    return tv;
}

// Writes what take(pDest, nMax) copies, at most nMax bytes in whole frames of nFrameBytes, in
// memory the server's library lends (no copy of its own), where nOffset and eSeek say (as
// pa_stream_write); the bytes written, -1 when the stream failed.
template <class Take>
std::ptrdiff_t WriteTaken(pa_stream* pStream, std::size_t nFrameBytes, std::size_t nMax, const Take& take,
                          std::int64_t nOffset = 0, pa_seek_mode_t eSeek = PA_SEEK_RELATIVE)
{
    if (nMax == 0)
        return 0;
    void* pData = nullptr;
    std::size_t nLent = nMax;
    if (pa_stream_begin_write(pStream, &pData, &nLent) < 0 || pData == nullptr)
        return -1;
    const std::size_t n = take(static_cast<BYTE*>(pData), std::min(nLent, nMax) / nFrameBytes * nFrameBytes);
    if (n == 0) {
        pa_stream_cancel_write(pStream);
        return 0;
    }
    return pa_stream_write(pStream, pData, n, nullptr, nOffset, eSeek) < 0 ? -1 : static_cast<std::ptrdiff_t>(n);
}

} // namespace

LPulseWaveOut::LPulseWaveOut(LPulseBackend& backend, const WAVEFORMATEX& format, HANDLE hEvent)
    : LWaveOutDevice(format, hEvent),
      m_backend(backend),
      m_spec{PA_SAMPLE_S16LE, format.nSamplesPerSec, static_cast<uint8_t>(format.nChannels)}
{
}

std::size_t LPulseWaveOut::Bytes(int nMs) const
{
    return static_cast<std::size_t>(m_format.nSamplesPerSec) * static_cast<std::size_t>(nMs) / 1000 * m_format.nBlockAlign;
}

MMRESULT LPulseWaveOut::Open(bool /*bMapped*/)
{
    // The server converts any rate and channel count: the sink named plays the format or none does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LPulseBackend::kConnectTimeoutMs);
    m_backend.Lock();
    pa_context* pContext = m_backend.ConnectLocked(deadline);
    if (pContext == nullptr) {
        const MMRESULT r = m_backend.ConnectErrorLocked();
        m_backend.Unlock();
        return r;
    }
    if (m_uDeviceID != 0 && m_uDeviceID != WAVE_MAPPER) {
        m_backend.WaitLocked([&] { return m_backend.SinkOfLocked(m_uDeviceID, &m_strSink, &m_strSinkDescription); },
                             deadline);
        if (m_strSink.empty()) {
            m_backend.Unlock();
            return MMSYSERR_BADDEVICEID;
        }
    }
    pa_proplist* pProps = pa_proplist_new();
    LPulseBackend::SetIdentity(pProps);
    m_strMediaName = WaveOutMediaName();
    pa_proplist_sets(pProps, PA_PROP_MEDIA_NAME, m_strMediaName.c_str());
    m_pStream = pa_stream_new_with_proplist(pContext, m_strMediaName.c_str(), &m_spec, nullptr, pProps);
    pa_proplist_free(pProps);
    m_nWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_pStream == nullptr || m_nWakeFd < 0) {
        EndStream();
        m_backend.Unlock();
        return MMSYSERR_NOMEM;
    }
    pa_mainloop_api* pApi = pa_threaded_mainloop_get_api(m_backend.Loop());
    m_pWakeEvent = pApi->io_new(pApi, m_nWakeFd, PA_IO_EVENT_INPUT, &LPulseWaveOut::WakeEvent, this);
    pa_stream_set_state_callback(m_pStream, &LPulseWaveOut::StreamState, this);
    pa_stream_set_write_callback(m_pStream, &LPulseWaveOut::StreamRequest, this);
    pa_stream_set_underflow_callback(m_pStream, &LPulseWaveOut::StreamUnderflow, this);
    pa_stream_set_moved_callback(m_pStream, &LPulseWaveOut::StreamMoved, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(Bytes(kTargetLatencyMs));
    attr.prebuf = static_cast<uint32_t>(Bytes(kStartMs));
    attr.minreq = static_cast<uint32_t>(Bytes(kRequestMs));
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto eFlags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                                       | PA_STREAM_ADJUST_LATENCY);
    bool bReady = false;
    if (pa_stream_connect_playback(m_pStream, m_strSink.empty() ? nullptr : m_strSink.c_str(), &attr, eFlags, nullptr,
                                   nullptr)
        == 0) {
        m_backend.WaitLocked(
            [&] {
                const pa_stream_state_t e = pa_stream_get_state(m_pStream);
                return e == PA_STREAM_READY || e == PA_STREAM_FAILED || e == PA_STREAM_TERMINATED;
            },
            deadline);
        bReady = pa_stream_get_state(m_pStream) == PA_STREAM_READY;
    }
    if (!bReady) {
        const bool bAnswered = pa_stream_get_state(m_pStream) != PA_STREAM_CREATING;
        EndStream();
        m_backend.Unlock();
        return bAnswered ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
    }
    m_bChosen = !m_strSink.empty();
    if (const char* pszSink = pa_stream_get_device_name(m_pStream)) {
        m_strSink = pszSink;
        m_strSinkDescription = m_backend.DescriptionOfLocked(m_strSink);
    }
    m_strDefaultSeen = m_backend.DefaultSinkLocked();
    m_backend.AddStreamLocked(this);
    m_backend.Unlock();
    return MMSYSERR_NOERROR;
}

// With the main loop's lock held.
void LPulseWaveOut::EndStream()
{
    m_backend.RemoveStreamLocked(this);
    pa_mainloop_api* pApi = pa_threaded_mainloop_get_api(m_backend.Loop());
    if (m_pStream != nullptr) {
        pa_stream_set_state_callback(m_pStream, nullptr, nullptr);
        pa_stream_set_write_callback(m_pStream, nullptr, nullptr);
        pa_stream_set_underflow_callback(m_pStream, nullptr, nullptr);
        pa_stream_set_moved_callback(m_pStream, nullptr, nullptr);
        if (pa_stream_get_state(m_pStream) == PA_STREAM_READY || pa_stream_get_state(m_pStream) == PA_STREAM_CREATING)
            pa_stream_disconnect(m_pStream);
        pa_stream_unref(m_pStream);
        m_pStream = nullptr;
    }
    if (m_pWakeEvent != nullptr)
        pApi->io_free(m_pWakeEvent);
    m_pWakeEvent = nullptr;
    if (m_pTimer != nullptr)
        pApi->time_free(m_pTimer);
    m_pTimer = nullptr;
    m_timerAt = std::chrono::steady_clock::time_point::max();
    if (m_nWakeFd >= 0)
        close(m_nWakeFd);
    m_nWakeFd = -1;
}

void LPulseWaveOut::Discard()
{
    m_backend.Lock();
    bool bDrain = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bDrain = m_pStream != nullptr && !m_bLost && !m_bCorked && !m_bDrop;
    }
    if (bDrain && pa_stream_get_state(m_pStream) == PA_STREAM_READY) {
        // What was handed back as heard is heard by now, give or take the server's estimate: the
        // last of it is let out before the stream goes. The drain's end wakes the wait (without
        // that it always ran to its deadline, even for a sound played out long before).
        const auto drained = [](pa_stream* /*pStream*/, int /*bSuccess*/, void* pLoop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(pLoop), 0);
        };
        if (pa_operation* pOp = pa_stream_drain(m_pStream, drained, m_backend.Loop())) {
            m_backend.WaitLocked([&] { return pa_operation_get_state(pOp) != PA_OPERATION_RUNNING; },
                                 std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMs));
            pa_operation_unref(pOp);
        }
    }
    EndStream();
    m_backend.Unlock();
    delete this;
}

void LPulseWaveOut::Wake()
{
    if (m_nWakeFd >= 0) {
        const std::uint64_t n = 1;
        [[maybe_unused]] const ssize_t r = write(m_nWakeFd, &n, sizeof n);
    }
}

void LPulseWaveOut::OnQueuedLocked(LWaveBlock& /*block*/)
{
    if (m_bRanDry && m_bPlayedSome)
        CountGap();
    m_bRanDry = false;
    // While the stream is full and has blocks still to take, the loop feeds this one when the
    // server asks: it is not woken for it.
    if (m_bRoomLeft || m_nWritten + 1 >= m_queue.size())
        Wake();
}

void LPulseWaveOut::OnResettingLocked()
{
    KeepResetSoundLocked(m_nWritten, kDropGraceMs);
}

void LPulseWaveOut::OnResetLocked(bool bUnplayed)
{
    m_nWritten = 0;
    m_bPlayedSome = false;
    m_bRanDry = false;
    m_bReplace = true;
    if (bUnplayed) {
        m_bDrop = true;
        m_dropAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDropGraceMs);
    }
    Wake();
}

void LPulseWaveOut::OnReuseLocked()
{
    m_bPlayedSome = false;
    m_bRanDry = false;
    m_bReplace = true;
    m_bRename = true;  // the loop gives the stream the name of what plays now
    Wake();
}

void LPulseWaveOut::SilenceLocked()
{
    DropResetSoundLocked();
    if (m_bDrop) {
        m_dropAt = std::chrono::steady_clock::now();
        Wake();
    }
}

void LPulseWaveOut::WakeEvent(pa_mainloop_api* /*pApi*/, pa_io_event* /*pEvent*/, int fd, pa_io_event_flags_t /*eFlags*/,
                              void* pUser)
{
    std::uint64_t n = 0;
    [[maybe_unused]] const ssize_t r = read(fd, &n, sizeof n);
    static_cast<LPulseWaveOut*>(pUser)->Service();
}

void LPulseWaveOut::TimerEvent(pa_mainloop_api* /*pApi*/, pa_time_event* /*pEvent*/, const struct timeval* /*pTime*/,
                               void* pUser)
{
    auto* pThis = static_cast<LPulseWaveOut*>(pUser);
    pThis->m_timerAt = std::chrono::steady_clock::time_point::max();  // the loop disabled it to call this
    pThis->Service();
}

void LPulseWaveOut::StreamRequest(pa_stream* /*pStream*/, size_t /*nBytes*/, void* pUser)
{
    static_cast<LPulseWaveOut*>(pUser)->Service();
}

void LPulseWaveOut::StreamUnderflow(pa_stream* /*pStream*/, void* pUser)
{
    auto* pThis = static_cast<LPulseWaveOut*>(pUser);
    std::lock_guard<std::mutex> lock(pThis->m_mutex);
    CountHostUnderflow();
    if (pThis->m_bPlayedSome)
        pThis->m_bRanDry = true;
}

void LPulseWaveOut::StreamState(pa_stream* pStream, void* pUser)
{
    auto* pThis = static_cast<LPulseWaveOut*>(pUser);
    const pa_stream_state_t eState = pa_stream_get_state(pStream);
    if (eState == PA_STREAM_FAILED || eState == PA_STREAM_TERMINATED) {
        // The server went (or dropped the stream): blocks stay queued; the owner learns it from
        // the status and its event at once.
        std::lock_guard<std::mutex> lock(pThis->m_mutex);
        pThis->MarkLostLocked();
    }
    pa_threaded_mainloop_signal(pThis->m_backend.Loop(), 0);
}

void LPulseWaveOut::StreamMoved(pa_stream* pStream, void* pUser)
{
    auto* pThis = static_cast<LPulseWaveOut*>(pUser);
    const char* pszSink = pa_stream_get_device_name(pStream);
    if (pszSink == nullptr || pThis->m_strSink == pszSink)
        return;
    // Told once the sinks are listed again: whether the sink it left is still there, and where the
    // default is, decide who moved it.
    if (!pThis->m_bMoved) {
        pThis->m_strMovedFrom = pThis->m_strSink;
        pThis->m_strMovedFromDescription = pThis->m_strSinkDescription;
    }
    pThis->m_bMoved = true;
    pThis->m_strSink = pszSink;
    pThis->m_strSinkDescription = pThis->m_backend.DescriptionOfLocked(pThis->m_strSink);
    pThis->m_backend.RefreshLocked();
}

void LPulseWaveOut::TellLocked(const std::string& text) const
{
    WaveOutNotice({text.c_str(), m_strSink.c_str(), !m_bChosen});
}

void LPulseWaveOut::OnSinksChangedLocked()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bLost)
            return;
    }
    if (m_strSink.empty())
        return;
    if (m_backend.HasSinkLocked(m_strSink))
        m_strSinkDescription = m_backend.DescriptionOfLocked(m_strSink);
    if (m_bMoved) {
        FollowMoveLocked();
    } else if (!m_backend.HasSinkLocked(m_strSink) && m_strGone != m_strSink) {
        // The sink the stream plays on went (unplugged): the server moves the stream to its
        // default output, before or after it tells the new list.
        m_strGone = m_strSink;
        m_strGoneDescription = m_strSinkDescription;
        m_bChosen = false;
        WaveOutNotice({("the output device \"" + m_strGoneDescription + "\" is gone; the sound moved to the default output")
                           .c_str(),
                       "", true});
    }
    if (!m_strGone.empty() && m_strGone != m_strSink && m_backend.HasSinkLocked(m_strGone)) {
        // Plugged in again: the sound stays where the server put it, and the note that the device
        // is gone is no longer true.
        TellLocked("the output device \"" + m_backend.DescriptionOfLocked(m_strGone) + "\" is back; the sound stays on \""
                   + m_strSinkDescription + "\"");
        m_strGone.clear();
    }
    if (m_backend.DefaultSinkLocked() != m_strDefaultSeen) {
        m_strDefaultSeen = m_backend.DefaultSinkLocked();
        m_defaultChangedAt = std::chrono::steady_clock::now();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A later open of where the sound plays takes this stream up again.
    const int nNumber = m_backend.NumberOfLocked(m_strSink);
    m_uDeviceID = m_bChosen && nNumber >= 0 ? WaveOutDeviceId(nNumber) : 0;
    m_bMapped = false;
}

void LPulseWaveOut::FollowMoveLocked()
{
    m_bMoved = false;
    const std::string& strDefault = m_backend.DefaultSinkLocked();
    if (m_strSink == m_strMovingBack) {
        m_strMovingBack.clear();  // back where it was chosen to play
    } else if (!m_backend.HasSinkLocked(m_strMovedFrom)) {
        // The sink it played on went, and the server took the sound to its default.
        m_bChosen = false;
        if (m_strGone != m_strMovedFrom) {
            m_strGone = m_strMovedFrom;
            m_strGoneDescription = m_strMovedFromDescription;
            TellLocked("the output device \"" + m_strGoneDescription + "\" is gone; the sound moved to the default output");
        }
    } else if (m_strSink == strDefault
               && (strDefault != m_strDefaultSeen
                   || std::chrono::steady_clock::now() - m_defaultChangedAt < std::chrono::milliseconds(kTakenAlongMs))) {
        // The server's default changed (the move may come before or after the server tells of
        // the change) and the server took the sound along. A stream that follows
        // the default is where it should be; one on a device chosen goes back there (the servers
        // take a choice of the device that was the default as no choice at all).
        if (m_bChosen && m_backend.HasSinkLocked(m_strMovedFrom)) {
            m_strMovingBack = m_strMovedFrom;
            if (pa_operation* pOp = pa_context_move_sink_input_by_name(
                    pa_stream_get_context(m_pStream), pa_stream_get_index(m_pStream), m_strMovingBack.c_str(), nullptr,
                    nullptr))
                pa_operation_unref(pOp);
        }
    } else {
        // A user moved it (a mixer, pactl): that device is chosen from now on.
        m_bChosen = true;
        TellLocked("the sound moved to the output device \"" + m_strSinkDescription + "\"");
    }
}

void LPulseWaveOut::Service()
{
    pa_stream* pStream = m_pStream;
    if (pStream == nullptr || pa_stream_get_state(pStream) != PA_STREAM_READY)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bLost)
        return;
    if (m_bRename) {
        m_bRename = false;
        RenameLocked(pStream);
    }
    const auto now = std::chrono::steady_clock::now();
    const bool bHandedBack = HandBackHeardLocked();
    if (m_bDrop && !m_queue.empty())
        m_bDrop = false;  // new blocks follow what the server still holds, with no hole
    if (m_bRegain && !m_bCorked) {
        // The server's read position, fresh, decides what can be written again at the new gain.
        m_bRegain = false;
        if (pa_operation* pOp = pa_stream_update_timing_info(pStream, &LPulseWaveOut::GainTiming, this))
            pa_operation_unref(pOp);
    }
    if (m_bDrop && now >= m_dropAt) {
        // Nothing followed the reset: what the server still holds is dropped, and the stream
        // rests until a block comes.
        m_bDrop = false;
        DropResetSoundLocked();
        if (pa_operation* pOp = pa_stream_flush(pStream, nullptr, nullptr))
            pa_operation_unref(pOp);
        if (pa_operation* pOp = pa_stream_cork(pStream, 1, nullptr, nullptr))
            pa_operation_unref(pOp);
        m_bCorked = true;
    }
    if (m_bCorked && m_nWritten < m_queue.size()) {
        if (pa_operation* pOp = pa_stream_cork(pStream, 0, nullptr, nullptr))
            pa_operation_unref(pOp);
        m_bCorked = false;
    }
    if (!m_bCorked)
        FillLocked(pStream);
    if (bHandedBack)
        SignalOwnerUnlocking(lock);
    else
        lock.unlock();
    ArmTimerLocked();
}

void LPulseWaveOut::RenameLocked(pa_stream* pStream)
{
    std::string name = WaveOutMediaName();
    if (name == m_strMediaName)
        return;
    m_strMediaName = std::move(name);
    pa_proplist* pProps = pa_proplist_new();
    pa_proplist_sets(pProps, PA_PROP_MEDIA_NAME, m_strMediaName.c_str());
    if (pa_operation* pOp = pa_stream_proplist_update(pStream, PA_UPDATE_REPLACE, pProps, nullptr, nullptr))
        pa_operation_unref(pOp);
    pa_proplist_free(pProps);
}

bool LPulseWaveOut::HandBackHeardLocked()
{
    const auto now = std::chrono::steady_clock::now();
    bool bHandedBack = false;
    while (m_nWritten > 0 && m_queue.front()->due <= now) {
        HandBackFrontLocked();
        bHandedBack = true;
        --m_nWritten;
        CountPlayed();
    }
    return bHandedBack;
}

void LPulseWaveOut::OnDue()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bLost)
        return;  // the blocks stay queued: the owner learns it from the status
    const bool bHandedBack = HandBackHeardLocked();
    ArmDueLocked();
    if (bHandedBack && m_hEvent != nullptr)
        EventModify(m_hEvent, EVENT_SET);  // this thread is the owner's: nobody is woken
}

void LPulseWaveOut::ArmDueLocked()
{
    if (m_hEvent == nullptr)
        return;
    const auto at = m_nWritten > 0 ? m_queue.front()->due : std::chrono::steady_clock::time_point::max();
    if (m_hDueEvent == m_hEvent && at == m_dueAt)
        return;
    m_hDueEvent = m_hEvent;
    m_dueAt = at;
    EventSetDue(m_hEvent, at, this);
}

void LPulseWaveOut::OnOwnerEventGone(HANDLE hEvent)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_hDueEvent != hEvent)
            return;
        m_hDueEvent = nullptr;
        m_dueAt = std::chrono::steady_clock::time_point::max();
    }
    EventSetDue(hEvent, std::chrono::steady_clock::time_point::max(), nullptr);
}

void LPulseWaveOut::FillLocked(pa_stream* pStream)
{
    std::size_t nFree = pa_stream_writable_size(pStream);
    if (nFree == static_cast<std::size_t>(-1))
        return;
    // After a write over unplayed sound the server's count of what it asked for may still hold
    // what was written over (PulseAudio's does), and it would not ask again until the stream ran
    // dry: when the server's timing shows the stream under half its latency although it did not
    // ask, it is filled to its latency all the same. (Above that the server's own requests keep it
    // filled, in one write each.)
    const std::size_t nTarget = Bytes(kTargetLatencyMs);
    const std::size_t nAhead = pa_usec_to_bytes(LatencyUs(pStream, 0), &m_spec);
    if (nAhead > 0 && nAhead < nTarget / 2)
        nFree = std::max(nFree, nTarget - nAhead);
    if (m_bReplace && m_nWritten < m_queue.size()) {
        // The first new block goes over what the server holds now, not after it: it is written
        // without waiting for the server to ask.
        const LWaveBlock& block = *m_queue[m_nWritten];
        nFree = std::max<std::size_t>(nFree, block.nBytes - block.nOffset);
    }
    if (m_bRewrite)
        nFree = std::max(nFree, m_nRewriteBytes);  // what is written again goes at once
    nFree -= nFree % m_format.nBlockAlign;
    if (m_nWritten < m_queue.size())
        DropResetSoundLocked();  // new blocks: what was reset is not played on
    while (nFree > 0 && m_nWritten < m_queue.size()) {
        const std::ptrdiff_t n = WriteBlocksLocked(pStream, nFree);
        if (n < 0)
            return;
        if (n == 0)
            break;
        nFree -= static_cast<std::size_t>(n);  // (the server may lend less memory than it asked for)
    }
    m_bRoomLeft = nFree > 0;
    if (nFree > 0)
        WriteTaken(pStream, m_format.nBlockAlign, nFree,
                   [&](BYTE* pDest, std::size_t nMax) { return TakeResetSoundLocked(pDest, nMax); });
    // Everything queued is with the server: the end of a sound need not fill the server's last
    // period to be played (a server may otherwise hold it back a period), so it is let out.
    const bool bAllWritten = m_nWritten == m_queue.size() && m_nWritten > 0;
    if (bAllWritten && !m_bDrainAsked) {
        if (pa_operation* pOp = pa_stream_drain(pStream, nullptr, nullptr))
            pa_operation_unref(pOp);
    }
    m_bDrainAsked = bAllWritten;
}

std::ptrdiff_t LPulseWaveOut::WriteBlocksLocked(pa_stream* pStream, std::size_t nMax)
{
    pa_seek_mode_t eSeek = PA_SEEK_RELATIVE;
    std::int64_t nOffset = 0;
    if (m_bRewrite) {
        // The output gain changed: the sound the server has not played yet, a short lead aside, is
        // written again at its own place, at the new gain.
        m_bRewrite = false;
        eSeek = PA_SEEK_ABSOLUTE;
        nOffset = m_nRewriteAt;
    } else if (m_bReplace) {
        // The first sound after a reset or a reuse goes where the server reads next: what it held
        // of the sound before is not waited for (the server takes back what its sink has not
        // played, where it can). Both PulseAudio and pipewire-pulse play a stream only up to the
        // last write, so nothing of the old sound is heard after a shorter new one.
        m_bReplace = false;
        m_nSinceReplace = 0;
        eSeek = PA_SEEK_RELATIVE_ON_READ;
    }
    // Every block the server asked room for goes in one write: each write costs the loop a wakeup
    // more when the server lets go of its memory.
    m_blockEnds.clear();
    const std::ptrdiff_t n = WriteTaken(
        pStream, m_format.nBlockAlign, nMax,
        [&](BYTE* pDest, std::size_t nMaxTaken) {
            std::size_t nTaken = 0;
            for (std::size_t i = m_nWritten; i < m_queue.size() && nTaken < nMaxTaken; ++i) {
                LWaveBlock& block = *m_queue[i];
                nTaken += TakeBlockLocked(block, pDest + nTaken, nMaxTaken - nTaken);
                if (block.nOffset < block.nBytes)
                    break;
                m_blockEnds.push_back(nTaken);
            }
            return nTaken;
        },
        nOffset, eSeek);
    if (n < 0)
        return n;  // (an empty block takes nothing and is complete all the same)
    m_nSinceReplace += static_cast<std::size_t>(n);
    // A block is heard once what the server holds ahead of its end has played. Right after a
    // write over unplayed sound the server's position is not known for a round trip: what was
    // written since is ahead of it then.
    const std::size_t nSince = std::min(m_nSinceReplace, Bytes(kTargetLatencyMs));
    const pa_usec_t usLatency = LatencyUs(pStream, pa_bytes_to_usec(nSince, &m_spec));
    const auto now = std::chrono::steady_clock::now();
    for (const std::size_t nEnd : m_blockEnds) {
        const pa_usec_t usAfter = pa_bytes_to_usec(static_cast<std::size_t>(n) - nEnd, &m_spec);
        m_queue[m_nWritten]->due = now + std::chrono::microseconds(usLatency > usAfter ? usLatency - usAfter : 0);
        ++m_nWritten;
        m_bPlayedSome = true;
    }
    return n;
}

void LPulseWaveOut::OnGainChangedLocked()
{
    m_bRegain = true;
    Wake();
}

void LPulseWaveOut::GainTiming(pa_stream* pStream, int bSuccess, void* pUser)
{
    auto* pThis = static_cast<LPulseWaveOut*>(pUser);
    if (bSuccess == 0 || pStream != pThis->m_pStream || pa_stream_get_state(pStream) != PA_STREAM_READY)
        return;
    {
        std::lock_guard<std::mutex> lock(pThis->m_mutex);
        if (pThis->m_bLost || pThis->m_bCorked)
            return;
        pThis->RewindForGainLocked(pStream);
    }
    pThis->Service();  // writes what was taken back, as it feeds the stream
}

void LPulseWaveOut::RewindForGainLocked(pa_stream* pStream)
{
    const pa_timing_info* pInfo = pa_stream_get_timing_info(pStream);
    if (pInfo == nullptr || pInfo->write_index_corrupt != 0 || pInfo->read_index_corrupt != 0)
        return;
    const pa_sample_spec* pSpec = &m_spec;
    // Where the server reads now: where it read when it answered, and what it has read since.
    std::int64_t nRead = pInfo->read_index;
    if (pInfo->playing != 0)
        nRead += static_cast<std::int64_t>(pa_usec_to_bytes(pa_timeval_age(&pInfo->timestamp) + pInfo->transport_usec, pSpec));
    std::int64_t nBack = pInfo->write_index - nRead - static_cast<std::int64_t>(Bytes(kRewriteLeadMs));
    if (nBack <= 0)
        return;
    nBack -= nBack % m_format.nBlockAlign;
    const std::size_t nTaken = UntakeLocked(static_cast<std::size_t>(nBack));
    if (nTaken == 0)
        return;
    m_bRewrite = true;
    m_nRewriteAt = pInfo->write_index - static_cast<std::int64_t>(nTaken);
    m_nRewriteBytes = nTaken;
}

std::size_t LPulseWaveOut::UntakeLocked(std::size_t nBytes)
{
    std::size_t nDone = 0;
    std::size_t i = m_nWritten;  // the block being written, if any
    while (nDone < nBytes) {
        if (i < m_queue.size() && m_queue[i]->nOffset > 0) {
            LWaveBlock& block = *m_queue[i];
            const std::size_t n = std::min<std::size_t>(block.nOffset, nBytes - nDone);
            block.nOffset -= static_cast<DWORD>(n);
            nDone += n;
            continue;
        }
        if (i == 0)
            break;  // the blocks before were heard and handed back
        m_nWritten = --i;  // a block the server took whole is written again
    }
    return nDone;
}

pa_usec_t LPulseWaveOut::LatencyUs(pa_stream* pStream, pa_usec_t nFallbackUs) const
{
    pa_usec_t usLatency = 0;
    int bNegative = 0;
    if (pa_stream_get_latency(pStream, &usLatency, &bNegative) != 0)
        return nFallbackUs;
    return bNegative != 0 ? 0 : usLatency;
}

void LPulseWaveOut::ArmTimerLocked()
{
    auto wake = std::chrono::steady_clock::time_point::max();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With an owner's event its waiting thread hands the blocks back at their times; the loop
        // still does at whatever wakes it, and wakes for them itself only when there is no event.
        if (m_hEvent != nullptr)
            ArmDueLocked();
        else if (m_nWritten > 0)
            wake = m_queue.front()->due;
        if (m_bDrop)
            wake = std::min(wake, m_dropAt);
    }
    // Restarting the timer writes to the loop's wakeup pipe, and the loop then reads it: only a
    // new time is set (after a server's request the front block's time stays as it was).
    if (m_pTimer != nullptr && wake == m_timerAt)
        return;
    m_timerAt = wake;
    pa_mainloop_api* pApi = pa_threaded_mainloop_get_api(m_backend.Loop());
    if (wake == std::chrono::steady_clock::time_point::max()) {
        if (m_pTimer != nullptr)
            pApi->time_restart(m_pTimer, nullptr);
        return;
    }
    const timeval tv = TimevalIn(wake - std::chrono::steady_clock::now());
    if (m_pTimer == nullptr)
        m_pTimer = pApi->time_new(pApi, &tv, &LPulseWaveOut::TimerEvent, this);
    else
        pApi->time_restart(m_pTimer, &tv);
}
