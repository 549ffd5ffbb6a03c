/*
 * Builds a render mesh for each tile map chunk, with one submesh per sprite material in use. Build
 * walks the layers, picks the chunks that need work and clears their old mesh; BuildForChunk then
 * collects vertices, colours, uvs and triangles in local vectors and hands them to the mesh, the
 * renderer and the mesh filter. Dirty flags of tile and colour chunks are read but not reset here,
 * so the caller has to clear them after the build.
 */
#include "Game/SpriteToolkit/TileMap/PixTileMapMeshBuilder.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/TileMap/PixTileMap.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapBuilder.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixTileMapMeshBuilder::s_Class{
    Nakri::DescribeClass<PixTileMapMeshBuilder>("", "PixTileMapMeshBuilder")};

using CorvaEngine::Color;
using CorvaEngine::Color32;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

namespace
{
// A fraction of the cell, clamped; a zero tile size gives 0.
float TileMeshFraction(float offset, float size)
{
    // 0 / 0 is NaN, which std::clamp would pass through, so it is tested first. With a size of 32,
    // an offset of 24 gives 0.75 and one of 40 is clamped to 1.
    const float t = offset / size;
    return std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
}

template <class T> Nakri::Array<T>* TileMeshArray(const std::vector<T>& values)
{
    return Nakri::Array<T>::NewCopying(int32_t(values.size()), values.data(), int32_t(values.size()));
}
} // namespace

void PixTileMapMeshBuilder::Build(PixTileMap* tileMap, bool editMode, bool forceBuild)
{
    PixTileMapData* data = tileMap->data.Get();
    PixTileMapColorGrid* colorGrid = tileMap->colorGrid;
    const int32_t layerCount = data->GetLayerCount();
    for (int32_t i = 0; i < layerCount; ++i)
    {
        PixTileMapLayer* layer = tileMap->LayerAt(i);
        PixTileMapLayerSettings* settings = data->LayerSettingsAt(i);
        if (layer == nullptr || layer->IsEmpty() || settings == nullptr)
            continue;
        const bool useColor = settings->useColor && colorGrid != nullptr && !colorGrid->IsEmpty();
        for (int32_t cy = 0; cy < layer->numRows; ++cy)
            for (int32_t cx = 0; cx < layer->numColumns; ++cx)
            {
                PixTileMapChunk* chunk = layer->GetChunk(cx, cy);
                if (chunk == nullptr)
                    continue;
                PixTileMapColorChunk* colorChunk = colorGrid != nullptr ? colorGrid->GetChunk(cx, cy) : nullptr;
                // A dirty colour chunk triggers a rebuild at its position in each layer handled
                // here, even one whose useColor is off.
                if (!((colorChunk != nullptr && colorChunk->dirty) || forceBuild || chunk->dirty))
                    continue;
                // Clearing comes before the skip test, so a chunk that has lost its last tile, or
                // is skipped at runtime, does not keep showing its old mesh.
                if (chunk->mesh)
                    chunk->mesh->Clear();
                if (chunk->IsEmpty() || (!editMode && settings->skipRuntimeMesh))
                    continue;
                // The last argument is the map row of the chunk's first row: chunk row 2 with 32
                // rows per chunk gives 64.
                BuildForChunk(tileMap, layer, chunk, colorChunk, useColor, !editMode, cy * layer->chunkHeight);
                if (data->useSortingLayers && chunk->chunkObject)
                    if (auto* renderer = chunk->chunkObject->GetComponent<CorvaEngine::Renderer>())
                    {
                        renderer->set_sortingLayerName(settings->sortingLayerName);
                        renderer->set_sortingOrder(settings->sortingOrder);
                    }
            }
    }
}

// The chunk must hold a full tile array, which Build ensures by skipping empty ones. Vertices are
// local to the chunk; baseY serves only to tell odd map rows from even ones.
void PixTileMapMeshBuilder::BuildForChunk(PixTileMap* tileMap, PixTileMapLayer* layer, PixTileMapChunk* chunk,
                                          PixTileMapColorChunk* colorChunk, bool useColor, bool skipPrefabTiles,
                                          int32_t baseY)
{
    PixTileMapData* data = tileMap->data.Get();
    PixTileMapColorGrid* colorGrid = tileMap->colorGrid;
    PixSpriteCollectionData* collection = tileMap->get_SpriteCollectionInst();
    std::vector<Vector3> positions;
    std::vector<Color> colours;
    std::vector<Vector2> uvs;

    // The first valid definition decides about normals for the whole mesh.
    PixSpriteDefinition* first = collection != nullptr ? collection->get_FirstValidDefinition() : nullptr;
    const bool hasNormals = first != nullptr && Nakri::Array<Vector3>::LengthOf(first->vertexNormals) > 0;
    // Worked out before useColor can be switched off below, so a colour layer without a usable
    // colour chunk gets the clear colour, not white. The trip through Color32 gives it the same
    // rounding as the stored corner colours.
    const Color base = (useColor && colorGrid != nullptr ? Color32::FromColor(colorGrid->clearColor)
                                                         : Color32::FromColor(Color(1.0f, 1.0f, 1.0f, 1.0f)))
                           .ToColor();
    // The colour chunk's rows must be the layer's chunk rows.
    if (colorChunk == nullptr || colorChunk->IsEmpty() || colorGrid == nullptr ||
        colorGrid->chunkWidth != layer->chunkWidth || colorGrid->chunkHeight != layer->chunkHeight)
        useColor = false;

    const int32_t cw = layer->chunkWidth, ch = layer->chunkHeight;
    const PixTileMapLoopOrder order = PixTileMapBuilder::GetLoopOrder(data->sortOrder, cw, ch);
    const int32_t materialCount =
        collection != nullptr ? Nakri::Array<CorvaEngine::Material*>::LengthOf(collection->materials) : 0;
    const int32_t definitionCount = collection != nullptr ? collection->DefinitionCount() : 0;
    // One triangle list per material of the collection, indexed by materialIndex; lists left empty
    // get no submesh.
    std::vector<std::vector<int32_t>> indices{size_t(materialCount)};
    const Vector3 size = data->tileSize;
    const int32_t* tiles = chunk->tileIds->GetData();
    const Color32* corners = useColor ? colorChunk->colors->GetData() : nullptr;
    const PixTileMapBuilder::TileFlagCentre flagCentre = PixTileMapBuilder::GetTileFlagCentre(tileMap);
    // Room for a quad a cell, the usual tile (a damaged size reserves no more
    // than a 64 x 64 chunk's worth).
    const size_t expected = std::min<size_t>(size_t(std::max(cw, 0)) * size_t(std::max(ch, 0)), 64 * 64) * 4;
    positions.reserve(expected);
    colours.reserve(expected);
    uvs.reserve(expected);

    // Steps may be negative, so the ends are tested with != and must be hit exactly. This order is
    // also the order of the tiles' triangles within a submesh.
    for (int32_t y = order.y0; y != order.y1; y += order.dy)
        for (int32_t x = order.x0; x != order.x1; x += order.dx)
        {
            const int32_t raw = tiles[x + y * cw];
            if (raw == PixTileMapBuilder::kEmptyTile)
                continue;
            const int32_t id = PixTileMapBuilder::GetTileFromRawTile(raw);
            // Without a collection definitionCount is 0, so ids from 0 up stop here, before the
            // collection is read.
            if (id >= definitionCount || (skipPrefabTiles && data->PrefabFor(id) != nullptr))
                continue;
            PixSpriteDefinition* definition = collection->definitions->GetData()[id];
            // A missing or damaged definition draws nothing.
            if (definition == nullptr || !definition->HasUsableGeometry() || definition->materialIndex < 0 ||
                definition->materialIndex >= materialCount)
                continue;
            // Staggered maps shift odd map rows by half a tile. Parity needs baseY because chunks
            // can have an odd height: with 5 rows per chunk, local row 0 of the second chunk row
            // is map row 5 and is shifted.
            const float s = data->tileShape == PixTileMapTileShape::Staggered && ((y + baseY) & 1) != 0 ? 0.5f : 0.0f;
            const Vector3 corner(size.x * (float(x) + s), size.y * float(y), 0.0f);
            // Triangle indices of a definition count from its own first vertex, so they are moved
            // by this amount: after two quads the next tile starts at 8.
            const int32_t firstVertex = int32_t(positions.size());
            const bool flipX = PixTileMapBuilder::IsRawTileFlagSet(raw, PixTileFlags::FlipX);
            const bool flipY = PixTileMapBuilder::IsRawTileFlagSet(raw, PixTileFlags::FlipY);
            const bool rotate = PixTileMapBuilder::IsRawTileFlagSet(raw, PixTileFlags::Rotate90);
            const Vector3 centre = definition->untrimmedMeshBounds->GetData()[0];
            Color c00, c10, c01, c11;
            if (useColor)
            {
                // Colours are stored per cell corner, so a row has cw + 1 entries and neighbouring
                // cells share corners. With cw = 32, cell (3, 2) has its bottom left at 3 + 33 * 2
                // = 69 and its top left at 3 + 33 * 3 = 102.
                const int32_t bottom = x + (cw + 1) * y, top = x + (cw + 1) * (y + 1);
                c00 = corners[bottom].ToColor();
                c10 = corners[bottom + 1].ToColor();
                c01 = corners[top].ToColor();
                c11 = corners[top + 1].ToColor();
            }
            const int32_t vertexCount = definition->VertexCount();
            const Vector3* source = definition->vertexPositions->GetData();
            const Vector2* sourceUvs = definition->vertexUvs->GetData();
            for (int32_t k = 0; k < vertexCount; ++k)
            {
                // Flips and rotation come before the colour blend, so the gradient follows the map
                // and does not turn with the sprite.
                const Vector2 turned = flagCentre.Apply(Vector2(source[k].x, source[k].y), flipX, flipY, rotate);
                const Vector3 p(turned.x, turned.y, source[k].z);
                if (useColor)
                {
                    // Position across the cell, measured from the untrimmed centre: with a size of
                    // 1 and a centre of 0.5, a vertex at 0.75 gives 0.75. A trimmed sprite thus
                    // takes the colours of the part it covers.
                    const float fx = TileMeshFraction(p.x - centre.x + size.x * 0.5f, size.x);
                    const float fy = TileMeshFraction(p.y - centre.y + size.y * 0.5f, size.y);
                    colours.push_back(Color::Lerp(Color::Lerp(c00, c10, fx), Color::Lerp(c01, c11, fx), fy));
                }
                else
                    colours.push_back(base);
                // Each vertex adds one entry to positions, uvs and colours, which must stay
                // equally long.
                positions.push_back(corner + p);
                uvs.push_back(sourceUvs[k]);
            }
            std::vector<int32_t>& target = indices[size_t(definition->materialIndex)];
            // Reserved on first use, so unused materials cost no memory. Two triangles a quad need
            // 6 indices per 4 vertices: 4,096 vertices give 6,144.
            if (target.capacity() == 0)
                target.reserve(expected / 4 * 6);
            const int32_t count = Nakri::Array<int32_t>::LengthOf(definition->triangleIndices);
            const int32_t* triangles = count > 0 ? definition->triangleIndices->GetData() : nullptr;
            // A single flip mirrors the tile and reverses its winding, so the indices are added
            // backwards: 0, 1, 2 becomes 2, 1, 0. Two flips amount to a half turn and keep the
            // order.
            if (flipX != flipY)
                for (int32_t k = count - 1; k >= 0; --k)
                    target.push_back(triangles[k] + firstVertex);
            else
                for (int32_t k = 0; k < count; ++k)
                    target.push_back(triangles[k] + firstVertex);
        }

    if (!chunk->mesh)
        chunk->mesh = PixUtil::CreateMesh();
    CorvaEngine::Mesh* mesh = chunk->mesh.Get();
    // Vertices go in first, since uvs, colours and triangles all refer to them.
    mesh->set_vertices(TileMeshArray(positions));
    mesh->set_uv(TileMeshArray(uvs));
    mesh->set_colors(TileMeshArray(colours));

    // Maps submesh numbers to material indices: if only materials 0 and 2 have triangles, they
    // become submeshes 0 and 1.
    std::vector<int32_t> used;
    for (int32_t m = 0; m < materialCount; ++m)
        if (!indices[size_t(m)].empty())
            used.push_back(m);
    if (!used.empty())
    {
        // The count must be set before SetTriangles can address the submeshes.
        mesh->set_subMeshCount(int32_t(used.size()));
        if (chunk->chunkObject)
            if (auto* renderer = chunk->chunkObject->GetComponent<CorvaEngine::Renderer>())
            {
                auto* materials = Nakri::Array<CorvaEngine::Material*>::New(int32_t(used.size()));
                const int32_t instanceCount =
                    Nakri::Array<CorvaEngine::Material*>::LengthOf(collection->materialInstances);
                // Slot j must match submesh j, so a material without an instance leaves a null
                // entry and does not move the later ones up.
                for (size_t j = 0; j < used.size(); ++j)
                    materials->GetData()[j] =
                        used[j] < instanceCount ? collection->materialInstances->GetData()[used[j]] : nullptr;
                renderer->set_materials(materials);
            }
        for (size_t j = 0; j < used.size(); ++j)
            mesh->SetTriangles(TileMeshArray(indices[size_t(used[j])]), int32_t(j));
    }
    // Bounds and normals are derived from the vertices and triangles, so they come after both.
    mesh->RecalculateBounds();
    if (hasNormals)
        mesh->RecalculateNormals();
    // Also done for a mesh that got no triangles.
    if (chunk->chunkObject)
        if (auto* filter = chunk->chunkObject->GetComponent<CorvaEngine::MeshFilter>())
            filter->set_sharedMesh(mesh);
}

void PixTileMapMeshBuilder::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixTileMapMeshBuilder>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}
} // namespace PixToolkit
