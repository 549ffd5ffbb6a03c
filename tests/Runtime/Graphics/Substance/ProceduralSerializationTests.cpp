#include "tests/Runtime/Graphics/Substance/SubstanceTestSupport.h"

#include <cfloat>
#include <cstring>

namespace
{
class ProceduralSerialization : public SubstanceTest
{
protected:
    // A material read back through each reader from what the writer wrote.
    enum class ReadKind
    {
        kNative,
        kSwapped,
        kTypeTree,
        kTypeTreeSwapped,
    };
    template <class T> void ReadBack(T& target, T& source, ReadKind kind)
    {
        switch (kind)
        {
        case ReadKind::kNative:
            ReadStream<BinaryStreamReader>(target, Bytes(source));
            break;
        case ReadKind::kSwapped:
            ReadStream<BinaryStreamReaderSwapped>(target, Bytes(source, true));
            break;
        case ReadKind::kTypeTree:
            ReadConverting(target, *BuildObjectTypeTree(source), Bytes(source));
            break;
        case ReadKind::kTypeTreeSwapped:
            ReadConverting(target, *BuildObjectTypeTree(source), Bytes(source, true), kTransferSwapEndianness);
            break;
        }
    }
};

constexpr const char* kReadKindNames[] = {"native", "swapped", "type tree", "type tree swapped"};

TEST_F(ProceduralSerialization, MaterialAndTextureRoundTripThroughEveryReader)
{
    Texture2D* image = Make<Texture2D>("grunge source");
    SubstanceFixture fixture = MakeFixture(image);
    const std::vector<uint8_t> material = Bytes(*fixture.material);
    const std::vector<uint8_t> texture = Bytes(*fixture.textures[0]);
    for (int kind = 0; kind < 4; ++kind)
    {
        SCOPED_TRACE(kReadKindNames[kind]);
        ProceduralMaterial* readMaterial = Fresh<ProceduralMaterial>();
        ReadBack(*readMaterial, *fixture.material, ReadKind(kind));
        EXPECT_EQ(material, Bytes(*readMaterial));
        ASSERT_EQ(3u, readMaterial->GetData().m_Inputs.size());
        const SubstanceInput& pattern = readMaterial->GetData().m_Inputs[0];
        EXPECT_EQ("pattern", std::string(pattern.name.c_str()));
        ASSERT_EQ(2u, pattern.enumValues.size());
        EXPECT_EQ("Tiles", std::string(pattern.enumValues[1].text.c_str()));
        EXPECT_EQ(image->GetInstanceID(), readMaterial->GetData().m_Inputs[1].value.texture.GetInstanceID());
        ASSERT_EQ(2u, readMaterial->GetTextures().size());
        EXPECT_EQ(fixture.textures[1]->GetInstanceID(), readMaterial->GetTextures()[1].GetInstanceID());
        EXPECT_EQ(256, readMaterial->GetWidth());
        EXPECT_EQ(128, readMaterial->GetHeight());
        EXPECT_EQ(fixture.material->GetData().m_Hash, readMaterial->GetData().m_Hash);

        ProceduralTexture* readTexture = Fresh<ProceduralTexture>();
        ReadBack(*readTexture, *fixture.textures[0], ReadKind(kind));
        EXPECT_EQ(texture, Bytes(*readTexture));
        EXPECT_EQ(fixture.textures[0]->GetBakedData().size(), readTexture->GetBakedData().size());
        EXPECT_EQ(fixture.textures[0]->GetBakedParameters(), readTexture->GetBakedParameters());
        EXPECT_EQ(fixture.textures[0]->GetOutputInfo().textureUID, readTexture->GetOutputInfo().textureUID);
    }
}

TEST_F(ProceduralSerialization, ByteSwappedBytesReadAsTheNativeOnes)
{
    SubstanceFixture fixture = MakeFixture();
    for (Object* object : {static_cast<Object*>(fixture.material), static_cast<Object*>(fixture.textures[0]),
                           static_cast<Object*>(fixture.archive)})
    {
        SCOPED_TRACE(object->GetType()->className);
        const std::vector<uint8_t> native = Bytes(*object);
        const std::vector<uint8_t> swapped = Bytes(*object, true);
        EXPECT_NE(native, swapped);
        Object* fromNative = CreateObjectFromType(object->GetType(), 0, kMemBaseObject, kCreateObjectDefault);
        Object* fromSwapped = CreateObjectFromType(object->GetType(), 0, kMemBaseObject, kCreateObjectDefault);
        m_Made.push_back(fromNative);
        m_Made.push_back(fromSwapped);
        ReadStream<BinaryStreamReader>(*fromNative, native);
        EXPECT_EQ(swapped.size(), ReadStream<BinaryStreamReaderSwapped>(*fromSwapped, swapped));
        EXPECT_EQ(Bytes(*fromNative), Bytes(*fromSwapped));
    }
}

// name "ab", label "", group "g", visibleIf "", type 7, value (1, 2, 3, 4)
// and texture 5, internal type 4, index 6, identifier 9, one component
// label "x", minimum -1, maximum 10, step 0.5, flags 0x13, altered {3, 9},
// one enum item (2, "e").
std::vector<uint8_t> HandBuiltInput()
{
    std::vector<uint8_t> bytes;
    auto word = [&](uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    auto real = [&](float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        word(bits);
    };
    auto text = [&](const char* s)
    {
        word(uint32_t(std::strlen(s)));
        for (const char* c = s; *c != 0; ++c)
            bytes.push_back(uint8_t(*c));
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    };
    text("ab");
    text("");
    text("g");
    text("");
    word(7);
    real(1.0f);
    real(2.0f);
    real(3.0f);
    real(4.0f);
    word(5); // m_FileID
    word(0); // m_PathID, 8 bytes
    word(0);
    word(4);
    word(6);
    word(9);
    word(1);
    text("x");
    real(-1.0f);
    real(10.0f);
    real(0.5f);
    word(0x13);
    word(2);
    word(3);
    word(9);
    word(1);
    word(2);
    text("e");
    return bytes;
}

TEST_F(ProceduralSerialization, OneInputAgainstAHandBuiltByteTable)
{
    const std::vector<uint8_t> table = HandBuiltInput();
    dynamic_array<uint8_t> array(kMemTempAlloc);
    array.assign(table.begin(), table.end());
    MemoryCacheReader cacher(array);
    BinaryStreamReader reader;
    reader.GetCacheReader().Begin(cacher, 0, array.size());
    SubstanceInput input;
    reader.Transfer(input, "Base");
    EXPECT_EQ(table.size(), reader.GetCacheReader().End());

    EXPECT_EQ("ab", std::string(input.name.c_str()));
    EXPECT_EQ("g", std::string(input.group.c_str()));
    EXPECT_EQ(7, input.type);
    EXPECT_EQ(4.0f, input.value.scalar[3]);
    EXPECT_EQ(5, input.value.texture.GetInstanceID());
    EXPECT_EQ(9u, input.internalIdentifier);
    ASSERT_EQ(1u, input.componentLabels.size());
    EXPECT_EQ(0.5f, input.step);
    // Read flags lose the hint bit and gain the dirty bit.
    EXPECT_EQ(0x1Bu, input.flags);
    EXPECT_EQ((std::set<uint32_t>{3, 9}), input.alteredTexturesUID);
    ASSERT_EQ(1u, input.enumValues.size());
    EXPECT_EQ(2, input.enumValues[0].value);

    // The writer leaves the flags as they are: with the stored 0x13 it writes the table.
    input.flags = 0x13;
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryCacheWriter out(written);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(out);
    writer.Transfer(input, "Base");
    writer.GetCacheWriter().CompleteWriting();
    EXPECT_EQ(table, std::vector<uint8_t>(written.begin(), written.end()));
}

TEST_F(ProceduralSerialization, AnInputWithoutLabelsOrItemsWritesTwoBareCounts)
{
    SubstanceInput input;
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryCacheWriter out(written);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(out);
    writer.Transfer(input, "Base");
    writer.GetCacheWriter().CompleteWriting();
    // Four empty strings, type, value, three ints, a count, three floats,
    // flags, the set's count and the items' count: nothing pads.
    EXPECT_EQ(size_t(16 + 4 + 28 + 12 + 4 + 12 + 4 + 4 + 4), written.size());
}

TEST_F(ProceduralSerialization, NewInputDefaults)
{
    const SubstanceInput input;
    EXPECT_EQ(1, input.type);
    EXPECT_EQ(8u, input.flags);
    EXPECT_EQ(-FLT_MAX, input.minimum);
    EXPECT_EQ(FLT_MAX, input.maximum);
    EXPECT_EQ(0.0f, input.step);
    EXPECT_EQ(0, input.value.texture.GetInstanceID());
    EXPECT_TRUE(input.componentLabels.empty());

    // Elements a reader adds start so, and keep it for fields the stored layout lacks.
    StoredTree stored("ProceduralMaterial");
    stored.BeginArray("m_Inputs").Begin("data", "SubstanceInput");
    stored.Field("internalType", "int", 4).End().EndArray();
    std::vector<uint8_t> bytes = {1, 0, 0, 0, 5, 0, 0, 0};
    ProceduralMaterial* material = Fresh<ProceduralMaterial>();
    ReadConverting(*material, stored.Finish(), bytes);
    ASSERT_EQ(1u, material->GetData().m_Inputs.size());
    const SubstanceInput& read = material->GetData().m_Inputs[0];
    EXPECT_EQ(5, read.internalType);
    EXPECT_EQ(1, read.type);
    EXPECT_EQ(8u, read.flags);
    EXPECT_EQ(-FLT_MAX, read.minimum);
    EXPECT_EQ(FLT_MAX, read.maximum);
}

std::string TypeOf(const TypeTreeCursor& node)
{
    return node ? node.Type() : "(missing)";
}

TEST_F(ProceduralSerialization, TypeTreeNodes)
{
    SubstanceFixture fixture = MakeFixture();
    const auto tree = BuildObjectTypeTree(*fixture.material);
    const TypeTreeCursor root = tree->Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("ProceduralMaterial", root.Type());
    EXPECT_EQ(6, root.Node().m_Version);
    const struct
    {
        const char* path;
        const char* type;
    } nodes[] = {
        {"m_Textures", "vector"},
        {"m_Textures.Array", "Array"},
        {"m_Textures.Array.size", "int"},
        {"m_Textures.Array.data", "PPtr<ProceduralTexture>"},
        {"m_Textures.Array.data.m_PathID", "SInt64"},
        {"m_Flags", "unsigned int"},
        {"m_LoadingBehavior", "int"},
        {"m_SubstancePackage", "PPtr<SubstanceArchive>"},
        {"m_Inputs.Array.data", "SubstanceInput"},
        {"m_Inputs.Array.data.value", "SubstanceValue"},
        {"m_Inputs.Array.data.value.scalar[3]", "float"},
        {"m_Inputs.Array.data.value.texture", "PPtr<Texture2D>"},
        {"m_Inputs.Array.data.componentLabels.Array.data", "string"},
        {"m_Inputs.Array.data.alteredTexturesUID", "set"},
        {"m_Inputs.Array.data.alteredTexturesUID.Array.data", "unsigned int"},
        {"m_Inputs.Array.data.enumValues.Array.data", "SubstanceEnumItem"},
        {"m_Inputs.Array.data.enumValues.Array.data.text", "string"},
        {"m_PrototypeName", "string"},
        {"m_PrototypeName.Array", "Array"},
        {"m_PrototypeName.Array.data", "char"},
        {"m_AnimationUpdateRate", "int"},
        {"m_Hash", "Hash128"},
        {"m_Hash.bytes[0]", "UInt8"},
        {"m_Hash.bytes[15]", "UInt8"},
    };
    for (const auto& node : nodes)
        EXPECT_EQ(node.type, TypeOf(root.FindByPath(node.path))) << node.path;
    EXPECT_NE(0u, root.FindByPath("m_PrototypeName.Array").Node().m_MetaFlag & kAlignBytesFlag);
    EXPECT_NE(0u, root.FindByPath("m_GenerateMipmaps").Node().m_MetaFlag & kAlignBytesFlag);

    const auto textureTree = BuildObjectTypeTree(*fixture.textures[0]);
    const TypeTreeCursor texture = textureTree->Root();
    EXPECT_STREQ("ProceduralTexture", texture.Type());
    for (const auto& [path, type] : std::vector<std::pair<const char*, const char*>>{
             {"m_Name", "string"},
             {"m_SubstanceMaterial", "PPtr<ProceduralMaterial>"},
             {"m_SubstanceTextureUID", "UInt64"},
             {"AlphaSourceIsGrayscale", "bool"},
             {"Format", "int"},
             {"m_TextureSettings", "GLTextureSettings"},
             {"m_BakedData", "vector"},
             {"m_BakedData.Array.data", "UInt8"},
             {"m_BakedParameters", "TextureParameters"},
             {"m_TextureParameters.textureFormat", "int"},
             {"m_ColorSpace", "int"}})
        EXPECT_EQ(type, TypeOf(texture.FindByPath(path))) << path;
    EXPECT_NE(0u, texture.FindByPath("m_AlphaSourceIsInverted").Node().m_MetaFlag & kAlignBytesFlag);
}

TEST_F(ProceduralSerialization, TheRemapperVisitsReferencesInFieldOrder)
{
    Texture2D* image = Make<Texture2D>("grunge source");
    SubstanceFixture fixture = MakeFixture(image);
    ProceduralMaterial& material = *fixture.material;
    // The material base's references come first: the shader (none here).
    const std::vector<int32_t> expected = {0,
                                           fixture.textures[0]->GetInstanceID(),
                                           fixture.textures[1]->GetInstanceID(),
                                           fixture.archive->GetInstanceID(),
                                           0,
                                           image->GetInstanceID(),
                                           0};
    EXPECT_EQ(expected, VisitReferences(material));
    // Only write-back mode stores what the functor answers.
    VisitReferences(material, 1000, false);
    EXPECT_EQ(fixture.archive->GetInstanceID(), material.GetSubstancePackage().GetInstanceID());
    VisitReferences(material, 1000, true);
    EXPECT_EQ(fixture.archive->GetInstanceID() + 1000, material.GetSubstancePackage().GetInstanceID());
    EXPECT_EQ(fixture.textures[1]->GetInstanceID() + 1000, material.GetTextures()[1].GetInstanceID());
    EXPECT_EQ(image->GetInstanceID() + 1000, material.GetData().m_Inputs[1].value.texture.GetInstanceID());

    EXPECT_EQ(std::vector<int32_t>{fixture.material->GetInstanceID()}, VisitReferences(*fixture.textures[0]));
}

TEST_F(ProceduralSerialization, ReadArraysHaveExactlyTheirSize)
{
    SubstanceFixture fixture = MakeFixture();
    const std::vector<uint8_t> bytes = Bytes(*fixture.material);
    ProceduralMaterial* material = Fresh<ProceduralMaterial>();
    // Room to spare before the read, and elements to drop.
    material->GetTextures().resize(9);
    material->GetData().m_Inputs.reserve(16);
    ReadStream<BinaryStreamReader>(*material, bytes);
    EXPECT_EQ(2u, material->GetTextures().capacity());
    EXPECT_EQ(3u, material->GetData().m_Inputs.capacity());
    for (const SubstanceInput& input : material->GetData().m_Inputs)
    {
        EXPECT_EQ(input.componentLabels.size(), input.componentLabels.capacity());
        EXPECT_EQ(input.enumValues.size(), input.enumValues.capacity());
    }
    EXPECT_EQ(2u, material->GetData().m_Inputs[0].enumValues.capacity());

    ProceduralTexture* texture = Fresh<ProceduralTexture>();
    ReadStream<BinaryStreamReader>(*texture, Bytes(*fixture.textures[0]));
    EXPECT_EQ(texture->GetBakedData().size(), texture->GetBakedData().capacity());
}

TEST_F(ProceduralSerialization, DuplicateAlteredUIDsCollapse)
{
    std::vector<uint8_t> table = HandBuiltInput();
    // The set's two entries 3 and 9 become 9 and 9.
    const size_t setAt = table.size() - 4 * 3 - 8 - 4;
    table[setAt] = 9;
    dynamic_array<uint8_t> array(kMemTempAlloc);
    array.assign(table.begin(), table.end());
    MemoryCacheReader cacher(array);
    BinaryStreamReader reader;
    reader.GetCacheReader().Begin(cacher, 0, array.size());
    SubstanceInput input;
    input.alteredTexturesUID = {1, 2, 3};
    reader.Transfer(input, "Base");
    EXPECT_EQ(std::set<uint32_t>{9}, input.alteredTexturesUID);
    EXPECT_EQ(table.size(), reader.GetCacheReader().End());
}

// The corrections that run inside the transfer.
TEST_F(ProceduralSerialization, Corrections)
{
    SubstanceFixture fixture = MakeFixture();
    const auto materialTree = BuildObjectTypeTree(*fixture.material);

    // Flags and loading behaviour, through each reader.
    fixture.material->SetFlags(0x20001u | kProceduralReadable);
    fixture.material->SetLoadingBehavior(5);
    const std::vector<uint8_t> stored = Bytes(*fixture.material);
    // The writer writes the run-time bit and the object loses it.
    EXPECT_EQ(0x1001u, fixture.material->GetFlags());
    for (int kind = 0; kind < 4; ++kind)
    {
        SCOPED_TRACE(kReadKindNames[kind]);
        fixture.material->SetFlags(0x20001u | kProceduralReadable);
        ProceduralMaterial* read = Fresh<ProceduralMaterial>();
        ReadBack(*read, *fixture.material, ReadKind(kind));
        EXPECT_EQ(uint32_t(kProceduralReadable), read->GetFlags());
        EXPECT_EQ(5, read->GetLoadingBehavior());
    }
    {
        // Without a stored behaviour, bit 0 of the flags gives it.
        TypeTree tree = *materialTree;
        tree.SetFieldName(tree.Root().FindByPath("m_LoadingBehavior"), "m_Elsewhere");
        ProceduralMaterial* read = Fresh<ProceduralMaterial>();
        ReadConverting(*read, tree, stored);
        EXPECT_EQ(1, read->GetLoadingBehavior());
        EXPECT_EQ(uint32_t(kProceduralReadable), read->GetFlags());
    }
    {
        // Version 2: one maximum size for both sides; width and height are not looked for.
        TypeTree tree = *materialTree;
        tree.GetNode(tree.Root()).m_Version = 2;
        tree.SetFieldName(tree.Root().FindByPath("m_Width"), "m_MaximumSize");
        ProceduralMaterial* read = Fresh<ProceduralMaterial>();
        std::vector<uint8_t> bytes = stored;
        ReadConverting(*read, tree, bytes);
        EXPECT_EQ(256, read->GetWidth());
        EXPECT_EQ(256, read->GetHeight());
        TypeTree without = *materialTree;
        without.GetNode(without.Root()).m_Version = 2;
        ProceduralMaterial* kept = Fresh<ProceduralMaterial>();
        kept->SetSize(33, 44);
        ReadConverting(*kept, without, bytes);
        EXPECT_EQ(33, kept->GetWidth());
        EXPECT_EQ(44, kept->GetHeight());
    }
    {
        // Missing mip flag: mips on.
        fixture.material->SetGenerateMipmaps(false);
        TypeTree tree = *materialTree;
        tree.SetFieldName(tree.Root().FindByPath("m_GenerateMipmaps"), "m_Elsewhere");
        ProceduralMaterial* read = Fresh<ProceduralMaterial>();
        read->SetGenerateMipmaps(false);
        ReadConverting(*read, tree, Bytes(*fixture.material));
        EXPECT_TRUE(read->GetGenerateMipmaps());
        ProceduralMaterial* present = Fresh<ProceduralMaterial>();
        ReadConverting(*present, *materialTree, Bytes(*fixture.material));
        EXPECT_FALSE(present->GetGenerateMipmaps());
    }
    {
        // An empty prototype name becomes the material's name after a read and after remapping.
        fixture.material->GetData().m_PrototypeName.clear();
        const std::vector<uint8_t> unnamed = Bytes(*fixture.material);
        EXPECT_EQ("Fixture", std::string(fixture.material->GetData().m_PrototypeName.c_str()));
        ProceduralMaterial* read = Fresh<ProceduralMaterial>("Copy");
        ReadStream<BinaryStreamReader>(*read, unnamed);
        EXPECT_EQ("Fixture", std::string(read->GetData().m_PrototypeName.c_str()));
        read->GetData().m_PrototypeName.clear();
        VisitReferences(*read);
        EXPECT_EQ("Fixture", std::string(read->GetData().m_PrototypeName.c_str()));
    }
    {
        // Input flags 0x7 read as 0xB.
        fixture.material->GetData().m_Inputs[0].flags = 0x7;
        ProceduralMaterial* read = Fresh<ProceduralMaterial>();
        ReadStream<BinaryStreamReader>(*read, Bytes(*fixture.material));
        EXPECT_EQ(0xBu, read->GetData().m_Inputs[0].flags);
        EXPECT_EQ(0x7u, fixture.material->GetData().m_Inputs[0].flags);
    }
    // Format outside 0 to 3 reads as 0, through every reader and the remapper.
    for (int32_t format : {7, -1, 4})
    {
        SCOPED_TRACE(format);
        fixture.textures[1]->GetOutputInfo().format = format;
        for (int kind = 0; kind < 4; ++kind)
        {
            fixture.textures[1]->GetOutputInfo().format = format;
            ProceduralTexture* read = Fresh<ProceduralTexture>();
            ReadBack(*read, *fixture.textures[1], ReadKind(kind));
            EXPECT_EQ(0, read->GetOutputInfo().format) << kReadKindNames[kind];
            read->AfterLoad(0);
            EXPECT_EQ(kTexFormatPVRTC_RGBA4, read->GetOutputInfo().targetFormat);
        }
        fixture.textures[1]->GetOutputInfo().format = format;
        VisitReferences(*fixture.textures[1]);
        EXPECT_EQ(0, fixture.textures[1]->GetOutputInfo().format);
    }
}

TEST_F(ProceduralSerialization, ACutRecordReadsAsFarAsItIsValid)
{
    SubstanceFixture fixture = MakeFixture();
    const std::vector<uint8_t> bytes = Bytes(*fixture.material);
    for (size_t keep : {bytes.size() / 2, bytes.size() - 3, size_t(10)})
    {
        SCOPED_TRACE(keep);
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(keep));
        ProceduralMaterial* read = Fresh<ProceduralMaterial>();
        ReadStream<BinaryStreamReader>(*read, cut);
        EXPECT_EQ(read->GetTextures().size(), read->GetTextures().capacity());
        read->AfterLoad(0);
    }
    // A count that cannot fit in the data reads as no elements.
    std::vector<uint8_t> huge = Bytes(*fixture.textures[0]);
    ProceduralTexture* texture = Fresh<ProceduralTexture>();
    const size_t bakedCountAt = huge.size() - 4 * 4 * 2 - 8 - fixture.textures[0]->GetBakedData().size() - 4;
    huge[bakedCountAt + 3] = 0x7F;
    ReadStream<BinaryStreamReader>(*texture, huge);
    EXPECT_TRUE(texture->GetBakedData().empty());
}
} // namespace
