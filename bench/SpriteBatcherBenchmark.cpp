// Baking 2,000 mixed toolkit entries (simple, tiled, sliced and clipped
// sprites, a quarter each, over one material) with the static batcher,
// against a hand-written loop that calls the same geometry writers per
// entry, transforms their arrays and concatenates them into the same kind
// of mesh. The ratio (aim: at most 1.5x) is printed after the run.

#include "bench/BenchmarkSupport.h"

#include "Game/Scripts/GameScriptsImage.h"
#include "Game/SpriteToolkit/Batching/PixStaticSpriteBatcher.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
using CorvaEngine::Color32;
using CorvaEngine::Matrix4x4;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using PixToolkit::PixBatchedSprite;
using PixToolkit::PixBatchedSpriteType;
using PixToolkit::PixSpriteCollectionData;
using PixToolkit::PixSpriteDefinition;
using PixToolkit::PixSpriteGeometry;
using PixToolkit::PixStaticSpriteBatcher;

// A multiple of four, so each of the four sprite types gets exactly 500 entries.
constexpr int32_t kEntries = 2000;

// Attaches a MonoBehaviour bound to T's class and returns its managed instance, or null if the
// component could not be added. The downcast holds because a MonoBehaviour is the type asked for.
template <class T> T* AddScript(GameObject& gameObject)
{
    core::string error;
    Corva::Component* added =
        AddComponent(gameObject, &TypeRecords::MonoBehaviour,
                     reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(T::StaticClass())), &error);
    return added != nullptr ? static_cast<T*>(static_cast<MonoBehaviour*>(added)->GetInstance()) : nullptr;
}

PixSpriteDefinition* Quad()
{
    auto* definition = static_cast<PixSpriteDefinition*>(PixSpriteDefinition::StaticClass()->New());
    definition->name = System::String::New("quad");
    // A two-by-two quad centred on the origin. The bounds below agree with it: the centre first,
    // then the full size (2, 2, 0). Change the corners and both bounds arrays together.
    const Vector3 positions[4] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    definition->vertexPositions = Nakri::Array<Vector3>::NewCopying(4, positions, 4);
    const Vector2 uvs[4] = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
    definition->vertexUvs = Nakri::Array<Vector2>::NewCopying(4, uvs, 4);
    const Vector3 bounds[2] = {{0, 0, 0}, {2, 2, 0}};
    definition->meshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
    definition->untrimmedMeshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
    // At 0.01 units per texel, the quad's two units span 200 texels.
    definition->unitsPerTexel = Vector2(0.01f, 0.01f);
    return definition;
}

// Static data is scanned: the scene's managed objects stay alive.
struct Scene
{
    PixSpriteCollectionData* collection = nullptr;
    PixStaticSpriteBatcher* batcher = nullptr;
    Nakri::Array<PixBatchedSprite*>* entries = nullptr;
    CorvaEngine::Mesh* handMesh = nullptr;
};
Scene g_Scene;

// Builds all that the benchmarks read from g_Scene. Returns false if a script cannot be attached
// or if activating the batcher leaves it without a mesh.
bool StartScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Both image names are listed before AfterLoad runs, so that it finds them.
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kGameScriptsImageName));
    mono->AfterLoad(0);

    GameObject* holder = CreateGameObject("Atlas", "Transform", nullptr);
    g_Scene.collection = AddScript<PixSpriteCollectionData>(*holder);
    if (g_Scene.collection == nullptr)
        return false;
    g_Scene.collection->definitions = Nakri::Array<PixSpriteDefinition*>::New(1);
    g_Scene.collection->definitions->GetData()[0] = Quad();

    g_Scene.entries = Nakri::Array<PixBatchedSprite*>::New(kEntries);
    for (int32_t i = 0; i < kEntries; ++i)
    {
        auto* entry = static_cast<PixBatchedSprite*>(PixBatchedSprite::StaticClass()->New());
        // Cycles through the type values 1 to 4, so the types are interleaved and not grouped in
        // blocks.
        entry->type = PixBatchedSpriteType(1 + i % 4);
        entry->spriteCollection = g_Scene.collection;
        // A grid 50 entries wide and 40 high: entry 123 sits at (23, 2).
        entry->position = Vector3(float(i % 50), float(i / 50), 0);
        // Built from the position just set, so the order matters. Rotation and scale keep the
        // values a new entry starts with.
        entry->relativeMatrix = Matrix4x4::TRS(entry->position, entry->rotation, entry->localScale);
        entry->dimensions = Vector2(150, 150);
        // Borders and clip are set on every entry whatever its type, and the hand-written loop
        // reads them only for sliced and clipped ones. Borders of a quarter on each side leave the
        // middle half, and the clip ends at half the width.
        entry->set_BorderBottomLeft(Vector2(0.25f, 0.25f));
        entry->set_BorderTopRight(Vector2(0.25f, 0.25f));
        entry->set_ClipTopRight(Vector2(0.5f, 1));
        g_Scene.entries->GetData()[i] = entry;
    }
    GameObject* batchObject = CreateGameObject("Batch", "Transform", nullptr);
    // The object stays inactive while the script is attached and filled in, so the script does not
    // wake until SetActive(true), when its version, flags and entries are already in place.
    batchObject->SetActive(false);
    g_Scene.batcher = AddScript<PixStaticSpriteBatcher>(*batchObject);
    if (g_Scene.batcher == nullptr)
        return false;
    g_Scene.batcher->version = PixStaticSpriteBatcher::CurrentVersion;
    g_Scene.batcher->flags = PixToolkit::PixStaticSpriteBatcherFlags(0);
    g_Scene.batcher->entries = g_Scene.entries;
    batchObject->SetActive(true);
    g_Scene.handMesh = static_cast<CorvaEngine::Mesh*>(CorvaEngine::Mesh::StaticClass()->New());
    g_Scene.handMesh->Construct();
    // Nothing here calls Rebuild, so a mesh at this point shows that activation baked the batch.
    return static_cast<bool>(g_Scene.batcher->mesh);
}

void BM_BatcherBake(benchmark::State& state)
{
    // The entries do not change between passes, so every iteration bakes the same batch in full.
    for (auto _ : state)
        g_Scene.batcher->Rebuild();
}
BENCHMARK(BM_BatcherBake)->Unit(benchmark::kMicrosecond);

// The same geometry by hand: each entry's writers into arrays of its own,
// then transformed and appended to the combined arrays of one mesh.
void BM_HandWrittenBake(benchmark::State& state)
{
    PixSpriteDefinition* d = g_Scene.collection->definitions->GetData()[0];
    const Vector3 one(1, 1, 1);
    for (auto _ : state)
    {
        // The vectors start empty on each pass, so their growth is part of the measured time, as
        // are the arrays made for each entry.
        std::vector<Vector3> positions;
        std::vector<Vector2> uvs;
        std::vector<Color32> colours;
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < kEntries; ++i)
        {
            PixBatchedSprite* e = g_Scene.entries->GetData()[i];
            int32_t nv = 0, ni = 0;
            Vector3 centre, extents;
            // The entry's offset into the combined mesh, taken before its vertices are appended.
            // After a single four-vertex sprite, for example, the next entry starts at 4.
            const int32_t first = int32_t(positions.size());
            // The first switch only counts, so that the arrays can be made to size. The second
            // must pass the same definition, dimensions and flag, or the writers would not match
            // the arrays.
            switch (e->type)
            {
            case PixBatchedSpriteType::Sprite:
                PixSpriteGeometry::CountSimpleGeometry(nv, ni, d);
                break;
            case PixBatchedSpriteType::TiledSprite:
                PixSpriteGeometry::CountTiledGeometry(nv, ni, d, e->dimensions);
                break;
            case PixBatchedSpriteType::SlicedSprite:
                PixSpriteGeometry::CountSlicedGeometry(nv, ni, d, false);
                break;
            default:
                PixSpriteGeometry::CountClippedGeometry(nv, ni, d);
                break;
            }
            auto* p = Nakri::Array<Vector3>::New(nv);
            auto* uv = Nakri::Array<Vector2>::New(nv);
            auto* c = Nakri::Array<Color32>::New(nv);
            auto* ix = Nakri::Array<int32_t>::New(ni);
            switch (e->type)
            {
            case PixBatchedSpriteType::Sprite:
                // Every writer is given a scale of one, because baseScale is applied later, when
                // the vertices are transformed.
                PixSpriteGeometry::WriteSimpleGeometry(p, uv, nullptr, nullptr, 0, d, one);
                PixSpriteGeometry::WriteSimpleIndices(ix, 0, first, d);
                break;
            case PixBatchedSpriteType::TiledSprite:
                // centre and extents are not read afterwards, since the finished mesh recalculates
                // its own bounds.
                PixSpriteGeometry::WriteTiledGeometry(p, uv, 0, centre, extents, d, 0, one, e->dimensions, 0, 1);
                PixSpriteGeometry::WriteTiledIndices(ix, 0, first, d, e->dimensions);
                break;
            case PixBatchedSpriteType::SlicedSprite:
                PixSpriteGeometry::WriteSlicedGeometry(p, uv, 0, centre, extents, d, 0, one, e->dimensions,
                                                       e->get_BorderBottomLeft(), e->get_BorderTopRight(), 0, 1);
                PixSpriteGeometry::WriteSlicedIndices(ix, 0, first, d, false);
                break;
            default:
                PixSpriteGeometry::WriteClippedGeometry(p, uv, 0, centre, extents, d, one, e->get_ClipBottomLeft(),
                                                        e->get_ClipTopRight(), 0, 1);
                PixSpriteGeometry::WriteClippedIndices(ix, 0, first, d);
                break;
            }
            PixSpriteGeometry::WriteSpriteColors(c, 0, nv, e->color, e->alphaMultiplier, false);
            for (int32_t j = 0; j < nv; ++j)
            {
                // The scale goes on first and the matrix second, so the position is not scaled.
                // With unit scales and no rotation, the corner (-1, -1, 0) of the entry at (23, 2)
                // becomes (22, 1, 0).
                positions.push_back(e->relativeMatrix.MultiplyPoint(Vector3::Scale(p->GetData()[j], e->baseScale)));
                uvs.push_back(uv->GetData()[j]);
                colours.push_back(c->GetData()[j]);
            }
            // No rebasing is needed here, because the index writers were already given the entry's
            // first vertex.
            indices.insert(indices.end(), ix->GetData(), ix->GetData() + ni);
        }
        const int32_t nv = int32_t(positions.size()), ni = int32_t(indices.size());
        CorvaEngine::Mesh* mesh = g_Scene.handMesh;
        // Empties the mesh before refilling it, so old triangles never meet a new vertex array.
        // The vertices go in before the triangles that refer to them, and the bounds come last.
        mesh->Clear();
        mesh->set_vertices(Nakri::Array<Vector3>::NewCopying(nv, positions.data(), nv));
        mesh->set_uv(Nakri::Array<Vector2>::NewCopying(nv, uvs.data(), nv));
        mesh->set_colors32(Nakri::Array<Color32>::NewCopying(nv, colours.data(), nv));
        mesh->set_subMeshCount(1);
        mesh->SetTriangles(Nakri::Array<int32_t>::NewCopying(ni, indices.data(), ni), 0);
        mesh->RecalculateBounds();
    }
}
BENCHMARK(BM_HandWrittenBake)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "batcher / hand-written bake (<=1.5)", "BM_BatcherBake", "BM_HandWrittenBake");
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kGameScriptsImageName, &RegisterGameScriptsImage))
        return 1;
    // Resets the capabilities to their defaults before the device is installed and any mesh is
    // made.
    GetGraphicsCaps() = GraphicsCaps();
    RecordingGfxDevice device;
    // Without this, each bake's device calls would be logged, adding time and memory as the run
    // goes on.
    device.recording = false;
    // Installed before the scene, whose activation already builds a mesh. Being declared after the
    // device, it is also removed before the device is destroyed.
    ScopedGfxDevice installed(&device);
    // The benchmarks use g_Scene without null checks, so the run must not start unless the whole
    // scene was made.
    if (!StartScene())
    {
        std::fprintf(stderr, "the batch was not made\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
