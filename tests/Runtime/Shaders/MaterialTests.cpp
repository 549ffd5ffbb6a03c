/*
 * Checks how a material keeps its two forms in step: the saved property maps, and the
 * reference-counted SharedMaterialData record whose sheet the render side reads. Setters on
 * declared properties write both forms, runtime-only setters write just the sheet, and a rebuild
 * fills the sheet from the saved maps again. Acquiring a record adds a reference that the test
 * must release, and a write to a record held elsewhere moves the material to a copy. The tests
 * also cover shader changes, keywords, the checksum, instantiation and materials without a shader.
 * Keyword registry and material class are global state, so a test that resets them sets them up
 * again before it ends.
 */
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tests/Runtime/Shaders/MaterialTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using namespace materialtest;

namespace
{
// The sRGB decoding curve, used as the expected value for the engine's own conversion. Dark values
// take the straight part, 0.03 becoming about 0.0023, and the rest the power curve, 0.5 becoming
// about 0.214.
float GammaToLinear(float value)
{
    return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

} // namespace

TEST_F(MaterialTest, ANewMaterialHasTheDefaultsAndSavedMapsCompletedFromTheShader)
{
    Shader& shader = LitShaderObject();
    Material* material = Material::CreateMaterial(shader, 0);
    ASSERT_NE(nullptr, material);
    EXPECT_STREQ("Test/Lit", material->GetName());
    // -1 means that no custom queue is set, and the material then answers with the queue of its
    // shader, here 3000 from the tag "Transparent".
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_EQ(3000, material->GetRenderQueue()) << "the shader's queue";
    EXPECT_EQ(4u, material->GetLightmapFlags());
    EXPECT_FALSE(material->GetEnableInstancingVariants());
    EXPECT_FALSE(material->GetDoubleSidedGI());
    EXPECT_TRUE(material->GetShaderKeywords().empty());
    EXPECT_EQ(ShaderKeywordSet(), material->GetSharedMaterialData()->keywords);
    EXPECT_TRUE(material->GetSharedMaterialData()->IsReady());
    EXPECT_EQ(&shader, material->GetSharedMaterialData()->shader);
    EXPECT_EQ(material->GetInstanceID(), material->GetSharedMaterialData()->owner);

    const CorvaPropertySheet& saved = material->GetSavedProperties();
    // The shader declares three floats, two colour-like properties and one texture, and creation
    // copies their defaults into the saved maps although no setter has run.
    ASSERT_EQ(3u, saved.m_Floats.size());
    EXPECT_EQ(0.5f, saved.m_Floats.at(Name("_Glossiness")));
    EXPECT_EQ(1.0f, saved.m_Floats.at(Name("_ZWrite")));
    EXPECT_EQ(0.0f, saved.m_Floats.at(Name("_StencilRef")));
    // The texture's "_ST", "_TexelSize" and "_HDR" vectors are no colours.
    ASSERT_EQ(2u, saved.m_Colors.size());
    const ColorRGBAf color = saved.m_Colors.at(Name("_Color"));
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f}), (std::vector<float>{color.r, color.g, color.b, color.a}));
    const ColorRGBAf tint = saved.m_Colors.at(Name("_Tint"));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), (std::vector<float>{tint.r, tint.g, tint.b, tint.a}));
    ASSERT_EQ(1u, saved.m_TexEnvs.size());
    const CorvaTexEnv& env = saved.m_TexEnvs.at(Name("_MainTex"));
    // An id of 0 stands for no texture assigned. The scale of 1 and offset of 0 leave texture
    // coordinates as they are.
    EXPECT_EQ(0, env.m_Texture.GetInstanceID());
    EXPECT_EQ(1.0f, env.m_Scale.x);
    EXPECT_EQ(1.0f, env.m_Scale.y);
    EXPECT_EQ(0.0f, env.m_Offset.x);
    EXPECT_EQ(0.0f, env.m_Offset.y);
}

TEST_F(MaterialTest, TheEngineMaterialsFallBackToTheErrorShaderWhenTheirShaderIsNotFound)
{
    Shader* error = Shader::GetErrorShader();
    ASSERT_NE(nullptr, error);
    // Reading the missing material does not create it, unlike the default material, which a getter
    // call makes on demand in the test below. The graphics callback has to run first.
    EXPECT_EQ(nullptr, Material::GetMissingMaterial()) << "made when graphics start";
    EngineCallbacks::Get().initializedEngineGraphics.Invoke();
    Material* materials[] = {Material::GetDefaultMaterial(), Material::GetStencilWriteMaterial(),
                             Material::GetMissingMaterial()};
    for (Material* material : materials)
    {
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(error, material->GetShader());
        EXPECT_EQ(61u, material->GetHideFlags());
        EXPECT_EQ(-1, material->GetCustomRenderQueue());
        EXPECT_TRUE(material->GetSharedMaterialData()->IsReady());
        // The material object and its shared record are allocated under different memory labels,
        // so the two are checked separately.
        EXPECT_EQ(kMemBaseObject, material->GetMemoryLabel());
        EXPECT_EQ(kMemMaterial, material->GetSharedMaterialData()->GetMemoryLabel());
    }
    EXPECT_EQ(materials[0], Material::GetDefaultMaterial()) << "kept";
    EXPECT_NE(materials[0], materials[1]);
    // Cleaning up the class drops the missing material it kept. The class is started again at once
    // because TearDown runs its own cleanup and expects a started class.
    Material::CleanupClass();
    EXPECT_EQ(nullptr, Material::GetMissingMaterial());
    Material::InitializeClass();
}

TEST_F(MaterialTest, TheDefaultMaterialTakesTheShaderTheMapperFindsForStandard)
{
    ScriptMapper& mapper = InstallMapper();
    Shader& standard = LitShaderObject("Standard");
    // The mapping has to be in place before the first call of GetDefaultMaterial, since the
    // material made by that call is kept and handed out again later.
    mapper.AddShader(standard, core::string("Standard"));
    Material* material = Material::GetDefaultMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(&standard, material->GetShader());
    EXPECT_STREQ("Standard", material->GetName());
}

TEST_F(MaterialTest, RenderQueueAndShaderChange)
{
    Shader& lit = LitShaderObject();
    Shader& other = LitShaderObject("Test/Other");
    Material* material = Material::CreateMaterial(lit, 0);
    material->SetCustomRenderQueue(2450);
    EXPECT_EQ(2450, material->GetRenderQueue());
    // Only -1 gives the queue back to the shader. If 0 were also read as unset, this would answer
    // 3000.
    material->SetCustomRenderQueue(0);
    EXPECT_EQ(0, material->GetRenderQueue()) << "0 is a custom queue";
    const ShaderTagID renderType = RegisterShaderTag("RenderType");
    const ShaderTagID keep = RegisterShaderTag("KeepMe");
    material->SetTagOverride(renderType, RegisterShaderTag("Opaque"));
    material->SetTagOverride(keep, RegisterShaderTag("Yes"));
    material->SetShaderKeywords("KW_ONE KW_TWO");

    // A new shader resets the custom queue and the RenderType override, which belong to the old
    // shader's way of drawing. Other tag overrides and the keywords are carried over.
    material->SetShader(&other);
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_EQ(3000, material->GetRenderQueue());
    const SharedMaterialData& data = *material->GetSharedMaterialData();
    // GetTagOverride answers 0 for a tag without an override, so this says that the RenderType
    // entry is gone.
    EXPECT_EQ(0, data.GetTagOverride(renderType));
    EXPECT_EQ(RegisterShaderTag("Yes"), data.GetTagOverride(keep));
    EXPECT_EQ(core::string("KW_ONE KW_TWO"), material->GetShaderKeywords());
    EXPECT_TRUE(data.keywords.IsEnabled(ShaderKeywordMap::Create("KW_ONE")));
    EXPECT_TRUE(data.keywords.IsEnabled(ShaderKeywordMap::Create("KW_TWO")));
    EXPECT_EQ(&other, data.shader);

    // With a null shader the material's own reference is empty, hence the id 0, while GetShader
    // and the record both fall back to the error shader. Code that asks whether a shader was
    // assigned must therefore look at the id, not at the pointer.
    material->SetShader(nullptr);
    EXPECT_EQ(0, material->GetShaderInstanceID());
    EXPECT_EQ(Shader::GetErrorShader(), material->GetShader());
    EXPECT_EQ(Shader::GetErrorShader(), material->GetSharedMaterialData()->shader);
}

TEST_F(MaterialTest, ColoursAreStoredAsGivenAndLinearInTheSheetInLinearSpace)
{
    // The switch comes before the material is created, so the sheet is built from the shader's
    // defaults under linear rules.
    settings->SetActiveColorSpace(1);
    Material* material = Material::CreateMaterial(LitShaderObject(), 0);
    // The defaults are linearised too.
    EXPECT_NEAR(GammaToLinear(0.5f), RawVector(*material, "_Color").y, 1e-5f);

    const ColorRGBAf given{0.5f, 0.25f, 0.8f, 0.5f};
    // The setter saves the gamma value untouched and converts the one that goes into the sheet.
    // Green 0.25 stays 0.25 in the saved map and becomes about 0.051 in the sheet.
    material->SetColor(Name("_Color"), given);
    const ColorRGBAf saved = material->GetSavedProperties().m_Colors.at(Name("_Color"));
    EXPECT_EQ((std::vector<float>{0.5f, 0.25f, 0.8f, 0.5f}), (std::vector<float>{saved.r, saved.g, saved.b, saved.a}));
    const Vector4f raw = RawVector(*material, "_Color");
    EXPECT_NEAR(GammaToLinear(0.5f), raw.x, 1e-5f);
    EXPECT_NEAR(GammaToLinear(0.25f), raw.y, 1e-5f);
    EXPECT_NEAR(GammaToLinear(0.8f), raw.z, 1e-5f);
    EXPECT_EQ(0.5f, raw.w) << "alpha is never converted";
    // The getter turns the linear value from the sheet back into gamma space. The round trip goes
    // through float powers, so it is compared with a tolerance.
    const ColorRGBAf back = material->GetColor(Name("_Color"));
    EXPECT_NEAR(0.5f, back.r, 1e-5f);
    EXPECT_NEAR(0.25f, back.g, 1e-5f);
    EXPECT_NEAR(0.8f, back.b, 1e-5f);
    EXPECT_NEAR(0.5f, back.a, 1e-6f);

    // A rebuild goes through the saved, gamma-space value again.
    material->InvalidateProperties();
    EXPECT_NEAR(0.25f, material->GetColor(Name("_Color")).g, 1e-5f);
    EXPECT_NEAR(GammaToLinear(0.25f), RawVector(*material, "_Color").y, 1e-5f);
    // The plain vector is no colour.
    material->SetColor(Name("_Tint"), ColorRGBAf{0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(0.5f, RawVector(*material, "_Tint").x);
}

TEST_F(MaterialTest, RuntimeOnlySettersLeaveTheSavedFormAndAreGoneAfterARebuild)
{
    Shader& lit = LitShaderObject();
    Material* material = Material::CreateMaterial(lit, 0);
    // Taken by value, so that it still shows the state before the setters when the sizes are
    // compared further down.
    const CorvaPropertySheet before = material->GetSavedProperties();
    const float values[3] = {1, 2, 3};
    const Vector4f vectors[2] = {Vector4f(1, 1, 1, 1), Vector4f(2, 2, 2, 2)};
    Matrix4x4f matrix;
    matrix.SetIdentity();

    // _Tint is declared and has a saved entry, yet SetVector goes to the sheet alone. The getter
    // then answers 9 while the saved alpha stays 4 instead of turning into 6.
    material->SetVector(Name("_Tint"), Vector4f(9, 8, 7, 6));
    material->SetMatrix(Name("_Transform"), matrix);
    material->SetFloatArray(Name("_Weights"), values, 3);
    material->SetVectorArray(Name("_Points"), vectors, 2);
    EXPECT_EQ(9.0f, material->GetColor(Name("_Tint")).r);
    for (const char* name : {"_Transform", "_Weights", "_Points"})
        EXPECT_TRUE(material->HasProperty(Name(name))) << name;
    EXPECT_EQ(4.0f, material->GetSavedProperties().m_Colors.at(Name("_Tint")).a) << "saved form untouched";
    EXPECT_EQ(before.m_Colors.size(), material->GetSavedProperties().m_Colors.size());

    // Setters on properties the shader does not declare change the sheet only.
    material->SetFloat(Name("_Undeclared"), 3.0f);
    material->SetColor(Name("_UndeclaredColor"), ColorRGBAf{1, 1, 1, 1});
    EXPECT_EQ(3.0f, material->GetFloat(Name("_Undeclared")));
    EXPECT_EQ(0u, material->GetSavedProperties().m_Floats.count(Name("_Undeclared")));
    EXPECT_EQ(0u, material->GetSavedProperties().m_Colors.count(Name("_UndeclaredColor")));

    // Setting the same shader again still rebuilds the sheet from the saved maps. That brings
    // _Tint back to its saved red of 1 and drops each property that lived in the sheet alone.
    material->SetShader(&lit);
    EXPECT_EQ(1.0f, material->GetColor(Name("_Tint")).r) << "the saved value is back";
    for (const char* name : {"_Transform", "_Weights", "_Points", "_Undeclared", "_UndeclaredColor"})
        EXPECT_FALSE(material->HasProperty(Name(name))) << name;
    EXPECT_EQ(0.0f, material->GetFloat(Name("_Undeclared")));
}

TEST_F(MaterialTest, SavedSettersWriteBothFormsAndGettersOfUnknownPropertiesAnswerZero)
{
    Material* material = Material::CreateMaterial(LitShaderObject(), 0);
    Texture2D& texture = MakeTexture();
    material->SetFloat(Name("_Glossiness"), 0.75f);
    // Components count from 0, so 2 is blue: the default (1, 2, 3, 4) becomes (1, 2, 30, 4).
    material->SetColorComponent(Name("_Tint"), 2, 30.0f);
    material->SetTexture(Name("_MainTex"), &texture);
    material->SetTextureScaleAndOffset(Name("_MainTex"), Vector2f(2, 3), Vector2f(4, 5));
    // Components 0 and 1 are the scale and 2 and 3 the offset, so index 3 changes the offset's y
    // from 5 to 6.
    material->SetTextureScaleOffsetComponent(Name("_MainTex"), 3, 6.0f);

    const CorvaPropertySheet& saved = material->GetSavedProperties();
    EXPECT_EQ(0.75f, saved.m_Floats.at(Name("_Glossiness")));
    EXPECT_EQ(30.0f, saved.m_Colors.at(Name("_Tint")).b);
    const CorvaTexEnv& env = saved.m_TexEnvs.at(Name("_MainTex"));
    EXPECT_EQ(texture.GetInstanceID(), env.m_Texture.GetInstanceID());
    EXPECT_EQ((std::vector<float>{2, 3, 4, 6}),
              (std::vector<float>{env.m_Scale.x, env.m_Scale.y, env.m_Offset.x, env.m_Offset.y}));
    EXPECT_EQ(&texture, material->GetTexture(Name("_MainTex")));
    EXPECT_EQ(0.75f, material->GetFloat(Name("_Glossiness")));
    EXPECT_EQ(30.0f, material->GetColor(Name("_Tint")).b);
    // The sheet packs scale and offset into one vector named after the texture with "_ST" added:
    // scale in x and y, offset in z and w.
    const Vector4f st = RawVector(*material, "_MainTex_ST");
    EXPECT_EQ((std::vector<float>{2, 3, 4, 6}), (std::vector<float>{st.x, st.y, st.z, st.w}));

    LogEntries log;
    // A name that was never given a text must be as harmless to the getters as a name no shader
    // declares. Both answer zero, and neither writes to the log.
    FastPropertyName unknown;
    for (FastPropertyName name : {unknown, Name("_NeverDeclared")})
    {
        const ColorRGBAf color = material->GetColor(name);
        EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), (std::vector<float>{color.r, color.g, color.b, color.a}));
        EXPECT_EQ(0.0f, material->GetFloat(name));
        EXPECT_EQ(nullptr, material->GetTexture(name));
        EXPECT_FALSE(material->HasProperty(name));
    }
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(MaterialTest, KeywordStringsSetOnlyTheNamedBits)
{
    struct Case
    {
        const char* text;
        std::vector<const char*> names;
    };
    // Blanks at the start, at the end and in a row must not yield empty names, and a string of
    // blanks alone must give an empty set.
    const Case cases[] = {
        {" KW_LEAD  KW_DOUBLE ", {"KW_LEAD", "KW_DOUBLE"}},
        {"KW_SINGLE", {"KW_SINGLE"}},
        {"   ", {}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSet expected;
        for (const char* name : c.names)
            expected.Enable(ShaderKeywordMap::Create(name));
        ShaderKeywordSet parsed;
        // A bit is set beforehand that no case names. The comparison holds only if parsing clears
        // the set first instead of adding to it.
        parsed.Enable(200);
        ParseShaderKeywordString(core::string(c.text), parsed);
        EXPECT_EQ(expected, parsed) << "'" << c.text << "'";
    }
    // A string past the stack buffer parses the same.
    std::string longText(2500, ' ');
    longText.replace(1000, 7, "KW_LONG");
    longText.replace(2400, 8, "KW_LONG2");
    ShaderKeywordSet expected, parsed;
    expected.Enable(ShaderKeywordMap::Create("KW_LONG"));
    expected.Enable(ShaderKeywordMap::Create("KW_LONG2"));
    ParseShaderKeywordString(core::string(longText.c_str()), parsed);
    EXPECT_EQ(expected, parsed);
}

TEST_F(MaterialTest, TheKeywordPastTheRegistrysRoomIsIgnoredWithItsMessage)
{
    // The registry is emptied and given just its built-in keywords, so that the number of free
    // places does not depend on which keywords earlier code has registered.
    ShaderKeywordMap::Cleanup();
    ShaderKeywordMap::RegisterBuiltinKeywords();
    std::string text;
    // The built-in keywords take the first 32 places. The loop makes one name for each of the
    // rest, 256 - 32 = 224 of them, so KW_OVERFLOW is the first name without a place.
    for (int i = 32; i < kMaxShaderKeywords; ++i)
        text += "KWFILL_" + std::to_string(1000 + i) + " ";
    text += "KW_OVERFLOW";
    Material* material = Material::CreateMaterial(LitShaderObject(), 0);
    LogEntries log;
    material->SetShaderKeywords(text.c_str());
    ASSERT_EQ(1u, log.entries.size());
    const std::string prefix =
        "Maximum number (256) of shader keywords exceeded, keyword KW_OVERFLOW will be ignored.\n"
        "You will have to delete some shaders or make them use less keywords.\n"
        "Keywords used in project now: ";
    // Only the start is compared, because the message goes on with the list of keywords in use.
    EXPECT_EQ(prefix, log.entries[0].message.substr(0, prefix.size()));
    int set = 0;
    // Counts the set bits over the words of the keyword set. One refused name must not cost the
    // others their bits, so 224 remain.
    for (uint64_t word : material->GetSharedMaterialData()->keywords.words)
        set += __builtin_popcountll(word);
    EXPECT_EQ(kMaxShaderKeywords - 32, set) << "every name but the refused one";
    // The registry is global and full at this point. Without the reset, later tests could not
    // register a keyword of their own.
    ShaderKeywordMap::Cleanup();
    ShaderKeywordMap::RegisterBuiltinKeywords();
}

TEST_F(MaterialTest, InstantiationMakesOneCopyPerRendererAndWarnsOutsidePlay)
{
    Material* source = Material::CreateMaterial(LitShaderObject(), 0);
    source->SetName("Wood");
    source->SetCustomRenderQueue(2100);
    source->SetShaderKeywords("KW_WOOD");
    source->SetFloat(Name("_Glossiness"), 0.25f);
    // Textures stand in for the renderers here, because the call uses the object's instance id to
    // remember whom the copy was made for.
    Texture2D& renderer = Make<Texture2D>();
    Texture2D& otherRenderer = Make<Texture2D>();

    LogEntries log;
    SetGamePlaying(false);
    // Instantiating outside play logs a message unless the last argument suppresses it. The game
    // is set to not playing first, since the message does not appear during play.
    Material* copy = Material::GetInstantiatedMaterial(source, renderer, false);
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(source, copy);
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("Instantiating material due to calling renderer.material during edit mode. This will leak materials "
              "into the scene. You most likely want to use renderer.sharedMaterial instead.",
              log.entries[0].message);
    EXPECT_STREQ("Wood (Instance)", copy->GetName());
    EXPECT_EQ(renderer.GetInstanceID(), copy->GetInstantiatedForRenderer());
    EXPECT_EQ(2100, copy->GetRenderQueue());
    EXPECT_EQ(0.25f, copy->GetFloat(Name("_Glossiness")));
    EXPECT_EQ(source->GetSharedMaterialData()->keywords, copy->GetSharedMaterialData()->keywords);
    // The values match, but the record must be the copy's own, with the copy as its owner. A
    // record shared with the source would let changes to one show up in the other.
    EXPECT_NE(source->GetSharedMaterialData(), copy->GetSharedMaterialData()) << "a private record";
    EXPECT_EQ(copy->GetInstanceID(), copy->GetSharedMaterialData()->owner);
    EXPECT_EQ(source->ComputeCRC() == copy->ComputeCRC(), source->GetShaderInstanceID() == copy->GetShaderInstanceID());

    // A material already instantiated for this renderer is returned as it is, so repeated calls
    // neither pile up copies nor log again.
    EXPECT_EQ(copy, Material::GetInstantiatedMaterial(copy, renderer, false)) << "the same copy the second time";
    EXPECT_EQ(1u, log.entries.size());
    // The copy belongs to the first renderer, so a different one gets a copy of the copy. The
    // suffix is added to the name each time, which is why it appears twice.
    Material* second = Material::GetInstantiatedMaterial(copy, otherRenderer, true);
    EXPECT_NE(copy, second);
    EXPECT_STREQ("Wood (Instance) (Instance)", second->GetName());
    EXPECT_EQ(1u, log.entries.size()) << "suppressed";

    SetGamePlaying(true);
    Material::GetInstantiatedMaterial(source, otherRenderer, false);
    EXPECT_EQ(1u, log.entries.size()) << "no message while playing";

    // A copy's changes stay its own.
    copy->SetFloat(Name("_Glossiness"), 0.9f);
    EXPECT_EQ(0.25f, source->GetFloat(Name("_Glossiness")));
}

TEST_F(MaterialTest, CopiesCarryTheSettingsAndSavedValues)
{
    Material* source = Material::CreateMaterial(LitShaderObject(), 0);
    source->SetFloat(Name("_Glossiness"), 0.125f);
    source->SetLightmapFlags(2);
    source->SetDoubleSidedGI(true);
    source->SetEnableInstancingVariants(true);
    source->SetTagOverride(RegisterShaderTag("RenderType"), RegisterShaderTag("Cutout"));
    // The second argument becomes the hide flags of the copy. Unlike instantiation for a renderer,
    // this keeps the name without a suffix.
    Material* copy = Material::CreateMaterialCopy(*source, 5);
    EXPECT_EQ(5u, copy->GetHideFlags());
    EXPECT_STREQ(source->GetName(), copy->GetName());
    EXPECT_EQ(0.125f, copy->GetSavedProperties().m_Floats.at(Name("_Glossiness")));
    EXPECT_EQ(0.125f, copy->GetFloat(Name("_Glossiness")));
    EXPECT_EQ(2u, copy->GetLightmapFlags());
    EXPECT_TRUE(copy->GetDoubleSidedGI());
    EXPECT_TRUE(copy->GetEnableInstancingVariants());
    // The tag override lives in the shared record and not in the saved maps, so it is a separate
    // thing for the copy to carry over.
    EXPECT_EQ(RegisterShaderTag("Cutout"),
              copy->GetSharedMaterialData()->GetTagOverride(RegisterShaderTag("RenderType")));
    EXPECT_EQ(source->ComputeCRC(), copy->ComputeCRC());
}

TEST_F(MaterialTest, TheChecksumCoversTheSavedValuesShaderAndKeywordsInItsByteOrder)
{
    Shader& lit = LitShaderObject();
    Shader& other = LitShaderObject("Test/Other");
    Material* material = Material::CreateMaterial(lit, 0);

    // The bytes as the checksum lays them out.
    std::vector<uint8_t> bytes;
    // Appends the raw bytes of a value, without padding between one value and the next. The
    // expected checksum therefore depends on the sizes and the order of the calls below.
    auto put = [&](const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    const int32_t shaderID = lit.GetInstanceID();
    // The shader id comes first, then the 32 bytes of keyword bits. Each texture adds 24 bytes,
    // each float 8 and each colour 20, so this material gives 4 + 32 + 24 + 3 * 8 + 2 * 20 = 124
    // bytes.
    put(&shaderID, 4);
    put(material->GetSharedMaterialData()->keywords.words, 32);
    // The entries are taken in the order in which the saved map yields them, and the checksum has
    // to walk the maps in the same order. Textures come before floats, and floats before colours.
    for (const auto& [name, env] : material->GetSavedProperties().m_TexEnvs)
    {
        const int32_t texture = env.m_Texture.GetInstanceID();
        put(&name.index, 4);
        put(&env.m_Scale, 8);
        put(&env.m_Offset, 8);
        put(&texture, 4);
    }
    for (const auto& [name, value] : material->GetSavedProperties().m_Floats)
    {
        put(&name.index, 4);
        put(&value, 4);
    }
    for (const auto& [name, color] : material->GetSavedProperties().m_Colors)
    {
        put(&name.index, 4);
        put(&color, 16);
    }
    EXPECT_EQ(ComputeCRC32(bytes.data(), bytes.size()), material->ComputeCRC());

    Texture2D& texture = MakeTexture();
    struct Change
    {
        const char* what;
        std::function<void(Material&)> apply;
        bool changes;
    };
    // The entries marked false change the sheet but not the saved form, which is why the checksum
    // must ignore them. A setter that started to save such values would show up here.
    const Change changes[] = {
        {"saved texture", [&](Material& m) { m.SetTexture(Name("_MainTex"), &texture); }, true},
        {"texture offset", [](Material& m) { m.SetTextureScaleOffsetComponent(Name("_MainTex"), 2, 0.5f); }, true},
        {"saved float", [](Material& m) { m.SetFloat(Name("_Glossiness"), 0.3f); }, true},
        {"saved colour",
         [](Material& m) {
             m.SetColor(Name("_Color"), ColorRGBAf{0, 0, 0, 1});
         },
         true},
        {"shader", [&](Material& m) { m.SetShader(&other); }, true},
        {"keyword bit", [](Material& m) { m.SetShaderKeywords("KW_CRC"); }, true},
        {"vector", [](Material& m) { m.SetVector(Name("_Tint"), Vector4f(5, 5, 5, 5)); }, false},
        {"undeclared float", [](Material& m) { m.SetFloat(Name("_NotSaved"), 5.0f); }, false},
    };
    for (const Change& change : changes)
    {
        // Each change gets a new material, so an earlier change cannot hide or cause a difference
        // in a later case.
        Material* fresh = Material::CreateMaterial(lit, 0);
        const uint32_t before = fresh->ComputeCRC();
        change.apply(*fresh);
        EXPECT_EQ(change.changes, before != fresh->ComputeCRC()) << change.what;
    }
}

TEST_F(MaterialTest, AChangeWhileTheRenderSideHoldsTheRecordGoesToACopy)
{
    Material* material = Material::CreateMaterial(LitShaderObject(), 0);
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    ASSERT_EQ(held, material->GetSharedMaterialData());
    // One reference belongs to the material and one to this test. A count above one is what makes
    // the next write go to a copy.
    EXPECT_EQ(2, held->GetRefCount());

    // The material copies the record, writes 0.9 into the copy and gives up its reference to the
    // old one. Both counts are 1 afterwards, and a render thread reading the old record still
    // finds 0.5.
    material->SetFloat(Name("_Glossiness"), 0.9f);
    const SharedMaterialData* now = material->GetSharedMaterialData();
    EXPECT_NE(held, now);
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(1, now->GetRefCount());
    EXPECT_EQ(0.5f, held->properties.GetFloat(held->properties.FindProperty(Name("_Glossiness"), kShaderParamFloat)))
        << "the held record keeps the old value";
    EXPECT_EQ(0.9f, material->GetFloat(Name("_Glossiness")));
    // This was the last reference, so the old record must not be touched from here on.
    held->Release();

    // With one reference the record is changed in place.
    material->SetFloat(Name("_Glossiness"), 0.1f);
    EXPECT_EQ(now, material->GetSharedMaterialData());
    // Unsharing a record that nobody else holds changes nothing, so the pointer stays the same.
    material->UnshareMaterialData();
    EXPECT_EQ(now, material->GetSharedMaterialData());
}

// A copy's sheet lives in the copy's own allocation: it takes new
// properties (its arrays move out), is copied again while held, and is
// emptied and rebuilt, like any other sheet.
TEST_F(MaterialTest, ACopiedRecordsSheetGrowsIsCopiedAgainAndRebuilds)
{
    Material* material = Material::CreateMaterial(LitShaderObject(), 0);
    const FastPropertyName gloss = Name("_Glossiness");
    const FastPropertyName extra = Name("_NotDeclared");
    // The index is looked up in each record anew, since an index found in one sheet need not fit
    // another sheet with different properties.
    const auto floatOf = [&](const SharedMaterialData* record)
    { return record->properties.GetFloat(record->properties.FindProperty(gloss, kShaderParamFloat)); };
    const auto extraOf = [&](const SharedMaterialData* record)
    {
        const int index = record->properties.FindProperty(extra, kShaderParamVector);
        // -1 marks a missing property and cannot be mistaken for the stored (1, 2, 3, 4).
        return index < 0 ? Vector4f(-1.0f, -1.0f, -1.0f, -1.0f) : record->properties.GetVector(index);
    };

    SharedMaterialData* first = material->AcquireSharedMaterialData();
    material->SetFloat(gloss, 0.9f);
    material->SetVector(extra, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    // Nine properties the shader does not declare, these eight and the vector above, are added to
    // the copied sheet, so that its arrays outgrow the room they were given in the record's block.
    for (int i = 0; i < 8; ++i)
        material->SetFloat(Name(("_Grown" + std::to_string(i)).c_str()), float(i));
    SharedMaterialData* second = material->AcquireSharedMaterialData();
    // The grown record is now held, so this write copies it. The source of this second copy is a
    // sheet whose arrays have already moved out of its block.
    material->SetFloat(gloss, 0.3f);
    SharedMaterialData* third = material->AcquireSharedMaterialData();
    // Invalidating counts as a write too. As the third record is held, the material must empty a
    // record of its own and leave the held sheet filled.
    material->InvalidateProperties();

    EXPECT_EQ(0.5f, floatOf(first));
    EXPECT_EQ(-1.0f, extraOf(first).x);
    EXPECT_EQ(0.9f, floatOf(second));
    EXPECT_EQ(Vector4f(1.0f, 2.0f, 3.0f, 4.0f), extraOf(second));
    EXPECT_EQ(7.0f, second->properties.GetFloat(second->properties.FindProperty(Name("_Grown7"), kShaderParamFloat)));
    EXPECT_EQ(0.3f, floatOf(third));
    EXPECT_EQ(Vector4f(1.0f, 2.0f, 3.0f, 4.0f), extraOf(third));
    EXPECT_EQ(second->properties.GetPropertyCount(), third->properties.GetPropertyCount());

    // The rebuild keeps the saved value and drops what only the sheet had.
    EXPECT_EQ(0.3f, material->GetFloat(gloss));
    EXPECT_FALSE(material->HasProperty(extra));
    // A count of 1 means that the material has let go of each of the three, and that the release
    // here is the last one.
    for (SharedMaterialData* record : {first, second, third})
    {
        EXPECT_EQ(1, record->GetRefCount());
        record->Release();
    }
    // The sanitizers see a sheet array freed that its record's block holds.
}

TEST_F(MaterialTest, RenderThreadsReleasingTheOldRecordFreeItOnTheLastRelease)
{
    Material* material = Material::CreateMaterial(LitShaderObject(), 0);
    constexpr int kHolders = 4;
    SharedMaterialData* held[kHolders];
    // Each element is bound by reference so that the loop fills the array. The four pointers name
    // the same record, which then has five references with the material's own.
    for (SharedMaterialData*& record : held)
        record = material->AcquireSharedMaterialData();
    material->SetFloat(Name("_Glossiness"), 0.75f);
    SharedMaterialData* old = held[0];
    EXPECT_EQ(kHolders, old->GetRefCount()) << "the material moved to its copy";
    // Looked up before the threads start and shared by them. Afterwards the record may be gone as
    // soon as the last thread has released it.
    const int index = old->properties.FindProperty(Name("_Glossiness"), kShaderParamFloat);
    float seen[kHolders] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kHolders; ++i)
        threads.emplace_back(
            [&, i]
            {
                // Each thread reads while it still holds its own reference, which keeps the record
                // alive whatever the others do. It writes to its own slot of the array, so the
                // results need no lock.
                seen[i] = held[i]->properties.GetFloat(index);
                held[i]->Release();
            });
    // The results may be read only after the threads have ended.
    for (std::thread& thread : threads)
        thread.join();
    for (float value : seen)
        EXPECT_EQ(0.5f, value);
    EXPECT_EQ(0.75f, material->GetFloat(Name("_Glossiness")));
    // The sanitizers' leak check sees whether the old record was freed, once.
}

TEST_F(MaterialTest, StaleRecordsAreNotHandedOutUntilRehashed)
{
    Material* material = Material::CreateMaterial(LitShaderObject(), 0);
    const SharedMaterialData& data = *material->GetSharedMaterialData();
    // The hashes are copied out as numbers because the writes below can change them in the record.
    const uint32_t stateHash = data.stateHash;
    const uint32_t casterHash = data.shadowCasterHash;
    EXPECT_FALSE(data.IsStale());

    struct Case
    {
        const char* property;
        bool stale;
    };
    // The depth write reads _ZWrite; the shadow caster's stencil reference reads _StencilRef.
    const Case cases[] = {{"_ZWrite", true}, {"_StencilRef", true}, {"_Glossiness", false}};
    // The record turns stale when a property is written that a pass state reads, even if the value
    // stays the same: _StencilRef is 0 already and is set to 0. _Glossiness feeds no state and
    // leaves the hashes valid.
    for (const Case& c : cases)
    {
        material->SetFloat(Name(c.property), 0.0f);
        EXPECT_EQ(c.stale, material->GetSharedMaterialData()->IsStale()) << c.property;
        // This call hands out a record only if it can be used as it is. For a stale one it answers
        // null and leaves the stale bit set, without computing the hashes itself.
        SharedMaterialData* ifValid = material->AcquireSharedMaterialDataIfValid();
        EXPECT_EQ(c.stale, ifValid == nullptr) << c.property;
        if (ifValid != nullptr)
            ifValid->Release();
        EXPECT_EQ(c.stale, material->GetSharedMaterialData()->IsStale()) << "the bit stays: " << c.property;
        // The plain acquire brings the hashes up to date and clears the stale bit. Because of
        // that, the next case starts from a record that is not stale.
        SharedMaterialData* acquired = material->AcquireSharedMaterialData();
        EXPECT_FALSE(acquired->IsStale());
        acquired->Release();
    }
    EXPECT_NE(stateHash, material->GetSharedMaterialData()->stateHash) << "_ZWrite went from 1 to 0";
    EXPECT_NE(0u, casterHash);
}

TEST_F(MaterialTest, ACopiedRecordCarriesBitsHashesAndTags)
{
    SharedMaterialData source(kMemMaterial);
    // The copy is expected to keep the three named flags and to drop the extra bit 0x80, so flags
    // are filtered and not copied whole.
    source.flags = SharedMaterialData::kValid | SharedMaterialData::kInstancing | SharedMaterialData::kStale | 0x80;
    source.stateHash = 0x1234;
    source.shadowCasterHash = 0x5678;
    source.owner = 77;
    source.keywords.Enable(9);
    // The tags are added as 5 and then 2, so finding 2 at the front of the copy shows that the
    // list is kept sorted and not in order of insertion.
    source.SetTagOverride(5, 6);
    source.SetTagOverride(2, 3);
    source.disabledPasses.push_back(4);
    source.properties.SetFloat(Name("_Copied"), 2.0f);
    SharedMaterialData copy(source);
    // The reference count belongs to the record itself. A copy starts at 1 however many holders
    // the source has.
    EXPECT_EQ(1, copy.GetRefCount());
    EXPECT_EQ(SharedMaterialData::kValid | SharedMaterialData::kInstancing | SharedMaterialData::kStale, copy.flags);
    EXPECT_EQ(0x1234u, copy.stateHash);
    EXPECT_EQ(0x5678u, copy.shadowCasterHash);
    EXPECT_EQ(77, copy.owner);
    EXPECT_EQ(source.keywords, copy.keywords);
    ASSERT_EQ(2u, copy.tagOverrides.size());
    EXPECT_EQ(2, copy.tagOverrides[0].first) << "sorted by tag id";
    EXPECT_EQ(1u, copy.disabledPasses.size());
    EXPECT_EQ(2.0f, copy.properties.GetFloat(copy.properties.FindProperty(Name("_Copied"), kShaderParamFloat)));
    // Setting the value 0 erases the entry for tag 2. The source still has both entries, so the
    // two records do not share the list.
    copy.SetTagOverride(2, 0);
    EXPECT_EQ(1u, copy.tagOverrides.size()) << "0 removes";
    EXPECT_EQ(2u, source.tagOverrides.size());
}

TEST_F(MaterialTest, ApplyingAPassLeavesTheContextsKeywordsAsItFoundThem)
{
    Shader& lit = LitShaderObject();
    Material* material = Material::CreateMaterial(lit, 0);
    material->SetShaderKeywords("KW_APPLY");
    ShaderPassContext context;
    // One keyword is set beforehand, so a context that was merely cleared afterwards would not
    // pass for one that was restored.
    context.keywords.Enable(3);
    const ShaderKeywordSet before = context.keywords;
    // The result may be -1 or an index, and both are accepted, because the subject here is the
    // context and not which variant was chosen.
    EXPECT_GE(material->SetPass(0, context, 0), -1);
    EXPECT_EQ(before, context.keywords);
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    Tintwork::Pass& pass = *lit.GetRuntimeShader()->GetSubShader(0)->GetPass(0);
    Tintwork::SubProgram* output[kShaderStageCount];
    // The output array is filled with 0xff bytes instead of nulls, so ApplyPass gets no cleared
    // array to rely on.
    std::memset(output, 0xff, sizeof(output));
    SharedMaterialData::ApplyPass(*data, context, &lit, pass, 0, nullptr, output);
    EXPECT_EQ(before, context.keywords);
    data->Release();
    // The first argument is the pass and the last the subshader. The shader has two passes in a
    // single subshader, so 5 and 3 are both out of range and answer -1 instead of reading past the
    // end.
    EXPECT_EQ(-1, material->SetPass(5, context, 0)) << "no such pass";
    EXPECT_EQ(-1, material->SetPass(0, context, 3)) << "no such subshader";
    EXPECT_EQ(2, material->GetPassCount());
}

TEST_F(MaterialTest, ShaderChangesRetargetOrUnshareTheMaterialsRecords)
{
    Shader& lit = LitShaderObject();
    Material* material = Material::CreateMaterial(lit, 0);
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    // Invoked with null, the callback announces changes without naming a shader. The held record
    // must stay as it is for its holder, so the material moves to a copy that still uses the same
    // shader.
    GetShaderChangeMaterialCallbacks().Invoke(nullptr);
    EXPECT_NE(held, material->GetSharedMaterialData()) << "pending changes unshare";
    EXPECT_EQ(&lit, material->GetSharedMaterialData()->shader);
    held->Release();

    // From here on the reference to the shader is dead. The record and the material must both have
    // been pointed to the error shader, and the queue drops from 3000 to 2000 with it.
    DestroySingleObject(&lit);
    EXPECT_EQ(Shader::GetErrorShader(), material->GetSharedMaterialData()->shader);
    EXPECT_EQ(Shader::GetErrorShader(), material->GetShader());
    EXPECT_EQ(2000, material->GetRenderQueue()) << "the error shader's queue";
}

// A destroyed shader leaves every material record, with or without the
// material listener registered, and the setters do not use it either.
TEST_F(MaterialTest, ADestroyedShaderLeavesTheRecordsAndTheSettersWithOrWithoutTheListener)
{
    for (bool listening : {true, false})
    {
        SCOPED_TRACE(listening ? "listener registered" : "no listener");
        Shader& lit = LitShaderObject();
        Material* material = Material::CreateMaterial(lit, 0);
        material->SetFloat(Name("_Glossiness"), 0.25f);
        ASSERT_EQ(&lit, material->GetSharedMaterialData()->shader);
        // Stopping the material class takes its listener away, so the record has to be cleaned by
        // some other path when the shader is destroyed.
        if (!listening)
            Material::CleanupClass();
        DestroySingleObject(&lit);
        // Started again before the checks, so that the material is used with a running class and
        // TearDown finds one to stop.
        if (!listening)
            Material::InitializeClass();
        Shader* left = material->GetSharedMaterialData()->shader;
        EXPECT_EQ(Shader::GetErrorShader(), left);
        ASSERT_NE(nullptr, left);
        // Reading the name goes through the pointer, which would show a pointer to freed memory
        // when the test runs under a sanitizer.
        EXPECT_STREQ(Shader::GetErrorShader()->GetName(), left->GetName());

        // The setters consult the shader to decide what is saved. With the shader gone they must
        // neither touch it nor put it back into the record, and the saved float still has to be
        // updated.
        material->SetFloat(Name("_Glossiness"), 0.75f);
        material->SetTexture(Name("_MainTex"), nullptr);
        EXPECT_EQ(left, material->GetSharedMaterialData()->shader);
        EXPECT_EQ(0.75f, material->GetSavedProperties().m_Floats.find(Name("_Glossiness"))->second);
        // Each round removes its material, so the round without the listener does not start with
        // one left from the first.
        DestroySingleObject(material);
    }
}

TEST_F(MaterialTest, InvalidatingEmptiesTheSheetUntilTheNextUse)
{
    Material* material = Material::CreateMaterial(LitShaderObject(), 0);
    const size_t built = material->GetReportedMemorySize();
    EXPECT_GT(built, sizeof(ShaderPropertySheet));
    material->InvalidateProperties();
    EXPECT_FALSE(material->GetSharedMaterialData()->IsValid());
    EXPECT_EQ(0, Sheet(*material).GetPropertyCount());
    EXPECT_EQ(0u, material->GetReportedMemorySize());
    // This acquire does not rebuild an emptied sheet but answers null, so a caller that must not
    // trigger the work can tell that the record is unusable.
    EXPECT_EQ(nullptr, material->AcquireSharedMaterialDataIfValid());
    // An ordinary getter rebuilds the sheet from the saved maps before it answers, after which the
    // record is valid again.
    EXPECT_EQ(0.5f, material->GetFloat(Name("_Glossiness")));
    EXPECT_TRUE(material->GetSharedMaterialData()->IsValid());
}

TEST_F(MaterialTest, DependenciesAreTheShaderAndTheSavedTextures)
{
    // Notes each id it is given and returns it unchanged, so that collecting the dependencies does
    // not alter the material.
    struct Collector : GenerateIDFunctor
    {
        int32_t GenerateInstanceID(int32_t id, TransferMetaFlags) override
        {
            ids.push_back(id);
            return id;
        }
        std::vector<int32_t> ids;
    } collector;
    Shader& lit = LitShaderObject();
    Material* material = Material::CreateMaterial(lit, 0);
    Texture2D& texture = MakeTexture();
    material->SetTexture(Name("_MainTex"), &texture);
    material->MarkDependencies(collector);
    // The order counts in this comparison: the shader comes before the textures.
    EXPECT_EQ((std::vector<int32_t>{lit.GetInstanceID(), texture.GetInstanceID()}), collector.ids);
}

// Runs without the built-in resources, so the error shader that materials otherwise fall back to
// cannot be found.
class MaterialWithoutShaders : public MaterialTest
{
protected:
    bool WithBuiltinResources() const override { return false; }
};

TEST_F(MaterialWithoutShaders, AMaterialWithNoShaderAtAllDrawsNothingWithOneError)
{
    LogEntries log;
    // Allocated directly instead of through CreateMaterial, which needs a shader to be passed in.
    Material* material = Material::AllocateMaterialObject(4, kMemBaseObject);
    ASSERT_NE(nullptr, material);
    material->SetFloat(Name("_Glossiness"), 1.0f);
    material->GetColor(Name("_Color"));
    ShaderPassContext context;
    EXPECT_EQ(-1, material->SetPass(0, context, 0));
    EXPECT_EQ(0, material->GetPassCount());
    EXPECT_EQ(2000, material->GetRenderQueue());
    // Even without a shader the acquire returns a record and not null. The caller has to check
    // IsReady before drawing with it and still owes the release.
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    ASSERT_NE(nullptr, data);
    EXPECT_FALSE(data->IsReady());
    data->Release();
    EXPECT_EQ(nullptr, Material::GetDefaultMaterial());
    EXPECT_EQ(nullptr, Material::GetInstantiatedMaterial(nullptr, *material, true));
    // The calls above would each run into the missing shader, yet the error is logged once and not
    // per use.
    EXPECT_EQ(1u, log.Count("has no shader and the error shader is missing"));
}

// Without this, every use looked the missing shader up again (and logged the
// missing error shader each time), once per node per frame.
TEST_F(MaterialWithoutShaders, AMaterialMissingItsShaderLooksAgainOnlyOnceAShaderArrives)
{
    Material* material = Material::AllocateMaterialObject(4, kMemBaseObject);
    ASSERT_NE(nullptr, material);
    // The first acquire does the failed lookup and its logging, so the counts below start from a
    // material that already knows its shader is missing.
    SharedMaterialData* first = material->AcquireSharedMaterialData();
    ASSERT_NE(nullptr, first);
    first->Release();
    // Each acquire, the number of fresh lookups of the error shader.
    auto lookupsOverAcquires = [&](int acquires)
    {
        // A log of its own for each call, so the result counts the lookups of this batch and none
        // from before.
        LogEntries log;
        for (int i = 0; i < acquires; ++i)
        {
            SharedMaterialData* again = material->AcquireSharedMaterialData();
            // The pointer kept from the first acquire stays good after its release because the
            // material still holds the record. Failed lookups must not replace that record.
            EXPECT_EQ(first, again);
            EXPECT_FALSE(again->IsReady());
            again->Release();
        }
        return log.Count("Internal-ErrorShader.shader could not be loaded");
    };
    EXPECT_EQ(0u, lookupsOverAcquires(3));
    Shader& lit = LitShaderObject();
    // Loading a shader allows one new attempt, and three acquires share it. The loaded shader is
    // not the one this material lacks, so the record is still not ready.
    EXPECT_EQ(1u, lookupsOverAcquires(3)) << "a shader arrived: looked again once";

    // Assigning a shader ends the missing state. The sheet is then built with the shader's
    // defaults, which is where the 0.5 below comes from.
    material->SetShader(&lit);
    SharedMaterialData* ready = material->AcquireSharedMaterialData();
    ASSERT_NE(nullptr, ready);
    EXPECT_TRUE(ready->IsReady());
    EXPECT_EQ(&lit, ready->shader);
    EXPECT_EQ(0.5f, material->GetFloat(Name("_Glossiness")));
    ready->Release();
    DestroySingleObject(material);
}

// A copy that render code let go (here from another thread) is kept for the
// next copy of its size: the copy made from it must hold the new source
// whole, none of what the released one held, and the holders of other
// records keep theirs unchanged.
TEST_F(MaterialTest, ACopyReleasedByRenderCodeServesTheNextCopyWithNothingOfItsOwn)
{
    const FastPropertyName gloss = Name("_Glossiness");
    const ShaderTagID renderType = RegisterShaderTag("RenderType");
    const ShaderTagID opaque = RegisterShaderTag("Opaque");
    const auto glossOf = [&](const SharedMaterialData* record)
    { return record->properties.GetFloat(record->properties.FindProperty(gloss, kShaderParamFloat)); };

    Material* first = Material::CreateMaterial(LitShaderObject(), 0);
    Material* second = Material::CreateMaterial(LitShaderObject(), 0);
    // Tag and keyword are set before the first acquire, so they are in the record that is about to
    // be copied and would show up if a reused block kept old contents.
    first->SetTagOverride(renderType, opaque);
    first->SetShaderKeywords("KW_FIRST");

    SharedMaterialData* built = first->AcquireSharedMaterialData();
    // The built record is held, so this write makes the first copy, with 0.25. Holding that copy
    // too makes the write of 0.75 create another, and the first copy is left with this test as its
    // sole holder.
    first->SetFloat(gloss, 0.25f);
    SharedMaterialData* copy = first->AcquireSharedMaterialData();
    first->SetFloat(gloss, 0.75f);
    built->Release();
    // Kept as a plain address for a later comparison. It must not be followed once the record has
    // been released.
    const void* released = copy;
    // The thread is joined at once, so the block has been given back before the second material
    // asks for one.
    std::thread([copy] { copy->Release(); }).join();

    SharedMaterialData* secondBuilt = second->AcquireSharedMaterialData();
    // The second material's record is held, so the write needs a copy, and that copy is placed in
    // the block just released. It must be filled wholly from the second material's record.
    second->SetFloat(gloss, 0.125f);
    const SharedMaterialData* secondCopy = second->GetSharedMaterialData();
    EXPECT_EQ(released, static_cast<const void*>(secondCopy)) << "the released copy's block serves the copy";
    EXPECT_EQ(0.125f, glossOf(secondCopy));
    EXPECT_EQ(0, secondCopy->GetTagOverride(renderType)) << "no tag of the released copy";
    EXPECT_FALSE(secondCopy->keywords.IsEnabled(ShaderKeywordMap::Create("KW_FIRST")));
    EXPECT_EQ(second->GetInstanceID(), secondCopy->owner);
    EXPECT_EQ(1, secondCopy->GetRefCount());
    EXPECT_EQ(0.5f, glossOf(secondBuilt)) << "the held record keeps the old value";
    EXPECT_EQ(1, secondBuilt->GetRefCount());
    secondBuilt->Release();

    // The first material had already moved to its later copy, which is a different block. Reusing
    // the released one must leave its value and its tag alone.
    const SharedMaterialData* firstNow = first->GetSharedMaterialData();
    EXPECT_EQ(0.75f, glossOf(firstNow));
    EXPECT_EQ(opaque, firstNow->GetTagOverride(renderType));

    // Written in place from now on; a held copy is copied again.
    second->SetFloat(gloss, 0.375f);
    EXPECT_EQ(secondCopy, second->GetSharedMaterialData());
    SharedMaterialData* held = second->AcquireSharedMaterialData();
    second->SetFloat(gloss, 0.625f);
    EXPECT_EQ(0.375f, glossOf(held));
    EXPECT_EQ(0.625f, glossOf(second->GetSharedMaterialData()));
    held->Release();
}
