#pragma once

// The playable that runs an animator controller in a graph.

#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Managed/CorvaEngine/PlayableHandle.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <limits>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class Array;
class String;
} // namespace System

namespace CorvaEngine
{
// A layer's running transition, filled whole by the native side.
struct AnimatorTransitionInfo
{
    int32_t fullPathHash = 0;
    int32_t customNameHash = 0;
    int32_t transitionNameHash = 0;
    float normalizedTime = 0.0f;
    bool fromAnyState = false;
    int32_t transitionType = 0;

    static void Register(Nakri::ImageBuilder& image);
};

// One controller parameter with its defaults, made by the native side.
class AnimatorControllerParameter : public System::Object
{
    NAKRI_CLASS(AnimatorControllerParameter, System::Object)

public:
    System::String* get_name() { return m_Name; }
    int32_t get_type() { return m_Type; }
    float get_defaultFloat() { return m_DefaultFloat; }
    int32_t get_defaultInt() { return m_DefaultInt; }
    bool get_defaultBool() { return m_DefaultBool; }

    static void Register(Nakri::ImageBuilder& image);

    System::String* m_Name = nullptr;
    int32_t m_Type = 0;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;
};

namespace Animations
{
// The members reach the controller's internal calls with the value's own
// handle; the name forms of states hash the name once, layer -1 lets the
// controller find the layer, and a missing time keeps the state playing.
struct AnimatorControllerPlayable
{
    Playables::PlayableHandle m_Handle;

    static int32_t StringToHash(System::String* name);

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
    System::String* GetLayerName(int32_t layer);
    int32_t GetLayerIndex(System::String* name);
    float GetLayerWeight(int32_t layer);
    void SetLayerWeight(int32_t layer, float weight);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layer);
    AnimatorStateInfo GetNextAnimatorStateInfo(int32_t layer);
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int32_t layer);
    System::Array* GetCurrentAnimatorClipInfo(int32_t layer);
    System::Array* GetNextAnimatorClipInfo(int32_t layer);
    // A null list raises ArgumentNullException naming "clips".
    void GetCurrentAnimatorClipInfo(int32_t layer, System::Object* clips);
    void GetNextAnimatorClipInfo(int32_t layer, System::Object* clips);
    int32_t GetCurrentAnimatorClipInfoCount(int32_t layer);
    int32_t GetNextAnimatorClipInfoCount(int32_t layer);
    bool IsInTransition(int32_t layer);
    bool HasState(int32_t layer, int32_t stateID);
    int32_t get_parameterCount();
    // IndexOutOfRangeException outside the parameters.
    AnimatorControllerParameter* GetParameter(int32_t index);

    void Play(System::String* stateName, int32_t layer = -1, float normalizedTime = kKeepTime);
    void Play(int32_t stateNameHash, int32_t layer = -1, float normalizedTime = kKeepTime);
    void PlayInFixedTime(System::String* stateName, int32_t layer = -1, float fixedTime = kKeepTime);
    void PlayInFixedTime(int32_t stateNameHash, int32_t layer = -1, float fixedTime = kKeepTime);
    void CrossFade(System::String* stateName, float transitionDuration, int32_t layer = -1,
                   float normalizedTime = kKeepTime);
    void CrossFade(int32_t stateNameHash, float transitionDuration, int32_t layer = -1,
                   float normalizedTime = kKeepTime);
    void CrossFadeInFixedTime(System::String* stateName, float transitionDuration, int32_t layer = -1,
                              float fixedTime = 0.0f);
    void CrossFadeInFixedTime(int32_t stateNameHash, float transitionDuration, int32_t layer = -1,
                              float fixedTime = 0.0f);

    static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(AnimatorControllerPlayable) == sizeof(Playables::PlayableHandle), "a playable is its handle");
} // namespace Animations
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Animations::AnimatorControllerPlayable);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::AnimatorTransitionInfo);
