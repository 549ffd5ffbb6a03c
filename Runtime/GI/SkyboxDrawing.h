#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

class Camera;
class GfxDevice;
class Material;
class VertexFormat;
struct GfxBuffer;

struct SkyboxCubeVertex
{
    Vector3f position;
    uint32_t color;
    Vector2f uv;
};
static_assert(sizeof(SkyboxCubeVertex) == 24);

struct SkyboxSphereVertex
{
    Vector3f position;
    uint32_t color;
    Vector3f uv;
};
static_assert(sizeof(SkyboxSphereVertex) == 28);

constexpr int kSkyboxCubeVertexCount = 36;

// The cube's 36 vertices: face i at 6i..6i+5.
void BuildSkyboxCube(SkyboxCubeVertex out[kSkyboxCubeVertexCount]);
// The octahedron, three uniform and two horizon-favouring steps.
void BuildSkyboxSphere(dynamic_array<SkyboxSphereVertex>& out);

// Made on first use, kept until graphics shut down.
GfxBuffer* SkyCubeBuffer(GfxDevice& device);
GfxBuffer* SkySphereBuffer(GfxDevice& device, uint32_t& vertexCount);
VertexFormat* SkyCubeVertexFormat();
VertexFormat* SkySphereVertexFormat();
void ReleaseSkyBuffers();

// What the skybox takes of a camera.
struct SkyboxView
{
    Vector3f position;
    float nearPlane = 0.3f;
    float farPlane = 1000.0f;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
    bool orthographic = false;
};
SkyboxView GetSkyboxView(const Camera& camera);

// The projection the skybox is drawn with: near at 1% of the camera's, far at infinity.
Matrix4x4f ComputeSkyboxProjection(const SkyboxView& view, float projectionEpsilonFactor = 1.0f);
void DrawSkyForCamera(Material& material, const Camera& camera);
// The world, view and projection matrices are restored afterwards.
void DrawSkybox(Material& material, const SkyboxView& view);
void DrawSkyCubeFace(Material& material, int32_t face);
void DrawSkySphere(Material& material);
void SetupSkyMainLight(GfxDevice& device);
// Whether the six-face path applies to the material's shader.
bool UsesSixSidedSkybox(const Material& material);
