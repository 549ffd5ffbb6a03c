#pragma once

#include "Platform/GIKit/GeoCore.h"

#include <cstdint>

namespace Geo
{
// A system's 8-bit RGBX texture (the kit's own file: width, height as
// 32-bit values, then width × height texels of 4 bytes, R G B X).
class GeoRGBXTexture
{
public:
    GeoRGBXTexture() = default;
    GeoRGBXTexture(const GeoRGBXTexture&) = delete;
    GeoRGBXTexture& operator=(const GeoRGBXTexture&) = delete;
    ~GeoRGBXTexture() { GeoFree(m_Texels); }

    static GeoRGBXTexture* Create() { return GeoNew<GeoRGBXTexture>("GeoRGBXTexture"); }
    void Release() { GeoDelete(this); }

    // Replaces the contents from the stream; false (and empty) when the
    // data is short or its sizes are not positive.
    bool Load(IGeoStream& stream);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    // Texel (x, y) at GetTexels() + 4 * (y * width + x).
    const uint8_t* GetTexels() const { return m_Texels; }

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint8_t* m_Texels = nullptr;
};
} // namespace Geo
