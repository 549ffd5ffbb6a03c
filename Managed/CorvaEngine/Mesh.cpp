/*
 * Gives scripts access to engine meshes and to the mesh of a MeshFilter, and registers both
 * classes and their enums with the managed runtime. The classes keep no vertex or index data of
 * their own; each engine function is reached through a static call object inside a thin wrapper.
 * Vertex data passes from a typed setter through SetArrayForChannel, which adds format, dimension
 * and length, to SetChannelArrayChecked, which asks for access before handing the array on. Index
 * data takes a similar path through CanAccessSubmesh, which also checks the submesh number. A
 * refused request is reported and dropped, so setters give their caller no result to test.
 */
#include "Managed/CorvaEngine/Mesh.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::MeshTopology>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::MeshTopology>("CorvaEngine", "MeshTopology")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Mesh::InternalShaderChannel>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::Mesh::InternalShaderChannel>("", "InternalShaderChannel")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Mesh::InternalVertexChannelType>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::Mesh::InternalVertexChannelType>("", "InternalVertexChannelType")};

namespace CorvaEngine
{
// Constant initialisation means these descriptions exist before any dynamic initialiser runs, so
// taking their address, as Register does for the nested enums, does not depend on start-up order.
constinit Nakri::ClassInfo Mesh::s_Class{Nakri::DescribeClass<Mesh>("CorvaEngine", "Mesh")};
constinit Nakri::ClassInfo MeshFilter::s_Class{Nakri::DescribeClass<MeshFilter>("CorvaEngine", "MeshFilter")};

namespace
{
using Channel = Mesh::InternalShaderChannel;
using Format = Mesh::InternalVertexChannelType;

// Lets the setters accept null: the null pointer is still passed on, together with a length of 0,
// instead of being dereferenced for its length.
int32_t LengthOrZero(const System::Array* values)
{
    return values != nullptr ? values->GetLength() : 0;
}
} // namespace

// Static, with the object under construction as an ordinary argument, so it uses InternalCall; the
// instance functions below use InternalMethodCall with this as the first argument. Construct calls
// it once for the new object.
void Mesh::Internal_Create(Mesh* self)
{
    static constinit InternalCall<void(Mesh*)> call("CorvaEngine.Mesh::Internal_Create");
    call(self);
}

void Mesh::Clear(bool keepVertexLayout)
{
    // One call object serves every call of this wrapper. Flags cross as ScriptingBool, not as the
    // C++ bool: wrapped on the way in here, and read back with IsTrue where the engine answers.
    static constinit InternalMethodCall<void(Mesh*, ScriptingBool)> call("CorvaEngine.Mesh::Clear");
    call(this, ScriptingBool(keepVertexLayout));
}

bool Mesh::get_canAccess()
{
    // Asked of the engine on every call and not remembered, so a change in the mesh's readability
    // is seen by the next setter or getter.
    static constinit InternalMethodCall<ScriptingBool(Mesh*)> call("CorvaEngine.Mesh::get_canAccess");
    return call(this).IsTrue();
}

void Mesh::PrintErrorCantAccessMesh(InternalShaderChannel channel)
{
    static constinit InternalMethodCall<void(Mesh*, Channel)> call("CorvaEngine.Mesh::PrintErrorCantAccessMesh");
    call(this, channel);
}

// Serves triangles and plain indices alike, since neither belongs to a vertex channel that could
// be passed along.
void Mesh::PrintErrorCantAccessMeshForIndices()
{
    static constinit InternalMethodCall<void(Mesh*)> call("CorvaEngine.Mesh::PrintErrorCantAccessMeshForIndices");
    call(this);
}

// One of a pair with PrintErrorBadSubmeshIndexIndices; CanAccessSubmesh picks between them by the
// kind of call that was refused.
void Mesh::PrintErrorBadSubmeshIndexTriangles()
{
    static constinit InternalMethodCall<void(Mesh*)> call("CorvaEngine.Mesh::PrintErrorBadSubmeshIndexTriangles");
    call(this);
}

void Mesh::PrintErrorBadSubmeshIndexIndices()
{
    static constinit InternalMethodCall<void(Mesh*)> call("CorvaEngine.Mesh::PrintErrorBadSubmeshIndexIndices");
    call(this);
}

// Makes no access check itself; SetChannelArrayChecked does that first. The array is untyped here,
// so format and dimension describe its elements: positions go as Float with 3, Color32 values as
// Color with 1. The length travels separately because values may be null.
void Mesh::SetArrayForChannelImpl(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dimension,
                                  System::Array* values, int32_t arraySize)
{
    static constinit InternalMethodCall<void(Mesh*, Channel, Format, int32_t, System::Array*, int32_t)> call(
        "CorvaEngine.Mesh::SetArrayForChannelImpl");
    call(this, channel, format, dimension, values, arraySize);
}

// Returns an untyped array that GetAllocArrayFromChannel casts to the element type its caller
// asked for. That caller has already checked access and the presence of the channel.
System::Array* Mesh::GetAllocArrayFromChannelImpl(InternalShaderChannel channel, InternalVertexChannelType format,
                                                  int32_t dimension)
{
    static constinit InternalMethodCall<System::Array*(Mesh*, Channel, Format, int32_t)> call(
        "CorvaEngine.Mesh::GetAllocArrayFromChannelImpl");
    return call(this, channel, format, dimension);
}

// Lets the getter tell an absent channel from an unreadable mesh, since only the latter is
// reported.
bool Mesh::HasChannel(InternalShaderChannel channel)
{
    static constinit InternalMethodCall<ScriptingBool(Mesh*, Channel)> call("CorvaEngine.Mesh::HasChannel");
    return call(this, channel).IsTrue();
}

// Callers must have checked access and the submesh number. The value -1 stands for the whole mesh
// and comes from set_triangles.
void Mesh::SetTrianglesImpl(int32_t submesh, System::Array* triangles, int32_t arraySize, bool calculateBounds)
{
    // The engine answers whether it took the indices; it has logged why not.
    static constinit InternalMethodCall<ScriptingBool(Mesh*, int32_t, System::Array*, int32_t, ScriptingBool)> call(
        "CorvaEngine.Mesh::SetTrianglesImpl");
    call(this, submesh, triangles, arraySize, ScriptingBool(calculateBounds));
}

void Mesh::SetIndicesImpl(int32_t submesh, MeshTopology topology, System::Array* indices, int32_t arraySize,
                          bool calculateBounds)
{
    static constinit InternalMethodCall<ScriptingBool(Mesh*, int32_t, MeshTopology, System::Array*, int32_t,
                                                      ScriptingBool)>
        call("CorvaEngine.Mesh::SetIndicesImpl");
    // The engine's answer is dropped here as in SetTrianglesImpl, so a caller cannot tell from the
    // return that the indices were refused.
    call(this, submesh, topology, indices, arraySize, ScriptingBool(calculateBounds));
}

Bounds Mesh::get_bounds()
{
    // The struct comes back through a pointer, not as a return value, so a cleared local receives
    // it and is then copied out. The setter in the header passes the address of its by-value
    // parameter in the same way.
    Bounds value{};
    INTERNAL_get_bounds(&value);
    return value;
}

void Mesh::INTERNAL_get_bounds(Bounds* value)
{
    static constinit InternalMethodCall<void(Mesh*, Bounds*)> call("CorvaEngine.Mesh::INTERNAL_get_bounds");
    call(this, value);
}

void Mesh::INTERNAL_set_bounds(Bounds* value)
{
    static constinit InternalMethodCall<void(Mesh*, Bounds*)> call("CorvaEngine.Mesh::INTERNAL_set_bounds");
    call(this, value);
}

void Mesh::RecalculateBounds()
{
    static constinit InternalMethodCall<void(Mesh*)> call("CorvaEngine.Mesh::RecalculateBounds");
    call(this);
}

void Mesh::RecalculateNormals()
{
    static constinit InternalMethodCall<void(Mesh*)> call("CorvaEngine.Mesh::RecalculateNormals");
    call(this);
}

void Mesh::MarkDynamic()
{
    static constinit InternalMethodCall<void(Mesh*)> call("CorvaEngine.Mesh::MarkDynamic");
    call(this);
}

// Also the exclusive upper limit that CanAccessSubmesh applies to submesh numbers.
int32_t Mesh::get_subMeshCount()
{
    static constinit InternalMethodCall<int32_t(Mesh*)> call("CorvaEngine.Mesh::get_subMeshCount");
    return call(this);
}

// Raise the count before filling further submeshes: with a count of 1, SetTriangles for submesh 1
// is refused, and it passes once the count is 2.
void Mesh::set_subMeshCount(int32_t value)
{
    static constinit InternalMethodCall<void(Mesh*, int32_t)> call("CorvaEngine.Mesh::set_subMeshCount");
    call(this, value);
}

// The number of components per vertex used when a caller gives no dimension: 3 for positions and
// normals, 4 for colours and tangents, 2 for texture coordinates.
int32_t Mesh::DefaultDimensionForChannel(InternalShaderChannel channel)
{
    // Without a default label, compilers that warn about unhandled enumerators will point here
    // when a channel is added.
    switch (channel)
    {
    case Channel::Vertex:
    case Channel::Normal:
        return 3;
    case Channel::Color:
    case Channel::Tangent:
        return 4;
    case Channel::TexCoord0:
    case Channel::TexCoord1:
    case Channel::TexCoord2:
    case Channel::TexCoord3:
        return 2;
    }
    // Every named channel has returned by now, so this is reached only by a number outside 0 to 7
    // that was cast to the enum.
    Nakri::Raise(System::ArgumentException::New("The value is not one of the mesh's vertex channels.", "channel"));
}

// The one access check for all channel setters. It is not a template, so the typed overloads share
// this code and differ only in the array they pass.
void Mesh::SetChannelArrayChecked(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dimension,
                                  System::Array* values, int32_t arraySize)
{
    if (get_canAccess())
        SetArrayForChannelImpl(channel, format, dimension, values, arraySize);
    else
        PrintErrorCantAccessMesh(channel);
}

template <class T> void Mesh::SetArrayForChannel(InternalShaderChannel channel, Nakri::Array<T>* values)
{
    // The dimension follows the channel and not T, so Vector4 data for a TexCoord channel needs
    // the overload below with an explicit 4. It is also worked out before the access check, so an
    // unknown channel raises even when the mesh is unreadable.
    SetChannelArrayChecked(channel, Format::Float, DefaultDimensionForChannel(channel), values, LengthOrZero(values));
}

template <class T>
void Mesh::SetArrayForChannel(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dimension,
                              Nakri::Array<T>* values)
{
    // Used when the defaults do not fit, as for set_colors32: the Color channel defaults to four
    // floats, while Color32 is one packed value of dimension 1.
    SetChannelArrayChecked(channel, format, dimension, values, LengthOrZero(values));
}

template <class T> Nakri::Array<T>* Mesh::GetAllocArrayFromChannel(InternalShaderChannel channel)
{
    // Mirrors the short setter, so data written with the defaults is read back with the same
    // format and dimension.
    return GetAllocArrayFromChannel<T>(channel, Format::Float, DefaultDimensionForChannel(channel));
}

template <class T>
Nakri::Array<T>* Mesh::GetAllocArrayFromChannel(InternalShaderChannel channel, InternalVertexChannelType format,
                                                int32_t dimension)
{
    if (get_canAccess())
    {
        // Asked only once access is granted. A missing channel falls through to the empty array
        // without any report, because a mesh without, say, colours is a normal state.
        if (HasChannel(channel))
            return Nakri::Cast<Nakri::Array<T>>(GetAllocArrayFromChannelImpl(channel, format, dimension));
    }
    else
        PrintErrorCantAccessMesh(channel);
    // Both refusals end in a new array of length 0 instead of null, so callers can read its length
    // or loop over it without a test.
    return Nakri::Array<T>::New(0);
}

// The template bodies are in this source file, while the header's inline getters and setters call
// them from other translation units. These explicit instantiations provide the code to link
// against and must follow the definitions above.
#define CORVA_MESH_CHANNEL_INSTANCES(T)                                                                                \
    template void Mesh::SetArrayForChannel<T>(InternalShaderChannel, Nakri::Array<T>*);                                \
    template void Mesh::SetArrayForChannel<T>(InternalShaderChannel, InternalVertexChannelType, int32_t,               \
                                              Nakri::Array<T>*);                                                       \
    template Nakri::Array<T>* Mesh::GetAllocArrayFromChannel<T>(InternalShaderChannel);                                \
    template Nakri::Array<T>* Mesh::GetAllocArrayFromChannel<T>(InternalShaderChannel, InternalVertexChannelType,      \
                                                                int32_t);
// A further element type needs its own line here; without it, calls from other source files
// compile but fail to link.
CORVA_MESH_CHANNEL_INSTANCES(Vector2)
CORVA_MESH_CHANNEL_INSTANCES(Vector3)
CORVA_MESH_CHANNEL_INSTANCES(Vector4)
CORVA_MESH_CHANNEL_INSTANCES(Color)
CORVA_MESH_CHANNEL_INSTANCES(Color32)
#undef CORVA_MESH_CHANNEL_INSTANCES

bool Mesh::CanAccessSubmesh(int32_t submesh, bool forTriangles)
{
    // Readability comes first, so an unreadable mesh gives one report about access and its submesh
    // count is not asked for.
    if (!get_canAccess())
    {
        PrintErrorCantAccessMeshForIndices();
        return false;
    }
    // With a count of 2, submeshes 0 and 1 pass while -1 and 2 are refused. The lower test also
    // keeps -1, which set_triangles uses for the whole mesh, from getting through SetTriangles.
    if (submesh < 0 || submesh >= get_subMeshCount())
    {
        // The flag selects the message only; the limits are the same for both kinds of call.
        if (forTriangles)
            PrintErrorBadSubmeshIndexTriangles();
        else
            PrintErrorBadSubmeshIndexIndices();
        return false;
    }
    return true;
}

void Mesh::set_triangles(Nakri::Array<int32_t>* value)
{
    // Checks access directly because CanAccessSubmesh would refuse the -1. The bounds are always
    // requested here; only the SetTriangles and SetIndices overloads with a flag let the caller
    // choose.
    if (get_canAccess())
        SetTrianglesImpl(-1, value, LengthOrZero(value), true);
    else
        PrintErrorCantAccessMeshForIndices();
}

void Mesh::SetTriangles(Nakri::Array<int32_t>* triangles, int32_t submesh, bool calculateBounds)
{
    // A refusal has already been reported by the check, so there is nothing left to do in that
    // case. A null array goes on with length 0.
    if (CanAccessSubmesh(submesh, true))
        SetTrianglesImpl(submesh, triangles, LengthOrZero(triangles), calculateBounds);
}

void Mesh::SetIndices(Nakri::Array<int32_t>* indices, MeshTopology topology, int32_t submesh, bool calculateBounds)
{
    // Passing false makes a bad submesh number reported as an indices error and not a triangles
    // error.
    if (CanAccessSubmesh(submesh, false))
        SetIndicesImpl(submesh, topology, indices, LengthOrZero(indices), calculateBounds);
}

void Mesh::Register(Nakri::ImageBuilder& image)
{
    // Each constant is registered by name from the C++ enumerator, so the numbers, including the
    // gap at 1, are kept in one place.
    image.Class<MeshTopology>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Triangles", &ValueRules::kEnumConstant<MeshTopology::Triangles>)
        .StaticField("Quads", &ValueRules::kEnumConstant<MeshTopology::Quads>)
        .StaticField("Lines", &ValueRules::kEnumConstant<MeshTopology::Lines>)
        .StaticField("LineStrip", &ValueRules::kEnumConstant<MeshTopology::LineStrip>)
        .StaticField("Points", &ValueRules::kEnumConstant<MeshTopology::Points>);

    using ClearKeeping = void (Mesh::*)(bool);
    using ClearAll = void (Mesh::*)();
    using Triangles = void (Mesh::*)(Nakri::Array<int32_t>*, int32_t);
    using TrianglesBounds = void (Mesh::*)(Nakri::Array<int32_t>*, int32_t, bool);
    using Indices = void (Mesh::*)(Nakri::Array<int32_t>*, MeshTopology, int32_t);
    using IndicesBounds = void (Mesh::*)(Nakri::Array<int32_t>*, MeshTopology, int32_t, bool);
    // Clear, SetTriangles and SetIndices are overloaded, so each address needs a cast to one exact
    // signature, and both forms are then registered under the same name. The access flags are
    // separate from C++ access: the Impl and PrintError functions are public in the class but
    // registered as private. A changed signature must be changed in the aliases above as well.
    image.Class<Mesh>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Constructor<&Mesh::Construct>()
        .Method<&Mesh::Internal_Create>("Internal_Create", Nakri::kMethodPrivate)
        .Method<static_cast<ClearKeeping>(&Mesh::Clear)>("Clear")
        .Method<static_cast<ClearAll>(&Mesh::Clear)>("Clear")
        .Method<&Mesh::get_canAccess>("get_canAccess", Nakri::kMethodPrivate)
        .Method<&Mesh::PrintErrorCantAccessMesh>("PrintErrorCantAccessMesh", Nakri::kMethodPrivate)
        .Method<&Mesh::PrintErrorCantAccessMeshForIndices>("PrintErrorCantAccessMeshForIndices", Nakri::kMethodPrivate)
        .Method<&Mesh::PrintErrorBadSubmeshIndexTriangles>("PrintErrorBadSubmeshIndexTriangles", Nakri::kMethodPrivate)
        .Method<&Mesh::PrintErrorBadSubmeshIndexIndices>("PrintErrorBadSubmeshIndexIndices", Nakri::kMethodPrivate)
        .Method<&Mesh::SetArrayForChannelImpl>("SetArrayForChannelImpl", Nakri::kMethodPrivate)
        .Method<&Mesh::GetAllocArrayFromChannelImpl>("GetAllocArrayFromChannelImpl", Nakri::kMethodPrivate)
        .Method<&Mesh::HasChannel>("HasChannel", Nakri::kMethodPrivate)
        .Method<&Mesh::SetTrianglesImpl>("SetTrianglesImpl", Nakri::kMethodPrivate)
        .Method<&Mesh::SetIndicesImpl>("SetIndicesImpl", Nakri::kMethodPrivate)
        .Method<&Mesh::get_bounds>("get_bounds")
        .Method<&Mesh::set_bounds>("set_bounds")
        .Method<&Mesh::INTERNAL_get_bounds>("INTERNAL_get_bounds", Nakri::kMethodPrivate)
        .Method<&Mesh::INTERNAL_set_bounds>("INTERNAL_set_bounds", Nakri::kMethodPrivate)
        .Method<&Mesh::RecalculateBounds>("RecalculateBounds")
        .Method<&Mesh::RecalculateNormals>("RecalculateNormals")
        .Method<&Mesh::get_subMeshCount>("get_subMeshCount")
        .Method<&Mesh::set_subMeshCount>("set_subMeshCount")
        .Method<&Mesh::MarkDynamic>("MarkDynamic")
        .Method<&Mesh::get_vertices>("get_vertices")
        .Method<&Mesh::set_vertices>("set_vertices")
        .Method<&Mesh::set_normals>("set_normals")
        .Method<&Mesh::set_tangents>("set_tangents")
        .Method<&Mesh::set_uv>("set_uv")
        .Method<&Mesh::set_uv2>("set_uv2")
        .Method<&Mesh::set_colors>("set_colors")
        .Method<&Mesh::get_colors32>("get_colors32")
        .Method<&Mesh::set_colors32>("set_colors32")
        .Method<&Mesh::set_triangles>("set_triangles")
        .Method<static_cast<Triangles>(&Mesh::SetTriangles)>("SetTriangles")
        .Method<static_cast<TrianglesBounds>(&Mesh::SetTriangles)>("SetTriangles")
        .Method<static_cast<Indices>(&Mesh::SetIndices)>("SetIndices")
        .Method<static_cast<IndicesBounds>(&Mesh::SetIndices)>("SetIndices");

    // NestedIn ties the enum to Mesh as its enclosing type, and the nested-public attribute goes
    // with that; MeshTopology above is a top-level type and has neither.
    image.Class<InternalShaderChannel>()
        .TypeAttributes(Nakri::kTypeNestedPublic)
        .NestedIn(&Mesh::s_Class)
        .StaticField("Vertex", &ValueRules::kEnumConstant<Channel::Vertex>)
        .StaticField("Normal", &ValueRules::kEnumConstant<Channel::Normal>)
        .StaticField("Color", &ValueRules::kEnumConstant<Channel::Color>)
        .StaticField("TexCoord0", &ValueRules::kEnumConstant<Channel::TexCoord0>)
        .StaticField("TexCoord1", &ValueRules::kEnumConstant<Channel::TexCoord1>)
        .StaticField("TexCoord2", &ValueRules::kEnumConstant<Channel::TexCoord2>)
        .StaticField("TexCoord3", &ValueRules::kEnumConstant<Channel::TexCoord3>)
        .StaticField("Tangent", &ValueRules::kEnumConstant<Channel::Tangent>);
    image.Class<InternalVertexChannelType>()
        .TypeAttributes(Nakri::kTypeNestedPublic)
        .NestedIn(&Mesh::s_Class)
        .StaticField("Float", &ValueRules::kEnumConstant<Format::Float>)
        .StaticField("Color", &ValueRules::kEnumConstant<Format::Color>);
}

// Goes to a different engine function than set_sharedMesh although the signatures match, so the
// two are not interchangeable.
void MeshFilter::set_mesh(Mesh* value)
{
    static constinit InternalMethodCall<void(MeshFilter*, Mesh*)> call("CorvaEngine.MeshFilter::set_mesh");
    call(this, value);
}

Mesh* MeshFilter::get_sharedMesh()
{
    static constinit InternalMethodCall<Mesh*(MeshFilter*)> call("CorvaEngine.MeshFilter::get_sharedMesh");
    return call(this);
}

void MeshFilter::set_sharedMesh(Mesh* value)
{
    static constinit InternalMethodCall<void(MeshFilter*, Mesh*)> call("CorvaEngine.MeshFilter::set_sharedMesh");
    call(this, value);
}

// Receives a class builder that is already made, where Mesh::Register takes the image and opens
// several classes itself.
void MeshFilter::Register(Nakri::ClassBuilder<MeshFilter> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&MeshFilter::set_mesh>("set_mesh")
        .Method<&MeshFilter::get_sharedMesh>("get_sharedMesh")
        .Method<&MeshFilter::set_sharedMesh>("set_sharedMesh");
}
} // namespace CorvaEngine
