// The geometry and mapping helpers against hand-written loops doing the same
// work on plain arrays: the zone arrays of a custom render texture with 1,000
// wrapped zones, the conversion of a 60,000-index strip, and lookups of
// renderers in a scene mapping of 10,000 records.

#include "Runtime/Graphics/EnlightenSceneMapping.h"
#include "Runtime/Graphics/Mesh/TriangleStrip.h"
#include "Runtime/Graphics/RenderTexture/CustomRenderTexture.h"
#include "bench/BenchmarkSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace
{
// PrintRatios spells these sizes out as text in its labels, so a changed constant needs the
// matching label changed too.
constexpr int kZones = 1000;
constexpr size_t kStripIndices = 60000;
constexpr int kRecords = 10000;

// The fixed seed makes every call return the same zones, so the texture and the hand loop work on
// equal input although each asks for its own copy.
std::vector<CustomRenderTexture::UpdateZone> MakeZones()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(0.0f, 1.0f);
    std::vector<CustomRenderTexture::UpdateZone> zones(static_cast<size_t>(kZones));
    for (CustomRenderTexture::UpdateZone& zone : zones)
    {
        zone.center = Vector3f(position(random), position(random), 0.5f);
        // Half the diagonal of a 0.1 by 0.1 zone is about 0.0707, so a zone gains wrapped copies
        // only when its centre lies closer than that to an edge of the unit square.
        zone.size = Vector3f(0.1f, 0.1f, 1.0f);
    }
    return zones;
}

// Made on the first call and shared from then on. That call creates an engine object, so it has to
// come after main has started the object model.
CustomRenderTexture& ZoneTexture()
{
    static CustomRenderTexture* texture = []
    {
        CustomRenderTexture* t = static_cast<CustomRenderTexture*>(
            CreateObjectFromType(&TypeRecords::CustomRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        const std::vector<CustomRenderTexture::UpdateZone> zones = MakeZones();
        t->SetUpdateZones(zones.data(), zones.size());
        t->SetWrapUpdateZones(true);
        return t;
    }();
    return *texture;
}

void BM_UpdateZoneArrays(benchmark::State& state)
{
    CustomRenderTexture& texture = ZoneTexture();
    for (auto _ : state)
    {
        // The setter sits inside the timed loop, so its cost counts towards the measured time.
        texture.SetWrapUpdateZones(true);
        texture.UpdateZoneArrays();
        benchmark::DoNotOptimize(texture.GetZoneCenters().data());
    }
    state.counters["entries"] = double(texture.GetZoneCenters().size());
}
BENCHMARK(BM_UpdateZoneArrays);

struct HandBatch
{
    int32_t pass;
    int32_t count;
    uint8_t needsSwap;
};

// The same four arrays, one zone and its edge copies at a time.
void BM_HandZoneLoop(benchmark::State& state)
{
    const std::vector<CustomRenderTexture::UpdateZone> zones = MakeZones();
    dynamic_array<Vector4f> centers(kMemTempAlloc), sizes(kMemTempAlloc);
    dynamic_array<uint32_t> ids(kMemTempAlloc);
    dynamic_array<HandBatch> batches(kMemTempAlloc);
    for (auto _ : state)
    {
        centers.clear();
        sizes.clear();
        ids.clear();
        batches.clear();
        const auto add = [&](const Vector4f& c, const Vector4f& s, uint32_t id)
        {
            centers.push_back(c);
            sizes.push_back(s);
            ids.push_back(id);
            // A batch holds up to 16 entries and the next one opens a new batch with count 1: 40
            // entries give batches of 16, 16 and 8.
            if (!batches.empty() && batches.back().count < 16)
                ++batches.back().count;
            else
                batches.push_back(HandBatch{-1, 1, 0});
        };
        for (uint32_t i = 0; i < uint32_t(zones.size()); ++i)
        {
            const CustomRenderTexture::UpdateZone& z = zones[i];
            const Vector4f size(z.size.x, z.size.y, z.size.z, z.rotation);
            add(Vector4f(z.center.x, z.center.y, z.center.z, 0.0f), size, i);
            // Half the diagonal bounds the zone at any rotation, so the test can be generous: an
            // unrotated zone at x = 0.94 ends at 0.99 but is still copied, because 0.94 + 0.0707
            // exceeds 1.
            const float r = std::sqrt(z.size.x * z.size.x * 0.25f + z.size.y * z.size.y * 0.25f);
            const bool right = z.center.x + r > 1.0f, left = z.center.x - r < 0.0f;
            const bool top = z.center.y + r > 1.0f, bottom = z.center.y - r < 0.0f;
            // The three tables share the index k: when on[k] holds, the zone is repeated one unit
            // away on the opposite side. A centre at (0.95, 0.97) sets right, top and their
            // corner, which adds copies at (-0.05, 0.97), (0.95, -0.03) and (-0.05, -0.03).
            const float dx[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
            const float dy[8] = {0, 0, -1, 1, -1, 1, -1, 1};
            const bool on[8] = {right, left, top, bottom, right && top, right && bottom, left && top, left && bottom};
            for (int k = 0; k < 8; ++k)
                if (on[k])
                    add(Vector4f(z.center.x + dx[k], z.center.y + dy[k], z.center.z, 0.0f), size, i);
        }
        benchmark::DoNotOptimize(centers.data());
    }
}
BENCHMARK(BM_HandZoneLoop);

// Runs of 20 indices joined by repeating an index on each side.
std::vector<uint16_t> MakeStrip()
{
    std::vector<uint16_t> strip;
    strip.reserve(kStripIndices);
    uint16_t next = 0;
    while (strip.size() < kStripIndices)
    {
        // A full run with its joint takes 22 entries. 2,727 of them fill 59,994, and a last run of
        // 6 completes the strip with next at 54,546, still inside 16 bits; a much longer strip
        // would wrap it.
        for (int i = 0; i < 20 && strip.size() < kStripIndices; ++i)
            strip.push_back(next++);
        // Both joining indices go in or neither does. The joint 18, 19, 19, 20, 20, 21 yields four
        // triangles with a repeated index, which cover no area. As 22 is even, each run starts at
        // an even position and keeps the same winding.
        if (strip.size() + 2 <= kStripIndices)
        {
            strip.push_back(strip.back());
            strip.push_back(next);
        }
    }
    return strip;
}

void BM_Destripify(benchmark::State& state)
{
    const std::vector<uint16_t> strip = MakeStrip();
    std::vector<uint16_t> out(CountTrianglesInStrip(strip.data(), strip.size()) * 3);
    for (auto _ : state)
    {
        Destripify(strip.data(), strip.size(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Destripify);

void BM_HandStripLoop(benchmark::State& state)
{
    const std::vector<uint16_t> strip = MakeStrip();
    std::vector<uint16_t> out(CountTrianglesInStrip(strip.data(), strip.size()) * 3);
    for (auto _ : state)
    {
        uint16_t* o = out.data();
        const uint16_t* s = strip.data();
        // Adding 2 to j instead of subtracting it from the unsigned size keeps a strip of fewer
        // than three indices from underflowing; the loop then does nothing.
        for (size_t j = 0; j + 2 < strip.size(); ++j)
        {
            if (s[j] == s[j + 1] || s[j] == s[j + 2] || s[j + 1] == s[j + 2])
                continue;
            // Odd positions swap their first two indices to keep the winding: 0, 1, 2, 3 becomes
            // 0, 1, 2 and 2, 1, 3. The parity comes from the position in the strip, so skipped
            // triangles count too.
            const bool odd = (j & 1) != 0;
            o[0] = odd ? s[j + 1] : s[j];
            o[1] = odd ? s[j] : s[j + 1];
            o[2] = s[j + 2];
            o += 3;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_HandStripLoop);

// Instance IDs of run-time objects, shuffled into the records; the queries
// are those IDs in another order with one in eight absent.
struct MappingSetup
{
    EnlightenSceneMapping mapping;
    std::vector<std::pair<int32_t, int32_t>> plain;
    std::vector<int32_t> queries;

    MappingSetup()
    {
        std::vector<int32_t> ids;
        // The IDs run -2, -8, -14 down to -59,996. They are unique and 6 apart, which leaves room
        // between them for IDs that no record has.
        for (int i = 0; i < kRecords; ++i)
            ids.push_back(-2 * (i * 3 + 1));
        std::mt19937 random(11);
        std::shuffle(ids.begin(), ids.end(), random);
        for (int i = 0; i < kRecords; ++i)
        {
            EnlightenRendererInformation record;
            record.renderer = PPtr<Object>(ids[size_t(i)]);
            mapping.GetRenderers().push_back(record);
            plain.emplace_back(ids[size_t(i)], i);
        }
        // The map is built once the last record is in the list. The plain vector likewise needs
        // its sort before lower_bound can search it.
        mapping.BuildRendererIndexMap();
        std::sort(plain.begin(), plain.end());
        queries = ids;
        // Two less always falls into a gap: -8 becomes -10. So 1,250 queries miss and 8,750 hit.
        for (size_t i = 0; i < queries.size(); i += 8)
            queries[i] -= 2;
        std::shuffle(queries.begin(), queries.end(), random);
    }
};

MappingSetup& GetMappingSetup()
{
    // Both lookup benchmarks use this one setup and fetch it before their timed loops, so building
    // it is not measured.
    static MappingSetup setup;
    return setup;
}

void BM_FindRenderer(benchmark::State& state)
{
    MappingSetup& setup = GetMappingSetup();
    for (auto _ : state)
    {
        size_t found = 0;
        for (int32_t id : setup.queries)
            found += setup.mapping.FindRenderer(id) != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindRenderer);

void BM_LowerBoundOnPlainVector(benchmark::State& state)
{
    MappingSetup& setup = GetMappingSetup();
    for (auto _ : state)
    {
        size_t found = 0;
        for (int32_t id : setup.queries)
        {
            const auto at =
                std::lower_bound(setup.plain.begin(), setup.plain.end(), id,
                                 [](const std::pair<int32_t, int32_t>& p, int32_t v) { return p.first < v; });
            // For an absent ID lower_bound stops at a neighbour, -8 for the query -10, so the
            // equality test decides. The end test comes first because end cannot be dereferenced.
            found += at != setup.plain.end() && at->first == id ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LowerBoundOnPlainVector);

void PrintRatios(const bench::RunTimes& times)
{
    // The last two strings are the names the BENCHMARK macro registers, taken from the functions;
    // a renamed function needs its string here renamed as well.
    bench::PrintRatio(times, "UpdateZoneArrays, 1000 wrapped zones / hand loop", "BM_UpdateZoneArrays",
                      "BM_HandZoneLoop");
    bench::PrintRatio(times, "Destripify of 60000 indices / hand loop", "BM_Destripify", "BM_HandStripLoop");
    bench::PrintRatio(times, "FindRenderer, 10000 records / lower_bound", "BM_FindRenderer",
                      "BM_LowerBoundOnPlainVector");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
