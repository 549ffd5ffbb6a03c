/*
 * Exercises the life of engine objects: creation through a type record's factory, numbering,
 * lookup by ID or type, events and destruction. Objects enter a shared table keyed by instance ID,
 * and references that miss there may go to a persistent manager, which a recording fake replaces.
 * Destruction notifies listeners, takes the object out of the table, drops its scripting handle
 * and then frees its memory. The later tests build private tables and check growth, probing, reuse
 * of deleted buckets and lookups without the lock. Fakes and logs are reached through globals, so
 * they must be cleared before a test's locals go away.
 */
#include "Runtime/Core/Object.h"

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/EditorExtension.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/TypeSystem/DenseHashMap.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Test objects that report themselves as one of the build's classes, so that
// they take part in the numbering without registering anything.
template <TypeRecord* Record> class RecordObject : public Object
{
public:
    RecordObject(MemLabel label, ObjectCreationMode) : Object(label) {}
    static const TypeRecord* GetTypeStatic() { return Record; }
    const TypeRecord* GetType() const override { return Record; }
};
// The record is a template argument, so these are three distinct C++ types as well as three
// reported classes, which typed references and searches can tell apart.
typedef RecordObject<&TypeRecords::Camera> CameraLike;
typedef RecordObject<&TypeRecords::Animator> AnimatorLike;
typedef RecordObject<&TypeRecords::MeshFilter> MeshFilterLike;

// A record with a factory that no registry knows: objects of it keep type
// index 2047.
TypeRecord MakeFactoryRecord(TypeFactoryFunction factory)
{
    TypeRecord record;
    record.className = "TestFactoryClass";
    record.factory = factory;
    return record;
}

template <class T> T* Create(MemLabel label = kMemBaseObject)
{
    // A local static in a template exists once per T, so each class has one record whose address
    // stays valid for the whole run. An instance ID of 0 asks for the next run-time ID.
    static TypeRecord record = MakeFactoryRecord(&ProduceObject<T>);
    return static_cast<T*>(CreateObjectFromType(&record, 0, label, kCreateObjectDefault));
}

// Records what the object model asks of the persistent manager.
class FakePersistentManager : public PersistentManagerInterface
{
public:
    // Positive IDs reach this through a reference that misses in the table; the returned object
    // need not carry the requested ID.
    Object* LoadObject(int32_t instanceID) override
    {
        calls.push_back("load " + std::to_string(instanceID));
        return loadResult;
    }
    void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) override
    {
        calls.push_back("unpersistent " + std::to_string(instanceID) + " " + std::to_string(mode));
    }
    bool IsObjectAvailable(int32_t instanceID) override
    {
        calls.push_back("available " + std::to_string(instanceID));
        return available;
    }
    Object* FindLoadedObjectThreadSafe(int32_t instanceID) override
    {
        calls.push_back("find loaded " + std::to_string(instanceID));
        return loadResult;
    }
    Object* FindOrLoadObjectThreadSafe(int32_t instanceID) override
    {
        calls.push_back("find or load " + std::to_string(instanceID));
        return loadResult;
    }
    // Not logged: the formula alone shows that the answer came from here. ID 7 gives file 3 and
    // local identifier 70.
    void InstanceIDToLocalIdentifier(int32_t instanceID, LocalSerializedObjectIdentifier& out) override
    {
        out.localSerializedFileIndex = 3;
        out.localIdentifierInFile = int64_t(instanceID) * 10;
    }
    // File 2 with identifier 5 gives 2005, so a swapped pair of arguments would show as 5002.
    int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier) override
    {
        return identifier.localSerializedFileIndex * 1000 + static_cast<int32_t>(identifier.localIdentifierInFile);
    }

    std::vector<std::string> calls;
    Object* loadResult = nullptr;
    bool available = false;
};

class ObjectTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }
    // Both interfaces are process-wide pointers to fakes on a test's stack, so they are cleared
    // even when an ASSERT leaves the test early.
    void TearDown() override
    {
        SetPersistentManagerInterface(nullptr);
        SetScriptingGCBackend(nullptr);
    }
};

// Reads the 32-bit word at byte 12. From the low end it holds the memory label in bits 0-12, hide
// flags in bits 13-19, the persistent bit at 20 and the type index in bits 21-31. Copying with
// memcpy avoids reading through a pointer of the wrong type.
uint32_t FlagsWord(const Object* object)
{
    uint32_t flags;
    std::memcpy(&flags, reinterpret_cast<const char*>(object) + 12, sizeof(flags));
    return flags;
}

// Bypasses GetInstanceID: on a 64-bit build the vtable pointer fills bytes 0-7 and the ID follows
// it.
int32_t InstanceIDAtOffset8(const Object* object)
{
    int32_t id;
    std::memcpy(&id, reinterpret_cast<const char*>(object) + 8, sizeof(id));
    return id;
}

// Runs in a fresh child process, so no ID was taken before.
TEST_F(ObjectTest, RunTimeInstanceIDsCountDownFromMinus12)
{
    // Objects and bare handles draw on one counter that moves by -2: scene -12, first object -14,
    // a bare handle -16, second object -18, next handle -20. The verdict travels back as the exit
    // code, since an expectation failing in the child would not mark the parent's test.
    EXPECT_EXIT(
        {
            // The scene manager's DontDestroyOnLoad scene took the first one
            // at run-time initialisation.
            const int32_t keptScene = GetRuntimeSceneManager().GetDontDestroyOnLoadScene().handle;
            CameraLike* first = Create<CameraLike>();
            const int32_t sceneHandle = AllocateRunTimeInstanceID();
            CameraLike* second = Create<CameraLike>();
            const bool ok = keptScene == -12 && first->GetInstanceID() == -14 && sceneHandle == -16 &&
                            second->GetInstanceID() == -18 && AllocateRunTimeInstanceID() == -20;
            DestroySingleObject(first);
            DestroySingleObject(second);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ObjectTest, HeaderLayoutAndFlagsWord)
{
    struct Case
    {
        MemLabel label;
    } cases[] = {{kMemBaseObject}, {kMemDefault}, {kMemTempLabels}, {kMemAssetReference}, {kMemFirstCustomLabel + 5}};
    for (const Case& c : cases)
    {
        Object* object = ProduceObject<CameraLike>(c.label, kCreateObjectDefault);
        ASSERT_NE(nullptr, object);
        // 0xFFE00000 is 2047 << 21, the index that means not assigned. The label fills the low
        // bits and the bits between are zero, so the object is neither persistent nor hidden.
        EXPECT_EQ(0xFFE00000u | uint32_t(c.label), FlagsWord(object)) << c.label;
        EXPECT_EQ(0, object->GetInstanceID());
        EXPECT_EQ(Object::kRuntimeTypeIndexNotAssigned, object->GetRuntimeTypeIndex());
        EXPECT_EQ(c.label, object->GetMemoryLabel());
        EXPECT_FALSE(object->IsPersistent());
        EXPECT_EQ(0u, object->GetHideFlags());
        EXPECT_FALSE(object->GetScriptingHandle().HasHandle());
        EXPECT_EQ(ScriptingGCHandle::kNoHandle, object->GetScriptingHandle().GetHandle());
        // Until the type index is assigned, even a test against the root class answers false.
        EXPECT_FALSE(object->IsDerivedFrom(&TypeRecords::Object));

        Object::AllocateInstanceID(object);
        EXPECT_EQ(TypeRecords::Camera.runtimeTypeIndex, object->GetRuntimeTypeIndex());
        EXPECT_EQ(object->GetInstanceID(), InstanceIDAtOffset8(object));
        EXPECT_TRUE(object->Is<CameraLike>());
        EXPECT_TRUE(object->IsDerivedFrom(&TypeRecords::Behaviour));
        EXPECT_FALSE(object->IsDerivedFrom(&TypeRecords::Animator));
        DestroySingleObject(object);
    }
}

class WideObject : public EditorExtension
{
public:
    WideObject(MemLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    double payload[5] = {};
    char tag = 'x';
};

TEST_F(ObjectTest, InstanceIDSitsAtByteOffset8)
{
    std::vector<Object*> objects = {Create<CameraLike>(), Create<WideObject>(), Create<AnimatorLike>()};
    for (Object* object : objects)
    {
        ASSERT_NE(nullptr, object);
        EXPECT_NE(0, object->GetInstanceID());
        EXPECT_EQ(object->GetInstanceID(), InstanceIDAtOffset8(object));
        DestroySingleObject(object);
    }
}

// Values are masked with 0x7F: 0xFF keeps 0x7F and 0x12345 keeps 0x45. 128 is the telling case,
// because 128 << 13 is 0x100000, the persistent bit, so an unmasked store would spill into it.
TEST_F(ObjectTest, HideFlagsKeepSevenBits)
{
    struct Case
    {
        uint32_t value;
        uint32_t stored;
    } cases[] = {{0, 0}, {1, 1}, {0x45, 0x45}, {127, 127}, {128, 0}, {0xFF, 0x7F}, {0x12345, 0x45}, {0xFFFFFFFF, 0x7F}};
    CameraLike* object = Create<CameraLike>(kMemDefault);
    // With the neighbouring bit set to 1 beforehand, a store that cleared too much would be seen
    // too.
    object->SetIsPersistent(true);
    const uint32_t before = FlagsWord(object);
    for (const Case& c : cases)
    {
        object->SetHideFlags(c.value);
        EXPECT_EQ(c.stored, object->GetHideFlags()) << c.value;
        // Nothing outside bits 13-19 moves.
        EXPECT_EQ(before & ~(0x7Fu << 13), FlagsWord(object) & ~(0x7Fu << 13)) << c.value;
        EXPECT_EQ(c.stored << 13, FlagsWord(object) & (0x7Fu << 13));
    }
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(0x100000u, FlagsWord(object) & 0x100000u);
    object->SetIsPersistent(false);
    EXPECT_FALSE(object->IsPersistent());
    DestroySingleObject(object);
}

// Each row gives the expected object and the exact calls the manager must see. Zero, live IDs,
// negative IDs missing from the table and the reserved keys -1 and -2 are answered without it; a
// positive ID that misses, 4242, is loaded.
TEST_F(ObjectTest, ResolvingReferences)
{
    FakePersistentManager manager;
    SetPersistentManagerInterface(&manager);

    CameraLike* live = Create<CameraLike>();
    CameraLike* destroyed = Create<CameraLike>();
    const int32_t destroyedID = destroyed->GetInstanceID();
    DestroySingleObject(destroyed);
    CameraLike* loaded = Create<CameraLike>();
    manager.loadResult = loaded;

    struct Case
    {
        int32_t instanceID;
        Object* expected;
        std::vector<std::string> calls;
    } cases[] = {
        {0, nullptr, {}},  {live->GetInstanceID(), live, {}}, {destroyedID, nullptr, {}}, {-1, nullptr, {}},
        {-2, nullptr, {}}, {4242, loaded, {"load 4242"}},
    };
    for (const Case& c : cases)
    {
        manager.calls.clear();
        EXPECT_EQ(c.expected, PPtr<Object>(c.instanceID).Resolve()) << c.instanceID;
        EXPECT_EQ(c.calls, manager.calls) << c.instanceID;
    }

    // A typed reference to an object of another class gives null.
    AnimatorLike* animator = Create<AnimatorLike>();
    EXPECT_EQ(live, static_cast<CameraLike*>(PPtr<CameraLike>(live)));
    EXPECT_EQ(nullptr, PPtr<CameraLike>(animator->GetInstanceID()).Resolve());
    EXPECT_EQ(animator, PPtr<AnimatorLike>(animator).Resolve());

    // Without a persistent manager a positive ID resolves to null.
    SetPersistentManagerInterface(nullptr);
    EXPECT_EQ(nullptr, PPtr<Object>(4242).Resolve());

    DestroySingleObject(live);
    DestroySingleObject(loaded);
    DestroySingleObject(animator);
}

// First come lookups the table can answer, where the manager must stay untouched, then misses,
// then calls without a manager. The misses show which manager method each function uses.
TEST_F(ObjectTest, LookupsThatAskThePersistentManager)
{
    FakePersistentManager manager;
    SetPersistentManagerInterface(&manager);
    CameraLike* live = Create<CameraLike>();
    const int32_t liveID = live->GetInstanceID();

    EXPECT_EQ(live, InstanceIDToObjectThreadSafe(liveID, 1));
    EXPECT_EQ(live, InstanceIDToObjectThreadSafe(liveID, 0));
    EXPECT_EQ(live, ResolveInstanceIDForTransfer(liveID, 0));
    EXPECT_TRUE(IsObjectAvailable(liveID));
    EXPECT_TRUE(manager.calls.empty());

    // The same argument 1 leads to different manager calls: a miss becomes a search among loaded
    // objects in the first function, and a search that may load in the second.
    EXPECT_EQ(nullptr, InstanceIDToObjectThreadSafe(900, 1));
    EXPECT_EQ(nullptr, ResolveInstanceIDForTransfer(901, 1));
    // A negative ID is refused before the manager is asked, which is why -12 is absent from the
    // expected calls.
    EXPECT_EQ(nullptr, LoadPersistentObject(-12));
    EXPECT_EQ(nullptr, LoadPersistentObject(902));
    manager.available = true;
    EXPECT_TRUE(IsObjectAvailable(903));
    const std::vector<std::string> expected = {"find loaded 900", "find or load 901", "load 902", "available 903"};
    EXPECT_EQ(expected, manager.calls);

    LocalSerializedObjectIdentifier identifier;
    InstanceIDToLocalIdentifier(7, identifier);
    EXPECT_EQ(3, identifier.localSerializedFileIndex);
    EXPECT_EQ(70, identifier.localIdentifierInFile);
    EXPECT_EQ(2005, LocalIdentifierToInstanceID(2, 5));

    SetPersistentManagerInterface(nullptr);
    EXPECT_FALSE(IsObjectAvailable(903));
    // The identifier still holds 3 and 70 from the earlier call, so the zeros prove that it is
    // overwritten when no manager exists.
    InstanceIDToLocalIdentifier(7, identifier);
    EXPECT_EQ(0, identifier.localSerializedFileIndex);
    EXPECT_EQ(0, identifier.localIdentifierInFile);
    EXPECT_EQ(0, LocalIdentifierToInstanceID(2, 5));
    EXPECT_EQ(live, ResolveInstanceIDForTransfer(liveID, 1));

    // An entry whose ID is in the table is set to 0 in place; 905 and an ID far below the numbers
    // handed out so far are absent and stay. The call is made with the table lock held.
    int32_t ids[] = {liveID, 905, 0, liveID - 1000};
    LockObjectTable();
    ClearLoadedInstanceIDs(ids, 4);
    UnlockObjectTable();
    EXPECT_EQ(0, ids[0]);
    EXPECT_EQ(905, ids[1]);
    EXPECT_EQ(liveID - 1000, ids[3]);

    DestroySingleObject(live);
    EXPECT_FALSE(IsObjectAvailable(liveID));
}

// Records the steps of destruction and the state the object is in at each.
std::vector<std::string>* s_DestroyLog = nullptr;

class DestroyProbe : public Object
{
public:
    DestroyProbe(MemLabel label, ObjectCreationMode) : Object(label) {}
    // Needs a log: s_DestroyLog is dereferenced without a check, so it must be set for as long as
    // a probe lives.
    ~DestroyProbe() override { s_DestroyLog->push_back("destructor id=" + std::to_string(GetInstanceID())); }
    const TypeRecord* GetType() const override { return &TypeRecords::MeshFilter; }
    // The table is searched by recordedID, a copy the test makes, and the object's own ID is
    // reported separately: at this step the entry is already gone while the ID is still set.
    void CleanupBeforeDestroy() override
    {
        s_DestroyLog->push_back(std::string("cleanup in table=") +
                                (GetObjectTable()->Find(recordedID) != nullptr ? "yes" : "no") +
                                " id=" + (GetInstanceID() != 0 ? "set" : "0"));
    }
    // Logs before forwarding, so this entry precedes the wrapper and handle entries that the base
    // class causes.
    void SetCachedScriptingObject(ScriptingObjectPtr object) override
    {
        s_DestroyLog->push_back(std::string("set cached ") + (object != nullptr ? "object" : "null") +
                                " id=" + std::to_string(GetInstanceID()));
        Object::SetCachedScriptingObject(object);
    }
    int32_t recordedID = 0;
};

class FakeScriptingBackend : public ScriptingGCBackend
{
public:
    uint32_t CreateHandle(ScriptingObjectPtr, ScriptingGCHandleWeakness weakness) override
    {
        s_DestroyLog->push_back("create handle " + std::to_string(weakness));
        return 77;
    }
    void FreeHandle(uint32_t handle) override { s_DestroyLog->push_back("free handle " + std::to_string(handle)); }
    ScriptingObjectPtr GetHandleTarget(uint32_t) override { return nullptr; }
    void SetCachedPtrOnWrapper(ScriptingObjectPtr wrapper, void* nativeObject) override
    {
        s_DestroyLog->push_back(std::string("wrapper ") + (wrapper == Wrapper() ? "mine" : "other") + " -> " +
                                (nativeObject != nullptr ? "object" : "null"));
    }
    // The address of a local static gives a unique, non-null pointer; it is compared but not
    // dereferenced.
    static ScriptingObjectPtr Wrapper()
    {
        static int storage;
        return reinterpret_cast<ScriptingObjectPtr>(&storage);
    }
};

// The user data points at the probe's recorded ID. Finding the sender under it shows that the
// event is sent before the table entry is removed.
void LogEvent(void* userData, Object* sender, int32_t eventType)
{
    const int32_t id = *static_cast<int32_t*>(userData);
    s_DestroyLog->push_back("event " + std::to_string(eventType) +
                            " in table=" + (GetObjectTable()->Find(id) == sender ? "yes" : "no"));
}

TEST_F(ObjectTest, DestructionRunsInItsFixedOrder)
{
    std::vector<std::string> log;
    s_DestroyLog = &log;
    FakeScriptingBackend backend;
    SetScriptingGCBackend(&backend);
    FakePersistentManager manager;
    SetPersistentManagerInterface(&manager);

    // Runs once for an object that isn't persistent and once for one that is; the log must be the
    // same, and the manager hears only of the second.
    for (bool persistent : {false, true})
    {
        log.clear();
        manager.calls.clear();
        DestroyProbe* probe = Create<DestroyProbe>(kMemBaseObject);
        probe->recordedID = probe->GetInstanceID();
        probe->SetIsPersistent(persistent);
        probe->SetCachedScriptingObject(FakeScriptingBackend::Wrapper());
        EXPECT_TRUE(probe->GetScriptingHandle().HasHandle());
        AddObjectEventCallback(probe, &LogEvent, &probe->recordedID);
        const int32_t id = probe->GetInstanceID();
        log.clear();
        BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemBaseObject);
        const int32_t allocationsBefore = allocator->GetAllocationCount();

        DestroySingleObject(probe);

        // Listeners still find the object in the table. Its entry goes next, cleanup runs while
        // the ID is set, then the ID becomes 0 and the wrapper's native pointer is cleared before
        // its handle is freed. The destructor comes last, so by then the wrapper no longer points
        // at memory about to be released.
        const std::vector<std::string> expected = {
            "event 2 in table=yes", "cleanup in table=no id=set",
            "set cached null id=0", "wrapper mine -> null",
            "free handle 77",       "destructor id=0",
        };
        EXPECT_EQ(expected, log);
        if (persistent)
            EXPECT_EQ(std::vector<std::string>{"unpersistent " + std::to_string(id) + " 1"}, manager.calls);
        else
            EXPECT_TRUE(manager.calls.empty());
        EXPECT_EQ(nullptr, GetObjectTable()->Find(id));
        // The object's block went back to its label's allocator.
        EXPECT_EQ(allocationsBefore - 1, allocator->GetAllocationCount());
    }

    // The unreported form leaves the persistent manager's record alone.
    log.clear();
    manager.calls.clear();
    DestroyProbe* asset = Create<DestroyProbe>();
    asset->SetIsPersistent(true);
    DestroySingleObjectUnreported(asset);
    EXPECT_TRUE(manager.calls.empty());
    EXPECT_EQ(std::vector<std::string>{"destructor id=0"}, std::vector<std::string>(log.end() - 1, log.end()));

    // Split destruction: preparation under the mutex, the memory later.
    log.clear();
    DestroyProbe* batched = Create<DestroyProbe>();
    const int32_t batchedID = batched->GetInstanceID();
    // PrepareDestroy is called with the table lock held and leaves the memory allocated, which is
    // why the object can still be read below. DeleteObjectMemory then runs outside the lock, and
    // that is where the destructor is logged.
    LockObjectTable();
    Object::PrepareDestroy(batched);
    UnlockObjectTable();
    EXPECT_EQ(0, batched->GetInstanceID());
    EXPECT_EQ(nullptr, PPtr<Object>(batchedID).Resolve());
    // No listener and no wrapper were attached, so preparation logs a single step, and the
    // destructor hasn't run.
    EXPECT_EQ(1u, log.size());
    DeleteObjectMemory(batched);
    EXPECT_EQ("destructor id=0", log.back());

    DestroySingleObject(nullptr);
    DestroySingleObjectUnreported(nullptr);
    s_DestroyLog = nullptr;
}

TEST_F(ObjectTest, CreateObjectFromTypeModes)
{
    static TypeRecord record = MakeFactoryRecord(&ProduceObject<CameraLike>);
    // An ID of 0 asks for a new one, which is registered in each mode tried. With a given ID,
    // creation from another thread leaves the object out of the table, and the caller registers it
    // later. The mode without locking expects the caller to hold the table lock already, as
    // holdLock does.
    struct Case
    {
        int32_t instanceID;
        ObjectCreationMode mode;
        bool holdLock;
        bool registered;
    } cases[] = {
        {0, kCreateObjectDefault, false, true},
        {0, kCreateObjectFromNonMainThread, false, true},
        {0, kCreateObjectDefaultNoLock, true, true},
        {2000002, kCreateObjectDefault, false, true},
        {2000004, kCreateObjectFromNonMainThread, false, false},
        {2000006, kCreateObjectDefaultNoLock, true, true},
    };
    for (const Case& c : cases)
    {
        if (c.holdLock)
            LockObjectTable();
        Object* object = CreateObjectFromType(&record, c.instanceID, kMemBaseObject, c.mode);
        if (c.holdLock)
            UnlockObjectTable();
        ASSERT_NE(nullptr, object);
        if (c.instanceID == 0)
            EXPECT_LT(object->GetInstanceID(), 0);
        else
            EXPECT_EQ(c.instanceID, object->GetInstanceID());
        EXPECT_EQ(c.registered, GetObjectTable()->Find(object->GetInstanceID()) == object) << c.instanceID;
        if (!c.registered)
            Object::RegisterInstanceIDLocked(object);
        EXPECT_EQ(object, GetObjectTable()->Find(object->GetInstanceID()));
        DestroySingleObject(object);
    }

    // Nothing to create from: null, and no ID is used up.
    static TypeRecord failing = MakeFactoryRecord([](MemLabel, ObjectCreationMode) -> Object* { return nullptr; });
    // Takes one ID as a marker. The five failures that follow must not draw on the counter, so the
    // next ID is exactly 2 lower.
    const int32_t before = AllocateRunTimeInstanceID();
    EXPECT_EQ(nullptr, CreateObjectFromType(nullptr, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, CreateObjectFromType(&TypeRecords::GameManager, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, CreateObjectFromType(&TypeRecords::EditorExtension, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, CreateObjectFromType(&failing, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, CreateObjectFromType(&failing, 2000008, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(before - 2, AllocateRunTimeInstanceID());

    // An ID already in the table keeps its first object.
    CameraLike* first = Create<CameraLike>();
    // Insertion doesn't replace an entry, and erasure compares the object as well as the ID, so
    // neither creating nor destroying the second disturbs the first.
    Object* second = CreateObjectFromType(&record, first->GetInstanceID(), kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(first, PPtr<Object>(first->GetInstanceID()).Resolve());
    // Destroying the second leaves the first one's entry in place.
    DestroySingleObject(second);
    EXPECT_EQ(first, PPtr<Object>(first->GetInstanceID()).Resolve());
    DestroySingleObject(first);
}

// Larger than any machine's memory: refused before it reaches a heap.
class HugeObject : public Object
{
public:
    HugeObject(MemLabel label, ObjectCreationMode) : Object(label) {}
    char payload[size_t(1) << 46];
};

TEST_F(ObjectTest, FactoryReturnsNullWhenMemoryRunsOut)
{
    LogCapture capture;
    static TypeRecord record = MakeFactoryRecord(&ProduceObject<HugeObject>);
    const int32_t before = AllocateRunTimeInstanceID();
    EXPECT_EQ(nullptr, ProduceObject<HugeObject>(kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, CreateObjectFromType(&record, 0, kMemBaseObject, kCreateObjectDefault));
    // Neither failure took an ID: the factory alone doesn't number objects, and creation through
    // the record uses one up only when the factory delivers an object.
    EXPECT_EQ(before - 2, AllocateRunTimeInstanceID());
    EXPECT_NE(std::string::npos, capture.Text().find("Could not allocate memory"));
}

std::vector<std::string>* s_EventLog = nullptr;
struct Listener
{
    const char* name;
    // Removes this listener's callback when called.
    Listener* removes = nullptr;
};

void ListenerCallback(void* userData, Object* sender, int32_t eventType)
{
    Listener* listener = static_cast<Listener*>(userData);
    s_EventLog->push_back(std::string(listener->name) + " " + std::to_string(eventType));
    // Removal happens while the event is being sent, so the walk over the callbacks must cope with
    // nodes vanishing, its current one included.
    if (listener->removes != nullptr)
        RemoveObjectEventCallback(sender, &ListenerCallback, listener->removes);
}

TEST_F(ObjectTest, EventCallbacks)
{
    std::vector<std::string> log;
    s_EventLog = &log;
    const size_t nodesBefore = GetObjectEventCallbackNodeCount();
    CameraLike* object = Create<CameraLike>();

    Listener first{"first"}, self{"self"}, remover{"remover"}, victim{"victim"};
    self.removes = &self;
    remover.removes = &victim;

    // Called most recently added first.
    AddObjectEventCallback(object, &ListenerCallback, &first);
    AddObjectEventCallback(object, &ListenerCallback, &victim);
    AddObjectEventCallback(object, &ListenerCallback, &remover);
    AddObjectEventCallback(object, &ListenerCallback, &self);
    EXPECT_EQ(nodesBefore + 4, GetObjectEventCallbackNodeCount());
    EXPECT_TRUE(HasObjectEventCallback(object, &ListenerCallback, &victim));
    // The function matches but the user data doesn't, so there is no hit: a callback is identified
    // by both.
    EXPECT_FALSE(HasObjectEventCallback(object, &ListenerCallback, nullptr));

    // The walk meets self, remover, victim and first in that order. Two of the four vanish on the
    // way, and first must still be reached across the gap.
    InvokeObjectEvent(object, kObjectEventBecameVisible);
    // self removed itself after running; remover removed victim before its turn.
    EXPECT_EQ((std::vector<std::string>{"self 0", "remover 0", "first 0"}), log);
    EXPECT_FALSE(HasObjectEventCallback(object, &ListenerCallback, &self));
    EXPECT_FALSE(HasObjectEventCallback(object, &ListenerCallback, &victim));
    // The removed nodes went back to the pool once the walk let go of them.
    EXPECT_EQ(nodesBefore + 2, GetObjectEventCallbackNodeCount());

    log.clear();
    // victim is gone already; without this, remover would ask for its removal again.
    remover.removes = nullptr;
    InvokeObjectEvent(object, kObjectEventBecameInvisible);
    EXPECT_EQ((std::vector<std::string>{"remover 1", "first 1"}), log);

    log.clear();
    RemoveObjectEventCallback(object, &ListenerCallback, &remover);
    EXPECT_EQ(nodesBefore + 1, GetObjectEventCallbackNodeCount());
    // Destruction sends event 2 and releases what is left.
    DestroySingleObject(object);
    EXPECT_EQ((std::vector<std::string>{"first 2"}), log);
    EXPECT_EQ(nodesBefore, GetObjectEventCallbackNodeCount());
    s_EventLog = nullptr;
}

TEST_F(ObjectTest, FindObjectsOfTypeIsSortedByInstanceID)
{
    std::vector<Object*> cameras, animators, filters;
    for (int i = 0; i < 4; ++i)
    {
        cameras.push_back(Create<CameraLike>());
        filters.push_back(Create<MeshFilterLike>());
        animators.push_back(Create<AnimatorLike>());
    }
    // A persistent-range ID sorts after the run-time ones.
    static TypeRecord record = MakeFactoryRecord(&ProduceObject<CameraLike>);
    cameras.push_back(CreateObjectFromType(&record, 3000000, kMemBaseObject, kCreateObjectDefault));

    struct Case
    {
        const TypeRecord* type;
        std::vector<Object*> expected;
    } cases[] = {
        {&TypeRecords::Camera, cameras},
        {&TypeRecords::Animator, animators},
        {&TypeRecords::Behaviour, {}},
        {&TypeRecords::GameObject, {}},
    };
    // Behaviour is a base of both classes, so its row needs the two groups merged; MeshFilter
    // objects stay out.
    cases[2].expected = cameras;
    cases[2].expected.insert(cases[2].expected.end(), animators.begin(), animators.end());
    for (Case& c : cases)
    {
        // Creation order won't do: run-time IDs count down, so objects created as -20 and -26 must
        // come back as -26, -20.
        std::sort(c.expected.begin(), c.expected.end(),
                  [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
        dynamic_array<Object*> found;
        FindObjectsOfType(c.type, found, true);
        EXPECT_EQ(c.expected, std::vector<Object*>(found.begin(), found.end())) << c.type->className;

        dynamic_array<int32_t> ids;
        FindInstanceIDsOfType(c.type, ids, true);
        std::vector<int32_t> expectedIDs;
        for (Object* object : c.expected)
            expectedIDs.push_back(object->GetInstanceID());
        EXPECT_EQ(expectedIDs, std::vector<int32_t>(ids.begin(), ids.end())) << c.type->className;
    }

    dynamic_array<Object*> none;
    FindObjectsOfType(nullptr, none, true);
    EXPECT_TRUE(none.empty());

    for (std::vector<Object*>* list : {&cameras, &animators, &filters})
        for (Object* object : *list)
            DestroySingleObject(object);
    dynamic_array<Object*> after;
    // The last argument is false here because order doesn't matter for an empty result. A
    // component left alive by an earlier test would fail this check as well.
    FindObjectsOfType(&TypeRecords::Corva_Component, after, false);
    EXPECT_TRUE(after.empty());
}

// Setting returns the previous flags, which is what lets a caller restore them; the last line does
// so because the value outlives the test.
TEST_F(ObjectTest, CallbackRestrictionFlags)
{
    const uint32_t original = GetCallbackRestrictionFlags();
    EXPECT_EQ(original, SetCallbackRestrictionFlags(1));
    EXPECT_EQ(1u, SetCallbackRestrictionFlags(4));
    EXPECT_EQ(4u, GetCallbackRestrictionFlags());
    EXPECT_EQ(4u, SetCallbackRestrictionFlags(original));
}

// Another thread inserts and erases, so that the table rebuilds itself again
// and again (shrinking after the erasures, then growing), while the main
// thread resolves live references.
TEST_F(ObjectTest, ResolveIsSafeWhileAnotherThreadInserts)
{
    constexpr int kLive = 64;
    constexpr int kInserted = 10000;
    constexpr int kCycles = 5;
    std::vector<Object*> live;
    for (int i = 0; i < kLive; ++i)
        live.push_back(Create<CameraLike>());

    std::atomic<bool> done{false};
    // Counted through changes of the bucket count. With 64 live entries left, a cycle shrinks the
    // table once to 256 and doubles it seven times to 32768, which makes 8 changes; the first
    // cycle isn't counted on.
    std::atomic<int> rebuilds{0};
    // From here until the join the main thread just reads the table; insertions, erasures and
    // rebuilds run on the loader.
    std::thread loader(
        [&]
        {
            std::vector<Object*> inserted;
            inserted.reserve(kInserted);
            for (int cycle = 0; cycle < kCycles; ++cycle)
            {
                size_t buckets = GetObjectTable()->GetBucketCount();
                for (int i = 0; i < kInserted; ++i)
                {
                    inserted.push_back(Create<MeshFilterLike>());
                    if (GetObjectTable()->GetBucketCount() != buckets)
                    {
                        buckets = GetObjectTable()->GetBucketCount();
                        ++rebuilds;
                    }
                }
                for (Object* object : inserted)
                    DestroySingleObject(object);
                inserted.clear();
            }
            done = true;
        });

    int wrong = 0;
    int rounds = 0;
    // The second condition guarantees one full round even if the loader finishes first.
    while (!done.load() || rounds == 0)
    {
        for (Object* object : live)
            if (PPtr<Object>(object->GetInstanceID()).Resolve() != object)
                ++wrong;
        ++rounds;
        std::this_thread::yield();
    }
    loader.join();
    EXPECT_EQ(0, wrong);
    // Every cycle after the first shrinks and grows back through 256 to 32768 buckets.
    EXPECT_GE(rebuilds.load(), (kCycles - 1) * 8);

    for (Object* object : live)
        DestroySingleObject(object);
}

// Erased entries leave deleted buckets, and the next insertion decides the new size from what is
// live. Of 65536 entries, erasing 39000 leaves 26536, under half of 65536 buckets; erasing 30000
// leaves 35536, over half, so the size stays at 131072.
TEST(ObjectTable, GrowsAboveHalfAndShrinksOnTheInsertionAfterErasures)
{
    struct Case
    {
        int inserted;
        int erased;
        size_t bucketsAfterNextInsert;
    } cases[] = {
        {1, 1, 32},             // empty: straight down to the minimum
        {1000, 990, 32},        // 10 live: never below 32 buckets
        {1000, 900, 256},       // 100 live
        {10000, 5000, 16384},   // 5000 live
        {65536, 0, 262144},     // the 65537th entry grows the table
        {65536, 39000, 65536},  // too many live to shrink; the rebuild that drops the deleted halves it
        {65536, 30000, 131072}, // the same rebuild at the same size
        {20000, 0, 131072},     // no erasures: nothing to shrink
    };
    for (const Case& c : cases)
    {
        ObjectTable table;
        ASSERT_EQ(131072u, table.GetBucketCount());
        std::vector<Object*> fakes(1); // the table only stores the pointers
        Object* value = reinterpret_cast<Object*>(&fakes);
        // These IDs are even and start at -20, so they avoid the reserved keys -1 and -2 and the
        // later ID 5.
        for (int i = 0; i < c.inserted; ++i)
            ASSERT_TRUE(table.Insert(-2 * (i + 10), value));
        for (int i = 0; i < c.erased; ++i)
            table.Erase(-2 * (i + 10), value);
        EXPECT_EQ(131072u, table.GetBucketCount()) << "erasing alone does not rebuild";
        EXPECT_TRUE(table.Insert(5, value));
        EXPECT_EQ(c.bucketsAfterNextInsert, table.GetBucketCount()) << c.inserted << " - " << c.erased;
        // Deleted buckets aren't in the count: 1000 inserted, 900 erased and ID 5 give 101.
        EXPECT_EQ(size_t(c.inserted - c.erased + 1), table.GetCount());
        for (int i = c.erased; i < c.inserted; ++i)
            ASSERT_EQ(value, table.Find(-2 * (i + 10)));
    }
}

TEST(ObjectTable, EntriesKeepTheirFirstObject)
{
    ObjectTable table(32);
    EXPECT_EQ(32u, table.GetBucketCount());
    int a = 0, b = 0;
    Object* first = reinterpret_cast<Object*>(&a);
    Object* second = reinterpret_cast<Object*>(&b);
    EXPECT_TRUE(table.Insert(-12, first));
    EXPECT_FALSE(table.Insert(-12, second));
    EXPECT_EQ(first, table.Find(-12));
    // Only the object that owns the entry erases it, and only an erasure
    // moves the erase count.
    EXPECT_EQ(0u, table.GetEraseCount());
    table.Erase(-12, second);
    EXPECT_EQ(first, table.Find(-12));
    EXPECT_EQ(0u, table.GetEraseCount());
    table.Erase(-12, first);
    EXPECT_EQ(nullptr, table.Find(-12));
    EXPECT_FALSE(table.Contains(-12));
    EXPECT_EQ(1u, table.GetEraseCount());
    table.Erase(-12, first);
    EXPECT_EQ(1u, table.GetEraseCount());
    // The empty and deleted keys are never entries.
    EXPECT_FALSE(table.Insert(-1, first));
    EXPECT_FALSE(table.Insert(-2, first));
    EXPECT_EQ(nullptr, table.Find(-1));
    EXPECT_EQ(nullptr, table.Find(-2));
    // Null entries are held and found as held.
    EXPECT_TRUE(table.Insert(40, nullptr));
    // Find gives null both for a missing ID and for a null entry; Contains tells the two apart.
    EXPECT_TRUE(table.Contains(40));
    EXPECT_EQ(nullptr, table.Find(40));
}
} // namespace

namespace
{
// IDs whose Jenkins mix lands in the same bucket of a 32-bucket table, at a
// bucket low enough that their probe path does not wrap.
std::vector<int32_t> CollidingIDs(size_t count, uint32_t* bucket)
{
    // With up to five IDs the probe reaches h + 10, so a bucket of at most 7 ends at 17, inside
    // the 32.
    for (uint32_t target = 0; target < 8; ++target)
    {
        std::vector<int32_t> ids;
        for (int32_t id = 10; id < 1000000 && ids.size() < count; ++id)
            if ((JenkinsIntegerHash(static_cast<uint32_t>(id)) & 31u) == target)
                ids.push_back(id);
        if (ids.size() == count)
        {
            *bucket = target;
            return ids;
        }
    }
    // Empty means that no bucket tried had enough IDs; *bucket is then left as it was, so callers
    // check the size first.
    return {};
}

// Probing steps by 1, then 2, then 3. Erasing the middle ID marks bucket h + 1 as deleted rather
// than empty, since an empty bucket would end the search before h + 3.
TEST(ObjectTable, ProbesPastDeletedBucketsAndReusesTheFirstOne)
{
    uint32_t bucket = 0;
    const std::vector<int32_t> ids = CollidingIDs(4, &bucket);
    ASSERT_EQ(4u, ids.size());
    ObjectTable table(32);
    int storage[4] = {};
    Object* objects[4];
    for (int i = 0; i < 4; ++i)
        objects[i] = reinterpret_cast<Object*>(&storage[i]);

    // Probe positions h, h+1, h+3.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(table.Insert(ids[i], objects[i]));
    table.Erase(ids[1], objects[1]);
    EXPECT_EQ(objects[2], table.Find(ids[2])) << "a lookup goes on past the deleted bucket";
    // Insertion must walk on to an empty bucket before it takes the deleted one, or the same ID
    // could be stored twice.
    EXPECT_FALSE(table.Insert(ids[2], objects[3])) << "an ID further along is still found on insertion";

    ASSERT_TRUE(table.Insert(ids[3], objects[3]));
    std::vector<int32_t> order;
    // ForEach visits buckets in index order, so the order reveals the places: h, h + 1, h + 3. Had
    // the new ID gone to h + 6, it would come last.
    table.ForEach([&](int32_t id, Object*) { order.push_back(id); });
    EXPECT_EQ((std::vector<int32_t>{ids[0], ids[3], ids[2]}), order)
        << "the new ID took the deleted bucket " << bucket + 1;
    EXPECT_EQ(32u, table.GetBucketCount());
    EXPECT_EQ(3u, table.GetCount());
}

// The lock-free lookup walks the buckets as the map does: it finds every
// live entry, past deleted buckets and colliding IDs, and answers nothing
// for an ID that is gone or was never there.
TEST(ObjectTable, LookupsWithoutTheLockFindWhatTheMapHolds)
{
    uint32_t bucket = 0;
    const std::vector<int32_t> colliding = CollidingIDs(5, &bucket);
    ASSERT_EQ(5u, colliding.size());
    // A table of 32 is rebuilt several times on the way; one of 131072 holds the 1995 entries
    // without a rebuild.
    for (size_t bucketCount : {size_t(32), size_t(131072)})
    {
        SCOPED_TRACE(bucketCount);
        ObjectTable table(bucketCount);
        std::vector<int> storage(2000);
        std::map<int32_t, Object*> live;
        // Keeps the table and the reference map in step. The ASSERT leaves just the lambda, so a
        // refused insertion is reported but the test goes on.
        auto insert = [&](int32_t id)
        {
            // 1995 entries are inserted in total, below the 2000 slots, so the index doesn't wrap
            // and the objects stay distinct.
            Object* object = reinterpret_cast<Object*>(&storage[live.size() % storage.size()]);
            ASSERT_TRUE(table.Insert(id, object));
            live[id] = object;
        };
        // These IDs come from below 1000000, while the products added next start at 5000 * 7919 =
        // 39595000, so no ID occurs twice.
        for (int32_t id : colliding)
            insert(id);
        // More entries than 32 buckets hold: the first table grows meanwhile.
        for (int32_t id = 5000; id < 5000 + int32_t(storage.size()) - 10; id += 1)
            insert(id * 7919);
        for (int32_t id : {colliding[1], colliding[3], 5000 * 7919})
        {
            table.Erase(id, live[id]);
            live.erase(id);
        }
        for (const auto& [id, object] : live)
        {
            Object* found = nullptr;
            ASSERT_TRUE(table.FindWithoutLock(id, found)) << id;
            EXPECT_EQ(object, found);
        }
        Object* found = nullptr;
        for (int32_t id : {colliding[1], colliding[3], 5000 * 7919, 77, -1, -2})
            EXPECT_FALSE(table.FindWithoutLock(id, found)) << id;
    }
}
} // namespace

namespace
{
// A thread's first lookup without the lock, made before the thread has a
// reader slot, answers as every later one does, for a present ID and for an
// absent one.
TEST(ObjectTable, AThreadsFirstLookupWithoutTheLockAnswers)
{
    ObjectTable table(32);
    int storage = 0;
    Object* object = reinterpret_cast<Object*>(&storage);
    ASSERT_TRUE(table.Insert(1234, object));
    // A thread has one first lookup, so each starting ID needs a thread of its own.
    for (int32_t firstID : {1234, 77})
    {
        SCOPED_TRACE(firstID);
        std::thread(
            [&]
            {
                for (int32_t id : {firstID, 1234, 77})
                {
                    Object* found = nullptr;
                    EXPECT_EQ(id == 1234, table.FindWithoutLock(id, found)) << id;
                    EXPECT_EQ(id == 1234 ? object : nullptr, found) << id;
                    EXPECT_EQ(id == 1234 ? object : nullptr, table.Find(id)) << id;
                }
            })
            .join();
    }
}
} // namespace

namespace
{
// IDs whose home buckets in a 32-bucket table are pairwise different and
// off the given positions, so that each lands in its own home bucket.
std::vector<int32_t> SeparateIDs(size_t count, std::vector<uint32_t> taken)
{
    std::vector<int32_t> ids;
    for (int32_t id = 1000; id < 1000000 && ids.size() < count; ++id)
    {
        const uint32_t home = JenkinsIntegerHash(static_cast<uint32_t>(id)) & 31u;
        if (std::find(taken.begin(), taken.end(), home) != taken.end())
            continue;
        // taken is a private copy, so adding to it rejects later IDs with the same home bucket and
        // leaves the caller's list alone.
        taken.push_back(home);
        ids.push_back(id);
    }
    return ids;
}

// The rebuild point counts deleted buckets: an insertion that reuses one does
// not add an element, one that takes an empty bucket does.
TEST(ObjectTable, InsertionsThatReuseDeletedBucketsDelayTheRebuild)
{
    uint32_t home = 0;
    const std::vector<int32_t> colliding = CollidingIDs(4, &home);
    ASSERT_EQ(4u, colliding.size());
    // The colliding IDs probe h, h+1, h+3, h+6, h+10.
    const std::vector<int32_t> fillers = SeparateIDs(14, {home, home + 1, home + 3, home + 6, home + 10});
    ASSERT_EQ(14u, fillers.size());

    // Both cases reach the same 14 live entries. With reuse there are 14 elements; without it the
    // deleted filler makes 15. Two more fillers bring the first to 16, which fits, and the second
    // to a would-be 17, which rebuilds the table with 64 buckets.
    struct Case
    {
        const char* name;
        bool eraseOnThePath;
        size_t bucketsAfterTheSixteenthLive;
    } cases[] = {
        // The fourth colliding ID takes the deleted bucket at h+1: 16 elements fit 32 buckets.
        {"reused", true, 32},
        // It takes h+6 and the deleted filler stays counted: the 16th live entry rebuilds.
        {"not reused", false, 64},
    };
    for (const Case& c : cases)
    {
        ObjectTable table(32);
        int storage = 0;
        Object* value = reinterpret_cast<Object*>(&storage);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(table.Insert(colliding[i], value));
        for (int i = 0; i < 11; ++i)
            ASSERT_TRUE(table.Insert(fillers[i], value));
        // The choice decides whether colliding[3] meets a deleted bucket: h + 1 is on its path,
        // the filler's home bucket isn't.
        table.Erase(c.eraseOnThePath ? colliding[1] : fillers[10], value);
        ASSERT_TRUE(table.Insert(colliding[3], value));
        ASSERT_EQ(32u, table.GetBucketCount()) << c.name;

        // 14 live; one filler more makes 15, the next 16.
        ASSERT_TRUE(table.Insert(fillers[12], value));
        EXPECT_EQ(32u, table.GetBucketCount()) << c.name;
        ASSERT_TRUE(table.Insert(fillers[13], value));
        EXPECT_EQ(c.bucketsAfterTheSixteenthLive, table.GetBucketCount()) << c.name;
        EXPECT_EQ(16u, table.GetCount()) << c.name;

        // ID 5 is the 17th live entry. It pushes the reused table over the limit, while the other
        // already has 64 buckets and stays.
        ASSERT_TRUE(table.Insert(5, value));
        EXPECT_EQ(64u, table.GetBucketCount()) << c.name;
        for (int32_t id : {colliding[0], colliding[2], colliding[3], fillers[0], fillers[13], 5})
            EXPECT_EQ(value, table.Find(id)) << c.name << " " << id;
        EXPECT_EQ(c.eraseOnThePath, table.Contains(fillers[10])) << c.name;
        EXPECT_EQ(!c.eraseOnThePath, table.Contains(colliding[1])) << c.name;
    }
}

TEST(ObjectTable, AFailedRebuildLeavesTheTableAsItWas)
{
    // Declared before the table because the failure is reported from the table's constructor.
    LogCapture capture;
    // 2^46 buckets of 16 bytes: more than any allocator serves.
    ObjectTable table(size_t(1) << 46);
    EXPECT_NE(std::string::npos, capture.Text().find("The object table could not be rebuilt with "
                                                     "70368744177664 buckets: out of memory."))
        << capture.Text();
    // With zero buckets there is no home bucket to start from, so lookups, erasure and iteration
    // must stop before probing.
    EXPECT_EQ(0u, table.GetBucketCount());
    EXPECT_EQ(0u, table.GetCount());
    EXPECT_EQ(nullptr, table.Find(-12));
    EXPECT_FALSE(table.Contains(-12));
    table.Erase(-12, nullptr);
    int calls = 0;
    table.ForEach([&](int32_t, Object*) { ++calls; });
    EXPECT_EQ(0, calls);

    // The first insertion tries again at the minimum size.
    int storage = 0;
    Object* value = reinterpret_cast<Object*>(&storage);
    // The failed constructor leaves no lasting error state: insertion allocates 32 buckets and
    // then stores the entry.
    EXPECT_TRUE(table.Insert(-12, value));
    EXPECT_EQ(32u, table.GetBucketCount());
    EXPECT_EQ(value, table.Find(-12));
}
} // namespace
