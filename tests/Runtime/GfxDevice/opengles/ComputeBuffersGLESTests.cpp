// Compute-buffer contents on the OpenGL ES device on Mesa: uploads, reads,
// refused ranges, the GL name and the buffer-update barrier.

#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"

#include <numeric>
#include <vector>

namespace glestest
{
namespace
{
constexpr uint32_t kStructuredTarget = 1u << 4;

// Works on one 64-byte buffer made in SetUp and registered under id 41. Tests reach it through the
// device by that id, and through the buffer registry when they need its GL name or its lastWritten
// stamp.
class ComputeBuffersGLESTest : public MesaDeviceLevel4Test
{
protected:
    void SetUp() override
    {
        MesaDeviceLevel4Test::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be checked here before m_Device is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        GfxBufferDescription desc;
        desc.size = 64;
        desc.target = kStructuredTarget;
        desc.computeBufferID = ComputeBufferID(41);
        m_Buffer = m_Device->CreateVertexBuffer(desc, nullptr, 0);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when either pointer may still be
        // null.
        if (m_Device != nullptr && m_Buffer != nullptr)
            m_Device->DeleteBuffer(m_Buffer);
        MesaDeviceLevel4Test::TearDown();
    }
    GfxBuffer* m_Buffer = nullptr;
    // Must stay equal to desc.computeBufferID in SetUp, or the tests address a buffer that was
    // never registered.
    const ComputeBufferID m_ID = ComputeBufferID(41);
};

TEST_F(ComputeBuffersGLESTest, DataRoundTripsWholeAndInRanges)
{
    std::vector<uint8_t> bytes(64);
    std::iota(bytes.begin(), bytes.end(), uint8_t(1));
    // Size 0 at offset 0 stands for the whole buffer, here 64 bytes.
    m_Device->SetComputeBufferData(m_ID, bytes.data(), 0, 0);
    std::vector<uint8_t> read(64, 0);
    m_Device->GetComputeBufferData(m_ID, read.data(), 0, 0);
    EXPECT_EQ(bytes, read);

    const uint8_t patch[4] = {200, 201, 202, 203};
    // Ends exactly at the end: 60 + 4 = 64.
    m_Device->SetComputeBufferData(m_ID, patch, 4, 60);
    std::vector<uint8_t> tail(8, 0);
    // Byte n was uploaded as n + 1, so bytes 56 to 59 still hold 57 to 60, and the patch follows
    // from byte 60.
    m_Device->GetComputeBufferData(m_ID, tail.data(), 8, 56);
    EXPECT_EQ(std::vector<uint8_t>({57, 58, 59, 60, 200, 201, 202, 203}), tail);
}

TEST_F(ComputeBuffersGLESTest, RangesPastTheEndAreRefusedAndTouchNothing)
{
    const std::vector<uint8_t> zeros(64, 0);
    m_Device->SetComputeBufferData(m_ID, zeros.data(), 0, 0);
    const struct
    {
        // The last two pairs wrap when added: SIZE_MAX + 8 gives 7 and 8 + (SIZE_MAX - 2) gives 5,
        // so a check on the plain sum would let them through. {0, 65} shows that the whole-buffer
        // size does not excuse a bad offset.
        size_t size, offset;
    } ranges[] = {{65, 0}, {4, 61}, {1, 64}, {0, 65}, {SIZE_MAX, 8}, {8, SIZE_MAX - 2}};
    std::vector<uint8_t> big(128, 0xEE);
    for (const auto& r : ranges)
    {
        LogCapture log;
        m_Device->SetComputeBufferData(m_ID, big.data(), r.size, r.offset);
        std::vector<uint8_t> out(8, 0x5A);
        m_Device->GetComputeBufferData(m_ID, out.data(), r.size, r.offset);
        // One line comes from the refused write and one from the refused read.
        EXPECT_EQ(2u, log.lines.size()) << r.size << " at " << r.offset;
        EXPECT_EQ(std::vector<uint8_t>(8, 0x5A), out);
    }
    std::vector<uint8_t> read(64, 1);
    m_Device->GetComputeBufferData(m_ID, read.data(), 0, 0);
    EXPECT_EQ(zeros, read);
}

TEST_F(ComputeBuffersGLESTest, TheNativePointerIsTheGLNameAndZeroForUnknownIds)
{
    // The pointer carries the GL name as an integer and must not be dereferenced.
    const uintptr_t name = uintptr_t(m_Device->GetNativeComputeBufferPointer(m_ID));
    EXPECT_NE(0u, name);
    EXPECT_EQ(GLuint(name), GetBufferRegistryGLES().Find(m_ID)->buffer->GetDataBuffer()->GetName());
    EXPECT_EQ(nullptr, m_Device->GetNativeComputeBufferPointer(ComputeBufferID()));
    EXPECT_EQ(nullptr, m_Device->GetNativeComputeBufferPointer(ComputeBufferID(999)));
    // Unknown ids do nothing.
    uint8_t byte = 7;
    m_Tracer.calls.clear();
    m_Device->SetComputeBufferData(ComputeBufferID(999), &byte, 1, 0);
    m_Device->GetComputeBufferData(ComputeBufferID(999), &byte, 1, 0);
    EXPECT_TRUE(m_Tracer.calls.empty());
    EXPECT_EQ(7, byte);
}

TEST_F(ComputeBuffersGLESTest, ACPUWriteAfterTheGPUWroteIssuesTheBufferUpdateBarrierFirst)
{
    BarrierStateGLES& barriers = m_Device->GetDeviceState().barriers;
    // Stamps the buffer as if a shader had just written it, so no dispatch is needed.
    GetBufferRegistryGLES().Find(m_ID)->lastWritten = barriers.WriteStamp();
    const uint32_t value = 5;
    m_Tracer.calls.clear();
    m_Device->SetComputeBufferData(m_ID, &value, 4, 0);
    ASSERT_FALSE(m_Tracer.calls.empty());
    // The barrier has to be the very first call, ahead of the upload it protects.
    EXPECT_EQ(GLCall({"glMemoryBarrier", {double(GL_BUFFER_UPDATE_BARRIER_BIT)}}), m_Tracer.calls[0]);
    EXPECT_EQ(1u, CountCalls("glMemoryBarrier"));
    // The CPU write stamps the buffer with the counter: the next access waits again.
    EXPECT_EQ(barriers.GetCounter(), GetBufferRegistryGLES().Find(m_ID)->lastWritten);
    uint32_t read = 0;
    m_Device->GetComputeBufferData(m_ID, &read, 4, 0);
    EXPECT_EQ(5u, read);
    EXPECT_EQ(2u, CountCalls("glMemoryBarrier"));
    // Never written: no barrier at all.
    GetBufferRegistryGLES().Find(m_ID)->lastWritten = 0;
    m_Tracer.calls.clear();
    m_Device->GetComputeBufferData(m_ID, &read, 4, 0);
    EXPECT_EQ(0u, CountCalls("glMemoryBarrier"));
}
} // namespace
} // namespace glestest
