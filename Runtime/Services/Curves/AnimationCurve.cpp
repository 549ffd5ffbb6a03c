/*
 * Evaluates and edits curves of keyframes holding floats, vectors or quaternions. Evaluation finds
 * the two keys around a time, turns their Hermite segment into a cubic polynomial and keeps it in
 * a Cache together with the time window it covers, so that later calls inside the window skip the
 * search. Searches rely on the keys being in ascending time order. The methods that change keys or
 * wrap modes call ResetCaches, since a window kept from before would go on answering with old
 * values. The rest cuts out time ranges and computes tangents.
 */
#include "Runtime/Services/Curves/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

template <class T> bool IsFiniteValue(const T& v)
{
    const float* c = CurveValueTraits<T>::Components(v);
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (!std::isfinite(c[i]))
            return false;
    }
    return true;
}

// Only positive infinity marks a stepped tangent; negative infinity is not treated as one.
template <class T> bool HasInfiniteComponent(const T& v)
{
    const float* c = CurveValueTraits<T>::Components(v);
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (c[i] == kInfinity)
            return true;
    }
    return false;
}

template <class T> bool IsZeroValue(const T& v)
{
    const float* c = CurveValueTraits<T>::Components(v);
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (c[i] != 0.0f)
            return false;
    }
    return true;
}

template <class T> bool ValuesEqual(const T& a, const T& b)
{
    const float* ca = CurveValueTraits<T>::Components(a);
    const float* cb = CurveValueTraits<T>::Components(b);
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (ca[i] != cb[i])
            return false;
    }
    return true;
}

// The Hermite basis applied per component, in the order the stored results were made with.
inline float Hermite(float u, float p0, float m0, float m1, float p1)
{
    // u runs from 0 to 1, so m0 and m1 must be slopes already multiplied by the segment's length.
    // At u = 0 the sum is p0, at u = 1 it is p1.
    float u2 = u * u;
    float u3 = u2 * u;
    return p0 * (2.0f * u3 - 3.0f * u2 + 1.0f) + m0 * (u3 - 2.0f * u2 + u) + m1 * (u3 - u2) +
           p1 * (3.0f * u2 - 2.0f * u3);
}

// Modes 0 and 2 both repeat, but 0 takes the path through EvaluateUncached while 2 can reuse a
// cached segment. Unknown values clamp.
int WrapModeFromScripting(int mode)
{
    switch (mode)
    {
    case 0:
        return kWrapRepeatUncached;
    case 1:
        return kWrapClamp;
    case 2:
        return kWrapRepeat;
    case 3:
        return kWrapClamp;
    case 4:
        return kWrapPingPong;
    default:
        return kWrapClamp;
    }
}
} // namespace

template <class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_Curve(kMemDynamicArray), m_PreInfinity(kWrapClamp), m_PostInfinity(kWrapClamp), m_RotationOrder(kOrderZXY)
{
}

// Index of the first key at or after the time, or the key count if there is none. With keys at 0,
// 1 and 2, time 1 gives 1, time 1.5 gives 2 and time 3 gives 3.
template <class T> int AnimationCurveTpl<T>::LowerBound(float time) const
{
    auto it = std::lower_bound(m_Curve.begin(), m_Curve.end(), time,
                               [](const Keyframe& key, float t) { return key.time < t; });
    return static_cast<int>(it - m_Curve.begin());
}

template <class T> T AnimationCurveTpl<T>::EvaluatePolynomial(const Cache& c, float time) const
{
    // u is the distance from the window's start in curve time, not a 0 to 1 fraction;
    // FillSegmentCache scales the coefficients to match.
    float u = time - c.time;
    return c.coeff[3] + (c.coeff[2] + (c.coeff[0] * u + c.coeff[1]) * u) * u;
}

// Makes the polynomial a constant over [start, end). The index is left alone, so it still serves
// as a search hint.
template <class T> void AnimationCurveTpl<T>::SetClampedCache(Cache& c, float start, float end, const T& value) const
{
    c.time = start;
    c.timeEnd = end;
    c.coeff[0] = c.coeff[1] = c.coeff[2] = CurveValueTraits<T>::Zero();
    c.coeff[3] = value;
}

// Finds the keys on either side of the time, trying up to three segments from the cache's last
// index before a binary search, which suits playback in small steps. With keys at 0, 1, 2, 3, hint
// 0 and time 2.5, the third try finds key 3 and gives lhs 2, rhs 3. A key exactly at the time
// becomes lhs; at the last key lhs and rhs are the same. The curve must not be empty.
template <class T>
void AnimationCurveTpl<T>::FindSegmentForTime(const Cache& segmentCache, float time, int& lhs, int& rhs) const
{
    const int n = GetKeyCount();
    const int h = segmentCache.index;
    // A hint from a cache of another curve, or of older keys, is not trusted.
    if (h >= 0 && h < n)
    {
        if (m_Curve[h].time < time)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (h + i + 1 < n && m_Curve[h + i + 1].time > time)
                {
                    lhs = h + i;
                    rhs = std::min(lhs + 1, n - 1);
                    return;
                }
            }
        }
        else
        {
            for (int i = 0; i < 3; ++i)
            {
                if (h - i >= 0 && m_Curve[h - i].time <= time)
                {
                    lhs = h - i;
                    rhs = std::min(lhs + 1, n - 1);
                    return;
                }
            }
        }
    }
    auto it = std::upper_bound(m_Curve.begin(), m_Curve.end(), time,
                               [](float t, const Keyframe& key) { return t < key.time; });
    int k = static_cast<int>(it - m_Curve.begin());
    lhs = std::max(k - 1, 0);
    rhs = std::min(k, n - 1);
}

template <class T> void AnimationCurveTpl<T>::FillSegmentCache(Cache& c, int lhs, int rhs, float timeOffset) const
{
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    // The offset moves the window, not the shape: a repeated segment is stored at the time where
    // it is being played.
    c.time = l.time + timeOffset;
    c.timeEnd = r.time + timeOffset;
    c.index = lhs;

    const int kN = CurveValueTraits<T>::kComponents;
    const float* lv = CurveValueTraits<T>::Components(l.value);
    const float* rv = CurveValueTraits<T>::Components(r.value);
    const float* lo = CurveValueTraits<T>::Components(l.outSlope);
    const float* ri = CurveValueTraits<T>::Components(r.inSlope);
    float* c0 = CurveValueTraits<T>::Components(c.coeff[0]);
    float* c1 = CurveValueTraits<T>::Components(c.coeff[1]);
    float* c2 = CurveValueTraits<T>::Components(c.coeff[2]);
    float* c3 = CurveValueTraits<T>::Components(c.coeff[3]);

    // A quaternion steps as a whole; vectors step per component.
    const bool allStepped = kN == 4 && (HasInfiniteComponent(l.outSlope) || HasInfiniteComponent(r.inSlope));

    // The lower limit keeps keys that share a time from causing a division by zero.
    float dx = std::max(r.time - l.time, 0.0001f);
    float invDx2 = 1.0f / (dx * dx);
    for (int i = 0; i < kN; ++i)
    {
        float m1 = lo[i];
        float m2 = ri[i];
        if (allStepped || m1 == kInfinity || m2 == kInfinity)
        {
            c0[i] = c1[i] = c2[i] = 0.0f;
            c3[i] = lv[i];
            continue;
        }
        float dy = rv[i] - lv[i];
        // Hermite form rewritten as powers of u. Keys (0, 0) and (2, 4) with zero slopes have dx =
        // 2 and dy = 4, giving c0 = -1, c1 = 3, c2 = 0, c3 = 0; at u = 1 the value is 2, at u = 2
        // it is 4.
        c0[i] = (m1 * dx + dx * m2 - dy - dy) * invDx2 / dx;
        c1[i] = (dy + dy + dy - m1 * dx - m1 * dx - dx * m2) * invDx2;
        c2[i] = m1;
        c3[i] = lv[i];
    }
}

// Maps a time outside the keys back into their range; times in [a, b], both ends included, pass
// unchanged.
template <> float AnimationCurveTpl<float>::WrapCurveTime(float time) const
{
    if (m_Curve.empty())
        return time;
    const float a = m_Curve.front().time;
    const float b = m_Curve.back().time;
    const float range = b - a;
    int mode;
    float bound;
    if (time < a)
    {
        mode = m_PreInfinity;
        bound = a;
    }
    else if (time > b)
    {
        mode = m_PostInfinity;
        bound = b;
    }
    else
        return time;

    // Keys that share one time leave nothing to repeat: hold the end.
    if (mode == kWrapClamp || range == 0.0f)
        return bound;
    float d = time - a;
    if (mode == kWrapPingPong)
    {
        // v runs from -range to range over one round trip, and its absolute value folds the way
        // back. With keys from 0 to 2 and time 5, v = 5 - 4 - 2 = -1 and the result is 1.
        float twoRange = 2.0f * range;
        float v = d - twoRange * std::floor(d / twoRange) - range;
        return a + (range - std::fabs(v));
    }
    // floor, unlike truncation, also works before the first key: with a range of 2 from 0, time
    // -0.5 gives -0.5 + 2 = 1.5.
    return a + (d - range * std::floor(d / range));
}

template <> float AnimationCurveTpl<float>::EvaluateUncached(float time) const
{
    const int n = GetKeyCount();
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return m_Curve[0].value;

    float t = WrapCurveTime(time);
    int lhs, rhs;
    // The member cache lends only its index as a hint here; nothing is written to it.
    FindSegmentForTime(cache, t, lhs, rhs);
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    if (l.outSlope == kInfinity || r.inSlope == kInfinity)
        return l.value;

    float dt = r.time - l.time;
    float u, m0, m1;
    // Happens when lhs and rhs are the same key, as at the curve's end, or share a time; u = 0
    // then yields the left value without dividing by zero.
    if (dt == 0.0f)
    {
        u = 0.0f;
        m0 = 0.0f;
        m1 = 0.0f;
    }
    else
    {
        u = (t - l.time) / dt;
        m0 = dt * l.outSlope;
        m1 = dt * r.inSlope;
    }
    return Hermite(u, l.value, m0, m1, r.value);
}

// Answers from the cached window when it can, otherwise rebuilds it. Without optionalCache this
// const method writes the member cache, so threads evaluating one curve at the same time must each
// pass their own.
template <> float AnimationCurveTpl<float>::Evaluate(float time, Cache* optionalCache) const
{
    Cache& c = optionalCache != nullptr ? *optionalCache : cache;
    const int n = GetKeyCount();
    if (n == 1)
        return m_Curve[0].value;
    // Tested before the empty-curve check, so it depends on edits having reset the cache.
    if (c.time <= time && time < c.timeEnd)
        return EvaluatePolynomial(c, time);
    if (n == 0)
        return 0.0f;

    const float a = m_Curve.front().time;
    const float b = m_Curve.back().time;
    if (!std::isfinite(a) || !std::isfinite(b))
        return 0.0f;

    // Repeating a zero-length range would divide by zero: such a curve is clamped.
    const float range = b - a;
    int lhs, rhs;
    // The last key's time counts as outside because windows are half open: its value belongs to
    // whatever the wrap mode puts after the curve.
    if (time >= b || time < a)
    {
        const bool after = time >= b;
        int mode = after ? m_PostInfinity : m_PreInfinity;
        if (range == 0.0f)
            mode = kWrapClamp;
        if (mode == kWrapRepeat)
        {
            float d = time - a;
            // With keys at 0 and 2 and time 5, w is 1 and the offset 4, so the segment is cached
            // for [4, 6) and the rest of that repeat needs no new search. The limits below catch
            // rounding that would push w past an end key.
            float w = a + (d - range * std::floor(d / range));
            w = std::min(std::max(w, a), b);
            FindSegmentForTime(c, w, lhs, rhs);
            FillSegmentCache(c, lhs, rhs, time - w);
        }
        else if (mode == kWrapClamp)
        {
            // After the end the window is open to infinity. Before the start it reaches 1000 back
            // from the asked time: time -5 with the first key at 0 caches [-1005, 0).
            if (after)
                SetClampedCache(c, b, kInfinity, m_Curve.back().value);
            else
                SetClampedCache(c, time - 1000.0f, a, m_Curve.front().value);
        }
        else
            return EvaluateUncached(time);
    }
    else
    {
        FindSegmentForTime(c, time, lhs, rhs);
        FillSegmentCache(c, lhs, rhs, 0.0f);
    }
    return EvaluatePolynomial(c, time);
}

// Holds the end values whatever the wrap modes say. It has a cache of its own because a window
// left by Evaluate may cover a repeat outside the keys; for the same reason a caller should not
// share one optionalCache between the two.
template <class T> T AnimationCurveTpl<T>::EvaluateClamped(float time, Cache* optionalCache) const
{
    Cache& c = optionalCache != nullptr ? *optionalCache : clampCache;
    const int n = GetKeyCount();
    if (n == 1)
        return m_Curve[0].value;
    if (c.time <= time && time < c.timeEnd)
        return EvaluatePolynomial(c, time);
    if (n == 0)
        return CurveValueTraits<T>::Zero();

    if (time > m_Curve.back().time)
        SetClampedCache(c, m_Curve.back().time, kInfinity, m_Curve.back().value);
    else if (time < m_Curve.front().time)
        SetClampedCache(c, time - 1000.0f, m_Curve.front().time, m_Curve.front().value);
    else
    {
        int lhs, rhs;
        FindSegmentForTime(c, time, lhs, rhs);
        FillSegmentCache(c, lhs, rhs, 0.0f);
    }
    return EvaluatePolynomial(c, time);
}

template <class T> std::pair<float, float> AnimationCurveTpl<T>::GetTimeRange() const
{
    // An empty curve gives a reversed range, which leaves other ranges unchanged when merged by
    // minimum and maximum.
    if (m_Curve.empty())
        return std::make_pair(kInfinity, -kInfinity);
    return std::make_pair(m_Curve.front().time, m_Curve.back().time);
}

// Keeps the time order and returns the new key's index. A key already at exactly that time stays
// as it is, and the result is -1.
template <class T> int AnimationCurveTpl<T>::InsertKey(const Keyframe& key)
{
    ResetCaches();
    int index = LowerBound(key.time);
    if (index < GetKeyCount() && m_Curve[index].time == key.time)
        return -1;
    m_Curve.insert(m_Curve.begin() + index, key);
    return index;
}

template <> void AnimationCurveTpl<float>::EraseKeys(int first, int last)
{
    // The range is half open and cut to the existing keys: with four keys, -1 to 2 removes keys 0
    // and 1.
    first = std::max(first, 0);
    last = std::min(last, GetKeyCount());
    if (first < last)
        m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    ResetCaches();
}

// The keys are not sorted here; the caller must hand them over in ascending time order.
template <class T> void AnimationCurveTpl<T>::AssignKeys(const Keyframe* first, const Keyframe* last)
{
    m_Curve.assign(first, last);
    RemoveInvalidKeys();
    ResetCaches();
}

// Slopes are not tested, since an infinite one is a valid stepped tangent.
template <class T> void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    for (size_t i = 0; i < m_Curve.size();)
    {
        const Keyframe& key = m_Curve[i];
        if (!std::isfinite(key.time) || !IsFiniteValue(key.value))
            m_Curve.erase(m_Curve.begin() + i);
        else
            ++i;
    }
}

// Values stay, so slopes shrink as time grows: factor 2 turns a key at 3 with slope 4 into one at
// 6 with slope 2. The factor must be positive, as zero would divide by zero and a negative one
// would reverse the key order.
template <> void AnimationCurveTpl<float>::StretchTime(float factor)
{
    for (Keyframe& key : m_Curve)
    {
        key.time *= factor;
        key.inSlope /= factor;
        key.outSlope /= factor;
    }
    ResetCaches();
}

template <class T> void AnimationCurveTpl<T>::SetPreInfinity(int mode)
{
    // A cached window can lie outside the keys and hold the old mode's result, hence the reset.
    m_PreInfinity = mode;
    ResetCaches();
}

template <class T> void AnimationCurveTpl<T>::SetPostInfinity(int mode)
{
    m_PostInfinity = mode;
    ResetCaches();
}

template <class T> void AnimationCurveTpl<T>::SetPreInfinityFromWrapMode(int mode)
{
    SetPreInfinity(WrapModeFromScripting(mode));
}

template <class T> void AnimationCurveTpl<T>::SetPostInfinityFromWrapMode(int mode)
{
    SetPostInfinity(WrapModeFromScripting(mode));
}

template <class T> void AnimationCurveTpl<T>::AutoSmoothTangent(int index, float bias)
{
    const int n = GetKeyCount();
    if (n < 2 || index < 0 || index >= n)
        return;
    // The neighbours wrap around as for a looping curve.
    const Keyframe& prev = index == 0 ? m_Curve[n - 2] : m_Curve[index - 1];
    const Keyframe& next = index == n - 1 ? m_Curve[1] : m_Curve[index + 1];
    Keyframe& key = m_Curve[index];

    float dtIn = key.time - prev.time;
    float dtOut = next.time - key.time;
    // A neighbour closer than 1e-5 in time contributes no slope, where dividing would give a huge
    // one.
    T slopeIn = std::fabs(dtIn) > 1e-5f ? (key.value - prev.value) / dtIn : CurveValueTraits<T>::Zero();
    T slopeOut = std::fabs(dtOut) > 1e-5f ? (next.value - key.value) / dtOut : CurveValueTraits<T>::Zero();
    // Bias 0 averages the two slopes, 1 takes only the incoming and -1 only the outgoing one. With
    // slopes 2 and 0, bias 0 gives 1 and bias 0.5 gives 1.5.
    T slope = slopeIn * ((bias + 1.0f) * 0.5f) + slopeOut * ((1.0f - bias) * 0.5f);
    key.inSlope = slope;
    key.outSlope = slope;
    ResetCaches();
}

// Closes a loop by repeating the first value at the given time, then smooths both ends. The time
// should lie after the last key, since the final index is taken to be the new key.
template <class T> void AnimationCurveTpl<T>::AppendLoopKey(float time)
{
    // A key at a time that is not finite would stand outside the key order.
    if (m_Curve.empty() || !std::isfinite(m_Curve.front().time) || !std::isfinite(m_Curve.back().time) ||
        !std::isfinite(time))
        return;
    const Keyframe& first = m_Curve.front();
    Keyframe key(time, first.value, first.outSlope, first.outSlope);
    InsertKey(key);
    AutoSmoothTangent(0, 0.0f);
    AutoSmoothTangent(GetKeyCount() - 1, 0.0f);
}

template <> void AnimationCurveTpl<Quaternionf>::MatchLastKeySign()
{
    const int n = GetKeyCount();
    if (n < 2)
        return;
    // q and -q are the same rotation, but blending components between opposite signs takes the
    // long way round. The flip changes the value, so the key's tangent is computed again.
    if (Dot(m_Curve[n - 2].value, m_Curve[n - 1].value) < 0.0f)
        m_Curve[n - 1].value = -m_Curve[n - 1].value;
    AutoSmoothTangent(n - 1, 0.0f);
}

// Between two keys a tie goes to the earlier one: keys at 1 and 2 with time 1.5 give the key at 1.
// An empty curve gives -1.
template <class T> int AnimationCurveTpl<T>::NearestKeyIndex(float time) const
{
    const int n = GetKeyCount();
    int k = LowerBound(time);
    if (k >= n)
        return n - 1;
    int j = std::max(k - 1, 0);
    return std::fabs(m_Curve[k].time - time) < std::fabs(m_Curve[j].time - time) ? k : j;
}

// Returns j only where key j + 1 exists too, and -1 at or beyond either end key.
template <class T> int AnimationCurveTpl<T>::SegmentIndexBefore(float time) const
{
    const int n = GetKeyCount();
    if (n == 0 || time <= m_Curve.front().time || time >= m_Curve.back().time)
        return -1;
    return std::min(std::max(LowerBound(time) - 1, 0), n - 2);
}

// Copies the keys between two times, making new keys where a cut falls between existing ones. Keys
// at 0, 1, 2, 3 cut from 0.4 to 2.6 give keys at 0.4, 1, 2, 2.6, moved to 0, 0.6, 1.6, 2.2.
template <class T> bool AnimationCurveTpl<T>::CopyTimeRange(AnimationCurveTpl& out, float start, float end) const
{
    // A NaN bound or a reversed range would give keys out of time order.
    if (m_Curve.empty() || !(start <= end))
        return false;
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    if (!std::isfinite(first) || !std::isfinite(last))
        return false;

    float s = start < first ? first : (start > last ? last : start);
    float e = end < first ? first : (end > last ? last : end);
    int i0 = NearestKeyIndex(s);
    int i1 = NearestKeyIndex(e);
    // Also catches a range wholly before or after the keys, whose two ends are cut to the same key
    // time.
    if (std::fabs(s - e) <= 0.001f)
        return false;

    KeyframeContainer keys(kMemDynamicArray);
    // Three extra covers the worst case: both cut keys, plus key i1 when the end lies after it.
    keys.reserve(static_cast<size_t>(std::max(i1 - i0, 0)) + 3);

    if (std::fabs(s - m_Curve[i0].time) <= 0.001f)
    {
        keys.push_back(m_Curve[i0]);
        ++i0;
    }
    else
    {
        // Only keys out of time order (as corrupt data may hold) leave no segment here.
        int j = SegmentIndexBefore(s);
        if (j < 0)
            return false;
        keys.push_back(MakeKeyAtTime(m_Curve[j], m_Curve[j + 1], s));
        if (s > m_Curve[i0].time)
            ++i0;
    }

    Keyframe endKey;
    if (std::fabs(e - m_Curve[i1].time) <= 0.001f)
        endKey = m_Curve[i1];
    else
    {
        int j = SegmentIndexBefore(e);
        if (j < 0)
            return false;
        endKey = MakeKeyAtTime(m_Curve[j], m_Curve[j + 1], e);
        if (e > m_Curve[i1].time)
            ++i1;
    }

    // i1 is exclusive, so an end that falls on a key is added once, by the push below.
    if (i0 < i1)
        keys.insert(keys.end(), m_Curve.begin() + i0, m_Curve.begin() + i1);
    keys.push_back(endKey);

    // Subtracts start and not s, so a range beginning before the first key keeps that lead: start
    // -1 puts a key from time 0 at 1.
    for (Keyframe& key : keys)
        key.time -= start;
    out.AssignKeys(keys.begin(), keys.end());

    if (out.m_Curve.empty())
        return false;
    return std::isfinite(out.m_Curve.front().time) && std::isfinite(out.m_Curve.back().time);
}

// Splits a segment at a time: the new key takes the curve's value and its derivative there. Times
// outside the segment by more than a small tolerance get the nearer key's value with flat
// tangents.
template <class T> KeyframeTpl<T> MakeKeyAtTime(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float time)
{
    typedef CurveValueTraits<T> Traits;
    if (ValuesEqual(lhs.value, rhs.value) && IsZeroValue(lhs.inSlope) && IsZeroValue(lhs.outSlope))
    {
        KeyframeTpl<T> copy = lhs;
        copy.time = time;
        return copy;
    }

    float dt = rhs.time - lhs.time;
    float u = (time - lhs.time) / dt;
    if (u < -0.00001f)
        return KeyframeTpl<T>(time, lhs.value, Traits::Zero(), Traits::Zero());
    if (u > 1.00001f)
        return KeyframeTpl<T>(time, rhs.value, Traits::Zero(), Traits::Zero());

    KeyframeTpl<T> key(time, lhs.value, Traits::Zero(), Traits::Zero());
    const int kN = Traits::kComponents;
    const float* p0 = Traits::Components(lhs.value);
    const float* p1 = Traits::Components(rhs.value);
    const float* lo = Traits::Components(lhs.outSlope);
    const float* ri = Traits::Components(rhs.inSlope);
    float* value = Traits::Components(key.value);
    float* slope = Traits::Components(key.inSlope);

    bool anyStepped = false;
    for (int i = 0; i < kN; ++i)
    {
        float m0 = dt * lo[i];
        float m1 = dt * ri[i];
        value[i] = Hermite(u, p0[i], m0, m1, p1[i]);
        if (dt > 1.7453293e-7f)
        {
            float u2 = u * u;
            // The derivative by u, divided by dt to get a slope in curve time. For keys (0, 0) and
            // (2, 4) with zero slopes, time 1 gives u = 0.5, value 2 and slope 1.5 * 4 / 2 = 3.
            slope[i] = ((6.0f * u2 - 6.0f * u) * p0[i] + (3.0f * u2 - 4.0f * u + 1.0f) * m0 +
                        (3.0f * u2 - 2.0f * u) * m1 + (6.0f * u - 6.0f * u2) * p1[i]) /
                       dt;
        }
        else
            slope[i] = 5729578.0f; // the cotangent of 1e-5 degrees
        // Comes after the arithmetic to replace the infinities or NaNs an infinite slope produces
        // there. The new key stays stepped as well.
        if (lo[i] == kInfinity || ri[i] == kInfinity)
        {
            slope[i] = kInfinity;
            value[i] = p0[i];
            anyStepped = true;
        }
    }
    // A quaternion holds the left value as a whole once any component steps.
    if (kN == 4 && anyStepped)
        key.value = lhs.value;
    key.outSlope = key.inSlope;
    return key;
}

// The member templates are defined in this .cpp, so other sources can link only against the types
// instantiated here. The specialisations above must stay ahead of these lines.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;

template KeyframeTpl<float> MakeKeyAtTime(const KeyframeTpl<float>&, const KeyframeTpl<float>&, float);
template KeyframeTpl<Vector3f> MakeKeyAtTime(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&, float);
template KeyframeTpl<Quaternionf> MakeKeyAtTime(const KeyframeTpl<Quaternionf>&, const KeyframeTpl<Quaternionf>&,
                                                float);
