/*
 * Turns a fixed list of key names into a table of hashes with their names, and answers lookups by
 * index in that table and in the human name tables. ReservedKeyTable builds the hashes on its
 * first call and returns the same table from then on; ReservedKeyId goes through it. The other
 * lookups read constant arrays and need no set-up. Index ranges are checked by assertions alone,
 * so a build without them relies on the caller.
 */
#include "Runtime/Animation/Kinova/ConstantTables.h"

#include "Runtime/Animation/Kinova/NameHash.h"

#include <cassert>

namespace kinova
{
namespace
{
// Position is the key's index: GravityWeight stands at 43, which kGravityWeightKey relies on, so
// inserting or reordering names shifts the indices of the keys behind. A name too many fails to
// compile, but one too few leaves a null pointer at the end that the hashing loop would read.
constexpr const char* kReservedKeyNames[kReservedKeyCount] = {
    "T",
    "Q",
    "S",
    "A",
    "B",
    "C",
    "D",
    "E",
    "X",
    "Y",
    "Z",
    "W",
    "Result",
    "Min",
    "Max",
    "Value",
    "MinMin",
    "MinMax",
    "MaxMin",
    "MaxMax",
    "In",
    "Out",
    "RangeA",
    "RangeB",
    "RangeC",
    "RangeD",
    "RangeE",
    "WeightA",
    "WeightB",
    "WeightC",
    "WeightD",
    "WeightE",
    "OutA",
    "OutB",
    "OutC",
    "OutD",
    "OutE",
    "Num",
    "Den",
    "Rem",
    "DampTime",
    "DeltaTime",
    "PreviousValue",
    "GravityWeight",
    "SrcRefX",
    "DstRefX",
    "SrcPivotX",
    "DstPivotX",
    "RefWeight",
    "PivotWeight",
    "XI",
    "XO",
    "Condition",
    "StateTime",
    "StateSpeed",
    "StateExitTime",
    "DoTransition",
    "NextStateStartTime",
    "TransitionDuration",
    "TransitionOffset",
    "TransitionStartTime",
    "StateMachineWeight",
    "TransitionTime",
    "BlendWeight",
    "StateWeight",
    "StabilizeFeet",
    "RootX",
    "LeftFoot.WeightT",
    "LeftFoot.WeightR",
    "RightFoot.WeightT",
    "RightFoot.WeightR",
    "ComputeSource",
    "LookAt",
    "LeftFootX",
    "RightFootX",
    "LeftFootSpeedT",
    "LeftFootSpeedQ",
    "RightFootSpeedT",
    "RightFootSpeedQ",
    "LeftFootStableT",
    "LeftFootStableQ",
    "RightFootStableT",
    "RightFootStableQ",
    "RootSpeedT",
    "RootSpeedQ",
    "RootStableT",
    "RootStableQ",
    "LeftFootProjX",
    "RightFootProjX",
    "PlantFeet",
    "LeftFootSafeX",
    "RightFootSafeX",
    "PositionX",
    "PositionY",
    "PositionZ",
    "QuaternionX",
    "QuaternionY",
    "QuaternionZ",
    "QuaternionW",
    "ScaleX",
    "ScaleY",
    "ScaleZ",
    "DynamicCurve",
};

// Filling the entries in a constructor puts the whole loop under the guard of the function static,
// so no thread sees a half-filled table.
struct ReservedKeys
{
    ReservedKey entries[kReservedKeyCount];

    ReservedKeys()
    {
        // The ids are computed once and kept, so hashing before the CRC table is filled would
        // leave wrong ids for the rest of the process.
        assert(GetCrcTable().filled);
        for (uint32_t i = 0; i < kReservedKeyCount; ++i)
            entries[i] = ReservedKey{ComputeCrc32(kReservedKeyNames[i]), kReservedKeyNames[i]};
    }
};
} // namespace

const ReservedKey* ReservedKeyTable()
{
    // The one piece of shared state: built under the guard of a function
    // static, so that evaluation jobs may be the first to ask.
    static const ReservedKeys s_Keys;
    return s_Keys.entries;
}

uint32_t ReservedKeyId(uint32_t index)
{
    assert(index < kReservedKeyCount);
    return ReservedKeyTable()[index].id;
}

const char* BoneName(uint32_t index)
{
    assert(index < uint32_t(human::kBoneCount));
    return human::kBoneNames[index];
}

const char* MuscleName(uint32_t index)
{
    assert(index < uint32_t(human::kBodyMuscleCount));
    return human::kBodyMuscleNames[index];
}

const char* FingerName(uint32_t index)
{
    assert(index < uint32_t(human::kFingerCount));
    return human::kFingerNames[index];
}

const char* PhalangeName(uint32_t index)
{
    assert(index < uint32_t(human::kPhalangeCount));
    return human::kPhalangeNames[index];
}

const char* FingerValueName(uint32_t index)
{
    // The index counts within one finger. A hand-wide index from FingerValueIndex, such as
    // kFingerMuscleCount * 2 + 1 for value 1 of finger 2, is out of range here.
    assert(index < uint32_t(human::kFingerMuscleCount));
    return human::kFingerMuscleNames[index];
}
} // namespace kinova
