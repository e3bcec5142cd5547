// varnel-tone devices: lists the output devices, one a line: a mark on the system's default, the
// index that `play --device` takes, the name the desktop shows and, in brackets, the sound server's
// name of the sink (or PortAudio's host API). Main thread only.
#include "cli/devices_command.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "cli/cli_command.h"

namespace {

constexpr const char* kUsage = "devices";
constexpr const char* kDetails =
    "Lists the audio output devices, one a line: '*' marks the system's default\n"
    "output, then the index and the name the desktop shows, then in brackets the\n"
    "sound server's name of the device (or, through PortAudio, its host API).\n"
    "`varnel-tone play --device DEV` takes the index, the bracketed name or a part\n"
    "of the shown name.\n\n"
    "Exit codes: 0 listed, 1 the audio system could not be reached, 2 bad arguments.\n";

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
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
    const std::string part = Lower(dev);
    for (const WAVEOUTDEVICEINFO& d : devices) {
        if (Lower(d.strName).find(part) != std::string::npos) {
            match.nIndex = match.nCount == 0 ? d.nIndex : -1;
            ++match.nCount;
        }
    }
    return match;
}

const LCliCommand kDevicesCommand = {"devices", kUsage, "list the audio output devices that play --device can use",
                                     kDetails, RunDevices};
