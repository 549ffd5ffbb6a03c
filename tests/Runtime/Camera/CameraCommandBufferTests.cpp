/*
 * Runs command buffers attached to a camera and to a light, and checks their order, their
 * temporaries and their reference counts. Each test buffer holds a plug-in event that appends to
 * s_Events, and the stub render loop appends to the same list, so one vector shows the order in
 * which everything ran. The fixture sets up the render texture manager before each test and keeps
 * one reference to each buffer, which it gives up in TearDown before the manager goes.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderEventsContext.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Graphics/CommandStreamWriter.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// At namespace scope because the plug-in callback is a plain function and is handed a null data
// pointer, so it has no other way to reach the test. SetUp clears it, so nothing carries over
// between tests.
std::vector<std::string> s_Events;

void RecordEvent(int32_t eventID, void*)
{
    s_Events.push_back("buffer " + std::to_string(eventID));
}

// Draws nothing: the camera's render around it is what is looked at.
class NoLoop : public Camera::PerformRenderFunction
{
public:
    void operator()(Camera*, int32_t, CameraCullingResult*) override { s_Events.push_back("render loop"); }
};

// Cameras with command buffers on the recording device, with the pool.
class CameraCommandBufferTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        InstallCameraRenderSteps();
        // The capabilities are a global object: what is changed here lasts until TearDown assigns
        // a default GraphicsCaps.
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        // The owner map comes before the manager, and TearDown takes the two down in the reverse
        // order.
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        s_Events.clear();
    }
    void TearDown() override
    {
        // Gives up the reference that Create returned. A buffer still attached to a camera has a
        // second one and lives until the camera lets go.
        for (RenderingCommandBuffer* buffer : m_Buffers)
            buffer->Release();
        // No texture may stay active once the manager is destroyed.
        RenderTexture::SetActive(nullptr);
        DestroyRenderTextureManager();
        RenderTexture::CleanupSurfaceOwnerMap();
        SetCameraRenderHooks(CameraRenderHooks());
        CameraTest::TearDown();
        GetGraphicsCaps() = GraphicsCaps();
    }

    // A buffer that reports its event through a plug-in event, and takes a
    // temporary texture when asked.
    RenderingCommandBuffer& EventBuffer(int32_t event, bool temporary = false)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer, "camera events");
        // The returned reference stays valid for the whole test, whatever the camera or light does
        // with the buffer, because this entry keeps its reference until TearDown.
        m_Buffers.push_back(buffer);
        CommandStreamWriter writer(*buffer);
        // Written ahead of the event, so by the time the event is logged the temporary has already
        // been asked for.
        if (temporary)
        {
            RenderTextureDesc desc;
            desc.width = desc.height = 8;
            desc.depthFormat = kDepthFormatNone;
            FastPropertyName name;
            name.Init("_CameraEventTemporary");
            writer.GetTemporary(name.index, desc);
        }
        // The command is written field by field: the callback, the event number, then the data
        // pointer.
        writer.Kind(kRenderCommandIssuePluginEventAndData).Pointer(reinterpret_cast<void*>(&RecordEvent));
        writer.Word(event).Pointer(nullptr);
        return *buffer;
    }

    RecordingGfxDevice m_Device;
    // Declared after m_Device, so it is destroyed first and the device outlives its installation.
    ScopedGfxDevice m_Installed{&m_Device};
    std::vector<RenderingCommandBuffer*> m_Buffers;
};

// The buffers are added for events 20, 23 and 24 but run as 23, 24, 20, all after the render loop,
// so neither the event number nor the order of adding decides when a buffer runs.
TEST_F(CameraCommandBufferTest, ARenderRunsTheCamerasEventsAndReleasesTheirAndItsLightsTemporaries)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    RenderEventsContext& events = camera.GetRenderEvents();
    // With 25 events the valid numbers are 0 to 24, so 24 below is the last one.
    ASSERT_EQ(events.GetEventCount(), 25);
    RenderingCommandBuffer& last = EventBuffer(20, true);
    events.AddCommandBuffer(20, &last, ~0u);
    events.AddCommandBuffer(23, &EventBuffer(23), ~0u);
    events.AddCommandBuffer(24, &EventBuffer(24), ~0u);

    // A light in view whose buffer holds a temporary from an earlier run.
    CreateLightManager();
    {
        // The inner block ends the light's life before DestroyLightManager is called. With a range
        // of 5 at the origin it spans depths 5 to 15 in front of the camera at z -10.
        Light light(kMemDefault, -7, nullptr);
        SharedLightData& data = light.GetWritableLightData();
        data.type = kLightPoint;
        data.range = 5.0f;
        data.localToWorld.SetTranslate(Vector3f(0.0f, 0.0f, 0.0f));
        // The two matrices are set separately, so the inverse has to be worked out again whenever
        // localToWorld changes, and before Precalc.
        Matrix4x4f::InvertAffine(data.localToWorld, data.worldToLocal);
        light.Precalc();
        RenderingCommandBuffer& shadow = EventBuffer(0, true);
        light.GetWritableLightData().commandBuffers.AddCommandBuffer(0, &shadow, ~0u);
        light.SetEnabled(true);
        ShaderPassContext context;
        RenderNodeQueue queue(kMemRenderer);
        // Run by hand, so the light's buffer already holds its temporary when the camera starts to
        // render.
        light.GetLightData().commandBuffers.GetCommandBuffer(0, 0)->Execute(context, queue);
        RenderingCommandBuffer& lightBuffer = *light.GetLightData().commandBuffers.GetCommandBuffer(0, 0);
        ASSERT_EQ(lightBuffer.GetTemporaryCount(), 1u);
        // Taken after the run by hand, so the count includes the light's temporary.
        const size_t inUse = GetRenderTextureManager().GetInUseCount();
        // Drops the "buffer 0" that the run by hand logged. It is not expected again below: the
        // render releases the light's temporary without running its buffer.
        s_Events.clear();

        NoLoop loop;
        camera.StandaloneRender(0, nullptr, core::string(), loop);
        EXPECT_EQ(s_Events, (std::vector<std::string>{"render loop", "buffer 23", "buffer 24", "buffer 20"}));
        EXPECT_EQ(last.GetTemporaryCount(), 0u);
        EXPECT_FALSE(last.IsExecutionSetUp());
        EXPECT_EQ(lightBuffer.GetTemporaryCount(), 0u) << "the culled light's buffers too";
        // The render takes one texture for event 20 and gives it back, and gives back the light's
        // as well: +1 - 1 - 1 leaves one fewer than before.
        EXPECT_EQ(GetRenderTextureManager().GetInUseCount(), inUse - 1);
        light.SetEnabled(false);
    }
    DestroyLightManager();
}

TEST_F(CameraCommandBufferTest, StacksKnowTheirCamerasBuffersAndACameraDropsThemWhenDestroyed)
{
    Camera& plain = MakeCamera("plain");
    Camera& buffered = MakeCamera("buffered");
    buffered.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    RenderingCommandBuffer& buffer = EventBuffer(10);
    buffered.GetRenderEvents().AddCommandBuffer(10, &buffer, ~0u);
    // One reference is the fixture's, the other the camera's.
    EXPECT_EQ(buffer.GetRefCount(), 2);

    dynamic_array<Camera*> cameras(kMemTempAlloc);
    cameras.push_back(&plain);
    cameras.push_back(&buffered);
    std::vector<CameraStack> stacks;
    BuildCameraStacks(cameras, stacks);
    ASSERT_EQ(stacks.size(), 2u);
    EXPECT_FALSE(stacks[0].hasCommandBuffers);
    EXPECT_TRUE(stacks[1].hasCommandBuffers);
    {
        // A state made for one camera alone has to carry the same flag as the stacks built from a
        // list.
        SingleCameraStackScope single(buffered);
        EXPECT_TRUE(single.GetState().hasCommandBuffers);
    }

    // The camera goes with its object and drops its reference. The one left is the fixture's,
    // which is why the buffer can still be read here.
    DestroyObjectChecked(buffered.GetGameObjectPtr());
    EXPECT_EQ(buffer.GetRefCount(), 1);
}
} // namespace
