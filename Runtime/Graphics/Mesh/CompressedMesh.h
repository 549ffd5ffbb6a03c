#pragma once

#include "Runtime/Graphics/Mesh/PackedBitVector.h"

#include <cstdint>

class Mesh;

// Bit sizes that a mesh compression level packs with.
struct MeshCompressionBits
{
    int position = 0;
    int normal = 0;
    int uv = 0;
    int color = 0;
};

// The bit sizes of level 1 to 3; false for level 0 (off) and unknown levels.
bool GetMeshCompressionBits(int level, MeshCompressionBits& out);

// A mesh's vertices, indices and skin as packed arrays: what a mesh saved with
// compression stores in place of its vertex data, index buffer and skin.
class CompressedMesh
{
public:
    explicit CompressedMesh(MemLabel label = kMemDefault);

    void Compress(const Mesh& mesh, const MeshCompressionBits& bits);
    // Replaces the mesh's vertices, indices and skin. False, with the error
    // "Corrupt compressed mesh" and the mesh unchanged, when the arrays do
    // not agree with each other or with their bytes.
    bool Decompress(Mesh& mesh) const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }

    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    // Per texture-coordinate set i, bits 4i to 4i + 3: bit 2 present, bits 0-1
    // the dimension minus 1. 0 in files written before it existed.
    uint32_t m_UVInfo = 0;
};
