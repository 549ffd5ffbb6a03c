/*
 * Runs a real GfxDeviceGLES on Mesa while FakeGLES records the GL calls it makes, so a test can
 * check both the pixels and the calls behind them. MesaDeviceTest starts the device in SetUp, and
 * a test then typically goes through StartFrame, MakeProgram, UseProgram and Draw before
 * ReadFrame. The call counts cover what was recorded since StartDevice last emptied the trace. The
 * fixture owns the programs and their value block, because the device is handed plain pointers to
 * them.
 */
#pragma once

// What the OpenGL ES device's tests share: a device on the shared Mesa
// context with its GL calls traced, the headless surface registered as the
// default framebuffer the way the app shell registers its display, a vertex
// layout of position and colour, programs from the content shaders, and
// pixel read-back.

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Platform/iOS/GraphicsContextShell.h"
#include "tests/Runtime/GfxDevice/opengles/EntryCapture.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/DeviceScenes.h"
#include "tests/TestSupport/FrameImages.h"
#include "tests/TestSupport/TestPaths.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace glestest
{
// A file that can't be opened gives an empty string and no failure here, so a wrong name first
// shows up when the program is built.
inline std::string ReadContentShader(const char* file)
{
    std::ifstream in(std::string(TestDataFolder()) + "/../../Content/Shaders/Test/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The empty prepared block of a program with the given number of uniform blocks.
inline std::vector<uint8_t> EmptyValues(int blocks)
{
    // For two blocks this makes three words of 0xFFFF followed by 0, 0xFFFFFFFF and 0: six words,
    // 24 bytes.
    std::vector<uint32_t> words(size_t(blocks) + 1, 0xFFFFu);
    words.push_back(0);
    words.push_back(0xFFFFFFFFu);
    words.push_back(0);
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Position (3 floats) and colour (4 bytes) in one stream of 16 bytes.
typedef devicescenes::SceneVertex ColorVertex;

inline ChannelInfoArray ColorVertexLayout()
{
    ChannelInfoArray channels;
    channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    // The colour starts at byte 12, after three floats of four bytes, and ends at 16, the stride
    // that Draw passes. These offsets must follow any change to the vertex struct.
    channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    return channels;
}

// Draw passes this mask together with ColorVertexLayout, so the two have to change together.
constexpr uint32_t kPositionColorChannels = 0x5;

// What the shell does with its display: the context's own surface becomes
// the default framebuffer's size.
inline void RegisterHeadlessSurface(GfxDeviceGLES& device)
{
    FramebufferStateGLES& state = device.CurrentFramebuffer();
    // Works on copies because the same state object is both the source of the surfaces and the
    // target of the update. The current targets are set last, so that they take the default setup
    // as the update leaves it.
    RenderSurfaceGLES color = state.defaultColor;
    RenderSurfaceGLES depth = state.defaultDepth;
    color.width = depth.width = kSurfaceSize;
    color.height = depth.height = kSurfaceSize;
    SetDefaultFramebufferGLES(state, color, depth, state.defaultFramebuffer);
    SetCurrentTargetsGLES(state, state.defaultSetup);
}

// The surface's pixels as they are now, rows from the bottom.
inline Image ReadSurfacePixels()
{
    // Four bytes per pixel, with no row padding: pixel (x, y) begins at byte (y * kSurfaceSize +
    // x) * 4. The read goes to Mesa directly, not through the device.
    std::vector<uint8_t> bytes(kSurfaceSize * kSurfaceSize * 4);
    Mesa().ReadPixels(0, 0, kSurfaceSize, kSurfaceSize, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    Image image(size_t(kSurfaceSize) * kSurfaceSize);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
    return image;
}

// Each test gets its own device, while the Mesa context is shared. Anything left in the context or
// in global state would reach the next test, so TearDown resets both.
class MesaDeviceTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ResetGlobalCaps();
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        // Must be set before StartDevice, because Init already makes GL calls that have to reach
        // Mesa as well as the trace.
        m_Tracer.forwardToMesa = true;
        StartDevice(2);
    }
    void TearDown() override
    {
        // StopDevice clears the programs too, but it returns early when there is no device.
        m_Programs.clear();
        StopDevice();
        // GL hands out one pending error per call, so the loop runs until none is left for the
        // next test on this context.
        while (Mesa().GetError() != GL_NO_ERROR)
        {
        }
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        ResetGlobalCaps();
        SetShellContextFunctions(nullptr);
        GLTest::TearDown();
    }

    void StartDevice(int level)
    {
        // Stopping first makes this usable as a restart: a test can switch to another level in the
        // middle without leaking the earlier device.
        StopDevice();
        ResetGlobalCaps();
        m_Device = CORVA_NEW(GfxDeviceGLES, kMemGfxDevice)();
        // Init loads its entry points through this lookup, so it has to be in place first;
        // otherwise the calls would bypass the trace.
        m_Device->GetApi().SetProcLookup(&FakeGLES::Lookup);
        LogCapture quiet;
        // On failure this returns with m_Device still set but not registered as the global device;
        // StopDevice deletes it later.
        ASSERT_TRUE(m_Device->Init(level));
        SetGfxDevice(m_Device);
        RegisterHeadlessSurface();
        // Drops the calls made during start-up, so that counts begin with the test's own work.
        m_Tracer.calls.clear();
    }
    void StopDevice()
    {
        if (m_Device == nullptr)
            return;
        // Programs are destroyed while their device still exists, and the global pointer is
        // cleared before the device is deleted.
        m_Programs.clear();
        SetGfxDevice(nullptr);
        CORVA_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }

    void RegisterHeadlessSurface() { glestest::RegisterHeadlessSurface(*m_Device); }

    // A frame begun and cleared, with identity view and projection.
    void StartFrame(const ColorRGBAf& clear = ColorRGBAf(0, 0, 0, 1))
    {
        m_Device->BeginFrame();
        m_Device->SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetViewMatrix(identity);
        m_Device->SetProjectionMatrix(identity);
        m_Device->UpdateViewProjectionMatrix();
        m_Device->SetWorldMatrix(identity);
        m_Device->Clear(kGfxClearAll, clear, 1.0f, 0);
    }

    // The returned pointer belongs to m_Programs and is valid until StopDevice. Records are
    // allocated one by one, so the creation data a program refers to stays in place as the vector
    // grows.
    GlslGpuProgramGLES* MakeProgram(const std::string& text)
    {
        auto program = std::make_unique<ProgramRecord>();
        program->creation.shaderName = "Test/Device";
        program->parameters = std::make_unique<GpuProgramParameters>();
        program->creation.parameters = program->parameters.get();
        program->program = std::make_unique<GlslGpuProgramGLES>(4, text.data(), text.size(), program->creation);
        EXPECT_TRUE(program->program->IsSupported());
        m_Programs.push_back(std::move(program));
        return m_Programs.back()->program.get();
    }
    void UseProgram(GlslGpuProgramGLES* program)
    {
        const GpuProgram* programs[kShaderStageCount] = {nullptr, program};
        const GpuProgramParameters* parameters[kShaderStageCount] = {nullptr, program->GetParameters()};
        // The block is kept in a member so that it outlives this call; the next UseProgram
        // replaces it.
        m_Values = EmptyValues(int(program->GetParameters()->m_ConstantBuffers.size()));
        const uint8_t* values[kShaderStageCount] = {nullptr, m_Values.data()};
        m_Device->SetShaders(programs, parameters, values);
    }

    GfxBuffer* MakeBuffer(uint32_t target, uint32_t usage, const void* data, size_t size)
    {
        GfxBufferDescription desc;
        desc.size = size;
        desc.target = target;
        desc.usage = usage;
        return m_Device->CreateVertexBuffer(desc, data, 0);
    }

    // Draws the vertices (and indices) once with the bound program.
    void Draw(const std::vector<ColorVertex>& vertices, const std::vector<uint16_t>& indices,
              GfxPrimitiveType topology = kPrimitiveTriangles)
    {
        GfxBuffer* vb = MakeBuffer(kGfxBufferTargetVertex, 0, vertices.data(), vertices.size() * sizeof(ColorVertex));
        // Without indices no index buffer is made and indexCount is 0, which leaves vertexCount to
        // set the size of the draw. Both buffers last for this one draw only.
        GfxBuffer* ib = indices.empty()
                            ? nullptr
                            : MakeBuffer(kGfxBufferTargetIndex, 0, indices.data(), indices.size() * sizeof(uint16_t));
        GfxVertexStream stream{vb, sizeof(ColorVertex)};
        DrawBuffersRange range;
        range.topology = topology;
        range.indexCount = uint32_t(indices.size());
        range.vertexCount = uint32_t(vertices.size());
        m_Device->DrawBuffers(ib, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(ColorVertexLayout()),
                              kPositionColorChannels);
        m_Device->DeleteBuffer(vb);
        if (ib != nullptr)
            m_Device->DeleteBuffer(ib);
    }

    static Image ReadFrame() { return ReadSurfacePixels(); }

    size_t CountCalls(const char* name) const
    {
        size_t count = 0;
        for (const GLCall& call : m_Tracer.calls)
            if (call.name == name)
                ++count;
        return count;
    }
    std::vector<GLCall> CallsNamed(const char* name) const
    {
        std::vector<GLCall> found;
        for (const GLCall& call : m_Tracer.calls)
            if (call.name == name)
                found.push_back(call);
        return found;
    }

    // Members are destroyed in reverse order, so the program goes before the parameters and
    // creation data it was built from.
    struct ProgramRecord
    {
        GlslProgramCreationGLES creation;
        std::unique_ptr<GpuProgramParameters> parameters;
        std::unique_ptr<GlslGpuProgramGLES> program;
    };

    FakeGLES m_Tracer;
    GfxDeviceGLES* m_Device = nullptr;
    std::vector<std::unique_ptr<ProgramRecord>> m_Programs;
    std::vector<uint8_t> m_Values;
};

// The device at level 4 (ES 3.2 on Mesa): compute, image copies and float
// colour buffers.
class MesaDeviceLevel4Test : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        // The base class has already started a level 2 device; StartDevice replaces it.
        if (!IsSkipped() && !HasFatalFailure())
            StartDevice(4);
    }
};
} // namespace glestest
