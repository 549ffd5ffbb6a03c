#include "Runtime/Physics/CollisionMeshCooking.h"

#include "Platform/PhysicsKit/PxConvexMesh.h"
#include "Platform/PhysicsKit/PxCooking.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Platform/PhysicsKit/PxTriangleMesh.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/TriangleStrip.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Player/VertexWelding.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>
#include <cstring>

using namespace physicskit;

// ---------------------------------------------------------------------------
// MemoryStream

MemoryStream::MemoryStream(const void* data, size_t size)
    : m_OwnsBuffer(false), m_Label(kMemTempAlloc), m_Size(size), m_Capacity(size),
      m_Buffer(static_cast<uint8_t*>(const_cast<void*>(data)))
{
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        CORVA_FREE(m_Label, m_Buffer);
}

PxU32 MemoryStream::write(const void* source, PxU32 count)
{
    if (!m_OwnsBuffer)
        return 0;
    if (m_Size + count >= m_Capacity)
    {
        const size_t capacity = m_Capacity + (count <= kGrowStep ? kGrowStep : size_t(count) * 2);
        uint8_t* buffer = static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(m_Label, capacity, 16));
        if (buffer == nullptr)
            return 0;
        if (m_Size > 0)
            std::memcpy(buffer, m_Buffer, m_Size);
        if (m_Buffer != nullptr)
            CORVA_FREE(m_Label, m_Buffer);
        m_Buffer = buffer;
        m_Capacity = capacity;
    }
    if (count > 0)
        std::memcpy(m_Buffer + m_Size, source, count);
    m_Size += count;
    return count;
}

PxU32 MemoryStream::read(void* destination, PxU32 count)
{
    const size_t available = m_Size - m_ReadPosition;
    const size_t n = count < available ? count : available;
    if (n > 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, n);
    m_ReadPosition += n;
    return static_cast<PxU32>(n);
}

// ---------------------------------------------------------------------------
// Extraction

namespace
{
const char* TopologyName(int32_t topology)
{
    switch (topology)
    {
    case kMeshTopologyTriangles:
        return "Triangles";
    case kMeshTopologyTriangleStrip:
        return "TriangleStrip";
    case kMeshTopologyQuads:
        return "Quads";
    case kMeshTopologyLines:
        return "Lines";
    case kMeshTopologyLineStrip:
        return "LineStrip";
    case kMeshTopologyPoints:
        return "Points";
    default:
        return "Unknown type";
    }
}

void ReportMeshError(const Mesh& mesh, const core::string& text)
{
    core::string message(text);
    message.append(" ");
    message.append(GetCollisionMeshDescription(mesh));
    LogReport(kLogModeError, message.c_str(), mesh.GetInstanceID());
}

bool IndicesInRange(const uint16_t* indices, size_t count, uint32_t vertexCount)
{
    for (size_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

// The kit's cooking parameters as they were, put back however the cook ends.
class CookingParamsScope
{
public:
    explicit CookingParamsScope(PxCooking& cooking) : m_Cooking(cooking), m_Saved(cooking.getParams()) {}
    ~CookingParamsScope() { m_Cooking.setParams(m_Saved); }
    CookingParamsScope(const CookingParamsScope&) = delete;
    CookingParamsScope& operator=(const CookingParamsScope&) = delete;
    const PxCookingParams& Saved() const { return m_Saved; }

private:
    PxCooking& m_Cooking;
    PxCookingParams m_Saved;
};

// Cooks the extracted data into stream; false when the kit refuses.
bool CookInto(const Mesh& mesh, const CollisionMeshExtract& data, bool convex, bool inflate, uint32_t transformType,
              PxCooking& cooking, MemoryStream& stream)
{
    if (!convex)
    {
        PxTriangleMeshDesc desc;
        desc.points.count = static_cast<PxU32>(data.vertices.size());
        desc.points.stride = sizeof(Vector3f);
        desc.points.data = data.vertices.data();
        desc.triangles.count = static_cast<PxU32>(data.triangles.size() / 3);
        desc.triangles.stride = 3 * sizeof(uint16_t);
        desc.triangles.data = data.triangles.data();
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        if ((transformType & kOddNegativeScaleTransform) != 0)
            desc.flags |= PxMeshFlag::eFLIPNORMALS;
        return cooking.cookTriangleMesh(desc, stream);
    }
    PxConvexMeshDesc desc;
    desc.points.count = static_cast<PxU32>(data.vertices.size());
    desc.points.stride = sizeof(Vector3f);
    desc.points.data = data.vertices.data();
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    if (inflate)
        desc.flags |= PxConvexFlag::eINFLATE_CONVEX;
    desc.vertexLimit = PxCooking::kMaxHullVertices;
    if (cooking.cookConvexMesh(desc, stream))
        return true;
    LogReportFormat(kLogModeError, mesh.GetInstanceID(),
                    "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth "
                    "surface regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on "
                    "Inflate Mesh and increase the Skin Width sufficiently for this mesh.",
                    mesh.GetName());
    return false;
}
} // namespace

core::string GetCollisionMeshDescription(const Mesh& mesh)
{
    core::string name("Mesh name \"");
    name.append(mesh.GetName());
    name.append("\"");
    const core::string pieces[] = {
        GetHierarchyPathMessage(PPtr<Object>(mesh.GetDescriptionObjectID()).Resolve()),
        // The player knows no asset paths.
        core::string("Mesh asset path \"\""),
        name,
    };
    const char* const separators[] = {", ", " "};
    core::string description;
    for (size_t i = 0; i < 3; ++i)
    {
        if (pieces[i].empty())
            continue;
        if (!description.empty())
            description.append(separators[i - 1]);
        description.append(pieces[i]);
    }
    return description;
}

bool ExtractCollisionData(const Mesh& mesh, CollisionMeshExtract& out)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (!mesh.IsReadable())
    {
        ReportMeshError(mesh,
                        "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }

    out.vertices.resize_uninitialized(vertexCount);
    mesh.GetVertices(out.vertices.data());
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f& v = out.vertices[i];
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
            continue;
        char text[256];
        std::snprintf(
            text, sizeof(text),
            "Failed extracting collision mesh because vertex at index %i contains a non-finite value (%f, %f, "
            "%f).",
            static_cast<int>(i), v.x, v.y, v.z);
        ReportMeshError(mesh, text);
        return false;
    }

    out.triangles.clear();
    char text[512];
    for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
    {
        const uint16_t* indices = nullptr;
        const uint32_t count = mesh.GetSubMeshIndices(subMesh, indices);
        if (count == 0 || indices == nullptr)
        {
            std::snprintf(text, sizeof(text), "Failed getting triangles. Submesh %u has no indices.", subMesh);
            ReportMeshError(mesh, text);
            return false;
        }
        const int32_t topology = mesh.GetSubMesh(subMesh).topology;
        if (topology != kMeshTopologyTriangles && topology != kMeshTopologyTriangleStrip)
        {
            std::snprintf(text, sizeof(text),
                          "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please "
                          "use either \"%s\" or \"%s\".%s",
                          subMesh, TopologyName(topology), "TriangleStrip", "Triangles",
                          topology == kMeshTopologyQuads
                              ? " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings."
                              : "");
            ReportMeshError(mesh, text);
            return false;
        }
        // Scripts and damaged files can name vertices the mesh does not have.
        if (!IndicesInRange(indices, count, vertexCount))
        {
            std::snprintf(text, sizeof(text),
                          "Failed to extract collision data: Submesh %u has indices at or beyond the vertex count %u.",
                          subMesh, vertexCount);
            ReportMeshError(mesh, text);
            return false;
        }
        const size_t at = out.triangles.size();
        if (topology == kMeshTopologyTriangles)
        {
            const size_t whole = count - count % 3;
            out.triangles.resize_uninitialized(at + whole);
            std::memcpy(out.triangles.data() + at, indices, whole * sizeof(uint16_t));
        }
        else
        {
            out.triangles.resize_uninitialized(at + 3 * CountTrianglesInStrip(indices, count));
            Destripify(indices, count, out.triangles.data() + at);
        }
    }
    WeldVertices(out.vertices, out.triangles, out.remap);
    return true;
}

// ---------------------------------------------------------------------------
// Cooking

void* CookCollisionMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                        uint32_t transformType, float skinWidth)
{
    PxCooking* cooking = GetPhysicsCooking();
    PxPhysics* physics = GetPhysicsObject();
    if (cooking == nullptr || physics == nullptr)
        return nullptr;
    MemoryStream stream;
    CookingParamsScope scope(*cooking);
    PxCookingParams params = scope.Saved();
    params.skinWidth = skinWidth;
    cooking->setParams(params);

    CollisionMeshExtract data;
    if (!ExtractCollisionData(mesh, data))
        return nullptr;
    if (transformType != kNoScaleTransform)
        for (Vector3f& vertex : data.vertices)
            vertex = transform.MultiplyPoint3(vertex);
    if (!CookInto(mesh, data, convex, inflate, transformType, *cooking, stream))
        return nullptr;
    if (convex)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}

bool BakeCollisionMeshData(const Mesh& mesh, bool convex, bool inflate, bool bigEndian, dynamic_array<uint8_t>& out)
{
    out.clear();
    PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    MemoryStream stream;
    CookingParamsScope scope(*cooking);
    PxCookingParams params = scope.Saved();
    params.targetPlatform = bigEndian ? PxPlatform::ePLAYSTATION3 : PxPlatform::ePC;
    cooking->setParams(params);

    CollisionMeshExtract data;
    if (!ExtractCollisionData(mesh, data) ||
        !CookInto(mesh, data, convex, inflate, kNoScaleTransform, *cooking, stream))
        return false;
    out.assign(stream.GetData(), stream.GetData() + stream.GetSize());
    return true;
}
