#pragma once

#include <cstdint>

// The solver's fixed tolerances (s2_epsilon and s2_maxFloat stand in s2Math.h).
constexpr float s2_linearSlop = 0.005f;
constexpr float s2_angularSlop = 0.03490659f;
constexpr int32_t s2_maxPolygonVertices = 8;

// The tuning values the solver reads at every use instead of compiling them
// in. The block starts with these values; applying the 2D physics settings
// overwrites all thirteen fields together (angles in radians, the two squares
// as the squares of the values stored beside them).
struct s2SolverSettings
{
    // The contact offset: the skin of polygon, edge and chain shapes.
    float polygonRadius = 0.01f;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 0.13962635f;
    // Distance and angle one body covers in one step at most.
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 10000.0f;
    float maxRotation = 157.07964f;
    float maxRotationSquared = 24674.012f;
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 0.034906585f;
};

// The process-wide block. Read it where the value is used; never keep a copy.
extern s2SolverSettings s2_solverSettings;
