/*
 * Runs compute programs through the Metal device, from a blob of shader text and thread counts to
 * the values read back from a storage buffer. A test creates the program and its buffers through
 * the fixture, binds them with Prepare, dispatches directly or from an argument buffer, then
 * compares what Read returns. The fixture keeps the handles and buffers it made so that TearDown
 * can free them while the device still exists. Refused blobs and refused arguments are checked by
 * the text they log.
 */
#include "Platform/Metal/MTLComputePipelineState.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace metaltest;

// Each thread writes its global index times the constant buffer's factor
// plus the thread's group size in x, into a storage buffer (which a compute
// buffer binds from its counter word on).
const char* const kScaleKernel = "#pragma metal entry computeMain kernel\n"
                                 "#pragma metal buffer Params 0 16\n"
                                 "#pragma metal buffer Output 1 0\n"
                                 "layout(std140) uniform Params { highp uint factor; };\n"
                                 "layout(std430, binding = 1) buffer Output\n"
                                 "{\n"
                                 "    highp uint counter;\n"
                                 "    highp uint values[];\n"
                                 "};\n"
                                 "void computeMain()\n"
                                 "{\n"
                                 "    uint i = gl_GlobalInvocationID.x + gl_GlobalInvocationID.y * 16u;\n"
                                 "    values[i] = i * factor + gl_WorkGroupSize.x;\n"
                                 "}\n";

// Builds the blob as the shader text followed by the threadgroup size: x, y and z as 32-bit
// numbers, lowest byte first, 12 bytes in all. A count of 65536 is stored as the bytes 0, 0, 1, 0.
std::vector<uint8_t> ComputeBlobMetal(const std::string& text, uint32_t x, uint32_t y, uint32_t z)
{
    std::vector<uint8_t> blob(text.begin(), text.end());
    for (uint32_t count : {x, y, z})
        for (int i = 0; i < 4; ++i)
            blob.push_back(uint8_t(count >> (8 * i)));
    return blob;
}

// Owns the programs and buffers a test makes, and keeps the Metal capabilities, because tests
// switch hasIndirectDraws in the global record.
class MetalComputeProgramTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        m_Caps = GetGraphicsCaps().metal;
    }
    void TearDown() override
    {
        // Without a device the tests skip before creating anything, so there is nothing to destroy
        // and no device to call.
        if (m_Gfx != nullptr)
        {
            for (ComputeProgramHandle& program : m_Programs)
                m_Gfx->DestroyComputeProgram(program);
            for (GfxBuffer* buffer : m_Buffers)
                m_Gfx->DeleteBuffer(buffer);
        }
        m_Programs.clear();
        m_Buffers.clear();
        // Put back whether or not the test had a device, so a changed hasIndirectDraws does not
        // reach the next test.
        GetGraphicsCaps().metal = m_Caps;
        MetalDeviceTest::TearDown();
    }

    // The handle is recorded even when creation was refused, so the list can hold invalid handles.
    // The caller gets a copy: destroying a program through that copy leaves the recorded one as it
    // was.
    ComputeProgramHandle Create(const std::vector<uint8_t>& blob)
    {
        ComputeProgramHandle program = m_Gfx->CreateComputeProgram(blob.data(), blob.size());
        m_Programs.push_back(program);
        return program;
    }

    // Creates a buffer without initial data and returns the id it was registered under. The
    // bindings and dispatches name buffers by this id, not by pointer, so ids within a test have
    // to differ.
    ComputeBufferID Buffer(uint32_t id, uint64_t size)
    {
        GfxBufferDescription desc;
        desc.size = size;
        desc.target = 0x4;
        desc.computeBufferID = ComputeBufferID(id);
        m_Buffers.push_back(m_Gfx->CreateVertexBuffer(desc, nullptr, 0));
        return ComputeBufferID(id);
    }

    // Sets the program, its factor at buffer index 0 and the output at 1.
    void Prepare(ComputeProgramHandle& program, uint32_t factor, ComputeBufferID output)
    {
        m_Gfx->SetComputeProgram(program);
        // The block is 16 bytes, the size the kernel declares for Params. The factor fills the
        // first four and the rest stay zero.
        uint8_t data[16] = {};
        std::memcpy(data, &factor, 4);
        const uint32_t sizes[1] = {16};
        const uint32_t offsets[1] = {0};
        const int32_t indices[1] = {0};
        m_Gfx->UpdateComputeConstantBuffers(1, nullptr, 1, sizeof(data), data, sizes, offsets, indices);
        // Bind point 1 matches the index of Output in the kernel's text.
        const int32_t bindPoints[1] = {1};
        const uint32_t kinds[1] = {0};
        ComputeBufferBindings buffers;
        buffers.count = 1;
        buffers.bindPoints = bindPoints;
        buffers.kinds = kinds;
        buffers.buffers = &output;
        m_Gfx->UpdateComputeResources(ComputeTextureBindings(), ComputeSamplerBindings(),
                                      ComputeConstantBufferBindings(), buffers);
    }

    // The values start as a pattern the tests do not expect, so a read that copies nothing cannot
    // pass for a buffer of zeros.
    std::vector<uint32_t> Read(ComputeBufferID buffer, size_t count)
    {
        std::vector<uint32_t> values(count, 0xDEADBEEFu);
        m_Gfx->GetComputeBufferData(buffer, values.data(), count * 4, 0);
        return values;
    }

    GraphicsCapsMetal m_Caps;
    std::vector<ComputeProgramHandle> m_Programs;
    std::vector<GfxBuffer*> m_Buffers;
};

TEST_F(MetalComputeProgramTest, BlobsThatCannotRunGiveNoProgramWithTheirMessage)
{
    if (m_Gfx == nullptr)
        GTEST_SKIP() << "no Metal layer device";
    // The layer's limit, as the pipeline reports it.
    ComputeProgramHandle fits = Create(ComputeBlobMetal(kScaleKernel, 8, 1, 1));
    ASSERT_TRUE(fits.IsValid()) << m_Log->Text();
    // The handle's object is the Metal record, which gives access to the pipeline. Its thread
    // limit is used below so that the expected messages fit the device the test runs on.
    const auto* record = static_cast<const ComputeProgramMetal*>(fits.object);
    const uint64_t maximum = record->pipeline->maxTotalThreadsPerThreadgroup();
    ASSERT_GT(maximum, 0u);
    EXPECT_EQ(8u, record->threads.width);
    EXPECT_EQ(1u, record->threads.height);
    EXPECT_FALSE(record->pipeline->Function()->Library()->FastMath());
    EXPECT_STREQ("computeMain", record->pipeline->Function()->name()->UTF8String());

    const std::string tooMany = "Metal: Compute shader has " + std::to_string(2 * maximum) +
                                " threads in a threadgroup which is more than the supported max of " +
                                std::to_string(maximum) + " in this device\n";
    // Three counts whose 32-bit product wraps to a small number.
    const std::string wrapping = "Metal: Compute shader has 4294967296 threads in a threadgroup which is more than "
                                 "the supported max of " +
                                 std::to_string(maximum) + " in this device\n";
    struct Case
    {
        std::vector<uint8_t> blob;
        std::string printed;
    };
    // Ordered by the stage that refuses them: the blob or its text, the entry point, then the
    // thread count. Eleven bytes are one short of the three counts. In the last case 65536 * 65536
    // is 4294967296, which is 0 in 32 bits and would pass the limit if the product were not formed
    // in a wider type.
    const Case cases[] = {
        {{}, "Metal: Failed to create compute library\n"},
        {std::vector<uint8_t>(11, 0), "Metal: Failed to create compute library\n"},
        {ComputeBlobMetal("#pragma metal entry computeMain kernel\nvoid computeMain() { not glsl }\n", 1, 1, 1),
         "Metal: Failed to create compute library\n"},
        {ComputeBlobMetal("#pragma metal entry other kernel\nvoid other() {}\n", 1, 1, 1),
         "Metal: Failed to get shader entry point\n"},
        {ComputeBlobMetal("#pragma metal entry computeMain vertex\nvoid computeMain() { gl_Position = vec4(0); }\n",
                          1, 1, 1),
         "Metal: Failed to get shader entry point\n"},
        {ComputeBlobMetal(kScaleKernel, uint32_t(maximum), 2, 1), tooMany},
        {ComputeBlobMetal(kScaleKernel, 65536, 65536, 1), wrapping},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.printed);
        // The old capture is destroyed before the new one is constructed. A plain assignment would
        // construct the new one first, and the two would overlap.
        m_Log.reset();
        m_Log = std::make_unique<LogCapture>();
        const size_t pipelines = m_Gfx->GetComputePipelineCountMetal();
        ComputeProgramHandle program = Create(c.blob);
        EXPECT_FALSE(program.IsValid());
        EXPECT_EQ(c.printed, m_Log->Text());
        EXPECT_LE(m_Gfx->GetComputePipelineCountMetal(), pipelines) << "a refused program leaves no pipeline";
    }
}

TEST_F(MetalComputeProgramTest, DirectAndIndirectDispatchesOnTheGpuAndByTheCpuWriteTheSameValues)
{
    if (m_Gfx == nullptr)
        GTEST_SKIP() << "no Metal layer device";
    ComputeProgramHandle program = Create(ComputeBlobMetal(kScaleKernel, 8, 1, 1));
    ASSERT_TRUE(program.IsValid()) << m_Log->Text();
    // Arguments after 4 bytes of something else: two groups in x, two in y.
    const ComputeBufferID arguments = Buffer(1, 16);
    // The first word is the unrelated one. Reading from offset 0 by mistake would take 0xFFFFFFFF
    // as the group count in x.
    const uint32_t counts[4] = {0xFFFFFFFFu, 2, 2, 1};
    m_Gfx->SetComputeBufferData(arguments, counts, sizeof(counts), 0);

    // Two groups of 8 threads in x and two of 1 in y give 16 * 2 = 32 threads. The thread at (3,
    // 1) has index 3 + 16 = 19 and writes 19 * 3 + 8 = 65.
    std::vector<uint32_t> expected(32);
    for (uint32_t i = 0; i < 32; ++i)
        expected[i] = i * 3 + 8;
    struct Case
    {
        const char* name;
        bool indirect;
        bool gpuIndirect;
    };
    const Case cases[] = {{"direct", false, false}, {"indirect on the GPU", true, true}, {"by the CPU", true, false}};
    uint32_t id = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set after the program was created: the choice between GPU and CPU arguments is made for
        // each dispatch.
        GetGraphicsCaps().metal.hasIndirectDraws = c.gpuIndirect;
        // A new output for each case, so values left by the case before cannot satisfy the
        // comparison.
        const ComputeBufferID output = Buffer(++id, 32 * 4);
        Prepare(program, 3, output);
        if (c.indirect)
            m_Gfx->DispatchComputeProgramIndirect(program, arguments, 4);
        else
            m_Gfx->DispatchComputeProgram(program, 2, 2, 1);
        EXPECT_EQ(nullptr, m_Gfx->GetCommandState().ComputeEncoder()) << "each dispatch ends the encoder";
        EXPECT_EQ(expected, Read(output, 32));
    }
    // One pipeline for the one kernel; it goes with its program.
    EXPECT_EQ(1u, m_Gfx->GetComputePipelineCountMetal());
    m_Gfx->DestroyComputeProgram(program);
    // The list still holds a copy of the handle just destroyed; without this, TearDown would
    // destroy it a second time.
    m_Programs.clear();
    EXPECT_FALSE(program.IsValid());
    EXPECT_EQ(0u, m_Gfx->GetComputePipelineCountMetal());
}

TEST_F(MetalComputeProgramTest, IndirectArgumentsOutsideTheirBufferAreRefusedBeforeAnyRead)
{
    if (m_Gfx == nullptr)
        GTEST_SKIP() << "no Metal layer device";
    ComputeProgramHandle program = Create(ComputeBlobMetal(kScaleKernel, 8, 1, 1));
    ASSERT_TRUE(program.IsValid());
    const ComputeBufferID arguments = Buffer(1, 16);
    // Three counts take 12 bytes of the 16. Offset 8 would end at 20, and 16 starts at the end.
    // 0xFFFFFFF8 + 12 wraps to 4 in 32 bits, so a check on a wrapped sum would let it through.
    const uint32_t offsets[] = {8, 16, 0xFFFFFFF8u};
    uint32_t id = 10;
    for (bool gpuIndirect : {true, false})
        for (uint32_t offset : offsets)
        {
            SCOPED_TRACE(testing::Message() << "offset " << offset << (gpuIndirect ? " on the GPU" : " by the CPU"));
            GetGraphicsCaps().metal.hasIndirectDraws = gpuIndirect;
            const ComputeBufferID output = Buffer(++id, 32 * 4);
            m_Log.reset();
        m_Log = std::make_unique<LogCapture>();
            Prepare(program, 3, output);
            m_Gfx->DispatchComputeProgramIndirect(program, arguments, offset);
            EXPECT_NE(std::string::npos, m_Log->Text().find("indirect dispatch arguments at " +
                                                            std::to_string(offset) + " lie outside their buffer"))
                << m_Log->Text();
            // The output still reads as zeros. Had any group run, even index 0 would hold 0 * 3 +
            // 8 = 8.
            EXPECT_EQ(std::vector<uint32_t>(32, 0), Read(output, 32));
        }
    // An id that names no buffer does nothing.
    m_Log.reset();
    m_Log = std::make_unique<LogCapture>();
    m_Gfx->DispatchComputeProgramIndirect(program, ComputeBufferID(999), 0);
    EXPECT_EQ("", m_Log->Text());
}
} // namespace
