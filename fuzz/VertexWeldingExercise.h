#pragma once

#include "Runtime/Player/VertexWelding.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Reads outside bytes as mesh data for welding, as the physics layer hands
// it over from mesh assets: a 32-bit vertex count (kept below 70,000), a flag
// byte (bit 0: attribute records follow), a 16-bit index count, then the
// bytes that the positions, the attribute records and the indices are read
// from in turn, over again from their start when they run out (so that large
// meshes come from short inputs). Whatever the bytes, a weld either refuses
// and changes nothing, or keeps the first vertex of every group in order with
// the index buffer pointing at equal positions.
namespace vertexweldfuzz
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

inline bool SameBits(const void* a, const void* b, size_t size)
{
    return size == 0 || std::memcmp(a, b, size) == 0;
}

inline void ExerciseVertexWelding(const uint8_t* data, size_t size)
{
    constexpr size_t kHeader = 7;
    if (size <= kHeader)
        return;
    uint32_t count;
    std::memcpy(&count, data, 4);
    count %= 70000;
    const bool withAttributes = (data[4] & 1) != 0;
    uint16_t indexCount;
    std::memcpy(&indexCount, data + 5, 2);
    const uint8_t* payload = data + kHeader;
    const size_t payloadSize = size - kHeader;
    size_t at = 0;
    auto read = [&](void* out, size_t bytes)
    {
        uint8_t* o = static_cast<uint8_t*>(out);
        for (size_t k = 0; k < bytes; ++k, ++at)
            o[k] = payload[at % payloadSize];
    };
    dynamic_array<Vector3f> positions(kMemDynamicArray);
    dynamic_array<WeldVertexAttributes> attributes(kMemDynamicArray);
    dynamic_array<uint16_t> indices(kMemDynamicArray);
    positions.resize(count);
    for (Vector3f& p : positions)
        read(&p, sizeof(p));
    if (withAttributes)
    {
        attributes.resize(count);
        for (WeldVertexAttributes& a : attributes)
            read(&a, sizeof(a));
    }
    indices.resize(indexCount);
    for (uint16_t& index : indices)
        read(&index, sizeof(index));

    const std::vector<Vector3f> oldPositions(positions.begin(), positions.end());
    const std::vector<WeldVertexAttributes> oldAttributes(attributes.begin(), attributes.end());
    const std::vector<uint16_t> oldIndices(indices.begin(), indices.end());
    dynamic_array<uint16_t> remap(kMemDynamicArray);
    const bool merged = WeldVerticesWithAttributes(positions, attributes, indices, remap);
    if (!merged)
    {
        Check(positions.size() == oldPositions.size() &&
              SameBits(positions.data(), oldPositions.data(), oldPositions.size() * sizeof(Vector3f)));
        Check(SameBits(indices.data(), oldIndices.data(), oldIndices.size() * sizeof(uint16_t)));
        return;
    }
    Check(remap.size() == oldPositions.size() && positions.size() < oldPositions.size());
    Check(!withAttributes || attributes.size() == positions.size());
    uint32_t kept = 0;
    for (size_t i = 0; i < remap.size(); ++i)
    {
        const uint16_t to = remap[i];
        Check(to < positions.size());
        // First occurrences come in order; a later one names an earlier vertex.
        if (to == kept)
        {
            Check(SameBits(&positions[to], &oldPositions[i], sizeof(Vector3f)));
            ++kept;
        }
        else
            Check(to < kept && positions[to] == oldPositions[i]);
    }
    Check(kept == positions.size());
    for (size_t k = 0; k < indices.size(); ++k)
        Check(indices[k] == remap[oldIndices[k]]);
}
} // namespace vertexweldfuzz
