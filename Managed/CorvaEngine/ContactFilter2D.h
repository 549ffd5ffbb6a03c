#pragma once

#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// The scripts' filter for the 2D queries, in the layout the queries read.
struct ContactFilter2D
{
    bool useTriggers = false;
    bool useLayerMask = false;
    bool useDepth = false;
    bool useOutsideDepth = false;
    bool useNormalAngle = false;
    bool useOutsideNormalAngle = false;
    int32_t layerMask = 0;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    float minNormalAngle = 0.0f;
    float maxNormalAngle = 0.0f;

    static constexpr float kNormalAngleUpperLimit = 359.9999f;

    // Non-finite depths to the float range, angles into their limits (NaN to
    // the nearer end of the whole range), each range ordered.
    void Normalize();
    void SetLayerMask(int32_t mask);
    void SetDepth(float minimum, float maximum);
    // Triggers as the 2D setting has them at the call; layers and depth on.
    static ContactFilter2D CreateLegacyFilter(int32_t layerMask, float minimum, float maximum);

    static void Register(Nakri::ImageBuilder& image);
};

// The scripts' 2D physics settings and queries; here the trigger setting,
// the instance-ID lookups and the non-allocating ray cast's native call.
class Physics2D : public System::Object
{
    NAKRI_CLASS(Physics2D, System::Object)

public:
    static bool get_queriesHitTriggers();
    // Null for 0, for an object of another class and for none; an object not
    // loaded yet is loaded.
    static Rigidbody2D* GetRigidbodyFromInstanceID(int32_t instanceID);
    static Collider2D* GetColliderFromInstanceID(int32_t instanceID);
    // At most the array's length of hits, nearest first; their number.
    static int32_t INTERNAL_CALL_Internal_RaycastNonAlloc(Vector2* origin, Vector2* direction, float distance,
                                                          ContactFilter2D* contactFilter,
                                                          Nakri::Array<RaycastHit2D>* results);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::ContactFilter2D);
