#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class RenderNodeQueue;
class RenderTexture;
class ShaderPropertySheet;
class SharedMaterialData;
struct ShaderPassContext;

// The commands of a command buffer's stream, by their kind word.
enum RenderCommandKind : int32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandDrawMeshInstancedIndirect = 5,
    kRenderCommandSetComputeParamData = 6,
    kRenderCommandSetComputeTextureParam = 7,
    kRenderCommandSetComputeBufferParam = 8,
    kRenderCommandDispatchCompute = 9,
    kRenderCommandCopyCounterValue = 10,
    kRenderCommandSetRenderTarget = 11,
    kRenderCommandSetRenderTargetMultiple = 12,
    kRenderCommandSetViewport = 13,
    kRenderCommandCopyTexture = 14,
    kRenderCommandBlit = 15,
    kRenderCommandClearRenderTarget = 16,
    kRenderCommandGetTemporaryRT = 17,
    kRenderCommandReleaseTemporaryRT = 18,
    kRenderCommandSetGlobalFloat = 19,
    kRenderCommandSetGlobalVector = 20,
    kRenderCommandSetGlobalMatrix = 21,
    kRenderCommandSetGlobalTexture = 22,
    kRenderCommandSetGlobalBuffer = 23,
    kRenderCommandSetGlobalFloatArray = 24,
    kRenderCommandSetGlobalVectorArray = 25,
    kRenderCommandSetGlobalMatrixArray = 26,
    kRenderCommandSetShaderKeyword = 27,
    kRenderCommandSetViewProjectionMatrices = 28,
    kRenderCommandSetGlobalDepthBias = 29,
    kRenderCommandSetShadowSamplingMode = 30,
    kRenderCommandIssuePluginEvent = 31,
    kRenderCommandMarkerA = 32,
    kRenderCommandMarkerB = 33,
    kRenderCommandIssuePluginEventAndData = 34,
    kRenderCommandIssuePluginCustomBlit = 35,
    // The "previous command" of a stream's first command.
    kRenderCommandKindCount = 36,
};

// The built-in render-target types an identifier may name; 0, negative and
// 20 and above name a temporary texture by its property name.
enum BuiltinRenderTextureType : int32_t
{
    kBuiltinRTCurrentActive = 1,
    kBuiltinRTCameraTarget = 2,
    kBuiltinRTDepth = 3,
    kBuiltinRTDepthNormals = 4,
    kBuiltinRTTypeCount = 20,
};

// The native callbacks of the plug-in commands: an event; an event with a
// user-data pointer (also the custom blit, whose data is its block).
typedef void (*PluginRenderEventFunc)(int32_t eventID);
typedef void (*PluginRenderEventAndDataFunc)(int32_t eventID, void* data);

// The 32-byte block a custom blit's callback receives as its data.
struct PluginCustomBlitBlock
{
    uint32_t sourceTextureID;
    uint32_t unused0;
    struct RenderSurface* destination;
    uint32_t commandID;
    uint32_t commandParameter;
    uint32_t commandFlags;
    uint32_t unused1;
};
static_assert(sizeof(PluginCustomBlitBlock) == 32);

// A recorded list of rendering commands kept as one byte stream: commands
// start at 4-byte boundaries with their kind word, 64-bit fields at the
// next 8-byte boundary after the kind. Shared by count: each event list
// that holds it owns a reference. What one camera render's executions
// acquire (temporary textures, material data) stays until
// ReleaseTemporaries.
class RenderingCommandBuffer
{
public:
    // Count 1.
    static RenderingCommandBuffer* Create(MemLabel label, const char* name);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that reaches 0 destroys the buffer.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // A new buffer (count 1) with the name, stream, draw-node count and
    // property blocks (each referenced again); it carries no temporaries and
    // no acquired material data, so each is released exactly once.
    RenderingCommandBuffer* Clone() const;

    // Runs the stream inside the current rendering state; the device state
    // that commands change is put back afterwards, also after a command that
    // stops the run.
    void Execute(ShaderPassContext& context, RenderNodeQueue& queue);
    // Returns the temporary textures to the pool and drops the acquired
    // material data.
    void ReleaseTemporaries();
    // Empties the stream and drops the property blocks.
    void Clear();

    // The recording side: the stream, the number of its draw commands that
    // take a render node, and the property blocks they name by index.
    dynamic_array<uint8_t>& GetStream() { return m_Stream; }
    const dynamic_array<uint8_t>& GetStream() const { return m_Stream; }
    uint32_t GetDrawNodeCount() const { return m_DrawNodeCount; }
    void SetDrawNodeCount(uint32_t count) { m_DrawNodeCount = count; }
    // Takes a reference; the block's index.
    int32_t AddPropertyBlock(ShaderPropertySheet* block);
    size_t GetPropertyBlockCount() const { return m_PropertyBlocks.size(); }

    const core::string& GetName() const { return m_Name; }
    MemLabel GetMemLabel() const { return m_Label; }

    struct TempRTPair
    {
        int32_t name;
        RenderTexture* texture;
    };
    // The first pair of the active list with that name; null when none, and
    // an error every time while the buffer is not executing.
    TempRTPair* FindTempRTPair(int32_t name);
    // A built-in type's texture or a temporary one by name; false (with a
    // warning once per text) when it cannot be found. out is left alone for
    // a temporary name of -1, which succeeds.
    bool FindRT(int32_t type, int32_t name, const char* operation, RenderTexture*& out);

    size_t GetTemporaryCount() const { return m_TempRTs.size(); }
    const TempRTPair* GetTemporaries() const { return m_TempRTs.data(); }
    size_t GetAcquiredMaterialCount() const { return m_AcquiredMaterials.size(); }
    bool IsExecutionSetUp() const { return m_ActiveTempRTs != nullptr; }

    // The size of the command at offset of a stream of the given size,
    // with its kind; 0 when the kind is unknown or the command runs past
    // the stream or is otherwise corrupt.
    static size_t GetCommandSize(const uint8_t* stream, size_t size, size_t offset, int32_t& kind);
    // The next 8-byte boundary after the kind of a command at offset.
    static size_t PointerFieldOffset(size_t offset) { return (offset + 4 + 7) & ~size_t(7); }
    // Whether a kind draws through a render node (0, 1, 4 and 5).
    static bool TakesRenderNode(int32_t kind);

private:
    class Executor;
    friend class Executor;

    RenderingCommandBuffer(MemLabel label, const char* name);
    ~RenderingCommandBuffer();
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void FillBuiltinTable();

    MemLabel m_Label;
    std::atomic<int32_t> m_RefCount;
    dynamic_array<uint8_t> m_Stream;
    uint32_t m_DrawNodeCount;
    dynamic_array<ShaderPropertySheet*> m_PropertyBlocks;
    dynamic_array<SharedMaterialData*> m_AcquiredMaterials;
    RenderTexture* m_BuiltinTextures[kBuiltinRTTypeCount];
    dynamic_array<TempRTPair> m_TempRTs;
    dynamic_array<TempRTPair>* m_ActiveTempRTs;
    core::string m_Name;
};

// The transform type of a world matrix at tolerance 1e-5: 0 without scale,
// 1 for uniform scale, 2 otherwise.
int32_t ComputeCommandTransformType(const struct Matrix4x4f& matrix);
