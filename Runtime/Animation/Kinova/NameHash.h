#pragma once

#include <cstddef>
#include <cstdint>

// The animator world names everything by the standard CRC-32 of the name's
// bytes (ISO 3309, as zlib computes it): parameters, states, layers,
// muscle curves and transform paths below the animator's root.

struct CrcTable
{
    uint32_t entries[256];
    bool filled;
};

// Read by every hash; filled at start-up, read-only afterwards.
const CrcTable& GetCrcTable();

// Fills the whole table from the polynomial 0x04C11DB7, bit by bit, and sets
// its flag; running it again gives the same table.
void BuildCrcTable();

// No case folding, no trimming: the empty text hashes to 0.
uint32_t ComputeCrc32(const void* bytes, size_t length);
// The bytes up to the first NUL; null hashes as the empty text.
uint32_t ComputeCrc32(const char* text);

// A path hash state is the running register, not complemented: 0xFFFFFFFF
// for the empty path. The hash of a path is the complement of its state.
constexpr uint32_t kEmptyPathCrc = 0xFFFFFFFFu;
// Extends the path by one element (up to its first NUL), with a "/" first
// unless the path is empty.
uint32_t AppendPathCrc(uint32_t state, const char* name);
