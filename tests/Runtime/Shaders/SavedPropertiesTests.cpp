#include "Runtime/Shaders/SavedProperties.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// A shader's defaults as the shader loader makes them: a colour, a float
// marked as gamma value, a plain float, a vector, a texture with an "_ST" of
// its own and a matrix.
void BuildDefaults(ShaderPropertySheet& defaults)
{
    defaults.SetVector(Name("_Color"), Vector4f(1, 1, 1, 1), ShaderPropertySheet::kSetColor);
    defaults.SetFloat(Name("_GammaFloat"), 0.5f, ShaderPropertySheet::kSetColor);
    defaults.SetFloat(Name("_Glossiness"), 0.25f);
    defaults.SetVector(Name("_Wind"), Vector4f(1, 2, 3, 4));
    defaults.AddTextureProperty(TexturePropertyNames(Name("_MainTex")));
    defaults.SetTextureScaleOffset(TexturePropertyNames(Name("_DetailTex")), Vector2f(2, 3), Vector2f(0.5f, 0));
    defaults.SetMatrix(Name("_Matrix"), Matrix4x4f());
}

class SavedPropertiesTest : public TextureTest
{
protected:
    Vector4f Vector(const ShaderPropertySheet& s, const char* text)
    {
        const int index = s.FindProperty(Name(text), kShaderParamVector);
        EXPECT_GE(index, 0) << text;
        return index >= 0 ? s.GetVector(index) : Vector4f();
    }
    Vector4f RawVector(const ShaderPropertySheet& s, const char* text)
    {
        Vector4f v;
        std::memcpy(&v, s.GetValueData() + s.GetVectorPropertyOffset(Name(text)), 16);
        return v;
    }

    ShaderPropertySheet defaults{kMemShader};
    CorvaPropertySheet saved;
};

TEST_F(SavedPropertiesTest, ApplyWritesMatchingEntriesOnly)
{
    SetColorSpace(1);
    BuildDefaults(defaults);
    TestTexture* texture = MakeTexture(16, 8);
    saved.m_Floats[Name("_Glossiness")] = 0.75f;
    saved.m_Floats[Name("_GammaFloat")] = 0.5f;
    saved.m_Floats[Name("_NotInShader")] = 3.0f;
    // A float entry under a vector's name has another kind: ignored.
    saved.m_Floats[Name("_Wind")] = 9.0f;
    saved.m_Colors[Name("_Color")] = ColorRGBAf{0.5f, 0.5f, 0.5f, 1.0f};
    saved.m_Colors[Name("_Glossiness")] = ColorRGBAf{9, 9, 9, 9};
    CorvaTexEnv texEnv;
    texEnv.m_Scale = Vector2f(4, 4);
    texEnv.m_Offset = Vector2f(0.25f, 0);
    texEnv.m_Texture = PPtr<Texture>(texture);
    saved.m_TexEnvs[Name("_MainTex")] = texEnv;
    // A texture that no longer resolves counts as none.
    CorvaTexEnv lost;
    lost.m_Texture = PPtr<Texture>(123456789);
    saved.m_TexEnvs[Name("_DetailTex")] = lost;

    ShaderPropertySheet sheet(kMemShader, defaults);
    ApplySavedProperties(saved, sheet);

    EXPECT_FLOAT_EQ(0.75f, sheet.GetFloat(sheet.FindProperty(Name("_Glossiness"), kShaderParamFloat)));
    // The shader marked it as a gamma value: stored linear, read back as saved.
    float raw;
    std::memcpy(&raw, sheet.GetValueData() + sheet.GetFloatPropertyOffset(Name("_GammaFloat")), 4);
    EXPECT_NEAR(0.21404114f, raw, 1e-6f);
    const Vector4f color = RawVector(sheet, "_Color");
    EXPECT_NEAR(0.21404114f, color.x, 1e-6f);
    EXPECT_NEAR(0.21404114f, color.z, 1e-6f);
    EXPECT_EQ(1.0f, color.w);
    EXPECT_FALSE(sheet.HasProperty(Name("_NotInShader")));
    EXPECT_EQ(Vector4f(1, 2, 3, 4).x, Vector(sheet, "_Wind").x);

    const ShaderTextureValue mainTex = sheet.GetTextureValue(sheet.FindProperty(Name("_MainTex"), kShaderParamTexture));
    EXPECT_EQ(texture->GetTextureID().m_ID, mainTex.texEnv.textureID);
    const Vector4f st = Vector(sheet, "_MainTex_ST");
    EXPECT_EQ(4.0f, st.x);
    EXPECT_EQ(0.25f, st.z);
    EXPECT_EQ(16.0f, Vector(sheet, "_MainTex_TexelSize").z);
    EXPECT_EQ(0u, sheet.GetTextureValue(sheet.FindProperty(Name("_DetailTex"), kShaderParamTexture)).texEnv.textureID);
    EXPECT_EQ(1.0f, Vector(sheet, "_DetailTex_ST").x);
    // Unused entries stay saved.
    EXPECT_EQ(1u, saved.m_Floats.count(Name("_NotInShader")));
}

TEST_F(SavedPropertiesTest, AddMissingTakesTheDefaultsBackInGammaSpace)
{
    SetColorSpace(1);
    defaults.SetVector(Name("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 1), ShaderPropertySheet::kSetColor);
    BuildDefaults(defaults);
    saved.m_Floats[Name("_Glossiness")] = 0.9f;

    EXPECT_TRUE(AddMissingSavedProperties(saved, defaults));
    // Existing entries are kept.
    EXPECT_EQ(0.9f, saved.m_Floats[Name("_Glossiness")]);
    EXPECT_NEAR(0.5f, saved.m_Floats[Name("_GammaFloat")], 1e-6f);
    // BuildDefaults set _Color to white after 0.5 grey; white comes back.
    EXPECT_NEAR(1.0f, saved.m_Colors[Name("_Color")].r, 1e-6f);
    EXPECT_EQ(4.0f, saved.m_Colors[Name("_Wind")].a);
    for (const char* auxiliary : {"_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR", "_DetailTex_ST"})
        EXPECT_EQ(0u, saved.m_Colors.count(Name(auxiliary))) << auxiliary;
    EXPECT_EQ(0u, saved.m_Colors.count(Name("_Matrix")));
    EXPECT_EQ(0u, saved.m_Floats.count(Name("_Matrix")));
    const CorvaTexEnv& detail = saved.m_TexEnvs[Name("_DetailTex")];
    EXPECT_EQ(2.0f, detail.m_Scale.x);
    EXPECT_EQ(3.0f, detail.m_Scale.y);
    EXPECT_EQ(0.5f, detail.m_Offset.x);
    EXPECT_EQ(0.0f, detail.m_Offset.y);
    EXPECT_EQ(0, detail.m_Texture.GetInstanceID());
    EXPECT_EQ(1.0f, saved.m_TexEnvs[Name("_MainTex")].m_Scale.x);

    // Nothing left to add.
    EXPECT_FALSE(AddMissingSavedProperties(saved, defaults));
}

TEST_F(SavedPropertiesTest, AGreyColourRoundTripsThroughTheSheet)
{
    SetColorSpace(1);
    defaults.SetVector(Name("_Grey"), Vector4f(1, 1, 1, 1), ShaderPropertySheet::kSetColor);
    saved.m_Colors[Name("_Grey")] = ColorRGBAf{0.5f, 0.5f, 0.5f, 1.0f};
    ShaderPropertySheet sheet(kMemShader, defaults);
    ApplySavedProperties(saved, sheet);
    EXPECT_NEAR(0.21404114f, RawVector(sheet, "_Grey").x, 1e-6f);

    CorvaPropertySheet fresh;
    EXPECT_TRUE(AddMissingSavedProperties(fresh, sheet));
    EXPECT_NEAR(0.5f, fresh.m_Colors[Name("_Grey")].r, 1e-6f);
    EXPECT_EQ(1.0f, fresh.m_Colors[Name("_Grey")].a);
}

TEST_F(SavedPropertiesTest, MergeAddsOnlyWhatTheDestinationLacks)
{
    CorvaPropertySheet source;
    source.m_Floats[Name("_A")] = 1.0f;
    source.m_Floats[Name("_B")] = 2.0f;
    source.m_Colors[Name("_C")] = ColorRGBAf{1, 2, 3, 4};
    CorvaTexEnv texEnv;
    texEnv.m_Scale = Vector2f(5, 5);
    source.m_TexEnvs[Name("_T")] = texEnv;
    saved.m_Floats[Name("_A")] = 10.0f;
    saved.m_Colors[Name("_C")] = ColorRGBAf{0, 0, 0, 0};

    MergeSavedProperties(saved, source);
    EXPECT_EQ(10.0f, saved.m_Floats[Name("_A")]);
    EXPECT_EQ(2.0f, saved.m_Floats[Name("_B")]);
    EXPECT_EQ(0.0f, saved.m_Colors[Name("_C")].a);
    EXPECT_EQ(5.0f, saved.m_TexEnvs[Name("_T")].m_Scale.x);
    EXPECT_EQ(2u, saved.m_Floats.size());
}

TEST_F(SavedPropertiesTest, WritingOrderIsTheNamesTextOrder)
{
    // Registered in the opposite order of their text.
    const char* names[] = {"_ZzSavedOrder", "_MmSavedOrder", "_AaSavedOrder", "_Shininess", "_Cutoff"};
    for (int i = 0; i < 5; ++i)
    {
        saved.m_Floats[Name(names[i])] = float(i);
        saved.m_Colors[Name(names[i])] = ColorRGBAf{float(i), 0, 0, 1};
        CorvaTexEnv texEnv;
        texEnv.m_Offset = Vector2f(float(i), 0);
        saved.m_TexEnvs[Name(names[i])] = texEnv;
    }
    const char* expected[] = {"_AaSavedOrder", "_Cutoff", "_MmSavedOrder", "_Shininess", "_ZzSavedOrder"};
    auto text = [](int32_t id)
    {
        FastPropertyName name;
        name.index = id;
        return std::string(name.GetName());
    };

    dynamic_array<SavedFloatRecord> floats;
    SortSavedFloats(saved, floats);
    dynamic_array<SavedColorRecord> colors;
    SortSavedColors(saved, colors);
    dynamic_array<SavedTexEnvRecord> texEnvs;
    SortSavedTexEnvs(saved, texEnvs);
    ASSERT_EQ(5u, floats.size());
    ASSERT_EQ(5u, colors.size());
    ASSERT_EQ(5u, texEnvs.size());
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i], text(floats[i].name));
        EXPECT_EQ(expected[i], text(colors[i].name));
        EXPECT_EQ(expected[i], text(texEnvs[i].name));
        EXPECT_EQ(saved.m_Floats[Name(expected[i])], floats[i].value);
        EXPECT_EQ(saved.m_Colors[Name(expected[i])].r, colors[i].r);
        EXPECT_EQ(saved.m_TexEnvs[Name(expected[i])].m_Offset.x, texEnvs[i].offsetX);
        EXPECT_EQ(1.0f, texEnvs[i].scaleX);
    }
}
} // namespace
