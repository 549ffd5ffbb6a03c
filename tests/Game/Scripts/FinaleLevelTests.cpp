// The finale's level script played from built data: the chasers held
// between their own x and the stop point, the keeper sent once, the light.
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Game/Scripts/Levels/LevelScripts.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Keyframe.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/ScriptedLevelTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector2;

// Builds the JSON for one yellow zone, 5 by 5 level units at x -90, with no targets. The name goes
// in unescaped, so it must hold no quotes or backslashes.
std::string Zone(const char* name, int y)
{
    return std::string(R"({"kind":"YellowZone","name":")") + name + R"(","rect":{"x":-90,"y":)" + std::to_string(y) +
           R"(,"w":5,"h":5},"targets":[]})";
}

// Level units, y down: chasers at (chaserX, 60) and (chaserX, 80), scene
// (chaserX / 5, -12) and (chaserX / 5, -16); the stop point at stopX; the
// keeper bottom right; every area along the top, away from the listeners,
// entered at (1, 17), (9, 17), (17, 17) and (-7, 17).
std::string FinaleObjects(int chaserX, int stopX)
{
    using namespace GameLiterals;
    // Only the chasers' x and the stop point vary between tests. A level unit is a fifth of a
    // scene unit with y turned over, so the light point (60, -60) lies at (12, 12) in the scene.
    return ListenerAt(FinaleChaserA, chaserX, 60) + "," + ListenerAt(FinaleChaserB, chaserX, 80) + "," +
           ListenerAt(FinaleKeeper, 80, 80) + "," + Point(FinaleStopPoint, stopX, 0) + "," +
           Point(FinaleKeeperPoint, 60, 60) + "," + Point(FinaleLightPoint, 60, -60) + "," +
           Area(FinaleKeeperArrivalArea, 0, -90) + "," + Area(FinaleKeeperSentArea, 40, -90) + "," +
           Area(FinaleLightArea, 80, -90) + "," + Area(FinaleEndArea, -40, -90) + "," + Zone(FinaleKeeperZone, -80) +
           "," + Zone(FinaleLightZone, -60);
}

class FinaleLevelTest : public TutorialLevelsTest
{
protected:
    FinaleLevelTest() { UseYellowZonePrefab(); }
    // A finished game records its level in the save: gone with the test.
    ~FinaleLevelTest() override { ForgetProgress(); }

    // Real time goes on while the time scale is 0, so the ending can be measured with it where
    // scaled time would stand still.
    float RealNow() const { return float(time->GetRealtimeSinceStartup()); }
    bool ZoneOn(const char* name)
    {
        // Reads the zone through the level by object name. The tests compare this with an earlier
        // reading instead of expecting a fixed state.
        bool on = false;
        Guarded([&] { on = level->GetObjectComponent<Game::YellowZone>(S(name))->get_On(); });
        return on;
    }
};

TEST_F(FinaleLevelTest, BeginHidesTheThreeListenersAndTheChasersAppearASecondLater)
{
    // Chasers at -60 / 5 = -12 and the stop point at 20 / 5 = 4, which leaves the chasers 16 scene
    // units to walk.
    Pack({{"FinaleLevel", FinaleObjects(-60, 20)}});
    Game::FinaleLevel* finale = nullptr;
    ASSERT_EQ(Load<Game::FinaleLevel>(0, &finale), nullptr);
    Game::Listener* chasers[] = {finale->chaserA.Get(), finale->chaserB.Get()};
    Game::Listener* keeper = finale->keeper.Get();
    for (Game::Listener* ear : {chasers[0], chasers[1], keeper})
        EXPECT_FALSE(ear->IsListening());
    // The expected values are worked out from the prefab, so they hold if its numbers change; the
    // factors 10 and 1.25 are the level script's.
    EXPECT_FLOAT_EQ(keeper->acceleration, listenerPrefab->acceleration * 10.0f);
    for (Game::Listener* chaser : chasers)
    {
        EXPECT_FLOAT_EQ(chaser->alertRadius, listenerPrefab->alertRadius * 1.25f);
        // The squared radius is stored separately and must follow the enlarged alert radius, or
        // the chaser would hear by the old distance.
        EXPECT_FLOAT_EQ(chaser->hearingRadiusSq, chaser->alertRadius * chaser->alertRadius);
    }
    // The player starts at (-16, 16), chaser A at (-12, -12).
    EXPECT_FLOAT_EQ(finale->chaseOffset, -4.0f);
    EXPECT_EQ(finale->stopPoint, At(GameLiterals::FinaleStopPoint));
    EXPECT_EQ(finale->keeperPoint, At(GameLiterals::FinaleKeeperPoint));
    // The two waits bracket the one-second mark: nothing at 0.95 s, both chasers listening at 1.05
    // s.
    Ticks(0.95f);
    EXPECT_FALSE(chasers[0]->IsListening());
    Ticks(0.1f);
    for (Game::Listener* chaser : chasers)
        EXPECT_TRUE(chaser->IsListening());
    // The delayed appearance is the chasers' alone; the keeper waits for its arrival area.
    EXPECT_FALSE(keeper->IsListening());
    EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors()[0]);
    Unload();
}

TEST_F(FinaleLevelTest, AChaserNeverMovesLeftOfItsOwnXNorRightOfTheStopPoint)
{
    Pack({{"FinaleLevel", FinaleObjects(-60, 20)}});
    Game::FinaleLevel* finale = nullptr;
    ASSERT_EQ(Load<Game::FinaleLevel>(0, &finale), nullptr);
    Game::Listener* chasers[] = {finale->chaserA.Get(), finale->chaserB.Get()};
    // Chasers at x -12, offset -4, stop point at x 4.
    const struct
    {
        float playerX;
        // The target is the player's x minus the offset of -4, held between -12 and 4. A player at
        // -19 gives -15, raised to -12; one at -10 gives -6; one at 18 gives 22, lowered to 4.
        float targetX;
    } cases[] = {{-16.0f, -12.0f}, {-19.0f, -12.0f}, {-10.0f, -6.0f}, {0.0f, 4.0f}, {18.0f, 4.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.playerX);
        Place(c.playerX, 10.0f);
        Ticks(kFrame);
        for (Game::Listener* chaser : chasers)
        {
            const Vector3 at = Position(chaser);
            EXPECT_NEAR(chaser->target.x, c.targetX, 1e-4f);
            // Each chaser aims at its own y, so the two keep to their separate lines whatever the
            // player's height.
            EXPECT_EQ(chaser->target.y, at.y) << "on its own line";
        }
    }

    // Walking after the player: forwards only, up to the stop point.
    Place(18.0f, 10.0f);
    // Tracks the furthest x so far for each chaser. Every step compares with the step before, so a
    // small move back is caught even far from the start.
    float lastX[2] = {Position(chasers[0]).x, Position(chasers[1]).x};
    for (int32_t step = 0; step < 40; ++step)
    {
        Ticks(0.5f);
        for (int32_t i = 0; i < 2; ++i)
        {
            const float x = Position(chasers[i]).x;
            // The margin of 1e-3 allows for rounding in the position and is far too small to hide
            // a real step back.
            EXPECT_GE(x, lastX[i] - 1e-3f) << step;
            EXPECT_LE(x, 4.0f + 1e-3f) << step;
            lastX[i] = x;
        }
        // The player steps back: the chasers stay where they got to.
        if (step == 20)
            Place(-19.0f, 10.0f);
    }
    // Without this the checks in the loop would also pass for a chaser that stood still.
    EXPECT_GT(lastX[0], -12.0f + 1.0f) << "they did walk";
    EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors()[0]);
    Unload();
}

TEST_F(FinaleLevelTest, TheKeeperIsSentOnceFlashesFifteenSecondsLaterAndItsZoneASecondAfter)
{
    // Chasers at scene x -19 and the stop point at -18.8 leave them 0.2 units to move, which keeps
    // them out of the keeper's part of the test.
    Pack({{"FinaleLevel", FinaleObjects(-95, -94)}});
    Game::FinaleLevel* finale = nullptr;
    ASSERT_EQ(Load<Game::FinaleLevel>(0, &finale), nullptr);
    Game::Listener* keeper = finale->keeper.Get();

    Place(1.0f, 17.0f);
    Ticks(kFrame);
    EXPECT_TRUE(keeper->IsListening()) << "the arrival area shows the keeper";
    // Back to the start, outside the areas, so that the next placement counts as entering one.
    Place(-16.0f, 16.0f);
    Ticks(kFrame);

    // Taken before the keeper is sent, so the later checks look for a change from this state.
    const bool zoneBefore = ZoneOn(GameLiterals::FinaleKeeperZone);
    Place(9.0f, 17.0f);
    Ticks(kFrame);
    // The fifteen seconds are counted from here. The frames spent on the second entry below also
    // count towards them.
    const float sent = Now();
    EXPECT_TRUE(finale->keeperSent);
    const Vector3 target = keeper->target;
    const Vector3 point = At(GameLiterals::FinaleKeeperPoint);
    // The keeper is sent near its point and not exactly to it, so the test bounds the distance by
    // the jitter.
    EXPECT_LE(Vector2::Distance(Vector2(target.x, target.y), Vector2(point.x, point.y)), keeper->targetJitter * 1.5f)
        << "sent with jitter";
    // In again: nothing new.
    Place(-16.0f, 16.0f);
    Ticks(kFrame);
    Place(9.0f, 17.0f);
    Ticks(kFrame);
    // The target was jittered when it was set, so an equal target means that it was not drawn
    // again on the second entry.
    EXPECT_EQ(keeper->target, target);
    Place(-16.0f, 16.0f);

    // Subtracts the time already spent, so the clock stands 0.1 s before the flash. The next 0.2 s
    // carry it to 0.1 s after.
    Ticks(15.0f - (Now() - sent) - 0.1f);
    EXPECT_FLOAT_EQ(shake->timer, 0.0f);
    Ticks(0.2f);
    EXPECT_GT(shake->timer, 0.0f) << "the flash shakes the camera";
    // The flash has come but the zone has not changed yet; it follows within the next second.
    EXPECT_EQ(ZoneOn(GameLiterals::FinaleKeeperZone), zoneBefore);
    Ticks(1.0f);
    EXPECT_NE(ZoneOn(GameLiterals::FinaleKeeperZone), zoneBefore) << "activated once";
    // A zone switched a second time would be back in its old state, so the test waits on and looks
    // again.
    Ticks(2.0f);
    EXPECT_NE(ZoneOn(GameLiterals::FinaleKeeperZone), zoneBefore);
    EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors()[0]);
    Unload();
}

TEST_F(FinaleLevelTest, TheLightComesAfterTheHudFadeAtItsPointAndGrows)
{
    Pack({{"FinaleLevel", FinaleObjects(-95, -94)}});
    // Placed far from the light point at (12, 12), so the position check below cannot pass by
    // chance.
    GameObject* prefab = NewObject("LightPrefab", Vector3(300.0f, 300.0f, 0.0f));
    Game::FinaleLevel* finale = nullptr;
    ASSERT_EQ(Load<Game::FinaleLevel>(0, &finale, [&](Game::FinaleLevel* l) { l->lightPrefab = prefab; }), nullptr);
    const bool zoneBefore = ZoneOn(GameLiterals::FinaleLightZone);
    Place(17.0f, 17.0f);
    Ticks(kFrame);
    Place(-16.0f, 16.0f);
    // With the 0.15 s that follow, this brackets the two-second mark at which the light appears
    // and its zone changes.
    Ticks(1.9f);
    EXPECT_FALSE(finale->light) << "not before the hud has faded";
    EXPECT_EQ(ZoneOn(GameLiterals::FinaleLightZone), zoneBefore);
    Ticks(0.15f);
    ASSERT_TRUE(finale->light);
    EXPECT_NE(ZoneOn(GameLiterals::FinaleLightZone), zoneBefore);
    EXPECT_FLOAT_EQ(finale->keeper->alertRadius, 0.0f) << "the keeper vanishes";
    EXPECT_EQ(Position(finale->light->get_transform()), At(GameLiterals::FinaleLightPoint));
    Vector3 scale;
    Guarded([&] { scale = finale->light->get_transform()->get_localScale(); });
    // Read at most a few frames after the light appears: already about 400 long but still thin.
    // The margins leave room for the growth in those frames.
    EXPECT_NEAR(scale.x, 400.0f, 10.0f);
    EXPECT_LT(scale.y, 5.0f);
    // Long enough for the growth to finish, so the final scale can be compared exactly.
    Ticks(3.1f);
    Guarded([&] { scale = finale->light->get_transform()->get_localScale(); });
    EXPECT_EQ(scale, Vector3(500.0f, 69.0f, 69.0f));
    Guarded([&] { CorvaEngine::Object::Destroy(finale->light.Get()); });
    EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors()[0]);
    Unload();
}
TEST_F(FinaleLevelTest, TheEndingSlowsTimeByItsCurveInRealTimeThenTurnsWhiteAndFinishesTheGame)
{
    Pack({{"FinaleLevel", FinaleObjects(-95, -94)}});
    GameObject* prefab = NewObject("LightPrefab", Vector3(300.0f, 300.0f, 0.0f));
    CorvaEngine::GameObject* flashObject = NewObject("Flash");
    AddComponent(Native(flashObject), &TypeRecords::MeshFilter);
    AddComponent(Native(flashObject), &TypeRecords::MeshRenderer);
    Guarded([&] { flashObject->GetComponent<CorvaEngine::Renderer>()->set_sharedMaterial(material); });
    Game::ScreenFlash* flash = Add<Game::ScreenFlash>(flashObject);
    PixToolkit::PixSprite* cover = NewSprite("Cover");
    Guarded(
        [&]
        {
            // The ending needs the fader, the cover and the level start parameter; the cover
            // begins hidden so that its appearance can be seen.
            game->fader = flash;
            game->screenCover = cover;
            cover->get_gameObject()->SetActive(false);
            // As the game scene's parameter gives it.
            game->levelStart = Game::GameData::LevelStartParameter::New(0, 0, 0);
        });
    Game::FinaleLevel* finale = nullptr;
    ASSERT_EQ(Load<Game::FinaleLevel>(0, &finale,
                                      [&](Game::FinaleLevel* l)
                                      {
                                          // Linear from 0 to 1 over the normalised time.
                                          auto* keys = Nakri::Array<CorvaEngine::Keyframe>::New(2);
                                          // Keys (0, 0) and (1, 1) with slopes of 1 make a
                                          // straight line, so the expected time scale is simply 1
                                          // - t / 2.
                                          keys->GetData()[0] = CorvaEngine::Keyframe(0.0f, 0.0f, 1.0f, 1.0f);
                                          keys->GetData()[1] = CorvaEngine::Keyframe(1.0f, 1.0f, 1.0f, 1.0f);
                                          auto* curve = static_cast<CorvaEngine::AnimationCurve*>(
                                              CorvaEngine::AnimationCurve::StaticClass()->New());
                                          curve->Construct(keys);
                                          l->slowCurve = curve;
                                          l->slowDuration = 2.0f;
                                          l->endDelay = 1.0f;
                                          l->lightPrefab = prefab;
                                      }),
              nullptr);
    // The light area comes first, and the test waits until the light exists before entering the
    // end area.
    Place(17.0f, 17.0f);
    Ticks(kFrame);
    Place(-16.0f, 16.0f);
    Ticks(2.5f);
    ASSERT_TRUE(finale->light);

    Place(-7.0f, 17.0f);
    Ticks(kFrame);
    const float start = RealNow();
    auto scale = [] { return CorvaEngine::Time::get_timeScale(); };
    // Slowing over two seconds of real time, stopped for one more.
    while (RealNow() - start < 2.9f)
    {
        const float t = RealNow() - start;
        // Half a second in, the scale should be 0.75; from two seconds on it is held at 0. The
        // margin of 0.05 equals 0.1 s on this slope.
        EXPECT_NEAR(scale(), std::max(0.0f, 1.0f - t / 2.0f), 0.05f) << t;
        Ticks(0.25f);
    }
    Ticks(0.2f);
    EXPECT_FLOAT_EQ(scale(), 1.0f) << "back to normal for the fade";
    // Starts out true, so the check below can only pass if the player's object was really read as
    // inactive.
    bool playerShown = true;
    Guarded([&] { playerShown = figure->get_activeSelf(); });
    EXPECT_FALSE(playerShown);
    EXPECT_TRUE(flash->fadingIn);
    bool coverShown = false;
    Ticks(3.0f);
    Guarded([&] { coverShown = cover->get_gameObject()->get_activeSelf(); });
    EXPECT_TRUE(coverShown);
    // The cover is already up but the next scene has not been chosen; that takes the following
    // wait.
    EXPECT_EQ(Game::GameData::get_Instance()->sceneParameter, nullptr) << "not yet";
    Ticks(3.1f);
    // TryCast gives null for another kind of parameter, so this checks which scene comes next as
    // well as that one was set.
    auto* credits = Nakri::TryCast<Game::CreditsParameter>(Game::GameData::get_Instance()->sceneParameter);
    ASSERT_NE(credits, nullptr) << "the game is finished: on to the credits";
    EXPECT_TRUE(credits->fromGameEnd);
    // The time scale is set through a static call and would outlast this test, so it is put back
    // to 1.
    Guarded([&] { CorvaEngine::Time::set_timeScale(1.0f); });
}
} // namespace
} // namespace GameScriptsTests
