#include "Runtime/Services/SpriteOutline/SpriteOutlinePaths.h"

#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/SpriteOutline/OutlineGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

void GenerateSpriteOutlineFromTexture(PPtr<Texture2D> texture, const Rectf& rect, const Vector2f& offset,
                                      int32_t alphaTolerance, bool holeDetection, int32_t extrude,
                                      float /*pixelsToUnits*/, float detail, SpriteOutline& outline)
{
    const Texture2D* tex = texture.Resolve();
    if (tex == nullptr)
        return;
    const int32_t textureWidth = tex->GetDataWidth();
    const int32_t textureHeight = tex->GetDataHeight();
    // The rectangle rounded out to whole pixels, allowed one pixel past the
    // texture's edge; NaN fails these comparisons as well.
    const float x0f = std::floor(rect.x);
    const float y0f = std::floor(rect.y);
    const float x1f = std::ceil(rect.x + rect.width);
    const float y1f = std::ceil(rect.y + rect.height);
    if (!(x0f >= 0.0f && y0f >= 0.0f && x1f <= float(textureWidth) + 1.0f && y1f <= float(textureHeight) + 1.0f))
        return;
    // An empty rectangle, or one that starts past the texture's edge, would
    // make a block of zero or negative size.
    if (!(x0f < float(textureWidth) && y0f < float(textureHeight) && x1f > x0f && y1f > y0f))
        return;
    struct
    {
        int32_t x0, y0, x1, y1;
    } b = {int32_t(x0f), int32_t(y0f), std::min(textureWidth, int32_t(x1f)), std::min(textureHeight, int32_t(y1f))};
    const int32_t w = b.x1 - b.x0;
    const int32_t h = b.y1 - b.y0;
    if (w <= 0 || h <= 0)
        return;

    dynamic_array<ColorRGBA32> block(size_t(w) * size_t(h), kMemDefault);
    dynamic_array<ColorRGBA32> whole(size_t(textureWidth) * size_t(textureHeight), kMemDefault);
    if (!tex->GetPixels32(0, whole.data(), int32_t(std::min<size_t>(whole.size(), INT32_MAX))))
    {
        LogReport(kLogModeError,
                  "Sprite outline generation failed - could not read texture pixel data. Did you forget to make "
                  "the texture readable?",
                  tex->GetInstanceID());
        return;
    }
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(block.data() + size_t(y) * w, whole.data() + size_t(b.y0 + y) * textureWidth + b.x0,
                    size_t(w) * sizeof(ColorRGBA32));
    whole.clear_dealloc();

    const int32_t extrusion = std::clamp(extrude, 1, 32);
    const float tolerance = detail >= 0.0f ? 1.0f - std::min(detail, 1.0f) : detail;
    OutlineGenerator generator;
    generator.Generate(block.data(), w, h, alphaTolerance, holeDetection ? 1 : 0, extrusion,
                       OutlinePath::kMethodVertexRemoval, tolerance, 1.0f);

    // For a rectangle on whole pixels this is the pivot.
    const float sx = float(w) * 0.5f + offset.x - (rect.x - float(b.x0));
    const float sy = float(h) * 0.5f + offset.y - (rect.y - float(b.y0));
    const MemLabel label = kMemDynamicArray;
    outline.resize(generator.GetPathCount(), dynamic_array<Vector2f>(label), true);
    for (size_t i = 0; i < generator.GetPathCount(); ++i)
    {
        OutlinePath path = generator.GetPath(i);
        dynamic_array<Vector2f> points(label);
        points.reserve(path.points.size());
        for (const OutlinePoint& p : path.points)
            points.push_back(Vector2f(p.x - sx, p.y - sy));
        outline[i] = std::move(points);
    }
}

namespace
{
struct Edge
{
    uint16_t a, b;
};

// Equal in either direction.
struct EdgeKeyHash
{
    size_t operator()(uint32_t key) const { return key; }
};
inline uint32_t EdgeKey(uint16_t a, uint16_t b)
{
    return a < b ? (uint32_t(a) << 16) | b : (uint32_t(b) << 16) | a;
}
} // namespace

void ExtractMeshOutline(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t positionStride,
                        uint32_t vertexCount, dynamic_array<Vector2f>& path)
{
    path.clear();
    if (indices == nullptr || positions == nullptr)
        return;
    struct Count
    {
        Edge first;
        uint32_t uses;
        size_t order;
    };
    std::unordered_map<uint32_t, Count, EdgeKeyHash> counts;
    size_t order = 0;
    for (uint32_t t = 0; t + 3 <= indexCount; t += 3)
    {
        const uint16_t v[3] = {indices[t], indices[t + 1], indices[t + 2]};
        if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount)
            continue;
        for (int e = 0; e < 3; ++e)
        {
            const Edge edge = {v[e], v[(e + 1) % 3]};
            auto inserted = counts.try_emplace(EdgeKey(edge.a, edge.b), Count{edge, 0, order++});
            ++inserted.first->second.uses;
        }
    }
    // First-seen order, so the result does not depend on the hash table.
    std::vector<const Count*> boundary;
    for (const auto& entry : counts)
        if (entry.second.uses == 1)
            boundary.push_back(&entry.second);
    std::sort(boundary.begin(), boundary.end(), [](const Count* x, const Count* y) { return x->order < y->order; });
    std::vector<Edge> edges;
    edges.reserve(boundary.size());
    for (const Count* c : boundary)
        edges.push_back(c->first);
    for (size_t i = 1; i < edges.size(); ++i)
        for (size_t j = i; j < edges.size(); ++j)
            if (edges[j].a == edges[i - 1].b)
            {
                std::swap(edges[i], edges[j]);
                break;
            }
    path.reserve(edges.size());
    for (const Edge& e : edges)
    {
        float p[2];
        std::memcpy(p, positions + size_t(e.a) * positionStride, sizeof(p));
        path.push_back(Vector2f(p[0], p[1]));
    }
}
