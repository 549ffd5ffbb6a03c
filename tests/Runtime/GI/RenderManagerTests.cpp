/*
 * Drives a RenderManager with fake cameras and compares the order in which it culls, sets up,
 * renders and clears them. Each TestCamera appends lines such as "a render 4" to one trace per
 * test, so a frame reads as a list of steps, and its onCull and onRender hooks change cameras or
 * renderers in the middle of that frame. Frame hooks, display and stereo queries and stack
 * operations are set through free functions and stay in force, so a test that sets one puts null
 * back. The camera shadow cache is checked on its own, against a pool that records what it gets
 * back.
 */
#include "Runtime/GI/RenderManager.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GI/CameraShadowCache.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/GI/TestRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Gives the type that cameras create, pass along and free a minimal body. The tests look at how
// many of these are alive, not at their content.
class CameraCullingResult
{
public:
    std::vector<std::string>* trace;
};

namespace
{
// Records every step the manager takes with it.
class TestCamera : public RenderManagerCamera
{
public:
    TestCamera(std::string name_, float depth_, std::vector<std::string>& trace_)
        : name(std::move(name_)), depth(depth_), trace(trace_)
    {
    }

    float GetDepth() const override { return depth; }
    bool HasTargetTexture() const override { return targetTexture; }
    bool IsEnabled() const override { return enabled; }
    int32_t GetTargetDisplay() const override { return display; }
    uint32_t GetDepthTextureMode() const override { return depthTextureMode; }
    bool AspectFollowsScreen() const override { return followsScreen; }
    CameraCullingResult* CreateCullingResult() override
    {
        // Paired with the decrement in the deleter: a count of 0 after a frame means that each
        // result made in it was freed.
        ++s_LiveResults;
        return new CameraCullingResult{&trace};
    }
    CameraCullingResultDeleter GetCullingResultDeleter() const override
    {
        // Captures nothing and touches just the static count and the result, so it can still run
        // once the camera that made the result is gone.
        return [](CameraCullingResult* result)
        {
            --s_LiveResults;
            delete result;
        };
    }
    void Cull(CameraCullingResult&) override
    {
        trace.push_back(name + " cull");
        // Stays the last step of the call: the hook may destroy this camera, and no member may be
        // read after that.
        if (onCull)
            onCull();
    }
    void PreRenderSetup() override { trace.push_back(name + " setup"); }
    void Render(CameraCullingResult&, uint32_t flags, CameraRenderCallback callback, void* data) override
    {
        trace.push_back(name + " render " + std::to_string(flags));
        // The frame's callback comes before onRender, because onRender may destroy the camera and
        // has to be the last step.
        if (callback != nullptr)
            callback(data);
        if (onRender)
            onRender();
    }
    void ClearIntermediateRenderers() override { trace.push_back(name + " intermediates"); }
    void UpdateAspect() override { trace.push_back(name + " aspect"); }
    void StorePreviousViewProjection() override { trace.push_back(name + " previous"); }
    uint32_t GetCullingMask() const override { return cullingMask; }
    bool UsesReplacementShader() const override { return replacement; }
    bool IsStereoEnabled() const override { return stereo; }
    // Calls the eye function handed in by the manager, which comes back as RenderEye with the same
    // flags and leaves "stereo eye 1" and "stereo eye 2" in the trace. A line with flags 3 would
    // show that a null argument had not been skipped.
    void RenderStereo(CameraCullingResult& result, CameraEyeRenderFunction& eyeRender) override
    {
        trace.push_back(name + " stereo");
        eyeRender(this, &result, 1);
        eyeRender(this, &result, 2);
        // Nothing for a missing camera or culling result.
        eyeRender(nullptr, &result, 3);
        eyeRender(this, nullptr, 3);
    }
    void RenderEye(CameraCullingResult&, uint32_t flags) override
    {
        trace.push_back(name + " eye " + std::to_string(flags));
    }

    std::string name;
    float depth;
    // A reference to the fixture's trace, so the lines of different cameras interleave in the
    // order the manager made its calls.
    std::vector<std::string>& trace;
    bool targetTexture = false;
    bool enabled = true;
    int32_t display = 0;
    uint32_t depthTextureMode = 0;
    bool followsScreen = false;
    bool stereo = false;
    uint32_t cullingMask = ~0u;
    bool replacement = false;
    // The stack the test's stack operations put it in.
    int stack = 0;
    // The culling results not freed yet, of every camera.
    static inline int s_LiveResults = 0;
    std::function<void()> onCull;
    std::function<void()> onRender;
};

// The downcast holds because the tests that use this add nothing but TestCamera objects to the
// manager.
std::vector<std::string> Names(const RenderManager::CameraList& list)
{
    std::vector<std::string> names;
    for (RenderManagerCamera* camera : list)
        names.push_back(static_cast<TestCamera*>(camera)->name);
    return names;
}

using Trace = std::vector<std::string>;

// Only the lines of the given kind ("render", "cull", ...).
Trace Only(const Trace& trace, const std::string& kind)
{
    Trace lines;
    // The space before the kind ties the match to the step that follows the name: a camera called
    // "render" would not match by its name alone.
    for (const std::string& line : trace)
        if (line.find(" " + kind) != std::string::npos)
            lines.push_back(line);
    return lines;
}

class RenderManagerTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        // The count is static, so results left over from an earlier test would otherwise be added
        // to this one's.
        TestCamera::s_LiveResults = 0;
    }
    TestCamera& Camera(const std::string& name, float depth)
    {
        // The manager keeps the camera's address, so the element must not move when more cameras
        // are made; a std::list guarantees that, a vector would not.
        cameras.emplace_back(name, depth, trace);
        return cameras.back();
    }

    // The way a camera component leaves when it is destroyed.
    void Destroy(TestCamera& camera)
    {
        // The manager has to drop its pointers while the camera still exists; erasing the element
        // first would leave them dangling. Unlike RemoveCamera, this takes effect at once even
        // while cameras render.
        manager.ForgetCamera(&camera);
        cameras.remove_if([&](const TestCamera& c) { return &c == &camera; });
    }

    RenderManager manager;
    Trace trace;
    // Declared after trace, so the cameras are destroyed before the trace they refer to.
    std::list<TestCamera> cameras;
};
} // namespace

// Camera a is added first yet ends behind c: adding it again takes out its old entry and puts it
// after the cameras of equal depth, so the depths -1, 0, 1, 1 read b, d, c, a. The camera with a
// target texture goes to the off-screen list, whatever its depth.
TEST_F(RenderManagerTest, CamerasAreKeptInDepthOrder)
{
    TestCamera& a = Camera("a", 1);
    TestCamera& b = Camera("b", -1);
    TestCamera& c = Camera("c", 1);
    TestCamera& d = Camera("d", 0);
    TestCamera& texture = Camera("texture", -5);
    texture.targetTexture = true;
    for (TestCamera* camera : {&a, &b, &c, &d, &texture})
        manager.AddCamera(camera);
    // Equal depths keep the enabling order; a second add leaves one entry.
    manager.AddCamera(&a);
    EXPECT_EQ(Names(manager.GetOnscreenCameras()), (Trace{"b", "d", "c", "a"}));
    EXPECT_EQ(Names(manager.GetOffscreenCameras()), (Trace{"texture"}));

    manager.RenderCameras(0);
    EXPECT_EQ(Only(trace, "render"), (Trace{"b render 4", "d render 4", "c render 4", "a render 4"}));
    trace.clear();
    manager.RenderOffscreenCameras();
    EXPECT_EQ(Only(trace, "render"), (Trace{"texture render 4"}));
}

TEST_F(RenderManagerTest, EachCameraCullsSetsUpRendersAndClearsInOrder)
{
    TestCamera& a = Camera("a", 0);
    manager.AddCamera(&a);
    // The render callback is a lambda without captures, so it reaches the trace through a static
    // pointer, set again on each run.
    static Trace* s_Trace;
    s_Trace = &trace;
    TestRenderer& queued = Make("queued");
    TestRenderer& late = Make("late");
    // Queued before the frame: placed before the camera culls.
    RendererScene& global = *GetRendererScene();
    // A registration made while the scene is locked has to wait. The renderer queued must be in
    // the scene when a culls; late is queued during that cull and must be in the scene once the
    // frame is over.
    global.SetLocked(true);
    queued.UpdateSceneRegistration(global);
    global.SetLocked(false);
    a.onCull = [&]
    {
        trace.push_back(queued.IsInScene() ? "queued placed" : "queued waiting");
        global.SetLocked(true);
        late.UpdateSceneRegistration(global);
        global.SetLocked(false);
    };
    manager.RenderCameras(
        0, [](void*) { s_Trace->push_back("callback"); }, nullptr);
    EXPECT_EQ(trace, (Trace{"a cull", "queued placed", "a setup", "a render 4", "callback", "a intermediates"}));
    // Queued during the render: placed after it.
    EXPECT_TRUE(late.IsInScene());
    EXPECT_EQ(TestCamera::s_LiveResults, 0);
    // The scene is global, so both renderers are taken out again; a disabled renderer is
    // unregistered by the same update call that registers an enabled one.
    for (TestRenderer* renderer : {&queued, &late})
    {
        renderer->enabled = false;
        renderer->UpdateSceneRegistration(global);
    }
    EXPECT_EQ(global.GetCount(), 0);
}

// A camera that is disabled before the frame leaves no trace at all. One that disables itself in
// its cull skips setup and render, but its intermediate renderers are still cleared and its
// culling result is still freed.
TEST_F(RenderManagerTest, DisabledCamerasAreNotCulledOrRendered)
{
    TestCamera& off = Camera("off", 0);
    TestCamera& stops = Camera("stops", 1);
    manager.AddCamera(&off);
    manager.AddCamera(&stops);
    off.enabled = false;
    stops.onCull = [&] { stops.enabled = false; };
    manager.RenderCameras(0);
    EXPECT_EQ(trace, (Trace{"stops cull", "stops intermediates"}));
    EXPECT_EQ(TestCamera::s_LiveResults, 0);
}

TEST_F(RenderManagerTest, ChangesFromInsideRenderingWaitForTheFrameEnd)
{
    TestCamera& a = Camera("a", 0);
    TestCamera& b = Camera("b", 1);
    TestCamera& added = Camera("added", 2);
    manager.AddCamera(&a);
    manager.AddCamera(&b);
    // The hook runs while the manager walks its camera list. Applying the add and the remove right
    // there would change the list under that walk, so both are held back until the frame ends.
    a.onRender = [&]
    {
        manager.AddCamera(&added);
        manager.RemoveCamera(&b);
        EXPECT_TRUE(manager.IsInsideRender());
    };
    manager.RenderCameras(0);
    // b still rendered this frame, added not yet.
    EXPECT_EQ(Only(trace, "render"), (Trace{"a render 4", "b render 4"}));
    EXPECT_EQ(Names(manager.GetOnscreenCameras()), (Trace{"a", "added"}));
    // Without this the second frame would repeat the add and the remove.
    a.onRender = nullptr;
    trace.clear();
    manager.RenderCameras(0);
    EXPECT_EQ(Only(trace, "render"), (Trace{"a render 4", "added render 4"}));
}

// After a frame the last camera rendered, here b at depth 1, stays current. Removing it hands the
// role to the first camera left in the on-screen list, and removing that one leaves null, so
// callers have to expect a null current camera.
TEST_F(RenderManagerTest, RemovingTheCurrentCameraFallsBackToTheFirstOnscreenOne)
{
    TestCamera& a = Camera("a", 0);
    TestCamera& b = Camera("b", 1);
    manager.AddCamera(&a);
    manager.AddCamera(&b);
    manager.RenderCameras(0);
    EXPECT_EQ(manager.GetCurrentCamera(), &b);
    manager.RemoveCamera(&b);
    EXPECT_EQ(manager.GetCurrentCamera(), &a);
    manager.RemoveCamera(&a);
    EXPECT_EQ(manager.GetCurrentCamera(), nullptr);
}

TEST_F(RenderManagerTest, ProbeStepsFollowTheOffscreenCameras)
{
    static Trace* s_Trace;
    s_Trace = &trace;
    TestCamera& texture = Camera("texture", 0);
    texture.targetTexture = true;
    manager.AddCamera(&texture);
    // The hook takes no argument and the lambda captures nothing, hence the static trace pointer.
    // Its single line has to come after the last step of the off-screen camera.
    SetReflectionProbeFrameHook([] { s_Trace->push_back("probes"); });
    manager.RenderOffscreenCameras();
    SetReflectionProbeFrameHook(nullptr);
    EXPECT_EQ(trace, (Trace{"texture cull", "texture setup", "texture render 4", "texture intermediates", "probes"}));
}

TEST_F(RenderManagerTest, OnlyCamerasOfAnActiveDisplayRender)
{
    TestCamera& main = Camera("main", 0);
    TestCamera& second = Camera("second", 0);
    second.display = 1;
    manager.AddCamera(&main);
    manager.AddCamera(&second);
    struct Case
    {
        DisplayActiveQuery query;
        int32_t display;
        Trace rendered;
    };
    // Without a query just display 0 counts as active, so the camera on display 1 stays dark. With
    // a query its answer decides: true for each display lets "second" render, while an answer of
    // true for display 0 alone leaves display 1 empty again.
    const Case cases[] = {
        {nullptr, 0, {"main render 4"}},
        {nullptr, 1, {}},
        {[](int32_t) { return true; }, 1, {"second render 4"}},
        {[](int32_t display) { return display == 0; }, 1, {}},
    };
    for (const Case& c : cases)
    {
        trace.clear();
        SetDisplayActiveQuery(c.query);
        manager.RenderCameras(c.display);
        EXPECT_EQ(Only(trace, "render"), c.rendered);
    }
    // The query is global and would otherwise decide which displays render in later tests.
    SetDisplayActiveQuery(nullptr);
}

TEST_F(RenderManagerTest, MotionVectorsAspectsAndIntermediates)
{
    TestCamera& a = Camera("a", 0);
    TestCamera& texture = Camera("texture", 0);
    texture.targetTexture = true;
    manager.AddCamera(&a);
    manager.AddCamera(&texture);
    EXPECT_FALSE(manager.AnyCameraUsesMotionVectors());
    // The check looks at the bit of value 4: mode 3 (1 + 2) lacks it, while 4 and 5 (4 + 1) have
    // it. Cameras of both lists count, but just while they are enabled, so disabling the texture
    // camera turns the answer back to false until a gets the bit.
    texture.depthTextureMode = 3;
    EXPECT_FALSE(manager.AnyCameraUsesMotionVectors());
    texture.depthTextureMode = 4;
    EXPECT_TRUE(manager.AnyCameraUsesMotionVectors());
    texture.enabled = false;
    EXPECT_FALSE(manager.AnyCameraUsesMotionVectors());
    a.depthTextureMode = 5;
    EXPECT_TRUE(manager.AnyCameraUsesMotionVectors());

    manager.StorePreviousViewProjections();
    manager.ClearCameraIntermediateRenderers();
    a.followsScreen = true;
    manager.UpdateCameraAspects();
    // The off-screen camera comes before the on-screen one in both walks. The disabled texture
    // camera is still visited, and the aspect is updated for a alone, the one camera that follows
    // the screen.
    EXPECT_EQ(trace, (Trace{"texture previous", "a previous", "texture intermediates", "a intermediates", "a aspect"}));
}

TEST_F(RenderManagerTest, TheGraphicsSettingsClassOwnsTheManager)
{
    const ClassImplementation* graphics = ClassImplementation::Find(&TypeRecords::GraphicsSettings);
    ASSERT_NE(graphics, nullptr);
    // The class's initialize hook creates the global manager and its cleanup hook destroys it.
    // Calling them by hand lets the test see both ends of that lifetime.
    graphics->initializeHook();
    RenderManager* global = GetRenderManager();
    ASSERT_NE(global, nullptr);
    TestCamera& a = Camera("a", 0);
    global->AddCamera(&a);
    // Released graphics resources empty every per-frame draw request.
    EngineCallbacks::Get().graphicsResourcesReleased.Invoke();
    EXPECT_EQ(trace, (Trace{"a intermediates"}));
    graphics->cleanupHook();
    EXPECT_EQ(GetRenderManager(), nullptr);
    // The callback outlives the manager, so it is invoked once more: an empty trace shows that the
    // destroyed manager no longer answers it.
    trace.clear();
    EngineCallbacks::Get().graphicsResourcesReleased.Invoke();
    EXPECT_TRUE(trace.empty());
}

namespace
{
// Notes each texture handed back, in order, and frees nothing, so it works with pointers that lead
// to no real texture.
class RecordingPool : public TemporaryTexturePool
{
public:
    void ReleaseTempBuffer(RenderTexture* texture) override { released.push_back(texture); }
    std::vector<RenderTexture*> released;
};

RenderTexture* FakeTexture(uintptr_t n)
{
    // Gives distinct addresses that are not null, 16 for n = 1 and 32 for n = 2. They may be
    // compared but never dereferenced.
    return reinterpret_cast<RenderTexture*>(n * 16);
}
} // namespace

TEST(CameraShadowCacheTest, KeepsTheFirstRecordAndReturnsMapsToThePool)
{
    // Declared outside the block, because the cache gives its maps back to the pool in its
    // destructor and the pool has to be alive then.
    RecordingPool pool;
    {
        CameraShadowCache cache(pool);
        CachedShadowRecord first{};
        first.shadowMap = FakeTexture(1);
        first.cascadeCount = 2;
        CachedShadowRecord second{};
        second.shadowMap = FakeTexture(2);
        cache.Insert(10, first);
        // The key 10 is taken, so this record is dropped and its map is not released on the way:
        // map 2 comes back to the pool once, for key 20.
        cache.Insert(10, second);
        cache.Insert(20, second);
        // A record without a map takes an entry, which makes the count 3, but gives the pool
        // nothing when the cache is cleared.
        CachedShadowRecord empty{};
        cache.Insert(30, empty);
        ASSERT_NE(cache.Find(10), nullptr);
        EXPECT_EQ(cache.Find(10)->shadowMap, FakeTexture(1));
        EXPECT_EQ(cache.Find(10)->cascadeCount, 2);
        EXPECT_EQ(cache.Find(11), nullptr);
        EXPECT_EQ(cache.GetCount(), 3u);

        cache.Clear();
        EXPECT_EQ(pool.released, (std::vector<RenderTexture*>{FakeTexture(1), FakeTexture(2)}));
        EXPECT_EQ(cache.GetCount(), 0u);
        EXPECT_EQ(cache.Find(10), nullptr);
        // An entry made after Clear shows that the cache can be used again. It brings the third
        // release when the block ends.
        cache.Insert(40, first);
    }
    // Destruction clears as well.
    EXPECT_EQ(pool.released.size(), 3u);
}

namespace
{
// Consecutive cameras of equal stack number share a stack.
class TestStackOperations : public CameraStackOperations
{
public:
    explicit TestStackOperations(Trace& trace_) : trace(trace_) {}
    void SplitIntoStacks(const std::vector<RenderManagerCamera*>& cameras,
                         std::vector<CameraStackState>& stacks) override
    {
        for (RenderManagerCamera* camera : cameras)
        {
            int number = static_cast<TestCamera*>(camera)->stack;
            // A stack gets a camera as soon as it is pushed, so cameras.back() on the last stack
            // is never called on an empty list. Just neighbours are compared: the numbers 1, 2, 1
            // would give three stacks.
            if (stacks.empty() || static_cast<TestCamera*>(stacks.back().cameras.back())->stack != number)
                stacks.push_back(CameraStackState{{}, nullptr, reinterpret_cast<void*>(intptr_t(number))});
            stacks.back().cameras.push_back(camera);
        }
    }
    void BeginStack(CameraStackState& stack, bool firstStack) override
    {
        // The stack number travels in userData as a pointer value, so there is nothing to allocate
        // or free.
        trace.push_back("begin " + std::to_string(intptr_t(stack.userData)) + (firstStack ? " first" : ""));
    }
    void EndStack(CameraStackState& stack) override
    {
        trace.push_back("end " + std::to_string(intptr_t(stack.userData)));
    }
    Trace& trace;
};
} // namespace

TEST_F(RenderManagerTest, CamerasRenderInTheirStacks)
{
    TestStackOperations operations(trace);
    // The manager keeps a pointer to this local object, so the test has to reset it to null before
    // the object goes out of scope.
    SetCameraStackOperations(&operations);
    TestCamera& a1 = Camera("a1", 0);
    TestCamera& a2 = Camera("a2", 1);
    TestCamera& off = Camera("off", 2);
    TestCamera& b = Camera("b", 3);
    // Stack 1 holds a1, a2 and off, stack 2 holds b. The disabled camera stays in its stack but is
    // not rendered, which is why three render lines are expected.
    for (TestCamera* camera : {&a1, &a2, &off, &b})
    {
        camera->targetTexture = true;
        camera->stack = camera == &b ? 2 : 1;
        manager.AddCamera(camera);
    }
    off.enabled = false;
    // While a camera renders it is the manager's and its stack's current one.
    for (TestCamera* camera : {&a1, &a2, &b})
        camera->onRender = [this, camera]
        {
            ASSERT_NE(manager.GetCurrentStack(), nullptr);
            EXPECT_EQ(manager.GetCurrentStack()->currentCamera, camera);
            EXPECT_EQ(manager.GetCurrentCamera(), camera);
        };
    manager.RenderOffscreenCameras();
    EXPECT_EQ(manager.GetCurrentStack(), nullptr);
    EXPECT_EQ(Only(trace, "render").size(), 3u);
    Trace steps;
    // Keeps the stack borders and the renders and drops culls, setups and clears, so the expected
    // list shows just which render falls between which begin and end.
    for (const std::string& line : trace)
        if (line.rfind("begin", 0) == 0 || line.rfind("end", 0) == 0 || line.find(" render") != std::string::npos)
            steps.push_back(line);
    EXPECT_EQ(steps, (Trace{"begin 1 first", "a1 render 4", "a2 render 4", "end 1", "begin 2", "b render 4", "end 2"}));

    // On-screen cameras of the display only, in stacks of their own.
    trace.clear();
    // Both cameras ask for stack 3, but other belongs to display 1 and must not be rendered with
    // display 0.
    TestCamera& screen = Camera("screen", 0);
    TestCamera& other = Camera("other", 0);
    other.display = 1;
    screen.stack = other.stack = 3;
    manager.AddCamera(&screen);
    manager.AddCamera(&other);
    manager.RenderCameras(0);
    EXPECT_EQ(Only(trace, "render"), (Trace{"screen render 4"}));
    EXPECT_EQ(trace.front(), "begin 3 first");
    EXPECT_EQ(trace.back(), "end 3");
    SetCameraStackOperations(nullptr);
}

TEST_F(RenderManagerTest, StereoCamerasRenderEachEyeWhileTheDeviceIsActive)
{
    TestCamera& stereo = Camera("stereo", 0);
    stereo.stereo = true;
    TestCamera& mono = Camera("mono", 1);
    manager.AddCamera(&stereo);
    manager.AddCamera(&mono);
    struct Case
    {
        StereoDeviceActiveQuery query;
        Trace drawn;
    };
    // Stereo rendering needs both a camera with stereo enabled and a query that answers true. With
    // no query, or with false, the stereo camera takes the plain Render path, and the mono camera
    // takes it in all three cases.
    const Case cases[] = {
        {nullptr, {"stereo render 4", "mono render 4"}},
        {[] { return false; }, {"stereo render 4", "mono render 4"}},
        {[] { return true; }, {"stereo stereo", "stereo eye 1", "stereo eye 2", "mono render 4"}},
    };
    for (const Case& c : cases)
    {
        trace.clear();
        SetStereoDeviceActiveQuery(c.query);
        manager.RenderCameras(0);
        Trace drawn;
        // The leading spaces matter because one camera is itself named "stereo": its line "stereo
        // cull" does not match " stereo", while "stereo stereo", written by RenderStereo, does.
        for (const std::string& line : trace)
            if (line.find(" render") != std::string::npos || line.find(" eye") != std::string::npos ||
                line.find(" stereo") != std::string::npos)
                drawn.push_back(line);
        EXPECT_EQ(drawn, c.drawn);
    }
    SetStereoDeviceActiveQuery(nullptr);
}

// A camera destroyed while cameras render (by another camera's callback)
// leaves at once: the rest of the frame and the lists never reach it again.
TEST_F(RenderManagerTest, ACameraDestroyedWhileCamerasRenderIsNotRenderedOrTouched)
{
    for (bool offscreen : {false, true})
    {
        SCOPED_TRACE(offscreen ? "off-screen" : "on-screen");
        trace.clear();
        TestCamera& a = Camera("a", 0);
        TestCamera& b = Camera("b", 1);
        TestCamera& c = Camera("c", 2);
        for (TestCamera* camera : {&a, &b, &c})
        {
            camera->targetTexture = offscreen;
            manager.AddCamera(camera);
        }
        TestCamera* doomed = &b;
        // Camera b is destroyed during a's render, before its own turn. The walk has to skip b and
        // still reach c.
        a.onRender = [&] { Destroy(*doomed); };
        if (offscreen)
            manager.RenderOffscreenCameras();
        else
            manager.RenderCameras(0);
        EXPECT_EQ(Only(trace, "render"), (Trace{"a render 4", "c render 4"}));
        const RenderManager::CameraList& list =
            offscreen ? manager.GetOffscreenCameras() : manager.GetOnscreenCameras();
        EXPECT_EQ(Names(list), (Trace{"a", "c"}));
        EXPECT_NE(manager.GetCurrentCamera(), static_cast<RenderManagerCamera*>(doomed));
        // The hook would destroy an already destroyed camera if it ran again.
        a.onRender = nullptr;
        // Between frames, destroying the current camera makes the first
        // on-screen camera current.
        manager.SetCurrentCamera(&c);
        Destroy(c);
        // The fallback is searched in the on-screen list alone, so in the off-screen round the
        // current camera becomes null although a is still registered.
        EXPECT_EQ(manager.GetCurrentCamera(), offscreen ? nullptr : static_cast<RenderManagerCamera*>(&a));
        // The last camera of the round goes too, so the next round starts with empty lists.
        Destroy(a);
        EXPECT_TRUE(manager.GetOnscreenCameras().empty());
        EXPECT_TRUE(manager.GetOffscreenCameras().empty());
    }
}

// A camera destroyed by its own cull or render callback is not touched after
// it, and its culling result is freed all the same.
TEST_F(RenderManagerTest, ACameraDestroyedByItsOwnCallbackIsNotTouchedAfterItAndItsResultIsFreed)
{
    for (bool inCull : {false, true})
    {
        SCOPED_TRACE(inCull ? "in its cull" : "in its render");
        trace.clear();
        TestCamera& a = Camera("a", 0);
        TestCamera& b = Camera("b", 1);
        manager.AddCamera(&a);
        manager.AddCamera(&b);
        (inCull ? a.onCull : a.onRender) = [&] { Destroy(a); };
        manager.RenderCameras(0);
        // Destroyed in its cull, a leaves just that line; destroyed in its render, it leaves three
        // lines but no "a intermediates". In both cases b goes through its full sequence.
        EXPECT_EQ(trace, inCull ? (Trace{"a cull", "b cull", "b setup", "b render 4", "b intermediates"})
                                : (Trace{"a cull", "a setup", "a render 4", "b cull", "b setup", "b render 4",
                                         "b intermediates"}));
        EXPECT_EQ(Names(manager.GetOnscreenCameras()), (Trace{"b"}));
        // The results made for a are freed although a no longer exists, which is why the deleter
        // must not depend on the camera.
        EXPECT_EQ(TestCamera::s_LiveResults, 0);
        Destroy(b);
    }
}
