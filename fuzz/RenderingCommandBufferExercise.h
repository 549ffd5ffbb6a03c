#pragma once

#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Outside bytes as a command buffer's stream (after a first byte that is
// its draw-node count), run against the recording device. Whatever the
// bytes, the run ends with the device's depth bias and matrices and the
// pass context's flag as they were, and after the buffer's release no
// temporary texture is left in use. The recording side is trusted with
// native pointers (callbacks, user data, compute buffers): those fields are
// cleared before the run, and the device here never calls a plug-in.
namespace commandbufferfuzz
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// Records the plug-in events instead of calling their callbacks.
class PluginSafeDevice : public RecordingGfxDevice
{
public:
    void InsertCustomMarkerCallbackAndData(RenderEventAndDataFunc, int eventID, void*, size_t) override
    {
        Record("InsertCustomMarkerCallbackAndData", eventID);
    }
    void InsertCustomMarkerCallback(RenderEventAndDataFunc, void*) override { Record("InsertCustomMarkerCallback"); }
};

inline void SetSmallCaps()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 64;
    caps.npotRT = 1;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        caps.supportsRenderTextureFormat[i] = true;
}

// The fuzzer's: the device with small render-texture limits, the surface map
// and the pool, made once.
inline void StartEnvironment()
{
    static const bool started = []
    {
        static PluginSafeDevice device;
        device.recording = false;
        SetGfxDevice(&device);
        SetSmallCaps();
        RenderTexture::InitializeSurfaceOwnerMap();
        if (GetRenderTextureManagerPointer() == nullptr)
            CreateRenderTextureManager();
        return true;
    }();
    (void)started;
}

// Zeroes the native pointers of the commands that carry them.
inline void ClearPointerFields(dynamic_array<uint8_t>& stream)
{
    size_t offset = 0;
    int32_t kind = -1;
    while (true)
    {
        const size_t length = RenderingCommandBuffer::GetCommandSize(stream.data(), stream.size(), offset, kind);
        if (length == 0)
            return;
        const size_t pointers = RenderingCommandBuffer::PointerFieldOffset(offset);
        const auto clear = [&](size_t at) { std::memset(stream.data() + at, 0, sizeof(void*)); };
        switch (kind)
        {
        case kRenderCommandCopyCounterValue:
            clear(pointers);
            clear(pointers + 8);
            break;
        case kRenderCommandIssuePluginEvent:
        case kRenderCommandIssuePluginCustomBlit:
            clear(pointers);
            break;
        case kRenderCommandIssuePluginEventAndData:
            clear(pointers);
            clear(pointers + 16);
            break;
        default:
            break;
        }
        offset = (offset + length + 3) & ~size_t(3);
    }
}

// With a PluginSafeDevice current and a pool (StartEnvironment, or a test's own).
inline void ExerciseCommandStream(const uint8_t* data, size_t size)
{
    GfxDevice& device = *GetGfxDevice();
    RenderTextureManager& pool = GetRenderTextureManager();
    const size_t inUse = pool.GetInUseCount();

    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer, "fuzzed");
    if (size > 0)
    {
        buffer->SetDrawNodeCount(data[0]);
        buffer->GetStream().assign(data + 1, data + size);
    }
    ClearPointerFields(buffer->GetStream());
    ShaderPropertySheet* block = CORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    buffer->AddPropertyBlock(block);
    block->Release();

    float bias = 0.0f, slope = 0.0f;
    device.GetGlobalDepthBias(&bias, &slope);
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    ShaderPropertySheet globals(kMemShader);
    ShaderPassContext context;
    context.properties = &globals;
    {
        RenderNodeQueue queue(kMemRenderer);
        buffer->Execute(context, queue);
        buffer->Execute(context, queue);
        Check(queue.GetCount() <= 2 * int32_t(size + buffer->GetDrawNodeCount()));
    }
    float afterBias = 1.0f, afterSlope = 1.0f;
    device.GetGlobalDepthBias(&afterBias, &afterSlope);
    Check(std::memcmp(&bias, &afterBias, sizeof(float)) == 0 && std::memcmp(&slope, &afterSlope, sizeof(float)) == 0);
    Check(std::memcmp(view.GetPtr(), device.GetViewMatrix().GetPtr(), 64) == 0);
    Check(std::memcmp(projection.GetPtr(), device.GetProjectionMatrix().GetPtr(), 64) == 0);
    Check(context.insideCommandBuffer == 0);
    buffer->ReleaseTemporaries();
    Check(pool.GetInUseCount() == inUse);
    buffer->Release();
    RenderTexture::SetActive(nullptr);
    // The pool keeps what was released: drop it so that inputs stay apart.
    pool.GarbageCollect(-1);
}
} // namespace commandbufferfuzz
