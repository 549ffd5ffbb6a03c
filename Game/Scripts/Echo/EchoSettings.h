#pragma once

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"

namespace Game
{
// The scene's tuning of the echoes: ray speed, dot size and lifetime, the
// absorb range and the colour palette. One per game scene.
class EchoSettings : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(EchoSettings, CorvaEngine::MonoBehaviour)

public:
    // Every palette colour that is not a grey becomes its complement, alpha
    // kept: the palette of the hard mode.
    void InvertColours();
    // The game's colour inversion: a grey (red, green and blue equal) stays,
    // any other colour becomes (1 - r, 1 - g, 1 - b) with its alpha.
    static CorvaEngine::Color Inverted(CorvaEngine::Color colour);

    static void Register(Nakri::ImageBuilder& image);

    // Units per second of pulse rays; also the speed of sound of shouts.
    float raySpeed = 45.0f;
    // Dot half-size of pulses.
    float dotSize = 0.5f;
    float whiteZoneDotScale = 1.0f;
    // Seconds a dot or trail stays visible.
    float echoLifetime = 1.0f;
    // Random extra energy of pulse rays, as a fraction.
    float energyJitter = 0.1f;
    // Cap of the distance at which an absorber takes a ray.
    float absorbRange = 10.0f;
    CorvaEngine::Color walkColour = CorvaEngine::Color::white();
    CorvaEngine::Color sneakColour = CorvaEngine::Color(0.5f, 0.5f, 0.5f, 0.5f);
    CorvaEngine::Color redZoneColour = CorvaEngine::Color::red();
    CorvaEngine::Color whiteZoneColour = CorvaEngine::Color::white();
    CorvaEngine::Color yellowZoneColour = CorvaEngine::Color::yellow();
    CorvaEngine::Color listenerColour = CorvaEngine::Color::red();
    CorvaEngine::Color greyColour = CorvaEngine::Color::gray();
    CorvaEngine::Color blueZoneColour = CorvaEngine::Color::blue();
    CorvaEngine::Color screamColour = CorvaEngine::Color::red();
    CorvaEngine::Color blackColour = CorvaEngine::Color::black();
    CorvaEngine::Color redColour = CorvaEngine::Color::red();
};
} // namespace Game
