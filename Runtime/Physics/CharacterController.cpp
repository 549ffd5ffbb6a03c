/*
 * Answers the kit's questions while character controllers move. The filter decides whether two
 * controllers collide, and the hit report turns the kit's hits into engine records that pile up
 * until a consumer reads and clears them. Both reach the engine side through userData, and both
 * exist once per process, made on first use.
 */
#include "Runtime/Physics/CharacterController.h"

#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"

using namespace physicskit;

namespace
{
Corva::Component* EngineComponentOf(const PxController& controller)
{
    // The cast from void* checks nothing, so userData must have been stored as a Corva::Component
    // pointer or be null.
    return static_cast<Corva::Component*>(controller.userData);
}

int32_t LayerOf(const PxController& controller)
{
    const Corva::Component* component = EngineComponentOf(controller);
    const GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    // A controller without a component or game object counts as being on layer 0.
    return gameObject != nullptr ? static_cast<int32_t>(gameObject->GetLayer()) : 0;
}

// The query filter data of the controller's first shape; false without one.
bool FirstShapeFilter(const PxController& controller, PxFilterData& out)
{
    const PxRigidDynamic* actor = controller.getActor();
    PxShape* shape = nullptr;
    // Room for one shape is offered, so a return other than 1 means that the actor has none.
    if (actor == nullptr || actor->getShapes(&shape, 1) != 1 || shape == nullptr)
        return false;
    out = shape->getQueryFilterData();
    return true;
}
} // namespace

bool ControllerFilterCallback::filter(const PxController& a, const PxController& b)
{
    // True lets the two collide. Where a manager or a shape is missing, the tests that need it are
    // passed over in favour of colliding.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return true;
    if (manager->GetIgnoreLayerCollision(LayerOf(a), LayerOf(b)))
        return false;
    PxFilterData first;
    PxFilterData second;
    if (!FirstShapeFilter(a, first) || !FirstShapeFilter(b, second))
        return true;
    // The low byte of word0 is the layer that the collider wrote into its shape's filter data. It
    // is tested as well because it comes from the shape and not from the controller's component.
    if (manager->GetIgnoreLayerCollision(static_cast<int32_t>(first.word0 & 0xFFu),
                                         static_cast<int32_t>(second.word0 & 0xFFu)))
        return false;
    return !Collider::NamesIgnoredPair(first, second);
}

void ControllerHitReport::onShapeHit(const PxControllerShapeHit& hit)
{
    // A collider stores itself in its shape's userData when it configures the shape.
    Record(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
}

void ControllerHitReport::onControllerHit(const PxControllersHit& hit)
{
    Record(hit, hit.other != nullptr ? EngineComponentOf(*hit.other) : nullptr);
}

void ControllerHitReport::onObstacleHit(const PxControllerObstacleHit&) {}

void ControllerHitReport::Record(const PxControllerHit& hit, Object* touched)
{
    Corva::Component* self = hit.controller != nullptr ? EngineComponentOf(*hit.controller) : nullptr;
    GameObject* gameObject = self != nullptr ? self->GetGameObjectPtr() : nullptr;
    // Hits that no script would receive are dropped here, so they do not fill the list.
    if (gameObject == nullptr || !gameObject->WillHandleMessage(kOnControllerColliderHit))
        return;
    ControllerHitRecord record;
    record.touched = touched;
    // The contact point is narrowed to the engine's float precision.
    record.point = Vector3f(static_cast<float>(hit.worldPos.x), static_cast<float>(hit.worldPos.y),
                            static_cast<float>(hit.worldPos.z));
    record.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
    record.direction = Vector3f(hit.dir.x, hit.dir.y, hit.dir.z);
    record.length = hit.length;
    // The record holds a plain pointer to the touched object, so it is usable only as long as that
    // object lives.
    m_Hits.push_back(record);
}

ControllerFilterCallback& GetControllerFilterCallback()
{
    static ControllerFilterCallback s_Filter;
    return s_Filter;
}

ControllerHitReport& GetControllerHitReport()
{
    static ControllerHitReport s_Report;
    return s_Report;
}
