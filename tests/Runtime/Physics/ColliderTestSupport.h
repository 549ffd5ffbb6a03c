/*
 * Provides the fixture and helpers shared by the collider tests. ColliderTest brings up the kit
 * world, then a physics manager, and builds game objects whose instance IDs it keeps, so TearDown
 * can destroy them before the world goes. The free functions turn messages into mask bits, compare
 * kit vectors and quaternions with engine ones, and attach a height field for shapes that may not
 * simulate on a moving body.
 */
#pragma once

#include "Platform/PhysicsKit/PxHeightField.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"

#include <cmath>

// Gives the message's bit in a supported-messages mask, or 0 for a message that is not tracked
// there. The range check keeps the shift defined: an ID of -1 or 32 gives 0, an ID of 5 gives
// 0x20.
inline uint32_t SupportedBit(const MessageId& message)
{
    return message.HasOption(kSupportedMask) && message.messageID >= 0 && message.messageID < 32
               ? 1u << message.messageID
               : 0u;
}

inline physicskit::PxQuat ToPxQuat(const Quaternionf& q)
{
    return physicskit::PxQuat(q.x, q.y, q.z, q.w);
}

// A NaN in any component fails, because its comparison with the tolerance is false.
inline testing::AssertionResult NearVec(const physicskit::PxVec3& actual, const Vector3f& expected,
                                        float tolerance = 1e-5f)
{
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

inline testing::AssertionResult NearQuat(const physicskit::PxQuat& actual, const Quaternionf& expected,
                                         float tolerance = 1e-5f)
{
    // q and -q are one rotation.
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    // Both quaternions must have unit length. The dot product is the cosine of half the angle
    // between them, so a tolerance of 1e-5 accepts about half a degree.
    if (std::fabs(std::fabs(dot) - 1.0f) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w
                                       << ") is not (" << expected.x << ", " << expected.y << ", " << expected.z << ", "
                                       << expected.w << ")";
}

// A height field of 2 x 2 flat samples with a shape on the actor: it stands
// for the shapes that only simulate on static or kinematic actors. Null when
// the kit refuses the shape; the caller detaches it and releases the field.
inline physicskit::PxShape* AttachFlatHeightField(physicskit::PxRigidActor& actor, physicskit::PxShapeFlags flags,
                                                  physicskit::PxHeightField*& field)
{
    using namespace physicskit;
    PxHeightFieldSample samples[4] = {};
    PxHeightFieldDesc desc;
    desc.nbRows = 2;
    desc.nbColumns = 2;
    desc.samples.data = samples;
    desc.samples.stride = sizeof(PxHeightFieldSample);
    // The field is handed out before the shape is tried, so the caller may hold a field to release
    // even when the returned shape is null.
    field = GetPhysicsObject()->createHeightField(desc);
    if (field == nullptr)
        return nullptr;
    return actor.createShape(PxHeightFieldGeometry(field, 1.0f, 1.0f, 1.0f), *GetKitDefaultMaterial(), flags);
}

// The kit up with a manager in slot 9, and game objects with colliders made
// the way scripts add components.
class ColliderTest : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureGameObjectTestEngine();
        // Class setup changes state shared by the whole program, so it runs once however many
        // suites derive from this fixture.
        static const bool registered = []
        {
            Collider::InitializeClass();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)registered;
    }

    void SetUp() override
    {
        // The kit world comes first; TearDown undoes the steps in reverse.
        PhysicsWorldTest::SetUp();
        m_Manager = MakeManager();
    }

    void TearDown() override
    {
        {
            LogCapture quiet;
            // The objects go while the kit still exists, since their colliders own shapes in it.
            DestroyGameObjectsRootsFirst(m_Objects);
        }
        m_Objects.clear();
        // The bias is static: a test that fails before resetting it would otherwise spoil the next
        // one.
        Collider::SetShapeCountBiasForTests(0);
        PhysicsWorldTest::TearDown();
    }

    GameObject& MakeObject(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        // An ID rather than a pointer, so an entry does not dangle if a test destroys the object
        // itself.
        m_Objects.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(parent, false);
        return *gameObject;
    }
    template <class T> T& Add(GameObject& gameObject)
    {
        return *static_cast<T*>(AddComponent(gameObject, T::GetTypeStatic()));
    }
    template <class T> T& MakeWith(const char* name, Transform* parent = nullptr)
    {
        return Add<T>(MakeObject(name, parent));
    }

    // Null when the collider has no shape, as when it is disabled or the kit refused one.
    static physicskit::PxRigidActor* ActorOf(const Collider& collider)
    {
        return collider.GetShape() != nullptr ? collider.GetShape()->getActor() : nullptr;
    }

    PhysicsManager* m_Manager = nullptr;
    std::vector<int32_t> m_Objects;
};
