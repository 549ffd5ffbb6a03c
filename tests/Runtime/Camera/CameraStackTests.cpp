/*
 * Exercises camera stacks on a recording graphics device: how cameras are grouped, which target a
 * stack draws into, and how its temporaries, image effects, depth textures and cube faces behave.
 * CameraStackTest installs the global state the code under test reads (device caps, texture pool,
 * stack operations, tier settings) and takes it down again; CameraDepthTest adds the render steps
 * on top. The stack tests mostly configure cameras, call BuildCameraStacks, initialise a
 * CameraStackRenderingState from the result and read its target type. Effect and face callbacks
 * record into namespace-level vectors, which must be cleared before a run that reads them.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraTargets.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/Cubemap.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Cameras over the recording device with the temporary pool and graphics
// settings whose tier decides HDR.
class CameraStackTest : public CameraTest
{
protected:
    // The caps are global and the lines below overwrite them, so they are copied first for
    // TearDown to put back. The base fixture runs before any of this because the rest builds on
    // it.
    void SetUp() override
    {
        CameraTest::SetUp();
        m_SavedCaps = GetGraphicsCaps();
        // Starting with every format supported keeps fallbacks out of the way; a test that wants
        // one switches off a single entry, as the colour format test does with ARGBHalf.
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        GetGraphicsCaps().npotRT = 1;
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        InstallCameraStackOperations();
        m_Settings = NewTestObject<GraphicsSettings>();
        // Registering the object makes the stack code read the same tier values that Tier() hands
        // out for editing.
        SetGameManager(kManagerGraphicsSettings, m_Settings);
    }
    // Mostly undoes SetUp in reverse. The manager slot is cleared before the settings object is
    // destroyed so it never points at a dead object, and the pool and surface owner map outlast
    // the base teardown.
    void TearDown() override
    {
        SetCameraStackOperations(nullptr);
        SetGameManager(kManagerGraphicsSettings, nullptr);
        DestroySingleObject(m_Settings);
        CameraTest::TearDown();
        DestroyRenderTextureManager();
        RenderTexture::CleanupSurfaceOwnerMap();
        GetGraphicsCaps() = m_SavedCaps;
    }

    // Only describes the texture and does not call Create(), so a test that needs surfaces up
    // front creates them itself. A test that destroys a texture early must also take it out of
    // m_Textures, or a dangling pointer stays there.
    RenderTexture& MakeTexture(int width, int height, int format = kRTFormatARGB32, int antiAliasing = 1)
    {
        RenderTexture* texture = NewTestObject<RenderTexture>();
        texture->Reset();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(format);
        texture->SetAntiAliasing(antiAliasing);
        m_Textures.push_back(texture);
        return *texture;
    }

    // Looks up the active tier on every call and returns a reference, so an edit is seen by the
    // next BuildCameraStacks or ChooseStackColorFormat without registering the settings again.
    TierGraphicsSettings& Tier() { return m_Settings->GetTierSettings(GetGraphicsCaps().activeTier); }

    // Reduces stacks to nested lists of instance IDs, so one comparison checks the grouping, the
    // order of the stacks and the order of cameras inside each.
    static std::vector<std::vector<int32_t>> IDs(const std::vector<CameraStack>& stacks)
    {
        std::vector<std::vector<int32_t>> out;
        for (const CameraStack& stack : stacks)
            out.emplace_back(stack.cameras.begin(), stack.cameras.end());
        return out;
    }

    RecordingGfxDevice m_Device;
    // Takes the address of m_Device and so must be declared after it. Members are destroyed in
    // reverse order, which ends the installation before the device itself goes.
    ScopedGfxDevice m_Installed{&m_Device};
    GraphicsCaps m_SavedCaps;
    GraphicsSettings* m_Settings = nullptr;
    std::vector<RenderTexture*> m_Textures;
};

// The lists hold RenderManagerCamera pointers, so the camera is converted to that base before the
// addresses are compared.
bool InList(const RenderManager::CameraList& list, const Camera& camera)
{
    for (const RenderManagerCamera* entry : list)
        if (entry == static_cast<const RenderManagerCamera*>(&camera))
            return true;
    return false;
}

// Does nothing on purpose: registering it is enough to give a camera a non-empty effect list, and
// that is all the stack flags look at.
void NoFilter(Object*, Object*, Object*) {}

// A quality manager whose current level has the anti-aliasing asked for.
class ScopedQuality
{
public:
    // Replaces the level list with one default level and selects it, so that index 0 is both the
    // current level and the one the setters write. The level is complete before the object is
    // registered.
    explicit ScopedQuality(int32_t antiAliasing) : m_Settings(NewTestObject<QualitySettings>())
    {
        m_Settings->GetLevels().assign(1, QualitySetting());
        m_Settings->SetCurrentIndex(0);
        SetAntiAliasing(antiAliasing);
        SetGameManager(kManagerQualitySettings, m_Settings);
    }
    // Clears the slot before destroying the object. The slot ends up null rather than back at an
    // earlier value, so two of these must not overlap.
    ~ScopedQuality()
    {
        SetGameManager(kManagerQualitySettings, nullptr);
        DestroySingleObject(m_Settings);
    }
    // Writes straight into the registered level, so a test can go from 4 samples to 1 halfway
    // through and the next stack build sees it.
    void SetAntiAliasing(int32_t value) { m_Settings->GetLevels()[0].antiAliasing = value; }
    void SetSoftParticles(bool on) { m_Settings->GetLevels()[0].softParticles = on; }

private:
    QualitySettings* m_Settings;
};
} // namespace

// Covers both ways SetTargetBuffersImpl decides that nothing changed: by the texture alone when
// one is given, by the surfaces when none is. The camera's current target serves as a probe,
// because a value planted there survives a no-op and is lost on a real change.
TEST_F(CameraStackTest, SettingTheSameTargetAgainChangesNothing)
{
    Camera& camera = MakeCamera();
    RenderTexture& texture = MakeTexture(64, 32);
    RenderTexture& marker = MakeTexture(8, 8);
    ASSERT_TRUE(marker.Create());
    camera.SetTargetTexture(&texture);
    ASSERT_NE(nullptr, texture.GetColorSurface());
    EXPECT_EQ(texture.GetColorSurface(), camera.GetTargetColorBuffer());

    // The same texture with other surfaces: nothing changes (the cached
    // current target would be reset by a change).
    camera.SetCurrentTargetTexture(&marker);
    RenderSurface* other = marker.GetColorSurface();
    RenderTexture* owner = &marker;
    camera.SetTargetBuffersImpl(&texture, 1, &other, marker.GetDepthSurface(), &owner);
    EXPECT_EQ(&marker, camera.GetCurrentTargetTexture());
    EXPECT_EQ(texture.GetColorSurface(), camera.GetTargetColorBuffer());

    // Without a texture: the same surfaces are a no-op, others are stored.
    camera.SetTargetBuffers(marker.GetColorSurface(), marker.GetDepthSurface());
    // Setting explicit buffers drops the texture target, which is why the instance ID reads 0.
    EXPECT_EQ(0, camera.GetTargetTextureInstanceID());
    // The probe is now the other texture: the buffers come from marker, so planting marker again
    // would say less.
    camera.SetCurrentTargetTexture(&texture);
    camera.SetTargetBuffersImpl(nullptr, 1, &other, marker.GetDepthSurface(), &owner);
    EXPECT_EQ(&texture, camera.GetCurrentTargetTexture()) << "same surfaces";
    // A null colour surface beside the same depth surface still counts as a different set, so it
    // is stored and the probe is reset to null.
    RenderSurface* depthOnly[1] = {nullptr};
    camera.SetTargetBuffersImpl(nullptr, 1, depthOnly, marker.GetDepthSurface(), nullptr);
    EXPECT_EQ(nullptr, camera.GetCurrentTargetTexture()) << "other surfaces";
    EXPECT_EQ(nullptr, camera.GetTargetColorBuffer());
}

// List membership follows the target: a texture puts the camera on the offscreen list, none puts
// it back on the onscreen one. The aspect follows the target's size only as long as nobody has set
// it explicitly.
TEST_F(CameraStackTest, ATargetMovesTheCameraBetweenTheListsAndSetsAnImplicitAspect)
{
    Camera& camera = MakeCamera();
    RenderManager& manager = *GetRenderManager();
    ASSERT_TRUE(InList(manager.GetOnscreenCameras(), camera));
    EXPECT_FLOAT_EQ(2.0f, camera.GetAspect()) << "the 1000 x 500 screen";
    // 300 / 100 gives the aspect of 3 expected below, clearly different from the screen's 2.
    RenderTexture& texture = MakeTexture(300, 100);
    camera.SetTargetTexture(&texture);
    EXPECT_TRUE(InList(manager.GetOffscreenCameras(), camera));
    EXPECT_FALSE(InList(manager.GetOnscreenCameras(), camera));
    EXPECT_FLOAT_EQ(3.0f, camera.GetAspect());
    camera.SetTargetTexture(nullptr);
    EXPECT_TRUE(InList(manager.GetOnscreenCameras(), camera));
    EXPECT_FLOAT_EQ(2.0f, camera.GetAspect());

    // An explicit aspect is kept.
    camera.SetAspect(1.5f);
    // The same 300 x 100 texture would give 3 if the aspect were still implicit.
    camera.SetTargetTexture(&texture);
    EXPECT_FLOAT_EQ(1.5f, camera.GetAspect());
}

// Checks the two ways a target can vanish, a Release() under explicit buffers and the destruction
// of a target texture. Every camera using it must be reset, but only the enabled one is worth an
// error.
TEST_F(CameraStackTest, ReleasedTargetsFallBackToTheBackBufferWithErrorsForActiveCameras)
{
    Camera& active = MakeCamera("active");
    Camera& disabled = MakeCamera("disabled");
    disabled.SetEnabled(false);
    RenderTexture& buffers = MakeTexture(16, 16);
    ASSERT_TRUE(buffers.Create());
    for (Camera* camera : {&active, &disabled})
        camera->SetTargetBuffers(buffers.GetColorSurface(), buffers.GetDepthSurface());
    {
        LogCapture capture;
        buffers.Release();
        // Two cameras use these buffers and one message is expected, since the disabled camera is
        // reset silently.
        EXPECT_EQ(1u, capture.Count("Releasing render texture whose render buffer is set as Camera's target buffer "
                                    "with Camera.SetTargetBuffers!"))
            << capture.Text();
    }
    for (Camera* camera : {&active, &disabled})
    {
        EXPECT_EQ(nullptr, camera->GetTargetColorBuffer());
        EXPECT_EQ(nullptr, camera->GetTargetDepthBuffer());
        // The back buffer still counts as one colour buffer although its surface pointer is null.
        EXPECT_EQ(1, camera->GetTargetColorBufferCount());
    }

    RenderTexture& target = MakeTexture(16, 16);
    for (Camera* camera : {&active, &disabled})
        camera->SetTargetTexture(&target);
    {
        LogCapture capture;
        DestroySingleObject(&target);
        // The target was the last texture made, so popping the back removes exactly its entry.
        m_Textures.pop_back();
        EXPECT_EQ(1u, capture.Count("Releasing render texture that is set as Camera.targetTexture!")) << capture.Text();
        EXPECT_EQ(0u, capture.Count("Camera.SetTargetBuffers")) << "a texture target is not an explicit buffer";
    }
    for (Camera* camera : {&active, &disabled})
    {
        EXPECT_EQ(0, camera->GetTargetTextureInstanceID());
        EXPECT_EQ(nullptr, camera->GetTargetColorBuffer());
    }
    EXPECT_TRUE(InList(GetRenderManager()->GetOnscreenCameras(), active));
}

TEST_F(CameraStackTest, RenderEventCallbacksRunByKindInListOrder)
{
    Camera& camera = MakeCamera();
    // The lambdas capture nothing, so they can only reach a variable with static storage. It
    // outlives the test body and therefore has to be cleared before use.
    static std::vector<std::string> order;
    order.clear();
    auto a = [](Camera&, void* data) { order.push_back(std::string("a") + static_cast<const char*>(data)); };
    auto b = [](Camera&, void* data) { order.push_back(std::string("b") + static_cast<const char*>(data)); };
    char one[] = "1", two[] = "2";
    // Kind 1 is registered in the order b, a with a kind 0 entry in between, so the expected b1,
    // a2 shows that order is kept within a kind and that other kinds are skipped.
    camera.AddRenderEventCallback(1, b, one);
    camera.AddRenderEventCallback(0, a, one);
    camera.AddRenderEventCallback(1, a, two);
    camera.InvokeRenderEventCallbacks(1);
    EXPECT_EQ(order, (std::vector<std::string>{"b1", "a2"}));
    order.clear();
    // Loop events are mapped to callback kinds: 16 runs kind 0 and 12 runs nothing, so only a1 is
    // recorded. Further down, event 10 reaches kind 1.
    InvokeCameraRenderEventForLoopEvent(camera, 16);
    InvokeCameraRenderEventForLoopEvent(camera, 12);
    EXPECT_EQ(order, (std::vector<std::string>{"a1"})) << "event 16 is kind 0; 12 has none";
    // Removal names the kind, the function and the data pointer together, so b1 goes and a2 stays.
    camera.RemoveRenderEventCallback(1, b, one);
    order.clear();
    InvokeCameraRenderEventForLoopEvent(camera, 10);
    EXPECT_EQ(order, (std::vector<std::string>{"a2"}));
}

// Grouping looks only at neighbours in list order and never sorts, because cameras must draw in
// that order: merging a with c would move c ahead of b.
TEST_F(CameraStackTest, StacksAreRunsOfNeighboursWithEqualKeys)
{
    Camera& a = MakeCamera("a");
    Camera& b = MakeCamera("b");
    Camera& c = MakeCamera("c");
    Camera& d = MakeCamera("d");
    Camera& off = MakeCamera("off");
    off.SetEnabled(false);
    RenderTexture& texture = MakeTexture(32, 32);
    b.SetTargetTexture(&texture);
    dynamic_array<Camera*> list(kMemTempAlloc);
    // The list is filled by hand to fix the order and to slip the disabled camera in between a and
    // b.
    for (Camera* camera : {&a, &off, &b, &c, &d})
        list.push_back(camera);
    std::vector<CameraStack> stacks;
    BuildCameraStacks(list, stacks);
    // a and c share a key but b lies between them; the disabled camera is left out.
    EXPECT_EQ(IDs(stacks), (std::vector<std::vector<int32_t>>{
                               {a.GetInstanceID()}, {b.GetInstanceID()}, {c.GetInstanceID(), d.GetInstanceID()}}));
    EXPECT_EQ(&texture, stacks[1].key.targetTexture);

    d.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    // Splitting c from d turns three stacks into four. A result of 4 instead of 7 also shows that
    // the build replaces the old contents of the vector instead of appending.
    BuildCameraStacks(list, stacks);
    EXPECT_EQ(4u, stacks.size()) << "a viewport difference splits";
}

// One camera asking for a feature is enough for its whole stack, so the requests are spread over a
// and b. What the device or the quality and tier settings cannot provide is then taken away again.
TEST_F(CameraStackTest, StackFlagsAreOredAndThenFilteredByDeviceAndTier)
{
    Camera& a = MakeCamera("a");
    Camera& b = MakeCamera("b");
    dynamic_array<Camera*> list(kMemTempAlloc);
    list.push_back(&a);
    list.push_back(&b);
    std::vector<CameraStack> stacks;

    BuildCameraStacks(list, stacks);
    ASSERT_EQ(1u, stacks.size());
    EXPECT_FALSE(stacks[0].requiresIntermediate);

    b.SetForceIntoRT(true);
    BuildCameraStacks(list, stacks);
    EXPECT_TRUE(stacks[0].requiresIntermediate) << "forced into a texture";
    b.SetForceIntoRT(false);
    // Now the request comes from the other camera, after b's has been withdrawn, so the filter
    // alone must set the flag.
    a.AddImageEffect(ImageFilter{&a, &NoFilter, false, false});
    BuildCameraStacks(list, stacks);
    EXPECT_TRUE(stacks[0].requiresIntermediate) << "image filters";

    // HDR needs the tier's; MSAA needs more than one sample and no deferred camera.
    b.SetHDR(true);
    a.SetAllowMSAA(true);
    GetGraphicsCaps().hasMultiSampleRT = true;
    ScopedQuality quality(4);
    Tier().useHDR = false;
    // b asks for HDR but the tier refuses, so hdr is off. a allows MSAA, the level has 4 samples
    // and no camera is deferred, so msaa stays on.
    BuildCameraStacks(list, stacks);
    EXPECT_FALSE(stacks[0].hdr);
    EXPECT_TRUE(stacks[0].msaa);
    EXPECT_FALSE(stacks[0].deferred);
    Tier().useHDR = true;
    GetGraphicsCaps().hasDeferredShading = true;
    b.SetRenderingPath(3);
    // The level still has 4 samples and a still allows MSAA; b's deferred path alone switches it
    // off for the stack.
    BuildCameraStacks(list, stacks);
    EXPECT_TRUE(stacks[0].hdr);
    EXPECT_TRUE(stacks[0].deferred);
    EXPECT_FALSE(stacks[0].msaa) << "deferred";
    // Going back to the forward path first leaves the single sample as the only possible reason
    // for msaa being off.
    b.SetRenderingPath(1);
    quality.SetAntiAliasing(1);
    BuildCameraStacks(list, stacks);
    EXPECT_FALSE(stacks[0].msaa) << "one sample";
    EXPECT_EQ(1, GetStackMSAASampleCount());
}

// Each row is run twice, through InitForSingleCamera and through a built stack, since both routes
// have to choose the same target type.
TEST_F(CameraStackTest, TheTargetTypeFollowsTheTargetAndTheFlags)
{
    Tier().useHDR = true;
    GetGraphicsCaps().hasDeferredShading = true;
    GetGraphicsCaps().hasMultiSampleRT = true;
    struct Case
    {
        const char* name;
        int format;
        int antiAliasing;
        // When this is false the camera keeps the back buffer, and format and antiAliasing in the
        // row are not used.
        bool texture;
        bool hdr;
        int path;
        bool force;
        int expected;
    };
    // The rows pair up around one difference. HDR can go straight into a half-float, default-HDR
    // or depth target but not into an 8-bit one; deferred can go straight into a texture with one
    // sample but not into one with four. The back buffer is used directly only when neither HDR,
    // deferred nor forcing is asked for.
    const Case cases[] = {
        {"HDR target with HDR", kRTFormatARGBHalf, 1, true, true, 1, false, kCameraStackTargetDirect},
        {"default-HDR target with HDR", kRTFormatDefaultHDR, 1, true, true, 1, false, kCameraStackTargetDirect},
        {"depth target with HDR", kRTFormatDepth, 1, true, true, 1, false, kCameraStackTargetDirect},
        {"8-bit target with HDR", kRTFormatARGB32, 1, true, true, 1, false, kCameraStackTargetIntermediate},
        {"8-bit target", kRTFormatARGB32, 1, true, false, 1, false, kCameraStackTargetDirect},
        {"deferred multisampled target", kRTFormatARGB32, 4, true, false, 3, false, kCameraStackTargetIntermediate},
        {"deferred one-sample target", kRTFormatARGB32, 1, true, false, 3, false, kCameraStackTargetDirect},
        {"back buffer, nothing asked", 0, 1, false, false, 1, false, kCameraStackTargetBackBuffer},
        {"back buffer with HDR", 0, 1, false, true, 1, false, kCameraStackTargetIntermediate},
        {"back buffer, deferred", 0, 1, false, false, 3, false, kCameraStackTargetIntermediate},
        {"back buffer, forced", 0, 1, false, false, 1, true, kCameraStackTargetIntermediate},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera& camera = MakeCamera(c.name);
        if (c.texture)
            camera.SetTargetTexture(&MakeTexture(64, 64, c.format, c.antiAliasing));
        camera.SetHDR(c.hdr);
        camera.SetRenderingPath(c.path);
        camera.SetForceIntoRT(c.force);
        CameraStackRenderingState state;
        state.InitForSingleCamera(camera);
        EXPECT_EQ(c.expected, state.GetTargetType());
        dynamic_array<Camera*> list(kMemTempAlloc);
        list.push_back(&camera);
        std::vector<CameraStack> stacks;
        BuildCameraStacks(list, stacks);
        CameraStackRenderingState fromStack;
        // at() throws if the build produced no stack, where operator[] would read past the end.
        fromStack.InitFromStack(stacks.at(0));
        EXPECT_EQ(c.expected, fromStack.GetTargetType()) << "built as a stack";
        // Each pass makes a new camera, so the finished one is deactivated to keep it out of the
        // following cases.
        camera.GetGameObjectPtr()->Deactivate(kNormalDeactivate);
    }
}

// The description asks for -1 x -1 and the allocated texture comes out at 1000 x 500, so the size
// is resolved at allocation and not in the description.
TEST_F(CameraStackTest, TheIntermediateIsScreenSizedFromTheDescription)
{
    Tier().useHDR = true;
    // Mode 2 is what leads to the RGB111110Float format expected below; modes 0 and 1 would give
    // ARGBHalf.
    Tier().hdrMode = 2;
    Camera& camera = MakeCamera();
    camera.SetHDR(true);
    // The scope makes the camera current, which the screen size depends on, and gives the
    // intermediate back when it ends.
    SingleCameraStackScope scope(camera);
    CameraStackRenderingState& state = scope.GetState();
    ASSERT_EQ(kCameraStackTargetIntermediate, state.GetTargetType());
    const RenderTextureDesc desc = state.GetIntermediateDesc();
    EXPECT_EQ(-1, desc.width);
    EXPECT_EQ(-1, desc.height);
    EXPECT_EQ(134u, desc.flags);
    EXPECT_EQ(kDepthFormat24, desc.depthFormat);
    EXPECT_EQ(1, desc.antiAliasing);
    EXPECT_EQ(kRTFormatRGB111110Float, desc.colorFormat);
    RenderTexture* intermediate = camera.GetStackTarget();
    ASSERT_NE(nullptr, intermediate);
    EXPECT_EQ(intermediate, camera.GetCurrentTargetTexture()) << "made current by the single-camera state";
    EXPECT_EQ(1000, intermediate->GetDataWidth());
    EXPECT_EQ(500, intermediate->GetDataHeight());
    EXPECT_EQ(intermediate, camera.GetStackTarget()) << "allocated once";
}

// HDR formats need both the tier's and the caller's consent. Mode 2 then gives RGB111110Float and
// modes 0 and 1 give ARGBHalf, or the default format where ARGBHalf is not supported.
TEST_F(CameraStackTest, TheColorFormatFollowsTierModeAndSupport)
{
    struct Case
    {
        bool tierHDR;
        int mode;
        bool hdr;
        bool alphaless;
        bool halfSupported;
        int expected;
    };
    // Without HDR the third argument decides: true gives the default format, false gives
    // ARGB2101010, as the last row shows.
    const Case cases[] = {
        {true, 1, true, true, true, kRTFormatARGBHalf},       {true, 2, true, true, true, kRTFormatRGB111110Float},
        {true, 0, true, true, true, kRTFormatARGBHalf},       {true, 1, true, true, false, kRTFormatDefault},
        {false, 1, true, true, true, kRTFormatDefault},       {true, 1, false, true, true, kRTFormatDefault},
        {false, 0, false, false, true, kRTFormatARGB2101010},
    };
    for (const Case& c : cases)
    {
        Tier().useHDR = c.tierHDR;
        Tier().hdrMode = c.mode;
        // Written on every pass, so the one row without half support does not affect the rows
        // after it.
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = c.halfSupported;
        EXPECT_EQ(c.expected, ChooseStackColorFormat(c.hdr, false, c.alphaless))
            << c.tierHDR << " mode " << c.mode << " hdr " << c.hdr;
    }
}

// Walks one state through every outcome of GetBuiltinTemporaryRT: a new texture, a cached one, a
// rejected type, the active texture and a failed allocation. The pool's in-use count then shows
// what was really borrowed.
TEST_F(CameraStackTest, BuiltinTemporariesAreCachedPerTypeAndAllReleased)
{
    Camera& camera = MakeCamera();
    RenderTextureManager& pool = GetRenderTextureManager();
    CameraStackRenderingState state;
    state.InitForSingleCamera(camera);
    RenderTexture* first = state.GetBuiltinTemporaryRT(4, 64, 64, 0, kRTFormatARGB32, 0, 1, 1);
    ASSERT_NE(nullptr, first);
    // The type is the whole cache key. This asks for 128 x 32 in another format and still gets the
    // 64 x 64 texture of the first call, so callers sharing a type must agree on its description.
    EXPECT_EQ(first, state.GetBuiltinTemporaryRT(4, 128, 32, 2, kRTFormatARGBHalf, 0, 1, 1)) << "cached";
    // 19 is the highest type accepted; 20 below returns null and borrows nothing.
    RenderTexture* other = state.GetBuiltinTemporaryRT(19, 64, 64, 0, kRTFormatARGB32, 0, 1, 1);
    EXPECT_NE(first, other);
    EXPECT_EQ(nullptr, state.GetBuiltinTemporaryRT(20, 64, 64, 0, kRTFormatARGB32, 0, 1, 1)) << "out of range";

    // Type 1 is whatever is active, never stored.
    RenderTexture::SetActive(other);
    EXPECT_EQ(other, state.GetBuiltinTemporaryRT(1, 8, 8, 0, 0, 0, 1, 1));
    EXPECT_EQ(nullptr, state.GetBuiltinTexture(1));
    // Deactivated before the release below, so the active texture is not one that has gone back to
    // the pool.
    RenderTexture::SetActive(nullptr);

    // A cube that cannot be made: the warning, an empty slot and a retry.
    {
        LogCapture capture;
        // A cube needs square faces, so 64 x 32 fails. The slot stays empty instead of remembering
        // the failure, which lets the 64 x 64 request for the same type succeed afterwards.
        EXPECT_EQ(nullptr, state.GetBuiltinTemporaryRT(7, 64, 32, 0, kRTFormatARGB32, kTempBufferCube, 1, 1));
        EXPECT_EQ(1u, capture.Count("Failed to create temporary builtin render texture (type 7 size 64x32 color "
                                    "format 0 depth format 0)"))
            << capture.Text();
    }
    EXPECT_EQ(nullptr, state.GetBuiltinTexture(7));
    RenderTexture* cube = state.GetBuiltinTemporaryRT(7, 64, 64, 0, kRTFormatARGB32, kTempBufferCube, 1, 1);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(kTexDimCUBE, cube->GetDimension());

    // The three are first, other and cube. The type 1 call returned other without borrowing again,
    // and the failed cube left nothing behind.
    EXPECT_EQ(3u, pool.GetInUseCount());
    state.ReleaseTemporaries();
    EXPECT_EQ(0u, pool.GetInUseCount());
    for (int type = 0; type < kBuiltinTemporaryTypeCount; ++type)
        EXPECT_EQ(nullptr, state.GetBuiltinTexture(type)) << type;
}

// A nested single-camera render has to put back both the current camera and the stack state, and
// must return its intermediate as it ends.
TEST_F(CameraStackTest, ASingleCameraScopeRestoresThePreviousCameraAndStack)
{
    Camera& outer = MakeCamera("outer");
    Camera& inner = MakeCamera("inner");
    // Forcing the inner camera into a texture gives the scope a temporary to own; otherwise the
    // in-use count would be 0 inside it as well.
    inner.SetForceIntoRT(true);
    RenderManager& manager = *GetRenderManager();
    CameraStackState previous;
    manager.SetCurrentCamera(&outer, &previous);
    {
        SingleCameraStackScope scope(inner);
        EXPECT_EQ(static_cast<RenderManagerCamera*>(&inner), manager.GetCurrentCamera());
        EXPECT_EQ(&scope.GetState(), GetCurrentCameraStackState());
        ASSERT_NE(nullptr, inner.GetStackTarget()) << "the intermediate";
        EXPECT_EQ(1u, GetRenderTextureManager().GetInUseCount());
    }
    EXPECT_EQ(static_cast<RenderManagerCamera*>(&outer), manager.GetCurrentCamera());
    EXPECT_EQ(&previous, manager.GetCurrentStack());
    EXPECT_EQ(0u, GetRenderTextureManager().GetInUseCount()) << "temporaries never outlive the stack";
    // The manager refers to previous, a local, so the reference is dropped before the function
    // returns.
    manager.SetCurrentCamera(nullptr, nullptr);
}

// Goes through the three target types with the same two cameras, changing only HDR and the target
// between them. With true the intermediate is returned for either camera; with false the last
// camera gets the real target instead.
TEST_F(CameraStackTest, ImageEffectTexturesPerTargetType)
{
    // Intermediate: every camera but the last ends in the intermediate; the
    // last one's effects end in its own target.
    Camera& first = MakeCamera("first");
    Camera& last = MakeCamera("last");
    RenderTexture& target = MakeTexture(32, 32);
    Tier().useHDR = true;
    for (Camera* camera : {&first, &last})
    {
        camera->SetTargetTexture(&target);
        camera->SetHDR(true);
    }
    dynamic_array<Camera*> list(kMemTempAlloc);
    list.push_back(&first);
    list.push_back(&last);
    std::vector<CameraStack> stacks;
    BuildCameraStacks(list, stacks);
    ASSERT_EQ(1u, stacks.size());
    CameraStackRenderingState state;
    state.InitFromStack(stacks[0]);
    ASSERT_EQ(kCameraStackTargetIntermediate, state.GetTargetType());
    EXPECT_EQ(&first, state.firstCamera);
    EXPECT_EQ(&last, state.lastCamera);
    // The screen size comes from the current camera.
    GetRenderManager()->SetCurrentCamera(&first, nullptr);
    RenderTexture* intermediate = state.GetIntermediateTexture();
    GetRenderManager()->SetCurrentCamera(nullptr, nullptr);
    ASSERT_NE(nullptr, intermediate);
    // The lookup goes by the state's own currentCamera, which is separate from the manager's (null
    // again by now), so it is set by hand for each position in the stack.
    state.currentCamera = &first;
    EXPECT_EQ(intermediate, state.GetImageEffectTexture(true));
    EXPECT_EQ(intermediate, state.GetImageEffectTexture(false));
    state.currentCamera = &last;
    EXPECT_EQ(intermediate, state.GetImageEffectTexture(true));
    EXPECT_EQ(&target, state.GetImageEffectTexture(false));
    EXPECT_EQ(&target, state.GetFinalTargetTexture());

    // Direct: the key's texture both ways.
    for (Camera* camera : {&first, &last})
        camera->SetHDR(false);
    // Flags and key are gathered when stacks are built, so a change to the cameras needs a
    // rebuild. Without HDR the 8-bit target can be drawn into directly.
    BuildCameraStacks(list, stacks);
    CameraStackRenderingState direct;
    direct.InitFromStack(stacks[0]);
    ASSERT_EQ(kCameraStackTargetDirect, direct.GetTargetType());
    direct.currentCamera = &last;
    EXPECT_EQ(&target, direct.GetImageEffectTexture(true));
    EXPECT_EQ(&target, direct.GetImageEffectTexture(false));

    // Back buffer: none anywhere.
    for (Camera* camera : {&first, &last})
        camera->SetTargetTexture(nullptr);
    BuildCameraStacks(list, stacks);
    CameraStackRenderingState back;
    back.InitFromStack(stacks[0]);
    ASSERT_EQ(kCameraStackTargetBackBuffer, back.GetTargetType());
    back.currentCamera = &last;
    EXPECT_EQ(nullptr, back.GetImageEffectTexture(true));
    EXPECT_EQ(nullptr, back.GetFinalTargetTexture());
}

// Renders two cameras through the manager and looks at the state from inside each one's
// post-render hook, since by the time RenderCameras returns the temporaries are gone.
TEST_F(CameraStackTest, TheRenderManagerRendersStacksAndReleasesTheirTemporaries)
{
    InstallCameraRenderSteps();
    Camera& forced = MakeCamera("forced");
    forced.SetForceIntoRT(true);
    Camera& plain = MakeCamera("plain");
    // The higher depth makes this camera render second, which fixes what seen[0] and seen[1] refer
    // to.
    plain.SetDepth(1.0f);
    // A different viewport gives a different key, so the two cameras cannot share a stack or its
    // intermediate.
    plain.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    static std::vector<std::pair<RenderTexture*, size_t>> seen;
    seen.clear();
    CameraRenderHooks hooks;
    // Runs while the camera's stack is still in place, so it records the current target and the
    // number of borrowed textures before anything is released.
    hooks.managedPostRender = [](Camera& camera)
    { seen.emplace_back(camera.GetCurrentTargetTexture(), GetRenderTextureManager().GetInUseCount()); };
    SetCameraRenderHooks(hooks);
    {
        // No copy shader here: the intermediate's final copy says so.
        LogCapture capture;
        GetRenderManager()->RenderCameras(0);
        // Exactly one, because only the forced camera's stack has an intermediate to copy out.
        EXPECT_EQ(1u, capture.Count("Unable to use Blit. Shader is not yet initialized!")) << capture.Text();
    }
    // The hooks are global, so they are removed before the ASSERT below, which would leave the
    // function early on failure.
    SetCameraRenderHooks(CameraRenderHooks());
    ASSERT_EQ(2u, seen.size());
    EXPECT_NE(nullptr, seen[0].first) << "the forced camera draws into the intermediate";
    EXPECT_EQ(1u, seen[0].second);
    EXPECT_EQ(nullptr, seen[1].first) << "a stack of its own on the back buffer";
    EXPECT_EQ(0u, seen[1].second) << "the first stack's intermediate went back with its stack";
    EXPECT_EQ(0u, GetRenderTextureManager().GetInUseCount());
    EXPECT_EQ(nullptr, GetRenderManager()->GetCurrentStack());
}

namespace
{
// The camera's depth textures and cube renders, with the camera current.
class CameraDepthTest : public CameraStackTest
{
protected:
    // The base setup comes first because it saves the caps; the flag changed here is then undone
    // by the base teardown.
    void SetUp() override
    {
        CameraStackTest::SetUp();
        InstallCameraRenderSteps();
        GetGraphicsCaps().hasRenderToDepthTexture = true;
    }
    // Keywords, the active texture and the current camera are global. They are let go before the
    // base teardown, which takes down the cameras and the texture pool they may refer to.
    void TearDown() override
    {
        GetGlobalShaderPassContext().keywords.Reset();
        RenderTexture::SetActive(nullptr);
        GetRenderManager()->SetCurrentCamera(nullptr, nullptr);
        CameraStackTest::TearDown();
    }

    // Returns the texture ID published globally under a name, or 0 if there is no such texture
    // property, so it can be compared directly with a render texture's own ID.
    uint32_t GlobalTexture(const char* name) const
    {
        FastPropertyName id;
        id.Init(name);
        const ShaderPropertySheet& globals = *GetGlobalShaderProperties();
        const int index = globals.FindProperty(id, kShaderParamTexture);
        return index >= 0 ? globals.GetTextureValue(index).texEnv.textureID : 0;
    }
};

// Relies on Create giving the same keyword for the same name each time: one call is used to enable
// it and another to query it.
int SoftParticlesKeyword()
{
    return ShaderKeywordMap::Create("SOFTPARTICLES_ON");
}
} // namespace

// Mode 1 asks for the depth texture only. The test follows it from allocation through clearing and
// publishing to its return to the pool.
TEST_F(CameraDepthTest, TheDepthTextureIsMadeClearedAndPublished)
{
    Camera& camera = MakeCamera();
    camera.SetDepthTextureMode(1);
    // The texture takes its size from the current camera, so this has to come before the render;
    // it gives the width of 1000 checked below.
    GetRenderManager()->SetCurrentCamera(&camera, nullptr);
    CameraCullingResult results;
    ShaderPassContext& context = GetGlobalShaderPassContext();
    // Drops what setup recorded, so the Clear counted below belongs to the depth pass.
    m_Device.calls.clear();
    camera.RenderDepthTextures(results, context);
    RenderTexture* depth = camera.GetDepthTexture();
    ASSERT_NE(nullptr, depth);
    EXPECT_EQ(std::string("Camera DepthTexture"), depth->GetName());
    EXPECT_EQ(kRTFormatDepth, depth->GetDesc().colorFormat);
    EXPECT_EQ(0, depth->GetSettings().m_FilterMode) << "point";
    EXPECT_EQ(1000, depth->GetDataWidth());
    EXPECT_EQ(depth->GetTextureID().m_ID, GlobalTexture("_CameraDepthTexture"));
    // The same texture is published under two names, so both globals must carry its ID.
    EXPECT_EQ(depth->GetTextureID().m_ID, GlobalTexture("_LastCameraDepthTexture"));
    const std::vector<std::string> clears = m_Device.CallsNamed({"Clear"});
    ASSERT_EQ(1u, clears.size());
    EXPECT_EQ(gfxrecord::Call("Clear", 7u, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0), clears[0]);
    EXPECT_EQ(nullptr, camera.GetDepthNormalsTexture()) << "not asked for";

    camera.ReleaseDepthTextures();
    EXPECT_EQ(nullptr, camera.GetDepthTexture());
    EXPECT_EQ(0u, GetRenderTextureManager().GetInUseCount());
}

// Mode 2 asks for depth-normals. Three gates are opened one at a time, first no shader, then a
// shader with its mode at 0, then both in place, before a deferred camera closes the path again.
TEST_F(CameraDepthTest, DepthNormalsNeedTheirShaderAndAForwardCamera)
{
    Camera& camera = MakeCamera();
    camera.SetDepthTextureMode(2);
    GetRenderManager()->SetCurrentCamera(&camera, nullptr);
    CameraCullingResult results;
    ShaderPassContext& context = GetGlobalShaderPassContext();
    camera.RenderDepthTextures(results, context);
    EXPECT_EQ(nullptr, camera.GetDepthNormalsTexture()) << "no shader set";

    Shader* shader = NewTestObject<Shader>();
    // The settings refer to the shader by instance ID, not by pointer, so the shader has to stay
    // alive for as long as the renders below use it.
    m_Settings->m_DepthNormals.m_Shader.instanceID = shader->GetInstanceID();
    m_Settings->m_DepthNormals.m_Mode = 0;
    camera.RenderDepthTextures(results, context);
    EXPECT_EQ(nullptr, camera.GetDepthNormalsTexture()) << "disabled";

    m_Settings->m_DepthNormals.m_Mode = 1;
    m_Device.calls.clear();
    camera.RenderDepthTextures(results, context);
    RenderTexture* normals = camera.GetDepthNormalsTexture();
    ASSERT_NE(nullptr, normals);
    EXPECT_EQ(std::string("Camera DepthNormalsTexture"), normals->GetName());
    EXPECT_EQ(kRTFormatARGB32, normals->GetDesc().colorFormat);
    EXPECT_EQ(normals->GetTextureID().m_ID, GlobalTexture("_CameraDepthNormalsTexture"));
    EXPECT_EQ(normals->GetTextureID().m_ID, GlobalTexture("_LastCameraDepthNormalsTexture"));
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("Clear", 7u, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0)}),
              m_Device.CallsNamed({"Clear"}));
    // Released before the switch to deferred, so the null checked afterwards comes from the new
    // render and is not affected by the texture made here.
    camera.ReleaseDepthTextures();

    // A deferred camera gets a depth texture instead, never depth-normals.
    GetGraphicsCaps().hasDeferredShading = true;
    camera.SetRenderingPath(3);
    camera.RenderDepthTextures(results, context);
    EXPECT_EQ(nullptr, camera.GetDepthNormalsTexture());
    EXPECT_NE(nullptr, camera.GetDepthTexture());
    camera.ReleaseDepthTextures();
    DestroySingleObject(shader);
}

// The keyword survives only if the quality level allows it, the camera is perspective and a depth
// texture exists, which either mode 1 or the deferred path provides.
TEST_F(CameraDepthTest, SoftParticlesNeedTheQualityLevelAndAPerspectiveCamera)
{
    GetGraphicsCaps().hasDeferredShading = true;
    ScopedQuality quality(1);
    struct Case
    {
        const char* name;
        bool soft;
        bool orthographic;
        uint32_t mode;
        int path;
        bool expected;
    };
    // Beside the two rows that pass, each other row breaks a condition: no depth texture, quality
    // off, or an orthographic camera on either path.
    const Case cases[] = {
        {"depth texture", true, false, 1, 1, true},         {"no depth texture", true, false, 0, 1, false},
        {"quality off", false, false, 1, 1, false},         {"orthographic", true, true, 1, 1, false},
        {"orthographic deferred", true, true, 0, 3, false}, {"deferred", true, false, 0, 3, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quality.SetSoftParticles(c.soft);
        Camera& camera = MakeCamera(c.name);
        camera.SetOrthographic(c.orthographic);
        camera.SetDepthTextureMode(c.mode);
        camera.SetRenderingPath(c.path);
        GetRenderManager()->SetCurrentCamera(&camera, nullptr);
        ShaderPassContext& context = GetGlobalShaderPassContext();
        // Switched on beforehand, so a false result proves that RenderDepthTextures turned it off
        // and did not merely leave it alone.
        context.keywords.Enable(SoftParticlesKeyword());
        CameraCullingResult results;
        camera.RenderDepthTextures(results, context);
        EXPECT_EQ(c.expected, context.keywords.IsEnabled(SoftParticlesKeyword()));
        camera.ReleaseDepthTextures();
        camera.GetGameObjectPtr()->Deactivate(kNormalDeactivate);
    }
}

// The depth passes leave their own texture active. On some renderers the camera's target is made
// active again straight afterwards, on others it is not.
TEST_F(CameraDepthTest, SomeRenderersGetTheCameraTargetBackAfterTheDepthPasses)
{
    Camera& camera = MakeCamera();
    camera.SetDepthTextureMode(1);
    RenderTexture& target = MakeTexture(64, 64);
    camera.SetTargetTexture(&target);
    GetRenderManager()->SetCurrentCamera(&camera, nullptr);
    CameraCullingResult results;
    for (int renderer : {8, 11, 16, 17})
    {
        m_Device.SetRendererForTest(renderer);
        // Set again for every renderer, so each pass starts from the same current target whatever
        // the previous one left.
        camera.SetCurrentTargetTexture(&target);
        camera.RenderDepthTextures(results, GetGlobalShaderPassContext());
        // Of the four values tried, 16 is the exception: there the depth texture is still active
        // after the call. The comparison has to precede the release, which clears the camera's
        // depth texture pointer.
        const bool reactivated = renderer != 16;
        EXPECT_EQ(reactivated ? &target : camera.GetDepthTexture(), RenderTexture::GetActive()) << renderer;
        camera.ReleaseDepthTextures();
    }
}

namespace
{
// One entry per rendered face, in rendering order, kept in step with s_FaceSizes by FaceRecorder.
std::vector<Matrix4x4f> s_FaceViews;
std::vector<int> s_FaceSizes;

// Takes the place of real rendering and is called once per face, with the camera already set up
// for it. A field of view of 90 degrees at aspect 1 covers exactly one cube side, since tan(45°) =
// 1, so six of them meet without gaps or overlap.
class FaceRecorder : public Camera::PerformRenderFunction
{
public:
    void operator()(Camera* camera, int32_t, CameraCullingResult*) override
    {
        s_FaceViews.push_back(camera->GetWorldToCameraMatrix());
        RenderTexture* target = camera->GetCurrentTargetTexture();
        // A size of 0 records that the camera had no target texture, so the size check fails
        // cleanly instead of crashing on null.
        s_FaceSizes.push_back(target != nullptr ? target->GetDataWidth() : 0);
        EXPECT_FLOAT_EQ(90.0f, camera->GetFov());
        EXPECT_FLOAT_EQ(1.0f, camera->GetAspect());
    }
};

// The caller owns the cubemap and destroys it at the end of the test. Creation is checked with
// EXPECT because an ASSERT can only be used in a function returning void.
Cubemap& MakeCubemap(int size, TextureFormat format = kTexFormatRGBA32)
{
    auto* cubemap =
        static_cast<Cubemap*>(CreateObjectFromType(&TypeRecords::Cubemap, 0, kMemBaseObject, kCreateObjectDefault));
    cubemap->Reset();
    EXPECT_TRUE(cubemap->InitTexture(size, size, format, 0, 6, 1, 0));
    return *cubemap;
}
} // namespace

// Every refusal must come before any work: the call returns false, logs its one message and never
// reaches the recorder.
TEST_F(CameraDepthTest, RenderToCubemapRefusesWhatItCannotRenderInto)
{
    Camera& camera = MakeCamera();
    Cubemap& unreadable = MakeCubemap(16);
    unreadable.SetIsReadable(false);
    Cubemap& compressed = MakeCubemap(16, kTexFormatRGB565);
    RenderTexture& flat = MakeTexture(16, 16);
    Texture2D* plain = NewTestObject<Texture2D>();
    struct Case
    {
        Texture* target;
        const char* text;
    };
    // A plain 2D texture and a null pointer end in the same message, while a render texture of the
    // wrong dimension gets its own.
    const Case cases[] = {
        {&unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {&compressed, "Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, "
                      "RGBAFloat or RGBAHalf"},
        {&flat, "Render texture must be a cubemap"},
        {plain, "A valid Cubemap texture or render texture must be provided"},
        {nullptr, "A valid Cubemap texture or render texture must be provided"},
    };
    FaceRecorder recorder;
    for (const Case& c : cases)
    {
        s_FaceViews.clear();
        LogCapture capture;
        // 63 has the six lowest bits set, one per face, so an empty recorder is due to the refusal
        // and not to an empty mask.
        EXPECT_FALSE(camera.RenderToCubemap(c.target, 63, &recorder, 1)) << c.text;
        EXPECT_EQ(1u, capture.Count(c.text)) << capture.Text();
        EXPECT_TRUE(s_FaceViews.empty());
    }
    DestroySingleObject(plain);
    DestroySingleObject(&unreadable);
    DestroySingleObject(&compressed);
}

// The camera starts with a field of view, path and target that the faces have to override, so
// anything not put back afterwards shows up.
TEST_F(CameraDepthTest, RenderToCubemapRendersTheMaskedFacesAndRestoresTheCamera)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    camera.SetFov(50.0f);
    camera.SetRenderingPath(2);
    RenderTexture& target = MakeTexture(64, 32);
    camera.SetTargetTexture(&target);
    // 64 / 32 gives 2, still implicit; the faces use 1 in the meantime.
    const float aspect = camera.GetAspect();
    Cubemap& cubemap = MakeCubemap(16);
    FaceRecorder recorder;

    // No face: nothing rendered, still uploaded.
    s_FaceViews.clear();
    m_Device.calls.clear();
    EXPECT_TRUE(camera.RenderToCubemap(&cubemap, 0, &recorder, 1));
    EXPECT_TRUE(s_FaceViews.empty());
    EXPECT_EQ(1u, m_Device.CountOf("UploadTextureCube"));

    s_FaceViews.clear();
    s_FaceSizes.clear();
    m_Device.calls.clear();
    EXPECT_TRUE(camera.RenderToCubemap(&cubemap, 63, &recorder, 1));
    ASSERT_EQ(6u, s_FaceViews.size());
    // Each face is rendered on the device and then read back into the cubemap, so there are as
    // many readbacks as faces.
    EXPECT_EQ(6u, m_Device.CountOf("ReadbackImage"));
    // The rotation part of each face's view matrix. The third row is the reversed view direction:
    // face 0 has (-1, 0, 0) and looks along +X, face 1 along -X, then +Y, -Y, +Z and -Z. The four
    // side faces have (0, -1, 0) as their second row, so world -Y is up in them.
    const float faces[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };
    const float position[3] = {1.0f, 2.0f, 3.0f};
    for (int face = 0; face < 6; ++face)
    {
        Matrix4x4f expected;
        expected.SetIdentity();
        for (int row = 0; row < 3; ++row)
        {
            float translation = 0.0f;
            for (int column = 0; column < 3; ++column)
            {
                expected.Get(row, column) = faces[face][row][column];
                // The translation is minus the rotated position. For face 0 and position (1, 2, 3)
                // the rows give -3, -2 and -1, so the last column becomes 3, 2, 1.
                translation -= faces[face][row][column] * position[column];
            }
            expected.Get(row, 3) = translation;
        }
        EXPECT_TRUE(SameMatrix(s_FaceViews[face], expected)) << "face " << face;
        // The size of a cube face, not of the 64 x 32 texture the camera normally targets.
        EXPECT_EQ(16, s_FaceSizes[face]);
    }

    // Every field the faces changed is back.
    EXPECT_FLOAT_EQ(50.0f, camera.GetFov());
    EXPECT_FLOAT_EQ(aspect, camera.GetAspect());
    // The value alone is not enough: if the aspect came back as an explicit one, it would stop
    // following later target changes.
    EXPECT_TRUE(camera.GetImplicitAspect());
    EXPECT_EQ(2, camera.GetRenderingPath());
    EXPECT_EQ(&target, camera.GetTargetTexture());
    EXPECT_EQ(target.GetColorSurface(), camera.GetTargetColorBuffer());
    EXPECT_TRUE(camera.IsImplicitWorldToCameraMatrix());
    EXPECT_EQ(0u, GetRenderTextureManager().GetInUseCount());

    // A scale factor renders larger and reads each face from a down-sampled copy.
    s_FaceSizes.clear();
    m_Device.calls.clear();
    {
        LogCapture capture;
        EXPECT_TRUE(camera.RenderToCubemap(&cubemap, 1 | 4, &recorder, 2));
    }
    // 1 | 4 selects faces 0 and 2, and a factor of 2 renders each at 16 * 2 = 32 pixels. There is
    // still one readback per face.
    EXPECT_EQ((std::vector<int>{32, 32}), s_FaceSizes);
    EXPECT_EQ(2u, m_Device.CountOf("ReadbackImage"));
    EXPECT_EQ(0u, GetRenderTextureManager().GetInUseCount());
    DestroySingleObject(&cubemap);
}

// The 8-bit target with HDR forces an intermediate. If the camera keeps existing colour, that
// colour is in the target and has to be copied in first; if it clears colour, the copy would be
// wasted.
TEST_F(CameraStackTest, TheFirstCameraOfAnIntermediateStackStartsFromTheTargetWhenItDoesNotClearColour)
{
    InstallCameraRenderSteps();
    RenderTexture& target = MakeTexture(64, 64);
    Tier().useHDR = true;
    struct Case
    {
        int clearFlags;
        bool copied;
    };
    // Clearing depth only or nothing leaves colour to be preserved, so one grab is expected. A
    // solid colour or skybox overwrites it, so none is.
    for (const Case& c : {Case{Camera::kClearDepthOnly, true}, Case{Camera::kClearNothing, true},
                          Case{Camera::kClearSolidColor, false}, Case{Camera::kClearSkybox, false}})
    {
        SCOPED_TRACE(c.clearFlags);
        Camera& camera = MakeCamera();
        camera.SetTargetTexture(&target);
        camera.SetHDR(true);
        camera.SetClearFlags(uint32_t(c.clearFlags));
        m_Device.calls.clear();
        // A camera with a target texture is on the offscreen list, so this is the call that
        // renders it.
        GetRenderManager()->RenderOffscreenCameras();
        EXPECT_EQ(c.copied ? 1u : 0u, m_Device.CountOf("GrabIntoRenderTexture"));
        // All cameras here share one target; leaving this one active would render it again in the
        // next pass and spoil the grab count.
        camera.GetGameObjectPtr()->Deactivate(kNormalDeactivate);
    }
}

namespace
{
// One effect invocation. The textures are kept only to compare addresses, and list points to a
// string literal, so nothing here needs freeing.
struct EffectCall
{
    const char* list;
    Object* source;
    Object* dest;
};
// Effects are plain functions without state of their own, so both of them append here, which also
// preserves the order between the two lists.
std::vector<EffectCall> s_EffectCalls;
void OpaqueEffect(Object*, Object* source, Object* dest)
{
    s_EffectCalls.push_back({"opaque", source, dest});
}
void FinalEffect(Object*, Object* source, Object* dest)
{
    s_EffectCalls.push_back({"final", source, dest});
}
} // namespace

// Runs the two effect lists in the order a frame uses them and checks where each reads, where it
// writes and what the camera's target is afterwards.
TEST_F(CameraStackTest, TheOpaqueListRunsInPlaceAndTheFinalListEndsInTheRealTarget)
{
    InstallCameraRenderSteps();
    Camera& camera = MakeCamera();
    // The last flag sorts the filter: true puts it on the opaque list, false on the final one, as
    // the two size checks confirm.
    camera.AddImageEffect(ImageFilter{&camera, &OpaqueEffect, false, true});
    camera.AddImageEffect(ImageFilter{&camera, &FinalEffect, false, false});
    ASSERT_EQ(1u, camera.GetOpaqueImageEffects().size());
    ASSERT_EQ(1u, camera.GetImageEffects().size());
    s_EffectCalls.clear();
    // Declared before the scope and so destroyed after it, which means that messages logged while
    // the scope closes are captured too.
    LogCapture quiet;
    SingleCameraStackScope scope(camera);
    ASSERT_EQ(kCameraStackTargetIntermediate, scope.GetState().GetTargetType()) << "on the back buffer filters need it";
    RenderTexture* intermediate = camera.GetStackTarget();
    ASSERT_NE(nullptr, intermediate);

    // The source and the result are the same texture here, and an effect should not read and write
    // one texture at once, so it is given a temporary as its destination.
    RenderLoopImageEffects(camera, true);
    ASSERT_EQ(1u, s_EffectCalls.size());
    EXPECT_STREQ("opaque", s_EffectCalls[0].list);
    EXPECT_EQ(intermediate, s_EffectCalls[0].source);
    EXPECT_NE(intermediate, s_EffectCalls[0].dest) << "in place through a temporary";
    EXPECT_EQ(intermediate, camera.GetCurrentTargetTexture()) << "the camera draws on into the intermediate";

    // This camera is also the last of its stack, so its effects leave the intermediate. Null
    // stands for the back buffer, both as the destination and as the camera's new current target.
    RenderLoopImageEffects(camera, false);
    ASSERT_EQ(2u, s_EffectCalls.size());
    EXPECT_STREQ("final", s_EffectCalls[1].list);
    EXPECT_EQ(intermediate, s_EffectCalls[1].source);
    EXPECT_EQ(nullptr, s_EffectCalls[1].dest) << "the back buffer";
    EXPECT_EQ(nullptr, camera.GetCurrentTargetTexture()) << "the stack's last camera ends in its real target";
}
