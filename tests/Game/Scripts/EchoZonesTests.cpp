/*
 * Checks the echo scene's colour settings, its sound zones and the class metadata of the game
 * scripts image. The zone tests call through the static ISoundZone functions on plain objects,
 * then put zones into the level's grid and launch rays to see which flags and which zone a ray
 * picks up. The image test needs no scene: it finds the loaded image by name and compares its
 * classes with the static ones.
 */
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/ObjectPool.h"
#include "Game/Scripts/Echo/RunningAverage.h"
#include "Game/Scripts/Echo/SharedPools.h"
#include "Game/Scripts/Echo/SoundZone.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Game/Scripts/Levels/Layers.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Levels/SmallComponents.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/Image.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <gtest/gtest.h>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Rect;
using CorvaEngine::Vector2;

class EchoZonesTest : public EchoSceneTest
{
protected:
    EchoZonesTest()
    {
        // The scene is built and run for one frame before a test body starts, so the tests find
        // settings and level ready to use.
        MakeEchoScene();
        Frame();
    }
    static bool Enabled(CorvaEngine::Behaviour* behaviour)
    {
        bool enabled = false;
        Guarded([&] { enabled = behaviour->get_enabled(); });
        return enabled;
    }
};

TEST_F(EchoZonesTest, InvertingTheColoursKeepsTheGreysAndComplementsTheRest)
{
    // Three different channels and an alpha below 1: (0.25, 0.5, 1) must become (0.75, 0.5, 0)
    // while alpha stays 0.75.
    settings->listenerColour = Color(0.25f, 0.5f, 1.0f, 0.75f);
    Guarded([&] { settings->InvertColours(); });
    // Apart from the listener, the rows start from the component's defaults. Colours with equal
    // channels stay as they are, and the others become 1 minus each channel: yellow is (1,
    // 235/255, 4/255), so red ends at 0 and green at 20/255.
    const struct Case
    {
        const char* name;
        Color Game::EchoSettings::*field;
        Color expected;
    } cases[] = {
        {"walk", &Game::EchoSettings::walkColour, Color::white()},
        {"sneak", &Game::EchoSettings::sneakColour, Color(0.5f, 0.5f, 0.5f, 0.5f)},
        {"red zone", &Game::EchoSettings::redZoneColour, Color::cyan()},
        {"white zone", &Game::EchoSettings::whiteZoneColour, Color::white()},
        {"yellow zone", &Game::EchoSettings::yellowZoneColour,
         Color(0.0f, 1.0f - 235.0f / 255.0f, 1.0f - 4.0f / 255.0f)},
        {"listener", &Game::EchoSettings::listenerColour, Color(0.75f, 0.5f, 0.0f, 0.75f)},
        {"grey", &Game::EchoSettings::greyColour, Color::gray()},
        {"blue zone", &Game::EchoSettings::blueZoneColour, Color(1.0f, 1.0f, 0.0f)},
        {"scream", &Game::EchoSettings::screamColour, Color::cyan()},
        {"black", &Game::EchoSettings::blackColour, Color::black()},
        {"red", &Game::EchoSettings::redColour, Color::cyan()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings->*c.field, c.expected) << c.name;
    // The scene defaults, once more for the record.
    auto* fresh = Add<Game::EchoSettings>(NewObject("Fresh"));
    EXPECT_EQ(fresh->raySpeed, 45.0f);
    EXPECT_EQ(fresh->dotSize, 0.5f);
    EXPECT_EQ(fresh->echoLifetime, 1.0f);
    EXPECT_EQ(fresh->energyJitter, 0.1f);
    EXPECT_EQ(fresh->absorbRange, 10.0f);
    // A component added after the inversion still has plain yellow, so inverting changed the one
    // settings object and not the defaults.
    EXPECT_EQ(fresh->yellowZoneColour, Color::yellow());
}

TEST_F(EchoZonesTest, SwitchingAWhiteZoneOffKeepsItEnabledAndABlueZoneOffDisablesIt)
{
    auto* white = Add<Game::WhiteZone>(NewObject("Exit"));
    auto* blue = Add<Game::BlueZone>(NewObject("Slow"));
    auto* hazard = Add<Game::HazardArea>(NewObject("Kill"));
    const struct Case
    {
        System::Object* zone;
        int32_t flags;
    } cases[] = {{white, 1}, {blue, 8}, {hazard, 2}};
    for (const Case& c : cases)
        Guarded(
            [&]
            {
                // The call takes a plain object and must find the zone's own method through the
                // interface, giving the separate bits 1, 8 and 2.
                EXPECT_EQ(Game::ISoundZone::ZoneFlagsOf(c.zone), c.flags);
                EXPECT_TRUE(Game::ISoundZone::IsZoneActive(c.zone));
            });
    Guarded(
        [&]
        {
            white->SetActive(false);
            blue->SetActive(false);
            hazard->set_on(false);
            EXPECT_FALSE(Game::ISoundZone::IsZoneActive(white));
            EXPECT_FALSE(Game::ISoundZone::IsZoneActive(blue));
            EXPECT_FALSE(Game::ISoundZone::IsZoneActive(hazard));
        });
    // All three zones answered inactive above, yet only the blue one lost its enabled flag. The
    // enabled flag therefore cannot stand in for IsZoneActive.
    EXPECT_TRUE(Enabled(white));
    EXPECT_FALSE(Enabled(blue));
    EXPECT_TRUE(Enabled(hazard));
    Guarded([&] { blue->SetActive(true); });
    EXPECT_TRUE(Enabled(blue));
    // A null zone must raise the managed exception, which RaisedBy hands back for its class name
    // to be compared.
    EXPECT_EQ(ClassName(RaisedBy([] { Game::ISoundZone::ZoneFlagsOf(nullptr); })), "System.NullReferenceException");
}

TEST_F(EchoZonesTest, AZoneWhoseMethodHasNoTypedEntryIsCalledThroughItsInvoker)
{
    auto* zone = Add<InvokedZone>(NewObject("Invoked"));
    // Two different values show that the result is read from the zone on each call and is not a
    // constant or a remembered answer.
    for (int32_t flags : {4, 16})
    {
        zone->flags = flags;
        Guarded([&] { EXPECT_EQ(Game::ISoundZone::ZoneFlagsOf(zone), flags); });
    }
}

TEST_F(EchoZonesTest, ARayCountsOnlyZonesThatAreOnAndHoldIt)
{
    auto* hazard = Add<Game::HazardArea>(NewObject("Kill"));
    auto* blue = Add<Game::BlueZone>(NewObject("Slow"));
    Guarded(
        [&]
        {
            // The hazard covers x from -1 to 1 and the blue zone x from 0.5 to 2.5, so the two
            // overlap between 0.5 and 1. Both cover y from -1 to 1.
            level->zoneGrid->Add(Game::SoundZoneEntry::New(Rect(-1.0f, -1.0f, 2.0f, 2.0f), hazard));
            level->zoneGrid->Add(Game::SoundZoneEntry::New(Rect(0.5f, -1.0f, 2.0f, 2.0f), blue));
        });
    const struct Case
    {
        bool hazardOn;
        Vector2 at;
        int32_t flags;
        // The flags of the matching zones are combined, but one zone is kept. At x 0.75 both
        // match: the flags are 2 | 8 = 10 and the zone is blue, the entry added second.
        System::Object* zone;
    } cases[] = {
        {true, Vector2(0.0f, 0.0f), 2, hazard},
        {true, Vector2(0.75f, 0.0f), 2 | 8, blue},
        {false, Vector2(0.0f, 0.0f), 0, nullptr},
        {false, Vector2(0.75f, 0.0f), 8, blue},
        // Right and top edges are outside.
        {true, Vector2(1.0f, 0.0f), 8, blue},
        {true, Vector2(2.5f, 0.0f), 0, nullptr},
    };
    for (const Case& c : cases)
    {
        // Only the hazard is switched; the blue zone stays on throughout, so its bit depends on
        // the position alone.
        hazard->on = c.hazardOn;
        Game::SoundRay* ray = Launch(c.at, Vector2(0.0f, 1.0f));
        EXPECT_EQ(ray->zoneFlags, c.flags) << c.at.x << " on " << c.hazardOn;
        EXPECT_EQ(ray->zone, c.zone) << c.at.x << " on " << c.hazardOn;
        // Takes the ray away before the next row launches its own, so the rows do not build on one
        // another.
        Guarded([&] { level->ClearRays(); });
    }
}
} // namespace
} // namespace GameScriptsTests

namespace GameScriptsTests
{
namespace
{
// Returns null when no loaded image has the name, so the caller has to check before looking up
// classes.
const Nakri::Image* GameImage()
{
    for (const Nakri::Image* image : Nakri::GetLoadedImages())
        if (image->GetName() == kGameScriptsImageName)
            return image;
    return nullptr;
}

TEST(GameScriptsImage, NamesTheEchoClassesWithTheirInterfacesAndBases)
{
    const Nakri::Image* image = GameImage();
    ASSERT_NE(image, nullptr);
    const struct Case
    {
        const char* name;
        const Nakri::ClassInfo* klass;
        // A base class or an interface the class must derive from or implement; null leaves that
        // check out for the row.
        const Nakri::ClassInfo* kindOf;
    } cases[] = {
        {"SoundRay", Game::SoundRay::StaticClass(), nullptr},
        {"EchoTrail", Game::EchoTrail::StaticClass(), nullptr},
        {"EchoDots", Game::EchoDots::StaticClass(), CorvaEngine::MonoBehaviour::StaticClass()},
        {"QuadBatch", Game::QuadBatch::StaticClass(), CorvaEngine::MonoBehaviour::StaticClass()},
        {"DotQuadBatch", Game::DotQuadBatch::StaticClass(), Game::QuadBatch::StaticClass()},
        {"EchoSettings", Game::EchoSettings::StaticClass(), CorvaEngine::MonoBehaviour::StaticClass()},
        {"LevelManager", Game::LevelManager::StaticClass(), CorvaEngine::MonoBehaviour::StaticClass()},
        {"ZoneGrid", Game::ZoneGrid::StaticClass(), nullptr},
        {"SoundZoneEntry", Game::SoundZoneEntry::StaticClass(), nullptr},
        {"WhiteZone", Game::WhiteZone::StaticClass(), Game::ISoundZone::StaticClass()},
        {"BlueZone", Game::BlueZone::StaticClass(), Game::ISoundZone::StaticClass()},
        {"HazardArea", Game::HazardArea::StaticClass(), Game::ISoundZone::StaticClass()},
        {"CollectibleArea", Game::CollectibleArea::StaticClass(), CorvaEngine::MonoBehaviour::StaticClass()},
        {"ISoundZone", Game::ISoundZone::StaticClass(), nullptr},
        {"ISwitchable", Game::ISwitchable::StaticClass(), nullptr},
        {"ZoneFlags", Nakri::ClassOf<Game::ZoneFlags>::Get(), nullptr},
        {"GamePool`1", Game::GamePoolDefinition::StaticClass(), nullptr},
        {"ObjectPool", Game::ObjectPool::StaticClass(), CorvaEngine::MonoBehaviour::StaticClass()},
        {"RunningAverage", Game::RunningAverage::StaticClass(), nullptr},
        {"SharedPools", Game::SharedPools::StaticClass(), nullptr},
        {"Layers", Game::Layers::StaticClass(), nullptr},
        {"PathMover", Game::PathMover::StaticClass(), CorvaEngine::MonoBehaviour::StaticClass()},
        {"Mover", Game::Mover::StaticClass(), CorvaEngine::MonoBehaviour::StaticClass()},
        {"FollowPosition", Game::FollowPosition::StaticClass(), CorvaEngine::MonoBehaviour::StaticClass()},
        {"SmoothFollow", Game::SmoothFollow::StaticClass(), CorvaEngine::MonoBehaviour::StaticClass()},
        {"DebugDraw", Game::DebugDraw::StaticClass(), nullptr},
    };
    for (const Case& c : cases)
    {
        // Pointers are compared, so the name must lead to the very ClassInfo that the C++ type
        // uses, not to an equal copy.
        EXPECT_EQ(image->FindClass("", c.name), c.klass) << c.name;
        if (c.kindOf != nullptr)
        {
            EXPECT_TRUE(c.klass->IsSubclassOf(c.kindOf, true)) << c.name;
        }
    }
    // The table above lists the generic definition; an instantiation such as the pool of SoundRay
    // must point back to that same definition.
    EXPECT_EQ(Game::GamePool<Game::SoundRay>::StaticClass()->GetGenericDefinition(),
              Game::GamePoolDefinition::StaticClass());
    // The serialized order of the settings' fields.
    const std::vector<const Nakri::FieldInfo*>& fields = Game::EchoSettings::StaticClass()->GetFields();
    // An ASSERT, because the lines below index up to 16 and would read past the end of a shorter
    // list.
    ASSERT_EQ(fields.size(), 17u);
    EXPECT_STREQ(fields[0]->GetName(), "raySpeed");
    EXPECT_STREQ(fields[6]->GetName(), "walkColour");
    EXPECT_STREQ(fields[16]->GetName(), "redColour");
}
} // namespace
} // namespace GameScriptsTests
