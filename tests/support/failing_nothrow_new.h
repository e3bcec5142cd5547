// Allocation failure on demand for test programs that link failing_nothrow_new.cpp: it replaces
// the nothrow forms of operator new, which the engine uses wherever a failed allocation must mark
// a source invalid instead of ending the program. Single-threaded tests only.
#pragma once

// While alive, the nothrow allocations fail from the nAfter-th one on (0 = the next one); every
// other allocation goes to the ordinary allocator, so new and delete stay paired.
class LFailNothrowAllocations {
public:
    explicit LFailNothrowAllocations(int nAfter);
    ~LFailNothrowAllocations();
    LFailNothrowAllocations(const LFailNothrowAllocations&) = delete;
    LFailNothrowAllocations& operator=(const LFailNothrowAllocations&) = delete;
};
