// The backend on a PulseAudio-protocol sound server (PulseAudio itself, or PipeWire through
// pipewire-pulse), on libpulse's threaded main loop: one connection for the program, made when it
// is first needed and made again when the server has gone and comes back; the server's sinks as
// the devices, kept current from its events. Any thread; the members below marked "Locked" want
// the main loop's lock (Lock/Unlock), which is taken before any device's lock.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "platform/audio/wave_out_backend.h"

class LPulseWaveOut;

class LPulseBackend final : public LWaveOutBackend {
public:
    // The one connection; made at the first call and never destroyed (the main loop's thread may
    // outlive the program's static objects).
    static LPulseBackend& Instance();

    LWaveOutDevice* NewDevice(const WAVEFORMATEX& format, HANDLE hEvent) override;
    bool ListDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices, DWORD dwWaitMs) override;
    // Streams let go of the server at their close: nothing is left to wait for.
    bool WaitIdle(DWORD /*dwMilliseconds*/) override { return true; }

    // The program's identity as the desktop's mixer shows it, on the connection and each stream.
    static void SetIdentity(pa_proplist* pProps);
    // Whether a server takes a connection within dwWaitMs, or took it and does not answer.
    bool Probe(DWORD dwWaitMs);
    MMRESULT ServerError() override;
    // With the lock held: why the latest connection failed (MMSYSERR_NODRIVER or
    // WAVERR_SERVERREFUSED).
    MMRESULT ConnectErrorLocked() const;

    void Lock();
    void Unlock();
    pa_threaded_mainloop* Loop() { return m_pLoop; }
    // The connected context, connecting first and waiting until deadline; null when no server
    // answered.
    pa_context* ConnectLocked(std::chrono::steady_clock::time_point deadline);
    // Waits on the main loop until bDone() or deadline; false at the deadline.
    template <typename F>
    bool WaitLocked(F bDone, std::chrono::steady_clock::time_point deadline)
    {
        while (!bDone()) {
            if (!WaitOnceLocked(deadline))
                return bDone();
        }
        return true;
    }
    // The sink behind a device id of this program's numbering (WaveOutDeviceId); false when the
    // id names no sink the server has now. Gives its name and description.
    bool SinkOfLocked(UINT uDeviceID, std::string* pName, std::string* pDescription) const;
    // The description of the sink named, or the name itself when it is not listed.
    std::string DescriptionOfLocked(const std::string& name) const;
    bool HasSinkLocked(const std::string& name) const;
    // The number this program gives the sink named (WaveOutDeviceId of it opens that sink); -1 for
    // a sink never listed.
    int NumberOfLocked(const std::string& name) const;
    // The server's default sink's name as last listed.
    const std::string& DefaultSinkLocked() const { return m_strDefault; }
    // Asks the server for its default and its sinks again; the streams hear of the answer
    // (OnSinksChangedLocked).
    void RefreshLocked();
    void AddStreamLocked(LPulseWaveOut* pStream) { m_streams.insert(pStream); }
    void RemoveStreamLocked(LPulseWaveOut* pStream) { m_streams.erase(pStream); }

    // Longest wait for the server at an open, ms.
    static constexpr int kConnectTimeoutMs = 900;
    // The main loop thread's nice value: as the player's worker's (THREAD_PRIORITY_TIME_CRITICAL).
    static constexpr int kLoopNice = -10;
    // After the server went, how often a new connection is tried, ms.
    static constexpr int kReconnectMs = 1000;

private:
    struct LSink {
        std::string name;
        std::string description;
        int nNumber;  // the index the program gives it (stable while it runs)
    };

    LPulseBackend();
    bool WaitOnceLocked(std::chrono::steady_clock::time_point deadline);
    void StartContextLocked();
    void ArmReconnectLocked();
    void DropContextLocked();
    static void ContextState(pa_context* pContext, void* pUser);
    static void ContextEvent(pa_context* pContext, pa_subscription_event_type_t eType, uint32_t nIndex, void* pUser);
    static void ServerInfo(pa_context* pContext, const pa_server_info* pInfo, void* pUser);
    static void SinkInfo(pa_context* pContext, const pa_sink_info* pInfo, int bEol, void* pUser);
    static void Reconnect(pa_mainloop_api* pApi, pa_time_event* pEvent, const struct timeval* pTime, void* pUser);

    pa_threaded_mainloop* m_pLoop = nullptr;
    pa_context* m_pContext = nullptr;
    pa_time_event* m_pReconnect = nullptr;
    bool m_bFailed = false;           // the latest connection failed or broke
    bool m_bStalled = false;          // a full wait for the latest connection ran out
    int m_nConnectError = PA_OK;      // libpulse's error of the latest connection that failed
    bool m_bListed = false;           // m_sinks is the server's list
    bool m_bRefreshing = false;       // a list request is on its way
    bool m_bRefreshAgain = false;     // the server changed meanwhile
    std::vector<LSink> m_sinks;       // in the server's order
    std::vector<LSink> m_incoming;    // the list being received
    std::string m_strDefault;         // the server's default sink's name
    std::string m_strIncomingDefault;
    std::map<std::string, int> m_numbers;  // sink name -> the index this program gives it
    std::set<LPulseWaveOut*> m_streams;    // open streams, told when the sinks change
};
