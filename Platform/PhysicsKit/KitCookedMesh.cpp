/*
 * Turns triangle and convex mesh data into a byte stream and back, swapping bytes when the mesh's
 * order differs from the host's. Writing gathers the whole mesh in a Writer's buffer and hands it
 * to the output stream in one flush at the end. Reading goes through a Reader, whose header call
 * must come first because it settles the swapping of every later value. Fields are read in exactly
 * the order they were written, so a change on one side needs the same change on the other.
 */
#include "Platform/PhysicsKit/KitCookedMesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace physicskit
{
namespace
{
// Exactly four characters with no terminating zero: header() takes a reference to char[4], so a
// five-character string literal would not bind to it.
constexpr char kTriangleMagic[4] = {'C', 'K', 'T', 'M'};
constexpr char kConvexMagic[4] = {'C', 'K', 'C', 'M'};
constexpr PxU32 kFlag16BitIndices = 1u << 0;
constexpr PxU32 kFlagRemap = 1u << 1;
// The mask of flags ReadTriangles accepts; a flag left out of it makes the reader refuse every
// mesh that carries it.
constexpr PxU32 kTriangleFlags = kFlag16BitIndices | kFlagRemap;
// Items read per block: arrays grow with the bytes that arrive, never
// with a count alone.
constexpr size_t kReadBlockBytes = 64 * 1024;
// A polygon's vertices may sit this far (relative to the hull's size) off
// its plane, and vertices this far outside a plane.
constexpr PxReal kPlaneTolerance = 1e-3f;

// Coordinates beyond this are refused: bounds and trees built over them
// would overflow.
constexpr PxReal kMaxCoordinate = 1e15f;

constexpr bool kHostBig = std::endian::native == std::endian::big;

// Reverses the bytes through a buffer, which works for floats as well as integers and leaves
// one-byte types unchanged: 0x00000001 becomes 0x01000000.
template <typename T> T Swapped(T value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

class Writer
{
public:
    explicit Writer(bool bigEndian) : m_swap(bigEndian != kHostBig) {}
    void bytes(const void* data, size_t count)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        m_out.insert(m_out.end(), p, p + count);
    }
    template <typename T> void value(T v)
    {
        if (m_swap)
            v = Swapped(v);
        bytes(&v, sizeof(T));
    }
    void header(const char (&magic)[4], PxU32 flags)
    {
        bytes(magic, 4);
        // Recovers the target order from m_swap. A little-endian host writing big-endian swaps,
        // and true != false gives 1; a big-endian host writing little-endian also swaps, and true
        // != true gives 0.
        const unsigned char order[4] = {static_cast<unsigned char>(m_swap != kHostBig ? 1 : 0), 0, 0, 0};
        bytes(order, 4);
        value(KitCookedMesh::kVersion);
        value(flags);
    }
    void vertices(const KitVector<PxVec3>& vertices)
    {
        for (const PxVec3& v : vertices)
        {
            value(v.x);
            value(v.y);
            value(v.z);
        }
    }
    bool flush(PxOutputStream& stream, const char* call)
    {
        // The stream counts in 32 bits, so a larger buffer would lose the top of its size in the
        // cast below.
        if (m_out.size() > 0xFFFFFFFFu)
            PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "%s: the cooked mesh exceeds 4 GiB", call);
        const PxU32 size = static_cast<PxU32>(m_out.size());
        if (stream.write(m_out.data(), size) != size)
            PX_KIT_REFUSE(false, PxErrorCode::eINTERNAL_ERROR, "%s: the output stream took only part of the mesh",
                          call);
        return true;
    }

private:
    bool m_swap;
    KitVector<unsigned char> m_out;
};

class Reader
{
public:
    Reader(PxInputStream& stream, const char* call) : m_stream(stream), m_call(call) {}

    // Asks again until count bytes have come, since a read may deliver less than it was asked for.
    // Capping a request at 2^30 keeps it within PxU32 even when count is larger.
    bool bytes(void* dest, size_t count)
    {
        unsigned char* p = static_cast<unsigned char*>(dest);
        while (count > 0)
        {
            const PxU32 chunk = static_cast<PxU32>(std::min<size_t>(count, 1u << 30));
            const PxU32 got = m_stream.read(p, chunk);
            // A read of zero bytes would otherwise repeat forever, and one of more than the chunk
            // would make count wrap around.
            if (got == 0 || got > chunk)
                return fail("the stream ends inside the mesh");
            p += got;
            count -= got;
        }
        return true;
    }
    template <typename T> bool value(T& v)
    {
        if (!bytes(&v, sizeof(T)))
            return false;
        if (m_swap)
            v = Swapped(v);
        return true;
    }
    // Reads a magic, the byte order, the version and the flags.
    bool header(const char (&magic)[4], PxU32& flags)
    {
        // Magic and byte order are taken raw, because m_swap is not known until the fifth byte has
        // been looked at.
        unsigned char head[8];
        if (!bytes(head, sizeof(head)))
            return false;
        if (std::memcmp(head, magic, 4) != 0)
            return fail("not a cooked mesh of this kind (wrong magic)");
        if (head[4] > 1 || head[5] != 0 || head[6] != 0 || head[7] != 0)
            return fail("unknown byte order");
        // The inverse of the Writer's order byte. It must be set before version and flags, the
        // first numbers that may need swapping.
        m_swap = (head[4] == 1) != kHostBig;
        PxU32 version = 0;
        if (!value(version) || !value(flags))
            return false;
        if (version != KitCookedMesh::kVersion)
            return fail("unsupported version");
        return true;
    }
    // count items of T, in blocks, so that a count beyond the stream fails
    // before it can size an allocation.
    template <typename T> bool array(KitVector<T>& out, size_t count)
    {
        out.clear();
        // 64 KiB hold 16384 floats, so a count of a billion over a stream of a few bytes costs one
        // block before the read fails.
        const size_t block = std::max<size_t>(1, kReadBlockBytes / sizeof(T));
        while (out.size() < count)
        {
            const size_t start = out.size();
            const size_t n = std::min(block, count - start);
            out.resize(start + n);
            if (!bytes(out.data() + start, n * sizeof(T)))
                return false;
            if (m_swap)
                for (size_t i = start; i < start + n; ++i)
                    out[i] = Swapped(out[i]);
        }
        return true;
    }
    bool vertices(KitVector<PxVec3>& out, size_t count)
    {
        // The floats go to a buffer first, so out is sized only after all of them have arrived.
        KitVector<PxReal> raw;
        if (!array(raw, count * 3))
            return false;
        out.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            out[i] = PxVec3(raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]);
            if (!KitCookedMesh::VertexInRange(out[i]))
                return fail("a vertex is not finite or out of range");
        }
        return true;
    }
    bool fail(const char* why)
    {
        PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "%s: %s", m_call, why);
        return false;
    }

private:
    PxInputStream& m_stream;
    const char* m_call;
    bool m_swap = false;
};
} // namespace

// The index width and the header flag both follow mesh.sixteenBit; they must agree, since the
// reader picks its array by that flag.
bool KitCookedMesh::WriteTriangles(const KitTriangleData& mesh, bool bigEndian, PxOutputStream& stream)
{
    Writer out(bigEndian);
    const PxU32 triangles = mesh.triangleCount();
    out.header(kTriangleMagic, (mesh.sixteenBit ? kFlag16BitIndices : 0) | (mesh.hasRemap ? kFlagRemap : 0));
    out.value(static_cast<PxU32>(mesh.vertices.size()));
    out.value(triangles);
    out.vertices(mesh.vertices);
    if (mesh.sixteenBit)
        for (PxU16 i : mesh.indices16)
            out.value(i);
    else
        for (PxU32 i : mesh.indices32)
            out.value(i);
    if (mesh.hasRemap)
        for (PxU32 r : mesh.remap)
            out.value(r);
    return out.flush(stream, "PxCooking::cookTriangleMesh");
}

bool KitCookedMesh::WriteConvex(const KitConvexData& hull, bool bigEndian, PxOutputStream& stream)
{
    Writer out(bigEndian);
    out.header(kConvexMagic, 0);
    out.value(static_cast<PxU32>(hull.vertices.size()));
    out.value(static_cast<PxU32>(hull.polygons.size()));
    out.value(static_cast<PxU32>(hull.indices.size()));
    out.vertices(hull.vertices);
    for (const PxHullPolygon& polygon : hull.polygons)
    {
        for (PxReal p : polygon.mPlane)
            out.value(p);
        // Index base first, then vertex count, although the struct declares them the other way
        // round; ReadConvex takes them in this same order.
        out.value(polygon.mIndexBase);
        out.value(polygon.mNbVerts);
    }
    out.bytes(hull.indices.data(), hull.indices.size());
    return out.flush(stream, "PxCooking::cookConvexMesh");
}

// The counts are checked before any array is read. After a false return the mesh may hold part of
// the data and must not be used.
bool KitCookedMesh::ReadTriangles(PxInputStream& stream, KitTriangleData& mesh)
{
    Reader in(stream, "PxPhysics::createTriangleMesh");
    PxU32 flags = 0, vertexCount = 0, triangleCount = 0;
    if (!in.header(kTriangleMagic, flags) || !in.value(vertexCount) || !in.value(triangleCount))
        return false;
    if ((flags & ~kTriangleFlags) != 0)
        return in.fail("unknown flags");
    if (vertexCount < 3 || triangleCount == 0)
        return in.fail("a mesh needs three vertices and a triangle");
    // Exactly 2^21 triangles pass, since their indices run from 0 to 2^21 - 1.
    if (triangleCount > kMaxTriangles)
        return in.fail("more triangles than a mesh holds");
    // Set before the indices are read: it chooses both the array to fill and the one index() looks
    // in.
    mesh.sixteenBit = (flags & kFlag16BitIndices) != 0;
    // A 16-bit index reaches vertex 65535, so 65536 vertices are the most it can address.
    if (mesh.sixteenBit && vertexCount > 65536)
        return in.fail("16-bit indices cannot reach every vertex");
    if (!in.vertices(mesh.vertices, vertexCount))
        return false;
    const size_t indexCount = size_t(triangleCount) * 3;
    if (mesh.sixteenBit ? !in.array(mesh.indices16, indexCount) : !in.array(mesh.indices32, indexCount))
        return false;
    for (size_t i = 0; i < indexCount; ++i)
        if (mesh.index(i) >= vertexCount)
            return in.fail("an index is beyond the vertices");
    mesh.hasRemap = (flags & kFlagRemap) != 0;
    if (mesh.hasRemap && !in.array(mesh.remap, triangleCount))
        return false;
    return true;
}

bool KitCookedMesh::ReadConvex(PxInputStream& stream, KitConvexData& hull)
{
    Reader in(stream, "PxPhysics::createConvexMesh");
    PxU32 flags = 0, vertexCount = 0, polygonCount = 0, indexCount = 0;
    if (!in.header(kConvexMagic, flags) || !in.value(vertexCount) || !in.value(polygonCount) || !in.value(indexCount))
        return false;
    if (flags != 0)
        return in.fail("unknown flags");
    // A hull of V vertices has at most 2V - 4 faces and 6V - 12 face corners.
    if (vertexCount < 4 || vertexCount > kMaxHullVertices || polygonCount < 4 || polygonCount > 2 * vertexCount - 4 ||
        indexCount < 3 * polygonCount || indexCount > 6 * vertexCount - 12)
        return in.fail("counts no hull can have");
    if (!in.vertices(hull.vertices, vertexCount))
        return false;
    // Sized at once rather than in blocks, as the checks above hold the count to 2 * 256 - 4 =
    // 508.
    hull.polygons.resize(polygonCount);
    for (PxHullPolygon& polygon : hull.polygons)
    {
        for (PxReal& p : polygon.mPlane)
            if (!in.value(p))
                return false;
        if (!in.value(polygon.mIndexBase) || !in.value(polygon.mNbVerts))
            return false;
    }
    if (!in.array(hull.indices, indexCount))
        return false;
    if (!HullConsistent(hull))
        return in.fail("inconsistent hull data");
    return true;
}

// At the limit a hull's squared diagonal is at most 3 * (2e15)^2 = 1.2e31, still far inside a
// float's range.
bool KitCookedMesh::VertexInRange(const PxVec3& v)
{
    return v.isFinite() && std::fabs(v.x) <= kMaxCoordinate && std::fabs(v.y) <= kMaxCoordinate &&
           std::fabs(v.z) <= kMaxCoordinate;
}

bool KitCookedMesh::HullConsistent(const KitConvexData& hull)
{
    PxVec3 lo(PX_MAX_F32), hi(-PX_MAX_F32);
    for (const PxVec3& v : hull.vertices)
    {
        lo = PxVec3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = PxVec3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    const PxReal size = (hi - lo).magnitude();
    if (!PxIsFinite(size) || size <= 0.0f)
        return false;
    // Scales with the hull's diagonal: a unit cube has one of about 1.73, so its vertices may
    // stray about 0.0017 from a plane.
    const PxReal tolerance = kPlaneTolerance * size;
    for (const PxHullPolygon& polygon : hull.polygons)
    {
        const PxVec3 n(polygon.mPlane[0], polygon.mPlane[1], polygon.mPlane[2]);
        const PxReal d = polygon.mPlane[3];
        // The distances below are n.dot(v) + d, which are true lengths only when n has unit
        // length.
        if (!n.isFinite() || !PxIsFinite(d) || std::fabs(n.magnitude() - 1.0f) > 1e-3f)
            return false;
        if (polygon.mNbVerts < 3 || size_t(polygon.mIndexBase) + polygon.mNbVerts > hull.indices.size())
            return false;
        // On the plane, and wound counter-clockwise seen from outside.
        PxVec3 winding;
        for (PxU32 i = 0; i < polygon.mNbVerts; ++i)
        {
            const PxU32 index = hull.indices[polygon.mIndexBase + i];
            // The modulo joins the last vertex back to the first and closes the outline.
            const PxU32 next = hull.indices[polygon.mIndexBase + (i + 1) % polygon.mNbVerts];
            if (index >= hull.vertices.size() || next >= hull.vertices.size() ||
                std::fabs(n.dot(hull.vertices[index]) + d) > tolerance)
                return false;
            // The cross products add up to twice the polygon's area along its normal. The unit
            // square (0,0,0), (1,0,0), (1,1,0), (0,1,0) sums to (0,0,2), which passes for n =
            // (0,0,1) and fails when wound the other way.
            winding += hull.vertices[index].cross(hull.vertices[next]);
        }
        if (winding.dot(n) <= 0.0f)
            return false;
        // Every vertex behind every plane is what makes the hull convex. Within ReadConvex's
        // limits this is at most 508 * 256 tests.
        for (const PxVec3& v : hull.vertices)
            if (n.dot(v) + d > tolerance)
                return false;
    }
    return true;
}
} // namespace physicskit
