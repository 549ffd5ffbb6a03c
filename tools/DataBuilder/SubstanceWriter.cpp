/*
 * Builds a small procedural material in memory, with its archive, one baked texture and one
 * without pixels, and turns it into named byte seeds or adds it to a serialized file.
 * MakeSubstanceFixture creates and links the four objects, and the caller keeps them until
 * DestroySubstanceFixture. The parts agree through shared constants: the prototype name, input
 * identifiers 101 to 103 and output numbers 7 and 8 recur in the archive, the material and the
 * textures, so a change to one has to be made in the others. BuildSubstanceSeeds renumbers the
 * references between the objects before it writes them, which keeps run-dependent IDs out of the
 * seeds.
 */
#include "tools/DataBuilder/SubstanceWriter.h"

#include "Platform/Substance/SubstanceKit.h"
#include "Platform/Substance/SubstanceKitGraph.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

namespace
{
// The type record comes from T itself, which is what makes the downcast sound. The caller owns the
// result and has to destroy it.
template <class T> T* NewSubstanceObject(const char* name)
{
    T* object = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    object->SetName(name);
    return object;
}

// The identifier has to equal the uid of the matching input in the prototype graph. The internal
// index is derived from it, 101 giving 1 and 103 giving 3, so identifiers are expected to start
// above 100.
SubstanceInput SubstanceFixtureInput(const char* name, int32_t type, int32_t internalType, uint32_t identifier)
{
    SubstanceInput input;
    input.name = name;
    input.label = name;
    input.group = "Fixture";
    input.type = type;
    input.internalType = internalType;
    input.internalIndex = identifier - 100;
    input.internalIdentifier = identifier;
    input.minimum = 0.0f;
    input.maximum = 1.0f;
    input.step = 0.25f;
    input.flags = kSubstanceInputDirty | kSubstanceInputClamp;
    // 7 is the uid of the graph output fed by the tint, and also the upper half of the baked
    // texture's UID.
    input.alteredTexturesUID.insert(7);
    return input;
}
} // namespace

SubstanceArchive* MakeFixtureSubstanceArchive(const char* name)
{
    // The fixture material's prototype: its three inputs and two outputs,
    // the diffuse the tint, the normal a checker of "pattern" cells.
    SubstanceKit::AssemblyGraph graph;
    graph.name = "FixturePrototype";
    const struct
    {
        uint32_t uid, type;
        const char* name;
    } inputs[] = {{101, kSubstanceKitInteger, "pattern"},
                  {102, kSubstanceKitImage, "grunge"},
                  {103, kSubstanceKitFloat3, "tint"}};
    for (const auto& made : inputs)
    {
        SubstanceKit::InputDef input;
        input.uid = made.uid;
        input.type = made.type;
        input.name = made.name;
        graph.inputs.push_back(input);
    }
    // What ref means depends on the tag: an input's uid for kParamInput (103 is "tint"), a
    // position in graph.nodes for kParamNode. Only the first and last components of the value are
    // set here.
    auto param = [](uint32_t tag, uint32_t ref, float value)
    {
        SubstanceKit::Param made;
        made.tag = tag;
        made.ref = ref;
        made.value[0] = made.value[3] = value;
        return made;
    };
    SubstanceKit::Node tint;
    tint.kind = SubstanceKit::kNodeConstant;
    tint.params[0] = param(SubstanceKit::kParamInput, 103, 0);
    SubstanceKit::Node checker;
    checker.kind = SubstanceKit::kNodeChecker;
    checker.params[0] = param(SubstanceKit::kParamConstant, 0, 0);
    checker.params[1] = param(SubstanceKit::kParamConstant, 0, 1);
    checker.params[2] = param(SubstanceKit::kParamInput, 101, 0);
    SubstanceKit::Node normal;
    normal.kind = SubstanceKit::kNodeHeightToNormal;
    // Node 1 is the checker, by its place in the push order below.
    normal.params[0] = param(SubstanceKit::kParamNode, 1, 0);
    normal.params[1] = param(SubstanceKit::kParamConstant, 0, 2);
    // The order matters, because nodes are referred to by position: tint is 0, checker 1 and
    // normal 2. Inserting a node earlier means renumbering the kParamNode reference and the
    // outputs.
    graph.nodes.push_back(tint);
    graph.nodes.push_back(checker);
    graph.nodes.push_back(normal);
    // Each output pairs a uid with a node position: 7 shows the tint (node 0), 8 the normal map
    // (node 2).
    graph.outputs.push_back({7, 0});
    graph.outputs.push_back({8, 2});
    SubstanceKit::Assembly assembly;
    assembly.graphs.push_back(graph);
    const SubstanceKit::KitVector<uint8_t> bytes = SubstanceKit::WriteAssembly(assembly);
    SubstanceArchive* archive = NewSubstanceObject<SubstanceArchive>(name);
    archive->SetAssembly(bytes.data(), bytes.size());
    return archive;
}

// The baked variant stands for graph output 7 and carries pixels; the other stands for output 8
// and gets its description only.
ProceduralTexture* MakeFixtureProceduralTexture(const char* name, bool baked)
{
    ProceduralTexture* texture = NewSubstanceObject<ProceduralTexture>(name);
    SubstanceOutputInfo& info = texture->GetOutputInfo();
    info.type = baked ? 1 : 4;
    info.alphaSource = baked ? 0 : 1;
    info.format = 1;
    info.mipmaps = 0;
    // The upper 32 bits hold the graph output's uid and the lower ones 70, so the baked texture
    // gets 0x700000046. The cast must precede the shift, as shifting a 32-bit value by 32 is
    // undefined.
    info.textureUID = (uint64_t(baked ? 7 : 8) << 32) | 70;
    info.alphaSourceIsGrayscale = true;
    if (baked)
    {
        const TextureParameters parameters{4, 4, 3, kTexFormatRGBA32};
        // Three mip levels of 4x4, 2x2 and 1x1 make 21 texels, 84 bytes at four bytes each.
        std::vector<uint8_t> pixels(size_t(CalculateMipMapsSize(4, 4, kTexFormatRGBA32, 3)));
        // Steps of 29 modulo 256 (17, 46, 75, ...) do not repeat within 256 bytes, so all 84
        // values differ and a misplaced byte would show.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(17 + i * 29);
        texture->SetBakedData(pixels.data(), pixels.size(), parameters);
    }
    return texture;
}

// imageInput may be null, as BuildSubstanceSeeds passes it; it stays the caller's, since
// DestroySubstanceFixture does not touch it.
SubstanceFixture MakeSubstanceFixture(Texture2D* imageInput)
{
    SubstanceFixture fixture;
    fixture.archive = MakeFixtureSubstanceArchive("Fixture.sbsar");
    fixture.textures[0] = MakeFixtureProceduralTexture("Fixture_Diffuse", true);
    fixture.textures[1] = MakeFixtureProceduralTexture("Fixture_Normal", false);
    ProceduralMaterial* material = NewSubstanceObject<ProceduralMaterial>("Fixture");
    material->SetSubstancePackage(fixture.archive);
    material->SetSize(256, 128);
    material->SetGenerateMipmaps(true);
    // Links both ways: the material lists its textures, diffuse first, and each texture points
    // back to the material.
    for (ProceduralTexture* texture : fixture.textures)
    {
        material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
        texture->SetSubstanceMaterial(material);
    }
    ProceduralMaterialData& data = material->GetData();
    // Must equal the graph name written by MakeFixtureSubstanceArchive.
    data.m_PrototypeName = "FixturePrototype";
    data.m_Flags = kProceduralReadable;
    data.m_LoadingBehavior = kProceduralGenerateAtLoad;
    data.m_Hash = Hash128(0x0123456789abcdefull, 0xfedcba9876543210ull);
    // The inputs follow the order of the prototype's own. This one has to stay first, because
    // BuildSubstanceSeeds writes m_Inputs[0] as its enum record.
    SubstanceInput pattern = SubstanceFixtureInput("pattern", kSubstanceInputTypeEnum, kSubstanceInternalInteger, 101);
    pattern.enumValues.resize(2);
    pattern.enumValues[0].value = 1;
    pattern.enumValues[0].text = "Bricks";
    pattern.enumValues[1].value = 2;
    pattern.enumValues[1].text = "Tiles";
    // Holds the chosen entry's value, not its position: 2 is "Tiles", the second entry.
    pattern.value.scalar[0] = 2.0f;
    data.m_Inputs.push_back(pattern);
    SubstanceInput image = SubstanceFixtureInput("grunge", kSubstanceInputTypeTexture, kSubstanceInternalImage, 102);
    image.value.texture = PPtr<Texture2D>(imageInput);
    data.m_Inputs.push_back(image);
    SubstanceInput color = SubstanceFixtureInput("tint", 2, kSubstanceInternalFloat3, 103);
    color.componentLabels.push_back(core::string("R"));
    color.componentLabels.push_back(core::string("G"));
    color.componentLabels.push_back(core::string("B"));
    color.value.scalar[0] = 0.5f;
    color.value.scalar[1] = 0.25f;
    color.value.scalar[2] = 0.75f;
    data.m_Inputs.push_back(color);
    fixture.material = material;
    return fixture;
}

// The material goes before the textures and archive it refers to. Null members are skipped, and
// the struct is reset at the end so that it keeps no pointers to destroyed objects.
void DestroySubstanceFixture(SubstanceFixture& fixture)
{
    for (Object* object : {static_cast<Object*>(fixture.material), static_cast<Object*>(fixture.textures[0]),
                           static_cast<Object*>(fixture.textures[1]), static_cast<Object*>(fixture.archive)})
        if (object != nullptr)
            DestroySingleObject(object);
    fixture = SubstanceFixture();
}

// Takes four consecutive identifiers from firstIdentifier on, so the caller must keep all four
// free. With 1 they match the numbers SubstanceFixtureReferenceNumbers gives.
void AddSubstanceFixture(SerializedFileWriter& file, const SubstanceFixture& fixture, int64_t firstIdentifier)
{
    file.AddObject(*fixture.archive, firstIdentifier);
    file.AddObject(*fixture.material, firstIdentifier + 1);
    file.AddObject(*fixture.textures[0], firstIdentifier + 2);
    file.AddObject(*fixture.textures[1], firstIdentifier + 3);
}

namespace
{
// Instance IDs change from run to run: the seeds name the fixture's objects 1 to 4.
class SubstanceFixtureReferenceNumbers : public GenerateIDFunctor
{
public:
    // Reads the IDs up front, so all four objects must exist. Their order here decides their
    // numbers: archive 1, material 2, textures 3 and 4.
    explicit SubstanceFixtureReferenceNumbers(const SubstanceFixture& fixture)
        : m_IDs{fixture.archive->GetInstanceID(), fixture.material->GetInstanceID(),
                fixture.textures[0]->GetInstanceID(), fixture.textures[1]->GetInstanceID()}
    {
    }
    // Maps a reference to its object's number, so the material's ID becomes 2. A null reference,
    // or one to an object outside the fixture, becomes 0.
    int32_t GenerateInstanceID(int32_t id, TransferMetaFlags) override
    {
        for (int32_t i = 0; i < 4; ++i)
            if (id != 0 && m_IDs[i] == id)
                return i + 1;
        return 0;
    }

private:
    int32_t m_IDs[4];
};
} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildSubstanceSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    SubstanceFixture fixture = MakeSubstanceFixture(nullptr);
    SubstanceFixtureReferenceNumbers numbers(fixture);
    // Has to run before anything is written. Afterwards the references hold the small numbers
    // instead of real instance IDs, so the links are fit only for writing; cleanup goes through
    // the fixture's own pointers.
    for (Object* object : {static_cast<Object*>(fixture.material), static_cast<Object*>(fixture.textures[0]),
                           static_cast<Object*>(fixture.textures[1])})
    {
        PPtrRemapper remapper(kNoTransferOptions, true);
        remapper.SetGenerateIDFunctor(&numbers);
        object->VirtualTransfer(remapper);
    }
    // Puts one mode byte before the data. The low values tell the content apart (0 material, 1
    // texture, 2 input record), 4 is added for big-endian, and the type-tree seeds add 8: a
    // big-endian texture gets 1 | 4 = 5.
    auto add = [&](const char* name, uint8_t mode, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> seed(1, mode);
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        seeds.emplace_back(name, std::move(seed));
    };
    for (bool big : {false, true})
    {
        const uint8_t swapped = big ? 4 : 0;
        const std::string suffix = big ? "-big-endian" : "";
        add(("material" + suffix).c_str(), uint8_t(0 | swapped), WriteObjectStreamBytes(*fixture.material, big));
        add(("texture-baked" + suffix).c_str(), uint8_t(1 | swapped),
            WriteObjectStreamBytes(*fixture.textures[0], big));
    }
    add("material-type-tree", 8, WriteObjectStreamBytes(*fixture.material));
    // Uses the texture without pixels, so both texture variants occur among the seeds.
    add("texture-type-tree", 9, WriteObjectStreamBytes(*fixture.textures[1]));
    // One input record on its own.
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer;
        writer.GetCacheWriter().Begin(cacher);
        writer.Transfer(fixture.material->GetData().m_Inputs[0], "Base");
        // Needed before bytes is copied, as the cached writer may still hold the tail of the
        // record.
        writer.GetCacheWriter().CompleteWriting();
        add("input-enum", 2, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    DestroySubstanceFixture(fixture);
    return seeds;
}
