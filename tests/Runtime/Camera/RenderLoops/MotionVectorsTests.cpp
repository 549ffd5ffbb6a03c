// The motion-vector loop on the recording device: which objects it redraws,
// in which order and in how many jobs, its preconditions and what the
// camera keeps of the pass.

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Graphics/CommandBufferTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace commandbuffertest;

// Makes a node whose current matrix is the identity and whose previous one differs by `moved` in a
// single element. All other fields are zero, so selection can depend only on the arguments.
RenderNode MotionNode(uint32_t mode, bool lastPosition, float moved)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.localToWorld.SetIdentity();
    node.prevLocalToWorld.SetIdentity();
    node.prevLocalToWorld.m_Data[12] += moved;
    // The mode sits above kMotionVectorsShift in the settings word and the last-position flag is a
    // bit of its own, so the two combine without touching each other.
    node.rendererData.settings = mode << kMotionVectorsShift | (lastPosition ? kHasLastPositionDataBit : 0u);
    return node;
}

// The render callback is a plain function pointer and can't reach the fixture, so the drawn node
// indices are gathered in this global. SetUp empties it, which keeps one test's draws out of the
// next.
std::vector<int> g_MotionDraws;
void MotionRenderOne(RenderNode*, int32_t nodeIndex, void*)
{
    g_MotionDraws.push_back(nodeIndex);
}
} // namespace

TEST(MotionVectorSelection, ModeLastPositionOwnPassAndMovement)
{
    struct Case
    {
        const char* what;
        uint32_t mode;
        bool lastPosition, ownPass;
        float moved;
        bool taken;
    };
    // Mode 0 is tested with every other reason to draw present, which shows that it overrules them
    // all. In the mode 1 rows a single reason at a time is present. The movement limit is
    // bracketed from both sides: 0.9e-5 counts as static, 2e-5 as moved.
    const Case cases[] = {
        {"mode 0 never, even moving", 0, true, true, 1.0f, false},
        {"last-position data always", 1, true, false, 0.0f, true},
        {"a shader with its own pass", 1, false, true, 0.0f, true},
        {"static within 1e-5", 1, false, false, 0.9e-5f, false},
        {"static, mode 2", 2, false, false, 0.0f, true},
        {"moved by 2e-5 in one element", 1, false, false, 2e-5f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.taken, TakesMotionVectors(MotionNode(c.mode, c.lastPosition, c.moved), c.ownPass)) << c.what;
}

TEST(MotionVectorSelection, ChunksOfAtLeast128AndNoMoreJobsThanWorkers)
{
    struct Case
    {
        uint32_t records;
        int workers;
        uint32_t chunk;
    };
    // The expected sizes equal records / workers + 1, raised to at least 128. For 1000 records and
    // 2 workers that is 501; for 300 and 3 it is 101, which becomes 128. The extra 1 covers the
    // remainder: 1001 records in chunks of 500 would need a third job for two workers.
    const Case cases[] = {{300, 3, 128}, {1000, 2, 501}, {0, 4, 128}, {10, 0, 128}, {4096, 4, 1025}};
    for (const Case& c : cases)
    {
        const uint32_t chunk = GetMotionVectorChunkSize(c.records, c.workers);
        EXPECT_EQ(c.chunk, chunk) << c.records << " / " << c.workers;
        // Rounds up, so a partly filled last chunk counts as a job: 4096 records in chunks of 1025
        // make 4. No records count as one job here.
        const uint32_t jobs = c.records == 0 ? 1 : (c.records + chunk - 1) / chunk;
        // With 0 workers a single job is still allowed, hence the lower bound of 1.
        EXPECT_LE(jobs, uint32_t(std::max(c.workers, 1))) << c.records << " / " << c.workers;
    }
}

TEST(MotionVectorSelection, SortOrderFirstDifferenceWins)
{
    // Both nodes are all zero, so they can't influence the order; each case is decided by the two
    // object records.
    RenderNode nodes[2];
    std::memset(static_cast<void*>(nodes), 0, sizeof(nodes));
    auto object = [](int32_t key, int16_t queue, float distance, uint32_t batch)
    {
        RenderObjectRecord r;
        std::memset(&r, 0, sizeof(r));
        r.sortingKey = key;
        r.renderQueue = queue;
        r.sortDistance = distance;
        r.batchWord = batch;
        return r;
    };
    struct Case
    {
        const char* what;
        RenderObjectRecord a, b;
        bool aFirst;
    };
    // Several rows carry a later criterion that points the other way, so the row fails if the
    // criteria are applied in the wrong order. In the first, the queue alone would put b first; in
    // the third, the batch word 9 would.
    const Case cases[] = {
        {"sorting key ascending", object(1, 3000, 0, 0), object(2, 0, 0, 0), true},
        {"render queue ascending", object(0, 2000, 0, 0), object(0, 1000, 0, 0), false},
        {"top bits of the distance ascending", object(0, 0, 1.0f, 0), object(0, 0, 1000.0f, 9), true},
        {"batch word larger first", object(0, 0, 1.0f, 2), object(0, 0, 1.0f, 5), false},
        {"distance larger first", object(0, 0, 1.5f, 0), object(0, 0, 1.25f, 0), true},
        {"then the index", object(0, 0, 1.0f, 0), object(0, 0, 1.0f, 0), true},
    };
    for (const Case& c : cases)
    {
        RenderObjectRecordList objects(kMemTempAlloc);
        objects.push_back(c.a);
        objects.push_back(c.b);
        MotionVectorRecord first{}, second{};
        first.objectIndex = 0;
        second.objectIndex = 1;
        EXPECT_EQ(c.aFirst, CompareMotionVectorRecords(first, second, objects, nodes)) << c.what;
        // A sort needs a strict order: if a goes before b, then b must not go before a as well.
        EXPECT_FALSE(c.aFirst && CompareMotionVectorRecords(second, first, objects, nodes)) << c.what;
    }
}

namespace
{
// A camera with depth and motion-vector modes, a cull of three nodes and the
// motion-vector shader of the graphics settings.
class MotionVectorsTest : public CommandBufferTest
{
protected:
    // The steps build on each other: the device and base fixture first, then the render manager,
    // then the camera that becomes its current one, then the settings and the culled scene.
    // TearDown undoes them.
    void SetUp() override
    {
        CommandBufferTest::SetUp();
        g_MotionDraws.clear();
        device.channelMask = 1;
        device.shaderActive[kShaderStageVertex] = true;
        // The static initialiser runs once per process, however many tests use the fixture. The
        // camera type's hook comes before the message callbacks are resolved.
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::Camera)->initializeHook();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
        ResetScreenState();
        ReportScreenGeometry(64, 64, kLandscapeLeft);
        RenderManager::Create();
        GameObject* object = CreateGameObject("camera", "Transform", "Camera", nullptr);
        objects.push_back(object);
        camera = object->QueryComponent<Camera>();
        // Bits 1 and 4 together ask for depth and motion vectors. The pass needs both, as the
        // precondition test shows by leaving out one at a time.
        camera->SetDepthTextureMode(1 | 4);
        GetRenderManager()->SetCurrentCamera(camera);
        settings = &Make<GraphicsSettings>();
        SetGameManager(kManagerGraphicsSettings, settings);
        UseShader(PassShader("Tests/MotionVectors", 0, 3));
        // This is global state rather than part of the fixture, so TearDown has to switch it off
        // again for other tests.
        GetGraphicsCaps().hasMotionVectors = true;

        cull = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        cull->nodeQueue.Reset(3);
        RenderNode* nodes = cull->nodeQueue.GetNodes();
        std::memset(static_cast<void*>(nodes), 0, sizeof(RenderNode) * 3);
        objectShader = &PassShader("Tests/Object", -1, 1);
        Material& objectMaterial = MaterialOf(*objectShader);
        // The reference taken here is held until TearDown. All three nodes point at the one slot
        // array of the fixture, so it must outlive the cull.
        slotMaterial = objectMaterial.AcquireSharedMaterialData();
        slots[0] = RenderNodeMaterial{slotMaterial, -1};
        const uint32_t modes[3] = {1, 2, 0};
        for (int i = 0; i < 3; ++i)
        {
            // Only node 0 has moved. Node 1 stands still and is taken for its mode 2, while node 2
            // has mode 0 and must be left out.
            nodes[i] = MotionNode(modes[i], false, i == 0 ? 1.0f : 0.0f);
            nodes[i].render = &MotionRenderOne;
            nodes[i].materials = slots;
            nodes[i].materialCount = 1;
        }
        // The context is built in labelled memory by placement new because
        // CameraLoopContext::Release ends its life in TearDown; a local or member object could not
        // be handed to it.
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, camera, cull, nullptr);
        for (uint32_t i = 0; i < 3; ++i)
        {
            RenderObjectRecord record;
            std::memset(&record, 0, sizeof(record));
            record.shader = objectShader;
            record.nodeIndex = i;
            // The distances are 10, 9 and 8. They share an exponent, so the larger-first rule
            // decides and node 0 is drawn ahead of node 1.
            record.sortDistance = float(10 - i);
            context->opaque.push_back(record);
        }
        // Turns each property sheet that reaches the device into a short text with the two
        // per-object motion values, or a dash for one that is absent. std::to_string prints six
        // decimals, which is the form the expected strings use.
        device.propertiesCopied = [this](const ShaderPropertySheet& sheet)
        {
            FastPropertyName names[2] = {renderloopnames::kForceNoMotion, renderloopnames::kMotionVectorDepthBias};
            std::string text;
            for (FastPropertyName name : names)
            {
                const int index = sheet.FindProperty(name, kShaderParamFloat);
                text += index >= 0 ? std::to_string(sheet.GetFloat(index)) + " " : "- ";
            }
            sheets.push_back(text);
        };
    }

    void TearDown() override
    {
        // The hook captures the fixture, so it goes first and nothing released below can call back
        // into it.
        device.propertiesCopied = nullptr;
        // Users go before what they use: the context before the cull, the cull before the material
        // its nodes point at.
        CameraLoopContext::Release(context);
        cull->Release();
        slotMaterial->Release();
        GetGraphicsCaps().hasMotionVectors = false;
        // The manager slot is emptied so that it doesn't keep pointing at this test's settings.
        SetGameManager(kManagerGraphicsSettings, nullptr);
        // Objects are destroyed newest first and while the render manager still exists, since the
        // camera was made its current one.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectChecked(*it);
        RenderManager::Destroy();
        ResetScreenState();
        CommandBufferTest::TearDown();
    }

    // A shader of passes, the one at motionPass tagged "MOTIONVECTORS".
    Shader& PassShader(const char* name, int motionPass, int passes)
    {
        SerializedSubShader subShader;
        for (int i = 0; i < passes; ++i)
        {
            // A motionPass of -1 matches no index, which gives a shader without any tagged pass.
            subShader.m_Passes.push_back(i == motionPass ? NormalPass("MV", {{"LightMode", "MotionVectors"}})
                                                         : NormalPass("P"));
            // Each pass culls differently (off, front, back), so the quad's
            // culling tells which pass drew it.
            subShader.m_Passes.back().m_State.culling = SerializedShaderFloatValue(float(i % 3));
        }
        Shader& shader = Load(ShaderOf(name, {subShader}));
        mapper->AddShader(shader, core::string(name));
        return shader;
    }
    // Points the graphics settings at the shader and also switches the mode to 1. A test that
    // wants another mode has to set it after this call.
    void UseShader(Shader& shader)
    {
        settings->m_MotionVectors.m_Shader.instanceID = shader.GetInstanceID();
        settings->m_MotionVectors.m_Mode = 1;
    }

    // The texture ID now bound to the global motion-vector property, or 0 when the property was
    // never set.
    uint32_t MotionTexture() const
    {
        const ShaderPropertySheet& globals = *GetGlobalShaderProperties();
        const int index = globals.FindProperty(renderloopnames::kCameraMotionVectorsTexture, kShaderParamTexture);
        return index >= 0 ? globals.GetTextureValue(index).texEnv.textureID : 0;
    }

    // The culling in effect at each immediate-mode quad.
    class QuadCullDevice : public ProgramDevice
    {
    public:
        // Remembers the culling of the latest raster state, or -1 for none, before passing the
        // call on. ImmediateBegin copies it into the list, so each quad is paired with the state
        // in effect when it began.
        void SetRasterState(const DeviceRasterState* state) override
        {
            cull = state != nullptr ? state->sourceState.cullMode : -1;
            ProgramDevice::SetRasterState(state);
        }
        void ImmediateBegin(GfxPrimitiveType topology, uint32_t channelMask) override
        {
            quadCulls.push_back(cull);
            ProgramDevice::ImmediateBegin(topology, channelMask);
        }
        int cull = -1;
        std::vector<int> quadCulls;
    };
    QuadCullDevice device;
    // Declared after the device, so it is constructed once the device exists and destroyed before
    // the device goes.
    ScopedGfxDevice installed{&device};
    std::vector<GameObject*> objects;
    Camera* camera = nullptr;
    GraphicsSettings* settings = nullptr;
    CullRenderData* cull = nullptr;
    CameraLoopContext* context = nullptr;
    Shader* objectShader = nullptr;
    SharedMaterialData* slotMaterial = nullptr;
    RenderNodeMaterial slots[1];
    std::vector<std::string> sheets;
};
} // namespace

TEST_F(MotionVectorsTest, PreconditionsInOrderLeaveTheCameraAsItWas)
{
    Matrix4x4f previous;
    // A scale by 3 serves as a marker unlike the camera's own matrix, so finding it afterwards
    // shows that the loop did not store a new one.
    previous.SetScale(Vector3f(3, 3, 3));
    struct Case
    {
        const char* what;
        uint32_t depthModes;
        bool capability;
        int32_t mode;
        int passes;
        int motionPass;
    };
    // Each row breaks one condition and meets the others, so an early return can be traced to that
    // condition. Depth modes of 5 are the two needed bits, 1 and 4.
    const Case cases[] = {
        {"motion vectors without depth", 4, true, 1, 3, 0},
        {"depth without motion vectors", 1, true, 1, 3, 0},
        {"the device cannot", 5, false, 1, 3, 0},
        {"the setting is off", 5, true, 0, 3, 0},
        {"two passes", 5, true, 1, 2, 0},
        {"no MOTIONVECTORS pass", 5, true, 1, 3, -1},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        camera->SetDepthTextureMode(c.depthModes);
        GetGraphicsCaps().hasMotionVectors = c.capability;
        UseShader(PassShader(("Tests/MV" + std::to_string(n++)).c_str(), c.motionPass, c.passes));
        // Has to follow UseShader, which sets the mode to 1 and would otherwise undo the row where
        // the setting is off.
        settings->m_MotionVectors.m_Mode = c.mode;
        camera->SetPreviousViewProjection(previous);
        SingleCameraStackScope stack(*camera);
        // Cleared after the camera stack is set up, so the counts below cover RenderMotionVectors
        // alone.
        device.calls.clear();
        RenderMotionVectors(*context);
        EXPECT_EQ(0u, device.CountOf("ImmediateBegin"));
        EXPECT_EQ(0u, device.CountOf("ExecuteAsyncCommands"));
        EXPECT_TRUE(g_MotionDraws.empty());
        EXPECT_TRUE(SameMatrix(camera->GetPreviousViewProjection(), previous)) << "kept when the pass did not run";
    }
}

TEST_F(MotionVectorsTest, TheCameraPassThenTheMovingObjectsThenThePreviousMatrixIsStored)
{
    BuildSettings* build = &Make<BuildSettings>();
    // Dynamic batching is what the depth bias of -0.001 in the expected sheets belongs to.
    build->enableDynamicBatching = true;
    SetGameManager(kManagerBuildSettings, build);
    {
        SingleCameraStackScope stack(*camera);
        RenderMotionVectors(*context);
        // Read while the stack scope is still open, because the built-in texture is looked up in
        // that scope's state.
        RenderTexture* motion = stack.GetState().GetBuiltinTexture(15);
        ASSERT_NE(nullptr, motion);
        EXPECT_EQ(motion->GetTextureID().m_ID, MotionTexture());
        EXPECT_NE(nullptr, motion->GetDepthSurface()) << "no camera target: a depth buffer of its own";
    }
    SetGameManager(kManagerBuildSettings, nullptr);
    EXPECT_EQ(1u, device.CountOf("ImmediateBegin")) << "one camera-motion quad";
    // Two objects are far below the smallest chunk of 128, so a single job records them.
    EXPECT_EQ(1u, device.CountOf("ExecuteAsyncCommands"));
    // Node 0 moved, node 1 is static with mode 2, node 2 has mode 0. Nearer
    // first: the larger distance sorts first.
    EXPECT_EQ((std::vector<int>{0, 1}), g_MotionDraws);
    // Only the last two sheets are compared, so sheets copied earlier in the pass don't matter.
    // The size is asserted first because the index below subtracts 2.
    ASSERT_GE(sheets.size(), 2u);
    EXPECT_EQ("0.000000 -0.001000 ", sheets[sheets.size() - 2]) << "moved: no forced stop, the batching bias";
    EXPECT_EQ("1.000000 -0.001000 ", sheets.back()) << "static mode 2: no motion forced";
    // Stored once the pass has run, and without jitter, ready to be the previous matrix of the
    // next frame.
    EXPECT_TRUE(SameMatrix(camera->GetPreviousViewProjection(), GetNonJitteredViewProjection(*camera)));
}

TEST_F(MotionVectorsTest, TheMotionTextureHasItsOwnDepthOnlyWithoutATargetOrWithAMultisampledOne)
{
    struct Case
    {
        const char* what;
        bool target;
        int samples;
        int depthFormat;
    };
    const Case cases[] = {
        {"no target", false, 1, 2},
        {"a target of one sample: its depth", true, 1, 0},
        {"a multisampled target", true, 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The device lives through all the cases, so the list is emptied to leave just the quad of
        // this one.
        device.quadCulls.clear();
        RenderTexture* target = nullptr;
        if (c.target)
        {
            target = &Make<RenderTexture>();
            target->Reset();
            // 32 by 16 differs from the 64 by 64 screen, so a motion texture 32 wide must have
            // taken its size from the target.
            target->SetWidth(32);
            target->SetHeight(16);
            target->SetAntiAliasing(c.samples);
        }
        SingleCameraStackScope stack(*camera);
        camera->SetCurrentTargetTexture(target);
        RenderMotionVectors(*context);
        RenderTexture* motion = stack.GetState().GetBuiltinTexture(15);
        ASSERT_NE(nullptr, motion);
        // A depth format of 0 means the texture has no depth buffer of its own and the pass uses
        // the target's.
        EXPECT_EQ(c.depthFormat, motion->GetDesc().depthFormat);
        if (c.target)
            EXPECT_EQ(32, motion->GetDataWidth()) << "the target's size";
        // Pass 2 (culling back) with a depth of its own, else pass 1 (front).
        EXPECT_EQ(std::vector<int>{c.depthFormat != 0 ? int(kCullBack) : int(kCullFront)}, device.quadCulls)
            << "the camera pass";
        // The camera lets go of the target before the next case installs another or none.
        camera->SetCurrentTargetTexture(nullptr);
    }
}
