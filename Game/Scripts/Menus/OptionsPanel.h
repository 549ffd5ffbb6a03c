#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>

namespace CorvaEngine
{
class Collider;
class GameObject;
} // namespace CorvaEngine

namespace Game
{
class LevelSelectScreen;

// The options overlay of the menu: three links, the haptics switch, the
// achievements view and the credits. It fades in over the menu with its
// touchable parts off until it is shown, and the gamepad focus moves into
// it; closing does the reverse and saves a changed setting.
class OptionsPanel : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(OptionsPanel, CorvaEngine::MonoBehaviour)

public:
    using ColliderList = System::Collections::Generic::List<CorvaEngine::Collider*>;

    static constexpr float kUnavailableFadeTime = 0.5f;

    void Construct();
    // The start-up layout (the haptics row only where haptics exist) and
    // the haptics mark.
    void Start();

    void Open();
    void Close();
    // The back button or the gamepad's back.
    void Back();
    // The open (show) or close transition, for the host to run.
    System::Collections::IEnumerator* Transition(bool show);

    void ToggleHaptics();
    void RefreshHaptics();
    void DisableInput();
    void OpenFirstLink();
    void OpenThirdLink();
    void OpenFourthLink();
    void ShowCredits();
    void ShowAchievements();
    // The local player's sign-in answer.
    void OnAuthenticated(bool success);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::GameObject> menuRoot;
    CorvaEngine::Ref<CorvaEngine::Collider> backCollider;
    CorvaEngine::Ref<CorvaEngine::Collider> linkCollider;
    CorvaEngine::Ref<CorvaEngine::GameObject> unavailableLabel;
    CorvaEngine::Ref<CorvaEngine::GameObject> achievementsButton;
    CorvaEngine::Ref<CorvaEngine::GameObject> replacedRow;
    CorvaEngine::Ref<CorvaEngine::GameObject> optionalRow;
    CorvaEngine::Ref<CorvaEngine::GameObject> lowerRow;
    CorvaEngine::Ref<CorvaEngine::GameObject> upperRow;
    CorvaEngine::Ref<CorvaEngine::GameObject> hapticsRow;
    CorvaEngine::Ref<CorvaEngine::GameObject> hapticsOnMark;
    CorvaEngine::Ref<CorvaEngine::GameObject> hapticsLabel;
    float labelGap = 50.0f;
    ColliderList* colliders = nullptr;
    CorvaEngine::Ref<LevelSelectScreen> coroutineHost;
    float transitionTime = 0.5f;
    bool dirty = false;

private:
    Nakri::ScriptCoroutine PanelTransitionRoutine(bool show);
    Nakri::ScriptCoroutine CreditsRoutine();
    void SetCollidersEnabled(bool enabled);
    void OpenLink(int32_t index);
};
} // namespace Game
