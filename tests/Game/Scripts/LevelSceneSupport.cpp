/*
 * Turns the echo scene into a level's scene that tests can drive and observe. The constructor
 * hangs a player figure, a game controller, level audio, a sound table and an empty name table on
 * the level manager, then runs a frame, so the other helpers can rely on those links. Names,
 * player moves and shouts go in through the helpers and the figure; ray and sound counts come back
 * out.
 */
#include "tests/Game/Scripts/LevelSceneSupport.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/AudioFalloff.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace GameScriptsTests
{
constinit Nakri::ClassInfo ShoutingFigure::s_Class{
    Nakri::DescribeClass<ShoutingFigure>("GameScriptsTests", "ShoutingFigure")};

void ShoutingFigure::add_Shouted(Game::FloatCallback* handler)
{
    // Combine returns the joined delegate and leaves its operands alone, so the result has to be
    // stored back. With no handler yet, the null field simply becomes the new handler.
    shouted = static_cast<Game::FloatCallback*>(System::MulticastDelegate::Combine(shouted, handler));
}

void ShoutingFigure::remove_Shouted(Game::FloatCallback* handler)
{
    shouted = static_cast<Game::FloatCallback*>(System::MulticastDelegate::Remove(shouted, handler));
}

void ShoutingFigure::Shout(float charge)
{
    // Removing the last handler leaves the field null, so a shout without subscribers does
    // nothing.
    if (shouted != nullptr)
        shouted->Invoke(charge);
}

void RegisterLevelSceneClasses(Nakri::ImageBuilder& image)
{
    image.Class<ShoutingFigure>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&ShoutingFigure::add_Shouted>("add_Shouted")
        .Method<&ShoutingFigure::remove_Shouted>("remove_Shouted");
}

LevelSceneTest::LevelSceneTest()
{
    MakeEchoScene();
    switchClip = MakeClip(0.25f);
    Guarded(
        [&]
        {
            // The controller only holds the scene's references here: its
            // object stays inactive, so the level flow never starts.
            CorvaEngine::GameObject* controller = NewObject("Game");
            controller->SetActive(false);
            // Added only after the object is switched off, so the controller never sits on an
            // active object.
            game = controller->AddComponent<Game::GameController>();
            player = NewObject("Player")->AddComponent<ShoutingFigure>();
            game->player = player;
            level->game = game;
            levelAudio = NewObject("LevelAudio")->AddComponent<Game::LevelAudio>();
            levelAudio->falloff = Game::AudioFalloff::New(10.0f, 50.0f);
            level->levelAudio = levelAudio;
            // Starts empty; Name fills it, so a test must register its objects before the code
            // that looks them up runs.
            level->namedObjects = Game::LevelManager::NamedObjects::New();
            soundTable = NewObject("Sounds")->AddComponent<Game::SoundTable>();
            soundTable->entries = Game::SoundTable::EntryList::New();
            soundTable->entries->Add(
                Game::SoundTableEntry::New(System::String::New(GameLiterals::YellowZoneSoundKey), switchClip));
            Game::GameAudio::get_Instance();
        });
    // The scene's start: the echo batches' pools.
    Frame();
}

void LevelSceneTest::Name(const char* name, CorvaEngine::GameObject* object)
{
    Guarded([&] { level->namedObjects->Add(System::String::New(name), object); });
}

void LevelSceneTest::MovePlayer(CorvaEngine::Vector2 at)
{
    Guarded([&] { player->get_transform()->set_position(CorvaEngine::Vector3(at.x, at.y, 0.0f)); });
}

int32_t LevelSceneTest::ActiveRays() const
{
    return level->rays->Count();
}

int32_t LevelSceneTest::PlayingSounds() const
{
    return Game::GameAudio::get_Instance()->playingSources->Count();
}
} // namespace GameScriptsTests
