// vt-level-probe: a test tool for the end-to-end level test and its measurement. It plays a
// continuous 1000 Hz sine through the sound player on the default output, prints "playing" once
// it has started, and sets the player's output level to each number of decibels read from
// standard input, one a line, while the sound plays on; at the end of the input it stops and
// exits 0 (1: playback could not start in three tries). The window's level control is the users' way to do
// this; the tool drives the same player call without a display.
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

LSoundPlayer* g_pPlayer = nullptr;  // the player the control window steers, while it plays

LRESULT ControlWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_APP_END) {
        PostQuitMessage(0);
        return 0;
    }
    if (uMsg == WM_APP_LEVEL) {
        if (g_pPlayer != nullptr)
            g_pPlayer->SetOutputLevel(static_cast<int>(static_cast<INT_PTR>(wParam)));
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
            // The level is the player's thread's to set: the reader posts each one to it.
            g_pPlayer = &player;
            std::thread reader([hControl] {
                std::string line;
                while (std::getline(std::cin, line))
                    PostMessageW(hControl, WM_APP_LEVEL, static_cast<WPARAM>(static_cast<INT_PTR>(OutputLevelFromDb(std::stod(line)))), 0);
                PostMessageW(hControl, WM_APP_END, 0, 0);
            });
            MSG msg{};
            while (GetMessageW(&msg, nullptr, 0, 0))
                DispatchMessageW(&msg);
            reader.join();
            player.Stop();
            g_pPlayer = nullptr;
        }
    }
    DestroyWindow(hControl);
    WaveOutWaitIdle(800);
    return nExit;
}
