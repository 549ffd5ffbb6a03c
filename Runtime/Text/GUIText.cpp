/*
 * Draws a string over the screen and computes the screen rectangle it covers. Both paths first
 * settle the font and material, then ask the shared text mesh generator for the layout, and place
 * it from the transform's position, read as a fraction of the width and height. The pixel-correct
 * flag selects between placement on whole pixels and placement in a unit square, where the
 * transform's scale counts too. The generator is borrowed, so its mesh and rectangle are used up
 * before another layout is requested.
 */
#include "Runtime/Text/GUIText.h"

#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <cmath>

namespace TextRenderingPrivate
{
CORVA_IMPLEMENT_OBJECT_CLASS(GUIText);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(GUIText)

namespace
{
// Position, colour and first texture coordinate.
StaticVertexFormat s_TextVertexFormat(13);

// Held once found, so later lookups skip the resource table.
PPtr<TextRendering::Font> s_BuiltinFont;

// The whole mesh, every submesh, with the text vertex format's channels.
void DrawTextMesh(GfxDevice& device, Mesh& mesh)
{
    const uint32_t channels = s_TextVertexFormat.GetChannelMask();
    MeshDrawBuffers buffers;
    // Without usable buffers nothing is drawn. Otherwise the submesh ranges are gathered so that a
    // single device call covers them all.
    if (!mesh.GetMeshBuffers(buffers, channels, nullptr, false))
        return;
    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
        ranges.push_back(mesh.GetSubMeshDrawRange(subMesh, false));
    if (ranges.empty())
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.streams.GetStreams(), buffers.streams.GetCount(), ranges.data(),
                       int(ranges.size()), buffers.declaration, channels);
}
} // namespace

GUIText::GUIText(MemLabel label, ObjectCreationMode mode) : GUIElement(label, mode) {}

GUIText::~GUIText() {}

// Only the layout fields return to their defaults; text, font, material, colour, size, style and
// the rich text flag keep their values.
void GUIText::Reset()
{
    Super::Reset();
    m_Alignment = 0;
    m_Anchor = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f();
    m_PixelCorrect = true;
}

// The object's own font is enough if it or the object supplies a material, and then the built-in
// font is never loaded. Otherwise each missing half is filled separately: a material without a
// font gets the built-in font, and a font without any material gets the built-in font's material.
std::pair<TextRendering::Font*, Material*> GUIText::GetFontAndMaterial()
{
    TextRendering::Font* font = m_Font.Resolve();
    Material* material = m_Material.Resolve();
    if (font != nullptr && material == nullptr)
        material = font->GetDefaultMaterial().Resolve();
    if (font != nullptr && material != nullptr)
        return {font, material};

    // The cached reference is resolved on every use, so if the font is gone the lookup below
    // simply runs again.
    TextRendering::Font* builtin = s_BuiltinFont.Resolve();
    if (builtin == nullptr)
    {
        builtin = TextRendering::GetBuiltinDefaultFont();
        if (builtin == nullptr)
        {
            LogReport(kLogModeLog, "Couldn't load default font!");
            return {nullptr, nullptr};
        }
        s_BuiltinFont = PPtr<TextRendering::Font>(builtin);
    }
    Material* builtinMaterial = builtin->GetDefaultMaterial().Resolve();
    if (builtinMaterial == nullptr)
    {
        LogReport(kLogModeLog, "Couldn't load default font material!");
        return {nullptr, nullptr};
    }
    return {font != nullptr ? font : builtin, material != nullptr ? material : builtinMaterial};
}

void GUIText::SetMaterial(Material* material)
{
    m_Material = PPtr<Material>(material);
}

// Rendering and measuring share this request, so both work from the same layout settings. A new
// layout property belongs here rather than in either caller.
TextRendering::TextMeshGenerator* GUIText::Generate(TextRendering::Font& font, Vector2f& offset) const
{
    const UTF16String text(m_Text.c_str(), kMemUTF16String);
    TextRendering::TextMeshGenerator* generator =
        TextRendering::TextMeshGenerator::Get(text, &font, m_Anchor, m_Alignment, m_RichText, m_PixelCorrect, m_Color,
                                              m_FontSize, 0.0f, m_TabSize, m_LineSpacing, 1.0f, m_FontStyle);
    const Rectf& rect = generator->GetRect();
    // For a text 100 wide and 20 high the anchor is looked up in the rectangle (0, 0, -100, 40).
    offset = generator->GetTextOffset(Rectf(0.0f, 0.0f, -rect.width, 2.0f * rect.height));
    return generator;
}

void GUIText::RenderGUIElement(const RectInt& viewport, ShaderPassContext& context)
{
    if (m_Text.empty())
        return;
    const auto [font, material] = GetFontAndMaterial();
    if (font == nullptr || material == nullptr)
        return;
    Vector2f offset;
    TextRendering::TextMeshGenerator* generator = Generate(*font, offset);
    Mesh* mesh = generator->GetMesh();
    if (mesh == nullptr || mesh->GetVertexCount() == 0)
        return;
    GfxDevice* device = GetGfxDevice();
    Transform* transform = GetTransformPtr();
    if (device == nullptr || transform == nullptr)
        return;

    // Has to be constructed before the matrices are changed below, and needs a name so that it
    // lives until the last pass is drawn.
    const DeviceMVPMatricesState saved;
    const float width = generator->GetRect().width;
    // Alignment 1 shifts by half the width and 2 by the full width. In pixel-correct mode the half
    // is rounded to keep glyphs on whole pixels: a width of 101 shifts by 51 instead of 50.5.
    if (m_Alignment == 1)
        offset.x += m_PixelCorrect ? std::floor(width / 2.0f + 0.5f) : width / 2.0f;
    else if (m_Alignment == 2)
        offset.x += width;

    const Vector3f position = transform->GetPosition();
    Matrix4x4f matrix;
    if (!m_PixelCorrect)
    {
        Matrix4x4f projection;
        // The projection spans 0 to 1 on both axes, so the transform's position can be used
        // directly as a fraction of the viewport.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device->SetProjectionMatrix(projection);
        const Vector3f scale = transform->GetWorldScaleLossy();
        const float k = font->GetImpl().m_PixelScale;
        // With a scale of 1 and a pixel scale of 0.1, sx is 0.005 and sy is -0.005. An offset of
        // (10, 4) then moves the text by 0.05 to the right and 0.02 up. GetScreenRect repeats
        // these factors and must change with them.
        const float sx = scale.x * k * 0.05f, sy = scale.y * k * -0.05f;
        matrix.SetTranslate(Vector3f(position.x + offset.x * sx, position.y - offset.y * sy, 0.0f));
        matrix.Scale(Vector3f(sx, sy, 1.0f));
    }
    else
    {
        LoadPixelMatrix(Rectf(0.0f, 0.0f, float(viewport.width), float(viewport.height)), *device, true);
        // Adding 0.5 before floor rounds to the nearest pixel: the middle of a viewport 1001 wide
        // is 500.5, which becomes 501.
        const float px = std::floor(position.x * float(viewport.width) + m_PixelOffset.x + 0.5f);
        const float py = std::floor(position.y * float(viewport.height) + m_PixelOffset.y + 0.5f);
        matrix.SetTranslate(Vector3f(px, py, 0.0f));
        matrix.Scale(Vector3f(1.0f, -1.0f, 1.0f));
        // The offset's y is negated because the scale before it turns the y axis over;
        // GetScreenRect adds the same offset with its own sign.
        matrix.Translate(Vector3f(offset.x, -offset.y, 0.0f));
    }
    device->SetViewMatrix(matrix);

    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    // Each pass that can be set draws the whole mesh again; a pass for which SetPass gives -1 is
    // skipped.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        if (material->SetPass(pass, context, subShader) != -1)
            DrawTextMesh(*device, *mesh);
}

// Measures against the screen's size, not a viewport. An empty text, or a missing font or
// transform, gives an empty rectangle.
Rectf GUIText::GetScreenRect(const Rectf& /*cameraScreenRect*/)
{
    if (m_Text.empty())
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    TextRendering::Font* font = GetFontAndMaterial().first;
    Transform* transform = GetTransformPtr();
    if (font == nullptr || transform == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Vector2f offset;
    const TextRendering::TextMeshGenerator* generator = Generate(*font, offset);
    const float w = generator->GetRect().width, h = generator->GetRect().height;
    const Vector3f position = transform->GetPosition();
    const ScreenManager& screen = GetScreenManager();
    const float sw = float(screen.GetWidth()), sh = float(screen.GetHeight());

    float x, y, width, v;
    if (m_PixelCorrect)
    {
        x = offset.x + std::floor(sw * position.x + m_PixelOffset.x + 0.5f);
        y = offset.y + std::floor(sh * position.y + m_PixelOffset.y + 0.5f);
        width = w;
        // The height is kept signed for now: negative means that the text extends downward from y.
        v = -h;
    }
    else
    {
        const Vector3f scale = transform->GetWorldScaleLossy();
        const float k = font->GetImpl().m_PixelScale;
        const float sx = scale.x * k * 0.05f, sy = scale.y * k * -0.05f;
        // The offset is first scaled to a fraction of the screen, then everything to pixels:
        // position 0.5, offset 10 and sx 0.005 on a screen 800 wide give 440.
        x = (offset.x * sx + position.x) * sw;
        y = (position.y - offset.y * sy) * sh;
        width = w * sx * sw;
        v = h * sy * sh;
    }
    // A rectangle needs a positive height, so a downward extent moves the origin instead: y = 300
    // with v = -20 becomes y = 280 with height 20.
    return v < 0.0f ? Rectf(x, y + v, width, -v) : Rectf(x, y, width, v);
}
} // namespace TextRenderingPrivate
