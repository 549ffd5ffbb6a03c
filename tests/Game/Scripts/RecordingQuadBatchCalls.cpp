#include "tests/Game/Scripts/RecordingQuadBatchCalls.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace GameScriptsTests
{
using CorvaEngine::Color32;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo StandInMesh::s_Class{Nakri::DescribeClass<StandInMesh>("GameScriptsTests", "StandInMesh")};
constinit Nakri::ClassInfo StandInMaterial::s_Class{
    Nakri::DescribeClass<StandInMaterial>("GameScriptsTests", "StandInMaterial")};

constinit Nakri::ClassInfo PulsingZone::s_Class{Nakri::DescribeClass<PulsingZone>("GameScriptsTests", "PulsingZone")};

bool PulsingZone::IsZoneActive()
{
    if (rays > 0)
    {
        const int32_t count = rays;
        // Zeroed before the pulse goes out, so a question that arrives while the pulse is being
        // emitted finds 0 and does not emit again. With rays at 8, the first call emits 8 and the
        // second emits none.
        rays = 0;
        emitted = level->EmitPulse(count, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    return false;
}

constinit Nakri::ClassInfo InvokedZone::s_Class{Nakri::DescribeClass<InvokedZone>("GameScriptsTests", "InvokedZone")};

namespace
{
System::Object* InvokeZoneFlags(const Nakri::MethodInfo*, void* self, void**)
{
    // An invoker hands its result back as an object, so the integer has to be boxed.
    return Nakri::Box<int32_t>::New(static_cast<InvokedZone*>(self)->flags);
}
} // namespace

StandInMaterial* StandInMaterial::New()
{
    return static_cast<StandInMaterial*>(s_Class.New());
}

QuadBatchRecording& Recorded()
{
    // Built on first use and then shared by every caller, so clearing it means assigning to the
    // returned reference.
    static QuadBatchRecording recording;
    return recording;
}

namespace
{
StandInMesh* MeshOf(System::Object* mesh)
{
    return Nakri::Cast<StandInMesh>(mesh);
}

template <class T> Nakri::Array<T>* Copy(const Nakri::Array<T>* source)
{
    if (source == nullptr)
        return nullptr;
    // The new array has the source's length and its own storage, so a caller that goes on writing
    // in its array does not alter the recorded one. Null stays null.
    return Nakri::Array<T>::NewCopying(source->GetLength(), source->GetData(), source->GetLength());
}

System::Object* NewMesh()
{
    auto* mesh = static_cast<StandInMesh*>(StandInMesh::s_Class.New());
    // The counter is raised first, so after a cleared recording the meshes are numbered 1, 2, 3.
    mesh->number = ++Recorded().meshesMade;
    // Empty arrays rather than null: reading a mesh back before its first upload gives a length of
    // 0.
    mesh->vertices = Nakri::Array<Vector3>::New(0);
    mesh->colours = Nakri::Array<Color32>::New(0);
    Recorded().meshCalls.push_back("new");
    return mesh;
}

void MarkDynamic(System::Object* mesh)
{
    MeshOf(mesh)->dynamic = true;
    Recorded().meshCalls.push_back("dynamic");
}

Nakri::Array<Vector3>* GetVertices(System::Object* mesh)
{
    Recorded().meshCalls.push_back("getVertices");
    // Each read hands out a fresh copy, so changes to it reach the mesh only through SetVertices.
    return Copy(MeshOf(mesh)->vertices);
}

Nakri::Array<Color32>* GetColours(System::Object* mesh)
{
    Recorded().meshCalls.push_back("getColours");
    return Copy(MeshOf(mesh)->colours);
}

void SetVertices(System::Object* mesh, Nakri::Array<Vector3>* vertices)
{
    MeshOf(mesh)->vertices = Copy(vertices);
    ++MeshOf(mesh)->vertexUploads;
    Recorded().meshCalls.push_back("vertices");
}

void SetColours(System::Object* mesh, Nakri::Array<Color32>* colours)
{
    MeshOf(mesh)->colours = Copy(colours);
    Recorded().meshCalls.push_back("colours");
}

void SetUVs(System::Object* mesh, Nakri::Array<Vector2>* uvs)
{
    MeshOf(mesh)->uvs = uvs;
    Recorded().meshCalls.push_back("uv");
}

void SetTriangles(System::Object* mesh, Nakri::Array<int32_t>* indices)
{
    MeshOf(mesh)->indices = indices;
    Recorded().meshCalls.push_back("triangles");
}

void SetBounds(System::Object* mesh, CorvaEngine::Bounds bounds)
{
    MeshOf(mesh)->bounds = bounds;
    Recorded().meshCalls.push_back("bounds");
}

void SetSharedMesh(Game::QuadBatch* batch, System::Object* mesh)
{
    // Indexing the map creates the record on the batch's first call, with enabled true and
    // enabledSets 0 until the renderer is set.
    Recorded().batches[batch].sharedMesh = mesh;
}

void SetRendererEnabled(Game::QuadBatch* batch, bool enabled)
{
    BatchRecord& record = Recorded().batches[batch];
    record.enabled = enabled;
    // Counts each call, even one that repeats the value: true set twice gives 2.
    ++record.enabledSets;
}

void SetSharedMaterial(Game::QuadBatch* batch, System::Object* material)
{
    Recorded().batches[batch].sharedMaterial = material;
}

void SetFloat(System::Object* material, System::String* name, float value)
{
    // Appended rather than replaced, so setting one name twice leaves two entries, the latest
    // last.
    Recorded().floats.push_back(MaterialFloat{material, System::String::ToUtf8(name), value});
}

// Filled by position, so the order must be that of the table's members. SetSharedMesh and
// SetSharedMaterial have the same signature, and swapping them would still compile.
constexpr Game::QuadBatchCalls kCalls{
    &NewMesh,      &MarkDynamic, &GetVertices,   &GetColours,         &SetVertices,       &SetColours, &SetUVs,
    &SetTriangles, &SetBounds,   &SetSharedMesh, &SetRendererEnabled, &SetSharedMaterial, &SetFloat};
} // namespace

const Game::QuadBatchCalls& RecordingQuadBatchCalls()
{
    return kCalls;
}

void RegisterRecordingStandIns(Nakri::ImageBuilder& image)
{
    image.Class<StandInMesh>().TypeAttributes(Nakri::kTypePublic);
    image.Class<StandInMaterial>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PulsingZone>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<Game::ISoundZone>()
        .Method<&PulsingZone::IsZoneActive>("IsZoneActive", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PulsingZone::ZoneFlags>("ZoneFlags", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    // The return class named for ZoneFlags has to agree with what InvokeZoneFlags boxes, an
    // int32_t.
    image.Class<InvokedZone>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<Game::ISoundZone>()
        .Method<&InvokedZone::IsZoneActive>("IsZoneActive", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .AddMethod("ZoneFlags", Nakri::kMethodPublic | Nakri::kMethodVirtual, {}, Nakri::ClassOf<int32_t>::Get(),
                   &InvokeZoneFlags, false);
}
} // namespace GameScriptsTests
