#pragma once

// The whole physics kit.
#include "Platform/PhysicsKit/PxExtensions.h"
#include "Platform/PhysicsKit/PxFiltering.h"
#include "Platform/PhysicsKit/PxFixedJoint.h"
#include "Platform/PhysicsKit/PxFoundation.h"
#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Platform/PhysicsKit/PxSimulationEventCallback.h"
#include "Platform/PhysicsKit/PxTask.h"
#include "Platform/PhysicsKit/PxTransform.h"
