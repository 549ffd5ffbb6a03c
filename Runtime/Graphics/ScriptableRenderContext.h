#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Allocator/BlockPageAllocator.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

class CameraCullingResult;
class RenderTexture;

// What a managed render pipeline fills with the work of one call: made on
// the stack of the render entry and destroyed when the call returns, with
// everything it acquired (culling results, temporary render textures).
class ScriptableRenderContext
{
public:
    // The command writer's first block.
    static constexpr uint32_t kFirstBlockSize = 0x8000;
    static constexpr size_t kReservedEntries = 128;

    struct Entry
    {
        uint8_t bytes[16];
    };
    static_assert(sizeof(Entry) == 16);

    ScriptableRenderContext();
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // The single camera's render function and value the entry was given.
    void SetRenderCallback(Camera::PerformRenderFunction* callback, void* userData)
    {
        m_RenderCallback = callback;
        m_RenderUserData = userData;
    }
    Camera::PerformRenderFunction* GetRenderCallback() const { return m_RenderCallback; }
    void* GetRenderUserData() const { return m_RenderUserData; }

    // Owned from here on: released or destroyed with the context.
    void AddTemporaryRenderTexture(RenderTexture* texture) { m_TemporaryTextures.push_back(texture); }
    void AddCullingResult(CameraCullingResult* result) { m_CullingResults.push_back(result); }
    size_t GetTemporaryRenderTextureCount() const { return m_TemporaryTextures.size(); }
    size_t GetCullingResultCount() const { return m_CullingResults.size(); }
    const dynamic_array<Entry>& GetEntries() const { return m_Entries; }

private:
    BlockPageAllocator m_Pages;
    PagedBuffer m_Commands;
    dynamic_array<Entry> m_Entries;
    dynamic_array<RenderTexture*> m_TemporaryTextures;
    Camera::PerformRenderFunction* m_RenderCallback = nullptr;
    void* m_RenderUserData = nullptr;
    dynamic_array<uint8_t> m_ScratchA;
    dynamic_array<uint8_t> m_ScratchB;
    dynamic_array<CameraCullingResult*> m_CullingResults;
};

// Hands the cameras to the managed pipeline through
// RenderPipelineManager.DoRenderLoop_Internal (the pipeline object, an array
// of the cameras' wrappers, the context's address); nothing without a
// scripting manager. Every camera's intermediate renderers are cleared and
// the context destroyed afterwards, also when the pipeline raised.
void RenderScriptableRenderPipeline(Camera* const* cameras, size_t count, Camera::PerformRenderFunction* callback,
                                    void* userData);
