/*
 * Checks how saved material values and a shader's property sheet exchange data. Applying writes
 * saved floats, colours and texture entries into a copy of the shader's defaults; adding missing
 * entries goes the other way and fills the saved maps from a sheet; merging copies between two
 * saved sheets; sorting lists the entries for writing. The tests share a fixture with one sheet of
 * defaults and one empty saved sheet. Those that deal with gamma values set the colour space
 * before they fill a sheet, because marked values are converted as they are stored.
 */
#include "Runtime/Shaders/SavedProperties.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
FastPropertyName SavedName(const char* text)
{
    // Init turns the text into an identifier, so two calls with the same text give equal keys for
    // the saved maps.
    FastPropertyName name;
    name.Init(text);
    return name;
}

// A shader's defaults as the shader loader makes them: a colour, a float
// marked as gamma value, a plain float, a vector, a texture with an "_ST" of
// its own and a matrix.
void BuildDefaults(ShaderPropertySheet& defaults)
{
    // kSetColor marks a value as given in gamma space. In colour space 1 it is stored linear, so
    // 0.5 is held as about 0.214.
    defaults.SetVector(SavedName("_Color"), Vector4f(1, 1, 1, 1), ShaderPropertySheet::kSetColor);
    defaults.SetFloat(SavedName("_GammaFloat"), 0.5f, ShaderPropertySheet::kSetColor);
    defaults.SetFloat(SavedName("_Glossiness"), 0.25f);
    defaults.SetVector(SavedName("_Wind"), Vector4f(1, 2, 3, 4));
    defaults.AddTextureProperty(TexturePropertyNames(SavedName("_MainTex")));
    // This texture is never added by a call of its own: setting the scale and offset is enough to
    // give the defaults a "_DetailTex" entry that the tests can look up.
    defaults.SetTextureScaleOffset(TexturePropertyNames(SavedName("_DetailTex")), Vector2f(2, 3), Vector2f(0.5f, 0));
    defaults.SetMatrix(SavedName("_Matrix"), Matrix4x4f());
}

class SavedPropertiesTest : public TextureTest
{
protected:
    Vector4f Vector(const ShaderPropertySheet& s, const char* text)
    {
        // The lookup asks for the kind as well as the name. A missing property fails the
        // expectation but still returns a default vector, so the test goes on without reading at a
        // negative index.
        const int index = s.FindProperty(SavedName(text), kShaderParamVector);
        EXPECT_GE(index, 0) << text;
        return index >= 0 ? s.GetVector(index) : Vector4f();
    }
    Vector4f RawVector(const ShaderPropertySheet& s, const char* text)
    {
        Vector4f v;
        // Copies the 16 bytes of the four floats straight from the value buffer, which shows the
        // stored linear number without any conversion by a getter. The name must already be in the
        // sheet, as nothing here checks the offset.
        std::memcpy(&v, s.GetValueData() + s.GetVectorPropertyOffset(SavedName(text)), 16);
        return v;
    }

    ShaderPropertySheet defaults{kMemShader};
    CorvaPropertySheet saved;
};

// The saved maps hold matching names, a name the shader lacks and names saved under the wrong
// kind. Only an entry that agrees with the sheet in both name and kind may change it.
TEST_F(SavedPropertiesTest, ApplyWritesMatchingEntriesOnly)
{
    SetColorSpace(1);
    BuildDefaults(defaults);
    TestTexture* texture = MakeTexture(16, 8);
    saved.m_Floats[SavedName("_Glossiness")] = 0.75f;
    saved.m_Floats[SavedName("_GammaFloat")] = 0.5f;
    saved.m_Floats[SavedName("_NotInShader")] = 3.0f;
    // A float entry under a vector's name has another kind: ignored.
    saved.m_Floats[SavedName("_Wind")] = 9.0f;
    saved.m_Colors[SavedName("_Color")] = ColorRGBAf{0.5f, 0.5f, 0.5f, 1.0f};
    // The reverse mismatch, a colour under a float's name. The 0.75 from the float map has to
    // reach the sheet, not a 9 from here.
    saved.m_Colors[SavedName("_Glossiness")] = ColorRGBAf{9, 9, 9, 9};
    CorvaTexEnv texEnv;
    texEnv.m_Scale = Vector2f(4, 4);
    texEnv.m_Offset = Vector2f(0.25f, 0);
    texEnv.m_Texture = PPtr<Texture>(texture);
    saved.m_TexEnvs[SavedName("_MainTex")] = texEnv;
    // A texture that no longer resolves counts as none.
    CorvaTexEnv lost;
    lost.m_Texture = PPtr<Texture>(123456789);
    saved.m_TexEnvs[SavedName("_DetailTex")] = lost;

    // The sheet starts as a copy of the defaults, because applying fills properties that exist and
    // adds none for unknown names.
    ShaderPropertySheet sheet(kMemShader, defaults);
    ApplySavedProperties(saved, sheet);

    EXPECT_FLOAT_EQ(0.75f, sheet.GetFloat(sheet.FindProperty(SavedName("_Glossiness"), kShaderParamFloat)));
    // The shader marked it as a gamma value: stored linear, read back as saved.
    float raw;
    std::memcpy(&raw, sheet.GetValueData() + sheet.GetFloatPropertyOffset(SavedName("_GammaFloat")), 4);
    EXPECT_NEAR(0.21404114f, raw, 1e-6f);
    const Vector4f color = RawVector(sheet, "_Color");
    EXPECT_NEAR(0.21404114f, color.x, 1e-6f);
    EXPECT_NEAR(0.21404114f, color.z, 1e-6f);
    // Alpha is compared exactly: it has to come through as 1.
    EXPECT_EQ(1.0f, color.w);
    EXPECT_FALSE(sheet.HasProperty(SavedName("_NotInShader")));
    EXPECT_EQ(Vector4f(1, 2, 3, 4).x, Vector(sheet, "_Wind").x);

    const ShaderTextureValue mainTex =
        sheet.GetTextureValue(sheet.FindProperty(SavedName("_MainTex"), kShaderParamTexture));
    EXPECT_EQ(texture->GetTextureID().m_ID, mainTex.texEnv.textureID);
    // The scale fills x and y and the offset fills z and w, so the entry above gives (4, 4, 0.25,
    // 0).
    const Vector4f st = Vector(sheet, "_MainTex_ST");
    EXPECT_EQ(4.0f, st.x);
    EXPECT_EQ(0.25f, st.z);
    // The texture is 16 by 8 and z holds its width.
    EXPECT_EQ(16.0f, Vector(sheet, "_MainTex_TexelSize").z);
    EXPECT_EQ(0u,
              sheet.GetTextureValue(sheet.FindProperty(SavedName("_DetailTex"), kShaderParamTexture)).texEnv.textureID);
    // The entry still applies when its texture is lost: its default scale of 1 replaces the
    // shader's 2.
    EXPECT_EQ(1.0f, Vector(sheet, "_DetailTex_ST").x);
    // Unused entries stay saved.
    EXPECT_EQ(1u, saved.m_Floats.count(SavedName("_NotInShader")));
}

// The reverse direction: names the saved maps lack are taken from the sheet, and stored linear
// values are turned back to gamma space before they are saved.
TEST_F(SavedPropertiesTest, AddMissingTakesTheDefaultsBackInGammaSpace)
{
    SetColorSpace(1);
    defaults.SetVector(SavedName("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 1), ShaderPropertySheet::kSetColor);
    BuildDefaults(defaults);
    saved.m_Floats[SavedName("_Glossiness")] = 0.9f;

    // The result tells whether anything was added, so a second call on the same pair has to return
    // false.
    EXPECT_TRUE(AddMissingSavedProperties(saved, defaults));
    // Existing entries are kept.
    EXPECT_EQ(0.9f, saved.m_Floats[SavedName("_Glossiness")]);
    EXPECT_NEAR(0.5f, saved.m_Floats[SavedName("_GammaFloat")], 1e-6f);
    // BuildDefaults set _Color to white after 0.5 grey; white comes back.
    EXPECT_NEAR(1.0f, saved.m_Colors[SavedName("_Color")].r, 1e-6f);
    // A plain vector is saved among the colours too, with w in alpha. It carries no gamma mark, so
    // its 4 comes over unchanged.
    EXPECT_EQ(4.0f, saved.m_Colors[SavedName("_Wind")].a);
    // These vectors belong to a texture property. Scale and offset are saved in the texture's own
    // entry, so a colour entry as well would hold the same data twice.
    for (const char* auxiliary : {"_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR", "_DetailTex_ST"})
        EXPECT_EQ(0u, saved.m_Colors.count(SavedName(auxiliary))) << auxiliary;
    // A matrix has no saved form, so it must not turn up as a colour or as a float.
    EXPECT_EQ(0u, saved.m_Colors.count(SavedName("_Matrix")));
    EXPECT_EQ(0u, saved.m_Floats.count(SavedName("_Matrix")));
    // The defaults' scale (2, 3) and offset (0.5, 0) are split back into the two fields. No
    // texture was set, which is saved as instance ID 0.
    const CorvaTexEnv& detail = saved.m_TexEnvs[SavedName("_DetailTex")];
    EXPECT_EQ(2.0f, detail.m_Scale.x);
    EXPECT_EQ(3.0f, detail.m_Scale.y);
    EXPECT_EQ(0.5f, detail.m_Offset.x);
    EXPECT_EQ(0.0f, detail.m_Offset.y);
    EXPECT_EQ(0, detail.m_Texture.GetInstanceID());
    EXPECT_EQ(1.0f, saved.m_TexEnvs[SavedName("_MainTex")].m_Scale.x);

    // Nothing left to add.
    EXPECT_FALSE(AddMissingSavedProperties(saved, defaults));
}

// Follows one value both ways: 0.5 saved, about 0.214 in the sheet, 0.5 saved again. A conversion
// missing on either side, or done twice, would break one of the two checks.
TEST_F(SavedPropertiesTest, AGreyColourRoundTripsThroughTheSheet)
{
    SetColorSpace(1);
    defaults.SetVector(SavedName("_Grey"), Vector4f(1, 1, 1, 1), ShaderPropertySheet::kSetColor);
    saved.m_Colors[SavedName("_Grey")] = ColorRGBAf{0.5f, 0.5f, 0.5f, 1.0f};
    ShaderPropertySheet sheet(kMemShader, defaults);
    ApplySavedProperties(saved, sheet);
    EXPECT_NEAR(0.21404114f, RawVector(sheet, "_Grey").x, 1e-6f);

    // An empty saved sheet is needed here, since an entry that already exists would be kept and
    // hide the value coming from the sheet.
    CorvaPropertySheet fresh;
    EXPECT_TRUE(AddMissingSavedProperties(fresh, sheet));
    EXPECT_NEAR(0.5f, fresh.m_Colors[SavedName("_Grey")].r, 1e-6f);
    EXPECT_EQ(1.0f, fresh.m_Colors[SavedName("_Grey")].a);
}

TEST_F(SavedPropertiesTest, MergeAddsOnlyWhatTheDestinationLacks)
{
    CorvaPropertySheet source;
    source.m_Floats[SavedName("_A")] = 1.0f;
    source.m_Floats[SavedName("_B")] = 2.0f;
    source.m_Colors[SavedName("_C")] = ColorRGBAf{1, 2, 3, 4};
    CorvaTexEnv texEnv;
    texEnv.m_Scale = Vector2f(5, 5);
    source.m_TexEnvs[SavedName("_T")] = texEnv;
    saved.m_Floats[SavedName("_A")] = 10.0f;
    saved.m_Colors[SavedName("_C")] = ColorRGBAf{0, 0, 0, 0};

    MergeSavedProperties(saved, source);
    EXPECT_EQ(10.0f, saved.m_Floats[SavedName("_A")]);
    EXPECT_EQ(2.0f, saved.m_Floats[SavedName("_B")]);
    // The destination's colour is all zero and still wins over the source's 4: what counts is that
    // the entry exists, not its value.
    EXPECT_EQ(0.0f, saved.m_Colors[SavedName("_C")].a);
    EXPECT_EQ(5.0f, saved.m_TexEnvs[SavedName("_T")].m_Scale.x);
    EXPECT_EQ(2u, saved.m_Floats.size());
}

// The map keys are identifiers, whose order need not follow the text. The sort functions therefore
// fill arrays of records ordered by the name's text, so the written order does not depend on when
// a name was registered.
TEST_F(SavedPropertiesTest, WritingOrderIsTheNamesTextOrder)
{
    // Registered in the opposite order of their text.
    const char* names[] = {"_ZzSavedOrder", "_MmSavedOrder", "_AaSavedOrder", "_Shininess", "_Cutoff"};
    for (int i = 0; i < 5; ++i)
    {
        // The index marks where each value came from: "_AaSavedOrder" is third here and carries 2,
        // but has to come first after sorting. A record that mixed up name and value would show.
        saved.m_Floats[SavedName(names[i])] = float(i);
        saved.m_Colors[SavedName(names[i])] = ColorRGBAf{float(i), 0, 0, 1};
        CorvaTexEnv texEnv;
        texEnv.m_Offset = Vector2f(float(i), 0);
        saved.m_TexEnvs[SavedName(names[i])] = texEnv;
    }
    const char* expected[] = {"_AaSavedOrder", "_Cutoff", "_MmSavedOrder", "_Shininess", "_ZzSavedOrder"};
    auto text = [](int32_t id)
    {
        FastPropertyName name;
        // A record carries just the identifier, so it is put into a name directly to get its text
        // back, without registering anything.
        name.index = id;
        return std::string(name.GetName());
    };

    dynamic_array<SavedFloatRecord> floats;
    SortSavedFloats(saved, floats);
    dynamic_array<SavedColorRecord> colors;
    SortSavedColors(saved, colors);
    dynamic_array<SavedTexEnvRecord> texEnvs;
    SortSavedTexEnvs(saved, texEnvs);
    // The sizes are asserted, not merely expected, because the loop below indexes up to 4 in all
    // three arrays.
    ASSERT_EQ(5u, floats.size());
    ASSERT_EQ(5u, colors.size());
    ASSERT_EQ(5u, texEnvs.size());
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i], text(floats[i].name));
        EXPECT_EQ(expected[i], text(colors[i].name));
        EXPECT_EQ(expected[i], text(texEnvs[i].name));
        EXPECT_EQ(saved.m_Floats[SavedName(expected[i])], floats[i].value);
        EXPECT_EQ(saved.m_Colors[SavedName(expected[i])].r, colors[i].r);
        EXPECT_EQ(saved.m_TexEnvs[SavedName(expected[i])].m_Offset.x, texEnvs[i].offsetX);
        EXPECT_EQ(1.0f, texEnvs[i].scaleX);
    }
}
} // namespace
