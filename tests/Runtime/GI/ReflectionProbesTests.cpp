#include "Runtime/Camera/Camera.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GI/SkyboxDrawing.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Records the camera code's side of a refresh.
class RecordingProbeOperations : public ReflectionProbeRenderOperations
{
public:
    // Frees whatever was not destroyed through DestroyTexture, such as the result textures that
    // probes still hold at the end of a test.
    ~RecordingProbeOperations() override
    {
        for (ProbeTexture* texture : live)
            delete texture;
    }
    // The call string keeps only the edge and the shape, for example "create 128 cube", so tests
    // can compare whole sequences as plain text.
    ProbeTexture* CreateTexture(const ProbeTextureDesc& desc, const char*) override
    {
        auto* texture = new ProbeTexture{};
        // Both IDs come from the number of live textures: the first gets -1000 and 500, the second
        // -1002 and 501. The size must therefore be read before the push below.
        texture->instanceID = -1000 - int32_t(live.size()) * 2;
        texture->textureID = 500 + int32_t(live.size());
        texture->width = desc.edge;
        texture->mipCount = desc.mipMaps ? 8 : 1;
        live.push_back(texture);
        calls.push_back("create " + std::to_string(desc.edge) + (desc.cube ? " cube" : " 2D"));
        return texture;
    }
    // The texture must be in the live list, since erase needs a valid iterator, and the entry goes
    // before the memory does.
    void DestroyTexture(ProbeTexture* texture) override
    {
        calls.push_back("destroy");
        live.erase(std::find(live.begin(), live.end(), texture));
        delete texture;
    }
    void DiscardContents(ProbeTexture*, bool color, bool depth) override
    {
        calls.push_back(std::string("discard") + (color ? " color" : "") + (depth ? " depth" : ""));
    }
    // faceMask has one bit per cube face: 1, 2, 4, 8, 16 and 32 are single faces, and 63 is all
    // six together.
    void RenderToCubemap(const ProbeCameraSetup& setup, ProbeTexture*, uint32_t faceMask) override
    {
        calls.push_back("render " + std::to_string(faceMask));
        lastSetup = setup;
        // Sampled inside the call because the flag is down again once the refresh step has ended.
        renderingSeen = IsRenderingReflectionProbe();
        // The hook runs last, after the call and the setup are recorded, and while the manager is
        // still inside its step. That lets a test observe or disturb the manager in the middle of
        // a render.
        if (onRender)
            onRender();
    }
    int32_t ConvolveCubemap(ProbeTexture*, ProbeTexture*, int32_t flag, uint32_t, int32_t start, int32_t end,
                            bool finalPass) override
    {
        // An example is "convolve 1 2 -1 final": the flag, the start, the end, and the word final
        // for the last pass. The two textures and the unnamed argument are left out of the record.
        calls.push_back("convolve " + std::to_string(flag) + " " + std::to_string(start) + " " + std::to_string(end) +
                        (finalPass ? " final" : ""));
        return 0;
    }
    void CopyCubemap(ProbeTexture*, ProbeTexture*) override { calls.push_back("copy"); }
    bool CanRenderMipmaps() const override { return mipmaps; }

    // Textures created and not yet destroyed. They are owned here, while the manager and the
    // probes hold plain pointers to them.
    std::vector<ProbeTexture*> live;
    std::vector<std::string> calls;
    ProbeCameraSetup lastSetup{};
    bool renderingSeen = false;
    bool mipmaps = true;
    std::function<void()> onRender;
};

// Lives at file scope because the query is registered as a plain function, which cannot carry
// fixture state.
bool s_RealtimeProbesOn = true;
bool RealtimeProbesOn()
{
    return s_RealtimeProbesOn;
}

// Owns the probes, the operations and the time manager; the reflection probe manager itself is
// global and is made anew for each test.
class ReflectionProbesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ReflectionProbes::Create();
        SetReflectionProbeRenderOperations(&m_Operations);
        SetRealtimeReflectionProbesQuery(&RealtimeProbesOn);
        // The flag outlives a single test, so a test that switched it off must not affect the next
        // one.
        s_RealtimeProbesOn = true;
        m_Time = NewTestObject<TimeManager>();
        SetGameManager(kManagerTimeManager, m_Time);
    }
    void TearDown() override
    {
        // Probes leave the manager before it is destroyed, while the fixture still owns them. The
        // loop also passes probes that were never added or that a test has already removed, so
        // RemoveProbe has to accept both.
        for (auto& probe : m_Probes)
            Manager().RemoveProbe(*probe);
        // The manager goes while the operations are still registered; only then are the global
        // hooks cleared.
        ReflectionProbes::Destroy();
        SetReflectionProbeRenderOperations(nullptr);
        SetRealtimeReflectionProbesQuery(nullptr);
        // Unregistered first, so that the global slot never points to a destroyed time manager.
        SetGameManager(kManagerTimeManager, nullptr);
        DestroySingleObject(m_Time);
    }

    ReflectionProbes& Manager() { return *GetReflectionProbes(); }

    // The returned reference stays valid when more probes are made, because the vector holds
    // pointers and its growth does not move the probes. With enabled false the probe is never
    // added to the manager, which is how a disabled probe is modelled.
    ReflectionProbe& MakeProbe(const char* name, bool enabled = true)
    {
        m_Probes.push_back(std::make_unique<ReflectionProbe>());
        ReflectionProbe& probe = *m_Probes.back();
        probe.name = name;
        // The size is read after the push, so IDs run -2, -4, -6 and are never zero.
        probe.instanceID = -2 * int32_t(m_Probes.size());
        probe.mode = kReflectionProbeRealtime;
        probe.refreshMode = kReflectionProbeViaScripting;
        if (enabled)
            Manager().AddProbe(probe);
        return probe;
    }

    // Runs frames until the probe finishes; the number of frames, -1 after 20.
    int FramesToFinish(ReflectionProbe& probe)
    {
        for (int frame = 1; frame <= 20; ++frame)
        {
            // Time advances before the steps run, so the frame in which a probe finishes is the
            // one that lastRefreshFrame is compared with. A probe whose texture is already valid
            // would return 1 at once, so callers pass a fresh one.
            m_Time->Update();
            Manager().ProcessUpdates();
            if (probe.realtimeTextureValid)
                return frame;
        }
        return -1;
    }

    RecordingProbeOperations m_Operations;
    TimeManager* m_Time = nullptr;
    std::vector<std::unique_ptr<ReflectionProbe>> m_Probes;
};
} // namespace

TEST_F(ReflectionProbesTest, ProbeTexturePerModeAndAnErrorForOthers)
{
    ReflectionProbe& probe = MakeProbe("p");
    probe.bakedTexture = 11;
    probe.customBakedTexture = 22;
    // The first value is the instance ID, and that is what the lookup returns: 33 or 44, not the
    // texture IDs 1 and 2.
    ProbeTexture realtime{33, 1, 16, 1, true};
    ProbeTexture target{44, 2, 16, 1, false};
    struct Case
    {
        int32_t mode;
        bool valid;
        ProbeTexture* target;
        int32_t expected;
    };
    // A target texture counts in realtime mode only, where it wins over the probe's own texture. A
    // realtime probe without a target and without a valid texture falls back to the baked one, 11.
    const Case cases[] = {
        {kReflectionProbeBaked, true, &target, 11},     {kReflectionProbeCustom, true, &target, 22},
        {kReflectionProbeRealtime, true, &target, 44},  {kReflectionProbeRealtime, true, nullptr, 33},
        {kReflectionProbeRealtime, false, nullptr, 11},
    };
    for (const Case& c : cases)
    {
        probe.mode = c.mode;
        probe.realtimeTexture = &realtime;
        probe.realtimeTextureValid = c.valid;
        probe.targetTexture = c.target;
        EXPECT_EQ(ReflectionProbes::GetProbeTexture(probe), c.expected) << c.mode << " " << c.valid;
    }
    // Both textures are locals, while the probe lives until the fixture is gone, so the pointers
    // are cleared before the test returns.
    probe.realtimeTexture = nullptr;
    probe.targetTexture = nullptr;
    probe.mode = 5;
    LogCapture log;
    EXPECT_EQ(ReflectionProbes::GetProbeTexture(probe), 0);
    EXPECT_NE(log.Text().find("Unknown probe mode: 5"), std::string::npos) << log.Text();
}

// Individual faces take six render frames plus two for convolving and finishing, 8 in all. All
// faces at once take 1 + 2 = 3, and no slicing does everything in one frame.
TEST_F(ReflectionProbesTest, FramesFromRequestToFinishPerTimeSlicingMode)
{
    struct Case
    {
        int32_t slicing;
        int frames;
        std::vector<std::string> calls;
    };
    // The order of the cases matters. The first one also creates the two textures of the pool
    // entry; the later ones find that entry free and create only the probe's own result texture
    // just before the copy.
    const Case cases[] = {
        {kTimeSliceIndividualFaces,
         8,
         {"create 128 cube", "create 128 cube", "discard depth", "render 1", "discard depth", "render 2",
          "discard depth", "render 4", "discard depth", "render 8", "discard depth", "render 16", "discard depth",
          "render 32", "convolve 1 1 1", "convolve 1 2 -1 final", "create 128 cube", "copy"}},
        {kTimeSliceAllFacesAtOnce,
         3,
         {"discard color depth", "render 63", "convolve 1 1 1", "convolve 1 2 -1 final", "create 128 cube", "copy"}},
        {kTimeSliceNone,
         1,
         {"discard color depth", "render 63", "convolve 1 1 1", "convolve 1 2 -1 final", "create 128 cube", "copy"}},
    };
    for (const Case& c : cases)
    {
        ReflectionProbe& probe = MakeProbe("sliced");
        // Cleared for each case, so that the comparison below sees the calls of a single refresh.
        m_Operations.calls.clear();
        Manager().RequestUpdate(probe, c.slicing, nullptr, false);
        EXPECT_EQ(FramesToFinish(probe), c.frames) << "slicing " << c.slicing;
        EXPECT_FALSE(probe.updating);
        EXPECT_FALSE(probe.refreshPending);
        EXPECT_EQ(probe.renderData, nullptr);
        EXPECT_EQ(probe.lastRefreshFrame, m_Time->GetFrameCount());
        // The first probe made the pool's textures; later ones reuse them.
        EXPECT_EQ(m_Operations.calls, c.calls) << "slicing " << c.slicing;
        EXPECT_TRUE(m_Operations.renderingSeen);
        EXPECT_FALSE(IsRenderingReflectionProbe());
    }
    // Each refresh finished before the next was requested, so one entry served all three probes.
    EXPECT_EQ(Manager().GetPool().size(), 1u);
}

// The render ID is the frame count at the time of the request. While a refresh is pending, an
// unforced request returns the old ID and queues nothing; a forced one takes the current frame.
TEST_F(ReflectionProbesTest, RepeatedRequestKeepsItsRenderIDUnlessForced)
{
    ReflectionProbe& probe = MakeProbe("again");
    m_Time->Update();
    const int32_t first = Manager().RequestUpdate(probe, kTimeSliceAllFacesAtOnce, nullptr, false);
    EXPECT_EQ(first, m_Time->GetFrameCount());
    m_Time->Update();
    EXPECT_EQ(Manager().RequestUpdate(probe, kTimeSliceAllFacesAtOnce, nullptr, false), first);
    // Three entries are the render, convolve and finish steps of the first request.
    EXPECT_EQ(Manager().GetSlicedQueue().size(), 3u) << "nothing queued again";
    EXPECT_EQ(Manager().RequestUpdate(probe, kTimeSliceAllFacesAtOnce, nullptr, true), m_Time->GetFrameCount());
    // Shows that the frame count did move, without which the forced and unforced results could not
    // be told apart.
    EXPECT_NE(m_Time->GetFrameCount(), first);

    // Immediate requests are queued once per probe.
    Manager().RequestUpdate(probe, kTimeSliceNone, nullptr, true);
    Manager().RequestUpdate(probe, kTimeSliceNone, nullptr, true);
    EXPECT_EQ(Manager().GetImmediateQueue().size(), 1u);
}

// Even a forced request is dropped. The caller gets the probe's existing render ID back, here 17,
// and neither queue changes.
TEST_F(ReflectionProbesTest, ADisabledProbeIsWarnedAboutAndNotQueued)
{
    ReflectionProbe& probe = MakeProbe("off", false);
    probe.renderId = 17;
    LogCapture log;
    EXPECT_EQ(Manager().RequestUpdate(probe, kTimeSliceNone, nullptr, true), 17);
    EXPECT_NE(log.Text().find("Attempting to update a disabled Reflection Probe. Action will be ignored."),
              std::string::npos);
    EXPECT_TRUE(Manager().GetImmediateQueue().empty());
    EXPECT_TRUE(Manager().GetSlicedQueue().empty());
}

TEST_F(ReflectionProbesTest, SchedulingWhileAStepExecutesIsRefusedAsRecursion)
{
    ReflectionProbe& probe = MakeProbe("outer");
    ReflectionProbe& inner = MakeProbe("inner");
    LogCapture log;
    // Runs from inside the render step of the outer probe, so the inner request arrives while
    // ProcessUpdates is still executing.
    m_Operations.onRender = [&] { Manager().RequestUpdate(inner, kTimeSliceNone, nullptr, true); };
    Manager().RequestUpdate(probe, kTimeSliceNone, nullptr, false);
    Manager().ProcessUpdates();
    EXPECT_NE(log.Text().find("Reflection Probe 'inner' cannot schedule a refresh at this point. Recursive rendering "
                              "has been detected."),
              std::string::npos)
        << log.Text();
    EXPECT_TRUE(Manager().GetImmediateQueue().empty());
    // The lambda refers to locals of this test, and it would run again on a later render.
    m_Operations.onRender = nullptr;
    // Scheduling works again after the frame's steps.
    Manager().RequestUpdate(inner, kTimeSliceNone, nullptr, true);
    EXPECT_EQ(Manager().GetImmediateQueue().size(), 1u);
}

// With the query answering no, ProcessUpdates returns false and makes no render calls, but the
// request is kept. It is carried out by the first call after realtime probes are switched on
// again.
TEST_F(ReflectionProbesTest, RealtimeProbesOffKeepsRequestsQueued)
{
    ReflectionProbe& probe = MakeProbe("waiting");
    Manager().RequestUpdate(probe, kTimeSliceNone, nullptr, false);
    s_RealtimeProbesOn = false;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(Manager().ProcessUpdates());
    EXPECT_EQ(Manager().GetImmediateQueue().size(), 1u);
    EXPECT_TRUE(m_Operations.calls.empty());
    s_RealtimeProbesOn = true;
    Manager().ProcessUpdates();
    EXPECT_TRUE(probe.realtimeTextureValid);
}

// Without a query of its own the manager asks the current quality level.
TEST_F(ReflectionProbesTest, WithoutAQueryTheQualityLevelSwitchesRealtimeProbes)
{
    // Removes the query that SetUp installed, so that the quality settings registered below
    // decide.
    SetRealtimeReflectionProbesQuery(nullptr);
    QualitySettings* settings = NewTestObject<QualitySettings>();
    settings->Reset();
    SetGameManager(kManagerQualitySettings, settings);
    ReflectionProbe& probe = MakeProbe("by quality");
    Manager().RequestUpdate(probe, kTimeSliceNone, nullptr, false);
    struct Case
    {
        int32_t level;
        bool renders;
    };
    // "Medium" has no realtime probes, "High" has.
    const Case cases[] = {{2, false}, {0, false}, {3, true}};
    // One request serves all the cases, so the levels that do not render come first. Once level 3
    // has rendered, the queue is empty and the texture stays valid.
    for (const Case& c : cases)
    {
        settings->SetCurrentIndex(c.level);
        Manager().ProcessUpdates();
        EXPECT_EQ(probe.realtimeTextureValid, c.renders) << "level " << c.level;
        EXPECT_EQ(Manager().GetImmediateQueue().empty(), c.renders) << "level " << c.level;
    }
    // The global slot is emptied before the settings object is destroyed.
    SetGameManager(kManagerQualitySettings, nullptr);
    DestroySingleObject(settings);
}

// Only the third call, which runs the finishing step, answers true. The frame count is not
// advanced here, so the steps move on per call of ProcessUpdates.
TEST_F(ReflectionProbesTest, ProcessUpdatesAnswersWhetherAFinishingStepRan)
{
    ReflectionProbe& probe = MakeProbe("finish");
    Manager().RequestUpdate(probe, kTimeSliceAllFacesAtOnce, nullptr, false);
    EXPECT_FALSE(Manager().ProcessUpdates());
    EXPECT_FALSE(Manager().ProcessUpdates());
    EXPECT_TRUE(Manager().ProcessUpdates());
}

// The limits themselves, 16 and 2048, are accepted without a warning; 8 is raised to 16 and 4096
// lowered to 2048.
TEST_F(ReflectionProbesTest, EdgesAreClampedWithAWarning)
{
    struct Case
    {
        int32_t resolution;
        int32_t edge;
        const char* warning;
    };
    const Case cases[] = {
        {8, 16,
         "The minimum cubemap resolution is 16. The reflection probe 'edge' will use this resolution instead "
         "when baking the cubemap."},
        {4096, 2048,
         "The maximum cubemap resolution is 2048. The reflection probe 'edge' will use this resolution "
         "instead when baking the cubemap."},
        {16, 16, nullptr},
        {2048, 2048, nullptr},
    };
    for (const Case& c : cases)
    {
        ReflectionProbe& probe = MakeProbe("edge");
        probe.resolution = c.resolution;
        m_Operations.calls.clear();
        // A new capture for each case keeps the warning of an earlier one out of the check.
        LogCapture log;
        Manager().RequestUpdate(probe, kTimeSliceNone, nullptr, false);
        Manager().ProcessUpdates();
        ASSERT_FALSE(m_Operations.calls.empty());
        EXPECT_EQ(m_Operations.calls[0], "create " + std::to_string(c.edge) + " cube") << c.resolution;
        // Both warnings contain "cubemap resolution", so the absence of that phrase rules out
        // either of them.
        if (c.warning != nullptr)
            EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
        else
            EXPECT_EQ(log.Text().find("cubemap resolution"), std::string::npos) << log.Text();
    }
}

TEST_F(ReflectionProbesTest, PoolEntriesAreReusedByKeyAndReleased)
{
    ReflectionProbe& a = MakeProbe("a");
    ReflectionProbe& b = MakeProbe("b");
    ReflectionProbe& other = MakeProbe("other");
    other.resolution = 64;
    // Each refresh completes before the next request, so the entry used by a is free again when b
    // needs one with the same key.
    for (ReflectionProbe* probe : {&a, &b, &other})
    {
        Manager().RequestUpdate(*probe, kTimeSliceNone, nullptr, false);
        Manager().ProcessUpdates();
    }
    ASSERT_EQ(Manager().GetPool().size(), 2u) << "a and b share a key, other has its own";
    EXPECT_TRUE(Manager().GetPool()[0]->free);

    // A card of the same edge differs in type, so in key.
    ReflectionProbe& card = MakeProbe("card");
    card.type = kReflectionProbeCard;
    Manager().RequestUpdate(card, kTimeSliceNone, nullptr, false);
    Manager().ProcessUpdates();
    EXPECT_EQ(Manager().GetPool().size(), 3u);

    // The three entries hold 3 * 2 = 6 textures. The result textures belong to the probes and stay
    // live when the pool is emptied.
    const size_t liveBefore = m_Operations.live.size();
    Manager().ReleaseFreePoolEntries(true);
    EXPECT_TRUE(Manager().GetPool().empty());
    EXPECT_EQ(m_Operations.live.size(), liveBefore - 6) << "two textures per entry";
}

// A slot's bounds are the position plus the box offset, with half the absolute size as extent: (1,
// 2, 3) + (1, 0, 0) gives (2, 2, 3), and (-4, 2, 6) gives (2, 1, 3). The slot's matrix keeps the
// plain position without the offset.
TEST_F(ReflectionProbesTest, SceneDataSlotsAndTheDefaultBlendData)
{
    ReflectionProbe& cube = MakeProbe("cube");
    cube.position = Vector3f(1, 2, 3);
    cube.boxOffset = Vector3f(1, 0, 0);
    cube.boxSize = Vector3f(-4, 2, 6);
    cube.importance = 3;
    ReflectionProbe& card = MakeProbe("card");
    card.type = kReflectionProbeCard;
    Manager().SetDefaultIntensity(2.0f);
    Manager().UpdateSceneData();

    const ReflectionProbeBlendData& defaults = Manager().GetDefaultBlendData();
    for (const ReflectionProbeBlendEntry& entry : defaults.entries)
    {
        EXPECT_EQ(entry.center, Vector3f(0, 0, 0));
        EXPECT_TRUE(std::isinf(entry.extents.x) && std::isinf(entry.extents.y) && std::isinf(entry.extents.z));
        EXPECT_EQ(entry.probePosition, Vector3f(0, 0, 0));
        EXPECT_EQ(entry.boxProjection, 0.0f);
        EXPECT_GT(entry.hdrDecode.x, 1.0f) << "the default intensity scales the decode values";
    }
    // Two probes but one slot: index 0 belongs to the cube, so the same index on a card does not
    // mean that the slot is the card's.
    ASSERT_EQ(Manager().GetProbeBounds().size(), 1u);
    EXPECT_EQ(cube.probeIndex, 0);
    EXPECT_EQ(card.probeIndex, 0) << "cards get no slot of their own";
    EXPECT_EQ(Manager().GetProbeBounds()[0].GetCenter(), Vector3f(2, 2, 3));
    EXPECT_EQ(Manager().GetProbeBounds()[0].GetExtent(), Vector3f(2, 1, 3));
    const ReflectionProbeData& data = Manager().GetProbeData()[0];
    EXPECT_EQ(data.importance, 3);
    EXPECT_EQ(data.probeInstanceID, cube.instanceID);
    EXPECT_EQ(data.valid, 1);
    EXPECT_EQ(data.localToWorld.GetPosition(), Vector3f(1, 2, 3));
}

TEST_F(ReflectionProbesTest, OneBounceHidesTheOtherProbesWhileRendering)
{
    ReflectionProbe& seen = MakeProbe("seen");
    ProbeTexture texture{-50, 77, 16, 1, false};
    seen.realtimeTexture = &texture;
    seen.realtimeTextureValid = true;
    ReflectionProbe& rendering = MakeProbe("rendering");
    Manager().UpdateSceneData();
    ASSERT_EQ(Manager().GetProbeData()[size_t(seen.probeIndex)].textureID, 77);
    int32_t seenWhileRendering = -1;
    // Reads the slot in the middle of the render, when the other probe's texture must not be
    // visible, so that one probe does not pick up another's reflection.
    m_Operations.onRender = [&] { seenWhileRendering = Manager().GetProbeData()[size_t(seen.probeIndex)].textureID; };
    Manager().RequestUpdate(rendering, kTimeSliceNone, nullptr, false);
    Manager().ProcessUpdates();
    EXPECT_NE(seenWhileRendering, 77);
    EXPECT_EQ(Manager().GetProbeData()[size_t(seen.probeIndex)].textureID, 77) << "restored afterwards";
    m_Operations.onRender = nullptr;
    // The texture is a local and the probe outlives the test body.
    seen.realtimeTexture = nullptr;
}

// Colour channels are rounded to steps of 1/255: 0.5 * 255 = 127.5 becomes 128, and 0.1 * 255 =
// 25.5 becomes 26. Alpha is set to 1 whatever the probe holds, here 0.2.
TEST_F(ReflectionProbesTest, CameraSetupQuantisesTheBackground)
{
    ReflectionProbe& probe = MakeProbe("camera");
    probe.position = Vector3f(4, 5, 6);
    probe.boxOffset = Vector3f(9, 9, 9);
    probe.backgroundColor = ColorRGBAf(0.5f, 0.1f, 1.0f, 0.2f);
    probe.nearClip = 0.5f;
    Manager().RequestUpdate(probe, kTimeSliceNone, nullptr, false);
    Manager().ProcessUpdates();
    // A reference into the recorder, which the card's render below overwrites, so the checks on
    // the first probe must come before it.
    const ProbeCameraSetup& setup = m_Operations.lastSetup;
    EXPECT_EQ(setup.position, Vector3f(4, 5, 6)) << "the box offset is not the camera's";
    EXPECT_FLOAT_EQ(setup.background.r, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(setup.background.g, 26.0f / 255.0f);
    EXPECT_FLOAT_EQ(setup.background.a, 1.0f);
    EXPECT_EQ(setup.nearClip, 0.5f);
    EXPECT_FALSE(setup.orthographic);
    EXPECT_EQ(setup.aspect, 1.0f);

    // A card looks from its near plane along its z axis, orthographically.
    ReflectionProbe& card = MakeProbe("card");
    card.type = kReflectionProbeCard;
    card.position = Vector3f(1, 2, 3);
    card.nearClip = 0.5f;
    Manager().RequestUpdate(card, kTimeSliceNone, nullptr, false);
    Manager().ProcessUpdates();
    // z is the position plus the near plane: 3 + 0.5 = 3.5.
    EXPECT_EQ(m_Operations.lastSetup.position, Vector3f(1, 2, 3.5f));
    EXPECT_TRUE(m_Operations.lastSetup.orthographic);
    EXPECT_EQ(m_Operations.lastSetup.orthographicSize, 1.0f);
    EXPECT_EQ(m_Operations.lastSetup.aspect, 1.0f);
}

namespace
{
// One probe of a blend case. The size is the full box edge, whereas the renderer's AABB is given
// by half extents.
struct BlendProbe
{
    Vector3f center;
    Vector3f size;
    int32_t importance;
};
} // namespace

// A probe's weight w is the volume its box shares with the renderer, and V is the renderer's
// volume, 8. Candidates are ordered by importance, then by weight, then by nearness. The factor is
// the share of the first entry.
TEST_F(ReflectionProbesTest, BlendDataCandidatesAndFactors)
{
    const AABB renderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1)); // volume 8
    struct Case
    {
        const char* name;
        std::vector<BlendProbe> probes;
        int32_t usage;
        float factor;
        int32_t firstSlot;
    };
    // In the importance case the small box has weight 1 against 8 but still comes first, giving
    // 1/8. In the last case the boxes cover x from 0 to 1 and from -1 to -0.5, so the weights are
    // 1 * 2 * 2 = 4 and 0.5 * 2 * 2 = 2, giving 4/6.
    const Case cases[] = {
        {"none touching", {{Vector3f(10, 0, 0), Vector3f(2, 2, 2), 1}}, 1, 0.0f, -1},
        {"one, simple", {{Vector3f(0, 0, 0), Vector3f(1, 1, 1), 1}}, 3, 1.0f, 0},
        {"one, blend", {{Vector3f(0, 0, 0), Vector3f(1, 1, 1), 1}}, 1, 1.0f, 0},
        {"one, blend with skybox", {{Vector3f(0, 0, 0), Vector3f(1, 1, 1), 1}}, 2, 1.0f / 8.0f, 0},
        {"higher importance first",
         {{Vector3f(0, 0, 0), Vector3f(4, 4, 4), 1}, {Vector3f(0.5f, 0, 0), Vector3f(1, 1, 1), 2}},
         1,
         1.0f / 8.0f,
         1},
        // Equal importance, the second inside the first: 1 - w1/V.
        {"second inside first",
         {{Vector3f(0, 0, 0), Vector3f(4, 4, 4), 1}, {Vector3f(0, 0, 0), Vector3f(1, 1, 1), 1}},
         1,
         1.0f - 1.0f / 8.0f,
         0},
        // The first (larger weight) inside the second is impossible by weight;
        // equal weights put the nearer first.
        {"first inside second",
         {{Vector3f(0, 0, 0), Vector3f(2, 2, 2), 1}, {Vector3f(0.5f, 0, 0), Vector3f(3, 3, 3), 1}},
         1,
         1.0f,
         0},
        {"neither contains",
         {{Vector3f(1, 0, 0), Vector3f(2, 2, 2), 1}, {Vector3f(-1.5f, 0, 0), Vector3f(2, 2, 2), 1}},
         1,
         4.0f / (4.0f + 2.0f),
         0},
    };
    for (const Case& c : cases)
    {
        std::vector<ReflectionProbe*> made;
        for (const BlendProbe& p : c.probes)
        {
            ReflectionProbe& probe = MakeProbe(c.name);
            probe.position = p.center;
            probe.boxSize = p.size;
            probe.importance = p.importance;
            made.push_back(&probe);
        }
        // Blending reads the slots, not the probes, so the slots are rebuilt after the probes have
        // changed.
        Manager().UpdateSceneData();
        ReflectionProbeBlendData fallback{};
        ReflectionProbeBlendData out{};
        // An anchor index of -1 means no anchor, so the candidates are the probes that touch the
        // renderer.
        Manager().GetBlendData(renderer, c.usage, -1, fallback, out);
        EXPECT_NEAR(out.blendFactor, c.factor, 1e-5f) << c.name;
        if (c.firstSlot < 0)
            EXPECT_TRUE(std::isinf(out.entries[0].extents.x)) << c.name << ": the default data";
        else
            EXPECT_EQ(out.entries[0].center, made[size_t(c.firstSlot)]->position) << c.name;
        // Takes this case's probes out of the next one; the fixture keeps owning them.
        for (ReflectionProbe* probe : made)
            Manager().RemoveProbe(*probe);
    }

    // Usage off copies the fallback; an anchor probe is the only candidate.
    ReflectionProbe& anchored = MakeProbe("anchored");
    anchored.boxSize = Vector3f(1, 1, 1);
    anchored.position = Vector3f(50, 0, 0);
    Manager().UpdateSceneData();
    ReflectionProbeBlendData fallback{};
    fallback.blendFactor = 0.25f;
    ReflectionProbeBlendData out{};
    Manager().GetBlendData(renderer, 0, -1, fallback, out);
    EXPECT_EQ(out.blendFactor, 0.25f);
    // The anchor is used with full weight although its box at x = 50 does not touch the renderer.
    Manager().GetBlendData(renderer, 1, anchored.probeIndex, fallback, out);
    EXPECT_EQ(out.blendFactor, 1.0f);
    EXPECT_EQ(out.entries[0].center, Vector3f(50, 0, 0));

    // Box projection widens the entry's box to hold the renderer too.
    anchored.boxProjection = true;
    Manager().UpdateSceneData();
    Manager().GetBlendData(renderer, 1, anchored.probeIndex, fallback, out);
    // On x the box spans 49.5 to 50.5 and the renderer -1 to 1. Together they span -1 to 50.5, so
    // the centre is 24.75 and the extent 25.75. On y and z the renderer is the larger, which
    // leaves an extent of 1.
    EXPECT_EQ(out.entries[0].center, Vector3f(24.75f, 0, 0));
    EXPECT_EQ(out.entries[0].extents, Vector3f(25.75f, 1, 1));
}

// Uses the game object fixture because the hidden camera sits on a real GameObject. It has none of
// the other fixture's setup, so the test creates and destroys the manager itself.
class ReflectionProbeCameraTest : public GameObjectTest
{
};

TEST_F(ReflectionProbeCameraTest, TheHiddenCameraIsMadeOnFirstUse)
{
    ReflectionProbes::Create();
    Camera* camera = GetReflectionProbes()->GetRenderCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(GetReflectionProbes()->GetRenderCamera(), camera) << "made once";
    GameObject& gameObject = camera->GetGameObject();
    Track(gameObject);
    EXPECT_STREQ(gameObject.GetName(), "Reflection Probes Camera");
    EXPECT_EQ(gameObject.GetHideFlags(), 61u);
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(camera->GetCameraType(), 16);
    ReflectionProbes::Destroy();
}

// The sun is the only light the test makes. The same setup call runs once inside the render and
// once after it, so the two results differ only by whether a probe was rendering.
TEST_F(ReflectionProbesTest, TheSkysMainLightIsBlackWhileAProbeRenders)
{
    CreateLightManager();
    RenderSettings* settings = NewTestObject<RenderSettings>();
    SetGameManager(kManagerRenderSettings, settings);
    Light sun(kMemDefault, -91, nullptr);
    sun.GetWritableLightData().type = kLightDirectional;
    sun.GetWritableLightData().localToWorld.SetIdentity();
    sun.Precalc();
    sun.SetEnabled(true);
    RecordingGfxDevice device;
    int color = -1;
    ASSERT_TRUE(FindVectorParam("_LightColor0", color));
    // Starts at ones, so the zeros expected below can only come from the hook having run.
    Vector4f during(1, 1, 1, 1);
    m_Operations.onRender = [&]
    {
        SetupSkyMainLight(device);
        during = device.GetBuiltinVector(color);
    };
    ReflectionProbe& probe = MakeProbe("sky");
    Manager().RequestUpdate(probe, kTimeSliceNone, nullptr, false);
    EXPECT_EQ(FramesToFinish(probe), 1);
    SetupSkyMainLight(device);
    const Vector4f after = device.GetBuiltinVector(color);
    // The light is disabled while the light manager still exists, and the render settings are
    // unregistered before they are destroyed.
    sun.SetEnabled(false);
    SetGameManager(kManagerRenderSettings, nullptr);
    DestroySingleObject(settings);
    DestroyLightManager();

    EXPECT_EQ(during, Vector4f(0, 0, 0, 0));
    const ColorRGBAf& c = sun.GetLightData().finalColor;
    EXPECT_EQ(after, Vector4f(c.r, c.g, c.b, c.a));
    // Without this check, a black final colour would let the comparison above pass even if the
    // light were never restored.
    EXPECT_NE(after, Vector4f(0, 0, 0, 0));
}
