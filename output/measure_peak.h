// The largest sample magnitude in a run of internal samples, as the limiter measures each block.
// Pure; any thread.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// Largest magnitude among the first nCount x bMultiplier samples; 0 for an empty run. The
// magnitude of INT32_MIN does not fit the result and is given as 2147483647.
std::int32_t MeasurePeak(const std::int32_t* pSamples, std::int32_t nCount, BYTE bMultiplier);
