/*
 * Keeps the installed script in an atomic pointer, plus a backend that builds scripted devices and
 * serves the script's device list while a script is installed. Without a script, NewDevice falls
 * back to the system backend. Each LWaveOutScript method takes the script's mutex first. It then
 * either reaches the open device through that device's Locked calls or returns a copy of the
 * record, so a test never reads while a device thread writes.
 */
#include "platform/testing/wave_out_script.h"

#include <atomic>
#include <condition_variable>
#include <thread>

#include "platform/audio/wave_out_backend.h"
#include "platform/testing/scripted_wave_out.h"

namespace {

std::atomic<LWaveOutScript*> g_pScript{nullptr};

// The backend of the installed script: its devices, its list, nothing to wait for at the end (a
// scripted device ends at its close).
class LScriptBackend final : public LWaveOutBackend {
public:
    LWaveOutDevice* NewDevice(const WAVEFORMATEX& format, HANDLE hEvent) override
    {
        LWaveOutScript* pScript = CurrentWaveOutScript();
        // The script is read again here, so a device made after the script was removed is a real
        // one.
        return pScript != nullptr ? new LScriptedWaveOut(*pScript, format, hEvent)
                                  : SystemWaveOutBackend().NewDevice(format, hEvent);
    }
    bool ListDevices(std::vector<WAVEOUTDEVICEINFO>* pDevices, DWORD /*dwWaitMs*/) override
    {
        LWaveOutScript* pScript = CurrentWaveOutScript();
        // Reporting false when no script is installed lets the caller know no list came from here.
        if (pScript == nullptr)
            return false;
        *pDevices = pScript->Devices();
        return true;
    }
    // Returns true at once, because a scripted device has nothing pending after its close.
    bool WaitIdle(DWORD /*dwMilliseconds*/) override { return true; }
};

LScriptBackend g_scriptBackend;

} // namespace

void SetWaveOutScript(LWaveOutScript* pScript)
{
    // The script is stored before the backend is switched, so a device the new backend builds
    // always finds it.
    g_pScript = pScript;
    SetWaveOutBackend(pScript != nullptr ? &g_scriptBackend : nullptr);
}

LWaveOutScript* CurrentWaveOutScript()
{
    return g_pScript.load();
}

// Leaves m_pDevice untouched, which is why it may only be called with no device open.
void LWaveOutScript::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRefuseDirect = false;
    m_bRefuseMapped = false;
    m_nFailPrepareAt = -1;
    m_mode = kManual;
    m_dwPaceMs = 10;
    m_dwKeepOpenMs = 0;
    m_devices.clear();
    m_opens.clear();
    m_blocks.clear();
    m_heard.clear();
    m_nPrepares = 0;
    m_nResets = 0;
    m_nCloses = 0;
    m_nReuses = 0;
    m_firstWriteTime = {};
}

int LWaveOutScript::Complete(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With no device open, nothing is handed back and the result is 0.
    return m_pDevice != nullptr ? m_pDevice->CompleteLocked(n) : 0;
}

int LWaveOutScript::Queued()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pDevice != nullptr ? m_pDevice->QueuedLocked() : 0;
}

bool LWaveOutScript::IsOpen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pDevice != nullptr;
}

void LWaveOutScript::LoseOutput()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pDevice != nullptr)
        m_pDevice->LoseLocked();
}

std::vector<WAVEOUTDEVICEINFO> LWaveOutScript::Devices()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices;
}

std::vector<std::vector<BYTE>> LWaveOutScript::Blocks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks;
}

std::vector<BYTE> LWaveOutScript::Heard()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heard;
}

std::vector<LWaveOutScript::LOpen> LWaveOutScript::Opens()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opens;
}
