#pragma once

#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstdint>

namespace CorvaEngine
{
// How the indices of a submesh make primitives.
enum class MeshTopology : int32_t
{
    Triangles = 0,
    Quads = 2,
    Lines = 3,
    LineStrip = 4,
    Points = 5,
};

// Vertex and index data that scripts build and change. Every setter checks
// that the mesh is readable first and only logs when it is not; a null
// array sets a channel of no elements. A destroyed mesh raises
// NullReferenceException.
class Mesh : public Object
{
    NAKRI_CLASS(Mesh, Object)

public:
    // Numbered as the engine's mesh numbers its vertex channels.
    enum class InternalShaderChannel : int32_t
    {
        Vertex = 0,
        Normal = 1,
        Color = 2,
        TexCoord0 = 3,
        TexCoord1 = 4,
        TexCoord2 = 5,
        TexCoord3 = 6,
        Tangent = 7,
    };
    enum class InternalVertexChannelType : int32_t
    {
        Float = 0,
        // One packed 32-bit colour per vertex, of dimension 1.
        Color = 2,
    };

    static void Register(Nakri::ImageBuilder& image);

    void Construct() { Internal_Create(this); }
    static void Internal_Create(Mesh* self);

    void Clear(bool keepVertexLayout);
    void Clear() { Clear(true); }

    Nakri::Array<Vector3>* get_vertices() { return GetAllocArrayFromChannel<Vector3>(InternalShaderChannel::Vertex); }
    void set_vertices(Nakri::Array<Vector3>* value) { SetArrayForChannel(InternalShaderChannel::Vertex, value); }
    void set_normals(Nakri::Array<Vector3>* value) { SetArrayForChannel(InternalShaderChannel::Normal, value); }
    void set_tangents(Nakri::Array<Vector4>* value) { SetArrayForChannel(InternalShaderChannel::Tangent, value); }
    void set_uv(Nakri::Array<Vector2>* value) { SetArrayForChannel(InternalShaderChannel::TexCoord0, value); }
    void set_uv2(Nakri::Array<Vector2>* value) { SetArrayForChannel(InternalShaderChannel::TexCoord1, value); }
    void set_colors(Nakri::Array<Color>* value) { SetArrayForChannel(InternalShaderChannel::Color, value); }
    Nakri::Array<Color32>* get_colors32()
    {
        return GetAllocArrayFromChannel<Color32>(InternalShaderChannel::Color, InternalVertexChannelType::Color, 1);
    }
    void set_colors32(Nakri::Array<Color32>* value)
    {
        SetArrayForChannel(InternalShaderChannel::Color, InternalVertexChannelType::Color, 1, value);
    }

    // Every submesh at once.
    void set_triangles(Nakri::Array<int32_t>* value);
    void SetTriangles(Nakri::Array<int32_t>* triangles, int32_t submesh) { SetTriangles(triangles, submesh, true); }
    void SetTriangles(Nakri::Array<int32_t>* triangles, int32_t submesh, bool calculateBounds);
    void SetIndices(Nakri::Array<int32_t>* indices, MeshTopology topology, int32_t submesh)
    {
        SetIndices(indices, topology, submesh, true);
    }
    void SetIndices(Nakri::Array<int32_t>* indices, MeshTopology topology, int32_t submesh, bool calculateBounds);

    Bounds get_bounds();
    void set_bounds(Bounds value) { INTERNAL_set_bounds(&value); }
    void INTERNAL_get_bounds(Bounds* value);
    void INTERNAL_set_bounds(Bounds* value);
    void RecalculateBounds();
    void RecalculateNormals();
    void MarkDynamic();
    int32_t get_subMeshCount();
    // A negative count is refused with a log.
    void set_subMeshCount(int32_t value);

    // The channel access of the setters and getters above, for the element
    // types Vector2, Vector3, Vector4, Color and Color32.
    template <class T> void SetArrayForChannel(InternalShaderChannel channel, Nakri::Array<T>* values);
    template <class T>
    void SetArrayForChannel(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dimension,
                            Nakri::Array<T>* values);
    // An empty array when the mesh is not readable (after the error report)
    // or lacks the channel; another element type than the channel's raises
    // InvalidCastException.
    template <class T> Nakri::Array<T>* GetAllocArrayFromChannel(InternalShaderChannel channel);
    template <class T>
    Nakri::Array<T>* GetAllocArrayFromChannel(InternalShaderChannel channel, InternalVertexChannelType format,
                                              int32_t dimension);

    // The default dimension of a channel; an unknown channel raises
    // ArgumentException.
    static int32_t DefaultDimensionForChannel(InternalShaderChannel channel);

    bool get_canAccess();
    void PrintErrorCantAccessMesh(InternalShaderChannel channel);
    void PrintErrorCantAccessMeshForIndices();
    void PrintErrorBadSubmeshIndexTriangles();
    void PrintErrorBadSubmeshIndexIndices();
    void SetArrayForChannelImpl(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dimension,
                                System::Array* values, int32_t arraySize);
    System::Array* GetAllocArrayFromChannelImpl(InternalShaderChannel channel, InternalVertexChannelType format,
                                                int32_t dimension);
    bool HasChannel(InternalShaderChannel channel);
    void SetTrianglesImpl(int32_t submesh, System::Array* triangles, int32_t arraySize, bool calculateBounds);
    void SetIndicesImpl(int32_t submesh, MeshTopology topology, System::Array* indices, int32_t arraySize,
                        bool calculateBounds);

private:
    void SetChannelArrayChecked(InternalShaderChannel channel, InternalVertexChannelType format, int32_t dimension,
                                System::Array* values, int32_t arraySize);
    // Readable and a submesh index below the count; otherwise logs.
    bool CanAccessSubmesh(int32_t submesh, bool forTriangles);
};

// The mesh a renderer on the same game object draws.
class MeshFilter : public Component
{
    NAKRI_CLASS(MeshFilter, Component)

public:
    static void Register(Nakri::ClassBuilder<MeshFilter> c);

    void set_mesh(Mesh* value);
    Mesh* get_sharedMesh();
    void set_sharedMesh(Mesh* value);
};

} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::MeshTopology);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Mesh::InternalShaderChannel);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Mesh::InternalVertexChannelType);
