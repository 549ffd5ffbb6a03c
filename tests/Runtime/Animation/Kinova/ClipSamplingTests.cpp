/*
 * Checks how clip curves are evaluated at a time, from mapping normalised time to clip time up to
 * refusing inconsistent clip data. Where a whole clip is needed, a description is built into a
 * constant inside a TestBlob, and a ClipInstance pairs that clip with its own memory and output.
 * Sample then fills the output with streamed, dense and constant values in that order. The memory
 * carries the stream position, cached time and current segments from one call to the next, so the
 * order of Sample calls within a test is part of what it checks. A second, fresh instance serves
 * as the reference where that carried state must not affect the values.
 */
#include "Runtime/Animation/Kinova/ClipSampling.h"

#include "tests/Runtime/Animation/Kinova/KinovaClipTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// Its own scope: the file shares a unity batch with other tests.
namespace clip_sampling_tests
{
using namespace kinova;
using namespace kinova_test;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ClipSampling, ClipTimeMapsNormalisedTimeByLoopCycleOffsetAndSpeed)
{
    // The first five fields are inputs, the last three the expected results. Looping splits the
    // time into a whole part, cut towards zero, and a fraction: -1.25 gives -1 and -0.25, and
    // negative lifts the fraction to 0.75. Without looping the time is clamped to 0..1, and the
    // offset has no effect. A speed with its sign bit set, -0.0 included, mirrors the result, so
    // 0.25 becomes 0.75.
    struct Case
    {
        bool loop, negative;
        float t, offset, speed;
        float normalized, cycles, time;
    };
    // A clip from 0 to 2 seconds but where noted.
    const Case cases[] = {
        {true, false, 1.25f, 0, 1, 0.25f, 1, 0.5f},
        {false, false, 1.25f, 0, 1, 1, 0, 2},
        {true, true, -0.25f, 0, 1, 0.75f, -0.0f, 1.5f},
        {true, false, -0.25f, 0, 1, -0.25f, -0.0f, -0.5f},
        {true, true, -1.25f, 0, 1, 0.75f, -1, 1.5f},
        {false, false, 0.25f, 0, -1, 0.75f, 0, 1.5f},
        {true, false, 0.25f, 0, -0.0f, 0.75f, 0, 1.5f},
        {true, false, 0.25f, 0, 0.0f, 0.25f, 0, 0.5f},
        {true, false, 0.25f, 0.5f, 1, 0.75f, 0, 1.5f},
        {true, false, 0.75f, 0.5f, 1, 0.25f, 1, 0.5f},
        {false, false, 0.25f, 0.5f, 1, 0.25f, 0, 0.5f},
        {false, true, -0.5f, 0, 1, 0, 0, 0},
        {false, false, 3, 0, -2, 0, 0, 0},
        {true, false, 2.5f, 0, -1, 0.5f, 2, 1},
        // A time that is not finite samples the start, whatever the speed.
        {true, false, kNaN, 0, 1, 0, 0, 0},
        {true, false, kInf, 0, -1, 0, 0, 0},
        {false, false, -kInf, 0, 1, 0, 0, 0},
        {true, false, 0.5f, kNaN, 1, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "loop " << c.loop << " negative " << c.negative << " t " << c.t << " offset "
                                        << c.offset << " speed " << c.speed);
        // Neither -9 is an expected result, so an output left unwritten fails the case.
        float normalized = -9, cycles = -9;
        const float time = ComputeClipTime(c.loop, normalized, cycles, c.negative, c.t, 0, 2, c.offset, c.speed);
        EXPECT_FLOAT_EQ(normalized, c.normalized);
        EXPECT_EQ(cycles, c.cycles);
        // -0.0 compares equal to 0.0, so the check above cannot tell them apart; the sign bit has
        // to be compared on its own.
        EXPECT_EQ(std::signbit(cycles), std::signbit(c.cycles)) << "the whole part keeps the sign of the sum";
        EXPECT_FLOAT_EQ(time, c.time);
    }
    // A start other than zero shows that it is added after scaling: 1 + 0.5 * (3 - 1) = 2. With
    // NaN the result is the start, 1, and not the stop, even though the speed runs backwards.
    float normalized, cycles;
    EXPECT_EQ(ComputeClipTime(false, normalized, cycles, false, 0.5f, 1.0f, 3.0f, 0.0f, 1.0f), 2.0f);
    EXPECT_EQ(ComputeClipTime(false, normalized, cycles, false, kNaN, 1.0f, 3.0f, 0.0f, -1.0f), 1.0f);
}

// Two streamed curves (curve 1 keyed only from 0.5 on), two dense curves and
// two constants.
MuscleClipDescription MixedClip()
{
    // Several tests below hard-code the values, frame sizes and word offsets that follow from this
    // clip, so a change here means working those out again.
    MuscleClipDescription d;
    d.streamedCurveCount = 2;
    // Each key is a curve index followed by the cubic coefficients a, b, c, d, evaluated with u,
    // the time since the key's own frame. Curve 0 thus rises by 1 per second from 0, then by 2 per
    // second from 0.5.
    d.frames = {{0.0f, {{0, 0, 0, 1, 0}}},
                {0.5f, {{0, 0, 0, 2, 0.5f}, {1, 0, 1, 0, 7}}},
                {1.0f, {{0, 1, 0, 0, 1.5f}, {1, 0, 0, -1, 7.25f}}}};
    d.denseCurveCount = 2;
    d.sampleRate = 10;
    // Rows of two curves, at 0, 0.1 and 0.2 seconds: (0, 100), (10, 200), (20, 300).
    d.denseSamples = {0, 100, 10, 200, 20, 300};
    d.constants = {-1, -2};
    return d;
}

TEST(ClipSampling, SampleClipWritesStreamedThenDenseThenConstantCurves)
{
    TestBlob blob;
    ClipMuscleConstant* constant = BuildClipConstant(blob, MixedClip());
    ASSERT_NE(constant, nullptr);
    const Clip& clip = *constant->m_Clip;
    ASSERT_TRUE(constant->IsConsistent());
    EXPECT_EQ(ClipCurveCount(clip), 6u);
    ClipInstance instance(blob, clip);
    EXPECT_EQ(instance.output->m_Count, 6u);
    EXPECT_EQ(instance.memory->m_EntryCount, 2u);
    EXPECT_EQ(instance.memory->m_ConstantCount, 2u);
    // Minus infinity lies before any finite time, so a new memory cannot be taken for one that has
    // already sampled.
    EXPECT_EQ(instance.memory->m_CachedTime, -kInf);

    // The frame at 0.5 is current, so u is 0.25: curve 0 gives 1 and curve 1 gives 7.0625. The
    // dense rows end at 0.2 seconds, so both dense curves hold their last row.
    const float* v = instance.Sample(clip, 0.75f);
    EXPECT_FLOAT_EQ(v[0], 2 * 0.25f + 0.5f);
    EXPECT_FLOAT_EQ(v[1], 0.25f * 0.25f + 7);
    EXPECT_FLOAT_EQ(v[2], 20);
    EXPECT_FLOAT_EQ(v[3], 300);
    EXPECT_EQ(v[4], -1);
    EXPECT_EQ(v[5], -2);
}

TEST(ClipSampling, StreamingForwardReadsOnlyTheFramesPassed)
{
    TestBlob blob;
    ClipMuscleConstant* constant = BuildClipConstant(blob, MixedClip());
    ASSERT_NE(constant, nullptr);
    const Clip& clip = *constant->m_Clip;
    ClipInstance instance(blob, clip);
    // Frame sizes: 8 + 20 × keys bytes.
    const uint32_t ends[] = {28, 76, 124};
    // The expected positions add up as 28 bytes for the one-key frame, then 48 for each two-key
    // frame. A frame is consumed once the sampled time reaches it, so time 0 already takes the
    // first.
    instance.Sample(clip, 0.0f);
    EXPECT_EQ(instance.memory->m_StreamPosition, ends[0]);
    instance.Sample(clip, 0.6f);
    EXPECT_EQ(instance.memory->m_StreamPosition, ends[1]);
    EXPECT_EQ(instance.memory->m_CachedTime, 0.6f);

    // The frames already read are not read again: a change to one shows only
    // to a fresh memory.
    uint32_t* words = clip.m_StreamedClip.data.begin();
    // The index is 18. Words 0 to 6 are the first frame; the second has its header in 7 and 8,
    // curve 0's key in 9 to 13 and curve 1's in 14 to 18. Word 18 is therefore the d of curve 1,
    // built as 7.
    const float changed = 100.0f;
    std::memcpy(&words[2 + 7 + 4 + 5], &changed, sizeof(changed));
    EXPECT_FLOAT_EQ(instance.Sample(clip, 0.7f)[1], 0.2f * 0.2f + 7);
    ClipInstance fresh(blob, clip);
    EXPECT_FLOAT_EQ(fresh.Sample(clip, 0.7f)[1], 0.2f * 0.2f + changed);

    // Past the last frame the last segments go on.
    const float* v = instance.Sample(clip, 3.0f);
    EXPECT_EQ(instance.memory->m_StreamPosition, ends[2]);
    // Here u is 3 - 1 = 2, so curve 0 gives 2 cubed plus 1.5 = 9.5 and curve 1 gives -2 + 7.25 =
    // 5.25.
    EXPECT_FLOAT_EQ(v[0], 2 * 2 * 2 + 1.5f);
    EXPECT_FLOAT_EQ(v[1], -2 + 7.25f);
}

TEST(ClipSampling, ABackwardTimeGivesWhatAFreshMemoryGives)
{
    TestBlob blob;
    ClipMuscleConstant* constant = BuildClipConstant(blob, MixedClip());
    ASSERT_NE(constant, nullptr);
    const Clip& clip = *constant->m_Clip;
    ClipInstance instance(blob, clip);
    // This reads the frame at 0.5 and so gives curve 1 a segment. Stepping back to 0.2 must drop
    // that segment as well as rewind the stream, or curve 1 would keep a value it does not have
    // yet.
    instance.Sample(clip, 0.9f);
    instance.Sample(clip, 0.2f);
    ClipInstance fresh(blob, clip);
    fresh.Sample(clip, 0.2f);
    // Compares bits, not values, over all six curves, so even a differing zero sign would fail.
    EXPECT_EQ(std::memcmp(instance.output->m_Values.Get(), fresh.output->m_Values.Get(), 6 * sizeof(float)), 0);
    EXPECT_EQ(instance.output->m_Values.Get()[1], 0.0f) << "curve 1 has no segment before 0.5";
    EXPECT_EQ(instance.memory->m_StreamPosition, fresh.memory->m_StreamPosition);

    // The same time again reads nothing; a time before every frame empties
    // the cache.
    instance.Sample(clip, 0.2f);
    EXPECT_EQ(instance.memory->m_StreamPosition, 28u);
    const float* v = instance.Sample(clip, -1.0f);
    EXPECT_EQ(instance.memory->m_StreamPosition, 0u);
    // Had the first segment been kept, curve 0 would run on backwards to -1; zero shows that its
    // segment was cleared.
    EXPECT_EQ(v[0], 0.0f);
}

TEST(ClipSampling, GroupedEvaluationEqualsOneCurveAtATime)
{
    // Counts from 1 to 9 cover every remainder of four and of eight, so partly filled groups are
    // tested as well as full ones.
    for (uint32_t curves = 1; curves <= 9; ++curves)
    {
        SCOPED_TRACE(curves);
        MuscleClipDescription d;
        d.streamedCurveCount = curves;
        for (int f = 0; f < 3; ++f)
        {
            MuscleClipFrame frame{0.4f * float(f), {}};
            // The a, c and d coefficients differ from curve to curve, so a value computed from a
            // neighbour's segment shows up as a mismatch.
            for (uint32_t c = 0; c < curves; ++c)
                frame.keys.push_back(MuscleClipSegment{c, 0.3f * float(c) - 1.1f, 0.7f * float(f),
                                                       -0.9f + 0.1f * float(c), float(c + f) * 1.3f});
            d.frames.push_back(frame);
        }
        TestBlob blob;
        ClipMuscleConstant* constant = BuildClipConstant(blob, d);
        ASSERT_NE(constant, nullptr);
        ClipInstance instance(blob, *constant->m_Clip);
        // The times rise, so one instance moves through the frames at 0, 0.4 and 0.8 in turn; 1.7
        // stays on the last one.
        for (float x : {0.1f, 0.55f, 0.93f, 1.7f})
        {
            const float* v = instance.Sample(*constant->m_Clip, x);
            const MuscleClipFrame& frame = d.frames[x < 0.4f ? 0 : (x < 0.8f ? 1 : 2)];
            for (uint32_t c = 0; c < curves; ++c)
            {
                const MuscleClipSegment& k = frame.keys[c];
                const float u = x - frame.time;
                // The comparison is exact on purpose: the sampler must round as this nested form
                // does. Rearranging the polynomial there, or here, can change the last bits and
                // fail the test.
                EXPECT_EQ(v[c], ((k.a * u + k.b) * u + k.c) * u + k.d) << "curve " << c << " at " << x;
            }
        }
    }
}

TEST(ClipSampling, DenseCurvesInterpolateClampAndExtrapolateBeforeTheFirstRow)
{
    DenseClip dense;
    float samples[] = {0, 10, 20};
    dense.m_FrameCount = 3;
    dense.m_CurveCount = 1;
    dense.m_SampleRate = 10;
    dense.m_SampleArray.m_Count = 3;
    dense.m_SampleArray.m_Data.Set(samples);
    struct Case
    {
        float time, value;
    };
    // Rows lie 0.1 seconds apart. 0.15 is row 1.5 and gives 15; -0.05 is row -0.5 and continues
    // the first slope to -5, yet -3 gives the first row. At 1e30 the row number fits no integer
    // type, so it has to be limited before it is converted. Infinity gives the first row, whereas
    // a huge finite time gives the last.
    const Case cases[] = {{0.15f, 15}, {5, 20},     {-0.05f, -5}, {0, 0},    {0.2f, 20},
                          {-3, 0},     {1e30f, 20}, {-1e30f, 0},  {kNaN, 0}, {kInf, 0}};
    for (const Case& c : cases)
    {
        // Zero is an expected value in several cases, so the start value must be something else to
        // show that the output was written.
        float out = -99;
        SampleDenseClip(dense, &out, c.time);
        EXPECT_FLOAT_EQ(out, c.value) << c.time;
    }
    // A rate that is not finite samples the first row.
    dense.m_SampleRate = kNaN;
    float out = -99;
    SampleDenseClip(dense, &out, 0.15f);
    EXPECT_EQ(out, 0.0f);

    // No frames: nothing is written.
    DenseClip empty;
    empty.m_CurveCount = 2;
    float untouched[2] = {7, 8};
    SampleDenseClip(empty, untouched, 0.5f);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(untouched[1], 8);
}

TEST(ClipSampling, TimesThatAreNotFiniteSampleTheClipStartAndKeepTheCacheUsable)
{
    TestBlob blob;
    MuscleClipDescription d = MixedClip();
    // Moving the first frame off zero separates the clip's start from a plain fallback to time 0:
    // the cached time must become 0.25.
    d.frames[0].time = 0.25f;
    ClipMuscleConstant* constant = BuildClipConstant(blob, d);
    ASSERT_NE(constant, nullptr);
    const Clip& clip = *constant->m_Clip;
    ClipInstance instance(blob, clip);
    // Each pass ends at 0.75, so the next odd time also has to rewind a memory that has moved on.
    // A NaN left as the cached time would make every later ordered comparison with it false.
    for (float time : {kNaN, kInf, -kInf})
    {
        SCOPED_TRACE(time);
        const float* v = instance.Sample(clip, time);
        EXPECT_EQ(v[0], 0.0f) << "the first frame's segment at its start";
        // A dense curve sampled at 0.25 would already hold its last row, 20. Zero shows that the
        // dense part takes its first row and not the streamed start time.
        EXPECT_EQ(v[2], 0.0f) << "the first dense row";
        EXPECT_EQ(instance.memory->m_CachedTime, 0.25f);
        EXPECT_FLOAT_EQ(instance.Sample(clip, 0.75f)[0], 1.0f);
    }
}

TEST(ClipSampling, MemoriesAndOutputsTakeTheirShapeFromTheClip)
{
    TestBlob blob;
    ClipMuscleConstant* constant = BuildClipConstant(blob, MixedClip());
    ASSERT_NE(constant, nullptr);
    const Clip& clip = *constant->m_Clip;
    struct Case
    {
        uint32_t curveCount, constants;
    };
    // The constants come last, after four streamed and dense curves, so a memory for n curves
    // needs n - 4 of them, kept within 0 and the clip's 2. With n = 1 an unchecked unsigned
    // subtraction would wrap to a huge count, and n = 9 must not ask for more than the clip holds.
    for (const Case& c : {Case{6, 2}, Case{5, 1}, Case{4, 0}, Case{1, 0}, Case{9, 2}})
    {
        ClipMemory* memory = CreateClipMemory(clip, c.curveCount, blob.Allocator());
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->m_ConstantCount, c.constants) << c.curveCount;
    }

    ClipInstance instance(blob, clip);
    instance.Sample(clip, 0.9f);
    // A clone takes the shape but not the progress: although the source has sampled 0.9, the copy
    // starts like a new memory, with entries of its own.
    ClipMemory* clone = CloneClipMemory(*instance.memory, blob.Allocator());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_EntryCount, 2u);
    EXPECT_EQ(clone->m_ConstantCount, 2u);
    EXPECT_EQ(clone->m_CachedTime, -kInf);
    EXPECT_EQ(clone->m_StreamPosition, 0u);
    for (uint32_t i = 0; i < 5 * ClipSegmentStride(clone->m_EntryCount); ++i)
        EXPECT_EQ(clone->m_Entries.Get()[i], 0.0f) << i;
    EXPECT_NE(clone->m_Entries.Get(), instance.memory->m_Entries.Get());

    CountingAllocator allocator;
    ClipOutput* output = CreateClipOutput(clip, allocator);
    ASSERT_NE(output, nullptr);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(output->m_Values.Get()[i], 0.0f);
    // Each object goes back to the allocator it came from, and null is accepted by both destroy
    // functions. The live count then shows that no allocation made while creating them was left
    // behind.
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(CreateClipMemory(clip, 6, allocator), allocator);
    DestroyClipMemory(nullptr, allocator);
    DestroyClipOutput(nullptr, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
    // Refusal starts at the number of requests made so far, so the very next one fails and both
    // create functions must return null.
    allocator.RefuseFrom(allocator.Requests().size());
    EXPECT_EQ(CreateClipMemory(clip, 6, allocator), nullptr);
    EXPECT_EQ(CreateClipOutput(clip, allocator), nullptr);

    // A clip without curves samples nothing.
    ClipMuscleConstant* none = BuildClipConstant(blob, MuscleClipDescription());
    ASSERT_NE(none, nullptr);
    ClipInstance empty(blob, *none->m_Clip);
    empty.Sample(*none->m_Clip, 0.5f);
    EXPECT_EQ(empty.output->m_Count, 0u);
}

// What the post-read check refuses: each is data a file may state wrongly
// and the sampler or the motion would walk.
TEST(ClipSampling, TheClipCheckRefusesDataThatReachesOutsideItsRecords)
{
    // change edits the description before the clip is built; after edits the built constant, for
    // states such as a wrong key count or a shortened stream that are set directly in its fields.
    struct Case
    {
        const char* name;
        std::function<void(MuscleClipDescription&)> change;
        std::function<void(ClipMuscleConstant&)> after;
        bool consistent;
    };
    const auto none = [](ClipMuscleConstant&) {};
    // The clip has six values, so index 5 is the last a slot may name and 6 the first it may not.
    // The stream is 7 + 12 + 12 = 31 words long: a count of 20 leaves one word of the third
    // frame's two-word header, and 30 cuts off the last word of its last key.
    const Case cases[] = {
        {"as built",
         [](MuscleClipDescription& d) {
             d.slots = {{7, 0}, {20, 5}};
         },
         none, true},
        {"a streamed key past the streamed curves", [](MuscleClipDescription& d) { d.frames[1].keys[1].curve = 2; },
         none, false},
        {"a slot naming a value the clip lacks",
         [](MuscleClipDescription& d) {
             d.slots = {{42, 6}};
         },
         none, false},
        {"a slot below -1",
         [](MuscleClipDescription& d) {
             d.slots = {{42, -2}};
         },
         none, false},
        {"deltas short of the values", [](MuscleClipDescription& d) { d.deltas.resize(5); }, none, false},
        {"deltas past the values", [](MuscleClipDescription& d) { d.deltas.resize(7); }, none, false},
        {"a reference pose of the wrong length", [](MuscleClipDescription& d) { d.referencePose.resize(3); }, none,
         false},
        {"a reference pose per value", [](MuscleClipDescription& d) { d.referencePose.resize(6); }, none, true},
        {"dense samples short of frames times curves", [](MuscleClipDescription& d) { d.denseSamples.resize(5); }, none,
         false},
        {"a key count past the stream", [](MuscleClipDescription&) {},
         [](ClipMuscleConstant& c) { c.m_Clip->m_StreamedClip.data.begin()[1] = 3; }, false},
        {"a frame cut inside its header", [](MuscleClipDescription&) {},
         [](ClipMuscleConstant& c) { c.m_Clip->m_StreamedClip.data.m_Count = 20; }, false},
        {"a frame cut inside a key", [](MuscleClipDescription&) {},
         [](ClipMuscleConstant& c) { c.m_Clip->m_StreamedClip.data.m_Count = 30; }, false},
        {"a streamed curve count no deltas back", [](MuscleClipDescription&) {},
         [](ClipMuscleConstant& c) { c.m_Clip->m_StreamedClip.curveCount = 0xffffffffu; }, false},
        {"a dense curve count without frames or deltas", [](MuscleClipDescription&) {},
         [](ClipMuscleConstant& c)
         {
             // Zero frames times any curve count is zero samples, which matches the empty array.
             // The frames-times-curves rule alone would accept this, so the curve count must also
             // be held against the deltas.
             c.m_Clip->m_DenseClip.m_FrameCount = 0;
             c.m_Clip->m_DenseClip.m_SampleArray.m_Count = 0;
             c.m_Clip->m_DenseClip.m_CurveCount = 0x7fffffffu;
         },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MuscleClipDescription d = MixedClip();
        // One delta per value makes the clip consistent before the case alters it. This has to
        // come before change, which resizes the deltas in some cases.
        d.deltas.resize(6);
        c.change(d);
        TestBlob blob;
        ClipMuscleConstant* constant = BuildClipConstant(blob, d);
        // Building must succeed even for wrong data, so that the refusal comes from IsConsistent
        // and not from a failed build.
        ASSERT_NE(constant, nullptr);
        c.after(*constant);
        EXPECT_EQ(constant->IsConsistent(), c.consistent);
    }
}
} // namespace clip_sampling_tests
} // namespace
