/*
 * Builds a textured rectangle in the device's dynamic vertex buffer and draws it once for each
 * requested material pass. DrawGUITexture does the work, and the other two draw functions only
 * fill in its defaults. It snaps the rectangle, writes either one quad or a 4 by 4 vertex grid,
 * releases the chunk, then sets the material's properties and draws. The built-in material and the
 * pixel scale are shared by all calls; the scale reaches the shader as a property and does not
 * change the vertices.
 */
#include "Runtime/Camera/GUITexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Position, colour and first texture coordinate.
// The engine registers a static format of these channels already.
constexpr uint32_t kGUITextureChannels = 13;

// The vertex data is written straight into the buffer in this layout, so its order and its 24
// bytes (12 + 4 + 8) must agree with the channels above.
struct GUITextureVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24);

// Two triangles that share the diagonal from vertex 1 to vertex 2 and wind the same way; the grid
// cells below repeat this pattern.
const uint16_t kQuadIndices[6] = {0, 2, 1, 1, 2, 3};

PPtr<Material> s_GUITextureMaterial;
float s_GUIPixelScale = 1.0f;

FastPropertyName PropertyName(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property;
}

struct GUITextureProperties
{
    FastPropertyName mainTex = PropertyName("_MainTex");
    FastPropertyName mainTexST = PropertyName("_MainTex_ST");
    FastPropertyName mainTexTexelSize = PropertyName("_MainTex_TexelSize");
    FastPropertyName mainTexHDR = PropertyName("_MainTex_HDR");
    FastPropertyName rect = PropertyName("_Rect");
    FastPropertyName borderWidth = PropertyName("_BorderWidth");
    FastPropertyName cornerRadius = PropertyName("_CornerRadius");
    FastPropertyName pixelScale = PropertyName("_PixelScale");
};

const GUITextureProperties& Properties()
{
    // Built on the first draw rather than during static initialisation, then reused.
    static const GUITextureProperties properties;
    return properties;
}

void InitGUITextureMaterials()
{
    // Called on every draw: once the material exists this returns at once, and while the shader
    // cannot be found the pointer stays empty and the next draw tries again.
    if (s_GUITextureMaterial.Resolve() != nullptr)
        return;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string("Hidden/Internal-GUITexture")) : nullptr;
    if (shader != nullptr)
        s_GUITextureMaterial = PPtr<Material>(Material::CreateMaterial(*shader, Material::kEngineMaterialHideFlags));
}

// A texture stored padded to power-of-two sizes shows only its data part.
Vector2f MainTextureScale(Texture& texture)
{
    Texture2D* texture2D = dynamic_cast<Texture2D*>(&texture);
    if (texture2D == nullptr || texture2D->IsPowerOfTwo() || texture2D->IsNPOTSupported() ||
        texture.GetLightmapFormat() == 6)
        return Vector2f(1.0f, 1.0f);
    // The texture limit counts only for textures with mips. A negative limit is raised to 0
    // because shifting by a negative amount is undefined.
    const int shift = texture.HasMipMap() ? std::max(Texture::GetMasterTextureLimit(), 0) : 0;
    const float storedWidth = float(texture.GetGPUWidth() >> shift);
    const float storedHeight = float(texture.GetGPUHeight() >> shift);
    const float dataWidth = float(texture.GetDataWidth() >> shift);
    const float dataHeight = float(texture.GetDataHeight() >> shift);
    // With 100 texels of data stored in 128, the scale is 0.78125; at a shift of 3 it is 12 / 16 =
    // 0.75, as both sizes are cut to whole texels. A stored size shifted down to 0 gives 1 instead
    // of a division by zero.
    return Vector2f(storedWidth < 1.0f ? 1.0f : dataWidth / storedWidth,
                    storedHeight < 1.0f ? 1.0f : dataHeight / storedHeight);
}

void SetGUITextureProperties(Material& material, Texture& texture)
{
    const GUITextureProperties& names = Properties();
    material.SetTexture(names.mainTex, &texture);
    // A material without this property gets no scale and offset.
    if (!material.HasProperty(names.mainTex))
        return;
    material.SetTextureScaleAndOffset(names.mainTex, MainTextureScale(texture), Vector2f(0.0f, 0.0f));
}

void SetRoundedRectProperties(Material& material, const Rectf& screenRect, float borderWidth, float cornerRadius)
{
    const GUITextureProperties& names = Properties();
    material.SetVector(names.rect, Vector4f(screenRect.x, screenRect.y, screenRect.width, screenRect.height));
    material.SetFloat(names.borderWidth, std::max(borderWidth, 0.0f));
    // Truncated as a float: a huge or NaN radius converts to no integer.
    const float radius = std::min({std::floor(screenRect.width / 2.0f + 0.5f),
                                   std::floor(screenRect.height / 2.0f + 0.5f), std::trunc(cornerRadius)});
    // The radius is at most half of the shorter side, rounded half up: a 101 by 40 rectangle with
    // radius 30.7 gives min(51, 20, 30) = 20.
    material.SetFloat(names.cornerRadius, radius);
    material.SetFloat(names.pixelScale, s_GUIPixelScale);
}
} // namespace

Vector2f GUISnapPoint(const Vector2f& point)
{
    return Vector2f(std::floor(point.x + 0.5f), std::floor(point.y + 0.5f));
}

Rectf GUISnapRect(const Rectf& rect)
{
    const float x0 = std::floor(rect.x + 0.5f);
    const float y0 = std::floor(rect.y + 0.5f);
    // The far edge is rounded by itself: x 10.4 and width 20.2 give edges 10 and 31, so the width
    // becomes 21, and a neighbour starting at 30.6 also starts at 31.
    const float x1 = std::floor(rect.x + rect.width + 0.5f);
    const float y1 = std::floor(rect.y + rect.height + 0.5f);
    return Rectf(x0, y0, x1 - x0, y1 - y0);
}

void SetGUIPixelScale(float scale)
{
    // Read when a draw sets its material properties, so a new value counts from the next
    // DrawGUITexture call.
    s_GUIPixelScale = scale;
}

float GetGUIPixelScale()
{
    return s_GUIPixelScale;
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, ColorRGBA32 color, float borderScale, float borderWidth,
                    float cornerRadius, Material* material, int pass)
{
    InitGUITextureMaterials();
    if (texture == nullptr)
    {
        LogReport(kLogModeError, "DrawGUITexture: texture is null");
        return;
    }
    GfxDevice* device = GetGfxDevice();
    DynamicVBO* vbo = device != nullptr ? device->GetDynamicVBO() : nullptr;
    if (vbo == nullptr)
        return;

    const Vector2f texel = texture->GetTexelSize();
    const float uScale = texel.x * float(texture->GetDataWidth());
    const float vScale = texel.y * float(texture->GetDataHeight());
    const Rectf r = GUISnapRect(screenRect);
    const float left = r.x, right = r.x + r.width, yMin = r.y, yMax = r.y + r.height;
    const float uLeft = uScale * sourceRect.x, uRight = uScale * (sourceRect.x + sourceRect.width);
    // v runs against y: the yMax edge gets vLow and the yMin edge vHigh. The top border is
    // measured from yMin and the bottom border from yMax.
    const float vLow = vScale * sourceRect.y, vHigh = vScale * (sourceRect.y + sourceRect.height);
    const uint32_t packed = color.GetUInt32();

    DynamicVBOChunkHandle chunk;
    uint32_t vertexCount = 0, indexCount = 0;
    if (leftBorder == 0 && rightBorder == 0 && topBorder == 0 && bottomBorder == 0)
    {
        vertexCount = 4;
        indexCount = 6;
        // If no chunk can be had, nothing has been written or changed in the material, so
        // returning is enough.
        if (!vbo->GetChunk(sizeof(GUITextureVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
            return;
        GUITextureVertex* v = static_cast<GUITextureVertex*>(chunk.vertexPtr);
        v[0] = {left, yMax, 0.0f, packed, uLeft, vLow};
        v[1] = {right, yMax, 0.0f, packed, uRight, vLow};
        v[2] = {left, yMin, 0.0f, packed, uLeft, vHigh};
        v[3] = {right, yMin, 0.0f, packed, uRight, vHigh};
        std::memcpy(chunk.indexPtr, kQuadIndices, sizeof(kQuadIndices));
    }
    else
    {
        vertexCount = 16;
        // Nine cells of two triangles need 9 * 6 = 54 indices; neighbouring cells share the 16
        // vertices. One border other than zero is enough to come here.
        indexCount = 54;
        if (!vbo->GetChunk(sizeof(GUITextureVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
            return;
        const Vector2f p = GUISnapPoint(Vector2f(left + float(leftBorder), yMax - float(bottomBorder)));
        const Vector2f q = GUISnapPoint(Vector2f(right - float(rightBorder), yMin + float(topBorder)));
        // Outer columns keep their border width on screen and the middle one takes the rest: edges
        // 10 and 110 with borders 8 and 12 give 10, 18, 98, 110.
        const float xs[4] = {left, p.x, q.x, right};
        // borderScale changes only how much texture a border shows, not its screen size: a border
        // of 8 at texel size 1/64 and scale 2 covers 8 * 2 / 64 = 0.25 in u.
        const float us[4] = {uLeft, uLeft + float(leftBorder) * texel.x * borderScale,
                             uRight - float(rightBorder) * texel.x * borderScale, uRight};
        const float ys[4] = {yMax, p.y, q.y, yMin};
        const float vs[4] = {vLow, vLow + float(bottomBorder) * texel.y * borderScale,
                             vHigh - float(topBorder) * texel.y * borderScale, vHigh};
        GUITextureVertex* v = static_cast<GUITextureVertex*>(chunk.vertexPtr);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                v[4 * row + column] = {xs[column], ys[row], 0.0f, packed, us[column], vs[row]};
        uint16_t* index = static_cast<uint16_t*>(chunk.indexPtr);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                // Vertices lie row by row, four to a row, starting at yMax. The middle cell has a
                // = 5 and below = 9, which gives 5, 9, 6 and 6, 9, 10.
                const uint16_t a = uint16_t(4 * row + column), below = uint16_t(4 * (row + 1) + column);
                const uint16_t cell[6] = {a, below, uint16_t(a + 1), uint16_t(a + 1), below, uint16_t(below + 1)};
                std::memcpy(index, cell, sizeof(cell));
                index += 6;
            }
    }
    // All vertices and indices must be written by now. The draws below use the released chunk, and
    // the early returns that follow leave none held.
    vbo->ReleaseChunk(chunk, vertexCount, indexCount);

    Material* drawn = material != nullptr ? material : s_GUITextureMaterial.Resolve();
    if (drawn == nullptr)
        return;
    // The material's data and shader have to be in place before properties are set and passes
    // counted.
    if (drawn->GetSharedMaterialData() == nullptr || drawn->GetShader() == nullptr)
        drawn->BuildProperties();
    // Must come before the setters, so that the values go into this material's own data and not
    // into data it shares. A caller's material keeps these values after the draw.
    drawn->UnshareMaterialData();
    SetGUITextureProperties(*drawn, *texture);
    SetRoundedRectProperties(*drawn, screenRect, borderWidth, cornerRadius);

    const int passCount = drawn->GetPassCount();
    // An index past the end is only logged here; the loop then matches no pass and nothing is
    // drawn. With 2 passes, pass 2 is already out of range.
    if (pass >= passCount)
        LogReportFormat(kLogModeError, 0, "Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d",
                        pass, drawn->GetName(), passCount);
    const StaticVertexFormat* staticFormat = StaticVertexFormat::Find(kGUITextureChannels);
    VertexFormat* format = staticFormat != nullptr ? staticFormat->GetVertexFormat() : nullptr;
    if (format == nullptr)
        return;
    // The passes of subshader 0, counted by the active one.
    for (int i = 0; i < passCount; ++i)
    {
        // Any negative pass selects them all; otherwise just the pass with that index goes on.
        if (pass >= 0 && pass != i)
            continue;
        // Each pass has to be set before its draw, because the channels it returns choose the
        // vertex declaration. A result of -1 skips this pass but not the ones after it.
        const int32_t channels = drawn->SetPass(i, GetGlobalShaderPassContext(), 0);
        if (channels == -1)
            continue;
        vbo->DrawChunk(chunk, uint32_t(channels), format->GetAvailableChannels(),
                       format->GetVertexDeclaration(uint32_t(channels), nullptr, false), nullptr, 0);
    }
}

void DrawGUITextureFullRect(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int pass)
{
    // With no borders the quad path is taken, so the border scale of 1 has no effect.
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, color, 1.0f, 0.0f, 0.0f, material,
                   pass);
}

void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder,
                               int topBorder, int bottomBorder, ColorRGBA32 color, Material* material,
                               float borderScale, int pass)
{
    // Borders that are all zero give the same plain quad as the full-rectangle call.
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder, bottomBorder,
                   color, borderScale, 0.0f, 0.0f, material, pass);
}
