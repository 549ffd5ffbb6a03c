#pragma once

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Services/Curves/AnimationCurve.h"

#include <cstdint>

// A rotation curve (QuaternionCurve, the animation clip's) in packed form: key times in hundredths of a second as
// differences from the key before, quaternions in 32 bits, slopes in 6 bits.
class CompressedAnimationCurve
{
public:
    explicit CompressedAnimationCurve(MemLabel label = kMemDefault);

    void CompressQuatCurve(const QuaternionCurve& curve);
    // False, with the curve unchanged, when the packed arrays disagree on
    // the key count.
    bool DecompressQuatCurve(QuaternionCurve& curve) const;

    // The fewest stored bytes (empty path and arrays), against which a stored count is checked.
    static constexpr uint64_t kMinimumStreamSize = 52;
    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }

    core::string m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;
};
