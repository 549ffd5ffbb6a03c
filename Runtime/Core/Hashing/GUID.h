/*
 * Holds a 128-bit identifier as a plain value that can be compared, sorted and serialized.
 * Comparison and Transfer both take the words in index order, so that order is part of the value's
 * meaning.
 */
#pragma once

#include <cstdint>

// A 128-bit identifier as four 32-bit words. All zeros means none.
struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    constexpr GUID() = default;
    constexpr GUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    constexpr bool IsValid() const { return data[0] != 0 || data[1] != 0 || data[2] != 0 || data[3] != 0; }

    constexpr bool operator==(const GUID& o) const
    {
        return data[0] == o.data[0] && data[1] == o.data[1] && data[2] == o.data[2] && data[3] == o.data[3];
    }
    constexpr bool operator!=(const GUID& o) const { return !(*this == o); }

    static const char* GetTypeString() { return "GUID"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[4] = {"data[0]", "data[1]", "data[2]", "data[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data[i], kNames[i]);
    }
    // Word by word, first word first.
    constexpr bool operator<(const GUID& o) const
    {
        // The first differing word decides, compared as unsigned: {1, 9, 0, 0} sorts before {2, 0,
        // 0, 0}. Equal values give false, as sorted containers require.
        for (int i = 0; i < 4; ++i)
            if (data[i] != o.data[i])
                return data[i] < o.data[i];
        return false;
    }
};
