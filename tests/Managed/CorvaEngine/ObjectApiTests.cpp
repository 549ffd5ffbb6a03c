/*
 * Tests the managed Object calls against real engine objects: null behaviour, instance ids,
 * instantiation and lookup by type. The fixture makes a wrapper, binds it to a new game object and
 * notes that object's instance id, and its destructor destroys by id whatever is still there. A
 * test takes its wrappers in one of three states: bound, bound and then destroyed, or never bound.
 * Clones come from the calls under test instead, so they have to go through Track to be destroyed
 * with the rest.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Managed/CorvaEngine/EngineApiTestSupport.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace EngineApiTests
{
namespace
{
using CorvaEngine::Object;
using CorvaEngine::Quaternion;
using CorvaEngine::Transform;
using CorvaEngine::Vector3;
using CorvaEngineTests::RaisedBy;

// Wrappers of the classes the tests need, bound to active game objects that
// the fixture destroys (some earlier, to leave dead wrappers). The engine's
// own Object calls answer; a MonoManager gives clones their wrappers.
class ObjectApiTest : public testing::Test
{
protected:
    ObjectApiTest() : m_Mono({kCorvaEngineImageName}) {}
    ~ObjectApiTest() override
    {
        // Ids are kept instead of pointers because Dead and DeadTransform have already destroyed
        // some of these objects. A lookup that finds nothing is skipped, where a kept pointer
        // would be destroyed twice.
        for (int32_t id : m_Objects)
            if (::Object* object = GetObjectTable()->Find(id))
                DestroyObjectChecked(object);
    }

    GameObject* NewGameObject()
    {
        GameObject* object = CreateGameObject("", "Transform", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // The klass decides what the wrapper is, while T only sets the static type it is returned as,
    // so the two have to agree. The engine object behind it is a game object even when klass names
    // another engine class.
    template <class T = Object> T* Live(const Nakri::ClassInfo* klass = Wrapped::StaticClass())
    {
        auto* wrapper = static_cast<T*>(NewScriptingObject(klass));
        BindScriptingWrapper(wrapper, NewGameObject());
        return wrapper;
    }
    // Bound, then its engine object destroyed.
    template <class T = Object> T* Dead(const Nakri::ClassInfo* klass = Wrapped::StaticClass())
    {
        T* wrapper = Live<T>(klass);
        DestroyObjectChecked(GetCachedNativePointer(wrapper));
        return wrapper;
    }
    // The wrapper of a new game object's transform, placed at the position.
    Transform* LiveTransform(const Vector3f& position = Vector3f::zero)
    {
        ::Transform* transform = NewGameObject()->GetTransformPtr();
        transform->SetPosition(position);
        // Asks the engine for the transform's wrapper instead of binding one by hand as Live does.
        return static_cast<Transform*>(GetOrCreateScriptingWrapper(transform));
    }
    Transform* DeadTransform()
    {
        Transform* transform = LiveTransform();
        // The transform is destroyed by way of the game object it belongs to.
        DestroyObjectChecked(static_cast<::Transform*>(GetCachedNativePointer(transform))->GetGameObjectPtr());
        return transform;
    }
    static Object* Unbound() { return static_cast<Object*>(NewScriptingObject(Wrapped::StaticClass())); }
    // Destroyed with the fixture.
    void Track(Object* wrapper)
    {
        // A call that raised leaves its clone null and still comes here, so null has to pass
        // through as nothing to track.
        if (::Object* object = GetCachedNativePointer(wrapper))
            m_Objects.push_back(object->GetInstanceID());
    }

private:
    // Declared before m_Mono, so the table is set up first and torn down last. Both outlive the
    // destructor body, which needs the table to look up the ids.
    ManagerTableScope m_Table;
    ScriptingTests::LoadedMonoManager m_Mono;
    std::vector<int32_t> m_Objects;
};

TEST_F(ObjectApiTest, AWrapperWithoutItsEngineObjectBehavesAsNull)
{
    for (Object* gone : {Dead(), Unbound()})
    {
        EXPECT_TRUE(Object::op_Equality(gone, nullptr));
        EXPECT_TRUE(Object::op_Equality(nullptr, gone));
        EXPECT_FALSE(Object::op_Inequality(gone, nullptr));
        EXPECT_FALSE(Object::op_Implicit(gone));
        EXPECT_TRUE(gone->Equals(nullptr));
        // Zero is the id of a wrapper with nothing behind it; asking for it raises nothing.
        EXPECT_EQ(gone->GetInstanceID(), 0);
    }
    // Two dead wrappers are not the same object, though each equals null.
    Object* first = Dead();
    Object* second = Dead();
    EXPECT_FALSE(Object::op_Equality(first, second));
    EXPECT_FALSE(first->Equals(second));
    EXPECT_TRUE(Object::op_Equality(first, first));

    Object* live = Live();
    EXPECT_FALSE(Object::op_Equality(live, nullptr));
    EXPECT_TRUE(Object::op_Implicit(live));
    EXPECT_FALSE(live->Equals(nullptr));
    EXPECT_TRUE(live->Equals(live));
    EXPECT_FALSE(Object::op_Equality(live, Live()));
    EXPECT_TRUE(Object::op_Equality(nullptr, nullptr));
    EXPECT_FALSE(Object::op_Implicit(nullptr));

    // Another kind of object is never equal, not even to a dead wrapper.
    for (System::Object* plain :
         {static_cast<System::Object*>(System::String::New("x")), CorvaEngineTests::Boxed(Vector3(0.0f, 0.0f, 0.0f))})
    {
        EXPECT_FALSE(live->Equals(plain));
        EXPECT_FALSE(first->Equals(plain));
    }
}

TEST_F(ObjectApiTest, TheInstanceIDOffsetIsAskedOnceThenReadDirectly)
{
    // -1 means the offset is not known yet. It is a static shared by the whole process, so an
    // earlier test may have filled it and it has to be put back first.
    Object::s_OffsetOfInstanceIDInCPlusPlusObject.store(-1);
    // A dead wrapper has no object to read from, so it answers 0 and leaves the offset unasked.
    EXPECT_EQ(Dead()->GetInstanceID(), 0);
    EXPECT_EQ(Object::s_OffsetOfInstanceIDInCPlusPlusObject.load(), -1);

    // The first round finds the offset and stores it, the later ones read with the stored value.
    // All have to agree with the engine's own GetInstanceID.
    for (int i = 0; i < 3; ++i)
    {
        Object* live = Live();
        EXPECT_EQ(live->GetInstanceID(), GetCachedNativePointer(live)->GetInstanceID());
        EXPECT_NE(live->GetInstanceID(), 0);
    }
    EXPECT_NE(Object::s_OffsetOfInstanceIDInCPlusPlusObject.load(), -1);
}

TEST_F(ObjectApiTest, InstantiateChecksTheSourceUnlessTheParentIsNull)
{
    const std::string nullSource = "The object to instantiate is null.";
    const std::string refused = "A ScriptableObject cannot be instantiated at a position and rotation.";
    Object* live = Live();
    Object* dead = Dead();
    // A ScriptableObject wrapper over a game object: the refusal depends on the wrapper's class,
    // and a call that gets past it still yields a game object whose placement can be checked.
    Object* scriptable = Live(CorvaEngine::ScriptableObject::StaticClass());
    // Five units along x, so that a copy placed relative to the parent shows it in its world
    // position.
    Transform* parent = LiveTransform(Vector3f(5.0f, 0.0f, 0.0f));
    Transform* deadParent = DeadTransform();
    const Vector3 at(1.0f, 2.0f, 3.0f);
    const Quaternion turn = Quaternion::get_identity();

    // Which clone call was reached, seen on the copy.
    enum Reached
    {
        kNone,
        kCloned,
        kPlaced,
        kClonedInParent,
        kPlacedInParent,
    };
    // A null raised class means the call has to succeed. The source check sees only a plain null:
    // a dead source passes it and fails later with a NullReferenceException. For the parent, dead
    // counts as null, and with such a parent the placed form skips the checks, so the scriptable
    // is cloned after all. A null source with a null parent likewise gives NullReferenceException
    // instead of ArgumentException.
    const struct Case
    {
        const char* name;
        std::function<Object*()> call;
        const Nakri::ClassInfo* raised;
        std::string message;
        Reached reached;
    } cases[] = {
        {"null", [] { return Object::Instantiate(nullptr); }, System::ArgumentException::StaticClass(), nullSource,
         kNone},
        {"dead source passes the check", [&] { return Object::Instantiate(dead); },
         System::NullReferenceException::StaticClass(), "", kNone},
        {"placed null", [&] { return Object::Instantiate(nullptr, at, turn); },
         System::ArgumentException::StaticClass(), nullSource, kNone},
        {"placed scriptable", [&] { return Object::Instantiate(scriptable, at, turn); },
         System::ArgumentException::StaticClass(), refused, kNone},
        {"placed scriptable, null parent", [&] { return Object::Instantiate(scriptable, at, turn, nullptr); }, nullptr,
         "", kPlaced},
        {"placed scriptable, dead parent", [&] { return Object::Instantiate(scriptable, at, turn, deadParent); },
         nullptr, "", kPlaced},
        {"placed null, null parent", [&] { return Object::Instantiate(nullptr, at, turn, nullptr); },
         System::NullReferenceException::StaticClass(), "", kNone},
        {"placed null, parent", [&] { return Object::Instantiate(nullptr, at, turn, parent); },
         System::ArgumentException::StaticClass(), nullSource, kNone},
        {"placed in parent", [&] { return Object::Instantiate(live, at, turn, parent); }, nullptr, "", kPlacedInParent},
        {"null, null parent", [] { return Object::Instantiate(nullptr, nullptr, false); },
         System::NullReferenceException::StaticClass(), "", kNone},
        {"null, parent", [&] { return Object::Instantiate(nullptr, parent); }, System::ArgumentException::StaticClass(),
         nullSource, kNone},
        {"in parent", [&] { return Object::Instantiate(live, parent, true); }, nullptr, "", kClonedInParent},
        {"clone", [&] { return Object::Instantiate(live); }, nullptr, "", kCloned},
    };
    ::Transform* parentTransform = static_cast<::Transform*>(GetCachedNativePointer(parent));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Object* clone = nullptr;
        const CorvaEngineTests::Raised raised = RaisedBy([&] { clone = c.call(); });
        // Tracked before any assertion, since a failed ASSERT leaves the test at once and the copy
        // would otherwise stay behind.
        Track(clone);
        EXPECT_EQ(raised.klass, c.raised);
        EXPECT_EQ(raised.message, c.message);
        if (c.reached == kNone)
        {
            EXPECT_EQ(clone, nullptr);
            continue;
        }
        ASSERT_NE(clone, nullptr);
        ::Object* copy = GetCachedNativePointer(clone);
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(copy->Is<GameObject>());
        ::Transform* placed = static_cast<GameObject*>(copy)->GetTransformPtr();
        const bool parented = c.reached == kClonedInParent || c.reached == kPlacedInParent;
        EXPECT_EQ(placed->GetParent(), parented ? parentTransform : nullptr);
        const Vector3f position = placed->GetPosition();
        // The position given to the call is in world space even under a parent: with the parent at
        // x 5 the copy still stands at x 1, not 6.
        if (c.reached == kPlaced || c.reached == kPlacedInParent)
        {
            EXPECT_FLOAT_EQ(position.x, 1.0f);
            EXPECT_FLOAT_EQ(position.y, 2.0f);
            EXPECT_FLOAT_EQ(position.z, 3.0f);
        }
    }

    // The short parent form is not in world space: the copy keeps the
    // source's placement relative to its new parent.
    Object* local = nullptr;
    // The source stands at x 0, so its copy under the parent at x 5 ends up at 0 + 5 = 5.
    ASSERT_EQ(RaisedBy([&] { local = Object::Instantiate(live, parent); }).klass, nullptr);
    Track(local);
    EXPECT_FLOAT_EQ(static_cast<GameObject*>(GetCachedNativePointer(local))->GetTransformPtr()->GetPosition().x, 5.0f);
    // With true the world position is kept instead, so x stays 0 under the same parent.
    Object* world = Object::Instantiate(live, parent, true);
    Track(world);
    EXPECT_FLOAT_EQ(static_cast<GameObject*>(GetCachedNativePointer(world))->GetTransformPtr()->GetPosition().x, 0.0f);
}

TEST_F(ObjectApiTest, FindObjectOfTypeGivesTheFirstFoundOrNull)
{
    System::Type* type = Wrapped::StaticClass()->GetSystemType();
    EXPECT_EQ(Object::FindObjectOfType(type), nullptr);
    Object* first = Live();
    Object* second = Live();
    Object* found = Object::FindObjectOfType(type);
    EXPECT_TRUE(found == first || found == second);
    // A class that is no engine object finds no array at all.
    LogCapture quiet;
    // The lookup raises here instead of returning null as it does for an engine class without
    // objects.
    EXPECT_EQ(RaisedBy([&] { Object::FindObjectOfType(System::String::StaticClass()->GetSystemType()); }).klass,
              System::NullReferenceException::StaticClass());
}
} // namespace
} // namespace EngineApiTests
