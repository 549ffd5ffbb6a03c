// Level cards on the level-select chain: what counts as a tap, the locked
// cards, the pull of a held finger, the reveal; the level cursor; the
// screen's input lock and a card index from outside the chain.
#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/LevelSelectCursor.h"
#include "Game/Scripts/Menus/NavElement.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/GamepadKit/HostGamepads.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelSelectSceneSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using Game::GameData;
using Game::LevelCard;
using Game::LevelSelectParameter;

constexpr int32_t kNoSequence = 9;

// Opens the level-select screen and plays touches on its cards directly through their button
// items, so a test decides how long a press lasts, how far it moves and how fast the chain
// scrolls.
class LevelCardTest : public LevelSelectSceneTest
{
protected:
    LevelCardTest()
    {
        // With frames of 0.01 s, the presses of 3 and 20 frames in the tap test last about 0.03 s
        // and 0.2 s.
        frameTime = 0.01f;
        Progress(5, 0);
        Levels(10);
    }
    void OpenList() { Open(LevelSelectParameter::New(kNoSequence, 0, 0)); }
    // A press of the card's item at the pixel, held for the frames, moved
    // to the pixel, then released.
    void Tap(LevelCard* card, Vector2 from, int frames, Vector2 to, float scrollSpeed = 0.0f)
    {
        Guarded([&] { card->button->Press(PixToolkit::PixUITouch(0, 3, from, Vector2(), 0.0f)); });
        for (int i = 0; i < frames; ++i)
            Tick();
        // The move, the scroll speed and the release happen without a frame between them. A Tick
        // here would let the screen change the velocity before the release judges it.
        Guarded(
            [&]
            {
                card->button->UpdateTouch(
                    PixToolkit::PixUITouch(1, 3, to, Vector2(to.x - from.x, to.y - from.y), 0.0f));
                screen->velocity = scrollSpeed;
                card->button->Release();
            });
    }
    // A mask of 0 means the input source reaches nothing, which is how the locked screen shuts out
    // touches.
    bool InputOnA() const { return uiInputA->raycastMask != 0; }
    Vector2 Velocity(LevelCard* card) const
    {
        Vector2 v;
        Guarded([&] { v = card->body->get_velocity(); });
        return v;
    }
};

TEST_F(LevelCardTest, AShortPressIsAlwaysATapALongerOneOnlyNearItsStartAndOnASlowChain)
{
    const struct Case
    {
        int frames;
        float moved;
        float scrollSpeed;
        // The pairs sit on either side of the limits: 49 and 51 px, 9.5 and 10.5 in speed, with
        // the sign of the speed ignored. Presses of 3 frames pass even at 400 px or speed 80.
        bool tap;
    } cases[] = {
        {3, 400.0f, 0.0f, true}, {3, 0.0f, 80.0f, true},   {20, 49.0f, 0.0f, true},   {20, 51.0f, 0.0f, false},
        {20, 0.0f, 9.5f, true},  {20, 0.0f, 10.5f, false}, {20, 0.0f, -10.5f, false}, {20, 30.0f, -9.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.moved << " px, speed " << c.scrollSpeed);
        OpenList();
        // The factors 0.6 and 0.8 make a slanted move of exactly the given length: 49 px becomes
        // (29.4, 39.2). The limit is thus tested on the distance and not on one axis.
        Tap(Card(2), Vector2(100.0f, 100.0f), c.frames, Vector2(100.0f + c.moved * 0.6f, 100.0f + c.moved * 0.8f),
            c.scrollSpeed);
        EXPECT_EQ(screen->locked, c.tap) << "a tap selects the level and locks the screen";
        // The screen is destroyed at once, so the next case opens an unlocked one of its own.
        Guarded([&] { CorvaEngine::Object::DestroyImmediate(screen->get_gameObject()); });
    }
}

TEST_F(LevelCardTest, ATapOnALockedCardDoesNothingAndAHardLockedOneIgnoresTapsInHardMode)
{
    const struct Case
    {
        bool lockedNormal, lockedHard;
        int32_t mode;
        // The normal lock refuses taps in both modes, while the hard lock counts only in mode 1.
        bool tap;
    } cases[] = {{true, false, 0, false},
                 {true, false, 1, false},
                 {false, true, 1, false},
                 {false, true, 0, true},
                 {false, false, 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lockedNormal << c.lockedHard << " mode " << c.mode);
        Guarded([&] { GameData::get_Instance()->set_Mode(c.mode); });
        OpenList();
        LevelCard* card = Card(1);
        Guarded(
            [&]
            {
                card->SetLockedNormal(c.lockedNormal);
                card->SetLockedHard(c.lockedHard);
            });
        Tap(card, Vector2(50.0f, 50.0f), 2, Vector2(50.0f, 50.0f));
        EXPECT_EQ(screen->locked, c.tap);
        Guarded([&] { CorvaEngine::Object::DestroyImmediate(screen->get_gameObject()); });
    }
    // The last case leaves mode 1 in the game data, so it is put back to 0.
    Guarded([&] { GameData::get_Instance()->set_Mode(0); });
}

TEST_F(LevelCardTest, ATapZoomsIntoTheCardAndStartsItsLevelTwoSecondsLater)
{
    OpenList();
    Tap(Card(3), Vector2(10.0f, 10.0f), 2, Vector2(10.0f, 10.0f));
    EXPECT_FALSE(InputOnA());
    // The checks at 1.9 s and 2.1 s bracket the two-second delay. Before it ends, the scene
    // parameter is not yet a level start.
    Run(1.9f);
    EXPECT_EQ(Nakri::TryCast<GameData::LevelStartParameter>(GameData::get_Instance()->sceneParameter), nullptr);
    Run(0.2f);
    auto* started = Nakri::TryCast<GameData::LevelStartParameter>(GameData::get_Instance()->sceneParameter);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->levelIndex, 3);
}

TEST_F(LevelCardTest, APressBrightensTheCardAndTheReleaseFadesItBack)
{
    OpenList();
    LevelCard* card = Card(0);
    EXPECT_FLOAT_EQ(card->baseBrightness, 0.1f);
    Guarded([&] { card->button->Press(PixToolkit::PixUITouch(0, 3, Vector2(), Vector2(), 0.0f)); });
    EXPECT_FLOAT_EQ(card->brightness, 0.4f);
    EXPECT_FLOAT_EQ(card->cardSprite->get_Color().r, 0.4f);
    EXPECT_FLOAT_EQ(card->cardSprite->get_Color().a, 0.4f);
    Guarded([&] { card->button->Release(); });
    // The fade back is still under way 0.05 s after the release and finished by 0.15 s.
    Run(0.05f);
    EXPECT_GT(card->brightness, 0.1f);
    EXPECT_LT(card->brightness, 0.4f);
    Run(0.1f);
    EXPECT_FLOAT_EQ(card->brightness, 0.1f);
}

TEST_F(LevelCardTest, AHeldFingerPullsTheCardOnlyBeyondTheDeadZone)
{
    // The rig's camera shows the cards on the screen's middle row.
    Guarded([&] { scrollTarget->set_position(Vector3(0.0f, -240.0f, 0.0f)); });
    OpenList();
    // Creates the UI manager before the first touch. The lookup below uses get_InstanceIfExists
    // and calls the result directly, so the manager has to exist by then.
    Guarded([] { PixToolkit::PixUIManager::get_Instance(); });
    const struct
    {
        // The dead zone ends between 9.9 and 10.3 units. The moving case comes last, so its swing
        // cannot disturb the cards measured before it.
        float pull;
        bool moves;
        int32_t card;
    } cases[] = {{8.0f, false, 1}, {9.9f, false, 0}, {10.3f, true, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pull);
        // A card of its own each time, on screen; only the last one swings.
        LevelCard* card = Card(c.card);
        Vector3 pixel;
        Guarded(
            [&]
            {
                const Vector3 at = card->get_transform()->get_position();
                // The touch is placed by world distance: the point lying pull units to the right
                // of the card is turned into the pixel that shows it.
                pixel = static_cast<CorvaEngine::Camera*>(rigCamera)->WorldToScreenPoint(
                    Vector3(at.x + c.pull, at.y, at.z));
            });
        touches->Down(7, pixel.x, pixel.y);
        Tick();
        // The host's touch 7 gets an id of the UI manager's own, so the active one is searched
        // for. The press must carry that id for the card to follow the held finger.
        int32_t finger = -1;
        Guarded(
            [&]
            {
                PixToolkit::PixUIManager* manager = PixToolkit::PixUIManager::get_InstanceIfExists();
                for (int32_t id : {0, 1, 2, int32_t(PixToolkit::PixUITouch::MouseFingerId)})
                    if (finger < 0 && manager->IsTouchActive(id))
                        finger = id;
            });
        ASSERT_GE(finger, 0) << "the UI manager holds the finger ";
        Guarded(
            [&]
            { card->button->Press(PixToolkit::PixUITouch(0, finger, Vector2(pixel.x, pixel.y), Vector2(), 0.0f)); });
        EXPECT_TRUE(card->pressed);
        // The change over one frame is compared, not the speed itself, because the card may
        // already be moving.
        const float before = Velocity(card).x;
        Tick();
        // The impulse is pull x 0.2 on a body of mass 1.
        if (c.moves)
            EXPECT_GT(Velocity(card).x - before, 1.5f) << "an impulse towards the finger";
        else
            EXPECT_NEAR(Velocity(card).x - before, 0.0f, 0.05f);
        Guarded([&] { card->button->Release(); });
        touches->Up(7, pixel.x, pixel.y);
        // One more frame lets the manager see the finger lifted before the next case puts it down
        // again.
        Tick();
    }
}

TEST_F(LevelCardTest, TheRevealFadesTheLockAwayThenTheMarkInToItsMarkedAlpha)
{
    OpenList();
    for (bool marked : {false, true})
    {
        SCOPED_TRACE(marked);
        LevelCard* card = Card(marked ? 3 : 2);
        CoroutineHost* host = Add<CoroutineHost>(NewObject("Reveal"));
        Guarded(
            [&]
            {
                // The card is locked first so that the reveal has a lock to fade. The flag markB
                // decides only the final alpha of the mark, 1.0 when set and 0.5 otherwise.
                card->SetLockedNormal(true);
                card->markB = marked;
                host->StartCoroutine(host->Await(card->Reveal(false, 1.0f)));
            });
        // Each phase lasts the given second. At 0.5 s the lock is half gone and enlarged, at 1.02
        // s the mark has just begun to appear, and at 2.02 s the coroutine is done.
        Run(0.5f);
        EXPECT_TRUE(Shown(card->lockedIcon.Get()));
        EXPECT_GT(card->lockedIcon->get_Alpha(), 0.0f);
        EXPECT_LT(card->lockedIcon->get_Alpha(), 1.0f);
        float scale = 0.0f;
        Guarded([&] { scale = card->lockedIcon->get_transform()->get_localScale().x; });
        EXPECT_GT(scale, 1.0f);
        EXPECT_LT(scale, 3.0f);
        Run(0.52f);
        EXPECT_FALSE(Shown(card->lockedIcon.Get())) << "the second phase";
        EXPECT_TRUE(Shown(card->markIcon.Get()));
        EXPECT_LT(card->markIcon->get_Alpha(), 0.5f);
        EXPECT_FALSE(host->done);
        Run(1.0f);
        EXPECT_TRUE(host->done);
        EXPECT_FLOAT_EQ(card->markIcon->get_Alpha(), marked ? 1.0f : 0.5f);
        EXPECT_FLOAT_EQ(card->cardSprite->get_Alpha(), 1.0f);
    }
}

TEST_F(LevelCardTest, LockingTwiceAndUnlockingOnceRestoresTheInputSourcesMasks)
{
    OpenList();
    // A value other than the -1 that source B keeps shows that each source gets its own mask back
    // and not a shared default.
    uiInputA->raycastMask = 0x30;
    Guarded(
        [&]
        {
            screen->SetLocked(false); // already unlocked: nothing to restore
            EXPECT_EQ(uiInputA->raycastMask, 0x30);
            screen->SetLocked(true);
            // The second lock must not store the masks again: they are already 0, and the unlock
            // would then restore 0 and leave the screen deaf to input.
            screen->SetLocked(true);
            EXPECT_EQ(uiInputA->raycastMask, 0);
            EXPECT_EQ(uiInputB->raycastMask, 0);
            screen->SetLocked(false);
        });
    EXPECT_EQ(uiInputA->raycastMask, 0x30);
    EXPECT_EQ(uiInputB->raycastMask, -1);
}

TEST_F(LevelCardTest, ACardIndexOutsideTheChainIsLoggedAndSelectsNothing)
{
    OpenList();
    // One index below the chain and one beyond its ten levels. Each is logged with its number, and
    // the screen stays unlocked.
    for (int32_t index : {-1, 99})
    {
        Guarded([&] { screen->SelectLevel(index); });
        EXPECT_FALSE(screen->locked);
        EXPECT_TRUE(Logged(std::string(GameLiterals::NoSuchCardError) + std::to_string(index)));
    }
}

// ---- the level cursor

class LevelSelectCursorTest : public LevelCardTest
{
protected:
    // Runs after the base fixture's constructor, so these calls replace the progress and the ten
    // levels set there.
    LevelSelectCursorTest()
    {
        Progress(3, 0);
        Levels(30);
        element = Add<Game::NavElement>(NewObject("ChainFocus"));
    }
    // Call it after Open, because it links the cursor to the current screen. The index is only
    // stored here; the cursor clamps it and selects a card on the following Tick.
    Game::LevelSelectCursor* MakeCursor(int32_t index)
    {
        Game::LevelSelectCursor* made = Add<Game::LevelSelectCursor>(NewObject("Cursor"));
        made->menu = screen;
        made->index = index;
        made->cameraMove->duration = 0.5f;
        made->cameraMove->ease = 0;
        screen->focus->element = element;
        return made;
    }
    // Counts the tweens on the rig camera's transform, which shows whether the cursor started a
    // camera move.
    int32_t RigTweens() const
    {
        int32_t count = 0;
        Guarded([&]
                { count = TweenEngine::TweenManager::TweensWithTarget(rigCamera->get_transform(), false)->Count(); });
        return count;
    }
    Game::NavElement* element = nullptr;
};

TEST_F(LevelSelectCursorTest, TheCursorSelectsAShownCardFocusesItAndMovesTheRigUnlessRestoring)
{
    Open(LevelSelectParameter::New(kNoSequence, 0, 3));
    Game::LevelSelectCursor* cursor = MakeCursor(99);
    Tick();
    EXPECT_EQ(cursor->index, 4) << "clamped to the five shown cards";
    EXPECT_EQ(cursor->selected.Get(), Card(4));
    EXPECT_EQ(screen->focus->index, 4);
    EXPECT_EQ(Game::FocusManager::Existing()->get_Current(), element);
    EXPECT_EQ(RigTweens(), 1);
    // Returns to the index the screen was opened with, the 3 passed to Open above.
    cursor->SelectMenuIndex();
    EXPECT_EQ(cursor->index, 3);
    Guarded([] { Game::FocusManager::Existing()->restoreAllowed = true; });
    Guarded([] { TweenEngine::TweenManager::KillAllTweensWithTarget(nullptr); });
    // Taken just before the frame, so the later comparison shows only whether selecting card 3
    // added a tween.
    const int32_t before = RigTweens();
    Tick();
    EXPECT_EQ(cursor->selected.Get(), Card(3));
    EXPECT_EQ(screen->focus->index, 3);
    EXPECT_EQ(RigTweens(), before) << "a restoring focus leaves the rig alone";
    Guarded([&] { cursor->ClearSelection(); });
    EXPECT_EQ(cursor->selected.Get(), nullptr);
    EXPECT_EQ(Game::FocusManager::Existing()->get_Current(), nullptr) << "the unfocused card cleared the focus";
}

TEST_F(LevelSelectCursorTest, TheGamepadsDirectionPushesTheSelectedCardAndOpenSelectsItsLevel)
{
    Open(LevelSelectParameter::New(kNoSequence, 0, 0));
    Game::LevelSelectCursor* cursor = MakeCursor(2);
    VirtualGamepad pad("Cursor Pad");
    Tick();
    ASSERT_EQ(cursor->selected.Get(), Card(2));
    EXPECT_NEAR(Velocity(Card(2)).x, 0.0f, 1e-3f) << "no direction, no push";
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    Tick();
    Tick();
    EXPECT_GT(Velocity(Card(2)).x, 0.1f);
    // The neighbour is linked to the pushed card and gains some speed too. The factor of 3 tells
    // the card that is pushed from one that is dragged along.
    EXPECT_GT(Velocity(Card(2)).x, 3.0f * std::fabs(Velocity(Card(1)).x)) << "the neighbour only follows";
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    // Opening through the cursor ends like a tap on the card: the level is selected and the screen
    // locks.
    Guarded([&] { cursor->Open(); });
    EXPECT_TRUE(screen->locked);
}
} // namespace
} // namespace GameScriptsTests
