/*
 * Follows the tie between an engine object and its managed wrapper: how it is made, found again
 * through the object's handle, and cut when the engine object is destroyed. The tests also cover
 * what must not be tied, such as script components, the loser of a race and objects whose handle
 * the runtime refuses. Native records and the handles themselves are tested beneath that, and
 * boxing on its own. Some tests replace the handle backend, which is not part of the fixture, so
 * they must put the old one back before they end.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ScriptingTests
{
namespace
{
// The engine object of the test classes named like engine types.
const Nakri::ClassInfo* EngineClass(const char* name)
{
    return FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", name);
}

// Reaches the manager's class table to leave entries empty.
struct ClassTableAccess : ScriptingManager
{
    static dynamic_array<const Nakri::ClassInfo*>& Of(ScriptingManager& manager)
    {
        // Naming the member through the derived class gives the access, yet the pointer to member
        // has the base class's type. It can therefore be applied to a manager that is no
        // ClassTableAccess. The result is a reference, so edits change the manager's own table.
        return manager.*(&ClassTableAccess::m_ClassTable);
    }
};

// Answers as a script component does.
class ScriptComponentProbe : public Object
{
public:
    ScriptComponentProbe(MemLabel label, ObjectCreationMode) : Object(label) {}
    // Reports a type that does have a managed class, so that a refused wrapper can only be due to
    // IsScriptComponent and not to a failed class lookup.
    const TypeRecord* GetType() const override { return &TypeRecords::MonoBehaviour; }
    bool IsScriptComponent() const override { return true; }
};

class ScriptingWrapperTest : public testing::Test
{
protected:
    // Members are built in order of declaration, so the log exists before the assemblies load and
    // is destroyed after the manager.
    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
};

TEST_F(ScriptingWrapperTest, FirstRequestMakesTheWrapperLaterOnesFindItThroughTheHandle)
{
    EXPECT_EQ(GetOrCreateScriptingWrapper(nullptr), nullptr);

    GameObject* gameObject = NewTestObject<GameObject>();
    System::Object* wrapper = GetOrCreateScriptingWrapper(gameObject);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetClass(), EngineClass("GameObject"));
    EXPECT_EQ(GetCachedNativePointer(wrapper), gameObject);
    EXPECT_EQ(ScriptingObjectToInstanceID(wrapper), gameObject->GetInstanceID());
    // A strong handle keeps the wrapper alive for as long as the engine object holds it, even when
    // no managed code refers to it.
    EXPECT_EQ(gameObject->GetScriptingHandle().GetWeakness(), kGCHandleStrong);

    // Without the runtime's handles and without a class table the kept
    // object still answers: the request reads only the object's handle.
    ScriptingGCBackend* backend = GetScriptingGCBackend();
    SetScriptingGCBackend(nullptr);
    ClassTableAccess::Of(*loaded.manager).clear();
    EXPECT_EQ(GetOrCreateScriptingWrapper(gameObject), wrapper);
    // Put back before the object is destroyed, and for the tests that follow.
    SetScriptingGCBackend(backend);

    DestroySingleObject(gameObject);
}

TEST_F(ScriptingWrapperTest, ScriptComponentsGetNoGenericWrapper)
{
    // This object is allocated directly and not through NewTestObject, so the object model is
    // started explicitly first.
    EnsureObjectModelStarted();
    Object* component =
        Object::AllocateInstanceID(ProduceObject<ScriptComponentProbe>(kMemBaseObject, kCreateObjectDefault));
    // Shows that a class is there to be found, so the null below is a refusal and not a missing
    // class.
    EXPECT_NE(loaded.manager->GetClassForNativeType(&TypeRecords::MonoBehaviour), nullptr);
    EXPECT_EQ(GetOrCreateScriptingWrapper(component), nullptr);
    EXPECT_FALSE(component->GetScriptingHandle().HasHandle());
    DestroySingleObject(component);
}

TEST_F(ScriptingWrapperTest, TypesWithoutAClassTakeTheNearestBaseClassUpToButNotObject)
{
    dynamic_array<const Nakri::ClassInfo*>& table = ClassTableAccess::Of(*loaded.manager);
    // The explicit reference return type lets the calls below assign to the table entry itself.
    // Without it the lambda would return a copy of the pointer.
    auto entry = [&](const TypeRecord& type) -> const Nakri::ClassInfo*& { return table[type.runtimeTypeIndex]; };

    // With this entry empty the search goes on to the base type, so the wrapper gets the class of
    // Transform.
    entry(TypeRecords::UI_RectTransform) = nullptr;
    UI::RectTransform* rect = NewTestObject<UI::RectTransform>();
    System::Object* wrapper = GetOrCreateScriptingWrapper(rect);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetClass(), EngineClass("Transform"));
    DestroySingleObject(rect);

    // Object's own class is never used for a generic wrapper.
    entry(TypeRecords::GameObject) = nullptr;
    entry(TypeRecords::EditorExtension) = nullptr;
    // Filled in on purpose: the search now has a class it could take at Object, so a null result
    // shows that it stops before that entry.
    entry(TypeRecords::Object) = CorvaEngine::Object::StaticClass();
    GameObject* gameObject = NewTestObject<GameObject>();
    EXPECT_EQ(GetOrCreateScriptingWrapper(gameObject), nullptr);
    EXPECT_FALSE(gameObject->GetScriptingHandle().HasHandle());
    DestroySingleObject(gameObject);
}

TEST_F(ScriptingWrapperTest, DestroyedObjectsWrapperCountsAsNullAndIDsResolveToWrappers)
{
    GameObject* gameObject = NewTestObject<GameObject>();
    const int32_t instanceID = gameObject->GetInstanceID();
    // The object has no wrapper yet, so the lookup by ID makes it, and the later request by
    // pointer finds the same one.
    System::Object* wrapper = ScriptingWrapperForInstanceID(instanceID);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(GetOrCreateScriptingWrapper(gameObject), wrapper);
    EXPECT_EQ(ScriptingWrapperForInstanceID(0), nullptr);

    DestroySingleObject(gameObject);
    // The managed object outlives the engine object, so its stored pointer must be cleared. It
    // then reads as ID 0, the same as a null reference, and the old ID no longer resolves to a
    // wrapper.
    EXPECT_EQ(GetCachedNativePointer(wrapper), nullptr);
    EXPECT_EQ(ScriptingObjectToInstanceID(wrapper), 0);
    EXPECT_EQ(ScriptingObjectToInstanceID(nullptr), 0);
    EXPECT_EQ(ScriptingWrapperForInstanceID(instanceID), nullptr);
}

// Both threads' wrappers stay visible to the collector here.
System::Object* s_RaceWrappers[2];
// What each thread's bind call returned, by thread index. Both entries must name the winner's
// wrapper.
System::Object* s_RaceResults[2];

TEST_F(ScriptingWrapperTest, TwoThreadsBindingOneObjectShareOneWrapperAndTheLoserStaysUnbound)
{
    const Nakri::ClassInfo* klass = EngineClass("GameObject");
    // One round may happen to run the two binds one after the other, so the race is repeated with
    // a new object each time.
    for (int round = 0; round < 20; ++round)
    {
        GameObject* gameObject = NewTestObject<GameObject>();
        std::atomic<int> ready{0};
        auto bind = [&](int index)
        {
            // A new thread has to be attached to the runtime before it creates managed objects.
            AttachCurrentThreadToScripting(Nakri::GetRootDomain());
            s_RaceWrappers[index] = NewScriptingObject(klass);
            // Both threads wait until both wrappers exist, so that the two bind calls start as
            // close together as possible.
            ready.fetch_add(1);
            while (ready.load() < 2)
                std::this_thread::yield();
            s_RaceResults[index] = BindScriptingWrapper(s_RaceWrappers[index], gameObject);
        };
        std::thread first(bind, 0);
        std::thread second(bind, 1);
        first.join();
        second.join();

        ASSERT_EQ(s_RaceResults[0], s_RaceResults[1]);
        // If the result were neither wrapper, this would pick 1 and the next check would fail.
        const int winner = s_RaceResults[0] == s_RaceWrappers[0] ? 0 : 1;
        EXPECT_EQ(s_RaceResults[0], s_RaceWrappers[winner]);
        EXPECT_EQ(GetCachedNativePointer(s_RaceWrappers[winner]), gameObject);
        // The loser must not point at the engine object: the object's handle leads only to the
        // winner, so nothing would clear the loser's pointer on destruction.
        EXPECT_EQ(GetCachedNativePointer(s_RaceWrappers[1 - winner]), nullptr);
        EXPECT_EQ(GetOrCreateScriptingWrapper(gameObject), s_RaceWrappers[winner]);
        DestroySingleObject(gameObject);
    }
}

TEST_F(ScriptingWrapperTest, BoundObjectIsBoundBeforeItsConstructorRunsWhichMayRaise)
{
    GameObject* gameObject = NewTestObject<GameObject>();
    // Cleared first, so that a value from an earlier construction cannot satisfy the check below.
    BoundProbe::s_CachedPtrAtConstruction = nullptr;
    System::Exception* exception = nullptr;
    System::Object* object = NewBoundScriptingObject(BoundProbe::StaticClass(), gameObject, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(BoundProbe::s_CachedPtrAtConstruction, gameObject);
    EXPECT_EQ(GetOrCreateScriptingWrapper(gameObject), object);
    DestroySingleObject(gameObject);

    gameObject = NewTestObject<GameObject>();
    // The flag is static and outlasts the call, so it is switched off again right after the
    // constructor has run.
    BoundProbe::s_Raise = true;
    object = NewBoundScriptingObject(BoundProbe::StaticClass(), gameObject, &exception);
    BoundProbe::s_Raise = false;
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(System::String::ToUtf8(exception->GetMessage()), "bound constructor");
    // An exception in the constructor does not undo the binding. The caller gets the object and
    // the exception both.
    EXPECT_EQ(GetCachedNativePointer(object), gameObject);
    DestroySingleObject(gameObject);

    // A plain new object runs no constructor; running it drops what it raises.
    BoundProbe::s_CachedPtrAtConstruction = &exception;
    // The address stored above is a marker that is neither null nor an engine object. It stays as
    // it is if no constructor runs, and turns to null once the constructor runs on this unbound
    // object.
    object = NewScriptingObject(BoundProbe::StaticClass());
    EXPECT_EQ(BoundProbe::s_CachedPtrAtConstruction, &exception);
    BoundProbe::s_Raise = true;
    RunScriptingObjectDefaultConstructor(object);
    BoundProbe::s_Raise = false;
    EXPECT_EQ(BoundProbe::s_CachedPtrAtConstruction, nullptr);
    EXPECT_EQ(NewScriptingObject(nullptr), nullptr);
}

struct NativeRecord
{
    // Must stay the first member: callers pass the handle's address, and the managed object stores
    // that as the address of the whole record.
    ScriptingGCHandle handle;
    int32_t payload = 7;
};

TEST_F(ScriptingWrapperTest, NativeRecordsObjectIsMadeOnDemandWithTheRecordsAddress)
{
    EXPECT_EQ(ScriptingObjectForNativeRecord(nullptr, RecordHolder::StaticClass()), nullptr);

    NativeRecord record;
    System::Object* object = ScriptingObjectForNativeRecord(&record.handle, RecordHolder::StaticClass());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClass(), RecordHolder::StaticClass());
    EXPECT_EQ(static_cast<RecordHolder*>(object)->m_Ptr.value, &record);
    EXPECT_EQ(record.handle.GetWeakness(), kGCHandleStrong);
    // The second request finds the object through the handle that the first one filled, and makes
    // no new one.
    EXPECT_EQ(ScriptingObjectForNativeRecord(&record.handle, RecordHolder::StaticClass()), object);
    // The record is a local variable, so its strong handle is given back before it goes out of
    // scope.
    record.handle.Release();
}

TEST_F(ScriptingWrapperTest, RuntimeHandlesBackTheEngineHandles)
{
    ASSERT_NE(GetScriptingGCBackend(), nullptr);
    System::Object* object = RecordHolder::StaticClass()->New();

    ScriptingGCHandle handle;
    EXPECT_EQ(handle.GetWeakness(), kGCHandleNone);
    EXPECT_EQ(handle.GetHandle(), ScriptingGCHandle::kNoHandle);
    struct Case
    {
        ScriptingGCHandleWeakness kind;
        // Whether the handle also holds the object pointer itself. Only the strong kind does,
        // while a weak one has to ask the runtime for its target.
        bool kept;
    } cases[] = {{kGCHandleWeak, false}, {kGCHandleStrong, true}};
    for (const Case& c : cases)
    {
        // The same handle serves both kinds in turn, so Release must reset it completely: the
        // second pass would otherwise start from the weak state.
        handle.Acquire(ToScriptingObjectPtr(object), c.kind);
        EXPECT_EQ(handle.GetWeakness(), c.kind);
        ASSERT_NE(handle.GetHandle(), ScriptingGCHandle::kNoHandle);
        EXPECT_EQ(Nakri::GetGCHandleTarget(handle.GetHandle()), object);
        EXPECT_EQ(handle.GetKeptObject() != nullptr, c.kept);
        EXPECT_EQ(ToManagedObject(handle.Resolve()), object);
        handle.Release();
        EXPECT_EQ(handle.GetWeakness(), kGCHandleNone);
        EXPECT_EQ(handle.GetHandle(), ScriptingGCHandle::kNoHandle);
        EXPECT_EQ(handle.Resolve(), nullptr);
    }
    // Acquiring null records the kind but creates no handle, so the kind alone does not tell
    // whether there is one. HasHandle does.
    handle.AcquireStrong(nullptr);
    EXPECT_EQ(handle.GetWeakness(), kGCHandleStrong);
    EXPECT_FALSE(handle.HasHandle());
}

// Hands out no handles, as a runtime out of handle slots does.
class RefusingBackend : public ScriptingGCBackend
{
public:
    uint32_t CreateHandle(ScriptingObjectPtr, ScriptingGCHandleWeakness) override
    {
        return ScriptingGCHandle::kNoHandle;
    }
    // Counts the calls, so that a test can show that a handle which was never given out is not
    // freed either.
    void FreeHandle(uint32_t) override { ++frees; }
    ScriptingObjectPtr GetHandleTarget(uint32_t) override { return nullptr; }
    void SetCachedPtrOnWrapper(ScriptingObjectPtr, void*) override {}

    int frees = 0;
};

TEST_F(ScriptingWrapperTest, AStrongHandleTheRuntimeRefusesKeepsNoObject)
{
    // A kept object without a handle would outlive its collection.
    System::Object* object = RecordHolder::StaticClass()->New();
    RefusingBackend refusing;
    ScriptingGCBackend* backend = GetScriptingGCBackend();
    SetScriptingGCBackend(&refusing);
    ScriptingGCHandle handle;
    handle.AcquireStrong(ToScriptingObjectPtr(object));
    EXPECT_FALSE(handle.HasHandle());
    EXPECT_EQ(handle.GetKeptObject(), nullptr);
    EXPECT_EQ(handle.Resolve(), nullptr);
    // With no handle held, Release must not reach the backend, so the count stays at 0.
    handle.Release();
    EXPECT_EQ(refusing.frees, 0);
    SetScriptingGCBackend(backend);
}

TEST_F(ScriptingWrapperTest, ABindingWhoseHandleIsRefusedLeavesTheWrapperUnbound)
{
    // Bound without a handle, the wrapper would still point at the engine
    // object after it was destroyed.
    GameObject* gameObject = NewTestObject<GameObject>();
    System::Object* wrapper = NewScriptingObject(EngineClass("GameObject"));
    ASSERT_NE(wrapper, nullptr);
    RefusingBackend refusing;
    ScriptingGCBackend* backend = GetScriptingGCBackend();
    SetScriptingGCBackend(&refusing);
    // Both ways to a wrapper are tried while handles are refused: binding an existing object, and
    // creating one on request. The results are checked only after the real backend is back.
    System::Object* bound = BindScriptingWrapper(wrapper, gameObject);
    System::Object* created = GetOrCreateScriptingWrapper(gameObject);
    SetScriptingGCBackend(backend);

    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(GetCachedNativePointer(wrapper), nullptr);
    EXPECT_EQ(ScriptingObjectToInstanceID(wrapper), 0);
    EXPECT_FALSE(gameObject->GetScriptingHandle().HasHandle());

    // With handles again the object binds as usual.
    EXPECT_EQ(BindScriptingWrapper(wrapper, gameObject), wrapper);
    EXPECT_EQ(GetCachedNativePointer(wrapper), gameObject);
    DestroySingleObject(gameObject);
    EXPECT_EQ(GetCachedNativePointer(wrapper), nullptr);
}

TEST_F(ScriptingWrapperTest, BoxesHoldTheValueRightAfterTheHeader)
{
    const Pair pair{3, 4};
    System::Object* box = BoxScriptingValue(Nakri::ClassOf<Pair>::Get(), &pair);
    ASSERT_NE(box, nullptr);
    void* value = UnboxScriptingObject(box);
    // Unboxing gives the address of the value inside the box, one object header past its start,
    // and not a copy.
    EXPECT_EQ(value, reinterpret_cast<std::byte*>(box) + System::Object::kHeaderSize);
    // Reading the second field shows that the value was copied whole and not just its first four
    // bytes.
    EXPECT_EQ(static_cast<Pair*>(value)->b, 4);
    EXPECT_EQ(UnboxScriptingObject(nullptr), nullptr);
    // Calls is a class whose instances are ordinary objects and not a value type, so there is
    // nothing to box and the result is null.
    EXPECT_EQ(BoxScriptingValue(Calls::StaticClass(), &pair), nullptr);
}
} // namespace
} // namespace ScriptingTests
