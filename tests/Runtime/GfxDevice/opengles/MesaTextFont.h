#pragma once

// Liberation Sans as a dynamic font, set up as the built-in font is: its
// texture and its default material on the data builder's text shader.

#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/Runtime/Text/FontTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace glestest
{
// Kept with the objects; the font class's initialisation must have run.
inline TextRendering::Font& MakeLiberationFont(SceneObjects& objects, int32_t size = 16)
{
    TextRendering::Font& font = objects.Make<TextRendering::Font>();
    font.SetName("Liberation");
    TextRendering::FontImpl& impl = font.GetImpl();
    impl.m_ConvertCase = TextRendering::kDynamicFont;
    font.SetFontSize(size);
    const std::vector<uint8_t> bytes = ReadFontFile(kLiberationSansPath);
    EXPECT_FALSE(bytes.empty()) << "fonts-liberation2 is installed";
    impl.m_FontData.assign(reinterpret_cast<const char*>(bytes.data()),
                           reinterpret_cast<const char*>(bytes.data() + bytes.size()));
    impl.m_FontNames.assign(1, core::string("Arial"));
    Texture2D& texture = objects.Make<Texture2D>();
    font.SetTexture(PPtr<Texture>(&texture));
    font.AfterLoad(0);
    // Set up by the font as its Alpha8 texture first.
    Material& material = objects.Make<Material>();
    if (Shader* shader = LoadBuiltinShader(objects, "GUI/Text Shader"))
        material.SetShader(shader);
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    material.SetTexture(mainTexture, &texture);
    font.SetDefaultMaterial(PPtr<Material>(&material));
    return font;
}
} // namespace glestest
