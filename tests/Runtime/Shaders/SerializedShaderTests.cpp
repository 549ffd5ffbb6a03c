/*
 * Checks that a shader keeps its fields when it is written and read back, that its stored layout
 * names them in a fixed order, and that reading a shader object leaves the decompressed blob of
 * one platform. The first tests work on the parsed form alone, where passes and sub-programs refer
 * to names by index into a table held by the pass. The ShaderDataTest cases give a filled shader
 * recognisable code bytes, let ShaderWriter pack them per platform, and read the stream back with
 * ReadShaderObject. The blob is chosen from the device's renderer during that read, so the
 * renderer has to be set first. The tag registry outlives each test, so tests that count or
 * resolve tags register names of their own.
 */
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/VirtualFileSystem/Compression/Decompressor.h"
#include "fuzz/ShaderExercise.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Shaders/ShaderSerializationSupport.h"
#include "tools/DataBuilder/ArchiveWriter.h"
#include "tools/DataBuilder/ShaderWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace shadertest;
// One string per child of a layout node, as "name: type", with " (aligned)" added where the node
// carries the alignment mark.
typedef std::vector<std::string> Lines;

// Compares the children of the layout nodes in order, so a field that is renamed, moved, retyped
// or loses its alignment fails here. Such a change also changes the stored bytes.
TEST(SerializedShader, TheLayoutsNameTheFieldsInStreamOrder)
{
    SerializedShader shader;
    const TypeTree tree = TreeOf(shader);
    // The extra parentheses around Lines{...} are needed: the preprocessor does not treat braces
    // as grouping, so the commas inside would otherwise split the macro's arguments.
    EXPECT_EQ((Lines{"m_PropInfo: SerializedProperties", "m_SubShaders: vector (aligned)", "m_Name: string (aligned)",
                     "m_CustomEditorName: string (aligned)", "m_FallbackName: string (aligned)",
                     "m_Dependencies: vector (aligned)", "m_DisableNoSubshadersMessage: bool (aligned)"}),
              Children(tree.Root()));
    EXPECT_EQ((Lines{"m_Props: vector (aligned)"}), Children(FindNode(tree, "m_PropInfo")));
    EXPECT_EQ((Lines{"m_Name: string (aligned)", "m_Description: string (aligned)", "m_Attributes: vector (aligned)",
                     "m_Type: int", "m_Flags: unsigned int", "m_DefValue[0]: float", "m_DefValue[1]: float",
                     "m_DefValue[2]: float", "m_DefValue[3]: float", "m_DefTexture: SerializedTextureProperty"}),
              Children(FindNode(tree, "m_PropInfo/m_Props/Array/data")));
    EXPECT_EQ((Lines{"m_DefaultName: string (aligned)", "m_TexDim: int"}),
              Children(FindNode(tree, "m_PropInfo/m_Props/Array/data/m_DefTexture")));
    EXPECT_EQ((Lines{"m_Passes: vector (aligned)", "m_Tags: SerializedTagMap", "m_LOD: int"}),
              Children(FindNode(tree, "m_SubShaders/Array/data")));
    EXPECT_EQ((Lines{"m_NameIndices: map", "m_Type: int", "m_State: SerializedShaderState",
                     "m_ProgramMask: unsigned int", "progVertex: SerializedProgram (aligned)",
                     "progFragment: SerializedProgram (aligned)", "progGeometry: SerializedProgram (aligned)",
                     "progHull: SerializedProgram (aligned)", "progDomain: SerializedProgram (aligned)",
                     "m_HasInstancingVariant: bool (aligned)", "m_UseName: string (aligned)",
                     "m_Name: string (aligned)", "m_TextureName: string (aligned)", "m_Tags: SerializedTagMap"}),
              Children(FindNode(tree, "m_SubShaders/Array/data/m_Passes/Array/data")));
    // A name table row is a pair whose string is not aligned by itself, unlike the string fields
    // in the other nodes checked here.
    EXPECT_EQ((Lines{"first: string", "second: int"}),
              Children(FindNode(tree, "m_SubShaders/Array/data/m_Passes/Array/data/m_NameIndices/Array/data")));
    EXPECT_EQ((Lines{"from: string (aligned)", "to: string (aligned)"}),
              Children(FindNode(tree, "m_Dependencies/Array/data")));
}

// Runs the same round trip through each reader kind. Comparing the two written streams covers the
// whole stored form at once, but a field the writer skipped would be missing from both. The checks
// by name below close that gap for the fields they touch.
TEST(SerializedShader, EveryReaderGivesBackTheShaderWritten)
{
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        SerializedShader source = FilledShader();
        SerializedShader target;
        // Fatal on failure, because the checks below index into containers that a failed read may
        // have left empty.
        ASSERT_TRUE(ReadAs(kind, source, target));
        EXPECT_EQ(Write(source), Write(target));

        EXPECT_EQ("Tests/Filled", Text(target.m_Name));
        EXPECT_EQ("FilledEditor", Text(target.m_CustomEditorName));
        EXPECT_EQ("Diffuse", Text(target.m_FallbackName));
        EXPECT_TRUE(target.m_DisableNoSubshadersMessage);
        // Sizes are checked with ASSERT before an element is taken, so a short container ends the
        // test instead of being indexed past its end.
        ASSERT_EQ(1u, target.m_Dependencies.size());
        EXPECT_EQ("Hidden/Base", Text(target.m_Dependencies[0].to));
        ASSERT_EQ(2u, target.m_PropInfo.m_Props.size());
        const SerializedProperty& color = target.m_PropInfo.m_Props[0];
        EXPECT_EQ("Main Color", Text(color.m_Description));
        ASSERT_EQ(2u, color.m_Attributes.size());
        EXPECT_EQ("Gamma", Text(color.m_Attributes[1]));
        EXPECT_EQ(SerializedProperty::kFlagColor, color.m_Flags);
        EXPECT_EQ(0.25f, color.m_DefValue[2]);
        EXPECT_EQ("white", Text(target.m_PropInfo.m_Props[1].m_DefTexture.m_DefaultName));

        ASSERT_EQ(2u, target.m_SubShaders.size());
        EXPECT_EQ(300, target.m_SubShaders[0].m_LOD);
        EXPECT_EQ(source.m_SubShaders[0].m_Tags.tags, target.m_SubShaders[0].m_Tags.tags);
        ASSERT_EQ(3u, target.m_SubShaders[0].m_Passes.size());
        const SerializedPass& normal = target.m_SubShaders[0].m_Passes[0];
        EXPECT_EQ("ForwardLit", Text(normal.m_State.m_Name));
        EXPECT_TRUE(normal.m_HasInstancingVariant);
        const SerializedSubProgram& vertex = normal.m_Programs[kProgramVertex].m_SubPrograms[0];
        // Parameter names reach the target through the pass's name table, so these comparisons
        // also show that the indices were resolved after reading.
        EXPECT_EQ("_Color", Text(vertex.m_VectorParams[0].m_Name));
        EXPECT_EQ("_Transform", Text(vertex.m_ConstantBuffers[0].m_MatrixParams[0].m_Name));
        EXPECT_EQ("_Globals", Text(vertex.m_ConstantBufferBindings[0].m_Name));
        EXPECT_EQ("_Data", Text(vertex.m_BufferParams[0].m_Name));
        EXPECT_EQ("_FragOutput", Text(normal.m_Programs[kProgramFragment].m_SubPrograms[0].m_UAVParams[0].m_Name));
        EXPECT_EQ(source.m_SubShaders[0].m_Passes[0].m_Programs[kProgramVertex].m_SubPrograms[0].m_KeywordSet,
                  vertex.m_KeywordSet);
        EXPECT_EQ(source.m_SubShaders[0].m_Passes[0].m_Programs[kProgramVertex].m_SubPrograms[1].m_KeywordSet,
                  normal.m_Programs[kProgramVertex].m_SubPrograms[1].m_KeywordSet);
        EXPECT_TRUE(vertex.m_KeywordSet.IsEnabled(3));
        const SerializedPass& use = target.m_SubShaders[0].m_Passes[1];
        EXPECT_EQ(SerializedPass::kTypeUse, use.m_Type);
        EXPECT_EQ("Tests/Other/SHADOWCASTER", Text(use.m_UseName));
        const SerializedPass& grab = target.m_SubShaders[0].m_Passes[2];
        EXPECT_EQ("_GrabTexture", Text(grab.m_TextureName));
        EXPECT_EQ(source.m_SubShaders[0].m_Passes[2].m_Tags.tags, grab.m_Tags.tags);
    }
}

// Pins the order in which BuildNameIndices hands out indices: vectors, matrices, textures, UAVs,
// constant buffer names, the members of those buffers, bindings and buffers, then keywords, one
// program after the other. A name met again keeps its first index. The order decides the stored
// bytes, so changing it changes the written form of a pass.
TEST(SerializedPass, SharedNamesTakeOneIndexInTheTablesOrder)
{
    typedef SerializedSubProgram Sub;
    SerializedPass pass;
    // One bit per program. Geometry is left out although it gets a sub-program below.
    pass.m_ProgramMask = 1u << kProgramVertex | 1u << kProgramFragment;
    Sub vertex;
    vertex.m_VectorParams.push_back(Named<Sub::VectorParameter>("_A"));
    vertex.m_VectorParams.push_back(Named<Sub::VectorParameter>("_B"));
    vertex.m_MatrixParams.push_back(Named<Sub::MatrixParameter>("_M"));
    vertex.m_TextureParams.push_back(Named<Sub::TextureParameter>("_T"));
    vertex.m_UAVParams.push_back(Named<Sub::UAVParameter>("_U"));
    Sub::ConstantBuffer buffer = Named<Sub::ConstantBuffer>("_CB");
    // The same name as the loose vector above, so it must share index 0 and take no row of its
    // own.
    buffer.m_VectorParams.push_back(Named<Sub::VectorParameter>("_A"));
    buffer.m_MatrixParams.push_back(Named<Sub::MatrixParameter>("_CBM"));
    vertex.m_ConstantBuffers.push_back(buffer);
    vertex.m_ConstantBuffers.push_back(Named<Sub::ConstantBuffer>("_CB2"));
    vertex.m_ConstantBufferBindings.push_back(Named<Sub::BufferBinding>("_CB"));
    vertex.m_BufferParams.push_back(Named<Sub::BufferBinding>("_Buf"));
    const int keyword = ShaderKeywordMap::Create("NAME_TABLE_KEYWORD");
    // Enabled before keyword 1, yet DIRECTIONAL is expected first in the table: the rows follow
    // the keywords' own order and not the order of the Enable calls.
    vertex.m_KeywordSet.Enable(keyword);
    vertex.m_KeywordSet.Enable(1);
    pass.m_Programs[kProgramVertex].m_SubPrograms.push_back(vertex);
    Sub fragment;
    fragment.m_VectorParams.push_back(Named<Sub::VectorParameter>("_B"));
    fragment.m_VectorParams.push_back(Named<Sub::VectorParameter>("_New"));
    fragment.m_KeywordSet.Enable(keyword);
    pass.m_Programs[kProgramFragment].m_SubPrograms.push_back(fragment);
    // A program whose bit is clear takes no part.
    Sub geometry;
    // The index 42 is a marker. It is still 42 after BuildNameIndices, which shows that the
    // masked-out program was not touched, and "_Absent" gets no row.
    geometry.m_VectorParams.push_back(Named<Sub::VectorParameter>("_Absent", 42));
    pass.m_Programs[kProgramGeometry].m_SubPrograms.push_back(geometry);

    pass.BuildNameIndices();
    // Twelve rows come from more than twelve uses. _CB and _CB2 take 5 and 6 before the nested
    // _CBM takes 7, since the buffer names go in ahead of the buffers' members. The fragment
    // program reuses _B at 1 and the keyword at 10, so it adds just _New at 11.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"_A", 0},
        {"_B", 1},
        {"_M", 2},
        {"_T", 3},
        {"_U", 4},
        {"_CB", 5},
        {"_CB2", 6},
        {"_CBM", 7},
        {"_Buf", 8},
        {"DIRECTIONAL", 9},
        {"NAME_TABLE_KEYWORD", 10},
        {"_New", 11},
    };
    std::vector<std::pair<std::string, int32_t>> table;
    for (const auto& entry : pass.m_NameIndices)
        table.emplace_back(Text(entry.first), entry.second);
    // Sorting by index makes the comparison show the order of assignment, whatever order the table
    // itself is walked in.
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(expected, table);
    const Sub& built = pass.m_Programs[kProgramVertex].m_SubPrograms[0];
    EXPECT_EQ(0, built.m_ConstantBuffers[0].m_VectorParams[0].m_NameIndex);
    // The binding of _CB points at the row its constant buffer made.
    EXPECT_EQ(5, built.m_ConstantBufferBindings[0].m_NameIndex);
    EXPECT_EQ((std::vector<uint16_t>{9, 10}),
              std::vector<uint16_t>(built.m_KeywordIndices.begin(), built.m_KeywordIndices.end()));
    EXPECT_EQ(42, pass.m_Programs[kProgramGeometry].m_SubPrograms[0].m_VectorParams[0].m_NameIndex);

    // Reads the pass into a fresh object, so the names and keyword sets compared below have to
    // come from the stream and its table, not from memory left by the build.
    SerializedPass read;
    ASSERT_TRUE(ReadBytes(ReadKind::kStream, TreeOf(pass), Write(pass), read));
    const Sub& again = read.m_Programs[kProgramVertex].m_SubPrograms[0];
    EXPECT_EQ("_CBM", Text(again.m_ConstantBuffers[0].m_MatrixParams[0].m_Name));
    EXPECT_EQ("_CB2", Text(again.m_ConstantBuffers[1].m_Name));
    EXPECT_EQ("_New", Text(read.m_Programs[kProgramFragment].m_SubPrograms[0].m_VectorParams[1].m_Name));
    EXPECT_EQ(vertex.m_KeywordSet, again.m_KeywordSet);
    EXPECT_EQ(fragment.m_KeywordSet, read.m_Programs[kProgramFragment].m_SubPrograms[0].m_KeywordSet);
    // The geometry name is lost in the round trip: the table ends at 11, so nothing in it answers
    // to index 42.
    EXPECT_TRUE(read.m_Programs[kProgramGeometry].m_SubPrograms[0].m_VectorParams[0].m_Name.empty());
}

// Calls ResolveNameIndices on a table with gaps. A missing row is no failure: a parameter is left
// without a name and a keyword index is dropped, while the neighbours that do have a row are still
// resolved.
TEST(SerializedPass, IndicesTheTableLacksLeaveNamesEmptyAndDropKeywords)
{
    typedef SerializedSubProgram Sub;
    SerializedPass pass;
    pass.m_ProgramMask = 1u << kProgramFragment;
    pass.m_NameIndices.emplace(core::string("_Known"), 3);
    // No index below refers to this row. Its value does not fit in 16 bits, whose maximum is
    // 65535, and its presence must not disturb the lookup of the other row.
    pass.m_NameIndices.emplace(core::string("RESOLVE_KEYWORD"), 70000);
    Sub sub;
    // The three parameters cover an index with a row (3), a positive one without a row (4) and a
    // negative one (-1).
    sub.m_VectorParams.push_back(Named<Sub::VectorParameter>("", 3));
    sub.m_VectorParams.push_back(Named<Sub::VectorParameter>("", 4));
    sub.m_VectorParams.push_back(Named<Sub::VectorParameter>("", -1));
    sub.m_KeywordIndices.push_back(3);
    sub.m_KeywordIndices.push_back(9);
    // Left over from before the resolve. The expected set holds just the keyword made from row 3,
    // so the set is rebuilt from the indices and not added to, and index 9 contributes nothing.
    sub.m_KeywordSet.Enable(5);
    pass.m_Programs[kProgramFragment].m_SubPrograms.push_back(sub);
    pass.ResolveNameIndices();
    const Sub& resolved = pass.m_Programs[kProgramFragment].m_SubPrograms[0];
    EXPECT_EQ("_Known", Text(resolved.m_VectorParams[0].m_Name));
    EXPECT_TRUE(resolved.m_VectorParams[1].m_Name.empty());
    EXPECT_TRUE(resolved.m_VectorParams[2].m_Name.empty());
    ShaderKeywordSet expected;
    expected.Enable(ShaderKeywordMap::Create("_Known"));
    EXPECT_EQ(expected, resolved.m_KeywordSet);
}

// Tags are numbers in memory but names in the stream, because the numbers depend on the order of
// registration in the running process.
TEST(SerializedTagMap, TagsAreWrittenAsTheirNames)
{
    SerializedTagMap map;
    const ShaderTagID value = RegisterShaderTag("TagMapValue");
    map.tags.emplace(0, value);
    // A number this high has no registered name here, so the writer puts the placeholder "<unknown
    // tag>" in its place instead of failing.
    map.tags.emplace(1 << 24, 0);
    Bytes expected;
    expected.U32(2).String("").Align().String("TagMapValue").Align();
    expected.String("<unknown tag>").Align().String("").Align();
    EXPECT_EQ(expected.data, Write(map));

    SerializedTagMap read;
    // An entry that must disappear: with two pairs in the stream, a size of 2 below means that
    // reading replaced the map rather than adding to it.
    read.tags.emplace(7, 7);
    ASSERT_TRUE(ReadBytes(ReadKind::kStreamSwapped, TreeOf(map), expected.data, read));
    ASSERT_EQ(2u, read.tags.size());
    EXPECT_EQ(value, read.tags.at(0));
    // On the way back the placeholder is an ordinary name and gets a tag of its own; the number 1
    // << 24 is not restored.
    EXPECT_EQ(0, read.tags.at(RegisterShaderTag("<unknown tag>")));
}

TEST(ShaderCompilerPlatform, EachRendererHasItsPlatform)
{
    // The position is the renderer number and the value is its platform. Two renderers may share a
    // platform, as 2 and 18 do with 4, so the mapping cannot be reversed.
    const uint32_t expected[] = {20, 1, 4, 20, 20, 20, 20, 20, 5, 20, 20, 9, 10, 11, 12, 20, 14, 15, 4, 16, 17, 18, 19};
    for (int renderer = 0; renderer < int(std::size(expected)); ++renderer)
        EXPECT_EQ(expected[renderer], GetShaderCompilerPlatform(renderer)) << renderer;
    // The table has 23 entries, 0 to 22, so 23 is the first number past its end. Numbers outside
    // the range on either side must give the "none" platform.
    for (int renderer : {-1, 23, 1000})
        EXPECT_EQ(kShaderCompilerPlatformNone, GetShaderCompilerPlatform(renderer)) << renderer;
}

// Shaders written by the data builder and read back on a recording device.
class ShaderDataTest : public GfxDeviceTest
{
protected:
    // The same numbers the renderer table above gives for renderers 8 and 11; the reader compares
    // them with the platforms listed in the stream.
    static constexpr uint32_t kPlatformGLES2 = 5;
    static constexpr uint32_t kPlatformGLES3 = 9;

    // The entry body: the platform, then the code.
    static void EntryBody(uint32_t platform, const SerializedSubProgram& sub, std::vector<uint8_t>& body)
    {
        // Appends at the current end, since the body may already hold bytes that must stay in
        // front. The platform is copied in the machine's own byte order, also when the surrounding
        // stream is written big-endian.
        const size_t at = body.size();
        body.resize(at + 4);
        std::memcpy(body.data() + at, &platform, 4);
        body.insert(body.end(), sub.m_Code.begin(), sub.m_Code.end());
    }

    static SerializedShader Shader()
    {
        // Each sub-program gets code of its own length and value: one byte A0, then two bytes A1,
        // then three bytes A2. A swapped, missing or wrongly cut entry therefore shows up in the
        // comparison.
        SerializedShader shader = FilledShader();
        int code = 0;
        for (SerializedPass& pass : shader.m_SubShaders[0].m_Passes)
            for (SerializedProgram& program : pass.m_Programs)
                for (SerializedSubProgram& sub : program.m_SubPrograms)
                {
                    // A number the writer has to replace. The tests expect 0, 1 and 2 after
                    // reading, so a 1000 that survives means the index was never assigned.
                    sub.m_BlobIndex = 1000;
                    for (int i = 0; i <= code; ++i)
                        sub.m_Code.push_back(uint8_t(0xA0 + code));
                    ++code;
                }
        return shader;
    }

    // The order of the platforms matters to callers, because the first one is the fallback when
    // the running renderer's platform is not in the shader.
    ShaderWriter::Output WriteShader(const std::vector<uint32_t>& platforms, bool bigEndian = false)
    {
        ShaderWriter writer(&EntryBody);
        SerializedShader shader = Shader();
        ShaderWriter::Output out;
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and so does
        // not compile in a function that returns one.
        EXPECT_TRUE(writer.Write("Tests/Data", shader, platforms, out, bigEndian));
        std::string name = bigEndian ? "written-big-endian" : "written";
        // Gives each combination a file of its own, such as "written-5-9" or
        // "written-big-endian-9", so one test does not overwrite the seed of another.
        for (uint32_t platform : platforms)
            name += "-" + std::to_string(platform);
        KeepAsSeed(name, out.data);
        return out;
    }

    // The shader fuzzer's corpus starts from what these tests write, when asked for.
    static void KeepAsSeed(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Without the variable nothing is written. The folder must already exist, as ofstream does
        // not create it.
        if (const char* folder = std::getenv("CORVA_SHADER_CORPUS_OUT"))
        {
            std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }

    // Also checks that reading ends exactly at the last byte, which catches a field that is read
    // too short or too long even when the values look right. The swapped flag has to match the
    // byte order the shader was written with.
    ShaderObjectRead Read(const ShaderWriter::Output& out, bool swapped = false)
    {
        ShaderObjectRead shader;
        const uint64_t end = swapped
                                 ? ReadShaderObject<BinaryStreamReaderSwapped>(out.data.data(), out.data.size(), shader)
                                 : ReadShaderObject<BinaryStreamReader>(out.data.data(), out.data.size(), shader);
        EXPECT_EQ(out.data.size(), end);
        return shader;
    }

    // The entries of a decompressed blob.
    static std::vector<std::vector<uint8_t>> Entries(const dynamic_array<uint8_t>& blob)
    {
        // The blob starts with a count, followed by one pair of offset and length per entry, with
        // offsets measured from the start of the blob. For two entries the pairs lie at 4 and 12
        // and the data starts at 20. Count, offsets and lengths are used as they are found, so the
        // blob must not be empty and must be one that the reader has accepted.
        std::vector<std::vector<uint8_t>> entries;
        uint32_t count = 0;
        std::memcpy(&count, blob.data(), 4);
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t offset = 0, length = 0;
            std::memcpy(&offset, blob.data() + 4 + 8 * i, 4);
            std::memcpy(&length, blob.data() + 8 + 8 * i, 4);
            entries.emplace_back(blob.data() + offset, blob.data() + offset + length);
        }
        return entries;
    }

    static std::vector<uint8_t> Entry(uint32_t type, uint32_t platform, std::vector<uint8_t> code)
    {
        // The expected bytes of one entry: magic and type, then what EntryBody adds, the platform
        // and the code.
        Bytes bytes;
        bytes.U32(kShaderBlobEntryMagic).U32(type).U32(platform).Raw(code);
        return bytes.data;
    }
};

// Reads one stream under different renderers. The platform stored inside each entry tells which of
// the two blobs was decompressed.
TEST_F(ShaderDataTest, TheRunningPlatformsBlobIsChosenAndDecompressed)
{
    const ShaderWriter::Output out = WriteShader({kPlatformGLES2, kPlatformGLES3});
    struct Case
    {
        int renderer;
        uint32_t platform;
        const char* error;
    };
    // The first two renderers find their own platform. The null renderer takes the first one,
    // GLES2, without a message. Metal has a platform that the stream lacks, so it takes the first
    // one too, but logs an error.
    const Case cases[] = {
        {kRendererOpenGLES3x, kPlatformGLES3, nullptr},
        {kRendererOpenGLES20, kPlatformGLES2, nullptr},
        {kRendererNull, kPlatformGLES2, nullptr},
        {kRendererMetal, kPlatformGLES2, "Desired shader compiler platform 14 is not available in shader blob"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.renderer);
        device.SetRendererForTest(c.renderer);
        LogEntries log;
        const ShaderObjectRead shader = Read(out);
        if (c.error != nullptr)
        {
            // A missing platform is reported once per read, and the shader is still filled, so the
            // checks after this branch apply to it as well.
            ASSERT_EQ(1u, log.entries.size());
            EXPECT_EQ(c.error, log.entries[0].message);
            EXPECT_EQ(kLogModeError, log.entries[0].mode);
        }
        else
            EXPECT_TRUE(log.entries.empty());
        // Every sub-program of the present programs has its entry, in order.
        const std::vector<std::vector<uint8_t>> entries = Entries(shader.decompressedBlob);
        ASSERT_EQ(3u, entries.size());
        EXPECT_EQ(Entry(4, c.platform, {0xA0}), entries[0]);
        EXPECT_EQ(Entry(4, c.platform, {0xA1, 0xA1}), entries[1]);
        EXPECT_EQ(Entry(4, c.platform, {0xA2, 0xA2, 0xA2}), entries[2]);
        const SerializedPass& pass = shader.parsedForm.m_SubShaders[0].m_Passes[0];
        // The writer numbers the sub-programs across the programs of the pass, so the fragment
        // program continues at 2 after the two vertex ones.
        EXPECT_EQ(0u, pass.m_Programs[kProgramVertex].m_SubPrograms[0].m_BlobIndex);
        EXPECT_EQ(1u, pass.m_Programs[kProgramVertex].m_SubPrograms[1].m_BlobIndex);
        EXPECT_EQ(2u, pass.m_Programs[kProgramFragment].m_SubPrograms[0].m_BlobIndex);
        EXPECT_EQ("Tests/Data", Text(shader.name));
        EXPECT_TRUE(shader.shaderIsBaked);
    }

    // Without any device the first platform is taken, silently.
    ScopedGfxDevice none(nullptr);
    LogEntries log;
    EXPECT_EQ(Entry(4, kPlatformGLES2, {0xA0}), Entries(Read(out).decompressedBlob)[0]);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(ShaderDataTest, TheOtherByteOrderReadsTheSameShader)
{
    device.SetRendererForTest(kRendererOpenGLES3x);
    const ShaderWriter::Output native = WriteShader({kPlatformGLES3});
    const ShaderWriter::Output swapped = WriteShader({kPlatformGLES3}, true);
    // Guards the comparisons below: if the flag had no effect, both streams would be equal and the
    // test would prove nothing.
    EXPECT_NE(native.data, swapped.data);
    ShaderObjectRead fromNative = Read(native);
    ShaderObjectRead fromSwapped = Read(swapped, true);
    // Both objects are written again in the same byte order, so equal bytes mean equal fields.
    // This writer leaves out the blob, which is why the blobs are compared separately, and the
    // last check rules out that both are merely empty.
    EXPECT_EQ(ToVector(WriteShaderObject(fromNative)), ToVector(WriteShaderObject(fromSwapped)));
    EXPECT_EQ(ToVector(fromNative.decompressedBlob), ToVector(fromSwapped.decompressedBlob));
    EXPECT_FALSE(fromSwapped.decompressedBlob.empty());
}

TEST_F(ShaderDataTest, TheEnginesWriterWritesNoPlatformAndAlwaysBaked)
{
    ShaderObjectRead shader;
    shader.name = "Written";
    shader.parsedForm.m_Name = "Tests/Written";
    // The stored flag is 1 all the same, as the expected tail shows; the writer does not take it
    // from the object.
    shader.shaderIsBaked = false;
    shader.dependencies.push_back(ShaderPPtr{-8});
    // Must not reach the stream: the expected tail has zero counts where the platform tables and
    // the compressed blob would be.
    shader.decompressedBlob.push_back(1);
    const std::vector<uint8_t> bytes = ToVector(WriteShaderObject(shader));
    KeepAsSeed("engine-writer", bytes);

    SerializedShader parsed;
    parsed.m_Name = "Tests/Written";
    Bytes tail;
    // Five zero counts, for platforms, offsets, compressed lengths, decompressed lengths and the
    // compressed blob, in the order of the layout.
    tail.U32(0).U32(0).U32(0).U32(0).U32(0);
    // One dependency: its instance ID of -8 is stored in the 32-bit file ID, followed by a 64-bit
    // path ID of 0.
    tail.U32(1).U32(uint32_t(-8)).U64(0);
    tail.U8(1).Align();
    const std::vector<uint8_t> head = Write(parsed);
    // The tail check looks at the end of the stream alone. The sum of the lengths adds that
    // nothing extra stands between the name, the parsed form and the tail.
    ASSERT_EQ(Bytes().String("Written").Align().data.size() + head.size() + tail.data.size(), bytes.size());
    EXPECT_EQ(tail.data, std::vector<uint8_t>(bytes.end() - long(tail.data.size()), bytes.end()));

    // Read back: no blob, the rest as written.
    ShaderObjectRead read;
    // Old content, to show that a stream without platforms empties the blob instead of leaving it
    // as it was.
    read.decompressedBlob.push_back(9);
    EXPECT_EQ(bytes.size(), ReadShaderObject<BinaryStreamReader>(bytes.data(), bytes.size(), read));
    EXPECT_TRUE(read.decompressedBlob.empty());
    EXPECT_TRUE(read.shaderIsBaked);
    EXPECT_EQ("Tests/Written", Text(read.parsedForm.m_Name));
    ASSERT_EQ(1u, read.dependencies.size());
    EXPECT_EQ(-8, read.dependencies[0].instanceID);
}

// The tag registry keeps every name for the process's life: one shader read
// adds at most its budget of new names (here 100 new pairs, 200 names, in a
// subshader's tags), keeps the pairs that fit and reports the rest.
TEST_F(ShaderDataTest, AShaderReadAddsAtMostItsBudgetOfNewTagNames)
{
    ShaderObjectRead shader;
    shader.name = "Tagged";
    shader.parsedForm.m_Name = "Tests/Tagged";
    shader.parsedForm.m_SubShaders.resize(1);
    char text[32];
    // Writing needs registered tags, so these 200 names are already known to the registry and
    // cannot be used to test the budget directly.
    for (int i = 0; i < 100; ++i)
    {
        std::snprintf(text, sizeof(text), "TagBudgetWritten_K%03d", i);
        const ShaderTagID name = RegisterShaderTag(text);
        std::snprintf(text, sizeof(text), "TagBudgetWritten_V%03d", i);
        shader.parsedForm.m_SubShaders[0].m_Tags.tags.emplace(name, RegisterShaderTag(text));
    }
    std::vector<uint8_t> bytes = ToVector(WriteShaderObject(shader));
    // The same names with another word: new to the registry.
    const std::string written = "TagBudgetWritten", fresh = "TagBudgetFreshly";
    // Both words are 16 characters long, so replacing one by the other in place leaves the stored
    // string lengths and the alignment valid. Each search goes on behind the word just copied,
    // which visits each match once and ends the loop.
    for (auto at = std::search(bytes.begin(), bytes.end(), written.begin(), written.end()); at != bytes.end();
         at = std::search(at, bytes.end(), written.begin(), written.end()))
        at = std::copy(fresh.begin(), fresh.end(), at);

    // Registering a name of its own gives the tag number from which the names added by the read
    // are counted.
    const ShaderTagID before = RegisterShaderTag("TagBudgetProbeBefore");
    ShaderObjectRead read;
    LogEntries log;
    EXPECT_EQ(bytes.size(), ReadShaderObject<BinaryStreamReader>(bytes.data(), bytes.size(), read));
    ASSERT_EQ(1u, read.parsedForm.m_SubShaders.size());
    // A pair costs two new names, so a budget of 64 keeps 32 of the 100 pairs.
    EXPECT_EQ(size_t(kMaxNewShaderTagsPerObject / 2), read.parsedForm.m_SubShaders[0].m_Tags.tags.size());
    for (const auto& [name, value] : read.parsedForm.m_SubShaders[0].m_Tags.tags)
        EXPECT_EQ(Text(GetShaderTagName(name)).substr(0, 18), "TagBudgetFreshly_K");
    // New tags are numbered one after another: with the first probe at n, the 64 names take n + 1
    // to n + 64 and this probe gets n + 65. A name registered for a dropped pair would push it
    // further.
    EXPECT_EQ(before + 1 + kMaxNewShaderTagsPerObject, RegisterShaderTag("TagBudgetProbeAfter"));
    // The 68 dropped pairs give a single message for the whole shader, not one for each tag.
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_NE(std::string::npos,
              log.entries[0].message.find("Shader 'Tests/Tagged' names more than 64 new tags, or one longer than 256 "
                                          "bytes; those tags are left out"))
        << log.entries[0].message;

    // Read again, the names are known and cost nothing.
    ShaderObjectRead again;
    LogEntries quiet;
    ReadShaderObject<BinaryStreamReader>(bytes.data(), bytes.size(), again);
    // The 32 pairs kept the first time are free now, and the budget pays for 32 more, which makes
    // 64 pairs. The remaining 36 are still left out.
    EXPECT_EQ(size_t(kMaxNewShaderTagsPerObject), again.parsedForm.m_SubShaders[0].m_Tags.tags.size());
}

// Counts the references the remapper visits and moves each by 100.
class Shift : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        // Recording the IDs in the order of the calls lets the test check which references were
        // visited as well as their new values.
        seen.push_back(instanceID);
        return instanceID + 100;
    }
    std::vector<int32_t> seen;
};

// Runs the remapper through the whole shader transfer. Finding just the two dependency IDs in the
// record shows that nothing in the parsed form is handled as a reference.
TEST_F(ShaderDataTest, TheReferenceRemapperVisitsTheDependenciesOnly)
{
    SerializedShader parsed = FilledShader();
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    dynamic_array<ShaderPPtr> dependencies;
    dependencies.push_back(ShaderPPtr{-4});
    dependencies.push_back(ShaderPPtr{-6});
    bool baked = false;
    Shift shift;
    PPtrRemapper remapper(kNoTransferOptions, true);
    remapper.SetGenerateIDFunctor(&shift);
    TransferShaderFields(remapper, parsed, blob, dependencies, baked);
    EXPECT_EQ((std::vector<int32_t>{-4, -6}), shift.seen);
    // The new ID is written back in place: -4 + 100 is 96, and -6 + 100 is 94.
    EXPECT_EQ(96, dependencies[0].instanceID);
    EXPECT_EQ(94, dependencies[1].instanceID);
}

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(CompressArchiveData(kCompressionLz4HC, data.data(), data.size(), out));
    return out;
}

// One platform's tables over the compressed data.
ShaderPlatformBlobs Blobs(const std::vector<uint8_t>& compressed, uint32_t decompressedLength, uint32_t offset = 0)
{
    ShaderPlatformBlobs blobs;
    // Must be the platform of the renderer the test sets, OpenGL ES 3, or choosing the blob would
    // log a message of its own and upset the count of errors.
    blobs.platforms.push_back(9);
    blobs.offsets.push_back(offset);
    blobs.compressedLengths.push_back(uint32_t(compressed.size()));
    blobs.decompressedLengths.push_back(decompressedLength);
    // Filler in front of the data, so that a reader ignoring the offset would start on bytes that
    // are not part of it.
    blobs.compressedBlob.resize(offset, uint8_t(0xEE));
    blobs.compressedBlob.insert(blobs.compressedBlob.end(), compressed.data(), compressed.data() + compressed.size());
    return blobs;
}

TEST_F(ShaderDataTest, ABlobThatDoesNotHoldTogetherIsLeftEmptyWithAnError)
{
    // Two entries of 4 and 2 bytes after their table.
    const std::vector<uint8_t> good = Bytes().U32(2).U32(20).U32(4).U32(24).U32(2).U32(7).U16(9).data;
    // The uncompressed data is 26 bytes: 4 for the count, 16 for two table pairs, then 4 and 2 for
    // the entries. The sizes 27 and 25 in the messages expected below are one more and one less.
    const std::vector<uint8_t> goodCompressed = Compressed(good);
    std::vector<uint8_t> corrupt = goodCompressed;
    // Changes every second byte but not the length, so the tables still agree and the damage is
    // found while decompressing.
    for (size_t i = 0; i < corrupt.size(); i += 2)
        corrupt[i] ^= 0x5A;

    struct Case
    {
        const char* name;
        ShaderPlatformBlobs blobs;
        size_t size;
        const char* error;
    };
    ShaderPlatformBlobs noOffsets = Blobs(goodCompressed, uint32_t(good.size()));
    noOffsets.offsets.clear();
    ShaderPlatformBlobs noCompressedLengths = Blobs(goodCompressed, uint32_t(good.size()));
    noCompressedLengths.compressedLengths.clear();
    ShaderPlatformBlobs outside = Blobs(goodCompressed, uint32_t(good.size()), 3);
    // With the offset at 3, the range now ends one byte past the stored data, the smallest overrun
    // there is.
    outside.compressedLengths[0] += 1;
    ShaderPlatformBlobs emptyCompressed = Blobs(goodCompressed, uint32_t(good.size()));
    emptyCompressed.compressedLengths[0] = 0;
    // A length of zero on either side gives an empty blob without an error. Three cases decompress
    // well but fail on their own table: four entries need 4 + 32 = 36 bytes where there are 12, an
    // entry at 12 with length 5 ends at 17 in a blob of 16, and two bytes cannot hold the count. A
    // count of zero is valid and keeps its 4 bytes.
    Case cases[] = {
        {"good", Blobs(goodCompressed, uint32_t(good.size())), good.size(), nullptr},
        {"good after other data", Blobs(goodCompressed, uint32_t(good.size()), 5), good.size(), nullptr},
        {"no offset", noOffsets, 0, "Shader blob tables disagree"},
        {"no compressed length", noCompressedLengths, 0, "Shader blob tables disagree"},
        {"outside the compressed data", outside, 0, "lies outside the compressed data"},
        {"nothing compressed", emptyCompressed, 0, nullptr},
        {"nothing decompressed", Blobs(goodCompressed, 0), 0, nullptr},
        {"over the size limit", Blobs(goodCompressed, kMaxDecompressedShaderBlobSize + 1), 0,
         "more than the 67108864 allowed"},
        {"corrupt data", Blobs(corrupt, uint32_t(good.size())), 0, "does not decompress to"},
        {"stored size too large", Blobs(goodCompressed, uint32_t(good.size() + 1)), 0, "does not decompress to 27"},
        {"stored size too small", Blobs(goodCompressed, uint32_t(good.size() - 1)), 0, "does not decompress to 25"},
        {"entry count beyond the data", Blobs(Compressed(Bytes().U32(4).U32(12).U32(0).data), 12), 0,
         "its entries do not fit"},
        {"entry beyond the data", Blobs(Compressed(Bytes().U32(1).U32(12).U32(5).U32(0).data), 16), 0,
         "its entries do not fit"},
        {"shorter than its count", Blobs(Compressed({1, 0}), 2), 0, "its entries do not fit"},
        {"no entries", Blobs(Compressed(Bytes().U32(0).data), 4), 4, nullptr},
    };
    device.SetRendererForTest(kRendererOpenGLES3x);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogEntries log;
        dynamic_array<uint8_t> out(kMemTempAlloc);
        // Old content again: in the failing cases the expected size of 0 holds only if the output
        // is emptied and not just left alone.
        out.push_back(1);
        DecompressPlatformBlob(c.blobs, out);
        EXPECT_EQ(c.size, out.size());
        if (c.error == nullptr)
            EXPECT_TRUE(log.entries.empty());
        else
        {
            ASSERT_EQ(1u, log.entries.size());
            EXPECT_NE(std::string::npos, log.entries[0].message.find(c.error)) << log.entries[0].message;
            EXPECT_EQ(kLogModeError, log.entries[0].mode);
        }
    }
}

// A stored shader layout without the platform tables and the baked flag.
struct StoredShaderWithoutTables
{
    // The fields keep the names and the order they have in the full layout, so the converting
    // reader can match them by name.
    core::string m_Name;
    SerializedShader m_ParsedForm;
    // Must be the type name the full shader layout has at its root.
    static const char* GetTypeString() { return "Shader"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_ParsedForm);
    }
};

TEST_F(ShaderDataTest, AStoredLayoutWithoutTablesReadsTheRest)
{
    // Has to come before the converting read below.
    EnsureConvertingReaderReady();
    StoredShaderWithoutTables stored;
    stored.m_Name = "Old";
    stored.m_ParsedForm.m_Name = "Tests/Old";
    TypeTree tree;
    BuildStoredTree(stored, tree);
    // The reader is given the tree of the stored layout, and the bytes are written from that same
    // layout; the target shader has more fields than the tree describes.
    ConvertingRead read(tree, ToArray(Write(stored)));
    ShaderObjectRead shader;
    // Set before reading because the stored layout has no such field. The check at the end expects
    // it to be true still, and the blob to be empty.
    shader.shaderIsBaked = true;
    read.Read(shader);
    EXPECT_EQ("Old", Text(shader.name));
    EXPECT_EQ("Tests/Old", Text(shader.parsedForm.m_Name));
    EXPECT_TRUE(shader.decompressedBlob.empty());
    EXPECT_TRUE(shader.shaderIsBaked);
}

// Looks at the tree that ShaderWriter returns with its output. The four platform tables must come
// before the compressed blob, and the dependencies and the baked flag after it, which is also the
// order of the tail spelled out in the engine writer's test.
TEST_F(ShaderDataTest, TheShaderLayoutNamesTheShadersFields)
{
    const ShaderWriter::Output out = WriteShader({kPlatformGLES3});
    EXPECT_STREQ("Shader", out.tree->Root().Type());
    EXPECT_EQ((Lines{"m_Name: string", "m_ParsedForm: SerializedShader", "platforms: vector (aligned)",
                     "offsets: vector (aligned)", "compressedLengths: vector (aligned)",
                     "decompressedLengths: vector (aligned)", "compressedBlob: vector (aligned)",
                     "m_Dependencies: vector (aligned)", "m_ShaderIsBaked: bool (aligned)"}),
              Children(out.tree->Root()));
    EXPECT_EQ((Lines{"size: int", "data: UInt8"}), Children(FindNode(*out.tree, "compressedBlob/Array")));
    EXPECT_EQ((Lines{"size: int", "data: PPtr<Shader>"}), Children(FindNode(*out.tree, "m_Dependencies/Array")));
    // A reference is stored as a 32-bit and a 64-bit number, 12 bytes in all with no padding
    // between them.
    EXPECT_EQ((Lines{"m_FileID: int", "m_PathID: SInt64"}), Children(FindNode(*out.tree, "m_Dependencies/Array/data")));
}
} // namespace
