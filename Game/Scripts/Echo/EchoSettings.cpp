/*
 * Inverts the echo palette and describes the settings component to the managed runtime. Inverted
 * holds the rule for one colour, and InvertColours runs it over the palette fields in place, so
 * the previous palette is not kept anywhere. Register exposes the tuning values, the palette and
 * InvertColours by name, but not the static Inverted.
 */
#include "Game/Scripts/Echo/EchoSettings.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using CorvaEngine::Color;

constinit Nakri::ClassInfo EchoSettings::s_Class{Nakri::DescribeClass<EchoSettings>("", "EchoSettings")};

Color EchoSettings::Inverted(Color colour)
{
    // The comparison is exact. White stays white instead of turning black, while (1, 0, 0) passes
    // on and gives (0, 1, 1).
    if (colour.r == colour.g && colour.g == colour.b)
        return colour;
    return Color(1.0f - colour.r, 1.0f - colour.g, 1.0f - colour.b, colour.a);
}

void EchoSettings::InvertColours()
{
    // Pointers, so that each result lands in its own field. A second call turns the colours back,
    // apart from float rounding. A palette colour added to the class has to be listed here as well
    // as in Register.
    for (Color* colour : {&walkColour, &sneakColour, &redZoneColour, &whiteZoneColour, &yellowZoneColour,
                          &listenerColour, &greyColour, &blueZoneColour, &screamColour, &blackColour, &redColour})
        *colour = Inverted(*colour);
}

void EchoSettings::Register(Nakri::ImageBuilder& image)
{
    image.Class<EchoSettings>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("raySpeed", &EchoSettings::raySpeed)
        .Field("dotSize", &EchoSettings::dotSize)
        .Field("whiteZoneDotScale", &EchoSettings::whiteZoneDotScale)
        .Field("echoLifetime", &EchoSettings::echoLifetime)
        .Field("energyJitter", &EchoSettings::energyJitter)
        .Field("absorbRange", &EchoSettings::absorbRange)
        .Field("walkColour", &EchoSettings::walkColour)
        .Field("sneakColour", &EchoSettings::sneakColour)
        .Field("redZoneColour", &EchoSettings::redZoneColour)
        .Field("whiteZoneColour", &EchoSettings::whiteZoneColour)
        .Field("yellowZoneColour", &EchoSettings::yellowZoneColour)
        .Field("listenerColour", &EchoSettings::listenerColour)
        .Field("greyColour", &EchoSettings::greyColour)
        .Field("blueZoneColour", &EchoSettings::blueZoneColour)
        .Field("screamColour", &EchoSettings::screamColour)
        .Field("blackColour", &EchoSettings::blackColour)
        .Field("redColour", &EchoSettings::redColour)
        .Method<&EchoSettings::InvertColours>("InvertColours");
}
} // namespace Game
