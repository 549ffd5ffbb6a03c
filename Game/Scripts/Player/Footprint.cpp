/*
 * A pooled footprint that ages by itself. Show starts a use by resetting the state that the
 * previous one left behind, and Update then counts two timers down, one for the overlay and one
 * for the whole life. When the life runs out, Update returns the object to the owner's pool and
 * takes it off the list given to Show. Awake must have run before Show, which relies on the cached
 * transform.
 */
#include "Game/Scripts/Player/Footprint.h"

#include "Game/Scripts/Echo/ObjectPool.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <algorithm>

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo Footprint::s_Class{Nakri::DescribeClass<Footprint>("", "Footprint")};

namespace
{
// Angles arrive in radians, while Quaternion::Euler is given degrees.
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kQuarterTurn = 1.5707964f;
} // namespace

void Footprint::Awake()
{
    cachedTransform = get_transform();
}

void Footprint::Show(LevelManager* levelManager, FootprintList* footprints, int32_t foot, Vector3 position, float angle,
                     Color c)
{
    owner = levelManager;
    list = footprints;
    colour = c;
    baseColour = c;
    lifeLeft = lifetime;
    fadeLeft = fadeTime;
    brightness = 1.0f;
    if (foot == 0 || foot == 1)
    {
        printSprite->SetSprite(foot == 0 ? leftPrint : rightPrint);
        overlaySprite->SetSprite(foot == 0 ? leftOverlay : rightOverlay);
    }
    // The previous use switched the overlay's renderer off at the end of its fade, so it has to be
    // enabled again and not only made opaque.
    fadingOverlay = true;
    overlaySprite->set_Alpha(1.0f);
    overlayRenderer->set_enabled(true);
    printSprite->set_Color(c);
    cachedTransform->set_position(position);
    // An angle of a quarter turn leaves the images unrotated, and an angle of 0 turns them by -90
    // degrees.
    cachedTransform->set_rotation(
        CorvaEngine::Quaternion::Euler(0.0f, 0.0f, (angle - kQuarterTurn) * kRadiansToDegrees));
}

// Leaves fadingOverlay and the renderer alone: once the overlay has gone out, only the life starts
// again.
void Footprint::Reset()
{
    lifeLeft = lifetime;
    fadeLeft = fadeTime;
}

void Footprint::Update()
{
    const float delta = CorvaEngine::Time::get_deltaTime();
    lifeLeft -= delta;
    if (brightnessCurve == nullptr)
        Nakri::RaiseNullReferenceException();
    // The curve is read from 1 down to 0 as the footprint ages: with a lifetime of 3 and 1.5 left
    // it is evaluated at 0.5. The brightness field caps the result.
    const float b = std::min(brightness, brightnessCurve->Evaluate(lifeLeft / lifetime));
    const Color current = printSprite->get_Color();
    // Scaled from baseColour and not from the current colour, or the dimming would compound every
    // frame. The sprite's own alpha is kept.
    printSprite->set_Color(Color(b * baseColour.r, b * baseColour.g, b * baseColour.b, current.a));
    Vector3 local = cachedTransform->get_localPosition();
    // The depth follows the brightness, so fresh and faded footprints lie at different z: -1 at
    // full brightness, 0 when dark.
    local.z = -b;
    cachedTransform->set_localPosition(local);
    if (fadingOverlay)
    {
        fadeLeft -= delta;
        overlaySprite->set_Alpha(fadeLeft / fadeTime);
        if (fadeLeft < 0.0f)
        {
            overlayRenderer->set_enabled(false);
            fadingOverlay = false;
        }
    }
    if (lifeLeft < 0.0f)
    {
        owner->footprintPool->Return(static_cast<CorvaEngine::Component*>(this));
        if (list == nullptr)
            Nakri::RaiseNullReferenceException();
        // The list belongs to the caller of Show; an entry left in it would point at an object the
        // pool may hand out again.
        list->Remove(this);
    }
}

void Footprint::Register(Nakri::ImageBuilder& image)
{
    // For state that Awake, Show and Update set at run time. The lifetimes, curve, sprites and
    // image names are registered without it and so stay serialized.
    constexpr auto kHidden = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    image.Class<Footprint>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("owner", &Footprint::owner, kHidden)
        .Field("lifeLeft", &Footprint::lifeLeft, kHidden)
        .Field("lifetime", &Footprint::lifetime)
        .Field("fadeLeft", &Footprint::fadeLeft, kHidden)
        .Field("fadeTime", &Footprint::fadeTime)
        .Field("brightnessCurve", &Footprint::brightnessCurve)
        .Field("cachedTransform", &Footprint::cachedTransform, kHidden)
        .Field("printSprite", &Footprint::printSprite)
        .Field("overlaySprite", &Footprint::overlaySprite)
        .Field("leftPrint", &Footprint::leftPrint)
        .Field("leftOverlay", &Footprint::leftOverlay)
        .Field("rightPrint", &Footprint::rightPrint)
        .Field("rightOverlay", &Footprint::rightOverlay)
        .Field("colour", &Footprint::colour, kHidden)
        .Field("baseColour", &Footprint::baseColour, kHidden)
        .Field("overlayRenderer", &Footprint::overlayRenderer)
        .Field("fadingOverlay", &Footprint::fadingOverlay, kHidden)
        .Field("brightness", &Footprint::brightness, kHidden)
        .Field("list", &Footprint::list, kHidden)
        .Method<&Footprint::Awake>("Awake")
        .Method<&Footprint::Show>("Show")
        .Method<&Footprint::Reset>("Reset")
        .Method<&Footprint::Update>("Update");
}
} // namespace Game
