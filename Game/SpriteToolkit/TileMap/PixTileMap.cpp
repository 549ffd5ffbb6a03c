/*
 * Keeps a tile map's layers, colours, render objects, colliders and spawned prefabs in step with
 * its settings and sprite collection. Awake decides whether the stored result is still current,
 * and Build regenerates it by running the builders in a fixed order. The tile accessors go through
 * TileLayer, which turns a bad cell or layer into null, while the position queries convert a world
 * position into map space and then into a cell. The sprite collection's buildStamp, remembered in
 * builtCollectionKey, ties the two halves together: a mismatch forces a full rebuild.
 */
#include "Game/SpriteToolkit/TileMap/PixTileMap.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/SerializedList.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapBuilder.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapEdgeColliderBuilder.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapMeshBuilder.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapMeshColliderBuilder.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Matrix4x4.h"
#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PixToolkit
{
// constinit has these class records initialised at compile time, so other static initialisers can
// use them whatever order they run in.
constinit Nakri::ClassInfo PixTileMapPrefabInstance::s_Class{
    Nakri::DescribeClass<PixTileMapPrefabInstance>("", "PixTileMapPrefabInstance")};
constinit Nakri::ClassInfo PixTileMap::s_Class{Nakri::DescribeClass<PixTileMap>("", "PixTileMap")};

using CorvaEngine::Color;
using CorvaEngine::GameObject;
using CorvaEngine::Vector3;

namespace
{
// Truncation toward zero that stays defined for NaN and far positions.
int32_t TileMapTruncate(float value)
{
    // NaN would pass through clamp unchanged, and converting it to an integer is undefined.
    if (std::isnan(value))
        return 0;
    // The work is done in double because float cannot hold 2147483647 exactly; it would round up
    // to 2147483648, which no longer fits. So 3e10 becomes 2147483647, and -0.4 becomes 0.
    const double t = std::trunc(double(value));
    return int32_t(std::clamp(t, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

constexpr int32_t kEditorPlatformA = 0;
constexpr int32_t kEditorPlatformB = 7;
} // namespace

// Gives null when no collection is assigned, and callers also treat the resolved instance as
// possibly null.
PixSpriteCollectionData* PixTileMap::get_SpriteCollectionInst()
{
    return spriteCollection ? spriteCollection->get_ResolvedInstance() : nullptr;
}

// Null means either an index out of range or an empty slot in the array, so callers check the
// result and not just the index.
PixTileMapLayer* PixTileMap::LayerAt(int32_t index)
{
    if (index < 0 || index >= LayerCount())
        return nullptr;
    return layers->GetData()[index];
}

// The cell is tested before the layer. Through this one check, reads outside the map give a
// default value and writes outside it do nothing.
PixTileMapLayer* PixTileMap::TileLayer(int32_t x, int32_t y, int32_t layer)
{
    return InsideMap(x, y) ? LayerAt(layer) : nullptr;
}

// Brings the generated objects up to date. The kForceBuild bit, or a collection whose stamp has
// changed, rebuilds everything; otherwise the builders are called with force false. Does nothing
// without both data and a sprite collection.
void PixTileMap::Build(int32_t flags)
{
    if (!data || !spriteCollection)
        return;
    PixSpriteCollectionData* resolved = get_SpriteCollectionInst();
    if (resolved != nullptr)
    {
        // tilePrefabs is indexed by sprite, so its length has to follow the sprite count. Going
        // from 5 sprites to 3 keeps the first three prefabs and drops the last two; going from 3
        // to 5 copies all three.
        const int32_t count = std::max(resolved->get_SpriteCount(), 0);
        Nakri::Array<GameObject*>*& prefabs = data->tilePrefabs;
        if (prefabs == nullptr || prefabs->GetLength() != count)
        {
            auto* sized = Nakri::Array<GameObject*>::New(count);
            const int32_t kept = std::min(count, Nakri::Array<GameObject*>::LengthOf(prefabs));
            for (int32_t i = 0; i < kept; ++i)
                sized->GetData()[i] = prefabs->GetData()[i];
            prefabs = sized;
        }
    }
    PixTileMapBuilder::SyncLayers(this);
    for (int32_t i = 0; i < LayerCount(); ++i)
        if (PixTileMapLayer* layer = layers->GetData()[i])
            layer->CheckLoadedGrid();
    if (resolved != nullptr)
        resolved->ResolveMaterialIndices();
    // Must be worked out before builtCollectionKey is overwritten at the end of the build, or a
    // changed collection would go unnoticed.
    const bool force = (flags & kForceBuild) != 0 || (resolved != nullptr && resolved->buildStamp != builtCollectionKey);

    // Notes which layer objects are active before anything is destroyed or recreated, and hands
    // that to CreateRenderData. Layers that have no object yet get no entry.
    PixTileMapBuilder::LayerStates states;
    for (int32_t i = 0; i < LayerCount(); ++i)
        if (PixTileMapLayer* layer = layers->GetData()[i]; layer != nullptr && layer->layerObject)
            states.emplace_back(layer, layer->layerObject->get_activeSelf());
    // Old instances have to go before the render data and prefabs are made again; their placement
    // is saved first inside the call.
    if (force)
        ClearSpawnedInstances();
    PixTileMapBuilder::CreateRenderData(this, editMode, states);
    PixTileMapMeshBuilder::Build(this, editMode, force);
    // Colliders and prefab instances are made only outside edit mode, which is why LeaveEditMode
    // clears the flag before it builds.
    if (!editMode)
    {
        // The first valid sprite picks the collider type for the whole map. With no collection or
        // no valid sprite, the mesh collider builder is used.
        PixSpriteDefinition* first = resolved != nullptr ? resolved->get_FirstValidDefinition() : nullptr;
        if (first != nullptr && first->physicsKind == PixSpritePhysicsKind::Physics2D)
            PixTileMapEdgeColliderBuilder::Build(this, force);
        else
            PixTileMapMeshColliderBuilder::Build(this, force);
        PixTileMapBuilder::SpawnPrefabs(this, force);
    }
    // The dirty flags are cleared last, so they are still set while the mesh, collider and prefab
    // builders run.
    for (int32_t i = 0; i < LayerCount(); ++i)
        if (PixTileMapLayer* layer = layers->GetData()[i])
            layer->ClearDirtyFlag();
    if (colorGrid != nullptr)
        colorGrid->ClearDirtyFlag();
    // Recording the stamp stops the next Build from being forced by the same collection. If
    // nothing was resolved, the old key stays.
    if (resolved != nullptr)
        builtCollectionKey = resolved->buildStamp;
}

// Returns -1 for a cell outside the map or a missing layer, the same id SetTile accepts as its
// lowest value.
int32_t PixTileMap::GetTile(int32_t x, int32_t y, int32_t layer)
{
    PixTileMapLayer* target = TileLayer(x, y, layer);
    return target != nullptr ? target->GetTile(x, y) : -1;
}

int32_t PixTileMap::GetTileFlags(int32_t x, int32_t y, int32_t layer)
{
    PixTileMapLayer* target = TileLayer(x, y, layer);
    return target != nullptr ? target->GetTileFlags(x, y) : 0;
}

void PixTileMap::SetTile(int32_t x, int32_t y, int32_t layer, int32_t spriteId)
{
    // -1 is allowed, and the upper limit is the largest id that fits the mask. The id is checked
    // before the cell, so a bad id is logged even when the cell lies outside the map, and the tile
    // is left alone.
    if (spriteId < -1 || spriteId > PixTileMapBuilder::kSpriteIdMask)
    {
        PixTileMapLogError(PixTileMapFormat(GameLiterals::TileMapSpriteIdError, spriteId));
        return;
    }
    if (PixTileMapLayer* target = TileLayer(x, y, layer))
        target->SetTile(x, y, spriteId);
}

void PixTileMap::SetTileFlags(int32_t x, int32_t y, int32_t layer, int32_t flags)
{
    if (PixTileMapLayer* target = TileLayer(x, y, layer))
        target->SetTileFlags(x, y, flags);
}

void PixTileMap::ClearTile(int32_t x, int32_t y, int32_t layer)
{
    if (PixTileMapLayer* target = TileLayer(x, y, layer))
        target->ClearTile(x, y);
}

// Turns a world position into tile units and reports whether it lies on the map. On a false result
// caused by the bounds, fx and fy still hold the computed values; without data, with a zero tile
// size or with an unknown shape they are 0.
bool PixTileMap::GetTileFracAtPosition(Vector3 position, float& fx, float& fy)
{
    fx = fy = 0.0f;
    if (!data)
        return false;
    const Vector3 size = data->tileSize, origin = data->tileOrigin;
    // A zero tile size has no cells to pick.
    if (size.x == 0.0f || size.y == 0.0f)
        return false;
    const Vector3 local = get_transform()->get_worldToLocalMatrix().MultiplyPoint(position);
    switch (data->tileShape)
    {
    // With a tile width of 2 and an origin of 1, a local x of 6 gives 2.5, halfway across column
    // 2.
    case PixTileMapTileShape::Rectangle:
        fx = (local.x - origin.x) / size.x;
        fy = (local.y - origin.y) / size.y;
        break;
    case PixTileMapTileShape::Staggered:
    {
        // Slope of a tile's slanted edge, used below to tell which side of the edge a point falls
        // on.
        const float angle = std::atan2(size.y, size.x * 0.5f);
        fx = (local.x - origin.x) / size.x;
        fy = (local.y - origin.y) / size.y;
        // Rows are taken in pairs: h is the pair, and ry and rx are the position inside it. The
        // point first gets the pair's even row, then the corner tests move it to a neighbour. With
        // tile size 4 by 1 and local (3.6, 2.2), fx is 0.9, h is 1 and ry is 0.1. The angle of
        // about 7 degrees is below the edge's 26.6, so row 2 becomes row 1 and the cell is (0, 1).
        const float h = std::trunc(fy * 0.5f);
        const float ry = fy * 0.5f - h;
        const float rx = std::fmod(fx, 1.0f);
        fx = std::trunc(fx);
        fy = 2.0f * h;
        if (rx > 0.5f)
        {
            if (ry > 0.5f && std::atan2(1.0f - ry, (rx - 0.5f) * 2.0f) < angle)
                fy += 1.0f;
            else if (ry < 0.5f && std::atan2(ry, (rx - 0.5f) * 2.0f) < angle)
                fy -= 1.0f;
        }
        else if (rx < 0.5f)
        {
            // Corners on the left also step back a column, because odd rows sit half a tile to the
            // right, as in GetTilePosition.
            if (ry > 0.5f && std::atan2(ry - 0.5f, rx * 2.0f) > angle)
            {
                fy += 1.0f;
                fx -= 1.0f;
            }
            if (ry < 0.5f && std::atan2(ry, (0.5f - rx) * 2.0f) < angle)
            {
                fy -= 1.0f;
                fx -= 1.0f;
            }
        }
        break;
    }
    default:
        return false;
    }
    // Tested on the untruncated rectangle values, so -0.3 is rejected here although it would
    // truncate to cell 0. NaN fails these comparisons too.
    return fx >= 0.0f && fx < float(width) && fy >= 0.0f && fy < float(height);
}

// x and y are written even when the result is false, so a caller must check the result before
// using them as a cell.
bool PixTileMap::GetTileAtPosition(Vector3 position, int32_t& x, int32_t& y)
{
    float fx = 0.0f, fy = 0.0f;
    const bool inside = GetTileFracAtPosition(position, fx, fy);
    x = TileMapTruncate(fx);
    y = TileMapTruncate(fy);
    return inside;
}

// World position of a cell's origin corner, without any check that the cell is on the map. In a
// staggered map odd rows shift by half a tile: with size 4 by 1 and origin 0, cell (2, 3) lies at
// local (10, 3).
Vector3 PixTileMap::GetTilePosition(int32_t x, int32_t y)
{
    const PixTileMapData* settings = data.Get();
    const Vector3 size = settings != nullptr ? settings->tileSize : Vector3();
    const Vector3 origin = settings != nullptr ? settings->tileOrigin : Vector3();
    // The y & 1 test also picks out negative odd rows, where y % 2 would give -1.
    const float s =
        settings != nullptr && settings->tileShape == PixTileMapTileShape::Staggered && (y & 1) != 0 ? 0.5f : 0.0f;
    return get_transform()->get_localToWorldMatrix().MultiplyPoint(
        Vector3(origin.x + size.x * (float(x) + s), origin.y + size.y * float(y), 0.0f));
}

// A missing layer, a position off the map and GetTile's own result share one return value, so -1
// does not say which case applied.
int32_t PixTileMap::GetTileIdAtPosition(Vector3 position, int32_t layer)
{
    PixTileMapLayer* target = LayerAt(layer);
    if (target == nullptr)
        return -1;
    int32_t x = 0, y = 0;
    if (!GetTileAtPosition(position, x, y))
        return -1;
    return target->GetTile(x, y);
}

// Blends the four stored corner colours around a position. Without a colour grid the answer is
// white, which leaves a tint unchanged; with a grid but no usable cell it is the grid's clear
// colour.
Color PixTileMap::GetInterpolatedColorAtPosition(Vector3 position)
{
    if (colorGrid == nullptr || colorGrid->IsEmpty())
        return Color(1.0f, 1.0f, 1.0f, 1.0f);
    if (!data || data->tileSize.x == 0.0f || data->tileSize.y == 0.0f)
        return colorGrid->clearColor;
    const Vector3 size = data->tileSize, origin = data->tileOrigin;
    const Vector3 local = get_transform()->get_worldToLocalMatrix().MultiplyPoint(position);
    const double cellX = std::trunc(double(local.x - origin.x) / size.x);
    const double cellY = std::trunc(double(local.y - origin.y) / size.y);
    // Written as a negated range test so that NaN is also turned away before the integer
    // conversion below.
    if (!(cellX >= 0.0 && cellX < double(width) && cellY >= 0.0 && cellY < double(height)))
        return colorGrid->clearColor;
    const int32_t cx = int32_t(cellX), cy = int32_t(cellY);
    int32_t offset = 0;
    PixTileMapColorChunk* chunk = colorGrid->FindChunkAndCoordinate(cx, cy, offset);
    // Each row of a chunk holds one colour more than its width, so the right-hand corners of the
    // last cell are in the same chunk. With a chunkWidth of 32 the stride is 33, and offset 35
    // reads entries 35, 36, 68 and 69.
    const int32_t stride = colorGrid->chunkWidth + 1;
    // offset + stride + 1 is the highest index read below, so this one comparison covers all four
    // corners.
    if (chunk == nullptr || chunk->IsEmpty() || offset + stride + 1 >= chunk->colors->GetLength())
        return colorGrid->clearColor;
    const CorvaEngine::Color32* colours = chunk->colors->GetData();
    const Color c00 = colours[offset].ToColor(), c10 = colours[offset + 1].ToColor();
    const Color c01 = colours[offset + stride].ToColor(), c11 = colours[offset + stride + 1].ToColor();
    // A position slightly before the origin truncates to cell 0 and passes the range test; the
    // clamp then holds it at that cell's edge colour instead of extrapolating.
    const float tx = std::clamp((local.x - (float(cx) * size.x + origin.x)) / size.x, 0.0f, 1.0f);
    const float ty = std::clamp((local.y - (float(cy) * size.y + origin.y)) / size.y, 0.0f, 1.0f);
    return Color::Lerp(Color::Lerp(c00, c10, tx), Color::Lerp(c01, c11, tx), ty);
}

PixTileMapTileSettings* PixTileMap::GetTileSettingsForTileId(int32_t spriteId)
{
    return data ? data->GetTileSettingsForSprite(spriteId) : nullptr;
}

// Matches the assigned collection as well as the instance it resolves to, since these can be
// different objects. A map with no collection matches nothing, not even null.
bool PixTileMap::UsesSpriteCollection(PixSpriteCollectionData* collection)
{
    if (!spriteCollection)
        return false;
    return CorvaEngine::Object::op_Equality(collection, spriteCollection.Get()) ||
           CorvaEngine::Object::op_Equality(collection, get_SpriteCollectionInst());
}

// Destroys the objects placed under each chunk but keeps the chunk objects themselves. The prefab
// instances are saved first, while they still exist.
void PixTileMap::ClearSpawnedInstances()
{
    if (layers == nullptr)
        return;
    PixTileMapBuilder::SavePrefabInstances(this);
    for (int32_t i = 0; i < LayerCount(); ++i)
    {
        PixTileMapLayer* layer = layers->GetData()[i];
        for (int32_t c = 0; layer != nullptr && c < layer->ChunkCount(); ++c)
        {
            PixTileMapChunk* chunk = layer->chunkGrid->chunks->GetData()[c];
            if (chunk == nullptr || !chunk->chunkObject)
                continue;
            CorvaEngine::Transform* transform = chunk->chunkObject->get_transform();
            // The children are gathered before any is destroyed, because destroying one changes
            // the child list that the index loop walks.
            std::vector<CorvaEngine::Transform*> children;
            for (int32_t k = 0; k < transform->get_childCount(); ++k)
                children.push_back(transform->GetChild(k));
            for (CorvaEngine::Transform* child : children)
                PixUtil::DestroyImmediate(child->get_gameObject());
        }
    }
}

void PixTileMap::SetPrefabHolderActive(bool active)
{
    if (prefabHolder)
        PixUtil::SetActive(prefabHolder.Get(), active);
}

// Turns an edited map into its runtime form. The flag is cleared first so that Build makes
// colliders and prefabs, and the prefab holder is active during the build and destroyed only after
// it. The holder is destroyed even if Build returned early for lack of data or a collection.
void PixTileMap::LeaveEditMode()
{
    editMode = false;
    SetPrefabHolderActive(true);
    Build(kForceBuild);
    if (prefabHolder)
    {
        PixUtil::DestroyImmediate(prefabHolder.Get());
        prefabHolder = nullptr;
    }
}

void PixTileMap::DestroyMesh(CorvaEngine::Mesh* mesh)
{
    PixUtil::DestroyImmediate(mesh);
}

// An index out of range and an empty entry both give zeros and a null instance, so the instance,
// not the coordinates, tells whether something was found.
void PixTileMap::GetPrefabInstance(int32_t index, int32_t& x, int32_t& y, int32_t& layer, GameObject*& instance)
{
    x = y = layer = 0;
    instance = nullptr;
    if (index < 0 || index >= GetPrefabInstanceCount())
        return;
    if (PixTileMapPrefabInstance* entry = (*prefabInstances)[index])
    {
        x = entry->x;
        y = entry->y;
        layer = entry->layer;
        instance = entry->instance.Get();
    }
}

// Replaces the whole list by matching the arrays up by index, stopping at the shortest: lengths 3,
// 3, 2 and 3 give two entries.
void PixTileMap::SetPrefabInstances(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys,
                                    const std::vector<int32_t>& layerIndices,
                                    const std::vector<GameObject*>& instances)
{
    const size_t count = std::min({xs.size(), ys.size(), layerIndices.size(), instances.size()});
    auto* list = PrefabInstanceList::New(int32_t(instances.size()));
    for (size_t i = 0; i < count; ++i)
    {
        auto* entry = PixTileMapNew<PixTileMapPrefabInstance>();
        entry->x = xs[i];
        entry->y = ys[i];
        entry->layer = layerIndices[i];
        entry->instance = instances[i];
        list->Add(entry);
    }
    prefabInstances = list;
}

// Rebuilds at most once, when the stored result is stale or absent; handled keeps the last check
// from building again after an earlier branch has done so.
void PixTileMap::Awake()
{
    PixSpriteCollectionData* resolved = get_SpriteCollectionInst();
    // An unresolved collection counts as up to date, as there is nothing to compare with. One that
    // instantiates its materials never does, so its maps rebuild on every Awake.
    const bool upToDate =
        resolved == nullptr || (resolved->buildStamp == builtCollectionKey && !resolved->instantiateMaterials);
    const int32_t platform = CorvaEngine::Application::get_platform();
    bool handled = false;
    if (platform == kEditorPlatformA || platform == kEditorPlatformB)
    {
        // While playing, edit mode alone is reason enough to convert the map; otherwise only a
        // stale build is, so a current map stays editable.
        const bool leave = CorvaEngine::Application::get_isPlaying() ? (editMode || !upToDate) : !upToDate;
        if (leave)
        {
            LeaveEditMode();
            handled = true;
        }
    }
    else if (editMode)
    {
        // On other platforms a map still in edit mode is reported by name and then converted, so
        // it still gets its colliders and prefabs.
        PixTileMapLogError(
            PixTileMapFormat(GameLiterals::TileMapEditModeError, System::String::ToUtf8(get_gameObject()->get_name()).c_str()));
        LeaveEditMode();
        handled = true;
    }
    else if (!upToDate)
    {
        ForceBuild();
        handled = true;
    }
    // Covers a map whose stamp is current but which has no render root.
    if (!handled && spriteCollection && data && !renderRoot)
        ForceBuild();
}

// Layers release their own game data while the render root still exists; the root is destroyed
// afterwards.
void PixTileMap::OnDestroy()
{
    for (int32_t i = 0; i < LayerCount(); ++i)
        if (PixTileMapLayer* layer = layers->GetData()[i])
            layer->DestroyGameData(this);
    if (renderRoot)
        PixUtil::DestroyImmediate(renderRoot.Get());
}

namespace
{
// Passed to ClassAttribute in Register, which takes the function that fills in the attribute.
void TileMapMenu(CorvaEngine::ComponentMenuPath* attribute)
{
    CorvaEngine::ComponentMenuPath::Initialize(attribute, "Pix Toolkit/TileMap/TileMap");
}
} // namespace

// Registers the map's data, layer, colour grid and builder types ahead of the map itself. Fields
// and the two lifecycle methods are registered under string names, so renaming a member in C++
// does not change the name the runtime sees.
void PixTileMap::Register(Nakri::ImageBuilder& image)
{
    PixTileMapData::Register(image);
    RegisterTileMapLayer(image);
    RegisterTileMapColorGrid(image);
    PixTileMapBuilder::Register(image);
    PixTileMapMeshBuilder::Register(image);
    PixTileMapEdgeColliderBuilder::Register(image);
    PixTileMapMeshColliderBuilder::Register(image);
    image.Class<PixTileMapPrefabInstance>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("x", &PixTileMapPrefabInstance::x)
        .Field("y", &PixTileMapPrefabInstance::y)
        .Field("layer", &PixTileMapPrefabInstance::layer)
        .Field("instance", &PixTileMapPrefabInstance::instance);
    // The list type needs its own registration because PixTileMap stores its prefab instances in
    // one.
    Game::RegisterSerializedList<PixTileMapPrefabInstance*>(image);
    image.Class<PixTileMap>()
        .TypeAttributes(Nakri::kTypePublic)
        .ClassAttribute<CorvaEngine::ComponentMenuPath>(&TileMapMenu)
        .Field("storedText", &PixTileMap::storedText)
        .Field("data", &PixTileMap::data)
        .Field("renderRoot", &PixTileMap::renderRoot)
        .Field("spriteCollection", &PixTileMap::spriteCollection)
        .Field("builtCollectionKey", &PixTileMap::builtCollectionKey)
        .Field("width", &PixTileMap::width)
        .Field("height", &PixTileMap::height)
        .Field("chunkSizeX", &PixTileMap::chunkSizeX)
        .Field("chunkSizeY", &PixTileMap::chunkSizeY)
        .Field("layers", &PixTileMap::layers)
        .Field("colorGrid", &PixTileMap::colorGrid)
        .Field("prefabHolder", &PixTileMap::prefabHolder)
        .Field("prefabInstances", &PixTileMap::prefabInstances)
        .Field("editMode", &PixTileMap::editMode)
        .Method<&PixTileMap::Awake>("Awake")
        .Method<&PixTileMap::OnDestroy>("OnDestroy");
}
} // namespace PixToolkit
