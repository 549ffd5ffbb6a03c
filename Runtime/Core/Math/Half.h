#pragma once

#include <array>
#include <bit>
#include <cstdint>

// IEEE binary16 conversions. Float to half is driven by a table indexed by the float's biased
// exponent: each entry holds a base value (bits 0-15) and a mantissa shift (bits 16-23) that give
// the half with one extra low bit, which the conversion rounds away (ties away from zero). A NaN
// keeps its sign and top payload bits and comes out quiet, as hardware conversions give it.
extern std::array<uint32_t, 256> g_FloatToHalfTable;

// Fills the table; the runtime initialisation pass runs it (order 0). The table is constant-
// initialised as well, so conversions made by static initialisers are already right.
void BuildFloatToHalfTable();

inline uint16_t FloatToHalf(float f)
{
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t entry = g_FloatToHalfTable[exponent];
    const uint32_t v = (mantissa >> ((entry >> 16) & 0xFFu)) | (entry & 0xFFFFu);
    uint32_t h;
    if (exponent == 255 && mantissa != 0)
        h = ((v >> 1) & 0x7FFFu) | 0x200u; // the quiet bit: a NaN stays a NaN
    else
        h = ((v & 0xFFFFu) + 1u) >> 1;
    return uint16_t(h | sign);
}

// Exact: zeros, denormals, infinities and NaNs are kept.
float HalfToFloat(uint16_t h);
