/*
 * Runs the dispatcher against a local HTTP server and checks which requests it sends for the
 * blocks in an archive, and when. Most tests save blocks straight to disk, configure the
 * dispatcher, which makes it scan the archive, and pump until the archive is empty or the
 * dispatcher waits. Blocks saved after that need a Flush to be found. Retry waits are measured on
 * the test clock, so a wait ends only when a test moves sinceStartup and flushes. The tests
 * without a fixture check the request bodies, the choice of form and the event JSON without any
 * server.
 */
#include "Runtime/Network/CloudWebService/DataDispatcher.h"

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Hashing/SpookyHash.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Network/CloudWebService/CloudServiceEvent.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Network/CloudWebService/CloudServiceTestSupport.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace CloudServiceTests
{
namespace
{
using WebTests::Answer;
using WebTests::PumpUntil;
using WebTests::Routed;

// The data_block_id expected for a body: both halves start from 0, and a different start would
// give a different id for the same bytes.
std::string BodyHash(const std::string& body)
{
    uint64_t first = 0;
    uint64_t second = 0;
    SpookyHash128(body.data(), body.size(), &first, &second);
    return Hash128ToString(Hash128(first, second)).c_str();
}

std::string HeaderOf(const RecordedRequest& request, const char* name)
{
    const std::string* value = request.Header(name);
    return value != nullptr ? *value : "<none>";
}

// An events server whose answers the test chooses, one status a request.
class EventsServer
{
public:
    // The status function gets the index of the request, counted from 0 over all three paths
    // together. Without one, each request is answered with 200.
    explicit EventsServer(std::function<int(int index)> status = [](int) { return 200; })
        : m_Status(std::move(status)), m_Server(Routed({{"/json", [this](const RecordedRequest&) { return Next(); }},
                                                        {"/lines", [this](const RecordedRequest&) { return Next(); }},
                                                        {"/raw", [this](const RecordedRequest&) { return Next(); }}},
                                                       256))
    {
    }

    std::string URL(const char* path) const { return m_Server.URL(path); }
    std::vector<RecordedRequest> Requests() { return m_Server.Requests(); }
    size_t Count() { return m_Server.RequestCount(); }

private:
    std::string Next()
    {
        // The atomic increment gives each request its own index, even when requests are answered
        // on different threads.
        const int status = m_Status(m_Answered.fetch_add(1));
        return Answer(status, status < 300 ? "ok" : "no");
    }

    std::function<int(int)> m_Status;
    std::atomic<int> m_Answered{0};
    // Declared last, so it is built after the two members its routes use through Next and
    // destroyed before them.
    LocalHTTPServer m_Server;
};

// Keeps one handler and its archive folder for a test. The retry state, the archive and the
// server's request list are what the tests look at.
class DataDispatcherTest : public CloudServiceTest
{
protected:
    void SetUp() override
    {
        CloudServiceTest::SetUp();
        m_Handler = NewHandler();
        m_Archive = m_Handler->GetArchiveFolder().c_str();
    }

    // A fresh handler over an empty archive, for the next case of a table.
    void Renew()
    {
        // Taken off the list before the release, or TearDown would release it a second time. The
        // handler must be on the list, since erasing end() is undefined.
        m_Handlers.erase(std::find(m_Handlers.begin(), m_Handlers.end(), m_Handler));
        m_Handler->Release();
        // The new handler uses the same client name, so the flag is what keeps the last case's
        // unsent blocks out of the next case.
        m_Handler = NewHandler("game", CloudServiceHandler::kDeleteArchiveFirst);
        m_Archive = m_Handler->GetArchiveFolder().c_str();
    }

    // Only the two shared endpoints are set, as "/raw" is reached through a block's tag. The event
    // limit keeps its default, under which the tests below see one event in each request; 0 puts a
    // whole block into one.
    DispatchConfig ConfigFor(EventsServer& server)
    {
        DispatchConfig config;
        config.jsonEndpoint = Text(server.URL("/json"));
        config.linesEndpoint = Text(server.URL("/lines"));
        return config;
    }
    // Configuring also starts a scan, so tests save their blocks first. The X-Game header is there
    // to show that custom headers reach the request.
    void Configure(const DispatchConfig& config)
    {
        WebRequestRestHeaderMap headers;
        headers.Set(Text("X-Game"), Text("corva"), true);
        ASSERT_TRUE(m_Handler->ConfigureDispatcher(config, headers));
    }
    // Read on the scheduler thread, which owns the map.
    int32_t FailedDeletions(const std::string& name)
    {
        // The query lives on this stack frame while the job writes to it, which is why the
        // function waits for the answer before it returns.
        struct Query
        {
            DataDispatcher* dispatcher;
            core::string name;
            // -1 means that the job has not answered yet; a real count is 0 or more, and that ends
            // the wait.
            std::atomic<int32_t> count{-1};
        } query{&m_Handler->GetDispatcher(), Text(name)};
        EXPECT_TRUE(m_Handler->GetScheduler().ScheduleJob(
            [](void* data)
            {
                Query* query = static_cast<Query*>(data);
                query->count.store(query->dispatcher->GetFailedDeletionCount(query->name));
            },
            &query));
        EXPECT_TRUE(SpinUntil([&] { return query.count.load() >= 0; }));
        return query.count.load();
    }
    std::string FolderOf(const std::string& name) const { return m_Archive + "/" + name; }
    bool Waiting() { return m_Handler->GetDispatcher().GetRetryState().waiting; }
    void Drain() { DrainScheduler(m_Handler->GetScheduler()); }
    // Every folder of the archive is gone and the dispatcher is idle.
    bool ArchiveEmpty() { return std::filesystem::is_empty(m_Archive) && m_Handler->GetDispatcher().IsIdle(); }

    // Not a reference of its own: the one in m_Handlers is what TearDown releases.
    CloudServiceHandler* m_Handler = nullptr;
    std::string m_Archive;
};

// Numbered(2, 5) gives {"n":5} and {"n":6}, so each event can be recognised by its place in a
// body.
std::vector<std::string> Numbered(int count, int from = 0)
{
    std::vector<std::string> events;
    for (int i = from; i < from + count; ++i)
        events.push_back("{\"n\":" + std::to_string(i) + "}");
    return events;
}

// Written without spaces, because the bodies are compared byte by byte.
std::string JsonArray(const std::vector<std::string>& events)
{
    std::string text = "[";
    for (size_t i = 0; i < events.size(); ++i)
        text += (i != 0 ? "," : "") + events[i];
    return text + "]";
}

TEST(DataDispatcherBodies, BothFormsAreExactlyTheHeaderAndTheJsonEvents)
{
    // There is no fixture here to create the file system, and this test may be the first to run.
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    DispatchConfig config;
    const char* const kA = "{\"a\":1}";
    const char* const kB = "{\"b\":[2,3]}";
    // The count limits the records looked at, not the events put in, and 0 means no limit. With 2,
    // "not json" and {"a":1} are looked at and one event goes in. With 1, only "not json" is
    // looked at, so the body is the header line alone and the result is 0. An empty header leaves
    // out its part of the body, while "{}" is written like any other.
    struct Case
    {
        const char* header;
        uint32_t format;
        size_t count;
        const char* body;
        size_t included;
    } cases[] = {
        {"{\"h\":\"H\"}", 1, 0, "{\"header\":{\"h\":\"H\"},\"events\":[{\"a\":1},{\"b\":[2,3]}]}", 2},
        {"{\"h\":\"H\"}", 2, 0, "{\"common\":{\"h\":\"H\"}}\n{\"a\":1}\n{\"b\":[2,3]}\n", 2},
        {"", 1, 0, "{\"events\":[{\"a\":1},{\"b\":[2,3]}]}", 2},
        {"", 7, 0, "{\"a\":1}\n{\"b\":[2,3]}\n", 2},
        {"{}", 1, 2, "{\"header\":{},\"events\":[{\"a\":1}]}", 1},
        {"{}", 2, 1, "{\"common\":{}}\n", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.header) + " form " + std::to_string(c.format));
        DataBlock block;
        block.SetHeader(Text(c.header));
        // Two of these six records are JSON objects. The others stand before, between and after
        // them, so a skipped record that left a stray comma or line break would show in the body.
        for (const char* text : {"not json", kA, "{unclosed", kB, "", "}{"})
        {
            EventRecord* record = EventRecord::Create(Text(text));
            block.AddEvent(record);
            record->Release();
        }
        core::string body;
        EXPECT_EQ(c.included, DataDispatcher::BuildBatchBody(block, c.format, c.count, config, body));
        EXPECT_STREQ(c.body, body.c_str());
    }
}

TEST(DataDispatcherBodies, TheFormComesFromTheTagBeforeTheProtocol)
{
    DispatchConfig config;
    config.protocol = 5;
    struct Case
    {
        const char* tag;
        uint32_t format;
    } cases[] = {{"", 5}, {"2", 2}, {"3|https://x.invalid/e", 3}, {"3", 3}, {"junk", 0}};
    for (const Case& c : cases)
    {
        DataBlock block;
        block.SetTag(Text(c.tag));
        EXPECT_EQ(c.format, DataDispatcher::FormatOf(block, config)) << c.tag;
    }
}

// Version 0 writes one flat object and ignores the prefix. From version 1 on, the type gets ".v"
// and the number and the other fields move into "msg". A prefix goes in front of the type with a
// dot, so version 3 with "corva" gives "corva.error.v3"; a null or empty prefix adds nothing.
TEST(CloudServiceEventTest, ToJsonFramesTheFieldsWithAndWithoutVersionAndPrefix)
{
    DataErrorEvent report;
    report.GetParams().path = Text("/archive");
    report.GetParams().folder = Text("12.ab");
    report.GetParams().files.resize(1);
    report.GetParams().files[0].name = Text("e");
    report.GetParams().files[0].result = 1;
    // The timestamp was never set and is written as 0. The same fields appear in both frames, so
    // they are spelled out once.
    const std::string fields = "\"ts\":0,\"name\":\"delete_failed\",\"custom_params\":{\"path\":\"/archive\","
                               "\"folder\":\"12.ab\",\"files\":[{\"name\":\"e\",\"result\":1,\"locked\":0}]}";
    struct Case
    {
        uint32_t version;
        const char* prefix;
        std::string json;
    } cases[] = {
        {0, nullptr, "{\"type\":\"error\"," + fields + "}"},
        {0, "corva", "{\"type\":\"error\"," + fields + "}"},
        {2, nullptr, "{\"type\":\"error.v2\",\"msg\":{" + fields + "}}"},
        {2, "", "{\"type\":\"error.v2\",\"msg\":{" + fields + "}}"},
        {3, "corva", "{\"type\":\"corva.error.v3\",\"msg\":{" + fields + "}}"},
    };
    for (const Case& c : cases)
    {
        core::string out;
        CloudServiceEvent::ToJson(report, out, c.version, c.prefix);
        EXPECT_EQ(c.json, out.c_str()) << c.version << (c.prefix != nullptr ? c.prefix : "<null>");
    }
    CloudServiceEvent plain("ping", 2);
    // The largest 64-bit value must come out with all its digits: a signed conversion would print
    // -1 and a double would round it.
    plain.SetTimeStamp(18446744073709551615ull);
    core::string out;
    CloudServiceEvent::ToJson(plain, out, 1, "p");
    EXPECT_STREQ("{\"type\":\"p.ping.v1\",\"msg\":{\"ts\":18446744073709551615}}", out.c_str());
}

// The block is split by position: events 0 to 29 go first, then 30 to 44. Each request repeats the
// block's header, and the folder goes only when the whole block is delivered.
TEST_F(DataDispatcherTest, FortyFiveEventsAtThirtyARequestGoAsThirtyThenFifteen)
{
    EventsServer server;
    const std::vector<std::string> events = Numbered(45);
    const std::string name = SaveBlock(m_Archive, "{\"h\":1}", events);
    DispatchConfig config = ConfigFor(server);
    config.maximumEventsPerRequest = 30;
    Configure(config);
    ASSERT_TRUE(PumpUntil([&] { return ArchiveEmpty(); }));

    const std::vector<RecordedRequest> sent = server.Requests();
    ASSERT_EQ(2u, sent.size());
    const std::vector<std::string> first(events.begin(), events.begin() + 30);
    const std::vector<std::string> rest(events.begin() + 30, events.end());
    EXPECT_EQ("{\"header\":{\"h\":1},\"events\":" + JsonArray(first) + "}", sent[0].body);
    EXPECT_EQ("{\"header\":{\"h\":1},\"events\":" + JsonArray(rest) + "}", sent[1].body);
    EXPECT_EQ("30", HeaderOf(sent[0], "event_count"));
    EXPECT_EQ("15", HeaderOf(sent[1], "event_count"));
    for (size_t i = 0; i < sent.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ("POST", sent[i].method);
        EXPECT_EQ("/json", sent[i].target);
        EXPECT_EQ("corva", HeaderOf(sent[i], "X-Game"));
        EXPECT_EQ("*/*", HeaderOf(sent[i], "Accept"));
        EXPECT_EQ("application/json", HeaderOf(sent[i], "Content-Type"));
        // The id is the hash of this request's own body, so the two parts of one block have
        // different ids.
        EXPECT_EQ(BodyHash(sent[i].body), HeaderOf(sent[i], "data_block_id"));
        EXPECT_EQ("0", HeaderOf(sent[i], "expired_session_dropped"));
        // Each part is on its first attempt and shows 1, while continuous_request counts on over
        // the parts: 1, then 2.
        EXPECT_EQ("1", HeaderOf(sent[i], "data_retry_count"));
        EXPECT_EQ(std::to_string(i + 1), HeaderOf(sent[i], "continuous_request"));
    }
    // A check of the helper itself: the same body with its last brace changed to a bracket must
    // hash differently, or the id comparisons above would prove little.
    EXPECT_NE(BodyHash(sent[0].body), BodyHash(sent[0].body.substr(0, sent[0].body.size() - 1) + "]"));
    // The run of requests ends when nothing is left to send, and the count returns to 0. Queued
    // work is finished first so that the value is settled.
    Drain();
    EXPECT_EQ(0u, m_Handler->GetDispatcher().GetContinuousCount());
}

// The block tagged "2" goes as lines to the lines endpoint. The one tagged "3" goes to the address
// in its tag, one request for each event even with the limit at 0, with neither header nor JSON
// check.
TEST_F(DataDispatcherTest, TaggedBlocksChooseTheirFormAndEndpoint)
{
    EventsServer server;
    SaveBlock(m_Archive, "{\"h\":2}", {"{\"a\":1}", "{\"a\":2}"}, "2");
    SaveBlock(m_Archive, "{\"h\":3}", {"raw, not even json", "{\"second\":1}"}, "3|" + server.URL("/raw"));
    DispatchConfig config = ConfigFor(server);
    config.maximumEventsPerRequest = 0;
    Configure(config);
    ASSERT_TRUE(PumpUntil([&] { return ArchiveEmpty(); }));
    std::vector<std::string> seen;
    for (const RecordedRequest& request : server.Requests())
        seen.push_back(request.target + " " + HeaderOf(request, "event_count") + " " + request.body);
    // The order in which the blocks are sent depends on the folder listing, so both sides are
    // compared in sorted order.
    std::sort(seen.begin(), seen.end());
    const std::vector<std::string> expected = {
        "/lines 2 {\"common\":{\"h\":2}}\n{\"a\":1}\n{\"a\":2}\n",
        "/raw 1 raw, not even json",
        "/raw 1 {\"second\":1}",
    };
    EXPECT_EQ(expected, seen);
}

TEST_F(DataDispatcherTest, SkippedEventsAreLeftOutAndExpiredBlocksCountedOnce)
{
    EventsServer server;
    const std::string old = SaveBlock(m_Archive, "{}", {"{\"old\":1}"});
    // The part before the dot is seconds times 100000 plus a sequence: 100000000000005 means
    // second 1000000000, sequence 5. The test clock stands at 1700000000, far past the 3600
    // seconds allowed.
    const std::string oldExpired = "100000000000005.00000000";
    // SaveBlock names a folder by the current clock, so the block is made old by renaming it.
    std::filesystem::rename(FolderOf(old), FolderOf(oldExpired));
    SaveBlock(m_Archive, "{\"h\":1}", {"{\"a\":1}", "not json", "{\"b\":2}"});
    // No event of this block can be sent, so it is deleted without a request and the count below
    // stays at 1.
    SaveBlock(m_Archive, "{\"h\":2}", {"junk only"});
    DispatchConfig config = ConfigFor(server);
    config.maximumEventsPerRequest = 0;
    config.archiveExpirySeconds = 3600;
    Configure(config);
    ASSERT_TRUE(PumpUntil([&] { return ArchiveEmpty(); }));
    EXPECT_EQ(1u, server.Count());
    // Whether the expired block was found before or after that request
    // depends on the listing: the count goes with the next request.
    SaveBlock(m_Archive, "{\"h\":3}", {"{\"c\":3}"});
    m_Handler->Flush();
    ASSERT_TRUE(PumpUntil([&] { return server.Count() == 2 && ArchiveEmpty(); }));

    const std::vector<RecordedRequest> sent = server.Requests();
    ASSERT_EQ(2u, sent.size());
    int expiredReports = 0;
    for (const RecordedRequest& request : sent)
    {
        EXPECT_EQ(std::string::npos, request.body.find("old"));
        EXPECT_EQ(std::string::npos, request.body.find("json"));
        // Either the first request reports 1 and the second 0, or the other way round, so only the
        // sum is fixed.
        expiredReports += std::stoi(HeaderOf(request, "expired_session_dropped"));
        if (request.body.find("\"a\"") != std::string::npos)
        {
            EXPECT_EQ("{\"header\":{\"h\":1},\"events\":[{\"a\":1},{\"b\":2}]}", request.body);
            EXPECT_EQ("2", HeaderOf(request, "event_count"));
        }
        else
            EXPECT_EQ("1", HeaderOf(request, "event_count"));
    }
    // Counted into the next request only, then back to 0.
    EXPECT_EQ(1, expiredReports);
}

// Three things that must go without a request: a block with the "d" marker, a plain file among the
// folders, and a folder that does not load.
TEST_F(DataDispatcherTest, MarkedBlocksPlainFilesAndBrokenFoldersAreDeletedUnsent)
{
    EventsServer server;
    const std::string marked = SaveBlock(m_Archive, "{}", {"{\"marked\":1}"});
    WriteWhole(FolderOf(marked) + "/d", "");
    WriteWhole(FolderOf("stray-file"), "bytes");
    std::filesystem::create_directories(FolderOf("170000000000009.deadbeef"));
    // A tag alone is not enough to load a block: with neither events nor a header there is nothing
    // to send.
    WriteWhole(FolderOf("170000000000009.deadbeef") + "/g", "2");
    Configure(ConfigFor(server));
    ASSERT_TRUE(PumpUntil([&] { return ArchiveEmpty(); }));
    Drain();
    EXPECT_EQ(0u, server.Count());
}

// A failure first moves the index on and then takes that delay: with 10, 20, 40 the first wait is
// 20 at index 1, and a reset goes back to 10 at index 0. With a single delay the index stays at 0,
// and without a list the wait is 60.
TEST_F(DataDispatcherTest, AFailedUploadWaitsAtTheAdvancedRetryDelay)
{
    struct Case
    {
        std::vector<uint32_t> delays;
        uint32_t wait;
        uint64_t index;
        uint32_t waitAfterReset;
    } cases[] = {{{10, 20, 40}, 20, 1, 10}, {{}, 60, 0, 60}, {{7}, 7, 0, 7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wait);
        Renew();
        EventsServer server([](int) { return 500; });
        const std::string name = SaveBlock(m_Archive, "{}", {"{\"a\":1}"});
        DispatchConfig config = ConfigFor(server);
        config.retryDelays.assign(c.delays.begin(), c.delays.end());
        Configure(config);
        ASSERT_TRUE(PumpUntil([&] { return Waiting(); }));
        DataDispatcher::RetryState state = m_Handler->GetDispatcher().GetRetryState();
        EXPECT_EQ(c.wait, state.wait);
        EXPECT_EQ(c.index, state.retryIndex);
        // The failure time is read from sinceStartup, which SetUp put at 100 and this test never
        // moves.
        EXPECT_EQ(100u, state.failureTime);
        EXPECT_TRUE(Exists(FolderOf(name) + "/e"));
        Drain();
        // The block stays loaded during the wait, ready to be sent again.
        EXPECT_NE(nullptr, m_Handler->GetDispatcher().GetCurrentBlock());

        // The reset changes the index and the length of the wait but sends nothing: the clock has
        // not moved, so the flush below still finds the wait running.
        m_Handler->ResetDispatcherRetry();
        state = m_Handler->GetDispatcher().GetRetryState();
        EXPECT_EQ(0u, state.retryIndex);
        EXPECT_EQ(c.waitAfterReset, state.wait);
        // Nothing is sent again before the wait is over.
        m_Handler->Flush();
        Drain();
        EXPECT_EQ(1u, server.Count());
    }
}

// The first failure at 100 waits 5 seconds: a flush at 104 sends nothing and one at 105 sends the
// batch again. The second failure at 105 repeats this with 109 and 110, and the third answer is
// 200.
TEST_F(DataDispatcherTest, AWaitingBatchIsSentAgainOnceItsWaitIsOver)
{
    EventsServer server([](int index) { return index < 2 ? 503 : 200; });
    const std::string name = SaveBlock(m_Archive, "{}", {"{\"a\":1}", "{\"b\":2}"});
    DispatchConfig config = ConfigFor(server);
    config.maximumEventsPerRequest = 0;
    config.retryDelays.push_back(5);
    Configure(config);
    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        SCOPED_TRACE(attempt);
        // Waiting alone could still be the state left by the previous failure, so the request
        // count must show that this attempt was answered.
        ASSERT_TRUE(PumpUntil([&] { return Waiting() && server.Count() == static_cast<size_t>(attempt); }));
        TestClocks::sinceStartup.store(TestClocks::sinceStartup.load() + 4);
        m_Handler->Flush();
        Drain();
        EXPECT_EQ(static_cast<size_t>(attempt), server.Count());
        TestClocks::sinceStartup.store(TestClocks::sinceStartup.load() + 1);
        m_Handler->Flush();
    }
    ASSERT_TRUE(PumpUntil([&] { return ArchiveEmpty(); }));
    const std::vector<RecordedRequest> sent = server.Requests();
    ASSERT_EQ(3u, sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
    {
        // A retry sends the same bytes under the same id, and only data_retry_count goes up: 1, 2,
        // 3.
        EXPECT_EQ(sent[0].body, sent[i].body);
        EXPECT_EQ(std::to_string(i + 1), HeaderOf(sent[i], "data_retry_count"));
        EXPECT_EQ(HeaderOf(sent[0], "data_block_id"), HeaderOf(sent[i], "data_block_id"));
    }
}

TEST_F(DataDispatcherTest, ARefusedConnectionIsAWaitAndA404DropsTheBatch)
{
    // The server is gone at the end of the inner scope but its address is kept, so a connection to
    // it is refused.
    std::string closedURL;
    {
        EventsServer gone;
        closedURL = gone.URL("/json");
    }
    SaveBlock(m_Archive, "{}", {"{\"a\":1}"});
    DispatchConfig config;
    config.jsonEndpoint = Text(closedURL);
    Configure(config);
    ASSERT_TRUE(PumpUntil([&] { return Waiting(); }));
    EXPECT_EQ(60u, m_Handler->GetDispatcher().GetRetryState().wait);
    // Without a new handler and archive, the waiting block would be sent to the next server and
    // spoil its count.
    Renew();
    EventsServer refusing([](int) { return 404; });
    SaveBlock(m_Archive, "{}", Numbered(3));
    config = ConfigFor(refusing);
    Configure(config);
    ASSERT_TRUE(PumpUntil([&] { return ArchiveEmpty(); }));
    // The three events go one to a request, and each 404 drops its batch without a wait. When the
    // last is dropped the block is finished and deleted like a delivered one.
    EXPECT_EQ(3u, refusing.Count());
    EXPECT_FALSE(Waiting());
}

// Twenty requests may follow each other; the next is held back for the default wait of 60 seconds
// although no upload failed.
TEST_F(DataDispatcherTest, TheTwentyFirstContinuousRequestPausesUntilItsWaitIsOver)
{
    EventsServer server;
    SaveBlock(m_Archive, "{}", Numbered(21));
    Configure(ConfigFor(server));
    ASSERT_TRUE(PumpUntil([&] { return Waiting(); }));
    Drain();
    EXPECT_EQ(20u, server.Count());
    EXPECT_EQ(60u, m_Handler->GetDispatcher().GetRetryState().wait);
    // The count has already started again for the request held back, which is why that one carries
    // continuous_request 1 below.
    EXPECT_EQ(1u, m_Handler->GetDispatcher().GetContinuousCount());

    TestClocks::sinceStartup.store(TestClocks::sinceStartup.load() + 60);
    m_Handler->Flush();
    ASSERT_TRUE(PumpUntil([&] { return ArchiveEmpty(); }));
    const std::vector<RecordedRequest> sent = server.Requests();
    ASSERT_EQ(21u, sent.size());
    EXPECT_EQ("20", HeaderOf(sent[19], "continuous_request"));
    EXPECT_EQ("1", HeaderOf(sent[20], "continuous_request"));
    // The pause was no failed attempt, so the request held back still counts as the first try.
    EXPECT_EQ("1", HeaderOf(sent[20], "data_retry_count"));
    EXPECT_EQ("{\"header\":{},\"events\":[{\"n\":20}]}", sent[20].body);
}

TEST_F(DataDispatcherTest, ABlockWithoutEndpointIsNeitherSentNorDeleted)
{
    EventsServer server;
    const std::string name = SaveBlock(m_Archive, "{}", {"{\"a\":1}"});
    // A default configuration has no endpoints. The dispatcher must let go of the block and become
    // idle, with the file unchanged on disk.
    Configure(DispatchConfig());
    Drain();
    EXPECT_TRUE(m_Handler->GetDispatcher().IsIdle());
    EXPECT_EQ(nullptr, m_Handler->GetDispatcher().GetCurrentBlock());
    EXPECT_EQ("{\"a\":1}\n", ReadWhole(FolderOf(name) + "/e"));
    EXPECT_EQ(0u, server.Count());
}

// The first two forms send the events and then a report of the failed deletion to the same
// endpoint. For a block tagged "3" no report is sent, so one request is all. The "d" marker keeps
// later scans from sending the events again.
TEST_F(DataDispatcherTest, ADeliveredBlockThatCannotBeDeletedIsMarkedAndReportedOnce)
{
    struct Case
    {
        const char* tag;
        size_t requests;
    } cases[] = {{"", 2}, {"2", 2}, {"3", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tag);
        Renew();
        EventsServer server;
        // The server gets its address only when it is created, so the full tag cannot stand in the
        // table.
        const std::string tag = c.tag[0] == '3' ? "3|" + server.URL("/raw") : c.tag;
        const std::string name = SaveBlock(m_Archive, "{\"h\":1}", {"{\"a\":1}"}, tag);
        // The file system works with a pointer to this local object, so it is unmounted before the
        // case ends.
        UndeletableFolder refusing(FolderOf(name));
        ASSERT_TRUE(GetFileSystem()->Mount(&refusing));
        Configure(ConfigFor(server));
        // The report's answer has been handled once a later scan counted
        // the deletion again.
        ASSERT_TRUE(PumpUntil([&] { return server.Count() == c.requests && FailedDeletions(name) >= 2; }));
        m_Handler->Flush();
        Drain();
        GetFileSystem()->Unmount(&refusing);

        EXPECT_TRUE(Exists(FolderOf(name) + "/d"));
        const std::vector<RecordedRequest> sent = server.Requests();
        ASSERT_EQ(c.requests, sent.size());
        if (c.requests == 2)
        {
            // The report is the flat form without a version. It lists "e" and "s" only, even for
            // the block that also has a "g" file.
            const std::string report = "{\"type\":\"error\",\"ts\":0,\"name\":\"delete_failed\",\"custom_params\":"
                                       "{\"path\":\"" +
                                       m_Archive + "\",\"folder\":\"" + name +
                                       "\",\"files\":[{\"name\":\"e\",\"result\":0,\"locked\":0},"
                                       "{\"name\":\"s\",\"result\":0,\"locked\":0}]}}";
            // The report reuses the header of the block it is about. In the line form it ends
            // without the line break that follows ordinary events.
            const std::string body = c.tag[0] == '\0' ? "{\"header\":{\"h\":1},\"events\":[" + report + "]}"
                                                      : "{\"common\":{\"h\":1}}\n" + report;
            EXPECT_EQ(body, sent[1].body);
            EXPECT_EQ("1", HeaderOf(sent[1], "event_count"));
            EXPECT_EQ(BodyHash(body), HeaderOf(sent[1], "data_block_id"));
        }
        // Once the folder can go, the next scan deletes it unsent.
        m_Handler->Flush();
        ASSERT_TRUE(PumpUntil([&] { return ArchiveEmpty(); }));
        Drain();
        EXPECT_EQ(c.requests, server.Count());
        // Once the folder has been deleted, its entry no longer counts any failure.
        EXPECT_EQ(0, FailedDeletions(name));
    }
}

TEST_F(DataDispatcherTest, AClosedBlockOfTheWriterIsUploadedAtOnce)
{
    EventsServer server;
    DispatchConfig config = ConfigFor(server);
    config.maximumEventsPerRequest = 0;
    Configure(config);
    // The scan started by Configure is finished on the empty archive first, so the upload below
    // must come from the writer closing its block.
    Drain();
    // With two events to a block, the second one closes it, and no Flush is needed.
    ASSERT_TRUE(m_Handler->StartEventHandler(Text("{\"s\":1}"), 2, 0));
    for (const std::string& text : Numbered(2))
    {
        EventRecord* record = EventRecord::Create(Text(text));
        ASSERT_TRUE(m_Handler->QueueEvent(record));
        record->Release();
    }
    ASSERT_TRUE(PumpUntil([&] { return server.Count() == 1 && ArchiveEmpty(); }));
    EXPECT_EQ("{\"header\":{\"s\":1},\"events\":[{\"n\":0},{\"n\":1}]}", server.Requests()[0].body);
}
} // namespace
} // namespace CloudServiceTests
