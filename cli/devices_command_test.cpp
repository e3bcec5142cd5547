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

// A whole shown name wins over the names that hold it, and case is folded beyond ASCII, as the
// sound server's descriptions are written (UTF-8).
TEST(MatchOutputDevice, WholeNamesWinAndCaseIsFoldedInUtf8)
{
    const std::vector<WAVEOUTDEVICEINFO> devices = {
        {0, "Speakers", "speakers", "speakers", true},
        {1, "Speakers 2", "speakers2", "speakers2", false},
        {2, "USB DAC Line Out", "usb-line", "usb-line", false},
        {3, "USB DAC", "usb", "usb", false},
        {4, "K\u00fcche & Bad", "kitchen", "kitchen", false},
        {5, "\u0422\u0435\u043b\u0435\u0432\u0438\u0437\u043e\u0440", "tv", "tv", false},
        {6, "Twin", "twin-a", "twin-a", false},
        {7, "twin", "twin-b", "twin-b", false},
    };
    struct LCase {
        const char* pszDev;
        int nIndex;
        int nCount;
    } cases[] = {
        {"Speakers", 0, 1},           // whole, beside "Speakers 2"
        {"speakers 2", 1, 1},
        {"speak", -1, 2},             // a part of both
        {"usb dac", 3, 1},            // whole, beside "USB DAC Line Out"
        {"line out", 2, 1},
        {"K\u00dcCHE", 4, 1},          // folded beyond ASCII
        {"k\u00fcche & bad", 4, 1},
        {"\u0442\u0435\u043b\u0435", 5, 1}, // Cyrillic, any case
        {"TWIN", -1, 2},              // two devices of one whole name
        {"kuche", -1, 0},
    };
    for (const LCase& c : cases) {
        const OutputDeviceMatch m = MatchOutputDevice(devices, c.pszDev);
        EXPECT_EQ(m.nIndex, c.nIndex) << c.pszDev;
        EXPECT_EQ(m.nCount, c.nCount) << c.pszDev;
    }
}

} // namespace
