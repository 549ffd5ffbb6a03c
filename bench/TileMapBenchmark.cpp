// A forced build of a 128 x 128 map of two layers in 32 x 32 chunks (render
// meshes and 2D edge colliders), against a hand-written loop that writes
// the same quads into the same chunk meshes and the same outlines into the
// same edge colliders; and an incremental build after one SetTile against
// the forced one. The ratios (aims: at most 1.5x, and at most a tenth) are
// printed after the run.
//
// The hand-written loop finds the outlines from the tiles as the build must
// (the tiles are what changed): the boxes' corners, welded, the sides two
// tiles share dropped, the rest chained; plainly, for this map's unflipped
// box tiles only. Its outlines are checked against the build's before the
// run.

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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// With chunks of 32 this gives 4 x 4 = 16 chunks per layer, 32 for the two layers, with up to
// 1,024 tiles in each.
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

// Makes a 1 x 1 tile with its low left corner at the origin. u0 selects the half of the texture it
// shows: 0 covers u from 0 to 0.5, and 0.5 covers the rest.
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
    // Centre and half extents, so the box runs from 0.5 - 0.5 = 0 to 0.5 + 0.5 = 1 and
    // neighbouring tiles meet exactly. The mesh bounds above hold 1 in their second entry instead.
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
    // Indexed by chunk, then outline, then point; entry c belongs to chunks[c].
    std::vector<std::vector<std::vector<Vector2>>> chains;
    // Kept with the scene and not in the benchmark function, so that a repeated call carries on
    // from the tile's current value.
    bool toggle = false;
};
TileScene g_Tiles;

// The hand-written outline finder's buffers, kept between chunks.
struct HandOutlineScratch
{
    std::vector<Vector2> corners;
    std::vector<std::pair<uint64_t, int32_t>> order;
    std::vector<int32_t> welded;
    std::vector<Vector2> points;
    std::vector<std::pair<uint64_t, int32_t>> sides;
    std::vector<int32_t> kept;
    std::vector<int32_t> firstLeaving, leaving;
    std::vector<char> taken;
    std::vector<int32_t> chain;
};
// One shared set of buffers: HandOutlines empties or resizes them on each call but keeps their
// memory, so later chunks rarely allocate. It also means two calls must not run at the same time.
HandOutlineScratch g_HandScratch;

// Maps a float to an integer that sorts the same way when compared unsigned. Positive values get
// the top bit set and negative ones are inverted: 1.0 becomes 0xBF800000 and -1.0 becomes
// 0x407FFFFF, so -1 sorts first.
uint32_t HandSortableBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// The outlines of one chunk's box tiles: corners sorted and welded within
// 0.01, sides between the welded corners, a side met twice dropped, the rest
// joined head to tail (a straight run kept as one segment).
void HandOutlines(const int32_t* tiles, PixSpriteDefinition* const* definitions,
                  std::vector<std::vector<Vector2>>& chains)
{
    HandOutlineScratch& h = g_HandScratch;
    h.corners.clear();
    for (int32_t y = 0; y < kChunkSize; ++y)
        for (int32_t x = 0; x < kChunkSize; ++x)
        {
            // -1 marks an empty cell. Otherwise the low 24 bits index the definitions, and the
            // mask removes whatever is stored above them.
            const int32_t raw = tiles[x + y * kChunkSize];
            if (raw == -1)
                continue;
            const Vector3 c = definitions[raw & 0xFFFFFF]->colliderPoints->GetData()[0];
            const Vector3 e = definitions[raw & 0xFFFFFF]->colliderPoints->GetData()[1];
            const float fx = float(x), fy = float(y);
            // The order is low left, low right, top right, top left. The side loop below joins
            // corner k to corner k + 1, so this order makes every side run counter-clockwise with
            // the tile on its left.
            h.corners.emplace_back(c.x - e.x + fx, c.y - e.y + fy);
            h.corners.emplace_back(c.x + e.x + fx, c.y - e.y + fy);
            h.corners.emplace_back(c.x + e.x + fx, c.y + e.y + fy);
            h.corners.emplace_back(c.x - e.x + fx, c.y + e.y + fy);
        }
    const int32_t n = int32_t(h.corners.size());
    h.order.resize(size_t(n));
    // x fills the high half of the key and y the low half, so corners sort by x, then y. Equal
    // corners are ordered by their index, which keeps the result repeatable.
    for (int32_t i = 0; i < n; ++i)
        h.order[size_t(i)] = {uint64_t(HandSortableBits(h.corners[size_t(i)].x)) << 32 |
                                  HandSortableBits(h.corners[size_t(i)].y),
                              i};
    std::sort(h.order.begin(), h.order.end());
    h.welded.resize(size_t(n));
    h.points.clear();
    // Comparing with the last point alone is enough here: the corners are whole numbers, so copies
    // of one corner have equal keys and stand next to each other. Four tiles meeting at a point
    // give one entry in points and four equal entries in welded.
    for (const auto& [key, i] : h.order)
    {
        const Vector2 p = h.corners[size_t(i)];
        if (h.points.empty() || std::fabs(p.x - h.points.back().x) > 0.01f ||
            std::fabs(p.y - h.points.back().y) > 0.01f)
            h.points.push_back(p);
        h.welded[size_t(i)] = int32_t(h.points.size()) - 1;
    }
    // Each tile's four sides, around from its low left corner.
    h.sides.clear();
    for (int32_t t = 0; t < n / 4; ++t)
        for (int32_t k = 0; k < 4; ++k)
        {
            // The smaller index goes first, so the key ignores direction. The right side of tile
            // (0, 0) runs from (1, 0) up to (1, 1) and the left side of tile (1, 0) runs back
            // down, yet both get the same key. The second member, 4t + k, remembers tile and side.
            const uint32_t a = uint32_t(h.welded[size_t(4 * t + k)]);
            const uint32_t b = uint32_t(h.welded[size_t(4 * t + (k + 1) % 4)]);
            h.sides.push_back({uint64_t(std::min(a, b)) << 32 | std::max(a, b), 4 * t + k});
        }
    std::sort(h.sides.begin(), h.sides.end());
    h.kept.clear();
    // After sorting, the two copies of a shared side are neighbours. The extra step here and the
    // loop's own step pass over both. A side borders at most two tiles, so no third copy can be
    // left over.
    for (size_t k = 0; k < h.sides.size(); ++k)
    {
        if (k + 1 < h.sides.size() && h.sides[k].first == h.sides[k + 1].first)
        {
            ++k;
            continue;
        }
        h.kept.push_back(h.sides[k].second);
    }
    // From corner to corner: the kept sides leaving each welded corner.
    const auto from = [&](int32_t side) { return h.welded[size_t(side)]; };
    // The end is the next corner of the same tile, wrapping after the fourth: side 5 ends at
    // corner 6, and side 7 ends at corner 4.
    const auto to = [&](int32_t side) { return h.welded[size_t(side / 4 * 4 + (side % 4 + 1) % 4)]; };
    const int32_t m = int32_t(h.points.size());
    // Builds a table of the kept sides grouped by starting point: those leaving point i are at
    // firstLeaving[i] up to firstLeaving[i + 1]. Counts of 1, 0, 2 become the offsets 0, 1, 1, 3.
    // Counting one place further on lets the running sum turn the counts into starts without a
    // second array.
    h.firstLeaving.assign(size_t(m) + 1, 0);
    for (int32_t side : h.kept)
        ++h.firstLeaving[size_t(from(side)) + 1];
    for (int32_t i = 0; i < m; ++i)
        h.firstLeaving[size_t(i) + 1] += h.firstLeaving[size_t(i)];
    h.leaving.resize(h.kept.size());
    // A copy of the starts that moves on as sides are placed; firstLeaving itself has to stay
    // intact for the lookups below. What is stored in leaving is the position in kept, not the
    // side number.
    std::vector<int32_t> fill(h.firstLeaving.begin(), h.firstLeaving.end() - 1);
    for (int32_t k = 0; k < int32_t(h.kept.size()); ++k)
        h.leaving[size_t(fill[size_t(from(h.kept[size_t(k)]))]++)] = k;
    h.taken.assign(h.kept.size(), 0);
    chains.clear();
    // Starts are tried in the sorted order of kept. This decides which outline comes first and at
    // which point it begins, and SameChains compares both.
    for (int32_t start = 0; start < int32_t(h.kept.size()); ++start)
    {
        if (h.taken[size_t(start)])
            continue;
        h.taken[size_t(start)] = 1;
        h.chain.assign({from(h.kept[size_t(start)]), to(h.kept[size_t(start)])});
        Vector2 d = (h.points[size_t(h.chain[1])] - h.points[size_t(h.chain[0])]).get_normalized();
        for (;;)
        {
            // Follows the first side not yet taken that leaves the chain's end, and stops when
            // none is left. On a closed outline that happens on returning to the start, so the
            // first point appears again as the last.
            const int32_t f = h.chain.back();
            int32_t next = -1;
            for (int32_t j = h.firstLeaving[size_t(f)]; j < h.firstLeaving[size_t(f) + 1] && next < 0; ++j)
                if (!h.taken[size_t(h.leaving[size_t(j)])])
                    next = h.leaving[size_t(j)];
            if (next < 0)
                break;
            const int32_t g = to(h.kept[size_t(next)]);
            const Vector2 turned = (h.points[size_t(g)] - h.points[size_t(f)]).get_normalized();
            // When the direction does not change, the middle point is replaced instead of kept. A
            // full 32 x 32 chunk starts on the side from (0, 1) to (0, 0) and ends with six
            // points: (0, 1), (0, 0), (32, 0), (32, 32), (0, 32) and (0, 1). The start stays
            // although it lies on a straight edge.
            if (Vector2::Dot(turned, d) > 0.999f)
                h.chain.pop_back();
            h.chain.push_back(g);
            h.taken[size_t(next)] = 1;
            d = turned;
        }
        std::vector<Vector2> outline;
        outline.reserve(h.chain.size());
        for (int32_t index : h.chain)
            outline.push_back(h.points[size_t(index)]);
        chains.push_back(std::move(outline));
    }
}

// Compares exactly, with no tolerance, and in order: the same outlines listed differently, or
// begun at another point, count as different.
bool SameChains(const std::vector<std::vector<Vector2>>& a, const std::vector<std::vector<Vector2>>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
    {
        if (a[k].size() != b[k].size())
            return false;
        for (size_t i = 0; i < a[k].size(); ++i)
            if (a[k][i].x != b[k][i].x || a[k][i].y != b[k][i].y)
                return false;
    }
    return true;
}

bool StartTileScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kGameScriptsImageName));
    mono->AfterLoad(0);
    // Creates the 2D physics manager only when none is installed yet; the edge colliders made by
    // the build depend on it.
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
    // Both tiles share the one material page, which fits the single submesh the hand-written loop
    // writes.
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
    // Kept inactive until the sprite collection and the map data are assigned, so activation finds
    // both.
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
            // The ground alternates between the two definitions like a chessboard. With no empty
            // cell, each of its chunks has one outline around its border.
            g_Tiles.map->SetTile(x, y, 0, (x + y) % 2);
            // Walls five tiles wide with gaps of three, broken by an empty row wherever y % 6 is
            // 3. This gives the second layer's chunks several separate outlines each.
            if (x % 8 < 5 && y % 6 != 3)
                g_Tiles.map->SetTile(x, y, 1, 0);
        }
    // Creates the chunks, meshes and edge colliders that the loop below collects, so it has to
    // come first.
    g_Tiles.map->ForceBuild();
    for (int32_t layer = 0; layer < 2; ++layer)
        for (int32_t c = 0; c < g_Tiles.map->LayerAt(layer)->ChunkCount(); ++c)
        {
            PixTileMapChunk* chunk = g_Tiles.map->LayerAt(layer)->chunkGrid->chunks->GetData()[c];
            g_Tiles.chunks.push_back(chunk);
            std::vector<std::vector<Vector2>> chains;
            for (int32_t k = 0; k < chunk->edgeColliders->Count(); ++k)
            {
                // The points are read back from the native collider, so the check compares with
                // what the build really stored there.
                const auto* edge =
                    static_cast<::EdgeCollider2D*>(GetCachedNativePointer((*chunk->edgeColliders)[k]));
                std::vector<Vector2> chain;
                for (const Vector2f& p : edge->GetPoints())
                    chain.emplace_back(p.x, p.y);
                chains.push_back(std::move(chain));
            }
            std::vector<std::vector<Vector2>> hand;
            HandOutlines(chunk->tileIds->GetData(), collection->definitions->GetData(), hand);
            // Stops the program before any timing if the two sides disagree, since the ratio means
            // something only when both produce the same outlines. It also ensures that each chunk
            // has as many colliders as the hand-written loop will fill.
            if (!SameChains(hand, chains))
            {
                std::fprintf(stderr, "the hand-written outlines of chunk %d of layer %d differ from the build's\n", c,
                             layer);
                return false;
            }
            g_Tiles.chains.push_back(std::move(chains));
        }
    // Also fails when the first chunk has no outline, in which case the collider work would go
    // unmeasured.
    return !g_Tiles.chunks.empty() && !g_Tiles.chains[0].empty();
}

void BM_TileMapForcedBuild(benchmark::State& state)
{
    for (auto _ : state)
        g_Tiles.map->ForceBuild();
}
BENCHMARK(BM_TileMapForcedBuild)->Unit(benchmark::kMillisecond);

// The same quads into the same chunk meshes and the same outlines, found
// from the tiles, into the same edge colliders.
void BM_TileMapHandWritten(benchmark::State& state)
{
    PixSpriteCollectionData* collection = g_Tiles.map->get_SpriteCollectionInst();
    std::vector<std::vector<Vector2>> chains;
    for (auto _ : state)
        for (size_t c = 0; c < g_Tiles.chunks.size(); ++c)
        {
            PixTileMapChunk* chunk = g_Tiles.chunks[c];
            // These start empty for each chunk and grow as tiles are found. A full chunk reaches
            // 4,096 vertices and 6,144 indices.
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
                    // Number of vertices written before this tile. It is added to the definition's
                    // indices, which count from 0: the second tile found has first = 4.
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
            // Emptied before the new arrays go in, so old triangles cannot refer to vertices that
            // are gone. The vertices are then set before the triangles that index them.
            mesh->Clear();
            const int32_t nv = int32_t(positions.size()), ni = int32_t(indices.size());
            mesh->set_vertices(Nakri::Array<Vector3>::NewCopying(nv, positions.data(), nv));
            mesh->set_uv(Nakri::Array<Vector2>::NewCopying(nv, uvs.data(), nv));
            mesh->set_colors(Nakri::Array<Color>::NewCopying(nv, colours.data(), nv));
            mesh->set_subMeshCount(1);
            mesh->SetTriangles(Nakri::Array<int32_t>::NewCopying(ni, indices.data(), ni), 0);
            mesh->RecalculateBounds();
            HandOutlines(chunk->tileIds->GetData(), collection->definitions->GetData(), chains);
            // Outline k goes to collider k with no check on the count. This holds because set-up
            // found equal numbers for every chunk, and the later tile change swaps one box tile
            // for another with the same box.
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
        // Cell (40, 40) lies in the wall pattern (40 % 8 = 0, 40 % 6 = 4), so it is occupied from
        // the start. The toggle switches it between definitions 1 and 0, which changes its UVs but
        // not the outlines. It belongs to the chunk at column 1, row 1, one of the 32.
        g_Tiles.map->SetTile(40, 40, 1, g_Tiles.toggle ? 1 : 0);
        g_Tiles.map->Build();
    }
}
BENCHMARK(BM_TileMapIncrementalBuild)->Unit(benchmark::kMillisecond);

void PrintTileRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "forced build / hand-written (<=1.5)", "BM_TileMapForcedBuild", "BM_TileMapHandWritten");
    // Here the forced build is the divisor, while in the ratio above it is the dividend.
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
    // Destroyed before the device because it is declared after it, so the installed device stays
    // valid until it is taken out.
    ScopedGfxDevice installed(&device);
    // False either when a script could not be added or when the outlines did not match; in both
    // cases nothing is timed and the exit code is 1.
    if (!StartTileScene())
    {
        std::fprintf(stderr, "the map was not built\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintTileRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
