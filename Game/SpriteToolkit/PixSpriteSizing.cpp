/*
 * Builds and fills the sizing settings and registers them together with their mode enum. The mode
 * says which values count, so both setters write it along with the values that belong to it.
 */
#include "Game/SpriteToolkit/PixSpriteSizing.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

// Stands outside PixToolkit because a Nakri template cannot be specialised from within an
// unrelated namespace.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixSpriteSizingMode>::s_Class{
    Nakri::DescribeEnum<PixToolkit::PixSpriteSizingMode>("", "PixSpriteSizingMode")};

namespace PixToolkit
{
constinit Nakri::ClassInfo PixSpriteSizing::s_Class{Nakri::DescribeClass<PixSpriteSizing>("", "PixSpriteSizing")};

PixSpriteSizing* PixSpriteSizing::ForPixelsPerMeter(float value)
{
    auto* sizing = static_cast<PixSpriteSizing*>(StaticClass()->New());
    if (sizing == nullptr)
        Nakri::Raise(nullptr);
    sizing->mode = PixSpriteSizingMode::PixelsPerMeter;
    sizing->pixelsPerMeter = value;
    return sizing;
}

// (true, 5, 320) gives PixelsPerMeter with 1 and ignores the 5 and 320. (false, 5, 320) gives
// Explicit with orthoSize 5 and referenceHeight 320, and leaves pixelsPerMeter at its old value.
void PixSpriteSizing::SetFromLegacy(bool unitPixels, float legacyOrthoSize, float height)
{
    if (unitPixels)
    {
        mode = PixSpriteSizingMode::PixelsPerMeter;
        pixelsPerMeter = 1.0f;
        return;
    }
    mode = PixSpriteSizingMode::Explicit;
    orthoSize = legacyOrthoSize;
    referenceHeight = height;
}

void PixSpriteSizing::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixSpriteSizingMode>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PixSpriteSizing>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("mode", &PixSpriteSizing::mode)
        .Field("orthoSize", &PixSpriteSizing::orthoSize)
        .Field("pixelsPerMeter", &PixSpriteSizing::pixelsPerMeter)
        .Field("referenceWidth", &PixSpriteSizing::referenceWidth)
        .Field("referenceHeight", &PixSpriteSizing::referenceHeight);
}
} // namespace PixToolkit
