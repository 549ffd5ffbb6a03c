#pragma once

#include "Game/Tween/Spline.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Outside bytes as a path asset: reading never raises; the nodes build a
// spline with each solver choice (fewer than 2 nodes are refused), and every
// length and point of a path whose coordinates stay within 1e15 is finite,
// before and after closing. Needs a started managed runtime.
inline void ExercisePathAsset(const uint8_t* data, size_t size)
{
    using TweenEngine::Spline;
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    auto finite = [](CorvaEngine::Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    if (size > 1u << 16)
        size = 1u << 16;
    auto* bytes = Nakri::Array<uint8_t>::New(int32_t(size));
    if (size > 0)
        std::memcpy(bytes->GetData(), data, size);
    Spline::NodeList* nodes = nullptr;
    check(Nakri::RunGuarded([&] { nodes = Spline::BytesToNodes(bytes); }) == nullptr);
    if (nodes == nullptr)
        return;
    check(nodes->Count() == int32_t(size / 12));
    bool bounded = true;
    for (int32_t i = 0; i < nodes->Count(); ++i)
    {
        const CorvaEngine::Vector3 node = (*nodes)[i];
        check(finite(node));
        bounded = bounded && std::fabs(node.x) <= 1e15f && std::fabs(node.y) <= 1e15f && std::fabs(node.z) <= 1e15f;
    }
    const float fractions[] = {-0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f};
    for (bool straight : {false, true})
    {
        Spline::NodeList* copy = Spline::NodeList::New();
        copy->AddRange(nodes);
        Spline* spline = nullptr;
        check(Nakri::RunGuarded([&] { spline = Spline::New(copy, straight); }) == nullptr);
        check((spline == nullptr) == (nodes->Count() < 2));
        if (spline == nullptr)
            continue;
        for (int pass = 0; pass < 2; ++pass)
        {
            check(Nakri::RunGuarded(
                      [&]
                      {
                          spline->BuildPath();
                          check(!bounded || std::isfinite(spline->solver->pathLength));
                          for (float t : fractions)
                              check(!bounded || finite(spline->GetPointOnPath(t)));
                      }) == nullptr);
            check(Nakri::RunGuarded([&] { spline->ClosePath(); }) == nullptr);
        }
    }
}
