/*
 * Blends a zone's own footstep sounds in as the player walks into it. Each frame Update tests the
 * player's position against the outer rectangle and writes a weight to the player, rising from the
 * outer edge to full inside the inner rectangle. Zones share the player's fields: the count tells
 * how many the player is in, and each zone's inside flag makes sure it is counted once.
 */
#include "Game/Scripts/Player/FootstepZone.h"

#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Gizmos.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using CorvaEngine::Mathf;
using CorvaEngine::Rect;
using CorvaEngine::Vector2;

constinit Nakri::ClassInfo FootstepZone::s_Class{Nakri::DescribeClass<FootstepZone>("", "FootstepZone")};

namespace
{
// Along one axis: rising across the band between the outer and the inner
// edges on either side, 1 between the inner edges.
float AxisWeight(float v, float outerMin, float innerMin, float innerMax, float outerMax)
{
    // With outerMin 0 and innerMin 2, a value of 0.5 gives 0.25.
    if (v < innerMin)
        return Mathf::InverseLerp(outerMin, innerMin, v);
    // The outer edge is passed first so that the weight falls on the way out: with innerMax 8 and
    // outerMax 10, a value of 9 gives 0.5.
    if (v > innerMax)
        return Mathf::InverseLerp(outerMax, innerMax, v);
    return 1.0f;
}
} // namespace

void FootstepZone::Update()
{
    PlayerController* player = PlayerController::Of(levelManager->game.operator->());
    const CorvaEngine::Vector3 at = player->get_transform()->get_position();
    const Vector2 p(at.x, at.y);
    if (outerRect.Contains(p))
    {
        // Done once on entry. The clips of the zone entered last replace those of an earlier one.
        if (!inside)
        {
            inside = true;
            player->zoneStepWeight = 0.0f;
            player->zoneLeftStepClips = firstClips;
            player->zoneRightStepClips = secondClips;
            player->footstepZoneCount += 1;
        }
        player->zoneStepWeight = Weight(p) * multiplier;
    }
    else if (inside)
    {
        player->footstepZoneCount -= 1;
        // Leaving one of two overlapping zones takes the count from 2 to 1 and keeps the weight
        // for the other; only leaving the last one silences it.
        if (player->footstepZoneCount == 0)
            player->zoneStepWeight = 0.0f;
        inside = false;
    }
}

// Expects the inner rectangle to lie within the outer one. The axes multiply, so halfway through
// the band on one side gives 0.5, and halfway on both, near a corner, 0.25.
float FootstepZone::Weight(Vector2 point) const
{
    const float x =
        AxisWeight(point.x, outerRect.get_xMin(), innerRect.get_xMin(), innerRect.get_xMax(), outerRect.get_xMax());
    const float y =
        AxisWeight(point.y, outerRect.get_yMin(), innerRect.get_yMin(), innerRect.get_yMax(), outerRect.get_yMax());
    return x * y;
}

// The rectangles are drawn where they stand, without the zone's transform, since Update compares
// them with the player's world position.
void FootstepZone::OnDrawGizmos()
{
    CorvaEngine::Gizmos::set_color(CorvaEngine::Color::gray());
    for (const Rect& r : {innerRect, outerRect})
        CorvaEngine::Gizmos::DrawWireCube(CorvaEngine::Vector3(r.get_center().x, r.get_center().y, 0.0f),
                                          CorvaEngine::Vector3(r.width, r.height, 0.0f));
}

void FootstepZone::Register(Nakri::ImageBuilder& image)
{
    image.Class<FootstepZone>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("levelManager", &FootstepZone::levelManager)
        .Field("innerRect", &FootstepZone::innerRect)
        .Field("outerRect", &FootstepZone::outerRect)
        .Field("multiplier", &FootstepZone::multiplier)
        .Field("firstClips", &FootstepZone::firstClips)
        .Field("secondClips", &FootstepZone::secondClips)
        .Field("inside", &FootstepZone::inside)
        .Method<&FootstepZone::Update>("Update")
        .Method<&FootstepZone::OnDrawGizmos>("OnDrawGizmos");
}
} // namespace Game
