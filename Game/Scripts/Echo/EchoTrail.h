#pragma once

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace Game
{
// One trail segment: a thin quad from where a ray's stretch began (the
// tail) to where the ray is now (the head). Every corner's z holds the game
// time it was written at, which the echo material fades by. Pooled.
class EchoTrail : public System::Object
{
    NAKRI_CLASS(EchoTrail, System::Object)

public:
    // A segment of length 0 at (x, y) along (dirX, dirY), half as wide as
    // width, written at EchoDots::now. The colour's alpha is not used: the
    // colour bytes are premultiplied by alpha, whose own byte is 255.
    void Init(float x, float y, float dirX, float dirY, float width, CorvaEngine::Color colour, float alpha);
    // Moves the head to (x, y) at EchoDots::now with the head colour of alpha.
    void SetHead(float x, float y, float alpha);

    // The uv of a trail quad's four corners: (0, 1), (1, 1), (0, 1), (1, 1).
    static Nakri::Array<CorvaEngine::Vector2>* UVTemplate();
    // Colour bytes of a colour channel or of a byte times alpha: truncated,
    // and held to 0..255 where a channel above 1 would wrap.
    static uint8_t ToByte(float value);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Vector3 tailA;
    CorvaEngine::Vector3 tailB;
    CorvaEngine::Vector3 headA;
    CorvaEngine::Vector3 headB;
    CorvaEngine::Color32 baseColour;
    CorvaEngine::Color32 tailColour;
    CorvaEngine::Color32 headColour;
    float alpha = 0.0f;
    CorvaEngine::Vector2 direction;
    float width = 0.0f;
    CorvaEngine::Vector2 offset;

private:
    // Corner A = (x + offset.y, y - offset.x), corner B = (x - offset.y,
    // y + offset.x).
    void Corners(float x, float y, float z, CorvaEngine::Vector3* a, CorvaEngine::Vector3* b) const;
    CorvaEngine::Color32 Premultiplied(float value) const;
};
} // namespace Game
