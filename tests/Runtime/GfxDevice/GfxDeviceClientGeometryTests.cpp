/*
 * Drives the client device's immediate-mode, geometry, render-target, statistics and label calls
 * and compares them with what the recording device behind it received. A test builds a TestClient
 * with or without a render thread, calls the client, then calls Sync, because behind a render
 * thread the recorded calls are complete only after that. Tests that compare recorded calls often
 * Sync and clear the list first, so that start-up calls don't count. The fixtures derive from
 * ClientImmediateTest and share its script and device factories. Where threading should not change
 * the result, one body runs in both modes and branches only where the modes differ.
 */
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/SharedTextureData.h"

#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using gfxrecord::Call;

// Base of the fixtures below: one fixed immediate-mode sequence and a filter for its recorded
// calls, so a direct and a threaded run can be compared string by string.
class ClientImmediateTest : public ClientTestBase
{
protected:
    static void Script(GfxDevice& device)
    {
        // The colour is set both before and inside the batch, so the recorded list begins with a
        // call that precedes ImmediateBegin.
        device.ImmediateColor(0.25f, 0.5f, 0.75f, 1.0f);
        // The mask 0x5 has to come out again as the channelMask of the resulting draw.
        device.ImmediateBegin(kPrimitiveTriangles, 0x5);
        device.ImmediateColor(0.25f, 0.5f, 0.75f, 1.0f);
        device.ImmediateNormal(0, 1, 0);
        device.ImmediateTexCoordAll(1, 2, 3);
        device.ImmediateTexCoord(3, 4, 5, 6);
        // A unit of -1 must reach the real device unchanged; the replay test looks for it at index
        // 6 of the recorded calls.
        device.ImmediateTexCoord(-1, 4, 5, 6);
        for (int i = 0; i < 3; ++i)
            device.ImmediateVertex(float(i), 0.5f, -1.0f);
        device.ImmediateEnd();
    }

    // Keeps only the immediate-mode calls, so ownership exchanges and other traffic that exist in
    // just one of the modes can't upset the comparison.
    static std::vector<std::string> ImmediateCalls(const ThreadedTestDevice& device)
    {
        return device.CallsNamed({"ImmediateVertex", "ImmediateNormal", "ImmediateColor", "ImmediateTexCoordAll",
                                  "ImmediateTexCoord", "ImmediateBegin", "ImmediateEnd"});
    }

    // As a fixture member it is built before the test body runs and destroyed after it, so it
    // outlives every TestClient the body creates.
    ScopedTestDeviceFactories factories;
};

// Behind a render thread the calls arrive in order with their values, and the
// real device's own immediate mode draws them as a direct device would.
TEST_F(ClientImmediateTest, ImmediateCommandsReplayIntoTheSameCalls)
{
    // Declared before the clients, so it is destroyed after them and still exists while they shut
    // down.
    HangGuard guard;
    std::vector<std::string> direct;
    std::vector<uint32_t> directVertices;
    {
        // The direct run supplies the expected values. Its client ends with this scope, before the
        // threaded one is created, which is why the calls and vertex counts are copied out into
        // locals.
        TestClient test(false);
        ASSERT_NE(test.real, nullptr);
        test.real->shaderActive[1] = true;
        Script(*test.client);
        // Read without a Sync: with no render thread the calls have already reached the real
        // device when Script returns.
        direct = ImmediateCalls(*test.real);
        for (const RecordingThreadableGfxDevice::RecordedDraw& draw : test.real->draws)
            directVertices.push_back(draw.ranges[0].vertexCount);
    }
    // Two colours, begin, normal, three texture coordinate calls, three vertices and end make 11;
    // an empty or partial recording would otherwise match an equally broken threaded run.
    ASSERT_EQ(direct.size(), 11u);
    EXPECT_EQ(direct.front(), Call("ImmediateColor", 0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(direct[1], Call("ImmediateBegin", kPrimitiveTriangles, 5u));
    EXPECT_EQ(direct[6], Call("ImmediateTexCoord", -1, 4.0f, 5.0f, 6.0f));
    EXPECT_EQ(directVertices, (std::vector<uint32_t>{3}));

    TestClient test(true);
    ASSERT_NE(test.real, nullptr);
    test.real->shaderActive[1] = true;
    Script(*test.client);
    test.Sync();
    // Compares the whole list, so a lost, repeated, reordered or altered call fails here.
    EXPECT_EQ(ImmediateCalls(*test.real), direct);
    ASSERT_EQ(test.real->draws.size(), 1u);
    EXPECT_EQ(test.real->draws[0].ranges[0].vertexCount, 3u);
    EXPECT_EQ(test.real->draws[0].channelMask, 0x5u);
}
} // namespace

namespace
{
// Notes the thread its destructor runs on, which shows where the last reference was dropped. The
// id it points to must outlive the object.
struct ReleasedObject : SharedGfxObject
{
    explicit ReleasedObject(std::thread::id* where) : SharedGfxObject(kMemGfxDevice), destroyedOn(where) {}
    ~ReleasedObject() override { *destroyedOn = std::this_thread::get_id(); }
    std::thread::id* destroyedOn;
};

class ClientGeometryTest : public ClientImmediateTest
{
};

// Sends each geometry command once through the client and checks its arguments, its order and the
// thread that destroys released objects.
TEST_F(ClientGeometryTest, GeometryCommandsReplayOnTheRenderThread)
{
    HangGuard guard;
    TestClient test(true);
    ASSERT_NE(test.real, nullptr);
    test.Sync();
    test.real->calls.clear();

    // Handles live in the client's pool; only valid ones go to the render thread.
    HandleAllocator& handles = test.client->GetGeometryJobHandles();
    const GeometryJobHandle handle = handles.Allocate();
    test.client->EndGeometryJob(handle);
    // Ends the same handle a second time on purpose: the client has to cope with a handle that is
    // no longer valid.
    test.client->EndGeometryJob(handle);
    // Checked without a Sync, because the handle becomes invalid in the client during the call and
    // not when the render thread gets to it.
    EXPECT_FALSE(handles.IsValid(handle));
    const GeometryJobHandle other = handles.Allocate();
    test.client->EndAllGeometryJobs();
    EXPECT_FALSE(handles.IsValid(other));

    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    VertexBufferData vertices;
    vertices.vertexCount = 4;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // The real device is expected to see this very index pointer, so the array has to stay alive
    // until the Sync below.
    test.client->DynamicBatchMesh(matrix, vertices, 2, 4, indices, 6, 7, 8);
    test.client->EndDynamicBatch(3);
    test.client->AddBatchingStats();
    test.client->EndDynamicVBOFrame(41);

    std::thread::id destroyedOn;
    ReleasedObject* object = CORVA_NEW(ReleasedObject, kMemGfxDevice)(&destroyedOn);
    // Hands over the test's reference. From here on the object may be gone at any moment, so later
    // lines compare only its address.
    test.client->ReleaseSharedObject(object);
    SharedDataBlock* block = CORVA_NEW(SharedDataBlock, kMemGfxDevice)(kMemGfxDevice);
    block->data.resize(32);
    test.client->ReleaseSharedBlock(block);
    test.Sync();

    // Both checks are needed: a default id means the destructor never ran, and it would also
    // differ from this thread's id, so the second check alone would pass for an object that was
    // never destroyed.
    EXPECT_NE(destroyedOn, std::thread::id());
    EXPECT_NE(destroyedOn, std::this_thread::get_id());
    const std::vector<std::string> batch = test.real->CallsNamed({"DynamicBatchMesh"});
    ASSERT_EQ(batch.size(), 1u);
    // With an empty name Call yields just the argument text. It is matched against the end of the
    // recorded string, which leaves out the matrix and vertex data in front and checks the last
    // six arguments.
    const std::string tail = Call("", 2u, 4u, static_cast<const uint16_t*>(indices), 6u, 7u, 8u);
    EXPECT_EQ(batch[0].substr(batch[0].size() - tail.size()), tail);
    EXPECT_EQ(
        test.real->CallsNamed(
            {"EndDynamicBatch", "AddBatchingStats", "EndDynamicVBOFrame", "ReleaseSharedObject", "ReleaseSharedBlock"}),
        (std::vector<std::string>{Call("EndDynamicBatch", 3), Call("AddBatchingStats"), Call("EndDynamicVBOFrame", 41u),
                                  Call("ReleaseSharedObject", object), Call("ReleaseSharedBlock", block)}));
}
} // namespace

namespace
{
// Mesh and texture pixel records may still be read by commands before their
// release: behind a render thread the release comes after them, on either path.
TEST_F(ClientGeometryTest, MeshAndTextureDataReleasesFollowTheCommandsBeforeThem)
{
    HangGuard guard;
    for (const bool threaded : {true, false})
    {
        SCOPED_TRACE(threaded);
        TestClient test(threaded);
        ASSERT_NE(test.real, nullptr);
        test.Sync();
        test.real->calls.clear();
        SharedMeshData* mesh = SharedMeshData::Create(kMemGfxDevice);
        mesh->m_IndexBuffer.resize(64);
        // Takes a second reference, so the first release leaves the object alive and its count can
        // still be read: 2 drops to 1.
        mesh->AddRef();
        SharedTextureData* pixels = CORVA_NEW(SharedTextureData, kMemGfxDevice)(kMemGfxDevice, 4, 4, kTexFormatRGBA32,
                                                                                64, 1, 0, SharedTextureData::kAllocate);
        pixels->AddRef();

        // A marker command: it must be recorded ahead of both releases.
        test.client->AddBatchingStats();
        test.client->ReleaseSharedMeshData(mesh);
        test.client->ReleaseSharedTextureData(pixels);
        test.Sync();
        EXPECT_EQ(test.real->CallsNamed({"AddBatchingStats", "ReleaseSharedMeshData", "ReleaseSharedTextureData"}),
                  (std::vector<std::string>{Call("AddBatchingStats"), Call("ReleaseSharedMeshData", mesh),
                                            Call("ReleaseSharedTextureData", pixels)}));
        // Read only after the Sync, since behind a render thread the reference is dropped there
        // and an earlier read could still see 2.
        EXPECT_EQ(mesh->GetRefCount(), 1);
        EXPECT_EQ(pixels->GetRefCount(), 1);
        // The last references go the same way (the leak check sees them otherwise).
        test.client->ReleaseSharedMeshData(mesh);
        test.client->ReleaseSharedTextureData(pixels);
        test.Sync();
    }
}

// With a render thread these commands go to it even while this thread holds
// the device: they run there once it has the device back, in their order.
TEST_F(ClientGeometryTest, WithARenderThreadTheCommandsGoToItAlsoWhileTheDeviceIsHeld)
{
    HangGuard guard;
    TestClient test(true);
    test.Sync();
    test.real->calls.clear();
    // Holds a single reference, so the release below drops the last one; afterwards only the
    // pointer value is compared.
    SharedMeshData* mesh = SharedMeshData::Create(kMemGfxDevice);
    test.client->AcquireThreadOwnership();
    // The ring's write position shows whether the commands were queued: it must have grown
    // although this thread holds the device.
    const uint32_t before = test.client->GetRingStream().GetWritePosition();
    test.client->AddBatchingStats();
    test.client->EndDynamicBatch(0);
    // No handles are allocated here, and the call is left out of the recorded names checked below.
    test.client->EndAllGeometryJobs();
    test.client->EndDynamicVBOFrame(7);
    test.client->ReleaseSharedMeshData(mesh);
    EXPECT_GT(test.client->GetRingStream().GetWritePosition(), before);
    // Nothing may have run yet: a command executed directly on this thread would already be in the
    // list.
    EXPECT_TRUE(
        test.real->CallsNamed({"AddBatchingStats", "EndDynamicBatch", "EndDynamicVBOFrame", "ReleaseSharedMeshData"})
            .empty());
    // The device must go back before the queued commands can run; the Sync then waits for them.
    test.client->ReleaseThreadOwnership();
    test.Sync();
    EXPECT_EQ(
        (std::vector<std::string>{Call("AddBatchingStats"), Call("EndDynamicBatch", 0), Call("EndDynamicVBOFrame", 7u),
                                  Call("ReleaseSharedMeshData", mesh)}),
        test.real->CallsNamed({"AddBatchingStats", "EndDynamicBatch", "EndDynamicVBOFrame", "ReleaseSharedMeshData"}));
}

// What the client's own draws render into, for the resolve decisions: only
// while the frame is timed.
class ClientDrawMarksTest : public ClientImmediateTest
{
protected:
    // Valid only for surfaces that really are ClientRenderSurface objects, as the cast is
    // unchecked. The test below sees 0 on a fresh target, 2 after a timed draw and 3 once a drawn
    // target has been unbound.
    static uint32_t Usage(RenderSurface* surface) { return static_cast<ClientRenderSurface*>(surface)->usageState; }
    static GfxRenderTargetSetup BackBuffer(GfxDevice& device)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = device.GetBackBufferColorSurface();
        setup.depth = device.GetBackBufferDepthSurface();
        setup.colorCount = 1;
        return setup;
    }
};

// Walks one pair of back buffer surfaces through drawing, unbinding, an untimed stretch and a new
// timed frame; each step relies on the state left by the one before.
TEST_F(ClientDrawMarksTest, DrawsMarkTheBoundTargetsAndUnbindingMarksThemReplaced)
{
    TestClient test(false);
    ASSERT_NE(test.real, nullptr);
    test.real->shaderActive[1] = true;
    GfxDeviceClient& client = *test.client;
    RenderSurface* color = client.GetBackBufferColorSurface();
    RenderSurface* depth = client.GetBackBufferDepthSurface();
    // One colour target counts as bound before any SetRenderTargets call.
    EXPECT_EQ(client.GetBoundColorCount(), 1);

    client.SetRenderTargets(BackBuffer(client));
    // Frame timing has not begun, so this draw leaves both surfaces at 0.
    client.BeforeDrawCall();
    EXPECT_EQ(Usage(color), 0u);
    EXPECT_EQ(Usage(depth), 0u);

    // An immediate batch marks them through the client's own BeforeDrawCall.
    client.BeginFrameStats();
    // The targets were bound before timing began, so marking depends on what is bound at the draw,
    // not on when it was bound.
    Script(client);
    EXPECT_EQ(Usage(color), 2u);
    EXPECT_EQ(Usage(depth), 2u);

    // Binding nothing replaces both; the slots follow the setup.
    GfxRenderTargetSetup none;
    // A default setup has no colour and no depth, so this unbinds everything: both states go from
    // 2 to 3 and the bound count drops to 0.
    client.SetRenderTargets(none);
    EXPECT_EQ(Usage(color), 3u);
    EXPECT_EQ(Usage(depth), 3u);
    EXPECT_EQ(client.GetBoundColorCount(), 0);
    EXPECT_EQ(client.GetBoundColorSurface(0), nullptr);
    EXPECT_EQ(client.GetBoundDepthSurface(), nullptr);

    // Outside the timed window nothing changes.
    client.SetRenderTargets(BackBuffer(client));
    client.EndFrameStats();
    client.BeforeDrawCall();
    // With timing ended, neither the draw above nor this unbinding may touch the marks, so both
    // stay at 3.
    client.SetRenderTargets(none);
    EXPECT_EQ(Usage(color), 3u);
    EXPECT_EQ(Usage(depth), 3u);
    // A new timed frame starts the back buffer afresh; an unused target is not marked replaced.
    client.BeginFrameStats();
    EXPECT_EQ(Usage(color), 0u);
    client.SetRenderTargets(BackBuffer(client));
    // Bound and unbound with no draw between, so the state stays 0; only a target that was drawn
    // to moves on to 3.
    client.SetRenderTargets(none);
    EXPECT_EQ(Usage(color), 0u);
    client.EndFrameStats();
}

// The size check only reports: in each case the real device must still get exactly one bind and
// the client must remember the surface.
TEST_F(ClientDrawMarksTest, MismatchedColourAndDepthSizesAreReportedAndBoundAnyway)
{
    TestClient test(false);
    ASSERT_NE(test.real, nullptr);
    ClientRenderSurface color, depth, backBuffer;
    color.colorSurface = 1;
    color.width = color.height = 256;
    // Copies the 256 by 256 colour surface, so the two differ only in the back buffer flag and the
    // last case isolates that flag.
    backBuffer = color;
    backBuffer.backBuffer = 1;
    struct Case
    {
        RenderSurface* color;
        int32_t depthWidth;
        int32_t depthHeight;
        bool reported;
    };
    // The second case differs in height alone: one unequal dimension is enough for a report.
    const Case cases[] = {{&color, 128, 128, true},
                          {&color, 256, 128, true},
                          {&color, 256, 256, false},
                          // A back buffer is never compared.
                          {&backBuffer, 128, 128, false}};
    const std::string message = "Dimensions of color surface does not match dimensions of depth surface";
    for (const Case& c : cases)
    {
        depth.width = c.depthWidth;
        depth.height = c.depthHeight;
        GfxRenderTargetSetup setup;
        setup.color[0] = c.color;
        setup.depth = &depth;
        setup.colorCount = 1;
        // Made afresh for each case, so a message from an earlier case can't be counted again.
        LogCapture capture;
        test.real->calls.clear();
        test.client->SetRenderTargets(setup);
        const std::string text = capture.Text();
        const size_t at = text.find(message);
        EXPECT_EQ(at != std::string::npos, c.reported) << text;
        if (at != std::string::npos)
        {
            EXPECT_EQ(text.find(message, at + 1), std::string::npos) << "once per call";
        }
        EXPECT_EQ(test.real->CountOf("SetRenderTargetsImpl"), 1u);
        EXPECT_EQ(test.client->GetBoundColorSurface(0), c.color);
    }
}
} // namespace

namespace
{
class ClientStatsTest : public ClientImmediateTest
{
};

TEST_F(ClientStatsTest, StatisticsAndDepthBiasGoToBothSides)
{
    HangGuard guard;
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded);
        TestClient test(threaded);
        ASSERT_NE(test.real, nullptr);
        test.Sync();
        test.real->calls.clear();
        // A reference into the client's live statistics, so the effects of RestoreStats and
        // ResetFrameStats show through it directly.
        GfxDrawCounters& own = test.client->GetFrameStats().GetDrawCounters();
        own.ownCounters[0] = 5;
        own.drawCalls = 9;
        test.client->SaveStats();
        // Changing the live value after the save proves the saved one is a separate copy: it stays
        // 5 while the live counter is 6, and restoring brings the 5 back.
        own.ownCounters[0] = 6;
        EXPECT_EQ(test.client->GetSavedStats().GetDrawCounters().ownCounters[0], 5u);
        test.client->RestoreStats();
        EXPECT_EQ(own.ownCounters[0], 5u);
        test.client->ResetFrameStats();
        EXPECT_EQ(own.ownCounters[0], 0u);
        // The client's other counters are the render side's to fill.
        EXPECT_EQ(own.drawCalls, 9);
        test.client->SetGlobalDepthBias(0.5f, -2.0f);
        // The client's cached state changes within the call; the real device's copy is checked
        // only after the Sync.
        EXPECT_EQ(test.client->GetCachedState().globalDepthBias, 0.5f);
        test.Sync();
        EXPECT_EQ(test.real->CallsNamed({"SaveStats", "RestoreStats", "ResetFrameStats", "SetGlobalDepthBias"}),
                  (std::vector<std::string>{Call("SaveStats"), Call("RestoreStats"), Call("ResetFrameStats"),
                                            Call("SetGlobalDepthBias", 0.5f, -2.0f)}));
        EXPECT_EQ(test.real->GetCachedState().globalSlopeDepthBias, -2.0f);
    }
}
// Checks that starting and ending frame timing switches capture on both devices, then checks the
// arithmetic of excluded time on a GfxDeviceStats of its own.
TEST_F(ClientStatsTest, FrameTimingRunsOnBothSides)
{
    HangGuard guard;
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded);
        TestClient test(threaded);
        ASSERT_NE(test.real, nullptr);
        test.Sync();
        test.real->calls.clear();
        test.client->BeginFrameStats();
        // The client's own capture flag flips at once, while the real device's flag needs the Sync
        // before it can be read.
        EXPECT_TRUE(test.client->GetFrameStats().IsCaptureActive());
        test.Sync();
        EXPECT_TRUE(test.real->GetFrameStats().IsCaptureActive());
        test.client->EndFrameStats();
        EXPECT_FALSE(test.client->GetFrameStats().IsCaptureActive());
        EXPECT_GE(test.client->GetFrameStats().GetAccumulatedTime(), 0.0f);
        test.Sync();
        EXPECT_FALSE(test.real->GetFrameStats().IsCaptureActive());
        // Behind a render thread the worker times the real device itself.
        if (threaded)
            EXPECT_EQ(test.real->CountOf("BeginFrameStats"), 0u);
        else
            EXPECT_EQ(test.real->CallsNamed({"BeginFrameStats", "EndFrameStats"}),
                      (std::vector<std::string>{Call("BeginFrameStats"), Call("EndFrameStats")}));
    }

    // Time spent waiting is taken out of either side's time.
    GfxDeviceStats stats;
    stats.BeginTiming();
    // Excluding 1000 from a nearly zero interval gives about -1000. The result is not clamped at
    // zero, and the bound of -999 leaves room for up to 1 of measured time.
    stats.EndRenderThreadTiming(1000.0);
    EXPECT_LT(stats.GetRenderThreadTime(), -999.0f);
    EXPECT_FALSE(stats.IsCaptureActive());
    stats.BeginTiming();
    stats.EndTiming();
    // Here the exclusion comes after timing has ended and is taken from the stored total: near 0
    // minus 500 falls below -499.
    stats.ExcludeFromAccumulatedTime(500.0);
    EXPECT_LT(stats.GetAccumulatedTime(), -499.0f);
}

// Behind a render thread the figures arrive one synchronization late; without one they arrive in
// the same call.
TEST_F(ClientStatsTest, SynchronizedStatisticsAreThoseOfThePreviousSynchronization)
{
    HangGuard guard;
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded);
        TestClient test(threaded);
        ASSERT_NE(test.real, nullptr);
        test.Sync();
        GfxDrawCounters& real = test.real->GetFrameStats().GetDrawCounters();
        real.drawCalls = 12;
        real.ownCounters[0] = 77;
        test.real->GetFrameStats().SetRenderThreadTime(0.25f);
        GfxDrawCounters& own = test.client->GetFrameStats().GetDrawCounters();
        own.ownCounters[0] = 3;
        // Threaded, this call only takes over the previous copy, still 0, and asks for a new one.
        // The Sync below lets that copy be made, and the second call then brings in the 12.
        test.client->SynchronizeStats();
        if (threaded)
        {
            // The copy the render thread has not made yet.
            EXPECT_EQ(own.drawCalls, 0);
            test.Sync();
            test.client->SynchronizeStats();
        }
        EXPECT_EQ(own.drawCalls, 12);
        EXPECT_EQ(test.client->GetFrameStats().GetRenderThreadTime(), 0.25f);
        // The client's own counters stay its own.
        EXPECT_EQ(own.ownCounters[0], 3u);
        test.Sync();
        // In neither mode is SynchronizeStats forwarded to the real device; the client gathers the
        // figures by other means.
        EXPECT_EQ(test.real->CountOf("SynchronizeStats"), 0u);
    }
}

TEST_F(ClientStatsTest, DebugLabelsTravelWithTheirBytes)
{
    HangGuard guard;
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded);
        TestClient test(threaded);
        ASSERT_NE(test.real, nullptr);
        test.Sync();
        test.real->calls.clear();
        // An invented address that serves only as an identity to compare; nothing may dereference
        // it.
        GpuProgram* program = reinterpret_cast<GpuProgram*>(uintptr_t(0x5000));
        // Names of 7, 4 and 1 bytes with their NUL: padded to 8, 4 and 4.
        test.client->SetTextureName(TextureID(7), "Bricks");
        test.client->SetGpuProgramName(program, "Lit");
        test.client->SetTextureName(TextureID(8), "");
        // A command after the labels reads right.
        test.client->SetGlobalDepthBias(1.5f, 2.5f);
        // The depth bias queued last acts as a check on the label sizes: if writer and reader
        // disagreed on the padding, its two floats would be read from the wrong place.
        test.Sync();
        EXPECT_EQ(test.real->CallsNamed({"SetTextureName", "SetGpuProgramName", "SetGlobalDepthBias"}),
                  (std::vector<std::string>{
                      Call("SetTextureName", TextureID(7), "Bricks"), Call("SetGpuProgramName", program, "Lit"),
                      Call("SetTextureName", TextureID(8), ""), Call("SetGlobalDepthBias", 1.5f, 2.5f)}));
    }
}
} // namespace
