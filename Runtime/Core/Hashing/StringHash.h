#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>
#include <xxhash.h>

// The hash of string-keyed maps: XXH32 over the characters.
inline constexpr uint32_t kStringHashSeed = 0x8F37154Bu;

inline uint32_t StringHash(const char* text, size_t length)
{
    return XXH32(text, length, kStringHashSeed);
}

struct StringHasher
{
    size_t operator()(const core::string& text) const { return StringHash(text.data(), text.size()); }
};
