// vt-window-bench: how long the main window takes to restart a playing sound after a change.
// Runs the real window (any Qt platform; offscreen is enough) and the real audio output, starts
// playback, then sends the toolbar's Increase command with no row selected (a change that
// restarts the sound) again and again. For each restart it prints the time from the command to
// the first block of the new sound queued on the device, and the time the command took.
// Usage: vt-window-bench [RESTARTS]   (settings are read from and written to the data folder)
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/program_resources.h"
#include "platform/qt/qt_platform.h"
#include "platform/audio/wave_out_api.h"

namespace {

char g_ModuleTag;

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Wait(int nMs)
{
    QEventLoop loop;
    QTimer::singleShot(nMs, &loop, &QEventLoop::quit);
    loop.exec();
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

void Report(const char* pszWhat, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    std::printf("%-36s median %7.2f ms  min %7.2f ms  max %7.2f ms  (%zu runs)\n", pszWhat,
                values[values.size() / 2], values.front(), values.back(), values.size());
}

class LBenchWindow : public LMainWindow {
public:
    int m_nRestarts = 20;
    int m_nResult = 0;

    void OnCreate() override
    {
        LMainWindow::OnCreate();
        QTimer::singleShot(0, [this] { Measure(); });
    }

private:
    void Measure()
    {
        SendMessageW(m_hWnd, WM_COMMAND, IDM_PLAY, 0);
        if (!Player().IsPlaying()) {
            std::fprintf(stderr, "vt-window-bench: playback did not start (is a sound server running?)\n");
            m_nResult = 1;
            PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
            return;
        }
        Wait(1000);
        std::printf("resident memory while playing: %ld KiB\n", ResidentKiB());
        std::vector<double> firstBlock;
        std::vector<double> command;
        for (int i = 0; i < m_nRestarts; ++i) {
            const std::int64_t t0 = NowNs();
            SendMessageW(m_hWnd, WM_COMMAND, IDT_INCREASE, 0);
            const std::int64_t t1 = NowNs();
            // The worker queues the first block on its own; wait for it (up to a second).
            WAVEOUTCOUNTERS counters{};
            GetWaveOutCounters(&counters);
            for (int nTries = 0; counters.nFirstWriteNs < t0 && nTries < 1000; ++nTries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                GetWaveOutCounters(&counters);
            }
            if (counters.nFirstWriteNs >= t0)
                firstBlock.push_back(static_cast<double>(counters.nFirstWriteNs - t0) / 1e6);
            command.push_back(static_cast<double>(t1 - t0) / 1e6);
            Wait(250);
        }
        Report("restart: command to first new block", firstBlock);
        Report("restart: whole command", command);
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    EnsureQtPlatform();
    g_hInstance = reinterpret_cast<HINSTANCE>(&g_ModuleTag);
    RegisterProgramResources(g_hInstance);
    LBenchWindow window;
    if (argc > 1)
        window.m_nRestarts = std::max(1, std::atoi(argv[1]));
    window.Run();
    return window.m_nResult;
}
