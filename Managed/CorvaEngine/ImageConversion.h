#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
class Texture2D;

// Encoded images into textures.
class ImageConversion : public System::Object
{
    NAKRI_CLASS(ImageConversion, System::Object)

public:
    static void Register(Nakri::ImageBuilder& image);

    // Decodes PNG or JPEG bytes into the texture, resizing it; whether it
    // worked.
    static bool LoadImage(Texture2D* texture, Nakri::Array<uint8_t>* data, bool markNonReadable);
    static bool LoadImage(Texture2D* texture, Nakri::Array<uint8_t>* data) { return LoadImage(texture, data, false); }
};
} // namespace CorvaEngine
