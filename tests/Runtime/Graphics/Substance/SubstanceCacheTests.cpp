/*
 * Sends generated outputs through a material's data into a disk cache in a temporary folder, then
 * checks the files, the entry's index and what a later read returns. Each material hash has a
 * folder and each output a file in it, named after the upper half of its texture UID. Outputs
 * travel in maps keyed by texture instance ID, while the set of outputs already cached uses that
 * upper half, so the tests deal with both numbers. A write marks the data as written for this run,
 * and the mark has to be cleared before the same data can write again.
 */
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Substance/ProceduralMaterialData.h"
#include "Runtime/Graphics/Substance/SubstanceCache.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Player/DiskCache.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/SubstanceCacheFileExercise.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <lz4.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/xattr.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives an empty string, so callers check the size or
// the content afterwards.
std::string SubstanceCacheTestRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncating matters when the new bytes are shorter than the old file. The temporary stream closes
// at the end of the statement, so the file is complete on return.
void SubstanceCacheTestWrite(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A material data of a cached behaviour with three outputs over a cache
// in a folder of its own.
class SubstanceCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        std::string pattern = (fs::temp_directory_path() / "corva-substance-cache-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in the string itself, so the pattern holds
        // the real folder name from here on.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
        m_Cache = CORVA_NEW(DiskCache, kMemDefault)(kMemDefault, "Shared", m_Folder.c_str(), DiskCache::kNoSizeLimit,
                                                    DiskCache::kDefaultExpirationDelay);
        m_Data.m_Hash = Hash128(0x0102030405060708ull, 0x1112131415161718ull);
        m_Data.m_LoadingBehavior = kProceduralGenerateAtLoadCached;
        for (int i = 0; i < 3; ++i)
        {
            SubstanceOutputInfo info;
            // Output i has instance ID 100 + i, the key in the output maps. The upper half of its
            // UID is 700 + i, which names the file and appears in the cached set. The lower half
            // differs from both, so a mix-up of the halves would be noticed.
            info.textureInstanceID = 100 + i;
            info.textureUID = (uint64_t(700 + i) << 32) | uint64_t(9000 + i);
            m_Data.m_OutputInfos.push_back(info);
        }
    }
    void TearDown() override
    {
        FreeAll(m_Read);
        FreeAll(m_Made);
        m_Cache->Release();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(m_Folder, ignored);
    }

    // The maps hold plain pointers from SubstanceSystem::OnMalloc, so clearing a map without this
    // would leak its pixels. Outputs read from the cache are released in the same way.
    static void FreeAll(SubstanceOutputMap& outputs)
    {
        for (auto& entry : outputs)
            SubstanceSystem::OnFree(entry.second.pixels);
        outputs.clear();
    }

    // An RGBA output whose bytes count up from seed.
    SubstanceOutput MakeOutput(int32_t width, int32_t height, int32_t mips, uint8_t seed, int32_t code = 0)
    {
        SubstanceOutput output;
        // Puts 0x5A into bits 40 to 47, which Describe leaves at zero for these outputs. The byte
        // has to survive writing and reading, so the cache must keep the whole 64-bit description
        // and not just size, code and mips.
        output.description = SubstanceOutput::Describe(width, height, code, mips) | (uint64_t(0x5A) << 40);
        // Taken from the description, so a mip count of 0 allocates the full chain.
        const uint64_t size = SubstanceCachedOutputSize(output.description);
        output.pixels = static_cast<uint8_t*>(SubstanceSystem::OnMalloc(size, 16));
        for (uint64_t i = 0; i < size; ++i)
            output.pixels[i] = uint8_t(seed + i * 7);
        return output;
    }

    fs::path EntryFolder() const { return m_Folder / SubstanceCacheFolderName(m_Data.m_Hash).c_str(); }
    // Output 1 is stored as 701.cache.
    fs::path OutputFile(int i) const { return EntryFolder() / (std::to_string(700 + i) + ".cache"); }

    // Writes all three outputs through the cache and forgets the run's mark.
    void WriteAll()
    {
        for (int i = 0; i < 3; ++i)
            m_Made[100 + i] = MakeOutput(8, 4, 1, uint8_t(i * 50));
        // The empty set says that no output came from the cache, so all three are written.
        m_Data.WriteToCache(*m_Cache, m_Made, {});
        m_Data.m_Flags &= ~uint32_t(kProceduralWroteCache);
    }

    fs::path m_Folder;
    DiskCache* m_Cache = nullptr;
    ProceduralMaterialData m_Data;
    SubstanceOutputMap m_Made;
    SubstanceOutputMap m_Read;
};

TEST_F(SubstanceCacheTest, FolderNameIsTheKeysBytesInDecimal)
{
    // The sixteen key bytes are printed one after another, the lowest byte of the first word
    // first. 0x03C801 gives 1, 200 and 3, then a 0 for each of the thirteen remaining bytes.
    struct Case
    {
        Hash128 key;
        const char* name;
    };
    const Case cases[] = {
        {Hash128(0, 0), "0000000000000000"},
        // Bytes 1, 200, 3 then zeros; no separators, no leading zeros.
        {Hash128(0x03C801ull, 0), "12003"
                                  "0000000000000"},
        {Hash128(~0ull, 0x0Aull), "255255255255255255255255"
                                  "10"
                                  "0000000"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(SubstanceCacheFolderName(c.key).c_str(), c.name);
}

// The file layout byte for byte, its registration, its index line and the
// backup exclusion.
TEST_F(SubstanceCacheTest, WritesTheFileLayoutAndIndexesIt)
{
    m_Made[101] = MakeOutput(8, 4, 0, 3);
    m_Data.WriteToCache(*m_Cache, m_Made, {});
    EXPECT_NE(m_Data.m_Flags & kProceduralWroteCache, 0u);

    const std::string bytes = SubstanceCacheTestRead(OutputFile(1));
    ASSERT_GE(bytes.size(), kSubstanceCacheHeaderSize);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
    // Mip count 0 is kept as 0; U covers the whole chain of 8 x 4 (4 levels).
    const uint32_t fullChain = (8 * 4 + 4 * 2 + 2 * 1 + 1 * 1) * 4;
    // Four magic bytes, then the description in little-endian order: width 8, height 4, format
    // code 0, the 0x5A byte, mip count 0 and a zero. The comparison stops after these 12 bytes,
    // because the compressed size that follows is not known in advance.
    const uint8_t expectedHeader[16] = {0x01, 0x0D, 0x00, 0xF0, 8, 0, 4, 0, 0, 0x5A, 0, 0};
    EXPECT_EQ(std::memcmp(b, expectedHeader, 12), 0);
    const uint32_t c = uint32_t(b[12]) | uint32_t(b[13]) << 8 | uint32_t(b[14]) << 16 | uint32_t(b[15]) << 24;
    const uint32_t u = uint32_t(b[16]) | uint32_t(b[17]) << 8 | uint32_t(b[18]) << 16 | uint32_t(b[19]) << 24;
    // The levels have 32, 8, 2 and 1 texels, 43 together, which makes 172 bytes.
    EXPECT_EQ(u, fullChain);
    EXPECT_EQ(bytes.size(), size_t(c) + 20);
    std::vector<uint8_t> decoded(u);
    // The payload is a bare LZ4 block that does not record its sizes, so a reader depends on the
    // two sizes in the header.
    ASSERT_EQ(LZ4_decompress_safe(bytes.data() + 20, reinterpret_cast<char*>(decoded.data()), int(c), int(u)), int(u));
    EXPECT_EQ(std::memcmp(decoded.data(), m_Made[101].pixels, u), 0);

    char value = 0;
    EXPECT_EQ(getxattr(OutputFile(1).c_str(), "user.com.apple.MobileBackup", &value, 1), 1);
    EXPECT_EQ(value, 1);
    int64_t time = 0;
    dynamic_array<core::string> files(kMemTempAlloc);
    ASSERT_TRUE(ReadEntryInfo(EntryFolder().c_str(), time, &files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0].c_str()), OutputFile(1));
    // The cache counts the file at its stored size, header and compressed payload, not at the 172
    // bytes it unpacks to.
    EXPECT_EQ(m_Cache->GetBytesUsed(), int64_t(bytes.size()));

    // Once per run: a second write changes nothing.
    FreeAll(m_Made);
    // Another seed gives other pixels, so a second write could not pass unnoticed.
    m_Made[101] = MakeOutput(8, 4, 0, 99);
    m_Data.WriteToCache(*m_Cache, m_Made, {});
    EXPECT_EQ(SubstanceCacheTestRead(OutputFile(1)), bytes);

    // And it reads back as it was written.
    std::set<uint32_t> cached;
    m_Data.m_OutputInfos.resize(2);
    // An output whose texture instance ID is 0 is not looked for. Output 1 is then the one left to
    // find, and the load returns true although output 0 has no file.
    m_Data.m_OutputInfos[0].textureInstanceID = 0;
    EXPECT_TRUE(m_Data.TryLoadFromCache(*m_Cache, m_Read, cached));
    EXPECT_EQ(cached, (std::set<uint32_t>{701}));
    ASSERT_EQ(m_Read.count(101), 1u);
    EXPECT_EQ(m_Read[101].description, SubstanceOutput::Describe(8, 4, 0, 0) | (uint64_t(0x5A) << 40));
    EXPECT_EQ(std::memcmp(m_Read[101].pixels, decoded.data(), u), 0);
}

// Cache files are outside bytes: anything that does not add up is deleted
// and its output generated instead.
TEST_F(SubstanceCacheTest, DamagedFilesAreDeleted)
{
    struct Case
    {
        const char* name;
        void (*spoil)(std::string&);
    };
    // The offsets follow the file header: byte 3 ends the magic, 4 to 7 are width and height, 8
    // the format code, 10 the mip count, 16 to 19 the unpacked size U. For 8 x 4 with one mip U is
    // 128. Claiming two mips asks for (32 + 8) * 4 = 160 and no longer matches it. In the last
    // case the LZ4 token 0xF0 followed by 0xF0 announces 15 + 240 = 255 literals, more than 128
    // bytes can take.
    const Case cases[] = {
        {"one byte longer", [](std::string& s) { s.push_back('x'); }},
        {"one byte shorter", [](std::string& s) { s.pop_back(); }},
        {"header only", [](std::string& s) { s.resize(20); }},
        {"too short for a header", [](std::string& s) { s.resize(11); }},
        {"wrong magic", [](std::string& s) { s[3] = 0; }},
        {"width 0", [](std::string& s) { s[4] = s[5] = 0; }},
        {"height 0", [](std::string& s) { s[6] = s[7] = 0; }},
        {"a format the kit does not make", [](std::string& s) { s[8] = 3; }},
        {"U not the description's size", [](std::string& s) { s[16] = char(s[16] + 4); }},
        {"U of 0", [](std::string& s) { s[16] = s[17] = s[18] = s[19] = 0; }},
        {"a mip count the pixels do not hold", [](std::string& s) { s[10] = 2; }},
        {"payload that does not decode", [](std::string& s) { std::fill(s.begin() + 20, s.end(), char(0xF0)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since the load of the previous case deleted output 1's file.
        WriteAll();
        std::string bytes = SubstanceCacheTestRead(OutputFile(1));
        c.spoil(bytes);
        SubstanceCacheTestWrite(OutputFile(1), bytes);

        std::set<uint32_t> cached;
        FreeAll(m_Read);
        EXPECT_FALSE(m_Data.TryLoadFromCache(*m_Cache, m_Read, cached));
        EXPECT_FALSE(fs::exists(OutputFile(1)));
        // The damage stays with its file: the two intact outputs are still read, and the false
        // result says that something remains to be generated.
        EXPECT_EQ(cached, (std::set<uint32_t>{700, 702}));
        EXPECT_EQ(m_Read.count(101), 0u);
        int64_t time = 0;
        dynamic_array<core::string> files(kMemTempAlloc);
        ASSERT_TRUE(ReadEntryInfo(EntryFolder().c_str(), time, &files));
        // The deleted file has left the index as well.
        EXPECT_EQ(files.size(), 2u);
        // The next WriteAll assigns new outputs to the same keys, which would lose the old pixel
        // pointers.
        FreeAll(m_Made);
    }
}

// Two valid files of three: those two are read, and only the third is
// written after it is generated.
TEST_F(SubstanceCacheTest, ReadsWhatIsValidAndWritesTheRest)
{
    WriteAll();
    // Removed behind the cache's back, so the load meets an output whose file is simply not there.
    fs::remove(OutputFile(2));
    const std::string first = SubstanceCacheTestRead(OutputFile(0));
    std::set<uint32_t> cached;
    EXPECT_FALSE(m_Data.TryLoadFromCache(*m_Cache, m_Read, cached));
    EXPECT_EQ(cached, (std::set<uint32_t>{700, 701}));
    EXPECT_EQ(m_Read.size(), 2u);
    EXPECT_EQ(std::memcmp(m_Read[100].pixels, m_Made[100].pixels, 8 * 4 * 4), 0);

    // The generation brings the third output, and in this sketch new bytes
    // for the other two, which must not be written.
    FreeAll(m_Made);
    for (int i = 0; i < 3; ++i)
        m_Made[100 + i] = MakeOutput(8, 4, 1, uint8_t(200 + i));
    // The set filled by the load is handed back here and makes the write pass over outputs 700 and
    // 701.
    m_Data.WriteToCache(*m_Cache, m_Made, cached);
    EXPECT_EQ(SubstanceCacheTestRead(OutputFile(0)), first);
    ASSERT_TRUE(fs::exists(OutputFile(2)));
    int64_t time = 0;
    dynamic_array<core::string> files(kMemTempAlloc);
    ASSERT_TRUE(ReadEntryInfo(EntryFolder().c_str(), time, &files));
    EXPECT_EQ(files.size(), 3u);
}

// Only the cached behaviours use the cache, and not after an input changed
// at run time; a folder left without valid files goes.
TEST_F(SubstanceCacheTest, WhoReadsAndWrites)
{
    struct Case
    {
        int32_t behavior;
        uint32_t flags;
        bool uses;
    };
    const Case cases[] = {
        {kProceduralGenerateAtLoadCached, 0, true},
        {kProceduralGenerateOnRequestCached, 0, true},
        {kProceduralGenerateAtLoadCached, kProceduralInputsChangedAtRunTime, false},
        {kProceduralGenerateAtLoad, 0, false},
        {kProceduralGenerateOnRequest, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behavior);
        const int32_t behavior = m_Data.m_LoadingBehavior;
        // Written while the behaviour is still a cached one, so there are files to find in every
        // case. The behaviour and flags under test are set afterwards.
        WriteAll();
        m_Data.m_LoadingBehavior = c.behavior;
        m_Data.m_Flags = c.flags;
        std::set<uint32_t> cached;
        EXPECT_EQ(m_Data.TryLoadFromCache(*m_Cache, m_Read, cached), c.uses);
        EXPECT_EQ(m_Read.size(), c.uses ? 3u : 0u);
        FreeAll(m_Read);

        // With the folder gone, a file found after the write must come from that write.
        fs::remove_all(EntryFolder());
        m_Data.WriteToCache(*m_Cache, m_Made, {});
        EXPECT_EQ(fs::exists(OutputFile(0)), c.uses);
        m_Data.m_LoadingBehavior = behavior;
        m_Data.m_Flags = 0;
        FreeAll(m_Made);
        fs::remove_all(EntryFolder());
    }

    // Every file damaged: the entry folder is deleted.
    WriteAll();
    // Four bytes cannot hold the 20-byte header, so each file is rejected.
    for (int i = 0; i < 3; ++i)
        SubstanceCacheTestWrite(OutputFile(i), "junk");
    std::set<uint32_t> cached;
    EXPECT_FALSE(m_Data.TryLoadFromCache(*m_Cache, m_Read, cached));
    EXPECT_FALSE(fs::exists(EntryFolder()));
}

TEST_F(SubstanceCacheTest, AFullCacheSkipsTheFileSilently)
{
    m_Cache->Release();
    // A limit of 10 bytes is below the size of the header alone, so no output file can fit.
    m_Cache = CORVA_NEW(DiskCache, kMemDefault)(kMemDefault, "Shared", m_Folder.c_str(), 10,
                                                DiskCache::kDefaultExpirationDelay);
    m_Made[100] = MakeOutput(8, 4, 1, 1);
    LogCapture log;
    m_Data.WriteToCache(*m_Cache, m_Made, {});
    EXPECT_FALSE(fs::exists(OutputFile(0)));
    // Not even the entry's empty folder is left behind.
    EXPECT_FALSE(fs::exists(EntryFolder()));
    EXPECT_EQ(log.Text(), "");
}

TEST_F(SubstanceCacheTest, CorpusReplays)
{
    // The count must be above 0, so a corpus that is not found fails the test instead of passing
    // with nothing replayed.
    EXPECT_GT(ReplayCorpus("substance-cache-corpus", ExerciseSubstanceCacheFile), 0u);
}
} // namespace
