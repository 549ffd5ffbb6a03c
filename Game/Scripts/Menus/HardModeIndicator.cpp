/*
 * Keeps a marker's position and renderer in step with the mode held by GameData. While the
 * component is enabled, a mode change runs Refresh, which hands the current mode to SetShown, and
 * that either places the marker at once or starts a slide. ToggleMode only writes the mode and
 * leaves the marker to the change handler. The shown flag holds the state last asked for, and
 * tween holds the latest slide so that the next one can stop it.
 */
#include "Game/Scripts/Menus/HardModeIndicator.h"

#include "Game/Scripts/Data/GameData.h"
#include "Game/Tween/EaseType.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo HardModeIndicator::s_Class{Nakri::DescribeClass<HardModeIndicator>("", "HardModeIndicator")};

namespace
{
constexpr int32_t kHardMode = 1;

bool IsHardMode()
{
    return GameData::get_Instance()->get_Mode() == kHardMode;
}

void StopTween(TweenEngine::Tween* tween)
{
    if (tween != nullptr)
        tween->Destroy();
}
} // namespace

ModeChangedHandler* HardModeIndicator::RefreshHandler()
{
    // Made once and kept, so OnDisable removes the very object that OnEnable added.
    if (m_RefreshHandler == nullptr)
        m_RefreshHandler = ModeChangedHandler::New(this, [](System::Object* self)
                                                   { static_cast<HardModeIndicator*>(self)->Refresh(); });
    return m_RefreshHandler;
}

void HardModeIndicator::Start()
{
    // The marker's starting place is taken as its shown position, so it must be read before the
    // last line here, which may move the marker to the off position.
    onPosition = marker->get_localPosition();
    markerRenderer->set_enabled(IsHardMode());
    shown = markerRenderer->get_enabled();
    marker->set_localPosition(shown ? onPosition : offMarker->get_localPosition());
}

void HardModeIndicator::OnEnable()
{
    GameData::get_Instance()->add_ModeChanged(RefreshHandler());
}

void HardModeIndicator::OnDisable()
{
    GameData::get_Instance()->remove_ModeChanged(RefreshHandler());
}

void HardModeIndicator::Refresh()
{
    SetShown(IsHardMode(), slideTime);
}

void HardModeIndicator::SetShown(bool on, float duration)
{
    // A duration of exactly zero applies the state even when it equals shown; the slides below
    // start only on a change.
    if (duration == 0.0f)
    {
        shown = on;
        markerRenderer->set_enabled(on);
        marker->set_localPosition(on ? onPosition : offMarker->get_localPosition());
        return;
    }
    const auto ease = TweenEngine::EaseType(slideEase);
    // The flag flips when a slide starts, not when it ends. A repeated call for the same state
    // therefore leaves the slide running, while a reversal halfway through still counts as a
    // change.
    if (on && !shown)
    {
        shown = true;
        markerRenderer->set_enabled(true);
        // A slide out left running would compete for the marker's position and end in ResetMarker,
        // hiding the marker again.
        StopTween(tween);
        tween = TweenEngine::TweenManager::To(
            marker.Get(), duration, TweenEngine::TweenConfig::New()->LocalPosition(onPosition)->SetEaseType(ease));
    }
    else if (!on && shown)
    {
        shown = false;
        StopTween(tween);
        // Out to the off marker's reflection through the origin; the end
        // puts it on the off marker itself.
        const CorvaEngine::Vector3 off = offMarker->get_localPosition();
        auto* done = TweenEngine::TweenCallback::New(this, [](System::Object* self, TweenEngine::TweenBase*)
                                                     { static_cast<HardModeIndicator*>(self)->ResetMarker(); });
        // With the off marker at (-3, 2, 0) the slide ends at (3, -2, 0), and ResetMarker then
        // puts the marker at (-3, 2, 0). It leaves on the opposite side from where the next slide
        // in begins. The renderer stays on until that callback.
        tween = TweenEngine::TweenManager::To(marker.Get(), duration,
                                              TweenEngine::TweenConfig::New()
                                                  ->LocalPosition(CorvaEngine::Vector3(-off.x, -off.y, -off.z))
                                                  ->SetEaseType(ease)
                                                  ->OnComplete(done));
    }
}

void HardModeIndicator::ResetMarker()
{
    markerRenderer->set_enabled(false);
    marker->set_localPosition(offMarker->get_localPosition());
    // The roll turns this component's own transform, not the marker's: a random value of 0.25
    // gives 90 degrees about z.
    get_transform()->set_localRotation(
        CorvaEngine::Quaternion::Euler(0.0f, 0.0f, CorvaEngine::Random::get_value() * 360.0f));
}

void HardModeIndicator::ToggleMode()
{
    GameData* data = GameData::get_Instance();
    // Any mode other than 1 becomes 1, and 1 becomes 0, so a third value would not come back after
    // two toggles.
    data->set_Mode(data->get_Mode() != kHardMode ? kHardMode : 0);
}

void HardModeIndicator::Register(Nakri::ImageBuilder& image)
{
    image.Class<HardModeIndicator>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("shown", &HardModeIndicator::shown, Nakri::kFieldPrivate)
        .Field("tween", &HardModeIndicator::tween, Nakri::kFieldPrivate)
        .Field("onPosition", &HardModeIndicator::onPosition, Nakri::kFieldPrivate)
        .Field("offMarker", &HardModeIndicator::offMarker)
        .Field("marker", &HardModeIndicator::marker)
        .Field("markerRenderer", &HardModeIndicator::markerRenderer)
        .Field("slideTime", &HardModeIndicator::slideTime)
        .Field("slideEase", &HardModeIndicator::slideEase)
        .Field("m_RefreshHandler", &HardModeIndicator::m_RefreshHandler, Nakri::kFieldPrivate)
        .Method<&HardModeIndicator::Start>("Start", Nakri::kMethodPrivate)
        .Method<&HardModeIndicator::OnEnable>("OnEnable", Nakri::kMethodPrivate)
        .Method<&HardModeIndicator::OnDisable>("OnDisable", Nakri::kMethodPrivate)
        .Method<&HardModeIndicator::Refresh>("Refresh")
        .Method<&HardModeIndicator::SetShown>("SetShown")
        .Method<&HardModeIndicator::ResetMarker>("ResetMarker")
        .Method<&HardModeIndicator::ToggleMode>("ToggleMode");
}
} // namespace Game
