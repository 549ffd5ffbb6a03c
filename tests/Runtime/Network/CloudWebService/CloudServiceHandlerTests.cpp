/*
 * Exercises the cloud service handler from creation through its manager to shutdown: folder
 * set-up, file access, asynchronous reads, downloads and the job scheduler beneath them. Most
 * tests use the CloudServiceTest fixture and check the results on disk, at a local HTTP server or
 * in a RecordingClient set as the handler's listener. Work finishes in two ways, so there are two
 * ways to wait: scheduler jobs are drained, while downloads are pumped until the handler's
 * download count reaches zero. Checks on results come after that wait.
 */
#include "Runtime/Network/CloudWebService/CloudServiceHandler.h"

#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Network/CloudWebService/CloudServiceTestSupport.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace CloudServiceTests
{
namespace
{
using WebTests::Answer;
using WebTests::PumpUntil;
using WebTests::Routed;

// What the handler told its client, and on which thread.
class RecordingClient : public ICloudServiceHandlerListener
{
public:
    void OnConfigDownloaded(const core::string& tag) override
    {
        // File reads are reported from the scheduler's thread while the test owns the lists, so
        // both callbacks and the tests that look at the lists take this mutex.
        std::lock_guard<std::mutex> lock(mutex);
        tags.push_back(tag.c_str());
    }
    void OnFileRead(const core::string& fileName, const core::string& content, bool read) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The thread is noted inside the callback because it cannot be found out later. The
        // strings are copied, so the record does not depend on the arguments after the call.
        reads.push_back({fileName.c_str(), content.c_str(), read, CurrentThreadIsMainThread()});
    }

    struct Read
    {
        std::string name;
        std::string content;
        bool read;
        bool onMainThread;
    };
    std::mutex mutex;
    std::vector<std::string> tags;
    std::vector<Read> reads;
};

// Follows the reference count of one handler. Asking for it twice gives the same pointer and
// leaves the count at 1, so a lookup adds no reference. AddRef and Release go to 2 and back to 1
// with both handlers still listed; the next Release reaches 0 and takes the handler out of both
// counts.
TEST_F(CloudServiceTest, OnlyAnalyticsAndEditorHaveAHandlerAndTheLastReleaseRemovesIt)
{
    for (uint32_t type : {0u, 3u, 7u})
        EXPECT_EQ(nullptr, m_Manager->GetCloudServiceHandler(type)) << type;
    CloudServiceHandler* analytics = m_Manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    ASSERT_NE(nullptr, analytics);
    EXPECT_EQ(analytics, m_Manager->GetCloudServiceHandler(kCloudServiceAnalytics));
    EXPECT_STREQ("Analytics", analytics->GetTypeName().c_str());
    EXPECT_EQ(1, analytics->GetReferenceCount());
    CloudServiceHandler* editor = m_Manager->GetCloudServiceHandler(kCloudServiceEditor);
    ASSERT_NE(nullptr, editor);
    EXPECT_STREQ("Editor", editor->GetTypeName().c_str());
    EXPECT_EQ(2u, m_Manager->GetHandlerCount());

    ASSERT_TRUE(analytics->Initialize(Text("game"), 0));
    EXPECT_EQ(1u, m_Manager->GetInitializedCount());
    analytics->AddRef();
    analytics->Release();
    EXPECT_EQ(2u, m_Manager->GetHandlerCount());
    analytics->Release();
    EXPECT_EQ(1u, m_Manager->GetHandlerCount());
    EXPECT_EQ(0u, m_Manager->GetInitializedCount());
    // A new one takes its place.
    CloudServiceHandler* again = m_Manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    ASSERT_NE(nullptr, again);
    // A new handler could be given the old one's address, so the test tells it apart by its
    // uninitialized state and does not compare pointers.
    EXPECT_FALSE(again->IsInitialized());
    again->Release();
    editor->Release();
    EXPECT_EQ(0u, m_Manager->GetHandlerCount());
}

TEST_F(CloudServiceTest, InitializeMakesTheArchiveFolderAndStartsOneNamedWorker)
{
    CloudServiceHandler* handler = NewHandler("game");
    const std::string root = Base() + "/Corva/game/Analytics";
    EXPECT_EQ(root, handler->GetRootFolder().c_str());
    EXPECT_TRUE(std::filesystem::is_directory(root + "/ArchivedEvents"));
    const Thread* worker = handler->GetScheduler().GetWorker();
    ASSERT_NE(nullptr, worker);
    EXPECT_STREQ("CloudJobScheduler", worker->GetName());
    EXPECT_EQ(CloudJobScheduler::kTemporaryAllocatorSize, worker->GetTemporaryAllocatorSize());

    // A second call changes nothing.
    EXPECT_FALSE(handler->Initialize(Text("other"), CloudServiceHandler::kDeleteRootFirst));
    // The refused call asked for another name and for the root to be deleted. The old name, the
    // same worker and the absence of an "other" folder show that it was turned down before it had
    // any effect.
    EXPECT_STREQ("game", handler->GetClientName().c_str());
    EXPECT_EQ(worker, handler->GetScheduler().GetWorker());
    EXPECT_FALSE(Exists(Base() + "/Corva/other"));

    EXPECT_TRUE(handler->Shutdown());
    EXPECT_EQ(nullptr, handler->GetScheduler().GetWorker());
    EXPECT_FALSE(handler->Shutdown());
}

TEST_F(CloudServiceTest, TheCachesFolderStandsInAndTheFlagsDeleteFirst)
{
    // With no persistent path the root falls under the caches folder. The static is shared, so it
    // is put back before the cases below, and only EXPECT checks stand in between, so a failed
    // check cannot leave the test early with the path still empty.
    const std::string persistent = s_Persistent;
    s_Persistent.clear();
    CloudServiceHandler* handler = NewHandler("game");
    EXPECT_EQ(s_Caches + "/Corva/game/Analytics", handler->GetRootFolder().c_str());
    handler->Shutdown();
    s_Persistent = persistent;

    const std::string root = Base() + "/Corva/game/Analytics";
    // The archive lies inside the root, so deleting the root removes both files, while deleting
    // the archive removes only the event file and leaves kept.txt.
    struct Case
    {
        uint32_t flags;
        bool rootFileStays;
        bool archiveFileStays;
    } cases[] = {
        {0, true, true},
        {CloudServiceHandler::kDeleteArchiveFirst, true, false},
        {CloudServiceHandler::kDeleteRootFirst, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        // Both files are written again for each case because the case before may have deleted
        // them. The same handler is initialized each time, which works because every pass ends
        // with Shutdown.
        std::filesystem::create_directories(root + "/ArchivedEvents/1.0");
        WriteWhole(root + "/kept.txt", "k");
        WriteWhole(root + "/ArchivedEvents/1.0/e", "{}\n");
        ASSERT_TRUE(handler->Initialize(Text("game"), c.flags));
        EXPECT_EQ(c.rootFileStays, Exists(root + "/kept.txt"));
        EXPECT_EQ(c.archiveFileStays, Exists(root + "/ArchivedEvents/1.0/e"));
        // The archive folder has to exist after each start, also when the flags have just deleted
        // it.
        EXPECT_TRUE(std::filesystem::is_directory(root + "/ArchivedEvents"));
        handler->Shutdown();
    }
}

TEST_F(CloudServiceTest, AClientNameThatIsNoPlainFolderNameIsRefused)
{
    CloudServiceHandler* handler = m_Manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    m_Handlers.push_back(handler);
    for (const char* name : {"", ".", "..", "a/b", "/abs", "../up"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(handler->Initialize(Text(name), 0));
        EXPECT_FALSE(handler->IsInitialized());
    }
    // None of the refused names may leave even the parent folder behind.
    EXPECT_FALSE(Exists(Base() + "/Corva"));
    // A name that merely begins with two dots is an ordinary folder name and is accepted. It also
    // shows that earlier refusals do not stop the handler from being initialized later.
    EXPECT_TRUE(handler->Initialize(Text("..game"), 0));
}

TEST_F(CloudServiceTest, EveryOperationIsRefusedBeforeInitialize)
{
    CloudServiceHandler* handler = m_Manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    m_Handlers.push_back(handler);
    // Filled beforehand, so the check after the refused read shows that the output was left alone.
    core::string out("untouched");
    WebRequestRestHeaderMap headers;
    EXPECT_FALSE(handler->WriteFile(Text("a"), "x", 1));
    EXPECT_FALSE(handler->ReadFile(Text("a"), out));
    EXPECT_STREQ("untouched", out.c_str());
    EXPECT_FALSE(handler->ReadFileAsync(Text("a")));
    EXPECT_FALSE(handler->DownloadFile(Text("a"), Text("http://127.0.0.1:1/"), headers, Text("")));
    EXPECT_FALSE(handler->Flush());
    EXPECT_FALSE(handler->ConfigureDispatcher(DispatchConfig(), headers));
    EXPECT_FALSE(handler->StartEventHandler(Text("{}"), 10, 0));
    EventRecord* record = EventRecord::Create(Text("{}"));
    EXPECT_FALSE(handler->QueueEvent(record));
    // A refused event stays with the caller: the count is still the 1 from Create, so the test has
    // to release it itself.
    EXPECT_EQ(1, record->GetReferenceCount());
    record->Release();
    EXPECT_FALSE(handler->Shutdown());
}

TEST(CloudJobSchedulerTest, RunsItsJobsOneAtATimeInOrder)
{
    CloudJobScheduler scheduler;
    // Before Start there is nothing to stop and no job is accepted, and a second Start is refused
    // while the first is in force.
    EXPECT_FALSE(scheduler.Stop());
    EXPECT_FALSE(scheduler.ScheduleJob([](void*) {}, nullptr));
    ASSERT_TRUE(scheduler.Start());
    EXPECT_FALSE(scheduler.Start());

    struct Log
    {
        std::atomic<int> running{0};
        std::atomic<bool> overlapped{false};
        std::mutex mutex;
        std::vector<int> order;
    } log;
    struct Job
    {
        Log* log;
        int index;
    };
    std::vector<Job> jobs;
    // The list is completed before any job is scheduled, because scheduling passes the address of
    // an element and growth of the vector would move the elements.
    for (int i = 0; i < 200; ++i)
        jobs.push_back({&log, i});
    for (Job& job : jobs)
        ASSERT_TRUE(scheduler.ScheduleJob(
            [](void* data)
            {
                Job* job = static_cast<Job*>(data);
                // fetch_add returns the value from before the addition. A job that runs alone sees
                // 0; one that starts while another is still inside sees 1 and sets the flag.
                if (job->log->running.fetch_add(1) != 0)
                    job->log->overlapped.store(true);
                {
                    // Needed in case the scheduler fails the test: overlapping jobs would then be
                    // reported as an overlap and not damage the vector.
                    std::lock_guard<std::mutex> lock(job->log->mutex);
                    job->log->order.push_back(job->index);
                }
                job->log->running.fetch_sub(1);
            },
            &job));
    // Stopping runs what is queued first.
    EXPECT_TRUE(scheduler.Stop());
    EXPECT_FALSE(log.overlapped.load());
    // The order is read without the mutex because Stop has already run the whole queue. The size
    // is asserted first, since the loop below indexes 200 elements.
    ASSERT_EQ(200u, log.order.size());
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(i, log.order[i]);
    EXPECT_FALSE(scheduler.IsRunning());
}

TEST_F(CloudServiceTest, FilesAreWrittenWholeAndReadBack)
{
    CloudServiceHandler* handler = NewHandler();
    const std::string root = handler->GetRootFolder().c_str();
    const std::string longer = "the first and longer content";
    // The folders sub and dir do not exist yet, so the write has to create them.
    ASSERT_TRUE(handler->WriteFile(Text("sub/dir/file.txt"), longer.data(), longer.size()));
    EXPECT_EQ(longer, ReadWhole(root + "/sub/dir/file.txt"));
    // Shorter than the 28 characters written before. If the old file were not cut to the new
    // length, its tail would follow "short".
    ASSERT_TRUE(handler->WriteFile(Text("sub/dir/file.txt"), "short", 5));
    EXPECT_EQ("short", ReadWhole(root + "/sub/dir/file.txt"));

    core::string out;
    EXPECT_TRUE(handler->ReadFile(Text("sub/dir/file.txt"), out));
    EXPECT_STREQ("short", out.c_str());

    WriteWhole(root + "/empty", "");
    // An empty file is reported as a failed read, just like a missing one, and in both cases the
    // caller's string keeps its text.
    core::string kept("kept");
    EXPECT_FALSE(handler->ReadFile(Text("empty"), kept));
    EXPECT_STREQ("kept", kept.c_str());
    EXPECT_FALSE(handler->ReadFile(Text("missing"), kept));
    EXPECT_STREQ("kept", kept.c_str());
    // A folder cannot be written as a file.
    EXPECT_FALSE(handler->WriteFile(Text("sub"), "x", 1));
}

TEST_F(CloudServiceTest, EveryFileTheServiceMakesCarriesItsFlags)
{
    CloudServiceHandler* handler = NewHandler();
    const std::string root = handler->GetRootFolder().c_str();
    FlagRecordingFolder recording(root);
    // Mounted over the root before the first write so that it sees every file being made. It is a
    // local object, so it has to be unmounted before the test ends or the file system would be
    // left with a dead pointer.
    ASSERT_TRUE(GetFileSystem()->Mount(&recording));
    EXPECT_TRUE(handler->WriteFile(Text("written.txt"), "x", 1));
    DataBlock block;
    block.SetFolder(handler->GetArchiveFolder());
    block.SetHeader(Text("{}"));
    block.SetTag(Text("2"));
    EventRecord* record = EventRecord::Create(Text("{}"));
    block.AddEvent(record);
    // Gives up the reference from Create before the block is saved, so Save cannot rely on the
    // test to keep the event alive.
    record->Release();
    EXPECT_TRUE(block.Save());
    block.WriteMarker(block.GetName());
    GetFileSystem()->Unmount(&recording);
    const std::string folder = "/ArchivedEvents/" + std::string(block.GetName().c_str());
    const std::vector<std::string> expected = {"/written.txt 10 10", folder + "/s 10 10", folder + "/g 10 10",
                                               folder + "/e 10 10", folder + "/d 10 10"};
    // Vectors are compared element by element, so this fixes the order of the files as well as
    // their flags.
    EXPECT_EQ(expected, recording.Flagged());
}

TEST_F(CloudServiceTest, AnAsynchronousReadAnswersOnTheSchedulerThreadAlsoWhenItFails)
{
    CloudServiceHandler* handler = NewHandler();
    RecordingClient client;
    handler->SetListener(&client);
    ASSERT_TRUE(handler->WriteFile(Text("config.json"), "{\"a\":1}", 7));
    ASSERT_TRUE(handler->ReadFileAsync(Text("config.json")));
    ASSERT_TRUE(handler->ReadFileAsync(Text("missing.json")));
    // Drained before the lock is taken. With the lock held, the read callback would wait for the
    // mutex while the test waited for the callback.
    DrainScheduler(handler->GetScheduler());
    std::lock_guard<std::mutex> lock(client.mutex);
    ASSERT_EQ(2u, client.reads.size());
    EXPECT_EQ("config.json", client.reads[0].name);
    EXPECT_EQ("{\"a\":1}", client.reads[0].content);
    EXPECT_TRUE(client.reads[0].read);
    EXPECT_FALSE(client.reads[0].onMainThread);
    // The failed read still produces an answer with its file name, in its place after the first,
    // so a client is not left waiting.
    EXPECT_EQ("missing.json", client.reads[1].name);
    EXPECT_FALSE(client.reads[1].read);
}

TEST_F(CloudServiceTest, DownloadsGoOneAfterAnotherAndTellTheClientTheirTag)
{
    // Declared before the server and so destroyed after it, because the server's answer uses the
    // gate by reference.
    WebTests::Gate firstMayEnd;
    LocalHTTPServer server(Routed({
        {"/first",
         [&](const RecordedRequest&)
         {
             // Holds the first download open. The limit of 20 seconds keeps the server from
             // waiting forever if the test returns before it signals.
             firstMayEnd.WaitFor(20.0);
             return Answer(200, "first body", {{"ETag", "\"v1\""}});
         }},
        {"/second", [](const RecordedRequest& request) { return Answer(200, "posted " + request.body); }},
    }));
    CloudServiceHandler* handler = NewHandler();
    RecordingClient client;
    handler->SetListener(&client);
    const std::string root = handler->GetRootFolder().c_str();
    WebRequestRestHeaderMap headers;
    headers.Set(Text("X-Client"), Text("game"), true);
    ASSERT_TRUE(handler->DownloadFile(Text("cache/first.txt"), Text(server.URL("/first")), headers, Text("")));
    // The last argument decides the request: empty text gives a GET without a body, as for the
    // first file, and any text here is sent as the body of a POST.
    ASSERT_TRUE(handler->DownloadFile(Text("second.txt"), Text(server.URL("/second")), headers, Text("query")));
    // The count covers the download in progress as well as the one still waiting.
    EXPECT_EQ(2u, handler->GetDownloadCount());
    ASSERT_TRUE(server.WaitForRequests(1, 20.0));
    // The second waits for the first.
    EXPECT_EQ(1u, server.RequestCount());
    firstMayEnd.Signal();

    ASSERT_TRUE(PumpUntil([&] { return handler->GetDownloadCount() == 0; }));
    EXPECT_EQ("first body", ReadWhole(root + "/cache/first.txt"));
    EXPECT_EQ("posted query", ReadWhole(root + "/second.txt"));
    const std::vector<RecordedRequest> sent = server.Requests();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("GET", sent[0].method);
    EXPECT_EQ("", sent[0].body);
    EXPECT_EQ("POST", sent[1].method);
    EXPECT_EQ("query", sent[1].body);
    for (const RecordedRequest& request : sent)
    {
        // Asserted first because the next line dereferences the header.
        ASSERT_NE(nullptr, request.Header("X-Client"));
        EXPECT_EQ("game", *request.Header("X-Client"));
    }
    std::lock_guard<std::mutex> lock(client.mutex);
    // The tag is passed on with its quotes, exactly as the server sent it. The second answer has
    // no ETag, and the client is still told, with an empty tag.
    EXPECT_EQ((std::vector<std::string>{"\"v1\"", ""}), client.tags);
}

TEST_F(CloudServiceTest, AFailedDownloadIsDroppedWithoutATagAndTheNextStarts)
{
    LocalHTTPServer server(Routed({
        {"/gone", [](const RecordedRequest&) { return Answer(404, "no"); }},
        {"/next", [](const RecordedRequest&) { return Answer(200, "next"); }},
    }));
    CloudServiceHandler* handler = NewHandler();
    RecordingClient client;
    handler->SetListener(&client);
    WebRequestRestHeaderMap headers;
    ASSERT_TRUE(handler->DownloadFile(Text("a"), Text(server.URL("/gone")), headers, Text("")));
    ASSERT_TRUE(handler->DownloadFile(Text("b"), Text(server.URL("/next")), headers, Text("")));
    ASSERT_TRUE(PumpUntil([&] { return handler->GetDownloadCount() == 0; }));
    EXPECT_EQ(2u, server.RequestCount());
    std::lock_guard<std::mutex> lock(client.mutex);
    // Two requests were made but one tag arrived: the 404 is not reported through this callback,
    // and the successful answer without an ETag gives the empty string.
    EXPECT_EQ((std::vector<std::string>{""}), client.tags);
}

TEST_F(CloudServiceTest, ShutdownAbortsADownloadInFlightAndEmptiesTheList)
{
    WebTests::Gate rest;
    // The answer stops partway until the gate is signalled, so the first download is still open
    // when Shutdown is called.
    LocalHTTPServer server(WebTests::Answering(WebTests::HalfABody(rest)));
    CloudServiceHandler* handler = NewHandler();
    const std::string root = handler->GetRootFolder().c_str();
    WebRequestRestHeaderMap headers;
    ASSERT_TRUE(handler->DownloadFile(Text("big.bin"), Text(server.URL("/big")), headers, Text("")));
    ASSERT_TRUE(handler->DownloadFile(Text("queued.bin"), Text(server.URL("/queued")), headers, Text("")));
    // Recorded before the server answers, which it does in part only.
    ASSERT_TRUE(server.WaitForRequests(1, 20.0));
    EXPECT_TRUE(handler->Shutdown());
    EXPECT_EQ(0u, handler->GetDownloadCount());
    // Lets the server finish its answer once the handler has shut down. The request count then
    // shows that the queued download was never sent.
    rest.Signal();
    EXPECT_EQ(1u, server.RequestCount());
    // This form of file_size throws if the file is missing, so the check also requires that the
    // partial file is still there after the abort.
    EXPECT_LT(std::filesystem::file_size(root + "/big.bin"), 100000u);
}
} // namespace
} // namespace CloudServiceTests
