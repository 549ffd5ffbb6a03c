#pragma once

#include "Platform/PhysicsKit/PxControllerManager.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector3f.h"

class Object;

// The engine's answers to the kit's character-controller moves. A
// controller's userData is its engine component, whose game object gives
// the layer. No controller component exists yet: these stand ready for one.

// Whether two controllers collide: the layer matrix, then the filter layers
// and the ignored collider pairs of their actors' first shapes.
class ControllerFilterCallback : public physicskit::PxControllerFilterCallback
{
public:
    bool filter(const physicskit::PxController& a, const physicskit::PxController& b) override;
};

// What a controller touched during a move, for "OnControllerColliderHit".
struct ControllerHitRecord
{
    // The touched collider, or the other controller's engine component.
    Object* touched = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f direction;
    float length = 0.0f;
};

// Collects the hits of controllers whose game objects handle
// "OnControllerColliderHit"; obstacle hits are ignored.
class ControllerHitReport : public physicskit::PxUserControllerHitReport
{
public:
    ControllerHitReport() : m_Hits(kMemPhysics) {}
    ~ControllerHitReport() override = default;

    void onShapeHit(const physicskit::PxControllerShapeHit& hit) override;
    void onControllerHit(const physicskit::PxControllersHit& hit) override;
    void onObstacleHit(const physicskit::PxControllerObstacleHit& hit) override;

    const dynamic_array<ControllerHitRecord>& GetHits() const { return m_Hits; }
    // The consumer empties the list once it delivered the hits.
    void ClearHits() { m_Hits.clear(); }

private:
    void Record(const physicskit::PxControllerHit& hit, Object* touched);

    dynamic_array<ControllerHitRecord> m_Hits;
};

// The process's one instance of each.
ControllerFilterCallback& GetControllerFilterCallback();
ControllerHitReport& GetControllerHitReport();
