#pragma once

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/GI/LightProbes.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <cmath>

// A light-probes asset made through the object model for the holder's
// lifetime.
class TestLightProbes
{
public:
    explicit TestLightProbes(const char* name = "")
    {
        EnsureObjectModelStarted();
        m_Probes = CreateLightProbes(name);
    }
    ~TestLightProbes() { DestroySingleObject(m_Probes); }
    TestLightProbes(const TestLightProbes&) = delete;
    TestLightProbes& operator=(const TestLightProbes&) = delete;

    LightProbes& Get() const { return *m_Probes; }

private:
    LightProbes* m_Probes;
};

// An inner cell whose matrix maps (p - fourth probe) to the first three weights.
inline ProbeTetrahedron InnerCell(const LightProbeData& data, int32_t i0, int32_t i1, int32_t i2, int32_t i3)
{
    ProbeTetrahedron tet{};
    const int32_t idx[4] = {i0, i1, i2, i3};
    for (int i = 0; i < 4; ++i)
    {
        tet.indices[i] = idx[i];
        tet.neighbors[i] = -1;
    }
    const Vector3f& p3 = data.positions[size_t(i3)];
    // The inverse of the matrix whose columns are the first three probes relative to the fourth.
    Matrix3x3f m;
    for (int c = 0; c < 3; ++c)
    {
        const Vector3f column = data.positions[size_t(idx[c])] - p3;
        m.Get(0, c) = column.x;
        m.Get(1, c) = column.y;
        m.Get(2, c) = column.z;
    }
    m.Invert();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            tet.matrix[r][c] = m.Get(r, c);
    return tet;
}

// Probes at the origin, the three unit axes and (1, 1, 1): cell 0 is the
// corner tetrahedron, cell 1 the one beyond its slanted face.
inline LightProbeData TwoCellProbeSet()
{
    LightProbeData data;
    for (const Vector3f& p :
         {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 1, 1)})
        data.positions.push_back(p);
    ProbeTetrahedron a = InnerCell(data, 0, 1, 2, 3);
    ProbeTetrahedron b = InnerCell(data, 1, 2, 3, 4);
    a.neighbors[0] = 1;
    b.neighbors[3] = 0;
    data.tetrahedra.push_back(a);
    data.tetrahedra.push_back(b);
    data.hullRays.resize(data.positions.size(), Vector3f(0, 0, 0));
    ValidateLightProbeData(data, "two cells");
    return data;
}

// Cell 0 the corner tetrahedron, cell 1 the outer cell over its slanted face
// (probes 1, 2, 3), with constant polynomial coefficients and rays along the
// face normal.
inline LightProbeData OuterCellProbeSet(int32_t kind, float a, float b, float c)
{
    LightProbeData data;
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)})
        data.positions.push_back(p);
    ProbeTetrahedron inner = InnerCell(data, 0, 1, 2, 3);
    ProbeTetrahedron outer{};
    outer.indices[0] = 1;
    outer.indices[1] = 2;
    outer.indices[2] = 3;
    outer.indices[3] = kind;
    for (int32_t& n : outer.neighbors)
        n = -1;
    outer.neighbors[3] = 0;
    const float constants[3] = {a, b, c};
    for (int r = 0; r < 3; ++r)
        outer.matrix[r][3] = constants[r];
    inner.neighbors[0] = 1;
    data.tetrahedra.push_back(inner);
    data.tetrahedra.push_back(outer);
    const float s = 1.0f / std::sqrt(3.0f);
    data.hullRays.resize(data.positions.size(), Vector3f(s, s, s));
    ValidateLightProbeData(data, "outer cell");
    return data;
}
