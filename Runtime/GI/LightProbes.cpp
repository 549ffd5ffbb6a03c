/*
 * Finds the tetrahedral cell that holds a position and blends the light probes at its corners.
 * Data enters through SetData, which validates it; the cell walk refuses data that did not pass.
 * FindTetrahedron then walks from a hinted cell to its neighbours, steered by the weights computed
 * for each cell, and InterpolateLightProbe takes the resulting cell and weights to sum
 * coefficients and occlusion. Probe sets are found by hash, either in a sorted index or by
 * scanning scene records. One static pointer holds the current scene's probes and is cleared when
 * that object dies.
 */
#include "Runtime/GI/LightProbes.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TriangleBarycentricCoordinates.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// Does not own the object: setting another one deletes nothing.
constinit LightProbes* s_SceneLightProbes = nullptr;

constexpr double kPi = 3.14159265358979323846;

// Treats p as a point, so the fourth column is added as an offset. Hull cells use the three rows
// as polynomial coefficients in the distance t.
float Row(const ProbeTetrahedron& tet, int row, const Vector3f& p)
{
    const float* m = tet.matrix[row];
    return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
}

double SignedCbrt(double x)
{
    return x < 0.0 ? -std::cbrt(-x) : std::cbrt(x);
}

// A real root of t^3 + a t^2 + b t + c = 0: the smallest non-negative one,
// else the largest.
float SolveCubic(float af, float bf, float cf)
{
    // Substituting t = x - a/3 removes the square term and leaves x^3 + 3qx + 2r = 0; the sign of
    // d then tells one real root from three. Doubles limit the rounding loss in the cubes.
    const double a = af, b = bf, c = cf;
    const double a3 = a / 3.0;
    const double q = b / 3.0 - a3 * a3;
    const double r = a3 * a3 * a3 - a3 * b / 2.0 + c / 2.0;
    const double d = q * q * q + r * r;
    if (q == 0.0)
        return float(SignedCbrt(-2.0 * r) - a3); // a triple root, or the single real one
    if (d > 0.0)
    {
        const double u = SignedCbrt(std::sqrt(d) - r);
        return float(u - q / u - a3);
    }
    // Three real roots, by the cosine form. For t^3 - 6t^2 + 11t - 6, q is -1/3 and r is 0, so phi
    // is 90 degrees and the roots come out as 3, 1 and 2; the loop picks 1. The clamp keeps
    // rounding from pushing the acos argument outside its domain.
    const double m = 2.0 * std::sqrt(-q);
    const double phi = std::acos(std::clamp(-r / std::sqrt(-q * q * q), -1.0, 1.0));
    const double roots[3] = {m * std::cos(phi / 3.0) - a3, m * std::cos((phi + 2.0 * kPi) / 3.0) - a3,
                             m * std::cos((phi + 4.0 * kPi) / 3.0) - a3};
    double best = -1.0;
    bool found = false;
    for (double root : roots)
        if (root >= 0.0 && (!found || root < best))
        {
            best = root;
            found = true;
        }
    if (!found)
        best = std::max(roots[0], std::max(roots[1], roots[2]));
    return float(best);
}

float SolveQuadratic(float a, float b, float c)
{
    // With almost no square term the equation is solved as a line. Where there is no usable
    // solution the result is 0, which puts the point's triangle on the hull face itself.
    if (std::fabs(a) < 1e-5f)
        return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f)
        return 0.0f;
    return (std::sqrt(d) - b) / (2.0f * a);
}

void CellWeights(const LightProbeData& data, const ProbeTetrahedron& tet, const Vector3f& p, Vector4f& weights,
                 float& hullDistance)
{
    // A non-negative fourth index marks an inner cell. Its weights are taken relative to the
    // fourth corner, so the matrix's last column is not used, and the fourth weight is the
    // remainder that makes the sum 1. hullDistance is not written on this path.
    if (tet.indices[3] >= 0)
    {
        const Vector3f d = p - data.positions[size_t(tet.indices[3])];
        const float w0 = tet.matrix[0][0] * d.x + tet.matrix[0][1] * d.y + tet.matrix[0][2] * d.z;
        const float w1 = tet.matrix[1][0] * d.x + tet.matrix[1][1] * d.y + tet.matrix[1][2] * d.z;
        const float w2 = tet.matrix[2][0] * d.x + tet.matrix[2][1] * d.y + tet.matrix[2][2] * d.z;
        weights = Vector4f(w0, w1, w2, 1.0f - w0 - w1 - w2);
        return;
    }
    const Vector3f& a = data.positions[size_t(tet.indices[0])];
    const Vector3f& b = data.positions[size_t(tet.indices[1])];
    const Vector3f& c = data.positions[size_t(tet.indices[2])];
    // Positive on the side the triangle's normal points to. The value is scaled by twice the
    // triangle's area, so on the negative side hullDistance is good for its sign, not as a length.
    const float side = Dot(p - a, Cross(b - a, c - a));
    hullDistance = side;
    if (side < 0.0f)
    {
        // The point lies behind the hull face. The lone -1 makes the fourth weight the smallest,
        // so the walk leaves through neighbors[3].
        weights = Vector4f(0.0f, 0.0f, 0.0f, -1.0f);
        return;
    }
    const float ca = Row(tet, 0, p), cb = Row(tet, 1, p), cc = Row(tet, 2, p);
    // Finds the t at which the hull triangle, with each corner moved t along its ray, has p in its
    // plane. A fourth index of -1 selects the cubic; another negative value selects the quadratic.
    // The barycentric coordinates in that moved triangle become the weights.
    const float t = tet.indices[3] == -1 ? SolveCubic(ca, cb, cc) : SolveQuadratic(ca, cb, cc);
    const Vector3f& ra = data.hullRays[size_t(tet.indices[0])];
    const Vector3f& rb = data.hullRays[size_t(tet.indices[1])];
    const Vector3f& rc = data.hullRays[size_t(tet.indices[2])];
    const Vector3f uvw = TriangleBarycentricCoordinates(a + ra * t, b + rb * t, c + rc * t, p);
    weights = Vector4f(uvw.x, uvw.y, uvw.z, 0.0f);
    hullDistance = t;
}

int NeighborOppositeSmallest(const Vector4f& w)
{
    // The comparisons are strict, so ties fall to the later index: (0, 0, 0, -1) gives 3, and so
    // do four equal weights.
    if (w.x < w.y && w.x < w.z && w.x < w.w)
        return 0;
    if (w.y < w.z && w.y < w.w)
        return 1;
    if (w.z < w.w)
        return 2;
    return 3;
}
} // namespace

bool ValidateLightProbeData(LightProbeData& data, const char* assetName)
{
    // Cleared first so that each early return leaves the data marked unusable.
    data.valid = false;
    const int64_t probeCount = int64_t(data.positions.size());
    const int64_t tetCount = int64_t(data.tetrahedra.size());
    bool hasOuter = false;
    for (int64_t t = 0; t < tetCount; ++t)
    {
        const ProbeTetrahedron& tet = data.tetrahedra[size_t(t)];
        bool ok = true;
        for (int i = 0; i < 3; ++i)
            ok = ok && tet.indices[i] >= 0 && tet.indices[i] < probeCount;
        // No lower limit here, because a negative fourth index marks a hull cell.
        ok = ok && tet.indices[3] < probeCount;
        hasOuter = hasOuter || tet.indices[3] < 0;
        // -1: no neighbour on that side; the walk stops there.
        for (int i = 0; i < 4; ++i)
            ok = ok && tet.neighbors[i] >= -1 && tet.neighbors[i] < tetCount;
        if (!ok)
        {
            LogReportFormat(kLogModeError, 0,
                            "Light probe data of '%s' is corrupt: tetrahedron %lld refers to a probe or neighbour "
                            "that does not exist.",
                            assetName, static_cast<long long>(t));
            return false;
        }
    }
    // Hull rays are indexed by probe, so a single hull cell requires one for each probe.
    // Coefficient and occlusion counts are not checked here; InterpolateLightProbe tests them per
    // probe.
    if (hasOuter && int64_t(data.hullRays.size()) < probeCount)
    {
        LogReportFormat(kLogModeError, 0, "Light probe data of '%s' is corrupt: %zu hull rays for %lld probes.",
                        assetName, data.hullRays.size(), static_cast<long long>(probeCount));
        return false;
    }
    data.valid = true;
    return true;
}

int32_t FindTetrahedron(const LightProbeData& data, const Vector3f& position, int32_t& hint, Vector4f& weights,
                        float& hullDistance)
{
    // On a return of -1 the hint, weights and hullDistance are left as they were passed in.
    const int32_t count = int32_t(data.tetrahedra.size());
    if (!data.valid || count == 0)
        return -1;
    // The hint carries the last cell between calls, so a nearby position takes few steps. One out
    // of range, perhaps from larger data, restarts at cell 0.
    if (hint < 0 || hint >= count)
        hint = 0;
    int32_t previous = -1;
    // The step limit ends walks that circle through more than two cells, which the check against
    // the previous cell does not catch.
    for (int32_t step = 0; step < count; ++step)
    {
        const ProbeTetrahedron& tet = data.tetrahedra[size_t(hint)];
        CellWeights(data, tet, position, weights, hullDistance);
        if (weights.x >= 0.0f && weights.y >= 0.0f && weights.z >= 0.0f && weights.w >= 0.0f)
            break;
        const int32_t next = tet.neighbors[NeighborOppositeSmallest(weights)];
        // Going back where the walk just came from: it oscillates on a face.
        if (next == previous || next < 0 || next >= count)
            break;
        previous = hint;
        hint = next;
    }
    return hint;
}

void InterpolateLightProbe(const LightProbeData& data, int32_t tetrahedron, const Vector4f& weights,
                           SphericalHarmonicsL2& sh, Vector4f& occlusion)
{
    // Without a cell the result is zero light and full occlusion values of 1.
    sh.SetZero();
    occlusion = Vector4f(1, 1, 1, 1);
    if (tetrahedron < 0 || size_t(tetrahedron) >= data.tetrahedra.size())
        return;
    const ProbeTetrahedron& tet = data.tetrahedra[size_t(tetrahedron)];
    const float w[4] = {weights.x, weights.y, weights.z, weights.w};
    // Hull cells have three probes; their negative fourth index must not be used to look one up.
    const int corners = tet.indices[3] >= 0 ? 4 : 3;
    occlusion = Vector4f(0, 0, 0, 0);
    for (int i = 0; i < corners; ++i)
    {
        const size_t probe = size_t(tet.indices[i]);
        if (probe < data.coefficients.size())
            sh.AddScaled(data.coefficients[probe], w[i]);
        // A probe without stored occlusion counts as 1 in each channel, while one without
        // coefficients adds nothing. Four such probes at weight 0.25 therefore give an occlusion
        // of 1.
        const Vector4f o = probe < data.occlusion.size() ? data.occlusion[probe] : Vector4f(1, 1, 1, 1);
        occlusion = Vector4f(occlusion.x + o.x * w[i], occlusion.y + o.y * w[i], occlusion.z + o.z * w[i],
                             occlusion.w + o.w * w[i]);
    }
}

void BuildProbeSetIndex(const LightProbeData& data, ProbeSetIndex& index)
{
    // Rebuild after the probe sets change, since the index holds copies. FindProbeSet relies on
    // the hash order made here; among equal hashes, which one it returns is not defined.
    index.clear();
    for (const LightProbeSetRecord& set : data.probeSets)
        index.push_back(ProbeSetIndexEntry{set.hash, set.hash, set.firstProbe, set.probeCount});
    std::sort(index.begin(), index.end(),
              [](const ProbeSetIndexEntry& a, const ProbeSetIndexEntry& b) { return a.hash < b.hash; });
}

int32_t FindProbeSet(const ProbeSetIndex& index, const Hash128& hash)
{
    const ProbeSetIndexEntry* found =
        std::lower_bound(index.begin(), index.end(), hash,
                         [](const ProbeSetIndexEntry& entry, const Hash128& h) { return entry.hash < h; });
    // lower_bound gives the first entry not less than the hash, which may be the end or a
    // different, larger hash.
    if (found == index.end() || found->hash != hash)
        return -1;
    return found->firstProbe;
}

CORVA_IMPLEMENT_OBJECT_CLASS(LightProbes);

LightProbes::LightProbes(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

LightProbes::~LightProbes()
{
    // Another object may have become the current one, so the pointer is cleared only if it still
    // refers to this one.
    if (s_SceneLightProbes == this)
        s_SceneLightProbes = nullptr;
}

void LightProbes::SetData(LightProbeData&& data)
{
    // Data that fails validation is still kept, but with its valid flag off.
    m_Data = std::move(data);
    ValidateLightProbeData(m_Data, GetName());
}

LightProbes* CreateLightProbes(const char* name)
{
    // The new object does not become the scene's probes until it is passed to SetSceneLightProbes.
    Object* object = CreateObjectFromType(&TypeRecords::LightProbes, 0, kMemDefault, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    object->Reset();
    object->SetName(name);
    return static_cast<LightProbes*>(object);
}

bool LightProbes::SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, size_t count)
{
    // Null is accepted only when no coefficients are expected, and count is then ignored. A
    // refusal leaves the current pointer in place and notifies nobody.
    if (coefficients == nullptr ? m_ExpectedRealtimeCount != 0 : count != m_ExpectedRealtimeCount)
        return false;
    // Jobs of the device may still read the old coefficients.
    WaitForPendingJobFencesOnCurrentDevice();
    // Only the pointer is stored, so the caller's array must outlive its use here. Listeners are
    // called after the swap and so see the new coefficients.
    m_RealtimeCoefficients = coefficients;
    EngineCallbacks::Get().lightProbesChanged.Invoke();
    return true;
}

const LightProbeSceneRecord* FindProbeSetRecord(const LightProbes& probes, const Hash128& hash)
{
    // A linear scan in which the first record wins if hashes repeat.
    for (const LightProbeSceneRecord& record : probes.GetSceneRecords())
        if (record.hash == hash)
            return &record;
    return nullptr;
}

int32_t GetTotalProbeSetCount(const LightProbes& probes)
{
    // Adds up the counts inside the records, not the records: two with counts 3 and 5 give 8.
    int32_t total = 0;
    for (const LightProbeSceneRecord& record : probes.GetSceneRecords())
        total += record.count;
    return total;
}

LightProbes* GetLightProbes()
{
    return s_SceneLightProbes;
}

void SetSceneLightProbes(LightProbes* probes)
{
    s_SceneLightProbes = probes;
}
