/*
 * Answers questions about a keyframed clip and tells its listeners when it changes. The duration,
 * speed and looping queries read the compiled constant through ReadableMuscleClip and give zero or
 * false without one, while IsHumanMotion falls back to the float curves. GetRange works out the
 * time span on first use and keeps it in m_CachedRange, which AfterLoad resets. Changes travel two
 * ways: NotifyDependents reaches the dependents, and a single hook shared by all clips receives
 * the clip's list of legacy states.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/Kinova/AvatarConstant.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinova/ControllerConstant.h"
#include "Runtime/Animation/Kinova/MuscleCurveNames.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Animation/Kinova/StateMachine.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Constant initialisation gives the null before any dynamic initialiser runs, so a hook installed
// that early is not overwritten.
constinit ClipStatesChangedFunction s_ClipStatesChangedHook = nullptr;

void InitializeAnimationClipClass()
{
    RegisterRenamedField("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterRenamedField("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
    kinova::RegisterStateConstantRenames();
    kinova::RegisterControllerConstantRenames();
    kinova::RegisterAvatarConstantRenames();
}

// Widens the range by the times that are finite.
void Include(std::pair<float, float>& range, float first, float last)
{
    // Each end is judged alone, so one bad time does not discard the other. Starting from
    // (+infinity, -infinity), the times 0.5 and 2 give (0.5, 2), while a NaN or infinite time
    // leaves its end as it was.
    if (std::isfinite(first) && first < range.first)
        range.first = first;
    if (std::isfinite(last) && last > range.second)
        range.second = last;
}

template <class Curves> void IncludeCurves(std::pair<float, float>& range, const Curves& curves)
{
    for (const auto& record : curves)
    {
        const std::pair<float, float> keys = record.curve.GetTimeRange();
        Include(range, keys.first, keys.second);
    }
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(AnimationClip, &InitializeAnimationClipClass);

void SetClipStatesChangedHook(ClipStatesChangedFunction hook)
{
    s_ClipStatesChangedHook = hook;
}

ClipStatesChangedFunction GetClipStatesChangedHook()
{
    return s_ClipStatesChangedHook;
}

AnimationClip::AnimationClip(MemLabel label, ObjectCreationMode mode)
    : Motion(label, mode), m_ClipAllocator(kClipAllocatorBlockSize, label), m_SampleRate(60.0f), m_Compressed(false),
      m_UseHighQualityCurve(true), m_WrapMode(kWrapDefault), m_Legacy(false), m_MuscleClip(nullptr),
      m_MuscleClipSize(0), m_CachedRange(kInfinity, -kInfinity)
{
}

AnimationClip::~AnimationClip() {}

// Passes the state list by reference, so the hook can change the list itself. A null clip tells it
// that the states are losing theirs.
void AnimationClip::CallStatesChangedHook(AnimationClip* clip)
{
    if (s_ClipStatesChangedHook != nullptr)
        s_ClipStatesChangedHook(clip, m_AnimationStates);
}

void AnimationClip::CleanupBeforeDestroy()
{
    // The hook must run while the list still holds the states, since it reaches them through that
    // list.
    CallStatesChangedHook(nullptr);
    m_AnimationStates.clear();
    NotifyDependents(kOnDidDeleteMotion);
    Super::CleanupBeforeDestroy();
}

void AnimationClip::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    NotifyDependents(kOnDidModifyMotion);
    m_CachedRange = std::make_pair(kInfinity, -kInfinity);
    CallStatesChangedHook(this);
}

void AnimationClip::SetName(const char* name)
{
    // A copy is needed because GetName returns the new name once the base class has set it.
    // Setting an equal name notifies nobody.
    const core::string previous(GetName(), kMemTempAlloc);
    Super::SetName(name);
    if (previous != GetName())
        NotifyDependents(kOnDidModifyMotion);
}

float AnimationClip::GetAverageDuration() const
{
    return ReadableMuscleClip() != nullptr ? ReadableMuscleClip()->m_StopTime - ReadableMuscleClip()->m_StartTime
                                           : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    return ReadableMuscleClip() != nullptr ? ReadableMuscleClip()->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    const ClipMuscleConstant* constant = ReadableMuscleClip();
    if (constant == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const auto& speed = constant->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

// Scales the linear speed by one plus the square of half the angular speed. A velocity of (3, 0,
// 4) has speed 5; with an angular speed of 2 the half is 1, so the result is 5 * (1 + 1) = 10.
// Without turning it is the plain speed.
float AnimationClip::GetApparentSpeed() const
{
    const Vector3f velocity = GetAverageSpeed();
    const float angular = GetAverageAngularSpeed();
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    const float half = angular * 0.5f;
    const double h = half;
    return float(double(speed) * (h * h + 1.0));
}

bool AnimationClip::IsHumanMotion() const
{
    // A readable constant settles the answer alone; the curves are searched only without one.
    if (const ClipMuscleConstant* constant = ReadableMuscleClip())
        return ClipIsHumanoid(constant->m_IndexArray);
    // Muscle curves are bound by name on the animator class; the root curves
    // alone do not make a human motion.
    for (const FloatCurve& record : m_FloatCurves)
    {
        if (record.classID != &TypeRecords::Animator)
            continue;
        const uint32_t hash = ComputeCrc32(record.attribute.c_str(), record.attribute.size());
        if (FindMuscleCurveIndex(hash) >= kFirstHumanCurve)
            return true;
    }
    return false;
}

bool AnimationClip::IsLooping() const
{
    return ReadableMuscleClip() != nullptr && ReadableMuscleClip()->m_LoopTime;
}

dynamic_array<int32_t> AnimationClip::GetClipIDs() const
{
    dynamic_array<int32_t> ids(kMemDynamicArray);
    ids.push_back(GetInstanceID());
    return ids;
}

std::pair<float, float> AnimationClip::GetRange()
{
    // Either end having moved counts as computed, so a range with a single finite end is served
    // from the cache too.
    if (m_CachedRange.first != kInfinity || m_CachedRange.second != -kInfinity)
        return m_CachedRange;

    std::pair<float, float> range(kInfinity, -kInfinity);
    if (const ClipMuscleConstant* constant = ReadableMuscleClip(); !IsLegacy() && constant != nullptr)
        Include(range, constant->m_StartTime, constant->m_StopTime);
    IncludeCurves(range, m_RotationCurves);
    IncludeCurves(range, m_EulerCurves);
    IncludeCurves(range, m_PositionCurves);
    IncludeCurves(range, m_ScaleCurves);
    IncludeCurves(range, m_FloatCurves);
    for (const PPtrCurve& record : m_PPtrCurves)
    {
        // An empty curve has no front or back key to read.
        if (record.curve.empty())
            continue;
        // An object shows until one frame after its last key.
        const float last = record.curve.back().time;
        // With a last key at 2.0 and 60 frames per second the curve ends at about 2.017. A sample
        // rate of 0 makes the sum infinite, and the last key's own time is used instead.
        const float shown = last + 1.0f / m_SampleRate;
        Include(range, record.curve.front().time, std::isfinite(shown) ? shown : last);
    }
    // Reads just the first and last event, so the list has to be in time order for the range to
    // cover them all.
    if (!m_Events.empty())
        Include(range, m_Events.front().time, m_Events.back().time);
    // The fallback is cached as well, so a clip without times is not searched again on each call.
    if (range.first == kInfinity && range.second == -kInfinity)
        range = std::make_pair(0.0f, 1.0f);
    m_CachedRange = range;
    return range;
}
