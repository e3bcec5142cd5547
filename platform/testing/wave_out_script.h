// A scripted wave-out device for tests: while a script is installed, waveOutOpen opens a device
// that plays nothing and does what the script says (refuse the direct open, fail the preparation
// of one header, hand blocks back at once, at a pace, only when told, or never; list devices; stay
// open for reuse after a close; lose its output) and records what it was given. Any thread; the script's lock guards the record and the open device.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "platform/audio/wave_out_api.h"

class LScriptedWaveOut;

class LWaveOutScript {
public:
    enum LMode {
        kManual,   // blocks come back only through Complete (never, if the test does not call it)
        kInstant,  // each block comes back as it is written
        kPaced,    // one block comes back every m_dwPaceMs
    };

    // The script, set before the device is opened.
    bool m_bRefuseDirect = false;  // opens without WAVE_MAPPED fail
    bool m_bRefuseMapped = false;  // opens with WAVE_MAPPED fail
    int m_nFailPrepareAt = -1;     // the preparation with this index (0-based) on a device fails
    LMode m_mode = kManual;
    DWORD m_dwPaceMs = 10;
    DWORD m_dwKeepOpenMs = 0;                  // a closed device stays open this long for reuse
    std::vector<WAVEOUTDEVICEINFO> m_devices;  // what WaveOutListDevices gives; opens of any
                                               // other specific device are refused

    // What happened, under Mutex().
    struct LOpen {
        UINT uDeviceID;
        bool bMapped;
        bool bAccepted;
        WAVEFORMATEX format;
    };
    std::vector<LOpen> m_opens;
    std::vector<std::vector<BYTE>> m_blocks;  // bytes of every block written, in order
    std::vector<BYTE> m_heard;  // bytes of every block handed back as played, at the output gain
    int m_nPrepares = 0;
    int m_nResets = 0;
    int m_nCloses = 0;   // devices really closed (not kept for reuse)
    int m_nReuses = 0;   // opens that took up a kept device
    std::chrono::steady_clock::time_point m_firstWriteTime{};  // first write since the last open

    std::mutex& Mutex() { return m_mutex; }
    // Back to the default script with an empty record; only while no device is open.
    void Clear();
    // Hands back up to n blocks from the front of the open device's queue; the number handed back.
    int Complete(int n = 1);
    // Blocks queued on the open device now (0 when none is open).
    int Queued();
    bool IsOpen();
    // The open device's output is lost: as a sound server that died.
    void LoseOutput();
    std::vector<WAVEOUTDEVICEINFO> Devices();
    // Copies of the record, taken under the lock.
    std::vector<std::vector<BYTE>> Blocks();
    std::vector<BYTE> Heard();
    std::vector<LOpen> Opens();

private:
    friend class LScriptedWaveOut;
    std::mutex m_mutex;
    LScriptedWaveOut* m_pDevice = nullptr;  // the open device, if any
};

// Installs pScript for every later waveOutOpen (null: the real device again). The script must
// outlive every device opened under it.
void SetWaveOutScript(LWaveOutScript* pScript);
