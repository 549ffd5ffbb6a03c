#pragma once

// The script classes of the coroutine and call-by-name tests, in
// "CoroutineScripts.dll". Each records what it does in the shared event list
// of the script-component tests.

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <functional>
#include <string>

namespace CoroutineTests
{
inline constexpr const char* kCoroutineImageName = "CoroutineScripts.dll";

void RegisterCoroutineImage(Nakri::ImageBuilder& image);

// Yields each value of the array in turn, recording "<label> <i>" before
// each yield and "<label> end" when it returns.
Nakri::ScriptCoroutine YieldEach(const char* label, Nakri::Array<System::Object*>* values);

// A wait object that waits while its count of remaining polls is positive.
class Countdown : public CorvaEngine::CustomWaitObject
{
    NAKRI_CLASS(Countdown, CorvaEngine::CustomWaitObject)

public:
    static Countdown* New(int32_t polls);
    bool get_isStillWaiting() override;

    int32_t remaining = 0;
};

class Runner : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Runner, CorvaEngine::MonoBehaviour)

public:
    void Ping();
    // Called by name only outside play.
    void Reset();
    static void StaticPing();
    void TakesFloat(float value);
    void TakesDouble(double value);
    void TakesInt(int32_t value);
    void TakesByte(uint8_t value);
    void TakesString(System::String* value);
    void TakesVector(CorvaEngine::Vector3 value);
    void TakesObject(System::Object* value);
    void TakesRunner(Runner* value);
    void TwoArgs(int32_t a, int32_t b);
    void Raise();
    // Destroys its own component during the call.
    void DestroySelf();
    System::Collections::IEnumerator* Routine();
    System::Collections::IEnumerator* RoutineWith(System::Object* value);
    // Yields null twice, recording each step.
    System::Collections::IEnumerator* Twice();
    // Raises in its first step.
    System::Collections::IEnumerator* RaisesAtOnce();
    // Ends in its first step.
    System::Collections::IEnumerator* Empty();
    // Waits for a nested Twice, then records "Nested end".
    System::Collections::IEnumerator* Nested();
};
} // namespace CoroutineTests
