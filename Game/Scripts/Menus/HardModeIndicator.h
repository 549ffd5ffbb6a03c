#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector3.h"

namespace CorvaEngine
{
class Renderer;
class Transform;
} // namespace CorvaEngine

namespace TweenEngine
{
class Tween;
class TweenBase;
} // namespace TweenEngine

namespace Game
{
class ModeChangedHandler;

// Slides a marker in while the game is in hard mode and out when it is
// not, following the play mode's changes while enabled.
class HardModeIndicator : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(HardModeIndicator, CorvaEngine::MonoBehaviour)

public:
    void Start();
    void OnEnable();
    void OnDisable();
    void Refresh();
    void SetShown(bool on, float duration);
    // The end of the slide out: hidden, back at the off position, rolled.
    void ResetMarker();
    // A button's callback: hard mode on or off.
    void ToggleMode();

    static void Register(Nakri::ImageBuilder& image);

    bool shown = false;
    TweenEngine::Tween* tween = nullptr;
    CorvaEngine::Vector3 onPosition;
    CorvaEngine::Ref<CorvaEngine::Transform> offMarker;
    CorvaEngine::Ref<CorvaEngine::Transform> marker;
    CorvaEngine::Ref<CorvaEngine::Renderer> markerRenderer;
    float slideTime = 1.0f;
    int32_t slideEase = 17;

private:
    ModeChangedHandler* RefreshHandler();
    ModeChangedHandler* m_RefreshHandler = nullptr;
};
} // namespace Game
