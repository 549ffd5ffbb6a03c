#pragma once

#include "Runtime/Physics2D/Solver/s2Distance.h"

struct s2TOIInput
{
    s2DistanceProxy proxyA;
    s2DistanceProxy proxyB;
    s2Sweep sweepA;
    s2Sweep sweepB;
    // The sweeps are searched over [0, tMax].
    float tMax = 0.0f;
};

struct s2TOIOutput
{
    enum State : int32_t
    {
        e_unknown = 0,
        e_failed = 1,
        e_overlapped = 2,
        e_touching = 3,
        e_separated = 4
    };

    State state = e_unknown;
    float t = 0.0f;
};

// The first time in [0, tMax] at which the two moving proxies come within
// the target separation (their radii less three linear slops, at least one
// slop); e_failed with the last safe time when the search does not converge.
void s2TimeOfImpact(s2TOIOutput* output, const s2TOIInput& input);
