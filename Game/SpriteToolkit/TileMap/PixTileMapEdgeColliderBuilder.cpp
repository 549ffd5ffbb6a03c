/*
 * Turns the collider shapes of a chunk's tiles into 2D edge colliders with as few outlines and
 * points as it can easily get. Build picks the chunks that need work, and BuildForChunk runs the
 * steps for each: collect every tile's sides as directed index pairs, weld corners that coincide,
 * drop sides shared by two tiles, and join what is left head to tail into chains. Each chain then
 * goes to one EdgeCollider2D, reusing components the chunk already has. The order matters, because
 * shared sides are recognised by equal indices, which only welding produces.
 */
#include "Game/SpriteToolkit/TileMap/PixTileMapEdgeColliderBuilder.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/TileMap/PixTileMap.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapBuilder.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapColliderTiles.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapWeld.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixTileMapEdgeColliderBuilder::s_Class{
    Nakri::DescribeClass<PixTileMapEdgeColliderBuilder>("", "PixTileMapEdgeColliderBuilder")};

using CorvaEngine::Vector2;

namespace
{
// A box's four sides over its corners 0 (low left), 1 (low right), 2 (high
// right), 3 (high left): around one way, and around the other for a tile
// mirrored on one axis.
constexpr int32_t kEdgeBoxForward[8] = {0, 1, 1, 2, 2, 3, 3, 0};
// Mirroring turns an outline's direction round, and walking it backwards restores it. Outlines
// must all run the same way because MergeEdgesIntoChains follows an edge only from its first point
// to its second.
constexpr int32_t kEdgeBoxReversed[8] = {0, 3, 3, 2, 2, 1, 1, 0};

// A float's bits as an unsigned value that sorts as the float does.
uint32_t EdgeBuilderOrderedBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    // A set sign bit means negative: flipping every bit puts larger magnitudes lower. Other values
    // get the top bit set, which places them above all negatives. So -2, -1 and 1 become
    // 0x3FFFFFFF, 0x407FFFFF and 0xBF800000, in ascending order.
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

void EdgeBuilderAppendPath(const PixTileMapBuilder::TileFlagCentre& centre, PixSpriteColliderPath* path, bool closed,
                           bool flipX, bool flipY, bool rotate, Vector2 offset, std::vector<Vector2>& points,
                           std::vector<int32_t>& edges)
{
    const int32_t n = path != nullptr ? Nakri::Array<Vector2>::LengthOf(path->points) : 0;
    // Checked before anything is added, so a path too short for an edge leaves no stray points
    // behind.
    if (n < 2)
        return;
    const int32_t first = int32_t(points.size());
    for (int32_t k = 0; k < n; ++k)
        points.push_back(centre.Apply(path->points->GetData()[k], flipX, flipY, rotate) + offset);
    // Flips on both axes amount to a half turn and cancel out, so only a single flip reverses the
    // direction.
    const bool reversed = flipX != flipY;
    // A closed path has one more edge, from the last point back to the first, which the % n below
    // provides. Three points from index 10 give (10,11), (11,12), (12,10), or reversed (10,12),
    // (12,11), (11,10).
    const int32_t edgeCount = closed ? n : n - 1;
    if (!reversed)
        for (int32_t k = 0; k < edgeCount; ++k)
        {
            edges.push_back(first + k);
            edges.push_back(first + (k + 1) % n);
        }
    else
        for (int32_t k = edgeCount - 1; k >= 0; --k)
        {
            edges.push_back(first + (k + 1) % n);
            edges.push_back(first + k);
        }
}
} // namespace

int32_t PixTileMapEdgeColliderBuilder::ComparePoints(Vector2 a, Vector2 b)
{
    // Orders by x, then by y, with differences up to the tolerance counting as equal. Equality
    // does not carry over: with a tolerance of t, x = 0 equals 0.8t and 0.8t equals 1.6t, yet 0
    // sorts before 1.6t. A standard sort must not be given this comparison.
    const float dx = a.x - b.x;
    if (std::fabs(dx) > kWeldTolerance)
        return dx > 0.0f ? 1 : -1;
    const float dy = a.y - b.y;
    if (std::fabs(dy) > kWeldTolerance)
        return dy > 0.0f ? 1 : -1;
    return 0;
}

void PixTileMapEdgeColliderBuilder::Build(PixTileMap* tileMap, bool forceBuild)
{
    PixTileMapData* data = tileMap->data.Get();
    for (int32_t i = 0; i < tileMap->LayerCount(); ++i)
    {
        PixTileMapLayer* layer = tileMap->LayerAt(i);
        PixTileMapLayerSettings* settings = data->LayerSettingsAt(i);
        // Layers without generated colliders are passed over before any chunk is looked at, so
        // colliders their chunks already have are not touched here.
        if (layer == nullptr || layer->IsEmpty() || settings == nullptr || !settings->generateCollider)
            continue;
        for (int32_t cy = 0; cy < layer->numRows; ++cy)
            for (int32_t cx = 0; cx < layer->numColumns; ++cx)
            {
                PixTileMapChunk* chunk = layer->GetChunk(cx, cy);
                // Only changed chunks are rebuilt unless the caller forces all of them. The dirty
                // flag is read but not reset here.
                if (chunk == nullptr || !(forceBuild || chunk->dirty) || chunk->IsEmpty())
                    continue;
                BuildForChunk(tileMap, layer, chunk, cx * layer->chunkWidth, cy * layer->chunkHeight);
                // The material is set after the build because BuildForChunk may have just added
                // the components. It also creates the list when there was none, so the list can be
                // used here without a null check.
                for (int32_t k = 0; k < chunk->edgeColliders->Count(); ++k)
                    if (CorvaEngine::EdgeCollider2D* edge = (*chunk->edgeColliders)[k];
                        CorvaEngine::Object::IsAlive(edge))
                        edge->set_sharedMaterial(settings->physicsMaterial2D.Get());
            }
    }
}

void PixTileMapEdgeColliderBuilder::BuildLocalEdgesForChunk(PixTileMap* tileMap, PixTileMapLayer* layer,
                                                            PixTileMapChunk* chunk, int32_t baseY,
                                                            std::vector<Vector2>& points,
                                                            std::vector<int32_t>& edgeIndices)
{
    // The vectors are emptied first, since indices are counted from the start of points.
    points.clear();
    edgeIndices.clear();
    // Room for a box a cell, the usual tile (a damaged size reserves no more
    // than a 64 x 64 chunk's worth).
    const size_t cells = std::min<size_t>(
        size_t(std::max(layer->chunkWidth, 0)) * size_t(std::max(layer->chunkHeight, 0)), 64 * 64);
    // A box has 4 corners and 4 sides of 2 indices each, so a 32 x 32 chunk reserves 4096 points
    // and 8192 indices. Tiles with larger shapes just make the vectors grow.
    points.reserve(cells * 4);
    edgeIndices.reserve(cells * 8);
    const PixTileMapBuilder::TileFlagCentre centre = PixTileMapBuilder::GetTileFlagCentre(tileMap);
    PixTileMapForEachColliderTile(
        tileMap, layer, chunk, baseY,
        [&](PixSpriteDefinition* definition, float ox, float oy, bool flipX, bool flipY, bool rotate)
        {
            const Vector2 offset(ox, oy);
            if (definition->colliderKind == PixSpriteColliderKind::Mesh)
            {
                // Edge shapes are open lines and get no closing side; polygon shapes below are
                // closed. Tiles of a kind other than mesh or box add nothing.
                for (int32_t k = 0; k < Nakri::Array<PixSpriteColliderPath*>::LengthOf(definition->edgeShapes2D); ++k)
                    EdgeBuilderAppendPath(centre, definition->edgeShapes2D->GetData()[k], false, flipX, flipY, rotate,
                                          offset, points, edgeIndices);
                for (int32_t k = 0; k < Nakri::Array<PixSpriteColliderPath*>::LengthOf(definition->polygonShapes2D);
                     ++k)
                    EdgeBuilderAppendPath(centre, definition->polygonShapes2D->GetData()[k], true, flipX, flipY,
                                          rotate, offset, points, edgeIndices);
            }
            else if (definition->colliderKind == PixSpriteColliderKind::Box &&
                     Nakri::Array<CorvaEngine::Vector3>::LengthOf(definition->colliderPoints) >= 2)
            {
                // The first point is the box's centre and the second its half extents; z is
                // ignored. A centre of (0.5, 0.5) with extents (0.5, 0.5) gives the corners (0,0),
                // (1,0), (1,1), (0,1).
                const CorvaEngine::Vector3 c = definition->colliderPoints->GetData()[0];
                const CorvaEngine::Vector3 e = definition->colliderPoints->GetData()[1];
                const Vector2 corners[4] = {
                    {c.x - e.x, c.y - e.y}, {c.x + e.x, c.y - e.y}, {c.x + e.x, c.y + e.y}, {c.x - e.x, c.y + e.y}};
                // Each tile adds its own four corners, even where a neighbour has the same ones.
                // Joining them is left to WeldVertices.
                const int32_t first = int32_t(points.size());
                for (const Vector2& corner : corners)
                    points.push_back(centre.Apply(corner, flipX, flipY, rotate) + offset);
                const int32_t* table = flipX != flipY ? kEdgeBoxReversed : kEdgeBoxForward;
                for (int32_t k = 0; k < 8; ++k)
                    edgeIndices.push_back(first + table[k]);
            }
        });
}

std::vector<Vector2> PixTileMapEdgeColliderBuilder::WeldVertices(const std::vector<Vector2>& points,
                                                                 std::vector<int32_t>& indices)
{
    // Neighbouring tiles share their corners exactly. A copy with the same
    // bits sorts next to its first copy and joins what that one joined, so
    // the copies are collapsed first and the sort and the weld below see
    // each point once. Points not finite are left to the weld: there a NaN
    // or an infinite x joins nothing, not even its copy.
    std::vector<Vector2> unique;
    // Maps each input point to its entry in unique, and after the weld to its entry in survivors.
    std::vector<int32_t> toUnique(points.size());
    {
        // The table has a power-of-two size of at least twice the point count: 100 points need
        // 200, so 256 slots. It is thus never more than half full, and the probing below is sure
        // to meet a free slot. Starting at 4 bits also keeps the hash shift below 64.
        int32_t slotBits = 4;
        while ((size_t(1) << slotBits) < 2 * points.size())
            ++slotBits;
        const size_t slots = size_t(1) << slotBits;
        std::vector<int32_t> table(slots, -1);
        unique.reserve(points.size());
        for (size_t i = 0; i < points.size(); ++i)
        {
            const Vector2 p = points[i];
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
            {
                // Gets an entry of its own and stays out of the table, so no later point can be
                // matched to it.
                toUnique[i] = int32_t(unique.size());
                unique.push_back(p);
                continue;
            }
            uint32_t bx = 0, by = 0;
            std::memcpy(&bx, &p.x, sizeof(bx));
            std::memcpy(&by, &p.y, sizeof(by));
            const uint64_t key = uint64_t(bx) << 32 | by;
            // The product's top bits depend on every bit of both coordinates.
            size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - slotBits));
            // Linear probing; the mask wraps the slot round to 0 and works only because the slot
            // count is a power of two.
            for (;; slot = (slot + 1) & (slots - 1))
            {
                const int32_t at = table[slot];
                if (at < 0)
                {
                    table[slot] = int32_t(unique.size());
                    toUnique[i] = int32_t(unique.size());
                    unique.push_back(p);
                    break;
                }
                // Different points can land in the same slot, so the bits are compared in full.
                // 0.0 and -0.0 differ here and remain two entries until the tolerant weld.
                uint32_t ux = 0, uy = 0;
                std::memcpy(&ux, &unique[size_t(at)].x, sizeof(ux));
                std::memcpy(&uy, &unique[size_t(at)].y, sizeof(uy));
                if (ux == bx && uy == by)
                {
                    toUnique[i] = at;
                    break;
                }
            }
        }
    }

    // An exact order (the tolerant comparison is no strict weak order):
    // the coordinates' bits made to sort as the floats do (NaN included),
    // ties by position. Each point then joins an earlier survivor within the
    // tolerance, looked for among the survivors whose x lies within it.
    struct Entry
    {
        uint64_t key;
        int32_t position;
    };
    std::vector<Entry> order(unique.size());
    // With x in the upper half of the key and y in the lower, one integer comparison orders by x
    // and then by y.
    for (size_t i = 0; i < unique.size(); ++i)
        order[i] = {uint64_t(EdgeBuilderOrderedBits(unique[i].x)) << 32 | EdgeBuilderOrderedBits(unique[i].y),
                    int32_t(i)};
    // A stable radix sort, a byte a pass from the lowest: entries start in
    // position order, so equal keys stay so. The eight counts are made in
    // one walk; a byte that every key shares needs no pass.
    std::vector<Entry> scratch(order.size());
    // Each of the 8 bytes has 257 counters, and a digit d is counted at d + 1, so that the running
    // sum leaves the start of d's run at d. For digits 2, 0, 2 the sums give start 0 for digit 0
    // and start 1 for digit 2. Reordering the entries does not change the counts, so one walk
    // serves all passes.
    std::vector<size_t> counts(8 * 257, 0);
    for (const Entry& entry : order)
        for (int32_t b = 0; b < 8; ++b)
            ++counts[size_t(b) * 257 + ((entry.key >> (8 * b)) & 0xFF) + 1];
    for (int32_t b = 0; b < 8 && !order.empty(); ++b)
    {
        size_t* digit = counts.data() + size_t(b) * 257;
        if (digit[((order[0].key >> (8 * b)) & 0xFF) + 1] == order.size())
            continue;
        for (size_t i = 1; i < 257; ++i)
            digit[i] += digit[i - 1];
        // Walking forwards and advancing the digit's start after each entry keeps entries with
        // equal digits in their earlier order, on which the next pass depends.
        for (const Entry& entry : order)
            scratch[digit[(entry.key >> (8 * b)) & 0xFF]++] = entry;
        // After the swap order holds the newest result, whether the number of passes made is odd
        // or even.
        order.swap(scratch);
    }
    // Each unique point's survivor, then every index through its copy.
    std::vector<int32_t> survivorOf(unique.size());
    // Every point starts as its own survivor; the weld rewrites the entries.
    for (size_t i = 0; i < survivorOf.size(); ++i)
        survivorOf[i] = int32_t(i);
    std::vector<Vector2> survivors = PixTileMapWeldSorted(order, unique, survivorOf, kWeldTolerance,
                                                          [](Vector2 a, Vector2 b) { return ComparePoints(a, b); });
    // Joins the two maps: a point leads to its unique copy and from there to the survivor, so
    // indices need a single lookup.
    for (size_t i = 0; i < toUnique.size(); ++i)
        toUnique[i] = survivorOf[size_t(toUnique[i])];
    const size_t pointCount = points.size();
    // An index outside the points is left alone. There are no more survivors than points, so it is
    // still out of range afterwards, and MergeEdgesIntoChains skips it.
    for (int32_t& index : indices)
        if (index >= 0 && size_t(index) < pointCount)
            index = toUnique[size_t(index)];
    return survivors;
}

std::vector<int32_t> PixTileMapEdgeColliderBuilder::RemoveDuplicateEdges(const std::vector<int32_t>& edgeIndices)
{
    // Edges by their normalised pair, ties by position: a counting sort on
    // the smaller index (edges are placed in position order), then each
    // bucket (a few edges) by the larger one.
    struct Edge
    {
        int32_t lo, hi, position;
    };
    const size_t count = edgeIndices.size() / 2;
    int32_t top = -1;
    for (size_t k = 0; k < 2 * count; ++k)
        top = std::max(top, edgeIndices[k]);
    // One slot more than there are indices, so that bucket i spans start[i] to start[i + 1], the
    // last one included. An empty edge list has top = -1 and yields a single slot and no edges.
    std::vector<int32_t> start(size_t(top) + 2, 0);
    for (size_t e = 0; e < count; ++e)
        ++start[size_t(std::max(std::min(edgeIndices[2 * e], edgeIndices[2 * e + 1]), 0)) + 1];
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<Edge> edges(count);
    // A separate copy to advance while placing edges, because the bucket bounds in start are
    // needed again for the insertion sort.
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (size_t e = 0; e < count; ++e)
    {
        const int32_t a = edgeIndices[2 * e], b = edgeIndices[2 * e + 1];
        const int32_t lo = std::max(std::min(a, b), 0);
        // The pair is stored smaller index first, so (1,2) and (2,1) compare equal. The position
        // leads back to the edge as it was given.
        edges[size_t(fill[size_t(lo)]++)] = {std::min(a, b), std::max(a, b), int32_t(e)};
    }
    // Insertion within each bucket keeps equal pairs in position order.
    for (size_t i = 0; i + 1 < start.size(); ++i)
        for (int32_t k = start[i] + 1; k < start[i + 1]; ++k)
            for (int32_t j = k; j > start[i] && edges[size_t(j - 1)].hi > edges[size_t(j)].hi; --j)
                std::swap(edges[size_t(j - 1)], edges[size_t(j)]);
    std::vector<int32_t> result;
    result.reserve(edgeIndices.size());
    for (size_t k = 0; k < edges.size(); ++k)
    {
        // Both copies go, not just one: a side that two tiles share lies inside the solid area.
        // From (0,1), (1,2), (2,1), (2,3) only (0,1) and (2,3) remain. Copies are removed two at a
        // time, so of three equal edges one stays.
        if (k + 1 < edges.size() && edges[k].lo == edges[k + 1].lo && edges[k].hi == edges[k + 1].hi)
        {
            ++k;
            continue;
        }
        // Taken from the input and not from lo and hi, because the original direction is needed
        // for chaining.
        result.push_back(edgeIndices[size_t(2 * edges[k].position)]);
        result.push_back(edgeIndices[size_t(2 * edges[k].position + 1)]);
    }
    return result;
}

std::vector<std::vector<Vector2>>
PixTileMapEdgeColliderBuilder::MergeEdgesIntoChains(const std::vector<Vector2>& points,
                                                    const std::vector<int32_t>& edgeIndices)
{
    const int32_t edgeCount = int32_t(edgeIndices.size() / 2);
    const int32_t pointCount = int32_t(points.size());
    // Every edge before the starting one is taken, so "the first free edge
    // after the start whose head is f" is the first free one leaving f.
    // The edges leaving each point, in edge order: point p's run from
    // cursor[p] up to end[p] in `leaving`.
    const auto usable = [&](int32_t e)
    {
        // Both ends are checked, since either may be used to index points.
        const int32_t a = edgeIndices[size_t(2 * e)], b = edgeIndices[size_t(2 * e + 1)];
        return a >= 0 && a < pointCount && b >= 0 && b < pointCount;
    };
    std::vector<int32_t> cursor(size_t(pointCount) + 1, 0);
    for (int32_t e = 0; e < edgeCount; ++e)
        if (usable(e))
            ++cursor[size_t(edgeIndices[size_t(2 * e)]) + 1];
    for (int32_t p = 0; p < pointCount; ++p)
        cursor[size_t(p) + 1] += cursor[size_t(p)];
    // Copied while cursor still holds the starts of the runs; nextFree moves cursor later. With
    // two edges leaving point 0 and one leaving point 1 of three, cursor is 0, 2, 3, 3 and end is
    // 2, 3, 3.
    std::vector<int32_t> end(cursor.begin() + 1, cursor.end());
    std::vector<int32_t> leaving(static_cast<size_t>(cursor[size_t(pointCount)]));
    {
        std::vector<int32_t> fill(cursor.begin(), cursor.end() - 1);
        for (int32_t e = 0; e < edgeCount; ++e)
            if (usable(e))
                leaving[size_t(fill[size_t(edgeIndices[size_t(2 * e)])]++)] = e;
    }
    std::vector<char> taken(size_t(edgeCount), 0);
    auto nextFree = [&](int32_t from) -> int32_t
    {
        // A reference, so taken edges that were passed are not looked at again. Each edge is
        // stepped over at most once, however many chains visit the point.
        int32_t& at = cursor[size_t(from)];
        while (at < end[size_t(from)] && taken[size_t(leaving[size_t(at)])])
            ++at;
        return at < end[size_t(from)] ? leaving[size_t(at)] : -1;
    };
    std::vector<std::vector<Vector2>> chains;
    std::vector<int32_t> chain;
    // A chain grows only at its tail. Edges that lead into its starting point are not put in front
    // of it but become part of another chain.
    for (int32_t start = 0; start < edgeCount; ++start)
    {
        const int32_t a = edgeIndices[size_t(2 * start)], b = edgeIndices[size_t(2 * start + 1)];
        if (taken[size_t(start)] || a < 0 || a >= pointCount || b < 0 || b >= pointCount)
            continue;
        taken[size_t(start)] = 1;
        chain.assign({a, b});
        Vector2 d = (points[size_t(b)] - points[size_t(a)]).get_normalized();
        // Ends when no free edge leaves the last point. A closed outline such as (0,1), (1,2),
        // (2,3), (3,0) ends where it began and gives the points 0, 1, 2, 3, 0.
        for (int32_t next = nextFree(b); next >= 0; next = nextFree(chain.back()))
        {
            const int32_t f = chain.back(), g = edgeIndices[size_t(2 * next + 1)];
            const Vector2 turned = (points[size_t(g)] - points[size_t(f)]).get_normalized();
            // The dot product of two unit vectors is the cosine of the turn, so above 0.999 the
            // path bends by less than about 2.6 degrees and the point between is dropped: (0,0),
            // (1,0), (2,0) becomes (0,0), (2,0). The point where the chain starts is not tested,
            // so it stays even on a straight side.
            if (Vector2::Dot(turned, d) > 0.999f)
                chain.pop_back();
            chain.push_back(g);
            taken[size_t(next)] = 1;
            // The next turn is measured against this latest edge, not against the whole merged
            // stretch.
            d = turned;
        }
        std::vector<Vector2> outline;
        outline.reserve(chain.size());
        for (int32_t index : chain)
            outline.push_back(points[size_t(index)]);
        chains.push_back(std::move(outline));
    }
    return chains;
}

void PixTileMapEdgeColliderBuilder::BuildForChunk(PixTileMap* tileMap, PixTileMapLayer* layer, PixTileMapChunk* chunk,
                                                  int32_t baseX, int32_t baseY)
{
    (void)baseX;
    std::vector<Vector2> points;
    std::vector<int32_t> indices;
    BuildLocalEdgesForChunk(tileMap, layer, chunk, baseY, points, indices);
    // Indices come in pairs, so this means three edges or more; one or two go to the chaining step
    // unwelded.
    if (indices.size() >= 5)
    {
        points = WeldVertices(points, indices);
        indices = RemoveDuplicateEdges(indices);
    }
    const std::vector<std::vector<Vector2>> chains = MergeEdgesIntoChains(points, indices);
    // A chunk keeps one kind of collider. A mesh collider and its mesh are removed here, and the
    // references are cleared so that nothing destroyed stays reachable through the chunk.
    if (chunk->meshCollider)
    {
        PixUtil::DestroyImmediate(chunk->meshCollider.Get());
        chunk->meshCollider = nullptr;
    }
    if (chunk->colliderMesh)
    {
        tileMap->DestroyMesh(chunk->colliderMesh.Get());
        chunk->colliderMesh = nullptr;
    }
    if (chunk->edgeColliders == nullptr)
        chunk->edgeColliders = PixTileMapChunk::EdgeColliderList::New();
    PixTileMapChunk::EdgeColliderList* list = chunk->edgeColliders;
    const int32_t n = int32_t(chains.size());
    // Surplus components are destroyed before their entries leave the list, as the list is the way
    // to reach them. With 5 colliders and 3 chains, entries 3 and 4 go and the first three are
    // reused.
    for (int32_t k = n; k < list->Count(); ++k)
        PixUtil::DestroyImmediate((*list)[k]);
    while (list->Count() > n)
        list->RemoveAt(list->Count() - 1);
    // Comes after the trimming, so a chunk left without outlines still loses its old colliders.
    if (n == 0 || !chunk->chunkObject)
        return;
    CorvaEngine::GameObject* owner = chunk->chunkObject.Get();
    // Entries whose component is gone are refilled in place. Together with the loop below this
    // leaves exactly one entry for each chain.
    for (int32_t k = 0; k < list->Count(); ++k)
        if (!CorvaEngine::Object::IsAlive((*list)[k]))
            list->Set(k, owner->AddComponent<CorvaEngine::EdgeCollider2D>());
    while (list->Count() < n)
        list->Add(owner->AddComponent<CorvaEngine::EdgeCollider2D>());
    for (int32_t k = 0; k < n; ++k)
    {
        const std::vector<Vector2>& chain = chains[size_t(k)];
        // Checked again because a component that was just added may not be alive either. The
        // points are copied into a managed array, since the chain is a local vector that ends with
        // this call.
        if (CorvaEngine::EdgeCollider2D* edge = (*list)[k]; CorvaEngine::Object::IsAlive(edge))
            edge->set_points(
                Nakri::Array<Vector2>::NewCopying(int32_t(chain.size()), chain.data(), int32_t(chain.size())));
    }
}

void PixTileMapEdgeColliderBuilder::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixTileMapEdgeColliderBuilder>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}
} // namespace PixToolkit
