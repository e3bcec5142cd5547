// The program varnel-tone-generator: the entry routine builds the one main window and runs it.
// A second start only brings the running window to the front. It has no options.
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/signal_closer.h"
#include "platform/qt_platform.h"
#include "platform/wave_out_api.h"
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

}  // namespace

int main()
{
    // A bad VARNEL_TONE_CPU ends the program before any window opens.
    if (!ApplyCpuLevelVariable())
        return 2;
    EnsureQtPlatform();
    wchar_t szNoCommandLine[] = L"";
    const int nExitCode = ProgramEntry(reinterpret_cast<HINSTANCE>(&g_ModuleTag), nullptr, szNoCommandLine,
                                       SW_SHOWNORMAL);
    // The audio device lets go of the sound server on a thread of its own after the player has
    // stopped; ending the process under it could cut that short.
    WaveOutWaitIdle(3000);
    return nExitCode;
}
