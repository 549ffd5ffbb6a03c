#pragma once

#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

// The records a particle system exchanges with the 3D physics module to make
// its particles collide with the 3D world. The physics side finds collisions
// and forces; the particle system moves its particles.

// Four particles, field by field: each particle's index, its position before
// and after its move, its radius. The collision pass skips an entry whose
// index is not below the particle count it is given; the collider test sets
// result to 1 for an entry that touches a collider during its move, else 0.
struct ParticleCollisionPacket
{
    int32_t index[4];
    float startX[4];
    float startY[4];
    float startZ[4];
    float endX[4];
    float endY[4];
    float endZ[4];
    float radius[4];
    int32_t result[4];
};

struct ParticleCollisionSettings
{
    // The particles' step, for their velocity.
    float timeStep = 0.02f;
    int32_t layerMask = -1;
    // How many colliders one call considers at most.
    int32_t maxCandidates = 16;
    // Whether colliders on non-static actors take part.
    bool collideWithDynamicBodies = false;
    // The force on a body a particle hits; 0 gives none.
    float collisionForce = 0.0f;
    bool multiplyForceByAngle = false;
    bool multiplyForceBySpeed = false;
    bool multiplyForceBySize = false;
};

// A particle's nearest collision during its move.
struct ParticleCollisionEvent
{
    int32_t particleIndex;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID;
    // The collider's attached Rigidbody, else the collider itself.
    int32_t rigidbodyInstanceID;
};

// A force on a body at a world point. The body is named by instance ID, so a
// body destroyed before the forces are applied is passed over.
struct ParticleForceRecord
{
    Vector3f force;
    Vector3f point;
    int32_t rigidbodyInstanceID;
};
