/*
 * Turns the alpha channel of an image into closed polygon outlines, and finished outlines into an
 * indexed triangle mesh. Generate thresholds the pixels into two equal corner maps, then walks
 * round one region after another: tracing uses up the work map, while the reference map stays as
 * built and tells outer borders from holes. Each walk becomes a path that is thinned to its real
 * corners, offset and kept as base points, from which either simplification method starts afresh.
 * Outer paths run with positive signed area and holes with negative, and normals, turn tests and
 * the winding rule of the triangulation all depend on that.
 */
#include "Runtime/Services/SpriteOutline/OutlineGenerator.h"

#include "Runtime/Services/Geometry/Tessellator.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <utility>

namespace
{
// Direction numbers of the eight-neighbour walk.
const int kDirX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Together with kDirX this numbers the steps in rotational order: 0 is (-1, 0), 2 is (0, -1), 4 is
// (1, 0), 6 is (0, 1). Neighbouring numbers, modulo 8, are neighbouring directions, which the walk
// and the corner search both rely on.
const int kDirY[8] = {0, -1, -1, -1, 0, 1, 1, 1};
// The first direction to try, by the code of the direction back to the previous point.
const int kFirstDirection[9] = {0, 1, 2, 7, -1, 3, 6, 5, 4};

// With this many vertices the highest index is 65535, the last that fits in uint16_t.
constexpr size_t kMaxMeshVertices = 65536;

struct CellKey
{
    int64_t x, y;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y; }
};
// The multiplier on y keeps the two halves apart. With a plain exclusive or, swapped coordinates
// would share a hash and every cell with x equal to y would hash to 0.
struct CellKeyHash
{
    size_t operator()(const CellKey& k) const
    {
        return std::hash<int64_t>()(k.x) ^ (std::hash<int64_t>()(k.y) * 0x9E3779B97F4A7C15ull);
    }
};
// Far-out coordinates share the outermost cells; candidates are compared exactly anyway.
int64_t CellCoordinate(float v)
{
    const double kCellSize = 2e-5;
    // Converting a double outside the int64_t range is undefined, and a large float divided by the
    // cell size can get there. The limit also leaves room for the steps of -1 and +1 that the
    // vertex search adds to a cell.
    const double kLimit = 4.0e18;
    double cell = std::floor(static_cast<double>(v) / kCellSize);
    return static_cast<int64_t>(std::min(std::max(cell, -kLimit), kLimit));
}
CellKey CellOf(const Vector2f& p)
{
    return CellKey{CellCoordinate(p.x), CellCoordinate(p.y)};
}

inline int Sign(float v)
{
    return (v > 0.0f) - (v < 0.0f);
}

// Uses only the signs of the step, so a step of any length gets one of the eight numbers. A zero
// step has none and gives -1.
int DirectionOfStep(float dx, float dy)
{
    int sx = Sign(dx), sy = Sign(dy);
    for (int d = 0; d < 8; ++d)
    {
        if (kDirX[d] == sx && kDirY[d] == sy)
            return d;
    }
    return -1;
}

inline float Cross(float ax, float ay, float bx, float by)
{
    return ax * by - ay * bx;
}

inline Vector2f Pos(const OutlinePoint& p)
{
    return Vector2f(p.x, p.y);
}

// Positive when b lies anticlockwise of a with y pointing up. For two edges from one point it is
// twice the signed area of their triangle, which is the unit of the simplification costs.
inline float Cross(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

// (-y, x) over its length; (0, 0) for a length within 1e-5.
Vector2f Perpendicular(const Vector2f& v)
{
    float length = Magnitude(v);
    if (length <= 1e-5f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(-v.y / length, v.x / length);
}

// Distance to the segment, not to the infinite line: t is clamped to 0..1, so a point past an end
// is measured to that end. A segment without length is handled first, as it would divide by zero.
float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    Vector2f ab = b - a;
    float lengthSqr = SqrMagnitude(ab);
    if (lengthSqr == 0.0f)
        return Magnitude(p - a);
    float t = Dot(p - a, ab) / lengthSqr;
    t = std::min(std::max(t, 0.0f), 1.0f);
    return Magnitude(p - (a + ab * t));
}

// Float order that makes units in the last place comparable as integers.
int32_t OrderedBits(float v)
{
    int32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    // Negative floats grow in magnitude as their bits grow, so they are mirrored to run downwards
    // from 0. Both zeros map to 0, and the smallest negative float, bits 0x80000001, maps to -1.
    return bits < 0 ? static_cast<int32_t>(0x80000000u - static_cast<uint32_t>(bits)) : bits;
}

// The difference is taken in 64 bits because two ordered values of opposite sign can be too far
// apart for 32. Near 0.0 a few such units are denormal sizes, so a test against 0 is practically
// exact.
bool WithinUlps(float a, float b, int32_t ulps)
{
    int64_t diff = static_cast<int64_t>(OrderedBits(a)) - static_cast<int64_t>(OrderedBits(b));
    return diff <= ulps && diff >= -ulps;
}

OutlinePoint MakePoint(float x, float y)
{
    OutlinePoint p;
    p.x = x;
    p.y = y;
    return p;
}

// A pixel is solid when its alpha is strictly above the tolerance. Extrusion then adds the pixels
// within that city-block distance of a solid one, inside the image only: 1 turns a lone pixel into
// a plus of five. A negative extrusion adds nothing, as no distance is below 0.
void BuildPixelMask(DynamicBitset& mask, const ColorRGBA32* pixels, int32_t width, int32_t height,
                    int32_t alphaTolerance, int32_t extrusion)
{
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    mask.Resize(0);
    mask.Resize(count);
    for (uint64_t i = 0; i < count; ++i)
    {
        if (static_cast<int32_t>(pixels[i].a) > alphaTolerance)
            mask.Set(i);
    }
    if (extrusion == 0 || count == 0)
        return;

    // City-block distance to the nearest solid pixel, two passes.
    const uint32_t far = static_cast<uint32_t>(width) + static_cast<uint32_t>(height);
    std::vector<uint32_t> distance(count);
    for (uint64_t i = 0; i < count; ++i)
        distance[i] = mask.Test(i) ? 0 : far;
    // This pass carries distances from lower x and y, the next one from higher x and y. Both are
    // needed, since a pixel's nearest solid pixel may lie on any side. The mask itself stays
    // unchanged until both are done, so grown pixels don't count as sources.
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            uint64_t i = static_cast<uint64_t>(y) * width + x;
            if (mask.Test(i))
                continue;
            if (y > 0)
                distance[i] = std::min(distance[i], distance[i - width] + 1);
            if (x > 0)
                distance[i] = std::min(distance[i], distance[i - 1] + 1);
        }
    }
    for (int32_t y = height - 1; y >= 0; --y)
    {
        for (int32_t x = width - 1; x >= 0; --x)
        {
            uint64_t i = static_cast<uint64_t>(y) * width + x;
            if (mask.Test(i))
                continue;
            if (y < height - 1)
                distance[i] = std::min(distance[i], distance[i + width] + 1);
            if (x < width - 1)
                distance[i] = std::min(distance[i], distance[i + 1] + 1);
        }
    }
    for (uint64_t i = 0; i < count; ++i)
    {
        if (static_cast<int64_t>(distance[i]) <= extrusion)
            mask.Set(i);
    }
}

// Corners are the grid points between pixels, hence one more per row and per column than there are
// pixels. The pixel (2, 3) marks (2, 3), (3, 3), (2, 4) and (3, 4), so traced outlines run along
// pixel edges, with coordinates from 0 to width and 0 to height.
void MarkCorners(CornerMap& map, const DynamicBitset& mask, int32_t width, int32_t height)
{
    map.Reset(width + 1, height + 1);
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            if (!mask.Test(static_cast<uint64_t>(y) * width + x))
                continue;
            map.Set(x, y, true);
            map.Set(x + 1, y, true);
            map.Set(x, y + 1, true);
            map.Set(x + 1, y + 1, true);
        }
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Corner map

void CornerMap::Reset(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    m_Bits.Resize(0);
    m_Bits.Resize(static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
}

// Finds the marked corner with the lowest y and, within that row, the lowest x, and counts all
// marked corners in the same sweep. When nothing is marked, x and y are left as they were and the
// count is 0.
bool CornerMap::FindFirstMarked(int32_t& x, int32_t& y, uint64_t& markedCount) const
{
    const uint32_t* words = m_Bits.GetWords();
    const uint64_t wordCount = m_Bits.GetWordCount();
    bool found = false;
    uint64_t first = 0;
    markedCount = 0;
    for (uint64_t w = 0; w < wordCount; ++w)
    {
        uint32_t word = words[w];
        if (word == 0)
            continue;
        if (!found)
        {
            found = true;
            // The lowest set bit of the first non-zero word comes first in row order. For word 2
            // with bit 5 lowest, the bit number is 69; in a map 10 wide that is x 9, y 6.
            first = w * 32 + static_cast<uint64_t>(__builtin_ctz(word));
        }
        markedCount += static_cast<uint64_t>(__builtin_popcount(word));
    }
    if (!found)
        return false;
    x = static_cast<int32_t>(first % static_cast<uint64_t>(m_Width));
    y = static_cast<int32_t>(first / static_cast<uint64_t>(m_Width));
    return true;
}

// ---------------------------------------------------------------------------
// Tracing

bool OutlineGenerator::NextPoint(int32_t px, int32_t py, int32_t cx, int32_t cy, int32_t& nx, int32_t& ny) const
{
    int dx = px - cx;
    // Packs the direction back to the previous point into 0..8. From a previous point on the left,
    // dx is -1 and the code is 1 - 0 = 1. Code 4 means that previous and current point coincide,
    // which leaves no direction to start from.
    int code = (dx > 0 ? 7 : (dx == 0 ? 4 : 1)) - Sign(static_cast<float>(py - cy));
    if (code == 4)
        return false;
    // The table gives the direction one past the one leading back, so the walk turns round the
    // region consistently. The way back is tried last, which lets the walk return from a dead end
    // one corner wide. Corners one step outside the map are looked up too.
    int first = kFirstDirection[code];
    for (int k = 0; k < 8; ++k)
    {
        int d = (first + k) & 7;
        if (workCorners.Get(cx + kDirX[d], cy + kDirY[d]))
        {
            nx = cx + kDirX[d];
            ny = cy + kDirY[d];
            return true;
        }
    }
    return false;
}

// Flips the corners enclosed by a walk and clears the walk itself. The enclosed solid corners
// vanish, and unmarked ones inside a hole become marked, so the next search finds the hole;
// flipping the hole's inside later brings back islands in it. The points must come in walk order,
// since the choice of crossing depends on the direction of travel.
void OutlineGenerator::InvertInterior(const std::vector<OutlinePoint>& points)
{
    const size_t n = points.size();
    if (n == 0)
        return;
    const int32_t x0 = static_cast<int32_t>(points[0].x);
    float prevY = points[n - 1].y;
    // Each crossing of a row toggles from the first point's column up to the crossing, and
    // overlaps cancel. With the first point at x 1 and crossings at 3 and 7, the spans 1..2 and
    // 1..6 leave 3..6 flipped.
    auto toggleSpan = [this](int32_t row, int32_t from, int32_t to)
    {
        for (int32_t x = from; x < to; ++x)
            workCorners.Toggle(x, row);
    };
    size_t i = 0;
    while (i < n)
    {
        OutlinePoint cur = points[i];
        ++i;
        while (i < n && points[i].y == cur.y)
        {
            // Points in a row on one level count as one crossing. Going to higher y the rightmost
            // is taken, going to lower y the leftmost, so that the flipped span reaches both sides
            // of the outline.
            if ((points[i].x > cur.x && prevY < cur.y) || (points[i].x < cur.x && prevY > cur.y))
                cur = points[i];
            ++i;
        }
        const int32_t cx = static_cast<int32_t>(cur.x);
        const int32_t row = static_cast<int32_t>(cur.y);
        const int32_t from = std::min(cx, x0);
        const int32_t to = std::max(cx, x0);
        toggleSpan(row, from, to);
        // A run where the outline turns back towards the row it came from changes nothing.
        if (i < n && prevY != cur.y && points[i].y == prevY)
            toggleSpan(row, from, to);
        prevY = cur.y;
    }
    // The spans stop short of or run over the outline's own corners, depending on the side.
    // Clearing them all at the end makes the result independent of that and keeps them from being
    // traced again.
    for (const OutlinePoint& p : points)
        workCorners.Set(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), false);
}

// Returns the next outline with an unsigned area of at least 4 and points ordered by its sign, or
// false once no corner is marked. Smaller walks are consumed silently: one pixel has area 1 and is
// dropped, a square of two by two pixels has area 4 and stays.
bool OutlineGenerator::TraceNextPath(std::vector<OutlinePoint>& points, int32_t& sign, float& area)
{
    for (;;)
    {
        points.clear();
        area = 0.0f;
        int32_t sx, sy;
        uint64_t marked;
        if (!workCorners.FindFirstMarked(sx, sy, marked))
            return false;
        sign = referenceCorners.Get(sx, sy) ? OutlinePath::kOuter : OutlinePath::kHole;

        // Each step depends only on the current corner and the direction back to
        // the previous one: a walk with more steps than such states repeats
        // itself and would never come back to its start.
        const uint64_t maxPoints = 8 * marked + 1;
        // The start is the first marked corner in row order, so nothing to its left in the row is
        // marked. Pretending to come from there gives the walk a valid first direction.
        int32_t px = sx - 1, py = sy, cx = sx, cy = sy;
        for (;;)
        {
            points.push_back(MakePoint(static_cast<float>(cx), static_cast<float>(cy)));
            int32_t nx, ny;
            if (!NextPoint(px, py, cx, cy, nx, ny))
                break;
            // Shoelace sum, one term for each step. It is added before the test for the start, so
            // the closing edge is counted as well.
            area += 0.5f *
                    (static_cast<float>(cx) * static_cast<float>(ny) - static_cast<float>(cy) * static_cast<float>(nx));
            if ((nx == sx && ny == sy) || points.size() >= maxPoints)
                break;
            px = cx;
            py = cy;
            cx = nx;
            cy = ny;
        }

        // Must come before the area test, or a rejected walk would be found again without end, and
        // before the reversal, which would swap the directions of travel.
        InvertInterior(points);
        if (std::fabs(area) < 4.0f)
            continue;
        if ((area < 0.0f && sign == OutlinePath::kOuter) || (area > 0.0f && sign == OutlinePath::kHole))
            std::reverse(points.begin(), points.end());
        area = std::fabs(area);
        return true;
    }
}

void OutlineGenerator::BuildCornerMaps(const ColorRGBA32* pixels, int32_t width, int32_t height, int32_t alphaTolerance,
                                       int32_t extrusion)
{
    DynamicBitset mask(kMemDefault);
    BuildPixelMask(mask, pixels, width, height, alphaTolerance, extrusion);
    MarkCorners(referenceCorners, mask, width, height);
    MarkCorners(workCorners, mask, width, height);
}

// Appends to the existing paths; only those added by this call are simplified and rounded. Bad
// sizes or null pixels add nothing. A negative reduction asks for an automatic one, and only the
// lowest bit of holeDetection is looked at.
void OutlineGenerator::Generate(const ColorRGBA32* pixels, int32_t width, int32_t height, int32_t alphaTolerance,
                                int32_t holeDetection, int32_t extrusion, int32_t method, float reduction, float offset)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;

    BuildCornerMaps(pixels, width, height, alphaTolerance, extrusion);

    const size_t firstPath = paths.size();
    const bool automatic = reduction < 0.0f;
    // In automatic mode, holes below a quarter of the image area are ignored.
    const float smallHole = static_cast<float>(width) * static_cast<float>(height) * 0.25f;
    float net = 0.0f;
    std::vector<OutlinePoint> traced;
    int32_t sign;
    float area;
    while (TraceNextPath(traced, sign, area))
    {
        // Skipping is harmless to what follows, because the trace has already inverted the hole's
        // inside and any island in it will still be found.
        if (sign == OutlinePath::kHole && ((holeDetection & 1) == 0 || (automatic && area < smallHole)))
            continue;
        OutlinePath path;
        path.Init(traced, width, height, sign, area, offset);
        paths.push_back(std::move(path));
        net += sign == OutlinePath::kOuter ? area : -area;
    }

    if (automatic)
    {
        float pointBudget = 0.0f;
        for (size_t i = firstPath; i < paths.size(); ++i)
        {
            const OutlinePath& path = paths[i];
            // An outline of n points counts n - 2, the number of triangles a simple polygon has; a
            // hole counts 2 whatever its size.
            pointBudget += path.sign == OutlinePath::kHole ? 2.0f : static_cast<float>(path.points.size()) - 2.0f;
        }
        reduction = 0.0f;
        // The more area there is for each counted triangle, the weaker the reduction. One outline
        // of 52 points and area 100000 has a budget of 50 and gives 1 - 40.69 / 50, about 0.19.
        if (pointBudget > 0.0f)
            reduction = std::min(std::max(1.0f - 0.00040690103f * net / pointBudget, 0.0f), 1.0f);
    }

    for (size_t i = firstPath; i < paths.size(); ++i)
    {
        OutlinePath& path = paths[i];
        path.Simplify(method, reduction);
        for (OutlinePoint& p : path.points)
        {
            // Only the simplified points are rounded. The base points and the bounds of the path
            // keep their fractions.
            p.x = std::floor(p.x + 0.5f);
            p.y = std::floor(p.y + 0.5f);
        }
    }
}

// The index must be below the number of paths. Collinear points are dropped from the copy only, so
// the stored path keeps all of its points.
OutlinePath OutlineGenerator::GetPath(size_t index) const
{
    OutlinePath copy = paths[index];
    RemoveCollinearPoints(copy.points);
    return copy;
}

// Unites the bounds stored in the paths, not their current points, so simplification doesn't
// change the result. Without paths, bounds is left untouched.
bool OutlineGenerator::GetBounds(Rectf& bounds) const
{
    if (paths.empty())
        return false;
    float minX = paths[0].minX, minY = paths[0].minY, maxX = paths[0].maxX, maxY = paths[0].maxY;
    for (const OutlinePath& path : paths)
    {
        minX = std::min(minX, path.minX);
        minY = std::min(minY, path.minY);
        maxX = std::max(maxX, path.maxX);
        maxY = std::max(maxY, path.maxY);
    }
    bounds = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

// ---------------------------------------------------------------------------
// Paths

int OutlinePath::Wrap(int k) const
{
    // The second modulo is for negative k: with 5 points, -1 % 5 is -1, and adding 5 gives 4. The
    // path must have at least one point.
    const int n = static_cast<int>(points.size());
    return ((k % n) + n) % n;
}

void OutlinePath::Init(const std::vector<OutlinePoint>& traced, int32_t imageWidth, int32_t imageHeight,
                       int32_t pathSign, float tracedArea, float offset)
{
    points = traced;
    width = imageWidth;
    height = imageHeight;
    sign = pathSign;
    area = tracedArea;
    ReduceCorners(offset);
    UpdateBounds();
    // Saved last, so the base already holds the reduced, offset points with their normals. Bounds
    // are taken from the same points.
    basePoints = points;
}

// Neither moves nor scales any point; it only limits the bounds of the current points to the new
// size.
void OutlinePath::SetSize(int32_t imageWidth, int32_t imageHeight)
{
    width = imageWidth;
    height = imageHeight;
    UpdateBounds();
}

// Finds the sharp turns of the walk first, then splits the runs between them as needed, and
// finally moves each remaining point along its normal by the offset. With fewer than three points
// nothing happens, not even the offset.
void OutlinePath::ReduceCorners(float offset)
{
    const int n = static_cast<int>(points.size());
    if (n < 3)
        return;

    // Corners: where the walk leaves the two neighbouring directions it had kept to.
    std::vector<int> corners(1, 0);
    bool marked[8] = {};
    int markedCount = 0;
    int a = -1;
    for (int i = 0; i < n; ++i)
    {
        const OutlinePoint& p = points[i];
        const OutlinePoint& q = points[(i + 1) % n];
        if (p.x == q.x && p.y == q.y)
            continue;
        int d = DirectionOfStep(q.x - p.x, q.y - p.y);
        if (d < 0)
            continue;
        if (!marked[d])
        {
            marked[d] = true;
            ++markedCount;
        }
        // A digital straight line uses at most two neighbouring directions. Starting with 4, the
        // steps 4, 5, 4 stay in one run, while 4, 5, 3 end it at the third step, although 3 and 5
        // are each next to 4. The ending step itself isn't counted in the new run.
        if (a < 0)
            a = d;
        else if ((d != a && d != ((a + 1) & 7) && d != ((a + 7) & 7)) || markedCount >= 3)
        {
            std::fill(marked, marked + 8, false);
            markedCount = 0;
            corners.push_back(i);
            a = -1;
        }
    }

    // Split each run between corners where it strays from the straight line.
    std::vector<int> emitted;
    std::vector<std::pair<int, int>> pending;
    for (size_t c = 0; c < corners.size(); ++c)
    {
        int s = corners[c];
        // The last run goes on to index n, which is the first corner again, so the outline closes.
        // Indices are taken modulo n on reading.
        int e = c + 1 < corners.size() ? corners[c + 1] : corners[0] + n;
        pending.push_back(std::make_pair(s, e));
        while (!pending.empty())
        {
            std::pair<int, int> run = pending.back();
            pending.pop_back();
            int rs = run.first, re = run.second;
            if (re == rs || re == rs + 1)
            {
                // Only the end of a run is emitted, as its start was the end of the run before.
                // Point 0 therefore comes out last.
                emitted.push_back(re);
                continue;
            }
            const OutlinePoint& S = points[rs % n];
            const OutlinePoint& E = points[re % n];
            int best = -1;
            float bestDeviation = 0.0f;
            for (int k = rs + 1; k <= re; ++k)
            {
                const OutlinePoint& P = points[k % n];
                float deviation = std::fabs((S.y - E.y) * (P.x - S.x) + (E.x - S.x) * (P.y - S.y));
                if (best < 0 || deviation > bestDeviation)
                {
                    best = k;
                    bestDeviation = deviation;
                }
            }
            // The deviation is a cross product, so it grows with the length of the chord.
            // Comparing it with half the chord's longer extent allows half a unit along the other
            // axis. From (0, 0) to (4, 1), the point (2, 0) gives 2 against a threshold of 2 and
            // is still straight.
            double threshold = static_cast<double>(std::max(std::fabs(E.y - S.y), std::fabs(E.x - S.x))) * 0.5;
            if (bestDeviation <= threshold)
            {
                emitted.push_back(re);
                continue;
            }
            // The stack returns the last entry first, so the later half goes in first to keep the
            // emitted points in outline order. The split point lies strictly inside the run,
            // because the ends deviate by 0, so both halves are shorter.
            pending.push_back(std::make_pair(best, re));
            pending.push_back(std::make_pair(rs, best));
        }
    }

    std::vector<OutlinePoint> reduced;
    reduced.reserve(emitted.size());
    for (int index : emitted)
        reduced.push_back(points[index % n]);
    points.swap(reduced);

    // All normals are computed before any point moves, since each one reads the positions of both
    // neighbours.
    for (int k = 0; k < static_cast<int>(points.size()); ++k)
        ComputeNormal(k);
    for (OutlinePoint& p : points)
    {
        p.x += offset * p.nx;
        p.y += offset * p.ny;
    }
}

// Adds the unit perpendiculars of the two edges at the point and normalises the sum. The normal
// points away from the solid side: along a bottom edge walked towards +x it is (0, -1). It is zero
// where the edges fold back on each other.
void OutlinePath::ComputeNormal(int k)
{
    if (points.size() < 3)
        return;
    const OutlinePoint& prev = points[Wrap(k - 1)];
    OutlinePoint& cur = points[Wrap(k)];
    const OutlinePoint& next = points[Wrap(k + 1)];
    Vector2f u = Perpendicular(Pos(prev) - Pos(cur));
    Vector2f w = Perpendicular(Pos(cur) - Pos(next));
    Vector2f sum = u + w;
    float length = Magnitude(sum);
    if (length <= 1e-5f)
    {
        cur.nx = 0.0f;
        cur.ny = 0.0f;
        return;
    }
    cur.nx = sum.x / length;
    cur.ny = sum.y / length;
}

void OutlinePath::UpdateBounds()
{
    minX = minY = FLT_MAX;
    maxX = maxY = FLT_MIN;
    for (const OutlinePoint& p : points)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // The offset can carry points past the image, so the bounds are cut to it. ClipToBounds later
    // uses these values as its limits.
    auto clamp = [](float v, int32_t limit) { return v < 0.0f ? 0.0f : std::min(v, static_cast<float>(limit)); };
    minX = clamp(minX, width);
    maxX = clamp(maxX, width);
    minY = clamp(minY, height);
    maxY = clamp(maxY, height);
}

// Gives 1 for a point left of the line from its previous to its next neighbour, which is a dent in
// the solid shape, and -1 for a bulge. For (0, 0), (2, 1), (4, 0) the product is 4, so 1. Points
// exactly on the line are told apart by the direction of that line.
int OutlinePath::TurnSign(int k) const
{
    Vector2f prev = Pos(points[Wrap(k - 1)]);
    Vector2f cur = Pos(points[Wrap(k)]);
    Vector2f next = Pos(points[Wrap(k + 1)]);
    float v = Cross(next - prev, cur - prev);
    if (v > 0.0f)
        return 1;
    if (v == 0.0f && (prev.y == next.y ? next.x < prev.x : prev.y < next.y))
        return 1;
    return -1;
}

// A dent can simply be cut off, which adds its triangle to the shape; the cost is twice that area.
// A cost of -1 marks a point that can't be removed.
void OutlinePath::ComputeCutCost(int k)
{
    Vector2f prev = Pos(points[Wrap(k - 1)]);
    Vector2f cur = Pos(points[Wrap(k)]);
    Vector2f next = Pos(points[Wrap(k + 1)]);
    OutlinePoint& p = points[Wrap(k)];
    float cost = Cross(next - prev, cur - prev);
    p.cost = cost >= 0.0f ? cost : -1.0f;
    p.t = 0.0f;
}

// A bulge can't be cut without losing solid area. Instead both neighbours move outwards along
// their normals by the same t until the line between them passes through the point, which can then
// go. Stays at -1 if no such move exists.
void OutlinePath::ComputeExtendCost(int k)
{
    OutlinePoint& point = points[Wrap(k)];
    const OutlinePoint& pp = points[Wrap(k - 1)];
    const OutlinePoint& qq = points[Wrap(k + 1)];
    Vector2f P = Pos(pp), C = Pos(point), Q = Pos(qq);
    Vector2f K = Pos(points[Wrap(k - 2)]);
    Vector2f N = Pos(points[Wrap(k + 2)]);
    Vector2f np(pp.nx, pp.ny), nq(qq.nx, qq.ny);

    point.cost = -1.0f;
    float dot = Dot(np, nq);
    // The normals must enclose an angle strictly between 0 and 90 degrees; nearly equal or
    // perpendicular ones are turned down.
    if (dot < 0.0f || WithinUlps(dot, 0.0f, 10) || WithinUlps(dot, 1.0f, 10))
        return;

    // The move t that puts C on the line through P + t * np and Q + t * nq.
    float E = np.y * nq.x - nq.y * np.x;
    float F = np.y * (P.x - Q.x) - np.x * (P.y - Q.y) + (nq.x - np.x) * (C.y - P.y) - (nq.y - np.y) * (C.x - P.x);
    float G = (P.x - Q.x) * (C.y - P.y) - (P.y - Q.y) * (C.x - P.x);
    float t;
    // E, F and G belong to E * t * t - F * t + G = 0. With E near zero the equation is linear and
    // t is G / F.
    if (std::fabs(E) < 1e-5f)
    {
        if (std::fabs(F) <= 1e-5f)
            return;
        t = G / F;
        if (!(t > -1.0f))
            t = -1.0f;
    }
    else
    {
        float disc = F * F - 4.0f * E * G;
        if (disc < 0.0f)
            return;
        float root = std::sqrt(disc);
        float r1 = (F + root) * 0.5f / E;
        float r2 = (F - root) * 0.5f / E;
        // Takes the shortest outward move. If only one root is positive, the larger one is that
        // root; if none is, the test below turns it down.
        if (r1 > 0.0f && r2 > 0.0f)
            t = std::min(r1, r2);
        else
            t = std::max(r1, r2);
    }
    if (!(t > 0.0f || t == 0.0f))
        return;

    Vector2f P2 = P + np * t;
    Vector2f Q2 = Q + nq * t;
    // Four triangles, each as twice its area, are what the moved neighbours add on both sides of
    // the old edges.
    point.cost = Cross(P2 - K, P - K) + Cross(C - P2, P - P2) + Cross(Q2 - C, Q - C) + Cross(N - Q2, Q - Q2);
    point.t = t;
}

bool OutlinePath::SegmentCrossesOutline(const Vector2f& a, const Vector2f& b) const
{
    const size_t n = points.size();
    Vector2f d1 = b - a;
    for (size_t i = 1; i <= n; ++i)
    {
        Vector2f e0 = Pos(points[i - 1]);
        Vector2f e1 = Pos(points[i % n]);
        // Edges that share an end point with the segment would always count as touching it, so
        // they are left out. The comparison is exact.
        if (a == e0 || a == e1 || b == e0 || b == e1)
            continue;
        Vector2f d2 = e1 - e0;
        if (std::fabs(Cross(d1, d2)) < 1e-5f)
            continue;
        double denominator = static_cast<double>(d1.x) * d2.y - static_cast<double>(d1.y) * d2.x;
        double ox = static_cast<double>(e0.x) - a.x;
        double oy = static_cast<double>(e0.y) - a.y;
        double s = (ox * d2.y - oy * d2.x) / denominator;
        double u = (ox * d1.y - oy * d1.x) / denominator;
        if (s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0)
            return true;
    }
    return false;
}

// Removes the point with the lowest cost plus accumulated cost and queues the indices to be worked
// out again. Outlines below five points are left alone. A candidate whose new edges would meet the
// outline is set to -1 and the next cheapest is tried, so at most one attempt is spent on each
// point.
bool OutlinePath::RemoveOnePoint()
{
    const int n = static_cast<int>(points.size());
    if (n < 5)
        return false;
    for (int attempt = 0; attempt <= n; ++attempt)
    {
        int k = -1;
        float bestKey = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const OutlinePoint& p = points[i];
            if (!(p.cost >= 0.0f))
                continue;
            float key = p.cost + p.acc;
            if (k < 0 || key < bestKey)
            {
                k = i;
                bestKey = key;
            }
        }
        if (k < 0)
            return false;

        OutlinePoint& point = points[k];
        OutlinePoint& prev = points[Wrap(k - 1)];
        OutlinePoint& next = points[Wrap(k + 1)];
        int queued[4];
        int queuedCount = 0;
        if (point.turn == 1)
        {
            if (SegmentCrossesOutline(Pos(prev), Pos(next)))
            {
                point.cost = -1.0f;
                continue;
            }
            // The neighbours inherit the cost, which makes them dearer later on and spreads the
            // removals round the outline.
            prev.acc += point.cost;
            next.acc += point.cost;
            queued[queuedCount++] = k;
            queued[queuedCount++] = k + 1;
        }
        else
        {
            Vector2f P2 = Pos(prev) + Vector2f(prev.nx, prev.ny) * point.t;
            Vector2f Q2 = Pos(next) + Vector2f(next.nx, next.ny) * point.t;
            Vector2f K = Pos(points[Wrap(k - 2)]);
            Vector2f N = Pos(points[Wrap(k + 2)]);
            if (SegmentCrossesOutline(K, P2) || SegmentCrossesOutline(P2, Q2) || SegmentCrossesOutline(Q2, N))
            {
                point.cost = -1.0f;
                continue;
            }
            prev.x = P2.x;
            prev.y = P2.y;
            next.x = Q2.x;
            next.y = Q2.y;
            prev.acc += point.cost;
            next.acc += point.cost;
            queued[queuedCount++] = k - 2;
            queued[queuedCount++] = k - 1;
            queued[queuedCount++] = k + 1;
            queued[queuedCount++] = k + 2;
        }
        points.erase(points.begin() + k);
        // Indices past the erased point move down by one: with k = 3, the queue 1, 2, 4, 5 becomes
        // 1, 2, 3, 4. Negative or too large ones are left for Wrap.
        for (int q = 0; q < queuedCount; ++q)
            workIndices.push_back(queued[q] > k ? queued[q] - 1 : queued[q]);
        return true;
    }
    return false;
}

// Cuts the polygon by one bound after another, each pass working on the result of the last. Points
// on a bound count as inside.
void OutlinePath::ClipToBounds()
{
    // Bound kinds: 0 x >= minX, 1 x <= maxX, 2 y >= minY, 3 y <= maxY.
    for (int kind = 0; kind < 4; ++kind)
    {
        const bool isX = kind < 2;
        const float bound = kind == 0 ? minX : kind == 1 ? maxX : kind == 2 ? minY : maxY;
        auto inside = [&](const OutlinePoint& p)
        {
            float v = isX ? p.x : p.y;
            return (kind == 0 || kind == 2) ? v >= bound : v <= bound;
        };
        auto crossing = [&](const OutlinePoint& a, const OutlinePoint& b)
        {
            // Called only for edges with one end on each side. For an x bound the slope is
            // therefore finite: (2, 1) to (6, 3) cut at x = 4 has slope 0.5 and gives y = 2. For a
            // y bound a vertical edge has no finite slope, and its own x is the answer.
            float slope = (b.y - a.y) / (b.x - a.x);
            double intercept = static_cast<double>(a.y) - static_cast<double>(a.x) * slope;
            if (isX)
                return MakePoint(bound, static_cast<float>(intercept + static_cast<double>(slope) * bound));
            if (!std::isfinite(slope))
                return MakePoint(a.x, bound);
            return MakePoint(static_cast<float>((bound - intercept) / slope), bound);
        };

        const size_t n = points.size();
        std::vector<OutlinePoint> clipped;
        clipped.reserve(n + 4);
        for (size_t j = 0; j < n; ++j)
        {
            const OutlinePoint& a = points[j];
            const OutlinePoint& b = points[(j + 1) % n];
            bool aIn = inside(a), bIn = inside(b);
            if (aIn && bIn)
                clipped.push_back(b);
            else if (!aIn && bIn)
            {
                clipped.push_back(crossing(b, a));
                clipped.push_back(b);
            }
            else if (aIn && !bIn)
                clipped.push_back(crossing(a, b));
        }
        points.swap(clipped);
    }
}

// Takes points away one at a time until the target is passed or none can go. Outlines of up to
// four points are returned as they are in the base.
void OutlinePath::SimplifyByVertexRemoval(float reduction)
{
    points = basePoints;
    const int n = static_cast<int>(points.size());
    if (n <= 4)
        return;
    float r = reduction < 0.0f ? 0.0f : std::min(reduction, 1.0f);
    const int target = std::max(5, static_cast<int>((1.0f - r) * static_cast<float>(n)));

    workIndices.clear();
    for (int i = 0; i < n; ++i)
        workIndices.push_back(i);
    for (;;)
    {
        // The size is read before the removal, so the round that starts at the target still takes
        // one point. For 20 points and a reduction of 0.5 the target is 10, and 9 points remain if
        // no removal fails.
        const int c = static_cast<int>(points.size());
        for (int index : workIndices)
        {
            int k = Wrap(index);
            ComputeNormal(k);
            points[k].turn = TurnSign(k);
        }
        // A separate loop, because the cost of a bulge reads the normals of its neighbours, which
        // may be in the queue as well.
        for (int index : workIndices)
        {
            int k = Wrap(index);
            if (points[k].turn == 1)
                ComputeCutCost(k);
            else
                ComputeExtendCost(k);
        }
        workIndices.clear();
        if (!RemoveOnePoint() || c <= target)
            break;
    }
    // Moving neighbours outwards can push an outer path past its bounds. A hole's points move into
    // the hole, so it isn't clipped.
    if (sign == kOuter)
        ClipToBounds();
}

namespace
{
struct OutlineSegment
{
    int start;
    int end;
    int farthest;
    int count;
};

// Finds the point farthest from the chord between start and end, going forward round the outline,
// and counts the steps. On a tie the later point wins, so any segment of two or more steps gives
// an inner point. Equal ends give farthest -1.
OutlineSegment MakeSegment(const std::vector<OutlinePoint>& points, int start, int end)
{
    const int n = static_cast<int>(points.size());
    OutlineSegment segment = {start, end, -1, 0};
    if (start == end)
        return segment;
    Vector2f a = Pos(points[start]);
    Vector2f b = Pos(points[end]);
    float best = -1.0f;
    for (int k = start; k != end; k = (k + 1) % n)
    {
        float distance = DistanceToSegment(Pos(points[k]), a, b);
        if (distance >= best)
        {
            best = distance;
            segment.farthest = k;
        }
        ++segment.count;
    }
    return segment;
}

// The heap is ordered by the number of steps, not by deviation, so the segment covering the most
// points is split first.
void PushSegment(std::vector<OutlineSegment>& heap, const OutlineSegment& segment)
{
    heap.push_back(segment);
    size_t i = heap.size() - 1;
    while (i > 0)
    {
        size_t parent = (i - 1) / 2;
        if (!(heap[parent].count < heap[i].count))
            break;
        std::swap(heap[parent], heap[i]);
        i = parent;
    }
}

// The heap must not be empty. The last entry replaces the top and sinks below children with a
// larger or equal count.
OutlineSegment PopSegment(std::vector<OutlineSegment>& heap)
{
    OutlineSegment top = heap[0];
    heap[0] = heap.back();
    heap.pop_back();
    size_t i = 0;
    for (;;)
    {
        size_t left = 2 * i + 1, right = left + 1;
        if (left >= heap.size())
            break;
        size_t child = right < heap.size() && heap[right].count > heap[left].count ? right : left;
        if (heap[child].count < heap[i].count)
            break;
        std::swap(heap[child], heap[i]);
        i = child;
    }
    return top;
}
} // namespace

// Works the other way round from vertex removal: starts with two far-apart points and adds more
// until the target is reached. The points are a subset of the base and never move.
void OutlinePath::SimplifyBySplitting(float reduction)
{
    points = basePoints;
    const int n = static_cast<int>(points.size());
    if (n <= 4)
        return;
    float r = reduction < 0.0f ? 0.0f : std::min(reduction, 1.0f);
    const int target = static_cast<int>((1.0f - r) * static_cast<float>(n));

    auto farthestFrom = [&](int from)
    {
        int best = 0;
        float bestDistance = -1.0f;
        for (int k = 0; k < n; ++k)
        {
            float distance = Magnitude(Pos(points[k]) - Pos(points[from]));
            if (distance >= bestDistance)
            {
                best = k;
                bestDistance = distance;
            }
        }
        return best;
    };
    // The point farthest from point 0, and the one farthest from that, divide the outline into two
    // chains that are refined separately.
    const int c = farthestFrom(0);
    const int d = farthestFrom(c);

    std::vector<bool> selected(n, false);
    selected[c] = selected[d] = true;
    std::vector<OutlineSegment> heap;
    auto pushIfSplittable = [&](int start, int end)
    {
        OutlineSegment segment = MakeSegment(points, start, end);
        if (segment.farthest != -1)
            PushSegment(heap, segment);
    };
    pushIfSplittable(c, d);
    pushIfSplittable(d, c);

    // Two points are already chosen, so the rest are added here, with four as the minimum. 20
    // points at 0.5 give a target of 10 and 8 additions; 12 points at 0.75 give 3, which still
    // yields four points.
    int extra = target < 4 ? 2 : target - 2;
    while (!heap.empty())
    {
        OutlineSegment segment = PopSegment(heap);
        selected[segment.farthest] = true;
        if (--extra == 0)
            break;
        pushIfSplittable(segment.start, segment.farthest);
        pushIfSplittable(segment.farthest, segment.end);
    }

    std::vector<OutlinePoint> kept;
    for (int k = 0; k < n; ++k)
    {
        if (selected[k])
            kept.push_back(basePoints[k]);
    }
    points.swap(kept);
}

void OutlinePath::Simplify(int method, float reduction)
{
    if (method == kMethodVertexRemoval)
        SimplifyByVertexRemoval(reduction);
    else
        SimplifyBySplitting(reduction);
}

// ---------------------------------------------------------------------------

void RemoveCollinearPoints(std::vector<OutlinePoint>& points)
{
    // Because the distance is to the segment, the tip of a spike survives: between (0, 0) and (3,
    // 0), the point (1, 0) goes, but (5, 0) is 2 away and stays.
    auto collinear = [](const OutlinePoint& p, const OutlinePoint& a, const OutlinePoint& b)
    { return DistanceToSegment(Pos(p), Pos(a), Pos(b)) <= 1e-4f; };
    for (size_t i = 0; i + 2 < points.size(); ++i)
    {
        while (i + 2 < points.size() && collinear(points[i + 1], points[i], points[i + 2]))
            points.erase(points.begin() + i + 1);
    }
    // The loop never tests the first and last point, whose neighbours lie across the closing edge,
    // so they are handled here. The size checks leave at least two points.
    if (points.size() >= 3 && collinear(points.front(), points.back(), points[1]))
        points.erase(points.begin());
    if (points.size() >= 3 && collinear(points.back(), points[points.size() - 2], points.front()))
        points.pop_back();
}

// Without paths the outputs keep their old content; otherwise they are cleared first, so a failed
// tessellation leaves them empty. Every path is passed without its collinear points.
void TriangulateOutlines(const std::vector<OutlinePath>& paths, dynamic_array<Vector2f>& vertices,
                         dynamic_array<uint16_t>& indices, int32_t snap)
{
    if (paths.empty())
        return;
    vertices.clear_dealloc();
    indices.clear_dealloc();

    Tessellator tessellator(kMemDefault);
    for (const OutlinePath& path : paths)
    {
        std::vector<OutlinePoint> contour = path.points;
        RemoveCollinearPoints(contour);
        if (!contour.empty())
            tessellator.AddContour(contour.data(), sizeof(OutlinePoint), static_cast<int>(contour.size()));
    }
    // Holes run opposite to outer paths, so inside a hole the windings 1 and -1 add up to 0 and
    // the area stays open.
    if (!tessellator.Tessellate(Tessellator::kWindingNonZero))
        return;

    // Corners within 1e-5 share the first such vertex. The cells are wider than
    // that, so a match lies in the corner's cell or a neighbouring one.
    const dynamic_array<Vector2f>& corners = tessellator.GetVertices();
    std::unordered_map<CellKey, std::vector<uint32_t>, CellKeyHash> cells;
    for (int32_t element : tessellator.GetElements())
    {
        const Vector2f& corner = corners[element];
        // Corners that aren't finite have no cell and are never merged; each one gets its own
        // vertex.
        const bool finite = std::isfinite(corner.x) && std::isfinite(corner.y);
        CellKey cell = finite ? CellOf(corner) : CellKey{0, 0};
        // Equal to the vertex count means that no match has been found. Among several matches the
        // lowest index wins.
        size_t index = vertices.size();
        if (finite)
        {
            for (int64_t dy = -1; dy <= 1; ++dy)
            {
                for (int64_t dx = -1; dx <= 1; ++dx)
                {
                    auto found = cells.find(CellKey{cell.x + dx, cell.y + dy});
                    if (found == cells.end())
                        continue;
                    for (uint32_t candidate : found->second)
                    {
                        if (candidate < index && std::fabs(vertices[candidate].x - corner.x) <= 1e-5f &&
                            std::fabs(vertices[candidate].y - corner.y) <= 1e-5f)
                            index = candidate;
                    }
                }
            }
        }
        if (index == vertices.size())
        {
            if (vertices.size() == kMaxMeshVertices)
            {
                // 16-bit indices would wrap into a corrupt mesh.
                vertices.clear_dealloc();
                indices.clear_dealloc();
                CORVA_REPORT_RETURN(, kLogModeError,
                                    "Outline triangulation needs more than %u vertices; the mesh is left empty.",
                                    static_cast<unsigned>(kMaxMeshVertices));
            }
            if (finite)
                cells[cell].push_back(static_cast<uint32_t>(index));
            vertices.push_back(corner);
        }
        indices.push_back(static_cast<uint16_t>(index));
    }

    // Rounding comes after the merge, so vertices that land on the same whole coordinates stay
    // separate and the indices remain valid.
    if ((snap & 1) != 0)
    {
        for (Vector2f& v : vertices)
        {
            v.x = std::floor(v.x + 0.5f);
            v.y = std::floor(v.y + 0.5f);
        }
    }
}
