/*
 * Checks how the GLES layer answers extension queries, against Mesa and against a fake driver
 * whose strings and counts the tests set. At level 1 the layer searches the driver's one extension
 * string for the name; at level 2 it goes through the indexed names instead. The fake tests fix
 * the level with InitLayer, then may change the fake's strings and counts, and the next query has
 * to follow the new values.
 */
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"

namespace glestest
{
namespace
{
TEST_F(MesaGLESTest, NoExtensionsAnswersFalseForWhatMesaReports)
{
    for (const char* name : {"GL_KHR_debug", "GL_EXT_debug_label", "GL_OES_texture_3D"})
        ASSERT_TRUE(m_Layer->QueryExtension(name)) << name;
    // The loop above proves that Mesa reports these names, so the false answers below can come
    // only from the option, which is set after the layer was made.
    CommandLineScope options({"no-extensions"});
    for (const char* name : {"GL_KHR_debug", "GL_EXT_debug_label", "GL_OES_texture_3D"})
        EXPECT_FALSE(m_Layer->QueryExtension(name)) << name;
    EXPECT_TRUE(m_Layer->GetExtensionsString().size() > 0) << "the list itself stays";
}

TEST_F(MesaGLESTest, IndexedQueryMatchesWholeNamesOnly)
{
    struct Case
    {
        const char* name;
        bool expected;
    };
    // Near misses differ by one cut letter, a trailing blank, the prefix or the letter case. The
    // two s3tc names are both found although one begins the other.
    const Case cases[] = {
        {"GL_KHR_debug", true},
        {"GL_KHR_debu", false},
        {"GL_KHR_debug ", false},
        {"KHR_debug", false},
        {"gl_khr_debug", false},
        {"GL_EXT_texture_compression_s3tc", true},
        {"GL_EXT_texture_compression_s3tc_srgb", true},
        {"GL_EXT_sRGB", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_Layer->QueryExtension(c.name), c.expected) << '"' << c.name << '"';
    EXPECT_FALSE(m_Layer->QueryExtension(nullptr));
}

TEST_F(MesaGLESTest, ExtensionsStringAtLevel2IsEveryIndexedNameAfterABlank)
{
    const GLint count = MesaInteger(GL_NUM_EXTENSIONS);
    std::string expected;
    // The blank comes before the name, not between names: two names A and B give " A B".
    for (GLint i = 0; i < count; ++i)
        expected += std::string(" ") + reinterpret_cast<const char*>(Mesa().GetStringi(GL_EXTENSIONS, GLuint(i)));
    EXPECT_EQ(std::string(m_Layer->GetExtensionsString().c_str()), expected);
    EXPECT_GT(count, 0);
}

TEST_F(MesaGLESTest, ExtensionsStringAtLevel1IsTheDriverStringUnchanged)
{
    InitLayer(1);
    EXPECT_EQ(std::string(m_Layer->GetExtensionsString().c_str()),
              reinterpret_cast<const char*>(Mesa().GetString(GL_EXTENSIONS)));
    // The substring rule on Mesa's list.
    EXPECT_TRUE(m_Layer->QueryExtension("GL_EXT_texture_compression_s3tc"));
    EXPECT_TRUE(m_Layer->QueryExtension("GL_OES_vertex_half_float"));
    // This begins a longer name in Mesa's list, and what follows it there is an underscore, not a
    // blank or the end.
    EXPECT_FALSE(m_Layer->QueryExtension("GL_EXT_texture_compression"));
}

class Level1QueryTest : public FakeGLESTest
{
};

TEST_F(Level1QueryTest, OnlyTheFirstOccurrenceCounts)
{
    m_Fake.AsES(2, 0);
    InitLayer(1);
    struct Case
    {
        std::optional<std::string> string;
        const char* name;
        bool expected;
    };
    // The first place where the name occurs decides, and it must be followed by a blank or the end
    // of the string. What stands before it is not looked at, so GL_XGL_OES_depth_texture answers
    // for the shorter name, and a tab does not count as a blank.
    const Case cases[] = {
        // A longer name first hides the name itself.
        {std::string("GL_OES_depth_texture_cube_map GL_OES_depth_texture"), "GL_OES_depth_texture", false},
        {std::string("GL_OES_depth_texture GL_OES_depth_texture_cube_map"), "GL_OES_depth_texture", true},
        // The name at the end, before a blank, alone.
        {std::string("GL_A GL_OES_depth_texture"), "GL_OES_depth_texture", true},
        {std::string("GL_OES_depth_texture GL_A"), "GL_OES_depth_texture", true},
        {std::string("GL_OES_depth_texture"), "GL_OES_depth_texture", true},
        // A name inside a longer one and nowhere else.
        {std::string("GL_XGL_OES_depth_texture"), "GL_OES_depth_texture", true},
        {std::string("GL_OES_depth_texture_cube_map"), "GL_OES_depth_texture", false},
        {std::string("GL_OES_depth_texture\tGL_A"), "GL_OES_depth_texture", false},
        {std::string(""), "GL_OES_depth_texture", false},
        {std::nullopt, "GL_OES_depth_texture", false},
    };
    for (const Case& c : cases)
    {
        m_Fake.extensionString = c.string;
        EXPECT_EQ(m_Layer->QueryExtension(c.name), c.expected) << (c.string ? *c.string : "(null)");
    }
}

TEST_F(Level1QueryTest, TheLevel1StringIsHandedBackAsItStands)
{
    m_Fake.AsES(2, 0);
    InitLayer(1);
    m_Fake.extensionString = std::string("  GL_A   GL_B ");
    EXPECT_EQ(std::string(m_Layer->GetExtensionsString().c_str()), "  GL_A   GL_B ");
    m_Fake.extensionString = std::optional<std::string>();
    EXPECT_EQ(std::string(m_Layer->GetExtensionsString().c_str()), "");
}

class IndexedQueryTest : public FakeGLESTest
{
};

TEST_F(IndexedQueryTest, ADriverCountingPastItsListStopsAtTheFirstNull)
{
    m_Fake.extensions = {"GL_A", "GL_B", "GL_C"};
    // The walk has to end at the first null name, after three steps, and not run to the count.
    m_Fake.integers[GL_NUM_EXTENSIONS] = 1000000000;
    InitLayer(2);
    EXPECT_EQ(std::string(m_Layer->GetExtensionsString().c_str()), " GL_A GL_B GL_C");
    EXPECT_TRUE(m_Layer->QueryExtension("GL_C"));
    EXPECT_FALSE(m_Layer->QueryExtension("GL_D"));
    // A negative count means no names, even though the list still holds three.
    m_Fake.integers[GL_NUM_EXTENSIONS] = -5;
    EXPECT_FALSE(m_Layer->QueryExtension("GL_A"));
    EXPECT_EQ(std::string(m_Layer->GetExtensionsString().c_str()), "");
}

TEST_F(IndexedQueryTest, AMissingDriverStringIsEmpty)
{
    m_Fake.missing = {"glGetStringi"};
    m_Fake.extensions = {"GL_A"};
    InitLayer(2);
    EXPECT_FALSE(m_Layer->QueryExtension("GL_A"));
    EXPECT_EQ(std::string(m_Layer->GetExtensionsString().c_str()), "");
    m_Fake.vendor.reset();
    EXPECT_STREQ(m_Layer->GetDriverString(kDriverVendor), "");
    // An index without a string gives an empty string, not null, so callers can use the result
    // unchecked.
    EXPECT_STREQ(m_Layer->GetDriverString(7), "");
    EXPECT_STREQ(m_Layer->GetDriverString(kDriverRenderer), "Fake renderer");
}
} // namespace
} // namespace glestest
