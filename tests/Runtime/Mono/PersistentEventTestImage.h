#pragma once

// The script classes of the persistent-event tests, in "PersistentEvents.dll":
// listener targets whose methods record their calls, event classes of an int
// and of a string, and a script holding events.

#include "Managed/CorvaEngine/CorvaEvent.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <atomic>
#include <string>
#include <vector>

namespace EventTests
{
inline constexpr const char* kEventImageName = "PersistentEvents.dll";

// Every listener call, as "Method argument", in call order.
std::vector<std::string>& Calls();

class ReceiverBase : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ReceiverBase, CorvaEngine::MonoBehaviour)

public:
    // Non-public and declared here: found from a derived target.
    void Hidden();
};

class Receiver : public ReceiverBase
{
    NAKRI_CLASS(Receiver, ReceiverBase)

public:
    void OnPlain();
    void OnInt(int32_t value);
    void OnFloat(float value);
    void OnText(System::String* value);
    void OnFlag(bool value);
    void OnObject(CorvaEngine::Object* value);
    void OnTransform(CorvaEngine::Transform* value);
    // The only method of its name: takes any object, no primitive. The
    // last object it took stays in lastTaken (a static the collector sees).
    void TakesObject(System::Object* value);
    static inline System::Object* lastTaken = nullptr;
    void OnPair(System::String* first, System::String* second);
    void Throws();
    // Records the call stack it runs in: "OnIntFrames value depth D recorded
    // R innermost Name".
    void OnIntFrames(int32_t value);
    void OnIntThrows(int32_t value);
    // Wider than the int and float arguments: found for them, never bound.
    void OnLong(int64_t value);
    void OnDouble(double value);

    int32_t tag = 0;
};

class IntEvent : public CorvaEngine::Events::CorvaEvent<int32_t>
{
    NAKRI_CLASS(IntEvent, CorvaEngine::Events::CorvaEvent<int32_t>)
};

class TextEvent : public CorvaEngine::Events::CorvaEvent<System::String*>
{
    NAKRI_CLASS(TextEvent, CorvaEngine::Events::CorvaEvent<System::String*>)
};

using TwoTextEvent = CorvaEngine::Events::CorvaEvent<System::String*, System::String*>;
class PairEvent : public TwoTextEvent
{
    NAKRI_CLASS(PairEvent, TwoTextEvent)
};

// A script whose events are stored with it.
class EventHolder : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(EventHolder, CorvaEngine::MonoBehaviour)

public:
    CorvaEngine::Events::CorvaEvent<>* plain = nullptr;
    IntEvent* onInt = nullptr;
    TextEvent* onText = nullptr;
};

// A script made on a loading thread collects there, right after its
// allocation, as any allocation may: a collection from a thread the
// collector does not know aborts the process, so it collects only where the
// collector knows the thread, and counts the constructions off the main
// thread and those on a thread it did not know.
class LoadingProbe : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(LoadingProbe, CorvaEngine::MonoBehaviour)

public:
    LoadingProbe();

    static inline std::atomic<int32_t> offMainThread{0};
    static inline std::atomic<int32_t> onUnknownThread{0};

    int32_t mark = 0;
};

// The engine assembly's instances of the event classes of strings, which the
// test classes derive from.
void RegisterEventEngineClasses(Nakri::ImageBuilder& image);
void RegisterEventTestImage(Nakri::ImageBuilder& image);
} // namespace EventTests
