/*
 * Builds the polygon shapes of a 2D box from its size, offset and edge radius, or from the pieces
 * a sprite tiling generator returns. The base class calls CreateShapes with the matrix into the
 * body's frame and turns the resulting list into fixtures. SetSize and tiling changes go through
 * RecreateFixtures, which leads back to CreateShapes; loading and the reset methods write the
 * fields directly.
 */
#include "Runtime/Physics2D/BoxCollider2D.h"

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Physics2D/Physics2DClamp.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"
#include "Runtime/Services/Geometry/Polygon2D.h"
#include "Runtime/Services/Geometry/RendererBounds.h"
#include "Runtime/Services/Jobs/Jobs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kTilingDetail = 0.0025f;
// The square of the 0.0025 weld distance.
constexpr float kWeldDistanceSquared = 6.25e-6f;

float AtLeastMinimum(float value)
{
    // A NaN fails the comparison and takes the minimum too.
    return value > Collider2D::kMinSize ? value : Collider2D::kMinSize;
}

void InitializeBoxCollider2DClass()
{
    GetMessageHandler().RegisterCallback(BoxCollider2D::GetTypeStatic(), kOnSpriteTilingPropertyChange,
                                         &OnSpriteTilingPropertyChangeCallback<BoxCollider2D>,
                                         &TypeRecords::SpriteTilingProperty);
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(BoxCollider2D, &InitializeBoxCollider2DClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)

BoxCollider2D::BoxCollider2D(MemLabel label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Size(1.0f, 1.0f), m_EdgeRadius(0.0f)
{
}

BoxCollider2D::~BoxCollider2D() {}

void BoxCollider2D::Reset()
{
    // The base class restores the offset, the tiling extension its own state; the box adds its two
    // fields.
    Super::Reset();
    ColliderTilingExtension::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
    m_EdgeRadius = 0.0f;
}

bool BoxCollider2D::HoldsNonFiniteValues() const
{
    return Super::HoldsNonFiniteValues() || !std::isfinite(m_Size.x) || !std::isfinite(m_Size.y) ||
           !std::isfinite(m_EdgeRadius);
}

void BoxCollider2D::CheckConsistency()
{
    // Must come before the repairs below: the base class calls the virtual HoldsNonFiniteValues to
    // decide on its warning, and would find nothing once the size is mended.
    Super::CheckConsistency();
    // One bad part discards both: (NaN, 3) becomes (1, 1), while (-2, 3) keeps its height and
    // becomes (kMinSize, 3).
    if (!std::isfinite(m_Size.x) || !std::isfinite(m_Size.y))
        m_Size = Vector2f(1.0f, 1.0f);
    else
        m_Size = Vector2f(std::max(m_Size.x, kMinSize), std::max(m_Size.y, kMinSize));
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? std::clamp(m_EdgeRadius, 0.0f, kMaxSize) : 0.0f;
}

void BoxCollider2D::ResetFromContext()
{
    Super::ResetFromContext();
    GameObject* gameObject = GetGameObjectPtr();
    UpdateFromRenderer(gameObject);
    if (gameObject == nullptr)
        return;
    AABB bounds;
    if (SpriteRenderer* renderer = gameObject->QueryComponent<SpriteRenderer>())
        bounds = renderer->GetSpriteBounds();
    else if (!CalculateLocalMeshBounds(*gameObject, bounds))
        return;
    // Stored as they are: a renderer without a sprite leaves a box of no size.
    m_Size = Vector2f(2.0f * bounds.GetExtent().x, 2.0f * bounds.GetExtent().y);
    m_Offset = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    // Compared before clamping. A NaN fails the test, goes on and is stored as kMinSize.
    if (SqrMagnitude(size - m_Size) <= kVectorChangeTolerance)
        return;
    m_Size = Vector2f(AtLeastMinimum(size.x), AtLeastMinimum(size.y));
    RecreateFixtures(nullptr);
}

// Points spanning (0, 0) to (4, 2) give offset (2, 1) and size (4, 2). Paths without points leave
// the box as it is.
void BoxCollider2D::SetShapeFromPaths(const Polygon2D& paths)
{
    Vector2f minimum(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    // The lowest float is -max(), as min() is the smallest positive one; the first point thus
    // replaces both starting values.
    Vector2f maximum(-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max());
    bool any = false;
    for (const Polygon2D::TPath& path : paths.GetPaths())
        for (const Vector2f& point : path)
        {
            minimum = Vector2f(std::min(minimum.x, point.x), std::min(minimum.y, point.y));
            maximum = Vector2f(std::max(maximum.x, point.x), std::max(maximum.y, point.y));
            any = true;
        }
    if (!any)
        return;
    SetOffset((minimum + maximum) * 0.5f);
    SetSize(maximum - minimum);
}

bool BoxCollider2D::CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& shapeMatrix)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    const Vector2f half = m_Size * 0.5f;
    const Vector2f minimum = m_Offset - half;
    const Vector2f maximum = m_Offset + half;

    // A job may fill it: heap memory, not the main thread's temporary stack.
    Polygon2D outline(kMemPhysics2D);
    ISpriteTilingGenerator* generator = GetSpriteTilingGenerator();
    if (IsAutoTilingActive() && generator != nullptr)
    {
        JobWaitHandle job;
        generator->ScheduleBoxColliderTiling(job, m_SpriteTilingProperty, minimum, maximum, outline, kTilingDetail);
        // The job writes into outline, a local of this call, so it has to finish before the paths
        // are read or the function returns.
        WaitForJobs(job);
    }
    else
    {
        // Counter-clockwise from the lower left corner.
        const Vector2f corners[4] = {minimum, Vector2f(maximum.x, minimum.y), maximum, Vector2f(minimum.x, maximum.y)};
        outline.SetPoints(corners, 4);
    }

    // The edge radius is not scaled: the shape matrix acts on the corners alone.
    const float radius = m_EdgeRadius + s2_solverSettings.polygonRadius;
    for (const Polygon2D::TPath& path : outline.GetPaths())
    {
        if (path.size() != 4)
            continue;
        Vector2f points[4];
        for (int i = 0; i < 4; ++i)
            points[i] = MapShapePoint(shapeMatrix, path[i]);
        // Corners closer than the weld distance count as one. A box 0.002 wide at scale 1 keeps
        // two distinct corners of its four and is skipped, although SetSize accepts that width.
        if (!IsValidPolygonShape(points, 4, kWeldDistanceSquared))
            continue;
        s2PolygonShape* polygon = NewGeneratedShape<s2PolygonShape>();
        // Pieces built so far stay in the list; CreateFixtures uses them and then frees them.
        if (polygon == nullptr)
            break;
        const s2Vec2 vertices[4] = {s2Vec2(points[0].x, points[0].y), s2Vec2(points[1].x, points[1].y),
                                    s2Vec2(points[2].x, points[2].y), s2Vec2(points[3].x, points[3].y)};
        polygon->m_radius = radius;
        polygon->Set(vertices, 4);
        shapes.push_back(polygon);
    }
    return !shapes.empty();
}
