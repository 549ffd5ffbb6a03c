/*
 * Runs tween tests frame by frame on a clock that only the test moves. The fixture's constructor
 * installs the delayed-call and time managers and resets the tween statics; a test then makes
 * targets, calls Frame and reads results from the scene or from the shared Ticks and Events lists.
 * Managed calls go through Guarded or RaisedClass, which turn a raised exception into a test
 * result. The destructor destroys the scene's objects first and takes the managers down after
 * them.
 */
#pragma once

// A small scene for the tween engine: the engine assembly and the tween
// image loaded, a time manager on a clock the test moves, and frames run by
// hand (update, coroutines, late update). The tween manager's statics are
// put back after each test.

#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ComponentScripting.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Game/Tween/TweenSceneTestImage.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TweenTests
{
using CorvaEngine::Vector3;
using ScriptingTests::LogEntries;
using TweenEngine::Tween;
using TweenEngine::TweenConfig;
using TweenEngine::TweenManager;

// What a frame logged: as many NullReferenceExceptions through the update's
// managed-exception log as it raised, nothing else. The log is cleared for
// the next frame.
inline ::testing::AssertionResult LoggedNullReferences(LogEntries& log, std::size_t count)
{
    std::vector<LogEntries::Entry> entries;
    // Swapping empties the log before any check, so a mismatch in this frame does not carry over
    // into the next one.
    entries.swap(log.entries);
    if (entries.size() != count)
        return ::testing::AssertionFailure() << entries.size() << " entries logged, " << count << " expected";
    // rfind with position 0 matches only at the start of the message, so the exception's name must
    // come first, not merely appear somewhere.
    for (const auto& entry : entries)
        if (entry.mode != kManagedExceptionLogMode || entry.message.rfind("NullReferenceException", 0) != 0)
            return ::testing::AssertionFailure() << "mode " << entry.mode << ": " << entry.message;
    return ::testing::AssertionSuccess();
}

// The static's initializer runs the start-up once per process; later calls do nothing. The object
// model is started first because the class found for MonoBehaviour is used at once and has to
// exist by then.
inline void StartScriptComponents()
{
    static const bool started = []
    {
        EnsureObjectModelStarted();
        InitializeBehaviourManagers();
        ClassImplementation::Find(&TypeRecords::MonoBehaviour)->initializeHook();
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)started;
}

// The class of what body raised; null when it raised nothing.
template <class Body> const Nakri::ClassInfo* RaisedClass(Body&& body)
{
    System::Exception* raised = Nakri::RunGuarded(body);
    return raised != nullptr ? raised->GetClass() : nullptr;
}

// Runs body; a managed exception fails the test.
template <class Body> void Guarded(Body&& body)
{
    System::Exception* raised = Nakri::RunGuarded(body);
    // The assertion leaves only Guarded, not the calling test, so callers still check what the
    // body was to produce. The message is read only on failure, when raised is not null.
    ASSERT_EQ(raised, nullptr) << System::String::ToUtf8(raised->GetMessage());
}

inline bool Same(Vector3 a, Vector3 b)
{
    // Compares exactly, without a tolerance, so expected values should be ones a float holds
    // exactly, such as 1.25.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline std::string Describe(Vector3 v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

class TweenSceneTest : public testing::Test
{
protected:
    // The comma expression starts the script components before the images are loaded, within the
    // initialization of mono.
    TweenSceneTest()
        : table(),
          mono((StartScriptComponents(), std::vector<std::string>{kCorvaEngineImageName, kTweenSceneImageName}))
    {
        calls = NewTestObject<DelayedCallManager>();
        SetGameManager(kManagerDelayedCallManager, calls);
        CreateManagedAttributeManager();
        // The clock is a static that outlives a test, so it is set back to 50 before the time
        // manager can read it.
        Now() = 50.0;
        TimeManager::SetTimeSource(&Clock);
        time = NewTestObject<TimeManager>();
        time->Reset();
        LoadTimeSettings(*time, 0.25f, 100.0f);
        time->ResetTime(true);
        SetGameManager(kManagerTimeManager, time);
        // Past the skipped and the nominal frame.
        AdvanceClock(0.25);
        // The clock now stands at 50.5, and the next frame is an ordinary one of the length the
        // test asks for.
        AdvanceClock(0.25);
        ResetManagerStatics();
        // Both lists are shared by all tests of the program, so what an earlier test recorded is
        // dropped here.
        Ticks().clear();
        Events().clear();
    }
    ~TweenSceneTest() override
    {
        // Tweens go first, while their targets, the manager and the runtime still exist.
        Guarded([] { TweenManager::get_tweens()->Clear(); });
        // Objects are looked up by id because a test may have destroyed one itself; such an id
        // finds nothing and is skipped.
        for (int32_t id : m_Made)
            if (Object* object = GetObjectTable()->Find(id))
                DestroyObjectChecked(object);
        // The manager's object was not made by NewTransform, so it is not in m_Made and has to be
        // found separately.
        if (Object* manager = FindManagerObject())
            DestroyObjectChecked(manager);
        // Comes after the manager is destroyed, so that anything its teardown changes in the
        // statics is overwritten too.
        ResetManagerStatics();
        TweenEngine::ColorTweenPropertyBase::SetMaterialCalls(nullptr);
        // The slot is emptied before the object is destroyed, so the manager table does not keep a
        // pointer to a dead time manager.
        SetGameManager(kManagerTimeManager, nullptr);
        DestroySingleObject(time);
        TimeManager::SetTimeSource(nullptr);
        DestroySingleObject(calls);
        DestroyManagedAttributeManager();
    }

    // Called at both ends of a test. A static that a test changes has to be listed here, or its
    // value leaks into the next test.
    static void ResetManagerStatics()
    {
        TweenManager::defaultEaseType = TweenEngine::EaseType::Linear;
        TweenManager::defaultLoopType = TweenEngine::LoopType::Restart;
        TweenManager::defaultUpdateType = TweenEngine::UpdateType::Update;
        TweenManager::duplicatePropertyRule = TweenEngine::DuplicatePropertyRule::Allow;
        TweenManager::logLevel = TweenEngine::TweenLogLevel::Warnings;
        TweenManager::validateTargetsEachTick = true;
        TweenManager::applicationIsQuitting = false;
    }

    // The manager's game object, when one exists.
    static Object* FindManagerObject()
    {
        // Stays null when there is no manager and also when the lookup raises.
        Object* found = nullptr;
        Guarded(
            [&]
            {
                if (auto* manager = CorvaEngine::Object::FindObjectOfType<TweenManager>())
                    found = GetCachedNativePointer(manager->get_gameObject());
            });
        return found;
    }

    // A game object at position, as scripts see its transform.
    CorvaEngine::Transform* NewTransform(const char* name = "Ship", Vector3 position = Vector3())
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        // Recorded at once, so the destructor destroys the object even if a later step fails.
        m_Made.push_back(gameObject->GetInstanceID());
        auto* transform =
            static_cast<CorvaEngine::Transform*>(GetOrCreateScriptingWrapper(gameObject->GetTransformPtr()));
        Guarded([&] { transform->set_position(position); });
        return transform;
    }

    void AdvanceClock(double seconds)
    {
        // The clock moves before Update, so the time manager sees exactly this step as the time
        // passed.
        Now() += seconds;
        time->Update();
    }
    // One frame of seconds: the update phase, coroutines, the late update.
    void Frame(double seconds = 0.25)
    {
        // Time advances first because the phases below read it. The default step of 0.25 is exact
        // in binary, so four frames make exactly one second.
        AdvanceClock(seconds);
        GetBehaviourManager()->Update();
        calls->Update(kRunDynamicFrameRate);
        GetLateBehaviourManager()->Update();
    }
    void Frames(int count, double seconds = 0.25)
    {
        for (int i = 0; i < count; ++i)
            Frame(seconds);
    }

    // A tween of a plain object through the manager, its clock seen by a
    // tick recorder, every event recorded.
    Tween* RecordedTween(float duration, TweenConfig* config)
    {
        Tween* tween = nullptr;
        Guarded(
            [&]
            {
                // Everything is attached before To is called, so events raised while the tween is
                // being started are recorded too.
                config->AddTweenProperty(TickRecorder::New())
                    ->OnInit(Recording("Init"))
                    ->OnBegin(Recording("Begin"))
                    ->OnIterationStart(Recording("IterationStart"))
                    ->OnIterationEnd(Recording("IterationEnd"))
                    ->OnComplete(Recording("Complete"));
                tween = TweenManager::To(StandInMaterial::New(), duration, config);
            });
        return tween;
    }
    static std::vector<std::string> TakeEvents()
    {
        // Copies and then clears, so each call returns only what was recorded since the call
        // before.
        std::vector<std::string> events = Events();
        Events().clear();
        return events;
    }
    static std::vector<float> TakeTicks()
    {
        std::vector<float> ticks = Ticks();
        Ticks().clear();
        return ticks;
    }

    // Members are built in this order and destroyed in reverse, so the manager table outlives the
    // loaded runtime.
    ManagerTableScope table;
    ScriptingTests::LoadedMonoManager mono;
    DelayedCallManager* calls = nullptr;
    TimeManager* time = nullptr;

private:
    // Static, because the time source is a plain function pointer and Clock has no fixture to read
    // from.
    static double& Now()
    {
        static double now = 0.0;
        return now;
    }
    static double Clock() { return Now(); }

    std::vector<int32_t> m_Made;
};
} // namespace TweenTests
