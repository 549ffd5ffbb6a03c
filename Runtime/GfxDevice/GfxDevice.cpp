/*
 * Implements the shared base of the graphics devices: cached render state and matrices, render
 * surface records, geometry jobs, default vertex streams and the global device pointers. Many
 * entry points do nothing here or return a fixed value. State setters write m_State and raise
 * dirty flags; surface calls fill a plain record and pass it to an Impl method. Geometry jobs
 * write into buffers opened for them, so they are waited for before those writes are ended. Two
 * globals are kept apart: the device that GetGfxDevice returns, and the real device, whose
 * projection conventions and owner thread count.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/GfxDeviceGlobals.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureModuleHooks.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Jobs/JobBatchDispatcher.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Services/Threads/Thread.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>

constinit std::atomic<GfxDevice*> gfxdeviceglobals::g_Device{nullptr};
constinit std::atomic<GfxDevice*> gfxdeviceglobals::g_RealDevice{nullptr};

namespace
{
// The thread that owns the real device, compared by IsRealGfxDeviceThread. It means something only
// while g_RealDevice is set.
constinit std::atomic<ThreadID> s_RealDeviceThread{};
constinit std::atomic<int> s_ThreadingMode{0};
// Holds the last ID handed out. The first ID is 1, so 0 stays unused until the 32-bit counter
// wraps.
constinit std::atomic<uint32_t> s_TextureIDCounter{0};
constinit std::atomic<uint32_t> s_ComputeBufferIDCounter{0};
constinit std::atomic<bool> s_ParallelRenderJobs{false};
constinit std::atomic<PluginRenderEventHandler> s_PluginRenderEvents{nullptr};

// A plain object without a lock or atomics, so its pointers have to be filled in before another
// thread reads them.
TextureModuleHooks s_TextureModuleHooks;

constexpr int kMinItemsPerRenderJob = 128;
constexpr size_t kGeometryJobTableReserve = 128;
constexpr int32_t kGeometryJobsPerKick = 64;

// Guards the first creation of a device's dynamic VBO.
Mutex s_DynamicVBOCreation;

constexpr int32_t kInsertCustomMarkerCallbackEventID = 6;

// Row r of a projection produces component r of the clip position, so negating row 1 mirrors y and
// negating row 2 mirrors z.
void NegateRow(Matrix4x4f& m, int row)
{
    for (int column = 0; column < 4; ++column)
        m.Get(row, column) = -m.Get(row, column);
}

void Multiply(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    MatrixProduct4x4(a.GetPtr(), b.GetPtr(), out.GetPtr());
}

// Gives the smallest power of two not below n: 5 gives 8, 8 gives 8, and 0 or 1 gives 1. The
// argument must not exceed 2^31, or the shift runs out of bits and the loop cannot end; the caller
// here passes a positive int, which stays below that.
uint32_t NextPowerOfTwo(uint32_t n)
{
    uint32_t power = 1;
    while (power < n)
        power <<= 1;
    return power;
}

// The repeated element of each default vertex stream.
struct DefaultStreamPattern
{
    // Bytes per element. It is also how much of words is copied for each vertex, so it may not
    // exceed 28.
    uint32_t stride;
    uint32_t words[7];
};

// Any kind without a case of its own gets the 28-byte pattern of seven floats. Their bits are
// copied into the words, because reading a float through an integer pointer is undefined.
DefaultStreamPattern PatternOf(DefaultVertexStreamKind kind)
{
    switch (kind)
    {
    case kDefaultStreamColor:
        return {8, {0xFFFFFFFFu, 0u}};
    case kDefaultStreamNormalTangentBytes:
        return {8, {0x00FF0000u, 0x000000FFu}};
    default:
    {
        DefaultStreamPattern pattern{28, {}};
        const float values[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
        std::memcpy(pattern.words, values, sizeof(values));
        return pattern;
    }
    }
}
} // namespace

// Returns the one shared instance for both filling and reading. The users in this file test a hook
// for null before calling it.
TextureModuleHooks& GetTextureModuleHooks()
{
    return s_TextureModuleHooks;
}

// --- Construction and destruction ---------------------------------------------

GfxDevice::GfxDevice()
    : m_MemLabel(kMemGfxDevice), m_ClientRecording(0), m_Threadable(0), m_DefaultVertexStreams{},
      m_RecordedStateValue(0), m_MatrixChangeFlags(0), m_Renderer(kRendererNull), m_MaxBufferedFrames(0),
      m_DeviceValue(0), m_BackBufferColor(nullptr), m_BackBufferDepth(nullptr), m_DynamicVBO(nullptr),
      m_GeometryJobs(kMemGfxDevice), m_GeometryJobHandles(kMemGfxDevice), m_PendingJobFences(kMemGfxDevice),
      m_Immediate(CreateImmediateModeState())
{
    // Clearing comes first because InitializeRenderStateBlock sets only some of the fields; what
    // it leaves alone starts at zero, and what it sets must not be wiped afterwards.
    std::memset(static_cast<void*>(&m_State), 0, sizeof(m_State));
    InitializeRenderStateBlock(m_State);
    m_Stats.ResetFrameCounters();
    m_SavedStats.ResetFrameCounters();
    m_State.activeCubemapFace = -1;
    m_State.deviceFields[0] = 0;
    m_State.deviceFields[1] = 0;
    m_State.deviceFields[2] = 3;
    m_State.insideFrame = 0;
    m_State.invertProjectionMatrix = 0;
    m_State.userBackfaceMode = 0;
    m_State.forceCullMode = kCullUnknown;
    // Has to follow InitializeRenderStateBlock, which sets this flag to 0. A new device starts
    // with its raster state marked as not yet applied.
    m_State.rasterStateDirty = 1;
}

// Frees neither the dynamic VBO nor the default vertex streams. ReleaseDynamicVBO and
// DeleteDefaultVertexStreams do that and have to run earlier.
GfxDevice::~GfxDevice()
{
    // The buffers still linked belong to whoever made them; the list only lets go of them.
    m_Buffers.clear();
    DestroyImmediateModeState(m_Immediate);
}

// Counts as off while there are no player settings.
bool GetGraphicsJobsSetting()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->graphicsJobs;
}

// Writes the built-in textures, vectors and matrices and two flags, and nothing else in the block.
// Both callers clear the whole block beforehand.
void GfxDevice::InitializeRenderStateBlock(GfxCachedRenderState& block)
{
    for (BuiltinTextureSlot& slot : block.builtinTextures)
        slot = BuiltinTextureSlot{{0, 0, 1, 0, -1}};
    for (Vector4f& vector : block.builtinVectors)
        vector = Vector4f();
    // Runs after all vectors have been reset, because it changes just the x of the light
    // positions.
    for (int light = 0; light < kBuiltinLightCount; ++light)
        block.builtinVectors[kBuiltinVectorLightPosition0 + light].x = 1.0f;
    for (Matrix4x4f& matrix : block.builtinMatrices)
        matrix.SetZero();
    block.builtinParamsChanged = 0;
    block.rasterStateDirty = 0;
}

// --- Life, state reset and plug-in hooks ----------------------------------------

void GfxDevice::InvalidateState()
{
    // Forgets the cull settings and immediate-mode attributes, which native code may have changed
    // behind the device's back. Matrices and the other built-in parameters are kept.
    m_State.userBackfaceMode = 0;
    m_State.forceCullMode = kCullUnknown;
    m_State.rasterStateDirty = 1;
    ResetImmediateAttributes();
}

// Paired with AfterPluginRender around native rendering. Both invalidate, so cached state is not
// relied on when entering the foreign code or when coming back from it.
void GfxDevice::BeforePluginRender()
{
    InvalidateState();
}

void GfxDevice::AfterPluginRender()
{
    InvalidateState();
}

int GfxDevice::GetContextLevel() const
{
    return 0;
}

// The tier is stored in the global capabilities, so it applies to all devices and not just to this
// one.
void GfxDevice::SetActiveTier(int tier)
{
    GetGraphicsCaps().activeTier = tier;
}

void GfxDevice::SetMaxBufferedFrames(int count)
{
    m_MaxBufferedFrames = count;
}

// --- Projection flipping, blend barrier and render-job sizing ------------------

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    const uint8_t flag = enable ? 1 : 0;
    // Needed for correctness, not only for speed: the projection is flipped by changing signs, so
    // a second call with the same value would flip it back.
    if (m_State.invertProjectionMatrix == flag)
        return;
    m_State.invertProjectionMatrix = flag;
    m_State.rasterStateDirty = 1;
    // Keeps the sign that shaders read in step with the matrix: -1 while the projection is
    // inverted, 1 otherwise.
    m_State.builtinVectors[kBuiltinVectorProjectionParams].x = enable ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_State.builtinMatrices[kBuiltinMatrixDeviceProjection];
    projection.Get(1, 1) = -projection.Get(1, 1);
    projection.Get(1, 3) = -projection.Get(1, 3);
    m_MatrixChangeFlags |= kProjectionMatrixChanged;
    m_State.builtinParamsChanged = 1;
    // The view-projection product contains the device projection, so it has to be rebuilt after
    // the sign change. The matrix returned by GetProjectionMatrix stays as the caller gave it.
    Multiply(projection, m_State.builtinMatrices[kBuiltinMatrixView],
             m_State.builtinMatrices[kBuiltinMatrixViewProjection]);
}

void GfxDevice::BlendBarrier() {}

// The count depends on the worker threads and not on the number of items. With parallel render
// jobs switched off it is 1, whatever the worker count.
int GfxDevice::GetRenderJobCount(int /*itemCount*/) const
{
    if (!GetParallelRenderJobsEnabled())
        return 1;
    // Callers divide by the count: a run without workers still has one job.
    return std::max(1, GetJobQueueWorkerCount());
}

int GfxDevice::GetMinItemsPerRenderJob() const
{
    return kMinItemsPerRenderJob;
}

void GfxDevice::SetRecordedStateValue(int value)
{
    m_RecordedStateValue = value;
}

// Records the value and marks the raster state dirty, even if nothing changed; no API call is made
// here.
void GfxDevice::StoreUserBackfaceMode(bool enable)
{
    m_State.userBackfaceMode = enable ? 1 : 0;
    m_State.rasterStateDirty = 1;
}

void GfxDevice::StoreForceCullMode(int cullMode)
{
    m_State.forceCullMode = cullMode;
    m_State.rasterStateDirty = 1;
}

// --- Transforms ------------------------------------------------------------------

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    // An odd number of negative scale axes mirrors the mesh and reverses its triangle winding, so
    // the winding test is inverted to match. It is set on each call, which keeps one mirrored
    // object from affecting the next.
    SetInvertWinding((transformType & kTransformOddNegativeScale) != 0);
}

// Also resets the world matrix to identity, so a caller has to set the view first and the world
// matrix after it.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_State.worldViewDirty = 1;
    m_State.builtinParamsChanged = 1;
    m_State.builtinMatrices[kBuiltinMatrixView] = matrix;
    // This shortcut holds for affine matrices only; a view matrix with a projective last row would
    // get a wrong inverse.
    Matrix4x4f::InvertAffine(matrix, m_State.builtinMatrices[kBuiltinMatrixInverseView]);
    m_State.worldMatrix.SetIdentity();
    // Uses the device projection as it is now. If both matrices change, setting the projection
    // before the view gives the right product without a further call.
    Multiply(m_State.builtinMatrices[kBuiltinMatrixDeviceProjection], matrix,
             m_State.builtinMatrices[kBuiltinMatrixViewProjection]);
    m_MatrixChangeFlags |= kViewMatrixChanged;
}

// Keeps two versions: the matrix as given, for GetProjectionMatrix, and one converted to the
// device's clip-space conventions, for rendering. The view-projection product is left as it was
// until UpdateViewProjectionMatrix or SetViewMatrix rebuilds it.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_State.builtinParamsChanged = 1;
    Matrix4x4f& projection = m_State.builtinMatrices[kBuiltinMatrixDeviceProjection];
    // Copied first because the conversion below works in place.
    projection = matrix;
    // The conventions are the API device's, also when this is the client in front of it.
    const GfxDevice* real = GetRealGfxDevice();
    (real != nullptr ? real : this)
        ->CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLTextureCoords,
                                          m_State.invertProjectionMatrix != 0);
    m_State.projectionMatrix = matrix;
    m_MatrixChangeFlags |= kProjectionMatrixChanged;
}

// Completes a SetProjectionMatrix that is not followed by SetViewMatrix. Without it the product
// still contains the earlier projection.
void GfxDevice::UpdateViewProjectionMatrix()
{
    m_State.builtinParamsChanged = 1;
    Multiply(m_State.builtinMatrices[kBuiltinMatrixDeviceProjection], m_State.builtinMatrices[kBuiltinMatrixView],
             m_State.builtinMatrices[kBuiltinMatrixViewProjection]);
}

const Matrix4x4f& GfxDevice::GetWorldMatrix() const
{
    return m_State.worldMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix() const
{
    return m_State.builtinMatrices[kBuiltinMatrixView];
}

const Matrix4x4f& GfxDevice::GetProjectionMatrix() const
{
    return m_State.projectionMatrix;
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix() const
{
    return m_State.builtinMatrices[kBuiltinMatrixDeviceProjection];
}

// Converts in place a projection whose clip depth runs from -w to w. With OpenGL conventions that
// range stays, so the only change is the mirrored z for reversed depth, and invertY has no effect.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool openGLConventions, bool invertY) const
{
    const bool reverseZ = GetGraphicsCaps().usesReverseZ;
    if (openGLConventions)
    {
        if (reverseZ)
            NegateRow(m, 2);
        return;
    }
    if (invertY)
        NegateRow(m, 1);
    // Clip depth from [-w, w] to [0, w], or to [w, 0] with reversed depth.
    const float scale = reverseZ ? -0.5f : 0.5f;
    // With the usual scale, near (z = -w) gives -0.5w + 0.5w = 0 and far (z = w) gives w. With
    // reversed depth, near gives w and far gives 0. Row 3 is read but not changed, so the columns
    // can be handled one at a time.
    for (int column = 0; column < 4; ++column)
        m.Get(2, column) = scale * m.Get(2, column) + 0.5f * m.Get(3, column);
}

// --- Textures, shader parameters and GPU programs -----------------------------------

void GfxDevice::SetStagePointerTable(int /*stage*/, int /*count*/, void* const* /*pointers*/) {}

// Nothing is shared at this level; the sheet goes down the same path as a copied one.
void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    SetShaderPropertiesCopied(properties);
}

GpuProgram* GfxDevice::CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& source,
                                        GpuProgramCreationRecord& output)
{
    // The leading :: picks the free function. Without it the name would find this member, which
    // would then call itself without end.
    return ::CreateGpuProgram(programType, source, output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr)
        CORVA_DELETE(program, kMemGfxDevice);
}

void GfxDevice::SetConstantBufferData(int /*id*/, size_t /*size*/, const void* /*data*/) {}

// --- Buffers and draws ---------------------------------------------------------------

VertexDeclaration* GfxDevice::GetVertexDeclaration(const ChannelInfoArray& /*channels*/)
{
    return nullptr;
}

void GfxDevice::DrawBuffers(GfxBuffer* /*indexBuffer*/, const GfxVertexStream* /*streams*/, int /*streamCount*/,
                            const DrawBuffersRange* /*ranges*/, int /*rangeCount*/, VertexDeclaration* /*declaration*/,
                            uint32_t /*channelMask*/)
{
}

void GfxDevice::DrawBuffersIndirect(GfxBuffer* /*indexBuffer*/, const GfxVertexStream* /*streams*/, int /*streamCount*/,
                                    VertexDeclaration* /*declaration*/, GfxPrimitiveType /*topology*/,
                                    ComputeBufferID /*argumentsBuffer*/, uint32_t /*argumentsOffset*/,
                                    uint32_t /*channelMask*/)
{
}

void GfxDevice::LinkBuffer(GfxBuffer* buffer)
{
    // The newest buffer first.
    if (buffer != nullptr)
        m_Buffers.push_front(buffer->GetListNode());
}

// The list node belongs to the buffer, so removing it takes no search through the device's list.
void GfxDevice::UnlinkBuffer(GfxBuffer* buffer)
{
    if (buffer != nullptr)
        buffer->GetListNode().RemoveFromList();
}

// --- Geometry jobs, dynamic batching, deferred releases and GPU skinning -------------

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* items, int count)
{
    // Passing no translation function means that the items already name buffers this device can
    // write to.
    ScheduleGeometryJobsOfBuffers(function, items, count, nullptr);
}

// For each item, opens its vertex and index ranges for writing, stores the pointers in the item's
// record and schedules a job on that record. The slot in m_GeometryJobs keeps the fence and the
// opened buffers until EndGeometryJobSlot. A slot still in use has to be ended before its handle
// is scheduled again, or its earlier fence and buffers are lost. The optional function translates
// each buffer first.
void GfxDevice::ScheduleGeometryJobsOfBuffers(GeometryJobFunc function, const GeometryJobInstruction* items, int count,
                                              GfxBuffer* (*realBuffer)(GfxBuffer* buffer))
{
    if (items == nullptr || count <= 0)
        return;
    m_GeometryJobs.reserve(kGeometryJobTableReserve);
    JobBatchDispatcher dispatcher(0, kGeometryJobsPerKick);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& item = items[i];
        // The job writes its pointers through the record: none, no job.
        if (item.data == nullptr)
            CORVA_REPORT_RETURN(, kLogModeError, "ScheduleGeometryJobs: a job without its output record is refused");
        // The low bits of a handle are its slot number; the rest only tells whether the handle is
        // still valid.
        const uint32_t index = item.handle & HandleAllocator::kIndexMask;
        if (index >= m_GeometryJobs.size())
            m_GeometryJobs.resize(index + 1, GeometryJobEntry{});
        GeometryJobEntry& entry = m_GeometryJobs[index];
        GeometryJobData& output = *item.data;
        // Cleared up front, so a missing buffer or a failed write leaves null. The sizes are
        // filled in regardless, so a job has to test the pointers and not the sizes.
        output.vertexData = nullptr;
        output.indexData = nullptr;
        GfxBuffer* vertexBuffer = realBuffer != nullptr ? realBuffer(item.vertexBuffer) : item.vertexBuffer;
        GfxBuffer* indexBuffer = realBuffer != nullptr ? realBuffer(item.indexBuffer) : item.indexBuffer;
        if (vertexBuffer != nullptr)
        {
            output.vertexData = BeginBufferWrite(vertexBuffer, item.vertexOffset, item.vertexSize);
            // The buffer is noted only if opening it worked, so that EndGeometryJobSlot does not
            // end a write that was not begun.
            if (output.vertexData != nullptr)
            {
                entry.vertexBuffer = vertexBuffer;
                entry.vertexBytes = item.vertexSize;
            }
        }
        output.vertexSize = item.vertexSize;
        if (indexBuffer != nullptr)
        {
            output.indexData = BeginBufferWrite(indexBuffer, item.indexOffset, item.indexSize);
            if (output.indexData != nullptr)
            {
                entry.indexBuffer = indexBuffer;
                entry.indexBytes = item.indexSize;
            }
        }
        output.indexSize = item.indexSize;
        // The job takes its record as its only argument.
        dispatcher.ScheduleJob(entry.fence, reinterpret_cast<JobFunc>(function), &output);
    }
    dispatcher.KickJobs();
}

// Fits all items into one chunk of the dynamic VBO, gives each item its pointers and runs the fill
// jobs over them. A first pass adds up the sizes and a second hands out the offsets. The jobs run
// even when no chunk was obtained, with null pointers in the items, so the fill function has to
// cope with null. The items must stay alive until the fill fence is done.
void GfxDevice::ScheduleDynamicGeometryJobs(JobForEachFunc fillFunction, JobFunc combineFunction,
                                            void (*endFunction)(const JobWaitHandle& fence),
                                            DynamicGeometryJobItem* items, int count, GfxPrimitiveType topology,
                                            DynamicVBOChunkHandle* chunkOut)
{
    // There is one pending record per device, so earlier work has to be finished before the record
    // is written again.
    FinishPendingDynamicGeometry();
    if (items == nullptr || count < 0)
        count = 0;

    // The chunk has a single stride, so it takes the least common multiple of the items' strides:
    // 12 and 16 give 48. Starting at 1 keeps it usable as a divisor when every stride is 0.
    uint32_t commonStride = 1;
    for (int i = 0; i < count; ++i)
        if (items[i].vertexStride != 0)
            commonStride = std::lcm(commonStride, items[i].vertexStride);
    // Each item starts on a multiple of its own stride after the one before.
    uint64_t totalBytes = 0;
    uint64_t totalIndices = 0;
    for (int i = 0; i < count; ++i)
    {
        // Example: 5 vertices of 12 bytes end at 60. An item with stride 16 then starts at 64, and
        // its 3 vertices end at 112. With a common stride of 48 that rounds up to 3 chunk
        // vertices, or 144 bytes. The lower limit of 1 avoids dividing by a zero stride.
        const uint32_t stride = std::max(items[i].vertexStride, 1u);
        totalBytes =
            (totalBytes + stride - 1) / stride * stride + uint64_t(items[i].vertexCount) * items[i].vertexStride;
        totalIndices += items[i].indexCount;
    }
    const uint64_t vertices = (totalBytes + commonStride - 1) / commonStride;

    DynamicVBOChunkHandle local;
    DynamicVBOChunkHandle& chunk = chunkOut != nullptr ? *chunkOut : local;
    bool haveChunk = false;
    // The sums are kept in 64 bits so that this test can see totals too large for the 32-bit chunk
    // request. Such a request, like an empty one, goes on without a chunk.
    if ((vertices != 0 || totalIndices != 0) && vertices <= UINT32_MAX && totalIndices <= UINT32_MAX)
        if (DynamicVBO* vbo = GetDynamicVBO())
            haveChunk = vbo->GetChunk(commonStride, uint32_t(vertices), uint32_t(totalIndices), topology, chunk);

    uint64_t byteOffset = 0;
    uint64_t indexOffset = 0;
    for (int i = 0; i < count; ++i)
    {
        DynamicGeometryJobItem& item = items[i];
        const uint32_t stride = std::max(item.vertexStride, 1u);
        // Has to round exactly as the sizing pass did, or the last items would run past the end of
        // the chunk.
        byteOffset = (byteOffset + stride - 1) / stride * stride;
        item.vertexData = haveChunk && item.vertexCount != 0 && chunk.vertexPtr != nullptr
                              ? static_cast<uint8_t*>(chunk.vertexPtr) + byteOffset
                              : nullptr;
        // Indices are 16 bits wide, so indexOffset counts indices, while byteOffset counts bytes.
        item.indexData = haveChunk && item.indexCount != 0 && chunk.indexPtr != nullptr
                             ? static_cast<uint16_t*>(chunk.indexPtr) + indexOffset
                             : nullptr;
        byteOffset += uint64_t(item.vertexCount) * item.vertexStride;
        indexOffset += item.indexCount;
    }

    JobWaitHandle fillFence;
    // With no items nothing is scheduled, the combine function does not run, and the fence stays
    // empty.
    if (count > 0)
        ScheduleJobForEach(fillFence, fillFunction, items, uint32_t(count), combineFunction);

    // Kept pending without a chunk too, so that the fill jobs, which read the
    // caller's items, are waited for before the next use.
    if (haveChunk || !fillFence.IsEmpty())
    {
        const DynamicVBOChunkHandle filled = haveChunk ? chunk : DynamicVBOChunkHandle();
        PendingDynamicGeometry& pending = m_PendingDynamicGeometry;
        // Fills the single pending record. The sequence number lets FinishStartedDynamicGeometry
        // tell this record from a later one, and a started count different from finished marks
        // work as outstanding.
        const auto record = [&](const JobWaitHandle& fence)
        {
            pending.chunk = filled;
            pending.vertexCount = uint32_t(vertices);
            pending.indexCount = uint32_t(totalIndices);
            ++pending.sequence;
            pending.started.fetch_add(1, std::memory_order_release);
            pending.fence = fence;
        };
        if (UsesJobsForDynamicGeometry())
        {
            // The release job reads the record under the lock, so it waits for it to be complete.
            ScopedLock lock(m_GeometryJobMutex);
            JobWaitHandle releaseFence;
            // The release job depends on the fill fence, so the chunk is given back only after the
            // jobs have written it. Its own fence goes into the record, which makes one wait cover
            // both steps.
            ScheduleJobDepends(releaseFence, &ReleasePendingChunkJob, this, fillFence);
            record(releaseFence);
        }
        else
            record(fillFence);
    }
    // Called even when nothing was scheduled. It receives the fence of the fill jobs and not that
    // of the release job.
    if (endFunction != nullptr)
        endFunction(fillFence);
}

// Gives the filled chunk back from a job, so that nobody has to wait for the fill just to do this.
// The record is copied under the lock, and the lock is dropped before the VBO is touched.
void GfxDevice::ReleasePendingChunkJob(void* userData)
{
    GfxDevice* device = static_cast<GfxDevice*>(userData);
    DynamicVBOChunkHandle chunk;
    uint32_t vertices = 0;
    uint32_t indices = 0;
    {
        ScopedLock lock(device->m_GeometryJobMutex);
        chunk = device->m_PendingDynamicGeometry.chunk;
        vertices = device->m_PendingDynamicGeometry.vertexCount;
        indices = device->m_PendingDynamicGeometry.indexCount;
    }
    GfxDevice* real = GetRealGfxDevice();
    // Taken from the real device. The handle is checked as well, because a record can be pending
    // without a chunk.
    DynamicVBO* vbo = real != nullptr ? real->GetDynamicVBO() : nullptr;
    if (vbo != nullptr && vbo->IsHandleValid(chunk))
        vbo->ReleaseChunk(chunk, vertices, indices);
}

// Ends the pending dynamic geometry, if there is any. With jobs it only waits and clears the
// record, because ReleasePendingChunkJob has already returned the chunk; without jobs it returns
// the chunk itself.
void GfxDevice::FinishStartedDynamicGeometry()
{
    PendingDynamicGeometry& pending = m_PendingDynamicGeometry;
    if (UsesJobsForDynamicGeometry())
    {
        JobWaitHandle fence;
        uint32_t sequence = 0;
        {
            ScopedLock lock(m_GeometryJobMutex);
            if (pending.started == pending.finished)
                return;
            // Copied so that the wait can happen outside the lock. The release job takes the same
            // mutex, so waiting while holding it would deadlock.
            fence = pending.fence;
            sequence = pending.sequence;
        }
        if (!fence.IsEmpty())
            WaitForJobsWithoutClearing(fence);
        ScopedLock lock(m_GeometryJobMutex);
        // During the wait another thread may have finished this record or started a new one. The
        // record is cleared only if it is still the one that was waited for.
        if (pending.sequence == sequence && pending.started != pending.finished)
        {
            pending.finished.store(pending.started.load(std::memory_order_relaxed), std::memory_order_release);
            pending.chunk = DynamicVBOChunkHandle();
            pending.vertexCount = 0;
            pending.indexCount = 0;
            pending.fence = JobWaitHandle();
        }
        return;
    }
    if (pending.started == pending.finished)
        return;
    if (!pending.fence.IsEmpty())
        WaitForJobs(pending.fence);
    // Copied out because the record is reset before the chunk is released.
    const DynamicVBOChunkHandle chunk = pending.chunk;
    const uint32_t vertices = pending.vertexCount;
    const uint32_t indices = pending.indexCount;
    pending.chunk = DynamicVBOChunkHandle();
    pending.vertexCount = 0;
    pending.indexCount = 0;
    pending.finished.fetch_add(1, std::memory_order_release);
    // Cleared first: releasing the chunk asks for pending work again.
    DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire);
    DynamicVBOChunkHandle released = chunk;
    if (vbo != nullptr && vbo->IsHandleValid(released))
        vbo->ReleaseChunk(released, vertices, indices);
}

// Waits for the slot's job and then ends the buffer writes, in that order, since the job writes
// through the opened memory. An index past the table belongs to a handle that was not scheduled
// and is ignored.
void GfxDevice::EndGeometryJobSlot(uint32_t index)
{
    if (index >= m_GeometryJobs.size())
        return;
    GeometryJobEntry& entry = m_GeometryJobs[index];
    // Waited for even when no buffer was mapped: the job still reads its
    // record, which its caller may free once the job has ended.
    if (!entry.fence.IsEmpty())
        WaitForJobs(entry.fence);
    if (entry.vertexBuffer != nullptr)
        EndBufferWrite(entry.vertexBuffer, entry.vertexBytes);
    if (entry.indexBuffer != nullptr)
        EndBufferWrite(entry.indexBuffer, entry.indexBytes);
    // Cleared so that ending the same slot again does not end these writes a second time.
    entry.vertexBuffer = nullptr;
    entry.indexBuffer = nullptr;
}

// A stale or unknown handle is ignored, so ending the same job twice does no harm.
void GfxDevice::EndGeometryJob(GeometryJobHandle handle)
{
    if (!m_GeometryJobHandles.IsValid(handle))
        return;
    m_GeometryJobHandles.Free(handle);
    EndGeometryJobSlot(handle & HandleAllocator::kIndexMask);
}

// Finishes the work of all slots but leaves their handles valid, so those can be scheduled again.
// EndAllGeometryJobs gives up the handles too.
void GfxDevice::EndAllGeometryJobSlots()
{
    for (uint32_t i = 0; i < m_GeometryJobs.size(); ++i)
        EndGeometryJobSlot(i);
}

void GfxDevice::EndAllGeometryJobs()
{
    EndAllGeometryJobSlots();
    m_GeometryJobHandles.FreeAll();
}

// Registers work that WaitForPendingJobFences has to wait for, for example before a render surface
// is destroyed. Empty fences have nothing to wait for and are dropped.
void GfxDevice::AddPendingJobFence(const JobWaitHandle& fence)
{
    if (!fence.IsEmpty())
        m_PendingJobFences.push_back(fence);
}

void GfxDevice::WaitForPendingJobFences()
{
    // Goes from the newest fence to the oldest. Testing before the decrement keeps the unsigned
    // counter right for an empty list.
    for (size_t i = m_PendingJobFences.size(); i-- > 0;)
        WaitForJobs(m_PendingJobFences[i]);
    m_PendingJobFences.clear();
    // Done after the waits, so the jobs behind these fences can no longer be using a cached
    // declaration.
    if (GetGraphicsJobsSetting())
        ClearVertexDeclarationCache();
}

void GfxDevice::ReleaseSharedMeshData(SharedMeshData* block)
{
    // The last reference frees the block with its arrays.
    if (block != nullptr)
        block->Release();
}

void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data != nullptr)
        data->Release();
}

// Drops one reference; the block lives on while others hold it. The neighbouring release functions
// work the same way and also accept null.
void GfxDevice::ReleaseSharedBlock(SharedDataBlock* block)
{
    if (block != nullptr)
        block->Release();
}

void GfxDevice::ReleaseSharedObject(SharedGfxObject* object)
{
    if (object != nullptr)
        object->Release();
}

// There is no GPU skinning at this level: no pose buffer is made, and the three calls after this
// one do nothing.
GPUSkinPoseBuffer* GfxDevice::CreateGPUSkinPoseBuffer()
{
    return nullptr;
}

void GfxDevice::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* /*poseBuffer*/) {}

void GfxDevice::UpdateGPUSkinPoseBuffer(GPUSkinPoseBuffer* /*poseBuffer*/, const GPUSkinBoneMatrices& /*bones*/) {}

void GfxDevice::SkinOnGPU(const GfxVertexStream& /*sourceStream*/, GfxBuffer* /*sourceBuffer*/,
                          GPUSkinPoseBuffer* /*poseBuffer*/, GfxBuffer* /*destinationBuffer*/, uint32_t /*valueA*/,
                          uint32_t /*valueB*/, uint32_t /*valueC*/, bool /*flag*/)
{
}

// --- Render surfaces -------------------------------------------------------------------

RenderSurface* GfxDevice::CreateRenderSurface(bool color, TextureID textureID, int width, int height, int samples,
                                              int depth, int dimension, int format, uint32_t createFlags)
{
    // Allocates a zeroed record, fills in the common fields and leaves the API objects to the
    // colour or depth Impl. Null is returned only if no record could be allocated.
    RenderSurface* surface = AllocRenderSurface(color);
    if (surface == nullptr)
        return nullptr;
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->depth = depth;
    surface->samples = samples;
    surface->flags = createFlags;
    surface->dim = dimension;
    surface->backBuffer = 0;
    // Needs both the creation flag and the device capability. The actions are set before the Impl
    // call, which can therefore read them.
    if ((createFlags & kSurfaceCreateNoLoadStore) != 0 && GetGraphicsCaps().metal.hasNoLoadStoreSurfaces)
    {
        surface->loadAction = 2;
        surface->storeAction = 1;
    }
    const bool created = color ? CreateColorSurfaceImpl(surface, format) : CreateDepthSurfaceImpl(surface, format);
    // A failed creation still returns the record, marked with this flag. Callers have to test the
    // flag as well as null, and the record still has to be destroyed.
    if (!created)
        surface->flags |= kSurfaceCreateFailed;
    return surface;
}

RenderSurface* GfxDevice::CreateRenderColorSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                   int dimension, int colorFormat, uint32_t createFlags)
{
    return CreateRenderSurface(true, textureID, width, height, samples, depth, dimension, colorFormat, createFlags);
}

RenderSurface* GfxDevice::CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                   int dimension, int depthFormat, uint32_t createFlags)
{
    return CreateRenderSurface(false, textureID, width, height, samples, depth, dimension, depthFormat, createFlags);
}

// On success the caller's pointer is set to null. For a back-buffer record nothing happens, and
// the pointer keeps its value.
void GfxDevice::DestroyRenderSurface(RenderSurface*& surface)
{
    // Back-buffer records belong to the device.
    if (surface == nullptr || surface->backBuffer != 0)
        return;
    // Jobs still running may use the surface, so they are waited for before it goes away. The
    // fences are those of the current device, which need not be this one; this device stands in
    // when there is no current one.
    GfxDevice* current = GetGfxDevice();
    (current != nullptr ? current : this)->WaitForPendingJobFences();
    DestroyRenderSurfaceImpl(surface);
    DeallocRenderSurface(surface);
    surface = nullptr;
}

void GfxDevice::ResolveDepthIntoTexture(RenderSurface* /*color*/, RenderSurface* /*depth*/) {}

void GfxDevice::IgnoreNextUnresolveOnCurrentRenderTarget() {}

void GfxDevice::IgnoreNextUnresolveOnRS(RenderSurface* /*surface*/) {}

// The colour array needs room for kMaxSupportedRenderTargets entries in the worst case; entries
// from the returned count on are not written. The depth pointer is written without a test and must
// not be null.
int GfxDevice::GetActiveRenderSurfaces(RenderSurface** colors, RenderSurface** depth) const
{
    const int count = std::clamp(GetActiveRenderTargetCount(), 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
        colors[i] = GetActiveRenderColorSurface(i);
    *depth = GetActiveRenderDepthSurface();
    return count;
}

// Size queries look at the first colour target alone. With none bound, as in a depth-only pass,
// they give 0.
int GfxDevice::GetActiveRenderTargetWidth() const
{
    const RenderSurface* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->width : 0;
}

int GfxDevice::GetActiveRenderTargetHeight() const
{
    const RenderSurface* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

bool GfxDevice::IsActiveRenderTargetBackBuffer() const
{
    const RenderSurface* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr && surface->backBuffer != 0;
}

RenderSurface* GfxDevice::GetBackBufferColorSurface()
{
    return m_BackBufferColor;
}

RenderSurface* GfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferDepth;
}

// Replaces the two pointers and leaves the earlier records alone; freeing those is up to the
// caller.
void GfxDevice::SetBackBufferSurfaces(RenderSurface* color, RenderSurface* depth)
{
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
}

// Copies the given descriptions into the existing back-buffer records, so pointers to those
// records stay good. A side without a record, or without a new description, is skipped.
void GfxDevice::SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth)
{
    if (color != nullptr && m_BackBufferColor != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        // Has to follow the copy, which overwrites the flag with the source's value. Without the
        // flag DestroyRenderSurface would free the record.
        m_BackBufferColor->backBuffer = 1;
    }
    if (depth != nullptr && m_BackBufferDepth != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = 1;
    }
}

// Reserves as many bytes as the device's own record type needs and clears them. No constructor
// runs, so all-zero bytes have to be a good starting state for any fields a device adds.
RenderSurface* GfxDevice::AllocRenderSurface(bool color)
{
    // Never smaller than the base part the base class writes.
    const size_t size =
        std::max<size_t>(static_cast<size_t>(std::max(GetRenderSurfaceSize(color), 0)), sizeof(RenderSurface));
    void* memory = AllocateWithLabel(size, 16, kMemGfxDevice, 0, "", 0);
    std::memset(memory, 0, size);
    RenderSurface* surface = static_cast<RenderSurface*>(memory);
    surface->samples = 1;
    surface->colorSurface = color ? 1 : 0;
    return surface;
}

// Returns the memory and nothing more. API objects have to be released before this, as
// DestroyRenderSurface does through DestroyRenderSurfaceImpl.
void GfxDevice::DeallocRenderSurface(RenderSurface* surface)
{
    if (surface != nullptr)
        FreeWithLabel(surface, kMemGfxDevice);
}

void GfxDevice::MarkColorSurfaceReleased(RenderSurface* /*surface*/, int /*value*/) {}

void GfxDevice::MarkDepthSurfaceReleased(RenderSurface* /*surface*/, int /*value*/) {}

void GfxDevice::ConfigureRenderSurfaceA(RenderSurface* /*surface*/, int /*a*/, int /*b*/, int /*c*/, float /*x*/) {}

void GfxDevice::ConfigureRenderSurfaceB(RenderSurface* /*surface*/, int /*a*/, int /*b*/, int /*c*/, int /*d*/,
                                        float /*x*/)
{
}

// Copies the record byte by byte, including its texture ID, surface kind and back-buffer flag, so
// a caller that wants to keep one of these has to set it again.
void GfxDevice::CopyRenderSurfaceDesc(RenderSurface* destination, const RenderSurface* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    // Records of the two kinds may differ in size: never write past the destination's.
    const int sourceSize = GetRenderSurfaceSize(source->colorSurface != 0);
    const int destinationSize = GetRenderSurfaceSize(destination->colorSurface != 0);
    // The smaller of the two records sets the length: with sizes 96 and 80, 80 bytes are copied.
    // The base part is copied in any case.
    const size_t size = static_cast<size_t>(std::max(std::min(sourceSize, destinationSize), 0));
    std::memcpy(static_cast<void*>(destination), source, std::max(size, sizeof(RenderSurface)));
}

void GfxDevice::AliasRenderSurface(RenderSurface* /*surface*/, TextureID /*sourceTextureID*/) {}

// Compares the size with the texture limit only; the two formats do not affect the answer.
bool GfxDevice::IsRenderTargetSizeSupported(int width, int height, int /*colorFormat*/, int /*depthFormat*/) const
{
    const int maximum = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maximum && height <= maximum;
}

void GfxDevice::SetRenderSurfaceUserFlags(RenderSurface* /*surface*/, int /*value*/) {}

// Makes a second record for the same surface under a new texture ID. The ID is replaced after the
// copy, which brought over the source's, and AliasRenderSurface receives the old ID to link the
// two.
RenderSurface* GfxDevice::CreateAliasRenderSurface(TextureID newTextureID, RenderSurface* source)
{
    if (source == nullptr)
        return nullptr;
    RenderSurface* alias = AllocRenderSurface(source->colorSurface != 0);
    CopyRenderSurfaceDesc(alias, source);
    alias->textureID = newTextureID;
    AliasRenderSurface(alias, source->textureID);
    return alias;
}

void GfxDevice::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // All checks come before the first change, so a refused setup leaves the current targets and
    // the cached state as they were. Null colour entries are accepted.
    if (setup.colorCount < 0 || setup.colorCount > kMaxSupportedRenderTargets)
        CORVA_REPORT_RETURN(, kLogModeError, "SetRenderTargets: Invalid color render target count %d",
                            setup.colorCount);
    for (int i = 0; i < setup.colorCount; ++i)
        if (setup.color[i] != nullptr && setup.color[i]->colorSurface == 0)
            CORVA_REPORT_RETURN(, kLogModeError,
                                "SetRenderTargets: Cannot set a depth surface as a color render target");
    if (setup.depth != nullptr && setup.depth->colorSurface != 0)
        CORVA_REPORT_RETURN(, kLogModeError, "SetRenderTargets: Cannot set a color surface as a depth render target");
    // The active face, mip level and slice are cached before the Impl call, so code inside it
    // already sees the new values.
    m_State.activeCubemapFace = setup.cubemapFace;
    m_State.activeMipLevel = setup.mipLevel;
    m_State.activeDepthSlice = setup.depthSlice;
    m_State.rasterStateDirty = 1;
    SetRenderTargetsImpl(setup);
}

// Moves a rectangle between top-left and bottom-left origins. With height 100, y 10 and height 30,
// the edges are 90 and 60, giving y 60 and height 30. With y 80 the edges are 20 and -10, which is
// cut to y 0 and height 20. Using both minimum and maximum also turns a negative height into a
// positive one.
void GfxDevice::FlipRectVertically(RectInt& rect, int height)
{
    const int a = height - rect.y;
    const int b = a - rect.height;
    const int y = std::max(0, std::min(a, b));
    rect.height = std::max(0, std::max(a, b) - y);
    rect.y = y;
}

// --- Textures ----------------------------------------------------------------------------

TextureID GfxDevice::CreateTextureID()
{
    // Can be called from any thread. Relaxed order is enough because only uniqueness counts.
    // FreeTextureID does nothing, so IDs are not reused.
    return TextureID(s_TextureIDCounter.fetch_add(1, std::memory_order_relaxed) + 1);
}

void GfxDevice::FreeTextureID(TextureID /*texture*/) {}

// Records the native handle under the ID; the dimension is not used here.
void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension /*dimension*/)
{
    TextureIdMap::Set(texture, reinterpret_cast<void*>(nativeTexture));
}

bool GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    return TextureIdMap::Remove(texture);
}

void GfxDevice::UploadTexture2DArray(TextureID /*texture*/, const uint8_t* /*data*/, size_t /*elementSize*/,
                                     int /*width*/, int /*height*/, int /*elementCount*/, int /*format*/,
                                     int /*mipCount*/, uint32_t /*uploadFlags*/)
{
}

void GfxDevice::UploadTextureCubeArray(TextureID /*texture*/, const uint8_t* /*data*/, size_t /*faceDataSize*/,
                                       int /*width*/, int /*cubeCount*/, int /*format*/, int /*mipCount*/,
                                       uint32_t /*uploadFlags*/)
{
}

void GfxDevice::GenerateMips(RenderSurface* /*surface*/) {}

void GfxDevice::CopyTexture(TextureID /*source*/, TextureID /*destination*/) {}

void GfxDevice::CopyTextureElement(TextureID /*source*/, int /*sourceElement*/, int /*sourceMip*/, int /*fourthValue*/,
                                   TextureID /*destination*/, int /*destinationElement*/, int /*destinationMip*/,
                                   int /*eighthValue*/)
{
}

void GfxDevice::CopyTextureRegion(TextureID /*source*/, int /*sourceElement*/, int /*sourceMip*/, int /*fourthValue*/,
                                  int /*sourceX*/, int /*sourceY*/, int /*width*/, int /*height*/,
                                  TextureID /*destination*/, int /*destinationElement*/, int /*destinationMip*/,
                                  int /*destinationX*/, int /*destinationY*/, int /*fourteenthValue*/)
{
}

SparseTextureInfo GfxDevice::CreateSparseTexture(TextureID /*texture*/, int /*width*/, int /*height*/, int /*format*/,
                                                 int /*mipCount*/)
{
    return SparseTextureInfo{1, 1};
}

void GfxDevice::UploadSparseTextureTile(TextureID /*texture*/, int /*tileX*/, int /*tileY*/, int /*mipLevel*/,
                                        const uint8_t* /*data*/, int /*dataSize*/, int /*rowPitch*/)
{
}

// --- Frames, validity, flushing, fences and thread ownership -------------------------------

void GfxDevice::ClearVertexDeclarationCache() {}

void GfxDevice::PresentFrameWithTarget(int /*target*/)
{
    PresentFrame();
}

// Reads m_DynamicVBO directly, because GetDynamicVBO would create a VBO just to end its frame.
void GfxDevice::EndDynamicVBOFrame(uint32_t frameNumber)
{
    // A device that has not made its dynamic VBO yet has no chunks to retire.
    if (DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire))
        vbo->NewFrame(frameNumber);
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}

void GfxDevice::ResetDynamicResources() {}

void GfxDevice::Flush() {}

// There are no CPU fences at this level: both fence calls give 0, and waiting returns at once.
int GfxDevice::InsertCPUFence()
{
    return 0;
}

int GfxDevice::GetNextCPUFence()
{
    return 0;
}

void GfxDevice::WaitOnCPUFence(int /*fence*/) {}

void GfxDevice::AcquireThreadOwnership() {}

void GfxDevice::ReleaseThreadOwnership() {}

// --- Readback hooks and the native context ------------------------------------------------------

void GfxDevice::AfterDrawCall() {}

void GfxDevice::SetActiveContext(void* /*context*/) {}

// --- Statistics and the global depth bias ---------------------------------------------------------

void GfxDevice::ResetFrameStats()
{
    m_Stats.ResetFrameCounters();
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.BeginTiming();
}

void GfxDevice::EndFrameStats()
{
    m_Stats.EndTiming();
}

// There is one saved copy, so saves do not nest: a second SaveStats overwrites the first.
// RestoreStats brings back the frame fields and can be repeated.
void GfxDevice::SaveStats()
{
    m_SavedStats.CopyFrameFieldsFrom(m_Stats);
}

void GfxDevice::RestoreStats()
{
    m_Stats.CopyFrameFieldsFrom(m_SavedStats);
}

void GfxDevice::SynchronizeStats() {}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_State.globalDepthBias = bias;
    m_State.globalSlopeDepthBias = slopeBias;
    m_State.rasterStateDirty = 1;
}

// Either pointer may be null if the caller wants just one of the values.
void GfxDevice::GetGlobalDepthBias(float* bias, float* slopeBias) const
{
    if (bias != nullptr)
        *bias = m_State.globalDepthBias;
    if (slopeBias != nullptr)
        *slopeBias = m_State.globalSlopeDepthBias;
}

// --- Debug labels ---------------------------------------------------------------------------------------

void GfxDevice::SetTextureName(TextureID /*texture*/, const char* /*name*/) {}

void GfxDevice::SetRenderSurfaceName(RenderSurface* /*surface*/, const char* /*name*/) {}

void GfxDevice::SetBufferName(GfxBuffer* /*buffer*/, const char* /*name*/) {}

void GfxDevice::SetGpuProgramName(GpuProgram* /*program*/, const char* /*name*/) {}

void GfxDevice::SetComputeProgramName(ComputeProgramHandle /*program*/, const char* /*name*/) {}

// --- Hooks, resource reload, native pointers ---------------------------------------------------------------

void GfxDevice::SetMultiDrawScope(int /*kind*/) {}

void GfxDevice::NotifyComputeDispatch(int /*computeShaderInstanceID*/, int /*kernelIndex*/, int /*x*/, int /*y*/,
                                      int /*z*/)
{
}

void GfxDevice::KickRenderThread() {}

int GfxDevice::GetDefaultRenderTextureFormat() const
{
    return 0;
}

int GfxDevice::GetDefaultHDRRenderTextureFormat() const
{
    return 2;
}

void* GfxDevice::GetNativeGfxDevice()
{
    return nullptr;
}

void* GfxDevice::GetNativeTexturePointer(TextureID /*texture*/)
{
    return nullptr;
}

void* GfxDevice::GetNativeBufferPointer(GfxBuffer* /*buffer*/)
{
    return nullptr;
}

void* GfxDevice::GetNativeBufferPointerSecondary(GfxBuffer* /*buffer*/)
{
    return nullptr;
}

void* GfxDevice::GetNativeComputeBufferPointer(ComputeBufferID /*buffer*/)
{
    return nullptr;
}

// Surfaces are their own real surfaces here, which matches InitRenderSurfaceWrapper making the
// wrapper the real surface itself.
RenderSurface* GfxDevice::GetRealRenderSurface(RenderSurface* surface)
{
    return surface;
}

// Each flag is handled by itself, so several can be combined. Textures and render textures need
// their hook to be installed and are skipped without it; a shader reload only logs an error.
void GfxDevice::ReloadGfxResources(uint32_t flags)
{
    const TextureModuleHooks& hooks = GetTextureModuleHooks();
    if ((flags & kGfxReloadTextures) != 0 && hooks.reloadAllTextures != nullptr)
        hooks.reloadAllTextures(true, true, 0);
    if ((flags & kGfxReloadShaders) != 0)
        LogReport(kLogModeError, "Cannot reload shaders on this platform");
    if ((flags & kGfxReloadRenderTextures) != 0 && hooks.recreateAllRenderTextures != nullptr)
        hooks.recreateAllRenderTextures();
}

// --- Native plug-in events ------------------------------------------------------------------------------------

void GfxDevice::InsertCustomMarkerCallbackAndData(RenderEventAndDataFunc callback, int eventID, void* data,
                                                  size_t /*size*/)
{
    // Runs the callback at once, on the calling thread. The data is passed on without a copy, so
    // it needs to live only until the call returns, and the size is not needed.
    if (callback != nullptr)
        callback(eventID, data);
}

void GfxDevice::InsertCustomMarkerCallback(RenderEventAndDataFunc callback, void* data)
{
    InsertCustomMarkerCallbackAndData(callback, kInsertCustomMarkerCallbackEventID, data, 0);
}

void GfxDevice::InsertCustomMarker(int eventID)
{
    // The handler is loaded once into a local, so clearing it on another thread between the test
    // and the call cannot lead to a call through null.
    if (const PluginRenderEventHandler handler = s_PluginRenderEvents.load(std::memory_order_acquire))
        handler(eventID);
}

void GfxDevice::InsertCustomBlitCallback(CustomBlitFunc callback, void* userData)
{
    // The callback may change API state directly, so cached state is invalidated before and after
    // it. This happens even when the callback is null.
    BeforePluginRender();
    if (callback != nullptr)
        callback(userData);
    AfterPluginRender();
}

// --- Compute, random-write targets and procedural draws ----------------------------------------------------------

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    // Counted separately from texture IDs, so a compute buffer and a texture can have the same
    // number.
    return ComputeBufferID(s_ComputeBufferIDCounter.fetch_add(1, std::memory_order_relaxed) + 1);
}

void GfxDevice::FreeComputeBufferID(ComputeBufferID /*buffer*/) {}

void GfxDevice::SetComputeBufferData(ComputeBufferID /*buffer*/, const void* /*data*/, size_t /*size*/,
                                     size_t /*offset*/)
{
}

void GfxDevice::GetComputeBufferData(ComputeBufferID /*buffer*/, void* /*destination*/, size_t /*size*/,
                                     size_t /*offset*/)
{
}

void GfxDevice::SetComputeBufferCounterValue(ComputeBufferID /*buffer*/, uint32_t /*value*/) {}

void GfxDevice::CopyComputeBufferCount(ComputeBufferID /*source*/, ComputeBufferID /*destination*/,
                                       uint32_t /*destinationOffset*/)
{
}

void GfxDevice::SetRandomWriteTargetTexture(int /*index*/, TextureID /*texture*/) {}

void GfxDevice::SetRandomWriteTargetBuffer(int /*index*/, ComputeBufferID /*buffer*/) {}

void GfxDevice::ClearRandomWriteTargets() {}

bool GfxDevice::HasActiveRandomWriteTarget() const
{
    return false;
}

// Compute is not available at this level. An empty handle comes back, and the calls that would
// bind, fill or dispatch a program do nothing.
ComputeProgramHandle GfxDevice::CreateComputeProgram(const uint8_t* /*code*/, size_t /*size*/)
{
    return ComputeProgramHandle();
}

void GfxDevice::DestroyComputeProgram(ComputeProgramHandle& /*program*/) {}

void GfxDevice::ResolveComputeProgramResources(ComputeProgramHandle& /*program*/, void* /*first*/, void* /*second*/,
                                               void* /*third*/, bool /*flag*/)
{
}

void GfxDevice::CreateComputeConstantBuffers(int /*count*/, const uint32_t* /*sizes*/,
                                             ComputeConstantBufferHandle* /*outHandles*/)
{
}

void GfxDevice::DestroyComputeConstantBuffers(int /*count*/, ComputeConstantBufferHandle* /*handles*/) {}

void GfxDevice::SetComputeUniform(const ComputeProgramHandle& /*program*/, const ComputeUniformParam& /*uniform*/,
                                  size_t /*byteCount*/, const void* /*data*/)
{
}

void GfxDevice::UpdateComputeConstantBuffers(int /*count*/, const ComputeConstantBufferHandle* /*constantBuffers*/,
                                             uint32_t /*dirtyMask*/, size_t /*dataSize*/, const uint8_t* /*data*/,
                                             const uint32_t* /*sizes*/, const uint32_t* /*offsets*/,
                                             const int32_t* /*bindIndices*/)
{
}

void GfxDevice::UpdateComputeResources(const ComputeTextureBindings& /*textures*/,
                                       const ComputeSamplerBindings& /*samplers*/,
                                       const ComputeConstantBufferBindings& /*constantBuffers*/,
                                       const ComputeBufferBindings& /*buffers*/)
{
}

void GfxDevice::SetComputeProgram(ComputeProgramHandle& /*program*/) {}

void GfxDevice::DispatchComputeProgram(ComputeProgramHandle& /*program*/, int /*x*/, int /*y*/, int /*z*/) {}

void GfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle& /*program*/, ComputeBufferID /*arguments*/,
                                               uint32_t /*offset*/)
{
}

void GfxDevice::DrawNullGeometry(GfxPrimitiveType /*topology*/, int /*vertexCount*/, int /*instanceCount*/) {}

void GfxDevice::DrawNullGeometryIndirect(GfxPrimitiveType /*topology*/, ComputeBufferID /*arguments*/,
                                         uint32_t /*offset*/)
{
}

void GfxDevice::DrawProceduralIndexed(GfxPrimitiveType /*topology*/, GfxBuffer* /*indexBuffer*/,
                                      uint32_t /*indexCount*/, uint32_t /*instanceCount*/, uint32_t /*baseVertex*/)
{
}

void GfxDevice::DrawProceduralIndexedIndirect(GfxPrimitiveType /*topology*/, GfxBuffer* /*indexBuffer*/,
                                              ComputeBufferID /*arguments*/, uint32_t /*offset*/)
{
}

// --- Stereo, displays, asynchronous uploads and device queries -----------------------------------------------------

void GfxDevice::SetStereoTarget(int /*eye*/) {}

void GfxDevice::ReservedHookB(int /*value*/) {}

// Dropped without a message when there is no VR module.
void GfxDevice::IssueVRDeviceEvent(uint32_t first, uint32_t second)
{
    if (IVRModule* vr = GetVRModuleInterface())
        vr->IssueDeviceEvent(first, second);
}

bool GfxDevice::ReservedQueryA() const
{
    return true;
}

int GfxDevice::GetDeviceCacheKey() const
{
    return 0;
}

int GfxDevice::ReservedQueryB() const
{
    return 0;
}

bool GfxDevice::SetCurrentDisplay(int /*displayIndex*/)
{
    return true;
}

void GfxDevice::AsyncUploadTimeSlice(int timeSliceMs, int bufferSize, uint32_t value)
{
    const TextureModuleHooks& hooks = GetTextureModuleHooks();
    if (hooks.asyncUploadTimeSlice != nullptr)
        hooks.asyncUploadTimeSlice(*this, timeSliceMs, bufferSize, value);
}

// Blocks until the request is done, by doing the upload work on this thread. The parameters change
// places on the way to the hook: fourth becomes the buffer size, and first becomes the last
// argument.
void GfxDevice::SyncAsyncUpload(uint32_t first, AsyncUploadRequest* request, uint64_t requestValue, uint32_t fourth)
{
    const TextureModuleHooks& hooks = GetTextureModuleHooks();
    // Without an upload manager no request can be waiting.
    if (hooks.asyncUploadTimeSlice == nullptr || hooks.isAsyncUploadDone == nullptr ||
        hooks.advanceAsyncUploads == nullptr)
        return;
    // Each turn uploads one slice and then advances the queue. Both are needed, since with either
    // left out the request might not finish and the loop would not end.
    while (!hooks.isAsyncUploadDone(request, requestValue))
    {
        hooks.asyncUploadTimeSlice(*this, 2, static_cast<int32_t>(fourth), first);
        hooks.advanceAsyncUploads();
    }
}

// The time slice passed in is ignored, and the buffer size comes from the device's own setting.
void GfxDevice::WaitForAsyncUpload(uint32_t textureID, AsyncUploadRequest* command, uint64_t fence, int /*timeSliceMs*/)
{
    // The wait itself runs 2 ms slices, on the device's thread when threaded.
    AsyncUploadWaitFor(textureID, command, fence, m_AsyncUploadBufferSizeMB);
}

// False selects the path in which FinishStartedDynamicGeometry waits for the fill jobs and
// releases the chunk on the calling thread.
bool GfxDevice::UsesJobsForDynamicGeometry() const
{
    return false;
}

bool GfxDevice::DynamicVBOFrameEndsAtRender() const
{
    return true;
}

// --- Render-state save block, asynchronous commands, surface wrappers
// -------------------------------------------------

void GfxDevice::SaveRenderState(GfxCachedRenderState& block) const
{
    // A byte copy, so GfxCachedRenderState has to stay trivially copyable; a member that owns
    // memory would break both this and RestoreRenderState.
    std::memcpy(static_cast<void*>(&block), &m_State, sizeof(GfxCachedRenderState));
}

// Replaces the whole block, dirty flags included, with what was saved. m_MatrixChangeFlags lies
// outside the block and keeps its value.
void GfxDevice::RestoreRenderState(const GfxCachedRenderState& block)
{
    std::memcpy(static_cast<void*>(&m_State), &block, sizeof(GfxCachedRenderState));
}

void GfxDevice::CopyRenderStateFrom(const GfxDevice& other)
{
    GfxCachedRenderState block;
    std::memset(static_cast<void*>(&block), 0, sizeof(block));
    // Gives the block defined default values before the other device writes to it, so anything
    // that SaveRenderState might leave out is still usable.
    InitializeRenderStateBlock(block);
    other.SaveRenderState(block);
    RestoreRenderState(block);
}

// Waits for the fence and then runs the commands one after another on the calling thread, each
// with its own scratch. The fence belongs to the caller, so it is waited for without being
// cleared.
void GfxDevice::ExecuteAsyncCommands(int count, GfxDeviceAsyncCommand::Func function,
                                     GfxDeviceAsyncCommand::ArgScratch** scratches, void* userData,
                                     const JobWaitHandle& fence)
{
    if (!fence.IsEmpty())
        WaitForJobsWithoutClearing(fence);
    for (int i = 0; i < count; ++i)
    {
        GfxDeviceAsyncCommand::ArgScratch* scratch = scratches[i];
        scratch->device = this;
        function(scratch, userData);
        // Comes last: the scratch is given up here and must not be touched afterwards.
        scratch->ReleaseAfterExecute();
    }
}

// No separate wrapper records exist here. The wrapper pointer is simply set to the real surface,
// so freeing a wrapper just clears the pointer and leaves the surface alive.
RenderSurface* GfxDevice::AllocRenderSurfaceWrapper()
{
    return nullptr;
}

void GfxDevice::InitRenderSurfaceWrapper(RenderSurface*& wrapper, RenderSurface* realSurface, int /*value*/)
{
    wrapper = realSurface;
}

void GfxDevice::FreeRenderSurfaceWrapper(RenderSurface*& wrapper)
{
    wrapper = nullptr;
}

// --- Default vertex streams and the dynamic VBO ---------------------------------------------------------------------

GfxDefaultVertexStream GfxDevice::GetDefaultVertexStream(DefaultVertexStreamKind kind, int vertexCount)
{
    // Serves a buffer that repeats one default element per vertex, cached per kind. An unknown
    // kind gives an empty stream, and a count below 1 is treated as 1.
    if (kind < 0 || kind >= kDefaultStreamKindCount)
        return GfxDefaultVertexStream();
    const DefaultStreamPattern pattern = PatternOf(kind);
    const uint32_t needed = static_cast<uint32_t>(std::max(vertexCount, 1));
    GfxBuffer*& buffer = m_DefaultVertexStreams[kind];
    // A large enough buffer is reused. Otherwise it is deleted and replaced, so a stream returned
    // earlier for the same kind must not be kept across a later call.
    if (buffer != nullptr && buffer->GetDesc().size >= uint64_t(needed) * pattern.stride)
        return GfxDefaultVertexStream{buffer, pattern.stride};
    if (buffer != nullptr)
    {
        DeleteBuffer(buffer);
        buffer = nullptr;
    }
    // Rounding up saves rebuilding for small increases. For 100 vertices of 8 bytes it makes 128
    // elements, or 1024 bytes; a later request for 120 fits, while 129 causes a new buffer of 256.
    const uint32_t elements = NextPowerOfTwo(needed);
    const size_t bytes = size_t(elements) * pattern.stride;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize(bytes);
    for (uint32_t i = 0; i < elements; ++i)
        std::memcpy(data.data() + size_t(i) * pattern.stride, pattern.words, pattern.stride);
    GfxBufferDescription desc;
    desc.size = bytes;
    desc.target = kGfxBufferTargetVertex;
    buffer = CreateVertexBuffer(desc, data.data(), 0);
    return GfxDefaultVertexStream{buffer, pattern.stride};
}

// Also clears the pointers, so a later GetDefaultVertexStream builds its buffer afresh.
void GfxDevice::DeleteDefaultVertexStreams()
{
    for (GfxBuffer*& buffer : m_DefaultVertexStreams)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

// Creates the VBO on first use. The usual path is one atomic load; the lock, shared by all
// devices, is taken only while there is no VBO yet.
DynamicVBO* GfxDevice::GetDynamicVBO()
{
    DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire);
    if (vbo != nullptr)
        return vbo;
    ScopedLock lock(s_DynamicVBOCreation);
    // Checked again because another thread may have created it while this one waited for the lock.
    vbo = m_DynamicVBO.load(std::memory_order_relaxed);
    if (vbo == nullptr)
    {
        vbo = CreateDynamicVBO();
        // The release store pairs with the acquire load above, so a thread that skips the lock
        // sees a fully built VBO. If creation gives null, the next call tries again.
        m_DynamicVBO.store(vbo, std::memory_order_release);
    }
    return vbo;
}

void GfxDevice::ReleaseDynamicVBO()
{
    // The exchange makes sure that just one caller gets the pointer to delete. A later
    // GetDynamicVBO would create a new VBO.
    DynamicVBO* vbo = m_DynamicVBO.exchange(nullptr, std::memory_order_acq_rel);
    if (vbo != nullptr)
        CORVA_DELETE(vbo, kMemGfxDevice);
}

// --- GfxThreadableDevice ---------------------------------------------------------------------------------------------

GfxThreadableDevice::GfxThreadableDevice()
{
    SetThreadableFlag(true);
}

void GfxThreadableDevice::SetShadersMainThread(const GpuProgram* const* /*programs*/,
                                               const GpuProgramParameters* const* /*parameters*/,
                                               const ShaderPropertySheet* /*properties*/,
                                               const ShaderPassContext* /*context*/)
{
    // Reports the call and sets no shaders.
    LogReport(kLogModeError, "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxThreadableDevice::SetIsRenderThread(bool /*isRenderThread*/) {}

// --- Global access
// ------------------------------------------------------------------------------------------------------

bool IsGfxDevice()
{
    return gfxdeviceglobals::g_Device.load(std::memory_order_acquire) != nullptr;
}

GfxDevice* GetGfxDevice()
{
    return gfxdeviceglobals::g_Device.load(std::memory_order_acquire);
}

GfxDevice* GetUncheckedGfxDevice()
{
    return GetGfxDevice();
}

// Only replaces the pointer; the device that was set before is not destroyed.
void SetGfxDevice(GfxDevice* device)
{
    gfxdeviceglobals::g_Device.store(device, std::memory_order_release);
}

GfxDevice* GetRealGfxDevice()
{
    return gfxdeviceglobals::RealDevice();
}

GfxDevice* GetUncheckedRealGfxDevice()
{
    return GetRealGfxDevice();
}

// With no real device set, every thread counts as its owner.
bool IsRealGfxDeviceThread()
{
    if (gfxdeviceglobals::g_RealDevice.load(std::memory_order_acquire) == nullptr)
        return true;
    return pthread_equal(s_RealDeviceThread.load(std::memory_order_acquire), GetCurrentThreadID()) != 0;
}

void SetRealGfxDevice(GfxDevice* device)
{
    // Stored before the device: a thread that sees the new device in IsRealGfxDeviceThread then
    // also sees its owner. The calling thread becomes the owner, so this has to be called on the
    // thread that will run the device.
    s_RealDeviceThread.store(GetCurrentThreadID(), std::memory_order_release);
    gfxdeviceglobals::g_RealDevice.store(device, std::memory_order_release);
}

// Hands ownership to the calling thread without changing the device.
void SetRealGfxDeviceThreadOwner()
{
    s_RealDeviceThread.store(GetCurrentThreadID(), std::memory_order_release);
}

void SetGfxThreadingMode(int mode)
{
    s_ThreadingMode.store(mode, std::memory_order_relaxed);
}

int GetGfxThreadingMode()
{
    return s_ThreadingMode.load(std::memory_order_relaxed);
}

void DestroyGfxDevice()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // The global pointer is cleared after the deletion, so GetGfxDevice still returns this device
    // while its destructor runs. The capability strings, texture map and surface map are released
    // after that, when the device can no longer need them.
    CORVA_DELETE(device, kMemGfxDevice);
    SetGfxDevice(nullptr);
    GetGraphicsCaps().ClearStrings();
    TextureIdMap::Uninitialize();
    if (TextureModuleHooks& hooks = GetTextureModuleHooks(); hooks.releaseRenderSurfaceMap != nullptr)
        hooks.releaseRenderSurfaceMap();
}

// Works on the real device alone. The global pointer is cleared after the deletion, and a second
// call does nothing.
void DestroyRealGfxDevice()
{
    GfxDevice* real = gfxdeviceglobals::g_RealDevice.load(std::memory_order_acquire);
    if (real == nullptr)
        return;
    CORVA_DELETE(real, kMemGfxDevice);
    gfxdeviceglobals::g_RealDevice.store(nullptr, std::memory_order_release);
}

// A single independent flag, read by GetRenderJobCount; no other data is published with it, so
// relaxed order is enough.
void SetParallelRenderJobsEnabled(bool enabled)
{
    s_ParallelRenderJobs.store(enabled, std::memory_order_relaxed);
}

bool GetParallelRenderJobsEnabled()
{
    return s_ParallelRenderJobs.load(std::memory_order_relaxed);
}

// Passing null turns the events off, and InsertCustomMarker then does nothing.
void SetPluginRenderEventHandler(PluginRenderEventHandler handler)
{
    s_PluginRenderEvents.store(handler, std::memory_order_release);
}

void WaitForPendingJobFencesOnCurrentDevice()
{
    if (GfxDevice* device = GetGfxDevice())
        device->WaitForPendingJobFences();
}
