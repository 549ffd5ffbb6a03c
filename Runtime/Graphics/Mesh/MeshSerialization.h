/*
 * Describes field by field how submeshes, matrices, bone weights and blend shapes are stored, with
 * one Transfer per type serving reading as well as writing. The mesh's own transfer reaches these
 * through the arrays it passes on, and the blend-shape container in turn reaches its element
 * records. The names and the order of the calls are part of the stored form, so changing either
 * affects data already saved. Ranges and indices are taken as they come; Mesh::ValidateLoadedData
 * cuts them to fit after a load.
 */
#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Serialization/SerializeTraits.h"

// The stored forms of a mesh's element records.

// A submesh without the triangulated-copy words, which the upload fills.
// Version 1 stored "isTriStrip" where "topology" is.
template <> struct SerializeTraits<SubMesh>
{
    // The triangulated-copy words hold no value from the data after a read; Mesh::Transfer sets
    // them to zero once all submeshes are in.
    typedef SubMesh value_type;
    static const char* GetTypeString(const SubMesh*) { return "SubMesh"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> static void Transfer(SubMesh& data, TransferFunction& transfer)
    {
        // Must come before the version test below, which depends on the version of the data being
        // read. Raise it when the meaning or type of a field changes.
        transfer.SetVersion(2);
        transfer.Transfer(data.firstByte, "firstByte");
        transfer.Transfer(data.indexCount, "indexCount");
        if (transfer.IsVersionAtMost(1))
        {
            // Starts at zero, so data without the field reads as a plain triangle list.
            uint32_t isTriStrip = 0;
            transfer.Transfer(isTriStrip, "isTriStrip");
            // The old flag knows two topologies only: 0 becomes triangles, and 1 or any other
            // value becomes a strip.
            data.topology = isTriStrip != 0 ? kMeshTopologyTriangleStrip : kMeshTopologyTriangles;
        }
        else
            transfer.Transfer(data.topology, "topology");
        transfer.Transfer(data.firstVertex, "firstVertex");
        transfer.Transfer(data.vertexCount, "vertexCount");
        transfer.Transfer(data.localAABB, "localAABB");
    }
};

// "e00" to "e33", row then column, of the column-major matrix: memory
// elements 0, 4, 8, 12, 1, 5, ...
template <> struct SerializeTraits<Matrix4x4f>
{
    typedef Matrix4x4f value_type;
    static const char* GetTypeString(const Matrix4x4f*) { return "Matrix4x4f"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static constexpr const char* kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                   "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        // Goes through Get(row, column), so the names hold whatever the memory order. Row 1,
        // column 2 takes name 4 * 1 + 2 = 6, "e12", which lies at memory element 9.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[4 * row + column]);
    }
};

// One vertex's skinning record: weight i belongs to the bone at boneIndex i.
template <> struct SerializeTraits<BoneWeights4>
{
    typedef BoneWeights4 value_type;
    static const char* GetTypeString(const BoneWeights4*) { return "BoneWeights4"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> static void Transfer(BoneWeights4& data, TransferFunction& transfer)
    {
        // Each array slot is stored as a field of its own, with the brackets as part of its name,
        // rather than as a nested array.
        static constexpr const char* kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static constexpr const char* kBones[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        // All four weights come before the first bone index, so the pairs are not interleaved in
        // the stored form.
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.weight[i], kWeights[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.boneIndex[i], kBones[i]);
    }
};

// One entry of a blend shape. Its index names the mesh vertex it applies to, so a shape needs to
// list only the vertices it moves.
template <> struct SerializeTraits<BlendShapeVertex>
{
    typedef BlendShapeVertex value_type;
    static const char* GetTypeString(const BlendShapeVertex*) { return "BlendShapeVertex"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> static void Transfer(BlendShapeVertex& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.vertex, "vertex");
        transfer.Transfer(data.normal, "normal");
        transfer.Transfer(data.tangent, "tangent");
        transfer.Transfer(data.index, "index");
    }
};

// A shape is a run of firstVertex and vertexCount in the container's shared vertex array: 10 and 4
// cover entries 10 to 13.
template <> struct SerializeTraits<MeshBlendShape>
{
    typedef MeshBlendShape value_type;
    static const char* GetTypeString(const MeshBlendShape*) { return "MeshBlendShape"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> static void Transfer(MeshBlendShape& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.firstVertex, "firstVertex");
        transfer.Transfer(data.vertexCount, "vertexCount");
        transfer.Transfer(data.hasNormals, "hasNormals");
        transfer.Transfer(data.hasTangents, "hasTangents");
        // Pads after the two flags, so the record that follows starts aligned.
        transfer.Align();
    }
};

template <> struct SerializeTraits<MeshBlendShapeChannel>
{
    typedef MeshBlendShapeChannel value_type;
    static const char* GetTypeString(const MeshBlendShapeChannel*) { return "MeshBlendShapeChannel"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> static void Transfer(MeshBlendShapeChannel& data, TransferFunction& transfer)
    {
        // The name passes through a temporary string, filled first so that a write stores the
        // current name. Only a read copies it back.
        core::string name(data.name.c_str(), kMemTempAlloc);
        transfer.Transfer(name, "name");
        if constexpr (TransferFunction::IsReading())
            data.name.Assign(name.c_str());
        // Stored beside the name and taken as read; it is not worked out again from the name here.
        transfer.Transfer(data.nameHash, "nameHash");
        // A channel's frames are a run in the shapes array and, with the same indices, in the full
        // weights: index 2 with count 3 means entries 2, 3 and 4 of both.
        transfer.Transfer(data.frameIndex, "frameIndex");
        transfer.Transfer(data.frameCount, "frameCount");
    }
};

// Four flat arrays linked by index: channels select frames, frames are shapes with a full weight
// each, and shapes select runs of vertices. Keep the indices in step when entries are added or
// removed.
template <> struct SerializeTraits<BlendShapeData>
{
    typedef BlendShapeData value_type;
    static const char* GetTypeString(const BlendShapeData*) { return "BlendShapeData"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> static void Transfer(BlendShapeData& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.vertices, "vertices");
        // Each array is followed by padding, so the next one starts aligned whatever the length of
        // the last.
        transfer.Align();
        transfer.Transfer(data.shapes, "shapes");
        transfer.Align();
        transfer.Transfer(data.channels, "channels");
        transfer.Align();
        transfer.Transfer(data.fullWeights, "fullWeights");
        transfer.Align();
    }
};
