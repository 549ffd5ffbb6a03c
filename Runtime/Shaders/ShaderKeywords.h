#pragma once

#include <cstdint>

constexpr int kMaxShaderKeywords = 256;

// One bit per keyword index of the keyword registry: bit i is bit i mod 64
// of word i / 64.
struct ShaderKeywordSet
{
    uint64_t words[kMaxShaderKeywords / 64] = {0, 0, 0, 0};

    // Indices outside 0-255 (a keyword the registry refused) are ignored.
    void Enable(int index)
    {
        if (static_cast<unsigned>(index) < unsigned(kMaxShaderKeywords))
            words[index / 64] |= uint64_t(1) << (index % 64);
    }
    // Enables or disables; indices outside 0-255 are ignored.
    void Set(int index, bool enabled)
    {
        if (static_cast<unsigned>(index) >= unsigned(kMaxShaderKeywords))
            return;
        const uint64_t bit = uint64_t(1) << (index % 64);
        words[index / 64] = enabled ? words[index / 64] | bit : words[index / 64] & ~bit;
    }
    bool IsEnabled(int index) const
    {
        return static_cast<unsigned>(index) < unsigned(kMaxShaderKeywords) &&
               (words[index / 64] >> (index % 64) & 1) != 0;
    }
    void Reset() { words[0] = words[1] = words[2] = words[3] = 0; }
    bool operator==(const ShaderKeywordSet& other) const = default;
};

// The process-wide registry of keyword names and their bit indices, read
// from any thread. The 32 built-in keywords hold indices 0 to 31.
class ShaderKeywordMap
{
public:
    // The index of the name, registering it when new; -1 when all 256
    // indices are taken (the name is then ignored, and that is logged once).
    static int Create(const char* name);
    // The name of an index; "" for one that was never handed out. The text
    // stays valid until Cleanup.
    static const char* GetName(int index);
    // Registers the built-in keywords. The registry is made with them on
    // first use, so this only matters after a Cleanup.
    static void RegisterBuiltinKeywords();
    // Frees every name and the map.
    static void Cleanup();
};
