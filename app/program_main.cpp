// The program varnel-tone-generator: the entry routine builds the one main window and runs it.
// A second start only brings the running window to the front. Its only options are --version
// and --help, answered before anything else starts.
#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/signal_closer.h"
#include "platform/qt/qt_platform.h"
#include "platform/audio/wave_out_api.h"
#include "synth/cpu_features.h"

namespace {

// Stands in for the module handle the original runtime passed: any unique non-null value.
char g_ModuleTag;

// The entry routine: only the instance handle is used; the result is the exit code.
int ProgramEntry(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPWSTR /*pszCmdLine*/, int /*nShowCmd*/)
{
    g_hInstance = hInstance;
    RegisterProgramResources(g_hInstance);
    LMainWindow window;
    const LSignalCloser closer(&window);
    window.Run();
    return 0;
}

// --version and --help print their text and give true; anything else is left to the window.
bool AnswerOption(int argc, char** argv, int& nExitCode)
{
    if (argc < 2)
        return false;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("varnel-tone-generator %s\n", VT_VERSION);
        nExitCode = 0;
        return true;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::printf("usage: varnel-tone-generator [--version | --help]\n\n"
                    "Opens the tone generator's window (a second start brings the running window to\n"
                    "the front). Settings: $XDG_CONFIG_HOME/varnel-tone-generator/Current.tdf.\n"
                    "See man varnel-tone-generator; the command line tool is varnel-tone.\n");
        nExitCode = 0;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // A bad VARNEL_TONE_CPU or VARNEL_TONE_AUDIO ends the program before any window opens.
    if (!ApplyCpuLevelVariable() || !ApplyAudioBackendVariable())
        return 2;
    int nOptionExit = 0;
    if (AnswerOption(argc, argv, nOptionExit))
        return nOptionExit;
    EnsureQtPlatform();
    wchar_t szNoCommandLine[] = L"";
    const int nExitCode = ProgramEntry(reinterpret_cast<HINSTANCE>(&g_ModuleTag), nullptr, szNoCommandLine,
                                       SW_SHOWNORMAL);
    // The audio device lets go of the sound server on a thread of its own after the player has
    // stopped; ending the process under it could cut that short.
    WaveOutWaitIdle(kWaveOutExitWaitMs);
    return nExitCode;
}
