/*
 * Builds the muscle curve names in slot order with a table of their hashes, and tells whether a
 * clip feeds certain slot ranges. A start-up hook runs the build and a cleanup hook releases it.
 * The build fills the names, hashes each into a pair, sorts the pairs and sets their count last;
 * lookups go by that count. Names and pairs are file-level state without a lock, so building and
 * releasing must not overlap with readers.
 */
#include "Runtime/Animation/Kinova/MuscleCurveNames.h"

#include "Runtime/Animation/Kinova/HumanNames.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"

#include <algorithm>

namespace
{
using namespace kinova::human;

// Destroyed at process exit whatever ran before.
dynamic_array<core::string> s_Names(kMemDynamicArray);
MuscleCurveHashPair s_Pairs[kMuscleCurveCount];
int32_t s_PairCount = 0;

const char* const kMotionAndRootNames[kFirstHumanCurve] = {
    "MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w",
    "RootT.x",   "RootT.y",   "RootT.z",   "RootQ.x",   "RootQ.y",   "RootQ.z",   "RootQ.w"};

const char* const kAxes[4] = {".x", ".y", ".z", ".w"};

core::string Joined(const char* a, const char* b, const char* c = "", const char* d = "", const char* e = "")
{
    core::string name(a, kMemString);
    name.append(b);
    name.append(c);
    name.append(d);
    name.append(e);
    return name;
}

// Tests the slots from first up to but not including end; -1 marks a slot that no curve feeds.
bool AnyFed(const int32_t* indexArray, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end; ++i)
        if (indexArray[i] != -1)
            return true;
    return false;
}

// Part of the animation module's initialisation: the clips' humanoid queries
// look the names up.
void BuildAtStartUp(void*)
{
    BuildMuscleCurveNames();
}

void ReleaseAtCleanup(void*)
{
    ReleaseMuscleCurveNames();
}

// After the name hash table, which the build reads.
RegisterRuntimeInitializeAndCleanup s_MuscleCurveNamesStartUp(&BuildAtStartUp, &ReleaseAtCleanup, 1);
} // namespace

void BuildMuscleCurveNames()
{
    s_Names.clear_dealloc();
    s_Names.resize(kMuscleCurveCount, true);
    // The order of the loops below is the slot numbering: motion and root take 0 to 13, then come
    // seven slots for each goal, the body muscles, the fingers, and three slots for each TDoF
    // bone. The counts must add up to kMuscleCurveCount, because slot is not checked against it.
    int32_t slot = 0;
    for (const char* name : kMotionAndRootNames)
        s_Names[slot++] = core::string(name, kMemString);
    for (const int32_t* goal : kGoalBones)
    {
        const char* bone = kBoneNames[goal[0]];
        for (int axis = 0; axis < 3; ++axis)
            s_Names[slot++] = Joined(bone, "T", kAxes[axis]);
        for (int axis = 0; axis < 4; ++axis)
            s_Names[slot++] = Joined(bone, "Q", kAxes[axis]);
    }
    for (const char* muscle : kBodyMuscleNames)
        s_Names[slot++] = core::string(muscle, kMemString);
    for (const char* hand : {"LeftHand.", "RightHand."})
        for (const char* finger : kFingerNames)
            for (const char* muscle : kFingerMuscleNames)
                s_Names[slot++] = Joined(hand, finger, ".", muscle);
    for (const int32_t bone : kTDoFBones)
        for (int axis = 0; axis < 3; ++axis)
            s_Names[slot++] = Joined(kBoneNames[bone], "TDOF", kAxes[axis]);

    for (int32_t i = 0; i < kMuscleCurveCount; ++i)
        s_Pairs[i] = MuscleCurveHashPair{uint32_t(i), ComputeCrc32(s_Names[i].c_str(), s_Names[i].size())};
    // Sorting moves the pairs away from their slot positions, so from here on index is the only
    // link back to the name.
    std::sort(s_Pairs, s_Pairs + kMuscleCurveCount,
              [](const MuscleCurveHashPair& a, const MuscleCurveHashPair& b) { return a.hash < b.hash; });
    s_PairCount = kMuscleCurveCount;
}

void ReleaseMuscleCurveNames()
{
    s_Names.clear_dealloc();
    // The pairs keep their old contents; the zero count is what hides them from a search.
    s_PairCount = 0;
}

const dynamic_array<core::string>& GetMuscleCurveNames()
{
    return s_Names;
}

const MuscleCurveHashPair* GetMuscleCurveHashPairs()
{
    return s_Pairs;
}

int32_t GetMuscleCurveHashPairCount()
{
    return s_PairCount;
}

int32_t FindMuscleCurveIndex(uint32_t hash)
{
    // A linear scan, so it does not depend on the sorted order.
    for (int32_t i = 0; i < s_PairCount; ++i)
        if (s_Pairs[i].hash == hash)
            return int32_t(s_Pairs[i].index);
    return -1;
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    return AnyFed(constant.m_IndexArray, 0, kFirstRootCurve);
}

bool HasRootCurves(const ClipMuscleConstant& constant)
{
    return AnyFed(constant.m_IndexArray, kFirstRootCurve, kFirstHumanCurve);
}

bool ClipIsHumanoid(const int32_t* indexArray)
{
    return AnyFed(indexArray, kFirstHumanCurve, kMuscleCurveCount);
}
