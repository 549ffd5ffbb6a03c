/*
 * Drives two timed camera effects, a shake and a full-colour flash, and a switch that sets off the
 * shake. Shake, FadeOut and FadeIn only store the parameters and a timer; the Update methods then
 * do the work frame by frame. CameraShake idles once its timer has run out, while ScreenFlash
 * disables itself and its renderer and is enabled again by Show.
 */
#include "Game/Scripts/Levels/CameraEffects.h"

#include "Game/Scripts/Echo/SoundZone.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::Random;
using CorvaEngine::Renderer;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo CameraShake::s_Class{Nakri::DescribeClass<CameraShake>("", "CameraShake")};
constinit Nakri::ClassInfo ScreenFlash::s_Class{Nakri::DescribeClass<ScreenFlash>("", "ScreenFlash")};
constinit Nakri::ClassInfo ShakeSwitch::s_Class{Nakri::DescribeClass<ShakeSwitch>("", "ShakeSwitch")};

void CameraShake::Shake(float value, float seconds)
{
    // Replaces a shake in progress; amounts and times do not add up.
    amount = CorvaEngine::Vector2(value, value);
    timer = seconds;
}

void CameraShake::Update()
{
    if (timer <= 0.0f)
        return;
    // The remaining seconds also scale the offset, so the shake dies away. With amount 0.5 the
    // offset lies within 0.5 at 1 second left and within 0.1 at 0.2 seconds; a longer shake
    // therefore starts wider.
    timer -= CorvaEngine::Time::get_deltaTime();
    const Vector3 at = target->get_localPosition();
    const float x = Random::Range(-amount.x, amount.x) * timer;
    const float y = Random::Range(-amount.y, amount.y) * timer;
    // x and y are set, not added to, so the target's local rest position is taken to be x = y = 0.
    // Give it a parent to place it elsewhere. z is kept.
    target->set_localPosition(Vector3(x, y, at.z));
}

void ScreenFlash::Awake()
{
    GetComponent<Renderer>()->set_sortingLayerName(System::String::New(GameLiterals::ScreenFlashSortingLayer));
}

void ScreenFlash::Start()
{
    GetComponent<Renderer>()->get_sharedMaterial()->set_color(Color::white());
}

void ScreenFlash::Show(float red, float green, float blue, float alpha, float seconds)
{
    r = red;
    g = green;
    b = blue;
    a = alpha;
    duration = seconds;
    // Both are needed, since Update switches off the renderer and this component at the end of a
    // fade out.
    GetComponent<Renderer>()->set_enabled(true);
    set_enabled(true);
}

void ScreenFlash::FadeOut(float red, float green, float blue, float alpha, float seconds)
{
    // Counts down from the full time, so the colour starts opaque and thins out; FadeIn starts at
    // zero and counts up.
    timer = seconds;
    fadingIn = false;
    Show(red, green, blue, alpha, seconds);
}

void ScreenFlash::FadeIn(float red, float green, float blue, float alpha, float seconds)
{
    timer = 0.0f;
    fadingIn = true;
    Show(red, green, blue, alpha, seconds);
}

void ScreenFlash::FlashRed()
{
    FadeOut(1.0f, 0.0f, 0.0f, 1.0f, kFlashRedSeconds);
}

void ScreenFlash::Update()
{
    const float dt = CorvaEngine::Time::get_deltaTime();
    timer += fadingIn ? dt : -dt;
    Renderer* renderer = GetComponent<Renderer>();
    CorvaEngine::Material* material = renderer->get_sharedMaterial();
    // Alpha is the timer's share of the duration. In a fade of 2 seconds, after half a second, it
    // is 1.5 / 2 = 0.75 fading out and 0.5 / 2 = 0.25 fading in.
    material->set_color(Color(r, g, b, timer / duration));
    renderer->set_sharedMaterial(material);
    // Only a fade out gets below zero. After a fade in the renderer stays on, covering the view
    // until a FadeOut clears it.
    if (timer < 0.0f)
    {
        renderer->set_enabled(false);
        set_enabled(false);
    }
}

void ShakeSwitch::SetOn(bool on)
{
    // Switching off is what triggers the shake; switching on does nothing. No state is kept here,
    // so each further call with false starts the shake afresh.
    if (!on)
        levelManager->game->cameraShake->Shake(amount, duration);
}

void CameraShake::Register(Nakri::ImageBuilder& image)
{
    image.Class<CameraShake>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("amount", &CameraShake::amount)
        .Field("timer", &CameraShake::timer)
        .Field("target", &CameraShake::target)
        .Method<&CameraShake::Shake>("Shake")
        .Method<&CameraShake::Update>("Update", Nakri::kMethodPrivate);
}

void ScreenFlash::Register(Nakri::ImageBuilder& image)
{
    image.Class<ScreenFlash>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("r", &ScreenFlash::r)
        .Field("g", &ScreenFlash::g)
        .Field("b", &ScreenFlash::b)
        .Field("a", &ScreenFlash::a)
        .Field("timer", &ScreenFlash::timer)
        .Field("duration", &ScreenFlash::duration)
        .Field("fadingIn", &ScreenFlash::fadingIn)
        .Method<&ScreenFlash::Awake>("Awake", Nakri::kMethodPrivate)
        .Method<&ScreenFlash::Start>("Start", Nakri::kMethodPrivate)
        .Method<&ScreenFlash::Update>("Update", Nakri::kMethodPrivate)
        .Method<&ScreenFlash::FadeOut>("FadeOut")
        .Method<&ScreenFlash::FadeIn>("FadeIn")
        .Method<&ScreenFlash::FlashRed>("FlashRed");
}

void ShakeSwitch::Register(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kInterfaceMethod = Nakri::kMethodPublic | Nakri::kMethodVirtual;
    // InterfaceMethod finds these by name and signature and checks that the class lists the
    // interface. Without the Interface entry a call through it raises InvalidCastException, so the
    // names must stay those of ISwitchable.
    image.Class<ShakeSwitch>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<ISwitchable>()
        .Field("levelManager", &ShakeSwitch::levelManager)
        .Field("amount", &ShakeSwitch::amount)
        .Field("duration", &ShakeSwitch::duration)
        .Method<&ShakeSwitch::get_On>("get_On", kInterfaceMethod)
        .Method<&ShakeSwitch::SetOn>("SetOn", kInterfaceMethod);
}
} // namespace Game
