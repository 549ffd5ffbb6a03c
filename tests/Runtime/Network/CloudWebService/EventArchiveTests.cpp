/*
 * Tests the two sides of the event archive: DataProducer, which gathers queued events into blocks
 * on a scheduler thread, and DataBlock, which keeps a block in its folder. A block's files are "s"
 * for the header, "g" for the tag, "e" for one event a line, and "d" as a marker. The writer tests
 * queue events, drain the scheduler and then look at the listener's lists, the open block and the
 * files. The block tests call save, load and delete directly and compare exact bytes, since a
 * later run must be able to read them.
 */
#include "Runtime/Network/CloudWebService/DataBlock.h"
#include "Runtime/Network/CloudWebService/DataProducer.h"

#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Network/CloudWebService/CloudServiceTestSupport.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <filesystem>
#include <mutex>

namespace CloudServiceTests
{
namespace
{
// What the writer told its listener: each closed block's events and tag as
// they were at the close. Blocks it is asked to own stay in use.
class RecordingDispatcher : public IDataProducerListener
{
public:
    // Copies of the block's content, because the writer resets a closed block for reuse unless the
    // listener has taken it over.
    struct Closed
    {
        std::vector<std::string> events;
        std::string tag;
        std::string name;
    };

    void OnBlockOpened(DataBlock* block) override { opened.push_back(block->GetName().c_str()); }
    void OnBlockClosed(DataBlock* block) override
    {
        Closed closed;
        for (const EventRecord* record : block->GetEvents())
            closed.events.push_back(record->GetText().c_str());
        closed.tag = block->GetTag().c_str();
        closed.name = block->GetName().c_str();
        this->closed.push_back(closed);
        // An owned block stays out of the writer's reach until it is reset, which lets a test use
        // up all the blocks.
        if (takeOver)
            block->SetDispatcherOwned(true);
    }

    bool takeOver = false;
    // The lists have no lock, so tests read them after the scheduler is drained.
    std::vector<std::string> opened;
    std::vector<Closed> closed;
};

// A running writer over a scratch archive, its scheduler and listener.
class EventArchiveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        TestClocks::Install();
        m_Archive = m_Folder.Path() + "/ArchivedEvents";
        std::filesystem::create_directories(m_Archive);
        // The scheduler runs before the writer is given to it, and the listener is set before a
        // test can start the writer.
        ASSERT_TRUE(m_Scheduler.Start());
        ASSERT_TRUE(m_Writer.Initialize(Text(m_Archive), &m_Scheduler));
        m_Writer.SetListener(&m_Listener);
    }
    void TearDown() override
    {
        // The writer and the listener are declared after the scheduler and so destroyed before it;
        // stopping it here comes before either is gone.
        m_Scheduler.Stop();
        SetCloudServiceClocks(nullptr);
    }

    void Queue(const std::string& text, uint32_t flags = 0, uint32_t kind = 0, const std::string& endpoint = "")
    {
        EventRecord* record = EventRecord::Create(Text(text), flags, kind, Text(endpoint));
        // The writer takes its own reference to an accepted event, so the one from Create can be
        // released right after.
        EXPECT_TRUE(m_Writer.QueueEvent(record));
        record->Release();
    }
    void Drain() { DrainScheduler(m_Scheduler); }
    // The events of the open block, once the queue has run.
    size_t OpenCount()
    {
        Drain();
        const uint32_t open = m_Writer.GetOpenBlockIndex();
        // The index must be checked first, as kNoOpenBlock names no block. A result of 0 is
        // therefore what a test sees when nothing is open.
        return open == DataProducer::kNoOpenBlock ? 0 : m_Writer.GetBlock(open).GetEventCount();
    }

    WebTests::TemporaryFolder m_Folder;
    std::string m_Archive;
    CloudJobScheduler m_Scheduler;
    DataProducer m_Writer;
    RecordingDispatcher m_Listener;
};

TEST_F(EventArchiveTest, TheStateTableDecidesWhatIsAccepted)
{
    // A writer that was never initialised refuses both to start and to shut down.
    DataProducer fresh;
    EXPECT_FALSE(fresh.Start(Text("{}"), 10, 0));
    EXPECT_FALSE(fresh.Shutdown());

    EventRecord* record = EventRecord::Create(Text("{}"));
    // The steps run in this order and each begins in the state the last one left. The last field
    // is what QueueEvent returns after the action: a paused writer still accepts events, a stopped
    // one does not.
    struct Step
    {
        const char* what;
        std::function<bool()> action;
        bool result;
        uint32_t state;
        bool accepts;
    } steps[] = {
        {"pause while stopped", [&] { return m_Writer.Pause(false); }, false, DataProducer::kStateStopped, false},
        {"stop while stopped", [&] { return m_Writer.Stop(); }, false, DataProducer::kStateStopped, false},
        // One event a block: each added event closes its block.
        {"start", [&] { return m_Writer.Start(Text("{}"), 1, 30); }, true, DataProducer::kStateRunning, true},
        {"start again", [&] { return m_Writer.Start(Text("{\"x\":1}"), 5, 0); }, true, DataProducer::kStateRunning,
         true},
        {"pause", [&] { return m_Writer.Pause(false); }, true, DataProducer::kStatePaused, true},
        {"pause again", [&] { return m_Writer.Pause(true); }, false, DataProducer::kStatePaused, true},
        {"stop", [&] { return m_Writer.Stop(); }, true, DataProducer::kStateStopped, false},
        {"shutdown", [&] { return m_Writer.Shutdown(); }, true, DataProducer::kStateUninitialized, false},
        {"shutdown again", [&] { return m_Writer.Shutdown(); }, false, DataProducer::kStateUninitialized, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.result, step.action());
        EXPECT_EQ(step.state, m_Writer.GetState());
        // The same record is queued after every step, so a reference kept by any of them would
        // show in the count below.
        EXPECT_EQ(step.accepts, m_Writer.QueueEvent(record));
        Drain();
        // Refused or added and closed: the writer keeps no reference.
        EXPECT_EQ(1, record->GetReferenceCount());
    }
    // "start again" kept the first values.
    EXPECT_EQ(30, m_Writer.GetMaximumSeconds());
    record->Release();
}

TEST_F(EventArchiveTest, TheLastEventThatFitsClosesTheBlockAndTheNextOpensAnother)
{
    ASSERT_TRUE(m_Writer.Start(Text("{\"h\":1}"), 300, 0));
    // Event 299 is the 300th and closes the first block; event 300 is alone in the next one, which
    // is still open.
    for (int i = 0; i < 301; ++i)
        Queue("{\"i\":" + std::to_string(i) + "}");
    EXPECT_EQ(1u, OpenCount());
    ASSERT_EQ(1u, m_Listener.closed.size());
    EXPECT_EQ(300u, m_Listener.closed[0].events.size());
    EXPECT_EQ("{\"i\":299}", m_Listener.closed[0].events.back());
    // Saved on its close, then reset: the files stay for the dispatcher.
    const std::string folder = m_Archive + "/" + m_Listener.closed[0].name;
    EXPECT_EQ("{\"h\":1}", ReadWhole(folder + "/s"));
    const std::string lines = ReadWhole(folder + "/e");
    // Each event ends with a line break, the last one too, so the breaks count the events.
    EXPECT_EQ(300, std::count(lines.begin(), lines.end(), '\n'));
    EXPECT_EQ(0, m_Writer.GetPendingCount());
}

// The writer has four blocks. Each event here closes its block, and the listener takes every one
// over, so the fifth event finds none free.
TEST_F(EventArchiveTest, WithEveryBlockInUseAnEventIsDroppedAndReleased)
{
    m_Listener.takeOver = true;
    ASSERT_TRUE(m_Writer.Start(Text("{}"), 100, 0));
    for (int i = 0; i < 4; ++i)
        Queue("{\"i\":" + std::to_string(i) + "}", kEventCloseBlock);
    Drain();
    ASSERT_EQ(4u, m_Listener.closed.size());
    EventRecord* dropped = EventRecord::Create(Text("{\"dropped\":1}"));
    // Queueing still succeeds, because the lack of a block shows only when the job runs. The event
    // is then dropped and its reference given back.
    ASSERT_TRUE(m_Writer.QueueEvent(dropped));
    Drain();
    EXPECT_EQ(1, dropped->GetReferenceCount());
    EXPECT_EQ(DataProducer::kNoOpenBlock, m_Writer.GetOpenBlockIndex());
    EXPECT_EQ(4u, m_Listener.closed.size());
    dropped->Release();
    // A block given back is taken again.
    m_Writer.GetBlock(2).Reset();
    Queue("{\"after\":1}");
    EXPECT_EQ(1u, OpenCount());
    EXPECT_EQ(2u, m_Writer.GetOpenBlockIndex());
}

// Neighbouring events with the same tag share a block, and a change of tag closes it. Raw events
// get a block each even when their addresses are equal. The last lines event does not go back to
// the first block, so the seven events make five blocks.
TEST_F(EventArchiveTest, TagsDecideWhichEventsShareABlock)
{
    ASSERT_TRUE(m_Writer.Start(Text("{}"), 100, 0));
    Queue("{\"a\":1}", 0, kEventKindLines);
    Queue("{\"a\":2}", 0, kEventKindLines);
    Queue("{\"raw\":1}", 0, kEventKindRaw, "https://example.invalid/raw");
    Queue("{\"raw\":2}", 0, kEventKindRaw, "https://example.invalid/raw");
    Queue("{\"plain\":1}");
    Queue("{\"plain\":2}");
    Queue("{\"lines\":3}", 0, kEventKindLines);
    Drain();
    // The last block is still open, as no event with another tag followed it; the flush closes it
    // so that the listener sees it.
    m_Writer.Flush();
    Drain();
    struct Expected
    {
        std::vector<std::string> events;
        std::string tag;
    } expected[] = {
        {{"{\"a\":1}", "{\"a\":2}"}, "2"},
        {{"{\"raw\":1}"}, "3|https://example.invalid/raw"},
        {{"{\"raw\":2}"}, "3|https://example.invalid/raw"},
        {{"{\"plain\":1}", "{\"plain\":2}"}, ""},
        {{"{\"lines\":3}"}, "2"},
    };
    ASSERT_EQ(std::size(expected), m_Listener.closed.size());
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].events, m_Listener.closed[i].events);
        EXPECT_EQ(expected[i].tag, m_Listener.closed[i].tag);
        const std::string folder = m_Archive + "/" + m_Listener.closed[i].name;
        EXPECT_EQ(expected[i].tag, ReadWhole(folder + "/g"));
        // A missing file also reads as empty, so this check is what shows that an untagged block
        // gets no "g" file at all.
        EXPECT_EQ(!expected[i].tag.empty(), Exists(folder + "/g"));
    }
}

TEST_F(EventArchiveTest, FlagsCloseTheBlockOrSaveItAtOnce)
{
    ASSERT_TRUE(m_Writer.Start(Text("{}"), 100, 0));
    Queue("{\"saved\":1}", kEventSaveNow);
    Drain();
    // Saved while it stays open; the listener learns its name.
    ASSERT_EQ(1u, m_Listener.opened.size());
    EXPECT_TRUE(m_Listener.closed.empty());
    const std::string folder = m_Archive + "/" + m_Listener.opened[0];
    // Flags stand in brackets before the text: kEventSaveNow is written as (2) and
    // kEventCloseBlock as (1), and an event without flags has no brackets.
    EXPECT_EQ("(2){\"saved\":1}\n", ReadWhole(folder + "/e"));
    Queue("{\"plain\":2}");
    Queue("{\"closing\":3}", kEventCloseBlock);
    Drain();
    ASSERT_EQ(1u, m_Listener.closed.size());
    // The second save goes into the folder made by the first, so the name stays and the listener
    // is not told of an opening again.
    EXPECT_EQ(m_Listener.opened[0], m_Listener.closed[0].name);
    EXPECT_EQ("(2){\"saved\":1}\n{\"plain\":2}\n(1){\"closing\":3}\n", ReadWhole(folder + "/e"));
    EXPECT_EQ(1u, m_Listener.opened.size());
    EXPECT_EQ(DataProducer::kNoOpenBlock, m_Writer.GetOpenBlockIndex());
}

TEST_F(EventArchiveTest, AStopWithAnEventPendingClosesTheBlockAfterIt)
{
    ASSERT_TRUE(m_Writer.Start(Text("{}"), 100, 0));
    Queue("{\"first\":1}");
    Drain();
    WebTests::Gate gate;
    // This job holds the scheduler until the signal, or for 20 seconds at most, so the next event
    // is surely still pending when Stop is called.
    ASSERT_TRUE(m_Scheduler.ScheduleJob([](void* g) { static_cast<WebTests::Gate*>(g)->WaitFor(20.0); }, &gate));
    Queue("{\"pending\":2}");
    EXPECT_EQ(1, m_Writer.GetPendingCount());
    // Stop does not drop what it accepted before: the pending event joins the first one, and only
    // then is the block closed.
    EXPECT_TRUE(m_Writer.Stop());
    gate.Signal();
    Drain();
    EXPECT_EQ(DataProducer::kNoOpenBlock, m_Writer.GetOpenBlockIndex());
    // Stopped: not handed to the listener, but on disk.
    EXPECT_TRUE(m_Listener.closed.empty());
    size_t folders = 0;
    // The listener has no name for this block, so its folder is found by listing the archive. A
    // second folder would mean that the pending event went into a block of its own.
    for (const auto& item : std::filesystem::directory_iterator(m_Archive))
    {
        ++folders;
        EXPECT_EQ("{\"first\":1}\n{\"pending\":2}\n", ReadWhole(item.path().string() + "/e"));
    }
    EXPECT_EQ(1u, folders);
}

// Flush closes the block but leaves the writer running, so the next event opens another. Stop then
// closes that one although no queued event is left to do it.
TEST_F(EventArchiveTest, AStopWithNothingPendingClosesTheOpenBlockAndFlushClosesToo)
{
    ASSERT_TRUE(m_Writer.Start(Text("{}"), 100, 0));
    Queue("{\"a\":1}");
    Queue("{\"b\":2}");
    EXPECT_EQ(2u, OpenCount());
    m_Writer.Flush();
    Drain();
    ASSERT_EQ(1u, m_Listener.closed.size());
    EXPECT_EQ(2u, m_Listener.closed[0].events.size());
    Queue("{\"c\":3}");
    EXPECT_EQ(1u, OpenCount());
    EXPECT_TRUE(m_Writer.Stop());
    Drain();
    EXPECT_EQ(DataProducer::kNoOpenBlock, m_Writer.GetOpenBlockIndex());
}

// Blocks on disk, written and read straight.
class DataBlockTest : public testing::Test
{
protected:
    // The file system and the clocks come first, since a block gets its id from the clock and its
    // files go through the file system.
    void SetUp() override
    {
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        TestClocks::Install();
        m_Archive = m_Folder.Path() + "/ArchivedEvents";
        std::filesystem::create_directories(m_Archive);
        m_Block.SetFolder(Text(m_Archive));
    }
    void TearDown() override { SetCloudServiceClocks(nullptr); }

    void Add(DataBlock& block, const std::string& text, uint32_t flags = 0)
    {
        EventRecord* record = EventRecord::Create(Text(text), flags);
        block.AddEvent(record);
        record->Release();
    }
    // Uses the name m_Block has at the moment of the call, so the block must have been saved
    // before.
    std::string PathOf(const std::string& file) const
    {
        return m_Archive + "/" + m_Block.GetName().c_str() + "/" + file;
    }
    // Flags are always shown here, so an event without any reads "(0)text", while the file leaves
    // those brackets out.
    std::vector<std::string> Events(const DataBlock& block)
    {
        std::vector<std::string> texts;
        for (const EventRecord* record : block.GetEvents())
            texts.push_back("(" + std::to_string(record->GetFlags()) + ")" + record->GetText().c_str());
        return texts;
    }
    // Loads a block whose "e" holds the bytes.
    bool LoadEvents(DataBlock& block, const std::string& bytes, size_t bufferSize = 2048)
    {
        // The name fixes what Load must take from it: second 1700000000 and sequence 1. Each call
        // overwrites the same "e" file.
        const std::string name = "170000000000001.00000000";
        std::filesystem::create_directories(m_Archive + "/" + name);
        WriteWhole(m_Archive + "/" + name + "/e", bytes);
        std::vector<char> buffer(bufferSize);
        block.SetFolder(Text(m_Archive));
        return block.Load(Text(name), buffer.data(), buffer.size());
    }

    WebTests::TemporaryFolder m_Folder;
    std::string m_Archive;
    DataBlock m_Block;
};

// An id is the seconds times 100000 plus a sequence. The sequence stays below 65536 and so never
// reaches into the seconds.
TEST_F(DataBlockTest, IdsComeFromTheSecondsAndTheSequence)
{
    TestClocks::wallSeconds.store(1700000123);
    const uint64_t first = DataBlock::MakeBlockId();
    const uint64_t second = DataBlock::MakeBlockId();
    EXPECT_EQ(1700000123u, first / 100000);
    EXPECT_EQ(1700000123u, second / 100000);
    // After sequence 41 comes 42, and after 65535 comes 0; the remainder covers the wrap, as the
    // counter may stand anywhere when this test runs.
    EXPECT_EQ((first % 100000 + 1) % 65536, second % 100000);

    // Adding its first event is what gives the block its id.
    Add(m_Block, "{}");
    EXPECT_EQ(1700000123u, m_Block.GetCreationSeconds());
    EXPECT_EQ(m_Block.GetId() % 100000, m_Block.GetSequence());
}

TEST_F(DataBlockTest, TheFolderNameIsTheIdAndTheHeadersHash)
{
    for (const char* header : {"", "{\"session\":42}", "anything at all"})
    {
        SCOPED_TRACE(header);
        char expected[64];
        // The name is built here with xxHash directly: the id in decimal, a dot, and the hash as
        // eight hex digits with leading zeros. The fixed seed is part of the format, since another
        // one would change every folder name.
        std::snprintf(expected, sizeof(expected), "%llu.%08x", 170000000012345ull,
                      XXH32(header, std::strlen(header), 0x8F37154B));
        EXPECT_STREQ(expected, DataBlock::MakeFolderName(170000000012345ull, Text(header)).c_str());
    }
}

TEST_F(DataBlockTest, SaveWritesTheHeaderTagAndEventLinesAndReplacesThemWhole)
{
    m_Block.SetHeader(Text("{\"h\":\"a long header\"}"));
    m_Block.SetTag(Text("3|https://example.invalid/e"));
    Add(m_Block, "{\"a\":1}");
    Add(m_Block, "{\"b\":2}", 5);
    ASSERT_TRUE(m_Block.Save());
    EXPECT_EQ(DataBlock::MakeFolderName(m_Block.GetId(), m_Block.GetHeader()), m_Block.GetName());
    EXPECT_EQ("{\"h\":\"a long header\"}", ReadWhole(PathOf("s")));
    EXPECT_EQ("3|https://example.invalid/e", ReadWhole(PathOf("g")));
    EXPECT_EQ("{\"a\":1}\n(5){\"b\":2}\n", ReadWhole(PathOf("e")));
    EXPECT_FALSE(m_Block.IsDirty());
    EXPECT_FALSE(m_Block.IsHeaderDirty());

    // Header and tag are now shorter than before, so bytes left over from the old files would
    // show.
    m_Block.SetHeader(Text("{}"));
    m_Block.SetTag(Text("2"));
    m_Block.RemoveFirstEvents(1);
    EXPECT_TRUE(m_Block.IsDirty());
    ASSERT_TRUE(m_Block.Save());
    EXPECT_EQ("{}", ReadWhole(PathOf("s")));
    EXPECT_EQ("2", ReadWhole(PathOf("g")));
    EXPECT_EQ("(5){\"b\":2}\n", ReadWhole(PathOf("e")));

    // Only events changed: "s" is left alone.
    WriteWhole(PathOf("s"), "kept");
    Add(m_Block, "{\"c\":3}");
    ASSERT_TRUE(m_Block.SaveEvents());
    // Nothing changed since the last call, so there is nothing to write and the result is false.
    EXPECT_FALSE(m_Block.SaveEvents());
    EXPECT_EQ("kept", ReadWhole(PathOf("s")));
    EXPECT_EQ("(5){\"b\":2}\n{\"c\":3}\n", ReadWhole(PathOf("e")));

    // An empty list is saved as an empty file, which is no failure.
    m_Block.RemoveFirstEvents(10);
    EXPECT_TRUE(m_Block.Save());
    EXPECT_EQ("", ReadWhole(PathOf("e")));
}

// A failed save must leave both dirty marks set, or a later save could pass over changes that
// never reached the disk. Once "e" can be written again, the same block saves both events.
TEST_F(DataBlockTest, AFailedEventWriteKeepsTheBlockDirtyUntilASaveSucceeds)
{
    Add(m_Block, "{\"a\":1}");
    m_Block.SetHeader(Text("{}"));
    ASSERT_TRUE(m_Block.Save());
    Add(m_Block, "{\"b\":2}");
    m_Block.SetHeader(Text("{\"new\":1}"));
    // "e" cannot be written while a folder holds its place.
    std::filesystem::remove(PathOf("e"));
    std::filesystem::create_directory(PathOf("e"));
    EXPECT_FALSE(m_Block.Save());
    EXPECT_TRUE(m_Block.IsDirty());
    EXPECT_TRUE(m_Block.IsHeaderDirty());
    std::filesystem::remove(PathOf("e"));
    EXPECT_TRUE(m_Block.Save());
    EXPECT_EQ("{\"a\":1}\n{\"b\":2}\n", ReadWhole(PathOf("e")));
    EXPECT_FALSE(m_Block.IsDirty());

    // No folder can be made: nothing changes.
    DataBlock orphan;
    // The parent of this archive does not exist either, so the block's folder cannot be made.
    orphan.SetFolder(Text(m_Folder.Path() + "/no/such/archive"));
    Add(orphan, "{}");
    EXPECT_FALSE(orphan.Save());
    EXPECT_TRUE(orphan.IsDirty());
}

// Brackets count as flags only if they open the line, begin with a digit, are closed and hold at
// most 4294967295. One more than that, no digit or no closing bracket makes the whole line text
// with flags 0. Digits are read up to the first other character, so "(3x)odd" has flags 3 and the
// text "odd".
TEST_F(DataBlockTest, LoadSplitsLinesIntoFlagsAndTexts)
{
    struct Case
    {
        const char* line;
        const char* expected; // "(flags)text", or null when skipped
    } cases[] = {
        {"(5){\"a\":1}", "(5){\"a\":1}"},
        {"{\"plain\":1}", "(0){\"plain\":1}"},
        {"(x){\"a\":1}", "(0)(x){\"a\":1}"},
        {"(7)", "(7)"},
        {"(12no close", "(0)(12no close"},
        {"()text", "(0)()text"},
        {"(4294967295)max", "(4294967295)max"},
        {"(4294967296)beyond", "(0)(4294967296)beyond"},
        {"(99999999999999999999999)far", "(0)(99999999999999999999999)far"},
        {"(3x)odd", "(3)odd"},
        {"", nullptr},
        {"\x01\xff binary", "(0)\x01\xff binary"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        DataBlock block;
        // The ordinary second line shows that the line under test neither swallowed the next one
        // nor ended the reading.
        const bool loaded = LoadEvents(block, std::string(c.line) + "\n{\"end\":1}\n");
        ASSERT_TRUE(loaded);
        std::vector<std::string> expected;
        if (c.expected != nullptr)
            expected.push_back(c.expected);
        expected.push_back("(0){\"end\":1}");
        EXPECT_EQ(expected, Events(block));
        EXPECT_FALSE(block.IsDirty());
    }
}

TEST_F(DataBlockTest, LoadCarriesALineAcrossReadsAndDropsALastLineWithoutItsEnd)
{
    // At 3011 bytes this line is longer than the whole 2048-byte buffer, so it has to be put
    // together from more than one read.
    const std::string longLine = "{\"long\":\"" + std::string(3000, 'x') + "\"}";
    std::string bytes = "{\"a\":1}\n";
    // The first line takes 8 bytes, 2035 spaces and four more characters bring the total to 2047,
    // and the rest of this event lies across the end of the buffer.
    bytes += std::string(2048 - bytes.size() - 5, ' ') + "{\"b\"";
    // The last line has no line break and counts as cut off in writing, so it is left out while
    // the ones before it are kept.
    bytes += ":2}\n" + longLine + "\n(1){\"c\":3}\n{\"cut\":";
    DataBlock block;
    ASSERT_TRUE(LoadEvents(block, bytes));
    const std::vector<std::string> expected = {"(0){\"a\":1}", "(0)" + std::string(2048 - 8 - 5, ' ') + "{\"b\":2}",
                                               "(0)" + longLine, "(1){\"c\":3}"};
    EXPECT_EQ(expected, Events(block));
    // Only the event with flags 1 counts as a closing one.
    EXPECT_EQ(1u, block.GetCloseCount());
    EXPECT_EQ(1700000000u, block.GetCreationSeconds());
    EXPECT_EQ(1u, block.GetSequence());
}

// At least one event or a header makes a load succeed. An empty "e" alone or a tag alone does not,
// yet the name, and the tag if there is one, are set even then.
TEST_F(DataBlockTest, LoadReadsHeaderAndTagAndFailsOnlyWhenNothingCouldBeRead)
{
    const std::string name = "170000000000002.0000abcd";
    const std::string folder = m_Archive + "/" + name;
    std::vector<char> buffer(2048);
    struct Case
    {
        const char* what;
        const char* events; // null: no file
        const char* header;
        const char* tag;
        bool loads;
        size_t count;
    } cases[] = {
        {"all three", "{}\n", "{\"h\":1}", "2", true, 1},
        {"no header", "{}\n{}\n", nullptr, nullptr, true, 2},
        {"header only", nullptr, "{\"h\":1}", nullptr, true, 0},
        {"empty events, header", "", "{\"h\":1}", nullptr, true, 0},
        {"nothing", nullptr, nullptr, "2", false, 0},
        {"empty events only", "", nullptr, nullptr, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, or files of the last case would be loaded too.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (c.events != nullptr)
            WriteWhole(folder + "/e", c.events);
        if (c.header != nullptr)
            WriteWhole(folder + "/s", c.header);
        if (c.tag != nullptr)
            WriteWhole(folder + "/g", c.tag);
        DataBlock block;
        block.SetFolder(Text(m_Archive));
        EXPECT_EQ(c.loads, block.Load(Text(name), buffer.data(), buffer.size()));
        EXPECT_EQ(c.count, block.GetEventCount());
        EXPECT_STREQ(c.header != nullptr ? c.header : "", block.GetHeader().c_str());
        EXPECT_STREQ(c.tag != nullptr ? c.tag : "", block.GetTag().c_str());
        EXPECT_STREQ(name.c_str(), block.GetName().c_str());
    }

    // Too large to be an archive of this writer: not read.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    WriteWhole(folder + "/e", "{}\n");
    // The file is stretched to one byte over the limit. The load fails although the header is
    // there, unlike the case above with no "e" at all.
    std::filesystem::resize_file(folder + "/e", DataBlock::kMaxFileSize + 1);
    WriteWhole(folder + "/s", "{}");
    DataBlock block;
    block.SetFolder(Text(m_Archive));
    EXPECT_FALSE(block.Load(Text(name), buffer.data(), buffer.size()));
    EXPECT_EQ(0u, block.GetEventCount());

    // A name that is no number loads with id 0.
    std::filesystem::create_directories(m_Archive + "/junk");
    WriteWhole(m_Archive + "/junk/e", "{}\n");
    // The same block object is used again after its failed load, and the failure must not hinder
    // this one.
    EXPECT_TRUE(block.Load(Text("junk"), buffer.data(), buffer.size()));
    EXPECT_EQ(0u, block.GetId());
}

// Only the presence of "d" counts, not its content. An empty name has no marker, though the
// archive folder itself exists.
TEST_F(DataBlockTest, TheMarkerIsAnEmptyFile)
{
    Add(m_Block, "{}");
    ASSERT_TRUE(m_Block.Save());
    EXPECT_FALSE(m_Block.HasMarker(m_Block.GetName()));
    m_Block.WriteMarker(m_Block.GetName());
    EXPECT_TRUE(m_Block.HasMarker(m_Block.GetName()));
    EXPECT_EQ("", ReadWhole(PathOf("d")));
    EXPECT_FALSE(m_Block.HasMarker(Text("")));
}

TEST_F(DataBlockTest, AFolderThatWillNotGoIsDiagnosed)
{
    m_Block.SetHeader(Text("{}"));
    Add(m_Block, "{\"a\":1}");
    ASSERT_TRUE(m_Block.Save());
    const std::string name = m_Block.GetName().c_str();
    // The prefix covers this block's folder alone, so reading and writing there still work and
    // only deletion fails.
    UndeletableFolder refusing(m_Archive + "/" + name);
    ASSERT_TRUE(GetFileSystem()->Mount(&refusing));
    EXPECT_FALSE(m_Block.DeleteFolder(Text(name)));
    GetFileSystem()->Unmount(&refusing);
    const BlockDeleteDiagnostics& diagnostics = m_Block.GetDeleteDiagnostics();
    EXPECT_TRUE(diagnostics.folderNotEmpty);
    EXPECT_FALSE(diagnostics.eventsDeleted);
    // Not deleted and not locked are separate answers: here the files refuse to go although they
    // can still be written.
    EXPECT_FALSE(diagnostics.eventsLocked);
    EXPECT_FALSE(diagnostics.headerDeleted);
    EXPECT_FALSE(diagnostics.headerLocked);
    // Two tries, a try for each file and its retry, and the last try.
    EXPECT_EQ(7, refusing.deletes.load());
    // The first byte of each file was overwritten.
    EXPECT_EQ("\n\"a\":1}\n", ReadWhole(PathOf("e")));
    EXPECT_EQ("\n}", ReadWhole(PathOf("s")));

    // Without the refusing handler it goes, and the diagnostics are cleared.
    EXPECT_TRUE(m_Block.DeleteFolder(Text(name)));
    EXPECT_FALSE(m_Block.GetDeleteDiagnostics().folderNotEmpty);
    EXPECT_FALSE(Exists(m_Archive + "/" + name));
    // An empty name never deletes the archive folder.
    EXPECT_FALSE(m_Block.DeleteFolder(Text("")));
    EXPECT_TRUE(Exists(m_Archive));
}
} // namespace
} // namespace CloudServiceTests
