/*
 * Runs each animation component test against a fresh TimeManager whose source reads s_Now, and
 * captures log entries and animation updates while the test runs. SetUp installs the callbacks and
 * TearDown removes them after the objects are gone. The callbacks are static functions, so they
 * reach the running fixture through s_Current. The factory members remember instance IDs rather
 * than pointers, which lets teardown cope with objects that a test has already destroyed.
 */
#pragma once

// Game objects with Animation components, legacy clips, renderers and a time
// manager whose clock the test moves; every log report is kept with its mode
// and context instance ID.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace AnimationTests
{
struct Report
{
    std::string message;
    int32_t mode;
    int32_t instanceID;
};

struct UpdateCall
{
    Animation* animation;
    double now;
};

class AnimationComponentTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureGameObjectTestEngine();
        EnsureAnimationTestEngine();
        // A function-local static runs the type's initialize hook once per process, although this
        // function is called again for every suite that derives from the fixture.
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::Animation)->initializeHook();
            return true;
        }();
        (void)started;
    }

    void SetUp() override
    {
        s_Current = this;
        EngineCallbacks::Get().log.Register(&RecordLog);
        m_Time = NewTestObject<TimeManager>();
        SetGameManager(kManagerTimeManager, m_Time);
        // The value is static and would otherwise carry over from the previous test, so it goes
        // back to zero before the source is installed and the manager is reset.
        s_Now = 0.0;
        TimeManager::SetTimeSource([] { return s_Now; });
        m_Time->Reset();
        m_Time->ResetTime(true);
        m_Time->Update();
        SetClipStatesChangedHook(&AnimationStatesClipChanged);
        SetAnimationUpdateFunction(&RecordUpdate);
    }

    void TearDown() override
    {
        // A test may end with the playing flag off, so it is restored before the objects are
        // destroyed and before the next test starts.
        SetGamePlaying(true);
        DestroyGameObjectsRootsFirst(m_Objects);
        // An ID that is no longer in the object table yields null and is skipped, so a test may
        // destroy its own clips.
        for (int32_t id : m_Clips)
            if (Object* clip = GetObjectTable()->Find(id))
                DestroySingleObject(clip);
        // The hooks stay installed until the objects are gone, and the manager is taken out of its
        // slot before it is destroyed.
        SetAnimationUpdateFunction(nullptr);
        SetClipStatesChangedHook(nullptr);
        TimeManager::SetTimeSource(nullptr);
        SetGameManager(kManagerTimeManager, nullptr);
        DestroySingleObject(m_Time);
        EngineCallbacks::Get().log.Unregister(&RecordLog);
        s_Current = nullptr;
    }

    // Moves the game clock to t seconds.
    void AdvanceTo(double t)
    {
        // Both steps are needed: the assignment changes what the source returns, and the update
        // makes the manager take it up. Compare recorded times with Now(), which asks the manager,
        // not with s_Now.
        s_Now = t;
        m_Time->Update();
    }
    double Now() const { return m_Time->GetCurTime(); }

    // A legacy clip whose range is 0 to length (a float curve with keys at
    // both ends), with events at the given times.
    AnimationClip& NewClip(const char* name, float length = 1.0f, std::initializer_list<float> events = {},
                           bool legacy = true)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        clip->m_Legacy = legacy;
        clip->m_FloatCurves.push_back(MakeFloatCurve({{0.0f, 0.0f, 1.0f, 1.0f}, {length, length, 1.0f, 1.0f}}));
        for (float time : events)
            clip->m_Events.push_back(MakeEvent(time));
        m_Clips.push_back(clip->GetInstanceID());
        return *clip;
    }

    GameObject& NewObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(parent->GetTransformPtr(), false);
        return *gameObject;
    }

    // An Animation on a new game object with the clips in its list (states
    // not built yet).
    Animation& NewAnimation(std::initializer_list<AnimationClip*> clips, const char* name = "Walker")
    {
        return AddAnimation(NewObject(name), clips);
    }
    // The clips go straight into the serialized list. A later GetStateCount or GetState call turns
    // them into states, so fields that matter to that step can still be set after this returns.
    Animation& AddAnimation(GameObject& gameObject, std::initializer_list<AnimationClip*> clips)
    {
        Animation& animation = *static_cast<Animation*>(AddComponent(gameObject, &TypeRecords::Animation));
        for (AnimationClip* clip : clips)
            animation.m_Animations.push_back(PPtr<AnimationClip>(clip));
        return animation;
    }
    static SpriteRenderer& AddRenderer(GameObject& gameObject)
    {
        return *static_cast<SpriteRenderer*>(AddComponent(gameObject, &TypeRecords::SpriteRenderer));
    }

    static std::vector<std::string> StateNames(const Animation& animation)
    {
        std::vector<std::string> names;
        for (const AnimationState* state : animation.GetStates())
            names.emplace_back(state->GetName().c_str());
        return names;
    }

    // Matching is a case-sensitive substring search, and the result keeps the order of logging, so
    // index 0 is the earliest matching report.
    std::vector<Report> ReportsWith(const std::string& part) const
    {
        std::vector<Report> found;
        for (const Report& report : reports)
            if (report.message.find(part) != std::string::npos)
                found.push_back(report);
        return found;
    }

    std::vector<Report> reports;
    std::vector<UpdateCall> updates;
    TimeManager* m_Time = nullptr;
    std::vector<int32_t> m_Objects;
    std::vector<int32_t> m_Clips;
    LogCapture m_Quiet;

    // Static so that the time source, a lambda without captures, can read it.
    static inline double s_Now = 0.0;

private:
    static void RecordLog(const LogEntry& entry, LogType, bool)
    {
        if (s_Current != nullptr)
            s_Current->reports.push_back({entry.message, entry.mode, entry.instanceID});
    }
    // Records the call and poses nothing. The stored pointer serves for identity checks and must
    // not be followed once the component is destroyed.
    static void RecordUpdate(Animation& animation, double now)
    {
        if (s_Current != nullptr)
            s_Current->updates.push_back({&animation, now});
    }
    static inline AnimationComponentTest* s_Current = nullptr;
};
} // namespace AnimationTests
