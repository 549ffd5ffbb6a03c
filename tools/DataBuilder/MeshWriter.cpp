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
#include <cstdlib>
#include <cstring>

namespace
{
// A version-1 submesh: "isTriStrip" where "topology" is.
struct SubMeshVersion1
{
    SubMesh subMesh;

    static const char* GetTypeString() { return "SubMesh"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        uint32_t isTriStrip = subMesh.topology == kMeshTopologyTriangleStrip ? 1u : 0u;
        transfer.Transfer(subMesh.firstByte, "firstByte");
        transfer.Transfer(subMesh.indexCount, "indexCount");
        transfer.Transfer(isTriStrip, "isTriStrip");
        transfer.Transfer(subMesh.firstVertex, "firstVertex");
        transfer.Transfer(subMesh.vertexCount, "vertexCount");
        transfer.Transfer(subMesh.localAABB, "localAABB");
    }
};

template <class T> void ExtractArray(const Mesh& mesh, int channel, uint32_t dimension, dynamic_array<T>& out)
{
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
    const Mesh* mesh = nullptr;
    MeshLayout layout = MeshLayout::kCurrent;
    bool compressed = false;
    // The index pairs and the vertex components in the other byte order.
    bool bigEndian = false;
    dynamic_array<uint8_t> bakedConvex{kMemTempAlloc};
    dynamic_array<uint8_t> bakedTriangles{kMemTempAlloc};

    static const char* GetTypeString() { return "Mesh"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        const SharedMeshData& shared = mesh->GetSharedMeshData();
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
        if (!compressed)
        {
            indices.assign(shared.m_IndexBuffer.begin(), shared.m_IndexBuffer.end());
            if (bigEndian)
                for (size_t i = 0; i + 1 < indices.size(); i += 2)
                    std::swap(indices[i], indices[i + 1]);
            skin.assign(shared.m_Skin.begin(), shared.m_Skin.end());
        }
        transfer.Transfer(indices, "m_IndexBuffer", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(skin, "m_Skin", kHideInEditorMask);
        transfer.Align();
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
            VertexData vertices(mesh->GetVertexData(), kShaderChannelsAll);
            if (bigEndian)
                vertices.SwapEndianness();
            transfer.Transfer(compressed ? empty : vertices, "m_VertexData", kHideInEditorMask);
        }
        CompressedMesh compressedMesh(kMemTempAlloc);
        MeshCompressionBits bits;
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

StoredMesh MakeStored(const Mesh& mesh, const MeshWriteOptions& options)
{
    StoredMesh stored;
    stored.mesh = &mesh;
    stored.layout = options.layout;
    stored.compressed =
        mesh.GetMeshCompression() != 0 && !options.uncompressed && options.layout != MeshLayout::kVersion5;
    stored.bigEndian = options.bigEndian;
    stored.bakedConvex.assign(options.bakedConvex.begin(), options.bakedConvex.end());
    stored.bakedTriangles.assign(options.bakedTriangles.begin(), options.bakedTriangles.end());
    return stored;
}

struct ByteStream : physicskit::PxOutputStream
{
    physicskit::PxU32 write(const void* src, physicskit::PxU32 count) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(src);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    std::vector<uint8_t> bytes;
};

struct BuilderKitAllocator : physicskit::PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { std::free(ptr); }
};

struct BuilderKitErrors : physicskit::PxErrorCallback
{
    void reportError(physicskit::PxErrorCode::Enum, const char*, const char*, int) override {}
};
} // namespace

std::vector<uint8_t> WriteMeshBytes(const Mesh& mesh, const MeshWriteOptions& options)
{
    StoredMesh stored = MakeStored(mesh, options);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    stored.Transfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    if (options.bigEndian)
    {
        // Scalars swap along the tree; the index and vertex bytes are
        // typeless and swap by their own rules.
        std::shared_ptr<TypeTree> tree = BuildMeshTypeTree(mesh, options);
        SwapObjectDataByteOrder(*tree, out);
    }
    return out;
}

std::shared_ptr<TypeTree> BuildMeshTypeTree(const Mesh& mesh, const MeshWriteOptions& options)
{
    StoredMesh stored = MakeStored(mesh, options);
    std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>();
    TypeTreeBuilder builder(*tree, kNoTransferOptions);
    builder.TransferWithTypeString(stored, "Base", "Mesh", kNoTransferMetaFlags);
    return tree;
}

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
    BuilderKitAllocator allocator;
    BuilderKitErrors errors;
    PxFoundation* foundation = nullptr;
    if (cooking == nullptr)
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        if (foundation == nullptr)
            return {};
        PxCookingParams params{PxTolerancesScale()};
        params.targetPlatform = PxPlatform::eARM;
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, params);
    }
    ByteStream out;
    bool cooked = false;
    if (cooking != nullptr)
    {
        if (convex)
        {
            PxConvexMeshDesc desc;
            desc.points = {static_cast<PxU32>(points.size()), sizeof(PxVec3), points.data()};
            desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
            cooked = cooking->cookConvexMesh(desc, out);
        }
        else
        {
            PxTriangleMeshDesc desc;
            desc.points = {static_cast<PxU32>(points.size()), sizeof(PxVec3), points.data()};
            desc.triangles = {static_cast<PxU32>(triangles.size() / 3), 3 * sizeof(int32_t), triangles.data()};
            cooked = cooking->cookTriangleMesh(desc, out);
        }
    }
    if (foundation != nullptr)
    {
        if (cooking != nullptr)
            cooking->release();
        foundation->release();
    }
    return cooked ? out.bytes : std::vector<uint8_t>();
}
