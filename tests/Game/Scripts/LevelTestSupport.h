#pragma once

// What the level tests read back of the echoes.

#include "Game/Scripts/Echo/EchoDots.h"
#include "Game/Scripts/Echo/QuadBatch.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace GameScriptsTests
{
// The dots uploaded so far; each must lie on the square of half-size half
// round the origin (the walls of a square room).
inline int32_t DotsOnSquare(Game::EchoDots* dots, float half)
{
    int32_t found = 0;
    for (int32_t b = 0; b < dots->dotBatches->GetLength(); ++b)
    {
        Nakri::Array<CorvaEngine::Vector3>* uploaded = nullptr;
        EXPECT_EQ(Nakri::RunGuarded([&] { uploaded = dots->dotBatches->GetData()[b]->mesh->get_vertices(); }), nullptr);
        for (int32_t q = 0; uploaded != nullptr && q + 3 < uploaded->GetLength(); q += 4)
        {
            const CorvaEngine::Vector3* v = uploaded->GetData() + q;
            if (v[0] == CorvaEngine::Vector3() && v[3] == CorvaEngine::Vector3())
                continue;
            const float x = (v[0].x + v[1].x) * 0.5f;
            const float y = (v[0].y + v[2].y) * 0.5f;
            EXPECT_NEAR(std::max(std::fabs(x), std::fabs(y)), half, 0.5f) << x << ", " << y;
            ++found;
        }
    }
    return found;
}
} // namespace GameScriptsTests
