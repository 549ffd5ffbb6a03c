#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

namespace CorvaEngine
{
class GameObject;
class Transform;
} // namespace CorvaEngine

namespace Game
{
class CreditsParameter;

// The credits scene: the roll scrolls by its own animation, a held finger
// fast-forwards it, and past its end mark the player goes back to the
// menu, or after the game's last level to the menu that fits the mode.
class Credits : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Credits, CorvaEngine::MonoBehaviour)

public:
    void Start();
    void OpenLink();
    void Skip();
    // The level select's return to the card of the current mode's progress.
    static void BackToMenu();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::GameObject> rollRoot;
    CorvaEngine::Ref<CorvaEngine::Transform> scroller;
    CorvaEngine::Ref<CorvaEngine::Transform> endMark;
    CorvaEngine::Ref<CorvaEngine::Transform> startPoint;
    CorvaEngine::Ref<CorvaEngine::GameObject> overlay;
    System::String* linkUrl = nullptr;
    float fastForward = 2.0f;
    CreditsParameter* parameter = nullptr;
    bool defaultFromGameEnd = false;

private:
    Nakri::ScriptCoroutine RollRoutine();
    void Leave();
};
} // namespace Game
