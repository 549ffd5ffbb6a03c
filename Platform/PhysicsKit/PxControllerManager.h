#pragma once

#include "Platform/PhysicsKit/KitCore.h"
#include "Platform/PhysicsKit/PxTransform.h"

// Character controllers: the manager of a scene's controllers and the
// interfaces through which a controller's moves ask the engine whether two
// controllers collide and tell it what they touched.
namespace physicskit
{
class PxRigidActor;
class PxRigidDynamic;
class PxScene;
class PxShape;

// A controller: a kinematic actor moved by sweeps. userData is its engine
// component.
class PxController
{
public:
    virtual ~PxController() = default;
    virtual PxRigidDynamic* getActor() const = 0;
    void* userData = nullptr;
};

struct PxExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal;
    // The motion's direction and length.
    PxVec3 dir;
    PxF32 length = 0.0f;
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xFFFFFFFFu;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

class PxUserControllerHitReport
{
public:
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;

protected:
    virtual ~PxUserControllerHitReport() = default;
};

class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    // Whether the two controllers collide.
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

class PxControllerManager
{
public:
    // Releases the manager. This kit creates no controllers, so there are
    // none to release with it. Does not touch the scene, which may be gone
    // already.
    void release();
    PxScene& getScene() const { return *m_scene; }

private:
    friend PxControllerManager* PxCreateControllerManager(PxScene&);
    PX_KIT_ALLOCATED;
    explicit PxControllerManager(PxScene& scene) : m_scene(&scene) {}
    ~PxControllerManager() = default;

    PxScene* m_scene;
};

// Null with a report when the scene's physics object is released.
PxControllerManager* PxCreateControllerManager(PxScene& scene);
} // namespace physicskit
