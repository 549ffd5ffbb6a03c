#pragma once

#include "Runtime/Services/Modules/ModuleInterfaces.h"

struct GlobalCallbacks;

// The 3D physics module as other subsystems reach it: forwards to the
// bodies, the colliders and the physics manager.
class PhysicsModule : public IPhysics
{
public:
    void SetBodyState(Corva::Component& rigidbody, const PhysicsBodyState& state) override;
    void GetBodyState(Corva::Component& rigidbody, PhysicsBodyState& state) override;
    Vector3f GetBodyVelocity(Corva::Component& rigidbody) override;
    Vector3f GetGravity() override;
    bool GetBodyIsKinematic(Corva::Component& rigidbody) override;
    void SetCapsuleColliderHeight(Corva::Component& capsuleCollider, float height) override;
    ScriptingObject* CreateScriptCollision(const Collision& collision) override;
    int32_t GetColliderMaterialID(Corva::Component& collider) override;
    void* CookCollisionMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform, int32_t transformType,
                            float skinWidth) override;
    bool BakeCollisionMeshData(Mesh& mesh, bool convex, bool inflate, bool bigEndian,
                               dynamic_array<uint8_t>& out) override;
    void* CreateMeshFromBakedData(int32_t kind, const void* data, size_t size) override;
    void ReleaseTriangleMesh(void* triangleMesh) override;
    void ReleaseConvexMesh(void* convexMesh) override;
};

// The scene query behind the cameras' mouse-event rays: the nearest hit of
// the query scripts reach, triggers as the physics settings say.
class PhysicsRaycast : public IRaycast
{
public:
    bool Raycast(const Ray& ray, float distance, int32_t layerMask, RaycastHit& hit) override;
    GameObject* GetRayHitGameObject(const RaycastHit& hit) override;
};

// The registrar for the player's module list: start-up registers the
// module and its raycast, shutdown registers null and frees them.
void RegisterPhysicsModule(GlobalCallbacks& callbacks);
