/*
 * Runs texture settings through ApplyTextureSettings and checks the GL sampler parameters that
 * come out. A recording device passes the resulting record to the OpenGL ES layer, which writes it
 * to the texture bound to GL_TEXTURE_2D, and TexParameter reads the same binding back. That
 * texture must therefore stay bound for the whole loop. Each row of the table also changes the
 * global graphics capabilities, which are saved before the loop and restored after it.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "tests/Runtime/GfxDevice/opengles/BufferTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

namespace glestest
{
namespace
{
// Hands every sampler record it is given to the OpenGL ES layer for the
// bound texture, as the device does.
class SamplerRecordToGL : public RecordingGfxDevice
{
public:
    void SetTextureParams(TextureID texture, const GfxSamplerSettings& settings) override
    {
        RecordingGfxDevice::SetTextureParams(texture, settings);
        layer->SetTextureSamplingParameters(GL_TEXTURE_2D, settings, true);
    }
    ApiLayerGLES* layer = nullptr;
};

GLint TexParameter(GLenum name)
{
    // A value no row expects: if the query fails and writes nothing, the comparison fails too.
    GLint value = -12345;
    Mesa().GetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

class TextureSettingsGLESTest : public MesaBufferTest
{
};

// The sampler record that a texture's settings become reads back from a
// texture of Mesa's OpenGL ES context.
TEST_F(TextureSettingsGLESTest, TheSamplerRecordReadsBackFromTheTexture)
{
    GLuint name = m_Layer->CreateTexture(GL_TEXTURE_2D, 8, 3, 100, 64, 1);
    m_Layer->BindTexture(0, name, GL_TEXTURE_2D);
    SamplerRecordToGL device;
    device.layer = m_Layer.get();
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;

    struct Case
    {
        const char* what;
        int npotSupport;
        bool npot, mips;
        GLTextureSettings settings;
        GLint minFilter, magFilter, wrapS, wrapT, anisotropy;
    };
    // The first two rows both ask for wrap 0 on the first axis. With npotSupport 2 it becomes
    // GL_REPEAT, while with 1 and a non-power-of-two size it has to become GL_CLAMP_TO_EDGE.
    const Case cases[] = {
        {"npot on restricted support clamps",
         1,
         true,
         true,
         {1, 1, 0, 0, 0, 0},
         GL_LINEAR_MIPMAP_NEAREST,
         GL_LINEAR,
         GL_CLAMP_TO_EDGE,
         GL_CLAMP_TO_EDGE,
         1},
        {"trilinear without mips is bilinear",
         2,
         true,
         false,
         {2, 1, 0, 0, 2, 0},
         GL_LINEAR,
         GL_LINEAR,
         GL_REPEAT,
         GL_MIRRORED_REPEAT,
         1},
        {"mirror once becomes mirror",
         2,
         false,
         true,
         {2, 4, 0, 3, 1, 3},
         GL_LINEAR_MIPMAP_LINEAR,
         GL_LINEAR,
         GL_MIRRORED_REPEAT,
         GL_CLAMP_TO_EDGE,
         4},
        {"point filter takes no anisotropy",
         2,
         false,
         true,
         {0, 8, 0, 1, 0, 0},
         GL_NEAREST_MIPMAP_NEAREST,
         GL_NEAREST,
         GL_CLAMP_TO_EDGE,
         GL_REPEAT,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        caps.npot = c.npotSupport;
        caps.hasMirrorOnce = false;
        ApplyTextureSettings(c.settings, device, TextureID(name), kTexDim2D, c.mips, 0, 2, c.npot);
        EXPECT_EQ(1u, device.CountOf("SetTextureParams"));
        // Cleared so that the count of one holds for each row by itself.
        device.calls.clear();
        EXPECT_EQ(c.minFilter, TexParameter(GL_TEXTURE_MIN_FILTER));
        EXPECT_EQ(c.magFilter, TexParameter(GL_TEXTURE_MAG_FILTER));
        EXPECT_EQ(c.wrapS, TexParameter(GL_TEXTURE_WRAP_S));
        EXPECT_EQ(c.wrapT, TexParameter(GL_TEXTURE_WRAP_T));
        // Without the extension this query would raise a GL error and fail the check below.
        if (caps.hasAnisoFilter)
        {
            EXPECT_EQ(c.anisotropy, TexParameter(GL_TEXTURE_MAX_ANISOTROPY_EXT));
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), Mesa().GetError());
    }
    caps = saved;
    m_Layer->DeleteTexture(name);
}
} // namespace
} // namespace glestest
