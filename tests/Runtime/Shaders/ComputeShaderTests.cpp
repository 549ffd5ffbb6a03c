/*
 * Drives a ComputeShader against a recording graphics device and compares the calls it makes, the
 * state it keeps and the errors it logs. A test first describes a variant with its constant
 * buffers and kernels, then calls CreateKernels, then sets values, textures and buffers, and at
 * last dispatches. Values land in a constant block with a dirty mask, or go straight to the device
 * as loose uniforms; resources wait in the state of each kernel until a dispatch sends them.
 * Further tests cover tables that are too large, the choice of a variant for the running device,
 * and the copying of buffer counters.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Comes back as the first number of each recorded NotifyComputeDispatch.
constexpr int32_t kInstanceID = 1234;

ComputeShaderResource Resource(const char* name, int bindPoint)
{
    ComputeShaderResource resource;
    resource.name = Name(name);
    resource.bindPoint = bindPoint;
    return resource;
}

// The size in bytes is rows * columns * 4, times the array size; an array size of 0 counts as one
// element. A 1 by 4 parameter with array size 3 has 48 bytes.
ComputeShaderParam Param(const char* name, int offset, int arraySize, int rows, int columns)
{
    ComputeShaderParam param;
    param.name = Name(name);
    param.offset = offset;
    param.arraySize = arraySize;
    param.rowCount = rows;
    param.columnCount = columns;
    return param;
}

// The running device is OpenGL ES 3.1 with compute; kernels get a program unless a test says otherwise.
class ComputeShaderTest : public GfxDeviceTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, and the values below then replace the capabilities it may
        // have set.
        GfxDeviceTest::SetUp();
        GetGraphicsCaps().shaderCaps = 0xcff7;
        // Matches the default level of MakeVariant, so the running device finds that variant as an
        // exact match.
        GetGraphicsCaps().gles.level = 3;
        device.SetRendererForTest(kRendererOpenGLES3x);
        // Only the address matters: it is not null, so kernels count as having a program, and it
        // can be recognised in the recorded calls. A test that wants invalid kernels sets it to
        // null before CreateKernels.
        device.computeProgram.object = &m_Program;
    }

    // One constant buffer "Globals" of 160 bytes and two kernels: "Main"
    // binds it and a texture, a buffer and a random-write target; "Other" binds nothing.
    ComputeShaderVariant& MakeVariant(int renderer = kRendererOpenGLES3x, int level = 3)
    {
        ComputeShaderVariant& variant = *shader.FindOrCreateVariant(renderer, level);
        ComputeShaderConstantBuffer& globals = variant.constantBuffers.emplace_back();
        globals.name = Name("Globals");
        // The parameters take bytes 0 to 47, 48 to 59 and 64 to 127. The fourth starts at 150 and
        // needs 16 bytes, so it would end at 166, past the 160 of the buffer.
        globals.byteSize = 160;
        globals.params.push_back(Param("_Colors", 0, 3, 1, 4));
        globals.params.push_back(Param("_Direction", 48, 0, 1, 3));
        globals.params.push_back(Param("_Matrix", 64, 0, 4, 4));
        globals.params.push_back(Param("_Beyond", 150, 0, 1, 4));
        ComputeShaderKernel& main = variant.kernels.emplace_back();
        main.name = Name("Main");
        main.code.push_back(1);
        // The same name at bind points 0 and 3: setting it once has to fill both entries.
        main.textures.push_back(Resource("_Source", 0));
        main.textures.push_back(Resource("_Source", 3));
        main.samplers.push_back(Resource("sampler_Source", 1));
        main.buffers.push_back(Resource("_Data", 1));
        main.randomWriteTargets.push_back(Resource("_Result", 0));
        main.constantBuffers.push_back(Resource("Globals", 2));
        // Added only after the first kernel is complete, because growing the list may move its
        // elements and end the use of the earlier reference.
        ComputeShaderKernel& other = variant.kernels.emplace_back();
        other.name = Name("Other");
        return variant;
    }

    ComputeShader shader{kInstanceID};
    int m_Program = 0;
};

std::string Program(const void* program)
{
    return gfxrecord::Format(program);
}

// --- Dispatch and its refusals ---------------------------------------------------------------

TEST_F(ComputeShaderTest, ADispatchBindsTheKernelTellsTheDeviceAndClearsItsBuffersDirtyBits)
{
    // The variant has to be complete before CreateKernels, which builds the kernel states and the
    // constant block from it.
    MakeVariant();
    shader.CreateKernels();
    ASSERT_EQ(2, shader.GetKernelCount());
    const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    ASSERT_TRUE(shader.SetValueParam(Name("_Colors"), sizeof(color), color));
    // Bit 0 stands for the first constant buffer of the variant, here Globals.
    EXPECT_EQ(1u, shader.GetDirtyMask());
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Source"), TextureID(7), kTexDim2D));
    EXPECT_TRUE(shader.SetBufferParam(0, Name("_Data"), ComputeBufferID(5)));
    // The name is not among the kernel's buffers but among its random-write targets, and
    // SetBufferParam reaches those too.
    EXPECT_TRUE(shader.SetBufferParam(0, Name("_Result"), ComputeBufferID(6)));
    // Drops what was recorded while the kernels were created and filled, so that the list below
    // holds the dispatch alone.
    device.calls.clear();

    ASSERT_TRUE(shader.Dispatch(0, 4, 2, 1));
    const std::string program = Program(&m_Program);
    // The order matters: program, constants and resources are in place before the device is told
    // of the dispatch and then runs it. Texture 7 appears at bind points 0 and 3, the constant
    // buffer of 160 bytes at bind point 2, buffer 5 at point 1, and buffer 6 at point 0 as the
    // random-write target.
    EXPECT_EQ((std::vector<std::string>{
                  "SetComputeProgram " + program, "UpdateComputeConstantBuffers 1 [(null,160,0,2)] 1 160",
                  "UpdateComputeResources [(7,2,0)(7,2,3)] [(1)] [(2,160,null)] [(1,0,0,0,5)(0,0,0,0,6)]",
                  "NotifyComputeDispatch 1234 0 4 2 1", "DispatchComputeProgram " + program + " 4 2 1"}),
              device.calls);
    EXPECT_EQ(0u, shader.GetDirtyMask());

    // A kernel that does not bind the buffer leaves its bit set; an indirect dispatch tells the device 0, 0, 0.
    shader.SetValueParam(Name("_Direction"), 12, color);
    device.calls.clear();
    // Kernel 1 has no bindings, so the changed Globals are not uploaded here and must stay marked
    // for a later dispatch that does use them.
    ASSERT_TRUE(shader.DispatchIndirect(1, ComputeBufferID(9), 16));
    EXPECT_EQ(1u, shader.GetDirtyMask());
    EXPECT_EQ((std::vector<std::string>{"NotifyComputeDispatch 1234 1 0 0 0",
                                        "DispatchComputeProgramIndirect " + program + " 9 16"}),
              device.CallsNamed({"NotifyComputeDispatch", "DispatchComputeProgramIndirect"}));
}

TEST_F(ComputeShaderTest, WithoutComputeSupportEveryDispatchIsRefusedWhileValuesStillSet)
{
    MakeVariant();
    shader.CreateKernels();
    // The capability is taken away after the kernels exist, so a refusal cannot come from kernels
    // that were never made.
    GetGraphicsCaps().shaderCaps = 0xcff7 & ~kShaderCapsCompute;
    const float value[4] = {2.0f, 2.0f, 2.0f, 2.0f};
    EXPECT_TRUE(shader.SetValueParam(Name("_Colors"), sizeof(value), value));
    EXPECT_EQ(0, std::memcmp(value, shader.GetConstantBufferBlock().data(), sizeof(value)));
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Source"), TextureID(3), kTexDim2D));
    EXPECT_EQ(3u, shader.GetKernelState(0).textures[0].m_ID);
    device.calls.clear();
    LogCapture capture;
    EXPECT_FALSE(shader.Dispatch(0, 1, 1, 1));
    EXPECT_FALSE(shader.DispatchIndirect(0, ComputeBufferID(1), 0));
    // Index 7 is also out of range, yet the message must be about the platform.
    EXPECT_FALSE(shader.Dispatch(7, 1, 1, 1)) << "the capability is checked first";
    ASSERT_EQ(3u, capture.lines.size()) << capture.Text();
    for (const LogCapture::Line& line : capture.lines)
        EXPECT_NE(std::string::npos, line.text.find("Platform does not support compute shaders")) << line.text;
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(ComputeShaderTest, KernelIndicesOutOfRangeAndInvalidKernelsAreReported)
{
    MakeVariant();
    // Both kernels are created without a program: their indices are in range, but they cannot be
    // dispatched.
    device.computeProgram.object = nullptr;
    shader.CreateKernels();
    struct Case
    {
        const char* what;
        bool (*call)(ComputeShader&);
        const char* message;
    };
    // A null message means the call fails without logging anything, which holds for a texture set
    // on a bad index, while a buffer set on one is reported.
    const Case cases[] = {
        {"dispatch past the end", [](ComputeShader& s) { return s.Dispatch(2, 1, 1, 1); },
         "Kernel index (2) out of range"},
        {"negative dispatch", [](ComputeShader& s) { return s.DispatchIndirect(-1, ComputeBufferID(1), 0); },
         "Kernel index (-1) out of range"},
        {"buffer past the end", [](ComputeShader& s) { return s.SetBufferParam(5, Name("_Data"), ComputeBufferID(1)); },
         "Kernel index (5) out of range"},
        {"kernel without a program", [](ComputeShader& s) { return s.Dispatch(0, 1, 1, 1); },
         "Kernel at index (0) is invalid"},
        {"texture past the end",
         [](ComputeShader& s) { return s.SetTextureParam(9, Name("_Source"), TextureID(1), 2); }, nullptr},
    };
    for (const Case& c : cases)
    {
        // A new capture in each round keeps the count of one line from including earlier errors.
        LogCapture capture;
        EXPECT_FALSE(c.call(shader)) << c.what;
        if (c.message == nullptr)
            EXPECT_TRUE(capture.lines.empty()) << c.what << ": " << capture.Text();
        else
        {
            ASSERT_EQ(1u, capture.lines.size()) << c.what;
            EXPECT_TRUE(Logged(capture, c.message)) << c.what << ": " << capture.Text();
        }
    }
    EXPECT_EQ(0u, device.CountOf("DispatchComputeProgram"));
}

// --- Values -------------------------------------------------------------------------------------

struct ValueCase
{
    const char* param;
    // Bytes offered by the caller; the number really copied is the smaller of this and the size of
    // the parameter.
    int given;
    size_t offset;
    size_t written;
};

class ComputeShaderValueTest : public ComputeShaderTest, public testing::WithParamInterface<ValueCase>
{
};

TEST_P(ComputeShaderValueTest, CopiesTheSmallerOfTheParameterAndTheValue)
{
    MakeVariant();
    shader.CreateKernels();
    // As long as the largest size offered in the cases below, so the source is never read past its
    // end.
    std::vector<uint8_t> value(128);
    // Runs from 1 to 128, so no source byte is 0: an untouched byte of the block can be told from
    // a written one, and a shifted copy shows up.
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = uint8_t(i + 1);
    ASSERT_TRUE(shader.SetValueParam(Name(GetParam().param), GetParam().given, value.data()));
    const dynamic_array<uint8_t>& block = shader.GetConstantBufferBlock();
    ASSERT_EQ(160u, block.size());
    for (size_t i = 0; i < block.size(); ++i)
    {
        // Every byte of the block is checked, so writing past the parameter fails as surely as
        // writing too little. For _Direction only bytes 48 to 59 may change, although 16 are
        // offered.
        const bool inside = i >= GetParam().offset && i < GetParam().offset + GetParam().written;
        EXPECT_EQ(inside ? value[i - GetParam().offset] : 0, block[i]) << i;
    }
    // Holds for the case with 0 bytes as well: a successful set marks the buffer even when nothing
    // was copied.
    EXPECT_EQ(1u, shader.GetDirtyMask());
}

// The test name drops the leading underscore of the parameter and adds the byte count, which keeps
// the names unique, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, ComputeShaderValueTest,
                         testing::Values(ValueCase{"_Colors", 128, 0, 48},    // float4[3]
                                         ValueCase{"_Colors", 8, 0, 8},       // a shorter value
                                         ValueCase{"_Direction", 16, 48, 12}, // float3, array size 0
                                         ValueCase{"_Matrix", 128, 64, 64},   // 4 rows, 4 columns
                                         ValueCase{"_Matrix", 0, 64, 0}),
                         [](const testing::TestParamInfo<ValueCase>& info)
                         { return std::string(info.param.param + 1) + std::to_string(info.param.given); });

TEST_F(ComputeShaderTest, AParameterOutsideItsBufferIsSkippedWithAnError)
{
    ComputeShaderVariant& variant = MakeVariant();
    // Ends exactly at byte 0 (-16 + 16), so a check of the end alone would let it through.
    variant.constantBuffers[0].params.push_back(Param("_Negative", -16, 0, 1, 4));
    shader.CreateKernels();
    const uint8_t value[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (const char* param : {"_Beyond", "_Negative"})
    {
        LogCapture capture;
        EXPECT_FALSE(shader.SetValueParam(Name(param), 16, value)) << param;
        ASSERT_EQ(1u, capture.lines.size()) << param;
        EXPECT_TRUE(Logged(capture, std::string("Parameter (") + param)) << capture.Text();
    }
    // A refused value leaves no partial copy behind and marks nothing as changed.
    for (uint8_t byte : shader.GetConstantBufferBlock())
        EXPECT_EQ(0, byte);
    EXPECT_EQ(0u, shader.GetDirtyMask());
    // A value that ends exactly at the buffer's end fits.
    EXPECT_TRUE(shader.SetValueParam(Name("_Beyond"), 10, value));
}

TEST_F(ComputeShaderTest, AValueOutsideTheConstantBuffersGoesToEveryKernelsLooseUniform)
{
    ComputeShaderVariant& variant = MakeVariant();
    // A uniform outside the constant buffers is described in each kernel, since it belongs to that
    // kernel's program.
    ComputeUniformParam speed;
    speed.nameID = Name("_Speed").index;
    speed.location = 4;
    speed.columns = 1;
    speed.rows = 1;
    variant.kernels[0].uniforms.push_back(speed);
    variant.kernels[1].uniforms.push_back(speed);
    shader.CreateKernels();
    const float value = 3.0f;
    device.calls.clear();
    // Nothing waits for a dispatch here: the device is called at once, one time for each of the
    // two kernels.
    EXPECT_TRUE(shader.SetValueParam(Name("_Speed"), sizeof(value), &value));
    const std::string call = gfxrecord::Call("SetComputeUniform", device.computeProgram, speed, 4ul, &value);
    EXPECT_EQ((std::vector<std::string>{call, call}), device.calls);
    // A name that no buffer and no kernel knows is not an error; the call succeeds and the number
    // of device calls stays at 2.
    EXPECT_TRUE(shader.SetValueParam(Name("_Unknown"), sizeof(value), &value));
    EXPECT_EQ(2u, device.calls.size());
}

// --- Textures and buffers ----------------------------------------------------------------------------

bool IsFlaggedRenderTexture(TextureID texture)
{
    return texture.m_ID == 99;
}

TEST_F(ComputeShaderTest, TexturesAndBuffersFillTheirEntriesAndTheRandomWriteTarget)
{
    MakeVariant();
    shader.CreateKernels();
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Source"), TextureID(4), kTexDim3D));
    // Held by reference, so the later checks see each change without fetching the state again.
    const ComputeShader::KernelState& state = shader.GetKernelState(0);
    for (int i : {0, 1})
    {
        EXPECT_EQ(4u, state.textures[i].m_ID) << "every entry with the name";
        EXPECT_EQ(kTexDim3D, state.textureValues[i]);
    }
    // The last argument has two meanings: for a sampled texture it is kept as the dimension, for a
    // random-write target as the mip level.
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Result"), TextureID(8), 2));
    EXPECT_EQ(8u, state.randomWriteTargets[0].texture.m_ID);
    EXPECT_EQ(2, state.randomWriteTargets[0].mipLevel);
    EXPECT_EQ(kComputeRandomWriteTexture, state.randomWriteTargets[0].kind);
    // One target holds either a texture or a buffer, and the kind tells which of them counts; the
    // latest call decides.
    EXPECT_TRUE(shader.SetBufferParam(0, Name("_Result"), ComputeBufferID(3)));
    EXPECT_EQ(3u, state.randomWriteTargets[0].buffer.m_ID);
    EXPECT_EQ(0u, state.randomWriteTargets[0].kind) << "now a buffer target";

    // A render texture whose first flag is set binds nothing and still succeeds.
    GetTextureModuleHooks().queryTextureFlag = &IsFlaggedRenderTexture;
    // The true result does not mean that the texture was bound: the entry keeps texture 4 from
    // before.
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Source"), TextureID(99), kTexDim2D));
    EXPECT_EQ(4u, state.textures[0].m_ID);
    // An empty ID is a real assignment and clears the entry.
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Source"), TextureID(), kTexDim2D));
    EXPECT_EQ(0u, state.textures[0].m_ID) << "ID 0 is not asked about";
}

// --- Tables from asset data that do not fit --------------------------------------------------------

struct OversizeCase
{
    // Becomes the test's name. The numbers after it say how many entries of each sort to make, and
    // a null message marks the case that fits.
    const char* name;
    int textures;
    int samplers;
    int buffers;
    int randomWrites;
    int bindings;
    int constantBuffers;
    const char* message;
};

class ComputeShaderOversizeTest : public ComputeShaderTest, public testing::WithParamInterface<OversizeCase>
{
};

TEST_P(ComputeShaderOversizeTest, AKernelThatDoesNotFitItsTablesStaysInvalid)
{
    const OversizeCase& c = GetParam();
    ComputeShaderVariant& variant = *shader.FindOrCreateVariant(kRendererOpenGLES3x, 3);
    // Names run from Buffer0 upwards, so the kernel's bindings below can refer to them by the same
    // names.
    for (int i = 0; i < c.constantBuffers; ++i)
    {
        ComputeShaderConstantBuffer& buffer = variant.constantBuffers.emplace_back();
        buffer.name = Name(("Buffer" + std::to_string(i)).c_str());
        buffer.byteSize = 16;
    }
    ComputeShaderKernel& kernel = variant.kernels.emplace_back();
    for (int i = 0; i < c.textures; ++i)
        kernel.textures.push_back(Resource("_T", i));
    for (int i = 0; i < c.samplers; ++i)
        kernel.samplers.push_back(Resource("_S", i));
    for (int i = 0; i < c.buffers; ++i)
        kernel.buffers.push_back(Resource("_B", i));
    for (int i = 0; i < c.randomWrites; ++i)
        kernel.randomWriteTargets.push_back(Resource("_R", i));
    for (int i = 0; i < c.bindings; ++i)
        kernel.constantBuffers.push_back(Resource(("Buffer" + std::to_string(i)).c_str(), i));

    // Starts before CreateKernels, because table sizes are checked there and not when something is
    // set or dispatched.
    LogCapture capture;
    shader.CreateKernels();
    const bool fits = c.message == nullptr;
    EXPECT_EQ(fits ? 0u : 1u, capture.lines.size()) << capture.Text();
    EXPECT_TRUE(fits || Logged(capture, c.message)) << capture.Text();
    // A kernel that does not fit is refused before the device is asked for a program.
    EXPECT_EQ(fits ? 1u : 0u, device.CountOf("CreateComputeProgram"));
    // Empties the capture, so the dispatch is judged by its own messages only.
    capture.lines.clear();
    EXPECT_EQ(fits, shader.Dispatch(0, 1, 1, 1));
    EXPECT_EQ(!fits, Logged(capture, "Kernel at index (0) is invalid"));
    // Setting on the refused kernel touches none of its tables.
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_T"), TextureID(1), 2));
    EXPECT_TRUE(shader.SetBufferParam(0, Name("_B"), ComputeBufferID(1)));
}

// One case fills all tables exactly to their limits; the others each go one past a single limit.
// The Bindings case declares only 32 buffers for its 33 bindings, so the limit for the kernel is
// hit and not the one for the variant.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeShaderOversizeTest,
    testing::Values(OversizeCase{"AllAtTheLimit", 16, 16, 16, 16, 32, 32, nullptr},
                    OversizeCase{"Textures", 17, 0, 0, 0, 0, 0, "binds 17 textures; at most 16 fit"},
                    OversizeCase{"Samplers", 0, 17, 0, 0, 0, 0, "binds 17 samplers; at most 16 fit"},
                    OversizeCase{"Buffers", 0, 0, 17, 0, 0, 0, "binds 17 buffers; at most 16 fit"},
                    OversizeCase{"RandomWrites", 0, 0, 0, 17, 0, 0, "binds 17 random-write targets; at most 16 fit"},
                    OversizeCase{"Bindings", 0, 0, 0, 0, 33, 32, "binds 33 constant buffers; at most 32 fit"},
                    OversizeCase{"VariantBuffers", 0, 0, 0, 0, 0, 33, "declares 33 constant buffers; at most 32 fit"}),
    [](const testing::TestParamInfo<OversizeCase>& info) { return info.param.name; });

// --- Variants --------------------------------------------------------------------------------------

TEST_F(ComputeShaderTest, TheRunningDeviceFallsBackToTheBestLowerLevelOfItsFamily)
{
    struct Case
    {
        const char* name;
        int renderer;
        int level;
        // Pairs of renderer and level, in the order in which they are added.
        std::vector<std::pair<int, int>> variants;
        // Index of the variant found; -1: a new one was added.
        int found;
    };
    // The highest level that is not above the device's own wins, wherever it stands in the list: a
    // desktop device of level 9 with variants 2, 6 and 7 takes 7, at index 2. A device of level 2
    // with only a level 3 variant gets a new one. For Metal the level plays no part, and the first
    // variant of that renderer is taken.
    const Case cases[] = {
        {"LevelThreeWithTwoAndOne", kRendererOpenGLES3x, 3, {{11, 2}, {11, 1}}, 0},
        {"OneBeforeTwo", kRendererOpenGLES3x, 3, {{11, 1}, {11, 2}}, 1},
        {"ExactWins", kRendererOpenGLES3x, 3, {{11, 2}, {11, 3}}, 1},
        {"TiesKeepTheEarlier", kRendererOpenGLES3x, 3, {{11, 2}, {11, 2}}, 0},
        {"NoHigherLevel", kRendererOpenGLES3x, 2, {{11, 3}}, -1},
        {"NotAcrossFamilies", kRendererOpenGLES3x, 3, {{11, 5}}, -1},
        {"DesktopFamily", kRendererOpenGLCore, 9, {{17, 2}, {17, 6}, {17, 7}}, 2},
        {"OtherRenderer", kRendererOpenGLES3x, 3, {{8, 2}}, -1},
        {"MetalTakesTheFirst", kRendererMetal, 0, {{16, 4}, {16, 0}}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ComputeShader variants(1);
        for (const auto& [renderer, level] : c.variants)
            variants.FindOrCreateVariant(renderer, level);
        // Asked for again after all variants are added, since adding may move them; an exact match
        // returns the existing one. The index in the table then counts from this pointer.
        const ComputeShaderVariant* first = variants.FindOrCreateVariant(c.variants[0].first, c.variants[0].second);
        device.SetRendererForTest(c.renderer);
        GetGraphicsCaps().gles.level = c.level;
        // The level passed here is not what is searched for: with the running device as renderer,
        // the level comes from the capabilities set above.
        const ComputeShaderVariant* found = variants.FindOrCreateVariant(kComputeRendererRunningDevice, 0);
        if (c.found >= 0)
            EXPECT_EQ(first + c.found, found);
        else
        {
            EXPECT_EQ(c.renderer, found->renderer);
            // A new variant takes the device's level only for the OpenGL renderers; for others it
            // is 0.
            const bool openGL = c.renderer == kRendererOpenGLES3x || c.renderer == kRendererOpenGLCore;
            EXPECT_EQ(openGL ? c.level : 0, found->level);
        }
    }
}

TEST_F(ComputeShaderTest, OnlyTheRunningDeviceFallsBack)
{
    shader.FindOrCreateVariant(kRendererOpenGLES3x, 2);
    // The level 2 variant would do for a running device of level 3, but a request that names its
    // renderer is matched exactly.
    const ComputeShaderVariant* exact = shader.FindOrCreateVariant(kRendererOpenGLES3x, 3);
    EXPECT_EQ(3, exact->level) << "an explicit level gets a variant of its own";
    EXPECT_EQ(exact, shader.FindOrCreateVariant(kRendererOpenGLES3x, 3));
}

// --- Counter copies --------------------------------------------------------------------------------

TEST_F(ComputeShaderTest, CopyCountOnlyCopiesBetweenRealBuffersFromACounter)
{
    // The ID ends up as the buffer's handle, which the recorded copy call shows.
    auto makeBuffer = [&](uint32_t id)
    {
        GfxBufferDescription desc;
        desc.size = 16;
        desc.computeBufferID = ComputeBufferID(id);
        return device.CreateVertexBuffer(desc, nullptr, 0);
    };
    GfxBuffer* sourceBuffer = makeBuffer(21);
    GfxBuffer* destinationBuffer = makeBuffer(22);
    GfxBuffer* unnamedBuffer = makeBuffer(0);
    // These three share one device buffer, so only the flags can make the difference between
    // copying and not copying.
    const ComputeBuffer append(kComputeBufferAppend, sourceBuffer);
    const ComputeBuffer counter(kComputeBufferCounter, sourceBuffer);
    const ComputeBuffer plain(1, sourceBuffer);
    const ComputeBuffer destination(0, destinationBuffer);
    const ComputeBuffer noDeviceBuffer(kComputeBufferAppend, nullptr);
    const ComputeBuffer unnamed(kComputeBufferAppend, unnamedBuffer);
    struct Case
    {
        const char* name;
        const ComputeBuffer* source;
        const ComputeBuffer* destination;
        uint32_t offset;
        bool copies;
        bool warns;
    };
    // The warnings show the order of the checks. Missing objects and a zero handle end the call
    // first, so HandleZero does not warn in spite of offset 6. Alignment is looked at next and
    // only warns. The kind of the source comes last, which is why PlainBuffer warns about offset 6
    // and still copies nothing.
    const Case cases[] = {
        {"Append", &append, &destination, 8, true, false},
        {"Counter", &counter, &destination, 0, true, false},
        {"UnalignedStillCopies", &append, &destination, 6, true, true},
        {"PlainBuffer", &plain, &destination, 6, false, true},
        {"NoSource", nullptr, &destination, 0, false, false},
        {"NoDestination", &append, nullptr, 0, false, false},
        {"NoDeviceBuffer", &noDeviceBuffer, &destination, 0, false, false},
        {"HandleZero", &unnamed, &destination, 6, false, false},
    };
    for (const Case& c : cases)
    {
        device.calls.clear();
        LogCapture capture;
        ComputeBuffer::CopyCount(c.source, c.destination, c.offset);
        // The source handle 21 comes before the destination 22, and the offset is passed on
        // unchanged, even when it is not a multiple of 4.
        EXPECT_EQ(c.copies ? std::vector<std::string>{gfxrecord::Call("CopyComputeBufferCount", ComputeBufferID(21),
                                                                      ComputeBufferID(22), c.offset)}
                           : std::vector<std::string>{},
                  device.calls)
            << c.name;
        EXPECT_EQ(c.warns, Logged(capture, "dstOffsetBytes must be a multiple of 4")) << c.name;
    }
}
} // namespace
