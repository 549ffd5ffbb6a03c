/*
 * Drives a client device with and without a render thread and checks what it writes, what reaches
 * the real device, and when. Without a render thread calls go straight to the real device. With
 * one they become commands in a ring, which the render thread reads, so a test must Sync before it
 * looks at results. Other tests write to the ring or a recording stream directly and check byte
 * positions, padding and waiting. The last ones hold the render thread inside a program creation
 * to show that destruction and object releases keep their place behind earlier commands.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The version override is set for each test and taken back with 0 afterwards. The two calls belong
// together, since an override left in place would carry over into the tests that follow.
class GfxDeviceClientTest : public testing::Test
{
protected:
    void SetUp() override { SetShellOSVersionOverride(60100); }
    void TearDown() override { SetShellOSVersionOverride(0); }

    ScopedTestDeviceFactories factories;
};

// The comparison is bytewise and so stricter than comparing floats: an element of -0 instead of 0
// already counts as different.
bool IsIdentity(const Matrix4x4f& m)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    return memcmp(&m, &identity, sizeof(m)) == 0;
}

TEST_F(GfxDeviceClientTest, ConstructionSetsTheBaseStateAndTheBackBufferRecords)
{
    for (bool threaded : {false, true})
    {
        // The ring size of 1001 is no multiple of 8, so rounding up shows as 1008. The client
        // without a render thread is given the same number and still reports 0.
        GfxDeviceClient client(kMemGfxDevice, threaded, threaded ? 1u : 0u, 1001);
        EXPECT_EQ(threaded, client.IsThreaded());
        EXPECT_EQ(threaded, client.IsSerializing());
        EXPECT_EQ(0, client.GetRecordingDepth());
        // Outside a recording the command stream is the ring, even in a client whose ring has no
        // buffer.
        EXPECT_EQ(&client.GetRingStream(), &client.GetCommandStream());
        // Only a threaded client has a ring, 8-aligned in size.
        EXPECT_EQ(threaded, client.GetRingStream().GetReadBuffer() != nullptr);
        EXPECT_EQ(threaded ? 1008u : 0u, client.GetRingStream().GetWriterSize());
        EXPECT_EQ(nullptr, client.GetRealDevice());
        EXPECT_EQ(0, client.GetContextLevel()) << "no real device yet";

        const GfxCachedRenderState& state = client.GetCachedState();
        for (const Matrix4x4f* m :
             {&state.worldViewMatrix, &state.worldMatrix, &state.projectionMatrix,
              &state.builtinMatrices[kBuiltinMatrixView], &state.builtinMatrices[kBuiltinMatrixDeviceProjection],
              &state.builtinMatrices[kBuiltinMatrixViewProjection]})
            EXPECT_TRUE(IsIdentity(*m));
        // The combined matrix starts out clean because it already agrees with its inputs: the
        // world and view matrices are identity, and so is their product.
        EXPECT_EQ(0, state.worldViewDirty);
        EXPECT_EQ(1, state.rasterStateDirty);

        const RenderSurface* color = client.GetBackBufferColorSurface();
        const RenderSurface* depth = client.GetBackBufferDepthSurface();
        ASSERT_NE(nullptr, color);
        ASSERT_NE(nullptr, depth);
        for (const RenderSurface* record : {color, depth})
        {
            EXPECT_EQ(1, record->samples);
            EXPECT_EQ(2, record->dim);
            EXPECT_EQ(1, record->backBuffer);
            // The records exist from construction on, but they wrap a real surface only once a
            // real device has been linked.
            EXPECT_EQ(nullptr, static_cast<const ClientRenderSurface*>(record)->realSurface);
        }
        EXPECT_EQ(1, color->colorSurface);
        EXPECT_EQ(0, depth->colorSurface);
    }
}

TEST_F(GfxDeviceClientTest, LinkingCopiesTheBaseValuesAndTheBackBufferSurfaces)
{
    ThreadedTestDevice real;
    // The values are set before the link and differ from one another, so a mixed-up copy would
    // show.
    real.SetRendererForTest(16);
    real.SetMaxBufferedFrames(3);
    real.SetDeviceValueForTest(2);
    real.cacheKey = 77;
    // Asked of the real device before the link, so the comparison further down is with surfaces
    // the client had no part in.
    RenderSurface* color = real.GetBackBufferColorSurface();
    RenderSurface* depth = real.GetBackBufferDepthSurface();
    ASSERT_NE(nullptr, color);

    GfxDeviceClient client(kMemGfxDevice, false, 0, 0);
    client.LinkToRealDevice(&real);
    EXPECT_EQ(&real, client.GetRealDevice());
    EXPECT_EQ(16, client.GetRenderer());
    EXPECT_EQ(3, client.GetMaxBufferedFrames());
    EXPECT_EQ(2, client.GetDeviceValue());
    EXPECT_EQ(77, client.GetDeviceCacheKey());
    const ClientRenderSurface* clientColor =
        static_cast<const ClientRenderSurface*>(client.GetBackBufferColorSurface());
    const ClientRenderSurface* clientDepth =
        static_cast<const ClientRenderSurface*>(client.GetBackBufferDepthSurface());
    EXPECT_NE(color, static_cast<const RenderSurface*>(clientColor)) << "the client hands out its own records";
    // Each record points at the matching real surface, colour to colour and depth to depth, which
    // is what later translations from client to real record rely on.
    EXPECT_EQ(color, clientColor->realSurface);
    EXPECT_EQ(depth, clientDepth->realSurface);
    // The worker owns no device here: the test's device outlives the client.
}

// One row of the table below: a call to make on the client, and the exact text the real device
// must record for it.
struct ForwardedCall
{
    const char* name;
    std::function<void(GfxDeviceClient&)> call;
    std::string expected;
};

// Without a render thread every operation is the real device's, on this
// thread, and the ring is never written (it has no buffer to write into).
TEST_F(GfxDeviceClientTest, WithoutARenderThreadOperationsReachTheRealDeviceDirectly)
{
    TestClient test(false);
    GfxDeviceClient& client = *test.client;
    ThreadedTestDevice& real = *test.real;
    const RectInt rect{1, 2, 30, 40};
    Matrix4x4f world;
    world.SetIdentity();
    // Identity is what a new client holds, so a matrix with a 5 in it is needed for the comparison
    // of the two devices below to mean something.
    world.Get(0, 3) = 5.0f;
    const ForwardedCall calls[] = {
        {"SetViewport", [&](GfxDeviceClient& c) { c.SetViewport(rect); }, gfxrecord::Call("SetViewport", rect)},
        {"SetWireframe", [](GfxDeviceClient& c) { c.SetWireframe(true); }, gfxrecord::Call("SetWireframe", true)},
        {"SetWorldMatrix", [&](GfxDeviceClient& c) { c.SetWorldMatrix(world); },
         gfxrecord::Call("SetWorldMatrix", world)},
        {"DrawNullGeometry", [](GfxDeviceClient& c) { c.DrawNullGeometry(kPrimitiveLines, 4, 2); },
         gfxrecord::Call("DrawNullGeometry", kPrimitiveLines, 4, 2)},
        {"Flush", [](GfxDeviceClient& c) { c.Flush(); }, "Flush"},
        {"SetStereoTarget", [](GfxDeviceClient& c) { c.SetStereoTarget(1); }, gfxrecord::Call("SetStereoTarget", 1)},
        {"DeleteTexture", [](GfxDeviceClient& c) { c.DeleteTexture(TextureID(9)); },
         gfxrecord::Call("DeleteTexture", TextureID(9))},
    };
    // Capturing starts before the first call and is read only after the client is gone, so a write
    // into the bufferless stream at any time in between would show up.
    LogCapture capture;
    for (const ForwardedCall& forwarded : calls)
    {
        real.calls.clear();
        forwarded.call(client);
        // The list is cleared before each call and compared as a whole, so the check covers extra
        // calls as well as absent ones.
        EXPECT_EQ(std::vector<std::string>{forwarded.expected}, real.calls) << forwarded.name;
    }
    real.calls.clear();
    real.validState = false;
    EXPECT_FALSE(client.IsValidState());
    real.threadable = false;
    EXPECT_FALSE(client.IsThreadable()) << "not threaded: the real device answers";
    // Queries the client answers itself hold what the device was given.
    EXPECT_EQ(0, memcmp(&real.GetWorldMatrix(), &client.GetWorldMatrix(), sizeof(Matrix4x4f)));
    EXPECT_TRUE(client.GetWireframe());
    EXPECT_EQ(0u, client.GetRingStream().GetWritePosition());
    EXPECT_EQ(nullptr, client.GetRingStream().GetReadBuffer());

    // Ownership does nothing without a render thread; destruction sends no quit.
    real.calls.clear();
    client.AcquireThreadOwnership();
    // The flag is false before, between and after the pair, so code may acquire and release
    // without asking whether there is a render thread.
    EXPECT_FALSE(client.IsSerializing());
    client.ReleaseThreadOwnership();
    EXPECT_FALSE(client.IsSerializing());
    EXPECT_TRUE(real.CallsNamed({"AcquireThreadOwnership", "ReleaseThreadOwnership"}).empty());
    // Destroyed by hand instead of at the end of the scope, so that the log can still be checked
    // afterwards.
    test.Destroy();
    EXPECT_EQ("", capture.Text()) << "a quit would have gone into a stream without a buffer";
}

TEST_F(GfxDeviceClientTest, AThreadedClientAnswersThreadableAndReloadsNothing)
{
    TestClient test(true);
    // The real device would say no, so the yes below can only be the client's own answer.
    test.real->threadable = false;
    EXPECT_TRUE(test.client->IsThreadable());
    test.client->ReloadResources();
    // Without the Sync the count of 0 would prove little, since a reload sent by mistake might
    // still be on its way.
    test.Sync();
    EXPECT_EQ(0u, test.real->CountOf("ReloadResources"));
}

// The payload kinds as the client writes them.
enum class Value
{
    Bool,
    Byte,
    U32,
    Pointer,
    U64,
    SixBytes,
};

// Six bytes is no multiple of 4, so the value takes eight in the stream: after the id it runs from
// 4 to 12.
struct SixBytes
{
    uint16_t parts[3];
};

// The positions are listed by hand rather than computed, so the test does not repeat the writer's
// own arithmetic. There must be one position for each value.
struct AlignmentCase
{
    const char* name;
    std::vector<Value> values;
    // The write position after each value (the id takes 0 to 4).
    std::vector<uint32_t> positions;
};

class GfxDeviceClientAlignmentTest : public GfxDeviceClientTest, public testing::WithParamInterface<AlignmentCase>
{
};

TEST_P(GfxDeviceClientAlignmentTest, PayloadValuesTakeWholeWordsAndEightByteValuesStartOnEight)
{
    const AlignmentCase& c = GetParam();
    // No real device is linked, and the test does the reading itself. The 256 bytes are well above
    // the longest payload, so no write wraps or waits.
    GfxDeviceClient client(kMemGfxDevice, true, 1, 256);
    ThreadedStreamBuffer& ring = client.GetRingStream();
    const void* pointer = &c;
    // The id is only there to take the first four bytes, which puts the next value at a position
    // that is not a multiple of 8. The command is not carried out.
    client.WriteCommand(kGfxCommandDrawNullGeometry);
    std::vector<uint32_t> positions;
    for (Value value : c.values)
    {
        switch (value)
        {
        case Value::Bool:
            client.WriteValue(true);
            break;
        case Value::Byte:
            client.WriteValue(uint8_t(0xAB));
            break;
        case Value::U32:
            client.WriteValue(uint32_t(0x11223344));
            break;
        case Value::Pointer:
            client.WriteDataPointer(pointer);
            break;
        case Value::U64:
            client.WriteValue(uint64_t(0x0102030405060708));
            break;
        case Value::SixBytes:
            client.WriteValue(SixBytes{{1, 2, 3}});
            break;
        }
        positions.push_back(ring.GetWritePosition());
    }
    EXPECT_EQ(c.positions, positions);

    // Padding is zero, and the worker's reader gets every value back.
    const uint8_t* bytes = static_cast<const uint8_t*>(ring.GetReadBuffer());
    ThreadedStreamBuffer reader;
    // A second stream over the same bytes, bounded by what was written. It has a read position of
    // its own and leaves the ring as it is.
    reader.CreateReadOnly(bytes, ring.GetWritePosition());
    EXPECT_EQ(uint32_t(kGfxCommandDrawNullGeometry), gfxstream::ReadValue<uint32_t>(reader));
    uint32_t start = 4;
    for (size_t i = 0; i < c.values.size(); ++i)
    {
        switch (c.values[i])
        {
        case Value::Bool:
            EXPECT_TRUE(gfxstream::ReadValue<bool>(reader));
            // The value sits in the first byte of its word. Here start is where the previous value
            // ended, which is right for a bool because no gap comes before a four-byte slot.
            EXPECT_EQ(1, bytes[start]);
            break;
        case Value::Byte:
            EXPECT_EQ(0xAB, gfxstream::ReadValue<uint8_t>(reader));
            break;
        case Value::U32:
            EXPECT_EQ(0x11223344u, gfxstream::ReadValue<uint32_t>(reader));
            break;
        case Value::Pointer:
            EXPECT_EQ(pointer, gfxstream::ReadValue<const void*>(reader));
            break;
        case Value::U64:
            EXPECT_EQ(0x0102030405060708u, gfxstream::ReadValue<uint64_t>(reader));
            break;
        case Value::SixBytes:
        {
            const SixBytes read = gfxstream::ReadValue<SixBytes>(reader);
            // The last of the three parts is checked, since it would be the first to suffer if
            // only four bytes had been carried over.
            EXPECT_EQ(3, read.parts[2]);
            break;
        }
        }
        // Reader and writer must skip the same gaps. If they disagreed once, every later value
        // would be read from the wrong place.
        EXPECT_EQ(c.positions[i], reader.GetReadPosition()) << i;
        start = c.positions[i];
    }
    const std::vector<uint8_t> written(bytes, bytes + ring.GetWritePosition());
    for (size_t i = 0; i < c.values.size(); ++i)
    {
        const uint32_t from = i == 0 ? 4 : c.positions[i - 1];
        const uint32_t to = c.positions[i];
        const bool eight = c.values[i] == Value::Pointer || c.values[i] == Value::U64;
        // Positions are always multiples of 4, so the gap is either nothing or four bytes. From
        // 12, for example, the value starts at 16 and ends at 24, and bytes 12 to 15 must be zero.
        if (eight && from % 8 == 4)
        {
            EXPECT_EQ(0u, written[from] | written[from + 1] | written[from + 2] | written[from + 3]) << "gap " << i;
        }
        // A one-byte value leaves three bytes of its word unused, the three just before the new
        // position.
        if (c.values[i] == Value::Bool || c.values[i] == Value::Byte)
        {
            EXPECT_EQ(0u, written[to - 3] | written[to - 2] | written[to - 1]) << "padding " << i;
        }
    }
}

// Traced for PointerAfterAnOddCount: the id ends at 4 and the two words at 8 and 12, then the
// pointer moves up to 16 and ends at 24. With one word instead of two, the pointer already starts
// on 8 and ends at 16 without a gap.
INSTANTIATE_TEST_SUITE_P(
    Payloads, GfxDeviceClientAlignmentTest,
    testing::Values(AlignmentCase{"BoolTakesFour", {Value::Bool, Value::Bool}, {8, 12}},
                    AlignmentCase{"ByteTakesFour", {Value::Byte, Value::U32}, {8, 12}},
                    AlignmentCase{"PointerAfterTheIdAlone", {Value::Pointer}, {16}},
                    AlignmentCase{"PointerAfterAnEvenCount", {Value::U32, Value::Pointer}, {8, 16}},
                    AlignmentCase{"PointerAfterAnOddCount", {Value::U32, Value::U32, Value::Pointer}, {8, 12, 24}},
                    AlignmentCase{"SixBytesTakeEight", {Value::SixBytes, Value::U64}, {12, 24}},
                    AlignmentCase{"BoolThenPointer", {Value::Bool, Value::Pointer, Value::Bool}, {8, 16, 20}}),
    [](const testing::TestParamInfo<AlignmentCase>& info) { return info.param.name; });

struct FitCase
{
    const char* name;
    // Bytes of the last value after three draws (48 bytes) in a 64-byte ring.
    uint32_t lastValue;
    // True when the last value does not fit behind the draws, so the writer has to stop until a
    // reader has made room.
    bool waits;
};

class GfxDeviceClientFitTest : public GfxDeviceClientTest, public testing::WithParamInterface<FitCase>
{
};

// A value of exactly N bytes. The size is part of the type, which is why the test picks between
// two types instead of passing a length.
template <uint32_t N> struct Bytes
{
    uint8_t bytes[N];
};

TEST_P(GfxDeviceClientFitTest, AWriteReachingTheEndFitsAndOneMoreWaitsForTheReader)
{
    const FitCase& c = GetParam();
    HangGuard guard;
    GfxDeviceClient client(kMemGfxDevice, true, 1, 64);
    ThreadedStreamBuffer& ring = client.GetRingStream();
    // With no spinning, a writer that finds no room goes to its waiting state at once, which is
    // the state the test looks for below.
    ring.SetSpinCount(0);
    std::atomic<bool> done{false};
    // The writes need a thread of their own: in the waiting case the writer stands still until
    // this thread reads, so one thread could not do both.
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 3; ++i)
                client.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
            if (c.lastValue == 16)
                client.WriteValue(Bytes<16>{{1}});
            else
                client.WriteValue(Bytes<17>{{1}});
            done = true;
        });
    // Ends in both cases, either because the writer got through or because it is waiting. Which of
    // the two happened is checked next.
    ASSERT_TRUE(SpinUntil([&] { return done.load() || ring.IsWriterWaiting(); }));
    EXPECT_EQ(c.waits, !done.load());
    if (c.waits)
    {
        // The three draws were not published by the client; the overflow made
        // them visible before it waited, or this reader would wait too.
        ring.GetReadDataPointer(48);
        // Ending the read is what hands the 48 bytes back to the writer. Taking the pointer alone
        // does not free them, and the join below would not return.
        ring.EndRead();
    }
    writer.join();
    // Time is only counted as blocked when the writer had to wait, so an exact fit leaves it at
    // zero.
    EXPECT_EQ(c.waits, ring.GetWriterBlockedTime() > 0.0);
    // Sixteen bytes end exactly at 64, and the position stays there. Seventeen take 20 with
    // padding, and 48 + 20 = 68 is past the end, so the value goes to the start as a whole and
    // ends at 20.
    EXPECT_EQ(c.waits ? 20u : 64u, ring.GetWritePosition()) << "the longer value wraps to the start";
}

INSTANTIATE_TEST_SUITE_P(Writes, GfxDeviceClientFitTest,
                         testing::Values(FitCase{"ExactFit", 16, false}, FitCase{"OneByteMore", 17, true}),
                         [](const testing::TestParamInfo<FitCase>& info) { return info.param.name; });

// Commands that the client does not publish fill the ring many times over;
// the render thread still gets every one of them.
TEST_F(GfxDeviceClientTest, UnpublishedCommandsPassThroughARingTheyOverfill)
{
    HangGuard guard;
    // A draw takes 16 bytes, so 256 of them fill this ring. The 20000 draws amount to 320000
    // bytes, about 78 times its size.
    TestClient test(true, 4096);
    constexpr int kDraws = 20000;
    // The loop index is sent as a draw argument, so a draw can be told from its neighbours and the
    // last one recognised.
    for (int i = 0; i < kDraws; ++i)
        test.client->DrawNullGeometry(kPrimitiveTriangles, i, 1);
    test.Sync();
    const std::vector<std::string> draws = test.real->CallsNamed({"DrawNullGeometry"});
    ASSERT_EQ(size_t(kDraws), draws.size());
    EXPECT_EQ(gfxrecord::Call("DrawNullGeometry", kPrimitiveTriangles, kDraws - 1, 1), draws.back());
}

TEST_F(GfxDeviceClientTest, WhileRecordingADataBlockIsCopiedInline)
{
    // This client has no ring buffer at all, so whatever is written below can only have gone into
    // the recording.
    GfxDeviceClient client(kMemGfxDevice, false, 0, 0);
    ASSERT_TRUE(client.BeginRecording());
    EXPECT_TRUE(client.IsClientRecording());
    EXPECT_TRUE(client.IsSerializing());
    EXPECT_EQ(1, client.GetRecordingDepth());
    ThreadedStreamBuffer& recording = client.GetCommandStream();
    EXPECT_NE(&client.GetRingStream(), &recording);
    // A recording has no reader to make room for it, so its stream grows instead of wrapping or
    // waiting as the ring does.
    EXPECT_EQ(ThreadedStreamBuffer::kModeGrowable, recording.GetMode());

    const uint8_t block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    client.WriteValue(uint32_t(3));
    client.WriteDataCopy(block, 0);
    EXPECT_EQ(4u, recording.GetCurrentSize()) << "an empty block writes nothing";
    client.WriteDataCopy(block, sizeof(block));
    client.WriteDataPointer(block);
    // The word ends at 4, the ten bytes padded to twelve end at 16, and the pointer needs no gap
    // there and ends at 24. An unpadded block would have ended at 14.
    ASSERT_EQ(24u, recording.GetCurrentSize());
    const uint8_t* bytes = static_cast<const uint8_t*>(recording.GetReadBuffer());
    EXPECT_EQ(0, memcmp(block, bytes + 4, sizeof(block)));
    EXPECT_EQ(0, bytes[14] | bytes[15]) << "padded to a multiple of 4 with zeros";
    const void* pointer = nullptr;
    memcpy(&pointer, bytes + 16, sizeof(pointer));
    EXPECT_EQ(block, pointer);
    EXPECT_EQ(0u, client.GetRingStream().GetWritePosition());

    LogCapture capture;
    // Recordings do not nest. A second start is refused with a logged message, and the recording
    // under way keeps its depth of 1.
    EXPECT_FALSE(client.BeginRecording());
    EXPECT_NE(std::string::npos, capture.Text().find("GfxDeviceClient: a display list is already being recorded"));
    EXPECT_EQ(1, client.GetRecordingDepth());
}

TEST_F(GfxDeviceClientTest, NestedOwnershipExchangesTheDeviceOnlyAtTheOutermostPair)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    ThreadedTestDevice& real = *test.real;
    test.Sync();
    // Cleared after the Sync, so the ownership calls made while the client was being set up are
    // not counted with those below.
    real.calls.clear();

    client.AcquireThreadOwnership();
    EXPECT_FALSE(client.IsSerializing());
    EXPECT_TRUE(IsRealGfxDeviceThread()) << "this thread holds the device";
    // The worker has to let go of the device before this thread may use it. When the acquire
    // returns, the exchange is complete.
    EXPECT_FALSE(client.GetWorker()->OwnsDevice());
    client.AcquireThreadOwnership();
    EXPECT_EQ(2, client.GetThreadOwnershipCount());
    // Held: operations go straight to the device on this thread.
    client.DrawNullGeometry(kPrimitiveLines, 2, 1);
    // The inner release only lowers the count from 2 to 1. The device stays with this thread until
    // the count reaches 0.
    client.ReleaseThreadOwnership();
    EXPECT_FALSE(client.IsSerializing());
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(client.IsSerializing());
    EXPECT_FALSE(IsRealGfxDeviceThread());
    EXPECT_TRUE(client.GetWorker()->OwnsDevice());
    // The first release is the worker's and the first acquire this thread's. After the draw the
    // roles are reversed. Two nested pairs still give a single exchange each way, and the draw
    // lies between the two.
    EXPECT_EQ((std::vector<std::string>{"ReleaseThreadOwnership", "AcquireThreadOwnership",
                                        gfxrecord::Call("DrawNullGeometry", kPrimitiveLines, 2, 1),
                                        "ReleaseThreadOwnership", "AcquireThreadOwnership"}),
              real.CallsNamed({"AcquireThreadOwnership", "ReleaseThreadOwnership", "DrawNullGeometry"}));

    LogCapture capture;
    // A release too many is logged and otherwise ignored. The count stays at 0 instead of going
    // below it, which would upset the next acquire.
    client.ReleaseThreadOwnership();
    EXPECT_NE(std::string::npos,
              capture.Text().find("GfxDeviceClient: ReleaseThreadOwnership without AcquireThreadOwnership"));
    EXPECT_EQ(0, client.GetThreadOwnershipCount());
    EXPECT_TRUE(client.IsSerializing());
}

// Destruction waits for the quit: while the render thread is still busy with
// an earlier command, the client is not gone.
TEST_F(GfxDeviceClientTest, DestructionReturnsOnlyAfterTheRenderThreadAnsweredTheQuit)
{
    HangGuard guard;
    TestClient test(true);
    ThreadedTestDevice& real = *test.real;
    // A local of the test, because the device that sets it no longer exists when it is read.
    bool destroyed = false;
    real.destroyed = &destroyed;
    // Makes the program creation wait inside the real device until open is set, which keeps the
    // render thread busy for as long as the test needs.
    real.holdPrograms = true;
    GpuProgram* result = nullptr;
    GpuProgramCreationRequest request;
    request.programType = 3;
    request.output = reinterpret_cast<GpuProgramCreationRecord*>(&result);
    request.result = &result;
    // The command carries no payload. The render thread takes the request from this queue, so the
    // request has to be queued before the command is written.
    test.client->GetWorker()->QueueGpuProgramRequest(&request);
    test.client->WriteCommand(kGfxCommandCreateGpuProgram);
    // Commands written directly are not visible to the render thread until they are submitted, and
    // without this the wait for entered might not end.
    test.client->SubmitCommands();
    ASSERT_TRUE(SpinUntil([&] { return real.entered.load(); }));

    std::atomic<bool> gone{false};
    // Destruction blocks until the render thread has answered, so it runs on another thread and
    // this one stays free to open the gate.
    std::thread destroyer(
        [&]
        {
            test.Destroy();
            gone = true;
        });
    EXPECT_FALSE(gone.load());
    EXPECT_FALSE(real.finished.load());
    // Nothing may be checked on the device after this line, since the destroyer can now finish and
    // take the device with it.
    real.open = true;
    destroyer.join();
    EXPECT_TRUE(gone.load());
    EXPECT_TRUE(destroyed);
    // The request and its result live on this stack frame, so the test must not leave before the
    // request is done.
    request.done.Wait();
    EXPECT_EQ(reinterpret_cast<GpuProgram*>(0x1003), result);
}
} // namespace

// --- Asynchronous commands through the client -------------------------------

namespace
{
// Reports its own destruction. The flag is atomic because the last release is carried out on the
// render thread while the test reads from this one.
struct FlaggedLoopArg : GfxDeviceAsyncCommand::Arg
{
    explicit FlaggedLoopArg(std::atomic<bool>* flag) : Arg(kMemGfxDevice), destroyed(flag) {}
    ~FlaggedLoopArg() override { destroyed->store(true); }
    std::atomic<bool>* destroyed;
};

// Counts how often it is told that execution is over, which must be once per run.
struct DrawingScratch : GfxDeviceAsyncCommand::ArgScratch
{
    DrawingScratch() : ArgScratch(kMemGfxDevice) {}
    void ReleaseAfterExecute() override { ++releasedAfterExecute; }
    int releasedAfterExecute = 0;
};
} // namespace

TEST_F(GfxDeviceClientTest, ALoopObjectOutlivesTheDrawsRecordedFromItUntilTheRenderThreadReachesItsRelease)
{
    HangGuard guard;
    TestClient test(true);
    ThreadedTestDevice& real = *test.real;
    // The render thread waits inside a program creation meanwhile.
    real.holdPrograms = true;
    GpuProgram* result = nullptr;
    GpuProgramCreationRequest request;
    request.programType = 2;
    request.output = reinterpret_cast<GpuProgramCreationRecord*>(&result);
    request.result = &result;
    test.client->GetWorker()->QueueGpuProgramRequest(&request);
    test.client->WriteCommand(kGfxCommandCreateGpuProgram);
    test.client->SubmitCommands();
    // From here on the render thread is stuck inside the creation, so whatever is sent next piles
    // up behind it in order.
    ASSERT_TRUE(SpinUntil([&] { return real.entered.load(); }));

    std::atomic<bool> destroyed{false};
    // The test owns a reference to both objects and gives it up below through the client, not by
    // deleting them.
    FlaggedLoopArg* loop = CORVA_NEW(FlaggedLoopArg, kMemGfxDevice)(&destroyed);
    DrawingScratch* scratch = CORVA_NEW(DrawingScratch, kMemGfxDevice)();
    GfxDeviceAsyncCommand::ArgScratch* scratches[] = {scratch};
    test.client->ExecuteAsyncCommands(
        1,
        [](GfxDeviceAsyncCommand::ArgScratch* job, void* userData)
        {
            EXPECT_NE(nullptr, static_cast<FlaggedLoopArg*>(userData));
            // The draw goes through the device in the scratch object, so it is recorded behind the
            // earlier commands instead of reaching the real device at once.
            job->device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        },
        scratches, loop, JobWaitHandle());
    EXPECT_EQ(static_cast<GfxDevice*>(test.client), scratch->device) << "jobs draw through the client";
    // Already counted when the call returns, without any Sync. The object itself is still alive
    // then, because the test holds its own reference.
    EXPECT_EQ(1, scratch->releasedAfterExecute);
    // The releases travel as commands too, so they take their place behind the draw. The scratch
    // object goes first and the loop object second.
    test.client->ReleaseAsyncCommandObject(scratch);
    test.client->ReleaseAsyncCommandObject(loop);
    test.client->SubmitCommands();
    EXPECT_FALSE(destroyed.load()) << "the release is a command behind the recorded draw";
    EXPECT_EQ(0u, real.CountOf("DrawNullGeometry"));

    // Opens the gate: the creation finishes, and the draw and the two releases follow it.
    real.open = true;
    request.done.Wait();
    test.Sync();
    EXPECT_TRUE(destroyed.load());
    const std::vector<std::string> calls = real.CallsNamed({"DrawNullGeometry", "ReleaseSharedObject"});
    // One draw and two releases, in the order they were issued. The loop object's release comes
    // last, so the draw recorded from it has run by then.
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("DrawNullGeometry", calls[0].substr(0, calls[0].find(' ')));
    EXPECT_EQ("ReleaseSharedObject " + gfxrecord::Format(static_cast<SharedGfxObject*>(loop)), calls[2]);
}
