/*
 * Finds where two shapes touch and records it as a manifold in the shapes' local frames, then
 * turns such a manifold into world points. Polygon pairs pick a reference face by largest
 * separation, clip the other polygon's facing edge to its sides and keep the points within the
 * summed radii. An edge against a polygon does the same in the edge's frame, with its neighbours
 * limiting the normals. Circles give at most one point. The collide functions zero pointCount
 * first, so an early return means no contact.
 */
#include "Runtime/Physics2D/Solver/s2Manifold.h"

#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2EdgeShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

#include <xmmintrin.h>

namespace
{
// Two faces whose separations differ by less than this are treated as equal,
// so the reference face does not flip between steps.
constexpr float kFaceTolerance = 0.1f * s2_linearSlop;

// The edge-polygon axis choice prefers the edge's own normal unless a polygon
// normal separates clearly more.
constexpr float kRelativeTolerance = 0.98f;
constexpr float kAbsoluteTolerance = 0.001f;

// Steps round a closed loop of vertices: with count 4, 2 gives 3 and 3 gives 0. Edge i of a
// polygon runs from vertex i to NextIndex(i).
int32_t NextIndex(int32_t i, int32_t count)
{
    return i + 1 < count ? i + 1 : 0;
}

// The indices are narrowed to eight bits, so they have to stay below 256 to remain distinct.
s2ContactFeature Feature(int32_t indexA, int32_t indexB, uint8_t typeA, uint8_t typeB)
{
    s2ContactFeature cf;
    cf.indexA = static_cast<uint8_t>(indexA);
    cf.indexB = static_cast<uint8_t>(indexB);
    cf.typeA = typeA;
    cf.typeB = typeB;
    return cf;
}

// The id seen from the other shape.
s2ContactID Swapped(const s2ContactID& id)
{
    // Index and type change places together: face 2 against vertex 0 becomes vertex 0 against face
    // 2.
    s2ContactID out;
    out.cf = Feature(id.cf.indexB, id.cf.indexA, id.cf.typeB, id.cf.typeA);
    return out;
}

// The callers pass e_circles or e_faceA, so localNormal and localPoint are in A's frame and pointB
// in B's. For e_circles the normal is a zero vector, since s2WorldManifold derives it from the two
// points.
void SetSinglePoint(s2Manifold* manifold, s2Manifold::Type type, const s2Vec2& localNormal, const s2Vec2& localPoint,
                    const s2Vec2& pointB, const s2ContactID& id)
{
    manifold->type = type;
    manifold->localNormal = localNormal;
    manifold->localPoint = localPoint;
    manifold->pointCount = 1;
    manifold->points[0].localPoint = pointB;
    manifold->points[0].normalImpulse = 0.0f;
    manifold->points[0].tangentImpulse = 0.0f;
    manifold->points[0].id = id;
}

// For manifolds of one point, which has no second point to be told from.
s2ContactID ZeroId()
{
    s2ContactID id;
    id.SetKey(0);
    return id;
}

// Four points' x and y in one register each.
void Deinterleave(const s2Vec2* points, __m128* x, __m128* y)
{
    // The loads below read four floats in a row as two points, which holds only without padding.
    static_assert(sizeof(s2Vec2) == 2 * sizeof(float), "points are packed x, y pairs");
    // low holds x0 y0 x1 y1 and high x2 y2 x3 y3. The shuffles take lanes 0 and 2 of each for x,
    // and 1 and 3 for y. Four points have to be readable.
    const __m128 low = _mm_loadu_ps(&points[0].x);
    const __m128 high = _mm_loadu_ps(&points[2].x);
    *x = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    *y = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

// The edge of poly1 whose normal separates poly2 the most, and that
// separation: the largest, over poly1's faces, of the smallest distance of
// poly2's vertices in front of the face. The first of equals wins.
// Four faces go through at a time, each lane doing the operations of the one
// face in the same order, so the results are those of one face at a time.
float s2FindMaxSeparation(int32_t* edgeIndex, const s2PolygonShape* poly1, const s2Transform& xf1,
                          const s2PolygonShape* poly2, const s2Transform& xf2)
{
    // Takes poly1's frame into poly2's, so poly2's vertices are used as stored and only poly1's
    // faces are transformed. Distances are the same in either frame.
    const s2Transform xf = s2MulT(xf2, xf1);
    const int32_t count1 = poly1->m_count;
    const int32_t count2 = poly2->m_count;
    const s2Vec2* normals1 = poly1->m_normals;
    const s2Vec2* vertices1 = poly1->m_vertices;
    const s2Vec2* vertices2 = poly2->m_vertices;
    const __m128 c = _mm_set1_ps(xf.q.c);
    const __m128 s = _mm_set1_ps(xf.q.s);
    const __m128 px = _mm_set1_ps(xf.p.x);
    const __m128 py = _mm_set1_ps(xf.p.y);

    int32_t bestIndex = 0;
    // Lower than a real separation, so the first face replaces it.
    float maxSeparation = -s2_maxFloat;
    for (int32_t first = 0; first < count1; first += 4)
    {
        __m128 lnx;
        __m128 lny;
        __m128 lvx;
        __m128 lvy;
        // Four whole faces are left, so the packed loads stay within count1 entries.
        if (first + 4 <= count1)
        {
            Deinterleave(normals1 + first, &lnx, &lny);
            Deinterleave(vertices1 + first, &lvx, &lvy);
        }
        else
        {
            // Lanes past the last face repeat it and are not looked at.
            const int32_t last = count1 - 1;
            // With count1 = 6 the second group starts at 4 and the indices become 4, 5, 5, 5,
            // which keeps the reads inside the polygon.
            const int32_t i0 = first;
            const int32_t i1 = s2Min(first + 1, last);
            const int32_t i2 = s2Min(first + 2, last);
            const int32_t i3 = s2Min(first + 3, last);
            lnx = _mm_setr_ps(normals1[i0].x, normals1[i1].x, normals1[i2].x, normals1[i3].x);
            lny = _mm_setr_ps(normals1[i0].y, normals1[i1].y, normals1[i2].y, normals1[i3].y);
            lvx = _mm_setr_ps(vertices1[i0].x, vertices1[i1].x, vertices1[i2].x, vertices1[i3].x);
            lvy = _mm_setr_ps(vertices1[i0].y, vertices1[i1].y, vertices1[i2].y, vertices1[i3].y);
        }

        // n = s2Mul(xf.q, normal), v1 = s2Mul(xf, vertex).
        const __m128 nx = _mm_sub_ps(_mm_mul_ps(c, lnx), _mm_mul_ps(s, lny));
        const __m128 ny = _mm_add_ps(_mm_mul_ps(s, lnx), _mm_mul_ps(c, lny));
        // Vertices take the translation too, while normals are directions and get only the
        // rotation.
        const __m128 v1x = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(c, lvx), _mm_mul_ps(s, lvy)), px);
        const __m128 v1y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s, lvx), _mm_mul_ps(c, lvy)), py);

        // Starts above a real distance, so the first vertex of poly2 sets it. A negative result
        // means that some vertex lies behind the face.
        __m128 si = _mm_set1_ps(s2_maxFloat);
        for (int32_t j = 0; j < count2; ++j)
        {
            // s2Dot(n, v2 - v1).
            const __m128 dx = _mm_sub_ps(_mm_set1_ps(vertices2[j].x), v1x);
            const __m128 dy = _mm_sub_ps(_mm_set1_ps(vertices2[j].y), v1y);
            const __m128 sij = _mm_add_ps(_mm_mul_ps(nx, dx), _mm_mul_ps(ny, dy));
            // sij < si ? sij : si, NaN and signed zeros included.
            si = _mm_min_ps(sij, si);
        }

        float separations[4];
        _mm_storeu_ps(separations, si);
        // Only real faces are compared: with count1 = 6 the second group counts 2 lanes, so
        // bestIndex cannot pass the last face.
        const int32_t lanes = s2Min(count1 - first, 4);
        for (int32_t k = 0; k < lanes; ++k)
        {
            if (separations[k] > maxSeparation)
            {
                maxSeparation = separations[k];
                bestIndex = first + k;
            }
        }
    }
    *edgeIndex = bestIndex;
    return maxSeparation;
}

// The edge of poly2 most anti-parallel to poly1's reference face, the last of
// equals, as two world clip vertices.
void s2FindIncidentEdge(s2ClipVertex c[2], const s2PolygonShape* poly1, const s2Transform& xf1, int32_t edge1,
                        const s2PolygonShape* poly2, const s2Transform& xf2)
{
    // Rotated through world space into poly2's frame, so poly2's normals can be compared as
    // stored.
    const s2Vec2 normal1 = s2MulT(xf2.q, s2Mul(xf1.q, poly1->m_normals[edge1]));
    int32_t index = 0;
    float minDot = s2_maxFloat;
    for (int32_t i = 0; i < poly2->m_count; ++i)
    {
        // For a box with normals (0, -1), (1, 0), (0, 1), (-1, 0) and normal1 = (0, 1) the dots
        // are -1, 0, 1, 0, and edge 0 is taken.
        const float dot = s2Dot(normal1, poly2->m_normals[i]);
        if (dot <= minDot)
        {
            minDot = dot;
            index = i;
        }
    }

    const int32_t i1 = index;
    const int32_t i2 = NextIndex(i1, poly2->m_count);
    c[0].v = s2Mul(xf2, poly2->m_vertices[i1]);
    // indexA is the reference face and indexB the vertex on poly2. s2CollideRoundedPolygons reads
    // indexB back to find the corner, so it has to stay a valid vertex index.
    c[0].id.cf = Feature(edge1, i1, s2ContactFeature::e_face, s2ContactFeature::e_vertex);
    c[1].v = s2Mul(xf2, poly2->m_vertices[i2]);
    c[1].id.cf = Feature(edge1, i2, s2ContactFeature::e_face, s2ContactFeature::e_vertex);
}

// What the plain and the rounded polygon routines share: the reference face,
// the incident edge and the reference frame in world space.
struct ReferenceClip
{
    // The reference polygon, which may be A or B; poly2 is the other one, whose edge gets clipped.
    const s2PolygonShape* poly1;
    const s2PolygonShape* poly2;
    s2Transform xf1;
    s2Transform xf2;
    // True when poly1 is B. Ids and corner pairs then have to be swapped back into A, B order.
    bool flip;
    s2Manifold::Type type;
    // In world space, with ids that index poly2's vertices.
    s2ClipVertex incidentEdge[2];
    // The reference face's vertex indices on poly1, local and world ends.
    int32_t iv1;
    int32_t iv2;
    // This and planePoint are in poly1's frame, the form the manifold keeps; the vectors after
    // them are in world space.
    s2Vec2 localNormal;
    s2Vec2 planePoint;
    s2Vec2 tangent;
    s2Vec2 normal;
    s2Vec2 v11;
    s2Vec2 v12;
    // The reference plane's offset along normal, so dot(normal, p) - frontOffset is a point's
    // height above the face.
    float frontOffset;
    float totalRadius;
};

// False when a polygon has no vertices or a separating axis shows the
// polygons apart.
bool FindReferenceClip(ReferenceClip* rc, const s2PolygonShape* polyA, const s2Transform& xfA,
                       const s2PolygonShape* polyB, const s2Transform& xfB)
{
    // An empty polygon has no face to choose, and the code below reads vertices by index.
    if (polyA->m_count == 0 || polyB->m_count == 0)
        return false;

    // The radii are a skin around each polygon, so the cores may be this far apart and still
    // touch. A separation equal to it counts as contact.
    const float totalRadius = polyA->m_radius + polyB->m_radius;
    rc->totalRadius = totalRadius;
    int32_t edgeA = 0;
    const float separationA = s2FindMaxSeparation(&edgeA, polyA, xfA, polyB, xfB);
    if (separationA > totalRadius)
        return false;
    int32_t edgeB = 0;
    const float separationB = s2FindMaxSeparation(&edgeB, polyB, xfB, polyA, xfA);
    if (separationB > totalRadius)
        return false;

    int32_t edge1;
    // B has to win by more than the tolerance, and ties go to A. With A at -0.5 slop, B at -0.45
    // slop leaves A in place, while -0.3 slop takes over.
    if (separationB > separationA + kFaceTolerance)
    {
        rc->poly1 = polyB;
        rc->poly2 = polyA;
        rc->xf1 = xfB;
        rc->xf2 = xfA;
        edge1 = edgeB;
        rc->type = s2Manifold::e_faceB;
        rc->flip = true;
    }
    else
    {
        rc->poly1 = polyA;
        rc->poly2 = polyB;
        rc->xf1 = xfA;
        rc->xf2 = xfB;
        edge1 = edgeA;
        rc->type = s2Manifold::e_faceA;
        rc->flip = false;
    }

    // Needs the polygons and transforms in the order just chosen, with the reference first.
    s2FindIncidentEdge(rc->incidentEdge, rc->poly1, rc->xf1, edge1, rc->poly2, rc->xf2);

    rc->iv1 = edge1;
    rc->iv2 = NextIndex(edge1, rc->poly1->m_count);
    const s2Vec2 v11 = rc->poly1->m_vertices[rc->iv1];
    const s2Vec2 v12 = rc->poly1->m_vertices[rc->iv2];

    s2Vec2 localTangent = v12 - v11;
    localTangent.Normalize();
    // Crossing with 1 is a quarter turn, so the unit tangent gives a unit normal. A face of zero
    // length would have no direction.
    rc->localNormal = s2Cross(localTangent, 1.0f);
    rc->planePoint = 0.5f * (v11 + v12);

    rc->tangent = s2Mul(rc->xf1.q, localTangent);
    rc->normal = s2Cross(rc->tangent, 1.0f);
    rc->v11 = s2Mul(rc->xf1, v11);
    rc->v12 = s2Mul(rc->xf1, v12);
    rc->frontOffset = s2Dot(rc->normal, rc->v11);
    return true;
}

// Clips the incident edge to the reference face's sides, each pushed out by
// sideMargin. False when fewer than two points remain.
bool ClipToSides(s2ClipVertex clipPoints[2], const ReferenceClip& rc, float sideMargin)
{
    // The first side faces backwards along the tangent, hence the minus. For a face from x = 0 to
    // 2 along (1, 0) and a margin of 0.1 the offsets are 0.1 and 2.1, which keeps -0.1 <= x <=
    // 2.1.
    const float sideOffset1 = -s2Dot(rc.tangent, rc.v11) + sideMargin;
    const float sideOffset2 = s2Dot(rc.tangent, rc.v12) + sideMargin;
    s2ClipVertex clipPoints1[2];
    // The first clip writes to its own array, which the second then reads. clipPoints is complete
    // only when the result is true.
    if (s2ClipSegmentToLine(clipPoints1, rc.incidentEdge, -rc.tangent, sideOffset1, rc.iv1) < 2)
        return false;
    return s2ClipSegmentToLine(clipPoints, clipPoints1, rc.tangent, sideOffset2, rc.iv2) >= 2;
}

// The face manifold of the clipped points within the total radius of the
// reference face.
void FillFaceManifold(s2Manifold* manifold, const ReferenceClip& rc, const s2ClipVertex clipPoints[2])
{
    manifold->type = rc.type;
    manifold->localNormal = rc.localNormal;
    manifold->localPoint = rc.planePoint;
    int32_t pointCount = 0;
    for (int32_t i = 0; i < s2_maxManifoldPoints; ++i)
    {
        // Measured from the bare face with the radii left in, so it is compared with totalRadius
        // and not with zero.
        const float separation = s2Dot(rc.normal, clipPoints[i].v) - rc.frontOffset;
        if (separation <= rc.totalRadius)
        {
            // Kept points are packed from the front: if the first is too far away, the second
            // becomes points[0].
            s2ManifoldPoint* cp = manifold->points + pointCount;
            // Stored in the incident polygon's frame while the plane is in the reference's, so the
            // distance can be worked out again after the bodies move.
            cp->localPoint = s2MulT(rc.xf2, clipPoints[i].v);
            cp->normalImpulse = 0.0f;
            cp->tangentImpulse = 0.0f;
            cp->id = rc.flip ? Swapped(clipPoints[i].id) : clipPoints[i].id;
            ++pointCount;
        }
    }
    // Can be 0 even though clipping left two points, when both lie beyond the radii.
    manifold->pointCount = pointCount;
}

// The polygon in the edge's frame.
struct s2TempPolygon
{
    // Same order as the polygon's own arrays, so an index found here also fits the original shape.
    s2Vec2 vertices[s2_maxPolygonVertices];
    s2Vec2 normals[s2_maxPolygonVertices];
    int32_t count;
};

// A candidate separating direction and the gap along it. For e_edgeA index is 0 for the front and
// 1 for the back; for e_edgeB it is the polygon normal's index.
struct EPAxis
{
    enum Type
    {
        // No polygon normal was admissible; index is then -1 and must not be used.
        e_unknown,
        e_edgeA,
        e_edgeB
    };

    Type type;
    int32_t index;
    float separation;
};

// The face to clip against, in the edge's frame. A point lies between the sides when its dot with
// each side normal is at most that side's offset.
struct ReferenceFace
{
    int32_t i1;
    int32_t i2;
    s2Vec2 v1;
    s2Vec2 v2;
    s2Vec2 normal;
    s2Vec2 sideNormal1;
    float sideOffset1;
    s2Vec2 sideNormal2;
    float sideOffset2;
};

// The edge against a polygon, worked out in the edge's frame. The ghost
// vertices decide which side of the edge collides and which polygon normals
// may separate the shapes.
class s2EPCollider
{
public:
    // Needs a polygon with at least one vertex and a manifold whose pointCount is already 0,
    // because the early returns leave the count alone.
    void Collide(s2Manifold* manifold, const s2EdgeShape* edgeA, const s2Transform& xfA, const s2PolygonShape* polygonB,
                 const s2Transform& xfB);

private:
    void ChooseNormalAndLimits(bool hasVertex0, bool hasVertex3, bool convex1, bool convex2, float offset0,
                               float offset1, float offset2);
    EPAxis ComputeEdgeSeparation() const;
    EPAxis ComputePolygonSeparation() const;

    s2TempPolygon m_polygonB;
    // Takes the polygon's frame into the edge's; its inverse takes finished points back.
    s2Transform m_xf;
    s2Vec2 m_centroidB;
    // m_v1 and m_v2 are the edge's ends; m_v0 and m_v3 are the ghost vertices before and after it,
    // used only when the shape has them.
    s2Vec2 m_v0, m_v1, m_v2, m_v3;
    s2Vec2 m_normal0, m_normal1, m_normal2;
    // The side of the edge that collides: m_normal1 when m_front, otherwise its opposite.
    s2Vec2 m_normal;
    // How far a polygon normal may lean from m_normal towards each end. A limit of -m_normal
    // admits every direction, since dot(n + m_normal, m_normal) is dot(n, m_normal) + 1 and unit
    // vectors keep that at 0 or more.
    s2Vec2 m_lowerLimit, m_upperLimit;
    float m_radius;
    bool m_front;
};

// Decides the side from where the polygon's centroid lies relative to the edge and its neighbours.
// The normals and offsets have to be ready, and both separation tests depend on what this sets.
void s2EPCollider::ChooseNormalAndLimits(bool hasVertex0, bool hasVertex3, bool convex1, bool convex2, float offset0,
                                         float offset1, float offset2)
{
    // An offset of exactly 0 counts as in front.
    const bool o0 = offset0 >= 0.0f;
    const bool o1 = offset1 >= 0.0f;
    const bool o2 = offset2 >= 0.0f;
    const s2Vec2 n0 = m_normal0;
    const s2Vec2 n1 = m_normal1;
    const s2Vec2 n2 = m_normal2;

    // Each case: when front, (normal, lower, upper) of the front side, else
    // of the back side.
    auto set = [this](bool front, const s2Vec2& frontLower, const s2Vec2& frontUpper, const s2Vec2& backLower,
                      const s2Vec2& backUpper)
    {
        m_front = front;
        if (front)
        {
            m_normal = m_normal1;
            m_lowerLimit = frontLower;
            m_upperLimit = frontUpper;
        }
        else
        {
            m_normal = -m_normal1;
            m_lowerLimit = backLower;
            m_upperLimit = backUpper;
        }
    };

    if (hasVertex0 && hasVertex3)
    {
        // A convex corner joins its neighbour's test with or, any other corner with and. Between
        // two convex corners one front test is enough; without convex corners all three have to
        // hold.
        if (convex1 && convex2)
            set(o0 || o1 || o2, n0, n2, -n1, -n1);
        else if (convex1)
            set(o0 || (o1 && o2), n0, n1, -n2, -n1);
        else if (convex2)
            set(o2 || (o0 && o1), n1, n2, -n1, -n0);
        else
            set(o0 && o1 && o2, n1, n1, -n2, -n0);
    }
    else if (hasVertex0)
    {
        // With no neighbour after v2, the limit at that end is the opposite of the chosen normal
        // and so restricts nothing.
        if (convex1)
            set(o0 || o1, n0, -n1, n1, -n1);
        else
            set(o0 && o1, n1, -n1, n1, -n0);
    }
    else if (hasVertex3)
    {
        // The mirror of the case above: here the v1 end is the open one.
        if (convex2)
            set(o1 || o2, -n1, n2, -n1, n1);
        else
            set(o1 && o2, -n1, n1, -n2, n1);
    }
    else
    {
        set(o1, -n1, -n1, n1, n1);
    }
}

// Takes the vertex that reaches furthest against m_normal, so one value stands for the whole
// polygon. With m_normal = (0, 1), v1 at the origin and the lowest vertex at y = -0.01 the result
// is -0.01.
EPAxis s2EPCollider::ComputeEdgeSeparation() const
{
    EPAxis axis;
    axis.type = EPAxis::e_edgeA;
    axis.index = m_front ? 0 : 1;
    axis.separation = s2_maxFloat;
    for (int32_t i = 0; i < m_polygonB.count; ++i)
    {
        const float s = s2Dot(m_normal, m_polygonB.vertices[i] - m_v1);
        if (s < axis.separation)
            axis.separation = s;
    }
    return axis;
}

// Looks for the polygon normal that separates the edge most. Of equals the first is kept, and the
// type stays e_unknown if the limits reject them all.
EPAxis s2EPCollider::ComputePolygonSeparation() const
{
    EPAxis axis;
    axis.type = EPAxis::e_unknown;
    axis.index = -1;
    axis.separation = -s2_maxFloat;

    // Tells which end of the edge a normal leans towards, and so which limit applies.
    const s2Vec2 perp(-m_normal.y, m_normal.x);
    for (int32_t i = 0; i < m_polygonB.count; ++i)
    {
        // Negated so that it points from the edge towards the polygon, like m_normal, and can be
        // compared with the limits.
        const s2Vec2 n = -m_polygonB.normals[i];
        const float s1 = s2Dot(n, m_polygonB.vertices[i] - m_v1);
        const float s2 = s2Dot(n, m_polygonB.vertices[i] - m_v2);
        // The end of the edge nearer to or deeper behind the polygon's face decides.
        const float s = s2Min(s1, s2);
        // Tested before the limits, because a gap wider than the radii proves the shapes apart
        // whichever way the normal leans.
        if (s > m_radius)
        {
            // Clearly apart: no need to look further.
            axis.type = EPAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
            return axis;
        }

        // Normals outside the admissible range would catch on a joint.
        if (s2Dot(n, perp) >= 0.0f)
        {
            // Rejected when n turns further from m_normal than the limit does; the slop lets a
            // normal lying on the limit pass despite rounding.
            if (s2Dot(n - m_upperLimit, m_normal) < -s2_angularSlop)
                continue;
        }
        else
        {
            if (s2Dot(n - m_lowerLimit, m_normal) < -s2_angularSlop)
                continue;
        }

        if (s > axis.separation)
        {
            axis.type = EPAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
        }
    }
    return axis;
}

void s2EPCollider::Collide(s2Manifold* manifold, const s2EdgeShape* edgeA, const s2Transform& xfA,
                           const s2PolygonShape* polygonB, const s2Transform& xfB)
{
    // From here on the work is done in the edge's frame, where its vertices are used as stored.
    m_xf = s2MulT(xfA, xfB);
    m_centroidB = s2Mul(m_xf, polygonB->m_centroid);

    m_v0 = edgeA->m_vertex0;
    m_v1 = edgeA->m_vertex1;
    m_v2 = edgeA->m_vertex2;
    m_v3 = edgeA->m_vertex3;
    const bool hasVertex0 = edgeA->m_hasVertex0;
    const bool hasVertex3 = edgeA->m_hasVertex3;

    s2Vec2 edge1 = m_v2 - m_v1;
    edge1.Normalize();
    // The right-hand side of v1 to v2: an edge along (1, 0) has the normal (0, -1). Offsets are
    // positive when the centroid is on that side.
    m_normal1.Set(edge1.y, -edge1.x);
    const float offset1 = s2Dot(m_normal1, m_centroidB - m_v1);
    float offset0 = 0.0f;
    float offset2 = 0.0f;
    bool convex1 = false;
    bool convex2 = false;

    if (hasVertex0)
    {
        s2Vec2 edge0 = m_v1 - m_v0;
        edge0.Normalize();
        m_normal0.Set(edge0.y, -edge0.x);
        // A straight joint counts as convex here, while the test at the other end is strict and
        // does not count it.
        convex1 = s2Cross(edge0, edge1) >= 0.0f;
        offset0 = s2Dot(m_normal0, m_centroidB - m_v0);
    }
    if (hasVertex3)
    {
        s2Vec2 edge2 = m_v3 - m_v2;
        edge2.Normalize();
        m_normal2.Set(edge2.y, -edge2.x);
        convex2 = s2Cross(edge1, edge2) > 0.0f;
        offset2 = s2Dot(m_normal2, m_centroidB - m_v2);
    }

    // Has to follow the normals and offsets and come before the separations, which read m_normal
    // and the limits.
    ChooseNormalAndLimits(hasVertex0, hasVertex3, convex1, convex2, offset0, offset1, offset2);

    m_polygonB.count = polygonB->m_count;
    for (int32_t i = 0; i < polygonB->m_count; ++i)
    {
        m_polygonB.vertices[i] = s2Mul(m_xf, polygonB->m_vertices[i]);
        m_polygonB.normals[i] = s2Mul(m_xf.q, polygonB->m_normals[i]);
    }
    m_radius = polygonB->m_radius + edgeA->m_radius;

    const EPAxis edgeAxis = ComputeEdgeSeparation();
    // The edge's own normal already shows a gap, so the polygon's normals need no test.
    if (edgeAxis.separation > m_radius)
        return;

    const EPAxis polygonAxis = ComputePolygonSeparation();
    if (polygonAxis.type != EPAxis::e_unknown && polygonAxis.separation > m_radius)
        return;

    // Hysteresis: the edge normal unless a polygon normal is clearly better.
    EPAxis primaryAxis = edgeAxis;
    // With the edge at -0.010 the threshold is -0.0098 + 0.001 = -0.0088: a polygon normal at
    // -0.009 keeps the edge, one at -0.008 replaces it.
    if (polygonAxis.type != EPAxis::e_unknown &&
        polygonAxis.separation > kRelativeTolerance * edgeAxis.separation + kAbsoluteTolerance)
        primaryAxis = polygonAxis;

    s2ClipVertex ie[2];
    ReferenceFace rf;
    if (primaryAxis.type == EPAxis::e_edgeA)
    {
        // Written before clipping can fail; pointCount is still 0 then, so the type is not looked
        // at.
        manifold->type = s2Manifold::e_faceA;

        // The polygon face most anti-parallel to the collision normal.
        int32_t bestIndex = 0;
        // Starts from face 0, which is why an empty polygon has to be turned away by the caller.
        float bestValue = s2Dot(m_normal, m_polygonB.normals[0]);
        for (int32_t i = 1; i < m_polygonB.count; ++i)
        {
            const float value = s2Dot(m_normal, m_polygonB.normals[i]);
            if (value < bestValue)
            {
                bestValue = value;
                bestIndex = i;
            }
        }

        const int32_t i1 = bestIndex;
        const int32_t i2 = NextIndex(i1, m_polygonB.count);
        ie[0].v = m_polygonB.vertices[i1];
        // The edge has a single face, so indexA is 0 and the polygon's vertex tells the two points
        // apart.
        ie[0].id.cf = Feature(0, i1, s2ContactFeature::e_face, s2ContactFeature::e_vertex);
        ie[1].v = m_polygonB.vertices[i2];
        ie[1].id.cf = Feature(0, i2, s2ContactFeature::e_face, s2ContactFeature::e_vertex);

        if (m_front)
        {
            rf.i1 = 0;
            rf.i2 = 1;
            rf.v1 = m_v1;
            rf.v2 = m_v2;
            rf.normal = m_normal1;
        }
        else
        {
            // On the back side the edge is walked from v2 to v1, so the normal stays on the right
            // of the walk and the side planes below come out facing outwards.
            rf.i1 = 1;
            rf.i2 = 0;
            rf.v1 = m_v2;
            rf.v2 = m_v1;
            rf.normal = -m_normal1;
        }
    }
    else
    {
        // The roles turn round: the polygon's face is the reference, and the edge itself is the
        // segment to be clipped.
        manifold->type = s2Manifold::e_faceB;

        ie[0].v = m_v1;
        ie[0].id.cf = Feature(0, primaryAxis.index, s2ContactFeature::e_vertex, s2ContactFeature::e_face);
        ie[1].v = m_v2;
        ie[1].id.cf = Feature(0, primaryAxis.index, s2ContactFeature::e_vertex, s2ContactFeature::e_face);

        rf.i1 = primaryAxis.index;
        rf.i2 = NextIndex(rf.i1, m_polygonB.count);
        rf.v1 = m_polygonB.vertices[rf.i1];
        rf.v2 = m_polygonB.vertices[rf.i2];
        rf.normal = m_polygonB.normals[rf.i1];
    }

    // Points out past v1, and its opposite past v2. For a face along (1, 0) with the normal (0,
    // -1) this gives (-1, 0).
    rf.sideNormal1.Set(rf.normal.y, -rf.normal.x);
    rf.sideNormal2 = -rf.sideNormal1;
    rf.sideOffset1 = s2Dot(rf.sideNormal1, rf.v1);
    rf.sideOffset2 = s2Dot(rf.sideNormal2, rf.v2);

    s2ClipVertex clipPoints1[2];
    s2ClipVertex clipPoints2[2];
    // Both clips have to keep the full pair; a segment wholly outside one side gives no contact.
    if (s2ClipSegmentToLine(clipPoints1, ie, rf.sideNormal1, rf.sideOffset1, rf.i1) < s2_maxManifoldPoints)
        return;
    if (s2ClipSegmentToLine(clipPoints2, clipPoints1, rf.sideNormal2, rf.sideOffset2, rf.i2) < s2_maxManifoldPoints)
        return;

    if (primaryAxis.type == EPAxis::e_edgeA)
    {
        // The edge's frame is shape A's own, so these values go in unchanged.
        manifold->localNormal = rf.normal;
        manifold->localPoint = rf.v1;
    }
    else
    {
        // Taken from the shape, not from rf, because an e_faceB manifold holds its plane in B's
        // frame and rf is in the edge's.
        manifold->localNormal = polygonB->m_normals[rf.i1];
        manifold->localPoint = polygonB->m_vertices[rf.i1];
    }

    int32_t pointCount = 0;
    for (int32_t i = 0; i < s2_maxManifoldPoints; ++i)
    {
        const float separation = s2Dot(rf.normal, clipPoints2[i].v - rf.v1);
        if (separation <= m_radius)
        {
            s2ManifoldPoint* cp = manifold->points + pointCount;
            if (primaryAxis.type == EPAxis::e_edgeA)
            {
                // The point lies on the polygon, so it goes back into B's frame. In the other case
                // it lies on the edge and is already in A's.
                cp->localPoint = s2MulT(m_xf, clipPoints2[i].v);
                cp->id = clipPoints2[i].id;
            }
            else
            {
                cp->localPoint = clipPoints2[i].v;
                cp->id = Swapped(clipPoints2[i].id);
            }
            cp->normalImpulse = 0.0f;
            cp->tangentImpulse = 0.0f;
            ++pointCount;
        }
    }
    manifold->pointCount = pointCount;
}
// A face manifold in world space: the reference face's normal, and per point
// the mid-point between the reference surface and the incident one and their
// distance along the normal.
void FaceWorldPoints(const s2Manifold* manifold, const s2Transform& xfReference, float radiusReference,
                     const s2Transform& xfIncident, float radiusIncident, s2Vec2* normal, s2Vec2* points,
                     float* separations)
{
    *normal = s2Mul(xfReference.q, manifold->localNormal);
    const s2Vec2 planePoint = s2Mul(xfReference, manifold->localPoint);
    for (int32_t i = 0; i < manifold->pointCount; ++i)
    {
        const s2Vec2 clipPoint = s2Mul(xfIncident, manifold->points[i].localPoint);
        // Slides the point along the normal onto the reference surface. With the plane at y = 0,
        // the normal (0, 1), both radii 0.01 and the point at y = 0.015, the surfaces are at 0.01
        // and 0.005, the mid-point at 0.0075 and the separation is -0.005.
        const s2Vec2 onReference = clipPoint + (radiusReference - s2Dot(clipPoint - planePoint, *normal)) * *normal;
        const s2Vec2 onIncident = clipPoint - radiusIncident * *normal;
        points[i] = 0.5f * (onReference + onIncident);
        separations[i] = s2Dot(onIncident - onReference, *normal);
    }
}
} // namespace

// The radii come in here because the manifold holds only the bare shapes' points. Separations are
// negative where the surfaces overlap.
void s2WorldManifold::Initialize(const s2Manifold* manifold, const s2Transform& xfA, float radiusA,
                                 const s2Transform& xfB, float radiusB)
{
    // Leaves the normal, points and separations as they were, so they mean nothing for an empty
    // manifold.
    if (manifold->pointCount == 0)
        return;

    switch (manifold->type)
    {
    case s2Manifold::e_circles:
    {
        // Stands in when the two centres coincide, where there is no direction to normalise.
        normal.Set(1.0f, 0.0f);
        const s2Vec2 pointA = s2Mul(xfA, manifold->localPoint);
        const s2Vec2 pointB = s2Mul(xfB, manifold->points[0].localPoint);
        if (s2DistanceSquared(pointA, pointB) > s2_epsilon * s2_epsilon)
        {
            normal = pointB - pointA;
            normal.Normalize();
        }
        // Surface points facing each other: with centres at x = 0 and 1.5 and both radii 1 they
        // are at 1 and 0.5, so the mid-point is 0.75 and the separation -0.5.
        const s2Vec2 cA = pointA + radiusA * normal;
        const s2Vec2 cB = pointB - radiusB * normal;
        points[0] = 0.5f * (cA + cB);
        separations[0] = s2Dot(cB - cA, normal);
        break;
    }
    case s2Manifold::e_faceA:
        FaceWorldPoints(manifold, xfA, radiusA, xfB, radiusB, &normal, points, separations);
        break;
    case s2Manifold::e_faceB:
        FaceWorldPoints(manifold, xfB, radiusB, xfA, radiusA, &normal, points, separations);
        // From A to B.
        normal = -normal;
        break;
    }
}

// Keeps the part of the segment where dot(normal, v) <= offset and returns how many points are
// left, 0 to 2. vOut must not be vIn: storing a kept second end in slot 0 would overwrite the
// first before the crossing is worked out.
int32_t s2ClipSegmentToLine(s2ClipVertex vOut[2], const s2ClipVertex vIn[2], const s2Vec2& normal, float offset,
                            int32_t vertexIndexA)
{
    int32_t numOut = 0;
    const float distance0 = s2Dot(normal, vIn[0].v) - offset;
    const float distance1 = s2Dot(normal, vIn[1].v) - offset;

    // An end exactly on the line is kept, and the strict product test below then adds no second
    // copy of it.
    if (distance0 <= 0.0f)
        vOut[numOut++] = vIn[0];
    if (distance1 <= 0.0f)
        vOut[numOut++] = vIn[1];

    // The ends lie on either side: add the crossing point.
    if (distance0 * distance1 < 0.0f)
    {
        // Exactly one end was kept, so the crossing takes slot 1, and the opposite signs keep the
        // divisor from being zero. Distances of -1 and 3 give -1 / -4 = 0.25 of the way.
        const float interp = distance0 / (distance0 - distance1);
        vOut[numOut].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        // The new point is named by the reference corner that cut it and the first input's indexB.
        vOut[numOut].id.cf =
            Feature(vertexIndexA, vIn[0].id.cf.indexB, s2ContactFeature::e_vertex, s2ContactFeature::e_face);
        ++numOut;
    }
    return numOut;
}

void s2CollideCircles(s2Manifold* manifold, const s2CircleShape* circleA, const s2Transform& xfA,
                      const s2CircleShape* circleB, const s2Transform& xfB)
{
    manifold->pointCount = 0;
    const s2Vec2 pA = s2Mul(xfA, circleA->m_p);
    const s2Vec2 pB = s2Mul(xfB, circleB->m_p);
    const float radius = circleA->m_radius + circleB->m_radius;
    // Compared as squares to avoid a root. Circles that just touch still count: radii 1 and 1 at
    // distance 2 compare 4 with 4.
    if (s2DistanceSquared(pB, pA) > radius * radius)
        return;
    SetSinglePoint(manifold, s2Manifold::e_circles, s2Vec2(), circleA->m_p, circleB->m_p, ZeroId());
}

// The polygon is always the reference, so the result is e_faceA even at a corner, with a normal
// built for that corner.
void s2CollidePolygonAndCircle(s2Manifold* manifold, const s2PolygonShape* polygonA, const s2Transform& xfA,
                               const s2CircleShape* circleB, const s2Transform& xfB)
{
    manifold->pointCount = 0;
    const int32_t vertexCount = polygonA->m_count;
    if (vertexCount == 0)
        return;

    // The circle's centre in the polygon's frame.
    const s2Vec2 c = s2MulT(xfA, s2Mul(xfB, circleB->m_p));
    const float radius = polygonA->m_radius + circleB->m_radius;
    const s2Vec2* vertices = polygonA->m_vertices;
    const s2Vec2* normals = polygonA->m_normals;

    int32_t normalIndex = 0;
    float separation = -s2_maxFloat;
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        const float s = s2Dot(normals[i], c - vertices[i]);
        // One face with the centre further out than the radii is enough to show the shapes apart.
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }

    const int32_t vertIndex1 = normalIndex;
    const int32_t vertIndex2 = NextIndex(vertIndex1, vertexCount);
    const s2Vec2 v1 = vertices[vertIndex1];
    const s2Vec2 v2 = vertices[vertIndex2];

    // The centre is inside the polygon.
    if (separation < s2_epsilon)
    {
        // The face nearest to the centre gives the normal; the direction from a corner could have
        // no length here.
        SetSinglePoint(manifold, s2Manifold::e_faceA, normals[normalIndex], 0.5f * (v1 + v2), circleB->m_p, ZeroId());
        return;
    }

    // Only the signs matter, so the face's length is not divided out. For a face from (0, 0) to
    // (2, 0) and a centre at (-0.5, 1), u1 is -1 and v1 is the nearest point.
    const float u1 = s2Dot(c - v1, v2 - v1);
    const float u2 = s2Dot(c - v2, v1 - v2);
    if (u1 <= 0.0f)
    {
        if (s2DistanceSquared(c, v1) > radius * radius)
            return;
        // The centre is at least s2_epsilon in front of the face, so this vector is not zero.
        s2Vec2 normal = c - v1;
        normal.Normalize();
        SetSinglePoint(manifold, s2Manifold::e_faceA, normal, v1, circleB->m_p, ZeroId());
    }
    else if (u2 <= 0.0f)
    {
        if (s2DistanceSquared(c, v2) > radius * radius)
            return;
        s2Vec2 normal = c - v2;
        normal.Normalize();
        SetSinglePoint(manifold, s2Manifold::e_faceA, normal, v2, circleB->m_p, ZeroId());
    }
    else
    {
        const s2Vec2 faceCenter = 0.5f * (v1 + v2);
        if (s2Dot(c - faceCenter, normals[vertIndex1]) > radius)
            return;
        SetSinglePoint(manifold, s2Manifold::e_faceA, normals[vertIndex1], faceCenter, circleB->m_p, ZeroId());
    }
}

void s2CollideEdgeAndCircle(s2Manifold* manifold, const s2EdgeShape* edgeA, const s2Transform& xfA,
                            const s2CircleShape* circleB, const s2Transform& xfB)
{
    manifold->pointCount = 0;

    // The circle's centre in the edge's frame.
    const s2Vec2 Q = s2MulT(xfA, s2Mul(xfB, circleB->m_p));
    const s2Vec2 A = edgeA->m_vertex1;
    const s2Vec2 B = edgeA->m_vertex2;
    const s2Vec2 e = B - A;

    // Barycentric coordinates of Q along the edge.
    const float u = s2Dot(e, B - Q);
    // u and v add up to the squared length of e. With A = (0, 0), B = (4, 0) and Q = (1, 1), u is
    // 12 and v is 4.
    const float v = s2Dot(e, Q - A);
    const float radius = edgeA->m_radius + circleB->m_radius;
    const uint8_t vertex = s2ContactFeature::e_vertex;

    if (v <= 0.0f)
    {
        // Region A.
        if (s2DistanceSquared(Q, A) > radius * radius)
            return;
        // The previous edge owns a circle in its own region.
        if (edgeA->m_hasVertex0 && s2Dot(A - edgeA->m_vertex0, A - Q) > 0.0f)
            return;
        s2ContactID id;
        // indexA names the end that was hit, 0 for A and 1 for B, so the ids differ between the
        // two corners.
        id.cf = Feature(0, 0, vertex, vertex);
        SetSinglePoint(manifold, s2Manifold::e_circles, s2Vec2(), A, circleB->m_p, id);
        return;
    }

    if (u <= 0.0f)
    {
        // Region B.
        if (s2DistanceSquared(Q, B) > radius * radius)
            return;
        // The next edge owns a circle in its own region.
        if (edgeA->m_hasVertex3 && s2Dot(edgeA->m_vertex3 - B, Q - B) > 0.0f)
            return;
        s2ContactID id;
        id.cf = Feature(1, 0, vertex, vertex);
        SetSinglePoint(manifold, s2Manifold::e_circles, s2Vec2(), B, circleB->m_p, id);
        return;
    }

    // The face region.
    const float den = s2Dot(e, e);
    // Both weights are positive here, so den, their sum, is too; an edge of no length has v = 0
    // and left through region A. With u = 12, v = 4 and den = 16, P is (1, 0).
    const s2Vec2 sum = u * A + v * B;
    const s2Vec2 P(sum.x / den, sum.y / den);
    if (s2DistanceSquared(Q, P) > radius * radius)
        return;

    // Turned towards the circle, so the face collides from both sides.
    s2Vec2 n(-e.y, e.x);
    if (s2Dot(n, Q - A) < 0.0f)
        n = -n;
    n.Normalize();

    s2ContactID id;
    id.cf = Feature(0, 0, s2ContactFeature::e_face, vertex);
    SetSinglePoint(manifold, s2Manifold::e_faceA, n, A, circleB->m_p, id);
}

void s2CollideEdgeAndPolygon(s2Manifold* manifold, const s2EdgeShape* edgeA, const s2Transform& xfA,
                             const s2PolygonShape* polygonB, const s2Transform& xfB)
{
    // Cleared here because Collide returns early without touching the count.
    manifold->pointCount = 0;
    if (polygonB->m_count == 0)
        return;
    s2EPCollider collider;
    collider.Collide(manifold, edgeA, xfA, polygonB, xfB);
}

// A separating axis or a failed clip ends with no points; otherwise one or two remain within the
// radii, or none if both are too far from the face.
void s2CollidePolygons(s2Manifold* manifold, const s2PolygonShape* polygonA, const s2Transform& xfA,
                       const s2PolygonShape* polygonB, const s2Transform& xfB)
{
    manifold->pointCount = 0;
    ReferenceClip rc;
    if (!FindReferenceClip(&rc, polygonA, xfA, polygonB, xfB))
        return;

    // The sides reach out by the radii, so rounded corners still count.
    s2ClipVertex clipPoints[2];
    if (!ClipToSides(clipPoints, rc, rc.totalRadius))
        return;
    FillFaceManifold(manifold, rc, clipPoints);
}

// Tries a face contact first and falls back to one corner pair, so round corners push along the
// line between them and not along a face normal.
void s2CollideRoundedPolygons(s2Manifold* manifold, const s2PolygonShape* polygonA, const s2Transform& xfA,
                              const s2PolygonShape* polygonB, const s2Transform& xfB)
{
    manifold->pointCount = 0;
    ReferenceClip rc;
    if (!FindReferenceClip(&rc, polygonA, xfA, polygonB, xfB))
        return;

    // Clipped to the reference face's exact extent; beyond it the rounded
    // corners meet, which the corner pair below handles.
    s2ClipVertex clipPoints[2];
    if (ClipToSides(clipPoints, rc, 0.0f))
    {
        FillFaceManifold(manifold, rc, clipPoints);
        // Clipping can succeed with both points beyond the radii, and the corners still have to be
        // tried then.
        if (manifold->pointCount > 0)
            return;
    }

    // The nearest pair of corners, treated as two circles of the radii.
    const s2ClipVertex& ie0 = rc.incidentEdge[0];
    const s2ClipVertex& ie1 = rc.incidentEdge[1];
    // The letter gives the incident end and the digit the reference corner. Squared distances are
    // enough for comparing.
    const float dA1 = s2DistanceSquared(ie0.v, rc.v11);
    const float dB1 = s2DistanceSquared(ie1.v, rc.v11);
    const float dA2 = s2DistanceSquared(ie0.v, rc.v12);
    const float dB2 = s2DistanceSquared(ie1.v, rc.v12);
    const float min1 = s2Min(dA1, dB1);
    const float min2 = s2Min(dA2, dB2);

    int32_t referenceIndex;
    const s2ClipVertex* incident;
    manifold->pointCount = 0;
    // On a tie the face's second corner is taken.
    if (min2 <= min1)
    {
        // Even the nearest corners are further apart than the radii reach, so there is no contact.
        if (min2 > rc.totalRadius * rc.totalRadius)
            return;
        referenceIndex = rc.iv2;
        incident = dA2 < dB2 ? &ie0 : &ie1;
    }
    else
    {
        if (min1 > rc.totalRadius * rc.totalRadius)
            return;
        referenceIndex = rc.iv1;
        incident = dA1 < dB1 ? &ie0 : &ie1;
    }

    const s2Vec2 referenceCorner = rc.poly1->m_vertices[referenceIndex];
    // indexB leads straight to the stored local corner, with no transform back from world space.
    // It has to come from the unclipped incident edge, whose ids name poly2's vertices.
    const s2Vec2 incidentCorner = rc.poly2->m_vertices[incident->id.cf.indexB];
    // An e_circles manifold wants A's point first and B's second; when flipped the reference
    // corner belongs to B.
    if (rc.flip)
        SetSinglePoint(manifold, s2Manifold::e_circles, s2Vec2(), incidentCorner, referenceCorner, ZeroId());
    else
        SetSinglePoint(manifold, s2Manifold::e_circles, s2Vec2(), referenceCorner, incidentCorner, ZeroId());
}
