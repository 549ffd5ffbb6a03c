#pragma once

// The internal calls of CorvaEngine.Camera (their registered names are in
// the internal-calls list), and the engine's calls of the camera's managed
// render notices.

#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/GUIElement.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Services/Geometry/Intersection.h"

#include <cstdint>

class Camera;

float Camera_get_fieldOfView(CorvaEngine::Camera* self);
void Camera_set_fieldOfView(CorvaEngine::Camera* self, float value);
float Camera_get_nearClipPlane(CorvaEngine::Camera* self);
float Camera_get_farClipPlane(CorvaEngine::Camera* self);
float Camera_get_orthographicSize(CorvaEngine::Camera* self);
ScriptingBool Camera_get_orthographic(CorvaEngine::Camera* self);
void Camera_set_orthographic(CorvaEngine::Camera* self, ScriptingBool value);
void Camera_set_transparencySortMode(CorvaEngine::Camera* self, int32_t value);
float Camera_get_depth(CorvaEngine::Camera* self);
float Camera_get_aspect(CorvaEngine::Camera* self);
int32_t Camera_get_cullingMask(CorvaEngine::Camera* self);
int32_t Camera_get_eventMask(CorvaEngine::Camera* self);
void Camera_INTERNAL_get_rect(CorvaEngine::Camera* self, Rectf* value);
// An automatic aspect follows the new pixel viewport.
void Camera_INTERNAL_set_rect(CorvaEngine::Camera* self, const Rectf* value);
void Camera_INTERNAL_get_pixelRect(CorvaEngine::Camera* self, Rectf* value);
CorvaEngine::RenderTexture* Camera_get_targetTexture(CorvaEngine::Camera* self);
int32_t Camera_get_pixelWidth(CorvaEngine::Camera* self);
int32_t Camera_get_pixelHeight(CorvaEngine::Camera* self);
void Camera_INTERNAL_get_projectionMatrix(CorvaEngine::Camera* self, Matrix4x4f* value);
void Camera_INTERNAL_set_projectionMatrix(CorvaEngine::Camera* self, const Matrix4x4f* value);
void Camera_INTERNAL_CALL_ResetProjectionMatrix(CorvaEngine::Camera* self);
int32_t Camera_get_clearFlags(CorvaEngine::Camera* self);
void Camera_INTERNAL_CALL_WorldToScreenPoint(CorvaEngine::Camera* self, const Vector3f* position, Vector3f* value);
void Camera_INTERNAL_CALL_ViewportToWorldPoint(CorvaEngine::Camera* self, const Vector3f* position, Vector3f* value);
void Camera_INTERNAL_CALL_ScreenToWorldPoint(CorvaEngine::Camera* self, const Vector3f* position, Vector3f* value);
void Camera_INTERNAL_CALL_ScreenPointToRay(CorvaEngine::Camera* self, const Vector2f* position, Ray* value);
CorvaEngine::Camera* Camera_get_main();
CorvaEngine::Camera* Camera_get_current();
int32_t Camera_get_allCamerasCount();
// The render manager's on-screen cameras, then its off-screen ones.
int32_t Camera_GetAllCameras(System::Array* cameras);
// The game object hit first by the camera's mouse-event ray, through the 3D
// or the 2D module; layerMask is not used.
CorvaEngine::GameObject* Camera_INTERNAL_CALL_RaycastTry(CorvaEngine::Camera* self, const Ray* ray, float distance,
                                                         int32_t layerMask);
CorvaEngine::GameObject* Camera_INTERNAL_CALL_RaycastTry2D(CorvaEngine::Camera* self, const Ray* ray, float distance,
                                                           int32_t layerMask);

// CorvaEngine.GUILayer: the element under the position's x and y, or null.
CorvaEngine::GUIElement* GUILayer_INTERNAL_CALL_HitTest(CorvaEngine::GUILayer* self, const Vector3f* screenPosition);

// The camera's managed notices at its three render moments; nothing without
// the scripting runtime. What a callback raises is reported with the camera.
void FireManagedCameraPreCull(Camera& camera);
void FireManagedCameraPreRender(Camera& camera);
void FireManagedCameraPostRender(Camera& camera);
