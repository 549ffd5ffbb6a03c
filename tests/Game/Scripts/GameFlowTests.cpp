// The game controller in a whole game scene: wake-up from the scene
// parameter or the list's start, the title card, completion and the next
// scene, deaths, pause, leaving, the collectible and the store review; the
// save under the persistent data path, on the fixed frame clock.
#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Audio/Music.h"
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Data/LevelAnalytics.h"
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/MessageDisplay.h"
#include "Game/Scripts/Menus/NavElement.h"
#include "Game/Scripts/Menus/StoryText.h"
#include "Game/SpriteToolkit/Camera/PixCamera.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Time.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/PlayerSceneSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
namespace fs = std::filesystem;
using CorvaEngine::Vector3;
using Game::GameData;
using PixToolkit::PixTextMesh;

// The smallest level text used here: a level with neither walls nor objects. MakeLevels gives it
// to every entry, and the collectible test replaces it on entry 0.
constexpr const char kEmptyLevel[] = R"({"walls":[],"objects":[]})";
// Indices run from 0 to 2, so the last level's title is "III" and finishing it brings the normal
// progress to 3.
constexpr int32_t kLevels = 3;

// A plain global, because the review entry point is a bare function pointer and CountReview has no
// fixture to reach. The constructor sets it back to 0 before each test.
int g_Reviews = 0;
void CountReview()
{
    ++g_Reviews;
}

// Builds the scene once per test on the base fixture's controller, game, which serves as the
// holder of the references. Wake copies them into a new controller, so one test can play several
// scenes in a row. The usual order is: change entries, UseList, Wake, run frames, act, check, and
// EndScene before the next Wake.
class GameFlowTest : public PlayerSceneTest
{
protected:
    // The save and the analytics statics are cleared before anything is built, so no progress from
    // an earlier test shows up here. The level list is made but not yet initialised; that is left
    // to UseList, so a test can still change its entries.
    GameFlowTest()
    {
        ForgetProgress();
        Game::StoreReview::SetNativeEntryPoint(&CountReview);
        g_Reviews = 0;
        Guarded([&] { Game::LevelAnalytics::ResetStatics(); });
        MakeLevels();
        MakeScene();
    }
    ~GameFlowTest() override
    {
        // The time scale is global. A test that stops while paused would otherwise leave it at 0
        // for the next one.
        Guarded([&] { CorvaEngine::Time::set_timeScale(1.0f); });
        Game::StoreReview::SetNativeEntryPoint(nullptr);
        Game::LevelList::set_Instance(nullptr);
        ForgetProgress();
        std::error_code ignored;
        // Removes a whole tree because one test puts a folder where the save file belongs. The
        // overload with an error code reports a failure instead of throwing, which a destructor
        // must not let out.
        fs::remove_all(ProgressPath(), ignored);
    }

    void MakeLevels()
    {
        CorvaEngine::GameObject* holder = NewObject("Levels");
        list = Add<Game::LevelList>(holder);
        Guarded([&] { list->levels = Game::LevelList::Levels::New(); });
        for (int32_t i = 0; i < kLevels; ++i)
        {
            Game::Level* entry = Add<Game::Level>(NewObject("Level"));
            Guarded(
                [&]
                {
                    entry->SetText(S(kEmptyLevel));
                    list->levels->Add(entry);
                });
            // The same objects as in the list, kept by index so that a test can set music, flags
            // or text on one level before UseList.
            entries.push_back(entry);
        }
    }
    // Before the controller wakes: the list is initialised then.
    void UseList(int32_t startLevel, int32_t startMode)
    {
        list->startLevel = startLevel;
        list->startMode = startMode;
        Guarded(
            [&]
            {
                Game::LevelList::set_Instance(list);
                list->Init();
            });
    }
    PixTextMesh* TextObject(const char* name)
    {
        PixTextMesh* mesh = nullptr;
        CorvaEngine::GameObject* object = NewObject(name);
        Guarded([&] { mesh = AddTextMesh(object); });
        // EXPECT rather than ASSERT: gtest's fatal checks return from the function without a
        // value, so they do not compile in a helper that returns one.
        EXPECT_NE(mesh, nullptr);
        return mesh;
    }
    // The collider is added to the native object; the pause test later reaches it from the script
    // side through GetComponent.
    CorvaEngine::GameObject* WithCollider(const char* name)
    {
        CorvaEngine::GameObject* object = NewObject(name);
        ::GameObject* native = static_cast<::GameObject*>(GetCachedNativePointer(object));
        EXPECT_NE(AddComponent(*native, &TypeRecords::BoxCollider), nullptr);
        return object;
    }
    // Fills the references of the base fixture's controller. Objects that a test looks at
    // afterwards are also kept in fields of the fixture.
    void MakeScene()
    {
        CorvaEngine::GameObject* flashObject = NewObject("Flash");
        ::GameObject* flashNative = static_cast<::GameObject*>(GetCachedNativePointer(flashObject));
        // The mesh parts come first: the material below is set on the renderer that GetComponent
        // finds, and without one that call would go through null.
        EXPECT_NE(AddComponent(*flashNative, &TypeRecords::MeshFilter), nullptr);
        EXPECT_NE(AddComponent(*flashNative, &TypeRecords::MeshRenderer), nullptr);
        Guarded([&] { flashObject->GetComponent<CorvaEngine::Renderer>()->set_sharedMaterial(material); });
        flash = Add<Game::ScreenFlash>(flashObject);

        messageText = TextObject("Message");
        messages = Add<Game::MessageDisplay>(NewObject("Messages"));
        messages->textMesh = messageText;

        title = Add<Game::StoryText>(NewObject("TitleCard"));
        hud = WithCollider("Hud");
        pauseMenu = NewObject("PauseMenu");
        pauseButton = WithCollider("PauseButton");
        cover = NewSprite("Cover");
        CorvaEngine::GameObject* ui = NewObject("UICamera");
        Guarded(
            [&]
            {
                title->firstLineTemplate = TextObject("TitleLine")->get_gameObject();
                title->lineTemplate = TextObject("TitleLine2")->get_gameObject();
                title->firstLineTemplate->SetActive(false);
                title->lineTemplate->SetActive(false);
                title->inTiming = Game::TextTiming::New(0.2f, 0);
                title->outTiming = Game::TextTiming::New(0.2f, 0);
                // The controller gets a reference to the menu but none to the button. As a child
                // of the menu, the button shows whether pausing reaches the colliders below it.
                pauseButton->get_transform()->set_parent(pauseMenu->get_transform());
            });
        uiCamera = Add<PixToolkit::PixUICamera>(ui);
        // The zoom camera sits on the rig's camera object and is not handed to the controller
        // directly. The phone zoom test reads its factor.
        pixCamera = Add<PixToolkit::PixCamera>(rigCamera->get_gameObject());
        ::GameObject* deviceNative = static_cast<::GameObject*>(GetCachedNativePointer(NewObject("Device")));
        auto* sphere = AddComponent(*deviceNative, &TypeRecords::SphereCollider);
        EXPECT_NE(sphere, nullptr);
        Guarded(
            [&]
            {
                game->fader = flash;
                game->messageDisplay = messages;
                game->titleCard = title;
                game->cameraShake = NewObject("Shake")->AddComponent<Game::CameraShake>();
                game->deviceCollider = Nakri::Cast<CorvaEngine::SphereCollider>(GetOrCreateScriptingWrapper(sphere));
                // A known starting radius: the phone zoom test expects it still to be 10
                // afterwards.
                game->deviceCollider->set_radius(10.0f);
                game->titleText = TextObject("Title");
                game->subtitleText = TextObject("Subtitle");
                game->hud = hud;
                game->pauseMenu = pauseMenu;
                game->screenCover = cover;
                game->uiCamera = uiCamera;
                // The key doubles as the format. With one collectible in the list and that one
                // found, the message reads "Found 1 of 1".
                game->collectibleTextKey = S("Found {0} of {1}");
                hero->collectClip = MakeClip(0.1f);
            });
    }
    // A new controller over the scene's references wakes with this scene
    // parameter (null: none), as when the game scene loads.
    void Wake(Game::SceneParameter* parameter)
    {
        CorvaEngine::GameObject* holder = NewObject("Controller");
        Guarded(
            [&]
            {
                // Adding a component to an active object would wake it at once, with its
                // references still null. The holder therefore stays inactive until everything is
                // set.
                holder->SetActive(false);
                Game::GameController* made = holder->AddComponent<Game::GameController>();
                made->cameraRig = game->cameraRig;
                made->uiCamera = game->uiCamera;
                made->screenCover = game->screenCover;
                made->levelManager = game->levelManager;
                made->player = game->player;
                made->echoSettings = game->echoSettings;
                made->fader = game->fader;
                made->messageDisplay = game->messageDisplay;
                made->titleCard = game->titleCard;
                made->cameraShake = game->cameraShake;
                made->deviceCollider = game->deviceCollider;
                made->subtitleText = game->subtitleText;
                made->titleText = game->titleText;
                made->pauseMenu = game->pauseMenu;
                made->hud = game->hud;
                made->collectibleTextKey = game->collectibleTextKey;
                // The player, the pointer and the level manager still point at the previous
                // controller, so they are turned to the new one before it wakes.
                hero->game = made;
                pointer->game = made;
                level->game = made;
                controller = made;
                // Must be in place before the activation below, since the controller takes its
                // start from this parameter while waking. The data object outlives the scene, so
                // null also clears what an earlier scene left there.
                GameData::get_Instance()->sceneParameter = parameter;
                holder->SetActive(true);
            });
    }
    // The scene ends: the level goes, the controller with it.
    void EndScene()
    {
        Guarded(
            [&]
            {
                // A completed or failed level may already be unloaded, and then there is nothing
                // left to unload.
                if (level->level)
                    level->UnloadLevel(true);
                // Destroyed at once rather than at the end of the frame, so the old controller is
                // gone before the next Wake creates another.
                CorvaEngine::Object::DestroyImmediate(controller->get_gameObject());
                figure->SetActive(true);
                hero->set_enabled(true);
                hero->dead = false;
                hero->collected = false;
                CorvaEngine::Time::set_timeScale(1.0f);
            });
    }
    // In these tests option 0 shows the title card unless fadeIn is set, and option 1 goes
    // straight to the level.
    GameData::LevelStartParameter* Start(int32_t index, int32_t mode, int32_t option)
    {
        return GameData::LevelStartParameter::New(index, mode, option);
    }
    // Frames of game time until the level runs (the start sequence's wait).
    void UntilRunning(float seconds = 1.0f) { AudioFrames(int32_t(seconds / kFrame) + 1); }
    // The cast drops the fraction and the extra frame makes up for it: a quotient of 7.5 gives 8
    // frames. The time run is thus not shorter than asked for, but may be up to a frame longer, so
    // checks near a limit keep a margin.
    void Run(float seconds) { AudioFrames(int32_t(seconds / kFrame) + 1); }
    GameData* Data() { return GameData::get_Instance(); }
    // Looks for the part anywhere in every message logged so far. A test that plays several scenes
    // must clear the log itself if an earlier request could count.
    bool Logged(const std::string& part) const
    {
        for (const std::string& message : log.Messages())
            if (message.find(part) != std::string::npos)
                return true;
        return false;
    }
    // A scene change is seen through its log message, not by loading anything. The quotes belong
    // to the search, so a name does not match inside a longer one.
    bool SceneRequested(const char* scene) const { return Logged(std::string("'") + scene + "'"); }

    // Null until the first Wake, and replaced by every later one.
    Game::GameController* controller = nullptr;
    Game::LevelList* list = nullptr;
    std::vector<Game::Level*> entries;
    Game::ScreenFlash* flash = nullptr;
    PixTextMesh* messageText = nullptr;
    Game::MessageDisplay* messages = nullptr;
    Game::StoryText* title = nullptr;
    CorvaEngine::GameObject* hud = nullptr;
    CorvaEngine::GameObject* pauseMenu = nullptr;
    CorvaEngine::GameObject* pauseButton = nullptr;
    PixToolkit::PixSprite* cover = nullptr;
    PixToolkit::PixUICamera* uiCamera = nullptr;
    PixToolkit::PixCamera* pixCamera = nullptr;
};

// Start level 7 in a list of three is clamped to index 2, which the title text then shows as
// "III".
TEST_F(GameFlowTest, WithoutAParameterTheListsStartLevelAndModePlayAndTheModeIsAnnounced)
{
    UseList(7, 1); // beyond the list: clamped to the last level
    // Subscribed before Wake, because the mode is announced while the controller wakes. A later
    // handler would miss it.
    ModeCounter* counter = NewModeCounter();
    Guarded([&] { Data()->add_ModeChanged(Game::ModeChangedHandler::New(counter, &ModeCounter::Count)); });
    // Taken before the wake-up, since mode 1 changes the colour in the shared settings.
    const CorvaEngine::Color scream = settings->screamColour;
    Wake(nullptr);
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(Data()->mode, 1);
    ASSERT_NE(controller->levelStart, nullptr);
    EXPECT_EQ(controller->levelStart->levelIndex, kLevels - 1);
    EXPECT_EQ(controller->levelStart->mode, 1);
    EXPECT_NE(settings->screamColour, scream) << "mode 1 plays in the inverted palette";
    EXPECT_FALSE(controller->replay);
    EXPECT_EQ(CorvaEngine::Time::get_timeScale(), 1.0f);
    // The title card (option 0, no fade-in) holds the level back a while.
    Run(1.0f);
    EXPECT_TRUE(title->get_gameObject()->get_activeSelf());
    // Nine seconds in all since the wake-up: by then the card is gone and the level has been
    // enabled.
    Run(8.0f);
    EXPECT_FALSE(title->get_gameObject()->get_activeSelf());
    EXPECT_EQ(Utf8(controller->titleText->get_text()), "III");
    ASSERT_TRUE(controller->level);
    EXPECT_TRUE(controller->level->get_enabled());
    EXPECT_EQ(level->level.Get(), controller->level.Get());
    EXPECT_EQ(level->mode, 1);
    EXPECT_TRUE(hud->get_activeSelf());
    EXPECT_FALSE(pauseMenu->get_activeSelf());
}

// A level counts as a replay when its index lies below the progress of its own mode. With normal
// at 2 and hard at 0, index 1 is a replay in mode 0, index 2 is not, and index 1 in mode 1 is not
// either.
TEST_F(GameFlowTest, ReplayComesFromTheModesProgressAndARestartOrAFadeInSkipsTheTitle)
{
    UseList(0, 0);
    WriteProgressFile(R"({"normal":2,"hard":0})");
    const struct Case
    {
        int32_t index;
        int32_t mode;
        int32_t option;
        bool fadeIn;
        // The second case has option 0, which would show the title card, so it proves that the
        // fade-in alone suppresses it. The other two skip it through option 1.
        bool replay;
    } cases[] = {{1, 0, 1, false, true}, {2, 0, 0, true, false}, {1, 1, 1, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "level " << c.index << " mode " << c.mode);
        GameData::LevelStartParameter* start = Start(c.index, c.mode, c.option);
        start->fadeIn = c.fadeIn;
        Wake(start);
        EXPECT_EQ(controller->replay, c.replay);
        UntilRunning();
        EXPECT_FALSE(title->get_gameObject()->get_activeSelf()) << "no title card";
        ASSERT_TRUE(controller->level);
        EXPECT_TRUE(controller->level->get_enabled()) << "the level runs at once";
        EXPECT_EQ(level->replay, c.replay);
        if (c.fadeIn)
        {
            EXPECT_EQ(flash->r, settings->screamColour.r) << "faded in from the scream colour";
        }
        EndScene();
    }
}

// Covers the three choices in turn: level 0 has its own clip, level 1 has none and falls back to
// the default, and level 2 is marked as having no music.
TEST_F(GameFlowTest, TheMusicIsTheLevelsOwnElseTheDefaultAndNoneForANoMusicLevel)
{
    CorvaEngine::AudioClip* own = MakeClip(1.0f);
    CorvaEngine::AudioClip* fallback = MakeClip(1.0f);
    levelAudio->defaultMusic = fallback;
    entries[0]->music = own;
    entries[2]->noMusic = true;
    // Level 2 gets a clip as well, so the null expected for it shows that the mark wins over the
    // level's own music.
    entries[2]->music = own;
    UseList(0, 0);
    const struct Case
    {
        int32_t index;
        CorvaEngine::AudioClip* music;
    } cases[] = {{0, own}, {1, fallback}, {2, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        // Music carries on between scenes, so it is stopped first. Otherwise a clip from the
        // previous case could pass for the current one.
        Guarded([&] { Game::Music::Stop(true, 0.0f); });
        Wake(Start(c.index, 0, 1));
        UntilRunning();
        EXPECT_EQ(Game::Music::get_Current(), c.music);
        EndScene();
    }
}

// A zoom of 5.5 is taken as it is, while -3 is raised to 0.01, so the camera never gets a zero or
// negative factor from this setting.
TEST_F(GameFlowTest, ThePhoneZoomIsAtLeastAHundredth)
{
    UseList(0, 0);
    Wake(Start(0, 0, 1));
    // The test host counts as a phone: the zoom, never the collider.
    for (const float zoom : {5.5f, -3.0f})
    {
        SCOPED_TRACE(zoom);
        Guarded(
            [&]
            {
                // Neither case expects 1, so a factor left unchanged by the call would fail the
                // check.
                pixCamera->set_ZoomFactor(1.0f);
                controller->phoneZoom = zoom;
                // The request for the tablet layout is made on purpose: the call clears it, and
                // the phone zoom is still applied with the collider left alone.
                controller->forceTabletLayout = true;
                controller->AdjustForDevice();
            });
        EXPECT_FLOAT_EQ(pixCamera->get_ZoomFactor(), std::max(0.01f, zoom));
        EXPECT_FLOAT_EQ(controller->deviceCollider->get_radius(), 10.0f);
        EXPECT_FALSE(controller->forceTabletLayout);
    }
}

// Follows the two phases of a completion: during completionWait the burst plays with the level
// still loaded, then the level is unloaded and the next scene is requested about two seconds
// later.
TEST_F(GameFlowTest, CompletionBurstsUnloadsRecordsAndStartsTheNextLevelFromThePreviousOne)
{
    UseList(0, 0);
    Wake(Start(0, 0, 1));
    UntilRunning();
    // Rays may already be in flight, so the burst is measured as a difference and not as a total.
    const int32_t before = ActiveRays();
    Guarded([&] { controller->CompleteLevel(); });
    EXPECT_EQ(ActiveRays() - before, 200);
    EXPECT_FALSE(hud->get_activeSelf());
    EXPECT_FALSE(figure->get_activeSelf());
    // Stops just short of the wait. The next run ends about 2.1 seconds past it, after the
    // unloading and the scene request.
    Run(controller->completionWait - 0.1f);
    EXPECT_TRUE(level->level) << "still there during the first phase";
    EXPECT_FALSE(SceneRequested(GameLiterals::GameSceneName));
    Run(0.2f + 2.0f);
    EXPECT_FALSE(level->level) << "unloaded";
    EXPECT_TRUE(SceneRequested(GameLiterals::GameSceneName));
    // The cast gives null for a parameter of another type, so this also tells a level start from a
    // return to the menu.
    auto* next = Nakri::TryCast<GameData::LevelStartParameter>(Data()->sceneParameter);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->levelIndex, 1);
    EXPECT_TRUE(next->fromPreviousLevel);
    // Option 0 means that the next level opens with its title card.
    EXPECT_EQ(next->option, 0);
    // The progress reached the file.
    GameData::ResetForTesting();
    EXPECT_EQ(Data()->get_NormalProgress(), 1);
}

// NextLevel is called directly, without the completion's waits, so the request is already there
// when the call returns. As no level follows index 2, the menu gets 2 both as current and as next,
// and the progress becomes 3.
TEST_F(GameFlowTest, TheLastLevelGoesBackToTheLevelSelectWithItsIndexTwice)
{
    UseList(0, 0);
    Wake(Start(kLevels - 1, 0, 1));
    UntilRunning();
    Guarded([&] { controller->NextLevel(); });
    EXPECT_TRUE(SceneRequested(GameLiterals::MenuSceneName));
    auto* menu = Nakri::TryCast<Game::LevelSelectParameter>(Data()->sceneParameter);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->type, 2);
    EXPECT_EQ(menu->current, kLevels - 1);
    EXPECT_EQ(menu->next, kLevels - 1);
    EXPECT_EQ(Data()->get_NormalProgress(), kLevels);
}

TEST_F(GameFlowTest, TheCompletionGoesOnToTheNextSceneWhenTheSaveCannotBeWritten)
{
    UseList(0, 0);
    Wake(Start(0, 0, 1));
    UntilRunning();
    // A folder where the save file should be: every write of it fails.
    fs::create_directories(ProgressPath() / "in-the-way");
    Guarded([&] { controller->CompleteLevel(); });
    // The same timing as a normal completion: a failed write must neither stop the sequence nor
    // hold it up.
    Run(controller->completionWait + 2.3f);
    EXPECT_TRUE(Logged("Could not write the save file")) << "the failure is reported";
    EXPECT_TRUE(SceneRequested(GameLiterals::GameSceneName)) << "and the next level still starts";
    EXPECT_EQ(Data()->get_NormalProgress(), 1) << "the progress stays in memory";
}

// A death takes 2.8 and then 0.5 seconds before the scene loads again. The checks stand on both
// sides of that 3.3 second mark, at about 3.2 and 3.5.
TEST_F(GameFlowTest, ADeathReloadsTheSameLevelFadingInFromTheScreamColourWithoutTheTitle)
{
    UseList(0, 0);
    Wake(Start(1, 0, 0));
    // Option 0 shows the title card, so the level needs the longer time before a death can happen
    // in it.
    Run(9.0f);
    Guarded([&] { controller->OnPlayerDied(); });
    EXPECT_FALSE(figure->get_activeSelf());
    Run(2.8f + 0.5f - 0.1f);
    EXPECT_FALSE(SceneRequested(GameLiterals::GameSceneName));
    Run(0.3f);
    EXPECT_TRUE(SceneRequested(GameLiterals::GameSceneName));
    EXPECT_EQ(flash->r, settings->screamColour.r);
    auto* again = Nakri::TryCast<GameData::LevelStartParameter>(Data()->sceneParameter);
    ASSERT_NE(again, nullptr);
    // Compares the objects, not their contents. The start parameter is marked with fadeIn and
    // handed on, and that mark is what keeps the title card away the next time.
    EXPECT_EQ(again, controller->levelStart) << "the same parameter goes round";
    EXPECT_EQ(again->levelIndex, 1);
    EXPECT_TRUE(again->fadeIn);
    EXPECT_FALSE(level->level);
    EXPECT_EQ(Data()->get_NormalProgress(), 0) << "a death records nothing";
}

TEST_F(GameFlowTest, PauseStopsTimeAndSoundsTurnsTheMusicDownAndSwitchesTheMenusColliders)
{
    UseList(0, 0);
    Wake(Start(0, 0, 1));
    UntilRunning();
    Game::GameAudio* audio = Game::GameAudio::get_Instance();
    // Played without fades, so the track is at full volume before the pause and the two volume
    // checks measure the pause alone.
    Guarded([&] { Game::Music::Play(MakeClip(5.0f), false, 0.0f, 0.0f); });
    AudioFrames(4);
    Guarded([&] { controller->TogglePause(); });
    EXPECT_TRUE(controller->get_IsPaused());
    EXPECT_EQ(CorvaEngine::Time::get_timeScale(), 0.0f);
    EXPECT_FALSE(level->get_enabled());
    EXPECT_FALSE(hero->get_enabled());
    EXPECT_TRUE(pauseMenu->get_activeSelf());
    auto* button = pauseButton->GetComponent<CorvaEngine::Collider>();
    EXPECT_FALSE(button->get_enabled()) << "until the menu has faded in";
    // Real time moves the fades while game time stands.
    AudioFrames(int32_t(0.6f / kFrame));
    EXPECT_TRUE(button->get_enabled());
    EXPECT_NEAR(audio->currentMusic->get_Volume(), controller->pausedMusicVolume, 1e-3f);
    EXPECT_NEAR(messageText->get_color().a, 0.0f, 1e-3f) << "the message fades on real time";
    Guarded([&] { controller->TogglePause(); });
    EXPECT_EQ(CorvaEngine::Time::get_timeScale(), 1.0f);
    // Closing is not the reverse of opening: the buttons stop reacting at once, while the menu
    // itself stays active until it has faded out.
    EXPECT_FALSE(button->get_enabled());
    AudioFrames(int32_t(0.6f / kFrame));
    EXPECT_FALSE(pauseMenu->get_activeSelf());
    EXPECT_TRUE(level->get_enabled());
    EXPECT_NEAR(audio->currentMusic->get_Volume(), 1.0f, 1e-3f);
    EXPECT_NEAR(messageText->get_color().a, 1.0f, 1e-3f);
}

// Both ways out share the same steps and differ in the scene and its parameter. They are started
// from a pause, so the test also shows that leaving sets time running again.
TEST_F(GameFlowTest, RestartAndQuitLeaveThroughTheCoverAndStartTheLevelOrTheMenu)
{
    UseList(0, 0);
    const struct Case
    {
        bool restart;
        const char* scene;
    } cases[] = {{true, GameLiterals::GameSceneName}, {false, GameLiterals::MenuSceneName}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scene);
        // SceneRequested searches the whole log, so each round starts with an empty one.
        log.entries.clear();
        Wake(Start(1, 0, 1));
        UntilRunning();
        Guarded([&] { controller->TogglePause(); });
        Game::NavElement* resume = Add<Game::NavElement>(NewObject("ResumeButton"));
        Guarded([&] { Game::FocusManager::SetFocus(resume); });
        Guarded([&] { c.restart ? controller->Restart() : controller->QuitToMenu(); });
        EXPECT_EQ(Game::FocusManager::Existing()->get_Current(), nullptr) << "leaving clears the gamepad focus";
        EXPECT_EQ(Game::FocusManager::Existing()->get_Previous(), resume);
        EXPECT_EQ(CorvaEngine::Time::get_timeScale(), 1.0f);
        EXPECT_EQ(uiCamera->raycastMask, 0) << "the UI takes no more touches";
        EXPECT_TRUE(hero->dead);
        EXPECT_TRUE(cover->get_gameObject()->get_activeSelf());
        // The scene change comes about two seconds after leaving: not yet at 1.9, but done at 2.1.
        Run(1.9f);
        EXPECT_FALSE(SceneRequested(c.scene));
        Run(0.2f);
        EXPECT_TRUE(SceneRequested(c.scene));
        if (c.restart)
        {
            auto* again = Nakri::TryCast<GameData::LevelStartParameter>(Data()->sceneParameter);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->levelIndex, 1);
            EXPECT_EQ(again->option, 1) << "no title on a restart";
        }
        else
        {
            auto* menu = Nakri::TryCast<Game::LevelSelectParameter>(Data()->sceneParameter);
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->type, 2);
            EXPECT_EQ(menu->current, 1);
        }
        EndScene();
        // Leaving has set the touch mask to 0 on a camera that both rounds share, and EndScene
        // does not undo that.
        Guarded([&] { uiCamera->ResumeRaycasts(); });
    }
    // The focus manager outlives scenes: not the test.
    Guarded([] { CorvaEngine::Object::DestroyImmediate(Game::FocusManager::Existing()->get_gameObject()); });
}

// The first touch sends 40 rays towards the area, records the find at once and shows the message
// later. The second touch must add no rays.
TEST_F(GameFlowTest, TheCollectibleBeamsTowardsTheAreaOnceAndTellsHowManyAreFound)
{
    Guarded(
        [&]
        {
            // The marker is what gives the level a collectible. It is set before UseList, and as
            // no other entry has it, the total in the message is 1.
            entries[0]->SetText(
                S((std::string("{\"walls\":[],\"objects\":[],\"") + GameLiterals::CollectibleMarker + "\":true}")
                      .c_str()));
        });
    UseList(0, 0);
    Wake(Start(0, 0, 1));
    UntilRunning();
    auto* area = Add<Game::CollectibleArea>(NewObject("Area"));
    area->rect = CorvaEngine::Rect(9.0f, -1.0f, 2.0f, 2.0f); // centred on (10, 0)
    const int32_t before = ActiveRays();
    Guarded([&] { controller->OnSignalArea(area); });
    ASSERT_EQ(ActiveRays() - before, 40);
    // New rays are appended, so those of this burst start at index before. No frame runs inside
    // the loop, so the count stands still meanwhile.
    for (int32_t i = before; i < ActiveRays(); ++i)
    {
        const Vector3 v = (*level->rays)[i]->velocity;
        // The area lies along the positive x axis, at angle 0, so each ray may stray up to 0.3
        // radians to either side. The small extra allows for float rounding.
        EXPECT_LE(std::fabs(std::atan2(v.y, v.x)), 0.3f + 1e-4f);
    }
    EXPECT_TRUE(Data()->IsCollected(0));
    Run(2.5f);
    EXPECT_EQ(Utf8(messageText->get_text()), "Found 1 of 1");
    // Counted again because 2.5 seconds have passed, and the number of active rays may have
    // changed since the burst.
    const int32_t afterMessage = ActiveRays();
    Guarded([&] { controller->OnSignalArea(area); });
    EXPECT_EQ(ActiveRays(), afterMessage) << "a second touch does nothing";
}

// Here the find comes from the save file and not from an earlier touch: the wake-up already sets
// collectedHere, so even the first touch sends no rays and does not mark the player.
TEST_F(GameFlowTest, AFoundCollectibleStaysSilent)
{
    UseList(0, 0);
    WriteProgressFile(R"({"collected":{"0":true}})");
    Wake(Start(0, 0, 1));
    UntilRunning();
    EXPECT_TRUE(controller->collectedHere);
    auto* area = Add<Game::CollectibleArea>(NewObject("Area"));
    const int32_t before = ActiveRays();
    Guarded([&] { controller->OnSignalArea(area); });
    EXPECT_EQ(ActiveRays(), before);
    EXPECT_FALSE(hero->collected);
}

// The count stays at 1 over two runs because the save file remembers the request. Since the memory
// is dropped after each run, the second one can know of it from the file alone.
TEST_F(GameFlowTest, TheStoreReviewIsAskedForOncePerSaveFile)
{
    entries[1]->asksForReview = true;
    UseList(0, 0);
    for (int32_t round = 0; round < 2; ++round)
    {
        Wake(Start(1, 0, 1));
        UntilRunning();
        EndScene();
        GameData::ResetForTesting(); // a new run over the same file
    }
    EXPECT_EQ(g_Reviews, 1);
    EXPECT_TRUE(Logged(GameLiterals::ReviewDoneLogText));
    // Both copies have to go: the file first, then the data in memory, so that the next access
    // starts from nothing.
    fs::remove(ProgressPath());
    GameData::ResetForTesting();
    Wake(Start(1, 0, 1));
    UntilRunning();
    EXPECT_EQ(g_Reviews, 2) << "a new save file asks again";
}
} // namespace
} // namespace GameScriptsTests
