/*
 * Checks the Kinova constant tables and the releasable curve names against values written out
 * here. Reserved keys are hashed a second time with zlib, so the table is measured by an
 * independent CRC; name and axis tables are probed at chosen indices and then checked for
 * consistency with each other. The fixture's suite set-up has to run before any key is read. One
 * test runs itself again in a child process to meet the table unbuilt, and another empties the
 * process-wide curve names and has to rebuild them before it ends.
 */
#include "Runtime/Animation/Kinova/ConstantTables.h"

#include "Runtime/Animation/Kinova/MuscleCurveNames.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using kinova::kReservedKeyCount;
using kinova::ReservedKey;

class KinovaConstantTables : public testing::Test
{
protected:
    // The start-up builds the CRC table that the keys are hashed with.
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }
};

// The length comes from strlen, so the terminating zero is not hashed: "T" is a CRC over one byte,
// the same value the test below computes by hand.
uint32_t ZlibCrc(const char* text)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

// Keys at their places in the fixed order.
const struct
{
    // Positions matter as much as names, because code asks for a key by index; a key inserted
    // early in the table would shift the later ones and fail here.
    uint32_t index;
    const char* name;
} kKeysAt[] = {
    {0, "T"},          {11, "W"},
    {12, "Result"},    {19, "MaxMax"},
    {31, "WeightE"},   {43, "GravityWeight"},
    {52, "Condition"}, {61, "StateMachineWeight"},
    {66, "RootX"},     {67, "LeftFoot.WeightT"},
    {89, "PlantFeet"}, {95, "QuaternionX"},
    {101, "ScaleZ"},   {102, "DynamicCurve"},
};

// In a fresh process, so that the threads race for the first build.
TEST_F(KinovaConstantTables, ThreadsAskingAtOnceSeeOneTable)
{
    // The parent run only starts the child and checks its exit code, showing the child's output on
    // failure. In the child InChild() is true, so this block is skipped and the body below runs.
    if (!testing_child::InChild())
    {
        const testing_child::ChildResult child = testing_child::RunCurrentTestInChild({});
        EXPECT_EQ(child.exitCode, 0) << child.output;
        return;
    }
    constexpr int kThreads = 8;
    // A start gate: each thread takes one off and spins until the count is zero, so no thread
    // calls ReservedKeyTable before all eight are running.
    std::atomic<int> waiting{kThreads};
    // Each thread writes only its own slot, and the slots are read after the joins, so plain
    // pointers are enough.
    const ReservedKey* seen[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        // The index is captured by value because the loop changes i while the threads are already
        // running.
        threads.emplace_back(
            [&, i]
            {
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                {
                }
                seen[i] = kinova::ReservedKeyTable();
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(seen[i], seen[0]) << i;
    // Equal pointers alone would not show a finished table, so the contents are checked as well.
    for (uint32_t i = 0; i < kReservedKeyCount; ++i)
        ASSERT_EQ(seen[0][i].id, ZlibCrc(seen[0][i].name)) << seen[0][i].name;
    EXPECT_EQ(kinova::ReservedKeyTable(), seen[0]) << "later calls return the same table";
}

TEST_F(KinovaConstantTables, EveryReservedKeyIsTheCrcOfItsName)
{
    const ReservedKey* table = kinova::ReservedKeyTable();
    std::set<std::string> names;
    for (uint32_t i = 0; i < kReservedKeyCount; ++i)
    {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(table[i].id, ZlibCrc(table[i].name));
        EXPECT_EQ(kinova::ReservedKeyId(i), table[i].id);
        names.insert(table[i].name);
    }
    // A set drops repeats, so a name used twice would leave it smaller than the key count.
    EXPECT_EQ(names.size(), size_t(kReservedKeyCount)) << "no name twice";
    for (const auto& key : kKeysAt)
        EXPECT_STREQ(table[key.index].name, key.name) << key.index;
    // Hashes one byte directly, without ZlibCrc, so a mistake in that helper cannot hide; the 13
    // below is likewise the letter count of "GravityWeight".
    const unsigned char t = 'T';
    EXPECT_EQ(kinova::ReservedKeyId(0), uint32_t(crc32(0L, &t, 1)));
    EXPECT_EQ(kinova::ReservedKeyId(kinova::kGravityWeightKey),
              uint32_t(crc32(0L, reinterpret_cast<const Bytef*>("GravityWeight"), 13)));
}

TEST_F(KinovaConstantTables, NamesByIndex)
{
    const struct
    {
        const char* (*name)(uint32_t);
        uint32_t index;
        const char* expected;
    } cases[] = {
        {kinova::BoneName, 0, "Hips"},
        {kinova::BoneName, 9, "UpperChest"},
        {kinova::BoneName, 24, "Jaw"},
        {kinova::MuscleName, 0, "Spine Front-Back"},
        {kinova::MuscleName, 42, "Left Forearm Stretch"},
        {kinova::MuscleName, 54, "Right Hand In-Out"},
        {kinova::FingerName, 0, "Thumb"},
        {kinova::FingerName, 4, "Little"},
        {kinova::PhalangeName, 0, "Proximal"},
        {kinova::PhalangeName, 1, "Intermediate"},
        {kinova::PhalangeName, 2, "Distal"},
        {kinova::FingerValueName, 0, "1 Stretched"},
        {kinova::FingerValueName, 1, "Spread"},
        {kinova::FingerValueName, 3, "3 Stretched"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.name(c.index), c.expected) << c.index;
    // Four values per finger: finger 4, value 3 gives 4 * 4 + 3 = 19, and finger 1, value 1 gives
    // 1 * 4 + 1 = 5.
    EXPECT_EQ(kinova::FingerValueIndex(4, 3), 19) << "the last of a hand's 20 values";
    EXPECT_EQ(kinova::FingerValueIndex(1, 1), 5);
}

TEST_F(KinovaConstantTables, BoneAxesNameEachMuscleOnce)
{
    using kinova::kBoneAxisMuscles;
    const struct
    {
        int32_t bone;
        // Listed in the order z, y, x; -1 marks an axis that no muscle drives.
        int32_t z, y, x;
    } rows[] = {
        {0, -1, -1, -1},  {1, 21, 22, 23},  {3, 24, -1, 25},  {6, 34, 35, -1},  {7, 0, 1, 2},
        {11, 12, 13, 14}, {12, 37, 38, -1}, {15, 48, 49, 50}, {17, 51, -1, 52}, {18, 44, 45, -1},
        {20, 28, -1, -1}, {21, 36, -1, -1}, {23, 17, 18, -1}, {24, 19, 20, -1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(kinova::BoneName(uint32_t(row.bone)));
        EXPECT_EQ(kBoneAxisMuscles[row.bone][kinova::kAxisZ], row.z);
        EXPECT_EQ(kBoneAxisMuscles[row.bone][kinova::kAxisY], row.y);
        EXPECT_EQ(kBoneAxisMuscles[row.bone][kinova::kAxisX], row.x);
    }

    // Every muscle drives exactly one axis, and a muscle named after a bone
    // (spaces aside) drives that bone.
    std::multiset<int32_t> muscles;
    for (int32_t bone = 0; bone < kinova::human::kBoneCount; ++bone)
    {
        for (int32_t axis = 0; axis < kinova::kBoneAxisCount; ++axis)
        {
            const int32_t muscle = kBoneAxisMuscles[bone][axis];
            if (muscle == -1)
                continue;
            muscles.insert(muscle);
            // Muscle names hold spaces and bone names do not: "Spine Front-Back" becomes
            // "SpineFront-Back", which starts with the bone name "Spine".
            std::string name = kinova::MuscleName(uint32_t(muscle));
            name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
            const std::string bonePrefix = kinova::BoneName(uint32_t(bone));
            if (name.compare(0, bonePrefix.size(), bonePrefix) != 0)
            {
                // Upper arms drive the "Arm" muscles, lower arms the "Forearm" ones.
                const bool arm = bonePrefix.find("Arm") != std::string::npos;
                EXPECT_TRUE(arm) << name << " on " << bonePrefix;
            }
        }
    }
    // The total and the single count of each muscle work together: with both right, there is no
    // room for a repeated muscle or for an index outside the body range.
    EXPECT_EQ(muscles.size(), size_t(kinova::human::kBodyMuscleCount));
    for (int32_t muscle = 0; muscle < kinova::human::kBodyMuscleCount; ++muscle)
        EXPECT_EQ(muscles.count(muscle), 1u) << kinova::MuscleName(uint32_t(muscle));
}

TEST_F(KinovaConstantTables, FingerAxesByPhalange)
{
    using kinova::kPhalangeAxisFingerValues;
    // The -1 is caught before the cast, which would otherwise turn it into a huge unsigned index.
    auto name = [](int32_t value) { return value == -1 ? "none" : kinova::FingerValueName(uint32_t(value)); };
    const struct
    {
        const char* z;
        const char* y;
    } expected[] = {{"1 Stretched", "Spread"}, {"2 Stretched", "none"}, {"3 Stretched", "none"}};
    for (int32_t phalange = 0; phalange < kinova::human::kPhalangeCount; ++phalange)
    {
        SCOPED_TRACE(kinova::PhalangeName(uint32_t(phalange)));
        EXPECT_STREQ(name(kPhalangeAxisFingerValues[phalange][kinova::kAxisZ]), expected[phalange].z);
        EXPECT_STREQ(name(kPhalangeAxisFingerValues[phalange][kinova::kAxisY]), expected[phalange].y);
        EXPECT_EQ(kPhalangeAxisFingerValues[phalange][kinova::kAxisX], -1);
    }
}

TEST_F(KinovaConstantTables, RotationOrderSignRows)
{
    using kinova::math::float4;
    const float4 expected[kinova::kRotationOrderCount][2] = {
        {{1, 1, 1, 1}, {-1, 1, -1, 1}}, {{1, 1, 1, 1}, {1, 1, -1, -1}}, {{1, -1, 1, 1}, {-1, 1, 1, 1}},
        {{1, 1, 1, 1}, {-1, 1, 1, -1}}, {{1, -1, 1, 1}, {1, 1, -1, 1}}, {{1, -1, 1, 1}, {1, 1, 1, -1}},
    };
    // Compiles only while the table is a constant expression, so this also guards against it
    // becoming a run-time table.
    static_assert(kinova::kRotationOrderSigns[3].second.w == -1.0f, "a constant table");
    for (int order = 0; order < kinova::kRotationOrderCount; ++order)
    {
        EXPECT_EQ(kinova::kRotationOrderSigns[order].first, expected[order][0]) << order;
        EXPECT_EQ(kinova::kRotationOrderSigns[order].second, expected[order][1]) << order;
    }
}

TEST_F(KinovaConstantTables, ReleasingTheCurveNamesLeavesNoStorage)
{
    // The full count is asserted first, so that the zeros below are the work of the release and
    // not of a list that was empty from the start.
    ASSERT_EQ(GetMuscleCurveNames().size(), size_t(kMuscleCurveCount));
    ReleaseMuscleCurveNames();
    EXPECT_EQ(GetMuscleCurveNames().data(), nullptr);
    EXPECT_EQ(GetMuscleCurveNames().size(), 0u);
    // Zero capacity is the strict part: a vector that was merely cleared would have size 0 and
    // could still hold its storage.
    EXPECT_EQ(GetMuscleCurveNames().capacity(), 0u);
    EXPECT_EQ(GetMuscleCurveHashPairCount(), 0);
    EXPECT_EQ(FindMuscleCurveIndex(ZlibCrc("RootT.x")), -1);
    // Back as the start-up left it, for the tests after this one.
    BuildMuscleCurveNames();
    EXPECT_EQ(FindMuscleCurveIndex(ZlibCrc("RootT.x")), 7);
}
} // namespace
