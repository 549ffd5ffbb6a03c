/*
 * Stands in for a graphics device in tests by turning the calls it gets into lines of text, which
 * a test compares with lines it builds itself. An override hands its name and arguments to Record,
 * which goes on to WriteCall, gfxrecord::Call and the Format overload chosen by each argument's
 * type; the finished line is appended to calls under a lock. Tests build their expected lines with
 * the same Call, so both sides agree on the text. The public fields steer what the device answers,
 * and the private containers own the objects it hands out. ScopedGfxDevice makes a device current
 * for a block and does not own it, so the device has to outlive that block.
 */
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

// The text of one recorded argument, for building expected calls.
namespace gfxrecord
{
std::string Format(bool value);
// Narrower integers have no overload of their own: uint8_t, uint16_t and plain char are promoted
// to int and are written as numbers by this one.
std::string Format(int value);
std::string Format(unsigned int value);
std::string Format(long value);
std::string Format(unsigned long value);
// Expected calls need float literals here. Format(1.0f) matches exactly, while Format(1.0) passes
// a double, which converts equally well to float and to the integer types, so the call is
// ambiguous and does not compile.
std::string Format(float value);
// Pass a null as a typed pointer when building an expected call. A bare nullptr converts equally
// well to const void* and const char*, so the compiler cannot choose between this overload and the
// next.
std::string Format(const void* pointer);
// Both char* and const char* end here, and so do string literals, because the pointer template
// further down excludes char. The text itself is recorded, so two equal names at different
// addresses give the same line.
std::string Format(const char* text);
std::string Format(TextureID texture);
std::string Format(ComputeBufferID buffer);
std::string Format(const RectInt& rect);
std::string Format(const ColorRGBAf& color);
std::string Format(const Matrix4x4f& matrix);
std::string Format(const ComputeProgramHandle& program);
std::string Format(const ComputeConstantBufferHandle& buffer);
// The lists of a dispatch: "[" then each entry's values in parentheses, "]".
std::string Format(const ComputeUniformParam& uniform);
// The four binding lists are written entry by entry, so a test can fill a list of its own with
// equal entries and get the same text. A class type without its own overload falls to the last
// template, which writes an address and would match only for the very same object.
std::string Format(const ComputeTextureBindings& textures);
std::string Format(const ComputeSamplerBindings& samplers);
std::string Format(const ComputeConstantBufferBindings& buffers);
std::string Format(const ComputeBufferBindings& buffers);
// The eight channel records: "[(stream,offset,format,dimension)...]".
std::string Format(const ChannelInfoArray& channels);
// Enums are written as their numeric value: an enumerator equal to 3 gives the text of 3L. A
// scoped enum has no implicit conversion to an integer and needs this template to be accepted at
// all. Build expected calls from the enumerator, not from a typed number, so that they still match
// if the enum is renumbered.
template <class E>
requires std::is_enum_v<E> std::string Format(E value)
{
    return Format(static_cast<long>(value));
}
// A function pointer also fits the T* template below, but static_cast cannot turn one into const
// void*. This template is more specialized and wins for such arguments, for example the
// endFunction of ScheduleDynamicGeometryJobs, and uses reinterpret_cast instead.
template <class R, class... A> std::string Format(R (*function)(A...))
{
    return Format(reinterpret_cast<const void*>(function));
}
// Typed pointers are written as addresses, never as what they point to. That holds for uint8_t
// data too, since unsigned char is a different type from char, so pixel or buffer bytes are not
// mistaken for text.
template <class T> std::string Format(T* pointer) requires(!std::is_same_v<std::remove_cv_t<T>, char>)
{
    // The cast also ends the chain: for a const void* argument the plain overload and this
    // template match equally well, and a non-template wins such a tie. A void* argument enters
    // here once and then leaves through the plain overload.
    return Format(static_cast<const void*>(pointer));
}
// Any other record: where it is, "@" and the address.
template <class T> std::string Format(const T& value) requires std::is_class_v<T>
{
    // The text depends on where the object lives, so an expected call matches only if it is built
    // from the same object that was passed to the device, not from an equal copy. The overloads
    // above win over this template for their exact types. A std::string has no overload and lands
    // here as well, so pass c_str() to get its characters.
    return "@" + Format(static_cast<const void*>(&value));
}

// "Name a b c": the name, then each argument's text after a space.
template <class... Args> std::string Call(const char* name, const Args&... args)
{
    // Without arguments the result is the bare name: Call("Flush") gives "Flush" with no space at
    // the end. The comma fold works from left to right, so the texts keep the order of the
    // arguments. Keep spaces out of the name, since CallsNamed and CallsExcept take the first word
    // as the name. Declare a new Format overload above this function: for built-in types, pointers
    // and types of other namespaces, a later one is not found from here.
    std::string text(name);
    ((text += ' ', text += Format(args)), ...);
    return text;
}
} // namespace gfxrecord

// One device for every test before the real devices: it writes down each
// virtual call it gets with its arguments, in order, and answers what the
// test sets. Operations with a base body run that body after they are
// recorded, so the base state behaves as on a device. Install it with
// ScopedGfxDevice.
template <class Base> class RecordingGfxDeviceBase : public Base
{
public:
    // The constructor and destructor are defined out of line because m_Buffers and m_Declarations
    // hold unique_ptrs to nested types that are only declared in this header. Destroying those
    // members needs the complete types, so neither function can be defaulted here.
    RecordingGfxDeviceBase();
    ~RecordingGfxDeviceBase() override;

    // The calls so far, each as gfxrecord::Call writes it (queries included).
    mutable std::vector<std::string> calls;
    // Off: nothing is written down (for measurements and long set-ups).
    bool recording = true;

    // Answers.
    bool validState = true;
    // Whether HandleInvalidState makes the device valid again (and says so).
    bool recovers = true;
    bool threadable = true;
    bool colorSurfaceCreates = true;
    bool depthSurfaceCreates = true;
    // One answer per shader stage, indexed from 0 to kShaderStageCount - 1. The empty initializer
    // makes them all false, so a test has to switch on the stages it wants to see as active.
    bool shaderActive[kShaderStageCount] = {};
    // By default just the size of a plain RenderSurface, with no room for extra device data behind
    // it. The depth size below starts out the same but can be set separately.
    int colorSurfaceSize = sizeof(RenderSurface);
    int depthSurfaceSize = sizeof(RenderSurface);
    bool screenshotResult = false;
    bool readbackResult = false;
    ComputeProgramHandle computeProgram;
    // Off: CreateVertexBuffer gives null.
    bool buffersCreate = true;
    // Called with each sheet SetShaderPropertiesCopied gets, when set.
    std::function<void(const ShaderPropertySheet&)> propertiesCopied;
    // Above 0: what GetRenderJobCount answers.
    int renderJobCount = 0;
    // The scratch whose job ExecuteAsyncCommands is running, null between
    // jobs; asyncJobFinished, when set, gets each scratch after its job.
    GfxDeviceAsyncCommand::ArgScratch* runningScratch = nullptr;
    std::function<void(GfxDeviceAsyncCommand::ArgScratch&)> asyncJobFinished;

    // What a DrawBuffers call got, kept while recording.
    struct RecordedDraw
    {
        // The buffer and the declaration are plain pointers that are not owned. They can be
        // compared at any time, but must not be followed once the buffer is deleted or the device
        // is gone.
        GfxBuffer* indexBuffer = nullptr;
        // The streams and ranges are held by value, so they can still be checked after the
        // caller's arrays, often locals, have gone out of scope.
        std::vector<GfxVertexStream> streams;
        std::vector<DrawBuffersRange> ranges;
        VertexDeclaration* declaration = nullptr;
        uint32_t channelMask = 0;
    };
    // The line in calls can give the stream and range arrays only as addresses, because Format
    // writes pointers that way. A test that cares about the contents of those arrays looks here
    // instead.
    std::vector<RecordedDraw> draws;

    // The recorded calls whose name (first word) is one of the names, or is
    // none of them, in order.
    std::vector<std::string> CallsNamed(std::initializer_list<const char*> names) const;
    std::vector<std::string> CallsExcept(std::initializer_list<const char*> names) const;
    size_t CountOf(const char* name) const;

    // The bytes of a buffer this device created.
    static const std::vector<uint8_t>& BufferBytes(const GfxBuffer* buffer);
    // Each GetVertexDeclaration makes a declaration of this device that keeps
    // the channel records it was made from.
    static const ChannelInfoArray& DeclarationChannels(const VertexDeclaration* declaration);
    size_t GetDeclarationCount() const { return m_Declarations.size(); }
    // The size of the map that owns the buffers. If it is higher after an operation than before
    // it, some buffer created in between has not been deleted.
    size_t GetLiveBufferCount() const { return m_Buffers.size(); }
    // Returns a reference to the member, so a later change of m_Targets shows through it. Copy the
    // setup first if the targets before and after a step are to be compared.
    const GfxRenderTargetSetup& GetBoundTargets() const { return m_Targets; }

    // Base state that only devices set.
    void SetRendererForTest(int renderer) { this->SetRenderer(renderer); }
    // The this-> is needed in these helpers: Base is a template parameter, so the compiler does
    // not search it for a plain name when it parses the template. The helper itself adds no line
    // to calls.
    void SetInsideFrameForTest(bool inside) { this->SetInsideFrame(inside); }
    // Writes through this reference go straight into the cached state of the base without passing
    // a setter, so they leave no line in calls. Useful for putting the device into a starting
    // state that should not show up among the recorded calls.
    GfxCachedRenderState& MutableCachedState() { return this->CachedState(); }

    // The pure operations.
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    // The caller gets a plain pointer and must not delete it: state objects belong to the device,
    // which keeps a list for each of the four kinds.
    DeviceBlendState* CreateBlendState(const GfxBlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override;
    void SetInvertWinding(bool invert) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectInt GetScissorRect() const override;
    void SetTextures(int stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, const GfxSamplerSettings& settings) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    // The array bounds are not checked. An array parameter is really a pointer, so a shorter array
    // compiles too, and the caller must see to it that there are kShaderStageCount entries, with
    // null for a stage that has no program.
    void SetShadersMainThread(const GpuProgram* const programs[kShaderStageCount],
                              const GpuProgramParameters* const parameters[kShaderStageCount],
                              const ShaderPropertySheet* properties, const ShaderPassContext* context) override;
    bool IsShaderActive(int stage) const override;
    void DestroySubProgram(Tintwork::SubProgram* subProgram) override;
    GfxBuffer* CreateVertexBuffer(const GfxBufferDescription& desc, const void* initialData, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    // The caller fills the memory through the returned pointer after this call, so the data cannot
    // be part of the recorded line. Use BufferBytes to check what was written.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) override;
    void DiscardContents(RenderSurface*& surface) override;
    RenderSurface* GetActiveRenderColorSurface(int index) const override;
    RenderSurface* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    int GetRenderSurfaceSize(bool color) const override;
    bool CreateColorSurfaceImpl(RenderSurface* surface, int colorFormat) override;
    bool CreateDepthSurfaceImpl(RenderSurface* surface, int depthFormat) override;
    void DestroyRenderSurfaceImpl(RenderSurface* surface) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, int format, int mipCount, uint32_t uploadFlags, int extraValue) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, int format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    bool IsThreadable() const override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    void FinishRendering() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;
    void ReloadResources() override;
    DynamicVBO* CreateDynamicVBO() override;
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;

    // The operations with a base body.
    void InvalidateState() override;
    // A base body may call other virtual functions of the device. Those calls arrive at the
    // overrides in this class and add lines of their own after the line of the outer call. One
    // call from a test can therefore leave several lines; CallsNamed and CallsExcept help to pick
    // out the ones that matter.
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    int GetContextLevel() const override;
    void SetActiveTier(int tier) override;
    void SetMaxBufferedFrames(int count) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override;
    int GetRenderJobCount(int itemCount) const override;
    int GetMinItemsPerRenderJob() const override;
    void SetRecordedStateValue(int value) override;
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    const Matrix4x4f& GetWorldViewMatrix() override;
    // A test that reads state through the device is recorded like any other caller. Copy calls
    // before making such checks, or drop the getters with CallsExcept, or the checks themselves
    // will appear among the lines being compared.
    const Matrix4x4f& GetWorldMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool openGLConventions, bool invertY) const override;
    void SetStagePointerTable(int stage, int count, void* const* pointers) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
    GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& source,
                                 GpuProgramCreationRecord& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetStencilRef(int stencilRef) override;
    void SetConstantBufferData(int id, size_t size, const void* data) override;
    // Do not expect equal channels to give an equal pointer. Compare two declarations by what
    // DeclarationChannels returns for them, not by address.
    VertexDeclaration* GetVertexDeclaration(const ChannelInfoArray& channels) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                             VertexDeclaration* declaration, GfxPrimitiveType topology, ComputeBufferID argumentsBuffer,
                             uint32_t argumentsOffset, uint32_t channelMask) override;
    void ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* items, int count) override;
    void ScheduleDynamicGeometryJobs(JobForEachFunc fillFunction, JobFunc combineFunction,
                                     void (*endFunction)(const JobWaitHandle& fence), DynamicGeometryJobItem* items,
                                     int count, GfxPrimitiveType topology, DynamicVBOChunkHandle* chunkOut) override;
    void EndGeometryJob(GeometryJobHandle handle) override;
    void EndAllGeometryJobs() override;
    void WaitForPendingJobFences() override;
    bool BeginDynamicBatch(uint32_t drawChannels, uint32_t transformChannels, uint32_t stride,
                           VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                           GfxPrimitiveType topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                          uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t valueA,
                          uint32_t valueB) override;
    void EndDynamicBatch(int transformType) override;
    void AddBatchingStats() override;
    void ReleaseSharedMeshData(SharedMeshData* block) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    void ReleaseSharedBlock(SharedDataBlock* block) override;
    void ReleaseSharedObject(SharedGfxObject* object) override;
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer) override;
    void UpdateGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer, const GPUSkinBoneMatrices& bones) override;
    void SkinOnGPU(const GfxVertexStream& sourceStream, GfxBuffer* sourceBuffer, GPUSkinPoseBuffer* poseBuffer,
                   GfxBuffer* destinationBuffer, uint32_t valueA, uint32_t valueB, uint32_t valueC, bool flag) override;
    RenderSurface* CreateRenderColorSurface(TextureID textureID, int width, int height, int samples, int depth,
                                            int dimension, int colorFormat, uint32_t createFlags) override;
    RenderSurface* CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples, int depth,
                                            int dimension, int depthFormat, uint32_t createFlags) override;
    // The pointer is taken by reference, so the device can change the caller's own variable. Code
    // that keeps a second copy of the pointer must not count on that copy being changed as well.
    void DestroyRenderSurface(RenderSurface*& surface) override;
    void ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth) override;
    void IgnoreNextUnresolveOnCurrentRenderTarget() override;
    void IgnoreNextUnresolveOnRS(RenderSurface* surface) override;
    int GetActiveRenderSurfaces(RenderSurface** colors, RenderSurface** depth) const override;
    int GetActiveRenderTargetWidth() const override;
    int GetActiveRenderTargetHeight() const override;
    bool IsActiveRenderTargetBackBuffer() const override;
    RenderSurface* GetBackBufferColorSurface() override;
    RenderSurface* GetBackBufferDepthSurface() override;
    void SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth) override;
    RenderSurface* AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurface* surface) override;
    void MarkColorSurfaceReleased(RenderSurface* surface, int value) override;
    void MarkDepthSurfaceReleased(RenderSurface* surface, int value) override;
    void ConfigureRenderSurfaceA(RenderSurface* surface, int a, int b, int c, float x) override;
    void ConfigureRenderSurfaceB(RenderSurface* surface, int a, int b, int c, int d, float x) override;
    void CopyRenderSurfaceDesc(RenderSurface* destination, const RenderSurface* source) override;
    void AliasRenderSurface(RenderSurface* surface, TextureID sourceTextureID) override;
    bool IsRenderTargetSizeSupported(int width, int height, int colorFormat, int depthFormat) const override;
    void SetRenderSurfaceUserFlags(RenderSurface* surface, int value) override;
    TextureID CreateTextureID() override;
    void FreeTextureID(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    bool UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int elementCount, int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width, int cubeCount,
                                int format, int mipCount, uint32_t uploadFlags) override;
    void GenerateMips(RenderSurface* surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int fourthValue, TextureID destination,
                            int destinationElement, int destinationMip, int eighthValue) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int fourthValue, int sourceX,
                           int sourceY, int width, int height, TextureID destination, int destinationElement,
                           int destinationMip, int destinationX, int destinationY, int fourteenthValue) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mipLevel, const uint8_t* data,
                                 int dataSize, int rowPitch) override;
    void ClearVertexDeclarationCache() override;
    void PresentFrameWithTarget(int target) override;
    void EndDynamicVBOFrame(uint32_t frameNumber) override;
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;
    void Flush() override;
    int InsertCPUFence() override;
    int GetNextCPUFence() override;
    void WaitOnCPUFence(int fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType topology, uint32_t channelMask) override;
    void ImmediateEnd() override;
    void AfterDrawCall() override;
    void SetActiveContext(void* context) override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveStats() override;
    void RestoreStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void GetGlobalDepthBias(float* bias, float* slopeBias) const override;
    // The name arrives as a const char*, for which Format writes the characters. An expected line
    // can therefore be built with a string literal at a different address.
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurface* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetComputeProgramName(ComputeProgramHandle program, const char* name) override;
    void SetMultiDrawScope(int kind) override;
    void NotifyComputeDispatch(int computeShaderInstanceID, int kernelIndex, int x, int y, int z) override;
    void KickRenderThread() override;
    int GetDefaultRenderTextureFormat() const override;
    int GetDefaultHDRRenderTextureFormat() const override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeBufferPointerSecondary(GfxBuffer* buffer) override;
    void* GetNativeComputeBufferPointer(ComputeBufferID buffer) override;
    RenderSurface* GetRealRenderSurface(RenderSurface* surface) override;
    void InsertCustomMarkerCallbackAndData(RenderEventAndDataFunc callback, int eventID, void* data,
                                           size_t size) override;
    void InsertCustomMarkerCallback(RenderEventAndDataFunc callback, void* data) override;
    void InsertCustomMarker(int eventID) override;
    void InsertCustomBlitCallback(CustomBlitFunc callback, void* userData) override;
    ComputeBufferID CreateComputeBufferID() override;
    void FreeComputeBufferID(ComputeBufferID buffer) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle& program, void* first, void* second, void* third,
                                        bool flag) override;
    // sizes and outHandles are parallel arrays: entry i of one belongs to entry i of the other,
    // and the caller provides room for count handles.
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                      ComputeConstantBufferHandle* outHandles) override;
    void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles) override;
    void SetComputeUniform(const ComputeProgramHandle& program, const ComputeUniformParam& uniform, size_t byteCount,
                           const void* data) override;
    void UpdateComputeConstantBuffers(int count, const ComputeConstantBufferHandle* constantBuffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int32_t* bindIndices) override;
    // The four lists have Format overloads that write out their entries, so a test can compare the
    // bindings of a dispatch by value with lists it builds itself.
    void UpdateComputeResources(const ComputeTextureBindings& textures, const ComputeSamplerBindings& samplers,
                                const ComputeConstantBufferBindings& constantBuffers,
                                const ComputeBufferBindings& buffers) override;
    void SetComputeProgram(ComputeProgramHandle& program) override;
    void DispatchComputeProgram(ComputeProgramHandle& program, int x, int y, int z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle& program, ComputeBufferID arguments,
                                        uint32_t offset) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, uint32_t indexCount,
                               uint32_t instanceCount, uint32_t baseVertex) override;
    void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID arguments,
                                       uint32_t offset) override;
    void SetStereoTarget(int eye) override;
    void ReservedHookB(int value) override;
    void IssueVRDeviceEvent(uint32_t first, uint32_t second) override;
    bool ReservedQueryA() const override;
    int GetDeviceCacheKey() const override;
    int ReservedQueryB() const override;
    bool SetCurrentDisplay(int displayIndex) override;
    void AsyncUploadTimeSlice(int timeSliceMs, int bufferSize, uint32_t value) override;
    void SyncAsyncUpload(uint32_t first, AsyncUploadRequest* request, uint64_t requestValue, uint32_t fourth) override;
    bool UsesJobsForDynamicGeometry() const override;
    bool DynamicVBOFrameEndsAtRender() const override;
    void SaveRenderState(GfxCachedRenderState& block) const override;
    void RestoreRenderState(const GfxCachedRenderState& block) override;
    void CopyRenderStateFrom(const GfxDevice& other) override;
    // runningScratch has room for one scratch, so it identifies the current job only while jobs
    // run one after another. Code called from a job can read it to learn which scratch a device
    // call belongs to.
    void ExecuteAsyncCommands(int count, GfxDeviceAsyncCommand::Func function,
                              GfxDeviceAsyncCommand::ArgScratch** scratches, void* userData,
                              const JobWaitHandle& fence) override;
    RenderSurface* AllocRenderSurfaceWrapper() override;
    void InitRenderSurfaceWrapper(RenderSurface*& wrapper, RenderSurface* realSurface, int value) override;
    void FreeRenderSurfaceWrapper(RenderSurface*& wrapper) override;

protected:
    // With recording off a call costs the test of the flag: the text is made
    // out of line, scalars passed on by value, so nothing is spilled for it.
    template <class... Args> void Record(const char* name, const Args&... args) const
    {
        // Args has to be spelled out, because WriteCall takes its parameters through CallArgument,
        // from which the compiler cannot deduce types. The flag is a plain bool read outside the
        // lock, so change it only while no other thread is calling the device.
        if (recording) [[unlikely]]
            WriteCall<Args...>(name, args...);
    }
    // A render thread and the main thread may both call the device.
    void RecordCall(std::string call) const
    {
        // Takes a line that is already built, so the caller has paid for the text even when
        // recording is off. Where that cost matters, use Record, which tests the flag before any
        // formatting.
        if (!recording)
            return;
        std::lock_guard<std::mutex> lock(m_RecordLock);
        calls.push_back(std::move(call));
    }

private:
    struct RecordedBuffer;
    struct RecordedDeclaration;

    // Picks how an argument travels to WriteCall: an int, an enum or a pointer by value, a
    // Matrix4x4f as const Matrix4x4f&. The reference is more than a saving: a type without its own
    // Format overload is recorded by address, and a copy would give the address of the copy, which
    // no expected line could match.
    template <class T> using CallArgument = std::conditional_t<std::is_scalar_v<T>, T, const T&>;
    template <class... Args>
    [[gnu::noinline, gnu::cold]] void WriteCall(const char* name, CallArgument<Args>... args) const
    {
        // The text is built before the lock is taken, so threads wait for each other only during
        // the append. Lines of one thread keep their order; between threads the order is that of
        // the appends, which can differ from the order in which the calls began.
        std::string call = gfxrecord::Call(name, args...);
        std::lock_guard<std::mutex> lock(m_RecordLock);
        calls.push_back(std::move(call));
    }
    // Kept out of line and cold like WriteCall, so the copying into vectors does not weigh on a
    // DrawBuffers call made with recording off.
    [[gnu::noinline, gnu::cold]] void RecordDraw(GfxBuffer* indexBuffer, const GfxVertexStream* streams,
                                                 int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                                 VertexDeclaration* declaration, uint32_t channelMask);

    // Mutable because const queries record as well and have to lock it. calls is public and can be
    // read without this lock, so a test should look at it only once the other threads have stopped
    // using the device.
    mutable std::mutex m_RecordLock;

    // By address: a device may hold thousands of buffers and free them in any order.
    std::unordered_map<const GfxBuffer*, std::unique_ptr<RecordedBuffer>> m_Buffers;
    // Each object is allocated separately, so its address stays the same when the vector grows and
    // moves its unique_ptrs. Storing the objects directly in the vector would invalidate pointers
    // already handed out.
    std::vector<std::unique_ptr<RecordedDeclaration>> m_Declarations;
    // Owns the blend states, as the three lists below own the other kinds. They are released with
    // the device at the latest, so no state pointer may be used after the device is destroyed.
    std::vector<std::unique_ptr<DeviceBlendState>> m_BlendStates;
    std::vector<std::unique_ptr<DeviceDepthState>> m_DepthStates;
    std::vector<std::unique_ptr<DeviceStencilState>> m_StencilStates;
    std::vector<std::unique_ptr<DeviceRasterState>> m_RasterStates;
    GfxRenderTargetSetup m_Targets;
    RectInt m_Viewport;
    RectInt m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    // A single flag for all indices: it can tell that a random write target is set, but not which
    // one.
    bool m_RandomWriteTarget = false;
};

// Tells the compiler not to instantiate the template in each file that includes this header, but
// to rely on one explicit instantiation in a source file. Since most member bodies are not in the
// header, using a further Base means adding an instantiation for it, or the link fails.
extern template class RecordingGfxDeviceBase<GfxDevice>;
extern template class RecordingGfxDeviceBase<GfxThreadableDevice>;

typedef RecordingGfxDeviceBase<GfxDevice> RecordingGfxDevice;

// The same for code that takes the threadable path (the threadable flag set).
class RecordingThreadableGfxDevice : public RecordingGfxDeviceBase<GfxThreadableDevice>
{
public:
    // These two are overridden here and not in the template, where an override has to match a
    // virtual function of both bases, GfxDevice and GfxThreadableDevice.
    void SetIsRenderThread(bool isRenderThread) override;
    void SetShaders(const GpuProgram* const programs[kShaderStageCount],
                    const GpuProgramParameters* const parameters[kShaderStageCount],
                    const uint8_t* const values[kShaderStageCount]) override;
};

// Installs the device as the current one for the scope.
class ScopedGfxDevice
{
public:
    // The initializer runs before the body, so the old device is read before the new one replaces
    // it. Scopes can be nested: with A current, an outer scope for B and an inner one for C,
    // leaving the inner scope brings back B and leaving the outer one brings back A. Declare the
    // device before the scope, so that it is destroyed after the scope has ended.
    explicit ScopedGfxDevice(GfxDevice* device) : m_Previous(GetGfxDevice()) { SetGfxDevice(device); }
    ~ScopedGfxDevice() { SetGfxDevice(m_Previous); }
    // A copy would put the previous device back a second time, possibly in the middle of another
    // scope, so copying is ruled out.
    ScopedGfxDevice(const ScopedGfxDevice&) = delete;
    ScopedGfxDevice& operator=(const ScopedGfxDevice&) = delete;

private:
    // Not owned, and restored as it was found, so it must still be alive when the scope ends.
    GfxDevice* m_Previous;
};
