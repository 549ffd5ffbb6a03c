#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// The state an animator plays, filled whole by the native side.
struct AnimatorStateInfo
{
    int32_t stateNameHash = 0;
    int32_t qualifiedNameHash = 0;
    int32_t fullPathHash = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;
    float speed = 0.0f;
    float speedMultiplier = 0.0f;
    int32_t tagHash = 0;
    int32_t loop = 0;

    // The name's hash against the full path, then the short name, then the
    // qualified name.
    bool MatchesName(System::String* name) const;
    bool MatchesTag(System::String* tag) const;
    int32_t get_fullPathHash() const { return fullPathHash; }
    int32_t get_stateNameHash() const { return stateNameHash; }
    int32_t get_qualifiedNameHash() const { return qualifiedNameHash; }
    float get_normalizedTime() const { return normalizedTime; }
    float get_length() const { return length; }
    float get_speed() const { return speed; }
    float get_speedMultiplier() const { return speedMultiplier; }
    int32_t get_tagHash() const { return tagHash; }
    bool get_loop() const { return loop != 0; }

    static void Register(Nakri::ImageBuilder& image);
};

// Which clip an animator plays with which weight, copied whole.
struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;

    static void Register(Nakri::ImageBuilder& image);
};

// What a clip's event hands a script method that takes one: the event's
// fields and who sent it. The engine's event dispatcher writes the fields as
// one block, in this order.
class AnimationEvent : public System::Object
{
    NAKRI_CLASS(AnimationEvent, System::Object)

public:
    static constexpr int32_t kSourceNone = 0;
    static constexpr int32_t kSourceLegacy = 1;
    static constexpr int32_t kSourceAnimator = 2;

    // The script constructor: both strings empty, not null.
    void Construct();

    System::String* get_data() { return data; }
    void set_data(System::String* value) { data = value; }
    System::String* get_stringArgument() { return data; }
    void set_stringArgument(System::String* value) { data = value; }
    float get_floatParameter() { return floatParameter; }
    void set_floatParameter(float value) { floatParameter = value; }
    int32_t get_intParameter() { return intParameter; }
    void set_intParameter(int32_t value) { intParameter = value; }
    Object* get_objectReferenceParameter() { return objectReferenceParameter.Get(); }
    void set_objectReferenceParameter(Object* value) { objectReferenceParameter = value; }
    System::String* get_functionName() { return functionName; }
    void set_functionName(System::String* value) { functionName = value; }
    float get_time() { return time; }
    void set_time(float value) { time = value; }
    int32_t get_messageOptions() { return messageOptions; }
    void set_messageOptions(int32_t value) { messageOptions = value; }
    bool get_raisedByLegacyAnimation() { return eventSource == kSourceLegacy; }
    bool get_raisedByAnimator() { return eventSource == kSourceAnimator; }
    // The three log an error, and answer the stored value anyway, when the
    // event came from another source.
    System::Object* get_senderState();
    AnimatorStateInfo get_senderStateInfo();
    AnimatorClipInfo get_senderClipInfo();
    // The hash of the function name times 33 plus the bits of the time, in
    // wrapping 32-bit arithmetic; a null name raises NullReferenceException.
    int32_t ComputeHash();

    static void Register(Nakri::ImageBuilder& image);

    float time = 0.0f;
    System::String* functionName = nullptr;
    System::String* data = nullptr;
    Ref<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    int32_t eventSource = kSourceNone;
    // The legacy state that sent the event.
    System::Object* m_StateSender = nullptr;
    AnimatorStateInfo senderStateInfo;
    AnimatorClipInfo senderClipInfo;
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::AnimatorStateInfo);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::AnimatorClipInfo);
