/*
 * Supplies the bodies and the runtime registration of the script classes that the event tests use
 * as targets. Each Receiver method and ReceiverBase::Hidden turns its call into one line of text
 * through Record, with Describe for references, and appends it to the vector behind Calls(), so a
 * whole sequence of calls is checked by comparing string lists. That vector is shared and is not
 * emptied here; its users clear it between raises. The two Register functions tie the C++ classes
 * to the names by which types, fields and methods are looked up. LoadingProbe stays out of the log
 * and keeps two counters.
 */
#include "tests/Runtime/Mono/PersistentEventTestImage.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Runtime/Services/Threads/Thread.h"

namespace EventTests
{
constinit Nakri::ClassInfo ReceiverBase::s_Class{Nakri::DescribeClass<ReceiverBase>("EventTests", "ReceiverBase")};
constinit Nakri::ClassInfo Receiver::s_Class{Nakri::DescribeClass<Receiver>("EventTests", "Receiver")};
constinit Nakri::ClassInfo IntEvent::s_Class{Nakri::DescribeClass<IntEvent>("EventTests", "IntEvent")};
constinit Nakri::ClassInfo TextEvent::s_Class{Nakri::DescribeClass<TextEvent>("EventTests", "TextEvent")};
constinit Nakri::ClassInfo PairEvent::s_Class{Nakri::DescribeClass<PairEvent>("EventTests", "PairEvent")};
constinit Nakri::ClassInfo EventHolder::s_Class{Nakri::DescribeClass<EventHolder>("EventTests", "EventHolder")};
constinit Nakri::ClassInfo LoadingProbe::s_Class{Nakri::DescribeClass<LoadingProbe>("EventTests", "LoadingProbe")};

LoadingProbe::LoadingProbe()
{
    if (CurrentThreadIsMainThread())
        return;
    // Counted before the registration check, so a construction on an unknown thread shows in both
    // counters, while one on a known loading thread shows in this one alone.
    offMainThread.fetch_add(1);
    if (GC_thread_is_registered() == 0)
    {
        onUnknownThread.fetch_add(1);
        return;
    }
    GC_gcollect();
}

std::vector<std::string>& Calls()
{
    // Built on the first call and kept until the process ends, so lines outlive the test that
    // wrote them unless they are cleared.
    static std::vector<std::string> calls;
    return calls;
}

namespace
{
std::string Describe(const System::Object* value)
{
    if (value == nullptr)
        return "null";
    // The quotes keep a string that spells null apart from a null reference: the first gives
    // 'null', the second null.
    if (const auto* text = Nakri::TryCast<System::String>(const_cast<System::Object*>(value)))
        return "'" + text->ToUtf8() + "'";
    // Reads the managed tag alone, so a receiver whose engine object is destroyed can still be
    // described, for example as receiver4.
    if (const auto* receiver = Nakri::TryCast<Receiver>(const_cast<System::Object*>(value)))
        return "receiver" + std::to_string(receiver->tag);
    return value->GetClass()->GetName();
}

void Record(const Receiver* self, const std::string& call)
{
    Calls().push_back(call + " @" + std::to_string(self->tag));
}
} // namespace

void ReceiverBase::Hidden()
{
    // Record needs the tag, which Receiver declares, so the cast holds only while each object this
    // runs on is a Receiver.
    Record(static_cast<const Receiver*>(this), "Hidden");
}
void Receiver::OnPlain()
{
    Record(this, "OnPlain");
}
void Receiver::OnInt(int32_t value)
{
    Record(this, "OnInt " + std::to_string(value));
}
void Receiver::OnLong(int64_t value)
{
    Record(this, "OnLong " + std::to_string(value));
}
void Receiver::OnDouble(double value)
{
    // std::to_string prints six decimals, so 2.5 is logged as 2.500000; expected strings must be
    // written that way.
    Record(this, "OnDouble " + std::to_string(value));
}
void Receiver::OnFloat(float value)
{
    Record(this, "OnFloat " + std::to_string(value));
}
void Receiver::OnText(System::String* value)
{
    Record(this, "OnText " + Describe(value));
}
void Receiver::OnFlag(bool value)
{
    Record(this, std::string("OnFlag ") + (value ? "true" : "false"));
}
void Receiver::OnObject(CorvaEngine::Object* value)
{
    Record(this, "OnObject " + Describe(value));
}
void Receiver::OnTransform(CorvaEngine::Transform* value)
{
    Record(this, "OnTransform " + Describe(value));
}
void Receiver::TakesObject(System::Object* value)
{
    lastTaken = value;
    Record(this, "TakesObject " + Describe(value));
}
void Receiver::OnPair(System::String* first, System::String* second)
{
    Record(this, "OnPair " + Describe(first) + " " + Describe(second));
}
void Receiver::Throws()
{
    // Logged before raising, so the log proves that the listener was entered although it never
    // returns normally.
    Record(this, "Throws");
    Nakri::RaiseInvalidOperationException("listener failed");
}

void Receiver::OnIntFrames(int32_t value)
{
    // The recorded frames and the depth are separate figures: with 257 frames entered and 256
    // recorded, the last recorded one is the caller's and not this method's.
    const std::vector<const Nakri::MethodInfo*> recorded = Nakri::CallStack::GetEnteredMethods();
    Record(this, "OnIntFrames " + std::to_string(value) + " depth " + std::to_string(Nakri::CallStack::GetDepth()) +
                     " recorded " + std::to_string(recorded.size()) + " innermost " +
                     (recorded.empty() ? "none" : recorded.back()->GetName()));
}
void Receiver::OnIntThrows(int32_t value)
{
    Record(this, "OnIntThrows " + std::to_string(value));
    Nakri::RaiseInvalidOperationException("listener failed");
}

void RegisterEventEngineClasses(Nakri::ImageBuilder& image)
{
    CorvaEngine::Events::RegisterCorvaEvent<System::String*>(image);
    CorvaEngine::Events::RegisterCorvaEvent<System::String*, System::String*>(image);
}

void RegisterEventTestImage(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    constexpr uint32_t kSerializable = kTypePublic | kTypeSerializable;
    // Registered on the base class alone, so a lookup that starts at Receiver has to walk up to
    // find it.
    image.Class<ReceiverBase>().TypeAttributes(kTypePublic).Method<&ReceiverBase::Hidden>("Hidden", kMethodPrivate);
    // Stored listeners refer to these methods by the strings given here, so a changed string has
    // to be changed in the tests as well.
    image.Class<Receiver>()
        .TypeAttributes(kTypePublic)
        .Field("tag", &Receiver::tag)
        .Method<&Receiver::OnPlain>("OnPlain")
        .Method<&Receiver::OnInt>("OnInt")
        .Method<&Receiver::OnFloat>("OnFloat")
        .Method<&Receiver::OnText>("OnText")
        .Method<&Receiver::OnFlag>("OnFlag")
        .Method<&Receiver::OnObject>("OnObject")
        .Method<&Receiver::OnTransform>("OnTransform")
        .Method<&Receiver::TakesObject>("TakesObject")
        .Method<&Receiver::OnPair>("OnPair")
        .Method<&Receiver::Throws>("Throws")
        .Method<&Receiver::OnIntFrames>("OnIntFrames")
        .Method<&Receiver::OnIntThrows>("OnIntThrows")
        .Method<&Receiver::OnLong>("OnLong")
        .Method<&Receiver::OnDouble>("OnDouble");
    image.Class<IntEvent>().TypeAttributes(kSerializable);
    image.Class<TextEvent>().TypeAttributes(kSerializable);
    image.Class<PairEvent>().TypeAttributes(kSerializable);
    image.Class<EventHolder>()
        .TypeAttributes(kTypePublic)
        .Field("plain", &EventHolder::plain)
        .Field("onInt", &EventHolder::onInt)
        .Field("onText", &EventHolder::onText);
    image.Class<LoadingProbe>().TypeAttributes(kTypePublic).Field("mark", &LoadingProbe::mark);
}
} // namespace EventTests
