#pragma once

#include "Runtime/Core/Messages/MessageId.h"

// The engine's messages, each defined once. Senders and receivers use these
// definitions; a second definition of a name would get an ID of its own.

extern MessageId kOnDidModifyMotion;
extern MessageId kOnDidDeleteMotion;
extern MessageId kOnDidModifyAvatar;
extern MessageId kOnDidModifyAnimatorController;
extern MessageId kOnDidModifyOverrideClip;
extern MessageId kOnLayersChanged;
extern MessageId kOnCullSceneChanged;
extern MessageId kOnDidAddComponent;
extern MessageId kOnDidRemoveComponent;
extern MessageId kForceRecreateCollider;
extern MessageId kOnDidModifyMeshDelete;
extern MessageId kOnDidModifyMeshBounds;
extern MessageId kOnDidModifyMesh;
extern MessageId kOnMeshFilterChanged;
extern MessageId kOnSetPolygon2D;
extern MessageId kOnSpriteTilingPropertyChange;
extern MessageId kOnAnimatorMoveBuiltin;
extern MessageId kOnCompositeColliderAdded;
extern MessageId kOnCompositeColliderRemoved;
extern MessageId kOnControllerColliderHit;
extern MessageId kOnBecameVisible;
extern MessageId kOnBecameInvisible;
extern MessageId kOnParticleCollision;
extern MessageId kOnParticleTrigger;
extern MessageId kOnTriggerEnter;
extern MessageId kOnTriggerExit;
extern MessageId kOnJointBreak;
extern MessageId kOnApplicationPause;
extern MessageId kOnApplicationFocus;
extern MessageId kOnApplicationQuit;
extern MessageId kOnFailedToConnectToMasterServer;
extern MessageId kOnDisconnectedFromMasterServer;
extern MessageId kOnMasterServerEvent;
extern MessageId kOnServerInitialized;
extern MessageId kOnPlayerConnected;
extern MessageId kOnConnectedToServer;
extern MessageId kOnPlayerDisconnected;
extern MessageId kOnDisconnectedFromServer;
extern MessageId kOnFailedToConnect;
extern MessageId kOnTriggerEnter2D;
extern MessageId kOnTriggerExit2D;
extern MessageId kOnTriggerStay2D;
extern MessageId kOnJointBreak2D;
extern MessageId kOnLevelWasLoaded;
extern MessageId kOnTerrainChanged;
extern MessageId kOnRectTransformRemoved;
extern MessageId kOnRectTransformDimensionsChange;
extern MessageId kOnBeforeTransformParentChanged;
extern MessageId kOnTransformParentChanged;
extern MessageId kOnTransformChildrenChanged;
extern MessageId kOnCanvasHierarchyChanged;
extern MessageId kOnCanvasGroupChanged;
extern MessageId kOnPreCull;
extern MessageId kOnPostRender;
extern MessageId kOnPreRender;
extern MessageId kOnTransformChanged;
extern MessageId kOnTriggerStay;
extern MessageId kOnCollisionEnter;
extern MessageId kOnCollisionExit;
extern MessageId kOnCollisionStay;
extern MessageId kOnCollisionEnter2D;
extern MessageId kOnCollisionExit2D;
extern MessageId kOnCollisionStay2D;
extern MessageId kOnDidVelocityChange;
extern MessageId kOnWillRenderObject;
extern MessageId kOnAnimatorMove;
extern MessageId kOnAnimatorIK;
