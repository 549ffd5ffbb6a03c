/*
 * Bakes small sprite batches in a test scene and checks the resulting mesh, materials and
 * colliders against values worked out by hand or produced by calling the geometry and text writers
 * directly. A test makes entries with Entry, hands them to NewBatcher, which wakes the batcher so
 * that the bake runs, and then reads the result through the native objects behind the engine
 * wrappers. Setup belongs before the wake, because a finished batch does not follow later changes
 * to its entries until it is rebuilt. Where a wrapper and a native type share a name, the wrapper
 * is written with CorvaEngine:: and the plain name means the native one.
 */
#include "Game/SpriteToolkit/Batching/PixStaticSpriteBatcher.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "tests/Game/SpriteToolkit/TextTestSupport.h"

#include <array>
#include <cmath>
#include <functional>

namespace SpriteToolkitTests
{
namespace
{
using CorvaEngine::Matrix4x4;
using CorvaEngine::Quaternion;
using PixToolkit::PixBatchedSprite;
using PixToolkit::PixBatchedSpriteFlags;
using PixToolkit::PixBatchedSpriteType;
using PixToolkit::PixSpriteColliderKind;
using PixToolkit::PixSpriteColliderPath;
using PixToolkit::PixSpriteGeometry;
using PixToolkit::PixSpritePhysicsKind;
using PixToolkit::PixStaticSpriteBatcher;
using PixToolkit::PixStaticSpriteBatcherFlags;

// Compares axis by axis with an absolute, strict bound, not by distance: a gap of 0.00009 on all
// three axes passes although the points lie about 0.00016 apart. A NaN coordinate makes its
// comparison false, so a broken matrix fails the test instead of slipping through.
bool BatchNear(Vector3 a, Vector3 b, float tolerance = 1e-4f)
{
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}
// Turns a vertex read from the native mesh into the wrapper-side vector type, so that it can be
// compared with results of the wrapper matrix and quaternion maths.
Vector3 BatchV(Vector3f v)
{
    return Vector3(v.x, v.y, v.z);
}

// Adds to the scene fixture what a bake test needs: making entries and batchers on one side, and
// reading native renderers, submeshes, vertex channels and components on the other. The readers
// are static and dereference what they find, so they expect a batcher whose components exist.
class BatcherTest : public TextSceneTest
{
protected:
    static PixBatchedSprite* Entry(PixSpriteCollectionData* collection, int32_t spriteId,
                                   PixBatchedSpriteType type = PixBatchedSpriteType::Sprite,
                                   Vector3 position = Vector3(0, 0, 0))
    {
        auto* entry = static_cast<PixBatchedSprite*>(PixBatchedSprite::StaticClass()->New());
        entry->type = type;
        entry->spriteCollection = collection;
        entry->spriteId = spriteId;
        entry->position = position;
        // Vertices are placed through this matrix, not straight from position and rotation. It is
        // computed once here, so a test that changes either field afterwards rebuilds the matrix
        // itself, unless it gives the batcher an older version and leaves that to the migration.
        entry->relativeMatrix = Matrix4x4::TRS(position, entry->rotation, entry->localScale);
        return entry;
    }
    // A batcher on a bare object, configured before it wakes.
    PixStaticSpriteBatcher* NewBatcher(std::vector<PixBatchedSprite*> entries,
                                       const std::function<void(PixStaticSpriteBatcher*)>& configure = {},
                                       const std::function<void(GameObject&)>& prepare = {})
    {
        // The object starts inactive so that nothing wakes while it is being assembled. The
        // prepare callback runs before the script is added, which lets a test place colliders on
        // the object ahead of the batcher.
        GameObject* gameObject = MakeObject("Batch", false);
        if (prepare)
            prepare(*gameObject);
        auto* batcher = Script<PixStaticSpriteBatcher>(*gameObject);
        // Marks the data as current so that no migration runs. The configure callback comes later
        // and may lower the version again, which is how the migration tests get their old data.
        batcher->version = PixStaticSpriteBatcher::CurrentVersion;
        batcher->entries = ArrayOf<PixBatchedSprite*>(entries);
        if (configure)
            configure(batcher);
        // Waking the object triggers the migration and the bake, so the mesh fields can only be
        // read, and their meshes adopted, after this call.
        gameObject->SetActive(true);
        if (batcher->mesh)
            Adopt(batcher->mesh.Get());
        // Both meshes are optional: a batch stored with the scene has neither, and a batch with 2D
        // shapes or without collider generation has no collider mesh.
        if (batcher->colliderMesh)
            Adopt(batcher->colliderMesh.Get());
        return batcher;
    }
    // Sets the queue on the native material, because the queue decides whether the batcher may
    // regroup entries: the submesh test uses 2000 for a material that may be pulled together and
    // 3000 for one whose order must stay.
    CorvaEngine::Material* QueuedMaterial(const char* name, int32_t queue)
    {
        CorvaEngine::Material* material = NewMaterial(name);
        static_cast<::Material*>(GetCachedNativePointer(material))->SetCustomRenderQueue(queue);
        return material;
    }
    // One quad collection per material.
    PixSpriteCollectionData* QuadOn(CorvaEngine::Material* material, const char* name = "Quads")
    {
        PixSpriteCollectionData* collection = NewCollection({QuadDefinition("q", 2.0f, 1.0f)}, 1, name);
        // The material is held twice, in the collection's table and on the definition. Both are
        // replaced, so whichever one a reader follows leads to the same material.
        collection->materials->GetData()[0] = material;
        collection->definitions->GetData()[0]->material = material;
        return collection;
    }
    static ::MeshRenderer& NativeRenderer(PixStaticSpriteBatcher* batcher)
    {
        return *static_cast<::MeshRenderer*>(
            GetCachedNativePointer(batcher->GetComponent<CorvaEngine::MeshRenderer>()));
    }
    // Lists the renderer's slots in order, one per submesh. Empty slots stay in the list as null,
    // which the test with the material-less run depends on.
    static std::vector<Material*> SharedMaterials(PixStaticSpriteBatcher* batcher)
    {
        std::vector<Material*> materials;
        for (int32_t i = 0; i < NativeRenderer(batcher).GetMaterialCount(); ++i)
            materials.push_back(NativeRenderer(batcher).GetMaterial(i));
        return materials;
    }
    // Wrapper pointers cannot be compared with what the native renderer returns, so expected
    // materials go through this conversion first.
    static Material* NativeMaterial(CorvaEngine::Material* material)
    {
        return static_cast<Material*>(GetCachedNativePointer(material));
    }
    static std::vector<int32_t> SubmeshIndexCounts(CorvaEngine::Mesh* mesh)
    {
        std::vector<int32_t> counts;
        for (uint32_t s = 0; s < NativeMesh(mesh).GetSubMeshCount(); ++s)
        {
            // A fresh array for every submesh, so that no indices from the previous one can enter
            // the count.
            dynamic_array<int32_t> triangles;
            NativeMesh(mesh).GetTriangles(s, triangles);
            counts.push_back(int32_t(triangles.size()));
        }
        return counts;
    }
    template <int N> static std::vector<std::array<float, N>> Channel(CorvaEngine::Mesh* mesh, int channel)
    {
        // The arrays start out as zeros, so a mesh without the channel yields one zero entry per
        // vertex instead of an empty list. A test that must tell a missing channel from one filled
        // with zeros has to ask HasChannel itself, as the gradient test does.
        std::vector<std::array<float, N>> values(NativeMesh(mesh).GetVertexCount());
        // The vertex check keeps data() of an empty vector from being used as a target. N sets
        // both the array size and the channel format, so the packed floats line up with the
        // arrays.
        if (!values.empty() && NativeMesh(mesh).HasChannel(channel))
            NativeMesh(mesh).ExtractChannel(channel, PackChannelFormat(kChannelFormatFloat, N), values.data());
        return values;
    }
    // Finds components by dynamic_cast, so classes derived from T count too. The result keeps the
    // object's component order, and the edge collider test relies on this when it addresses the
    // colliders by index.
    template <class T> static std::vector<T*> Natives(GameObject& gameObject)
    {
        std::vector<T*> found;
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            if (auto* component = dynamic_cast<T*>(&gameObject.GetComponentAtIndex(i)))
                found.push_back(component);
        return found;
    }
    static GameObject& NativeObject(PixStaticSpriteBatcher* batcher)
    {
        return *static_cast<GameObject*>(GetCachedNativePointer(batcher->get_gameObject()));
    }
};

// Wakes a batcher holding old data and checks that the upgrade repairs the scale, hands the
// batch-wide collection to entries without one, derives each entry's type from its content, sorts
// the list, renumbers parents and rebuilds matrices, all before the bake.
TEST_F(BatcherTest, OlderDataMigratesScaleParentsKindsAndMatrices)
{
    struct Case
    {
        int32_t version;
        // Version 1 data loses its parent links in the upgrade, while version 2 data keeps them
        // under new indices. The differences between the two runs below all follow from this.
        bool parentsKept;
    };
    // A failed ASSERT returns from the lambda only, not from the test function that contains the
    // loop.
    for (const Case& c : {Case{1, false}, Case{2, true}})
        Guarded(
            [&]
            {
                PixSpriteCollectionData* legacy = TenQuads();
                PixSpriteCollectionData* own = TenQuads();
                // A child before its parent in the list, an empty slot between.
                PixBatchedSprite* child = Entry(nullptr, 1, PixBatchedSpriteType::Empty, Vector3(1, 2, 0));
                // Index 2 refers to the list as it is passed in. The upgrade moves the parent to
                // index 1, so an id copied over unchanged would point at the wrong entry.
                child->parentId = 2;
                // Neither a collection nor a valid sprite id: the upgrade turns this entry into an
                // empty one and moves it behind the drawable entries, even though its type says
                // Sprite.
                PixBatchedSprite* none = Entry(nullptr, -1, PixBatchedSpriteType::Sprite);
                PixBatchedSprite* parent = Entry(own, 3, PixBatchedSpriteType::Empty, Vector3(10, 0, 0));
                parent->rotation = Quaternion::Euler(0, 0, 90);
                PixStaticSpriteBatcher* batcher = NewBatcher({child, none, parent},
                                                             [&](PixStaticSpriteBatcher* b)
                                                             {
                                                                 b->version = c.version;
                                                                 // A zero scale would collapse the whole batch to a
                                                                 // point, so the upgrade is expected to replace it
                                                                 // with one.
                                                                 b->scale = Vector3(0, 0, 0);
                                                                 b->legacyCollection = legacy;
                                                             });
                EXPECT_EQ(batcher->version, 3);
                EXPECT_TRUE(BatchNear(batcher->scale, Vector3(1, 1, 1)));
                EXPECT_FALSE(batcher->legacyCollection);
                ASSERT_EQ(batcher->entries->GetLength(), 3);
                EXPECT_EQ(batcher->entries->GetData()[0], child);
                EXPECT_EQ(batcher->entries->GetData()[1], parent);
                EXPECT_EQ(batcher->entries->GetData()[2], none);
                // The child came in as Empty but has sprite id 1 and receives the legacy
                // collection, so it becomes a drawable sprite. The parent has its own collection,
                // which must not be overwritten.
                EXPECT_EQ(child->type, PixBatchedSpriteType::Sprite);
                EXPECT_EQ(child->spriteCollection.Get(), legacy);
                EXPECT_EQ(parent->spriteCollection.Get(), own);
                EXPECT_EQ(none->type, PixBatchedSpriteType::Empty);
                EXPECT_EQ(child->parentId, c.parentsKept ? 1 : -1);
                // The parent's matrix is made before the child reads it.
                const Vector3 childOrigin = child->relativeMatrix.MultiplyPoint(Vector3(0, 0, 0));
                // With the parent kept, the child's (1, 2) turns by 90 degrees to (-2, 1) and
                // moves by the parent's (10, 0) to (8, 1). Without it, the child stays at its own
                // (1, 2).
                EXPECT_TRUE(BatchNear(childOrigin, c.parentsKept ? Vector3(8, 1, 0) : Vector3(1, 2, 0)))
                    << c.version << ": " << childOrigin.x << ", " << childOrigin.y;
                const std::vector<Vector3f> vertices = Vertices(batcher->mesh.Get());
                // Two quads of four vertices each, from child and parent; the empty entry adds
                // none.
                ASSERT_EQ(vertices.size(), 8u);
                // The quad's first corner is (-1, -0.5). Under the parent's quarter turn it
                // becomes (0.5, -1), so this checks the inherited rotation as well as the
                // position.
                EXPECT_TRUE(BatchNear(BatchV(vertices[0]), childOrigin + (c.parentsKept ? Vector3(0.5f, -1, 0)
                                                                                          : Vector3(-1, -0.5f, 0))));
                EXPECT_TRUE(Errors().empty());
            });
}

// Bakes the entries A, B, A and checks how they are grouped. Neighbours with the same material
// merge into one submesh, and only opaque entries may be moved to become neighbours, since
// transparent ones depend on their drawing order.
TEST_F(BatcherTest, RunsOfEqualMaterialBecomeSubmeshes)
{
    struct Case
    {
        const char* what;
        int32_t queueA, queueB;
        std::vector<char> expected;
    };
    const std::vector<Case> cases = {
        {"opaque first: A, B, A bakes A, A then B", 2000, 3000, {'A', 'B'}},
        {"all transparent keep their order", 3000, 3000, {'A', 'B', 'A'}},
    };
    for (const Case& c : cases)
        Guarded(
            [&]
            {
                CorvaEngine::Material* a = QueuedMaterial("A", c.queueA);
                CorvaEngine::Material* b = QueuedMaterial("B", c.queueB);
                PixSpriteCollectionData* onA = QuadOn(a, "OnA");
                PixSpriteCollectionData* onB = QuadOn(b, "OnB");
                PixStaticSpriteBatcher* batcher = NewBatcher({Entry(onA, 0), Entry(onB, 0), Entry(onA, 0)});
                std::vector<Material*> expected;
                std::vector<int32_t> indexCounts;
                for (size_t i = 0; i < c.expected.size(); ++i)
                {
                    expected.push_back(NativeMaterial(c.expected[i] == 'A' ? a : b));
                    // A list of two means that both A quads fell into one run, which then holds 2
                    // * 6 = 12 indices. In the list of three, each run is a single quad with 6.
                    const bool doubled = c.expected.size() == 2 && c.expected[i] == 'A';
                    indexCounts.push_back(doubled ? 12 : 6);
                }
                EXPECT_EQ(SharedMaterials(batcher), expected) << c.what;
                EXPECT_EQ(SubmeshIndexCounts(batcher->mesh.Get()), indexCounts) << c.what;
                // Grouping changes the submeshes but never the amount of geometry: three quads
                // give 12 vertices in both cases.
                EXPECT_EQ(Vertices(batcher->mesh.Get()).size(), 12u) << c.what;
            });
}

// Checks the full vertex path for four kinds of entry: the writer's output, times the entry's base
// scale, through its matrix, and last through the batch scale. The expectation is built with the
// same count and write functions, so it tests how the batcher combines them, not the shapes
// themselves.
TEST_F(BatcherTest, EachKindBakesItsGeometryThroughBaseScaleAndMatrix)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* quad = QuadDefinition("q", 4.0f, 2.0f);
            PixSpriteCollectionData* collection = NewCollection({quad});
            auto make = [&](PixBatchedSpriteType type)
            {
                PixBatchedSprite* entry = Entry(collection, 0, type);
                // Rotation and unequal scales are chosen so that a wrong order shows. The point
                // (1, 0, 0) becomes (2, 0, 0) by base scale, (0, 2, 0) by the turn, (3, 1, 2) by
                // the move and (6, 1, 2) by the batch scale; scaling after the turn would give
                // another result.
                entry->rotation = Quaternion::Euler(0, 0, 90);
                entry->position = Vector3(3, -1, 2);
                entry->relativeMatrix = Matrix4x4::TRS(entry->position, entry->rotation, Vector3(1, 1, 1));
                entry->baseScale = Vector3(2, 3, 1);
                entry->dimensions = Vector2(300, 150);
                entry->set_ClipBottomLeft(Vector2(0.25f, 0));
                entry->set_ClipTopRight(Vector2(1, 0.5f));
                if (type == PixBatchedSpriteType::SlicedSprite)
                {
                    entry->set_BorderBottomLeft(Vector2(0.1f, 0.1f));
                    entry->set_BorderTopRight(Vector2(0.1f, 0.1f));
                }
                return entry;
            };
            std::vector<PixBatchedSprite*> entries = {
                make(PixBatchedSpriteType::Sprite), make(PixBatchedSpriteType::TiledSprite),
                make(PixBatchedSpriteType::SlicedSprite), make(PixBatchedSpriteType::ClippedSprite)};
            PixStaticSpriteBatcher* batcher =
                NewBatcher(entries, [](PixStaticSpriteBatcher* b) { b->scale = Vector3(2, 1, 1); });

            // The writers' own output at unit scale, concatenated.
            const Vector3 one(1, 1, 1);
            std::vector<Vector3> expected;
            std::vector<Vector2> expectedUvs;
            std::vector<Vector3> centres(4), extents(4);
            for (size_t k = 0; k < entries.size(); ++k)
            {
                PixBatchedSprite* e = entries[k];
                // The arrays are sized from these counts, so each count call must get the same
                // definition, dimensions and border setting as the write call for its kind in the
                // second switch.
                int32_t nv = 0, ni = 0;
                switch (e->type)
                {
                case PixBatchedSpriteType::Sprite:
                    PixSpriteGeometry::CountSimpleGeometry(nv, ni, quad);
                    break;
                case PixBatchedSpriteType::TiledSprite:
                    PixSpriteGeometry::CountTiledGeometry(nv, ni, quad, e->dimensions);
                    break;
                case PixBatchedSpriteType::SlicedSprite:
                    PixSpriteGeometry::CountSlicedGeometry(nv, ni, quad, false);
                    break;
                default:
                    PixSpriteGeometry::CountClippedGeometry(nv, ni, quad);
                    break;
                }
                auto* positions = Nakri::Array<Vector3>::New(nv);
                auto* uvs = Nakri::Array<Vector2>::New(nv);
                switch (e->type)
                {
                case PixBatchedSpriteType::Sprite:
                    // The simple writer reports no bounds, so centre and extents of the first
                    // entry keep their initial values and are left out of the bounds comparison
                    // below.
                    PixSpriteGeometry::WriteSimpleGeometry(positions, uvs, nullptr, nullptr, 0, quad, one);
                    break;
                case PixBatchedSpriteType::TiledSprite:
                    PixSpriteGeometry::WriteTiledGeometry(positions, uvs, 0, centres[k], extents[k], quad, 0, one,
                                                          e->dimensions, 0, 1);
                    break;
                case PixBatchedSpriteType::SlicedSprite:
                    PixSpriteGeometry::WriteSlicedGeometry(positions, uvs, 0, centres[k], extents[k], quad, 0, one,
                                                           e->dimensions, e->get_BorderBottomLeft(),
                                                           e->get_BorderTopRight(), 0, 1);
                    break;
                default:
                    PixSpriteGeometry::WriteClippedGeometry(positions, uvs, 0, centres[k], extents[k], quad, one,
                                                            e->get_ClipBottomLeft(), e->get_ClipTopRight(), 0, 1);
                    break;
                }
                Matrix4x4 batchScale = Matrix4x4::identityMatrix;
                // The batch scale multiplies from the left, so it stretches along the batch's x
                // axis after the entry has been turned and moved, and doubles the entry's x
                // position too.
                batchScale.m00 = 2;
                const Matrix4x4 m = batchScale * e->relativeMatrix;
                for (int32_t j = 0; j < nv; ++j)
                {
                    expected.push_back(m.MultiplyPoint(Vector3::Scale(positions->GetData()[j], e->baseScale)));
                    expectedUvs.push_back(uvs->GetData()[j]);
                }
            }
            const std::vector<Vector3f> vertices = Vertices(batcher->mesh.Get());
            ASSERT_EQ(vertices.size(), expected.size());
            const auto uvs = Channel<2>(batcher->mesh.Get(), kShaderChannelTexCoord0);
            for (size_t j = 0; j < expected.size(); ++j)
            {
                EXPECT_TRUE(BatchNear(BatchV(vertices[j]), expected[j])) << "vertex " << j;
                EXPECT_NEAR(uvs[j][0], expectedUvs[j].x, 1e-6f) << j;
                EXPECT_NEAR(uvs[j][1], expectedUvs[j].y, 1e-6f) << j;
            }
            // One material: one submesh of every kind's indices, each offset to its own vertices.
            dynamic_array<int32_t> triangles;
            // If indices were not rebased, every kind would point at the first few vertices. The
            // plain sprite uses six indices and four vertices, so index number 6 is the first of
            // the tiled entry and must be 4, and the largest index must be the last vertex.
            NativeMesh(batcher->mesh.Get()).GetTriangles(0, triangles);
            ASSERT_EQ(NativeMesh(batcher->mesh.Get()).GetSubMeshCount(), 1u);
            EXPECT_EQ(*std::max_element(triangles.begin(), triangles.end()), int32_t(expected.size()) - 1);
            EXPECT_EQ(triangles[0], 0);
            EXPECT_EQ(triangles[6], 4);
            // Shaped kinds report their bounds; sprites none.
            EXPECT_TRUE(BatchNear(entries[0]->boundsExtents, Vector3(0, 0, 0)));
            for (size_t k = 1; k < 4; ++k)
            {
                EXPECT_TRUE(BatchNear(entries[k]->boundsCenter, centres[k])) << k;
                EXPECT_TRUE(BatchNear(entries[k]->boundsExtents, extents[k])) << k;
                EXPECT_GT(entries[k]->boundsExtents.x, 0.0f) << k;
            }
            EXPECT_TRUE(Errors().empty());
        });
}

// Gives one entry a matrix that differs from its own rotation, to show which of the two turns the
// lighting data.
TEST_F(BatcherTest, NormalsAndTangentsTurnOnlyByTheEntrysOwnRotation)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* lit = QuadDefinition("lit");
            lit->vertexNormals = ArrayOf<Vector3>({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
            lit->vertexTangents = ArrayOf<CorvaEngine::Vector4>({{1, 0, 0, -1}, {1, 0, 0, -1}, {1, 0, 0, -1}, {1, 0, 0, -1}});
            PixSpriteCollectionData* collection = NewCollection({lit, QuadDefinition("plain")});
            PixBatchedSprite* turned = Entry(collection, 0);
            // The quarter turn about y brings the normal onto the x axis. Using the matrix instead
            // would carry it on to the y axis, so the normal tells the two apart. The tangent
            // lands on z, which a turn about z leaves alone.
            turned->rotation = Quaternion::Euler(0, 90, 0);
            // The matrix turns about z too (a parent's turn); the normals ignore it.
            turned->relativeMatrix = Matrix4x4::TRS(Vector3(0, 0, 0), Quaternion::Euler(0, 0, 90), Vector3(1, 1, 1)) *
                                     Matrix4x4::TRS(Vector3(0, 0, 0), turned->rotation, Vector3(1, 1, 1));
            PixStaticSpriteBatcher* batcher = NewBatcher({turned, Entry(collection, 1)});
            const auto normals = Channel<3>(batcher->mesh.Get(), kShaderChannelNormal);
            const auto tangents = Channel<4>(batcher->mesh.Get(), kShaderChannelTangent);
            ASSERT_EQ(normals.size(), 8u);
            const Vector3 n = turned->rotation * Vector3(0, 0, -1);
            const Vector3 t = turned->rotation * Vector3(1, 0, 0);
            for (int j = 0; j < 4; ++j)
            {
                EXPECT_TRUE(BatchNear(Vector3(normals[j][0], normals[j][1], normals[j][2]), n)) << j;
                EXPECT_TRUE(BatchNear(Vector3(tangents[j][0], tangents[j][1], tangents[j][2]), t)) << j;
                // The fourth tangent component is a handedness sign, not a direction, so it has to
                // come through the rotation unchanged.
                EXPECT_FLOAT_EQ(tangents[j][3], -1.0f);
            }
            // The plain sprite's vertices get zero normals.
            for (int j = 4; j < 8; ++j)
                EXPECT_TRUE(BatchNear(Vector3(normals[j][0], normals[j][1], normals[j][2]), Vector3(0, 0, 0))) << j;
        });
}

// Bakes a sprite and a two-letter text together and recomputes the expected text colours from the
// raw layout, step by step, for a plain, a premultiplied and a channel-packed font.
TEST_F(BatcherTest, TextEntriesTakeTheirColoursAndGradientsAsASecondUvSet)
{
    struct Case
    {
        const char* what;
        bool premultiplied, channelPacked, gradients;
    };
    for (const Case& c : {Case{"plain", false, false, false}, Case{"premultiplied", true, false, true},
                          Case{"channel packed", false, true, false}})
        Guarded(
            [&]
            {
                PixFontData* font = NewFont();
                font->premultipliedAlpha = c.premultiplied;
                font->channelPacked = c.channelPacked;
                if (c.gradients)
                {
                    font->hasTextureGradients = true;
                    font->gradientCount = 1;
                    // Every character gets gradient coordinates, so the result does not depend on
                    // which letters the text uses. The first corner's x is 0.1, which lets the
                    // check below recognise real data by its being non-zero.
                    for (int32_t g = 0; g < 128; ++g)
                        font->characters->GetData()[g]->gradientUvs =
                            ArrayOf<Vector2>({{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}});
                }
                PixTextMeshData* settings = Settings(2);
                settings->font = font;
                settings->color = CorvaEngine::Color(0.5f, 0.25f, 1.0f, 0.5f);
                settings->bottomColor = CorvaEngine::Color(1.0f, 0.0f, 0.0f, 1.0f);
                settings->useBottomColor = true;
                PixSpriteCollectionData* quads = TenQuads();
                PixBatchedSprite* text = Entry(nullptr, 0, PixBatchedSpriteType::TextMesh);
                text->textMeshIndex = 0;
                text->set_Text(Text("AB"));
                PixStaticSpriteBatcher* batcher = NewBatcher({Entry(quads, 0), text},
                                                             [&](PixStaticSpriteBatcher* b)
                                                             { b->textMeshSettings = ArrayOf<PixTextMeshData*>({settings}); });
                const std::vector<ColorRGBA32> colours = Colours(batcher->mesh.Get());
                // Four vertices for the sprite and four for each of the two letters; the text
                // therefore starts at vertex 4.
                ASSERT_EQ(colours.size(), 12u) << c.what;
                // What the layout wrote, before the pass.
                const Layout layout = Fill(settings, font->GetActiveData(), U16("AB"));
                for (int32_t j = 0; j < 8; ++j)
                {
                    const Color32 g = layout.C(j);
                    ColorRGBA32 want{g.r, g.g, g.b, g.a};
                    // Channel-packed fonts keep the layout's colours as they are. For the others
                    // the text colour is multiplied in afterwards.
                    if (!c.channelPacked)
                    {
                        // Colour components are cut off, not rounded: 0.5 * 255 = 127.5 gives 127
                        // and 0.25 * 255 = 63.75 gives 63. The first two vertices of a letter take
                        // the main colour, the other two the bottom colour.
                        const Color32 top(127, 63, 255, 127), bottom(255, 0, 0, 255);
                        const Color32 k = j % 4 <= 1 ? top : bottom;
                        want = ColorRGBA32{uint8_t(g.r * k.r / 255), uint8_t(g.g * k.g / 255),
                                           uint8_t(g.b * k.b / 255), uint8_t(g.a * k.a / 255)};
                        // Premultiplying comes after the tint and uses the tinted alpha, again
                        // with integer division. For a white layout colour the top tint (127, 63,
                        // 255, 127) becomes (63, 31, 127, 127). Doing it in another order could
                        // shift values by one.
                        if (c.premultiplied)
                            want = ColorRGBA32{uint8_t(want.r * want.a / 255), uint8_t(want.g * want.a / 255),
                                               uint8_t(want.b * want.a / 255), want.a};
                    }
                    const ColorRGBA32 got = colours[size_t(4 + j)];
                    EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == want.a)
                        << c.what << " vertex " << j << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b)
                        << " " << int(got.a) << " want " << int(want.r) << " " << int(want.g) << " " << int(want.b)
                        << " " << int(want.a);
                }
                if (!c.channelPacked && !c.premultiplied)
                {
                    EXPECT_EQ(colours[4].r, 127) << "0.5 of 255 truncates";
                }
                // The second uv set exists only when a font with gradients is in the batch. Once
                // it exists it covers the whole mesh, so the sprite's vertices need values too,
                // and those are zero.
                EXPECT_EQ(NativeMesh(batcher->mesh.Get()).HasChannel(kShaderChannelTexCoord1), c.gradients) << c.what;
                if (c.gradients)
                {
                    const auto second = Channel<2>(batcher->mesh.Get(), kShaderChannelTexCoord1);
                    for (int j = 0; j < 4; ++j)
                        EXPECT_TRUE(second[j][0] == 0.0f && second[j][1] == 0.0f) << "sprite vertex " << j;
                    EXPECT_NE(second[4][0], 0.0f);
                }
                // The text draws with its font's material after the sprite's.
                const std::vector<Material*> materials = SharedMaterials(batcher);
                ASSERT_EQ(materials.size(), 2u);
                EXPECT_EQ(materials[1], NativeMaterial(font->materialInstance.Get()));
            });
}

// Flattening treats the two meshes differently: drawn vertices all end at z = 0, while collider
// shapes lose only their offset in depth and keep their thickness.
TEST_F(BatcherTest, FlattenDepthZeroesVerticesAndOnlyTheColliderTranslation)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* boxed = QuadDefinition("boxed");
            boxed->colliderKind = PixSpriteColliderKind::Box;
            // The first point is the box's centre and the second its half size, so this box
            // reaches 2 to either side in depth.
            boxed->colliderPoints = ArrayOf<Vector3>({{0, 0, 0}, {1, 0.5f, 2}});
            PixSpriteCollectionData* collection = NewCollection({boxed});
            PixBatchedSprite* entry = Entry(collection, 0, PixBatchedSpriteType::Sprite, Vector3(1, 1, 5));
            entry->rotation = Quaternion::Euler(30, 0, 0);
            entry->relativeMatrix = Matrix4x4::TRS(entry->position, entry->rotation, Vector3(1, 1, 1));
            // Both flags are set, so the batch is flattened and also gets colliders.
            PixStaticSpriteBatcher* batcher = NewBatcher(
                {entry}, [](PixStaticSpriteBatcher* b) { b->flags = PixStaticSpriteBatcherFlags(1 | 2); });
            for (const Vector3f& v : Vertices(batcher->mesh.Get()))
                EXPECT_EQ(v.z, 0.0f);
            ASSERT_TRUE(batcher->colliderMesh);
            const std::vector<Vector3f> box = Vertices(batcher->colliderMesh.Get());
            ASSERT_EQ(box.size(), 8u);
            float lowest = 1e9f, highest = -1e9f;
            for (const Vector3f& v : box)
            {
                lowest = std::min(lowest, v.z);
                highest = std::max(highest, v.z);
            }
            // The box keeps its turned depth about 0, not about 5.
            EXPECT_NEAR(lowest + highest, 0.0f, 1e-4f);
            // Turned by 30 degrees about x, the half depth is 2 * cos 30 + 0.5 * sin 30, about
            // 1.98. A flattened box would give 0 here.
            EXPECT_GT(highest, 1.0f);
        });
}

// With no 2D shape in the batch, the boxes of all entries are merged into one collider mesh on a
// single MeshCollider, and an edge collider already on the object is removed.
TEST_F(BatcherTest, AllThreeDimensionalEntriesShareOneMeshCollider)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* boxed = QuadDefinition("boxed");
            boxed->colliderKind = PixSpriteColliderKind::Box;
            boxed->colliderPoints = ArrayOf<Vector3>({{0, 0, 0}, {1, 0.5f, 1}});
            PixSpriteCollectionData* collection = NewCollection({boxed, QuadDefinition("plain")});
            PixBatchedSprite* tiled = Entry(collection, 1, PixBatchedSpriteType::TiledSprite, Vector3(5, 0, 0));
            tiled->dimensions = Vector2(200, 100);
            // Without this flag a tiled entry gets no box; its box comes from its own bounds and
            // not from the definition, which has no collider here.
            tiled->SetFlag(PixBatchedSpriteFlags::CreateBoxCollider, true);
            PixStaticSpriteBatcher* batcher =
                NewBatcher({Entry(collection, 0), tiled, Entry(collection, 1)}, {},
                           [&](GameObject& gameObject) { AddComponent(gameObject, &TypeRecords::EdgeCollider2D); });
            GameObject& object = NativeObject(batcher);
            EXPECT_EQ(Natives<MeshCollider>(object).size(), 1u);
            EXPECT_TRUE(Natives<EdgeCollider2D>(object).empty());
            ASSERT_TRUE(batcher->colliderMesh);
            // Two boxes of 8 corners and 12 triangles each: 16 vertices and 72 indices. The third
            // entry has no collider shape and adds nothing.
            EXPECT_EQ(Vertices(batcher->colliderMesh.Get()).size(), 16u);
            EXPECT_EQ(Triangles(batcher->colliderMesh.Get()).size(), 72u);
            EXPECT_EQ(Natives<MeshCollider>(object)[0]->GetSharedMeshID(),
                      NativeMesh(batcher->colliderMesh.Get()).GetInstanceID());
            // The tiled box sits on the tiled entry's bounds, moved with it.
            float right = -1e9f;
            for (const Vector3f& v : Vertices(batcher->colliderMesh.Get()))
                right = std::max(right, v.x);
            // The bake fills in the tiled entry's bounds relative to the entry, so its x of 5 is
            // added here. The other box ends at x = 1 and cannot be the rightmost.
            EXPECT_NEAR(right, 5 + tiled->boundsCenter.x + tiled->boundsExtents.x, 1e-4f);
        });
}

// A single definition with 2D physics switches the whole batch over: the box of the other entry,
// which is not marked as 2D, becomes an edge outline too, and no collider mesh is made.
TEST_F(BatcherTest, OneTwoDimensionalEntryTurnsEveryShapeIntoEdgeColliders)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* boxed = QuadDefinition("boxed");
            boxed->colliderKind = PixSpriteColliderKind::Box;
            boxed->colliderPoints = ArrayOf<Vector3>({{0, 0, 0}, {1, 0.5f, 1}});
            PixSpriteDefinition* outlined = QuadDefinition("outlined");
            outlined->colliderKind = PixSpriteColliderKind::Mesh;
            outlined->physicsKind = PixSpritePhysicsKind::Physics2D;
            auto path = [](std::vector<Vector2> points)
            {
                auto* p = static_cast<PixSpriteColliderPath*>(PixSpriteColliderPath::StaticClass()->New());
                p->points = ArrayOf<Vector2>(points);
                return p;
            };
            outlined->polygonShapes2D = ArrayOf<PixSpriteColliderPath*>(
                {path({{0, 0}, {1, 0}, {1, 1}}), path({{2, 0}, {3, 0}, {3, 1}, {2, 1}})});
            outlined->edgeShapes2D = ArrayOf<PixSpriteColliderPath*>({path({{0, 0}, {0, 2}})});
            PixSpriteCollectionData* collection = NewCollection({boxed, outlined});
            PixStaticSpriteBatcher* batcher =
                NewBatcher({Entry(collection, 0, PixBatchedSpriteType::Sprite, Vector3(10, 0, 0)),
                            Entry(collection, 1, PixBatchedSpriteType::Sprite, Vector3(0, 20, 0))},
                           [](PixStaticSpriteBatcher* b) { b->scale = Vector3(2, 1, 1); },
                           [&](GameObject& gameObject)
                           {
                               // Starts with a mesh collider that must go and asks for more edge
                               // colliders than the four shapes need, so the final count also
                               // covers removal.
                               AddComponent(gameObject, &TypeRecords::MeshCollider);
                               for (int i = 0; i < 6; ++i)
                                   AddComponent(gameObject, &TypeRecords::EdgeCollider2D);
                           });
            GameObject& object = NativeObject(batcher);
            EXPECT_TRUE(Natives<MeshCollider>(object).empty());
            EXPECT_FALSE(batcher->colliderMesh);
            const std::vector<EdgeCollider2D*> edges = Natives<EdgeCollider2D>(object);
            ASSERT_EQ(edges.size(), 4u) << "one box, one edge outline, two polygons; the surplus destroyed";
            // Colliders follow entry order, and within an entry the open edges come before the
            // polygons. The box runs from 10 - 1 to 10 + 1 in x before the batch scale doubles it
            // to 18 and 22; y is not scaled.
            const auto& box = edges[0]->GetPoints();
            ASSERT_EQ(box.size(), 5u);
            EXPECT_FLOAT_EQ(box[0].x, 2 * (10 - 1));
            EXPECT_FLOAT_EQ(box[0].y, -0.5f);
            EXPECT_FLOAT_EQ(box[2].x, 2 * (10 + 1));
            EXPECT_FLOAT_EQ(box[2].y, 0.5f);
            // An edge collider is an open line, so a closed shape repeats its first point: five
            // points for a box, four for a triangle. Open edges stay as given, with two points.
            EXPECT_TRUE(box[4].x == box[0].x && box[4].y == box[0].y);
            const auto& open = edges[1]->GetPoints();
            ASSERT_EQ(open.size(), 2u);
            // The path's end at y = 2 plus the entry's y of 20.
            EXPECT_FLOAT_EQ(open[1].y, 22.0f);
            const auto& triangle = edges[2]->GetPoints();
            ASSERT_EQ(triangle.size(), 4u);
            EXPECT_TRUE(triangle[3].x == triangle[0].x && triangle[3].y == triangle[0].y);
            EXPECT_EQ(edges[3]->GetPoints().size(), 5u);
            // The second polygon's corner (3, 0), doubled in x by the batch scale.
            EXPECT_FLOAT_EQ(edges[3]->GetPoints()[1].x, 6.0f);
        });
}

// With generation switched off the batcher clears away colliders, but only when a mesh collider
// comes first on the object. A BoxCollider ahead of it marks the colliders as belonging to
// something else, and then both stay.
TEST_F(BatcherTest, WithoutGenerateColliderTheCollidersGoUnlessAnotherColliderOwnsTheObject)
{
    struct Case
    {
        const char* what;
        bool otherFirst;
    };
    for (const Case& c : {Case{"mesh collider first", false}, Case{"another collider first", true}})
        Guarded(
            [&]
            {
                PixSpriteDefinition* boxed = QuadDefinition("boxed");
                boxed->colliderKind = PixSpriteColliderKind::Box;
                boxed->colliderPoints = ArrayOf<Vector3>({{0, 0, 0}, {1, 0.5f, 1}});
                PixSpriteCollectionData* collection = NewCollection({boxed});
                PixStaticSpriteBatcher* batcher = NewBatcher(
                    {Entry(collection, 0)}, [](PixStaticSpriteBatcher* b) { b->flags = PixStaticSpriteBatcherFlags(0); },
                    [&](GameObject& gameObject)
                    {
                        // The engine keeps 2D colliders off objects with 3D ones.
                        if (c.otherFirst)
                            AddComponent(gameObject, &TypeRecords::BoxCollider);
                        AddComponent(gameObject, &TypeRecords::MeshCollider);
                        if (!c.otherFirst)
                            AddComponent(gameObject, &TypeRecords::EdgeCollider2D);
                    });
                GameObject& object = NativeObject(batcher);
                EXPECT_EQ(Natives<MeshCollider>(object).size(), c.otherFirst ? 1u : 0u) << c.what;
                EXPECT_TRUE(Natives<EdgeCollider2D>(object).empty()) << c.what;
                EXPECT_EQ(Natives<BoxCollider>(object).size(), c.otherFirst ? 1u : 0u) << c.what;
                EXPECT_FALSE(batcher->colliderMesh) << c.what;
            });
}

// The entry's colour is changed without telling the batcher, so the vertex colours show whether a
// rebuild took place.
TEST_F(BatcherTest, SetFlagRebuildsOnlyOnAChange)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection = TenQuads();
            PixBatchedSprite* entry = Entry(collection, 0, PixBatchedSpriteType::Sprite, Vector3(0, 0, 3));
            PixStaticSpriteBatcher* batcher = NewBatcher({entry});
            CorvaEngine::Mesh* mesh = batcher->mesh.Get();
            entry->color = CorvaEngine::Color(1, 0, 0, 1);
            // The batch is static: a changed source shows only after a rebuild.
            batcher->SetFlag(PixStaticSpriteBatcherFlags::GenerateCollider, true);
            EXPECT_EQ(Colours(mesh)[0].g, 255);
            EXPECT_EQ(Vertices(mesh)[0].z, 3.0f);
            batcher->SetFlag(PixStaticSpriteBatcherFlags::FlattenDepth, true);
            // A rebuild refills the existing mesh object, so the pointer taken before stays valid
            // and can be used to read the new content.
            EXPECT_EQ(batcher->mesh.Get(), mesh);
            EXPECT_EQ(Colours(mesh)[0].g, 0);
            EXPECT_EQ(Vertices(mesh)[0].z, 0.0f);
            EXPECT_TRUE(batcher->CheckFlag(PixStaticSpriteBatcherFlags::FlattenDepth));
        });
}

// Covers both halves of stored batches: a normal bake notes where its material came from, and a
// batch stored with the scene uses that note to find the right material at wake without building a
// mesh.
TEST_F(BatcherTest, AStoredBatchTakesThePlatformMaterialInstanceAndBakesNothing)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection = NewCollection({QuadDefinition("a"), QuadDefinition("b")}, 2);
            collection->definitions->GetData()[1]->materialIndex = 1;
            collection->instantiateMaterials = true;
            // A bake records the last sprite entry's material source.
            PixStaticSpriteBatcher* baked = NewBatcher({Entry(collection, 0), Entry(collection, 1)});
            EXPECT_EQ(baked->materialSourceCollection.Get(), collection);
            EXPECT_EQ(baked->materialSourceIndex, 1);
            EXPECT_TRUE(baked->materialSourceNeedsInstance);
            // The instances are read only after the first batcher has baked, and the second
            // batcher's expected material is taken from the same array.
            for (int32_t i = 0; i < collection->materialInstances->GetLength(); ++i)
                Adopt(collection->materialInstances->GetData()[i]);

            PixStaticSpriteBatcher* stored = NewBatcher({Entry(collection, 0)},
                                                        [&](PixStaticSpriteBatcher* b)
                                                        {
                                                            // The single entry names sprite 0 while the recorded
                                                            // source index is 1. Finding material 1 on the
                                                            // renderer shows that the recorded source decides
                                                            // and not the entry list.
                                                            b->meshStoredWithScene = true;
                                                            b->materialSourceCollection = collection;
                                                            b->materialSourceNeedsInstance = true;
                                                            b->materialSourceIndex = 1;
                                                        });
            EXPECT_FALSE(stored->mesh);
            const std::vector<Material*> materials = SharedMaterials(stored);
            ASSERT_EQ(materials.size(), 1u);
            EXPECT_EQ(materials[0], NativeMaterial(collection->materialInstances->GetData()[1]));
            EXPECT_NE(materials[0], NativeMaterial(collection->materials->GetData()[1]));
        });
}

// The batcher owns the meshes it bakes, so they have to go with it; the object it sits on is not
// destroyed here.
TEST_F(BatcherTest, DestroyingTheBatcherFreesBothMeshes)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* boxed = QuadDefinition("boxed");
            boxed->colliderKind = PixSpriteColliderKind::Box;
            boxed->colliderPoints = ArrayOf<Vector3>({{0, 0, 0}, {1, 0.5f, 1}});
            PixStaticSpriteBatcher* batcher = NewBatcher({Entry(NewCollection({boxed}), 0)});
            // Both pointers are fetched before the destruction, since the batcher's fields should
            // not be read afterwards.
            CorvaEngine::Mesh* mesh = batcher->mesh.Get();
            CorvaEngine::Mesh* colliderMesh = batcher->colliderMesh.Get();
            ASSERT_TRUE(CorvaEngine::Object::IsAlive(mesh));
            ASSERT_TRUE(CorvaEngine::Object::IsAlive(colliderMesh));
            EXPECT_EQ(int32_t(mesh->get_hideFlags()), 52);
            EXPECT_EQ(int32_t(colliderMesh->get_hideFlags()), 52);
            CorvaEngine::Object::DestroyImmediate(batcher);
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(mesh));
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(colliderMesh));
        });
}

// Mixes one drawable entry with several that cannot be drawn, each for a different reason. The bad
// ones must add no geometry and raise no gap in the indices, and must still stay in the list so
// that entry indices held elsewhere keep their meaning.
TEST_F(BatcherTest, EntriesThatCannotBeDrawnKeepTheirPlaceAndMateriallessRunsTheirSlot)
{
    Guarded(
        [&]
        {
            CorvaEngine::Material* a = QueuedMaterial("A", 2000);
            PixSpriteCollectionData* onA = QuadOn(a, "OnA");
            PixSpriteCollectionData* bare = NewCollection({QuadDefinition("bare")}, 1, "Bare");
            bare->materials->GetData()[0] = nullptr;
            bare->definitions->GetData()[0]->material = nullptr;
            PixFontData* font = NewFont();
            PixTextMeshData* settings = Settings(2);
            settings->font = font;
            PixBatchedSprite* noFont = Entry(nullptr, 0, PixBatchedSpriteType::TextMesh);
            // Three ways a lookup can fail: settings without a font here, a settings index of 7
            // with only two settings below, and sprite id 40 in a collection of one.
            noFont->textMeshIndex = 1;
            PixBatchedSprite* outside = Entry(nullptr, 0, PixBatchedSpriteType::TextMesh);
            outside->textMeshIndex = 7;
            PixBatchedSprite* noDefinition = Entry(onA, 40);
            PixBatchedSprite* unknownKind = Entry(onA, 0);
            // A type value outside the ones handled is skipped as well, even though its collection
            // and sprite are valid.
            unknownKind->type = PixBatchedSpriteType(9);
            PixBatchedSprite* drawable = Entry(onA, 0, PixBatchedSpriteType::Sprite, Vector3(5, 0, 0));
            PixStaticSpriteBatcher* batcher =
                NewBatcher({Entry(bare, 0), noFont, outside, noDefinition, unknownKind, drawable},
                           [&](PixStaticSpriteBatcher* b)
                           {
                               auto* noFontSettings = Settings(2);
                               b->textMeshSettings = ArrayOf<PixTextMeshData*>({settings, noFontSettings});
                           });
            // The material-less first run keeps its quad and an empty slot.
            ASSERT_EQ(batcher->entries->GetLength(), 6);
            const std::vector<Vector3f> vertices = Vertices(batcher->mesh.Get());
            ASSERT_EQ(vertices.size(), 8u);
            // The drawable quad follows directly after the first one, at vertex 4, and its left
            // edge is 5 - 1 = 4.
            EXPECT_NEAR(vertices[4].x, 4.0f, 1e-5f);
            const std::vector<Material*> materials = SharedMaterials(batcher);
            ASSERT_EQ(materials.size(), 2u);
            // The slot for the missing material must remain: without it, material A would move to
            // slot 0 and be drawn on the wrong submesh.
            EXPECT_EQ(materials[0], nullptr);
            EXPECT_EQ(materials[1], NativeMaterial(a));
            EXPECT_EQ(SubmeshIndexCounts(batcher->mesh.Get()), (std::vector<int32_t>{6, 6}));
        });
}

// Entry 0 names a parent outside the list, entries 1 and 2 name each other, and entry 3 hangs from
// the loop without being part of it. Following the parents without a check for loops would never
// end.
TEST_F(BatcherTest, ParentsOutsideTheListOrInALoopBecomeRootsLoggedOnce)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection = TenQuads();
            std::vector<PixBatchedSprite*> entries;
            for (int i = 0; i < 4; ++i)
                entries.push_back(Entry(collection, 0, PixBatchedSpriteType::Sprite, Vector3(float(i), 0, 0)));
            entries[0]->parentId = 9;
            entries[1]->parentId = 2;
            entries[2]->parentId = 1;
            entries[3]->parentId = 2;
            PixStaticSpriteBatcher* batcher =
                NewBatcher(entries, [](PixStaticSpriteBatcher* b) { b->version = 2; });
            const std::vector<std::string> errors = TakeErrors();
            ASSERT_EQ(errors.size(), 1u);
            // One message covers the loop, although two entries take part in it; the out-of-range
            // parent brings no message of its own.
            EXPECT_NE(errors[0].find("loop"), std::string::npos);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(entries[size_t(i)]->parentId, -1) << i;
                EXPECT_TRUE(BatchNear(entries[size_t(i)]->relativeMatrix.MultiplyPoint(Vector3()), Vector3(float(i), 0, 0)));
            }
            EXPECT_EQ(entries[3]->parentId, 2);
            // Only members of the loop are cut loose. Entry 3 keeps its parent, now a root at x =
            // 2, and ends at 2 + 3 = 5.
            EXPECT_TRUE(BatchNear(entries[3]->relativeMatrix.MultiplyPoint(Vector3()), Vector3(5, 0, 0)));
            EXPECT_EQ(Vertices(batcher->mesh.Get()).size(), 16u);
        });
}

// Checks that a batch too large for a mesh is reported once and leaves an empty mesh behind
// instead of a partly filled one.
TEST_F(BatcherTest, ABakeBeyondTheMeshLimitLeavesTheMeshEmpty)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            // Space is counted from the settings' capacity, not from the text, which is never set
            // here: 20000 letters at 4 vertices plus the sprite's 4 make the 80004 named in the
            // error.
            PixTextMeshData* settings = Settings(20000);
            settings->font = font;
            PixBatchedSprite* text = Entry(nullptr, 0, PixBatchedSpriteType::TextMesh);
            text->textMeshIndex = 0;
            PixStaticSpriteBatcher* batcher = NewBatcher({Entry(TenQuads(), 0), text},
                                                         [&](PixStaticSpriteBatcher* b)
                                                         { b->textMeshSettings = ArrayOf<PixTextMeshData*>({settings}); });
            const std::vector<std::string> errors = TakeErrors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("80004"), std::string::npos) << errors[0];
            EXPECT_TRUE(Vertices(batcher->mesh.Get()).empty());
            EXPECT_EQ(NativeMesh(batcher->mesh.Get()).GetSubMeshCount() <= 1u, true);
        });
}
} // namespace
} // namespace SpriteToolkitTests
