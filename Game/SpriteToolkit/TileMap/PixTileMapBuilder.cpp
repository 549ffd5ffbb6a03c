/*
 * Turns the tile ids of a map into scene objects in static steps that keep their state on the map
 * itself. SyncLayers has to come first, as it pairs layers with settings records; CreateRenderData
 * then makes, places or drops the layer and chunk objects. SpawnPrefabs needs those chunk objects
 * as parents and skips a chunk without one. SavePrefabInstances moves listed instances out of the
 * chunks to a holder, from where a later SpawnPrefabs takes them back by cell.
 */
#include "Game/SpriteToolkit/TileMap/PixTileMapBuilder.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/TileMap/PixTileMap.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixTileMapBuilder::s_Class{
    Nakri::DescribeClass<PixTileMapBuilder>("", "PixTileMapBuilder")};

using CorvaEngine::GameObject;
using CorvaEngine::Quaternion;
using CorvaEngine::Transform;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

namespace
{
// Sets rotation and scale along with the position, so a rebuild also undoes a turn or scaling made
// on a generated object.
void TileBuilderPlace(Transform* transform, Vector3 localPosition)
{
    transform->set_localPosition(localPosition);
    transform->set_localRotation(Quaternion::get_identity());
    transform->set_localScale(Vector3(1.0f, 1.0f, 1.0f));
}

// A null parent is passed on as null; the render root is made that way.
GameObject* TileBuilderChild(const std::string& name, GameObject* parent)
{
    GameObject* child = PixUtil::CreateGameObject(System::String::New(name.c_str()));
    PixUtil::SetTransformParent(child->get_transform(), parent != nullptr ? parent->get_transform() : nullptr);
    return child;
}
} // namespace

// An empty tile has to be left alone because -1 has every bit set: clearing 0x10000000 from it
// would give 0xEFFFFFFF, which reads as sprite 0xFFFFFF with flags instead of as empty.
void PixTileMapBuilder::SetRawTileFlag(int32_t& raw, PixTileFlags flag, bool set)
{
    if (raw == kEmptyTile)
        return;
    raw = set ? (raw | int32_t(flag)) : (raw & ~int32_t(flag));
}

// For a one-bit flag this is a plain toggle. If the value had several bits, one of them being set
// would be enough to clear them all. Empty tiles stay as they are, as in SetRawTileFlag.
void PixTileMapBuilder::InvertRawTileFlag(int32_t& raw, PixTileFlags flag)
{
    if (raw == kEmptyTile)
        return;
    raw = (raw & int32_t(flag)) != 0 ? (raw & ~int32_t(flag)) : (raw | int32_t(flag));
}

// Callers loop until the counter equals the end, so start, end and step must meet exactly. Four
// columns from the right give start 3, end -1, step -1 and visit 3, 2, 1, 0; zero columns give
// start -1 and end -1, so the loop body is not entered.
PixTileMapLoopOrder PixTileMapBuilder::GetLoopOrder(PixTileMapSortOrder sortOrder, int32_t numX, int32_t numY)
{
    // Counts from a damaged map can be negative: such a layer has no chunks to
    // walk (a negative end would run the loop through the whole int range).
    numX = std::max(numX, 0);
    numY = std::max(numY, 0);
    const PixTileMapLoopOrder forwards{0, numX, 1, 0, numY, 1};
    switch (sortOrder)
    {
    case PixTileMapSortOrder::BottomLeft:
        return forwards;
    case PixTileMapSortOrder::TopLeft:
        return {0, numX, 1, numY - 1, -1, -1};
    case PixTileMapSortOrder::BottomRight:
        return {numX - 1, -1, -1, 0, numY, 1};
    case PixTileMapSortOrder::TopRight:
        return {numX - 1, -1, -1, numY - 1, -1, -1};
    }
    PixTileMapLogError(PixTileMapFormat(GameLiterals::TileMapSortOrderError, int32_t(sortOrder)));
    return forwards;
}

Vector3 PixTileMapBuilder::ApplySpriteVertexTileFlags(PixTileMap* tileMap, Vector3 v, bool flipX, bool flipY,
                                                      bool rotate)
{
    const Vector2 p = ApplySpriteVertexTileFlags(tileMap, Vector2(v.x, v.y), flipX, flipY, rotate);
    return Vector3(p.x, p.y, v.z);
}

// Origin (-0.5, -0.5) with size (1, 1) gives the centre (0, 0). The map's data must be set, as it
// is read without a test.
PixTileMapBuilder::TileFlagCentre PixTileMapBuilder::GetTileFlagCentre(PixTileMap* tileMap)
{
    const PixTileMapData* data = tileMap->data.Get();
    return {data->tileOrigin.x + data->tileSize.x * 0.5f, data->tileOrigin.y + data->tileSize.y * 0.5f};
}

// The turn is a clockwise quarter with y up, and the order matters. About centre (0, 0), the point
// (1, 0) with rotate and flipY goes to (0, -1) and then to (0, 1); flipped first, it would end at
// (0, -1).
Vector2 PixTileMapBuilder::ApplySpriteVertexTileFlags(PixTileMap* tileMap, Vector2 v, bool flipX, bool flipY,
                                                      bool rotate)
{
    return GetTileFlagCentre(tileMap).Apply(v, flipX, flipY, rotate);
}

// Builds a new array in the order of the settings, taking over existing layers with their tiles
// and creating one where no hash matches. A layer whose record was removed is not carried over.
bool PixTileMapBuilder::SyncLayers(PixTileMap* tileMap)
{
    Nakri::Array<PixTileMapLayerSettings*>* settings = tileMap->data->GetLayerSettings();
    const int32_t count = settings->GetLength();
    auto* synced = Nakri::Array<PixTileMapLayer*>::New(count);
    // Stays true when the map had no layers yet, so a first sync counts as a change even with no
    // settings records.
    bool changed = true;
    if (tileMap->layers != nullptr)
    {
        // Only the two totals are compared. Three filled layers of which one lost its record give
        // 3 against 2, a change; the same layers in another order give equal totals and no change.
        int32_t before = 0, after = 0;
        for (int32_t j = 0; j < tileMap->layers->GetLength(); ++j)
            if (PixTileMapLayer* layer = tileMap->layers->GetData()[j]; layer != nullptr && !layer->IsEmpty())
                ++before;
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t hash = settings->GetData()[i]->layerHash;
            PixTileMapLayer* found = nullptr;
            // The first match ends the search, so hashes must be unique among the records: two
            // records with equal hashes would be given the same layer object.
            for (int32_t j = 0; j < tileMap->layers->GetLength() && found == nullptr; ++j)
                if (PixTileMapLayer* layer = tileMap->layers->GetData()[j]; layer != nullptr && layer->layerHash == hash)
                    found = layer;
            if (found == nullptr)
                found = PixTileMapLayer::New(hash, tileMap->width, tileMap->height, tileMap->chunkSizeX,
                                             tileMap->chunkSizeY);
            synced->GetData()[i] = found;
            after += found->IsEmpty() ? 0 : 1;
        }
        changed = before != after;
    }
    else
        for (int32_t i = 0; i < count; ++i)
            synced->GetData()[i] = PixTileMapLayer::New(settings->GetData()[i]->layerHash, tileMap->width,
                                                        tileMap->height, tileMap->chunkSizeX, tileMap->chunkSizeY);
    tileMap->layers = synced;
    if (tileMap->colorGrid == nullptr)
        tileMap->colorGrid =
            PixTileMapColorGrid::New(tileMap->width, tileMap->height, tileMap->chunkSizeX, tileMap->chunkSizeY);
    return changed;
}

// Expects layers and settings to be paired by index, as SyncLayers leaves them. In edit mode,
// empty chunks of a filled layer get objects too and keep them; otherwise an empty chunk gives up
// its game data. The states are the active flags recorded for layers, applied outside edit mode
// only.
void PixTileMapBuilder::CreateRenderData(PixTileMap* tileMap, bool editMode, const LayerStates& states)
{
    PixTileMapData* data = tileMap->data.Get();
    if (!tileMap->renderRoot)
        tileMap->renderRoot =
            TileBuilderChild(System::String::ToUtf8(tileMap->get_gameObject()->get_name()) +
                                 GameLiterals::TileMapRenderRootSuffix,
                             nullptr);
    tileMap->renderRoot->get_transform()->set_position(tileMap->get_transform()->get_position());

    Nakri::Array<PixTileMapLayerSettings*>* settings = data->GetLayerSettings();
    float z = 0.0f;
    for (int32_t i = 0; i < tileMap->LayerCount() && i < settings->GetLength(); ++i)
    {
        PixTileMapLayer* layer = tileMap->layers->GetData()[i];
        PixTileMapLayerSettings* record = settings->GetData()[i];
        if (layer == nullptr)
            continue;
        // Depths add up from layer to layer and the first one is not counted: three layers of
        // depth 0.5 lie at z 0, -0.5 and -1. An empty layer still takes its step, so the others do
        // not shift when it gains tiles. With fixedLayerDepth this sum is ignored and each layer
        // uses its own depth.
        if (i > 0)
            z -= record->depth;
        // Must run before the chunk walk, which creates chunk objects only under an existing layer
        // object. The blank name given here is replaced from the settings record below.
        if (layer->IsEmpty() && layer->layerObject)
        {
            PixUtil::DestroyImmediate(layer->layerObject.Get());
            layer->layerObject = nullptr;
        }
        else if (!layer->IsEmpty() && !layer->layerObject)
            layer->layerObject = TileBuilderChild("", tileMap->renderRoot.Get());
        if (layer->layerObject)
        {
            GameObject* layerObject = layer->layerObject.Get();
            if (!editMode)
                for (const auto& [recorded, active] : states)
                    if (recorded == layer)
                    {
                        // A layer missing from the states keeps the active flag its object has
                        // now.
                        if (layerObject->get_activeSelf() != active)
                            layerObject->SetActive(active);
                        break;
                    }
            layerObject->set_name(record->layerName != nullptr ? record->layerName : System::String::New(""));
            TileBuilderPlace(layerObject->get_transform(),
                             Vector3(0.0f, 0.0f, data->fixedLayerDepth ? -record->depth : z));
            layerObject->set_layer(record->objectLayer);
        }

        // The sort order also decides depth, since each chunk visited lies a little lower in z
        // than the one before.
        const PixTileMapLoopOrder order = GetLoopOrder(data->sortOrder, layer->numColumns, layer->numRows);
        float chunkDepth = 0.0f;
        for (int32_t cy = order.y0; cy != order.y1; cy += order.dy)
            for (int32_t cx = order.x0; cx != order.x1; cx += order.dx)
            {
                PixTileMapChunk* chunk = layer->GetChunk(cx, cy);
                if (chunk == nullptr)
                    continue;
                if ((layer->IsEmpty() || chunk->IsEmpty()) && !editMode)
                {
                    if (chunk->HasGameData())
                        chunk->DestroyGameData(tileMap);
                }
                else if (!chunk->chunkObject && layer->layerObject)
                {
                    // The row comes before the column in the name. The mesh is attached to the
                    // filter but not filled here; the chunk keeps a reference to it for that.
                    GameObject* chunkObject =
                        TileBuilderChild(GameLiterals::TileMapChunkPrefix + std::to_string(cy) +
                                             GameLiterals::TileMapChunkSeparator + std::to_string(cx),
                                         layer->layerObject.Get());
                    chunk->chunkObject = chunkObject;
                    chunkObject->AddComponent<CorvaEngine::MeshFilter>();
                    chunkObject->AddComponent<CorvaEngine::MeshRenderer>();
                    chunk->mesh = PixUtil::CreateMesh();
                    if (auto* filter = chunkObject->GetComponent<CorvaEngine::MeshFilter>())
                        filter->set_sharedMesh(chunk->mesh.Get());
                }
                if (chunk->chunkObject)
                {
                    GameObject* chunkObject = chunk->chunkObject.Get();
                    // Chunk column 2 with 32 cells of width 0.5 starts at 64 * 0.5 = 32. Existing
                    // chunk objects are placed again on every call, so a changed tile size reaches
                    // them too.
                    TileBuilderPlace(chunkObject->get_transform(),
                                     Vector3(float(cx * layer->chunkWidth) * data->tileSize.x,
                                             float(cy * layer->chunkHeight) * data->tileSize.y, chunkDepth));
                    chunkObject->set_layer(record->objectLayer);
                    if (editMode)
                        chunk->DestroyColliderData(tileMap);
                }
                // The fourth chunk visited lies at about -0.000003. Empty chunks take a step as
                // well, so filling one does not move the rest.
                chunkDepth -= 0.000001f;
            }
    }
}

// Has to run while the chunk objects still exist, because the parent of an instance is one of the
// two grounds for keeping it. Without a render root or layers it returns and leaves the list
// untouched.
void PixTileMapBuilder::SavePrefabInstances(PixTileMap* tileMap)
{
    if (!tileMap->renderRoot || tileMap->layers == nullptr)
        return;
    if (!tileMap->prefabHolder)
    {
        GameObject* holder = TileBuilderChild(GameLiterals::TileMapPrefabHolderName, tileMap->renderRoot.Get());
        TileBuilderPlace(holder->get_transform(), Vector3(0.0f, 0.0f, 0.0f));
        tileMap->prefabHolder = holder;
    }
    // Ids of all current chunk objects, gathered once so that each instance needs a single lookup
    // for its parent.
    std::unordered_set<int32_t> chunkObjects;
    for (int32_t i = 0; i < tileMap->LayerCount(); ++i)
        if (PixTileMapLayer* layer = tileMap->layers->GetData()[i])
            for (int32_t c = 0; c < layer->ChunkCount(); ++c)
                if (PixTileMapChunk* chunk = layer->chunkGrid->chunks->GetData()[c]; chunk != nullptr && chunk->chunkObject)
                    chunkObjects.insert(chunk->chunkObject->GetInstanceID());

    auto* kept = PixTileMap::PrefabInstanceList::New();
    PixTileMap::PrefabInstanceList* instances = tileMap->prefabInstances;
    for (int32_t i = 0; instances != nullptr && i < instances->Count(); ++i)
    {
        PixTileMapPrefabInstance* entry = (*instances)[i];
        if (entry == nullptr)
            continue;
        // An entry is kept if its instance hangs under a chunk object, or else if its cell still
        // holds a tile with a prefab. The second test also keeps entries whose instance is gone or
        // already sits in the holder.
        bool keep = false;
        if (entry->instance)
            if (Transform* parent = entry->instance->get_transform()->get_parent())
                keep = chunkObjects.count(parent->get_gameObject()->GetInstanceID()) > 0;
        if (!keep && entry->x >= 0 && entry->x < tileMap->width && entry->y >= 0 && entry->y < tileMap->height)
            keep = tileMap->data->PrefabFor(tileMap->GetTile(entry->x, entry->y, entry->layer)) != nullptr;
        if (!keep)
            continue;
        if (entry->instance)
            PixUtil::SetTransformParent(entry->instance->get_transform(), tileMap->prefabHolder->get_transform());
        kept->Add(entry);
    }
    tileMap->prefabInstances = kept;
}

// The map's list is replaced only at the end, because SpawnPrefabsForChunk searches the old one
// for instances to reuse while the new records are collected.
void PixTileMapBuilder::SpawnPrefabs(PixTileMap* tileMap, bool forceBuild)
{
    PixTileMapPrefabRecords records;
    // One counter per prefab slot, indexed by sprite id and shared by all layers and chunks, so
    // the numbers in instance names run on through the whole pass.
    std::vector<int32_t> counts(size_t(Nakri::Array<GameObject*>::LengthOf(tileMap->data->tilePrefabs)), 0);
    Nakri::Array<PixTileMapLayerSettings*>* settings = tileMap->data->GetLayerSettings();
    // Chunks visited, as layer and chunk index.
    std::unordered_set<int64_t> visited;
    for (int32_t i = 0; i < tileMap->LayerCount() && i < settings->GetLength(); ++i)
    {
        PixTileMapLayer* layer = tileMap->layers->GetData()[i];
        if (layer == nullptr || layer->IsEmpty() || settings->GetData()[i]->skipRuntimeMesh)
            continue;
        for (int32_t cy = 0; cy < layer->numRows; ++cy)
            for (int32_t cx = 0; cx < layer->numColumns; ++cx)
            {
                PixTileMapChunk* chunk = layer->GetChunk(cx, cy);
                if (chunk != nullptr && !chunk->IsEmpty() && (chunk->dirty || forceBuild))
                {
                    // Row 1, column 1 of a layer with 4 columns is chunk 5; in layer 2 its key is
                    // 0x200000005. The unsigned cast keeps the lower half from spreading into the
                    // layer's half.
                    const int32_t index = cy * layer->numColumns + cx;
                    visited.insert(int64_t(i) << 32 | uint32_t(index));
                    SpawnPrefabsForChunk(tileMap, layer, index, cx * layer->chunkWidth, cy * layer->chunkHeight, i,
                                         counts, records);
                }
            }
    }
    // The instances of chunks a partial build did not visit stay on the
    // list: dropped, they would be made a second time when their chunk is.
    PixTileMap::PrefabInstanceList* old = tileMap->prefabInstances;
    // A forced build carries nothing over, so only what this pass recorded stays listed.
    for (int32_t k = 0; !forceBuild && old != nullptr && k < old->Count(); ++k)
    {
        PixTileMapPrefabInstance* entry = (*old)[k];
        PixTileMapLayer* layer = entry != nullptr ? tileMap->LayerAt(entry->layer) : nullptr;
        // Negative cells must go before the division, which rounds towards zero: -1 / 32 is 0 and
        // would pass for the first chunk.
        if (layer == nullptr || !entry->instance || entry->x < 0 || entry->y < 0 || layer->CellCount() == 0)
            continue;
        // Must give the same index as the walk above: cell (35, 40) with 32 x 32 chunks and 4
        // columns is row 1, column 1, so 5. Entries of a visited chunk are skipped, since the walk
        // has already recorded those still in use.
        const int64_t index = int64_t(entry->y / layer->chunkHeight) * layer->numColumns + entry->x / layer->chunkWidth;
        if (visited.count(int64_t(entry->layer) << 32 | uint32_t(index)) != 0)
            continue;
        records.xs.push_back(entry->x);
        records.ys.push_back(entry->y);
        records.layers.push_back(entry->layer);
        records.instances.push_back(entry->instance.Get());
    }
    tileMap->SetPrefabInstances(records.xs, records.ys, records.layers, records.instances);
}

// baseX and baseY are the map cell of the chunk's first tile. The chunk must exist, and its
// prefabs are handled only if it has an object to hang them on.
void PixTileMapBuilder::SpawnPrefabsForChunk(PixTileMap* tileMap, PixTileMapLayer* layer, int32_t chunkIndex,
                                             int32_t baseX, int32_t baseY, int32_t layerIndex,
                                             std::vector<int32_t>& counts, PixTileMapPrefabRecords& records)
{
    PixTileMapChunk* chunk = layer->chunkGrid->chunks->GetData()[chunkIndex];
    if (!chunk->chunkObject)
        return;
    PixTileMapData* data = tileMap->data.Get();
    const int32_t* tiles = chunk->tileIds->GetData();
    for (int32_t y = 0; y < layer->chunkHeight; ++y)
        for (int32_t x = 0; x < layer->chunkWidth; ++x)
        {
            const int32_t raw = tiles[y * layer->chunkWidth + x];
            if (raw == kEmptyTile)
                continue;
            const int32_t id = GetTileFromRawTile(raw);
            GameObject* prefab = data->PrefabFor(id);
            if (prefab == nullptr)
                continue;
            // Reused instances are counted too, so a new one made after two reused ones of the
            // same id gets number 3.
            counts[size_t(id)] += 1;
            GameObject* instance = nullptr;
            PixTileMap::PrefabInstanceList* existing = tileMap->prefabInstances;
            // Matches by map cell and layer. The first entry for the cell ends the search even if
            // its instance is gone, and a new one is then made.
            for (int32_t i = 0; existing != nullptr && i < existing->Count(); ++i)
                if (PixTileMapPrefabInstance* entry = (*existing)[i]; entry != nullptr && entry->x == baseX + x &&
                                                                      entry->y == baseY + y &&
                                                                      entry->layer == layerIndex)
                {
                    instance = entry->instance ? entry->instance.Get() : nullptr;
                    break;
                }
            const bool made = instance == nullptr;
            if (made)
                instance = Nakri::TryCast<GameObject>(
                    CorvaEngine::Object::Instantiate(prefab, Vector3(0.0f, 0.0f, 0.0f), Quaternion::get_identity()));
            // Without a live instance the cell is left out of the records, so the list gets no
            // entry for it from this pass.
            if (!CorvaEngine::Object::IsAlive(instance))
                continue;
            // Odd rows of a staggered map shift right by half a tile. The parity is that of the
            // map row: with chunks 5 rows high, row 0 of the second chunk is map row 5 and shifts,
            // so x 2 at tile width 1 lands at 2.5.
            const float s =
                data->tileShape == PixTileMapTileShape::Staggered && ((baseY + y) & 1) != 0 ? 0.5f : 0.0f;
            Vector3 position(data->tileSize.x * (float(x) + s), data->tileSize.y * float(y), 0.0f);
            // The tile's settings can ask for the prefab's own position to be added as an offset
            // from the cell.
            if (PixTileMapTileSettings* tileSettings = data->GetTileSettingsForSprite(id);
                tileSettings != nullptr && tileSettings->addPrefabPosition)
                position = position + prefab->get_transform()->get_position();
            if (made)
                instance->set_name(System::String::New(
                    (System::String::ToUtf8(prefab->get_name()) + GameLiterals::TileMapPrefabInstanceSeparator +
                     std::to_string(counts[size_t(id)]))
                        .c_str()));
            // Parent first, then position: the local position counts from the new parent. This
            // also brings reused instances back from the holder.
            PixUtil::SetTransformParent(instance->get_transform(), chunk->chunkObject->get_transform());
            instance->get_transform()->set_localPosition(position);
            // Stored as map cells, the form in which the next pass searches for them.
            records.xs.push_back(baseX + x);
            records.ys.push_back(baseY + y);
            records.layers.push_back(layerIndex);
            records.instances.push_back(instance);
        }
}

void PixTileMapBuilder::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixTileMapBuilder>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}
} // namespace PixToolkit
