// vt-level-probe: a test tool for the end-to-end level test and its measurement. It plays a
// continuous 1000 Hz sine through the sound player on the default output, prints "playing" once
// it has started, and sets the player's output level to each number of decibels read from
// standard input, one a line, while the sound plays on; at the end of the input it stops and
// exits 0 (1: playback could not start in three tries). The window's level control is the users' way to do
// this; the tool drives the same player call without a display. The line "short" changes the sound
// while it plays to a timed 150 ms 2000 Hz sine, as a change in the window restarts it.
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "output/output_level.h"
#include "output/sound_player.h"
#include "platform/audio/wave_out_api.h"
#include "platform/windows/window_api.h"
#include "synth/tone_source.h"

namespace {

constexpr UINT WM_APP_END = WM_USER + 1;
constexpr UINT WM_APP_LEVEL = WM_USER + 2;  // wParam: the level in half-decibels
constexpr UINT WM_APP_SHORT = WM_USER + 3;  // play a short sound in place of the tone

LSoundPlayer* g_pPlayer = nullptr;  // the player the control window steers, while it plays

LRESULT ControlWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_APP_END) {
        PostQuitMessage(0);
        return 0;
    }
    if (uMsg == WM_APP_LEVEL) {
        g_pPlayer->SetOutputLevel(static_cast<int>(static_cast<INT_PTR>(wParam)));
        return 0;
    }
    if (uMsg == WM_APP_SHORT) {
        ToneDefinition def;
        def.wFlags = TDF_STEREO | TDF_DURATION;
        def.dwDurationMs = 150;
        def.dStartFreq[0] = def.dEndFreq[0] = def.dStartFreqRight[0] = def.dEndFreqRight[0] = 2000.0;
        if (!g_pPlayer->Play(LSourceRef(new LToneSource(def))))
            std::fprintf(stderr, "vt-level-probe: the short sound did not start\n");
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

} // namespace

int main()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = ControlWndProc;
    wc.lpszClassName = L"VtLevelProbe";
    RegisterClassW(&wc);
    HWND hControl = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, g_hInstance, nullptr);
    int nExit = 0;
    {
        LSoundPlayer player;
        g_pPlayer = &player;
        ToneDefinition def;
        def.wFlags = TDF_STEREO;
        // A sound server just started on a loaded machine may refuse the first open: three tries.
        bool bPlaying = false;
        for (int nTry = 0; nTry < 3 && !bPlaying; ++nTry) {
            if (nTry > 0)
                Sleep(500);
            bPlaying = player.Play(LSourceRef(new LToneSource(def)));
        }
        if (!bPlaying) {
            std::fprintf(stderr, "vt-level-probe: playback did not start\n");
            nExit = 1;
        } else {
            std::printf("playing\n");
            std::fflush(stdout);
            // The level and the sound are the player's thread's to set: the reader posts each line.
            std::thread reader([hControl] {
                std::string line;
                while (std::getline(std::cin, line)) {
                    if (line == "short")
                        PostMessageW(hControl, WM_APP_SHORT, 0, 0);
                    else
                        PostMessageW(hControl, WM_APP_LEVEL,
                                     static_cast<WPARAM>(static_cast<INT_PTR>(OutputLevelFromDb(std::stod(line)))), 0);
                }
                PostMessageW(hControl, WM_APP_END, 0, 0);
            });
            MSG msg{};
            while (GetMessageW(&msg, nullptr, 0, 0))
                DispatchMessageW(&msg);
            reader.join();
            player.Stop();
        }
        g_pPlayer = nullptr;
    }
    DestroyWindow(hControl);
    WaveOutWaitIdle(800);
    return nExit;
}
