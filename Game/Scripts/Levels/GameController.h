#pragma once

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>

namespace PixToolkit
{
class PixBaseSprite;
class PixTextMesh;
} // namespace PixToolkit

namespace Game
{
class CollectibleArea;
class Level;
class LevelList;
class LevelManager;
class MessageDisplay;
class StoryText;

// Runs the play of one level in the game scene: reads the parameter the
// previous scene left, instantiates the level, shows its title, starts the
// music and the level manager, and ends the level when the player reaches
// an exit (next level or menu), dies (the same level again) or leaves
// through the pause menu (restart or menu). It owns pause and the level's
// hidden collectible.
class GameController : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(GameController, CorvaEngine::MonoBehaviour)

public:
    static constexpr float kPhoneZoom = 5.5f;
    static constexpr float kPausedMusicVolume = 0.2f;
    static constexpr float kPauseFadeTime = 0.5f;
    static constexpr float kCompletionWait = 3.0f;

    void Awake();
    System::Collections::IEnumerator* Start();
    // The frame rate is the game's own again when the app comes back.
    void OnApplicationFocus(bool focused);

    void CompleteLevel();
    void OnPlayerDied();
    void OnSignalArea(CollectibleArea* area);
    void NextLevel();
    void FinishGame();
    void Restart();
    void QuitToMenu();

    bool get_IsPaused() const { return paused; }
    void SetPaused(bool pause);
    void TogglePause();
    void Resume();
    float get_TimeScale();
    void set_TimeScale(float value);

    void LoadLevel(int32_t mode, bool replayed);
    void FadeOutLevelSounds(float duration);
    void InvertPalette();
    void ShowHud();
    void AdjustForDevice();
    void RecordLevelEnd();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelList> levelList;
    CorvaEngine::Ref<Level> level;
    // The camera controller; its toolkit camera's zoom is set for phones.
    CorvaEngine::Ref<CorvaEngine::Transform> cameraRig;
    // Its toolkit UI camera turns world points of the UI into screen points
    // and stops taking touches when the level is left.
    CorvaEngine::Ref<CorvaEngine::Component> uiCamera;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> screenCover;
    CorvaEngine::Ref<LevelManager> levelManager;
    // The player's component; its transform is the mover sounds' listener.
    CorvaEngine::Ref<CorvaEngine::Component> player;
    CorvaEngine::Ref<EchoSettings> echoSettings;
    CorvaEngine::Ref<ScreenFlash> fader;
    CorvaEngine::Ref<MessageDisplay> messageDisplay;
    CorvaEngine::Ref<StoryText> titleCard;
    CorvaEngine::Ref<CameraShake> cameraShake;
    CorvaEngine::Ref<CorvaEngine::SphereCollider> deviceCollider;
    System::String* titleFormat = System::String::New(GameLiterals::TitleFormat);
    GameData::LevelStartParameter* levelStart = nullptr;
    CorvaEngine::Ref<CorvaEngine::AudioClip> completionClip;
    bool completed = false;
    // The level had been completed before in this mode.
    bool replay = false;
    bool collectedHere = false;
    bool fromPreviousLevel = false;
    System::String* collectibleTextKey = System::String::New("");
    float completionWait = kCompletionWait;
    float phoneZoom = kPhoneZoom;
    bool forceTabletLayout = false;
    CorvaEngine::Ref<PixToolkit::PixTextMesh> subtitleText;
    CorvaEngine::Ref<PixToolkit::PixTextMesh> titleText;
    CorvaEngine::Ref<CorvaEngine::GameObject> pauseMenu;
    CorvaEngine::Ref<CorvaEngine::GameObject> hud;
    bool paused = false;
    Nakri::Array<CorvaEngine::Collider*>* pauseMenuColliders = nullptr;
    float pausedMusicVolume = kPausedMusicVolume;
    float pauseFadeTime = kPauseFadeTime;

private:
    Nakri::ScriptCoroutine LevelStartSequence();
    Nakri::ScriptCoroutine CompletionSequence();
    Nakri::ScriptCoroutine DeathSequence();
    Nakri::ScriptCoroutine PauseSequence(bool pausing);
    // The follow-up: 0 restarts the level, 1 goes to the menu.
    Nakri::ScriptCoroutine LeaveSequence(int32_t followUp);
    void SetColliders(bool enabled);
    void SetHudCollider(bool enabled);
    void TweenMessageColour(float alpha);
};
} // namespace Game
