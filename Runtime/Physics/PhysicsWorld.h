#pragma once

namespace physicskit
{
class PxControllerManager;
class PxCooking;
class PxFoundation;
class PxMaterial;
class PxPhysics;
class PxScene;
} // namespace physicskit

class ErrorStream;
class NovodexAllocator;
class PhysxJobDispatcher;

// The process's one physics world: the kit started by the class
// initialisation of PhysicsManager and stopped by its class cleanup, the
// scene every collider and body lives in, and the adapters through which
// the kit reaches the engine. Main thread only, apart from the adapters.

// Null while the kit is down (also after a failed start).
physicskit::PxPhysics* GetPhysicsObject();
physicskit::PxFoundation* GetPhysicsFoundation();
physicskit::PxScene* GetPhysicsScene();
physicskit::PxCooking* GetPhysicsCooking();
physicskit::PxControllerManager* GetPhysicsControllerManager();
// The kit's first material, which colliders without a material use; null
// while the kit is down.
physicskit::PxMaterial* GetKitDefaultMaterial();
// From the end of a successful class initialisation to the start of the cleanup.
bool IsPhysicsInitialized();

// Makes the world's scene. The first call also makes the kit's first
// material; later ones reset it to its start values.
void CreatePhysicsScene(bool adaptiveForce, bool pcm);
void ReleasePhysicsScene();
// After a scene load destroyed the previous scene's objects: a scene left
// without actors is made again with the manager's current settings.
void RecreateSceneIfEmpty();
// This kit has no visual debugger.
bool IsVisualDebuggerConnected();

// The pre-step, step and interpolation phases of the player loop.
void InstallPhysicsPlayerLoopPhases();
void RemovePhysicsPlayerLoopPhases();

NovodexAllocator& GetPhysicsAllocator();
ErrorStream& GetPhysicsErrorStream();
PhysxJobDispatcher& GetPhysicsJobDispatcher();
