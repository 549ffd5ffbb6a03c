// The procedural-material producer on its own: the fixture's description
// (tests/data/procedural-fixture, which ProceduralPlayTests plays in the
// player) and refused descriptions.
#include "tools/DataBuilder/ContentProcedural.h"

#include "Platform/Substance/SubstanceKitGraph.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Each test starts from its own temporary content root with an empty Procedural folder, and an
// asset table that holds one shader. Descriptions written into that folder are what
// BuildProceduralMaterials picks up, and the objects it makes are collected in m_Made, so a test
// checks results through m_Assets and leaves destruction to the fixture.
class ProceduralBuildTest : public testing::Test
{
protected:
    // The object model has to be running before the constructor below can create a Shader, so it
    // is started once for the whole suite.
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }

    ProceduralBuildTest()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer; the
        // string holds the real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "corva-procedural-build-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        fs::create_directories(m_Root / "Procedural");
        m_Shader = m_Made.New<Shader>();
        // The table key carries the Shaders/ prefix while a description says just "Sprite".
        // Without this entry even a well-formed description would be refused for its shader.
        m_Assets.Add("Shaders/Sprite", *m_Shader);
    }
    ~ProceduralBuildTest() override
    {
        // The objects go first, including those a refused build may have left in m_Made; m_Assets
        // still lists some of them and must not be used after this.
        m_Made.DestroyAll();
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the test program.
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }
    void Write(const std::string& name, const std::string& text)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a build reads it. Opening truncates, so a second call with the same name replaces
        // the text.
        std::ofstream(m_Root / "Procedural" / name, std::ios::binary) << text;
    }
    // Gives null both for a name that is not in the table and for an asset of another type, so one
    // null check covers either failure.
    template <class T> T* Asset(const std::string& name) { return dynamic_cast<T*>(m_Assets.Find(name)); }

    fs::path m_Root;
    BuildObjects m_Made;
    ContentAssets m_Assets;
    Shader* m_Shader = nullptr;
};

// The result points into data.m_Inputs and stays valid only while that container is unchanged;
// null means no input has the name.
const SubstanceInput* FindInput(const ProceduralMaterialData& data, const char* name)
{
    for (const SubstanceInput& input : data.m_Inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

// The fixture's graph lands in the package as the kit reads it, and the
// material around it names each input's outputs by what the graph reads.
TEST_F(ProceduralBuildTest, TheFixtureBecomesAPackageAMaterialAndItsTextures)
{
    fs::copy_file(fs::path(TestDataFolder()) / "procedural-fixture/Procedural/Swatch.json",
                  m_Root / "Procedural/Swatch.json");
    std::vector<std::string> errors;
    ASSERT_TRUE(BuildProceduralMaterials(m_Root.string(), m_Made, m_Assets, errors)) << testing::PrintToString(errors);

    auto* archive = Asset<SubstanceArchive>("Procedural/Swatch/Package");
    auto* material = Asset<ProceduralMaterial>("Procedural/Swatch");
    auto* albedo = Asset<ProceduralTexture>("Procedural/Swatch/Albedo");
    auto* normal = Asset<ProceduralTexture>("Procedural/Swatch/Normal");
    // All four are checked together before any is dereferenced; a wrong name or type stops the
    // test here.
    ASSERT_TRUE(archive != nullptr && material != nullptr && albedo != nullptr && normal != nullptr);

    SubstanceKit::Assembly assembly;
    ASSERT_EQ(SubstanceKit::ParseAssembly(archive->GetAssembly().data(), archive->GetAssembly().size(), assembly),
              uint32_t(kSubstanceKitOK));
    ASSERT_EQ(assembly.graphs.size(), 1u);
    // A reference into assembly, which therefore has to outlive every use of graph and its uids
    // below.
    const SubstanceKit::AssemblyGraph& graph = assembly.graphs[0];
    EXPECT_EQ(std::string(graph.name.c_str()), "Swatch");
    // Order matters to the checks that follow: the two $ inputs come first and the description's
    // own tint is at index 2.
    ASSERT_EQ(graph.inputs.size(), 3u);
    EXPECT_EQ(std::string(graph.inputs[0].name.c_str()), "$outputsize");
    // Substance gives $outputsize as powers of two, so 5 and 5 stand for a 32 by 32 texture.
    EXPECT_EQ(graph.inputs[0].value[0], 5.0f);
    EXPECT_EQ(graph.inputs[0].value[1], 5.0f);
    EXPECT_EQ(std::string(graph.inputs[1].name.c_str()), "$randomseed");
    EXPECT_EQ(graph.inputs[1].value[0], 7.0f);
    EXPECT_EQ(std::string(graph.inputs[2].name.c_str()), "tint");
    EXPECT_EQ(graph.inputs[2].type, uint32_t(kSubstanceKitFloat4));
    ASSERT_EQ(graph.nodes.size(), 6u);
    EXPECT_EQ(graph.nodes[3].kind, uint32_t(SubstanceKit::kNodeBlend));
    // A parameter fed by an input is stored as a tag plus the input's uid, not its name or index,
    // so the reference must equal the uid of tint.
    EXPECT_EQ(graph.nodes[2].params[0].tag, uint32_t(SubstanceKit::kParamInput));
    EXPECT_EQ(graph.nodes[2].params[0].ref, graph.inputs[2].uid);
    ASSERT_EQ(graph.outputs.size(), 2u);
    // Outputs refer to nodes by index: 3 is the blend node checked above and 5 is the last of the
    // six.
    EXPECT_EQ(graph.outputs[0].node, 3u);
    EXPECT_EQ(graph.outputs[1].node, 5u);

    const ProceduralMaterialData& data = material->GetData();
    EXPECT_EQ(material->GetSubstancePackage().GetInstanceID(), archive->GetInstanceID());
    EXPECT_EQ(material->GetShader(), m_Shader);
    EXPECT_EQ(std::string(data.m_PrototypeName.c_str()), "Swatch");
    EXPECT_EQ(data.m_LoadingBehavior, kProceduralGenerateAtLoadCached);
    // A default Hash128 would mean that the material was left without a hash.
    EXPECT_NE(data.m_Hash, Hash128());
    ASSERT_EQ(material->GetTextures().size(), 2u);
    // The material's textures keep the order of the graph's outputs, Albedo and then Normal.
    EXPECT_EQ(material->GetTextures()[0].GetInstanceID(), albedo->GetInstanceID());
    EXPECT_EQ(material->GetTextures()[1].GetInstanceID(), normal->GetInstanceID());
    const uint32_t albedoUID = graph.outputs[0].uid, normalUID = graph.outputs[1].uid;
    // The texture's UID goes through SubstancePackageUID before it is compared with the graph's;
    // the altered sets below hold the graph's uids directly.
    EXPECT_EQ(SubstancePackageUID(albedo->GetOutputInfo().textureUID), albedoUID);
    EXPECT_EQ(SubstancePackageUID(normal->GetOutputInfo().textureUID), normalUID);
    // The link runs both ways: the material lists the texture and the texture names its material.
    EXPECT_EQ(albedo->GetSubstanceMaterial().GetInstanceID(), material->GetInstanceID());
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs[mainTexture].m_Texture.GetInstanceID(), albedo->GetInstanceID());

    // Which outputs each input alters: the size every one, the seed the
    // noise's normal, the tint the albedo.
    const struct
    {
        const char* input;
        std::set<uint32_t> altered;
    } cases[] = {
        {"$outputsize", {albedoUID, normalUID}},
        {"$randomseed", {normalUID}},
        {"tint", {albedoUID}},
    };
    for (const auto& c : cases)
    {
        const SubstanceInput* input = FindInput(data, c.input);
        ASSERT_NE(input, nullptr) << c.input;
        // Whole sets are compared, so an output listed needlessly fails just as a missing one
        // does.
        EXPECT_EQ(input->alteredTexturesUID, c.altered) << c.input;
        // Only the dirty bit is tested; other flags may be set beside it.
        EXPECT_EQ(input->flags & kSubstanceInputDirty, uint32_t(kSubstanceInputDirty)) << c.input;
    }
    // No null check is needed, since the loop has already asserted that tint is found.
    const SubstanceInput* tint = FindInput(data, "tint");
    EXPECT_EQ(tint->internalIdentifier, graph.inputs[2].uid);
    EXPECT_EQ(tint->value.scalar[1], 0.5f);
}

// Each refused description is named with its file and what is wrong, and
// nothing of it is registered.
TEST_F(ProceduralBuildTest, RefusedDescriptionsAreNamedAndNotRegistered)
{
    // Well-formed parts shared by the cases, so that each case spoils one thing. There is a single
    // node, index 0, which is why an output naming node 1 is refused, and a node 0 that takes node
    // 0 as its parameter fails for not naming an earlier one.
    const std::string nodes = R"("nodes": [{"kind": "constant", "params": [[1, 0, 0, 1]]}])";
    const std::string outputs = R"("outputs": [{"name": "Albedo", "node": 0}])";
    const struct
    {
        const char* what;
        std::string text;
        // The start of the expected message. Some entries stop after the key, leaving the rest of
        // the wording free.
        const char* error;
    } cases[] = {
        {"not JSON", "{", "Procedural/Bad.json: line 1: "},
        {"unknown key", R"({"shader": "Sprite", "colour": 1, )" + nodes + ", " + outputs + "}",
         "Procedural/Bad.json: colour: unknown key"},
        {"unknown shader", R"({"shader": "Glow", )" + nodes + ", " + outputs + "}",
         "Procedural/Bad.json: shader: Glow: no such content shader"},
        {"size too large", R"({"shader": "Sprite", "size": [13, 4], )" + nodes + ", " + outputs + "}",
         "Procedural/Bad.json: size: "},
        {"unknown node kind", R"({"shader": "Sprite", "nodes": [{"kind": "blur", "params": []}], )" + outputs + "}",
         "Procedural/Bad.json: nodes 0: kind: blur: unknown"},
        {"param count", R"({"shader": "Sprite", "nodes": [{"kind": "constant", "params": [1, 2]}], )" + outputs + "}",
         "Procedural/Bad.json: nodes 0: params: constant takes 1"},
        {"later node",
         R"({"shader": "Sprite", "nodes": [{"kind": "levels", "params": [{"node": 0}, [0, 1, 0, 1]]}], )" + outputs +
             "}",
         "Procedural/Bad.json: nodes 0: params 0: expected {\"node\": n} naming an earlier node"},
        {"unknown input",
         R"({"shader": "Sprite", "nodes": [{"kind": "constant", "params": ["tint"]}], )" + outputs + "}",
         "Procedural/Bad.json: nodes 0: params 0: tint: no such input"},
        {"input value",
         R"({"shader": "Sprite", "inputs": [{"name": "tint", "type": "float4", "value": [1, 2]}], )" + nodes + ", " +
             outputs + "}",
         "Procedural/Bad.json: inputs 0: value: expected 4 number(s)"},
        {"input type",
         R"({"shader": "Sprite", "inputs": [{"name": "tint", "type": "image"}], )" + nodes + ", " + outputs + "}",
         "Procedural/Bad.json: inputs 0: type: image: "},
        {"output node", R"({"shader": "Sprite", )" + nodes + R"(, "outputs": [{"name": "Albedo", "node": 1}]})",
         "Procedural/Bad.json: outputs 0: "},
        {"no outputs", R"({"shader": "Sprite", )" + nodes + "}", "Procedural/Bad.json: outputs: missing"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Write("Bad.json", c.text);
        // A fresh table for each case, so nothing registered by an earlier one can hide or cause a
        // failure; m_Made is shared and emptied by the fixture.
        ContentAssets assets;
        assets.Add("Shaders/Sprite", *m_Shader);
        std::vector<std::string> errors;
        EXPECT_FALSE(BuildProceduralMaterials(m_Root.string(), m_Made, assets, errors));
        // One mistake must give exactly one message, with no follow-on errors.
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
        EXPECT_EQ(assets.Find("Procedural/Bad"), nullptr);
        // The one entry is the shader added above; a package or texture left behind under another
        // name would raise the count.
        EXPECT_EQ(assets.GetEntries().size(), 1u);
    }
}
} // namespace
