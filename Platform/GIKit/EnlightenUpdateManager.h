#pragma once

#include "Platform/GIKit/EnlightenCommands.h"
#include "Platform/GIKit/EnlightenData.h"
#include "Platform/GIKit/EnlightenGpuTexture.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The kit's multithreaded CPU update manager: systems, probe sets, lights
// and environments live on its worker thread, which executes the committed
// commands in order and then, when an update was asked for, solves (see
// EnlightenSolver.h) in three parallel phases run through the owner's
// thread group: "Enlighten Input Lighting", "Enlighten Solvers" and
// "Enlighten Dynamic Object Interpolation".
namespace Enlighten
{
// One unit of a parallel phase: the worker's DoWork is called with the
// thread's index again and again while it answers that work is left.
class IThreadWorker
{
public:
    virtual ~IThreadWorker() = default;
    virtual bool DoWork(int32_t threadIndex) = 0;
};
class ILimiter
{
public:
    virtual ~ILimiter() = default;
    virtual bool ShouldStop() = 0;
};
struct ThreadGroupTask
{
    IThreadWorker* worker = nullptr;
    ILimiter* limiter = nullptr;
    int32_t threadIndex = 0;
};

// The owner's threads. Start is called on the kit's worker thread when it
// begins, Stop when it ends; Execute runs one task per thread (the array
// has GetNumThreads entries) and returns when all have finished.
class IThreadGroup
{
public:
    virtual void Release() = 0;
    virtual ~IThreadGroup() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual int32_t GetNumThreads() = 0;
    virtual void Execute(const ThreadGroupTask* tasks, const char* phaseName) = 0;
};

// Runs one task: the work step while work is left and no limiter stops it.
void RunThreadGroupTask(const ThreadGroupTask& task);

struct UpdateManagerProperties
{
    int32_t m_IrradianceOutputFormat = 0; // 5 RGB9e5, 6 RGBM
    int32_t m_CubemapOutputFormat = 0;
    int32_t m_OutputFormatByteOrder = 0;
    int32_t m_SolveType = 0; // 1 directional output
    int32_t m_ProbeSetUpdateMode = 0; // kept by the kit; no effect here
    const void* m_StatsProfile = nullptr;
    IThreadGroup* m_ThreadGroup = nullptr; // owned by the manager from here on
    ILimiter* m_Limiter = nullptr;
    const void* m_ThreadCreationCommand = nullptr;
    int32_t m_WorkerThreadAffinity = 0;
    int32_t m_InputLightingPrecisionHint = 0;
    bool m_UseEntireProbeSetSolver = false;
    bool m_UseProbeSetLod = false;
};

struct UpdateManagerWorkerProperties
{
    int32_t mode = 1;
    float indirectOutputScale = 1.0f;
    float bounceScale = 0.9f;
    float temporalCoherenceThreshold = 1.0f;
    float value4 = 0.0625f;
    float value5 = 1.0f;
    float value6 = 0.0f;
    uint8_t flags = 0x3C;
};

enum SolutionFormat : int32_t
{
    kSolutionFormatRGB9E5 = 5,
    kSolutionFormatRGBM = 6,
};

// Where a system's solves go: its core and its two output textures (the
// directional one may be null). The kit's worker writes it; the new-solution
// flag is read on the worker too (the system's completion hook).
class RadSystemSolutionSpace
{
public:
    RadSystemSolutionSpace(const RadSystemCore* core, int32_t format) : m_Core(core), m_Format(format) {}
    ~RadSystemSolutionSpace();

    const RadSystemCore* GetCore() const { return m_Core; }
    int32_t GetFormat() const { return m_Format; }
    // Takes the texture (released with the solution space) when its
    // updater writes the output's format; refuses it otherwise, logged
    // "SetGpuTexture: incompatible texture format".
    bool SetGpuTexture(int32_t output, IGpuTexture* texture);
    IGpuTexture* GetGpuTexture(int32_t output) const { return output >= 0 && output < 2 ? m_Textures[output] : nullptr; }

    bool HasNewSolution() const { return m_NewSolution; }
    // The kit's step after a completed solve: the new solution is taken.
    void TakeSolution() { m_NewSolution = false; }
    // Whether the output holds a solved image.
    bool HasValidOutput(int32_t output) const { return output >= 0 && output < 2 && m_Valid[output]; }
    // After a solve: a solution is new when it changed an output texel or
    // is the first of an output.
    void MarkSolved(bool irradiance, bool directional, bool changed)
    {
        const bool first = (irradiance && !m_Valid[0]) || (directional && !m_Valid[1]);
        m_Valid[0] = m_Valid[0] || irradiance;
        m_Valid[1] = m_Valid[1] || directional;
        m_NewSolution = m_NewSolution || changed || first;
    }

private:
    const RadSystemCore* m_Core;
    int32_t m_Format;
    IGpuTexture* m_Textures[2] = {nullptr, nullptr};
    bool m_Valid[2] = {false, false};
    bool m_NewSolution = false;
};

// A system on the CPU solver. The data blocks are the caller's and outlive
// the system.
class CpuSystem : public BaseSystem
{
public:
    CpuSystem(const InputWorkspace* inputWorkspace, const void* visibilityData);
    virtual ~CpuSystem();
    // Runs the destructor and frees the system through the kit's allocator.
    void Release();

    const InputWorkspace* GetInputWorkspace() const { return m_InputWorkspace; }
    const void* GetVisibilityData() const { return m_Visibility; }
    // The solution space now used (owned; the previous one is released).
    void SetSolutionSpace(RadSystemSolutionSpace* space);
    RadSystemSolutionSpace* GetSolutionSpace() const { return m_SolutionSpace; }
    // Called on the kit's worker after a solve worked on the system.
    virtual void OnSolutionCompleted();

    // Solve state (the worker's).
    int32_t updateCounter = -1; // -1: every solve; n > 0: n more; 0: none
    std::vector<float> sampleDirect; // 3 per sample
    std::vector<float> clusterRadiosity; // 3 per cluster, the last solve's
    float meanRadiosity[3] = {0.0f, 0.0f, 0.0f};
    float environment[27] = {};
    float clusterArea = 0.0f;
    // Set by the output phase's threads when a texel changed.
    std::atomic<bool> outputChanged{false};

private:
    const InputWorkspace* m_InputWorkspace;
    const void* m_Visibility;
    RadSystemSolutionSpace* m_SolutionSpace = nullptr;
};

// A probe set on the CPU solver: its core (the caller's) and its output,
// coefficientsPerProbe * 3 floats per probe (the caller's, sized for the
// core's probes).
class CpuProbeSet : public BaseProbeSet
{
public:
    CpuProbeSet(const RadProbeSetCore* core, int32_t coefficientsPerProbe, float* output);
    void Release();

    const RadProbeSetCore* GetCore() const { return m_Core; }
    float* GetOutput() const { return m_Output; }
    int32_t GetCoefficientsPerProbe() const { return m_Coefficients; }
    // Raised each time a solve wrote the output; read on any thread.
    int32_t GetUpdateCounter() const { return m_Solved.load(std::memory_order_acquire); }
    void CountSolve() { m_Solved.fetch_add(1, std::memory_order_acq_rel); }

    int32_t updateCounter = -1;

private:
    const RadProbeSetCore* m_Core;
    int32_t m_Coefficients;
    float* m_Output;
    std::atomic<int32_t> m_Solved{0};
};

struct EnvironmentUpdate
{
    Geo::GeoGuid id;
    float coefficients[27];
};

class MultithreadCpuUpdateManager : private UpdateManagerWorker::Host
{
public:
    // Takes the properties' thread group. The worker thread starts in
    // Create; the thread group's Start runs on it.
    explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
    virtual ~MultithreadCpuUpdateManager();
    MultithreadCpuUpdateManager(const MultithreadCpuUpdateManager&) = delete;
    MultithreadCpuUpdateManager& operator=(const MultithreadCpuUpdateManager&) = delete;
    // Starts the worker thread; false when it has no command memory.
    bool StartWorker();
    // Stops and joins the worker (the thread group's Stop runs on it),
    // then releases the thread group. Idempotent.
    void ShutdownWorker();
    virtual void Release();

    const UpdateManagerProperties& GetProperties() const { return m_Properties; }
    UpdateManagerWorker& GetWorker() { return m_Worker; }

    // Objects. Allocation checks that the data blocks agree with each
    // other; null (logged) when they do not. Adding and removing flush
    // first: the worker is idle while the object lists change.
    CpuSystem* AllocateSystem(const InputWorkspace* inputWorkspace, const void* visibilityData);
    bool AddSystem(CpuSystem* system);
    // Removes and destroys the system (null-safe for unknown identifiers).
    void RemoveSystem(const Geo::GeoGuid& id);
    // Takes both textures: they belong to the solution space, or are
    // released when it cannot be made (a texture of the wrong format, a core
    // that does not match the system).
    RadSystemSolutionSpace* AllocateSolutionSpace(const CpuSystem& system, const RadSystemCore* core,
                                                  IGpuTexture* irradiance, IGpuTexture* directional, int32_t format);
    CpuProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int32_t coefficientsPerProbe, float* output);
    bool AddProbeSet(CpuProbeSet* probeSet);
    void RemoveProbeSet(const Geo::GeoGuid& id);
    size_t GetSystemCount() const { return m_Systems.size(); }
    size_t GetProbeSetCount() const { return m_ProbeSets.size(); }
    CpuSystem* FindSystem(const Geo::GeoGuid& id) const;
    CpuProbeSet* FindProbeSet(const Geo::GeoGuid& id) const;

    // Queued changes (executed on the worker in order).
    bool RemoveLight(const Geo::GeoGuid& id);
    // Projects the cube (on the calling thread) and queues it.
    bool SetEnvironment(const Geo::GeoGuid& id, int32_t resolution, const float* cube);
    bool ClearEnvironment(const Geo::GeoGuid& id);
    // Every system solves again on the next update.
    bool RefreshEnvironment();
    bool SetWorkerProperties(const UpdateManagerWorkerProperties& properties);
    bool SetAllUpdateCounters(int32_t counter);

    // Asks for one solve after the queued commands.
    void Update();
    // Waits until the worker has executed everything queued and finished
    // its solve.
    void Flush() { m_Worker.Flush(); }
    // The kit state query: true while the worker has not finished the last
    // update asked for.
    bool IsUpdateInProgress() const { return m_Worker.IsUpdatePending(); }

    // Worker-side operations the commands call.
    void ExecuteRemoveLight(const Geo::GeoGuid* id);
    void ExecuteSetEnvironment(const EnvironmentUpdate* update);
    void ExecuteClearEnvironment(const Geo::GeoGuid* id);
    void ExecuteRefreshEnvironment(const int32_t* unused);
    void ExecuteSetWorkerProperties(const UpdateManagerWorkerProperties* properties);
    void ExecuteSetAllUpdateCounters(const int32_t* counter);

    // Counters of the worker, for tests and statistics (read after a flush).
    uint64_t GetSolveCount() const { return m_SolveCount; }
    const UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }

protected:
    // The system factory.
    virtual CpuSystem* CreateSystem(const InputWorkspace* inputWorkspace, const void* visibilityData);

private:
    void OnWorkerThreadStart() override;
    void OnWorkerUpdate() override;
    void OnWorkerThreadStop() override;
    void RunPhase(IThreadWorker& worker, const char* name);
    const float* FindEnvironment(const Geo::GeoGuid& id) const;

    UpdateManagerProperties m_Properties;
    UpdateManagerWorker m_Worker;
    // Main thread's lists (changed with the worker idle).
    std::vector<CpuSystem*> m_Systems;
    std::vector<CpuProbeSet*> m_ProbeSets;
    // The worker's.
    std::vector<EnvironmentUpdate> m_Environments;
    UpdateManagerWorkerProperties m_WorkerProperties;
    uint64_t m_SolveCount = 0;
    std::vector<ThreadGroupTask> m_Tasks;
    bool m_WorkerStarted = false;
};
} // namespace Enlighten
