/*
 * Drives the managed Mesh, MeshFilter and Renderer members as a script would and compares the
 * result with the native objects behind them. A test gets a mesh from NewMesh, which starts as
 * three positions (a triangle) with no other channel and no indices, then calls managed members
 * and looks through Native() or a native reference for the effect. Refusals arrive by two routes:
 * messages the engine logs, read with Errors(), and exceptions, caught by RaisedBy with their
 * class and text. The log adds up during a test, so log.entries is cleared before a step whose
 * messages are compared as a whole.
 */
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Mono/Bindings/RenderingApiTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace BindingTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Color32;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;
using Channel = CorvaEngine::Mesh::InternalShaderChannel;
using Format = CorvaEngine::Mesh::InternalVertexChannelType;

using MeshApiTest = RenderingApiTest;

// Writes each channel on a mesh of its own and checks the native layout, then reads several
// channels back through the managed getters on one further mesh.
TEST_F(MeshApiTest, EachChannelSetterFillsItsChannelInItsFormatAndDimension)
{
    struct Case
    {
        const char* name;
        std::function<void(CorvaEngine::Mesh*)> set;
        // colors and colors32 name the same native channel. Only the format tells them apart: four
        // floats for one, kChannelFormatColor with dimension 4 for the other.
        int channel;
        uint8_t format;
        uint8_t dimension;
    };
    // Each array holds three elements, one for each vertex of NewMesh.
    const Case cases[] = {
        {"normals",
         [](auto* m) {
             m->set_normals(ArrayOf<Vector3>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
         },
         kShaderChannelNormal, kChannelFormatFloat, 3},
        {"tangents",
         [](auto* m) {
             m->set_tangents(ArrayOf<Vector4>({{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}}));
         },
         kShaderChannelTangent, kChannelFormatFloat, 4},
        {"uv",
         [](auto* m) {
             m->set_uv(ArrayOf<Vector2>({{0, 0}, {1, 0}, {0, 1}}));
         },
         kShaderChannelTexCoord0, kChannelFormatFloat, 2},
        {"uv2",
         [](auto* m) {
             m->set_uv2(ArrayOf<Vector2>({{0, 0}, {1, 0}, {0, 1}}));
         },
         kShaderChannelTexCoord1, kChannelFormatFloat, 2},
        {"colors",
         [](auto* m) {
             m->set_colors(ArrayOf<Color>({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}));
         },
         kShaderChannelColor, kChannelFormatFloat, 4},
        {"colors32",
         [](auto* m) {
             m->set_colors32(ArrayOf<Color32>({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}));
         },
         kShaderChannelColor, kChannelFormatColor, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh mesh for each case keeps an earlier case from having filled the channel already,
        // which matters for colors and colors32.
        CorvaEngine::Mesh* mesh = NewMesh();
        c.set(mesh);
        const ChannelInfo& info = Native(mesh).GetVertexData().GetChannel(c.channel);
        EXPECT_EQ(c.format, info.format);
        EXPECT_EQ(c.dimension, info.dimension);
        // Filling a channel must leave the number of vertices alone.
        EXPECT_EQ(3u, Native(mesh).GetVertexCount());
    }
    EXPECT_TRUE(Errors().empty());

    // The getters read back what went in, each in its own element type.
    CorvaEngine::Mesh* mesh = NewMesh();
    Nakri::Array<Vector3>* vertices = mesh->get_vertices();
    ASSERT_EQ(3, vertices->GetLength());
    EXPECT_EQ(Vector3(1, 0, 0), (*vertices)[1]);
    mesh->set_colors32(ArrayOf<Color32>({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}));
    Nakri::Array<Color32>* colors = mesh->get_colors32();
    ASSERT_EQ(3, colors->GetLength());
    // The last byte of the last element: index 2 holds {9, 10, 11, 12}, so a is 12. A wrong
    // element size or component order would give another value here.
    EXPECT_EQ(12, (*colors)[2].a);
    // A channel that was not set gives an array of length 0, not null, so the length can be read
    // without a check.
    Nakri::Array<Vector2>* uv3 = mesh->GetAllocArrayFromChannel<Vector2>(Channel::TexCoord2);
    EXPECT_EQ(0, uv3->GetLength()) << "no third coordinates";
    mesh->SetArrayForChannel(Channel::TexCoord2, ArrayOf<Vector2>({{1, 2}, {3, 4}, {5, 6}}));
    uv3 = mesh->GetAllocArrayFromChannel<Vector2>(Channel::TexCoord2);
    ASSERT_EQ(3, uv3->GetLength());
    EXPECT_EQ(Vector2(5, 6), (*uv3)[2]);
    // The explicit forms pass their format and dimension.
    mesh->SetArrayForChannel(Channel::TexCoord3, Format::Float, 3, ArrayOf<Vector3>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    // Texture coordinates are not tied to two components: three floats per vertex were asked for,
    // so the native dimension is 3.
    EXPECT_EQ(3, Native(mesh).GetVertexData().GetChannel(kShaderChannelTexCoord3).dimension);
    // The read names the same format and dimension as the write, so the elements come back as
    // whole Vector3s and the last one is (7, 8, 9).
    Nakri::Array<Vector3>* uv4 = mesh->GetAllocArrayFromChannel<Vector3>(Channel::TexCoord3, Format::Float, 3);
    ASSERT_EQ(3, uv4->GetLength());
    EXPECT_EQ(Vector3(7, 8, 9), (*uv4)[2]);
    EXPECT_TRUE(Errors().empty());
}

// A null array counts as an array of no elements. For an extra channel this removes the channel,
// for the positions it leaves a mesh of no vertices, and neither is logged as an error.
TEST_F(MeshApiTest, NullArraysSetChannelsOfNoElements)
{
    CorvaEngine::Mesh* mesh = NewMesh();
    mesh->set_uv(ArrayOf<Vector2>({{0, 0}, {1, 0}, {0, 1}}));
    // Makes sure that the channel exists first, otherwise its absence after the null would prove
    // nothing.
    ASSERT_TRUE(Native(mesh).HasChannel(kShaderChannelTexCoord0));
    mesh->set_uv(nullptr);
    EXPECT_FALSE(Native(mesh).HasChannel(kShaderChannelTexCoord0));
    // nullptr gives the template no element type to deduce, so Vector3 is written out. The mesh
    // never had normals, which shows that removing an absent channel is accepted too.
    mesh->SetArrayForChannel<Vector3>(Channel::Normal, nullptr);
    EXPECT_FALSE(Native(mesh).HasChannel(kShaderChannelNormal));
    mesh->set_vertices(nullptr);
    EXPECT_EQ(0u, Native(mesh).GetVertexCount());
    EXPECT_EQ(0, mesh->get_vertices()->GetLength());
    EXPECT_TRUE(Errors().empty());
}

// Goes through the setters and then two getters on meshes whose readable flag is off. Each call
// must log exactly one message naming the data it wanted, and the native mesh must look as it did
// before.
TEST_F(MeshApiTest, AnUnreadableMeshIsLeftAsItIsAndEachAccessIsReported)
{
    struct Case
    {
        const char* name;
        std::function<void(CorvaEngine::Mesh*)> call;
        // The name in the message is not always that of the member: colors32 reports "colors", and
        // the three index setters share "triangles/indices".
        std::string error;
    };
    // Created once and captured by reference by the three index cases, which run while this
    // variable is still in scope.
    auto* triangle = ArrayOf<int32_t>({0, 1, 2});
    const Case cases[] = {
        {"vertices",
         [](auto* m) {
             // One position instead of three: if the call got through, the vertex count checked
             // below would no longer be 3.
             m->set_vertices(ArrayOf<Vector3>({{5, 5, 5}}));
         },
         CantAccess("vertices")},
        {"normals",
         [](auto* m) {
             m->set_normals(ArrayOf<Vector3>({{0, 0, 1}}));
         },
         CantAccess("normals")},
        {"colors",
         [](auto* m) {
             m->set_colors(ArrayOf<Color>({{1, 1, 1, 1}}));
         },
         CantAccess("colors")},
        {"colors32",
         [](auto* m) {
             m->set_colors32(ArrayOf<Color32>({{1, 1, 1, 1}}));
         },
         CantAccess("colors")},
        {"uv",
         [](auto* m) {
             m->set_uv(ArrayOf<Vector2>({{0, 0}}));
         },
         CantAccess("uv")},
        {"uv2",
         [](auto* m) {
             m->set_uv2(ArrayOf<Vector2>({{0, 0}}));
         },
         CantAccess("uv2")},
        {"uv3",
         [](auto* m) {
             m->SetArrayForChannel(Channel::TexCoord2, ArrayOf<Vector2>({{0, 0}}));
         },
         CantAccess("uv3")},
        {"uv4",
         [](auto* m) {
             m->SetArrayForChannel(Channel::TexCoord3, ArrayOf<Vector2>({{0, 0}}));
         },
         CantAccess("uv4")},
        {"tangents",
         [](auto* m) {
             m->set_tangents(ArrayOf<Vector4>({{1, 0, 0, 1}}));
         },
         CantAccess("tangents")},
        {"triangles", [&](auto* m) { m->set_triangles(triangle); }, CantAccess("triangles/indices")},
        {"SetTriangles", [&](auto* m) { m->SetTriangles(triangle, 0); }, CantAccess("triangles/indices")},
        {"SetIndices", [&](auto* m) { m->SetIndices(triangle, CorvaEngine::MeshTopology::Triangles, 0); },
         CantAccess("triangles/indices")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CorvaEngine::Mesh* mesh = NewMesh();
        Native(mesh).SetIsReadable(false);
        // Cleared after the mesh is made, so the comparison with a one-element list sees just what
        // the call logs.
        log.entries.clear();
        c.call(mesh);
        EXPECT_EQ(std::vector<std::string>{c.error}, Errors());
        EXPECT_EQ(3u, Native(mesh).GetVertexCount());
        // The mask has to equal the position bit exactly, so a channel added by a refused setter
        // would show.
        EXPECT_EQ(ShaderChannelBit(kShaderChannelVertex), Native(mesh).GetChannelMask()) << "only the positions";
        // The mesh starts without indices; a triangle that slipped through would make this 3.
        EXPECT_EQ(0u, Native(mesh).GetSubMesh(0).indexCount);
    }

    // The getters answer empty arrays after the same report.
    CorvaEngine::Mesh* mesh = NewMesh();
    Native(mesh).SetIsReadable(false);
    log.entries.clear();
    // The mesh has no colours, yet get_colors32 reports. The readable check therefore comes before
    // the question whether the channel exists, which on a readable mesh is answered without a
    // message.
    EXPECT_EQ(0, mesh->get_vertices()->GetLength());
    EXPECT_EQ(0, mesh->get_colors32()->GetLength());
    EXPECT_EQ((std::vector<std::string>{CantAccess("vertices"), CantAccess("colors")}), Errors());
}

// Asking for a channel that a readable mesh lacks is an ordinary question, so the answer is an
// empty array and nothing at all is logged.
TEST_F(MeshApiTest, AGetterOfAMissingChannelAnswersAnEmptyArraySilently)
{
    CorvaEngine::Mesh* mesh = NewMesh();
    Nakri::Array<Color32>* colors = mesh->get_colors32();
    ASSERT_NE(nullptr, colors);
    EXPECT_EQ(0, colors->GetLength());
    // Even with no elements the array has the class of a Color32 array.
    EXPECT_EQ(Nakri::Array<Color32>::StaticClass(), colors->GetClass());
    EXPECT_EQ(0, mesh->GetAllocArrayFromChannel<Vector4>(Channel::Tangent)->GetLength());
    EXPECT_TRUE(log.entries.empty());
}

// With two submeshes the valid indices are 0 and 1. Anything else is logged once and must neither
// add a submesh nor put indices into an existing one.
TEST_F(MeshApiTest, SubmeshIndicesOutsideTheCountAreReportedAndChangeNothing)
{
    CorvaEngine::Mesh* mesh = NewMesh();
    mesh->set_subMeshCount(2);
    auto* triangle = ArrayOf<int32_t>({0, 1, 2});
    struct Case
    {
        int32_t submesh;
        // Chooses SetIndices over SetTriangles. The two word their message differently, "indices"
        // against "triangles".
        bool indices;
        const char* error;
    };
    // 2 is the first index past the end and -1 the one just below the start, so both edges of the
    // range are tried with both calls.
    const Case cases[] = {
        {2, false, "Failed getting triangles. Submesh index is out of bounds."},
        {-1, false, "Failed getting triangles. Submesh index is out of bounds."},
        {2, true, "Failed getting indices. Submesh index is out of bounds."},
        {-1, true, "Failed getting indices. Submesh index is out of bounds."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.submesh) + (c.indices ? " indices" : " triangles"));
        log.entries.clear();
        if (c.indices)
            mesh->SetIndices(triangle, CorvaEngine::MeshTopology::Triangles, c.submesh);
        else
            mesh->SetTriangles(triangle, c.submesh);
        EXPECT_EQ(std::vector<std::string>{c.error}, Errors());
        EXPECT_EQ(2, mesh->get_subMeshCount());
        EXPECT_EQ(0u, Native(mesh).GetSubMesh(0).indexCount);
        EXPECT_EQ(0u, Native(mesh).GetSubMesh(1).indexCount);
    }

    // Inside the count they reach the submesh; the setter takes them all.
    log.entries.clear();
    // 1 is the last index that a count of 2 allows.
    mesh->SetTriangles(triangle, 1);
    EXPECT_EQ(3u, Native(mesh).GetSubMesh(1).indexCount);
    mesh->SetIndices(ArrayOf<int32_t>({0, 1, 1, 2}), CorvaEngine::MeshTopology::Lines, 0, false);
    EXPECT_EQ(4u, Native(mesh).GetSubMesh(0).indexCount);
    // set_triangles replaces the indices of the whole mesh: the two submeshes become one, which
    // holds all six.
    mesh->set_triangles(ArrayOf<int32_t>({0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(1, mesh->get_subMeshCount());
    EXPECT_EQ(6u, Native(mesh).GetSubMesh(0).indexCount);
    // Null clears the indices, just as it clears a channel.
    mesh->set_triangles(nullptr);
    EXPECT_EQ(0u, Native(mesh).GetSubMesh(0).indexCount);
    EXPECT_TRUE(Errors().empty());
}

// The bindings hand arrays on whatever their length, and the limits are enforced by the native
// mesh, which logs and keeps its old data.
TEST_F(MeshApiTest, ScriptArraysOfAnyLengthReachTheEnginesChecks)
{
    CorvaEngine::Mesh* mesh = NewMesh();
    // Past what 16-bit indices can reach.
    std::vector<Vector3> many(70000, Vector3(1, 1, 1));
    log.entries.clear();
    mesh->set_vertices(ArrayOf(many));
    // Copied out now because the log is cleared before the next step, whose messages are judged
    // separately.
    const std::vector<std::string> vertexErrors = Errors();
    // 69999 would be the last valid index if the 70000 positions had been taken. They were
    // refused, so the mesh still has three vertices and only 0 to 2 are in range.
    std::vector<int32_t> indices = {0, 1, 69999};
    log.entries.clear();
    mesh->set_triangles(ArrayOf(indices));
    const std::vector<std::string> indexErrors = Errors();
    EXPECT_EQ(std::vector<std::string>{"Mesh.vertices is too large. A mesh may not have more than 65000 vertices."},
              vertexErrors);
    EXPECT_EQ(3u, Native(mesh).GetVertexCount());
    // Stops the test here if there is no message, since the next check reads element 0.
    ASSERT_EQ(1u, indexErrors.size());
    EXPECT_NE(std::string::npos, indexErrors[0].find("out of bounds vertices")) << indexErrors[0];
    EXPECT_EQ(0u, Native(mesh).GetSubMesh(0).indexCount);
}

// Wrong channels and wrong element types are answered with exceptions, not with log messages as
// for unreadable meshes.
TEST_F(MeshApiTest, AnUnknownChannelOrAnotherElementTypeRaises)
{
    CorvaEngine::Mesh* mesh = NewMesh();
    // None of these values is a channel. Both writing and reading must refuse them.
    for (int32_t channel : {-1, 8, 100})
    {
        SCOPED_TRACE(channel);
        const Raised set = RaisedBy([&] { mesh->SetArrayForChannel(Channel(channel), ArrayOf<Vector3>({{0, 0, 0}})); });
        EXPECT_EQ(System::ArgumentException::StaticClass(), set.klass);
        EXPECT_NE(std::string::npos, set.message.find("channel")) << set.message;
        const Raised get = RaisedBy([&] { mesh->GetAllocArrayFromChannel<Vector3>(Channel(channel)); });
        EXPECT_EQ(System::ArgumentException::StaticClass(), get.klass);
    }
    EXPECT_EQ(3u, Native(mesh).GetVertexCount());

    // The engine answers the positions as Vector3s, whatever was asked.
    const Raised cast = RaisedBy([&] { mesh->GetAllocArrayFromChannel<Vector2>(Channel::Vertex, Format::Float, 3); });
    EXPECT_EQ(System::InvalidCastException::StaticClass(), cast.klass);
    EXPECT_NE(std::string::npos, cast.message.find("CorvaEngine.Vector3[]")) << cast.message;
    EXPECT_NE(std::string::npos, cast.message.find("CorvaEngine.Vector2[]")) << cast.message;
}

// Covers members that pass more or less straight to the native mesh, one after another on the same
// mesh, so later checks build on the state left by earlier ones.
TEST_F(MeshApiTest, BoundsSubmeshCountAndClearGoThroughToTheMesh)
{
    CorvaEngine::Mesh* mesh = NewMesh();
    mesh->RecalculateBounds();
    const CorvaEngine::Bounds computed = mesh->get_bounds();
    // The triangle spans (0, 0, 0) to (1, 1, 0). Its centre is the midpoint (0.5, 0.5, 0), and the
    // extents are half the size, which gives the same numbers.
    EXPECT_EQ(Vector3(0.5f, 0.5f, 0), computed.get_center());
    EXPECT_EQ(Vector3(0.5f, 0.5f, 0), computed.get_extents());
    // The second constructor argument is the full size, so (2, 4, 6) reads back as extents of (1,
    // 2, 3).
    mesh->set_bounds(CorvaEngine::Bounds(Vector3(1, 2, 3), Vector3(2, 4, 6)));
    EXPECT_EQ(Vector3(1, 2, 3), mesh->get_bounds().get_center());
    EXPECT_EQ(Vector3(1, 2, 3), mesh->get_bounds().get_extents());

    // A negative count is logged and ignored, and the mesh keeps its single submesh.
    mesh->set_subMeshCount(-1);
    EXPECT_EQ(std::vector<std::string>{"subMeshCount can't be set to negative value"}, Errors());
    EXPECT_EQ(1, mesh->get_subMeshCount());
    mesh->MarkDynamic();
    EXPECT_NE(0, Native(mesh).GetStateFlags() & Mesh::kDynamic);
    mesh->set_uv(ArrayOf<Vector2>({{0, 0}, {1, 0}, {0, 1}}));
    mesh->Clear();
    EXPECT_EQ(0u, Native(mesh).GetVertexCount());
}

// The managed mesh outlives the native one. Every member listed must then raise a
// NullReferenceException before it reaches any check that would write to the log.
TEST_F(MeshApiTest, MembersOfADestroyedMeshRaiseBeforeAnyEngineWork)
{
    CorvaEngine::Mesh* mesh = NewMesh();
    Object* native = &Native(mesh);
    DestroySingleObject(native);
    // Destruction resets the cached pointer in the managed object, and that null is what the
    // members can recognise.
    ASSERT_EQ(nullptr, GetCachedNativePointer(mesh));
    log.entries.clear();
    auto* triangle = ArrayOf<int32_t>({0, 1, 2});
    // Null vertices and submesh 0 are accepted on a live mesh, so here the exceptions come from
    // the destroyed mesh and not from the arguments.
    const std::pair<const char*, std::function<void()>> members[] = {
        {"vertices get", [&] { mesh->get_vertices(); }},
        {"vertices set", [&] { mesh->set_vertices(nullptr); }},
        {"colors32 get", [&] { mesh->get_colors32(); }},
        {"triangles", [&] { mesh->set_triangles(triangle); }},
        {"SetTriangles", [&] { mesh->SetTriangles(triangle, 0); }},
        {"SetIndices", [&] { mesh->SetIndices(triangle, CorvaEngine::MeshTopology::Points, 0); }},
        {"bounds", [&] { mesh->get_bounds(); }},
        {"Clear", [&] { mesh->Clear(); }},
        {"subMeshCount", [&] { mesh->set_subMeshCount(1); }},
    };
    for (const auto& [name, member] : members)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(System::NullReferenceException::StaticClass(), RaisedBy(member).klass);
    }
    EXPECT_TRUE(log.entries.empty()) << "no guard reported on a dead mesh";
}

// A mesh made by a script can be given to a filter through either property. The same managed
// object must come back, which shows that neither setter replaces it with a copy.
TEST_F(MeshApiTest, FiltersTakeScriptMeshes)
{
    MeshRenderer& renderer = NewRenderer();
    auto* filter = Wrap<CorvaEngine::MeshFilter>(renderer.GetGameObject().QueryComponent<MeshFilter>());
    CorvaEngine::Mesh* mesh = NewMesh();
    filter->set_sharedMesh(mesh);
    EXPECT_EQ(mesh, filter->get_sharedMesh());
    // The mesh was set on the filter only, yet the renderer on the same game object must already
    // know its instance ID.
    EXPECT_EQ(Native(mesh).GetInstanceID(), renderer.GetMeshID());
    filter->set_mesh(nullptr);
    EXPECT_EQ(nullptr, filter->get_sharedMesh());
    filter->set_mesh(mesh);
    EXPECT_EQ(mesh, filter->get_sharedMesh());
}

// --- Renderer ------------------------------------------------------------------------

TEST_F(MeshApiTest, MaterialIsCopiedOnceThenSharedMaterialGivesTheCopy)
{
    // Reading sharedMaterial gives the assigned material itself, while the first read of material
    // makes a copy and puts it into the slot.
    MeshRenderer& native = NewRenderer();
    auto* renderer = Wrap<CorvaEngine::Renderer>(&native);
    Material& stone = NewMaterial("Stone");
    renderer->set_sharedMaterial(Wrap<CorvaEngine::Material>(&stone));
    EXPECT_EQ(Wrap<CorvaEngine::Material>(&stone), renderer->get_sharedMaterial());

    CorvaEngine::Material* copy = renderer->get_material();
    ASSERT_NE(nullptr, copy);
    // The getter created this native material, not NewMaterial, so the test registers it with
    // Track itself.
    Track(GetCachedNativePointer(copy));
    EXPECT_NE(Wrap<CorvaEngine::Material>(&stone), copy);
    EXPECT_EQ("Stone (Instance)", System::String::ToUtf8(copy->get_name()));
    // A second read finds the copy in place and returns it; without that, each read would make
    // another material.
    EXPECT_EQ(copy, renderer->get_material());
    // The copy has taken the place of "Stone" in the slot, so the shared getter now returns the
    // copy too.
    EXPECT_EQ(copy, renderer->get_sharedMaterial());
    EXPECT_EQ(1, native.GetMaterialCount());
}

TEST_F(MeshApiTest, MaterialOfAnEmptySlotWithoutADefaultIsNullAndReported)
{
    MeshRenderer& native = NewRenderer();
    // With no slots there is nothing to copy, so the getter has to fall back on a default
    // material.
    native.SetMaterialCount(0);
    auto* renderer = Wrap<CorvaEngine::Renderer>(&native);
    // The test scene has no shaders: "Standard" cannot be made.
    EXPECT_EQ(nullptr, renderer->get_material());
    ASSERT_EQ(1u, Errors().size());
    EXPECT_NE(std::string::npos, Errors()[0].find("\"Standard\"")) << Errors()[0];
    // The message carries the renderer's instance ID, which ties it to the object that lacks the
    // material.
    EXPECT_EQ(native.GetInstanceID(), log.entries.back().instanceID);
}

// The array setters set the slot count to the array's length. The single setters change the first
// slot only, adding one if there is none.
TEST_F(MeshApiTest, MaterialSettersAndArraysDecideTheSlotCount)
{
    MeshRenderer& native = NewRenderer();
    auto* renderer = Wrap<CorvaEngine::Renderer>(&native);
    auto* a = Wrap<CorvaEngine::Material>(&NewMaterial("a"));
    auto* b = Wrap<CorvaEngine::Material>(&NewMaterial("b"));

    // A new array starts with null elements. Index 1 is left that way on purpose and becomes an
    // empty slot, which the native side shows as material ID 0.
    Nakri::Array<CorvaEngine::Material*>* three = Nakri::Array<CorvaEngine::Material*>::New(3);
    (*three)[0] = b;
    (*three)[2] = a;
    renderer->set_materials(three);
    ASSERT_EQ(3, native.GetMaterialCount());
    EXPECT_EQ(0, native.GetMaterialID(1));
    // Replaces b in the first slot by a; the other two slots stay.
    renderer->set_material(a);
    EXPECT_EQ(3, native.GetMaterialCount()) << "a longer list keeps its length";
    EXPECT_EQ(a, renderer->get_sharedMaterial());

    // An empty array is valid and removes all slots, after which sharedMaterial has nothing to
    // return and answers null.
    renderer->set_sharedMaterials(Nakri::Array<CorvaEngine::Material*>::New(0));
    EXPECT_EQ(0, native.GetMaterialCount());
    EXPECT_EQ(nullptr, renderer->get_sharedMaterial());
    // Starting from zero slots, assigning a material makes one.
    renderer->set_sharedMaterial(b);
    EXPECT_EQ(1, native.GetMaterialCount());

    // Both array setters have the same signature, so one loop calls them through a member pointer.
    // Unlike a mesh's null arrays, a null here is refused with an exception, and the slot count
    // stays 1.
    for (auto set : {&CorvaEngine::Renderer::set_materials, &CorvaEngine::Renderer::set_sharedMaterials})
    {
        const Raised raised = RaisedBy([&] { (renderer->*set)(nullptr); });
        EXPECT_EQ(System::NullReferenceException::StaticClass(), raised.klass);
        EXPECT_EQ("material array is null", raised.message);
    }
    EXPECT_EQ(1, native.GetMaterialCount());
}

TEST_F(MeshApiTest, RendererBoundsSortingAndEnabled)
{
    MeshRenderer& native = NewRenderer();
    auto* renderer = Wrap<CorvaEngine::Renderer>(&native);
    // The bounds are in world space: the triangle's centre (0.5, 0.5, 0) moved by (4, 5, 6) gives
    // (4.5, 5.5, 6). Moving does not change the extents.
    native.GetGameObject().GetTransformPtr()->SetLocalPositionAndNotify(Vector3f(4, 5, 6));
    Wrap<CorvaEngine::MeshFilter>(native.GetGameObject().QueryComponent<MeshFilter>())->set_sharedMesh(NewMesh());
    const CorvaEngine::Bounds bounds = renderer->get_bounds();
    EXPECT_EQ(Vector3(4.5f, 5.5f, 6), bounds.get_center());
    EXPECT_EQ(Vector3(0.5f, 0.5f, 0), bounds.get_extents());

    struct Case
    {
        int32_t set;
        int32_t read;
    };
    // The order is kept in 16 signed bits, so values outside that range wrap by 65536: 40000 -
    // 65536 is -25536, and -32769 + 65536 is 32767. -7 fits and is unchanged.
    for (const Case& c : {Case{40000, -25536}, Case{32768, -32768}, Case{-7, -7}, Case{-32769, 32767}})
    {
        SCOPED_TRACE(c.set);
        renderer->set_sortingOrder(c.set);
        EXPECT_EQ(c.read, renderer->get_sortingOrder());
    }
    renderer->set_sortingLayerName(Text("Default"));
    EXPECT_EQ(0u, native.GetSortingLayerID());
    renderer->set_enabled(false);
    EXPECT_FALSE(native.GetEnabled());
    EXPECT_FALSE(renderer->get_enabled());
    renderer->set_enabled(true);
    EXPECT_TRUE(renderer->get_enabled());
}

// Destroying the game object takes its renderer and filter along, so both managed objects are left
// without a native one.
TEST_F(MeshApiTest, MembersOfADestroyedRendererOrFilterRaise)
{
    MeshRenderer& native = NewRenderer();
    auto* renderer = Wrap<CorvaEngine::Renderer>(&native);
    auto* filter = Wrap<CorvaEngine::MeshFilter>(native.GetGameObject().QueryComponent<MeshFilter>());
    DestroyObjectChecked(&native.GetGameObject());
    // The empty array and the null arguments are accepted by live objects, so the exceptions come
    // from the destroyed ones.
    const std::pair<const char*, std::function<void()>> members[] = {
        {"enabled", [&] { renderer->get_enabled(); }},
        {"material", [&] { renderer->get_material(); }},
        {"sharedMaterial", [&] { renderer->set_sharedMaterial(nullptr); }},
        {"materials", [&] { renderer->set_materials(Nakri::Array<CorvaEngine::Material*>::New(0)); }},
        {"bounds", [&] { renderer->get_bounds(); }},
        {"sortingOrder", [&] { renderer->set_sortingOrder(1); }},
        {"sortingLayerName", [&] { renderer->set_sortingLayerName(Text("Default")); }},
        {"sharedMesh", [&] { filter->get_sharedMesh(); }},
        {"mesh", [&] { filter->set_mesh(nullptr); }},
    };
    log.entries.clear();
    for (const auto& [name, member] : members)
    {
        SCOPED_TRACE(name);
        const Raised raised = RaisedBy(member);
        EXPECT_EQ(System::NullReferenceException::StaticClass(), raised.klass);
        // The text is empty, unlike "material array is null" for a null array, so a script can
        // tell the two cases apart.
        EXPECT_EQ("", raised.message);
    }
    EXPECT_TRUE(log.entries.empty()) << "a dead renderer's material is no missing material";
}
} // namespace
} // namespace BindingTests
