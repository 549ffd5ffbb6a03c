/*
 * Holds a collider's outline as a set of 2D paths and turns it into convex polygon shapes for the
 * solver. CreateShapes takes the stored paths or, with auto tiling active, has a job tile them and
 * UnitePaths merge the result; DecomposePolygon then transforms, welds and tessellates the paths
 * and appends one shape per usable piece. The point setters change the paths, strip non-finite
 * points and only then recreate the fixtures. Bad geometry costs a path, a piece or the whole
 * shape, and is answered by a return value, not an exception.
 */
#include "Runtime/Physics2D/PolygonCollider2D.h"

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Physics2D/Physics2DScratch.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Geometry/PolygonTessellator.h"
#include "Runtime/Services/Geometry/RendererBounds.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <exception>

namespace
{
// Compared after the matrix is applied, so it is a length in the space of the shapes, not of the
// stored points.
constexpr float kWeldDistance = 0.0025f;
constexpr float kPolygonTilingDetail = 0.0025f;
constexpr int32_t kPolygonTilingMode = 3;
// The clipping library works on integers: 1.5 becomes 15000000 and comes back through
// kClipperUnscale. With the limit below, coordinates up to about 4.6e11 units fit.
constexpr float kClipperScale = 1e7f;
constexpr float kClipperUnscale = 1e-7f;
// Measured in scaled integer units, so about 1.4e-7 of a unit; just above the diagonal of one grid
// step, it merges vertices that differ only by rounding.
constexpr double kCleanDistance = 1.415;
// Beyond this squared distance from the body's origin a path is dropped.
constexpr float kMaxPathDistanceSquared = 1e12f;
constexpr float kSnapToZero = 1.1920929e-6f;
// Sprite outlines for a new collider.
constexpr int32_t kOutlineAlphaTolerance = 200;
constexpr int32_t kOutlineHoleDetection = 1;
constexpr float kOutlineDetail = 0.25f;
// 2^62: every float below it converts into the clipping library's range
// (2^62 - 1), and into a 64-bit integer at all.
constexpr double kClipperCoordinateLimit = 4611686018427387904.0;

const char kUniteFailedMessage[] =
    "PolygonCollider2D: the tiled outline has a point too far out or not finite; the collider has no shape.";

float SnapToZero(float value)
{
    return std::fabs(value) < kSnapToZero ? 0.0f : value;
}

// Leaves out untouched on failure. The scaling is done in float and may itself overflow: 1e32
// becomes infinite and is refused. Both tests must come before the cast, which is undefined for a
// value outside the integer's range; the cast drops the fraction.
bool ToClipperCoordinate(float value, ClipperLib::cInt& out)
{
    const float scaled = value * kClipperScale;
    if (!std::isfinite(scaled) || !(std::fabs(static_cast<double>(scaled)) < kClipperCoordinateLimit))
        return false;
    out = static_cast<ClipperLib::cInt>(scaled);
    return true;
}

void InitializePolygonCollider2DClass()
{
    RegisterRenamedField("PolygonCollider2D", "m_Poly", "m_Points");
    GetMessageHandler().RegisterCallback(PolygonCollider2D::GetTypeStatic(), kOnSpriteTilingPropertyChange,
                                         &OnSpriteTilingPropertyChangeCallback<PolygonCollider2D>,
                                         &TypeRecords::SpriteTilingProperty);
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(PolygonCollider2D, &InitializePolygonCollider2DClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)

PolygonCollider2D::PolygonCollider2D(MemLabel label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Points(kMemPhysics2D)
{
}

PolygonCollider2D::~PolygonCollider2D() {}

void PolygonCollider2D::Reset()
{
    Super::Reset();
    ColliderTilingExtension::Reset();
    m_Points.SetPathCount(0);
}

bool PolygonCollider2D::HoldsNonFiniteValues() const
{
    if (Super::HoldsNonFiniteValues())
        return true;
    for (const Polygon2D::TPath& path : m_Points.GetPaths())
        for (const Vector2f& point : path)
            if (!std::isfinite(point.x) || !std::isfinite(point.y))
                return true;
    return false;
}

void PolygonCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Points.ClearNonFinitePoints();
}

// Tries the sprite's outline first, then an ellipse around the mesh bounds, then one of radius 1
// at the origin. Without a GameObject the paths stay as they are.
void PolygonCollider2D::ResetFromContext()
{
    Super::ResetFromContext();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    SpriteRenderer* renderer = gameObject->QueryComponent<SpriteRenderer>();
    if (Sprite* sprite = renderer != nullptr ? renderer->GetSprite() : nullptr)
    {
        m_Points.GenerateFromSprite(*sprite, Vector2f(0.0f, 0.0f), kOutlineAlphaTolerance, kOutlineHoleDetection,
                                    kOutlineDetail);
        // A sprite can yield no outline at all; the ellipse below then takes over.
        if (m_Points.GetPathCount() != 0)
        {
            UpdateFromRenderer(gameObject);
            return;
        }
    }
    Vector2f center(0.0f, 0.0f);
    float radius = 1.0f;
    AABB bounds;
    if (CalculateLocalMeshBounds(*gameObject, bounds))
    {
        center = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
        // The larger half size serves both axes: extents of 2 and 0.5 give radius 2.
        radius = std::max(bounds.GetExtent().x, bounds.GetExtent().y);
        // The negated test catches a NaN as well as zero.
        if (!(radius > 0.0f))
            radius = 1.0f;
    }
    m_Points.GenerateEllipse(5, Vector2f(radius, radius), center);
    UpdateFromRenderer(gameObject);
}

void PolygonCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    m_Points.SetPoints(points, count);
    SanitizeAndRecreate();
}

void PolygonCollider2D::SanitizeAndRecreate()
{
    m_Points.ClearNonFinitePoints();
    RecreateFixtures(nullptr);
}

// An empty set changes nothing and leaves the fixtures alone.
void PolygonCollider2D::SetShapeFromPaths(const Polygon2D& paths)
{
    if (paths.GetPathCount() == 0)
        return;
    m_Points.SetPath(0, paths.GetPath(0));
    SanitizeAndRecreate();
}

// Returns true only if at least one shape was appended. The first path is the gate: with two
// points or fewer nothing is built, whatever the later paths hold.
bool PolygonCollider2D::CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& shapeMatrix)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || m_Points.GetPathCount() == 0 ||
        m_Points.GetPath(0).size() <= 2)
        return false;

    ISpriteTilingGenerator* generator = GetSpriteTilingGenerator();
    if (!IsAutoTilingActive() || generator == nullptr)
        return DecomposePolygon(shapes, m_Points, shapeMatrix, m_Offset, kWeldDistance);

    // A job fills it: heap memory, not the main thread's temporary stack.
    Polygon2D tiled(kMemPhysics2D);
    JobWaitHandle job;
    generator->SchedulePolygonColliderTiling(job, m_SpriteTilingProperty, kPolygonTilingMode, m_Points, tiled,
                                             kPolygonTilingDetail);
    // The job writes into tiled, a local of this call, so it must have ended before the paths are
    // read or the function returns.
    WaitForJobs(job);
    Polygon2D merged(kMemTempAlloc);
    const UnitePathsResult united = UnitePaths(tiled, merged);
    // Only a failure is logged; an empty union is an ordinary outcome and just gives no shape.
    if (united == kPathsUniteFailed)
        ReportLogEntryOnce(kUniteFailedMessage, kLogModeError, GetInstanceID());
    if (united != kPathsUnited)
        return false;
    return DecomposePolygon(shapes, merged, shapeMatrix, m_Offset, kWeldDistance);
}

// Returns the number of points written; output needs room for path.size() of them. One bad point
// gives 0 and so drops the whole path. Each point is measured against the last one kept, not its
// neighbour in the input: with a weld distance of 0.0025, x values 0, 0.002 and 0.004 keep 0 and
// 0.004, so a run of tiny steps cannot vanish entirely.
size_t TransformPolygonPath(const dynamic_array<Vector2f>& path, const Matrix4x4f& matrix, const Vector2f& offset,
                            float weldDistanceSquared, Vector2f* output)
{
    size_t count = 0;
    for (const Vector2f& local : path)
    {
        const Vector3f q = matrix.MultiplyPoint3(Vector3f(local.x + offset.x, local.y + offset.y, 0.0f));
        // Written so that a NaN fails too.
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
            !(q.x * q.x + q.y * q.y + q.z * q.z <= kMaxPathDistanceSquared))
            return 0;
        const Vector2f point(SnapToZero(q.x), SnapToZero(q.y));
        if (count == 0 || SqrMagnitude(point - output[count - 1]) > weldDistanceSquared)
            output[count++] = point;
    }
    return count;
}

// All paths go into one tessellation under the odd winding rule, so a path lying inside another
// cuts a hole instead of adding a second solid.
bool DecomposePolygon(Collider2DShapeList& shapes, const Polygon2D& polygon, const Matrix4x4f& matrix,
                      const Vector2f& offset, float weldDistance)
{
    const float weldSquared = weldDistance * weldDistance;
    PolygonTessellator* tessellator = PolygonTessellator::Create();
    int32_t contours = 0;
    for (const Polygon2D::TPath& path : polygon.GetPaths())
    {
        if (path.size() < 3)
            continue;
        ScratchArray<Vector2f> points(path.size());
        const size_t count = TransformPolygonPath(path, matrix, offset, weldSquared, points.data());
        // Welding can leave fewer than three points of a path that had enough.
        if (count < 3)
            continue;
        tessellator->AddContour(2, points.data(), sizeof(Vector2f), static_cast<int>(count));
        ++contours;
    }
    // The list may already hold shapes, so the result compares sizes instead of testing for empty.
    const size_t before = shapes.size();
    if (contours != 0 && tessellator->Tessellate(Tessellator::kWindingOdd, PolygonTessellator::kMaxPolygonSize, 2))
    {
        const float* vertices = tessellator->GetVertices();
        const int32_t* elements = tessellator->GetElements();
        const float radius = s2_solverSettings.polygonRadius;
        for (int piece = 0; piece < tessellator->GetElementCount(); ++piece)
        {
            Vector2f points[PolygonTessellator::kMaxPolygonSize];
            int32_t count = 0;
            for (int i = 0; i < PolygonTessellator::kMaxPolygonSize; ++i)
            {
                // Each piece owns kMaxPolygonSize slots, and a negative index ends a piece with
                // fewer corners. With a size of 8, piece 2 would start at slot 16.
                const int32_t index = elements[piece * PolygonTessellator::kMaxPolygonSize + i];
                if (index < 0)
                    break;
                const Vector2f point(vertices[2 * index], vertices[2 * index + 1]);
                // Welds again, since tessellation can create vertices of its own where edges
                // cross.
                if (count == 0 || SqrMagnitude(point - points[count - 1]) > weldSquared)
                    points[count++] = point;
            }
            // Skips only this piece; the others still make shapes.
            if (count < 3 || !IsValidPolygonShape(points, count, weldSquared))
                continue;
            s2PolygonShape* shape = NewGeneratedShape<s2PolygonShape>();
            // Leaves the loop, not the function, so the tessellator is still destroyed and the
            // shapes already appended stay.
            if (shape == nullptr)
                break;
            s2Vec2 solverPoints[PolygonTessellator::kMaxPolygonSize];
            for (int32_t i = 0; i < count; ++i)
                solverPoints[i] = s2Vec2(points[i].x, points[i].y);
            shape->m_radius = radius;
            shape->Set(solverPoints, count);
            shapes.push_back(shape);
        }
    }
    PolygonTessellator::Destroy(tessellator);
    return shapes.size() > before;
}

// Empties united first, so any result but kPathsUnited leaves it without paths. A single
// unconvertible point fails the whole set.
UnitePathsResult UnitePaths(const Polygon2D& paths, Polygon2D& united)
{
    united.SetPathCount(0);
    ClipperLib::Paths subject;
    subject.reserve(paths.GetPathCount());
    for (const Polygon2D::TPath& path : paths.GetPaths())
    {
        ClipperLib::Path& scaled = subject.emplace_back();
        scaled.reserve(path.size());
        for (const Vector2f& point : path)
        {
            ClipperLib::IntPoint converted;
            if (!ToClipperCoordinate(point.x, converted.X) || !ToClipperCoordinate(point.y, converted.Y))
                return kPathsUniteFailed;
            scaled.push_back(converted);
        }
    }

    ClipperLib::Paths solution;
    // The library reports its own failures by throwing; none may leave here.
    try
    {
        ClipperLib::Clipper clipper;
        // Paths without area are not taken; with none left there is nothing to unite.
        if (!clipper.AddPaths(subject, ClipperLib::ptSubject, true))
            return kPathsUniteEmpty;
        // Non-zero winding keeps overlapping tiles solid: where two of the same direction overlap
        // the winding is 2, which the odd rule in DecomposePolygon would read as a hole. After the
        // union the contours no longer overlap, and that rule finds only the real holes.
        if (!clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
            return kPathsUniteFailed;
        ClipperLib::CleanPolygons(solution, kCleanDistance);
    }
    catch (const std::exception&)
    {
        return kPathsUniteFailed;
    }

    int index = 0;
    Polygon2D::TPath points(kMemTempAlloc);
    for (const ClipperLib::Path& path : solution)
    {
        // Cleaning can reduce a path to nothing. Skipped paths do not advance index, so united has
        // no gaps.
        if (path.empty())
            continue;
        points.clear();
        for (const ClipperLib::IntPoint& point : path)
            points.push_back(
                Vector2f(static_cast<float>(point.X) * kClipperUnscale, static_cast<float>(point.Y) * kClipperUnscale));
        // The slot has to exist before SetPath fills it.
        united.SetPathCount(index + 1);
        united.SetPath(index++, points);
    }
    return index != 0 ? kPathsUnited : kPathsUniteEmpty;
}
