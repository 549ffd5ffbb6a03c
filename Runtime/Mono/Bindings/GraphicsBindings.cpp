/*
 * Carries script calls on meshes, renderers, materials, shaders and sprites over to the engine
 * objects behind the managed wrappers. A call typically resolves its receiver first, raising an
 * exception when no engine object stands behind it, then checks what came from the script, and
 * only then changes or reads the engine object. Mesh data passes through shared helpers that
 * compare the claimed counts with what the managed array really holds before a raw element pointer
 * goes to the mesh. Materials, meshes and sprites are assigned by instance ID, while getters turn
 * engine objects back into wrappers. Rejected mesh input is logged against the receiver's instance
 * ID and the call returns early.
 */
#include "Runtime/Mono/Bindings/GraphicsBindings.h"

#include "Runtime/Core/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshChannelArrays.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteAtlasManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// AfterLoad's mode for objects that scripts create.
constexpr int32_t kCreatedFromScript = 4;

// Can return a reference because GetNativeObjectOrThrow raises for a null or destroyed wrapper
// instead of handing back null. RendererReceiver and MaterialReceiver rest on the same rule, so
// their callers need no null check.
Mesh& MeshReceiver(System::Object* self)
{
    return *GetNativeObjectOrThrow<Mesh>(self);
}

// Null, after an error naming the call, for a mesh whose data scripts may
// not touch.
Mesh* ReadableMeshReceiver(System::Object* self, const char* call)
{
    // A wrapper without an engine mesh raises here, so a null result can only mean an unreadable
    // mesh, and the error below can use the mesh's name.
    Mesh& mesh = MeshReceiver(self);
    if (mesh.IsReadable())
        return &mesh;
    LogReportFormat(kLogModeError, GetLogContextInstanceID(self), "Not allowed to call %s() on mesh '%s'", call,
                    mesh.GetName());
    return nullptr;
}

Renderer& RendererReceiver(System::Object* self)
{
    return *GetNativeObjectOrThrow<Renderer>(self);
}

// How many elements of the given size the array holds (0 for null).
int64_t ElementCapacity(const System::Array* array, uint32_t elementSize)
{
    // A zero size is turned away here because it is the divisor below.
    if (array == nullptr || elementSize == 0)
        return 0;
    const uint32_t held = array->GetElementClass()->GetElementSize();
    // Capacity is worked out in bytes, so the array's own element type need not match the value
    // being read: 6 floats of 4 bytes are 24 bytes, which hold 2 values of 12 bytes, and a
    // remainder is dropped. The length is widened to 64 bits before multiplying, as the byte total
    // of a long array can pass the 32-bit range.
    return int64_t(array->GetLength()) * held / elementSize;
}

// The size of one value a channel's setter reads; 0 for an unknown channel
// or, for texture coordinates, a dimension other than 2, 3 or 4.
uint32_t ChannelElementSize(int32_t channel, bool format32, int32_t dimension)
{
    // Only the colour case looks at format32 and only the texture coordinate cases look at
    // dimension; for the other channels both arguments are ignored.
    switch (channel)
    {
    case kShaderChannelVertex:
    case kShaderChannelNormal:
        return sizeof(Vector3f);
    case kShaderChannelColor:
        return format32 ? sizeof(ColorRGBA32) : sizeof(ColorRGBAf);
    case kShaderChannelTexCoord0:
    case kShaderChannelTexCoord1:
    case kShaderChannelTexCoord2:
    case kShaderChannelTexCoord3:
        // A dimension of 3 gives 12 bytes. The range test keeps a negative or huge dimension from
        // scripts out of the multiplication.
        return dimension >= 2 && dimension <= 4 ? uint32_t(dimension) * sizeof(float) : 0;
    case kShaderChannelTangent:
        return sizeof(Vector4f);
    default:
        return 0;
    }
}

// Must cover the same array types that GetMeshChannelArrayType can return for a valid request. A
// type without a case here yields null, and Mesh_GetAllocArrayFromChannelImpl then returns null to
// the script without logging.
const Nakri::ClassInfo* ChannelArrayClass(MeshChannelArrayType type)
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    switch (type)
    {
    case kMeshChannelArrayColor32:
        return classes.Class(kCoreColor32);
    case kMeshChannelArrayColor:
        return classes.Class(kCoreColor);
    case kMeshChannelArrayVector2:
        return classes.Class(kCoreVector2);
    case kMeshChannelArrayVector3:
        return classes.Class(kCoreVector3);
    case kMeshChannelArrayVector4:
        return classes.Class(kCoreVector4);
    default:
        return nullptr;
    }
}

bool IsMeshTopology(int32_t topology)
{
    // A plain range test, so it depends on the topology constants between triangles and points
    // being consecutive.
    return topology >= kMeshTopologyTriangles && topology <= kMeshTopologyPoints;
}

// Submesh -1 collapses the mesh to one submesh first; the mesh checks the
// submesh and the index values itself.
bool SetIndicesFromScript(System::Object* self, int32_t subMesh, int32_t topology, System::Array* indices,
                          int32_t count, bool calculateBounds)
{
    Mesh& mesh = MeshReceiver(self);
    const int32_t context = GetLogContextInstanceID(self);
    // The topology and count tests come before the submesh collapse further down, so a call
    // refused by one of them leaves the mesh's submeshes as they were.
    if (!IsMeshTopology(topology))
    {
        LogReportFormat(kLogModeError, context, "Failed setting indices. %d is not a mesh topology.", topology);
        return false;
    }
    // A negative count has to be stopped before the cast to uint32_t at the end, where -1 would
    // become 4294967295.
    if (count < 0)
    {
        LogReportFormat(kLogModeError, context, "Failed setting triangles. The index count %d is negative.", count);
        return false;
    }
    // The capacity is counted in 32-bit indices. An array of 6 ints accepts counts from 0 to 6,
    // and a smaller count uses just the front of the array.
    const int64_t capacity = ElementCapacity(indices, sizeof(int32_t));
    if (indices != nullptr && count > capacity)
    {
        LogReportFormat(kLogModeError, context,
                        "Failed setting triangles. The index count %d is larger than the supplied array (%lld "
                        "indices).",
                        count, static_cast<long long>(capacity));
        return false;
    }
    // After the collapse the indices go to submesh 0, the only one left. Any other negative
    // submesh is not handled here: -2 reaches the mesh as a very large unsigned number and is left
    // to the mesh's own check.
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    const void* data = indices != nullptr ? static_cast<const void*>(indices->GetElements()) : nullptr;
    // The flag works the opposite way round to the argument: asking for bounds passes no flag, and
    // declining passes the one that keeps the submesh's present bounds.
    return mesh.SetIndices(data, uint32_t(count), uint32_t(subMesh), topology,
                           calculateBounds ? 0u : Mesh::kKeepSubMeshBounds);
}

// One material in slot 0: a list of none or one becomes one slot, a longer
// list keeps its other slots.
void AssignSingleMaterial(System::Object* self, System::Object* material)
{
    Renderer& renderer = RendererReceiver(self);
    // With no slots, slot 0 has to be made before it can be set. With three slots the count is
    // left alone, and the assignment below replaces the first while the second and third stay.
    if (renderer.GetMaterialCount() <= 1)
        renderer.SetMaterialCount(1);
    renderer.SetMaterial(ScriptingObjectToInstanceID(material), 0);
}

void AssignMaterials(System::Object* self, System::Array* materials)
{
    // The receiver is resolved before the array is tested, so a destroyed renderer raises its own
    // error even when the array is null as well.
    Renderer& renderer = RendererReceiver(self);
    if (materials == nullptr)
        RaiseNullReferenceException("material array is null");
    const int32_t count = ScriptingArrayLength(materials);
    // The slot count follows the array's length, so a shorter array drops slots and an empty one
    // leaves none. If the renderer refuses the new count, no slot is assigned.
    if (!renderer.SetMaterialCount(count))
        return;
    for (int32_t i = 0; i < count; ++i)
        renderer.SetMaterial(ScriptingObjectToInstanceID(GetScriptingArrayElementPointer(materials, i)), i);
}

Material& MaterialReceiver(System::Object* self)
{
    return *GetNativeObjectOrThrow<Material>(self);
}

// Wraps the number as it is, with no lookup or check. Scripts are expected to pass an ID obtained
// from Shader_PropertyToID; that call's -1 for a null name would travel through here unchanged.
FastPropertyName PropertyOf(int32_t nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

// Shared by the mesh and sharedMesh setters, which therefore do the same thing: neither copies the
// mesh, and both hand the filter its instance ID.
void AssignMesh(System::Object* self, System::Object* mesh)
{
    GetNativeObjectOrThrow<MeshFilter>(self)->SetSharedMesh(ScriptingObjectToInstanceID(mesh));
}
} // namespace

// --- Mesh ----------------------------------------------------------------------------

void Mesh_Internal_Create(System::Object* self)
{
    // When creation fails the function returns quietly and the managed object is left with no
    // engine mesh.
    Object* object = CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return;
    // The order matters from here on: the new object is under the guard before Reset runs, is tied
    // to the managed object by Keep, and only then gets AfterLoad with the script mode.
    PendingEngineObject pending(object);
    object->Reset();
    pending.Keep(self);
    object->AfterLoad(kCreatedFromScript);
}

void Mesh_Clear(System::Object* self, ScriptingBool keepVertexLayout)
{
    MeshReceiver(self).Clear(keepVertexLayout.IsTrue());
}

ScriptingBool Mesh_get_canAccess(System::Object* self)
{
    return ScriptingBool(MeshReceiver(self).IsReadable());
}

void Mesh_PrintErrorCantAccessMesh(System::Object* self, int32_t channel)
{
    Mesh& mesh = MeshReceiver(self);
    // Only the channel's script name varies in this message. The variant for indices below has no
    // channel number to look up, so it passes a fixed word to the same text.
    LogReportFormat(kLogModeError, GetLogContextInstanceID(self),
                    "Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import "
                    "settings)",
                    GetMeshChannelScriptName(channel), mesh.GetName());
}

void Mesh_PrintErrorCantAccessMeshForIndices(System::Object* self)
{
    Mesh& mesh = MeshReceiver(self);
    LogReportFormat(kLogModeError, GetLogContextInstanceID(self),
                    "Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import "
                    "settings)",
                    "triangles/indices", mesh.GetName());
}

void Mesh_PrintErrorBadSubmeshIndexTriangles(System::Object* self)
{
    // Does not go through MeshReceiver, which would raise for a missing mesh and replace the
    // report about the submesh.
    LogReport(kLogModeError, "Failed getting triangles. Submesh index is out of bounds.",
              GetLogContextInstanceID(self));
}

void Mesh_PrintErrorBadSubmeshIndexIndices(System::Object* self)
{
    LogReport(kLogModeError, "Failed getting indices. Submesh index is out of bounds.", GetLogContextInstanceID(self));
}

void Mesh_SetArrayForChannelImpl(System::Object* self, int32_t channel, ScriptingBool format32, int32_t dimension,
                                 System::Array* values, int32_t valueCount)
{
    Mesh& mesh = MeshReceiver(self);
    const int32_t context = GetLogContextInstanceID(self);
    // ChannelElementSize also gives 0 for an unknown channel, but the return for a zero size is
    // silent. Testing the range first is what gets a bad channel logged.
    if (channel < 0 || channel >= kShaderChannelCount)
    {
        LogReportFormat(kLogModeError, context, "Failed setting mesh data. Channel %d is not a mesh channel (0 to 7).",
                        channel);
        return;
    }
    const uint32_t elementSize = ChannelElementSize(channel, format32.IsTrue(), dimension);
    // Texture coordinates of another dimension are not set, as the mesh has it.
    if (elementSize == 0)
        return;
    const char* name = GetMeshChannelScriptName(channel);
    if (valueCount < 0)
    {
        LogReportFormat(kLogModeError, context, "Failed setting Mesh.%s. The value count %d is negative.", name,
                        valueCount);
        return;
    }
    // The value count is in whole channel values, not in array elements. For vertices, a Vector3
    // array of length 4 has a capacity of 4, so a count of 5 is logged and refused, while a count
    // of 3 sets the first three.
    const int64_t capacity = ElementCapacity(values, elementSize);
    if (values != nullptr && valueCount > capacity)
    {
        LogReportFormat(kLogModeError, context,
                        "Failed setting Mesh.%s. The value count %d is larger than the supplied array (%lld values).",
                        name, valueCount, static_cast<long long>(capacity));
        return;
    }
    const void* data = values != nullptr ? static_cast<const void*>(values->GetElements()) : nullptr;
    // Without values the coordinates are removed, as an empty array does.
    const uint32_t count = data == nullptr && IsTexCoordChannel(channel) ? 0u : uint32_t(valueCount);
    SetMeshChannelFromArray(mesh, channel, format32.IsTrue() ? 1 : 0, dimension, data, count);
}

System::Array* Mesh_GetAllocArrayFromChannelImpl(System::Object* self, int32_t channel, ScriptingBool format32,
                                                 int32_t dimension)
{
    Mesh& mesh = MeshReceiver(self);
    // This one type decides the managed element class, the element size and how the data is filled
    // in, which keeps the three in agreement. Change them together.
    const MeshChannelArrayType type = GetMeshChannelArrayType(channel, format32.IsTrue() ? 1 : 0, dimension);
    const Nakri::ClassInfo* elementClass = ChannelArrayClass(type);
    if (elementClass == nullptr)
        return nullptr;
    // The length is the mesh's vertex count and does not depend on whether the mesh has the
    // channel, which is not asked here; scripts can ask through Mesh_HasChannel.
    System::Array* array =
        NewScriptingArray(elementClass, int32_t(GetMeshChannelArrayElementSize(type)), int32_t(mesh.GetVertexCount()));
    if (array == nullptr)
        return nullptr;
    FillMeshChannelArray(mesh, channel, type, array->GetElements());
    return array;
}

ScriptingBool Mesh_HasChannel(System::Object* self, int32_t channel)
{
    return ScriptingBool(MeshReceiver(self).HasChannel(channel));
}

ScriptingBool Mesh_SetTrianglesImpl(System::Object* self, int32_t subMesh, System::Array* indices, int32_t count,
                                    ScriptingBool calculateBounds)
{
    // Fixes the topology to triangles and otherwise takes the same path, with the same checks and
    // messages, as Mesh_SetIndicesImpl.
    return ScriptingBool(
        SetIndicesFromScript(self, subMesh, kMeshTopologyTriangles, indices, count, calculateBounds.IsTrue()));
}

ScriptingBool Mesh_SetIndicesImpl(System::Object* self, int32_t subMesh, int32_t topology, System::Array* indices,
                                  int32_t count, ScriptingBool calculateBounds)
{
    return ScriptingBool(SetIndicesFromScript(self, subMesh, topology, indices, count, calculateBounds.IsTrue()));
}

void Mesh_INTERNAL_get_bounds(System::Object* self, AABB* value)
{
    *value = MeshReceiver(self).GetLocalAABB();
}

void Mesh_INTERNAL_set_bounds(System::Object* self, const AABB* value)
{
    Mesh& mesh = MeshReceiver(self);
    // The box is copied to a local first, so SetBounds works on engine-side storage and not
    // through the address the script passed.
    const AABB bounds = *value;
    mesh.SetBounds(bounds);
}

void Mesh_RecalculateBounds(System::Object* self)
{
    // On an unreadable mesh the helper has already logged the error under the name given here, so
    // there is nothing left to do. Keep the string equal to the script-side method name, as it
    // appears in the message.
    if (Mesh* mesh = ReadableMeshReceiver(self, "RecalculateBounds"))
        mesh->RecalculateBounds();
}

void Mesh_RecalculateNormals(System::Object* self)
{
    if (Mesh* mesh = ReadableMeshReceiver(self, "RecalculateNormals"))
        mesh->RecalculateNormals();
}

int32_t Mesh_get_subMeshCount(System::Object* self)
{
    return int32_t(MeshReceiver(self).GetSubMeshCount());
}

void Mesh_set_subMeshCount(System::Object* self, int32_t count)
{
    Mesh& mesh = MeshReceiver(self);
    // Zero is let through; only negative counts are refused, because the cast below would turn
    // them into huge unsigned ones.
    if (count < 0)
        return LogReport(kLogModeError, "subMeshCount can't be set to negative value", GetLogContextInstanceID(self));
    mesh.SetSubMeshCount(uint32_t(count), true);
}

void Mesh_MarkDynamic(System::Object* self)
{
    Mesh& mesh = MeshReceiver(self);
    // Unlike the recalculate calls, an unreadable mesh is skipped here without an error.
    if (mesh.IsReadable())
        mesh.MarkDynamic();
}

// --- MeshFilter ----------------------------------------------------------------------

void MeshFilter_set_mesh(System::Object* self, System::Object* mesh)
{
    AssignMesh(self, mesh);
}

System::Object* MeshFilter_get_sharedMesh(System::Object* self)
{
    return GetOrCreateScriptingWrapper(GetNativeObjectOrThrow<MeshFilter>(self)->GetSharedMesh());
}

void MeshFilter_set_sharedMesh(System::Object* self, System::Object* mesh)
{
    AssignMesh(self, mesh);
}

// --- Renderer ------------------------------------------------------------------------

ScriptingBool Renderer_get_enabled(System::Object* self)
{
    return ScriptingBool(RendererReceiver(self).GetEnabled());
}

void Renderer_set_enabled(System::Object* self, ScriptingBool enabled)
{
    RendererReceiver(self).SetEnabled(enabled.IsTrue());
}

System::Object* Renderer_get_material(System::Object* self)
{
    // May create a material, so reading this property is not free of side effects.
    // Renderer_get_sharedMaterial returns what slot 0 already holds.
    return GetOrCreateScriptingWrapper(RendererReceiver(self).GetInstantiatedMaterial(0));
}

void Renderer_set_material(System::Object* self, System::Object* material)
{
    // Same helper as the sharedMaterial setter: the given material itself goes into slot 0, and no
    // copy is made at this point.
    AssignSingleMaterial(self, material);
}

System::Object* Renderer_get_sharedMaterial(System::Object* self)
{
    Renderer& renderer = RendererReceiver(self);
    // Slot 0 exists only when the count is above zero, for example not after an empty array was
    // assigned through the materials setter.
    if (renderer.GetMaterialCount() == 0)
        return nullptr;
    return GetOrCreateScriptingWrapper(renderer.GetMaterial(0));
}

void Renderer_set_sharedMaterial(System::Object* self, System::Object* material)
{
    AssignSingleMaterial(self, material);
}

void Renderer_set_materials(System::Object* self, System::Array* materials)
{
    AssignMaterials(self, materials);
}

void Renderer_set_sharedMaterials(System::Object* self, System::Array* materials)
{
    AssignMaterials(self, materials);
}

void Renderer_INTERNAL_get_bounds(System::Object* self, AABB* value)
{
    Renderer& renderer = RendererReceiver(self);
    // The zero box is the answer when there is no game object, no renderer is found on it, or the
    // box found has no size.
    AABB bounds = kZeroAABB;
    if (GameObject* gameObject = renderer.GetGameObjectPtr())
        if (Renderer* first = gameObject->QueryComponent<Renderer>())
        {
            // The box comes from the first renderer the game object reports, which need not be the
            // receiver if the object carries several.
            const AABB world = first->GetWorldAABB();
            // The whole extent must be zero for the box to be dropped, and its centre is then
            // dropped too. A flat box with extent (1, 0, 1) is kept.
            if (world.m_Extent != Vector3f(0.0f, 0.0f, 0.0f))
                bounds = world;
        }
    *value = bounds;
}

void Renderer_set_sortingLayerName(System::Object* self, System::String* name)
{
    Renderer& renderer = RendererReceiver(self);
    renderer.SetSortingLayerName(ScriptingStringToCoreString(name));
}

int32_t Renderer_get_sortingOrder(System::Object* self)
{
    return RendererReceiver(self).GetSortingOrder();
}

void Renderer_set_sortingOrder(System::Object* self, int32_t order)
{
    // Values from -32768 to 32767 survive the cast. 40000 wraps to -25536, and that is the order
    // the renderer is given.
    RendererReceiver(self).SetSortingOrder(int16_t(order));
}

// --- Shader --------------------------------------------------------------------------

System::Object* Shader_Find(System::String* name)
{
    // Without a script mapper there is no shader table to search, so the script gets null, the
    // same result as for an unknown name.
    const ScriptMapper* mapper = GetScriptMapper();
    if (mapper == nullptr)
        return nullptr;
    return GetOrCreateScriptingWrapper(mapper->FindShader(ScriptingStringToCoreString(name)));
}

int32_t Shader_PropertyToID(System::String* name)
{
    if (name == nullptr)
        return -1;
    // The converted string is a temporary that lives until the end of this full expression, so its
    // c_str() pointer is good for the call but must not be kept beyond it.
    return GetShaderPropertyId(ScriptingStringToCoreString(name).c_str());
}

// --- Material ------------------------------------------------------------------------

void Material_set_shader(System::Object* self, System::Object* shader)
{
    // Only the material goes through the throwing lookup; the shader is read with
    // GetCachedNativePointer. The static_cast does no check at run time, so the argument has to be
    // a shader wrapper. Material_SetTextureImpl treats its texture the same way.
    MaterialReceiver(self).SetShader(static_cast<Shader*>(GetCachedNativePointer(shader)));
}

void Material_SetFloatImpl(System::Object* self, int32_t nameID, float value)
{
    MaterialReceiver(self).SetFloat(PropertyOf(nameID), value);
}

void Material_INTERNAL_CALL_SetColorImpl(System::Object* self, int32_t nameID, const ColorRGBAf* value)
{
    Material& material = MaterialReceiver(self);
    // Copied to a local so that SetColor is given engine-side storage, as Mesh_INTERNAL_set_bounds
    // does with its box.
    const ColorRGBAf color = *value;
    material.SetColor(PropertyOf(nameID), color);
}

void Material_SetTextureImpl(System::Object* self, int32_t nameID, System::Object* texture)
{
    MaterialReceiver(self).SetTexture(PropertyOf(nameID), static_cast<Texture*>(GetCachedNativePointer(texture)));
}

void Material_INTERNAL_CALL_GetColorImpl(System::Object* self, int32_t nameID, ColorRGBAf* value)
{
    *value = MaterialReceiver(self).GetColor(PropertyOf(nameID));
}

int32_t Material_get_renderQueue(System::Object* self)
{
    return MaterialReceiver(self).GetRenderQueue();
}

void Material_Internal_CreateWithShader(System::Object* self, System::Object* shader)
{
    // The source shader is resolved before anything is created, so a missing one raises with no
    // half-made material left behind.
    Shader& from = *GetNativeObjectOrThrow<Shader>(shader);
    // The wrapper is bound only to a material that was really made. If creation returns null, the
    // managed object stays without an engine material, and a later call on it raises in
    // MaterialReceiver.
    if (Material* material = Material::CreateMaterial(from, 0))
        BindScriptingWrapper(self, material);
}

void Material_Internal_CreateWithMaterial(System::Object* self, System::Object* source)
{
    // Follows the same steps as creation from a shader: resolve the source or raise, copy it, and
    // bind the wrapper only on success.
    Material& from = *GetNativeObjectOrThrow<Material>(source);
    if (Material* material = Material::CreateMaterialCopy(from, 0))
        BindScriptingWrapper(self, material);
}

// --- Sprites -------------------------------------------------------------------------

void Sprite_INTERNAL_get_bounds(System::Object* self, AABB* value)
{
    *value = GetNativeObjectOrThrow<Sprite>(self)->GetBounds(Vector2f(0.0f, 0.0f), false, false);
}

void Sprite_INTERNAL_get_rect(System::Object* self, Rectf* value)
{
    *value = GetNativeObjectOrThrow<Sprite>(self)->GetRect();
}

System::Object* SpriteRenderer_GetSprite_INTERNAL(System::Object* self)
{
    return GetOrCreateScriptingWrapper(GetNativeObjectOrThrow<SpriteRenderer>(self)->GetSprite());
}

void SpriteRenderer_SetSprite_INTERNAL(System::Object* self, System::Object* sprite)
{
    // The renderer receives the sprite's instance ID, not a pointer, while the getter above
    // returns a wrapper for whatever GetSprite finds.
    GetNativeObjectOrThrow<SpriteRenderer>(self)->SetSprite(ScriptingObjectToInstanceID(sprite));
}

void SpriteRenderer_INTERNAL_get_color(System::Object* self, ColorRGBAf* value)
{
    *value = GetNativeObjectOrThrow<SpriteRenderer>(self)->GetColor();
}

void SpriteRenderer_INTERNAL_set_color(System::Object* self, const ColorRGBAf* value)
{
    // The receiver is resolved before the colour is read, so a destroyed renderer raises without
    // the address being touched.
    SpriteRenderer& renderer = *GetNativeObjectOrThrow<SpriteRenderer>(self);
    const ColorRGBAf color = *value;
    renderer.SetColor(color);
}

void SpriteAtlasManager_Register(System::Object* spriteAtlas)
{
    // The manager may not exist, and the call then does nothing. The atlas is passed on by
    // instance ID and is not resolved here, so a missing one raises no exception from a receiver
    // lookup.
    if (SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr())
        manager->Register(ScriptingObjectToInstanceID(spriteAtlas));
}
