/*
 * Empties a clip's curves and copies a time range of them into another clip. CopyCurveRange runs
 * the CopyRange template over five curve lists, and small overloads handle what differs between
 * record types. ClearCurves also drops the compiled data, then resets the cached range and tells
 * the dependents and the states.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Core/Messages/MessageIdentifiers.h"

#include <limits>

namespace
{
// Destroys the records from the last to the first.
template <class Curves> void DestroyRecords(Curves& curves)
{
    while (!curves.empty())
        curves.pop_back();
}

void CopyRecordFields(const QuaternionCurve& from, QuaternionCurve& to)
{
    to.path = from.path;
    to.hash = from.hash;
}

void CopyRecordFields(const Vector3Curve& from, Vector3Curve& to)
{
    to.path = from.path;
    to.hash = from.hash;
}

void CopyRecordFields(const FloatCurve& from, FloatCurve& to)
{
    to.path = from.path;
    to.hash = from.hash;
    to.attribute = from.attribute;
    to.classID = from.classID;
    to.script = from.script;
}

// A quaternion and its negative are the same rotation, but blending between opposite signs takes
// the long way round, so the appended key's sign has to suit the key before it.
void MatchLoopKey(QuaternionCurve& record)
{
    record.curve.MatchLastKeySign();
}

// Chosen for the other record types, whose values have no such double form.
template <class Record> void MatchLoopKey(Record&) {}

// The source's records by index up to the count they had on entry, so that a
// clip may copy a range of itself into itself.
template <class Curves>
void CopyRange(const Curves& source, Curves& destination, bool addLoopFrame, float start, float end, float loopTime)
{
    typedef typename Curves::value_type Record;
    // Appending to the same list would otherwise extend the loop without end. Records are also
    // indexed afresh each time, because push_back may move them.
    const size_t count = source.size();
    for (size_t i = 0; i < count; ++i)
    {
        Record copy;
        // A curve that yields nothing for the range gets no record in the destination.
        if (!source[i].curve.CopyTimeRange(copy.curve, start, end))
            continue;
        CopyRecordFields(source[i], copy);
        copy.curve.SetRotationOrder(source[i].curve.GetRotationOrder());
        copy.curve.SetPreInfinityFromWrapMode(AnimationClip::kWrapOnce);
        copy.curve.SetPostInfinityFromWrapMode(AnimationClip::kWrapOnce);
        if (addLoopFrame)
        {
            // The copied keys already start at 0, so the loop time does too: a range from 1 to 3
            // at 60 frames per second puts this key at about 2.017.
            copy.curve.AppendLoopKey(loopTime);
            MatchLoopKey(copy);
        }
        destination.push_back(std::move(copy));
    }
}
} // namespace

void AnimationClip::ClearCurves()
{
    DestroyRecords(m_RotationCurves);
    DestroyRecords(m_EulerCurves);
    DestroyRecords(m_PositionCurves);
    DestroyRecords(m_ScaleCurves);
    DestroyRecords(m_FloatCurves);
    DestroyRecords(m_PPtrCurves);

    // The constant lives in the clip's allocator, so the pointer is dropped before Reset takes its
    // memory back.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Reset();
    m_ClipBindingConstant.genericBindings.clear_dealloc();
    m_ClipBindingConstant.pptrCurveMapping.clear_dealloc();

    NotifyDependents(kOnDidModifyMotion);
    m_CachedRange = std::make_pair(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
    CallStatesChangedHook(this);
}

void AnimationClip::CopyCurveRange(AnimationClip& destination, bool addLoopFrame, float start, float end) const
{
    // One frame after the end, at the source's frame rate.
    const float loopTime = end - start + 1.0f / m_SampleRate;
    CopyRange(m_RotationCurves, destination.m_RotationCurves, addLoopFrame, start, end, loopTime);
    CopyRange(m_EulerCurves, destination.m_EulerCurves, addLoopFrame, start, end, loopTime);
    CopyRange(m_PositionCurves, destination.m_PositionCurves, addLoopFrame, start, end, loopTime);
    CopyRange(m_ScaleCurves, destination.m_ScaleCurves, addLoopFrame, start, end, loopTime);
    CopyRange(m_FloatCurves, destination.m_FloatCurves, addLoopFrame, start, end, loopTime);
}
