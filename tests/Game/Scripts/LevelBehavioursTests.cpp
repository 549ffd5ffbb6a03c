/*
 * Runs small level components in a test scene and checks how they change transforms, materials and
 * renderers or call their handlers. Time passes only through frames, 64 to the second, so
 * durations turn into exact frame counts. Some tests call Start or Awake by hand after setting the
 * fields, since those methods act on the values they find. Handlers and callbacks capture nothing,
 * so they report through file-level variables that each test resets before use.
 */
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Game/Scripts/Levels/FloatTween.h"
#include "Game/Scripts/Levels/LevelSwitches.h"
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"
#include "Game/Scripts/Levels/SceneBehaviours.h"
#include "Game/Tween/Tween.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Sprite.h"
#include "Managed/CorvaEngine/Transform.h"
#include "tests/Game/Scripts/LevelSceneSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Rect;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

class LevelBehavioursTest : public LevelSceneTest
{
protected:
    Vector3 LocalPosition(CorvaEngine::Transform* transform)
    {
        Vector3 at;
        Guarded([&] { at = transform->get_localPosition(); });
        return at;
    }
};

// Amount and duration are both 1, so the allowed offset on each axis equals the seconds left:
// about 0.75 after 16 frames. The loop covers the whole second.
TEST_F(LevelBehavioursTest, AShakeStaysWithinTheRemainingTimeAndDiesOut)
{
    CorvaEngine::Transform* rig = nullptr;
    Guarded([&] { rig = NewObject("Rig", Vector3(0.0f, 0.0f, -5.0f))->get_transform(); });
    Game::CameraShake* shake = Add<Game::CameraShake>(NewObject("Shake"));
    shake->target = rig;
    Guarded([&] { shake->Shake(1.0f, 1.0f); });
    EXPECT_TRUE(shake->amount == Vector2(1.0f, 1.0f));
    bool moved = false;
    for (int32_t i = 0; i < 64; ++i)
    {
        Frame();
        const Vector3 at = LocalPosition(rig);
        // The absolute value keeps the bound usable should the last step take the timer below
        // zero.
        const float left = std::fabs(shake->timer);
        EXPECT_LE(std::fabs(at.x), left + 1e-6f) << i;
        EXPECT_LE(std::fabs(at.y), left + 1e-6f) << i;
        EXPECT_EQ(at.z, -5.0f) << i;
        moved = moved || at.x != 0.0f || at.y != 0.0f;
    }
    // A rig that never moved would pass every bound above, so movement is checked separately.
    EXPECT_TRUE(moved);
    // Once the time is up the last offset stays.
    const Vector3 last = LocalPosition(rig);
    Frames(8);
    EXPECT_TRUE(LocalPosition(rig) == last);
    // The last offset was made with at most one frame of time left, which limits it to 1/64.
    EXPECT_LE(std::fabs(last.x), 1.0f / 64.0f);
}

// The switch is given only the level, so it has to reach the camera shake through the game. Its
// single amount is used for both axes.
TEST_F(LevelBehavioursTest, AShakeSwitchShakesTheCameraWhenSwitchedOff)
{
    game->cameraShake = Add<Game::CameraShake>(NewObject("Shake"));
    Game::ShakeSwitch* quake = Add<Game::ShakeSwitch>(NewObject("Quake"));
    quake->levelManager = level;
    quake->amount = 2.0f;
    quake->duration = 3.0f;
    Guarded([&] { quake->SetOn(true); });
    // Switching on must not start a shake; the timer is still untouched.
    EXPECT_EQ(game->cameraShake->timer, 0.0f);
    // The level's toggle switches it off, as it is always on.
    Guarded([&] { Game::LevelToggle::ToggleObject(quake->get_gameObject()); });
    EXPECT_TRUE(quake->get_On());
    EXPECT_TRUE(game->cameraShake->amount == Vector2(2.0f, 2.0f));
    EXPECT_EQ(game->cameraShake->timer, 3.0f);
}

TEST_F(LevelBehavioursTest, FlashRedFadesFromOpaqueRedToClearOverFiveSecondsThenSwitchesOff)
{
    CorvaEngine::GameObject* cover = NewObject("Cover");
    CorvaEngine::SpriteRenderer* renderer = Add<CorvaEngine::SpriteRenderer>(cover);
    Guarded([&] { renderer->set_sharedMaterial(material); });
    Game::ScreenFlash* flash = Add<Game::ScreenFlash>(cover);
    // Reads the shared material, because that is where the flash writes its colour.
    auto colour = [&]
    {
        Color c;
        Guarded([&] { c = material->GetColor(System::String::New("_Color")); });
        return c;
    };
    Guarded([&] { flash->Start(); });
    EXPECT_TRUE(colour() == Color::white());
    Guarded([&] { flash->FlashRed(); });
    // Frames are totals since the flash began, so the loop runs only the difference to the
    // previous row. Alpha is 1 minus elapsed time over 5 s: 128 frames are 2 s and give 0.6.
    struct Sample
    {
        int32_t frames;
        float alpha;
    };
    // 64 frames a second: 4/5 after one, 1/5 after four.
    const Sample samples[] = {{64, 0.8f}, {128, 0.6f}, {256, 0.2f}};
    int32_t run = 0;
    for (const Sample& sample : samples)
    {
        Frames(sample.frames - run);
        run = sample.frames;
        const Color c = colour();
        EXPECT_EQ(c.r, 1.0f);
        EXPECT_EQ(c.g, 0.0f);
        EXPECT_NEAR(c.a, sample.alpha, 1e-4f) << sample.frames;
    }
    EXPECT_TRUE(flash->get_enabled());
    // Past 5 s: off, renderer and component.
    Frames(320 - run + 1);
    EXPECT_FALSE(flash->get_enabled());
    EXPECT_FALSE(renderer->get_enabled());
    // A fade-in runs on, past opaque, until the next fade-out.
    Guarded([&] { flash->FadeIn(0.0f, 0.0f, 0.0f, 1.0f, 0.5f); });
    EXPECT_TRUE(renderer->get_enabled());
    Frames(64);
    EXPECT_TRUE(flash->get_enabled());
    // One second of a half-second fade-in gives 1 / 0.5 = 2, as the alpha is not capped at 1.
    EXPECT_NEAR(colour().a, 2.0f, 1e-3f);
}

// Counters for handlers without captures. They keep their values between tests and are zeroed
// before each use.
int32_t g_Entered = 0;
int32_t g_Exited = 0;

TEST_F(LevelBehavioursTest, AnAreaTriggerRaisesEnteredAndExitedOnceEach)
{
    Game::PlayerAreaTrigger* area = Add<Game::PlayerAreaTrigger>(NewObject("Area"));
    area->levelManager = level;
    // Covers x from 10 to 14 and y from -2 to 2, so the player goes from outside to (12, 0), stays
    // inside at (13, 1) and leaves at (20, 0).
    area->area = Rect(10.0f, -2.0f, 4.0f, 4.0f);
    g_Entered = 0;
    g_Exited = 0;
    Guarded(
        [&]
        {
            // Adds one only if the handler's target and the trigger passed to it are the same
            // object, so the count checks the argument as well.
            area->add_Entered(Game::PlayerAreaHandler::New(
                area, [](System::Object* self, Game::PlayerAreaTrigger* trigger) { g_Entered += self == trigger; }));
            area->add_Exited(
                Game::PlayerAreaHandler::New(area, [](System::Object*, Game::PlayerAreaTrigger*) { ++g_Exited; }));
        });
    Frames(2);
    EXPECT_EQ(g_Entered, 0);
    MovePlayer(Vector2(12.0f, 0.0f));
    Frames(5);
    MovePlayer(Vector2(13.0f, 1.0f));
    Frames(5);
    // Moving about inside the area does not raise the event again.
    EXPECT_EQ(g_Entered, 1);
    EXPECT_EQ(g_Exited, 0);
    EXPECT_TRUE(area->inside);
    MovePlayer(Vector2(20.0f, 0.0f));
    Frames(5);
    EXPECT_EQ(g_Entered, 1);
    EXPECT_EQ(g_Exited, 1);
    EXPECT_FALSE(area->inside);
}

// Every value the tween hands out, in order; filled by a callback that cannot capture a local.
std::vector<float> g_Values;

TEST_F(LevelBehavioursTest, AFloatTweenHandsEveryValueToItsCallback)
{
    Game::FloatTweenHolder* holder = nullptr;
    TweenEngine::Tween* tween = nullptr;
    g_Values.clear();
    Guarded(
        [&]
        {
            holder = Game::FloatTweenHolder::New();
            tween = Game::FloatTween::Start(
                holder,
                Game::FloatCallback::New(holder, [](System::Object*, float value) { g_Values.push_back(value); }),
                TweenEngine::EaseType::Linear, 0.5f, 0.25f, 2.0f, 10.0f);
        });
    // The holder has its tween and the start value at once, before any frame has run.
    EXPECT_EQ(holder->tween, tween);
    EXPECT_EQ(holder->value, 2.0f);
    // The delay: nothing changes.
    Frames(15);
    for (float value : g_Values)
        EXPECT_EQ(value, 2.0f);
    // Delay and duration add up to 0.75 s, or 48 frames, so 79 frames in all are well past the
    // end.
    Frames(64);
    ASSERT_GT(g_Values.size(), 8u);
    for (size_t i = 1; i < g_Values.size(); ++i)
        EXPECT_GE(g_Values[i], g_Values[i - 1]) << i;
    EXPECT_FLOAT_EQ(g_Values.back(), 10.0f);
    EXPECT_FLOAT_EQ(holder->value, 10.0f);
    const size_t seen = g_Values.size();
    Frames(8);
    // A finished tween makes no further calls.
    EXPECT_EQ(g_Values.size(), seen);
}

TEST_F(LevelBehavioursTest, PlatformVisibilityAndTheSortingLayerSetterActAtWakeUp)
{
    CorvaEngine::GameObject* badge = NewObject("Badge");
    CorvaEngine::SpriteRenderer* renderer = Add<CorvaEngine::SpriteRenderer>(badge);
    Game::PlatformVisibility* visibility = Add<Game::PlatformVisibility>(badge);
    EXPECT_TRUE(badge->get_activeSelf());
    visibility->firstPlatform = false;
    visibility->secondPlatform = true;
    // Called by hand once the flags are set. With the first flag off the object goes inactive,
    // even though the second is on.
    Guarded([&] { visibility->Awake(); });
    EXPECT_FALSE(badge->get_activeSelf());
    EXPECT_FALSE(renderer->get_enabled());

    CorvaEngine::GameObject* decor = NewObject("Decor");
    CorvaEngine::SpriteRenderer* decorRenderer = Add<CorvaEngine::SpriteRenderer>(decor);
    Game::SortingLayerSetter* setter = Add<Game::SortingLayerSetter>(decor);
    setter->sortingOrder = 7;
    Guarded([&] { setter->Awake(); });
    Guarded([&] { EXPECT_EQ(decorRenderer->get_sortingOrder(), 7); });
    EXPECT_TRUE(Errors().empty());
}

TEST(BuildFlags, AreTheBuildsConstants)
{
    EXPECT_FALSE(Game::BuildFlags::get_ShowBuildNotice());
    // A second call has to give the same answer as the first.
    EXPECT_FALSE(Game::BuildFlags::get_ShowBuildNotice());
    EXPECT_TRUE(Game::BuildFlags::get_SupportsGamepads());
}
} // namespace
} // namespace GameScriptsTests
