#pragma once

#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/PPtr.h"

#include <cstdint>
#include <utility>

class Material;

namespace TextRendering
{
class Font;
class TextMeshGenerator;
} // namespace TextRendering

namespace TextRenderingPrivate
{
// A text drawn in screen space by the GUI layers: its game object's position
// is read as viewport coordinates, the layout comes from the text mesh
// generator, drawn with the font's material (or its own).
class GUIText : public GUIElement
{
    CORVA_DECLARE_OBJECT_CLASS(TextRenderingPrivate_GUIText, GUIElement)

public:
    GUIText(MemLabel label, ObjectCreationMode mode);
    ~GUIText() override;

    void Reset() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    void RenderGUIElement(const RectInt& viewport, ShaderPassContext& context) override;
    // Placed on the screen, whatever the camera's rectangle.
    Rectf GetScreenRect(const Rectf& cameraScreenRect) override;

    // The font (none: the built-in "Arial.ttf") and the material (none: the
    // font's default material); both none when the built-in font or its
    // material cannot be loaded.
    std::pair<TextRendering::Font*, Material*> GetFontAndMaterial();
    Material* GetMaterial() { return GetFontAndMaterial().second; }
    void SetMaterial(Material* material);

    const core::string& GetText() const { return m_Text; }
    void SetText(const core::string& text) { m_Text = text; }
    int16_t GetAlignment() const { return m_Alignment; }
    void SetAlignment(int16_t alignment) { m_Alignment = alignment; }
    int16_t GetAnchor() const { return m_Anchor; }
    void SetAnchor(int16_t anchor) { m_Anchor = anchor; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size) { m_TabSize = size; }
    bool GetPixelCorrect() const { return m_PixelCorrect; }
    void SetPixelCorrect(bool pixelCorrect) { m_PixelCorrect = pixelCorrect; }
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool richText) { m_RichText = richText; }
    const Vector2f& GetPixelOffset() const { return m_PixelOffset; }
    void SetPixelOffset(const Vector2f& offset) { m_PixelOffset = offset; }
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    int32_t GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int32_t style) { m_FontStyle = style; }
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }
    PPtr<TextRendering::Font> GetFont() const { return m_Font; }
    void SetFont(PPtr<TextRendering::Font> font) { m_Font = font; }
    PPtr<Material> GetMaterialReference() const { return m_Material; }

private:
    // The generator of the text with this font, and its anchor offset in the
    // rectangle (0, 0, -width, 2 height). Use it before any other request.
    TextRendering::TextMeshGenerator* Generate(TextRendering::Font& font, Vector2f& offset) const;

    core::string m_Text;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
    Vector2f m_PixelOffset;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    PPtr<TextRendering::Font> m_Font;
    PPtr<Material> m_Material;
};

template <class TransferFunction> void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
}
} // namespace TextRenderingPrivate
