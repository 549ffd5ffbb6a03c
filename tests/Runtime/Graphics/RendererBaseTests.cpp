/*
 * Checks the settings, material list, custom property sheet and stored layout of a mesh renderer.
 * Each test makes a renderer on a fresh game object, drives its setters or feeds it bytes, and
 * reads the outcome back through the getters. Materials made along the way are recorded in
 * m_Objects, which the fixture destroys after the game objects. The tests of the serialized form
 * look at the same fields in three ways: as a type tree, as a byte stream and through a visitor
 * that sees only the references.
 */
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
class RendererBaseTest : public RendererObjectsTest
{
protected:
    // The component is created together with its game object, so a test starts with one empty
    // material slot and not with an empty list. Tests that depend on the number of materials set
    // it themselves.
    MeshRenderer& MakeRenderer(const char* name = "r")
    {
        return *Make(name, {&TypeRecords::MeshRenderer}).QueryComponent<MeshRenderer>();
    }
};

TEST_F(RendererBaseTest, ANewRendererHasTheDocumentedDefaults)
{
    MeshRenderer& renderer = MakeRenderer();
    // Layer value 0 sits in the high half and order 0 in the low half, each offset by 0x8000 so
    // that negative values compare below zero in an unsigned key.
    EXPECT_EQ(renderer.GetSortingKey(), 0x80008000u);
    // Twenty set bits stand for no sorting group, which leaves 0 free as the index of a real one.
    EXPECT_EQ(renderer.GetSortingGroupID(0), 0xFFFFFu);
    EXPECT_EQ(renderer.GetSortingGroupOrder(0), 0u);
    EXPECT_EQ(renderer.GetLightmapIndex(), 0xFFFF);
    EXPECT_EQ(renderer.GetRealtimeLightmapIndex(), 0xFFFF);
    EXPECT_EQ(renderer.GetLightmapTilingOffset(), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(renderer.GetRealtimeLightmapTilingOffset(), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(renderer.GetLastLightProbeTetIndex(), -1);
    EXPECT_EQ(renderer.GetRendererType(), kRendererTypeMesh);
    EXPECT_EQ(renderer.GetCastShadows(), 1u);
    EXPECT_TRUE(renderer.GetReceiveShadows());
    EXPECT_EQ(renderer.GetMotionVectors(), 1u);
    EXPECT_EQ(renderer.GetLightProbeUsage(), 1);
    EXPECT_EQ(renderer.GetReflectionProbeUsage(), 1u);
    // Type 1, cast 1, receive, motion 1, reflection 1, light probes 1; nothing else.
    EXPECT_EQ(renderer.GetRendererSettings(), 0x1u | 0x40u | 0x100u | 0x400u | 0x4000u | 0x10000u);
    EXPECT_FALSE(renderer.IsStaticBatched());
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr);
    // Added to a game object it is reset for one material.
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetMaterialID(0), 0);
}

// An index past the last batched sub-mesh is held at the last one: with first 4 and count 2, index
// 5 becomes 4 + 1 = 5. A count of 0 has no last sub-mesh to hold to, so the index is added as it
// is, 4 + 5 = 9. Clamping to count - 1 without that exception would give 4 - 1 = 3, below the
// range.
TEST_F(RendererBaseTest, SubsetIndicesMapIntoTheStaticBatchRange)
{
    MeshRenderer& renderer = MakeRenderer();
    struct Case
    {
        uint16_t first;
        uint16_t count;
        std::vector<int32_t> expected;
    };
    // Material indices 0, 1, 2, 5.
    const Case cases[] = {{4, 2, {4, 5, 5, 5}}, {4, 0, {4, 5, 6, 9}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        renderer.SetStaticBatchInfo(c.first, c.count);
        std::vector<int32_t> got;
        for (int32_t index : {0, 1, 2, 5})
            got.push_back(renderer.GetSubsetIndex(index));
        EXPECT_EQ(got, c.expected);
    }
}

// SetMaterialCount lowers the batched sub-mesh count when it is above the new material count and
// never raises it: 3 with no materials left becomes 0, while 1 stays 1 when the list grows to
// three.
TEST_F(RendererBaseTest, MaterialCountClampsTheBatchedSubMeshCount)
{
    MeshRenderer& renderer = MakeRenderer();
    Material& a = MakeMaterial("A");
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(a.GetInstanceID(), 1);
    renderer.SetStaticBatchInfo(0, 3);
    renderer.SetMaterialCount(0);
    EXPECT_EQ(renderer.GetMaterialCount(), 0);
    EXPECT_EQ(renderer.GetStaticBatchInfo().subMeshCount, 0);

    renderer.SetMaterialCount(1);
    renderer.SetMaterial(a.GetInstanceID(), 0);
    renderer.SetStaticBatchInfo(0, 1);
    // Growing keeps the slot already filled and gives the new ones ID 0, the null material.
    renderer.SetMaterialCount(3);
    EXPECT_EQ(renderer.GetStaticBatchInfo().subMeshCount, 1);
    ASSERT_EQ(renderer.GetMaterialCount(), 3);
    EXPECT_EQ(renderer.GetMaterialID(0), a.GetInstanceID());
    EXPECT_EQ(renderer.GetMaterialID(1), 0);
    EXPECT_EQ(renderer.GetMaterialID(2), 0);
}

// The refusal has to come before any change. The count, the stored ID and the batched count are
// checked again after every refused call, and each pass of the loop relies on finding the renderer
// as the pass before left it.
TEST_F(RendererBaseTest, AMaterialCountPastSixteenBitsIsRefusedAndNeverWraps)
{
    MeshRenderer& renderer = MakeRenderer();
    Material& a = MakeMaterial("A");
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(a.GetInstanceID(), 1);
    renderer.SetStaticBatchInfo(0, 2);
    // 0x10000 and 0x10001 would read as 0 and 1 in 16 bits.
    for (int32_t count : {Renderer::kMaxMaterialCount + 1, Renderer::kMaxMaterialCount + 2, INT32_MAX})
    {
        SCOPED_TRACE(count);
        // Captured anew in each pass, so the single message expected below belongs to this count
        // alone.
        LogCapture log;
        EXPECT_FALSE(renderer.SetMaterialCount(count));
        EXPECT_EQ(log.Count("Renderer material count " + std::to_string(count) + " is above the limit of 65535"), 1u);
        EXPECT_EQ(renderer.GetMaterialCount(), 2);
        EXPECT_EQ(renderer.GetMaterialID(1), a.GetInstanceID());
        EXPECT_EQ(renderer.GetStaticBatchInfo().subMeshCount, 2);
    }
    // The limit itself is a count like any other.
    EXPECT_TRUE(renderer.SetMaterialCount(Renderer::kMaxMaterialCount));
    EXPECT_EQ(renderer.GetMaterialCount(), Renderer::kMaxMaterialCount);
    EXPECT_EQ(renderer.GetStaticBatchInfo().subMeshCount, 2);
    EXPECT_EQ(renderer.GetMaterialID(1), a.GetInstanceID());
}

// Reads outside the list give ID 0 and a null pointer, and a write outside it changes nothing.
// With one entry, index 1 is the nearest miss above and -1 the nearest below.
TEST_F(RendererBaseTest, MaterialIndicesOutsideTheListAnswerNull)
{
    MeshRenderer& renderer = MakeRenderer();
    Material& a = MakeMaterial("A");
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(a.GetInstanceID(), 0);
    for (int32_t index : {-1, 1, 1000})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(renderer.GetMaterialID(index), 0);
        EXPECT_EQ(renderer.GetMaterial(index), nullptr);
        // SetMaterial must not append, even at index 1, which is one past the end. The capture
        // takes whatever the call logs; its text is not checked.
        LogCapture log;
        renderer.SetMaterial(a.GetInstanceID(), index);
        EXPECT_EQ(renderer.GetMaterialCount(), 1);
    }
    EXPECT_EQ(renderer.GetMaterial(0), &a);
}

TEST_F(RendererBaseTest, TheInstantiatedMaterialIsMadeOnceAndStored)
{
    MeshRenderer& renderer = MakeRenderer();
    Material& shared = MakeMaterial("Shiny");
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(shared.GetInstanceID(), 0);
    // The first call clones the shared material and puts the clone's ID into slot 0. The second
    // call finds an instance there and returns it, so the clone is not cloned again and its name
    // gets the suffix only once.
    Material* instance = renderer.GetInstantiatedMaterial(0);
    ASSERT_NE(instance, nullptr);
    // The clone does not come from MakeMaterial, so it is recorded by hand for the fixture to
    // destroy. The assertion above keeps a null pointer from being followed here.
    m_Objects.push_back(instance->GetInstanceID());
    EXPECT_NE(instance, &shared);
    EXPECT_STREQ(instance->GetName(), "Shiny (Instance)");
    EXPECT_EQ(renderer.GetMaterialID(0), instance->GetInstanceID());
    EXPECT_EQ(renderer.GetInstantiatedMaterial(0), instance);
}

// The sheet is counted by reference, and the renderer may write in place only while it holds the
// sole reference. A sheet held by someone else as well is replaced by a copy before the write, so
// the other holder never sees the change.
TEST_F(RendererBaseTest, CustomPropertiesAreCopiedOnWrite)
{
    MeshRenderer& renderer = MakeRenderer();
    ShaderPropertySheet& first = renderer.GetOrCreateCustomProperties();
    EXPECT_EQ(first.GetRefCount(), 1);
    // Unshared: the same sheet again.
    EXPECT_EQ(&renderer.GetOrCreateCustomProperties(), &first);

    // A node's reference: the next write gets a copy, the node keeps the old one.
    first.AddRef();
    ShaderPropertySheet& second = renderer.GetOrCreateCustomProperties();
    EXPECT_NE(&second, &first);
    // The first sheet had two references, the renderer's and the node's. Making the copy gives up
    // the renderer's, which leaves 1, and the copy starts with 1 of its own.
    EXPECT_EQ(first.GetRefCount(), 1);
    EXPECT_EQ(second.GetRefCount(), 1);
    // Gives back the last reference, the one taken above in the node's place; the first sheet must
    // not be used after this.
    first.Release();

    renderer.ReleaseCustomProperties();
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr);
}

// There is room for 28 bits, so 0x0FFFFFFF is the largest index that passes through unchanged.
// Anything wider gives 0, the same answer as for no group.
TEST_F(RendererBaseTest, TheSceneEntryLODIndexIsNeverTruncated)
{
    EXPECT_EQ(Renderer::SceneEntryLODIndex(0), 0u);
    EXPECT_EQ(Renderer::SceneEntryLODIndex(0x0FFFFFFF), 0x0FFFFFFFu);
    // Truncated it would name group 0x0000001: none instead.
    EXPECT_EQ(Renderer::SceneEntryLODIndex(0x10000001), 0u);
}

// --- Serialized form ------------------------------------------------------

TEST_F(RendererBaseTest, TheSerializedRendererFollowsTheComponentInFieldOrder)
{
    MeshRenderer& renderer = MakeRenderer();
    const std::vector<std::string> tree = DescribeTypeTree(renderer);
    // Only direct fields begin with exactly two spaces before the name; deeper ones are indented
    // further and do not match. The substr call then drops the indentation.
    std::vector<std::string> top;
    for (const std::string& line : tree)
        if (line.rfind("  m_", 0) == 0)
            top.push_back(line.substr(2));
    // This order and the alignment marks are the byte layout of the stored data. Swapping two of
    // the neighbouring UInt8 fields would keep the size the same and still exchange their values
    // on reading.
    const std::vector<std::string> expected = {
        "m_GameObject: PPtr<GameObject>",
        "m_Enabled: bool",
        "m_CastShadows: UInt8",
        "m_ReceiveShadows: UInt8",
        "m_MotionVectors: UInt8",
        "m_LightProbeUsage: UInt8",
        "m_ReflectionProbeUsage: UInt8 (aligned)",
        "m_LightmapIndex: UInt16",
        "m_LightmapIndexDynamic: UInt16",
        "m_LightmapTilingOffset: Vector4f",
        "m_LightmapTilingOffsetDynamic: Vector4f",
        "m_Materials: vector (aligned)",
        "m_StaticBatchInfo: StaticBatchInfo",
        "m_StaticBatchRoot: PPtr<Transform>",
        "m_ProbeAnchor: PPtr<Transform>",
        "m_LightProbeVolumeOverride: PPtr<GameObject> (aligned)",
        "m_SortingLayerID: int",
        "m_SortingLayer: SInt16",
        "m_SortingOrder: SInt16 (aligned)",
        "m_AdditionalVertexStreams: PPtr<Mesh>",
    };
    EXPECT_EQ(top, expected);

    // The text lines above show alignment but no other flags, so the tree is built a second time
    // to read the flags from its nodes.
    TypeTree typeTree;
    TypeTreeBuilder builder(typeTree, kNoTransferOptions);
    renderer.VirtualTransfer(builder);
    std::vector<std::pair<std::string, uint32_t>> flags;
    // The nodes lie in one flat list, each with its depth. Level 1 holds the renderer's own
    // fields; the root and the parts inside a field, such as the components of a vector, are
    // passed over.
    for (size_t i = 0; i < typeTree.GetNodes().size(); ++i)
    {
        const TypeTreeCursor node(&typeTree, int32_t(i));
        // The align bits and the vectors' own flow-style bit aside.
        if (node.Node().m_Level == 1)
            flags.emplace_back(node.Name(),
                               node.Node().m_MetaFlag & ~(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag | (1u << 21)));
    }
    // Names are kept beside the flags so that a flag which moves to a neighbouring field is caught
    // as well as one that changes.
    const std::vector<std::pair<std::string, uint32_t>> expectedFlags = {
        {"m_GameObject", 0x41},
        {"m_Enabled", 1},
        {"m_CastShadows", 0},
        {"m_ReceiveShadows", 0x100},
        {"m_MotionVectors", 0},
        {"m_LightProbeUsage", 0},
        {"m_ReflectionProbeUsage", 0},
        {"m_LightmapIndex", 0x800001},
        {"m_LightmapIndexDynamic", 0x800001},
        {"m_LightmapTilingOffset", 0x800001},
        {"m_LightmapTilingOffsetDynamic", 0x800001},
        {"m_Materials", 0},
        {"m_StaticBatchInfo", 1},
        {"m_StaticBatchRoot", 1},
        {"m_ProbeAnchor", 0},
        {"m_LightProbeVolumeOverride", 0},
        {"m_SortingLayerID", 0x800001},
        {"m_SortingLayer", 1},
        {"m_SortingOrder", 1},
        {"m_AdditionalVertexStreams", 1},
    };
    EXPECT_EQ(flags, expectedFlags);
}

TEST_F(RendererBaseTest, BitFieldsAreMaskedOnReadAndOtherSettingsKept)
{
    MeshRenderer& source = MakeRenderer("source");
    Material& a = MakeMaterial("A");
    source.SetMaterialCount(2);
    source.SetMaterial(a.GetInstanceID(), 1);
    source.SetLightmapIndex(3);
    source.SetSortingOrder(-7);
    // A valid stream from a real renderer is the base, so that only the bytes planted below are
    // out of the ordinary.
    dynamic_array<uint8_t> bytes = WriteObjectFields(source);
    // After the game object (12) and m_Enabled with padding (4): the five
    // bit-field bytes; plant out-of-range values in the stored form.
    const size_t fieldsAt = 12 + 1;
    bytes[fieldsAt + 0] = 7;    // m_CastShadows
    bytes[fieldsAt + 1] = 0xFE; // m_ReceiveShadows
    bytes[fieldsAt + 2] = 6;    // m_MotionVectors
    bytes[fieldsAt + 3] = 0xFF; // m_LightProbeUsage
    bytes[fieldsAt + 4] = 5;    // m_ReflectionProbeUsage

    MeshRenderer& read = MakeRenderer("read");
    // Sets two bits that are not in the stream. A read that rebuilt the settings word from the
    // stored fields alone would lose them.
    read.SetRendererSettings(read.GetRendererSettings() | kNoProbeInterpolationBit | kHasLastPositionDataBit);
    // The read renderer keeps its own game object: a component pointing at
    // another's would outlive its object's destruction.
    const dynamic_array<uint8_t> own = WriteObjectFields(read);
    // Only the 12 bytes of the reference are exchanged; everything behind them still comes from
    // the source.
    std::memcpy(bytes.data(), own.data(), 12);
    ReadObjectFields<BinaryStreamReader>(read, bytes, kNoTransferOptions);
    // Each field keeps its low bits. In two bits 7 becomes 3, 6 becomes 2 and 5 becomes 1, where
    // clamping to the maximum would give 3 for all of them. Receiving shadows has a single bit, so
    // 0xFE reads as false although it is not zero.
    EXPECT_EQ(read.GetCastShadows(), 3u);
    EXPECT_FALSE(read.GetReceiveShadows());
    EXPECT_EQ(read.GetMotionVectors(), 2u);
    EXPECT_EQ(read.GetLightProbeUsage(), 3);
    EXPECT_EQ(read.GetReflectionProbeUsage(), 1u);
    // Bits no field names stay as they were, the type among them.
    EXPECT_EQ(read.GetRendererSettings() & (kNoProbeInterpolationBit | kHasLastPositionDataBit | kRendererTypeMask),
              kNoProbeInterpolationBit | kHasLastPositionDataBit | kRendererTypeMesh);
    // The lightmap index is the first value behind the alignment padding, so a correct 3 also
    // shows that the padding was skipped.
    EXPECT_EQ(read.GetLightmapIndex(), 3);
    EXPECT_EQ(read.GetSortingOrder(), -7);
    ASSERT_EQ(read.GetMaterialCount(), 2);
    EXPECT_EQ(read.GetMaterialID(1), a.GetInstanceID());
}

TEST_F(RendererBaseTest, TheReferenceVisitorSeesMaterialsAndTheThreeReferences)
{
    MeshRenderer& renderer = MakeRenderer();
    Material& a = MakeMaterial("A");
    Material& b = MakeMaterial("B");
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(a.GetInstanceID(), 0);
    renderer.SetMaterial(b.GetInstanceID(), 1);
    GameObject& root = Make("root");
    renderer.SetStaticBatchRoot(&TransformOf(root));

    // Returning each ID unchanged makes the remapping an identity: the renderer keeps its
    // references, and the pass only records them in the order of the visit. Null references are
    // reported too, as 0.
    struct Collector : GenerateIDFunctor
    {
        int32_t GenerateInstanceID(int32_t id, TransferMetaFlags) override
        {
            seen.push_back(id);
            return id;
        }
        std::vector<int32_t> seen;
    } collector;
    PPtrRemapper visitor(kNoTransferOptions, false);
    // The visitor is given the collector's address. The collector is declared first and so
    // outlives it.
    visitor.SetGenerateIDFunctor(&collector);
    renderer.VirtualTransfer(visitor);
    const std::vector<int32_t>& seen = collector.seen;
    // The game object first, then the two materials, the batch root, the
    // anchor and the volume override (0 and 0), then the extra-streams mesh.
    const std::vector<int32_t> expected = {renderer.GetGameObject().GetInstanceID(),
                                           a.GetInstanceID(),
                                           b.GetInstanceID(),
                                           TransformOf(root).GetInstanceID(),
                                           0,
                                           0,
                                           0};
    EXPECT_EQ(seen, expected);
}
} // namespace
