#pragma once

#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

class Camera;

// What a camera hands the LOD selection.
struct LODCameraInput
{
    bool orthographic = false;
    Vector3f position = Vector3f(0, 0, 0);
    // Degrees.
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
};

// One manager's selection for a camera: per group index, the mask of the
// levels to draw and the fade; entry 0 is no group.
struct LODCameraSelection
{
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    int32_t count = 0;
};

// What the quality settings and the cameras ask of the LOD group manager
// (LODGroupManager installs itself at start-up). While none is set the
// settings are not applied anywhere and every renderer is culled without a
// LOD test.
class LODGroupManagerInterface
{
public:
    virtual ~LODGroupManagerInterface() = default;
    virtual void SetLODBias(float bias) = 0;
    virtual void SetMaximumLODLevel(int32_t level) = 0;
    // Once before each camera's culling.
    virtual void UpdateChangedGroups() = 0;
    // The camera's masks and fades, kept valid until the next call for it.
    virtual LODCameraSelection ComputeCameraLOD(const LODCameraInput& input, Camera& camera, float timeStep) = 0;
    // Drops the data of cameras that stopped asking.
    virtual void PruneCameraData() = 0;
    // The camera is being destroyed: its data goes.
    virtual void RemoveCamera(Camera& camera) = 0;
};

void SetLODGroupManager(LODGroupManagerInterface* manager);
// Null when no LOD group manager exists.
LODGroupManagerInterface* GetLODGroupManager();

// The LOD fade a renderer's node carries, from the renderer's level mask and
// the camera's mask and fade for its group: negative while one level fades
// alone, in (0, 1) for the two levels of a cross-fade (the coarser level
// gets the complement), 0 otherwise.
float CalculateLODFade(uint8_t rendererMask, uint8_t cameraMask, float cameraFade);
