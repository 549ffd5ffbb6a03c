// The credits scene on the fixed frame clock: the overlay, the roll's start,
// the fast-forward of a held touch and where the end of the roll leads.
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Menus/Credits.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/MenuSceneSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::GameObject;
using CorvaEngine::Vector3;
using Game::GameData;

// Builds a small credits scene whose controller can be replaced, so one test can run several
// cases. Recreate puts a new controller on the inactive object, the test sets what its case needs,
// and Begin hands over the scene parameter and activates the object. The roll ends once the
// scroller is past the end mark at y 10, which a test brings about with ScrollTo.
class CreditsTest : public MenuSceneTest
{
protected:
    CreditsTest()
    {
        levels = MakeLevelList(8, 0);
        // The roll stands at (0, 40), well away from the start point at (5, -20), so a controller
        // that fails to move it is noticed.
        rollRoot = NewObject("Roll", Vector3(0.0f, 40.0f, 0.0f));
        scroller = NewObject("Scroller", Vector3(0.0f, 0.0f, 0.0f));
        endMark = NewObject("End", Vector3(0.0f, 10.0f, 0.0f));
        startPoint = NewObject("StartPoint", Vector3(5.0f, -20.0f, 0.0f));
        overlay = NewObject("Overlay");
        overlaySprite = Add<PixToolkit::PixSprite>(overlay);
        creditsObject = NewObject("Credits");
        Guarded([&] { Recreate(); });
    }
    ~CreditsTest() override
    {
        // The list instance is static and would outlive this fixture, so it is cleared before the
        // level objects are destroyed.
        Game::LevelList::set_Instance(nullptr);
        DestroyObjects(levels);
    }

    // A new controller on the inactive credits object, with the scene's
    // references.
    void Recreate()
    {
        // The object stays inactive while the references are assigned, so they are all in place
        // when Begin activates it.
        creditsObject->SetActive(false);
        // The constructor's call finds no controller yet. Later calls remove the old one at once,
        // so two controllers do not share the object.
        if (credits != nullptr)
            CorvaEngine::Object::DestroyImmediate(credits);
        credits = creditsObject->AddComponent<Game::Credits>();
        credits->rollRoot = rollRoot;
        credits->scroller = scroller->get_transform();
        credits->endMark = endMark->get_transform();
        credits->startPoint = startPoint->get_transform();
        credits->overlay = overlay;
        credits->linkUrl = S("https://credits.example/");
    }
    void Begin(Game::SceneParameter* parameter)
    {
        Guarded(
            [&]
            {
                // The parameter is stored before the activation, so the controller finds it there
                // however early it looks.
                GameData::get_Instance()->sceneParameter = parameter;
                creditsObject->SetActive(true);
            });
        InputFrame(false);
    }
    // The scene's animation stands in: the scroller rises to y.
    void ScrollTo(float y)
    {
        Guarded([&] { scroller->get_transform()->set_position(Vector3(0.0f, y, 0.0f)); });
    }
    static float TimeScale()
    {
        float scale = 0.0f;
        Guarded([&] { scale = CorvaEngine::Time::get_timeScale(); });
        return scale;
    }
    Game::LevelSelectParameter* Menu() const
    {
        // Gives null while the stored parameter is of another kind, such as the CreditsParameter a
        // test began with. A result after the roll therefore shows that a menu parameter has
        // replaced it.
        return Nakri::TryCast<Game::LevelSelectParameter>(GameData::get_Instance()->sceneParameter);
    }

    std::vector<GameObject*> levels;
    GameObject* rollRoot = nullptr;
    GameObject* scroller = nullptr;
    GameObject* endMark = nullptr;
    GameObject* startPoint = nullptr;
    GameObject* overlay = nullptr;
    PixToolkit::PixSprite* overlaySprite = nullptr;
    GameObject* creditsObject = nullptr;
    Game::Credits* credits = nullptr;
};

TEST_F(CreditsTest, TheOverlayFadesInUnlessTheCreditsFollowTheGamesEnd)
{
    // In the first two rows the default is the opposite of the parameter's flag, so a controller
    // that reads the default instead fails. Without a parameter the default decides.
    const struct Case
    {
        const char* name;
        // -1: no parameter; 2: a parameter of another scene.
        int parameter;
        bool defaultFromGameEnd;
        bool fromGameEnd;
    } cases[] = {{"from the menu", 0, true, false},
                 {"from the game's end", 1, false, true},
                 {"no parameter", -1, true, true},
                 {"another scene's parameter", 2, false, false}};
    for (const Case& c : cases)
    {
        Guarded(
            [&]
            {
                Recreate();
                credits->defaultFromGameEnd = c.defaultFromGameEnd;
                // The case before may have hidden the overlay and has moved the roll, so both are
                // put back. With the alpha at 1, the low value expected after Begin has to come
                // from the controller.
                overlay->SetActive(true);
                overlaySprite->set_Alpha(1.0f);
                rollRoot->get_transform()->set_position(Vector3(0.0f, 40.0f, 0.0f));
            });
        Game::SceneParameter* parameter = nullptr;
        Guarded(
            [&]
            {
                if (c.parameter == 0 || c.parameter == 1)
                    parameter = Game::CreditsParameter::New(c.parameter == 1);
                else if (c.parameter == 2)
                    parameter = Game::LevelSelectParameter::New(0, 0, 0);
            });
        Begin(parameter);
        EXPECT_EQ(credits->parameter->fromGameEnd, c.fromGameEnd) << c.name;
        Vector3 at;
        Guarded([&] { at = rollRoot->get_transform()->get_position(); });
        EXPECT_TRUE(at == Vector3(5.0f, -20.0f, 0.0f)) << c.name;
        bool active = false;
        Guarded([&] { active = overlay->get_activeSelf(); });
        EXPECT_EQ(active, !c.fromGameEnd) << c.name;
        // A hidden overlay has no fade to follow.
        if (c.fromGameEnd)
            continue;
        EXPECT_LT(overlaySprite->get_Alpha(), 0.1f) << c.name;
        // About one second of frames leaves the fade part of the way. The second loop adds another
        // second, plus two frames to make up for the fraction the cast drops, and by then the
        // alpha must be exactly 1.
        for (int i = 0; i < int(1.0f / kFrame); ++i)
            InputFrame(false);
        EXPECT_GT(overlaySprite->get_Alpha(), 0.1f) << c.name;
        EXPECT_LT(overlaySprite->get_Alpha(), 1.0f) << c.name;
        for (int i = 0; i < int(1.0f / kFrame) + 2; ++i)
            InputFrame(false);
        EXPECT_FLOAT_EQ(overlaySprite->get_Alpha(), 1.0f) << c.name;
    }
}

TEST_F(CreditsTest, AHeldTouchDoublesTheTimeScaleOnlyWhileTheRollRunsAndLeavingRestoresIt)
{
    Guarded([&] { credits->fastForward = 2.0f; });
    Begin(nullptr);
    // Press, release and press again: the scale follows the finger on each frame and is not a
    // switch that stays on.
    InputFrame(true);
    EXPECT_FLOAT_EQ(TimeScale(), 2.0f);
    InputFrame(false);
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
    InputFrame(true);
    EXPECT_FLOAT_EQ(TimeScale(), 2.0f);
    EXPECT_FALSE(SceneRequested(GameLiterals::MenuSceneName));
    // Past the end mark with the finger still down.
    ScrollTo(10.5f);
    // The frame that finds the scroller at 10.5, past the mark at 10, both asks for the menu and
    // puts the scale back, although the touch is still held.
    InputFrame(true);
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
    EXPECT_TRUE(SceneRequested(GameLiterals::MenuSceneName));
    InputFrame(true);
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f) << "the roll has ended";
}

TEST_F(CreditsTest, TheEndOfTheRollLeadsToTheMenuThatFitsHowTheCreditsWereReached)
{
    // The card is the progress of the mode in play: normal 4 gives card 4 in mode 0, hard 2 gives
    // card 2 in mode 1. The exception is the normal end with progress 8 and no hard progress,
    // which gives type 3 and card 0.
    const struct Case
    {
        const char* name;
        bool fromGameEnd;
        int32_t mode;
        int32_t normal;
        int32_t hard;
        int32_t type;
        int32_t card;
    } cases[] = {
        {"from the menu", false, 0, 4, 2, 2, 4},
        {"from the menu in hard mode", false, 1, 4, 2, 2, 2},
        {"the end in hard mode", true, 1, 8, 3, 2, 3},
        {"the first end of the normal mode", true, 0, 8, 0, 3, 0},
        {"a later end of the normal mode", true, 0, 7, 2, 2, 7},
    };
    for (const Case& c : cases)
    {
        // The case before left the scroller at 11. Without this the new roll would be over at once
        // and the null check below would fail.
        ScrollTo(0.0f);
        Guarded(
            [&]
            {
                Recreate();
                GameData* data = GameData::get_Instance();
                data->SetNormalProgress(c.normal);
                data->SetHardProgress(c.hard);
                data->mode = c.mode;
            });
        Begin(Game::CreditsParameter::New(c.fromGameEnd));
        InputFrame(false);
        EXPECT_EQ(Menu(), nullptr) << c.name;
        ScrollTo(11.0f);
        InputFrame(false);
        Game::LevelSelectParameter* menu = Menu();
        ASSERT_NE(menu, nullptr) << c.name;
        EXPECT_EQ(menu->type, c.type) << c.name;
        EXPECT_EQ(menu->current, c.card) << c.name;
        EXPECT_EQ(menu->next, c.card) << c.name;
    }
}

TEST_F(CreditsTest, SkippingWithAFingerDownLeavesAtTimeScaleOneAndTheLinkOpensTheAddress)
{
    Begin(nullptr);
    InputFrame(true);
    // The factor is not set in this test, so the 2 is the default of a new controller.
    ASSERT_FLOAT_EQ(TimeScale(), 2.0f);
    Guarded([&] { credits->Skip(); });
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
    Game::LevelSelectParameter* menu = Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->type, 2);
    Guarded([&] { credits->OpenLink(); });
    // Comparing the whole list also shows that the address was opened just once.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://credits.example/"}));
}
} // namespace
} // namespace GameScriptsTests
