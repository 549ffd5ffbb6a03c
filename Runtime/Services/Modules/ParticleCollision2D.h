#pragma once

#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

// The records a particle system exchanges with the 2D physics module to make
// its particles collide with the 2D world. The physics side finds collisions
// and forces; the particle system moves its particles.

// Four particles, field by field. An entry whose index is not below the
// particle count is empty.
struct ParticleCollisionBlock2D
{
    int32_t index[4];
    float previousX[4];
    float previousY[4];
    float previousZ[4];
    float currentX[4];
    float currentY[4];
    float currentZ[4];
    float radius[4];
};

struct ParticleCollisionParameters2D
{
    int32_t layerMask = -1;
    // How many fixture children one call considers; below 1 it does nothing.
    int32_t maxFixtureChildren = 1;
    float colliderForce = 0.0f;
    bool collideWithDynamicBodies = false;
    bool multiplyForceBySize = false;
    bool multiplyForceBySpeed = false;
    bool multiplyForceByAngle = false;
};

// A particle's first collision during its last move.
struct ParticleCollision2D
{
    int32_t particleIndex;
    Vector3f previousPosition;
    // Unit vector of the move in x and y; zero for a move of at most 1e-5.
    Vector3f direction;
    // From the collider towards the particle.
    Vector3f normal;
    Vector3f position;
    int32_t colliderInstanceID;
    // The collider's attached Rigidbody2D, else the collider itself.
    int32_t rigidbodyInstanceID;
};

// A force on a body at a world point. The body is named by instance ID, so a
// body destroyed before the forces are applied is passed over.
struct ParticleForce2D
{
    Vector3f force;
    Vector3f point;
    int32_t rigidbodyInstanceID;
};

// Four segments, field by field, with a hit flag each that a test sets (and
// never clears).
struct ParticleSegmentBlock2D
{
    float startX[4];
    float startY[4];
    float endX[4];
    float endY[4];
    bool hit[4];
};
