/*
 * Checks a read-only handler that serves the files of a bundle's AssetCatalog folder by name:
 * reads, seeks, name rules, refused writes and access through a mounted file system. Each test
 * first calls DelegateToChild. In the parent this runs the same test in a child process and ends
 * the test there, so the checks below it run in the child, against files the parent wrote during
 * its own set-up. The fixture makes one handler per process and deletes it before the folder goes.
 * Most tests call that handler directly with an entry bound to it, and the last one mounts a
 * second handler.
 */
#include "Runtime/Platform/iOS/AssetCatalogFileSystemHandler.h"

#include "Classes/Corva/PlatformClasses.h"
#include "Classes/Corva/ShellClassRegistry.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Platform/iOS/CorvaEngineSeams.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Platform/iOS/ChildBundleTest.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The catalog of the child's bundle: a 120-byte asset of the bytes 0..119,
// an empty one, and a file beside the catalog that no asset name reaches.
class AssetCatalogTest : public ChildBundleTest
{
protected:
    void SetUp() override
    {
        // Must come first: it sets m_Root, from which the bundle paths below are built.
        ChildBundleTest::SetUp();
        std::string bytes;
        for (int i = 0; i < 120; ++i)
            bytes += char(i);
        // In the child these writes do nothing and the files are already there. Each byte equals
        // its offset, so a byte read back tells where it was read from.
        WriteBundleFile("AssetCatalog/levels", bytes);
        WriteBundleFile("AssetCatalog/empty", "");
        // A real file in a folder of the catalog, so that a refusal of "res:folder/inner" cannot
        // be put down to a missing file.
        WriteBundleFile("AssetCatalog/folder/inner", "inner");
        WriteBundleFile("secret", "outside the catalog");
        // This one exists too: "res:a..b" is refused for the dots in its name.
        WriteBundleFile("AssetCatalog/a..b", "dots");
        m_Handler = NewAssetCatalogFileSystemHandler("res:");
    }
    void TearDown() override
    {
        // The handler goes while the bundle it serves still exists, since the base tear-down
        // removes the folder in the parent.
        DeleteAssetCatalogFileSystemHandler(m_Handler);
        ChildBundleTest::TearDown();
    }

    // An entry of the handler, as the file system binds it.
    FileEntry Entry(const char* path)
    {
        // Binding by hand lets the tests reach the handler without creating or mounting a file
        // system.
        FileEntry entry(path);
        m_Handler->Bind(entry);
        return entry;
    }

    FileSystemHandler* m_Handler = nullptr;
};

TEST_F(AssetCatalogTest, ReadsPastTheEndGiveWhatIsLeftThenNothing)
{
    if (DelegateToChild())
        return;
    FileEntry entry = Entry("res:levels");
    ASSERT_TRUE(m_Handler->Open(entry, kFilePermissionRead, 0));
    EXPECT_EQ(120u, m_Handler->Size(entry));
    // The filler 0xee is 238, a value the asset (0 to 119) does not hold, so an untouched byte can
    // be told from a read one.
    std::vector<unsigned char> buffer(100, 0xee);
    uint64_t count = 0;
    // Only 120 - 90 = 30 bytes are left of the 100 asked for. They land in buffer[0] to
    // buffer[29], and buffer[30] keeps its filler.
    ASSERT_TRUE(m_Handler->ReadAt(entry, 90, 100, buffer.data(), &count));
    EXPECT_EQ(30u, count);
    EXPECT_EQ(90, buffer[0]);
    EXPECT_EQ(119, buffer[29]);
    EXPECT_EQ(0xee, buffer[30]);
    // ReadAt moves the position as well: 90 + 30 = 120.
    EXPECT_EQ(120u, m_Handler->Position(entry));
    // Starts at 7 so that the 0 expected below has to be written by Read. Reading at the end is a
    // success with nothing read, not a failure.
    count = 7;
    EXPECT_TRUE(m_Handler->Read(entry, 100, buffer.data(), &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(120u, m_Handler->Position(entry));
    // Read goes on from the position.
    ASSERT_TRUE(m_Handler->Seek(entry, 10, kFileSeekBegin));
    // The count may be null. The position still moves on, from 10 to 15.
    ASSERT_TRUE(m_Handler->Read(entry, 5, buffer.data(), nullptr));
    EXPECT_EQ(10, buffer[0]);
    EXPECT_EQ(14, buffer[4]);
    EXPECT_EQ(15u, m_Handler->Position(entry));
    EXPECT_TRUE(m_Handler->Close(entry));
    // The first Close took the open file off the entry, so a second one has nothing to close and
    // fails.
    EXPECT_FALSE(m_Handler->Close(entry));
    EXPECT_EQ(nullptr, entry.GetOpenFile());
    // Nothing open: no reads, position 0, and the size of the named asset.
    EXPECT_FALSE(m_Handler->ReadAt(entry, 0, 1, buffer.data(), &count));
    EXPECT_FALSE(m_Handler->Read(entry, 1, buffer.data(), &count));
    EXPECT_FALSE(m_Handler->Seek(entry, 0, kFileSeekBegin));
    EXPECT_EQ(0u, m_Handler->Position(entry));
    EXPECT_EQ(120u, m_Handler->Size(entry));
}

TEST_F(AssetCatalogTest, SeeksStayInsideTheAsset)
{
    if (DelegateToChild())
        return;
    const struct
    {
        // Added to the start or to the current 50, but subtracted from the end: 20 with
        // kFileSeekEnd gives 120 - 20 = 100, and -1 would give 121, past the end. The INT64 limits
        // would overflow if they were added or negated without a check.
        int64_t offset;
        // The last two rows use 0 and 7, which act as none of the three named origins: the offset
        // 33 is ignored, and the seek succeeds and goes to 0.
        int32_t origin;
        bool succeeds;
        uint64_t position; // after, starting from 50
    } cases[] = {
        {0, kFileSeekBegin, true, 0},
        {120, kFileSeekBegin, true, 120},
        {121, kFileSeekBegin, false, 50},
        {-1, kFileSeekBegin, false, 50},
        {20, kFileSeekCurrent, true, 70},
        {-50, kFileSeekCurrent, true, 0},
        {-51, kFileSeekCurrent, false, 50},
        {70, kFileSeekCurrent, true, 120},
        {71, kFileSeekCurrent, false, 50},
        {INT64_MAX, kFileSeekCurrent, false, 50},
        {INT64_MIN, kFileSeekCurrent, false, 50},
        {0, kFileSeekEnd, true, 120},
        {20, kFileSeekEnd, true, 100},
        {120, kFileSeekEnd, true, 0},
        {121, kFileSeekEnd, false, 50},
        {-1, kFileSeekEnd, false, 50},
        {INT64_MIN, kFileSeekEnd, false, 50},
        {33, 0, true, 0},
        {33, 7, true, 0},
    };
    FileEntry entry = Entry("res:/levels");
    ASSERT_TRUE(m_Handler->Open(entry, kFilePermissionRead, 0));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " origin " << c.origin);
        // Every row starts again from 50, so a row does not depend on where the one before it
        // ended.
        ASSERT_TRUE(m_Handler->Seek(entry, 50, kFileSeekBegin));
        EXPECT_EQ(c.succeeds, m_Handler->Seek(entry, c.offset, c.origin));
        // Asked before the read below, which moves the position on by one.
        EXPECT_EQ(c.position, m_Handler->Position(entry));
        // A refused seek leaves nothing to read from before the data.
        unsigned char byte = 0xee;
        uint64_t count = 0;
        ASSERT_TRUE(m_Handler->Read(entry, 1, &byte, &count));
        // At position 120 the read succeeds with a count of 0; anywhere before that it gives one
        // byte.
        EXPECT_EQ(c.position < 120 ? 1u : 0u, count);
        if (count == 1)
        {
            EXPECT_EQ(c.position, byte);
        }
    }
    m_Handler->Close(entry);
}

TEST_F(AssetCatalogTest, NamesArePathsPastThePrefixAndItsSlashes)
{
    if (DelegateToChild())
        return;
    const struct
    {
        const char* path;
        // Expected of both Exists and Open, which have to agree on every name.
        bool found;
        // An empty asset and a missing one both have size 0, so only found tells "res:empty" from
        // "res:missing".
        uint64_t size;
    } cases[] = {
        {"res:levels", true, 120},
        {"res:/levels", true, 120},
        {"res:///levels", true, 120},
        {"res:empty", true, 0},
        {"res:", false, 0},
        {"res:///", false, 0},
        {"res:missing", false, 0},
        {"res:levels/", false, 0},
        // Names are names: nothing leads out of the catalog or into its folders.
        {"res:../secret", false, 0},
        {"res:/../secret", false, 0},
        {"res:..", false, 0},
        {"res:.", false, 0},
        {"res:folder", false, 0},
        {"res:folder/inner", false, 0},
        {"res:a..b", false, 0},
    };
    LogCapture log;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        FileEntry entry = Entry(c.path);
        EXPECT_EQ(c.found, m_Handler->Exists(entry));
        // Nothing is open yet, so this size is looked up by name. The one after Open has to match
        // it.
        EXPECT_EQ(c.size, m_Handler->Size(entry));
        EXPECT_EQ(c.found, m_Handler->Open(entry, kFilePermissionRead, 0));
        if (c.found)
        {
            EXPECT_EQ(c.size, m_Handler->Size(entry));
            EXPECT_TRUE(m_Handler->Close(entry));
        }
        else
        {
            EXPECT_EQ(nullptr, entry.GetOpenFile());
        }
    }
    // The message quotes the whole path, prefix included, and not just the name cut from it.
    EXPECT_NE(log.Text().find("\"res:../secret\" names no asset"), std::string::npos) << log.Text();
    // The name a path gives.
    const auto* handler = static_cast<AssetCatalogFileSystemHandler*>(m_Handler);
    EXPECT_STREQ("levels", handler->AssetNameOf("res://levels"));
    EXPECT_STREQ("", handler->AssetNameOf("res:/"));
    // The first four characters, the length of "res:", are dropped although the fourth is a slash
    // here. The later colon plays no part.
    EXPECT_STREQ("s:x", handler->AssetNameOf("res/s:x"));
}

TEST_F(AssetCatalogTest, ItIsReadOnlyAndAnswersAsAFlatCatalog)
{
    if (DelegateToChild())
        return;
    EXPECT_STREQ("AssetCatalog", m_Handler->GetName());
    FileEntry entry = Entry("res:levels");
    for (int32_t permission : {kFilePermissionWrite, kFilePermissionReadWrite, kFilePermissionAppend})
        EXPECT_FALSE(m_Handler->Open(entry, permission, 0)) << permission;
    // The three refusals above leave the entry unopened and usable, so the same entry can now be
    // opened for reading.
    ASSERT_TRUE(m_Handler->Open(entry, kFilePermissionRead, 0));
    const char data[4] = {1, 2, 3, 4};
    uint64_t count = 9;
    EXPECT_FALSE(m_Handler->Write(entry, 4, data, &count));
    EXPECT_FALSE(m_Handler->WriteAt(entry, 0, 4, data, &count));
    EXPECT_FALSE(m_Handler->SetLength(entry, 0));
    // Shows that the refused writes and the refused cut to length 0 changed nothing.
    EXPECT_EQ(120u, m_Handler->Size(entry));
    // Unlike the writing calls, a shared lock on the open asset is answered with success.
    EXPECT_TRUE(m_Handler->Lock(entry, kFileLockShared));
    m_Handler->Close(entry);
    EXPECT_FALSE(m_Handler->IsDirectory(entry));
    EXPECT_FALSE(m_Handler->CreateDirectory(entry));
    EXPECT_FALSE(m_Handler->Delete(entry, true));
    dynamic_array<FileEntryInfo> items;
    uint64_t word = 0;
    EXPECT_FALSE(m_Handler->Enumerate(entry, items, true, &word, 0));
    EXPECT_TRUE(items.empty());

    EXPECT_TRUE(m_Handler->OwnsPath("res:levels"));
    // The prefix is compared with its case and only at the very start of the path.
    EXPECT_FALSE(m_Handler->OwnsPath("RES:levels"));
    EXPECT_FALSE(m_Handler->OwnsPath("/res:levels"));
    EXPECT_TRUE(m_Handler->IsAbsolutePath("res:"));
    EXPECT_FALSE(m_Handler->IsAbsolutePath("Res:x"));
    // A relative path gets the prefix and one slash in front. AssetNameOf skips that slash again,
    // so the result still names "levels".
    const core::string absolute = m_Handler->ToAbsolutePath("levels");
    EXPECT_STREQ("res:/levels", absolute.c_str());
}

TEST_F(AssetCatalogTest, WithoutTheDataAssetClassNothingIsFound)
{
    if (DelegateToChild())
        return;
    // Kept so that the class can be registered again below; the removal takes only the name.
    const shell::ShellClass* dataAssetClass = shell::ShellClassFromName("NSDataAsset");
    ASSERT_NE(nullptr, dataAssetClass);
    shell::RemoveShellClass("NSDataAsset");
    LogCapture log;
    FileEntry entry = Entry("res:levels");
    EXPECT_FALSE(m_Handler->Exists(entry));
    EXPECT_FALSE(m_Handler->Open(entry, kFilePermissionRead, 0));
    EXPECT_EQ(0u, m_Handler->Size(entry));
    EXPECT_NE(log.Text().find("Asset catalog file system is since iOS9 (path: \"res:levels\")"), std::string::npos)
        << log.Text();
    shell::RegisterShellClass(dataAssetClass);
    // The same handler and entry find the asset once the class is back, so the earlier failure was
    // not remembered.
    EXPECT_TRUE(m_Handler->Exists(entry));
}

TEST_F(AssetCatalogTest, MountedItIsReadThroughTheFileSystemLikeAnyOtherHandler)
{
    if (DelegateToChild())
        return;
    CreateFileSystem();
    FileSystem& fileSystem = *GetFileSystem();
    // The engine's start-up makes it through its seam.
    FileSystemHandler* handler = GetCorvaEngineSeams().newResourceCatalogHandler("res:");
    // This handler is separate from the fixture's m_Handler, which is never mounted.
    ASSERT_TRUE(fileSystem.Mount(handler));
    EXPECT_EQ(handler, fileSystem.GetHandler("res:levels"));
    EXPECT_TRUE(fileSystem.IsAbsolutePath("res:levels"));

    // Entries and accessors end before their handler does.
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open("res:levels", kFilePermissionRead, 0));
        EXPECT_EQ(120u, accessor.Size());
        unsigned char buffer[8] = {};
        uint64_t count = 0;
        // The bytes 110 to 117 all lie inside the asset, so the full 8 are read.
        ASSERT_TRUE(accessor.ReadAt(110, 8, buffer, &count));
        EXPECT_EQ(8u, count);
        EXPECT_EQ(110, buffer[0]);
        EXPECT_TRUE(accessor.Seek(0, kFileSeekEnd));
        EXPECT_EQ(120u, accessor.Position());
        accessor.Close();
    }

    core::string text;
    EXPECT_TRUE(ReadStringFromFile(&text, "res:/levels"));
    // The first byte of the asset is 0, so a size of 120 also shows that the text is not cut at a
    // zero byte.
    EXPECT_EQ(120u, text.size());
    EXPECT_EQ(120u, GetFileLength("res:levels"));
    {
        FileEntry missing("res:missing");
        EXPECT_FALSE(missing.Exists());
    }
    EXPECT_FALSE(ReadStringFromFile(&text, "res:../secret"));

    // The order matters: unmount first, so that the file system no longer refers to the handler,
    // then delete it through the seam that pairs with its maker.
    ASSERT_TRUE(fileSystem.Unmount(handler));
    GetCorvaEngineSeams().deleteResourceCatalogHandler(handler);
    // Only the address is compared here; the deleted handler is not used.
    EXPECT_NE(handler, fileSystem.GetHandler("res:levels"));
    DestroyFileSystem();
}
} // namespace
