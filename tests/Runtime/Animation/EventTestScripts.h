#pragma once

// The script classes of the animation event tests, in
// "AnimationScripts.dll". Each method appends "<label>:<method>[ <argument>]"
// to the call list, <label> being the instance's label field, then runs the
// test's action, if one is set.

#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace AnimationTests
{
inline constexpr const char* kEventScriptImageName = "AnimationScripts.dll";

enum class Gait : int32_t
{
    Walk = 0,
    Run = 3,
};

std::vector<std::string>& Calls();

// What a method taking the event object saw, copied out of the managed object.
struct SeenEvent
{
    const void* object;
    float time;
    std::string functionName;
    std::string data;
    const void* objectReference;
    float floatParameter;
    int32_t intParameter;
    int32_t messageOptions;
    int32_t eventSource;
    const void* stateSender;
    CorvaEngine::AnimatorStateInfo stateInfo;
    CorvaEngine::AnimatorClipInfo clipInfo;
};
std::vector<SeenEvent>& SeenEvents();

class EventReceiver;
// Run after the call is recorded; reset by each test.
std::function<void(EventReceiver&)>& Action();

class EventReceiver : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(EventReceiver, CorvaEngine::MonoBehaviour)

public:
    void NoArgs();
    void TakesFloat(float value);
    void TakesInt(int32_t value);
    void TakesEnum(Gait value);
    void TakesString(System::String* value);
    void TakesEvent(CorvaEngine::AnimationEvent* value);
    void TakesObject(CorvaEngine::Object* value);
    void TakesTransform(CorvaEngine::Transform* value);
    void TakesReceiver(EventReceiver* value);
    void TakesBool(bool value);
    void TwoArgs(int32_t a, int32_t b);
    void Raise();
    void RecordFlags();
    System::Collections::IEnumerator* Routine();
    void OnDidApplyAnimationProperties();

    void Record(const std::string& call);

    int32_t label = 0;
    // Fields that clips animate.
    float alpha = 0.0f;
    bool shown = false;
};

class OtherReceiver : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(OtherReceiver, CorvaEngine::MonoBehaviour)

public:
    void NoArgs();
    void OnDidApplyAnimationProperties();

    int32_t label = 0;
    float weight = 0.0f;
    // References a clip may switch.
    CorvaEngine::Transform* target = nullptr;
    OtherReceiver* peer = nullptr;
};

// A script class marked for sharing between animators.
class SharedReceiver : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(SharedReceiver, CorvaEngine::MonoBehaviour)
};

class DerivedReceiver : public EventReceiver
{
    NAKRI_CLASS(DerivedReceiver, EventReceiver)
};

// The animator's script callbacks, recorded with the test's action.
class AnimatorCallbackReceiver : public EventReceiver
{
    NAKRI_CLASS(AnimatorCallbackReceiver, EventReceiver)

public:
    void OnAnimatorMove();
    void OnAnimatorIK(int32_t layer);
};

void RegisterEventScriptImage(Nakri::ImageBuilder& image);
// The scripting runtime with the engine image and the image above, once per
// test program.
void EnsureAnimationScriptingStarted();
} // namespace AnimationTests

NAKRI_DECLARE_VALUE_TYPE(AnimationTests::Gait);
