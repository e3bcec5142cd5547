#include "platform/audio/port_audio_wave_out.h"

#include <portaudio.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// What the device threads share, made once and never destroyed: a device thread stuck in a sound
// server that does not answer may outlive the program's static objects.
struct LPortAudioState {
    // PortAudio keeps one library-wide state; initialisation and termination go through this lock
    // and a count of our own. After an open we keep one extra reference ("warm"), so that later
    // opens skip the device scan; after a failed open or a lost output it is stale: the next open
    // drops it first and scans afresh, finding a sound server that has come back meanwhile.
    std::mutex paMutex;
    bool bWarm = false;
    bool bStale = false;
    // Device threads still alive, and those among them whose open outlasted the caller's wait
    // (the server is not answering). While one is stuck, further opens fail at once instead of
    // waiting the full time again.
    std::mutex liveMutex;
    std::condition_variable liveCv;
    int nLive = 0;
    int nStuckOpens = 0;
    // The lister: one scan at a time, and the last list it gave.
    std::mutex listMutex;
    std::condition_variable listCv;
    bool bScanning = false;
    std::uint64_t nListsStarted = 0;
    std::uint64_t nListsDone = 0;
    bool bListOk = false;
    std::vector<WAVEOUTDEVICEINFO> lastList;
};

LPortAudioState& State()
{
    static auto* s_pState = new LPortAudioState();
    return *s_pState;
}

// ALSA and JACK print their probing failures to stderr while PortAudio scans devices; their
// handlers are silenced when the libraries are present (weak references: no link dependency).
extern "C" {
using snd_lib_error_handler_t = void (*)(const char*, int, const char*, int, const char*, ...);
int snd_lib_error_set_handler(snd_lib_error_handler_t handler) __attribute__((weak));
void jack_set_error_function(void (*func)(const char*)) __attribute__((weak));
void jack_set_info_function(void (*func)(const char*)) __attribute__((weak));
}
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
void IgnoreJackMessage(const char*) {}

void QuietLibraries()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    if (snd_lib_error_set_handler != nullptr)
        snd_lib_error_set_handler(IgnoreAlsaMessage);
    if (jack_set_error_function != nullptr)
        jack_set_error_function(IgnoreJackMessage);
    if (jack_set_info_function != nullptr)
        jack_set_info_function(IgnoreJackMessage);
}

// A reference of the device threads (or a listing). A stale warm reference is dropped first, so
// that the scan is fresh.
bool AcquirePortAudio()
{
    LPortAudioState& state = State();
    std::lock_guard<std::mutex> lock(state.paMutex);
    QuietLibraries();
    if (state.bWarm && state.bStale) {
        Pa_Terminate();
        state.bWarm = false;
    }
    state.bStale = false;
    return Pa_Initialize() == paNoError;
}

void ReleasePortAudio()
{
    std::lock_guard<std::mutex> lock(State().paMutex);
    Pa_Terminate();
}

// Keeps the warm reference; bStale: the next AcquirePortAudio drops it and scans afresh (after a
// failed open or a lost output). Kept rather than dropped now: the library is never wound down
// while the program runs, so the sound system's plugin modules it loaded stay loaded, with
// whatever they allocated for themselves.
void KeepPortAudio(bool bStale)
{
    LPortAudioState& state = State();
    std::lock_guard<std::mutex> lock(state.paMutex);
    if (!state.bWarm)
        state.bWarm = Pa_Initialize() == paNoError;
    state.bStale = bStale;
}

// The next AcquirePortAudio scans afresh (a device plugged in since shows).
void RefreshPortAudio()
{
    LPortAudioState& state = State();
    std::lock_guard<std::mutex> lock(state.paMutex);
    state.bStale = state.bWarm;
}

// The lister: scans PortAudio's devices (afresh when nothing plays, so that a device plugged in
// since shows) and leaves the result as the last list.
void ScanDevices()
{
    LPortAudioState& state = State();
    bool bIdle = false;
    {
        std::lock_guard<std::mutex> lock(state.liveMutex);
        bIdle = state.nLive == 0;
    }
    if (bIdle)
        RefreshPortAudio();
    std::vector<WAVEOUTDEVICEINFO> devices;
    const bool bOk = AcquirePortAudio();
    if (bOk) {
        KeepPortAudio(false);
        const PaDeviceIndex nDefault = Pa_GetDefaultOutputDevice();
        const PaDeviceIndex nCount = Pa_GetDeviceCount();
        for (PaDeviceIndex i = 0; i < nCount; ++i) {
            const PaDeviceInfo* pInfo = Pa_GetDeviceInfo(i);
            if (pInfo == nullptr || pInfo->maxOutputChannels <= 0)
                continue;
            const PaHostApiInfo* pApi = Pa_GetHostApiInfo(pInfo->hostApi);
            const std::string name = pInfo->name != nullptr ? pInfo->name : "";
            devices.push_back({i, name, pApi != nullptr && pApi->name != nullptr ? pApi->name : "", name, i == nDefault});
        }
        ReleasePortAudio();
    }
    std::lock_guard<std::mutex> lock(state.listMutex);
    state.bScanning = false;
    ++state.nListsDone;
    state.bListOk = bOk;
    state.lastList = std::move(devices);
    state.listCv.notify_all();
}

// CPU time the whole process has used, ns.
std::int64_t ProcessCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Counts a device thread in or out of the live ones.
void CountLive(int nDelta)
{
    LPortAudioState& state = State();
    std::lock_guard<std::mutex> lock(state.liveMutex);
    state.nLive += nDelta;
    state.liveCv.notify_all();
}

void CountStuck(int nDelta)
{
    LPortAudioState& state = State();
    std::lock_guard<std::mutex> lock(state.liveMutex);
    state.nStuckOpens += nDelta;
    state.liveCv.notify_all();
}

PaStream* OpenOn(PaDeviceIndex nDevice, const WAVEFORMATEX& format, PaStreamCallback* pCallback, void* pUser)
{
    const PaDeviceInfo* pInfo = nDevice >= 0 ? Pa_GetDeviceInfo(nDevice) : nullptr;
    if (pInfo == nullptr || pInfo->maxOutputChannels < format.nChannels)
        return nullptr;
    PaStreamParameters out{};
    out.device = nDevice;
    out.channelCount = format.nChannels;
    out.sampleFormat = paInt16;
    out.suggestedLatency = LPortAudioWaveOut::kStreamLatency;
    PaStream* pStream = nullptr;
    // Callback blocks of kCallbackMs rather than a period of the host's choosing: a restart's first
    // block is heard at most one block after it is queued. Primed by the callback: a start plays
    // the first queued block at once, not a buffer of silence.
    const unsigned long nCallbackFrames = format.nSamplesPerSec * LPortAudioWaveOut::kCallbackMs / 1000;
    if (Pa_OpenStream(&pStream, nullptr, &out, format.nSamplesPerSec, nCallbackFrames > 0 ? nCallbackFrames : 1,
                      paPrimeOutputBuffersUsingStreamCallback, pCallback, pUser)
        != paNoError)
        return nullptr;
    return pStream;
}

} // namespace

LPortAudioWaveOut::LPortAudioWaveOut(const WAVEFORMATEX& format, HANDLE hEvent) : LWaveOutDevice(format, hEvent)
{
}

bool LPortAudioWaveOut::WaitIdle(DWORD dwMilliseconds)
{
    LPortAudioState& state = State();
    std::unique_lock<std::mutex> lock(state.liveMutex);
    return state.liveCv.wait_for(lock, std::chrono::milliseconds(dwMilliseconds),
                                 [&] { return state.nLive - state.nStuckOpens <= 0; });
}

bool LPortAudioWaveOut::ListDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices, DWORD dwWaitMs)
{
    // On a thread of its own, as an open: a sound server that does not answer may hold up the
    // scan. One scan at a time; a caller that stops waiting gets the last list (the scan's result
    // becomes the last list when it ends).
    LPortAudioState& state = State();
    std::unique_lock<std::mutex> lock(state.listMutex);
    const std::uint64_t nWanted = state.nListsStarted + (state.bScanning ? 0 : 1);
    if (!state.bScanning) {
        try {
            std::thread(&ScanDevices).detach();
            state.bScanning = true;
            ++state.nListsStarted;
        } catch (...) {
            return false;
        }
    }
    state.listCv.wait_for(lock, std::chrono::milliseconds(dwWaitMs), [&] { return state.nListsDone >= nWanted; });
    *pDevices = state.lastList;
    return state.bListOk;
}

MMRESULT LPortAudioWaveOut::Open(bool bMapped)
{
    {
        LPortAudioState& state = State();
        std::lock_guard<std::mutex> lock(state.liveMutex);
        if (state.nStuckOpens > 0)
            return MMSYSERR_NODRIVER;
        ++state.nLive;
    }
    m_bThread = true;
    try {
        std::thread(&LPortAudioWaveOut::DeviceThread, this, bMapped).detach();
    } catch (...) {  // no thread could be made
        m_bThread = false;
        CountLive(-1);
        return MMSYSERR_NOMEM;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(kOpenTimeoutMs), [&] { return m_openState != kOpening; })) {
        // The sound server does not answer; the thread cleans up when it does.
        m_bOpenAbandoned = true;
        CountStuck(1);
        return MMSYSERR_NODRIVER;
    }
    return m_openState == kOpen ? MMSYSERR_NOERROR : MMSYSERR_ALLOCATED;
}

void LPortAudioWaveOut::Discard()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_bThread) {
        lock.unlock();
        delete this;
        return;
    }
    m_bClose = true;
    m_cv.notify_all();
}

void LPortAudioWaveOut::OnQueuedLocked(LWaveBlock& /*block*/)
{
    if (m_bRanDry && m_bPlayedSome)
        CountGap();
    m_bRanDry = false;
    if (m_queue.size() == 1)
        m_cv.notify_all();  // the stream may be waiting to start again after a reset
}

void LPortAudioWaveOut::OnResettingLocked()
{
    KeepResetSoundLocked(m_nConsumed, kDropGraceMs);
}

void LPortAudioWaveOut::OnResetLocked(bool bUnplayed)
{
    m_nConsumed = 0;
    m_bPlayedSome = false;
    m_bRanDry = false;
    if (bUnplayed) {
        m_bDrop = true;
        m_dropAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDropGraceMs);
    }
    m_cv.notify_all();
}

bool LPortAudioWaveOut::CanReuseLocked()
{
    return !m_bLost && !m_bStartFailed && !m_bClose && m_openState == kOpen;
}

void LPortAudioWaveOut::OnReuseLocked()
{
    m_bPlayedSome = false;
    m_bRanDry = false;
}

void LPortAudioWaveOut::SilenceLocked()
{
    DropResetSoundLocked();
    if (m_bDrop) {
        m_dropAt = std::chrono::steady_clock::now();
        m_cv.notify_all();
    }
}

void LPortAudioWaveOut::StreamFinished(void* pUserData)
{
    auto* pThis = static_cast<LPortAudioWaveOut*>(pUserData);
    std::lock_guard<std::mutex> lock(pThis->m_mutex);
    pThis->m_cv.notify_all();
}

int LPortAudioWaveOut::StreamCallback(const void* /*pInput*/, void* pOutput, unsigned long nFrames,
                                      const PaStreamCallbackTimeInfo* pTime, unsigned long nStatusFlags, void* pUserData)
{
    double dLead = -1.0;
    if (pTime != nullptr && pTime->outputBufferDacTime > 0.0)
        dLead = pTime->outputBufferDacTime - pTime->currentTime;
    static_cast<LPortAudioWaveOut*>(pUserData)->Render(static_cast<BYTE*>(pOutput), nFrames, dLead, nStatusFlags);
    return paContinue;
}

// On PortAudio's thread. Copies queued blocks into the stream, front first, and notes for each
// block taken whole when its last frame will be heard.
void LPortAudioWaveOut::Render(BYTE* pOut, unsigned long nFrames, double dLeadSeconds, unsigned long nStatusFlags)
{
    const std::size_t nNeed = static_cast<std::size_t>(nFrames) * m_format.nBlockAlign;
    if (!(dLeadSeconds >= 0.0 && dLeadSeconds < 2.0))
        dLeadSeconds = m_dFallbackLead;
    const auto now = std::chrono::steady_clock::now();
    std::size_t nDone = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastCallback = now;
    if ((nStatusFlags & paOutputUnderflow) != 0)
        CountHostUnderflow();
    bool bTook = false;
    if (m_nConsumed < m_queue.size())
        DropResetSoundLocked();  // new blocks: what was reset is not played on
    while (m_nConsumed < m_queue.size()) {
        LWaveBlock& block = *m_queue[m_nConsumed];
        nDone += TakeBlockLocked(block, pOut + nDone, nNeed - nDone);
        if (block.nOffset < block.nBytes)
            break;  // the stream's buffer is full
        const double dEnd = dLeadSeconds + static_cast<double>(nDone / m_format.nBlockAlign) / m_format.nSamplesPerSec;
        block.due = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(dEnd));
        ++m_nConsumed;
        m_bPlayedSome = true;
        bTook = true;
    }
    if (nDone < nNeed)
        nDone += TakeResetSoundLocked(pOut + nDone, nNeed - nDone);
    if (nDone < nNeed) {
        std::memset(pOut + nDone, 0, nNeed - nDone);
        if (m_bPlayedSome)
            m_bRanDry = true;
    }
    if (bTook)
        m_cv.notify_all();
}

void LPortAudioWaveOut::DeviceThread(bool bMapped)
{
    const bool bLibrary = AcquirePortAudio();
    PaStream* pStream = nullptr;
    if (bLibrary) {
        PaStreamCallback* pCallback = &LPortAudioWaveOut::StreamCallback;
        const PaDeviceIndex nDefault = Pa_GetDefaultOutputDevice();
        const PaDeviceIndex nWanted = m_uDeviceID == 0 || m_uDeviceID == WAVE_MAPPER
                                          ? nDefault
                                          : static_cast<PaDeviceIndex>(m_uDeviceID - 1);
        pStream = OpenOn(nWanted, m_format, pCallback, this);
        if (pStream == nullptr && bMapped) {
            const PaDeviceIndex nCount = Pa_GetDeviceCount();
            for (PaDeviceIndex i = 0; i < nCount && pStream == nullptr; ++i) {
                if (i != nWanted)
                    pStream = OpenOn(i, m_format, pCallback, this);
            }
        }
        if (pStream != nullptr) {
            if (const PaStreamInfo* pInfo = Pa_GetStreamInfo(pStream); pInfo != nullptr && pInfo->outputLatency > 0.0)
                m_dFallbackLead = pInfo->outputLatency;
            Pa_SetStreamFinishedCallback(pStream, &LPortAudioWaveOut::StreamFinished);
            if (Pa_StartStream(pStream) != paNoError) {
                Pa_CloseStream(pStream);
                pStream = nullptr;
            }
        }
        KeepPortAudio(pStream == nullptr);
    }

    std::unique_lock<std::mutex> lock(m_mutex);
    m_lastCallback = std::chrono::steady_clock::now();
    m_openState = pStream != nullptr ? kOpen : kFailed;
    if (m_bOpenAbandoned)
        CountStuck(-1);
    m_cv.notify_all();
    bool bRunning = pStream != nullptr;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        while (m_nConsumed > 0 && m_queue.front()->due <= now) {
            FinishFrontLocked();
            --m_nConsumed;
            CountPlayed();
        }
        if (m_bDrop && !m_queue.empty()) {
            // New blocks came soon after the reset: they follow what the stream still buffers,
            // without a hole and without restarting the stream.
            m_bDrop = false;
        }
        if (m_bDrop && pStream != nullptr && (m_bClose || now >= m_dropAt)) {
            // Nothing followed the reset: drop whatever the stream still buffers. The stream
            // starts again only when a block comes, so a stop makes no further call.
            m_bDrop = false;
            DropResetSoundLocked();
            lock.unlock();
            if (bRunning)
                Pa_AbortStream(pStream);
            bRunning = false;
            lock.lock();
            continue;
        }
        if (m_bClose)
            break;
        if (bRunning && !m_bLost) {
            lock.unlock();
            const bool bActive = Pa_IsStreamActive(pStream) == 1;
            lock.lock();
            // A stream that ended without being told to, or whose callback stopped coming (a host
            // thread spinning on a sound server that died, often writing to stderr each turn):
            // its output is gone. It is ended now, so nothing spins on; blocks stay queued and
            // the owner learns it from the status.
            // A frozen server stalls the callback too, but with this process idle: that is left
            // to the owner's rule for an output that stopped responding.
            const auto checkNow = std::chrono::steady_clock::now();
            const std::int64_t nCpuNs = ProcessCpuNs();
            const auto wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(checkNow - m_lastCheck).count();
            const bool bBusy = wallNs > 0 && (nCpuNs - m_nCpuAtCheckNs) * 2 > wallNs;
            m_lastCheck = checkNow;
            m_nCpuAtCheckNs = nCpuNs;
            const bool bStalled = bBusy && checkNow - m_lastCallback > std::chrono::milliseconds(kCallbackStallMs);
            if (!bActive || bStalled) {
                bRunning = false;
                MarkLostLocked();
                lock.unlock();
                Pa_AbortStream(pStream);
                KeepPortAudio(true);
                lock.lock();
                continue;
            }
        }
        if (!bRunning && !m_queue.empty() && !m_bLost && pStream != nullptr) {
            lock.unlock();
            bRunning = Pa_StartStream(pStream) == paNoError;
            lock.lock();
            m_lastCallback = std::chrono::steady_clock::now();
            // A server that is gone refuses: the output is lost. No retry: no busy loop.
            if (!bRunning) {
                m_bStartFailed = true;
                MarkLostLocked();
            }
            continue;
        }
        auto wake = std::chrono::steady_clock::time_point::max();
        if (m_nConsumed > 0)
            wake = m_queue.front()->due;
        if (m_bDrop && pStream != nullptr)
            wake = std::min(wake, m_dropAt);
        if (bRunning && !m_bLost)
            wake = std::min(wake, now + std::chrono::milliseconds(kHealthCheckMs));
        if (wake == std::chrono::steady_clock::time_point::max())
            m_cv.wait(lock);
        else
            m_cv.wait_until(lock, wake);
    }
    lock.unlock();

    if (pStream != nullptr) {
        if (bRunning)
            Pa_StopStream(pStream);  // plays out what is still buffered: the tail of the sound
        Pa_CloseStream(pStream);
    }
    if (bLibrary)
        ReleasePortAudio();
    delete this;
    CountLive(-1);
}
