// The game scene and its prefabs as authored in Content/: the whole content
// builds, and the built scene holds every reference the level flow, the
// level builder and the player read (the controller checks none), every clip
// list the player and the stone play from, and a sound table that answers
// every name the level files play.
#include "Game/Scripts/Echo/EchoDots.h"
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/ObjectPool.h"
#include "Game/Scripts/Echo/SoundTable.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/LevelObjects.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Menus/MessageDisplay.h"
#include "Game/Scripts/Menus/StoryText.h"
#include "Game/Scripts/Player/Footprint.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Scripts/Player/PlayerInputControls.h"
#include "Game/Scripts/Player/PointerPanel.h"
#include "Game/Scripts/Player/ThrownStone.h"
#include "Game/Scripts/Player/Walker.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentBuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace GameScriptsTests
{
namespace
{
namespace L = GameLiterals;

// Builds the authored content and keeps what was built in memory: the
// scene's objects carry the values that were written. The cases only read
// them, so the suite's first case builds it for all of them.
class ContentGameSceneTest : public testing::Test
{
protected:
    // Member order is the lifetime rule. The object table is set up first and the script images
    // next, and both outlive everything built after them. The destructor's body runs before any
    // member is torn down, so DestroyAll still finds the table and the scripting side in place.
    struct Built
    {
        ManagerTableScope table;
        ScriptingTests::LoadedMonoManager mono{{kCorvaEngineImageName, kGameScriptsImageName}};
        BuildObjects made;
        BuiltContent content;
        ~Built() { made.DestroyAll(); }
    };

    // Empty until a build has succeeded, then the one owner of its result. Returned by reference
    // so that SetUp can move a build in and the suite's teardown can drop it.
    static std::unique_ptr<Built>& Shared()
    {
        static std::unique_ptr<Built> built;
        return built;
    }
    // Drops the build when the suite's last case is over. Left to the function's static, it would
    // live until program exit and its objects would overlap with the suites that run after this
    // one.
    static void TearDownTestSuite() { Shared().reset(); }

    // Runs before each case but builds only while Shared() is empty. The result is stored on the
    // last line, so a build that stopped halfway is never kept and the next case starts a new one.
    void SetUp() override
    {
        if (Shared() != nullptr)
            return;
        // Held locally until it is complete. A failed ASSERT returns from here, which destroys the
        // partial build, and GoogleTest then skips the case's body, so Content() is not reached
        // with nothing behind it.
        auto fresh = std::make_unique<Built>();
        TagManager* tags = fresh->made.New<TagManager>();
        ASSERT_NE(nullptr, tags);
        // The tag, the layer and the sorting layers go into the manager before BuildContent is
        // handed it.
        tags->RegisterDefaultTag(TagManager::kFirstUserTag, core::string(L::PathMoverTag));
        tags->RegisterDefaultLayer(8, core::string(L::BlockLayerName));
        std::vector<std::string> errors;
        ASSERT_TRUE(SetGameSortingLayers(*tags, errors));
        // The result is kept rather than asserted at once, because a failed ASSERT would return
        // before the collected errors were reported.
        const bool built = BuildContent(ContentFolder(), *tags, fresh->made, fresh->content, errors);
        for (const std::string& error : errors)
            ADD_FAILURE() << error;
        // The errors above are non-fatal failures. A build that returns true but logged some is
        // therefore still shared, and only the case that built it fails for them.
        ASSERT_TRUE(built);
        Shared() = std::move(fresh);
    }

    // The built object of that name that carries a script of the class (a
    // scene object or a prefab's root).
    template <class T> T* Find(const char* name)
    {
        // Collects the game objects of the whole build, not of one scene, so a name can match in
        // several scenes and among the prefabs.
        dynamic_array<Object*> found(kMemTempAlloc);
        FindObjectsOfType(&TypeRecords::GameObject, found, false);
        for (Object* object : found)
        {
            auto* gameObject = static_cast<GameObject*>(object);
            // A matching name alone does not settle it: an object with the right name but without
            // the script is passed over and the search goes on. The first object that has both
            // wins.
            if (std::strcmp(gameObject->GetName(), name) != 0)
                continue;
            // Walks the native components, keeps the script behaviours and skips those without an
            // instance. The class test accepts T itself or a class derived from it, which is what
            // makes the static_cast to T valid.
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
                if (auto* behaviour = dynamic_cast<MonoBehaviour*>(&gameObject->GetComponentAtIndex(i)))
                    if (System::Object* instance = behaviour->GetInstance())
                        if (instance->GetClass() == T::StaticClass() ||
                            instance->GetClass()->IsSubclassOf(T::StaticClass(), false))
                            return static_cast<T*>(instance);
        }
        // Null stands for both failures, no object of that name or none with the script, so
        // callers assert on the result before reading through it.
        return nullptr;
    }
    // Copies a script list into a vector. A missing list gives an empty vector, so a caller's
    // check for emptiness covers a null list as well as one without entries.
    template <class T> static std::vector<CorvaEngine::AudioClip*> ClipsOf(T* list)
    {
        std::vector<CorvaEngine::AudioClip*> clips;
        // The null test is part of the loop condition, ahead of Count(), so a null list is never
        // read. Null entries are copied as they are, for the caller's own check to find.
        for (int32_t i = 0; list != nullptr && i < list->Count(); ++i)
            clips.push_back((*list)[i]);
        return clips;
    }

    // Valid only once SetUp has stored a build, since it reads through the shared pointer without
    // a test.
    static const BuiltContent& Content() { return Shared()->content; }
};

// A missing reference is named by its field.
#define EXPECT_SET(owner, field) EXPECT_TRUE(bool((owner)->field)) << #owner "." #field " is not set"

// Starts from the controller, steps through its fields to the level manager and from there to the
// dots and the footprint pool, so what is checked is the object each script would really reach.
TEST_F(ContentGameSceneTest, TheControllerAndTheLevelManagerHoldEveryReferenceTheyRead)
{
    std::vector<std::string> names;
    for (const BuiltContent::Scene& scene : Content().scenes)
        names.push_back(scene.name);
    // Fatal, because the next line reads the third name. Scene order matters as well as presence:
    // the game scene has to sit at index 2.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(L::GameSceneName, names[2]);

    Game::GameController* game = Find<Game::GameController>("Game");
    ASSERT_NE(nullptr, game);
    // EXPECT_SET does not end the case, so one run names every unset field in the block. ASSERT_NE
    // is kept for pointers that later lines read through.
    EXPECT_SET(game, cameraRig);
    EXPECT_SET(game, uiCamera);
    EXPECT_SET(game, screenCover);
    EXPECT_SET(game, levelManager);
    EXPECT_SET(game, player);
    EXPECT_SET(game, echoSettings);
    EXPECT_SET(game, fader);
    EXPECT_SET(game, messageDisplay);
    EXPECT_SET(game, titleCard);
    EXPECT_SET(game, cameraShake);
    // Deaths and the finale shake it: without a target its first shaking
    // frame raised, which ends the player.
    if (Game::CameraShake* shake = game->cameraShake.Get())
    {
        EXPECT_SET(shake, target);
    }
    EXPECT_SET(game, deviceCollider);
    EXPECT_SET(game, completionClip);
    EXPECT_SET(game, subtitleText);
    EXPECT_SET(game, titleText);
    EXPECT_SET(game, pauseMenu);
    EXPECT_SET(game, hud);
    EXPECT_EQ(std::string(L::CollectibleTextKey), Utf8(game->collectibleTextKey));
    EXPECT_EQ(std::string(L::TitleFormat), Utf8(game->titleFormat));

    // The title scene has a level manager named so too: take the controller's.
    Game::LevelManager* level = game->levelManager.Get();
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(std::string("Level"), Utf8(level->get_gameObject()->get_name()));
    // The link has to hold in both directions: the controller names this level manager, and the
    // manager names the same controller.
    EXPECT_EQ(game, level->game.Get());
    EXPECT_SET(level, echoSettings);
    EXPECT_SET(level, levelAudio);
    EXPECT_SET(level, echoDots);
    EXPECT_SET(level, footprintPool);
    // Both must point to one settings object, not to two with equal values. The dots are held to
    // the same object further down.
    EXPECT_EQ(game->echoSettings.Get(), level->echoSettings.Get());
    EXPECT_EQ(Game::LevelManager::kDefaultScale, level->scale);
    EXPECT_EQ(Game::LevelManager::kDefaultRayPoolSize, level->rayPoolSize);
    // Each kind's prefab carries the component the builder takes from it.
    EXPECT_NE(nullptr, Find<Game::Listener>("Listener"));
    EXPECT_NE(nullptr, Find<Game::Listener>("ListenerFlagged"));
    EXPECT_NE(nullptr, Find<Game::Listener>("ListenerModeOne"));
    EXPECT_NE(nullptr, Find<Game::WhiteZone>("WhiteZone"));
    EXPECT_NE(nullptr, Find<Game::HazardArea>("HazardArea"));
    EXPECT_NE(nullptr, Find<Game::YellowZone>("YellowZone"));
    EXPECT_NE(nullptr, Find<Game::CollectibleArea>("Collectible"));
    EXPECT_NE(nullptr, Find<PixToolkit::PixBaseSprite>("Decor"));
    EXPECT_NE(nullptr, Find<Game::Walker>("Walker"));
    // The searches above go by object name and would pass with a field of the level manager left
    // empty. This loop reads its nine prefab fields themselves.
    for (CorvaEngine::GameObject* prefab :
         {level->listenerPrefab.Get(), level->listenerPrefabFlagged.Get(), level->listenerPrefabModeOne.Get(),
          level->whiteZonePrefab.Get(), level->hazardAreaPrefab.Get(), level->yellowZonePrefab.Get(),
          level->collectiblePrefab.Get(), level->decorPrefab.Get(), level->walkerPrefab.Get()})
        EXPECT_NE(nullptr, prefab);

    Game::EchoDots* dots = level->echoDots.Get();
    ASSERT_NE(nullptr, dots);
    EXPECT_SET(dots, material);
    EXPECT_EQ(level->echoSettings.Get(), dots->settings.Get());
    for (Game::EchoDots::BatchArray* batches :
         {dots->activeBatches.Get(), dots->trailBatches.Get(), dots->dotBatches.Get()})
    {
        ASSERT_NE(nullptr, batches);
        // Without a lower bound an empty array would pass, as the loop over its entries would have
        // nothing to check.
        ASSERT_GT(batches->GetLength(), 0);
        for (int32_t i = 0; i < batches->GetLength(); ++i)
            EXPECT_NE(nullptr, batches->GetData()[i]);
    }
    // Stricter than the loop above: the cast gives null for an entry of another batch class, so
    // each dot batch must be a DotQuadBatch and not just be set.
    for (int32_t i = 0; i < dots->dotBatches->GetLength(); ++i)
        EXPECT_NE(nullptr, Nakri::TryCast<Game::DotQuadBatch>(dots->dotBatches->GetData()[i]));

    Game::ObjectPool* pool = level->footprintPool.Get();
    ASSERT_NE(nullptr, pool);
    EXPECT_SET(pool, prefab);
    EXPECT_GT(pool->initialCount, 0);
}

// Follows the player's fields outward to its controls and pointer panel, and checks that each of
// these points back to the same player.
TEST_F(ContentGameSceneTest, ThePlayerHasItsClipsCurvesInputAndPointerPanel)
{
    Game::PlayerController* player = Find<Game::PlayerController>("Player");
    ASSERT_NE(nullptr, player);
    Game::GameController* game = Find<Game::GameController>("Game");
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(game, player->game.Get());
    EXPECT_SET(player, pointer);
    EXPECT_SET(player, stonePrefab);
    EXPECT_SET(player, touchControls);
    EXPECT_SET(player, gamepadControls);
    EXPECT_SET(player, shoutVolumeCurve);
    for (CorvaEngine::AudioClip* clip :
         {player->throwClip.Get(), player->pickupClip.Get(), player->zoneDeathClip.Get(), player->zoneDeathClipB.Get(),
          player->crushClipA.Get(), player->crushClipB.Get(), player->caughtClip.Get(), player->dangerLoopClip.Get(),
          player->enterBlueZoneClip.Get(), player->leaveBlueZoneClip.Get(), player->collectClip.Get()})
        EXPECT_NE(nullptr, clip);
    // One more shout clip than thresholds, the thresholds rising.
    ASSERT_NE(nullptr, player->shoutClipThresholds);
    ASSERT_NE(nullptr, player->shoutClips);
    // The thresholds split the loudness range into one band more than their number, with a clip
    // for each band: two thresholds need three clips.
    EXPECT_EQ(player->shoutClipThresholds->Count() + 1, player->shoutClips->Count());
    // Begins at 1 to compare each threshold with the one before it. The test is strict, so 0.2,
    // 0.5 passes and 0.2, 0.2 fails; a list of one has no pair to compare.
    for (int32_t i = 1; i < player->shoutClipThresholds->Count(); ++i)
        EXPECT_LT((*player->shoutClipThresholds)[i - 1], (*player->shoutClipThresholds)[i]);
    for (auto* list : {player->shoutClips, player->leftStepClips, player->rightStepClips, player->blueZoneStepClips})
    {
        const std::vector<CorvaEngine::AudioClip*> clips = ClipsOf(list);
        EXPECT_FALSE(clips.empty());
        for (CorvaEngine::AudioClip* clip : clips)
            EXPECT_NE(nullptr, clip);
    }
    // A playable pace: several steps a second, a body that stops soon after
    // the push ends (terminal speed = force / (mass x drag)).
    EXPECT_LT(player->walkStepInterval, 1.0f);
    EXPECT_LT(player->sneakStepInterval, 1.5f);
    // Sneaking must step more slowly than walking: with a walk interval of 0.5, a sneak interval
    // of 0.8 passes and an equal 0.5 fails.
    EXPECT_GT(player->sneakStepInterval, player->walkStepInterval);

    Game::PlayerTouchControls* touch = player->touchControls.Get();
    Game::PlayerGamepadControls* pad = player->gamepadControls.Get();
    ASSERT_NE(nullptr, touch);
    ASSERT_NE(nullptr, pad);
    EXPECT_EQ(player, touch->player.Get());
    EXPECT_EQ(player, pad->player.Get());
    EXPECT_SET(touch, cameraRig);
    EXPECT_SET(touch, uiItem);
    EXPECT_SET(pad, cameraRig);
    // Another script on an object named Player. Find tells them apart by class, so the same name
    // serves for both lookups.
    Game::SwipeThrowControls* swipe = Find<Game::SwipeThrowControls>("Player");
    ASSERT_NE(nullptr, swipe);
    EXPECT_EQ(player, swipe->player.Get());
    EXPECT_SET(swipe, cameraRig);

    Game::PointerPanel* panel = player->pointer.Get();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(player, panel->player.Get());
    EXPECT_EQ(game, panel->game.Get());
    EXPECT_SET(panel, hand);
    EXPECT_SET(panel, ring);
    EXPECT_SET(panel, arrow);
    EXPECT_SET(panel, touchHints);
    EXPECT_SET(panel, touchHintSpriteA);
    EXPECT_SET(panel, touchHintSpriteB);
    EXPECT_SET(panel, stick);
    EXPECT_SET(panel, pressButton);
    EXPECT_SET(panel, fourthButton);
    EXPECT_SET(panel, sneakButton);
    EXPECT_SET(panel, throwButton);
    EXPECT_SET(panel, padHints);
    EXPECT_SET(panel, promptA);
    EXPECT_SET(panel, padAnchor);
    EXPECT_SET(panel, padHintSpriteA);
    EXPECT_SET(panel, padHintSpriteB);
    for (Game::HintPadButton* button :
         {panel->padLeft.Get(), panel->padRight.Get(), panel->padUp.Get(), panel->padDown.Get(), panel->padSneak.Get(),
          panel->padPress.Get(), panel->padThrow.Get()})
    {
        // Fatal, since the sprites are read through the button on the next lines; a null here ends
        // the whole case, not just this turn of the loop.
        ASSERT_NE(nullptr, button);
        EXPECT_SET(button, normalSprite);
        EXPECT_SET(button, pressedSprite);
    }
    for (Game::HintButton* button :
         {panel->pressButton.Get(), panel->fourthButton.Get(), panel->sneakButton.Get(), panel->throwButton.Get()})
    {
        EXPECT_SET(button, baseSprite);
        EXPECT_SET(button, glowSprite);
    }
    EXPECT_SET(panel->stick, baseSprite);
    EXPECT_SET(panel->stick, knobSprite);
    EXPECT_SET(panel->stick, limit);
    // The hand's two sprites are held as names, not as references, so the text itself is compared.
    EXPECT_EQ(std::string(L::HandUpSprite), Utf8(panel->handUpSprite));
    EXPECT_EQ(std::string(L::HandDownSprite), Utf8(panel->handDownSprite));
    EXPECT_SET(panel, animation);

    // The stone the player clones plays its bounces and reaches the level
    // through the controller.
    Game::ThrownStone* stone = Find<Game::ThrownStone>("StoneTemplate");
    ASSERT_NE(nullptr, stone);
    EXPECT_EQ(game, stone->game.Get());
    // The wall and floor lists are checked separately, so a full one cannot hide an empty one.
    for (auto* list : {stone->wallClips, stone->floorClips})
    {
        const std::vector<CorvaEngine::AudioClip*> clips = ClipsOf(list);
        EXPECT_FALSE(clips.empty());
        for (CorvaEngine::AudioClip* clip : clips)
            EXPECT_NE(nullptr, clip);
    }
}

TEST_F(ContentGameSceneTest, TheStoryTextMessagesFaderAndPrefabsAreComplete)
{
    Game::StoryText* card = Find<Game::StoryText>("TitleCard");
    ASSERT_NE(nullptr, card);
    EXPECT_SET(card, firstLineTemplate);
    EXPECT_SET(card, lineTemplate);
    EXPECT_SET(card, inTiming);
    EXPECT_SET(card, outTiming);
    EXPECT_GT(card->showTime, 0.0f);
    EXPECT_GT(card->inTiming->duration, 0.0f);
    EXPECT_GT(card->outTiming->duration, 0.0f);
    // The fader's renderer draws the screen quad.
    Game::ScreenFlash* fader = Find<Game::ScreenFlash>("Fader");
    ASSERT_NE(nullptr, fader);
    // Steps from the script's game object to the engine's native one behind it, because the
    // MeshFilter is queried on the native side.
    auto* faderObject = static_cast<GameObject*>(GetCachedNativePointer(fader->get_gameObject()));
    ASSERT_NE(nullptr, faderObject);
    MeshFilter* quad = faderObject->QueryComponent<MeshFilter>();
    ASSERT_NE(nullptr, quad);
    EXPECT_NE(nullptr, quad->GetSharedMesh());

    Game::MessageDisplay* message = Find<Game::MessageDisplay>("Message");
    ASSERT_NE(nullptr, message);
    EXPECT_SET(message, textMesh);
    // Text meshes keep their font: without it nothing draws.
    PixToolkit::PixTextMesh* text = message->textMesh.Get();
    ASSERT_NE(nullptr, text);
    PixToolkit::PixFontData* font = nullptr;
    // The getter runs inside RaisedBy so that a script exception is reported as a failure here.
    // The font then keeps its null and the next check fails too.
    EXPECT_EQ(nullptr, RaisedBy([&] { font = text->get_font(); }));
    EXPECT_NE(nullptr, font);

    for (const char* name : {"Listener", "ListenerFlagged", "ListenerModeOne"})
    {
        // Adds the prefab's name to any failure in this turn; the checks below are worded the same
        // for all three listeners.
        SCOPED_TRACE(name);
        Game::Listener* listener = Find<Game::Listener>(name);
        ASSERT_NE(nullptr, listener);
        EXPECT_SET(listener, loopClip);
        EXPECT_SET(listener, screamClip);
        EXPECT_SET(listener, screamSpreadCurve);
        EXPECT_SET(listener, screamDistanceCurve);
        // The values the listener declares stay as declared.
        EXPECT_EQ(8.0f, listener->alertRadius);
        EXPECT_EQ(0.3f, listener->maxSpeed);
        // The curve's value is computed, hence the tolerance where the two stored values above are
        // compared exactly: 0.99995 would pass and 0.9998 would not.
        EXPECT_NEAR(1.0f, listener->screamDistanceCurve->Evaluate(1.0f), 1e-4f);
    }
    Game::YellowZone* yellow = Find<Game::YellowZone>("YellowZone");
    ASSERT_NE(nullptr, yellow);
    EXPECT_SET(yellow, pulseClip);
    Game::Walker* walker = Find<Game::Walker>("Walker");
    ASSERT_NE(nullptr, walker);
    EXPECT_SET(walker, deathClip);
    EXPECT_SET(walker, falloff);
    Game::Footprint* print = Find<Game::Footprint>("Footprint");
    ASSERT_NE(nullptr, print);
    EXPECT_SET(print, printSprite);
    EXPECT_SET(print, overlaySprite);
    EXPECT_SET(print, overlayRenderer);
    EXPECT_SET(print, brightnessCurve);
    // The four print sprites are names too, so an empty string, not a null reference, is what
    // counts as missing.
    for (System::String* sprite : {print->leftPrint, print->leftOverlay, print->rightPrint, print->rightOverlay})
        EXPECT_FALSE(Utf8(sprite).empty());
}

// Gathers the table's names into a set while checking each entry, then looks up the names the
// levels need in that set.
TEST_F(ContentGameSceneTest, TheSoundTableAnswersEveryNameTheLevelsPlay)
{
    Game::SoundTable* table = Find<Game::SoundTable>("LevelAudio");
    ASSERT_NE(nullptr, table);
    ASSERT_NE(nullptr, table->entries);
    std::set<std::string> names;
    for (int32_t i = 0; i < table->entries->Count(); ++i)
    {
        Game::SoundTableEntry* entry = (*table->entries)[i];
        ASSERT_NE(nullptr, entry);
        EXPECT_NE(nullptr, entry->clip.Get()) << Utf8(entry->name);
        // The insert reports false for a name already in the set, so a second entry under the same
        // name fails here and is printed.
        EXPECT_TRUE(names.insert(Utf8(entry->name)).second) << "twice: " << Utf8(entry->name);
    }
    EXPECT_EQ(1u, names.count(L::YellowZoneSoundKey));
    // Checked in one direction only: each name in the list must be in the table, while the table
    // may hold further entries. A set counts 0 or 1, so 1 simply means present.
    for (const char* name : L::LevelSoundNames)
        EXPECT_EQ(1u, names.count(name)) << name;
    // The table and this script sit on objects of the same name; the class given to Find picks
    // between them.
    Game::LevelAudio* audio = Find<Game::LevelAudio>("LevelAudio");
    ASSERT_NE(nullptr, audio);
    EXPECT_SET(audio, falloff);
    EXPECT_SET(audio, moverClip);
    EXPECT_SET(audio, defaultMusic);
}
} // namespace
} // namespace GameScriptsTests
