#pragma once

// The playable that runs an animator controller in a graph.

#include "Managed/CorvaEngine/PlayableHandle.h"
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
// A layer's running transition, filled whole by the native side.
struct AnimatorTransitionInfo
{
    int32_t m_FullPath = 0;
    int32_t m_UserName = 0;
    int32_t m_Name = 0;
    float m_NormalizedTime = 0.0f;
    bool m_AnyState = false;
    int32_t m_TransitionType = 0;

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
struct AnimatorControllerPlayable
{
    Playables::PlayableHandle m_Handle;

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(AnimatorControllerPlayable) == sizeof(Playables::PlayableHandle), "a playable is its handle");
} // namespace Animations
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Animations::AnimatorControllerPlayable);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::AnimatorTransitionInfo);
