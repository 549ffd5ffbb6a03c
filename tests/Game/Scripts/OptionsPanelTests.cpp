// The options panel over the level-select screen on the fixed frame clock:
// its open and close transitions with the touchable parts off, the focus
// moves, the haptics row and switch, the achievements sign-in, the links and
// the way to the credits.
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/LevelSelectScreen.h"
#include "Game/Scripts/Menus/NavElement.h"
#include "Game/Scripts/Menus/OptionsPanel.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/MenuSceneSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::GameObject;
using CorvaEngine::Vector3;
using Game::FocusManager;
using Game::NavElement;
using Game::OptionsPanel;

// The haptics layer takes plain function pointers, which cannot carry an object, so the flag and
// the counter are static. They outlive a test, and the fixture's constructor sets both back.
struct FakeHaptics
{
    // Change this before a call to InitForGeneration, as the haptics row test does for each of its
    // cases.
    static inline bool supported = true;
    static inline int selections = 0;

    static void Notification(int32_t) {}
    static void Impact(int32_t) {}
    static void Selection() { ++selections; }
    static bool IsSupported() { return supported; }
};
// Static storage matters here: the fixture hands over the address, and the table has to stay valid
// for as long as it is installed.
constexpr Game::HapticFeedback::NativeEntryPoints kFakeHaptics = {&FakeHaptics::Notification, &FakeHaptics::Impact,
                                                                  &FakeHaptics::Selection, &FakeHaptics::IsSupported};

// Builds a closed panel with five touchable parts, its rows and labels, a menu with a focus
// element, and a screen object that hosts the coroutines. Tests call the panel's methods directly
// and then run frames to let the transitions end.
class OptionsPanelTest : public MenuSceneTest
{
protected:
    OptionsPanelTest()
    {
        // Kept in a member because the destructor has to destroy these objects itself.
        levels = MakeLevelList(3, 0);
        FakeHaptics::supported = true;
        FakeHaptics::selections = 0;
        // The table goes in before the init call, and the flag above is already true by then, so
        // each test starts with haptics supported.
        Game::HapticFeedback::SetNativeEntryPoints(&kFakeHaptics);
        Game::HapticFeedback::InitForGeneration(0);

        // The host runs the panel's coroutines; the screen itself stays off.
        GameObject* hostObject = NewObject("LevelSelect");
        // Inactive while the screen component is added, so that it is disabled and has its title
        // before the object becomes active below.
        Guarded([&] { hostObject->SetActive(false); });
        host = Add<Game::LevelSelectScreen>(hostObject);
        menuTitle = Add<PixToolkit::PixSprite>(NewObject("MenuTitle"));
        Guarded(
            [&]
            {
                host->set_enabled(false);
                host->title = menuTitle;
                // The credits test watches this alpha rise from 0 to 1, so it has to start fully
                // transparent.
                menuTitle->set_Alpha(0.0f);
                hostObject->SetActive(true);
            });

        menuRoot = NewObject("Menu");
        Add<PixToolkit::PixSprite>(menuRoot);
        menuFocus = Add<NavElement>(menuRoot);

        panelObject = NewObject("Options");
        // A closed panel is an inactive object. This also lets all the panel's fields be filled in
        // before its first activation.
        Guarded([&] { panelObject->SetActive(false); });
        Add<PixToolkit::PixSprite>(panelObject);
        back = Child("Back", true);
        backFocus = Add<NavElement>(back);
        link = Child("Link", true);
        achievements = Child("Achievements", true);
        achievementsFocus = Add<NavElement>(achievements);
        // Takes no touches, so Child gives it no sprite either. The sprite is added by hand
        // because the label fades in, and it starts hidden.
        unavailable = Child("Unavailable", false);
        Add<PixToolkit::PixSprite>(unavailable);
        Guarded([&] { unavailable->SetActive(false); });
        replacedRow = Child("ReplacedRow", false);
        optionalRow = Child("OptionalRow", false);
        lowerRow = Child("LowerRow", false);
        // The starting height of 100 is what the row test measures against: the row either stays
        // there or moves to 50.
        upperRow = Child("UpperRow", false, Vector3(0.0f, 100.0f, 0.0f));
        hapticsRow = Child("HapticsRow", false);
        hapticsMark = Child("HapticsMark", false);
        hapticsLabel = Child("HapticsLabel", false);
        toggle = Child("Toggle", true);
        credits = Child("Credits", true);

        panel = Add<OptionsPanel>(panelObject);
        Guarded(
            [&]
            {
                panel->menuRoot = menuRoot;
                panel->backCollider = back->GetComponent<CorvaEngine::Collider>();
                panel->linkCollider = link->GetComponent<CorvaEngine::Collider>();
                panel->unavailableLabel = unavailable;
                panel->achievementsButton = achievements;
                panel->replacedRow = replacedRow;
                panel->optionalRow = optionalRow;
                panel->lowerRow = lowerRow;
                panel->upperRow = upperRow;
                panel->hapticsRow = hapticsRow;
                panel->hapticsOnMark = hapticsMark;
                panel->hapticsLabel = hapticsLabel;
                // Three of the five touchable parts go into the list; the back and link colliders
                // have fields of their own. DisableInput works on the list, so this split decides
                // what its test may expect.
                panel->colliders->Add(toggle->GetComponent<CorvaEngine::Collider>());
                panel->colliders->Add(credits->GetComponent<CorvaEngine::Collider>());
                panel->colliders->Add(achievements->GetComponent<CorvaEngine::Collider>());
                panel->coroutineHost = host;
            });
    }
    // The entry points are global. Clearing them and running the init again keeps later tests from
    // calling the fake, and the level list is unset before its objects are destroyed.
    ~OptionsPanelTest() override
    {
        Game::HapticFeedback::SetNativeEntryPoints(nullptr);
        Game::HapticFeedback::InitForGeneration(25);
        Game::LevelList::set_Instance(nullptr);
        DestroyObjects(levels);
    }

    // A touchable child gets a collider and a sprite, any other child gets neither. Helpers such
    // as ColliderOn rely on this, as they use the collider without a null check.
    GameObject* Child(const char* name, bool touchable, Vector3 at = Vector3())
    {
        GameObject* child = touchable ? WithCollider(name, at) : NewObject(name, at);
        if (touchable)
            Add<PixToolkit::PixSprite>(child);
        Guarded([&] { child->get_transform()->set_parent(panelObject->get_transform()); });
        return child;
    }
    // The cast drops a part of a frame, so a caller that needs a transition finished adds two
    // frames on top of its length.
    void Run(float seconds)
    {
        for (int32_t i = 0; i < int32_t(seconds / kFrame); ++i)
            AudioFrame();
    }
    // Leaves the panel past its half-second opening, with every touchable part on and the focus on
    // the back part.
    void OpenFully()
    {
        Guarded([&] { panel->Open(); });
        Run(0.5f + 2.0f * kFrame);
    }
    // Has to match the children made with a collider: the opening test compares the number
    // switched on with the size of this list.
    std::vector<GameObject*> Touchables() const { return {back, link, toggle, credits, achievements}; }
    static bool ColliderOn(GameObject* object)
    {
        bool on = false;
        Guarded([&] { on = object->GetComponent<CorvaEngine::Collider>()->get_enabled(); });
        return on;
    }
    int32_t CollidersOn() const
    {
        int32_t on = 0;
        for (GameObject* object : Touchables())
            on += ColliderOn(object) ? 1 : 0;
        return on;
    }
    // Null stands for two states, no manager at all and a manager with nothing focused. A test
    // that expects null accepts either.
    static Game::FocusElement* Focused()
    {
        FocusManager* manager = FocusManager::Existing();
        return manager != nullptr ? manager->get_Current() : nullptr;
    }

    std::vector<GameObject*> levels;
    Game::LevelSelectScreen* host = nullptr;
    PixToolkit::PixSprite* menuTitle = nullptr;
    GameObject* menuRoot = nullptr;
    NavElement* menuFocus = nullptr;
    GameObject* panelObject = nullptr;
    GameObject* back = nullptr;
    NavElement* backFocus = nullptr;
    GameObject* link = nullptr;
    GameObject* achievements = nullptr;
    NavElement* achievementsFocus = nullptr;
    GameObject* unavailable = nullptr;
    GameObject* replacedRow = nullptr;
    GameObject* optionalRow = nullptr;
    GameObject* lowerRow = nullptr;
    GameObject* upperRow = nullptr;
    GameObject* hapticsRow = nullptr;
    GameObject* hapticsMark = nullptr;
    GameObject* hapticsLabel = nullptr;
    GameObject* toggle = nullptr;
    GameObject* credits = nullptr;
    // The row test destroys this component and puts a new one in its place, so read the member
    // afresh instead of keeping a copy.
    OptionsPanel* panel = nullptr;
};

TEST_F(OptionsPanelTest, OpeningKeepsEveryTouchablePartOffUntilTheFadeEndsThenFocusesTheBackPart)
{
    // The menu holds the focus first, so the null focus straight after Open shows that opening
    // took it away.
    Guarded([&] { FocusManager::SetFocus(menuFocus, false); });
    Guarded([&] { panel->Open(); });
    EXPECT_TRUE(Active(panelObject));
    EXPECT_EQ(CollidersOn(), 0) << "off from the first frame, also on the first opening";
    EXPECT_EQ(Focused(), nullptr);
    // Stops at 0.3 s of the 0.5 s fade, where the menu is partly faded and input must still be
    // off.
    Run(0.3f);
    EXPECT_EQ(CollidersOn(), 0);
    EXPECT_LT(AlphaOf(menuRoot), 1.0f);
    // Half of 0.5 s is 0.25 s, so at 0.3 s the button is already opaque while the menu is still
    // fading.
    EXPECT_FLOAT_EQ(AlphaOf(achievements), 1.0f) << "the button fades in over half the time";
    // Together with the 0.3 s above this makes the full 0.5 s, plus two frames so that the end of
    // the routine has run.
    Run(0.2f + 2.0f * kFrame);
    EXPECT_EQ(CollidersOn(), int32_t(Touchables().size()));
    EXPECT_EQ(Focused(), backFocus);
    EXPECT_FLOAT_EQ(AlphaOf(menuRoot), 0.0f);
    EXPECT_FLOAT_EQ(AlphaOf(panelObject), 1.0f);
}

// The menu's options button goes through the screen: the closed panel's
// object is inactive and would take no message of its own.
TEST_F(OptionsPanelTest, TheScreenOpensTheClosedPanelItHoldsAsItsPopup)
{
    // The screen holds a transform, not a panel, so it has to look for the panel component itself.
    // The second half of the test gives it an object without one.
    Guarded([&] { host->popup = panelObject->get_transform(); });
    Guarded([&] { host->OpenPopup(); });
    EXPECT_TRUE(Active(panelObject));
    Run(0.5f + 2.0f * kFrame);
    EXPECT_EQ(Focused(), backFocus);
    // With the list empty here, the single error expected at the end must come from the second
    // popup.
    EXPECT_EQ(Errors(), std::vector<std::string>{});

    // A popup that is no options panel opens nothing and says so.
    GameObject* other = NewObject("Other");
    Guarded(
        [&]
        {
            other->SetActive(false);
            host->popup = other->get_transform();
            host->OpenPopup();
        });
    EXPECT_FALSE(Active(other));
    EXPECT_EQ(Errors(), std::vector<std::string>{GameLiterals::PopupWithoutPanelError});
}

TEST_F(OptionsPanelTest, ClosingTurnsInputOffFadesBackAndReturnsTheFocusToTheMenu)
{
    OpenFully();
    // Colliders and focus are checked before any frame runs, so both must go off inside the call
    // and not in the routine that follows.
    Guarded([&] { panel->Back(); });
    EXPECT_EQ(CollidersOn(), 0);
    EXPECT_EQ(Focused(), nullptr);
    Run(0.3f);
    // The object has to stay active for the whole fade; deactivating it at once would make the
    // panel vanish instead of fading.
    EXPECT_TRUE(Active(panelObject));
    EXPECT_EQ(CollidersOn(), 0);
    EXPECT_GT(AlphaOf(menuRoot), 0.0f);
    Run(0.2f + 2.0f * kFrame);
    EXPECT_FALSE(Active(panelObject));
    // This test gave the menu no focus before opening, yet its element has it after the close.
    EXPECT_EQ(Focused(), menuFocus);
    EXPECT_FLOAT_EQ(AlphaOf(menuRoot), 1.0f);
}

TEST_F(OptionsPanelTest, TheHapticsRowShowsOnlyWithHapticsAndTheLastRowsCloseUpWithoutOptionalRows)
{
    // The row at 100 moves down to 50 in the last case alone, where haptics and both optional rows
    // are missing. With either of them present it stays at 100.
    const struct Case
    {
        bool supported;
        bool optionalRows;
        bool rowShown;
        float upperY;
    } cases[] = {{true, false, true, 100.0f}, {false, true, false, 100.0f}, {false, false, false, 50.0f}};
    for (const Case& c : cases)
    {
        // The support flag changes first and the init call follows, so that the new panel meets
        // the state of this case.
        FakeHaptics::supported = c.supported;
        Game::HapticFeedback::InitForGeneration(0);
        OptionsPanel* fresh = nullptr;
        Guarded(
            [&]
            {
                // The cases share these objects, so everything a panel may have changed is put
                // back. Otherwise the third case would find the haptics row already hidden by the
                // second and prove nothing.
                upperRow->get_transform()->set_localPosition(Vector3(0.0f, 100.0f, 0.0f));
                hapticsRow->SetActive(true);
                hapticsLabel->SetActive(true);
                replacedRow->SetActive(c.optionalRows);
                optionalRow->SetActive(c.optionalRows);
                // A panel that starts afresh in the frame after it wakes.
                panelObject->SetActive(false);
                // Destroyed at once and not at the end of the frame, so the old panel cannot wake
                // beside the new one and move the rows as well.
                CorvaEngine::Object::DestroyImmediate(panel);
                // Added while the object is inactive, so the fields below are set before it wakes.
                // Just the row fields are needed; this panel is never opened.
                fresh = panelObject->AddComponent<OptionsPanel>();
                fresh->hapticsRow = hapticsRow;
                fresh->hapticsLabel = hapticsLabel;
                fresh->hapticsOnMark = hapticsMark;
                fresh->replacedRow = replacedRow;
                fresh->optionalRow = optionalRow;
                fresh->lowerRow = lowerRow;
                fresh->upperRow = upperRow;
                panelObject->SetActive(true);
            });
        panel = fresh;
        AudioFrame();
        EXPECT_EQ(Active(hapticsRow), c.rowShown) << c.supported << c.optionalRows;
        EXPECT_EQ(Active(hapticsLabel), c.rowShown) << c.supported << c.optionalRows;
        float y = 0.0f;
        Guarded([&] { y = upperRow->get_transform()->get_localPosition().y; });
        EXPECT_FLOAT_EQ(y, c.upperY) << c.supported << c.optionalRows;
    }
}

TEST_F(OptionsPanelTest, TogglingHapticsFlipsTheSettingAndAnyToggleIsSavedOnClose)
{
    // Two toggles bring the setting back to its first value but must still save. What counts is
    // that a toggle happened, not that the value differs.
    for (const int toggles : {0, 1, 2})
    {
        // Every round needs to start without a progress file, because the file's existence is what
        // tells a save from no save.
        ForgetProgress();
        FakeHaptics::selections = 0;
        OpenFully();
        for (int i = 0; i < toggles; ++i)
            Guarded([&] { panel->ToggleHaptics(); });
        bool off = false;
        Guarded([&] { off = Game::GameData::get_Instance()->get_HapticsOff(); });
        EXPECT_EQ(off, toggles % 2 == 1) << toggles;
        EXPECT_EQ(Active(hapticsMark), !off) << toggles;
        // Both directions give a tick: with two toggles, one turns haptics off and one turns them
        // on, and the count is 2.
        EXPECT_EQ(FakeHaptics::selections, toggles);
        EXPECT_FALSE(std::filesystem::exists(ProgressPath())) << "saved only on close";
        Guarded([&] { panel->Close(); });
        // Checked before the closing fade runs, so the save belongs to the Close call itself.
        EXPECT_EQ(std::filesystem::exists(ProgressPath()), toggles > 0) << toggles;
        // Lets the close finish, so that the next round opens a closed panel.
        Run(0.5f + 2.0f * kFrame);
    }
}

TEST_F(OptionsPanelTest, AFailedSignInWithTheButtonFocusedMovesTheFocusBackAndShowsTheUnavailableLabel)
{
    OpenFully();
    // Opening left the focus on the back part, which makes it the previous element when the button
    // loses the focus below.
    Guarded([&] { FocusManager::SetFocus(achievementsFocus, false); });
    // The refusal arrives inside the ShowAchievements call, so its effects can be checked without
    // running a frame.
    social.answerAtOnce = true;
    social.answer = false;
    Guarded([&] { panel->ShowAchievements(); });
    EXPECT_EQ(social.signInRequests, 1);
    EXPECT_TRUE(Logged(std::string(GameLiterals::OptionsSignInText) + "False"));
    EXPECT_EQ(Focused(), backFocus) << "the element focused before the button";
    EXPECT_FALSE(achievementsFocus->get_enabled());
    EXPECT_FALSE(ColliderOn(achievements));
    EXPECT_TRUE(Active(unavailable));
    // The label is active at once but still transparent; over the next half second it fades in as
    // the button fades out.
    EXPECT_FLOAT_EQ(AlphaOf(unavailable), 0.0f);
    Run(0.5f + 2.0f * kFrame);
    EXPECT_FLOAT_EQ(AlphaOf(unavailable), 1.0f);
    EXPECT_FLOAT_EQ(AlphaOf(achievements), 0.0f);
    EXPECT_EQ(social.achievementViews, 0);

    // The label stands: no second request.
    Guarded([&] { panel->ShowAchievements(); });
    EXPECT_EQ(social.signInRequests, 1);

    // Opening again makes the button usable.
    Guarded([&] { panel->Close(); });
    Run(0.5f + 2.0f * kFrame);
    OpenFully();
    EXPECT_TRUE(achievementsFocus->get_enabled());
    EXPECT_FALSE(Active(unavailable));
    EXPECT_TRUE(ColliderOn(achievements));
}

TEST_F(OptionsPanelTest, ShowAchievementsSignsInOnlyWhenNeededAndShowsTheViewOnSuccess)
{
    // A signed-in player gets the view with no request and no banner. A successful sign-in adds
    // one request and one banner, and a refused one leaves just the request.
    const struct Case
    {
        bool signedIn;
        bool answer;
        int32_t requests;
        int32_t views;
        int32_t banners;
    } cases[] = {{true, false, 0, 1, 0}, {false, true, 1, 1, 1}, {false, false, 1, 0, 0}};
    for (const Case& c : cases)
    {
        // The counters would otherwise add up over the cases, and the expected numbers are per
        // case.
        social.Reset();
        social.signedIn = c.signedIn;
        social.answer = c.answer;
        OpenFully();
        Guarded([&] { panel->ShowAchievements(); });
        EXPECT_EQ(social.signInRequests, c.requests);
        // Here the answer comes after the call has returned, unlike in the test above. The
        // signed-in case makes no request, so it has nothing to answer.
        if (social.pending != nullptr)
            Guarded([&] { social.pending->Invoke(c.answer); });
        EXPECT_EQ(social.achievementViews, c.views) << c.signedIn << c.answer;
        EXPECT_EQ(social.banners, c.banners);
        // The label belongs to a refused request; a player who was signed in from the start does
        // not see it.
        EXPECT_EQ(Active(unavailable), c.requests == 1 && !c.answer);
        Guarded([&] { panel->Close(); });
        Run(0.5f + 2.0f * kFrame);
    }
}

// The panel stays closed and no frame runs, so each link must be opened within its own call.
TEST_F(OptionsPanelTest, TheLinksOpenTheFirstThirdAndFourthTextWithoutWaiting)
{
    Guarded(
        [&]
        {
            panel->OpenFirstLink();
            panel->OpenThirdLink();
            panel->OpenFourthLink();
        });
    // Texts are counted from 0, so the first, third and fourth are indices 0, 2 and 3, in the
    // order of the calls.
    EXPECT_EQ(opened, (std::vector<std::string>{GameLiterals::OptionsLinkTexts[0], GameLiterals::OptionsLinkTexts[2],
                                                GameLiterals::OptionsLinkTexts[3]}));
    EXPECT_TRUE(Logged(std::string("OpenURL: handing '") + GameLiterals::OptionsLinkTexts[2] + "' to xdg-open"));
}

TEST_F(OptionsPanelTest, DisableInputSwitchesTheListedCollidersOff)
{
    OpenFully();
    Guarded([&] { panel->DisableInput(); });
    EXPECT_FALSE(ColliderOn(toggle));
    EXPECT_FALSE(ColliderOn(credits));
    EXPECT_FALSE(ColliderOn(achievements));
    // The back collider is not in the panel's list, so it keeps working.
    EXPECT_TRUE(ColliderOn(back));
}

TEST_F(OptionsPanelTest, TheCreditsRoutineLocksTheMenuCoversItWithTheTitleAndOpensTheCredits)
{
    OpenFully();
    Guarded([&] { panel->ShowCredits(); });
    // The lock must be in place when the call returns, so that no other menu action can start
    // while the title fades in.
    EXPECT_TRUE(host->locked);
    Run(0.5f);
    EXPECT_GT(menuTitle->get_Alpha(), 0.0f);
    EXPECT_LT(menuTitle->get_Alpha(), 1.0f);
    // Half a second into the one-second cover the scene must not be requested yet, or it could
    // change while the menu is still visible.
    EXPECT_FALSE(SceneRequested(GameLiterals::CreditsSceneName));
    Run(0.5f + 2.0f * kFrame);
    EXPECT_FLOAT_EQ(menuTitle->get_Alpha(), 1.0f);
    EXPECT_TRUE(SceneRequested(GameLiterals::CreditsSceneName));
    auto* parameter = Nakri::TryCast<Game::CreditsParameter>(Game::GameData::get_Instance()->sceneParameter);
    // The cast gives null for a parameter of another type, so this has to stop the test before the
    // pointer is used.
    ASSERT_NE(parameter, nullptr);
    EXPECT_FALSE(parameter->fromGameEnd);
}
} // namespace
} // namespace GameScriptsTests
