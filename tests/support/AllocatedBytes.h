#pragma once
#include <cstdint>

namespace jx::test {

// The bytes this process holds from the allocator and in anonymous private maps made through
// mmap, counted as they are taken and given back: what the program holds, whatever the
// allocator keeps for later or the system has yet to hand out. A test program that links
// AllocatedBytes.cpp counts; under a sanitizer, which has an allocator of its own, nothing does.
bool CountsAllocatedBytes();
std::int64_t AllocatedBytes();
// The most held at once since the last ResetPeakAllocatedBytes.
std::int64_t PeakAllocatedBytes();
void ResetPeakAllocatedBytes();

}  // namespace jx::test
