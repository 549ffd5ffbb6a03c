// The title scene on the fixed frame clock: the information panels, the
// background level and its staggered emitters, the title's fade-in and the
// start, which opens the first level or the level menu by progress.
#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Audio/Music.h"
#include "Game/Scripts/Data/Achievements.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Echo/AmbientPulseEmitter.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/NavElement.h"
#include "Game/Scripts/Menus/TitleScreen.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/GamepadKit/HostGamepads.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Game/Scripts/GameAudioSceneSupport.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/MenuSceneSupport.h"
#include "tests/TestSupport/VirtualGamepads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::GameObject;
using CorvaEngine::Vector3;
using Game::GameData;
using Game::TitleScreen;

// Points p0, p1 and p5 for the first emitter, q3 for the second.
constexpr const char kBackground[] = R"({"walls":[],"objects":[)"
                                     R"({"kind":"Marker","name":"p0","pos":{"x":10,"y":0}},)"
                                     R"({"kind":"Marker","name":"p1","pos":{"x":20,"y":0}},)"
                                     R"({"kind":"Marker","name":"p5","pos":{"x":30,"y":0}},)"
                                     R"({"kind":"Marker","name":"p25","pos":{"x":40,"y":0}},)"
                                     R"({"kind":"Marker","name":"q3","pos":{"x":0,"y":50}}]})";

// The whole title scene is wired by hand on inactive objects, and nothing of the title runs until
// Wake. From then on the tests move along one time line, counted from the title's first frame.
class TitleScreenTest : public MenuSceneTest
{
protected:
    TitleScreenTest()
    {
        // Five levels, because the start tests mark the one at index 4.
        levels = MakeLevelList(5, 0);
        MakeEchoScene();
        Frame();
        Guarded(
            [&]
            {
                GameObject* rig = NewObject("CameraRig", Vector3(0.0f, 0.0f, -10.0f));
                GameObject* controllerObject = NewObject("Game");
                // The controller is here to hand the camera rig to the level; its object stays
                // off, so that it does not run as a game of its own.
                controllerObject->SetActive(false);
                auto* controller = Add<Game::GameController>(controllerObject);
                controller->cameraRig = rig->get_transform();
                level->game = controller;
            });
        clip = MakeClip(4.0f);
        overlay = Add<PixToolkit::PixSprite>(NewObject("Overlay"));
        // Label, item and focus element share this one object and its collider, so the title can
        // switch the control's collider and its item separately.
        startObject = WithCollider("Start");
        Guarded([&] { startLabel = AddTextMesh(startObject); });
        startItem = Add<PixToolkit::PixUIItem>(startObject);
        startFocus = Add<Game::NavElement>(startObject);
        Guarded([&] { titleLabel = AddTextMesh(NewObject("Title")); });
        background = Add<Game::Level>(NewObject("Background"));
        Guarded([&] { background->SetText(S(kBackground)); });
        // The three formats cover several matching points, a single one and none at all.
        for (const char* format : {"p{0}", "q{0}", "none{0}"})
        {
            Game::AmbientPulseEmitter* emitter = Add<Game::AmbientPulseEmitter>(NewObject("Emitter"));
            Guarded(
                [&]
                {
                    emitter->levelManager = level;
                    emitter->nameFormat = S(format);
                    // Each emitter's first pulse comes early and its second 100 s later, so no
                    // test here runs into a second pulse.
                    emitter->firstDelay = 0.5f;
                    emitter->interval = 100.0f;
                });
            emitters.push_back(emitter);
        }
        introRoot = NewObject("Intro");
        panelA = PanelObject("PanelA");
        panelB = PanelObject("PanelB");
        targetA = NewObject("TargetA", Vector3(1.0f, 2.0f, 0.0f));
        targetB = NewObject("TargetB", Vector3(3.0f, 4.0f, 0.0f));
        movedA = NewObject("MovedA");
        movedB = NewObject("MovedB");
        Guarded([&] { versionLabel = AddTextMesh(NewObject("Version")); });

        titleObject = NewObject("TitleScreen");
        // The object is switched off before the title is added; otherwise the title would wake
        // with its references still empty.
        Guarded([&] { titleObject->SetActive(false); });
        title = Add<TitleScreen>(titleObject);
        Guarded(
            [&]
            {
                title->fadeOverlay = overlay;
                title->startLabel = startLabel;
                title->titleLabel = titleLabel;
                title->levelManager = level;
                title->backgroundLevel = background;
                // The list is created here, since the title gets its emitters from the scene's
                // setup and not from a search.
                title->emitters = TitleScreen::EmitterList::New();
                for (Game::AmbientPulseEmitter* emitter : emitters)
                    title->emitters->Add(emitter);
                title->introRoot = introRoot;
                title->panelA = panelA;
                title->panelB = panelB;
                title->targetA = targetA->get_transform();
                title->targetB = targetB->get_transform();
                title->movedA = movedA->get_transform();
                title->movedB = movedB->get_transform();
                title->versionLabel = versionLabel;
                // Each panel waits 0.5 s, fades in for 1 s, holds for 2 s and fades out for 1 s.
                // That makes 4.5 s a panel, the 0.5 + 4.0 in the tests' times.
                title->panelAIn = Game::PanelTiming::New(0.5f, 1.0f, 0);
                title->panelAOut = Game::PanelTiming::New(2.0f, 1.0f, 0);
                title->panelBIn = Game::PanelTiming::New(0.5f, 1.0f, 0);
                title->panelBOut = Game::PanelTiming::New(2.0f, 1.0f, 0);
                title->music = clip;
                // The start control clicks through the scene's message.
                startItem->messageTarget = titleObject;
                // The click finds its handler by this name, so a renamed handler needs the new
                // name here as well.
                startItem->clickMessageName = S("StartGame");
            });
    }
    ~TitleScreenTest() override
    {
        // The list and the panel request are static and outlive the scene. The instance is cleared
        // before its objects are destroyed, and the request so that it does not leak into the next
        // test.
        Game::LevelList::set_Instance(nullptr);
        DestroyObjects(levels);
        TitleScreen::showPanels = false;
        DestroyCloudUtilityObjects();
    }

    GameObject* PanelObject(const char* name)
    {
        GameObject* panel = NewObject(name);
        Add<PixToolkit::PixSprite>(panel);
        return panel;
    }
    // The title wakes; its first frame starts it.
    void Wake()
    {
        Guarded([&] { titleObject->SetActive(true); });
        AudioFrame();
        // The clock is read after the first frame, so the tests' times do not count the frame that
        // starts the title.
        start = Now();
    }
    // Frames until the seconds since the title started.
    void RunTo(float since)
    {
        // The time is absolute, not a length: a second call with an earlier time runs no frame at
        // all. The loop ends less than a frame late.
        while (Now() - start < since)
            AudioFrame();
    }
    bool StartColliderOn() const
    {
        bool on = false;
        Guarded([&] { on = startObject->GetComponent<CorvaEngine::Collider>()->get_enabled(); });
        return on;
    }

    // The progress reads the level count from the list.
    std::vector<GameObject*> levels;
    CorvaEngine::AudioClip* clip = nullptr;
    PixToolkit::PixSprite* overlay = nullptr;
    GameObject* startObject = nullptr;
    PixToolkit::PixTextMesh* startLabel = nullptr;
    PixToolkit::PixUIItem* startItem = nullptr;
    Game::NavElement* startFocus = nullptr;
    PixToolkit::PixTextMesh* titleLabel = nullptr;
    Game::Level* background = nullptr;
    std::vector<Game::AmbientPulseEmitter*> emitters;
    GameObject* introRoot = nullptr;
    GameObject* panelA = nullptr;
    GameObject* panelB = nullptr;
    GameObject* targetA = nullptr;
    GameObject* targetB = nullptr;
    GameObject* movedA = nullptr;
    GameObject* movedB = nullptr;
    PixToolkit::PixTextMesh* versionLabel = nullptr;
    GameObject* titleObject = nullptr;
    TitleScreen* title = nullptr;
    float start = 0.0f;
};

TEST_F(TitleScreenTest, AwakeHidesThePanelsAndTheEmittersAndPlaysTheTitleMusic)
{
    Wake();
    EXPECT_FALSE(Active(panelA));
    EXPECT_FALSE(Active(panelB));
    EXPECT_FALSE(Active(introRoot));
    for (Game::AmbientPulseEmitter* emitter : emitters)
    {
        // The value starts as true, so a read that failed would fail the check too.
        bool enabled = true;
        Guarded([&] { enabled = emitter->get_enabled(); });
        EXPECT_FALSE(enabled);
    }
    EXPECT_EQ(Game::Music::get_Current(), clip);
    EXPECT_FLOAT_EQ(startLabel->get_alpha(), 0.0f);
    EXPECT_FLOAT_EQ(titleLabel->get_alpha(), 0.0f);
    // An empty version text moves the two objects to their targets.
    Vector3 a, b;
    Guarded(
        [&]
        {
            a = movedA->get_transform()->get_position();
            b = movedB->get_transform()->get_position();
        });
    EXPECT_TRUE(a == Vector3(1.0f, 2.0f, 0.0f));
    EXPECT_TRUE(b == Vector3(3.0f, 4.0f, 0.0f));
}

TEST_F(TitleScreenTest, PanelsShowOnlyAfterTheyWereRequested)
{
    Wake();
    // The title pauses for 0.3 s before its first step; that is the leading 0.3 in the other
    // tests' times. This looks just after it.
    RunTo(0.35f);
    EXPECT_FALSE(Active(panelA));
    EXPECT_FALSE(Active(panelB));
    EXPECT_TRUE(Active(introRoot)) << "the title sequence starts at once";
}

TEST_F(TitleScreenTest, RequestedPanelsFadeInHoldAndFadeOutOneAfterTheOther)
{
    // The request is made before the title wakes, so it is already there when the first frame
    // decides what to show.
    TitleScreen::RequestPanels();
    Wake();
    RunTo(0.32f);
    ASSERT_TRUE(Active(panelA));
    // The panel is on but transparent during its 0.5 s wait, so it cannot flash up before the
    // fade-in.
    EXPECT_FLOAT_EQ(AlphaOf(panelA), 0.0f) << "faded out at once";
    EXPECT_FALSE(Active(panelB));
    EXPECT_FALSE(Active(introRoot));
    // At 2.0 s the fade-in, from 0.8 to 1.8 s, is over and the hold has begun.
    RunTo(0.3f + 0.5f + 1.2f);
    EXPECT_FLOAT_EQ(AlphaOf(panelA), 1.0f);
    // The hold ends after the in fade plus the out delay; the fade-out follows.
    RunTo(0.3f + 0.5f + 3.0f + 0.5f);
    // The fade-out runs from 3.8 to 4.8 s, so 4.3 s is its middle; the wide limits do not depend
    // on the exact frame or easing.
    EXPECT_TRUE(Active(panelA));
    EXPECT_LT(AlphaOf(panelA), 0.9f);
    EXPECT_GT(AlphaOf(panelA), 0.1f);
    RunTo(0.3f + 0.5f + 4.0f + 0.1f);
    EXPECT_FALSE(Active(panelA));
    EXPECT_TRUE(Active(panelB));
    EXPECT_FALSE(Active(introRoot));
    // Two panels of 4.5 s after the 0.3 s pause end at 9.3 s; this looks at 9.4 s.
    RunTo(2.0f * (0.5f + 4.0f) + 0.4f);
    EXPECT_FALSE(Active(panelB));
    EXPECT_TRUE(Active(introRoot)) << "the title sequence follows the panels";
}

TEST_F(TitleScreenTest, ATapEndsThePanelAtOnceWithoutItsFadeOut)
{
    TitleScreen::RequestPanels();
    Wake();
    // At 2.3 s the panel is in its hold, fully visible, with 1.5 s to go before the fade-out.
    RunTo(0.3f + 0.5f + 1.5f);
    ASSERT_TRUE(Active(panelA));
    ASSERT_FLOAT_EQ(AlphaOf(panelA), 1.0f);
    Guarded([&] { title->SkipPanelA(); });
    AudioFrame();
    EXPECT_FALSE(Active(panelA));
    // The alpha can still be read on the inactive object, and a value of 1 shows that the fade-out
    // was left out and not just cut short.
    EXPECT_FLOAT_EQ(AlphaOf(panelA), 1.0f) << "no fade-out ran";
    EXPECT_TRUE(Active(panelB)) << "the second panel follows at once";
    // Both panels share this flag, so it has to be reset between them, or one tap would skip the
    // second panel as well.
    EXPECT_FALSE(title->skipPanel) << "the next panel starts unskipped";
    // The second panel's own tap entry.
    RunTo(0.3f + 0.5f + 1.5f + 0.5f + 1.2f);
    // The second panel began at about 2.3 s and is full at about 3.8 s, so at 4.0 s this tap also
    // falls into a hold.
    Guarded([&] { title->SkipPanelB(); });
    AudioFrame();
    EXPECT_FALSE(Active(panelB));
    EXPECT_TRUE(Active(introRoot));
}

TEST_F(TitleScreenTest, TheBackgroundLevelLoadsAndEachEmitterGetsItsMatchingPointsStaggered)
{
    Wake();
    RunTo(0.35f);
    EXPECT_TRUE(Active(introRoot));
    EXPECT_TRUE(Active(overlay->get_gameObject()));
    // The overlay is on but fully transparent here; it is kept for the fade when the game starts.
    EXPECT_FLOAT_EQ(overlay->get_Alpha(), 0.0f);
    EXPECT_FALSE(StartColliderOn());
    bool loaded = false;
    Guarded([&] { loaded = level->HasObject(S("p5")); });
    EXPECT_TRUE(loaded) << "loaded in mode 0";
    // The level is loaded already, but the points are handed out only a second later.
    EXPECT_EQ(emitters[0]->emitters->Count(), 0);

    RunTo(0.3f + 1.0f + 2.0f * kFrame);
    // In the order of their numbers; p25 is beyond the 20 names tried.
    const std::vector<std::vector<const char*>> expected = {{"p0", "p1", "p5"}, {"q3"}, {}};
    for (size_t i = 0; i < emitters.size(); ++i)
    {
        Game::AmbientPulseEmitter* emitter = emitters[i];
        bool enabled = false;
        Guarded([&] { enabled = emitter->get_enabled(); });
        EXPECT_TRUE(enabled) << i;
        ASSERT_EQ(emitter->emitters->Count(), int32_t(expected[i].size())) << i;
        for (size_t j = 0; j < expected[i].size(); ++j)
        {
            std::string name;
            Guarded([&] { name = Utf8((*emitter->emitters)[int32_t(j)]->get_gameObject()->get_name()); });
            // The name only has to contain the marker's, so the created object may carry more in
            // its name.
            EXPECT_NE(name.find(expected[i][j]), std::string::npos) << name;
        }
    }
    // The first delay survives the emitters' own start, 0.2 s apart.
    EXPECT_NEAR(emitters[1]->timer - emitters[0]->timer, 0.2f, 1e-4f);
    EXPECT_NEAR(emitters[2]->timer - emitters[0]->timer, 0.4f, 1e-4f);

    // The first pulses, each at its own time; the emitter without points
    // never sends a ray.
    int32_t before = level->rays->Count();
    RunTo(0.3f + 1.0f + 0.5f + 0.05f);
    const int32_t afterFirst = level->rays->Count();
    // One pulse goes out from each of p0, p1 and p5, hence three times the ray count; the second
    // emitter has just q3.
    EXPECT_EQ(afterFirst - before, 3 * emitters[0]->rayCount);
    RunTo(0.3f + 1.0f + 0.7f + 0.05f);
    const int32_t afterSecond = level->rays->Count();
    EXPECT_EQ(afterSecond - afterFirst, emitters[1]->rayCount);
    RunTo(0.3f + 1.0f + 0.9f + 0.05f);
    // Not an exact count, because older rays may be gone by now; it must only not have grown.
    EXPECT_LE(level->rays->Count(), afterSecond) << "the third emitter stays silent";
    bool stillEnabled = false;
    Guarded([&] { stillEnabled = emitters[2]->get_enabled(); });
    // The third emitter is silent for lack of points, not because it was switched off.
    EXPECT_TRUE(stillEnabled);
}

TEST_F(TitleScreenTest, TheTitleFadesInThenTheStartControlTakesTheFocus)
{
    Wake();
    // At 4.3 s the title starts to fade in. The collider is on by then, but the item stays
    // disabled until the fade is over, so the collider alone does not make the control usable.
    RunTo(0.3f + 1.0f + 3.0f + 2.0f * kFrame);
    EXPECT_TRUE(StartColliderOn());
    EXPECT_FALSE(startItem->get_enabled()) << "inert while the title fades in";
    EXPECT_GT(titleLabel->get_alpha(), 0.0f);
    EXPECT_LT(titleLabel->get_alpha(), 1.0f);
    // The fade takes 3 s, so everything is in place just after 7.3 s.
    RunTo(0.3f + 1.0f + 3.0f + 3.0f + 2.0f * kFrame);
    EXPECT_FLOAT_EQ(titleLabel->get_alpha(), 1.0f);
    EXPECT_FLOAT_EQ(startLabel->get_alpha(), 1.0f);
    EXPECT_TRUE(startItem->get_enabled());
    Game::FocusManager* manager = Game::FocusManager::Existing();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->get_Current(), startFocus);
}

class TitleGamepadTest : public TitleScreenTest
{
protected:
    // The kit reads the host's pads, then one frame of the scene.
    void KitFrame()
    {
        // The order carries a button press through in one frame: the host's events are read, the
        // kit takes them over, and then the scripts run.
        PumpGamepadEvents();
        Guarded([] { GamepadKit::GamepadManager::Update(); });
        AudioFrame();
    }
    void KitRunTo(float since)
    {
        while (Now() - start < since)
            KitFrame();
    }

    // As a member of the derived class it is destroyed before the scene of the base fixture is
    // taken down.
    ScopedGameControllers controllers;
};

TEST_F(TitleGamepadTest, ThePadsFirstActionButtonStartsTheGameOnlyOnceTheStartControlHasTheFocus)
{
    VirtualGamepad pad("Title Pad");
    Wake();
    // At 5.3 s the title is one second into its 3 s fade.
    KitRunTo(0.3f + 1.0f + 3.0f + 1.0f);
    // The title still fades in: the focus is elsewhere and the control inert.
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    // Press and release get a frame each, so the kit sees the button go down and come up again;
    // the later press is then a new one.
    KitFrame();
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, false);
    KitFrame();
    EXPECT_TRUE(StartColliderOn()) << "not started";

    KitRunTo(0.3f + 1.0f + 3.0f + 3.0f + 0.5f);
    Game::FocusManager* manager = Game::FocusManager::Existing();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->get_Current(), startFocus);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    KitFrame();
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, false);
    // The collider goes off in the same frame as the press, before the fade has got anywhere.
    EXPECT_FALSE(StartColliderOn()) << "the start routine runs";
    // The start routine's fade takes 2 s before the scene is requested; two more frames cover the
    // rounding.
    for (int32_t i = 0; i < int32_t(2.0f / kFrame) + 2; ++i)
        KitFrame();
    EXPECT_TRUE(SceneRequested(GameLiterals::GameSceneName));
    auto* next = Nakri::TryCast<GameData::LevelStartParameter>(GameData::get_Instance()->sceneParameter);
    // The cast gives null for a parameter of another type, so this also checks that a level start
    // was asked for and not the menu.
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->levelIndex, 0);
}

struct StartCase
{
    const char* name;
    int32_t normal;
    int32_t hard;
    // Progress has passed the second mark.
    bool secondMark;
    bool startsLevel;
    // Read only when the menu opens; for a case that starts a level its value does not matter.
    int32_t menuAt;
};

// Found by the test library through the namespace of StartCase, so it has to stay beside it;
// without it a failing case would be printed as raw bytes.
void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.name;
}

class TitleStartTest : public TitleScreenTest, public testing::WithParamInterface<StartCase>
{
};

TEST_P(TitleStartTest, StartingFadesOutAndOpensTheFirstLevelOrTheMenuByProgress)
{
    const StartCase& c = GetParam();
    Guarded(
        [&]
        {
            // The second mark on level 1 (passed by progress 3) or level 4.
            Game::LevelList* list = Game::LevelList::get_Instance();
            (*list->levels)[c.secondMark ? 1 : 4]->markB = true;
            // The fixture made the list before the mark was set, so the flag is dropped and Init
            // runs again to take the mark in.
            list->initialized = false;
            list->Init();
            GameData::get_Instance()->SetNormalProgress(c.normal);
            GameData::get_Instance()->SetHardProgress(c.hard);
        });
    TitleScreen::RequestPanels();
    Wake();
    // The panels end at 9.3 s and the title needs 1 + 3 + 3 s more, so the control is ready at
    // 16.3 s; the run goes on to 16.8 s.
    RunTo(2.0f * (0.5f + 4.0f) + 0.3f + 7.5f);
    ASSERT_TRUE(StartColliderOn());
    Game::GameSoundSource* music = Game::GameAudio::get_Instance()->currentMusic;
    ASSERT_NE(music, nullptr);
    // Taken before the click, because in the menu case the music has to keep exactly this volume.
    const float volumeBefore = music->get_Volume();
    Guarded([&] { startItem->SimulateClick(); });
    // Checked without a frame in between: the collider goes off within the click itself.
    EXPECT_FALSE(StartColliderOn()) << "a second tap cannot start twice";
    for (Game::AmbientPulseEmitter* emitter : emitters)
        EXPECT_FALSE(Active(emitter->get_gameObject()));
    // Half of the 2 s fade: the overlay is partly there, and neither scene may be requested before
    // it is complete.
    AudioFrames(int32_t(1.0f / kFrame));
    EXPECT_GT(overlay->get_Alpha(), 0.0f);
    EXPECT_LT(overlay->get_Alpha(), 1.0f);
    EXPECT_FALSE(SceneRequested(GameLiterals::GameSceneName));
    EXPECT_FALSE(SceneRequested(GameLiterals::MenuSceneName));
    AudioFrames(int32_t(1.0f / kFrame) + 2);
    EXPECT_FLOAT_EQ(overlay->get_Alpha(), 1.0f);
    EXPECT_FALSE(TitleScreen::showPanels) << "cleared when a game starts";
    if (c.startsLevel)
    {
        EXPECT_LT(music->get_Volume(), 0.01f) << "the music fades out";
        EXPECT_TRUE(SceneRequested(GameLiterals::GameSceneName));
        auto* next = Nakri::TryCast<GameData::LevelStartParameter>(GameData::get_Instance()->sceneParameter);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->levelIndex, 0);
        return;
    }
    // The fade-out of the music belongs to the level start alone.
    EXPECT_FLOAT_EQ(music->get_Volume(), volumeBefore) << "the music goes on into the menu";
    EXPECT_TRUE(SceneRequested(GameLiterals::MenuSceneName));
    auto* menu = Nakri::TryCast<Game::LevelSelectParameter>(GameData::get_Instance()->sceneParameter);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->type, 0);
    EXPECT_EQ(menu->current, c.menuAt);
    EXPECT_EQ(menu->next, c.menuAt);
}

// With the mark on level 4, a normal progress of 3 has not passed it, and the menu opens at 3.
// With the mark on level 1 it has, and the menu opens at the hard progress, 1. The case names
// become parts of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Progress, TitleStartTest,
                         testing::Values(StartCase{"NoProgress", 0, 0, true, true, 0},
                                         StartCase{"NormalProgress", 3, 1, false, false, 3},
                                         StartCase{"PastTheSecondMark", 3, 1, true, false, 1}),
                         [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(TitleScreenTest, SignInLogsTheAnswerAndASignedInPlayerGetsTheBanner)
{
    for (const bool answer : {false, true})
    {
        // Reset in each round, so that the request count is 1 both times and no banner carries
        // over.
        social.Reset();
        // The answer arrives within the call to SignIn, so the results can be checked without
        // running a frame.
        social.answerAtOnce = true;
        social.answer = answer;
        Guarded([] { TitleScreen::SignIn(); });
        EXPECT_EQ(social.signInRequests, 1);
        EXPECT_TRUE(Logged(std::string("GameCenter sign-in: ") + (answer ? "True" : "False")));
        // A refused sign-in is logged like an accepted one but must not bring up the banner.
        EXPECT_EQ(social.banners, answer ? 1 : 0);
        EXPECT_EQ(social.bannerShown, answer);
    }
}
} // namespace
} // namespace GameScriptsTests
