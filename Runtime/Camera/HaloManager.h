#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/Light.h"

#include <cstdint>

class CameraCullingResult;
class Material;
struct BuiltinShaderSettings;
struct ShaderPassContext;

// The two axes of a quad at a view-space point: facing the camera in
// perspective (up first, the other axis as fallback), the screen's
// otherwise.
void CameraFacingAxes(const Vector3f& viewPosition, bool perspective, const Vector3f& preferredUp, Vector3f& right,
                      Vector3f& up);
// The material kept for a built-in shader setting, made for its shader on
// first use; null while the shader does not resolve.
Material* LoadBuiltinShaderMaterial(const BuiltinShaderSettings& setting, PPtr<Material>& kept);

// A halo's vertex as its geometry job writes it: view-space position,
// packed colour and one texture coordinate (channel mask 13).
struct HaloVertex
{
    Vector3f position;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24);

// The glow quads around lights, drawn by every camera after its render
// loop. The list lives with the render manager; lights add, update and
// delete their halos through the light code's halo interface.
class HaloManager : public HaloManagerInterface
{
public:
    static constexpr int kHalosPerBlock = 64;
    static constexpr int kVerticesPerHalo = 21;

    struct Halo
    {
        int32_t objectInstanceID;
        ColorRGBA32 color;
        float size;
        int32_t handle;
        int32_t layerMask;
    };

    // Made and installed for the lights with the render manager.
    static void Create();
    static void Destroy();
    static HaloManager* Get();

    int32_t AddHalo() override;
    void UpdateHalo(int32_t handle, Transform* transform, const ColorRGBAf& color, uint32_t layerMask,
                    float size) override;
    void DeleteHalo(int32_t handle) override;

    // Draws the halos the render manager's current camera sees with the
    // light-halo shader of the graphics settings.
    void RenderHalos(const CameraCullingResult& results, ShaderPassContext& context, const Matrix4x4f& worldToCamera);

    const dynamic_array<Halo>& GetHalos() const { return m_Halos; }

    // One halo's vertices from its view-space centre, colour and size; the
    // colour fades as the halo nears the camera plane.
    static void WriteHaloVertices(const Vector3f& viewPosition, ColorRGBA32 color, float size, bool perspective,
                                  bool linearColorSpace, HaloVertex* out);

private:
    HaloManager();

    dynamic_array<Halo> m_Halos;
};
