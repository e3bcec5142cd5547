// What plays, in a few words for the desktop's mixer to show beside the program's name ("Sine
// 1000 Hz", "Pink noise", "Log sweep 20-20000 Hz"), from the settings record: the waveform, the
// timing and the first tone's frequencies. Any thread.
#pragma once

#include <string>

#include "model/tone_definition.h"

// UTF-8. Frequencies as typed, without trailing zeros; in stereo the right channel's follow the
// left's after a slash when they differ; more than one tone adds their number.
std::string SoundTitle(const ToneDefinition& def);
