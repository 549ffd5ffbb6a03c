#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <atomic>
#include <cstdint>

class GfxDevice;
class ShaderPropertySheet;

// A recorded run of render-thread commands, ending with the end-of-list
// command, that the client replays with one command. The values the commands
// took from shader properties are patches: each replay puts the values of
// the moment of the call in their place. Counted: the creator holds one
// reference and every replay in flight one more; the last release destroys
// the list on whichever thread it happens.
class ThreadedDisplayList
{
public:
    // Value sizes of the five patch kinds in the recorded bytes.
    static constexpr uint32_t kPatchValueSizes[kShaderParamKindCount] = {4, 16, 64, 12, 4};

    // Copies the bytes, the patches and the stage flags; one reference.
    ThreadedDisplayList(MemLabel label, const void* bytes, uint32_t size, const GfxPatchInfo& patches, bool stagesValid,
                        const uint8_t (&stages)[kShaderStageCount], int32_t recordedStateValue);
    virtual ~ThreadedDisplayList();
    ThreadedDisplayList(const ThreadedDisplayList&) = delete;
    ThreadedDisplayList& operator=(const ThreadedDisplayList&) = delete;

    // Replays the list on the global device, a GfxDeviceClient, with the
    // values of the sheet (the global properties the patches were taken
    // from): through the command stream while the client serializes, else
    // at once on this thread.
    virtual void Call(const ShaderPropertySheet* properties);

    void AddReference() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // The last one destroys the list and frees it with its label.
    void Release();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    // The five patch blocks of a replay, kind by kind, patch by patch.
    uint32_t GetPatchBlocksSize() const { return m_PatchBlocksSize; }
    // Evaluates every patch from the sheet and the device's built-in tables
    // into out (GetPatchBlocksSize bytes).
    void EvaluatePatches(const ShaderPropertySheet* properties, const GfxDevice& device, uint8_t* out) const;
    // Puts evaluated blocks in place in the recorded bytes.
    void ApplyPatches(const uint8_t* blocks);

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    uint32_t GetSize() const { return uint32_t(m_Bytes.size()); }
    const dynamic_array<GfxPatch>& GetPatches(ShaderParamKind kind) const { return m_Patches[kind]; }
    uint32_t GetValueTotal(ShaderParamKind kind) const { return m_ValueTotals[kind]; }
    bool HasStageFlags() const { return m_StagesValid; }
    const uint8_t* GetStageFlags() const { return m_Stages; }
    int32_t GetRecordedStateValue() const { return m_RecordedStateValue; }

    // Lists that the recording replayed: each holds a reference that this
    // list keeps until it is destroyed, since every replay of this list
    // replays them too.
    void KeepCalledLists(dynamic_array<ThreadedDisplayList*>& lists);

private:
    MemLabel m_Label;
    std::atomic<int32_t> m_References;
    dynamic_array<uint8_t> m_Bytes;
    dynamic_array<GfxPatch> m_Patches[kShaderParamKindCount];
    uint32_t m_ValueTotals[3] = {0, 0, 0};
    uint32_t m_PatchBlocksSize = 0;
    bool m_StagesValid = false;
    uint8_t m_Stages[kShaderStageCount] = {};
    int32_t m_RecordedStateValue = 0;
    dynamic_array<ThreadedDisplayList*> m_CalledLists;
};
