#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"

#include <cstdint>

namespace Game
{
class LevelCard;
class LevelSelectScreen;

// A tween's duration and its ease, as a scene sets them.
class CursorMoveSettings : public System::Object
{
    NAKRI_CLASS(CursorMoveSettings, System::Object)

public:
    static CursorMoveSettings* New();
    static void Register(Nakri::ImageBuilder& image);

    float duration = 0.0f;
    int32_t ease = 0;
};

// Selects the level-select screen's cards by index: the selected card takes
// the focus, the camera rig moves to it and the gamepad's direction pushes
// it.
class LevelSelectCursor : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(LevelSelectCursor, CorvaEngine::MonoBehaviour)

public:
    static constexpr float kDefaultPushForce = 50.0f;

    void Construct();
    void Update();
    void FixedUpdate();

    // The index of the level the screen's parameter goes to.
    void SelectMenuIndex();
    void Select(LevelCard* card);
    void ClearSelection() { Select(nullptr); }
    // As if the selected card had been tapped.
    void Open();

    static void Register(Nakri::ImageBuilder& image);

    int32_t index = 0;
    CorvaEngine::Ref<LevelSelectScreen> menu;
    CorvaEngine::Ref<CursorMoveSettings> cameraMove;
    CorvaEngine::Ref<LevelCard> selected;
    float pushForce = kDefaultPushForce;
};
} // namespace Game
