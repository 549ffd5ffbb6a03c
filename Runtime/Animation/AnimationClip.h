#pragma once

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animation/Kinova/ChainedAllocator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Services/Curves/AnimationCurve.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

class AnimationState;
class CompressedAnimationCurve;
class MonoScript;
namespace kinova
{
struct ClipMuscleConstant;
}
using kinova::ClipMuscleConstant;

// A rotation curve of quaternion keys on the transform at the path.
struct QuaternionCurve
{
    core::string path;
    AnimationCurveQuat curve;
    // 0 until the legacy binder computes it.
    uint32_t hash = 0;

    static constexpr bool kMightContainPPtr = false;
    // The fewest stored bytes, against which a stored count is checked.
    static constexpr uint64_t kMinimumStreamSize = 20;
    static const char* GetTypeString() { return "QuaternionCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A position, scale or Euler-angle (degrees) curve.
struct Vector3Curve
{
    core::string path;
    AnimationCurveVec3 curve;
    uint32_t hash = 0;

    static constexpr bool kMightContainPPtr = false;
    static constexpr uint64_t kMinimumStreamSize = 20;
    static const char* GetTypeString() { return "Vector3Curve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A float property curve: the attribute of the class (null for none), or of
// the script, on the object at the path.
struct FloatCurve
{
    core::string path;
    core::string attribute;
    const TypeRecord* classID = nullptr;
    PPtr<MonoScript> script;
    AnimationCurve curve;
    uint32_t hash = 0;

    static constexpr uint64_t kMinimumStreamSize = 40;
    static const char* GetTypeString() { return "FloatCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static constexpr uint64_t kMinimumStreamSize = 16;
    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// An object-reference curve: the object the attribute holds from each key on.
struct PPtrCurve
{
    core::string path;
    core::string attribute;
    const TypeRecord* classID = nullptr;
    PPtr<MonoScript> script;
    dynamic_array<PPtrKeyframe> curve{kMemDynamicArray};

    static constexpr uint64_t kMinimumStreamSize = 28;
    static const char* GetTypeString() { return "PPtrCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The animation asset: keyframed curves of a hierarchy, its events and, for
// clips played through Kinova, the compiled muscle clip constant in its own
// chained allocator. The legacy states that play a clip sit in its state
// list, kept in step through the state hook.
class AnimationClip : public Motion
{
    CORVA_DECLARE_OBJECT_CLASS(AnimationClip, Motion)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    template <class T> using CurveList = std::vector<T, stl_allocator<T, kMemAnimation>>;
    typedef CurveList<QuaternionCurve> QuaternionCurves;
    typedef CurveList<Vector3Curve> Vector3Curves;
    typedef CurveList<FloatCurve> FloatCurves;
    static_assert(std::is_same_v<FloatCurves, AnimationFloatCurves>, "the module interface names the same list");
    typedef CurveList<PPtrCurve> PPtrCurves;
    typedef CurveList<AnimationEvent> Events;

    // The wrap modes of a clip and of a legacy state.
    enum WrapMode : int32_t
    {
        kWrapDefault = 0,
        kWrapOnce = 1,
        kWrapLoop = 2,
        kWrapPingPong = 4,
        kWrapClampForever = 8,
    };

    static constexpr size_t kClipAllocatorBlockSize = 4096;

    AnimationClip(MemLabel label, ObjectCreationMode mode);
    ~AnimationClip() override;

    // The states forget the clip, the dependents hear it goes, then they
    // are unlinked.
    void CleanupBeforeDestroy() override;
    // The dependents hear of the change, the range is computed afresh and
    // the states take it.
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override {}
    // The dependents hear of a name that changed.
    void SetName(const char* name) override;

    // What the Kinova runtime asks; they read the muscle clip whenever its
    // pointer is set, whatever its size says.
    float GetAverageDuration() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    float GetApparentSpeed() const override;
    bool IsHumanMotion() const override;
    bool IsLooping() const override;
    bool IsLegacy() const override { return m_Legacy; }
    // The clip's own instance ID, in a new array.
    virtual dynamic_array<int32_t> GetClipIDs() const;

    // (start, stop) over the curves, the events and, for a clip that is not
    // legacy, the muscle clip; (0, 1) when nothing gives a time. Cached
    // until AfterLoad or ClearCurves. Times that are not finite move
    // nothing.
    std::pair<float, float> GetRange();

    // False also for a constant that was read inconsistent with its own
    // value count: its bytes are kept for writing but never sampled.
    bool HasMuscleClip() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0 && m_MuscleClipConsistent; }
    // Null unless HasMuscleClip.
    ClipMuscleConstant* GetMuscleClip() const { return HasMuscleClip() ? m_MuscleClip : nullptr; }
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }

    // Empties the six curve lists and drops the compiled data; the events
    // stay. The dependents and the states hear of it.
    void ClearCurves();
    // Appends to the destination's lists the keys between the two times
    // (ordered, in seconds), shifted to start at 0, with a loop key one
    // frame after the end when asked. Object-reference curves, events and
    // the muscle clip are not copied.
    void CopyCurveRange(AnimationClip& destination, bool addLoopFrame, float start, float end) const;

    kinova::memory::ChainedAllocator& GetClipAllocator() { return m_ClipAllocator; }
    List<AnimationState>& GetAnimationStates() { return m_AnimationStates; }

    // Set the muscle clip, allocated from the clip's allocator, and its size
    // together.
    void SetMuscleClip(ClipMuscleConstant* constant, uint32_t size)
    {
        m_MuscleClip = constant;
        m_MuscleClipSize = size;
        m_MuscleClipConsistent = true;
    }
    ClipMuscleConstant* GetMuscleClipPointer() const { return m_MuscleClip; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }

    // The rotation curves in packed form, and back; both report trouble
    // once per call under the clip's name.
    void CompressRotationCurves(CurveList<CompressedAnimationCurve>& out) const;
    void DecompressRotationCurves(const CurveList<CompressedAnimationCurve>& in);

private:
    // The queries read the constant whatever its size says, but never one
    // that was read inconsistent.
    const ClipMuscleConstant* ReadableMuscleClip() const { return m_MuscleClipConsistent ? m_MuscleClip : nullptr; }
    void CallStatesChangedHook(AnimationClip* clip);
    template <class TransferFunction> void TransferMuscleClip(TransferFunction& transfer);
    template <class TransferFunction> void TransferRotationCurves(TransferFunction& transfer);
    // Version-4 motion curves on the animator became root curves.
    void RenameMotionCurvesToRoot();

    // The fields in their order; destroyed in reverse, so the allocator,
    // which holds the muscle clip, goes last.
    kinova::memory::ChainedAllocator m_ClipAllocator;
    List<AnimationState> m_AnimationStates;

public:
    float m_SampleRate;
    bool m_Compressed;
    bool m_UseHighQualityCurve;
    int32_t m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy;

private:
    ClipMuscleConstant* m_MuscleClip;
    uint32_t m_MuscleClipSize;
    bool m_MuscleClipConsistent = true;
    AnimationClipBindingConstant m_ClipBindingConstant;
    // (+infinity, -infinity) while not computed.
    std::pair<float, float> m_CachedRange;

public:
    AABB m_Bounds;
    // Set once the legacy sampler warned of a value that is not finite.
    bool m_WarnedNonFiniteValue = false;
};

// Called with the clip on load and after its curves were cleared, and with
// null before it is destroyed; installed by the legacy animation module, null
// until then.
typedef void (*ClipStatesChangedFunction)(AnimationClip* clip, List<AnimationState>& states);
void SetClipStatesChangedHook(ClipStatesChangedFunction hook);
ClipStatesChangedFunction GetClipStatesChangedHook();
