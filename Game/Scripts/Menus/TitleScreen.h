#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>

namespace CorvaEngine
{
class AudioClip;
class Component;
class GameObject;
class Transform;
} // namespace CorvaEngine

namespace PixToolkit
{
class PixBaseSprite;
class PixTextMesh;
} // namespace PixToolkit

namespace Game
{
class AmbientPulseEmitter;
class Level;
class LevelManager;

// When an information panel fades in and out.
class PanelTiming : public System::Object
{
    NAKRI_CLASS(PanelTiming, System::Object)

public:
    static PanelTiming* New(float delay, float duration, int32_t ease);

    static void Register(Nakri::ImageBuilder& image);

    // Seconds before the fade.
    float delay = 0.0f;
    // Seconds of the fade.
    float duration = 0.0f;
    // The fade's ease.
    int32_t ease = 0;
};

// The title scene: sets the application up, may show two information
// panels, lights a background level with ambient pulses, fades the title
// and the start control in, and on start opens the level menu or the first
// level.
class TitleScreen : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(TitleScreen, CorvaEngine::MonoBehaviour)

public:
    using EmitterList = System::Collections::Generic::List<AmbientPulseEmitter*>;

    // Emitter name formats are tried with 0 to this, exclusive.
    static constexpr int32_t kEmitterPoints = 20;

    // The next title sequence shows the two panels.
    static void RequestPanels();
    // Asks GameCenter's local player to sign in; the answer is logged and a
    // signed-in player gets the system's achievement banner.
    static void SignIn();

    void Awake();
    void Start();

    // The panels' tap handlers: the panel showing ends at once.
    void SkipPanelA();
    void SkipPanelB();
    void CountTap();
    // The start control's press.
    void StartGame();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixToolkit::PixBaseSprite> fadeOverlay;
    CorvaEngine::Ref<PixToolkit::PixTextMesh> startLabel;
    CorvaEngine::Ref<PixToolkit::PixTextMesh> titleLabel;
    CorvaEngine::Ref<LevelManager> levelManager;
    CorvaEngine::Ref<Level> backgroundLevel;
    EmitterList* emitters = nullptr;
    float emitterStagger = 0.2f;
    float introWait = 3.0f;
    CorvaEngine::Ref<CorvaEngine::GameObject> introRoot;
    CorvaEngine::Ref<CorvaEngine::GameObject> panelB;
    CorvaEngine::Ref<CorvaEngine::GameObject> panelA;
    CorvaEngine::Ref<CorvaEngine::Transform> targetA;
    CorvaEngine::Ref<CorvaEngine::Transform> targetB;
    CorvaEngine::Ref<CorvaEngine::Component> movedA;
    CorvaEngine::Ref<PixToolkit::PixTextMesh> versionLabel;
    CorvaEngine::Ref<CorvaEngine::Component> movedB;
    PanelTiming* panelAIn = nullptr;
    PanelTiming* panelAOut = nullptr;
    PanelTiming* panelBIn = nullptr;
    PanelTiming* panelBOut = nullptr;
    bool skipPanel = false;
    CorvaEngine::Ref<CorvaEngine::AudioClip> music;
    float musicFadeIn = 10.0f;
    int32_t tapCount = 0;

    // Outlives scene loads until a game is started.
    static bool showPanels;

private:
    Nakri::ScriptCoroutine IntroRoutine();
    Nakri::ScriptCoroutine PanelRoutine(CorvaEngine::GameObject* panel, PanelTiming* in, PanelTiming* out);
    Nakri::ScriptCoroutine TitleRoutine();
    Nakri::ScriptCoroutine StartRoutine();
    void GiveEmitterPoints(AmbientPulseEmitter* emitter);
    void SetStartColliderEnabled(bool enabled);
};
} // namespace Game
