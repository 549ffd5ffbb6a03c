/*
 * Runs the step that adds forward-rendered objects to a deferred frame's depth and depth-normals
 * textures, and checks what it binds on a recording device. The fixture builds one camera, one
 * node and three named textures; its callback turns the surfaces bound at the end of a job into
 * text such as "depth colour with target depth". Run clears the logs and makes one call, after
 * which a test compares the collected strings with its table. Graphics capabilities, the settings
 * manager and the surface owner map are shared state, so SetUp changes them before the textures
 * exist and TearDown puts them back after the textures are gone.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace forwarddepthtexturestest
{
// A camera drawing into a target texture, its render's context over one
// node, the deferred path's two textures and the graphics settings'
// depth-and-normals shader, over the recording device. Each pass shows up
// as its job, with the targets bound while it ran.
class ForwardDepthTexturesTest : public CameraTest
{
public:
    void SetUp() override
    {
        CameraTest::SetUp();
        // The capabilities are global and one table case switches a field off, so a full copy is
        // kept for TearDown to write back.
        m_SavedCaps = GetGraphicsCaps();
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        // Raised before the first MakeTexture, which expects Create to succeed for a colour format
        // and for the depth format.
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        GetGraphicsCaps().hasRenderToDepthTexture = true;
        // Comes before the textures are created; the matching clean-up in TearDown comes after
        // they are destroyed.
        RenderTexture::InitializeSurfaceOwnerMap();
        settings = NewTestObject<GraphicsSettings>();
        SetGameManager(kManagerGraphicsSettings, settings);
        depthNormalsShader = NewTestObject<Shader>();
        // The settings refer to the shader by instance ID, not by pointer. One case below sets the
        // ID to 0 to make the load fail.
        settings->m_DepthNormals.m_Shader.instanceID = depthNormalsShader->GetInstanceID();
        settings->m_DepthNormals.m_Mode = 1;

        camera = &MakeCamera();
        // The mode is a bit mask: 1 asks for depth, 2 for depth-normals, so 3 asks for both
        // stages.
        camera->SetDepthTextureMode(3);
        target = &MakeTexture("target", kRTFormatARGB32, 24);
        depth = &MakeTexture("depth", kRTFormatDepth, 24);
        // Made without a depth buffer of its own, so the depth-normals stage has to borrow one.
        // The expected strings show it borrowing the target's.
        depthNormals = &MakeTexture("depth normals", kRTFormatARGB32, 0);
        camera->SetCurrentTargetTexture(target);

        material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        material->shader = NewTestObject<Shader>();
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        slot = RenderNodeMaterial{material, -1};
        data->nodeQueue.Reset(1);
        RenderNode& node = data->nodeQueue.GetNodes()[0];
        // Gives the node fields that are not set here a known value; the cast to void tells the
        // compiler that overwriting a class type bytewise is intended.
        std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
        node.materials = &slot;
        node.materialCount = 1;
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        // Built by placement new in labelled memory, so it is given back through
        // CameraLoopContext::Release rather than by a delete.
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, camera, data, nullptr);
        // A value-initialised record has node index 0, which is the one node in the queue.
        RenderObjectRecord record{};
        list.push_back(record);

        // Reads the bound targets while the job's own binding is still in place. Reading them
        // after the call would show the camera's target instead.
        device.asyncJobFinished = [this](GfxDeviceAsyncCommand::ArgScratch&)
        {
            const GfxRenderTargetSetup& bound = device.GetBoundTargets();
            jobs.push_back(Name(bound.color[0]) + " with " + Name(bound.depth));
        };
    }
    void TearDown() override
    {
        // The callback captures this fixture, so it goes first and nothing released below can
        // still add to the job list.
        device.asyncJobFinished = nullptr;
        CameraLoopContext::Release(context);
        data->Release();
        material->Release();
        // The camera and the active-texture slot let go of the textures before the loop below
        // destroys them.
        camera->SetCurrentTargetTexture(nullptr);
        RenderTexture::SetActive(nullptr);
        for (RenderTexture* texture : textures)
            DestroySingleObject(texture);
        SetGameManager(kManagerGraphicsSettings, nullptr);
        CameraTest::TearDown();
        RenderTexture::CleanupSurfaceOwnerMap();
        GetGraphicsCaps() = m_SavedCaps;
    }

    // Creates a 64 by 32 texture and files both its surfaces by address, which is how Name later
    // turns a bound pointer into text. The depth argument only chooses between none and the 24-bit
    // format: whatever is not 0 gives 24. The fixture keeps the texture and destroys it in
    // TearDown.
    RenderTexture& MakeTexture(const char* name, int format, int depthBits)
    {
        RenderTexture* texture = NewTestObject<RenderTexture>();
        texture->Reset();
        texture->SetWidth(64);
        texture->SetHeight(32);
        texture->SetColorFormat(format);
        texture->SetDepthFormat(depthBits == 0 ? kDepthFormatNone : kDepthFormat24);
        // An EXPECT, because the fatal ASSERT form returns without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(texture->Create()) << name;
        textures.push_back(texture);
        names[texture->GetColorSurface()] = std::string(name) + " colour";
        names[texture->GetDepthSurface()] = std::string(name) + " depth";
        return *texture;
    }

    // A surface that MakeTexture did not file, null included, reads as "back buffer".
    std::string Name(const RenderSurface* surface) const
    {
        const auto found = names.find(surface);
        return found != names.end() ? found->second : "back buffer";
    }

    // Makes one call with a fresh pass context. Leaving out the records selects the fixture's
    // one-record list; a pointer to an empty list is a different case and is passed as it is.
    void Run(RenderTexture* depthTexture, RenderTexture* normals, bool madeDepth, bool skipDepth,
             const RenderObjectRecordList* records = nullptr)
    {
        // Both logs are emptied so that a table case sees just its own jobs and device calls.
        jobs.clear();
        device.calls.clear();
        ShaderPassContext passContext;
        RenderForwardObjectsIntoDepthTextures(*context, depthTexture, normals, records != nullptr ? *records : list,
                                              madeDepth, skipDepth, true, passContext);
    }

    GraphicsCaps m_SavedCaps;
    GraphicsSettings* settings = nullptr;
    Shader* depthNormalsShader = nullptr;
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    std::vector<RenderTexture*> textures;
    std::map<const RenderSurface*, std::string> names;
    SharedMaterialData* material = nullptr;
    CullRenderData* data = nullptr;
    RenderNodeMaterial slot{};
    CameraLoopContext* context = nullptr;
    RenderObjectRecordList list{kMemTempJobAlloc};
    std::vector<std::string> jobs;
    RecordingGfxDevice device;
    // Declared after the device it points to: members are destroyed in reverse order, so the
    // installation ends while the device still exists.
    ScopedGfxDevice installed{&device};
};

TEST_F(ForwardDepthTexturesTest, EachStageDrawsIntoItsTextureWithTheRightDepthAndGivesTheCameraItsTargetBack)
{
    struct Case
    {
        const char* name;
        bool madeDepth, skipDepth;
        std::vector<std::string> jobs;
    };
    // The first flag moves the depth stage from the target's depth buffer to the depth texture's
    // own; the second drops that stage. The depth-normals stage tests against the target's depth
    // in all three rows.
    const Case cases[] = {
        {"the camera's depth behind the depth texture",
         false,
         false,
         {"depth colour with target depth", "depth normals colour with target depth"}},
        {"a depth texture of the path's own",
         true,
         false,
         {"depth colour with depth depth", "depth normals colour with target depth"}},
        {"depth already added", false, true, {"depth normals colour with target depth"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Run(depth, depthNormals, c.madeDepth, c.skipDepth);
        EXPECT_EQ(c.jobs, jobs);
        EXPECT_EQ("target colour", Name(device.GetBoundTargets().color[0])) << "the camera's set-up made it active";
        EXPECT_EQ("target depth", Name(device.GetBoundTargets().depth));
        // Each stage is followed by the camera's set-up, which binds its target.
        const std::string targetBound =
            "SetRenderTargetsImpl 1 " + gfxrecord::Format(static_cast<const void*>(target->GetColorSurface()));
        // Condenses the device log to its order. A job adds "job"; a binding of the camera's
        // target adds "camera target" if the last step was a job. Bindings before the first job,
        // repeated ones and those of other surfaces leave no step.
        std::vector<std::string> steps;
        for (const std::string& call : device.CallsNamed({"ExecuteAsyncCommands", "SetRenderTargetsImpl"}))
            if (call.rfind("ExecuteAsyncCommands", 0) == 0)
                steps.push_back("job");
            else if (call.rfind(targetBound, 0) == 0 && !steps.empty() && steps.back() == "job")
                steps.push_back("camera target");
        // Two jobs must read job, camera target, job, camera target. Restoring the target just
        // once at the end would give job, job, camera target and fail.
        std::vector<std::string> expected;
        for (size_t i = 0; i < c.jobs.size(); ++i)
            expected.insert(expected.end(), {"job", "camera target"});
        EXPECT_EQ(expected, steps);
    }
}

// Starts from a state where both stages run and takes away one condition per row. A missing depth
// texture or an empty list stops both stages; the other conditions stop one and must leave its
// neighbour running.
TEST_F(ForwardDepthTexturesTest, StagesAreLeftOutByTheirConditions)
{
    struct Case
    {
        const char* name;
        // Takes the fixture as an argument, so the lambdas in the table need no captures.
        std::function<void(ForwardDepthTexturesTest&)> setUp;
        bool noDepthTexture, noNormalsTexture, emptyList;
        std::vector<std::string> jobs;
    };
    const std::vector<std::string> both = {"depth colour with target depth", "depth normals colour with target depth"};
    const std::vector<std::string> depthOnly = {"depth colour with target depth"};
    const std::vector<std::string> normalsOnly = {"depth normals colour with target depth"};
    const Case cases[] = {
        {"everything", [](ForwardDepthTexturesTest&) {}, false, false, false, both},
        {"no depth texture: no depth-normals either", [](ForwardDepthTexturesTest&) {}, true, false, false, {}},
        {"an empty list", [](ForwardDepthTexturesTest&) {}, false, false, true, {}},
        {"no depth-normals texture", [](ForwardDepthTexturesTest&) {}, false, true, false, depthOnly},
        {"the device has no depth textures",
         [](ForwardDepthTexturesTest&) { GetGraphicsCaps().hasRenderToDepthTexture = false; }, false, false, false,
         normalsOnly},
        {"the camera wants only depth-normals", [](ForwardDepthTexturesTest& t) { t.camera->SetDepthTextureMode(2); },
         false, false, false, normalsOnly},
        {"the camera wants only depth", [](ForwardDepthTexturesTest& t) { t.camera->SetDepthTextureMode(1); }, false,
         false, false, depthOnly},
        {"the depth-normals shader is off", [](ForwardDepthTexturesTest& t) { t.settings->m_DepthNormals.m_Mode = 0; },
         false, false, false, depthOnly},
        {"the depth-normals shader does not load",
         [](ForwardDepthTexturesTest& t) { t.settings->m_DepthNormals.m_Shader.instanceID = 0; }, false, false, false,
         depthOnly},
    };
    // Run reads null as "use the fixture's list", so the empty case needs a real list without
    // records.
    const RenderObjectRecordList empty(kMemTempJobAlloc);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Undoes what the row before changed. Without this the row that clears the capability
        // would also silence the depth stage in the rows after it.
        GetGraphicsCaps().hasRenderToDepthTexture = true;
        camera->SetDepthTextureMode(3);
        settings->m_DepthNormals.m_Mode = 1;
        settings->m_DepthNormals.m_Shader.instanceID = depthNormalsShader->GetInstanceID();
        c.setUp(*this);
        Run(c.noDepthTexture ? nullptr : depth, c.noNormalsTexture ? nullptr : depthNormals, false, false,
            c.emptyList ? &empty : nullptr);
        EXPECT_EQ(c.jobs, jobs);
        // A skipped call must not touch the device's targets or viewport either, which the empty
        // job list alone would not show.
        if (c.jobs.empty())
        {
            EXPECT_TRUE(device.CallsNamed({"SetRenderTargetsImpl", "SetViewport"}).empty()) << "nothing at all";
        }
    }
}

// Calls through the hook table instead of the function itself, to show that the output's textures
// and its flag reach the same code.
TEST_F(ForwardDepthTexturesTest, TheDispatchReachesItThroughItsHook)
{
    InstallDepthPasses();
    ASSERT_NE(nullptr, GetRenderLoopHooks().forwardIntoDepthTextures);
    DeferredPassOutput output;
    output.depthTexture = depth;
    output.depthNormalsTexture = depthNormals;
    // Travels inside the output here rather than as an argument, and gives the same pair of jobs
    // as the second row of the first test.
    output.madeDepth = true;
    // The hook is called without Run, so the job list has to be cleared by hand.
    jobs.clear();
    GetRenderLoopHooks().forwardIntoDepthTextures(*context, list, output, false, false);
    EXPECT_EQ((std::vector<std::string>{"depth colour with depth depth", "depth normals colour with target depth"}),
              jobs);
    jobs.clear();
    GetRenderLoopHooks().forwardIntoDepthTextures(*context, list, DeferredPassOutput(), false, false);
    EXPECT_TRUE(jobs.empty()) << "a forward frame has no depth texture to add to";
}
} // namespace forwarddepthtexturestest
