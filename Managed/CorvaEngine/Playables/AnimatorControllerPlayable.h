#pragma once

// The playable that runs an animator controller in a graph.

#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Managed/CorvaEngine/AnimatorRecords.h"
#include "Managed/CorvaEngine/PlayableHandle.h"
#include "Managed/CorvaEngine/Playables/Playable.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
namespace Collections::Generic
{
template <class T> class List;
}
} // namespace System

namespace CorvaEngine
{
class RuntimeAnimatorController;

namespace Animations
{
struct AnimatorControllerPlayable
{
    using ClipInfoList = System::Collections::Generic::List<AnimatorClipInfo>;

    Playables::PlayableHandle m_Handle;

    AnimatorControllerPlayable() = default;
    // Starts from the null handle, then AssignHandle.
    explicit AnimatorControllerPlayable(Playables::PlayableHandle handle);

    static AnimatorControllerPlayable get_Null();
    static AnimatorControllerPlayable Create(Playables::PlayableGraph graph, RuntimeAnimatorController* controller);

    Playables::PlayableHandle GetHandle() const { return m_Handle; }
    // InvalidOperationException when the value already holds a valid handle
    // (the handle stays); InvalidCastException for a valid handle of another
    // kind.
    void AssignHandle(Playables::PlayableHandle handle);
    static Playables::Playable op_Implicit(AnimatorControllerPlayable playable)
    {
        return Playables::Playable(playable.m_Handle);
    }
    static AnimatorControllerPlayable op_Explicit(Playables::Playable playable)
    {
        return AnimatorControllerPlayable(playable.GetHandle());
    }
    bool Equals(AnimatorControllerPlayable other) const
    {
        return Playables::PlayableHandle::op_Equality(m_Handle, other.m_Handle);
    }

    // Parameters by name or by hash; each form has its own handle call.
    float GetFloat(System::String* name);
    float GetFloat(int32_t id);
    void SetFloat(System::String* name, float value);
    void SetFloat(int32_t id, float value);
    bool GetBool(System::String* name);
    bool GetBool(int32_t id);
    void SetBool(System::String* name, bool value);
    void SetBool(int32_t id, bool value);
    int32_t GetInteger(System::String* name);
    int32_t GetInteger(int32_t id);
    void SetInteger(System::String* name, int32_t value);
    void SetInteger(int32_t id, int32_t value);
    void SetTrigger(System::String* name);
    void SetTrigger(int32_t id);
    void ResetTrigger(System::String* name);
    void ResetTrigger(int32_t id);
    bool IsParameterControlledByCurve(System::String* name);
    bool IsParameterControlledByCurve(int32_t id);

    int32_t GetLayerCount();
    System::String* GetLayerName(int32_t layerIndex);
    int32_t GetLayerIndex(System::String* layerName);
    float GetLayerWeight(int32_t layerIndex);
    void SetLayerWeight(int32_t layerIndex, float weight);

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layerIndex);
    AnimatorStateInfo GetNextAnimatorStateInfo(int32_t layerIndex);
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int32_t layerIndex);
    Nakri::Array<AnimatorClipInfo>* GetCurrentAnimatorClipInfo(int32_t layerIndex);
    Nakri::Array<AnimatorClipInfo>* GetNextAnimatorClipInfo(int32_t layerIndex);
    // A null list raises ArgumentNullException "clips" before any call.
    void GetCurrentAnimatorClipInfo(int32_t layerIndex, ClipInfoList* clips);
    void GetNextAnimatorClipInfo(int32_t layerIndex, ClipInfoList* clips);
    int32_t GetCurrentAnimatorClipInfoCount(int32_t layerIndex);
    int32_t GetNextAnimatorClipInfoCount(int32_t layerIndex);
    bool IsInTransition(int32_t layerIndex);
    bool HasState(int32_t layerIndex, int32_t stateID);
    System::String* ResolveHash(int32_t hash);

    int32_t get_parameterCount();
    // An element of the whole parameter array: IndexOutOfRangeException
    // outside it.
    AnimatorControllerParameter* GetParameter(int32_t index);

    // A state by name (hashed here) or by hash; a missing layer is -1, a
    // missing fixed time 0 for cross-fades and -infinity otherwise.
    void CrossFadeInFixedTime(System::String* stateName, float transitionDuration, int32_t layer = -1,
                              float fixedTime = 0.0f);
    void CrossFadeInFixedTime(int32_t stateNameHash, float transitionDuration, int32_t layer = -1,
                              float fixedTime = 0.0f);
    void CrossFade(System::String* stateName, float transitionDuration, int32_t layer = -1,
                   float normalizedTime = -__builtin_huge_valf());
    void CrossFade(int32_t stateNameHash, float transitionDuration, int32_t layer = -1,
                   float normalizedTime = -__builtin_huge_valf());
    void PlayInFixedTime(System::String* stateName, int32_t layer = -1, float fixedTime = -__builtin_huge_valf());
    void PlayInFixedTime(int32_t stateNameHash, int32_t layer = -1, float fixedTime = -__builtin_huge_valf());
    void Play(System::String* stateName, int32_t layer = -1, float normalizedTime = -__builtin_huge_valf());
    void Play(int32_t stateNameHash, int32_t layer = -1, float normalizedTime = -__builtin_huge_valf());

    // The CRC-32 of the name's UTF-8 bytes; 0 for null.
    static int32_t StringToHash(System::String* name);
    static RuntimeAnimatorController* GetAnimatorControllerInternal(Playables::PlayableHandle* handle);

    static void Register(Nakri::ImageBuilder& image);

private:
    static Playables::PlayableHandle CreateHandle(Playables::PlayableGraph graph,
                                                  RuntimeAnimatorController* controller);
};
static_assert(sizeof(AnimatorControllerPlayable) == sizeof(Playables::PlayableHandle), "a playable is its handle");
} // namespace Animations
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Animations::AnimatorControllerPlayable);
