#pragma once

// The 3D physics module's managed classes and methods, looked up once per
// load of the scripting assemblies; an entry is null while it does not
// exist. The physics module takes the collider, collision, contact and
// controller-hit classes from it for the values it hands to messages; the
// query calls take the hit record class for their arrays.

namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri

struct alignas(16) PhysicsScriptingClasses
{
    const Nakri::ClassInfo* boxCollider;
    const Nakri::ClassInfo* capsuleCollider;
    const Nakri::ClassInfo* collider;
    const Nakri::ClassInfo* collision;
    const Nakri::ClassInfo* contactPoint;
    const Nakri::ClassInfo* controllerColliderHit;
    const Nakri::ClassInfo* meshCollider;
    // Physics.Raycast and Physics.RaycastAll.
    const Nakri::MethodInfo* raycast;
    const Nakri::MethodInfo* raycastAll;
    const Nakri::ClassInfo* raycastHit;
    const Nakri::ClassInfo* sphereCollider;
};

// Built on first use; main thread only.
const PhysicsScriptingClasses& GetPhysicsScriptingClasses();
