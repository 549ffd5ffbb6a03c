// A forced build of a 128 x 128 map of two layers in 32 x 32 chunks (render
// meshes and 2D edge colliders), against a hand-written loop that writes
// the same quads into the same chunk meshes and the same outlines into the
// same edge colliders; and an incremental build after one SetTile against
// the forced one. The ratios (aims: at most 1.5x, and at most a tenth) are
// printed after the run.

#include "bench/BenchmarkSupport.h"

#include "Game/Scripts/GameScriptsImage.h"
#include "Game/SpriteToolkit/TileMap/PixTileMap.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
using CorvaEngine::Color;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using PixToolkit::PixSpriteCollectionData;
using PixToolkit::PixSpriteDefinition;
using PixToolkit::PixTileMap;
using PixToolkit::PixTileMapChunk;
using PixToolkit::PixTileMapData;

constexpr int32_t kMapSize = 128;
constexpr int32_t kChunkSize = 32;

template <class T> T* AddBenchScript(GameObject& gameObject)
{
    core::string error;
    Corva::Component* added =
        AddComponent(gameObject, &TypeRecords::MonoBehaviour,
                     reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(T::StaticClass())), &error);
    return added != nullptr ? static_cast<T*>(static_cast<MonoBehaviour*>(added)->GetInstance()) : nullptr;
}

PixSpriteDefinition* UnitTile(float u0)
{
    auto* definition = static_cast<PixSpriteDefinition*>(PixSpriteDefinition::StaticClass()->New());
    definition->name = System::String::New("tile");
    const Vector3 positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    definition->vertexPositions = Nakri::Array<Vector3>::NewCopying(4, positions, 4);
    const Vector2 uvs[4] = {{u0, 0}, {u0 + 0.5f, 0}, {u0, 1}, {u0 + 0.5f, 1}};
    definition->vertexUvs = Nakri::Array<Vector2>::NewCopying(4, uvs, 4);
    const Vector3 bounds[2] = {{0.5f, 0.5f, 0}, {1, 1, 0}};
    definition->meshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
    definition->untrimmedMeshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
    definition->physicsKind = PixToolkit::PixSpritePhysicsKind::Physics2D;
    definition->colliderKind = PixToolkit::PixSpriteColliderKind::Box;
    const Vector3 box[2] = {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f}};
    definition->colliderPoints = Nakri::Array<Vector3>::NewCopying(2, box, 2);
    return definition;
}

// Static data is scanned: the scene's managed objects stay alive.
struct TileScene
{
    PixTileMap* map = nullptr;
    // What the forced build wrote, per chunk: the hand-written loop writes
    // the same again.
    std::vector<PixTileMapChunk*> chunks;
    std::vector<std::vector<std::vector<Vector2>>> chains;
    bool toggle = false;
};
TileScene g_Tiles;

bool StartTileScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kGameScriptsImageName));
    mono->AfterLoad(0);
    if (GetIPhysics2D() == nullptr)
        SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());

    GameObject* holder = CreateGameObject("Atlas", "Transform", nullptr);
    auto* collection = AddBenchScript<PixSpriteCollectionData>(*holder);
    if (collection == nullptr)
        return false;
    collection->definitions = Nakri::Array<PixSpriteDefinition*>::New(2);
    collection->definitions->GetData()[0] = UnitTile(0.0f);
    collection->definitions->GetData()[1] = UnitTile(0.5f);
    // One page over an empty shader.
    auto* shader = static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    auto* material =
        static_cast<::Material*>(CreateObjectFromType(&TypeRecords::Material, 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->SetShader(shader);
    auto* page = static_cast<CorvaEngine::Material*>(GetOrCreateScriptingWrapper(material));
    collection->materials = Nakri::Array<CorvaEngine::Material*>::NewCopying(1, &page, 1);
    for (int32_t i = 0; i < 2; ++i)
        collection->definitions->GetData()[i]->material = page;

    auto* data = CorvaEngine::ScriptableObject::CreateInstance<PixTileMapData>();
    data->tileSize = Vector3(1, 1, 0);
    for (int32_t hash : {1, 2})
    {
        auto* settings = PixToolkit::PixTileMapNew<PixToolkit::PixTileMapLayerSettings>();
        settings->layerHash = hash;
        data->layerSettings->Add(settings);
    }
    GameObject* mapObject = CreateGameObject("Map", "Transform", nullptr);
    mapObject->SetActive(false);
    g_Tiles.map = AddBenchScript<PixTileMap>(*mapObject);
    if (g_Tiles.map == nullptr)
        return false;
    g_Tiles.map->spriteCollection = collection;
    g_Tiles.map->data = data;
    mapObject->SetActive(true);
    // The ground layer full, the second a pattern of walls and gaps.
    for (int32_t y = 0; y < kMapSize; ++y)
        for (int32_t x = 0; x < kMapSize; ++x)
        {
            g_Tiles.map->SetTile(x, y, 0, (x + y) % 2);
            if (x % 8 < 5 && y % 6 != 3)
                g_Tiles.map->SetTile(x, y, 1, 0);
        }
    g_Tiles.map->ForceBuild();
    for (int32_t layer = 0; layer < 2; ++layer)
        for (int32_t c = 0; c < g_Tiles.map->LayerAt(layer)->ChunkCount(); ++c)
        {
            PixTileMapChunk* chunk = g_Tiles.map->LayerAt(layer)->chunkGrid->chunks->GetData()[c];
            g_Tiles.chunks.push_back(chunk);
            std::vector<std::vector<Vector2>> chains;
            for (int32_t k = 0; k < chunk->edgeColliders->Count(); ++k)
            {
                const auto* edge =
                    static_cast<::EdgeCollider2D*>(GetCachedNativePointer((*chunk->edgeColliders)[k]));
                std::vector<Vector2> chain;
                for (const Vector2f& p : edge->GetPoints())
                    chain.emplace_back(p.x, p.y);
                chains.push_back(std::move(chain));
            }
            g_Tiles.chains.push_back(std::move(chains));
        }
    return !g_Tiles.chunks.empty() && !g_Tiles.chains[0].empty();
}

void BM_TileMapForcedBuild(benchmark::State& state)
{
    for (auto _ : state)
        g_Tiles.map->ForceBuild();
}
BENCHMARK(BM_TileMapForcedBuild)->Unit(benchmark::kMillisecond);

// The same quads into the same chunk meshes and the same outlines into the
// same edge colliders, with nothing decided on the way.
void BM_TileMapHandWritten(benchmark::State& state)
{
    PixSpriteCollectionData* collection = g_Tiles.map->get_SpriteCollectionInst();
    for (auto _ : state)
        for (size_t c = 0; c < g_Tiles.chunks.size(); ++c)
        {
            PixTileMapChunk* chunk = g_Tiles.chunks[c];
            std::vector<Vector3> positions;
            std::vector<Vector2> uvs;
            std::vector<Color> colours;
            std::vector<int32_t> indices;
            for (int32_t y = 0; y < kChunkSize; ++y)
                for (int32_t x = 0; x < kChunkSize; ++x)
                {
                    const int32_t raw = chunk->tileIds->GetData()[x + y * kChunkSize];
                    if (raw == -1)
                        continue;
                    PixSpriteDefinition* d = collection->definitions->GetData()[raw & 0xFFFFFF];
                    const int32_t first = int32_t(positions.size());
                    for (int32_t k = 0; k < 4; ++k)
                    {
                        positions.push_back(d->vertexPositions->GetData()[k] + Vector3(float(x), float(y), 0));
                        uvs.push_back(d->vertexUvs->GetData()[k]);
                        colours.push_back(Color(1, 1, 1, 1));
                    }
                    for (int32_t k = 0; k < 6; ++k)
                        indices.push_back(d->triangleIndices->GetData()[k] + first);
                }
            CorvaEngine::Mesh* mesh = chunk->mesh.Get();
            mesh->Clear();
            const int32_t nv = int32_t(positions.size()), ni = int32_t(indices.size());
            mesh->set_vertices(Nakri::Array<Vector3>::NewCopying(nv, positions.data(), nv));
            mesh->set_uv(Nakri::Array<Vector2>::NewCopying(nv, uvs.data(), nv));
            mesh->set_colors(Nakri::Array<Color>::NewCopying(nv, colours.data(), nv));
            mesh->set_subMeshCount(1);
            mesh->SetTriangles(Nakri::Array<int32_t>::NewCopying(ni, indices.data(), ni), 0);
            mesh->RecalculateBounds();
            const std::vector<std::vector<Vector2>>& chains = g_Tiles.chains[c];
            for (size_t k = 0; k < chains.size(); ++k)
                (*chunk->edgeColliders)[int32_t(k)]->set_points(
                    Nakri::Array<Vector2>::NewCopying(int32_t(chains[k].size()), chains[k].data(),
                                                      int32_t(chains[k].size())));
        }
}
BENCHMARK(BM_TileMapHandWritten)->Unit(benchmark::kMillisecond);

// One tile changed, then a build: only its chunk is rebuilt.
void BM_TileMapIncrementalBuild(benchmark::State& state)
{
    for (auto _ : state)
    {
        g_Tiles.toggle = !g_Tiles.toggle;
        g_Tiles.map->SetTile(40, 40, 1, g_Tiles.toggle ? 1 : 0);
        g_Tiles.map->Build();
    }
}
BENCHMARK(BM_TileMapIncrementalBuild)->Unit(benchmark::kMillisecond);

void PrintTileRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "forced build / hand-written (<=1.5)", "BM_TileMapForcedBuild", "BM_TileMapHandWritten");
    bench::PrintRatio(times, "incremental / forced build (<=0.1)", "BM_TileMapIncrementalBuild",
                      "BM_TileMapForcedBuild");
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kGameScriptsImageName, &RegisterGameScriptsImage))
        return 1;
    GetGraphicsCaps() = GraphicsCaps();
    RecordingGfxDevice device;
    device.recording = false;
    ScopedGfxDevice installed(&device);
    if (!StartTileScene())
    {
        std::fprintf(stderr, "the map was not built\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintTileRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
