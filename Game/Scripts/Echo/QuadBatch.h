#pragma once

#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cfloat>
#include <cstdint>

namespace System
{
class String;
}

namespace Game
{
class EchoTrail;
class QuadBatch;

// What the echo batches need of the engine's meshes, renderers and
// materials, installed by the module that gives scripts those wrappers.
// Meshes and materials are the scripts' Mesh and Material objects; a batch's
// renderer and mesh filter sit on its own game object. With none installed
// the batches keep their quads but nothing is uploaded or drawn.
struct QuadBatchCalls
{
    // new Mesh (), then Mesh.MarkDynamic.
    System::Object* (*newMesh)();
    void (*markDynamic)(System::Object* mesh);
    // The mesh's vertices and 32-bit colours: new arrays, as Mesh's getters
    // give them.
    Nakri::Array<CorvaEngine::Vector3>* (*getVertices)(System::Object* mesh);
    Nakri::Array<CorvaEngine::Color32>* (*getColours)(System::Object* mesh);
    void (*setVertices)(System::Object* mesh, Nakri::Array<CorvaEngine::Vector3>* vertices);
    void (*setColours)(System::Object* mesh, Nakri::Array<CorvaEngine::Color32>* colours);
    void (*setUVs)(System::Object* mesh, Nakri::Array<CorvaEngine::Vector2>* uvs);
    // Mesh.SetIndices with triangle topology, submesh 0.
    void (*setTriangles)(System::Object* mesh, Nakri::Array<int32_t>* indices);
    void (*setBounds)(System::Object* mesh, CorvaEngine::Bounds bounds);
    // The batch's MeshFilter.sharedMesh, Renderer.enabled and
    // Renderer.sharedMaterial.
    void (*setSharedMesh)(QuadBatch* batch, System::Object* mesh);
    void (*setRendererEnabled)(QuadBatch* batch, bool enabled);
    void (*setSharedMaterial)(QuadBatch* batch, System::Object* material);
    // Material.SetFloat.
    void (*setFloat)(System::Object* material, System::String* name, float value);
};

// One dynamic mesh of 75 quads written as a ring: the next slot is
// overwritten whether or not its quad has faded. Each slot keeps the time
// its quad was written; slots older than the lifetime collapse to the
// origin so that they draw nothing. Trail batches use this class; dot
// batches DotQuadBatch.
class QuadBatch : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(QuadBatch, CorvaEngine::MonoBehaviour)

public:
    static constexpr int32_t kQuadCount = 75;
    static constexpr int32_t kVertexCount = 4 * kQuadCount;
    static constexpr int32_t kIndexCount = 6 * kQuadCount;
    // The time stamp of a free slot.
    static constexpr float kFreeStamp = FLT_MAX;

    // Null: nothing is uploaded or drawn (QuadBatchCalls).
    static void SetCalls(const QuadBatchCalls* calls);
    static const QuadBatchCalls* GetCalls();

    // Takes its mesh, gives it to the mesh filter, hides itself and uploads.
    void Awake();
    // Gives the mesh back to the spare meshes.
    void OnDestroy();

    // Shows or hides the renderer when that changes.
    void SetVisible(bool value);
    bool get_Visible() const { return visible; }
    // Uploads the vertices and colours.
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
    virtual System::Object* CreateMesh();
    // The mesh onto the spare trail meshes.
    virtual void ReturnMesh();

    // Zeroed arrays and a new dynamic mesh with the uv, index and bounds
    // templates.
    System::Object* BuildMesh();

    // Quad q: triangles (4q, 4q+1, 4q+2) and (4q+1, 4q+3, 4q+2).
    static Nakri::Array<int32_t>* SharedIndices();
    // The trail uv template of every quad.
    static Nakri::Array<CorvaEngine::Vector2>* SharedUVs();
    // Centre 0, 100000 on each axis: the batches are never culled.
    static CorvaEngine::Bounds MeshBounds();

    static void Register(Nakri::ImageBuilder& image);

    System::Object* mesh = nullptr;
    Nakri::Array<CorvaEngine::Vector3>* vertices = nullptr;
    Nakri::Array<CorvaEngine::Color32>* colours = nullptr;
    Nakri::Array<float>* quadTimes = nullptr;
    int32_t next = 0;
    // Game time of the last upload or visibility change.
    float lastChangeTime = 0.0f;
    // Mirrors the renderer's enabled flag.
    bool visible = true;

protected:
    // Takes a spare mesh's arrays as this batch's own.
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
    System::Object* CreateMesh() override;
    void ReturnMesh() override;

    static Nakri::Array<CorvaEngine::Vector2>* SharedDotUVs();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
