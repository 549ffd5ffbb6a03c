/*
 * Plays a level as a chain of coroutines. Awake settles the start parameter and the progress
 * flags, the start sequence instantiates and loads the level, and further sequences handle
 * completion, death, pausing and leaving. They share levelStart, which names the level and its
 * mode, so Awake has to run before them. An ending unloads or covers the level and then hands over
 * to GameData, which opens the next level, the same one again, the menu or the credits. Pausing
 * sets the time scale to zero, so its fades and waits run on real time.
 */
#include "Game/Scripts/Levels/GameController.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Audio/Music.h"
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Data/LevelAnalytics.h"
#include "Game/Scripts/Data/Localization.h"
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/SoundEmitter.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/MessageDisplay.h"
#include "Game/Scripts/Menus/StoryText.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Scripts/Player/PlayerInputControls.h"
#include "Game/SpriteToolkit/Camera/PixCamera.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <algorithm>
#include <string>

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using Nakri::StringMembers;
using System::String;
using TweenEngine::EaseType;
namespace Literals = GameLiterals;

constinit Nakri::ClassInfo GameController::s_Class{Nakri::DescribeClass<GameController>("", "GameController")};

namespace
{
constexpr int32_t kFrameRate = 60;
// Two pi: the completion burst covers the angles from 0 to this value, in radians.
constexpr float kFullCircle = 6.2831855f;
// The completion burst and the collectible's beam.
constexpr int32_t kBurstRays = 200;
constexpr int32_t kBurstHits = 10;
constexpr float kBurstEnergy = 10.0f;
constexpr int32_t kBeamRays = 40;
constexpr int32_t kBeamHits = 5;
constexpr int32_t kBeamKind = 4;
constexpr float kBeamEnergy = 5.0f;
// Taken on both sides of the aim, so the beam is 0.6 radians wide.
constexpr float kBeamHalfArc = 0.3f;
constexpr float kCollectibleMessageSeconds = 5.0f;
// Far shorter than a frame at 60 frames per second (about 0.0167 s), so the colour is complete by
// the next frame or so, yet still above zero.
constexpr float kInstantFade = 0.0001f;
constexpr float kFadeFromWhite = 2.0f;
constexpr float kFadeFromScream = 2.0f;
constexpr float kDeathWait = 2.8f;
constexpr float kDeathSoundFade = 0.5f;
constexpr float kHudFadeIn = 4.0f;
constexpr float kMusicFade = 2.0f;
constexpr float kStartWait = 0.5f;
constexpr float kPauseMusicFade = 0.5f;
constexpr float kTabletColliderScale = 0.8f;
constexpr float kMinZoom = 0.01f;
constexpr float kLeaveFade = 2.0f;
constexpr float kLeaveMusicFade = 1.0f;
constexpr EaseType kPauseEase = EaseType(2);
constexpr EaseType kHudEase = EaseType(17);
constexpr EaseType kCoverEase = EaseType(8);
// Being other than 0, this option keeps the start sequence from showing the title card.
constexpr int32_t kRestartOption = 1;
constexpr int32_t kReturnMenu = 2;
// LeaveSequence compares with this value alone; whatever else it is given leads to the menu.
constexpr int32_t kFollowRestart = 0;

PlayerController* PlayerOf(GameController* game)
{
    return PlayerController::Of(game);
}

CorvaEngine::GameObject* ObjectOf(CorvaEngine::Component* component)
{
    // An unset reference becomes a managed exception here instead of a native null access.
    if (component == nullptr)
        Nakri::RaiseNullReferenceException();
    return component->get_gameObject();
}

void SetActive(CorvaEngine::GameObject* object, bool active)
{
    if (object == nullptr)
        Nakri::RaiseNullReferenceException();
    object->SetActive(active);
}
} // namespace

void GameController::Awake()
{
    SetActive(hud.Get(), false);
    SetActive(ObjectOf(titleCard.Get()), false);
    // The start sequence fills these texts only when it has something to show, so they are emptied
    // first.
    titleText->set_text(String::New(""));
    subtitleText->set_text(String::New(""));
    levelList = LevelList::get_Instance();

    GameData* data = GameData::get_Instance();
    levelStart = Nakri::TryCast<GameData::LevelStartParameter>(data->sceneParameter);
    if (levelStart == nullptr)
    {
        // The game scene opened directly: the list's own start.
        levelStart = GameData::LevelStartParameter::New(levelList->startLevel, levelList->startMode, 0);
        // NextLevel takes the mode from the game data, so it has to agree with the mode this level
        // is started in.
        data->set_Mode(levelList->startMode);
    }
    // With 12 levels, an index of 15 becomes 11 and -1 becomes 0. For an empty list the upper
    // bound would be -1; the inner max lifts it to 0, because std::clamp needs a lower bound that
    // is not above the upper one.
    levelStart->levelIndex = std::clamp(levelStart->levelIndex, 0, std::max(0, LevelList::get_LevelCount() - 1));
    int32_t progress = 0;
    // Mode 1 has its own progress counter and plays in the inverted palette.
    if (levelStart->mode == 1)
    {
        InvertPalette();
        progress = data->get_HardProgress();
    }
    else
        progress = data->get_NormalProgress();
    // The progress is compared with a zero-based index: at a progress of 5, levels 0 to 4 are
    // replays and level 5 is not.
    replay = levelStart->levelIndex < progress;
    collectedHere = data->IsCollected(levelStart->levelIndex);

    CorvaEngine::Application::set_targetFrameRate(kFrameRate);
    // While paused is still false this neither resumes sounds nor fades music; it just clears the
    // player's pending input.
    SetPaused(false);
    // DeathSequence sets this flag after filling the screen with the same colour, so the fade
    // continues from what the player last saw.
    if (levelStart->fadeIn)
    {
        const Color scream = echoSettings->screamColour;
        fader->FadeOut(scream.r, scream.g, scream.b, scream.a, kFadeFromScream);
    }
    if (levelStart->fromPreviousLevel)
    {
        fromPreviousLevel = true;
        // The flag moves to the controller and is cleared on the parameter, because a death starts
        // the level again with the same parameter object and that attempt does not come from the
        // previous level.
        levelStart->fromPreviousLevel = false;
    }
    LevelAnalytics::LevelStart(levelStart->levelIndex, replay);
}

System::Collections::IEnumerator* GameController::Start()
{
    return LevelStartSequence();
}

void GameController::OnApplicationFocus(bool)
{
    // The argument is ignored: the rate is set on losing focus as well as on gaining it.
    CorvaEngine::Application::set_targetFrameRate(kFrameRate);
}

Nakri::ScriptCoroutine GameController::LevelStartSequence()
{
    Level* entry = LevelList::GetLevel(levelStart->levelIndex);
    if (entry == nullptr)
        Nakri::RaiseNullReferenceException("The level list holds no level to play");
    auto* instance = Nakri::Cast<CorvaEngine::GameObject>(CorvaEngine::Object::Instantiate(entry->get_gameObject()));
    if (instance == nullptr)
        Nakri::RaiseNullReferenceException();
    level = instance->GetComponent<Level>();
    // The level component stays off during the title card and is switched on by LoadLevel once the
    // level has loaded without an exception.
    level->set_enabled(false);

    // Collects the whole text for the title card, while titleText and subtitleText receive the two
    // parts separately. The number counts from one: index 3 is formatted as 4.
    String* title = String::New("");
    if (!StringMembers::IsNullOrEmpty(titleFormat))
    {
        String* line = StringMembers::Format(titleFormat, GameUtil::ToRoman(levelStart->levelIndex + 1));
        title = line;
        titleText->set_text(line);
    }
    String* name = Localization::Translate(level->nameKey);
    if (!StringMembers::IsNullOrEmpty(name))
    {
        title = StringMembers::Concat(title, String::New(Literals::TitleSeparator), name);
        subtitleText->set_text(name);
    }
    // The card is left out for a non-zero option and after a death, where fadeIn is set, so a
    // repeated attempt gets into play sooner.
    if (levelStart->option == 0 && title->GetLength() > 0 && !levelStart->fadeIn)
    {
        SetActive(ObjectOf(titleCard.Get()), true);
        co_yield titleCard->Show(this, title, true);
        SetActive(ObjectOf(titleCard.Get()), false);
    }

    CorvaEngine::AudioClip* clip = nullptr;
    // A level marked noMusic still reaches Music::Play, with a null clip. Otherwise the level's
    // own clip wins over the default one.
    if (!level->noMusic)
        clip = level->music ? level->music.Get() : levelManager->levelAudio->defaultMusic.Get();
    Music::Play(clip, true, kMusicFade, kMusicFade);

    ShowHud();
    AdjustForDevice();
    LoadLevel(levelStart->mode, replay);
    // Collecting here deals with the garbage of instantiating and loading before the short start
    // wait, not in the middle of play.
    Nakri::CollectGarbage();
    co_yield CorvaEngine::WaitForSeconds::New(kStartWait);

    if (level->asksForReview)
    {
        CorvaEngine::Debug::Log(String::New(Literals::ReviewLogText));
        GameData* data = GameData::get_Instance();
        if (data->get_ReviewRequested())
            CorvaEngine::Debug::Log(String::New(Literals::ReviewDoneLogText));
        else
        {
            // The flag is set before the request, so a later level that also asks for a review
            // just writes the log line.
            data->set_ReviewRequested(true);
            StoreReview::RequestReview();
        }
    }
}

void GameController::LoadLevel(int32_t mode, bool replayed)
{
    // A level that does not build or begin (a damaged level file) must not
    // end the program, as a script exception would: it is reported and the
    // player goes back to the level select.
    System::Exception* raised = Nakri::RunGuarded([&] { levelManager->LoadLevel(level.Get(), mode, replayed); });
    // No exception means that the level was loaded; enabling the component before this point would
    // let a half-built level run.
    if (raised == nullptr)
    {
        level->set_enabled(true);
        return;
    }
    const std::string message = std::string(Literals::LevelNotStartedPrefix) + String::ToUtf8(raised->GetMessage());
    CorvaEngine::Debug::LogError(String::New(message.c_str()), level.Get());
    GameData::get_Instance()->ShowMenu(kReturnMenu, levelStart->levelIndex, levelStart->levelIndex);
}

void GameController::ShowHud()
{
    SetActive(hud.Get(), true);
    // The first fade has no duration and sets the HUD transparent; the second then brings it up
    // from there over kHudFadeIn.
    GameUtil::FadeAlpha(hud.Get(), kHudEase, true, true, 0.0f, 0.0f);
    GameUtil::FadeAlpha(hud.Get(), kHudEase, true, true, 1.0f, kHudFadeIn);
    SetActive(pauseMenu.Get(), false);
    // The menu has just been made inactive, so the search has to take in inactive children. The
    // array is kept for SetColliders, which has to be called after this.
    pauseMenuColliders = pauseMenu->GetComponentsInChildren<CorvaEngine::Collider>(true);
    SetColliders(false);
    // Leaves the menu transparent, so that the first pause can fade it in from nothing.
    GameUtil::FadeAlpha(pauseMenu.Get(), kPauseEase, true, false, 0.0f, 0.0f);
}

void GameController::AdjustForDevice()
{
    forceTabletLayout = false;
    if (DeviceInfo::UsesPhoneLayout())
    {
        auto* camera = cameraRig->GetComponentInChildren<PixToolkit::PixCamera>(true);
        if (camera == nullptr)
            Nakri::RaiseNullReferenceException("The camera rig has no toolkit camera");
        // The lower limit keeps a zero or negative phoneZoom from reaching the camera.
        camera->set_ZoomFactor(std::max(kMinZoom, phoneZoom));
    }
    else
        deviceCollider->set_radius(deviceCollider->get_radius() * kTabletColliderScale);
}

void GameController::InvertPalette()
{
    echoSettings->InvertColours();
}

void GameController::CompleteLevel()
{
    completed = true;
    SetActive(hud.Get(), false);
    SetActive(ObjectOf(player.Get()), false);
    // The coroutine belongs to the controller, so it goes on although the player's object has just
    // been switched off.
    StartCoroutine(CompletionSequence());
}

Nakri::ScriptCoroutine GameController::CompletionSequence()
{
    messageDisplay->Show(String::New(""), true, -1.0f);
    // The player's object is inactive by now, but its transform still gives the place where the
    // level was completed.
    const Vector3 at = player->get_transform()->get_position();
    const Color white = Color::white();
    levelManager->EmitRays(kBurstRays, kBurstHits, 0, at.x, at.y, kBurstEnergy, white.r, white.g, white.b, white.a,
                           echoSettings->dotSize * echoSettings->whiteZoneDotScale, 0.0f, kFullCircle, Vector3(), 0.0f,
                           0.0f);
    if (completionClip)
        GameAudio::get_Instance()->Play(completionClip.Get());
    // The fade lasts as long as the wait that follows, so the level's sounds have faded when the
    // screen turns white.
    FadeOutLevelSounds(completionWait);
    co_yield CorvaEngine::WaitForSeconds::New(completionWait);
    fader->FadeIn(white.r, white.g, white.b, white.a, kInstantFade);
    // Two frames pass with the white cover up before the level is unloaded, so that its removal is
    // not seen.
    co_yield nullptr;
    co_yield nullptr;
    levelManager->UnloadLevel(true);
    fader->FadeOut(white.r, white.g, white.b, white.a, kFadeFromWhite);
    // Waits out the fade, as NextLevel leaves the scene.
    co_yield CorvaEngine::WaitForSeconds::New(kFadeFromWhite);
    NextLevel();
}

void GameController::RecordLevelEnd()
{
    // Excluded levels add neither a completion to the progress nor a level-end event, though
    // NextLevel and FinishGame call this for them too.
    if (LevelList::IsExcluded(levelStart->levelIndex))
        return;
    if (!player)
        return;
    LevelAnalytics::LogLevelEnd(true, String::New(Literals::CompleteLabel));
    GameData::get_Instance()->RecordCompletion(levelStart->levelIndex);
}

void GameController::NextLevel()
{
    const int32_t index = levelStart->levelIndex;
    const int32_t count = LevelList::get_LevelCount();
    // Two cases count as last: the end of the list, and a following level that is excluded. With
    // 10 levels, index 9 is last; index 7 is last too if level 8 is excluded. The bounds test
    // below keeps the lookup inside the list.
    bool last = count == index + 1;
    const bool end = LevelList::IsExcluded(index);
    if (index + 1 < count)
        last = last || LevelList::IsExcluded(index + 1);
    // Recorded before the branch, so that the menu path and the next-level path both save the
    // completion before the scene changes.
    RecordLevelEnd();
    GameData* data = GameData::get_Instance();
    if (end || last)
    {
        data->ShowMenu(kReturnMenu, index, index);
        return;
    }
    GameData::LevelStartParameter* next = GameData::LevelStartParameter::New(index + 1, data->mode, 0);
    // Awake of the next scene takes this mark over and clears it.
    next->fromPreviousLevel = true;
    data->StartLevel(next);
}

void GameController::FinishGame()
{
    levelManager->UnloadLevel(true);
    RecordLevelEnd();
    GameData::get_Instance()->ShowCredits(true);
}

void GameController::OnPlayerDied()
{
    StartCoroutine(DeathSequence());
}

Nakri::ScriptCoroutine GameController::DeathSequence()
{
    // Only the player disappears at first; the level stays for 2.8 s and then for the 0.5 s sound
    // fade, so the cover comes 3.3 s after the death.
    SetActive(ObjectOf(player.Get()), false);
    co_yield CorvaEngine::WaitForSeconds::New(kDeathWait);
    FadeOutLevelSounds(kDeathSoundFade);
    co_yield CorvaEngine::WaitForSeconds::New(kDeathSoundFade);
    const Color scream = echoSettings->screamColour;
    fader->FadeIn(scream.r, scream.g, scream.b, scream.a, kInstantFade);
    // Gives the cover a frame to appear before the level is unloaded.
    co_yield nullptr;
    // The same parameter goes back to GameData, so the new attempt keeps level and mode, fades out
    // of this colour and skips the title card.
    levelStart->fadeIn = true;
    levelManager->UnloadLevel(true);
    GameData::get_Instance()->StartLevel(levelStart);
}

void GameController::FadeOutLevelSounds(float duration)
{
    Music::Stop(false, duration);
    auto* emitters = levelManager->soundEmitters.Get();
    for (int32_t i = 0; emitters != nullptr && i < emitters->Count(); ++i)
    {
        SoundEmitter* emitter = (*emitters)[i];
        // Emitters that are not playing are passed over, as are empty entries and those without a
        // source.
        if (emitter != nullptr && emitter->source != nullptr && emitter->source->playing)
            emitter->source->FadeOut(true, duration);
    }
}

void GameController::OnSignalArea(CollectibleArea* area)
{
    // Two guards: collectedHere covers a find saved before this scene began, and the player's own
    // flag covers a second signal in this attempt, since collectedHere is not updated below.
    if (collectedHere)
        return;
    PlayerController* figure = PlayerOf(this);
    if (figure->collected)
        return;
    figure->collected = true;
    if (area == nullptr)
        Nakri::RaiseNullReferenceException();
    const Vector3 at = player->get_transform()->get_position();
    const Vector2 from(at.x, at.y);
    // The beam points from the player to the centre of the area. An angle of 1.0 gives rays
    // between 0.7 and 1.3 radians.
    const float angle = GameUtil::AngleTo(from, area->rect.get_center());
    const Color black = echoSettings->blackColour;
    levelManager->EmitRays(kBeamRays, kBeamHits, kBeamKind, at.x, at.y, kBeamEnergy, black.r, black.g, black.b, black.a,
                           echoSettings->dotSize, angle - kBeamHalfArc, angle + kBeamHalfArc, Vector3(), 0.0f, 0.0f);
    GameAudio::get_Instance()->Play(figure->collectClip.Get());
    GameData* data = GameData::get_Instance();
    // Marked before the text is built, so that the count shown includes this collectible.
    data->MarkCollected(levelStart->levelIndex);
    String* text = StringMembers::Format(Localization::Translate(collectibleTextKey),
                                         Nakri::Box<int32_t>::New(data->get_CollectedCount()),
                                         Nakri::Box<int32_t>::New(LevelList::get_CollectibleCount()));
    messageDisplay->Show(text, false, kCollectibleMessageSeconds);
}

// ---- Pause

void GameController::SetPaused(bool pause)
{
    // Resuming acts only on a real change from paused. Resume and its sequence both call this with
    // false: the first call resumes the sounds, the second finds previous false and leaves them
    // alone.
    const bool previous = paused;
    paused = pause;
    if (PlayerController* figure = PlayerOf(this))
    {
        // Drops a held direction and an unfinished swipe, so that input from before the change
        // does not carry on after it.
        figure->ClearMoveDirection();
        if (auto* swipe = figure->GetComponentInChildren<SwipeThrowControls>(true))
            swipe->CancelTouch();
    }
    GameAudio* audio = GameAudio::get_Instance();
    if (pause)
        audio->PauseAll();
    else if (previous)
        audio->ResumeAll();
    // Music is not silenced by a pause but lowered to pausedMusicVolume, and raised to full volume
    // again on resuming.
    if (audio->currentMusic != nullptr && Music::get_IsPlaying())
    {
        if (pause)
            audio->currentMusic->FadeTo(pausedMusicVolume, kPauseMusicFade);
        else if (previous)
            audio->currentMusic->FadeTo(1.0f, kPauseMusicFade);
    }
}

void GameController::TogglePause()
{
    if (paused)
    {
        Resume();
        return;
    }
    // The flag changes at once, not when the fade ends, so a second toggle during the fade
    // resumes.
    SetPaused(true);
    StartCoroutine(PauseSequence(true));
}

void GameController::Resume()
{
    SetPaused(false);
    StartCoroutine(PauseSequence(false));
}

float GameController::get_TimeScale()
{
    return CorvaEngine::Time::get_timeScale();
}

void GameController::set_TimeScale(float value)
{
    CorvaEngine::Time::set_timeScale(value);
}

void GameController::SetColliders(bool enabled)
{
    for (int32_t i = 0; i < Nakri::Array<CorvaEngine::Collider*>::LengthOf(pauseMenuColliders); ++i)
        if (CorvaEngine::Collider* collider = pauseMenuColliders->GetData()[i]; CorvaEngine::Object::IsAlive(collider))
            collider->set_enabled(enabled);
}

void GameController::SetHudCollider(bool enabled)
{
    auto* collider = hud->GetComponent<CorvaEngine::Collider>();
    if (CorvaEngine::Object::IsAlive(collider))
        collider->set_enabled(enabled);
}

void GameController::TweenMessageColour(float alpha)
{
    PixToolkit::PixTextMesh* text = messageDisplay->textMesh.Get();
    TweenEngine::TweenConfig* config = TweenEngine::TweenConfig::New();
    // The target colour is white with the given alpha: 0 hides the message during the pause and 1
    // brings it back. The realtime update lets the tween run while the time scale is zero.
    config->ColorMember(String::New(Literals::ColourProperty), Color(1.0f, 1.0f, 1.0f, alpha), false)
        ->SetEaseType(kPauseEase)
        ->SetUpdateType(TweenEngine::UpdateType::RealtimeUpdate);
    TweenEngine::TweenManager::To(text, pauseFadeTime, config);
}

Nakri::ScriptCoroutine GameController::PauseSequence(bool pausing)
{
    if (pausing)
    {
        set_TimeScale(0.0f);
        SetPaused(true);
        levelManager->set_enabled(false);
        PlayerOf(this)->set_enabled(false);
        // The HUD stops taking touches at once, while the menu's colliders wait until its fade-in
        // has ended, so a half-visible button cannot be pressed.
        SetHudCollider(false);
        GameUtil::FadeAlpha(hud.Get(), kPauseEase, true, false, 0.0f, pauseFadeTime);
        SetActive(pauseMenu.Get(), true);
        GameUtil::FadeAlpha(pauseMenu.Get(), kPauseEase, true, false, 1.0f, pauseFadeTime);
        TweenMessageColour(0.0f);
        // A wait in game time would not end here, because the time scale is zero.
        co_yield WaitForRealSeconds(pauseFadeTime);
        SetColliders(true);
        co_return;
    }
    // Undoes the pause in the same pattern: time and play go on immediately, the menu stops taking
    // touches before it fades, and the HUD takes them again after the fade.
    set_TimeScale(1.0f);
    SetPaused(false);
    levelManager->set_enabled(true);
    PlayerOf(this)->set_enabled(true);
    SetColliders(false);
    GameUtil::FadeAlpha(pauseMenu.Get(), kPauseEase, true, false, 0.0f, pauseFadeTime);
    GameUtil::FadeAlpha(hud.Get(), kPauseEase, true, false, 1.0f, pauseFadeTime);
    TweenMessageColour(1.0f);
    co_yield WaitForRealSeconds(pauseFadeTime);
    SetHudCollider(true);
    // Switched off last, since an inactive menu could not be seen fading out.
    SetActive(pauseMenu.Get(), false);
}

// ---- Leaving

void GameController::Restart()
{
    // The false marks an attempt that ended without completion; RecordLevelEnd passes true.
    LevelAnalytics::LogLevelEnd(false, String::New(Literals::RestartLabel));
    StartCoroutine(LeaveSequence(kFollowRestart));
}

void GameController::QuitToMenu()
{
    LevelAnalytics::LogLevelEnd(false, String::New(Literals::QuitLabel));
    StartCoroutine(LeaveSequence(kFollowRestart + 1));
}

Nakri::ScriptCoroutine GameController::LeaveSequence(int32_t followUp)
{
    // Touches are cut off first, so that another button cannot start a second leave sequence
    // during the fade.
    if (auto* ui = uiCamera->GetComponent<PixToolkit::PixUICamera>())
        ui->SuspendRaycasts();
    FocusManager::SetFocus(nullptr);
    PlayerController* figure = PlayerOf(this);
    figure->set_enabled(false);
    figure->dead = true;
    SetActive(figure->get_gameObject(), false);
    // Sounds held by the pause are stopped before the listener is released below, so they are not
    // heard again while leaving.
    GameAudio::get_Instance()->StopPaused();
    // Leaving from the pause menu finds the time scale at zero; it has to be back at 1 before the
    // timed wait below and for the scene that follows.
    set_TimeScale(1.0f);
    Music::Stop(false, kLeaveMusicFade);
    CorvaEngine::AudioListener::set_pause(false);
    // The cover is made transparent before it is activated; otherwise it could show opaque for a
    // moment. Its tween then lasts as long as the wait.
    GameUtil::FadeAlpha(ObjectOf(screenCover.Get()), kCoverEase, true, true, 0.0f, 0.0f);
    SetActive(ObjectOf(screenCover.Get()), true);
    GameUtil::TweenAlpha(screenCover.Get(), kCoverEase, 1.0f, kLeaveFade);
    co_yield CorvaEngine::WaitForSeconds::New(kLeaveFade);
    GameData* data = GameData::get_Instance();
    // A restart passes just the index and an option, so it gets a fresh parameter without the
    // marks left on levelStart.
    if (followUp == kFollowRestart)
        data->StartLevel(levelStart->levelIndex, kRestartOption);
    else
        data->ShowMenu(kReturnMenu, levelStart->levelIndex, levelStart->levelIndex);
}

void GameController::Register(Nakri::ImageBuilder& image)
{
    // The strings, not the C++ identifiers, are the names the runtime receives, so a member
    // renamed in C++ can keep its string.
    image.Class<GameController>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("levelList", &GameController::levelList)
        .Field("level", &GameController::level)
        .Field("cameraRig", &GameController::cameraRig)
        .Field("uiCamera", &GameController::uiCamera)
        .Field("screenCover", &GameController::screenCover)
        .Field("levelManager", &GameController::levelManager)
        .Field("player", &GameController::player)
        .Field("echoSettings", &GameController::echoSettings)
        .Field("fader", &GameController::fader)
        .Field("messageDisplay", &GameController::messageDisplay)
        .Field("titleCard", &GameController::titleCard)
        .Field("cameraShake", &GameController::cameraShake)
        .Field("deviceCollider", &GameController::deviceCollider)
        .Field("titleFormat", &GameController::titleFormat)
        .Field("levelStart", &GameController::levelStart)
        .Field("completionClip", &GameController::completionClip)
        .Field("completed", &GameController::completed)
        .Field("replay", &GameController::replay)
        .Field("collectedHere", &GameController::collectedHere)
        .Field("fromPreviousLevel", &GameController::fromPreviousLevel)
        .Field("collectibleTextKey", &GameController::collectibleTextKey)
        .Field("completionWait", &GameController::completionWait)
        .Field("phoneZoom", &GameController::phoneZoom)
        .Field("forceTabletLayout", &GameController::forceTabletLayout)
        .Field("subtitleText", &GameController::subtitleText)
        .Field("titleText", &GameController::titleText)
        .Field("pauseMenu", &GameController::pauseMenu)
        .Field("hud", &GameController::hud)
        .Field("paused", &GameController::paused)
        .Field("pauseMenuColliders", &GameController::pauseMenuColliders)
        .Field("pausedMusicVolume", &GameController::pausedMusicVolume)
        .Field("pauseFadeTime", &GameController::pauseFadeTime)
        .Method<&GameController::Awake>("Awake")
        .Method<&GameController::Start>("Start")
        .Method<&GameController::OnApplicationFocus>("OnApplicationFocus")
        .Method<&GameController::CompleteLevel>("CompleteLevel")
        .Method<&GameController::OnPlayerDied>("OnPlayerDied")
        .Method<&GameController::NextLevel>("NextLevel")
        .Method<&GameController::FinishGame>("FinishGame")
        .Method<&GameController::Restart>("Restart")
        .Method<&GameController::QuitToMenu>("QuitToMenu")
        .Method<&GameController::TogglePause>("TogglePause")
        .Method<&GameController::Resume>("Resume")
        .Method<&GameController::get_IsPaused>("get_IsPaused")
        .Method<&GameController::get_TimeScale>("get_TimeScale")
        .Method<&GameController::set_TimeScale>("set_TimeScale");
}
} // namespace Game
