// The Metal device's compute side: random-write targets (textures or
// compute buffers that each draw binds for the fragment stage at their
// index), compute programs and their dispatches.

#include "Platform/Metal/MTLComputePipelineState.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantStream.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// Negative indices too: the engine has no other use for them here.
bool IsRandomWriteIndexMetal(int index, int count)
{
    // Refusing negatives also keeps -1 free to mean "no target" in m_HighestRandomWriteTarget.
    if (index >= 0 && index < count)
        return true;
    LogReportFormat(kLogModeWarning, 0, "Random write target index out of bounds");
    return false;
}
} // namespace

void GfxDeviceMetal::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (!IsRandomWriteIndexMetal(index, kRandomWriteTargetCount))
        return;
    // The mark only rises here: setting index 3 and then index 1 leaves it at 3, so that the bind
    // loop still reaches both.
    m_HighestRandomWriteTarget = std::max(m_HighestRandomWriteTarget, index);
    m_RandomWriteTextures[index] = texture;
    // An index holds a texture or a buffer, not both; setting one resets the other.
    m_RandomWriteBuffers[index] = ComputeBufferID();
}

void GfxDeviceMetal::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (!IsRandomWriteIndexMetal(index, kRandomWriteTargetCount))
        return;
    m_HighestRandomWriteTarget = std::max(m_HighestRandomWriteTarget, index);
    m_RandomWriteBuffers[index] = buffer;
    // The bind loop looks at the texture first, so a texture left here would hide the new buffer.
    m_RandomWriteTextures[index] = TextureID();
}

void GfxDeviceMetal::ClearRandomWriteTargets()
{
    for (int i = 0; i < kRandomWriteTargetCount; ++i)
    {
        m_RandomWriteTextures[i] = TextureID();
        m_RandomWriteBuffers[i] = ComputeBufferID();
    }
    // With -1 the bind loop runs zero times and HasActiveRandomWriteTarget is false.
    m_HighestRandomWriteTarget = -1;
}

bool GfxDeviceMetal::HasActiveRandomWriteTarget() const
{
    return m_HighestRandomWriteTarget != -1;
}

// Walks the indices up to the highest one set and binds what each holds for the fragment stage. It
// needs an open render encoder, which receives the buffers.
void GfxDeviceMetal::BindRandomWriteTargetsMetal()
{
    metal::MTLRenderCommandEncoder* encoder = m_Commands.RenderEncoder();
    for (int index = 0; index <= m_HighestRandomWriteTarget; ++index)
    {
        if (m_RandomWriteTextures[index].IsValid())
        {
            const GfxTextureBinding binding{index, -1, m_RandomWriteTextures[index]};
            SetTextures(kShaderStageFragment, 1, &binding);
            continue;
        }
        // Gaps end here: with only 0 and 3 set, indices 1 and 2 hold a default buffer id and are
        // skipped when no buffer is found for it.
        BufferMetal* buffer = FindComputeBufferMetal(m_RandomWriteBuffers[index]);
        if (buffer == nullptr)
            continue;
        buffer->Stamp();
        const MetalBufferSlice& slice = buffer->GetSlice();
        metal::Send(encoder, &metal::MTLRenderCommandEncoder::setFragmentBuffer, slice.buffer.get(),
                    metal::NSUInteger(slice.offset), metal::NSUInteger(index));
        // Remembers which command buffer may write the contents, so that a later CPU read, as in
        // DispatchComputeProgramIndirect, can tell whether it has to wait.
        buffer->SetWriteCommandBuffer(m_Commands.CommandBuffer());
        if (buffer->HasCounter())
            buffer->SetCounterCommandBuffer(m_Commands.CommandBuffer());
    }
}

// --- Compute programs and dispatches --------------------------------------------------------

namespace
{
// Three uint32_t thread counts, 4 bytes each, that follow the shader text.
constexpr size_t kComputeThreadgroupTrailerMetal = 12;

ComputeProgramMetal* ComputeProgramOfMetal(const ComputeProgramHandle& handle)
{
    return static_cast<ComputeProgramMetal*>(handle.object);
}
} // namespace

// Splits a blob into text and trailer: of 512 bytes the first 500 are text and bytes 500 to 511
// the counts. A blob of exactly 12 bytes succeeds with a text length of 0. On failure the outputs
// are left as they were.
bool ParseMetalComputeBlob(const uint8_t* data, size_t size, size_t& textLength, uint32_t threads[3])
{
    if (data == nullptr || size < kComputeThreadgroupTrailerMetal)
        return false;
    textLength = size - kComputeThreadgroupTrailerMetal;
    // Copied rather than read through a uint32_t pointer, because the text may have any length and
    // the trailer any alignment.
    std::memcpy(threads, data + textLength, 3 * sizeof(uint32_t));
    return true;
}

// Finds or makes the pipeline for a function, compared by address. The result is borrowed from the
// cache entry, so a caller that keeps it must retain it, as CreateComputeProgram does. Null means
// that Metal could not build it.
metal::MTLComputePipelineState* GfxDeviceMetal::GetComputePipelineMetal(metal::MTLFunction* function)
{
    // An entry with a nil state matches too, so a failed function is not built a second time while
    // its entry stays.
    for (const ComputePipelineEntryMetal& entry : m_ComputePipelines)
        if (entry.function.get() == function)
            return entry.state;
    metal::StrongRef<metal::MTLComputePipelineDescriptor> descriptor =
        metal::New<metal::MTLComputePipelineDescriptor>(metal::MTLComputePipelineDescriptor::StaticClass());
    metal::Send(descriptor, &metal::MTLComputePipelineDescriptor::setComputeFunction, function);
    metal::StrongRef<metal::NSError> error;
    metal::StrongRef<metal::MTLComputePipelineState> state =
        m_Device->newComputePipelineStateWithDescriptor(descriptor, &error);
    if (!state)
    {
        // The error, or either of its strings, may be nil, and %s must not be given a null
        // pointer.
        const char* description = error && error->localizedDescription() != nullptr
                                      ? error->localizedDescription()->UTF8String()
                                      : "";
        const char* reason = error && error->localizedFailureReason() != nullptr
                                 ? error->localizedFailureReason()->UTF8String()
                                 : "";
        PrintfConsole("%s", Format("Metal: Error creating compute pipeline state: %s\n%s\n", description, reason)
                                .c_str());
    }
    // Retaining the function keeps its address from being reused by another function while the
    // entry lives; otherwise the address comparison could return the wrong pipeline. The entry's
    // reference to the state also keeps the returned pointer valid after the local one goes.
    m_ComputePipelines.push_back(
        ComputePipelineEntryMetal{metal::StrongRef<metal::MTLFunction>::Retain(function), state});
    return state;
}

// Compiles the blob's text, takes its kernel, gets a pipeline and wraps it with the thread counts
// from the trailer. Each failure gives back an empty handle.
ComputeProgramHandle GfxDeviceMetal::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0 || m_Device == nullptr)
        return ComputeProgramHandle();
    size_t textSize = 0;
    uint32_t threads[3] = {};
    if (!ParseMetalComputeBlob(code, size, textSize, threads))
    {
        PrintfConsole("Metal: Failed to create compute library\n");
        return ComputeProgramHandle();
    }
    // The text in the blob runs straight into the binary trailer with no terminator of its own, so
    // it is copied into a string whose c_str() ends where the text does.
    const core::string text(reinterpret_cast<const char*>(code), textSize);
    metal::StrongRef<metal::MTLCompileOptions> options =
        metal::New<metal::MTLCompileOptions>(metal::MTLCompileOptions::StaticClass());
    // Fast math lets the compiler assume that there are no NaNs or infinities and reorder
    // arithmetic; off, the shader keeps the stricter floating-point rules.
    options->setFastMathEnabled(false);
    metal::StrongRef<metal::NSError> error;
    metal::StrongRef<metal::MTLLibrary> library =
        m_Device->newLibraryWithSource(metal::NSString::allocInitWithUTF8String(text.c_str()), options, &error);
    if (!library)
    {
        PrintfConsole("Metal: Failed to create compute library\n");
        return ComputeProgramHandle();
    }
    metal::StrongRef<metal::MTLFunction> function =
        library->newFunctionWithName(metal::NSString::stringWithUTF8String("computeMain"));
    // A compute pipeline takes only a kernel function, so a vertex or fragment function of that
    // name is turned away here.
    if (!function || function->functionType() != metal::MTLFunctionTypeKernel)
    {
        PrintfConsole("Metal: Failed to get shader entry point\n");
        return ComputeProgramHandle();
    }
    metal::MTLComputePipelineState* pipeline = GetComputePipelineMetal(function);
    if (pipeline == nullptr)
        return ComputeProgramHandle();
    ComputeProgramMetal* program = CORVA_NEW(ComputeProgramMetal, kMemGfxDevice)();
    // The program holds its own reference, so the pipeline outlives the removal of its cache
    // entry.
    program->pipeline = metal::StrongRef<metal::MTLComputePipelineState>::Retain(pipeline);
    program->threads = metal::MTLSize{threads[0], threads[1], threads[2]};
    // In 64 bits: three 32-bit counts overflow any narrower product.
    const uint64_t product = uint64_t(threads[0]) * uint64_t(threads[1]) * uint64_t(threads[2]);
    const uint64_t maximum = uint64_t(pipeline->maxTotalThreadsPerThreadgroup());
    ComputeProgramHandle handle;
    handle.object = program;
    // 1024 x 1024 x 4096 threads make 2^32, which would wrap to 0 in 32 bits and pass this test.
    if (product > maximum)
    {
        PrintfConsole("Metal: Compute shader has %llu threads in a threadgroup which is more than the supported max "
                      "of %llu in this device\n",
                      static_cast<unsigned long long>(product), static_cast<unsigned long long>(maximum));
        // Also removes the cache entry and empties the handle, so the return below gives back an
        // empty one.
        DestroyComputeProgram(handle);
    }
    return handle;
}

// Drops the cache entries of the program's pipeline, then the device's pointers to the program,
// then the program itself. An empty handle is ignored, so destroying twice through one handle is
// harmless.
void GfxDeviceMetal::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    ComputeProgramMetal* program = ComputeProgramOfMetal(handle);
    if (program == nullptr)
        return;
    // Runs from the back, so that an erase moves only entries already looked at.
    for (size_t i = m_ComputePipelines.size(); i-- > 0;)
        if (m_ComputePipelines[i].state.get() == program->pipeline.get())
            m_ComputePipelines.erase(m_ComputePipelines.begin() + i);
    if (m_ComputeProgram == program)
        m_ComputeProgram = nullptr;
    // This pointer is compared by address only. Left behind, it could equal a later pipeline made
    // at the same address, and UpdateComputeResources would then skip setting that one.
    if (m_CurrentComputePipeline == program->pipeline.get())
        m_CurrentComputePipeline = nullptr;
    CORVA_DELETE(program, kMemGfxDevice);
    handle.object = nullptr;
}

// Opens the compute encoder for one dispatch. The constant buffer and resource updates go into
// this encoder and the dispatch ends it, so each dispatch needs its own call here first.
void GfxDeviceMetal::SetComputeProgram(ComputeProgramHandle& handle)
{
    ComputeProgramMetal* program = ComputeProgramOfMetal(handle);
    if (program == nullptr)
        return;
    // A command buffer has at most one open encoder, so both the render pass and an earlier
    // compute encoder must end before the new one is made.
    EndRenderPassMetal();
    m_Commands.EndComputeEncoder();
    if (!EnsureCommandBufferMetal())
        return;
    m_Commands.SetComputeEncoder(m_Commands.CommandBuffer()->computeCommandEncoder());
    // A new encoder starts with nothing bound, so bindings remembered from the last one no longer
    // hold.
    InvalidateState();
    m_ComputeProgram = program;
    // Makes the next UpdateComputeResources set the pipeline on the new encoder, even when the
    // program is the same as before.
    m_CurrentComputePipeline = nullptr;
}

// Works in two passes over the buffers: the first declares each size to the constant stream, the
// second copies the data and binds it. Between them the layout is committed, which is why sizes
// and copies cannot share one loop.
void GfxDeviceMetal::UpdateComputeConstantBuffers(int count, const ComputeConstantBufferHandle*, uint32_t,
                                                  size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                  const uint32_t* offsets, const int32_t* bindIndices)
{
    metal::MTLComputeCommandEncoder* encoder = m_Commands.ComputeEncoder();
    if (m_ConstantStream == nullptr || encoder == nullptr || sizes == nullptr || offsets == nullptr ||
        bindIndices == nullptr)
        return;
    // The buffers the data holds at a buffer index the stream has.
    const auto used = [&](int i)
    {
        // The sum is taken in 64 bits: an offset of 0xFFFFFFF0 with a size of 32 would wrap to 16
        // in 32 bits and seem to fit.
        return bindIndices[i] >= 0 && bindIndices[i] < MetalConstantStream::kSlotCount && data != nullptr &&
               uint64_t(offsets[i]) + sizes[i] <= dataSize;
    };
    bool started = false;
    for (int i = 0; i < count; ++i)
    {
        if (!used(i))
            continue;
        // The stream starts a new draw only at the first usable buffer, so a call with none leaves
        // it untouched.
        if (!started)
        {
            m_ConstantStream->MarkEnd();
            m_ConstantStream->NewDraw();
            started = true;
        }
        m_ConstantStream->SetSlot(kShaderStageNone, sizes[i], bindIndices[i]);
    }
    if (!started || !m_ConstantStream->CommitLayout())
        return;
    for (int i = 0; i < count; ++i)
    {
        // Must be the same test as in the first pass, since only the buffers that passed there
        // were given a slot.
        if (!used(i))
            continue;
        uint8_t* slot = m_ConstantStream->SlotData(kShaderStageNone, bindIndices[i]);
        if (slot == nullptr)
            continue;
        std::memcpy(slot, data + offsets[i], sizes[i]);
        m_ConstantStream->BindSlot(kShaderStageNone, bindIndices[i], nullptr, encoder);
    }
    m_ConstantStream->MarkEnd();
}

// Sets the program's pipeline if the encoder lacks it, then binds textures and buffers. Without a
// program or an open encoder it does nothing, so SetComputeProgram must come first.
void GfxDeviceMetal::UpdateComputeResources(const ComputeTextureBindings& textures, const ComputeSamplerBindings&,
                                            const ComputeConstantBufferBindings&, const ComputeBufferBindings& buffers)
{
    metal::MTLComputeCommandEncoder* encoder = m_Commands.ComputeEncoder();
    if (m_ComputeProgram == nullptr || encoder == nullptr)
        return;
    if (m_CurrentComputePipeline != m_ComputeProgram->pipeline.get())
    {
        encoder->setComputePipelineState(m_ComputeProgram->pipeline);
        m_CurrentComputePipeline = m_ComputeProgram->pipeline.get();
    }
    // A missing array counts as an empty list.
    for (int i = 0; i < textures.count && textures.textureIDs != nullptr && textures.bindPoints != nullptr; ++i)
    {
        if (!textures.textureIDs[i].IsValid())
            continue;
        // The low 16 bits go into the binding's first field and the high 16 into its second:
        // 0x00020005 gives 5 and 2.
        const uint32_t packed = uint32_t(textures.bindPoints[i]);
        const GfxTextureBinding binding{int32_t(packed & 0xFFFFu), int32_t(packed >> 16), textures.textureIDs[i]};
        SetTextures(kShaderStageNone, 1, &binding);
    }
    for (int i = 0; i < buffers.count && buffers.bindPoints != nullptr; ++i)
    {
        const int32_t index = buffers.bindPoints[i];
        const uint32_t kind = buffers.kinds != nullptr ? buffers.kinds[i] : 0;
        // An entry in the buffer list is really a texture when its kind has the top bit set or its
        // own index is negative. The mask below then strips the index's top bit: 0x80000003 gives
        // 3, and a plain 3 stays 3.
        if ((kind & 0x80000000u) != 0 || index < 0)
        {
            if (buffers.textureIDs == nullptr || !buffers.textureIDs[i].IsValid())
                continue;
            const GfxTextureBinding binding{int32_t(uint32_t(index) & 0x7FFFFFFFu), -1, buffers.textureIDs[i]};
            SetTextures(kShaderStageNone, 1, &binding);
            continue;
        }
        BufferMetal* buffer = buffers.buffers != nullptr ? FindComputeBufferMetal(buffers.buffers[i]) : nullptr;
        if (buffer == nullptr)
            continue;
        buffer->Stamp();
        const MetalBufferSlice& slice = buffer->GetSlice();
        encoder->setBuffer(slice.buffer.get(), metal::NSUInteger(slice.offset), metal::NSUInteger(index));
        // A storage block can always be written.
        buffer->SetWriteCommandBuffer(m_Commands.CommandBuffer());
        if (buffer->HasCounter())
            buffer->SetCounterCommandBuffer(m_Commands.CommandBuffer());
    }
}

// Encodes the dispatch with the thread counts of the handle's program; the pipeline is whatever
// UpdateComputeResources last set on this encoder.
void GfxDeviceMetal::DispatchComputeProgram(ComputeProgramHandle& handle, int x, int y, int z)
{
    ComputeProgramMetal* program = ComputeProgramOfMetal(handle);
    metal::MTLComputeCommandEncoder* encoder = m_Commands.ComputeEncoder();
    if (program == nullptr || encoder == nullptr)
        return;
    // A count of zero or less encodes no work. A negative one cast to the unsigned NSUInteger
    // would become enormous.
    if (x > 0 && y > 0 && z > 0)
        encoder->dispatchThreadgroups(metal::MTLSize{metal::NSUInteger(x), metal::NSUInteger(y), metal::NSUInteger(z)},
                                      program->threads);
    // Ended even when nothing was dispatched, which lets the next pass open its own encoder.
    m_Commands.EndComputeEncoder();
}

// Takes the group counts from a buffer: the GPU reads them where the device has indirect draws,
// otherwise the CPU reads them and encodes an ordinary dispatch.
void GfxDeviceMetal::DispatchComputeProgramIndirect(ComputeProgramHandle& handle, ComputeBufferID arguments,
                                                    uint32_t offset)
{
    ComputeProgramMetal* program = ComputeProgramOfMetal(handle);
    metal::MTLComputeCommandEncoder* encoder = m_Commands.ComputeEncoder();
    BufferMetal* buffer = FindComputeBufferMetal(arguments);
    if (program == nullptr || encoder == nullptr || buffer == nullptr)
        return;
    const MetalBufferSlice& slice = buffer->GetSlice();
    // The group counts follow the counter header, as the buffer's data.
    const uint64_t dataOffset = buffer->GetCounterHeader() + uint64_t(offset);
    // Both ends count from the start of the slice. With a 16-byte header and 64 bytes of data the
    // end is 80: offset 52 needs 68 + 12 = 80 and fits, offset 56 needs 84 and is refused.
    const uint64_t dataEnd = buffer->GetCounterHeader() + uint64_t(buffer->GetDataSize());
    if (slice.buffer == nullptr || dataOffset + 12 > dataEnd)
    {
        LogReportFormat(kLogModeError, 0, "Metal: indirect dispatch arguments at %u lie outside their buffer",
                        offset);
        // The error path closes the encoder as well, so a refused dispatch leaves the same state
        // as a finished one.
        m_Commands.EndComputeEncoder();
        return;
    }
    if (GetGraphicsCaps().metal.hasIndirectDraws)
        encoder->dispatchThreadgroupsWithIndirectBuffer(slice.buffer.get(),
                                                        metal::NSUInteger(slice.offset + dataOffset),
                                                        program->threads);
    else
    {
        // What an earlier command buffer wrote is waited for; waiting for
        // the current one would commit it and lose this dispatch's bindings.
        if (buffer->GetWriteCommandBuffer() != nullptr && buffer->GetWriteCommandBuffer() != m_Commands.CommandBuffer())
            buffer->WaitForWriteCommandBuffer();
        uint32_t groups[3];
        std::memcpy(groups, static_cast<const uint8_t*>(slice.buffer->contents()) + slice.offset + dataOffset,
                    sizeof(groups));
        // A zero count means no work, as in DispatchComputeProgram; the counts are unsigned here,
        // so zero is the only case to leave out.
        if (groups[0] != 0 && groups[1] != 0 && groups[2] != 0)
            encoder->dispatchThreadgroups(metal::MTLSize{groups[0], groups[1], groups[2]}, program->threads);
    }
    m_Commands.EndComputeEncoder();
}
