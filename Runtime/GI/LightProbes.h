#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/NamedObject.h"

#include <cstddef>
#include <cstdint>

// One cell of the probes' tetrahedralisation. An outer cell (outside the
// convex hull) has a negative fourth index: -1 for a cell solved by a cubic,
// any other negative value for a quadratic; its first three indices are the
// hull face.
struct ProbeTetrahedron
{
    int32_t indices[4];
    // The neighbour opposite each vertex.
    int32_t neighbors[4];
    // Rows of three weights and a constant. Inner cells: the first 3 x 3 part
    // maps (p - fourth probe) to the first three weights. Outer cells: row r
    // gives the polynomial coefficient r as row . p + constant.
    float matrix[3][4];
};

struct LightProbeSetRecord
{
    Hash128 hash;
    int32_t firstProbe;
    int32_t probeCount;
};

// The shadow-mask channel (0-3) each of a probe's four occlusion values
// belongs to; negative for none.
struct ProbeOcclusionChannels
{
    int8_t channel[4];
};

// The probe data of a scene's light-probes asset.
struct LightProbeData
{
    dynamic_array<ProbeTetrahedron> tetrahedra{kMemDefault};
    // One direction per probe, for outer cells.
    dynamic_array<Vector3f> hullRays{kMemDefault};
    dynamic_array<LightProbeSetRecord> probeSets{kMemDefault};
    dynamic_array<Vector3f> positions{kMemDefault};
    // Baked coefficients and occlusion, one per probe.
    dynamic_array<SphericalHarmonicsL2> coefficients{kMemDefault};
    dynamic_array<Vector4f> occlusion{kMemDefault};
    // One per occlusion record; empty: value i belongs to channel i.
    dynamic_array<ProbeOcclusionChannels> occlusionChannels{kMemDefault};
    // Set by ValidateLightProbeData: every index in range.
    bool valid = false;
};

// Checks every tetrahedron's probe and neighbour indices and the hull rays
// once, when the data is set; reports a bad asset by name. The search answers
// "no tetrahedron" for data that failed.
bool ValidateLightProbeData(LightProbeData& data, const char* assetName);

// The tetrahedron holding position and its four weights, walking from the
// hint (a bad hint restarts at 0); -1 for invalid or empty data. hullDistance
// receives the side or ray distance of outer cells.
int32_t FindTetrahedron(const LightProbeData& data, const Vector3f& position, int32_t& hint, Vector4f& weights,
                        float& hullDistance);

// The four probes' coefficients and occlusion blended with the weights;
// the ambient probe alone when tetrahedron is negative.
void InterpolateLightProbe(const LightProbeData& data, int32_t tetrahedron, const Vector4f& weights,
                           SphericalHarmonicsL2& sh, Vector4f& occlusion);

struct ProbeSetIndexEntry
{
    Hash128 hash;
    Hash128 hashAgain;
    int32_t firstProbe;
    int32_t probeCount;
};

typedef dynamic_array<ProbeSetIndexEntry> ProbeSetIndex;

void BuildProbeSetIndex(const LightProbeData& data, ProbeSetIndex& index);
// First probe of the set with the hash, or -1.
int32_t FindProbeSet(const ProbeSetIndex& index, const Hash128& hash);

// The renderer scene's table of the asset.
struct LightProbeSceneRecord
{
    int32_t firstIndex;
    int32_t count;
    int32_t third;
    int32_t fourth;
    Hash128 hash;
};

// A scene's light-probes asset: an engine object so that the lightmap
// settings can reference it. Made in code; it stores no fields of its own.
class LightProbes : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(LightProbes, NamedObject)

public:
    LightProbes(MemLabel label, ObjectCreationMode mode);
    // No longer the scene's asset once it is gone.
    ~LightProbes() override;

    // Takes the data and validates it (reporting under the object's name).
    void SetData(LightProbeData&& data);
    const LightProbeData& GetData() const { return m_Data; }
    // The two data counts: probes and tetrahedra.
    size_t GetProbeCount() const { return m_Data.positions.size(); }
    size_t GetTetrahedronCount() const { return m_Data.tetrahedra.size(); }

    dynamic_array<LightProbeSceneRecord>& GetSceneRecords() { return m_SceneRecords; }
    const dynamic_array<LightProbeSceneRecord>& GetSceneRecords() const { return m_SceneRecords; }

    void SetExpectedRealtimeCoefficientCount(size_t count) { m_ExpectedRealtimeCount = count; }
    // Accepted only for an array of the expected length (null only when that
    // is 0); then the device is synchronised, the pointer stored and the
    // light-probes-changed callbacks run. True when accepted.
    bool SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, size_t count);
    const SphericalHarmonicsL2* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }
    size_t GetRealtimeCoefficientCount() const
    {
        return m_RealtimeCoefficients != nullptr ? m_ExpectedRealtimeCount : 0;
    }

private:
    LightProbeData m_Data;
    dynamic_array<LightProbeSceneRecord> m_SceneRecords{kMemDefault};
    size_t m_ExpectedRealtimeCount = 0;
    const SphericalHarmonicsL2* m_RealtimeCoefficients = nullptr;
};

const LightProbeSceneRecord* FindProbeSetRecord(const LightProbes& probes, const Hash128& hash);
int32_t GetTotalProbeSetCount(const LightProbes& probes);

// The current scene's asset through the lightmap settings; null without one.
// The active lightmap settings hand theirs over whenever it may change.
LightProbes* GetLightProbes();
void SetSceneLightProbes(LightProbes* probes);

// A new light-probes asset of that name, made through the object model;
// destroyed with DestroySingleObject.
LightProbes* CreateLightProbes(const char* name);
