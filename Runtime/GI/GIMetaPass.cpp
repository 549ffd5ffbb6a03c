#include "Runtime/GI/GIMetaPass.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstring>
#include <utility>

void ConvertGIMetaARGBToRGBA(uint32_t* texels, int64_t count)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(texels);
    for (int64_t i = 0; i < count; ++i, bytes += 4)
    {
        const uint8_t a = bytes[0];
        bytes[0] = bytes[1];
        bytes[1] = bytes[2];
        bytes[2] = bytes[3];
        bytes[3] = a;
    }
}

// One pass from source into destination.
static void DilateGIMetaPass(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             const uint32_t* chartMap)
{
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            const uint8_t* texel = source + at * 4;
            if (texel[3] != 0)
            {
                std::memcpy(destination + at * 4, texel, 4);
                continue;
            }
            float sum[3] = {0, 0, 0};
            float alphaSum = 0;
            float count = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
            {
                const int32_t ny = y + dy;
                if (ny < 0 || ny >= height)
                    continue;
                for (int32_t dx = -1; dx <= 1; ++dx)
                {
                    const int32_t nx = x + dx;
                    if ((dx == 0 && dy == 0) || nx < 0 || nx >= width)
                        continue;
                    const size_t n = size_t(ny) * size_t(width) + size_t(nx);
                    const uint8_t* neighbour = source + n * 4;
                    if (neighbour[3] == 0 || (chartMap != nullptr && chartMap[n] != chartMap[at]))
                        continue;
                    const float alpha = float(neighbour[3]) / 255.0f;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += float(neighbour[c]) / 255.0f * alpha;
                    alphaSum += alpha;
                    count += 1.0f;
                }
            }
            if (count <= 0.5f)
                continue;
            uint8_t* out = destination + at * 4;
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(sum[c] / alphaSum * 255.0f);
            out[3] = uint8_t(alphaSum / count * 255.0f);
        }
    }
}

bool DilateAndDownsampleGIImage(const uint32_t* image, int32_t width, int32_t height, int32_t downsampleSteps,
                                int32_t dilationPasses, const uint32_t* chartMap, uint32_t* output)
{
    if (width <= 0 || height <= 0 || downsampleSteps < 0 || downsampleSteps > 30 || (width >> downsampleSteps) <= 0 ||
        (height >> downsampleSteps) <= 0)
        return false;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // Small images stay off the heap.
    alignas(16) uint8_t local[2000];
    const bool onStack = bytes * 2 + 32 < sizeof(local);
    uint8_t* a = onStack ? local : static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    uint8_t* b = onStack ? local + ((bytes + 15) & ~size_t(15))
                         : static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    std::memcpy(a, image, bytes);
    std::memset(b, 0, bytes);
    for (int32_t pass = 0; pass < dilationPasses; ++pass)
    {
        DilateGIMetaPass(a, b, width, height, chartMap);
        std::swap(a, b);
    }
    int32_t w = width;
    int32_t h = height;
    for (int32_t step = 0; step < downsampleSteps; ++step)
    {
        const int32_t halfW = w / 2;
        const int32_t halfH = h / 2;
        for (int32_t y = 0; y < halfH; ++y)
        {
            for (int32_t x = 0; x < halfW; ++x)
            {
                const uint8_t* t0 = a + (size_t(2 * y) * size_t(w) + size_t(2 * x)) * 4;
                const uint8_t* t1 = t0 + size_t(w) * 4;
                uint8_t* out = b + (size_t(y) * size_t(halfW) + size_t(x)) * 4;
                for (int c = 0; c < 4; ++c)
                    out[c] = uint8_t((uint32_t(t0[c]) + t0[c + 4] + t1[c] + t1[c + 4]) >> 2);
            }
        }
        std::swap(a, b);
        w = halfW;
        h = halfH;
    }
    std::memcpy(output, a, size_t(w) * size_t(h) * 4);
    if (!onStack)
    {
        CORVA_FREE(kMemTempAlloc, a);
        CORVA_FREE(kMemTempAlloc, b);
    }
    return true;
}
