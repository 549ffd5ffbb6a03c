/*
 * Culls groups of bounding spheres against hand-made planes and checks the state bytes, the events
 * sent and the list of enabled groups. A state byte holds the visible flag in its top bit and the
 * distance band in the seven bits below. The fixture builds a camera from its planes, and a sender
 * function stores every event call for the test to read after the cull. Several tests compute the
 * same states a second time in separate steps, one sphere at a time or without job workers, and
 * demand equal bytes. The group list must exist before the first group is enabled and must outlast
 * the last group.
 */
#include "Runtime/GI/CullingGroup.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// One call of the event sender. The events are copied, so they can be read after the cull whatever
// happens to the sender's array.
struct SentCall
{
    CullingGroup* group;
    std::vector<CullingGroupEvent> events;
};
// The sender is a plain function without a context argument, so it finds the running test's vector
// through this pointer. It is null outside a test.
std::vector<SentCall>* s_Sent = nullptr;

// A call with a count of 0 is stored too, as an empty vector, because the tests count the calls as
// well as the events.
void RecordEvents(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
{
    s_Sent->push_back(SentCall{&group, std::vector<CullingGroupEvent>(events, events + count)});
}

constexpr int32_t kCamera = 42;

// A box of planes around the origin: |x|, |y|, |z| <= 10.
class CullingGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateCullingGroupList();
        // Set before the sender is registered, because RecordEvents() writes through this pointer
        // unchecked.
        s_Sent = &m_Sent;
        SetCullingGroupEventSender(&RecordEvents);
        // A point is inside where normal * point + distance >= 0. For the second plane that is -x
        // + 10, so a centre at x = 11.5 gives -1.5, and with radius 1 the whole sphere is outside.
        m_Planes[0] = Plane(1, 0, 0, 10);
        m_Planes[1] = Plane(-1, 0, 0, 10);
        m_Planes[2] = Plane(0, 1, 0, 10);
        m_Planes[3] = Plane(0, -1, 0, 10);
        m_Planes[4] = Plane(0, 0, 1, 10);
        m_Planes[5] = Plane(0, 0, -1, 10);
    }
    void TearDown() override
    {
        // The groups go first: a destroyed group takes itself out of the list, so the list must
        // still be there.
        m_Groups.clear();
        SetCullingGroupEventSender(nullptr);
        s_Sent = nullptr;
        DestroyCullingGroupList();
    }

    // The groups are held by pointer, so a returned reference and the address in the group list
    // stay valid when the vector grows. Enabling appends the group to the list, in the order of
    // creation.
    CullingGroup& MakeGroup(int32_t camera = kCamera)
    {
        m_Groups.push_back(std::make_unique<CullingGroup>());
        CullingGroup& group = *m_Groups.back();
        group.SetTargetCamera(camera);
        group.SetEnabled(true);
        return group;
    }

    // The calls of the cull before are dropped first, so m_Sent tells only of this one. No
    // reference point for the distances is set; the expected bands are measured from the origin.
    void Cull(int32_t camera = kCamera)
    {
        m_Sent.clear();
        CullingGroupCamera c;
        c.planes = m_Planes;
        c.planeCount = 6;
        c.instanceID = camera;
        CullCullingGroups(c);
    }

    Plane m_Planes[6];
    std::vector<std::unique_ptr<CullingGroup>> m_Groups;
    std::vector<SentCall> m_Sent;
};

TEST_F(CullingGroupTest, WorkKindsPerCamera)
{
    // A group keeps the pointer to this array and makes no copy, so the vector must outlive the
    // culls and must not be resized in between.
    std::vector<Vector4f> spheres = {{0, 0, 0, 1}, {5, 0, 0, 1}, {50, 0, 0, 1}};
    // Compared as they are with v = |c|^2 - r^2, without squaring: 24 exceeds only 10 and gives
    // band 1, 2499 exceeds both and gives band 2.
    const float distances[] = {10.0f, 100.0f};
    CullingGroup& visibility = MakeGroup();
    ASSERT_TRUE(visibility.SetBoundingSpheres(spheres.data(), 3, 3));
    CullingGroup& both = MakeGroup();
    ASSERT_TRUE(both.SetBoundingSpheres(spheres.data(), 3, 3));
    ASSERT_TRUE(both.SetBoundingDistances(distances, 2));
    both.SetKeepBeyondLastBand(true);
    CullingGroup& otherBands = MakeGroup(7);
    ASSERT_TRUE(otherBands.SetBoundingSpheres(spheres.data(), 3, 3));
    ASSERT_TRUE(otherBands.SetBoundingDistances(distances, 2));
    CullingGroup& otherPlain = MakeGroup(7);
    ASSERT_TRUE(otherPlain.SetBoundingSpheres(spheres.data(), 3, 3));

    // Mark everything visible first: the other camera's plain group must lose it.
    for (int i = 0; i < 3; ++i)
        otherPlain.GetStates()[i] = kCullingGroupVisibleBit | 1;
    Cull();
    // v = |c|^2 - r^2: -1, 24, 2499.
    const uint8_t visibilityStates[] = {0x80, 0x80, 0x00};
    // 0x81 is the visible bit plus band 1. 0x02 is band 2 without the bit, since x = 50 lies
    // outside the box.
    const uint8_t bothStates[] = {0x80, 0x81, 0x02};
    // The same bands without the visible bit: a group of another camera still gets its distances
    // worked out, but no visibility.
    const uint8_t bandStates[] = {0x00, 0x01, 0x02};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(visibility.GetState(i), visibilityStates[i]) << i;
        EXPECT_EQ(both.GetState(i), bothStates[i]) << i;
        EXPECT_EQ(otherBands.GetState(i), bandStates[i]) << i;
        // Only the visible bit was taken away. The 1 in the band bits stays, because this group
        // has no distances to overwrite it.
        EXPECT_EQ(otherPlain.GetState(i), 0x01) << i;
    }
    // Only the target camera's groups send, two calls each.
    ASSERT_EQ(m_Sent.size(), 4u);
    // Groups are handled in list order, so calls 0 and 1 belong to the first group and calls 2 and
    // 3 to the second.
    EXPECT_EQ(m_Sent[0].group, &visibility);
    EXPECT_EQ(m_Sent[2].group, &both);
}

TEST_F(CullingGroupTest, BeyondTheLastBandIsInvisibleUnlessKept)
{
    // Both spheres are inside the box. For the second v = 81 - 1 = 80, which exceeds the only
    // threshold of 10, so its band is 1, the number of thresholds, and that means beyond the last.
    std::vector<Vector4f> spheres = {{0, 0, 0, 1}, {9, 0, 0, 1}};
    const float distances[] = {10.0f};
    CullingGroup& group = MakeGroup();
    group.SetBoundingSpheres(spheres.data(), 2, 2);
    group.SetBoundingDistances(distances, 1);
    Cull();
    EXPECT_TRUE(group.IsVisible(0));
    EXPECT_FALSE(group.IsVisible(1));
    EXPECT_EQ(group.GetDistanceBand(1), 1);
    group.SetKeepBeyondLastBand(true);
    Cull();
    EXPECT_TRUE(group.IsVisible(1));
}

TEST_F(CullingGroupTest, BandCountsThresholdsExceededAndFourAtATimeEqualsOneAtATime)
{
    const float thresholds[] = {0.0f, 3.0f, 8.0f, 15.0f, 24.0f};
    // The band function takes each threshold repeated in all four components, ready to be compared
    // with four spheres at once.
    Vector4f limits[5];
    for (int t = 0; t < 5; ++t)
        limits[t] = Vector4f(thresholds[t], thresholds[t], thresholds[t], thresholds[t]);
    // Counts not divisible by four: the tail takes the scalar rule.
    for (int32_t count : {1, 3, 4, 7, 9})
    {
        SCOPED_TRACE(count);
        std::vector<Vector4f> spheres;
        for (int32_t i = 0; i < count; ++i)
            spheres.emplace_back(float(i), 0.0f, 0.0f, 0.5f);
        // Starting from 0xFF shows that the whole byte is written: a leftover visible bit or band
        // bit would break the comparison.
        std::vector<uint8_t> states(size_t(count), 0xFF);
        ComputeCullingGroupBands(spheres.data(), states.data(), count, Vector3f(0, 0, 0), limits, 5);
        for (int32_t i = 0; i < count; ++i)
        {
            // For i = 3 this is 9 - 0.25 = 8.75, which exceeds 0, 3 and 8 and gives band 3. For i
            // = 0 it is -0.25, below even the threshold 0, so band 0.
            const float v = float(i) * float(i) - 0.25f;
            uint8_t expected = 0;
            for (float t : thresholds)
                expected += v > t;
            EXPECT_EQ(states[size_t(i)], expected) << i;
            // A sphere on its own can only take the scalar way, so this compares it with whatever
            // way the sphere took in the longer run.
            std::vector<uint8_t> one(1, 0xFF);
            ComputeCullingGroupBands(&spheres[size_t(i)], one.data(), 1, Vector3f(0, 0, 0), limits, 5);
            EXPECT_EQ(one[0], states[size_t(i)]);
        }
    }
    // Exactly on a threshold does not exceed it: v = 3 - 0 = 3 -> band 1 (only 0 exceeded).
    const Vector4f onThreshold(std::sqrt(3.0f), 0, 0, 0);
    uint8_t state = 0;
    ComputeCullingGroupBands(&onThreshold, &state, 1, Vector3f(0, 0, 0), limits, 5);
    EXPECT_EQ(state, 1);
}

TEST_F(CullingGroupTest, EventsVisibleFirstThenTheRestBothCallsEvenWhenEmpty)
{
    std::vector<Vector4f> spheres = {{0, 0, 0, 1}, {50, 0, 0, 1}, {2, 0, 0, 1}};
    CullingGroup& group = MakeGroup();
    group.SetBoundingSpheres(spheres.data(), 3, 3);
    Cull();
    ASSERT_EQ(m_Sent.size(), 2u);
    ASSERT_EQ(m_Sent[0].events.size(), 2u);
    EXPECT_EQ(m_Sent[0].events[0].index, 0);
    // The states of a new group start at zero, so a sphere seen in the first cull counts as a
    // change.
    EXPECT_EQ(m_Sent[0].events[0].previousState, 0);
    EXPECT_EQ(m_Sent[0].events[0].currentState, 0x80);
    EXPECT_EQ(m_Sent[0].events[1].index, 2);
    // Sphere 1 was invisible before and still is, so it causes no event. The call is made
    // nevertheless.
    EXPECT_TRUE(m_Sent[1].events.empty());
    // After the events are sent, the previous state has caught up with the current one. Otherwise
    // the next cull would report the same change again.
    EXPECT_EQ(group.GetPreviousState(0), 0x80);

    // Nothing changed: two empty calls.
    Cull();
    ASSERT_EQ(m_Sent.size(), 2u);
    EXPECT_TRUE(m_Sent[0].events.empty());
    EXPECT_TRUE(m_Sent[1].events.empty());

    // Sphere 0 leaves, sphere 1 arrives.
    spheres[0] = Vector4f(60, 0, 0, 1);
    spheres[1] = Vector4f(1, 0, 0, 1);
    Cull();
    // The new visibility decides the call, not the index: sphere 1 arrives and comes first, sphere
    // 0 leaves and comes in the second call.
    ASSERT_EQ(m_Sent[0].events.size(), 1u);
    EXPECT_EQ(m_Sent[0].events[0].index, 1);
    ASSERT_EQ(m_Sent[1].events.size(), 1u);
    EXPECT_EQ(m_Sent[1].events[0].index, 0);
    EXPECT_EQ(m_Sent[1].events[0].previousState, 0x80);
    EXPECT_EQ(m_Sent[1].events[0].currentState, 0x00);
}

TEST_F(CullingGroupTest, EventsFindChangesAtEveryPlaceInALongGroup)
{
    // 21 spheres, all outside at first: changes at the ends of runs of eight
    // and in the last, shorter run.
    std::vector<Vector4f> spheres(21, Vector4f(50, 0, 0, 1));
    CullingGroup& group = MakeGroup();
    group.SetBoundingSpheres(spheres.data(), 21, 21);
    Cull();
    EXPECT_TRUE(m_Sent[0].events.empty());
    EXPECT_TRUE(m_Sent[1].events.empty());
    // 0 and 7 are the ends of the first run of eight, 8 and 15 those of the second, 16 and 20
    // those of the last run, which has five.
    const int32_t arriving[] = {0, 7, 8, 15, 16, 20};
    for (int32_t i : arriving)
        spheres[size_t(i)] = Vector4f(0, 0, 0, 1);
    Cull();
    std::vector<int32_t> seen;
    for (const CullingGroupEvent& e : m_Sent[0].events)
        seen.push_back(e.index);
    // The order counts too: within a call the events come by rising index.
    EXPECT_EQ(seen, std::vector<int32_t>(std::begin(arriving), std::end(arriving)));
    EXPECT_TRUE(m_Sent[1].events.empty());
    // Now only two of the six change back. The other four stay visible and must not be reported
    // again.
    spheres[8] = spheres[20] = Vector4f(50, 0, 0, 1);
    Cull();
    EXPECT_TRUE(m_Sent[0].events.empty());
    seen.clear();
    for (const CullingGroupEvent& e : m_Sent[1].events)
        seen.push_back(e.index);
    EXPECT_EQ(seen, (std::vector<int32_t>{8, 20}));
}

TEST_F(CullingGroupTest, DisablingTheMiddleOfThreeMovesTheLastIntoItsSlot)
{
    CullingGroup& a = MakeGroup();
    CullingGroup& b = MakeGroup();
    CullingGroup& c = MakeGroup();
    // Closing the gap moves c from place 2 to place 1 while a stays at 0, so the list has no holes
    // but does not keep its order in general.
    b.SetEnabled(false);
    ASSERT_EQ(GetCullingGroups().size(), 2u);
    EXPECT_EQ(GetCullingGroups()[0], &a);
    EXPECT_EQ(GetCullingGroups()[1], &c);
    // The moved group must learn its new place, since its index has to match its position in the
    // list.
    EXPECT_EQ(c.GetIndex(), 1);
    EXPECT_EQ(b.GetIndex(), -1);
    // The same state again does nothing.
    b.SetEnabled(false);
    // Enabling an enabled group must not put it into the list a second time.
    a.SetEnabled(true);
    EXPECT_EQ(GetCullingGroups().size(), 2u);
    // Destruction unregisters.
    m_Groups.erase(m_Groups.begin());
    ASSERT_EQ(GetCullingGroups().size(), 1u);
    EXPECT_EQ(GetCullingGroups()[0], &c);
    EXPECT_EQ(c.GetIndex(), 0);
}

TEST_F(CullingGroupTest, ScriptInputIsRefusedAndLeavesTheGroupAsItWas)
{
    std::vector<Vector4f> spheres(4, Vector4f(0, 0, 0, 1));
    CullingGroup& group = MakeGroup();
    // The count may be smaller than the array: two of four spheres are in use, and the rest can be
    // taken in later.
    ASSERT_TRUE(group.SetBoundingSpheres(spheres.data(), 4, 2));
    const float distances[] = {1.0f, 2.0f};
    ASSERT_TRUE(group.SetBoundingDistances(distances, 2));
    struct Case
    {
        const char* name;
        const Vector4f* array;
        int32_t length;
        int32_t count;
    };
    const Case cases[] = {{"more spheres than the array", spheres.data(), 4, 5},
                          {"negative count", spheres.data(), 4, -1},
                          {"null array", nullptr, 4, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for every case, so the single line expected below is the one of this
        // refusal.
        LogCapture log;
        EXPECT_FALSE(group.SetBoundingSpheres(c.array, c.length, c.count));
        EXPECT_EQ(log.lines.size(), size_t(1));
        // Pointer and count are both checked, because a refused call must not have replaced one of
        // them.
        EXPECT_EQ(group.GetBoundingSpheres(), spheres.data());
        EXPECT_EQ(group.GetBoundingSphereCount(), 2);
    }
    {
        LogCapture log;
        EXPECT_FALSE(group.SetBoundingSphereCount(5));
        EXPECT_FALSE(group.SetBoundingSphereCount(-3));
        EXPECT_EQ(log.lines.size(), size_t(2));
        EXPECT_EQ(group.GetBoundingSphereCount(), 2);
        // The limit is the length of the array given earlier, 4, not the count of 2 in use until
        // now. That is also why 5 was refused above.
        EXPECT_TRUE(group.SetBoundingSphereCount(4));
    }
    // More thresholds than the state byte's band bits hold.
    std::vector<float> many(128, 1.0f);
    {
        LogCapture log;
        EXPECT_FALSE(group.SetBoundingDistances(many.data(), 128));
        EXPECT_EQ(log.lines.size(), size_t(1));
    }
    EXPECT_EQ(group.GetBoundingDistanceCount(), 2);
    // Each threshold is stored repeated in four components, and the refused call has not touched
    // the two old ones.
    EXPECT_EQ(group.GetBoundingDistances()[1], Vector4f(2, 2, 2, 2));
    // A band can be as high as the number of thresholds. 127 still fits into seven bits, while 128
    // would be 0x80, the visible bit.
    EXPECT_TRUE(group.SetBoundingDistances(many.data(), 127));
}

TEST_F(CullingGroupTest, NaNCentresAreInvisibleAndInNoBand)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Vector4f> spheres = {{nan, 0, 0, 1}, {0, 0, 0, 1}};
    const float distances[] = {100.0f};
    CullingGroup& group = MakeGroup();
    group.SetBoundingSpheres(spheres.data(), 2, 2);
    group.SetBoundingDistances(distances, 1);
    // Keeps the band rule out of it: the first sphere must be invisible because of the planes, not
    // because it lies beyond the last band.
    group.SetKeepBeyondLastBand(true);
    Cull();
    EXPECT_FALSE(group.IsVisible(0));
    // A NaN distance counts as exceeding every threshold, so the band is the number of thresholds,
    // here 1.
    EXPECT_EQ(group.GetDistanceBand(0), 1);
    // The NaN stays with its own sphere and does not spoil the neighbour handled beside it.
    EXPECT_TRUE(group.IsVisible(1));
    EXPECT_EQ(group.GetDistanceBand(1), 0);
}

TEST_F(CullingGroupTest, BandsAndVisibilityTogetherEqualTheStepsOneAfterTheOther)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Inside, on a plane, just outside, beyond the last band, NaN and infinite
    // centres, a NaN radius; seven spheres, so the bands' four-wide part and
    // its tail both count.
    std::vector<Vector4f> spheres = {{0, 0, 0, 1},   {10, 0, 0, 0},  {11.5f, 0, 0, 1}, {9, 9, 9, 1},
                                     {nan, 0, 0, 1}, {0, inf, 0, 1}, {1, 1, 1, nan}};
    // The sphere at (9, 9, 9) is inside the box, but v = 243 - 1 = 242 exceeds all three, so it
    // has band 3 and its visibility depends on the keep setting.
    const float distances[] = {2.0f, 50.0f, 200.0f};
    Vector4f limits[3];
    for (int t = 0; t < 3; ++t)
        limits[t] = Vector4f(distances[t], distances[t], distances[t], distances[t]);
    const int32_t count = int32_t(spheres.size());
    for (bool keep : {false, true})
    {
        SCOPED_TRACE(keep ? "kept beyond the last band" : "cleared beyond the last band");
        // The next cull must see one group only, with states that start from zero.
        m_Groups.clear();
        CullingGroup& group = MakeGroup();
        group.SetBoundingSpheres(spheres.data(), count, count);
        group.SetBoundingDistances(distances, 3);
        group.SetKeepBeyondLastBand(keep);
        Cull();
        std::vector<uint8_t> expected(size_t(count), 0);
        // The bands come first because they overwrite the whole byte. After the visibility step
        // they would wipe out the visible bit.
        ComputeCullingGroupBands(spheres.data(), expected.data(), count, Vector3f(0, 0, 0), limits, 3);
        ComputeCullingGroupVisibility(spheres.data(), expected.data(), count, m_Planes, 6);
        // The rule for the last band needs both results, so it comes at the end: with three
        // thresholds, band 3 or more loses the visible bit.
        for (uint8_t& state : expected)
            if (!keep && (state & kCullingGroupBandMask) >= 3)
                state &= uint8_t(~kCullingGroupVisibleBit);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(group.GetState(i), expected[size_t(i)]) << "sphere " << i;
        // Fixed answers beside the comparison, which alone would also pass if both ways were wrong
        // in the same manner.
        EXPECT_TRUE(group.IsVisible(0));
        EXPECT_FALSE(group.IsVisible(2));
        EXPECT_EQ(group.IsVisible(3), keep);
        EXPECT_FALSE(group.IsVisible(4));
    }
}

// The combined pass takes four spheres at a time: every kind of sphere at
// every place of a four, beside the steps one after the other.
TEST_F(CullingGroupTest, EveryKindOfSphereInEveryPlaceOfAFourGivesTheStepsStates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Inside, touching a plane from outside, just outside, on a band's
    // threshold, beyond the last band, NaN and infinite centres, NaN and
    // negative radii, a centre on a plane with no radius, one that only the
    // last of eleven planes cuts.
    const std::vector<Vector4f> kinds = {{0, 0, 0, 1},   {11, 0, 0, 1},  {11.5f, 0, 0, 1}, {std::sqrt(3.0f), 0, 0, 1},
                                         {9, 9, 9, 1},   {nan, 0, 0, 1}, {0, inf, 0, 1},   {0, 0, -inf, 1},
                                         {1, 1, 1, nan}, {1, 1, 1, -2},  {10, 0, 0, 0},    {-10, 5, 5, 0.5f},
                                         {-9, -5, 0, 1}};
    struct Bands
    {
        std::vector<float> distances;
        bool keep;
    };
    // The sphere at sqrt(3) has v = 3 - 1 = 2, right on a threshold. With the three thresholds it
    // stays in band 0, with the seven it exceeds 0 and 1 and gets band 2.
    const Bands bandCases[] = {{{2.0f, 50.0f, 200.0f}, false},
                               {{2.0f, 50.0f, 200.0f}, true},
                               {{4.0f}, false},
                               {{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 8.0f, 16.0f}, true}};
    // The box, then more planes than the pass keeps spread: slanted cuts
    // through it, the last the deepest.
    std::vector<Plane> planes(m_Planes, m_Planes + 6);
    // The normals have length 1 and the distances fall from 24 to 8. For the sphere at (-9, -5, 0)
    // the last plane gives -5.4 - 4 + 8 = -1.4, below -1, so it is cut; a pass that forgot the
    // eleventh plane would leave it visible.
    for (int k = 0; k < 5; ++k)
        planes.push_back(Plane(0.6f, 0.8f * (k % 2 == 0 ? 1.0f : -1.0f), 0.0f, 24.0f - 4.0f * float(k)));
    for (int32_t planeCount : {6, 11})
        for (const Bands& bands : bandCases)
            for (int32_t shift = 0; shift < 4; ++shift)
            {
                SCOPED_TRACE(testing::Message() << planeCount << " planes, " << bands.distances.size()
                                                << " bands, keep " << bands.keep << ", shift " << shift);
                // The kinds start at every place of a four; the count leaves a tail.
                std::vector<Vector4f> spheres(size_t(shift), Vector4f(2, 2, 2, 1));
                // The filler spheres move each kind along by the shift, so the first kind stands
                // at place 0, 1, 2 and 3 in turn.
                spheres.insert(spheres.end(), kinds.begin(), kinds.end());
                // The second copy runs backwards, which gives the kinds other neighbours and
                // brings the first ones to the end of the array.
                spheres.insert(spheres.end(), kinds.rbegin(), kinds.rend());
                const int32_t count = int32_t(spheres.size());
                const int32_t bandCount = int32_t(bands.distances.size());
                std::vector<Vector4f> limits;
                for (float d : bands.distances)
                    limits.emplace_back(d, d, d, d);

                // The group of the round before still points into that round's spheres, which are
                // gone, so it has to be removed before the next cull.
                m_Groups.clear();
                CullingGroup& group = MakeGroup();
                group.SetBoundingSpheres(spheres.data(), count, count);
                group.SetBoundingDistances(bands.distances.data(), bandCount);
                group.SetKeepBeyondLastBand(bands.keep);
                // Cull() passes the six planes of the box and nothing else, so the camera is put
                // together here.
                CullingGroupCamera camera;
                camera.planes = planes.data();
                camera.planeCount = planeCount;
                camera.instanceID = kCamera;
                CullCullingGroups(camera);

                std::vector<uint8_t> expected(size_t(count), 0);
                // One sphere per call, so that the expected bands come from the scalar way and not
                // from the four-wide one under test.
                for (int32_t i = 0; i < count; ++i)
                    ComputeCullingGroupBands(&spheres[size_t(i)], &expected[size_t(i)], 1, Vector3f(0, 0, 0),
                                             limits.data(), bandCount);
                ComputeCullingGroupVisibility(spheres.data(), expected.data(), count, planes.data(), planeCount);
                for (uint8_t& state : expected)
                    if (!bands.keep && (state & kCullingGroupBandMask) >= bandCount)
                        state &= uint8_t(~kCullingGroupVisibleBit);
                for (int32_t i = 0; i < count; ++i)
                    EXPECT_EQ(int(group.GetState(i)), int(expected[size_t(i)])) << "sphere " << i;
            }
}

class CullingGroupJobsTest : public CullingGroupTest
{
protected:
    void SetUp() override
    {
        CullingGroupTest::SetUp();
        CreateJobQueue("CullingGroupTest", "Worker", 4);
    }
    void TearDown() override
    {
        // The reverse of the set-up: the groups and their list go while the job queue still
        // exists.
        CullingGroupTest::TearDown();
        DestroyJobQueue();
    }
};

TEST_F(CullingGroupJobsTest, PiecesAcrossBatchesGiveTheSerialStates)
{
    std::vector<Vector4f> spheres;
    // The three periods have no common factor and 37 * 11 * 23 = 9361 is more than 3001, so no
    // position occurs twice. With x from -18 to 18 there are spheres inside and outside the box.
    for (int i = 0; i < 3001; ++i)
        spheres.emplace_back(float(i % 37) - 18.0f, float(i % 11) - 5.0f, float(i % 23) - 11.0f, 0.5f);
    const float distances[] = {20.0f, 80.0f, 200.0f};
    CullingGroup& first = MakeGroup();
    // The first group uses 1000 spheres of the long array, the second the 2001 after them. Only
    // the first has distances, so both kinds of work are split into pieces.
    first.SetBoundingSpheres(spheres.data(), 3001, 1000);
    first.SetBoundingDistances(distances, 3);
    CullingGroup& second = MakeGroup();
    second.SetBoundingSpheres(spheres.data() + 1000, 2001, 2001);
    Cull();
    // With a single batch the comparison below would say nothing about pieces put together.
    EXPECT_GT(GetLastCullingGroupBatchCount(), 1);
    // Copied, because the second cull writes into the same state arrays.
    std::vector<uint8_t> threaded(first.GetStates(), first.GetStates() + 1000);
    threaded.insert(threaded.end(), second.GetStates(), second.GetStates() + 2001);
    // Without a queue there are no workers, so the second cull gives the serial result.
    DestroyJobQueue();
    // States left over from the first cull would otherwise pass for results of the second.
    for (int i = 0; i < 1000; ++i)
        first.GetStates()[i] = 0;
    for (int i = 0; i < 2001; ++i)
        second.GetStates()[i] = 0;
    Cull();
    // TearDown() destroys a job queue, so there must be one again before the test ends.
    CreateJobQueue("CullingGroupTest", "Worker", 4);
    std::vector<uint8_t> serial(first.GetStates(), first.GetStates() + 1000);
    serial.insert(serial.end(), second.GetStates(), second.GetStates() + 2001);
    EXPECT_EQ(threaded, serial);
}
} // namespace
