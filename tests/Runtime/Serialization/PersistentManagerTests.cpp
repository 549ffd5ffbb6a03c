/*
 * Checks how stored addresses (a file index and a local identifier) turn into instance IDs, and
 * how the persistent manager loads objects by those IDs. The manager tests mostly make objects in
 * memory, write them to a file in the scratch folder, ask for the IDs of their addresses, load,
 * and then look at the live objects and at the global records the test classes fill. Loading has
 * two stages: the manager's LoadObjects and LoadFileCompletely read objects into a table of
 * threaded objects, and integration then makes them live and runs their after-load; LoadObject and
 * LoadFileCompletelySync do both. The fixture creates the manager anew and clears the records
 * before a test, and the exact IDs and call counts expected here depend on that.
 */
#include "Runtime/Core/GameManager.h"
#include "Runtime/Serialization/PersistentManager.h"

#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace PersistenceTest;

namespace
{
// --- The remapper ---------------------------------------------------------

SerializedObjectIdentifier At(int32_t fileIndex, int64_t localIdentifier)
{
    SerializedObjectIdentifier identifier;
    identifier.fileIndex = fileIndex;
    identifier.localIdentifier = localIdentifier;
    return identifier;
}

// IDs go up in steps of two, and a known address gets its old ID back. The sequence is 2, 4, 2
// again, and 6 for the next address that counts as new.
TEST(InstanceIDRemapper, StoredObjectsGetEvenIDsFromTwoAndMapBothWays)
{
    InstanceIDRemapper remapper;
    EXPECT_EQ(2, remapper.SerializedObjectIdentifierToInstanceID(At(3, 10)));
    EXPECT_EQ(4, remapper.SerializedObjectIdentifierToInstanceID(At(3, 11)));
    EXPECT_EQ(2, remapper.SerializedObjectIdentifierToInstanceID(At(3, 10)));
    // A file index of -1 stands for no file and gives ID 0, the null reference. It uses up no ID,
    // or the new address at the end would get 8 instead of 6.
    EXPECT_EQ(0, remapper.SerializedObjectIdentifierToInstanceID(At(-1, 10)));

    SerializedObjectIdentifier out;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(4, out));
    EXPECT_EQ(At(3, 11), out);
    // ID 6 has not been handed out yet. A failed look-up also overwrites its output with file
    // index -1 and identifier 0, so the At(3, 11) from the look-up before does not linger there.
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(6, out));
    EXPECT_EQ(At(-1, 0), out);

    // Remove drops the mapping in both directions: ID 2 no longer resolves, and At(3, 10) counts
    // as a new address that takes the next ID after 4.
    remapper.Remove(2);
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(2, out));
    EXPECT_EQ(6, remapper.SerializedObjectIdentifierToInstanceID(At(3, 10))) << "IDs are never handed out twice";
}

// While a block is active, the IDs of its file are computed as base + 2 × local identifier instead
// of being stored one by one.
TEST(InstanceIDRemapper, ABlockMapsWithoutEntriesUntilItEnds)
{
    InstanceIDRemapper remapper;
    // 49 new addresses take the IDs 2 to 98, so the block reserved next has its base at 98 + 2 =
    // 100.
    for (int64_t i = 0; i < 49; ++i)
        remapper.SerializedObjectIdentifierToInstanceID(At(1, i + 1));
    ASSERT_EQ(98, remapper.GetHighestInstanceID());
    const size_t mapped = remapper.GetMappedCount();

    // The block covers identifiers 1 to 5 of file 7. Its end is the ID of the largest one, 100 + 2
    // × 5 = 110, and identifier 2 sits at 100 + 2 × 2 = 104.
    ASSERT_TRUE(remapper.ReserveBlock(7, 1, 5));
    EXPECT_EQ(100, remapper.GetBlockBase());
    EXPECT_EQ(110, remapper.GetBlockEnd());
    SerializedObjectIdentifier out;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(104, out));
    EXPECT_EQ(At(7, 2), out);
    EXPECT_EQ(104, remapper.SerializedObjectIdentifierToInstanceID(At(7, 2)));
    // The count has not moved although an address of the block was translated both ways, so no
    // entry was made for it.
    EXPECT_EQ(mapped, remapper.GetMappedCount());
    // An identifier of the file beyond the block takes a mapped ID past it.
    EXPECT_EQ(112, remapper.SerializedObjectIdentifierToInstanceID(At(7, 9)));

    // Ending the block makes its IDs unresolvable but does not give them back. Identifier 3 would
    // have been 106 inside the block; now it is mapped like any new address and gets 114, the next
    // after the 112 handed out above.
    remapper.EndBlock();
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(104, out));
    EXPECT_EQ(114, remapper.SerializedObjectIdentifierToInstanceID(At(7, 3)));
}

// A block is refused when base + 2 × largest would not fit a 32-bit ID, or when the smallest
// identifier is negative. The sum has to be judged without overflowing, even for INT64_MAX.
TEST(InstanceIDRemapper, ABlockThatCannotHoldItsIdentifiersIsRefused)
{
    struct Case
    {
        int64_t smallest;
        int64_t largest;
        bool reserved;
    };
    // With the base at 2, the largest identifier of the second case is 1073741821 and ends the
    // block at 2147483644, which fits. INT32_MAX / 2 is 1073741823 and would end it at 2147483648,
    // one past INT32_MAX.
    const Case cases[] = {
        {1, 1000, true},
        {1, (int64_t(INT32_MAX) - 4) / 2, true},
        {1, int64_t(INT32_MAX) / 2, false},
        {1, int64_t(1) << 40, false},
        {1, INT64_MAX, false},
        {-3, 10, false},
    };
    for (const Case& c : cases)
    {
        InstanceIDRemapper remapper;
        EXPECT_EQ(c.reserved, remapper.ReserveBlock(0, c.smallest, c.largest)) << c.largest;
        EXPECT_EQ(c.reserved, remapper.IsBlockActive());
        // A refused reservation leaves the remapper as it was: the first address still gets ID 2,
        // as in a fresh one.
        if (!c.reserved)
        {
            EXPECT_EQ(2, remapper.SerializedObjectIdentifierToInstanceID(At(0, c.largest)));
        }
        // Holds with and without a block: identifier 1 gets 2 + 2 × 1 = 4 from the block, and the
        // negative identifier -3 gets an ordinary mapped ID, which is positive as well.
        EXPECT_GT(remapper.SerializedObjectIdentifierToInstanceID(At(0, c.smallest)), 0);
    }
}

// The block ends at 2147483644, so one even ID is left below INT32_MAX: 2147483646, which is
// INT32_MAX - 1.
TEST(InstanceIDRemapper, OnceABlockHasTakenTheLastIDsNewAddressesGetNone)
{
    InstanceIDRemapper remapper;
    ASSERT_TRUE(remapper.ReserveBlock(0, 1, (int64_t(INT32_MAX) - 4) / 2));
    remapper.EndBlock();
    const int32_t last = remapper.SerializedObjectIdentifierToInstanceID(At(1, 1));
    EXPECT_EQ(INT32_MAX - 1, last);
    // With the range used up, new addresses get the null ID 0. Counting on would overflow into
    // negative IDs or hand out one that is taken.
    for (int64_t i = 2; i < 5; ++i)
        EXPECT_EQ(0, remapper.SerializedObjectIdentifierToInstanceID(At(1, i))) << i;
    EXPECT_EQ(last, remapper.SerializedObjectIdentifierToInstanceID(At(1, 1))) << "known addresses keep their IDs";
    EXPECT_EQ(INT32_MAX - 1, remapper.GetHighestInstanceID());
    // Even a block for a single identifier needs IDs past the highest one, so it is refused too.
    EXPECT_FALSE(remapper.ReserveBlock(2, 1, 1));
}

// --- The manager ----------------------------------------------------------

class PersistentManagerTest : public Fixture
{
protected:
    // Assets with identifiers 1..count; asset i has the value i × 10.
    std::string WriteAssets(const std::string& name, int count,
                            const SerializedFileWriterSettings& settings = SerializedFileWriterSettings())
    {
        SerializedFileWriter writer(settings);
        // The loop index is the local identifier as well as the source of the value, so a test can
        // tell from the value which entry was read. A count of 0 writes a file without objects,
        // which the test of a vanished entry relies on.
        for (int i = 1; i <= count; ++i)
        {
            Asset& asset = Make<Asset>();
            asset.m_Value = i * 10;
            writer.AddObject(asset, i);
        }
        return Write(writer, name);
    }
};

// Goes through all 12 × 12 ordered pairs, so a conversion too many fails just like a missing one.
// Pairs of equal names are included, and the table has entries for some of them, such as int to
// int.
TEST_F(PersistentManagerTest, CreationRegistersExactlyTheBuiltinConversions)
{
    const char* const names[] = {"float",  "double", "int",   "UInt64", "SInt64", "unsigned int",
                                 "UInt16", "SInt16", "UInt8", "SInt8",  "bool",   "Type*"};
    // SInt64 is missing here but present among the targets: other integers convert to it, while a
    // stored SInt64 converts to nothing. That makes 8 stored × 9 requested = 72 integer pairs.
    const std::vector<std::string> integers = {"UInt64", "int",   "unsigned int", "UInt16",
                                               "SInt16", "UInt8", "SInt8",        "bool"};
    const std::vector<std::string> targets = {"UInt64", "SInt64", "int",   "unsigned int", "UInt16",
                                              "SInt16", "UInt8",  "SInt8", "bool"};
    int count = 0;
    for (const char* stored : names)
        for (const char* requested : names)
        {
            const bool registered = TypeTreeConvertingReader::FindConversion(stored, requested) != nullptr;
            const std::string s = stored, r = requested;
            const bool expected =
                (s == "float" && r == "double") || (s == "double" && r == "float") || (s == "int" && r == "float") ||
                (std::count(integers.begin(), integers.end(), s) && std::count(targets.begin(), targets.end(), r)) ||
                ((s == "SInt16" || s == "UInt16" || s == "int" || s == "unsigned int") && r == "Type*");
            EXPECT_EQ(expected, registered) << s << " -> " << r;
            count += registered;
        }
    // 3 pairs that involve floating point, 72 integer pairs and 4 conversions to Type* add up to
    // 79. The fixed sum also catches a slip in the expectation above.
    EXPECT_EQ(79, count);
}

TEST_F(PersistentManagerTest, PathsThatDifferOnlyInLetterCaseShareOneIndex)
{
    // The flag says whether an unknown path may be added. Later insertions under other spellings
    // return the index of this one, and the path keeps the letters it was first inserted with.
    const int32_t index = Manager().InsertPathName("Data/Level0", true);
    EXPECT_EQ(index, Manager().InsertPathName("data/LEVEL0", true));
    EXPECT_EQ(index, Manager().InsertPathName("DATA/level0", false));
    EXPECT_STREQ("Data/Level0", Manager().GetPathName(index).c_str());
    // Without the flag an unknown path gives -1 and takes no index, which is why the insertion
    // that follows still gets index + 1.
    EXPECT_EQ(-1, Manager().InsertPathName("Data/Level1", false));
    const int32_t next = Manager().InsertPathName("Data/Level1", true);
    EXPECT_EQ(index + 1, next);
    FileIdentifier identifier = Manager().GetFileIdentifier(next);
    EXPECT_STREQ("Data/Level1", identifier.pathName.c_str());
    EXPECT_EQ(0, identifier.type);
    EXPECT_EQ(GUID(), identifier.guid);
    // Case-insensitive only for ASCII letters.
    EXPECT_NE(index, Manager().InsertPathName("Data/Level0 ", true));
}

// No file named a.assets is written in this test: an address gets its ID without the file being
// opened or even existing. A caller therefore can't conclude from an ID that there is an object
// behind it.
TEST_F(PersistentManagerTest, TheFirstStoredAddressGetsTwoTheNextFour)
{
    EXPECT_EQ(2, IDOf("a.assets", 1));
    EXPECT_EQ(4, IDOf("a.assets", 2));
    // The other spelling leads to the same file index and so to the same address, which keeps its
    // ID 2.
    EXPECT_EQ(2, IDOf("A.ASSETS", 1));
    SerializedObjectIdentifier out;
    ASSERT_TRUE(Manager().InstanceIDToSerializedObjectIdentifier(4, out));
    EXPECT_EQ(Manager().InsertPathName("a.assets", false), out.fileIndex);
    EXPECT_EQ(2, out.localIdentifier);
}

// The manager table reads "globalgamemanagers" through the persistent manager.
TEST_F(PersistentManagerTest, TheManagerTableLoadsThroughThePersistentManager)
{
    // The loader interface has to give the same IDs as the manager and share its table of read
    // objects, or an object loaded through one would be unknown to the other.
    GlobalManagerLoader* loader = GetGlobalManagerLoader();
    ASSERT_NE(nullptr, loader);
    const std::string path = WriteAssets("managers.assets", 3);
    const int32_t id = loader->InstanceIDFromPathAndLocalID(path.c_str(), 2);
    EXPECT_EQ(IDOf(path, 2), id);
    loader->LoadObjects(&id, 1);
    EXPECT_NE(nullptr, Manager().FindReadThreadedObject(id)) << "read, integrated by the complete load";
    // Unlike the manager's own LoadFileCompletely, the loader's call also integrates. It picks up
    // the object read just before along with the rest of the file, and returns 0 on success and
    // something else for a missing file.
    EXPECT_EQ(0, loader->LoadFileCompletely(path.c_str()));
    Asset* asset = dynamic_cast<Asset*>(Live(id));
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(20, asset->m_Value);
    EXPECT_NE(nullptr, Live(IDOf(path, 3)));
    EXPECT_NE(0, loader->LoadFileCompletely(PathTo("missing.assets").c_str()));
}

// Follows one object through the whole load: read, registered under its ID, prepared once and
// given its after-load once. Identifier 2 must bring the value 2 × 10 = 20.
TEST_F(PersistentManagerTest, LoadObjectReadsIntegratesAndAwakensOnce)
{
    const std::string path = WriteAssets("load.assets", 2);
    const int32_t id = IDOf(path, 2);
    Asset* asset = dynamic_cast<Asset*>(Manager().LoadObject(id));
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(20, asset->m_Value);
    EXPECT_EQ(id, asset->GetInstanceID());
    EXPECT_EQ(asset, Live(id));
    EXPECT_TRUE(asset->IsPersistent());
    EXPECT_EQ(1, g_PrepareAfterLoadCalls);
    ASSERT_EQ(1u, g_AfterLoadCalls.size());
    EXPECT_EQ(std::make_pair(id, 3), g_AfterLoadCalls[0]);
    // The object has left the table of read objects by the time LoadObject returns, so a later
    // integration can't awaken it a second time.
    EXPECT_EQ(0u, Manager().GetThreadedObjectCount());

    EXPECT_EQ(asset, Manager().LoadObject(id));
    EXPECT_EQ(1u, g_ReadOrder.size()) << "an object in memory is not read again";
    // None of these can be loaded, and the answer is null in each case. 0 is the null reference
    // and -12 has no stored address; IDOf gives valid-looking IDs for an absent identifier and for
    // a missing file, so those two fail only at the load.
    EXPECT_EQ(nullptr, Manager().LoadObject(0));
    EXPECT_EQ(nullptr, Manager().LoadObject(-12));
    EXPECT_EQ(nullptr, Manager().LoadObject(IDOf(path, 3))) << "no such object in the file";
    EXPECT_EQ(nullptr, Manager().LoadObject(IDOf(PathTo("missing.assets"), 1)));
    // Dereferencing goes the same way.
    EXPECT_EQ(dynamic_cast<Object*>(asset), PPtr<Object>(id).Resolve());
}

TEST_F(PersistentManagerTest, ALoadStartedInsideAnotherLoadIsRefused)
{
    SerializedFileWriter writer;
    Asset& first = Make<Asset>();
    Asset& second = Make<Asset>();
    // The reference holds an in-memory instance ID. Since second is added to the same writer under
    // identifier 2, the file stores it as a reference to that entry.
    first.m_Reference = PPtr<Object>(second.GetInstanceID());
    writer.AddObject(first, 1);
    writer.AddObject(second, 2);
    const std::string path = Write(writer, "recursive.assets");

    // Makes the asset resolve its reference from inside its own Transfer, while the outer load is
    // still reading it.
    g_ResolveReferenceWhileReading = true;
    LogEntries log;
    // The nested load is refused with one message and a null result, but the outer load carries on
    // and returns its object.
    Object* loaded = Manager().LoadObject(IDOf(path, 1));
    EXPECT_NE(nullptr, loaded);
    EXPECT_EQ(nullptr, g_ResolvedWhileReading);
    EXPECT_EQ(1u, log.Count("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                            "(Constructors of C# classes may not load objects either. See stacktrace.)"));
    // Cleared so that reading the second asset does not try to resolve a reference in the middle
    // of its load again.
    g_ResolveReferenceWhileReading = false;
    EXPECT_NE(nullptr, Manager().LoadObject(IDOf(path, 2))) << "outside a load the same reference loads";
}

// During a read, a reference may get an object that exists but has not been read yet. The same
// load fills it afterwards, which avoids a load inside a load.
TEST_F(PersistentManagerTest, ObjectsProducedForReferencesAreReadByThePendingPass)
{
    SerializedFileWriter writer;
    Asset& first = Make<Asset>();
    Asset& second = Make<Asset>();
    second.m_Value = 77;
    first.m_Reference = PPtr<Object>(second.GetInstanceID());
    writer.AddObject(first, 1);
    writer.AddObject(second, 2);
    const std::string path = Write(writer, "produced.assets");

    Object* producedWhileReading = nullptr;
    g_DuringRead = [&](Object& object)
    {
        Asset& asset = static_cast<Asset&>(object);
        // The hook also runs when the second asset is read. That one has a null reference, and the
        // condition keeps it from overwriting the pointer recorded for the first. The hook
        // captures a local by reference; the fixture clears it in TearDown.
        if (asset.m_Reference.GetInstanceID() != 0)
            producedWhileReading = ResolveInstanceIDForTransfer(asset.m_Reference.GetInstanceID(), 1);
    };
    Manager().LoadObject(IDOf(path, 1));
    ASSERT_NE(nullptr, producedWhileReading);
    Asset* referenced = dynamic_cast<Asset*>(Live(IDOf(path, 2)));
    // The pointer handed out during the read is the object that ends up live, so references taken
    // early stay valid. The value 77 shows that its data was read into it later, and both objects
    // get their after-load.
    ASSERT_EQ(producedWhileReading, referenced);
    EXPECT_EQ(77, referenced->m_Value);
    EXPECT_EQ(2u, g_AfterLoadCalls.size());
}
TEST_F(PersistentManagerTest, AReferenceToADestroyedObjectProducesNothing)
{
    SerializedFileWriter writer;
    Asset& first = Make<Asset>();
    Asset& second = Make<Asset>();
    first.m_Reference = PPtr<Object>(second.GetInstanceID());
    writer.AddObject(first, 1);
    writer.AddObject(second, 2);
    const std::string path = Write(writer, "destroyed.assets");

    // Loading and then destroying the target marks its address as destroyed, although its entry is
    // still in the file.
    DestroySingleObject(Manager().LoadObject(IDOf(path, 2)));
    const int32_t again = IDOf(path, 2);
    // Starts as a non-null marker that is never dereferenced. A null afterwards proves that the
    // hook ran and was given nothing, which a null start could not show.
    Object* produced = reinterpret_cast<Object*>(1);
    g_DuringRead = [&](Object& object)
    {
        Asset& asset = static_cast<Asset&>(object);
        if (asset.m_Reference.GetInstanceID() != 0)
            produced = ResolveInstanceIDForTransfer(asset.m_Reference.GetInstanceID(), 1);
    };
    EXPECT_NE(nullptr, Manager().LoadObject(IDOf(path, 1)));
    EXPECT_EQ(nullptr, produced);
    EXPECT_EQ(nullptr, Live(again));
    // The refused reference must not leave a half-made object behind in the table.
    EXPECT_EQ(0u, Manager().GetThreadedObjectCount());
}

TEST_F(PersistentManagerTest, LoadObjectsReadsInFileOrderAndReportsProgress)
{
    // Both rounds share one manager, so each writes a file of its own; the addresses of the first
    // round are already loaded by the second.
    for (bool sort : {true, false})
    {
        const std::string path = WriteAssets(sort ? "sorted.assets" : "unsorted.assets", 4);
        std::vector<int32_t> ids;
        // Requested as 4, 2, 3, 1. Sorted reading goes by place in the file and gives 1, 2, 3, 4,
        // which are ids[3], ids[1], ids[2], ids[0]; unsorted reading keeps the order of the
        // request.
        for (int64_t local : {4, 2, 3, 1})
            ids.push_back(IDOf(path, local));
        ids.push_back(IDOf(path, 9)); // not in the file
        ids.push_back(777);           // no stored address
        g_ReadOrder.clear();
        std::atomic<float> progress{-1};
        std::vector<int32_t> loaded;
        LoadProgress record;
        // Progress is scale × done / total. IDs that can't be loaded count as done too: 0.5 × 6 /
        // 6 = 0.5, whereas counting the four loaded ones alone would stop at about 0.33.
        record.progress = &progress;
        record.scale = 0.5f;
        record.total = int32_t(ids.size());
        // The plus sign turns the lambda into a plain function pointer. It can't capture anything
        // then, so the vector travels through the user pointer.
        record.callbacks.push_back(std::make_pair(
            +[](Object* object, void* user)
            { static_cast<std::vector<int32_t>*>(user)->push_back(object->GetInstanceID()); },
            &loaded));
        Manager().LoadObjects(ids.data(), int32_t(ids.size()), &record, sort);
        EXPECT_FLOAT_EQ(0.5f, progress.load());
        EXPECT_EQ(int32_t(ids.size()), record.done);
        const std::vector<int32_t> expected = sort ? std::vector<int32_t>{ids[3], ids[1], ids[2], ids[0]}
                                                   : std::vector<int32_t>{ids[0], ids[1], ids[2], ids[3]};
        EXPECT_EQ(expected, g_ReadOrder) << "sorted " << sort;
        EXPECT_EQ(expected, loaded);
        // Read but not integrated until someone integrates.
        EXPECT_EQ(nullptr, Live(ids[0]));
        EXPECT_NE(nullptr, Manager().FindReadThreadedObject(ids[0]));
        // The one step that moves the objects from the table to the live ones; before it they can
        // be found by FindReadThreadedObject but not in the object table.
        Manager().IntegrateAllThreadedObjects();
        EXPECT_NE(nullptr, Live(ids[0]));
        EXPECT_EQ(nullptr, Manager().FindReadThreadedObject(ids[0]));
    }
}

// The null ID leaves nothing to read. Progress must still move from its starting value of -1 to 1,
// or whoever waits for it would never see the batch end.
TEST_F(PersistentManagerTest, ABatchWithNothingToLoadReportsProgressOne)
{
    std::atomic<float> progress{-1};
    LoadProgress record;
    record.progress = &progress;
    const int32_t none = 0;
    Manager().LoadObjects(&none, 1, &record, true);
    EXPECT_FLOAT_EQ(1.0f, progress.load());
}

TEST_F(PersistentManagerTest, LoadObjectsSkipsObjectsAlreadyInMemoryOrOnTheirWay)
{
    const std::string path = WriteAssets("skip.assets", 2);
    const int32_t ids[] = {IDOf(path, 1), IDOf(path, 2)};
    // Brings the two objects into different states: the first is live, the second has been read
    // but waits for integration. The batch below must skip both, and the read order is cleared so
    // that it shows that batch alone.
    Manager().LoadObject(ids[0]);
    Manager().LoadObjects(ids + 1, 1, nullptr, false);
    g_ReadOrder.clear();
    Manager().LoadObjects(ids, 2, nullptr, false);
    EXPECT_TRUE(g_ReadOrder.empty());
}

TEST_F(PersistentManagerTest, LoadFileCompletelyReadsEveryLoadableObjectWithMappedIDs)
{
    const std::string path = WriteAssets("whole.assets", 3);
    const int32_t alreadyLoaded = IDOf(path, 2);
    Manager().LoadObject(alreadyLoaded);
    g_ReadOrder.clear();

    LoadProgress record;
    // Null arrays with a count of -1 ask for the whole file, and false means no ID block. The
    // total is 3 because it includes the object already in memory, while just identifiers 1 and 3
    // are read.
    EXPECT_EQ(0, Manager().LoadFileCompletely(path.c_str(), nullptr, nullptr, -1, false, &record));
    EXPECT_EQ(3, record.total);
    EXPECT_EQ((std::vector<int32_t>{IDOf(path, 1), IDOf(path, 3)}), g_ReadOrder);
    Manager().IntegrateAllThreadedObjects();
    for (int64_t local = 1; local <= 3; ++local)
    {
        Object* object = Live(IDOf(path, local));
        ASSERT_NE(nullptr, object);
        EXPECT_TRUE(object->IsPersistent());
    }
    EXPECT_EQ(1, Manager().LoadFileCompletely(PathTo("missing.assets").c_str(), nullptr, nullptr, -1, false, nullptr));
}

// With a block, the objects get IDs but no stored address. They are therefore not persistent, and
// the IDs can't be turned back into file and identifier once the load has ended.
TEST_F(PersistentManagerTest, AFileLoadedWithABlockTakesConsecutiveIDsThatDoNotMapBack)
{
    const std::string path = WriteAssets("scene.assets", 4);
    const int32_t before = Manager().GetRemapper().GetHighestInstanceID();
    const int64_t locals[] = {1, 2, 3, 4};
    int32_t ids[4] = {};
    // The first array names the identifiers wanted; the second receives the ID of each at the same
    // position.
    EXPECT_EQ(0, Manager().LoadFileCompletely(path.c_str(), locals, ids, 4, true, nullptr));
    // If the highest ID was 0 before, the base is 2 and identifiers 1 to 4 get 4, 6, 8 and 10.
    const int32_t base = before + 2;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(base + 2 * locals[i], ids[i]);
    // The load ends the block itself. Left active, it would keep claiming the addresses of this
    // file.
    EXPECT_FALSE(Manager().GetRemapper().IsBlockActive());
    Manager().IntegrateAllThreadedObjects();
    for (int i = 0; i < 4; ++i)
    {
        Asset* asset = dynamic_cast<Asset*>(Live(ids[i]));
        ASSERT_NE(nullptr, asset);
        EXPECT_EQ(int32_t(locals[i] * 10), asset->m_Value);
        EXPECT_FALSE(asset->IsPersistent());
        SerializedObjectIdentifier out;
        EXPECT_FALSE(Manager().InstanceIDToSerializedObjectIdentifier(ids[i], out));
    }
    // Asking for the same address after the load maps it anew, past the block, so this ID does not
    // lead to the object loaded above.
    EXPECT_GT(IDOf(path, 1), ids[3]) << "the block's IDs stay taken";
}

TEST_F(PersistentManagerTest, ABlockThatCannotHoldTheLargestIdentifierGivesMappedIDs)
{
    SerializedFileWriter writer;
    writer.AddObject(Make<Asset>(), 1);
    // Twice this identifier is far beyond a 32-bit ID, so no block can hold the file. The load
    // does not fail but falls back to mapped IDs, and the objects are persistent as in a load
    // without a block.
    writer.AddObject(Make<Asset>(), int64_t(1) << 40);
    const std::string path = Write(writer, "huge.assets");
    EXPECT_EQ(0, Manager().LoadFileCompletely(path.c_str(), nullptr, nullptr, -1, true, nullptr));
    Manager().IntegrateAllThreadedObjects();
    for (int64_t local : {int64_t(1), int64_t(1) << 40})
    {
        const int32_t id = IDOf(path, local);
        EXPECT_GT(id, 0);
        Object* object = Live(id);
        ASSERT_NE(nullptr, object) << local;
        EXPECT_TRUE(object->IsPersistent());
    }
    EXPECT_LT(Manager().GetRemapper().GetHighestInstanceID(), 100) << "no block swallowed the ID range";
}

TEST_F(PersistentManagerTest, LoadFileCompletelySyncIntegratesAtOnce)
{
    const std::string path = WriteAssets("sync.assets", 2);
    // Needs no integration call afterwards: both objects are live, have had their after-load, and
    // the table is empty on return.
    EXPECT_EQ(0, Manager().LoadFileCompletelySync(path.c_str()));
    EXPECT_NE(nullptr, Live(IDOf(path, 1)));
    EXPECT_NE(nullptr, Live(IDOf(path, 2)));
    EXPECT_EQ(2u, g_AfterLoadCalls.size());
    EXPECT_EQ(0u, Manager().GetThreadedObjectCount());
}

TEST_F(PersistentManagerTest, AClassStrippedFromTheBuildIsReportedAndTheBatchGoesOn)
{
    SerializedFileWriter writer;
    writer.AddObject(Make<Asset>(), 1);
    writer.AddRawObject(2, 25, {0, 0, 0, 0}); // Renderer: registered, abstract, so nothing makes one
    writer.AddObject(Make<Asset>(), 3);
    const std::string path = Write(writer, "stripped.assets");
    LogEntries log;
    // The object that can't be produced sits between two good ones, so a live ids[2] shows that
    // the batch went on after the error.
    const int32_t ids[] = {IDOf(path, 1), IDOf(path, 2), IDOf(path, 3)};
    Manager().LoadObjects(ids, 3, nullptr, true);
    Manager().IntegrateAllThreadedObjects();
    EXPECT_EQ(1u,
              log.Count("Could not produce class with ID 25.\nThis could be caused by a class being stripped from "
                        "the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings."));
    EXPECT_NE(nullptr, Live(ids[0]));
    EXPECT_EQ(nullptr, Live(ids[1]));
    EXPECT_NE(nullptr, Live(ids[2]));
    // Only classes that can be created count as loadable.
    dynamic_array<int64_t> loadable(kMemTempAlloc);
    Manager().GetAllFileIDs(path.c_str(), loadable);
    EXPECT_EQ((std::vector<int64_t>{1, 3}), std::vector<int64_t>(loadable.begin(), loadable.end()));
}

TEST_F(PersistentManagerTest, AnObjectWithoutClassIsReportedAsNullType)
{
    SerializedFileWriter writer;
    // No class is registered under -5, so there is no type to name in the message. That is a
    // different error from a known class that can't be created.
    writer.AddRawObject(1, -5, {0, 0, 0, 0});
    const std::string path = Write(writer, "noclass.assets");
    LogEntries log;
    EXPECT_EQ(nullptr, Manager().LoadObject(IDOf(path, 1)));
    EXPECT_EQ(1u, log.Count("Could not produce class with NULL type."));
}

// The caller takes the mutex with TryLock and IntegrateThreadedObject releases it, whether or not
// it finds the object. Unlocking again after the call would be wrong.
TEST_F(PersistentManagerTest, IntegrationTakesTheThreadedObjectsMutexWithATryLock)
{
    const std::string path = WriteAssets("integrate.assets", 2);
    const int32_t ids[] = {IDOf(path, 1), IDOf(path, 2)};
    Manager().LoadObjects(ids, 2, nullptr, false);

    Mutex& mutex = Manager().GetThreadedObjectsMutex();
    ASSERT_TRUE(mutex.TryLock());
    Object* object = Manager().IntegrateThreadedObject(ids[0]);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(object, Live(ids[0]));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{ids[0], 3}}), g_AfterLoadCalls);

    // This ID is in no table. The null result must not skip the release of the mutex.
    ASSERT_TRUE(mutex.TryLock());
    EXPECT_EQ(nullptr, Manager().IntegrateThreadedObject(12345));
    // Released in both cases: another thread gets it at once.
    bool otherThreadLocked = false;
    // Tried from another thread because a mutex that lets its owner lock again would succeed on
    // this one even if it were still held.
    std::thread other(
        [&]
        {
            otherThreadLocked = mutex.TryLock();
            if (otherThreadLocked)
                mutex.Unlock();
        });
    other.join();
    EXPECT_TRUE(otherThreadLocked);
    // The first object has left the table and the second still waits in it.
    EXPECT_EQ(1u, Manager().GetThreadedObjectCount());
}

TEST_F(PersistentManagerTest, ExtractedObjectsLeaveTheTableForTheCallersQueue)
{
    SerializedFileWriter writer;
    writer.AddObject(Make<Asset>(), 1);
    writer.AddObject(Make<Ordered>(), 2);
    writer.AddObject(Make<Asset>(), 3);
    const std::string path = Write(writer, "extract.assets");
    const int32_t ids[] = {IDOf(path, 1), IDOf(path, 2), IDOf(path, 3)};
    ScriptingLoadInterface scripting;
    // Gives Ordered a lower queue index than Asset, so the object stored second comes first in
    // class order. The fixture puts the default interface back after the test.
    scripting.getClassQueueIndex = [](const TypeRecord* type) { return type == Ordered::GetTypeStatic() ? 0 : 16; };
    SetScriptingLoadInterface(scripting);
    Manager().LoadObjects(ids, 3, nullptr, false);

    dynamic_array<int32_t> all(kMemTempAlloc);
    // Despite the name, this call just lists the IDs. The overload below that takes a queue is the
    // one that removes the entries it hands over.
    Manager().ExtractAllThreadedObjects(all);
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(ids[1], all[0]) << "in class order";
    EXPECT_EQ(3u, Manager().GetThreadedObjectCount()) << "the entries stay";

    LoadedObjectQueue queue(kMemTempAlloc);
    Manager().ExtractThreadedObjects(ids, 2, queue);
    EXPECT_EQ(2u, queue.GetCount());
    EXPECT_EQ(1u, Manager().GetThreadedObjectCount());
    EXPECT_EQ(nullptr, Manager().FindThreadedObject(ids[0]));
    EXPECT_NE(nullptr, Manager().FindThreadedObject(ids[2]));
    // The caller now owes the objects what integration would have done: putting them into the ID
    // map and then awakening them. Until then they are neither in the table nor live.
    queue.RegisterAllInIDMap();
    queue.AwakeAsLoaded();
    EXPECT_NE(nullptr, Live(ids[0]));
}

TEST_F(PersistentManagerTest, ReloadFromDiskReadsTheObjectAgainInPlace)
{
    const std::string path = WriteAssets("reload.assets", 1);
    Asset* asset = dynamic_cast<Asset*>(Manager().LoadObject(IDOf(path, 1)));
    ASSERT_NE(nullptr, asset);
    asset->m_Value = 1234;
    // The threaded hook records how many after-load calls had happened when it ran. A 0 here means
    // that it came before the object's own after-load.
    ASSERT_EQ(1u, g_AfterLoadThreadedCalls.size());
    EXPECT_EQ(asset->GetInstanceID(), g_AfterLoadThreadedCalls[0].first);
    EXPECT_EQ(0u, g_AfterLoadThreadedCalls[0].second) << "before the object's after-load";
    // Both lists are cleared so that the 0 expected again below shows the same order for the
    // reload.
    g_AfterLoadCalls.clear();
    g_AfterLoadThreadedCalls.clear();
    EXPECT_TRUE(Manager().ReloadFromDisk(asset));
    ASSERT_EQ(1u, g_AfterLoadThreadedCalls.size());
    EXPECT_EQ(0u, g_AfterLoadThreadedCalls[0].second);
    // The changed 1234 has been replaced by the stored 10, in the same object under the same ID,
    // so pointers held elsewhere stay valid.
    EXPECT_EQ(10, asset->m_Value);
    EXPECT_EQ(asset, Live(IDOf(path, 1)));
    EXPECT_EQ(1u, g_AfterLoadCalls.size());

    LogEntries log;
    // An object made in memory has no stored address, so the reload is refused before any file is
    // looked at.
    Asset& unsaved = Make<Asset>();
    EXPECT_FALSE(Manager().ReloadFromDisk(&unsaved));
    EXPECT_EQ(1u, log.Count("Trying to reload asset from disk that is not stored on disk"));
}

TEST_F(PersistentManagerTest, ReloadingAnObjectWhoseEntryIsGoneIsReported)
{
    const std::string path = WriteAssets("gone.assets", 1);
    Asset* asset = dynamic_cast<Asset*>(Manager().LoadObject(IDOf(path, 1)));
    ASSERT_NE(nullptr, asset);
    // The file is replaced by one without the object.
    Manager().CloseStream(path.c_str(), true);
    // The object's ID still maps to its address after the stream has closed. The reload therefore
    // reaches the new file and fails on the missing entry, with another message than an object
    // that was never stored.
    WriteAssets("gone.assets", 0);
    LogEntries log;
    EXPECT_FALSE(Manager().ReloadFromDisk(asset));
    EXPECT_EQ(1u, log.Count("Trying to reload asset but can't find object on disk"));
}

// Destroying a loaded object is remembered with its file: the identifier disappears from the list
// of loadable ones, and asking for its address again gives an ID that loads nothing.
TEST_F(PersistentManagerTest, ADestroyedObjectIsNeverLoadedAgainFromItsFile)
{
    const std::string path = WriteAssets("destroy.assets", 3);
    Object* object = Manager().LoadObject(IDOf(path, 2));
    ASSERT_NE(nullptr, object);
    DestroySingleObject(object);

    dynamic_array<int64_t> ids(kMemTempAlloc);
    Manager().GetAllFileIDs(path.c_str(), ids);
    EXPECT_EQ((std::vector<int64_t>{1, 3}), std::vector<int64_t>(ids.begin(), ids.end()));
    const int32_t again = IDOf(path, 2);
    EXPECT_FALSE(Manager().IsObjectAvailable(again));
    EXPECT_EQ(nullptr, Manager().LoadObject(again));
    // The file itself is unchanged, so the refusal must come from what the manager remembers, not
    // from a missing entry.
    EXPECT_NE(nullptr, Open(path).stream->FindObject(2)) << "its entry stays in the file";

    // A file with destroyed objects stays open.
    LogCapture console;
    Manager().UnloadUnusedStreams();
    EXPECT_EQ("Unloading 0 Unused Serialized files (Serialized files now loaded: 1)\n", console.Text());
}

TEST_F(PersistentManagerTest, MakingAnObjectUnpersistentForgetsItsAddress)
{
    const std::string path = WriteAssets("unpersist.assets", 1);
    Object* object = Manager().LoadObject(IDOf(path, 1));
    ASSERT_NE(nullptr, object);
    const int32_t id = object->GetInstanceID();
    // Separates the live object from its file without destroying it. The identifier stays
    // loadable, in contrast to the destroyed object of the test before.
    Manager().MakeObjectUnpersistent(id, 0);
    EXPECT_FALSE(object->IsPersistent());
    SerializedObjectIdentifier out;
    EXPECT_FALSE(Manager().InstanceIDToSerializedObjectIdentifier(id, out));
    dynamic_array<int64_t> ids(kMemTempAlloc);
    Manager().GetAllFileIDs(path.c_str(), ids);
    EXPECT_EQ(1u, ids.size()) << "mode 0 does not mark it destroyed";
    DestroySingleObject(object);
}

TEST_F(PersistentManagerTest, QuestionsAboutStoredObjectsLoadNothing)
{
    SerializedFileWriter writer;
    writer.AddObject(Make<Asset>(), 1);
    // Class 777 is unknown to this build: the object is not available, yet GetSerializedClass
    // still returns a record that carries the stored number. Null is kept for addresses without an
    // entry.
    writer.AddRawObject(2, 777, {0, 0, 0, 0});
    writer.AddRawObject(3, 95, {0, 0, 0, 0});
    const std::string path = Write(writer, "questions.assets");
    EXPECT_TRUE(Manager().IsObjectAvailable(IDOf(path, 1)));
    EXPECT_FALSE(Manager().IsObjectAvailable(IDOf(path, 2))) << "a class this build does not know";
    EXPECT_TRUE(Manager().IsObjectAvailable(IDOf(path, 3)));
    EXPECT_FALSE(Manager().IsObjectAvailable(IDOf(path, 4)));
    EXPECT_FALSE(Manager().IsObjectAvailable(99999));
    EXPECT_EQ(Asset::GetTypeStatic(), Manager().GetSerializedClass(IDOf(path, 1)));
    EXPECT_EQ(777, Manager().GetSerializedClass(IDOf(path, 2))->persistentTypeID);
    EXPECT_EQ(nullptr, Manager().GetSerializedClass(IDOf(path, 4)));

    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(IDOf(path, 3));
    // An ID without a stored address keeps its place in the results, with a null type and file
    // index -1. Dropping it would shift the outputs against the input.
    ids.push_back(424242);
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    dynamic_array<SerializedObjectIdentifier> addresses(kMemTempAlloc);
    Manager().GetSerializedClassesAndIdentifiers(ids, types, addresses);
    ASSERT_EQ(2u, types.size());
    EXPECT_EQ(&TypeRecords::Animator, types[0]);
    EXPECT_EQ(3, addresses[0].localIdentifier);
    EXPECT_EQ(nullptr, types[1]);
    EXPECT_EQ(-1, addresses[1].fileIndex);
    // All answers came from the entries in the file; the four zero bytes of the raw objects were
    // never read as object data.
    EXPECT_EQ(0u, Manager().GetThreadedObjectCount());
}

TEST_F(PersistentManagerTest, ReferencesTranslateThroughTheFileBeingRead)
{
    SerializedFileWriter writer;
    Asset& asset = Make<Asset>();
    Asset& elsewhere = Make<Asset>();
    asset.m_Reference = PPtr<Object>(elsewhere.GetInstanceID());
    // Tells the writer that this in-memory object lives as identifier 8 in shared.assets, so the
    // reference is stored as one to another file. That file need not exist here.
    writer.AddExternalObject(elsewhere.GetInstanceID(), writer.AddExternal("shared.assets"), 8);
    writer.AddObject(asset, 1);
    const std::string path = Write(writer, "refs.assets");

    LocalSerializedObjectIdentifier outside;
    outside.localIdentifierInFile = 1;
    EXPECT_EQ(0, Manager().LocalIdentifierToInstanceID(outside)) << "no file is being read";

    const int32_t third = IDOf("third.assets", 4);
    const int32_t shared = IDOf("shared.assets", 8);
    LocalSerializedObjectIdentifier self, toShared, toThird, nothing, unknownFile;
    // The IDs expected to be 0 start at -1, so the checks below fail if the hook never runs.
    int32_t selfID = 0, sharedID = 0, nothingID = -1, unknownID = -1;
    g_DuringRead = [&](Object&)
    {
        LocalSerializedObjectIdentifier local;
        // File index 0 is the file being read, and 1 onwards are its externals in order, so
        // shared.assets, the first external, has index 1.
        local.localSerializedFileIndex = 0;
        local.localIdentifierInFile = 1;
        selfID = Manager().LocalIdentifierToInstanceID(local);
        local.localSerializedFileIndex = 1;
        local.localIdentifierInFile = 8;
        sharedID = Manager().LocalIdentifierToInstanceID(local);
        // Identifier 0 means no object even in a known file, and index 5 below has no external
        // behind it. Both give the null ID.
        local.localIdentifierInFile = 0;
        nothingID = Manager().LocalIdentifierToInstanceID(local);
        local.localSerializedFileIndex = 5;
        local.localIdentifierInFile = 1;
        unknownID = Manager().LocalIdentifierToInstanceID(local);
        Manager().InstanceIDToLocalIdentifier(selfID, self);
        Manager().InstanceIDToLocalIdentifier(shared, toShared);
        Manager().InstanceIDToLocalIdentifier(third, toThird);
        Manager().InstanceIDToLocalIdentifier(0, nothing);
    };
    ASSERT_NE(nullptr, Manager().LoadObject(IDOf(path, 1)));
    EXPECT_EQ(IDOf(path, 1), selfID);
    EXPECT_EQ(shared, sharedID);
    EXPECT_EQ(0, nothingID);
    EXPECT_EQ(0, unknownID);
    EXPECT_EQ(0, self.localSerializedFileIndex);
    EXPECT_EQ(1, self.localIdentifierInFile);
    EXPECT_EQ(1, toShared.localSerializedFileIndex);
    EXPECT_EQ(8, toShared.localIdentifierInFile);
    // A file the active one did not refer to becomes its next external.
    EXPECT_EQ(2, toThird.localSerializedFileIndex);
    EXPECT_EQ(4, toThird.localIdentifierInFile);
    // Translating the ID of third.assets changed the open file's list of externals. Index 2 of a
    // local identifier is slot 1 of this list, because index 0 is the file itself.
    ASSERT_EQ(2u, Open(path).stream->GetExternals().size());
    EXPECT_STREQ("third.assets", Open(path).stream->GetExternals()[1].pathName.c_str());
    EXPECT_EQ(0, nothing.localSerializedFileIndex);
    EXPECT_EQ(0, nothing.localIdentifierInFile);
}

// --- Streams --------------------------------------------------------------

TEST_F(PersistentManagerTest, TheDefaultResourcesPathInAnyCaseOpensAsABuiltinFile)
{
    SerializedFileWriterSettings settings;
    settings.typeTrees = false;
    settings.engineVersion = "1.0.0f1"; // no version check for the built-in file
    const std::string path = WriteAssets("builtin.resources", 1, settings);
    Manager().SetPathRemap("library/corva default resources", path.c_str());
    // The same key in other letters does not replace the first remapping. If it did, the open
    // below would look for a file that was never written.
    Manager().SetPathRemap("LIBRARY/CORVA DEFAULT RESOURCES", PathTo("ignored").c_str());

    const char* stored = "Library/Corva Default Resources";
    // GetSerializedFile looks up a path the manager already knows and does not insert it. Open
    // inserts the path first, which is why the same question gets an answer further down.
    SerializedFile* file = Manager().GetSerializedFile(stored);
    EXPECT_EQ(nullptr, file) << "not inserted yet";
    StreamNameSpace& stream = Open(stored);
    ASSERT_NE(nullptr, stream.stream);
    EXPECT_TRUE(stream.stream->IsBuiltinResourcesFile());
    EXPECT_EQ(0x1000100u, stream.stream->GetOpenFlags());
    Object* object = Manager().LoadObject(IDOf(stored, 1));
    ASSERT_NE(nullptr, object);
    // Objects from the built-in file get these hide flags on loading. The bit 0x1000000 checked
    // next is part of the stream's open flags and is passed on to the object's Transfer.
    EXPECT_EQ(0x3Fu, object->GetHideFlags());
    EXPECT_EQ(0x1000000u, g_LastReadFlags & 0x1000000u);
    EXPECT_EQ(stream.stream, Manager().GetSerializedFile(stored));

    // An empty target removes the remapping; the path then resolves as it is.
    Manager().SetPathRemap("Library/corva default RESOURCES", "");
    // The stream opened through the remapping has to be closed first, or the next Open would
    // return it without resolving the path again.
    Manager().CloseStream(stored, true);
    EXPECT_EQ(nullptr, Open(stored).stream);
}

TEST_F(PersistentManagerTest, CompanionImagesOfResGAndResAreLoadedButNotResS)
{
    const std::string path = WriteAssets("images.assets", 1);
    // The three companions differ in length, 3, 5 and 1 bytes, so the sizes below tell which file
    // went into which slot: .resG into 0 and .res into 1.
    WriteBytes({1, 2, 3}, "images.assets.resG");
    WriteBytes({4, 5, 6, 7, 8}, "images.assets.res");
    WriteBytes({9}, "images.assets.resS");
    const SerializedFile* file = Open(path).stream;
    ASSERT_NE(nullptr, file);
    ASSERT_NE(nullptr, file->GetResourceImage(0));
    ASSERT_NE(nullptr, file->GetResourceImage(1));
    EXPECT_EQ(3u, file->GetResourceImage(0)->GetSize());
    EXPECT_EQ(5u, file->GetResourceImage(1)->GetSize());
    EXPECT_EQ(8, file->GetResourceImage(1)->GetData()[4]);
    EXPECT_EQ(nullptr, file->GetResourceImage(2));
}

TEST_F(PersistentManagerTest, LoadErrorMessagesNameTheReason)
{
    std::vector<uint8_t> bytes;
    {
        SerializedFileWriter writer;
        // A writer without objects still produces a complete file, which serves as the valid base
        // for the two damaged copies.
        ASSERT_TRUE(writer.WriteToMemory(bytes));
    }
    std::vector<uint8_t> tooNew = bytes;
    // Changing this one byte to 18 gives a file refused for too high a version. With 1 the file is
    // refused too, but just the general message is left for it.
    tooNew[11] = 18;
    std::vector<uint8_t> invalid = bytes;
    invalid[11] = 1;
    const std::string good = WriteBytes(bytes, "good.assets");
    const std::string newer = WriteBytes(tooNew, "newer.assets");
    const std::string broken = WriteBytes(invalid, "broken.assets");

    EXPECT_STREQ("", Manager().GetLoadErrorMessage(good.c_str()).c_str());
    EXPECT_EQ("Failed to load '" + newer +
                  "' because its serialized file version is higher than what this version of Corva supports.",
              std::string(Manager().GetLoadErrorMessage(newer.c_str()).c_str()));
    EXPECT_EQ("Unknown error occurred while loading '" + broken + "'.",
              std::string(Manager().GetLoadErrorMessage(broken.c_str()).c_str()));
    // A missing file gives the same empty text as a good one, so an empty message does not prove
    // that a file can be loaded.
    EXPECT_STREQ("", Manager().GetLoadErrorMessage(PathTo("missing").c_str()).c_str());
}

TEST_F(PersistentManagerTest, AFileOf4GiBOrMoreIsRefusedAsTooLarge)
{
    const std::string path = PathTo("huge.assets");
    std::ofstream(path).close();
    std::error_code error;
    // Sets the size without writing data: 5 × 2^30 = 5368709120 bytes, above the limit of
    // 4294967295. Where the file system can't do this, the test is skipped rather than failed.
    std::filesystem::resize_file(path, uint64_t(5) << 30, error);
    if (error)
        GTEST_SKIP() << "no sparse 5 GiB file here: " << error.message();
    LogEntries log;
    StreamNameSpace& stream = Open(path);
    // The stream entry exists even though nothing was opened. It keeps the reason for the refusal
    // while its file pointer stays null.
    EXPECT_EQ(SerializedFile::kReadTooLarge, stream.openResult);
    EXPECT_EQ(nullptr, stream.stream);
    EXPECT_EQ(1u, log.Count("(5368709120 bytes) exceeds maximum. File name: " + path + ".  Serialized files over "));
    EXPECT_EQ(1u, log.Count("(4294967295 bytes) cannot be loaded by the player."));
    EXPECT_STREQ("", Manager().GetLoadErrorMessage(path.c_str()).c_str());
}

TEST_F(PersistentManagerTest, UnusedStreamsCloseAndReopenOnTheNextAccess)
{
    const std::string first = WriteAssets("first.assets", 1);
    const std::string second = WriteAssets("second.assets", 1);
    // Opens the first file by loading from it; the second is opened directly. Both count as unused
    // afterwards, since a live object does not hold its file open.
    Object* loaded = Manager().LoadObject(IDOf(first, 1));
    ASSERT_NE(nullptr, Open(second).stream);
    LogCapture console;
    Manager().UnloadUnusedStreams();
    EXPECT_EQ("Unloading 2 Unused Serialized files (Serialized files now loaded: 0)\n", console.Text());
    EXPECT_EQ(loaded, Live(IDOf(first, 1))) << "loaded objects stay";
    EXPECT_NE(nullptr, Open(first).stream) << "opened again";
}

TEST_F(PersistentManagerTest, KeptStreamsAreForgottenWhenTheyClose)
{
    const std::string path = WriteAssets("kept.assets", 1);
    ASSERT_NE(nullptr, Open(path).stream);
    Manager().SetStreamKept(path.c_str(), true);
    EXPECT_TRUE(Manager().IsStreamKept(path.c_str()));
    // Closing the stream also drops its kept mark, so a file opened later under this path does not
    // inherit it.
    Manager().CloseStream(path.c_str(), false);
    EXPECT_FALSE(Manager().IsStreamKept(path.c_str()));
    EXPECT_EQ(nullptr, Manager().GetSerializedFile(PathTo("never-seen").c_str()));
}
// One thread reads 200 objects while the main thread integrates them. They meet at the table of
// read objects, whose mutex the main thread takes without ever waiting for it.
TEST_F(PersistentManagerTest, TheMainThreadIntegratesWhatALoadingThreadReads)
{
    constexpr int kCount = 200;
    const std::string path = WriteAssets("threaded.assets", kCount);
    std::vector<int32_t> ids;
    for (int i = 1; i <= kCount; ++i)
        ids.push_back(IDOf(path, i));

    std::atomic<bool> done{false};
    std::thread loading(
        [&]
        {
            // The loading thread holds the manager's lock for the whole load. The main thread must
            // not ask for that lock in its loop, or it would stand still until everything was
            // read.
            Manager().Lock();
            Manager().LoadFileCompletely(path.c_str(), nullptr, nullptr, -1, false, nullptr);
            Manager().Unlock();
            done = true;
        });
    // Time-sliced integration: a busy mutex means "not this frame".
    size_t integrated = 0;
    // Bounds the loop, so that a lost object makes the test fail instead of hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (integrated < ids.size() && std::chrono::steady_clock::now() < deadline)
    {
        for (int32_t id : ids)
        {
            // The order of the two checks matters: a live object ends the condition before TryLock
            // is called, so no pass goes on to the next ID with the mutex held.
            if (Live(id) != nullptr || !Manager().GetThreadedObjectsMutex().TryLock())
                continue;
            // Null means that the object has not been read yet; a later pass tries it again. The
            // mutex has been released either way.
            if (Manager().IntegrateThreadedObject(id) != nullptr)
                ++integrated;
        }
        std::this_thread::yield();
    }
    // After the join no other thread writes to the after-load records, so they can be read below
    // without their mutex.
    loading.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(ids.size(), integrated);
    EXPECT_EQ(size_t(kCount), g_AfterLoadCalls.size());
    for (int i = 0; i < kCount; ++i)
    {
        Asset* asset = dynamic_cast<Asset*>(Live(ids[i]));
        ASSERT_NE(nullptr, asset);
        EXPECT_EQ((i + 1) * 10, asset->m_Value);
    }
    EXPECT_EQ(0u, Manager().GetThreadedObjectCount());
}
TEST_F(PersistentManagerTest, AGameObjectAndItsTransformLoadLinkedToEachOther)
{
    GameObject* made = CreateGameObject("Hero", "Transform", nullptr);
    ASSERT_NE(nullptr, made);
    made->GetTransformPtr()->SetLocalPosition(Vector3f(1, 2, 3));
    SerializedFileWriter writer;
    // The two objects refer to each other, and adding both under their identifiers lets the writer
    // store those references within the file.
    writer.AddObject(*made, 1);
    writer.AddObject(*made->GetTransformPtr(), 2);
    const std::string path = Write(writer, "hero.assets");
    // The originals go before the load, so what is found afterwards can only come from the file.
    DestroyGameObjectHierarchy(*made);

    ASSERT_EQ(0, Manager().LoadFileCompletelySync(path.c_str()));
    GameObject* gameObject = dynamic_cast<GameObject*>(Live(IDOf(path, 1)));
    Transform* transform = dynamic_cast<Transform*>(Live(IDOf(path, 2)));
    ASSERT_NE(nullptr, gameObject);
    ASSERT_NE(nullptr, transform);
    EXPECT_STREQ("Hero", gameObject->GetName());
    // The link must hold in both directions and point to the loaded objects themselves: the game
    // object lists this transform, and the transform names this game object.
    ASSERT_EQ(1, gameObject->GetComponentCount());
    EXPECT_EQ(transform, &gameObject->GetComponentAtIndex(0));
    EXPECT_EQ(gameObject, transform->GetGameObjectPtr());
    EXPECT_EQ(Vector3f(1, 2, 3), transform->GetLocalPosition());
    DestroyGameObjectHierarchy(*gameObject);
}

// A corrupt file whose transforms' father and children links disagree: they
// are mended before any hierarchy is built, every tree gets one hierarchy
// (none is left behind), and the file is reported once.
TEST_F(PersistentManagerTest, TransformLinksThatDisagreeAreMendedOnLoadAndReportedOnce)
{
    // 1 lists 2 (whose father is none), 4 twice, and not 3 (whose father it
    // is); 5 and 6 are each other's father and child.
    Transform* made[7] = {};
    SerializedFileWriter writer;
    // Slot 0 of the array stays empty so that the index of a transform equals its local identifier
    // in the file.
    for (int i = 1; i <= 6; ++i)
    {
        made[i] = &Make<Transform>();
        writer.AddObject(*made[i], i);
    }
    for (int child : {2, 4, 4})
        made[1]->GetChildrenInternal().push_back(made[child]);
    made[3]->SetFatherInternal(made[1]);
    made[4]->SetFatherInternal(made[1]);
    made[5]->SetFatherInternal(made[6]);
    made[5]->GetChildrenInternal().push_back(made[6]);
    made[6]->SetFatherInternal(made[5]);
    made[6]->GetChildrenInternal().push_back(made[5]);
    const std::string path = Write(writer, "links.assets");
    // The contradictory links were needed for the written file alone. They are cleared so that
    // destroying these transforms later does not meet them.
    for (int i = 1; i <= 6; ++i)
    {
        made[i]->SetFatherInternal(nullptr);
        made[i]->GetChildrenInternal().clear();
    }

    LogCapture console;
    ASSERT_EQ(0, Manager().LoadFileCompletelySync(path.c_str()));
    Transform* loaded[7] = {};
    for (int i = 1; i <= 6; ++i)
    {
        loaded[i] = dynamic_cast<Transform*>(Live(IDOf(path, i)));
        ASSERT_NE(nullptr, loaded[i]) << i;
    }

    EXPECT_EQ(nullptr, loaded[1]->GetParent());
    // The father links decide. From the stored list 2, 4, 4 the load drops 2, which has no father,
    // keeps 4 once, and appends 3, which names 1 as its father: the children are 4 and 3, in that
    // order.
    ASSERT_EQ(2u, loaded[1]->GetChildrenCount());
    EXPECT_EQ(loaded[4], &loaded[1]->GetChild(0));
    EXPECT_EQ(loaded[3], &loaded[1]->GetChild(1));
    EXPECT_EQ(nullptr, loaded[2]->GetParent());
    // The loop is broken at one of its two transforms.
    Transform* loopRoot = loaded[5]->GetParent() == nullptr ? loaded[5] : loaded[6];
    // Which of the two becomes the root is left open, so the test works out the roles first and
    // then checks the links from both ends.
    Transform* loopChild = loopRoot == loaded[5] ? loaded[6] : loaded[5];
    EXPECT_EQ(nullptr, loopRoot->GetParent());
    EXPECT_EQ(loopRoot, loopChild->GetParent());
    ASSERT_EQ(1u, loopRoot->GetChildrenCount());
    EXPECT_EQ(loopChild, &loopRoot->GetChild(0));
    EXPECT_EQ(0u, loopChild->GetChildrenCount());

    // Each tree has one hierarchy that holds exactly its transforms.
    for (int i = 1; i <= 6; ++i)
    {
        SCOPED_TRACE(i);
        Transform& root = loaded[i]->GetRoot();
        ASSERT_NE(nullptr, loaded[i]->GetHierarchy());
        EXPECT_EQ(root.GetHierarchy(), loaded[i]->GetHierarchy());
        EXPECT_EQ(0, root.GetHierarchyIndex());
        // The mended trees are {1, 3, 4}, {2} and {5, 6}, so their hierarchies hold 3, 1 and 2
        // elements. An element left over from the broken links would make the count too high.
        EXPECT_EQ(uint32_t(root.CountSubtree()), root.GetHierarchy()->GetElementCount());
        // The slot a transform believes it has in the hierarchy must point back to that same
        // transform.
        EXPECT_EQ(loaded[i], root.GetHierarchy()->transforms[loaded[i]->GetHierarchyIndex()]);
    }

    size_t reports = 0;
    for (const LogCapture::Line& line : console.lines)
        if (line.text.find("corrupt transform hierarchy") != std::string::npos)
        {
            ++reports;
            EXPECT_NE(std::string::npos, line.text.find("links.assets")) << line.text;
        }
    // The file has several faults, yet they give a single message, and it names the file.
    EXPECT_EQ(1u, reports) << console.Text();
}
} // namespace
