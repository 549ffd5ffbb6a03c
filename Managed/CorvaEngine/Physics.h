/*
 * Declares the 3D ray queries and the enum that tells them how to treat triggers. The two Raycast
 * overloads are inline and pass straight to Internal_Raycast or Internal_RaycastTest, which
 * Physics.cpp carries on to the engine. All methods are static, so no Physics object is needed to
 * query.
 */
#pragma once

#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
// A forward declaration is enough, since Register takes the builder by reference.
class ImageBuilder;
}

namespace CorvaEngine
{
// Whether a query sees trigger colliders.
enum class QueryTriggerInteraction : int32_t
{
    // Being 0, this is what a value-initialised QueryTriggerInteraction holds.
    UseGlobal = 0,
    Ignore = 1,
    Collide = 2,
};

// The scripts' 3D ray queries. A direction not longer than 0.00001 queries
// nothing; others are made unit length by the engine.
class Physics : public System::Object
{
    // Declares the s_Class member that Physics.cpp defines.
    NAKRI_CLASS(Physics, System::Object)

public:
    static void Register(Nakri::ImageBuilder& image);

    // Every hit, in no particular order; never null.
    static Nakri::Array<RaycastHit>* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                                QueryTriggerInteraction queryTriggerInteraction);
    // Public to C++ code, yet registered with kMethodPrivate, as are the Internal_ methods below.
    static Nakri::Array<RaycastHit>* INTERNAL_CALL_RaycastAll(Vector3* origin, Vector3* direction, float maxDistance,
                                                              int32_t layerMask, QueryTriggerInteraction interaction);
    static bool Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance,
                                 int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
    static bool INTERNAL_CALL_Internal_Raycast(Vector3* origin, Vector3* direction, RaycastHit* hitInfo,
                                               float maxDistance, int32_t layerMask,
                                               QueryTriggerInteraction interaction);
    static bool Internal_RaycastTest(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                     QueryTriggerInteraction queryTriggerInteraction);
    static bool INTERNAL_CALL_Internal_RaycastTest(Vector3* origin, Vector3* direction, float maxDistance,
                                                   int32_t layerMask, QueryTriggerInteraction interaction);
    // The closest hit into hitInfo.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                        QueryTriggerInteraction queryTriggerInteraction)
    {
        // The bool tells whether there was a hit; test it before reading hitInfo.
        return Internal_Raycast(origin, direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
    }
    // Whether anything is hit.
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                        QueryTriggerInteraction queryTriggerInteraction)
    {
        // Takes the path without a hit record, for callers that need only the yes or no.
        return Internal_RaycastTest(origin, direction, maxDistance, layerMask, queryTriggerInteraction);
    }
};
} // namespace CorvaEngine

// Stands outside the namespace and so names the enum in full; the matching s_Class is defined in
// Physics.cpp.
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::QueryTriggerInteraction);
