/*
 * Feeds constant buffers to Metal draws from a running stream of scratch memory, and connects the
 * device's shader and matrix state to it. SetShaders opens a block, lays out each stage's buffers
 * in it, secures room for it and applies the values. BeforeDrawCall then writes the built-in
 * matrices, binds each buffer by offset and copies the block forward for the next draw. A buffer's
 * address is the sum of chunk, write position and slot offset, so moving the block needs no change
 * to the slot table. Running out of memory leaves a null chunk, which the write and bind paths
 * test for.
 */
#include "Runtime/GfxDevice/metal/MetalConstantStream.h"

#include "Platform/Metal/MTLComputeCommandEncoder.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <atomic>
#include <cstring>

MetalConstantStream::MetalConstantStream(MetalScratchBuffer& scratch) : m_Scratch(scratch) {}

// Leaves the slot table and m_PendingSize alone, so the caller's block simply starts at position 0
// of the new chunk; no old bytes are carried over. After a failure Fits is false, so the next
// CommitLayout or Append asks for a chunk again.
bool MetalConstantStream::TakeChunk(uint32_t size)
{
    // Rounds up to whole steps of 262144 bytes: 512 becomes 262144 and 300000 becomes 524288. Size
    // 0 still takes one step, and 64-bit arithmetic keeps sizes near the 32-bit limit from
    // wrapping to a small request.
    const uint64_t request = (uint64_t(std::max(size, 1u)) + kChunkStep - 1) / kChunkStep * kChunkStep;
    MetalBufferSlice slice;
    uint8_t* data = request <= MetalScratchBuffer::kMaxRequest
                        ? static_cast<uint8_t*>(m_Scratch.Allocate(uint32_t(request), &slice, kAlignment))
                        : nullptr;
    if (data == nullptr)
    {
        // The scratch buffer has said why; the draws of this block write nothing.
        m_Buffer.reset();
        m_Chunk = nullptr;
        m_ChunkSize = 0;
        m_BaseOffset = 0;
        m_WritePosition = 0;
        m_EndPosition = 0;
        return false;
    }
    // Taking over the slice's reference drops the one on the previous chunk's buffer.
    m_Buffer = std::move(slice.buffer);
    m_BaseOffset = slice.offset;
    m_Chunk = data;
    m_ChunkSize = uint32_t(request);
    m_WritePosition = 0;
    m_EndPosition = 0;
    return true;
}

void MetalConstantStream::ClearSlots()
{
    std::memset(m_Slots, 0, sizeof(m_Slots));
}

void MetalConstantStream::BeginFrame()
{
    // The result can be ignored: without a chunk the first layout tries again.
    TakeChunk(kFirstRequest);
    ClearSlots();
    m_PendingSize = 0;
}

void MetalConstantStream::EndFrame()
{
    m_Buffer.reset();
    m_Chunk = nullptr;
    m_ChunkSize = 0;
    m_BaseOffset = 0;
    m_WritePosition = 0;
    m_EndPosition = 0;
    m_PendingSize = 0;
}

void MetalConstantStream::NewDraw()
{
    // Skips the current block, so 128 with 192 pending becomes 320. Saturating keeps an oversized
    // sum beyond any chunk, where Fits refuses it.
    m_WritePosition = uint32_t(std::min<uint64_t>(uint64_t(m_WritePosition) + m_PendingSize, UINT32_MAX));
    ClearSlots();
    m_PendingSize = 0;
}

// Places the buffer at the current end of the block and rounds the new end up to 64. Sizes 100 and
// then 16 get offsets 0 and 128 and leave 192 pending. A zero-sized buffer takes no room and
// shares its offset with the next one.
void MetalConstantStream::SetSlot(int stage, uint32_t size, int index)
{
    if (stage < 0 || stage >= kShaderStageCount || index < 0 || index >= kSlotCount)
        return;
    m_Slots[stage][index] = m_PendingSize;
    // Sizes come from shader data: a block past what a chunk can be stays
    // past it (and then gets none) rather than wrapping round.
    const uint64_t end = (uint64_t(m_PendingSize) + size + kAlignment - 1) / kAlignment * kAlignment;
    m_PendingSize = uint32_t(std::min<uint64_t>(end, UINT32_MAX));
}

bool MetalConstantStream::CommitLayout()
{
    // Append can leave a length that is not a multiple of 64, so the size is rounded here again.
    m_PendingSize =
        uint32_t(std::min<uint64_t>((uint64_t(m_PendingSize) + kAlignment - 1) / kAlignment * kAlignment, UINT32_MAX));
    if (Fits(m_WritePosition, m_PendingSize))
        return true;
    return TakeChunk(m_PendingSize);
}

// Steps past the current block before copying, so bytes already bound for an earlier draw stay as
// they are. If no chunk can be had, nothing is copied and m_PendingSize keeps its old value.
bool MetalConstantStream::Append(const void* source, uint32_t length)
{
    const uint64_t position = uint64_t(m_WritePosition) + m_PendingSize;
    if (Fits(position, length))
        m_WritePosition = uint32_t(position);
    else if (!TakeChunk(length))
        return false;
    m_PendingSize = length;
    if (length != 0)
        std::memmove(m_Chunk + m_WritePosition, source, length);
    return true;
}

// The source address is worked out before Append can replace m_Chunk, so it still points at the
// old block when the copy lands in a new chunk. With 192 bytes at position 0 the copy goes to 192,
// and later writes through SlotData reach the copy.
void MetalConstantStream::CopyForward()
{
    if (m_PendingSize == 0 || m_Chunk == nullptr)
        return;
    Append(m_Chunk + m_WritePosition, m_PendingSize);
}

void MetalConstantStream::MarkEnd()
{
    if (m_Chunk != nullptr)
        m_EndPosition = m_WritePosition + m_PendingSize;
}

// Records where the block lies, not its bytes, and takes no reference to the buffer. There is one
// saved state, so a second Save replaces the first.
void MetalConstantStream::Save()
{
    m_Saved.writePosition = m_WritePosition;
    m_Saved.chunk = m_Chunk;
    std::memcpy(m_Saved.slots, m_Slots, sizeof(m_Slots));
    m_Saved.pendingSize = m_PendingSize;
}

// The table and size come back even if Append finds no memory; SlotData then returns null because
// the chunk is gone.
void MetalConstantStream::Restore()
{
    // The saved block may be in an earlier chunk, which stays alive while
    // the frame's GPU work may read it.
    if (m_Saved.pendingSize != 0 && m_Saved.chunk != nullptr)
        Append(m_Saved.chunk + m_Saved.writePosition, m_Saved.pendingSize);
    std::memcpy(m_Slots, m_Saved.slots, sizeof(m_Slots));
    m_PendingSize = m_Saved.pendingSize;
}

void MetalConstantStream::BindSlot(int stage, int index, metal::MTLRenderCommandEncoder* render,
                                   metal::MTLComputeCommandEncoder* compute) const
{
    if (m_Buffer == nullptr || stage < 0 || stage >= kShaderStageCount || index < 0 || index >= kSlotCount)
        return;
    // Base 4096, block at 320 and slot offset 128 give 4544. A slot that was not laid out holds 0
    // and would bind the block's start, so callers pass only indices they gave to SetSlot.
    const metal::NSUInteger offset = metal::NSUInteger(m_BaseOffset) + m_WritePosition + m_Slots[stage][index];
    if (stage == kShaderStageVertex)
        metal::Send(render, &metal::MTLRenderCommandEncoder::setVertexBuffer, m_Buffer.get(), offset,
                    metal::NSUInteger(index));
    else if (stage == kShaderStageFragment)
        metal::Send(render, &metal::MTLRenderCommandEncoder::setFragmentBuffer, m_Buffer.get(), offset,
                    metal::NSUInteger(index));
    else
        metal::Send(compute, &metal::MTLComputeCommandEncoder::setBuffer, m_Buffer.get(), offset,
                    metal::NSUInteger(index));
}

// The pointer belongs to the current block only: fetch it again after CopyForward, Append,
// CommitLayout or NewDraw.
uint8_t* MetalConstantStream::SlotData(int stage, int index) const
{
    if (m_Chunk == nullptr || stage < 0 || stage >= kShaderStageCount || index < 0 || index >= kSlotCount)
        return nullptr;
    return m_Chunk + m_WritePosition + m_Slots[stage][index];
}

// --- The device's side: programs, their constant buffers and the built-in matrices ------------

namespace
{
// Limits the bad-index message to one per process, since a faulty shader would otherwise repeat it
// at each layout.
std::atomic<bool> s_ConstantBufferIndexReportedMetal{false};

// Layout, matrix lookup and binding share this test, so a buffer refused in one is refused in the
// others.
bool IsConstantBufferIndexMetal(int32_t index)
{
    return index >= 0 && index < MetalConstantStream::kSlotCount;
}
} // namespace

// The order matters. NewDraw clears the table before the layout fills it, and CommitLayout may
// switch chunks without copying, so values are applied only after it.
void GfxDeviceMetal::SetShaders(const GpuProgram* const programs[kShaderStageCount],
                                const GpuProgramParameters* const parameters[kShaderStageCount],
                                const uint8_t* const values[kShaderStageCount])
{
    EnsureRenderPassMetal();
    m_ConstantStream->NewDraw();
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        m_Programs[stage] = programs[stage];
        m_Parameters[stage] = parameters[stage];
    }
    LayOutConstantBuffersMetal();
    m_ConstantStream->CommitLayout();
    for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage)
        if (m_Parameters[stage] != nullptr && values[stage] != nullptr)
            if (const GpuProgramMetal* program = dynamic_cast<const GpuProgramMetal*>(m_Programs[stage]))
                program->ApplyGpuProgram(*this, *m_Parameters[stage], values[stage]);
    BindBuiltinMatricesMetal();
}

// Applies the sheet's values to the block already laid out, without starting a new one.
// m_ParameterValues is a shared work buffer, emptied for each stage.
void GfxDeviceMetal::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    EnsureRenderPassMetal();
    for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage)
    {
        const GpuProgramMetal* program = dynamic_cast<const GpuProgramMetal*>(m_Programs[stage]);
        if (program == nullptr || m_Parameters[stage] == nullptr)
            continue;
        m_ParameterValues.clear();
        m_Parameters[stage]->PrepareValuesFromSheet(ShaderPropertySheetLookup(properties), m_ParameterValues);
        program->ApplyGpuProgram(*this, *m_Parameters[stage], m_ParameterValues.data());
    }
}

void GfxDeviceMetal::LayOutConstantBuffersMetal()
{
    for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage)
    {
        if (m_Programs[stage] == nullptr || m_Parameters[stage] == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBuffer& buffer : m_Parameters[stage]->m_ConstantBuffers)
        {
            // Bind indices come from shader data; Metal has 31 buffer indices.
            if (!IsConstantBufferIndexMetal(buffer.bindIndex))
            {
                if (!s_ConstantBufferIndexReportedMetal.exchange(true))
                    PrintfConsole("Metal: Constant buffer bind index %d is out of range; the buffer is ignored\n",
                                  int(buffer.bindIndex));
                continue;
            }
            // A negative size from shader data counts as 0.
            m_ConstantStream->SetSlot(stage, uint32_t(std::max(buffer.size, 0)), buffer.bindIndex);
        }
    }
}

// Records, per matrix, which stages want it and where, so that the draw path need not search the
// parameters.
void GfxDeviceMetal::BindBuiltinMatricesMetal()
{
    // Entries of the previous programs must go, or a stage that no longer uses a matrix would
    // still be written.
    for (MetalBuiltinMatrixBinding& binding : m_BuiltinMatrices)
        binding = MetalBuiltinMatrixBinding();
    for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage)
    {
        const GpuProgramParameters* parameters = m_Parameters[stage];
        if (parameters == nullptr)
            continue;
        for (int matrix = 0; matrix < kMetalBuiltinMatrixCount; ++matrix)
        {
            const GpuProgramParameters::PerDrawMatrixSlot& slot = parameters->m_PerDrawMatrices[matrix];
            if (slot.bindIndex < 0)
                continue;
            MetalBuiltinMatrixBinding& binding = m_BuiltinMatrices[matrix];
            binding.stageMask |= 1u << (stage - 1);
            binding.offset[stage] = slot.bindIndex;
            if (slot.constantBuffer == 0xFFFFFFFFu)
                continue;
            // The word holds the low 16 bits of the buffer's name and, above them, its bind index:
            // 0x00031234 means name bits 0x1234 at index 3. Both must match.
            const uint32_t nameBits = slot.constantBuffer & 0xFFFFu;
            const int32_t bindIndex = int32_t(slot.constantBuffer >> 16);
            for (const GpuProgramParameters::ConstantBuffer& buffer : parameters->m_ConstantBuffers)
            {
                if ((uint32_t(buffer.nameID) & 0xFFFFu) != nameBits || buffer.bindIndex != bindIndex ||
                    !IsConstantBufferIndexMetal(buffer.bindIndex))
                    continue;
                binding.bufferIndex[stage] = buffer.bindIndex;
                binding.bufferSize[stage] = buffer.size;
                break;
            }
        }
    }
}

void GfxDeviceMetal::WriteBuiltinMatrixMetal(int matrix, const Matrix4x4f& value)
{
    const MetalBuiltinMatrixBinding& binding = m_BuiltinMatrices[matrix];
    for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage)
    {
        if ((binding.stageMask & (1u << (stage - 1))) == 0 || binding.bufferIndex[stage] < 0)
            continue;
        // The offset comes from shader data: a matrix that would end past its
        // buffer is not written.
        const int64_t offset = binding.offset[stage];
        // With a 64-byte matrix and a 128-byte buffer, offset 64 just fits and offset 80 is
        // skipped. The 64-bit sum cannot overflow.
        if (offset < 0 || offset + int64_t(sizeof(Matrix4x4f)) > binding.bufferSize[stage])
            continue;
        if (uint8_t* data = m_ConstantStream->SlotData(stage, binding.bufferIndex[stage]))
            std::memcpy(data + offset, value.GetPtr(), sizeof(Matrix4x4f));
    }
}

// Must run before the draw is encoded. Matrices are written and slots bound while the write
// position still names this draw's block; CopyForward then moves it on to the next draw's copy, so
// binding after it would use the wrong offsets.
void GfxDeviceMetal::BeforeDrawCall()
{
    // World-view = view x world, when the world matrix changed.
    GetWorldViewMatrix();
    EnsureRenderPassMetal();

    const Matrix4x4f& world = GetWorldMatrix();
    WriteBuiltinMatrixMetal(0, world);
    Matrix4x4f inverseWorld;
    Matrix4x4f::InvertAffine(world, inverseWorld);
    WriteBuiltinMatrixMetal(1, inverseWorld);
    // View and projection are written only on change, because the copied block still carries the
    // earlier values. View-projection depends on both and is written for any change.
    if (const uint32_t changes = GetMatrixChangeFlags(); changes != 0)
    {
        const GfxCachedRenderState& state = GetCachedState();
        if ((changes & kViewMatrixChanged) != 0)
        {
            WriteBuiltinMatrixMetal(2, state.builtinMatrices[kBuiltinMatrixView]);
            WriteBuiltinMatrixMetal(3, state.builtinMatrices[kBuiltinMatrixInverseView]);
        }
        if ((changes & kProjectionMatrixChanged) != 0)
            WriteBuiltinMatrixMetal(4, state.builtinMatrices[kBuiltinMatrixDeviceProjection]);
        WriteBuiltinMatrixMetal(5, state.builtinMatrices[kBuiltinMatrixViewProjection]);
        ClearMatrixChangeFlags();
    }

    metal::MTLRenderCommandEncoder* render = m_Commands.RenderEncoder();
    metal::MTLComputeCommandEncoder* compute = m_Commands.ComputeEncoder();
    for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage)
    {
        if (m_Programs[stage] == nullptr || m_Parameters[stage] == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBuffer& buffer : m_Parameters[stage]->m_ConstantBuffers)
            if (IsConstantBufferIndexMetal(buffer.bindIndex))
                m_ConstantStream->BindSlot(stage, buffer.bindIndex, render, compute);
    }
    m_ConstantStream->CopyForward();
    BindRandomWriteTargetsMetal();
}
