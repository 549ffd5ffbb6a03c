// The deferred shading loop on the recording device: its small rules, the
// classification of records, and whole frames (G-buffer targets, clears,
// stencil references, slices, globals, final pass and events) written down
// as readable events.

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredLighting.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Graphics/CommandBufferTestSupport.h"
#include "tools/DataBuilder/MeshWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace commandbuffertest;

// Points at the fixture device's events from SetUp to TearDown, so that the plain function
// callbacks can write into the same ordered list as the device. They check for null before they
// use it.
std::vector<std::string>* s_DeferredEvents = nullptr;

// Gives a surface the name that the expected strings use: "-" for none, "screen" for the back
// buffer, the render texture's name, or "?" when no render texture owns it. Colour and depth of
// one texture print the same name.
std::string SurfaceName(const RenderSurface* surface)
{
    if (surface == nullptr)
        return "-";
    if (surface->backBuffer != 0)
        return "screen";
    const RenderTexture* texture = RenderTexture::FindBySurface(surface);
    return texture != nullptr ? std::string(texture->GetName()) : "?";
}

// Prints at least two upper-case digits, so 0 reads 00 and 0xC0 reads C0. The buffer also holds
// the eight digits that a negative value such as -1 turns into.
std::string HexOf(int value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%02X", unsigned(value));
    return text;
}

// Targets, clears, stencil references, slices and node draws, in order.
class GBufferDevice : public CommandTestDevice
{
public:
    // Like the other overrides here, this writes its event first and then calls the base class,
    // whose own recording and state the tests also use. The text lists the colour targets in
    // order, then a bar and the depth surface.
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override
    {
        std::string text = "targets";
        for (int i = 0; i < setup.colorCount; ++i)
            text += " " + SurfaceName(setup.color[i]);
        events.push_back(text + " | " + SurfaceName(setup.depth));
        CommandTestDevice::SetRenderTargetsImpl(setup);
    }
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, int stencil) override
    {
        char text[96];
        // Only the flags and the colour go into the text. In the frames below flag 1 is colour and
        // 4 is stencil, and 7 clears depth as well as those two.
        std::snprintf(text, sizeof(text), "clear %u %g %g %g %g", flags, color.r, color.g, color.b, color.a);
        events.push_back(text);
        CommandTestDevice::Clear(flags, color, depth, stencil);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        // Kept for Trace, which needs the state in force at a draw. A null state is remembered as
        // -1.
        cull = state != nullptr ? state->sourceState.cullMode : -1;
        CommandTestDevice::SetRasterState(state);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        depthFunc = state != nullptr ? state->sourceState.depthFunc : -1;
        CommandTestDevice::SetDepthState(state);
    }
    // A test that must see the device's answer being used changes hdrFormat first.
    int GetDefaultHDRRenderTextureFormat() const override { return hdrFormat; }
    int hdrFormat = kRTFormatARGBHalf;
    void DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        // Leaves out buffer draws made while the base class ends an immediate quad, since
        // ImmediateEnd has already traced that quad.
        if (!inImmediate)
            Trace("mesh");
        CommandTestDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelMask);
    }
    // The draws with their culling, depth test and stencil, when traced.
    void Trace(const char* what)
    {
        if (!traceDraws)
            return;
        FastPropertyName asQuad = renderloopnames::kLightAsQuad;
        const ShaderPropertySheet& globals = *GetGlobalShaderProperties();
        // Whether the shader was told to draw a quad is read from the global properties at the
        // moment of the draw. The trace shows -1 if nothing has set it yet.
        const int quadIndex = globals.FindProperty(asQuad, kShaderParamFloat);
        traced.push_back(std::string(what) + " cull " + std::to_string(cull) + " depth " + std::to_string(depthFunc) +
                         " stencil " + HexOf(stencilRead) + "/" + HexOf(stencilWrite) + " ref " + HexOf(lastReference) +
                         " asQuad " + std::to_string(quadIndex >= 0 ? int(globals.GetFloat(quadIndex)) : -1));
    }
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        if (state != nullptr)
        {
            // A disabled stencil test is kept as a read mask of 0, so "stencil 00/FF" in a trace
            // means that no pixel is rejected. The two numbers are the read and the write mask.
            stencilRead = state->sourceState.stencilEnable != 0 ? state->sourceState.readMask : 0;
            stencilWrite = state->sourceState.writeMask;
            lastReference = reference;
        }
        // The write mask 0xEF picks out the state that marks objects: every bit but 0x10, which
        // the reflection probes use for their own marking. stencilRef keeps the last reference set
        // with it, so other stencil states in between do not change what a node draw prints.
        if (state != nullptr && state->sourceState.writeMask == 0xEF)
        {
            stencilRef = reference;
            gbufferStencil = state->sourceState;
        }
        CommandTestDevice::SetStencilState(state, reference);
    }
    void ExecuteAsyncCommands(int count, GfxDeviceAsyncCommand::Func function,
                              GfxDeviceAsyncCommand::ArgScratch** scratches, void* userData,
                              const JobWaitHandle& fence) override
    {
        // Notes how many commands were handed over, before the base class gets them.
        events.push_back("slices " + std::to_string(count));
        CommandTestDevice::ExecuteAsyncCommands(count, function, scratches, userData, fence);
    }
    void ImmediateEnd() override
    {
        // The event is written for every immediate draw, the longer trace only while traceDraws is
        // on.
        events.push_back("quad");
        Trace("quad");
        inImmediate = true;
        CommandTestDevice::ImmediateEnd();
        inImmediate = false;
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        // A copied property sheet is what the events call a blit. The frame tests find the final
        // pass by it.
        events.push_back("blit");
        CommandTestDevice::SetShaderPropertiesCopied(sheet);
    }
    void ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth) override
    {
        events.push_back("resolve depth into " + SurfaceName(depth));
        CommandTestDevice::ResolveDepthIntoTexture(color, depth);
    }

    std::vector<std::string> events;
    // Called by DrawDeferredNode in the middle of each node draw, when the values set for that
    // node can still be read from the device. Later nodes overwrite them.
    std::function<void()> onDraw;
    bool traceDraws = false;
    bool inImmediate = false;
    std::vector<std::string> traced;
    int cull = -1, depthFunc = -1, stencilRead = 0, stencilWrite = 0, lastReference = 0;
    int stencilRef = -1;
    GfxStencilStateDesc gbufferStencil;
};

// Per draw: the LOD-fade keywords the pass was applied with and the w of
// corva_WorldTransformParams.
std::vector<std::string> s_DrawState;

// Stands in for a mesh draw: it writes down the state that the loop has set up for this node. The
// cast needs the fixture's GBufferDevice to be the installed device.
void DrawDeferredNode(RenderNode*, int32_t index, void*)
{
    GBufferDevice& device = static_cast<GBufferDevice&>(*GetGfxDevice());
    if (s_DeferredEvents != nullptr)
        s_DeferredEvents->push_back("draw n" + std::to_string(index) + " ref " + HexOf(device.stencilRef));
    if (device.onDraw)
        device.onDraw();
    int params = -1;
    FindVectorParam("corva_WorldTransformParams", params);
    std::string state = "n" + std::to_string(index);
    if (!device.appliedKeywords.empty())
    {
        // The newest entry belongs to the pass applied last, which is the one this node is drawn
        // with.
        const ShaderKeywordSet& keywords = device.appliedKeywords.back();
        state += keywords.IsEnabled(renderloopkeywords::kLODFadePercentage) ? " percentage" : "";
        state += keywords.IsEnabled(renderloopkeywords::kLODFadeCrossfade) ? " crossfade" : "";
    }
    // A negative w marks a node whose transform flips its winding. The name is looked up on each
    // draw, and if it is not found nothing is added.
    state += params >= 0 && device.GetBuiltinVector(params).w < 0.0f ? " mirrored" : "";
    s_DrawState.push_back(state);
}

// The default-on state byte of the global pass context at each event.
std::vector<std::pair<int, int>> s_StateAtEvents;

// Installed as the camera event hook. It reads the state byte from the global pass context and not
// from the context passed in, as the tests check the global one.
void RecordCameraEvent(Camera&, int event, ShaderPassContext&, void*)
{
    if (s_DeferredEvents != nullptr)
        s_DeferredEvents->push_back("event " + std::to_string(event));
    s_StateAtEvents.emplace_back(event, GetGlobalShaderPassContext().setStencilState);
}

// A camera with a stack, the graphics settings' deferred shader, a cull of
// nodes drawn by a callback that writes down the stencil reference, and
// shaders with and without a deferred pass.
class DeferredShadingTest : public CommandBufferTest
{
protected:
    // The probe boxes' cube among the built-in resources.
    void AddBuiltinObjects(SerializedFileWriter& writer) override
    {
        // The helper makes all the built-in meshes. Just the cube is written, and the others are
        // destroyed at once; the cube itself is kept until the base class's SetUp has returned.
        for (const auto& [identifier, mesh] : MakeBuiltinMeshes())
        {
            if (std::string(mesh->GetName()) == "Cube.fbx")
            {
                writer.AddObject(*mesh, identifier);
                cube = mesh;
            }
            else
                DestroySingleObject(mesh);
        }
    }

    void SetUp() override
    {
        CommandBufferTest::SetUp();
        // AddBuiltinObjects leaves the cube behind, and by now the resources have been written, so
        // the source mesh can go.
        if (cube != nullptr)
            DestroySingleObject(cube);
        cube = nullptr;
        // The capabilities are one global record. A test may change them freely because TearDown
        // puts this copy back.
        savedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasDeferredShading = true;
        caps.hasDeferredLighting = true;
        caps.hasRenderToDepthTexture = true;
        // Enough targets for a fifth one. The rules below send shadow masks forward when a device
        // has just 4.
        caps.maxMRTs = 8;
        device.channelMask = 1;
        device.shaderActive[kShaderStageVertex] = true;
        s_DeferredEvents = &device.events;
        // A static local runs its initialiser once per process, so the camera's class hook and the
        // message callbacks are set up by the first test and shared by the rest.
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
        quality = &Make<QualitySettings>();
        // One default level, so that index 0, chosen next, exists.
        quality->GetLevels().assign(1, QualitySetting());
        quality->SetCurrentIndex(0);
        SetGameManager(kManagerQualitySettings, quality);
        settings = &Make<GraphicsSettings>();
        SetGameManager(kManagerGraphicsSettings, settings);
        // Two passes are the least the loop accepts: with fewer it logs an error and draws
        // nothing.
        deferredShader = &PassShader("Tests/DeferredShading", 2);
        UseDeferredShader(deferredShader);

        savedHooks = GetRenderLoopHooks();
        // Starts from the hooks in place and replaces one, so the others go on working during the
        // tests.
        RenderLoopHooks hooks = savedHooks;
        hooks.cameraEvent = &RecordCameraEvent;
        SetRenderLoopHooks(hooks);

        GameObject* object = CreateGameObject("camera", "Transform", "Camera", nullptr);
        objects.push_back(object);
        camera = object->QueryComponent<Camera>();
        // The reflection probe test places its boxes against these planes at 0.5 and 100.
        camera->SetNear(0.5f);
        camera->SetFar(100.0f);
        camera->SetClearFlags(Camera::kClearSolidColor);
        GetRenderManager()->SetCurrentCamera(camera);
        target = &MakeTarget(kRTFormatARGB32);

        cull = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        // The context is built by placement in labelled memory because it is freed by
        // CameraLoopContext::Release, not by delete.
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, camera, cull, nullptr);
        // With an identity view a node's depth is simply its z, so the depths given to SetNodes
        // can be used for the bounds and the records alike.
        context->sort.worldToCamera.SetIdentity();
        // Nodes at 1, 8 and 10 are inside this range and one at 60 is outside, which is where the
        // E0 references in the frames come from.
        context->shadowCullData.shadowDistance = 50.0f;

        // The loops pick a subshader by its LightMode tags. A shader with a Deferred pass goes
        // into the G-buffer, one with PrepassBase and PrepassFinal into the legacy loop, and one
        // with ForwardBase alone is handed back for forward drawing.
        SerializedSubShader lit;
        lit.m_Passes.push_back(NormalPass("G", {{"LightMode", "Deferred"}}));
        litShader = &Load(ShaderOf("Tests/DeferredLit", {lit}));
        SerializedSubShader forwardOnly;
        forwardOnly.m_Passes.push_back(NormalPass("F", {{"LightMode", "ForwardBase"}}));
        forwardShader = &Load(ShaderOf("Tests/ForwardOnly", {forwardOnly}));
        SerializedSubShader prepass;
        prepass.m_Passes.push_back(NormalPass("B", {{"LightMode", "PrepassBase"}}));
        prepass.m_Passes.push_back(NormalPass("F", {{"LightMode", "PrepassFinal"}}));
        prepassShader = &Load(ShaderOf("Tests/PrepassLit", {prepass}));
        legacyShader = &PassShader("Tests/LegacyLighting", 2);
        settings->m_LegacyDeferred.m_Shader.instanceID = legacyShader->GetInstanceID();
        settings->m_LegacyDeferred.m_Mode = 1;
        litMaterial = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        litMaterial->shader = litShader;
        forwardMaterial = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        forwardMaterial->shader = forwardShader;
        // Nodes keep pointers into this array, so it belongs to the fixture and lives as long as
        // they do. Slot 0 is the lit material and slot 1 the forward-only one.
        slots[0] = RenderNodeMaterial{litMaterial, -1};
        slots[1] = RenderNodeMaterial{forwardMaterial, -1};
        // Taken last, so it holds the keywords as the test body finds them. TearDown restores
        // them.
        keywordsBefore = GetGlobalShaderPassContext().keywords;
    }

    void TearDown() override
    {
        // The pass context is global and outlives the test, so its keywords and state byte go back
        // to their starting values even after a test that failed half-way.
        GetGlobalShaderPassContext().keywords = keywordsBefore;
        GetGlobalShaderPassContext().setStencilState = 1;
        s_DeferredEvents = nullptr;
        SetRenderLoopHooks(savedHooks);
        // The context was built around the cull data and its node queue, so it is released first.
        // The materials follow once no node is left to name them.
        CameraLoopContext::Release(context);
        cull->Release();
        litMaterial->Release();
        forwardMaterial->Release();
        camera->SetCurrentTargetTexture(nullptr);
        // Newest first, so that an object goes before those it may have been built on.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectChecked(*it);
        // The global manager slots are emptied before the base class's TearDown, so none of them
        // is left naming an object of this test.
        SetGameManager(kManagerLightmapSettings, nullptr);
        SetGameManager(kManagerGraphicsSettings, nullptr);
        SetGameManager(kManagerQualitySettings, nullptr);
        RenderManager::Destroy();
        ResetScreenState();
        GetGraphicsCaps() = savedCaps;
        CommandBufferTest::TearDown();
    }

    RenderTexture& MakeTarget(int colorFormat)
    {
        RenderTexture& rt = Make<RenderTexture>();
        rt.SetWidth(64);
        rt.SetHeight(32);
        rt.SetColorFormat(colorFormat);
        rt.SetDepthFormat(kDepthFormat24);
        // SurfaceName prints this for the colour and the depth surface, hence "Camera Target |
        // Camera Target" in the events. The width of 64 is also the size expected of a real light
        // buffer.
        rt.SetName("Camera Target");
        EXPECT_TRUE(rt.Create());
        return rt;
    }

    // The scene's lightmap settings with that many (empty) lightmaps.
    void UseLightmaps(int count)
    {
        LightmapSettings& lightmaps = Make<LightmapSettings>();
        // Only the number matters: a node's lightmap index counts if it is below it. With 2
        // lightmaps index 1 is valid, with 1 it is not.
        lightmaps.GetLightmaps().resize(size_t(count));
        lightmaps.UpdateSharedData();
        SetGameManager(kManagerLightmapSettings, &lightmaps);
    }

    void UseDeferredShader(Shader* shader)
    {
        // Shader references are kept as instance IDs, so a null shader becomes ID 0. The mode
        // stays on, which makes this an entry without a shader and not a disabled one.
        settings->m_Deferred.m_Shader.instanceID = shader != nullptr ? shader->GetInstanceID() : 0;
        settings->m_Deferred.m_Mode = 1;
    }

    // Nodes at the view depths given, each drawn with the lit shader unless
    // forwardOnly names it.
    void SetNodes(const std::vector<float>& depths, const std::vector<int>& forwardOnly = {})
    {
        const int32_t count = int32_t(depths.size());
        // Each call replaces the nodes and the opaque records of the one before. Node i and record
        // i both come from depths[i], so "n2" in an event is the third depth given.
        cull->nodeQueue.Reset(size_t(count));
        // An empty queue has no nodes to clear, and frames without any objects are tested too.
        if (count > 0)
            std::memset(static_cast<void*>(cull->nodeQueue.GetNodes()), 0, sizeof(RenderNode) * size_t(count));
        context->nodeQueue = &cull->nodeQueue;
        context->opaque.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            RenderNode& node = cull->nodeQueue.GetNodes()[i];
            node.localToWorld.SetIdentity();
            node.render = &DrawDeferredNode;
            bool forward = false;
            for (int f : forwardOnly)
                forward = forward || f == i;
            node.materials = &slots[forward ? 1 : 0];
            node.materialCount = 1;
            node.rendererData.lightmapIndex = 0xFFFF;
            node.rendererData.lightmapIndexDynamic = 0xFFFF;
            // The sorting group sits above the low 12 bits of this field, which stay 0.
            node.rendererData.sortingGroup = kNoSortingGroup << 12;
            // Centre and extent: a node at depth 10 covers z from 9 to 11.
            node.worldAABB = AABB(Vector3f(0, 0, depths[size_t(i)]), Vector3f(1, 1, 1));
            RenderObjectRecord record{};
            record.nodeIndex = uint32_t(i);
            record.renderQueue = 2000;
            // The record names the same shader as the node's material slot. Whoever changes one
            // must change the other, as the legacy fixture does.
            record.shader = forward ? forwardShader : litShader;
            record.subShaderIndex = 0xFFFF;
            record.viewDepth = depths[size_t(i)];
            record.sortDistance = depths[size_t(i)];
            context->opaque.push_back(record);
        }
    }

    // One frame through the loop; the forward list and outputs are kept.
    void RenderFrame()
    {
        // The loop takes its temporary textures from the camera stack; without one it gets none
        // and sends everything forward. The scope must stay open until the formats below have been
        // read.
        SingleCameraStackScope stack(*camera);
        camera->SetCurrentTargetTexture(target);
        camera->SetupRender(GetGlobalShaderPassContext(), 0);
        // Cleared after SetupRender, so the events start with what the deferred loop itself does.
        device.events.clear();
        s_StateAtEvents.clear();
        s_DrawState.clear();
        forward.clear();
        RenderDeferredShading(*context, context->opaque, forward, output);
        camera->SetCurrentTargetTexture(nullptr);
        // Types 10 to 13 are G-buffer targets 0 to 3 and 16 is the shadow-mask target. They are
        // looked up while the stack still holds them, and -1 records that a target was not made.
        for (int type : {10, 11, 12, 13, 16})
        {
            RenderTexture* texture = stack.GetState().GetBuiltinTexture(type);
            gbufferFormats[type] = texture != nullptr ? texture->GetDesc().colorFormat : -1;
        }
    }

    std::vector<std::string> EventsStartingWith(const char* prefix) const
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match at the start only, so this is a prefix
        // test that does not scan the whole string.
        for (const std::string& e : device.events)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }

    // Finds the first event with exactly this text. If there is none the result is size_t(-1),
    // which is larger than any real index, so it has to be ruled out before it is used to index
    // the events.
    size_t IndexOf(const std::string& event) const
    {
        for (size_t i = 0; i < device.events.size(); ++i)
            if (device.events[i] == event)
                return i;
        return size_t(-1);
    }

    TextureID GlobalTexture(FastPropertyName name) const
    {
        const ShaderPropertySheet& globals = *GetGlobalShaderProperties();
        const int index = globals.FindProperty(name, kShaderParamTexture);
        // A name that was never set gives ID 0, the same as one set to no texture.
        return TextureID(index >= 0 ? globals.GetTextureValue(index).texEnv.textureID : 0u);
    }

    // Declared before `installed`, which takes its address: members are built in this order and
    // destroyed in reverse, so the device outlives its time as the installed one.
    GBufferDevice device;
    ScopedGfxDevice installed{&device};
    Mesh* cube = nullptr;
    GraphicsCaps savedCaps;
    RenderLoopHooks savedHooks;
    QualitySettings* quality = nullptr;
    GraphicsSettings* settings = nullptr;
    Shader* deferredShader = nullptr;
    Shader* litShader = nullptr;
    Shader* forwardShader = nullptr;
    Shader* prepassShader = nullptr;
    Shader* legacyShader = nullptr;
    SharedMaterialData* litMaterial = nullptr;
    SharedMaterialData* forwardMaterial = nullptr;
    RenderNodeMaterial slots[2] = {};
    std::vector<GameObject*> objects;
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;
    CullRenderData* cull = nullptr;
    CameraLoopContext* context = nullptr;
    RenderObjectRecordList forward{kMemTempJobAlloc};
    DeferredPassOutput output;
    // Indexed by built-in texture type, and the highest one read is 16.
    int gbufferFormats[17] = {};
    ShaderKeywordSet keywordsBefore;
};
} // namespace

// --- Small rules -----------------------------------------------------------------------------------------------------

TEST(DeferredShadingRules, ExcludedLayersGetStencilBitsThreeToZeroLowestLayerFirst)
{
    struct Case
    {
        uint32_t excluded;
        int count;
        std::vector<std::pair<int, int>> bits;
    };
    const Case cases[] = {
        {0, 0, {{0, -1}, {31, -1}}},
        {1u << 5, 1, {{5, 3}, {4, -1}}},
        {(1u << 2) | (1u << 9), 2, {{2, 3}, {9, 2}}},
        // Five layers: the fifth is counted but has no bit.
        {(1u << 1) | (1u << 3) | (1u << 8) | (1u << 20) | (1u << 31), 5, {{1, 3}, {3, 2}, {8, 1}, {20, 0}, {31, -1}}},
    };
    for (const Case& c : cases)
    {
        DeferredLayerStencil table;
        // Layer 0 is excluded in none of the cases, so the first one must bring it back to -1.
        table.bit[0] = 2; // stale values are overwritten
        EXPECT_EQ(c.count, AssignLayerStencilBits(table, c.excluded)) << c.excluded;
        for (const auto& [layer, bit] : c.bits)
            EXPECT_EQ(bit, table.bit[layer]) << "layer " << layer << " of " << c.excluded;
    }
}

// The non-zero culling masks are combined with AND and the result inverted: ~(~0x10 & ~0x80) =
// 0x90, layers 4 and 7. Were the zero mask taken in, all 32 layers would be excluded.
TEST(DeferredShadingRules, ExcludedLayersAreTheComplementOfTheCommonNonZeroMasks)
{
    EXPECT_EQ(0u, ComputeDeferredExcludedLayers(nullptr));
    ActiveLights none;
    EXPECT_EQ(0u, ComputeDeferredExcludedLayers(&none)) << "no lights exclude nothing";
    ActiveLights lights;
    lights.lights.resize(3);
    lights.lights[0].cullingMask = ~(1u << 4);
    lights.lights[1].cullingMask = 0;
    lights.lights[2].cullingMask = ~(1u << 7);
    EXPECT_EQ((1u << 4) | (1u << 7), ComputeDeferredExcludedLayers(&lights)) << "a zero mask is left out";
}

// Each object has 0x80. 0x40 is added when it is neither lightmapped nor probe-lit, 0x20 when it
// lies beyond the shadow range, and 1 << layerBit unless that is -1. Lightmapped, out of range and
// layer bit 2 gives 0x80 + 0x20 + 0x04 = 0xA4.
TEST(DeferredShadingRules, StencilReferenceComposesObjectBakedRangeAndLayerBits)
{
    struct Case
    {
        bool lightmapped, probeLit, inRange;
        int8_t layerBit;
        int32_t expected;
    };
    const Case cases[] = {
        {false, false, true, -1, 0xC0},  {true, false, true, -1, 0x80}, {false, true, true, -1, 0x80},
        {false, false, false, -1, 0xE0}, {true, false, false, 2, 0xA4}, {false, false, true, 0, 0xC1},
        {false, false, true, 3, 0xC8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetDeferredStencilReference(c.lightmapped, c.probeLit, c.inRange, c.layerBit))
            << c.lightmapped << c.probeLit << c.inRange << int(c.layerBit);
}

// A difference in the keys is reported first. For equal keys the differing reference bits decide:
// 0x20 is a range break and comes before the low layer bits, so 0xC8 against 0xE1 is a range
// break, and 0x40 counts as a break of the key's flags.
TEST(DeferredShadingRules, BatchBreaksAreExtendedByTheStencilReference)
{
    const DrawBatchKey key{nullptr, nullptr, nullptr, 0, 0};
    DrawBatchKey otherFlags = key;
    // In the row that uses this key the references differ as well, yet the cause must be the one
    // the keys alone give.
    otherFlags.flags = 1;
    struct Case
    {
        const DrawBatchKey* b;
        int32_t stencilA, stencilB;
        int expected;
    };
    const Case cases[] = {
        {&key, 0xC0, 0xC0, kBatchBreakNone},         {&key, 0xC0, 0xE0, kBatchBreakStencilRange},
        {&key, 0xC0, 0xC4, kBatchBreakStencilLayer}, {&key, 0xC0, 0x80, kBatchBreakKeyFlags},
        {&key, 0xC8, 0xE1, kBatchBreakStencilRange}, {&otherFlags, 0xC0, 0xE0, GetBatchBreakCause(key, otherFlags)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetStencilAwareBatchBreakCause(key, c.stencilA, *c.b, c.stencilB))
            << HexOf(c.stencilA) << " " << HexOf(c.stencilB);
}

// The size is records / jobs + 1, raised to the minimum: 1000 / 4 + 1 = 251, while 100 / 4 + 1 =
// 26 becomes 128. Zero jobs are taken as one, giving 1001, and the added 1 keeps the size above
// zero even without records or a minimum.
TEST(DeferredShadingRules, SlicesHoldAtLeastTheMinimumAndShadowMaskModeFollowsTheTargets)
{
    struct Slice
    {
        uint32_t records;
        int jobs, minimum;
        uint32_t expected;
    };
    const Slice slices[] = {{0, 1, 128, 128}, {100, 4, 128, 128}, {1000, 4, 128, 251}, {1000, 0, 0, 1001}};
    for (const Slice& s : slices)
        EXPECT_EQ(s.expected, GetDeferredSliceSize(s.records, s.jobs, s.minimum)) << s.records << "/" << s.jobs;

    // Shadow masks need a fifth target. With 8 targets they get it, with 4 the objects that need
    // them are drawn forward, and without shadow masks the target count does not matter.
    EXPECT_EQ(kDeferredShadowMaskNone, ChooseDeferredShadowMaskMode(false, 8));
    EXPECT_EQ(kDeferredShadowMaskTarget, ChooseDeferredShadowMaskMode(true, 8));
    EXPECT_EQ(kDeferredShadowMaskForward, ChooseDeferredShadowMaskMode(true, 4));
}

// In the fixture: the capabilities record exists only once a device has been made.
TEST_F(DeferredShadingTest, TenBitTargetsFallBackToEightBitsWhereTheyCannotBeRendered)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.supportsRenderTextureFormat[kDeferredFormatARGB2101010];
    for (bool supported : {true, false})
    {
        caps.supportsRenderTextureFormat[kDeferredFormatARGB2101010] = supported;
        // Only targets 2 and 3 ask for ten bits, so they alone change with the support flag.
        const int tenBit = supported ? kDeferredFormatARGB2101010 : kDeferredFormatARGB32;
        const int expected[5] = {kDeferredFormatARGB32, kDeferredFormatARGB32, tenBit, tenBit, kDeferredFormatARGB32};
        for (int t = 0; t < 5; ++t)
            EXPECT_EQ(expected[t], GetDeferredGBufferFormat(t)) << "target " << t << " supported " << supported;
    }
    caps.supportsRenderTextureFormat[kDeferredFormatARGB2101010] = saved;
    // The colour space of a target does not depend on the format it ends up with, so this is
    // checked once, outside the loop.
    const int readWrite[5] = {kDeferredReadWriteDefault, kDeferredReadWriteDefault, kDeferredReadWriteLinear,
                              kDeferredReadWriteLinear, kDeferredReadWriteLinear};
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(readWrite[t], GetDeferredGBufferReadWrite(t)) << "target " << t;
}

// --- Classification --------------------------------------------------------------------------------------------------

TEST_F(DeferredShadingTest, ClassificationSendsWhatTheGBufferCannotHoldForward)
{
    // The forward list and the flag byte are separate results. An object without a deferred
    // subshader enters the list with no kDeferredObjectForward flag; one that has the subshader
    // but is turned away for its lighting gets both.
    struct Case
    {
        const char* what;
        uint16_t lightmapIndex;
        bool forwardShader;
        uint8_t mainLightMode1;
        int32_t shadowMaskMode;
        bool goesForward;
        uint8_t flags;
    };
    const Case cases[] = {
        {"plain", 0xFFFF, false, 0, kDeferredShadowMaskNone, false, kDeferredObjectInShadowRange},
        {"no deferred subshader", 0xFFFF, true, 0, kDeferredShadowMaskNone, true, kDeferredObjectInShadowRange},
        {"lightmapped, main light mode 1", 3, false, 1, kDeferredShadowMaskNone, true,
         kDeferredObjectInShadowRange | kDeferredObjectForward},
        {"lightmapped, other main light", 3, false, 0, kDeferredShadowMaskNone, false, kDeferredObjectInShadowRange},
        {"not lightmapped, mode 1", 0xFFFF, false, 1, kDeferredShadowMaskNone, false, kDeferredObjectInShadowRange},
        {"index 0xFFFE in shadow-mask mode 2", 0xFFFE, false, 0, kDeferredShadowMaskForward, true,
         kDeferredObjectInShadowRange | kDeferredObjectForward},
        {"unlightmapped in shadow-mask mode 2", 0xFFFF, false, 0, kDeferredShadowMaskForward, false,
         kDeferredObjectInShadowRange},
    };
    for (const Case& c : cases)
    {
        // A depth of 10 is well inside the shadow distance of 50, so each row expects the range
        // flag.
        SetNodes({10.0f}, c.forwardShader ? std::vector<int>{0} : std::vector<int>{});
        cull->nodeQueue.GetNodes()[0].rendererData.lightmapIndex = c.lightmapIndex;
        RenderObjectRecordList list(kMemTempJobAlloc);
        // The loop and its scratch are made by hand so that the classification can be called
        // directly, without a frame or any job around it.
        DeferredRenderLoop* loop = CORVA_NEW(DeferredRenderLoop, kMemTempJobAlloc)(*context, context->opaque, list);
        DeferredRenderLoopScratch* scratch =
            CORVA_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc)(*context, GetGlobalShaderPassContext());
        // Set after construction, so these values replace whatever the constructor took from the
        // camera loop and reach the classification unchanged.
        scratch->mainLightMode1 = c.mainLightMode1;
        scratch->shadowMaskMode = c.shadowMaskMode;
        void* memory =
            AllocateWithLabel(sizeof(ClassifyDeferredObjectsData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        // The data block is handed over with the call; the test neither frees it nor reads it
        // again. The results are found in the list and in the loop.
        ClassifyDeferredObjects(new (memory) ClassifyDeferredObjectsData{loop, scratch});
        EXPECT_EQ(c.goesForward ? 1u : 0u, list.size()) << c.what;
        EXPECT_EQ(c.flags, loop->objectFlags[0]) << c.what;
        scratch->Release();
        loop->Release();
    }
}

// A node is in range while its depth less its projected extent stays within the distance: 50.5 - 1
// = 49.5 is inside 50, 52 - 1 = 51 is not.
TEST_F(DeferredShadingTest, ClassificationRangeUsesTheProjectedExtentAndMergesReceiverBounds)
{
    // Shadow distance 50; each node's extent is 1 on every axis and the view
    // axis is z, so the extent projected on it is 1.
    SetNodes({49.0f, 50.5f, 52.0f, 10.0f}, {3});
    // All four receive shadows, so what keeps node 2 out of the merged bounds is its range alone.
    for (int i = 0; i < 4; ++i)
        cull->nodeQueue.GetNodes()[i].rendererData.settings |= kRenderNodeReceiveShadowsBit;
    RenderObjectRecordList list(kMemTempJobAlloc);
    DeferredRenderLoop* loop = CORVA_NEW(DeferredRenderLoop, kMemTempJobAlloc)(*context, context->opaque, list);
    DeferredRenderLoopScratch* scratch =
        CORVA_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc)(*context, GetGlobalShaderPassContext());
    void* memory = AllocateWithLabel(sizeof(ClassifyDeferredObjectsData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    ClassifyDeferredObjects(new (memory) ClassifyDeferredObjectsData{loop, scratch});
    EXPECT_EQ(kDeferredObjectInShadowRange, loop->objectFlags[0]) << "within the distance";
    EXPECT_EQ(kDeferredObjectInShadowRange, loop->objectFlags[1]) << "past it by less than the extent";
    EXPECT_EQ(0, loop->objectFlags[2]) << "past it by more";
    EXPECT_EQ(1, loop->forwardReceivers) << "the forward-only receiver lies within range";
    // The smallest z is from node 3, the forward-only one: 10 - 1 = 9. The largest is from node 1:
    // 50.5 + 1 = 51.5. Receivers count here whichever way they are drawn.
    EXPECT_EQ(Vector3f(-1, -1, 9), loop->receiverBoundsMin);
    EXPECT_EQ(Vector3f(1, 1, 51.5f), loop->receiverBoundsMax) << "the node past the range is not merged";
    scratch->Release();
    loop->Release();
}

// --- Frames ----------------------------------------------------------------------------------------------------------

TEST_F(DeferredShadingTest, AnLDRFrameAllocatesFourTargetsClearsThemAndEndsWithTheFinalPass)
{
    // Without objects the frame still allocates, binds and clears its targets and raises its
    // events, so the sequence can be checked with no node draws in it.
    SetNodes({});
    RenderFrame();
    for (int type : {10, 11, 12, 13})
        EXPECT_NE(-1, gbufferFormats[type]) << "type " << type;
    EXPECT_EQ(-1, gbufferFormats[16]) << "no shadow-mask target without shadow masks";
    EXPECT_EQ(kDeferredFormatARGB2101010, gbufferFormats[12]);
    const std::vector<std::string> expected = {
        "targets Deferred GBuffer Deferred GBuffer Deferred GBuffer Deferred GBuffer | Camera Target",
        "clear 7 0 0 0 0",
        "event 4",
        "slices 1",
        "event 5",
    };
    // Only the first line is searched for. The others must follow directly, so an extra bind or
    // clear between them fails the test.
    size_t at = IndexOf(expected[0]);
    ASSERT_NE(size_t(-1), at) << testing::PrintToString(device.events);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], device.events[at + i]) << testing::PrintToString(device.events);
    // Events come in pairs around the stages: 4 and 5 around the G-buffer, 6 and 7 around the
    // lights, 8 and 9 around the final pass.
    const size_t lighting = IndexOf("event 6");
    const size_t before = IndexOf("event 8");
    const size_t after = IndexOf("event 9");
    EXPECT_LT(at, lighting) << "the lights come after the G-buffer";
    EXPECT_LT(lighting, before);
    ASSERT_NE(size_t(-1), before);
    // The final pass binds, clears and only then raises event 8, so the bind is two events back
    // and the clear is one.
    EXPECT_EQ("targets Camera Target | Camera Target", device.events[before - 2]) << "the final pass binds the camera";
    EXPECT_EQ("clear 1 ", device.events[before - 1].substr(0, 8)) << "colour only: the scene's depth stays";
    EXPECT_EQ("blit", device.events[before + 1]) << "pass 1 of the deferred material";
    EXPECT_EQ(before + 2, after);
    EXPECT_TRUE(output.madeDepth) << "OpenGL ES 3 resolves its depth";
    // Exactly one resolve in a frame: the depth texture is made once and then shared by what
    // follows.
    EXPECT_EQ(1u, EventsStartingWith("resolve depth into Deferred Depth").size());
    EXPECT_TRUE(forward.empty());
}

TEST_F(DeferredShadingTest, TheGBufferStencilMarksEachObjectAndKeywordsAndStateByteAreRestored)
{
    // Distinct exponents: the sort goes near to far by the distance's top byte.
    SetNodes({1.0f, 60.0f, 8.0f});
    // Index 1 is a real lightmap only because the scene is given two. With fewer the node would
    // count as unlightmapped and get C0.
    cull->nodeQueue.GetNodes()[2].rendererData.lightmapIndex = 1;
    UseLightmaps(2);
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    // With a keyword of its own switched on, the caller can tell keywords that were restored from
    // keywords that were just cleared.
    passContext.keywords.Set(3, true);
    const ShaderKeywordSet before = passContext.keywords;
    RenderFrame();
    const std::vector<std::string> draws = EventsStartingWith("draw");
    ASSERT_EQ(3u, draws.size()) << testing::PrintToString(device.events);
    // Sorted front to back: 1, 8, 60.
    EXPECT_EQ("draw n0 ref C0", draws[0]);
    EXPECT_EQ("draw n2 ref 80", draws[1]) << "lightmapped: baked lighting";
    EXPECT_EQ("draw n1 ref E0", draws[2]) << "beyond the shadow distance";
    // The reference is written wherever the depth test passes and the old value is kept where it
    // fails, so a hidden object cannot overwrite the mark of the one in front of it.
    EXPECT_EQ(1, device.gbufferStencil.stencilEnable);
    EXPECT_EQ(0xFF, device.gbufferStencil.readMask);
    EXPECT_EQ(kFuncAlways, device.gbufferStencil.stencilFuncFront);
    EXPECT_EQ(kStencilOpReplace, device.gbufferStencil.stencilPassOpBack);
    EXPECT_EQ(kStencilOpKeep, device.gbufferStencil.stencilZFailOpFront);
    EXPECT_TRUE(std::memcmp(&before, &passContext.keywords, sizeof(before)) == 0) << "keywords restored";
    EXPECT_EQ(1, passContext.setStencilState);
    // Off from the G-buffer to the end of the lights, on again for the final pass.
    const std::vector<std::pair<int, int>> expected = {{4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 1}, {9, 1}};
    EXPECT_EQ(expected, s_StateAtEvents);
}

// The device's bits are combined with OR: 0xC0 with 0x03 gives 0xC3, and 0x40 changes nothing
// because both references already have it. Adding them would carry out of the byte.
TEST_F(DeferredShadingTest, TheDeviceStencilBitsJoinEveryReferenceAndTheStencilIsClearedAfterTheLightsWhenAsked)
{
    struct Case
    {
        int refBits;
        bool clearStencil;
        const char* nearDraw;
        const char* farDraw;
    };
    const Case cases[] = {{0, false, "draw n0 ref C0", "draw n1 ref E0"},
                          {0x03, true, "draw n0 ref C3", "draw n1 ref E3"},
                          {0x40, false, "draw n0 ref C0", "draw n1 ref E0"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(HexOf(c.refBits));
        device.SetStencilRefBits(c.refBits);
        camera->SetClearStencilAfterLightingPass(c.clearStencil);
        SetNodes({1.0f, 60.0f});
        RenderFrame();
        const std::vector<std::string> draws = EventsStartingWith("draw");
        ASSERT_EQ(2u, draws.size()) << testing::PrintToString(device.events);
        EXPECT_EQ(c.nearDraw, draws[0]);
        EXPECT_EQ(c.farDraw, draws[1]);
        // Flag 4 alone clears the stencil and leaves the colour and depth of the finished image.
        const size_t stencilClear = IndexOf("clear 4 0 0 0 0");
        if (!c.clearStencil)
        {
            EXPECT_EQ(size_t(-1), stencilClear) << testing::PrintToString(device.events);
            continue;
        }
        ASSERT_NE(size_t(-1), stencilClear) << testing::PrintToString(device.events);
        EXPECT_LT(IndexOf("event 9"), stencilClear) << "after the lights and the final pass";
        EXPECT_EQ(target->GetColorSurface(), device.GetActiveRenderColorSurface(0)) << "on the camera target";
    }
    device.SetStencilRefBits(0);
}

// The sign of lodFade picks the keyword: negative for the percentage fade, positive for the
// cross-fade, none for 0. Node 3 has no setting of its own and shows that neither the keywords nor
// the sign of node 2 leak into the next draw.
TEST_F(DeferredShadingTest, EachObjectGetsItsLODFadeKeywordsAndTransformSign)
{
    SetNodes({1.0f, 8.0f, 60.0f, 200.0f});
    RenderNode* nodes = cull->nodeQueue.GetNodes();
    nodes[0].lodFade = -0.5f;
    nodes[1].lodFade = 0.5f;
    nodes[2].transformType = kTransformOddNegativeScale;
    RenderFrame();
    const std::vector<std::string> expected = {"n0 percentage", "n1 crossfade", "n2 mirrored", "n3"};
    EXPECT_EQ(expected, s_DrawState);
    int params = -1;
    ASSERT_TRUE(FindVectorParam("corva_WorldTransformParams", params));
    EXPECT_EQ(1.0f, device.GetBuiltinVector(params).w) << "set back to 1 at the end";
}

TEST_F(DeferredShadingTest, ALightmapIndexPastTheScenesLightmapsGetsNoLightmap)
{
    // One lightmap: index 0 is one, 1 is past them.
    SetNodes({1.0f, 8.0f});
    RenderNode* nodes = cull->nodeQueue.GetNodes();
    nodes[0].rendererData.lightmapIndex = 0;
    nodes[0].rendererData.lightmapTilingOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.25f);
    nodes[1].rendererData.lightmapIndex = 1;
    nodes[1].rendererData.lightmapTilingOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.25f);
    // One lightmap for two nodes that are alike except for the index, so both the stencil
    // reference and the scale-offset must come from the range check.
    UseLightmaps(1);
    int st = -1;
    ASSERT_TRUE(FindVectorParam("corva_LightmapST", st));
    std::vector<Vector4f> scaleOffsets;
    // Sampled in each draw, because after the frame the device holds only the last value. The
    // lambda refers to locals of this test and is removed once the frame is done.
    device.onDraw = [&] { scaleOffsets.push_back(device.GetBuiltinVector(st)); };
    RenderFrame();
    device.onDraw = nullptr;
    const std::vector<std::string> draws = EventsStartingWith("draw");
    ASSERT_EQ(2u, draws.size()) << testing::PrintToString(device.events);
    EXPECT_EQ("draw n0 ref 80", draws[0]) << "lightmapped";
    EXPECT_EQ("draw n1 ref C0", draws[1]) << "no lightmap: no baked lighting";
    ASSERT_EQ(2u, scaleOffsets.size());
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.25f, 0.25f), scaleOffsets[0]);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), scaleOffsets[1]) << "the default scale-offset";
}

// The depth pass needs both a camera that asks for a depth texture and a device that can render to
// one. With either missing, no event comes between the G-buffer and the resolve.
TEST_F(DeferredShadingTest, ForwardObjectsGetTheirDepthDrawnWhenTheCameraAsksForADepthTexture)
{
    struct Case
    {
        uint32_t depthModes;
        bool depthTextures;
        bool drawn;
    };
    const Case cases[] = {{1, true, true}, {0, true, false}, {1, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.depthModes) + (c.depthTextures ? " with" : " without") + " depth textures");
        GetGraphicsCaps().hasRenderToDepthTexture = c.depthTextures;
        camera->SetDepthTextureMode(c.depthModes);
        // Node 0 has its depth from the G-buffer already; node 1 is drawn forward, so its depth
        // would be missing from the resolved texture without the extra pass.
        SetNodes({10.0f, 11.0f}, {1});
        RenderFrame();
        // Between the G-buffer and the depth resolve: target 0 with the
        // camera's depth, then the depth pass over the forward object.
        const size_t after = IndexOf("event 5");
        const size_t resolve = IndexOf("resolve depth into Deferred Depth");
        ASSERT_NE(size_t(-1), after) << testing::PrintToString(device.events);
        ASSERT_NE(size_t(-1), resolve) << testing::PrintToString(device.events);
        // Leaves out both marks themselves, so an empty list means that the resolve follows event
        // 5 directly.
        const std::vector<std::string> between(device.events.begin() + std::ptrdiff_t(after) + 1,
                                               device.events.begin() + std::ptrdiff_t(resolve));
        if (c.drawn)
        {
            ASSERT_GE(between.size(), 2u) << testing::PrintToString(device.events);
            EXPECT_EQ("targets Deferred GBuffer | Camera Target", between.front());
            EXPECT_EQ("slices ", between.back().substr(0, 7)) << "the depth pass's jobs";
        }
        else
            EXPECT_TRUE(between.empty()) << testing::PrintToString(between);
    }
}

TEST_F(DeferredShadingTest, ObjectsWithoutADeferredPassComeBackInTheForwardList)
{
    // The forward object is the middle one, so the records on both sides of it have to stay in the
    // G-buffer: two draws and one record handed back.
    SetNodes({10.0f, 11.0f, 12.0f}, {1});
    RenderFrame();
    ASSERT_EQ(1u, forward.size());
    EXPECT_EQ(1u, forward[0].nodeIndex);
    EXPECT_EQ(2u, EventsStartingWith("draw").size());
}

TEST_F(DeferredShadingTest, AnHDRFrameLightsIntoTheCameraTargetAndRunsOnlyTheFinalPassEvents)
{
    // A half-float target counts as HDR. The lighting then needs no buffer of its own, so target 3
    // is the camera's colour and nothing has to be copied at the end.
    target = &MakeTarget(kRTFormatARGBHalf);
    SetNodes({10.0f});
    RenderFrame();
    EXPECT_EQ(-1, gbufferFormats[13]) << "target 3 is the camera target";
    const size_t bind =
        IndexOf("targets Deferred GBuffer Deferred GBuffer Deferred GBuffer Camera Target | Camera Target");
    ASSERT_NE(size_t(-1), bind) << testing::PrintToString(device.events);
    EXPECT_EQ("clear 7 0 0 0 0", device.events[bind + 1]);
    const size_t before = IndexOf("event 8");
    ASSERT_NE(size_t(-1), before);
    // Both events are still raised, so code hooked to them runs in HDR frames as well, with no
    // bind, clear or blit in between.
    EXPECT_EQ("event 9", device.events[before + 1]) << "no final pass between them";
}

TEST_F(DeferredShadingTest, ACameraThatClearsNothingKeepsDepthAndStencil)
{
    camera->SetClearFlags(Camera::kClearNothing);
    SetNodes({});
    RenderFrame();
    const size_t bind =
        IndexOf("targets Deferred GBuffer Deferred GBuffer Deferred GBuffer Deferred GBuffer | Camera Target");
    ASSERT_NE(size_t(-1), bind) << testing::PrintToString(device.events);
    // The colour is still cleared because the G-buffer targets are fresh temporaries; the depth
    // and stencil bits, 7 in the other frames, are dropped because those belong to the camera.
    EXPECT_EQ("clear 1 0 0 0 0", device.events[bind + 1]);
}

// This frame has no shadow-mask target, so the fifth name must not be touched. It is given a
// made-up ID beforehand, since a value of 0 could not tell left alone from cleared.
TEST_F(DeferredShadingTest, GlobalsNameEachTargetAndTheFifthKeepsItsOldValue)
{
    FastPropertyName fifth = renderloopnames::kCameraGBufferTexture[4];
    TextureID old;
    old.m_ID = 4242;
    GetGlobalShaderProperties()->SetTextureWithId(TexturePropertyNames(fifth), old, kTexDim2D, 0);
    SetNodes({});
    RenderFrame();
    for (int t = 0; t < 4; ++t)
        EXPECT_NE(0, GlobalTexture(renderloopnames::kCameraGBufferTexture[t]).m_ID) << "target " << t;
    EXPECT_EQ(4242, GlobalTexture(fifth).m_ID);
    // Both names must lead to the same texture, the depth this frame has just made.
    EXPECT_EQ(GlobalTexture(renderloopnames::kCameraDepthTexture).m_ID,
              GlobalTexture(renderloopnames::kLastCameraDepthTexture).m_ID);
    EXPECT_NE(0, GlobalTexture(renderloopnames::kCameraDepthTexture).m_ID);
}

TEST_F(DeferredShadingTest, WithoutDepthTexturesNoCameraDepthTextureIsSet)
{
    // The old ID must survive: without depth textures the loop leaves the global alone and does
    // not set it to nothing.
    GetGraphicsCaps().hasRenderToDepthTexture = false;
    TextureID old;
    old.m_ID = 777;
    GetGlobalShaderProperties()->SetTextureWithId(TexturePropertyNames(renderloopnames::kCameraDepthTexture), old,
                                                  kTexDim2D, 0);
    SetNodes({});
    RenderFrame();
    EXPECT_EQ(777, GlobalTexture(renderloopnames::kCameraDepthTexture).m_ID);
}

TEST_F(DeferredShadingTest, ADeviceOtherThanGLKeepsTheCameraDepthAndMakesNone)
{
    // The fixture's device makes its depth texture by a resolve. As a Metal device it must skip
    // that, and output.madeDepth says so.
    device.SetRendererForTest(kRendererMetal);
    SetNodes({});
    RenderFrame();
    EXPECT_FALSE(output.madeDepth);
    EXPECT_TRUE(EventsStartingWith("resolve depth").empty());
}

// An entry without a shader is quiet, while a shader with one pass logs the error once. In both
// cases the objects are dropped: they reach neither the G-buffer nor the forward list.
TEST_F(DeferredShadingTest, ADeferredShaderWithTooFewPassesDrawsNothing)
{
    struct Case
    {
        const char* what;
        int passes;
        size_t errors;
    };
    const Case cases[] = {{"none", 0, 0}, {"one pass", 1, 1}};
    for (const Case& c : cases)
    {
        // A good frame first: its material must not stay in use.
        UseDeferredShader(deferredShader);
        SetNodes({10.0f});
        RenderFrame();
        // Makes sure that the frame before really drew, so that the empty one after it means
        // something.
        ASSERT_FALSE(EventsStartingWith("draw").empty());
        UseDeferredShader(c.passes > 0 ? &PassShader(c.what, c.passes) : nullptr);
        // Starts after the good frame and so counts the messages of the next one alone.
        LogCapture log;
        RenderFrame();
        EXPECT_TRUE(device.events.empty()) << c.what << testing::PrintToString(device.events);
        EXPECT_TRUE(forward.empty()) << c.what;
        EXPECT_EQ(c.errors, log.Count("This custom render path shader needs to have at least 2 passes.")) << c.what;
    }
}

// Calls the loop without the camera stack that RenderFrame sets up. In contrast to an unusable
// shader, targets that cannot be had must not lose objects: every opaque record moves to the
// forward list.
TEST_F(DeferredShadingTest, WithoutItsTargetsTheFrameIsDrawnForward)
{
    // No camera stack: no temporary built-in texture can be had.
    SetNodes({10.0f, 11.0f});
    camera->SetCurrentTargetTexture(target);
    device.events.clear();
    RenderDeferredShading(*context, context->opaque, forward, output);
    camera->SetCurrentTargetTexture(nullptr);
    EXPECT_EQ(2u, forward.size()) << "every opaque record goes forward";
    EXPECT_TRUE(EventsStartingWith("draw").empty());
    EXPECT_TRUE(EventsStartingWith("slices").empty()) << "no G-buffer is drawn";
    EXPECT_EQ(nullptr, output.depthTexture);
    // The byte is switched off for the G-buffer and must be on again after the early way out too.
    EXPECT_EQ(1, GetGlobalShaderPassContext().setStencilState);
}

// --- Reflections -----------------------------------------------------------------------------------------------------

TEST(DeferredReflectionRules, ProbesGoLowerImportanceFirstThenLargerFirst)
{
    struct Probe
    {
        int32_t importance;
        float halfSize;
    };
    // Each importance that occurs twice has its smaller probe first, so both pairs must be swapped
    // as well as the groups reordered.
    const Probe probes[] = {{2, 1.0f}, {1, 1.0f}, {1, 5.0f}, {2, 3.0f}, {0, 0.5f}};
    std::vector<DeferredReflectionProbe> list;
    for (const Probe& p : probes)
    {
        DeferredReflectionProbe& probe = list.emplace_back();
        probe.importance = p.importance;
        probe.halfExtents = Vector3f(p.halfSize, p.halfSize, p.halfSize);
    }
    SortReflectionProbes(list.data(), list.size());
    const std::vector<std::pair<int32_t, float>> expected = {{0, 0.5f}, {1, 5.0f}, {1, 1.0f}, {2, 3.0f}, {2, 1.0f}};
    ASSERT_EQ(expected.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, list[i].importance) << i;
        EXPECT_EQ(expected[i].second, list[i].halfExtents.x) << i;
    }
}

TEST(DeferredReflectionRules, ABoxGrownByItsBlendDistanceIsTestedAgainstBothPlanes)
{
    // The camera at the origin looking along +z, planes at 1 and 100.
    struct Case
    {
        const char* what;
        Vector3f centre;
        float halfSize, blend;
        bool near, far;
    };
    const Case cases[] = {
        {"in front", Vector3f(0, 0, 20), 2.0f, 1.0f, false, false},
        {"around the camera", Vector3f(0, 0, 0), 2.0f, 1.0f, true, false},
        {"the blend distance reaches the near plane", Vector3f(0, 0, 6), 1.0f, 2.0f, true, false},
        {"past the far plane", Vector3f(0, 0, 99), 2.0f, 0.0f, false, true},
        {"both", Vector3f(0, 0, 50), 60.0f, 0.0f, true, true},
    };
    // The third case needs a reach of more than 5 from its centre at 6 to the plane at 1. Along
    // the view axis the grown box has just 1 + 2 = 3, but to its corner about 5.2. The first one,
    // with the same 5.2, starts at 20 and stays clear.
    for (const Case& c : cases)
    {
        DeferredReflectionProbe probe;
        probe.centre = c.centre;
        probe.halfExtents = Vector3f(c.halfSize, c.halfSize, c.halfSize);
        probe.blendDistance = c.blend;
        const DeferredProbePlanes planes =
            ClassifyReflectionProbe(probe, Vector3f(0, 0, 0), Vector3f(0, 0, 1), 1.0f, 100.0f);
        EXPECT_EQ(c.near, planes.crossesNear) << c.what;
        EXPECT_EQ(c.far, planes.crossesFar) << c.what;
    }
    DeferredReflectionProbe probe;
    probe.centre = Vector3f(1, 2, 3);
    // A negative extent counts by its size. On x the grown half is 1 + 0.5 = 1.5 and the corner
    // lies at 1 + 1.5 = 2.5; on y it is 2 + 2.5 = 4.5 and on z 3 + 1 = 4.
    probe.halfExtents = Vector3f(-1, 2, 0.5f);
    probe.blendDistance = 0.5f;
    const Matrix4x4f box = GetReflectionProbeBoxMatrix(probe);
    EXPECT_EQ(Vector3f(1, 2, 3), box.MultiplyPoint3(Vector3f(0, 0, 0)));
    EXPECT_EQ(Vector3f(2.5f, 4.5f, 4.0f), box.MultiplyPoint3(Vector3f(0.5f, 0.5f, 0.5f)))
        << "the unit cube covers the box grown by the blend distance";
}

// With two passes the reflections gather in a target of their own and the second pass puts them
// into the lighting: multiplied in for LDR, added for HDR. A shader with one pass has no
// composite, and its material is set to plain alpha blending.
TEST_F(DeferredShadingTest, ReflectionsAccumulateIntoTheirTargetAndCompositeBeforeTheLights)
{
    struct Case
    {
        bool hdr;
        int passes;
        float src, dst;
    };
    const Case cases[] = {{false, 2, float(kBlendDstColor), float(kBlendZero)},
                          {true, 2, float(kBlendOne), float(kBlendOne)},
                          {false, 1, float(kBlendSrcAlpha), float(kBlendOneMinusSrcAlpha)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.hdr ? "HDR" : "LDR") + ", passes " + std::to_string(c.passes));
        Shader& shader = PassShader(c.passes == 1 ? "Tests/OnePassReflections" : "Tests/Reflections", c.passes);
        settings->m_DeferredReflections.m_Shader.instanceID = shader.GetInstanceID();
        settings->m_DeferredReflections.m_Mode = 1;
        target = &MakeTarget(c.hdr ? kRTFormatARGBHalf : kRTFormatARGB32);
        SetNodes({10.0f});
        RenderFrame();
        const size_t bind = IndexOf("targets Deferred Reflections | Camera Target");
        ASSERT_NE(size_t(-1), bind) << testing::PrintToString(device.events);
        EXPECT_EQ("clear 1 0 0 0 0", device.events[bind + 1]) << "colour only";
        EXPECT_EQ("event 21", device.events[bind + 2]);
        const size_t after = IndexOf("event 22");
        ASSERT_NE(size_t(-1), after);
        EXPECT_LT(after, IndexOf("event 6")) << "before the lights";
        // The final pass of an LDR frame is recorded as a blit, so it does not count among the
        // quads.
        EXPECT_EQ(0u, EventsStartingWith("quad").size() - (c.passes == 2 ? 1u : 0u))
            << "no default reflection of its own, no probes: only the composite's quad";
        // In HDR the lighting goes straight into the camera's colour, in LDR into G-buffer target
        // 3. Both use the camera's depth.
        const std::string lighting =
            c.hdr ? "targets Camera Target | Camera Target" : "targets Deferred GBuffer | Camera Target";
        if (c.passes == 2)
            EXPECT_EQ(lighting, device.events[after + 1]) << "the composite into the lighting target";
        else
            EXPECT_NE(lighting, device.events[after + 1]) << "no composite without its pass";
        // The material is shared between frames, so its blend factors are those the frame just
        // rendered has set.
        Material* material = GetDeferredReflectionsMaterial();
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(c.src, material->GetFloat(renderloopnames::kSrcBlend));
        EXPECT_EQ(c.dst, material->GetFloat(renderloopnames::kDstBlend));
    }
    // The shader is still assigned; mode 0 alone must switch the pass off.
    settings->m_DeferredReflections.m_Mode = 0;
    RenderFrame();
    EXPECT_EQ(size_t(-1), IndexOf("event 21")) << "a disabled entry runs no reflections pass";
}

// The planes a probe's box crosses decide how it is drawn. Crossing none, it is marked in the
// stencil and drawn from outside. Crossing the near one, its back faces are drawn with a reversed
// depth test, as the front may be cut away. Crossing both, no face can be relied on and a full
// quad is used.
TEST_F(DeferredShadingTest, ProbesAreMarkedDrawnInsideOutOrAsAQuadByThePlanesTheyCross)
{
    settings->m_DeferredReflections.m_Shader.instanceID = PassShader("Tests/Reflections", 2).GetInstanceID();
    settings->m_DeferredReflections.m_Mode = 1;
    // Created for this test alone and destroyed at its end, after the probes have been removed.
    ReflectionProbes::Create();
    // The camera at the origin looks along +z, planes at 0.5 and 100.
    struct ProbeCase
    {
        const char* name;
        Vector3f position;
        float size;
        int32_t importance;
    };
    const ProbeCase cases[] = {{"small, in front", Vector3f(0, 0, 20), 4.0f, 1},
                               {"around the camera", Vector3f(0, 0, 0), 10.0f, 1},
                               {"past both planes", Vector3f(0, 0, 50), 300.0f, 0}};
    // Sized in one go and not grown afterwards: the probes are registered and later removed
    // through these very elements, which a growing vector would move.
    std::vector<ReflectionProbe> probes(std::size(cases));
    for (size_t i = 0; i < probes.size(); ++i)
    {
        probes[i].name = cases[i].name;
        probes[i].position = cases[i].position;
        // boxSize is the full edge: 4 gives a half size of 2, and 300 around z = 50 reaches from
        // -100 to 200, past both planes.
        probes[i].boxSize = Vector3f(cases[i].size, cases[i].size, cases[i].size);
        probes[i].importance = cases[i].importance;
        probes[i].blendDistance = 1.0f;
        GetReflectionProbes()->AddProbe(probes[i]);
    }
    GetReflectionProbes()->UpdateSceneData();
    SetNodes({10.0f});
    device.traceDraws = true;
    RenderFrame();
    device.traceDraws = false;
    const std::string off = std::to_string(int(kCullOff)), back = std::to_string(int(kCullBack)),
                      front = std::to_string(int(kCullFront)), greater = std::to_string(int(kFuncGreater)),
                      always = std::to_string(int(kFuncAlways)), lequal = std::to_string(int(kFuncLEqual));
    // Read mask and reference 80 limit a draw to pixels the G-buffer has marked. The small probe's
    // second draw compares with 0x90, which is 0x80 and the mark 0x10 together, so it touches only
    // G-buffer pixels inside the marked volume.
    const std::vector<std::string> expected = {
        // Importance 0 first: across both planes, a quad over the G-buffer
        // pixels (culled as the test pass says: off).
        "quad cull " + off + " depth " + always + " stencil 80/FF ref 80 asQuad 1",
        // Then the larger of importance 1: around the camera, inside out.
        "mesh cull " + front + " depth " + greater + " stencil 80/FF ref 80 asQuad 0",
        // The small one: its volume marked first, then drawn where marked.
        "mesh cull " + off + " depth " + lequal + " stencil FF/10 ref 80 asQuad 0",
        "mesh cull " + back + " depth " + lequal + " stencil 90/10 ref 90 asQuad 0",
        // The composite.
        "quad cull " + off + " depth " + always + " stencil 00/FF ref 00 asQuad 1",
    };
    // Later stages of the frame may trace draws too. The reflections come first, so the list is
    // cut to the length expected.
    std::vector<std::string> reflections;
    for (const std::string& draw : device.traced)
        if (reflections.size() < expected.size())
            reflections.push_back(draw);
    EXPECT_EQ(expected, reflections) << testing::PrintToString(device.traced);
    // The manager must let go of the probes before the local vector is destroyed.
    for (ReflectionProbe& probe : probes)
        GetReflectionProbes()->RemoveProbe(probe);
    ReflectionProbes::Destroy();
}

TEST_F(DeferredShadingTest, TheCompositeWithoutAReflectionsTargetDoesNothing)
{
    settings->m_DeferredReflections.m_Shader.instanceID = PassShader("Tests/Reflections", 2).GetInstanceID();
    settings->m_DeferredReflections.m_Mode = 1;
    Material* material = GetDeferredReflectionsMaterial();
    ASSERT_NE(nullptr, material);
    device.events.clear();
    // The missing reflections target is the only null argument. The lighting surfaces are valid,
    // so the early return cannot be put down to them.
    CompositeDeferredReflections(*context, *material, nullptr, target->GetColorSurface(), target->GetDepthSurface(),
                                 false);
    EXPECT_TRUE(device.events.empty()) << testing::PrintToString(device.events);
}

// --- Legacy deferred lighting ----------------------------------------------------------------------------------------

namespace
{
// Runs the same camera, device and nodes through the legacy loop, with the prepass shader in place
// of the deferred one. RenderLegacyFrame also keeps the size, format and name of the light buffer,
// which is gone once the camera stack closes.
class LegacyDeferredTest : public DeferredShadingTest
{
protected:
    void SetUp() override
    {
        DeferredShadingTest::SetUp();
        // The node slots point at this material, so changing its shader changes every lit node
        // that SetNodes makes later.
        litMaterial->shader = prepassShader;
    }
    void SetLegacyNodes(const std::vector<float>& depths, const std::vector<int>& forwardOnly = {})
    {
        SetNodes(depths, forwardOnly);
        // SetNodes fills the records with the deferred lit shader. They must name the same shader
        // as the material; forward-only records keep theirs.
        for (RenderObjectRecord& record : context->opaque)
            if (record.shader == litShader)
                record.shader = prepassShader;
    }
    void RenderLegacyFrame()
    {
        SingleCameraStackScope stack(*camera);
        camera->SetCurrentTargetTexture(target);
        camera->SetupRender(GetGlobalShaderPassContext(), 0);
        device.events.clear();
        forward.clear();
        RenderLegacyDeferredLighting(*context, context->opaque, forward, output);
        camera->SetCurrentTargetTexture(nullptr);
        // Looked up before the stack scope ends. A size and format of -1 and an empty name stand
        // for a frame that made no light buffer.
        RenderTexture* light = stack.GetState().GetBuiltinTexture(kBuiltinTemporaryLightBuffer);
        lightBufferSize = light != nullptr ? light->GetDataWidth() : -1;
        lightBufferName = light != nullptr ? light->GetName() : "";
        lightBufferFormat = light != nullptr ? light->GetDesc().colorFormat : -1;
    }
    int lightBufferSize = -1;
    int lightBufferFormat = -1;
    std::string lightBufferName;
};
} // namespace

TEST_F(LegacyDeferredTest, TheBasePassMarksTheStencilAndTheFinalPassDrawsEveryObjectAgain)
{
    // Depths that are out of order, so the draws show the sorting. Three nodes in two passes make
    // six draws.
    SetLegacyNodes({1.0f, 60.0f, 8.0f});
    RenderLegacyFrame();
    const size_t bind = IndexOf("targets Deferred NormalsSpec | Camera Target");
    ASSERT_NE(size_t(-1), bind) << testing::PrintToString(device.events);
    EXPECT_EQ("clear 7 0 0 0 0", device.events[bind + 1]);
    EXPECT_EQ("event 4", device.events[bind + 2]);
    const std::vector<std::string> draws = EventsStartingWith("draw");
    ASSERT_EQ(6u, draws.size()) << testing::PrintToString(device.events);
    // The base pass near to far with the G-buffer's references, then the
    // final pass in the same order.
    EXPECT_EQ("draw n0 ref C0", draws[0]);
    EXPECT_EQ("draw n2 ref C0", draws[1]);
    EXPECT_EQ("draw n1 ref E0", draws[2]);
    EXPECT_LT(IndexOf("event 5"), IndexOf("event 6"));
    EXPECT_LT(IndexOf("event 7"), IndexOf("event 8"));
    EXPECT_LT(IndexOf("event 8"), IndexOf("event 9"));
    // Cut before the reference: stencilRef holds what was last set for marking and says nothing
    // about the final pass.
    EXPECT_EQ("draw n0", draws[3].substr(0, 7)) << "the final pass";
    // The loop sorts the caller's list in place, so the order stays 0, 2, 1 after the frame.
    EXPECT_EQ(0u, (*context).opaque[0].nodeIndex) << "the opaque list itself is sorted";
    EXPECT_EQ(2u, (*context).opaque[1].nodeIndex);
    EXPECT_TRUE(forward.empty());
    EXPECT_EQ(1, GetGlobalShaderPassContext().setStencilState);
}

// The bits are combined as in the deferred loop: 0xC0 with 0x05 gives C5 and 0xE0 gives E5. The
// clear comes at another place, though: here between the lights and the final pass, there after
// the final pass.
TEST_F(LegacyDeferredTest, TheDeviceStencilBitsJoinEveryReferenceAndTheStencilIsClearedBeforeTheFinalPass)
{
    struct Case
    {
        int refBits;
        bool clearStencil;
    };
    for (const Case& c : {Case{0, false}, Case{0x05, true}})
    {
        SCOPED_TRACE(HexOf(c.refBits));
        device.SetStencilRefBits(c.refBits);
        camera->SetClearStencilAfterLightingPass(c.clearStencil);
        SetLegacyNodes({1.0f, 60.0f});
        RenderLegacyFrame();
        const std::vector<std::string> draws = EventsStartingWith("draw");
        ASSERT_EQ(4u, draws.size()) << testing::PrintToString(device.events);
        EXPECT_EQ("draw n0 ref " + HexOf(0xC0 | c.refBits), draws[0]);
        EXPECT_EQ("draw n1 ref " + HexOf(0xE0 | c.refBits), draws[1]);
        const size_t stencilClear = IndexOf("clear 4 0 0 0 0");
        if (!c.clearStencil)
        {
            EXPECT_EQ(size_t(-1), stencilClear) << testing::PrintToString(device.events);
            continue;
        }
        ASSERT_NE(size_t(-1), stencilClear) << testing::PrintToString(device.events);
        EXPECT_LT(IndexOf("event 7"), stencilClear) << "after the lights";
        EXPECT_LT(stencilClear, IndexOf("event 8")) << "before the final pass";
        // Bound with the camera's depth: the fake light buffer has none.
        EXPECT_EQ("targets Camera Target | Camera Target", device.events[stencilClear - 1]);
    }
    device.SetStencilRefBits(0);
}

TEST_F(LegacyDeferredTest, ObjectsWithoutAPrepassSubshaderGoForwardAndStillFeedTheReceiverBounds)
{
    SetLegacyNodes({10.0f, 11.0f}, {1});
    cull->nodeQueue.GetNodes()[1].rendererData.settings |= kRenderNodeReceiveShadowsBit;
    RenderLegacyFrame();
    ASSERT_EQ(1u, forward.size());
    EXPECT_EQ(1u, forward[0].nodeIndex);
    // Node 0 alone accounts for both draws, so node 1 was drawn in neither pass.
    EXPECT_EQ(2u, EventsStartingWith("draw").size()) << "node 0 in the base and the final pass";
}

// The final pass reads a light buffer even when there are no lights, so it gets a small one, 16
// wide, filled with the value for no light: white in LDR, black in HDR.
TEST_F(LegacyDeferredTest, WithoutLightsAFakeLightBufferWhiteInLDRAndBlackInHDR)
{
    struct Case
    {
        int format;
        const char* clear;
    };
    const Case cases[] = {{kRTFormatARGB32, "clear 1 1 1 1 1"}, {kRTFormatARGBHalf, "clear 1 0 0 0 0"}};
    for (const Case& c : cases)
    {
        target = &MakeTarget(c.format);
        SetLegacyNodes({10.0f});
        RenderLegacyFrame();
        EXPECT_EQ(16, lightBufferSize);
        EXPECT_EQ("Fake Light Buffer", lightBufferName);
        const size_t bind = IndexOf("targets Fake Light Buffer | Fake Light Buffer");
        ASSERT_NE(size_t(-1), bind) << testing::PrintToString(device.events);
        EXPECT_EQ(c.clear, device.events[bind + 1]);
    }
}

// One visible point light is enough for a light buffer of the camera's size. Its LDR format is
// fixed, while the HDR one is the device's choice, and both are cleared to the same colours as the
// fake buffer.
TEST_F(LegacyDeferredTest, ALightMakesTheLightBufferInARGB32OrTheDevicesHDRFormat)
{
    SharedLightData* shared = SharedLightData::Create(kMemTempAlloc, 7);
    shared->type = kLightPoint;
    shared->range = 5.0f;
    shared->shadows.type = kShadowNone;
    shared->finalColor = ColorRGBAf(1, 1, 1, 1);
    // The two matrices must be each other's inverse: the light sits at z = 10 and the way back
    // subtracts it again.
    shared->localToWorld.SetTranslate(Vector3f(0, 0, 10));
    shared->worldToLocal.SetTranslate(Vector3f(0, 0, -10));
    ActiveLights active;
    ActiveLight& light = active.lights.emplace_back();
    light.lightData = shared;
    light.type = kLightPoint;
    light.onScreen = 1;
    // All layers are lit, so none is excluded and no layer bit enters the stencil references.
    light.cullingMask = 0xFFFFFFFFu;
    light.screenRects[0] = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
    // The context now points at a local of this test. The pointer is taken back before the end,
    // because TearDown still releases the context.
    context->activeLights = &active;
    // A device preferring full floats shows that its answer is taken.
    device.hdrFormat = kRTFormatARGBFloat;
    struct Case
    {
        int target;
        int lightBuffer;
        const char* clear;
    };
    const Case cases[] = {{kRTFormatARGB32, kRTFormatARGB32, "clear 1 1 1 1 1"},
                          {kRTFormatARGBHalf, kRTFormatARGBFloat, "clear 1 0 0 0 0"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        target = &MakeTarget(c.target);
        SetLegacyNodes({10.0f});
        RenderLegacyFrame();
        EXPECT_EQ("Light Buffer", lightBufferName);
        EXPECT_EQ(64, lightBufferSize) << "the camera's size";
        EXPECT_EQ(c.lightBuffer, lightBufferFormat);
        const size_t bind = IndexOf("targets Light Buffer | Camera Target");
        ASSERT_NE(size_t(-1), bind) << testing::PrintToString(device.events);
        EXPECT_EQ(c.clear, device.events[bind + 1]);
        EXPECT_LT(bind, IndexOf("event 6")) << "made before the lights";
    }
    context->activeLights = nullptr;
    // Gives up the reference that Create returned, after the last frame that used the light.
    shared->Release();
}

// An empty name in the table stands for a device on which the loop makes no depth texture.
// madeDepth is then false and the output holds the normals texture in its place.
TEST_F(LegacyDeferredTest, TheDepthTextureFollowsTheDevice)
{
    struct Case
    {
        int renderer;
        const char* made;
    };
    const Case cases[] = {{kRendererOpenGLES3x, "Deferred Depth"}, {8, "Deferred BasePassDepth"}, {kRendererMetal, ""}};
    for (const Case& c : cases)
    {
        device.SetRendererForTest(c.renderer);
        SetLegacyNodes({10.0f});
        RenderLegacyFrame();
        EXPECT_EQ(c.made[0] != 0, output.madeDepth) << c.renderer;
        if (c.made[0] != 0)
        {
            ASSERT_NE(nullptr, output.depthTexture);
        }
        else
            EXPECT_EQ(std::string("Deferred NormalsSpec"),
                      output.depthTexture != nullptr ? output.depthTexture->GetName() : "")
                << "the camera's own depth, the normals as the output";
    }
}
