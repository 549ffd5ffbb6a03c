/*
 * Counts a strip's usable triangles so that the list output can be grown to fit, and leaves the
 * writing to DestripifyInto, which applies the same test for equal indices.
 */
#include "Runtime/Graphics/Mesh/TriangleStrip.h"

size_t CountTrianglesInStrip(const uint16_t* strip, size_t count)
{
    size_t triangles = 0;
    // Written without count - 2, which would wrap for counts below 2.
    for (size_t j = 0; j + 2 < count; ++j)
    {
        const uint16_t a = strip[j];
        const uint16_t b = strip[j + 1];
        const uint16_t c = strip[j + 2];
        triangles += (a != b && a != c && b != c) ? 1 : 0;
    }
    return triangles;
}

void Destripify(const uint16_t* strip, size_t count, uint16_t* out)
{
    DestripifyInto(strip, count, out);
}

void Destripify(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& out)
{
    const size_t triangles = CountTrianglesInStrip(strip, count);
    if (triangles == 0)
        return;
    const size_t at = out.size();
    out.resize(at + triangles * 3, 0u);
    DestripifyInto(strip, count, out.data() + at);
}
