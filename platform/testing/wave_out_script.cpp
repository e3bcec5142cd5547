#include "platform/testing/wave_out_script.h"

#include <atomic>
#include <condition_variable>
#include <thread>

#include "platform/audio/wave_out_device_factory.h"
#include "platform/testing/scripted_wave_out.h"

namespace {

std::atomic<LWaveOutScript*> g_pScript{nullptr};

// Declines once the script is taken away: a device then opens on PortAudio as in the programs.
LWaveOutDevice* NewScriptedDevice(const WAVEFORMATEX& format, HANDLE hEvent)
{
    LWaveOutScript* pScript = CurrentWaveOutScript();
    return pScript != nullptr ? new LScriptedWaveOut(*pScript, format, hEvent) : nullptr;
}

} // namespace

void SetWaveOutScript(LWaveOutScript* pScript)
{
    g_pScript = pScript;
    SetWaveOutDeviceFactory(pScript != nullptr ? &NewScriptedDevice : nullptr);
}

LWaveOutScript* CurrentWaveOutScript()
{
    return g_pScript.load();
}

void LWaveOutScript::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRefuseDirect = false;
    m_bRefuseMapped = false;
    m_nFailPrepareAt = -1;
    m_mode = kManual;
    m_dwPaceMs = 10;
    m_opens.clear();
    m_blocks.clear();
    m_nPrepares = 0;
    m_nResets = 0;
    m_nCloses = 0;
    m_firstWriteTime = {};
}

int LWaveOutScript::Complete(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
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

std::vector<std::vector<BYTE>> LWaveOutScript::Blocks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks;
}

std::vector<LWaveOutScript::LOpen> LWaveOutScript::Opens()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opens;
}
