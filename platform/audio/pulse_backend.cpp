/*
 * Runs one libpulse threaded main loop and at most one context on it for the whole program.
 * ConnectLocked makes or replaces the context and sleeps in WaitLocked/WaitOnceLocked until
 * ContextState or a timer signals the loop. On ready, ContextState subscribes and starts the list
 * chain RefreshLocked → ServerInfo → SinkInfo, which swaps in the new sink list and tells the open
 * streams. On failure it clears the list and arms a reconnect timer. The callbacks run on the
 * loop's thread with the loop's lock held, so they call the Locked members directly.
 */
#include "platform/audio/pulse_backend.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/audio/pulse_wave_out.h"

void LPulseBackend::SetIdentity(pa_proplist* pProps)
{
    pa_proplist_sets(pProps, PA_PROP_APPLICATION_NAME, "Varnel Tone Generator");
    pa_proplist_sets(pProps, PA_PROP_APPLICATION_ID, "varnel-tone-generator");
    pa_proplist_sets(pProps, PA_PROP_APPLICATION_ICON_NAME, "varnel-tone-generator");
    pa_proplist_sets(pProps, PA_PROP_MEDIA_ROLE, "test");
}

LPulseBackend& LPulseBackend::Instance()
{
    // A function-local static is initialised once even when several threads make the first call
    // together, so only one loop is ever created.
    static auto* s_pBackend = new LPulseBackend();
    return *s_pBackend;
}

LPulseBackend::LPulseBackend()
{
    // When the loop cannot be made or started, m_pLoop stays null: Lock and Unlock do nothing, and
    // ConnectLocked and WaitOnceLocked fail at once.
    m_pLoop = pa_threaded_mainloop_new();
    if (m_pLoop != nullptr) {
        pa_threaded_mainloop_set_name(m_pLoop, "vt-pulse");
        if (pa_threaded_mainloop_start(m_pLoop) < 0) {
            pa_threaded_mainloop_free(m_pLoop);
            m_pLoop = nullptr;
        }
    }
    if (m_pLoop != nullptr) {
        // The loop feeds every stream: it runs as high as the player's worker (where the system
        // allows it), so that a busy machine does not starve the sound.
        pa_threaded_mainloop_lock(m_pLoop);
        // The loop's thread is already running, so the lambda is queued under the lock. It then
        // runs once on that thread, which is why gettid() there names the loop's thread and not
        // the caller's.
        pa_mainloop_api_once(
            pa_threaded_mainloop_get_api(m_pLoop),
            [](pa_mainloop_api*, void*) {
                // A refused priority change is ignored, and errno is put back as it was for the
                // loop's own code.
                const int nSavedErrno = errno;
                setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLoopNice);
                errno = nSavedErrno;
            },
            nullptr);
        pa_threaded_mainloop_unlock(m_pLoop);
    }
}

LWaveOutDevice* LPulseBackend::NewDevice(const WAVEFORMATEX& format, HANDLE hEvent)
{
    return new LPulseWaveOut(*this, format, hEvent);
}

void LPulseBackend::Lock()
{
    if (m_pLoop != nullptr)
        pa_threaded_mainloop_lock(m_pLoop);
}

void LPulseBackend::Unlock()
{
    if (m_pLoop != nullptr)
        pa_threaded_mainloop_unlock(m_pLoop);
}

bool LPulseBackend::WaitOnceLocked(std::chrono::steady_clock::time_point deadline)
{
    const auto now = std::chrono::steady_clock::now();
    // A deadline already reached returns false without waiting, and that is what ends WaitLocked's
    // loop.
    if (m_pLoop == nullptr || now >= deadline)
        return false;
    // A timer on the loop wakes this wait at the deadline; any state change signals it earlier.
    pa_mainloop_api* pApi = pa_threaded_mainloop_get_api(m_pLoop);
    // For example, a deadline 250 ms away gives usLeft = 250000, so the timer fires about 0.25 s
    // from now.
    const auto usLeft = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    timeval tv{};
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, static_cast<pa_usec_t>(usLeft));
    pa_time_event* pTimer = pApi->time_new(
        pApi, &tv, [](pa_mainloop_api*, pa_time_event*, const timeval*, void* pLoop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(pLoop), 0);
        },
        m_pLoop);
    // Releases the lock while asleep. Any pa_threaded_mainloop_signal (state change, finished
    // list, or this timer) wakes it, and it still returns true. WaitLocked then checks bDone
    // again, and the next call returns false once the deadline has passed.
    pa_threaded_mainloop_wait(m_pLoop);
    // The timer is freed after every wake, fired or not, so no timer outlives its wait.
    if (pTimer != nullptr)
        pApi->time_free(pTimer);
    return true;
}

void LPulseBackend::StartContextLocked()
{
    pa_proplist* pProps = pa_proplist_new();
    SetIdentity(pProps);
    m_pContext = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_pLoop), "Varnel Tone Generator", pProps);
    pa_proplist_free(pProps);
    // Each new context starts with clean flags. A context that cannot even be allocated counts as
    // failed at once, and ConnectLocked returns null.
    m_bFailed = false;
    m_bStalled = false;
    if (m_pContext == nullptr) {
        m_bFailed = true;
        return;
    }
    pa_context_set_state_callback(m_pContext, &LPulseBackend::ContextState, this);
    pa_context_set_subscribe_callback(m_pContext, &LPulseBackend::ContextEvent, this);
    // Never starts a server of its own: without one, the PortAudio backend is the choice.
    if (pa_context_connect(m_pContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        m_bFailed = true;
}

void LPulseBackend::DropContextLocked()
{
    if (m_pContext == nullptr)
        return;
    // The callbacks are unset before disconnecting, so the context's own move to TERMINATED
    // neither sets m_bFailed nor arms a reconnect. m_numbers is kept, so sink numbers stay the
    // same across connections.
    pa_context_set_state_callback(m_pContext, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_pContext, nullptr, nullptr);
    pa_context_disconnect(m_pContext);
    pa_context_unref(m_pContext);
    m_pContext = nullptr;
    m_bListed = false;
    m_bRefreshing = false;
    m_sinks.clear();
}

pa_context* LPulseBackend::ConnectLocked(std::chrono::steady_clock::time_point deadline)
{
    if (m_pLoop == nullptr)
        return nullptr;
    // A broken context is replaced right away, without waiting for the reconnect timer.
    if (m_pContext != nullptr && m_bFailed)
        DropContextLocked();
    if (m_pContext == nullptr)
        StartContextLocked();
    const auto bReady = [&] { return m_pContext != nullptr && pa_context_get_state(m_pContext) == PA_CONTEXT_READY; };
    // A server that took the connection but has not answered within a full wait is not waited for
    // again (a frozen server): the caller fails at once until it answers or the connection breaks.
    if (m_bStalled && !m_bFailed && !bReady())
        return nullptr;
    WaitLocked([&] { return m_bFailed || bReady(); }, deadline);
    // Stalled means the full wait ran out while the context neither failed nor became ready. The
    // early return above then applies until StartContextLocked clears the flag on a new context.
    m_bStalled = !m_bFailed && !bReady();
    return !m_bFailed && bReady() ? m_pContext : nullptr;
}

bool LPulseBackend::Probe(DWORD dwWaitMs)
{
    Lock();
    // A server that answers, or one that took the connection and is frozen: both are the native
    // server's (PortAudio would reach it through it and wait as long again).
    const bool bOk = ConnectLocked(std::chrono::steady_clock::now() + std::chrono::milliseconds(dwWaitMs)) != nullptr
                     || m_bStalled;
    Unlock();
    return bOk;
}

MMRESULT LPulseBackend::ConnectErrorLocked() const
{
    // Only a denied access maps to WAVERR_SERVERREFUSED; every other error, including none
    // recorded, is MMSYSERR_NODRIVER.
    return m_nConnectError == PA_ERR_ACCESS ? WAVERR_SERVERREFUSED : MMSYSERR_NODRIVER;
}

MMRESULT LPulseBackend::ServerError()
{
    Lock();
    // Reports only the present state and never tries to connect.
    const bool bReady = m_pContext != nullptr && !m_bFailed && pa_context_get_state(m_pContext) == PA_CONTEXT_READY;
    const MMRESULT r = bReady ? MMSYSERR_NOERROR : ConnectErrorLocked();
    Unlock();
    return r;
}

bool LPulseBackend::ListDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices, DWORD dwWaitMs)
{
    Lock();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwWaitMs);
    // A list already received ends the wait at once. A failed connection leaves m_bListed false,
    // and the call returns false with nothing added.
    if (ConnectLocked(deadline) != nullptr)
        WaitLocked([&] { return m_bListed || m_bFailed; }, deadline);
    const bool bOk = m_bListed;
    if (bOk) {
        for (const LSink& sink : m_sinks)
            pDevices->push_back({sink.nNumber, sink.description, sink.name, sink.name, sink.name == m_strDefault});
    }
    Unlock();
    return bOk;
}

void LPulseBackend::RefreshLocked()
{
    if (m_pContext == nullptr || pa_context_get_state(m_pContext) != PA_CONTEXT_READY)
        return;
    // At most one list request is in flight. A change meanwhile is remembered and answered by
    // SinkInfo with one more request.
    if (m_bRefreshing) {
        m_bRefreshAgain = true;
        return;
    }
    pa_operation* pOp = pa_context_get_server_info(m_pContext, &LPulseBackend::ServerInfo, this);
    // When the request could not be sent, m_bRefreshing stays false, so the next event tries
    // again.
    if (pOp == nullptr)
        return;
    // Dropping the reference does not cancel the request; ServerInfo still runs.
    pa_operation_unref(pOp);
    m_bRefreshing = true;
    m_bRefreshAgain = false;
}

void LPulseBackend::ContextState(pa_context* pContext, void* pUser)
{
    auto* pThis = static_cast<LPulseBackend*>(pUser);
    switch (pa_context_get_state(pContext)) {
    case PA_CONTEXT_READY: {
        // Sink and server events (a sink added or removed, the default changed) reach
        // ContextEvent, which asks for the list again.
        pa_operation* pOp = pa_context_subscribe(
            pContext, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr);
        if (pOp != nullptr)
            pa_operation_unref(pOp);
        pThis->RefreshLocked();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        // Kept for ConnectErrorLocked, which outlives this context.
        pThis->m_nConnectError = pa_context_errno(pContext);
        // The server went (or never answered): its streams fail on their own; the list is gone,
        // and a new connection is tried now and then, so that the list and the next open find a
        // server that came back.
        pThis->m_bFailed = true;
        pThis->m_bListed = false;
        pThis->m_sinks.clear();
        pThis->ArmReconnectLocked();
        break;
    }
    default:
        break;
    }
    // Every state change wakes any WaitLocked in ConnectLocked or ListDevices, so they see ready
    // or failed without waiting for their timers.
    pa_threaded_mainloop_signal(pThis->m_pLoop, 0);
}

void LPulseBackend::ArmReconnectLocked()
{
    // At most one reconnect timer is armed at a time.
    if (m_pReconnect != nullptr)
        return;
    pa_mainloop_api* pApi = pa_threaded_mainloop_get_api(m_pLoop);
    timeval tv{};
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, static_cast<pa_usec_t>(kReconnectMs) * 1000);
    m_pReconnect = pApi->time_new(pApi, &tv, &LPulseBackend::Reconnect, this);
}

void LPulseBackend::Reconnect(pa_mainloop_api* pApi, pa_time_event* pEvent, const struct timeval* /*pTime*/,
                              void* pUser)
{
    auto* pThis = static_cast<LPulseBackend*>(pUser);
    // The timer is one-shot. Clearing m_pReconnect lets ArmReconnectLocked arm a new one.
    pApi->time_free(pEvent);
    pThis->m_pReconnect = nullptr;
    // When a ConnectLocked has already replaced the failed context, there is nothing left to do.
    if (!pThis->m_bFailed)
        return;
    // Dropping the context calls back into nothing of ours: its callbacks are unset first.
    pThis->DropContextLocked();
    pThis->StartContextLocked();
    // Only an immediate refusal re-arms here. A later failure of the new context arms again
    // through ContextState.
    if (pThis->m_bFailed)
        pThis->ArmReconnectLocked();
}

void LPulseBackend::ContextEvent(pa_context* /*pContext*/, pa_subscription_event_type_t eType, uint32_t /*nIndex*/,
                                 void* pUser)
{
    // Only the facility is tested, so new, change and remove events all lead to a refresh.
    const auto eFacility = eType & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (eFacility == PA_SUBSCRIPTION_EVENT_SINK || eFacility == PA_SUBSCRIPTION_EVENT_SERVER)
        static_cast<LPulseBackend*>(pUser)->RefreshLocked();
}

void LPulseBackend::ServerInfo(pa_context* pContext, const pa_server_info* pInfo, void* pUser)
{
    auto* pThis = static_cast<LPulseBackend*>(pUser);
    pThis->m_strIncomingDefault = pInfo != nullptr && pInfo->default_sink_name != nullptr ? pInfo->default_sink_name : "";
    // The list is rebuilt from empty on each round. When the sink request cannot be sent, m_sinks
    // keeps the previous list.
    pThis->m_incoming.clear();
    pa_operation* pOp = pa_context_get_sink_info_list(pContext, &LPulseBackend::SinkInfo, pThis);
    if (pOp != nullptr)
        pa_operation_unref(pOp);
    else
        pThis->m_bRefreshing = false;
}

void LPulseBackend::SinkInfo(pa_context* /*pContext*/, const pa_sink_info* pInfo, int bEol, void* pUser)
{
    auto* pThis = static_cast<LPulseBackend*>(pUser);
    if (bEol == 0 && pInfo != nullptr) {
        const std::string name = pInfo->name != nullptr ? pInfo->name : "";
        // emplace keeps the number a known name already has, and a new name gets the map's size
        // before insertion. For example, with sinks numbered 0 to 2 known, a new sink gets 3, and
        // a sink that leaves and comes back keeps its old number.
        const auto [it, bNew] = pThis->m_numbers.emplace(name, static_cast<int>(pThis->m_numbers.size()));
        pThis->m_incoming.push_back(
            {name, pInfo->description != nullptr && *pInfo->description != '\0' ? pInfo->description : name, it->second});
        return;
    }
    // m_sinks and m_bListed keep their previous values, and a pending m_bRefreshAgain is not acted
    // on.
    if (bEol < 0) {  // the request failed: the connection is going; its state says so
        pThis->m_bRefreshing = false;
        return;
    }
    // The swap leaves the old list in m_incoming, which the next ServerInfo clears. Streams are
    // told only once the whole list has arrived.
    pThis->m_sinks.swap(pThis->m_incoming);
    pThis->m_strDefault = pThis->m_strIncomingDefault;
    pThis->m_bListed = true;
    pThis->m_bRefreshing = false;
    for (LPulseWaveOut* pStream : pThis->m_streams)
        pStream->OnSinksChangedLocked();
    if (pThis->m_bRefreshAgain)
        pThis->RefreshLocked();
    pa_threaded_mainloop_signal(pThis->m_pLoop, 0);
}

bool LPulseBackend::SinkOfLocked(UINT uDeviceID, std::string* pName, std::string* pDescription) const
{
    for (const LSink& sink : m_sinks) {
        // The match is on the sink's stable number, not its position in m_sinks, so ids survive
        // sinks coming and going.
        if (WaveOutDeviceId(sink.nNumber) == uDeviceID) {
            *pName = sink.name;
            *pDescription = sink.description;
            return true;
        }
    }
    return false;
}

bool LPulseBackend::HasSinkLocked(const std::string& name) const
{
    // Looks only among the sinks listed now, by exact name.
    return std::any_of(m_sinks.begin(), m_sinks.end(), [&](const LSink& sink) { return sink.name == name; });
}

int LPulseBackend::NumberOfLocked(const std::string& name) const
{
    const auto it = m_numbers.find(name);
    // m_numbers also keeps sinks that have gone, so -1 means only a name never listed.
    return it != m_numbers.end() ? it->second : -1;
}

std::string LPulseBackend::DescriptionOfLocked(const std::string& name) const
{
    for (const LSink& sink : m_sinks) {
        if (sink.name == name)
            return sink.description;
    }
    // A sink no longer listed is shown by its name.
    return name;
}
