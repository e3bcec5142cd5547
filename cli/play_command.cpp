// varnel-tone play [FILE] [--device DEV] [--level DB] [edits]: plays a settings file (or the
// defaults), edited in memory, through the sound player on the default output or the one chosen, at
// the output level chosen, printing each position heard, until a timed sound ends, the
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

#include "cli/sound_options.h"
#include "cli/cli_command.h"
#include "cli/devices_command.h"
#include "cli/level_option.h"
#include "cli/settings_edits.h"
#include "output/sound_player.h"
#include "platform/audio/wave_out_api.h"
#include "platform/windows/window_api.h"
#include "synth/sound_title.h"
#include "synth/source_factory.h"

namespace {

constexpr const char* kUsage =
    "play [FILE] [--device DEV] [--level DB] [--channels ROUTE] [--fade MS] [--set CODE=TEXT]... [--menu ITEM]... [--as-typed]";
constexpr UINT WM_APP_STOP = WM_USER + 1;  // to the control window: a stop signal came

constexpr const char* kDetails =
    "Plays the settings file FILE, or without FILE the defaults, edited in memory by\n"
    "--set and --menu in the order given, on the default audio output, exactly as the\n"
    "window program would, and prints the time heard since the start, one line each,\n"
    "in seconds with four decimals. A FILE that does not exist is an error. A timed\n"
    "sound ends by itself; a continuous one plays until Ctrl-C or SIGTERM, which stop\n"
    "it cleanly.\n\n"
    "  --device DEV     play on another output: an index, a bracketed name, a whole\n"
    "                   shown name or a part of one (any case), as\n"
    "                   `varnel-tone devices` lists them\n"
    "  --level DB       play at an output level of DB decibels, 0 (the default) down\n"
    "                   to -60 in steps of 0.5; below -60 is silence\n" VT_SOUND_OPTIONS_HELP VT_EDIT_OPTIONS_HELP "\n"
    "Example: pink noise for two seconds:\n"
    "  varnel-tone play --menu \"Pink Noise\" --menu \"Constant (Specified Duration)\" \\\n"
    "      --set 1536=2000\n\n"
    "Exit codes: 0 played (or stopped by a signal), 1 playback could not start (also\n"
    "when no sound server answered for DEV) or the audio output stopped responding or\n"
    "was lost, 2 bad arguments, an unreadable file or a DEV that names no single\n"
    "device.\n";

// Positions as seconds with four decimals, formatted by hand so that no locale changes the point;
// a fault as one line on stderr.
class LPrintingListener final : public LPlayerListener {
public:
    void OnPlayFault(PlayFault eFault, DWORD /*nCookie*/) override
    {
        m_bFault = true;
        ReportCliError("play", "playback", eFault == PF_LOST ? "the audio output was lost" : "the audio output stopped responding",
                       kExitFailure);
    }
    bool HadFault() const { return m_bFault; }
    void OnPlayPosition(const std::int32_t& nTime, DWORD /*nCookie*/) override
    {
        const std::int64_t n = nTime;
        const std::int64_t nAbs = n < 0 ? -n : n;
        std::printf("%s%lld.%04lld\n", n < 0 ? "-" : "", static_cast<long long>(nAbs / 10000),
                    static_cast<long long>(nAbs % 10000));
        // Nobody hears of the positions any more: stop, and main reports it.
        if (!FlushStandardOutput())
            PostQuitMessage(0);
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
    LSettingsEdits edits;
    int nLevel = kOutputLevelMax;
    ChannelRouting eRouting = CR_BOTH;
    std::int32_t nFadeMs = 0;
    for (int i = 1; i < argc; ++i) {
        const LSettingsEdits::Take eTake = edits.TakeOption("play", argc, argv, i);
        if (eTake == LSettingsEdits::Take::kRefused)
            return kExitUsage;
        if (eTake == LSettingsEdits::Take::kTaken)
            continue;
        const OptionValue eDevice = TakeOptionValue(argc, argv, i, "--device", pszDevice);
        if (eDevice == OptionValue::kMissing)
            return ReportCliError("play", "--device", "a device must follow (see varnel-tone devices)");
        if (eDevice == OptionValue::kFound)
            continue;
        const char* pszLevel = nullptr;
        const OptionValue eLevel = TakeOptionValue(argc, argv, i, "--level", pszLevel);
        if (eLevel == OptionValue::kMissing)
            return ReportCliError("play", "--level", "a number of decibels must follow");
        if (eLevel == OptionValue::kFound) {
            if (!ParseLevelOption(pszLevel, nLevel))
                return ReportCliError("play", "--level", QuotedArg(pszLevel) + " " + kLevelOptionRule);
            continue;
        }
        const char* pszChannels = nullptr;
        const OptionValue eChannels = TakeOptionValue(argc, argv, i, "--channels", pszChannels);
        if (eChannels == OptionValue::kMissing)
            return ReportCliError("play", "--channels", "a routing must follow (both, left, right or inverted)");
        if (eChannels == OptionValue::kFound) {
            if (!ParseChannelRouting(pszChannels, eRouting))
                return ReportCliError("play", "--channels", QuotedArg(pszChannels) + " " + kChannelsOptionRule);
            continue;
        }
        const char* pszFade = nullptr;
        const OptionValue eFade = TakeOptionValue(argc, argv, i, "--fade", pszFade);
        if (eFade == OptionValue::kMissing)
            return ReportCliError("play", "--fade", "a number of milliseconds must follow");
        if (eFade == OptionValue::kFound) {
            if (!ParseFadeOption(pszFade, nFadeMs))
                return ReportCliError("play", "--fade", QuotedArg(pszFade) + " " + kFadeOptionRule);
            continue;
        }
        const std::string_view arg = argv[i];
        if (arg.size() > 1 && arg[0] == '-')
            return ReportCliError("play", QuotedArg(arg), "unknown option " + UsageHint(kPlayCommand));
        if (pszFile != nullptr)
            return ReportCliError("play", QuotedArg(arg), "unexpected argument " + UsageHint(kPlayCommand));
        pszFile = argv[i];
    }
    ToneDefinition def;
    if (!edits.Load("play", pszFile, def))
        return kExitUsage;
    UINT nDevice = 0;
    if (pszDevice != nullptr) {
        std::vector<WAVEOUTDEVICEINFO> devices;
        WaveOutListDevices(&devices);
        const OutputDeviceMatch match = MatchOutputDevice(devices, pszDevice);
        if (match.nCount == 0 && WaveOutServerError() != MMSYSERR_NOERROR) {
            // The devices are the sound server's, and the server is what is missing.
            std::fprintf(stderr, "Unable to start playback.\n");
            ReportCliError("play", "audio output", WaveOutErrorText(WaveOutServerError()), kExitFailure);
            WaveOutWaitIdle(0);
            return kExitFailure;
        }
        if (match.nCount != 1) {
            ReportCliError("play", "--device " + QuotedArg(pszDevice),
                           std::string(match.nCount == 0 ? "names no output device" : "names more than one output device")
                               + "; run `varnel-tone devices` to list them");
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
        player.SetChannelRouting(eRouting);
        player.SetFade(nFadeMs);
        // The sound moved (its output went away, or a user moved it), or the output it left came
        // back: each said once, on stderr.
        SetWaveOutNoticeHook(
            [](const WAVEOUTNOTICE& notice) { std::fprintf(stderr, "varnel-tone play: %s\n", notice.pszText); });
        WaveOutSetMediaName(SoundTitle(def));
        LSourceRef source;
        MakeSource(&source, def);
        if (!player.Play(source)) {
            // The program's own words first, then why, in the tool's voice.
            std::fprintf(stderr, "Unable to start playback.\n");
            const MMRESULT eOpen = WaveOutLastOpenError();
            std::string reason = eOpen != MMSYSERR_NOERROR ? WaveOutErrorText(eOpen)
                                                           : "the player could not be prepared (out of memory or threads)";
            if (eOpen == MMSYSERR_BADDEVICEID && pszDevice != nullptr)
                reason = "the output device " + QuotedArg(pszDevice) + " is not there (any more)";
            nExit = ReportCliError("play", "audio output", reason, kExitFailure);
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
    "play", kUsage, "play settings on the default audio output until they end or Ctrl-C", kDetails, RunPlay};
