#pragma once

#include "Platform/PhysicsKit/PxTransform.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <mutex>

struct GlobalCallbacks;

// The 3D physics module as other subsystems reach it: forwards to the
// bodies, the colliders, the physics manager and the kit.
class PhysicsModule : public IPhysics
{
public:
    bool OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                                int32_t layerMask, int32_t triggerInteraction, PhysicsOverlapCallback callback,
                                void* userData) override;
    bool GetColliderShape(Corva::Component* collider, PhysicsColliderShape& shape) override;
    void GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                dynamic_array<Corva::Component*>& out) override;
    void SetBodyState(Corva::Component& rigidbody, const PhysicsBodyState& state) override;
    void GetBodyState(Corva::Component& rigidbody, PhysicsBodyState& state) override;
    Vector3f GetBodyVelocity(Corva::Component& rigidbody) override;
    Vector3f GetGravity() override;
    bool GetBodyIsKinematic(Corva::Component& rigidbody) override;
    void SetCapsuleHeight(Corva::Component& capsuleCollider, float height) override;
    ScriptingObject* CreateScriptCollision(const Collision& collision) override;
    int32_t GetColliderMaterialID(Corva::Component& collider) override;
    int32_t GetMeshColliderMeshID(Corva::Component& meshCollider) override;
    void* CookCollisionMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform, int32_t transformType,
                            float skinWidth) override;
    bool BakeCollisionMeshData(Mesh& mesh, bool convex, bool inflate, bool bigEndian,
                               dynamic_array<uint8_t>& out) override;
    void ReleaseKitObject(physicskit::PxTriangleMesh* triangleMesh) override;
    physicskit::PxHeightField* CreateHeightField(const physicskit::PxHeightFieldDesc& description) override;
    void ReleaseKitObject(physicskit::PxHeightField* heightField) override;
    void ReleaseKitObject(physicskit::PxConvexMesh* convexMesh) override;
    void* CreateMeshFromCookedBytes(bool convex, const void* bytes, size_t length) override;
    void FreeBlock(void* block) override;
};

// The scene queries other modules reach: the physics manager's query block.
class PhysicsRaycast : public IRaycast
{
public:
    PhysicsRaycast();
    void CollideParticlesWithWorld(const dynamic_array<ParticleCollisionPacket>& packets, int32_t particleCount,
                                   const ParticleCollisionSettings& settings,
                                   dynamic_array<ParticleCollisionEvent>& events,
                                   dynamic_array<ParticleForceRecord>& forces) override;
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces) override;
    void TestParticlesAgainstColliders(dynamic_array<ParticleCollisionPacket>& packets,
                                       const dynamic_array<Corva::Component*>& colliders) override;
    bool Raycast(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHit& hit,
                 float maxDistance) override;
    void RaycastAll(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHitArray& out,
                    float maxDistance) override;
    GameObject* GetHitGameObject(const RaycastHit& hit) override;

private:
    // Flare visibility jobs cast through this interface from several
    // workers at once; the scene's query buffers serve one query at a time.
    std::mutex m_QueryLock;
    // The world boxes of the particle batches' candidates, and which of a
    // packet's particles each one meets; kept between calls.
    dynamic_array<physicskit::PxBounds3> m_CandidateBounds;
    dynamic_array<uint8_t> m_CandidateLanes;
};

// The registrar for the player's module list: start-up registers the
// module and its raycast, shutdown registers null and frees them.
void RegisterPhysicsModule(GlobalCallbacks& callbacks);
