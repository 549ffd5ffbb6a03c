#include "Runtime/Services/Geometry/RendererBounds.h"

#include "Runtime/Services/Geometry/Intersection.h"

namespace
{
bool HasExtent(const AABB& box)
{
    return box.m_Extent.x != 0.0f || box.m_Extent.y != 0.0f || box.m_Extent.z != 0.0f;
}
} // namespace

bool RendererWorldBoundsFromAABB(const AABB& worldAABB, AABB& result)
{
    if (!HasExtent(worldAABB))
    {
        result = kZeroAABB;
        return false;
    }
    result = worldAABB;
    return true;
}

bool LocalMeshBoundsFromRenderer(const Matrix4x4f& boundsWorldToLocal, const Matrix4x4f& rendererLocalToWorld,
                                 const AABB& rendererLocalBounds, AABB& result)
{
    if (!HasExtent(rendererLocalBounds))
    {
        result = kZeroAABB;
        return false;
    }
    Matrix4x4f m = boundsWorldToLocal;
    m.Multiply(rendererLocalToWorld);
    TransformAABB(rendererLocalBounds, m, result);
    return true;
}
