/*
 * Moves substance work between the main thread and one generation thread. The main thread collects
 * requests in m_Requests; Update swaps them into m_Batch when the thread is idle and wakes it, and
 * the thread posts results under m_ResultLock for a later Update to carry out. Both directions use
 * private copies of the material data, passed along by pointer and deleted by the last handler.
 * Finished outputs are gathered per material and uploaded in IntegrateOutputs. IsBusy adds up the
 * counters of these stages, so work must enter the next stage's counter before it leaves its own.
 * The functions at the end hook the system into the player loop and the loading services.
 */
#include "Runtime/Graphics/Substance/SubstanceGenerationSystem.h"

#include "Platform/Substance/SubstanceKit.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/UnpackNormalMap.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"
#include "Runtime/Player/DiskCache.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/SceneManager/LoadingServices.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <utility>

namespace
{
// Gives null for an ID that has no object or belongs to another type. Commands carry IDs because
// the material may be destroyed while they wait.
ProceduralMaterial* FindLiveProceduralMaterial(int32_t instanceID)
{
    return dynamic_cast<ProceduralMaterial*>(InstanceIDToObjectThreadSafe(instanceID, 1));
}

bool IsSubstanceOnRequestBehavior(int32_t behavior)
{
    return behavior == kProceduralGenerateOnRequest || behavior == kProceduralGenerateOnRequestCached;
}

// The working budgets by use counter; the release index of every handle is
// past the table, which gives 1 byte: the kit drops its intermediate results.
constexpr uint64_t kSubstanceBudgets[4] = {64ull << 20, 128ull << 20, 256ull << 20, 0};
} // namespace

SubstanceGenerationSystem::SubstanceGenerationSystem()
    : m_Requests(kMemSubstance), m_Batch(kMemSubstance), m_Results(kMemSubstance)
{
    // The kit allocates through these two functions, which is why an output buffer can later be
    // freed with OnFree wherever it ends up.
    const SubstanceContextCallbacks callbacks{&SubstanceSystem::OnMalloc, &SubstanceSystem::OnFree, &OnOutput};
    if (substanceContextInit(&m_Context, &callbacks) != 0)
        m_Context = nullptr;
    m_Thread.SetName("CorvaSubstance");
    // Started last, since the new thread uses the context and the queues.
    m_Thread.Run(&GenerationThreadEntry, this);
}

SubstanceGenerationSystem::~SubstanceGenerationSystem()
{
    // The queues are drained while the thread still runs; the quit flag is set before the signal,
    // so the thread sees it on waking. The context goes after the thread has ended, because
    // commands on that thread use handles.
    WaitForAll();
    DecodeTextureInput();
    m_Quit.store(true, std::memory_order_release);
    m_Wake.Signal();
    m_Thread.WaitForExit(false);
    // Copies still queued (generation was never enabled) go with the system.
    for (SubstanceCommandQueue* queue : {&m_Requests, &m_Results})
        for (SubstanceCommand& command : *queue)
            if (command.data != nullptr)
                DestroyData(command.data);
    if (m_Context != nullptr)
        substanceContextRelease(m_Context);
}

void* SubstanceGenerationSystem::GenerationThreadEntry(void* self)
{
    SubstanceGenerationSystem& system = *static_cast<SubstanceGenerationSystem*>(self);
    for (;;)
    {
        system.m_Wake.Wait();
        // Checked right after waking: the signal sent for quitting comes without a batch.
        if (system.m_Quit.load(std::memory_order_acquire))
            break;
        system.ProcessCommands(system.m_Batch);
        // Cleared after the batch has been walked and emptied. From here on Update may swap
        // m_Batch again, and the release store pairs with its exchange so that it sees the emptied
        // queue.
        system.m_Busy.store(0, std::memory_order_release);
    }
    return nullptr;
}

// Receives one finished image from the kit and takes over its buffer. The UID map filled by
// SelectOutputs leads from the output to its texture. An output that is not in the map has no
// taker and is freed at once.
void SubstanceGenerationSystem::OnOutput(SubstanceHandle*, uint32_t outputUID, SubstanceTexture* image, void* userData)
{
    SubstanceGenerationSystem& system = *static_cast<SubstanceGenerationSystem*>(userData);
    const auto found = system.m_UIDMap.find(outputUID);
    if (found == system.m_UIDMap.end())
    {
        SubstanceSystem::OnFree(image->buffer);
        return;
    }
    SubstanceOutput output;
    output.pixels = static_cast<uint8_t*>(image->buffer);
    // The channel order goes into bits 40 to 47, the one byte of the description that the cache
    // file passes through unread. An order of 2 adds 2 << 40.
    output.description =
        SubstanceOutput::Describe(image->width, image->height, image->pixelFormat, image->mipmapCount) |
        uint64_t(image->channelsOrder) << 40;
    // A texture keeps one buffer per generation; a second image for it, or one read from the cache
    // before, replaces the first.
    SubstanceOutput& slot = system.m_CurrentOutputs[found->second.textureInstanceID];
    if (slot.pixels != nullptr)
        SubstanceSystem::OnFree(slot.pixels);
    slot = output;
}

DiskCache& SubstanceGenerationSystem::GetOutputCache()
{
    return m_OutputCache != nullptr ? *m_OutputCache : *GetDiskCacheManager().GetCurrentCache();
}

void SubstanceGenerationSystem::DestroyData(ProceduralMaterialData* data)
{
    CORVA_DELETE(data, kMemSubstance);
}

// Counts the command before it is queued; ProcessCommands takes the count back after its handler
// has run. m_Requests has no lock of its own, so it belongs to the thread that runs Update.
void SubstanceGenerationSystem::PushRequest(const SubstanceCommand& command)
{
    m_InFlight.fetch_add(1, std::memory_order_acq_rel);
    m_Requests.push_back(command);
}

void SubstanceGenerationSystem::PushResultLocked(const SubstanceCommand& command)
{
    m_InFlight.fetch_add(1, std::memory_order_acq_rel);
    m_Results.push_back(command);
}

// Blocking lock for the result queue, used on the generation side; Update makes a single attempt
// instead and so does not wait here. After a failed attempt the waiter flag is raised and the lock
// tried once more before sleeping, and Update signals if it finds the flag set.
void SubstanceGenerationSystem::LockResults()
{
    for (;;)
    {
        int32_t expected = 0;
        if (m_ResultLock.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            return;
        m_Waiter.store(1, std::memory_order_seq_cst);
        // The lock may have gone between the failed attempt and the flag: the
        // releaser then saw no waiter and will not signal.
        expected = 0;
        if (m_ResultLock.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        {
            // A releaser that took the flag meanwhile signals: take that signal.
            int32_t waiting = 1;
            // m_MainWake also reports decoded texture inputs. A signal left over here would end a
            // later wait in RequestTextureInput before its image is filled.
            if (!m_Waiter.compare_exchange_strong(waiting, 0, std::memory_order_acq_rel))
                m_MainWake.Wait();
            return;
        }
        m_MainWake.Wait();
    }
}

// Does not wake a waiter by itself: Update checks m_Waiter after unlocking. The weak exchange may
// fail for no reason and overwrites expected on a mismatch, hence the loop and the reset.
void SubstanceGenerationSystem::UnlockResults()
{
    int32_t expected = 1;
    while (!m_ResultLock.compare_exchange_weak(expected, 0, std::memory_order_release))
        expected = 1;
}

void SubstanceGenerationSystem::PostResult(const SubstanceCommand& command)
{
    LockResults();
    PushResultLocked(command);
    UnlockResults();
}

void SubstanceGenerationSystem::ProcessCommands(SubstanceCommandQueue& queue)
{
    // Handlers may push to other queues, never to the one being walked.
    for (size_t i = 0; i < queue.size(); ++i)
    {
        // Works on a copy of the entry. The in-flight count drops after the handler, so whatever
        // the handler queues is already counted and IsBusy sees no gap between a command and its
        // follow-up.
        SubstanceCommand command = queue[i];
        ProcessCommand(command);
        m_InFlight.fetch_sub(1, std::memory_order_acq_rel);
    }
    // A large burst gives its memory back; a queue of up to 32 commands keeps its buffer for the
    // next round.
    if (queue.size() > 32)
    {
        queue.clear();
        queue.shrink_to_fit();
    }
    else
        queue.resize_uninitialized(0);
}

void SubstanceGenerationSystem::ProcessCommand(SubstanceCommand& command)
{
    // One switch serves both directions. The generation thread walks request batches here and
    // Update walks results, so a handler must fit the side its kind is pushed to: those that apply
    // data or queue materials belong to results.
    switch (command.kind)
    {
    case kSubstanceRegisterMaterial:
    {
        ScopedLock lock(m_HandleMaterialsMutex);
        m_HandleMaterials[command.renderHandle].insert(command.materialID);
        break;
    }
    case kSubstanceReleaseMemory:
        ReleaseData(command.data);
        break;
    case kSubstanceReportError:
    {
        Object* object = InstanceIDToObjectThreadSafe(command.materialID, 1);
        LogReportFormat(kLogModeError, command.materialID, "%s Material(%s) Error Code (%u)", command.message,
                        object != nullptr ? object->GetName() : "INVALID", uint32_t(command.second));
        break;
    }
    case kSubstancePackPending:
        PackPending();
        break;
    case kSubstanceEnableGeneration:
    {
        // Enabling travels through the request queue, so a generate command queued ahead of it is
        // still skipped and one queued behind it runs.
        int32_t expected = m_Enabled.load(std::memory_order_acquire);
        while (!m_Enabled.compare_exchange_weak(expected, 1, std::memory_order_acq_rel))
        {
        }
        break;
    }
    case kSubstanceGenerate:
        GenerateCommand(command.data);
        break;
    case kSubstanceReleaseInputImages:
        if (ProceduralMaterial* material = FindLiveProceduralMaterial(command.materialID))
            QueueSubstance(*material, true);
        break;
    case kSubstanceAddToPack:
        m_PendingPack.push_back(command.data);
        break;
    case kSubstanceApplyAndGenerate:
    {
        // The ID is read first, because applying deletes the copy. The material is then looked up
        // again, as it has to be alive to be queued.
        const int32_t id = command.data->m_MaterialInstanceID;
        ApplyDataToMaterial(command.data);
        if (ProceduralMaterial* material = FindLiveProceduralMaterial(id))
            QueueSubstance(*material, false);
        break;
    }
    case kSubstanceReleaseKitHandle:
        substanceHandleRelease(command.renderHandle);
        break;
    case kSubstanceApplyData:
        ApplyDataToMaterial(command.data);
        break;
    case kSubstanceOutputReady:
        // Here second is the texture ID. The output joins the pending count before ProcessCommands
        // lowers the in-flight count, which keeps IsBusy true until IntegrateOutputs has dealt
        // with it.
        m_Finished[command.materialID].emplace_back(command.second, command.output);
        m_PendingOutputs.fetch_add(1, std::memory_order_acq_rel);
        break;
    case kSubstanceWaitGpuFence:
        // The wait takes place on the generation thread, so the main thread is not held up.
        // Without a device there is nothing to wait for, but the count must still drop or IsBusy
        // would stay true.
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->WaitOnCPUFence(command.second);
        m_PendingFences.fetch_sub(1, std::memory_order_acq_rel);
        break;
    case kSubstanceGenerationSkipped:
        // Ends a request that brought no outputs; those with outputs are counted down in
        // IntegrateOutputs.
        if (ProceduralMaterial* material = FindLiveProceduralMaterial(command.materialID))
            material->SetPendingGenerations(material->GetPendingGenerations() - 1);
        break;
    default:
        break;
    }
}

// The end of the copy's life: it is deleted whether or not its material still exists.
void SubstanceGenerationSystem::ApplyDataToMaterial(ProceduralMaterialData* data)
{
    if (ProceduralMaterial* material = FindLiveProceduralMaterial(data->m_MaterialInstanceID))
        material->ApplyData(*data);
    DestroyData(data);
}

void SubstanceGenerationSystem::EnableGeneration()
{
    PushRequest(SubstanceCommand{kSubstanceEnableGeneration});
}

bool SubstanceGenerationSystem::IsBusy() const
{
    // A pack asked for counts until the next update turns it into a request:
    // its material's copy may already wait on the thread for that request.
    return m_InFlight.load(std::memory_order_acquire) > 0 || m_PendingOutputs.load(std::memory_order_acquire) > 0 ||
           m_PendingFences.load(std::memory_order_acquire) > 0 || m_PackRequests.load(std::memory_order_acquire) > 0;
}

// One step of the main thread: pass on pack requests, carry out results, hand over a batch, serve
// a texture request, animate, then upload. Results come before the hand-over, so a generation they
// queue can leave in the same step if the thread is idle.
void SubstanceGenerationSystem::Update(bool dontAnimate)
{
    // Takes the count and resets it in one exchange. However many packs were asked for, one pack
    // command follows, and it lands behind the copies already queued for it, which must reach the
    // thread first.
    int32_t packs = m_PackRequests.load(std::memory_order_acquire);
    while (!m_PackRequests.compare_exchange_weak(packs, 0, std::memory_order_acq_rel))
    {
    }
    if (packs > 0)
        PushRequest(SubstanceCommand{kSubstancePackPending});

    int32_t unlocked = 0;
    // If the generation thread holds the lock, the results wait for the next update and this
    // thread carries on.
    if (m_ResultLock.compare_exchange_strong(unlocked, 1, std::memory_order_acquire))
    {
        // The results are taken out first: their handlers queue requests
        // and may post nothing back to the result queue.
        SubstanceCommandQueue results(kMemSubstance);
        std::swap(results, m_Results);
        UnlockResults();
        int32_t waiting = 1;
        if (m_Waiter.compare_exchange_strong(waiting, 0, std::memory_order_acq_rel))
            m_MainWake.Signal();
        ProcessCommands(results);
    }

    int32_t idle = 0;
    // Moves m_Busy from 0 to 1 and so claims m_Batch, which the thread left empty; the swap gives
    // m_Requests that empty queue. While the thread is busy, requests stay in m_Requests, where
    // QueueSubstance can still merge into them.
    if (!m_Requests.empty() && m_Busy.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
    {
        std::swap(m_Requests, m_Batch);
        m_Wake.Signal();
    }

    // Has to run even while the thread is busy, because the thread may be sleeping inside that
    // batch until its texture is decoded.
    DecodeTextureInput();

    if (!m_Waiting && !dontAnimate && IsGamePlaying())
    {
        const TimeManager* time = GetTimeManager();
        const float now = time != nullptr ? float(time->GetCurTime()) : 0.0f;
        for (size_t i = 0; i < m_Animated.size();)
        {
            ProceduralMaterial* material = FindLiveProceduralMaterial(m_Animated[i]);
            if (material == nullptr)
            {
                // The index stays put after an erase, since the next ID has moved into its place.
                m_Animated.erase(m_Animated.begin() + std::ptrdiff_t(i));
                continue;
            }
            material->UpdateAnimation(now);
            ++i;
        }
    }

    IntegrateOutputs();
}

// Uploads the outputs of at most 40 materials per call; with 100 waiting, three updates are
// needed. Each turn takes the first entry of the map and erases it at the end, so both ways out of
// the loop body must erase.
void SubstanceGenerationSystem::IntegrateOutputs()
{
    const size_t n = std::min<size_t>(m_Finished.size(), 40);
    for (size_t i = 0; i < n; ++i)
    {
        auto entry = m_Finished.begin();
        const int32_t materialID = entry->first;
        std::vector<std::pair<int32_t, SubstanceOutput>>& outputs = entry->second;
        ProceduralMaterial* material = FindLiveProceduralMaterial(materialID);
        if (material == nullptr)
        {
            // The material is gone, so its buffers have no user. The pending count drops by the
            // whole list at once, as the loop that lowers it one by one is not reached.
            for (auto& [textureID, output] : outputs)
                SubstanceSystem::OnFree(output.pixels);
            m_PendingOutputs.fetch_sub(int32_t(outputs.size()), std::memory_order_acq_rel);
            m_Finished.erase(entry);
            continue;
        }
        std::map<int32_t, SubstanceOutput> applied;
        for (auto& [textureID, output] : outputs)
        {
            ProceduralTexture* texture = dynamic_cast<ProceduralTexture*>(InstanceIDToObjectThreadSafe(textureID, 1));
            if (texture != nullptr)
            {
                texture->ApplyOutput(output);
                // Uploaded pixels stay alive in this map until all of the material's textures have
                // been given their outputs, and are freed together afterwards. When a texture
                // appears twice, the later buffer stays and the earlier one is freed now.
                SubstanceOutput& kept = applied[textureID];
                if (kept.pixels != nullptr && kept.pixels != output.pixels)
                    SubstanceSystem::OnFree(kept.pixels);
                kept = output;
            }
            else
                SubstanceSystem::OnFree(output.pixels);
            m_PendingOutputs.fetch_sub(1, std::memory_order_acq_rel);
        }
        if (material->HasFlag(kProceduralGenerating))
        {
            // Clearing the flag goes with lowering the handle's counter, so one integration does
            // not lower it twice.
            material->SetFlags(material->GetFlags() & ~uint32_t(kProceduralGenerating));
            if (SubstanceLinkedHandle* handle = material->GetData().GetLinkedHandle())
                handle->generating.fetch_sub(1, std::memory_order_acq_rel);
        }
        material->SetPendingGenerations(material->GetPendingGenerations() - 1);
        for (auto& [textureID, output] : applied)
            SubstanceSystem::OnFree(output.pixels);
        m_Finished.erase(entry);
    }
    // When the last pending output has been uploaded, a fence is inserted and the generation
    // thread is sent to wait on it. The fence count rises before the push, so IsBusy stays true
    // until that wait is over.
    if (n > 0 && m_PendingOutputs.load(std::memory_order_acquire) == 0)
    {
        m_PendingFences.fetch_add(1, std::memory_order_acq_rel);
        GfxDevice* device = GetUncheckedGfxDevice();
        SubstanceCommand fence{kSubstanceWaitGpuFence};
        fence.second = device != nullptr ? device->InsertCPUFence() : 0;
        PushRequest(fence);
    }
}

// On the main thread it drives Update itself, as results and texture requests would otherwise not
// be served. Another thread just polls and depends on the main thread to keep updating. m_Waiting
// keeps animation out of these updates.
void SubstanceGenerationSystem::WaitForAll()
{
    m_Waiting = true;
    while (IsBusy())
    {
        if (CurrentThreadIsMainThread())
            Update(false);
        ThreadSleep(0.001);
    }
    m_Waiting = false;
}

// Sends a material to the generation thread. With a render handle it queues a generation, or with
// release a command that shrinks the handle's memory; without one it asks for packing, after which
// the material comes back here through the apply-and-generate result. Commands carry a copy of the
// data, so the thread does not read the live material.
void SubstanceGenerationSystem::QueueSubstance(ProceduralMaterial& material, bool release)
{
    if (material.HasFlag(kProceduralFailed))
        return;
    if (material.HasFlag(kProceduralFrozen))
    {
        material.CheckFrozen("QueueSubstance");
        return;
    }
    SubstanceLinkedHandle* handle = material.GetData().GetLinkedHandle();
    if (handle != nullptr && handle->renderHandle != nullptr)
    {
        if (release)
        {
            ReleaseInputImages(handle);
            // One shrink per handle is enough in the waiting requests, even when several materials
            // share the handle. The search must precede the copy, which would otherwise have no
            // owner.
            for (const SubstanceCommand& command : m_Requests)
                if (command.kind == kSubstanceReleaseMemory && command.data->GetLinkedHandle() == handle)
                    return;
            ProceduralMaterialData* copy = CORVA_NEW(ProceduralMaterialData, kMemSubstance)();
            copy->CopyFromMaterial(material);
            SubstanceCommand command{kSubstanceReleaseMemory};
            command.data = copy;
            PushRequest(command);
            return;
        }
        // A generation of this material that has not been handed over yet takes the newest values
        // instead of being queued twice. Two asks then end in one result, so one pending
        // generation is taken back.
        for (SubstanceCommand& command : m_Requests)
            if (command.kind == kSubstanceGenerate && command.data->m_MaterialInstanceID == material.GetInstanceID())
            {
                command.data->CopyFromMaterial(material);
                material.SetPendingGenerations(material.GetPendingGenerations() - 1);
                return;
            }
        ProceduralMaterialData* copy = CORVA_NEW(ProceduralMaterialData, kMemSubstance)();
        copy->CopyFromMaterial(material);
        SubstanceCommand command{kSubstanceGenerate};
        command.data = copy;
        PushRequest(command);
        return;
    }
    const bool playing = IsGamePlaying();
    // Set before QueuePack copies the material, so that the copy carries it: PackPending reads the
    // flag from the copy to decide whether an on-request material generates after packing.
    if (playing && IsSubstanceOnRequestBehavior(material.GetLoadingBehavior()))
        material.SetFlags(material.GetFlags() | kProceduralGenerationRequested);
    if (QueuePack(material) && !(playing && material.GetLoadingBehavior() == kProceduralBakeAndDiscard))
        material.SetPendingGenerations(material.GetPendingGenerations() - 1);
}

// True means that a copy of this material already waits to be packed and the ask was merged into
// it. False covers the other cases: failed, already linked, or newly queued.
bool SubstanceGenerationSystem::QueuePack(ProceduralMaterial& material)
{
    if (material.HasFlag(kProceduralFailed))
        return false;
    const SubstanceLinkedHandle* handle = material.GetData().GetLinkedHandle();
    if (handle != nullptr && handle->renderHandle != nullptr)
        return false;
    for (const SubstanceCommand& command : m_Requests)
        if (command.kind == kSubstanceAddToPack && command.data->m_MaterialInstanceID == material.GetInstanceID())
            return true;
    ProceduralMaterialData* copy = CORVA_NEW(ProceduralMaterialData, kMemSubstance)();
    copy->m_LoadingBehavior = kProceduralGenerateAtLoad;
    copy->CopyFromMaterial(material);
    SubstanceCommand command{kSubstanceAddToPack};
    command.data = copy;
    PushRequest(command);
    // Update turns this count into a single pack command; until then IsBusy relies on it.
    m_PackRequests.fetch_add(1, std::memory_order_acq_rel);
    return false;
}

void SubstanceGenerationSystem::AddAnimated(ProceduralMaterial& material)
{
    if (!material.HasFlag(kProceduralAnimated))
        return;
    const int32_t id = material.GetInstanceID();
    // An ID must stay unique here, because Update animates a material once per entry and
    // RemoveAnimated erases one entry.
    if (std::find(m_Animated.begin(), m_Animated.end(), id) == m_Animated.end())
        m_Animated.push_back(id);
}

void SubstanceGenerationSystem::RemoveAnimated(int32_t materialInstanceID)
{
    const auto found = std::find(m_Animated.begin(), m_Animated.end(), materialInstanceID);
    if (found != m_Animated.end())
        m_Animated.erase(found);
}

// Returns a copy, so the caller can walk the set without holding the mutex while the generation
// thread registers more materials. An unknown handle gives an empty set.
std::set<int32_t> SubstanceGenerationSystem::GetHandleMaterials(SubstanceHandle* renderHandle)
{
    ScopedLock lock(m_HandleMaterialsMutex);
    const auto found = m_HandleMaterials.find(renderHandle);
    return found != m_HandleMaterials.end() ? found->second : std::set<int32_t>();
}

void SubstanceGenerationSystem::ForgetHandleMaterial(SubstanceLinkedHandle& handle, int32_t materialInstanceID)
{
    ScopedLock lock(m_HandleMaterialsMutex);
    const auto found = m_HandleMaterials.find(static_cast<SubstanceHandle*>(handle.renderHandle));
    if (found != m_HandleMaterials.end())
        found->second.erase(materialInstanceID);
}

// The decoded images belong to the materials, so those registered on this handle are visited one
// by one; IDs whose material is gone are passed over.
void SubstanceGenerationSystem::ReleaseInputImages(SubstanceLinkedHandle* handle)
{
    for (int32_t id : GetHandleMaterials(static_cast<SubstanceHandle*>(handle->renderHandle)))
        if (ProceduralMaterial* material = FindLiveProceduralMaterial(id))
            for (SubstanceInputImage& image : material->GetData().m_InputImages)
                image.FreeImages();
}

void SubstanceGenerationSystem::DestroyLinkedHandle(SubstanceLinkedHandle* handle)
{
    SubstanceHandle* renderHandle = static_cast<SubstanceHandle*>(handle->renderHandle);
    {
        // The scope ends the lock before the kit is called below.
        ScopedLock lock(m_HandleMaterialsMutex);
        m_HandleMaterials.erase(renderHandle);
    }
    SubstanceLinkedHandle* expected = handle;
    // Empties the active slot if this handle is in it and leaves another handle's entry alone, so
    // SetActiveHandle does not later pick up a deleted pointer from there.
    m_ActiveHandle.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    if (renderHandle != nullptr)
        ReleaseKitHandle(renderHandle);
    // Linked data marked as owned by the package is left alone, as the package record frees its
    // own.
    if (!handle->ownedByPackage && handle->linkedData != nullptr)
        CORVA_FREE(kMemSubstance, handle->linkedData);
    CORVA_DELETE(handle, kMemSubstance);
}

void SubstanceGenerationSystem::ReleaseKitHandle(SubstanceHandle* renderHandle)
{
    // While a batch is running, the main thread queues the release instead, so that the kit call
    // is made on the generation thread after that batch. In the other cases it is made right here.
    // The busy test needs no lock, because Update on the main thread is what sets m_Busy.
    if (CurrentThreadIsMainThread() && m_Busy.load(std::memory_order_acquire) > 0)
    {
        SubstanceCommand command{kSubstanceReleaseKitHandle};
        command.renderHandle = renderHandle;
        PushRequest(command);
        return;
    }
    substanceHandleRelease(renderHandle);
}

// Makes the handle the one with a working budget. The previous one is taken out of the slot and,
// if it wraps a different render handle, cut to its release budget before the new one gets its
// share. The slot is null in between.
void SubstanceGenerationSystem::SetActiveHandle(SubstanceLinkedHandle* handle)
{
    SubstanceLinkedHandle* previous = m_ActiveHandle.load(std::memory_order_acquire);
    while (!m_ActiveHandle.compare_exchange_weak(previous, nullptr, std::memory_order_acq_rel))
    {
    }
    if (previous != nullptr && previous->renderHandle != handle->renderHandle)
        SetMemoryBudget(previous, false, false);
    SetMemoryBudget(handle, true, false);
    SubstanceLinkedHandle* none = nullptr;
    // A failed exchange writes the current value into none, which must be null again for the next
    // try.
    while (!m_ActiveHandle.compare_exchange_weak(none, handle, std::memory_order_acq_rel))
        none = nullptr;
}

// Mode 1 uses the first processor, mode 2 the first half, other modes mark all 32 entries as used.
// With 6 processors in mode 2, entries 0 to 2 are used and 3 to 31 are not. The lower bounds of 1
// keep one processor in use for a count of 0 or 1.
void SubstanceGenerationSystem::FillProcessorUse(int32_t mode, int32_t processorCount, uint8_t use[32])
{
    const int32_t count = std::max(processorCount, 1);
    const int32_t half = std::max(count / 2, 1);
    for (int32_t i = 0; i < 32; ++i)
    {
        const bool skip = (mode == 1 && i > 0) || (mode == 2 && i >= half);
        use[i] = skip ? Substance_Resource_DoNotUse : Substance_Resource_FullUse;
    }
}

// Picks the budget from the table by the handle's use counter when working, or by its release
// index when not. A use counter of 1 gives 128 MiB and one outside 0 to 3 falls back to 64 MiB; a
// release index outside the table gives 1 byte.
void SubstanceGenerationSystem::SetMemoryBudget(SubstanceLinkedHandle* handle, bool working, bool grow)
{
    SubstanceHardwareResources resources{};
    FillProcessorUse(m_ProcessorUsage, CorvaGetProcessorCount(), resources.cpusUse);
    if (working)
    {
        if (grow)
            ++handle->useCounter;
        resources.systemMemoryBudget =
            handle->useCounter >= 0 && handle->useCounter < 4 ? kSubstanceBudgets[handle->useCounter] : 64ull << 20;
    }
    else
        resources.systemMemoryBudget =
            handle->releaseIndex >= 0 && handle->releaseIndex < 4 ? kSubstanceBudgets[handle->releaseIndex] : 1;
    SubstanceHandle* renderHandle = static_cast<SubstanceHandle*>(handle->renderHandle);
    if (substanceHandleSetEngineResources(renderHandle, &resources) != 0)
        LogReport(kLogModeError, "Failed to set substance memory budget");
    // This start runs whatever is pushed on the handle at that moment, which is why Generate sets
    // the active handle before it pushes inputs or outputs.
    if (!grow && substanceHandleStart(renderHandle, kSubstanceStartSynchronous) != 0)
        LogReport(kLogModeError, "Failed to update substance memory budget");
}

void SubstanceGenerationSystem::ReleaseData(ProceduralMaterialData* data)
{
    // The copy is what leads to the handle here, so it is deleted after the budget has been
    // lowered.
    if (SubstanceLinkedHandle* handle = data->GetLinkedHandle(); handle != nullptr && handle->renderHandle != nullptr)
        SetMemoryBudget(handle, false, false);
    DestroyData(data);
}

// Links the collected copies in one go and sends each back as a result, which takes over its
// ownership. The lock is held over the whole group, so Update finds either none of it or all of
// it.
void SubstanceGenerationSystem::PackPending()
{
    if (m_PendingPack.empty())
        return;
    PackSubstances(m_PendingPack);
    LockResults();
    bool generates = false;
    for (ProceduralMaterialData* data : m_PendingPack)
    {
        const bool onRequest = IsSubstanceOnRequestBehavior(data->m_LoadingBehavior);
        SubstanceCommand command{kSubstanceApplyData};
        command.data = data;
        // A failed material gets its data back and nothing more. While the game plays, so does an
        // on-request material without the requested flag; with the flag, or outside play, it is
        // applied and then generated.
        if (!((data->m_Flags & kProceduralFailed) != 0 ||
              ((data->m_Flags & kProceduralGenerationRequested) == 0 && IsGamePlaying() && onRequest)))
        {
            command.kind = kSubstanceApplyAndGenerate;
            generates = generates || !onRequest;
        }
        PushResultLocked(command);
    }
    if (generates)
    {
        // Pushed behind the group, so its handler runs after the materials above have queued their
        // generations, and the memory release it queues lands behind them. On-request materials
        // alone do not cause it.
        SubstanceCommand command{kSubstanceReleaseInputImages};
        command.materialID = m_PendingPack.back()->m_MaterialInstanceID;
        PushResultLocked(command);
    }
    UnlockResults();
    m_PendingPack.clear();
}

// Runs one generation and posts its outcome. Before generation is enabled the copy is dropped and
// a skip posted, so that the material's pending count still comes down.
void SubstanceGenerationSystem::GenerateCommand(ProceduralMaterialData* data)
{
    if (m_Enabled.load(std::memory_order_acquire) <= 0)
    {
        SubstanceCommand skipped{kSubstanceGenerationSkipped};
        skipped.materialID = data->m_MaterialInstanceID;
        PostResult(skipped);
        DestroyData(data);
        return;
    }
    m_CurrentData = data;
    m_CurrentOutputs.clear();
    const bool generated = data->Generate(*this, m_CurrentOutputs);
    LockResults();
    const int32_t id = data->m_MaterialInstanceID;
    // The data goes ahead of the outputs, so the material has its new state before its textures
    // are uploaded.
    SubstanceCommand apply{kSubstanceApplyData};
    apply.data = data;
    PushResultLocked(apply);
    // A generation that delivered nothing (a failed start, a failed
    // material) has nothing to integrate: its request ends here, or the
    // material would count it as pending for ever.
    if (generated && !m_CurrentOutputs.empty())
        for (const auto& [textureID, output] : m_CurrentOutputs)
        {
            SubstanceCommand ready{kSubstanceOutputReady};
            ready.materialID = id;
            ready.second = textureID;
            ready.output = output;
            PushResultLocked(ready);
        }
    else
    {
        SubstanceCommand skipped{kSubstanceGenerationSkipped};
        skipped.materialID = id;
        PushResultLocked(skipped);
        for (auto& [textureID, output] : m_CurrentOutputs)
            SubstanceSystem::OnFree(output.pixels);
    }
    UnlockResults();
    // Forgets the pointers without freeing them: the buffers have either moved into the results or
    // been freed just above.
    m_CurrentOutputs.clear();
    m_CurrentData = nullptr;
}

// Called on the generation thread, which cannot read textures itself. The three plain fields are
// written before the release store, so the main thread sees them once it sees the flag. Blocking
// until the signal leaves room for one request at a time and keeps the target alive.
void SubstanceGenerationSystem::RequestTextureInput(int32_t materialID, int32_t textureID, Image* target)
{
    m_TextureRequestMaterial = materialID;
    m_TextureRequestTexture = textureID;
    m_TextureRequestImage = target;
    m_TextureRequest.store(1, std::memory_order_release);
    m_MainWake.Wait();
}

// The main thread's half of RequestTextureInput; returns at once if no request is waiting. Taking
// the flag from 1 to 0 makes sure that a request is served once and that its fields are visible
// here.
void SubstanceGenerationSystem::DecodeTextureInput()
{
    int32_t expected = 1;
    if (!m_TextureRequest.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        return;
    Image& image = *m_TextureRequestImage;
    const ColorRGBA32 red(255, 0, 0, 255);
    Texture* texture = dynamic_cast<Texture*>(ResolveInstanceID(m_TextureRequestTexture));
    if (texture != nullptr)
    {
        // Reformatted first, so the extraction has an RGBA32 target of the texture's own size to
        // write into.
        image.ReformatImage(texture->GetDataWidth(), texture->GetDataHeight(), kTexFormatRGBA32);
        if (texture->ExtractImage(image, 0, 0, 0))
        {
            // Usage mode 3: a packed normal map.
            if (texture->GetLightmapFormat() == 3)
                UnpackNormalMapToRGB(image);
            // The flip comes after unpacking and is done only for extracted pixels; the red fill
            // looks the same either way up.
            image.FlipImageY();
        }
        else
        {
            Object* material = InstanceIDToObjectThreadSafe(m_TextureRequestMaterial, 1);
            const char* name = material != nullptr ? material->GetName() : "";
            const Texture2D* texture2D = dynamic_cast<const Texture2D*>(texture);
            if (texture2D != nullptr && texture2D->GetTextureData() == nullptr)
                LogReportFormat(
                    kLogModeError, texture->GetInstanceID(),
                    "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport", name);
            else
                LogReportFormat(kLogModeError, texture->GetInstanceID(),
                                "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you "
                                "should switch it to RAW, then reimport the material",
                                name);
            // Solid red stands in for a texture that could not be read, so the generation goes on
            // with an image that is easy to notice.
            image.ClearImage(red);
        }
    }
    else
        image.ClearImage(red);
    // Reached on success and failure alike, since the generation thread sleeps until this signal
    // comes.
    m_MainWake.Signal();
}

namespace
{
SubstanceGenerationSystem* s_SubstanceGenerationSystem = nullptr;
LoadingGraphicsServices s_SubstanceLoadingServices;
const LoadingGraphicsServices* s_SubstancePreviousLoadingServices = nullptr;

void SubstanceFramePhase()
{
    if (s_SubstanceGenerationSystem != nullptr)
        s_SubstanceGenerationSystem->Update(false);
}

bool SubstanceSystemExistsForLoading()
{
    return s_SubstanceGenerationSystem != nullptr;
}

bool SubstanceBusyForLoading()
{
    return s_SubstanceGenerationSystem != nullptr && s_SubstanceGenerationSystem->IsBusy();
}

// Passes true for dontAnimate, so updates made while loading move work along without advancing
// animated materials. The bool parameter is ignored.
void SubstanceUpdateForLoading(bool)
{
    if (s_SubstanceGenerationSystem != nullptr)
        s_SubstanceGenerationSystem->Update(true);
}

void SubstanceWaitForAllForLoading()
{
    if (s_SubstanceGenerationSystem != nullptr)
        s_SubstanceGenerationSystem->WaitForAll();
}
} // namespace

SubstanceGenerationSystem* GetSubstanceGenerationSystem()
{
    return s_SubstanceGenerationSystem;
}

void InitializeSubstanceSystem()
{
    if (s_SubstanceGenerationSystem != nullptr)
        return;
    s_SubstanceGenerationSystem = CORVA_NEW(SubstanceGenerationSystem, kMemSubstance)();
    SetSubstanceSystem(s_SubstanceGenerationSystem);
    GetPlayerLoopTable().slots[kPlayerLoopSlotProceduralMaterials] = &SubstanceFramePhase;
    // The current table is remembered for cleanup and copied, then the four procedural entries are
    // replaced in the copy. Other services therefore keep working as they were at this moment. The
    // copy is static because its address is what gets registered.
    s_SubstancePreviousLoadingServices = &GetLoadingGraphicsServices();
    s_SubstanceLoadingServices = *s_SubstancePreviousLoadingServices;
    s_SubstanceLoadingServices.proceduralSystemExists = &SubstanceSystemExistsForLoading;
    s_SubstanceLoadingServices.proceduralHasWorkQueued = &SubstanceBusyForLoading;
    s_SubstanceLoadingServices.proceduralUpdateQueue = &SubstanceUpdateForLoading;
    s_SubstanceLoadingServices.proceduralWaitForAll = &SubstanceWaitForAllForLoading;
    SetLoadingGraphicsServices(&s_SubstanceLoadingServices);
}

// Generation stays off after initialization until this is called; generate requests handled before
// then end as skipped.
void StartSubstanceGeneration()
{
    if (s_SubstanceGenerationSystem != nullptr)
        s_SubstanceGenerationSystem->EnableGeneration();
}

// Takes back a hook only if it is still this system's, so one installed later by others is left
// alone. The hooks go before the delete, whose destructor waits for the remaining work.
void CleanupSubstanceSystem()
{
    if (s_SubstanceGenerationSystem == nullptr)
        return;
    PlayerLoopFunction& slot = GetPlayerLoopTable().slots[kPlayerLoopSlotProceduralMaterials];
    if (slot == &SubstanceFramePhase)
        slot = nullptr;
    if (&GetLoadingGraphicsServices() == &s_SubstanceLoadingServices)
        SetLoadingGraphicsServices(s_SubstancePreviousLoadingServices);
    if (GetSubstanceSystem() == s_SubstanceGenerationSystem)
        SetSubstanceSystem(nullptr);
    CORVA_DELETE(s_SubstanceGenerationSystem, kMemSubstance);
    s_SubstanceGenerationSystem = nullptr;
}
