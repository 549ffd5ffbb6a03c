#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>

class BaseRenderer;
class Renderer;
class Texture3D;
class Transform;

enum ProxyVolumeBoundingBoxMode : int32_t
{
    kProxyBoxAutomaticLocal = 0,
    kProxyBoxAutomaticWorld = 1,
    kProxyBoxCustom = 2,
};

enum ProxyVolumeResolutionMode : int32_t
{
    kProxyResolutionAutomatic = 0,
    kProxyResolutionCustom = 1,
};

enum ProxyVolumeRefreshMode : int32_t
{
    kProxyRefreshAutomatic = 0,
    kProxyRefreshEveryFrame = 1,
    kProxyRefreshViaScripting = 2,
};

constexpr uint32_t kProxyVolumeMaxResolution = 32;
constexpr uint32_t kProxyVolumePointsPerJob = 64;
// Light-probe usage of renderers lit through a proxy volume.
constexpr uint8_t kLightProbeUsageProxyVolume = 2;

struct ProxyVolumeRenderData
{
    int32_t textureID = 0;
    int32_t textureSecond = 0;
    Vector3f boxCenter = Vector3f(0, 0, 0);
    Vector3f boxExtents = Vector3f(0, 0, 0);
    Matrix4x4f worldToVolume;
    uint8_t boxIsLocal = 0;
};

// A 3D grid of interpolated light probes for a large object or a group.
// No volume class is registered for files: volumes are made in code.
class LightProbeProxyVolume
{
public:
    explicit LightProbeProxyVolume(Transform* transform);
    ~LightProbeProxyVolume();
    LightProbeProxyVolume(const LightProbeProxyVolume&) = delete;
    LightProbeProxyVolume& operator=(const LightProbeProxyVolume&) = delete;

    int32_t boundingBoxMode = kProxyBoxAutomaticLocal;
    int32_t resolutionMode = kProxyResolutionAutomatic;
    int32_t refreshMode = kProxyRefreshAutomatic;
    uint32_t customResolution[3] = {4, 4, 4};
    float probeDensity = 1.0f;
    // All three infinite: not set yet.
    Vector3f customBoxSize;
    Vector3f customBoxOrigin = Vector3f(0, 0, 0);
    uint8_t probePositionMode = 0;

    Transform* GetTransform() const { return m_Transform; }
    const AABB& GetBox() const { return m_Box; }
    const uint32_t* GetResolution() const { return m_Resolution; }
    bool IsDirty() const { return m_Dirty; }
    void SetDirty() { m_Dirty = true; }
    uint16_t GetIndex() const { return m_Index; }
    Texture3D* GetCurrentTexture() const;
    Texture3D* GetTexture(int index) const { return m_Textures[index]; }
    int GetCurrentTextureIndex() const { return m_CurrentTexture; }

    // (matrix, has-matrix): world box mode has none.
    bool GetVolumeToWorldMatrix(Matrix4x4f& matrix) const;
    Matrix4x4f GetWorldToVolumeMatrix() const;

    void FitBox();
    void ChooseResolution();
    // The sampling box: the box widened so that the outermost probes fall on its faces.
    AABB GetSamplingBox() const;
    void FillRenderData(ProxyVolumeRenderData& data) const;
    // The baked light occlusion of the grid cell holding a world position
    // (the nearest cell for a position outside the box); false before the
    // grid has been computed.
    bool GetOcclusionAt(const Vector3f& world, Vector4f& out) const;

private:
    friend class ProxyVolumeManager;

    void GatherRenderers(dynamic_array<Renderer*>& renderers) const;
    bool EnsureTextures();
    void ComputeCoefficients();

    Transform* m_Transform;
    AABB m_Box = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    AABB m_PreviousWorldBox = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    uint32_t m_Resolution[3] = {1, 1, 1};
    uint16_t m_Index = 0;
    bool m_Dirty = true;
    Texture3D* m_Textures[2] = {nullptr, nullptr};
    int m_CurrentTexture = 0;
};

class ProxyVolumeManager
{
public:
    ProxyVolumeManager();
    ~ProxyVolumeManager();

    void Add(LightProbeProxyVolume& volume);
    void Remove(LightProbeProxyVolume& volume);
    const dynamic_array<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }
    const dynamic_array<ProxyVolumeRenderData>& GetRenderData() const { return m_RenderData; }
    bool IsSupportedThisFrame() const { return m_Supported; }
    // The index of the volume lighting a renderer whose light-probe usage is
    // the proxy volume: the one on its own object (renderer kinds whose type
    // masked with 0x3E is below 9), else the one on its override object; -1
    // without one, when volumes are off this frame or for another usage.
    // Safe on the node-filling jobs: the override is looked up, never loaded.
    int32_t GetRendererVolumeIndex(const BaseRenderer& renderer, const Renderer* component) const;

    void UpdateAll();
    void OnLightProbesChanged();

private:
    dynamic_array<LightProbeProxyVolume*> m_Volumes;
    dynamic_array<ProxyVolumeRenderData> m_RenderData;
    bool m_Supported = false;
};

// The graphics device and caps can sample volumes.
bool IsProxyVolumeSupported();
ProxyVolumeManager* GetProxyVolumeManager();
void CreateProxyVolumeManager();
void DestroyProxyVolumeManager();
void UpdateAllProxyVolumes();
