#pragma once

#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cfloat>
#include <cstdint>

namespace Game
{
class EchoTrail;

// One dynamic mesh of 75 quads written as a ring: the next slot is
// overwritten whether or not its quad has faded. Each slot keeps the time
// its quad was written; slots older than the lifetime collapse to the
// origin so that they draw nothing. Trail batches use this class; dot
// batches DotQuadBatch. Its game object needs a MeshFilter and a renderer.
class QuadBatch : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(QuadBatch, CorvaEngine::MonoBehaviour)

public:
    static constexpr int32_t kQuadCount = 75;
    static constexpr int32_t kVertexCount = 4 * kQuadCount;
    static constexpr int32_t kIndexCount = 6 * kQuadCount;
    // The time stamp of a free slot.
    static constexpr float kFreeStamp = FLT_MAX;

    // Takes its mesh, gives it to the mesh filter, hides itself and uploads.
    void Awake();
    // Gives the mesh back to the spare meshes.
    void OnDestroy();

    // Shows or hides the renderer when that changes.
    void SetVisible(bool value);
    bool get_Visible() const { return visible; }
    // Uploads the vertices and colours; a batch without a mesh keeps them.
    void Commit();
    // Every vertex at the origin, the ring back at slot 0; time stamps kept.
    void Clear(bool commit);
    // Moves to the next slot; true when the ring wrapped to slot 0.
    bool Advance();
    // The trail's corners into the next slot, stamped with its head's time.
    bool WriteTrail(EchoTrail* trail);
    // A square of half-size size at (x, y) into the next slot, at the
    // current game time, its colour premultiplied by alpha.
    bool WriteDot(float x, float y, float size, float r, float g, float b, float alpha);
    // Collapses every slot stamped before cutoff and frees it; true when any
    // slot expired.
    bool ExpireBefore(float cutoff);

    virtual Nakri::Array<int32_t>* GetIndices();
    virtual Nakri::Array<CorvaEngine::Vector2>* GetUVs();
    // A spare trail mesh with its arrays (cleared), or a new one.
    virtual CorvaEngine::Mesh* CreateMesh();
    // The mesh onto the spare trail meshes.
    virtual void ReturnMesh();

    // Zeroed arrays and a new dynamic mesh with the uv, index and bounds
    // templates.
    CorvaEngine::Mesh* BuildMesh();

    // Quad q: triangles (4q, 4q+1, 4q+2) and (4q+1, 4q+3, 4q+2).
    static Nakri::Array<int32_t>* SharedIndices();
    // The trail uv template of every quad.
    static Nakri::Array<CorvaEngine::Vector2>* SharedUVs();
    // Centre 0, 100000 on each axis: the batches are never culled.
    static CorvaEngine::Bounds MeshBounds();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Mesh> mesh;
    Nakri::Array<CorvaEngine::Vector3>* vertices = nullptr;
    Nakri::Array<CorvaEngine::Color32>* colours = nullptr;
    Nakri::Array<float>* quadTimes = nullptr;
    int32_t next = 0;
    // Game time of the last upload or visibility change.
    float lastChangeTime = 0.0f;
    // Mirrors the renderer's enabled flag.
    bool visible = true;

protected:
    // Takes a spare mesh's arrays as this batch's own; a spare that was
    // destroyed or lost its arrays is replaced by a new mesh.
    void AdoptArrays();
    // Mesh templates of every quad from the four corners' uvs.
    static Nakri::Array<CorvaEngine::Vector2>* RepeatedUVs(const CorvaEngine::Vector2 (&corners)[4]);
};

// The batch of dots: its own uv template, (0, 0), (1, 0), (0, 0.5),
// (1, 0.5), and its own spare meshes.
class DotQuadBatch : public QuadBatch
{
    NAKRI_CLASS(DotQuadBatch, QuadBatch)

public:
    Nakri::Array<CorvaEngine::Vector2>* GetUVs() override;
    // A spare dot mesh with its arrays as they are, or a new one.
    CorvaEngine::Mesh* CreateMesh() override;
    void ReturnMesh() override;

    static Nakri::Array<CorvaEngine::Vector2>* SharedDotUVs();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
