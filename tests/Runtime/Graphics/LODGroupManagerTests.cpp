/*
 * Checks how a LODGroupManager turns level heights into distance ratios and then, per camera, into
 * a bit mask of shown levels and a fade. The first half drives a private manager by hand: loose
 * groups go in through Add, which writes their records, and Select moves a fake clock before
 * asking, because results are cached for a millisecond. Fade state is kept per camera, so the
 * order of calls within a test matters. The second half uses the engine's own manager and real
 * game objects to check that records follow a component's life and its transform.
 */
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/LODGroup.h"
#include "Runtime/Graphics/LODGroupManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace lodgroupmanagertests
{
// Time in seconds as the manager under test sees it. It stands still until a test or Select adds
// to it, so cache and expiry limits are checked without waiting.
double s_Now = 0.0;
double TestClock()
{
    return s_Now;
}

// Instance IDs taken from cross-fading messages. The log callback is a plain function and can only
// reach static state, so a test clears this before registering it.
std::vector<int32_t> s_WarnedObjects;
void RecordWarnedObject(const LogEntry& entry, LogType, bool)
{
    if (std::string(entry.message).find("Cross-fading") != std::string::npos)
        s_WarnedObjects.push_back(entry.instanceID);
}

struct LevelSpec
{
    // Screen-relative height at which the level gives way to the next; world size divided by it is
    // the level's ratio.
    float height;
    // Share of the range up to the previous level's height that is used as a fade band.
    float width = 0.0f;
    bool hasRenderers = false;
};

// A group component without a game object: the manager under test reads
// its fields, the engine's manager never sees it.
class LooseGroup
{
public:
    LooseGroup(std::initializer_list<LevelSpec> levels, int32_t fadeMode = kLODFadeModeNone, bool animate = false)
        : LooseGroup(std::vector<LevelSpec>(levels), fadeMode, animate)
    {
    }
    LooseGroup(const std::vector<LevelSpec>& levels, int32_t fadeMode, bool animate)
    {
        m_Group = NewTestObject<LODGroup>();
        m_Group->SetFadeMode(fadeMode);
        m_Group->SetAnimateCrossFading(animate);
        std::vector<LODLevel> copies(levels.size());
        for (size_t i = 0; i < levels.size(); ++i)
        {
            copies[i].screenRelativeTransitionHeight = levels[i].height;
            copies[i].fadeTransitionWidth = levels[i].width;
            // An ID no renderer has: the list is only looked at, not resolved
            // to a renderer that joins.
            if (levels[i].hasRenderers)
                copies[i].renderers.push_back(-77);
        }
        m_Group->SetLODs(copies.data(), copies.size());
    }
    // The wrapper owns the group and destroys it here. A record's pointer does not keep the group
    // alive, so the looping tests remove the record first.
    ~LooseGroup() { DestroySingleObject(m_Group); }
    LooseGroup(const LooseGroup&) = delete;
    LooseGroup& operator=(const LooseGroup&) = delete;

    LODGroup& operator*() const { return *m_Group; }

private:
    LODGroup* m_Group;
};

class LODGroupManagerTest : public testing::Test
{
protected:
    // Before the fixture's manager takes its id: the engine's comes first.
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }

    void SetUp() override
    {
        s_Now = 10.0;
        m_Manager.SetClock(&TestClock);
    }

    // Registers the group and then writes its record directly, since a loose group has no
    // transform to take the point and size from. With record 0 reserved, the first group in a
    // fresh manager gets index 1.
    uint32_t Add(LODGroup& group, const Vector3f& point = Vector3f(0, 0, 0), float size = 1.0f)
    {
        const uint32_t index = m_Manager.AddGroup(group);
        m_Manager.UpdateGroupRecord(index, group, point, size);
        return index;
    }

    // The camera's mask and fade of one group, the clock moved on first so
    // that the selection is recomputed.
    std::pair<uint8_t, float> Select(uint32_t index, const LODCameraInput& input, float timeStep = 0.0f)
    {
        // Ten milliseconds, well beyond the one-millisecond cache. Without it the manager would
        // hand back the previous mask even though the camera has moved.
        s_Now += 0.01;
        // The key is the same in every call, so successive Selects continue one camera's fade.
        // timeStep drives the animated fades; 0 leaves them still.
        const LODCameraSelection selection = m_Manager.ComputeCameraLOD(input, CameraKey(), timeStep);
        EXPECT_GT(selection.count, int32_t(index));
        return {selection.masks[index], selection.fades[index]};
    }

    // A camera on the z axis. For a group at the origin, z is the distance and z * kPerUnit the
    // metric that is compared with the ratios.
    static LODCameraInput At(float z)
    {
        LODCameraInput input;
        input.position = Vector3f(0, 0, z);
        return input;
    }

    // Only the address is used as the camera's key.
    Camera& CameraKey(int which = 0) { return *reinterpret_cast<Camera*>(&m_CameraKeys[which]); }

    // The two -1 arguments stand for absent transform systems, so the tests write the records
    // themselves.
    LODGroupManager m_Manager{kMemRenderer, -1, -1};
    // Three distinct addresses for the tests that need separate cameras; CameraKey takes 0 to 2.
    int m_CameraKeys[3] = {};
};

// tan(30 degrees) * 2: the metric per unit of distance of a 60-degree camera.
const double kPerUnit = 2.0 * std::tan(std::numbers::pi / 6.0);
} // namespace lodgroupmanagertests

using namespace lodgroupmanagertests;

TEST_F(LODGroupManagerTest, RecordsHoldTheRatiosAndTheCullRatio)
{
    LooseGroup group({{0.5f}, {0.25f}, {0.0f}, {-1.0f}});
    const uint32_t index = Add(*group, Vector3f(1, 2, 3), 2.0f);
    ASSERT_EQ(index, 1u);
    const LODGroupRecord& record = m_Manager.GetRecords()[index];
    EXPECT_EQ(record.worldReferencePoint, Vector3f(1, 2, 3));
    EXPECT_EQ(record.worldSize, 2.0f);
    EXPECT_EQ(record.levelCount, 4u);
    // The ratio is world size over height: 2 / 0.5 = 4 here and 2 / 0.25 = 8 for the next level.
    EXPECT_EQ(record.ratios[0], 4.0f);
    EXPECT_EQ(record.ratios[1], 8.0f);
    // A height of 0 or less would divide by zero: always shown, never NaN.
    EXPECT_EQ(record.ratios[2], FLT_MAX);
    EXPECT_EQ(record.ratios[3], FLT_MAX);
    // The cull ratio is the last level's ratio, so this group stays visible at any ordinary
    // distance.
    EXPECT_EQ(record.cullRatio, FLT_MAX);
    EXPECT_EQ(record.group, &*group);

    // Record 0 stays the empty sentinel.
    EXPECT_EQ(m_Manager.GetRecords()[0].levelCount, 0u);
    EXPECT_EQ(m_Manager.GetRecords()[0].group, nullptr);
}

TEST_F(LODGroupManagerTest, FadeCodesFollowTheModeAnimationAndWidths)
{
    // Width of a fade band in ratio units, stored as the bits of a float. The first term is the
    // level's end; the second is the ratio at the height reached by going w of the way from h up
    // to p, the previous level's height, or 1 for level 0. Size 1, h 0.5, w 0.1 and p 1 give 2 - 1
    // / 0.55 = 0.18. A width of 0 gives 0, the same bits as no fade.
    auto band = [](float size, float h, float w, float p)
    { return std::bit_cast<uint32_t>(std::max(0.0f, size / h - size / (h + w * (p - h)))); };
    struct Case
    {
        const char* name;
        int32_t mode;
        bool animate;
        float size;
        std::vector<uint32_t> codes;
    };
    // Levels 0.5 (width 0.1), 0.25 (width 0), 0.1 (width 0.2).
    const Case cases[] = {
        {"no fade", kLODFadeModeNone, false, 1.0f, {0, 0, 0}},
        {"no fade, animated", kLODFadeModeNone, true, 1.0f, {0, 0, 0}},
        {"cross-fade by width",
         kLODFadeModeCrossFade,
         false,
         1.0f,
         {band(1.0f, 0.5f, 0.1f, 1.0f), 0, band(1.0f, 0.1f, 0.2f, 0.25f)}},
        {"cross-fade animated",
         kLODFadeModeCrossFade,
         true,
         1.0f,
         {kLODFadeCodeAnimatedFromFiner, kLODFadeCodeAnimated, kLODFadeCodeAnimated}},
        {"by position but the last",
         kLODFadeModeSpeedTree,
         false,
         1.0f,
         {kLODFadeCodeByPosition, kLODFadeCodeByPosition, band(1.0f, 0.1f, 0.2f, 0.25f)}},
        {"by position, last animated",
         kLODFadeModeSpeedTree,
         true,
         1.0f,
         {kLODFadeCodeByPosition, kLODFadeCodeByPosition, kLODFadeCodeAnimatedFromFiner}},
        {"size at most 1e-6 never fades", kLODFadeModeCrossFade, true, 1e-6f, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LooseGroup group({{0.5f, 0.1f}, {0.25f, 0.0f}, {0.1f, 0.2f}}, c.mode, c.animate);
        const uint32_t index = Add(*group, Vector3f(0, 0, 0), c.size);
        const LODGroupRecord& record = m_Manager.GetRecords()[index];
        // The codes are compared as raw bits because the same field holds either a special code or
        // a float band width.
        std::vector<uint32_t> codes(record.fadeCodes, record.fadeCodes + 3);
        EXPECT_EQ(codes, c.codes);
        // The group is destroyed at the end of this pass, so its record goes first; otherwise the
        // record would keep pointing at it.
        m_Manager.RemoveGroup(index);
    }
}

// Fading out past the last level needs a mask bit of its own, at the position after that level.
// For level 7 that would be bit 8, which an 8-bit mask cannot hold, so the code is 0 in all three
// cases. The warning depends on whether the level has renderers, not on animation.
TEST_F(LODGroupManagerTest, AnEighthCrossFadingLevelWithRenderersWarnsWithTheGroup)
{
    std::vector<LevelSpec> levels;
    // Heights run from 0.8 down to about 0.1 with the same fade width, and at first only level 7
    // lists a renderer.
    for (int i = 0; i < 8; ++i)
        levels.push_back({0.8f - 0.1f * float(i), 0.1f, i == 7});
    struct Case
    {
        bool hasRenderers;
        bool animate;
        size_t warnings;
    };
    for (const Case c : {Case{true, false, 1}, Case{true, true, 1}, Case{false, true, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.hasRenderers << c.animate);
        levels[7].hasRenderers = c.hasRenderers;
        LooseGroup group(levels, kLODFadeModeCrossFade, c.animate);
        ::LogEntries log;
        const uint32_t index = Add(*group);
        EXPECT_EQ(log.Count("Cross-fading from LOD7 to Culled is disabled."), c.warnings);
        EXPECT_EQ(m_Manager.GetRecords()[index].fadeCodes[7], 0u);
        // Every level still has its ratio.
        EXPECT_EQ(m_Manager.GetRecords()[index].ratios[7], 1.0f / levels[7].height);
        m_Manager.RemoveGroup(index);
    }
    // The warning names the group.
    levels[7].hasRenderers = true;
    LooseGroup group(levels, kLODFadeModeCrossFade, false);
    s_WarnedObjects.clear();
    ::LogEntries quiet;
    // Registered only around Add and taken off again, because the callback would otherwise go on
    // collecting from later tests.
    EngineCallbacks::Get().log.Register(&RecordWarnedObject);
    Add(*group);
    EngineCallbacks::Get().log.Unregister(&RecordWarnedObject);
    EXPECT_EQ(s_WarnedObjects, std::vector<int32_t>{(*group).GetInstanceID()});
}

TEST_F(LODGroupManagerTest, TheLevelFollowsTheDistanceScaledByTheBias)
{
    // Ratios 2, 4, 10: with bias 1 level 0 ends at 2 / kPerUnit.
    LooseGroup group({{0.5f}, {0.25f}, {0.1f}});
    const uint32_t index = Add(*group);
    struct Case
    {
        float bias;
        // Distance already multiplied by kPerUnit, so it reads directly against the ratios when
        // the bias is 1.
        double distanceInRatios;
        // Bit n stands for level n; 0 means the group is culled.
        uint8_t mask;
    };
    const Case cases[] = {
        {1.0f, 1.9, 1},  {1.0f, 2.1, 2}, {1.0f, 3.9, 2}, {1.0f, 4.1, 4},  {1.0f, 9.9, 4},
        {1.0f, 10.1, 0}, {2.0f, 3.9, 1}, {2.0f, 4.1, 2}, {2.0f, 19.9, 4}, {2.0f, 20.1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "bias " << c.bias << " at " << c.distanceInRatios);
        m_Manager.SetLODBias(c.bias);
        const auto [mask, fade] = Select(index, At(float(c.distanceInRatios / kPerUnit)));
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(fade, 0.0f);
    }
}

// The ratios are 2, 4, 10 and 20. Levels 0 and 1 are skipped, so anything nearer than 10 gets
// level 2 (mask 4), while the cull ratio of 20 still applies.
TEST_F(LODGroupManagerTest, TheMaximumLevelHidesFinerLevelsAndCullsPastTheCount)
{
    LooseGroup group({{0.5f}, {0.25f}, {0.1f}, {0.05f}});
    const uint32_t index = Add(*group);
    m_Manager.SetMaximumLODLevel(2);
    for (double d : {0.1, 1.9, 3.9, 9.9})
        EXPECT_EQ(Select(index, At(float(d / kPerUnit))).first, 4) << d;
    EXPECT_EQ(Select(index, At(float(10.1 / kPerUnit))).first, 8);
    EXPECT_EQ(Select(index, At(float(20.1 / kPerUnit))).first, 0);
    // A maximum equal to the level count leaves no level to show. 8 and 9 also lie past the last
    // bit of the mask.
    for (int32_t maximum : {4, 8, 9})
    {
        m_Manager.SetMaximumLODLevel(maximum);
        EXPECT_EQ(Select(index, At(0.01f)).first, 0) << maximum;
    }
}

// The groups stand 499 units apart along z, which would separate them under perspective. Here
// distance plays no part: size 1.5 gives both the metric 3, between the ratios 2 and 4, hence
// level 1.
TEST_F(LODGroupManagerTest, AnOrthographicCameraGivesEveryGroupOneMetric)
{
    LooseGroup near({{0.5f}, {0.25f}});
    LooseGroup far({{0.5f}, {0.25f}});
    const uint32_t a = Add(*near, Vector3f(0, 0, 1));
    const uint32_t b = Add(*far, Vector3f(0, 0, 500));
    LODCameraInput input;
    input.orthographic = true;
    // Metric 2 * size: size 0.9 shows level 0, 1.5 level 1, 2.5 nothing.
    for (const auto& [size, mask] : {std::pair{0.9f, 1}, {1.5f, 2}, {2.5f, 0}})
    {
        input.orthographicSize = size;
        EXPECT_EQ(Select(a, input).first, mask) << size;
        EXPECT_EQ(Select(b, input).first, mask) << size;
    }
}

TEST_F(LODGroupManagerTest, AFadeBandShowsBothLevelsNearTheFarEdge)
{
    // Level 1 (height 0.25, width 0.1 of the 0.5 .. 0.25 range) fades into
    // level 2 over its last ratio units.
    LooseGroup group({{0.5f}, {0.25f, 0.1f}, {0.1f}}, kLODFadeModeCrossFade);
    const uint32_t index = Add(*group);
    // The code of a width-based fade is a float. Here it is 4 - 1 / (0.25 + 0.1 * 0.25) = 4 -
    // 3.64, about 0.36, so the band covers metrics 3.64 to 4.
    const float bandWidth = std::bit_cast<float>(m_Manager.GetRecords()[index].fadeCodes[1]);
    ASSERT_GT(bandWidth, 0.0f);
    const float edge = 4.0f;
    // Just before the band level 1 stands alone, and its fade is 0 rather than 1.
    EXPECT_EQ(Select(index, At(float((edge - bandWidth - 0.01f) / kPerUnit))), (std::pair<uint8_t, float>{2, 0.0f}));
    // Larger than any fade, so the first comparison passes and the later ones check that the fade
    // keeps falling.
    float previous = 2.0f;
    for (float into : {0.1f, 0.5f, 0.9f})
    {
        // The share of the band already crossed sets the metric: 0.1 gives 4 - 0.36 * 0.9 = 3.67
        // and a fade of 0.9. Mask 6 is levels 1 and 2 together.
        const float metric = edge - bandWidth * (1.0f - into);
        const auto [mask, fade] = Select(index, At(float(metric / kPerUnit)));
        EXPECT_EQ(mask, 6) << into;
        EXPECT_NEAR(fade, 1.0f - into, 1e-3f) << into;
        EXPECT_LT(fade, previous);
        previous = fade;
    }
    EXPECT_EQ(Select(index, At(float((edge + 0.01f) / kPerUnit))).first, 4);
}

TEST_F(LODGroupManagerTest, FadeByPositionRunsAcrossTheLevelsRange)
{
    // The ratios are 2, 4 and 10 for size 1. Level 0 therefore runs from 1 to 2, and the metric
    // 1.5 is halfway through it.
    LooseGroup group({{0.5f}, {0.25f}, {0.1f}}, kLODFadeModeSpeedTree);
    const uint32_t index = Add(*group);
    // Level 1 spans ratios 2 .. 4.
    const auto [mask, fade] = Select(index, At(float(3.0 / kPerUnit)));
    // Only the level itself is shown here, unlike in a fade band, which shows two. Metric 3 lies
    // halfway between 2 and 4, hence the fade of 0.5.
    EXPECT_EQ(mask, 2);
    EXPECT_NEAR(fade, 0.5f, 1e-4f);
    // Level 0's range starts at the world size.
    EXPECT_NEAR(Select(index, At(float(1.5 / kPerUnit))).second, 0.5f, 1e-4f);
}

// The fade belongs to the finer of the two levels: it falls from 1 on the way to a coarser level
// and rises from 0 on the way to a finer one. The first call after a change only shows both
// levels; stepping starts with the next. With two levels, bit 2 is the culled bit, treated like
// one more level. The assertions build on the state left by the ones before, so their order
// matters.
TEST_F(LODGroupManagerTest, AnimatedCrossFadeStepsInAndOutAndIntoTheCulledBit)
{
    LooseGroup group({{0.5f}, {0.25f}}, kLODFadeModeCrossFade, true);
    const uint32_t index = Add(*group);
    // Metrics 1, 3 and 5 against the ratios 2 and 4: level 0, level 1 and past the cull ratio.
    const LODCameraInput level0 = At(float(1.0 / kPerUnit));
    const LODCameraInput level1 = At(float(3.0 / kPerUnit));
    const LODCameraInput culled = At(float(5.0 / kPerUnit));
    // Steps of 0.25 at the 0.5 s duration.
    const float dt = 0.125f;
    using Pair = std::pair<uint8_t, float>;
    // Without a step nothing animates.
    EXPECT_EQ(Select(index, level0, 0.0f), (Pair{1, 0.0f}));
    // The camera was already at level 0, so a positive step starts no fade.
    EXPECT_EQ(Select(index, level0, dt), (Pair{1, 0.0f}));
    // Into level 1 from level 0 alone: both shown, the fade falls from 1.
    EXPECT_EQ(Select(index, level1, dt), (Pair{3, 1.0f}));
    EXPECT_EQ(Select(index, level1, dt), (Pair{3, 0.75f}));
    EXPECT_EQ(Select(index, level1, dt), (Pair{3, 0.5f}));
    EXPECT_EQ(Select(index, level1, dt), (Pair{3, 0.25f}));
    // The fourth step takes 0.25 to 0, and level 0 leaves the mask in the same call.
    EXPECT_EQ(Select(index, level1, dt), (Pair{2, 0.0f}));
    // Back to level 0 from level 1 alone: both shown, the fade rises from 0.
    EXPECT_EQ(Select(index, level0, dt), (Pair{3, 0.0f}));
    // The 0.25 reached here is where the next call, heading back to level 1, starts from: one step
    // takes it to 0 and leaves level 1 alone.
    EXPECT_EQ(Select(index, level0, dt), (Pair{3, 0.25f}));
    // Turning round mid-fade carries on from the fade reached.
    EXPECT_EQ(Select(index, level1, dt), (Pair{2, 0.0f}));
    // Out past the cull ratio: the last level fades into the culled bit.
    EXPECT_EQ(Select(index, culled, dt), (Pair{6, 1.0f}));
    EXPECT_EQ(Select(index, culled, dt), (Pair{6, 0.75f}));
    EXPECT_EQ(Select(index, culled, dt), (Pair{6, 0.5f}));
    EXPECT_EQ(Select(index, culled, dt), (Pair{6, 0.25f}));
    // The fade is over and only the culled bit is left, so the mask is 4 and not 0, although it
    // names no level of the group.
    EXPECT_EQ(Select(index, culled, dt), (Pair{4, 0.0f}));
    // The finished state is stable: a further step does not restart the fade.
    EXPECT_EQ(Select(index, culled, dt), (Pair{4, 0.0f}));
    // And back in from the culled bit.
    EXPECT_EQ(Select(index, level1, dt), (Pair{6, 0.0f}));
    EXPECT_EQ(Select(index, level1, dt), (Pair{6, 0.25f}));
    // Culled without an animated last level: nothing shown.
    LooseGroup plain({{0.5f}, {0.25f}});
    // Without animation no culled bit is set, so the mask is 0 instead of 4.
    const uint32_t plainIndex = Add(*plain);
    EXPECT_EQ(Select(plainIndex, culled, dt), (Pair{0, 0.0f}));
}

TEST_F(LODGroupManagerTest, SelectionsAreRecomputedAtMostOncePerMillisecond)
{
    LooseGroup group({{0.5f}, {0.25f}});
    const uint32_t index = Add(*group);
    LODCameraSelection selection = m_Manager.ComputeCameraLOD(At(0.1f), CameraKey(), 0.0f);
    EXPECT_EQ(selection.masks[index], 1);
    // 0.9 ms after the first result the camera has moved to a metric of 3.46, but the cached mask
    // still comes back.
    s_Now += 0.0009;
    selection = m_Manager.ComputeCameraLOD(At(3.0f), CameraKey(), 0.0f);
    EXPECT_EQ(selection.masks[index], 1);
    // Now 1.1 ms have passed since the first result, so the new position counts and level 1 is
    // chosen.
    s_Now += 0.0002;
    selection = m_Manager.ComputeCameraLOD(At(3.0f), CameraKey(), 0.0f);
    EXPECT_EQ(selection.masks[index], 2);
    // Another camera has its own arrays.
    selection = m_Manager.ComputeCameraLOD(At(0.1f), CameraKey(1), 0.0f);
    EXPECT_EQ(selection.masks[index], 1);
    // Index 0 belongs to the sentinel record, which has no levels to show.
    EXPECT_EQ(selection.masks[0], 0);
    EXPECT_EQ(m_Manager.GetCameraData().size(), 2u);
}

TEST_F(LODGroupManagerTest, CameraDataGoesAfterTheCrossFadeDurationAndOnRemoval)
{
    LooseGroup group({{0.5f}, {0.25f}}, kLODFadeModeCrossFade, true);
    const uint32_t index = Add(*group);
    Select(index, At(float(1.0 / kPerUnit)), 0.1f);
    m_Manager.ComputeCameraLOD(At(float(3.0 / kPerUnit)), CameraKey(1), 0.1f);
    // Mask 3 shows that camera 0 remembered level 0 and began to fade from it.
    EXPECT_EQ(Select(index, At(float(3.0 / kPerUnit)), 0.1f).first, 3);
    // Camera 0 has then been idle for 0.49 s and camera 1 for about 0.5 s, not yet past the
    // duration.
    s_Now += 0.49;
    m_Manager.PruneCameraData();
    EXPECT_EQ(m_Manager.GetCameraData().size(), 2u);
    // Without another request both cameras would now be over the limit, at 0.51 s and 0.52 s,
    // which is why camera 0 asks before the pruning.
    s_Now += 0.02;
    // Camera 0 asks again; camera 1 has not for over 0.5 s.
    m_Manager.ComputeCameraLOD(At(float(3.0 / kPerUnit)), CameraKey(), 0.1f);
    m_Manager.PruneCameraData();
    ASSERT_EQ(m_Manager.GetCameraData().size(), 1u);
    EXPECT_EQ(m_Manager.GetCameraData()[0]->camera, &CameraKey());

    // A camera idle past the duration restarts without fades.
    s_Now += 0.6;
    m_Manager.PruneCameraData();
    EXPECT_TRUE(m_Manager.GetCameraData().empty());
    // With its data gone the camera has no earlier level to fade from, so level 1 appears alone at
    // once.
    EXPECT_EQ(Select(index, At(float(3.0 / kPerUnit)), 0.1f), (std::pair<uint8_t, float>{2, 0.0f}));

    // Key 2 has not asked for a selection, so removing it changes nothing.
    m_Manager.RemoveCamera(CameraKey(2));
    EXPECT_EQ(m_Manager.GetCameraData().size(), 1u);
    m_Manager.RemoveCamera(CameraKey());
    EXPECT_TRUE(m_Manager.GetCameraData().empty());
}

TEST_F(LODGroupManagerTest, GroupsAddedAfterACameraAskedGrowItsArrays)
{
    LooseGroup first({{0.5f}});
    Add(*first);
    // Both cameras ask while there are only two records, the sentinel and one group, so their
    // arrays start out short.
    m_Manager.ComputeCameraLOD(At(0.1f), CameraKey(), 0.0f);
    m_Manager.ComputeCameraLOD(At(0.1f), CameraKey(1), 0.0f);
    // LooseGroup cannot be copied, so the vector holds pointers; they also keep the groups alive
    // while their records are in use.
    std::vector<std::unique_ptr<LooseGroup>> more;
    for (int i = 0; i < 40; ++i)
    {
        more.push_back(std::make_unique<LooseGroup>(std::vector<LevelSpec>{{0.5f}}, kLODFadeModeNone, false));
        Add(**more.back());
    }
    // 41 groups and the sentinel make 42 records, so the last index is 41.
    const uint32_t last = uint32_t(m_Manager.GetRecords().size() - 1);
    EXPECT_EQ(Select(last, At(0.1f)).first, 1);
    // Camera 1 has not asked since the groups were added, yet its arrays must be as long as camera
    // 0's.
    for (const LODCameraData* data : m_Manager.GetCameraData())
    {
        EXPECT_EQ(data->masks.size(), m_Manager.GetRecords().size());
        EXPECT_EQ(data->fades.size(), m_Manager.GetRecords().size());
    }
    // The camera that did not ask yet keeps 0 for the new groups.
    EXPECT_EQ(m_Manager.GetCameraData()[1]->masks[last], 0);

    // Removing a group moves the last record and its selections into its place.
    m_Manager.RemoveGroup(1);
    // The last group now sits at index 1 and has been told so; the old index 41 would point past
    // the shortened list.
    EXPECT_EQ(m_Manager.GetRecords()[1].group, &**more.back());
    EXPECT_EQ((**more.back()).GetGroupIndex(), 1u);
    EXPECT_EQ(m_Manager.GetCameraData()[0]->masks.size(), m_Manager.GetRecords().size());
    // The loose group has no record in the engine's manager to leave.
    (**more.back()).SetGroupIndex(0);
}

TEST_F(LODGroupManagerTest, AForcedMaskWinsWithNoFade)
{
    LooseGroup group({{0.5f}, {0.25f}});
    const uint32_t index = Add(*group);
    // Level 1 is forced at a distance that would otherwise select level 0.
    m_Manager.SetForcedMask(index, 2);
    EXPECT_EQ(Select(index, At(0.1f)), (std::pair<uint8_t, float>{2, 0.0f}));
    // A mask of 0 lifts the forcing; it does not hide the group.
    m_Manager.SetForcedMask(index, 0);
    EXPECT_EQ(Select(index, At(0.1f)).first, 1);
}

TEST(LODGroupManagerIDs, TheEngineManagerHasIDZeroAndIDsAreReused)
{
    // The engine's manager has to exist before the local ones, or one of them could take ID 0.
    EnsureObjectModelStarted();
    ASSERT_NE(GetEngineLODGroupManager(), nullptr);
    EXPECT_EQ(GetEngineLODGroupManager()->GetManagerID(), 0);
    EXPECT_EQ(GetLODGroupManager(), GetEngineLODGroupManager());
    // Start-up registered both transform systems.
    EXPECT_NE(GetEngineLODGroupManager()->GetPointSystem(), -1);
    EXPECT_NE(GetEngineLODGroupManager()->GetSizeSystem(), -1);
    int32_t id = 0;
    {
        // The inner scope ends this manager's life, which frees its ID for the third one.
        LODGroupManager second(kMemRenderer, -1, -1);
        id = second.GetManagerID();
        EXPECT_GT(id, 0);
    }
    LODGroupManager third(kMemRenderer, -1, -1);
    EXPECT_EQ(third.GetManagerID(), id);
}

// --- The component and the engine's manager --------------------------------------------------

class LODGroupComponentTest : public RendererTest
{
protected:
    // These tests share the engine's manager, so they work with counts and indices read at run
    // time instead of fixed ones.
    LODGroupManager& Manager() { return *GetEngineLODGroupManager(); }

    // Builds a real component on a game object. Each inner list names the renderers of one level,
    // and an empty list makes a level without any. Heights start at 0.5 and halve: 0.25, 0.125 and
    // so on.
    LODGroup& MakeGroup(const char* name, std::initializer_list<std::initializer_list<Renderer*>> levels)
    {
        GameObject& gameObject = Make(name, {&TypeRecords::LODGroup});
        LODGroup& group = *gameObject.QueryComponent<LODGroup>();
        std::vector<LODLevel> copies(levels.size());
        size_t i = 0;
        for (const std::initializer_list<Renderer*>& renderers : levels)
        {
            copies[i].screenRelativeTransitionHeight = 0.5f / float(1 << i);
            for (Renderer* renderer : renderers)
                copies[i].renderers.push_back(renderer->GetInstanceID());
            ++i;
        }
        group.SetLODs(copies.data(), copies.size());
        return group;
    }
};

TEST_F(LODGroupComponentTest, TheRecordLivesFromAwakeningToDestruction)
{
    // Other groups may already be registered, so only the difference counts.
    const size_t before = Manager().GetRecords().size();
    LODGroup& group = MakeGroup("group", {{}, {}});
    const uint32_t index = group.GetGroupIndex();
    // 0 is the sentinel's index and would mean that the group has no record.
    ASSERT_NE(index, 0u);
    EXPECT_EQ(Manager().GetRecords().size(), before + 1);
    EXPECT_EQ(Manager().GetRecords()[index].group, &group);
    EXPECT_EQ(Manager().GetRecords()[index].levelCount, 2u);
    EXPECT_EQ(group.GetType(), &TypeRecords::LODGroup);

    // Destroying the game object takes its group component along, and the record goes with it.
    DestroyObjectChecked(&group.GetGameObject());
    EXPECT_EQ(Manager().GetRecords().size(), before);
}

TEST_F(LODGroupComponentTest, RenderersLearnTheirGroupIndexAndLevelMask)
{
    SpriteRenderer& a = MakeSpriteRenderer("a", nullptr);
    SpriteRenderer& b = MakeSpriteRenderer("b", nullptr);
    SpriteRenderer& alone = MakeSpriteRenderer("alone", nullptr);
    LODGroup& group = MakeGroup("group", {{&a}, {&a, &b}, {&b}});
    struct Case
    {
        Renderer* renderer;
        // Bit n is set when level n lists the renderer: b is in levels 1 and 2, hence 0x6.
        uint8_t mask;
    };
    for (const Case& c : {Case{&a, 0x3}, Case{&b, 0x6}, Case{&alone, 0x0}})
    {
        // Starting values that stand out, so an output left unwritten shows up in the checks.
        uint32_t index = 99;
        uint8_t mask = 0xFF;
        group.GetGroupIndexAndMask(*c.renderer, index, mask);
        // The index is delivered even for a renderer outside the group; only its mask of 0 tells
        // it apart.
        EXPECT_EQ(index, group.GetGroupIndex());
        EXPECT_EQ(mask, c.mask) << c.renderer->GetName();
    }
    EXPECT_EQ(a.GetLODGroup(), &group);
    EXPECT_EQ(b.GetLODGroup(), &group);
    EXPECT_EQ(alone.GetLODGroup(), nullptr);

    // A destroyed renderer leaves the group; a destroyed group leaves its
    // renderers without one.
    DestroyObjectChecked(&b.GetGameObject());
    DestroyObjectChecked(&group.GetGameObject());
    EXPECT_EQ(a.GetLODGroup(), nullptr);
}

TEST_F(LODGroupComponentTest, TransformChangesRewriteTheRecord)
{
    LODGroup& group = MakeGroup("group", {{}, {}});
    group.SetLocalReferencePoint(Vector3f(1, 0, 0));
    const uint32_t index = group.GetGroupIndex();
    Transform& transform = TransformOf(group.GetGameObject());
    // Handles whatever changes creating the group left behind, so the later updates see only the
    // moves made below.
    Manager().UpdateChangedGroups();

    // Kinds 0 and 1 move the point only.
    transform.SetPosition(Vector3f(0, 5, 0));
    Manager().UpdateChangedGroups();
    // The local point (1, 0, 0) is added to the new position, and the size keeps its value.
    EXPECT_EQ(Manager().GetRecords()[index].worldReferencePoint, Vector3f(1, 5, 0));
    EXPECT_EQ(Manager().GetRecords()[index].worldSize, 1.0f);

    // Kind 2 also rescales the size by the largest scale component.
    transform.SetLocalScaleAndNotify(Vector3f(2, -3, 1));
    Manager().UpdateChangedGroups();
    // The x scale of 2 turns the local point's 1 into 2, while y still comes from the position
    // alone.
    EXPECT_EQ(Manager().GetRecords()[index].worldReferencePoint, Vector3f(2, 5, 0));
    // Scale components count by magnitude: 3 is the largest, so the size goes from 1 to 3 and
    // level 0's ratio becomes 3 / 0.5 = 6.
    EXPECT_EQ(Manager().GetRecords()[index].worldSize, 3.0f);
    EXPECT_EQ(Manager().GetRecords()[index].ratios[0], 6.0f);
}
