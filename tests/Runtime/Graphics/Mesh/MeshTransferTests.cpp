/*
 * Checks how a mesh is written to bytes and read back: field order, alignment, compression, byte
 * order, older layouts, damaged ranges and cut files. Most tests start from MakeRichMesh, turn the
 * mesh into bytes with the engine's writer or the data builder's MeshWriter, and read them into a
 * second mesh to compare. Reading goes through the plain binary reader, its swapped form, or a
 * converting reader driven by a type tree that must describe the same bytes. StoredFields reads
 * the same stream without Mesh's own handling, which shows what was really stored.
 */
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/MeshSerialization.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tests/Runtime/Graphics/Mesh/MeshObjectTestSupport.h"
#include "tests/Runtime/Graphics/Mesh/MeshTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tools/DataBuilder/MeshWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace MeshTests;

// The stored fields of a mesh, read back as they stand.
struct StoredFields
{
    core::string name{kMemTempAlloc};
    dynamic_array<SubMesh> subMeshes{kMemTempAlloc};
    BlendShapeData shapes{kMemTempAlloc};
    dynamic_array<Matrix4x4f> bindPose{kMemTempAlloc};
    dynamic_array<uint32_t> hashes = dynamic_array<uint32_t>(kMemTempAlloc);
    uint32_t rootHash = 0;
    uint8_t compression = 0;
    bool readable = false, keepVertices = false, keepIndices = false;
    dynamic_array<uint8_t> indices = dynamic_array<uint8_t>(kMemTempAlloc);
    dynamic_array<BoneWeights4> skin{kMemTempAlloc};
    VertexData vertices;
    CompressedMesh compressed{kMemTempAlloc};
    AABB bounds;
    int32_t usage = 0;
    dynamic_array<uint8_t> convex = dynamic_array<uint8_t>(kMemTempAlloc),
                           triangles = dynamic_array<uint8_t>(kMemTempAlloc);

    // The order and the Align calls must match what Mesh writes, because the binary reader finds
    // fields by position and not by name. One missing field or Align would shift everything after
    // it. ReadFields checks that the whole array was consumed, which catches such a drift.
    template <class TransferFunction> void Transfer(TransferFunction& t)
    {
        t.Transfer(name, "m_Name");
        t.Transfer(subMeshes, "m_SubMeshes");
        t.Align();
        t.Transfer(shapes, "m_Shapes");
        t.Transfer(bindPose, "m_BindPose");
        t.Align();
        t.Transfer(hashes, "m_BoneNameHashes");
        t.Align();
        t.Transfer(rootHash, "m_RootBoneNameHash");
        t.Transfer(compression, "m_MeshCompression");
        t.Transfer(readable, "m_IsReadable");
        t.Transfer(keepVertices, "m_KeepVertices");
        t.Transfer(keepIndices, "m_KeepIndices");
        // One alignment serves the four single-byte fields above: the compression level and three
        // flags.
        t.Align();
        t.Transfer(indices, "m_IndexBuffer");
        t.Align();
        t.Transfer(skin, "m_Skin");
        t.Align();
        t.Transfer(vertices, "m_VertexData");
        t.Align();
        t.Transfer(compressed, "m_CompressedMesh");
        t.Transfer(bounds, "m_LocalAABB");
        t.Transfer(usage, "m_MeshUsageFlags");
        t.Transfer(convex, "m_BakedConvexCollisionMesh");
        t.Align();
        t.Transfer(triangles, "m_BakedTriangleCollisionMesh");
        t.Align();
    }
};

std::vector<uint8_t> VertexBytes(const Mesh& mesh)
{
    // Takes the whole vertex buffer, including any padding between streams, so equal results mean
    // equal layout as well as equal values.
    const VertexData& data = mesh.GetVertexData();
    return std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
}

class MeshTransferTest : public MeshTest
{
protected:
    // Every field filled: two submeshes (one a strip), blend shapes, bind
    // poses, bone hashes, skin, split streams.
    Mesh& MakeRichMesh(const char* name = "Rich")
    {
        Mesh& mesh = MakeMesh(name);
        const std::vector<Vector3f> positions = LinePositions(5);
        mesh.SetVertices(positions.data(), 5);
        const std::vector<Vector3f> normals(5, Vector3f(0, 1, 0));
        mesh.SetNormals(normals.data(), 5);
        const std::vector<ColorRGBA32> colors(5, ColorRGBA32(10, 20, 30, 40));
        mesh.SetColors32(colors.data(), 5);
        const std::vector<float> uv = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.5f};
        mesh.SetUv(0, uv.data(), 2, 5);
        mesh.SetSubMeshCount(2, false);
        const uint32_t first[] = {0, 1, 2};
        const uint32_t strip[] = {1, 2, 3, 4};
        EXPECT_TRUE(mesh.SetIndices(first, 3, 0, kMeshTopologyTriangles, 0));
        // The two submeshes store 3 + 4 = 7 indices. At 16 bits each that is 14 bytes, with the
        // strip starting at byte 6; the range tests below rely on these numbers.
        EXPECT_TRUE(mesh.SetIndices(strip, 4, 1, kMeshTopologyTriangleStrip, 0));
        SharedMeshData& shared = mesh.GetWritableSharedMeshData();
        // A triangulated copy of the strip would start right after the 14 stored bytes, and a
        // strip of 4 indices gives 2 triangles, so 6 indices. The range is set here so that the
        // round trip can show it is not stored.
        shared.m_SubMeshes[1].triangulatedFirstByte = 14;
        shared.m_SubMeshes[1].triangulatedIndexCount = 6;
        Matrix4x4f pose;
        // Sixteen different values, so that a transposed or shifted matrix cannot pass for the
        // right one.
        for (int i = 0; i < 16; ++i)
            pose[i] = float(i + 1);
        shared.m_BindPose.push_back(pose);
        // One skin entry for each of the 5 vertices. Only vertex 2 gets weights, half each on
        // bones 0 and 1.
        shared.m_Skin.resize(5);
        shared.m_Skin[2] = {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}};
        const uint32_t hashes[] = {0xABCD, 0x1234};
        mesh.SetBoneNameHashes(hashes, 2);
        mesh.SetRootBoneNameHash(0x5555);
        BlendShapeData& shapes = mesh.GetWritableBlendShapeData();
        // The single shape vertex moves mesh vertex 3. The shape below covers this one entry, and
        // the channel in turn covers that one shape, so every range in the chain is exactly full
        // and any larger count is out of range.
        shapes.vertices.push_back({Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), 3});
        shapes.shapes.push_back({0, 1, true, false});
        MeshBlendShapeChannel channel;
        channel.name.Assign("Smile");
        channel.nameHash = 77;
        channel.frameIndex = 0;
        channel.frameCount = 1;
        shapes.channels.push_back(channel);
        shapes.fullWeights.push_back(100.0f);
        mesh.SetMeshUsageFlags(Mesh::kUsageBuildConvexMesh);
        mesh.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
        return mesh;
    }

    // The reader must consume exactly the bytes given; leftover bytes mean that reader and writer
    // disagree on the layout. The name passed here is only a starting one, since the stored m_Name
    // replaces it.
    template <class Reader> Mesh& ReadMesh(const std::vector<uint8_t>& bytes, const char* name = "Read")
    {
        Mesh& mesh = MakeMesh(name);
        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        EXPECT_EQ(ReadFromBytes<Reader>(mesh, array), array.size());
        return mesh;
    }

    // The tree must come from the same write options as the bytes, and swapped must be true
    // exactly when those bytes are big-endian on a little-endian host. The end check shows that
    // the tree accounts for the whole array.
    Mesh& ReadConverting(const TypeTree& tree, const std::vector<uint8_t>& bytes, bool swapped = false)
    {
        Mesh& mesh = MakeMesh("Converted");
        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        ConvertingRead read(tree, std::move(array), swapped ? kTransferSwapEndianness : kNoTransferOptions);
        read.reader.TransferWithTypeString(mesh, "Base", "Mesh", kNoTransferMetaFlags);
        EXPECT_EQ(read.End(), read.Size());
        return mesh;
    }

    // Reads into plain fields, so the compressed data stays packed and the emptied arrays stay
    // empty. A Mesh would unpack them and hide the difference.
    static void ReadFields(const std::vector<uint8_t>& bytes, StoredFields& fields)
    {
        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        EXPECT_EQ(ReadFromBytes<BinaryStreamReader>(fields, array), array.size());
    }

    static std::vector<uint8_t> Write(Mesh& mesh, TransferOptionFlags flags = kNoTransferOptions)
    {
        return ToVector(WriteToBytes(mesh, flags));
    }
};

TEST_F(MeshTransferTest, TheTypeTreeDeclaresVersionEightFieldsInOrder)
{
    Mesh& mesh = MakeRichMesh();
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    // The builder walks the same transfer code as reading and writing do, so the tree records the
    // order in which the fields really pass through it.
    builder.TransferWithTypeString(mesh, "Base", "Mesh", kNoTransferMetaFlags);
    EXPECT_EQ(tree.Root().Node().m_Version, 8);

    struct Field
    {
        const char* name;
        const char* type;
        bool aligned;
    };
    // The aligned column tells whether an Align call follows the field, as the flag lands on the
    // field transferred last. That is why m_KeepIndices carries it for the whole group of
    // single-byte fields before it.
    const Field fields[] = {
        {"m_Name", "string", false},
        {"m_SubMeshes", "vector", true},
        {"m_Shapes", "BlendShapeData", false},
        {"m_BindPose", "vector", true},
        {"m_BoneNameHashes", "vector", true},
        {"m_RootBoneNameHash", "unsigned int", false},
        {"m_MeshCompression", "UInt8", false},
        {"m_IsReadable", "bool", false},
        {"m_KeepVertices", "bool", false},
        {"m_KeepIndices", "bool", true},
        {"m_IndexBuffer", "vector", true},
        {"m_Skin", "vector", true},
        {"m_VertexData", "VertexData", true},
        {"m_CompressedMesh", "CompressedMesh", false},
        {"m_LocalAABB", "AABB", false},
        {"m_MeshUsageFlags", "int", false},
        {"m_BakedConvexCollisionMesh", "vector", true},
        {"m_BakedTriangleCollisionMesh", "vector", true},
    };
    TypeTreeCursor child = tree.Root().FirstChild();
    for (const Field& field : fields)
    {
        ASSERT_TRUE(child.IsValid()) << field.name;
        EXPECT_STREQ(child.Name(), field.name);
        EXPECT_STREQ(child.Type(), field.type) << field.name;
        if (std::strcmp(field.name, "m_Name") != 0)
        {
            // The name is the one field left out of this check; the others must carry at least one
            // of the hiding bits.
            EXPECT_NE(child.Node().m_MetaFlag & kHideInEditorMask, 0u) << field.name;
        }
        EXPECT_EQ((child.Node().m_MetaFlag & kAlignBytesFlag) != 0, field.aligned) << field.name;
        child = child.NextSibling();
    }
    // The cursor must have run out, so a field added at the end fails here even though the loop
    // above passes.
    EXPECT_FALSE(child.IsValid());

    const TypeTreeCursor subMesh = tree.Root().FindByPath("m_SubMeshes.Array.data");
    ASSERT_TRUE(subMesh.IsValid());
    EXPECT_STREQ(subMesh.Type(), "SubMesh");
    EXPECT_EQ(subMesh.Node().m_Version, 2);
    std::vector<std::string> names;
    for (TypeTreeCursor c = subMesh.FirstChild(); c.IsValid(); c = c.NextSibling())
        names.push_back(c.Name());
    // The triangulated range is not among the stored fields, so it does not survive a save.
    EXPECT_EQ(names, (std::vector<std::string>{"firstByte", "indexCount", "topology", "firstVertex", "vertexCount",
                                               "localAABB"}));
    EXPECT_EQ(subMesh.FirstChild().Node().m_ByteSize, 4);
    EXPECT_EQ(tree.Root().FindByPath("m_MeshCompression").Node().m_ByteSize, 1);
    EXPECT_EQ(tree.Root().FindByPath("m_IsReadable").Node().m_ByteSize, 1);

    const TypeTreeCursor matrix = tree.Root().FindByPath("m_BindPose.Array.data");
    EXPECT_STREQ(matrix.Type(), "Matrix4x4f");
    names.clear();
    for (TypeTreeCursor c = matrix.FirstChild(); c.IsValid(); c = c.NextSibling())
        names.push_back(c.Name());
    ASSERT_EQ(names.size(), 16u);
    // The names run along a row first: position 1 is row 0, column 1, and position 4 starts row 1.
    EXPECT_EQ(names[1], "e01");
    EXPECT_EQ(names[4], "e10");
    EXPECT_EQ(names[15], "e33");
    for (const char* vector : {"m_Shapes.vertices", "m_Shapes.shapes", "m_Shapes.channels", "m_Shapes.fullWeights"})
        EXPECT_NE(tree.Root().FindByPath(vector).Node().m_MetaFlag & kAlignBytesFlag, 0u) << vector;

    // The data builder declares the same layout.
    EXPECT_TRUE(IsTypeTreeEqual(tree, *BuildMeshTypeTree(mesh)));
}

TEST_F(MeshTransferTest, BindPosesWalkRowsOfTheColumnMajorMatrix)
{
    Matrix4x4f pose;
    // Each element holds its own memory index, so the stored values directly show the order in
    // which memory was visited.
    for (int i = 0; i < 16; ++i)
        pose[i] = float(i);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    SerializeTraits<Matrix4x4f>::Transfer(pose, writer);
    // Writing has to be completed before the size and contents of the array are looked at.
    writer.GetCacheWriter().CompleteWriting();
    ASSERT_EQ(bytes.size(), 64u);
    float stored[16];
    std::memcpy(stored, bytes.data(), 64);
    // In column-major memory the element at row r, column c is at r + 4c. The first stored row
    // therefore reads indices 0, 4, 8 and 12, and stored[1] equals Get(0, 1), which is 4.
    const float expected[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(stored[i], expected[i]) << i;
    EXPECT_EQ(stored[1], pose.Get(0, 1));
}

TEST_F(MeshTransferTest, AnUncompressedMeshComesBackWhole)
{
    Mesh& mesh = MakeRichMesh();
    const std::vector<uint8_t> bytes = Write(mesh);
    // The engine and the data builder write the same bytes.
    EXPECT_EQ(bytes, WriteMeshBytes(mesh));

    Mesh& read = ReadMesh<BinaryStreamReader>(bytes);
    EXPECT_STREQ(read.GetName(), "Rich");
    ASSERT_EQ(read.GetSubMeshCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const SubMesh& a = read.GetSubMesh(i);
        const SubMesh& b = mesh.GetSubMesh(i);
        EXPECT_EQ(a.firstByte, b.firstByte);
        EXPECT_EQ(a.indexCount, b.indexCount);
        EXPECT_EQ(a.topology, b.topology);
        EXPECT_EQ(a.firstVertex, b.firstVertex);
        EXPECT_EQ(a.vertexCount, b.vertexCount);
        EXPECT_TRUE(SameBox(a.localAABB, b.localAABB));
        // The source held 14 and 6 here. Neither is in the file, so the read mesh must show zero
        // and not a stale range.
        EXPECT_EQ(a.triangulatedFirstByte, 0u);
        EXPECT_EQ(a.triangulatedIndexCount, 0u);
    }
    EXPECT_EQ(StoredIndices(read), StoredIndices(mesh));
    EXPECT_EQ(VertexBytes(read), VertexBytes(mesh));
    EXPECT_EQ(read.GetVertexData().GetChannels(), mesh.GetVertexData().GetChannels());
    ASSERT_EQ(read.GetSharedMeshData().m_BindPose.size(), 1u);
    EXPECT_EQ(std::memcmp(&read.GetSharedMeshData().m_BindPose[0], &mesh.GetSharedMeshData().m_BindPose[0], 64), 0);
    ASSERT_EQ(read.GetSharedMeshData().m_Skin.size(), 5u);
    EXPECT_EQ(read.GetSharedMeshData().m_Skin[2].weight[1], 0.5f);
    EXPECT_EQ(read.GetSharedMeshData().m_Skin[2].boneIndex[1], 1);
    EXPECT_EQ(std::vector<uint32_t>(read.GetBoneNameHashes().begin(), read.GetBoneNameHashes().end()),
              (std::vector<uint32_t>{0xABCD, 0x1234}));
    EXPECT_EQ(read.GetRootBoneNameHash(), 0x5555u);
    const BlendShapeData& shapes = read.GetBlendShapeData();
    ASSERT_EQ(shapes.vertices.size(), 1u);
    EXPECT_EQ(shapes.vertices[0].index, 3u);
    EXPECT_TRUE(Near(shapes.vertices[0].tangent, Vector3f(1, 0, 0)));
    ASSERT_EQ(shapes.shapes.size(), 1u);
    EXPECT_TRUE(shapes.shapes[0].hasNormals);
    ASSERT_EQ(shapes.channels.size(), 1u);
    EXPECT_STREQ(shapes.channels[0].name.c_str(), "Smile");
    EXPECT_EQ(shapes.channels[0].nameHash, 77u);
    EXPECT_EQ(shapes.fullWeights.size(), 1u);
    EXPECT_TRUE(SameBox(read.GetLocalAABB(), AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6))));
    EXPECT_EQ(read.GetMeshUsageFlags(), Mesh::kUsageBuildConvexMesh);
    EXPECT_TRUE(read.IsDirty());
    // The streamed message is evaluated only on failure, when the log has at least one entry, so
    // indexing it is valid.
    EXPECT_TRUE(log.entries.empty()) << log.Messages()[0];
}

TEST_F(MeshTransferTest, ACompressedMeshWritesItsUncompressedFieldsEmpty)
{
    Mesh& mesh = MakeRichMesh();
    mesh.SetMeshCompression(1);
    const std::vector<uint8_t> bytes = Write(mesh);
    EXPECT_EQ(bytes, WriteMeshBytes(mesh));
    StoredFields fields;
    ReadFields(bytes, fields);
    EXPECT_EQ(fields.compression, 1);
    EXPECT_TRUE(fields.indices.empty());
    EXPECT_TRUE(fields.skin.empty());
    EXPECT_EQ(fields.vertices.GetVertexCount(), 0u);
    EXPECT_EQ(fields.vertices.GetChannelMask(), 0u);
    // Five positions of three floats make 15 packed items, each stored in 20 bits at this level.
    EXPECT_EQ(fields.compressed.m_Vertices.m_NumItems, 15u);
    EXPECT_EQ(fields.compressed.m_Vertices.m_BitSize, 20);
    // The 3 triangle indices and the 4 strip indices are packed together as 7 items.
    EXPECT_EQ(fields.compressed.m_Triangles.m_NumItems, 7u);
    EXPECT_FALSE(fields.compressed.m_Weights.IsEmpty());
    EXPECT_TRUE(fields.convex.empty());

    Mesh& read = ReadMesh<BinaryStreamReader>(bytes);
    EXPECT_EQ(read.GetVertexCount(), 5u);
    EXPECT_EQ(StoredIndices(read), StoredIndices(mesh));
    EXPECT_EQ(ChannelBytesOf(read, kShaderChannelColor), ChannelBytesOf(mesh, kShaderChannelColor));
    const std::vector<Vector3f> positions = ReadPositions(read);
    // Positions are quantised, so they come back within a tolerance, while the indices and colours
    // above must match exactly.
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(Near(positions[i], ReadPositions(mesh)[i], 1e-4f)) << i;
    EXPECT_EQ(read.GetSharedMeshData().m_Skin.size(), 5u);

    // The option writes it uncompressed whatever its level.
    StoredFields forced;
    ReadFields(Write(mesh, Mesh::kTransferNoMeshCompression), forced);
    // The level itself is still stored as 1, so a file written with this option does not lose the
    // mesh's setting.
    EXPECT_EQ(forced.compression, 1);
    EXPECT_EQ(forced.indices.size(), mesh.GetSharedMeshData().m_IndexBuffer.size());
    EXPECT_EQ(forced.skin.size(), 5u);
    EXPECT_EQ(forced.vertices.GetVertexCount(), 5u);
    EXPECT_TRUE(forced.compressed.m_Vertices.IsEmpty());
    EXPECT_TRUE(forced.compressed.m_Triangles.IsEmpty());
}

TEST_F(MeshTransferTest, ByteSwappedFilesGiveTheNativeValues)
{
    Mesh& mesh = MakeRichMesh();
    // Level 0 exercises the swapping of raw index and vertex buffers, and level 2 that of the
    // packed streams.
    for (uint8_t compression : {uint8_t(0), uint8_t(2)})
    {
        SCOPED_TRACE(int(compression));
        mesh.SetMeshCompression(compression);
        MeshWriteOptions big;
        big.bigEndian = true;
        const std::vector<uint8_t> native = WriteMeshBytes(mesh);
        const std::vector<uint8_t> swapped = WriteMeshBytes(mesh, big);
        // Guards the test itself: if both writes gave the same bytes, the comparisons below would
        // prove nothing about swapping.
        EXPECT_NE(native, swapped);
        Mesh& a = ReadMesh<BinaryStreamReader>(native);
        Mesh& b = ReadMesh<BinaryStreamReaderSwapped>(swapped);
        EXPECT_EQ(StoredIndices(b), StoredIndices(mesh));
        EXPECT_EQ(StoredIndices(b), StoredIndices(a));
        // Compared with the native read and not with the source, because compression at level 2
        // may change vertex values. Both reads must still decode to the same bytes.
        EXPECT_EQ(VertexBytes(b), VertexBytes(a));
        // Without the swap this 32-bit value would come back as 0x55550000.
        EXPECT_EQ(b.GetRootBoneNameHash(), 0x5555u);

        // The converting reader swaps the same way.
        std::shared_ptr<TypeTree> tree = BuildMeshTypeTree(mesh, big);
        Mesh& c = ReadConverting(*tree, swapped, true);
        EXPECT_EQ(StoredIndices(c), StoredIndices(a));
        EXPECT_EQ(VertexBytes(c), VertexBytes(a));
    }
}

TEST_F(MeshTransferTest, HalfAndFloatVertexBytesSwapInTheirOwnUnits)
{
    Mesh& mesh = MakeRichMesh();
    Formats formats;
    // Two half floats fill 4 bytes, the size of one float. Bytes A0 A1 B0 B1 must swap to A1 A0 B1
    // B0; swapping them as one 4-byte unit would also exchange the two components.
    formats.Set(kShaderChannelTexCoord0, kChannelFormatFloat16, 2);
    uint32_t streams[kMaxVertexStreams];
    // The current stream layout is passed back to the resize, so only the texture coordinate
    // format is replaced and the channels keep their streams.
    mesh.GetStreamsLayout(streams);
    mesh.ResizeVertices(5, mesh.GetChannelMask(), ShaderChannelBit(kShaderChannelTexCoord0), formats.values, streams);
    MeshWriteOptions big;
    big.bigEndian = true;
    Mesh& read = ReadMesh<BinaryStreamReaderSwapped>(WriteMeshBytes(mesh, big));
    EXPECT_EQ(read.GetVertexData().GetChannel(kShaderChannelTexCoord0).format, kChannelFormatFloat16);
    // The source still holds native bytes, so a channel swapped in the wrong unit shows up as a
    // difference here.
    EXPECT_EQ(VertexBytes(read), VertexBytes(mesh));
}

TEST_F(MeshTransferTest, OlderLayoutsThroughTheConvertingReader)
{
    // Version 5: positions and colours only.
    Mesh& colored = MakeMesh("Colored");
    const std::vector<Vector3f> positions = LinePositions(3);
    colored.SetVertices(positions.data(), 3);
    const std::vector<ColorRGBA32> colors = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    colored.SetColors32(colors.data(), 3);
    const uint32_t triangle[] = {0, 1, 2};
    ASSERT_TRUE(colored.SetIndices(triangle, 3, 0, kMeshTopologyTriangles, 0));
    // Both byte orders are tried because the converting reader has to swap and to translate the
    // old layout in the same pass.
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        MeshWriteOptions options;
        options.layout = MeshLayout::kVersion5;
        options.bigEndian = bigEndian;
        std::shared_ptr<TypeTree> tree = BuildMeshTypeTree(colored, options);
        EXPECT_EQ(tree->Root().Node().m_Version, 5);
        Mesh& read = ReadConverting(*tree, WriteMeshBytes(colored, options), bigEndian);
        // The mask must hold exactly these two channels; the conversion may neither drop colours
        // nor add channels the file does not have.
        EXPECT_EQ(read.GetChannelMask(),
                  ShaderChannelBit(kShaderChannelVertex) | ShaderChannelBit(kShaderChannelColor));
        EXPECT_EQ(read.GetVertexCount(), 3u);
        EXPECT_EQ(ReadPositions(read)[2].x, positions[2].x);
        EXPECT_EQ(ChannelBytesOf(read, kShaderChannelColor), ChannelBytesOf(colored, kShaderChannelColor));
        EXPECT_EQ(StoredIndices(read), StoredIndices(colored));
    }

    // Version-1 submeshes: a strip flag.
    Mesh& strip = MakeRichMesh("Strip");
    MeshWriteOptions old;
    old.layout = MeshLayout::kSubMeshVersion1;
    std::shared_ptr<TypeTree> tree = BuildMeshTypeTree(strip, old);
    // The third field is the flag where the current layout has the topology.
    EXPECT_STREQ(tree->Root().FindByPath("m_SubMeshes.Array.data").FirstChild().NextSibling().NextSibling().Name(),
                 "isTriStrip");
    Mesh& read = ReadConverting(*tree, WriteMeshBytes(strip, old));
    ASSERT_EQ(read.GetSubMeshCount(), 2u);
    // The flag has to become a topology: clear gives triangles, set gives a strip. The rich mesh
    // has one submesh of each kind, so both outcomes are checked.
    EXPECT_EQ(read.GetSubMesh(0).topology, kMeshTopologyTriangles);
    EXPECT_EQ(read.GetSubMesh(1).topology, kMeshTopologyTriangleStrip);
    EXPECT_EQ(read.GetSubMesh(1).indexCount, 4u);
}

TEST_F(MeshTransferTest, RangesOutsideTheDataAreCutWithOneError)
{
    // Each case damages a valid mesh before it is written, so the bad range is in the file itself,
    // and then checks the value that the reader puts in its place.
    struct Case
    {
        const char* what;
        std::function<void(Mesh&)> damage;
        std::function<void(const Mesh&)> check;
    };
    // For the first case, submesh 1 starts at byte 6 of 14, which leaves 8 bytes or 4 indices of
    // the 1000 claimed. For the bad index, entry 4 is originally 2, so finding 0 there shows that
    // it was replaced and not just restored.
    const Case cases[] = {
        {"a submesh past the index buffer",
         [](Mesh& m) { m.GetWritableSharedMeshData().m_SubMeshes[1].indexCount = 1000; },
         [](const Mesh& m) { EXPECT_EQ(m.GetSubMesh(1).indexCount, 4u); }},
        {"a submesh starting past the index buffer",
         [](Mesh& m) { m.GetWritableSharedMeshData().m_SubMeshes[0].firstByte = 0x7FFFFFFF; },
         [](const Mesh& m)
         {
             // The start is pulled back to the end of the 14-byte buffer, where no index is left.
             EXPECT_EQ(m.GetSubMesh(0).firstByte, 14u);
             EXPECT_EQ(m.GetSubMesh(0).indexCount, 0u);
         }},
        {"a submesh's vertices past the vertex count",
         [](Mesh& m)
         {
             m.GetWritableSharedMeshData().m_SubMeshes[0].firstVertex = 3;
             // Of the 5 vertices only 3 and 4 lie at or after the first one, so the count of 9 is
             // cut to 2.
             m.GetWritableSharedMeshData().m_SubMeshes[0].vertexCount = 9;
         },
         [](const Mesh& m) { EXPECT_EQ(m.GetSubMesh(0).vertexCount, 2u); }},
        {"an unknown topology", [](Mesh& m) { m.GetWritableSharedMeshData().m_SubMeshes[0].topology = 77; },
         [](const Mesh& m) { EXPECT_EQ(m.GetSubMesh(0).topology, kMeshTopologyTriangles); }},
        {"an index past the vertices",
         [](Mesh& m) { reinterpret_cast<uint16_t*>(m.GetWritableSharedMeshData().m_IndexBuffer.data())[4] = 900; },
         [](const Mesh& m) { EXPECT_EQ(StoredIndices(m)[4], 0); }},
        {"a shape vertex naming no vertex", [](Mesh& m) { m.GetWritableBlendShapeData().vertices[0].index = 5; },
         [](const Mesh& m)
         {
             // Index 5 is the first invalid one for 5 vertices. The entry is kept but pointed at
             // vertex 0 with a zero offset, so the repair does not move that vertex.
             EXPECT_EQ(m.GetBlendShapeData().vertices[0].index, 0u);
             EXPECT_TRUE(Near(m.GetBlendShapeData().vertices[0].vertex, Vector3f(0, 0, 0)));
         }},
        {"a shape past its vertices", [](Mesh& m) { m.GetWritableBlendShapeData().shapes[0].vertexCount = 40; },
         [](const Mesh& m) { EXPECT_EQ(m.GetBlendShapeData().shapes[0].vertexCount, 1u); }},
        {"a channel's frames past the shapes",
         [](Mesh& m)
         {
             m.GetWritableBlendShapeData().channels[0].frameIndex = -3;
             m.GetWritableBlendShapeData().channels[0].frameCount = 9;
         },
         [](const Mesh& m)
         {
             // Only one shape exists, so the range from -3 with 9 frames becomes frame 0 with a
             // count of 1.
             EXPECT_EQ(m.GetBlendShapeData().channels[0].frameIndex, 0);
             EXPECT_EQ(m.GetBlendShapeData().channels[0].frameCount, 1);
         }},
        {"vertices without channels",
         [](Mesh& m)
         {
             VertexData bare;
             // An empty channel mask claims 40000 vertices that have no data behind them. The
             // reader must bring the count to 0, and with no vertices left no index can be valid,
             // so the indices go too.
             bare.UpdateStreams(40000, 0, 0, kAllInFirstStream.values, kDefaultChannelFormats);
             m.GetWritableSharedMeshData().m_VertexData.Swap(bare);
         },
         [](const Mesh& m)
         {
             EXPECT_EQ(m.GetVertexCount(), 0u);
             EXPECT_TRUE(StoredIndices(m).empty());
         }},
        {"a skin of another count", [](Mesh& m) { m.GetWritableSharedMeshData().m_Skin.resize(2); },
         [](const Mesh& m) { EXPECT_EQ(m.GetSharedMeshData().m_Skin.size(), 5u); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so the damage of one does not carry into the next.
        Mesh& source = MakeRichMesh("Broken");
        c.damage(source);
        const std::vector<uint8_t> bytes = Write(source);
        // Cleared after building and writing, so that the count below covers only what reading
        // reports.
        log.entries.clear();
        Mesh& read = ReadMesh<BinaryStreamReader>(bytes);
        // If this fails with entries present there are at least two, so the message shown is the
        // first one too many.
        ASSERT_EQ(log.entries.size(), 1u) << (log.entries.empty() ? "" : log.Messages()[1]);
        // The name must be the one from the file, not the "Read" that the target mesh was created
        // with. The reader therefore has to report after the name has been restored.
        EXPECT_NE(log.entries[0].message.find("Mesh 'Broken'"), std::string::npos) << log.entries[0].message;
        // The error has to point to the mesh being read, not to the source, which is still alive.
        EXPECT_EQ(log.entries[0].instanceID, read.GetInstanceID());
        c.check(read);
        // What reads the ranges afterwards stays inside the buffers.
        read.RecalculateBounds();
        read.RecalculateNormals();
        read.AfterLoad(0);
        // Still one entry: the repaired ranges must not lead to further errors when the mesh is
        // used.
        EXPECT_EQ(log.entries.size(), 1u) << log.Messages().back();
    }
}

TEST_F(MeshTransferTest, TruncatedFilesGiveADefinedMesh)
{
    Mesh& mesh = MakeRichMesh();
    for (uint8_t compression : {uint8_t(0), uint8_t(1)})
    {
        mesh.SetMeshCompression(compression);
        const std::vector<uint8_t> bytes = Write(mesh);
        // Steps of 7 reach every offset within a 4-byte unit (0, 3, 2, 1), so cuts fall inside
        // values as well as between them. The first pass reads an empty file, and the complete
        // file is not read.
        for (size_t cut = 0; cut < bytes.size(); cut += 7)
        {
            Mesh& read = MakeMesh("Cut");
            dynamic_array<uint8_t> array(kMemTempAlloc);
            array.assign(bytes.begin(), bytes.begin() + cut);
            // The number of bytes consumed is not checked, as a cut file has no right answer for
            // it. What counts is the state of the mesh afterwards.
            ReadFromBytes<BinaryStreamReader>(read, array);
            read.RecalculateBounds();
            read.UploadMeshData();
            // A cut may lose vertices but must not produce more than the 5 that were written.
            EXPECT_LE(read.GetVertexCount(), 5u);
            // Destroyed on each pass, so that the meshes do not pile up over the many cuts.
            Destroy(read);
        }
    }
}
} // namespace
