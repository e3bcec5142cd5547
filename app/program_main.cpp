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
#include <string_view>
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
constexpr int kExitFailure = 1;  // no display, the running window did not open FILE, or no stdout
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

// --version and --help (before "--") print their text and give true; nExit is then 0, or 1 when
// standard output cannot take the text (full or closed), which is said on stderr.
bool AnswerInfoOption(int argc, char** argv, int& nExit)
{
    bool bAnswered = false;
    for (int i = 1; i < argc && !bAnswered && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("varnel-tone-generator %s\n", VT_VERSION);
            bAnswered = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s\n"
                        "Opens the tone generator's window; with FILE, opens that settings file in it.\n"
                        "A second start brings the running window to the front and hands it FILE.\n"
                        "Settings: $XDG_CONFIG_HOME/varnel-tone-generator/Current.tdf, reloaded when\n"
                        "another program changes it. The toolkit's own options (-style NAME,\n"
                        "-platform NAME, -reverse, ...) work as usual.\n\n"
                        "Exit status: 0 done; 1 no display, the running window did not open FILE, or\n"
                        "standard output cannot be written; 2 an unknown option, more than one FILE, or\n"
                        "a FILE name that cannot be used (checked before the display is looked for).\n"
                        "See man varnel-tone-generator; the command line tool is varnel-tone.\n",
                        kUsage);
            bAnswered = true;
        }
    }
    if (!bAnswered)
        return false;
    errno = 0;
    nExit = kExitDone;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int nErrno = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "varnel-tone-generator: standard output: cannot write: %s\n",
                     nErrno == EBADF ? "it is closed" : std::strerror(nErrno));
        nExit = kExitFailure;
    }
    return true;
}

int UsageError(const char* pszWhat, const char* pszArgument)
{
    std::fprintf(stderr, "varnel-tone-generator: %s: %s\n%s", pszArgument, pszWhat, kUsage);
    return kExitUsage;
}

// The toolkit's own options, which it takes out of the command line when it starts (with one dash
// or two): whether each takes the next argument as its value. NAME=VALUE is taken for those
// marked so. The X11 ones are taken only on X11; elsewhere they are passed over all the same.
struct LToolkitOption {
    const char* pszName;
    bool bValue;     // NAME VALUE
    bool bAttached;  // NAME=VALUE
};
constexpr LToolkitOption kToolkitOptions[] = {
    {"platform", true, false},     {"platformpluginpath", true, false}, {"platformtheme", true, false},
    {"plugin", true, false},       {"qwindowgeometry", true, false},    {"qwindowtitle", true, false},
    {"qwindowicon", true, false},  {"session", true, false},            {"style", true, true},
    {"stylesheet", true, true},    {"qmljsdebugger", false, true},      {"reverse", false, false},
    {"widgetcount", false, false}, {"testability", false, false},
    // X11
    {"display", true, false},      {"geometry", true, false},           {"title", true, false},
    {"icon", true, false},         {"name", true, false},               {"visual", true, false},
    {"nograb", false, false},      {"dograb", false, false},
};

// The toolkit option pszArg is, or nullptr.
const LToolkitOption* FindToolkitOption(const char* pszArg)
{
    std::string_view arg = pszArg;
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    for (const LToolkitOption& option : kToolkitOptions) {
        if (arg == option.pszName && (option.bValue || !option.bAttached))
            return &option;
        if (option.bAttached && arg.starts_with(option.pszName) && arg.size() > std::strlen(option.pszName)
            && arg[std::strlen(option.pszName)] == '=')
            return &option;
    }
    return nullptr;
}

// The command line as the user gave it, before the toolkit starts (so that a usage error is one
// whether or not there is a display): the toolkit's options are passed over, and what is left is
// at most one FILE, made absolute from the current folder. Gives the exit status for a bad
// command line, or -1.
int ReadFileArgument(int argc, char** argv, std::string& file)
{
    bool bOptions = true;
    for (int i = 1; i < argc; ++i) {
        const char* pszArg = argv[i];
        if (bOptions && std::strcmp(pszArg, "--") == 0) {
            bOptions = false;
            continue;
        }
        if (bOptions && pszArg[0] == '-' && pszArg[1] != '\0') {
            const LToolkitOption* pOption = FindToolkitOption(pszArg);
            if (pOption == nullptr)
                return UsageError("unknown option", pszArg);
            if (pOption->bValue && std::strchr(pszArg, '=') == nullptr)
                ++i;
            continue;
        }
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
    if (int nExit = kExitDone; AnswerInfoOption(argc, argv, nExit))
        return nExit;
    std::string file;
    if (const int nExit = ReadFileArgument(argc, argv, file); nExit >= 0)
        return nExit;
    StartToolkit(argc, argv);
    EnsureQtPlatform();
    std::wstring commandLine = WideFromFileName(file);
    const int nExitCode = ProgramEntry(reinterpret_cast<HINSTANCE>(&g_ModuleTag), nullptr, commandLine.data(),
                                       SW_SHOWNORMAL);
    // The audio device lets go of the sound server on a thread of its own after the player has
    // stopped; ending the process under it could cut that short.
    WaveOutWaitIdle(kWaveOutExitWaitMs);
    return nExitCode;
}
