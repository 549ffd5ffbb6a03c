#pragma once

#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>

class LightProbes;
class ProxyVolumeManager;
class RenderSettings;
struct LightProbeData;
struct ProbeVolumeData;
struct RenderNode;

// Where a position fell in the probes' tetrahedralisation: the cell (-1
// none), its four weights and the outer cells' hull distance.
struct LightProbeLookup
{
    Vector4f weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    int32_t tetIndex = -1;
    float hullDistance = 0.0f;
};

// What a render loop reads of the scene's light probes, copied once per
// loop: the rendering ambient probe and the probe data.
struct LightProbeContext
{
    static constexpr uint32_t kHasProbes = 1u << 0;
    static constexpr uint32_t kHasTetrahedra = 1u << 1;

    SphericalHarmonicsL2 ambientProbe;
    // Null unless the scene's probes are usable (validated, with probes).
    const LightProbeData* data = nullptr;
    uint32_t flags = 0;
    // The realtime coefficients added to the baked ones (times the weight),
    // one per probe; null without.
    const SphericalHarmonicsL2* secondCoefficients = nullptr;
    size_t secondCount = 0;
    float coefficientWeight = 1.0f;

    // From the scene's light-probes asset (the lightmap settings' one; may
    // be null) and the render settings (null: a zero ambient probe).
    static void Init(LightProbeContext& out, const LightProbes* probes, const RenderSettings* renderSettings);
    static void ClearLookup(LightProbeLookup& lookup);

    // Without probe data: index -1 and 0. Else the search from the start
    // cell fills the lookup; 1.
    int FindTetrahedron(const Vector3f& position, int32_t startIndex, LightProbeLookup& out) const;
    // The baked occlusion of a probe for the light of an occlusion-mask
    // channel (the probe's four slots); 1 for a channel it has no slot for.
    float GetLightOcclusionAtProbe(int32_t probe, int32_t light) const;
    // The lookup's probes' occlusion for the light, blended by the weights
    // (three probes for an outer cell); 1 for a negative light, missing
    // data or a cell out of range.
    float GetInterpolatedLightOcclusion(const LightProbeLookup& lookup, int32_t light) const;
};

// The light-probe proxy volumes as the loops draw them, by volume index.
class ProbeVolumeArray
{
public:
    // The volumes of the manager's render data (none without a manager or
    // when volumes are off this frame).
    void Init(const ProxyVolumeManager* manager);
    // Empty; volumes on only when the scene has light probes, the device
    // can sample volumes and the tier enables them.
    void Reset(bool volumesOn);
    bool IsOn() const { return m_On; }
    const dynamic_array<ProbeVolumeData>& GetVolumes() const { return m_Volumes; }

private:
    dynamic_array<ProbeVolumeData> m_Volumes{kMemTempJobAlloc};
    bool m_On = false;
};

// The volume's data, the defaults for an index out of range (0xFFFF none).
void GetProbeVolumeData(const ProbeVolumeArray& volumes, int32_t index, ProbeVolumeData& out);
// -1 when volumes are off or the renderer is not lit through a proxy
// volume; else the index of the volume on the renderer's own object (for
// the renderer kinds whose code masked with 0x3E is below 9), else on its
// override object; -1 without one.
int32_t GetNodeProbeVolumeIndex(const ProbeVolumeArray& volumes, const ProxyVolumeManager* manager,
                                const RenderNode& node);
