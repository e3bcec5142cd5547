/*
 * Replaces the nothrow forms of operator new and new[] so tests can make them fail on demand: the
 * guard object sets a shared countdown, each nothrow allocation lowers it, and once it reaches
 * zero every later nothrow allocation returns null until the guard's destructor resets it.
 */
#include "tests/support/failing_nothrow_new.h"

#include <cstddef>
#include <new>

namespace {

int g_nFailAfter = -1;  // negative: nothing fails

// With a countdown of 2, the first two calls return false (2 to 1, 1 to 0), and the third and all
// later calls return true.
bool ShouldFail()
{
    if (g_nFailAfter < 0)
        return false;
    if (g_nFailAfter == 0)
        return true;
    --g_nFailAfter;
    return false;
}

} // namespace

LFailNothrowAllocations::LFailNothrowAllocations(int nAfter)
{
    g_nFailAfter = nAfter;
}

LFailNothrowAllocations::~LFailNothrowAllocations()
{
    g_nFailAfter = -1;
}

void* operator new(std::size_t nBytes, const std::nothrow_t&) noexcept
{
    if (ShouldFail())
        return nullptr;
    // A bad_alloc from the ordinary allocator becomes nullptr, so the noexcept promise holds.
    try {
        return ::operator new(nBytes);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t nBytes, const std::nothrow_t&) noexcept
{
    if (ShouldFail())
        return nullptr;
    try {
        return ::operator new[](nBytes);
    } catch (...) {
        return nullptr;
    }
}
