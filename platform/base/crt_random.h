// The C runtime's pseudo-random generator as the noise sources need it: seeded with a number,
// then drawing integers from 0 to 32767 inclusive. One generator state for the whole process, as
// the runtime's own; the C library's rand is not used because its range is wider here.
// User-interface thread only (the noise sources draw from it in their constructors).
#pragma once

inline constexpr int CRT_RAND_MAX = 32767;

void CrtSeedRandom(unsigned int nSeed);
// The next number, 0 to CRT_RAND_MAX inclusive.
int CrtRandom();
