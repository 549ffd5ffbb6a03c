/*
 * Checks the buffers of the OpenGL ES device at three levels: BufferGLES, which picks a usage and
 * owns data and counter buffers, the binding cache of the API layer, and ConstantBuffersGLES,
 * which keeps a shadow copy per entry and uploads it when dirty. Tests on Mesa read the bytes back
 * from GL, while those on the fake compare the exact calls. A shared rule runs through them: a
 * data buffer used by a draw is not written again but exchanged, and the old one waits as pending
 * in the buffer manager. Released buffers return to that manager, so its free and pending counts
 * show what became of them.
 */
#include "tests/Runtime/GfxDevice/opengles/BufferTestSupport.h"

#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <cstring>

namespace glestest
{
namespace
{
GfxBufferDescription Description(uint32_t target, uint32_t usage, uint64_t size, uint32_t id = 0)
{
    GfxBufferDescription desc;
    desc.target = target;
    desc.usage = usage;
    desc.size = size;
    desc.computeBufferID = ComputeBufferID(id);
    return desc;
}

// Index wins over vertex when both bits are set, and the other kinds give 9 whatever the mode.
// Modes outside a kind's range fall back to its mode 1, so vertex 99 gives 1 and index 7 gives 5.
// Without a target the result is 0, even for mode 1.
TEST(BufferGLESUsage, ComesFromTheKindAndTheUsageMode)
{
    struct Case
    {
        uint32_t target;
        uint32_t mode;
        int usage;
    };
    const Case cases[] = {
        {kGfxBufferTargetVertex, 0, 0},
        {kGfxBufferTargetVertex, 1, 1},
        {kGfxBufferTargetVertex, 2, 2},
        {kGfxBufferTargetVertex, 3, 3},
        {kGfxBufferTargetVertex, 4, 1},
        {kGfxBufferTargetVertex, 99, 1},
        {kGfxBufferTargetIndex, 0, 4},
        {kGfxBufferTargetIndex, 1, 5},
        {kGfxBufferTargetIndex, 2, 6},
        {kGfxBufferTargetIndex, 3, 5},
        {kGfxBufferTargetIndex, 7, 5},
        {kGfxBufferTargetVertex | kGfxBufferTargetIndex, 0, 4},
        {1u << 2, 0, 9},
        {1u << 3, 1, 9},
        {1u << 4, 0, 9},
        {1u << 5, 2, 9},
        {1u << 6, 0, 9},
        {0, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " mode " << c.mode);
        EXPECT_EQ(BufferGLES::UsageForDescription(Description(c.target, c.mode, 16)), c.usage);
    }
}

TEST_F(MesaBufferTest, VertexBufferWithInitialData_HoldsTheBytes)
{
    std::vector<uint8_t> bytes(96);
    // The values fall from 200 to 105 without repeating, so a shifted or partial upload cannot
    // compare equal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(200 - i);
    m_Tracer.calls.clear();
    BufferGLES buffer(Description(kGfxBufferTargetVertex, 0, 96), bytes.data());
    ASSERT_NE(buffer.GetDataBuffer(), nullptr);
    EXPECT_EQ(buffer.GetUsage(), 0);
    // A plain vertex buffer has neither a counter nor an entry in the compute registry.
    EXPECT_EQ(buffer.GetCounterBuffer(), nullptr);
    EXPECT_EQ(buffer.GetComputeRecord(), nullptr);
    // One allocation with the data.
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glBufferData"), 1);
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glBufferSubData"), 0);
    EXPECT_EQ(ReadBufferBytes(*m_Layer, buffer.GetDataBuffer()->GetName(), 96), bytes);
}

// No data is passed, yet the GL storage must exist right after construction.
TEST_F(MesaBufferTest, CopyModeVertexBuffer_HasStorageAtOnce)
{
    BufferGLES buffer(Description(kGfxBufferTargetVertex, 3, 256), nullptr);
    ASSERT_NE(buffer.GetDataBuffer(), nullptr);
    EXPECT_EQ(buffer.GetUsage(), 3);
    EXPECT_TRUE(buffer.GetDataBuffer()->IsStorageAllocated());
    EXPECT_EQ(buffer.GetDataBuffer()->GetUsageHint(), GLenum(GL_STATIC_COPY));
}

TEST_F(MesaBufferTest, WriteIntoABusyBuffer_GoesToAnotherGLBufferAndTheOldOneKeepsItsBytes)
{
    const std::vector<uint8_t> first(64, 0x11);
    const std::vector<uint8_t> second(64, 0x22);
    BufferGLES buffer(Description(kGfxBufferTargetVertex, 1, 64), first.data());
    DataBufferGLES* old = buffer.GetDataBuffer();
    const GLuint oldName = old->GetName();
    // Marks the buffer as used by a draw, which is what makes it busy for the EnsureDataBuffer
    // below.
    old->RecordRender();

    buffer.EnsureDataBuffer(BufferGLES::kSlotData, 64, buffer.GetUsage());
    DataBufferGLES* now = buffer.GetDataBuffer();
    ASSERT_NE(now, old);
    now->Upload(0, 64, second.data());
    EXPECT_NE(now->GetName(), oldName);
    // The old GL buffer can still be read by its name because it is only waiting in the manager,
    // not deleted.
    EXPECT_EQ(ReadBufferBytes(*m_Layer, oldName, 64), first);
    EXPECT_EQ(ReadBufferBytes(*m_Layer, now->GetName(), 64), second);
    EXPECT_EQ(GetBufferManagerGLES().GetPendingCount(), 1u);

    // An idle buffer large enough is kept; a larger request swaps it.
    buffer.EnsureDataBuffer(BufferGLES::kSlotData, 64, buffer.GetUsage());
    EXPECT_EQ(buffer.GetDataBuffer(), now);
    buffer.EnsureDataBuffer(BufferGLES::kSlotData, 200, buffer.GetUsage());
    EXPECT_NE(buffer.GetDataBuffer(), now);
    // At least 200, because the manager may hand out a larger buffer than was asked for.
    EXPECT_GE(buffer.GetDataBuffer()->GetSize(), 200u);
}

TEST_F(MesaBufferTest, ComputeBufferWithoutComputeSupport_HasNoStorage)
{
    // The premise of the test: if compute were available, the buffer below would get storage.
    ASSERT_EQ(GetGraphicsCaps().shaderCaps & kShaderCapsCompute, 0u);
    m_Tracer.calls.clear();
    BufferGLES buffer(Description(1u << 4, 0, 64, 5), nullptr);
    EXPECT_EQ(buffer.GetDataBuffer(), nullptr);
    EXPECT_EQ(buffer.GetCounterBuffer(), nullptr);
    EXPECT_EQ(buffer.GetComputeRecord(), nullptr);
    EXPECT_EQ(GetBufferRegistryGLES().Find(ComputeBufferID(5)), nullptr);
    // The constructor leaves before any GL call, so the object exists but owns nothing.
    EXPECT_TRUE(m_Tracer.calls.empty());
}

TEST_F(MesaBufferTest, ComputeBufferWithCounter_IsClearedAndRegisteredAtLevel3)
{
    // Set up again at level 3, where the compute capability is present.
    InitLayer(3);
    ASSERT_NE(GetGraphicsCaps().shaderCaps & kShaderCapsCompute, 0u);
    {
        BufferGLES buffer(Description(1u << 4, 0, 64, 7), nullptr);
        ASSERT_NE(buffer.GetDataBuffer(), nullptr);
        ASSERT_NE(buffer.GetCounterBuffer(), nullptr);
        EXPECT_EQ(buffer.GetUsage(), 9);
        // The counter is a single 32-bit value in a GL buffer of its own.
        EXPECT_EQ(buffer.GetCounterBuffer()->GetSize(), 4u);
        EXPECT_EQ(buffer.GetCounterBuffer()->GetUsage(), 9);
        const std::vector<uint8_t> data = ReadBufferBytes(*m_Layer, buffer.GetDataBuffer()->GetName(), 64);
        // No initial data was given, so the contents must have been cleared explicitly.
        EXPECT_EQ(std::count(data.begin(), data.end(), 0), 64);
        ComputeBufferGLES* record = GetBufferRegistryGLES().Find(ComputeBufferID(7));
        ASSERT_EQ(record, buffer.GetComputeRecord());
        EXPECT_EQ(record->buffer, &buffer);
        // -1 means that the buffer is not bound to any slot yet.
        EXPECT_EQ(record->bindingSlot, -1);
        EXPECT_FALSE(record->bufferViewTexture.IsValid());
    }
    // The buffer went out of scope at the brace above, and its destructor must have removed the
    // registry entry, since the record points back at the buffer.
    EXPECT_EQ(GetBufferRegistryGLES().Find(ComputeBufferID(7)), nullptr);
    // Both buffers went back to the pool.
    EXPECT_EQ(GetBufferManagerGLES().GetFreeCount(9), 2u);
}

// GL drops a deleted buffer from its binding points, so a cached name left behind could make a
// later bind of a reused name look redundant and be skipped.
TEST_F(FakeBufferTest, DeletingABuffer_ClearsEveryCachedBindingThatHoldsIt)
{
    m_Fake.AsES(3, 1);
    InitLayer(3);
    m_Layer->Reset(nullptr);
    DeviceStateGLES state;
    // The layer reaches the matrices' dirty flag through this global pointer, so it must be set
    // before the first bind.
    SetDeviceStateGLES(&state);
    const GLuint name = 9;
    // A second buffer in one generic and one indexed slot, to show that only slots holding the
    // deleted name are touched.
    const GLuint other = 10;
    m_Layer->BindGenericBuffer(kBufferArray, name);
    m_Layer->BindElementArrayBuffer(name);
    m_Layer->BindGenericBuffer(kBufferCopyRead, name);
    m_Layer->BindGenericBuffer(kBufferCopyWrite, other);
    m_Layer->BindGenericBuffer(kBufferDispatchIndirect, name);
    m_Layer->BindGenericBuffer(kBufferDrawIndirect, name);
    m_Layer->BindUniformBuffer(0, name);
    // Slots far from 0 are used for each indexed target, so a search that stops early would leave
    // one bound.
    m_Layer->BindUniformBuffer(63, name);
    m_Layer->BindUniformBuffer(5, other);
    m_Layer->BindTransformFeedbackBuffer(3, name);
    m_Layer->BindShaderStorageBuffer(23, name);
    m_Layer->BindAtomicCounterBuffer(7, name);
    // Binding the element array buffer above set the flag; it is reset so that the deletion alone
    // can set it again.
    state.builtinMatricesDirty = 0;
    m_Fake.calls.clear();

    // DeleteBuffer takes the name by reference and overwrites it, so it gets a copy and the
    // constant stays usable.
    GLuint deleted = name;
    m_Layer->DeleteBuffer(deleted);
    const Trace expected = {
        Call("glBindBuffer", {GL_ARRAY_BUFFER, 0}),
        Call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 0}),
        Call("glBindBuffer", {GL_COPY_READ_BUFFER, 0}),
        Call("glBindBuffer", {GL_DISPATCH_INDIRECT_BUFFER, 0}),
        Call("glBindBuffer", {GL_DRAW_INDIRECT_BUFFER, 0}),
        Call("glBindBufferBase", {GL_UNIFORM_BUFFER, 0, 0}),
        Call("glBindBufferBase", {GL_UNIFORM_BUFFER, 63, 0}),
        Call("glBindBufferBase", {GL_TRANSFORM_FEEDBACK_BUFFER, 3, 0}),
        Call("glBindBufferBase", {GL_SHADER_STORAGE_BUFFER, 23, 0}),
        Call("glBindBufferBase", {GL_ATOMIC_COUNTER_BUFFER, 7, 0}),
        Call("glDeleteBuffers", {1, AsAddress(&deleted)}),
    };
    EXPECT_EQ(m_Fake.calls, expected);
    EXPECT_EQ(deleted, kInvalidNameGLES);
    // The element array binding changed with the deletion, which marks the matrices dirty as any
    // such change does.
    EXPECT_EQ(state.builtinMatricesDirty, 1);
    EXPECT_EQ(m_Layer->GetBoundBuffer(kBufferCopyWrite), other);
    EXPECT_EQ(m_Layer->GetBoundIndexedBuffer(kBufferUniform, 5), other);
    EXPECT_EQ(m_Layer->GetBoundIndexedBuffer(kBufferUniform, 0), 0u);

    // 0 and -1 are no buffers.
    m_Fake.calls.clear();
    GLuint none = 0;
    m_Layer->DeleteBuffer(none);
    // The variable now holds the invalid name written by the first deletion, so deleting twice is
    // harmless.
    m_Layer->DeleteBuffer(deleted);
    EXPECT_TRUE(m_Fake.calls.empty());
}

TEST_F(FakeBufferTest, ElementArrayBinding_IsCachedAndMarksTheMatricesDirty)
{
    DeviceStateGLES state;
    SetDeviceStateGLES(&state);
    m_Layer->BindElementArrayBuffer(4);
    EXPECT_EQ(state.builtinMatricesDirty, 1);
    state.builtinMatricesDirty = 0;
    // The same name again is answered from the cache: no GL call, and the flag stays clear.
    m_Layer->BindElementArrayBuffer(4);
    EXPECT_EQ(state.builtinMatricesDirty, 0);
    EXPECT_EQ(m_Fake.calls, (Trace{Call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 4})}));
}

class ConstantBuffersTest : public MesaBufferTest
{
protected:
    void TearDown() override
    {
        // The entries give up their data buffers while the base fixture still has the layer
        // running.
        m_Buffers.Clear();
        MesaBufferTest::TearDown();
    }
    ConstantBuffersGLES m_Buffers;
};

// Adding returns the entry's index, and a repeated pair of name and size returns the existing one.
TEST_F(ConstantBuffersTest, EntriesAreKeyedOnNameAndSize)
{
    const float values[4] = {1, 2, 3, 4};
    EXPECT_EQ(m_Buffers.AddBuffer(5, 16, values), 0);
    EXPECT_EQ(m_Buffers.AddBuffer(5, 32, nullptr), 1);
    EXPECT_EQ(m_Buffers.AddBuffer(6, 16, nullptr), 2);
    // Passing null for an existing entry does not clear it: the shadow compared below still holds
    // the four values.
    EXPECT_EQ(m_Buffers.AddBuffer(5, 16, nullptr), 0);
    // Pairs that one 32-bit key "id | size << 16" would have merged.
    EXPECT_EQ(m_Buffers.AddBuffer(1, 65536, nullptr), 3);
    // In such a key 65536 << 16 overflows to 0, so sizes 65536 and 0 would both give 1.
    EXPECT_EQ(m_Buffers.AddBuffer(1, 0, nullptr), 4);
    EXPECT_EQ(m_Buffers.AddBuffer(0x10001, 16, nullptr), 5);
    // Likewise 0x10001 | 16 << 16 and 1 | 17 << 16 are both 0x110001.
    EXPECT_EQ(m_Buffers.AddBuffer(1, 16 | 1, nullptr), 6);
    // Eight calls made seven entries, the repeated pair adding none.
    EXPECT_EQ(m_Buffers.GetCount(), 7);
    EXPECT_EQ(m_Buffers.FindBuffer(1, 65536), 3);
    EXPECT_EQ(m_Buffers.FindBuffer(7, 16), -1);
    EXPECT_EQ(std::memcmp(m_Buffers.GetShadow(0), values, 16), 0);
    // An entry added without data starts as zeros.
    const uint8_t* zeros = m_Buffers.GetShadow(1);
    EXPECT_EQ(std::count(zeros, zeros + 32, 0), 32);

    EXPECT_EQ(m_Buffers.SetBinding(5, 3, 32), 1);
    // Slot -1 leaves the entry unbound, and the return value is still the entry's index.
    EXPECT_EQ(m_Buffers.SetBinding(6, -1, 16), 2);
    // An unknown pair is not created by binding it; the answer is -1.
    EXPECT_EQ(m_Buffers.SetBinding(9, 2, 16), -1);
    EXPECT_EQ(m_Buffers.GetBinding(1), 3);
    EXPECT_EQ(m_Buffers.GetBinding(2), -1);
    m_Buffers.ResetBindings();
    EXPECT_EQ(m_Buffers.GetBinding(1), -1);
}

TEST_F(ConstantBuffersTest, SetData_MarksDirtyOnlyOnAChange)
{
    const int index = m_Buffers.AddBuffer(1, 64, nullptr);
    // A new entry is dirty until its first upload, so it is uploaded once to start the cases from
    // a clean flag.
    m_Buffers.UpdateBuffers();
    ASSERT_FALSE(m_Buffers.IsDirty(index));
    struct Case
    {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
        bool dirty;
    };
    // The cases build on each other through the shadow. After the third, bytes 8 to 11 are 1, 2,
    // 3, 5, so the fourth, writing 12 bytes from offset 4, changes nothing, while the fifth
    // differs in byte 15 alone.
    const Case cases[] = {
        {"a new word", 8, {1, 2, 3, 4}, true},
        {"the same word again", 8, {1, 2, 3, 4}, false},
        {"one byte of the word differs", 8, {1, 2, 3, 5}, true},
        {"the same 12 bytes", 4, {0, 0, 0, 0, 1, 2, 3, 5, 0, 0, 0, 0}, false},
        {"12 bytes with the last one new", 4, {0, 0, 0, 0, 1, 2, 3, 5, 0, 0, 0, 9}, true},
        {"2 equal bytes", 60, {0, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Buffers.SetData(index, c.offset, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(m_Buffers.IsDirty(index), c.dirty);
        EXPECT_EQ(std::memcmp(m_Buffers.GetShadow(index) + c.offset, c.bytes.data(), c.bytes.size()), 0);
        // The upload clears the flag, so the next case shows its own effect.
        m_Buffers.UpdateBuffers();
    }
    // Outside the list: nothing.
    m_Buffers.SetData(5, 0, "abcd", 4);
    // Neither index names an entry: the list has just the one at 0.
    m_Buffers.SetData(-1, 0, "abcd", 4);
}

TEST_F(ConstantBuffersTest, SetData_PastTheEntryIsRefusedAndReportedOnce)
{
    const int index = m_Buffers.AddBuffer(1, 16, nullptr);
    m_Buffers.UpdateBuffers();
    const std::vector<uint8_t> matrix(64, 7);
    LogCapture console;
    m_Buffers.SetData(index, 0, matrix.data(), matrix.size());
    // The offset is inside the entry, but 14 + 4 = 18 runs past its 16 bytes.
    m_Buffers.SetData(index, 14, matrix.data(), 4);
    // The sum of offset and size wraps round to 4, so a test of the sum against 16 would let this
    // write through.
    m_Buffers.SetData(index, size_t(-4), matrix.data(), 8);
    EXPECT_FALSE(m_Buffers.IsDirty(index));
    const uint8_t* shadow = m_Buffers.GetShadow(index);
    EXPECT_EQ(std::count(shadow, shadow + 16, 0), 16);
    const std::string text = console.Text();
    const std::string line = "is past the buffer's 16 bytes";
    ASSERT_NE(text.find(line), std::string::npos);
    // Three refused writes leave a single message, which keeps a draw loop from flooding the log.
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
    // Exactly up to the end is fine.
    m_Buffers.SetData(index, 12, matrix.data(), 4);
    EXPECT_TRUE(m_Buffers.IsDirty(index));
}

TEST_F(ConstantBuffersTest, UpdateBuffers_UploadsOnlyDirtyEntriesAndBindsTheBoundOnes)
{
    const float a[4] = {1, 2, 3, 4};
    const float b[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    const int first = m_Buffers.AddBuffer(10, 16, a);
    const int second = m_Buffers.AddBuffer(11, 32, b);
    m_Buffers.SetBinding(10, 2, 16);
    m_Buffers.SetBinding(11, 4, 32);
    // The first update uploads both entries and binds each to its slot.
    m_Buffers.UpdateBuffers();
    const GLuint firstName = m_Buffers.GetDataBuffer(first)->GetName();
    const GLuint secondName = m_Buffers.GetDataBuffer(second)->GetName();
    EXPECT_EQ(m_Layer->GetBoundIndexedBuffer(kBufferUniform, 2), firstName);
    EXPECT_EQ(m_Layer->GetBoundIndexedBuffer(kBufferUniform, 4), secondName);
    std::vector<uint8_t> read = ReadBufferBytes(*m_Layer, secondName, 32);
    EXPECT_EQ(std::memcmp(read.data(), b, 32), 0);

    const float changed = 42;
    m_Buffers.SetData(first, 4, &changed, 4);
    m_Tracer.calls.clear();
    m_Buffers.UpdateBuffers();
    const Trace uploads = CallsNamed(m_Tracer.calls, {"glBufferData", "glBufferSubData"});
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].name, "glBufferSubData");
    // The third argument is the size: all 16 bytes of the entry are sent although only four
    // changed.
    EXPECT_EQ(uploads[0].args[2], 16);
    // Read under the old name: no draw has used the buffer, so it was updated in place.
    read = ReadBufferBytes(*m_Layer, firstName, 16);
    const float expected[4] = {1, 42, 3, 4};
    EXPECT_EQ(std::memcmp(read.data(), expected, 16), 0);
}

TEST_F(ConstantBuffersTest, AfterADrawAChangedEntryIsWrittenIntoAnotherBuffer)
{
    const float a[4] = {1, 2, 3, 4};
    const int index = m_Buffers.AddBuffer(3, 16, a);
    // Has no binding, so the draw recorded below must not count as a use of it.
    m_Buffers.AddBuffer(4, 16, a);
    m_Buffers.SetBinding(3, 0, 16);
    m_Buffers.UpdateBuffers();
    // Stamps the data buffers of bound entries with the current frame, which makes them busy for
    // the next write.
    m_Buffers.RecordRender();
    const DataBufferGLES* drawn = m_Buffers.GetDataBuffer(index);
    const GLuint drawnName = drawn->GetName();
    EXPECT_EQ(drawn->GetUsedFrame(), GetBufferManagerGLES().GetCurrentFrame());
    // The unbound entry recorded no use.
    EXPECT_EQ(m_Buffers.GetDataBuffer(1)->GetUsedFrame(), 0u);

    const float changed = 9;
    m_Buffers.SetData(index, 0, &changed, 4);
    m_Buffers.UpdateBuffers();
    EXPECT_NE(m_Buffers.GetDataBuffer(index), drawn);
    EXPECT_EQ(GetBufferManagerGLES().GetPendingCount(), 1u);
    const std::vector<uint8_t> old = ReadBufferBytes(*m_Layer, drawnName, 16);
    // The draw already recorded still needs the old values, so they must be intact in the old
    // buffer.
    EXPECT_EQ(std::memcmp(old.data(), a, 16), 0);
    // The slot has to follow the exchange; otherwise the next draw would read the old values.
    EXPECT_EQ(m_Layer->GetBoundIndexedBuffer(kBufferUniform, 0), m_Buffers.GetDataBuffer(index)->GetName());

    m_Buffers.Clear();
    EXPECT_EQ(m_Buffers.GetCount(), 0);
    // Three buffers in all: the one drawn with, its replacement and the unbound entry's. The sum
    // is compared because a used buffer may still be pending while the others are free.
    EXPECT_EQ(GetBufferManagerGLES().GetFreeCount(kDataBufferUniform) + GetBufferManagerGLES().GetPendingCount(), 3u);
}
} // namespace
} // namespace glestest
