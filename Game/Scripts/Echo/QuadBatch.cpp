/*
 * Keeps many trails or dots in one dynamic mesh, using its quads as a ring. Awake takes a spare
 * mesh or builds one and marks all quads free. WriteTrail and WriteDot fill the quad at next and
 * step on, and ExpireBefore collapses quads whose time stamp is too old. These three edit only the
 * arrays, so Commit has to follow to hand the changes to the mesh. OnDestroy gives the mesh back
 * as a spare. DotQuadBatch has its own uvs and its own stack of spares.
 */
#include "Game/Scripts/Echo/QuadBatch.h"

#include "Game/Scripts/Echo/EchoTrail.h"
#include "Game/Scripts/Echo/SharedPools.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Game
{
using CorvaEngine::Color32;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo QuadBatch::s_Class{Nakri::DescribeClass<QuadBatch>("", "QuadBatch")};
constinit Nakri::ClassInfo DotQuadBatch::s_Class{Nakri::DescribeClass<DotQuadBatch>("", "DotQuadBatch")};

Nakri::Array<int32_t>* QuadBatch::SharedIndices()
{
    // One array for all batches, made on the first call; it must not be changed afterwards.
    static Nakri::Array<int32_t>* const indices = []
    {
        auto* made = Nakri::NewArrayOrRaise<int32_t>(kIndexCount);
        int32_t* index = made->GetData();
        for (int32_t q = 0; q < kQuadCount; ++q)
        {
            // Four vertices make two triangles that share the edge from v + 1 to v + 2 and wind
            // the same way. For q = 1 the indices are 4, 5, 6 and 5, 7, 6.
            const int32_t v = 4 * q;
            const int32_t quad[] = {v, v + 1, v + 2, v + 1, v + 3, v + 2};
            for (int32_t k = 0; k < 6; ++k)
                *index++ = quad[k];
        }
        return made;
    }();
    return indices;
}

Nakri::Array<Vector2>* QuadBatch::RepeatedUVs(const Vector2 (&corners)[4])
{
    auto* made = Nakri::NewArrayOrRaise<Vector2>(kVertexCount);
    // The four corners repeat along the array: vertices 1, 5 and 9 all take corner 1. This relies
    // on each quad starting at a multiple of 4.
    for (int32_t v = 0; v < kVertexCount; ++v)
        made->GetData()[v] = corners[v % 4];
    return made;
}

Nakri::Array<Vector2>* QuadBatch::SharedUVs()
{
    static Nakri::Array<Vector2>* const uvs = []
    {
        const Nakri::Array<Vector2>* quad = EchoTrail::UVTemplate();
        // Copies the values in the order in which WriteTrail writes the corners, so each uv meets
        // its own corner.
        const Vector2 corners[4] = {quad->GetData()[0], quad->GetData()[1], quad->GetData()[2], quad->GetData()[3]};
        return RepeatedUVs(corners);
    }();
    return uvs;
}

Nakri::Array<Vector2>* DotQuadBatch::SharedDotUVs()
{
    static Nakri::Array<Vector2>* const uvs = []
    {
        // In WriteDot's corner order, where the first two corners have the larger y. Dots use v
        // from 0 to 0.5 and trails use v = 1, so the two read different parts of the texture
        // range.
        const Vector2 corners[4] = {Vector2(0.0f, 0.0f), Vector2(1.0f, 0.0f), Vector2(0.0f, 0.5f), Vector2(1.0f, 0.5f)};
        return RepeatedUVs(corners);
    }();
    return uvs;
}

CorvaEngine::Bounds QuadBatch::MeshBounds()
{
    // Large and fixed, so the bounds need no new calculation when quads are written. A vertex's z
    // holds a time, not a depth, and bounds taken from the vertices would follow it.
    return CorvaEngine::Bounds(Vector3(), Vector3(100000.0f, 100000.0f, 100000.0f));
}

Nakri::Array<int32_t>* QuadBatch::GetIndices()
{
    return SharedIndices();
}

Nakri::Array<Vector2>* QuadBatch::GetUVs()
{
    return SharedUVs();
}

Nakri::Array<Vector2>* DotQuadBatch::GetUVs()
{
    return SharedDotUVs();
}

CorvaEngine::Mesh* QuadBatch::BuildMesh()
{
    // The batch keeps both arrays for its later writes, and the mesh is given the same ones below.
    vertices = Nakri::NewArrayOrRaise<Vector3>(kVertexCount);
    colours = Nakri::NewArrayOrRaise<Color32>(kVertexCount);
    auto* made = static_cast<CorvaEngine::Mesh*>(CorvaEngine::Mesh::StaticClass()->New());
    if (made == nullptr)
        Nakri::Raise(nullptr);
    // New on the class does not run the managed constructor, so it is called here before the mesh
    // is used.
    made->Construct();
    made->MarkDynamic();
    made->set_vertices(vertices);
    made->set_colors32(colours);
    // DotQuadBatch replaces GetUVs, which lets both kinds of batch share this method. The vertices
    // are already set when the uvs and indices that belong to them arrive.
    made->set_uv(GetUVs());
    made->SetIndices(GetIndices(), CorvaEngine::MeshTopology::Triangles, 0);
    made->set_bounds(MeshBounds());
    return made;
}

void QuadBatch::AdoptArrays()
{
    // The spare may no longer exist. BuildMesh sets vertices and colours itself, so nothing is
    // left to adopt.
    if (!mesh)
    {
        mesh = BuildMesh();
        return;
    }
    // Reuses the spare's own arrays instead of allocating. Their length is checked below because
    // the write methods index them without a bounds check.
    vertices = mesh->get_vertices();
    colours = mesh->get_colors32();
    // A mesh that lost its arrays somewhere is of no use as a spare.
    if (vertices == nullptr || vertices->GetLength() != kVertexCount || colours == nullptr ||
        colours->GetLength() != kVertexCount)
        mesh = BuildMesh();
}

CorvaEngine::Mesh* QuadBatch::CreateMesh()
{
    SharedPools::MeshStack* spares = SharedPools::TrailMeshes();
    if (spares->Count() == 0)
        return BuildMesh();
    // Set before AdoptArrays, which reads the arrays from mesh and may put a new mesh in its
    // place. That is why the method returns mesh and not the popped object.
    mesh = spares->Pop();
    AdoptArrays();
    // Wipes the quads of the batch that used the mesh before. No commit is needed here, as Awake
    // commits at its end.
    Clear(false);
    return mesh.Get();
}

CorvaEngine::Mesh* DotQuadBatch::CreateMesh()
{
    // Dot spares have a stack of their own because a reused mesh keeps its uvs: a trail mesh taken
    // here would draw dots with trail uvs.
    SharedPools::MeshStack* spares = SharedPools::DotMeshes();
    if (spares->Count() == 0)
        return BuildMesh();
    mesh = spares->Pop();
    AdoptArrays();
    return mesh.Get();
}

void QuadBatch::ReturnMesh()
{
    // Nothing is pushed when the batch holds no mesh. The stack has to match the one CreateMesh
    // pops from.
    if (mesh)
        SharedPools::TrailMeshes()->Push(mesh.Get());
}

void DotQuadBatch::ReturnMesh()
{
    if (mesh)
        SharedPools::DotMeshes()->Push(mesh.Get());
}

void QuadBatch::Awake()
{
    next = 0;
    mesh = CreateMesh();
    quadTimes = Nakri::NewArrayOrRaise<float>(kQuadCount);
    // Marks every quad as unused; ExpireBefore puts the same stamp back when it clears a quad.
    for (int32_t q = 0; q < kQuadCount; ++q)
        quadTimes->GetData()[q] = kFreeStamp;
    // Set as the shared mesh, so that the filter shows the very mesh that Commit updates.
    CorvaEngine::Ref<CorvaEngine::MeshFilter>(GetComponent<CorvaEngine::MeshFilter>())->set_sharedMesh(mesh.Get());
    SetVisible(false);
    Commit();
}

void QuadBatch::OnDestroy()
{
    ReturnMesh();
}

void QuadBatch::SetVisible(bool value)
{
    // A call that changes nothing skips the component lookup and leaves lastChangeTime as it was.
    if (value == visible)
        return;
    visible = value;
    CorvaEngine::Ref<CorvaEngine::Renderer>(GetComponent<CorvaEngine::Renderer>())->set_enabled(value);
    lastChangeTime = CorvaEngine::Time::get_time();
}

void QuadBatch::Commit()
{
    if (mesh)
    {
        // The arrays are edited in place, so they are handed over again for the mesh to take up
        // the changes.
        mesh->set_vertices(vertices);
        mesh->set_colors32(colours);
    }
    lastChangeTime = CorvaEngine::Time::get_time();
}

void QuadBatch::Clear(bool commit)
{
    Vector3* vertex = vertices->GetData();
    // With all corners at the origin, the quads have no area and draw nothing. The stamps are not
    // touched: CreateMesh calls this before Awake has made quadTimes.
    for (int32_t v = 0; v < kVertexCount; ++v)
        vertex[v] = Vector3();
    if (commit)
        Commit();
    next = 0;
}

bool QuadBatch::Advance()
{
    // Gives true on the write that used the last quad. Writing then goes on from quad 0 and
    // replaces what is there, whether or not it has expired.
    if (++next > kQuadCount - 1)
    {
        next = 0;
        return true;
    }
    return false;
}

bool QuadBatch::WriteTrail(EchoTrail* trail)
{
    if (trail == nullptr)
        Nakri::RaiseNullReferenceException();
    // Each quad owns four consecutive vertices: with next at 3, this writes vertices 12 to 15.
    Vector3* vertex = vertices->GetData() + 4 * next;
    Color32* colour = colours->GetData() + 4 * next;
    vertex[0] = trail->tailA;
    vertex[1] = trail->tailB;
    vertex[2] = trail->headA;
    vertex[3] = trail->headB;
    colour[0] = trail->tailColour;
    colour[1] = trail->tailColour;
    colour[2] = trail->headColour;
    colour[3] = trail->headColour;
    // The head is written last, so its time stamps the quad: a trail whose head still moves does
    // not expire by the age of its tail.
    quadTimes->GetData()[next] = trail->headA.z;
    return Advance();
}

bool QuadBatch::WriteDot(float x, float y, float size, float r, float g, float b, float alpha)
{
    // Read once, so that the four corners and the quad's stamp hold the same time.
    const float t = CorvaEngine::Time::get_time();
    Vector3* vertex = vertices->GetData() + 4 * next;
    // size is half the side: 0.5 gives a square of 1 by 1 around (x, y).
    vertex[0] = Vector3(x - size, y + size, t);
    vertex[1] = Vector3(x + size, y + size, t);
    vertex[2] = Vector3(x - size, y - size, t);
    vertex[3] = Vector3(x + size, y - size, t);
    // Alpha goes into the colour and its own byte stays 255, as for trails. Red 1 at alpha 0.5
    // gives 127.5, cut to 127.
    const Color32 premultiplied(EchoTrail::ToByte(alpha * r * 255.0f), EchoTrail::ToByte(alpha * g * 255.0f),
                                EchoTrail::ToByte(alpha * b * 255.0f), 255);
    Color32* colour = colours->GetData() + 4 * next;
    for (int32_t k = 0; k < 4; ++k)
        colour[k] = premultiplied;
    quadTimes->GetData()[next] = t;
    return Advance();
}

bool QuadBatch::ExpireBefore(float cutoff)
{
    bool expired = false;
    float* stamp = quadTimes->GetData();
    Vector3* vertex = vertices->GetData();
    for (int32_t q = 0; q < kQuadCount; ++q)
    {
        // A stamp equal to the cutoff stays: with a cutoff of 10, a quad from 9.9 goes and one
        // from 10 is kept.
        if (!(stamp[q] < cutoff))
            continue;
        // Collapses the quad to a point instead of moving others up, so every quad keeps its index
        // and next stays valid.
        for (int32_t k = 0; k < 4; ++k)
            vertex[4 * q + k] = Vector3();
        stamp[q] = kFreeStamp;
        expired = true;
    }
    // Tells the caller whether the vertices changed, and so whether a Commit is needed.
    return expired;
}

void QuadBatch::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    // For the steps that a derived batch can replace: the shared index and uv arrays and where
    // meshes come from and go to.
    constexpr uint32_t kVirtual = Nakri::kMethodPublic | Nakri::kMethodVirtual;
    image.Class<QuadBatch>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("mesh", &QuadBatch::mesh, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("vertices", &QuadBatch::vertices, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("colours", &QuadBatch::colours, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("quadTimes", &QuadBatch::quadTimes, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("next", &QuadBatch::next, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("lastChangeTime", &QuadBatch::lastChangeTime, Nakri::kFieldPublic | Nakri::kFieldNotSerialized)
        .Field("visible", &QuadBatch::visible, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Method<&QuadBatch::Awake>("Awake", kMethodPrivate)
        .Method<&QuadBatch::OnDestroy>("OnDestroy", kMethodPrivate)
        .Method<&QuadBatch::SetVisible>("SetVisible")
        .Method<&QuadBatch::get_Visible>("get_Visible")
        .Method<&QuadBatch::Commit>("Commit")
        .Method<&QuadBatch::Clear>("Clear")
        .Method<&QuadBatch::Advance>("Advance")
        .Method<&QuadBatch::WriteTrail>("WriteTrail")
        .Method<&QuadBatch::WriteDot>("WriteDot")
        .Method<&QuadBatch::ExpireBefore>("ExpireBefore")
        .Method<&QuadBatch::GetIndices>("GetIndices", kVirtual)
        .Method<&QuadBatch::GetUVs>("GetUVs", kVirtual)
        .Method<&QuadBatch::CreateMesh>("CreateMesh", kVirtual)
        .Method<&QuadBatch::ReturnMesh>("ReturnMesh", kVirtual)
        .Method<&QuadBatch::BuildMesh>("BuildMesh", kMethodPrivate);
}

void DotQuadBatch::Register(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kVirtual = Nakri::kMethodPublic | Nakri::kMethodVirtual;
    // Registers just the replaced steps. A new override needs an entry here as well, with the
    // virtual flag.
    image.Class<DotQuadBatch>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&DotQuadBatch::GetUVs>("GetUVs", kVirtual)
        .Method<&DotQuadBatch::CreateMesh>("CreateMesh", kVirtual)
        .Method<&DotQuadBatch::ReturnMesh>("ReturnMesh", kVirtual);
}
} // namespace Game
