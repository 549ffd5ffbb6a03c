#pragma once

// The echo scene with sound, made into a level's scene: a game controller
// whose player is a shouting test figure, the level audio with its falloff,
// a sound table, and named level objects registered as the builder
// registers them.

#include "Game/Scripts/Echo/SoundTable.h"
#include "Game/Scripts/Levels/FloatTween.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelObjects.h"
#include "tests/Game/Scripts/GameAudioSceneSupport.h"

#include <cstdint>

namespace GameScriptsTests
{
// The figure that stands for the player: a position and shouts.
class ShoutingFigure : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ShoutingFigure, CorvaEngine::MonoBehaviour)

public:
    void add_Shouted(Game::FloatCallback* handler);
    void remove_Shouted(Game::FloatCallback* handler);
    void Shout(float charge);

    Game::FloatCallback* shouted = nullptr;
};

void RegisterLevelSceneClasses(Nakri::ImageBuilder& image);

class LevelSceneTest : public GameAudioSceneTest
{
protected:
    // The echo scene, the controller and player (at the origin), the level
    // audio (falloff near 10, far 50) and a sound table holding "switch".
    LevelSceneTest();

    // Registers the object under the name, as the level builder does.
    void Name(const char* name, CorvaEngine::GameObject* object);
    void MovePlayer(CorvaEngine::Vector2 at);
    // Rays the level manager holds now.
    int32_t ActiveRays() const;
    int32_t PlayingSounds() const;

    Game::GameController* game = nullptr;
    ShoutingFigure* player = nullptr;
    Game::LevelAudio* levelAudio = nullptr;
    Game::SoundTable* soundTable = nullptr;
    CorvaEngine::AudioClip* switchClip = nullptr;
};
} // namespace GameScriptsTests
