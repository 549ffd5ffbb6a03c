// The client's plug-in events, readbacks, the native context, compute
// programs, constant buffers and dispatch lists, procedural draws and the
// small hooks and queries: what reaches the render thread, and in what form.

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"
#include "Runtime/Player/PlayerSettings.h"

#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using gfxrecord::Call;

// What the plug-in callbacks saw, in the order they ran.
struct PluginEvent
{
    // The number handed to the callback; UserBlit gets none and stores -1 in its place.
    int eventID;
    // Kept as an address to compare. The tests don't read through it, because memory in the stream
    // may have been written over by the time they look.
    const void* data;
    // Copied while the callback runs, the one moment at which data that lies in the stream can be
    // relied on. Empty when Note was given a size of 0 or a null pointer.
    std::vector<uint8_t> bytes;
    std::thread::id thread;
    bool operator==(const PluginEvent& other) const = default;
};
// Note takes this lock, but the tests read and clear s_Events without it. That holds because they
// clear before a client exists and read after Sync(), when no callback is still to come.
std::mutex s_EventLock;
std::vector<PluginEvent> s_Events;
// A copy of the last block BlitEvent was given, so that a test can look at it after the callback
// has returned.
CustomBlitBlock s_Block;

void Note(int eventID, const void* data, size_t bytes)
{
    std::lock_guard<std::mutex> lock(s_EventLock);
    const uint8_t* from = static_cast<const uint8_t*>(data);
    // A null pointer gives the range from null to null, an empty vector whatever the size, so that
    // no count is added to a null pointer.
    s_Events.push_back(PluginEvent{eventID, data, std::vector<uint8_t>(from, from != nullptr ? from + bytes : nullptr),
                                   std::this_thread::get_id()});
}

// Reads five bytes whatever size the event was sent with. A test that sends it with size 0 must
// therefore keep five readable bytes alive until Sync().
void DataEvent(int32_t eventID, void* data)
{
    Note(eventID, data, 5);
}

// The data of a size-0 event is the caller's: only its address is kept.
void PointerEvent(int32_t eventID, void* data)
{
    Note(eventID, data, 0);
}

// The block is copied out by value and its address dropped. The caller passes no event number for
// this kind of callback; the number stored is the one the client supplies, which the stream order
// test expects to be 6.
void BlitEvent(int32_t eventID, void* data)
{
    s_Block = *static_cast<const CustomBlitBlock*>(data);
    Note(eventID, nullptr, 0);
}

// This callback has no event number, so -1 marks its entry among the others in s_Events.
void UserBlit(void* userData)
{
    Note(-1, userData, 0);
}

// Reached through the handler set in SetUp: InsertCustomMarker carries a number and no function of
// its own.
void RenderEvent(int eventID)
{
    Note(eventID, nullptr, 0);
}

class ClientPluginTest : public ClientTestBase
{
protected:
    void SetUp() override
    {
        ClientTestBase::SetUp();
        // The records are globals and outlive a test. Without the reset, s_Events[0] in one test
        // could be an event of the test before it.
        s_Events.clear();
        s_Block = CustomBlitBlock();
        SetPluginRenderEventHandler(&RenderEvent);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, so that no test that runs later in the same
        // process reaches RenderEvent through a handler left behind.
        SetPluginRenderEventHandler(nullptr);
        ClientTestBase::TearDown();
    }

    // A member, so it is built before SetUp and destroyed after TearDown, which covers each client
    // a test body makes.
    ScopedTestDeviceFactories factories;
};

// Each test of this fixture runs twice, once with a render thread and once with calls made
// directly, and has to give the same result both ways.
class ClientPluginPathTest : public ClientPluginTest, public testing::WithParamInterface<bool>
{
protected:
    bool Threaded() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Paths, ClientPluginPathTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Threaded" : "Direct"; });

// Data of size 0 is the caller's pointer; data with a size is copied into the
// stream, its five bytes padded to eight.
TEST_F(ClientPluginTest, CallbackDataIsThePointerOrACopy)
{
    // Five is a multiple of neither four nor eight, so the copied form has to pad.
    uint8_t data[5] = {1, 2, 3, 4, 5};
    {
        RingClient ring;
        ring.client.InsertCustomMarkerCallbackAndData(&DataEvent, 7, data, 0);
        // Id, pad, callback, event, pad, size 0, then the pointer.
        ASSERT_EQ(40u, ring.Size());
        // The offsets follow from the layout: id at 0, callback at 8, event at 16, size at 24,
        // payload at 32. With an 8-byte pointer the command ends at 32 + 8 = 40.
        EXPECT_EQ(10149u, ring.At<uint32_t>(0));
        EXPECT_EQ(reinterpret_cast<void*>(&DataEvent), ring.At<void*>(8));
        EXPECT_EQ(7u, ring.At<uint32_t>(16));
        EXPECT_EQ(0u, ring.At<uint64_t>(24));
        EXPECT_EQ(static_cast<void*>(data), ring.At<void*>(32));
    }
    {
        RingClient ring;
        ring.client.InsertCustomMarkerCallbackAndData(&DataEvent, 8, data, 5);
        // Id, pad, callback, event, pad, size, then 5 bytes padded to 8.
        ASSERT_EQ(40u, ring.Size());
        EXPECT_EQ(5u, ring.At<uint64_t>(24));
        EXPECT_EQ(0, std::memcmp(data, ring.Bytes() + 32, 5));
        // The command ends at 32 + 5 = 37 and is padded to 40. Bytes 37 to 39 must be zeros and
        // not what the ring held before; the OR is 0 only if all three are.
        EXPECT_EQ(0, ring.Bytes()[37] | ring.Bytes()[38] | ring.Bytes()[39]);
    }
    // Declared before the client and so destroyed after it: the guard still stands while the
    // client shuts down.
    HangGuard guard;
    TestClient test(true);
    // PointerEvent and not DataEvent, because the write to data[0] below may happen while the
    // render thread runs this callback. PointerEvent doesn't read the bytes, so the two can't
    // collide.
    test.client->InsertCustomMarkerCallbackAndData(&PointerEvent, 7, data, 0);
    test.client->InsertCustomMarkerCallbackAndData(&DataEvent, 8, data, 5);
    // Changed after the calls and before Sync(): a copy made late, on the render thread, could
    // show 99 where the test expects 1.
    data[0] = 99;
    test.Sync();
    ASSERT_EQ(2u, s_Events.size());
    EXPECT_EQ(static_cast<const void*>(data), s_Events[0].data) << "passed through untouched";
    EXPECT_NE(static_cast<const void*>(data), s_Events[1].data) << "a copy";
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), s_Events[1].bytes) << "copied when the call was made";
    // The real device always gets size 0.
    for (const std::string& call : test.real->CallsNamed({"InsertCustomMarkerCallbackAndData"}))
        EXPECT_EQ(" 0", call.substr(call.size() - 2)) << call;
}

// More than the ring could hold would wait for room forever: refused.
TEST_F(ClientPluginTest, CallbackDataTooLargeForTheRingIsRefused)
{
    // The ring has 4096 bytes and the data alone is as long, so with the 32 bytes in front of it
    // the command could not fit even an empty ring.
    RingClient ring(0x1000);
    std::vector<uint8_t> big(0x1000, 1);
    LogCapture capture;
    ring.client.InsertCustomMarkerCallbackAndData(&DataEvent, 1, big.data(), big.size());
    // Not even the front of the command may be left behind, since a reader would take whatever
    // follows it for the data.
    EXPECT_EQ(0u, ring.Size());
    EXPECT_NE(std::string::npos, capture.Text().find("InsertCustomMarkerCallbackAndData")) << capture.Text();
}

// The blit block's destination reaches the callback as the real surface;
// the caller's block is left as it was; null stays null.
TEST_P(ClientPluginPathTest, TheBlitBlocksDestinationIsTranslated)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    // The client hands out its own record for the surface, which means nothing to a plug-in;
    // GetRealRenderSurface gives the device's surface behind it.
    RenderSurface* surface = client.CreateRenderColorSurface(TextureID(3), 4, 4, 1, 1, kTexDim2D, 1, 0);
    CustomBlitBlock block;
    block.sourceTextureID = 11;
    block.destination = surface;
    block.command = 2;
    block.valueA = 3;
    block.valueB = 4;
    client.InsertCustomMarkerCallback(&BlitEvent, &block);
    test.Sync();
    EXPECT_EQ(client.GetRealRenderSurface(surface), s_Block.destination);
    EXPECT_EQ(11u, s_Block.sourceTextureID);
    EXPECT_EQ(4u, s_Block.valueB);
    // The translation has to happen on a copy. A caller that sends the same block twice would
    // otherwise pass a real surface where the client expects its own record.
    EXPECT_EQ(surface, block.destination) << "the caller's block is untouched";
    // Changed after Sync(), so the first callback is done and the result doesn't depend on when
    // the client copied the block.
    block.destination = nullptr;
    client.InsertCustomMarkerCallback(&BlitEvent, &block);
    test.Sync();
    EXPECT_EQ(nullptr, s_Block.destination);
    client.DestroyRenderSurface(surface);
    test.Sync();
}

// The callbacks run on the render thread, in the order of the stream; the
// blit's user data is a whole pointer.
TEST_F(ClientPluginTest, CallbacksRunOnTheRenderThreadInStreamOrder)
{
    {
        RingClient ring;
        // Eight different bytes, so that a value cut to 32 bits, 0x55667788, would not compare
        // equal.
        void* userData = reinterpret_cast<void*>(uintptr_t(0x1122334455667788ull));
        ring.client.InsertCustomBlitCallback(&UserBlit, userData);
        EXPECT_EQ(userData, ring.At<void*>(16));
    }
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    // Sent with size 0 below, so the render thread reads this very array; it has to live until
    // Sync() has returned.
    uint8_t data[5] = {};
    int userValue = 0;
    CustomBlitBlock block;
    client.InsertCustomMarker(1);
    client.InsertCustomMarkerCallbackAndData(&DataEvent, 2, data, 0);
    client.InsertCustomBlitCallback(&UserBlit, &userValue);
    client.InsertCustomMarkerCallback(&BlitEvent, &block);
    client.InsertCustomMarker(5);
    test.Sync();
    ASSERT_EQ(5u, s_Events.size());
    // 1 and 5 come through RenderEvent, 2 through DataEvent, -1 from UserBlit and 6 from
    // BlitEvent. Four kinds of command share one order.
    EXPECT_EQ((std::vector<int>{1, 2, -1, 6, 5}),
              []
              {
                  std::vector<int> ids;
                  for (const PluginEvent& event : s_Events)
                      ids.push_back(event.eventID);
                  return ids;
              }());
    EXPECT_EQ(static_cast<const void*>(&userValue), s_Events[2].data);
    for (const PluginEvent& event : s_Events)
        EXPECT_NE(std::this_thread::get_id(), event.thread);
}

// A compute program is named at once; its box holds the real program only
// once the render thread has made it.
TEST_F(ClientPluginTest, AComputeBoxStaysNullUntilTheRenderThreadMadeTheProgram)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    // Its address stands for the device's program; the value is not used.
    int realProgram = 0;
    // Set before the program is asked for, because the test device answers with this handle when
    // the render thread reaches the creation.
    test.real->computeProgram = ComputeProgramHandle{&realProgram};
    // Keeps the render thread from running. Without it the box might be filled before the check
    // below, and the test would pass or fail by chance.
    RenderThreadHold hold(test);
    ASSERT_TRUE(hold.held);
    const uint8_t code[6] = {'k', 'e', 'r', 'n', 'e', 'l'};
    ComputeProgramHandle program = client.CreateComputeProgram(code, sizeof(code));
    ASSERT_TRUE(program.IsValid());
    EXPECT_FALSE(RealComputeProgramOf(program).IsValid());
    // These four commands are written while no real program exists. They have to carry the box,
    // and the render thread looks inside it when it gets to them, after the creation that stands
    // earlier in the stream.
    client.SetComputeProgram(program);
    client.DispatchComputeProgram(program, 4, 5, 6);
    client.DispatchComputeProgramIndirect(program, ComputeBufferID(9), 12);
    client.SetComputeProgramName(program, "kernel");
    // Must come before Sync(), which would otherwise wait for a render thread that is still held.
    hold.Release();
    test.Sync();
    EXPECT_EQ(&realProgram, RealComputeProgramOf(program).object);
    const ComputeProgramHandle real{&realProgram};
    const std::vector<std::string> calls = test.real->CallsNamed(
        {"SetComputeProgram", "DispatchComputeProgram", "DispatchComputeProgramIndirect", "SetComputeProgramName"});
    EXPECT_EQ((std::vector<std::string>{Call("SetComputeProgram", real), Call("DispatchComputeProgram", real, 4, 5, 6),
                                        Call("DispatchComputeProgramIndirect", real, ComputeBufferID(9), 12u),
                                        Call("SetComputeProgramName", real, "kernel")}),
              calls);
    // The handle is cleared in the call itself, ahead of Sync(), so the caller can't use the
    // program again while its destruction is still on the way.
    client.DestroyComputeProgram(program);
    EXPECT_FALSE(program.IsValid());
    test.Sync();
    EXPECT_EQ(1u, test.real->CountOf("DestroyComputeProgram"));
}

// Null boxes and empty lists write nothing; lists longer than sixteen
// entries are refused.
TEST_F(ClientPluginTest, NullBoxesAndEmptyOrLongListsDoNothing)
{
    RingClient ring;
    GfxDeviceClient& client = ring.client;
    ComputeProgramHandle none;
    client.SetComputeProgram(none);
    client.DispatchComputeProgram(none, 1, 1, 1);
    client.DispatchComputeProgramIndirect(none, ComputeBufferID(1), 0);
    client.DestroyComputeProgram(none);
    client.ResolveComputeProgramResources(none, nullptr, nullptr, nullptr, false);
    client.UpdateComputeConstantBuffers(0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // One check serves all the calls above: the size starts at 0, and any command written would
    // have moved it.
    EXPECT_EQ(0u, ring.Size());

    // Starts after the silent calls, so that the two lines counted below belong to the two refused
    // lists.
    LogCapture capture;
    // Seventeen is the first count past the limit of sixteen.
    std::vector<uint32_t> sizes(17, 16);
    std::vector<ComputeConstantBufferHandle> handles(17);
    client.CreateComputeConstantBuffers(17, sizes.data(), handles.data());
    std::vector<int32_t> points(17, 0);
    std::vector<TextureID> textures(17);
    const ComputeTextureBindings tooMany{17, textures.data(), points.data(), points.data()};
    // Only the texture list is too long. That is enough to refuse the whole update; the lists that
    // fit are not sent on their own.
    client.UpdateComputeResources(tooMany, ComputeSamplerBindings(), ComputeConstantBufferBindings(),
                                  ComputeBufferBindings());
    EXPECT_EQ(0u, ring.Size()) << "nothing dispatched";
    // A refused creation makes no boxes at all, not the first sixteen.
    EXPECT_EQ(nullptr, handles[0].object);
    EXPECT_EQ(2u, capture.lines.size()) << capture.Text();
    EXPECT_NE(std::string::npos, capture.Text().find("a list holds at most 16")) << capture.Text();
}

// Constant buffers are the client's boxes; the render thread fills and
// frees them, and every list reaches the device with the real handles.
TEST_P(ClientPluginPathTest, ConstantBuffersAndResourceListsReachTheDeviceWithRealHandles)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    const uint32_t sizes[2] = {32, 64};
    ComputeConstantBufferHandle buffers[2];
    client.CreateComputeConstantBuffers(2, sizes, buffers);
    ASSERT_NE(nullptr, buffers[0].object);
    // Read before any Sync(): the client fills in the size when it makes the box and doesn't wait
    // for the render thread.
    EXPECT_EQ(64u, static_cast<ComputeConstantBufferBox*>(buffers[1].object)->size);
    // 96 bytes hold both buffers back to back: 32 for the first, then 64 for the second from
    // offset 32.
    const uint8_t data[96] = {7};
    const uint32_t offsets[2] = {0, 32};
    const int32_t indices[2] = {1, -1};
    client.UpdateComputeConstantBuffers(2, buffers, 3, sizeof(data), data, sizes, offsets, indices);
    const TextureID textureIDs[1] = {TextureID(5)};
    const int32_t dimensions[1] = {kTexDim2D};
    // Shared by several lists: the textures and compute buffers have one entry and use the first
    // point, the constant buffers use both.
    const int32_t points[2] = {2, 3};
    const uint32_t samplers[1] = {0x10002};
    const uint32_t kinds[1] = {1};
    const int32_t mips[1] = {0};
    const ComputeBufferID computeBuffers[1] = {ComputeBufferID(8)};
    client.UpdateComputeResources(ComputeTextureBindings{1, textureIDs, dimensions, points},
                                  ComputeSamplerBindings{1, samplers},
                                  ComputeConstantBufferBindings{2, points, sizes, buffers},
                                  ComputeBufferBindings{1, points, kinds, textureIDs, mips, computeBuffers});
    // Asked for while the update commands may still wait in the ring. The order of the stream
    // keeps the boxes alive until those commands have run.
    client.DestroyComputeConstantBuffers(2, buffers);
    EXPECT_EQ(nullptr, buffers[0].object) << "the caller's handles are cleared";
    test.Sync();
    const std::vector<std::string> calls =
        test.real->CallsNamed({"CreateComputeConstantBuffers", "UpdateComputeConstantBuffers", "UpdateComputeResources",
                               "DestroyComputeConstantBuffers"});
    // The calls are looked up by position below: 1 is the constant buffer update, 2 the resource
    // update.
    ASSERT_EQ(4u, calls.size());
    EXPECT_NE(std::string::npos, calls[1].find("] 3 96")) << calls[1];
    // The device got the same lists: textures, samplers, bindings and sizes.
    EXPECT_NE(std::string::npos, calls[2].find("[(5,2,2)]")) << calls[2];
    // 0x10002 in decimal: 65536 + 2 = 65538.
    EXPECT_NE(std::string::npos, calls[2].find("[(65538)]")) << calls[2];
}

// The readbacks wait for the render thread and answer what it answered; the
// buffer's bytes are there when the call returns, from a 64-bit offset.
TEST_F(ClientPluginTest, ReadbacksWaitAndReturnTheRenderThreadsAnswer)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    uint8_t pixels[16] = {};
    for (bool answer : {true, false})
    {
        // The two answers are opposites in each pass, so an answer returned for the wrong readback
        // shows. Setting them from this thread is possible because both calls of the previous pass
        // have already returned.
        test.real->screenshotResult = answer;
        test.real->readbackResult = !answer;
        EXPECT_EQ(answer, client.CaptureScreenshot(1, 2, 2, 2, pixels));
        EXPECT_EQ(!answer, client.ReadbackImage(*reinterpret_cast<ImageReference*>(pixels), 0, 0, 1, 1, 3, 4));
    }
    test.real->bufferData = {9, 8, 7, 6};
    uint8_t read[4] = {};
    // 2^32 + 4. Cut to 32 bits it would be 4, which the calls compared below would show.
    const size_t offset = size_t(0x100000004ull);
    client.GetComputeBufferData(ComputeBufferID(4), read, sizeof(read), offset);
    // Checked without a Sync(): the call itself has to wait until the bytes are in place.
    EXPECT_EQ((std::vector<uint8_t>{9, 8, 7, 6}), std::vector<uint8_t>(read, read + 4));
    const uint8_t written[3] = {1, 2, 3};
    client.SetComputeBufferData(ComputeBufferID(4), written, sizeof(written), offset);
    test.Sync();
    // The pointer in the call is the caller's own array, so the device writes straight into it
    // with no copy between.
    EXPECT_EQ((std::vector<std::string>{Call("GetComputeBufferData", ComputeBufferID(4), read, 4ul, 0x100000004ul)}),
              test.real->CallsNamed({"GetComputeBufferData"}));
    // Only size and offset are compared, 3 and 4294967300; the address of the data is left out
    // because it need not be the caller's.
    const std::vector<std::string> sets = test.real->CallsNamed({"SetComputeBufferData"});
    ASSERT_EQ(1u, sets.size());
    EXPECT_NE(std::string::npos, sets[0].find(" 3 4294967300")) << sets[0];
}

// The native context's back buffer is the one the records stand for
// afterwards, on both paths.
TEST_P(ClientPluginPathTest, SetActiveContextRefreshesTheBackBufferRecords)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    RenderSurface* color = client.GetBackBufferColorSurface();
    RenderSurface* depth = client.GetBackBufferDepthSurface();
    client.SetActiveContext(&test.real->contextColor);
    // No Sync() comes before this: the records have to name the new surfaces when SetActiveContext
    // returns, with a render thread too.
    EXPECT_EQ(&test.real->contextColor, client.GetRealRenderSurface(color));
    EXPECT_EQ(&test.real->contextDepth, client.GetRealRenderSurface(depth));
    EXPECT_EQ(color, client.GetBackBufferColorSurface()) << "the records stay the client's";
}

// The hooks and small queries: a repeated hook value is not sent again,
// the display is always set, the frame end follows the graphics-jobs setting.
TEST_F(ClientPluginTest, HooksAndSmallQueries)
{
    {
        RingClient ring;
        GfxDeviceClient& client = ring.client;
        client.ReservedHookB(3);
        client.ReservedHookB(3);
        client.ReservedHookB(0);
        // Two records of two words each: the second 3 is dropped, while the change to 0 is sent.
        EXPECT_EQ((std::vector<uint32_t>{10175, 3, 10175, 0}), ring.WordsFrom(0));
        EXPECT_TRUE(client.SetCurrentDisplay(2));
        client.SetStereoTarget(1);
        client.IssueVRDeviceEvent(4, 5);
        client.SetRandomWriteTargetTexture(0, TextureID(3));
        // The client answers this from what it was last told; the command itself is still unread
        // in the ring.
        EXPECT_TRUE(client.GetRandomWriteFlag());
        client.ClearRandomWriteTargets();
        EXPECT_FALSE(client.GetRandomWriteFlag());
        // Starts behind the two hook records, 4 words of 4 bytes = 16.
        const std::vector<uint32_t> words = ring.WordsFrom(16);
        EXPECT_EQ((std::vector<uint32_t>{10186, 2, 10174, 1, 10176, 4, 5, 10155, 0, 3, 10157}), words);
    }
    TestClient direct(false);
    EXPECT_TRUE(direct.client->SetCurrentDisplay(1));
    EXPECT_TRUE(direct.client->DynamicVBOFrameEndsAtRender());
    PlayerSettings* settings = NewTestObject<PlayerSettings>();
    SetGameManager(kManagerPlayerSettings, settings);
    // Set after the settings were registered: the client has to read the value at the time of the
    // question.
    settings->graphicsJobs = true;
    EXPECT_FALSE(direct.client->DynamicVBOFrameEndsAtRender());
    // With graphics jobs the frame end leaves the new declarations pending.
    ChannelInfoArray channels;
    channels[6].stream = 3;
    channels[6].offset = 36;
    channels[6].format = 2;
    channels[6].dimension = 3;
    direct.client->GetVertexDeclaration(channels);
    const size_t pending = direct.client->GetThreadedDeclarations().GetPendingCount();
    // Without a pending declaration the comparison after EndFrame would hold as 0 == 0 and prove
    // nothing.
    ASSERT_GT(pending, 0u);
    direct.client->BeginFrame();
    direct.client->EndFrame();
    EXPECT_EQ(pending, direct.client->GetThreadedDeclarations().GetPendingCount());
    // Taken out of the managers before it is destroyed, so that the frame below can't find a freed
    // object. With no settings the frame end publishes the declarations again, and the count falls
    // to 0.
    SetGameManager(kManagerPlayerSettings, nullptr);
    DestroySingleObject(settings);
    direct.client->BeginFrame();
    direct.client->EndFrame();
    EXPECT_EQ(0u, direct.client->GetThreadedDeclarations().GetPendingCount());
}

// Procedural draws and null-geometry draws reach the device with the real
// index buffer.
TEST_P(ClientPluginPathTest, ProceduralDrawsNameTheRealIndexBuffer)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    GfxBufferDescription desc;
    desc.size = 12;
    desc.target = kGfxBufferTargetIndex;
    GfxBuffer* indices = client.CreateVertexBuffer(desc, nullptr, 0);
    client.DrawProceduralIndexed(kPrimitiveTriangles, indices, 6, 2, 1);
    client.DrawProceduralIndexedIndirect(kPrimitiveLines, indices, ComputeBufferID(3), 8);
    client.DrawNullGeometryIndirect(kPrimitivePoints, ComputeBufferID(4), 16);
    client.SetBufferName(indices, "indices");
    test.Sync();
    // Read after Sync(): with a render thread the real buffer isn't known until the creation has
    // run there.
    GfxBuffer* real = static_cast<ThreadedBuffer*>(indices)->realBuffer;
    EXPECT_EQ(
        (std::vector<std::string>{Call("DrawProceduralIndexed", kPrimitiveTriangles, real, 6u, 2u, 1u),
                                  Call("DrawProceduralIndexedIndirect", kPrimitiveLines, real, ComputeBufferID(3), 8u),
                                  Call("DrawNullGeometryIndirect", kPrimitivePoints, ComputeBufferID(4), 16u),
                                  Call("SetBufferName", real, "indices")}),
        test.real->CallsNamed(
            {"DrawProceduralIndexed", "DrawProceduralIndexedIndirect", "DrawNullGeometryIndirect", "SetBufferName"}));
    // Deleted after the comparison, because realBuffer is read from the client's object. The
    // Sync() that follows lets the deletion run while the client still exists.
    client.DeleteBuffer(indices);
    test.Sync();
}
} // namespace
