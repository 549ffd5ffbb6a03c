/*
 * Checks the manager that maps resource paths to objects and records which objects each asset
 * depends on. Most tests build a stream by hand with StreamOf or fill the tables directly, read
 * them back through one or all of the reader kinds, and compare flattened copies of the tables.
 * The rule behind many of them is that dependency records are sorted by instance ID after a read,
 * so a test that fills the table itself sorts it before calling PreloadDependencies. The last test
 * writes a real file and checks the order in which its objects are loaded.
 */
#include "Runtime/Player/ResourceManager.h"

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// A vector of pairs instead of a map, so that comparisons see both duplicates and their order.
typedef std::vector<std::pair<std::string, int32_t>> Entries;

// Takes a half-open pair of iterators, so it serves both the whole table and the result of a path
// lookup; an empty range gives an empty list.
Entries EntriesOf(ResourceManager::range range)
{
    Entries out;
    for (ResourceManager::iterator it = range.first; it != range.second; ++it)
        out.push_back({std::string(it->first.c_str()), it->second.GetInstanceID()});
    return out;
}

Entries AllEntries(ResourceManager& manager)
{
    return EntriesOf({manager.GetContainer().begin(), manager.GetContainer().end()});
}

// A path table in stream order, then dependency records (asset, its dependencies).
std::vector<uint8_t> StreamOf(const Entries& entries,
                              const std::vector<std::pair<int32_t, std::vector<int32_t>>>& dependencies)
{
    // Nothing is sorted or checked here: entries and records go out in the order given, which lets
    // tests feed unsorted data.
    Bytes b;
    b.U32(static_cast<uint32_t>(entries.size()));
    // The path is padded before the ID because its character array carries the align flag. A
    // reference takes 12 bytes: the instance ID in 32 bits, then 64 zero bits. The cast keeps the
    // bit pattern of negative IDs.
    for (const auto& entry : entries)
        b.String(entry.first).Align().U32(static_cast<uint32_t>(entry.second)).U64(0);
    b.U32(static_cast<uint32_t>(dependencies.size()));
    for (const auto& record : dependencies)
    {
        b.U32(static_cast<uint32_t>(record.first)).U64(0);
        b.U32(static_cast<uint32_t>(record.second.size()));
        for (int32_t id : record.second)
            b.U32(static_cast<uint32_t>(id)).U64(0);
    }
    return b.data;
}

// Lists the asset of each record in table order, which is enough to check the sorting.
std::vector<int32_t> DependencyOrder(ResourceManager& manager)
{
    std::vector<int32_t> out;
    for (const ResourceManager_Dependency& record : manager.GetDependentAssets())
        out.push_back(record.m_Object.GetInstanceID());
    return out;
}

class ResourceManagerTest : public testing::Test
{
protected:
    void SetUp() override { manager = NewTestObject<ResourceManager>(); }
    // Destroys the extra managers as well, so tests must not destroy what Make() returned.
    void TearDown() override
    {
        for (Object* made : m_Made)
            DestroySingleObject(made);
        DestroySingleObject(manager);
    }
    // Creates another manager that the fixture owns. The cast back is valid because the object
    // just added is a ResourceManager.
    ResourceManager* Make()
    {
        m_Made.push_back(NewTestObject<ResourceManager>());
        return static_cast<ResourceManager*>(m_Made.back());
    }

    ResourceManager* manager = nullptr;

private:
    std::vector<Object*> m_Made;
};

TEST_F(ResourceManagerTest, TypeTree)
{
    const TypeTree tree = BuildTypeTree(*manager);
    EXPECT_EQ(1, tree.Root().Node().m_Version);
    // The order matters as well as the names: StreamOf writes the path table first and the records
    // second.
    EXPECT_EQ((std::vector<std::string>{"m_Container: map", "m_DependentAssets: vector"}), RootChildren(tree));
    // The two arrays differ here: the path table's array has no align flag, while the dependency
    // arrays below have one.
    EXPECT_FALSE(IsAligned(tree, "m_Container/Array"));
    EXPECT_STREQ("pair", FindNode(tree, "m_Container/Array/data").Type());
    EXPECT_TRUE(IsAligned(tree, "m_Container/Array/data/first/Array"));
    EXPECT_STREQ("PPtr<Object>", FindNode(tree, "m_Container/Array/data/second").Type());
    EXPECT_TRUE(IsAligned(tree, "m_DependentAssets/Array"));
    EXPECT_STREQ("ResourceManager_Dependency", FindNode(tree, "m_DependentAssets/Array/data").Type());
    EXPECT_TRUE(IsAligned(tree, "m_DependentAssets/Array/data/m_Dependencies/Array"));
    EXPECT_TRUE(manager->GetConstantClassFlag());
}

TEST_F(ResourceManagerTest, EqualKeysStayInInsertionOrder)
{
    // An entry from before the read, which must be gone afterwards.
    manager->GetContainer().insert({core::string("old"), PPtr<Object>(2)});
    // The IDs under "a" arrive as 10, 12, 11, so ordering equal keys by ID would be noticed. Byte
    // C3 is 195 unsigned but negative as a signed char, which would put the last key first instead
    // of after "b".
    ReadStream(*manager, StreamOf({{"b", 20}, {"a", 10}, {"ab", 30}, {"a", 12}, {"\xC3\xA9", 40}, {"a", 11}}, {}));
    // The table was emptied first; keys by unsigned bytes, the shorter first.
    EXPECT_EQ((Entries{{"a", 10}, {"a", 12}, {"a", 11}, {"ab", 30}, {"b", 20}, {"\xC3\xA9", 40}}),
              AllEntries(*manager));

    // Every reader keeps them; the writer writes them in key order.
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        ResourceManager& copy = *Make();
        // A new target for each reader, so that nothing left by the previous one can make the
        // comparison pass.
        ReadAs(kind, *manager, copy);
        EXPECT_EQ(AllEntries(*manager), AllEntries(copy));
    }
}

TEST_F(ResourceManagerTest, GetPathRangeLowerCasesAToZOnly)
{
    // Keys are stored exactly as the stream has them; only the path asked for is lower-cased.
    ReadStream(*manager,
               StreamOf({{"textures/wall", 2}, {"textures/wall", 4}, {"textures/\xC3\x89tage", 6}, {"Caps", 8}}, {}));
    // In UTF-8 the capital and small accented letters are C3 89 and C3 A9. Lowering by Unicode
    // rules would turn one into the other, and the third and fourth cases would change.
    const struct
    {
        const char* path;
        Entries found;
    } cases[] = {
        {"textures/wall", {{"textures/wall", 2}, {"textures/wall", 4}}},
        {"Textures/WALL", {{"textures/wall", 2}, {"textures/wall", 4}}},
        // Only A-Z change: other bytes are compared as they are.
        {"TEXTURES/\xC3\x89tage", {{"textures/\xC3\x89tage", 6}}},
        {"textures/\xC3\xA9tage", {}},
        // A stored capital is never found.
        {"Caps", {}},
        {"caps", {}},
        {"textures/wal", {}},
        {"", {}},
    };
    // "Caps" is looked up as "caps", which differs from the stored key, so neither spelling finds
    // it. "textures/wal" shows that a prefix is not a match.
    for (const auto& c : cases)
        EXPECT_EQ(c.found, EntriesOf(manager->GetPathRange(core::string(c.path)))) << c.path;
}

TEST_F(ResourceManagerTest, DependenciesAreSortedAfterEveryRead)
{
    // The -4 tells signed from unsigned ordering: compared as unsigned it would be the largest
    // value and come last.
    const std::vector<uint8_t> bytes = StreamOf({}, {{30, {1, 2}}, {10, {3}}, {20, {}}, {-4, {5, 6, 7}}});
    ReadStream(*manager, bytes);
    EXPECT_EQ((std::vector<int32_t>{-4, 10, 20, 30}), DependencyOrder(*manager));
    // Each record keeps its dependencies in file order.
    EXPECT_EQ(3u, manager->GetDependentAssets()[0].m_Dependencies.size());
    // The record for -4 was last in the stream and now comes first; its list 5, 6, 7 must have
    // moved along with it.
    EXPECT_EQ(6, manager->GetDependentAssets()[0].m_Dependencies[1].GetInstanceID());

    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        // Stored out of order.
        ResourceManager& source = *Make();
        // Filled directly, without a read, so the source is written in the order 9, 3, 6 and the
        // sorting can only come from reading the copy.
        source.GetDependentAssets().resize(3);
        source.GetDependentAssets()[0].m_Object = PPtr<Object>(9);
        source.GetDependentAssets()[1].m_Object = PPtr<Object>(3);
        source.GetDependentAssets()[2].m_Object = PPtr<Object>(6);
        ResourceManager& copy = *Make();
        ReadAs(kind, source, copy);
        EXPECT_EQ((std::vector<int32_t>{3, 6, 9}), DependencyOrder(copy));
    }
}

// A stored layout with the path table only.
struct PathTableOnly
{
    ResourceManager::Container m_Container;

    // Gives the type name of the manager, so the data reads as an older or smaller layout of the
    // same class.
    static const char* GetTypeString() { return "ResourceManager"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(m_Container); }
};

TEST_F(ResourceManagerTest, AFieldMissingFromTheFileIsKeptAndStillSorted)
{
    // Deliberately out of order, 8 before 4: the read brings no records, so these stay, yet the
    // sort that follows a read still applies to them.
    manager->GetDependentAssets().resize(2);
    manager->GetDependentAssets()[0].m_Object = PPtr<Object>(8);
    manager->GetDependentAssets()[1].m_Object = PPtr<Object>(4);
    PathTableOnly stored;
    stored.m_Container.insert({core::string("a"), PPtr<Object>(2)});
    ReadObjectConverted(*manager, stored);
    // The field that is present in the stored data is read as usual.
    EXPECT_EQ((Entries{{"a", 2}}), AllEntries(*manager));
    EXPECT_EQ((std::vector<int32_t>{4, 8}), DependencyOrder(*manager));
}

TEST_F(ResourceManagerTest, StoredCountsAreBoundedByTheDataLeft)
{
    // The path-table count, the record count, a record's dependency count.
    for (size_t at : {size_t(0), size_t(4), size_t(4 + 4 + 12)})
    {
        // With no paths, the stream is the path count at 0, the record count at 4, a 12-byte
        // reference at 8 and the dependency count at 20.
        SCOPED_TRACE(at);
        std::vector<uint8_t> bytes = StreamOf({}, {{2, {}}});
        // Far more elements than the 24 bytes could hold, yet still positive as a signed 32-bit
        // number, so a check for negative counts would not catch it.
        const uint32_t huge = 0x7FFFFFF0;
        std::memcpy(bytes.data() + at, &huge, 4);
        ResourceManager& copy = *Make();
        LogEntries log;
        ReadStream(copy, bytes);
        // One message for each damaged stream, not one for each element that cannot be read.
        EXPECT_EQ(1u, log.Count("is corrupted"));
        EXPECT_EQ(0u, copy.GetContainer().size());
        // A damaged dependency count may leave its record in the table, but with an empty list.
        for (const ResourceManager_Dependency& record : copy.GetDependentAssets())
            EXPECT_EQ(0u, record.m_Dependencies.size());
    }
}

TEST_F(ResourceManagerTest, TheReferenceVisitorsOrder)
{
    ReadStream(*manager, StreamOf({{"b", 20}, {"a", 10}, {"a", 12}}, {{40, {41, 42}}, {30, {31}}}));
    // Notes every ID it is shown and answers the same ID, so the pass records the visiting order
    // without changing the references.
    struct Recorder : GenerateIDFunctor
    {
        int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
        {
            seen.push_back(instanceID);
            return instanceID;
        }
        std::vector<int32_t> seen;
    } recorder;
    PPtrRemapper remapper(kNoTransferOptions, true);
    remapper.SetGenerateIDFunctor(&recorder);
    manager->VirtualTransfer(remapper);
    // Paths come first in key order, giving 10, 12, 20. Then come the records in sorted order,
    // each asset directly before its dependencies: 30, 31, then 40, 41, 42. The stream had them
    // the other way round.
    EXPECT_EQ((std::vector<int32_t>{10, 12, 20, 30, 31, 40, 41, 42}), recorder.seen);
    EXPECT_EQ((Entries{{"a", 10}, {"a", 12}, {"b", 20}}), AllEntries(*manager));
}

TEST_F(ResourceManagerTest, ALongChainDoesNotExhaustTheStack)
{
    // Nothing here can load: the walk itself is what is measured.
    const int32_t kLength = 200000;
    // Filled in place, without a read, so the test has to restore the sorted order itself.
    dynamic_array<ResourceManager_Dependency>& table = manager->GetDependentAssets();
    table.resize(kLength);
    for (int32_t i = 0; i < kLength; ++i)
    {
        table[i].m_Object = PPtr<Object>(-2 * (i + 1));
        // Each record needs the next: -2 needs -4, -4 needs -6 and so on. The last one, -400000,
        // needs -400002, which has no record and ends the chain.
        table[i].m_Dependencies.push_back(PPtr<Object>(-2 * (i + 2)));
    }
    // Sorted ascending: the chain runs from the end of the table to its start.
    std::sort(table.begin(), table.end(),
              [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
              { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
    // Starts at the head of the chain, so the walk passes through all 200000 records. One
    // recursive call for each would need as many stack frames.
    manager->PreloadDependencies(-2);
    // An ID without a record must simply return.
    manager->PreloadDependencies(12345);
}

// Loading from a file: assets and script stand-ins with the real MonoScript record.
class TestScript : public PersistenceTest::TestObject<TestScript>
{
public:
    // Using the real MonoScript record is what makes the loader treat these objects as scripts.
    static const TypeRecord* GetTypeStatic() { return &TypeRecords::MonoScript; }
    TestScript(MemLabel label, ObjectCreationMode) : TestObject(label) {}
    template <class TransferFunction> void Transfer(TransferFunction&)
    {
        // The same function runs when the test file is written; only reads may count as loads.
        if constexpr (TransferFunction::IsReading())
            PersistenceTest::g_ReadOrder.push_back(GetInstanceID());
    }
};

class ResourceManagerLoadTest : public PersistenceTest::Fixture
{
protected:
    // The base fixture is set up first. The factory in the type record is global, so it is saved
    // before being replaced; the replacement makes stored MonoScript objects load as TestScript.
    void SetUp() override
    {
        PersistenceTest::Fixture::SetUp();
        m_SavedFactory = TypeRecords::MonoScript.factory;
        TypeRecords::MonoScript.factory = &ProduceObject<TestScript>;
        manager = NewTestObject<ResourceManager>();
    }
    // Undoes SetUp in reverse order. Leaving the factory replaced would make later tests in this
    // process create TestScript objects.
    void TearDown() override
    {
        DestroySingleObject(manager);
        TypeRecords::MonoScript.factory = m_SavedFactory;
        PersistenceTest::Fixture::TearDown();
    }

    ResourceManager* manager = nullptr;

private:
    TypeFactoryFunction m_SavedFactory = nullptr;
};

TEST_F(ResourceManagerLoadTest, ScriptsFirstThenEverythingOnceACycleEnds)
{
    // 1 A, 2 B, 4 C: assets; 3 S1, 5 S2: scripts; 6 D: an asset nothing reaches.
    SerializedFileWriter writer;
    // The second argument is the object's identifier inside the file; IDOf below turns it into the
    // instance ID that the dependency table uses.
    writer.AddObject(Make<PersistenceTest::Asset>(), 1);
    writer.AddObject(Make<PersistenceTest::Asset>(), 2);
    writer.AddObject(Make<TestScript>(), 3);
    writer.AddObject(Make<PersistenceTest::Asset>(), 4);
    writer.AddObject(Make<TestScript>(), 5);
    writer.AddObject(Make<PersistenceTest::Asset>(), 6);
    const std::string path = Write(writer, "resources.assets");
    const int32_t a = IDOf(path, 1), b = IDOf(path, 2), s1 = IDOf(path, 3), c = IDOf(path, 4), s2 = IDOf(path, 5);
    const int32_t d = IDOf(path, 6);

    // A needs B and S1; B needs C and A (a cycle); C needs S2, then S2 again.
    const std::vector<std::pair<int32_t, std::vector<int32_t>>> records = {
        {a, {b, s1}}, {b, {c, a}}, {c, {s2, s2}}, {d, {a}}};
    dynamic_array<ResourceManager_Dependency>& table = manager->GetDependentAssets();
    for (const auto& record : records)
    {
        ResourceManager_Dependency& entry = table.emplace_back();
        entry.m_Object = PPtr<Object>(record.first);
        for (int32_t id : record.second)
            entry.m_Dependencies.push_back(PPtr<Object>(id));
    }
    // The table was not filled by a read, so the sort has to be done here. It makes no assumption
    // about the order in which instance IDs were given out.
    std::sort(table.begin(), table.end(),
              [](const ResourceManager_Dependency& x, const ResourceManager_Dependency& y)
              { return x.m_Object.GetInstanceID() < y.m_Object.GetInstanceID(); });

    PersistenceTest::g_ReadOrder.clear();
    // Depth first from A the walk meets B, C, S2, then A again through the cycle, then S1. Taking
    // the scripts out first gives S2, S1 and leaves B, C, A. C lists S2 twice, yet it is read
    // once.
    manager->PreloadDependencies(a);
    // Scripts reachable from A (S2 through B and C first), then the rest in walk order.
    EXPECT_EQ((std::vector<int32_t>{s2, s1, b, c, a}), PersistenceTest::g_ReadOrder);
    // D needs A, but the walk goes from an asset to what it needs and not back, so D stays
    // unloaded.
    EXPECT_EQ(nullptr, Live(d));

    // Everything is loaded now: a second call loads nothing.
    PersistenceTest::g_ReadOrder.clear();
    // The log was cleared just before, so a single repeated read would show.
    manager->PreloadDependencies(a);
    EXPECT_TRUE(PersistenceTest::g_ReadOrder.empty());
}
} // namespace
