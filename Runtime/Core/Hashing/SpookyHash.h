#pragma once

#include <cstddef>
#include <cstdint>

// SpookyHash V2, 128-bit. On entry hash1 and hash2 are the seeds, on return the hash. To fold
// several values into one identity, pass the hash so far as the seeds of the next call.
void SpookyHash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
