#include "Game/Tween/TweenProperties.h"
#include "tests/Game/Tween/TweenSceneTestSupport.h"

#include <limits>

namespace TweenTests
{
namespace
{
using TweenEngine::EaseType;
using TweenEngine::LoopType;
using TweenEngine::TweenState;
using TweenEngine::UpdateType;

class TweenConfiguration : public TweenSceneTest
{
};

TEST_F(TweenConfiguration, TakesTheManagersDefaultsWhenMade)
{
    TweenConfig* before = nullptr;
    TweenConfig* after = nullptr;
    Guarded([&] { before = TweenConfig::New(); });
    EXPECT_EQ(before->iterations, 1);
    EXPECT_EQ(before->timeScale, 1);
    EXPECT_EQ(before->delay, 0.0f);
    EXPECT_EQ(before->easeType, EaseType::Linear);
    EXPECT_EQ(before->loopType, LoopType::Restart);
    EXPECT_EQ(before->updateType, UpdateType::Update);
    EXPECT_EQ(before->properties->Count(), 0);

    TweenManager::defaultEaseType = EaseType::BounceOut;
    TweenManager::defaultLoopType = LoopType::PingPong;
    TweenManager::defaultUpdateType = UpdateType::LateUpdate;
    Guarded([&] { after = TweenConfig::New(); });
    EXPECT_EQ(after->easeType, EaseType::BounceOut);
    EXPECT_EQ(after->loopType, LoopType::PingPong);
    EXPECT_EQ(after->updateType, UpdateType::LateUpdate);
    // Changing a default later leaves existing configurations alone.
    EXPECT_EQ(before->easeType, EaseType::Linear);
    EXPECT_EQ(before->loopType, LoopType::Restart);
    EXPECT_EQ(before->updateType, UpdateType::Update);

    TweenEngine::TweenCollectionConfig* collection = nullptr;
    Guarded([&] { collection = TweenEngine::TweenCollectionConfig::New(); });
    EXPECT_EQ(collection->iterations, 1);
    EXPECT_EQ(collection->loopType, LoopType::PingPong);
    EXPECT_EQ(collection->updateType, UpdateType::LateUpdate);
}

TEST_F(TweenConfiguration, SettingsReachTheTween)
{
    CorvaEngine::Transform* ship = NewTransform();
    Tween* tween = nullptr;
    Guarded(
        [&]
        {
            TweenConfig* config = TweenConfig::New()
                                      ->SetId(7)
                                      ->SetDelay(0.5f)
                                      ->SetIterations(-1, LoopType::PingPong)
                                      ->SetTimeScale(3)
                                      ->SetEaseType(EaseType::CubicIn)
                                      ->SetUpdateType(UpdateType::FixedUpdate)
                                      ->StartPaused()
                                      ->Position(Vector3(1.0f, 0.0f, 0.0f));
            EXPECT_EQ(config->SetIsFrom(), config);
            EXPECT_TRUE(config->isFrom);
            EXPECT_FALSE(config->SetIsTo()->isFrom);
            tween = Tween::New(ship, 2.0f, config);
        });
    EXPECT_EQ(tween->id, 7);
    EXPECT_EQ(tween->delay, 0.5f);
    EXPECT_EQ(tween->iterations, -1);
    EXPECT_EQ(tween->loopType, LoopType::PingPong);
    EXPECT_EQ(tween->totalDuration, std::numeric_limits<float>::infinity());
    EXPECT_EQ(tween->timeScale, 3.0f);
    EXPECT_EQ(tween->get_easeType(), EaseType::CubicIn);
    EXPECT_EQ(tween->updateType, UpdateType::FixedUpdate);
    EXPECT_EQ(tween->state, TweenState::Paused);
    EXPECT_EQ(tween->AllTweenProperties()->Count(), 1);
}

TEST_F(TweenConfiguration, SettingTheTweensEaseSetsEveryPropertysEase)
{
    CorvaEngine::Transform* ship = NewTransform();
    Guarded(
        [&]
        {
            Tween* tween = TweenManager::To(
                ship, 1.0f, TweenConfig::New()->Position(Vector3(4.0f, 0.0f, 0.0f))->Scale(Vector3(5.0f, 5.0f, 5.0f)));
            tween->set_easeType(EaseType::QuadIn);
            EXPECT_EQ(tween->get_easeType(), EaseType::QuadIn);
        });
    Frame(0.5);
    Vector3 position;
    Vector3 scale;
    Guarded(
        [&]
        {
            position = ship->get_position();
            scale = ship->get_localScale();
        });
    EXPECT_TRUE(Same(position, Vector3(1.0f, 0.0f, 0.0f))) << Describe(position);
    EXPECT_TRUE(Same(scale, Vector3(2.0f, 2.0f, 2.0f))) << Describe(scale);
}

TEST_F(TweenConfiguration, ClearEventsAndClearPropertiesEmptyWhatWasSet)
{
    Guarded(
        [&]
        {
            TweenConfig* config = TweenConfig::New()
                                      ->OnInit(Recording("Init"))
                                      ->OnBegin(Recording("Begin"))
                                      ->OnIterationStart(Recording("IterationStart"))
                                      ->OnUpdate(Recording("Update"))
                                      ->OnIterationEnd(Recording("IterationEnd"))
                                      ->OnComplete(Recording("Complete"))
                                      ->Position(Vector3(1.0f, 0.0f, 0.0f));
            EXPECT_EQ(config->ClearEvents(), config);
            EXPECT_EQ(config->onInit, nullptr);
            EXPECT_EQ(config->onBegin, nullptr);
            EXPECT_EQ(config->onIterationStart, nullptr);
            EXPECT_EQ(config->onUpdate, nullptr);
            EXPECT_EQ(config->onIterationEnd, nullptr);
            EXPECT_EQ(config->onComplete, nullptr);
            TweenManager::To(NewTransform(), 0.5f, config);

            // Refilled after ClearProperties, the same configuration starts
            // a tween of the new property only.
            EXPECT_EQ(config->ClearProperties()->properties->Count(), 0);
            config->Scale(2.0f)->OnComplete(Recording("Complete"));
            Tween* scaled = TweenManager::To(NewTransform("Scaled"), 0.5f, config);
            ASSERT_EQ(scaled->AllTweenProperties()->Count(), 1);
            EXPECT_NE(Nakri::TryCast<TweenEngine::ScaleTweenProperty>((*scaled->AllTweenProperties())[0]), nullptr);
        });
    Frames(2);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"Complete@0.5"}));
}

TEST_F(TweenConfiguration, ScaleWithAFloatScalesEveryAxis)
{
    CorvaEngine::Transform* ship = NewTransform();
    Guarded([&] { TweenManager::To(ship, 1.0f, TweenConfig::New()->Scale(2.0f)); });
    Frames(2, 0.5);
    Vector3 scale;
    Guarded([&] { scale = ship->get_localScale(); });
    EXPECT_TRUE(Same(scale, Vector3(2.0f, 2.0f, 2.0f))) << Describe(scale);
}

TEST_F(TweenConfiguration, OneConfigurationStartsSeveralTweensWithCopiedProperties)
{
    CorvaEngine::Transform* first = NewTransform("First", Vector3(0.0f, 0.0f, 0.0f));
    CorvaEngine::Transform* second = NewTransform("Second", Vector3(10.0f, 0.0f, 0.0f));
    Guarded(
        [&]
        {
            TweenConfig* config = TweenConfig::New()->Position(Vector3(1.0f, 0.0f, 0.0f), true);
            Tween* a = TweenManager::To(first, 1.0f, config);
            Tween* b = TweenManager::To(second, 1.0f, config);
            TweenEngine::TweenProperty* configured = (*config->properties)[0];
            TweenEngine::TweenProperty* copied = (*b->AllTweenProperties())[0];
            EXPECT_EQ((*a->AllTweenProperties())[0], configured);
            EXPECT_NE(copied, configured);
            EXPECT_EQ(copied->ownerTween.Get(), b);
            EXPECT_TRUE(copied->isRelative);
        });
    Frames(4);
    Vector3 a;
    Vector3 b;
    Guarded(
        [&]
        {
            a = first->get_position();
            b = second->get_position();
        });
    EXPECT_TRUE(Same(a, Vector3(1.0f, 0.0f, 0.0f))) << Describe(a);
    EXPECT_TRUE(Same(b, Vector3(11.0f, 0.0f, 0.0f))) << Describe(b);
}
} // namespace
} // namespace TweenTests
