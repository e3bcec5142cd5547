// Source selection: the one place where a sound source is made from the settings. Called on the
// user-interface thread before playback starts; all table work of the new source happens here.
#pragma once

#include "model/tone_definition.h"
#include "synth/sound_source.h"

// Makes the source def calls for (white noise, pink noise, or the tone bank for every other
// waveform value) and stores it in *pResult, which then holds its only reference (count 1, the
// caller's). Noise sources get only the duration: dwDurationMs with TDF_DURATION, else 0. When
// memory for the source object runs out *pResult holds an invalid silent source, which playback
// refuses. Returns pResult.
LSourceRef* MakeSource(LSourceRef* pResult, const ToneDefinition& def);

// True when def describes a sound that ends by itself: a duration is set and gives at least one
// frame (0 ms plays until stopped).
bool IsTimedDefinition(const ToneDefinition& def);
