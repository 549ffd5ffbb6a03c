/*
 * Sets up a scene in which time moves only when Frame is called: it advances the fake clock and
 * then lets the time manager read it. The constructor installs the clock before the manager is
 * created and reset, runs two frames, adds the script and drains what that caused, so a test
 * begins with its setup events already taken. The destructor destroys the manager first and then
 * clears the time source.
 */
#pragma once

// The script-component scene with a time manager on a fake clock and one
// Runner on an active game object "Ship"; frames and delayed-call passes are
// driven by hand.

#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/CoroutineTestImage.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>
#include <vector>

namespace CoroutineTests
{
using Events = std::vector<std::string>;
using ScriptingTests::LogEntries;

inline std::string MessageOf(const System::Exception* exception)
{
    // A missing exception becomes a readable text, so a failed comparison shows it instead of
    // reading through null.
    return exception == nullptr ? "<nothing raised>" : System::String::ToUtf8(exception->GetMessage());
}

class RunnerSceneTest : public ScriptBehaviourTests::ScriptSceneTest
{
protected:
    RunnerSceneTest()
    {
        // The clock value is static and outlives a test, so it is set back here. With the two
        // frames below, a test starts at 50.2.
        Now() = 50.0;
        TimeManager::SetTimeSource(&Clock);
        time = NewTestObject<TimeManager>();
        time->Reset();
        LoadTimeSettings(*time, 0.02f, 100.0f);
        time->ResetTime(true);
        SetGameManager(kManagerTimeManager, time);
        // Past the skipped and the nominal frame.
        Frame();
        Frame();
        gameObject = NewGameObject("Ship");
        gameObjectID = gameObject->GetInstanceID();
        runner = AddScript(*gameObject, Runner::StaticClass());
        // The delayed calls run first, so that events they log are taken by the next line together
        // with those from adding the script.
        RunDelayedCalls();
        TakeEvents();
    }
    ~RunnerSceneTest() override
    {
        DestroySingleObject(time);
        TimeManager::SetTimeSource(nullptr);
    }

    void Frame(double seconds = 0.1)
    {
        // The clock has to move before the update, or the manager would see no time pass.
        Now() += seconds;
        time->Update();
    }
    CorvaEngine::MonoBehaviour* Self() const { return static_cast<CorvaEngine::MonoBehaviour*>(runner->GetInstance()); }

    TimeManager* time = nullptr;
    GameObject* gameObject = nullptr;
    // Kept apart from the pointer, so that the object can still be named by its ID after it is
    // destroyed.
    int32_t gameObjectID = 0;
    MonoBehaviour* runner = nullptr;

private:
    static double& Now()
    {
        static double now = 0.0;
        return now;
    }
    static double Clock() { return Now(); }
};
} // namespace CoroutineTests
