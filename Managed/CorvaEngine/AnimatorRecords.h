#pragma once

// What an animator reports of its transitions and controller parameters.

#include "Platform/ManagedRuntime/Object.h"

#include <cstddef>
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
// A layer's transition, filled whole by the native side.
struct AnimatorTransitionInfo
{
    // Bits of transitionType.
    static constexpr int32_t kEntryTransition = 2;
    static constexpr int32_t kExitTransition = 4;

    int32_t fullPathHash = 0;
    int32_t customNameHash = 0;
    int32_t transitionNameHash = 0;
    float normalizedTime = 0.0f;
    bool fromAnyState = false;
    int32_t transitionType = 0;

    // Against the transition's name, then its full path; the name is hashed
    // for each comparison.
    bool MatchesName(System::String* name) const;
    bool MatchesCustomName(System::String* name) const;
    int32_t get_fullPathHash() const { return fullPathHash; }
    int32_t get_customNameHash() const { return customNameHash; }
    int32_t get_transitionNameHash() const { return transitionNameHash; }
    float get_normalizedTime() const { return normalizedTime; }
    bool get_anyState() const { return fromAnyState; }
    bool get_isEntryTransition() const { return (transitionType & kEntryTransition) != 0; }
    bool get_isExitTransition() const { return (transitionType & kExitTransition) != 0; }

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(offsetof(AnimatorTransitionInfo, fromAnyState) == 16 &&
                  offsetof(AnimatorTransitionInfo, transitionType) == 20,
              "the native side fills the record whole");

// One parameter of a controller, as the native side fills it.
class AnimatorControllerParameter : public System::Object
{
    NAKRI_CLASS(AnimatorControllerParameter, System::Object)

public:
    System::String* m_Name = nullptr;
    int32_t m_Type = 0;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;

    System::String* get_name() const { return m_Name; }
    int32_t get_type() const { return m_Type; }
    float get_defaultFloat() const { return m_DefaultFloat; }
    int32_t get_defaultInt() const { return m_DefaultInt; }
    bool get_defaultBool() const { return m_DefaultBool; }
    // Equal only to an AnimatorControllerParameter of exactly this class with
    // the same name (two nulls equal), type and defaults; NaN floats differ.
    bool Equals(System::Object* other);
    // The name's hash; a null name raises NullReferenceException.
    int32_t GetHashCode();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::AnimatorTransitionInfo);
