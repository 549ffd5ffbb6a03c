#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Managed/CorvaEngine/EngineApiTestSupport.h"
#include "tests/Managed/CorvaEngine/EngineServiceTestCalls.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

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

// Wrappers of the classes the tests need, bound to game objects that the
// fixture destroys (some earlier, to leave dead wrappers).
class ObjectApiTest : public testing::Test
{
protected:
    ~ObjectApiTest() override
    {
        for (GameObject* object : m_Objects)
            DestroySingleObject(object);
    }

    template <class T = Object> T* Live(const Nakri::ClassInfo* klass = Wrapped::StaticClass())
    {
        GameObject* object = NewTestObject<GameObject>();
        m_Objects.push_back(object);
        auto* wrapper = static_cast<T*>(NewScriptingObject(klass));
        BindScriptingWrapper(wrapper, object);
        return wrapper;
    }
    // Bound, then its engine object destroyed.
    template <class T = Object> T* Dead(const Nakri::ClassInfo* klass = Wrapped::StaticClass())
    {
        T* wrapper = Live<T>(klass);
        DestroySingleObject(m_Objects.back());
        m_Objects.pop_back();
        return wrapper;
    }
    static Object* Unbound() { return static_cast<Object*>(NewScriptingObject(Wrapped::StaticClass())); }

private:
    std::vector<GameObject*> m_Objects;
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
    ServiceRecord& record = GetServiceRecord();
    Object::s_OffsetOfInstanceIDInCPlusPlusObject.store(-1);
    record.offsetQueries = 0;
    EXPECT_EQ(Dead()->GetInstanceID(), 0);
    EXPECT_EQ(record.offsetQueries, 0);

    for (int i = 0; i < 3; ++i)
    {
        Object* live = Live();
        EXPECT_EQ(live->GetInstanceID(), GetCachedNativePointer(live)->GetInstanceID());
        EXPECT_NE(live->GetInstanceID(), 0);
    }
    EXPECT_EQ(record.offsetQueries, 1);
}

TEST_F(ObjectApiTest, InstantiateChecksTheSourceUnlessTheParentIsNull)
{
    const std::string nullSource = "The object to instantiate is null.";
    const std::string refused = "A ScriptableObject cannot be instantiated at a position and rotation.";
    Object* live = Live();
    Object* dead = Dead();
    Object* scriptable = Live(CorvaEngine::ScriptableObject::StaticClass());
    auto* parent = Live<Transform>(Transform::StaticClass());
    auto* deadParent = Dead<Transform>(Transform::StaticClass());
    const Vector3 at(1.0f, 2.0f, 3.0f);
    const Quaternion turn = Quaternion::get_identity();

    const struct Case
    {
        const char* name;
        std::function<Object*()> call;
        const Nakri::ClassInfo* raised;
        std::string message;
        // The clone call reached, or none.
        const char* clone;
    } cases[] = {
        {"null", [] { return Object::Instantiate(nullptr); }, System::ArgumentException::StaticClass(), nullSource,
         nullptr},
        {"dead source passes the check", [&] { return Object::Instantiate(dead); },
         System::NullReferenceException::StaticClass(), "", "CloneSingle"},
        {"placed null", [&] { return Object::Instantiate(nullptr, at, turn); },
         System::ArgumentException::StaticClass(), nullSource, nullptr},
        {"placed scriptable", [&] { return Object::Instantiate(scriptable, at, turn); },
         System::ArgumentException::StaticClass(), refused, nullptr},
        {"placed scriptable, null parent", [&] { return Object::Instantiate(scriptable, at, turn, nullptr); }, nullptr,
         "", "InstantiateSingle"},
        {"placed scriptable, dead parent", [&] { return Object::Instantiate(scriptable, at, turn, deadParent); },
         nullptr, "", "InstantiateSingle"},
        {"placed null, null parent", [&] { return Object::Instantiate(nullptr, at, turn, nullptr); },
         System::NullReferenceException::StaticClass(), "", "InstantiateSingle"},
        {"placed null, parent", [&] { return Object::Instantiate(nullptr, at, turn, parent); },
         System::ArgumentException::StaticClass(), nullSource, nullptr},
        {"placed in parent", [&] { return Object::Instantiate(live, at, turn, parent); }, nullptr, "",
         "InstantiateSingleWithParent"},
        {"null, null parent", [] { return Object::Instantiate(nullptr, nullptr, false); },
         System::NullReferenceException::StaticClass(), "", "CloneSingle"},
        {"null, parent", [&] { return Object::Instantiate(nullptr, parent); }, System::ArgumentException::StaticClass(),
         nullSource, nullptr},
        {"in parent", [&] { return Object::Instantiate(live, parent, true); }, nullptr, "", "CloneSingleWithParent"},
    };
    ServiceRecord& record = GetServiceRecord();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        record.clones.clear();
        Object* clone = nullptr;
        const CorvaEngineTests::Raised raised = RaisedBy([&] { clone = c.call(); });
        EXPECT_EQ(raised.klass, c.raised);
        EXPECT_EQ(raised.message, c.message);
        EXPECT_EQ(record.clones, c.clone != nullptr ? std::vector<std::string>{c.clone} : std::vector<std::string>{});
        if (c.raised == nullptr)
        {
            EXPECT_NE(clone, nullptr);
        }
    }

    // The parent forms hand the parent and the flag over; the short one is
    // not in world space.
    record.cloneWorldPositionStays = true;
    ASSERT_EQ(RaisedBy([&] { Object::Instantiate(live, parent); }).klass, nullptr);
    EXPECT_EQ(record.cloneParent, parent);
    EXPECT_EQ(record.cloneSource, live);
    EXPECT_FALSE(record.cloneWorldPositionStays);
}

TEST_F(ObjectApiTest, FindObjectOfTypeGivesTheFirstFoundOrNull)
{
    Object* first = Live();
    Object* second = Live();
    auto* both = Nakri::Array<Object*>::New(2);
    both->GetData()[0] = first;
    both->GetData()[1] = second;
    System::Type* type = Wrapped::StaticClass()->GetSystemType();
    ServiceRecord& record = GetServiceRecord();

    record.foundObjects = both;
    EXPECT_EQ(Object::FindObjectOfType(type), first);
    record.foundObjects = Nakri::Array<Object*>::New(0);
    EXPECT_EQ(Object::FindObjectOfType(type), nullptr);
    record.foundObjects = nullptr;
    EXPECT_EQ(RaisedBy([&] { Object::FindObjectOfType(type); }).klass, System::NullReferenceException::StaticClass());
}
} // namespace
} // namespace EngineApiTests
