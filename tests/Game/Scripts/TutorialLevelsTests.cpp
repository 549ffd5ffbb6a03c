// Tutorial and scripted levels played from built data: the level packer
// writes a level whose list entry names its script, the level manager builds
// it and calls the script's Begin, and the player walks into its areas.
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/AmbushLevels.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/LevelScripts.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Levels/ScriptedLevels.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Menus/MessageDisplay.h"
#include "Game/Scripts/Player/PointerPanel.h"
#include "Game/Scripts/Tutorials/TutorialLevels.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelDataSupport.h"
#include "tests/Game/Scripts/PlayerSceneSupport.h"
#include "tests/Game/Scripts/ScriptedLevelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
// Six lessons are loaded in turn through the base Level type, so one loop can hold them all to the
// same negative checks. Most of those checks mirror something another test here expects in normal
// mode: the shout lock, the visible panel, the start text, the 30 extra stones and a repeat limit
// of 1.
TEST_F(TutorialLevelsTest, InHardModeNoLessonShowsLocksOrGivesAnything)
{
    SetHardMode(true);
    // Taken once before the loop and compared after each load, so stones given by one lesson would
    // fail that pass and the later ones too.
    const int32_t stones = hero->stones;
    // The walk lesson and the listener lesson look for areas under different names, so both are
    // built here and each row carries the one its script can use.
    const std::string target = Area(GameLiterals::WalkTargetName, 0, 0);
    const std::string lesson = Area(GameLiterals::ListenerLessonTarget, 0, 0);
    const struct
    {
        const char* script;
        std::string objects;
    } cases[] = {
        {"WalkTutorialLevel", target},     {"ShoutTutorialLevel", target}, {"TextLevel", target},
        {"ListenerTutorialLevel", lesson}, {"SneakTutorialLevel", target}, {"ThrowTutorialLevel", target},
    };
    std::vector<std::pair<std::string, std::string>> levels;
    // Packed in the order of the table, so the loop index below is both the level to load and the
    // row to check it against.
    for (const auto& c : cases)
        levels.push_back({c.script, c.objects});
    Pack(levels);
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.script);
        // Cleared before the load, so an empty message at the end of the pass means this level
        // showed nothing, not that an older text was absent.
        ShowMessage("");
        Game::Level* played = nullptr;
        // Load returns the exception raised while the level began, or null when there was none.
        // The callback sets the script's fields before its start code reads them, so a text or
        // start key is really there to be shown if the hard mode check were passed over.
        EXPECT_EQ(Load<Game::Level>(i, &played,
                                    [&](Game::Level* l)
                                    {
                                        if (auto* t = Nakri::TryCast<Game::TextLevel>(l))
                                            t->textKey = S("text.key");
                                        if (auto* t = Nakri::TryCast<Game::ListenerTutorialLevel>(l))
                                            t->startKey = S("start.key");
                                    }),
                  nullptr);
        // Without this, a plain level built in place of the script would pass every check below,
        // since they all expect that nothing happened.
        EXPECT_STREQ(played->GetClass()->GetName(), c.script);
        EXPECT_FALSE(hero->shoutLocked);
        EXPECT_EQ(hero->stones, stones);
        EXPECT_FALSE(panel->get_gameObject()->get_activeSelf());
        // The sneak lesson lowers this limit to 1 in normal mode; 4 here shows that it left the
        // panel alone.
        EXPECT_EQ(panel->maxRepeats, 4);
        if (auto* t = Nakri::TryCast<Game::ListenerTutorialLevel>(played))
        {
            // Only the listener lesson has this flag, hence the cast; for the other five rows the
            // block is skipped.
            EXPECT_FALSE(t->enabledLesson);
        }
        EXPECT_EQ(Message(), "");
        Unload();
    }
}

// The same level is played twice, first as a first play and then as a replay. Only the shout lock
// may differ between the two passes; the panel, the text after the prompt and the arrival text
// must behave alike.
TEST_F(TutorialLevelsTest, TheWalkLessonLocksShoutsOnAFirstPlayAndShowsItsArrivalTextOnce)
{
    Pack({{"WalkTutorialLevel", Area(GameLiterals::WalkTargetName, 0, 0)}});
    for (const bool replay : {false, true})
    {
        SCOPED_TRACE(replay);
        // Set by hand in each pass, so that a lock taken by the first play cannot be mistaken for
        // one taken by the replay.
        hero->shoutLocked = false;
        game->replay = replay;
        // Outside the target area, which lies at the origin. The second pass would otherwise begin
        // where the first one ended its walk, inside the area.
        Place(-16.0f, -16.0f);
        Game::WalkTutorialLevel* walk = nullptr;
        ASSERT_EQ(Load<Game::WalkTutorialLevel>(0, &walk,
                                                [&](Game::WalkTutorialLevel* l)
                                                {
                                                    l->promptClip = clip;
                                                    l->arrivedKey = S("walk.arrived");
                                                    l->afterPromptKey = S("walk.after");
                                                }),
                  nullptr);
        // True on the first pass, false on the second: a player who replays the lesson can shout
        // from the start.
        EXPECT_EQ(hero->shoutLocked, !replay);
        EXPECT_TRUE(panel->get_gameObject()->get_activeSelf());
        EXPECT_EQ(panel->mode, 0);
        EXPECT_TRUE(panel->pressButton->get_lit());
        // The demonstration's end shows the touch text; hidden, the panel
        // does not come back.
        Guarded([&] { panel->FinishAndHide(); });
        EXPECT_EQ(Message(), "walk.after");

        // This point is inside the area around the origin, so the move alone has to replace the
        // text shown after the prompt.
        Place(1.0f, -1.0f);
        EXPECT_EQ(Message(), "walk.arrived");
        // Out and in again: the text is not shown a second time.
        ShowMessage("other");
        // The "other" text set just before serves as a sentinel: if the second entry showed the
        // arrival text again, it would be overwritten.
        Place(-16.0f, -16.0f);
        Ticks(0.5f);
        Place(1.0f, -1.0f);
        EXPECT_EQ(Message(), "other");
        EXPECT_TRUE(walk->arrived);
        Unload();
    }
}

// The lesson has two stages. The shout event records a loud shout if the charge is enough and no
// demonstration is running; completion also needs the panel to have seen input. Each row breaks at
// most one of these conditions, and only the row that breaks none may complete.
TEST_F(TutorialLevelsTest, OnlyAShoutOfHalfChargeOutsideTheDemonstrationAfterInputCompletesTheShoutLesson)
{
    // The first two rows bracket the limit and show that it is inclusive: 0.49 is too quiet, 0.5
    // is enough. The third has full charge, so only the running demonstration can hold it back.
    const struct
    {
        float charge;
        bool demoRunning;
        bool inputSeen;
        bool done;
    } cases[] = {
        {0.49f, false, true, false},
        {0.5f, false, true, true},
        {1.0f, true, true, false},
        // Loud, but the panel has not seen the player's input yet.
        {0.5f, false, false, false},
    };
    Pack({{"ShoutTutorialLevel", kMarker}});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.charge);
        Game::ShoutTutorialLevel* shout = nullptr;
        ASSERT_EQ(Load<Game::ShoutTutorialLevel>(0, &shout,
                                                 [&](Game::ShoutTutorialLevel* l)
                                                 {
                                                     l->promptClip = clip;
                                                     l->doneKey = S("shout.done");
                                                 }),
                  nullptr);
        EXPECT_TRUE(panel->stick->get_lit());
        Ticks(0.1f);
        // Both flags are forced right before the shout, so each row gets its combination whatever
        // state the panel had reached by itself during the ticks.
        panel->demoRunning = c.demoRunning;
        panel->inputSeen = c.inputSeen;
        ShowMessage("");
        // The hero's event is raised directly, with the charge as its argument, so the exact limit
        // can be tested without timing a held button.
        Guarded([&] { hero->Shouted->Invoke(c.charge); });
        // The frame lets the level act on what the event recorded before the outcome is read.
        Frame();
        EXPECT_EQ(shout->doneShown, c.done);
        // Kept apart from doneShown on purpose. In the last row the charge is 0.5 and no
        // demonstration runs, so loudShout is true while doneShown stays false for want of input.
        EXPECT_EQ(shout->loudShout, c.charge >= 0.5f && !c.demoRunning);
        Unload();
    }
}

// Covers the lesson's texts in order: the start text on loading, an empty text on reaching the
// target, and the hunted text when a listener begins to hunt. The hunted flag then keeps that last
// text from being shown again.
TEST_F(TutorialLevelsTest, TheListenerLessonShowsItsHuntedTextOnTheFirstHuntingFrameOnly)
{
    Game::ListenerTutorialLevel* lesson = nullptr;
    Pack({{"ListenerTutorialLevel", Area(GameLiterals::ListenerLessonTarget, 0, 0) + "," + ListenerAt("a", 50, 50) +
                                        "," + ListenerAt("b", -50, 50)}});
    ASSERT_EQ(Load<Game::ListenerTutorialLevel>(0, &lesson,
                                                [&](Game::ListenerTutorialLevel* l)
                                                {
                                                    l->startKey = S("listen.start");
                                                    l->huntedKey = S("listen.hunted");
                                                }),
              nullptr);
    EXPECT_EQ(Message(), "listen.start");
    // Reaching the target clears the text.
    Place(1.0f, -1.0f);
    EXPECT_EQ(Message(), "");
    // Asserted rather than expected, because the next two lines index the list and would run past
    // its end if a listener were missing.
    ASSERT_EQ(level->listeners->Count(), 2);
    Game::Listener* a = (*level->listeners)[0];
    Game::Listener* b = (*level->listeners)[1];
    EXPECT_FALSE(lesson->hunted);
    // Both begin in the same frame, so the lesson meets two hunters at once and must still treat
    // it as one event.
    a->hunting = true;
    b->hunting = true;
    Frame();
    EXPECT_TRUE(lesson->hunted);
    EXPECT_EQ(Message(), "listen.hunted");
    ShowMessage("other");
    // The other listener goes on hunting through this frame, so the lesson still has a hunter to
    // react to; "other" staying on screen shows that the text is not repeated for it.
    a->hunting = false;
    Frame();
    a->hunting = true;
    EXPECT_EQ(Message(), "other");
}

// Loads two lessons from one pack, the sneak lesson as level 0 and the throw lesson as level 1.
// They share the panel, so what the first leaves on it has to be undone before the second is
// judged.
TEST_F(TutorialLevelsTest, TheSneakLessonShowsOnceAndTheThrowLessonAddsThirtyStones)
{
    Pack({{"SneakTutorialLevel", kMarker}, {"ThrowTutorialLevel", kMarker}});
    Game::SneakTutorialLevel* sneak = nullptr;
    ASSERT_EQ(Load<Game::SneakTutorialLevel>(0, &sneak,
                                             [&](Game::SneakTutorialLevel* l)
                                             {
                                                 l->promptClip = clip;
                                                 l->afterPromptKey = S("sneak.after");
                                             }),
              nullptr);
    EXPECT_EQ(panel->maxRepeats, 1);
    EXPECT_TRUE(panel->stick->get_lit());
    EXPECT_TRUE(panel->sneakButton->get_lit());
    // Checked along with the lit controls, so that a prompt lighting the whole panel would not
    // pass for the sneak prompt.
    EXPECT_FALSE(panel->throwButton->get_lit());
    Guarded([&] { panel->FinishAndHide(); });
    EXPECT_EQ(Message(), "sneak.after");
    Unload();

    // Spawn gives nothing before the first mark: the lesson's 30 are all.
    panel->maxRepeats = 4;
    Game::ThrowTutorialLevel* lessonLevel = nullptr;
    ASSERT_EQ(
        Load<Game::ThrowTutorialLevel>(1, &lessonLevel, [&](Game::ThrowTutorialLevel* l) { l->promptClip = clip; }),
        nullptr);
    EXPECT_EQ(hero->stones, 30);
    // The limit was put back to 4 by hand after the sneak lesson had set it to 1, so 4 here means
    // that the throw lesson does not touch it.
    EXPECT_EQ(panel->maxRepeats, 4);
    EXPECT_TRUE(panel->throwButton->get_lit());
}

// Fixes the order inside two lessons: the prompt or start text comes first and the target is
// looked up afterwards. If the lookup came first, the error would leave the player with no prompt
// at all.
TEST_F(TutorialLevelsTest, AMissingTargetRaisesTheMissingObjectErrorAfterThePrompt)
{
    // The packer refuses a level without its script's names; a level given
    // its text in code can still lack them.
    Pack({{"WalkTutorialLevel", Area(GameLiterals::WalkTargetName, 50, 50)},
          {"ListenerTutorialLevel", Area(GameLiterals::ListenerLessonTarget, 50, 50)}});
    // A complete level text with walls, a start and one marker, but with neither of the two target
    // areas. The packed levels keep their areas, because packing would fail otherwise; this text
    // takes their place only at load time.
    const std::string lacking = std::string("{") + kRoomWalls + R"(,"objects":[)" + kStart + "," + kMarker + "]}";
    // Used from inside both load callbacks, so the file is dropped and the text replaced before
    // the level is built from it.
    auto withoutNames = [&](Game::Level* l)
    {
        l->levelFile = nullptr;
        l->SetText(S(lacking.c_str()));
    };
    Game::WalkTutorialLevel* walk = nullptr;
    System::Exception* raised = Load<Game::WalkTutorialLevel>(0, &walk,
                                                              [&](Game::WalkTutorialLevel* l)
                                                              {
                                                                  withoutNames(l);
                                                                  l->promptClip = clip;
                                                              });
    // Stops the test here if no error came, since the next line reads the exception's message.
    ASSERT_NE(raised, nullptr);
    // The message has to contain the name of the missing object, so that whoever built the level
    // can tell which one to add.
    EXPECT_NE(Utf8(raised->GetMessage()).find(GameLiterals::WalkTargetName), std::string::npos);
    // The panel is up although the load raised an error, which shows that the prompt had already
    // been started when the lookup failed.
    EXPECT_TRUE(panel->get_gameObject()->get_activeSelf());
    // The lesson's panel ends with its level (the player's scene goes too).
    Guarded([&] { panel->FinishAndHide(); });
    Unload();

    Game::ListenerTutorialLevel* lesson = nullptr;
    raised = Load<Game::ListenerTutorialLevel>(1, &lesson,
                                               [&](Game::ListenerTutorialLevel* l)
                                               {
                                                   withoutNames(l);
                                                   l->startKey = S("listen.start");
                                               });
    ASSERT_NE(raised, nullptr);
    EXPECT_NE(Utf8(raised->GetMessage()).find(GameLiterals::ListenerLessonTarget), std::string::npos);
    // The start text survives the failed lookup, the same order as with the walk lesson's panel.
    EXPECT_EQ(Message(), "listen.start");
}

// In contrast to the walk lesson's arrival text, the ending is not limited to one use: every entry
// must write the progress and the text again.
TEST_F(TutorialLevelsTest, TheEndingAreaCompletesTheProgressAndShowsItsTextEachTimeItIsEntered)
{
    Game::EndingLevel* ending = nullptr;
    Pack({{"EndingLevel", Area(GameLiterals::EndingArea, 0, 0)}});
    ASSERT_EQ(Load<Game::EndingLevel>(0, &ending), nullptr);
    // Loading alone must not complete the game; the progress moves only on entering the area.
    EXPECT_EQ(Game::GameData::get_Instance()->get_NormalProgress(), 0);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // Progress and text are both reset in each round. Otherwise the second round would pass on
        // the values left by the first, even if the area had fired only once.
        Guarded([] { Game::GameData::get_Instance()->SetNormalProgress(0); });
        ShowMessage("other");
        Place(1.0f, -1.0f);
        // Its text key, translated as the others (no table here: the key).
        EXPECT_EQ(Message(), GameLiterals::EndingMessageKey);
        EXPECT_EQ(Game::GameData::get_Instance()->get_NormalProgress(), Game::LevelList::get_LevelCount());
        // Leaves the area and lets time pass outside, so the next round makes a new entry and not
        // a move within the area.
        Place(-16.0f, -16.0f);
        Ticks(0.2f);
    }
}
} // namespace
} // namespace GameScriptsTests

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector2;

// The cutscene's level: the figure and its three points on the left, the
// listener on the right with its three points between, two yellow zones and
// the start area under the player's path. pointA is given by the caller.
std::string CutsceneObjects(const std::string& pointA)
{
    // Builds one JSON object as text. For a name N at -50, 50 it gives
    // {"kind":"Marker","name":"N","pos":{"x":-50,"y":50}}, with no comma after it; the caller
    // joins the pieces.
    auto marker = [](const char* name, int x, int y)
    {
        return std::string(R"({"kind":"Marker","name":")") + name + R"(","pos":{"x":)" + std::to_string(x) +
               R"(,"y":)" + std::to_string(y) + "}}";
    };
    // Only x varies, so the two zones stand side by side: with a width of 10 they span 60 to 70
    // and 80 to 90 and do not overlap.
    auto zone = [](const char* name, int x)
    {
        return std::string(R"({"kind":"YellowZone","name":")") + name + R"(","rect":{"x":)" + std::to_string(x) +
               R"(,"y":-60,"w":10,"h":10},"targets":[]})";
    };
    // The result is a comma-separated run of objects without enclosing brackets or a trailing
    // comma, the form in which object text is handed to Pack in these tests.
    return marker(GameLiterals::CutsceneFigureName, -50, 50) + "," + marker(GameLiterals::CutsceneP1, -50, 70) + "," +
           marker(GameLiterals::CutsceneP2, -30, 70) + "," + marker(GameLiterals::CutsceneP3, -30, 90) + "," +
           ListenerAt(GameLiterals::CutsceneListenerName, 80, 50) + "," + pointA + "," +
           marker(GameLiterals::CutscenePointB, 0, 50) + "," + marker(GameLiterals::CutscenePointC, -40, 50) + "," +
           zone(GameLiterals::CutsceneZ1, 60) + "," + zone(GameLiterals::CutsceneZ2, 80) + "," +
           Area(GameLiterals::CutsceneStartArea, 0, 0);
}

// Same form as the other markers, at the fixed height 50, which puts A on one line with the
// figure, the listener, B and C.
std::string PointA(int x)
{
    return std::string(R"({"kind":"Marker","name":")") + GameLiterals::CutscenePointA + R"(","pos":{"x":)" +
           std::to_string(x) + R"(,"y":50}})";
}

// Adds what the cutscene tests need to follow a timed sequence: the point the figure is heading
// for, a bounded wait and a flat distance.
class CutsceneTest : public TutorialLevelsTest
{
protected:
    // Done in the constructor, which gtest runs before SetUp, so the choice is made before the
    // fixture's set-up begins.
    CutsceneTest() { UseYellowZonePrefab(); }
    Vector2 MoverPoint() const
    {
        // With no current point the result is NaN, which equals no real position, so a wait for
        // P1, P2 or P3 simply goes on. The cutscene must be loaded before this is called.
        return cutscene->figureMover->currentPoint != nullptr ? cutscene->figureMover->currentPoint->position
                                                              : Vector2(NAN, NAN);
    }
    // Ticks until done holds, at most seconds; false on the time-out.
    bool TickUntil(const std::function<bool()>& done, float seconds)
    {
        for (float t = 0.0f; t < seconds; t += kFrame)
        {
            // Tested before ticking, so a condition that already holds costs no time; the time
            // measurements around these waits depend on that.
            if (done())
                return true;
            Ticks(kFrame / 2.0f);
        }
        // One more look after the last tick, so a condition met exactly at the limit still counts.
        // With a limit of zero the answer comes at once, without ticking.
        return done();
    }
    // Height is left out, so a difference in z between an object and a marker does not count as
    // distance.
    static float Distance2D(Vector3 a, Vector3 b) { return Vector2::Distance(Vector2(a.x, a.y), Vector2(b.x, b.y)); }

    Game::CutsceneLevel* cutscene = nullptr;
};

// Follows the sequence by its visible effects, each wait starting where the last one ended. The
// steps can only be checked in this order, since a later wait would run on past the moments the
// earlier ones measure.
TEST_F(CutsceneTest, TheSequenceWaitsForItsAreaThenRunsItsStepsInOrder)
{
    Pack({{"CutsceneLevel", CutsceneObjects(PointA(30))}});
    // Slow enough to see the figure set out for P3 before the listener is
    // near A (speeds are per fixed step).
    ASSERT_EQ(Load<Game::CutsceneLevel>(0, &cutscene, [](Game::CutsceneLevel* l) { l->listenerSpeed = 0.01f; }),
              nullptr);
    Game::Listener* ear = cutscene->listener.Get();
    ASSERT_NE(ear, nullptr);
    EXPECT_TRUE(ear->deaf);
    EXPECT_FALSE(ear->IsListening());
    EXPECT_FLOAT_EQ(ear->maxSpeed, 0.01f);
    EXPECT_FLOAT_EQ(ear->acceleration, 100.0f);
    // The points are compared with the built markers, so a mix-up of names between the script and
    // the level data shows here and not as a strange route later.
    EXPECT_EQ(cutscene->pointA, At(GameLiterals::CutscenePointA));
    EXPECT_EQ(cutscene->pointC, At(GameLiterals::CutscenePointC));
    Game::ScriptedFigure* figure = cutscene->figure.Get();
    ASSERT_NE(figure, nullptr);
    EXPECT_FALSE(cutscene->figureMover->get_enabled());

    // However long the level runs, nothing starts before the area.
    Ticks(12.0f);
    EXPECT_FALSE(cutscene->figureMover->get_enabled());
    EXPECT_FALSE(ear->IsListening());

    Place(1.0f, -1.0f);
    // Time zero for the first step. The 4.9 s that follow must show nothing, and the wait after
    // them adds at most about 0.3 s, so the start is pinned close to 5 s after entry.
    const float entered = Now();
    Ticks(4.9f);
    EXPECT_FALSE(cutscene->figureMover->get_enabled());
    ASSERT_TRUE(TickUntil([&] { return cutscene->figureMover->get_enabled(); }, 0.3f));
    EXPECT_NEAR(Now() - entered, 5.0f, 0.1f);
    const Vector3 p1 = At(GameLiterals::CutsceneP1);
    const Vector3 p2 = At(GameLiterals::CutsceneP2);
    const Vector3 p3 = At(GameLiterals::CutsceneP3);
    EXPECT_EQ(MoverPoint(), Vector2(p1.x, p1.y));
    EXPECT_FLOAT_EQ(cutscene->figureMover->currentPoint->delay, 25.0f);
    ASSERT_TRUE(TickUntil([&] { return MoverPoint() == Vector2(p2.x, p2.y); }, 2.0f));
    EXPECT_FALSE(ear->IsListening());
    // At P2 the listener comes and is sent to A; listenerWait later the
    // figure heads for P3 and stops running.
    ASSERT_TRUE(TickUntil([&] { return ear->IsListening(); }, 2.0f));
    const float heard = Now();
    // Compared within 1.5 units, not exactly, because the spot a listener is sent to may be
    // scattered a little around the point.
    EXPECT_LE(Distance2D(ear->target, cutscene->pointA), 1.5f);
    EXPECT_TRUE(figure->running);
    ASSERT_TRUE(TickUntil([&] { return MoverPoint() == Vector2(p3.x, p3.y); }, 3.0f));
    EXPECT_NEAR(Now() - heard, 2.0f, 0.1f);
    EXPECT_FALSE(figure->running);
    EXPECT_FALSE(figure->fleeing);

    // Step 6: the figure flees once the listener is near A.
    ASSERT_TRUE(TickUntil([&] { return figure->fleeing; }, 20.0f));
    EXPECT_LE(Distance2D(ear->get_transform()->get_position(), cutscene->pointA), 5.5f);
    EXPECT_FLOAT_EQ(figure->value, 4.0f);
    // The flight leads back to P2, not on to P3 where the figure was heading, and the point now
    // carries a delay of 10 instead of the 25 seen at the start.
    EXPECT_EQ(MoverPoint(), Vector2(p2.x, p2.y));
    EXPECT_FLOAT_EQ(cutscene->figureMover->currentPoint->delay, 10.0f);
    const float fled = Now();
    ASSERT_TRUE(TickUntil([&] { return Distance2D(ear->target, cutscene->pointB) <= 1.5f; }, 1.0f));
    EXPECT_NEAR(Now() - fled, 0.5f, 0.1f);
    // Steps 8 to 13: the watch begins, the listener heads for C, and at the
    // end it stops listening.
    ASSERT_TRUE(TickUntil([&] { return Distance2D(ear->target, cutscene->pointC) <= 1.5f; }, 5.0f));
    const float watched = Now();
    ASSERT_TRUE(TickUntil([&] { return !ear->IsListening(); }, 10.0f));
    // The sum keeps the separate waits visible: 3 + 1 + 1 + 2 makes 7 s from the order to go to C
    // until listening ends, well inside the 10 s limit of the wait above.
    EXPECT_NEAR(Now() - watched, 3.0f + 1.0f + 1.0f + 2.0f, 0.15f);
}

// The counterpart of the test above: the flight depends on the listener's arrival alone and has no
// time-out to fall back on.
TEST_F(CutsceneTest, AListenerThatNeverReachesPointAHoldsTheSequenceAtTheFleeForEver)
{
    // A listener that does not move.
    Pack({{"CutsceneLevel", CutsceneObjects(PointA(30))}});
    ASSERT_EQ(Load<Game::CutsceneLevel>(0, &cutscene, [](Game::CutsceneLevel* l) { l->listenerSpeed = 0.0f; }),
              nullptr);
    Place(1.0f, -1.0f);
    const Vector3 p3 = At(GameLiterals::CutsceneP3);
    // The steps up to P3 are timed, so they still run with a listener that stands still; only what
    // comes after them is held up.
    ASSERT_TRUE(TickUntil([&] { return MoverPoint() == Vector2(p3.x, p3.y); }, 15.0f));
    // Longer than the 20 s the full sequence is allowed for the same step, so a late flight would
    // have shown by now.
    Ticks(30.0f);
    EXPECT_FALSE(cutscene->figure->fleeing);
    EXPECT_TRUE(cutscene->listener->IsListening());
    // The watch belongs to the steps after the flight; it must not begin while the sequence is
    // held.
    EXPECT_FALSE(cutscene->watchCatch);
}
} // namespace
} // namespace GameScriptsTests

namespace GameScriptsTests
{
namespace
{

class AmbushTest : public TutorialLevelsTest
{
protected:
    AmbushTest() { UseYellowZonePrefab(); }
};

// Two levels share one script of checks: the listener stands at P1, inactive but already set to
// hunt, until the player enters the area, and is then sent to P2. They differ in speed and in how
// long it waits before walking.
TEST_F(AmbushTest, TheHiddenListenerWaitsUnheardForItsAreaAndTheDelayedOneWalksFourSecondsLater)
{
    const std::string points = Point(GameLiterals::AmbushP1, 50, 50) + "," + Point(GameLiterals::AmbushP2, 50, -50);
    Pack({{"DelayedAmbushLevel", points + "," + Area(GameLiterals::DelayedAmbushArea, 0, 0)},
          {"AmbushLevel", points + "," + Area(GameLiterals::AmbushArea, 0, 0)}});
    // Rows follow the order in the pack: the delayed ambush has speed 0.3 and waits 4 s, the plain
    // one has speed 0.15 and walks at once.
    const struct
    {
        float speed;
        float delay;
    } cases[] = {{0.3f, 4.0f}, {0.15f, 0.0f}};
    for (int32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        // The first pass ends with the player inside the area, so without this the second level
        // would be sprung as soon as it loaded.
        Place(-16.0f, -16.0f);
        Game::Level* played = nullptr;
        ASSERT_EQ(Load<Game::Level>(i, &played), nullptr);
        ASSERT_EQ(level->listeners->Count(), 1);
        Game::Listener* ear = (*level->listeners)[0];
        EXPECT_EQ(Position(ear), At(GameLiterals::AmbushP1));
        EXPECT_FLOAT_EQ(ear->maxSpeed, cases[i].speed);
        EXPECT_TRUE(ear->hunting);
        EXPECT_TRUE(ear->keepHunting);
        // A shout beside it is not heard: it is deaf and not listening.
        Ticks(3.0f);
        EXPECT_TRUE(ear->deaf);
        EXPECT_FALSE(ear->IsListening());
        EXPECT_EQ(Position(ear), At(GameLiterals::AmbushP1));

        Place(1.0f, -1.0f);
        Ticks(kFrame);
        EXPECT_TRUE(ear->IsListening());
        const Vector3 p2 = At(GameLiterals::AmbushP2);
        const float entered = Now();
        auto sent = [&]
        { return Vector2::Distance(Vector2(ear->target.x, ear->target.y), Vector2(p2.x, p2.y)) <= 1.5f; };
        // Ticks one frame at a time to catch the moment of the order, and gives up after 6 s. For
        // the plain ambush the target is already P2 when the loop is reached, so it never runs and
        // the measured delay is about 0.
        while (!sent() && Now() - entered < 6.0f)
            Ticks(kFrame);
        EXPECT_TRUE(sent());
        EXPECT_NEAR(Now() - entered, cases[i].delay, 0.05f);
        Unload();
    }
}

// Relay areas are spent after one use, silencing areas are not. Both modes load the same level,
// but the walk through the areas is done in normal mode only; hard mode is checked for its speeds
// alone.
TEST_F(AmbushTest, RelayAreasFireOnceSilencingAreasEveryTimeAndHardModeIsFaster)
{
    // Relay 1 at the origin, the others and six silencing areas far off;
    // silence1 beside relay 1.
    std::string objects;
    // Each of the eight relays gets an area, a yellow zone, a start point and an end point, tied
    // together by a shared suffix. Relay areas after the first stand at x 80, with y from -70 for
    // the second to -10 for the eighth, away from the player's path.
    for (int32_t i = 0; i < 8; ++i)
    {
        const std::string s = GameLiterals::RelaySuffixes[i];
        objects +=
            Area((std::string(GameLiterals::RelayAreaPrefix) + s).c_str(), i == 0 ? 0 : 80, i == 0 ? 0 : -80 + 10 * i) +
            ",";
        // Zones are 5 high and placed 10 apart, so no two overlap.
        objects += std::string(R"({"kind":"YellowZone","name":")") + GameLiterals::RelayZonePrefix + s +
                   R"(","rect":{"x":-90,"y":)" + std::to_string(-80 + 10 * i) + R"(,"w":5,"h":5},"targets":[]},)";
        objects +=
            Point(std::string(GameLiterals::RelayPointPrefix) + s + GameLiterals::RelayStartSuffix, 50, 10 * i) + "," +
            Point(std::string(GameLiterals::RelayPointPrefix) + s + GameLiterals::RelayEndSuffix, -50, 10 * i) + ",";
    }
    // Every relay piece above ends in a comma, so this last group must leave out its final one (i
    // is 6) to keep the list valid JSON.
    for (int32_t i = 0; i < 7; ++i)
        objects += Area(GameLiterals::RelaySilenceAreas[i], i == 0 ? 30 : -60, i == 0 ? 0 : 60) + (i < 6 ? "," : "");
    Pack({{"RelayAmbushLevel", objects}});

    for (const bool hard : {false, true})
    {
        SCOPED_TRACE(hard);
        SetHardMode(hard);
        Place(-16.0f, -16.0f);
        Game::RelayAmbushLevel* relay = nullptr;
        ASSERT_EQ(Load<Game::RelayAmbushLevel>(0, &relay), nullptr);
        Game::Listener* ear = relay->listener.Get();
        // Until a relay fires, the listener is parked far out in a corner, away from all the relay
        // points.
        EXPECT_EQ(Position(ear), Vector3(-100.0f, -100.0f, 0.0f));
        // Hard mode multiplies both speed and acceleration by 1.3, so the speed becomes 0.3 * 1.3
        // = 0.39; the acceleration is scaled from the prefab's own value.
        EXPECT_FLOAT_EQ(ear->maxSpeed, hard ? 0.3f * 1.3f : 0.3f);
        EXPECT_FLOAT_EQ(ear->acceleration, hard ? listenerPrefab->acceleration * 1.3f : listenerPrefab->acceleration);
        EXPECT_FALSE(ear->IsListening());
        if (hard)
        {
            // Hard mode is switched off before leaving the loop, so it does not outlast this
            // test's last pass.
            SetHardMode(false);
            Unload();
            continue;
        }

        Place(1.0f, -1.0f);
        Ticks(kFrame);
        const std::string start = std::string(GameLiterals::RelayPointPrefix) + "1" + GameLiterals::RelayStartSuffix;
        EXPECT_TRUE(ear->IsListening());
        Game::YellowZone* zone = nullptr;
        // The zone is fetched by its full name, the zone prefix followed by the first relay's
        // suffix, so this literal has to change along with either of them.
        Guarded([&] { zone = level->GetObjectComponent<Game::YellowZone>(S("relayZone1")); });
        EXPECT_TRUE(zone->get_On());
        // Moved to the relay's start point (the alerted listener then
        // hunts the player).
        const Vector3 startPoint = At(start.c_str());
        EXPECT_LE(Vector2::Distance(Vector2(Position(ear).x, Position(ear).y), Vector2(startPoint.x, startPoint.y)),
                  1.0f);

        // Into the silencing area beside it: the listener stops listening,
        // but walks on.
        Ticks(0.5f);
        Place(7.0f, -1.0f);
        Ticks(kFrame);
        // Switched off by the silencing area. This is also the state the next step needs: if relay
        // 1 fired again, listening would come back on.
        EXPECT_FALSE(ear->IsListening());
        // Relay 1 again: it does not fire a second time.
        Place(1.0f, -1.0f);
        Ticks(kFrame);
        EXPECT_FALSE(ear->IsListening());
        // The silencing area works every time.
        Guarded([&] { ear->SetListening(true); });
        // Listening was turned on by hand because relay 1 is spent; a second entry into the same
        // area must turn it off again.
        Place(7.0f, -1.0f);
        Ticks(kFrame);
        EXPECT_FALSE(ear->IsListening());
        Unload();
    }
}

// The script changes a settings object that outlives the level, so it has to put the colours back
// when the level ends. Otherwise the next level would start with them swapped.
TEST_F(AmbushTest, SwappedColoursLastAsLongAsTheLevel)
{
    Pack({{"SwappedColoursLevel", kMarker}});
    // The level must work on the same settings object that the test reads, so it is attached to
    // the game before loading.
    Guarded([&] { game->echoSettings = settings; });
    // Both colours are copied before the load, as they are the only record of the original values
    // once the swap has happened.
    const CorvaEngine::Color red = settings->redZoneColour;
    const CorvaEngine::Color blue = settings->blueZoneColour;
    Game::SwappedColoursLevel* swapped = nullptr;
    ASSERT_EQ(Load<Game::SwappedColoursLevel>(0, &swapped), nullptr);
    EXPECT_EQ(settings->redZoneColour, blue);
    EXPECT_EQ(settings->blueZoneColour, red);
    Unload();
    EXPECT_EQ(settings->redZoneColour, red);
    EXPECT_EQ(settings->blueZoneColour, blue);
}
} // namespace
} // namespace GameScriptsTests

namespace GameScriptsTests
{
namespace
{
std::string PatrolObjects()
{
    // Guard and points lie on one line at y 50, running left from 50 through 30 and 0 to -60, so
    // the legs have different lengths. The start area is at the origin, off that line.
    return ListenerAt(GameLiterals::PatrolGuardName, 50, 50) + "," + Point(GameLiterals::PatrolPointA, 30, 50) + "," +
           Point(GameLiterals::PatrolPointB, 0, 50) + "," + Point(GameLiterals::PatrolPointC, -60, 50) + "," +
           Area(GameLiterals::PatrolStartArea, 0, 0);
}

// First runs a full patrol undisturbed in each mode, then loads the level again and feeds the
// guard a followed sound.
TEST_F(AmbushTest, ThePatrolEndsAfterFiveLapsInNormalModeOnlyAndNoticesTheFirstFollowedSound)
{
    Pack({{"PatrolLevel", PatrolObjects()}});
    const struct
    {
        bool hard;
        bool listeningAtEnd;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hard);
        SetHardMode(c.hard);
        Place(-16.0f, -16.0f);
        Game::PatrolLevel* patrol = nullptr;
        ASSERT_EQ(Load<Game::PatrolLevel>(0, &patrol,
                                          [](Game::PatrolLevel* l)
                                          {
                                              // Both waits get the same short value, so the modes
                                              // take the same time over a lap and only the rule
                                              // for ending the patrol can tell them apart.
                                              l->waitNormal = 0.5f;
                                              l->waitHard = 0.5f;
                                          }),
                  nullptr);
        Game::Listener* guard = patrol->guard.Get();
        EXPECT_TRUE(guard->deaf);
        EXPECT_FALSE(guard->IsListening());
        Place(1.0f, -1.0f);
        Ticks(kFrame);
        EXPECT_TRUE(guard->IsListening());
        // The player only has to touch the area to start the patrol, and then stays out of the
        // guard's way while the laps run.
        Place(-16.0f, -16.0f);
        // Five laps of at most 4.5 s of waits and the walks between.
        Ticks(90.0f);
        // Five laps wait at most 5 * 4.5 = 22.5 s, which leaves 67.5 of the 90 s for walking. By
        // then the normal guard has stopped listening, while the hard one is still at it.
        EXPECT_EQ(guard->IsListening(), c.listeningAtEnd);
        EXPECT_FALSE(guard->deaf);
        EXPECT_FALSE(patrol->noticed);
        // Also needed for the load after the loop, which is meant to run in normal mode.
        SetHardMode(false);
        Unload();
    }

    Game::PatrolLevel* patrol = nullptr;
    ASSERT_EQ(Load<Game::PatrolLevel>(0, &patrol), nullptr);
    Place(1.0f, -1.0f);
    Ticks(kFrame);
    Game::Listener* guard = patrol->guard.Get();
    // Set directly, in place of a real sound, so the patrol finds a followed sound on its very
    // next frame.
    guard->followedSoundTime = 1.0f;
    Ticks(kFrame);
    EXPECT_TRUE(patrol->noticed);
    // Noticing the sound also starts the camera shake, seen here by its timer running.
    EXPECT_GT(shake->timer, 0.0f);
    // From now on it follows the player, without jitter.
    Place(-10.0f, 5.0f);
    Ticks(kFrame);
    // An exact comparison, unlike the 1.5 unit allowance elsewhere: the guard is sent to the
    // player's very position, with z at 0.
    EXPECT_EQ(guard->target, Vector3(-10.0f, 5.0f, 0.0f));
}

// The block keeps level with the player at 20 units to one side, and that side is given by where
// the block stands relative to the player, not fixed by the level.
TEST_F(AmbushTest, ThePushBlockKeepsTwentyUnitsBesideThePlayerOnItsSide)
{
    Pack({{"PushLevel", Point(GameLiterals::PushBlockName, 50, 0)}});
    Game::PushLevel* push = nullptr;
    Place(-16.0f, -16.0f);
    ASSERT_EQ(Load<Game::PushLevel>(0, &push), nullptr);
    ASSERT_TRUE(push->blockBody);
    Place(-16.0f, -16.0f);
    // Enough time for the block to travel from its marker and settle, since the checks allow only
    // half a unit.
    Ticks(8.0f);
    // Right of the player: 20 units to its right, at its height.
    Vector3 at = Position(push->block->get_transform());
    EXPECT_NEAR(at.x, -16.0f + 20.0f, 0.5f);
    EXPECT_NEAR(at.y, -16.0f, 0.5f);
    // The player passes it: the block goes to the other side.
    Place(10.0f, 0.0f);
    Ticks(8.0f);
    at = Position(push->block->get_transform());
    // The block had settled near x 4. With the player now at 10 it is on the left, so its place
    // becomes 10 - 20 = -10 and not 30.
    EXPECT_NEAR(at.x, 10.0f - 20.0f, 0.5f);
}
} // namespace
} // namespace GameScriptsTests
