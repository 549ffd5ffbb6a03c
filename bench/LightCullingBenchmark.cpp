// Light culling of 1,000 point and spot lights on one and four workers
// beside a plain single-threaded loop doing the same sphere test and
// rectangle projection, and one that also writes the records culling hands
// on; the light lists of 1,000 renderers and 8 lights
// beside a nested loop with the same tests and sort; culling-group bands and
// visibility of 10,000 spheres with 3 bands beside a plain loop. The ratios
// are the engine's time on four workers over the plain loop's, then four
// workers over one.

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/CullingGroup.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/RendererLightLists.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kLights = 1000;
constexpr int kRenderers = 1000;
constexpr int kSpheres = 10000;

// list holds plain pointers to the lights that the unique_ptrs own. Moving the struct leaves the
// lights where they are, so those pointers stay valid.
struct LightScene
{
    std::vector<std::unique_ptr<Light>> lights;
    std::vector<Light*> list;
    LightCullingParameters parameters;
};

// As a scene holds them: each light on a game object's transform and in the
// light manager's list, so that culling finds their transform data up to
// date after the first frame instead of rebuilding it every frame.
LightScene& TheLights()
{
    // Built on the first call and shared by the culling benchmarks, which call this before their
    // timed loops. The fixed seed keeps the scene the same for all of them.
    static LightScene scene = []
    {
        LightScene made;
        CreateLightManager();
        std::mt19937 random(11);
        std::uniform_real_distribution<float> lateral(-60.0f, 60.0f), depth(-20.0f, 120.0f), range(1.0f, 6.0f);
        for (int i = 0; i < kLights; ++i)
        {
            GameObject* holder = CreateGameObject("Light", "Transform", nullptr);
            Transform* transform = holder->GetTransformPtr();
            // The ids run from -2 down to -2000 in steps of two, clear of the -5000 and below used
            // by the lights in TheLists.
            made.lights.push_back(std::make_unique<Light>(kMemDefault, -2 * (i + 1), transform));
            Light& light = *made.lights.back();
            SharedLightData& data = light.GetWritableLightData();
            // Even indices become point lights and odd ones spots, 500 of each.
            data.type = i % 2 == 0 ? kLightPoint : kLightSpot;
            data.range = range(random);
            // Depth runs from -20 to 120 while the view covers 0.3 to 100, so some lights lie
            // behind the camera or past the far plane and culling has something to reject.
            transform->SetPosition(Vector3f(lateral(random), lateral(random) * 0.5f, depth(random)));
            // Type, range and position are set before this call and before the light is enabled. A
            // later change to the data would need Precalc again for the derived values the loops
            // read, such as spotInverseCosine.
            light.Precalc();
            light.SetEnabled(true);
            made.list.push_back(&light);
        }
        Matrix4x4f vp;
        vp.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        Matrix4x4f flip;
        // The view direction below is +z, so the flip negates z ahead of the projection: a light
        // at depth 10 is projected as if at -10.
        flip.SetScale(Vector3f(1, 1, -1));
        vp.Multiply(flip);
        // The planes and the eye matrix come from the same vp, so the sphere test and the screen
        // rectangles agree on what is in view.
        ExtractCullingPlanes(vp, made.parameters.planes);
        made.parameters.viewDirection = Vector3f(0, 0, 1);
        // Near and far repeat the 0.3 and 100 given to SetPerspective and have to change with
        // them.
        made.parameters.nearDistance = made.parameters.projectionNear = 0.3f;
        made.parameters.farDistance = 100.0f;
        made.parameters.shadowDistance = 50.0f;
        made.parameters.eyeViewProjection[0] = vp;
        return made;
    }();
    return scene;
}

void BM_CullLights(benchmark::State& state)
{
    LightScene& scene = TheLights();
    // Each run makes its own queue with the worker count from its argument and destroys it at the
    // end, so the runs with one and four workers do not share threads.
    CreateJobQueue("Corva Job System", "Worker Thread", int32_t(state.range(0)));
    ActiveLights results;
    for (auto _ : state)
    {
        CullLights(scene.parameters, results);
        // Waiting inside the timed loop makes the figure cover the jobs and not just their
        // scheduling, and it finishes one pass before the next reuses results.
        results.WaitForCulling();
        benchmark::DoNotOptimize(results.lights.data());
    }
    state.counters["active"] = double(results.size());
    // The results are released while the job queue still exists.
    results.Release();
    DestroyJobQueue();
}
// The library reports the calling thread's CPU time by default, which would miss work done on the
// workers. Real time measures until the last job is done, and the plain loops use it too so that
// the ratios compare like with like.
BENCHMARK(BM_CullLights)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainLightLoop(benchmark::State& state)
{
    LightScene& scene = TheLights();
    const LightCullingParameters& p = scene.parameters;
    std::vector<Rectf> rects(scene.list.size());
    std::vector<int32_t> visible(scene.list.size());
    for (auto _ : state)
    {
        int32_t count = 0;
        for (size_t i = 0; i < scene.list.size(); ++i)
        {
            const SharedLightData& light = scene.list[i]->GetLightData();
            // A spot's sphere around the light's position must reach the rim of the cone's base,
            // which lies farther away than its range. A range of 4 with an inverse cosine of 1.25
            // gives a radius of 5.
            const float radius = light.type == kLightSpot ? light.range * light.spotInverseCosine : light.range;
            const float d = DistanceBehindPlanes(light.localToWorld.GetPosition(), p.planes, 6);
            // The rectangle is computed only for lights that pass the sphere test. Rectangles are
            // stored by light index while visible is packed, so visible[n] tells which entry of
            // rects to read.
            if (d < radius &&
                ComputeLightScreenRect(light, p.eyeViewProjection[0], p.viewDirection, p.projectionNear, rects[i]))
                visible[size_t(count++)] = int32_t(i);
        }
        // These calls make the compiler treat the arrays as read, so it cannot drop the writes
        // that are being timed.
        benchmark::DoNotOptimize(visible.data());
        benchmark::DoNotOptimize(rects.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLightLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The plain loop with what culling hands on besides the rectangles: each
// kept light's record (bounds, near and far flags, importance, shadow flag,
// fade), written by hand on one thread into one array per group. No
// references, no callbacks, no jobs.
void BM_PlainLightLoopWithRecords(benchmark::State& state)
{
    LightScene& scene = TheLights();
    const LightCullingParameters& p = scene.parameters;
    // A plane through the camera position facing along the view direction, so a point's distance
    // to it is its depth in front of the camera.
    const Plane viewPlane(p.viewDirection.x, p.viewDirection.y, p.viewDirection.z, -Dot(p.viewDirection, p.position));
    const bool shadowsPossible = p.shadowDistance > p.nearDistance;
    // On-screen spot, on-screen point, offscreen spot, offscreen point.
    std::vector<ActiveLight> groups[4];
    // No group can hold more than all lights, so emplace_back never reallocates during the passes,
    // and clear keeps the capacity for the next one.
    for (std::vector<ActiveLight>& group : groups)
        group.reserve(scene.list.size());
    for (auto _ : state)
    {
        for (std::vector<ActiveLight>& group : groups)
            group.clear();
        for (size_t i = 0; i < scene.list.size(); ++i)
        {
            const SharedLightData& light = scene.list[i]->GetLightData();
            const bool spot = light.type == kLightSpot;
            const float radius = spot ? light.range * light.spotInverseCosine : light.range;
            const Vector3f position = light.localToWorld.GetPosition();
            const float d = DistanceBehindPlanes(position, p.planes, 6);
            // Lights up to one radius outside the visible limit are still kept, as offscreen
            // records that fade out. The negated comparison also drops a light whose distance is
            // not a number.
            if (!(d < 2.0f * radius))
                continue;
            Rectf rect;
            const bool visible = d < radius;
            // When the sphere is out of view the rectangle call is skipped and rect stays unset,
            // which is why it is copied further down only for an on-screen light.
            bool onScreen = visible && ComputeLightScreenRect(light, p.eyeViewProjection[0], p.viewDirection,
                                                              p.projectionNear - viewPlane.d, rect);
            // The two choices add up to the group index: an on-screen spot is 0 + 0 = 0 and an
            // offscreen point is 2 + 1 = 3.
            ActiveLight& r = groups[(onScreen ? 0 : 2) + (spot ? 0 : 1)].emplace_back();
            // The record's pointer is not const, so the cast is needed to store it. This loop does
            // not write through it.
            r.lightData = const_cast<SharedLightData*>(&light);
            r.type = light.type;
            r.range = light.range;
            r.worldPosition = position;
            r.boundingSphere = Vector4f(position.x, position.y, position.z, radius);
            // Full strength while the sphere reaches the view, then a linear fall to zero at twice
            // the radius. With a radius of 4 and a distance of 6 the fade is 1 - 2 / 4 = 0.5.
            r.fade = visible ? 1.0f : 1.0f - (d - radius) / radius;
            r.cullingMask = light.cullingMask;
            r.renderMode = light.renderMode;
            r.bakeOutput = light.GetBakeOutput();
            r.lightmappingMode = GetLightmapModeForRender(light);
            r.baseImportance = ComputeLightBaseImportance(light);
            // centre is the light's depth along the view and nearest the depth of the closest
            // point of its sphere. Both are negative behind the camera.
            const float centre = viewPlane.GetDistanceToPoint(position);
            float nearest = centre - radius;
            if (spot)
            {
                Vector3f points[5];
                GetSpotLightPyramid(light, points);
                // Point 0 seeds the box and both depths, so the loop starts at 1 and needs no
                // artificial extreme values.
                Vector3f lo = points[0], hi = points[0];
                float smallest = viewPlane.GetDistanceToPoint(points[0]), largest = smallest;
                for (int k = 1; k < 5; ++k)
                {
                    lo = Min(lo, points[k]);
                    hi = Max(hi, points[k]);
                    const float pd = viewPlane.GetDistanceToPoint(points[k]);
                    smallest = std::min(smallest, pd);
                    largest = std::max(largest, pd);
                }
                // AABB takes a centre and half extents: corners at 2 and 6 on one axis give a
                // centre of 4 and an extent of 2.
                r.bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
                // The factors widen both tests a little, so a light that only just reaches a plane
                // counts as touching it: the near limit becomes 0.3003 and the far one 99.9.
                r.touchesNearPlane = p.nearDistance * 1.001f >= smallest;
                r.crossesFarPlane = p.farDistance * 0.999f <= largest;
                // The sphere and the pyramid each give a lower limit for the spot's depth, and the
                // larger one is the tighter. It feeds the far-distance test here and the shadow
                // test below.
                nearest = std::max(smallest, nearest);
                if (nearest > p.farDistance)
                    onScreen = false;
            }
            else
            {
                r.bounds = AABB(position, Vector3f(light.range, light.range, light.range));
                // The range is widened by 1.27 for both plane tests. A light of range 2 at depth
                // 2.8 reaches back to 2.8 - 2.54 = 0.26, which is under 0.3003, so it touches the
                // near plane.
                r.touchesNearPlane = p.nearDistance * 1.001f >= centre - light.range * 1.27f;
                r.crossesFarPlane = p.farDistance * 0.999f <= centre + light.range * 1.27f;
            }
            r.onScreen = onScreen;
            r.offscreen = !onScreen;
            if (onScreen)
                r.screenRects[0] = rect;
            // Shadows need the light on screen and its closest depth under the shadow distance of
            // 50. A point light at depth 60 with a radius of 5 starts at 55 and casts none.
            r.castsVisibleShadows = nearest < p.shadowDistance && shadowsPossible && onScreen;
        }
        for (std::vector<ActiveLight>& group : groups)
            benchmark::DoNotOptimize(group.data());
        benchmark::ClobberMemory();
    }
    // The total counts offscreen records too, so it can be set beside the active counter of
    // BM_CullLights.
    state.counters["active"] = double(groups[0].size() + groups[1].size() + groups[2].size() + groups[3].size());
}
BENCHMARK(BM_PlainLightLoopWithRecords)->Unit(benchmark::kMicrosecond)->UseRealTime();

// active is culled from the lights owned here, so both live in one object and stay together for
// the whole run.
struct ListScene
{
    std::vector<std::unique_ptr<Light>> lights;
    ActiveLights active;
    std::vector<LightListRenderer> renderers;
};

ListScene& TheLists()
{
    // Kept for the run: the active lights cannot be moved.
    static ListScene* scene = []
    {
        ListScene* kept = new ListScene;
        ListScene& made = *kept;
        // Called for its side effect: it creates the light manager before the lights below are
        // constructed. The culling parameters come from it as well.
        TheLights();
        std::mt19937 random(5);
        std::uniform_real_distribution<float> lateral(-20.0f, 20.0f), depth(5.0f, 60.0f);
        std::vector<Light*> list;
        for (int i = 0; i < 8; ++i)
        {
            // These lights have no transform, so their matrices are written by hand below.
            made.lights.push_back(std::make_unique<Light>(kMemDefault, -5000 - i, nullptr));
            Light& light = *made.lights.back();
            SharedLightData& data = light.GetWritableLightData();
            // One directional light, then spots at the odd indices and points at the even ones:
            // four spots and three point lights.
            data.type = i == 0 ? kLightDirectional : (i % 2 == 0 ? kLightPoint : kLightSpot);
            data.range = 15.0f;
            data.localToWorld.SetTranslate(Vector3f(lateral(random), 0.0f, depth(random)));
            // Without a transform nothing else supplies the inverse, and the two matrices have to
            // match.
            Matrix4x4f::InvertAffine(data.localToWorld, data.worldToLocal);
            light.Precalc();
            list.push_back(&light);
        }
        CullLightList(TheLights().parameters, list.data(), list.size(), made.active);
        // The list must be complete before the benchmarks read it, since they take it as fixed
        // input and never cull again.
        made.active.WaitForCulling();
        for (int i = 0; i < kRenderers; ++i)
        {
            LightListRenderer r;
            const Vector3f centre(lateral(random), lateral(random) * 0.5f, depth(random));
            // The transform only translates, so the world box is the local unit cube moved to
            // centre. Rotation or scale here would call for a recomputed world box.
            r.localToWorld.SetTranslate(centre);
            r.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            r.worldBounds = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
            made.renderers.push_back(r);
        }
        return kept;
    }();
    return *scene;
}

void BM_RendererLightLists(benchmark::State& state)
{
    ListScene& scene = TheLists();
    CreateJobQueue("Corva Job System", "Worker Thread", int32_t(state.range(0)));
    RendererLightLists lists;
    LightListInputs inputs;
    for (auto _ : state)
    {
        ScheduleRendererLightLists(inputs, scene.renderers.data(), int32_t(scene.renderers.size()), scene.active,
                                   lists);
        // Part of the timed work: the lists are complete only after this wait, and the next pass
        // writes into the same object.
        lists.WaitForJobs();
        benchmark::DoNotOptimize(lists.lights.data());
    }
    state.counters["entries"] = double(lists.lights.size());
    // As with the culling results, the lists are released before their queue goes away.
    lists.Release();
    DestroyJobQueue();
}
BENCHMARK(BM_RendererLightLists)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainLightListLoop(benchmark::State& state)
{
    ListScene& scene = TheLists();
    const ActiveLights& active = scene.active;
    std::vector<LightListEntry> entries;
    // One offset more than there are renderers, so the lights of renderer r are the entries from
    // offsets[r] up to offsets[r + 1]. Lists of three and two lights give the offsets 0, 3, 5.
    std::vector<uint32_t> offsets(scene.renderers.size() + 1);
    for (auto _ : state)
    {
        entries.clear();
        for (size_t r = 0; r < scene.renderers.size(); ++r)
        {
            const LightListRenderer& renderer = scene.renderers[r];
            offsets[r] = uint32_t(entries.size());
            const size_t start = entries.size();
            for (size_t l = 0; l < active.size(); ++l)
            {
                const ActiveLight& light = active[l];
                // Directional lights match neither branch and so reach every renderer.
                bool add = true;
                if (light.type == kLightSpot)
                    add = !SpotLightMissesRenderer(light, 1, false, renderer.worldBounds, renderer.localBounds,
                                                   renderer.localToWorld);
                else if (light.type == kLightPoint)
                {
                    const Sphere sphere(light.worldPosition, light.range);
                    // The world box is tested first, and the test against the transformed local
                    // box runs only for the pairs that pass.
                    add = IntersectAABBSphere(renderer.worldBounds, sphere) &&
                          IntersectSphereTransformedAABB(renderer.localBounds, renderer.localToWorld, 0, sphere);
                }
                if (!add)
                    continue;
                float importance = light.baseImportance;
                if (light.type != kLightDirectional)
                {
                    const float d2 = SqrMagnitude(renderer.worldBounds.m_Center - light.worldPosition);
                    // Importance falls with squared distance relative to the range. With a range
                    // of 15 and a distance of 3 the divisor is 1 + 25 * 9 / 225 = 2, and at the
                    // full range it is 26. Directional lights skip this and keep their base
                    // importance.
                    importance /= 1.0f + 25.0f * d2 / (light.range * light.range);
                }
                entries.push_back(LightListEntry{int32_t(l), importance});
            }
            // Only the entries added for this renderer are sorted, strongest first. Starting
            // anywhere but at start would mix in the lists of earlier renderers.
            std::sort(entries.begin() + long(start), entries.end(),
                      [](const LightListEntry& a, const LightListEntry& b) { return a.importance > b.importance; });
        }
        // Closes the last renderer's list.
        offsets.back() = uint32_t(entries.size());
        benchmark::DoNotOptimize(entries.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLightListLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Moving the struct keeps the sphere array at its address, which was passed to the group. The
// group is declared after the spheres and is therefore destroyed before them.
struct GroupScene
{
    std::vector<Vector4f> spheres;
    std::unique_ptr<CullingGroup> group;
    Plane planes[6];
};

// Takes the place of a real event receiver, so the timing contains no work done in response to
// events.
void IgnoreEvents(CullingGroup&, const CullingGroupEvent*, int32_t) {}

GroupScene& TheGroup()
{
    static GroupScene scene = []
    {
        GroupScene made;
        CreateCullingGroupList();
        SetCullingGroupEventSender(&IgnoreEvents);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> position(-100.0f, 100.0f);
        for (int i = 0; i < kSpheres; ++i)
            made.spheres.emplace_back(position(random), position(random), position(random), 1.0f);
        made.group = std::make_unique<CullingGroup>();
        // Must equal the instanceID that BM_CullCullingGroups puts in its camera.
        made.group->SetTargetCamera(1);
        made.group->SetBoundingSpheres(made.spheres.data(), kSpheres, kSpheres);
        // The plain loop repeats these three numbers as its thresholds, and the two sets have to
        // change together.
        const float distances[3] = {400.0f, 2500.0f, 10000.0f};
        made.group->SetBoundingDistances(distances, 3);
        made.group->SetEnabled(true);
        // The light scene's frustum is used here as well, and both the group and the plain loop
        // test against these planes.
        ExtractCullingPlanes(TheLights().parameters.eyeViewProjection[0], made.planes);
        return made;
    }();
    return scene;
}

void BM_CullCullingGroups(benchmark::State& state)
{
    GroupScene& scene = TheGroup();
    CreateJobQueue("Corva Job System", "Worker Thread", int32_t(state.range(0)));
    CullingGroupCamera camera;
    camera.planes = scene.planes;
    camera.planeCount = 6;
    camera.instanceID = 1;
    for (auto _ : state)
    {
        CullCullingGroups(camera);
        benchmark::DoNotOptimize(scene.group->GetStates());
    }
    DestroyJobQueue();
}
BENCHMARK(BM_CullCullingGroups)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainGroupLoop(benchmark::State& state)
{
    GroupScene& scene = TheGroup();
    std::vector<uint8_t> states(scene.spheres.size()), previous(scene.spheres.size());
    const float thresholds[3] = {400.0f, 2500.0f, 10000.0f};
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.spheres.size(); ++i)
        {
            const Vector4f& s = scene.spheres[i];
            // Squared distance from the origin less the squared radius, so no square root is
            // needed. A sphere of radius 1 at (21, 0, 0) gives 441 - 1 = 440, which is over 400
            // and puts it in band 1.
            const float v = s.x * s.x + s.y * s.y + s.z * s.z - s.w * s.w;
            uint8_t band = 0;
            for (float t : thresholds)
                band += v > t;
            bool inside = true;
            for (int p = 0; inside && p < 6; ++p)
                inside = scene.planes[p].GetDistanceToPoint(Vector3f(s.x, s.y, s.z)) > -s.w;
            // The band sits in the low bits and the top bit marks visibility: band 2 in view is
            // 0x82. A sphere beyond the last distance is never marked visible.
            states[i] = uint8_t(band | (inside && band < 3 ? 0x80 : 0));
        }
        for (size_t i = 0; i < states.size(); ++i)
            previous[i] = states[i];
        benchmark::DoNotOptimize(states.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainGroupLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nLighting jobs / plain loops:\n");
    // The names must match what the library reports, where the argument and the real-time setting
    // are appended: BM_CullLights with Arg(4) becomes BM_CullLights/4/real_time.
    bench::PrintRatio(times, "CullLights, 4 workers (target 0.5)", "BM_CullLights/4/real_time",
                      "BM_PlainLightLoop/real_time");
    bench::PrintRatio(times, "CullLights, 4 workers / plain loop with records", "BM_CullLights/4/real_time",
                      "BM_PlainLightLoopWithRecords/real_time");
    bench::PrintRatio(times, "ScheduleRendererLightLists, 4 workers (target 0.5)", "BM_RendererLightLists/4/real_time",
                      "BM_PlainLightListLoop/real_time");
    bench::PrintRatio(times, "CullCullingGroups, 4 workers (target 0.5)", "BM_CullCullingGroups/4/real_time",
                      "BM_PlainGroupLoop/real_time");
    std::printf("\n4 workers / 1 worker:\n");
    // Four workers over one, so a figure below 1 means the extra workers helped.
    bench::PrintRatio(times, "CullLights", "BM_CullLights/4/real_time", "BM_CullLights/1/real_time");
    bench::PrintRatio(times, "ScheduleRendererLightLists", "BM_RendererLightLists/4/real_time",
                      "BM_RendererLightLists/1/real_time");
    bench::PrintRatio(times, "CullCullingGroups", "BM_CullCullingGroups/4/real_time",
                      "BM_CullCullingGroups/1/real_time");
}
} // namespace

int main(int argc, char** argv)
{
    // No job queue is created here, because the benchmarks that use jobs each create one with
    // their own worker count.
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
