#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

class GameObject;

// The box arithmetic behind the game-object bounds queries: GetRendererWorldBounds
// passes the renderer's world box, CalculateLocalMeshBounds the renderer's
// transform information and the world-to-local matrix of its bounds transform.

// false and the zero box when the world box has no extent.
bool RendererWorldBoundsFromAABB(const AABB& worldAABB, AABB& result);

// The renderer's local bounds carried into the bounds transform's local space:
// TransformAABB(localBounds, worldToLocal * rendererLocalToWorld). false and the
// zero box when the local bounds have no extent.
bool LocalMeshBoundsFromRenderer(const Matrix4x4f& boundsWorldToLocal, const Matrix4x4f& rendererLocalToWorld,
                                 const AABB& rendererLocalBounds, AABB& result);

// The world box of the game object's first renderer; false and the zero box
// without a renderer or when the box has no extent.
bool GetRendererWorldBounds(const GameObject& gameObject, AABB& result);
AABB GetRendererWorldBounds(const GameObject& gameObject);

// The first renderer's local bounds in the space of its bounds transform;
// false and the zero box without a renderer or when they have no extent.
bool CalculateLocalMeshBounds(const GameObject& gameObject, AABB& result);
