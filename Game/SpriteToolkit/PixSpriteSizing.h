#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
enum class PixSpriteSizingMode : int32_t
{
    Explicit = 0,
    PixelsPerMeter = 1,
};

// How atlas pixels relate to world units.
class PixSpriteSizing : public System::Object
{
    NAKRI_CLASS(PixSpriteSizing, System::Object)

public:
    static PixSpriteSizing* ForPixelsPerMeter(float value);
    // Unit pixels: one pixel per metre; otherwise the reference camera's
    // orthographic size and screen height; the other values stay.
    void SetFromLegacy(bool unitPixels, float legacyOrthoSize, float height);

    static void Register(Nakri::ImageBuilder& image);

    PixSpriteSizingMode mode = PixSpriteSizingMode::PixelsPerMeter;
    float orthoSize = 10.0f;
    float pixelsPerMeter = 100.0f;
    float referenceWidth = 960.0f;
    float referenceHeight = 640.0f;
};
} // namespace PixToolkit

NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixSpriteSizingMode);
