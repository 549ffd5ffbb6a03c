#pragma once

#include "Runtime/GI/LightProbes.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Outside bytes as a scene's probe data (positions, hull rays, tetrahedra
// with their indices and matrices) and a list of query points: the data is
// validated, then every point is searched. A search never leaves the arrays,
// answers -1 only for data that failed validation (or has no cells), and
// keeps the caller's hint inside the tetrahedron array.
//
// Layout: probe count (1 byte, up to 64), tetrahedron count (1 byte, up to
// 64), positions and rays (3 floats each per probe), tetrahedra (8 int32 and
// 12 floats each), then query points of 3 floats and an int32 hint each.
namespace probefuzz
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    template <class T> bool Read(T& value)
    {
        if (m_Size - m_Position < sizeof(T))
            return false;
        std::memcpy(&value, m_Data + m_Position, sizeof(T));
        m_Position += sizeof(T);
        return true;
    }
    bool ReadVector(Vector3f& v) { return Read(v.x) && Read(v.y) && Read(v.z); }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

inline void ExerciseLightProbeData(const uint8_t* data, size_t size)
{
    ByteReader in(data, size);
    uint8_t probeCount = 0, tetCount = 0;
    if (!in.Read(probeCount) || !in.Read(tetCount))
        return;
    probeCount %= 65;
    tetCount %= 65;
    LightProbeData probes;
    for (uint8_t i = 0; i < probeCount; ++i)
    {
        Vector3f position, ray;
        if (!in.ReadVector(position) || !in.ReadVector(ray))
            return;
        probes.positions.push_back(position);
        probes.hullRays.push_back(ray);
    }
    for (uint8_t t = 0; t < tetCount; ++t)
    {
        ProbeTetrahedron tet{};
        for (int32_t& index : tet.indices)
            if (!in.Read(index))
                return;
        for (int32_t& neighbor : tet.neighbors)
            if (!in.Read(neighbor))
                return;
        for (auto& row : tet.matrix)
            for (float& value : row)
                if (!in.Read(value))
                    return;
        probes.tetrahedra.push_back(tet);
    }
    const bool valid = ValidateLightProbeData(probes, "fuzz input");
    Vector3f point;
    int32_t hint = 0;
    while (in.ReadVector(point) && in.Read(hint))
    {
        Vector4f weights;
        float hull = 0.0f;
        const int32_t found = FindTetrahedron(probes, point, hint, weights, hull);
        if (!valid || probes.tetrahedra.empty())
        {
            Check(found == -1);
            continue;
        }
        Check(found >= 0 && size_t(found) < probes.tetrahedra.size());
        Check(hint == found);
        SphericalHarmonicsL2 sh;
        Vector4f occlusion;
        InterpolateLightProbe(probes, found, weights, sh, occlusion);
    }
}
} // namespace probefuzz
