#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Physics2D/ColliderPairTable.h"

#include <cstdint>

class Collider2D;
class Object;
class Rigidbody2D;
class s2Fixture;

// Which contact messages a component's game object takes, as worked out in
// one dispatch pass: a collider is in several pairs, and its game object and
// components lie far apart in memory.
struct ContactReceiverMemo2D
{
    uint64_t pass = 0;
    uint8_t taken = 0;
};

// One touching solver contact between the two colliders of a pair, in the
// pair's order: A is the collider with the lower instance ID.
struct ContactRecord2D
{
    // The solver contact ended while the pair's Enter was still undelivered.
    bool removed = false;
    bool enabled = false;
    s2Fixture* fixtureA = nullptr;
    s2Fixture* fixtureB = nullptr;
    int32_t childA = 0;
    int32_t childB = 0;
    int32_t pointCount = 0;
    // Next to the sides that find the record: the solver's report after the
    // solve touches only these.
    float normalImpulses[2] = {0.0f, 0.0f};
    float tangentImpulses[2] = {0.0f, 0.0f};
    // From collider B towards collider A.
    Vector2f normal;
    Vector2f points[2];
    // Collider B's body's velocity minus collider A's, at each point.
    Vector2f relativeVelocities[2];
    float separations[2] = {0.0f, 0.0f};
};

enum ContactPairState2D : int32_t
{
    kContactNone = 0,
    kContactEntered = 1,
    kContactExitPending = 2,
    kContactEnteredAndExited = 3,
    kContactStaying = 4
};

// The buffered state of two colliders that touch or touched.
struct ContactPair2D
{
    ContactPair2D() : records(kMemPhysics2D) {}

    // The touching non-trigger solver contacts.
    dynamic_array<ContactRecord2D> records;
    // How many of them are marked removed.
    int32_t removedRecords = 0;
    int32_t state = kContactNone;
    int32_t contactCount = 0;
    // Beside the records, which the solver's callbacks read with it.
    bool enabled = false;
    // Each collider's attached body when the pair was made.
    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    // The four objects' instance IDs (0 for no body), and whether each body
    // lies on another game object than its collider. An object keeps its ID
    // and a component its game object, so these are set when the pair is
    // made and the step's processing reads none of the objects for them.
    int32_t colliderAID = 0;
    int32_t colliderBID = 0;
    int32_t rigidbodyAID = 0;
    int32_t rigidbodyBID = 0;
    bool rigidbodyAElsewhere = false;
    bool rigidbodyBElsewhere = false;
    bool trigger = false;
    // One of the colliders rebuilt its shapes while the pair existed.
    bool recreated = false;
    // The pair's key in the contact map.
    ColliderPair2D key;
};

// A pair as the messages after a step see it. Scripts may destroy any of its
// objects while messages go out, so it names them by instance ID (0 for
// none), to be looked up again before every send once anything has gone.
struct ContactPairCopy2D
{
    // In an array that outlives the copy.
    const ContactRecord2D* records = nullptr;
    uint32_t recordCount = 0;
    int32_t state = kContactNone;
    int32_t colliderA = 0;
    int32_t colliderB = 0;
    int32_t rigidbodyA = 0;
    int32_t rigidbodyB = 0;
    // The body sits on another game object than its collider, so it gets
    // the message separately.
    bool rigidbodyAElsewhere = false;
    bool rigidbodyBElsewhere = false;
    bool enabled = false;
    bool trigger = false;
    // The collider whose side is being sent to.
    int32_t receiver = 0;
    // Collider A, body A, collider B, body B by address, as they were when
    // the copy was made.
    Object* objects[4] = {nullptr, nullptr, nullptr, nullptr};
};

// One contact point as a receiver's collision message delivers it.
struct ContactPoint2DRecord
{
    Vector2f point;
    // From the other collider towards the receiver.
    Vector2f normal;
    // The other body's velocity minus the receiver's.
    Vector2f relativeVelocity;
    float separation = 0.0f;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    int32_t collider = 0;
    int32_t otherCollider = 0;
    int32_t rigidbody = 0;
    int32_t otherRigidbody = 0;
    int32_t enabled = 0;
};

// A collision message's contents for one receiver: "collider" is the other
// side's, "otherCollider" the receiver's own, and likewise the bodies.
struct Collision2DRecord
{
    Collision2DRecord() : contacts(kMemTempAlloc) {}

    int32_t collider = 0;
    int32_t otherCollider = 0;
    int32_t rigidbody = 0;
    int32_t otherRigidbody = 0;
    dynamic_array<ContactPoint2DRecord> contacts;
    Vector2f relativeVelocity;
    int32_t enabled = 0;
};

// The contents of a collision message for the copy's receiver.
void FillCollision2D(const ContactPairCopy2D& copy, Collision2DRecord& out);
