#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/HandleAllocator.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/MathKernels.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Types of the layers above the device that cross its interface by pointer.
class ChannelInfoArray;
class DynamicVBO;
class GpuProgram;
class GpuProgramParameters;
class ImageReference;
class ShaderPropertySheet;
class VertexDeclaration;
struct AsyncUploadRequest;
struct GpuProgramCreationRecord;
struct SharedDataBlock;
struct SharedMeshData;
class SharedTextureData;
struct SharedGfxObject;
struct ShaderPassContext;
struct VertexBufferData;
namespace Tintwork
{
class SubProgram;
}

// Built-in shader parameter values that the device keeps, in the orders of the
// built-in name tables.
constexpr int kBuiltinVectorCount = 113;
constexpr int kBuiltinMatrixCount = 19;
constexpr int kBuiltinTextureCount = 23;
constexpr int kBuiltinVectorLightPosition0 = 8;
constexpr int kBuiltinLightCount = 8;
// Its first component is the projection sign.
constexpr int kBuiltinVectorProjectionParams = 38;
// The device keeps its own transforms in the first four built-in matrices.
constexpr int kBuiltinMatrixDeviceProjection = 0;
constexpr int kBuiltinMatrixView = 1;
constexpr int kBuiltinMatrixInverseView = 2;
constexpr int kBuiltinMatrixViewProjection = 3;
// "corva_GUIClipTextureMatrix", which the immediate-mode GUI sets.
constexpr int kBuiltinMatrixGUIClipTexture = 14;

struct BuiltinTextureSlot
{
    int32_t fields[5];
};

// Bytes of the cached render state that the devices keep for themselves.
constexpr size_t kDeviceKeptStateBytes = 115;

// The cached render state: one contiguous plain region that SaveRenderState
// and RestoreRenderState copy as it stands, the devices' own bytes included.
// Its vectors and matrices sit on 16-byte boundaries, where the products
// read and write them.
struct alignas(16) GfxCachedRenderState
{
    uint8_t builtinParamsChanged;
    uint8_t padding0[15];
    Vector4f builtinVectors[kBuiltinVectorCount];
    Matrix4x4f builtinMatrices[kBuiltinMatrixCount];
    BuiltinTextureSlot builtinTextures[kBuiltinTextureCount];
    uint8_t padding3[4];
    Matrix4x4f worldMatrix;
    // The projection as the caller gave it.
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldViewMatrix;
    uint8_t worldViewDirty;
    uint8_t insideFrame;
    uint8_t padding1[2];
    // Of the bound targets, as SetRenderTargets stored them.
    int32_t activeCubemapFace;
    int32_t activeMipLevel;
    int32_t activeDepthSlice;
    int32_t deviceFields[3];
    uint8_t invertProjectionMatrix;
    uint8_t userBackfaceMode;
    uint8_t padding2[2];
    int32_t forceCullMode;
    float globalDepthBias;
    float globalSlopeDepthBias;
    uint8_t deviceBytes[kDeviceKeptStateBytes];
    // Tells the devices to apply the raster state again at the next draw; the
    // region's last byte.
    uint8_t rasterStateDirty;
};
static_assert(std::is_trivially_copyable_v<GfxCachedRenderState> && std::is_standard_layout_v<GfxCachedRenderState>);
static_assert(offsetof(GfxCachedRenderState, builtinVectors) == 16);
static_assert(offsetof(GfxCachedRenderState, builtinMatrices) == 1824);
static_assert(offsetof(GfxCachedRenderState, worldMatrix) == 3504);
static_assert(offsetof(GfxCachedRenderState, deviceBytes) == 3740);
static_assert(offsetof(GfxCachedRenderState, rasterStateDirty) == sizeof(GfxCachedRenderState) - 1);
static_assert(sizeof(GfxCachedRenderState) == 3856);

// Bits of the matrix change flags: the devices push the matching built-in
// matrices before the next draw and clear them.
constexpr uint32_t kViewMatrixChanged = 1u << 0;
constexpr uint32_t kProjectionMatrixChanged = 1u << 1;

// Flags of ReloadGfxResources, handled in the order 2, 1, 0.
constexpr uint32_t kGfxReloadRenderTextures = 1u << 0;
constexpr uint32_t kGfxReloadShaders = 1u << 1;
constexpr uint32_t kGfxReloadTextures = 1u << 2;

// The kinds of default vertex streams: stand-ins for channels that a mesh
// lacks and a shader reads.
enum DefaultVertexStreamKind
{
    // 0xFFFFFFFF then 0: a missing colour.
    kDefaultStreamColor = 0,
    // 0x00FF0000 then 0x000000FF: missing normals and tangents.
    kDefaultStreamNormalTangentBytes = 1,
    // Floats 0, 0, -1 and 1, 0, 0, -1: a normal and a tangent.
    kDefaultStreamNormalTangentFloats = 2,
    kDefaultStreamKindCount = 3,
};

struct GfxDefaultVertexStream
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

class GfxDevice;

// The vertices of an immediate-mode batch as they are collected.
struct ImmediateModeState;
ImmediateModeState* CreateImmediateModeState();
void DestroyImmediateModeState(ImmediateModeState* state);

// The argument objects through which render loops hand their work to the
// device: one shared object per loop and one scratch per render job. Both are
// counted; the release that reaches zero destroys the object and frees it
// with the label stored in it, on whichever thread that happens. Through the
// threaded client the final release is itself a recorded command.
struct GfxDeviceAsyncCommand
{
    struct Arg : public SharedGfxObject
    {
        explicit Arg(MemLabel label) : SharedGfxObject(label) {}
    };
    struct ArgScratch : public Arg
    {
        explicit ArgScratch(MemLabel label) : Arg(label) {}
        // Called once by the executor after the job's callback returned.
        virtual void ReleaseAfterExecute() {}

        // The device the job draws through, stored just before it runs.
        GfxDevice* device = nullptr;
    };
    typedef void (*Func)(ArgScratch* scratch, void* userData);
};

// Every rendering call of the engine goes through this class. The base keeps
// the state every device shares and gives most operations a working body; a
// device implements the pure ones and overrides what its API needs.
class GfxDevice
{
public:
    GfxDevice();
    // 0
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // Life, state reset and plug-in hooks (2-7).
    virtual void InvalidateState();
    virtual void BeforePluginRender();
    virtual void AfterPluginRender();
    virtual int GetContextLevel() const;
    virtual void SetActiveTier(int tier);
    virtual void SetMaxBufferedFrames(int count);

    // Clearing, projection flipping, blend barrier and render-job sizing (8-12).
    virtual void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool enable);
    virtual void BlendBarrier();
    virtual int GetRenderJobCount(int itemCount) const;
    virtual int GetMinItemsPerRenderJob() const;

    // Render-state objects (13-27).
    virtual DeviceBlendState* CreateBlendState(const GfxBlendStateDesc& desc) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthStateDesc& desc) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilStateDesc& desc) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterStateDesc& desc) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    // Keeps the reference for the stencil state set next.
    virtual void SetStencilRef(int stencilRef) { m_StencilRef = stencilRef; }
    int GetStencilRef() const { return m_StencilRef; }
    // Bits OR-ed into every stencil reference the deferred base passes write.
    void SetStencilRefBits(int bits) { m_StencilRefBits = bits; }
    int GetStencilRefBits() const { return m_StencilRefBits; }
    virtual void SetRecordedStateValue(int value);
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetForceCullMode(int cullMode) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;

    // Transforms (28-39).
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();
    virtual const Matrix4x4f& GetWorldViewMatrix();
    virtual const Matrix4x4f& GetWorldMatrix() const;
    virtual const Matrix4x4f& GetViewMatrix() const;
    virtual const Matrix4x4f& GetProjectionMatrix() const;
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const;
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool openGLConventions, bool invertY) const;
    virtual void SetInvertWinding(bool invert) = 0;

    // Viewport and scissor (40-45).
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() const = 0;
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectInt GetScissorRect() const = 0;

    // Textures, shader parameters and GPU programs (46-56).
    virtual void SetTextures(int stage, int count, const GfxTextureBinding* bindings) = 0;
    virtual void SetStagePointerTable(int stage, int count, void* const* pointers);
    virtual void SetTextureParams(TextureID texture, const GfxSamplerSettings& settings) = 0;
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0;
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties);
    virtual GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& source,
                                         GpuProgramCreationRecord& output);
    virtual void SetShadersMainThread(const GpuProgram* const programs[kShaderStageCount],
                                      const GpuProgramParameters* const parameters[kShaderStageCount],
                                      const ShaderPropertySheet* properties, const ShaderPassContext* context) = 0;
    virtual bool IsShaderActive(int stage) const = 0;
    virtual void DestroySubProgram(Tintwork::SubProgram* subProgram) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void SetConstantBufferData(int id, size_t size, const void* data);

    // Buffers and draws (57-64).
    virtual GfxBuffer* CreateVertexBuffer(const GfxBufferDescription& desc, const void* initialData,
                                          uint32_t flags) = 0;
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) = 0;
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) = 0;
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;
    virtual VertexDeclaration* GetVertexDeclaration(const ChannelInfoArray& channels);
    virtual void DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                             uint32_t channelMask);
    virtual void DrawBuffersIndirect(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                     VertexDeclaration* declaration, GfxPrimitiveType topology,
                                     ComputeBufferID argumentsBuffer, uint32_t argumentsOffset, uint32_t channelMask);

    // Geometry jobs, dynamic batching, deferred releases and GPU skinning (65-80).
    virtual void ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* items, int count);
    virtual void ScheduleDynamicGeometryJobs(JobForEachFunc fillFunction, JobFunc combineFunction,
                                             void (*endFunction)(const JobWaitHandle& fence),
                                             DynamicGeometryJobItem* items, int count, GfxPrimitiveType topology,
                                             DynamicVBOChunkHandle* chunkOut);
    virtual void EndGeometryJob(GeometryJobHandle handle);
    virtual void EndAllGeometryJobs();
    virtual void WaitForPendingJobFences();
    virtual bool BeginDynamicBatch(uint32_t drawChannels, uint32_t transformChannels, uint32_t stride,
                                   VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                   GfxPrimitiveType topology);
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                                  uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t valueA,
                                  uint32_t valueB);
    virtual void EndDynamicBatch(int transformType);
    virtual void AddBatchingStats();
    virtual void ReleaseSharedMeshData(SharedMeshData* block);
    virtual void ReleaseSharedBlock(SharedDataBlock* block);
    virtual void ReleaseSharedObject(SharedGfxObject* object);
    virtual GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer();
    virtual void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer);
    virtual void UpdateGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer, const GPUSkinBoneMatrices& bones);
    virtual void SkinOnGPU(const GfxVertexStream& sourceStream, GfxBuffer* sourceBuffer, GPUSkinPoseBuffer* poseBuffer,
                           GfxBuffer* destinationBuffer, uint32_t valueA, uint32_t valueB, uint32_t valueC, bool flag);

    // Render surfaces (81-112).
    virtual RenderSurface* CreateRenderColorSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                    int dimension, int colorFormat, uint32_t createFlags);
    virtual RenderSurface* CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                    int dimension, int depthFormat, uint32_t createFlags);
    virtual void DestroyRenderSurface(RenderSurface*& surface);
    virtual void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth);
    virtual void DiscardContents(RenderSurface*& surface) = 0;
    virtual void IgnoreNextUnresolveOnCurrentRenderTarget();
    virtual void IgnoreNextUnresolveOnRS(RenderSurface* surface);
    virtual RenderSurface* GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurface* GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderTargetCount() const = 0;
    virtual int GetActiveRenderSurfaces(RenderSurface** colors, RenderSurface** depth) const;
    virtual int GetActiveRenderTargetWidth() const;
    virtual int GetActiveRenderTargetHeight() const;
    virtual bool IsActiveRenderTargetBackBuffer() const;
    virtual RenderSurface* GetBackBufferColorSurface();
    virtual RenderSurface* GetBackBufferDepthSurface();
    virtual void SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth);
    virtual int GetRenderSurfaceSize(bool color) const = 0;
    virtual RenderSurface* AllocRenderSurface(bool color);
    virtual void DeallocRenderSurface(RenderSurface* surface);
    virtual bool CreateColorSurfaceImpl(RenderSurface* surface, int colorFormat) = 0;
    virtual bool CreateDepthSurfaceImpl(RenderSurface* surface, int depthFormat) = 0;
    virtual void MarkColorSurfaceReleased(RenderSurface* surface, int value);
    virtual void MarkDepthSurfaceReleased(RenderSurface* surface, int value);
    virtual void ConfigureRenderSurfaceA(RenderSurface* surface, int a, int b, int c, float x);
    virtual void ConfigureRenderSurfaceB(RenderSurface* surface, int a, int b, int c, int d, float x);
    virtual void DestroyRenderSurfaceImpl(RenderSurface* surface) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurface* destination, const RenderSurface* source);
    virtual void AliasRenderSurface(RenderSurface* surface, TextureID sourceTextureID);
    virtual bool IsRenderTargetSizeSupported(int width, int height, int colorFormat, int depthFormat) const;
    virtual void SetRenderSurfaceUserFlags(RenderSurface* surface, int value);

    // Textures (113-129).
    virtual TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID texture);
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension);
    virtual bool UnregisterNativeTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                                 int width, int height, int format, int mipCount, uint32_t uploadFlags,
                                 int extraValue) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                        int y, int width, int height, int format) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                   int format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                 int format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                                      int elementCount, int format, int mipCount, uint32_t uploadFlags);
    virtual void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width,
                                        int cubeCount, int format, int mipCount, uint32_t uploadFlags);
    virtual void GenerateMips(RenderSurface* surface);
    virtual void CopyTexture(TextureID source, TextureID destination);
    virtual void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int fourthValue,
                                    TextureID destination, int destinationElement, int destinationMip, int eighthValue);
    virtual void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int fourthValue, int sourceX,
                                   int sourceY, int width, int height, TextureID destination, int destinationElement,
                                   int destinationMip, int destinationX, int destinationY, int fourteenthValue);
    virtual SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount);
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mipLevel, const uint8_t* data,
                                         int dataSize, int rowPitch);

    // Frames, device validity, flushing, fences and thread ownership (130-146).
    virtual bool IsThreadable() const = 0;
    virtual void ClearVertexDeclarationCache();
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    virtual void PresentFrameWithTarget(int target);
    virtual void EndDynamicVBOFrame(uint32_t frameNumber);
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState();
    virtual void ResetDynamicResources();
    virtual void Flush();
    virtual void FinishRendering() = 0;
    virtual int InsertCPUFence();
    virtual int GetNextCPUFence();
    virtual void WaitOnCPUFence(int fence);
    virtual void AcquireThreadOwnership();
    virtual void ReleaseThreadOwnership();

    // Immediate mode (147-153).
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(GfxPrimitiveType topology, uint32_t channelMask);
    virtual void ImmediateEnd();

    // Readback, drawing hooks and the native context (154-159).
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba) = 0;
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                               int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                                       int height) = 0;
    virtual void BeforeDrawCall() = 0;
    virtual void AfterDrawCall();
    virtual void SetActiveContext(void* context);

    // Statistics and the global depth bias (160-167).
    virtual void ResetFrameStats();
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveStats();
    virtual void RestoreStats();
    virtual void SynchronizeStats();
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    virtual void GetGlobalDepthBias(float* bias, float* slopeBias) const;

    // Debug labels (168-172).
    virtual void SetTextureName(TextureID texture, const char* name);
    virtual void SetRenderSurfaceName(RenderSurface* surface, const char* name);
    virtual void SetBufferName(GfxBuffer* buffer, const char* name);
    virtual void SetGpuProgramName(GpuProgram* program, const char* name);
    virtual void SetComputeProgramName(ComputeProgramHandle program, const char* name);

    // Hooks, resource reload, native pointers (173-184).
    virtual void SetMultiDrawScope(int kind);
    virtual void NotifyComputeDispatch(int computeShaderInstanceID, int kernelIndex, int x, int y, int z);
    virtual void ReloadResources() = 0;
    virtual void KickRenderThread();
    virtual int GetDefaultRenderTextureFormat() const;
    virtual int GetDefaultHDRRenderTextureFormat() const;
    virtual void* GetNativeGfxDevice();
    virtual void* GetNativeTexturePointer(TextureID texture);
    virtual void* GetNativeBufferPointer(GfxBuffer* buffer);
    virtual void* GetNativeBufferPointerSecondary(GfxBuffer* buffer);
    virtual void* GetNativeComputeBufferPointer(ComputeBufferID buffer);
    virtual RenderSurface* GetRealRenderSurface(RenderSurface* surface);

    // Native plug-in events (185-188).
    virtual void InsertCustomMarkerCallbackAndData(RenderEventAndDataFunc callback, int eventID, void* data,
                                                   size_t size);
    virtual void InsertCustomMarkerCallback(RenderEventAndDataFunc callback, void* data);
    virtual void InsertCustomMarker(int eventID);
    virtual void InsertCustomBlitCallback(CustomBlitFunc callback, void* userData);

    // Compute, random-write targets and procedural draws (189-213).
    virtual ComputeBufferID CreateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID buffer);
    virtual void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset);
    virtual void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset);
    virtual void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value);
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                        uint32_t destinationOffset);
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture);
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer);
    virtual void ClearRandomWriteTargets();
    virtual bool HasActiveRandomWriteTarget() const;
    virtual ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size);
    virtual void DestroyComputeProgram(ComputeProgramHandle& program);
    virtual void ResolveComputeProgramResources(ComputeProgramHandle& program, void* first, void* second, void* third,
                                                bool flag);
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                              ComputeConstantBufferHandle* outHandles);
    virtual void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles);
    virtual void SetComputeUniform(const ComputeProgramHandle& program, const ComputeUniformParam& uniform,
                                   size_t byteCount, const void* data);
    virtual void UpdateComputeConstantBuffers(int count, const ComputeConstantBufferHandle* constantBuffers,
                                              uint32_t dirtyMask, size_t dataSize, const uint8_t* data,
                                              const uint32_t* sizes, const uint32_t* offsets,
                                              const int32_t* bindIndices);
    virtual void UpdateComputeResources(const ComputeTextureBindings& textures, const ComputeSamplerBindings& samplers,
                                        const ComputeConstantBufferBindings& constantBuffers,
                                        const ComputeBufferBindings& buffers);
    virtual void SetComputeProgram(ComputeProgramHandle& program);
    virtual void DispatchComputeProgram(ComputeProgramHandle& program, int x, int y, int z);
    virtual void DispatchComputeProgramIndirect(ComputeProgramHandle& program, ComputeBufferID arguments,
                                                uint32_t offset);
    virtual void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount);
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset);
    virtual void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, uint32_t indexCount,
                                       uint32_t instanceCount, uint32_t baseVertex);
    virtual void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                               ComputeBufferID arguments, uint32_t offset);

    // Stereo, displays, asynchronous uploads and device queries (214-224).
    virtual void SetStereoTarget(int eye);
    virtual void ReservedHookB(int value);
    virtual void IssueVRDeviceEvent(uint32_t first, uint32_t second);
    virtual bool ReservedQueryA() const;
    virtual int GetDeviceCacheKey() const;
    virtual int ReservedQueryB() const;
    virtual bool SetCurrentDisplay(int displayIndex);
    virtual void AsyncUploadTimeSlice(int timeSliceMs, int bufferSize, uint32_t value);
    virtual void SyncAsyncUpload(uint32_t first, AsyncUploadRequest* request, uint64_t requestValue, uint32_t fourth);
    // The asynchronous texture upload on the device's thread: one time slice
    // (the awaited texture ends it early), and the wait for one command,
    // repeating 2 ms slices until it is done.
    void AsyncUploadTimeSliced(int timeSliceMs, int bufferSizeMB, uint32_t awaitedTextureID)
    {
        AsyncUploadTimeSlice(timeSliceMs, bufferSizeMB, awaitedTextureID);
    }
    void AsyncUploadWaitFor(uint32_t textureID, AsyncUploadRequest* command, uint64_t fence, int bufferSizeMB)
    {
        SyncAsyncUpload(textureID, command, fence, uint32_t(bufferSizeMB));
    }
    // The textures' wait: the queue is worked through with the buffer size
    // the loader last handed over until the command is done.
    void WaitForAsyncUpload(uint32_t textureID, AsyncUploadRequest* command, uint64_t fence, int timeSliceMs);
    void SetAsyncUploadSettings(int timeSliceMs, int bufferSizeMB)
    {
        m_AsyncUploadTimeSliceMs = timeSliceMs;
        m_AsyncUploadBufferSizeMB = bufferSizeMB;
    }
    int GetAsyncUploadTimeSliceMs() const { return m_AsyncUploadTimeSliceMs; }
    int GetAsyncUploadBufferSizeMB() const { return m_AsyncUploadBufferSizeMB; }
    virtual bool UsesJobsForDynamicGeometry() const;
    virtual bool DynamicVBOFrameEndsAtRender() const;

    // Render-state save block, asynchronous commands, surface wrappers, dynamic
    // VBO and render targets (225-233).
    virtual void SaveRenderState(GfxCachedRenderState& block) const;
    virtual void RestoreRenderState(const GfxCachedRenderState& block);
    virtual void CopyRenderStateFrom(const GfxDevice& other);
    // Waits for the fence, then runs the scratches in order on the calling
    // thread: device set, callback, release-after-execute.
    virtual void ExecuteAsyncCommands(int count, GfxDeviceAsyncCommand::Func function,
                                      GfxDeviceAsyncCommand::ArgScratch** scratches, void* userData,
                                      const JobWaitHandle& fence);
    virtual RenderSurface* AllocRenderSurfaceWrapper();
    virtual void InitRenderSurfaceWrapper(RenderSurface*& wrapper, RenderSurface* realSurface, int value);
    virtual void FreeRenderSurfaceWrapper(RenderSurface*& wrapper);
    virtual DynamicVBO* CreateDynamicVBO() = 0;
    virtual void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) = 0;

    // After the numbered slots: drops one reference of a texture's pixel
    // record once the commands before it are done with it.
    virtual void ReleaseSharedTextureData(SharedTextureData* data);

    // Operations that are not virtual.

    // Drops one reference of a loop's argument object once the commands
    // recorded before it are done (the shared-object release command).
    void ReleaseAsyncCommandObject(GfxDeviceAsyncCommand::Arg* object) { ReleaseSharedObject(object); }

    // The only way to bind targets: refuses a depth surface as a colour target
    // and a colour surface as the depth target, with an error and no change.
    void SetRenderTargets(const GfxRenderTargetSetup& setup);
    // A second record of the source's kind with a new texture ID.
    RenderSurface* CreateAliasRenderSurface(TextureID newTextureID, RenderSurface* source);
    // Turns a bottom-left rectangle into a top-left one for a target of the height.
    static void FlipRectVertically(RectInt& rect, int height);
    // Bit 2 reloads every texture, bit 1 logs that shaders cannot be reloaded,
    // bit 0 re-creates every render texture; in the order 2, 1, 0.
    void ReloadGfxResources(uint32_t flags);
    GfxDefaultVertexStream GetDefaultVertexStream(DefaultVertexStreamKind kind, int vertexCount);
    // Made by CreateDynamicVBO on first use, from any thread.
    DynamicVBO* GetDynamicVBO();
    // The threadable devices call it on destruction and before they make
    // their resources again.
    void ReleaseDynamicVBO();
    // Ends the dynamic-geometry jobs still filling a dynamic-VBO chunk; the
    // dynamic VBO calls it on the real device before it hands out or draws
    // chunk memory. Nothing pending, the usual case, is one compare here.
    void FinishPendingDynamicGeometry()
    {
        if (m_PendingDynamicGeometry.started.load(std::memory_order_acquire) !=
            m_PendingDynamicGeometry.finished.load(std::memory_order_acquire))
            FinishStartedDynamicGeometry();
    }
    // Fences that WaitForPendingJobFences waits for, last to first.
    void AddPendingJobFence(const JobWaitHandle& fence);
    // ScheduleGeometryJobs for items whose buffers stand for this device's:
    // each is replaced by realBuffer before it is mapped (the threaded
    // client's buffers on its real device).
    void ScheduleGeometryJobsOfBuffers(GeometryJobFunc function, const GeometryJobInstruction* items, int count,
                                       GfxBuffer* (*realBuffer)(GfxBuffer* buffer));
    // Geometry-job handles: valid while the allocator holds them.
    HandleAllocator& GetGeometryJobHandles() { return m_GeometryJobHandles; }
    // Ends one slot of the geometry-job table, or all, leaving the handles
    // alone: the threaded client keeps the handles on its side.
    void EndGeometryJobSlot(uint32_t index);
    void EndAllGeometryJobSlots();
    // Buffer-list upkeep for the devices' CreateVertexBuffer and DeleteBuffer.
    void LinkBuffer(GfxBuffer* buffer);
    void UnlinkBuffer(GfxBuffer* buffer);
    // Initialises a block: built-in textures 0, 0, 1, 0, -1; vectors and
    // matrices zero but for 1.0 in the light positions; the changed byte and the
    // raster-state dirty byte 0; every other byte as it was.
    static void InitializeRenderStateBlock(GfxCachedRenderState& block);

    // Base state.
    const GfxCachedRenderState& GetCachedState() const { return m_State; }
    // The built-in values that the engine sets by index of the built-in
    // vector table (the time values, say), and the flag that says they changed.
    void SetBuiltinVector(int index, const Vector4f& value) { m_State.builtinVectors[index] = value; }
    void SetBuiltinMatrix(int index, const Matrix4x4f& value) { m_State.builtinMatrices[index] = value; }
    void SetBuiltinParamsChanged() { m_State.builtinParamsChanged = 1; }
    const Vector4f& GetBuiltinVector(int index) const { return m_State.builtinVectors[index]; }
    // A built-in texture slot, laid out as a texture property's slot.
    BuiltinTextureSlot& GetBuiltinTextureSlot(int index) { return m_State.builtinTextures[index]; }
    bool IsInsideFrame() const { return m_State.insideFrame != 0; }
    bool GetThreadableFlag() const { return m_Threadable != 0; }
    bool IsClientRecording() const { return m_ClientRecording != 0; }
    int GetRecordedStateValue() const { return m_RecordedStateValue; }
    uint32_t GetMatrixChangeFlags() const { return m_MatrixChangeFlags; }
    void ClearMatrixChangeFlags() { m_MatrixChangeFlags = 0; }
    int GetRenderer() const { return m_Renderer; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    // A value the devices set for themselves (the Metal device 2).
    int GetDeviceValue() const { return m_DeviceValue; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }
    const List<GfxBuffer>& GetBufferList() const { return m_Buffers; }
    MemLabel GetMemoryLabel() const { return m_MemLabel; }

protected:
    GfxCachedRenderState& CachedState() { return m_State; }
    void SetInsideFrame(bool inside) { m_State.insideFrame = inside ? 1 : 0; }
    void SetRasterStateDirty() { m_State.rasterStateDirty = 1; }
    void SetThreadableFlag(bool threadable) { m_Threadable = threadable ? 1 : 0; }
    void SetClientRecording(bool recording) { m_ClientRecording = recording ? 1 : 0; }
    void SetRenderer(int renderer) { m_Renderer = renderer; }
    void SetDeviceValue(int value) { m_DeviceValue = value; }
    GfxDeviceStats& SavedStats() { return m_SavedStats; }
    // The store of SetUserBackfaceMode and SetForceCullMode, which the devices implement.
    void StoreUserBackfaceMode(bool enable);
    void StoreForceCullMode(int cullMode);
    // The devices fill the back-buffer records when they create their back buffer; they own them.
    void SetBackBufferSurfaces(RenderSurface* color, RenderSurface* depth);
    // The threadable devices delete the default vertex streams when they are destroyed.
    void DeleteDefaultVertexStreams();

private:
    // The loader's last asynchronous upload settings.
    int m_AsyncUploadTimeSliceMs = 2;
    int m_AsyncUploadBufferSizeMB = 4;

    RenderSurface* CreateRenderSurface(bool color, TextureID textureID, int width, int height, int samples, int depth,
                                       int dimension, int format, uint32_t createFlags);
    // Immediate mode: the chunk of an open batch, its end, the initial attributes.
    bool ReserveImmediateChunk();
    void EndImmediateBatch();
    void ResetImmediateAttributes();
    // Releases the chunk of the pending dynamic geometry once its fill jobs are done.
    static void ReleasePendingChunkJob(void* userData);
    // FinishPendingDynamicGeometry once a schedule has not been finished yet.
    void FinishStartedDynamicGeometry();

    // One mapped-buffer job: what to end once its fence is done.
    struct GeometryJobEntry
    {
        GfxBuffer* vertexBuffer;
        GfxBuffer* indexBuffer;
        uint32_t vertexBytes;
        uint32_t indexBytes;
        JobWaitHandle fence;
    };
    // The chunk that the last dynamic-geometry schedule is filling.
    struct PendingDynamicGeometry
    {
        DynamicVBOChunkHandle chunk;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        JobWaitHandle fence;
        uint32_t sequence = 0;
        // Schedules and finishes are counted on the device's own thread
        // only; atomic so that the unlocked test above is sound anyway.
        std::atomic<uint32_t> started{0};
        std::atomic<uint32_t> finished{0};
    };
    struct DynamicBatchState
    {
        bool chunkOpen = false;
        uint64_t startTicks = 0;
        uint32_t drawChannels = 0;
        uint32_t transformChannels = 0;
        uint32_t maxVertices = 0;
        uint32_t maxIndices = 0;
        uint32_t verticesWritten = 0;
        uint32_t indicesWritten = 0;
        uint32_t meshes = 0;
        GfxPrimitiveType topology = kPrimitiveTriangles;
        uint32_t stride = 0;
        DynamicVBOChunkHandle chunk;
        uint8_t* vertexCursor = nullptr;
        uint16_t* indexCursor = nullptr;
        VertexDeclaration* declaration = nullptr;
        BatchVertexPlanCache plans;
    };

    MemLabel m_MemLabel;
    GfxCachedRenderState m_State;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    uint8_t m_ClientRecording;
    uint8_t m_Threadable;
    GfxBuffer* m_DefaultVertexStreams[kDefaultStreamKindCount];
    int m_RecordedStateValue;
    uint32_t m_MatrixChangeFlags;
    int m_Renderer;
    int m_StencilRef = 0;
    int m_StencilRefBits = 0;
    int m_MaxBufferedFrames;
    int m_DeviceValue;
    RenderSurface* m_BackBufferColor;
    RenderSurface* m_BackBufferDepth;
    std::atomic<DynamicVBO*> m_DynamicVBO;
    List<GfxBuffer> m_Buffers;
    dynamic_array<GeometryJobEntry> m_GeometryJobs;
    Mutex m_GeometryJobMutex;
    PendingDynamicGeometry m_PendingDynamicGeometry;
    HandleAllocator m_GeometryJobHandles;
    dynamic_array<JobWaitHandle> m_PendingJobFences;
    DynamicBatchState m_Batch;
    ImmediateModeState* m_Immediate;
};

// The base of the two API devices: driven from the render thread through
// SetShaders, and refusing SetShadersMainThread.
class GfxThreadableDevice : public GfxDevice
{
public:
    GfxThreadableDevice();

    void SetShadersMainThread(const GpuProgram* const programs[kShaderStageCount],
                              const GpuProgramParameters* const parameters[kShaderStageCount],
                              const ShaderPropertySheet* properties, const ShaderPassContext* context) override;

    // The render-thread worker tells the device when its thread starts; nothing to do in either device.
    virtual void SetIsRenderThread(bool isRenderThread);
    // Binds programs and values prepared off the main thread.
    virtual void SetShaders(const GpuProgram* const programs[kShaderStageCount],
                            const GpuProgramParameters* const parameters[kShaderStageCount],
                            const uint8_t* const values[kShaderStageCount]) = 0;
};

// Every draw sets the world matrix and asks for the world-view matrix: the
// two bodies stay inline so that a device's override can take them whole.
inline void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_State.worldMatrix = matrix;
    m_State.worldViewDirty = 1;
}

inline const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    if (m_State.worldViewDirty != 0)
    {
        MatrixProduct4x4(m_State.builtinMatrices[kBuiltinMatrixView].GetPtr(), m_State.worldMatrix.GetPtr(),
                         m_State.worldViewMatrix.GetPtr());
        m_State.worldViewDirty = 0;
    }
    return m_State.worldViewMatrix;
}

// Global access. The current device is the client when one exists, else the
// real device; the real device is set only behind a client.
bool IsGfxDevice();
GfxDevice* GetGfxDevice();
GfxDevice* GetUncheckedGfxDevice();
// Installs the current device (null uninstalls); the caller keeps ownership
// until DestroyGfxDevice.
void SetGfxDevice(GfxDevice* device);
// The real device when one is set, else the current device.
GfxDevice* GetRealGfxDevice();
GfxDevice* GetUncheckedRealGfxDevice();
// True when no real device is set or the calling thread owns it.
bool IsRealGfxDeviceThread();
// Stores the real device and records the calling thread as its owner.
void SetRealGfxDevice(GfxDevice* device);
void SetRealGfxDeviceThreadOwner();
// 0 no client, 1 client with a render thread, 2 client without one.
void SetGfxThreadingMode(int mode);
int GetGfxThreadingMode();
// Destroys the current device (made under the "GfxDevice" label), clears it,
// empties the capability strings, destroys the texture-ID map and releases the
// render-texture surface map.
void DestroyGfxDevice();
void DestroyRealGfxDevice();
// WaitForPendingJobFences on the current device, when there is one.
void WaitForPendingJobFencesOnCurrentDevice();

// The player setting "graphicsJobs" (false without player settings).
bool GetGraphicsJobsSetting();

// The global shader state's bit that lets render loops split their items into
// parallel render jobs; the shader runtime sets it.
void SetParallelRenderJobsEnabled(bool enabled);
bool GetParallelRenderJobsEnabled();

// Where InsertCustomMarker forwards its event: the native plug-in list's
// render-event dispatch, which installs itself; without it the event goes
// nowhere.
typedef void (*PluginRenderEventHandler)(int eventID);
void SetPluginRenderEventHandler(PluginRenderEventHandler handler);
