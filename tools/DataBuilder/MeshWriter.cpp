/*
 * Turns a mesh into the bytes and the type tree of its stored form, cooks its collision data, and
 * builds the seed, built-in and light volume meshes in code. One Transfer method lists the stored
 * fields in order, and both the binary writer and the type tree builder run it, which keeps bytes
 * and tree in step. For big-endian output the typeless index and vertex bytes are flipped inside
 * that method, and the scalars afterwards along the tree. Rendered shapes are gathered in a
 * builder of parallel vertex arrays, while light volumes go from bare corners and triangles
 * through a step that settles winding and scale. Finished meshes are handed on as raw pointers
 * that the receiver has to destroy.
 */
#include "tools/DataBuilder/MeshWriter.h"

#include "Platform/PhysicsKit/PxPhysicsAPI.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshSerialization.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// A version-1 submesh: "isTriStrip" where "topology" is.
struct SubMeshVersion1
{
    SubMesh subMesh;

    // The same type name as the current submesh, so that in the type tree the two differ by
    // version and fields, not by name.
    static const char* GetTypeString() { return "SubMesh"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        // The old form has room for strip or not strip, nothing else: a strip gives 1, and every
        // other topology, lines or quads included, gives 0 like a triangle list.
        uint32_t isTriStrip = subMesh.topology == kMeshTopologyTriangleStrip ? 1u : 0u;
        transfer.Transfer(subMesh.firstByte, "firstByte");
        transfer.Transfer(subMesh.indexCount, "indexCount");
        transfer.Transfer(isTriStrip, "isTriStrip");
        transfer.Transfer(subMesh.firstVertex, "firstVertex");
        transfer.Transfer(subMesh.vertexCount, "vertexCount");
        transfer.Transfer(subMesh.localAABB, "localAABB");
    }
};

// Copies one vertex channel into a tightly packed array. T must have the size of dimension
// components in the channel's format, such as Vector3f for 3 floats, because ExtractChannel writes
// straight into the array's memory.
template <class T> void ExtractArray(const Mesh& mesh, int channel, uint32_t dimension, dynamic_array<T>& out)
{
    // A channel the mesh lacks leaves the array empty, so its field is still stored, with no
    // elements, and the fields after it keep their places.
    out.clear();
    if (!mesh.HasChannel(channel))
        return;
    out.resize(mesh.GetVertexCount());
    const uint32_t format = channel == kShaderChannelColor ? kChannelFormatColor : kChannelFormatFloat;
    mesh.ExtractChannel(channel, PackChannelFormat(format, dimension), out.data());
}

// Every field of a stored mesh, filled from a mesh in the chosen layout.
struct StoredMesh
{
    // Borrowed, not owned: it must be set before Transfer runs, and the mesh must outlive this
    // object.
    const Mesh* mesh = nullptr;
    MeshLayout layout = MeshLayout::kCurrent;
    // When set, the index buffer, skin and vertex data are stored empty and the geometry travels
    // in m_CompressedMesh instead.
    bool compressed = false;
    // The index pairs and the vertex components in the other byte order.
    bool bigEndian = false;
    dynamic_array<uint8_t> bakedConvex = dynamic_array<uint8_t>(kMemTempAlloc);
    dynamic_array<uint8_t> bakedTriangles = dynamic_array<uint8_t>(kMemTempAlloc);

    static const char* GetTypeString() { return "Mesh"; }
    static constexpr bool kMightContainPPtr = false;
    // The order of the calls is the stored layout, Align calls included, so moving, adding or
    // dropping one changes both the bytes and the type tree. The mesh is const, so its data is
    // copied into locals, some of which are altered before they are written.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        const SharedMeshData& shared = mesh->GetSharedMeshData();
        // The layout with old submeshes still says 8 here; its difference shows in the version
        // that each submesh sets for itself.
        transfer.SetVersion(layout == MeshLayout::kVersion5 ? 5 : 8);
        core::string name(mesh->GetName(), kMemTempAlloc);
        transfer.Transfer(name, "m_Name");

        dynamic_array<SubMesh> subMeshes(kMemTempAlloc);
        subMeshes.assign(shared.m_SubMeshes.begin(), shared.m_SubMeshes.end());
        if (layout == MeshLayout::kSubMeshVersion1)
        {
            dynamic_array<SubMeshVersion1> old(kMemTempAlloc);
            for (const SubMesh& subMesh : subMeshes)
                old.push_back(SubMeshVersion1{subMesh});
            transfer.Transfer(old, "m_SubMeshes", kHideInEditorMask);
        }
        else
            transfer.Transfer(subMeshes, "m_SubMeshes", kHideInEditorMask);
        transfer.Align();
        BlendShapeData shapes(kMemTempAlloc);
        const BlendShapeData& source = mesh->GetBlendShapeData();
        shapes.vertices.assign(source.vertices.begin(), source.vertices.end());
        shapes.shapes.assign(source.shapes.begin(), source.shapes.end());
        shapes.channels.assign(source.channels.begin(), source.channels.end());
        shapes.fullWeights.assign(source.fullWeights.begin(), source.fullWeights.end());
        transfer.Transfer(shapes, "m_Shapes", kHideInEditorMask);
        dynamic_array<Matrix4x4f> bindPose(kMemTempAlloc);
        bindPose.assign(shared.m_BindPose.begin(), shared.m_BindPose.end());
        transfer.Transfer(bindPose, "m_BindPose", kHideInEditorMask);
        transfer.Align();
        dynamic_array<uint32_t> hashes(kMemTempAlloc);
        hashes.assign(mesh->GetBoneNameHashes().begin(), mesh->GetBoneNameHashes().end());
        transfer.Transfer(hashes, "m_BoneNameHashes", kHideInEditorMask);
        transfer.Align();
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        // The stored level has to agree with the stored form: a mesh of level 3 that is written
        // uncompressed records 0, not 3.
        uint8_t compression = compressed ? mesh->GetMeshCompression() : 0;
        bool readable = mesh->IsReadable();
        // Not readable back from a mesh: written as the engine's defaults.
        bool keepVertices = false;
        bool keepIndices = false;
        transfer.Transfer(rootHash, "m_RootBoneNameHash", kHideInEditorMask);
        transfer.Transfer(compression, "m_MeshCompression", kHideInEditorMask);
        transfer.Transfer(readable, "m_IsReadable", kHideInEditorMask);
        transfer.Transfer(keepVertices, "m_KeepVertices", kHideInEditorMask);
        transfer.Transfer(keepIndices, "m_KeepIndices", kHideInEditorMask);
        transfer.Align();

        dynamic_array<uint8_t, 2> indices(kMemTempAlloc);
        dynamic_array<BoneWeights4> skin(kMemTempAlloc);
        // In the compressed form both arrays are still transferred, but empty, so the sequence of
        // fields is the same either way.
        if (!compressed)
        {
            indices.assign(shared.m_IndexBuffer.begin(), shared.m_IndexBuffer.end());
            // Indices are 16 bits wide but held as plain bytes, so each pair is flipped here: the
            // bytes 02 01 become 01 02. The bound i + 1 < size keeps the loop inside the buffer
            // for an empty one too.
            if (bigEndian)
                for (size_t i = 0; i + 1 < indices.size(); i += 2)
                    std::swap(indices[i], indices[i + 1]);
            skin.assign(shared.m_Skin.begin(), shared.m_Skin.end());
        }
        transfer.Transfer(indices, "m_IndexBuffer", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(skin, "m_Skin", kHideInEditorMask);
        transfer.Align();
        // These arrays have typed elements, so unlike the vertex data below they need no flip
        // here; the later swap along the type tree reaches them.
        if (layout == MeshLayout::kVersion5)
        {
            dynamic_array<Vector3f> positions(kMemTempAlloc), normals(kMemTempAlloc);
            dynamic_array<Vector2f> uv0(kMemTempAlloc), uv1(kMemTempAlloc);
            dynamic_array<Vector4f> tangents(kMemTempAlloc);
            dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
            ExtractArray(*mesh, kShaderChannelVertex, 3, positions);
            ExtractArray(*mesh, kShaderChannelTexCoord0, 2, uv0);
            ExtractArray(*mesh, kShaderChannelTexCoord1, 2, uv1);
            ExtractArray(*mesh, kShaderChannelTangent, 4, tangents);
            ExtractArray(*mesh, kShaderChannelNormal, 3, normals);
            ExtractArray(*mesh, kShaderChannelColor, 4, colors);
            transfer.Transfer(positions, "m_Vertices", kHideInEditorMask);
            transfer.Transfer(uv0, "m_UV", kHideInEditorMask);
            transfer.Transfer(uv1, "m_UV1", kHideInEditorMask);
            transfer.Transfer(tangents, "m_Tangents", kHideInEditorMask);
            transfer.Transfer(normals, "m_Normals", kHideInEditorMask);
            transfer.Transfer(colors, "m_Colors", kHideInEditorMask);
        }
        else
        {
            VertexData empty;
            // A copy of all channels, so that swapping its byte order leaves the mesh itself
            // untouched for the next write.
            VertexData vertices(mesh->GetVertexData(), kShaderChannelsAll);
            if (bigEndian)
                vertices.SwapEndianness();
            transfer.Transfer(compressed ? empty : vertices, "m_VertexData", kHideInEditorMask);
        }
        // Stays empty unless the compressed form was chosen, and is transferred in both cases
        // because the field belongs to the layout.
        CompressedMesh compressedMesh(kMemTempAlloc);
        MeshCompressionBits bits;
        // Levels above 3 are encoded with the settings of level 3, though m_MeshCompression above
        // carries the level as the mesh has it.
        if (compressed && GetMeshCompressionBits(std::min<int>(compression, 3), bits))
            compressedMesh.Compress(*mesh, bits);
        transfer.Align();
        transfer.Transfer(compressedMesh, "m_CompressedMesh", kHideInEditorMask);
        AABB bounds = mesh->GetLocalAABB();
        int32_t usage = mesh->GetMeshUsageFlags();
        transfer.Transfer(bounds, "m_LocalAABB", kHideInEditorMask);
        transfer.Transfer(usage, "m_MeshUsageFlags", kHideInEditorMask);
        transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kHideInEditorMask);
        transfer.Align();
    }
};

// Settles the choices that the bytes and the type tree must share. Both writers go through here
// with the same options, so they cannot disagree about layout or compression.
StoredMesh MakeStored(const Mesh& mesh, const MeshWriteOptions& options)
{
    StoredMesh stored;
    stored.mesh = &mesh;
    stored.layout = options.layout;
    // All three conditions must hold. A mesh of level 2 is compressed in the current layout and in
    // the one with old submeshes, but not in version 5, whose channel arrays carry the geometry
    // themselves.
    stored.compressed =
        mesh.GetMeshCompression() != 0 && !options.uncompressed && options.layout != MeshLayout::kVersion5;
    stored.bigEndian = options.bigEndian;
    stored.bakedConvex.assign(options.bakedConvex.begin(), options.bakedConvex.end());
    stored.bakedTriangles.assign(options.bakedTriangles.begin(), options.bakedTriangles.end());
    return stored;
}

// Collects what the cooker writes, in order, in a growing array.
struct ByteStream : physicskit::PxOutputStream
{
    physicskit::PxU32 write(const void* src, physicskit::PxU32 count) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(src);
        bytes.insert(bytes.end(), p, p + count);
        // Reporting the full count tells the kit that nothing was cut short.
        return count;
    }
    std::vector<uint8_t> bytes;
};

struct BuilderKitAllocator : physicskit::PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up to the next 16: 20 becomes 32, and 32 stays 32.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { std::free(ptr); }
};

struct BuilderKitErrors : physicskit::PxErrorCallback
{
    // Reports are dropped; a failed cook shows in the result of the cook call, which CookMeshBytes
    // turns into an empty array.
    void reportError(physicskit::PxErrorCode::Enum, const char*, const char*, int) override {}
};
} // namespace

// Writes the mesh in the host's byte order first and converts the result as a whole if the other
// order is asked for.
std::vector<uint8_t> WriteMeshBytes(const Mesh& mesh, const MeshWriteOptions& options)
{
    StoredMesh stored = MakeStored(mesh, options);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    stored.Transfer(writer);
    // Ends the write before the bytes are copied out below; the copy must not move above this
    // call.
    writer.GetCacheWriter().CompleteWriting();
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    if (options.bigEndian)
    {
        // Scalars swap along the tree; the index and vertex bytes are
        // typeless and swap by their own rules.
        std::shared_ptr<TypeTree> tree = BuildMeshTypeTree(mesh, options);
        // The tree comes from the same mesh and options as the bytes, since the swap walks the
        // data by it: a tree of another layout would flip the wrong bytes.
        SwapObjectDataByteOrder(*tree, out);
    }
    return out;
}

// Runs the very Transfer that writes the bytes, with a builder in place of the writer, so a field
// added there appears here without further work.
std::shared_ptr<TypeTree> BuildMeshTypeTree(const Mesh& mesh, const MeshWriteOptions& options)
{
    StoredMesh stored = MakeStored(mesh, options);
    std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>();
    TypeTreeBuilder builder(*tree, kNoTransferOptions);
    builder.TransferWithTypeString(stored, "Base", "Mesh", kNoTransferMetaFlags);
    return tree;
}

// Feeds the positions, and for a triangle mesh the triangles of all submeshes, to the physics
// cooker. An empty result stands for every failure: no foundation, no cooker, or a refused mesh.
std::vector<uint8_t> CookMeshBytes(const Mesh& mesh, bool convex)
{
    using namespace physicskit;
    std::vector<PxVec3> points(mesh.GetVertexCount());
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize(mesh.GetVertexCount());
    mesh.GetVertices(positions.data());
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = PxVec3(positions[i].x, positions[i].y, positions[i].z);
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    mesh.GetTriangles(Mesh::kAllSubMeshes, triangles);

    // The world's cooker when the kit is up, else one of our own.
    PxCooking* cooking = GetPhysicsCooking();
    // The foundation is given references to these two locals, so it has to be released before this
    // function returns.
    BuilderKitAllocator allocator;
    BuilderKitErrors errors;
    PxFoundation* foundation = nullptr;
    if (cooking == nullptr)
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        if (foundation == nullptr)
            return {};
        PxCookingParams params{PxTolerancesScale()};
        // Applies to the cooker made here; one taken from the world keeps the parameters it was
        // made with.
        params.targetPlatform = PxPlatform::eARM;
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, params);
    }
    ByteStream out;
    bool cooked = false;
    // Creating the cooker can fail after the foundation exists, so this falls through to the
    // release below rather than returning early.
    if (cooking != nullptr)
    {
        if (convex)
        {
            PxConvexMeshDesc desc;
            desc.points = {static_cast<PxU32>(points.size()), sizeof(PxVec3), points.data()};
            // The kit computes the hull from the points alone, which is why the triangles are not
            // handed over in this branch.
            desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
            cooked = cooking->cookConvexMesh(desc, out);
        }
        else
        {
            PxTriangleMeshDesc desc;
            desc.points = {static_cast<PxU32>(points.size()), sizeof(PxVec3), points.data()};
            // The count is in triangles and the stride covers one whole triangle: 6 indices make 2
            // triangles, 12 bytes apart.
            desc.triangles = {static_cast<PxU32>(triangles.size() / 3), 3 * sizeof(int32_t), triangles.data()};
            cooked = cooking->cookTriangleMesh(desc, out);
        }
    }
    // A foundation exists here only if this call made it, so this test also tells our own cooker
    // from the world's. The cooker goes first because it was created on the foundation.
    if (foundation != nullptr)
    {
        if (cooking != nullptr)
            cooking->release();
        foundation->release();
    }
    // Bytes that a failed cook had already written are thrown away, so a caller never gets half a
    // mesh.
    return cooked ? out.bytes : std::vector<uint8_t>();
}

namespace
{
// Makes an empty named mesh through the engine's object factory; whoever receives it must end it
// with DestroySingleObject.
Mesh* NewMesh(const char* name)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName(name);
    return mesh;
}

// Five vertices with every channel of the older layout, a triangle and a
// strip; with skin, bind poses and a blend shape when rich.
Mesh* MakeSeedMesh(bool rich)
{
    Mesh* mesh = NewMesh(rich ? "Rich" : "Plain");
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    mesh->SetVertices(positions, 5);
    const Vector3f normals[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0.6f, 0.8f, 0}};
    mesh->SetNormals(normals, 5);
    const Vector4f tangents[] = {{1, 0, 0, 1}, {0, 1, 0, -1}, {0, 0, 1, 1}, {1, 0, 0, -1}, {0, 0.8f, 0.6f, 1}};
    mesh->SetTangents(tangents, 5);
    const ColorRGBA32 colors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}, {1, 2, 3, 4}};
    mesh->SetColors32(colors, 5);
    const float uv0[] = {0, 0, 1, 0, 0, 1, 1, 1, 0.5f, 0.5f};
    mesh->SetUv(0, uv0, 2, 5);
    mesh->SetUv(1, uv0, 2, 5);
    // Comes before the SetIndices calls, which fill submeshes 0 and 1.
    mesh->SetSubMeshCount(2, false);
    const uint32_t triangle[] = {0, 1, 2};
    // Four strip indices make two triangles that share the edge between vertices 2 and 3, so this
    // submesh tests the strip topology with the least data.
    const uint32_t strip[] = {1, 2, 3, 4};
    mesh->SetIndices(triangle, 3, 0, kMeshTopologyTriangles, 0);
    mesh->SetIndices(strip, 4, 1, kMeshTopologyTriangleStrip, 0);
    if (rich)
    {
        SharedMeshData& shared = mesh->GetWritableSharedMeshData();
        Matrix4x4f pose;
        pose.SetIdentity();
        shared.m_BindPose.push_back(pose);
        shared.m_BindPose.push_back(pose);
        shared.m_Skin.resize(5);
        // The weights add up to 1, and the bone indices stay below the two bind poses: even
        // vertices use bones 0 and 1, odd ones name bone 1 twice.
        for (uint32_t v = 0; v < 5; ++v)
            shared.m_Skin[v] = {{0.75f, 0.25f, 0, 0}, {int32_t(v % 2), 1, 0, 0}};
        // One hash for each of the two bind poses.
        const uint32_t hashes[] = {11, 22};
        mesh->SetBoneNameHashes(hashes, 2);
        BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
        // Sparse deltas: the last number is the mesh vertex moved, here 4 and 1 of the five. The
        // shape below spans both entries and flags normals but no tangents, in line with the zero
        // tangent deltas.
        shapes.vertices.push_back({Vector3f(0, 0.5f, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 4});
        shapes.vertices.push_back({Vector3f(0.5f, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 0), 1});
        shapes.shapes.push_back({0, 2, true, false});
        MeshBlendShapeChannel channel;
        channel.name.Assign("Open");
        channel.nameHash = 99;
        channel.frameCount = 1;
        shapes.channels.push_back(channel);
        // One full weight for the channel's single frame; the two counts have to grow together.
        shapes.fullWeights.push_back(100.0f);
    }
    mesh->RecalculateBounds();
    return mesh;
}
} // namespace

// Writes every row of the table in both byte orders, so 8 rows give 16 entries. The rows share two
// meshes, which live until the last one is written.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildMeshSeeds()
{
    Mesh* plain = MakeSeedMesh(false);
    Mesh* rich = MakeSeedMesh(true);
    struct Seed
    {
        const char* name;
        Mesh* mesh;
        uint8_t compression;
        MeshLayout layout;
        bool baked;
    };
    const Seed seeds[] = {
        {"plain", plain, 0, MeshLayout::kCurrent, false},
        {"plain-compressed-1", plain, 1, MeshLayout::kCurrent, false},
        {"plain-compressed-3", plain, 3, MeshLayout::kCurrent, false},
        {"rich", rich, 0, MeshLayout::kCurrent, false},
        {"rich-compressed-2", rich, 2, MeshLayout::kCurrent, false},
        {"version-5", plain, 0, MeshLayout::kVersion5, false},
        {"submesh-version-1", plain, 0, MeshLayout::kSubMeshVersion1, false},
        {"baked-collision", plain, 0, MeshLayout::kCurrent, true},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (const Seed& seed : seeds)
    {
        // Set for every row, zero included, since the level stays on the shared mesh: "version-5"
        // would otherwise inherit level 3 from "plain-compressed-3".
        seed.mesh->SetMeshCompression(seed.compression);
        MeshWriteOptions options;
        options.layout = seed.layout;
        if (seed.baked)
        {
            // Cooked once, outside the byte order loop, so both files carry the same collision
            // bytes. A failed cook leaves the arrays empty and the seed is still written.
            options.bakedConvex = CookMeshBytes(*seed.mesh, true);
            options.bakedTriangles = CookMeshBytes(*seed.mesh, false);
        }
        for (bool bigEndian : {false, true})
        {
            options.bigEndian = bigEndian;
            out.emplace_back(std::string(seed.name) + (bigEndian ? "-big-endian" : ""),
                             WriteMeshBytes(*seed.mesh, options));
        }
    }
    DestroySingleObject(plain);
    DestroySingleObject(rich);
    return out;
}

namespace
{
// Vertices with their normals, texture coordinates and tangents (along the
// direction in which u grows; w makes normal × tangent × w point where v grows).
// The device's front face is the one wound clockwise as the camera sees it: in
// this left-handed frame the side that (p1 - p0) × (p2 - p0) points to.
struct PrimitiveBuilder
{
    // The four vertex arrays run in step: vertex i owns positions[i], normals[i], tangents[i] and
    // the two floats uvs[2 * i] and uvs[2 * i + 1]. Add keeps them so; Build takes its vertex
    // count from positions alone.
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<float> uvs;
    std::vector<Vector4f> tangents;
    std::vector<uint32_t> indices;

    uint32_t Add(const Vector3f& p, const Vector3f& n, float u, float v, const Vector3f& uDirection,
                 const Vector3f& vDirection)
    {
        positions.push_back(p);
        normals.push_back(n);
        uvs.push_back(u);
        uvs.push_back(v);
        // Only the sign of vDirection against normal × u counts, so it need not be of unit length.
        // For the quad facing -z, n = (0, 0, -1) and u = (1, 0, 0) give (0, -1, 0); against v =
        // (0, 1, 0) that is -1, hence w = -1.
        const float w = Dot(Cross(n, uDirection), vDirection) >= 0.0f ? 1.0f : -1.0f;
        tangents.push_back(Vector4f(uDirection.x, uDirection.y, uDirection.z, w));
        return uint32_t(positions.size() - 1);
    }
    void Triangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
    // A grid of (columns + 1) × (rows + 1) vertices from at(u, v) with
    // u and v in [0, 1]; its front faces the viewer who sees u grow to the
    // right and v grow upwards.
    template <class At> void Grid(uint32_t columns, uint32_t rows, At at)
    {
        // Remembering where the grid begins lets it follow vertices already in the builder. The
        // callback must add exactly one vertex per call, as the index sums below count on it, and
        // columns and rows must not be zero because they divide.
        const uint32_t first = uint32_t(positions.size());
        // Both ends are included, so the last column has u = 1 on vertices of its own; on a closed
        // surface it lies on the first column without sharing its texture coordinate.
        for (uint32_t r = 0; r <= rows; ++r)
            for (uint32_t c = 0; c <= columns; ++c)
                at(float(c) / float(columns), float(r) / float(rows));
        for (uint32_t r = 0; r < rows; ++r)
        {
            for (uint32_t c = 0; c < columns; ++c)
            {
                // The corners of one cell: a lower left, b lower right, d upper left, e upper
                // right. With 10 columns, row 1 and column 2 give a = first + 13, b = first + 14,
                // d = first + 24 and e = first + 25.
                const uint32_t a = first + r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
                // Lower left, upper left, lower right runs clockwise for the viewer; the second
                // triangle keeps that sense across the shared edge from b to d.
                Triangle(a, d, b);
                Triangle(b, d, e);
            }
        }
    }
    // Copies the gathered arrays into a new mesh with a single submesh. The builder is not
    // changed, and the bounds are computed last, from the positions just set.
    Mesh* Build(const char* name) const
    {
        Mesh* mesh = NewMesh(name);
        const uint32_t count = uint32_t(positions.size());
        mesh->SetVertices(positions.data(), count);
        mesh->SetNormals(normals.data(), count);
        mesh->SetTangents(tangents.data(), count);
        mesh->SetUv(0, uvs.data(), 2, count);
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, 0);
        mesh->RecalculateBounds();
        return mesh;
    }
};

constexpr float kPi = 3.14159265358979f;

// A quad of the plane through centre spanned by the half axes right and up,
// facing the viewer whose right and up they are (along up × right).
void AddFace(PrimitiveBuilder& b, const Vector3f& centre, const Vector3f& right, const Vector3f& up)
{
    // The lengths of right and up are half the sides of the quad, so neither may be zero. For
    // right = (-0.5, 0, 0) and up = (0, 0.5, 0) the product points to +z, the front of the cube's
    // first face.
    const Vector3f n = Normalize(Cross(up, right));
    const Vector3f uDir = Normalize(right), vDir = Normalize(up);
    const uint32_t a = b.Add(centre - right - up, n, 0, 0, uDir, vDir);
    const uint32_t c = b.Add(centre + right - up, n, 1, 0, uDir, vDir);
    const uint32_t d = b.Add(centre + right + up, n, 1, 1, uDir, vDir);
    const uint32_t e = b.Add(centre - right + up, n, 0, 1, uDir, vDir);
    // Lower left, upper left, upper right: clockwise for the viewer, so the front agrees with the
    // normal above.
    b.Triangle(a, e, d);
    b.Triangle(a, d, c);
}

Mesh* MakeCube()
{
    PrimitiveBuilder b;
    // Each face brings four vertices of its own, 24 in all, because the corners need a different
    // normal per face. The right axis of each is chosen so that up × right points away from the
    // centre.
    const float h = 0.5f;
    AddFace(b, Vector3f(0, 0, h), Vector3f(-h, 0, 0), Vector3f(0, h, 0));
    AddFace(b, Vector3f(0, 0, -h), Vector3f(h, 0, 0), Vector3f(0, h, 0));
    AddFace(b, Vector3f(h, 0, 0), Vector3f(0, 0, h), Vector3f(0, h, 0));
    AddFace(b, Vector3f(-h, 0, 0), Vector3f(0, 0, -h), Vector3f(0, h, 0));
    AddFace(b, Vector3f(0, h, 0), Vector3f(h, 0, 0), Vector3f(0, 0, h));
    AddFace(b, Vector3f(0, -h, 0), Vector3f(h, 0, 0), Vector3f(0, 0, -h));
    return b.Build("Cube.fbx");
}

// A surface of revolution about y, facing outwards: at(v) gives (radius,
// height, normal's radial part, normal's y) for v in [0, 1], bottom to top;
// u goes round clockwise seen from above, to the right of a viewer outside.
template <class Profile> void AddRevolution(PrimitiveBuilder& b, uint32_t segments, uint32_t rings, Profile profile)
{
    // The grid's winding fronts whoever sees u grow to the right, so the direction of the angle
    // below decides whether the surface faces outwards.
    b.Grid(segments, rings,
           [&](float u, float v)
           {
               const float angle = 2.0f * kPi * u;
               // The minus sign sets the direction of travel: u = 0 lies at +z and u = 0.25 at -x,
               // which is to the right of a viewer on the +z side. Without it the triangles would
               // face inwards.
               const float s = -std::sin(angle), c = std::cos(angle);
               float radius, y, nr, ny;
               profile(v, radius, y, nr, ny);
               const Vector3f n = Normalize(Vector3f(nr * s, ny, nr * c));
               // The u direction is the derivative of (s, c) by the angle, not a difference of
               // positions, so it has unit length even where the radius shrinks to nothing at a
               // pole.
               b.Add(Vector3f(radius * s, y, radius * c), n, u, v, Vector3f(-c, 0, s), Vector3f(0, 1, 0));
           });
}

// A flat disc at height y facing up (or down).
void AddCap(PrimitiveBuilder& b, uint32_t segments, float radius, float y, bool up)
{
    const Vector3f n(0, up ? 1.0f : -1.0f, 0);
    // The v direction flips with the side, as the texture coordinates of the rim do, so that both
    // caps keep the texture unmirrored for a viewer in front of them.
    const uint32_t centre =
        b.Add(Vector3f(0, y, 0), n, 0.5f, 0.5f, Vector3f(1, 0, 0), Vector3f(0, 0, up ? -1.0f : 1.0f));
    const uint32_t first = uint32_t(b.positions.size());
    // The rim's last vertex repeats the position of the first, so the triangles can use first + i
    // + 1 without wrapping. With 24 segments the cap has 1 + 25 vertices and 24 triangles.
    for (uint32_t i = 0; i <= segments; ++i)
    {
        const float angle = 2.0f * kPi * float(i) / float(segments);
        const float s = std::sin(angle), c = std::cos(angle);
        b.Add(Vector3f(radius * s, y, radius * c), n, 0.5f + 0.5f * s, 0.5f + (up ? -0.5f : 0.5f) * c,
              Vector3f(1, 0, 0), Vector3f(0, 0, up ? -1.0f : 1.0f));
    }
    for (uint32_t i = 0; i < segments; ++i)
    {
        // The rim runs from +z towards +x, which is clockwise seen from above; the cap facing down
        // swaps two corners to be clockwise from below.
        if (up)
            b.Triangle(centre, first + i, first + i + 1);
        else
            b.Triangle(centre, first + i + 1, first + i);
    }
}

Mesh* MakeSphere()
{
    PrimitiveBuilder b;
    AddRevolution(b, 24, 16,
                  [](float v, float& radius, float& y, float& nr, float& ny)
                  {
                      // Goes from pi at the bottom to 0 at the top: v = 0 gives y = -0.5, v = 0.5
                      // the equator with radius 0.5, and v = 1 gives y = 0.5.
                      const float polar = kPi * (1.0f - v);
                      radius = 0.5f * std::sin(polar);
                      y = 0.5f * std::cos(polar);
                      nr = std::sin(polar);
                      ny = std::cos(polar);
                  });
    return b.Build("New-Sphere.fbx");
}

Mesh* MakeCapsule()
{
    // Two hemispheres of radius 0.5 joined by a cylinder: height 2 in all.
    PrimitiveBuilder b;
    // The number of rings must be even, so that one falls on v = 0.5. Ring 12 of 24 does and
    // counts as the upper half at y = 0.5, while ring 11 ends the lower half near y = -0.57; the
    // row of cells between them forms the straight side.
    AddRevolution(b, 24, 24,
                  [](float v, float& radius, float& y, float& nr, float& ny)
                  {
                      // The lower half of v walks the bottom hemisphere, the upper the top one.
                      const float polar = kPi * (1.0f - v);
                      radius = 0.5f * std::sin(polar);
                      nr = std::sin(polar);
                      ny = std::cos(polar);
                      y = 0.5f * std::cos(polar) + (v >= 0.5f ? 0.5f : -0.5f);
                  });
    return b.Build("New-Capsule.fbx");
}

Mesh* MakeCylinder()
{
    PrimitiveBuilder b;
    // One row of cells is enough for a straight side. The normals are purely radial, so the caps
    // below add rim vertices of their own with vertical normals.
    AddRevolution(b, 24, 1,
                  [](float v, float& radius, float& y, float& nr, float& ny)
                  {
                      radius = 0.5f;
                      y = 2.0f * v - 1.0f;
                      nr = 1.0f;
                      ny = 0.0f;
                  });
    AddCap(b, 24, 0.5f, 1.0f, true);
    AddCap(b, 24, 0.5f, -1.0f, false);
    return b.Build("New-Cylinder.fbx");
}

Mesh* MakePlane()
{
    // Ten units square in x and z, facing up, 10 × 10 cells.
    PrimitiveBuilder b;
    b.Grid(10, 10,
           [&](float u, float v)
           {
               // Both coordinates fall as u and v grow, from 5 to -5. Seen with -x to the right
               // and -z upwards the grid fronts +y; letting just one of them grow would turn the
               // plane face down.
               b.Add(Vector3f(5.0f - 10.0f * u, 0, 5.0f - 10.0f * v), Vector3f(0, 1, 0), u, v, Vector3f(-1, 0, 0),
                     Vector3f(0, 0, -1));
           });
    return b.Build("New-Plane.fbx");
}

Mesh* MakeQuad()
{
    // One unit square in x and y, facing -z (towards a camera looking along +z).
    PrimitiveBuilder b;
    AddFace(b, Vector3f(0, 0, 0), Vector3f(0.5f, 0, 0), Vector3f(0, 0.5f, 0));
    return b.Build("Quad.fbx");
}
} // namespace

std::vector<std::pair<int64_t, Mesh*>> MakeBuiltinMeshes()
{
    return {{10202, MakeCube()},     {10207, MakeSphere()}, {10208, MakeCapsule()},
            {10206, MakeCylinder()}, {10209, MakePlane()},  {10210, MakeQuad()}};
}

namespace
{
// A closed convex volume of positions only: every triangle faces outwards,
// and the mesh is scaled so that its nearest face plane lies at
// distance 1 (scaled) or as built (not scaled).
Mesh* BuildLightVolume(const char* name, std::vector<Vector3f> positions, std::vector<uint32_t> indices,
                       bool circumscribe)
{
    // The mean of the corners lies inside a convex volume.
    Vector3f inside(0, 0, 0);
    // The positions must not be empty, since their count divides the sum.
    for (const Vector3f& p : positions)
        inside = inside + p;
    inside = inside / float(positions.size());
    float nearest = 1e30f;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const Vector3f& p0 = positions[indices[t]];
        // The length of this product does not matter here: its sign against the direction away
        // from the inside point tells whether the triangle faces outwards.
        Vector3f face = Cross(positions[indices[t + 1]] - p0, positions[indices[t + 2]] - p0);
        const Vector3f centroid = (p0 + positions[indices[t + 1]] + positions[indices[t + 2]]) / 3.0f;
        // Input triangles may be wound either way. Swapping two corners reverses one, and face is
        // negated with it so that the distance below is measured along the outward normal.
        if (Dot(face, centroid - inside) < 0.0f)
        {
            std::swap(indices[t + 1], indices[t + 2]);
            face = -face;
        }
        // The distance from the origin, not from the inside point, to the plane of the face, so
        // scaling makes sense for volumes that hold the origin inside. The pyramid's sides pass
        // through its apex at the origin, which gives a distance of 0 and nothing to divide by; it
        // is built unscaled.
        nearest = std::min(nearest, Dot(Normalize(face), p0));
    }
    if (circumscribe)
    {
        // Slightly past 1, so rounding leaves no face inside the unit sphere.
        const float scale = 1.0001f / nearest;
        // Scaling about the origin moves every face plane by the same factor. The icosahedron with
        // corners at distance 1 has its faces at about 0.795, so its corners end up at about 1.26.
        for (Vector3f& p : positions)
            p = p * scale;
    }
    Mesh* mesh = NewMesh(name);
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, 0);
    mesh->RecalculateBounds();
    return mesh;
}

void Icosahedron(std::vector<Vector3f>& positions, std::vector<uint32_t>& indices)
{
    // The golden ratio, about 1.618: with it the corners (±1, ±t, 0) and their rotations are
    // equally far from their neighbours.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const Vector3f corners[12] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (const Vector3f& c : corners)
        positions.push_back(Normalize(c));
    // These indices count from 0 with no offset, so both arrays must be empty on entry. The
    // winding need not be right here, as BuildLightVolume settles it.
    const uint32_t faces[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                   {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                   {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (const auto& f : faces)
        indices.insert(indices.end(), {f[0], f[1], f[2]});
}

// Each triangle split in four, the new corners pushed out onto the unit sphere.
void SubdivideOnSphere(std::vector<Vector3f>& positions, std::vector<uint32_t>& indices)
{
    std::vector<uint32_t> next;
    std::vector<std::pair<uint64_t, uint32_t>> midpoints;
    // Returns the corner that halves an edge, making it on first use. The key puts the smaller
    // index first, so the edges 2 to 5 and 5 to 2 find the same corner and neighbouring triangles
    // stay joined. The search is linear, which suits the few hundred edges met here.
    auto midpoint = [&](uint32_t a, uint32_t b)
    {
        const uint64_t key = (uint64_t(std::min(a, b)) << 32) | std::max(a, b);
        for (const auto& [k, index] : midpoints)
            if (k == key)
                return index;
        positions.push_back(Normalize(positions[a] + positions[b]));
        midpoints.emplace_back(key, uint32_t(positions.size() - 1));
        return uint32_t(positions.size() - 1);
    };
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        const uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        // Three triangles at the old corners and one in the middle, each in the winding of its
        // parent.
        next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    // The old list is read throughout the loop, so the new one replaces it only at the end.
    indices.swap(next);
}
} // namespace

std::vector<std::pair<int64_t, Mesh*>> MakeLightVolumeMeshes()
{
    std::vector<Vector3f> coarse, fine;
    std::vector<uint32_t> coarseIndices, fineIndices;
    Icosahedron(coarse, coarseIndices);
    Icosahedron(fine, fineIndices);
    // Each pass makes four triangles of one and adds a corner per edge: 20 triangles and 12
    // corners become 80 and 42, then 320 and 162.
    SubdivideOnSphere(fine, fineIndices);
    SubdivideOnSphere(fine, fineIndices);
    // Apex at the origin, base at z = 1 over [-1, 1] in x and y.
    std::vector<Vector3f> pyramid = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    // Four sides from the apex, then two triangles for the base; their winding is evened out by
    // BuildLightVolume.
    std::vector<uint32_t> pyramidIndices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 3, 2, 1, 4, 3};
    // The arrays are moved into the builder, which alters its own copies, so none of them may be
    // used after this.
    return {{10211, BuildLightVolume("icosphere.fbx", std::move(fine), std::move(fineIndices), true)},
            {10212, BuildLightVolume("icosahedron.fbx", std::move(coarse), std::move(coarseIndices), true)},
            {10213, BuildLightVolume("pyramid.fbx", std::move(pyramid), std::move(pyramidIndices), false)}};
}
