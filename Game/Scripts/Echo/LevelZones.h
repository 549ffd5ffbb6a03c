#pragma once

// The level's simple zone components that the level builder places: the
// exits (WhiteZone), the slow areas (BlueZone), the kill areas (HazardArea),
// all sound zones, and the area of the level's collectible.

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Rect.h"

#include <cstdint>

namespace Game
{
class PlayerController;

// An exit: rays inside keep their energy and bounce on in the white-zone
// colour. Zone flag 1.
class WhiteZone : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(WhiteZone, CorvaEngine::MonoBehaviour)

public:
    bool IsZoneActive() { return active; }
    // Only the flag: the component stays enabled.
    void SetActive(bool value) { active = value; }
    int32_t ZoneFlags() { return 1; }

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Rect area;
    bool active = true;
};

// A slow area. Zone flag 8.
class BlueZone : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(BlueZone, CorvaEngine::MonoBehaviour)

public:
    bool IsZoneActive() { return active; }
    // The flag and the component's enabled state.
    void SetActive(bool value);
    int32_t ZoneFlags() { return 8; }

    static void Register(Nakri::ImageBuilder& image);

    bool active = true;
    CorvaEngine::Rect area;
};

// A kill area that the level can switch; it counts for rays only while on.
// Zone flag 2.
class HazardArea : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(HazardArea, CorvaEngine::MonoBehaviour)

public:
    bool get_on() { return on; }
    void set_on(bool value) { on = value; }
    bool IsZoneActive() { return on; }
    int32_t ZoneFlags() { return 2; }

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Rect rect;
    bool on = true;
};

// The area of the level's collectible, which the player's area check tests.
class CollectibleArea : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(CollectibleArea, CorvaEngine::MonoBehaviour)

public:
    // The player stands in the area: the game controller decides what the
    // collectible gives.
    void Trigger(PlayerController* player);
    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Rect rect;
};
} // namespace Game
