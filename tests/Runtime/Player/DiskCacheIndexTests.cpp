#include "tests/Runtime/Player/DiskCacheTestSupport.h"

#include <sys/stat.h>
#include <thread>

namespace DiskCacheTests
{
namespace
{
struct ExpectedEntry
{
    std::string name;
    int64_t time;
    int32_t version;
};

class DiskCacheIndexTest : public DiskCacheTest
{
protected:
    // A cache folder with entries "a", "m" and "z-old" in path order; "m"
    // has a FIFO for its "__info", so the scan waits inside "m" until the
    // test opens the other end; "z-old" has expired.
    DiskCache* MakeCacheWithGate()
    {
        DiskCache* cache = MakeCache("Gate");
        const fs::path root = cache->GetCachePath().c_str();
        MakeEntry(root / "a", {{"data", 11}}, m_RecentTime);
        MakeEntry(root / "m", {{"data", 22}});
        EXPECT_EQ(0, mkfifo((root / "m" / "__info").c_str(), 0644));
        MakeEntry(root / "z-old", {{"data", 33}}, ExpiredTime());
        return cache;
    }

    bool WaitUntilScanIsAtGate()
    {
        return SpinUntil([] { return ThreadSleepsInCall("ReadCacheIndex", SYS_openat); });
    }

    // The scan's read of the FIFO sees its end at once.
    static void OpenGate(const fs::path& root)
    {
        const int descriptor = open((root / "m" / "__info").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        close(descriptor);
    }

    const int64_t m_RecentTime = Now() - 100;
};

TEST_F(DiskCacheIndexTest, TheScanIndexesEveryFolderBelowTheCacheByItsDirectFilesInBytewisePathOrder)
{
    DiskCache* cache = MakeCache("Scan");
    const fs::path root = cache->GetCachePath().c_str();
    const int64_t older = Now() - 5000;
    const int64_t newer = Now() - 50;
    // Not an entry: the cache's own files.
    WriteBytes(root / "stray", std::string(999, 's'));
    MakeEntry(root / "a@12", {{"data", 10}}, older);
    MakeEntry(root / "b", {{"one", 200}, {"two", 3}}, newer);
    // Counted for itself, not for "b".
    MakeEntry(root / "b" / "inner", {{"data", 30}});
    // Sorts before "b/inner" byte-wise ('-' is below '/'), and "Zed" before
    // everything lower-case.
    MakeEntry(root / "b-x", {{"data", 4}});
    MakeEntry(root / "Zed", {{"data", 6}});
    MakeEntry(root / "d@1@7", {{"data", 3}});
    MakeEntry(root / "noinfo", {{"data", 7}});
    // A link loop inside an entry, and a link out of the cache.
    MakeEntry(root / "c", {{"data", 5}});
    fs::create_directory_symlink("..", root / "c" / "loop");
    const fs::path outside = MakeEntry(m_Folder / "outside", {{"precious", 1000}}, ExpiredTime());
    fs::create_directory_symlink(outside, root / "link");
    // Expired: deleted, never counted.
    MakeEntry(root / "old", {{"data", 50}}, ExpiredTime());
    // Nothing to count.
    fs::create_directories(root / "empty" / "sub");

    cache->ReadIndex(true);
    ASSERT_TRUE(WaitForIndex(*cache));

    const ExpectedEntry expected[] = {
        {"Zed", 0, 0},   {"b-x", 0, 0},    {"b/inner", 0, 0},   {"c", 0, 0},
        {"d@1@7", 0, 7}, {"noinfo", 0, 0}, {"a@12", older, 12}, {"b", newer, 0},
    };
    const dynamic_array<DiskCacheEntry> entries = cache->GetEntries();
    ASSERT_EQ(std::size(expected), entries.size());
    int64_t total = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        const fs::path path = root / expected[i].name;
        EXPECT_EQ(path.string(), entries[i].path.c_str());
        EXPECT_EQ(expected[i].time, entries[i].time);
        EXPECT_EQ(expected[i].version, entries[i].version);
        EXPECT_EQ(DirectFileBytes(path), entries[i].size);
        total += int64_t(entries[i].size);
    }
    EXPECT_EQ(total, cache->GetBytesUsed());
    EXPECT_FALSE(fs::exists(root / "old"));
    EXPECT_TRUE(fs::exists(outside / "precious"));
    // The cache's own "__info": its expiration time, format 1, the oldest use.
    EXPECT_EQ(std::to_string(cache->GetExpirationTime()) + "\n1\n0\n", ReadBytes(root / "__info"));
}

TEST_F(DiskCacheIndexTest, TheStoredExpirationTimeReplacesTheNewOneWhenTheIndexIsRead)
{
    struct Case
    {
        const char* stored; // null: no file
        int64_t expected;   // -1: now + the delay
    };
    const Case cases[] = {
        {nullptr, -1},
        // Past 2038: a 64-bit decimal.
        {"4102444800\n1\n0\n", 4102444800},
        {"2147483647\n1\n0\n", 2147483647},
        {"", -1},
        {"\n\n", -1},
        {"garbage\n1\n0\n", 0},
        {"99999999999999999999999\n", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "no file");
        DiskCache* cache = MakeCache("Expiry");
        const fs::path info = fs::path(cache->GetCachePath().c_str()) / "__info";
        if (c.stored != nullptr)
            WriteBytes(info, c.stored);
        const int64_t before = Now();
        cache->ReadIndex(false);
        const int64_t after = Now();
        EXPECT_TRUE(cache->IsIndexComplete());
        if (c.expected >= 0)
        {
            EXPECT_EQ(c.expected, cache->GetExpirationTime());
        }
        else
        {
            EXPECT_GE(cache->GetExpirationTime(), before + DiskCache::kDefaultExpirationDelay);
            EXPECT_LE(cache->GetExpirationTime(), after + DiskCache::kDefaultExpirationDelay);
        }
        ReleaseCache(cache);
        fs::remove_all(m_Folder / "Expiry");
    }
}

TEST_F(DiskCacheIndexTest, AStopRequestEndsTheScanBetweenEntries)
{
    DiskCache* cache = MakeCacheWithGate();
    const fs::path root = cache->GetCachePath().c_str();
    cache->ReadIndex(true);
    ASSERT_TRUE(WaitUntilScanIsAtGate());
    EXPECT_FALSE(cache->IsIndexComplete());
    // Marking the index complete is the request.
    cache->ReadIndex(false);
    OpenGate(root);
    ASSERT_TRUE(SpinUntil([&] { return !cache->IsIndexThreadRunning(); }));

    // The entry in hand is finished ("m", never used, sorts first); the next
    // is never reached, so the expired one is neither indexed nor deleted.
    EXPECT_EQ((std::vector<std::string>{(root / "m").string(), (root / "a").string()}), EntryPaths(*cache));
    EXPECT_TRUE(fs::exists(root / "z-old"));
    EXPECT_TRUE(fs::exists(root / "__info"));
}

TEST_F(DiskCacheIndexTest, ClientsReserveAddAndTouchWhileTheScanRuns)
{
    DiskCache* cache = MakeCacheWithGate();
    const fs::path root = cache->GetCachePath().c_str();
    cache->ReadIndex(true);
    ASSERT_TRUE(WaitUntilScanIsAtGate());
    // Made after the scan listed the folders, so only the client adds it.
    const fs::path added = MakeEntry(root / "x-client", {{"data", 40}});

    // The scan holds "a" and waits inside "m".
    EXPECT_FALSE(cache->IsIndexComplete());
    cache->AddEntry(added.c_str(), 40);
    cache->TouchEntry((root / "a").c_str(), Now());
    EXPECT_EQ((std::vector<std::string>{added.string(), (root / "a").string()}), EntryPaths(*cache));
    // No limit: room is there without deleting anything.
    EXPECT_TRUE(cache->ReserveSpace(1 << 20));
    EXPECT_TRUE(fs::exists(added));

    OpenGate(root);
    ASSERT_TRUE(WaitForIndex(*cache));
    // The scan's own additions went in between the clients' ones.
    EXPECT_EQ((std::vector<std::string>{added.string(), (root / "m").string(), (root / "a").string()}),
              EntryPaths(*cache));
    EXPECT_EQ(int64_t(40 + DirectFileBytes(root / "m") + DirectFileBytes(root / "a")), cache->GetBytesUsed());
    EXPECT_FALSE(fs::exists(root / "z-old"));
}

TEST_F(DiskCacheIndexTest, TheLastReleaseStopsAndJoinsTheScanAndGivesBackTheLockFiles)
{
    DiskCache* cache = MakeCacheWithGate();
    const fs::path root = cache->GetCachePath().c_str();
    const fs::path locked = MakeEntry(root / "locked", {{"data", 1}});
    ASSERT_TRUE(cache->LockEntry(locked.c_str()));
    ASSERT_TRUE(cache->LockEntry((root / "a").c_str()));
    EXPECT_FALSE(CanLockExclusively(locked / "__lock"));
    EXPECT_FALSE(CanLockExclusively(root / "a" / "__lock"));

    cache->ReadIndex(true);
    ASSERT_TRUE(WaitUntilScanIsAtGate());
    m_Caches.clear();
    std::thread releaser(
        [cache]
        {
            pthread_setname_np(pthread_self(), "CacheReleaser");
            cache->Release();
        });
    // The release asks the scan to stop, then waits to join it.
    EXPECT_TRUE(SpinUntil([] { return ThreadSleepsInCall("CacheReleaser", SYS_futex); }));
    OpenGate(root);
    releaser.join();

    // Joined: the thread is gone; stopped: the expired entry after the stop
    // was never reached.
    EXPECT_TRUE(TaskFolders("ReadCacheIndex").empty());
    EXPECT_TRUE(fs::exists(root / "z-old"));
    EXPECT_FALSE(fs::exists(locked / "__lock"));
    EXPECT_FALSE(fs::exists(root / "a" / "__lock"));
    EXPECT_TRUE(fs::exists(locked / "data"));
}

TEST_F(DiskCacheIndexTest, AddEntryIndexesAfterEqualTimesKeepsThePathAndCutsTheVersion)
{
    DiskCache* cache = MakeCache("Add");
    const fs::path root = cache->GetCachePath().c_str();
    const int64_t time = Now() - 10;
    struct Case
    {
        const char* name;
        int32_t version;
    };
    // Inserted in this order, all of one time.
    const Case cases[] = {
        {"z@3", 3}, {"y", 0}, {"x@", 0}, {"w@12@oops", 0}, {"v@2147483648", 0}, {"u@-4", -4}, {"t@9/inner", 0},
    };
    uint64_t total = 0;
    for (const Case& c : cases)
    {
        const fs::path entry = MakeEntry(root / c.name, {{"data", 8}}, time);
        cache->AddEntry(entry.c_str(), 8 + std::string(c.name).size());
        total += 8 + std::string(c.name).size();
    }
    const dynamic_array<DiskCacheEntry> entries = cache->GetEntries();
    ASSERT_EQ(std::size(cases), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ((root / cases[i].name).string(), entries[i].path.c_str());
        EXPECT_EQ(cases[i].version, entries[i].version);
        EXPECT_EQ(time, entries[i].time);
    }
    EXPECT_EQ(int64_t(total), cache->GetBytesUsed());

    // A touch moves the first entry of that path behind the others of its
    // new time; an unknown path changes nothing.
    cache->TouchEntry((root / "z@3").c_str(), time);
    cache->TouchEntry((root / "nothing").c_str(), 0);
    EXPECT_EQ((root / "y").string(), cache->GetEntries()[0].path.c_str());
    EXPECT_EQ((root / "z@3").string(), cache->GetEntries()[entries.size() - 1].path.c_str());
}

TEST_F(DiskCacheIndexTest, AnExpiredEntryThatCannotBeDeletedStaysIndexed)
{
    DiskCache* cache = MakeCache("Stuck");
    const fs::path root = cache->GetCachePath().c_str();
    const fs::path entry = MakeEntry(root / "stuck", {{"data", 9}}, ExpiredTime());
    // A path too long for the engine cannot be enumerated, so the folders
    // above it cannot be emptied.
    fs::path deep = entry;
    while (deep.string().size() < kFileEntryPathCapacity + 10)
        deep /= std::string(200, 'd');
    WriteBytes(deep / "file", "x");

    cache->AddEntry(entry.c_str(), 9);
    EXPECT_TRUE(fs::exists(deep / "file"));
    EXPECT_EQ(std::vector<std::string>{entry.string()}, EntryPaths(*cache));
    EXPECT_EQ(9, cache->GetBytesUsed());
}
} // namespace
} // namespace DiskCacheTests
