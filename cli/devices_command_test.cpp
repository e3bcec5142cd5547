// Matching what a user types for --device against the output devices.
#include "cli/devices_command.h"

#include <gtest/gtest.h>

namespace {

TEST(MatchOutputDevice, IndexOrOneCaseInsensitivePartOfAName)
{
    const std::vector<WAVEOUTDEVICEINFO> devices = {
        {0, "HDA Intel PCH: ALC892 Analog (hw:0,0)", "ALSA", "HDA Intel PCH: ALC892 Analog (hw:0,0)", false},
        {2, "HDA Intel PCH: HDMI 0 (hw:0,3)", "ALSA", "HDA Intel PCH: HDMI 0 (hw:0,3)", false},
        {5, "USB Audio CODEC: - (hw:1,0)", "ALSA", "USB Audio CODEC: - (hw:1,0)", false},
        {9, "pulse", "ALSA", "pulse", true},
    };
    struct LCase {
        const char* pszDev;
        int nIndex;
        int nCount;
    } cases[] = {
        {"5", 5, 1},          // an index
        {"9", 9, 1},
        {"1", -1, 0},         // not an output device's index
        {"usb", 5, 1},        // a part of a name, any case
        {"hdmi 0", 2, 1},
        {"PULSE", 9, 1},
        {"hda intel", -1, 2}, // more than one
        {"hw:", -1, 3},
        {"speaker", -1, 0},   // none
        {"", -1, 0},
        {"0,3", 2, 1},        // digits with other text are a part of a name
    };
    for (const LCase& c : cases) {
        const OutputDeviceMatch m = MatchOutputDevice(devices, c.pszDev);
        EXPECT_EQ(m.nIndex, c.nIndex) << c.pszDev;
        EXPECT_EQ(m.nCount, c.nCount) << c.pszDev;
    }
    EXPECT_EQ(MatchOutputDevice({}, "pulse").nCount, 0);
}

} // namespace
