#pragma once

// The internal calls of CorvaEngine.Mesh, CorvaEngine.MeshFilter,
// CorvaEngine.Renderer, CorvaEngine.Sprite, CorvaEngine.SpriteRenderer,
// CorvaEngine.U2D.SpriteAtlasManager, CorvaEngine.Shader and
// CorvaEngine.Material (their registered names are in the internal-calls
// list). Receivers are the managed wrappers of those classes; value types
// cross by address in the engine's layouts (Bounds as AABB, Color as
// ColorRGBAf, Rect as Rectf).
//
// Counts and indices come from scripts: a count that is negative or larger
// than its array holds, a channel outside 0 to 7 or a topology the meshes do
// not know is logged and changes nothing.

#include "Managed/CorvaEngine/InternalCall.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"

#include <cstdint>

namespace System
{
class Array;
class Object;
class String;
} // namespace System

// --- Mesh ----------------------------------------------------------------------------

// Makes the engine mesh behind a new managed one.
void Mesh_Internal_Create(System::Object* self);
void Mesh_Clear(System::Object* self, ScriptingBool keepVertexLayout);
ScriptingBool Mesh_get_canAccess(System::Object* self);
void Mesh_PrintErrorCantAccessMesh(System::Object* self, int32_t channel);
void Mesh_PrintErrorCantAccessMeshForIndices(System::Object* self);
// The receiver may be null or destroyed: the error then names no mesh.
void Mesh_PrintErrorBadSubmeshIndexTriangles(System::Object* self);
void Mesh_PrintErrorBadSubmeshIndexIndices(System::Object* self);
// Channels 0 (vertices), 1 (normals), 2 (colours, Color32 with the 32-bit
// format), 3 to 6 (texture coordinates of dimension 2 to 4), 7 (tangents).
void Mesh_SetArrayForChannelImpl(System::Object* self, int32_t channel, ScriptingBool format32, int32_t dimension,
                                 System::Array* values, int32_t valueCount);
// A new array of the vertex count; null for a dimension other than 2, 3 or 4
// (outside the colour channel) and for no such channel.
System::Array* Mesh_GetAllocArrayFromChannelImpl(System::Object* self, int32_t channel, ScriptingBool format32,
                                                 int32_t dimension);
ScriptingBool Mesh_HasChannel(System::Object* self, int32_t channel);
// Submesh -1 makes the mesh one submesh first. False when the indices were
// refused.
ScriptingBool Mesh_SetTrianglesImpl(System::Object* self, int32_t subMesh, System::Array* indices, int32_t count,
                                    ScriptingBool calculateBounds);
ScriptingBool Mesh_SetIndicesImpl(System::Object* self, int32_t subMesh, int32_t topology, System::Array* indices,
                                  int32_t count, ScriptingBool calculateBounds);
void Mesh_INTERNAL_get_bounds(System::Object* self, AABB* value);
void Mesh_INTERNAL_set_bounds(System::Object* self, const AABB* value);
void Mesh_RecalculateBounds(System::Object* self);
void Mesh_RecalculateNormals(System::Object* self);
int32_t Mesh_get_subMeshCount(System::Object* self);
void Mesh_set_subMeshCount(System::Object* self, int32_t count);
void Mesh_MarkDynamic(System::Object* self);

// --- MeshFilter ----------------------------------------------------------------------

void MeshFilter_set_mesh(System::Object* self, System::Object* mesh);
System::Object* MeshFilter_get_sharedMesh(System::Object* self);
void MeshFilter_set_sharedMesh(System::Object* self, System::Object* mesh);

// --- Renderer ------------------------------------------------------------------------

ScriptingBool Renderer_get_enabled(System::Object* self);
void Renderer_set_enabled(System::Object* self, ScriptingBool enabled);
// The renderer's own copy of its first material, made on first use.
System::Object* Renderer_get_material(System::Object* self);
void Renderer_set_material(System::Object* self, System::Object* material);
System::Object* Renderer_get_sharedMaterial(System::Object* self);
void Renderer_set_sharedMaterial(System::Object* self, System::Object* material);
// A null array raises NullReferenceException "material array is null".
void Renderer_set_materials(System::Object* self, System::Array* materials);
void Renderer_set_sharedMaterials(System::Object* self, System::Array* materials);
void Renderer_INTERNAL_get_bounds(System::Object* self, AABB* value);
void Renderer_set_sortingLayerName(System::Object* self, System::String* name);
int32_t Renderer_get_sortingOrder(System::Object* self);
// Cut to 16 bits.
void Renderer_set_sortingOrder(System::Object* self, int32_t order);

// --- Shader --------------------------------------------------------------------------

// The shader of the name, else the one an old built-in name now goes by;
// null when neither exists.
System::Object* Shader_Find(System::String* name);
// -1 for a null name.
int32_t Shader_PropertyToID(System::String* name);

// --- Material ------------------------------------------------------------------------

void Material_set_shader(System::Object* self, System::Object* shader);
void Material_SetFloatImpl(System::Object* self, int32_t nameID, float value);
void Material_INTERNAL_CALL_SetColorImpl(System::Object* self, int32_t nameID, const ColorRGBAf* value);
void Material_SetTextureImpl(System::Object* self, int32_t nameID, System::Object* texture);
// (0, 0, 0, 0) for a colour the material does not have.
void Material_INTERNAL_CALL_GetColorImpl(System::Object* self, int32_t nameID, ColorRGBAf* value);
int32_t Material_get_renderQueue(System::Object* self);
// A null or destroyed shader raises NullReferenceException with an empty message.
void Material_Internal_CreateWithShader(System::Object* self, System::Object* shader);
void Material_Internal_CreateWithMaterial(System::Object* self, System::Object* source);

// --- Sprites -------------------------------------------------------------------------

// The local box without offset or flips: depth from -0.1 to 0.1.
void Sprite_INTERNAL_get_bounds(System::Object* self, AABB* value);
// In the texture's pixels.
void Sprite_INTERNAL_get_rect(System::Object* self, Rectf* value);

System::Object* SpriteRenderer_GetSprite_INTERNAL(System::Object* self);
// The first sprite a renderer gets sets its draw size; the geometry follows.
void SpriteRenderer_SetSprite_INTERNAL(System::Object* self, System::Object* sprite);
void SpriteRenderer_INTERNAL_get_color(System::Object* self, ColorRGBAf* value);
void SpriteRenderer_INTERNAL_set_color(System::Object* self, const ColorRGBAf* value);

// A null or destroyed atlas registers nothing.
void SpriteAtlasManager_Register(System::Object* spriteAtlas);
