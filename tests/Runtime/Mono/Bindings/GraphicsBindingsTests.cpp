/*
 * Calls the internal graphics bindings directly, without the script code that would normally wrap
 * them, and checks their answers against the native objects behind the wrappers. A test makes a
 * native object or has a create binding make one, takes its managed wrapper, passes that to the
 * binding and reads the effect back through native getters or the matching get call. Tables of
 * cases carry the repeated checks, and the shared log is cleared before a case whose messages are
 * compared. Instance calls on a null or destroyed receiver raise, apart from the two bad-submesh
 * messages, while refused mesh data is logged and changes nothing.
 */
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteAtlas.h"
#include "Runtime/Graphics/SpriteAtlasManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/Bindings/GraphicsBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Mono/Bindings/RenderingApiTestSupport.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace BindingTests
{
namespace
{
// Builds a managed array of exactly the vector's length by copying raw bytes, so T must be
// trivially copyable and laid out like the managed element. The copy is skipped for an empty
// vector, whose data() may be null.
template <class T> System::Array* ManagedArray(const std::vector<T>& values)
{
    Nakri::Array<T>* array = Nakri::Array<T>::New(int32_t(values.size()));
    if (!values.empty())
        std::memcpy(array->GetElements(), values.data(), values.size() * sizeof(T));
    return array;
}

// The way back from ManagedArray. The length comes from the array but the byte count from
// sizeof(T), so T must match the real element type: reading a Color32 array as Color would run
// past its end. The array must not be null.
template <class T> std::vector<T> Elements(System::Array* array)
{
    std::vector<T> values(size_t(array->GetLength()));
    if (!values.empty())
        std::memcpy(values.data(), array->GetElements(), values.size() * sizeof(T));
    return values;
}

// Wraps an identifier from Shader_PropertyToID as the native key type, so that tests can look into
// a material's saved properties. PropertyIdentifiers checks that both sides use the same numbers.
FastPropertyName PropertyOfId(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}

// Adds no tolerance of its own, which suits boxes made of small whole numbers. The sprite test
// divides by a pixel scale and compares with EXPECT_NEAR instead.
bool SameBounds(const AABB& a, const AABB& b)
{
    return a.m_Center == b.m_Center && a.m_Extent == b.m_Extent;
}

// An instance call with the wrapper of a destroyed object of its class.
struct ReceiverCase
{
    const char* name;
    // Must already have lost its native object when the cases run; Destroyed, or destroying the
    // owning game object, brings that about.
    System::Object* destroyed;
    // A std::function, so a case may capture locals such as a bounds buffer by reference. They
    // stay alive because the helper makes its calls before it returns.
    std::function<void(System::Object*)> call;
};

// Each call raises NullReferenceException with an empty message, on a null
// receiver and on the destroyed one.
void ExpectEachRaisesForNullAndDestroyed(const std::vector<ReceiverCase>& cases)
{
    // The cast on nullptr gives both items of the braced list the same type, without which the
    // list could not be deduced.
    for (const ReceiverCase& c : cases)
        for (System::Object* receiver : {static_cast<System::Object*>(nullptr), c.destroyed})
        {
            SCOPED_TRACE(std::string(c.name) + (receiver == nullptr ? " on null" : " on destroyed"));
            const Raised raised = RaisedBy([&] { c.call(receiver); });
            EXPECT_EQ(System::NullReferenceException::StaticClass(), raised.klass);
            EXPECT_EQ("", raised.message);
        }
}

// The internal calls alone, on wrappers of the plain object class where a
// script would have made the object.
class GraphicsBindingTest : public RenderingApiTest
{
protected:
    // A script's "new Mesh()".
    System::Object* NewMesh()
    {
        // The native mesh does not exist yet at this point; Mesh_Internal_Create makes it and
        // binds it to this managed object.
        System::Object* managed = NewScriptingObject(GetCoreScriptingClasses().Class(kCoreObject));
        Mesh_Internal_Create(managed);
        // Tracked only if the binding took place, so a failed create shows up in the test's own
        // expectations.
        if (Object* native = GetCachedNativePointer(managed))
            Track(native);
        return managed;
    }
    // Dereferences without a check, so the wrapper must be live; a destroyed one has a null native
    // pointer.
    static Mesh& NativeMesh(System::Object* wrapper) { return *static_cast<Mesh*>(GetCachedNativePointer(wrapper)); }

    // A mesh of n vertices at x = 0, 1, 2 ... and one submesh of its first triangle.
    System::Object* MeshOfVertices(int n)
    {
        // Channel 0 with three components holds the vertex positions. Writing them also sets the
        // mesh's box: three vertices span x from 0 to 2, and later tests read centre (1, 0, 0) and
        // extent (1, 0, 0) without asking for a recalculation.
        System::Object* mesh = NewMesh();
        std::vector<CorvaEngine::Vector3> positions;
        for (int i = 0; i < n; ++i)
            positions.push_back(CorvaEngine::Vector3(float(i), 0.0f, 0.0f));
        Mesh_SetArrayForChannelImpl(mesh, 0, ScriptingBool(false), 3, ManagedArray(positions), n);
        return mesh;
    }

    // Takes the wrapper first, since it is reached through the native object, then destroys that
    // object and hands back the wrapper, now without a native side. Callers pass objects they have
    // not tracked, because the object is already gone when the test ends.
    System::Object* Destroyed(Object* object)
    {
        System::Object* wrapper = GetOrCreateScriptingWrapper(object);
        DestroySingleObject(object);
        EXPECT_EQ(nullptr, GetCachedNativePointer(wrapper));
        return wrapper;
    }

    // A script's "new Material(...)": the managed object, then its constructor.
    template <class Create> System::Object* Constructed(Create create, System::Object* argument)
    {
        System::Object* managed = NewScriptingObject(GetCoreScriptingClasses().Class(kCoreObject));
        create(managed, argument);
        if (Object* native = GetCachedNativePointer(managed))
            Track(native);
        return managed;
    }
};

// --- Receivers -----------------------------------------------------------------------

TEST_F(GraphicsBindingTest, EveryInstanceCallRaisesForANullOrDestroyedReceiver)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    System::Object* deadMesh = Destroyed(mesh);
    MeshRenderer& renderer = NewRenderer();
    // NewRenderer is relied on to put a MeshFilter on the same game object.
    MeshFilter* filter = renderer.GetGameObject().QueryComponent<MeshFilter>();
    System::Object* deadFilter = GetOrCreateScriptingWrapper(filter);
    System::Object* deadRenderer = GetOrCreateScriptingWrapper(&renderer);
    // Destroying the game object takes its components with it. Both wrappers had to be fetched
    // before, as there is no native object left to ask afterwards.
    DestroyObjectChecked(&renderer.GetGameObject());
    ASSERT_EQ(nullptr, GetCachedNativePointer(deadFilter));
    ASSERT_EQ(nullptr, GetCachedNativePointer(deadRenderer));

    // Empty but not null, so that the set_sharedMaterials row can only raise because of its
    // receiver.
    System::Array* materials = Nakri::NewArray(GetCoreScriptingClasses().Class(kCoreObject), 0);
    AABB bounds;
    ExpectEachRaisesForNullAndDestroyed({
        {"Mesh.Clear", deadMesh, [](System::Object* s) { Mesh_Clear(s, ScriptingBool(false)); }},
        {"Mesh.get_canAccess", deadMesh, [](System::Object* s) { Mesh_get_canAccess(s); }},
        {"Mesh.PrintErrorCantAccessMesh", deadMesh, [](System::Object* s) { Mesh_PrintErrorCantAccessMesh(s, 0); }},
        {"Mesh.PrintErrorCantAccessMeshForIndices", deadMesh,
         [](System::Object* s) { Mesh_PrintErrorCantAccessMeshForIndices(s); }},
        {"Mesh.SetArrayForChannelImpl", deadMesh,
         [](System::Object* s) { Mesh_SetArrayForChannelImpl(s, 0, ScriptingBool(false), 3, nullptr, 0); }},
        {"Mesh.GetAllocArrayFromChannelImpl", deadMesh,
         [](System::Object* s) { Mesh_GetAllocArrayFromChannelImpl(s, 0, ScriptingBool(false), 3); }},
        {"Mesh.HasChannel", deadMesh, [](System::Object* s) { Mesh_HasChannel(s, 0); }},
        {"Mesh.SetTrianglesImpl", deadMesh,
         [](System::Object* s) { Mesh_SetTrianglesImpl(s, 0, nullptr, 0, ScriptingBool(true)); }},
        {"Mesh.SetIndicesImpl", deadMesh,
         [](System::Object* s) { Mesh_SetIndicesImpl(s, 0, 0, nullptr, 0, ScriptingBool(true)); }},
        {"Mesh.INTERNAL_get_bounds", deadMesh, [&](System::Object* s) { Mesh_INTERNAL_get_bounds(s, &bounds); }},
        {"Mesh.INTERNAL_set_bounds", deadMesh, [&](System::Object* s) { Mesh_INTERNAL_set_bounds(s, &bounds); }},
        {"Mesh.RecalculateBounds", deadMesh, [](System::Object* s) { Mesh_RecalculateBounds(s); }},
        {"Mesh.RecalculateNormals", deadMesh, [](System::Object* s) { Mesh_RecalculateNormals(s); }},
        {"Mesh.get_subMeshCount", deadMesh, [](System::Object* s) { Mesh_get_subMeshCount(s); }},
        {"Mesh.set_subMeshCount", deadMesh, [](System::Object* s) { Mesh_set_subMeshCount(s, -1); }},
        {"Mesh.MarkDynamic", deadMesh, [](System::Object* s) { Mesh_MarkDynamic(s); }},
        {"MeshFilter.set_mesh", deadFilter, [](System::Object* s) { MeshFilter_set_mesh(s, nullptr); }},
        {"MeshFilter.get_sharedMesh", deadFilter, [](System::Object* s) { MeshFilter_get_sharedMesh(s); }},
        {"MeshFilter.set_sharedMesh", deadFilter, [](System::Object* s) { MeshFilter_set_sharedMesh(s, nullptr); }},
        {"Renderer.get_enabled", deadRenderer, [](System::Object* s) { Renderer_get_enabled(s); }},
        {"Renderer.set_enabled", deadRenderer, [](System::Object* s) { Renderer_set_enabled(s, ScriptingBool(true)); }},
        {"Renderer.get_material", deadRenderer, [](System::Object* s) { Renderer_get_material(s); }},
        {"Renderer.set_material", deadRenderer, [](System::Object* s) { Renderer_set_material(s, nullptr); }},
        {"Renderer.get_sharedMaterial", deadRenderer, [](System::Object* s) { Renderer_get_sharedMaterial(s); }},
        {"Renderer.set_sharedMaterial", deadRenderer,
         [](System::Object* s) { Renderer_set_sharedMaterial(s, nullptr); }},
        // The receiver comes before the array's test.
        {"Renderer.set_materials", deadRenderer, [](System::Object* s) { Renderer_set_materials(s, nullptr); }},
        {"Renderer.set_sharedMaterials", deadRenderer,
         [&](System::Object* s) { Renderer_set_sharedMaterials(s, materials); }},
        {"Renderer.INTERNAL_get_bounds", deadRenderer,
         [&](System::Object* s) { Renderer_INTERNAL_get_bounds(s, &bounds); }},
        {"Renderer.set_sortingLayerName", deadRenderer,
         [](System::Object* s) { Renderer_set_sortingLayerName(s, Text("Front")); }},
        {"Renderer.get_sortingOrder", deadRenderer, [](System::Object* s) { Renderer_get_sortingOrder(s); }},
        {"Renderer.set_sortingOrder", deadRenderer, [](System::Object* s) { Renderer_set_sortingOrder(s, 1); }},
    });
    // Some rows pass arguments that a live receiver would log about, such as the submesh count -1.
    // An empty log shows that the receiver is tested before the arguments.
    EXPECT_TRUE(Errors().empty());
}

// --- Mesh ----------------------------------------------------------------------------

TEST_F(GraphicsBindingTest, ANewMeshIsBoundEmptyAndReadable)
{
    System::Object* managed = NewMesh();
    Mesh& mesh = NativeMesh(managed);
    EXPECT_EQ(&mesh, GetCachedNativePointer(managed));
    // Looking the wrapper up from the native side gives back the same managed object, so no second
    // wrapper arises for a mesh made by a script.
    EXPECT_EQ(managed, GetOrCreateScriptingWrapper(&mesh));
    EXPECT_EQ(0u, mesh.GetVertexCount());
    EXPECT_EQ(1, Mesh_get_canAccess(managed).value);
    // A new mesh has one submesh even though it has no vertices.
    EXPECT_EQ(1, Mesh_get_subMeshCount(managed));
}

TEST_F(GraphicsBindingTest, ChannelArraysGoInAndComeBackInTheirElementTypes)
{
    System::Object* mesh = MeshOfVertices(3);
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();

    // Each channel's values in, then read back with the same element type.
    const std::vector<CorvaEngine::Vector3> normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    // After the mesh come the channel, the flag for byte colours, the components per value, the
    // array and the number of values. Channels run vertices, normals, colors, uv, uv2, uv3, uv4,
    // tangents, so 1 is normals, 5 is uv3 and 7 is tangents.
    Mesh_SetArrayForChannelImpl(mesh, 1, ScriptingBool(false), 3, ManagedArray(normals), 3);
    const std::vector<CorvaEngine::Color> colors = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 0}};
    Mesh_SetArrayForChannelImpl(mesh, 2, ScriptingBool(false), 4, ManagedArray(colors), 3);
    const std::vector<CorvaEngine::Vector2> uv = {{0, 0}, {1, 0}, {1, 1}};
    Mesh_SetArrayForChannelImpl(mesh, 3, ScriptingBool(false), 2, ManagedArray(uv), 3);
    const std::vector<CorvaEngine::Vector3> uv3 = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // Coordinates may have more than two components. Storing three here sets up the read with four
    // further down.
    Mesh_SetArrayForChannelImpl(mesh, 5, ScriptingBool(false), 3, ManagedArray(uv3), 3);
    const std::vector<CorvaEngine::Vector4> tangents = {{1, 0, 0, -1}, {0, 1, 0, 1}, {0, 0, 1, -1}};
    Mesh_SetArrayForChannelImpl(mesh, 7, ScriptingBool(false), 4, ManagedArray(tangents), 3);
    EXPECT_TRUE(Errors().empty());

    struct Case
    {
        int32_t channel;
        // Chooses Color32 over Color when the colour channel is read.
        bool format32;
        int32_t dimension;
        CoreScriptingClass element;
    };
    // For texture coordinates the element class follows the dimension asked for: channel 5 was
    // stored with three components, yet gives Vector3 for 3 and Vector4 for 4. For colours it
    // follows the flag.
    const Case cases[] = {
        {0, false, 3, kCoreVector3}, {1, false, 3, kCoreVector3}, {2, false, 4, kCoreColor},
        {2, true, 4, kCoreColor32},  {3, false, 2, kCoreVector2}, {5, false, 3, kCoreVector3},
        {5, false, 4, kCoreVector4}, {7, false, 4, kCoreVector4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + " dimension " + std::to_string(c.dimension) +
                     (c.format32 ? " as Color32" : ""));
        System::Array* read =
            Mesh_GetAllocArrayFromChannelImpl(mesh, c.channel, ScriptingBool(c.format32), c.dimension);
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(classes.Class(c.element), read->GetElementClass());
        EXPECT_EQ(3, read->GetLength());
    }
    EXPECT_EQ(2.0f,
              Elements<CorvaEngine::Vector3>(Mesh_GetAllocArrayFromChannelImpl(mesh, 0, ScriptingBool(false), 3))[2].x);
    EXPECT_EQ(1.0f,
              Elements<CorvaEngine::Vector3>(Mesh_GetAllocArrayFromChannelImpl(mesh, 1, ScriptingBool(false), 3))[0].z);
    const std::vector<CorvaEngine::Color> readColors =
        Elements<CorvaEngine::Color>(Mesh_GetAllocArrayFromChannelImpl(mesh, 2, ScriptingBool(false), 4));
    // The alpha comes back exactly. Had the colour passed through bytes, 0.5 would have become 127
    // or 128 of 255, neither of which is 0.5.
    EXPECT_EQ(0.5f, readColors[1].a);
    // The same stored float colours read as bytes: 1.0 becomes 255 and 0 stays 0.
    const std::vector<CorvaEngine::Color32> readColors32 =
        Elements<CorvaEngine::Color32>(Mesh_GetAllocArrayFromChannelImpl(mesh, 2, ScriptingBool(true), 4));
    EXPECT_EQ(255, readColors32[0].r);
    EXPECT_EQ(255, readColors32[2].b);
    EXPECT_EQ(0, readColors32[2].a);
    EXPECT_EQ(1.0f,
              Elements<CorvaEngine::Vector2>(Mesh_GetAllocArrayFromChannelImpl(mesh, 3, ScriptingBool(false), 2))[2].y);
    // A three-component channel read as four: w is 0.
    const std::vector<CorvaEngine::Vector4> uv3As4 =
        Elements<CorvaEngine::Vector4>(Mesh_GetAllocArrayFromChannelImpl(mesh, 5, ScriptingBool(false), 4));
    // The third value was stored as (7, 8, 9) and comes back as (7, 8, 9, 0).
    EXPECT_EQ(9.0f, uv3As4[2].z);
    EXPECT_EQ(0.0f, uv3As4[2].w);
    EXPECT_EQ(-1.0f,
              Elements<CorvaEngine::Vector4>(Mesh_GetAllocArrayFromChannelImpl(mesh, 7, ScriptingBool(false), 4))[2].w);

    // Colour32 in keeps its bytes.
    const std::vector<CorvaEngine::Color32> bytes = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    // Replaces the float colours written above. The last alpha byte goes in as 12 and must come
    // out as 12, not scaled on the way.
    Mesh_SetArrayForChannelImpl(mesh, 2, ScriptingBool(true), 4, ManagedArray(bytes), 3);
    EXPECT_EQ(12,
              Elements<CorvaEngine::Color32>(Mesh_GetAllocArrayFromChannelImpl(mesh, 2, ScriptingBool(true), 4))[2].a);

    // Coordinates exist with two to four components; other dimensions give a null array, with
    // neither an exception nor a message.
    for (int32_t dimension : {0, 1, 5})
    {
        SCOPED_TRACE("dimension " + std::to_string(dimension));
        EXPECT_EQ(nullptr, Mesh_GetAllocArrayFromChannelImpl(mesh, 3, ScriptingBool(false), dimension));
    }
    // Channels end at 7, so 8 is the first number past them.
    EXPECT_EQ(nullptr, Mesh_GetAllocArrayFromChannelImpl(mesh, 8, ScriptingBool(false), 3));

    // HasChannel, then a null array removes the coordinates.
    EXPECT_EQ(1, Mesh_HasChannel(mesh, 3).value);
    // Channel 4 was never written, and -1 is no channel at all; both simply answer no.
    EXPECT_EQ(0, Mesh_HasChannel(mesh, 4).value);
    EXPECT_EQ(0, Mesh_HasChannel(mesh, -1).value);
    Mesh_SetArrayForChannelImpl(mesh, 3, ScriptingBool(false), 2, nullptr, 3);
    EXPECT_EQ(0, Mesh_HasChannel(mesh, 3).value);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(GraphicsBindingTest, ScriptCountsAndChannelsOutsideTheArraysAreLoggedAndChangeNothing)
{
    // The mesh holds x = 0, 1, 2 while the arrays below are filled with sevens, so even a partly
    // done write would show in the comparison at the end of each case.
    System::Object* mesh = MeshOfVertices(3);
    const std::vector<CorvaEngine::Vector3> three = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    // Two Vector2 elements hold 16 bytes: not even two normals.
    const std::vector<CorvaEngine::Vector2> two = {{7, 7}, {7, 7}};
    struct Case
    {
        const char* name;
        int32_t channel;
        int32_t dimension;
        System::Array* values;
        int32_t count;
        const char* error;
    };
    // The array's capacity is counted in bytes, not in its own elements. Two Vector2 make 16 bytes
    // and a normal takes 12, so 16 / 12 leaves one whole value and the message says 1. The huge
    // count guards against overflow: 2147483647 * 12 in 32 bits would wrap to -12 and look small.
    const Case cases[] = {
        {"vertices past the array", 0, 3, ManagedArray(three), 4,
         "Failed setting Mesh.vertices. The value count 4 is larger than the supplied array (3 values)."},
        {"a huge count", 0, 3, ManagedArray(three), 0x7FFFFFFF,
         "Failed setting Mesh.vertices. The value count 2147483647 is larger than the supplied array (3 values)."},
        {"a negative count", 1, 3, ManagedArray(three), -3,
         "Failed setting Mesh.normals. The value count -3 is negative."},
        {"smaller elements", 1, 3, ManagedArray(two), 2,
         "Failed setting Mesh.normals. The value count 2 is larger than the supplied array (1 values)."},
        {"uv past the array", 4, 2, ManagedArray(two), 3,
         "Failed setting Mesh.uv2. The value count 3 is larger than the supplied array (2 values)."},
        {"channel 8", 8, 3, ManagedArray(three), 3,
         "Failed setting mesh data. Channel 8 is not a mesh channel (0 to 7)."},
        {"channel -1", -1, 3, ManagedArray(three), 3,
         "Failed setting mesh data. Channel -1 is not a mesh channel (0 to 7)."},
    };
    const std::vector<CorvaEngine::Vector3> before =
        Elements<CorvaEngine::Vector3>(Mesh_GetAllocArrayFromChannelImpl(mesh, 0, ScriptingBool(false), 3));
    // Taken before the cases, to prove that a refused write adds no channel either.
    const uint32_t channels = NativeMesh(mesh).GetChannelMask();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        // A null class means nothing was raised: bad counts and channels are reported through the
        // log only.
        EXPECT_EQ(nullptr, RaisedBy(
                               [&] {
                                   Mesh_SetArrayForChannelImpl(mesh, c.channel, ScriptingBool(false), c.dimension,
                                                               c.values, c.count);
                               })
                               .klass);
        EXPECT_EQ(std::vector<std::string>{c.error}, Errors());
        // The count "4" case would have changed this if the write had gone ahead with the larger
        // size.
        EXPECT_EQ(3u, NativeMesh(mesh).GetVertexCount());
        EXPECT_EQ(channels, NativeMesh(mesh).GetChannelMask());
        const std::vector<CorvaEngine::Vector3> after =
            Elements<CorvaEngine::Vector3>(Mesh_GetAllocArrayFromChannelImpl(mesh, 0, ScriptingBool(false), 3));
        EXPECT_EQ(0, std::memcmp(before.data(), after.data(), before.size() * sizeof(CorvaEngine::Vector3)));
    }
    // Texture coordinates of another dimension are left alone without a word.
    log.entries.clear();
    // The channel is valid and the array long enough, so only the dimension 5 keeps the write from
    // happening.
    Mesh_SetArrayForChannelImpl(mesh, 3, ScriptingBool(false), 5, ManagedArray(three), 3);
    EXPECT_EQ(0, Mesh_HasChannel(mesh, 3).value);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(GraphicsBindingTest, TheMeshChannelEdgeCasesAnswerAsTheArraysAreMade)
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    System::Object* three = MeshOfVertices(3);
    // A mesh with no vertices, to tell an empty array apart from no array.
    System::Object* empty = NewMesh();
    struct ReadCase
    {
        const char* name;
        System::Object* mesh;
        int32_t channel;
        bool format32;
        int32_t dimension;
        // -1: no array.
        int32_t length;
        const Nakri::ClassInfo* element;
    };
    // Colours and coordinates were never written to the first mesh, yet reading them gives arrays
    // with one element per vertex. Only an unusable dimension gives null. Colours ignore the
    // dimension, even 7, and a mesh without vertices gives an array of length 0.
    const ReadCase reads[] = {
        {"ByteColoursOfThreeVertices", three, 2, true, 4, 3, classes.Class(kCoreColor32)},
        {"FloatColoursOfThreeVertices", three, 2, false, 4, 3, classes.Class(kCoreColor)},
        {"ColoursIgnoreTheDimension", three, 2, true, 7, 3, classes.Class(kCoreColor32)},
        {"CoordinatesOfDimensionOne", three, 3, false, 1, -1, nullptr},
        {"CoordinatesOfDimensionThree", three, 3, false, 3, 3, classes.Class(kCoreVector3)},
        {"AMeshWithoutVertices", empty, 0, false, 3, 0, classes.Class(kCoreVector3)},
    };
    for (const ReadCase& c : reads)
    {
        SCOPED_TRACE(c.name);
        System::Array* array =
            Mesh_GetAllocArrayFromChannelImpl(c.mesh, c.channel, ScriptingBool(c.format32), c.dimension);
        // There is no array whose length or class could be read, so the case ends here.
        if (c.length < 0)
        {
            EXPECT_EQ(nullptr, array);
            continue;
        }
        ASSERT_NE(nullptr, array);
        EXPECT_EQ(c.length, array->GetLength());
        EXPECT_EQ(c.element, array->GetElementClass());
    }

    // Writing: a dimension of 5 does nothing, 2 sets the first coordinates
    // (channel 3 is index 0), an absent array removes them.
    const std::vector<CorvaEngine::Vector2> uv = {{0, 1}, {2, 3}, {4, 5}};
    // Channel 4 is used so that the refused write cannot be confused with the accepted one on
    // channel 3 below.
    Mesh_SetArrayForChannelImpl(three, 4, ScriptingBool(false), 5, ManagedArray(uv), 3);
    EXPECT_EQ(0, Mesh_HasChannel(three, 4).value);
    Mesh_SetArrayForChannelImpl(three, 3, ScriptingBool(false), 2, ManagedArray(uv), 3);
    EXPECT_EQ(1, Mesh_HasChannel(three, 3).value);
    EXPECT_EQ(
        4.0f,
        Elements<CorvaEngine::Vector2>(Mesh_GetAllocArrayFromChannelImpl(three, 3, ScriptingBool(false), 2))[2].x);
    // The count plays no part in the removal: it is 0 here, while the earlier channel test passes
    // 3 with its null array, and both remove the channel without an error.
    Mesh_SetArrayForChannelImpl(three, 3, ScriptingBool(false), 2, nullptr, 0);
    EXPECT_EQ(0, Mesh_HasChannel(three, 3).value);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(GraphicsBindingTest, TrianglesOfSubmeshMinusOneCollapseTheMeshToOneSubmesh)
{
    // Four vertices allow the indices 0 to 3, and the triangles below use them all.
    System::Object* mesh = MeshOfVertices(4);
    Mesh_set_subMeshCount(mesh, 3);
    ASSERT_EQ(3, Mesh_get_subMeshCount(mesh));
    // Submesh -1 stands for the whole mesh: its three submeshes are replaced by a single one that
    // holds all six indices.
    EXPECT_EQ(1,
              Mesh_SetTrianglesImpl(mesh, -1, ManagedArray<int32_t>({0, 1, 2, 1, 2, 3}), 6, ScriptingBool(true)).value);
    EXPECT_EQ(1, Mesh_get_subMeshCount(mesh));
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    NativeMesh(mesh).GetTriangles(0, triangles);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 1, 2, 3}), std::vector<int32_t>(triangles.begin(), triangles.end()));

    // Indices of another topology, only the first count of the array.
    Mesh_set_subMeshCount(mesh, 2);
    // The count may be smaller than the array. Of 3, 0, 2, 2 just the first two are taken, which
    // makes one line and an index count of 2.
    EXPECT_EQ(1, Mesh_SetIndicesImpl(mesh, 1, kMeshTopologyLines, ManagedArray<int32_t>({3, 0, 2, 2}), 2,
                                     ScriptingBool(false))
                     .value);
    EXPECT_EQ(kMeshTopologyLines, NativeMesh(mesh).GetSubMesh(1).topology);
    EXPECT_EQ(2u, NativeMesh(mesh).GetSubMesh(1).indexCount);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(GraphicsBindingTest, RefusedIndicesAreLoggedAndLeaveTheSubmeshes)
{
    System::Object* mesh = MeshOfVertices(4);
    // Gives submesh 0 three indices before the mesh grows to three submeshes. The cases can then
    // check that the filled one keeps its indices and that submesh 1 stays empty.
    ASSERT_EQ(1, Mesh_SetTrianglesImpl(mesh, 0, ManagedArray<int32_t>({0, 1, 2}), 3, ScriptingBool(true)).value);
    Mesh_set_subMeshCount(mesh, 3);
    struct Case
    {
        const char* name;
        int32_t subMesh;
        int32_t topology;
        std::vector<int32_t> indices;
        int32_t count;
        const char* error;
    };
    // Valid submeshes are 0 to 2, and -1 means the whole mesh, so -2 and 3 are out of range. With
    // four vertices the highest index is 3, so 4 is refused. Topology 0 is reported as triangles,
    // while an unknown topology is reported as indices.
    const Case cases[] = {
        {"shorter than the count",
         -1,
         0,
         {0, 1, 2},
         6,
         "Failed setting triangles. The index count 6 is larger than the supplied array (3 indices)."},
        {"a negative count", 0, 0, {0, 1, 2}, -3, "Failed setting triangles. The index count -3 is negative."},
        {"no such topology", 0, 6, {0, 1, 2}, 3, "Failed setting indices. 6 is not a mesh topology."},
        {"a negative topology", 0, -1, {0, 1, 2}, 3, "Failed setting indices. -1 is not a mesh topology."},
        {"submesh past the last", 3, 0, {0, 1, 2}, 3, "Failed setting triangles. Submesh index is out of bounds."},
        {"submesh -2", -2, 0, {0, 1, 2}, 3, "Failed setting triangles. Submesh index is out of bounds."},
        {"an index past the vertices",
         1,
         0,
         {0, 1, 4},
         3,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: "
         "4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        EXPECT_EQ(
            0, Mesh_SetIndicesImpl(mesh, c.subMesh, c.topology, ManagedArray(c.indices), c.count, ScriptingBool(true))
                   .value);
        EXPECT_EQ(std::vector<std::string>{c.error}, Errors());
        // The first case asks for submesh -1, which would have cut the mesh down to one submesh.
        // The count must be checked before that happens.
        EXPECT_EQ(3, Mesh_get_subMeshCount(mesh));
        EXPECT_EQ(3u, NativeMesh(mesh).GetSubMesh(0).indexCount);
        // The last case aims at submesh 1, so this would no longer be 0 if its indices had been
        // stored before the vertex check.
        EXPECT_EQ(0u, NativeMesh(mesh).GetSubMesh(1).indexCount);
    }
}

TEST_F(GraphicsBindingTest, UnreadableMeshesAreNamedInTheirErrors)
{
    System::Object* managed = MeshOfVertices(3);
    Mesh& mesh = NativeMesh(managed);
    mesh.SetName("Rock");
    // Deliberately not the box of the vertices, which is centred on (1, 0, 0). If a refused
    // recalculation ran all the same, the bounds read back below would differ.
    const AABB bounds(Vector3f(9, 9, 9), Vector3f(1, 2, 3));
    Mesh_INTERNAL_set_bounds(managed, &bounds);
    // Switched off only after the vertices and bounds are in place.
    mesh.SetIsReadable(false);
    EXPECT_EQ(0, Mesh_get_canAccess(managed).value);

    // Indexed by channel number, so the order must stay that of the channels.
    const char* names[] = {"vertices", "normals", "colors", "uv", "uv2", "uv3", "uv4", "tangents"};
    for (int32_t channel = 0; channel < 8; ++channel)
    {
        log.entries.clear();
        Mesh_PrintErrorCantAccessMesh(managed, channel);
        // Fatal on a mismatch, because the lines below read the first entry.
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ(std::string("Not allowed to access ") + names[channel] +
                      " on mesh 'Rock' (isReadable is false; Read/Write must be enabled in import settings)",
                  log.entries[0].message);
        // The entry carries the mesh's instance ID, which ties the message to the object it is
        // about.
        EXPECT_EQ(mesh.GetInstanceID(), log.entries[0].instanceID);
    }
    log.entries.clear();
    // Three refused calls in a row; the expected messages stand in the same order.
    Mesh_PrintErrorCantAccessMeshForIndices(managed);
    Mesh_RecalculateBounds(managed);
    Mesh_RecalculateNormals(managed);
    EXPECT_EQ((std::vector<std::string>{"Not allowed to access triangles/indices on mesh 'Rock' (isReadable is false; "
                                        "Read/Write must be enabled in import settings)",
                                        "Not allowed to call RecalculateBounds() on mesh 'Rock'",
                                        "Not allowed to call RecalculateNormals() on mesh 'Rock'"}),
              Errors());
    AABB read;
    Mesh_INTERNAL_get_bounds(managed, &read);
    EXPECT_TRUE(SameBounds(bounds, read));
    // The refused RecalculateNormals must not have created a normals channel.
    EXPECT_EQ(0, Mesh_HasChannel(managed, 1).value);

    // Not made dynamic either; a readable mesh is, once.
    Mesh_MarkDynamic(managed);
    // The refusal to mark the mesh dynamic leaves the flag clear.
    EXPECT_EQ(0, mesh.GetStateFlags() & Mesh::kDynamic);
    mesh.SetIsReadable(true);
    Mesh_MarkDynamic(managed);
    EXPECT_NE(0, mesh.GetStateFlags() & Mesh::kDynamic);
    // With reading allowed again the same call takes effect: x runs from 0 to 2, so the centre
    // moves to 1 and the extent becomes 1, replacing the box set by hand.
    Mesh_RecalculateBounds(managed);
    Mesh_INTERNAL_get_bounds(managed, &read);
    EXPECT_TRUE(SameBounds(AABB(Vector3f(1, 0, 0), Vector3f(1, 0, 0)), read));
}

TEST_F(GraphicsBindingTest, SubmeshCountsAndTheBadSubmeshMessages)
{
    System::Object* managed = NewMesh();
    Mesh_set_subMeshCount(managed, -1);
    EXPECT_EQ(std::vector<std::string>{"subMeshCount can't be set to negative value"}, Errors());
    // The refused value leaves the count at the one submesh of a new mesh.
    EXPECT_EQ(1, Mesh_get_subMeshCount(managed));
    Mesh_set_subMeshCount(managed, 4);
    EXPECT_EQ(4, Mesh_get_subMeshCount(managed));

    Mesh* gone = static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    System::Object* destroyed = Destroyed(gone);
    struct Case
    {
        const char* name;
        System::Object* receiver;
        // The ID expected in the log entry: the mesh's own for a live receiver, and 0 where no
        // native mesh stands behind it.
        int32_t instanceID;
    };
    const Case cases[] = {
        {"live", managed, NativeMesh(managed).GetInstanceID()},
        {"destroyed", destroyed, 0},
        {"null", nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        // Unlike the instance calls in the receiver test, these two accept a null or destroyed
        // receiver. They log their message in every case and raise nothing.
        EXPECT_EQ(nullptr, RaisedBy(
                               [&]
                               {
                                   Mesh_PrintErrorBadSubmeshIndexTriangles(c.receiver);
                                   Mesh_PrintErrorBadSubmeshIndexIndices(c.receiver);
                               })
                               .klass);
        ASSERT_EQ(2u, log.entries.size());
        EXPECT_EQ("Failed getting triangles. Submesh index is out of bounds.", log.entries[0].message);
        EXPECT_EQ("Failed getting indices. Submesh index is out of bounds.", log.entries[1].message);
        for (const auto& entry : log.entries)
        {
            // The mode is a set of bits, so the error bit is tested and not the whole value.
            EXPECT_NE(0, entry.mode & kLogModeError);
            EXPECT_EQ(c.instanceID, entry.instanceID);
        }
    }
}

TEST_F(GraphicsBindingTest, SettingBoundsTellsTheMeshsRenderers)
{
    System::Object* managed = MeshOfVertices(3);
    MeshRenderer& renderer = NewRenderer();
    System::Object* filter = GetOrCreateScriptingWrapper(renderer.GetGameObject().QueryComponent<MeshFilter>());
    MeshFilter_set_sharedMesh(filter, managed);
    AABB world;
    // Without an offset on the renderer, its world box equals the mesh's own box.
    Renderer_INTERNAL_get_bounds(GetOrCreateScriptingWrapper(&renderer), &world);
    EXPECT_TRUE(SameBounds(AABB(Vector3f(1, 0, 0), Vector3f(1, 0, 0)), world));
    const AABB bounds(Vector3f(0, 5, 0), Vector3f(2, 2, 2));
    Mesh_INTERNAL_set_bounds(managed, &bounds);
    // Neither the filter nor the renderer was touched since the first read, so the new box can
    // only have come from the change to the mesh.
    Renderer_INTERNAL_get_bounds(GetOrCreateScriptingWrapper(&renderer), &world);
    EXPECT_TRUE(SameBounds(bounds, world));
}

// --- MeshFilter ------------------------------------------------------------------------

TEST_F(GraphicsBindingTest, FiltersHandTheirMeshToTheRenderer)
{
    MeshRenderer& renderer = NewRenderer();
    System::Object* filter = GetOrCreateScriptingWrapper(renderer.GetGameObject().QueryComponent<MeshFilter>());
    System::Object* mesh = MeshOfVertices(3);
    // Both setters are held to the same behaviour here: null clears the mesh, and a mesh reaches
    // the renderer at once. The filter is emptied first in each round, so the second setter cannot
    // pass on what the first one left behind.
    for (auto set : {&MeshFilter_set_mesh, &MeshFilter_set_sharedMesh})
    {
        set(filter, nullptr);
        EXPECT_EQ(nullptr, MeshFilter_get_sharedMesh(filter));
        // An ID of 0 is how the renderer says that it has no mesh.
        EXPECT_EQ(0, renderer.GetMeshID());
        set(filter, mesh);
        EXPECT_EQ(mesh, MeshFilter_get_sharedMesh(filter));
        EXPECT_EQ(NativeMesh(mesh).GetInstanceID(), renderer.GetMeshID());
    }
    // A destroyed mesh is no mesh.
    Mesh* gone = static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    // The filter still holds the live mesh from the loop, so reading 0 afterwards shows that a
    // destroyed mesh replaces it and is not merely ignored.
    MeshFilter_set_sharedMesh(filter, Destroyed(gone));
    EXPECT_EQ(0, renderer.GetMeshID());
    EXPECT_EQ(nullptr, MeshFilter_get_sharedMesh(filter));
}

// --- Renderer --------------------------------------------------------------------------

TEST_F(GraphicsBindingTest, MaterialMakesOneInstanceCopyAndKeepsIt)
{
    MeshRenderer& renderer = NewRenderer();
    System::Object* managed = GetOrCreateScriptingWrapper(&renderer);
    Material& shared = NewMaterial("Stone");
    // Empties the list so that setting the shared material has to create slot 0 itself.
    renderer.SetMaterialCount(0);
    Renderer_set_sharedMaterial(managed, GetOrCreateScriptingWrapper(&shared));
    EXPECT_EQ(GetOrCreateScriptingWrapper(&shared), Renderer_get_sharedMaterial(managed));

    // The first read of the material is what makes the copy. It is a new native object, named
    // after the original with " (Instance)" added, and the test has to track it.
    System::Object* first = Renderer_get_material(managed);
    ASSERT_NE(nullptr, first);
    Material* copy = static_cast<Material*>(GetCachedNativePointer(first));
    Track(copy);
    EXPECT_NE(&shared, copy);
    EXPECT_STREQ("Stone (Instance)", copy->GetName());
    EXPECT_EQ(1, renderer.GetMaterialCount());
    // The copy takes over slot 0, so from here on the renderer no longer refers to the shared
    // material.
    EXPECT_EQ(copy->GetInstanceID(), renderer.GetMaterialID(0));
    // A second read finds the copy already in place and returns it without cloning again.
    EXPECT_EQ(first, Renderer_get_material(managed));
    // The shared getter reports whatever sits in the slot, which by now is the copy.
    EXPECT_EQ(first, Renderer_get_sharedMaterial(managed));
    EXPECT_STREQ("Stone", shared.GetName());
}

TEST_F(GraphicsBindingTest, OneMaterialTakesSlotZeroAndKeepsLongerLists)
{
    MeshRenderer& renderer = NewRenderer();
    System::Object* managed = GetOrCreateScriptingWrapper(&renderer);
    Material& a = NewMaterial("a");
    Material& b = NewMaterial("b");
    struct Case
    {
        int32_t slotsBefore;
        int32_t slotsAfter;
    };
    // An empty list grows to one slot, and a list of three stays at three. The length is max(1,
    // slots before) in each row.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{3, 3}})
        for (auto set : {&Renderer_set_material, &Renderer_set_sharedMaterial})
        {
            SCOPED_TRACE(std::to_string(c.slotsBefore) + " slots");
            // Rebuilt for each setter, with b in each slot, so that a changed slot 0 and untouched
            // later slots can be told apart.
            renderer.SetMaterialCount(c.slotsBefore);
            for (int32_t i = 0; i < c.slotsBefore; ++i)
                renderer.SetMaterial(b.GetInstanceID(), i);
            set(managed, GetOrCreateScriptingWrapper(&a));
            EXPECT_EQ(c.slotsAfter, renderer.GetMaterialCount());
            EXPECT_EQ(a.GetInstanceID(), renderer.GetMaterialID(0));
            for (int32_t i = 1; i < c.slotsAfter; ++i)
                EXPECT_EQ(b.GetInstanceID(), renderer.GetMaterialID(i));
            set(managed, nullptr);
            // Setting null leaves the ID 0 in slot 0, which the getter returns as null.
            EXPECT_EQ(0, renderer.GetMaterialID(0));
            EXPECT_EQ(nullptr, Renderer_get_sharedMaterial(managed));
        }
    // With no slots at all the getter answers null as well.
    renderer.SetMaterialCount(0);
    EXPECT_EQ(nullptr, Renderer_get_sharedMaterial(managed));
}

TEST_F(GraphicsBindingTest, MaterialArraysSetTheSlots)
{
    MeshRenderer& renderer = NewRenderer();
    System::Object* managed = GetOrCreateScriptingWrapper(&renderer);
    Material& a = NewMaterial("a");
    Material& b = NewMaterial("b");
    Material* gone =
        static_cast<Material*>(CreateObjectFromType(&TypeRecords::Material, 0, kMemBaseObject, kCreateObjectDefault));
    System::Object* destroyed = Destroyed(gone);
    const Nakri::ClassInfo* objectClass = GetCoreScriptingClasses().Class(kCoreObject);

    for (auto set : {&Renderer_set_materials, &Renderer_set_sharedMaterials})
    {
        // A null array raises the same exception class as a null receiver, but with a message of
        // its own.
        const Raised raised = RaisedBy([&] { set(managed, nullptr); });
        EXPECT_EQ(System::NullReferenceException::StaticClass(), raised.klass);
        EXPECT_EQ("material array is null", raised.message);

        // Element 1 is left null on purpose, and element 2 holds a wrapper whose native material
        // is gone.
        System::Array* array = Nakri::NewArray(objectClass, 4);
        SetScriptingArrayElementPointer(array, 0, GetOrCreateScriptingWrapper(&a));
        SetScriptingArrayElementPointer(array, 2, destroyed);
        SetScriptingArrayElementPointer(array, 3, GetOrCreateScriptingWrapper(&b));
        set(managed, array);
        // The array's length fixes the number of slots. Null and destroyed entries are not
        // dropped: they keep their place with the ID 0, so b stays in slot 3.
        ASSERT_EQ(4, renderer.GetMaterialCount());
        EXPECT_EQ(a.GetInstanceID(), renderer.GetMaterialID(0));
        EXPECT_EQ(0, renderer.GetMaterialID(1));
        EXPECT_EQ(0, renderer.GetMaterialID(2));
        EXPECT_EQ(b.GetInstanceID(), renderer.GetMaterialID(3));

        set(managed, Nakri::NewArray(objectClass, 0));
        // An empty array is valid, unlike a null one, and takes the list from four slots to none.
        EXPECT_EQ(0, renderer.GetMaterialCount());
    }
}

TEST_F(GraphicsBindingTest, EnabledSortingAndBounds)
{
    MeshRenderer& renderer = NewRenderer();
    System::Object* managed = GetOrCreateScriptingWrapper(&renderer);
    // A managed bool may hold another nonzero value than 1. The bits 2 must count as true, and the
    // getter must answer with a plain 1.
    Renderer_set_enabled(managed, ScriptingBool::FromBits(2));
    EXPECT_EQ(1, Renderer_get_enabled(managed).value);
    Renderer_set_enabled(managed, ScriptingBool(false));
    EXPECT_FALSE(renderer.GetEnabled());
    EXPECT_EQ(0, Renderer_get_enabled(managed).value);

    struct Case
    {
        int32_t set;
        int32_t read;
    };
    // The order is kept in 16 signed bits, so larger values wrap: 40000 - 65536 = -25536, and
    // 65536 becomes 0.
    for (const Case& c : {Case{40000, -25536}, Case{-5, -5}, Case{32767, 32767}, Case{65536, 0}})
    {
        SCOPED_TRACE(c.set);
        Renderer_set_sortingOrder(managed, c.set);
        EXPECT_EQ(c.read, Renderer_get_sortingOrder(managed));
        // The low 16 bits of the sorting key hold the order plus 32768, so that negative orders
        // sort first as unsigned numbers. An order of -25536 gives 7232, -5 gives 32763 and 32767
        // gives 65535.
        EXPECT_EQ(uint32_t(c.read + 32768), renderer.GetSortingKey() & 0xFFFFu);
    }

    // No mesh: zero extents give six zeros, wherever the renderer stands.
    renderer.GetGameObject().GetTransformPtr()->SetLocalPositionAndNotify(Vector3f(4, 5, 6));
    // Filled with ones beforehand, so the zeros must have been written by the call.
    AABB bounds(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    Renderer_INTERNAL_get_bounds(managed, &bounds);
    EXPECT_TRUE(SameBounds(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), bounds));
    // With a mesh: the world box.
    MeshFilter_set_sharedMesh(GetOrCreateScriptingWrapper(renderer.GetGameObject().QueryComponent<MeshFilter>()),
                              MeshOfVertices(3));
    // The mesh's centre (1, 0, 0) moved by the position (4, 5, 6) gives (5, 5, 6); the extent does
    // not change.
    Renderer_INTERNAL_get_bounds(managed, &bounds);
    EXPECT_TRUE(SameBounds(AABB(Vector3f(5, 5, 6), Vector3f(1, 0, 0)), bounds));
}

// --- Shader and Material ---------------------------------------------------------------

TEST_F(GraphicsBindingTest, PropertyIdentifiers)
{
    // A null name gives -1, so no real name may be given that number.
    EXPECT_EQ(-1, Shader_PropertyToID(nullptr));
    const int32_t id = Shader_PropertyToID(Text("_GlowStrength"));
    EXPECT_NE(-1, id);
    EXPECT_EQ(id, Shader_PropertyToID(Text("_GlowStrength")));
    EXPECT_NE(id, Shader_PropertyToID(Text("_GlowColor")));
    // The native route to a property name must arrive at the same number as the binding, since
    // scripts and engine code share these identifiers.
    FastPropertyName name;
    name.Init("_GlowStrength");
    EXPECT_EQ(name.index, id);
    EXPECT_EQ(0, Shader_PropertyToID(Text("")));
}

TEST_F(GraphicsBindingTest, FindLooksUpShadersAndTheirOldBuiltInNames)
{
    // Before a script mapper is registered there is nothing to search, and the call answers null.
    EXPECT_EQ(nullptr, Shader_Find(Text("Legacy Shaders/Diffuse"))) << "no script mapper";
    ScriptMapper* mapper = Track(NewTestObject<ScriptMapper>());
    SetGameManager(kManagerScriptMapper, mapper);
    Shader& diffuse = NewShader("Legacy Shaders/Diffuse");
    Shader& glow = NewShader("Game/Glow");
    // Lookups go through the names registered here, which match the shaders' own.
    mapper->AddShader(diffuse, core::string("Legacy Shaders/Diffuse"));
    mapper->AddShader(glow, core::string("Game/Glow"));
    struct Case
    {
        const char* name;
        Shader* expected;
    };
    // "Diffuse" is found through its registered name "Legacy Shaders/Diffuse". "Specular" is null
    // because no shader with that name was added, with or without the prefix, and the last row
    // passes a null name.
    const Case cases[] = {
        {"Game/Glow", &glow},      {"Legacy Shaders/Diffuse", &diffuse},
        {"Diffuse", &diffuse},     {"Specular", nullptr},
        {"Game/Missing", nullptr}, {nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name != nullptr ? c.name : "null");
        EXPECT_EQ(GetOrCreateScriptingWrapper(c.expected), Shader_Find(Text(c.name)));
    }
    // The global slot has to be emptied again, because the mapper belongs to this test while the
    // slot outlives it.
    SetGameManager(kManagerScriptMapper, nullptr);
}

TEST_F(GraphicsBindingTest, MaterialsFromShadersAndFromOtherMaterials)
{
    Shader& shader = NewShader("Game/Glow");
    System::Object* made = Constructed(&Material_Internal_CreateWithShader, GetOrCreateScriptingWrapper(&shader));
    Material* material = static_cast<Material*>(GetCachedNativePointer(made));
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(made, GetOrCreateScriptingWrapper(material));
    // A material made from a shader takes the shader's name, whereas one made from a material
    // further down takes that material's name.
    EXPECT_STREQ("Game/Glow", material->GetName());
    EXPECT_EQ(shader.GetInstanceID(), material->GetShaderInstanceID());

    // A colour the shader declares is among the saved properties.
    const int32_t tint = Shader_PropertyToID(Text("_Tint"));
    // The entry starts out as all zeros, so the red found later can only come from the setter.
    material->GetSavedProperties().m_Colors[PropertyOfId(tint)] = ColorRGBAf(0, 0, 0, 0);
    const ColorRGBAf red(1, 0, 0, 0.5f);
    Material_INTERNAL_CALL_SetColorImpl(made, tint, &red);
    material->SetName("Ember");
    System::Object* copied = Constructed(&Material_Internal_CreateWithMaterial, made);
    Material* copy = static_cast<Material*>(GetCachedNativePointer(copied));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(material, copy);
    EXPECT_STREQ("Ember", copy->GetName());
    EXPECT_EQ(shader.GetInstanceID(), copy->GetShaderInstanceID());
    // The saved colour came along (this shader is not built, so the copy's sheet is empty).
    const auto savedTint = copy->GetSavedProperties().m_Colors.find(PropertyOfId(tint));
    // Fatal if the colour is missing, because the next line dereferences the iterator.
    ASSERT_NE(copy->GetSavedProperties().m_Colors.end(), savedTint);
    EXPECT_EQ(red, savedTint->second);

    // A required source that is null or gone.
    Shader* goneShader =
        static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    Material* goneMaterial =
        static_cast<Material*>(CreateObjectFromType(&TypeRecords::Material, 0, kMemBaseObject, kCreateObjectDefault));
    System::Object* deadShader = Destroyed(goneShader);
    System::Object* deadMaterial = Destroyed(goneMaterial);
    // Counted after the source material was destroyed, so that object does not disturb the
    // comparison at the end.
    dynamic_array<int32_t> before(kMemTempAlloc);
    FindInstanceIDsOfType(&TypeRecords::Material, before, false);
    struct Case
    {
        const char* name;
        // Both constructors have this signature, which lets one table cover shaders and materials.
        void (*create)(System::Object*, System::Object*);
        System::Object* argument;
    };
    const Case cases[] = {
        {"null shader", &Material_Internal_CreateWithShader, nullptr},
        {"destroyed shader", &Material_Internal_CreateWithShader, deadShader},
        {"null material", &Material_Internal_CreateWithMaterial, nullptr},
        {"destroyed material", &Material_Internal_CreateWithMaterial, deadMaterial},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row gets a managed object that was never bound, so the null pointer checked below
        // shows that the failed constructor did not attach a material to it.
        System::Object* managed = NewScriptingObject(GetCoreScriptingClasses().Class(kCoreObject));
        const Raised raised = RaisedBy([&] { c.create(managed, c.argument); });
        EXPECT_EQ(System::NullReferenceException::StaticClass(), raised.klass);
        EXPECT_EQ("", raised.message);
        EXPECT_EQ(nullptr, GetCachedNativePointer(managed));
    }
    dynamic_array<int32_t> after(kMemTempAlloc);
    FindInstanceIDsOfType(&TypeRecords::Material, after, false);
    // Equal counts show that no native material was left behind when a constructor raised.
    EXPECT_EQ(before.size(), after.size());
}

TEST_F(GraphicsBindingTest, MaterialPropertiesByIdentifier)
{
    Material& material = NewMaterial("m");
    System::Object* managed = GetOrCreateScriptingWrapper(&material);
    const int32_t strength = Shader_PropertyToID(Text("_Strength"));
    const int32_t tint = Shader_PropertyToID(Text("_Tint"));
    const int32_t mainTex = Shader_PropertyToID(Text("_MainTex"));

    Material_SetFloatImpl(managed, strength, 0.75f);
    EXPECT_EQ(0.75f, material.GetFloat(PropertyOfId(strength)));
    // Nines stand in for stale contents: a colour the material does not have must be written as
    // zeros, not left as it was.
    ColorRGBAf read(9, 9, 9, 9);
    Material_INTERNAL_CALL_GetColorImpl(managed, tint, &read);
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), read) << "no such colour";
    const ColorRGBAf blue(0, 0, 1, 1);
    Material_INTERNAL_CALL_SetColorImpl(managed, tint, &blue);
    Material_INTERNAL_CALL_GetColorImpl(managed, tint, &read);
    EXPECT_EQ(blue, read);

    Texture2D* texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    Track(texture);
    // Adds an empty entry for the texture to the saved properties before it is set.
    material.GetSavedProperties().m_TexEnvs[PropertyOfId(mainTex)] = CorvaTexEnv();
    Material_SetTextureImpl(managed, mainTex, GetOrCreateScriptingWrapper(texture));
    EXPECT_EQ(texture, material.GetTexture(PropertyOfId(mainTex)));
    Texture2D* gone =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    // The slot holds a live texture at this point, so the null read afterwards shows that the
    // destroyed one cleared it.
    Material_SetTextureImpl(managed, mainTex, Destroyed(gone));
    EXPECT_EQ(nullptr, material.GetTexture(PropertyOfId(mainTex)));

    // The shader reference follows the wrapper; a destroyed one is none.
    Shader& shader = NewShader("Game/Glow");
    Material_set_shader(managed, GetOrCreateScriptingWrapper(&shader));
    EXPECT_EQ(shader.GetInstanceID(), material.GetShaderInstanceID());
    Shader* goneShader =
        static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    Material_set_shader(managed, Destroyed(goneShader));
    // The previous shader is dropped too: a destroyed wrapper sets the reference to 0 and does not
    // leave the old one standing.
    EXPECT_EQ(0, material.GetShaderInstanceID());
}

TEST_F(GraphicsBindingTest, RenderQueueIsTheMaterialsOwnElseTheShaders)
{
    Material& material = NewMaterial("m");
    System::Object* managed = GetOrCreateScriptingWrapper(&material);
    material.SetCustomRenderQueue(3100);
    EXPECT_EQ(3100, Material_get_renderQueue(managed));
    // Zero is a queue in its own right. Only -1, used next, leaves the choice to the shader.
    material.SetCustomRenderQueue(0);
    EXPECT_EQ(0, Material_get_renderQueue(managed));
    // No shader and no error shader loaded: the default queue.
    material.SetCustomRenderQueue(-1);
    // Guards the expectation below, which holds only while no error shader is loaded to supply a
    // queue.
    ASSERT_EQ(nullptr, Shader::GetLoadedErrorShader());
    EXPECT_EQ(kDefaultRenderQueue, Material_get_renderQueue(managed));

    // A built shader's queue, on a device that runs its programs.
    GetGraphicsCaps().gles.programTypes[0] = kBuiltinProgramType;
    GetGraphicsCaps().gles.programTypeCount = 1;
    // The program type and the renderer are chosen before the shader runtime starts and before the
    // shader is built, as the shader must have programs this device can run.
    device.SetRendererForTest(kRendererOpenGLES3x);
    InitializeShaderRuntime();
    // Made and destroyed inside the shader runtime's lifetime.
    Shader& shader =
        *static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    *shader.GetParsedForm() = shaderobjecttest::ShaderOf(
        "Game/Overlay", {shaderobjecttest::SubShaderOf({shaderobjecttest::NormalPass("P")}, {{"Queue", "Overlay"}})});
    // Turns the parsed form filled in above into a runtime shader. The check that follows makes
    // sure of it, since without one the material could not get a queue from the shader.
    shader.PrepareAfterLoad();
    shader.AfterLoad(0);
    ASSERT_NE(nullptr, shader.GetRuntimeShader());
    material.SetShader(&shader);
    // The subshader's tag "Queue" = "Overlay" stands for 4000.
    EXPECT_EQ(4000, Material_get_renderQueue(managed));
    // The material's own queue wins again over the shader's: 10 in place of 4000.
    material.SetCustomRenderQueue(10);
    EXPECT_EQ(10, Material_get_renderQueue(managed));
    DestroySingleObject(&shader);
    CleanupShaderRuntime();
}

TEST_F(GraphicsBindingTest, MaterialCallsRaiseForANullOrDestroyedReceiver)
{
    Material* gone =
        static_cast<Material*>(CreateObjectFromType(&TypeRecords::Material, 0, kMemBaseObject, kCreateObjectDefault));
    System::Object* dead = Destroyed(gone);
    ColorRGBAf color;
    // The property identifier 1 and the null arguments are mere placeholders, since the calls must
    // stop at the receiver.
    ExpectEachRaisesForNullAndDestroyed({
        {"Material.set_shader", dead, [](System::Object* s) { Material_set_shader(s, nullptr); }},
        {"Material.SetFloatImpl", dead, [](System::Object* s) { Material_SetFloatImpl(s, 1, 0.0f); }},
        {"Material.INTERNAL_CALL_SetColorImpl", dead,
         [&](System::Object* s) { Material_INTERNAL_CALL_SetColorImpl(s, 1, &color); }},
        {"Material.SetTextureImpl", dead, [](System::Object* s) { Material_SetTextureImpl(s, 1, nullptr); }},
        {"Material.INTERNAL_CALL_GetColorImpl", dead,
         [&](System::Object* s) { Material_INTERNAL_CALL_GetColorImpl(s, 1, &color); }},
        {"Material.get_renderQueue", dead, [](System::Object* s) { Material_get_renderQueue(s); }},
    });
}

// --- Sprites ---------------------------------------------------------------------------

TEST_F(GraphicsBindingTest, SpriteBoundsAndRectangle)
{
    struct Case
    {
        const char* name;
        Rectf rect;
        Vector2f pivot;
        float pixelsToUnits;
        AABB bounds;
    };
    // The size is the rectangle divided by the pixels per unit: 64 / 32 by 32 / 32 gives 2 by 1,
    // so the extents are 1 and 0.5. The centre is (0.5 - pivot) times the size: a pivot x of 0.25
    // gives 0.25 * 2 = 0.5, and a pivot of 1 on a width of 1 gives -0.5. The rectangle's own
    // position, 3 and 5 in the second row, does not move the box.
    const Case cases[] = {
        {"centred", Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 32.0f, AABB(Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0.1f))},
        {"pivot left of centre", Rectf(3, 5, 64, 32), Vector2f(0.25f, 0.5f), 32.0f,
         AABB(Vector3f(0.5f, 0, 0), Vector3f(1, 0.5f, 0.1f))},
        {"pivot at the top right", Rectf(0, 0, 100, 50), Vector2f(1, 1), 100.0f,
         AABB(Vector3f(-0.5f, -0.25f, 0), Vector3f(0.5f, 0.25f, 0.1f))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        System::Object* sprite = GetOrCreateScriptingWrapper(&NewSprite(c.rect, c.pivot, c.pixelsToUnits));
        AABB bounds;
        Sprite_INTERNAL_get_bounds(sprite, &bounds);
        EXPECT_NEAR(c.bounds.m_Center.x, bounds.m_Center.x, 1e-6f);
        EXPECT_NEAR(c.bounds.m_Center.y, bounds.m_Center.y, 1e-6f);
        EXPECT_EQ(0.0f, bounds.m_Center.z);
        EXPECT_NEAR(c.bounds.m_Extent.x, bounds.m_Extent.x, 1e-6f);
        EXPECT_NEAR(c.bounds.m_Extent.y, bounds.m_Extent.y, 1e-6f);
        // A sprite is flat, but its box has a fixed half depth of 0.1 whatever its size.
        EXPECT_FLOAT_EQ(0.1f, bounds.m_Extent.z);
        // The rectangle comes back in pixels with its offset, neither scaled nor moved by the
        // pivot.
        Rectf rect(9, 9, 9, 9);
        Sprite_INTERNAL_get_rect(sprite, &rect);
        EXPECT_EQ(c.rect, rect);
    }
}

TEST_F(GraphicsBindingTest, TheFirstSpriteSetsTheRenderersSize)
{
    SpriteRenderer& renderer = NewSpriteRenderer();
    System::Object* managed = GetOrCreateScriptingWrapper(&renderer);
    // At 32 pixels per unit this sprite measures 2 by 1 units, and the next one 0.5 by 0.5.
    Sprite& wide = NewSprite(Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 32.0f);
    Sprite& small = NewSprite(Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 32.0f);
    EXPECT_EQ(nullptr, SpriteRenderer_GetSprite_INTERNAL(managed));

    SpriteRenderer_SetSprite_INTERNAL(managed, GetOrCreateScriptingWrapper(&wide));
    EXPECT_EQ(GetOrCreateScriptingWrapper(&wide), SpriteRenderer_GetSprite_INTERNAL(managed));
    EXPECT_EQ(Vector2f(2, 1), renderer.GetSize());
    // A second sprite keeps the size.
    SpriteRenderer_SetSprite_INTERNAL(managed, GetOrCreateScriptingWrapper(&small));
    EXPECT_EQ(&small, renderer.GetSprite());
    EXPECT_EQ(Vector2f(2, 1), renderer.GetSize());
    // Clearing the sprite is what allows the next one to set the size again.
    SpriteRenderer_SetSprite_INTERNAL(managed, nullptr);
    EXPECT_EQ(nullptr, SpriteRenderer_GetSprite_INTERNAL(managed));
    // From none again: the new sprite's size.
    SpriteRenderer_SetSprite_INTERNAL(managed, GetOrCreateScriptingWrapper(&small));
    EXPECT_EQ(Vector2f(0.5f, 0.5f), renderer.GetSize());
    // A destroyed sprite is none.
    Sprite* gone =
        static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    SpriteRenderer_SetSprite_INTERNAL(managed, Destroyed(gone));
    // The small sprite was set before this, so 0 shows that the destroyed one took its place as no
    // sprite.
    EXPECT_EQ(0, renderer.GetSpriteInstanceID());

    const ColorRGBAf tint(0.25f, 0.5f, 0.75f, 0.5f);
    SpriteRenderer_INTERNAL_set_color(managed, &tint);
    EXPECT_EQ(tint, renderer.GetColor());
    // Starts with other values, so a getter that writes nothing would be noticed.
    ColorRGBAf read(9, 9, 9, 9);
    SpriteRenderer_INTERNAL_get_color(managed, &read);
    EXPECT_EQ(tint, read);
}

TEST_F(GraphicsBindingTest, AtlasesRegisterByTag)
{
    SpriteAtlasManager& manager = GetSpriteAtlasManager();
    SpriteAtlas* atlas = static_cast<SpriteAtlas*>(
        CreateObjectFromType(&TypeRecords::SpriteAtlas, 0, kMemBaseObject, kCreateObjectDefault));
    Track(atlas);
    atlas->SetTag(core::string("props"));
    // The manager is global and may already hold atlases under this tag, so the test counts from
    // here and not from zero.
    const size_t before = manager.GetRegisteredCount(core::string("props"));
    // A null atlas is passed over without an exception, and the count below rises by one for the
    // live atlas alone.
    SpriteAtlasManager_Register(nullptr);
    SpriteAtlasManager_Register(GetOrCreateScriptingWrapper(atlas));
    EXPECT_EQ(before + 1, manager.GetRegisteredCount(core::string("props")));
    SpriteAtlas* gone = static_cast<SpriteAtlas*>(
        CreateObjectFromType(&TypeRecords::SpriteAtlas, 0, kMemBaseObject, kCreateObjectDefault));
    // Tagged like the live atlas, so that registering it by mistake would show up in the count.
    gone->SetTag(core::string("props"));
    SpriteAtlasManager_Register(Destroyed(gone));
    EXPECT_EQ(before + 1, manager.GetRegisteredCount(core::string("props")));
}

TEST_F(GraphicsBindingTest, SpriteCallsRaiseForANullOrDestroyedReceiver)
{
    Sprite* sprite =
        static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    System::Object* deadSprite = Destroyed(sprite);
    SpriteRenderer& renderer = NewSpriteRenderer();
    System::Object* deadRenderer = GetOrCreateScriptingWrapper(&renderer);
    // The renderer is a component, so it goes with its game object; its wrapper had to be fetched
    // beforehand.
    DestroyObjectChecked(&renderer.GetGameObject());
    ASSERT_EQ(nullptr, GetCachedNativePointer(deadRenderer));
    AABB bounds;
    Rectf rect;
    ColorRGBAf color;
    // A null sprite is a valid argument, as it clears the renderer's sprite, so the SetSprite row
    // can only raise because of its receiver.
    ExpectEachRaisesForNullAndDestroyed({
        {"Sprite.INTERNAL_get_bounds", deadSprite, [&](System::Object* s) { Sprite_INTERNAL_get_bounds(s, &bounds); }},
        {"Sprite.INTERNAL_get_rect", deadSprite, [&](System::Object* s) { Sprite_INTERNAL_get_rect(s, &rect); }},
        {"SpriteRenderer.GetSprite_INTERNAL", deadRenderer,
         [](System::Object* s) { SpriteRenderer_GetSprite_INTERNAL(s); }},
        {"SpriteRenderer.SetSprite_INTERNAL", deadRenderer,
         [](System::Object* s) { SpriteRenderer_SetSprite_INTERNAL(s, nullptr); }},
        {"SpriteRenderer.INTERNAL_get_color", deadRenderer,
         [&](System::Object* s) { SpriteRenderer_INTERNAL_get_color(s, &color); }},
        {"SpriteRenderer.INTERNAL_set_color", deadRenderer,
         [&](System::Object* s) { SpriteRenderer_INTERNAL_set_color(s, &color); }},
    });
}
} // namespace
} // namespace BindingTests
