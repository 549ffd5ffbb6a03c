/*
 * Declares the card that LevelSelectScreen instantiates for each level of the chain. The screen
 * fills in the card's neighbours, joints, text and lock states while it builds the chain, and
 * later drives the card's zoom and its Reveal. LevelSelectCursor gives the card the focus and
 * pushes its body with the gamepad, so both classes depend on the public members here.
 */
#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>

namespace CorvaEngine
{
class AnchoredJoint2D;
class GameObject;
class Rigidbody2D;
class Transform;
} // namespace CorvaEngine

namespace TweenEngine
{
class Tween;
class TweenConfig;
} // namespace TweenEngine

namespace PixToolkit
{
class PixBaseSprite;
class PixTextMesh;
class PixUIItem;
} // namespace PixToolkit

namespace Game
{
class LevelSelectScreen;

// One level on the level-select chain: a card hung between its neighbours
// by two joints, pulled by a finger through impulses, brightened while held
// and started by a tap when open.
class LevelCard : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(LevelCard, CorvaEngine::MonoBehaviour)

public:
    // A press no longer than this is a tap wherever the finger went.
    static constexpr float kTapTime = 0.05f;
    static constexpr float kTapDistance = 50.0f;
    static constexpr float kTapScrollSpeed = 10.0f;
    static constexpr int32_t kHardMode = 1;

    void Awake();
    void Start();
    void Update();
    void FixedUpdate();
    void OnPress();
    void OnUp();
    void OnClick();
    void OnFocused();
    void OnUnfocused();

    // LevelSelectScreen passes the card's zero-based place in the chain as cardIndex and the
    // level's own index as number; the two need not be equal.
    void SetLevel(System::String* text, int32_t cardIndex, int32_t number);
    void SetLockedNormal(bool on);
    void SetLockedHard(bool on);
    void SetMarkA(bool on);
    void SetMarkB(bool on);
    // The card of the level after the player's progress.
    void ShowAsNext();
    void UseLongConnector();
    // A coroutine, so it has to be started or yielded to. The screen's Advance yields to it and
    // goes on when the card has opened.
    Nakri::ScriptCoroutine Reveal(bool hard, float duration);

    float get_Brightness() const { return brightness; }
    void set_Brightness(float value);
    float get_ZoomValue() const { return zoomValue; }
    // Stores the value and nothing more. The screen tweens it to 1 while zooming in and back to 0
    // while zooming out.
    void set_ZoomValue(float value) { zoomValue = value; }

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelSelectScreen> screen;
    CorvaEngine::Ref<CorvaEngine::Rigidbody2D> body;
    CorvaEngine::Ref<PixToolkit::PixUIItem> button;
    CorvaEngine::Ref<CorvaEngine::AnchoredJoint2D> leftJoint;
    CorvaEngine::Ref<CorvaEngine::AnchoredJoint2D> rightJoint;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> connector;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> longConnector;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> cardSprite;
    // The following card's transform, or null on the last card built.
    CorvaEngine::Ref<CorvaEngine::Transform> next;
    float connectorUnit = 50.0f;
    float longConnectorUnit = 256.0f;
    CorvaEngine::Vector3 connectorScale;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> lockedIcon;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> markIcon;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> hardLockedIcon;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> hardMarkIcon;
    CorvaEngine::Ref<PixToolkit::PixTextMesh> title;
    CorvaEngine::Ref<PixToolkit::PixTextMesh> hardTitle;
    CorvaEngine::Ref<CorvaEngine::GameObject> specialIcon;
    // The screen's OpenFocusedLevel refuses a card with this set in whatever mode, while
    // lockedHard stops it in hard mode alone.
    bool lockedNormal = false;
    bool markA = false;
    bool lockedHard = false;
    bool markB = false;
    int32_t index = 0;
    int32_t levelNumber = 0;
    bool pressed = false;
    int32_t touchId = 0;
    float dragDeadZone = 10.0f;
    float pullFactor = 0.2f;
    float pressTime = 0.0f;
    CorvaEngine::Vector2 pressPosition;
    TweenEngine::Tween* highlightTween = nullptr;
    TweenEngine::TweenConfig* restoreConfig = nullptr;
    float pressFactor = 4.0f;
    float restoreTime = 0.1f;
    float brightness = 0.1f;
    float baseBrightness = 0.1f;
    float zoomValue = 0.0f;
};
} // namespace Game
