/*
 * Builds one shared, read-only set of light probe data, made on the first call to LightProbeGrid
 * and handed out by reference afterwards. Probes are laid out so that a probe's place in the
 * arrays can be computed from its coordinates, and the tetrahedra are written in terms of those
 * indices. A second pass then links tetrahedra that share a face, and the finished data goes
 * through ValidateLightProbeData before it is returned.
 */
#pragma once

// The benchmarks' light probes: a 10 x 10 x 10 grid of probes (1,000), each
// cube split into six tetrahedra along its main diagonal, with their
// neighbours.

#include "Runtime/GI/LightProbes.h"
#include "tests/Runtime/GI/ProbeTestSupport.h"

#include <algorithm>
#include <array>
#include <map>

namespace bench
{
constexpr int kLightProbeGridSide = 10;

inline int LightProbeGridIndex(int x, int y, int z)
{
    // x runs fastest, then y, then z, the same nesting as the loop that pushes the positions;
    // changing one without the other would tie cells to the wrong probes. For (3, 2, 1): (1 * 10 +
    // 2) * 10 + 3 = 123.
    return (z * kLightProbeGridSide + y) * kLightProbeGridSide + x;
}

inline const LightProbeData& LightProbeGrid()
{
    static const LightProbeData data = []
    {
        LightProbeData d;
        for (int z = 0; z < kLightProbeGridSide; ++z)
            for (int y = 0; y < kLightProbeGridSide; ++y)
                for (int x = 0; x < kLightProbeGridSide; ++x)
                    d.positions.push_back(Vector3f(float(x), float(y), float(z)));
        // Each row is an order in which to step along the three axes from a cube's low corner to
        // its high one; the six orders give the six tetrahedra.
        static const int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (int z = 0; z + 1 < kLightProbeGridSide; ++z)
            for (int y = 0; y + 1 < kLightProbeGridSide; ++y)
                for (int x = 0; x + 1 < kLightProbeGridSide; ++x)
                    for (const auto& order : kOrders)
                    {
                        int corner[3] = {x, y, z};
                        int indices[4];
                        indices[0] = LightProbeGridIndex(corner[0], corner[1], corner[2]);
                        for (int s = 0; s < 3; ++s)
                        {
                            // For the cube at the origin and order {1, 0, 2} the walk visits
                            // probes 0, 10, 11 and 111.
                            ++corner[order[s]];
                            indices[s + 1] = LightProbeGridIndex(corner[0], corner[1], corner[2]);
                        }
                        d.tetrahedra.push_back(InnerCell(d, indices[0], indices[1], indices[2], indices[3]));
                    }
        // Faces shared by two cells make them neighbours.
        std::map<std::array<int32_t, 3>, std::pair<int32_t, int>> faces;
        for (int32_t t = 0; t < int32_t(d.tetrahedra.size()); ++t)
            for (int v = 0; v < 4; ++v)
            {
                // The face opposite vertex v, sorted so that both cells sharing it produce the
                // same key whatever their vertex order.
                std::array<int32_t, 3> face;
                for (int i = 0, n = 0; i < 4; ++i)
                    if (i != v)
                        face[size_t(n++)] = d.tetrahedra[size_t(t)].indices[i];
                std::sort(face.begin(), face.end());
                auto found = faces.find(face);
                if (found == faces.end())
                    faces[face] = {t, v};
                else
                {
                    // The second cell to show a face links both ways, each in the slot of the
                    // vertex opposite the face. A face met once lies on the outside of the grid
                    // and its slot keeps what InnerCell put there.
                    d.tetrahedra[size_t(t)].neighbors[v] = found->second.first;
                    d.tetrahedra[size_t(found->second.first)].neighbors[found->second.second] = t;
                }
            }
        d.hullRays.resize(d.positions.size(), Vector3f(0, 0, 0));
        SphericalHarmonicsL2 sh;
        sh.sh[0] = 1.0f;
        d.coefficients.resize(d.positions.size(), sh);
        d.occlusion.resize(d.positions.size(), Vector4f(1, 1, 1, 1));
        ValidateLightProbeData(d, "grid");
        return d;
    }();
    return data;
}
} // namespace bench
