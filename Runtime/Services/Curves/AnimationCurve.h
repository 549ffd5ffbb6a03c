#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <limits>
#include <utility>

// Curves of float, Vector3f and Quaternionf values: keys with a time, a value
// and two slopes, cubic Hermite segments between them and a wrap mode on
// either side. Each curve keeps the cubic of the segment it evaluated last.

enum CurveWrapMode
{
    kWrapPingPong = 0,
    kWrapRepeat = 1,
    kWrapClamp = 2,
    kWrapRepeatUncached = 3
};

template <class T> struct CurveValueTraits;

template <> struct CurveValueTraits<float>
{
    static constexpr int kComponents = 1;
    static constexpr float Zero() { return 0.0f; }
    static float* Components(float& v) { return &v; }
    static const float* Components(const float& v) { return &v; }
};

template <> struct CurveValueTraits<Vector3f>
{
    static constexpr int kComponents = 3;
    static constexpr Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
    static float* Components(Vector3f& v) { return v.GetPtr(); }
    static const float* Components(const Vector3f& v) { return v.GetPtr(); }
};

template <> struct CurveValueTraits<Quaternionf>
{
    static constexpr int kComponents = 4;
    static constexpr Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
    static float* Components(Quaternionf& v) { return v.GetPtr(); }
    static const float* Components(const Quaternionf& v) { return v.GetPtr(); }
};

// A slope of +infinity marks a stepped segment: it holds the left key's value.
template <class T> struct KeyframeTpl
{
    float time = 0.0f;
    T value{};
    T inSlope{};
    T outSlope{};

    KeyframeTpl() = default;
    KeyframeTpl(float inTime, const T& inValue)
        : time(inTime), value(inValue), inSlope(CurveValueTraits<T>::Zero()), outSlope(CurveValueTraits<T>::Zero())
    {
    }
    KeyframeTpl(float inTime, const T& inValue, const T& inIn, const T& inOut)
        : time(inTime), value(inValue), inSlope(inIn), outSlope(inOut)
    {
    }

    static constexpr bool kMightContainPPtr = false;
    // Stored as four values of floats, no padding: a count is checked against it.
    static constexpr uint64_t kMinimumStreamSize = 4 + 3 * sizeof(T);
    // Arrays of keys move as one block.
    static constexpr bool kPlainStreamLayout = true;
    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};
static_assert(sizeof(KeyframeTpl<float>) == 16 && sizeof(KeyframeTpl<Vector3f>) == 40 &&
                  sizeof(KeyframeTpl<Quaternionf>) == 52,
              "keys are stored as they lie in memory");

// One cached segment, valid for time <= t < timeEnd; the value there is
// c3 + u * (c2 + u * (u * c0 + c1)) with u = t - time.
template <class T> struct AnimationCurveCacheTpl
{
    int32_t index = 0;
    float time = std::numeric_limits<float>::infinity();
    float timeEnd = 0.0f;
    T coeff[4] = {CurveValueTraits<T>::Zero(), CurveValueTraits<T>::Zero(), CurveValueTraits<T>::Zero(),
                  CurveValueTraits<T>::Zero()};

    void Reset()
    {
        index = 0;
        time = std::numeric_limits<float>::infinity();
    }
};

template <class T> class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef AnimationCurveCacheTpl<T> Cache;
    typedef dynamic_array<Keyframe> KeyframeContainer;

    AnimationCurveTpl();

    // Float curves only: honour the wrap modes.
    float Evaluate(float time, Cache* optionalCache = nullptr) const;
    float EvaluateUncached(float time) const;
    float WrapCurveTime(float time) const;

    // Holds the first and last values outside the key range.
    T EvaluateClamped(float time, Cache* optionalCache = nullptr) const;

    void FindSegmentForTime(const Cache& segmentCache, float time, int& lhs, int& rhs) const;
    void FillSegmentCache(Cache& segmentCache, int lhs, int rhs, float timeOffset) const;
    void ResetCaches() const
    {
        cache.Reset();
        clampCache.Reset();
    }

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }

    // (first key time, last key time); (+infinity, -infinity) without keys.
    std::pair<float, float> GetTimeRange() const;

    // The index of the new key, or -1 when a key has exactly that time.
    int InsertKey(const Keyframe& key);
    // Float curves only: removes the keys in [first, last).
    void EraseKeys(int first, int last);
    // Replaces all keys by a copy of the range (not sorted) and drops invalid keys.
    void AssignKeys(const Keyframe* first, const Keyframe* last);
    // Drops keys whose time or value is not finite.
    void RemoveInvalidKeys();
    // Float curves only.
    void StretchTime(float factor);

    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode);
    void SetPostInfinity(int mode);
    // From the scripting API's wrap-mode numbers.
    void SetPreInfinityFromWrapMode(int mode);
    void SetPostInfinityFromWrapMode(int mode);
    int GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int order) { m_RotationOrder = order; }

    void AutoSmoothTangent(int index, float bias);
    // Only with keys and at a finite time: a key there with the first key's
    // value and out-slope, then both ends smoothed.
    void AppendLoopKey(float time);
    // Quaternion curves only.
    void MatchLastKeySign();

    // The keys between the bounds clamped into the key range (a key within
    // 0.001 of a bound, else one made there) shifted by the unclamped start;
    // false, out untouched, without finite keys, for a NaN or reversed
    // range and for clamped bounds at most 0.001 apart.
    bool CopyTimeRange(AnimationCurveTpl& out, float start, float end) const;

    int NearestKeyIndex(float time) const;
    int SegmentIndexBefore(float time) const;

    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return CommonString("AnimationCurve"); }
    // Fields missing from stored data keep their values; the caches start over after a read.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Curve, "m_Curve", kHideInEditorMask);
        transfer.Transfer(m_PreInfinity, "m_PreInfinity", kHideInEditorMask);
        transfer.Transfer(m_PostInfinity, "m_PostInfinity", kHideInEditorMask);
        transfer.Transfer(m_RotationOrder, "m_RotationOrder", kHideInEditorMask);
        if (transfer.IsReading())
            ResetCaches();
    }

private:
    // The first key whose time is not less than time.
    int LowerBound(float time) const;
    T EvaluatePolynomial(const Cache& segmentCache, float time) const;
    void SetClampedCache(Cache& segmentCache, float start, float end, const T& value) const;

public:
    mutable Cache cache;
    mutable Cache clampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

// A key lying on the segment between lhs and rhs.
template <class T> KeyframeTpl<T> MakeKeyAtTime(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float time);

// The members that exist for one value type only.
template <> float AnimationCurveTpl<float>::Evaluate(float time, Cache* optionalCache) const;
template <> float AnimationCurveTpl<float>::EvaluateUncached(float time) const;
template <> float AnimationCurveTpl<float>::WrapCurveTime(float time) const;
template <> void AnimationCurveTpl<float>::EraseKeys(int first, int last);
template <> void AnimationCurveTpl<float>::StretchTime(float factor);
template <> void AnimationCurveTpl<Quaternionf>::MatchLastKeySign();

typedef KeyframeTpl<float> KeyframeFloat;
typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
