/*
 * Tests how baked GI data is found, read and released through the virtual file system, and how the
 * kit's stream buffers its file access. The fixture mounts a plain memory file system and one that
 * counts reads, then installs the kit services and a measuring allocator. Tests write bytes under
 * a path prefix that picks the file system, read them back through ReadGIDataFile or
 * CorvaGeoStream, and compare objects, log lines, read counts and positions. An object a test
 * reads must be freed in that test, because teardown fails on kit memory that is still live.
 */
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GI/Enlighten/GIDataStreams.h"
#include "Runtime/GI/Enlighten/GIKitServices.h"
#include "Runtime/GI/GIDataBlocks.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "fuzz/GIDataExercise.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tools/DataBuilder/GIDataWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// A memory file system under its own root that counts the reads reaching it.
class CountingFileSystem : public MemoryFileSystem
{
public:
    explicit CountingFileSystem(const char* root) : MemoryFileSystem(root) {}
    // Counts calls, not bytes, and counts before forwarding, so a read that fails or comes back
    // short is included.
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount) override
    {
        ++reads;
        return MemoryFileSystem::ReadAt(entry, offset, size, buffer, outCount);
    }
    // Accumulates over the whole test; zero it just before the step to be measured, after the file
    // is written and opened.
    int reads = 0;
};

// Kit memory that counts live blocks and remembers the largest request.
class MeasuringGeoMemory : public Geo::IGeoMemory
{
public:
    void* Allocate(size_t size, size_t alignment, const char* name) override
    {
        largest = std::max(largest, size);
        if (refuse)
            return nullptr;
        void* p = m_Inner.Allocate(size, alignment, name);
        // Checks 16-byte alignment whatever alignment the caller asked for, and names the
        // allocation when it fails. A null pointer passes, since 0 % 16 is 0.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << name;
        return p;
    }
    void Free(void* p) override { m_Inner.Free(p); }
    int64_t Live() const { return m_Inner.GetLiveAllocations(); }
    size_t largest = 0;
    bool refuse = false;

private:
    Geo::AnsiAllocator m_Inner;
};

// The low byte of the first word, 0x3f, comes out as the first two characters of the hash's text,
// and those name the subfolder. Files for this hash therefore lie under "3f/", which the tests
// below spell out literally.
Hash128 GIHash3f()
{
    Hash128 hash(0x0123456789abcd3full, 0xfedcba9876543210ull);
    return hash;
}

class GIDataFiles : public testing::Test
{
protected:
    // The file system has to exist before anything is mounted on it.
    void SetUp() override
    {
        CreateFileSystem();
        GetFileSystem()->Mount(GetFileSystem()->GetMemoryHandler());
        GetFileSystem()->Mount(&m_Counted);
        InstallGIKitServices();
        // Set after the services are installed, so that allocations made from here on in the test
        // body go through m_Memory.
        Geo::SetMemoryAllocator(&m_Memory);
    }
    // Undoes SetUp in reverse. Both mounts are taken off before the file system is destroyed, and
    // m_Counted, being a member, is still alive when it is unmounted.
    void TearDown() override
    {
        RemoveGIKitServices();
        // A test that reads an object and forgets to free it fails here rather than in its own
        // body.
        EXPECT_EQ(m_Memory.Live(), 0) << "kit memory left allocated";
        GetFileSystem()->Unmount(&m_Counted);
        GetFileSystem()->Unmount(GetFileSystem()->GetMemoryHandler());
        DestroyFileSystem();
    }

    // The assertion returns from this helper only: if the open fails the failure is recorded, but
    // the calling test carries on.
    static void Put(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        FileAccessor file;
        ASSERT_TRUE(file.Open(path.c_str(), kFilePermissionWrite, 0)) << path;
        uint64_t written = 0;
        file.Write(bytes.size(), bytes.data(), &written);
        file.Close();
    }
    // A file that cannot be opened gives an empty vector, the same as an empty file, so compare
    // the result with non-empty content.
    static std::vector<uint8_t> Get(const std::string& path)
    {
        FileAccessor file;
        if (!file.Open(path.c_str(), kFilePermissionRead, 0))
            return {};
        std::vector<uint8_t> bytes(size_t(file.Size()));
        uint64_t got = 0;
        file.Read(bytes.size(), bytes.data(), &got);
        return bytes;
    }
    // The file under the folder as ReadGIDataFile names it.
    static void PutGI(const std::string& folder, const char* tag, const std::vector<uint8_t>& bytes)
    {
        // The variant -1 must match the one the tests pass to ReadGIDataFile, otherwise the names
        // differ. For "rsc" under "mem:/level/GI" the path is "mem:/level/GI/3f/", then the hash,
        // then ".rsc.neo".
        Put(folder + "/" + MakeGIFileName(GIHash3f(), MakeGIDataExtension(tag, -1).c_str()).c_str(), bytes);
    }

    // The path prefix decides what is counted: "counted:/" lands here, while "mem:/" goes to the
    // file system's own memory handler.
    CountingFileSystem m_Counted{"counted:/"};
    MeasuringGeoMemory m_Memory;
    LogCapture m_Log;
};

std::vector<uint8_t> Numbered(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // i * 7 alone repeats every 256 bytes, which would make all pages look alike. The i / 251 term
    // shifts them: byte 0 is 0 but byte 4096 is 16, so data taken from the wrong page is noticed.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

TEST_F(GIDataFiles, NamesFollowTheHashAndTheTag)
{
    EXPECT_EQ(Hash128ToString(GIHash3f()).substr(0, 2), "3f");
    const std::string hash = Hash128ToString(GIHash3f()).c_str();
    // Only "iws", "rsc" and "rpc" carry the variant in their extension; the other five tags stay
    // bare even though the same -1 is passed.
    const struct
    {
        const char* tag;
        const char* extension;
    } cases[] = {{"iws", "iws.neo"}, {"vis", "vis"}, {"rsc", "rsc.neo"}, {"caw", "caw"},
                 {"rgb", "rgb"},     {"ecm", "ecm"}, {"rpc", "rpc.neo"}, {"pos", "pos"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(MakeGIDataExtension(c.tag, -1), c.extension);
        EXPECT_EQ(std::string(MakeGIFileName(GIHash3f(), MakeGIDataExtension(c.tag, -1).c_str()).c_str()),
                  "3f/" + hash + "." + c.extension);
    }
    // -1 gives the same name as 5. Numbers without a name, including those just outside the range
    // at -2 and 6, give the text "nil" and not a null pointer.
    const struct
    {
        int variant;
        const char* name;
    } variants[] = {{-1, "neo"}, {0, "ref"}, {1, "sse"}, {2, "nil"}, {4, "nil"}, {5, "neo"}, {6, "nil"}, {-2, "nil"}};
    for (const auto& v : variants)
        EXPECT_STREQ(GetGIDataVariantName(v.variant), v.name) << v.variant;
    EXPECT_EQ(MakeGIDataExtension("rsc", 0), "rsc.ref");
}

// Covers three ways to resolve a name: directly under the folder, through the archive fallback,
// and relative to the current directory.
TEST_F(GIDataFiles, OpensUnderTheFolderOrTheArchiveFallback)
{
    // A local mounted by pointer, so it has to be unmounted before the test returns.
    MemoryFileSystem archive("archive:/");
    GetFileSystem()->Mount(&archive);
    Put("mem:/scenes/level/GI/3f/a.vis", {1});
    Put("archive:/CAB-1/Lightmaps/3f/b.vis", {2});
    Put("archive:/CAB-1/scene/GI/3f/c.vis", {3});
    const std::filesystem::path local = std::filesystem::temp_directory_path() / "corva-gi-open";
    std::filesystem::create_directories(local / "GI" / "3f");
    // The temporary stream closes at the end of this statement, so the byte is on disk before the
    // loop opens the file.
    std::ofstream(local / "GI" / "3f" / "d.vis") << "d";
    // The earlier directory is kept and put back before the temporary folder is deleted, so the
    // current directory never names a removed folder.
    const core::string previous = GetFileSystem()->SetCurrentDirectory(local.string().c_str());
    // For the third case "archive:/CAB-1/scene/GI/3f/b.vis" does not exist, and the file is found
    // as "archive:/CAB-1/Lightmaps/3f/b.vis". The fifth asks for the same name from a "mem:/"
    // folder and must fail.
    const struct
    {
        const char* folder;
        const char* name;
        bool found;
    } cases[] = {
        {"mem:/scenes/level/GI", "3f/a.vis", true},
        {"archive:/CAB-1/scene/GI", "3f/c.vis", true},
        {"archive:/CAB-1/scene/GI", "3f/b.vis", true}, // two folders up, under Lightmaps
        {"GI", "3f/d.vis", true},                      // relative to the current folder
        {"mem:/scenes/level/GI", "3f/b.vis", false},   // the fallback is for archives only
        {"archive:/CAB-1/scene/GI", "3f/z.vis", false},
    };
    for (const auto& c : cases)
    {
        for (bool silent : {false, true})
        {
            SCOPED_TRACE(std::string(c.folder) + " " + c.name + (silent ? " silent" : ""));
            // Cleared on each pass, so the count below belongs to this case alone.
            m_Log.lines.clear();
            FileAccessor accessor;
            EXPECT_EQ(OpenGIFile(accessor, c.folder, c.name, silent), c.found);
            const std::string message = std::string("Failed opening GI file: '") + c.name + "'.";
            // Only a miss that is not silent is reported. A file found through the fallback must
            // log nothing, although it is absent from the folder that was asked for.
            EXPECT_EQ(m_Log.Count(message), !c.found && !silent ? 1u : 0u) << m_Log.Text();
        }
    }
    GetFileSystem()->SetCurrentDirectory(previous.c_str());
    GetFileSystem()->Unmount(&archive);
    std::filesystem::remove_all(local);
}

// Writes one file for each of the eight tags under the same hash, so that only the extension tells
// them apart, then reads each into its own type. The caller owns the object it gets and releases
// it with the function for that type.
TEST_F(GIDataFiles, EveryTagReadsItsObject)
{
    const std::string folder = "mem:/level/GI";
    PutGI(folder, "iws", gidata::WriteInputWorkspace(gidata::SampleInputWorkspace()));
    PutGI(folder, "vis", gidata::WriteVisibilityData({9, 8, 7}));
    PutGI(folder, "rsc", gidata::WriteSystemCore(gidata::SampleSystemCore()));
    PutGI(folder, "caw", gidata::WriteMaterialData(gidata::SampleMaterialData()));
    PutGI(folder, "rgb", gidata::WriteRGBXTexture(2, 1, {0x04030201u, 0x08070605u}));
    PutGI(folder, "ecm", gidata::WriteFloatBuffer(2, 1, {1.0f, 2.0f}));
    PutGI(folder, "rpc", gidata::WriteProbeSetCore(gidata::SampleProbeSetCore()));
    PutGI(folder, "pos", gidata::WriteProbePositions(2, {{1, 2, 3, 4}, {5, 6, 7, 8}}));

    GIInputWorkspaceFile iws;
    ASSERT_TRUE(ReadGIDataFile(iws, folder.c_str(), GIHash3f(), -1, false));
    EXPECT_EQ(Enlighten::GetNumSamples(*iws.data), 3);
    EXPECT_EQ(iws.data->numClusters, 2);
    EXPECT_EQ(static_cast<const uint32_t*>(iws.data->sampleClusters.data)[2], 1u);
    EXPECT_EQ(iws.data->systemId, (Geo::GeoGuid{0x3f00000000000001ull, 0x22ull}));
    Enlighten::FreeInputWorkspace(iws.data);

    GIVisibilityFile vis;
    ASSERT_TRUE(ReadGIDataFile(vis, folder.c_str(), GIHash3f(), -1, false));
    ASSERT_EQ(vis.data->length, 3u);
    // The length is asserted first, because index 2 is valid only when all three bytes {9, 8, 7}
    // arrived.
    EXPECT_EQ(static_cast<const uint8_t*>(vis.data->bytes)[2], 7);
    FreeVisibilityData(vis.data);

    GIRadSystemCoreFile rsc;
    ASSERT_TRUE(ReadGIDataFile(rsc, folder.c_str(), GIHash3f(), -1, false));
    EXPECT_EQ(Enlighten::GetOutputWidth(*rsc.data), 2);
    // Read as signed, because an entry here can be -1.
    EXPECT_EQ(static_cast<const int32_t*>(rsc.data->texelSamples.data)[2], -1);
    EXPECT_EQ(rsc.data->directionalityBasis.GetCount(), 4);
    Enlighten::FreeRadSystemCore(rsc.data);

    GIMaterialDataFile caw;
    ASSERT_TRUE(ReadGIDataFile(caw, folder.c_str(), GIHash3f(), -1, false));
    EXPECT_EQ(caw.data->numClusters, 2u);
    EXPECT_EQ(static_cast<const uint32_t*>(caw.data->clusterTexels.data)[1], 3u);
    Enlighten::FreeClusterAlbedoWorkspaceMaterialData(caw.data);

    GIRGBXTextureFile rgb;
    ASSERT_TRUE(ReadGIDataFile(rgb, folder.c_str(), GIHash3f(), -1, false));
    EXPECT_EQ(rgb.data->GetWidth(), 2);
    // Texels are stored low byte first: 0x04030201 fills bytes 0 to 3 with 1, 2, 3, 4, so byte 4
    // is the low byte of 0x08070605, which is 5.
    EXPECT_EQ(rgb.data->GetTexels()[4], 5);
    // The texture is released through its own member, unlike the other objects, which go to a free
    // function.
    rgb.data->Release();

    GIChartMapFile ecm;
    ASSERT_TRUE(ReadGIDataFile(ecm, folder.c_str(), GIHash3f(), -1, false));
    EXPECT_EQ(ecm.data->width, 2);
    EXPECT_EQ(ecm.data->data[1], 2.0f);
    // The floats themselves must be 16-byte aligned, not just the object that holds them.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ecm.data->data) % 16, 0u);
    GIFloatBuffer::Free(ecm.data);

    GIRadProbeSetCoreFile rpc;
    ASSERT_TRUE(ReadGIDataFile(rpc, folder.c_str(), GIHash3f(), -1, false));
    EXPECT_EQ(Enlighten::GetNumProbes(*rpc.data), 2);
    EXPECT_EQ(rpc.data->spare8.length, 3u);
    Enlighten::FreeRadProbeSetCore(rpc.data);

    GIProbePositionsFile pos;
    ASSERT_TRUE(ReadGIDataFile(pos, folder.c_str(), GIHash3f(), -1, false));
    ASSERT_EQ(pos.data->positions.size(), 2u);
    EXPECT_EQ(pos.data->positions[1].v[3], 8.0f);
    FreeProbeSetPositions(pos.data);
    // Eight successful reads must leave the log empty.
    EXPECT_EQ(m_Log.Text(), "");
}

// A file that opens but does not read: the relative name in the message
// (unless silent), a null object and nothing left allocated; a missing file
// reports only the open.
TEST_F(GIDataFiles, BadFilesReportTheirRelativeNameAndLeaveNothing)
{
    const std::string folder = "mem:/level/GI";
    std::vector<uint8_t> core = gidata::WriteSystemCore(gidata::SampleSystemCore());
    core.resize(core.size() - 40); // into the basis, past the skipped tail
    PutGI(folder, "rsc", core);
    // These three files promise more than they hold: 3 positions with 2 present, 4 x 4 = 16 texels
    // with 3 present, and 3 x 3 = 9 floats with 2 present.
    PutGI(folder, "pos", gidata::WriteProbePositions(3, {{1, 2, 3, 4}, {5, 6, 7, 8}}));
    PutGI(folder, "rgb", gidata::WriteRGBXTexture(4, 4, {1, 2, 3}));
    PutGI(folder, "ecm", gidata::WriteFloatBuffer(3, 3, {1, 2}));
    const std::string hash = Hash128ToString(GIHash3f()).c_str();
    for (bool silent : {false, true})
    {
        SCOPED_TRACE(silent ? "silent" : "reported");
        m_Log.lines.clear();
        GIRadSystemCoreFile rsc;
        // When the file opens but its content is bad, the result equals the silent flag: false
        // when reported, true when silent. A silent caller therefore has to test data for null and
        // cannot rely on the return value.
        EXPECT_EQ(ReadGIDataFile(rsc, folder.c_str(), GIHash3f(), -1, silent), silent);
        EXPECT_EQ(rsc.data, nullptr);
        GIProbePositionsFile pos;
        EXPECT_EQ(ReadGIDataFile(pos, folder.c_str(), GIHash3f(), -1, silent), silent);
        EXPECT_EQ(pos.data, nullptr);
        GIRGBXTextureFile rgb;
        EXPECT_EQ(ReadGIDataFile(rgb, folder.c_str(), GIHash3f(), -1, silent), silent);
        GIChartMapFile ecm;
        EXPECT_EQ(ReadGIDataFile(ecm, folder.c_str(), GIHash3f(), -1, silent), silent);
        EXPECT_EQ(ecm.data, nullptr);
        for (const char* extension : {"rsc.neo", "pos", "rgb", "ecm"})
        {
            const std::string message = "Failed reading from: '3f/" + hash + "." + extension + "'.\n";
            EXPECT_EQ(m_Log.Count(message), silent ? 0u : 1u) << extension << "\n" << m_Log.Text();
        }
        GIVisibilityFile missing;
        // A file that is not there returns false in both modes, unlike one with bad content.
        EXPECT_FALSE(ReadGIDataFile(missing, folder.c_str(), GIHash3f(), -1, silent));
        EXPECT_EQ(m_Log.Count("Failed opening GI file: '3f/" + hash + ".vis'"), silent ? 0u : 1u);
        EXPECT_EQ(m_Log.Count("Failed reading from: '3f/" + hash + ".vis'"), 0u);
    }
}

// The page is 4,096 bytes. The file has three full pages and a last one of 100 bytes, which gives
// cases inside a page, across a border and at the end.
TEST_F(GIDataFiles, StreamServesSmallReadsFromOnePage)
{
    const std::vector<uint8_t> bytes = Numbered(3 * 4096 + 100);
    Put("counted:/f", bytes);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open("counted:/f", kFilePermissionRead, 0));
    m_Counted.reads = 0;
    CorvaGeoStream stream(accessor);
    // Field by field through the first page: one fetch.
    for (size_t at = 0; at + 4 <= 4096; at += 4)
    {
        // 1,024 reads of 4 bytes use up exactly the first page, so the second page must not have
        // been touched yet.
        uint32_t value = 0;
        ASSERT_EQ(stream.Read(&value, 4, 1), 1u);
        ASSERT_EQ(std::memcmp(&value, bytes.data() + at, 4), 0) << at;
    }
    EXPECT_EQ(m_Counted.reads, 1);
    EXPECT_FALSE(stream.IsEof());
    // Seeking back into the page costs nothing; seeking anywhere reads nothing.
    EXPECT_TRUE(stream.Seek(8));
    EXPECT_TRUE(stream.Seek(9000));
    EXPECT_EQ(stream.Tell(), 9000);
    EXPECT_EQ(m_Counted.reads, 1);
    // The seek to 9000 did not drop the page in memory, so going back to 8 and reading still costs
    // no file access.
    stream.Seek(8);
    uint8_t two[2];
    ASSERT_EQ(stream.Read(two, 1, 2), 2u);
    EXPECT_EQ(two[0], bytes[8]);
    EXPECT_EQ(m_Counted.reads, 1);

    const struct
    {
        uint64_t at;
        size_t size;
        int reads; // file reads the request makes
        bool end;
    } cases[] = {
        {4096, 4, 1, false},              // the next page, fetched once
        {4100, 16, 0, false},             // from it
        {4090, 10, 1, false},             // crossing: straight to the file, mid-file
        {100, 5000, 1, false},            // larger than a page: straight to the file
        {bytes.size() - 10, 10, 1, true}, // the last page, ending at the file's end
        {3 * 4096 - 6, 106, 1, true},     // crossing into the end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.at);
        // A new stream holds no page, so each case starts without data left over from the one
        // before.
        CorvaGeoStream fresh(accessor);
        // A case that expects no file read needs its page in memory already. Reading 4 bytes at
        // 4096 loads it, and the counter is zeroed only afterwards.
        if (c.reads == 0)
        {
            uint32_t warm;
            fresh.Seek(4096);
            fresh.Read(&warm, 4, 1);
        }
        fresh.Seek(int64_t(c.at));
        std::vector<uint8_t> out(c.size);
        m_Counted.reads = 0;
        ASSERT_EQ(fresh.Read(out.data(), c.size, 1), 1u);
        EXPECT_EQ(m_Counted.reads, c.reads);
        EXPECT_EQ(std::memcmp(out.data(), bytes.data() + c.at, c.size), 0);
        // The end is reported as soon as a read finishes exactly on the last byte, without a
        // further read having to fail, and the stream still counts as good.
        EXPECT_EQ(fresh.IsEof(), c.end);
        EXPECT_TRUE(fresh.IsOk());
        EXPECT_EQ(fresh.Tell(), int64_t(c.at + c.size));
    }
}

// With 4,100 bytes the second page holds only 4, so a 10-byte read at 4090 crosses into it and
// ends exactly at the end of the file.
TEST_F(GIDataFiles, StreamCrossingAtTheFileEndAndPastIt)
{
    Put("mem:/f4100", Numbered(4100));
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open("mem:/f4100", kFilePermissionRead, 0));
    {
        CorvaGeoStream stream(accessor);
        stream.Seek(4090);
        uint8_t out[10];
        EXPECT_EQ(stream.Read(out, 10, 1), 1u);
        EXPECT_TRUE(stream.IsEof());
        EXPECT_TRUE(stream.IsOk());
    }
    // The answer counts whole elements only. At 4092 there are 8 bytes left, so 2 of the 4
    // elements arrive; at 90 there are 4,010 left, less than one element of 4,096, so the answer
    // is 0. Position 5000 shows that seeking past the end is allowed and only the read fails.
    const struct
    {
        int64_t at;
        size_t size;
        size_t count;
        size_t answer;
    } past[] = {{4096, 8, 1, 0}, {4100, 1, 1, 0}, {5000, 4, 2, 0}, {90, 4096, 2, 0}, {4092, 4, 4, 2}};
    for (const auto& c : past)
    {
        SCOPED_TRACE(c.at);
        CorvaGeoStream stream(accessor);
        stream.Seek(c.at);
        std::vector<uint8_t> out(c.size * c.count);
        EXPECT_EQ(stream.Read(out.data(), c.size, c.count), c.answer);
        EXPECT_TRUE(stream.IsEof());
        // Nothing at all: the stream went bad; whole elements that did
        // arrive are kept.
        EXPECT_EQ(stream.IsOk(), c.answer != 0);
    }
}

// Read-to-end takes 1,024-byte pieces until the end; a large read in the
// middle of the file does not stop it early.
TEST_F(GIDataFiles, StreamReadsToTheEnd)
{
    // The sizes cover an empty file, one shorter than a piece, exact multiples of a piece, where
    // the last piece is full, and two long enough to have their first 6,000 bytes read separately.
    for (size_t size : {size_t(0), size_t(1000), size_t(1024), size_t(3072), size_t(10000), size_t(5 * 4096)})
    {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes = Numbered(size);
        Put("counted:/whole", bytes);
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open("counted:/whole", kFilePermissionRead, 0));
        CorvaGeoStream stream(accessor);
        size_t skipped = 0;
        if (size > 8192)
        {
            // 6,000 bytes exceed a page, so this read bypasses the buffer; the position must still
            // be right for the rest, which is 4,000 bytes of the 10,000.
            std::vector<uint8_t> head(6000);
            ASSERT_EQ(stream.Read(head.data(), head.size(), 1), 1u);
            EXPECT_FALSE(stream.IsEof());
            skipped = head.size();
        }
        Geo::GeoByteBuffer rest;
        EXPECT_TRUE(stream.ReadToEnd(rest));
        ASSERT_EQ(rest.GetSize(), size - skipped);
        // The comparison is skipped when nothing is left, because memcmp needs valid pointers even
        // for a length of zero.
        EXPECT_TRUE(size == skipped || std::memcmp(rest.GetData(), bytes.data() + skipped, rest.GetSize()) == 0);
    }
}

TEST_F(GIDataFiles, StreamWritesBehindAndFlushes)
{
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open("mem:/written", kFilePermissionWrite, 0));
    const std::vector<uint8_t> bytes = Numbered(9000);
    {
        // The inner scope ends the stream's life while the accessor is still open, since the
        // destructor has yet to write out the last change.
        CorvaGeoStream stream(accessor);
        ASSERT_EQ(stream.Write(bytes.data(), 4, 10), 10u);
        EXPECT_EQ(accessor.Size(), 0u); // still in the buffer
        ASSERT_EQ(stream.Write(bytes.data() + 40, 1, 60), 60u);
        EXPECT_EQ(accessor.Size(), 0u);
        EXPECT_TRUE(stream.Flush());
        EXPECT_EQ(accessor.Size(), 100u);
        // Past the buffer: what is buffered goes first, the large block straight.
        ASSERT_EQ(stream.Write(bytes.data() + 100, 4000, 1), 1u);
        // After this block all of 100 + 4,000 + 4,900 = 9,000 bytes are in the file without a call
        // to Flush.
        ASSERT_EQ(stream.Write(bytes.data() + 4100, 4900, 1), 1u);
        EXPECT_EQ(accessor.Size(), 9000u);
        // A rewrite inside what was written, left for the destructor.
        stream.Seek(10);
        const uint8_t patch[3] = {0xAA, 0xBB, 0xCC};
        ASSERT_EQ(stream.Write(patch, 3, 1), 1u);
        EXPECT_TRUE(stream.IsOk());
    }
    // Closed only after the stream is gone; closing earlier would leave its destructor no open
    // file to write to.
    accessor.Close();
    std::vector<uint8_t> expected = bytes;
    expected[10] = 0xAA;
    expected[11] = 0xBB;
    expected[12] = 0xCC;
    // Comparing the whole file shows that the late patch changed bytes 10 to 12 and neither moved
    // nor cut off the rest.
    EXPECT_EQ(Get("mem:/written"), expected);
}
} // namespace
