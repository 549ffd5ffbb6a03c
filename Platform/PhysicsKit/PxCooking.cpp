/*
 * Checks source points and triangles and turns them into cooked mesh data, written in the byte
 * order of the target platform. Triangle meshes are filtered of degenerate triangles and keep a
 * table back to the source numbering. Convex meshes go through a hull computation, an optional
 * outward move of the planes by the skin width, a reduction when the vertex limit is exceeded, and
 * a conversion to polygons with planes. Inflation and reduction share one method: describe the
 * hull as planes, intersect them through the dual hull, then compute the hull of the resulting
 * points again. Bad input is refused before anything is written to the stream.
 */
#include "Platform/PhysicsKit/PxCooking.h"

#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/KitCookedMesh.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace physicskit
{
namespace
{
// A triangle whose doubled area is below this fraction of its longest edge
// squared is a sliver with no direction: dropped.
constexpr PxReal kDegenerateArea = 1e-7f;
// Points whose hull's volume is below this fraction of their extent cubed
// span no volume.
constexpr double kFlatVolume = 1e-7;
// A reduced hull's planes stand this fraction of the extent off the points.
constexpr btScalar kReductionPad = 5e-4f;

bool BigEndianTarget(PxPlatform::Enum platform)
{
    return platform == PxPlatform::eXENON || platform == PxPlatform::ePLAYSTATION3;
}

// Copies the bytes out because the stride is free to leave a point unaligned. The offset is
// computed in size_t so that a large index times the stride does not wrap at 32 bits. The caller
// keeps i below the count.
PxVec3 PointAt(const PxBoundedData& points, PxU32 i)
{
    PxVec3 v;
    std::memcpy(&v, static_cast<const unsigned char*>(points.data) + size_t(i) * points.stride, sizeof(PxVec3));
    return v;
}

// A hull as vertices and polygons (vertex loops, counter-clockwise seen from
// outside).
struct Hull
{
    KitVector<btVector3> vertices;
    KitVector<KitVector<int>> faces;
};

// With a unit outward normal, n.x + d is the signed distance from the plane, negative inside the
// hull. Lowering d therefore moves the plane outwards: for n = (1, 0, 0), d = -2 is the plane x =
// 2 and d = -2.5 is x = 2.5.
struct Plane
{
    btVector3 n;
    btScalar d; // n.x + d = 0
};

// Sums over all edges of the loop, so collinear corners or a slightly bent polygon still give a
// usable normal. The result is not normalized: its length is twice the polygon's area and its
// direction follows the winding. A loop without area gives about zero, which callers test before
// dividing.
btVector3 NewellNormal(const KitVector<btVector3>& vertices, const KitVector<int>& loop)
{
    btVector3 n(0, 0, 0);
    for (size_t i = 0; i < loop.size(); ++i)
    {
        const btVector3& a = vertices[loop[i]];
        const btVector3& b = vertices[loop[(i + 1) % loop.size()]];
        n += btVector3((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                       (a.x() - b.x()) * (a.y() + b.y()));
    }
    return n;
}

// Replaces the contents of hull. True means only that there are three vertices and one face; a
// flat set of points can pass, so callers that need volume also ask IsSolid.
bool ComputeHull(const KitVector<btVector3>& points, Hull& hull)
{
    hull.vertices.clear();
    hull.faces.clear();
    if (points.size() < 3)
        return false;
    btConvexHullComputer computer;
    computer.compute(&points[0].x(), sizeof(btVector3), static_cast<int>(points.size()), 0.0f, 0.0f);
    for (int i = 0; i < computer.vertices.size(); ++i)
        hull.vertices.push_back(computer.vertices[i]);
    for (int f = 0; f < computer.faces.size(); ++f)
    {
        KitVector<int> loop;
        const btConvexHullComputer::Edge* start = &computer.edges[computer.faces[f]];
        const btConvexHullComputer::Edge* edge = start;
        // Walks the edges around one face, taking the source vertex of each. The size test ends
        // the walk if it does not come back to its start.
        do
        {
            loop.push_back(edge->getSourceVertex());
            edge = edge->getNextEdgeOfFace();
        } while (edge != start && loop.size() <= static_cast<size_t>(computer.vertices.size()));
        hull.faces.push_back(std::move(loop));
    }
    return hull.vertices.size() >= 3 && !hull.faces.empty();
}

// The mean of the vertices, not the centre of mass. It lies inside a solid hull, which is what the
// plane and volume code needs from it. The list must not be empty.
btVector3 Centroid(const KitVector<btVector3>& vertices)
{
    btVector3 c(0, 0, 0);
    for (const btVector3& v : vertices)
        c += v;
    return c / btScalar(vertices.size());
}

// The diagonal of the axis-aligned box around the vertices, used as the length scale for relative
// tolerances.
double Extent(const KitVector<btVector3>& vertices)
{
    btVector3 lo(PX_MAX_F32, PX_MAX_F32, PX_MAX_F32), hi(-PX_MAX_F32, -PX_MAX_F32, -PX_MAX_F32);
    for (const btVector3& v : vertices)
    {
        lo.setMin(v);
        hi.setMax(v);
    }
    return (hi - lo).length();
}

// Sums signed tetrahedra from the mean vertex to each polygon's fan. Taking the absolute value at
// the end makes the result independent of the winding, as long as all loops run the same way.
double Volume(const Hull& hull)
{
    const btVector3 c = Centroid(hull.vertices);
    double volume = 0.0;
    for (const KitVector<int>& loop : hull.faces)
        for (size_t i = 1; i + 1 < loop.size(); ++i)
        {
            const btVector3 a = hull.vertices[loop[0]] - c;
            const btVector3 b = hull.vertices[loop[i]] - c;
            const btVector3 d = hull.vertices[loop[i + 1]] - c;
            volume += double(a.dot(b.cross(d))) / 6.0;
        }
    return std::fabs(volume);
}

// Tells a real body from a flat or near-flat one. The threshold scales with size: a plate of 1 by
// 1 by h has an extent of about 1.414, whose cube is 2.83, so h must exceed roughly 2.8e-7. A
// plate ten times larger may be ten times thicker and still count as flat.
bool IsSolid(const Hull& hull)
{
    if (hull.vertices.size() < 4 || hull.faces.size() < 4)
        return false;
    const double extent = Extent(hull.vertices);
    return extent > 0.0 && Volume(hull) > kFlatVolume * extent * extent * extent;
}

// A polygon's outward unit normal and centre, seen from a point inside;
// reversed when its loop runs clockwise from outside. False without area.
bool FacePlane(const Hull& hull, const KitVector<int>& loop, const btVector3& inside, btVector3& n, btVector3& centre,
               bool& reversed)
{
    n = NewellNormal(hull.vertices, loop);
    if (loop.size() < 3 || n.length2() <= 0.0f)
        return false;
    n.normalize();
    centre = btVector3(0, 0, 0);
    for (int i : loop)
        centre += hull.vertices[i];
    centre /= btScalar(loop.size());
    // The winding is not relied on: an outward normal must point away from the inside point, so a
    // negative product means the loop runs the other way. The loop itself is left alone and the
    // caller reverses it if it stores it.
    reversed = n.dot(centre - inside) < 0.0f;
    if (reversed)
        n = -n;
    return true;
}

// The outward planes of a solid hull's polygons.
KitVector<Plane> PlanesOf(const Hull& hull)
{
    const btVector3 c = Centroid(hull.vertices);
    KitVector<Plane> planes;
    for (const KitVector<int>& loop : hull.faces)
    {
        btVector3 n, centre;
        bool reversed;
        // A polygon without area has no normal and adds no plane.
        if (FacePlane(hull, loop, c, n, centre, reversed))
            planes.push_back({n, -n.dot(centre)});
    }
    return planes;
}

// The two sides and the edges of a flat hull (one polygon), outward.
bool PlanesOfFlat(const Hull& hull, KitVector<Plane>& planes)
{
    const KitVector<int>& loop = hull.faces[0];
    btVector3 n = NewellNormal(hull.vertices, loop);
    if (loop.size() < 3 || n.length2() <= 0.0f)
        return false;
    n.normalize();
    const btVector3 c = Centroid(hull.vertices);
    // Both sides pass through the same points, so the slab has no thickness yet. The caller has to
    // move the planes out before intersecting them.
    planes.push_back({n, -n.dot(c)});
    planes.push_back({-n, n.dot(c)});
    for (size_t i = 0; i < loop.size(); ++i)
    {
        const btVector3& a = hull.vertices[loop[i]];
        const btVector3& b = hull.vertices[loop[(i + 1) % loop.size()]];
        // Perpendicular to the edge and lying in the polygon's plane. Its sign depends on the
        // winding, so it is turned below to point away from the centroid.
        btVector3 m = (b - a).cross(n);
        if (m.length2() <= 0.0f)
            continue;
        m.normalize();
        if (m.dot(c - a) > 0.0f)
            m = -m;
        planes.push_back({m, -m.dot(a)});
    }
    // Two sides and at least three edges; with fewer the planes cannot close off a region.
    return planes.size() >= 5;
}

// The vertices of the intersection of half-spaces around an inside point:
// each face of the hull of the dual points n / h (h the plane's distance
// from the point) is a vertex of the intersection.
bool VerticesOfPlanes(const KitVector<Plane>& planes, const btVector3& inside, KitVector<btVector3>& out)
{
    KitVector<btVector3> dual;
    for (const Plane& p : planes)
    {
        // The distance from the inside point to the plane. It must be clearly positive because it
        // is divided by. A flat hull inflated by a skin width of zero stops here, since its two
        // sides still pass through the centroid.
        const btScalar h = -(p.n.dot(inside) + p.d);
        if (!(h > 1e-9f))
            return false;
        dual.push_back(p.n / h);
    }
    Hull dualHull;
    if (!ComputeHull(dual, dualHull) || !IsSolid(dualHull))
        return false;
    out.clear();
    for (const KitVector<int>& loop : dualHull.faces)
    {
        btVector3 normal = NewellNormal(dualHull.vertices, loop);
        // A dual face lying on m.y = d stands for the vertex inside + m / d. Length and sign of m
        // cancel, so neither normalizing nor the winding matters. For a cube with h = 2 the dual
        // points are at 0.5 on the axes; the face with m = (1, 1, 1) has d = 0.5 and gives the
        // corner (2, 2, 2).
        const btScalar d = normal.dot(dualHull.vertices[loop[0]]);
        if (!(std::fabs(d) > 0.0f))
            return false;
        // Only points are returned, without polygons; both callers pass them to ComputeHull again.
        out.push_back(inside + normal / d);
    }
    return true;
}

// A hull of at most limit vertices enclosing the given one: the
// intersection of supporting planes along fixed directions and the normals
// of the largest polygons. Such an intersection of F planes has at most
// 2F - 4 vertices.
bool Reduce(const Hull& hull, PxU32 limit, Hull& out)
{
    static const btVector3 kAxes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const btVector3 kTetrahedron[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    struct Face
    {
        btVector3 n;
        btScalar area;
    };
    KitVector<Face> faces;
    for (const KitVector<int>& loop : hull.faces)
    {
        const btVector3 n = NewellNormal(hull.vertices, loop);
        if (n.length2() > 0.0f)
            faces.push_back({n.normalized(), n.length()});
    }
    // Largest polygons first, so that when the plane budget runs out it is the small ones that are
    // lost. The stored area is twice the real one, which does not change the order.
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.area > b.area; });
    const btVector3 inside = Centroid(hull.vertices);
    const btScalar pad = kReductionPad * btScalar(Extent(hull.vertices));
    // Starts from the most planes that can respect the limit, by F = (limit + 4) / 2: a limit of
    // 256 gives 130 planes and 2 * 130 - 4 = 256 vertices, a limit of 4 gives 4 planes, a
    // tetrahedron. If an attempt fails, it is repeated with about a tenth fewer planes, 130, 117,
    // 105 and so on down to 4.
    for (PxU32 count = (limit + 4) / 2; count >= 4; count = count * 9 / 10)
    {
        KitVector<btVector3> directions;
        // The fixed directions make sure the planes enclose a bounded region whatever the polygons
        // are. The set is chosen to fit the budget: 6 axes and 8 diagonals from 14 planes, the
        // axes alone from 6, and the four tetrahedron directions for 4 or 5.
        if (count >= 14)
        {
            directions.assign(kAxes, kAxes + 6);
            for (const btVector3& t : kTetrahedron)
            {
                directions.push_back(t.normalized());
                directions.push_back(-t.normalized());
            }
        }
        else if (count >= 6)
            directions.assign(kAxes, kAxes + 6);
        else
            for (const btVector3& t : kTetrahedron)
                directions.push_back(t.normalized());
        for (const Face& face : faces)
        {
            if (directions.size() >= count)
                break;
            bool distinct = true;
            // Skips a normal within about 0.8 degrees of a direction already taken, since it would
            // spend a plane on almost the same face.
            for (const btVector3& d : directions)
                distinct = distinct && d.dot(face.n) < 0.9999f;
            if (distinct)
                directions.push_back(face.n);
        }
        // The planes stand a little off the points: the hull computation
        // rounds the vertices it gives back.
        KitVector<Plane> planes;
        // Each plane is pushed out to the farthest vertex along its direction, so the whole hull
        // stays behind it and the result encloses the original instead of cutting into it.
        for (const btVector3& d : directions)
        {
            btScalar support = -PX_MAX_F32;
            for (const btVector3& v : hull.vertices)
                support = std::max(support, d.dot(v));
            planes.push_back({d, -(support + pad)});
        }
        KitVector<btVector3> vertices;
        if (VerticesOfPlanes(planes, inside, vertices) && ComputeHull(vertices, out) && IsSolid(out) &&
            out.vertices.size() <= limit)
            return true;
        if (count == 4)
            break;
    }
    return false;
}

bool ToConvexData(const Hull& hull, KitConvexData& data)
{
    const btVector3 c = Centroid(hull.vertices);
    for (const btVector3& v : hull.vertices)
        data.vertices.push_back(ToPx(v));
    for (const KitVector<int>& face : hull.faces)
    {
        KitVector<int> loop = face;
        btVector3 n, onFace;
        bool reversed;
        if (!FacePlane(hull, loop, c, n, onFace, reversed))
            return false;
        // The stored loops must agree with the outward plane; computeMass in the mesh takes its
        // signs from this winding.
        if (reversed)
            std::reverse(loop.begin(), loop.end());
        PxHullPolygon polygon;
        polygon.mPlane[0] = n.x();
        polygon.mPlane[1] = n.y();
        polygon.mPlane[2] = n.z();
        polygon.mPlane[3] = -n.dot(onFace);
        // The narrow types fit because the caller has brought the hull to at most 256 vertices.
        // Vertex indices then end at 255, and a hull of 256 vertices has at most 3 * 256 - 6 = 762
        // edges, each in two loops, so at most 1524 indices.
        polygon.mIndexBase = static_cast<PxU16>(data.indices.size());
        polygon.mNbVerts = static_cast<PxU16>(loop.size());
        for (int i : loop)
            data.indices.push_back(static_cast<PxU8>(i));
        data.polygons.push_back(polygon);
    }
    return KitCookedMesh::HullConsistent(data);
}
} // namespace

bool PxCookingParams::isValid() const
{
    // The finite tests matter for the values with no upper bound, where infinity would pass the
    // comparison with zero.
    return scale.isValid() && PxIsFinite(skinWidth) && skinWidth >= 0.0f && PxIsFinite(areaTestEpsilon) &&
           areaTestEpsilon >= 0.0f && PxIsFinite(meshSizePerformanceTradeOff) && meshSizePerformanceTradeOff >= 0.0f &&
           meshSizePerformanceTradeOff <= 1.0f && targetPlatform >= PxPlatform::ePC &&
           targetPlatform <= PxPlatform::eARM;
}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
{
    if (version != PX_PHYSICS_VERSION)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "PxCreateCooking: version mismatch");
    if (PxGetFoundation() != &foundation)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "PxCreateCooking: the foundation is not the live one");
    if (!params.isValid())
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "PxCreateCooking: invalid parameters");
    PxCooking* cooking = KitNew<PxCooking>("PxCooking", params);
    if (cooking == nullptr)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY, "PxCreateCooking: out of memory");
    return cooking;
}

void PxCooking::release()
{
    KitDelete(this);
}

void PxCooking::setParams(const PxCookingParams& params)
{
    // Refused parameters leave the previous ones in force, so m_params is valid at all times, as
    // the constructor's caller also checks.
    if (!params.isValid())
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxCooking::setParams: invalid parameters");
    m_params = params;
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const
{
    const char* call = "PxCooking::cookTriangleMesh";
    const bool sixteen = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    const PxU32 indexSize = sixteen ? 2 : 4;
    if (desc.points.data == nullptr || desc.points.count < 3 || desc.points.stride < sizeof(PxVec3))
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: at least three points are needed", call);
    if (desc.triangles.data == nullptr || desc.triangles.count == 0)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: no triangles", call);
    if (desc.triangles.stride < 3 * indexSize)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: the triangle stride is below three indices", call);
    // Indices of 16 bits name points 0 to 65535, so 65536 points is the last count they cover.
    if (sixteen && desc.points.count > 65536)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: %u points are more than 16-bit indices reach", call,
                      desc.points.count);

    KitTriangleData mesh;
    mesh.vertices.resize(desc.points.count);
    for (PxU32 i = 0; i < desc.points.count; ++i)
    {
        mesh.vertices[i] = PointAt(desc.points, i);
        if (!KitCookedMesh::VertexInRange(mesh.vertices[i]))
            PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: point %u is not finite or out of range", call,
                          i);
    }
    const bool flip = (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0;
    KitVector<PxU32> indices;
    indices.reserve(size_t(desc.triangles.count) * 3);
    const unsigned char* source = static_cast<const unsigned char*>(desc.triangles.data);
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
    {
        PxU32 v[3];
        for (int k = 0; k < 3; ++k)
        {
            // The indices are copied by memcpy below, as the stride need not keep them aligned.
            const unsigned char* at = source + size_t(t) * desc.triangles.stride + k * indexSize;
            if (sixteen)
            {
                PxU16 i16;
                std::memcpy(&i16, at, 2);
                v[k] = i16;
            }
            else
                std::memcpy(&v[k], at, 4);
            if (v[k] >= desc.points.count)
                PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: triangle %u names point %u of %u", call, t,
                              v[k], desc.points.count);
        }
        // Repeated corners are dropped before any geometry is computed. The index range has been
        // checked by now, so a bad index is refused even in a triangle that would have been
        // dropped.
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
            continue;
        const PxVec3& a = mesh.vertices[v[0]];
        const PxVec3& b = mesh.vertices[v[1]];
        const PxVec3& c = mesh.vertices[v[2]];
        const PxReal longest =
            std::max((b - a).magnitudeSquared(), std::max((c - b).magnitudeSquared(), (a - c).magnitudeSquared()));
        // The cross product's length is twice the area, compared with the longest edge squared so
        // that the test does not depend on scale. With a longest edge of 10 the limit is 1e-5,
        // which drops a triangle less than about 1e-6 high.
        if ((b - a).cross(c - a).magnitude() <= kDegenerateArea * longest)
            continue;
        if (flip)
            std::swap(v[1], v[2]);
        // Indices and remap grow together: entry t of remap holds the source number of cooked
        // triangle t. If source triangle 1 of 0, 1, 2 is dropped, remap is 0, 2. Vertices are all
        // kept, so the indices need no renumbering.
        indices.insert(indices.end(), v, v + 3);
        mesh.remap.push_back(t);
    }
    if (indices.empty())
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: every triangle is degenerate", call);
    // Counted after the filter, so dropped triangles do not use up the limit.
    if (indices.size() / 3 > KitCookedMesh::kMaxTriangles)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: %zu triangles are more than a mesh holds (%u)", call,
                      indices.size() / 3, KitCookedMesh::kMaxTriangles);
    // The stored width follows the number of vertices, not the width of the input: 32-bit indices
    // into 1000 points are stored in 16 bits. Every index is below the vertex count, so the
    // narrowing loses nothing.
    mesh.sixteenBit = mesh.vertices.size() <= 65536;
    if (mesh.sixteenBit)
        mesh.indices16.assign(indices.begin(), indices.end());
    else
        mesh.indices32 = std::move(indices);
    mesh.hasRemap = !m_params.suppressTriangleMeshRemapTable;
    if (!mesh.hasRemap)
        mesh.remap.clear();
    return KitCookedMesh::WriteTriangles(mesh, BigEndianTarget(m_params.targetPlatform), stream);
}

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const
{
    const char* call = "PxCooking::cookConvexMesh";
    if ((desc.flags & PxConvexFlag::eCOMPUTE_CONVEX) == 0 || desc.polygons.data != nullptr ||
        desc.indices.data != nullptr)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER,
                      "%s: only hulls computed from points (eCOMPUTE_CONVEX, no polygons) are cooked", call);
    if (desc.points.data == nullptr || desc.points.count < 3 || desc.points.stride < sizeof(PxVec3))
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: at least three points are needed", call);
    if (desc.vertexLimit < 4 || desc.vertexLimit > kMaxHullVertices)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: the vertex limit must be 4 to %u", call,
                      unsigned(kMaxHullVertices));
    KitVector<btVector3> points(desc.points.count);
    for (PxU32 i = 0; i < desc.points.count; ++i)
    {
        const PxVec3 p = PointAt(desc.points, i);
        if (!KitCookedMesh::VertexInRange(p))
            PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: point %u is not finite or out of range", call,
                          i);
        points[i] = ToBt(p);
    }

    Hull hull;
    if (!ComputeHull(points, hull))
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: the points span no area", call);
    const bool solid = IsSolid(hull);
    // A flat hull is accepted only on this path, where moving its two sides apart gives it a
    // volume.
    if (desc.flags & PxConvexFlag::eINFLATE_CONVEX)
    {
        KitVector<Plane> planes;
        if (solid)
            planes = PlanesOf(hull);
        else if (!PlanesOfFlat(hull, planes))
            PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: the points span no area", call);
        // Taken from the hull before the planes move, while they still belong to it; the move only
        // adds to its distance from each of them.
        const btVector3 inside = Centroid(hull.vertices);
        for (Plane& p : planes)
            p.d -= m_params.skinWidth;
        KitVector<btVector3> vertices;
        if (!VerticesOfPlanes(planes, inside, vertices) || !ComputeHull(vertices, hull) || !IsSolid(hull))
            PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: the inflated hull has no volume (skin width %g)",
                          call, double(m_params.skinWidth));
    }
    else if (!solid)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: the points span no volume", call);

    // Comes after inflation because the inflated hull is a new one with its own vertex count, and
    // that is the count the limit applies to.
    if (hull.vertices.size() > desc.vertexLimit)
    {
        Hull reduced;
        if (!Reduce(hull, desc.vertexLimit, reduced))
            PX_KIT_REFUSE(false, PxErrorCode::eINTERNAL_ERROR, "%s: the hull could not be reduced to %u vertices", call,
                          unsigned(desc.vertexLimit));
        hull = std::move(reduced);
    }
    KitConvexData data;
    if (!ToConvexData(hull, data))
        PX_KIT_REFUSE(false, PxErrorCode::eINTERNAL_ERROR, "%s: the hull computation failed", call);
    return KitCookedMesh::WriteConvex(data, BigEndianTarget(m_params.targetPlatform), stream);
}
} // namespace physicskit
