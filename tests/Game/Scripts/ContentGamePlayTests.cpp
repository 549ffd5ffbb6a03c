// The game scene as the content build writes it, loaded by the engine's
// scene manager from its Data folder beside the shared resources: its
// objects wake, the controller starts its level, and then every level of
// the list is built by the scene's own level manager, with the scene's
// prefabs, player and pointer panel, in both modes, on a first play and a
// replay, without an error.
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Data/Localization.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/LevelScripts.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Scripts/Player/PointerPanel.h"
#include "Game/Scripts/Tutorials/TutorialLevels.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Resources.h"
#include "Managed/CorvaEngine/TextAsset.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelDataSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
namespace L = GameLiterals;

class ContentGamePlayTest : public EchoSceneTest
{
protected:
    ContentGamePlayTest()
    {
        StartLegacyAnimation();
        Game::GameData::ResetForTesting();
        tags->RegisterDefaultTag(TagManager::kFirstUserTag + 1, core::string("Wall"));
        BuildObjects made;
        BuiltContent content;
        std::vector<std::string> errors;
        EXPECT_TRUE(SetGameSortingLayers(*tags, errors));
        EXPECT_TRUE(BuildContent(ContentFolder(), *tags, made, content, errors));
        for (const std::string& error : errors)
            ADD_FAILURE() << error;
        made.DestroyAll();
        // The build's own scene settings look for a built-in texture this
        // program has none of.
        log.entries.clear();
        GetObjectTable()->ForEach([&](int32_t id, Object*) { m_Before.insert(id); });
        if (content.scenes.size() < 3)
            return;
        folder.Mount(NewTemporaryFolder() / "Data", content.resources.file, content.resources.resources,
                     content.resources.objects);
        folder.MountStream(content.stream);
        const BuiltContent::Scene& game = content.scenes[2];
        EXPECT_EQ(game.name, L::GameSceneName);
        m_Scene = std::make_unique<FuzzInputFile>("mem:/Data/level2", game.file.data(), game.file.size());
        m_Preload =
            std::make_unique<FuzzInputFile>("mem:/Data/sharedassets2.assets", game.preload.data(), game.preload.size());
    }
    ~ContentGamePlayTest() override
    {
        // The scene, what its scripts made and what was read for it.
        GetRuntimeSceneManager().UnloadAllLoadedScenes();
        std::vector<int32_t> made;
        GetObjectTable()->ForEach(
            [&](int32_t id, Object* object)
            {
                if (object != nullptr && m_Before.count(id) == 0)
                    made.push_back(id);
            });
        for (int32_t id : made)
            if (auto* gameObject = dynamic_cast<::GameObject*>(GetObjectTable()->Find(id)))
                if (gameObject->GetTransformPtr() == nullptr || gameObject->GetTransformPtr()->GetParent() == nullptr)
                    DestroyGameObjectHierarchy(*gameObject);
        // The assets read from the files too, while the device they were
        // made for is there: the next program's persistent manager hands
        // their identifiers out again.
        for (size_t i = made.size(); i-- > 0;)
            if (Object* object = GetObjectTable()->Find(made[i]); object != nullptr && object->IsPersistent())
                DestroySingleObject(object);
        Game::GameData::ResetForTesting();
    }

    Game::GameController* FindController()
    {
        Game::GameController* found = nullptr;
        GetObjectTable()->ForEach(
            [&](int32_t, Object* object)
            {
                if (auto* behaviour = dynamic_cast<MonoBehaviour*>(object))
                    if (auto* controller = Nakri::TryCast<Game::GameController>(behaviour->GetInstance()))
                        found = controller;
            });
        return found;
    }

    // The game scene loaded as the player's first scene: its objects wake.
    Game::GameController* LoadGameScene()
    {
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        scenes.CreateInitialScene();
        EXPECT_NE(nullptr, scenes.LoadScene("Assets/Scenes/GameScene.corva", "level2", "sharedassets2.assets", 2,
                                            RuntimeSceneManager::kLoadFirstScene));
        return FindController();
    }
    // The list's level built in place of the one the scene plays, as the
    // controller builds its own.
    static void PlayLevel(Game::GameController* controller, int32_t index, int32_t mode, bool replay)
    {
        Guarded(
            [&]
            {
                Game::Level* entry = Game::LevelList::GetLevel(index);
                controller->levelManager->UnloadLevel(true);
                Game::GameData::get_Instance()->set_Mode(mode);
                controller->replay = replay;
                auto* instance =
                    Nakri::Cast<CorvaEngine::GameObject>(CorvaEngine::Object::Instantiate(entry->get_gameObject()));
                controller->level = instance->GetComponent<Game::Level>();
                controller->player->get_gameObject()->SetActive(true);
                controller->LoadLevel(mode, replay);
            });
    }

    // The errors logged, but for the scene settings' look for a built-in
    // texture, which this program has no built-in resources file to hold.
    std::vector<std::string> SceneErrors() const
    {
        std::vector<std::string> errors;
        for (const std::string& error : Errors())
            if (error != "The resource Soft.psd could not be loaded from the resource file!")
                errors.push_back(error);
        return errors;
    }

    // A lesson's three demonstration clips (none for other levels).
    static std::vector<CorvaEngine::AnimationClip*> ClipsOf(Game::Level* level)
    {
        if (auto* walk = Nakri::TryCast<Game::WalkTutorialLevel>(level))
            return {walk->promptClip.Get(), walk->gamepadPromptClip.Get(), walk->modeOnePromptClip.Get()};
        if (auto* shout = Nakri::TryCast<Game::ShoutTutorialLevel>(level))
            return {shout->promptClip.Get(), shout->gamepadPromptClip.Get(), shout->modeOnePromptClip.Get()};
        if (auto* sneak = Nakri::TryCast<Game::SneakTutorialLevel>(level))
            return {sneak->promptClip.Get(), sneak->gamepadPromptClip.Get(), sneak->modeOnePromptClip.Get()};
        if (auto* lesson = Nakri::TryCast<Game::ThrowTutorialLevel>(level))
            return {lesson->promptClip.Get(), lesson->gamepadPromptClip.Get(), lesson->modeOnePromptClip.Get()};
        return {};
    }

    LevelDataFolder folder;

private:
    std::unique_ptr<FuzzInputFile> m_Scene;
    std::unique_ptr<FuzzInputFile> m_Preload;
    std::set<int32_t> m_Before;
};

// One test for the whole scene: the engine keeps its scene manager, and the
// first scene it loaded, for the life of the program.
TEST_F(ContentGamePlayTest, EveryLevelBuildsInTheBuiltGameSceneInBothModesOnAFirstPlayAndAReplay)
{
    Game::GameController* controller = LoadGameScene();
    ASSERT_NE(controller, nullptr);
    // The scene starts the list's own start level, the walk lesson, whose
    // demonstration (a clip of the shared file) drives the scene's panel.
    Game::PointerPanel* panel = nullptr;
    Guarded([&] { panel = Nakri::Cast<Game::PlayerController>(controller->player.Get())->pointer.Get(); });
    ASSERT_NE(panel, nullptr);
    float shown = 0.0f;
    bool pressed = false;
    for (int32_t i = 0; i < 15 * 60; ++i)
    {
        Ticks(kFrame);
        shown = std::max(shown, panel->handAlpha);
        pressed |= panel->pressed;
    }
    EXPECT_GT(shown, 0.9f);
    EXPECT_TRUE(pressed);
    Guarded(
        [&]
        {
            ASSERT_TRUE(bool(controller->level));
            EXPECT_EQ(controller->levelManager->level.Get(), controller->level.Get());
        });
    EXPECT_EQ(SceneErrors(), std::vector<std::string>{});
    log.entries.clear();
    int32_t count = 0;
    Guarded([&] { count = Game::LevelList::get_LevelCount(); });
    ASSERT_GE(count, 24);
    for (int32_t index = 0; index < count; ++index)
        for (int32_t mode = 0; mode < 2; ++mode)
            for (bool replay : {false, true})
            {
                SCOPED_TRACE("level " + std::to_string(index) + " mode " + std::to_string(mode) +
                             (replay ? " replay" : " first play"));
                Guarded(
                    [&]
                    {
                        // A lesson plays its own demonstration in each input
                        // mode: none goes on without one.
                        const std::vector<CorvaEngine::AnimationClip*> clips =
                            ClipsOf(Game::LevelList::GetLevel(index));
                        for (CorvaEngine::AnimationClip* demo : clips)
                            EXPECT_NE(demo, nullptr);
                        EXPECT_EQ(std::set<CorvaEngine::AnimationClip*>(clips.begin(), clips.end()).size(),
                                  clips.size());
                    });
                PlayLevel(controller, index, mode, replay);
                Guarded([&] { EXPECT_EQ(controller->levelManager->level.Get(), controller->level.Get()); });
                Ticks(2.5f);
                EXPECT_EQ(SceneErrors(), std::vector<std::string>{});
                log.entries.clear();
            }

    // The finale's light: once it comes, the light prefab is at its point
    // and grows into a beam while its loop plays.
    int32_t finaleIndex = -1;
    Guarded(
        [&]
        {
            for (int32_t i = 0; i < Game::LevelList::get_LevelCount(); ++i)
                if (Nakri::TryCast<Game::FinaleLevel>(Game::LevelList::GetLevel(i)) != nullptr)
                    finaleIndex = i;
        });
    ASSERT_GE(finaleIndex, 0);
    PlayLevel(controller, finaleIndex, 0, false);
    Ticks(2.0f);
    Game::FinaleLevel* finale = nullptr;
    CorvaEngine::Vector3 point;
    Guarded(
        [&]
        {
            finale = Nakri::Cast<Game::FinaleLevel>(controller->level.Get());
            point = controller->levelManager->GetObjectPosition(S(L::FinaleLightPoint));
            // As its light area's handler starts it.
            finale->OnLight();
        });
    ASSERT_NE(finale, nullptr);
    // The hud fades for two seconds before the light comes.
    Ticks(3.5f);
    Guarded(
        [&]
        {
            ASSERT_TRUE(bool(finale->light));
            CorvaEngine::Transform* light = finale->light->get_transform();
            EXPECT_NEAR(light->get_position().x, point.x, 1e-3f);
            EXPECT_NEAR(light->get_position().y, point.y, 1e-3f);
            const CorvaEngine::Vector3 scale = light->get_localScale();
            EXPECT_GT(scale.x, 400.0f);
            EXPECT_GT(scale.y, 0.0f);
            EXPECT_LT(scale.y, 69.0f);
            EXPECT_NE(finale->light->GetComponent<PixToolkit::PixBaseSprite>(), nullptr);
            EXPECT_NE(finale->lightSource, nullptr);
        });
    EXPECT_EQ(SceneErrors(), std::vector<std::string>{});
}
} // namespace
} // namespace GameScriptsTests
