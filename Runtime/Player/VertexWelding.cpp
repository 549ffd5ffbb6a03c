#include "Runtime/Player/VertexWelding.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
constexpr size_t kMaxWeldVertices = 65536;
constexpr float kAttributeTolerance = 1e-6f;

// Over the bit patterns without the sign bit (which the sums leave in bit
// 31 alone), so that 0.0 and -0.0 share a bucket.
uint32_t PositionBucket(const Vector3f& p, uint32_t mask)
{
    const uint32_t x = std::bit_cast<uint32_t>(p.x);
    const uint32_t y = std::bit_cast<uint32_t>(p.y);
    const uint32_t z = std::bit_cast<uint32_t>(p.z);
    const uint32_t h = (x + 11u * y - 17u * z) & 0x7FFFFFFFu;
    return (h ^ (h >> 12) ^ (h >> 22)) & mask;
}

bool AttributesMatch(const WeldVertexAttributes& a, const WeldVertexAttributes& b)
{
    for (int k = 0; k < 4; ++k)
        if (!(std::fabs(a.values[k] - b.values[k]) <= kAttributeTolerance) || a.integers[k] != b.integers[k])
            return false;
    return true;
}

bool CanWeld(const dynamic_array<Vector3f>& positions, const dynamic_array<WeldVertexAttributes>* attributes,
             const dynamic_array<uint16_t>& indices)
{
    const size_t n = positions.size();
    if (n > kMaxWeldVertices)
    {
        LogReportFormat(kLogModeError, 0, "WeldVertices: %zu vertices do not fit 16-bit indices (at most %zu)", n,
                        kMaxWeldVertices);
        return false;
    }
    if (attributes != nullptr && attributes->size() != n)
    {
        LogReportFormat(kLogModeError, 0, "WeldVertices: %zu attribute records for %zu vertices", attributes->size(),
                        n);
        return false;
    }
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= n)
        {
            LogReportFormat(kLogModeError, 0, "WeldVertices: index %u at %zu is past the %zu vertices",
                            unsigned(indices[i]), i, n);
            return false;
        }
    return true;
}

bool Weld(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexAttributes>* attributes,
          dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    if (!CanWeld(positions, attributes, indices))
        return false;
    const uint32_t n = static_cast<uint32_t>(positions.size());
    remap.resize(n);
    const uint32_t size = n <= 1 ? 1u : std::bit_ceil(n);
    const uint32_t mask = size - 1;
    // Bucket heads, then one next link per kept vertex.
    uint32_t* heads = static_cast<uint32_t*>(CORVA_MALLOC(kMemTempAlloc, (size_t(size) + n) * sizeof(uint32_t)));
    uint32_t* next = heads + size;
    std::memset(heads, 0xFF, size * sizeof(uint32_t));
    Vector3f* p = positions.data();
    WeldVertexAttributes* a = attributes != nullptr ? attributes->data() : nullptr;

    uint32_t out = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector3f position = p[i];
        const uint32_t bucket = PositionBucket(position, mask);
        uint32_t j = heads[bucket];
        while (j != ~0u && !(p[j] == position && (a == nullptr || AttributesMatch(a[j], a[i]))))
            j = next[j];
        if (j != ~0u)
        {
            remap[i] = static_cast<uint16_t>(j);
            continue;
        }
        remap[i] = static_cast<uint16_t>(out);
        p[out] = position;
        if (a != nullptr)
            a[out] = a[i];
        next[out] = heads[bucket];
        heads[bucket] = out;
        ++out;
    }
    CORVA_FREE(kMemTempAlloc, heads);

    if (out == n)
        return false;
    positions.resize(out);
    if (attributes != nullptr)
        attributes->resize(out);
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    return Weld(positions, nullptr, indices, remap);
}

bool WeldVerticesWithAttributes(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexAttributes>& attributes,
                                dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    return Weld(positions, attributes.empty() ? nullptr : &attributes, indices, remap);
}
