/*
 * Exercises MonoManager in two groups of tests. The first covers its serialized layout, the sorted
 * script list, ID remapping, the script cache map and the steps of AfterLoad; the second covers
 * the tables that link native types with managed classes. MonoManagerTest makes a bare manager, so
 * a test that calls AfterLoad has to push the assembly names first, while the class table tests
 * start from a LoadedMonoManager. Stored composes the bytes that writes are compared with and
 * reads are fed from. The step-order test gathers its evidence in the shared list behind
 * GetAfterLoadSteps, filled by a class cache and a domain callback, against baselines kept in
 * file-level variables.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/CorvaSynchronizationContext.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/TextWriter.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ScriptingTests
{
namespace
{
// Keeps the manager's own order and any repeats, so comparing the result with a literal list also
// checks sorting and uniqueness.
std::vector<int32_t> Scripts(const MonoManager& manager)
{
    return std::vector<int32_t>(manager.GetScriptList().begin(), manager.GetScriptList().end());
}

// Empty names are copied too, so positions in the result match the assembly indices.
std::vector<std::string> Names(MonoManager& manager)
{
    std::vector<std::string> names;
    for (const core::string& name : manager.GetAssemblyNames())
        names.push_back(name.c_str());
    return names;
}

// Owns the main manager and those handed out by Make, and destroys them in TearDown, the extra
// ones first. A test that destroys the main manager itself must null the pointer, or TearDown
// would destroy it again.
class MonoManagerTest : public testing::Test
{
protected:
    void SetUp() override { manager = NewTestObject<MonoManager>(); }
    void TearDown() override
    {
        for (MonoManager* made : m_Made)
            DestroySingleObject(made);
        if (manager != nullptr)
            DestroySingleObject(manager);
    }
    // The returned manager stays owned by the fixture; callers must not destroy it.
    MonoManager* Make()
    {
        m_Made.push_back(NewTestObject<MonoManager>());
        return m_Made.back();
    }
    // Registers 9 before 3 so that a later {3, 9} shows sorting, and puts an empty name between
    // two real ones to show that it survives a round trip. The three names must match those
    // written by Stored.
    void Fill(MonoManager& m)
    {
        m.RegisterMonoScript(9);
        m.RegisterMonoScript(3);
        m.GetAssemblyNames().push_back(core::string("CorvaEngine.dll"));
        m.GetAssemblyNames().push_back(core::string(""));
        m.GetAssemblyNames().push_back(core::string("Game.dll"));
    }
    // Builds the serialized form by hand: script count and entries, the three names from Fill,
    // then type count and values. Each script takes a 32-bit ID and 64 zero bits, so two scripts
    // need 4 + 2 * 12 = 28 bytes. IDs go in as given, unsorted and repeated if the caller wants
    // that.
    static Bytes Stored(bool bigEndian, std::vector<int32_t> scripts, std::vector<int32_t> types)
    {
        Bytes b(bigEndian);
        b.U32(uint32_t(scripts.size()));
        for (int32_t id : scripts)
            b.U32(uint32_t(id)).U64(0);
        b.U32(3).String("CorvaEngine.dll").Align().String("").Align().String("Game.dll").Align();
        b.U32(uint32_t(types.size()));
        for (int32_t type : types)
            b.U32(uint32_t(type));
        return b;
    }

    // Built before SetUp and destroyed after TearDown, so it spans the whole life of the managers.
    LogEntries log;
    MonoManager* manager = nullptr;

private:
    std::vector<MonoManager*> m_Made;
};

TEST_F(MonoManagerTest, ConstructionTakesSlotFiveAndDestructionFreesIt)
{
    EXPECT_EQ(GetMonoManager(), manager);
    EXPECT_EQ(GetMonoManagerPtr(), manager);
    EXPECT_EQ(GetScriptingManager(), manager);
    EXPECT_EQ(GetGameManager(kManagerMonoManager), manager);
    EXPECT_EQ(manager->GetType(), &TypeRecords::MonoManager);
    EXPECT_EQ(TypeRecords::MonoManager.persistentTypeID, 116);
    DestroySingleObject(manager);
    // Tells TearDown that the manager is already gone.
    manager = nullptr;
    EXPECT_EQ(GetMonoManager(), nullptr);
}

// Pins the layout that stored data depends on: the version, the order, names and types of the
// fields, and the alignment after the two vectors.
TEST_F(MonoManagerTest, TypeTreeHasVersionThreeAndTheThreeFields)
{
    const TypeTree tree = BuildTypeTree(*manager);
    EXPECT_EQ(tree.Root().Node().m_Version, 3);
    EXPECT_EQ(RootChildren(tree),
              (std::vector<std::string>{"m_Scripts: set", "m_AssemblyNames: vector", "m_AssemblyTypes: vector"}));
    EXPECT_STREQ(FindNode(tree, "m_Scripts/Array/data").Type(), "PPtr<MonoScript>");
    EXPECT_STREQ(FindNode(tree, "m_Scripts/Array/size").Type(), "int");
    EXPECT_STREQ(FindNode(tree, "m_AssemblyNames/Array/data").Type(), "string");
    EXPECT_STREQ(FindNode(tree, "m_AssemblyTypes/Array/data").Type(), "int");
    EXPECT_EQ(FindNode(tree, "m_AssemblyTypes/Array/data").Node().m_ByteSize, 4);
    EXPECT_TRUE(IsAligned(tree, "m_AssemblyNames/Array"));
    EXPECT_TRUE(IsAligned(tree, "m_AssemblyTypes/Array"));
}

// The scripts come out as {3, 9} although Fill registered 9 first, and the type list is written as
// a bare count of zero.
TEST_F(MonoManagerTest, WritesTheScriptsTheNamesAndNoTypes)
{
    Fill(*manager);
    EXPECT_EQ(ToVector(WriteObjectFields(*manager)), Stored(false, {3, 9}, {}).data);
}

// Feeds {9, 3, 9} in both byte orders and expects {3, 9}, so reading has to sort and drop the
// repeat just as registering does.
TEST_F(MonoManagerTest, ReadsStoredTypesAndDropsThem)
{
    for (bool bigEndian : {false, true})
    {
        MonoManager* read = Make();
        const std::vector<uint8_t> bytes = Stored(bigEndian, {9, 3, 9}, {5, 6, 7}).data;
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes.begin(), bytes.end());
        if (bigEndian)
            ReadObjectFields<BinaryStreamReaderSwapped>(*read, data, kNoTransferOptions);
        else
            ReadObjectFields<BinaryStreamReader>(*read, data, kNoTransferOptions);
        EXPECT_EQ(Scripts(*read), (std::vector<int32_t>{3, 9}));
        EXPECT_EQ(Names(*read), (std::vector<std::string>{"CorvaEngine.dll", "", "Game.dll"}));
        // Compared with the unswapped layout in both rounds; its zero type count shows that 5, 6
        // and 7 were read past and not kept.
        EXPECT_EQ(ToVector(WriteObjectFields(*read)), Stored(false, {3, 9}, {}).data);
    }
}

TEST_F(MonoManagerTest, EveryReadKindGivesBackTheWrittenManager)
{
    Fill(*manager);
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        // A fresh target per kind, so values left by an earlier read can't satisfy the checks.
        MonoManager* copy = Make();
        ReadAs(kind, *manager, *copy);
        EXPECT_EQ(Scripts(*copy), (std::vector<int32_t>{3, 9}));
        EXPECT_EQ(Names(*copy), (std::vector<std::string>{"CorvaEngine.dll", "", "Game.dll"}));
    }
}

TEST_F(MonoManagerTest, CorruptCountsAreBounded)
{
    Bytes b;
    // The first word claims 0x7fffffff scripts, but just 8 bytes follow it, less than one 12-byte
    // entry. The read must return with both lists empty instead of sizing them by the claimed
    // count.
    b.U32(0x7fffffff).U32(1).U32(0x40000000);
    ReadStream(*manager, b.data);
    EXPECT_TRUE(manager->GetScriptList().empty());
    EXPECT_TRUE(manager->GetAssemblyNames().empty());
}

// Records the IDs in the order the remapper asks for them and answers with each one raised by 100,
// which makes a stored-back value easy to tell from the original.
class ShiftIDs : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID + 100;
    }
    std::vector<int32_t> seen;
};

TEST_F(MonoManagerTest, RemapperSeesEachScriptAndStoresBackOnRequest)
{
    Fill(*manager);
    // The round without write-back must come first: it leaves {3, 9} in place for the second
    // round, which then turns the list into {103, 109}.
    for (bool writeBack : {false, true})
    {
        ShiftIDs shift;
        PPtrRemapper remapper(kNoTransferOptions, writeBack);
        remapper.SetGenerateIDFunctor(&shift);
        manager->VirtualTransfer(remapper);
        EXPECT_EQ(shift.seen, (std::vector<int32_t>{3, 9}));
        EXPECT_EQ(Scripts(*manager), writeBack ? (std::vector<int32_t>{103, 109}) : (std::vector<int32_t>{3, 9}));
    }
}

// Replaces the listed IDs and returns others unchanged. The first matching pair wins and results
// aren't mapped again.
class MapIDs : public GenerateIDFunctor
{
public:
    explicit MapIDs(std::vector<std::pair<int32_t, int32_t>> pairs) : m_Pairs(std::move(pairs)) {}
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        for (const auto& [from, to] : m_Pairs)
            if (from == instanceID)
                return to;
        return instanceID;
    }

private:
    std::vector<std::pair<int32_t, int32_t>> m_Pairs;
};

// Later registrations search the list by halves: a remap must leave it sorted.
TEST_F(MonoManagerTest, RemappedScriptsStaySortedAndUnique)
{
    // Each case breaks the list if results are merely stored in place: 3 to 50 and 9 to 7 would
    // leave 50, 7; mapping both to 20, or 3 to 9, would leave a repeat.
    const struct
    {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> map;
        std::vector<int32_t> expected;
    } cases[] = {
        {"order reversed", {{3, 50}, {9, 7}}, {7, 50}},
        {"two onto one", {{3, 20}, {9, 20}}, {20}},
        {"onto a listed ID", {{3, 9}}, {9}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoManager* m = Make();
        m->RegisterMonoScript(9);
        m->RegisterMonoScript(3);
        MapIDs map(c.map);
        PPtrRemapper remapper(kNoTransferOptions, true);
        remapper.SetGenerateIDFunctor(&map);
        m->VirtualTransfer(remapper);
        EXPECT_EQ(Scripts(*m), c.expected);
        // Registering after the remap proves the list is still searchable. The 8 lands in the
        // middle of {7, 50} but at the front of {20} and {9}.
        m->RegisterMonoScript(8);
        std::vector<int32_t> withEight = c.expected;
        withEight.insert(std::lower_bound(withEight.begin(), withEight.end(), 8), 8);
        EXPECT_EQ(Scripts(*m), withEight);
    }
}

TEST_F(MonoManagerTest, ScriptListIsSortedAndUniqueWhateverTheOrder)
{
    // Nine values with -3 and 17 given twice, so seven must remain. The negative ID has to sort
    // before 0, which needs a signed comparison.
    std::vector<int32_t> ids = {40, -3, 17, 0, 17, 5, -3, 1000, 2};
    // A fixed seed makes the shuffles repeat from run to run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round)
    {
        MonoManager* m = Make();
        std::shuffle(ids.begin(), ids.end(), random);
        for (int32_t id : ids)
            m->RegisterMonoScript(id);
        EXPECT_EQ(Scripts(*m), (std::vector<int32_t>{-3, 0, 2, 5, 17, 40, 1000}));
    }
}

// Other data may refer to assemblies by index, so an empty or unresolved name must hold its slot:
// the test image stays at 3 although slots 1 and 2 have no image.
TEST_F(MonoManagerTest, AfterLoadKeepsIndicesForEmptyAndMissingNames)
{
    manager->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    manager->GetAssemblyNames().push_back(core::string(""));
    manager->GetAssemblyNames().push_back(core::string("Missing.dll"));
    manager->GetAssemblyNames().push_back(core::string(kTestImageName));
    manager->AfterLoad(0);
    ASSERT_EQ(manager->GetAssemblyCount(), 4);
    EXPECT_EQ(manager->GetAssemblyImage(0), CorvaEngine::Object::StaticClass()->GetImage());
    EXPECT_EQ(manager->GetAssemblyImage(1), nullptr);
    EXPECT_EQ(manager->GetAssemblyImage(2), nullptr);
    EXPECT_EQ(manager->GetAssemblyImage(3), Calls::StaticClass()->GetImage());
    // One past the end and below zero both yield null rather than an out-of-range access.
    EXPECT_EQ(manager->GetAssemblyImage(4), nullptr);
    EXPECT_EQ(manager->GetAssemblyImage(-1), nullptr);
    EXPECT_EQ(manager->GetAssemblyIndex(Calls::StaticClass()->GetImage()), 3);
    EXPECT_EQ(manager->GetAssemblyIndex(Nakri::GetCorlibImage()), -1);
    // Slots 1 and 2 hold null images, yet a search for null must not report 1.
    EXPECT_EQ(manager->GetAssemblyIndex(nullptr), -1);
    EXPECT_EQ(manager->FindClass("Missing.dll", "Tests", "Calls"), nullptr);
}

// Follows the reference counts: a successful registration hands the creator's reference to the
// map, while a refused one leaves it with the caller.
TEST_F(MonoManagerTest, ScriptCacheMapRegistersOncePerKeyAndReleasesTheLastHolder)
{
    const Nakri::ClassInfo* klass = Calls::StaticClass();
    const uint64_t key = MonoScriptCache::KeyOf(klass);
    EXPECT_EQ(manager->FindScriptCache(key), nullptr);
    MonoScriptCache* first = MonoScriptCache::Create(klass, 0);
    MonoScriptCache* rival = MonoScriptCache::Create(klass, 0);
    EXPECT_TRUE(manager->RegisterScriptCache(first));
    EXPECT_FALSE(manager->RegisterScriptCache(rival));
    EXPECT_FALSE(manager->RegisterScriptCache(nullptr));
    EXPECT_EQ(manager->FindScriptCache(key), first);
    // The map refused this one, so the reference from Create is still ours to give up.
    rival->Release();

    // A script still holds it: the entry stays.
    first->Retain();
    manager->ReleaseScriptCache(key);
    EXPECT_EQ(manager->FindScriptCache(key), first);
    // One reference is the map's and one comes from Retain above. The count of 2 shows that the
    // refused release took nothing away.
    EXPECT_EQ(first->GetReferenceCount(), 2);
    first->Release();
    manager->ReleaseScriptCache(key);
    EXPECT_EQ(manager->FindScriptCache(key), nullptr);
    // The key is already gone here, and 99 was not registered in this test; releasing either must
    // do nothing.
    manager->ReleaseScriptCache(key);
    manager->ReleaseScriptCache(99);

    // What the map still holds goes with the manager.
    const Nakri::ClassInfo* other = Base::StaticClass();
    manager->RegisterScriptCache(MonoScriptCache::Create(other, 0));
    EXPECT_NE(manager->FindScriptCache(MonoScriptCache::KeyOf(other)), nullptr);
}

struct alignas(16) StepProbe
{
    const Nakri::ClassInfo* calls;
};
// How often an exception that no script handled, on another thread, is
// logged: once per subscription of the engine's catcher.
int LoggedUnhandledReports()
{
    // Opened before the worker starts and counted after the join, so the report falls wholly
    // inside its lifetime.
    LogEntries log;
    std::thread worker(
        []
        {
            // The new thread must be attached to the runtime before it can create managed objects.
            AttachCurrentThreadToScripting(Nakri::GetRootDomain());
            Nakri::ReportUnhandledException(System::Exception::New(System::ArgumentException::StaticClass(), "probe"));
        });
    worker.join();
    return log.Count("ArgumentException: probe");
}
// A baseline, since catchers may already be subscribed before the load. With 1 report before, the
// load must bring it to 2.
int s_ReportsBeforeLoad = 0;
// Compared by address only: a writer installed by the load is a new one.
const System::IO::TextWriter* s_OutBeforeLoad = nullptr;

// Runs when the class cache is filled and records which load steps have taken effect by then. A
// step that comes too late leaves its entry out, and the final comparison fails.
void FillStepProbe(StepProbe& probe)
{
    const System::Threading::SynchronizationContext* context = System::Threading::SynchronizationContext::get_Current();
    if (context != nullptr && context->GetClass() == CorvaEngine::CorvaSynchronizationContext::StaticClass())
        GetAfterLoadSteps().push_back("synchronization context");
    // Exactly one more than the baseline: a load that subscribed twice would fail as well as one
    // that did not subscribe.
    if (LoggedUnhandledReports() == s_ReportsBeforeLoad + 1)
        GetAfterLoadSteps().push_back("exception catcher");
    const System::IO::TextWriter* out = System::Console::get_Out();
    // The class alone isn't enough, because a writer of the same class could remain from an
    // earlier load; the object must be a different one too.
    if (out != s_OutBeforeLoad &&
        out->GetClass() == FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "CorvaLogWriter"))
        GetAfterLoadSteps().push_back("console writer");
    // The lookup goes through the loaded assemblies, so a null result means the cache was filled
    // before they were available.
    probe.calls = FindScriptingClassInAssembly(kTestImageName, "Tests", "Calls");
    GetAfterLoadSteps().push_back(probe.calls != nullptr ? "class caches" : "class caches before load");
}
using StepProbeCache = ScriptingClassCache<StepProbe, &FillStepProbe>;

// Called through scriptingDomainLoaded. By then the class table and the common scripting classes
// must be filled, since callbacks may look classes up.
void RecordDomainLoaded()
{
    const MonoManager* m = GetMonoManager();
    GetAfterLoadSteps().push_back(m != nullptr && !m->GetClassTable().empty() &&
                                          GetCommonScriptingClasses()->string != nullptr
                                      ? "domain loaded after the tables"
                                      : "domain loaded early");
}

TEST_F(MonoManagerTest, AfterLoadRunsItsStepsInOrder)
{
    StepProbeCache::Get();
    for (const std::string& name : AllTestAssemblies())
        manager->GetAssemblyNames().push_back(core::string(name.c_str()));
    // Drops whatever the Get call above recorded, so the list covers the load alone.
    GetAfterLoadSteps().clear();
    // Start-up installs a context only where there is none.
    System::Threading::SynchronizationContext::SetSynchronizationContext(nullptr);
    s_ReportsBeforeLoad = LoggedUnhandledReports();
    s_OutBeforeLoad = System::Console::get_Out();
    EngineCallbacks::Get().scriptingDomainLoaded.Register(&RecordDomainLoaded);
    manager->AfterLoad(0);
    // The callback and the cache are global; both are undone so that later loads don't add to the
    // step list.
    EngineCallbacks::Get().scriptingDomainLoaded.Unregister(&RecordDomainLoaded);
    StepProbeCache::Cleanup();
    // The first three entries come from a single FillStepProbe call, in the order it checks them:
    // they show that those steps precede the class caches, not how they are ordered among
    // themselves.
    EXPECT_EQ(GetAfterLoadSteps(),
              (std::vector<std::string>{"synchronization context", "exception catcher", "console writer",
                                        "class caches", "domain loaded after the tables"}));
}

// --- Class table and native-type map ---------------------------------------

const Nakri::ClassInfo* EngineClass(const char* nameSpace, const char* name)
{
    return FindScriptingClassInAssembly(kCorvaEngineImageName, nameSpace, name);
}

class ClassTableTest : public testing::Test
{
protected:
    // Declared before the loaded manager so that it is built first and destroyed last, covering
    // both load and teardown.
    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
};

// One row of expectations: the class found for a native type, and whether the lookup also works in
// reverse.
struct TableCase
{
    const TypeRecord* type;
    const char* nameSpace;
    const char* name;
    // Whether the type's own name gave the class, so that the map has it.
    bool ownName;
};

// Several native types can share a class, so the two directions differ: FlareLayer falls back to
// the class Behaviour, but that class maps back to the type Behaviour.
TEST_F(ClassTableTest, EachTypeGetsItsOwnOrItsNearestAncestorsClass)
{
    const MonoManager& m = *loaded.manager;
    ASSERT_EQ(int32_t(m.GetClassTable().size()), GetRuntimeTypeArray().count);
    const TableCase cases[] = {
        {&TypeRecords::Object, "CorvaEngine", "Object", true},
        {&TypeRecords::Corva_Component, "CorvaEngine", "Component", true},
        {&TypeRecords::Behaviour, "CorvaEngine", "Behaviour", true},
        {&TypeRecords::MonoBehaviour, "CorvaEngine", "MonoBehaviour", true},
        {&TypeRecords::Transform, "CorvaEngine", "Transform", true},
        {&TypeRecords::GameObject, "CorvaEngine", "GameObject", true},
        // The first of the namespaces in their order.
        {&TypeRecords::Renderer, "CorvaEngine", "Renderer", true},
        {&TypeRecords::MeshRenderer, "CorvaEngine", "MeshRenderer", true},
        {&TypeRecords::Camera, "CorvaEngine", "Camera", true},
        // Its managed namesake is not an engine object.
        {&TypeRecords::FlareLayer, "CorvaEngine", "Behaviour", false},
        {&TypeRecords::TimeManager, "CorvaEngine", "Object", false},
    };
    for (const TableCase& c : cases)
    {
        SCOPED_TRACE(c.type->className);
        const Nakri::ClassInfo* expected = EngineClass(c.nameSpace, c.name);
        // Without this stop, a missing class would compare equal to an empty table entry.
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(m.GetClassForNativeType(c.type), expected);
        if (c.ownName)
        {
            EXPECT_EQ(m.GetNativeTypeForClass(expected), c.type);
        }
    }
    // An ancestor's class names the ancestor's type.
    EXPECT_EQ(m.GetNativeTypeForClass(EngineClass("CorvaEngine", "Renderer")), &TypeRecords::Renderer);
    EXPECT_EQ(m.GetNativeTypeForClass(EngineClass("CorvaEngine.U2D", "Renderer")), nullptr);
    EXPECT_EQ(m.GetNativeTypeForClass(EngineClass("CorvaEngine", "FlareLayer")), nullptr);
    EXPECT_EQ(m.GetNativeTypeForClass(EngineClass("CorvaEngine.Rendering", "Renderer")), nullptr);
    EXPECT_EQ(m.GetNativeTypeForClass(nullptr), nullptr);
    EXPECT_EQ(m.GetClassForNativeType(nullptr), nullptr);
}

// Covers pairs that don't come from matching an engine object class, such as Collision or the
// managed bool, and then the order of the whole map.
TEST_F(ClassTableTest, NativeTypeMapHasTheFixedPairsSortedAndUnique)
{
    const MonoManager& m = *loaded.manager;
    EXPECT_EQ(m.GetNativeTypeForClass(EngineClass("CorvaEngine", "Collision")), &TypeRecords::Collision);
    EXPECT_EQ(m.GetNativeTypeForClass(EngineClass("CorvaEngine", "Collision2D")), &TypeRecords::Collision2D);
    EXPECT_EQ(m.GetNativeTypeForClass(Nakri::ClassOf<bool>::Get()), &TypeRecords::Bool);
    EXPECT_EQ(m.GetNativeTypeForClass(Nakri::ClassOf<int32_t>::Get()), &TypeRecords::Int);
    EXPECT_EQ(m.GetNativeTypeForClass(Nakri::ClassOf<float>::Get()), &TypeRecords::Float);

    const auto& map = m.GetNativeTypeMap();
    // Strictly rising neighbours prove both sorting and uniqueness. std::less is used because
    // plain comparison of unrelated pointers has no guaranteed order.
    for (size_t i = 1; i < map.size(); ++i)
        EXPECT_TRUE(std::less<const Nakri::ClassInfo*>()(map[i - 1].first, map[i].first)) << i;
    for (const auto& pair : map)
        EXPECT_NE(pair.first, nullptr);
}

// With only the test assembly loaded, not even the root Object type has a class, so there is no
// ancestor to fall back on.
TEST(ClassTableWithoutEngineAssembly, EveryEntryIsNull)
{
    LogEntries log;
    LoadedMonoManager loaded({kTestImageName});
    for (const Nakri::ClassInfo* klass : loaded.manager->GetClassTable())
        EXPECT_EQ(klass, nullptr);
    // Only the core library's fixed pairs remain.
    EXPECT_EQ(loaded.manager->GetNativeTypeMap().size(), 3u);
}
} // namespace
} // namespace ScriptingTests
