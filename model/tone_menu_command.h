// The settings of the Tone menu (tone count, timing mode, channels, variable amplitude,
// waveform): their command ids, how each changes a ToneDefinition, and the lookup from an item's
// text to its id. Shared by the main window's command handler and the command-line tool, so it
// knows nothing of windows. User-interface thread.
#pragma once

#include "model/tone_definition.h"
#include "platform/win_types.h"

inline constexpr UINT IDM_TONE_COUNT_1 = 2101;  // 2101 to 2116: tone count = id - 2100
inline constexpr UINT IDM_TONE_COUNT_16 = 2116;
inline constexpr UINT IDM_CONSTANT_CONTINUOUS = 3021;
inline constexpr UINT IDM_CONSTANT_DURATION = 3022;
inline constexpr UINT IDM_SWEEP_LINEAR = 3023;
inline constexpr UINT IDM_SWEEP_LOG = 3024;
inline constexpr UINT IDM_SWEEP_EXPONENTIAL = 3025;
inline constexpr UINT IDM_MONO = 3031;
inline constexpr UINT IDM_STEREO = 3032;
inline constexpr UINT IDM_WAVEFORM_SINE = 3041;  // 3041 to 3048: bWaveform = id - 3041
inline constexpr UINT IDM_WAVEFORM_PINK_NOISE = 3047;
inline constexpr UINT IDM_WAVEFORM_BROWN_NOISE = 3048;
inline constexpr UINT IDM_VARIABLE_AMPLITUDE = 3051;

// True when nCommandId is a Tone-menu setting; its change is then applied (even when it leaves
// the definition as it was) and the caller rebuilds the list and restarts a playing sound. Any
// other id changes nothing and gives false. Only the bits and fields of the setting are touched.
bool ApplyToneMenuCommand(ToneDefinition& def, UINT nCommandId);

// The command id of a Tone-menu setting from the item's text as the menu shows it ("Square",
// "Sweep (Log)", "Stereo", "Variable Amplitude", ...), compared without regard to ASCII case, or
// "Number of Tones/N" for N from 1 to 16. 0 for any other text.
UINT FindToneMenuCommand(LPCWSTR pszItemText);
