/*
 * Rebuilds the blue channel of a packed normal map pixel by pixel, in place, from the unit length
 * of a normal.
 */
#include "Runtime/Graphics/Image/UnpackNormalMap.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>

// Must run once per image: a second pass would read the opaque alpha as x = 1, setting red to 255
// and blue to 0.
void UnpackNormalMapToRGB(const ImageReference& image)
{
    if (image.GetImageData() == nullptr)
        return;
    if (image.GetRowBytes() < 0)
    {
        LogReport(kLogModeError, "UnpackNormalMapToRGB: an image whose rows run backwards is not unpacked");
        return;
    }
    for (int32_t row = 0; row < image.GetHeight(); ++row)
    {
        uint8_t* pixel = image.GetRowPtr(row);
        for (int32_t column = 0; column < image.GetWidth(); ++column, pixel += 4)
        {
            const uint8_t a = pixel[3];
            const uint8_t g = pixel[1];
            const float x = float(a) / 255.0f * 2.0f - 1.0f;
            const float y = float(g) / 255.0f * 2.0f - 1.0f;
            const float z = std::sqrt(1.0f - x * x - y * y) * 255.0f;
            uint8_t blue = 0;
            // NaN fails this test: x and y longer than one unit give a negative root, and blue
            // stays 0. With both at 128, z is about 254.996 and truncates to 254.
            if (z == z)
                blue = z > 255.0f ? uint8_t(255) : uint8_t(int32_t(z));
            pixel[0] = a;
            pixel[2] = blue;
            pixel[3] = 255;
        }
    }
}
