/*
 * Checks where a font's texture comes from: its own texture if set, else the _MainTex of its
 * default material, else nothing.
 */
#include "Runtime/Text/Font.h"
#include "tests/Runtime/Shaders/MaterialTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using materialtest::MaterialTest;

class FontMaterialTest : public MaterialTest
{
};

TEST_F(FontMaterialTest, FontTextureFallsBackToTheDefaultMaterialsMainTexture)
{
    auto& font = Make<TextRendering::Font>();
    EXPECT_EQ(nullptr, font.GetTexture().Resolve());

    Material& material = Make<Material>();
    material.SetShader(&LitShaderObject());
    Texture2D& mainTexture = MakeTexture();
    material.SetTexture(materialtest::Name("_MainTex"), &mainTexture);
    font.SetDefaultMaterial(PPtr<Material>(&material));
    EXPECT_EQ(&mainTexture, font.GetTexture().Resolve());

    // The default material stays in place, so the font's own texture has to win over it, not just
    // fill a gap.
    Texture2D& own = MakeTexture();
    font.SetTexture(PPtr<Texture>(&own));
    EXPECT_EQ(&own, font.GetTexture().Resolve()) << "the font's own texture comes first";
}
} // namespace
