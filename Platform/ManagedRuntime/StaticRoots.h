#pragma once

#include <cstdint>

// Static data as roots: the writable data of the program the runtime is
// linked into (where managed statics live) and of the collector's own
// library. Shared libraries' data holds no managed references and is left
// out. The ranges are found once at start instead of at every collection.
namespace Nakri::Detail
{
// At start, after the collector's initialisation; false when the program's
// data could not be found.
bool RegisterStaticRoots();

// Calls push on runs of whole words from [begin, end) that together hold
// every word in [low, high], the words that may point into the collector's
// heap. Most of the program's data never does, and the collector's own scan
// of it took most of a collection.
using PushRange = void (*)(void* from, void* to);
void PushPlausibleWords(const uintptr_t* begin, const uintptr_t* end, uintptr_t low, uintptr_t high, PushRange push);
} // namespace Nakri::Detail
