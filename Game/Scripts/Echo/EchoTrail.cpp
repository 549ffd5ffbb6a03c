/*
 * Computes the corners and colours of one trail quad, which QuadBatch::WriteTrail copies into its
 * arrays. Init fixes the direction, side offset and base colour and puts head and tail on the same
 * spot. SetHead then moves the head alone, reusing that offset and base colour, so Init has to
 * come first.
 */
#include "Game/Scripts/Echo/EchoTrail.h"

#include "Game/Scripts/Echo/EchoDots.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cmath>

namespace Game
{
using CorvaEngine::Color32;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo EchoTrail::s_Class{Nakri::DescribeClass<EchoTrail>("", "EchoTrail")};

uint8_t EchoTrail::ToByte(float value)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0 and never
    // reaches the conversion below.
    if (!(value > 0.0f))
        return 0;
    return value < 255.0f ? uint8_t(value) : 255;
}

Nakri::Array<Vector2>* EchoTrail::UVTemplate()
{
    // Made on the first call and shared by all callers after it, so its contents must not be
    // changed.
    static Nakri::Array<Vector2>* const uvs = []
    {
        auto* made = Nakri::NewArrayOrRaise<Vector2>(4);
        // In the order tail A, tail B, head A, head B: u runs from 0 to 1 across the trail, while
        // v stays 1 along its length.
        const Vector2 corners[] = {Vector2(0.0f, 1.0f), Vector2(1.0f, 1.0f), Vector2(0.0f, 1.0f), Vector2(1.0f, 1.0f)};
        for (int32_t i = 0; i < 4; ++i)
            made->GetData()[i] = corners[i];
        return made;
    }();
    return uvs;
}

// Turns the offset a quarter turn each way to get the two sides. Direction (1, 0) with width 2
// gives offset (2, 0), so A is (x, y - 2), B is (x, y + 2) and the trail is 4 across.
void EchoTrail::Corners(float x, float y, float z, Vector3* a, Vector3* b) const
{
    *a = Vector3(x + offset.y, y - offset.x, z);
    *b = Vector3(x - offset.y, y + offset.x, z);
}

Color32 EchoTrail::Premultiplied(float value) const
{
    return Color32(ToByte(float(baseColour.r) * value), ToByte(float(baseColour.g) * value),
                   ToByte(float(baseColour.b) * value), 255);
}

void EchoTrail::Init(float x, float y, float dirX, float dirY, float width_, CorvaEngine::Color colour, float alpha_)
{
    alpha = alpha_;
    baseColour = Color32(ToByte(colour.r * 255.0f), ToByte(colour.g * 255.0f), ToByte(colour.b * 255.0f), 255);
    // Premultiplied reads baseColour, which therefore has to be set first.
    tailColour = Premultiplied(alpha_);
    headColour = tailColour;
    width = width_;
    // Normalized, so that the length of the given direction does not change the trail's width.
    direction = Vector2(dirX, dirY).get_normalized();
    offset = direction * width_;
    Corners(x, y, EchoDots::now, &tailA, &tailB);
    headA = tailA;
    headB = tailB;
}

void EchoTrail::SetHead(float x, float y, float alpha_)
{
    // The tail keeps the time and colour it got in Init, so the two ends of the quad can differ in
    // both.
    Corners(x, y, EchoDots::now, &headA, &headB);
    alpha = alpha_;
    headColour = Premultiplied(alpha_);
}

void EchoTrail::Register(Nakri::ImageBuilder& image)
{
    image.Class<EchoTrail>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("tailA", &EchoTrail::tailA)
        .Field("tailB", &EchoTrail::tailB)
        .Field("headA", &EchoTrail::headA)
        .Field("headB", &EchoTrail::headB)
        .Field("baseColour", &EchoTrail::baseColour)
        .Field("tailColour", &EchoTrail::tailColour)
        .Field("headColour", &EchoTrail::headColour)
        .Field("alpha", &EchoTrail::alpha)
        .Field("direction", &EchoTrail::direction)
        .Field("width", &EchoTrail::width)
        .Field("offset", &EchoTrail::offset)
        .Method<&EchoTrail::Init>("Init")
        .Method<&EchoTrail::SetHead>("SetHead");
}
} // namespace Game
