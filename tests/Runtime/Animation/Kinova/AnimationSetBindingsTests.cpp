/*
 * Checks how the curve bindings of several clips merge into one set of float, object reference and
 * transform properties, and how each clip's map leads from a property of the set to the clip's own
 * curve number, with -1 where the clip lacks it. The first tests cover curve counts, equality,
 * hashing and ordering of single bindings. The others use the fixture: MakeClip assembles a clip
 * in memory, Build creates the set from a list of clips, and Map reads one clip's entry from the
 * latest set, so it needs a Build before it.
 */
#include "Runtime/Animation/Kinova/AnimationSetBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace animationsetbindingstests
{
using namespace kinova;

int32_t TransformID()
{
    return TypeRecords::Transform.persistentTypeID;
}

// The defaults describe a plain value binding: no custom type, no object reference and no script.
// The script is given as an instance ID.
GenericBinding Bind(uint32_t path, uint32_t attribute, int32_t typeID, uint8_t customType = 0, uint8_t pptr = 0,
                    int32_t script = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.typeID = typeID;
    binding.customType = customType;
    binding.isPPtrCurve = pptr;
    binding.script.SetInstanceID(script);
    return binding;
}

GenericBinding Position(uint32_t path)
{
    return Bind(path, kBindPosition, TransformID());
}
GenericBinding Quaternion(uint32_t path)
{
    return Bind(path, kBindQuaternion, TransformID());
}
// The rotation order travels in the custom type as 10 plus the order, so Euler(5, 3) stores 13 and
// the clip's map reports order 3.
GenericBinding Euler(uint32_t path, uint8_t order)
{
    return Bind(path, kBindEuler, TransformID(), uint8_t(10 + order));
}
// Takes the attribute before the path, the reverse of Bind.
GenericBinding Float(uint32_t attribute, uint32_t path = 0)
{
    // A class other than Transform and Animator.
    return Bind(path, attribute, TypeRecords::AnimationClip.persistentTypeID);
}

// Owns one set at a time, created and destroyed with the same allocator.
class AnimationSetTest : public AnimationTests::ClipTest
{
protected:
    // The destructor body runs before the members go, so m_Allocator is still there to free the
    // set. In a test that never builds, m_Set is null here.
    ~AnimationSetTest() override { DestroyAnimationSetBindings(m_Set, m_Allocator); }

    // A clip whose curves are the bindings in order: the first animated
    // ones streamed, the rest constant with the given values.
    AnimationClip* MakeClip(const std::vector<GenericBinding>& bindings, uint32_t animated,
                            std::vector<float> constants = {}, const char* name = "Clip")
    {
        // Curve numbers follow from the order of the bindings: each one starts where the curves of
        // those before it end. A quaternion followed by a float occupies curves 0 to 3 and 4.
        AnimationClip& clip = NewClip(name);
        ClipMuscleConstant& muscle = AddMuscleClip(clip);
        void* block = clip.GetClipAllocator().Allocate(sizeof(Clip), 16);
        Clip* data = new (block) Clip();
        // Counts curves, not bindings, so one animated quaternion needs 4 here.
        data->m_StreamedClip.curveCount = animated;
        // Constant values continue the numbering after the streamed curves: with 3 streamed, curve
        // 5 reads constants[2]. The array is copied into the clip's allocator because the vector
        // ends with this call.
        if (!constants.empty())
        {
            float* values = static_cast<float*>(clip.GetClipAllocator().Allocate(sizeof(float) * constants.size(), 4));
            std::copy(constants.begin(), constants.end(), values);
            data->m_ConstantClip.data.m_Count = uint32_t(constants.size());
            data->m_ConstantClip.data.m_Data.Set(values);
        }
        muscle.m_Clip.Set(data);
        clip.GetBindingConstant().genericBindings.assign(bindings.begin(), bindings.end());
        return &clip;
    }
    // Frees the previous set first, so references from an earlier Build or Map must not be used
    // afterwards.
    const AnimationSetBindings& Build(std::vector<AnimationClip*> clips)
    {
        DestroyAnimationSetBindings(m_Set, m_Allocator);
        m_Set = CreateAnimationSetBindings(clips.data(), clips.size(), m_Allocator);
        EXPECT_NE(m_Set, nullptr);
        return *m_Set;
    }
    // Entries keep the positions of the list given to Build, null and left-out clips included.
    const ClipCurveMap& Map(size_t clip) const { return m_Set->animationSet->clips[clip]; }

    memory::KinovaAllocator m_Allocator{kMemAnimation};
    AnimationSetBindings* m_Set = nullptr;
};

TEST(KinovaAnimationSet, CurveCountsByAttribute)
{
    AnimationTests::EnsureAnimationTestEngine();
    // Indexed by attribute; only attribute 2, the quaternion, takes four curves.
    const uint32_t expected[] = {1, 3, 4, 3, 3, 1};
    for (uint32_t attribute = 0; attribute < 6; ++attribute)
        EXPECT_EQ(GetBindingCurveCount(attribute), expected[attribute]) << attribute;
    // The overload taking a binding also looks at the class: the quaternion's attribute number on
    // a class other than Transform is an ordinary single curve.
    EXPECT_EQ(GetBindingCurveCount(Float(kBindQuaternion)), 1u);
    EXPECT_EQ(GetBindingCurveCount(Quaternion(1)), 4u);
}

TEST(KinovaAnimationSet, EqualityHashAndOrder)
{
    AnimationTests::EnsureAnimationTestEngine();
    struct Case
    {
        const char* name;
        GenericBinding a;
        GenericBinding b;
        bool equal;
    };
    // Equality ignores the custom type and treats both forms of rotation as one property, but
    // compares the script reference by ID, even where the ID names no script.
    const Case cases[] = {
        {"Euler and quaternion of one path", Euler(5, 2), Quaternion(5), true},
        {"custom type alone", Float(7, 1), Bind(1, 7, TypeRecords::AnimationClip.persistentTypeID, 3), true},
        {"another path", Position(5), Position(6), false},
        {"another attribute", Position(5), Bind(5, kBindScale, TransformID()), false},
        {"another class", Float(7), Bind(0, 7, TypeRecords::Animator.persistentTypeID), false},
        {"object reference or not", Float(7), Bind(0, 7, TypeRecords::AnimationClip.persistentTypeID, 0, 1), false},
        {"one script", Bind(0, 7, 114, 0, 0, 55), Bind(0, 7, 114, 0, 0, 55), true},
        {"a script and none", Bind(0, 7, 114, 0, 0, 55), Bind(0, 7, 114), false},
        {"two references that are no scripts", Bind(0, 7, 114, 0, 0, 55), Bind(0, 7, 114, 0, 0, 56), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AreBindingsEqual(c.a, c.b), c.equal) << c.name;
        // Only equal bindings must agree in their hash; unequal ones may collide, so nothing is
        // checked for them.
        if (c.equal)
        {
            EXPECT_EQ(HashBinding(c.a), HashBinding(c.b)) << c.name;
        }
    }
    // The hash is the path combined by exclusive or with 65537 times the attribute. Position has
    // attribute 1, giving 0x100 ^ 0x10001 = 0x10101. Euler hashes as the quaternion's 2, which
    // keeps it consistent with equality.
    EXPECT_EQ(HashBinding(Position(0x100)), 0x100u ^ 65537u);
    EXPECT_EQ(HashBinding(Euler(0x100, 0)), 0x100u ^ 0x20002u);
    EXPECT_EQ(HashBinding(Float(9, 3)), 3u ^ (9u * 65537u));

    // Transforms first, by mapped attribute then path; the others by class,
    // reference flag, custom type, path, script and attribute.
    const int32_t clipClass = TypeRecords::AnimationClip.persistentTypeID;
    // Neighbours differ so that each rule decides somewhere. Path 9 precedes path 2 among
    // transforms because the attribute counts first, and Euler at path 2 precedes the quaternion
    // at path 4 because both map to one attribute. Script -3 precedes 4, so IDs compare as signed.
    // The last two entries have path 0 yet follow path 9, since custom type and reference flag
    // outrank the path.
    const std::vector<GenericBinding> sorted = {
        Position(9),
        Euler(2, 0),
        Quaternion(4),
        Bind(1, kBindScale, TransformID()),
        Bind(5, 2, clipClass - 1),
        Bind(1, 1, clipClass, 0, 0, -3),
        Bind(1, 1, clipClass, 0, 0, 4),
        Bind(1, 2, clipClass, 0, 0, 4),
        Bind(9, 1, clipClass),
        Bind(0, 0, clipClass, 2),
        Bind(0, 0, clipClass, 0, 1),
    };
    std::vector<GenericBinding> shuffled = sorted;
    std::reverse(shuffled.begin(), shuffled.end());
    // Makes the input more than a plain reversal of the expected order.
    std::swap(shuffled[1], shuffled[6]);
    std::sort(shuffled.begin(), shuffled.end(), BindingLess);
    const std::vector<GenericBinding>& expected = sorted;
    ASSERT_EQ(shuffled.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Fields are compared one by one, since AreBindingsEqual would accept a wrong custom type
        // or Euler in place of a quaternion.
        EXPECT_EQ(shuffled[i].path, expected[i].path) << i;
        EXPECT_EQ(shuffled[i].attribute, expected[i].attribute) << i;
        EXPECT_EQ(shuffled[i].customType, expected[i].customType) << i;
        EXPECT_EQ(shuffled[i].script.GetInstanceID(), expected[i].script.GetInstanceID()) << i;
    }
}

TEST_F(AnimationSetTest, ARotationInEulerAndQuaternionMergesIntoOneProperty)
{
    // The quaternion takes curves 0 to 3 and float 7 takes curve 4. In the second clip float 8
    // takes curve 0 and the Euler rotation 1 to 3. All are streamed.
    AnimationClip* first = MakeClip({Quaternion(5), Float(7)}, 5);
    AnimationClip* second = MakeClip({Float(8), Euler(5, 3)}, 4);
    const AnimationSetBindings& set = Build({first, second});
    ASSERT_EQ(set.transformCurveCount, 1u);
    EXPECT_EQ(set.transformCurves[0].path, 5u);
    EXPECT_EQ(set.transformCurves[0].attribute, uint32_t(kBindQuaternion));
    // One past the last animated transform property; the single rotation is animated.
    EXPECT_EQ(set.firstConstant, 1);
    EXPECT_EQ(set.constantValueCount, 0u);
    // A rotation has an entry in both tables, and the one matching the clip's own form holds the
    // curve number while the other stays at -1.
    EXPECT_EQ(Map(0).quaternionIndices[0], 0);
    EXPECT_EQ(Map(0).eulerIndices[0], -1);
    EXPECT_EQ(Map(0).eulerRotationOrders[0], 0);
    EXPECT_EQ(Map(1).quaternionIndices[0], -1);
    EXPECT_EQ(Map(1).eulerIndices[0], 1);
    EXPECT_EQ(Map(1).eulerRotationOrders[0], 3);
    // Floats 7 and 8; each clip lacks the other's.
    ASSERT_EQ(set.floatCurveCount, 2u);
    EXPECT_EQ(set.floatCurves[0].attribute, 7u);
    EXPECT_EQ(Map(0).floatIndices[0], 4);
    EXPECT_EQ(Map(0).floatIndices[1], -1);
    EXPECT_EQ(Map(1).floatIndices[0], -1);
    EXPECT_EQ(Map(1).floatIndices[1], 0);
    EXPECT_EQ(Map(0).curveCount, 5u);
    EXPECT_EQ(Map(1).curveCount, 4u);
    // No clip binds a position or an object reference, so these tables are null rather than filled
    // with -1.
    EXPECT_EQ(Map(0).positionIndices, nullptr);
    EXPECT_EQ(Map(0).pptrIndices, nullptr);
    EXPECT_EQ(set.animationSet->mappingElementSize, 4);
}

TEST_F(AnimationSetTest, ConstancyAndTheValueLayout)
{
    struct Case
    {
        const char* name;
        float secondZ;
        bool constant;
    };
    // A property counts as constant only if its values agree across the clips within 1e-6. The
    // second value differs from 3 by about 5e-7, the third by about 2e-6.
    const Case cases[] = {
        {"equal in both clips", 3.0f, true},
        {"within 1e-6", 3.0000005f, true},
        {"beyond 1e-6", 3.000002f, false},
    };
    for (const Case& c : cases)
    {
        // Clip curves: an animated scale, then a constant position.
        const std::vector<GenericBinding> bindings = {Bind(3, kBindScale, TransformID()), Position(4)};
        // The scale streams curves 0 to 2, and the position takes curves 3 to 5 from the
        // constants. Only the z value can differ between the two clips.
        AnimationClip* first = MakeClip(bindings, 3, {1.0f, 2.0f, 3.0f});
        AnimationClip* second = MakeClip(bindings, 3, {1.0f, 2.0f, c.secondZ});
        const AnimationSetBindings& set = Build({first, second});
        ASSERT_EQ(set.transformCurveCount, 2u) << c.name;
        // Positions sort before scales.
        EXPECT_EQ(set.transformCurves[0].attribute, uint32_t(kBindPosition));
        if (c.constant)
        {
            // Still 2 although the position is constant: it sorts to index 0, ahead of the
            // animated scale at index 1, and firstConstant lies past the last animated property.
            EXPECT_EQ(set.firstConstant, 2) << c.name;
            ASSERT_EQ(set.constantValueCount, 3u);
            EXPECT_EQ(set.constantValues[0], 1.0f);
            // Exactly 3 in the second case too, so the stored value is the first clip's, not the
            // second's or an average.
            EXPECT_EQ(set.constantValues[2], 3.0f);
        }
        else
        {
            EXPECT_EQ(set.firstConstant, 2) << c.name;
            EXPECT_EQ(set.constantValueCount, 0u) << c.name;
        }
        // The position is not animated: the last animated curve ends at 3.
        EXPECT_EQ(Map(0).curveCount, c.constant ? 3u : 6u) << c.name;
        // These are the clip's own curve numbers, in binding order, while the set lists the
        // position first.
        EXPECT_EQ(Map(0).positionIndices[0], 3);
        EXPECT_EQ(Map(0).scaleIndices[0], 0);
    }

    // A constant first in sort order leaves firstConstant past the animated.
    AnimationClip* clip = MakeClip({Bind(3, kBindScale, TransformID()), Position(4)}, 3, {7.0f, 8.0f, 9.0f});
    const AnimationSetBindings& set = Build({clip});
    EXPECT_EQ(set.firstConstant, 2);
    const ValueArrayConstant* layout = set.animationSet->valueArrayConstant;
    ASSERT_EQ(layout->m_ValueArray.m_Count, 2u);
    // For transform entries the ID is the path, here that of Position(4).
    EXPECT_EQ(layout->m_ValueArray.begin()[0].m_ID, 4u);
    EXPECT_EQ(layout->m_ValueArray.begin()[0].m_Type, uint32_t(kValuePosition));
    EXPECT_EQ(layout->m_ValueArray.begin()[1].m_Type, uint32_t(kValueScale));
    // The index counts within one type, so the scale is 0 although it is the second entry.
    EXPECT_EQ(layout->m_ValueArray.begin()[1].m_Index, 0u);
}

TEST_F(AnimationSetTest, KindsListsAndValueEntries)
{
    const int32_t animator = TypeRecords::Animator.persistentTypeID;
    const uint32_t gravity = ComputeCrc32("GravityWeight");
    // Curves start at 0 for float 20, 1 for the muscle, 2 for the object reference, 3 for the
    // gravity weight, 4 for the position, 7 for attribute 9 and 8 for the Euler rotation. The
    // muscle and attribute 9 take a curve each, so leaving either out of the count would shift
    // what follows.
    AnimationClip* clip = MakeClip({Float(20), Bind(0, 3, animator, 8), Bind(1, 30, 114, 0, 1), Float(gravity),
                                    Position(2), Bind(2, 9, TransformID()), Euler(2, 1)},
                                   13);
    clip->GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(77));
    const AnimationSetBindings& set = Build({clip, nullptr});
    // The muscle binding is in no list.
    ASSERT_EQ(set.floatCurveCount, 2u);
    ASSERT_EQ(set.pptrCurveCount, 1u);
    ASSERT_EQ(set.transformCurveCount, 3u);
    EXPECT_EQ(set.pptrCurves[0].attribute, 30u);
    const ValueArrayConstant* layout = set.animationSet->valueArrayConstant;
    ASSERT_EQ(layout->m_ValueArray.m_Count, 6u);
    const ValueConstant* entries = layout->m_ValueArray.begin();
    // Floats come first, then object references, then transforms. The first two kinds are
    // identified by attribute, transforms by path, and the index restarts with each type.
    const ValueConstant expected[] = {
        {set.floatCurves[0].attribute, kValueFloat, 0},
        {set.floatCurves[1].attribute, kValueFloat, 1},
        {30, kValueInt, 0},
        {2, kValuePosition, 0},
        {2, kValueQuaternion, 0},
        // Attribute 9 of a transform belongs to no kind.
        {2, 10, 0},
    };
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(entries[i].m_ID, expected[i].m_ID) << i;
        EXPECT_EQ(entries[i].m_Type, expected[i].m_Type) << i;
        EXPECT_EQ(entries[i].m_Index, expected[i].m_Index) << i;
    }
    // The place of the gravity weight depends on how its hash sorts against 20, so it is looked up
    // instead of assumed.
    const int32_t gravityIndex = set.floatCurves[0].attribute == gravity ? 0 : 1;
    EXPECT_EQ(set.animationSet->gravityWeightIndex, gravityIndex);
    EXPECT_EQ(Map(0).floatIndices[gravityIndex], 3);
    EXPECT_EQ(Map(0).pptrIndices[0], 2);
    EXPECT_EQ(Map(0).positionIndices[0], 4);
    EXPECT_EQ(Map(0).eulerIndices[0], 8);
    EXPECT_EQ(Map(0).eulerRotationOrders[0], 1);
    EXPECT_EQ(Map(0).pptrCurveMappingCount, 1u);
    EXPECT_EQ(Map(0).pptrCurveMapping[0].GetInstanceID(), 77);
    // The null slot keeps nothing.
    EXPECT_EQ(Map(1).clip, nullptr);
    EXPECT_EQ(Map(1).floatIndices, nullptr);
    EXPECT_FALSE(set.animationSet->hasRootCurves);
}

TEST_F(AnimationSetTest, CurveCountCoversTheMuscleSlots)
{
    // Without a muscle slot only curve 0, the streamed one, would count. Slot 40 reads curve 2, so
    // the count must reach 2 + 1 = 3 even though that curve is constant.
    AnimationClip* clip = MakeClip({Float(1), Float(2), Float(3)}, 1, {0.0f, 0.0f});
    clip->GetMuscleClip()->m_IndexArray[40] = 2;
    Build({clip});
    EXPECT_EQ(Map(0).curveCount, 3u);

    // A clip feeding the first motion slot carries root motion.
    AnimationClip* moving = MakeClip({Float(1)}, 1);
    moving->GetMuscleClip()->m_IndexArray[0] = 0;
    const AnimationSetBindings& set = Build({clip, moving});
    EXPECT_TRUE(set.animationSet->hasRootCurves);
    EXPECT_EQ(Map(1).curveCount, 1u);
}

TEST_F(AnimationSetTest, ClipsWithoutMuscleDataKeepOnlyTheirPointer)
{
    AnimationClip& plain = NewClip("Plain");
    // This binding must not reach the set: the clip has no muscle data, so only float 6 is listed
    // below.
    plain.GetBindingConstant().genericBindings.push_back(Float(5));
    AnimationClip* muscled = MakeClip({Float(6)}, 1);
    AnimationClip* clips[] = {&plain, muscled};
    const AnimationSetBindings& set = Build({clips[0], clips[1]});
    EXPECT_EQ(Map(0).clip, &plain);
    EXPECT_EQ(Map(0).floatIndices, nullptr);
    EXPECT_EQ(Map(0).curveCount, 0u);
    ASSERT_EQ(set.floatCurveCount, 1u);
    EXPECT_EQ(set.floatCurves[0].attribute, 6u);
}

TEST_F(AnimationSetTest, AnEmptyList)
{
    // An empty list still yields a set with an animation set and a value array; only the lists
    // inside are null.
    const AnimationSetBindings& set = Build({});
    EXPECT_EQ(set.floatCurveCount + set.pptrCurveCount + set.transformCurveCount + set.constantValueCount, 0u);
    EXPECT_EQ(set.floatCurves, nullptr);
    EXPECT_EQ(set.constantValues, nullptr);
    EXPECT_EQ(set.firstConstant, 0);
    EXPECT_EQ(set.animationSet->clipCount, 0u);
    EXPECT_EQ(set.animationSet->gravityWeightIndex, -1);
    EXPECT_EQ(set.animationSet->valueArrayConstant->m_ValueArray.m_Count, 0u);
}

TEST_F(AnimationSetTest, ManyClipsUseTemporaryMemory)
{
    std::vector<AnimationClip*> clips;
    for (uint32_t i = 0; i < 300; ++i)
        clips.push_back(MakeClip({Float(100 + i % 7), Position(i % 5)}, 4));
    const AnimationSetBindings& set = Build(clips);
    EXPECT_EQ(set.animationSet->clipCount, 300u);
    EXPECT_EQ(set.floatCurveCount, 7u);
    EXPECT_EQ(set.transformCurveCount, 5u);
    // Clip 299 binds attribute 105 and path 4. Sorting by attribute and path makes the remainders
    // 5 and 4 the property indices too.
    EXPECT_EQ(Map(299).floatIndices[299 % 7], 0);
    EXPECT_EQ(Map(299).positionIndices[299 % 5], 1);
}

TEST_F(AnimationSetTest, AClipBeyondTheSixteenBitTablesIsLeftOut)
{
    std::vector<GenericBinding> many;
    // 8200 quaternions need 32800 curves, more than the 32767 a signed 16-bit index can hold.
    for (uint32_t i = 0; i < 8200; ++i)
        many.push_back(Quaternion(i));
    AnimationClip* huge = MakeClip(many, 8200 * 4, {}, "Huge");
    AnimationClip* fine = MakeClip({Float(3)}, 1);
    // Must exist before Build, which writes the message.
    LogCapture log;
    const AnimationSetBindings& set = Build({huge, fine});
    EXPECT_EQ(log.Count("Animation clip 'Huge' has more curves than an animator can route; it is left out"), 1u);
    // The clip keeps its slot and pointer but gets no tables, and its bindings stay out of the
    // set. The clip after it is mapped as usual.
    EXPECT_EQ(Map(0).clip, huge);
    EXPECT_EQ(Map(0).quaternionIndices, nullptr);
    EXPECT_EQ(set.transformCurveCount, 0u);
    ASSERT_EQ(set.floatCurveCount, 1u);
    EXPECT_EQ(Map(1).floatIndices[0], 0);
}
} // namespace animationsetbindingstests
