/*
 * Covers the stream that places each draw's shader constants in chunks of a scratch buffer, first
 * alone and then through the device. A block is built by NewDraw, a SetSlot for each constant
 * buffer, and CommitLayout, after which SlotData gives the addresses to write to. CopyForward then
 * duplicates the block, so the next draw can change values without touching those an earlier draw
 * still uses. On the device, SetShaders does the layout, and BeforeDrawCall writes the matrices,
 * binds the slots and copies forward.
 */
#include "Runtime/GfxDevice/metal/MetalConstantStream.h"

#include "Platform/Metal/MTLComputeCommandEncoder.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"

#include <cstring>
#include <vector>

namespace
{
using namespace metaltest;

// Sizes below are given relative to this step, so the tests hold for whatever chunk step the
// stream is built with.
constexpr uint32_t kStep = MetalConstantStream::kChunkStep;

// Runs the stream over a scratch buffer of its own, with a frame already begun when the test body
// starts.
class MetalConstantStreamTest : public MetalTest
{
protected:
    void SetUp() override
    {
        MetalTest::SetUp();
        // Without a device the two pointers stay null, and TearDown resets them without harm.
        if (m_Device == nullptr)
            return;
        m_Scratch = std::make_unique<MetalScratchBuffer>(m_Device, 7, 0x400000, 16, 4);
        m_Stream = std::make_unique<MetalConstantStream>(*m_Scratch);
        m_Stream->BeginFrame();
    }
    void TearDown() override
    {
        // The stream was built over the scratch buffer, so it is destroyed first.
        m_Stream.reset();
        m_Scratch.reset();
        ReleaseRetiredChunks(true);
        MetalTest::TearDown();
    }

    // A block of one vertex constant buffer of size bytes at index 0, laid out.
    bool Block(uint32_t size)
    {
        m_Stream->NewDraw();
        m_Stream->SetSlot(kShaderStageVertex, size, 0);
        return m_Stream->CommitLayout();
    }

    // Declared before the stream, so that destruction in reverse order also takes the stream
    // first.
    std::unique_ptr<MetalScratchBuffer> m_Scratch;
    std::unique_ptr<MetalConstantStream> m_Stream;
};

TEST_F(MetalConstantStreamTest, SlotsStartAtMultiplesOf64InTheOrderSet)
{
    struct Case
    {
        int stage;
        uint32_t size;
        int index;
        uint32_t offset;
        uint32_t pendingAfter;
    };
    // Each size is rounded up to a multiple of 64. The 100 bytes at 192 end at 292, so the next
    // slot starts at 320. A size of 0 takes no room: the slot after it starts at 320 too. Both
    // stages share the one block, so their slots follow one another in the order they are set.
    const Case cases[] = {
        {kShaderStageVertex, 16, 0, 0, 64},     {kShaderStageVertex, 64, 3, 64, 128},
        {kShaderStageFragment, 1, 0, 128, 192}, {kShaderStageFragment, 100, 30, 192, 320},
        {kShaderStageFragment, 0, 5, 320, 320}, {kShaderStageVertex, 63, 1, 320, 384},
    };
    m_Stream->NewDraw();
    for (const Case& c : cases)
    {
        m_Stream->SetSlot(c.stage, c.size, c.index);
        EXPECT_EQ(c.offset, m_Stream->GetSlotOffset(c.stage, c.index)) << c.size;
        EXPECT_EQ(c.pendingAfter, m_Stream->GetPendingSize()) << c.size;
    }
    ASSERT_TRUE(m_Stream->CommitLayout());
    // The offsets are relative to the block. An address is the chunk's start plus the block's
    // position plus the slot's offset.
    for (const Case& c : cases)
        EXPECT_EQ(m_Stream->GetChunkData() + m_Stream->GetWritePosition() + c.offset,
                  m_Stream->SlotData(c.stage, c.index));
    // Indices outside Metal's 31 are no slot.
    m_Stream->SetSlot(kShaderStageVertex, 64, MetalConstantStream::kSlotCount);
    m_Stream->SetSlot(kShaderStageVertex, 64, -1);
    // Neither call moved the pending size from where the last row left it.
    EXPECT_EQ(384u, m_Stream->GetPendingSize());
    EXPECT_EQ(nullptr, m_Stream->SlotData(kShaderStageVertex, MetalConstantStream::kSlotCount));
}

// A block that fits the frame's first chunk uses it; a larger one gets a new chunk, its size
// rounded up to whole steps. One byte over a step therefore gives two steps, and 64 bytes under
// three steps gives three.
TEST_F(MetalConstantStreamTest, ChunksAreAskedForInSteps)
{
    struct Case
    {
        uint32_t blockSize;
        bool newChunk;
        uint32_t chunkSize;
    };
    const Case cases[] = {
        // The frame's first chunk: 512 bytes asked for, one step given.
        {64, false, kStep},
        {kStep, false, kStep},
        {kStep + 1, true, 2 * kStep},
        {3 * kStep - 64, true, 3 * kStep},
        {4 * kStep, true, 4 * kStep},
    };
    for (const Case& c : cases)
    {
        // Starting a new frame brings the stream back to a chunk of one step. Otherwise a large
        // chunk from the row before could take the next block, and no new chunk would be asked
        // for.
        m_Stream->EndFrame();
        m_Stream->BeginFrame();
        ASSERT_EQ(kStep, m_Stream->GetChunkSize());
        const uint8_t* first = m_Stream->GetChunkData();
        ASSERT_TRUE(Block(c.blockSize)) << c.blockSize;
        EXPECT_EQ(c.newChunk, m_Stream->GetChunkData() != first) << c.blockSize;
        EXPECT_EQ(c.chunkSize, m_Stream->GetChunkSize()) << c.blockSize;
        // The block is the first in its chunk in every row, whether the chunk was kept or
        // replaced.
        EXPECT_EQ(0u, m_Stream->GetWritePosition()) << c.blockSize;
        EXPECT_EQ(0u, m_Stream->GetBaseOffset() % MetalConstantStream::kAlignment) << c.blockSize;
    }
}

TEST_F(MetalConstantStreamTest, ABlockLargerThanTheRestMovesBeforeAnyValueIsWritten)
{
    // The first block leaves 128 bytes of the chunk.
    std::vector<uint8_t> filler(kStep - 128, 0x11);
    ASSERT_TRUE(m_Stream->Append(filler.data(), uint32_t(filler.size())));
    uint8_t* old = m_Stream->GetChunkData();
    // Marks the rest of the old chunk. If any part of the 256-byte block were still written there,
    // the marks would change.
    std::memset(old + kStep - 128, 0xEE, 128);

    ASSERT_TRUE(Block(256));
    EXPECT_NE(old, m_Stream->GetChunkData());
    EXPECT_EQ(0u, m_Stream->GetWritePosition());
    // The slot address already points into the new chunk once the layout is committed, so callers
    // must fetch it after CommitLayout and not keep one from before.
    EXPECT_EQ(m_Stream->GetChunkData(), m_Stream->SlotData(kShaderStageVertex, 0));
    std::memset(m_Stream->SlotData(kShaderStageVertex, 0), 0x22, 256);
    for (uint32_t i = kStep - 128; i < kStep; ++i)
        ASSERT_EQ(0xEE, old[i]) << i;

    // One that fits stays.
    uint8_t* current = m_Stream->GetChunkData();
    ASSERT_TRUE(Block(128));
    EXPECT_EQ(current, m_Stream->GetChunkData());
    // The block before it occupies bytes 0 to 255, so this one starts at 256.
    EXPECT_EQ(256u, m_Stream->GetWritePosition());
}

TEST_F(MetalConstantStreamTest, CopyForwardDuplicatesTheBlockWithItsTable)
{
    // The sizes 32 and 16 each round up to 64, which makes a block of 128 bytes with the fragment
    // slot at 64.
    m_Stream->NewDraw();
    m_Stream->SetSlot(kShaderStageVertex, 32, 0);
    m_Stream->SetSlot(kShaderStageFragment, 16, 4);
    ASSERT_TRUE(m_Stream->CommitLayout());
    const float vertexValue[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float fragmentValue[4] = {9, 10, 11, 12};
    std::memcpy(m_Stream->SlotData(kShaderStageVertex, 0), vertexValue, sizeof(vertexValue));
    std::memcpy(m_Stream->SlotData(kShaderStageFragment, 4), fragmentValue, sizeof(fragmentValue));
    // Taken before the copy, because SlotData answers for the current block, and CopyForward makes
    // the copy the current one.
    uint8_t* first = m_Stream->SlotData(kShaderStageFragment, 4);
    const uint32_t firstPosition = m_Stream->GetWritePosition();

    m_Stream->CopyForward();
    EXPECT_EQ(firstPosition + 128, m_Stream->GetWritePosition());
    EXPECT_EQ(128u, m_Stream->GetPendingSize());
    EXPECT_EQ(64u, m_Stream->GetSlotOffset(kShaderStageFragment, 4));
    EXPECT_EQ(0, std::memcmp(vertexValue, m_Stream->SlotData(kShaderStageVertex, 0), sizeof(vertexValue)));
    // The next draw changes one value in its copy; the earlier draw's stays.
    const float changed = 42;
    // Only the first of the four floats changes in the copy. The comparison through the older
    // pointer then shows that the two blocks do not overlap.
    std::memcpy(m_Stream->SlotData(kShaderStageFragment, 4), &changed, sizeof(changed));
    EXPECT_EQ(0, std::memcmp(fragmentValue, first, sizeof(fragmentValue)));
    float now = 0;
    std::memcpy(&now, m_Stream->SlotData(kShaderStageFragment, 4), sizeof(now));
    EXPECT_EQ(42, now);

    m_Stream->MarkEnd();
    // The end lies one whole block past the write position.
    EXPECT_EQ(m_Stream->GetWritePosition() + 128, m_Stream->GetEndPosition());

    // An empty block is not copied.
    m_Stream->NewDraw();
    const uint32_t position = m_Stream->GetWritePosition();
    m_Stream->CopyForward();
    EXPECT_EQ(position, m_Stream->GetWritePosition());
}

// Save keeps the current block with its table, and Restore writes it again after whatever was laid
// out in between. The internal draw's block is left alone, since the GPU may still have to read
// it.
TEST_F(MetalConstantStreamTest, SaveAndRestoreAroundAnInternalDrawKeepTheBlock)
{
    m_Stream->NewDraw();
    m_Stream->SetSlot(kShaderStageVertex, 16, 2);
    ASSERT_TRUE(m_Stream->CommitLayout());
    const float saved[4] = {1, 2, 3, 4};
    std::memcpy(m_Stream->SlotData(kShaderStageVertex, 2), saved, sizeof(saved));
    m_Stream->Save();

    // The internal draw has a layout of its own.
    m_Stream->NewDraw();
    m_Stream->SetSlot(kShaderStageFragment, 200, 0);
    ASSERT_TRUE(m_Stream->CommitLayout());
    uint8_t* internal = m_Stream->SlotData(kShaderStageFragment, 0);
    std::memset(internal, 0x5A, 200);
    const uint32_t internalPosition = m_Stream->GetWritePosition();

    m_Stream->Restore();
    // The 200 bytes of the internal draw round up to 256, and the restored block starts right
    // behind them.
    EXPECT_EQ(internalPosition + 256, m_Stream->GetWritePosition());
    EXPECT_EQ(64u, m_Stream->GetPendingSize());
    EXPECT_EQ(0u, m_Stream->GetSlotOffset(kShaderStageVertex, 2));
    EXPECT_EQ(0u, m_Stream->GetSlotOffset(kShaderStageFragment, 0));
    EXPECT_EQ(0, std::memcmp(saved, m_Stream->SlotData(kShaderStageVertex, 2), sizeof(saved)));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(0x5A, internal[i]) << i;
}

// Covers the two ways to be without a chunk, after the end of a frame and after a layout too large
// to place. In both, SlotData gives null, so callers have to check it before writing.
TEST_F(MetalConstantStreamTest, WithoutAChunkNothingIsWritable)
{
    m_Stream->EndFrame();
    EXPECT_EQ(nullptr, m_Stream->GetBuffer());
    EXPECT_EQ(nullptr, m_Stream->SlotData(kShaderStageVertex, 0));
    // A layout after the frame's end takes a chunk again.
    ASSERT_TRUE(Block(64));
    EXPECT_NE(nullptr, m_Stream->SlotData(kShaderStageVertex, 0));

    // Sizes from shader data past what a chunk can be: no chunk, no pointer,
    // no wrap-round.
    m_Stream->NewDraw();
    m_Stream->SetSlot(kShaderStageVertex, 0x7FFFFFFFu, 0);
    m_Stream->SetSlot(kShaderStageVertex, 0x7FFFFFFFu, 1);
    m_Stream->SetSlot(kShaderStageVertex, 0x7FFFFFFFu, 2);
    // Each size rounds up to 0x80000000, so two of them already reach 4294967296, one more than 32
    // bits hold. The sum stays at the largest value; wrapped, it would look like a small block
    // that fits.
    EXPECT_EQ(UINT32_MAX, m_Stream->GetPendingSize());
    EXPECT_FALSE(m_Stream->CommitLayout());
    EXPECT_EQ(nullptr, m_Stream->SlotData(kShaderStageVertex, 0));
    // With no block placed, copying forward has to do nothing, and the next ordinary layout must
    // succeed.
    m_Stream->CopyForward();
    EXPECT_TRUE(Block(64));
}

// The device's side: SetShaders lays the stages' constant buffers out,
// BeforeDrawCall writes the built-in matrices, binds and copies forward.
class MetalDeviceConstantsTest : public MetalDeviceTest
{
protected:
    typedef GpuProgramParameters Params;

    // Describes a constant buffer as shader data would. The name goes through FastPropertyName,
    // because the parameters refer to names by index and not by text.
    static Params::ConstantBuffer Buffer(const char* name, int32_t bindIndex, int32_t size)
    {
        Params::ConstantBuffer buffer;
        FastPropertyName property;
        property.Init(name);
        buffer.nameID = property.index;
        buffer.bindIndex = bindIndex;
        buffer.size = size;
        return buffer;
    }

    // The programs bound into an open pass over a colour target.
    void Use(const Params* vertex, const Params* fragment)
    {
        // The pass is opened by the first call only; later calls change the programs within it.
        if (m_Target == nullptr)
        {
            m_Target = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
            Bind({Surface(true, m_Target)}, nullptr);
        }
        const GpuProgram* programs[kShaderStageCount] = {};
        const Params* parameters[kShaderStageCount] = {};
        const uint8_t* values[kShaderStageCount] = {};
        // A null parameter set stands for a stage without a program, and both arrays must agree on
        // that.
        programs[kShaderStageVertex] = vertex != nullptr ? &m_Vertex : nullptr;
        programs[kShaderStageFragment] = fragment != nullptr ? &m_Fragment : nullptr;
        parameters[kShaderStageVertex] = vertex;
        parameters[kShaderStageFragment] = fragment;
        m_Gfx->SetShaders(programs, parameters, values);
    }

    static Matrix4x4f Read(const uint8_t* data)
    {
        Matrix4x4f matrix;
        std::memcpy(matrix.GetPtr(), data, sizeof(matrix));
        return matrix;
    }

    static Matrix4x4f Translation(float x, float y, float z)
    {
        Matrix4x4f matrix;
        matrix.SetIdentity();
        matrix.Translate(Vector3f(x, y, z));
        return matrix;
    }

    // Kept by the fixture, so the colour target lives for as long as the pass drawn into it.
    metal::StrongRef<metal::MTLTexture> m_Target;
    GpuProgram m_Vertex;
    GpuProgram m_Fragment;
};

// Indices 31, -1 and 40 fall outside Metal's 0 to 30 and must take no room in the block. What
// remains is 80 bytes rounded to 128, then 32 rounded to 64, then the fragment stage's 16 rounded
// to 64, which is 256 in all.
TEST_F(MetalDeviceConstantsTest, SetShadersLaysOutEveryStagesBuffersAndIgnoresIndicesMetalLacks)
{
    Params vertex;
    vertex.m_ConstantBuffers.push_back(Buffer("Globals", 0, 80));
    vertex.m_ConstantBuffers.push_back(Buffer("Far", 31, 64));
    vertex.m_ConstantBuffers.push_back(Buffer("Lights", 2, 32));
    vertex.m_ConstantBuffers.push_back(Buffer("Negative", -1, 64));
    Params fragment;
    fragment.m_ConstantBuffers.push_back(Buffer("Globals", 1, 16));
    fragment.m_ConstantBuffers.push_back(Buffer("Farther", 40, 64));
    Use(&vertex, &fragment);

    MetalConstantStream& stream = m_Gfx->GetConstantStream();
    struct Case
    {
        int stage;
        int index;
        uint32_t offset;
    };
    const Case cases[] = {
        {kShaderStageVertex, 0, 0},
        {kShaderStageVertex, 2, 128},
        {kShaderStageFragment, 1, 192},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.offset, stream.GetSlotOffset(c.stage, c.index)) << c.stage << " " << c.index;
    EXPECT_EQ(256u, stream.GetPendingSize());
    // Three buffers have an index outside the range, yet the message is expected once.
    EXPECT_EQ(1u, m_Log->Count("Metal: Constant buffer bind index")) << m_Log->Text();

    // Each draw binds every buffer at its place in the block.
    const uint32_t position = stream.GetWritePosition();
    // The position was read before this call because the copy forward inside it moves the write
    // position on to the next draw's block.
    m_Gfx->BeforeDrawCall();
    metal::MTLRenderCommandEncoder* encoder = m_Gfx->GetCommandState().RenderEncoder();
    ASSERT_NE(nullptr, encoder);
    for (const Case& c : cases)
    {
        const metal::StageBindings& bindings =
            c.stage == kShaderStageVertex ? encoder->VertexBindings() : encoder->FragmentBindings();
        EXPECT_EQ(stream.GetBuffer(), bindings.BufferAt(metal::NSUInteger(c.index))) << c.stage << " " << c.index;
        // The encoder needs an offset from the start of the Metal buffer, so the chunk's own
        // offset is added to the block's position and the slot's offset.
        EXPECT_EQ(stream.GetBaseOffset() + position + c.offset, bindings.BufferOffsetAt(metal::NSUInteger(c.index)))
            << c.stage << " " << c.index;
    }
    // The next draw starts from the copy.
    EXPECT_EQ(position + 256, stream.GetWritePosition());
    EXPECT_EQ(256u, stream.GetPendingSize());
}

// Three draws show which matrices are written when. Every draw's block is filled with a pattern
// first, so bytes that still hold the pattern afterwards were not written.
TEST_F(MetalDeviceConstantsTest, WorldMatricesAreWrittenEveryDrawViewAndProjectionAfterAChange)
{
    Params vertex;
    vertex.m_ConstantBuffers.push_back(Buffer("Globals", 0, 384));
    vertex.AddMatrixParam("corva_ObjectToWorld", 0, 1, 0, 4, 4, 0);
    vertex.AddMatrixParam("corva_WorldToObject", 64, 1, 0, 4, 4, 0);
    vertex.AddMatrixParam("corva_MatrixV", 128, 1, 0, 4, 4, 0);
    vertex.AddMatrixParam("corva_MatrixInvV", 192, 1, 0, 4, 4, 0);
    vertex.AddMatrixParam("glstate_matrix_projection", 256, 1, 0, 4, 4, 0);
    // Its offset from the shader data would end past the buffer.
    vertex.AddMatrixParam("corva_MatrixVP", 352, 1, 0, 4, 4, 0);
    Params fragment;
    fragment.m_ConstantBuffers.push_back(Buffer("Globals", 3, 64));
    fragment.AddMatrixParam("corva_ObjectToWorld", 0, 1, 0, 4, 4, 0);

    m_Gfx->SetViewMatrix(Translation(0, 0, -5));
    Matrix4x4f projection;
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
    m_Gfx->SetProjectionMatrix(projection);
    Use(&vertex, &fragment);
    // The stage mask has bit 0 for the vertex stage and bit 1 for the fragment stage. The same
    // matrix is used by both, at different buffer indices.
    EXPECT_EQ(1u, m_Gfx->GetBuiltinMatrixBindingMetal(0).stageMask & 1u);
    EXPECT_EQ(2u, m_Gfx->GetBuiltinMatrixBindingMetal(0).stageMask & 2u);
    EXPECT_EQ(3, m_Gfx->GetBuiltinMatrixBindingMetal(0).bufferIndex[kShaderStageFragment]);

    MetalConstantStream& stream = m_Gfx->GetConstantStream();
    const Matrix4x4f world = Translation(1, 2, 3);
    m_Gfx->SetWorldMatrix(world);
    // Both pointers are fetched before the draw. After it, SlotData would give the copy made for
    // the next draw.
    uint8_t* block = stream.SlotData(kShaderStageVertex, 0);
    uint8_t* fragmentBlock = stream.SlotData(kShaderStageFragment, 3);
    // This also marks bytes 352 to 383, where the matrix whose 64 bytes would end at 416 starts in
    // a buffer of 384. They must keep the pattern, because that matrix is left out altogether and
    // not cut short.
    std::memset(block, 0xCD, 384);
    m_Gfx->BeforeDrawCall();

    // A reference, so the comparisons after the third draw see the view matrices set by then.
    const GfxCachedRenderState& state = m_Gfx->GetCachedState();
    struct Case
    {
        const char* name;
        int offset;
        Matrix4x4f expected;
    };
    Matrix4x4f inverseWorld;
    Matrix4x4f::InvertAffine(world, inverseWorld);
    const Case first[] = {
        {"world", 0, world},
        {"inverse world", 64, inverseWorld},
        {"view", 128, state.builtinMatrices[kBuiltinMatrixView]},
        {"inverse view", 192, state.builtinMatrices[kBuiltinMatrixInverseView]},
        {"projection", 256, state.builtinMatrices[kBuiltinMatrixDeviceProjection]},
    };
    for (const Case& c : first)
        EXPECT_EQ(0, std::memcmp(c.expected.GetPtr(), block + c.offset, 64)) << c.name;
    EXPECT_EQ(0, std::memcmp(world.GetPtr(), fragmentBlock, 64));
    for (int i = 352; i < 384; ++i)
        ASSERT_EQ(0xCD, block[i]) << i;
    // The draw clears the change flags, which is why the next one leaves view and projection
    // alone.
    EXPECT_EQ(0u, m_Gfx->GetMatrixChangeFlags());

    // The second draw: a new world matrix, view and projection unchanged, so
    // only the world matrices of its copy are written.
    uint8_t* second = stream.SlotData(kShaderStageVertex, 0);
    ASSERT_NE(block, second);
    // Overwrites the values copied forward, so the checks tell a matrix written by this draw from
    // one that merely came with the copy.
    std::memset(second, 0xAB, 384);
    const Matrix4x4f moved = Translation(-4, 0, 1);
    m_Gfx->SetWorldMatrix(moved);
    m_Gfx->BeforeDrawCall();
    EXPECT_EQ(0, std::memcmp(moved.GetPtr(), second, 64));
    // View, inverse view and projection occupy bytes 128 to 319, and all of them still hold the
    // pattern.
    for (int i = 128; i < 384; ++i)
        ASSERT_EQ(0xAB, second[i]) << i;
    // The first draw's block is as it was.
    EXPECT_EQ(0, std::memcmp(world.GetPtr(), block, 64));

    // A new view: view and inverse view again, projection not.
    uint8_t* third = stream.SlotData(kShaderStageVertex, 0);
    std::memset(third, 0xAB, 384);
    m_Gfx->SetViewMatrix(Translation(0, 1, -2));
    m_Gfx->BeforeDrawCall();
    EXPECT_EQ(0, std::memcmp(state.builtinMatrices[kBuiltinMatrixView].GetPtr(), third + 128, 64));
    EXPECT_EQ(0, std::memcmp(state.builtinMatrices[kBuiltinMatrixInverseView].GetPtr(), third + 192, 64));
    // The projection starts at 256. A changed view must not cause it to be written again.
    for (int i = 256; i < 384; ++i)
        ASSERT_EQ(0xAB, third[i]) << i;
}
} // namespace
