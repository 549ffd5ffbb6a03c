#pragma once

// The back end's own program: a full-screen textured triangle with which the
// app shell presents the engine's render target and the device copies a
// texture into a render target. Empty until Prepare; Release returns it to
// empty and a later Prepare builds it again. The state objects belong to the
// device's caches.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"

class GfxDevice;

class TextureBlitterGLES
{
public:
    // Variant 0 writes alpha 1, variant 1 keeps the texture's alpha; with
    // the conversion the colour is written as sRGB. Builds nothing while a
    // program exists; returns whether one does. The sources are those of the
    // context level, or of the level given (1: GLSL ES 1.00, which every ES
    // context compiles).
    bool Prepare(GfxDevice& device, int variant, bool convertToSRGB, int level = -1);
    // Over the current viewport, sampling the rectangle (x offset, y offset,
    // x scale, y scale) of the texture.
    void Blit(GfxDevice& device, TextureID texture, const float rect[4]);
    void BlitFull(GfxDevice& device, TextureID texture);
    // The source rectangle in texels of a source of the size, into the
    // destination rectangle; the viewport and the scissor come back.
    void BlitToRect(GfxDevice& device, int sourceWidth, int sourceHeight, TextureID texture, int sourceX, int sourceY,
                    int width, int height, const RectInt& destination);
    void Release();

    GLuint GetProgram() const { return m_Program; }
    GLuint GetVertexBuffer() const { return m_VertexBuffer; }
    GLuint GetIndexBuffer() const { return m_IndexBuffer; }

    // The sources Prepare compiles at a context level.
    static void BuildSources(int level, int variant, bool convertToSRGB, core::string& vertex, core::string& fragment);

    // The triangle: clip-space x, y and texture u, v per vertex.
    static const float kVertices[12];
    static const uint16_t kIndices[3];

private:
    GLuint m_Program = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLint m_TextureLocation = -1;
    GLint m_RectLocation = -1;
    DeviceDepthState* m_DepthState = nullptr;
    DeviceStencilState* m_StencilState = nullptr;
    DeviceBlendState* m_BlendState = nullptr;
    DeviceRasterState* m_RasterState = nullptr;
    bool m_ReportedMissingTexture = false;
};
