// The client's buffers, draws, vertex declarations, dynamic VBO, geometry
// jobs, dynamic batches and GPU skinning: the client's own objects stand for
// the real ones, which the render thread makes, fills and draws with.

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Services/Jobs/Jobs.h"

#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace
{
using gfxrecord::Call;

// Common ground for the tests here: the runtime's initializations, known graphics capabilities, a
// job queue, and helpers that get from a client buffer to the real one behind it. A test makes its
// own client in its body, so the client is gone before TearDown takes the queue away.
class ClientBufferTest : public testing::Test
{
protected:
    // Google Test calls this once per suite, and the derived parameterized fixtures are suites of
    // their own, so the initializations are asked for several times in one process and must allow
    // that.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
    void SetUp() override
    {
        SetShellOSVersionOverride(60100);
        GetGraphicsCaps() = GraphicsCaps();
        // Workers for the geometry jobs the real device schedules.
        if (GetJobQueue() == nullptr)
        {
            // A queue that already exists is used as it is. m_OwnQueue remembers that this test
            // made one, so TearDown destroys just that and leaves another's queue running.
            CreateJobQueue("ClientBufferJobs", "ClientBufferWorker", 2);
            m_OwnQueue = true;
        }
    }
    void TearDown() override
    {
        if (m_OwnQueue)
            DestroyJobQueue();
        SetShellOSVersionOverride(0);
    }

    static GfxBufferDescription Description(uint64_t size, uint32_t target = kGfxBufferTargetVertex)
    {
        GfxBufferDescription desc;
        desc.size = size;
        desc.target = target;
        return desc;
    }
    // The step of 7 alone repeats after 256 bytes, because 256 * 7 is a multiple of 256. The i /
    // 251 term shifts the later stretches: with seed 1, byte 0 is 1 while byte 256 is 1 + 0 + 1 =
    // 2. A streamed piece that lands in the wrong place therefore tends to show in the comparison.
    static std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 1)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(seed + i * 7 + i / 251);
        return bytes;
    }
    // On the threaded path the render thread fills realBuffer when it handles the create command,
    // so call this after a Sync. The cast is unchecked: the buffer has to come from the client.
    static GfxBuffer* Real(GfxBuffer* buffer) { return static_cast<ThreadedBuffer*>(buffer)->realBuffer; }
    static const std::vector<uint8_t>& BytesOf(GfxBuffer* clientBuffer)
    {
        return ThreadedTestDevice::BufferBytes(Real(clientBuffer));
    }

    ScopedTestDeviceFactories factories;
    bool m_OwnQueue = false;
};

// Runs a test twice, with a render thread and without one. The expectations are shared; where the
// paths differ, the test asks Threaded().
class ClientBufferPathTest : public ClientBufferTest, public testing::WithParamInterface<bool>
{
protected:
    bool Threaded() const { return GetParam(); }
};

// The three forms of a buffer's data, each arriving whole: by reference,
// streamed in pieces through a ring smaller than the data, and null.
TEST_P(ClientBufferPathTest, BufferDataArrivesWholeInEachForm)
{
    // Declared before the client, so it is destroyed after it and still stands while the client
    // shuts down.
    HangGuard guard;
    // 0x4000 is 16384 bytes, about a sixth of the 100000 sent below. On the threaded path the data
    // cannot lie in the ring at once, and the client has to wait for the render thread to read on.
    TestClient test(Threaded(), 0x4000);
    GfxDeviceClient& client = *test.client;
    test.Sync();
    // The Sync comes before the clear because the render thread appends to this list. Without it,
    // calls from the client's start could still arrive afterwards and break the exact lists below.
    test.real->calls.clear();
    LogCapture capture;
    const std::vector<uint8_t> streamed = Pattern(100000);
    const std::vector<uint8_t> referenced = Pattern(64, 9);
    GfxBuffer* big = client.CreateVertexBuffer(Description(streamed.size()), streamed.data(), 0);
    GfxBuffer* small = client.CreateVertexBuffer(Description(referenced.size()), referenced.data(), 1);
    GfxBuffer* empty = client.CreateVertexBuffer(Description(32), nullptr, 0);
    test.Sync();
    EXPECT_EQ(streamed, BytesOf(big));
    EXPECT_EQ(referenced, BytesOf(small));
    // The last two values tell whether data came with the call and which flags it had; a null
    // pointer must arrive as no data and not as an empty block.
    EXPECT_EQ((std::vector<std::string>{Call("CreateVertexBuffer", 100000ul, 1u, 0u, true, 0u),
                                        Call("CreateVertexBuffer", 64ul, 1u, 0u, true, 1u),
                                        Call("CreateVertexBuffer", 32ul, 1u, 0u, false, 0u)}),
              test.real->CallsNamed({"CreateVertexBuffer"}));

    const std::vector<uint8_t> update = Pattern(100000, 3);
    client.UpdateBuffer(big, update.data(), 0);
    client.UpdateBuffer(empty, nullptr, 2);
    test.Sync();
    EXPECT_EQ(update, BytesOf(big));
    EXPECT_EQ((std::vector<std::string>{Call("UpdateBuffer", Real(big), true, 0u),
                                        Call("UpdateBuffer", Real(empty), false, 2u)}),
              test.real->CallsNamed({"UpdateBuffer"}));
    for (GfxBuffer* buffer : {big, small, empty})
        client.DeleteBuffer(buffer);
    test.Sync();
    EXPECT_EQ(0u, test.real->GetLiveBufferCount());
    EXPECT_EQ("", capture.Text());
}

// While a display list is recorded the bytes go inline: the recording must
// hold them.
TEST_F(ClientBufferTest, WhileRecordingTheDataIsCopiedInline)
{
    TestClient test(false);
    GfxDeviceClient& client = *test.client;
    ASSERT_TRUE(client.BeginRecording());
    const std::vector<uint8_t> data = Pattern(10);
    GfxBuffer* buffer = client.CreateVertexBuffer(Description(data.size()), data.data(), 0);
    const uint8_t* recorded = static_cast<const uint8_t*>(client.GetCommandStream().GetReadBuffer());
    // The id, padding, the buffer, has-data, flags, then the bytes padded to 4.
    ASSERT_EQ(36u, client.GetCommandStream().GetCurrentSize());
    EXPECT_EQ(uint32_t(kGfxCommandCreateVertexBuffer), *reinterpret_cast<const uint32_t*>(recorded));
    // The bytes start at 24: 4 for the id, 4 of padding, 8 for the buffer pointer and 8 for
    // has-data and flags. Ten bytes end at 34, and two zero bytes fill up to 36, the next multiple
    // of 4.
    EXPECT_EQ(data, std::vector<uint8_t>(recorded + 24, recorded + 34));
    EXPECT_EQ(0, recorded[34] | recorded[35]);
    // The recording is not played here: the buffer goes as it came.
    CORVA_DELETE(static_cast<ThreadedBuffer*>(buffer), kMemGfxThread);
}

// A mapped write is staged on the client and sent whole at its end; a begin
// of (0, 0) stages the whole buffer, an end of 0 bytes sends nothing.
TEST_P(ClientBufferPathTest, AMappedWriteIsStagedAndSentAtItsEnd)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    GfxBuffer* buffer = client.CreateVertexBuffer(Description(48), nullptr, 0);
    test.Sync();
    test.real->calls.clear();
    uint8_t* whole = static_cast<uint8_t*>(client.BeginBufferWrite(buffer, 0, 0));
    ASSERT_NE(nullptr, whole);
    const std::vector<uint8_t> data = Pattern(48);
    memcpy(whole, data.data(), data.size());
    client.EndBufferWrite(buffer, 48);
    // The pointer is to the first byte of the range, not of the buffer: part[0] lands at offset
    // 16. Bytes 0 to 15 and 24 to 47 must keep what the first write put there.
    uint8_t* part = static_cast<uint8_t*>(client.BeginBufferWrite(buffer, 16, 8));
    ASSERT_NE(nullptr, part);
    memset(part, 0xEE, 8);
    client.EndBufferWrite(buffer, 8);
    test.Sync();
    std::vector<uint8_t> expected = data;
    memset(expected.data() + 16, 0xEE, 8);
    EXPECT_EQ(expected, BytesOf(buffer));
    // The direct path hands the device's own (0, 0) through.
    const unsigned long wholeSize = Threaded() ? 48ul : 0ul;
    // Behind a render thread the client has resolved (0, 0) to the 48 bytes it staged, so the
    // device is asked for those 48.
    EXPECT_EQ((std::vector<std::string>{
                  Call("BeginBufferWrite", Real(buffer), 0ul, wholeSize), Call("EndBufferWrite", Real(buffer), 48ul),
                  Call("BeginBufferWrite", Real(buffer), 16ul, 8ul), Call("EndBufferWrite", Real(buffer), 8ul)}),
              test.real->CallsNamed({"BeginBufferWrite", "EndBufferWrite"}));
    client.DeleteBuffer(buffer);
}

TEST_F(ClientBufferTest, AnEndOfNothingSendsNothingAndFreesTheStaging)
{
    RingClient ring;
    ThreadedBuffer* buffer = static_cast<ThreadedBuffer*>(ring.client.CreateVertexBuffer(Description(64), nullptr, 0));
    const uint32_t created = ring.Size();
    ASSERT_NE(nullptr, ring.client.BeginBufferWrite(buffer, 0, 0));
    EXPECT_EQ(64u, buffer->stagingSize);
    EXPECT_EQ(created, ring.Size()) << "a begin never talks to the render thread";
    ring.client.EndBufferWrite(buffer, 0);
    EXPECT_EQ(created, ring.Size());
    EXPECT_EQ(nullptr, buffer->staging);
    EXPECT_EQ(0u, buffer->stagingSize);
    // Deleted, the buffer is the render thread's to destroy: here nobody reads.
    CORVA_DELETE(buffer, kMemGfxThread);
}

// More than was staged would be read past the staging block: what is sent
// stops at the staged bytes, said once.
TEST_F(ClientBufferTest, AnEndOfMoreThanWasStagedSendsTheStagedBytes)
{
    HangGuard guard;
    TestClient test(true);
    GfxBuffer* buffer = test.client->CreateVertexBuffer(Description(64), nullptr, 0);
    LogCapture capture;
    // Sixteen bytes staged at offset 8 cover bytes 8 to 23. The end asks for 40, which is cut to
    // 16, so byte 23 is the last one written and byte 24 still holds 0.
    uint8_t* staged = static_cast<uint8_t*>(test.client->BeginBufferWrite(buffer, 8, 16));
    ASSERT_NE(nullptr, staged);
    memset(staged, 0x5A, 16);
    test.client->EndBufferWrite(buffer, 40);
    test.Sync();
    EXPECT_EQ((std::vector<std::string>{Call("EndBufferWrite", Real(buffer), 16ul)}),
              test.real->CallsNamed({"EndBufferWrite"}));
    // At most one, not exactly one: the message is given once, so it may have been used up before
    // this test runs.
    EXPECT_LE(capture.Count("EndBufferWrite: more bytes written than BeginBufferWrite staged"), 1u);
    EXPECT_EQ(0x5A, BytesOf(buffer)[23]);
    EXPECT_EQ(0, BytesOf(buffer)[24]);
    test.client->DeleteBuffer(buffer);
}

// One write against a buffer of 32 bytes. The name becomes part of the test's name, so it has to
// be unique and made of letters, digits or underscores.
struct RangeCase
{
    const char* name;
    uint64_t offset;
    uint64_t size;
    bool legal;
};

class ClientBufferRangeTest : public ClientBufferTest, public testing::WithParamInterface<RangeCase>
{
};

// The render thread checks the write against the real buffer's size.
TEST_P(ClientBufferRangeTest, AWriteOutsideTheBufferIsRefusedAndLeavesIt)
{
    const RangeCase& c = GetParam();
    HangGuard guard;
    TestClient test(true);
    GfxBuffer* buffer = test.client->CreateVertexBuffer(Description(32), nullptr, 0);
    test.Sync();
    test.real->calls.clear();
    LogCapture capture;
    // The client does not check the range: it hands out a staging block of the size asked even for
    // an illegal write. That is why the memset is within bounds in each case, and why the refusal
    // is looked for after the Sync.
    uint8_t* staged = static_cast<uint8_t*>(test.client->BeginBufferWrite(buffer, size_t(c.offset), size_t(c.size)));
    ASSERT_NE(nullptr, staged);
    memset(staged, 0x77, size_t(c.size));
    test.client->EndBufferWrite(buffer, size_t(c.size));
    test.Sync();
    EXPECT_EQ(c.legal ? 0u : 1u, capture.Count("Illegal offset/size in BeginBufferWrite()")) << capture.Text();
    EXPECT_EQ(c.legal ? 2u : 0u, test.real->CallsNamed({"BeginBufferWrite", "EndBufferWrite"}).size());
    const std::vector<uint8_t>& bytes = BytesOf(buffer);
    // The buffer was created without data, so a byte of 0x77 can only come from this write.
    // Counting them catches a partial write as well as a whole one.
    const size_t written = size_t(std::count(bytes.begin(), bytes.end(), uint8_t(0x77)));
    EXPECT_EQ(c.legal ? size_t(c.size) : 0u, written);
    test.client->DeleteBuffer(buffer);
}

// ToTheEnd is legal because 24 + 8 is exactly 32, while PastTheEnd reaches 36. In OffsetThatWraps
// the offset is 2^64 - 3, so adding 8 overflows to 5; a check that merely compared offset + size
// with 32 would let it through.
INSTANTIATE_TEST_SUITE_P(Ranges, ClientBufferRangeTest,
                         testing::Values(RangeCase{"Whole", 0, 32, true}, RangeCase{"ToTheEnd", 24, 8, true},
                                         RangeCase{"PastTheEnd", 28, 8, false},
                                         RangeCase{"StartingPastTheEnd", 40, 4, false},
                                         RangeCase{"LongerThanTheBuffer", 0, 33, false},
                                         RangeCase{"OffsetThatWraps", ~uint64_t(0) - 2, 8, false}),
                         [](const testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

// Deleted directly, the client's buffer goes before the call returns; behind
// a render thread it stays valid until the render thread has deleted its real one.
TEST_P(ClientBufferPathTest, ADeletedBufferLivesUntilItsRealBufferIsGone)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    GfxBuffer* buffer = client.CreateVertexBuffer(Description(16), nullptr, 0);
    test.Sync();
    GfxBuffer* real = Real(buffer);
    ASSERT_NE(nullptr, real);
    EXPECT_FALSE(client.GetBufferList().empty());
    test.real->calls.clear();
    {
        // Kept in a pointer because just the threaded path has a render thread to hold. Leaving
        // the block destroys it and lets the render thread go on.
        std::unique_ptr<RenderThreadHold> hold;
        if (Threaded())
        {
            hold = std::make_unique<RenderThreadHold>(test);
            ASSERT_TRUE(hold->held);
        }
        client.DeleteBuffer(buffer);
        EXPECT_TRUE(client.GetBufferList().empty()) << "unlinked at once on either path";
        if (Threaded())
        {
            EXPECT_EQ(0u, test.real->CountOf("DeleteBuffer"));
            // Still the client's object with its real buffer (ASan would see it freed).
            EXPECT_EQ(real, Real(buffer));
            EXPECT_EQ(16u, buffer->GetDesc().size);
        }
        else
            EXPECT_EQ(1u, test.real->CountOf("DeleteBuffer"));
    }
    // Placed after the block, as a Sync under the hold would wait for a render thread that cannot
    // answer. From here on the client's buffer must not be touched; real is compared as an address
    // and not read.
    test.Sync();
    EXPECT_EQ((std::vector<std::string>{Call("DeleteBuffer", real)}), test.real->CallsNamed({"DeleteBuffer"}));
}

// Draws name the client's buffers and declaration; the device gets its own,
// the declaration's made once, and no index buffer stays none.
TEST_P(ClientBufferPathTest, DrawsReachTheDeviceWithItsOwnBuffersAndDeclaration)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    LogCapture capture;
    GfxBuffer* vertices = client.CreateVertexBuffer(Description(256), nullptr, 0);
    GfxBuffer* colors = client.CreateVertexBuffer(Description(64), nullptr, 0);
    GfxBuffer* indices = client.CreateVertexBuffer(Description(64, kGfxBufferTargetIndex), nullptr, 0);
    // The two channels read from streams 0 and 1, whose strides below fit them: three floats are
    // 12 bytes, and the colour takes 4.
    ChannelInfoArray layout;
    layout[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout[kShaderChannelColor] = ChannelInfo{1, 0, kChannelFormatColor, 4};
    VertexDeclaration* declaration = client.GetVertexDeclaration(layout);
    EXPECT_EQ(declaration, client.GetVertexDeclaration(layout));
    EXPECT_EQ(layout, static_cast<ThreadedVertexDeclaration*>(declaration)->channels);
    const GfxVertexStream streams[2] = {{vertices, 12, 0}, {colors, 4, 0}};
    DrawBuffersRange ranges[2];
    ranges[0].indexCount = 6;
    ranges[0].vertexCount = 4;
    ranges[1].topology = kPrimitiveLines;
    ranges[1].firstVertex = 4;
    ranges[1].vertexCount = 2;
    test.Sync();
    test.real->calls.clear();
    EXPECT_EQ(0u, test.real->CountOf("GetVertexDeclaration")) << "looked up without the device";
    client.DrawBuffers(indices, streams, 2, ranges, 2, declaration, 0x5);
    client.DrawBuffers(nullptr, streams, 1, ranges + 1, 1, declaration, 0x1);
    client.DrawBuffersIndirect(nullptr, streams, 2, declaration, kPrimitiveTriangles, ComputeBufferID(9), 16, 0x5);
    test.Sync();
    // Three commands used the declaration and the device was asked once: the first use stores the
    // answer in realDeclaration and the later ones take it from there.
    EXPECT_EQ(1u, test.real->CountOf("GetVertexDeclaration"));
    VertexDeclaration* real = static_cast<ThreadedVertexDeclaration*>(declaration)->realDeclaration;
    ASSERT_NE(nullptr, real);
    EXPECT_EQ(layout, ThreadedTestDevice::DeclarationChannels(real));
    ASSERT_EQ(2u, test.real->draws.size());
    const auto& first = test.real->draws[0];
    EXPECT_EQ(Real(indices), first.indexBuffer);
    ASSERT_EQ(2u, first.streams.size());
    EXPECT_EQ(Real(vertices), first.streams[0].buffer);
    EXPECT_EQ(12u, first.streams[0].stride);
    EXPECT_EQ(Real(colors), first.streams[1].buffer);
    ASSERT_EQ(2u, first.ranges.size());
    EXPECT_EQ(0, memcmp(ranges, first.ranges.data(), sizeof(ranges)));
    EXPECT_EQ(real, first.declaration);
    EXPECT_EQ(0x5u, first.channelMask);
    EXPECT_EQ(nullptr, test.real->draws[1].indexBuffer);
    const std::vector<std::string> indirect = test.real->CallsNamed({"DrawBuffersIndirect"});
    ASSERT_EQ(1u, indirect.size());
    EXPECT_NE(std::string::npos, indirect[0].find(Call("", 2, real, kPrimitiveTriangles, ComputeBufferID(9), 16u, 5u)))
        << indirect[0];
    for (GfxBuffer* buffer : {vertices, colors, indices})
        client.DeleteBuffer(buffer);
    test.Sync();
    EXPECT_EQ("", capture.Text());
}

// The last client's end destroys the shared declarations only once its
// render thread has drawn with them.
TEST_F(ClientBufferTest, TheDeclarationsOutliveTheDrawsStillInTheRing)
{
    HangGuard guard;
    // The check at the end means something just when no earlier client has left the cache behind,
    // so the test stops here otherwise.
    ASSERT_EQ(nullptr, ThreadedVertexDeclarationCache::Get());
    TestClient test(true);
    ChannelInfoArray layout;
    layout[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = test.client->GetVertexDeclaration(layout);
    DrawBuffersRange range;
    range.vertexCount = 3;
    std::atomic<bool> gone{false};
    // Declared outside the block so that the join comes after the hold ends. Destroy waits for the
    // render thread, so joining while it is held would never return.
    std::thread destroyer;
    {
        RenderThreadHold hold(test);
        ASSERT_TRUE(hold.held);
        test.client->DrawBuffers(nullptr, nullptr, 0, &range, 1, declaration, 0x1);
        // The client lives until the render thread has answered the quit
        // behind the held draw: its ring may be looked at meanwhile.
        const ThreadedStreamBuffer& ring = test.client->GetRingStream();
        const uint32_t drawn = ring.GetPublishedWritePosition();
        destroyer = std::thread(
            [&]
            {
                test.Destroy();
                gone = true;
            });
        // Once the position has moved, the destroyer is inside Destroy with its quit command
        // written, yet the held render thread cannot answer it. That makes the check of gone below
        // meaningful and not a matter of timing.
        ASSERT_TRUE(SpinUntil([&] { return ring.GetPublishedWritePosition() != drawn; })) << "the quit is written";
        EXPECT_FALSE(gone.load());
    }
    destroyer.join();
    EXPECT_TRUE(gone.load());
    EXPECT_EQ(nullptr, ThreadedVertexDeclarationCache::Get());
}

// A draw is translated into an array of four streams: other counts are refused.
TEST_P(ClientBufferPathTest, ADrawOfMoreThanFourStreamsIsRefused)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    GfxVertexStream streams[5] = {};
    DrawBuffersRange range;
    LogCapture capture;
    // A refused draw must leave the ring untouched. A header without its streams would make the
    // render thread misread what follows.
    const uint32_t before = client.GetRingStream().GetWritePosition();
    client.DrawBuffers(nullptr, streams, 5, &range, 1, nullptr, 1);
    client.DrawBuffers(nullptr, streams, -1, &range, 1, nullptr, 1);
    client.DrawBuffersIndirect(nullptr, streams, 5, nullptr, kPrimitiveTriangles, ComputeBufferID(), 0, 1);
    client.DrawBuffers(nullptr, streams, 1, &range, -3, nullptr, 1);
    EXPECT_EQ(before, client.GetRingStream().GetWritePosition());
    test.Sync();
    EXPECT_EQ(0u, test.real->CountOf("DrawBuffers") + test.real->CountOf("DrawBuffersIndirect"));
    // The colon keeps the counts apart: a text with "DrawBuffersIndirect:" does not contain
    // "DrawBuffers:", so the refused indirect draw is not counted here.
    EXPECT_EQ(1u, capture.Count("DrawBuffers: 5 vertex streams"));
    EXPECT_EQ(1u, capture.Count("DrawBuffers: -1 vertex streams"));
    EXPECT_EQ(1u, capture.Count("DrawBuffersIndirect: 5 vertex streams"));
    EXPECT_EQ(1u, capture.Count("DrawBuffers: -3 draw ranges")) << capture.Text();
}

TEST_F(ClientBufferTest, ADrawIsItsHeaderItsStreamsAndItsRanges)
{
    RingClient ring;
    GfxBuffer* buffer = ring.client.CreateVertexBuffer(Description(16), nullptr, 0);
    const uint32_t start = ring.Size();
    const GfxVertexStream stream{buffer, 16, 0};
    DrawBuffersRange range;
    range.vertexCount = 3;
    ring.client.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, 0x1);
    // Layout from start: the id with its padding takes 8 bytes, the header 32 up to 40, one stream
    // 16 up to 56 and one range 32 up to 88. A change to the size of one of these structs moves
    // the offsets checked here.
    EXPECT_EQ(uint32_t(kGfxCommandDrawBuffers), ring.At<uint32_t>(start));
    const gfxcmd::DrawBuffers header = ring.At<gfxcmd::DrawBuffers>(start + 8);
    EXPECT_EQ(nullptr, header.indexBuffer);
    EXPECT_EQ(1, header.streamCount);
    EXPECT_EQ(1, header.rangeCount);
    // The stream still names the client's buffer. The real one may not exist yet when the draw is
    // written, so the render thread looks it up as it reads.
    EXPECT_EQ(static_cast<void*>(buffer), ring.At<void*>(start + 40));
    EXPECT_EQ(3u, ring.At<DrawBuffersRange>(start + 56).vertexCount);
    EXPECT_EQ(start + 88, ring.Size());
    // Written and published positions agree, so the draw can be read at once without waiting for a
    // later command to publish it.
    EXPECT_EQ(start + 88, ring.client.GetRingStream().GetPublishedWritePosition());
    CORVA_DELETE(static_cast<ThreadedBuffer*>(buffer), kMemGfxThread);
}

// --- The dynamic VBO -------------------------------------------------------------------------------------------------

struct NoCommandCase
{
    const char* name;
    uint32_t vertices;
    uint32_t indices;
    uint32_t writtenVertices;
    uint32_t writtenIndices;
    // Whether the release itself puts something in the ring. It is apart from the draw, which must
    // add nothing in the cases listed.
    bool releaseSends;
    // 0 no draw, 1 the whole chunk, 2 a range.
    int draw;
    uint32_t rangeVertices;
};

class ClientDynamicVBONoCommandTest : public ClientBufferTest, public testing::WithParamInterface<NoCommandCase>
{
};

// Chunks with nothing to give, and draws of nothing, write no command.
TEST_P(ClientDynamicVBONoCommandTest, NothingWrittenOrDrawnWritesNoCommand)
{
    const NoCommandCase& c = GetParam();
    RingClient ring;
    DynamicVBO* vbo = ring.client.GetDynamicVBO();
    ASSERT_NE(nullptr, vbo);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo->GetChunk(16, c.vertices, c.indices, kPrimitiveTriangles, chunk));
    EXPECT_EQ(c.vertices != 0, chunk.vertexPtr != nullptr);
    EXPECT_EQ(c.indices != 0, chunk.indexPtr != nullptr);
    vbo->ReleaseChunk(chunk, c.writtenVertices, c.writtenIndices);
    // The ring starts empty, and asking for a chunk adds nothing, so a size other than 0 comes
    // from the release.
    const uint32_t released = ring.Size();
    EXPECT_EQ(c.releaseSends, released != 0);
    DynamicVBORange range;
    range.stride = 16;
    range.vertexCount = c.rangeVertices;
    if (c.draw != 0)
        vbo->DrawChunk(chunk, 1, 1, nullptr, c.draw == 2 ? &range : nullptr, c.draw == 2 ? 1 : 0);
    EXPECT_EQ(released, ring.Size()) << "no draw command";
}

// In the second case four vertices were written but none of the six indices asked for, and the
// chunk counts as empty. In the third the chunk is sent, and it is the draw with its range of 0
// vertices that is dropped.
INSTANTIATE_TEST_SUITE_P(Cases, ClientDynamicVBONoCommandTest,
                         testing::Values(NoCommandCase{"NoVerticesDrawnWhole", 4, 0, 0, 0, false, 1, 0},
                                         NoCommandCase{"IndicesAskedNoneWritten", 4, 6, 4, 0, false, 0, 0},
                                         NoCommandCase{"ARangeOfNoVertices", 4, 0, 4, 0, true, 2, 0}),
                         [](const testing::TestParamInfo<NoCommandCase>& info) { return info.param.name; });

// A chunk larger than the whole ring goes through it in pieces; the render
// thread's dynamic VBO takes it and draws it by the client's handle.
TEST_F(ClientBufferTest, AChunkLargerThanTheRingArrivesAndDraws)
{
    HangGuard guard(std::chrono::seconds(120));
    TestClient test(true);
    ASSERT_EQ(kGfxClientRingSize, test.client->GetRingStream().GetWriterSize());
    test.Sync();
    test.real->calls.clear();
    LogCapture capture;
    DynamicVBO* vbo = test.client->GetDynamicVBO();
    constexpr uint32_t kStride = 16;
    // 600000 vertices of 16 bytes are 9600000 bytes. The assertion on the size below stops the
    // test if the ring ever grows past that, since the chunk would then no longer need several
    // pieces.
    constexpr uint32_t kVertices = 600000;
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo->GetChunk(kStride, kVertices, 6, kPrimitiveTriangles, chunk));
    const std::vector<uint8_t> data = Pattern(size_t(kStride) * kVertices);
    ASSERT_GT(data.size(), size_t(kGfxClientRingSize));
    memcpy(chunk.vertexPtr, data.data(), data.size());
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    memcpy(chunk.indexPtr, indices, sizeof(indices));
    vbo->ReleaseChunk(chunk, kVertices, 6);
    vbo->DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    test.Sync();
    ASSERT_EQ(1u, test.real->draws.size());
    const auto& draw = test.real->draws[0];
    ASSERT_EQ(1u, draw.streams.size());
    const std::vector<uint8_t>& bytes = ThreadedTestDevice::BufferBytes(draw.streams[0].buffer);
    ASSERT_GE(bytes.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin()));
    const std::vector<uint8_t>& indexBytes = ThreadedTestDevice::BufferBytes(draw.indexBuffer);
    EXPECT_EQ(0, memcmp(indices, indexBytes.data(), sizeof(indices)));
    EXPECT_EQ(6u, draw.ranges[0].indexCount);
    EXPECT_EQ("", capture.Text());
}

// With the device lost the chunk's bytes are still read, so that the next
// command is read where it starts; nothing is drawn.
TEST_F(ClientBufferTest, ALostDeviceStillReadsTheWholeChunk)
{
    HangGuard guard;
    TestClient test(true);
    test.Sync();
    test.real->validState = false;
    test.real->calls.clear();
    DynamicVBO* vbo = test.client->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo->GetChunk(12, 5000, 9, kPrimitiveTriangles, chunk));
    memset(chunk.vertexPtr, 0x11, 12 * 5000);
    memset(chunk.indexPtr, 0, 18);
    vbo->ReleaseChunk(chunk, 5000, 9);
    vbo->DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    // Serves as the marker: if bytes of the chunk (60000 for vertices, 18 for indices) stayed in
    // the ring, the next command id would be taken from them and the viewport would not arrive as
    // written.
    test.client->SetViewport(RectInt(1, 2, 3, 4));
    test.Sync();
    EXPECT_EQ(0u, test.real->CountOf("BeginBufferWrite"));
    EXPECT_TRUE(test.real->draws.empty());
    EXPECT_EQ((std::vector<std::string>{Call("SetViewport", RectInt(1, 2, 3, 4))}),
              test.real->CallsNamed({"SetViewport"}));
}

// Without a render thread the real dynamic VBO serves the calls at once.
TEST_F(ClientBufferTest, WithoutARenderThreadTheRealDynamicVBODrawsTheChunk)
{
    TestClient test(false);
    DynamicVBO* vbo = test.client->GetDynamicVBO();
    // The client's own dynamic VBO stands in front on this path too; it passes the calls on, so no
    // Sync is needed before looking at the draws.
    ASSERT_NE(nullptr, dynamic_cast<ThreadedDynamicVBO*>(vbo));
    ChannelInfoArray layout;
    layout[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = test.client->GetVertexDeclaration(layout);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo->GetChunk(12, 3, 0, kPrimitiveTriangles, chunk));
    memset(chunk.vertexPtr, 0x22, 36);
    vbo->ReleaseChunk(chunk, 3, 0);
    vbo->DrawChunk(chunk, 1, 1, declaration, nullptr, 0);
    ASSERT_EQ(1u, test.real->draws.size());
    EXPECT_EQ(static_cast<ThreadedVertexDeclaration*>(declaration)->realDeclaration, test.real->draws[0].declaration);
    EXPECT_EQ(0x22, ThreadedTestDevice::BufferBytes(test.real->draws[0].streams[0].buffer)[35]);
    EXPECT_EQ(0u, test.client->GetRingStream().GetWritePosition());
}

// --- Geometry jobs, dynamic batches and GPU skinning
// -------------------------------------------------------------------

void FillGeometry(GeometryJobData* data)
{
    if (data->vertexData != nullptr)
        memset(data->vertexData, 0xAB, data->vertexSize);
}

// userData is the array of items and index picks one. Each item gets its own byte, 0x30 for the
// first and 0x31 for the second, so a test can tell where one item's vertices end and the next
// begin.
void FillDynamic(void* userData, uint32_t index)
{
    DynamicGeometryJobItem& item = static_cast<DynamicGeometryJobItem*>(userData)[index];
    if (item.vertexData != nullptr)
        memset(item.vertexData, int(0x30 + index), size_t(item.vertexCount) * item.vertexStride);
}

// The items name the client's buffers: the device maps its own; the jobs
// fill them and the end of the job ends the writes.
TEST_P(ClientBufferPathTest, GeometryJobsFillTheRealBuffers)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    GfxBuffer* buffer = client.CreateVertexBuffer(Description(64), nullptr, 0);
    test.Sync();
    test.real->calls.clear();
    // The job is given a pointer to this local, so it must outlive the job; the end of the job and
    // the Sync come before it goes out of scope.
    GeometryJobData output;
    GeometryJobInstruction item;
    item.handle = client.GetGeometryJobHandles().Allocate();
    item.data = &output;
    item.vertexBuffer = buffer;
    item.vertexOffset = 16;
    item.vertexSize = 32;
    client.ScheduleGeometryJobs(&FillGeometry, &item, 1);
    client.EndGeometryJob(item.handle);
    // Ended already: a stale handle writes nothing.
    const uint32_t before = client.GetRingStream().GetWritePosition();
    client.EndGeometryJob(item.handle);
    EXPECT_EQ(before, client.GetRingStream().GetWritePosition());
    test.Sync();
    EXPECT_EQ((std::vector<std::string>{Call("BeginBufferWrite", Real(buffer), 16ul, 32ul),
                                        Call("EndBufferWrite", Real(buffer), 32ul)}),
              test.real->CallsNamed({"BeginBufferWrite", "EndBufferWrite"}));
    EXPECT_EQ(0xAB, BytesOf(buffer)[47]);
    EXPECT_EQ(0, BytesOf(buffer)[48]);
    client.DeleteBuffer(buffer);
}

// The caller has its chunk handle at once; the render thread fills the chunk
// and draws it by that handle.
TEST_F(ClientBufferTest, ADynamicGeometryChunkIsHandedOutAtOnceAndDrawnByItsHandle)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    test.Sync();
    test.real->calls.clear();
    DynamicGeometryJobItem items[2];
    items[0].vertexCount = 2;
    items[0].vertexStride = 16;
    items[1].vertexCount = 1;
    items[1].vertexStride = 16;
    DynamicVBOChunkHandle chunk;
    // Takes a handle to learn where the numbering stands. The next one handed out must be the
    // following index in the same frame.
    DynamicVBOChunkHandle fresh = client.GetDynamicVBO()->NewChunkHandle();
    {
        RenderThreadHold hold(test);
        ASSERT_TRUE(hold.held);
        client.ScheduleDynamicGeometryJobs(&FillDynamic, nullptr, nullptr, items, 2, kPrimitiveTriangles, &chunk);
        // With the render thread held, the handle can only have been made on the client. The
        // pointers are null because the render thread has still to fill the chunk: the caller may
        // draw it but not write to it.
        EXPECT_EQ(nullptr, chunk.vertexPtr);
        EXPECT_EQ(nullptr, chunk.indexPtr);
        EXPECT_EQ(fresh.chunkIndex + 1, chunk.chunkIndex);
        EXPECT_EQ(fresh.frameTag, chunk.frameTag);
    }
    DynamicVBORange range;
    range.stride = 16;
    range.vertexCount = 3;
    client.GetDynamicVBO()->DrawChunk(chunk, 1, 1, nullptr, &range, 1);
    test.Sync();
    ASSERT_EQ(1u, test.real->draws.size());
    const std::vector<uint8_t>& bytes = ThreadedTestDevice::BufferBytes(test.real->draws[0].streams[0].buffer);
    // Item 0 takes 2 * 16 = 32 bytes, so byte 31 is its last and byte 32 the first of item 1: the
    // items lie one after the other without a gap.
    EXPECT_EQ(0x30, bytes[31]);
    EXPECT_EQ(0x31, bytes[32]);
    EXPECT_EQ(3u, test.real->draws[0].ranges[0].vertexCount);
}

TEST_P(ClientBufferPathTest, ADynamicBatchBeginsWithTheRealDeclaration)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    ChannelInfoArray layout;
    layout[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = client.GetVertexDeclaration(layout);
    test.Sync();
    test.real->calls.clear();
    EXPECT_TRUE(client.BeginDynamicBatch(1, 1, 12, declaration, 40, 60, kPrimitiveTriangles));
    client.EndDynamicBatch(0);
    test.Sync();
    // Read after the Sync because the real declaration is made when a command needs it, not by the
    // client's GetVertexDeclaration.
    VertexDeclaration* real = static_cast<ThreadedVertexDeclaration*>(declaration)->realDeclaration;
    ASSERT_NE(nullptr, real);
    EXPECT_EQ((std::vector<std::string>{Call("BeginDynamicBatch", 1u, 1u, 12u, real, 40ul, 60ul, kPrimitiveTriangles)}),
              test.real->CallsNamed({"BeginDynamicBatch"}));
}

// Skinning names the client's buffers and pose buffer: the device sees only its own.
TEST_P(ClientBufferPathTest, SkinningReachesTheDeviceWithItsOwnBuffers)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    GfxBuffer* source = client.CreateVertexBuffer(Description(64), nullptr, 0);
    GfxBuffer* destination = client.CreateVertexBuffer(Description(64), nullptr, 0);
    GPUSkinPoseBuffer* pose = client.CreateGPUSkinPoseBuffer();
    ASSERT_NE(nullptr, pose);
    const float matrices[32] = {};
    GPUSkinBoneMatrices bones;
    bones.matrices = matrices;
    bones.boneCount = 2;
    client.UpdateGPUSkinPoseBuffer(pose, bones);
    // Answered by the client's object before any Sync, so the size is set when the update is
    // called and not when the device carries it out.
    EXPECT_EQ(2u, pose->GetSize());
    client.SkinOnGPU(GfxVertexStream{source, 32, 0}, source, pose, destination, 1, 2, 3, true);
    test.Sync();
    GPUSkinPoseBuffer* realPose = static_cast<ThreadedGPUSkinPoseBuffer*>(pose)->realPoseBuffer;
    ASSERT_NE(nullptr, realPose);
    // source is passed in two roles, so it has to be translated twice; a client pointer left in
    // either place would show here.
    EXPECT_EQ((std::vector<const void*>{Real(source), Real(source), realPose, Real(destination)}), test.real->skinned);
    EXPECT_EQ((std::vector<std::string>{Call("UpdateGPUSkinPoseBuffer", realPose, bones)}),
              test.real->CallsNamed({"UpdateGPUSkinPoseBuffer"}));
    client.DeleteGPUSkinPoseBuffer(pose);
    test.Sync();
    EXPECT_EQ((std::vector<std::string>{Call("DeleteGPUSkinPoseBuffer", realPose)}),
              test.real->CallsNamed({"DeleteGPUSkinPoseBuffer"}));

    // A pose buffer the device never made goes without the device.
    test.real->makePoseBuffers = false;
    GPUSkinPoseBuffer* none = client.CreateGPUSkinPoseBuffer();
    client.DeleteGPUSkinPoseBuffer(none);
    test.Sync();
    EXPECT_EQ(1u, test.real->CountOf("DeleteGPUSkinPoseBuffer"));
    client.DeleteBuffer(source);
    client.DeleteBuffer(destination);
}

// true is the render thread path, and the names go into the test names. The list applies to the
// whole fixture, so a new TEST_P on it runs on both paths without further work.
INSTANTIATE_TEST_SUITE_P(Paths, ClientBufferPathTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "RenderThread" : "Direct"; });
} // namespace
