/*
 * Checks the mapper that finds shaders by name. Lookup first turns an old built-in name into its
 * current one, then searches a map in which several shaders may share a name and hidden or
 * destroyed ones give way to others. The mapper keeps two maps in step, from shader to name and
 * from name to shaders; the stream carries one of them as pairs and reading rebuilds the other. A
 * preload flag follows the map in the stream and, under one transfer option, decides whether the
 * map is transferred at all.
 */
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace shaderobjecttest;

class ScriptMapperTest : public ShaderObjectTest
{
protected:
    // Makes a shader but does not add it to a mapper. The name a mapper searches by is the one
    // later passed to AddShader, which may differ from the shader's own, as in the round trip
    // test.
    Shader& Named(const char* name, uint32_t hideFlags = 0)
    {
        Shader& shader = Make<Shader>();
        shader.SetName(name);
        shader.SetHideFlags(hideFlags);
        return shader;
    }

    static std::vector<std::pair<int32_t, std::string>> Entries(const ScriptMapper& mapper)
    {
        std::vector<std::pair<int32_t, std::string>> entries;
        // GetShaders is not const, so the cast is needed to list a const mapper; the loop only
        // reads. Pairs come out in the order of the map from shader to name.
        for (const auto& [shader, name] : const_cast<ScriptMapper&>(mapper).GetShaders().m_ObjectToName)
            entries.emplace_back(shader.GetInstanceID(), name.c_str());
        return entries;
    }
    static std::vector<std::pair<std::string, int32_t>> Reverse(ScriptMapper& mapper)
    {
        std::vector<std::pair<std::string, int32_t>> entries;
        // Lists the map from name to shader, where one name can appear several times, in the map's
        // own order. Tests compare that order, as it decides which shader a lookup returns.
        for (const auto& [name, shader] : mapper.GetShaders().m_NameToObject)
            entries.emplace_back(name.c_str(), shader.GetInstanceID());
        return entries;
    }
};

// The match is exact, down to case and spaces: one leading space can be part of an old name, while
// two leading spaces or a trailing one match nothing. A name without a translation gives null, and
// that includes names that are already current.
TEST(ScriptMapperNames, LegacyNamesTranslateByteForByte)
{
    struct Case
    {
        const char* name;
        const char* current;
    };
    const Case cases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
        {" VertexLit", "Legacy Shaders/VertexLit"},
        {" Diffuse", "Legacy Shaders/Diffuse"},
        {" Glossy", "Legacy Shaders/Specular"},
        {" Bumped", "Legacy Shaders/Bumped Diffuse"},
        {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
        {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {" Decal", "Legacy Shaders/Decal"},
        {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
        {"Legacy Shaders/Diffuse", nullptr},
        {"diffuse", nullptr},
        {"Diffuse ", nullptr},
        {"  Diffuse", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        const char* translated = TranslateLegacyShaderName(core::string(c.name));
        if (c.current == nullptr)
            EXPECT_EQ(nullptr, translated) << '"' << c.name << '"';
        else
            EXPECT_STREQ(c.current, translated) << '"' << c.name << '"';
    }
}

// " Diffuse" becomes "Legacy Shaders/Diffuse", which is registered, so it is found. " Glossy"
// becomes "Legacy Shaders/Specular", which is not, so the result is null even though the
// translation worked.
TEST_F(ScriptMapperTest, OldNamesFindTheCurrentShaderAndCurrentNamesAreNotTranslated)
{
    ScriptMapper& mapper = InstallMapper();
    Shader& diffuse = Named("Legacy Shaders/Diffuse");
    mapper.AddShader(diffuse, core::string("Legacy Shaders/Diffuse"));
    EXPECT_EQ(&mapper, GetScriptMapper());
    EXPECT_EQ(&diffuse, mapper.FindShader(core::string("Diffuse")));
    EXPECT_EQ(&diffuse, mapper.FindShader(core::string(" Diffuse")));
    EXPECT_EQ(&diffuse, mapper.FindShader(core::string("Legacy Shaders/Diffuse")));
    EXPECT_EQ(nullptr, mapper.FindShader(core::string("Legacy Shaders/Specular")));
    EXPECT_EQ(nullptr, mapper.FindShader(core::string(" Glossy"))) << "its current name is not registered";
    EXPECT_EQ(nullptr, mapper.FindShaderInMap(core::string("Diffuse"))) << "the map alone does not translate";
}

TEST_F(ScriptMapperTest, AmongShadersOfOneNameTheLastNotHiddenWins)
{
    struct Case
    {
        uint32_t firstFlags;
        uint32_t secondFlags;
        // Which shader has to be found: 0 for the first, 1 for the second.
        int expected;
    };
    // A shader counts as hidden when all five bits of 0x3D are set: 0x1D lacks 0x20 and 0x3C lacks
    // 0x01, so both stay visible, while 0x7F has further bits and is still hidden. When both are
    // hidden the first is returned, so a name with only hidden shaders is still found.
    const Case cases[] = {
        {0, 0, 1},
        {0, 0x3D, 0},
        {0x3D, 0, 1},
        {0x3D, 0x3D, 0},
        // Missing one of the five values is not hidden.
        {0, 0x1D, 1},
        {0, 0x3C, 1},
        {0, 0x7F, 0},
    };
    for (const Case& c : cases)
    {
        // Each round works on the mapper it installs here. The name is the same every time, so
        // shaders from an earlier round would otherwise compete in the lookup.
        ScriptMapper& mapper = InstallMapper();
        // First and second in multimap order: by instance ID, ascending.
        Shader* made[2] = {&Named("Dup"), &Named("Dup")};
        if (made[0]->GetInstanceID() > made[1]->GetInstanceID())
            std::swap(made[0], made[1]);
        Shader& first = *made[0];
        Shader& second = *made[1];
        first.SetHideFlags(c.firstFlags);
        second.SetHideFlags(c.secondFlags);
        // The second is added before the first, so the result shows that the instance ID sets the
        // order, not the order of the calls.
        mapper.AddShader(second, core::string("Dup"));
        mapper.AddShader(first, core::string("Dup"));
        EXPECT_EQ(c.expected == 0 ? &first : &second, mapper.FindShader(core::string("Dup")))
            << std::hex << c.firstFlags << " " << c.secondFlags;
    }
}

TEST_F(ScriptMapperTest, DeadShadersAreSkipped)
{
    ScriptMapper& mapper = InstallMapper();
    Shader& live = Named("Name");
    Shader& gone = Named("Name");
    mapper.AddShader(live, core::string("Name"));
    mapper.AddShader(gone, core::string("Name"));
    // The mapper is not told of this by the test. A lookup has to pass over a reference that no
    // longer leads to a shader and return the one still alive.
    DestroySingleObject(&gone);
    EXPECT_EQ(&live, mapper.FindShader(core::string("Name")));
}

// Builds the stream by hand, as a map in memory could not hold the same shader twice: a count of
// three, the pairs, then one byte for the preload flag.
TEST_F(ScriptMapperTest, ReadingKeepsTheFirstOfDuplicateIDsAndRebuildsTheReverseMap)
{
    Shader& a = Named("A");
    Shader& b = Named("B");
    // Outside file data a reference travels as its instance ID.
    std::vector<uint8_t> bytes;
    auto word = [&bytes](uint32_t value)
    {
        // Lowest byte first, the order the reader expects here.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    auto pair = [&](int32_t id, const std::string& name)
    {
        // A reference takes 12 bytes: the instance ID and two zero words. The name follows as its
        // length, its text and padding to a multiple of four, so "First" takes 4 + 5 + 3 bytes.
        word(uint32_t(id));
        word(0);
        word(0);
        word(uint32_t(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    };
    word(3);
    // The pairs are not in name order and one shader comes twice, so the read has to order the
    // maps itself and drop the second pair from both of them.
    pair(b.GetInstanceID(), "Zeta");
    pair(a.GetInstanceID(), "First");
    pair(a.GetInstanceID(), "Second");
    bytes.push_back(1);

    ScriptMapper& mapper = Make<ScriptMapper>();
    // An entry from before the read, to show that reading replaces the content instead of adding
    // to it.
    mapper.AddShader(Named("Old"), core::string("Stale"));
    dynamic_array<uint8_t> array(kMemTempAlloc);
    array.assign(bytes.begin(), bytes.end());
    // The read has to consume every byte: 4 + 20 + 24 + 24 + 1 = 73. A wrong padding or reference
    // size would change the sum.
    EXPECT_EQ(bytes.size(), ReadFromBytes<BinaryStreamReader>(mapper, array));
    std::vector<std::pair<int32_t, std::string>> expected{{a.GetInstanceID(), "First"}, {b.GetInstanceID(), "Zeta"}};
    // The map from shader to name is ordered by instance ID, and which of the two shaders has the
    // lower one is not assumed here.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Entries(mapper)) << "the stale entry is gone and the first of the duplicates stays";
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{{"First", a.GetInstanceID()}, {"Zeta", b.GetInstanceID()}}),
              Reverse(mapper));
    EXPECT_TRUE(mapper.m_PreloadShaders);
}

// The map comes before the flag in the stream, so a reader cannot learn from the stream whether a
// map is there. Writer and reader must hold the same flag beforehand, or the reader would take the
// wrong bytes for the map.
TEST_F(ScriptMapperTest, TheMapNeedsPreloadingUnderOptionTwoDecidedByTheValueInMemory)
{
    struct Case
    {
        TransferOptionFlags flags;
        bool preloadInMemory;
        bool mapTransferred;
    };
    const Case cases[] = {
        {kNoTransferOptions, false, true},
        {ScriptMapper::kTransferOptionMapNeedsPreload, false, false},
        {ScriptMapper::kTransferOptionMapNeedsPreload, true, true},
    };
    for (const Case& c : cases)
    {
        ScriptMapper& source = Make<ScriptMapper>();
        source.AddShader(Named("S"), core::string("S"));
        source.m_PreloadShaders = c.preloadInMemory;
        const dynamic_array<uint8_t> written = WriteToBytes(source, c.flags);
        // With the map: 4 bytes for the count, 12 for the reference, 8 for the padded name "S" and
        // 1 for the flag, 25 in all. Without it only the flag's byte is left.
        EXPECT_EQ(c.mapTransferred ? 4u + 12u + 8u + 1u : 1u, written.size()) << c.flags << c.preloadInMemory;

        // The reader's own in-memory value decides, before the field is read.
        ScriptMapper& target = Make<ScriptMapper>();
        target.AddShader(Named("Kept"), core::string("Kept"));
        target.m_PreloadShaders = c.preloadInMemory;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(written.begin(), written.end());
        EXPECT_EQ(bytes.size(), ReadFromBytes<BinaryStreamReader>(target, bytes, c.flags));
        // If the map was not transferred, the target's own entry has to survive. If it was, the
        // source's entry has replaced it.
        EXPECT_EQ(c.mapTransferred ? "S" : "Kept", Entries(target).at(0).second);
        EXPECT_EQ(c.preloadInMemory, target.m_PreloadShaders);
    }
}

TEST_F(ScriptMapperTest, BinaryAndTypeTreeRoundTrips)
{
    ScriptMapper& source = Make<ScriptMapper>();
    Shader& one = Named("One");
    Shader& two = Named("Two");
    Shader& three = Named("Three");
    // The expected order below rests on the shader made last having the lower ID, so this is
    // asserted first.
    ASSERT_LT(three.GetInstanceID(), one.GetInstanceID());
    source.AddShader(one, core::string("Same"));
    source.AddShader(two, core::string("Alpha"));
    source.AddShader(three, core::string("Same"));
    source.m_PreloadShaders = true;
    const dynamic_array<uint8_t> written = WriteToBytes(source);

    ScriptMapper& binary = Make<ScriptMapper>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(written.begin(), written.end());
    ASSERT_EQ(bytes.size(), ReadFromBytes<BinaryStreamReader>(binary, bytes));

    TypeTree tree;
    // The layout is taken from the same object that wrote the bytes, so the converting reader gets
    // a description that fits them.
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    source.VirtualTransfer(builder);
    EnsureConvertingReaderReady();
    ScriptMapper& converted = Make<ScriptMapper>();
    // The converting read takes over its buffer, so it is given a copy of its own.
    dynamic_array<uint8_t> again(kMemTempAlloc);
    again.assign(written.begin(), written.end());
    ConvertingRead read(tree, std::move(again), kNoTransferOptions);
    converted.VirtualTransfer(read.reader);

    // Both readers must give the same maps, including the order among equal names, since that
    // order decides what FindShader returns.
    for (ScriptMapper* target : {&binary, &converted})
    {
        EXPECT_EQ(Entries(source), Entries(*target));
        EXPECT_EQ(Reverse(source), Reverse(*target));
        // Run-time IDs count down: the later shader has the lower ID and comes first.
        EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{
                      {"Alpha", two.GetInstanceID()}, {"Same", three.GetInstanceID()}, {"Same", one.GetInstanceID()}}),
                  Reverse(*target))
            << "equal names in instance-ID order";
        EXPECT_TRUE(target->m_PreloadShaders);
        EXPECT_EQ(&one, target->FindShader(core::string("Same"))) << "the last in multimap order";
    }
}
} // namespace
