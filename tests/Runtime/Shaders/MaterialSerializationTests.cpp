/*
 * Checks the stored form of a material: the bytes a write produces, the type tree that describes
 * them, and what the readers make of current, older and malformed data. Materials are either
 * filled through their setters and written, or laid out byte by byte with HandMaterial or Bytes.
 * They are then read by a stream reader, which takes fields by position, or by the converting
 * reader, which follows a stored tree. StoredState turns a material into lines of text so that two
 * of them can be compared. Reading only fills the stored fields; AfterLoad then rebuilds what is
 * derived from them, such as the keyword set.
 */
#include "tests/Runtime/Shaders/MaterialTestSupport.h"
#include "tests/Runtime/Shaders/ShaderSerializationSupport.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace materialtest;

namespace
{
// Everything of a material the stored form carries, as text.
std::vector<std::string> StoredState(const Material& material)
{
    // One line for each stored value, so that a failed comparison prints the entry that differs.
    // Entries keep the order in which their containers iterate, so a change of order counts as a
    // difference too.
    std::vector<std::string> out;
    out.push_back(std::string("name ") + material.GetName());
    out.push_back("shader " + std::to_string(material.GetShaderInstanceID()));
    out.push_back("keywords " + shadertest::Text(material.GetShaderKeywords()));
    out.push_back("lightmap " + std::to_string(material.GetLightmapFlags()));
    out.push_back("instancing " + std::to_string(material.GetEnableInstancingVariants()));
    out.push_back("doubleSided " + std::to_string(material.GetDoubleSidedGI()));
    out.push_back("queue " + std::to_string(material.GetCustomRenderQueue()));
    // Without shared data the tag and pass lines are simply left out, so such a material compares
    // unequal to one that has overrides or disabled passes.
    if (const SharedMaterialData* data = material.GetSharedMaterialData())
    {
        // The value's id is printed beside its text, so two values that print alike but have
        // different ids still differ.
        for (const auto& [tag, value] : data->tagOverrides)
            out.push_back("tag " + shadertest::Text(GetShaderTagName(tag)) + "=" +
                          shadertest::Text(GetShaderTagName(value)) + " " + std::to_string(value));
        for (ShaderTagID pass : data->disabledPasses)
            out.push_back("disabled " + shadertest::Text(GetShaderTagName(pass)));
    }
    const CorvaPropertySheet& saved = material.GetSavedProperties();
    for (const auto& [name, env] : saved.m_TexEnvs)
        out.push_back(std::string("tex ") + name.GetName() + " " + std::to_string(env.m_Texture.GetInstanceID()) + " " +
                      std::to_string(env.m_Scale.x) + " " + std::to_string(env.m_Scale.y) + " " +
                      std::to_string(env.m_Offset.x) + " " + std::to_string(env.m_Offset.y));
    // std::to_string prints six decimals, so 2.5f becomes "2.500000" and differences smaller than
    // that do not show.
    for (const auto& [name, value] : saved.m_Floats)
        out.push_back(std::string("float ") + name.GetName() + " " + std::to_string(value));
    for (const auto& [name, c] : saved.m_Colors)
        out.push_back(std::string("color ") + name.GetName() + " " + std::to_string(c.r) + " " + std::to_string(c.g) +
                      " " + std::to_string(c.b) + " " + std::to_string(c.a));
    return out;
}

// Returns the offset of the first match. An absent text gives npos, the largest size_t, and so
// compares as later than any text that is found. The search uses the string's full length, so the
// text may contain zero bytes.
size_t Find(const std::vector<uint8_t>& bytes, const std::string& text)
{
    auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
}

// Runs the material's own transfer code with a builder in place of a reader or writer, so the tree
// lists the fields that this code visits, in its order.
TypeTree TreeOf(Material& material)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    material.VirtualTransfer(builder);
    return tree;
}

// The source written, then read back into the target by the reader of the kind.
bool ReadAs(ReadKind kind, Material& source, Material& target)
{
    std::vector<uint8_t> bytes = shadertest::Write(source);
    const TypeTree tree = TreeOf(source);
    // Swapped data is made from the normal bytes by reversing each value in place. This needs the
    // tree, because the bytes alone do not tell where a value starts or how wide it is.
    const bool swapped = kind == ReadKind::kStreamSwapped || kind == ReadKind::kConvertedSwapped;
    if (swapped && !SwapObjectDataByteOrder(tree, bytes))
        return false;
    dynamic_array<uint8_t> array = shadertest::ToArray(bytes);
    switch (kind)
    {
    // A stream read succeeds only if it uses up exactly the bytes written. A field skipped or read
    // twice shows up here, even if the values happen to look right.
    case ReadKind::kStream:
        return ReadFromBytes<BinaryStreamReader>(target, array) == array.size();
    case ReadKind::kStreamSwapped:
        return ReadFromBytes<BinaryStreamReaderSwapped>(target, array) == array.size();
    case ReadKind::kConverted:
    case ReadKind::kConvertedSwapped:
    {
        EnsureConvertingReaderReady();
        // The bytes move into the reader, so from here on their size has to come from read.Size()
        // and not from array.
        ConvertingRead read(tree, std::move(array), swapped ? kTransferSwapEndianness : kNoTransferOptions);
        target.VirtualTransfer(read.reader);
        // The end may fall up to 3 bytes short of the size, which leaves room for final padding to
        // a 4-byte boundary: with 100 bytes, an end from 97 to 100 passes, while 96 or 101 fails.
        return read.End() <= read.Size() && read.End() + 3 >= read.Size();
    }
    }
    // Reached only for a kind that the switch does not list, which counts as a failed read.
    return false;
}

// The stored bytes read by the converting reader under the tree.
uint64_t ConvertingReadOf(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, Material& target)
{
    EnsureConvertingReaderReady();
    // ConvertingRead takes its buffer by move, so it gets a copy and the caller's bytes stay
    // usable for another tree. The returned end position lets the caller check how much was used.
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes.begin(), bytes.end());
    ConvertingRead read(tree, std::move(copy));
    target.VirtualTransfer(read.reader);
    return read.End();
}

// A stored material by hand: fields 1-9 empty or as given, then the maps.
struct HandMaterial
{
    // Holds the stored bytes in file order. After Head the caller must append the three maps of
    // the saved properties, each starting with its count: textures, floats, colours. A map without
    // entries still needs its zero count.
    Bytes bytes;

    HandMaterial& Head(int32_t shaderID = 0)
    {
        // Stream readers have no field names to go by, so the order, widths and padding here must
        // match the layout that TheTypeTreeDeclaresTheStoredLayout checks.
        bytes.String("Hand").Align();
        // A reference is a 32-bit file ID followed by a 64-bit path ID. These tests put an
        // instance ID straight into the first and leave the second 0; a shader ID of 0 means no
        // shader.
        bytes.U32(uint32_t(shaderID)).U64(0);
        bytes.String("").Align();
        // The two flags take one byte each and are padded together, so they fill 4 bytes and the
        // queue starts on a 4-byte boundary. The 4 before them is also the value a new material
        // has for its lightmap flags.
        bytes.U32(4).U8(0).U8(0).Align();
        bytes.U32(uint32_t(-1));
        bytes.U32(0);         // tags
        bytes.U32(0).Align(); // disabled passes
        return *this;
    }
};
} // namespace

class MaterialSerialization : public MaterialTest
{
protected:
    // Sets the stored fields to values other than those of a new material, such as lightmap flags
    // 2 instead of 4, so a reader that drops a field leaves a visible difference.
    Material& Filled()
    {
        Material& material = *Material::CreateMaterial(LitShaderObject(), 0);
        material.SetName("Filled");
        material.SetShaderKeywords("KW_B KW_A");
        material.SetLightmapFlags(2);
        material.SetEnableInstancingVariants(true);
        material.SetDoubleSidedGI(true);
        material.SetCustomRenderQueue(2600);
        // "RenderType" is set before "Alpha", so finding them in name order in the bytes shows
        // that the writer sorts them and does not follow the order of the calls.
        material.SetTagOverride(RegisterShaderTag("RenderType"), RegisterShaderTag("Opaque"));
        material.SetTagOverride(RegisterShaderTag("Alpha"), RegisterShaderTag("One"));
        material.SetTexture(Name("_MainTex"), &MakeTexture());
        material.SetTextureScaleAndOffset(Name("_MainTex"), Vector2f(2, 3), Vector2f(0.5f, 0.25f));
        // Registered in the other order than their names sort.
        material.GetSavedProperties().m_Floats.emplace(Name("zz_RegisteredFirst"), 7.0f);
        // These two go straight into the saved map, because SetFloat updates a saved entry but
        // does not add a missing one; the "erased through the saved form" case below relies on
        // that.
        material.GetSavedProperties().m_Floats.emplace(Name("aa_RegisteredSecond"), 8.0f);
        material.SetFloat(Name("_Glossiness"), 0.125f);
        material.SetColor(Name("_Color"), ColorRGBAf{0.1f, 0.2f, 0.3f, 0.4f});
        return material;
    }
};

TEST_F(MaterialSerialization, EveryReaderGivesBackWhatTheWriterWroteWithMapsInNameOrder)
{
    Material& source = Filled();
    const std::vector<uint8_t> bytes = shadertest::Write(source);
    // Names sort by byte value: '_' is 0x5F and 'a' is 0x61, so the names with a leading
    // underscore come first, then "aa_", then "zz_". "zz_RegisteredFirst" has the smaller
    // identifier, so sorting by identifier would fail here. "_StencilRef" and "_ZWrite" are not
    // set by Filled; they come from the shader's defaults.
    EXPECT_LT(Find(bytes, "aa_RegisteredSecond"), Find(bytes, "zz_RegisteredFirst"));
    EXPECT_LT(Find(bytes, "_Glossiness"), Find(bytes, "_StencilRef"));
    EXPECT_LT(Find(bytes, "_StencilRef"), Find(bytes, "_ZWrite"));
    EXPECT_LT(Find(bytes, "_ZWrite"), Find(bytes, "aa_RegisteredSecond"));
    EXPECT_LT(Find(bytes, "Alpha"), Find(bytes, "RenderType")) << "tags in name order";

    for (ReadKind kind :
         {ReadKind::kStream, ReadKind::kStreamSwapped, ReadKind::kConverted, ReadKind::kConvertedSwapped})
    {
        // A new target for each reader, so no value left by the one before can hide a field that
        // was not read.
        Material& target = Make<Material>();
        ASSERT_TRUE(ReadAs(kind, source, target)) << ReadKindName(kind);
        // Compared before AfterLoad, so the transfer alone must have restored the stored fields.
        EXPECT_EQ(StoredState(source), StoredState(target)) << ReadKindName(kind);
        // The keyword set is rebuilt by the load.
        target.AfterLoad(0);
        EXPECT_EQ(source.GetSharedMaterialData()->keywords, target.GetSharedMaterialData()->keywords);
        // Instancing was stored as a plain flag; after the load it must also show in the shared
        // data.
        EXPECT_TRUE(target.GetSharedMaterialData()->HasInstancing());
        EXPECT_EQ(0.125f, target.GetFloat(Name("_Glossiness")));
    }
}

TEST_F(MaterialSerialization, TheTypeTreeDeclaresTheStoredLayout)
{
    Material& material = Make<Material>();
    const TypeTree tree = TreeOf(material);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("Material", root.Type());
    EXPECT_EQ(6, root.Node().m_Version);
    // The order is part of the format, since the stream readers go by position. Only
    // m_DoubleSidedGI is aligned, because the padding follows the second of the two flags and not
    // each of them.
    EXPECT_EQ(
        (std::vector<std::string>{"m_Name: string", "m_Shader: PPtr<Shader>", "m_ShaderKeywords: string",
                                  "m_LightmapFlags: unsigned int", "m_EnableInstancingVariants: bool",
                                  "m_DoubleSidedGI: bool (aligned)", "m_CustomRenderQueue: int", "stringTagMap: map",
                                  "disabledShaderPasses: vector", "m_SavedProperties: CorvaPropertySheet"}),
        shadertest::Children(root));
    EXPECT_EQ((std::vector<std::string>{"m_FileID: int", "m_PathID: SInt64"}),
              shadertest::Children(root.FindByPath("m_Shader")));
    const TypeTreeCursor keywordArray = root.FindByPath("m_ShaderKeywords.Array");
    // The alignment flag sits on the character array, while the string above it only carries the
    // mark that something inside is aligned. That parent is tested for the one bit, the array for
    // its exact flags.
    EXPECT_EQ(kHideInEditorMask | kAlignBytesFlag, keywordArray.Node().m_MetaFlag);
    EXPECT_NE(0u, root.FindByPath("m_ShaderKeywords").Node().m_MetaFlag & kAnyChildUsesAlignBytesFlag);
    EXPECT_EQ((std::vector<std::string>{"first: string", "second: string"}),
              shadertest::Children(root.FindByPath("stringTagMap.Array.data")));
    // Both arrays hold aligned strings, so both carry the child-aligned mark as well.
    EXPECT_EQ(kAnyChildUsesAlignBytesFlag, root.FindByPath("stringTagMap.Array").Node().m_MetaFlag);
    // The pass list is itself aligned and the tag map is not, which is why Head calls Align after
    // the pass count and not after the tag count.
    EXPECT_EQ(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag,
              root.FindByPath("disabledShaderPasses.Array").Node().m_MetaFlag);
    EXPECT_STREQ("string", root.FindByPath("disabledShaderPasses.Array.data").Type());

    const TypeTreeCursor sheet = root.FindByPath("m_SavedProperties");
    // Version 3 stores a property name as a plain string. Version 2 wrapped it in a structure,
    // which VersionTwoKeysReadIntoTheSameMapsAsVersionThree covers, so the number must change
    // along with the key's layout.
    EXPECT_EQ(3, sheet.Node().m_Version);
    EXPECT_EQ((std::vector<std::string>{"m_TexEnvs: map", "m_Floats: map", "m_Colors: map"}),
              shadertest::Children(sheet));
    EXPECT_EQ((std::vector<std::string>{"first: string", "second: CorvaTexEnv"}),
              shadertest::Children(sheet.FindByPath("m_TexEnvs.Array.data")));
    const TypeTreeCursor env = sheet.FindByPath("m_TexEnvs.Array.data.second");
    EXPECT_EQ((std::vector<std::string>{"m_Texture: PPtr<Texture>", "m_Scale: Vector2f", "m_Offset: Vector2f"}),
              shadertest::Children(env));
    for (const char* vector : {"m_Scale", "m_Offset"})
    {
        EXPECT_EQ(0x200000u, env.FindByPath(vector).Node().m_MetaFlag) << vector;
        EXPECT_EQ((std::vector<std::string>{"x: float", "y: float"}), shadertest::Children(env.FindByPath(vector)));
    }
    EXPECT_EQ((std::vector<std::string>{"first: string", "second: float"}),
              shadertest::Children(sheet.FindByPath("m_Floats.Array.data")));
    EXPECT_EQ((std::vector<std::string>{"r: float", "g: float", "b: float", "a: float"}),
              shadertest::Children(sheet.FindByPath("m_Colors.Array.data.second")));
    EXPECT_STREQ("ColorRGBA", sheet.FindByPath("m_Colors.Array.data.second").Type());
}

TEST_F(MaterialSerialization, VersionTwoKeysReadIntoTheSameMapsAsVersionThree)
{
    // Describes only the saved floats and colours. Whatever the tree leaves out, such as the name,
    // the shader and the textures, is not read and keeps the target's initial value.
    auto tree = [](bool legacy)
    {
        StoredTree stored("Material");
        stored.Begin("m_SavedProperties", "CorvaPropertySheet").Version(legacy ? 2 : 3);
        for (const char* map : {"m_Floats", "m_Colors"})
        {
            // A structure adds no bytes of its own, so the wrapped key and the plain string occupy
            // the same bytes. Only the tree differs, and one buffer serves both versions.
            stored.BeginArray(map, "map").Begin("data", "pair");
            if (legacy)
                stored.Begin("first", "FastPropertyName").String("name").End();
            else
                stored.String("first");
            if (std::string(map) == "m_Floats")
                stored.Field("second", "float", 4);
            else
                stored.Begin("second", "ColorRGBA")
                    .Field("r", "float", 4)
                    .Field("g", "float", 4)
                    .Field("b", "float", 4)
                    .Field("a", "float", 4)
                    .End();
            stored.End().EndArray();
        }
        stored.End();
        return stored.Finish();
    };
    Bytes bytes;
    // A string is a 32-bit length, its characters and then padding. "_Old" takes 4 + 4 = 8 bytes
    // and needs none; "_Older" takes 4 + 6 = 10 and is padded to 12, so a reader that misses the
    // padding gets the second value wrong.
    bytes.U32(2).String("_Old").Align().F32(1.5f).String("_Older").Align().F32(2.5f);
    bytes.U32(1).String("_Tone").Align().F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f);

    std::vector<std::vector<std::string>> states;
    for (bool legacy : {true, false})
    {
        Material& target = Make<Material>();
        // The end must equal the full size, which shows that both trees step over the same bytes
        // up to the last colour component.
        EXPECT_EQ(bytes.Array().size(), ConvertingReadOf(tree(legacy), bytes.Array(), target)) << legacy;
        EXPECT_EQ(2u, target.GetSavedProperties().m_Floats.size());
        states.push_back(StoredState(target));
    }
    EXPECT_EQ(states[0], states[1]);
    // Equal states could both be wrong in the same way, so one value is also checked against the
    // bytes written above.
    EXPECT_NE(states[0].end(), std::find(states[0].begin(), states[0].end(), "float _Older 2.500000"));
}

TEST_F(MaterialSerialization, OlderDataWithoutDoubleSidedGIKeepsTheDefault)
{
    StoredTree stored("Material");
    // In this layout the single flag is followed by its own padding, so the queue lies at offset
    // 4. The converting reader matches fields by name, which lets it go from one flag to the queue
    // although today's layout has a second flag between them.
    stored.Field("m_EnableInstancingVariants", "bool", 1).Align().Field("m_CustomRenderQueue", "int", 4);
    Bytes bytes;
    bytes.U8(1).Align().U32(3100);
    Material& target = Make<Material>();
    ConvertingReadOf(stored.Finish(), bytes.Array(), target);
    EXPECT_TRUE(target.GetEnableInstancingVariants());
    // Fields that the stored tree lacks keep the values of a new material: false here and 4 for
    // the lightmap flags below.
    EXPECT_FALSE(target.GetDoubleSidedGI());
    EXPECT_EQ(3100, target.GetCustomRenderQueue());
    EXPECT_EQ(4u, target.GetLightmapFlags());
}

TEST_F(MaterialSerialization, EmptyTagValuesAndDisabledPassesSurviveARoundTrip)
{
    HandMaterial hand;
    Bytes& b = hand.bytes;
    // Written out in full because Head ends with zero counts for tags and passes, and this test
    // needs entries in both.
    b.String("Hand").Align().U32(0).U64(0).String("").Align().U32(4).U8(0).U8(0).Align().U32(uint32_t(-1));
    // Tags: an empty value and a name repeated with another case (one tag).
    b.U32(3).String("RenderType").Align().String("").Align();
    // Tag names ignore case, so this is "RenderType" again. The first value stays and "Second" is
    // dropped, which is why three stored pairs give two overrides.
    b.String("rendertype").Align().String("Second").Align();
    b.String("Zeta").Align().String("Last").Align();
    b.U32(2).String("ShadowCaster").Align().String("Always").Align();
    b.U32(0).U32(0).U32(0);
    dynamic_array<uint8_t> bytes = b.Array();
    Material& target = Make<Material>();
    ASSERT_EQ(bytes.size(), ReadFromBytes<BinaryStreamReader>(target, bytes));
    const SharedMaterialData& data = *target.GetSharedMaterialData();
    ASSERT_EQ(2u, data.tagOverrides.size());
    EXPECT_EQ(0, data.GetTagOverride(RegisterShaderTag("RenderType"))) << "the empty value is id 0";
    EXPECT_EQ(RegisterShaderTag("RenderType"), data.tagOverrides[0].first);
    EXPECT_EQ(RegisterShaderTag("Last"), data.GetTagOverride(RegisterShaderTag("Zeta")));
    // The passes keep their stored order: "ShadowCaster" stays ahead of "Always", unlike the tags,
    // which are written by name.
    EXPECT_EQ((std::vector<ShaderTagID>{RegisterShaderTag("ShadowCaster"), RegisterShaderTag("Always")}),
              std::vector<ShaderTagID>(data.disabledPasses.begin(), data.disabledPasses.end()));

    // The write starts from the material as read, with the repeated tag already merged, so the
    // second read is compared with target and not with the bytes made by hand.
    const std::vector<uint8_t> written = shadertest::Write(target);
    Material& again = Make<Material>();
    dynamic_array<uint8_t> writtenArray = shadertest::ToArray(written);
    ASSERT_EQ(written.size(), ReadFromBytes<BinaryStreamReader>(again, writtenArray));
    EXPECT_EQ(StoredState(target), StoredState(again));
    // "RenderType" has 10 characters, then come 2 bytes of padding and the 4-byte length 0 of the
    // empty value: 10 + 2 + 4 = 16. The explicit length keeps the zero bytes, at which a plain C
    // string would end.
    EXPECT_NE(std::string::npos, Find(written, std::string("RenderType\0\0\0\0\0\0\0", 16)))
        << "the tag with an empty value";
}

TEST_F(MaterialSerialization, AMaterialWrittenBeforeItWasBuiltCarriesTheShadersDefaults)
{
    Shader& lit = LitShaderObject();
    HandMaterial hand;
    hand.Head(lit.GetInstanceID());
    hand.bytes.U32(0).U32(0).U32(0);
    dynamic_array<uint8_t> bytes = hand.bytes.Array();
    Material& loaded = Make<Material>();
    ASSERT_EQ(bytes.size(), ReadFromBytes<BinaryStreamReader>(loaded, bytes));
    // AfterLoad has not been called, so the maps still hold just what was stored, which is
    // nothing.
    EXPECT_TRUE(loaded.GetSavedProperties().m_Floats.empty());

    const std::vector<uint8_t> written = shadertest::Write(loaded);
    Material& again = Make<Material>();
    dynamic_array<uint8_t> writtenArray = shadertest::ToArray(written);
    ASSERT_EQ(written.size(), ReadFromBytes<BinaryStreamReader>(again, writtenArray));
    // The stored maps were empty, so these entries can only have come from the shader during the
    // write. Without them the file would lose the defaults that the material stands for.
    EXPECT_EQ(3u, again.GetSavedProperties().m_Floats.size());
    EXPECT_EQ(0.5f, again.GetSavedProperties().m_Floats.at(Name("_Glossiness")));
    EXPECT_EQ(2u, again.GetSavedProperties().m_Colors.size());
    EXPECT_EQ(1u, again.GetSavedProperties().m_TexEnvs.size());
}

TEST_F(MaterialSerialization, BadStoredMapsReadIntoDefinedMaps)
{
    Shader& lit = LitShaderObject();
    // Repeated names (the first kept), unknown names, a dangling texture.
    HandMaterial hand;
    hand.Head(lit.GetInstanceID());
    // One texture entry: name, reference, scale (1, 1) and offset (0, 0). No object has the ID
    // 987654, so the entry loads but GetTexture gives null.
    hand.bytes.U32(1).String("_MainTex").Align().U32(987654).U64(0).F32(1).F32(1).F32(0).F32(0);
    // The count of 3 includes "_NoSuchProperty" on the next line. Of the two values for
    // "_Glossiness", 0.25 comes first and must win over 0.75.
    hand.bytes.U32(3).String("_Glossiness").Align().F32(0.25f).String("_Glossiness").Align().F32(0.75f);
    hand.bytes.String("_NoSuchProperty").Align().F32(9.0f);
    hand.bytes.U32(0);
    dynamic_array<uint8_t> bytes = hand.bytes.Array();
    Material& loaded = Make<Material>();
    ASSERT_EQ(bytes.size(), ReadFromBytes<BinaryStreamReader>(loaded, bytes));
    loaded.AfterLoad(0);
    EXPECT_EQ(0.25f, loaded.GetSavedProperties().m_Floats.at(Name("_Glossiness")));
    EXPECT_EQ(0.25f, loaded.GetFloat(Name("_Glossiness")));
    EXPECT_EQ(9.0f, loaded.GetSavedProperties().m_Floats.at(Name("_NoSuchProperty"))) << "kept for writing";
    // The saved map may hold names that the shader lacks. They survive for the next write but do
    // not become properties of the material.
    EXPECT_FALSE(loaded.HasProperty(Name("_NoSuchProperty")));
    EXPECT_EQ(nullptr, loaded.GetTexture(Name("_MainTex")));
    EXPECT_TRUE(loaded.GetSharedMaterialData()->IsReady());

    // Counts far beyond the bytes: the read stops at the end.
    struct Cut
    {
        const char* what;
        // Counts of the three maps in stored order. The first one that is not zero is the last
        // thing written, so the entries it promises are missing entirely.
        uint32_t counts[3];
    };
    // The sizes also strain 32-bit arithmetic: 0xFFFFFFF0 is negative as a signed value, and
    // 0x40000000 colours of 16 bytes come to 2^34 bytes, which wraps to 0 in 32 bits.
    const Cut cuts[] = {
        {"textures", {0x7FFFFFFF, 0, 0}}, {"floats", {0, 0xFFFFFFF0, 0}}, {"colours", {0, 0, 0x40000000}}};
    for (const Cut& cut : cuts)
    {
        HandMaterial absurd;
        absurd.Head(lit.GetInstanceID());
        absurd.bytes.U32(cut.counts[0]);
        // A later count is written only if the earlier ones are zero. After a nonzero count,
        // further bytes would be taken as its entries.
        if (cut.counts[0] == 0)
            absurd.bytes.U32(cut.counts[1]);
        if (cut.counts[0] == 0 && cut.counts[1] == 0)
            absurd.bytes.U32(cut.counts[2]);
        dynamic_array<uint8_t> data = absurd.bytes.Array();
        Material& target = Make<Material>();
        EXPECT_LE(ReadFromBytes<BinaryStreamReader>(target, data), data.size()) << cut.what;
        target.AfterLoad(0);
        // The shader has three float properties, so a larger map would mean that entries were made
        // up from the missing data. "_Glossiness" then falls back to the shader's default of 0.5.
        EXPECT_LE(target.GetSavedProperties().m_Floats.size(), 3u) << cut.what;
        EXPECT_EQ(0.5f, target.GetFloat(Name("_Glossiness"))) << cut.what;
    }
}

TEST_F(MaterialSerialization, TheReferenceRemapperVisitsTheShaderThenTheTexturesInIdOrder)
{
    Material& source = Filled();
    struct Remap : GenerateIDFunctor
    {
        int32_t GenerateInstanceID(int32_t id, TransferMetaFlags) override
        {
            seen.push_back(id);
            // 0 stands for no object and must stay 0. Other IDs move by 1000, so a reference that
            // was replaced can be told from one that was only visited.
            return id == 0 ? 0 : id + 1000;
        }
        std::vector<int32_t> seen;
    } remap;
    // Both IDs are read before the transfer, because the remapper writes the new ones into the
    // material itself.
    const int32_t shader = source.GetShaderInstanceID();
    const int32_t texture = source.GetSavedProperties().m_TexEnvs.at(Name("_MainTex")).m_Texture.GetInstanceID();
    PPtrRemapper remapper(kNoTransferOptions, true);
    remapper.SetGenerateIDFunctor(&remap);
    source.VirtualTransfer(remapper);
    // Comparing the whole list also shows that each reference is visited once and that nothing
    // else is reported.
    EXPECT_EQ((std::vector<int32_t>{shader, texture}), remap.seen);
    EXPECT_EQ(shader + 1000, source.GetShaderInstanceID());
    EXPECT_EQ(texture + 1000, source.GetSavedProperties().m_TexEnvs.at(Name("_MainTex")).m_Texture.GetInstanceID());
}

// The setters remember the saved entry they wrote last; each way the saved
// maps can lose or replace that entry must leave the next set writing the
// entry the maps hold then (a stale one would be freed memory).
TEST_F(MaterialSerialization, SavedSettersWriteTheEntriesTheMapsHoldAfterTheyChange)
{
    const FastPropertyName gloss = Name("_Glossiness");
    const FastPropertyName color = Name("_Color");
    const ColorRGBAf before{0.1f, 0.2f, 0.3f, 0.4f};
    const ColorRGBAf after{0.6f, 0.7f, 0.8f, 0.9f};
    Material* stored = Material::CreateMaterial(LitShaderObject(), 0);
    struct Case
    {
        const char* what;
        std::function<void(Material&)> change;
        // Whether the saved maps hold both entries at the end. It is false only where the case
        // erases them without adding them back, since a setter does not create a missing saved
        // entry.
        bool saved;
    };
    // Each change runs between two rounds of setting the same properties. In the last case
    // ASSERT_TRUE leaves only the lambda, so after a failed read the checks below still run.
    const Case cases[] = {
        {"erased and added again through the saved form",
         [](Material& m)
         {
             CorvaPropertySheet& saved = m.GetSavedProperties();
             saved.m_Floats.erase(Name("_Glossiness"));
             saved.m_Colors.erase(Name("_Color"));
             saved.m_Floats[Name("_Glossiness")] = 0.0f;
             saved.m_Colors[Name("_Color")] = ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f};
         },
         true},
        {"erased through the saved form",
         [](Material& m)
         {
             m.GetSavedProperties().m_Floats.erase(Name("_Glossiness"));
             m.GetSavedProperties().m_Colors.erase(Name("_Color"));
         },
         false},
        {"reset", [](Material& m) { m.Reset(); }, true},
        {"read from a stored form", [&](Material& m) { ASSERT_TRUE(ReadAs(ReadKind::kStream, *stored, m)); }, true},
    };
    for (const Case& c : cases)
    {
        Material* material = Material::CreateMaterial(LitShaderObject(), 0);
        // These first calls make the setters remember the saved entries, which the change then
        // removes or replaces. Without them there would be nothing stale to catch.
        material->SetFloat(gloss, 0.25f);
        material->SetColor(color, before);
        c.change(*material);
        material->SetFloat(gloss, 0.75f);
        material->SetColor(color, after);
        // The cast picks the const overload, so the check reads the maps without going through the
        // mutable access that the cases use to change them.
        const CorvaPropertySheet& saved = static_cast<const Material*>(material)->GetSavedProperties();
        const auto savedFloat = saved.m_Floats.find(gloss);
        const auto savedColor = saved.m_Colors.find(color);
        // Both assertions have to come before the values are read, because using an iterator equal
        // to end() is undefined.
        ASSERT_EQ(c.saved, savedFloat != saved.m_Floats.end()) << c.what;
        ASSERT_EQ(c.saved, savedColor != saved.m_Colors.end()) << c.what;
        if (c.saved)
        {
            EXPECT_EQ(0.75f, savedFloat->second) << c.what;
            EXPECT_EQ(after.r, savedColor->second.r) << c.what;
            EXPECT_EQ(after.a, savedColor->second.a) << c.what;
        }
        // The value in use must follow the setter in each case, even where no saved entry is left
        // to write.
        EXPECT_EQ(0.75f, material->GetFloat(gloss)) << c.what;
    }
}
