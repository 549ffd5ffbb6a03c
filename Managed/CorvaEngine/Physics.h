#pragma once

#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Ray.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <limits>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// Whether a query sees trigger colliders.
enum class QueryTriggerInteraction : int32_t
{
    UseGlobal = 0,
    Ignore = 1,
    Collide = 2,
};

// The scripts' 3D ray queries: a test, the closest hit, or every hit. The
// forms without them take an unlimited distance, every layer but layer 2 and
// the settings' choice on triggers. A direction not longer than 0.00001
// queries nothing; others are made unit length by the engine. A ray is read
// through its accessors.
class Physics : public System::Object
{
    NAKRI_CLASS(Physics, System::Object)

public:
    // Every layer but layer 2.
    static constexpr int32_t kDefaultRaycastLayers = -5;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    static void Register(Nakri::ImageBuilder& image);

    // Whether anything is hit.
    static bool Raycast(Vector3 origin, Vector3 direction);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                        QueryTriggerInteraction queryTriggerInteraction);
    static bool Raycast(Ray ray);
    static bool Raycast(Ray ray, float maxDistance);
    static bool Raycast(Ray ray, float maxDistance, int32_t layerMask);
    static bool Raycast(Ray ray, float maxDistance, int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);

    // The closest hit into hitInfo, whose collider is null after a miss.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                        QueryTriggerInteraction queryTriggerInteraction);
    static bool Raycast(Ray ray, RaycastHit* hitInfo);
    static bool Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance);
    static bool Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask);
    static bool Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                        QueryTriggerInteraction queryTriggerInteraction);

    // Every hit, in no particular order; a new array, never null.
    static Nakri::Array<RaycastHit>* RaycastAll(Ray ray);
    static Nakri::Array<RaycastHit>* RaycastAll(Ray ray, float maxDistance);
    static Nakri::Array<RaycastHit>* RaycastAll(Ray ray, float maxDistance, int32_t layerMask);
    static Nakri::Array<RaycastHit>* RaycastAll(Ray ray, float maxDistance, int32_t layerMask,
                                                QueryTriggerInteraction queryTriggerInteraction);
    static Nakri::Array<RaycastHit>* RaycastAll(Vector3 origin, Vector3 direction);
    static Nakri::Array<RaycastHit>* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance);
    static Nakri::Array<RaycastHit>* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                int32_t layerMask);
    static Nakri::Array<RaycastHit>* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                                QueryTriggerInteraction queryTriggerInteraction);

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
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::QueryTriggerInteraction);
