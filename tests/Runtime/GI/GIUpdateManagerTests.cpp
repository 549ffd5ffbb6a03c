/*
 * Exercises the lighting solver, its thread groups and the update manager by comparing their
 * results with values worked out by hand. The manager tests build a small one-cluster system, bind
 * its output to plain vectors, queue lights, sky and albedo to the manager's worker, then run
 * Update and Flush before reading texels back. Other tests call the light, falloff and environment
 * functions directly, or drive a thread group without a manager. A shared fixture installs the kit
 * services and a counting allocator, so a manager must be released before its test ends or the
 * teardown check reports the leftover memory.
 */
#include "Platform/GIKit/EnlightenSolver.h"
#include "Platform/GIKit/EnlightenUpdateManager.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/CorvaGPUTexture.h"
#include "Runtime/GI/Enlighten/GIKitCommands.h"
#include "Runtime/GI/Enlighten/GIKitServices.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <vector>

namespace giupdate
{
// Forwards to an inner allocator and exposes its live count, which the fixture compares with zero
// once a test is over. The count covers what goes through the kit's allocator hook, not ordinary
// vectors or strings.
class CountingGeoMemory : public Geo::IGeoMemory
{
public:
    void* Allocate(size_t size, size_t alignment, const char* name) override
    {
        return m_Inner.Allocate(size, alignment, name);
    }
    void Free(void* p) override { m_Inner.Free(p); }
    int64_t Live() const { return m_Inner.GetLiveAllocations(); }

private:
    Geo::AnsiAllocator m_Inner;
};

// Copies the values into kit memory, with the length in bytes rather than elements: 12 samples of
// 6 floats give length 288 with an elementSize of 24. The element size is the caller's claim about
// the layout and is not checked against T. An empty vector allocates nothing and leaves data at
// its default.
template <class T> Enlighten::DataSection MakeSection(const std::vector<T>& values, uint16_t elementSize)
{
    Enlighten::DataSection section;
    section.elementSize = elementSize;
    section.length = uint32_t(values.size() * sizeof(T));
    if (section.length != 0)
    {
        section.data = Geo::GeoAlloc(section.length, 16, "test section");
        std::memcpy(section.data, values.data(), section.length);
    }
    return section;
}

// A system of one cluster: width x height texels, one sample per texel, all
// at the sample position with the normal.
struct TestSystem
{
    Enlighten::InputWorkspace* workspace = nullptr;
    Enlighten::RadSystemCore* core = nullptr;
    std::vector<uint32_t> image; // the atlas rectangle, row pitch width * 4
    std::vector<uint32_t> directions;
    // One packed entry for the system's single cluster, black until a test sets it. SetInputs
    // hands over pointers to these arrays, so set the values before calling it.
    std::vector<uint32_t> albedo{0};
    std::vector<uint32_t> emissive{0};

    // Builds the workspace and the core so that they agree on system id and sample count. The
    // manager refuses a core whose sample count differs, which the mismatch test provokes by
    // pairing the core of one system with the workspace of another.
    TestSystem(uint64_t id, int32_t width, int32_t height, const float position[3], const float normal[3])
    {
        const int32_t samples = width * height;
        workspace = Enlighten::CreateInputWorkspace();
        workspace->systemId = Geo::GeoGuid{id, 1};
        std::vector<float> sampleData;
        for (int32_t i = 0; i < samples; ++i)
            sampleData.insert(sampleData.end(), {position[0], position[1], position[2], normal[0], normal[1], normal[2]});
        workspace->samples = MakeSection(sampleData, 24);
        // Each sample names cluster 0, the only valid index while numClusters is 1.
        workspace->sampleClusters = MakeSection(std::vector<uint32_t>(size_t(samples), 0u), 4);
        workspace->clusterBounds = MakeSection(std::vector<float>(6, 0.0f), 24);
        workspace->clusterSampleCounts = MakeSection(std::vector<uint32_t>{uint32_t(samples)}, 4);
        workspace->numSamples = samples;
        workspace->numClusters = 1;
        core = Enlighten::CreateRadSystemCore();
        core->systemId = workspace->systemId;
        core->outputWidth = width;
        core->outputHeight = height;
        core->numSamples = samples;
        // An identity map: texel i reads sample i, so a 4 x 3 system has texels 0 to 11 in row
        // order.
        std::vector<int32_t> texels(static_cast<size_t>(samples));
        for (int32_t i = 0; i < samples; ++i)
            texels[size_t(i)] = i;
        core->texelSamples = MakeSection(texels, 4);
        // A filler that no expected result matches, so a texel the solver leaves unwritten fails
        // the comparison.
        image.assign(size_t(samples), 0xDEADBEEFu);
        directions.assign(size_t(samples), 0u);
    }
    ~TestSystem()
    {
        Enlighten::FreeInputWorkspace(workspace);
        Enlighten::FreeRadSystemCore(core);
    }
    // Wraps one of the two vectors as an output texture: output 0 is the irradiance image,
    // anything else the directions. The texture gets a raw pointer, so the vectors must not be
    // resized and this object must outlive the solves that write to them.
    Enlighten::IGpuTexture* Texture(int32_t kitFormat, int32_t output)
    {
        uint8_t* texels = reinterpret_cast<uint8_t*>(output == 0 ? image.data() : directions.data());
        return CorvaGPUTexture::Create(
            CorvaGPUTextureUpdater::Create(kitFormat, core->outputWidth * 4, core->outputWidth, core->outputHeight,
                                           texels, 1, output));
    }
};

// Unpacks three 9-bit mantissas that share the 5-bit exponent in the top bits. The 24 is the
// exponent bias of 15 plus the 9 mantissa bits: mantissa 256 with exponent 16 gives 256 * 2^-8 =
// 1.0.
void DecodeRGB9E5(uint32_t v, float rgb[3])
{
    const float scale = std::ldexp(1.0f, int(v >> 27) - 24);
    rgb[0] = float(v & 511u) * scale;
    rgb[1] = float((v >> 9) & 511u) * scale;
    rgb[2] = float((v >> 18) & 511u) * scale;
}

// Within RGB9e5's step at the largest channel.
void ExpectRGB9E5Near(uint32_t texel, const float expected[3])
{
    float rgb[3];
    DecodeRGB9E5(texel, rgb);
    const float largest = std::max(expected[0], std::max(expected[1], expected[2]));
    // The largest channel has a mantissa of at least 256 in a normalised texel, so one step is at
    // most 1/256 of its value. The smaller channels share that exponent and so have the same
    // absolute step. The small constant leaves room when all the expected values are zero.
    const float tolerance = largest / 256.0f + 1e-6f;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rgb[i], expected[i], tolerance) << "channel " << i;
}

// Six faces of n x n RGBA texels, all alike, so face order and orientation cannot affect the
// result. For n = 8 that is 384 texels, or 1536 floats.
std::vector<float> UniformCube(int32_t n, float r, float g, float b)
{
    std::vector<float> cube;
    for (int32_t i = 0; i < 6 * n * n; ++i)
        cube.insert(cube.end(), {r, g, b, 1.0f});
    return cube;
}

// Linux lists one entry per live thread of the process in this directory; the test for a leading
// dot drops "." and "..". If the directory can't be opened the count is 0, so compare two counts
// rather than trust one alone.
int CountProcessThreads()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(dir);
    }
    return count;
}

// A thread group that runs the tasks on the caller, each phase held at a
// gate the test opens; it records the phases it ran.
class GatedThreadGroup : public Enlighten::IThreadGroup
{
public:
    void Release() override { released = true; }
    void Start() override { started.store(true); }
    void Stop() override { stopped.store(true); }
    // One thread means one task per phase, which is why Execute runs tasks[0] and nothing else.
    int32_t GetNumThreads() override { return 1; }
    void Execute(const Enlighten::ThreadGroupTask* tasks, const char* phase) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        // The gate stays open once opened, so only the phases that arrive before Open wait here;
        // later ones pass straight through. The predicate also covers an Open that came before the
        // wait.
        changed.wait(lock, [this] { return open; });
        phases.push_back(phase);
        // The task runs without the lock, so the test thread can still call Open or WaitEntered or
        // read the phases meanwhile.
        lock.unlock();
        Enlighten::RunThreadGroupTask(tasks[0]);
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Gives up after 30 seconds and returns false, so a worker that never reaches Execute fails
    // the test instead of hanging it. The flag is sticky: a phase entered before this call still
    // counts.
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [this] { return entered; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    std::vector<std::string> phases;
    // Release only sets this flag and deletes nothing, because the test keeps the group on its
    // stack.
    bool released = false;
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
};

// Members are built before SetUp and destroyed after TearDown, so the allocator outlasts both the
// services and the local objects of a test body.
class GIUpdateManager : public testing::Test
{
protected:
    void SetUp() override
    {
        InstallGIKitServices();
        // Set after the services are installed, so this allocator is the one in force whatever the
        // installation put in place.
        Geo::SetMemoryAllocator(&m_Memory);
    }
    void TearDown() override
    {
        RemoveGIKitServices();
        // The test body's locals are gone by now, so each TestSystem has already freed its
        // workspace and core. What remains is memory a manager, system or probe set failed to give
        // back.
        EXPECT_EQ(m_Memory.Live(), 0) << "kit memory left allocated";
    }

    // A started manager with the thread group (null: phases on the worker).
    HLRTManager* MakeManager(Enlighten::IThreadGroup* group, int32_t irradianceFormat = 5, int32_t solveType = 0)
    {
        Enlighten::UpdateManagerProperties properties;
        properties.m_IrradianceOutputFormat = irradianceFormat;
        properties.m_SolveType = solveType;
        properties.m_ThreadGroup = group;
        return HLRTManager::Create(properties);
    }

    // Adds the system with its irradiance (and directional) output bound.
    AtlasedSystem* AddSystem(HLRTManager& manager, TestSystem& system, bool directional = false)
    {
        Enlighten::CpuSystem* added = manager.AllocateSystem(system.workspace, nullptr);
        EXPECT_NE(added, nullptr);
        Enlighten::RadSystemSolutionSpace* space = manager.AllocateSolutionSpace(
            *added, system.core, system.Texture(Enlighten::kGpuTextureFormatRGB9E5, 0),
            directional ? system.Texture(Enlighten::kGpuTextureFormatRGBM, 1) : nullptr,
            Enlighten::kSolutionFormatRGB9E5);
        EXPECT_NE(space, nullptr);
        added->SetSolutionSpace(space);
        EXPECT_TRUE(manager.AddSystem(added));
        return static_cast<AtlasedSystem*>(added);
    }

    // Call it after AddSystem: the environment and albedo commands find their system by id on the
    // worker. It only queues the inputs, so results show after the next Solve.
    void SetInputs(HLRTManager& manager, TestSystem& system, float bounce, float outputScale, const float sky[3])
    {
        Enlighten::UpdateManagerWorkerProperties properties;
        properties.bounceScale = bounce;
        properties.indirectOutputScale = outputScale;
        EXPECT_TRUE(manager.SetWorkerProperties(properties));
        // The probe test binds its probe set to this same id, so the two must change together.
        const Geo::GeoGuid environment{0, 8};
        const std::vector<float> cube = UniformCube(8, sky[0], sky[1], sky[2]);
        EXPECT_TRUE(manager.SetEnvironment(environment, 8, cube.data()));
        EXPECT_TRUE(EnqueueSetSystemParameter(manager.GetWorker(), system.workspace->systemId,
                                              &Enlighten::BaseSystem::SetEnvironmentId, environment));
        Enlighten::SystemAlbedoData albedo;
        albedo.albedo = system.albedo.data();
        albedo.emissive = system.emissive.data();
        EXPECT_TRUE(EnqueueSetSystemAlbedoData(manager.GetWorker(), system.workspace->systemId,
                                               &Enlighten::BaseSystem::SetAlbedoData, albedo));
    }

    // Flushing after each Update makes the number of solves equal to times, which the
    // per-iteration formulas depend on. Several Updates without a Flush between them give no such
    // guarantee; the last test only expects at least one solve from twenty.
    void Solve(HLRTManager& manager, int times)
    {
        for (int i = 0; i < times; ++i)
        {
            manager.Update();
            manager.Flush();
        }
    }

    CountingGeoMemory m_Memory;
    LogCapture m_Log;
};

// The cluster's radiosity after k solves: R = a b (D + L + R) iterated from 0.
float ClusterRadiosityAfter(int solves, float albedo, float bounce, float direct, float sky)
{
    float radiosity = 0.0f;
    for (int k = 0; k < solves; ++k)
        radiosity = albedo * bounce * (direct + sky + radiosity);
    return radiosity;
}

// Follows the bounce iteration step by step, then checks its limit. The three channels have
// different albedo, sky and light values, so swapped channels show up as errors.
TEST_F(GIUpdateManager, OneClusterUnderUniformSkyThenPointLightConvergesToClosedForm)
{
    const float position[3] = {0.0f, 0.0f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    TestSystem system(7, 4, 3, position, up);
    const uint8_t albedoBytes[3] = {128, 64, 255};
    // Red sits in the lowest byte, then green and blue, with 255 on top: 128, 64, 255 packs to
    // 0xFFFF4080.
    system.albedo[0] = albedoBytes[0] | (albedoBytes[1] << 8) | (uint32_t(albedoBytes[2]) << 16) | 0xFF000000u;
    const float sky[3] = {0.5f, 0.25f, 1.0f};
    const float bounce = 0.8f, scale = 1.5f;

    HLRTManager* manager = MakeManager(CORVA_NEW(HLRTThreadGroup, kMemGI)(3));
    ASSERT_NE(manager, nullptr);
    AddSystem(*manager, system);
    SetInputs(*manager, system, bounce, scale, sky);

    const auto expectOutput = [&](int solves, const float direct[3], const char* what)
    {
        SCOPED_TRACE(what);
        float expected[3];
        for (int i = 0; i < 3; ++i)
        {
            const float a = float(albedoBytes[i]) / 255.0f;
            // A texel gets the sky plus the cluster's radiosity, then the output scale. Direct
            // light counts only through the bounce, so it has no term of its own here. Red after
            // one solve: a b = 0.4016, radiosity 0.2008, output (0.5 + 0.2008) * 1.5 = 1.051.
            expected[i] = (sky[i] + ClusterRadiosityAfter(solves, a, bounce, direct[i], sky[i])) * scale;
        }
        for (uint32_t texel : system.image)
            ExpectRGB9E5Near(texel, expected);
    };

    const float none[3] = {0.0f, 0.0f, 0.0f};
    Solve(*manager, 1);
    expectOutput(1, none, "one solve under the sky");
    Solve(*manager, 2);
    expectOutput(3, none, "three solves under the sky");

    // A point light 2 above the samples with range 8: (d / range)^2 is the
    // table's ninth sample distance squared.
    float table[16];
    for (int i = 0; i < 16; ++i)
        table[i] = float(i) / 15.0f;
    Enlighten::PointLight light{};
    const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    std::memcpy(light.colour, colour, sizeof(colour));
    light.position[1] = 2.0f;
    light.position[3] = 1.0f;
    // Distance 2 over range 8 is 0.25, squared 0.0625. The light is straight overhead, so the
    // cosine is 1 and the direct light is the colour times table[8] = 8/15, about 0.533 for red.
    light.radius = 8.0f;
    light.falloffTable = table;
    ASSERT_TRUE(Enlighten::EnqueueCommand(
        manager->GetWorker(), Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>(light, {5, 5}, 0, 0, 0)));
    const float direct[3] = {colour[0] * table[8], colour[1] * table[8], colour[2] * table[8]};
    // The radiosity so far restarts the iteration from the sky-only state.
    float radiosity[3];
    for (int i = 0; i < 3; ++i)
        radiosity[i] = ClusterRadiosityAfter(3, float(albedoBytes[i]) / 255.0f, bounce, 0.0f, sky[i]);
    // One solve with the light present, starting from the radiosity of the third solve. For red
    // that is 0.4016 * (0.533 + 0.5 + 0.3138) = 0.541, so the texel should be about 1.561. A
    // solver that reset its radiosity when a light arrived would fall short.
    Solve(*manager, 1);
    float expected[3];
    for (int i = 0; i < 3; ++i)
    {
        const float a = float(albedoBytes[i]) / 255.0f;
        expected[i] = (sky[i] + a * bounce * (direct[i] + sky[i] + radiosity[i])) * scale;
    }
    ExpectRGB9E5Near(system.image[0], expected);

    // The error shrinks by a b per solve. Blue is slowest at 0.8, and 0.8^80 is about 2e-8, far
    // below the texel tolerance. Its limit is (1 + 0.8 * 1.1333 / 0.2) * 1.5 = 8.3.
    Solve(*manager, 80);
    for (int i = 0; i < 3; ++i)
    {
        const float ab = float(albedoBytes[i]) / 255.0f * bounce;
        expected[i] = (sky[i] + ab * (direct[i] + sky[i]) / (1.0f - ab)) * scale;
    }
    for (uint32_t texel : system.image)
        ExpectRGB9E5Near(texel, expected);
    // 1 + 2 + 1 + 80 solves; an Update that was merged or run twice would change the sum.
    EXPECT_EQ(manager->GetSolveCount(), 84u);
    manager->Release();
}

TEST_F(GIUpdateManager, EmissionAndDirectionalOutputAndRGBMAreWritten)
{
    const float position[3] = {0.0f, 0.0f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    TestSystem system(9, 2, 2, position, up);
    system.albedo[0] = 0; // black: only emission leaves the cluster
    // Powers of two within a factor of four fit the shared exponent exactly, so the encoding adds
    // no error of its own.
    system.emissive[0] = Enlighten::EncodeSolverRGB9E5(2.0f, 1.0f, 0.5f);
    HLRTManager* manager = MakeManager(nullptr, 5, 1);
    ASSERT_NE(manager, nullptr);
    AddSystem(*manager, system, true);
    const float black[3] = {0.0f, 0.0f, 0.0f};
    SetInputs(*manager, system, 1.0f, 1.0f, black);
    Solve(*manager, 1);
    const float expected[3] = {2.0f, 1.0f, 0.5f};
    ExpectRGB9E5Near(system.image[3], expected);
    // No sky: no direction; the zero vector is written as 0.5 grey.
    EXPECT_EQ(system.directions[0], 0xFF808080u);
    manager->Release();

    // An RGBM solution space writes range-5 RGBM.
    TestSystem rgbm(10, 1, 1, position, up);
    // Black albedo and no emission leave only the sky in the output, so the expected colour is the
    // sky itself.
    rgbm.albedo[0] = 0;
    HLRTManager* second = MakeManager(nullptr, 6);
    ASSERT_NE(second, nullptr);
    Enlighten::CpuSystem* added = second->AllocateSystem(rgbm.workspace, nullptr);
    added->SetSolutionSpace(second->AllocateSolutionSpace(*added, rgbm.core,
                                                          rgbm.Texture(Enlighten::kGpuTextureFormatRGBM, 0), nullptr,
                                                          Enlighten::kSolutionFormatRGBM));
    ASSERT_NE(added->GetSolutionSpace(), nullptr);
    second->AddSystem(added);
    const float sky[3] = {1.0f, 0.5f, 0.25f};
    SetInputs(*second, rgbm, 1.0f, 1.0f, sky);
    Solve(*second, 1);
    const uint32_t texel = rgbm.image[0];
    // Alpha holds the shared multiplier, scaled by the range of 5, and each channel is a fraction
    // of it. An alpha of 51 would give m = 1, with which a red byte of 255 decodes to 1.0. The
    // tolerance of 0.02 allows for 8-bit rounding in both factors.
    const float m = float(texel >> 24) / 255.0f * 5.0f;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(float((texel >> (8 * i)) & 0xFF) / 255.0f * m, sky[i], 0.02f) << i;
    second->Release();
}

// One row of the light table below. Fields that a light kind does not use stay zero, and the cone
// limits are cosines, so the outer one is the smaller number.
struct DirectCase
{
    const char* name;
    Enlighten::LightType type;
    float position[3];
    float direction[3];
    float radius;
    float cosOuter;
    float cosInner;
    float expected; // times the colour
};

// The receiver is at the origin facing up. A light's direction is the way its rays travel, so (0,
// -1, 0) hits the surface head on, while (0.866, -0.5, 0) arrives with a cosine of 0.5.
TEST_F(GIUpdateManager, DirectIrradianceOfEachLightKind)
{
    float table[16];
    for (int i = 0; i < 16; ++i)
        table[i] = float(i) / 15.0f;
    const float nan = std::nanf("");
    const DirectCase cases[] = {
        {"directional straight down", Enlighten::kLightTypeDirectional, {}, {0, -1, 0}, 0, 0, 0, 1.0f},
        {"directional at 60 degrees", Enlighten::kLightTypeDirectional, {}, {0.8660254f, -0.5f, 0}, 0, 0, 0, 0.5f},
        {"directional from below", Enlighten::kLightTypeDirectional, {}, {0, 1, 0}, 0, 0, 0, 0.0f},
        {"point at a table distance", Enlighten::kLightTypePoint, {0, 2, 0}, {}, 8, 0, 0, table[8]},
        {"point beyond its range", Enlighten::kLightTypePoint, {0, 9, 0}, {}, 8, 0, 0, 0.0f},
        {"point below the surface", Enlighten::kLightTypePoint, {0, -2, 0}, {}, 8, 0, 0, 0.0f},
        {"point with a NaN range", Enlighten::kLightTypePoint, {0, 2, 0}, {}, nan, 0, 0, 0.0f},
        {"spot inside the inner cone", Enlighten::kLightTypeSpot, {0, 2, 0}, {0, -1, 0}, 8, 0.5f, 0.9f, table[8]},
        {"spot outside the outer cone", Enlighten::kLightTypeSpot, {0, 2, 0}, {1, 0, 0}, 8, 0.5f, 0.9f, 0.0f},
        // cos 0.7 lies halfway between the cone angles' cosines.
        {"spot between the cones", Enlighten::kLightTypeSpot, {0, 2, 0}, {0.71414284f, -0.7f, 0}, 8, 0.5f, 0.9f,
         0.5f * table[8]},
    };
    for (const DirectCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Enlighten::StoredLight light{};
        light.type = c.type;
        // Distinct powers of two let the three checks below catch a swapped or repeated channel.
        const float colour[4] = {1.0f, 2.0f, 4.0f, 1.0f};
        if (c.type == Enlighten::kLightTypeDirectional)
        {
            std::memcpy(light.directional.colour, colour, sizeof(colour));
            std::memcpy(light.directional.direction, c.direction, sizeof(c.direction));
        }
        else if (c.type == Enlighten::kLightTypePoint)
        {
            light.point = Enlighten::PointLight{{1, 2, 4, 1}, {c.position[0], c.position[1], c.position[2], 1},
                                                c.radius, table};
        }
        else
        {
            light.spot = Enlighten::Spotlight{{1, 2, 4, 1},
                                              {c.position[0], c.position[1], c.position[2], 1},
                                              {c.direction[0], c.direction[1], c.direction[2], 0},
                                              c.radius,
                                              c.cosOuter,
                                              c.cosInner,
                                              table};
        }
        const float at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
        // Starts at zero so that the check sees this one light's contribution and nothing else.
        float rgb[3] = {0, 0, 0};
        Enlighten::AddDirectIrradiance(light, at, up, rgb);
        EXPECT_NEAR(rgb[0], c.expected * 1.0f, 1e-4f);
        EXPECT_NEAR(rgb[1], c.expected * 2.0f, 1e-4f);
        EXPECT_NEAR(rgb[2], c.expected * 4.0f, 1e-4f);
    }
}

// The lookup takes the squared ratio of distance to range, hence d * d. Squares as table values
// make neighbouring entries differ by a varying amount, so an index that is off by one shows.
TEST_F(GIUpdateManager, FalloffTableIsSampledAtItsDistances)
{
    float table[16];
    for (int i = 0; i < 16; ++i)
        table[i] = float(i * i);
    // Entries 0 and 1 share the distance 1, where entry 0 holds.
    for (int i = 2; i < 16; ++i)
    {
        const float d = Enlighten::kFalloffTableDistances[i];
        EXPECT_FLOAT_EQ(Enlighten::SampleLightFalloff(table, d * d), table[i]) << i;
    }
    // At exactly 1.0 the answer must be entry 0 (value 0) rather than entry 1 (value 1), and
    // beyond the range entry 0 still holds.
    EXPECT_FLOAT_EQ(Enlighten::SampleLightFalloff(table, 1.0f), table[0]);
    EXPECT_FLOAT_EQ(Enlighten::SampleLightFalloff(table, 1.5f), table[0]);
    // Halfway between entries 14 and 15 in (d / range)^2.
    const float d14 = Enlighten::kFalloffTableDistances[14];
    // Entry 15 lies at distance 0, so half of d14 squared is the midpoint and the result is (196 +
    // 225) / 2 = 210.5. Interpolating in plain distance would give another value.
    EXPECT_FLOAT_EQ(Enlighten::SampleLightFalloff(table, d14 * d14 * 0.5f), 0.5f * (table[14] + table[15]));
    EXPECT_EQ(Enlighten::SampleLightFalloff(table, std::nanf("")), 0.0f);
}

TEST_F(GIUpdateManager, EnvironmentProjectionOfUniformAndTwoToneCubes)
{
    // Nine coefficients for each of three channels, stored channel by channel: red at 0 to 8,
    // green from 9, blue from 18.
    float coefficients[27];
    const std::vector<float> uniform = UniformCube(4, 0.25f, 0.5f, 2.0f);
    ASSERT_TRUE(Enlighten::ProjectEnvironmentCube(4, uniform.data(), coefficients));
    const float normals[][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0.6f, 0.0f, 0.8f}};
    for (const auto& n : normals)
    {
        float rgb[3];
        Enlighten::EvaluateEnvironment(coefficients, n, rgb);
        EXPECT_NEAR(rgb[0], 0.25f, 1e-4f);
        EXPECT_NEAR(rgb[1], 0.5f, 1e-4f);
        EXPECT_NEAR(rgb[2], 2.0f, 1e-4f);
    }
    // The probe layout: a uniform sky is the constant term alone.
    EXPECT_NEAR(coefficients[0], 0.25f, 1e-4f);
    for (int k = 1; k < 9; ++k)
        EXPECT_NEAR(coefficients[k], 0.0f, 1e-4f) << k;

    // White above the horizon only (the +Y face and the upper halves of the
    // sides): brighter facing up than down, and pointing up.
    const int n = 16;
    std::vector<float> upper(size_t(6 * n * n * 4), 0.0f);
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                // Face 2 is +Y and fully lit, face 3 is -Y and dark; on the side faces row 0 is
                // the top, so with n = 16 rows 0 to 7 are lit.
                const bool lit = face == 2 || (face != 3 && y < n / 2);
                for (int c = 0; c < 3; ++c)
                    upper[size_t(((face * n + y) * n + x) * 4 + c)] = lit ? 1.0f : 0.0f;
            }
    ASSERT_TRUE(Enlighten::ProjectEnvironmentCube(n, upper.data(), coefficients));
    const float up[3] = {0, 1, 0}, down[3] = {0, -1, 0};
    float above[3], below[3], direction[3];
    Enlighten::EvaluateEnvironment(coefficients, up, above);
    Enlighten::EvaluateEnvironment(coefficients, down, below);
    // Cosine-weighted: the upper hemisphere of a half-lit sky sees 1, the
    // lower 0; L2 gets within a few per cent.
    EXPECT_NEAR(above[0], 1.0f, 0.05f);
    EXPECT_NEAR(below[0], 0.0f, 0.05f);
    Enlighten::EnvironmentDirection(coefficients, direction);
    EXPECT_NEAR(direction[1], 1.0f, 1e-3f);
    // A face size of zero is refused through the return value, before any coefficients could be of
    // use.
    EXPECT_FALSE(Enlighten::ProjectEnvironmentCube(0, upper.data(), coefficients));
}

// Checks that probes are updated after the solver within the same update: they must show the
// radiosity of the second solve, not that of the first.
TEST_F(GIUpdateManager, ProbesGetTheEnvironmentAndTheMeanRadiosity)
{
    const float position[3] = {0.0f, 0.0f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    TestSystem system(11, 2, 2, position, up);
    system.albedo[0] = 255u | (255u << 8) | (255u << 16);
    HLRTManager* manager = MakeManager(CORVA_NEW(HLRTThreadGroup, kMemGI)(2));
    ASSERT_NE(manager, nullptr);
    AddSystem(*manager, system);
    const float sky[3] = {0.5f, 0.5f, 0.5f};
    SetInputs(*manager, system, 0.5f, 1.0f, sky);

    Enlighten::RadProbeSetCore* core = Enlighten::CreateRadProbeSetCore();
    core->probeSetId = Geo::GeoGuid{3, 3};
    core->numProbes = 2;
    core->coefficientsPerProbe = 9;
    core->probes = MakeSection(std::vector<float>{0, 1, 0, 1}, 8);
    // Two probes of 27 floats each. The -1 fill differs from the expected 0 and 0.875, so a
    // coefficient that was not written is noticed.
    std::vector<float> output(54, -1.0f);
    Enlighten::CpuProbeSet* probes = manager->AllocateProbeSet(core, 9, output.data());
    ASSERT_NE(probes, nullptr);
    ASSERT_TRUE(manager->AddProbeSet(probes));
    EXPECT_TRUE(EnqueueSetProbeSetParameter(manager->GetWorker(), core->probeSetId,
                                            &Enlighten::BaseProbeSet::SetEnvironmentId, Geo::GeoGuid{0, 8}));
    EXPECT_EQ(probes->GetUpdateCounter(), 0);
    Solve(*manager, 2);
    EXPECT_EQ(probes->GetUpdateCounter(), 2);
    // Two solves: R = 0.5 (0.5 + 0) then 0.5 (0.5 + 0.25).
    const float mean = 0.375f;
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < 3; ++c)
        {
            // The constant term of channel c of probe p. It should be 0.5 + 0.375 = 0.875; probes
            // one solve behind would show 0.75. For p = 1 and c = 2 the index is 45.
            EXPECT_NEAR(output[size_t(p * 27 + c * 9)], sky[c] + mean, 1e-4f) << p << " " << c;
            for (int k = 1; k < 9; ++k)
                EXPECT_NEAR(output[size_t(p * 27 + c * 9 + k)], 0.0f, 1e-4f);
        }
    // Remove the probe set before freeing its core: the set was allocated on that core, and the id
    // passed here is read from it.
    manager->RemoveProbeSet(core->probeSetId);
    EXPECT_EQ(manager->GetProbeSetCount(), 0u);
    Enlighten::FreeRadProbeSetCore(core);
    manager->Release();
}

// Each refusal must return null and leave the system usable for the next attempt. The log counts
// are cumulative within the test, so the second format error brings the total to 2.
TEST_F(GIUpdateManager, MismatchedDataAndTexturesAreRefused)
{
    const float position[3] = {0.0f, 0.0f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    TestSystem system(12, 2, 2, position, up);
    HLRTManager* manager = MakeManager(nullptr);
    ASSERT_NE(manager, nullptr);
    Enlighten::CpuSystem* added = manager->AllocateSystem(system.workspace, nullptr);
    ASSERT_NE(added, nullptr);
    // An RGBM texture for RGB9e5 irradiance.
    EXPECT_EQ(manager->AllocateSolutionSpace(*added, system.core, system.Texture(Enlighten::kGpuTextureFormatRGBM, 0),
                                             nullptr, Enlighten::kSolutionFormatRGB9E5),
              nullptr);
    EXPECT_EQ(m_Log.Count("SetGpuTexture: incompatible texture format"), 1u);
    // A directional texture in the irradiance format.
    EXPECT_EQ(manager->AllocateSolutionSpace(*added, system.core,
                                             system.Texture(Enlighten::kGpuTextureFormatRGB9E5, 0),
                                             system.Texture(Enlighten::kGpuTextureFormatRGB9E5, 1),
                                             Enlighten::kSolutionFormatRGB9E5),
              nullptr);
    EXPECT_EQ(m_Log.Count("SetGpuTexture: incompatible texture format"), 2u);
    // A core of another sample count.
    TestSystem other(13, 3, 1, position, up);
    EXPECT_EQ(manager->AllocateSolutionSpace(*added, other.core, nullptr, nullptr, Enlighten::kSolutionFormatRGB9E5),
              nullptr);
    EXPECT_EQ(m_Log.Count("does not match the system"), 1u);
    // This system was never added to the manager, so the test has to release it itself.
    added->Release();

    // A workspace whose sample names a cluster it does not have.
    uint32_t* clusters = static_cast<uint32_t*>(system.workspace->sampleClusters.data);
    // Changes the workspace in place, which makes it unusable for further systems, so this step
    // has to stay last. Index 5 is out of range for a system with one cluster.
    clusters[1] = 5;
    EXPECT_EQ(manager->AllocateSystem(system.workspace, nullptr), nullptr);
    manager->Release();
}

TEST_F(GIUpdateManager, CompletionHookRaisesTheAtlasFlagsAndDestructionGivesBackReferences)
{
    const float position[3] = {0.0f, 0.0f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    TestSystem system(14, 2, 2, position, up);
    AtlasTextureSet set;
    // Two references stand for the system's outputs and one is spare, so the count ends at 1 and
    // never reaches zero during the test.
    set.referenceCount.store(3);
    HLRTManager* manager = MakeManager(nullptr);
    ASSERT_NE(manager, nullptr);
    AtlasedSystem* added = AddSystem(*manager, system);
    // Bind before solving, because the completion hook reaches the flags through this pointer. The
    // set is declared ahead of the manager and outlives the system that points to it.
    added->binding.atlasSet = &set;
    Solve(*manager, 1);
    EXPECT_EQ(set.needsUpload[0].load(), 1);
    EXPECT_EQ(set.contentWritten[0].load(), 1);
    EXPECT_EQ(set.needsUpload[1].load(), 1);
    EXPECT_EQ(set.contentWritten[1].load(), 0) << "no directional output bound";
    EXPECT_EQ(set.needsUpload[2].load(), 0);
    EXPECT_FALSE(added->GetSolutionSpace()->HasNewSolution()) << "the hook takes the solution";

    // Destroying the system gives back its two references.
    manager->RemoveSystem(system.workspace->systemId);
    EXPECT_EQ(set.referenceCount.load(), 1);
    EXPECT_EQ(manager->GetSystemCount(), 0u);

    // A system whose outputs were never bound changes no count.
    Enlighten::CpuSystem* unbound = manager->AllocateSystem(system.workspace, nullptr);
    ASSERT_NE(unbound, nullptr);
    unbound->Release();
    EXPECT_EQ(set.referenceCount.load(), 1);
    manager->Release();
}

// Counts each task's work on the thread that ran it.
class CountingWork : public Enlighten::IThreadWorker
{
public:
    explicit CountingWork(int32_t units) : m_Units(units) {}
    bool DoWork(int32_t threadIndex) override
    {
        const int32_t taken = m_Next.fetch_add(1);
        if (taken >= m_Units)
            return false;
        // No lock is needed, because a slot is written only by the task with that index. There are
        // eight slots, so groups of more than eight threads would need a larger array.
        perThread[size_t(threadIndex)].push_back(pthread_self());
        return true;
    }
    std::vector<pthread_t> perThread[8];
    std::atomic<int32_t> m_Next{0};

private:
    int32_t m_Units;
};

class StopAfterOne : public Enlighten::ILimiter
{
public:
    bool ShouldStop() override { return true; }
};

TEST_F(GIUpdateManager, ThreadGroupStartsExecutesAndStops)
{
    for (int32_t threads : {1, 4})
    {
        SCOPED_TRACE(threads);
        // A fresh capture for each thread count, so the totals below start from zero on both
        // passes.
        LogCapture log;
        HLRTThreadGroup* group = CORVA_NEW(HLRTThreadGroup, kMemGI)(threads);
        EXPECT_EQ(group->GetNumThreads(), threads);
        group->Start();
        EXPECT_EQ(log.Count("Setting up " + std::to_string(threads) + " worker threads for Enlighten.\n"), 1u);
        for (int round = 0; round < 3; ++round)
        {
            CountingWork work(100);
            std::vector<Enlighten::ThreadGroupTask> tasks;
            for (int32_t i = 0; i < threads; ++i)
                tasks.push_back({&work, nullptr, i});
            group->Execute(tasks.data(), "Enlighten Solvers");
            // Execute returned after every done signal: all the work ran, each
            // task on its own thread, none on the caller.
            size_t units = 0;
            std::set<pthread_t> seen;
            for (int32_t i = 0; i < threads; ++i)
            {
                units += work.perThread[i].size();
                for (pthread_t id : work.perThread[i])
                {
                    EXPECT_TRUE(pthread_equal(id, work.perThread[i].front()));
                    EXPECT_FALSE(pthread_equal(id, pthread_self()));
                }
                if (!work.perThread[i].empty())
                    seen.insert(work.perThread[i].front());
            }
            EXPECT_EQ(units, 100u);
            // An upper bound only: a quick thread may take every unit before the others wake, so
            // the number of distinct threads can be less than the group size.
            EXPECT_LE(seen.size(), size_t(threads));
        }
        // A limiter ends each task after its first unit.
        CountingWork limited(100);
        StopAfterOne stop;
        std::vector<Enlighten::ThreadGroupTask> tasks;
        for (int32_t i = 0; i < threads; ++i)
            tasks.push_back({&limited, &stop, i});
        group->Execute(tasks.data(), "Enlighten Input Lighting");
        // Each task takes one unit, then the limiter ends it before it asks again. Four threads
        // therefore leave the counter at 4, with no extra failed calls.
        EXPECT_EQ(limited.m_Next.load(), threads);
        group->Release();
        // One id line and one priority line per thread for the group's whole life, although it ran
        // four Execute calls: the threads are reused, not started again.
        EXPECT_EQ(log.Count("  Thread -> id: "), size_t(threads));
        EXPECT_EQ(log.Count(" -> priority: 1 \n"), size_t(threads));
    }
}

TEST_F(GIUpdateManager, StopWakesIdleThreadsWithoutRunningATask)
{
    // Taken before Start, so an equal count after Stop means that no thread is left over.
    const int before = CountProcessThreads();
    HLRTThreadGroup group(3);
    group.Start();
    EXPECT_EQ(group.GetRunningThreadCount(), 3u);
    group.Stop();
    EXPECT_EQ(group.GetRunningThreadCount(), 0u);
    EXPECT_EQ(CountProcessThreads(), before) << "every EnlightenWorker thread was joined";
    // Started again, it has fresh threads.
    group.Start();
    CountingWork work(10);
    std::vector<Enlighten::ThreadGroupTask> tasks;
    for (int32_t i = 0; i < 3; ++i)
        tasks.push_back({&work, nullptr, i});
    group.Execute(tasks.data(), "Enlighten Solvers");
    // Ten units taken, plus the one failed call that ends each of the three tasks.
    EXPECT_EQ(work.m_Next.load(), 10 + 3);
    group.Stop();
}

TEST_F(GIUpdateManager, ManagerRunsPhasesOnItsWorkerAndFlushWaitsForTheSolve)
{
    // Declared before the manager and on the stack, so it is still there when the manager's
    // Release stops and releases it.
    GatedThreadGroup group;
    const float position[3] = {0.0f, 0.0f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    TestSystem system(15, 2, 2, position, up);
    HLRTManager* manager = MakeManager(&group);
    ASSERT_NE(manager, nullptr);
    AddSystem(*manager, system);
    EXPECT_FALSE(manager->IsUpdateInProgress());
    // Update must return while the gate is still closed, otherwise the test could not go on to
    // open it. Flush has to come after Open, since it waits for a solve that can't finish before
    // then.
    manager->Update();
    // The state query answers true until the worker has finished the solve.
    ASSERT_TRUE(group.WaitEntered());
    EXPECT_TRUE(manager->IsUpdateInProgress());
    group.Open();
    manager->Flush();
    EXPECT_FALSE(manager->IsUpdateInProgress());
    EXPECT_EQ(manager->GetSolveCount(), 1u);
    {
        // The phases are written under this mutex, so they are read under it as well.
        std::lock_guard<std::mutex> lock(group.mutex);
        const std::vector<std::string> expected{"Enlighten Input Lighting", "Enlighten Solvers",
                                                "Enlighten Dynamic Object Interpolation"};
        EXPECT_EQ(group.phases, expected);
    }
    EXPECT_TRUE(group.started.load());
    EXPECT_FALSE(group.stopped.load());
    manager->Release();
    EXPECT_TRUE(group.stopped.load()) << "the worker stops the group as it ends";
    EXPECT_TRUE(group.released);
}

TEST_F(GIUpdateManager, ReleaseJoinsTheWorkerAndEveryEnlightenWorker)
{
    // Counted before the manager exists, so both its worker and the four group threads have to be
    // gone for the final comparison to hold.
    const int before = CountProcessThreads();
    LogCapture log;
    const float position[3] = {0.0f, 0.0f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    TestSystem system(16, 8, 8, position, up);
    HLRTManager* manager = MakeManager(CORVA_NEW(HLRTThreadGroup, kMemGI)(4));
    ASSERT_NE(manager, nullptr);
    AddSystem(*manager, system);
    const float sky[3] = {1.0f, 1.0f, 1.0f};
    SetInputs(*manager, system, 0.5f, 1.0f, sky);
    // Updates asked for while solving: flush waits for all of them.
    for (int i = 0; i < 20; ++i)
        manager->Update();
    manager->Flush();
    EXPECT_FALSE(manager->IsUpdateInProgress());
    // Requests made during a solve may be combined, so the exact number is not fixed; only that at
    // least one ran.
    EXPECT_GE(manager->GetSolveCount(), 1u);
    EXPECT_GT(CountProcessThreads(), before);
    // Left solving: Release must still join everything.
    manager->Update();
    manager->Release();
    EXPECT_EQ(CountProcessThreads(), before);
    // The group is set up once and kept for all the updates, not started anew for each.
    EXPECT_EQ(log.Count("Setting up 4 worker threads for Enlighten.\n"), 1u);
}
} // namespace giupdate
