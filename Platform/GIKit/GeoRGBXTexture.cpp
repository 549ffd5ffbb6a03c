/*
 * Reads two 32-bit sizes, then the texels through ReadBytesGrowing; the old contents are dropped
 * first and the fields set only after every byte has arrived, so a failed load leaves it empty.
 */
#include "Platform/GIKit/GeoRGBXTexture.h"

namespace Geo
{
bool GeoRGBXTexture::Load(IGeoStream& stream)
{
    GeoFree(m_Texels);
    m_Texels = nullptr;
    m_Width = 0;
    m_Height = 0;
    int32_t size[2];
    if (stream.Read(size, sizeof(size), 1) != 1 || size[0] <= 0 || size[1] <= 0)
        return false;
    const uint64_t bytes = uint64_t(size[0]) * uint64_t(size[1]) * 4;
    uint8_t* texels = static_cast<uint8_t*>(ReadBytesGrowing(stream, bytes, "GeoRGBXTexture"));
    if (texels == nullptr)
        return false;
    m_Texels = texels;
    m_Width = size[0];
    m_Height = size[1];
    return true;
}
} // namespace Geo
