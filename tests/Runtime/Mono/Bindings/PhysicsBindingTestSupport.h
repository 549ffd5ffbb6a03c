/*
 * Provides the fixture and the recording query that the 3D physics binding tests share. The
 * constructor registers the classes, installs a PhysicsManager and puts the fixture's
 * ScriptedQuery in place of the real one. A test then fills query.hits, runs a binding and reads
 * query.calls. Objects made through the helpers are remembered by instance ID, and the destructor
 * takes down the override first, then these objects, then the manager.
 */
#pragma once

// The 3D physics fixture of the binding tests: the kit up with a manager in
// slot 9 around the scripting scene, and a scripted query in place of the
// scene's.

#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Physics.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace BindingTests
{
inline const float kInf = std::numeric_limits<float>::infinity();
inline const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The query side as a script: every call recorded, the hits given back as set.
class ScriptedQuery : public PhysicsQuery
{
public:
    struct Call
    {
        std::string kind;
        Ray ray;
        float distance;
        int32_t layerMask;
        int32_t interaction;
    };

    // The call is recorded before the hits are looked at, so a miss is counted too. The caller's
    // record is written only when there is a hit to give.
    bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, int32_t interaction,
                        RaycastHit& hit, float maxDistance) override
    {
        calls.push_back(Call{"RaycastClosest", Ray(origin, direction), maxDistance, layerMask, interaction});
        if (hits.empty())
            return false;
        hit = hits.front();
        return true;
    }
    bool RaycastAny(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, int32_t interaction,
                    float maxDistance) override
    {
        calls.push_back(Call{"RaycastAny", Ray(origin, direction), maxDistance, layerMask, interaction});
        return !hits.empty();
    }
    const dynamic_array<RaycastHit>& RaycastAllHits(const Vector3f& origin, const Vector3f& direction,
                                                    int32_t layerMask, int32_t interaction, float maxDistance) override
    {
        calls.push_back(Call{"RaycastAllHits", Ray(origin, direction), maxDistance, layerMask, interaction});
        // The hits are copied into the inherited list because the result is a reference to a
        // dynamic_array, while tests fill a std::vector. The next call refills the same list.
        m_Hits.clear();
        for (const RaycastHit& hit : hits)
            m_Hits.push_back(hit);
        return m_Hits;
    }
    Vector3f ClosestPointOnCollider(const Collider& collider, const Vector3f& position, const Quaternionf&,
                                    const Vector3f& point) override
    {
        // Reuses the fields of Call: the ray holds the collider's position and the asked point,
        // and layerMask holds the collider's instance ID. The rotation is not recorded.
        calls.push_back(Call{"ClosestPointOnCollider", Ray(position, point), 0.0f, collider.GetInstanceID(), 0});
        // The fixed step along x marks the answer as coming from here: (100, 0, 0) gives (101, 0,
        // 0).
        return point + Vector3f(1.0f, 0.0f, 0.0f);
    }

    std::vector<Call> calls;
    std::vector<RaycastHit> hits;
};

// The kit up with a manager in slot 9 around the scripting scene, and the
// scripted query in place of the scene's.
class PhysicsBindingTest : public BindingSceneTest
{
protected:
    PhysicsBindingTest()
    {
        EnsureConvertingReaderReady();
        // A function-local static is initialised once, so this block runs for the first fixture of
        // the process and is skipped by later ones.
        static const bool registered = []
        {
            Collider::InitializeClass();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)registered;
        // Unlike the block above, these run for each fixture; the destructor pairs the manager's
        // with CleanupClass.
        PhysicMaterial::InitializeClass();
        PhysicsManager::InitializeClass();
        manager = NewTestObject<PhysicsManager>();
        SetGameManager(kManagerPhysicsManager, manager);
        // The pointer leads to a member of this fixture, so the destructor has to withdraw it
        // before that member dies.
        SetPhysicsQueryOverride(&query);
    }
    ~PhysicsBindingTest() override
    {
        SetPhysicsQueryOverride(nullptr);
        {
            LogCapture quiet;
            // IDs are kept instead of pointers because a test may have destroyed an object
            // already. Each ID is looked up again and skipped when the table no longer knows it.
            for (int32_t id : m_Objects)
                if (Object* object = GetObjectTable()->Find(id))
                {
                    // A game object takes its components with it, so a component met on its own is
                    // left alone; other objects, such as materials, are destroyed singly.
                    if (object->Is<GameObject>())
                        DestroyObjectChecked(object);
                    else if (!object->Is<Corva::Component>())
                        DestroySingleObject(object);
                }
        }
        // The manager stays in its slot until the objects are gone, and leaves the slot before it
        // is destroyed, so the slot never points to a dead manager.
        SetGameManager(kManagerPhysicsManager, nullptr);
        DestroySingleObject(manager);
        PhysicsManager::CleanupClass();
    }

    GameObject& MakeObject(const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObject("Physics", "Transform", nullptr);
        m_Objects.push_back(gameObject->GetInstanceID());
        gameObject->GetTransformPtr()->SetPosition(position);
        return *gameObject;
    }
    template <class T> T& Add(GameObject& gameObject)
    {
        return *static_cast<T*>(AddComponent(gameObject, T::GetTypeStatic()));
    }
    template <class T> T& MakeWith(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        return Add<T>(MakeObject(position));
    }
    PhysicMaterial* MakeMaterial(const char* name)
    {
        PhysicMaterial* material = NewTestObject<PhysicMaterial>();
        material->SetName(name);
        material->AfterLoad(0);
        m_Objects.push_back(material->GetInstanceID());
        return material;
    }
    // Objects that the code under test made, destroyed with the others.
    void Adopt(Object* object) { m_Objects.push_back(object->GetInstanceID()); }

    // The raycast bindings put the managed wrapper where the native collider pointer was, so the
    // field is read back as a managed object. Use it only on a record that a binding has filled or
    // cleared.
    static System::Object* ColliderField(const RaycastHit& hit)
    {
        return reinterpret_cast<System::Object*>(hit.collider);
    }
    // Points to element 0, with the others following it, so Hits(array)[2] is the third. The array
    // must not be empty.
    static RaycastHit* Hits(System::Array* array)
    {
        return static_cast<RaycastHit*>(ScriptingArrayElementPtr(array, 0, sizeof(RaycastHit)));
    }

    PhysicsManager* manager = nullptr;
    ScriptedQuery query;
    std::vector<int32_t> m_Objects;
};
} // namespace BindingTests
