#pragma once

// What the shader, program and blitter tests share: a small device that
// applies the blitter's state objects through the API layer (the real
// device's state code comes later), the device state the programs bind
// through, textures registered in the texture-id map
// and pixel read-back of the context's own 64 x 64 surface.

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "tests/Runtime/GfxDevice/opengles/BufferTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/EntryCapture.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace glestest
{
// Whether the name is a live program: asking a deleted one for its status
// is an error (drained).
inline bool IsMesaProgram(GLuint name)
{
    GLint status = -1;
    Mesa().GetProgramiv(name, GL_DELETE_STATUS, &status);
    const bool live = Mesa().GetError() == GL_NO_ERROR;
    while (Mesa().GetError() != GL_NO_ERROR)
    {
    }
    return live;
}

// Uniform read-back the entry-point table has no slot for.
inline void MesaGetUniformfv(GLuint program, GLint location, GLfloat* out)
{
    static const auto s_Get = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(LookupProcGLES("glGetUniformfv"));
    s_Get(program, location, out);
}
inline void MesaGetUniformuiv(GLuint program, GLint location, GLuint* out)
{
    static const auto s_Get = reinterpret_cast<PFNGLGETUNIFORMUIVPROC>(LookupProcGLES("glGetUniformuiv"));
    s_Get(program, location, out);
}

// The recording device, its state objects applied through the layer.
class LayerStateDevice : public RecordingGfxDevice
{
public:
    explicit LayerStateDevice(ApiLayerGLES& api) : m_Api(api) {}

    void SetBlendState(const DeviceBlendState* state) override
    {
        RecordingGfxDevice::SetBlendState(state);
        const GfxBlendTargetDesc& target = state->sourceState.renderTargets[0];
        target.Blends() ? m_Api.Enable(kCapBlend) : m_Api.Disable(kCapBlend);
        const uint8_t mask = target.renderTargetWriteMask;
        m_Api.GL().ColorMask(mask & 8 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                             mask & 2 ? GL_TRUE : GL_FALSE, mask & 1 ? GL_TRUE : GL_FALSE);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        RecordingGfxDevice::SetDepthState(state);
        state->sourceState.depthFunc == kFuncDisabled ? m_Api.Disable(kCapDepthTest) : m_Api.Enable(kCapDepthTest);
        m_Api.GL().DepthMask(state->sourceState.depthWrite != 0 ? GL_TRUE : GL_FALSE);
    }
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        RecordingGfxDevice::SetStencilState(state, reference);
        m_Api.SetStencilState(state, reference);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        RecordingGfxDevice::SetRasterState(state);
        m_Api.SetCullMode(state->sourceState.cullMode);
    }
    void SetViewport(const RectInt& rect) override
    {
        RecordingGfxDevice::SetViewport(rect);
        m_Api.GL().Viewport(rect.x, rect.y, rect.width, rect.height);
    }
    void SetScissorRect(const RectInt& rect) override
    {
        RecordingGfxDevice::SetScissorRect(rect);
        m_Api.Enable(kCapScissorTest);
        m_Api.GL().Scissor(rect.x, rect.y, rect.width, rect.height);
    }
    void DisableScissor() override
    {
        RecordingGfxDevice::DisableScissor();
        m_Api.Disable(kCapScissorTest);
    }

private:
    ApiLayerGLES& m_Api;
};

// A layer on Mesa with the device state programs bind through, the
// texture-id map and the state-applying device.
class MesaProgramTest : public MesaBufferTest
{
protected:
    void SetUp() override
    {
        MesaBufferTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        StartDevice();
    }
    void TearDown() override
    {
        if (m_Layer)
        {
            for (auto& record : m_Records)
            {
                if (record->name != 0)
                    Mesa().DeleteTextures(1, &record->name);
            }
        }
        m_Records.clear();
        m_Device.reset();
        m_State.reset();
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        MesaBufferTest::TearDown();
    }
    // A new layer at the level with a fresh device state.
    void StartAtLevel(int level)
    {
        m_Device.reset();
        m_State.reset();
        InitLayer(level);
        StartDevice();
    }
    void StartDevice()
    {
        m_State = std::make_unique<DeviceStateGLES>();
        m_State->api = m_Layer.get();
        SetDeviceStateGLES(m_State.get());
        m_Device = std::make_unique<LayerStateDevice>(*m_Layer);
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
    }

    // A registered RGBA8 texture with nearest filtering.
    TextureID MakeTexture(int width, int height, const std::vector<uint8_t>& rgba)
    {
        auto record = std::make_unique<TextureRecordGLES>();
        const EntryPointsGLES& gl = Mesa();
        gl.GenTextures(1, &record->name);
        gl.BindTexture(GL_TEXTURE_2D, record->name);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        record->width = width;
        record->height = height;
        const TextureID id = TextureID{uint32_t(0x5000 + m_Records.size())};
        TextureIdMap::Set(id, record.get());
        m_Records.push_back(std::move(record));
        // The layer's cache did not see these binds.
        m_Layer->Reset(nullptr);
        return id;
    }

    // The 64 x 64 surface, bottom row first.
    std::vector<std::array<uint8_t, 4>> ReadSurface()
    {
        std::vector<uint8_t> bytes(64 * 64 * 4);
        Mesa().ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<std::array<uint8_t, 4>> pixels(64 * 64);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
        return pixels;
    }
    static std::array<uint8_t, 4> At(const std::vector<std::array<uint8_t, 4>>& pixels, int x, int y)
    {
        return pixels[size_t(y) * 64 + size_t(x)];
    }
    void ClearSurface(float r, float g, float b, float a)
    {
        Mesa().Disable(GL_SCISSOR_TEST);
        Mesa().ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        Mesa().Viewport(0, 0, 64, 64);
        Mesa().ClearColor(r, g, b, a);
        Mesa().Clear(GL_COLOR_BUFFER_BIT);
        m_Layer->Reset(nullptr);
    }

    std::unique_ptr<DeviceStateGLES> m_State;
    std::unique_ptr<LayerStateDevice> m_Device;
    std::vector<std::unique_ptr<TextureRecordGLES>> m_Records;
};
} // namespace glestest
