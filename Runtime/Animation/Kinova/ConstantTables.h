#pragma once

#include "Runtime/Animation/Kinova/HumanNames.h"
#include "Runtime/Animation/Kinova/Math.h"

#include <cstdint>

// The fixed tables the Kinova runtime indexes: reserved value keys, which
// muscles drive which joint axes, the bones of the translation offsets and
// the Euler rotation-order signs. Every order here is shared by all users.
namespace kinova
{
struct ReservedKey
{
    // The CRC-32 of the name's bytes.
    uint32_t id;
    const char* name;
};

constexpr uint32_t kReservedKeyCount = 103;
// The reserved key layouts search for a clip's gravity weight curve.
constexpr uint32_t kGravityWeightKey = 43;

// The 103 keys in their fixed order, hashed on the first call (any thread);
// the table lives for the whole process. Needs the CRC table of start-up.
const ReservedKey* ReservedKeyTable();
// The caller passes an index below kReservedKeyCount.
uint32_t ReservedKeyId(uint32_t index);

// Names by index; the caller passes an index inside the table.
const char* BoneName(uint32_t index);
const char* MuscleName(uint32_t index);
const char* FingerName(uint32_t index);
const char* PhalangeName(uint32_t index);
const char* FingerValueName(uint32_t index);

// The bone of translation offset 0 to 7; -1 for any other index.
constexpr int32_t TranslationDoFBone(uint32_t index)
{
    return index < uint32_t(human::kTDoFCount) ? human::kTDoFBones[index] : -1;
}

// Joint-axis values by axis.
enum BoneAxis
{
    kAxisZ = 0,
    kAxisY = 1,
    kAxisX = 2,
    kBoneAxisCount = 3
};

// Per human bone, the muscle that drives its z, y and x axis; -1 for an axis
// without one, which reads 0.
inline constexpr int32_t kBoneAxisMuscles[human::kBoneCount][kBoneAxisCount] = {
    {-1, -1, -1}, {21, 22, 23}, {29, 30, 31}, {24, -1, 25}, {32, -1, 33}, {26, 27, -1}, {34, 35, -1},
    {0, 1, 2},    {3, 4, 5},    {6, 7, 8},    {9, 10, 11},  {12, 13, 14}, {37, 38, -1}, {46, 47, -1},
    {39, 40, 41}, {48, 49, 50}, {42, -1, 43}, {51, -1, 52}, {44, 45, -1}, {53, 54, -1}, {28, -1, -1},
    {36, -1, -1}, {15, 16, -1}, {17, 18, -1}, {19, 20, -1}};

// Per phalange (proximal, intermediate, distal), the finger value that
// drives its z, y and x axis; -1 for an axis that reads 0.
inline constexpr int32_t kPhalangeAxisFingerValues[human::kPhalangeCount][kBoneAxisCount] = {
    {0, 1, -1}, {2, -1, -1}, {3, -1, -1}};

// The index of finger value k of finger f among a hand's 20 values.
constexpr int32_t FingerValueIndex(int32_t finger, int32_t value)
{
    return human::kFingerMuscleCount * finger + value;
}

// The two sign vectors that turn three Euler angles of a rotation order
// into a quaternion, per order 0 to 5.
struct RotationOrderSigns
{
    math::float4 first;
    math::float4 second;
};

constexpr int32_t kRotationOrderCount = 6;

inline constexpr RotationOrderSigns kRotationOrderSigns[kRotationOrderCount] = {
    {{1.0f, 1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, -1.0f, 1.0f}}, {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, -1.0f, -1.0f}},
    {{1.0f, -1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f, 1.0f}}, {{1.0f, 1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f, -1.0f}},
    {{1.0f, -1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, -1.0f, 1.0f}}, {{1.0f, -1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, -1.0f}},
};
} // namespace kinova
