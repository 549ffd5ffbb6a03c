#pragma once

#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/ContactFilter2D.h"
#include "Managed/CorvaEngine/Ray.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <limits>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// The scripts' 2D queries: ray and line casts, point overlaps and ray
// intersections over the 2D world as the last step left it. The legacy forms
// build their filter from a layer mask and a depth range at every call; the
// array forms write at most the array's length of hits and leave the rest.
class Physics2D : public System::Object
{
    NAKRI_CLASS(Physics2D, System::Object)

public:
    // Every layer but layer 2.
    static constexpr int32_t kDefaultRaycastLayers = -5;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth);
    // A miss is the zeroed record with a null collider.
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth);
    static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
                           Nakri::Array<RaycastHit2D>* results);
    static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
                           Nakri::Array<RaycastHit2D>* results, float distance);
    static int32_t RaycastNonAlloc(Vector2 origin, Vector2 direction, Nakri::Array<RaycastHit2D>* results,
                                   float distance, int32_t layerMask);
    static int32_t RaycastNonAlloc(Vector2 origin, Vector2 direction, Nakri::Array<RaycastHit2D>* results,
                                   float distance, int32_t layerMask, float minDepth, float maxDepth);
    static int32_t LinecastNonAlloc(Vector2 start, Vector2 end, Nakri::Array<RaycastHit2D>* results,
                                    int32_t layerMask);
    static int32_t LinecastNonAlloc(Vector2 start, Vector2 end, Nakri::Array<RaycastHit2D>* results,
                                    int32_t layerMask, float minDepth, float maxDepth);
    // A new array each call, empty when nothing is hit.
    static Nakri::Array<RaycastHit2D>* GetRayIntersectionAll(Ray ray);
    static Nakri::Array<RaycastHit2D>* GetRayIntersectionAll(Ray ray, float distance);
    static Nakri::Array<RaycastHit2D>* GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask);
    static Collider2D* OverlapPoint(Vector2 point, int32_t layerMask);
    static Collider2D* OverlapPoint(Vector2 point, int32_t layerMask, float minDepth, float maxDepth);

    static bool get_queriesHitTriggers();
    // Null for 0, for an ID that names no object and for another class's
    // object; an object of a loaded file not yet in memory is loaded.
    static Rigidbody2D* GetRigidbodyFromInstanceID(int32_t instanceID);
    static Collider2D* GetColliderFromInstanceID(int32_t instanceID);

    static void Register(Nakri::ImageBuilder& image);
    // The class initialiser.
    static void InitializeStatics();
    // The non-allocating cast's internal call: at most the array's length of
    // hits, nearest first; their number.
    static int32_t INTERNAL_CALL_Internal_RaycastNonAlloc(Vector2* origin, Vector2* direction, float distance,
                                                          ContactFilter2D* contactFilter,
                                                          Nakri::Array<RaycastHit2D>* results);

private:
    static int32_t Internal_Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter,
                                    RaycastHit2D* hit);
    static int32_t Internal_RaycastNonAlloc(Vector2 origin, Vector2 direction, float distance,
                                            ContactFilter2D contactFilter, Nakri::Array<RaycastHit2D>* results);
    static int32_t Internal_LinecastNonAlloc(Vector2 start, Vector2 end, ContactFilter2D contactFilter,
                                             Nakri::Array<RaycastHit2D>* results);
    static Collider2D* Internal_OverlapPoint(Vector2 point, ContactFilter2D contactFilter);

    // Made empty by the class initialiser; nothing else reads it.
    static System::Collections::Generic::List<System::Object*>* s_LastDisabledRigidbody2D;
};
} // namespace CorvaEngine
