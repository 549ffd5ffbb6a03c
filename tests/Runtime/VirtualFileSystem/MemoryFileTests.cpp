/*
 * Checks the in-memory file contents at two levels: directly on the reference-counted data
 * objects, then through MemoryFile and FileAccessor. The data tests write, resize, lock or clone
 * an object and compare what Read returns with a literal expectation, above all that gaps and
 * regrown ranges read as zeros. Block lists are compared by which entries are null, so sparse
 * storage is tested along with the bytes. Objects made with CORVA_NEW or Clone are given back with
 * Release at the end of their use. The later tests cover seeking, permissions, closing and who
 * owns a caller's buffer.
 */
#include "Runtime/VirtualFileSystem/MemoryFile.h"

#include "Runtime/VirtualFileSystem/MemoryFileData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The caller ends its use with Release.
MultiBlocksMemoryFileData* NewBlocks()
{
    return CORVA_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, MultiBlocksMemoryFileData::kDefaultBlockSize);
}

// Turns block pointers into flags, so one comparison checks both the length of the list and which
// blocks were allocated.
std::vector<bool> PresentBlocks(const MultiBlocksMemoryFileData& data)
{
    std::vector<bool> present;
    for (uint8_t* block : data.GetBlocks())
        present.push_back(block != nullptr);
    return present;
}

// The '?' filler makes bytes that Read leaves untouched show up as a mismatch instead of passing
// for zeros.
std::string ReadAll(MemoryFileData& data)
{
    std::string bytes(size_t(data.GetSize()), '?');
    data.Read(0, bytes.size(), bytes.data());
    return bytes;
}
} // namespace

TEST(MultiBlocksMemoryFileData, SparseWritesAllocateOnlyTheBlocksTouched)
{
    MultiBlocksMemoryFileData* data = NewBlocks();
    EXPECT_TRUE(data->GetBlocks().empty());
    // With blocks of 8192 bytes, offset 20000 falls in index 2 (16384 to 24575), so entries 0 and
    // 1 stay null.
    ASSERT_EQ(1u, data->Write(20000, 1, "z"));
    EXPECT_EQ(20001u, data->GetSize());
    EXPECT_EQ((std::vector<bool>{false, false, true}), PresentBlocks(*data));

    // Filled with 'x' so that the zeros expected for the unallocated blocks must come from Read
    // itself.
    std::vector<char> bytes(20001, 'x');
    EXPECT_EQ(20001u, data->Read(0, bytes.size(), bytes.data()));
    EXPECT_EQ(std::vector<char>(20000, '\0'), std::vector<char>(bytes.begin(), bytes.end() - 1));
    EXPECT_EQ('z', bytes.back());

    // Reads stop at the end of the contents.
    char tail[10];
    EXPECT_EQ(1u, data->Read(20000, sizeof(tail), tail));
    EXPECT_EQ(0u, data->Read(20001, sizeof(tail), tail));
    data->Release();
}

TEST(MultiBlocksMemoryFileData, BlockListLengths)
{
    // The expected list has (offset + size) / 8192 + 1 entries. Exactly 8192 bytes therefore give
    // a second, null entry, and 8191 + 2 = 8193 touches both blocks. An empty write at 16384
    // allocates nothing but still lengthens the list to three.
    struct Case
    {
        uint64_t offset;
        uint64_t size;
        std::vector<bool> present;
    } cases[] = {
        {0, 8192, {true, false}},
        {0, 8193, {true, true}},
        {8191, 2, {true, true}},
        {16384, 0, {false, false, false}},
    };
    for (const Case& c : cases)
    {
        MultiBlocksMemoryFileData* data = NewBlocks();
        std::vector<char> bytes(size_t(c.size), 'b');
        EXPECT_EQ(c.size, data->Write(c.offset, c.size, bytes.data()));
        EXPECT_EQ(c.present, PresentBlocks(*data)) << c.offset << "+" << c.size;
        data->Release();
    }
}

TEST(MultiBlocksMemoryFileData, ShrinkingForgetsTheBytesCutOff)
{
    MultiBlocksMemoryFileData* data = NewBlocks();
    const std::string text(20000, 'q');
    data->Write(0, text.size(), text.data());

    // Size 0 still leaves one entry, and its block stays allocated. The old 'q' bytes must not
    // come back when the size grows again.
    data->SetSize(0);
    EXPECT_EQ(0u, data->GetSize());
    EXPECT_EQ((std::vector<bool>{true}), PresentBlocks(*data));

    data->SetSize(100);
    EXPECT_EQ(std::string(100, '\0'), ReadAll(*data));

    // The same rule for growth by a write: after the cut to 10, the write at 30 opens a gap over
    // bytes 10 to 29, which held 'q' before. The contents are then 10 + 20 + 1 = 31 bytes, and
    // growing to 9000 adds zeros across the first block's end.
    data->Write(0, text.size(), text.data());
    data->SetSize(10);
    data->Write(30, 1, "e");
    EXPECT_EQ(std::string(10, 'q') + std::string(20, '\0') + "e", ReadAll(*data));
    data->SetSize(9000);
    EXPECT_EQ(std::string(10, 'q') + std::string(20, '\0') + "e" + std::string(9000 - 31, '\0'), ReadAll(*data));
    data->Release();
}

TEST(MultiBlocksMemoryFileData, LockContentsGivesOneBlock)
{
    MultiBlocksMemoryFileData* data = NewBlocks();
    // Starts non-null, so the null check below proves that LockContents stored a result. Locking
    // empty contents succeeds with a null pointer, which UnlockContents must accept.
    void* pointer = &pointer;
    ASSERT_TRUE(data->LockContents(&pointer));
    EXPECT_EQ(nullptr, pointer);
    data->UnlockContents(pointer);

    // Never written, but the contents have a size: zeros.
    data->SetSize(10);
    ASSERT_TRUE(data->LockContents(&pointer));
    ASSERT_NE(nullptr, pointer);
    EXPECT_EQ(0, std::memcmp(pointer, std::string(10, '\0').data(), 10));
    data->UnlockContents(pointer);

    // The contents now end at 9003, past the first 8192-byte block, yet the lock must present them
    // as one contiguous range with the unwritten part as zeros.
    data->Write(9000, 3, "end");
    ASSERT_TRUE(data->LockContents(&pointer));
    const char* bytes = static_cast<const char*>(pointer);
    // The length is passed explicitly because the leading zeros would end a C string at once.
    EXPECT_EQ(std::string(9000, '\0') + "end", std::string(bytes, 9003));
    data->UnlockContents(pointer);
    data->Release();
}

TEST(MultiBlocksMemoryFileData, CloneIsIndependentAndStaysSparse)
{
    MultiBlocksMemoryFileData* data = NewBlocks();
    data->Write(20000, 2, "ab");
    MultiBlocksMemoryFileData* clone = static_cast<MultiBlocksMemoryFileData*>(data->Clone());
    EXPECT_EQ(1, clone->GetRefCount());
    EXPECT_EQ(kMemFile, clone->GetMemoryLabel());
    // Null entries must stay null in the copy; allocating them would lose the sparseness.
    EXPECT_EQ(PresentBlocks(*data), PresentBlocks(*clone));
    // Overwrites a byte in a block that both objects have, so a shared block would show up as a
    // changed original.
    clone->Write(20000, 1, "X");
    EXPECT_EQ("ab", ReadAll(*data).substr(20000));
    EXPECT_EQ("Xb", ReadAll(*clone).substr(20000));
    clone->Release();
    data->Release();
}

TEST(SingleBlockMemoryFileData, CallerMemoryIsNeverWrittenPastItsEnd)
{
    // One byte more than the 100 handed over; the last one is a guard that must keep its '.'.
    char memory[101];
    std::memset(memory, '.', sizeof(memory));
    SingleBlockMemoryFileData* data = CORVA_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, memory, 100, false);
    EXPECT_EQ(100u, data->GetSize());
    // Only 100 - 80 = 20 of the 50 bytes fit. A write to caller memory is cut short rather than
    // growing it, and at offset 100 nothing is written.
    EXPECT_EQ(20u, data->Write(80, 50, std::string(50, 'w').data()));
    EXPECT_EQ(0u, data->Write(100, 5, "xxxxx"));
    EXPECT_EQ('w', memory[99]);
    EXPECT_EQ('.', memory[100]);
    EXPECT_EQ(100u, data->GetSize());

    // Growing past the memory moves the bytes into a buffer of their own.
    data->SetSize(150);
    EXPECT_EQ(150u, data->GetSize());
    // Written after the move, so it must change the new buffer and leave the caller's first byte
    // alone.
    data->Write(0, 1, "N");
    EXPECT_EQ('.', memory[0]);
    EXPECT_EQ("N", ReadAll(*data).substr(0, 1));
    EXPECT_EQ(std::string(50, '\0'), ReadAll(*data).substr(100));
    data->Release();
}

TEST(SingleBlockMemoryFileData, OwnedBuffersGrowAndReadGapsAsZeros)
{
    // Null pointers leave the object to provide its own storage, with or without a starting size.
    // The last case hands over an allocated block with take set, so the test does not free it.
    struct Case
    {
        void* pointer;
        uint64_t size;
        bool take;
    } cases[] = {
        {nullptr, 0, false},
        {nullptr, 64, false},
        {CORVA_MALLOC(kMemFile, 8), 8, true},
    };
    for (const Case& c : cases)
    {
        if (c.pointer != nullptr)
            std::memcpy(c.pointer, "12345678", 8);
        SingleBlockMemoryFileData* data =
            CORVA_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, c.pointer, c.size, c.take);
        const uint64_t before = data->GetSize();
        // Starts five bytes past the end. From size 64 it writes at 69, the size becomes 72, and
        // bytes 64 to 68 must read as zeros.
        EXPECT_EQ(3u, data->Write(before + 5, 3, "abc"));
        EXPECT_EQ(before + 8, data->GetSize());
        EXPECT_EQ(std::string(5, '\0') + "abc", ReadAll(*data).substr(size_t(before)));

        // Bytes 2 to 5 are cut off and then regained; in the last case they held "3456" and must
        // now be zeros.
        data->SetSize(2);
        data->SetSize(6);
        EXPECT_EQ(std::string(4, '\0'), ReadAll(*data).substr(2));

        MemoryFileData* clone = data->Clone();
        EXPECT_EQ(ReadAll(*data), ReadAll(*clone));
        clone->Release();
        data->Release();
    }
}

TEST(MemoryFile, SeekAndPermissions)
{
    MemoryFile file(kMemFile, nullptr, kFilePermissionReadWrite);
    uint64_t count = 0;
    ASSERT_TRUE(file.Write(10, "0123456789", &count));
    EXPECT_EQ(10u, file.Position());

    // The seeks run in order on one file, and a failed one must leave the position alone, hence
    // the repeated 6. Offsets from the end count backwards: 1 gives 10 - 1 = 9, and 11 would land
    // before the start. The unknown origin 42 acts like the beginning, giving 3, where the next
    // read starts.
    struct Seek
    {
        int64_t offset;
        int32_t origin;
        bool ok;
        uint64_t position;
    } seeks[] = {
        {0, kFileSeekEnd, true, 10},
        {1, kFileSeekEnd, true, 9},
        {4, kFileSeekBegin, true, 4},
        {2, kFileSeekCurrent, true, 6},
        {11, kFileSeekBegin, false, 6},
        {11, kFileSeekEnd, false, 6},
        {3, 42, true, 3},
    };
    for (const Seek& s : seeks)
    {
        EXPECT_EQ(s.ok, file.Seek(s.offset, s.origin)) << s.offset << "/" << s.origin;
        EXPECT_EQ(s.position, file.Position());
    }

    char text[4] = {};
    ASSERT_TRUE(file.Read(3, text, &count));
    EXPECT_STREQ("345", text);
    EXPECT_EQ(6u, file.Position());
    // A stale value, so the 0 must come from ReadAt: reading at the end succeeds with no bytes.
    count = 99;
    EXPECT_TRUE(file.ReadAt(10, 3, text, &count));
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(file.QueryTrue());

    // The files below share these contents. Their writes put back the '0' already there and keep
    // the length at 10, so no case affects the next.
    MemoryFileData* contents = file.GetContents();
    struct Permission
    {
        int32_t permission;
        bool reads;
        bool writes;
    } permissions[] = {
        {kFilePermissionRead, true, false},
        {kFilePermissionWrite, false, true},
        {kFilePermissionReadWrite, true, true},
        {kFilePermissionAppend, false, true},
    };
    for (const Permission& p : permissions)
    {
        MemoryFile other(kMemFile, contents, p.permission);
        EXPECT_EQ(p.reads, other.ReadAt(0, 1, text, &count)) << p.permission;
        EXPECT_EQ(p.writes, other.WriteAt(0, 1, "0", &count)) << p.permission;
        EXPECT_EQ(p.writes, other.SetLength(10)) << p.permission;
    }

    // After closing, reads, writes and seeks fail and the size is 0, but closing again still
    // succeeds.
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Read(1, text, &count));
    EXPECT_FALSE(file.Write(1, "x", &count));
    EXPECT_FALSE(file.Seek(0, kFileSeekBegin));
    EXPECT_EQ(0u, file.Size());
    EXPECT_TRUE(file.Close());
}

TEST(MemoryFile, BufferEntryReadsTheCallersBytesAndFreesWhatItTook)
{
    struct Case
    {
        bool take;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases)
    {
        // Twelve characters plus a terminator; the entry is given only the 12.
        char own[] = "caller bytes";
        void* memory = own;
        if (c.take)
        {
            memory = CORVA_MALLOC(kMemFile, sizeof(own));
            std::memcpy(memory, own, sizeof(own));
        }
        FileAccessor accessor;
        // Without take, the accessor reads the local array, which outlives it. With take, the test
        // gives up the allocation and never frees it.
        ASSERT_TRUE(accessor.Open(MakeMemoryBufferEntry(kMemFile, kFilePermissionRead, memory, 12, c.take),
                                  kFilePermissionRead, 0));
        EXPECT_EQ(12u, accessor.Size());
        char text[13] = {};
        uint64_t count = 0;
        ASSERT_TRUE(accessor.ReadAt(7, 5, text, &count));
        EXPECT_STREQ("bytes", text);
        EXPECT_FALSE(accessor.Write(1, "x", &count));
        EXPECT_TRUE(accessor.Close());
    }
}
