/*
 * Checks that an animation clip survives its one transfer routine, VirtualTransfer, whichever
 * visitor drives it: a binary writer, plain and byte-swapped readers, a reader that converts by a
 * type tree, a tree builder or a reference remapper. Small helpers wrap these visitors; a typical
 * test fills a clip, writes it to bytes, perhaps patches the bytes or the tree, reads them into a
 * second clip and compares fields, consumed length and a second write. A fresh clip gets its
 * muscle clip constant during its first write, so tests that edit the constant write once
 * beforehand and drop the result. Byte offsets are worked out by hand from the stored layout, so a
 * field added to the transfer shifts them.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "fuzz/AnimationClipExercise.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tools/DataBuilder/AnimationClipWriter.h"
#include "tools/DataBuilder/MuscleClipBuilder.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace AnimationTests;

// Runs the clip's own transfer with a binary writer and returns what it wrote. The clip is not
// const because writing can change it: a clip without a muscle clip constant has one afterwards.
dynamic_array<uint8_t> WriteClip(AnimationClip& clip, TransferOptionFlags flags = kNoTransferOptions)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(flags);
    writer.GetCacheWriter().Begin(cacher);
    clip.VirtualTransfer(writer);
    // The cached writer has to be completed before the array is used, since callers compare its
    // exact size and contents.
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// The reader type selects native or swapped byte order over the same transfer. The result of End()
// is how far the reader got, so a caller that compares it with bytes.size() proves that no field
// was skipped or read twice. The array is taken by non-const reference, which is why tests holding
// const bytes make a copy first.
template <class Reader>
uint64_t ReadClip(AnimationClip& clip, dynamic_array<uint8_t>& bytes, TransferOptionFlags flags = kNoTransferOptions)
{
    MemoryCacheReader cacher(bytes);
    Reader reader(flags);
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    clip.VirtualTransfer(reader);
    return reader.GetCacheReader().End();
}

// The bytes of the stored name: length, letters, padding.
size_t NameBytes(const AnimationClip& clip)
{
    // Adding 3 and clearing the low two bits rounds the letters up to a multiple of four: "Walks"
    // gives 4 + 8 = 12, "Rich" gives 4 + 4 = 8, and an empty name gives just the 4 bytes of its
    // length.
    return 4 + ((std::strlen(clip.GetName()) + 3) & ~size_t(3));
}

// Builds the tree by passing a builder through the same transfer that writes the bytes, so tree
// and bytes agree if the clip's state and the flags are the same for both. Tests then edit
// versions and names in this tree to make current bytes pass for older ones.
std::shared_ptr<TypeTree> BuildClipTree(AnimationClip& clip, TransferOptionFlags flags = kNoTransferOptions)
{
    auto tree = std::make_shared<TypeTree>();
    TypeTreeBuilder builder(*tree, flags);
    clip.VirtualTransfer(builder);
    return tree;
}

// Reads by the stored tree rather than by the current layout: fields are matched by name, and a
// field the tree lacks keeps the value the clip already had. Tests preset fields before the call
// to tell a value that was read from one that was left alone.
uint64_t ReadConverting(AnimationClip& clip, const TypeTree& tree, const dynamic_array<uint8_t>& bytes,
                        TransferOptionFlags flags = kNoTransferOptions)
{
    // ConvertingRead takes its bytes by move, so a copy is handed over and the caller's array can
    // serve further reads.
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes.begin(), bytes.end());
    ConvertingRead read(tree, std::move(copy), flags);
    clip.VirtualTransfer(read.reader);
    return read.End();
}

// Records every reference it is shown; answers fixed.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    explicit RecordingFunctor(int32_t answer) : m_Answer(answer) {}
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        // The order of entries is the order in which the transfer reaches the references, and the
        // reference test compares that order as well as the flags.
        seen.emplace_back(instanceID, metaFlags);
        return m_Answer;
    }
    std::vector<std::pair<int32_t, TransferMetaFlags>> seen;

private:
    int32_t m_Answer;
};

// Writes a record alone, with an allocator for what it creates.
template <class T> dynamic_array<uint8_t> WriteRecord(T& value, kinova::memory::Allocator* allocator = nullptr)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(kNoTransferOptions);
    // The allocator must be in place before the transfer starts, because a muscle clip constant
    // creates its missing parts while it is being written. Records that create nothing leave it
    // null.
    writer.SetUserData(allocator);
    writer.GetCacheWriter().Begin(cacher);
    value.Transfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// A start and stop per value of the clip, as a consistent constant has them.
void AddValueDeltas(ClipMuscleConstant& muscle, kinova::memory::Allocator& allocator)
{
    // The count is taken from the clip's curve data, so the streamed and dense curve counts have
    // to be set before this call. Two dense curves, for example, need two deltas, and a slot that
    // names value 1 is then within range.
    const uint32_t count = uint32_t(muscle.m_Clip->GetValueCount());
    auto* deltas = static_cast<kinova::ValueDelta*>(allocator.Allocate(count * sizeof(kinova::ValueDelta), 4));
    std::uninitialized_default_construct_n(deltas, count);
    muscle.m_ValueArrayDelta.m_Count = count;
    muscle.m_ValueArrayDelta.m_Data.Set(deltas);
}

// Time and value vary, while the slopes are the same for each key. They are not zero, so slopes
// lost or mixed up in a round trip change the bytes.
KeyframeTpl<Quaternionf> QuatKey(float time, Quaternionf value)
{
    KeyframeTpl<Quaternionf> key;
    key.time = time;
    key.value = value;
    key.inSlope = Quaternionf(0.5f, -0.5f, 0.25f, 0.0f);
    key.outSlope = key.inSlope;
    return key;
}

// Fixture for the tests below. It adds the converting reader's set-up to that of the base fixture
// and offers one clip that has an entry in each kind of curve list.
class ClipTransferTest : public ClipTest
{
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the one of the base class, so the base set-up runs only
        // because it is called here.
        ClipTest::SetUpTestSuite();
        EnsureConvertingReaderReady();
    }

    // Puts one entry in each plain curve list, the event list and both binding lists, with values
    // that are easy to recognise after a read. References point at the clip's own instance ID, so
    // no second object is needed. Several tests rely on the details: the name "Rich" takes 8
    // stored bytes, the rotation curve has two keys, and the float curve is at index 0.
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
        // The same one-key curve serves the position, Euler and scale lists.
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
        // Not a usual wrap mode, but a number whose bytes differ, so a wrong byte order would show
        // up. It also proves that the value is stored as it is and not clamped.
        clip.m_WrapMode = 12345;
        // The second vector is the extent, which is why the round trip expects an extent of 6 in
        // z.
        clip.m_Bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
        return clip;
    }
};

TEST_F(ClipTransferTest, AFreshClipWritesItsFixedLayout)
{
    AnimationClip& clip = NewClip("");
    // The sum is 4 for the empty name, 4 for the flags and their pad, 7 * 4 for the empty curve
    // lists, 32 for sample rate, wrap mode and bounds, 4 for the muscle clip size, 1832 for the
    // constant and 3 * 4 for the empty binding, mapping and event lists: 1916.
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
        // The offset just past the name, where the bools start. For "Walks" it is 12, so the pad
        // byte checked is byte 15; for "Walk" it is 8 and the pad is byte 11.
        const size_t flags = 4 + ((std::strlen(c.name) + 3) & ~size_t(3));
        EXPECT_EQ(bytes[flags + 3], 0);
    }

    Vector3Curve curve;
    curve.curve.InsertKey(KeyframeTpl<Vector3f>());
    KeyframeTpl<Vector3f> second;
    second.time = 1.0f;
    // Each vector key takes 40 bytes, 4 for the time and 12 each for value, in slope and out
    // slope, so two keys give the 80.
    curve.curve.InsertKey(second);
    // 4 + 80 before the three ints, then an empty path.
    EXPECT_EQ(WriteRecord(curve).size(), 4u + 80u + 12u + 4u);
    GenericBinding binding;
    EXPECT_EQ(WriteRecord(binding).size(), 28u);

    // A clone carries the instance ID, then 8 zero bytes.
    PPtrKeyframe key{0.5f, PPtr<Object>(clip.GetInstanceID())};
    const dynamic_array<uint8_t> keyBytes = WriteRecord(key);
    ASSERT_EQ(keyBytes.size(), 16u);
    int32_t id = 0;
    std::memcpy(&id, &keyBytes[4], 4);
    EXPECT_EQ(id, clip.GetInstanceID());
    EXPECT_EQ(std::vector<uint8_t>(keyBytes.begin() + 8, keyBytes.end()), std::vector<uint8_t>(8, 0));
}

// Stored versions and type names are what a later reader uses to decide on conversions. A change
// here without a matching conversion would make existing data read wrongly, so the test fixes them
// node by node.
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
    // In these paths "Array.data" steps from a list to its element, and the "data" after m_Clip
    // steps through the pointer to the record it refers to.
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
        // An assertion rather than an expectation, because the lines after it read from the node.
        ASSERT_TRUE(node.IsValid());
        EXPECT_STREQ(node.Type(), c.type);
        EXPECT_EQ(node.Node().m_Version, c.version);
    }
    EXPECT_NE(tree.Root().FindByPath("m_MuscleClip.m_AverageSpeed").Node().m_MetaFlag & 0x200000u, 0u);
    EXPECT_NE(tree.Root().FindByPath("m_MuscleClip.m_StartX.q").Node().m_MetaFlag & 0x200000u, 0u);
    EXPECT_NE(tree.Root().FindByPath("m_Compressed").Node().m_MetaFlag & 0x10u, 0u);
    // Comparing with a std::string compares the letters; two plain character pointers would be
    // compared by address.
    EXPECT_EQ(tree.Root().FindByPath("m_MuscleClip.m_IndexArray").Type(), std::string("staticvector"));
    // The clip is not compressed here, yet the node is present: without the skip flag the packed
    // list is part of the layout and is stored empty.
    EXPECT_TRUE(tree.Root().FindByPath("m_CompressedRotationCurves").IsValid());

    // The reachability pass leaves the packed curves of a compressed clip out.
    clip.m_Compressed = true;
    TypeTree skipped;
    TypeTreeBuilder skipping(skipped, kTransferSkipCompressedRotationCurves);
    clip.VirtualTransfer(skipping);
    EXPECT_FALSE(skipped.Root().FindByPath("m_CompressedRotationCurves").IsValid());
}

// Compares chosen fields one by one for a readable failure, then the whole second write, which
// also covers the fields not named here.
TEST_F(ClipTransferTest, ARichClipRoundTripsThroughTheBinaryReader)
{
    AnimationClip& clip = MakeRichClip();
    dynamic_array<uint8_t> bytes = WriteClip(clip);
    AnimationClip& read = NewClip("Read");
    EXPECT_EQ(ReadClip<BinaryStreamReader>(read, bytes), bytes.size());
    // The name comes from the stream and replaces "Read".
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

TEST_F(ClipTransferTest, LongCurvesAndSamplesAcrossBlocksReadBackWhole)
{
    // Key arrays and dense samples many blocks long, at offsets that paths of
    // different lengths shift; read twice over one clip, as a reload does.
    AnimationClip& clip = NewClip("Long");
    // Curve c has 20 + 7 * c float keys and a path of 3 * c + 1 letters. The last one, c = 11, has
    // 97 keys, and its key 96 holds 11 * 100 + 96 = 1196, the value checked after the read.
    for (int c = 0; c < 12; ++c)
    {
        FloatCurve curve;
        curve.path = std::string(size_t(c) * 3 + 1, 'p').c_str();
        curve.attribute = "m_LocalPosition.x";
        for (int k = 0; k < 20 + 7 * c; ++k)
            curve.curve.InsertKey(KeyframeTpl<float>(float(k) * 0.25f, float(c * 100 + k)));
        clip.m_FloatCurves.push_back(curve);
        QuaternionCurve rotation;
        rotation.path = curve.path;
        for (int k = 0; k < 5 + 3 * c; ++k)
            rotation.curve.InsertKey(QuatKey(float(k) * 0.5f, Quaternionf(0.0f, float(k) * 0.01f, 0.0f, 1.0f)));
        clip.m_RotationCurves.push_back(rotation);
    }
    // Written just so that the clip gets its constant, which the builder then fills.
    WriteClip(clip);
    ClipMuscleConstant& muscle = *clip.GetMuscleClipPointer();
    MuscleClipDescription d;
    d.streamedCurveCount = 2;
    // Frame 0 holds a key for each of the two streamed curves, given as curve index and four
    // coefficients. Streamed curves are values 0 and 1, so the single dense curve is value 2.
    d.frames = {{0.0f, {{0, 1, 2, 3, 4}, {1, 5, 6, 7, 8}}}};
    d.denseCurveCount = 1;
    d.sampleRate = 30;
    for (int i = 0; i < 700; ++i)
        d.denseSamples.push_back(float(i) * 0.5f);
    // Pairs of muscle slot and value: slot 7 plays value 0 and slot 42 plays value 2, the dense
    // curve.
    d.slots = {{7, 0}, {42, 2}};
    ASSERT_TRUE(BuildMuscleClip(muscle, d, clip.GetClipAllocator()));
    // The number is the muscle clip size that the clip stores along with the constant. The 700
    // samples alone take 2800 bytes of it.
    clip.SetMuscleClip(&muscle, 8192);
    const dynamic_array<uint8_t> bytes = WriteClip(clip);

    AnimationClip& read = NewClip("Read");
    // The second pass reads into a clip that is already full. The count of 12 then shows that
    // lists are replaced and not appended to.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        dynamic_array<uint8_t> input = bytes;
        EXPECT_EQ(ReadClip<BinaryStreamReader>(read, input), bytes.size());
        ASSERT_EQ(read.m_FloatCurves.size(), 12u);
        EXPECT_EQ(read.m_FloatCurves[11].curve.GetKeyCount(), 97);
        EXPECT_EQ(read.m_FloatCurves[11].curve.GetKey(96).value, 1196.0f);
        EXPECT_EQ(read.m_RotationCurves[11].path, clip.m_RotationCurves[11].path);
        ASSERT_NE(read.GetMuscleClip(), nullptr);
        const kinova::BlobArray<float>& samples = read.GetMuscleClip()->m_Clip->m_DenseClip.m_SampleArray;
        ASSERT_EQ(samples.size(), 700u);
        // Sample 699 is 699 * 0.5 = 349.5, the last one, so a sample array cut short or shifted
        // between blocks is noticed.
        EXPECT_EQ(samples.begin()[699], 349.5f);
        const dynamic_array<uint8_t> again = WriteClip(read);
        EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
}

// Packing loses precision, so the curves read back are not compared with the source. The expected
// keys come from packing and unpacking the same curve directly; both paths do the same arithmetic,
// which is why exact equality holds.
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

// Separates the two accessors: GetMuscleClip gives a constant that can be played and is null after
// a refused read, while GetMuscleClipPointer and the writer go on using the data that was read.
TEST_F(ClipTransferTest, AMuscleClipThatNamesMissingValuesIsNotPlayed)
{
    AnimationClip& clip = NewClip("Muscles");
    WriteClip(clip);
    ClipMuscleConstant* constant = clip.GetMuscleClipPointer();
    ASSERT_NE(constant, nullptr);
    clip.SetMuscleClip(constant, 1832);
    // The constant has no curves at this point, so no value 3 exists for slot 42 to name.
    constant->m_IndexArray[42] = 3;
    dynamic_array<uint8_t> bytes = WriteClip(clip);
    LogEntries log;
    AnimationClip& read = NewClip("Read");
    // A refused muscle clip is still read to its end. The reader has to consume it, or the
    // bindings and events stored behind it would be read from the wrong place.
    EXPECT_EQ(ReadClip<BinaryStreamReader>(read, bytes), bytes.size());
    EXPECT_EQ(read.GetMuscleClip(), nullptr);
    EXPECT_EQ(log.Count("muscle clip refers to values"), 1u);
    // Its bytes stay for writing.
    dynamic_array<uint8_t> again = WriteClip(read);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Sample data that would reach outside the clip's records is refused at the
// read: one error naming the clip, no muscle clip to play, the bytes kept.
TEST_F(ClipTransferTest, AMuscleClipWhoseSamplesDoNotFitIsNotPlayed)
{
    struct Case
    {
        const char* name;
        // Each case damages the description in one respect. The lambdas capture nothing, so they
        // convert to plain function pointers.
        void (*change)(MuscleClipDescription&);
        bool played;
        // The default is the message shared by most refusals; a case names its own message where
        // the streamed keys are at fault.
        const char* error = "its muscle clip refers to values it does not hold";
    };
    const Case cases[] = {
        {"whole", [](MuscleClipDescription&) {}, true},
        {"a key of a curve the stream lacks", [](MuscleClipDescription& d) { d.frames[0].keys[0].curve = 2; }, false,
         "its streamed keys do not fit their stream"},
        {"dense samples short of their frames",
         [](MuscleClipDescription& d)
         {
             // Three samples for two curves do not fill whole frames, as each frame needs one
             // sample per curve.
             d.denseCurveCount = 2;
             d.denseSamples = {1, 2, 3};
         },
         false},
        {"a slot past the deltas", [](MuscleClipDescription& d) { d.deltas.resize(2); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = NewClip("Sampled");
        WriteClip(clip);
        ClipMuscleConstant& muscle = *clip.GetMuscleClipPointer();
        MuscleClipDescription d;
        d.streamedCurveCount = 2;
        d.frames = {{0.0f, {{0, 1, 2, 3, 4}, {1, 5, 6, 7, 8}}}};
        d.denseCurveCount = 1;
        d.sampleRate = 30;
        d.denseSamples = {1, 2};
        d.slots = {{7, 0}, {42, 2}};
        // The change has to come before the build, so that the bytes carry the damage and the
        // check on reading is what finds it.
        c.change(d);
        ASSERT_TRUE(BuildMuscleClip(muscle, d, clip.GetClipAllocator()));
        clip.SetMuscleClip(&muscle, 2400);
        const dynamic_array<uint8_t> bytes = WriteClip(clip);
        // Created after the write, so the entries counted below come from the read.
        LogEntries log;
        AnimationClip& read = NewClip("Read");
        dynamic_array<uint8_t> input = bytes;
        EXPECT_EQ(ReadClip<BinaryStreamReader>(read, input), bytes.size());
        EXPECT_EQ(read.GetMuscleClip() != nullptr, c.played);
        EXPECT_EQ(log.entries.size(), c.played ? 0u : 1u);
        // The message carries the name from the stream and not "Read", because the name has been
        // read by the time the muscle clip is checked.
        EXPECT_EQ(log.Count((std::string("Animation clip 'Sampled': ") + c.error).c_str()), c.played ? 0u : 1u);
        const dynamic_array<uint8_t> again = WriteClip(read);
        EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
}

TEST_F(ClipTransferTest, AStaticArrayStoredLongerThanItsCapacityIsConsumed)
{
    // A hand pose: grab transform, then 25 stored entries where 20 fit.
    Bytes stored;
    // Ten floats for the transform, zeros up to index 5 and ones from index 6 on: taken as
    // translation, quaternion and scale this is the identity.
    for (int i = 0; i < 10; ++i)
        stored.F32(i == 6 || i >= 7 ? 1.0f : 0.0f);
    stored.U32(25);
    for (int i = 0; i < 25; ++i)
        stored.F32(float(i));
    // These four follow the array directly. If the reader stopped after the 20 entries that fit,
    // the next float would be entry 20 and m_Override would read 20.0 instead of 0.5.
    stored.F32(0.5f).F32(0.25f).F32(0.125f).F32(2.0f);
    dynamic_array<uint8_t> bytes = stored.Array();
    kinova::HandPose pose;
    EXPECT_EQ(ReadFromBytes<BinaryStreamReader>(pose, bytes), bytes.size());
    EXPECT_EQ(pose.m_DoFArray[19], 19.0f);
    EXPECT_EQ(pose.m_Override, 0.5f);
    EXPECT_EQ(pose.m_Grab, 2.0f);
}

// One clip is read along three paths: swapped without a tree, converted in native order and
// converted with swapping. Each result is written again in native order and has to match the first
// bytes.
TEST_F(ClipTransferTest, ARichClipRoundTripsThroughTheSwappedAndConvertingReaders)
{
    AnimationClip& clip = MakeRichClip();
    const dynamic_array<uint8_t> bytes = WriteClip(clip);
    const std::shared_ptr<TypeTree> tree = BuildClipTree(clip);
    std::vector<uint8_t> reversed(bytes.begin(), bytes.end());
    // The tree tells the helper how wide each field is, so numbers are reversed one by one while
    // letters and padding stay in place.
    ASSERT_TRUE(SwapObjectDataByteOrder(*tree, reversed));
    // Guards the test itself: if nothing had been swapped, the swapped readers would be tested on
    // native bytes.
    ASSERT_NE(reversed, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    dynamic_array<uint8_t> swappedBytes(kMemTempAlloc);
    swappedBytes.assign(reversed.begin(), reversed.end());

    AnimationClip& swapped = NewClip("Swapped");
    EXPECT_EQ(ReadClip<BinaryStreamReaderSwapped>(swapped, swappedBytes), swappedBytes.size());
    AnimationClip& converted = NewClip("Converted");
    EXPECT_EQ(ReadConverting(converted, *tree, bytes), bytes.size());
    AnimationClip& convertedSwapped = NewClip("ConvertedSwapped");
    EXPECT_EQ(ReadConverting(convertedSwapped, *tree, swappedBytes, kTransferSwapEndianness), bytes.size());
    for (AnimationClip* read : {&swapped, &converted, &convertedSwapped})
    {
        SCOPED_TRACE(read->GetName());
        const dynamic_array<uint8_t> again = WriteClip(*read);
        EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_EQ(read->m_WrapMode, 12345);
    }
}

TEST_F(ClipTransferTest, OlderStoredVersionsAreConverted)
{
    // Stored trees of older versions: the current layout with older version
    // numbers and the old names.
    AnimationClip& clip = MakeRichClip();
    // Two curves with the same attribute but different classes. The Animator one, at index 1, is
    // subject to the old renaming; the one without a class, at index 2, has to keep its name in
    // every case.
    FloatCurve motion;
    motion.attribute = "MotionQ.w";
    motion.classID = &TypeRecords::Animator;
    clip.m_FloatCurves.push_back(motion);
    motion.classID = nullptr;
    clip.m_FloatCurves.push_back(motion);
    clip.GetBindingConstant().genericBindings[0].typeID = -1;
    WriteClip(clip);
    ClipMuscleConstant& muscle = *clip.GetMuscleClipPointer();
    // With loop blend set and loop time left unset, loop time is expected to read as set for
    // muscle version 1 and to stay unset for versions 2 and 3.
    muscle.m_LoopBlend = true;
    // Ten dense values (no frames yet), so that the slots set below name
    // values the constant has and it reads back consistent.
    kinova::Clip* values = new (clip.GetClipAllocator().Allocate(sizeof(kinova::Clip), 8)) kinova::Clip();
    // Slots are given values 7 and 9 below, both less than 10.
    values->m_DenseClip.m_CurveCount = 10;
    muscle.m_Clip.Set(values);
    // Called after the clip is set, since the number of deltas comes from it.
    AddValueDeltas(muscle, clip.GetClipAllocator());

    struct Case
    {
        const char* name;
        int clipVersion, muscleVersion, bindingVersion;
        bool renameCompressed;
        // A human motion keeps its motion curve names.
        bool humanoid = false;
    };
    const Case cases[] = {
        {"current", 6, 3, 2, false},   {"compression flag of old", 6, 3, 2, true},
        {"clip 5", 5, 3, 2, false},    {"clip 4", 4, 3, 2, false},
        {"muscle 2", 6, 2, 2, false},  {"muscle 1", 6, 1, 2, false},
        {"binding 1", 6, 3, 1, false}, {"clip 4 of a human motion", 4, 3, 2, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Slot entries only where they move: they make the clip a human motion.
        const bool shifts = c.muscleVersion <= 2;
        // Filled for muscle versions up to 2 to show the move by three places: 7 goes from slot 48
        // to 51 and 9 from slot 157 to 160. The human motion case fills slot 48 alone, at the
        // current muscle version, and nothing moves.
        muscle.m_IndexArray[48] = shifts || c.humanoid ? 7 : -1;
        muscle.m_IndexArray[157] = shifts ? 9 : -1;
        // Written anew for each case, as the slots just set are part of the bytes. The tree is
        // rebuilt as well, because the previous case edited its own.
        const dynamic_array<uint8_t> bytes = WriteClip(clip);
        std::shared_ptr<TypeTree> tree = BuildClipTree(clip);
        // The version numbers in the tree alone make the data count as old; the bytes keep the
        // current layout.
        tree->GetNode(tree->Root()).m_Version = uint16_t(c.clipVersion);
        tree->GetNode(tree->Root().FindByPath("m_MuscleClip")).m_Version = uint16_t(c.muscleVersion);
        const TypeTreeCursor binding = tree->Root().FindByPath("m_ClipBindingConstant.genericBindings.Array.data");
        tree->GetNode(binding).m_Version = uint16_t(c.bindingVersion);
        if (c.bindingVersion == 1)
        {
            // The cursor is taken while the field still has its current name; both setters then
            // work on that node.
            const TypeTreeCursor typeID = binding.FindByPath("typeID");
            tree->SetFieldName(typeID, "classID");
            tree->SetTypeName(typeID, "Type*");
        }
        if (c.renameCompressed)
            tree->SetFieldName(tree->Root().FindByPath("m_Compressed"), "m_UseCompression");

        AnimationClip& read = NewClip("Old");
        // Preset to the opposite of the stored value. The converting reader leaves unmatched
        // fields alone, so false afterwards proves that the flag was found, under the old name
        // too.
        read.m_Compressed = true;
        EXPECT_EQ(ReadConverting(read, *tree, bytes), bytes.size());
        EXPECT_FALSE(read.m_Compressed);
        // Before version 6 a clip without "m_AnimationType" is legacy.
        EXPECT_EQ(read.m_Legacy, c.clipVersion <= 5);
        const core::string& animatorName = read.m_FloatCurves[1].attribute;
        EXPECT_EQ(read.IsHumanMotion(), shifts || c.humanoid);
        // MotionQ.w becomes RootQ.w up to clip version 4, unless slot entries make the clip a
        // human motion. So "clip 4" is renamed and "clip 4 of a human motion" is not.
        EXPECT_EQ(animatorName, core::string(c.clipVersion <= 4 && !c.humanoid ? "RootQ.w" : "MotionQ.w"));
        EXPECT_EQ(read.m_FloatCurves[2].attribute, core::string("MotionQ.w"));
        EXPECT_EQ(read.GetBindingConstant().genericBindings[0].typeID, -1);
        const ClipMuscleConstant& readMuscle = *read.GetMuscleClipPointer();
        EXPECT_EQ(readMuscle.m_LoopTime, c.muscleVersion <= 1);
        EXPECT_EQ(readMuscle.m_IndexArray[48], shifts || c.humanoid ? 7 : -1);
        // Slot 51 is never set in the source, so a 7 here can come only from the conversion. Slot
        // 48 keeps its 7 as well.
        EXPECT_EQ(readMuscle.m_IndexArray[51], shifts ? 7 : -1);
        EXPECT_EQ(readMuscle.m_IndexArray[160], shifts ? 9 : -1);
    }
}

// For a tree of version 5, an old field decides whether the clip is legacy: 1 means legacy, 2 and
// 3 do not.
TEST_F(ClipTransferTest, AnimationTypeDecidesLegacyBeforeVersionSix)
{
    AnimationClip& clip = NewClip("Typed");
    struct Case
    {
        int32_t stored;
        bool legacy;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{3, false}})
    {
        SCOPED_TRACE(c.stored);
        // The stored flag says the opposite of what is expected, so the result has to come from
        // the old field.
        clip.m_Legacy = !c.legacy;
        clip.m_WrapMode = c.stored;
        const dynamic_array<uint8_t> bytes = WriteClip(clip);
        // The stored int at the wrap mode's place is the old field.
        std::shared_ptr<TypeTree> tree = BuildClipTree(clip);
        tree->GetNode(tree->Root()).m_Version = 5;
        // Both fields are four-byte ints, so renaming the node is enough to pass the wrap mode's
        // bytes off as the animation type.
        tree->SetFieldName(tree->Root().FindByPath("m_WrapMode"), "m_AnimationType");
        AnimationClip& read = NewClip("Read");
        read.m_WrapMode = 8;
        EXPECT_EQ(ReadConverting(read, *tree, bytes), bytes.size());
        EXPECT_EQ(read.m_Legacy, c.legacy);
        // Absent from the stored tree, the wrap mode keeps its value.
        EXPECT_EQ(read.m_WrapMode, 8);
    }
}

// A class reference is stored as a number: -1 stands for no class and reads as null, while a
// number without a registered type gets a placeholder record that keeps the number.
TEST_F(ClipTransferTest, ClassIDsReadAsRecordsOrPlaceholders)
{
    AnimationClip& clip = NewClip("Classes");
    FloatCurve curve;
    clip.m_FloatCurves.push_back(curve);
    clip.m_FloatCurves.push_back(curve);
    dynamic_array<uint8_t> bytes = WriteClip(clip);
    // The first curve's class ID sits after its empty curve, attribute and path.
    const size_t firstCurve = NameBytes(clip) + 4 + 4 * 5 + 4;
    // Past the empty key list, three ints, the empty attribute and the empty path: 40 + 24 = byte
    // 64.
    const size_t classID = firstCurve + 4 + 12 + 4 + 4;
    // Confirms the computed offset before the bytes are patched. A changed layout stops the test
    // here instead of corrupting some other field.
    ASSERT_EQ(std::memcmp(&bytes[classID], "\xff\xff\xff\xff", 4), 0);
    const int32_t unknown = 9999;
    std::memcpy(&bytes[classID], &unknown, 4);
    AnimationClip& read = NewClip("Read");
    EXPECT_EQ(ReadClip<BinaryStreamReader>(read, bytes), bytes.size());
    ASSERT_NE(read.m_FloatCurves[0].classID, nullptr);
    EXPECT_EQ(read.m_FloatCurves[0].classID->persistentTypeID, 9999);
    EXPECT_STREQ(read.m_FloatCurves[0].classID->className, "[UNREGISTERED]");
    // The second curve was not patched, so its -1 reads as no class. It also shows that the reader
    // stayed in step after the unknown number.
    EXPECT_EQ(read.m_FloatCurves[1].classID, nullptr);
}

// The same transfer is run twice with a remapper, first to look and then to write. Each kind of
// reference the clip holds is set to its own ID, so a missed or doubled visit changes the recorded
// list.
TEST_F(ClipTransferTest, TheReferenceVisitorSeesExactlyTheReferences)
{
    AnimationClip& clip = MakeRichClip();
    const int32_t id = clip.GetInstanceID();
    clip.m_FloatCurves[0].script = PPtr<MonoScript>(id);
    clip.m_PPtrCurves[0].script = PPtr<MonoScript>(id);
    clip.GetBindingConstant().genericBindings[0].script = PPtr<Object>(id);
    clip.m_Events[0].objectReferenceParameter = PPtr<Object>(id);
    const dynamic_array<uint8_t> before = WriteClip(clip);

    RecordingFunctor looking(0);
    // With false the functor's answers are dropped: it answers 0, yet the clip writes the same
    // bytes afterwards.
    PPtrRemapper visitor(kNoTransferOptions, false);
    visitor.SetGenerateIDFunctor(&looking);
    clip.VirtualTransfer(visitor);
    // Transfer order: the first three come from the curve lists, the float curve's script and then
    // the object curve's key and script. The other three belong to the bindings, the mapping and
    // the event.
    const std::vector<std::pair<int32_t, TransferMetaFlags>> expected = {
        {id, kHideInEditorMask}, {id, kHideInEditorMask}, {id, kHideInEditorMask}, {id, 0}, {id, 0},
        {id, kHideInEditorMask},
    };
    EXPECT_EQ(looking.seen, expected);
    const dynamic_array<uint8_t> unchanged = WriteClip(clip);
    EXPECT_EQ(std::vector<uint8_t>(unchanged.begin(), unchanged.end()),
              std::vector<uint8_t>(before.begin(), before.end()));

    RecordingFunctor clearing(0);
    // With true each reference takes the functor's answer, here 0, so all six are cleared.
    PPtrRemapper writing(kNoTransferOptions, true);
    writing.SetGenerateIDFunctor(&clearing);
    clip.VirtualTransfer(writing);
    EXPECT_EQ(clip.m_FloatCurves[0].script.GetInstanceID(), 0);
    EXPECT_EQ(clip.m_PPtrCurves[0].curve[0].value.GetInstanceID(), 0);
    EXPECT_EQ(clip.m_PPtrCurves[0].script.GetInstanceID(), 0);
    EXPECT_EQ(clip.GetBindingConstant().genericBindings[0].script.GetInstanceID(), 0);
    EXPECT_EQ(clip.GetBindingConstant().pptrCurveMapping[0].GetInstanceID(), 0);
    EXPECT_EQ(clip.m_Events[0].objectReferenceParameter.GetInstanceID(), 0);
    // A plain number beside a reference has to be left alone by the remapper.
    EXPECT_EQ(clip.GetBindingConstant().genericBindings[0].typeID, 95);
}

// The stored muscle clip size is a hint for the first block of the clip's allocator. The test
// shows when the hint is followed, when the default block of 4096 is used, and that a second read
// reuses the constant.
TEST_F(ClipTransferTest, TheMuscleClipIsReservedAndBuiltInTheClipsAllocator)
{
    AnimationClip& source = NewClip("Source");
    WriteClip(source);
    ClipMuscleConstant& muscle = *source.GetMuscleClipPointer();
    source.SetMuscleClip(&muscle, 4000);
    muscle.m_StopTime = 2.5f;
    muscle.m_DeltaPose.m_GoalArray[3].m_WeightT = 0.5f;
    const dynamic_array<uint8_t> bytes = WriteClip(source);

    struct Case
    {
        const char* name;
        uint32_t storedSize;
        size_t firstCapacity;
    };
    // A size no object of these bytes needs reserves nothing.
    const Case cases[] = {{"as stored", 4000, 4000}, {"none", 0, 4096}, {"beyond the bound", 0x7fffffff, 4096}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> stored = bytes;
        // "m_MuscleClipSize" follows the flags, seven empty lists and 32 bytes.
        const size_t sizeAt = NameBytes(source) + 4 + 7 * 4 + 32;
        std::memcpy(&stored[sizeAt], &c.storedSize, 4);
        AnimationClip& read = NewClip("Read");
        EXPECT_EQ(ReadClip<BinaryStreamReader>(read, stored), stored.size());
        const auto* head = read.GetClipAllocator().GetHead();
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->capacity, c.firstCapacity);
        ClipMuscleConstant* constant = read.GetMuscleClipPointer();
        ASSERT_NE(constant, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(constant) % 16, 0u);
        // The constant is the first thing placed in the block, so it lies at the block's aligned
        // start.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(constant), head->start);
        EXPECT_EQ(constant->m_StopTime, 2.5f);
        // The stored number is kept even where it was too large to be used for reserving.
        EXPECT_EQ(read.GetMuscleClipSize(), c.storedSize);
        const kinova::Clip* inner = constant->m_Clip.Get();
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(inner) % 8, 0u);
        EXPECT_NE(inner->m_Binding.Get(), nullptr);
    }

    // A clip that has a constant reads over it without reserving; two of
    // four goals stored leave the others as they were.
    AnimationClip& again = NewClip("Again");
    dynamic_array<uint8_t> first = bytes;
    EXPECT_EQ(ReadClip<BinaryStreamReader>(again, first), first.size());
    ClipMuscleConstant* constant = again.GetMuscleClipPointer();
    const kinova::Clip* inner = constant->m_Clip.Get();
    // Marks on the two goals that the shortened stream will not contain. If the read reset or
    // refilled them, the 9 would be gone.
    constant->m_DeltaPose.m_GoalArray[2].m_WeightT = 9.0f;
    constant->m_DeltaPose.m_GoalArray[3].m_WeightT = 9.0f;
    // Compared after the second read: the same tail means that the allocator did not grow a new
    // block.
    const uintptr_t tail = reinterpret_cast<uintptr_t>(again.GetClipAllocator().GetTail());
    dynamic_array<uint8_t> twoGoals = bytes;
    // The goal count follows the root transform and the look-at fields.
    const size_t goalCount = NameBytes(source) + 4 + 7 * 4 + 32 + 4 + 40 + 12 + 16;
    int32_t stored = 0;
    std::memcpy(&stored, &twoGoals[goalCount], 4);
    // Makes sure that the offset really points at the count of four goals before it is
    // overwritten.
    ASSERT_EQ(stored, 4);
    const int32_t two = 2;
    std::memcpy(&twoGoals[goalCount], &two, 4);
    // Goals 3 and 4 are no longer in the stream.
    twoGoals.erase(twoGoals.begin() + goalCount + 4 + 2 * 64, twoGoals.begin() + goalCount + 4 + 4 * 64);
    EXPECT_EQ(ReadClip<BinaryStreamReader>(again, twoGoals), twoGoals.size());
    EXPECT_EQ(again.GetMuscleClipPointer(), constant);
    EXPECT_EQ(constant->m_Clip.Get(), inner);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(again.GetClipAllocator().GetTail()), tail);
    EXPECT_EQ(constant->m_DeltaPose.m_GoalArray[2].m_WeightT, 9.0f);
    EXPECT_EQ(constant->m_DeltaPose.m_GoalArray[3].m_WeightT, 9.0f);
}

// In contrast to the constant and its records, which are read over in place, variable-length
// arrays get new memory at each read, and pointers to the old array stay readable while the clip
// lives.
TEST_F(ClipTransferTest, ARereadAllocatesTheArraysAnew)
{
    AnimationClip& source = NewClip("Source");
    WriteClip(source);
    ClipMuscleConstant& muscle = *source.GetMuscleClipPointer();
    kinova::Clip& inner = *muscle.m_Clip.Get();
    auto& allocator = source.GetClipAllocator();
    float* samples = static_cast<float*>(allocator.Allocate(6 * sizeof(float), 4));
    for (int i = 0; i < 6; ++i)
        samples[i] = float(i);
    // Three frames of two curves need exactly the six samples allocated above, and slot 20 below
    // names value 1 of the two. This keeps the clip playable after the read.
    inner.m_DenseClip.m_FrameCount = 3;
    inner.m_DenseClip.m_CurveCount = 2;
    inner.m_DenseClip.m_SampleArray.m_Count = 6;
    inner.m_DenseClip.m_SampleArray.m_Data.Set(samples);
    muscle.m_IndexArray[20] = 1;
    AddValueDeltas(muscle, allocator);
    source.SetMuscleClip(&muscle, 2400);
    dynamic_array<uint8_t> bytes = WriteClip(source);

    AnimationClip& read = NewClip("Read");
    EXPECT_EQ(ReadClip<BinaryStreamReader>(read, bytes), bytes.size());
    ASSERT_NE(read.GetMuscleClip(), nullptr);
    // A reference into the clip's constant, not a copy. The second read updates that record in
    // place, so the later comparison sees the new array through it.
    const kinova::DenseClip& dense = read.GetMuscleClip()->m_Clip->m_DenseClip;
    const float* first = dense.m_SampleArray.begin();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[5], 5.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 4, 0u);
    EXPECT_EQ(ReadClip<BinaryStreamReader>(read, bytes), bytes.size());
    EXPECT_NE(dense.m_SampleArray.begin(), first);
    EXPECT_EQ(dense.m_SampleArray.begin()[5], 5.0f);
    // The first arrays stay in the allocator until the clip goes.
    EXPECT_EQ(first[5], 5.0f);
}

// The streamed keys are frames of a time, a key count and keys of a curve
// index and four coefficients. A stream whose counts or indices do not fit
// it is refused on reading with an error (the clip keeps no muscle clip to
// play); a whole one reads back as written.
TEST_F(ClipTransferTest, StreamedKeysThatDoNotFitTheirStreamAreRefused)
{
    // The stream is an array of 32-bit words that mixes counts and floats, so floats are stored by
    // their bit pattern; copying the bytes avoids a conversion to an integer value.
    auto bitsOf = [](float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    };
    // Two curves: both keyed at 0, curve 1 again at 0.5.
    const std::vector<uint32_t> whole = {
        bitsOf(0.0f),
        2,
        0,
        bitsOf(1.0f),
        bitsOf(2.0f),
        bitsOf(3.0f),
        bitsOf(4.0f),
        1,
        bitsOf(5.0f),
        bitsOf(6.0f),
        bitsOf(7.0f),
        bitsOf(8.0f),
        bitsOf(0.5f),
        1,
        1,
        bitsOf(9.0f),
        bitsOf(10.0f),
        bitsOf(11.0f),
        bitsOf(12.0f),
    };
    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t curveCount;
        bool accepted;
    };
    std::vector<uint32_t> keyCountPastTheEnd = whole;
    // Two keys would need ten words from position 14 on, but just five are left.
    keyCountPastTheEnd[13] = 2;
    std::vector<uint32_t> hugeKeyCount = whole;
    // A key takes 20 bytes, so a size for this count worked out in 32 bits would wrap around.
    hugeKeyCount[1] = 0xFFFFFFFFu;
    std::vector<uint32_t> curvePastTheCount = whole;
    // Curve indices run from 0 to count - 1, so with two curves an index of 2 is the first bad
    // one.
    curvePastTheCount[14] = 2;
    std::vector<uint32_t> loneTime = whole;
    loneTime.push_back(bitsOf(1.0f));
    const Case cases[] = {
        {"whole", whole, 2, true},
        {"empty", {}, 0, true},
        {"frame without keys", {bitsOf(0.25f), 0}, 0, true},
        {"cut inside a key", std::vector<uint32_t>(whole.begin(), whole.end() - 2), 2, false},
        {"key count past the end", keyCountPastTheEnd, 2, false},
        {"key count of 2^32 - 1", hugeKeyCount, 2, false},
        {"curve index past the curve count", curvePastTheCount, 2, false},
        {"a time without its key count", loneTime, 2, false},
        {"more curves than keys", whole, 4, false},
        {"curves without a stream", {}, 0x7FFFFFFFu, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& source = NewClip("Streamed");
        WriteClip(source);
        ClipMuscleConstant& muscle = *source.GetMuscleClipPointer();
        kinova::StreamedClip& stream = muscle.m_Clip.Get()->m_StreamedClip;
        // An empty stream has a null pointer and a count of zero. The copy is skipped for it,
        // since copying from or to null is not defined even for zero bytes.
        uint32_t* words = c.words.empty() ? nullptr
                                          : static_cast<uint32_t*>(source.GetClipAllocator().Allocate(
                                                c.words.size() * sizeof(uint32_t), alignof(uint32_t)));
        if (words != nullptr)
            std::memcpy(words, c.words.data(), c.words.size() * sizeof(uint32_t));
        stream.data.m_Count = uint32_t(c.words.size());
        stream.data.m_Data.Set(words);
        stream.curveCount = c.curveCount;
        // Refused streams do without deltas. The last case in particular claims 0x7FFFFFFF curves,
        // and one delta for each would be a huge allocation.
        if (c.accepted)
            AddValueDeltas(muscle, source.GetClipAllocator());
        source.SetMuscleClip(&muscle, 2400);
        dynamic_array<uint8_t> bytes = WriteClip(source);

        AnimationClip& read = NewClip("Read");
        LogEntries log;
        EXPECT_EQ(ReadClip<BinaryStreamReader>(read, bytes), bytes.size());
        // Writes the fuzz corpus's seed of a clip with streamed keys when asked.
        if (const char* folder = std::getenv("CORVA_ANIMATION_CLIP_CORPUS_OUT");
            folder != nullptr && std::string(c.name) == "whole")
            std::ofstream(std::string(folder) + "/streamed-muscle", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (c.accepted)
        {
            ASSERT_NE(read.GetMuscleClip(), nullptr);
            const kinova::StreamedClip& back = read.GetMuscleClip()->m_Clip->m_StreamedClip;
            EXPECT_EQ(c.curveCount, back.curveCount);
            EXPECT_EQ(c.words, std::vector<uint32_t>(back.data.begin(), back.data.end()));
            EXPECT_EQ(0u, log.entries.size());
            // Accepted clips are done here; the checks that follow concern a refused one.
            continue;
        }
        EXPECT_EQ(read.GetMuscleClip(), nullptr);
        // An assertion, because the next check reads the first entry.
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_NE(std::string::npos, log.entries[0].message.find("its streamed keys do not fit their stream"))
            << log.entries[0].message;
        // The fuzz target's checks hold for the stored clip.
        animationclipfuzz::ExerciseAnimationClip(bytes.data(), bytes.size());
    }
}

// The skip flag changes the layout and not just the content: the packed list and its count are
// both left out, so writer and reader have to be given the same flag.
TEST_F(ClipTransferTest, TheReachabilityFlagLeavesThePackedCurvesOut)
{
    AnimationClip& clip = MakeRichClip();
    clip.m_Compressed = true;
    const dynamic_array<uint8_t> full = WriteClip(clip);
    dynamic_array<uint8_t> skipped = WriteClip(clip, kTransferSkipCompressedRotationCurves);
    AnimationClip::CurveList<CompressedAnimationCurve> packed;
    clip.CompressRotationCurves(packed);
    CompressedAnimationCurve& only = packed[0];
    // The packed list is the only difference.
    EXPECT_EQ(full.size() - skipped.size(), WriteRecord(only).size() + 4);

    AnimationClip& read = NewClip("Read");
    EXPECT_EQ(ReadClip<BinaryStreamReader>(read, skipped, kTransferSkipCompressedRotationCurves), skipped.size());
    // The writer had left the plain list empty because the clip is compressed, and the packed one
    // is absent, so no rotation curve remains. The float curve that follows still reads correctly.
    EXPECT_TRUE(read.m_RotationCurves.empty());
    EXPECT_EQ(read.m_FloatCurves.size(), 1u);
    // Without the flag the clip is unchanged by it.
    EXPECT_EQ(WriteClip(clip).size(), full.size());
}

// Both rotation curves begin at a negative time, so a report per curve would give two entries
// where one is expected.
TEST_F(ClipTransferTest, CompressingReportsNegativeTimesOncePerCall)
{
    AnimationClip& clip = MakeRichClip();
    clip.m_RotationCurves.push_back(clip.m_RotationCurves[0]);
    for (QuaternionCurve& curve : clip.m_RotationCurves)
        curve.curve.m_Curve[0].time = -0.5f;
    clip.m_Compressed = true;
    LogEntries log;
    WriteClip(clip);
    ASSERT_EQ(log.entries.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the message and ignores the rest.
    EXPECT_EQ(log.entries[0].message.rfind("Animation Clip Rich contains negative time keys.", 0), 0u);
    EXPECT_EQ(log.entries[0].mode, kLogModeLog);
    // Just below zero is still zero.
    for (QuaternionCurve& curve : clip.m_RotationCurves)
        curve.curve.m_Curve[0].time = -0.000001f;
    WriteClip(clip);
    // The log still holds the entry from before, so a total of 1 means that the second write added
    // nothing.
    EXPECT_EQ(log.entries.size(), 1u);
}

// A damaged count must neither cause a huge allocation nor leave half-filled lists: the read ends
// in one error naming the clip, and the lists are empty.
TEST_F(ClipTransferTest, BadCountsAreRefusedAndNamed)
{
    AnimationClip& clip = NewClip("Bad");
    FloatCurve curve;
    curve.curve.InsertKey(KeyframeTpl<float>(0.0f, 1.0f));
    clip.m_FloatCurves.push_back(curve);
    dynamic_array<uint8_t> bytes = WriteClip(clip);
    // After the name and the flags: the rotation, packed, Euler, position,
    // scale and float counts.
    const size_t firstCount = NameBytes(clip) + 4;
    struct Case
    {
        const char* name;
        size_t list;
        int32_t count;
    };
    const Case cases[] = {
        {"huge float list", 5, 0x7fffffff}, {"negative float list", 5, -5}, {"negative Euler list", 2, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> corrupt = bytes;
        std::memcpy(&corrupt[firstCount + 4 * c.list], &c.count, 4);
        LogEntries log;
        AnimationClip& read = NewClip("Read");
        // The returned position is ignored, because a refused read need not reach the end of the
        // bytes.
        ReadClip<BinaryStreamReader>(read, corrupt);
        EXPECT_EQ(log.Count("Animation clip 'Bad' ends early or holds counts beyond its data"), 1u);
        EXPECT_TRUE(read.m_EulerCurves.empty());
        EXPECT_TRUE(read.m_FloatCurves.empty());
    }
}

// The data builder's older versions, in both byte orders and both
// compressions, read through the converting reader under their own trees.
TEST_F(ClipTransferTest, TheDataBuildersOlderClipsRead)
{
    AnimationClip& clip = MakeRichClip();
    FloatCurve motion;
    motion.attribute = "MotionT.x";
    motion.classID = &TypeRecords::Animator;
    clip.m_FloatCurves.push_back(motion);
    // The readers below start as legacy, so a false result has to come from the stored data. For
    // versions 5 and 4 this needs an animation type in the builder's output, as old clips without
    // one count as legacy.
    clip.m_Legacy = false;
    struct Case
    {
        int clip, binding, muscle;
    };
    const Case versions[] = {{6, 2, 3}, {5, 2, 3}, {4, 1, 1}, {6, 1, 2}};
    // Four version sets, two byte orders and two compressions make 16 reads of the same clip.
    for (const Case& v : versions)
    {
        for (bool bigEndian : {false, true})
        {
            for (bool compressed : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << "clip " << v.clip << " binding " << v.binding << " muscle " << v.muscle
                             << (bigEndian ? " big-endian" : "") << (compressed ? " compressed" : ""));
                clip.m_Compressed = compressed;
                AnimationClipWriteOptions options;
                options.clipVersion = v.clip;
                options.bindingVersion = v.binding;
                options.muscleVersion = v.muscle;
                options.bigEndian = bigEndian;
                const std::vector<uint8_t> stored = WriteAnimationClipBytes(clip, options);
                const std::shared_ptr<TypeTree> tree = BuildAnimationClipTypeTree(clip, options);
                dynamic_array<uint8_t> bytes(kMemTempAlloc);
                bytes.assign(stored.begin(), stored.end());
                AnimationClip& read = NewClip("Read");
                read.m_Legacy = true;
                EXPECT_EQ(ReadConverting(read, *tree, bytes, bigEndian ? kTransferSwapEndianness : 0), bytes.size());
                EXPECT_FALSE(read.m_Legacy);
                EXPECT_EQ(read.m_Compressed, compressed);
                // One curve with two keys is expected either way: from the plain list, or unpacked
                // from the compressed one.
                ASSERT_EQ(read.m_RotationCurves.size(), 1u);
                EXPECT_EQ(read.m_RotationCurves[0].curve.GetKeyCount(), 2);
                // The motion curve was added last. Version 4 is renamed because this clip has no
                // slot entries that would make it a human motion.
                EXPECT_EQ(read.m_FloatCurves.back().attribute, core::string(v.clip <= 4 ? "RootT.x" : "MotionT.x"));
                EXPECT_EQ(read.GetBindingConstant().genericBindings[0].typeID, 95);
                EXPECT_EQ(read.m_Events[0].functionName, core::string("Step"));
                EXPECT_EQ(read.m_WrapMode, 12345);
            }
        }
    }
}
} // namespace
