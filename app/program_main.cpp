// The program varnel-tone-generator [FILE]: answers --version and --help before anything else
// starts, then starts the toolkit (which takes its own options, -style, -platform, -reverse and
// the rest, out of the command line), and builds the one main window and runs it, opening FILE in
// it. A second start brings the running window to the front and hands it FILE.
#include <QApplication>
#include <QTimer>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/signal_closer.h"
#include "platform/audio/wave_out_api.h"
#include "platform/base/wide_text.h"
#include "platform/qt/qt_platform.h"
#include "synth/cpu_features.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailure = 1;  // no display, or the running window did not open FILE
constexpr int kExitUsage = 2;
// How often the first start looks whether its window exists yet, to hand it FILE, ms.
constexpr int kWindowLookMs = 20;

const char kUsage[] = "usage: varnel-tone-generator [FILE]\n"
                      "       varnel-tone-generator --version | --help\n";
const char kNoDisplay[] = "no display: set DISPLAY or WAYLAND_DISPLAY, or use varnel-tone play";

// Stands in for the module handle the original runtime passed: any unique non-null value.
char g_ModuleTag;

// ---- starting the toolkit

// While the application object is being made, the toolkit's messages are held back: when it
// cannot reach a display it reports that as a fatal error (which would abort), and the user gets
// one line and exit status 1 instead.
QtMessageHandler g_pfnPreviousHandler = nullptr;
bool g_bToolkitStarting = false;
struct LHeldMessage {
    QtMsgType type;
    QString text;
};
std::vector<LHeldMessage> g_HeldMessages;

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!g_bToolkitStarting) {
        g_pfnPreviousHandler(type, context, text);
        return;
    }
    if (type != QtFatalMsg) {
        g_HeldMessages.push_back({type, text});
        return;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "varnel-tone-generator: %s\n", kNoDisplay);
    } else {
        // A display is named: what the toolkit said about it is the reason.
        for (const LHeldMessage& m : g_HeldMessages)
            std::fprintf(stderr, "%s\n", m.text.toLocal8Bit().constData());
        std::fprintf(stderr, "varnel-tone-generator: %s\n", text.section(QLatin1Char('\n'), 0, 0).toLocal8Bit().constData());
    }
    std::fflush(stderr);
    _exit(kExitFailure);
}

// Makes the application object from the command line; argc and argv then hold what the toolkit
// left of it.
void StartToolkit(int& argc, char** argv)
{
    g_pfnPreviousHandler = qInstallMessageHandler(&OnToolkitMessage);
    g_bToolkitStarting = true;
    new QApplication(argc, argv);  // lives for the whole process, as the toolkit expects
    g_bToolkitStarting = false;
    for (const LHeldMessage& m : g_HeldMessages)
        g_pfnPreviousHandler(m.type, QMessageLogContext(), m.text);
    g_HeldMessages.clear();
}

// ---- the command line

// --version and --help (before "--") print their text and give true.
bool AnswerInfoOption(int argc, char** argv)
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("varnel-tone-generator %s\n", VT_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s\n"
                        "Opens the tone generator's window; with FILE, opens that settings file in it.\n"
                        "A second start brings the running window to the front and hands it FILE.\n"
                        "Settings: $XDG_CONFIG_HOME/varnel-tone-generator/Current.tdf, reloaded when\n"
                        "another program changes it. The toolkit's own options (-style NAME,\n"
                        "-platform NAME, -reverse, ...) work as usual.\n\n"
                        "Exit status: 0 done; 1 no display, or the running window did not open FILE;\n"
                        "2 an unknown option, more than one FILE, or a FILE name that cannot be used.\n"
                        "See man varnel-tone-generator; the command line tool is varnel-tone.\n",
                        kUsage);
            return true;
        }
    }
    return false;
}

int UsageError(const char* pszWhat, const char* pszArgument)
{
    std::fprintf(stderr, "varnel-tone-generator: %s: %s\n%s", pszArgument, pszWhat, kUsage);
    return kExitUsage;
}

// What the toolkit left: at most one FILE, made absolute from the current folder. Gives the exit
// status for a bad command line, or -1.
int ReadFileArgument(int argc, char** argv, std::string& file)
{
    bool bOptions = true;
    for (int i = 1; i < argc; ++i) {
        const char* pszArg = argv[i];
        if (bOptions && std::strcmp(pszArg, "--") == 0) {
            bOptions = false;
            continue;
        }
        if (bOptions && pszArg[0] == '-' && pszArg[1] != '\0')
            return UsageError("unknown option", pszArg);
        if (!file.empty())
            return UsageError("only one FILE is taken", pszArg);
        if (pszArg[0] == '\0')
            return UsageError("an empty FILE names nothing", "FILE");
        file = pszArg;
    }
    if (file.empty() || file[0] == '/')
        return -1;
    // The running window has another current folder: the name goes as this one means it.
    std::vector<char> folder(PATH_MAX);
    if (::getcwd(folder.data(), folder.size()) == nullptr) {
        std::fprintf(stderr, "varnel-tone-generator: %s: cannot make the name absolute: %s\n", file.c_str(),
                     std::strerror(errno));
        return kExitUsage;
    }
    file = std::string(folder.data()) + "/" + file;
    if (file.size() >= PATH_MAX) {
        std::fprintf(stderr, "varnel-tone-generator: %s: %s\n", file.c_str(), std::strerror(ENAMETOOLONG));
        return kExitUsage;
    }
    return -1;
}

// ---- the window

// Asks hWnd to open the settings file named (absolute); true when it did. The window tells the
// user itself why it did not.
bool SendOpenFile(HWND hWnd, const std::wstring& name)
{
    COPYDATASTRUCT cds{kCopyDataOpenFile, static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)),
                       const_cast<wchar_t*>(name.c_str())};
    return SendMessageW(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != FALSE;
}

// Hands the file to the window once it exists (the message loop runs by then).
void OpenWhenMade(QObject* pContext, const LMainWindow* pWindow, const std::wstring& name)
{
    QTimer::singleShot(0, pContext, [pContext, pWindow, name] {
        if (pWindow->GetHandle() == nullptr) {
            QTimer::singleShot(kWindowLookMs, pContext, [pContext, pWindow, name] { OpenWhenMade(pContext, pWindow, name); });
            return;
        }
        SendOpenFile(pWindow->GetHandle(), name);
    });
}

// The entry routine: pszCmdLine is the absolute name of the file to open, or empty; the result
// is the exit status.
int ProgramEntry(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPWSTR pszCmdLine, int /*nShowCmd*/)
{
    g_hInstance = hInstance;
    RegisterProgramResources(g_hInstance);
    const std::wstring file = pszCmdLine;
    // From here until this process's window is gone, no other start can miss both: either it
    // finds the running window, or it is the one that makes it.
    if (HWND hOther = FindWindowW(kMainClassName, kProgramTitle)) {
        const bool bRaised = SetForegroundWindow(hOther) != FALSE;
        if (file.empty())
            return bRaised ? kExitDone : kExitFailure;
        if (!SendOpenFile(hOther, file)) {
            std::fprintf(stderr, "varnel-tone-generator: %s: the running window did not open it\n",
                         FileNameFromWide(file).c_str());
            return kExitFailure;
        }
        return kExitDone;
    }
    LMainWindow window;
    const LSignalCloser closer(&window);
    QObject context;  // ends the wait for the window with this routine
    if (!file.empty())
        OpenWhenMade(&context, &window, file);
    window.Run();
    return kExitDone;
}

}  // namespace

int main(int argc, char** argv)
{
    // A bad VARNEL_TONE_CPU or VARNEL_TONE_AUDIO ends the program before any window opens.
    if (!ApplyCpuLevelVariable() || !ApplyAudioBackendVariable())
        return kExitUsage;
    if (AnswerInfoOption(argc, argv))
        return kExitDone;
    StartToolkit(argc, argv);
    std::string file;
    if (const int nExit = ReadFileArgument(argc, argv, file); nExit >= 0)
        return nExit;
    EnsureQtPlatform();
    std::wstring commandLine = WideFromFileName(file);
    const int nExitCode = ProgramEntry(reinterpret_cast<HINSTANCE>(&g_ModuleTag), nullptr, commandLine.data(),
                                       SW_SHOWNORMAL);
    // The audio device lets go of the sound server on a thread of its own after the player has
    // stopped; ending the process under it could cut that short.
    WaveOutWaitIdle(kWaveOutExitWaitMs);
    return nExitCode;
}
