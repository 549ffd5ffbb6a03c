/*
 * Owns the systems and probe sets of the solve and runs it in phases on the worker's side. Setters
 * for lights, environments, counters and properties become queued commands whose Execute methods
 * change the state that OnWorkerUpdate reads. Adding or removing a system or probe set flushes
 * first and then edits the lists directly. OnWorkerUpdate goes from direct light at the samples
 * through cluster radiosity to output texels and probes, each stage reading what the one before it
 * stored. RunPhase spreads the jobs of a stage over the thread group or runs them in place.
 */
#include "Platform/GIKit/EnlightenUpdateManager.h"

#include "Platform/GIKit/EnlightenSolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
// The limiter is asked after a piece of work has been done, so each call makes at least one DoWork
// call. A stop ends this loop between jobs and does not interrupt a running one.
void RunThreadGroupTask(const ThreadGroupTask& task)
{
    if (task.worker == nullptr)
        return;
    while (task.worker->DoWork(task.threadIndex))
        if (task.limiter != nullptr && task.limiter->ShouldStop())
            break;
}

// The solution space owns its textures, so they go with it.
RadSystemSolutionSpace::~RadSystemSolutionSpace()
{
    for (IGpuTexture*& texture : m_Textures)
    {
        if (texture != nullptr)
            texture->Release();
        texture = nullptr;
    }
}

// On success the space takes over the texture and releases the one it replaces; a null texture
// just empties the slot. On false the slot keeps its old texture and the new one still belongs to
// the caller, which AllocateSolutionSpace relies on.
bool RadSystemSolutionSpace::SetGpuTexture(int32_t output, IGpuTexture* texture)
{
    if (output < 0 || output > 1)
        return false;
    if (texture != nullptr)
    {
        // Output 1 holds 8-bit direction texels and is checked against the RGBM format whatever
        // the space's own format is.
        const int32_t wanted =
            output == 0 && m_Format == kSolutionFormatRGB9E5 ? kGpuTextureFormatRGB9E5 : kGpuTextureFormatRGBM;
        IGpuTextureUpdater* updater = texture->GetUpdater();
        const int32_t width = m_Core != nullptr ? m_Core->outputWidth : 0;
        // Rows may be padded: a width of 100 needs at least 400 bytes, and a pitch of 512 passes
        // because rows are addressed by the pitch. The product is taken in 64 bits so that a large
        // width cannot overflow.
        if (updater == nullptr || !updater->IsFormatCompatible(wanted) || updater->GetTexelAddress() == nullptr ||
            int64_t(updater->GetRowBytes()) < int64_t(width) * 4)
        {
            Geo::GeoReportError("SetGpuTexture: incompatible texture format");
            return false;
        }
    }
    if (m_Textures[output] != nullptr)
        m_Textures[output]->Release();
    m_Textures[output] = texture;
    // A solution written to the earlier texture says nothing about this one, so the output counts
    // as unsolved again.
    m_Valid[output] = false;
    return true;
}

// The workspace is read for its id before the body runs, so it must not be null; AllocateSystem
// checks that. The destructor frees the solution space but not the workspace or the visibility
// data, which must outlive the system.
CpuSystem::CpuSystem(const InputWorkspace* inputWorkspace, const void* visibilityData)
    : BaseSystem(inputWorkspace->systemId), m_InputWorkspace(inputWorkspace), m_Visibility(visibilityData)
{
}

CpuSystem::~CpuSystem()
{
    if (m_SolutionSpace != nullptr)
        Geo::GeoDelete(m_SolutionSpace);
}

// The object was built by placement new in GeoAlloc memory, so it is destroyed by hand and the
// memory goes back through GeoFree, not delete.
void CpuSystem::Release()
{
    this->~CpuSystem();
    Geo::GeoFree(this);
}

void CpuSystem::SetSolutionSpace(RadSystemSolutionSpace* space)
{
    // Without this test, setting the current space again would delete it and then store the
    // dangling pointer.
    if (space == m_SolutionSpace)
        return;
    if (m_SolutionSpace != nullptr)
        Geo::GeoDelete(m_SolutionSpace);
    m_SolutionSpace = space;
}

// Runs as the last step for each solved system in OnWorkerUpdate, after MarkSolved, and picks up
// the solution when the space reports a new one.
void CpuSystem::OnSolutionCompleted()
{
    if (m_SolutionSpace != nullptr && m_SolutionSpace->HasNewSolution())
        m_SolutionSpace->TakeSolution();
}

// The output must have room for numProbes * coefficientsPerProbe * 3 floats, since the probe phase
// writes all of them on each solve.
CpuProbeSet::CpuProbeSet(const RadProbeSetCore* core, int32_t coefficientsPerProbe, float* output)
    : BaseProbeSet(core->probeSetId), m_Core(core), m_Coefficients(coefficientsPerProbe), m_Output(output)
{
}

void CpuProbeSet::Release()
{
    this->~CpuProbeSet();
    Geo::GeoFree(this);
}

// A command that calls the update manager on its worker.
template <class Parameter> class ManagerCommand : public Command
{
public:
    // The parameter is held by value, so the command does not depend on the caller's object.
    // Execute passes its address to a member function of the manager; the worker argument is not
    // needed because the manager has its own m_Worker.
    typedef void (MultithreadCpuUpdateManager::*Function)(const Parameter*);
    ManagerCommand(MultithreadCpuUpdateManager* manager, Function function, const Parameter& parameter)
        : m_Manager(manager), m_Function(function), m_Parameter(parameter)
    {
    }
    void Execute(UpdateManagerWorker*) const override { (m_Manager->*m_Function)(&m_Parameter); }

private:
    MultithreadCpuUpdateManager* m_Manager;
    Function m_Function;
    Parameter m_Parameter;
};

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
    : m_Properties(properties), m_Worker(static_cast<UpdateManagerWorker::Host*>(this), 256 * 1024)
{
}

// The worker must stop before anything is released, because a solve walks both lists. Each object
// leaves the worker while it is still alive, as its id is needed for that.
MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    ShutdownWorker();
    for (CpuSystem* system : m_Systems)
    {
        m_Worker.RemoveSystem(system->GetId());
        system->Release();
    }
    m_Systems.clear();
    for (CpuProbeSet* probeSet : m_ProbeSets)
    {
        m_Worker.RemoveProbeSet(probeSet->GetId());
        probeSet->Release();
    }
    m_ProbeSets.clear();
}

// Returns true once at most. A failed start leaves the flag false and can be tried again;
// ShutdownWorker does not reset the flag, so a stopped worker is not started anew.
bool MultithreadCpuUpdateManager::StartWorker()
{
    if (m_WorkerStarted)
        return false;
    m_WorkerStarted = m_Worker.StartThread();
    return m_WorkerStarted;
}

void MultithreadCpuUpdateManager::ShutdownWorker()
{
    m_Worker.StopThread();
    if (m_Properties.m_ThreadGroup != nullptr)
    {
        m_Properties.m_ThreadGroup->Release();
        // Release runs this method and then the destructor runs it again; the null pointer keeps
        // the thread group from being released twice.
        m_Properties.m_ThreadGroup = nullptr;
    }
}

void MultithreadCpuUpdateManager::Release()
{
    // The worker holds this object as its host and calls back into it, so it has to stop while the
    // object is still whole.
    ShutdownWorker();
    this->~MultithreadCpuUpdateManager();
    Geo::GeoFree(this);
}

void MultithreadCpuUpdateManager::OnWorkerThreadStart()
{
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Start();
}

void MultithreadCpuUpdateManager::OnWorkerThreadStop()
{
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Stop();
}

// Does no checks of its own; AllocateSystem has validated the workspace. A failed allocation gives
// null.
CpuSystem* MultithreadCpuUpdateManager::CreateSystem(const InputWorkspace* inputWorkspace, const void* visibilityData)
{
    void* memory = Geo::GeoAlloc(sizeof(CpuSystem), alignof(CpuSystem), "CpuSystem");
    return memory != nullptr ? new (memory) CpuSystem(inputWorkspace, visibilityData) : nullptr;
}

CpuSystem* MultithreadCpuUpdateManager::AllocateSystem(const InputWorkspace* inputWorkspace,
                                                       const void* visibilityData)
{
    if (inputWorkspace == nullptr || !IsInputWorkspaceConsistent(*inputWorkspace))
    {
        Geo::GeoReportError("AllocateSystem: the input workspace is missing or inconsistent");
        return nullptr;
    }
    return CreateSystem(inputWorkspace, visibilityData);
}

template <class Object> static Object* FindGIKitObject(const std::vector<Object*>& objects, const Geo::GeoGuid& id)
{
    for (Object* object : objects)
        if (object->GetId() == id)
            return object;
    return nullptr;
}

CpuSystem* MultithreadCpuUpdateManager::FindSystem(const Geo::GeoGuid& id) const
{
    return FindGIKitObject(m_Systems, id);
}

CpuProbeSet* MultithreadCpuUpdateManager::FindProbeSet(const Geo::GeoGuid& id) const
{
    return FindGIKitObject(m_ProbeSets, id);
}

// On true the manager owns the system and releases it in RemoveSystem or the destructor. On false,
// for null or an id already present, the caller keeps it.
bool MultithreadCpuUpdateManager::AddSystem(CpuSystem* system)
{
    if (system == nullptr || FindSystem(system->GetId()) != nullptr)
        return false;
    // The solve and the queued commands walk m_Systems without a lock, so the queue is flushed
    // before the list changes.
    Flush();
    m_Systems.push_back(system);
    m_Worker.AddSystem(system);
    return true;
}

void MultithreadCpuUpdateManager::RemoveSystem(const Geo::GeoGuid& id)
{
    CpuSystem* system = FindSystem(id);
    if (system == nullptr)
        return;
    Flush();
    m_Worker.RemoveSystem(id);
    m_Systems.erase(std::find(m_Systems.begin(), m_Systems.end(), system));
    // Released last, when neither the worker's list nor this one refers to the system any more.
    system->Release();
}

static void ReleaseGIKitTexture(IGpuTexture* texture)
{
    if (texture != nullptr)
        texture->Release();
}

// Takes over both textures whatever the outcome: each failing path releases them, directly or
// through the space, so a caller must not release them after a null result.
RadSystemSolutionSpace* MultithreadCpuUpdateManager::AllocateSolutionSpace(const CpuSystem& system,
                                                                           const RadSystemCore* core,
                                                                           IGpuTexture* irradiance,
                                                                           IGpuTexture* directional, int32_t format)
{
    const InputWorkspace* workspace = system.GetInputWorkspace();
    // A sample is 24 bytes, six floats, so 2400 bytes make 100 samples. The core has to agree on
    // the count because its texels name samples by index in this workspace.
    const int64_t samples = workspace->samples.length / 24;
    if (core == nullptr || !IsRadSystemCoreConsistent(*core) || int64_t(core->numSamples) != samples ||
        (format != kSolutionFormatRGB9E5 && format != kSolutionFormatRGBM))
    {
        Geo::GeoReportError("AllocateSolutionSpace: the system core is missing or does not match the system");
        ReleaseGIKitTexture(irradiance);
        ReleaseGIKitTexture(directional);
        return nullptr;
    }
    void* memory = Geo::GeoAlloc(sizeof(RadSystemSolutionSpace), alignof(RadSystemSolutionSpace), "SolutionSpace");
    if (memory == nullptr)
    {
        ReleaseGIKitTexture(irradiance);
        ReleaseGIKitTexture(directional);
        return nullptr;
    }
    RadSystemSolutionSpace* space = new (memory) RadSystemSolutionSpace(core, format);
    // Both textures are still unowned if this call fails, so both are released by hand.
    if (!space->SetGpuTexture(0, irradiance))
    {
        ReleaseGIKitTexture(irradiance);
        ReleaseGIKitTexture(directional);
        Geo::GeoDelete(space);
        return nullptr;
    }
    // By now the space owns the irradiance texture and deleting it releases that one; releasing it
    // here as well would do so twice.
    if (!space->SetGpuTexture(1, directional))
    {
        ReleaseGIKitTexture(directional);
        Geo::GeoDelete(space);
        return nullptr;
    }
    return space;
}

CpuProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, int32_t coefficientsPerProbe,
                                                           float* output)
{
    // The environment has nine coefficients per channel, which bounds the count a probe can ask
    // for. A null output is accepted just for a core without probes.
    if (core == nullptr || !IsRadProbeSetCoreConsistent(*core) || coefficientsPerProbe < 1 ||
        coefficientsPerProbe > 9 || (output == nullptr && core->numProbes > 0))
    {
        Geo::GeoReportError("AllocateProbeSet: the probe-set core is missing or inconsistent");
        return nullptr;
    }
    void* memory = Geo::GeoAlloc(sizeof(CpuProbeSet), alignof(CpuProbeSet), "CpuProbeSet");
    return memory != nullptr ? new (memory) CpuProbeSet(core, coefficientsPerProbe, output) : nullptr;
}

// Ownership and flushing follow the same rules as AddSystem.
bool MultithreadCpuUpdateManager::AddProbeSet(CpuProbeSet* probeSet)
{
    if (probeSet == nullptr || FindProbeSet(probeSet->GetId()) != nullptr)
        return false;
    Flush();
    m_ProbeSets.push_back(probeSet);
    m_Worker.AddProbeSet(probeSet);
    return true;
}

void MultithreadCpuUpdateManager::RemoveProbeSet(const Geo::GeoGuid& id)
{
    CpuProbeSet* probeSet = FindProbeSet(id);
    if (probeSet == nullptr)
        return;
    Flush();
    m_Worker.RemoveProbeSet(id);
    m_ProbeSets.erase(std::find(m_ProbeSets.begin(), m_ProbeSets.end(), probeSet));
    probeSet->Release();
}

// The result comes from queueing the command; it does not tell whether a light with this id
// exists.
bool MultithreadCpuUpdateManager::RemoveLight(const Geo::GeoGuid& id)
{
    return EnqueueCommand(m_Worker,
                          ManagerCommand<Geo::GeoGuid>(this, &MultithreadCpuUpdateManager::ExecuteRemoveLight, id));
}

// The cube is projected here on the calling thread, so the command carries 27 floats instead of
// the texels and the cube is not needed after the call. A cube that cannot be projected queues
// nothing and leaves the earlier environment in place.
bool MultithreadCpuUpdateManager::SetEnvironment(const Geo::GeoGuid& id, int32_t resolution, const float* cube)
{
    EnvironmentUpdate update;
    update.id = id;
    if (!ProjectEnvironmentCube(resolution, cube, update.coefficients))
        return false;
    return EnqueueCommand(
        m_Worker, ManagerCommand<EnvironmentUpdate>(this, &MultithreadCpuUpdateManager::ExecuteSetEnvironment, update));
}

bool MultithreadCpuUpdateManager::ClearEnvironment(const Geo::GeoGuid& id)
{
    return EnqueueCommand(
        m_Worker, ManagerCommand<Geo::GeoGuid>(this, &MultithreadCpuUpdateManager::ExecuteClearEnvironment, id));
}

bool MultithreadCpuUpdateManager::RefreshEnvironment()
{
    // The command template needs a parameter, so a 0 is passed that the handler ignores.
    return EnqueueCommand(m_Worker,
                          ManagerCommand<int32_t>(this, &MultithreadCpuUpdateManager::ExecuteRefreshEnvironment, 0));
}

bool MultithreadCpuUpdateManager::SetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    return EnqueueCommand(m_Worker, ManagerCommand<UpdateManagerWorkerProperties>(
                                        this, &MultithreadCpuUpdateManager::ExecuteSetWorkerProperties, properties));
}

bool MultithreadCpuUpdateManager::SetAllUpdateCounters(int32_t counter)
{
    return EnqueueCommand(
        m_Worker, ManagerCommand<int32_t>(this, &MultithreadCpuUpdateManager::ExecuteSetAllUpdateCounters, counter));
}

void MultithreadCpuUpdateManager::ExecuteRemoveLight(const Geo::GeoGuid* id)
{
    m_Worker.RemoveLight(*id);
}

void MultithreadCpuUpdateManager::ExecuteSetEnvironment(const EnvironmentUpdate* update)
{
    // Replaces the entry with the same id or appends one, so an id occurs once at most.
    for (EnvironmentUpdate& environment : m_Environments)
    {
        if (environment.id == update->id)
        {
            environment = *update;
            return;
        }
    }
    m_Environments.push_back(*update);
}

void MultithreadCpuUpdateManager::ExecuteClearEnvironment(const Geo::GeoGuid* id)
{
    for (size_t i = 0; i < m_Environments.size(); ++i)
        if (m_Environments[i].id == *id)
            m_Environments.erase(m_Environments.begin() + long(i--));
}

// Gives a paused system one more solve so that it picks up a changed environment: a counter of 0
// becomes 1, while 5 stays 5. A negative counter already solves on each update and is left alone.
void MultithreadCpuUpdateManager::ExecuteRefreshEnvironment(const int32_t*)
{
    for (CpuSystem* system : m_Systems)
        if (system->updateCounter >= 0)
            system->updateCounter = std::max(system->updateCounter, 1);
}

void MultithreadCpuUpdateManager::ExecuteSetWorkerProperties(const UpdateManagerWorkerProperties* properties)
{
    m_WorkerProperties = *properties;
}

// A negative counter solves on every update, 0 pauses, and a positive one counts down: 3 gives
// three more solves and then rests at 0.
void MultithreadCpuUpdateManager::ExecuteSetAllUpdateCounters(const int32_t* counter)
{
    for (CpuSystem* system : m_Systems)
        system->updateCounter = *counter;
    for (CpuProbeSet* probeSet : m_ProbeSets)
        probeSet->updateCounter = *counter;
}

// The pointer leads into m_Environments and holds only until a command changes that vector. A
// missing id gives null, which callers treat as a black environment.
const float* MultithreadCpuUpdateManager::FindEnvironment(const Geo::GeoGuid& id) const
{
    for (const EnvironmentUpdate& environment : m_Environments)
        if (environment.id == id)
            return environment.coefficients;
    return nullptr;
}

void MultithreadCpuUpdateManager::Update()
{
    m_Worker.RequestUpdate();
}

// The jobs of one phase, taken in turn by whichever thread asks next.
template <class Job> class GISolverPhase : public IThreadWorker
{
public:
    // The job is copied, but what it captures by reference has to live until the phase is over.
    GISolverPhase(size_t count, const Job& job) : m_Count(count), m_Job(job) {}
    bool DoWork(int32_t) override
    {
        // The atomic counter gives each index to one thread. With 3 jobs and 2 threads, 0, 1 and 2
        // go out once each and the threads stop on 3 and 4. Relaxed order suffices for that, but
        // it does not publish a job's results to other threads.
        const size_t index = m_Next.fetch_add(1, std::memory_order_relaxed);
        if (index >= m_Count)
            return false;
        m_Job(index);
        return true;
    }

private:
    size_t m_Count;
    Job m_Job;
    std::atomic<size_t> m_Next{0};
};

// The phase object is a local of OnWorkerUpdate, so the group's Execute has to finish its tasks
// before it returns. Without threads the calling thread works through the jobs itself.
void MultithreadCpuUpdateManager::RunPhase(IThreadWorker& worker, const char* name)
{
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    const int32_t threads = group != nullptr ? group->GetNumThreads() : 0;
    if (threads <= 0)
    {
        ThreadGroupTask task;
        task.worker = &worker;
        task.limiter = m_Properties.m_Limiter;
        RunThreadGroupTask(task);
        return;
    }
    // The tasks live in a member, not on the stack, and their storage is reused from phase to
    // phase.
    m_Tasks.resize(size_t(threads));
    for (int32_t i = 0; i < threads; ++i)
        m_Tasks[size_t(i)] = ThreadGroupTask{&worker, m_Properties.m_Limiter, i};
    group->Execute(m_Tasks.data(), name);
}

// A sample is six floats, its position and then its normal, so sample + 3 is the normal.
static const float* GISampleAt(const InputWorkspace& workspace, size_t sample)
{
    return static_cast<const float*>(workspace.samples.data) + sample * 6;
}

// Without a cluster table each sample is its own cluster, so its index serves as the cluster
// number. The copy through memcpy makes no demand on the table's alignment.
static uint32_t GISampleCluster(const InputWorkspace& workspace, size_t sample)
{
    if (workspace.sampleClusters.length == 0)
        return uint32_t(sample);
    uint32_t cluster;
    std::memcpy(&cluster, static_cast<const uint8_t*>(workspace.sampleClusters.data) + sample * 4, 4);
    return cluster;
}

// Reverses EncodeSolverRGB9E5: exponent 16 gives a scale of 1/256, so a mantissa of 256 decodes to
// 1.0.
static void GIDecodeRGB9E5(uint32_t v, float rgb[3])
{
    const float scale = std::ldexp(1.0f, int(v >> 27) - 15 - 9);
    rgb[0] = float(v & 511u) * scale;
    rgb[1] = float((v >> 9) & 511u) * scale;
    rgb[2] = float((v >> 18) & 511u) * scale;
}

// Performs one solve. The order of the stages matters: clusters need the finished direct light,
// and texels and probes need the mean radiosity that the cluster stage stores. The counters are
// used up at the start of a stage, before its jobs run.
void MultithreadCpuUpdateManager::OnWorkerUpdate()
{
    ++m_SolveCount;
    static const float kNoEnvironment[27] = {};
    std::vector<CpuSystem*> solving;
    for (CpuSystem* system : m_Systems)
    {
        // A system without a solution space is skipped before its counter is touched, so it keeps
        // the solves it still has.
        if (system->GetSolutionSpace() == nullptr || system->updateCounter == 0)
            continue;
        if (system->updateCounter > 0)
            --system->updateCounter;
        const float* environment = FindEnvironment(system->GetEnvironmentId());
        // Each system gets its own copy, so the later stages need no lookup, and an unknown
        // environment becomes 27 zeros.
        std::memcpy(system->environment, environment != nullptr ? environment : kNoEnvironment,
                    sizeof(system->environment));
        // Sized here, on one thread, because the jobs write into it side by side and must not
        // cause a reallocation.
        system->sampleDirect.assign(size_t(system->GetInputWorkspace()->samples.length / 24) * 3, 0.0f);
        // Cleared before the row jobs start, since they can only set it to true.
        system->outputChanged.store(false, std::memory_order_relaxed);
        solving.push_back(system);
    }
    const std::vector<StoredLight>& lights = m_Worker.GetLights();
    const float bounceScale = m_WorkerProperties.bounceScale;
    const float outputScale = m_WorkerProperties.indirectOutputScale;

    // Direct light at the samples, in chunks.
    constexpr size_t kSampleChunk = 2048;
    struct SampleJob
    {
        CpuSystem* system;
        size_t begin;
        size_t end;
    };
    std::vector<SampleJob> sampleJobs;
    for (CpuSystem* system : solving)
    {
        const size_t count = system->sampleDirect.size() / 3;
        // 5000 samples become the chunks 0 to 2048, 2048 to 4096 and 4096 to 5000, so one large
        // system can occupy several threads.
        for (size_t begin = 0; begin < count; begin += kSampleChunk)
            sampleJobs.push_back({system, begin, std::min(count, begin + kSampleChunk)});
    }
    const auto lightSamples = [&sampleJobs, &lights](size_t index)
    {
        const SampleJob& job = sampleJobs[index];
        const InputWorkspace& workspace = *job.system->GetInputWorkspace();
        // Chunks do not overlap, so the jobs write to this shared array without a lock.
        float* direct = job.system->sampleDirect.data();
        for (size_t s = job.begin; s < job.end; ++s)
        {
            const float* sample = GISampleAt(workspace, s);
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            for (const StoredLight& light : lights)
                AddDirectIrradiance(light, sample, sample + 3, rgb);
            std::memcpy(direct + s * 3, rgb, sizeof(rgb));
        }
    };
    GISolverPhase<decltype(lightSamples)> inputLighting(sampleJobs.size(), lightSamples);
    RunPhase(inputLighting, "Enlighten Input Lighting");

    // Cluster radiosity, one iteration, on this thread.
    for (CpuSystem* system : solving)
    {
        // Collects each cluster's direct light, normals and sample count, then does one bounce
        // step. It runs after the lighting phase because it reads sampleDirect.
        const InputWorkspace& workspace = *system->GetInputWorkspace();
        const size_t samples = system->sampleDirect.size() / 3;
        const size_t clusters = workspace.sampleClusters.length != 0 ? size_t(workspace.clusterSampleCounts.GetCount())
                                                                     : samples;
        std::vector<float> sums(clusters * 7, 0.0f); // direct rgb, normal xyz, sample count
        for (size_t s = 0; s < samples; ++s)
        {
            float* sum = sums.data() + size_t(GISampleCluster(workspace, s)) * 7;
            const float* sample = GISampleAt(workspace, s);
            for (int i = 0; i < 3; ++i)
            {
                sum[i] += system->sampleDirect[s * 3 + size_t(i)];
                sum[3 + i] += sample[3 + i];
            }
            sum[6] += 1.0f;
        }
        const SystemAlbedoData& albedo = system->GetAlbedoData();
        system->clusterRadiosity.assign(clusters * 3, 0.0f);
        double weighted[3] = {0.0, 0.0, 0.0};
        double area = 0.0;
        for (size_t c = 0; c < clusters; ++c)
        {
            const float* sum = sums.data() + c * 7;
            // A cluster without samples would divide by zero below. It keeps a radiosity of 0 and
            // adds nothing to the mean.
            if (sum[6] == 0.0f)
                continue;
            float normal[3] = {sum[3], sum[4], sum[5]};
            const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            // Opposite normals can cancel out, and a zero length then gives a zero normal, not
            // NaN.
            for (float& n : normal)
                n = length > 0.0f ? n / length : 0.0f;
            float sky[3];
            EvaluateEnvironment(system->environment, normal, sky);
            // Without albedo data the cluster reflects nothing, and what remains is its emission.
            float reflectance[3] = {0.0f, 0.0f, 0.0f};
            if (albedo.albedo != nullptr)
                for (int i = 0; i < 3; ++i)
                    reflectance[i] = float((albedo.albedo[c] >> (8 * i)) & 0xFFu) / 255.0f;
            float emission[3] = {0.0f, 0.0f, 0.0f};
            if (albedo.emissive != nullptr)
                GIDecodeRGB9E5(albedo.emissive[c], emission);
            for (int i = 0; i < 3; ++i)
            {
                // The mean radiosity is still that of the last solve for every cluster, as it is
                // replaced after the loop. With direct light 1, reflectance 0.5, bounce scale 1
                // and no sky or emission, successive solves give 0.5, 0.75 and 0.875, closing in
                // on 1.
                const float incoming = sum[i] / sum[6] + sky[i] + system->meanRadiosity[i];
                const float radiosity = emission[i] + reflectance[i] * incoming * bounceScale;
                system->clusterRadiosity[c * 3 + size_t(i)] = radiosity;
                // Weighted by sample count: three samples at 1 and one at 0 average to 0.75.
                weighted[i] += double(radiosity) * double(sum[6]);
            }
            area += double(sum[6]);
        }
        for (int i = 0; i < 3; ++i)
            system->meanRadiosity[i] = area > 0.0 ? float(weighted[i] / area) : 0.0f;
        // Counted in samples, this is the weight the probe stage gives the system among its
        // neighbours.
        system->clusterArea = float(area);
    }

    // Output texels, in bands of rows.
    constexpr int32_t kRowBand = 16;
    struct RowJob
    {
        CpuSystem* system;
        int32_t begin;
        int32_t end;
    };
    std::vector<RowJob> rowJobs;
    for (CpuSystem* system : solving)
    {
        const int32_t height = system->GetSolutionSpace()->GetCore()->outputHeight;
        // A height of 40 gives the bands 0 to 16, 16 to 32 and 32 to 40.
        for (int32_t begin = 0; begin < height; begin += kRowBand)
            rowJobs.push_back({system, begin, std::min(height, begin + kRowBand)});
    }
    const bool directional = m_Properties.m_SolveType == 1;
    const auto writeRows = [&rowJobs, outputScale, directional](size_t index)
    {
        const RowJob& job = rowJobs[index];
        RadSystemSolutionSpace& space = *job.system->GetSolutionSpace();
        const RadSystemCore& core = *space.GetCore();
        const InputWorkspace& workspace = *job.system->GetInputWorkspace();
        IGpuTexture* irradiance = space.GetGpuTexture(0);
        IGpuTexture* direction = directional ? space.GetGpuTexture(1) : nullptr;
        float d[3];
        // The direction depends on the environment alone, so one packed texel serves the whole
        // band.
        EnvironmentDirection(job.system->environment, d);
        // Maps -1, 0 and 1 to 0, 128 and 255. Components of a unit or zero vector stay in that
        // range, so no byte overflows into the next.
        const uint32_t directionTexel = uint32_t(std::floor((d[0] * 0.5f + 0.5f) * 255.0f + 0.5f)) |
                                        (uint32_t(std::floor((d[1] * 0.5f + 0.5f) * 255.0f + 0.5f)) << 8) |
                                        (uint32_t(std::floor((d[2] * 0.5f + 0.5f) * 255.0f + 0.5f)) << 16) |
                                        0xFF000000u;
        const bool rgb9e5 = space.GetFormat() == kSolutionFormatRGB9E5;
        bool changed = false;
        for (int32_t y = job.begin; y < job.end; ++y)
        {
            uint8_t* irradianceRow = nullptr;
            uint8_t* directionRow = nullptr;
            if (irradiance != nullptr)
                irradianceRow = irradiance->GetUpdater()->GetTexelAddress() +
                                ptrdiff_t(y) * irradiance->GetUpdater()->GetRowBytes();
            if (direction != nullptr)
                directionRow = direction->GetUpdater()->GetTexelAddress() +
                               ptrdiff_t(y) * direction->GetUpdater()->GetRowBytes();
            for (int32_t x = 0; x < core.outputWidth; ++x)
            {
                int32_t sample;
                // The table is row by row with one 32-bit index per texel; a negative index marks
                // a texel that no sample covers.
                std::memcpy(&sample,
                            static_cast<const uint8_t*>(core.texelSamples.data) +
                                (size_t(y) * size_t(core.outputWidth) + size_t(x)) * 4,
                            4);
                // Uncovered texels are written as 0 in all four bytes. In RGBM this differs from a
                // covered black texel, whose top byte is 1.
                uint32_t value = 0;
                uint32_t directionValue = 0;
                if (sample >= 0)
                {
                    const float* s = GISampleAt(workspace, size_t(sample));
                    float rgb[3];
                    EvaluateEnvironment(job.system->environment, s + 3, rgb);
                    // This is the mean radiosity of the current solve, which the cluster stage has
                    // just stored. The output scale applies to the written texels and does not
                    // feed back into the bounces.
                    for (int i = 0; i < 3; ++i)
                        rgb[i] = (rgb[i] + job.system->meanRadiosity[i]) * outputScale;
                    value = rgb9e5 ? EncodeSolverRGB9E5(rgb[0], rgb[1], rgb[2])
                                   : EncodeSolverRGBM(rgb[0], rgb[1], rgb[2]);
                    directionValue = directionTexel;
                }
                // Texels are written only where they differ, so changed stays false when a solve
                // reproduces the texture exactly.
                if (irradianceRow != nullptr && std::memcmp(irradianceRow + size_t(x) * 4, &value, 4) != 0)
                {
                    std::memcpy(irradianceRow + size_t(x) * 4, &value, 4);
                    changed = true;
                }
                if (directionRow != nullptr && std::memcmp(directionRow + size_t(x) * 4, &directionValue, 4) != 0)
                {
                    std::memcpy(directionRow + size_t(x) * 4, &directionValue, 4);
                    changed = true;
                }
            }
        }
        // Bands of the same system share this flag. Each one can only raise it, so their order
        // does not matter.
        if (changed)
            job.system->outputChanged.store(true, std::memory_order_relaxed);
    };
    GISolverPhase<decltype(writeRows)> solvers(rowJobs.size(), writeRows);
    RunPhase(solvers, "Enlighten Solvers");

    // Probes: the environment plus the mean radiosity of its systems.
    std::vector<CpuProbeSet*> probing;
    // Probe sets have their own counters with the same meaning, so they can go on solving while
    // the systems are paused.
    for (CpuProbeSet* probeSet : m_ProbeSets)
    {
        if (probeSet->updateCounter == 0)
            continue;
        if (probeSet->updateCounter > 0)
            --probeSet->updateCounter;
        probing.push_back(probeSet);
    }
    const auto solveProbes = [this, &probing](size_t index)
    {
        CpuProbeSet& probeSet = *probing[index];
        const float* environment = FindEnvironment(probeSet.GetEnvironmentId());
        double weighted[3] = {0.0, 0.0, 0.0};
        double area = 0.0;
        // Walks all systems, not just those solved now, so a paused system still contributes its
        // last mean radiosity. Areas of 300 at 0.2 and 100 at 0.6 give 0.3.
        for (const CpuSystem* system : m_Systems)
        {
            if (system->GetEnvironmentId() != probeSet.GetEnvironmentId() || system->clusterArea <= 0.0f)
                continue;
            for (int i = 0; i < 3; ++i)
                weighted[i] += double(system->meanRadiosity[i]) * double(system->clusterArea);
            area += double(system->clusterArea);
        }
        const int32_t perProbe = probeSet.GetCoefficientsPerProbe();
        const int32_t probes = probeSet.GetCore()->numProbes;
        for (int32_t p = 0; p < probes; ++p)
        {
            // Output is packed by channel with perProbe values each, while the environment keeps
            // nine per channel. With perProbe 4, the second green value is read from index 10 and
            // written to index 5.
            float* out = probeSet.GetOutput() + size_t(p) * size_t(perProbe) * 3;
            for (int channel = 0; channel < 3; ++channel)
                for (int k = 0; k < perProbe; ++k)
                {
                    float value = environment != nullptr ? environment[channel * 9 + k] : 0.0f;
                    // The bounce light has no direction, so it goes into the constant term alone,
                    // whose polynomial is 1.
                    if (k == 0 && area > 0.0)
                        value += float(weighted[channel] / area);
                    out[channel * perProbe + k] = value;
                }
        }
        probeSet.CountSolve();
    };
    GISolverPhase<decltype(solveProbes)> interpolation(probing.size(), solveProbes);
    RunPhase(interpolation, "Enlighten Dynamic Object Interpolation");

    // Done after all phases, when no job writes to the textures any longer. MarkSolved has to come
    // before OnSolutionCompleted, which asks the space whether a new solution is there.
    for (CpuSystem* system : solving)
    {
        RadSystemSolutionSpace& space = *system->GetSolutionSpace();
        space.MarkSolved(space.GetGpuTexture(0) != nullptr, directional && space.GetGpuTexture(1) != nullptr,
                         system->outputChanged.load(std::memory_order_relaxed));
        system->OnSolutionCompleted();
    }
}
} // namespace Enlighten
