/*
 * Connects the managed animation classes to the engine and describes them to the runtime. The
 * clip, state and component methods pass the object and its arguments on to an internal call
 * identified by a name string, and keep no playback data themselves. Enumeration has its own
 * logic: an enumerator holds its component and an index, and asks the component for the count and
 * the state as it goes. The Register functions add the classes, their members and two enums to the
 * image being built.
 */
#include "Managed/CorvaEngine/Animation.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

// These definitions stand outside CorvaEngine because C++ allows a specialization of a Nakri
// template's member only in a namespace that encloses the template.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::WrapMode>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::WrapMode>("CorvaEngine", "WrapMode")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::PlayMode>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::PlayMode>("CorvaEngine", "PlayMode")};

namespace CorvaEngine
{
constinit Nakri::ClassInfo AnimationClip::s_Class{Nakri::DescribeClass<AnimationClip>("CorvaEngine", "AnimationClip")};
constinit Nakri::ClassInfo AnimationState::s_Class{
    Nakri::DescribeClass<AnimationState>("CorvaEngine", "AnimationState")};
constinit Nakri::ClassInfo Animation::s_Class{Nakri::DescribeClass<Animation>("CorvaEngine", "Animation")};
constinit Nakri::ClassInfo Animation::StateEnumerator::s_Class{
    Nakri::DescribeClass<Animation::StateEnumerator>("CorvaEngine", "StateEnumerator")};

void AnimationClip::Register(Nakri::ImageBuilder& image)
{
    image.Class<AnimationClip>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}

void AnimationState::set_wrapMode(WrapMode value)
{
    // The call object is a function-local static shared by all callers, and constinit makes its
    // initialization constant, so no guard is needed on each call. The string names the engine
    // function to reach and has to change together with it.
    static constinit InternalMethodCall<void(AnimationState*, WrapMode)> call(
        "CorvaEngine.AnimationState::set_wrapMode");
    call(this, value);
}

float AnimationState::get_normalizedTime()
{
    static constinit InternalMethodCall<float(AnimationState*)> call("CorvaEngine.AnimationState::get_normalizedTime");
    return call(this);
}

void AnimationState::set_normalizedTime(float value)
{
    static constinit InternalMethodCall<void(AnimationState*, float)> call(
        "CorvaEngine.AnimationState::set_normalizedTime");
    call(this, value);
}

void AnimationState::Register(Nakri::ImageBuilder& image)
{
    // Once and Clamp are both 1, so these two names register the same value, and the engine cannot
    // tell which one a script chose.
    image.Class<WrapMode>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Default", &ValueRules::kEnumConstant<WrapMode::Default>)
        .StaticField("Once", &ValueRules::kEnumConstant<WrapMode::Once>)
        .StaticField("Clamp", &ValueRules::kEnumConstant<WrapMode::Clamp>)
        .StaticField("Loop", &ValueRules::kEnumConstant<WrapMode::Loop>)
        .StaticField("PingPong", &ValueRules::kEnumConstant<WrapMode::PingPong>)
        .StaticField("ClampForever", &ValueRules::kEnumConstant<WrapMode::ClampForever>);
    image.Class<AnimationState>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&AnimationState::set_wrapMode>("set_wrapMode")
        .Method<&AnimationState::get_normalizedTime>("get_normalizedTime")
        .Method<&AnimationState::set_normalizedTime>("set_normalizedTime");
}

AnimationClip* Animation::get_clip()
{
    static constinit InternalMethodCall<AnimationClip*(Animation*)> call("CorvaEngine.Animation::get_clip");
    return call(this);
}

void Animation::set_clip(AnimationClip* value)
{
    static constinit InternalMethodCall<void(Animation*, AnimationClip*)> call("CorvaEngine.Animation::set_clip");
    call(this, value);
}

void Animation::INTERNAL_CALL_Stop(Animation* self)
{
    // This function is static and takes the component as an explicit argument; Stop is the public
    // way in and passes this.
    static constinit InternalCall<void(Animation*)> call("CorvaEngine.Animation::INTERNAL_CALL_Stop");
    call(self);
}

bool Animation::Play(System::String* animation, PlayMode mode)
{
    static constinit InternalMethodCall<ScriptingBool(Animation*, System::String*, PlayMode)> call(
        "CorvaEngine.Animation::Play");
    // The engine's answer arrives as a ScriptingBool, which IsTrue turns into a bool. Play with a
    // name alone ends here too, with StopSameLayer.
    return call(this, animation, mode).IsTrue();
}

void Animation::AddClip(AnimationClip* clip, System::String* newName, int32_t firstFrame, int32_t lastFrame,
                        bool addLoopFrame)
{
    static constinit InternalMethodCall<void(Animation*, AnimationClip*, System::String*, int32_t, int32_t,
                                             ScriptingBool)>
        call("CorvaEngine.Animation::AddClip");
    // The shorter overloads end here. Adding a whole clip sends INT_MIN and INT_MAX as the frame
    // range, and both shorter forms send false for addLoopFrame.
    call(this, clip, newName, firstFrame, lastFrame, addLoopFrame);
}

void Animation::RemoveClip(AnimationClip* clip)
{
    static constinit InternalMethodCall<void(Animation*, AnimationClip*)> call("CorvaEngine.Animation::RemoveClip");
    call(this, clip);
}

AnimationState* Animation::GetState(System::String* name)
{
    static constinit InternalMethodCall<AnimationState*(Animation*, System::String*)> call(
        "CorvaEngine.Animation::GetState");
    return call(this, name);
}

AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    static constinit InternalMethodCall<AnimationState*(Animation*, int32_t)> call(
        "CorvaEngine.Animation::GetStateAtIndex");
    // The index goes on unchecked; the out of bounds error comes from the engine call.
    return call(this, index);
}

int32_t Animation::GetStateCount()
{
    static constinit InternalMethodCall<int32_t(Animation*)> call("CorvaEngine.Animation::GetStateCount");
    return call(this);
}

Animation::StateEnumerator* Animation::GetEnumerator()
{
    auto* enumerator = static_cast<StateEnumerator*>(StateEnumerator::StaticClass()->New());
    if (enumerator == nullptr)
        Nakri::Raise(nullptr);
    // Only the owner is set here; MoveNext counts on index being -1 in a new enumerator. Each call
    // gives a separate enumerator, so nested loops over one component do not disturb each other.
    enumerator->owner = this;
    return enumerator;
}

bool Animation::StateEnumerator::MoveNext()
{
    if (owner == nullptr)
        Nakri::RaiseNullReferenceException();
    // The count is read before the index moves, so the position is unchanged if that call raises.
    const int32_t count = owner->GetStateCount();
    ++index;
    // With two states the index goes 0, 1, 2 and the results are true, true, false. As the count
    // is fresh, a state added during the loop can still be reached. Calls after the end keep
    // raising the index until Reset.
    return index < count;
}

System::Object* Animation::StateEnumerator::get_Current()
{
    if (owner == nullptr)
        Nakri::RaiseNullReferenceException();
    // Meaningful only after a MoveNext that returned true. Before the first step the index is -1,
    // and after the end it lies past the last state; GetStateAtIndex raises for both.
    return owner->GetStateAtIndex(index);
}

void Animation::StateEnumerator::Register(Nakri::ClassBuilder<StateEnumerator> c)
{
    c.TypeAttributes(Nakri::kTypeSealed)
        .NestedIn(Animation::StaticClass())
        .Field("owner", &StateEnumerator::owner, Nakri::kFieldPrivate)
        .Field("index", &StateEnumerator::index, Nakri::kFieldPrivate)
        .Method<&StateEnumerator::get_Current>("get_Current", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&StateEnumerator::MoveNext>("MoveNext", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&StateEnumerator::Reset>("Reset", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

void Animation::Register(Nakri::ImageBuilder& image)
{
    using PlayWithMode = bool (Animation::*)(System::String*, PlayMode);
    using PlayName = bool (Animation::*)(System::String*);
    using AddWhole = void (Animation::*)(AnimationClip*, System::String*);
    using AddFrames = void (Animation::*)(AnimationClip*, System::String*, int32_t, int32_t);
    using AddRange = void (Animation::*)(AnimationClip*, System::String*, int32_t, int32_t, bool);
    image.Class<PlayMode>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("StopSameLayer", &ValueRules::kEnumConstant<PlayMode::StopSameLayer>)
        .StaticField("StopAll", &ValueRules::kEnumConstant<PlayMode::StopAll>);
    // Play and AddClip are overloaded, so each entry needs a static_cast to one of the aliases
    // above; a bare &Animation::Play would be ambiguous. The overloads share a registered name and
    // differ in their parameters.
    image.Class<Animation>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Animation::get_clip>("get_clip")
        .Method<&Animation::set_clip>("set_clip")
        .Method<&Animation::Stop>("Stop")
        .Method<&Animation::INTERNAL_CALL_Stop>("INTERNAL_CALL_Stop", Nakri::kMethodPrivate)
        .Method<&Animation::get_Item>("get_Item")
        .Method<static_cast<PlayWithMode>(&Animation::Play)>("Play")
        .Method<static_cast<PlayName>(&Animation::Play)>("Play")
        .Method<static_cast<AddWhole>(&Animation::AddClip)>("AddClip")
        .Method<static_cast<AddFrames>(&Animation::AddClip)>("AddClip")
        .Method<static_cast<AddRange>(&Animation::AddClip)>("AddClip")
        .Method<&Animation::RemoveClip>("RemoveClip")
        .Method<&Animation::GetEnumerator>("GetEnumerator")
        .Method<&Animation::GetState>("GetState")
        .Method<&Animation::GetStateAtIndex>("GetStateAtIndex")
        .Method<&Animation::GetStateCount>("GetStateCount");
    // The nested enumerator takes a class builder instead of the image, so its entry is opened
    // here and filled in by its own Register.
    Animation::StateEnumerator::Register(image.Class<Animation::StateEnumerator>());
}
} // namespace CorvaEngine
