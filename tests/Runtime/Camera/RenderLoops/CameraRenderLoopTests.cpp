/*
 * Replaces the passes of the camera render loop with hooks that write a line into the recording
 * device's call list, so device calls and passes form one ordered trace. The fixture sets up a
 * camera, a loop holder and cull data with a single opaque node; Dispatch prepares a context,
 * renders along a given path, filters the trace and releases the context. The tests compare whole
 * traces for the forward and deferred paths and check that wireframe and fog are put back, also
 * after an exception. The last test follows the reference counts of the context and the cull data
 * it holds.
 */
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The hooks capture nothing, so they reach the device and the two switches through these globals.
// SetUp sets them for each test, and the device must be set before a hook runs because Note does
// not check it.
RecordingGfxDevice* s_Device = nullptr;
bool s_Fog = true;
bool s_ThrowInForward = false;

void Note(const std::string& text)
{
    s_Device->calls.push_back(text);
}

std::string Bit(bool value)
{
    return value ? "1" : "0";
}

// Builds hooks that leave both deferred entries unset. A test that wants a deferred loop adds it
// to the returned value and installs the result again.
RenderLoopHooks TraceHooks()
{
    RenderLoopHooks hooks;
    hooks.forward = [](CameraLoopContext&, const RenderObjectRecordList& records, bool opaque, bool batching,
                       bool clear, uint32_t flags)
    {
        Note(std::string("forward ") + (opaque ? "opaque " : "transparent ") + std::to_string(records.size()) +
             " batching " + Bit(batching) + " clear " + Bit(clear) + " flags " + std::to_string(flags));
        if (s_ThrowInForward)
        {
            // Wireframe is changed just before the throw, so the test can tell a restored state
            // from one that was simply left alone.
            s_Device->SetWireframe(false);
            throw std::runtime_error("loop failed");
        }
    };
    hooks.motionVectors = [](CameraLoopContext&) { Note("motion vectors"); };
    hooks.forwardIntoDepthTextures = [](CameraLoopContext&, const RenderObjectRecordList& records,
                                        const DeferredPassOutput& textures, bool skipDepth, bool afterOpaque)
    {
        Note("depth textures " + std::to_string(records.size()) + " made " + Bit(textures.madeDepth) + " skip " +
             Bit(skipDepth) + " after " + Bit(afterOpaque));
    };
    hooks.skybox = [](Camera&) { Note("skybox"); };
    hooks.imageEffects = [](Camera&, bool opaqueStage)
    {
        Note(std::string("image effects ") + (opaqueStage ? "opaque" : "final") + " stereo " +
             std::to_string(GetRenderTextureManagerStereoMode()));
    };
    hooks.cameraEvent = [](Camera&, int event, ShaderPassContext&, void*) { Note("event " + std::to_string(event)); };
    hooks.getFog = [] { return s_Fog; };
    hooks.setFog = [](bool enabled)
    {
        s_Fog = enabled;
        Note("fog " + Bit(enabled));
    };
    return hooks;
}

// Doubling the list makes the later forward pass tell where its objects came from: one opaque node
// turns into a count of 2, while the untouched opaque list would show 1. Setting madeDepth shows
// up as "made 1" in the depth texture lines.
void Deferred(const char* name, CameraLoopContext& context, RenderObjectRecordList& opaque,
              RenderObjectRecordList& leftovers, DeferredPassOutput& output)
{
    Note(std::string(name) + " " + std::to_string(opaque.size()));
    // Everything it was given, twice over, is left for the forward loop.
    for (int i = 0; i < 2; ++i)
        leftovers.insert(leftovers.end(), opaque.begin(), opaque.end());
    output.madeDepth = true;
    EXPECT_EQ(&context.opaque, &opaque);
}

class CameraRenderLoopTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        s_Device = &device;
        s_Fog = true;
        s_ThrowInForward = false;
        settings = NewTestObject<PlayerSettings>();
        SetGameManager(kManagerPlayerSettings, settings);
        camera = &MakeCamera();
        holder = CameraRenderLoop::Create(*camera);
        shader = NewTestObject<Shader>();
        material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        material->shader = shader;
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        // One opaque node in front of the camera.
        slot = RenderNodeMaterial{material, -1};
        data->nodeQueue.Reset(1);
        RenderNode& node = data->nodeQueue.GetNodes()[0];
        // The node's memory is cleared as raw bytes first, so fields that are not set below are
        // zero. The sorting group then gets its "none" value shifted above the low 12 bits.
        std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
        node.rendererData.sortingGroup = kNoSortingGroup << 12;
        // The node points at the fixture's own slot and does not own it, so the slot has to stay
        // in place while the cull data is in use.
        node.materials = &slot;
        node.materialCount = 1;
        cull.cullRenderData = data;
        SetRenderLoopHooks(TraceHooks());
    }
    void TearDown() override
    {
        // The tracing hooks go first because they write through s_Device, which is cleared further
        // down. The holder is destroyed before the fixture drops its own references to the cull
        // data and material, and the settings are unregistered before they are destroyed.
        SetRenderLoopHooks(RenderLoopHooks());
        CameraRenderLoop::Destroy(holder);
        data->Release();
        material->Release();
        DestroySingleObject(shader);
        SetGameManager(kManagerPlayerSettings, nullptr);
        DestroySingleObject(settings);
        s_Device = nullptr;
        CameraTest::TearDown();
    }

    // The dispatch's device calls and steps, in order; matrices by name only.
    std::vector<std::string> Dispatch(int32_t renderPath)
    {
        CameraRenderLoop::PrepareContext(camera, data, holder);
        // Cleared after the preparation, so the trace holds just what Render did.
        device.calls.clear();
        CameraRenderLoop::Render(holder, renderPath, cull, nullptr, false);
        std::vector<std::string> trace;
        for (const std::string& call : device.calls)
        {
            // The name is the text up to the first space. Matrix calls are cut down to it so that
            // traces do not depend on the numbers, while a line such as "forward opaque 1 ..." is
            // kept whole. The calculated device projection is dropped.
            const std::string name = call.substr(0, call.find(' '));
            if (name == "SetProjectionMatrix" || name == "SetViewMatrix")
                trace.push_back(name);
            else if (name != "CalculateDeviceProjectionMatrix")
                trace.push_back(call);
        }
        CameraRenderLoop::ReleaseContext(holder);
        return trace;
    }

    static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;
        for (const std::vector<std::string>& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    RecordingGfxDevice device;
    // Declared after the device because it takes its address. Members are destroyed in reverse
    // order, so the device is uninstalled before it goes away.
    ScopedGfxDevice installed{&device};
    PlayerSettings* settings = nullptr;
    Camera* camera = nullptr;
    CameraRenderLoop* holder = nullptr;
    Shader* shader = nullptr;
    SharedMaterialData* material = nullptr;
    RenderNodeMaterial slot{};
    CullRenderData* data = nullptr;
    CullResults cull;
};

// What follows the opaque objects on each path. The camera's matrices are set again after the
// opaque image effects and before the transparent objects, and the transparent list is empty
// because the fixture has one opaque node.
const std::vector<std::string> kAfterOpaque = {
    "skybox",
    "motion vectors",
    "event 12",
    "image effects opaque stereo 0",
    "event 13",
    "SetProjectionMatrix",
    "SetViewMatrix",
    "forward transparent 0 batching 1 clear 0 flags 0",
    "depth textures 0 made 0 skip 0 after 0",
};
} // namespace

TEST_F(CameraRenderLoopTest, AForwardDispatchRunsThePassesInOrderAndPutsTheWireframeBack)
{
    device.SetWireframe(true);
    const std::vector<std::string> expected = Join(
        {{"GetWireframe", "SetSRGBWrite " + gfxrecord::Format(false), "forward opaque 1 batching 1 clear 1 flags 0"},
         kAfterOpaque,
         {"SetProjectionMatrix", "SetViewMatrix", "SetWireframe " + gfxrecord::Format(true)}});
    EXPECT_EQ(expected, Dispatch(1));
    // Path 1 is the forward path, and numbers other than the deferred 2 and 3 end up there too,
    // including a negative one. The equal traces also show that wireframe was put back to true
    // after the previous dispatch.
    for (int32_t path : {0, 4, -1})
    {
        const std::vector<std::string> trace = Dispatch(path);
        EXPECT_EQ(expected, trace) << "path " << path << " is forward";
    }
}

TEST_F(CameraRenderLoopTest, SRGBWritesFollowTheColourSpace)
{
    for (int32_t space : {1, 0})
    {
        settings->SetActiveColorSpace(space);
        const std::vector<std::string> trace = Dispatch(1);
        ASSERT_GE(trace.size(), 2u);
        // Entry 0 is the wireframe query and entry 1 the sRGB switch, true for space 1 and false
        // for 0. Changing the space between dispatches shows that it is read anew each time.
        EXPECT_EQ("SetSRGBWrite " + gfxrecord::Format(space == 1), trace[1]);
    }
}

TEST_F(CameraRenderLoopTest, TheViewAndProjectionAreTheCamerasAroundTheTransparentObjects)
{
    CameraRenderLoop::PrepareContext(camera, data, holder);
    device.calls.clear();
    CameraRenderLoop::Render(holder, 1, cull, nullptr, false);
    const std::vector<std::string> matrices = device.CallsNamed({"SetProjectionMatrix", "SetViewMatrix"});
    const std::string projection = gfxrecord::Call("SetProjectionMatrix", camera->GetProjectionMatrix());
    const std::string view = gfxrecord::Call("SetViewMatrix", camera->GetWorldToCameraMatrix());
    // Render is called directly here because Dispatch strips the matrix values. The first pair
    // precedes the transparent objects and the second closes the dispatch.
    EXPECT_EQ((std::vector<std::string>{projection, view, projection, view}), matrices);
    CameraRenderLoop::ReleaseContext(holder);
}

TEST_F(CameraRenderLoopTest, ALoopThatThrowsStillLeavesTheWireframeAsItWas)
{
    RenderLoopHooks hooks = TraceHooks();
    hooks.deferredShading = [](CameraLoopContext& c, RenderObjectRecordList& o, RenderObjectRecordList& l,
                               DeferredPassOutput& out) { Deferred("deferred shading", c, o, l, out); };
    SetRenderLoopHooks(hooks);
    device.SetWireframe(true);
    s_ThrowInForward = true;
    CameraRenderLoop::PrepareContext(camera, data, holder);
    // The deferred hook leaves two objects, fog is turned off for them, and the forward hook then
    // throws. Both states must therefore be restored while the exception unwinds. The context is
    // released by hand below, since Dispatch would not get that far.
    EXPECT_THROW(CameraRenderLoop::Render(holder, 3, cull, nullptr, false), std::runtime_error);
    EXPECT_TRUE(device.GetWireframe());
    EXPECT_TRUE(s_Fog) << "and the fog is back on";
    CameraRenderLoop::ReleaseContext(holder);
}

TEST_F(CameraRenderLoopTest, DeferredPathsDrawTheirLeftoversForwardWithFogOffOnlyForDeferredShading)
{
    RenderLoopHooks hooks = TraceHooks();
    hooks.deferredShading = [](CameraLoopContext& c, RenderObjectRecordList& o, RenderObjectRecordList& l,
                               DeferredPassOutput& out) { Deferred("deferred shading", c, o, l, out); };
    hooks.legacyDeferred = [](CameraLoopContext& c, RenderObjectRecordList& o, RenderObjectRecordList& l,
                              DeferredPassOutput& out) { Deferred("legacy deferred", c, o, l, out); };
    SetRenderLoopHooks(hooks);
    const std::vector<std::string> leftovers = {"forward opaque 2 batching 0 clear 0 flags 128",
                                                "depth textures 2 made 1 skip 1 after 1"};
    std::vector<std::string> afterOpaque = kAfterOpaque;
    // Only the "made" bit differs from the forward trace, because the deferred hook reported that
    // it had made the depth texture.
    afterOpaque.back() = "depth textures 0 made 1 skip 0 after 0";
    const std::vector<std::string> tail = {"SetProjectionMatrix", "SetViewMatrix",
                                           "SetWireframe " + gfxrecord::Format(false)};
    const std::vector<std::string> head = {"GetWireframe", "SetSRGBWrite " + gfxrecord::Format(false)};
    EXPECT_EQ(Join({head, {"deferred shading 1", "fog 0"}, leftovers, {"fog 1"}, afterOpaque, tail}), Dispatch(3));
    EXPECT_TRUE(s_Fog);
    EXPECT_EQ(Join({head, {"legacy deferred 1"}, leftovers, afterOpaque, tail}), Dispatch(2));

    s_Fog = false;
    // Fog is restored to the value found, not simply switched on: it was 0, so the trace has "fog
    // 0" both before and after the leftovers.
    EXPECT_EQ(Join({head, {"deferred shading 1", "fog 0"}, leftovers, {"fog 0"}, afterOpaque, tail}), Dispatch(3))
        << "fog that was off stays off";
}

TEST_F(CameraRenderLoopTest, WithoutADeferredLoopTheWholeOpaqueListIsDrawnForwardAndThatIsSaidOnce)
{
    LogCapture log;
    const std::vector<std::string> head = {"GetWireframe", "SetSRGBWrite " + gfxrecord::Format(false)};
    const std::vector<std::string> tail = {"SetProjectionMatrix", "SetViewMatrix",
                                           "SetWireframe " + gfxrecord::Format(false)};
    EXPECT_EQ(Join({head,
                    {"fog 0", "forward opaque 1 batching 0 clear 0 flags 128", "depth textures 1 made 0 skip 1 after 1",
                     "fog 1"},
                    kAfterOpaque,
                    tail}),
              Dispatch(3));
    EXPECT_EQ(Join({head,
                    {"forward opaque 1 batching 0 clear 0 flags 128", "depth textures 1 made 0 skip 1 after 1"},
                    kAfterOpaque,
                    tail}),
              Dispatch(2));
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("deferred render paths are not available")) << text;
    // The first and last position are the same only if the message occurs once. The check above
    // rules out the case where both searches find nothing.
    EXPECT_EQ(text.find("deferred render paths"), text.rfind("deferred render paths")) << text;
}

TEST_F(CameraRenderLoopTest, TheContextOutlivesTheHolderWhileAScratchHoldsItAndTheLastReleaseFreesIt)
{
    CameraRenderLoop::PrepareContext(camera, data, holder);
    CameraLoopContext* context = holder->GetContext();
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(1, context->refCount.load());
    EXPECT_EQ(2, data->GetRefCount()) << "the context holds the cull data";
    EXPECT_EQ(&data->nodeQueue, context->nodeQueue);
    EXPECT_EQ(holder, context->holder);
    EXPECT_EQ(kMemTempJobAlloc, context->label);
    EXPECT_TRUE(context->opaque.empty() && context->transparent.empty());

    // A job scratch's reference, dropped on the render thread after the holder let go.
    context->AddRef();
    CameraRenderLoop::ReleaseContext(holder);
    EXPECT_EQ(nullptr, holder->GetContext());
    EXPECT_EQ(2, data->GetRefCount()) << "still alive";
    std::thread renderThread([context] { CameraLoopContext::Release(context); });
    // Joining first makes sure the release has finished before the count is read.
    renderThread.join();
    EXPECT_EQ(1, data->GetRefCount()) << "the last release destroyed it";

    // A second release without a context must be harmless and leave the holder empty.
    CameraRenderLoop::ReleaseContext(holder);
    EXPECT_EQ(nullptr, holder->GetContext());
    LogCapture log;
    CameraRenderLoop::Render(holder, 1, cull, nullptr, false);
    EXPECT_NE(std::string::npos, log.Text().find("context was not prepared")) << "no context: reported, nothing drawn";
}
