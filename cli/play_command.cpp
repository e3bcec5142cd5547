// varnel-tone play [--device DEV] [--level DB] FILE: plays a settings file through the sound player on the
// default output or the one chosen, printing each position heard, until a timed sound ends, the
// output fails, or Ctrl-C / SIGTERM. Main thread only, apart from the thread that waits for the
// signals.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include <pthread.h>

#include "cli/cli_command.h"
#include "cli/devices_command.h"
#include "cli/level_option.h"
#include "cli/settings_file.h"
#include "output/sound_player.h"
#include "platform/audio/wave_out_api.h"
#include "platform/windows/window_api.h"
#include "synth/source_factory.h"

namespace {

constexpr const char* kUsage = "play [--device DEV] [--level DB] FILE";
constexpr UINT WM_APP_STOP = WM_USER + 1;  // to the control window: a stop signal came

constexpr const char* kDetails =
    "Plays the settings file FILE (a missing file means the defaults) on the default\n"
    "audio output, exactly as the window program would, and prints the time heard since\n"
    "the start, one line each, in seconds with four decimals. A timed sound ends by\n"
    "itself; a continuous one plays until Ctrl-C or SIGTERM, which stop it cleanly.\n"
    "--device DEV plays on another output: an index or a part of a name, as\n"
    "`varnel-tone devices` lists them. --level DB plays at an output level of DB\n"
    "decibels, 0 (the default) down to -60 in steps of 0.5; below -60 is silence.\n\n"
    "Exit codes: 0 played (or stopped by a signal), 1 playback could not start or the\n"
    "audio output stopped responding or was lost, 2 bad arguments, an unreadable file or\n"
    "a DEV that names no single device.\n";

// Positions as seconds with four decimals, formatted by hand so that no locale changes the point;
// a fault as one line on stderr.
class LPrintingListener final : public LPlayerListener {
public:
    void OnPlayFault(PlayFault eFault, DWORD /*nCookie*/) override
    {
        m_bFault = true;
        std::fprintf(stderr, "varnel-tone play: %s\n",
                     eFault == PF_LOST ? "the audio output was lost" : "the audio output stopped responding");
    }
    bool HadFault() const { return m_bFault; }
    void OnPlayPosition(const std::int32_t& nTime, DWORD /*nCookie*/) override
    {
        const std::int64_t n = nTime;
        const std::int64_t nAbs = n < 0 ? -n : n;
        std::printf("%s%lld.%04lld\n", n < 0 ? "-" : "", static_cast<long long>(nAbs / 10000),
                    static_cast<long long>(nAbs % 10000));
        std::fflush(stdout);
    }
    void OnPlayStopped(DWORD /*nCookie*/) override { PostQuitMessage(0); }

private:
    bool m_bFault = false;
};

LSoundPlayer* g_pPlayer = nullptr;

LRESULT ControlWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_APP_STOP) {
        if (g_pPlayer != nullptr && g_pPlayer->IsPlaying())
            g_pPlayer->Stop();  // the listener then ends the loop
        else
            PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

int RunPlay(int argc, char** argv)
{
    const char* pszFile = nullptr;
    const char* pszDevice = nullptr;
    int nLevel = kOutputLevelMax;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--device" && i + 1 < argc && pszDevice == nullptr) {
            pszDevice = argv[++i];
            continue;
        }
        if (arg == "--level" || arg.starts_with("--level=")) {
            const char* pszLevel = arg == "--level" ? (i + 1 < argc ? argv[++i] : "") : argv[i] + std::strlen("--level=");
            if (!ParseLevelOption(pszLevel, nLevel)) {
                std::fprintf(stderr, "varnel-tone play: --level: '%s' %s\n", pszLevel, kLevelOptionRule);
                return kExitUsage;
            }
            continue;
        }
        if (pszFile != nullptr || (arg.size() > 1 && arg[0] == '-')) {
            std::fprintf(stderr, "usage: varnel-tone %s\n", kUsage);
            return kExitUsage;
        }
        pszFile = argv[i];
    }
    if (pszFile == nullptr) {
        std::fprintf(stderr, "usage: varnel-tone %s\n", kUsage);
        return kExitUsage;
    }
    ToneDefinition def;
    std::string errorText;
    if (!LoadSettingsFile(pszFile, def, errorText)) {
        std::fprintf(stderr, "varnel-tone play: %s: cannot read settings: %s\n", pszFile, errorText.c_str());
        return kExitUsage;
    }
    UINT nDevice = 0;
    if (pszDevice != nullptr) {
        std::vector<WAVEOUTDEVICEINFO> devices;
        WaveOutListDevices(&devices);
        const OutputDeviceMatch match = MatchOutputDevice(devices, pszDevice);
        if (match.nCount != 1) {
            std::fprintf(stderr, "varnel-tone play: '%s' %s; run `varnel-tone devices` to list them\n", pszDevice,
                         match.nCount == 0 ? "names no output device" : "names more than one output device");
            WaveOutWaitIdle(0);
            return kExitUsage;
        }
        nDevice = WaveOutDeviceId(match.nIndex);
    }

    // Ctrl-C and SIGTERM are taken by a thread of their own (every later thread inherits the
    // mask), which turns them into a message for the main thread's loop.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    WNDCLASSW wc{};
    wc.lpfnWndProc = ControlWndProc;
    wc.lpszClassName = L"VarnelTonePlayControl";
    RegisterClassW(&wc);
    HWND hControl = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, g_hInstance, nullptr);
    std::thread([hControl, signals] {
        int nSignal = 0;
        while (sigwait(&signals, &nSignal) == 0)
            PostMessageW(hControl, WM_APP_STOP, static_cast<WPARAM>(nSignal), 0);
    }).detach();

    int nExit = kExitOk;
    {
        LPrintingListener listener;
        LSoundPlayer player;
        g_pPlayer = &player;
        player.SetListener(&listener, 0);
        player.SetDevice(nDevice);
        player.SetOutputLevel(nLevel);
        LSourceRef source;
        MakeSource(&source, def);
        if (!player.Play(source)) {
            std::fprintf(stderr, "Unable to start playback.\n");
            nExit = kExitFailure;
        } else {
            MSG msg{};
            while (GetMessageW(&msg, nullptr, 0, 0)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            player.Stop();
            if (listener.HadFault())
                nExit = kExitFailure;
        }
        player.SetListener(nullptr, 0);
        g_pPlayer = nullptr;
    }
    DestroyWindow(hControl);
    WaveOutWaitIdle(kWaveOutExitWaitMs);
    return nExit;
}

} // namespace

const LCliCommand kPlayCommand = {
    "play", kUsage, "play a settings file on the default audio output until it ends or Ctrl-C", kDetails, RunPlay};
