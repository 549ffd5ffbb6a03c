#pragma once

#include "Runtime/GI/LightProbes.h"

#include <cmath>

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
    // Columns of the matrix to invert.
    const Vector3f c0 = data.positions[size_t(i0)] - p3, c1 = data.positions[size_t(i1)] - p3,
                   c2 = data.positions[size_t(i2)] - p3;
    const float m[3][3] = {{c0.x, c1.x, c2.x}, {c0.y, c1.y, c2.y}, {c0.z, c1.z, c2.z}};
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // Inverse = adjugate / det: element (r, c) is the cofactor of (c, r).
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0i = (r + 1) % 3, c1i = (r + 2) % 3;
            tet.matrix[r][c] = (m[r0][c0i] * m[r1][c1i] - m[r0][c1i] * m[r1][c0i]) / det;
        }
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
