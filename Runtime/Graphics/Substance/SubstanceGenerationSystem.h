#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Substance/ProceduralMaterialData.h"
#include "Runtime/Graphics/Substance/SubstanceCache.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/Semaphore.h"
#include "Runtime/Services/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

class DiskCache;
class Image;
struct SubstanceContext;
struct SubstanceHandle;
struct SubstanceLinkerHandle;
struct SubstanceTexture;

enum SubstanceCommandKind : int32_t
{
    kSubstanceRegisterMaterial = 0,
    kSubstanceReleaseMemory = 1,
    kSubstanceReportError = 2,
    kSubstancePackPending = 3,
    kSubstanceNoCommand = 4,
    kSubstanceEnableGeneration = 5,
    kSubstanceGenerate = 6,
    kSubstanceReleaseInputImages = 7,
    kSubstanceAddToPack = 8,
    kSubstanceApplyAndGenerate = 9,
    kSubstanceReleaseKitHandle = 10,
    kSubstanceApplyData = 11,
    kSubstanceOutputReady = 12,
    kSubstanceWaitGpuFence = 13,
    kSubstanceGenerationSkipped = 14,
};

// One request between the main thread and the generation side. A data copy
// it carries belongs to it until its handler destroys it or hands it on.
struct SubstanceCommand
{
    SubstanceCommand() = default;
    explicit SubstanceCommand(int32_t commandKind) : kind(commandKind) {}

    int32_t kind = kSubstanceNoCommand;
    ProceduralMaterialData* data = nullptr;
    SubstanceHandle* renderHandle = nullptr;
    int32_t materialID = 0;
    // The texture of an output, the code of an error or a fence.
    int32_t second = 0;
    const char* message = nullptr;
    SubstanceOutput output;
};

typedef dynamic_array<SubstanceCommand> SubstanceCommandQueue;

// The procedural-material system: requests of the main thread become
// commands, a generation thread of its own links and generates with the
// kit, and each frame the main thread integrates what is finished.
class SubstanceGenerationSystem : public SubstanceSystem
{
public:
    // The kit context with the memory and output callbacks, the queues and
    // the thread "CorvaSubstance"; generation starts disabled.
    SubstanceGenerationSystem();
    // Waits for all work, serves a texture-input request still pending,
    // joins the thread and releases the kit context.
    ~SubstanceGenerationSystem() override;

    // SubstanceSystem
    void QueueSubstance(ProceduralMaterial& material, bool release) override;
    bool QueuePack(ProceduralMaterial& material) override;
    void AddAnimated(ProceduralMaterial& material) override;
    void RemoveAnimated(int32_t materialInstanceID) override;
    void WaitForAll() override;
    void ForgetHandleMaterial(SubstanceLinkedHandle& handle, int32_t materialInstanceID) override;
    void DestroyLinkedHandle(SubstanceLinkedHandle* handle) override;

    // The per-frame step on the main thread.
    void Update(bool dontAnimate);
    bool IsBusy() const;
    // Lets queued Generate commands run (they are dropped until then).
    void EnableGeneration();

    // The result queue under its lock (generation side).
    void PostResult(const SubstanceCommand& command);
    void LockResults();
    void UnlockResults();
    // Under the lock held.
    void PushResultLocked(const SubstanceCommand& command);

    void ReleaseKitHandle(SubstanceHandle* renderHandle);
    void SetActiveHandle(SubstanceLinkedHandle* handle);
    void SetMemoryBudget(SubstanceLinkedHandle* handle, bool working, bool grow);
    // Processor use per core index 0 to 31 for a processor-usage mode.
    static void FillProcessorUse(int32_t mode, int32_t processorCount, uint8_t use[32]);
    void SetProcessorUsage(int32_t mode) { m_ProcessorUsage = mode; }

    // Generation side: links the batch (every entry comes out linked or failed).
    void PackSubstances(std::vector<ProceduralMaterialData*>& list);
    // Generation side: the decoded image of a texture input, made on the
    // main thread while this waits.
    void RequestTextureInput(int32_t materialID, int32_t textureID, Image* target);

    SubstanceContext* GetKitContext() const { return m_Context; }
    // The cache that cached materials use; the downloaded-data cache's
    // current one unless set.
    DiskCache& GetOutputCache();
    void SetOutputCache(DiskCache* cache) { m_OutputCache = cache; }

    // Generation side: outputs of the current generation, and which
    // formatted output of the current selection each linked UID is.
    SubstanceOutputMap& GetCurrentOutputs() { return m_CurrentOutputs; }
    std::map<uint32_t, SubstanceOutputInfo>& GetUIDMap() { return m_UIDMap; }

    // Main thread.
    const SubstanceCommandQueue& GetRequestQueue() const { return m_Requests; }
    int32_t GetPendingOutputCount() const { return m_PendingOutputs.load(std::memory_order_acquire); }
    int32_t GetPendingFenceCount() const { return m_PendingFences.load(std::memory_order_acquire); }
    int32_t GetInFlightCount() const { return m_InFlight.load(std::memory_order_acquire); }
    size_t GetFinishedMaterialCount() const { return m_Finished.size(); }
    std::set<int32_t> GetHandleMaterials(SubstanceHandle* renderHandle);

private:
    static void* GenerationThreadEntry(void* self);
    static void OnOutput(SubstanceHandle* handle, uint32_t outputUID, SubstanceTexture* image, void* userData);

    void PushRequest(const SubstanceCommand& command);
    void ProcessCommands(SubstanceCommandQueue& queue);
    void ProcessCommand(SubstanceCommand& command);
    void PackPending();
    void GenerateCommand(ProceduralMaterialData* data);
    void ReleaseData(ProceduralMaterialData* data);
    void ApplyDataToMaterial(ProceduralMaterialData* data);
    void ReleaseInputImages(SubstanceLinkedHandle* handle);
    void DecodeTextureInput();
    void IntegrateOutputs();
    void DestroyData(ProceduralMaterialData* data);

    // Packing steps.
    uint32_t ShuffleOutputs(SubstanceLinkerHandle* linker, ProceduralMaterialData& data);
    bool FillUIDsFromPackage(ProceduralMaterialData& data);
    static void OnUIDCollision(SubstanceLinkerHandle* linker, uint32_t kind, uint32_t previousUID, uint32_t newUID);

    SubstanceContext* m_Context = nullptr;
    Semaphore m_Wake;
    Semaphore m_MainWake;
    std::atomic<int32_t> m_InFlight{0};
    std::atomic<int32_t> m_Busy{0};
    SubstanceCommandQueue m_Requests;
    SubstanceCommandQueue m_Batch;
    SubstanceCommandQueue m_Results;
    std::atomic<int32_t> m_ResultLock{0};
    std::atomic<int32_t> m_Waiter{0};
    std::atomic<int32_t> m_PackRequests{0};
    std::vector<ProceduralMaterialData*> m_PendingPack;
    ProceduralMaterialData* m_CurrentData = nullptr;
    SubstanceOutputMap m_CurrentOutputs;
    std::map<int32_t, std::vector<std::pair<int32_t, SubstanceOutput>>> m_Finished;
    std::atomic<int32_t> m_PendingOutputs{0};
    std::atomic<int32_t> m_PendingFences{0};
    std::atomic<int32_t> m_Enabled{0};
    // The single texture-input request.
    int32_t m_TextureRequestMaterial = 0;
    int32_t m_TextureRequestTexture = 0;
    Image* m_TextureRequestImage = nullptr;
    std::atomic<int32_t> m_TextureRequest{0};
    std::vector<int32_t> m_Animated;
    std::atomic<SubstanceLinkedHandle*> m_ActiveHandle{nullptr};
    std::map<uint32_t, SubstanceOutputInfo> m_UIDMap;
    int32_t m_ProcessorUsage = 0;
    bool m_Waiting = false;
    // Both threads: packing registers materials, the main thread forgets
    // them and either side may destroy the last handle reference.
    Mutex m_HandleMaterialsMutex;
    std::map<SubstanceHandle*, std::set<int32_t>> m_HandleMaterials;
    DiskCache* m_OutputCache = nullptr;
    std::atomic<bool> m_Quit{false};
    Thread m_Thread;
};

// The procedural-material step of the player loop: after the audio
// manager's update.
constexpr int32_t kPlayerLoopSlotProceduralMaterials = 81;

// Graphics start-up makes the system (installed as GetSubstanceSystem, its
// player-loop step and its loading hooks) and starts generation once
// start-up is through; graphics cleanup removes it.
void InitializeSubstanceSystem();
void StartSubstanceGeneration();
void CleanupSubstanceSystem();
SubstanceGenerationSystem* GetSubstanceGenerationSystem();
