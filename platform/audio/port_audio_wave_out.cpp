#include "platform/audio/port_audio_wave_out.h"

#include <portaudio.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// PortAudio keeps one library-wide state; initialisation and termination go through this lock and
// a count of our own. After a successful open we keep one extra reference ("warm"), so that later
// opens skip the device scan; a failed open gives it up, so that the next one scans afresh and
// finds a sound server that has come back meanwhile.
std::mutex g_paMutex;
bool g_bWarm = false;

// Device threads whose open outlasted the caller's wait: the server is not answering. While one
// is still stuck, further opens fail at once instead of waiting the full time again.
std::atomic<int> g_nStuckOpens{0};

// Device threads still alive (WaveOutWaitIdle).
std::mutex g_liveMutex;
std::condition_variable g_liveCv;
int g_nLive = 0;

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

bool AcquirePortAudio()
{
    std::lock_guard<std::mutex> lock(g_paMutex);
    QuietLibraries();
    return Pa_Initialize() == paNoError;
}

void ReleasePortAudio()
{
    std::lock_guard<std::mutex> lock(g_paMutex);
    Pa_Terminate();
}

void SetWarm(bool bWarm)
{
    std::lock_guard<std::mutex> lock(g_paMutex);
    if (bWarm && !g_bWarm)
        g_bWarm = Pa_Initialize() == paNoError;
    else if (!bWarm && g_bWarm) {
        Pa_Terminate();
        g_bWarm = false;
    }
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
    if (Pa_OpenStream(&pStream, nullptr, &out, format.nSamplesPerSec, paFramesPerBufferUnspecified, paNoFlag,
                      pCallback, pUser)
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
    std::unique_lock<std::mutex> lock(g_liveMutex);
    return g_liveCv.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), [] { return g_nLive == 0; });
}

BOOL WaveOutWaitIdle(DWORD dwMilliseconds)
{
    return LPortAudioWaveOut::WaitIdle(dwMilliseconds) ? TRUE : FALSE;
}

MMRESULT LPortAudioWaveOut::Open(bool bMapped)
{
    if (g_nStuckOpens.load() > 0)
        return MMSYSERR_NODRIVER;
    {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        ++g_nLive;
    }
    m_bThread = true;
    try {
        std::thread(&LPortAudioWaveOut::DeviceThread, this, bMapped).detach();
    } catch (...) {  // no thread could be made
        m_bThread = false;
        std::lock_guard<std::mutex> lock(g_liveMutex);
        --g_nLive;
        g_liveCv.notify_all();
        return MMSYSERR_NOMEM;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(kOpenTimeoutMs), [&] { return m_openState != kOpening; })) {
        // The sound server does not answer; the thread cleans up when it does.
        m_bOpenAbandoned = true;
        ++g_nStuckOpens;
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

void LPortAudioWaveOut::OnResetLocked(bool bUnplayed)
{
    m_nConsumed = 0;
    m_bPlayedSome = false;
    m_bRanDry = false;
    m_bStartFailed = false;
    if (bUnplayed)
        m_bDrop = true;
    m_cv.notify_all();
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
    if ((nStatusFlags & paOutputUnderflow) != 0)
        CountHostUnderflow();
    bool bTook = false;
    while (m_nConsumed < m_queue.size()) {
        LWaveBlock& block = *m_queue[m_nConsumed];
        const std::size_t n = std::min<std::size_t>(block.nBytes - block.nOffset, nNeed - nDone);
        std::memcpy(pOut + nDone, block.pCopy + block.nOffset, n);
        block.nOffset += static_cast<DWORD>(n);
        nDone += n;
        if (block.nOffset < block.nBytes)
            break;  // the stream's buffer is full
        const double dEnd = dLeadSeconds + static_cast<double>(nDone / m_format.nBlockAlign) / m_format.nSamplesPerSec;
        block.due = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(dEnd));
        ++m_nConsumed;
        m_bPlayedSome = true;
        bTook = true;
    }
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
        pStream = OpenOn(nDefault, m_format, pCallback, this);
        if (pStream == nullptr && bMapped) {
            const PaDeviceIndex nCount = Pa_GetDeviceCount();
            for (PaDeviceIndex i = 0; i < nCount && pStream == nullptr; ++i) {
                if (i != nDefault)
                    pStream = OpenOn(i, m_format, pCallback, this);
            }
        }
        if (pStream != nullptr) {
            if (const PaStreamInfo* pInfo = Pa_GetStreamInfo(pStream); pInfo != nullptr && pInfo->outputLatency > 0.0)
                m_dFallbackLead = pInfo->outputLatency;
            if (Pa_StartStream(pStream) != paNoError) {
                Pa_CloseStream(pStream);
                pStream = nullptr;
            }
        }
        SetWarm(pStream != nullptr);
    }

    std::unique_lock<std::mutex> lock(m_mutex);
    m_openState = pStream != nullptr ? kOpen : kFailed;
    if (m_bOpenAbandoned)
        --g_nStuckOpens;
    m_cv.notify_all();
    bool bRunning = pStream != nullptr;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        while (m_nConsumed > 0 && m_queue.front()->due <= now) {
            FinishFrontLocked();
            --m_nConsumed;
            CountPlayed();
        }
        if (m_bDrop && pStream != nullptr) {
            // Whatever the stream still buffers was reset: drop it. The stream starts again only
            // when a block comes, so a stop (reset, then close) makes no further call.
            m_bDrop = false;
            lock.unlock();
            if (bRunning)
                Pa_AbortStream(pStream);
            bRunning = false;
            lock.lock();
            continue;
        }
        if (m_bClose)
            break;
        if (!bRunning && !m_queue.empty() && !m_bStartFailed && pStream != nullptr) {
            lock.unlock();
            bRunning = Pa_StartStream(pStream) == paNoError;
            lock.lock();
            // A server that is gone refuses: the blocks stay queued until a reset, and the
            // player's stall rule ends the playback. No retry before then: no busy loop.
            m_bStartFailed = !bRunning;
            continue;
        }
        if (m_nConsumed > 0)
            m_cv.wait_until(lock, m_queue.front()->due);
        else
            m_cv.wait(lock);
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
    std::lock_guard<std::mutex> liveLock(g_liveMutex);
    --g_nLive;
    g_liveCv.notify_all();
}
