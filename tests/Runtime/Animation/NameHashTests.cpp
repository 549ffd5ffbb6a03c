/*
 * These tests hold the name hashes of the animation code against zlib's CRC-32 and check the
 * tables built on them. Plain names, slash-joined transform paths and the 161 muscle curve names
 * are hashed, and the sorted hash list is searched back to slot numbers. The CRC table and the
 * muscle names are process-wide and built when the object model starts, so a test that releases or
 * rebuilds them must leave them complete for the tests after it. The last tests sort clips by the
 * slots they feed and check which bones carry translation.
 */
#include "Runtime/Animation/Kinova/ConstantTables.h"
#include "Runtime/Animation/Kinova/HumanNames.h"
#include "Runtime/Animation/Kinova/MuscleCurveNames.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
class NameHashTest : public testing::Test
{
protected:
    // The start-up builds the table and the names.
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }
};

uint32_t ZlibCrc(const char* text)
{
    // The reference value, computed by zlib over the bytes before the first NUL. The text must not
    // be null, since its length is measured.
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

TEST_F(NameHashTest, TheTableBuiltBitByBitIsTheReflectedTableOfZlib)
{
    ASSERT_TRUE(GetCrcTable().filled);
    const z_crc_t* zlibTable = get_crc_table();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(GetCrcTable().entries[i], uint32_t(zlibTable[i])) << i;
    EXPECT_EQ(GetCrcTable().entries[1], 0x77073096u);
    // 128 has its single bit at the top of the byte. Seven shifts bring it down to 1, and the
    // eighth step shifts that out and applies the polynomial, which is then the entire entry.
    EXPECT_EQ(GetCrcTable().entries[128], 0xEDB88320u) << "the reflected polynomial";

    // The table is rebuilt in place while other code relies on it, so the second comparison also
    // makes sure that later tests find it intact.
    BuildCrcTable();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(GetCrcTable().entries[i], uint32_t(zlibTable[i])) << "a rebuild gives the same table";
}

TEST_F(NameHashTest, NamesHashAsZlibAndTheEngineCrcDo)
{
    struct Case
    {
        const char* text;
        uint32_t expected;
    };
    // The non-ASCII text is cut into pieces because a hex escape takes in all hex digits that
    // follow it: \x9C directly before "ber" would swallow the b and the e as well.
    const Case cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0u},
        {"Hips", ZlibCrc("Hips")},
        {"hips", ZlibCrc("hips")},
        {"HIPS", ZlibCrc("HIPS")},
        {"Base Layer.Run", ZlibCrc("Base Layer.Run")},
        {"\xC3\x9C"
         "ber/Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x9C\x93",
         ZlibCrc("\xC3\x9C"
                 "ber/Gr\xC3\xB6\xC3\x9F"
                 "e \xE2\x9C\x93")},
        {" padded ", ZlibCrc(" padded ")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The text form, the form with a length and the engine's own CRC function must agree,
        // since names hashed by one of them are looked up with another.
        EXPECT_EQ(ComputeCrc32(c.text), c.expected);
        EXPECT_EQ(ComputeCrc32(c.text, std::strlen(c.text)), c.expected);
        EXPECT_EQ(ComputeCrc32(c.text), ComputeCRC32(c.text, std::strlen(c.text)));
    }
    // A null pointer hashes like an empty text and is not read.
    EXPECT_EQ(ComputeCrc32(nullptr), 0u);
    EXPECT_NE(ComputeCrc32("Hips"), ComputeCrc32("hips")) << "no case folding";
    EXPECT_NE(ComputeCrc32(" padded "), ComputeCrc32("padded")) << "no trimming";
    // The text form stops at the first NUL; the byte form does not.
    EXPECT_EQ(ComputeCrc32("ab\0cd"), ComputeCrc32("ab"));
    EXPECT_EQ(ComputeCrc32("ab\0cd", 5), uint32_t(crc32(0L, reinterpret_cast<const Bytef*>("ab\0cd"), 5)));
}

TEST_F(NameHashTest, PathHashesJoinTheNamesBelowTheRootWithSlashes)
{
    // Root / Hips / Spine / Chest, with a second "Spine" beside the first.
    const uint32_t root = kEmptyPathCrc;
    // The running value is kept without the final inversion so that further names can be appended
    // to it; its complement is the finished hash. A slash is put in only when the parent is not
    // the root, which is why "Hips" has none.
    const uint32_t hips = AppendPathCrc(root, "Hips");
    const uint32_t spine = AppendPathCrc(hips, "Spine");
    const uint32_t chest = AppendPathCrc(spine, "Chest");
    const uint32_t twin = AppendPathCrc(hips, "Spine");
    EXPECT_EQ(~root, 0u) << "the root's own path";
    EXPECT_EQ(~hips, ComputeCrc32("Hips")) << "no leading slash";
    EXPECT_EQ(~spine, ComputeCrc32("Hips/Spine"));
    EXPECT_EQ(~chest, ComputeCrc32("Hips/Spine/Chest"));
    EXPECT_EQ(twin, spine) << "siblings of one name share the hash";
    EXPECT_EQ(~AppendPathCrc(root, ""), 0u);
    // Below the root an empty name changes nothing, but below "Hips" the slash is still added, and
    // the path becomes "Hips/".
    EXPECT_EQ(~AppendPathCrc(hips, ""), ComputeCrc32("Hips/"));
}

TEST_F(NameHashTest, ThereAre161MuscleCurveNamesInSlotOrder)
{
    const dynamic_array<core::string>& names = GetMuscleCurveNames();
    ASSERT_EQ(names.size(), size_t(kMuscleCurveCount));
    struct Slot
    {
        int32_t index;
        const char* name;
    };
    // The slots checked are the ends of the blocks: motion 0 to 6, root 7 to 13, four goals of
    // seven up to 41, body muscles 42 to 96, twenty finger slots per hand up to 136, and eight
    // bones of three axes up to 160.
    const Slot slots[] = {
        {0, "MotionT.x"},
        {6, "MotionQ.w"},
        {7, "RootT.x"},
        {13, "RootQ.w"},
        {14, "LeftFootT.x"},
        {17, "LeftFootQ.x"},
        {20, "LeftFootQ.w"},
        {21, "RightFootT.x"},
        {28, "LeftHandT.x"},
        {41, "RightHandQ.w"},
        {42, "Spine Front-Back"},
        {61, "Jaw Close"},
        {96, "Right Hand In-Out"},
        {97, "LeftHand.Thumb.1 Stretched"},
        {98, "LeftHand.Thumb.Spread"},
        {101, "LeftHand.Index.1 Stretched"},
        {116, "LeftHand.Little.3 Stretched"},
        {117, "RightHand.Thumb.1 Stretched"},
        {136, "RightHand.Little.3 Stretched"},
        {137, "SpineTDOF.x"},
        {140, "ChestTDOF.x"},
        {149, "LeftUpperLegTDOF.x"},
        {160, "RightShoulderTDOF.z"},
    };
    for (const Slot& slot : slots)
        EXPECT_STREQ(names[size_t(slot.index)].c_str(), slot.name) << slot.index;
    for (int32_t i = 0; i < kinova::human::kBodyMuscleCount; ++i)
        EXPECT_STREQ(names[size_t(42 + i)].c_str(), kinova::human::kBodyMuscleNames[i]);
}

TEST_F(NameHashTest, MuscleCurveHashesAreSortedAndLeadBackToTheirSlots)
{
    ASSERT_EQ(GetMuscleCurveHashPairCount(), kMuscleCurveCount);
    const MuscleCurveHashPair* pairs = GetMuscleCurveHashPairs();
    std::set<uint32_t> slots;
    for (int32_t i = 0; i < kMuscleCurveCount; ++i)
    {
        if (i > 0)
        {
            // Strictly ascending order is what a search by halves needs, and it shows at the same
            // time that no two names collide.
            EXPECT_LT(pairs[i - 1].hash, pairs[i].hash) << "ascending as unsigned, no two alike";
        }
        const core::string& name = GetMuscleCurveNames()[pairs[i].index];
        EXPECT_EQ(pairs[i].hash, ComputeCrc32(name.c_str()));
        slots.insert(pairs[i].index);
    }
    // As many different slots as pairs means that every slot occurs exactly once.
    EXPECT_EQ(slots.size(), size_t(kMuscleCurveCount));

    struct Case
    {
        const char* name;
        int32_t index;
    };
    // The lookup sees nothing but the hash, so a change of case or a trailing blank is a different
    // name and gives -1.
    const Case cases[] = {
        {"RootQ.w", 13},
        {"LeftFootT.x", 14},
        {"Spine Front-Back", 42},
        {"LeftHand.Thumb.1 Stretched", 97},
        {"RightHand.Little.3 Stretched", 136},
        {"SpineTDOF.x", 137},
        {"RightShoulderTDOF.z", 160},
        {"MotionT.x", 0},
        {"rootq.w", -1},
        {"RootQ.W", -1},
        {"Spine Front-Back ", -1},
        {"m_LocalPosition.x", -1},
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindMuscleCurveIndex(ComputeCrc32(c.name)), c.index) << c.name;
}

TEST_F(NameHashTest, ReleasedNamesFindNothingUntilRebuilt)
{
    ReleaseMuscleCurveNames();
    EXPECT_TRUE(GetMuscleCurveNames().empty());
    EXPECT_EQ(GetMuscleCurveNames().capacity(), 0u);
    EXPECT_EQ(FindMuscleCurveIndex(ComputeCrc32("RootQ.w")), -1);
    BuildMuscleCurveNames();
    // Building twice in a row must still leave 161 names, not 322. The rebuild also puts back what
    // the tests after this one read.
    BuildMuscleCurveNames();
    EXPECT_EQ(GetMuscleCurveNames().size(), size_t(kMuscleCurveCount)) << "a rebuild replaces the table";
    EXPECT_EQ(FindMuscleCurveIndex(ComputeCrc32("RootQ.w")), 13);
}

TEST_F(NameHashTest, IndexArrayPredicates)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> fed;
        bool motion, root, humanoid;
    };
    const Case cases[] = {
        {"nothing fed", {}, false, false, false},
        {"motion only", {0}, true, false, false},
        {"last motion slot", {6}, true, false, false},
        {"root slots 7 to 13", {7, 8, 9, 10, 11, 12, 13}, false, true, false},
        {"last root slot", {13}, false, true, false},
        {"first goal", {14}, false, false, true},
        {"a body muscle", {42}, false, false, true},
        {"the last slot", {160}, false, false, true},
        {"motion and a finger", {3, 100}, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClipMuscleConstant constant;
        // A new constant feeds no slot, as the first row shows. Storing 0, which is a valid curve
        // index, marks the slot as fed. Any slot from 14 on makes the clip humanoid, whatever else
        // it feeds.
        for (int32_t slot : c.fed)
            constant.m_IndexArray[slot] = 0;
        EXPECT_EQ(HasMotionCurves(constant), c.motion);
        EXPECT_EQ(HasRootCurves(constant), c.root);
        EXPECT_EQ(ClipIsHumanoid(constant.m_IndexArray), c.humanoid);
    }
}

TEST(HumanNames, TranslationDegreesOfFreedomSitOnTheirBones)
{
    const char* expected[] = {"Spine",        "Chest",         "UpperChest",   "Neck",
                              "LeftUpperLeg", "RightUpperLeg", "LeftShoulder", "RightShoulder"};
    // The expected array is in the order of the translation slots, and each entry is compared by
    // the name of the bone that the slot maps to.
    for (int32_t i = 0; i < kinova::human::kTDoFCount; ++i)
        EXPECT_STREQ(kinova::human::kBoneNames[kinova::TranslationDoFBone(uint32_t(i))], expected[i]);
    // -1 arrives as the largest unsigned index.
    for (int32_t outside : {-1, 8, 100})
        EXPECT_EQ(kinova::TranslationDoFBone(uint32_t(outside)), -1);
    EXPECT_STREQ(kinova::human::kBoneNames[kinova::human::kGoalBones[3][0]], "RightHand");
}
} // namespace
