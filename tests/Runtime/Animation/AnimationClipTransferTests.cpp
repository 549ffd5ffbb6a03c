#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace AnimationTests;

dynamic_array<uint8_t> WriteClip(AnimationClip& clip, TransferOptionFlags flags = kNoTransferOptions)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(flags);
    writer.GetCacheWriter().Begin(cacher);
    clip.VirtualTransfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

template <class Reader> uint64_t ReadClip(AnimationClip& clip, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    Reader reader(kNoTransferOptions);
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    clip.VirtualTransfer(reader);
    return reader.GetCacheReader().End();
}

// Writes a record alone, with an allocator for what it creates.
template <class T> dynamic_array<uint8_t> WriteRecord(T& value, kinova::memory::Allocator* allocator = nullptr)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(kNoTransferOptions);
    writer.SetUserData(allocator);
    writer.GetCacheWriter().Begin(cacher);
    value.Transfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

KeyframeTpl<Quaternionf> QuatKey(float time, Quaternionf value)
{
    KeyframeTpl<Quaternionf> key;
    key.time = time;
    key.value = value;
    key.inSlope = Quaternionf(0.5f, -0.5f, 0.25f, 0.0f);
    key.outSlope = key.inSlope;
    return key;
}

class ClipTransferTest : public ClipTest
{
protected:
    AnimationClip& MakeRichClip()
    {
        AnimationClip& clip = NewClip("Rich");
        QuaternionCurve rotation;
        rotation.path = "Hips/Spine";
        rotation.curve.InsertKey(QuatKey(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
        rotation.curve.InsertKey(QuatKey(0.5f, Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f)));
        clip.m_RotationCurves.push_back(rotation);
        Vector3Curve position;
        position.path = "Hips";
        KeyframeTpl<Vector3f> key;
        key.value = Vector3f(1.0f, 2.0f, 3.0f);
        position.curve.InsertKey(key);
        clip.m_PositionCurves.push_back(position);
        clip.m_EulerCurves.push_back(position);
        clip.m_ScaleCurves.push_back(position);
        FloatCurve value;
        value.path = "Light";
        value.attribute = "m_Intensity";
        value.classID = &TypeRecords::Animator;
        value.curve.InsertKey(KeyframeTpl<float>(0.25f, 4.0f));
        clip.m_FloatCurves.push_back(value);
        PPtrCurve sprite;
        sprite.path = "Body";
        sprite.attribute = "m_Sprite";
        sprite.curve.push_back(PPtrKeyframe{0.5f, PPtr<Object>(clip.GetInstanceID())});
        clip.m_PPtrCurves.push_back(sprite);
        AnimationEvent event;
        event.time = 0.75f;
        event.functionName = "Step";
        event.data = "left";
        event.intParameter = 7;
        clip.m_Events.push_back(event);
        GenericBinding binding;
        binding.path = 11;
        binding.attribute = 22;
        binding.typeID = 95;
        binding.isPPtrCurve = 1;
        clip.GetBindingConstant().genericBindings.push_back(binding);
        clip.GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(clip.GetInstanceID()));
        clip.m_SampleRate = 30.0f;
        clip.m_WrapMode = 12345;
        clip.m_Bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
        return clip;
    }
};

TEST_F(ClipTransferTest, AFreshClipWritesItsFixedLayout)
{
    AnimationClip& clip = NewClip("");
    EXPECT_EQ(WriteClip(clip).size(), 1916u);
    // The writer gave the clip its constant; alone it takes its share.
    ASSERT_NE(clip.GetMuscleClipPointer(), nullptr);
    EXPECT_EQ(WriteRecord(*clip.GetMuscleClipPointer(), &clip.GetClipAllocator()).size(), 1832u);

    // Three bools, one pad byte; a name of 5 letters pads 3 bytes, of 4 none.
    struct Case
    {
        const char* name;
        size_t size;
    };
    for (const Case& c : {Case{"Walks", 1916u + 8u}, Case{"Walk", 1916u + 4u}})
    {
        SCOPED_TRACE(c.name);
        AnimationClip& named = NewClip(c.name);
        const dynamic_array<uint8_t> bytes = WriteClip(named);
        EXPECT_EQ(bytes.size(), c.size);
        const size_t flags = 4 + ((std::strlen(c.name) + 3) & ~size_t(3));
        EXPECT_EQ(bytes[flags + 3], 0);
    }

    Vector3Curve curve;
    curve.curve.InsertKey(KeyframeTpl<Vector3f>());
    KeyframeTpl<Vector3f> second;
    second.time = 1.0f;
    curve.curve.InsertKey(second);
    // 4 + 80 before the three ints, then an empty path.
    EXPECT_EQ(WriteRecord(curve).size(), 4u + 80u + 12u + 4u);
    GenericBinding binding;
    EXPECT_EQ(WriteRecord(binding).size(), 28u);
}

TEST_F(ClipTransferTest, TheTypeTreeCarriesTheVersionsAndFlags)
{
    AnimationClip& clip = NewClip("Tree");
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    clip.VirtualTransfer(builder);
    EXPECT_EQ(tree.Root().Node().m_Version, 6);
    EXPECT_STREQ(tree.Root().Type(), "AnimationClip");
    struct Case
    {
        const char* path;
        const char* type;
        int version;
    };
    const Case cases[] = {
        {"m_MuscleClip", "ClipMuscleConstant", 3},
        {"m_ClipBindingConstant.genericBindings.Array.data", "GenericBinding", 2},
        {"m_FloatCurves.Array.data.curve", "AnimationCurve", 2},
        {"m_FloatCurves.Array.data.curve.m_Curve.Array.data", "Keyframe", 2},
        {"m_MuscleClip.m_DeltaPose", "HumanPose", 1},
        {"m_MuscleClip.m_Clip.data", "Clip", 1},
        {"m_Events.Array.data", "AnimationEvent", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const TypeTreeCursor node = tree.Root().FindByPath(c.path);
        ASSERT_TRUE(node.IsValid());
        EXPECT_STREQ(node.Type(), c.type);
        EXPECT_EQ(node.Node().m_Version, c.version);
    }
    EXPECT_NE(tree.Root().FindByPath("m_MuscleClip.m_AverageSpeed").Node().m_MetaFlag & 0x200000u, 0u);
    EXPECT_NE(tree.Root().FindByPath("m_MuscleClip.m_StartX.q").Node().m_MetaFlag & 0x200000u, 0u);
    EXPECT_NE(tree.Root().FindByPath("m_Compressed").Node().m_MetaFlag & 0x10u, 0u);
    EXPECT_EQ(tree.Root().FindByPath("m_MuscleClip.m_IndexArray").Type(), std::string("staticvector"));
    EXPECT_TRUE(tree.Root().FindByPath("m_CompressedRotationCurves").IsValid());

    // The reachability pass leaves the packed curves of a compressed clip out.
    clip.m_Compressed = true;
    TypeTree skipped;
    TypeTreeBuilder skipping(skipped, kTransferSkipCompressedRotationCurves);
    clip.VirtualTransfer(skipping);
    EXPECT_FALSE(skipped.Root().FindByPath("m_CompressedRotationCurves").IsValid());
}

TEST_F(ClipTransferTest, ARichClipRoundTripsThroughTheBinaryReader)
{
    AnimationClip& clip = MakeRichClip();
    dynamic_array<uint8_t> bytes = WriteClip(clip);
    AnimationClip& read = NewClip("Read");
    EXPECT_EQ(ReadClip<BinaryStreamReader>(read, bytes), bytes.size());
    EXPECT_STREQ(read.GetName(), "Rich");
    ASSERT_EQ(read.m_RotationCurves.size(), 1u);
    EXPECT_EQ(read.m_RotationCurves[0].path, core::string("Hips/Spine"));
    ASSERT_EQ(read.m_RotationCurves[0].curve.GetKeyCount(), 2);
    EXPECT_EQ(read.m_RotationCurves[0].curve.GetKey(1).value.y, 0.7071068f);
    ASSERT_EQ(read.m_FloatCurves.size(), 1u);
    EXPECT_EQ(read.m_FloatCurves[0].classID, &TypeRecords::Animator);
    EXPECT_EQ(read.m_FloatCurves[0].attribute, core::string("m_Intensity"));
    ASSERT_EQ(read.m_PPtrCurves.size(), 1u);
    // A clone carries the instance ID itself.
    EXPECT_EQ(read.m_PPtrCurves[0].curve[0].value.GetInstanceID(), clip.GetInstanceID());
    ASSERT_EQ(read.m_Events.size(), 1u);
    EXPECT_EQ(read.m_Events[0].functionName, core::string("Step"));
    EXPECT_EQ(read.m_Events[0].intParameter, 7);
    ASSERT_EQ(read.GetBindingConstant().genericBindings.size(), 1u);
    EXPECT_EQ(read.GetBindingConstant().genericBindings[0].typeID, 95);
    EXPECT_EQ(read.m_WrapMode, 12345);
    EXPECT_EQ(read.m_SampleRate, 30.0f);
    EXPECT_EQ(read.m_Bounds.GetExtent().z, 6.0f);
    // Written again, the read clip gives the same bytes.
    dynamic_array<uint8_t> again = WriteClip(read);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST_F(ClipTransferTest, ACompressedClipStoresPackedCurvesAndReadsThemDecoded)
{
    AnimationClip& clip = MakeRichClip();
    clip.m_Compressed = true;
    dynamic_array<uint8_t> bytes = WriteClip(clip);
    AnimationClip& read = NewClip("Read");
    EXPECT_EQ(ReadClip<BinaryStreamReader>(read, bytes), bytes.size());
    ASSERT_EQ(read.m_RotationCurves.size(), 1u);

    CompressedAnimationCurve packed;
    packed.CompressQuatCurve(clip.m_RotationCurves[0]);
    QuaternionCurve decoded;
    ASSERT_TRUE(packed.DecompressQuatCurve(decoded));
    ASSERT_EQ(read.m_RotationCurves[0].curve.GetKeyCount(), decoded.curve.GetKeyCount());
    for (int i = 0; i < decoded.curve.GetKeyCount(); ++i)
    {
        EXPECT_EQ(read.m_RotationCurves[0].curve.GetKey(i).time, decoded.curve.GetKey(i).time);
        EXPECT_EQ(read.m_RotationCurves[0].curve.GetKey(i).value.y, decoded.curve.GetKey(i).value.y);
    }
    // The plain list right after the flags is written empty.
    const size_t rotationCount = 4 + 4 + 4;
    EXPECT_EQ(bytes[rotationCount], 0);

    // An uncompressed reader of the same clip drops a stored packed list.
    clip.m_Compressed = false;
    dynamic_array<uint8_t> plain = WriteClip(clip);
    AnimationClip& plainRead = NewClip("Plain");
    EXPECT_EQ(ReadClip<BinaryStreamReader>(plainRead, plain), plain.size());
    EXPECT_EQ(plainRead.m_RotationCurves.size(), 1u);
}

TEST_F(ClipTransferTest, AMuscleClipThatNamesMissingValuesIsNotPlayed)
{
    AnimationClip& clip = NewClip("Muscles");
    WriteClip(clip);
    ClipMuscleConstant* constant = clip.GetMuscleClipPointer();
    ASSERT_NE(constant, nullptr);
    clip.SetMuscleClip(constant, 1832);
    constant->m_IndexArray[42] = 3;
    dynamic_array<uint8_t> bytes = WriteClip(clip);
    LogEntries log;
    AnimationClip& read = NewClip("Read");
    EXPECT_EQ(ReadClip<BinaryStreamReader>(read, bytes), bytes.size());
    EXPECT_EQ(read.GetMuscleClip(), nullptr);
    EXPECT_EQ(log.Count("muscle clip refers to values"), 1u);
    // Its bytes stay for writing.
    dynamic_array<uint8_t> again = WriteClip(read);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST_F(ClipTransferTest, AStaticArrayStoredLongerThanItsCapacityIsConsumed)
{
    // A hand pose: grab transform, then 25 stored entries where 20 fit.
    Bytes stored;
    for (int i = 0; i < 10; ++i)
        stored.F32(i == 6 || i >= 7 ? 1.0f : 0.0f);
    stored.U32(25);
    for (int i = 0; i < 25; ++i)
        stored.F32(float(i));
    stored.F32(0.5f).F32(0.25f).F32(0.125f).F32(2.0f);
    dynamic_array<uint8_t> bytes = stored.Array();
    kinova::HandPose pose;
    EXPECT_EQ(ReadFromBytes<BinaryStreamReader>(pose, bytes), bytes.size());
    EXPECT_EQ(pose.m_DoFArray[19], 19.0f);
    EXPECT_EQ(pose.m_Override, 0.5f);
    EXPECT_EQ(pose.m_Grab, 2.0f);
}
} // namespace
