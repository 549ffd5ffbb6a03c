#pragma once

#include "Runtime/Physics2D/Solver/s2Math.h"

#include <cstdint>

// One step's parameters, passed by reference to the solvers.
struct s2TimeStep
{
    float dt = 0.0f;
    // 1 / dt, or 0 when dt is not positive.
    float inv_dt = 0.0f;
    // The previous step's inv_dt times this dt; 0 on the first step.
    float dtRatio = 0.0f;
    int32_t velocityIterations = 0;
    int32_t positionIterations = 0;
    // True for the main step, false for continuous-collision sub-steps.
    bool warmStarting = false;
};

// An island body's centre of mass in world space and its angle in radians.
struct s2Position
{
    s2Vec2 c;
    float a = 0.0f;
};

// An island body's linear velocity and angular velocity in radians per second.
struct s2Velocity
{
    s2Vec2 v;
    float w = 0.0f;
};

// What the joints receive: the step and the island's arrays, indexed by the
// bodies' island indices.
struct s2SolverData
{
    s2TimeStep step;
    s2Position* positions = nullptr;
    s2Velocity* velocities = nullptr;
};

// The timings of the last step in milliseconds; solveInit, solveVelocity and
// solvePosition are sums over the step's islands.
struct s2Profile
{
    float step = 0.0f;
    float collide = 0.0f;
    float solve = 0.0f;
    float solveInit = 0.0f;
    float solveVelocity = 0.0f;
    float solvePosition = 0.0f;
    float broadphase = 0.0f;
    float solveTOI = 0.0f;
};
