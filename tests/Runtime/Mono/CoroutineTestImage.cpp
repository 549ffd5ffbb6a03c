/*
 * Defines the script classes and iterator bodies that the coroutine tests run, and registers them
 * so that the engine can find their methods by name. All of them report through Record, which
 * appends to the event list shared with the script-component tests and then runs any action the
 * test has registered for that event. A test can therefore stop or destroy things from inside a
 * chosen step. Runner's iterator methods hand out the coroutines defined above them, whose bodies
 * run only when they are stepped.
 */
#include "tests/Runtime/Mono/CoroutineTestImage.h"

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestImage.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdio>

namespace CoroutineTests
{
// With constinit the class descriptions are constant-initialized, so they are ready before any
// dynamic initializer could use them.
constinit Nakri::ClassInfo Runner::s_Class{Nakri::DescribeClass<Runner>("Tests", "Runner")};
constinit Nakri::ClassInfo Countdown::s_Class{Nakri::DescribeClass<Countdown>("Tests", "Countdown")};

namespace
{
// Runs the action registered under the event's first word, if any.
void Record(const std::string& event)
{
    // Stored before the action runs, so the event is on the list even if the action destroys the
    // object that recorded it.
    ScriptBehaviourTests::Events().push_back(event);
    // "kill 0" looks up "kill". An event without a space, such as "Ping", is looked up whole,
    // because find then returns npos and substr takes everything.
    const auto found = ScriptBehaviourTests::Actions().find(event.substr(0, event.find(' ')));
    if (found == ScriptBehaviourTests::Actions().end())
        return;
    // Copied out of the map first, because an action may erase or replace its own entry while it
    // runs.
    const ScriptBehaviourTests::ScriptAction action = found->second;
    // Actions started here get a null behaviour, so they have to capture whatever they work on.
    action(nullptr);
}

std::string Number(double value)
{
    // With %g a whole number loses its decimals, so 2.0 is recorded as "2" and 1.5 as "1.5".
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

Nakri::ScriptCoroutine RecordTwice()
{
    Record("Twice 0");
    co_yield nullptr;
    Record("Twice 1");
    co_yield nullptr;
    Record("Twice end");
}

Nakri::ScriptCoroutine RaiseAtOnce()
{
    Record("RaisesAtOnce");
    Nakri::RaiseInvalidOperationException("step failed");
    // Not reached, but it makes the function a coroutine: the exception then comes out of the
    // first step and not out of the call that creates the iterator.
    co_return;
}

Nakri::ScriptCoroutine WaitForNested()
{
    // Yields the iterator itself, not a started coroutine, so whoever steps this one has to start
    // and await the nested one.
    co_yield static_cast<System::Collections::IEnumerator*>(RecordTwice());
    Record("Nested end");
}

Nakri::ScriptCoroutine EndAtOnce()
{
    Record("Empty");
    co_return;
}
} // namespace

// The coroutine keeps just the label's pointer, so the text must live until the last step, as a
// string literal does. An empty array gives no yield and only the "end" event.
Nakri::ScriptCoroutine YieldEach(const char* label, Nakri::Array<System::Object*>* values)
{
    for (int32_t i = 0; i < values->GetLength(); ++i)
    {
        Record(std::string(label) + " " + std::to_string(i));
        co_yield (*values)[i];
    }
    Record(std::string(label) + " end");
}

Countdown* Countdown::New(int32_t polls)
{
    Countdown* countdown = static_cast<Countdown*>(StaticClass()->New());
    countdown->remaining = polls;
    return countdown;
}

bool Countdown::get_isStillWaiting()
{
    Record("Countdown " + std::to_string(remaining));
    // The old value is tested and then lowered. New(2) answers true at 2, true at 1 and false at
    // 0, which makes three polls.
    return remaining-- > 0;
}

void Runner::Ping()
{
    Record("Ping");
}
void Runner::Reset()
{
    Record("Reset");
}
void Runner::StaticPing()
{
    Record("StaticPing");
}
void Runner::TakesFloat(float value)
{
    Record("TakesFloat " + Number(value));
}
void Runner::TakesDouble(double value)
{
    Record("TakesDouble " + Number(value));
}
void Runner::TakesInt(int32_t value)
{
    Record("TakesInt " + std::to_string(value));
}
void Runner::TakesByte(uint8_t value)
{
    // std::to_string takes the byte as an int, so the event shows a number and not a character.
    Record("TakesByte " + std::to_string(value));
}
void Runner::TakesString(System::String* value)
{
    Record(std::string("TakesString ") + ScriptingStringToCoreString(value).c_str());
}
void Runner::TakesVector(CorvaEngine::Vector3 value)
{
    Record("TakesVector " + Number(value.x) + "," + Number(value.y) + "," + Number(value.z));
}
void Runner::TakesObject(System::Object* value)
{
    Record(std::string("TakesObject ") + (value != nullptr ? value->GetClass()->GetName() : "null"));
}
void Runner::TakesRunner(Runner* value)
{
    Record(std::string("TakesRunner ") + (value == this ? "self" : "other"));
}
void Runner::TwoArgs(int32_t, int32_t)
{
    Record("TwoArgs");
}
void Runner::Raise()
{
    Record("Raise");
    Nakri::RaiseInvalidOperationException("script failed");
}
void Runner::DestroySelf()
{
    Record("DestroySelf");
    // Comes last: after it the component is gone, and nothing here touches the object again.
    DestroyObjectChecked(GetCachedNativePointer(this));
}
System::Collections::IEnumerator* Runner::Routine()
{
    return RecordTwice();
}
System::Collections::IEnumerator* Runner::RoutineWith(System::Object* value)
{
    // Recorded by the call itself, before the iterator takes its first step, unlike the events of
    // the coroutine it returns.
    Record(std::string("RoutineWith ") + (value != nullptr ? value->GetClass()->GetName() : "null"));
    return RecordTwice();
}
System::Collections::IEnumerator* Runner::Twice()
{
    return RecordTwice();
}
System::Collections::IEnumerator* Runner::RaisesAtOnce()
{
    return RaiseAtOnce();
}
System::Collections::IEnumerator* Runner::Empty()
{
    return EndAtOnce();
}
System::Collections::IEnumerator* Runner::Nested()
{
    return WaitForNested();
}

void RegisterCoroutineImage(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    using Nakri::kTypePublic;
    image.Class<Countdown>()
        .TypeAttributes(kTypePublic)
        .Method<&Countdown::get_isStillWaiting>("get_isStillWaiting", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    // Ping is public in C++ but registered as private, so by-name calls can be tried on a method
    // that scripts see as private.
    image.Class<Runner>()
        .TypeAttributes(kTypePublic)
        .Method<&Runner::Ping>("Ping", kMethodPrivate)
        .Method<&Runner::Reset>("Reset")
        .Method<&Runner::StaticPing>("StaticPing")
        .Method<&Runner::TakesFloat>("TakesFloat")
        .Method<&Runner::TakesDouble>("TakesDouble")
        .Method<&Runner::TakesInt>("TakesInt")
        .Method<&Runner::TakesByte>("TakesByte")
        .Method<&Runner::TakesString>("TakesString")
        .Method<&Runner::TakesVector>("TakesVector")
        .Method<&Runner::TakesObject>("TakesObject")
        .Method<&Runner::TakesRunner>("TakesRunner")
        .Method<&Runner::TwoArgs>("TwoArgs")
        .Method<&Runner::Raise>("Raise")
        .Method<&Runner::DestroySelf>("DestroySelf")
        .Method<&Runner::Routine>("Routine")
        .Method<&Runner::RoutineWith>("RoutineWith")
        .Method<&Runner::Twice>("Twice")
        .Method<&Runner::RaisesAtOnce>("RaisesAtOnce")
        .Method<&Runner::Empty>("Empty")
        .Method<&Runner::Nested>("Nested");
}
} // namespace CoroutineTests
