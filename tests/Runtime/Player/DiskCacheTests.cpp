/*
 * Checks the disk cache's folders, its "__info" files, its index scan and the way it frees space,
 * against real files in a scratch folder. Tests that need a fresh library folder or a fresh
 * manager run twice: the parent sets up the environment and hands over to a child process, whose
 * run of the same test skips the InChild branch and does the checks there. Each process has its
 * own fixture and so its own m_Folder, so the child finds the parent's files through the
 * environment. The other tests run in place on caches from MakeCache, which the fixture releases
 * before it destroys the file system.
 */
#include "tests/Runtime/Player/DiskCacheTestSupport.h"

#include "Platform/UIKit/AppFolders.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"

#include <cerrno>
#include <optional>
#include <sys/xattr.h>

namespace DiskCacheTests
{
namespace
{
// Sets or clears an environment setting for the test's lifetime.
class ScopedSetting
{
public:
    ScopedSetting(const char* name, const char* value) : m_Name(name)
    {
        // The old value is copied into a string because the pointer from getenv may stop being
        // valid once setenv changes the same name.
        if (const char* previous = std::getenv(name))
            m_Previous = previous;
        // A null value removes the name, while an empty string leaves it set but empty; the test
        // without a library folder uses both. setenv copies the value, so callers may pass the
        // c_str() of a temporary.
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedSetting()
    {
        // An empty optional means the name was not set before, so it is removed again rather than
        // left behind as an empty string.
        if (m_Previous)
            setenv(m_Name, m_Previous->c_str(), 1);
        else
            unsetenv(m_Name);
    }
    // A copy would restore the setting a second time, perhaps after another object had changed it.
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    // Kept as a bare pointer and read again in the destructor, so the name must outlive the
    // object; the callers pass literals.
    const char* m_Name;
    std::optional<std::string> m_Previous;
};

// The Library folder is found once per process and the manager is made once:
// these tests run their checks in a fresh process of their own.
class DiskCacheProcessTest : public DiskCacheTest
{
protected:
    // The manager is never destroyed, so the finished scan thread of its
    // cache is never joined: ThreadSanitizer would report it at the child's
    // exit.
    static std::string ChildSanitizerOptions()
    {
        // Options already in the environment are kept and the new one is appended after a space,
        // so a run with its own sanitizer settings keeps them in the child.
        const char* options = std::getenv("TSAN_OPTIONS");
        return std::string(options != nullptr ? options : "") + " report_thread_leaks=0";
    }

    // Needs XDG_DATA_HOME to be set, since a path cannot be built from a null pointer. The child
    // uses this instead of m_Folder, which there names a different scratch folder from the one the
    // parent filled.
    static fs::path CacheRoot() { return fs::path(std::getenv("XDG_DATA_HOME")) / "corva3d" / "CorvaCache"; }
};

TEST_F(DiskCacheProcessTest, CachePathsLieInTheLibraryFolderAndAreMadeOnRequest)
{
    if (!testing_child::InChild())
    {
        // Stays in force until the parent returns, so the child starts with this value and the old
        // one comes back afterwards.
        const ScopedSetting library("XDG_DATA_HOME", (m_Folder / "data").c_str());
        testing_child::DelegateToChild({});
        return;
    }
    const fs::path root = CacheRoot();
    EXPECT_EQ(root.string(), GetCacheRootPath().c_str());
    struct Case
    {
        const char* name;
        bool create;
        fs::path expected;
    };
    // The order matters: the two lookups without create come first, while nothing exists yet, and
    // show that asking for a path makes no folder. By the time the root is asked for with create,
    // the case before it has already made it.
    const Case cases[] = {
        {"", false, root},
        {"Shared", false, root / "Shared"},
        // Missing parents are made too.
        {"Shared", true, root / "Shared"},
        {"", true, root},
        {"Other", true, root / "Other"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.create ? " create" : ""));
        // Taken before the call, which may itself make the folder. Without create the folder must
        // be there afterwards exactly if it was there before.
        const bool existed = fs::exists(c.expected);
        EXPECT_EQ(c.expected.string(), GetCachePath(c.name, c.create).c_str());
        EXPECT_EQ(existed || c.create, fs::is_directory(c.expected));
    }
}

TEST_F(DiskCacheProcessTest, WithoutALibraryFolderNothingIsCachedAnywhere)
{
    if (!testing_child::InChild())
    {
        // One setting is removed and the other emptied, so neither gives a base for the library
        // folder; the child confirms that with its first assertion.
        const ScopedSetting data("XDG_DATA_HOME", nullptr);
        const ScopedSetting home("HOME", "");
        const ScopedSetting sanitizer("TSAN_OPTIONS", ChildSanitizerOptions().c_str());
        testing_child::DelegateToChild({});
        return;
    }
    ASSERT_STREQ("", GetLibraryFolder());
    // Relative paths would land here.
    ASSERT_EQ(0, chdir(m_Folder.c_str()));
    // The scratch folder is empty at this point, so a file or folder made from an empty or
    // relative path would show up in the is_empty check at the end.
    SetCurrentDirectory(m_Folder.c_str());
    EXPECT_STREQ("", GetCacheRootPath().c_str());
    EXPECT_STREQ("", GetCachePath("Shared", false).c_str());
    EXPECT_STREQ("", GetCachePath("Shared", true).c_str());
    EXPECT_STREQ("", GetCachePath("", true).c_str());

    // A cache without a folder is still a real object: its index completes, its paths come back
    // empty even with create, and writing its index file leaves nothing on disk.
    DiskCache* cache = GetDiskCacheManager().GetDefaultCache();
    ASSERT_NE(nullptr, cache);
    EXPECT_STREQ("", cache->GetCachePath().c_str());
    EXPECT_TRUE(WaitForIndex(*cache));
    EXPECT_STREQ("", cache->GetPath("entry", true).c_str());
    cache->WriteIndexFile(true);
    EXPECT_TRUE(fs::is_empty(m_Folder));
}

TEST_F(DiskCacheProcessTest, TheManagerMakesTheSharedCacheAndCleansTheTemporaryFolder)
{
    // Only the parent uses these two paths. In the child they would lie under its own m_Folder, so
    // the checks there go through CacheRoot().
    const fs::path root = m_Folder / "data" / "corva3d" / "CorvaCache";
    const fs::path temporary = root / "Temp";
    if (!testing_child::InChild())
    {
        // Held by this process while the manager starts in another.
        MakeEntry(temporary / "busy", {{"data", 5}});
        // The lock belongs to the parent and lasts until its branch returns, so it is held for the
        // whole life of the child.
        const HeldLock busy(temporary / "busy" / "__lock");
        MakeEntry(temporary / "stale", {{"data", 5}});
        // The lock file exists but nobody holds it, which must not protect the folder.
        WriteBytes(temporary / "stale" / "__lock", "");
        MakeEntry(temporary / "nolock", {{"data", 5}});
        // Locks a data file in a folder that has no "__lock". The folder is still expected to go:
        // a lock on some other file inside does not keep a temporary folder.
        const HeldLock inside(temporary / "nolock" / "data");
        WriteBytes(temporary / "loose", "x");
        MakeEntry(root / "Shared" / "entry", {{"data", 64}}, Now() - 10);
        // Checked before the child starts, because a lock that was not obtained would make the
        // results for "busy" and "nolock" meaningless.
        ASSERT_TRUE(busy.IsLocked());
        ASSERT_TRUE(inside.IsLocked());

        const ScopedSetting library("XDG_DATA_HOME", (m_Folder / "data").c_str());
        const ScopedSetting sanitizer("TSAN_OPTIONS", ChildSanitizerOptions().c_str());
        testing_child::DelegateToChild({});
        // Looked at by the parent once the child has run, while both locks are still held.
        EXPECT_TRUE(fs::exists(temporary / "busy" / "data"));
        EXPECT_FALSE(fs::exists(temporary / "stale"));
        EXPECT_FALSE(fs::exists(temporary / "nolock"));
        EXPECT_FALSE(fs::exists(temporary / "loose"));
        return;
    }
    DiskCacheManager& manager = GetDiskCacheManager();
    EXPECT_EQ(&manager, &GetDiskCacheManager());
    DiskCache* cache = manager.GetDefaultCache();
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(cache, manager.GetCurrentCache());
    ASSERT_EQ(1u, manager.GetCaches().size());
    EXPECT_EQ(cache, manager.GetCaches()[0]);
    EXPECT_STREQ("Shared", cache->GetName().c_str());
    EXPECT_EQ((CacheRoot() / "Shared").string(), cache->GetCachePath().c_str());
    EXPECT_EQ((uint64_t(1) << 63) - 1, cache->GetMaximumBytes());
    // 150 days of 86400 seconds each.
    EXPECT_EQ(12960000, cache->GetExpirationDelay());
    EXPECT_EQ(0, cache->GetIndex());
    EXPECT_EQ(1, cache->GetRefCount());
    EXPECT_FALSE(cache->IsReadOnly());

    // Indexed by a scan of its own.
    ASSERT_TRUE(WaitForIndex(*cache));
    // No AddEntry was called, so the entry can only have come from the scan. The folders under
    // "Temp" lie beside "Shared" and do not appear.
    EXPECT_EQ(std::vector<std::string>{(CacheRoot() / "Shared" / "entry").string()}, EntryPaths(*cache));
    // The next cache takes the next number.
    EXPECT_EQ(1, MakeCache("Next")->GetIndex());
}

// The engine's last shutdown step stops the scan of a cache that is still
// being indexed and joins its thread while the file system stands; the scan
// would otherwise go on into the file system's destruction.
TEST_F(DiskCacheProcessTest, TheRuntimeCleanupStopsAndJoinsTheIndexScan)
{
    if (!testing_child::InChild())
    {
        // Enough entries that the scan is still at work when the child shuts down.
        const fs::path shared = m_Folder / "data" / "corva3d" / "CorvaCache" / "Shared";
        for (int i = 0; i < 2000; ++i)
            MakeEntry(shared / ("entry" + std::to_string(i)), {{"data", 1}});
        const ScopedSetting library("XDG_DATA_HOME", (m_Folder / "data").c_str());
        // TSAN_OPTIONS is left as it is here, unlike in the test above: the cleanup joins the
        // scan's thread, so there is no finished thread left to excuse at exit.
        testing_child::DelegateToChild({});
        return;
    }
    DiskCache* cache = GetDiskCacheManager().GetDefaultCache();
    ASSERT_NE(nullptr, cache);
    // Called without waiting for the index, so that the cleanup meets a scan in progress. Waiting
    // first would leave only the join to be tested.
    RunRuntimeCleanups();
    EXPECT_FALSE(cache->IsIndexThreadRunning());
    // The manager stays: a later start indexes the cache again.
    cache->ReadIndex(true);
    ASSERT_TRUE(WaitForIndex(*cache));
    // The stopped scan may already have listed some of the folders. An exact 2000 shows that the
    // second scan finds the rest and lists none twice.
    EXPECT_EQ(2000u, EntryPaths(*cache).size());
    // And the next shutdown joins that scan's thread too.
    RunRuntimeCleanups();
    EXPECT_FALSE(cache->IsIndexThreadRunning());
}

TEST_F(DiskCacheTest, CreateCacheDirectoryMakesMissingParentsOrAnswersEmpty)
{
    WriteBytes(m_Folder / "file", "x");
    struct Case
    {
        fs::path path;
        bool made;
    };
    // The first case makes "one" along with its children, so the second asks for a folder that
    // already exists, which counts as success. The last two are blocked by a plain file, once as
    // the folder itself and once as its parent.
    const Case cases[] = {
        {m_Folder / "one" / "two" / "three", true},
        {m_Folder / "one", true},
        {m_Folder / "file", false},
        {m_Folder / "file" / "below", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.string());
        // Success is reported by returning the path and failure by returning an empty string, so a
        // caller has to test the result before joining a name to it.
        EXPECT_EQ(c.made ? c.path.string() : std::string(), CreateCacheDirectory(c.path.c_str()).c_str());
        EXPECT_EQ(c.made, fs::is_directory(c.path));
    }
    EXPECT_STREQ("", CreateCacheDirectory("").c_str());

    DiskCache* cache = MakeCache("Paths");
    const fs::path folder = cache->GetCachePath().c_str();
    EXPECT_EQ((folder / "entry").string(), cache->GetPath("entry", false).c_str());
    EXPECT_FALSE(fs::exists(folder / "entry"));
    EXPECT_EQ((folder / "entry" / "deep").string(), cache->GetPath("entry/deep", true).c_str());
    EXPECT_TRUE(fs::is_directory(folder / "entry" / "deep"));
    WriteBytes(folder / "taken", "x");
    // A plain file already has this name, so no folder can be made and the answer is empty rather
    // than a path that cannot be used.
    EXPECT_STREQ("", cache->GetPath("taken", true).c_str());
}

TEST_F(DiskCacheTest, ReserveSpaceDeletesTheOldestDeletableEntriesUntilTheBytesFit)
{
    // The limit of 100 and the seven entries counted at 10 bytes each set up the sums in the steps
    // below.
    DiskCache* cache = MakeCache("Reserve", 100);
    const fs::path root = cache->GetCachePath().c_str();
    const int64_t base = Now() - 1000;
    // Oldest first: one never used (no "__info"), a plain file, an entry this
    // cache holds locked, one that someone holds a file of, one whose
    // deletion fails, then two more that can go.
    const fs::path first = MakeEntry(root / "first", {{"data", 1}});
    WriteBytes(root / "plain", std::string(10, 'p'));
    const fs::path ours = MakeEntry(root / "ours", {{"data", 1}}, base + 1);
    const fs::path theirs = MakeEntry(root / "theirs", {{"data", 1}}, base + 2);
    // The lock is on a data file, not on a "__lock" file: for an entry in the index, a lock on a
    // file inside is enough to keep it.
    const HeldLock held(theirs / "data");
    ASSERT_TRUE(held.IsLocked());
    const fs::path stuck = MakeEntry(root / "stuck", {{"data", 1}}, base + 3);
    fs::path deep = stuck;
    // Nests folders with 200-character names until the path is longer than the engine's path
    // capacity, which is what makes deleting this entry fail.
    while (deep.string().size() < kFileEntryPathCapacity + 10)
        deep /= std::string(200, 'd');
    WriteBytes(deep / "file", "x");
    const fs::path second = MakeEntry(root / "second", {{"data", 1}}, base + 5);
    const fs::path third = MakeEntry(root / "third", {{"data", 1}}, base + 6);
    // Added out of order; the index sorts them by time, the two never used
    // in the order they came.
    for (const fs::path& entry : {third, ours, first, stuck, second, theirs, root / "plain"})
        cache->AddEntry(entry.c_str(), 10);
    ASSERT_TRUE(cache->LockEntry(ours.c_str()));
    ASSERT_EQ(70, cache->GetBytesUsed());

    struct Step
    {
        uint64_t bytes;
        bool fits;
        std::vector<fs::path> left;
    };
    const fs::path plain = root / "plain";
    // The steps build on each other. With 70 used, 70 + 30 is exactly 100 and fits with no
    // deletion. For 45, "first" goes (60 + 45 = 105), then "second" (50 + 45 = 95), and "third"
    // survives. For 100, "third" goes too, but the 40 bytes that cannot be freed leave 140.
    const Step steps[] = {
        {30, true, {first, plain, ours, theirs, stuck, second, third}},
        // Two must go for 45; the walk stops as soon as they fit.
        {45, true, {plain, ours, theirs, stuck, third}},
        // Everything that can go goes, and still it does not fit.
        {100, false, {plain, ours, theirs, stuck}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.bytes);
        EXPECT_EQ(step.fits, cache->ReserveSpace(step.bytes));
        std::vector<std::string> left;
        for (const fs::path& path : step.left)
            left.push_back(path.string());
        // Compares order as well as content: entries never used come first, then the others from
        // oldest to newest use.
        EXPECT_EQ(left, EntryPaths(*cache));
        EXPECT_EQ(int64_t(10 * step.left.size()), cache->GetBytesUsed());
    }
    for (const fs::path& gone : {first, second, third})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    // The index and the disk must agree: what could not be deleted is still there, down to the
    // file at the bottom of the over-long path.
    for (const fs::path& kept : {plain, ours / "data", theirs / "data", deep / "file"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST_F(DiskCacheTest, ReserveSpaceWithoutALimitDeletesNothing)
{
    DiskCache* cache = MakeCache("Unlimited");
    const fs::path entry = MakeEntry(fs::path(cache->GetCachePath().c_str()) / "entry", {{"data", 10}});
    // Only the counted size is huge; the file has 10 bytes. With the 2^61 asked for next, the sum
    // stays below 2^63, so the arithmetic does not overflow.
    cache->AddEntry(entry.c_str(), uint64_t(1) << 62);
    EXPECT_TRUE(cache->ReserveSpace(uint64_t(1) << 61));
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_EQ(1u, cache->GetEntries().size());
}

// The attribute that keeps a file out of device backups, or nullopt where
// the file system keeps no such attributes.
std::optional<bool> IsExcludedFromBackup(const fs::path& path)
{
    unsigned char value = 0;
    const ssize_t length = getxattr(path.c_str(), "user.com.apple.MobileBackup", &value, 1);
    // Only a file system without such attributes gives nullopt. Other failures, such as the
    // attribute not being set on the file, fall through with a length of -1 and answer false.
    if (length < 0 && errno == ENOTSUP)
        return std::nullopt;
    return length == 1 && value == 1;
}

TEST_F(DiskCacheTest, EntryInfoFilesAreWrittenWholeAndKeptOutOfBackups)
{
    const fs::path folder = m_Folder / "entry";
    fs::create_directories(folder);
    // Longer than the 35 bytes written next, so an overwrite that did not drop the old content
    // would leave some of these letters at the end.
    WriteBytes(folder / "__info", std::string(500, 'o'));
    dynamic_array<core::string> files(kMemTempAlloc);
    files.push_back(core::string("first"));
    files.push_back(core::string("second.cache"));
    // Past 2038 the time still reads back.
    const int64_t time = 4102444800;
    const std::string expected = "-1\n4102444800\n2\nfirst\nsecond.cache\n";
    EXPECT_EQ(expected.size(), WriteEntryInfo(folder.c_str(), files, time));
    EXPECT_EQ(expected, ReadBytes(folder / "__info"));
    // This tests whether there is an answer at all, not whether the answer is true; the value is
    // checked inside.
    if (const std::optional<bool> excluded = IsExcludedFromBackup(folder / "__info"))
    {
        EXPECT_TRUE(*excluded);
    }

    int64_t readTime = 0;
    dynamic_array<core::string> readFiles(kMemTempAlloc);
    ASSERT_TRUE(ReadEntryInfo(folder.c_str(), readTime, &readFiles));
    EXPECT_EQ(time, readTime);
    ASSERT_EQ(2u, readFiles.size());
    EXPECT_STREQ("first", readFiles[0].c_str());
    EXPECT_STREQ("second.cache", readFiles[1].c_str());

    // The second form stamps the current time.
    const int64_t before = Now();
    EXPECT_GT(WriteEntryInfo(folder.c_str(), files), 0u);
    // A null list asks for the time alone.
    ASSERT_TRUE(ReadEntryInfo(folder.c_str(), readTime, nullptr));
    EXPECT_GE(readTime, before);
    EXPECT_LE(readTime, Now());

    // Returning 0 bytes is how a failed write is reported, and the missing entry folder is not
    // made along the way.
    EXPECT_EQ(0u, WriteEntryInfo((m_Folder / "missing").c_str(), files, time));
    EXPECT_FALSE(fs::exists(m_Folder / "missing"));
}

TEST_F(DiskCacheTest, TheCacheInfoFileHoldsTheExpirationTheFormatAndTheOldestUse)
{
    DiskCache* cache = MakeCache("Info");
    const fs::path root = cache->GetCachePath().c_str();
    const fs::path info = root / "__info";
    // A far-off expiration that the cache could not have worked out itself, so finding it again
    // after the first write shows that ReadIndex took it from the file.
    WriteBytes(info, "4102444800\n1\n0\n");
    cache->ReadIndex(false);
    const int64_t used = Now() - 100;
    const fs::path entry = MakeEntry(root / "entry", {{"data", 1}}, used);
    cache->AddEntry(entry.c_str(), 1);
    const std::string oldest = "\n1\n" + std::to_string(used) + "\n";

    // With false the expiration is written back unchanged; with true, below, it is first moved to
    // the current time plus the delay.
    cache->WriteIndexFile(false);
    EXPECT_EQ("4102444800" + oldest, ReadBytes(info));
    if (const std::optional<bool> excluded = IsExcludedFromBackup(info))
    {
        EXPECT_TRUE(*excluded);
    }

    const int64_t before = Now();
    cache->WriteIndexFile(true);
    const int64_t renewed = cache->GetExpirationTime();
    // Only a lower bound, since the clock may tick between taking "before" and the renewal.
    EXPECT_GE(renewed, before + DiskCache::kDefaultExpirationDelay);
    EXPECT_EQ(std::to_string(renewed) + oldest, ReadBytes(info));

    // Read-only: nothing at all, not even the renewal.
    fs::remove(info);
    cache->SetReadOnly(true);
    cache->WriteIndexFile(true);
    EXPECT_FALSE(fs::exists(info));
    EXPECT_EQ(renewed, cache->GetExpirationTime());
    cache->SetReadOnly(false);

    // Without its folder: nothing, and the folder is not made.
    fs::remove_all(root);
    // Asks for a renewal that cannot be written, and the expiration in memory must then stay as it
    // was too.
    cache->WriteIndexFile(true);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(renewed, cache->GetExpirationTime());
}

TEST_F(DiskCacheTest, ReadEntryInfoAcceptsOnlyAMarkedFileWithItsLines)
{
    struct Case
    {
        const char* label;
        const char* text; // null: no file
        bool list;
        bool ok;
        // Checked for failed reads as well: a file can be refused and still have given its time.
        int64_t time;
        std::vector<std::string> names;
    };
    // Numbers are read leniently: "12junk" gives 12, while "soon", a negative time and one past 64
    // bits give 0. A count that is negative or past 64 bits acts as 0 and succeeds with no names,
    // but 999999999999999 is a valid count that one name cannot meet, so that file is refused.
    const Case cases[] = {
        {"missing file", nullptr, false, false, 0, {}},
        {"empty file", "", false, false, 0, {}},
        {"only newlines", "\n\n\n", false, false, 0, {}},
        {"positive first line", "1\n500\n0\n", false, false, 0, {}},
        {"zero first line", "0\n500\n0\n", false, false, 0, {}},
        {"garbage first line", "abc\n500\n0\n", false, false, 0, {}},
        {"no second line", "-1\n", false, false, 0, {}},
        // The time counts once a second line follows, whatever comes after.
        {"no third line", "-1\n500\n", false, false, 500, {}},
        {"without a list", "-1\n500\n7\n", false, true, 500, {}},
        {"more names than counted", "-1\n500\n2\na\nb\nc\n", true, true, 500, {"a", "b"}},
        {"fewer names than counted", "-1\n500\n3\na\nb\n", true, false, 500, {}},
        {"no name line", "-1\n500\n2\n", true, false, 500, {}},
        {"count 0", "-1\n500\n0\nx\n", true, true, 500, {}},
        {"negative count", "-1\n500\n-4\nx\n", true, true, 500, {}},
        {"huge count", "-1\n500\n999999999999999\na\n", true, false, 500, {}},
        {"count past 64 bits", "-1\n500\n99999999999999999999999\na\n", true, true, 500, {}},
        {"empty lines dropped", "\n-1\n\n500\n\n\n1\n\nname", true, true, 500, {"name"}},
        {"any negative marker", "-7\n500\n1\nname\n", true, true, 500, {"name"}},
        {"old 32-bit time", "-1\n2147483647\n0\n", false, true, 2147483647, {}},
        {"time past 2038", "-1\n4102444800\n0\n", false, true, 4102444800, {}},
        {"negative time", "-1\n-5\n0\n", false, true, 0, {}},
        {"time past 64 bits", "-1\n99999999999999999999999\n0\n", false, true, 0, {}},
        {"garbage time", "-1\nsoon\n0\n", false, true, 0, {}},
        {"digits before garbage", "-1\n12junk\n1\nname\n", true, true, 12, {"name"}},
        {"binary", "-1\n\x01\xff\x80\n\x00\x00", false, false, 0, {}},
    };
    const fs::path folder = m_Folder / "entry";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.text != nullptr)
            WriteBytes(folder / "__info", c.text);
        // A value no case expects, so the cases with time 0 show that the function sets it even
        // when it refuses the file.
        int64_t time = -99;
        dynamic_array<core::string> names(kMemTempAlloc);
        // Left over from before the call, this name must be gone afterwards, also when the read
        // fails. The cases with too few names expect an empty list, not the names found so far.
        names.push_back(core::string("stale"));
        EXPECT_EQ(c.ok, ReadEntryInfo(folder.c_str(), time, c.list ? &names : nullptr));
        EXPECT_EQ(c.time, time);
        if (c.list)
        {
            std::vector<std::string> read;
            for (const core::string& name : names)
                read.push_back(name.c_str());
            EXPECT_EQ(c.names, read);
        }
    }
}
} // namespace
} // namespace DiskCacheTests
