#pragma once

#include <cstddef>
#include <cstdint>

// The 64-bit CityHash of CityHash 1.1.
uint64_t CityHash64(const void* data, size_t length);
