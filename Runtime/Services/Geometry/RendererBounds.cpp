/*
 * Answers bounds queries for a game object by finding its Renderer and passing the renderer's
 * boxes and matrices to two arithmetic helpers. The bool functions write result on both outcomes:
 * a box with true, or kZeroAABB with false.
 */
#include "Runtime/Services/Geometry/RendererBounds.h"

#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Services/Geometry/Intersection.h"

namespace
{
// One non-zero axis is enough: a flat box with extent (1, 0, 1) has bounds, (0, 0, 0) has none.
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
    // The product maps renderer space to world first, then world to the bounds transform's space;
    // swapping the factors would apply them in the wrong order.
    Matrix4x4f m = boundsWorldToLocal;
    m.Multiply(rendererLocalToWorld);
    TransformAABB(rendererLocalBounds, m, result);
    return true;
}

bool GetRendererWorldBounds(const GameObject& gameObject, AABB& result)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    if (renderer == nullptr)
    {
        result = kZeroAABB;
        return false;
    }
    return RendererWorldBoundsFromAABB(renderer->GetWorldAABB(), result);
}

AABB GetRendererWorldBounds(const GameObject& gameObject)
{
    AABB result;
    // The return value can be dropped because result is written on failure too, so the caller then
    // gets the zero box.
    GetRendererWorldBounds(gameObject, result);
    return result;
}

bool CalculateLocalMeshBounds(const GameObject& gameObject, AABB& result)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    if (renderer == nullptr)
    {
        result = kZeroAABB;
        return false;
    }
    const TransformInfo& info = renderer->GetTransformInfo();
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    // No bounds transform (the identity transform before start-up) is the identity.
    if (Transform* boundsTransform = renderer->GetEffectiveTransform())
        worldToLocal = boundsTransform->GetWorldToLocalMatrix();
    return LocalMeshBoundsFromRenderer(worldToLocal, info.worldMatrix, info.localAABB, result);
}
