// varnel-tone play FILE: plays a settings file through the sound player on the default output,
// printing each position heard, until a timed sound ends or Ctrl-C / SIGTERM. Main thread only,
// apart from the thread that waits for the signals.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include <pthread.h>

#include "cli/cli_command.h"
#include "cli/settings_file.h"
#include "output/sound_player.h"
#include "platform/audio/wave_out_api.h"
#include "platform/windows/window_api.h"
#include "synth/source_factory.h"

namespace {

constexpr const char* kUsage = "play FILE";
constexpr UINT WM_APP_STOP = WM_USER + 1;  // to the control window: a stop signal came
// How long the program waits at its end for the device to play out and let go of the server.
constexpr DWORD kDrainWaitMs = 3000;

constexpr const char* kDetails =
    "Plays the settings file FILE (a missing file means the defaults) on the default\n"
    "audio output, exactly as the window program would, and prints each position heard,\n"
    "one line each, in seconds with four decimals. A timed sound ends by itself; a\n"
    "continuous one plays until Ctrl-C or SIGTERM, which stop it cleanly.\n\n"
    "Exit codes: 0 played (or stopped by a signal), 1 playback could not start,\n"
    "2 bad arguments or an unreadable file.\n";

void PrintHelp()
{
    PrintCommandHelp(kPlayCommand, stdout);
}

// Positions as seconds with four decimals, formatted by hand so that no locale changes the point.
class LPrintingListener final : public LPlayerListener {
public:
    void OnPlayPosition(const std::int32_t& nTime, DWORD /*nCookie*/) override
    {
        const std::int64_t n = nTime;
        const std::int64_t nAbs = n < 0 ? -n : n;
        std::printf("%s%lld.%04lld\n", n < 0 ? "-" : "", static_cast<long long>(nAbs / 10000),
                    static_cast<long long>(nAbs % 10000));
        std::fflush(stdout);
    }
    void OnPlayStopped(DWORD /*nCookie*/) override { PostQuitMessage(0); }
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
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return kExitOk;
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
        }
        player.SetListener(nullptr, 0);
        g_pPlayer = nullptr;
    }
    DestroyWindow(hControl);
    WaveOutWaitIdle(kDrainWaitMs);
    return nExit;
}

} // namespace

const LCliCommand kPlayCommand = {
    "play", kUsage, "play a settings file on the default audio output until it ends or Ctrl-C", kDetails, RunPlay};
