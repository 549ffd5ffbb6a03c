/*
 * Exercises the streamed texture upload path from resource file to graphics device. The fixture
 * writes pixel bytes to a temporary folder and builds textures whose stream record points there.
 * PrepareAfterLoad queues a command, and repeated AsyncUploadTimeSliced and WaitForPendingRead
 * calls carry it through the read, the ring buffer and the device upload. A command counts as done
 * by comparing it with the fence handed out when it was queued, so the tests keep that pair
 * together. Results are judged by the bytes and call order that StreamDevice records, and by the
 * manager's counters and ring capacity.
 */
#include "Runtime/Graphics/RenderTexture/AsyncUploadManager.h"

#include "Runtime/GfxDevice/TextureModuleHooks.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/SceneManager/LoadingServices.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Graphics/Texture/Texture2DTestSupport.h"
#include "tests/Runtime/Graphics/Texture/TextureClassTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/TextureWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
constexpr uint32_t kMiB = 1024 * 1024;

// A clock that moves on by a fixed step each time it is read.
uint64_t s_Now = 0;
// Counted in nanoseconds: 500000 makes each reading 0.5 ms later than the one before. At 0 the
// clock stands still.
uint64_t s_Step = 0;
// Steps before it returns, so after a reset with a step of 500000 the first reading is 500000 and
// not 0. Its state is global, which is why SetUp resets both values for each test.
uint64_t SteppingClock()
{
    s_Now += s_Step;
    return s_Now;
}

// A device that keeps the bytes of every upload.
class StreamDevice : public UploadCopyingDevice
{
public:
    // One upload of a kind other than plain 2D. The bytes are a copy because the ring they come
    // from is reused and is freed once idle, while tests compare them long after the call.
    struct Volume
    {
        std::string call;
        TextureID id;
        std::vector<uint8_t> bytes;
    };
    // Kept in call order, so an index here is also the place in the upload sequence. Plain 2D
    // uploads are found in the base class's uploads instead.
    std::vector<Volume> others;

    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override
    {
        UploadCopyingDevice::UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount,
                                             uploadFlags);
        // dataSize already covers the whole volume, so it is not multiplied by depth: a 4 x 4 x 2
        // RGBA32 volume arrives as 128 bytes.
        others.push_back({"3D", texture, std::vector<uint8_t>(data, data + dataSize)});
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t uploadFlags) override
    {
        UploadCopyingDevice::UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount,
                                               uploadFlags);
        // dataSize spans all six faces, 384 bytes for a 4 x 4 RGBA32 cube, so faceDataSize plays
        // no part in the copy.
        others.push_back({"Cube", texture, std::vector<uint8_t>(data, data + dataSize)});
    }
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int elementCount, int format, int mipCount, uint32_t uploadFlags) override
    {
        UploadCopyingDevice::UploadTexture2DArray(texture, data, elementSize, width, height, elementCount, format,
                                                  mipCount, uploadFlags);
        // Here the size is given for one element, so the total has to be worked out: three 4 x 4
        // RGBA32 layers are 64 * 3 = 192 bytes.
        others.push_back({"2DArray", texture, std::vector<uint8_t>(data, data + elementSize * elementCount)});
    }
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width, int cubeCount,
                                int format, int mipCount, uint32_t uploadFlags) override
    {
        UploadCopyingDevice::UploadTextureCubeArray(texture, data, faceDataSize, width, cubeCount, format, mipCount,
                                                    uploadFlags);
        // The size is given for one face and cubeCount counts whole cubes, hence the factor of
        // six: two cubes with 2 x 2 RGBA32 faces are 16 * 2 * 6 = 192 bytes.
        others.push_back({"CubeArray", texture, std::vector<uint8_t>(data, data + faceDataSize * cubeCount * 6)});
    }
};

// Gives each test a fresh upload manager, a recording device and its own folder for resource
// files. The helpers build streamed textures and pump the upload until a chosen point, so a test
// controls when reads start, finish and get uploaded.
class AsyncUploadTest : public TextureClassTest
{
protected:
    void SetUp() override
    {
        TextureClassTest::SetUp();
        // A read manager may already exist. Only one created here is marked as owned, so TearDown
        // leaves somebody else's alone.
        if (GetAsyncReadManager() == nullptr)
        {
            CreateAsyncReadManager();
            m_OwnReader = true;
        }
        // The device tests reset the module's hooks: install them again.
        DestroyAsyncUploadManager();
        CreateAsyncUploadManager();
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-upload-XXXXXX").string();
        // mkdtemp writes the generated name over the X characters in place, which is why it gets
        // the string's own mutable buffer. m_Folder is set only after this succeeds, so a failure
        // leaves it empty and TearDown has no folder to remove.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
        s_Now = 0;
        s_Step = 0;
    }

    // The order matters: textures go first, while the manager that holds their commands still
    // exists, then the manager is replaced so that no queued work reaches the next test. An owned
    // read manager goes after the upload manager that issued reads through it.
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroySingleObject(object);
        m_Made.clear();
        DestroyAsyncUploadManager();
        CreateAsyncUploadManager();
        // Takes SteppingClock out again, so a test that installed it does not affect the timing of
        // later ones.
        AsyncUploadManager::SetClock(nullptr);
        if (m_OwnReader)
            DestroyAsyncReadManager();
        // With an error code passed in, a folder that cannot be removed does not throw out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        TextureClassTest::TearDown();
    }

    // Dereferences without a check, so it may be used only while a manager exists. The shutdown
    // test asks GetAsyncUploadManager directly after destroying it.
    AsyncUploadManager& Manager() { return *GetAsyncUploadManager(); }

    // A resource file of the bytes; its path.
    std::string WriteResource(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_Folder + "/" + name;
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the file is complete before its path is handed out. An existing file of that name is
        // replaced, not extended.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    // A streamed, non-readable 2D texture read from its stored form.
    Texture2D* Streamed2D(const char* name, int32_t width, int32_t height, TextureFormat format, int32_t mipCount,
                          const std::string& path, uint32_t offset)
    {
        // The source texture supplies the image size for the record below, so that the size
        // follows from the format and mip chain instead of being worked out by hand. For 8 x 8
        // RGBA32 with four mips it is 256 + 64 + 16 + 4 = 340 bytes.
        Texture2D* source = Make<Texture2D>(name);
        EXPECT_TRUE(source->InitTexture(width, height, format, mipCount > 1 ? uint32_t(kTexture2DMipMaps) : 0u, 1,
                                        mipCount, 0));
        source->SetIsReadable(false);
        std::vector<uint8_t> bytes = WriteTextureBytes(*source);
        Texture2D* texture = Make<Texture2D>(name);
        // The same fields with an empty blob and the stream record.
        Bytes stored;
        // The stored form carries no field names, so the order and width of these values must
        // match what the texture reads back. Align follows the string and the single byte, because
        // either can leave the next 32-bit value off its boundary.
        stored.String(name).Align().U32(width).U32(height).U32(source->GetCompleteImageSize()).U32(format);
        stored.U32(mipCount).U8(0).Align().U32(1).U32(kTexDim2D);
        stored.U32(1).U32(1).F32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
        // The stream record: where the pixels begin in the resource file, how many bytes they
        // take, and the file's path. Tests vary offset and path to aim at different parts of a
        // file, or at none.
        stored.U32(offset).U32(source->GetCompleteImageSize()).String(path).Align();
        ReadStream<BinaryStreamReader>(*texture, stored.data);
        return texture;
    }

    // Runs time slices until the command is done; false after many passes.
    bool RunUntilDone(const Texture& texture, int32_t timeSliceMs = 1000, int32_t bufferMB = 4)
    {
        // The bound turns an upload that never completes into a failed assertion instead of a
        // hanging test.
        for (int pass = 0; pass < 10000; ++pass)
        {
            // Tested before pumping, so a command that is already done costs no further slice.
            // That leaves the ring allocated on return, since it is a later slice that frees it.
            if (AsyncUploadManager::IsCommandDone(texture.GetPendingUpload(),
                                                  uint32_t(texture.GetPendingUploadFence())))
                return true;
            GetGfxDevice()->AsyncUploadTimeSliced(timeSliceMs, bufferMB, 0);
            // Waiting here lets the next slice find a finished read to collect, instead of
            // spinning through the passes faster than the disk delivers.
            Manager().WaitForPendingRead();
        }
        return false;
    }

    // Runs until nothing is queued or in flight.
    void Drain(int32_t bufferMB = 4)
    {
        // An empty queue alone is not enough: the ring is released by the sizing in a slice after
        // the last upload, so the loop goes on until its capacity is 0 as well.
        for (int pass = 0; pass < 10000 && (Manager().GetQueuedCount() != 0 || Manager().GetRingCapacity() != 0);
             ++pass)
        {
            GetGfxDevice()->AsyncUploadTimeSliced(1000, bufferMB, 0);
            Manager().WaitForPendingRead();
        }
    }

    // Declared before installedStream, so it is constructed first and destroyed last: the device
    // is uninstalled before it goes away. Both outlive TearDown, so textures destroyed there still
    // have a device to call.
    StreamDevice stream;
    ScopedGfxDevice installedStream{&stream};
    std::string m_Folder;
    bool m_OwnReader = false;
};

TEST_F(AsyncUploadTest, AStreamedTextureIsReadFromItsResourceFileAndUploaded)
{
    // The full mip chain of an 8 x 8 RGBA32 texture: 64, 16, 4 and 1 pixels of four bytes, 340
    // bytes in all.
    const std::vector<uint8_t> pixels = Pattern(64 * 4 + 16 * 4 + 4 * 4 + 4, 3);
    std::vector<uint8_t> file = Pattern(100, 200);
    // The pixels start after 100 bytes of other content, so a read that ignored the offset would
    // deliver visibly wrong data.
    file.insert(file.end(), pixels.begin(), pixels.end());
    const std::string path = WriteResource("sheet.resS", file);
    Texture2D* texture = Streamed2D("Sheet", 8, 8, kTexFormatRGBA32, 4, path, 100);
    ASSERT_NE(nullptr, texture->GetTextureData());
    EXPECT_TRUE(texture->GetTextureData()->GetData().empty());

    texture->PrepareAfterLoad();
    AsyncUploadRequest* command = texture->GetPendingUpload();
    ASSERT_NE(nullptr, command);
    EXPECT_EQ(path, command->filePath.c_str());
    EXPECT_EQ(100u, command->fileOffset);
    EXPECT_EQ(uint64_t(pixels.size()), command->dataSize);
    EXPECT_EQ(kAsyncUploadHasMipMaps, command->flags & kAsyncUploadHasMipMaps);
    // 8 x 8 RGBA32 can go to the device as stored, so the bytes can pass from the file to the
    // upload unchanged.
    EXPECT_EQ(0, command->flags & kAsyncUploadNeedsConversion);
    // Preparing only queues: no slice has run yet, so the command is still waiting and its fence
    // is not reached.
    EXPECT_EQ(1, Manager().GetQueuedCount());
    EXPECT_FALSE(AsyncUploadManager::IsCommandDone(command, uint32_t(texture->GetPendingUploadFence())));

    // AfterLoad waits for the upload through the device and drops the record.
    stream.calls.clear();
    texture->AfterLoad(0);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(command, uint32_t(texture->GetPendingUploadFence())));
    ASSERT_EQ(1u, stream.uploads.size());
    EXPECT_EQ(texture->GetTextureID(), stream.uploads[0].id);
    EXPECT_EQ(8, stream.uploads[0].width);
    EXPECT_EQ(4, stream.uploads[0].mipCount);
    EXPECT_EQ(pixels, stream.uploads[0].bytes);
    EXPECT_EQ(nullptr, texture->GetTextureData());
    EXPECT_TRUE(texture->IsUploaded());
    // The calls were cleared just before AfterLoad, so this is the sequence of the upload itself:
    // the old device texture is deleted first and the name is set last, once the new texture
    // exists.
    const std::vector<std::string> after = stream.CallsNamed({"DeleteTexture", "UploadTexture2D", "SetTextureName"});
    ASSERT_EQ(3u, after.size());
    // A position of 0 means the recorded text begins with the call's name; its arguments follow
    // and are not compared.
    EXPECT_EQ(0u, after[0].find("DeleteTexture"));
    EXPECT_EQ(0u, after[2].find("SetTextureName"));
    EXPECT_EQ(1u, stream.CountOf("SetTextureParams"));

    // Everything is up: the sizing after the upload freed the ring.
    EXPECT_EQ(0u, Manager().GetRingCapacity());
    EXPECT_EQ(0, Manager().GetQueuedCount());
}

TEST_F(AsyncUploadTest, TheRingIsAPowerOfTwoGrownForALargerRequestAndFreedWhenIdle)
{
    // 6 MiB of Alpha8 pixels: 2048 x 3072.
    const uint32_t size = 6 * kMiB;
    const std::string path = WriteResource("big.resS", std::vector<uint8_t>(size, 0x5A));
    Texture2D* texture = Streamed2D("Big", 2048, 3072, kTexFormatAlpha8, 1, path, 0);
    texture->PrepareAfterLoad();
    // The first pass makes the 4 MiB ring; the request does not fit it.
    GetGfxDevice()->AsyncUploadTimeSliced(2, 4, 0);
    EXPECT_EQ(4 * kMiB, Manager().GetRingCapacity());
    EXPECT_EQ(0, Manager().GetSubmittedCount());
    EXPECT_EQ(0, Manager().GetReadsInFlight());
    // The next sizing grows it to the request: 8 MiB, and the read starts.
    GetGfxDevice()->AsyncUploadTimeSliced(2, 4, 0);
    // 8 MiB is the smallest power of two that holds the 6 MiB request.
    EXPECT_EQ(8 * kMiB, Manager().GetRingCapacity());
    // The 3 taken off both sides cancels out, so this expects a buffer size of exactly size + 4,
    // which is 6291460 bytes and still below the 8 MiB capacity.
    EXPECT_EQ(int32_t(size + 4 - 3), Manager().GetBufferSize() - 3);
    EXPECT_EQ(1, Manager().GetSubmittedCount());
    ASSERT_TRUE(RunUntilDone(*texture));
    ASSERT_EQ(1u, stream.uploads.size());
    EXPECT_EQ(std::vector<uint8_t>(size, 0x5A), stream.uploads[0].bytes);
    // RunUntilDone stops as soon as the command is done, so one more slice is needed for the
    // sizing that notices the idle ring and frees it.
    GetGfxDevice()->AsyncUploadTimeSliced(2, 4, 0);
    EXPECT_EQ(0u, Manager().GetRingCapacity());
    // The peak is a record of past use and outlives the ring.
    EXPECT_GE(Manager().GetPeakBufferSize(), int32_t(size));
    // A later load makes a new ring.
    Texture2D* again = Streamed2D("Again", 4, 4, kTexFormatAlpha8, 1, path, 0);
    again->PrepareAfterLoad();
    GetGfxDevice()->AsyncUploadTimeSliced(2, 4, 0);
    // The earlier growth is not remembered: a 16-byte request starts again from the 4 MB passed to
    // the slice, not from 8 MiB.
    EXPECT_EQ(4 * kMiB, Manager().GetRingCapacity());
    ASSERT_TRUE(RunUntilDone(*again));
}

TEST_F(AsyncUploadTest, FailedReadsPrintTheLineAndStillCompleteTheCommand)
{
    const std::string path = WriteResource("short.resS", Pattern(40));
    struct Case
    {
        const char* name;
        std::string path;
        uint32_t offset;
    };
    // Three ways to fail: no file at all, an offset of 100 in a 40-byte file, and a valid start
    // with only 40 of the 64 bytes available. A partial read counts as a failure too.
    const Case cases[] = {
        {"Missing", m_Folder + "/missing.resS", 0},
        {"PastTheEnd", path, 100},
        {"LongerThanTheFile", path, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 4 x 4 RGBA32 needs 64 bytes; the file holds 40.
        Texture2D* texture = Streamed2D(c.name, 4, 4, kTexFormatRGBA32, 1, c.path, c.offset);
        texture->PrepareAfterLoad();
        // Capturing starts after the command is queued and ends with each case, so the single
        // expected line belongs to this texture's read.
        LogCapture capture;
        ASSERT_TRUE(RunUntilDone(*texture));
        EXPECT_EQ(1u, capture.lines.size());
        EXPECT_EQ("async texture load: failed to load " + std::string(c.name) + " from " + c.path + "\n",
                  capture.Text());
        // A failed read finishes the command without handing anything to the device, so whoever
        // waits for the texture is released and no partial pixels are shown.
        EXPECT_TRUE(stream.uploads.empty());
    }
    Drain();
    // The ring can be freed only when no space is held, so this also shows that the failed reads
    // gave back what they had reserved.
    EXPECT_EQ(0u, Manager().GetRingCapacity());
}

TEST_F(AsyncUploadTest, TimeSlicesUploadInQueueOrderAsManyAsFit)
{
    const std::string path = WriteResource("many.resS", Pattern(64 * 10, 1));
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 10; ++i)
    {
        Texture2D* texture = Streamed2D(("T" + std::to_string(i)).c_str(), 4, 4, kTexFormatRGBA32, 1, path, 64 * i);
        texture->PrepareAfterLoad();
        textures.push_back(texture);
    }
    // Start every read and let them finish without uploading anything.
    GetGfxDevice()->AsyncUploadTimeSliced(0, 4, 0);
    // A slice of 0 ms still starts and collects reads but uploads nothing. Repeating it until no
    // read is in flight leaves all ten textures ready, so disk speed cannot influence the counts
    // measured below.
    for (int i = 0; i < 10 && Manager().GetReadsInFlight() != 0; ++i)
    {
        Manager().WaitForPendingRead();
        GetGfxDevice()->AsyncUploadTimeSliced(0, 4, 0);
    }
    EXPECT_EQ(0, Manager().GetReadsInFlight());
    EXPECT_TRUE(stream.uploads.empty());
    // Each clock reading moves 0.5 ms on: a 2 ms slice uploads three.
    AsyncUploadManager::SetClock(&SteppingClock);
    s_Step = 500000;
    std::vector<size_t> perFrame;
    for (int frame = 0; frame < 5; ++frame)
    {
        const size_t before = stream.uploads.size();
        GetGfxDevice()->AsyncUploadTimeSliced(2, 4, 0);
        perFrame.push_back(stream.uploads.size() - before);
    }
    // Ten ready textures leave as 3 + 3 + 3 + 1, and the fifth frame finds nothing to do.
    EXPECT_EQ((std::vector<size_t>{3, 3, 3, 1, 0}), perFrame);
    const std::vector<uint8_t> file = Pattern(640, 1);
    ASSERT_EQ(10u, stream.uploads.size());
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(textures[i]->GetTextureID(), stream.uploads[i].id);
        // Each texture reads its own 64 bytes, so this ties content to texture as well as order:
        // texture 2 must show bytes 128 to 191 of the file.
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 64 * i, file.begin() + 64 * (i + 1)), stream.uploads[i].bytes);
    }
}

TEST_F(AsyncUploadTest, WaitingForOneTextureUploadsEverythingBeforeItAndStops)
{
    const std::string path = WriteResource("wait.resS", Pattern(64 * 5, 9));
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 5; ++i)
    {
        Texture2D* texture = Streamed2D(("W" + std::to_string(i)).c_str(), 4, 4, kTexFormatRGBA32, 1, path, 64 * i);
        texture->PrepareAfterLoad();
        textures.push_back(texture);
    }
    Texture2D* awaited = textures[2];
    GetGfxDevice()->AsyncUploadWaitFor(awaited->GetTextureID().m_ID, awaited->GetPendingUpload(),
                                       uint64_t(awaited->GetPendingUploadFence()), 4);
    EXPECT_TRUE(
        AsyncUploadManager::IsCommandDone(awaited->GetPendingUpload(), uint32_t(awaited->GetPendingUploadFence())));
    // Textures 0 and 1 are uploaded on the way because the queue is worked through in order; 3 and
    // 4 are left for later slices.
    ASSERT_EQ(3u, stream.uploads.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(textures[i]->GetTextureID(), stream.uploads[i].id);
    EXPECT_FALSE(AsyncUploadManager::IsCommandDone(textures[4]->GetPendingUpload(),
                                                   uint32_t(textures[4]->GetPendingUploadFence())));
    Drain();
    // Stopping early must not lose the remaining commands: the two left over still arrive.
    EXPECT_EQ(5u, stream.uploads.size());
}

TEST_F(AsyncUploadTest, ThirtyTwoReadsAtMostAreInFlight)
{
    const std::string path = WriteResource("slots.resS", Pattern(64, 2));
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 40; ++i)
    {
        Texture2D* texture = Streamed2D(("S" + std::to_string(i)).c_str(), 4, 4, kTexFormatRGBA32, 1, path, 0);
        texture->PrepareAfterLoad();
        textures.push_back(texture);
    }
    // Slots are freed only when the next pass collects them.
    GetGfxDevice()->AsyncUploadTimeSliced(0, 4, 0);
    // Forty requests of 64 bytes need only 2560 bytes of a 4 MiB ring, so it is the number of read
    // slots that stops the count at 32, not space.
    EXPECT_EQ(32, Manager().GetReadsInFlight());
    EXPECT_EQ(32, Manager().GetSubmittedCount());
    Drain();
    // The eight requests that found no slot stayed queued and were read once earlier ones were
    // collected.
    EXPECT_EQ(40u, stream.uploads.size());
}

TEST_F(AsyncUploadTest, RingSpaceGoesBackInReservationOrder)
{
    UploadRingBuffer ring(64);
    EXPECT_EQ(64u, ring.GetCapacity());
    uint8_t* a = ring.Reserve(16);
    uint8_t* b = ring.Reserve(16);
    uint8_t* c = ring.Reserve(16);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_EQ(a + 16, b);
    // b's read failed first: its bytes are held while a still fills.
    ring.Release(b);
    // Still 48: b's 16 bytes cannot be returned past a, which was reserved earlier and is not
    // released yet.
    EXPECT_EQ(48u, ring.GetBytesInUse());
    // Only the 16 bytes at the tail are free, and b's released block does not count yet.
    EXPECT_EQ(nullptr, ring.Reserve(32));
    ring.Release(a);
    // Releasing a returns b's block along with it, so 48 falls by 32 and only c's 16 bytes remain.
    EXPECT_EQ(16u, ring.GetBytesInUse());
    // The tail has 16 bytes left; 24 go to the front, wrapping.
    uint8_t* d = ring.Reserve(24);
    // A block has to be contiguous, so the 16 tail bytes are skipped and the reservation lands
    // where a used to be.
    EXPECT_EQ(a, d);
    // d covers bytes 0 to 23 and c begins at 32, which leaves a gap of 8 bytes, too small for 16.
    EXPECT_EQ(nullptr, ring.Reserve(16));
    ring.Release(c);
    ring.Release(d);
    EXPECT_EQ(0u, ring.GetBytesInUse());
    // Reserving the full capacity works only from the very start of the buffer, so an empty ring
    // must begin again at the front instead of carrying on behind d.
    EXPECT_NE(nullptr, ring.Reserve(64));
    // Capacity is the next power of two.
    EXPECT_EQ(128u, UploadRingBuffer(65).GetCapacity());
}

TEST_F(AsyncUploadTest, ADestroyedTextureNeverGetsItsDeviceTextureAfterwards)
{
    const std::string path = WriteResource("gone.resS", Pattern(64));
    Texture2D* texture = Streamed2D("Gone", 4, 4, kTexFormatRGBA32, 1, path, 0);
    texture->PrepareAfterLoad();
    // Command and fence are copied out while the texture is alive, since they are the only way to
    // follow the upload after it is destroyed.
    AsyncUploadRequest* command = texture->GetPendingUpload();
    const uint32_t fence = uint32_t(texture->GetPendingUploadFence());
    // The read starts, then the texture goes away.
    GetGfxDevice()->AsyncUploadTimeSliced(0, 4, 0);
    // TearDown destroys whatever is still in m_Made, so the texture is taken out of the fixture's
    // care before it is destroyed by hand.
    Forget(texture);
    DestroySingleObject(texture);
    stream.calls.clear();
    // RunUntilDone needs a live texture to ask for its command, so the same pumping is written out
    // here with the saved pair.
    for (int pass = 0; pass < 10000 && !AsyncUploadManager::IsCommandDone(command, fence); ++pass)
    {
        GetGfxDevice()->AsyncUploadTimeSliced(1000, 4, 0);
        Manager().WaitForPendingRead();
    }
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(command, fence));
    // The command still completes, but its read bytes are dropped: uploading them would bring back
    // a device texture that no object owns.
    EXPECT_TRUE(stream.uploads.empty());
    EXPECT_EQ(0u, stream.CountOf("SetTextureName") + stream.CountOf("SetTextureParams"));
}

TEST_F(AsyncUploadTest, NonPowerOfTwoTexturesUploadAScaledMainAndAPaddedSecond)
{
    // With this capability at 0 a 6 x 6 texture cannot be uploaded as it is, which makes the
    // command take the conversion path with two targets.
    GetGraphicsCaps().npot = 0;
    // 6 x 6 RGBA32: main 8 x 8 bilinear under the texture's ID, the padded
    // copy under the second ID with its edges repeated.
    std::vector<uint8_t> pixels;
    // Red encodes the column and green the row, in steps of 40 up to 200, so a wrong source pixel
    // shows up in the two channels compared below.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            pixels.insert(pixels.end(), {uint8_t(x * 40), uint8_t(y * 40), 7, 255});
    const std::string path = WriteResource("npot.resS", pixels);
    Texture2D* texture = Streamed2D("Npot", 6, 6, kTexFormatRGBA32, 1, path, 0);
    texture->PrepareAfterLoad();
    AsyncUploadRequest* command = texture->GetPendingUpload();
    EXPECT_NE(0, command->flags & kAsyncUploadNeedsConversion);
    EXPECT_NE(0, command->flags & kAsyncUploadPaddedCopy);
    EXPECT_EQ(8, command->mainTarget.width);
    EXPECT_EQ(8, command->secondTarget.height);
    ASSERT_TRUE(RunUntilDone(*texture));
    ASSERT_EQ(2u, stream.uploads.size());
    EXPECT_EQ(texture->GetTextureID(), stream.uploads[0].id);
    EXPECT_EQ(8, stream.uploads[0].width);
    EXPECT_EQ(texture->GetUnscaledTextureID(), stream.uploads[1].id);
    EXPECT_NE(texture->GetTextureID(), texture->GetUnscaledTextureID());
    const std::vector<uint8_t>& padded = stream.uploads[1].bytes;
    ASSERT_GE(padded.size(), 8u * 8u * 4u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Positions past the source repeat its last column or row. Padded pixel (7, 7) takes
            // source pixel (5, 5): byte 252 of the copy is compared with byte 140 of the source,
            // and both hold 200.
            const int sx = std::min(x, 5), sy = std::min(y, 5);
            EXPECT_EQ(pixels[(sy * 6 + sx) * 4], padded[(y * 8 + x) * 4]) << x << "," << y;
            EXPECT_EQ(pixels[(sy * 6 + sx) * 4 + 1], padded[(y * 8 + x) * 4 + 1]) << x << "," << y;
        }
    // The scaled copy keeps the corners.
    const std::vector<uint8_t>& scaled = stream.uploads[0].bytes;
    EXPECT_EQ(0, scaled[0]);
    // The far corner comes from source column 5, so its red is 5 * 40 = 200; filtering may round
    // it by one.
    EXPECT_NEAR(200, scaled[(7 * 8 + 7) * 4], 1);
}

TEST_F(AsyncUploadTest, EveryDimensionUploadsThroughItsOwnDeviceCall)
{
    const std::string path = WriteResource("kinds.resS", Pattern(4096, 5));
    auto stream2 = [&](Texture& texture)
    {
        // The pixels start at byte 16. The 0 that follows does not limit the read: full-sized data
        // is expected below, so the amount comes from the texture's own layout.
        texture.GetStreamData() = StreamingInfo{16, 0, core::string(path.c_str())};
        texture.PrepareAfterLoad();
        return &texture;
    };
    Texture2DArray* array = Make<Texture2DArray>("Array");
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    Texture3D* volume = Make<Texture3D>("Volume");
    ASSERT_TRUE(volume->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    Cubemap* cube = Make<Cubemap>("Cube");
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, 1, 0));
    CubemapArray* cubes = Make<CubemapArray>("Cubes");
    ASSERT_TRUE(cubes->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    // The queueing order fixes the order in which the uploads are recorded, and the indices used
    // below rely on it.
    for (Texture* t : std::vector<Texture*>{array, volume, cube, cubes})
        stream2(*t);
    // The cube map's wraps became clamp when it was queued.
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapU);
    EXPECT_EQ(kTexWrapClamp, UploadDescriptionWrap(cube->GetPendingUpload()->description, 2));
    // A slice is one face here: 2 x 2 RGBA32 is 16 bytes, and two cubes of six faces make 12
    // slices.
    EXPECT_EQ(16u, cubes->GetPendingUpload()->sliceSize);
    EXPECT_EQ(12, cubes->GetPendingUpload()->slices);
    Drain();
    const std::vector<uint8_t> file = Pattern(4096, 5);
    // Skips the same 16 bytes as the stream record, so each kind is compared with the stretch of
    // file it was told to read.
    auto bytesAt = [&](size_t size) { return std::vector<uint8_t>(file.begin() + 16, file.begin() + 16 + size); };
    ASSERT_EQ(4u, stream.others.size());
    EXPECT_EQ("2DArray", stream.others[0].call);
    EXPECT_EQ(bytesAt(3 * 64), stream.others[0].bytes);
    EXPECT_EQ("3D", stream.others[1].call);
    EXPECT_EQ(bytesAt(2 * 64), stream.others[1].bytes);
    EXPECT_EQ("Cube", stream.others[2].call);
    EXPECT_EQ(bytesAt(6 * 64), stream.others[2].bytes);
    EXPECT_EQ("CubeArray", stream.others[3].call);
    EXPECT_EQ(bytesAt(12 * 16), stream.others[3].bytes);
    for (Texture* t : std::vector<Texture*>{array, volume, cube, cubes})
        EXPECT_TRUE(AsyncUploadManager::IsCommandDone(t->GetPendingUpload(), uint32_t(t->GetPendingUploadFence())));
}

TEST_F(AsyncUploadTest, AnUnknownDimensionLogsTheFailureAndCompletes)
{
    const std::string path = WriteResource("odd.resS", Pattern(64));
    Texture2D* texture = Streamed2D("Odd", 4, 4, kTexFormatRGBA32, 1, path, 0);
    // The command is filled in by hand and queued directly on the manager, bypassing
    // PrepareAfterLoad, so completion has to be watched through the fence that QueueCommand
    // returns.
    AsyncUploadRequest* command = GetAsyncUploadManager()->GetCommand();
    command->textureID = texture->GetTextureID();
    command->description = PackTextureUploadDescription(1, 1, 7, 0, 1, 0, 0, 0);
    command->filePath = path.c_str();
    // Matches the file's 64 bytes, so the read itself succeeds and the failure arises at the
    // upload step.
    command->dataSize = 64;
    const uint32_t fence = GetAsyncUploadManager()->QueueCommand(command);
    LogEntries log;
    for (int pass = 0; pass < 10000 && !AsyncUploadManager::IsCommandDone(command, fence); ++pass)
    {
        GetGfxDevice()->AsyncUploadTimeSliced(1000, 4, 0);
        Manager().WaitForPendingRead();
    }
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(command, fence));
    EXPECT_EQ(1u, log.Count("AsyncResourceUpload failed."));
}

TEST_F(AsyncUploadTest, TheLoaderSeesPendingUploadsThroughItsServices)
{
    const std::string path = WriteResource("loader.resS", Pattern(64));
    Texture2D* texture = Streamed2D("Loaded", 4, 4, kTexFormatRGBA32, 1, path, 0);
    texture->PrepareAfterLoad();
    const LoadingGraphicsServices& services = GetLoadingGraphicsServices();
    ASSERT_NE(nullptr, services.getPendingUpload);
    const void* command = nullptr;
    uint64_t sequence = 0;
    // Fills in both the command and the sequence value to wait for, the same pair the texture
    // itself holds.
    EXPECT_TRUE(services.getPendingUpload(*texture, &command, &sequence));
    EXPECT_EQ(texture->GetPendingUpload(), command);
    EXPECT_EQ(sequence, services.getUploadSequence(command));
    // Other objects have none.
    Texture2DArray* plain = Make<Texture2DArray>();
    EXPECT_FALSE(services.getPendingUpload(*plain, &command, &sequence));
    // The settings reach the device.
    services.applyAsyncUploadSettings();
    EXPECT_EQ(2, GetGfxDevice()->GetAsyncUploadTimeSliceMs());
    EXPECT_EQ(4, GetGfxDevice()->GetAsyncUploadBufferSizeMB());
    ASSERT_TRUE(RunUntilDone(*texture));
    // The sequence stored in a command moves on when it completes, so a value saved earlier no
    // longer matches. The texture still names its command at this point, yet the service below
    // reports nothing pending.
    EXPECT_NE(sequence, services.getUploadSequence(texture->GetPendingUpload()));
    EXPECT_FALSE(services.getPendingUpload(*texture, &command, &sequence));
}
} // namespace

namespace
{
// A file that cannot be opened gives an empty vector rather than an error, so callers must check
// for that before using the bytes.
std::vector<uint8_t> ReadFixture(const char* name)
{
    std::ifstream in(std::string(CORVA_TEST_DATA_DIR) + "/textures/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(AsyncUploadTest, APngFromTheDataBuilderLoadsPlainMippedAndStreamed)
{
    const std::vector<uint8_t> png = ReadFixture("gradient-5x3.png");
    ASSERT_FALSE(png.empty());
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(DecodePNG(png, width, height, rgba));
    ASSERT_EQ(5, width);
    ASSERT_EQ(3, height);
    // Row 0 is the bottom: the PNG's last row (y = 2 from the top).
    auto pixel = [](int x, int yFromTop) {
        // Alpha alternates like a chessboard: pixel (0, 2) is 0, 200, 7, 255, while its neighbour
        // (1, 2) has alpha 128. A flipped row or a lost alpha channel therefore changes the
        // result.
        return std::vector<uint8_t>{uint8_t(x * 50), uint8_t(yFromTop * 100), 7,
                                    uint8_t((x + yFromTop) % 2 ? 128 : 255)};
    };
    EXPECT_EQ(pixel(0, 2), std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4));
    EXPECT_EQ(pixel(4, 0), std::vector<uint8_t>(rgba.end() - 4, rgba.end()));
    // Eight bytes hold just the PNG signature and no image, so decoding must report failure. The
    // outputs are handed to this failing call, which is why the final comparison decodes again
    // into its own vector.
    EXPECT_FALSE(DecodePNG(std::vector<uint8_t>(png.begin(), png.begin() + 8), width, height, rgba));

    // Plain and mipped textures round-trip through the engine's reader.
    for (bool mips : {false, true})
    {
        Texture2D* made = MakeTextureFromPNG(png, "Gradient", mips, true);
        ASSERT_NE(nullptr, made);
        // This texture does not come from Make, so it is added to the list by hand for TearDown to
        // destroy.
        m_Made.push_back(made);
        // Sizes halve, rounding down but not below 1: 5 x 3, 2 x 1, 1 x 1, hence three levels.
        EXPECT_EQ(mips ? 3 : 1, made->GetMipmapCount());
        Texture2D* read = Make<Texture2D>();
        ReadStream<BinaryStreamReader>(*read, WriteTextureBytes(*made));
        ASSERT_NE(nullptr, read->GetTextureData());
        EXPECT_EQ(0, std::memcmp(read->GetTextureData()->GetData().data(), made->GetTextureData()->GetData().data(),
                                 size_t(made->GetCompleteImageSize())));
    }

    // Streamed: the pixels go to the resource file, read back by the upload.
    Texture2D* made = MakeTextureFromPNG(png, "Streamed", false, false);
    ASSERT_NE(nullptr, made);
    m_Made.push_back(made);
    const std::string resource = m_Folder + "/gradient.resS";
    // The resource file already holds 10 bytes, so the writer has to append and record offset 10;
    // starting at 0 would overwrite data that belongs to something else.
    WriteResource("gradient.resS", Pattern(10));
    const std::vector<uint8_t> stored = WriteStreamedTextureBytes(*made, resource, resource);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(10u, made->GetStreamData().offset);
    Texture2D* streamed = Make<Texture2D>();
    ReadStream<BinaryStreamReader>(*streamed, stored);
    EXPECT_TRUE(streamed->GetTextureData()->GetData().empty());
    streamed->PrepareAfterLoad();
    streamed->AfterLoad(0);
    ASSERT_EQ(1u, stream.uploads.size());
    std::vector<uint8_t> want;
    ASSERT_TRUE(DecodePNG(png, width, height, want));
    // The upload equals the decoded image byte for byte, which shows that offset, size and row
    // order survived the trip through the resource file.
    EXPECT_EQ(want, stream.uploads[0].bytes);
}
} // namespace

namespace
{
TEST_F(AsyncUploadTest, CompressedSecondTargetsKeepTheBlocksAndZeroTheRowsBeyond)
{
    GetGraphicsCaps().npot = 0;
    // 4 x 12 ETC1: three block rows of 8 bytes; on the device 4 x 16.
    const std::vector<uint8_t> blocks = Pattern(24, 40);
    const std::string path = WriteResource("etc.resS", blocks);
    Texture2D* texture = Streamed2D("Etc", 4, 12, kTexFormatETC_RGB4, 1, path, 0);
    texture->PrepareAfterLoad();
    AsyncUploadRequest* command = texture->GetPendingUpload();
    EXPECT_NE(0, command->flags & kAsyncUploadNeedsConversion);
    // Compressed blocks cannot be rescaled directly, so the main target is decoded to RGBA32,
    // while the second keeps the stored format and only grows in height from 12 to 16.
    EXPECT_EQ(kTexFormatRGBA32, command->mainTarget.format);
    EXPECT_EQ(kTexFormatETC_RGB4, command->secondTarget.format);
    EXPECT_EQ(16, command->secondTarget.height);
    ASSERT_TRUE(RunUntilDone(*texture));
    ASSERT_EQ(2u, stream.uploads.size());
    // The main copy is the decoded image scaled to 4 x 16.
    EXPECT_EQ(texture->GetTextureID(), stream.uploads[0].id);
    EXPECT_EQ(4, stream.uploads[0].width);
    EXPECT_EQ(16, stream.uploads[0].height);
    ASSERT_GE(stream.uploads[0].bytes.size(), 4u * 16u * 4u);
    Image decoded(4, 12, kTexFormatRGBA32);
    // Decodes the same blocks independently, as the reference for what the main target was scaled
    // from.
    ASSERT_NE(0, DecompressTextureImage(kTexFormatETC_RGB4, kTexFormatRGBA32, 4, 12, blocks.data(), blocks.size(), 4,
                                        12, decoded.GetImageData()));
    // The bottom-left texel keeps its colour through the scale.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(decoded.GetImageData()[c], stream.uploads[0].bytes[c], 1) << c;
    // The padded copy holds the stored blocks, then a zero block row.
    std::vector<uint8_t> expected = blocks;
    // Sixteen rows are four block rows of 8 bytes, so 24 stored bytes grow to 32 and the last 8
    // are zero.
    expected.resize(32, 0);
    const std::vector<uint8_t>& padded = stream.uploads[1].bytes;
    ASSERT_GE(padded.size(), 32u);
    EXPECT_EQ(expected, std::vector<uint8_t>(padded.begin(), padded.begin() + 32));
    EXPECT_EQ(texture->GetUnscaledTextureID(), stream.uploads[1].id);
}
} // namespace

namespace
{
TEST_F(AsyncUploadTest, ShuttingDownWithCommandsInFlightFreesThem)
{
    const std::string path = WriteResource("shutdown.resS", Pattern(64 * 3));
    for (int i = 0; i < 3; ++i)
        Streamed2D(("D" + std::to_string(i)).c_str(), 4, 4, kTexFormatRGBA32, 1, path, 64 * i)->PrepareAfterLoad();
    // One read started, the rest queued, when the manager goes away.
    GetGfxDevice()->AsyncUploadTimeSliced(0, 4, 0);
    // The textures still point at their commands when the manager goes away; destroying them
    // afterwards must not reach into it.
    DestroyAsyncUploadManager();
    EXPECT_EQ(nullptr, GetAsyncUploadManager());
    // Textures that still name their commands go away quietly.
    for (Object* object : m_Made)
        DestroySingleObject(object);
    // Cleared so that TearDown does not destroy the same objects a second time.
    m_Made.clear();
    // Puts a manager back in place, as the fixture expects to find one when it tears down.
    CreateAsyncUploadManager();
}
} // namespace
