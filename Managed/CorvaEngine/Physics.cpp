/*
 * Forwards the scripts' 3D ray queries to the engine and describes Physics and its trigger enum to
 * the managed runtime. A query takes two steps: an outer method receives the vectors by value and
 * hands on the addresses of its own copies, then an INTERNAL_CALL_ method makes the call through a
 * static InternalCall object bound to a name. The two Raycast overloads in the header lead into
 * the single-hit and the yes-or-no path, while RaycastAll is called directly. Register lists the
 * methods under the names given there as strings.
 */
#include "Managed/CorvaEngine/Physics.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

// A specialisation of a Nakri template has to be defined in a namespace that encloses Nakri, so
// this one stands at global scope, before CorvaEngine is opened.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::QueryTriggerInteraction>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::QueryTriggerInteraction>("CorvaEngine", "QueryTriggerInteraction")};

namespace CorvaEngine
{
// With constinit the description is built at compile time, so code that runs during static
// initialisation can already use it.
constinit Nakri::ClassInfo Physics::s_Class{Nakri::DescribeClass<Physics>("CorvaEngine", "Physics")};

Nakri::Array<RaycastHit>* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                              QueryTriggerInteraction queryTriggerInteraction)
{
    // The addresses are those of this method's own parameters. They hold only until the call
    // returns, and a write through them would not reach the caller's vectors.
    return INTERNAL_CALL_RaycastAll(&origin, &direction, maxDistance, layerMask, queryTriggerInteraction);
}

Nakri::Array<RaycastHit>* Physics::INTERNAL_CALL_RaycastAll(Vector3* origin, Vector3* direction, float maxDistance,
                                                            int32_t layerMask, QueryTriggerInteraction interaction)
{
    // One call object serves all calls of this method. The string carries no parameter types, so
    // the compiler cannot check the signature against it: change both together.
    static constinit InternalCall<Nakri::Array<RaycastHit>*(Vector3*, Vector3*, float, int32_t,
                                                            QueryTriggerInteraction)>
        call("CorvaEngine.Physics::INTERNAL_CALL_RaycastAll");
    return call(origin, direction, maxDistance, layerMask, interaction);
}

bool Physics::Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance,
                               int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
{
    // Only the vectors gain an address here; hitInfo is already the caller's pointer and goes
    // through unchanged.
    return INTERNAL_CALL_Internal_Raycast(&origin, &direction, hitInfo, maxDistance, layerMask,
                                          queryTriggerInteraction);
}

bool Physics::INTERNAL_CALL_Internal_Raycast(Vector3* origin, Vector3* direction, RaycastHit* hitInfo,
                                             float maxDistance, int32_t layerMask, QueryTriggerInteraction interaction)
{
    static constinit InternalCall<ScriptingBool(Vector3*, Vector3*, RaycastHit*, float, int32_t,
                                                QueryTriggerInteraction)>
        call("CorvaEngine.Physics::INTERNAL_CALL_Internal_Raycast");
    // The engine's answer arrives as a ScriptingBool, and IsTrue turns it into the C++ bool.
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
    // The signature has no RaycastHit pointer, so this path yields only whether something was hit.
    static constinit InternalCall<ScriptingBool(Vector3*, Vector3*, float, int32_t, QueryTriggerInteraction)> call(
        "CorvaEngine.Physics::INTERNAL_CALL_Internal_RaycastTest");
    return call(origin, direction, maxDistance, layerMask, interaction).IsTrue();
}

void Physics::Register(Nakri::ImageBuilder& image)
{
    using HitRaycast = bool (*)(Vector3, Vector3, RaycastHit*, float, int32_t, QueryTriggerInteraction);
    using TestRaycast = bool (*)(Vector3, Vector3, float, int32_t, QueryTriggerInteraction);
    // The enum is registered as a class whose constants are static fields, each pointing at a
    // constant held by ValueRules.
    image.Class<QueryTriggerInteraction>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("UseGlobal", &ValueRules::kEnumConstant<QueryTriggerInteraction::UseGlobal>)
        .StaticField("Ignore", &ValueRules::kEnumConstant<QueryTriggerInteraction::Ignore>)
        .StaticField("Collide", &ValueRules::kEnumConstant<QueryTriggerInteraction::Collide>);
    // Raycast is overloaded, so its bare address would be ambiguous; the casts to HitRaycast and
    // TestRaycast pick one form each. Both are registered under the same name and differ by the
    // RaycastHit pointer in third place.
    image.Class<Physics>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&Physics::RaycastAll>("RaycastAll")
        .Method<&Physics::INTERNAL_CALL_RaycastAll>("INTERNAL_CALL_RaycastAll", Nakri::kMethodPrivate)
        .Method<&Physics::Internal_Raycast>("Internal_Raycast", Nakri::kMethodPrivate)
        .Method<&Physics::INTERNAL_CALL_Internal_Raycast>("INTERNAL_CALL_Internal_Raycast", Nakri::kMethodPrivate)
        .Method<&Physics::Internal_RaycastTest>("Internal_RaycastTest", Nakri::kMethodPrivate)
        .Method<&Physics::INTERNAL_CALL_Internal_RaycastTest>("INTERNAL_CALL_Internal_RaycastTest",
                                                              Nakri::kMethodPrivate)
        .Method<static_cast<HitRaycast>(&Physics::Raycast)>("Raycast")
        .Method<static_cast<TestRaycast>(&Physics::Raycast)>("Raycast");
}
} // namespace CorvaEngine
