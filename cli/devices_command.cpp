// varnel-tone devices: lists the output devices, one a line: a mark on the system's default, the
// index that `play --device` takes, the name the desktop shows and, in brackets, the sound server's
// name of the sink (or PortAudio's host API). Main thread only.
#include "cli/devices_command.h"

#include <locale.h>
#include <wctype.h>

#include <cstdio>
#include <string>

#include "cli/cli_command.h"
#include "platform/base/wide_text.h"

namespace {

constexpr const char* kUsage = "devices";
constexpr const char* kDetails =
    "Lists the audio output devices, one a line: '*' marks the system's default\n"
    "output, then the index and the name the desktop shows, then in brackets the\n"
    "sound server's name of the device (or, through PortAudio, its host API).\n"
    "`varnel-tone play --device DEV` takes the index, the bracketed name, the shown\n"
    "name or a part of it (any case); a whole name wins over longer ones.\n\n"
    "Exit codes: 0 listed, 1 the audio system could not be reached, 2 bad arguments.\n";

// The text in one case, to compare what a user types with the names the sound server gives
// (UTF-8 in any script: "KÜCHE" and "küche" are one name). Letters are folded by the Unicode
// tables of the C.UTF-8 locale, whatever the user's own locale (glibc's plain C locale folds only
// A-Z).
std::wstring Folded(std::string_view text)
{
    static const locale_t s_utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::wstring folded = WideFromUtf8(text);
    for (wchar_t& c : folded) {
        if (s_utf8 != static_cast<locale_t>(nullptr))
            c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), s_utf8));
        else if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return folded;
}

bool IsIndex(std::string_view text)
{
    if (text.empty() || text.size() > 6)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

int RunDevices(int argc, char** argv)
{
    if (argc > 1)
        return ReportCliError("devices", QuotedArg(argv[1]), "unexpected argument " + UsageHint(kDevicesCommand));
    std::vector<WAVEOUTDEVICEINFO> devices;
    const bool bListed = WaveOutListDevices(&devices);
    WaveOutWaitIdle(0);
    if (!bListed || devices.empty())
        return ReportCliError("devices", "audio", "the audio system could not be reached", kExitFailure);
    for (const WAVEOUTDEVICEINFO& d : devices)
        std::printf("%c %d  %s  [%s]\n", d.bDefault ? '*' : ' ', d.nIndex, d.strName.c_str(), d.strDetail.c_str());
    return kExitOk;
}

} // namespace

OutputDeviceMatch MatchOutputDevice(const std::vector<WAVEOUTDEVICEINFO>& devices, std::string_view dev)
{
    OutputDeviceMatch match{-1, 0};
    if (dev.empty())
        return match;
    if (IsIndex(dev)) {
        const int nIndex = std::stoi(std::string(dev));
        for (const WAVEOUTDEVICEINFO& d : devices) {
            if (d.nIndex == nIndex)
                return {nIndex, 1};
        }
        return match;
    }
    for (const WAVEOUTDEVICEINFO& d : devices) {
        if (d.strId == dev)
            return {d.nIndex, 1};
    }
    // A device's whole shown name (any case) is that device, even beside another whose name holds
    // it ("Speakers" beside "Speakers 2"): completion offers exactly those names.
    const std::wstring part = Folded(dev);
    for (const WAVEOUTDEVICEINFO& d : devices) {
        if (Folded(d.strName) == part) {
            match.nIndex = match.nCount == 0 ? d.nIndex : -1;
            ++match.nCount;
        }
    }
    if (match.nCount != 0)
        return match;
    for (const WAVEOUTDEVICEINFO& d : devices) {
        if (Folded(d.strName).find(part) != std::wstring::npos) {
            match.nIndex = match.nCount == 0 ? d.nIndex : -1;
            ++match.nCount;
        }
    }
    return match;
}

const LCliCommand kDevicesCommand = {"devices", kUsage, "list the audio output devices that play --device can use",
                                     kDetails, RunDevices};
