/*
 * Fills a record of managed physics classes and methods by looking each one up by name in the
 * engine's managed image. ScriptingClassCache is given the fill function as a template argument,
 * and GetPhysicsScriptingClasses hands out the record it holds. Lookups go through one of two
 * helpers, depending on whether a missing class is to be reported.
 */
#include "Runtime/Mono/Bindings/PhysicsScriptingClasses.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingLookup.h"

namespace
{
const Nakri::ClassInfo* Logged(const char* className)
{
    return FindScriptingClassOrLog(kCorvaEngineImageName, "CorvaEngine", className);
}

// ContactPoint and RaycastHit are looked up this way, so code that uses those entries has to test
// for null itself.
const Nakri::ClassInfo* Quiet(const char* className)
{
    return FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", className);
}

// The early return leaves the record's entries as they came in.
void FillPhysicsScriptingClasses(PhysicsScriptingClasses& record)
{
    // Without a scripting manager no assembly is open: nothing to find, and
    // nothing missing to report (the manager rebuilds the caches it opens).
    if (GetMonoManagerPtr() == nullptr)
        return;
    record.boxCollider = Logged("BoxCollider");
    record.capsuleCollider = Logged("CapsuleCollider");
    record.collider = Logged("Collider");
    record.collision = Logged("Collision");
    record.contactPoint = Quiet("ContactPoint");
    record.controllerColliderHit = Logged("ControllerColliderHit");
    record.meshCollider = Logged("MeshCollider");
    record.raycast = FindScriptingMethodOrLog(kCorvaEngineImageName, "CorvaEngine", "Physics", "Raycast");
    record.raycastAll = FindScriptingMethodOrLog(kCorvaEngineImageName, "CorvaEngine", "Physics", "RaycastAll");
    record.raycastHit = Quiet("RaycastHit");
    record.sphereCollider = Logged("SphereCollider");
}

using PhysicsScriptingClassCache = ScriptingClassCache<PhysicsScriptingClasses, &FillPhysicsScriptingClasses>;
} // namespace

const PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    return *PhysicsScriptingClassCache::Get();
}
