#include "platform/base/crt_random.h"

#include <cstdint>

namespace {

// The linear congruential generator of the C standard's example; the state starts as after a
// seed of 1.
std::uint32_t g_nRandomState = 1;

} // namespace

void CrtSeedRandom(unsigned int nSeed)
{
    g_nRandomState = nSeed;
}

int CrtRandom()
{
    g_nRandomState = g_nRandomState * 1103515245u + 12345u;
    return static_cast<int>((g_nRandomState / 65536u) % 32768u);
}
