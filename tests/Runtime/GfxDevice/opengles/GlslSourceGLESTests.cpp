/*
 * Checks the functions that prepare GLSL text for OpenGL ES: cutting a combined source into
 * stages, finding the preamble, adding or removing lines, and reading clip distances, attributes
 * and uniform names out of the text. The tests share no state. Many run a table of inputs against
 * exact results, with the input as the failure message, so white space and line breaks count as
 * much as words. The last test feeds a stored corpus through ExerciseGlslSource and has no
 * expected texts.
 */
#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"
#include "fuzz/GlslSourceExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Copies by pointer and length rather than up to a terminating zero, so a wrong length or a stray
// zero byte in a result shows up as a difference.
std::string S(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// Hands over pointer and length, as SplitGlslStagesGLES takes them, and starts from a fresh stages
// object so that nothing carries over between two calls.
GlslStagesGLES Split(const std::string& text)
{
    GlslStagesGLES stages;
    SplitGlslStagesGLES(text.data(), text.size(), stages);
    return stages;
}

TEST(GlslStageSplit, SharedTextPrecedesBothStagesAndOthersStayEmpty)
{
    // Both sections are cut out together with the line break after their #endif, so the shared
    // text is the first two lines plus "  \n". The stage's section follows, starting with the line
    // break after its tag, which makes the empty line in the result. The line break before #endif
    // is trimmed off the end.
    const GlslStagesGLES s =
        Split("#version 300 es\nuniform vec4 _Color;\n#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nout vec4 "
              "c;\n#endif\n  \n");
    // The shared text keeps what stands after the last section.
    EXPECT_EQ(S(s.vertex), "#version 300 es\nuniform vec4 _Color;\n  \n\nvoid main() {}");
    EXPECT_EQ(S(s.fragment), "#version 300 es\nuniform vec4 _Color;\n  \n\nout vec4 c;");
    // Shared text alone does not make a stage: without a section of their own these three stay
    // empty.
    EXPECT_TRUE(s.geometry.empty());
    EXPECT_TRUE(s.hull.empty());
    EXPECT_TRUE(s.domain.empty());
}

TEST(GlslStageSplit, ShortSectionsGetNoSharedPrefix)
{
    // The limit lies between two and three characters. "\nx" has two, so it gets no shared text
    // and is trimmed to "x". "\nxy" has three, so "#version 320 es\n" goes in front and its own
    // line break stays as an empty line.
    struct Case
    {
        const char* section;
        const char* geometry;
    };
    // The section starts at the white space after the tag.
    const Case cases[] = {
        {"#ifdef GEOMETRY\n#endif\n", ""},
        {"#ifdef GEOMETRY\nx#endif\n", "x"},
        // Three characters of white space take the prefix.
        {"#ifdef GEOMETRY \t\n#endif\n", "#version 320 es"},
        {"#ifdef GEOMETRY\nxy#endif\n", "#version 320 es\n\nxy"},
    };
    // The same shared line stands before each section, so a result without it shows that the
    // prefix was left out, not that there was none.
    for (const Case& c : cases)
    {
        const GlslStagesGLES s = Split(std::string("#version 320 es\n") + c.section);
        EXPECT_EQ(S(s.geometry), c.geometry) << c.section;
    }
}

TEST(GlslStageSplit, NestedConditionalsStayInsideAndBrokenTextsCutNothing)
{
    // The #endif that closes "#if X" must not end the vertex section. Stopping at the first #endif
    // would lose "w" and leave the real #endif behind in the shared text.
    const GlslStagesGLES nested = Split("A\n#ifdef VERTEX\n#if X\nv\n#endif\nw\n#endif\n#ifdef FRAGMENT\nf\n#endif\n");
    EXPECT_EQ(S(nested.vertex), "A\n\n#if X\nv\n#endif\nw");
    EXPECT_EQ(S(nested.fragment), "A\n\nf");
    // A missing #endif leaves the section in the shared text.
    const GlslStagesGLES open = Split("A\n#ifdef VERTEX\nv\n");
    // With nothing cut, the whole text is shared and goes to both stages, trimmed at the end.
    // Vertex and fragment take it even though their own sections are empty, unlike geometry in the
    // test above.
    EXPECT_EQ(S(open.vertex), "A\n#ifdef VERTEX\nv");
    EXPECT_EQ(S(open.fragment), "A\n#ifdef VERTEX\nv");
    // "#ifdef VERTEXCOLOR" is no vertex section.
    const GlslStagesGLES other = Split("#ifdef VERTEXCOLOR\nc\n#endif\n");
    // The tag has to match as a whole word. A match on the first letters alone would cut
    // "COLOR\nc" out as a vertex shader.
    EXPECT_EQ(S(other.vertex), "#ifdef VERTEXCOLOR\nc\n#endif");
}

TEST(GlslStageSplit, TextIsUsedByItsLength)
{
    // The length passed leaves out the terminating zero (1) and "TAIL" (4). Code that read on to
    // the zero would take "TAIL" as shared text and return "TAIL\nv".
    const char text[] = "#ifdef VERTEX\nv\n#endif\nTAIL";
    GlslStagesGLES s;
    SplitGlslStagesGLES(text, sizeof(text) - 1 - 4, s);
    EXPECT_EQ(S(s.vertex), "v");
}

TEST(GlslPreamble, SplitsAfterDirectivesAndComments)
{
    struct Case
    {
        const char* text;
        const char* preamble;
    };
    // The preamble runs over white space, directive lines and comments and stops at the first
    // other text, here "precision", "uniform" or "void". It includes the line break of its last
    // line, with "\r\n" kept as it is. A comment that is not closed takes the rest of the text.
    const Case cases[] = {
        {"#version 300 es\nprecision highp float;", "#version 300 es\n"},
        {"  \n#version 300 es\n#extension GL_X : enable\r\nuniform",
         "  \n#version 300 es\n#extension GL_X : enable\r\n"},
        {"// note\n#define A 1\nvoid", "// note\n#define A 1\n"},
        {"/* a\n b */ #define A\nx", "/* a\n b */ #define A\n"},
        {"/* never closed", "/* never closed"},
        // A block comment opened in a directive runs on to its end.
        {"#define A /* x\ny */ #define B\nz", "#define A /* x\ny */ #define B\n"},
        // In a line comment it does not.
        {"// a /* b\nc */", "// a /* b\n"},
        {"void main() {}", ""},
        {"", ""},
        {"#version 300 es", "#version 300 es"},
    };
    for (const Case& c : cases)
    {
        core::string preamble(kMemTempAlloc);
        core::string rest(kMemTempAlloc);
        SplitShaderPreambleGLES(core::string(c.text), preamble, rest);
        EXPECT_EQ(S(preamble), c.preamble) << c.text;
        // The two parts joined must give the input again, so no character is lost or doubled at
        // the cut, whichever place was chosen.
        EXPECT_EQ(S(preamble) + S(rest), c.text);
    }
}

TEST(GlslPatches, PrecisionIsInsertedOnlyWhenNeitherStatementIsThere)
{
    // The flag high chooses between highp and mediump, but only for a text that has neither
    // statement. A shader with mediump keeps it when high is true, and one with highp keeps it
    // when high is false.
    struct Case
    {
        const char* text;
        bool high;
        const char* result;
    };
    const Case cases[] = {
        {"#version 300 es\nout vec4 c;", true, "#version 300 es\nprecision highp float;\nout vec4 c;"},
        {"#version 300 es\nout vec4 c;", false, "#version 300 es\nprecision mediump float;\nout vec4 c;"},
        {"precision mediump float;\nx", true, "precision mediump float;\nx"},
        {"#version 100\nprecision highp float;\nx", false, "#version 100\nprecision highp float;\nx"},
        {"x", true, "precision highp float;\nx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(InsertFragmentPrecisionGLES(core::string(c.text), c.high)), c.result) << c.text;
}

TEST(GlslPatches, AdrenoDefineGoesAfterThePreamble)
{
    // GLSL wants #version ahead of other directives and code, so the define goes behind the
    // preamble. With no preamble, as in "x", it becomes the first line.
    EXPECT_EQ(S(InsertAdrenoDefineGLES(core::string("#version 300 es\nvoid main(){}"))),
              "#version 300 es\n#define CORVA_ADRENO_ES3 1\nvoid main(){}");
    EXPECT_EQ(S(InsertAdrenoDefineGLES(core::string("x"))), "#define CORVA_ADRENO_ES3 1\nx");
}

TEST(GlslPatches, ExternalImageExtensionLineIsRemoved)
{
    struct Case
    {
        const char* text;
        const char* result;
    };
    // The cut runs from the #extension before the name to the end of that line and leaves the line
    // break, hence the empty line in the first result. Other #extension lines stay.
    const Case cases[] = {
        {"#version 100\n#extension GL_OES_EGL_image_external : require\nvoid", "#version 100\n\nvoid"},
        {"#extension GL_A : enable\n#extension GL_OES_EGL_image_external : require", "#extension GL_A : enable\n"},
        {"#version 100\nvoid", "#version 100\nvoid"},
        // No #extension before the name: nothing to cut.
        {"// GL_OES_EGL_image_external\n#extension GL_B : enable\n",
         "// GL_OES_EGL_image_external\n#extension GL_B : enable\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(RemoveExternalImageExtensionGLES(core::string(c.text))), c.result) << c.text;
}

TEST(GlslScans, ClipDistancesAndAttributesInTableOrder)
{
    // The number after the name is the bit to set: 0 and 3 give 1 + 8 = 9.
    EXPECT_EQ(ScanClipDistanceMaskGLES(core::string("HLSLcc_ClipDistances_0 HLSLcc_ClipDistances_3 x")), 0x9u);
    // A name without digits and an index past the 32 bits of the mask set nothing, while 31 in the
    // next line is the highest that fits.
    EXPECT_EQ(ScanClipDistanceMaskGLES(core::string("HLSLcc_ClipDistances_ HLSLcc_ClipDistances_99")), 0u);
    EXPECT_EQ(ScanClipDistanceMaskGLES(core::string("HLSLcc_ClipDistances_31")), 0x80000000u);

    // Sized for the whole table, so a text that uses all the names still fits.
    int rows[kVertexAttributeNameCountGLES];
    const int found =
        ScanVertexAttributesGLES(core::string("in vec4 in_TANGENT0; in vec4 in_COLOR0; in vec4 in_POSITION0;"), rows);
    // Has to stop the test on failure, because rows is not initialised and the lines below read
    // its first three entries.
    ASSERT_EQ(found, 3);
    // The rows come back as table indices in rising order, not in the order of the text:
    // in_TANGENT0 stands first in the source but last here, as row 17.
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(rows[1], 7);
    EXPECT_EQ(rows[2], 17);
    const char* const names[] = {"_glesVertex",         "in_POSITION0", "_glesInternalTessPos", "in_INTERNALTESSPOS0",
                                 "_glesNormal",         "in_NORMAL0",   "_glesColor",           "in_COLOR0",
                                 "_glesMultiTexCoord0", "in_TEXCOORD0", "_glesMultiTexCoord1",  "in_TEXCOORD1",
                                 "_glesMultiTexCoord2", "in_TEXCOORD2", "_glesMultiTexCoord3",  "in_TEXCOORD3",
                                 "_glesTANGENT",        "in_TANGENT0"};
    // One channel for each name above, so both spellings of an attribute lead to the same channel.
    // The first four names share channel 0. Both lists must grow with the table, as the loop runs
    // to the table's count.
    const int channels[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7};
    for (int i = 0; i < kVertexAttributeNameCountGLES; ++i)
    {
        EXPECT_STREQ(kVertexAttributeNamesGLES[i].name, names[i]);
        EXPECT_EQ(kVertexAttributeNamesGLES[i].channel, channels[i]);
    }
}

TEST(GlslUniformNames, FlattenedMatricesArraysAndPrefixes)
{
    struct Case
    {
        const char* name;
        int arraySize;
        uint32_t type;
        const char* result;
        int resultSize;
        uint32_t resultType;
        bool asVectors;
        bool refused;
    };
    // A result size of 0 means no array: "_Color" gives 0, while "_One[0]" is an array of one.
    // Flattened matrices arrive as vectors, so eight vec4 of a 4x4 name become 8 / 4 = 2 matrices,
    // and four become a single matrix with size 0. A name that ends in an index other than [0] is
    // refused.
    const Case cases[] = {
        {"_Color", 1, GL_FLOAT_VEC4, "_Color", 0, GL_FLOAT_VEC4, false, false},
        {"_Values[0]", 4, GL_FLOAT, "_Values", 4, GL_FLOAT, false, false},
        {"_One[0]", 1, GL_FLOAT, "_One", 1, GL_FLOAT, false, false},
        {"_Values[1]", 3, GL_FLOAT, "_Values[1]", 3, GL_FLOAT, false, true},
        {"hlslcc_mtx4x4corva_MatrixVP[0]", 4, GL_FLOAT_VEC4, "corva_MatrixVP", 0, GL_FLOAT_MAT4, true, false},
        {"hlslcc_mtx4x4bones[0]", 8, GL_FLOAT_VEC4, "bones", 2, GL_FLOAT_MAT4, true, false},
        {"hlslcc_mtx3x4m[0]", 4, GL_FLOAT_VEC4, "m", 0, GL_FLOAT_MAT4x3, true, false},
        {"hlslcc_mtx2x2m[0]", 2, GL_FLOAT_VEC2, "m", 0, GL_FLOAT_MAT2, true, false},
        // Shape digits outside 2 to 4: an ordinary (refused or kept) uniform.
        {"hlslcc_mtx0x4m[0]", 4, GL_FLOAT_VEC4, "hlslcc_mtx0x4m", 4, GL_FLOAT_VEC4, false, false},
        {"hlslcc_mtx4xQm[0]", 4, GL_FLOAT_VEC4, "hlslcc_mtx4xQm", 4, GL_FLOAT_VEC4, false, false},
        {"hlslcc_mtx4x5m", 1, GL_FLOAT_VEC4, "hlslcc_mtx4x5m", 0, GL_FLOAT_VEC4, false, false},
        {"hlslcc_zcmp_ShadowMap", 1, GL_SAMPLER_2D_SHADOW, "_ShadowMap", 0, GL_SAMPLER_2D_SHADOW, false, false},
        {"hlslcc_mtx", 1, GL_FLOAT, "hlslcc_mtx", 0, GL_FLOAT, false, false},
    };
    for (const Case& c : cases)
    {
        UniformNameGLES out;
        ParseUniformNameGLES(c.name, std::strlen(c.name), c.arraySize, c.type, out);
        EXPECT_EQ(out.refused, c.refused) << c.name;
        // For a refused name the other outputs are not compared, so the result columns of that row
        // have no effect.
        if (c.refused)
            continue;
        EXPECT_EQ(S(out.name), c.result) << c.name;
        EXPECT_EQ(out.arraySize, c.resultSize) << c.name;
        EXPECT_EQ(out.type, c.resultType) << c.name;
        EXPECT_EQ(out.storedAsVectors, c.asVectors) << c.name;
    }
}
} // namespace

namespace
{
TEST(GlslSourceCorpus, TheFuzzCorpusReplays)
{
    // The result must be above zero, so an empty or misplaced corpus fails here instead of passing
    // without a single input.
    EXPECT_GT(
        ReplayCorpus("glsl-source-corpus", [](const uint8_t* data, size_t size) { ExerciseGlslSource(data, size); }),
        0u);
}
} // namespace
