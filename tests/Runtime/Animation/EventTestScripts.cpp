/*
 * Gives the event tests receivers whose methods write what reached them into process-wide lists.
 * Most methods of EventReceiver format their argument and pass it to Record, which appends to
 * Calls() and then hands the receiver to the function in Action(), so a test can step in while an
 * event is being delivered. TakesEvent also keeps a copy of the event in SeenEvents(). The lists
 * and the action are shared by all receivers and keep their content between calls.
 * RegisterEventScriptImage describes the classes to the managed runtime under their script names.
 */
#include "tests/Runtime/Animation/EventTestScripts.h"

#include "tests/Runtime/Animation/BehaviourTestScripts.h"

#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdio>

// Stands outside AnimationTests because a specialization of a Nakri template must be defined in a
// namespace that encloses Nakri. As with the class descriptions below, constinit makes the
// compiler reject any initializer that would have to run at startup.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<AnimationTests::Gait>::s_Class{
    Nakri::DescribeEnum<AnimationTests::Gait>("AnimationTests", "Gait")};

namespace AnimationTests
{
constinit Nakri::ClassInfo EventReceiver::s_Class{
    Nakri::DescribeClass<EventReceiver>("AnimationTests", "EventReceiver")};
constinit Nakri::ClassInfo OtherReceiver::s_Class{
    Nakri::DescribeClass<OtherReceiver>("AnimationTests", "OtherReceiver")};
constinit Nakri::ClassInfo DerivedReceiver::s_Class{
    Nakri::DescribeClass<DerivedReceiver>("AnimationTests", "DerivedReceiver")};
constinit Nakri::ClassInfo AnimatorCallbackReceiver::s_Class{
    Nakri::DescribeClass<AnimatorCallbackReceiver>("AnimationTests", "AnimatorCallbackReceiver")};
constinit Nakri::ClassInfo SharedReceiver::s_Class{
    Nakri::DescribeClass<SharedReceiver>("AnimationTests", "SharedReceiver")};

namespace
{
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// The second step is recorded only if the coroutine is resumed after its yield. The frame holds
// self as a plain pointer, so the receiver must still exist at that point.
Nakri::ScriptCoroutine RoutineSteps(EventReceiver* self)
{
    self->Record("Routine step 0");
    co_yield nullptr;
    self->Record("Routine step 1");
}
} // namespace

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

std::vector<SeenEvent>& SeenEvents()
{
    static std::vector<SeenEvent> seen;
    return seen;
}

// Starts as an empty function, which Record tests for before calling.
std::function<void(EventReceiver&)>& Action()
{
    static std::function<void(EventReceiver&)> action;
    return action;
}

// A receiver with label 2 turns "NoArgs" into "2:NoArgs". The entry is appended before the action
// runs, so the action finds its own call at the end of the list. An action that calls a recording
// method enters Record again, and with it itself.
void EventReceiver::Record(const std::string& call)
{
    Calls().push_back(std::to_string(label) + ":" + call);
    if (Action())
        Action()(*this);
}

void EventReceiver::NoArgs()
{
    Record("NoArgs");
}
void EventReceiver::TakesFloat(float value)
{
    Record("TakesFloat " + Number(value));
}
void EventReceiver::TakesInt(int32_t value)
{
    Record("TakesInt " + std::to_string(value));
}
void EventReceiver::TakesEnum(Gait value)
{
    // Written as a number, so Gait::Run gives "TakesEnum 3" and a value without an enumerator
    // still shows.
    Record("TakesEnum " + std::to_string(int32_t(value)));
}
void EventReceiver::TakesString(System::String* value)
{
    Record(std::string("TakesString ") + (value != nullptr ? ScriptingStringToCoreString(value).c_str() : "null"));
}
void EventReceiver::TakesEvent(CorvaEngine::AnimationEvent* value)
{
    // Value-initialized, so a null event leaves zeros, empty strings and a null object in the
    // entry.
    SeenEvent seen{};
    seen.object = value;
    if (value != nullptr)
    {
        seen.time = value->time;
        seen.functionName = ScriptingStringToCoreString(value->functionName).c_str();
        seen.data = ScriptingStringToCoreString(value->data).c_str();
        seen.objectReference = value->objectReferenceParameter.Get();
        seen.floatParameter = value->floatParameter;
        seen.intParameter = value->intParameter;
        seen.messageOptions = value->messageOptions;
        seen.eventSource = value->eventSource;
        seen.stateSender = value->m_StateSender;
        seen.stateInfo = value->senderStateInfo;
        seen.clipInfo = value->senderClipInfo;
    }
    // Stored before Record, so the action can already read this event as the last entry.
    SeenEvents().push_back(seen);
    Record("TakesEvent");
}
void EventReceiver::TakesObject(CorvaEngine::Object* value)
{
    Record(std::string("TakesObject ") + (value != nullptr ? value->GetClass()->GetName() : "null"));
}
void EventReceiver::TakesTransform(CorvaEngine::Transform* value)
{
    Record(std::string("TakesTransform ") + (value != nullptr ? "transform" : "null"));
}
void EventReceiver::TakesReceiver(EventReceiver* value)
{
    // The number at the end is the argument's label, not this receiver's: receiver 1 given
    // receiver 2 writes "1:TakesReceiver 2".
    Record("TakesReceiver " + (value != nullptr ? std::to_string(value->label) : std::string("null")));
}
void EventReceiver::TakesBool(bool value)
{
    Record(std::string("TakesBool ") + (value ? "true" : "false"));
}
void EventReceiver::TwoArgs(int32_t, int32_t)
{
    Record("TwoArgs");
}
void EventReceiver::Raise()
{
    // Recorded before raising, so the list shows that the method was reached although it does not
    // return normally.
    Record("Raise");
    Nakri::RaiseInvalidOperationException("the event handler failed");
}
void EventReceiver::RecordFlags()
{
    // The flags are read while the text is built, before the action can run.
    Record("RecordFlags " + std::to_string(GetCallbackRestrictionFlags()));
}
System::Collections::IEnumerator* EventReceiver::Routine()
{
    Record("Routine");
    return RoutineSteps(this);
}

// Does not go through Record, so no action runs. "Other." tells the entry from one an
// EventReceiver with the same label would write.
void OtherReceiver::NoArgs()
{
    Calls().push_back(std::to_string(label) + ":Other.NoArgs");
}

// Recorded without the test's action: animation writes are no events.
void EventReceiver::OnDidApplyAnimationProperties()
{
    Calls().push_back(std::to_string(label) + ":OnDidApplyAnimationProperties");
}

void OtherReceiver::OnDidApplyAnimationProperties()
{
    Calls().push_back(std::to_string(label) + ":Other.OnDidApplyAnimationProperties");
}

void AnimatorCallbackReceiver::OnAnimatorMove()
{
    Record("OnAnimatorMove");
}

void AnimatorCallbackReceiver::OnAnimatorIK(int32_t layer)
{
    Record("OnAnimatorIK " + std::to_string(layer));
}

void RegisterEventScriptImage(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    using Nakri::kTypePublic;
    image.Class<Gait>().TypeAttributes(kTypePublic);
    // The quoted names are separate from the member pointers, so renaming a C++ member does not
    // change the name scripts see. The private flags apply to the managed description only; the
    // C++ members are public.
    image.Class<EventReceiver>()
        .TypeAttributes(kTypePublic)
        .Field("label", &EventReceiver::label, Nakri::kFieldPublic)
        .Field("alpha", &EventReceiver::alpha, Nakri::kFieldPublic)
        .Field("shown", &EventReceiver::shown, Nakri::kFieldPublic)
        .Method<&EventReceiver::NoArgs>("NoArgs", kMethodPrivate)
        .Method<&EventReceiver::TakesFloat>("TakesFloat")
        .Method<&EventReceiver::TakesInt>("TakesInt")
        .Method<&EventReceiver::TakesEnum>("TakesEnum")
        .Method<&EventReceiver::TakesString>("TakesString")
        .Method<&EventReceiver::TakesEvent>("TakesEvent")
        .Method<&EventReceiver::TakesObject>("TakesObject")
        .Method<&EventReceiver::TakesTransform>("TakesTransform")
        .Method<&EventReceiver::TakesReceiver>("TakesReceiver")
        .Method<&EventReceiver::TakesBool>("TakesBool")
        .Method<&EventReceiver::TwoArgs>("TwoArgs")
        .Method<&EventReceiver::Raise>("Raise")
        .Method<&EventReceiver::RecordFlags>("RecordFlags")
        .Method<&EventReceiver::Routine>("Routine")
        .Method<&EventReceiver::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties", kMethodPrivate);
    image.Class<OtherReceiver>()
        .TypeAttributes(kTypePublic)
        .Field("label", &OtherReceiver::label, Nakri::kFieldPublic)
        .Field("weight", &OtherReceiver::weight, Nakri::kFieldPublic)
        .Field("target", &OtherReceiver::target, Nakri::kFieldPublic)
        .Field("peer", &OtherReceiver::peer, Nakri::kFieldPublic)
        .Method<&OtherReceiver::NoArgs>("NoArgs")
        .Method<&OtherReceiver::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties", kMethodPrivate);
    // Declares no members, so whatever is found on this class comes from EventReceiver.
    image.Class<DerivedReceiver>().TypeAttributes(kTypePublic);
    image.Class<AnimatorCallbackReceiver>()
        .TypeAttributes(kTypePublic)
        .Method<&AnimatorCallbackReceiver::OnAnimatorMove>("OnAnimatorMove", kMethodPrivate)
        .Method<&AnimatorCallbackReceiver::OnAnimatorIK>("OnAnimatorIK", kMethodPrivate);
    image.Class<SharedReceiver>()
        .TypeAttributes(kTypePublic)
        .ClassAttribute<CorvaEngine::SharedBetweenAnimatorsAttribute>();
    RegisterBehaviourScripts(image);
}
} // namespace AnimationTests
