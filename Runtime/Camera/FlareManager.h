#pragma once

#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GI/Light.h"

#include <cstdint>
#include <map>

class Camera;
class Flare;
struct FlareElement;

// The lens flares of lights: one record per flare handle, and per camera
// with a flare layer each flare's current visibility, faded in and out by
// visibility jobs and drawn by geometry jobs.
class FlareManager : public FlareManagerInterface
{
public:
    static constexpr int kFlaresPerVisibilityJob = 10;
    // Job arrays up to this many entries live on the stack.
    static constexpr int kStackJobArray = 1999;

    struct FlareRecord
    {
        ColorRGBAf color = ColorRGBAf(0, 0, 0, 0);
        // The position, or a directional flare's direction; the update step writes it.
        Vector3f position = Vector3f(0, 0, 0);
        int32_t objectInstanceID = 0;
        int32_t flareInstanceID = 0;
        uint32_t layers = 0xFFFFFFFFu;
        uint32_t ignoreLayers = 0xFFFFFFFFu;
        float brightness = 0.0f;
        float fadeSpeed = 3.0f;
        bool directional = false;
        bool used = true;
    };

    // Made on first use, freed at shutdown.
    static FlareManager& Get();
    static void Destroy();

    int32_t AddFlare() override;
    void UpdateFlare(int32_t handle, int32_t flare, Transform* transform, bool directional, const ColorRGBAf& color,
                     uint32_t layers, int32_t ignoreLayers, float brightness, float fadeSpeed) override;
    void DeleteFlare(int32_t handle) override;

    void AddCamera(const Camera& camera);
    void RemoveCamera(const Camera& camera);

    // The visibility of every used flare for the render manager's current
    // camera, faded one step; nothing for a camera without a flare layer.
    void Update();
    void RenderFlares(const Matrix4x4f& worldToCamera);

    const dynamic_array<FlareRecord>& GetFlares() const { return m_Flares; }
    // Null for a camera without an entry.
    const dynamic_array<float>* GetVisibility(const Camera& camera) const;
    // The visibility jobs the last update scheduled.
    int32_t GetVisibilityJobCount() const { return m_VisibilityJobCount; }

private:
    FlareManager();

    dynamic_array<FlareRecord> m_Flares;
    int32_t m_VisibilityJobCount = 0;
    // By the camera's instance ID.
    std::map<int32_t, dynamic_array<float>> m_CameraBrightness;
};

// A flare element's vertex: view-space position, packed colour, one
// texture coordinate (channel mask 13).
typedef HaloVertex FlareVertex;

// What one flare's geometry job reads, filled on the main thread; the
// elements stay the asset's, unchanged while the jobs run.
struct FlareGeometry
{
    Matrix4x4f worldToCamera;
    float brightness;
    ColorRGBAf color;
    float fadeValue;
    bool useFade;
    // Directional flares sit at twice the near clip distance.
    float directionalDistance;
    bool directional;
    Vector3f position;
    int32_t textureLayout;
    Vector2f textureInset;
    bool perspective;
    bool linearColorSpace;
    int32_t elementCount;
    const FlareElement* elements;
};

// The texture rectangle (left, bottom, right, top) of an element's cell
// before the V flip.
void FlareElementCell(int32_t layout, int32_t imageIndex, const Vector2f& inset, float out[4]);
// The four vertices of each element.
void WriteFlareVertices(const FlareGeometry& flare, FlareVertex* out);
// The visibility of one flare one fade step later: towards 1 when it is
// seen (strictly inside the viewport, before the far plane unless
// directional, not behind a collider), towards 0 at half the speed.
float StepFlareVisibility(float current, bool seen, float step);
