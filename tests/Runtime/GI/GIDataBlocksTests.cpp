/*
 * Feeds byte blocks from the data builder's writers, whole or damaged on purpose, to the readers
 * of precomputed lighting data, and checks what comes back, what is logged and how much memory is
 * asked for. The fixture puts the bytes in a memory file, opens a stream on it and hands that to a
 * reader. A counting allocator stands behind the kit, and teardown expects it to be empty, so each
 * test must free what it reads, also on the failing paths.
 */
#include "Runtime/GI/Enlighten/GIDataStreams.h"
#include "Runtime/GI/Enlighten/GIKitServices.h"
#include "Runtime/GI/GIDataBlocks.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/GIDataExercise.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tools/DataBuilder/GIDataWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Passes requests on to the kit's own allocator while noting the largest one. It can also be told
// to refuse, which imitates running out of memory; freeing still works then.
class BlockGeoMemory : public Geo::IGeoMemory
{
public:
    void* Allocate(size_t size, size_t alignment, const char* name) override
    {
        // Noted before the refusal, so a request that is turned down is measured too.
        largest = std::max(largest, size);
        if (refuse)
            return nullptr;
        return m_Inner.Allocate(size, alignment, name);
    }
    void Free(void* p) override { m_Inner.Free(p); }
    int64_t Live() const { return m_Inner.GetLiveAllocations(); }
    size_t largest = 0;
    bool refuse = false;

private:
    Geo::AnsiAllocator m_Inner;
};

// Every reader over a memory file of the given bytes.
class GIDataBlocks : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        GetFileSystem()->Mount(GetFileSystem()->GetMemoryHandler());
        InstallGIKitServices();
        // Set after the kit services are installed, so that this allocator is the one in force
        // during the test.
        Geo::SetMemoryAllocator(&m_Memory);
    }
    void TearDown() override
    {
        RemoveGIKitServices();
        // Checked with EXPECT, so the file system is still taken down when something leaked. The
        // allocator is a member of the fixture and outlives this check.
        EXPECT_EQ(m_Memory.Live(), 0) << "kit memory left allocated";
        GetFileSystem()->Unmount(GetFileSystem()->GetMemoryHandler());
        DestroyFileSystem();
    }

    // Runs read over a stream on the bytes; answers where the stream ended.
    int64_t WithStream(const std::vector<uint8_t>& bytes, const std::function<void(Geo::IGeoStream&)>& read)
    {
        FileAccessor file;
        EXPECT_TRUE(file.Open("mem:/block", kFilePermissionWrite, 0));
        uint64_t written = 0;
        file.Write(bytes.size(), bytes.data(), &written);
        // Closed before the same path is opened again for reading.
        file.Close();
        FileAccessor accessor;
        EXPECT_TRUE(accessor.Open("mem:/block", kFilePermissionRead, 0));
        CorvaGeoStream stream(accessor);
        read(stream);
        // The position shows how much the reader consumed, including sections it skipped without
        // loading them.
        return stream.Tell();
    }

    // Reads the bytes with the reader of the kind (as the fuzz target names
    // them) and answers whether an object came back (freeing it).
    bool ReadKind(int kind, const std::vector<uint8_t>& bytes)
    {
        // Stays false when the reader returns null and also for a kind that the switch does not
        // list.
        bool got = false;
        WithStream(bytes,
                   [&](Geo::IGeoStream& stream)
                   {
                       switch (kind)
                       {
                       case 0:
                           // The comma joins both steps under the if: the result is noted and the
                           // block is freed at once, so ReadKind leaves no memory behind.
                           if (Enlighten::InputWorkspace* b = ReadInputWorkspace(stream))
                               got = true, Enlighten::FreeInputWorkspace(b);
                           break;
                       case 2:
                           if (Enlighten::RadSystemCore* b = ReadRadSystemCore(stream))
                               got = true, Enlighten::FreeRadSystemCore(b);
                           break;
                       case 3:
                           if (Enlighten::ClusterAlbedoWorkspaceMaterialData* b =
                                   ReadClusterAlbedoWorkspaceMaterialData(stream))
                               got = true, Enlighten::FreeClusterAlbedoWorkspaceMaterialData(b);
                           break;
                       case 6:
                           if (Enlighten::RadProbeSetCore* b = ReadRadProbeSetCore(stream))
                               got = true, Enlighten::FreeRadProbeSetCore(b);
                           break;
                       }
                   });
        return got;
    }

    BlockGeoMemory m_Memory;
    LogCapture m_Log;
};

// One row for each block reader. The write function takes the version as an argument so that a
// test can stamp a wrong one on an otherwise good block; version is the one the reader accepts,
// and reportsCorrupt tells whether a truncated block is logged.
struct GIBlockKind
{
    int kind;
    const char* reader;
    std::vector<uint8_t> (*write)(uint32_t version);
    uint32_t version;
    bool reportsCorrupt;
};

const GIBlockKind kGIBlockKinds[] = {
    {0, "ReadInputWorkspace", [](uint32_t v) { return gidata::WriteInputWorkspace(gidata::SampleInputWorkspace(), v); },
     16, true},
    {2, "ReadRadSystemCore", [](uint32_t v) { return gidata::WriteSystemCore(gidata::SampleSystemCore(), v); }, 37,
     true},
    {3, "ReadClusterAlbedoWorkspaceMaterialData",
     [](uint32_t v) { return gidata::WriteMaterialData(gidata::SampleMaterialData(), v); }, 12, false},
    {6, "ReadRadProbeSetCore", [](uint32_t v) { return gidata::WriteProbeSetCore(gidata::SampleProbeSetCore(), v); },
     40, true},
};

// Tag, version and a stream gone bad, per reader: the invalid-format message,
// silence, and the corrupt-data message (the material data has none).
TEST_F(GIDataBlocks, TagVersionAndStreamChecks)
{
    for (const GIBlockKind& k : kGIBlockKinds)
    {
        SCOPED_TRACE(k.reader);
        const std::string invalid = std::string(k.reader) + " failed : invalid data format";
        const std::string corrupt = std::string(k.reader) + " failed : corrupt data";

        m_Log.lines.clear();
        // The unchanged block must load without any message; otherwise the failures below would
        // prove nothing.
        EXPECT_TRUE(ReadKind(k.kind, k.write(k.version)));
        EXPECT_EQ(m_Log.Text(), "");

        std::vector<uint8_t> wrongTag = k.write(k.version);
        // One flipped bit in the first byte is enough to spoil the tag.
        wrongTag[0] ^= 1;
        EXPECT_FALSE(ReadKind(k.kind, wrongTag));
        EXPECT_EQ(m_Log.Count(invalid), 1u) << m_Log.Text();
        EXPECT_EQ(m_Log.Count(corrupt), 0u);

        // One below, one above and zero: for the input workspace that is 15, 17 and 0. The version
        // has to match exactly, and a mismatch is not treated as an error worth logging.
        for (uint32_t version : {k.version - 1, k.version + 1, 0u})
        {
            m_Log.lines.clear();
            EXPECT_FALSE(ReadKind(k.kind, k.write(version))) << version;
            EXPECT_EQ(m_Log.Text(), "") << version;
        }

        const std::vector<uint8_t> whole = k.write(k.version);
        // Cut inside the fixed part, inside a section, at the last byte (of
        // the system core, whose last section is skipped, inside its basis).
        const size_t last = k.kind == 2 ? whole.size() - 40 : whole.size() - 1;
        // Twelve bytes cover the tag, the version and four bytes more, so the reader fails after
        // the header was accepted. That is why the message must be the one for corrupt data and
        // not the one for an invalid format.
        for (size_t cut : {size_t(12), whole.size() / 2, last})
        {
            m_Log.lines.clear();
            EXPECT_FALSE(ReadKind(k.kind, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)))) << cut;
            EXPECT_EQ(m_Log.Count(corrupt), k.reportsCorrupt ? 1u : 0u) << cut << "\n" << m_Log.Text();
            EXPECT_EQ(m_Log.Count(invalid), 0u);
        }
    }
}

// Blocks whose sections do not fit their sizes are refused, so the solver
// can index them freely.
TEST_F(GIDataBlocks, SectionsMustFitTheBlock)
{
    // Each of the three helpers starts from the sample block and applies a single edit, so that
    // edit is the only reason for a refusal. The writers put the description out as it stands,
    // even when its parts disagree.
    const auto core = [](void (*edit)(gidata::SystemCoreDesc&))
    {
        gidata::SystemCoreDesc desc = gidata::SampleSystemCore();
        edit(desc);
        return gidata::WriteSystemCore(desc);
    };
    const auto iws = [](void (*edit)(gidata::InputWorkspaceDesc&))
    {
        gidata::InputWorkspaceDesc desc = gidata::SampleInputWorkspace();
        edit(desc);
        return gidata::WriteInputWorkspace(desc);
    };
    const auto caw = [](void (*edit)(gidata::MaterialDataDesc&))
    {
        gidata::MaterialDataDesc desc = gidata::SampleMaterialData();
        edit(desc);
        return gidata::WriteMaterialData(desc);
    };
    // The huge size is chosen for its product: 0x7fffffff * 0x7fffffff is about 4.6e18, and cut to
    // 32 bits it would be 1. A reader that multiplies in 32 bits would look for a single texel.
    const struct
    {
        const char* what;
        int kind;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"texel count short of width x height", 2, core([](gidata::SystemCoreDesc& d) { d.texelSamples.pop_back(); })},
        {"texel sample past the samples", 2, core([](gidata::SystemCoreDesc& d) { d.texelSamples[0] = 3; })},
        {"zero width", 2, core([](gidata::SystemCoreDesc& d) { d.outputWidth = 0, d.texelSamples.clear(); })},
        {"huge size", 2,
         core([](gidata::SystemCoreDesc& d) { d.outputWidth = 0x7fffffff, d.outputHeight = 0x7fffffff; })},
        {"basis not per texel", 2, core([](gidata::SystemCoreDesc& d) { d.directionalityBasis.pop_back(); })},
        {"cluster index past the clusters", 0, iws([](gidata::InputWorkspaceDesc& d) { d.sampleClusters[1] = 2; })},
        {"clusters not per sample", 0, iws([](gidata::InputWorkspaceDesc& d) { d.sampleClusters.pop_back(); })},
        {"albedo texel outside", 3, caw([](gidata::MaterialDataDesc& d) { d.clusterTexels[1] = 4; })},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ReadKind(c.kind, c.bytes));
    }
}

// The system core loads the directionality basis only: the mask-8 and mask-1
// sections are skipped unallocated and the stream ends at the block's end.
TEST_F(GIDataBlocks, SystemCoreReadsOnlyItsBasisSection)
{
    const std::vector<uint8_t> bytes = gidata::WriteSystemCore(gidata::SampleSystemCore());
    // Declared outside the callback because the block is examined after the stream is gone.
    Enlighten::RadSystemCore* core = nullptr;
    const int64_t end = WithStream(bytes, [&](Geo::IGeoStream& stream) { core = ReadRadSystemCore(stream); });
    ASSERT_NE(core, nullptr);
    // The skipped sections are still stepped over, so whatever follows the block in a file would
    // be read from the right place.
    EXPECT_EQ(end, int64_t(bytes.size()));
    EXPECT_EQ(core->spare8.data, nullptr);
    EXPECT_EQ(core->spare1.data, nullptr);
    ASSERT_EQ(core->directionalityBasis.GetCount(), 4);
    // Four floats per texel: index 3 * 4 + 3 = 15 is the last component of the last of the four
    // texels.
    EXPECT_EQ(static_cast<const float*>(core->directionalityBasis.data)[3 * 4 + 3], 1.0f);
    // The section data has to start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(core->texelSamples.data) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(core->directionalityBasis.data) % 16, 0u);
    // Loaded: the block itself, the texel samples and the basis.
    EXPECT_EQ(m_Memory.Live(), 3);
    // Freed by hand, since teardown expects no live allocations.
    Enlighten::FreeRadSystemCore(core);
}

// Lengths and counts read from a file never size an allocation beyond what
// the file holds.
TEST_F(GIDataBlocks, HostileLengthsCostNoMoreThanTheFile)
{
    // The real length is 100, or 0x64. Lengths are little-endian, so byte 3 is the highest one.
    std::vector<uint8_t> visibility = gidata::WriteVisibilityData(std::vector<uint8_t>(100, 5));
    visibility[3] = 0xff; // length 0xff000064
    std::vector<uint8_t> core = gidata::WriteSystemCore(gidata::SampleSystemCore());
    // The required section's length, after tag, version, fixed part and the
    // section's two 16-bit values.
    const size_t lengthAt = 8 + 48 + 4;
    // The offset is 60, so this changes byte 63, the top byte of the length, and the section
    // claims about 4 GB or more.
    core[lengthAt + 3] = 0xf0;
    // The sizes in the last two rows also go past 32 bits. 65536 * 16384 is 2^30 floats, or 2^32
    // bytes, which cut to 32 bits would be 0. 40000 * 40000 is 1.6e9 pixels, or 6.4e9 bytes at
    // four bytes each. Both files hold almost no data.
    const struct
    {
        const char* what;
        std::function<bool(Geo::IGeoStream&)> read;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"visibility", [](Geo::IGeoStream& s) { return ReadVisibilityData(s) != nullptr; }, visibility},
        {"system core section", [](Geo::IGeoStream& s) { return ReadRadSystemCore(s) != nullptr; }, core},
        {"float buffer",
         [](Geo::IGeoStream& s)
         {
             GIFloatBuffer* b = GIFloatBuffer::Create(0, 0);
             const bool ok = b->Read(s);
             GIFloatBuffer::Free(b);
             return ok;
         },
         gidata::WriteFloatBuffer(65536, 16384, {1, 2, 3})},
        {"rgbx",
         [](Geo::IGeoStream& s)
         {
             Geo::GeoRGBXTexture* t = Geo::GeoRGBXTexture::Create();
             const bool ok = t->Load(s);
             t->Release();
             return ok;
         },
         gidata::WriteRGBXTexture(40000, 40000, {1})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Reset for each row, so one row's largest request does not count against the next.
        m_Memory.largest = 0;
        // Starts as true, so the check fails if the reader was never called.
        bool read = true;
        WithStream(c.bytes, [&](Geo::IGeoStream& stream) { read = c.read(stream); });
        EXPECT_FALSE(read);
        // A fixed limit of 64 KiB leaves room for the objects themselves and for reading in
        // pieces, but not for the claimed lengths.
        EXPECT_LE(m_Memory.largest, size_t(64 * 1024));
    }
}

// Each table lists raw bytes with the expected outcome, including files cut off inside their own
// length or count field. Success with nothing in it and failure are different results and are
// checked apart.
TEST_F(GIDataBlocks, VisibilityFloatBufferAndPositions)
{
    // Visibility: length then bytes; empty is data too; short is not.
    const struct
    {
        std::vector<uint8_t> bytes;
        bool read;
        uint32_t length;
    } visibility[] = {
        {gidata::WriteVisibilityData({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}), true, 17},
        {gidata::WriteVisibilityData({}), true, 0},
        {{3, 0, 0, 0, 1, 2}, false, 0},
        {{3, 0}, false, 0},
    };
    for (const auto& v : visibility)
    {
        WithStream(v.bytes,
                   [&](Geo::IGeoStream& stream)
                   {
                       GIVisibilityData* data = ReadVisibilityData(stream);
                       // ASSERT leaves only the callback, so the remaining rows are still tried.
                       ASSERT_EQ(data != nullptr, v.read) << v.bytes.size();
                       if (data != nullptr)
                       {
                           EXPECT_EQ(data->length, v.length);
                           if (v.length != 0)
                           {
                               // Index 16 is the seventeenth byte, the first one past a full block
                               // of 16.
                               EXPECT_EQ(static_cast<const uint8_t*>(data->bytes)[16], 17);
                           }
                           // Holds for the empty row too.
                           EXPECT_EQ(reinterpret_cast<uintptr_t>(data->bytes) % 16, 0u);
                       }
                       // Also reached with null for the rows that fail to read.
                       FreeVisibilityData(data);
                   });
    }

    // Float buffer: width 0 (or any size not positive) reads no values and
    // keeps no buffer; short data fails.
    const struct
    {
        std::vector<uint8_t> bytes;
        bool read;
        bool buffer;
    } buffers[] = {
        {gidata::WriteFloatBuffer(0, 5, {}), true, false},
        {gidata::WriteFloatBuffer(-1, -1, {}), true, false},
        {gidata::WriteFloatBuffer(3, -2, {}), true, false},
        {gidata::WriteFloatBuffer(2, 2, {1, 2, 3, 4}), true, true},
        {gidata::WriteFloatBuffer(2, 2, {1, 2, 3}), false, false},
        {{2, 0, 0, 0}, false, false},
    };
    for (const auto& b : buffers)
    {
        WithStream(b.bytes,
                   [&](Geo::IGeoStream& stream)
                   {
                       // Created as 2 x 2 and not empty, so the rows without a positive size also
                       // show that no data is left over from the earlier size.
                       GIFloatBuffer* buffer = GIFloatBuffer::Create(2, 2);
                       EXPECT_EQ(buffer->Read(stream), b.read);
                       // After a failed read the content is not checked; only freeing the buffer
                       // has to work.
                       if (b.read)
                       {
                           EXPECT_EQ(buffer->data != nullptr, b.buffer);
                       }
                       if (b.buffer)
                       {
                           // The last of the 2 x 2 values, so all four were read.
                           EXPECT_EQ(buffer->data[3], 4.0f);
                       }
                       GIFloatBuffer::Free(buffer);
                   });
    }

    // Positions: count then 16-byte records; count 0 is an empty set.
    const struct
    {
        // A count of 0xffffffff stands for about 64 GiB of 16-byte records, far more than 32 bits
        // can express. A count of 3 with two records present checks that a partly read set is not
        // kept.
        std::vector<uint8_t> bytes;
        bool read;
        size_t count;
    } positions[] = {
        {gidata::WriteProbePositions(0, {}), true, 0},
        {gidata::WriteProbePositions(2, {{1, 2, 3, 4}, {5, 6, 7, 8}}), true, 2},
        {gidata::WriteProbePositions(3, {{1, 2, 3, 4}, {5, 6, 7, 8}}), false, 0},
        {gidata::WriteProbePositions(0xffffffffu, {{1, 2, 3, 4}}), false, 0},
        {{1, 0}, false, 0},
    };
    for (const auto& p : positions)
    {
        WithStream(p.bytes,
                   [&](Geo::IGeoStream& stream)
                   {
                       ProbeSetPositions set;
                       EXPECT_EQ(set.Read(stream), p.read) << p.bytes.size();
                       // A failed read must leave the set empty, hence the count of 0 in those
                       // rows.
                       EXPECT_EQ(set.positions.size(), p.count);
                   });
    }
}

// Covers the array type that the kit uses for its own buffers, first with memory and then without.
// The array is local and is gone before teardown counts the live allocations.
TEST_F(GIDataBlocks, KitArrayAndAllocator)
{
    Geo::GeoArray<uint32_t> values;
    EXPECT_TRUE(values.Init(5));
    EXPECT_EQ(values.GetSize(), 5);
    // New elements start out as zero.
    EXPECT_EQ(values[4], 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values.GetArray()) % 16, 0u);
    m_Memory.refuse = true;
    EXPECT_FALSE(values.Init(1000));
    // The failed Init does not keep the earlier five elements: the array ends up empty. The
    // request was 1000 values of 4 bytes, the 4000 bytes named in the message.
    EXPECT_EQ(values.GetSize(), 0);
    EXPECT_EQ(m_Log.Count("Critical Error, unable to allocate 4000 bytes for 1000 objects in GeoArray::Init()"), 1u)
        << m_Log.Text();
    // Without memory the readers refuse quietly instead of crashing.
    EXPECT_FALSE(ReadKind(2, gidata::WriteSystemCore(gidata::SampleSystemCore())));
    m_Memory.refuse = false;
}

// The fuzz exercise over the kept inputs (the data builder's seeds and the
// findings), and the seeds are what the builder writes today.
TEST_F(GIDataBlocks, CorpusReplaysAndHoldsTheBuildersSeeds)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "gi-data-corpus";
    // When the variable is set, the seeds are written to the corpus folder first and then read
    // back and compared like any others. Use it after a deliberate change to the builder; without
    // it the test only reads.
    const bool write = std::getenv("CORVA_WRITE_GI_DATA_SEEDS") != nullptr;
    for (const auto& [name, bytes] : gidata::BuildGIDataSeeds())
    {
        SCOPED_TRACE(name);
        if (write)
        {
            std::filesystem::create_directories(folder);
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        // A seed file that does not exist reads as empty, so it fails the comparison against a
        // seed that has bytes.
        std::ifstream in(folder / name, std::ios::binary);
        EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), bytes);
    }
    // The exercise makes its own file system and kit memory.
    RemoveGIKitServices();
    GetFileSystem()->Unmount(GetFileSystem()->GetMemoryHandler());
    // Replaying nothing counts as a failure, so a missing or empty corpus folder does not go
    // unnoticed.
    EXPECT_GT(ReplayCorpus("gi-data-corpus", &gifuzz::ExerciseGIData), 0u);
    // Puts back what SetUp made, since TearDown will remove the services and unmount the handler
    // once more. The allocator again comes after the services.
    GetFileSystem()->Mount(GetFileSystem()->GetMemoryHandler());
    InstallGIKitServices();
    Geo::SetMemoryAllocator(&m_Memory);
}
} // namespace
