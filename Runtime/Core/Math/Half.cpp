/*
 * Builds the exponent table that drives float to half conversion, and converts halves back to
 * floats by rebuilding the bits. The table is computed at compile time and written again, with the
 * same values, by a callback registered for runtime initialisation.
 */
#include "Runtime/Core/Math/Half.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"

namespace
{
constexpr uint32_t Entry(uint32_t base, uint32_t shift)
{
    return (base & 0xFFFFu) | (shift << 16);
}

// For 1.0 the index is 127, so e is 0 and the base is 15 << 11 = 0x7800; the conversion then gives
// (0x7800 + 1) >> 1 = 0x3C00. A shift of 24 clears the whole 23-bit mantissa, so an overflowing
// value becomes infinity and not a NaN.
constexpr std::array<uint32_t, 256> MakeFloatToHalfTable()
{
    std::array<uint32_t, 256> table{};
    for (int index = 0; index < 256; ++index)
    {
        const int e = index - 127;
        if (e <= -26)
            table[index] = Entry(0, 24); // below half the smallest denormal: zero
        else if (e <= -15)
            table[index] = Entry(0x400u >> (-e - 15), uint32_t(-e - 2)); // denormals
        else if (e <= 15)
            table[index] = Entry(uint32_t(e + 15) << 11, 12); // normals
        else if (e <= 127)
            table[index] = Entry(0xF800u, 24); // overflow to infinity
        else
            table[index] = Entry(0xF800u, 12); // infinity and NaN
    }
    return table;
}

} // namespace

// Constant-initialised, so conversions made by static initialisers are already right.
constinit std::array<uint32_t, 256> g_FloatToHalfTable = MakeFloatToHalfTable();

void BuildFloatToHalfTable()
{
    g_FloatToHalfTable = MakeFloatToHalfTable();
}

namespace
{
void BuildFloatToHalfTableCallback(void*)
{
    BuildFloatToHalfTable();
}

RegisterRuntimeInitializeAndCleanup s_FloatToHalfTableRegistration(&BuildFloatToHalfTableCallback, nullptr, 0);
} // namespace

float HalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1Fu;
    uint32_t mantissa = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Denormal half: normalise into a float.
        uint32_t e = 113;
        // Ends because mantissa is not zero here. The smallest denormal, 1, shifts ten times, so e
        // falls from 113 to 103 and the result is 2^-24.
        while ((mantissa & 0x400u) == 0)
        {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((mantissa & 0x3FFu) << 13);
    }
    return std::bit_cast<float>(bits);
}
