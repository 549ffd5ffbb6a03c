#include "Managed/CorvaEngine/Physics.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::QueryTriggerInteraction>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::QueryTriggerInteraction>("CorvaEngine", "QueryTriggerInteraction")};

namespace CorvaEngine
{
constinit Nakri::ClassInfo Physics::s_Class{Nakri::DescribeClass<Physics>("CorvaEngine", "Physics")};

namespace
{
using HitArray = Nakri::Array<RaycastHit>;
constexpr float kInfinity = Physics::kInfinity;
constexpr int32_t kDefaultLayers = Physics::kDefaultRaycastLayers;
constexpr QueryTriggerInteraction kDefaultTriggers = QueryTriggerInteraction::UseGlobal;
} // namespace

bool Physics::Raycast(Vector3 origin, Vector3 direction)
{
    return Internal_RaycastTest(origin, direction, kInfinity, kDefaultLayers, kDefaultTriggers);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance)
{
    return Internal_RaycastTest(origin, direction, maxDistance, kDefaultLayers, kDefaultTriggers);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask)
{
    return Internal_RaycastTest(origin, direction, maxDistance, layerMask, kDefaultTriggers);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                      QueryTriggerInteraction queryTriggerInteraction)
{
    return Internal_RaycastTest(origin, direction, maxDistance, layerMask, queryTriggerInteraction);
}

bool Physics::Raycast(Ray ray)
{
    return Internal_RaycastTest(ray.get_origin(), ray.get_direction(), kInfinity, kDefaultLayers, kDefaultTriggers);
}

bool Physics::Raycast(Ray ray, float maxDistance)
{
    return Internal_RaycastTest(ray.get_origin(), ray.get_direction(), maxDistance, kDefaultLayers, kDefaultTriggers);
}

bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask)
{
    return Internal_RaycastTest(ray.get_origin(), ray.get_direction(), maxDistance, layerMask, kDefaultTriggers);
}

bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
{
    return Internal_RaycastTest(ray.get_origin(), ray.get_direction(), maxDistance, layerMask, queryTriggerInteraction);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo)
{
    return Internal_Raycast(origin, direction, hitInfo, kInfinity, kDefaultLayers, kDefaultTriggers);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance)
{
    return Internal_Raycast(origin, direction, hitInfo, maxDistance, kDefaultLayers, kDefaultTriggers);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask)
{
    return Internal_Raycast(origin, direction, hitInfo, maxDistance, layerMask, kDefaultTriggers);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                      QueryTriggerInteraction queryTriggerInteraction)
{
    return Internal_Raycast(origin, direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}

bool Physics::Raycast(Ray ray, RaycastHit* hitInfo)
{
    return Internal_Raycast(ray.get_origin(), ray.get_direction(), hitInfo, kInfinity, kDefaultLayers,
                            kDefaultTriggers);
}

bool Physics::Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance)
{
    return Internal_Raycast(ray.get_origin(), ray.get_direction(), hitInfo, maxDistance, kDefaultLayers,
                            kDefaultTriggers);
}

bool Physics::Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask)
{
    return Internal_Raycast(ray.get_origin(), ray.get_direction(), hitInfo, maxDistance, layerMask, kDefaultTriggers);
}

bool Physics::Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                      QueryTriggerInteraction queryTriggerInteraction)
{
    return Internal_Raycast(ray.get_origin(), ray.get_direction(), hitInfo, maxDistance, layerMask,
                            queryTriggerInteraction);
}

HitArray* Physics::RaycastAll(Ray ray)
{
    return RaycastAll(ray.get_origin(), ray.get_direction(), kInfinity, kDefaultLayers, kDefaultTriggers);
}

HitArray* Physics::RaycastAll(Ray ray, float maxDistance)
{
    return RaycastAll(ray.get_origin(), ray.get_direction(), maxDistance, kDefaultLayers, kDefaultTriggers);
}

HitArray* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask)
{
    return RaycastAll(ray.get_origin(), ray.get_direction(), maxDistance, layerMask, kDefaultTriggers);
}

HitArray* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask,
                              QueryTriggerInteraction queryTriggerInteraction)
{
    return RaycastAll(ray.get_origin(), ray.get_direction(), maxDistance, layerMask, queryTriggerInteraction);
}

HitArray* Physics::RaycastAll(Vector3 origin, Vector3 direction)
{
    return RaycastAll(origin, direction, kInfinity, kDefaultLayers, kDefaultTriggers);
}

HitArray* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance)
{
    return RaycastAll(origin, direction, maxDistance, kDefaultLayers, kDefaultTriggers);
}

HitArray* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask)
{
    return RaycastAll(origin, direction, maxDistance, layerMask, kDefaultTriggers);
}

HitArray* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                              QueryTriggerInteraction queryTriggerInteraction)
{
    return INTERNAL_CALL_RaycastAll(&origin, &direction, maxDistance, layerMask, queryTriggerInteraction);
}

HitArray* Physics::INTERNAL_CALL_RaycastAll(Vector3* origin, Vector3* direction, float maxDistance, int32_t layerMask,
                                            QueryTriggerInteraction interaction)
{
    static constinit InternalCall<HitArray*(Vector3*, Vector3*, float, int32_t, QueryTriggerInteraction)> call(
        "CorvaEngine.Physics::INTERNAL_CALL_RaycastAll");
    return call(origin, direction, maxDistance, layerMask, interaction);
}

bool Physics::Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance,
                               int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
{
    return INTERNAL_CALL_Internal_Raycast(&origin, &direction, hitInfo, maxDistance, layerMask,
                                          queryTriggerInteraction);
}

bool Physics::INTERNAL_CALL_Internal_Raycast(Vector3* origin, Vector3* direction, RaycastHit* hitInfo,
                                             float maxDistance, int32_t layerMask, QueryTriggerInteraction interaction)
{
    static constinit InternalCall<ScriptingBool(Vector3*, Vector3*, RaycastHit*, float, int32_t,
                                                QueryTriggerInteraction)>
        call("CorvaEngine.Physics::INTERNAL_CALL_Internal_Raycast");
    return call(origin, direction, hitInfo, maxDistance, layerMask, interaction).IsTrue();
}

bool Physics::Internal_RaycastTest(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                   QueryTriggerInteraction queryTriggerInteraction)
{
    return INTERNAL_CALL_Internal_RaycastTest(&origin, &direction, maxDistance, layerMask, queryTriggerInteraction);
}

bool Physics::INTERNAL_CALL_Internal_RaycastTest(Vector3* origin, Vector3* direction, float maxDistance,
                                                 int32_t layerMask, QueryTriggerInteraction interaction)
{
    static constinit InternalCall<ScriptingBool(Vector3*, Vector3*, float, int32_t, QueryTriggerInteraction)> call(
        "CorvaEngine.Physics::INTERNAL_CALL_Internal_RaycastTest");
    return call(origin, direction, maxDistance, layerMask, interaction).IsTrue();
}

void Physics::Register(Nakri::ImageBuilder& image)
{
    using Test = bool (*)(Vector3, Vector3);
    using TestDistance = bool (*)(Vector3, Vector3, float);
    using TestMask = bool (*)(Vector3, Vector3, float, int32_t);
    using TestTriggers = bool (*)(Vector3, Vector3, float, int32_t, QueryTriggerInteraction);
    using RayTest = bool (*)(Ray);
    using RayTestDistance = bool (*)(Ray, float);
    using RayTestMask = bool (*)(Ray, float, int32_t);
    using RayTestTriggers = bool (*)(Ray, float, int32_t, QueryTriggerInteraction);
    using Hit = bool (*)(Vector3, Vector3, RaycastHit*);
    using HitDistance = bool (*)(Vector3, Vector3, RaycastHit*, float);
    using HitMask = bool (*)(Vector3, Vector3, RaycastHit*, float, int32_t);
    using HitTriggers = bool (*)(Vector3, Vector3, RaycastHit*, float, int32_t, QueryTriggerInteraction);
    using RayHit = bool (*)(Ray, RaycastHit*);
    using RayHitDistance = bool (*)(Ray, RaycastHit*, float);
    using RayHitMask = bool (*)(Ray, RaycastHit*, float, int32_t);
    using RayHitTriggers = bool (*)(Ray, RaycastHit*, float, int32_t, QueryTriggerInteraction);
    using RayAll = HitArray* (*)(Ray);
    using RayAllDistance = HitArray* (*)(Ray, float);
    using RayAllMask = HitArray* (*)(Ray, float, int32_t);
    using RayAllTriggers = HitArray* (*)(Ray, float, int32_t, QueryTriggerInteraction);
    using All = HitArray* (*)(Vector3, Vector3);
    using AllDistance = HitArray* (*)(Vector3, Vector3, float);
    using AllMask = HitArray* (*)(Vector3, Vector3, float, int32_t);
    using AllTriggers = HitArray* (*)(Vector3, Vector3, float, int32_t, QueryTriggerInteraction);
    image.Class<QueryTriggerInteraction>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("UseGlobal", &ValueRules::kEnumConstant<QueryTriggerInteraction::UseGlobal>)
        .StaticField("Ignore", &ValueRules::kEnumConstant<QueryTriggerInteraction::Ignore>)
        .StaticField("Collide", &ValueRules::kEnumConstant<QueryTriggerInteraction::Collide>);
    image.Class<Physics>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<static_cast<Test>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<TestDistance>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<TestMask>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<TestTriggers>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<RayTest>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<RayTestDistance>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<RayTestMask>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<RayTestTriggers>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<Hit>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<HitDistance>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<HitMask>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<HitTriggers>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<RayHit>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<RayHitDistance>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<RayHitMask>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<RayHitTriggers>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<RayAll>(&Physics::RaycastAll)>("RaycastAll")
        .Method<static_cast<RayAllDistance>(&Physics::RaycastAll)>("RaycastAll")
        .Method<static_cast<RayAllMask>(&Physics::RaycastAll)>("RaycastAll")
        .Method<static_cast<RayAllTriggers>(&Physics::RaycastAll)>("RaycastAll")
        .Method<static_cast<All>(&Physics::RaycastAll)>("RaycastAll")
        .Method<static_cast<AllDistance>(&Physics::RaycastAll)>("RaycastAll")
        .Method<static_cast<AllMask>(&Physics::RaycastAll)>("RaycastAll")
        .Method<static_cast<AllTriggers>(&Physics::RaycastAll)>("RaycastAll")
        .Method<&Physics::INTERNAL_CALL_RaycastAll>("INTERNAL_CALL_RaycastAll", Nakri::kMethodPrivate)
        .Method<&Physics::Internal_Raycast>("Internal_Raycast", Nakri::kMethodPrivate)
        .Method<&Physics::INTERNAL_CALL_Internal_Raycast>("INTERNAL_CALL_Internal_Raycast", Nakri::kMethodPrivate)
        .Method<&Physics::Internal_RaycastTest>("Internal_RaycastTest", Nakri::kMethodPrivate)
        .Method<&Physics::INTERNAL_CALL_Internal_RaycastTest>("INTERNAL_CALL_Internal_RaycastTest",
                                                              Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
