// vt-preset-tool: writes the preset settings files installed with the programs into FOLDER, each
// made from the defaults with the Tone menu's commands and the values the window would set, so
// that they always match the settings format. Usage: vt-preset-tool FOLDER. Build time only.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "model/tone_definition.h"
#include "model/tone_menu_command.h"
#include "platform/base/wide_text.h"
#include "platform/files/file_api.h"

namespace {

// Both channels' start and end frequency of tone nTone, Hz.
void SetFrequency(ToneDefinition& def, int nTone, double dHz)
{
    def.dStartFreq[nTone] = dHz;
    def.dEndFreq[nTone] = dHz;
    def.dStartFreqRight[nTone] = dHz;
    def.dEndFreqRight[nTone] = dHz;
}

struct LPreset {
    const char* pszName;  // the file's name without ".tdf", as the Presets menu shows it
    std::function<void(ToneDefinition&)> make;
};

const LPreset g_Presets[] = {
    {"1 kHz reference", [](ToneDefinition&) {}},
    {"A4 440 Hz", [](ToneDefinition& def) { SetFrequency(def, 0, 440.0); }},
    {"Log sweep 20 Hz - 20 kHz, 10 s",
     [](ToneDefinition& def) {
         ApplyToneMenuCommand(def, IDM_SWEEP_LOG);
         def.dStartFreq[0] = 20.0;
         def.dEndFreq[0] = 20000.0;
         def.dwDurationMs = 10000;
     }},
    {"Pink noise", [](ToneDefinition& def) { ApplyToneMenuCommand(def, IDM_WAVEFORM_PINK_NOISE); }},
    {"White noise", [](ToneDefinition& def) { ApplyToneMenuCommand(def, IDM_WAVEFORM_SINE + WF_WHITE_NOISE); }},
    {"Stereo beat 440 Hz - 441 Hz",
     [](ToneDefinition& def) {
         ApplyToneMenuCommand(def, IDM_STEREO);
         SetFrequency(def, 0, 440.0);
         def.dStartFreqRight[0] = 441.0;
         def.dEndFreqRight[0] = 441.0;
     }},
    // A major over five octaves from A2: A, C#, E in equal temperament, to the hundredth of a Hz.
    {"16-tone A major chord",
     [](ToneDefinition& def) {
         ApplyToneMenuCommand(def, IDM_TONE_COUNT_16);
         const int nSteps[] = {0, 4, 7};
         for (int i = 0; i < MAX_TONES; ++i) {
             const double dHz = 110.0 * std::exp2((12 * (i / 3) + nSteps[i % 3]) / 12.0);
             SetFrequency(def, i, std::round(dHz * 100.0) / 100.0);
         }
     }},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: vt-preset-tool FOLDER (absolute)\n");
        return 2;
    }
    for (const LPreset& preset : g_Presets) {
        ToneDefinition def;
        preset.make(def);
        const std::string path = std::string(argv[1]) + "/" + preset.pszName + ".tdf";
        if (!WriteFileData(WideFromFileName(path).c_str(), &def, TONE_DEFINITION_SIZE)) {
            std::fprintf(stderr, "vt-preset-tool: %s: %s\n", path.c_str(), GetLastFileErrorText().c_str());
            return 1;
        }
    }
    return 0;
}
