/*
 * Packs a quaternion curve into small integer arrays and restores it. CompressQuatCurve fills
 * times, values and slopes in key order, then copies the infinity modes and the path.
 * DecompressQuatCurve checks that the three arrays agree on the key count, unpacks them into
 * temporary arrays and only then writes to the target curve. All three are quantized, so a round
 * trip gives close values rather than equal ones.
 */
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kSlopeBits = 6;
// Must stay the inverse of the factor 100 that CompressQuatCurve multiplies key times by.
constexpr double kTimeStep = 0.01;
} // namespace

CompressedAnimationCurve::CompressedAnimationCurve(MemLabel label)
    : m_Path(label), m_Times(label), m_Values(label), m_Slopes(label)
{
}

void CompressedAnimationCurve::CompressQuatCurve(const QuaternionCurve& curve)
{
    const AnimationCurveQuat::KeyframeContainer& keys = curve.curve.GetKeys();
    const uint32_t count = static_cast<uint32_t>(keys.size());

    // Stays zero unless a key lies before time zero; measuring from the earliest key then keeps
    // the stored times unsigned.
    float reference = 0.0f;
    for (const KeyframeTpl<Quaternionf>& key : keys)
        reference = std::min(reference, key.time);
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    times.reserve(count);
    values.reserve(count);
    uint32_t previous = 0;
    for (const KeyframeTpl<Quaternionf>& key : keys)
    {
        const double hundredths = std::trunc((double(key.time) - double(reference)) * 100.0);
        // NaN fails the comparison and becomes 0. The cap matters because converting a double
        // beyond the uint32_t range is undefined.
        const uint32_t stored = hundredths > 0.0 ? static_cast<uint32_t>(std::min(hundredths, 4294967295.0)) : 0u;
        // Keys at 0, 0.5 and 1.25 s are 0, 50 and 125 hundredths, stored as 0, 50 and 75. A key
        // earlier than one before it gets difference 0 instead of wrapping round.
        times.push_back(stored - std::min(previous, stored));
        previous = std::max(previous, stored);
        values.push_back(key.value);
    }
    m_Times.PackInts(times.data(), count);
    m_Values.PackQuats(values.data(), count);

    // Equal in and out slopes are stored once, 4 floats a key. Otherwise all in slopes come first,
    // then all out slopes, 8 floats a key; the reader tells the two layouts apart by the item
    // count alone.
    bool sameSlopes = true;
    for (const KeyframeTpl<Quaternionf>& key : keys)
        for (int c = 0; c < 4; ++c)
            sameSlopes = sameSlopes && key.inSlope[c] == key.outSlope[c];
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.reserve(size_t(count) * (sameSlopes ? 4 : 8));
    for (const KeyframeTpl<Quaternionf>& key : keys)
        for (int c = 0; c < 4; ++c)
            slopes.push_back(key.inSlope[c]);
    if (!sameSlopes)
        for (const KeyframeTpl<Quaternionf>& key : keys)
            for (int c = 0; c < 4; ++c)
                slopes.push_back(key.outSlope[c]);
    m_Slopes.PackFloats(slopes.data(), 1, 4, static_cast<uint32_t>(slopes.size()), kSlopeBits, false);

    m_PreInfinity = curve.curve.GetPreInfinity();
    m_PostInfinity = curve.curve.GetPostInfinity();
    m_Path = curve.path;
}

bool CompressedAnimationCurve::DecompressQuatCurve(QuaternionCurve& curve) const
{
    // The quaternions' bytes bound the key count; the other arrays must agree.
    const uint32_t count = m_Times.m_NumItems;
    // The 64-bit factors keep a huge count from wrapping to a small product that would seem to
    // match.
    const bool slopesFit = m_Slopes.m_NumItems == 4ull * count || m_Slopes.m_NumItems == 8ull * count;
    if (!m_Times.IsConsistent() || !m_Values.IsConsistent() || !m_Slopes.IsConsistent() ||
        m_Values.m_NumItems != count || !slopesFit)
    {
        LogReport(kLogModeError, "Corrupt compressed rotation curve");
        return false;
    }
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    times.resize(count);
    values.resize(count);
    slopes.resize(m_Slopes.m_NumItems);
    m_Times.UnpackInts(times.data());
    m_Values.UnpackQuats(values.data());
    m_Slopes.UnpackFloats(slopes.data(), 1, 4);

    const bool separateOutSlopes = m_Slopes.m_NumItems == 8ull * count;
    AnimationCurveQuat::KeyframeContainer& keys = curve.curve.m_Curve;
    keys.resize(count);
    // The total is kept as a 64-bit integer and scaled once per key, so rounding does not build up
    // along the curve.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        sum += times[i];
        KeyframeTpl<Quaternionf>& key = keys[i];
        key.time = static_cast<float>(double(sum) * kTimeStep);
        key.value = values[i];
        const float* in = slopes.data() + 4 * size_t(i);
        const float* out = separateOutSlopes ? slopes.data() + 4 * (size_t(count) + i) : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }
    curve.curve.SetPreInfinity(m_PreInfinity);
    curve.curve.SetPostInfinity(m_PostInfinity);
    curve.path = m_Path;
    return true;
}
