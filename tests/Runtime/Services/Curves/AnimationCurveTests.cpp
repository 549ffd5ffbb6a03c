/*
 * Checks how keyframe curves and gradients treat times, keys and caches: how a time is wrapped,
 * which segment answers it, what is kept for the next call and when that is dropped. Many expected
 * values come from a ramp with zero slopes, the cubic 3u^2 - 2u^3, and can be worked out by hand.
 * An evaluation fills a cache, later calls reuse it while the time lies in its span, and edits to
 * keys or wrap modes empty it, so the order of calls within a test matters. The tests read the
 * cache members directly, because a stale cache can still return a correct value.
 */
#include "Runtime/Services/Curves/AnimationCurve.h"
#include "Runtime/Services/Curves/Gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Keys go through AssignKeys, which keeps their order but drops keys such as those with a NaN time
// or an infinite value. A test that needs such a key has to push it into m_Curve itself.
AnimationCurve MakeCurve(std::initializer_list<KeyframeFloat> keys, int pre = kWrapClamp, int post = kWrapClamp)
{
    std::vector<KeyframeFloat> v(keys);
    AnimationCurve curve;
    curve.AssignKeys(v.data(), v.data() + v.size());
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}

AnimationCurve Ramp(int pre = kWrapClamp, int post = kWrapClamp)
{
    return MakeCurve({KeyframeFloat(0, 0), KeyframeFloat(1, 1)}, pre, post);
}
} // namespace

TEST(AnimationCurve, NewCurveDefaults)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.GetPreInfinity(), kWrapClamp);
    EXPECT_EQ(curve.GetPostInfinity(), kWrapClamp);
    EXPECT_EQ(curve.GetRotationOrder(), 4);
    EXPECT_EQ(curve.m_Curve.get_memory_label(), kMemDynamicArray);
    // An empty cache starts at infinity, so no finite time can fall inside its span. Later tests
    // use this value as the sign that a cache is unused or was reset.
    EXPECT_EQ(curve.cache.time, kInf);
    EXPECT_EQ(curve.clampCache.time, kInf);
    // Without keys the range is reversed, its start above its end, so it contains no time.
    EXPECT_EQ(curve.GetTimeRange(), std::make_pair(kInf, -kInf));
    EXPECT_EQ(curve.Evaluate(3), 0.0f);
    EXPECT_EQ(curve.EvaluateUncached(3), 0.0f);
    EXPECT_EQ(curve.EvaluateClamped(3), 0.0f);
}

TEST(AnimationCurve, WrapModes)
{
    struct Case
    {
        const char* name;
        int pre, post;
        float time;
        float expected;
        // NaN stands for "same as expected". It has to be tested with std::isnan, because NaN
        // compares unequal to itself.
        float uncached = kNaN; // when it differs
    };
    // Repeat moves -0.75 up by one period to 0.25. Ping-pong mirrors -0.25 to 0.25 and 1.5 to 0.5,
    // then runs forwards again from 2, so 2.25 becomes 0.25.
    const Case cases[] = {
        {"inside", kWrapClamp, kWrapClamp, 0.5f, 0.5f},
        {"cubic 3u^2 - 2u^3", kWrapClamp, kWrapClamp, 0.25f, 0.15625f},
        {"clamp after", kWrapClamp, kWrapClamp, 7.0f, 1.0f},
        {"clamp before", kWrapClamp, kWrapClamp, -7.0f, 0.0f},
        {"repeat after", kWrapClamp, kWrapRepeat, 2.5f, 0.5f},
        // Cached repetition wraps the last key's time itself; the uncached time map leaves it.
        {"repeat at the end wraps to the start", kWrapClamp, kWrapRepeat, 1.0f, 0.0f, 1.0f},
        {"repeat before", kWrapRepeat, kWrapClamp, -0.75f, 0.15625f},
        {"ping-pong after", kWrapClamp, kWrapPingPong, 1.5f, 0.5f},
        {"ping-pong after, forwards again", kWrapClamp, kWrapPingPong, 2.25f, 0.15625f},
        {"ping-pong before", kWrapPingPong, kWrapClamp, -0.25f, 0.15625f},
        {"uncached repeat", kWrapClamp, kWrapRepeatUncached, 3.25f, 0.15625f},
        {"unknown mode repeats", kWrapClamp, 17, 3.25f, 0.15625f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new curve for each case starts with an empty cache, so the first Evaluate takes the
        // filling path and the second can take the lookup.
        AnimationCurve curve = Ramp(c.pre, c.post);
        EXPECT_FLOAT_EQ(curve.Evaluate(c.time), c.expected);
        // Again, now from the cache.
        EXPECT_FLOAT_EQ(curve.Evaluate(c.time), c.expected);
        EXPECT_FLOAT_EQ(curve.EvaluateUncached(c.time), std::isnan(c.uncached) ? c.expected : c.uncached);
    }
}

TEST(AnimationCurve, KeysAtOneTimeEvaluateAsClamp)
{
    // Two keys at time 1 leave a period of zero, which cannot be used for wrapping. In each mode a
    // later time gives the last key's 7, an earlier one the first key's 5, and the wrapped time is
    // the shared 1. The uncached path is only required to stay finite.
    const int modes[] = {kWrapPingPong, kWrapRepeat, kWrapClamp, kWrapRepeatUncached};
    for (int mode : modes)
    {
        SCOPED_TRACE(mode);
        AnimationCurve curve = MakeCurve({KeyframeFloat(1, 5), KeyframeFloat(1, 7)}, mode, mode);
        EXPECT_EQ(curve.Evaluate(3), 7.0f);
        EXPECT_EQ(curve.Evaluate(-3), 5.0f);
        EXPECT_TRUE(std::isfinite(curve.EvaluateUncached(3)));
        EXPECT_TRUE(std::isfinite(curve.EvaluateUncached(-3)));
        EXPECT_EQ(curve.WrapCurveTime(3), 1.0f);
        EXPECT_EQ(curve.WrapCurveTime(-3), 1.0f);
    }
}

TEST(AnimationCurve, SingleKeyAndNonFiniteEnds)
{
    // One key leaves no segment to interpolate and no period to wrap by, so even infinite times
    // under repeating modes give its value.
    AnimationCurve single = MakeCurve({KeyframeFloat(2, 9)}, kWrapRepeat, kWrapPingPong);
    for (float t : {-kInf, -5.0f, 2.0f, 100.0f, kInf})
    {
        EXPECT_EQ(single.Evaluate(t), 9.0f);
        EXPECT_EQ(single.EvaluateUncached(t), 9.0f);
        EXPECT_EQ(single.EvaluateClamped(t), 9.0f);
    }
    EXPECT_EQ(single.cache.time, kInf); // a single key never touches the cache

    AnimationCurve infinite;
    // Pushed straight into the array to get past the checks in AssignKeys. The range has no finite
    // end, and Evaluate answers 0 rather than letting infinity into the arithmetic.
    infinite.m_Curve.push_back(KeyframeFloat(0, 1));
    infinite.m_Curve.push_back(KeyframeFloat(kInf, 2));
    EXPECT_EQ(infinite.Evaluate(1), 0.0f);
}

TEST(AnimationCurve, ClampedRegionsAreCached)
{
    // After the last key the cached span runs from that key's time to infinity and holds a
    // constant.
    AnimationCurve curve = Ramp();
    EXPECT_EQ(curve.Evaluate(5), 1.0f);
    EXPECT_EQ(curve.cache.time, 1.0f);
    EXPECT_EQ(curve.cache.timeEnd, kInf);
    // Every later time is answered from the cache: changing the cached constant shows it.
    curve.cache.coeff[3] = 42.0f;
    // coeff[3] is the constant term and the other terms are zero in a clamped span, so the altered
    // number comes back unchanged however late the time is.
    EXPECT_EQ(curve.Evaluate(1e6f), 42.0f);

    AnimationCurve before = Ramp();
    EXPECT_EQ(before.Evaluate(-5), 0.0f);
    // Before the first key the span starts 1000 below the requested time, -5 - 1000 = -1005, and
    // ends at the first key. Its lower end is finite, so a time below it is not covered.
    EXPECT_EQ(before.cache.time, -1005.0f);
    EXPECT_EQ(before.cache.timeEnd, 0.0f);

    // EvaluateClamped ignores the repeat modes and fills clampCache only. The two caches must stay
    // apart because one time can have two answers: 2.5 gives 0.5 when repeated but 1 when clamped.
    AnimationCurve clamped = Ramp(kWrapRepeat, kWrapRepeat);
    EXPECT_EQ(clamped.EvaluateClamped(5), 1.0f);
    EXPECT_EQ(clamped.clampCache.time, 1.0f);
    EXPECT_EQ(clamped.clampCache.timeEnd, kInf);
    EXPECT_EQ(clamped.cache.time, kInf);

    // A caller's own cache is used instead of the curve's.
    AnimationCurve::Cache own;
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, &own), 0.5f);
    EXPECT_EQ(own.time, 0.0f);
    EXPECT_EQ(own.timeEnd, 1.0f);
}

TEST(AnimationCurve, SteppedSegments)
{
    // A segment holds its left value when a slope facing into it is +infinity: the right key's
    // in-slope here, the left key's out-slope in the next curve. The right value starts exactly at
    // its key, so 0.999 still gives 2 and 1.0 gives 5.
    AnimationCurve in = MakeCurve({KeyframeFloat(0, 2), KeyframeFloat(1, 5, kInf, 0), KeyframeFloat(2, 0)});
    AnimationCurve out = MakeCurve({KeyframeFloat(0, 2, 0, kInf), KeyframeFloat(1, 5), KeyframeFloat(2, 0)});
    for (AnimationCurve* curve : {&in, &out})
    {
        EXPECT_EQ(curve->Evaluate(0.0f), 2.0f);
        EXPECT_EQ(curve->Evaluate(0.999f), 2.0f);
        EXPECT_EQ(curve->EvaluateUncached(0.999f), 2.0f);
        EXPECT_EQ(curve->Evaluate(1.0f), 5.0f);
    }
    // -infinity is no step.
    AnimationCurve minus = MakeCurve({KeyframeFloat(0, 2, 0, -kInf), KeyframeFloat(1, 5)});
    // The infinite slope goes into the cubic, so the result need not be an ordinary number. The
    // check only asks that 2 is not held, and NaN passes it too.
    EXPECT_NE(minus.Evaluate(0.5f), 2.0f);
}

TEST(AnimationCurve, SegmentCacheCoefficients)
{
    AnimationCurve curve = MakeCurve({KeyframeFloat(0, 0), KeyframeFloat(0.00005f, 1), KeyframeFloat(2, 3, 2, 1)});
    AnimationCurve::Cache c;
    // The last argument shifts the stored span. With 10 in the second call, the key times 0.00005
    // and 2 become 10.00005 and 12, which lets a wrapped segment be cached at the times the caller
    // uses.
    curve.FillSegmentCache(c, 0, 1, 0.0f);
    // Keys closer than 0.0001 are treated as 0.0001 apart.
    const float dx = 0.0001f;
    // Only the divisor is widened; the stored end stays at the true key time 0.00005. The rise is
    // 1 and the slopes are zero, so the cubic term is -2 / dx^3 and the square term 3 / dx^2. The
    // exact comparisons depend on this order of float operations.
    const float inv = 1.0f / (dx * dx);
    EXPECT_EQ(c.coeff[0], (-1.0f - 1.0f) * inv / dx);
    EXPECT_EQ(c.coeff[1], 3.0f * inv);
    EXPECT_EQ(c.coeff[2], 0.0f);
    EXPECT_EQ(c.coeff[3], 0.0f);
    EXPECT_EQ(c.time, 0.0f);
    EXPECT_EQ(c.timeEnd, 0.00005f);
    EXPECT_EQ(c.index, 0);

    curve.FillSegmentCache(c, 1, 2, 10.0f);
    EXPECT_EQ(c.time, 10.00005f);
    EXPECT_EQ(c.timeEnd, 12.0f);
    EXPECT_EQ(c.index, 1);

    // The hint walk and the binary search find the same segment.
    AnimationCurve many;
    for (int i = 0; i < 10; ++i)
        many.InsertKey(KeyframeFloat(float(i), float(i * i)));
    for (int hint = 0; hint < 10; ++hint)
    {
        // A step of 0.5 is exact in binary, so the loop does reach 9, the last key.
        for (float t = 0.0f; t <= 9.0f; t += 0.5f)
        {
            AnimationCurve::Cache hinted;
            hinted.index = hint;
            int lhs, rhs;
            many.FindSegmentForTime(hinted, t, lhs, rhs);
            // Time 4.5 lies between keys 4 and 5, while at 9 both indices are 9. A hint may change
            // how the segment is found, but not which one is found.
            EXPECT_EQ(lhs, std::min(int(t), 9)) << hint << " " << t;
            EXPECT_EQ(rhs, std::min(int(t) + 1, 9)) << hint << " " << t;
        }
    }
}

TEST(AnimationCurve, KeyEditsResetTheCaches)
{
    AnimationCurve curve = Ramp();
    curve.Evaluate(0.5f);
    curve.EvaluateClamped(0.5f);
    ASSERT_EQ(curve.cache.time, 0.0f);
    // Time 1 already has a key, so the insertion is refused with -1 and the old value stays. Both
    // caches are emptied all the same.
    EXPECT_EQ(curve.InsertKey(KeyframeFloat(1, 3)), -1);
    EXPECT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).value, 1.0f);
    EXPECT_EQ(curve.cache.time, kInf);
    EXPECT_EQ(curve.clampCache.time, kInf);

    // The result is the index where the key landed. After these three insertions the times are -1,
    // 0, 0.5, 1 and 4.
    EXPECT_EQ(curve.InsertKey(KeyframeFloat(0.5f, 3)), 1);
    EXPECT_EQ(curve.InsertKey(KeyframeFloat(-1, 3)), 0);
    EXPECT_EQ(curve.InsertKey(KeyframeFloat(4, 3)), 4);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 3.0f);

    // The end index is exclusive: keys 1 and 2, at times 0 and 0.5, are removed, and time 1 moves
    // to index 1. An end past the last key, such as 99 below, is cut to the key count.
    curve.EraseKeys(1, 3);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(1).time, 1.0f);
    curve.EraseKeys(2, 99);
    EXPECT_EQ(curve.GetKeyCount(), 2);

    // The second key fails on its time and the third on its value, so five keys become three.
    const KeyframeFloat keys[] = {KeyframeFloat(0, 1), KeyframeFloat(kNaN, 1), KeyframeFloat(1, kInf),
                                  KeyframeFloat(2, 2, kNaN, kNaN), KeyframeFloat(3, 3)};
    curve.AssignKeys(keys, keys + 5);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(1).time, 2.0f); // slopes are not checked
    EXPECT_EQ(curve.GetKey(2).time, 3.0f);

    AnimationCurve stretched = MakeCurve({KeyframeFloat(0, 0, 0, 2), KeyframeFloat(1, 1, 4, 0)});
    // Doubling the times has to halve the slopes, 2 to 1 and 4 to 2, or the curve would change
    // shape between its keys.
    stretched.StretchTime(2);
    EXPECT_EQ(stretched.GetKey(1).time, 2.0f);
    EXPECT_EQ(stretched.GetKey(0).outSlope, 1.0f);
    EXPECT_EQ(stretched.GetKey(1).inSlope, 2.0f);
}

TEST(AnimationCurve, WrapModeFromScripting)
{
    // Each pair holds the scripting value and the mode it becomes. 0, 2 and 4 have modes of their
    // own; the other values tried, the negative one included, become 2.
    const int mapping[][2] = {{0, 3}, {1, 2}, {2, 1}, {3, 2}, {4, 0}, {8, 2}, {-1, 2}, {5, 2}};
    for (const auto& m : mapping)
    {
        AnimationCurve curve = Ramp();
        // Fills the cache with the clamped span, which reaches to infinity. If changing a mode did
        // not empty it, it would go on answering for the new mode.
        curve.Evaluate(5);
        curve.SetPreInfinityFromWrapMode(m[0]);
        curve.SetPostInfinityFromWrapMode(m[0]);
        EXPECT_EQ(curve.GetPreInfinity(), m[1]) << m[0];
        EXPECT_EQ(curve.GetPostInfinity(), m[1]) << m[0];
        EXPECT_EQ(curve.cache.time, kInf);
    }
}

TEST(AnimationCurve, TangentsAndLoopKeys)
{
    AnimationCurve curve = MakeCurve({KeyframeFloat(0, 0), KeyframeFloat(1, 1), KeyframeFloat(2, 4)});
    // The slopes towards the neighbours are 1 and 3. Weight 0 averages them to 2, and weight 1
    // takes the left one alone, giving 1.
    curve.AutoSmoothTangent(1, 0.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).outSlope, 2.0f);
    curve.AutoSmoothTangent(1, 1.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 1.0f);
    // The first key's neighbours wrap: key n - 2 before it.
    curve.AutoSmoothTangent(0, 0.0f);
    // With three keys, key n - 2 is key 1. The last key is passed over because in a loop it
    // repeats the first. The slope to key 1 is (0 - 1) / (0 - 1) = 1 on both sides, so the average
    // is 1 as well.
    EXPECT_EQ(curve.GetKey(0).outSlope, 0.5f * (0 - 1) / (0 - 1) + 0.5f * 1.0f);

    AnimationCurve loop = MakeCurve({KeyframeFloat(0, 3, 0, 1), KeyframeFloat(1, 5)});
    // The added key takes its value, 3, from the first key, so the curve ends where it begins.
    loop.AppendLoopKey(2);
    ASSERT_EQ(loop.GetKeyCount(), 3);
    EXPECT_EQ(loop.GetKey(2).time, 2.0f);
    EXPECT_EQ(loop.GetKey(2).value, 3.0f);
    // Refused insertion still smooths both ends.
    AnimationCurve refused = MakeCurve({KeyframeFloat(0, 3, 7, 7), KeyframeFloat(1, 5, 7, 7)});
    // Time 1 is taken, so no key is added. The slopes of 7 are marks that smoothing overwrites.
    refused.AppendLoopKey(1);
    EXPECT_EQ(refused.GetKeyCount(), 2);
    EXPECT_NE(refused.GetKey(0).outSlope, 7.0f);
    EXPECT_NE(refused.GetKey(1).inSlope, 7.0f);
}

TEST(AnimationCurve, MakeKeyAtTime)
{
    KeyframeFloat a(0, 0), b(1, 1);
    // The slope is the derivative 6u - 6u^2, which is 1.5 at u = 0.5. Having it on both sides lets
    // the new key split the segment without bending it.
    KeyframeFloat mid = MakeKeyAtTime(a, b, 0.5f);
    EXPECT_EQ(mid.time, 0.5f);
    EXPECT_FLOAT_EQ(mid.value, 0.5f);
    EXPECT_FLOAT_EQ(mid.inSlope, 1.5f);
    EXPECT_EQ(mid.outSlope, mid.inSlope);

    KeyframeFloat flat = MakeKeyAtTime(KeyframeFloat(0, 2), KeyframeFloat(1, 2), 0.3f);
    EXPECT_EQ(flat.value, 2.0f);
    EXPECT_EQ(flat.time, 0.3f);

    // A time past b is answered with b's value, where the derivative is 0.
    KeyframeFloat after = MakeKeyAtTime(a, b, 3.0f);
    EXPECT_EQ(after.value, 1.0f);
    EXPECT_EQ(after.inSlope, 0.0f);

    // In a held segment the new key takes the left value and an infinite in-slope, so the part
    // before it still holds.
    KeyframeFloat stepped = MakeKeyAtTime(KeyframeFloat(0, 4, 0, kInf), b, 0.5f);
    EXPECT_EQ(stepped.value, 4.0f);
    EXPECT_EQ(stepped.inSlope, kInf);

    // The cubic's own slope in the middle would be 1.5 / 1e-7 = 1.5e7. The key gets the lower,
    // finite 5729578 instead.
    KeyframeFloat narrow = MakeKeyAtTime(KeyframeFloat(0, 0), KeyframeFloat(1e-7f, 1), 5e-8f);
    EXPECT_EQ(narrow.inSlope, 5729578.0f);
}

TEST(AnimationCurve, KeyLookups)
{
    AnimationCurve curve = MakeCurve({KeyframeFloat(0, 0), KeyframeFloat(1, 1), KeyframeFloat(3, 0)});
    struct Case
    {
        float time;
        int nearest;
        int before;
    };
    // A tie goes to the earlier key: 0.5 is nearest to key 0. A time on the inner key counts to
    // the segment that ends there, so 1 gives 0, while the first and last key times and times
    // outside them give -1.
    const Case cases[] = {{-1, 0, -1}, {0, 0, -1},   {0.4f, 0, 0}, {0.5f, 0, 0}, {0.6f, 1, 0},
                          {1, 1, 0},   {2.5f, 2, 1}, {3, 2, -1},   {9, 2, -1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(curve.NearestKeyIndex(c.time), c.nearest) << c.time;
        EXPECT_EQ(curve.SegmentIndexBefore(c.time), c.before) << c.time;
    }
    AnimationCurve empty;
    EXPECT_EQ(empty.SegmentIndexBefore(0), -1);
}

TEST(AnimationCurve, CopyTimeRange)
{
    AnimationCurve curve = MakeCurve({KeyframeFloat(0, 0), KeyframeFloat(1, 1), KeyframeFloat(2, 0)});
    AnimationCurve out = MakeCurve({KeyframeFloat(7, 7)}, kWrapRepeat, kWrapPingPong);

    struct Failure
    {
        float start, end;
    };
    // The first two ranges miss the keys on either side, and the third spans only 0.0005. A
    // refused copy has to leave the target's key in place.
    const Failure failures[] = {{5, 6}, {-3, -2}, {1, 1.0005f}};
    for (const Failure& f : failures)
    {
        EXPECT_FALSE(curve.CopyTimeRange(out, f.start, f.end));
        ASSERT_EQ(out.GetKeyCount(), 1);
        EXPECT_EQ(out.GetKey(0).time, 7.0f);
    }
    AnimationCurve empty;
    EXPECT_FALSE(empty.CopyTimeRange(out, 0, 1));
    // Keys out of time order, as a corrupt file may hold them: no segment lies around the ends.
    AnimationCurve unsorted =
        MakeCurve({KeyframeFloat(0, 0), KeyframeFloat(5, 1), KeyframeFloat(-3, 2), KeyframeFloat(10, 3)});
    EXPECT_FALSE(unsorted.CopyTimeRange(out, -10, 10));
    ASSERT_EQ(out.GetKeyCount(), 1);

    // Start before the first key shifts the copy by the requested start.
    ASSERT_TRUE(curve.CopyTimeRange(out, -1, 1.5f));
    // Keys 0 and 1 move by +1, and a key interpolated at the end time 1.5 lands on 2.5. The target
    // gets new keys but keeps its own wrap modes.
    ASSERT_EQ(out.GetKeyCount(), 3);
    EXPECT_EQ(out.GetKey(0).time, 1.0f);
    EXPECT_EQ(out.GetKey(1).time, 2.0f);
    EXPECT_EQ(out.GetKey(2).time, 2.5f);
    EXPECT_FLOAT_EQ(out.GetKey(2).value, MakeKeyAtTime(curve.GetKey(1), curve.GetKey(2), 1.5f).value);
    EXPECT_EQ(out.GetPreInfinity(), kWrapRepeat);
    EXPECT_EQ(out.GetPostInfinity(), kWrapPingPong);

    // The start lies inside a segment, so a key is interpolated at 0.5 and becomes time 0. The
    // keys at 1 and 2 follow at 0.5 and 1.5.
    ASSERT_TRUE(curve.CopyTimeRange(out, 0.5f, 2));
    ASSERT_EQ(out.GetKeyCount(), 3);
    EXPECT_EQ(out.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(out.GetKey(0).value, 0.5f);
    EXPECT_EQ(out.GetKey(2).time, 1.5f);
}

TEST(AnimationCurve, CopyTimeRangeRefusesBoundsThatAreNaNOrReversed)
{
    AnimationCurve curve = MakeCurve({KeyframeFloat(0, 0), KeyframeFloat(1, 1), KeyframeFloat(2, 0)});
    struct Case
    {
        const char* name;
        float start, end;
    };
    // Comparisons with NaN are false, so a plain test for start above end would let the first
    // three cases through.
    const Case cases[] = {
        {"NaN start", kNaN, 1.5f},
        {"NaN end", 0.5f, kNaN},
        {"both NaN", kNaN, kNaN},
        {"reversed", 1.5f, 0.5f},
        {"reversed past the keys", 5.0f, -5.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationCurve out = MakeCurve({KeyframeFloat(7, 7)});
        EXPECT_FALSE(curve.CopyTimeRange(out, c.start, c.end));
        ASSERT_EQ(out.GetKeyCount(), 1);
        EXPECT_EQ(out.GetKey(0).time, 7.0f);
    }
    // Infinite bounds clamp into the keys; the shift by an infinite start
    // leaves no finite key.
    AnimationCurve out;
    EXPECT_TRUE(curve.CopyTimeRange(out, 0.5f, kInf));
    // The end is clamped to the last key at 2, then moved back by the start, 0.5.
    EXPECT_EQ(out.GetKey(out.GetKeyCount() - 1).time, 1.5f);
    EXPECT_FALSE(curve.CopyTimeRange(out, -kInf, 1.0f));
}

TEST(AnimationCurve, ALoopKeyAtATimeThatIsNotFiniteIsNotAdded)
{
    for (float time : {kInf, -kInf, kNaN})
    {
        SCOPED_TRACE(time);
        // The slopes of 7 must survive: a time that is not finite stops the call before any
        // smoothing, unlike a time that is already taken.
        AnimationCurve curve = MakeCurve({KeyframeFloat(0, 3, 7, 7), KeyframeFloat(1, 5, 7, 7)});
        curve.AppendLoopKey(time);
        ASSERT_EQ(curve.GetKeyCount(), 2);
        EXPECT_EQ(curve.GetKey(0).time, 0.0f);
        EXPECT_EQ(curve.GetKey(1).time, 1.0f);
        EXPECT_EQ(curve.GetKey(0).outSlope, 7.0f) << "nothing smoothed";
    }
}

TEST(AnimationCurve, VectorAndQuaternionCurves)
{
    AnimationCurveVec3 vec;
    KeyframeTpl<Vector3f> v0(0, Vector3f(0, 2, 0)), v1(1, Vector3f(1, 4, 1));
    // Only y is infinite. Vector components are stepped one by one, so x and z still reach 0.5
    // while y holds 2.
    v0.outSlope = Vector3f(0, kInf, 0);
    const KeyframeTpl<Vector3f> vkeys[] = {v0, v1};
    vec.AssignKeys(vkeys, vkeys + 2);
    Vector3f mid = vec.EvaluateClamped(0.5f);
    EXPECT_FLOAT_EQ(mid.x, 0.5f);
    EXPECT_EQ(mid.y, 2.0f); // stepped component
    EXPECT_FLOAT_EQ(mid.z, 0.5f);
    EXPECT_EQ(vec.EvaluateClamped(9.0f), Vector3f(1, 4, 1));

    AnimationCurveQuat quat;
    KeyframeTpl<Quaternionf> q0(0, Quaternionf(0, 0, 0, 1)), q1(1, Quaternionf(0, 0, 1, 0));
    // One infinite component holds the whole quaternion, since holding some components and
    // interpolating others would mix two rotations.
    q1.inSlope = Quaternionf(kInf, 0, 0, 0);
    const KeyframeTpl<Quaternionf> qkeys[] = {q0, q1};
    quat.AssignKeys(qkeys, qkeys + 2);
    EXPECT_EQ(quat.EvaluateClamped(0.5f), Quaternionf(0, 0, 0, 1)); // all four hold

    AnimationCurveQuat flip;
    const KeyframeTpl<Quaternionf> fkeys[] = {KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)),
                                              KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0, 0.6f, -0.8f))};
    flip.AssignKeys(fkeys, fkeys + 2);
    // The dot product of the two keys is -0.8, so the last key is negated. It remains the same
    // rotation, but interpolation towards it takes the shorter way.
    flip.MatchLastKeySign();
    EXPECT_EQ(flip.GetKey(1).value, Quaternionf(0, 0, -0.6f, 0.8f));
}

TEST(Gradient, DefaultsAndRepair)
{
    Gradient g;
    EXPECT_EQ(g.colorKeys[0], ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(g.colorKeys[1], ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(g.colorKeys[7], ColorRGBAf(0, 0, 0, 0));
    // Key times are 16-bit numbers with 65535 as the end of the gradient.
    EXPECT_EQ(g.ctime[1], 65535);
    EXPECT_EQ(g.atime[1], 65535);
    EXPECT_EQ(g.ctime[2], 0);
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_Mode, 0);

    g.m_NumColorKeys = 1;
    g.m_NumAlphaKeys = 0;
    g.colorKeys[0] = ColorRGBAf(0.25f, 0.5f, 0.75f, 0.125f);
    g.colorKeys[1] = ColorRGBAf(0, 0, 0, 0.9f);
    g.ctime[0] = 100;
    g.ctime[1] = 200;
    // With one key, r, g and b of key 0 are copied to key 1, and the times become 0 and 65535.
    // Alpha 0.9 is left alone because it belongs to the alpha keys, which share the array;
    // RepairAlphaKeys then replaces just that.
    g.RepairColorKeys();
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.colorKeys[1], ColorRGBAf(0.25f, 0.5f, 0.75f, 0.9f));
    EXPECT_EQ(g.ctime[0], 0);
    EXPECT_EQ(g.ctime[1], 65535);
    g.RepairAlphaKeys();
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.colorKeys[1].a, 0.125f);

    Gradient three;
    // Two keys or more need no repair, so the time 7 stays.
    three.m_NumColorKeys = 3;
    three.ctime[1] = 7;
    three.RepairColorKeys();
    EXPECT_EQ(three.ctime[1], 7);
}

TEST(AnimationCurve, CachedAndUncachedAgree)
{
    const int modes[] = {kWrapRepeat, kWrapClamp, kWrapPingPong};
    for (int mode : modes)
    {
        SCOPED_TRACE(mode);
        AnimationCurve curve;
        for (int i = 0; i < 16; ++i)
            curve.InsertKey(KeyframeFloat(float(i) * 0.5f + 1.0f, std::sin(float(i))));
        // Runs after all insertions, because a slope depends on the neighbours' times and values.
        for (int i = 0; i < 16; ++i)
            curve.AutoSmoothTangent(i, 0.0f);
        curve.SetPreInfinity(mode);
        curve.SetPostInfinity(mode);
        // Sweeping forwards and back exercises the hint walk in both directions.
        for (int step = -400; step <= 400; ++step)
        {
            // The times lie between -4 and 10.8, beyond the keys at 1 to 8.5 on both sides, so
            // both wrap modes take part. No step lands on 8.5 itself, where cached and uncached
            // repetition differ.
            float t = 1.0f + 0.037f * float(step < 0 ? -step : 400 - step) - 5.0f;
            EXPECT_NEAR(curve.Evaluate(t), curve.EvaluateUncached(t), 1e-4f) << t;
        }
    }
}
