#include "Game/Tween/TweenProperties.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "tests/Game/Tween/TweenSceneTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <string>
#include <utility>
#include <vector>

namespace TweenTests
{
namespace
{
using TweenEngine::DuplicatePropertyRule;
using TweenEngine::TweenBase;
using TweenEngine::TweenLogLevel;
using TweenEngine::TweenState;
using TweenEngine::UpdateType;

class TweenManagerScene : public TweenSceneTest
{
protected:
    Vector3 PositionOf(CorvaEngine::Transform* transform)
    {
        Vector3 position;
        Guarded([&] { position = transform->get_position(); });
        return position;
    }
    bool ManagerEnabled()
    {
        bool enabled = false;
        Guarded([&] { enabled = TweenManager::get_Instance()->get_enabled(); });
        return enabled;
    }
    // Three tweens in step for two frames, then the middle one changed by
    // change and a frame run: the tweens, the frame's events taken.
    std::vector<Tween*> ChangedInStep(void (*change)(Tween* tween), std::vector<std::string>& events)
    {
        std::vector<Tween*> tweens;
        for (int i = 0; i < 3; ++i)
            tweens.push_back(RecordedTween(4.0f, TweenConfig::New()));
        Frames(2);
        TakeEvents();
        change(tweens[1]);
        Frame();
        events = TakeEvents();
        return tweens;
    }
};

TEST_F(TweenManagerScene, CompletedTweenIsRemovedOrStaysComplete)
{
    for (const bool autoRemove : {true, false})
    {
        SCOPED_TRACE(autoRemove);
        Tween* tween = RecordedTween(0.5f, TweenConfig::New());
        tween->autoRemoveOnComplete = autoRemove;
        Frames(2);
        EXPECT_EQ(tween->state, autoRemove ? TweenState::Destroyed : TweenState::Complete);
        EXPECT_EQ(TweenManager::get_tweens()->Count(), autoRemove ? 0 : 1);
        // A complete tween is left alone.
        Frames(2);
        EXPECT_EQ(Events().back(), "Complete@0.5");
        EXPECT_EQ(Ticks().size(), 2u);
        Guarded([] { TweenManager::get_tweens()->Clear(); });
        TakeEvents();
        TakeTicks();
    }
}

TEST_F(TweenManagerScene, FromTweenShowsItsStartValuesWhenAddedUnlessPaused)
{
    for (const bool paused : {false, true})
    {
        SCOPED_TRACE(paused ? "paused" : "running");
        CorvaEngine::Transform* ship = NewTransform("Ship", Vector3(1.0f, 1.0f, 1.0f));
        Guarded(
            [&]
            {
                TweenConfig* config = TweenConfig::New()->Position(Vector3(9.0f, 0.0f, 0.0f));
                if (paused)
                    config->StartPaused();
                TweenManager::From(ship, 1.0f, config);
            });
        EXPECT_TRUE(Same(PositionOf(ship), paused ? Vector3(1.0f, 1.0f, 1.0f) : Vector3(9.0f, 0.0f, 0.0f)));
        Guarded([] { TweenManager::get_tweens()->Clear(); });
    }
}

TEST_F(TweenManagerScene, FromTweenThatEndsWhenAddedLeavesOrStaysAsAtTheEndOfAFrame)
{
    // No duration, or no iterations: the first step at the start ends it.
    const struct
    {
        float duration;
        int32_t iterations;
        bool autoRemove;
        // Without iterations the clock stays at the start.
        Vector3 shown;
    } cases[] = {{0.0f, 1, true, {1.0f, 1.0f, 1.0f}},
                 {-1.0f, 1, true, {1.0f, 1.0f, 1.0f}},
                 {1.0f, 0, true, {9.0f, 0.0f, 0.0f}},
                 {0.0f, 1, false, {1.0f, 1.0f, 1.0f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.duration << " s, " << c.iterations << " iterations, auto-remove "
                                        << c.autoRemove);
        CorvaEngine::Transform* ship = NewTransform("Ship", Vector3(1.0f, 1.0f, 1.0f));
        Tween* tween = nullptr;
        Guarded(
            [&]
            {
                TweenConfig* config = TweenConfig::New()
                                          ->Position(Vector3(9.0f, 0.0f, 0.0f))
                                          ->SetIterations(c.iterations)
                                          ->OnComplete(Recording("Complete"));
                tween = Tween::New(ship, c.duration, config->SetIsFrom(), nullptr);
                tween->autoRemoveOnComplete = c.autoRemove;
                TweenManager::AddTween(tween);
            });
        EXPECT_TRUE(Same(PositionOf(ship), c.shown)) << Describe(PositionOf(ship));
        const std::vector<std::string> events = TakeEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].rfind("Complete@", 0), 0u);
        EXPECT_EQ(tween->state, c.autoRemove ? TweenState::Destroyed : TweenState::Complete);
        EXPECT_EQ(TweenManager::get_tweens()->Count(), c.autoRemove ? 0 : 1);
        EXPECT_EQ(ManagerEnabled(), !c.autoRemove);
        Guarded([] { TweenManager::get_tweens()->Clear(); });
    }
}

TEST_F(TweenManagerScene, AddingTwiceLeavesOneEntry)
{
    Tween* tween = RecordedTween(1.0f, TweenConfig::New());
    Guarded(
        [&]
        {
            TweenManager::AddTween(tween);
            TweenManager::AddTween(tween);
        });
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 1);
    Frame();
    EXPECT_EQ(TakeTicks(), (std::vector<float>{0.25f}));
}

TEST_F(TweenManagerScene, DuplicateRulesKeepOrStripTheRunningTween)
{
    for (const DuplicatePropertyRule rule : {DuplicatePropertyRule::Allow, DuplicatePropertyRule::KeepRunningProperty,
                                             DuplicatePropertyRule::RemoveRunningProperty})
    {
        SCOPED_TRACE(int(rule));
        TweenManager::duplicatePropertyRule = rule;
        CorvaEngine::Transform* ship = NewTransform();
        Tween* first = nullptr;
        Tween* second = nullptr;
        Guarded(
            [&]
            {
                first =
                    TweenManager::To(ship, 1.0f, TweenConfig::New()->Position(Vector3(4.0f, 0.0f, 0.0f))->Scale(3.0f));
                // Local and world positions do not conflict; the second
                // world position does.
                second = TweenManager::To(
                    ship, 1.0f,
                    TweenConfig::New()->LocalPosition(Vector3(0.0f, 4.0f, 0.0f))->Position(Vector3(0.0f, 0.0f, 4.0f)));
            });
        const bool added = rule != DuplicatePropertyRule::KeepRunningProperty;
        EXPECT_EQ(TweenManager::get_tweens()->Count(), added ? 2 : 1);
        const int32_t firstProperties = rule == DuplicatePropertyRule::RemoveRunningProperty ? 1 : 2;
        ASSERT_EQ(first->AllTweenProperties()->Count(), firstProperties);
        if (rule == DuplicatePropertyRule::RemoveRunningProperty)
        {
            EXPECT_NE(Nakri::TryCast<TweenEngine::ScaleTweenProperty>((*first->AllTweenProperties())[0]), nullptr);
        }
        EXPECT_EQ(second->AllTweenProperties()->Count(), 2);
        Guarded([] { TweenManager::get_tweens()->Clear(); });
    }
}

TEST_F(TweenManagerScene, OnlyTheFirstConflictDecidesRunningTweensFirstThenTheNewProperties)
{
    // The new tween animates scale, then position; the first running tween
    // has the position, the second the scale.
    TweenManager::duplicatePropertyRule = DuplicatePropertyRule::RemoveRunningProperty;
    CorvaEngine::Transform* ship = NewTransform();
    Tween* positioned = nullptr;
    Tween* scaled = nullptr;
    Tween* added = nullptr;
    Guarded(
        [&]
        {
            positioned = TweenManager::To(ship, 1.0f, TweenConfig::New()->Position(Vector3(4.0f, 0.0f, 0.0f)));
            scaled = TweenManager::To(ship, 1.0f, TweenConfig::New()->Scale(3.0f));
            added = TweenManager::To(ship, 1.0f, TweenConfig::New()->Scale(2.0f)->Position(Vector3(0.0f, 4.0f, 0.0f)));
        });
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 3);
    EXPECT_EQ(positioned->AllTweenProperties()->Count(), 0);
    EXPECT_EQ(scaled->AllTweenProperties()->Count(), 1);
    EXPECT_EQ(added->AllTweenProperties()->Count(), 2);
}

TEST_F(TweenManagerScene, LogLevelsFilterWarningsAndErrors)
{
    const struct
    {
        TweenLogLevel level;
        std::vector<std::string> printed;
    } cases[] = {
        {TweenLogLevel::None, {"log 1"}},
        {TweenLogLevel::Information, {"log 1"}},
        {TweenLogLevel::Warnings, {"log 1", "warn 2"}},
        {TweenLogLevel::Errors, {"log 1", "warn 2", "error 3"}},
        {TweenLogLevel(4), {"log 1", "warn 2", "error 3"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.level));
        TweenManager::logLevel = c.level;
        LogEntries log;
        Guarded(
            [&]
            {
                auto* arguments = Nakri::Array<System::Object*>::New(1);
                for (const auto& [method, number] :
                     {std::pair{&TweenManager::Log, 1}, std::pair{&TweenManager::Warn, 2},
                      std::pair{&TweenManager::Error, 3}})
                {
                    (*arguments)[0] = Nakri::Box<int32_t>::New(number);
                    const char* format = method == &TweenManager::Log    ? "log {0}"
                                         : method == &TweenManager::Warn ? "warn {0}"
                                                                         : "error {0}";
                    method(System::String::New(format), arguments);
                }
            });
        EXPECT_EQ(log.Messages(), c.printed);
    }
    // A message that is not a string goes as it is, braces and all.
    LogEntries log;
    Guarded([] { TweenManager::Log(Nakri::Box<int32_t>::New(5)); });
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"5"}));
}

TEST_F(TweenManagerScene, ComponentIsDisabledWhenTheListEmptiesAndEnabledByTheNextAdd)
{
    RecordedTween(0.5f, TweenConfig::New());
    EXPECT_TRUE(ManagerEnabled());
    Frames(2);
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 0);
    EXPECT_FALSE(ManagerEnabled());
    RecordedTween(0.5f, TweenConfig::New());
    EXPECT_TRUE(ManagerEnabled());
    Frames(2);
    EXPECT_EQ(TakeEvents().back(), "Complete@0.5");
}

TEST_F(TweenManagerScene, EachUpdateKindAdvancesOnlyItsOwnTweens)
{
    Tween* update = RecordedTween(4.0f, TweenConfig::New()->SetUpdateType(UpdateType::Update));
    Tween* late = RecordedTween(4.0f, TweenConfig::New()->SetUpdateType(UpdateType::LateUpdate));
    Tween* fixed = RecordedTween(4.0f, TweenConfig::New()->SetUpdateType(UpdateType::FixedUpdate));
    AdvanceClock(0.25);
    GetBehaviourManager()->Update();
    EXPECT_EQ(update->totalElapsed, 0.25f);
    EXPECT_EQ(late->totalElapsed, 0.0f);
    GetLateBehaviourManager()->Update();
    EXPECT_EQ(late->totalElapsed, 0.25f);
    EXPECT_EQ(fixed->totalElapsed, 0.0f);
    Frames(3);
    EXPECT_EQ(update->totalElapsed, 1.0f);
    EXPECT_EQ(late->totalElapsed, 1.0f);
    EXPECT_EQ(fixed->totalElapsed, 0.0f) << "frames alone run no fixed step";
}

TEST_F(TweenManagerScene, RealtimeTweenAdvancesAtTimeScaleZero)
{
    time->SetTimeScale(0.0f);
    Tween* scaled = RecordedTween(4.0f, TweenConfig::New());
    Tween* realtime = RecordedTween(4.0f, TweenConfig::New()->SetUpdateType(UpdateType::RealtimeUpdate));
    Frames(4);
    EXPECT_EQ(scaled->totalElapsed, 0.0f);
    EXPECT_EQ(realtime->totalElapsed, 1.0f);
    time->SetTimeScale(1.0f);
}

TEST_F(TweenManagerScene, RealtimeUpdatesEndWithTheListAndStartAgainWithTheNextRealtimeTween)
{
    Tween* first = RecordedTween(0.5f, TweenConfig::New()->SetUpdateType(UpdateType::RealtimeUpdate));
    Frames(4);
    ASSERT_EQ(first->state, TweenState::Destroyed);
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 0);
    TweenManager* manager = nullptr;
    Guarded([&] { manager = TweenManager::get_Instance(); });
    EXPECT_FALSE(manager->realtimeUpdateRunning);
    Tween* second = RecordedTween(1.0f, TweenConfig::New()->SetUpdateType(UpdateType::RealtimeUpdate));
    EXPECT_TRUE(manager->realtimeUpdateRunning);
    Frames(2);
    EXPECT_EQ(second->totalElapsed, 0.5f);
}

TEST_F(TweenManagerScene, KillAllTweensWithTargetDestroysOnlyThatTargetsTweens)
{
    CorvaEngine::Transform* ship = NewTransform("Ship");
    CorvaEngine::Transform* other = NewTransform("Other");
    Tween* a = nullptr;
    Tween* b = nullptr;
    Tween* c = nullptr;
    Guarded(
        [&]
        {
            a = TweenManager::To(ship, 1.0f, TweenConfig::New()->Position(Vector3(1.0f, 0.0f, 0.0f)));
            b = TweenManager::To(other, 1.0f, TweenConfig::New()->Position(Vector3(1.0f, 0.0f, 0.0f)));
            c = TweenManager::To(ship, 1.0f, TweenConfig::New()->Scale(2.0f)->SetId(3));
            EXPECT_EQ(TweenManager::TweensWithTarget(ship, true)->Count(), 2);
            TweenManager::KillAllTweensWithTarget(ship);
        });
    EXPECT_EQ(a->state, TweenState::Destroyed);
    EXPECT_EQ(c->state, TweenState::Destroyed);
    EXPECT_EQ(b->state, TweenState::Running);
    // Gone at the next update, never touching the target again.
    Frames(4);
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 0);
    EXPECT_TRUE(Same(PositionOf(ship), Vector3()));
    EXPECT_TRUE(Same(PositionOf(other), Vector3(1.0f, 0.0f, 0.0f)));
}

TEST_F(TweenManagerScene, TweensWithIdAnswersNoneWhenNoneHasIt)
{
    Tween* seven = RecordedTween(1.0f, TweenConfig::New()->SetId(7));
    RecordedTween(1.0f, TweenConfig::New()->SetId(8));
    Tween* again = RecordedTween(1.0f, TweenConfig::New()->SetId(7));
    Guarded(
        [&]
        {
            EXPECT_EQ(TweenManager::TweensWithId(9), nullptr);
            System::Collections::Generic::List<TweenBase*>* found = TweenManager::TweensWithId(7);
            ASSERT_NE(found, nullptr);
            ASSERT_EQ(found->Count(), 2);
            EXPECT_EQ((*found)[0], seven);
            EXPECT_EQ((*found)[1], again);
            EXPECT_EQ(TweenManager::TweensWithTarget(StandInMaterial::New(), false)->Count(), 0);
        });
}

TEST_F(TweenManagerScene, ApplicationQuitLeavesNoManager)
{
    TweenManager* manager = nullptr;
    Guarded([&] { manager = TweenManager::get_Instance(); });
    ASSERT_NE(manager, nullptr);
    Object* gameObject = FindManagerObject();
    ASSERT_NE(gameObject, nullptr);
    const int32_t id = gameObject->GetInstanceID();
    Guarded([&] { manager->OnApplicationQuit(); });
    Frame();
    EXPECT_TRUE(TweenManager::applicationIsQuitting);
    EXPECT_EQ(GetObjectTable()->Find(id), nullptr);
    Guarded([&] { EXPECT_EQ(TweenManager::get_Instance(), nullptr); });
    // A tween added now is listed, but nothing runs it.
    LogEntries log;
    RecordedTween(1.0f, TweenConfig::New());
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 1);
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST_F(TweenManagerScene, InstanceIsTheScenesManagerOrOneMadeOnItsOwnGameObject)
{
    CorvaEngine::Transform* holder = NewTransform("Holder");
    TweenManager* existing = nullptr;
    TweenManager* made = nullptr;
    Guarded(
        [&]
        {
            existing = holder->get_gameObject()->AddComponent<TweenManager>();
            ASSERT_NE(existing, nullptr);
            EXPECT_EQ(TweenManager::get_Instance(), existing);
        });
    Object* holderObject = nullptr;
    Guarded([&] { holderObject = GetCachedNativePointer(holder->get_gameObject()); });
    DestroyObjectChecked(holderObject);
    Guarded(
        [&]
        {
            made = TweenManager::get_Instance();
            ASSERT_NE(made, nullptr);
            EXPECT_NE(made, existing);
            EXPECT_EQ(System::String::ToUtf8(made->get_gameObject()->get_name()), TweenManager::kGameObjectName);
            EXPECT_EQ(TweenManager::get_Instance(), made);
        });
}

TEST_F(TweenManagerScene, VanishedTargetIsDroppedWithoutCallbacksWhateverTheValidation)
{
    for (const bool validate : {true, false})
    {
        SCOPED_TRACE(validate);
        TweenManager::validateTargetsEachTick = validate;
        CorvaEngine::Transform* ship = NewTransform();
        Tween* tween = nullptr;
        Guarded(
            [&]
            {
                tween = TweenManager::To(ship, 1.0f,
                                         TweenConfig::New()
                                             ->Position(Vector3(1.0f, 0.0f, 0.0f))
                                             ->OnUpdate(Recording("Update"))
                                             ->OnComplete(Recording("Complete")));
            });
        Frame();
        ASSERT_EQ(TakeEvents(), (std::vector<std::string>{"Update@0.25"}));
        Object* gameObject = nullptr;
        Guarded([&] { gameObject = GetCachedNativePointer(ship->get_gameObject()); });
        DestroyObjectChecked(gameObject);
        LogEntries log;
        Frame();
        EXPECT_TRUE(log.entries.empty());
        EXPECT_TRUE(TakeEvents().empty());
        EXPECT_EQ(tween->state, TweenState::Destroyed);
        EXPECT_EQ(TweenManager::get_tweens()->Count(), 0);
    }
}

TEST_F(TweenManagerScene, TargetSwappedForAnEngineObjectIsDroppedOnceThatVanishes)
{
    Tween* tween = nullptr;
    Guarded([&]
            { tween = TweenManager::To(StandInMaterial::New(), 1.0f, TweenConfig::New()->OnUpdate(Recording("Update"))); });
    Frame();
    ASSERT_EQ(TakeEvents(), (std::vector<std::string>{"Update@0.25"}));
    // A script points the running tween at a game object's transform.
    CorvaEngine::Transform* ship = NewTransform();
    tween->target = ship;
    Frame();
    ASSERT_EQ(TakeEvents(), (std::vector<std::string>{"Update@0.5"}));
    Object* gameObject = nullptr;
    Guarded([&] { gameObject = GetCachedNativePointer(ship->get_gameObject()); });
    DestroyObjectChecked(gameObject);
    Frame();
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(tween->state, TweenState::Destroyed);
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 0);
}

namespace
{
// Destroys and removes every other tween from its completion callback.
void RemoveOthers(System::Object*, TweenBase* self)
{
    System::Collections::Generic::List<TweenBase*>* tweens = TweenManager::get_tweens();
    while (tweens->Count() > 1)
        for (int32_t i = 0; i < tweens->Count(); ++i)
            if ((*tweens)[i] != self)
            {
                TweenBase* other = (*tweens)[i];
                TweenManager::RemoveTween(other);
                other->Destroy();
                break;
            }
    Events().push_back("removed others");
}
} // namespace

TEST_F(TweenManagerScene, CallbacksMayRemoveOtherTweensDuringTheWalk)
{
    // The last tween is advanced first; its callback empties the rest of
    // the list under the walk.
    for (int i = 0; i < 3; ++i)
        RecordedTween(1.0f, TweenConfig::New());
    Tween* remover = nullptr;
    Guarded(
        [&]
        {
            remover = TweenManager::To(
                StandInMaterial::New(), 0.25f,
                TweenConfig::New()->OnComplete(TweenEngine::TweenCallback::New(nullptr, &RemoveOthers)));
        });
    Events().clear();
    Frame();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"removed others"}));
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 0);
    EXPECT_EQ(remover->state, TweenState::Destroyed);
    EXPECT_TRUE(TakeTicks().empty());
}

namespace
{
TweenBase*& Victim()
{
    static TweenBase* victim = nullptr;
    return victim;
}

// Takes the victim out of the list (once) from an update callback.
void RemoveVictim(System::Object*, TweenBase*)
{
    if (Victim() != nullptr)
        TweenManager::RemoveTween(std::exchange(Victim(), nullptr));
}
} // namespace

TEST_F(TweenManagerScene, TweenRemovedByACallbackLeavesEveryOtherTweenAdvancedOnce)
{
    // Four tweens, or twelve (the walk prefetches eight ahead); one removes
    // another (or itself) in its first update.
    const struct
    {
        int count;
        int remover;
        int victim;
    } cases[] = {{4, 3, 0},   {4, 3, 2},   {4, 2, 0},    {4, 1, 3},   {4, 2, 1},  {4, 2, 2},
                 {4, 0, 3},   {12, 11, 0}, {12, 11, 10}, {12, 9, 8},  {12, 8, 9}, {12, 8, 7},
                 {12, 10, 3}, {12, 9, 9},  {12, 3, 10},  {12, 0, 11}, {12, 7, 6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " tweens, remover " << c.remover << ", victim " << c.victim);
        std::vector<Tween*> tweens;
        for (int i = 0; i < c.count; ++i)
        {
            TweenConfig* config = TweenConfig::New();
            if (i == c.remover)
                config->OnUpdate(TweenEngine::TweenCallback::New(nullptr, &RemoveVictim));
            tweens.push_back(RecordedTween(4.0f, config));
        }
        Victim() = tweens[std::size_t(c.victim)];
        Frame();
        for (int i = 0; i < c.count; ++i)
        {
            // A tween below the remover goes before its turn.
            const float expected = i == c.victim && c.victim < c.remover ? 0.0f : 0.25f;
            EXPECT_EQ(tweens[std::size_t(i)]->totalElapsed, expected) << "tween " << i;
        }
        EXPECT_EQ(TweenManager::get_tweens()->Count(), c.count - 1);
        Guarded([] { TweenManager::get_tweens()->Clear(); });
        TakeEvents();
        TakeTicks();
    }
}

TEST_F(TweenManagerScene, DestroyThatRemovesTweensLeavesTheWalkOnTheShorterList)
{
    // The walk destroys a tween that completed; a class's Destroy may take
    // tweens below it out of the list, and the walk goes on where the list
    // now ends. Below them, none or eight more (the walk prefetches eight
    // ahead).
    for (const int below : {0, 8})
    {
        SCOPED_TRACE(below);
        std::vector<Tween*> others;
        for (int i = 0; i < below; ++i)
            others.push_back(RecordedTween(4.0f, TweenConfig::New()));
        Tween* first = RecordedTween(4.0f, TweenConfig::New());
        Tween* second = RecordedTween(4.0f, TweenConfig::New());
        CountingTween* ending = nullptr;
        Guarded(
            [&]
            {
                ending = CountingTween::New(StandInMaterial::New(), 0.25f);
                TweenManager::AddTween(ending);
            });
        ending->removeOnDestroy = second;
        LogEntries log;
        Frame();
        EXPECT_EQ(log.Messages(), std::vector<std::string>{});
        EXPECT_EQ(ending->state, TweenState::Destroyed);
        EXPECT_EQ(second->totalElapsed, 0.0f);
        EXPECT_EQ(first->totalElapsed, 0.25f);
        for (Tween* other : others)
            EXPECT_EQ(other->totalElapsed, 0.25f);
        EXPECT_EQ(TweenManager::get_tweens()->Count(), below + 1);
        Guarded([] { TweenManager::get_tweens()->Clear(); });
        TakeEvents();
        TakeTicks();
    }
}

TEST_F(TweenManagerScene, TweensOfADerivedClassRunTheirOverridesBesidePlainTweens)
{
    // The walk steps plain tweens without the table: a derived class's
    // overrides still run, once a frame each.
    Tween* plain = RecordedTween(1.0f, TweenConfig::New());
    CountingTween* derived = nullptr;
    Guarded(
        [&]
        {
            derived = CountingTween::New(StandInMaterial::New(), 1.0f);
            TweenManager::AddTween(derived);
        });
    Tween* later = RecordedTween(1.0f, TweenConfig::New());
    Frames(2);
    EXPECT_EQ(derived->updates, 2);
    EXPECT_EQ(derived->updateEvents, 2);
    for (Tween* tween : {plain, static_cast<Tween*>(derived), later})
        EXPECT_EQ(tween->totalElapsed, 0.5f);
    EXPECT_EQ(TakeTicks().size(), 6u);
    Frames(2);
    EXPECT_EQ(derived->updates, 4);
    EXPECT_EQ(derived->state, TweenState::Destroyed);
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 0);
}

TEST_F(TweenManagerScene, TweenInStepWithOthersDoesWhatScriptsMadeDueBeforeItsClock)
{
    // Tweens in step move their clocks as the one before them did; one
    // that scripts changed does what it now has due.
    const struct
    {
        const char* name;
        void (*change)(Tween* tween);
        std::vector<std::string> events;
        float elapsed;
    } cases[] = {
        {"iteration start", [](Tween* tween) { tween->fireIterationStart = true; }, {"IterationStart@0.5"}, 0.75f},
        {"init", [](Tween* tween) { tween->didInit = false; }, {"Init@0.5"}, 0.75f},
        {"delay", [](Tween* tween) { tween->delay = 1.0f; }, {}, 0.5f},
        {"nothing", [](Tween*) {}, {}, 0.75f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events;
        const std::vector<Tween*> tweens = ChangedInStep(c.change, events);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(tweens[1]->totalElapsed, c.elapsed);
        EXPECT_EQ(tweens[0]->totalElapsed, 0.75f);
        EXPECT_EQ(tweens[2]->totalElapsed, 0.75f);
        Guarded([] { TweenManager::get_tweens()->Clear(); });
        TakeTicks();
    }
}

TEST_F(TweenManagerScene, TweenInStepWithOthersRunsAsItsOwnStateKindScaleAndTargetSay)
{
    // The one after the first of three tweens in step has its fields but
    // one: it moves (or not) as that one says.
    const struct
    {
        const char* name;
        void (*change)(Tween* tween);
        float elapsed;
        TweenState state;
    } cases[] = {
        {"paused", [](Tween* tween) { tween->Pause(); }, 0.5f, TweenState::Paused},
        {"complete", [](Tween* tween) { tween->state = TweenState::Complete; }, 0.5f, TweenState::Complete},
        // Advanced by the late walk alone.
        {"late", [](Tween* tween) { tween->updateType = UpdateType::LateUpdate; }, 0.75f, TweenState::Running},
        {"fixed", [](Tween* tween) { tween->updateType = UpdateType::FixedUpdate; }, 0.5f, TweenState::Running},
        {"twice the time scale", [](Tween* tween) { tween->timeScale = 2.0f; }, 1.0f, TweenState::Running},
        {"target gone", [](Tween* tween) { tween->target = nullptr; }, 0.5f, TweenState::Destroyed},
        {"nothing", [](Tween*) {}, 0.75f, TweenState::Running},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events;
        const std::vector<Tween*> tweens = ChangedInStep(c.change, events);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(tweens[1]->totalElapsed, c.elapsed);
        EXPECT_EQ(tweens[1]->state, c.state);
        EXPECT_EQ(tweens[0]->totalElapsed, 0.75f);
        EXPECT_EQ(tweens[2]->totalElapsed, 0.75f);
        Guarded([] { TweenManager::get_tweens()->Clear(); });
        TakeTicks();
    }
}

TEST_F(TweenManagerScene, TweenInStepWithOthersWhoseTargetVanishesIsDroppedUntouched)
{
    std::vector<CorvaEngine::Transform*> ships;
    std::vector<Tween*> tweens;
    for (int i = 0; i < 3; ++i)
    {
        ships.push_back(NewTransform("Ship", Vector3(float(i), 0.0f, 0.0f)));
        Guarded(
            [&]
            {
                tweens.push_back(TweenManager::To(
                    ships.back(), 4.0f,
                    TweenConfig::New()->Position(Vector3(float(i), 4.0f, 0.0f))->OnUpdate(Recording("Update"))));
            });
    }
    Frames(2);
    TakeEvents();
    Object* gameObject = nullptr;
    Guarded([&] { gameObject = GetCachedNativePointer(ships[1]->get_gameObject()); });
    DestroyObjectChecked(gameObject);
    LogEntries log;
    Frame();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>(2, "Update@0.75")));
    EXPECT_EQ(tweens[1]->state, TweenState::Destroyed);
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 2);
    for (std::size_t i : {0u, 2u})
        EXPECT_EQ(tweens[i]->totalElapsed, 0.75f);
}

namespace
{
bool& KindChangeArmed()
{
    static bool armed = false;
    return armed;
}

// Moves its tween to the late update, once armed.
void MoveToLateUpdate(System::Object*, TweenBase* tween)
{
    if (std::exchange(KindChangeArmed(), false))
        tween->updateType = UpdateType::LateUpdate;
}
} // namespace

TEST_F(TweenManagerScene, StepAfterEventsThatChangedItsTweenIsNotRepeatedForTheNext)
{
    // A late tween, and after it an update tween whose init event, due
    // again, moves it to the late update: its clock then has the late
    // tween's fields, but the late tween must still wait for the late walk.
    Tween* late = RecordedTween(4.0f, TweenConfig::New()->SetUpdateType(UpdateType::LateUpdate));
    Tween* moved = nullptr;
    Guarded(
        [&]
        {
            moved = TweenManager::To(StandInMaterial::New(), 4.0f,
                                     TweenConfig::New()
                                         ->AddTweenProperty(TickRecorder::New())
                                         ->OnInit(TweenEngine::TweenCallback::New(nullptr, &MoveToLateUpdate)));
        });
    KindChangeArmed() = false;
    Frames(2);
    moved->didInit = false;
    KindChangeArmed() = true;
    AdvanceClock(0.25);
    GetBehaviourManager()->Update();
    EXPECT_EQ(moved->updateType, UpdateType::LateUpdate);
    EXPECT_EQ(moved->totalElapsed, 0.75f);
    EXPECT_EQ(late->totalElapsed, 0.5f);
    GetLateBehaviourManager()->Update();
    EXPECT_EQ(late->totalElapsed, 0.75f);
    EXPECT_EQ(moved->totalElapsed, 1.0f);
}

TEST_F(TweenManagerScene, UpdateAndIterationEndEventsFireWhicheverIsSet)
{
    // Two tweens in step, of two iterations of 0.5 s, with neither, either
    // or both of the two events, with events on or off.
    using Strings = std::vector<std::string>;
    const struct
    {
        bool update;
        bool end;
        bool allowEvents;
        // Each frame's events of one tween.
        std::vector<Strings> frames;
    } cases[] = {
        {false, false, true, {{}, {}, {}}},
        {true, false, true, {{"Update@0.25"}, {"Update@0.5"}, {"Update@0.75"}}},
        {false, true, true, {{}, {"End@0.5"}, {}}},
        {true, true, true, {{"Update@0.25"}, {"Update@0.5", "End@0.5"}, {"Update@0.75"}}},
        {true, true, false, {{}, {}, {}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.update << c.end << c.allowEvents);
        for (int i = 0; i < 2; ++i)
            Guarded(
                [&]
                {
                    TweenConfig* config = TweenConfig::New()->SetIterations(2);
                    if (c.update)
                        config->OnUpdate(Recording("Update"));
                    if (c.end)
                        config->OnIterationEnd(Recording("End"));
                    TweenManager::To(StandInMaterial::New(), 0.5f, config)->allowEvents = c.allowEvents;
                });
        for (const Strings& events : c.frames)
        {
            Strings expected = events;
            expected.insert(expected.end(), events.begin(), events.end());
            Frame();
            EXPECT_EQ(TakeEvents(), expected);
        }
        Guarded([] { TweenManager::get_tweens()->Clear(); });
    }
}

TEST_F(TweenManagerScene, TweensInStepAtABoundaryEachFireTheirIterationStart)
{
    // The step remembered from the first of them had its iteration start
    // due, as each of the others has: none of them may take it as a quiet
    // step.
    for (int i = 0; i < 3; ++i)
        RecordedTween(0.5f, TweenConfig::New()->SetIterations(2));
    Frames(2);
    TakeEvents();
    Frame();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>(3, "IterationStart@0.5")));
}

TEST_F(TweenManagerScene, NullTargetOrConfigurationRaisesNullReference)
{
    CorvaEngine::Transform* ship = NewTransform();
    const Nakri::ClassInfo* nullReference = System::NullReferenceException::StaticClass();
    EXPECT_EQ(RaisedClass([] { TweenManager::To(nullptr, 1.0f, TweenConfig::New()); }), nullReference);
    EXPECT_EQ(RaisedClass([&] { TweenManager::To(ship, 1.0f, nullptr); }), nullReference);
    EXPECT_EQ(RaisedClass([&] { TweenManager::From(ship, 1.0f, nullptr); }), nullReference);
    EXPECT_EQ(RaisedClass([] { TweenManager::AddTween(nullptr); }), nullReference);
    EXPECT_EQ(RaisedClass([&] { Tween::New(ship, 1.0f, TweenConfig::New()->AddTweenProperty(nullptr)); }),
              nullReference);
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 0);
}

TEST_F(TweenManagerScene, PropertyListThatScriptsMadeNullRaisesWhereTheFrameReadsIt)
{
    // The list is a public field: a null one, or a null in it, raises
    // NullReferenceException where the frame reads it, which the engine logs
    // for the manager's update. The walk goes backwards and ends there, so
    // the tweens before the raising one in the list wait, until its clock
    // (moved before the ticks) completes it and the walk passes it by.
    const struct
    {
        const char* name;
        // Frames before the change.
        int framesBefore;
        void (*change)(Tween* tween, TickRecorder* recorder);
        // Frames that raise, from the change on.
        int raising;
    } cases[] = {
        // Its init reads the list first, then each frame's ticks.
        {"null from the start", 0, [](Tween* tween, TickRecorder*) { tween->properties = nullptr; }, 5},
        {"null while running", 2, [](Tween* tween, TickRecorder*) { tween->properties = nullptr; }, 2},
        // Read again after the sole property's tick.
        {"made null by its tick", 2, [](Tween*, TickRecorder* recorder) { recorder->dropListOnTick = true; }, 2},
        {"a null after the property", 2, [](Tween* tween, TickRecorder*) { tween->properties->Add(nullptr); }, 2},
        {"a null in place of the property", 2, [](Tween* tween, TickRecorder*) { tween->properties->Set(0, nullptr); },
         2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tween* first = RecordedTween(4.0f, TweenConfig::New());
        Tween* raising = RecordedTween(1.0f, TweenConfig::New());
        Tween* last = RecordedTween(4.0f, TweenConfig::New());
        auto* recorder = static_cast<TickRecorder*>((*raising->properties)[0]);
        LogEntries log;
        float firstElapsed = 0.0f;
        for (int frame = 1; frame <= c.framesBefore + c.raising + 2; ++frame)
        {
            SCOPED_TRACE(frame);
            if (frame == c.framesBefore + 1)
                c.change(raising, recorder);
            Frame();
            const bool raises = frame > c.framesBefore && frame <= c.framesBefore + c.raising;
            ASSERT_TRUE(LoggedNullReferences(log, raises ? 1 : 0));
            if (!raises)
                firstElapsed += 0.25f;
            EXPECT_EQ(first->totalElapsed, firstElapsed);
            EXPECT_EQ(last->totalElapsed, 0.25f * float(frame));
        }
        // Completed while raising: left listed, never removed.
        EXPECT_EQ(raising->state, TweenState::Complete);
        EXPECT_EQ(raising->totalElapsed, 1.0f);
        EXPECT_EQ(TweenManager::get_tweens()->Count(), 3);
        Guarded([] { TweenManager::get_tweens()->Clear(); });
        TakeEvents();
        TakeTicks();
    }
}

TEST_F(TweenManagerScene, ANullThatScriptsPutInTheListRaisesWhereItIsRead)
{
    // Every walk reads the null's state, whatever kind it walks: the update
    // and the late update raise there, which the engine logs for each. The
    // walk goes backwards, so the tweens after the null move and the one
    // before it waits; the null is also what the walk prefetches ahead while
    // it steps the last of them.
    const Nakri::ClassInfo* nullReference = System::NullReferenceException::StaticClass();
    Tween* before = RecordedTween(4.0f, TweenConfig::New());
    Guarded([] { TweenManager::get_tweens()->Add(nullptr); });
    std::vector<Tween*> after;
    for (int i = 0; i < 9; ++i)
        after.push_back(RecordedTween(4.0f, TweenConfig::New()));
    LogEntries log;
    for (int frame = 1; frame <= 2; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame();
        ASSERT_TRUE(LoggedNullReferences(log, 2));
        EXPECT_EQ(before->totalElapsed, 0.0f);
        for (const Tween* tween : after)
            EXPECT_EQ(tween->totalElapsed, 0.25f * float(frame));
    }

    // Looking for an id reads each tween's; looking for a target only tests
    // each one's class, which a null has none of.
    StandInMaterial* target = StandInMaterial::New();
    EXPECT_EQ(RaisedClass([] { TweenManager::TweensWithId(0); }), nullReference);
    EXPECT_EQ(RaisedClass([&] { TweenManager::TweensWithTarget(target, true); }), nullptr);
    EXPECT_EQ(RaisedClass([&] { TweenManager::KillAllTweensWithTarget(target); }), nullptr);

    // Once taken out, every tween moves again.
    bool removed = false;
    Guarded([&] { removed = TweenManager::RemoveTween(nullptr); });
    EXPECT_TRUE(removed);
    Frame();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(before->totalElapsed, 0.25f);
    EXPECT_EQ(after.back()->totalElapsed, 0.75f);
}

TEST_F(TweenManagerScene, CallsThatReadANullPropertyListRaiseNullReference)
{
    const Nakri::ClassInfo* nullReference = System::NullReferenceException::StaticClass();
    const struct
    {
        const char* name;
        void (*call)(Tween* tween);
    } cases[] = {
        {"set_easeType", [](Tween* tween) { tween->set_easeType(TweenEngine::EaseType::QuadIn); }},
        {"AddTweenProperty", [](Tween* tween) { tween->AddTweenProperty(TickRecorder::New()); }},
        {"RemoveTweenProperty", [](Tween* tween) { tween->RemoveTweenProperty(nullptr); }},
        {"ContainsTweenProperty", [](Tween* tween) { tween->ContainsTweenProperty(TickRecorder::New()); }},
        {"ClearTweenProperties", [](Tween* tween) { tween->ClearTweenProperties(); }},
        {"OnInit", [](Tween* tween) { tween->OnInit(); }},
        {"GoTo", [](Tween* tween) { tween->GoTo(0.5f); }},
        {"Destroy", [](Tween* tween) { tween->Destroy(); }},
    };
    for (const bool nullElement : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (nullElement ? ", a null element" : ", a null list"));
            Tween* tween = nullptr;
            Guarded([&] { tween = Tween::New(StandInMaterial::New(), 1.0f, TweenConfig::New()); });
            if (nullElement)
                tween->properties->Add(nullptr);
            else
                tween->properties = nullptr;
            // Clearing and destroying read no element.
            const bool reads =
                !nullElement || (std::string(c.name) != "ClearTweenProperties" && std::string(c.name) != "Destroy" &&
                                 std::string(c.name) != "RemoveTweenProperty");
            EXPECT_EQ(RaisedClass([&] { c.call(tween); }), reads ? nullReference : nullptr);
        }

    // The manager's duplicate rules read the list of the tween added.
    TweenManager::duplicatePropertyRule = DuplicatePropertyRule::KeepRunningProperty;
    StandInMaterial* target = StandInMaterial::New();
    Tween* running = nullptr;
    Tween* added = nullptr;
    Guarded(
        [&]
        {
            running = TweenManager::To(target, 1.0f, TweenConfig::New()->AddTweenProperty(TickRecorder::New()));
            added = Tween::New(target, 1.0f, TweenConfig::New());
        });
    added->properties = nullptr;
    EXPECT_EQ(RaisedClass([&] { TweenManager::AddTween(added); }), nullReference);
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 1);

    // So do a configuration's own calls.
    TweenConfig* config = TweenConfig::New();
    config->properties = nullptr;
    EXPECT_EQ(RaisedClass([&] { config->AddTweenProperty(TickRecorder::New()); }), nullReference);
    EXPECT_EQ(RaisedClass([&] { config->ClearProperties(); }), nullReference);
}
} // namespace
} // namespace TweenTests
