#pragma once

// The camera shake that deaths and level events trigger and the full-screen
// colour fade of the game scene.

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/Vector2.h"

namespace Game
{
class LevelManager;

// Shakes its target by a random offset that shrinks with the time left.
class CameraShake : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(CameraShake, CorvaEngine::MonoBehaviour)

public:
    void Shake(float amount, float duration);
    void Update();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Vector2 amount;
    // Seconds of shaking left.
    float timer = 0.0f;
    // The shaken object, normally the camera rig.
    CorvaEngine::Ref<CorvaEngine::Transform> target;
};

// A full-screen quad whose material colour fades in or out; the renderer
// and the component switch off when a fade-out ends.
class ScreenFlash : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ScreenFlash, CorvaEngine::MonoBehaviour)

public:
    static constexpr float kFlashRedSeconds = 5.0f;

    void Awake();
    void Start();
    void Update();
    // From the colour at its alpha to transparent over the duration.
    void FadeOut(float r, float g, float b, float a, float duration);
    // From transparent towards the colour; keeps running until the next
    // fade-out.
    void FadeIn(float r, float g, float b, float a, float duration);
    void FlashRed();

    static void Register(Nakri::ImageBuilder& image);

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    float timer = 0.0f;
    float duration = 0.0f;
    bool fadingIn = false;

private:
    void Show(float red, float green, float blue, float alpha, float seconds);
};

// A level object that shakes the camera when switched off.
class ShakeSwitch : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ShakeSwitch, CorvaEngine::MonoBehaviour)

public:
    bool get_On() const { return true; }
    void SetOn(bool on);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelManager> levelManager;
    float amount = 0.0f;
    float duration = 0.0f;
};
} // namespace Game
