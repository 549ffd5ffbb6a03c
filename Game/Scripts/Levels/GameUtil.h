#pragma once

#include "Game/Tween/EaseType.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>

namespace CorvaEngine
{
class GameObject;
class Transform;
} // namespace CorvaEngine

namespace TweenEngine
{
class Tween;
class TweenCallback;
} // namespace TweenEngine

namespace Game
{
// The game's fadeable visuals: get_Alpha () -> float, set_Alpha (float),
// from 0 to 1. Two component kinds of the 2D toolkit implement it: its
// sprites (collected first) and its text meshes.
struct IAlphaTarget
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }

    // Null raises NullReferenceException, an object that is not fadeable
    // InvalidCastException.
    static float AlphaOf(System::Object* target);
    static void SetAlphaOf(System::Object* target, float alpha);
};

// The game's shortcuts of tweens, fades, colours and transforms.
class GameUtil : public System::Object
{
    NAKRI_CLASS(GameUtil, System::Object)

public:
    using TargetList = System::Collections::Generic::List<System::Object*>;
    using Ease = TweenEngine::EaseType;
    using Vector3 = CorvaEngine::Vector3;

    static float AngleTo(CorvaEngine::Vector2 from, CorvaEngine::Vector2 to);
    // A grey stays as it is.
    static CorvaEngine::Color InvertColour(CorvaEngine::Color colour);
    static System::String* ColourToHex(CorvaEngine::Color32 colour);
    // Hexadecimal byte pairs at 0, 2, 4 (and 6); a pair may carry white
    // space around its digits. A short text raises
    // ArgumentOutOfRangeException, a bad digit FormatException.
    static CorvaEngine::Color ParseColourRGBA(System::String* text);
    static CorvaEngine::Color ParseColourRGB(System::String* text);
    static void SetX(CorvaEngine::Transform* transform, float v);
    static void SetY(CorvaEngine::Transform* transform, float v);
    static void SetZ(CorvaEngine::Transform* transform, float v);
    static void SetLocalX(CorvaEngine::Transform* transform, float v);
    static void SetLocalY(CorvaEngine::Transform* transform, float v);
    static void SetLocalZ(CorvaEngine::Transform* transform, float v);
    // Empty for n <= 0; 100 and more repeat the numeral of 90.
    static System::String* ToRoman(int32_t n);

    static TweenEngine::Tween* TweenScale(CorvaEngine::Transform* transform, Ease ease, float x, float y, float z,
                                          float duration);
    static TweenEngine::Tween* TweenScaleUniform(CorvaEngine::Transform* transform, Ease ease, float s, float duration);
    static TweenEngine::Tween* MoveTo(CorvaEngine::Transform* transform, Ease ease, TweenEngine::TweenCallback* onDone,
                                      float x, float y, float z, float duration);
    static TweenEngine::Tween* MoveLocalTo(CorvaEngine::Transform* transform, Ease ease,
                                           TweenEngine::TweenCallback* onDone, float x, float y, float z,
                                           float duration);
    static TweenEngine::Tween* TweenX(CorvaEngine::Transform* transform, Ease ease, TweenEngine::TweenCallback* onDone,
                                      float v, float duration);
    static TweenEngine::Tween* TweenY(CorvaEngine::Transform* transform, Ease ease, TweenEngine::TweenCallback* onDone,
                                      float v, float duration);
    static TweenEngine::Tween* TweenZ(CorvaEngine::Transform* transform, Ease ease, TweenEngine::TweenCallback* onDone,
                                      float v, float duration);
    static TweenEngine::Tween* TweenAlpha(System::Object* target, Ease ease, float alpha, float duration);
    static TweenEngine::Tween* TweenOpacity(System::Object* target, Ease ease, float alpha, float duration);
    static TweenEngine::Tween* TweenColour(System::Object* target, Ease ease, CorvaEngine::Color colour,
                                           float duration);
    static TweenEngine::Tween* TweenVector(System::Object* target, Ease ease, float x, float y, float z,
                                           float duration);
    static TweenEngine::Tween* TweenVectorUniform(System::Object* target, Ease ease, float v, float duration);

    // Every fadeable below the object: running tweens of it killed, then
    // its alpha set at once (duration <= 0) or tweened, in game time or in
    // real time (running while the time scale is 0).
    static void FadeAlpha(CorvaEngine::GameObject* object, Ease ease, bool includeInactive, bool gameTime, float alpha,
                          float duration);
    static void FadeOut(CorvaEngine::GameObject* object, Ease ease, bool includeInactive, bool gameTime,
                        float duration);
    static void FadeIn(CorvaEngine::GameObject* object, Ease ease, bool includeInactive, bool gameTime, float duration);
    // The fadeables of the object and its children, the first kind first.
    static TargetList* CollectAlphaTargets(CorvaEngine::GameObject* object, bool includeInactive);
    static void ActivateHierarchy(CorvaEngine::GameObject* object);
    // A new, empty game object of that name in the scene.
    static CorvaEngine::GameObject* NewGameObject(const char* name);
    // The corner, edge middle or centre of a unit box for anchors 0 to 8.
    static Vector3 AnchorOffset(int32_t anchor);

    // The first fadeable component of the object, of the first kind, else
    // of the second; null without one.
    static System::Object* FindAlphaTarget(CorvaEngine::GameObject* object);

    static void Register(Nakri::ImageBuilder& image);
};

// Waits, a frame at a time, until real time has passed the seconds.
Nakri::ScriptCoroutine WaitForRealSeconds(float seconds);

// The game's base of script components; no fields.
class ComponentBase : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ComponentBase, CorvaEngine::MonoBehaviour)
};

// Fadeables of a few objects set or blinked together.
class FadeGroup : public ComponentBase
{
    NAKRI_CLASS(FadeGroup, ComponentBase)

public:
    Nakri::Array<CorvaEngine::GameObject*>* groups = nullptr;
    CorvaEngine::Ref<GameUtil::TargetList> targets;

    void Construct();
    void Start();
    void SetAlpha(float alpha);
    void Show();
    // Between 0.4 and 1.0, about 1.6 times a second in real time.
    void Blink();
    // Stops the blinking at the alpha last set.
    void Disable();

    static void Register(Nakri::ImageBuilder& image);
};

// Dims a button's fadeable while it is held.
class PressHighlight : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PressHighlight, CorvaEngine::MonoBehaviour)

public:
    static constexpr float kDimmedOpacity = 0.5f;
    static constexpr float kFadeTime = 0.3f;

    CorvaEngine::Component* item = nullptr;
    System::Object* target = nullptr;
    CorvaEngine::Ref<CorvaEngine::GameObject> targetObject;
    float startAlpha = 0.0f;
    TweenEngine::Tween* tween = nullptr;

    void Start();
    // The UI item's press-down and release handlers.
    void Dim();
    void Restore();

    static void Register(Nakri::ImageBuilder& image);

private:
    void FadeOpacity(float opacity);
};

// A value that swings along a sine wave in game time.
class Oscillator : public System::Object
{
    NAKRI_CLASS(Oscillator, System::Object)

public:
    static Oscillator* New();

    float speed = 1.0f;
    float phase = 0.0f;
    float amplitude = 0.5f;
    float offset = 0.5f;
    bool randomPhase = false;
    bool phaseChosen = false;

    float get_Value();
};

// Drives a fadeable's alpha from an oscillator.
class AlphaPulse : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(AlphaPulse, CorvaEngine::MonoBehaviour)

public:
    System::Object* target = nullptr;
    CorvaEngine::Ref<Oscillator> oscillator;

    void Awake();
    void Update();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
