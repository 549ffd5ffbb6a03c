/*
 * Drives a load operation through its two halves: reading objects by instance ID on the loading
 * side, then making them live on the main thread within a time budget. Some tests let a preload
 * manager pump the operation until it is done. Others call Perform or IntegrateTimeSliced
 * directly, or fill the upload and object queues by hand to fix an exact state. Graphics is
 * replaced by the static FakeGraphics, whose sequences, pending uploads and procedural flags are
 * the inputs. Because that state outlives a test, the fixture resets it and installs the fake
 * services before each one.
 */
#include "Runtime/SceneManager/LoadOperation.h"

#include "Runtime/Serialization/PersistentManager.h"
#include "tests/Runtime/SceneManager/LoadOperationTestSupport.h"
#include "tests/Runtime/SceneManager/PreloadTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace PersistenceTest;
using LoadTest::FakeGraphics;

namespace
{
class LoadOperationTest : public Fixture
{
protected:
    void SetUp() override
    {
        LoadTest::EnsureTestClassesRegistered();
        Fixture::SetUp();
        FakeGraphics::Reset();
        SetLoadingGraphicsServices(&FakeGraphics::kServices);
    }
    void TearDown() override
    {
        // The manager stops first, so its loading thread is gone before the operations lose their
        // last reference here and before the graphics services are taken away.
        manager.Stop();
        for (LoadOperation* operation : operations)
            operation->Release();
        SetLoadingGraphicsServices(nullptr);
        Fixture::TearDown();
    }

    // The vector keeps the creation reference until TearDown, so the returned operation stays
    // valid even after a manager has completed it and dropped its own reference.
    LoadOperation& MakeLoad()
    {
        LoadOperation* operation = CORVA_NEW(LoadOperation, kMemDefault)(kMemDefault);
        operations.push_back(operation);
        return *operation;
    }

    // Stores the assets under file IDs 1 to count with ten times the ID as value. Index i of the
    // result therefore belongs to file ID i + 1 and value 10 * (i + 1).
    std::vector<int32_t> WriteAssets(const std::string& name, int count)
    {
        SerializedFileWriter writer;
        for (int i = 1; i <= count; ++i)
        {
            Asset& asset = Make<Asset>();
            asset.m_Value = i * 10;
            writer.AddObject(asset, i);
        }
        const std::string path = Write(writer, name);
        std::vector<int32_t> ids;
        for (int i = 1; i <= count; ++i)
            ids.push_back(IDOf(path, i));
        return ids;
    }

    PreloadManager manager;
    std::vector<LoadOperation*> operations;
};

// The first two flags are the input and the last two the queues expected to be filled. A pending
// upload sends any class to the upload queue, a texture without one goes to the object queue, and
// another object without one goes to neither.
struct HookCase
{
    const char* name;
    bool texture;
    bool pendingUpload;
    bool inUploadQueue;
    bool inObjectQueue;
};

class LoadOperationHookTest : public LoadOperationTest, public testing::WithParamInterface<HookCase>
{
};

TEST_P(LoadOperationHookTest, TheProducedObjectGoesWhereItsClassAndUploadSay)
{
    const HookCase& c = GetParam();
    Object* object =
        c.texture ? static_cast<Object*>(&Make<LoadTest::TestTexture>()) : static_cast<Object*>(&Make<Asset>());
    if (c.pendingUpload)
        FakeGraphics::pendingUploads.insert(object->GetInstanceID());
    // Gives the first command a recognisable sequence, so the entry checked below must have
    // recorded 41 when the object was produced.
    FakeGraphics::currentSequence[0] = 41;
    LoadOperation& operation = MakeLoad();
    LoadOperation::ObjectProduced(object, &operation);

    EXPECT_EQ(c.inUploadQueue, !operation.GetUploadQueue().IsEmpty());
    EXPECT_EQ(c.inObjectQueue, !operation.GetObjectQueue().IsEmpty());
    if (c.inUploadQueue)
    {
        // Peek hands out untyped memory, so the cast must name the queue's element type: an
        // UploadEntry here, a bare int32_t instance ID in the object queue.
        const auto* entry = static_cast<const LoadOperation::UploadEntry*>(operation.GetUploadQueue().Peek());
        EXPECT_EQ(&FakeGraphics::commands[0], entry->command);
        EXPECT_EQ(41u, entry->sequence);
        EXPECT_EQ(object->GetInstanceID(), entry->instanceID);
    }
    if (c.inObjectQueue)
    {
        EXPECT_EQ(object->GetInstanceID(), *static_cast<const int32_t*>(operation.GetObjectQueue().Peek()));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadOperationHookTest,
                         testing::Values(HookCase{"TextureUploading", true, true, true, false},
                                         HookCase{"Texture", true, false, false, true},
                                         HookCase{"OtherUploading", false, true, true, false},
                                         HookCase{"Other", false, false, false, false}),
                         [](const testing::TestParamInfo<HookCase>& info) { return info.param.name; });

TEST_F(LoadOperationTest, LoadsOnTheLoadingThreadAndIntegratesOnTheMainThread)
{
    const std::vector<int32_t> ids = WriteAssets("load.assets", 6);
    LoadOperation& operation = MakeLoad();
    operation.GetInstanceIDs().assign(ids.begin(), ids.end());
    std::vector<float> progressWhileReading;
    // Samples the progress from inside each read, on the loading thread. The vector is only
    // examined after the operation is done, when no read can still append to it.
    g_DuringRead = [&](Object&) { progressWhileReading.push_back(operation.GetProgress()); };
    FakeGraphics::proceduralExists = true;

    manager.AddOperation(&operation);
    ASSERT_TRUE(UpdateUntilDone(manager, operation));
    // The hook captures locals by reference and is global, so it must be cleared before they go
    // out of scope.
    g_DuringRead = nullptr;
    EXPECT_FLOAT_EQ(1.0f, operation.GetProgress());
    EXPECT_EQ(1, FakeGraphics::loadCounter.load());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        ASSERT_NE(nullptr, Live(ids[i]));
        EXPECT_EQ(int32_t(10 * (i + 1)), static_cast<Asset*>(Live(ids[i]))->m_Value);
    }
    EXPECT_TRUE(operation.GetInstanceIDs().empty());
    // Completion freed the queues' chunks.
    EXPECT_EQ(0u, operation.GetObjectQueue().GetChunkCount());
    EXPECT_EQ(0u, operation.GetUploadQueue().GetChunkCount());

    // Reading covers the first 0.9 of the progress, and the object being read already counts. With
    // six objects the first read sees 0.15, the third 0.45 and the last 0.9; the rest is added
    // later.
    ASSERT_EQ(ids.size(), progressWhileReading.size());
    for (size_t i = 0; i < progressWhileReading.size(); ++i)
        EXPECT_NEAR(0.9f * float(i + 1) / float(ids.size()), progressWhileReading[i], 1e-5f) << i;
}

class LoadOperationOrderTest : public LoadOperationTest, public testing::WithParamInterface<bool>
{
};

// Requests go to the persistent manager in the given order unless the
// operation lets it sort them by file and position.
TEST_P(LoadOperationOrderTest, KeepOrderDecidesWhetherTheRequestsAreSorted)
{
    const bool keepOrder = GetParam();
    std::vector<int32_t> ids = WriteAssets("order.assets", 3);
    // The request order is now the reverse of the file order, so the two modes give different
    // results: 30, 20, 10 when kept and 10, 20, 30 when sorted.
    std::reverse(ids.begin(), ids.end());
    LoadOperation& operation = MakeLoad();
    operation.GetInstanceIDs().assign(ids.begin(), ids.end());
    operation.SetKeepOrder(keepOrder);
    std::vector<int32_t> readValues;
    g_DuringRead = [&](Object& object) { readValues.push_back(static_cast<Asset&>(object).m_Value); };
    // Runs the loading half on the test's own thread, so the hook's values arrive in plain call
    // order without a manager.
    operation.Perform();
    g_DuringRead = nullptr;
    EXPECT_EQ(keepOrder ? (std::vector<int32_t>{30, 20, 10}) : (std::vector<int32_t>{10, 20, 30}), readValues);
    EXPECT_TRUE(SpinUntil([&] { return operation.IntegrateTimeSliced(50); }));
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadOperationOrderTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "KeepOrder" : "Sorted"; });

TEST_F(LoadOperationTest, AnEmptyLoadCompletesAtOnceWithProgressOne)
{
    LoadOperation& operation = MakeLoad();
    // With no requests there is no per-object step that could advance the progress, so Perform
    // itself has to end at 1.
    operation.Perform();
    EXPECT_FLOAT_EQ(1.0f, operation.GetProgress());
    EXPECT_TRUE(operation.IntegrateTimeSliced(4));
}

TEST_F(LoadOperationTest, MissingAndCorruptFilesCompleteWithWhatCouldBeRead)
{
    const std::vector<int32_t> good = WriteAssets("good.assets", 2);
    // One path is never written and the other holds 64 bytes that are no serialized file. Both
    // requests must still count as handled, or the progress would stop short of 1 and the update
    // loop would not finish.
    const std::string corrupt = WriteBytes(std::vector<uint8_t>(64, 0xCD), "corrupt.assets");
    LoadOperation& operation = MakeLoad();
    operation.GetInstanceIDs().assign(good.begin(), good.end());
    operation.GetInstanceIDs().push_back(IDOf(PathTo("missing.assets"), 1));
    operation.GetInstanceIDs().push_back(IDOf(corrupt, 1));
    LogCapture capture;
    manager.AddOperation(&operation);
    ASSERT_TRUE(UpdateUntilDone(manager, operation));
    EXPECT_FLOAT_EQ(1.0f, operation.GetProgress());
    EXPECT_NE(nullptr, Live(good[0]));
    EXPECT_NE(nullptr, Live(good[1]));
}

TEST_F(LoadOperationTest, ARunningUploadStopsBothQueuesForTheFrame)
{
    const std::vector<int32_t> ids = WriteAssets("upload.assets", 3);
    // Reads the objects but leaves them waiting for integration. The next check proves that, so
    // any object found live later was made so by the operation.
    Manager().LoadObjects(ids.data(), int32_t(ids.size()), nullptr, false);
    ASSERT_EQ(nullptr, Live(ids[0]));
    LoadOperation& operation = MakeLoad();
    // The first upload is running, the second has finished.
    FakeGraphics::currentSequence[0] = 5;
    FakeGraphics::currentSequence[1] = 9;
    // An upload is finished once its command's current sequence has passed the recorded one. Here
    // 5 against 5 is still running, while 9 against 8 is finished; raising the first command to 6
    // later releases it.
    const LoadOperation::UploadEntry running = {&FakeGraphics::commands[0], 5, ids[0]};
    const LoadOperation::UploadEntry finished = {&FakeGraphics::commands[1], 8, ids[1]};
    operation.GetUploadQueue().Push(&running);
    operation.GetUploadQueue().Push(&finished);
    operation.GetObjectQueue().Push(&ids[2]);

    EXPECT_FALSE(operation.IntegrateTimeSliced(50));
    EXPECT_EQ(nullptr, Live(ids[0]));
    EXPECT_EQ(nullptr, Live(ids[1])) << "waits behind the running upload";
    EXPECT_EQ(nullptr, Live(ids[2])) << "the object queue waits too";

    FakeGraphics::currentSequence[0] = 6;
    EXPECT_TRUE(operation.IntegrateTimeSliced(50));
    for (int32_t id : ids)
        EXPECT_NE(nullptr, Live(id));
}

TEST_F(LoadOperationTest, IntegrationGivesUpForTheFrameWhenTheLoadingSideHoldsTheMutex)
{
    const std::vector<int32_t> ids = WriteAssets("locked.assets", 1);
    Manager().LoadObjects(ids.data(), 1, nullptr, false);
    LoadOperation& operation = MakeLoad();
    operation.GetObjectQueue().Push(&ids[0]);

    TestEvent locked, release;
    std::thread holder(
        [&]
        {
            // The mutex is taken on a second thread, because the contention has to come from
            // outside the integrating thread. The two events make the order certain: locked before
            // the first step, released after it.
            Manager().GetThreadedObjectsMutex().Lock();
            locked.Set();
            release.Wait();
            Manager().GetThreadedObjectsMutex().Unlock();
        });
    ASSERT_TRUE(locked.Wait());
    // The step must return false instead of waiting. A blocking lock would hang here, since the
    // holder is only released further down.
    EXPECT_FALSE(operation.IntegrateTimeSliced(50));
    EXPECT_FALSE(operation.GetObjectQueue().IsEmpty());
    EXPECT_EQ(nullptr, Live(ids[0]));
    release.Set();
    // Joining guarantees that the mutex is free again, so the next step has no excuse to give up.
    holder.join();
    EXPECT_TRUE(operation.IntegrateTimeSliced(50));
    EXPECT_NE(nullptr, Live(ids[0]));
}

TEST_F(LoadOperationTest, ABusyProceduralSystemKeepsAnEmptyLoadUnfinished)
{
    LoadOperation& operation = MakeLoad();
    FakeGraphics::proceduralExists = true;
    FakeGraphics::proceduralBusy = true;
    EXPECT_FALSE(operation.IntegrateTimeSliced(4));
    FakeGraphics::proceduralBusy = false;
    EXPECT_TRUE(operation.IntegrateTimeSliced(4));

    // Every integration step lets a busy system work its queue.
    FakeGraphics::proceduralBusy = true;
    // The manager has no operations at this point, yet the step still updates the procedural
    // queue. The count of one also shows that the direct integration calls above did not touch it.
    manager.IntegrateStep(0, 4);
    EXPECT_EQ(1, FakeGraphics::queueUpdates.load());
}

TEST_F(LoadOperationTest, TheUnloadOperationKeepsTheLoadingThreadIdleUntilTheCollectionRan)
{
    Asset& unused = Make<Asset>();
    const int32_t unusedID = unused.GetInstanceID();
    OperationLog log;
    TestOperation* next = CORVA_NEW(TestOperation, kMemDefault)(log, "next");
    // The collection ran (and deleted the unused asset) before the thread went on.
    bool collectedWhenNextPerformed = false;
    LogCapture capture;
    // Holding the gate keeps the loading thread from choosing until both operations are queued and
    // the step below has run.
    GetPreloadManager().GetGateMutex().Lock();
    UnloadUnusedAssetsOperation* unload = UnloadUnusedAssetsOperation::UnloadUnusedAssets(false);
    next->duringPerform = [&](TestOperation&)
    { collectedWhenNextPerformed = GetObjectTable()->Find(unusedID) == nullptr; };
    GetPreloadManager().AddOperation(next);
    // One reference belongs to the queue and one to the caller, which is why the test releases the
    // operation at the end.
    EXPECT_EQ(2, unload->GetRefCount());
    GetPreloadManager().IntegrateStep(0, 0);
    GetPreloadManager().GetGateMutex().Unlock();

    ASSERT_TRUE(UpdateUntilDone(GetPreloadManager(), *next));
    EXPECT_TRUE(unload->IsDone());
    EXPECT_TRUE(collectedWhenNextPerformed);
    EXPECT_FLOAT_EQ(1.0f, unload->GetProgress());
    EXPECT_EQ(nullptr, Live(unusedID)) << "the collection ran";
    EXPECT_NE(std::string::npos, capture.Text().find("Unloading "));
    // Ends the global manager before the references are dropped and before the locals captured by
    // the perform hook go out of scope.
    DestroyPreloadManager();
    unload->Release();
    next->Release();
}
} // namespace
