/*
 * Checks three helpers with fixed inputs and exact expected outputs: cutting a stage's blocks out
 * of a combined shader source, recognising array parameter names, and laying out space for a
 * program's parameter values. The first two run over tables of small cases. The layout tests build
 * real parameter sets and call Finish before asking for a layout. Outputs are seeded with stale or
 * opposite values first, so a helper that forgets to write one is caught.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderSourceUtilities.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Takes the length from size() rather than from a terminator, and gives gtest a type it can
// compare with a literal and print.
std::string Str(const core::string& text)
{
    return std::string(text.data(), text.size());
}

TEST(ExtractShaderStageBlock, StageBlocksAndTheirRemainders)
{
    struct Case
    {
        const char* name;
        const char* stage;
        const char* source;
        const char* block;
        // What is left of the source once the stage's blocks, their tags and their #endif lines
        // are cut out.
        const char* remainder;
    };
    // In the first case the block runs from right after the tag to its #endif, giving "\nA\n". The
    // line feed after that #endif goes too, so the remainder starts directly at "#ifdef FRAGMENT".
    const Case cases[] = {
        {"the line feed after the first #endif is dropped", "VERTEX",
         "#ifdef VERTEX\nA\n#endif\n#ifdef FRAGMENT\nB\n#endif\n", "\nA\n", "#ifdef FRAGMENT\nB\n#endif\n"},
        {"the second stage of the same source", "FRAGMENT", "#ifdef VERTEX\nA\n#endif\n#ifdef FRAGMENT\nB\n#endif\n",
         "\nB\n", "#ifdef VERTEX\nA\n#endif\n"},
        {"a longer stage name opens no block", "VERTEX", "#ifdef VERTEXCOLOR\nC\n#endif\n", "",
         "#ifdef VERTEXCOLOR\nC\n#endif\n"},
        {"a nested conditional stays inside", "VERTEX", "pre\n#ifdef VERTEX\n#if X\nA\n#endif\nB\n#endif\npost\n",
         "\n#if X\nA\n#endif\nB\n", "pre\npost\n"},
        {"negated and defined forms count as conditionals", "VERTEX",
         "#ifdef VERTEX\n#ifndef Y\nA\n#else\nB\n#endif\n#ifdef Z\n#endif\n#endif\n",
         "\n#ifndef Y\nA\n#else\nB\n#endif\n#ifdef Z\n#endif\n", ""},
        {"a block without its #endif ends the search", "VERTEX", "#ifdef VERTEX\nA\n#endif\nmid\n#ifdef VERTEX\nB\n",
         "\nA\n", "mid\n#ifdef VERTEX\nB\n"},
        {"an unclosed first block leaves the whole source", "VERTEX", "#ifdef VERTEX\nA\n", "", "#ifdef VERTEX\nA\n"},
        {"blocks are joined in order, text between them kept", "VERTEX",
         "head\n#ifdef VERTEX\tA\n#endif\nmid\n#ifdef VERTEX B\n#endif\ntail", "\tA\n B\n", "head\nmid\ntail"},
        {"the tag at the very end opens nothing", "VERTEX", "x #ifdef VERTEX", "", "x #ifdef VERTEX"},
        {"nothing after the last #endif", "VERTEX", "#ifdef VERTEX\nA\n#endif", "\nA\n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const core::string source(c.source);
        // The old text must be replaced even when no block is found, as in the VERTEXCOLOR case,
        // where the whole source comes back.
        core::string remainder("stale");
        EXPECT_EQ(c.block, Str(ExtractShaderStageBlock(core::string(c.stage), source, &remainder)));
        EXPECT_EQ(c.remainder, Str(remainder));
        // The remainder is optional: a null pointer must give the same block.
        EXPECT_EQ(c.block, Str(ExtractShaderStageBlock(core::string(c.stage), source, nullptr)));
    }
}

TEST(ExtractShaderStageBlock, TheStagesOneAfterAnotherTakeTheSourceApart)
{
    // The label is set explicitly so that the check in the loop can tell a block that inherits its
    // source's label from one made with a default label.
    const core::string combined("#version 300 es\n#ifdef VERTEX\nvoid v(){}\n#endif\n#ifdef FRAGMENT\nvoid "
                                "f(){}\n#endif\n",
                                kMemShader);
    core::string rest = combined;
    std::string stages;
    // The last three stages have no block here. Each adds only its separator, which is why the
    // expected text ends in four bars: one after the fragment block and three for the empty ones.
    for (const char* stage : {"VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL"})
    {
        core::string next;
        const core::string block = ExtractShaderStageBlock(core::string(stage), rest, &next);
        EXPECT_EQ(kMemShader, block.get_memory_label()) << stage;
        stages += Str(block) + "|";
        // Each stage searches what the previous one left, so a block can be handed out only once.
        rest = next;
    }
    EXPECT_EQ("\nvoid v(){}\n|\nvoid f(){}\n||||", stages);
    EXPECT_EQ("#version 300 es\n", Str(rest));
}

TEST(IsArrayParameterName, IndexZeroSuffixOrSizeAboveOne)
{
    struct Case
    {
        const char* name;
        int arraySize;
        bool array;
        bool indexZero;
    };
    // "a[0]" is an array by its suffix although its size is 1, and "a" with size 4 by its size
    // alone. A bare "[0]" has no name in front of it and does not count, nor does a suffix
    // followed by more text, as in "b[0]x".
    const Case cases[] = {
        {"a[0]", 1, true, true},   {"a", 4, true, false},         {"a", 1, false, false},     {"[0]", 1, false, false},
        {"a[1]", 1, false, false}, {"_Colors[0]", 8, true, true}, {"b[0]x", 1, false, false}, {"", 2, true, false},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected answer, so the check fails if the function leaves
        // it unwritten.
        bool indexZero = !c.indexZero;
        EXPECT_EQ(c.array, IsArrayParameterName(c.name, int(std::strlen(c.name)), c.arraySize, &indexZero)) << c.name;
        EXPECT_EQ(c.indexZero, indexZero) << c.name;
    }
}

// A NaN never compares equal to anything, itself included, so the layout test compares bit
// patterns instead.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST(LayoutParameterValues, OffsetsRunOverValuesThenConstantBuffersAndNewValuesAreQuietNaN)
{
    GpuProgramParameters params;
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.nameID = 1;
    params.m_ConstantBuffers.push_back(buffer);
    params.AddVectorParam("_LayoutF", 0, 0, 0, 1, -1);
    params.AddVectorParam("_LayoutV", 1, 3, 0, 4, -1);
    params.AddMatrixParam("_LayoutM", 2, 0, 0, 3, 4, -1);
    params.AddVectorParam("_LayoutCB", 0, 2, 0, 2, 0);
    params.Finish();

    ParameterValueLayout layout;
    // A value already in the layout must survive. The offsets expected below still begin at 0, so
    // they count from the end of the old values and not from the start of the array.
    layout.values.push_back(5.0f);
    ASSERT_TRUE(LayoutParameterValues(layout, params));
    // The float (1), the vectors (3 x 4), the matrix (12), the buffer's pair (2 x 2).
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 13, 25}),
              std::vector<uint32_t>(layout.offsets.begin(), layout.offsets.end()));
    // 1 old value + 1 + 12 + 12 + 4 new ones.
    ASSERT_EQ(29u, layout.values.size());
    EXPECT_EQ(5.0f, layout.values[0]);
    for (size_t i = 1; i < layout.values.size(); ++i)
        EXPECT_EQ(0x7FC00000u, Bits(layout.values[i])) << i;
}

TEST(LayoutParameterValues, ALayoutBeyondItsLimitIsRefused)
{
    GpuProgramParameters params;
    for (int i = 0; i < 70; ++i)
        params.AddMatrixParam(("_LayoutHuge" + std::to_string(i)).c_str(), i, GpuProgramParameters::kMaxArraySize, 0, 4,
                              4, -1);
    params.Finish();
    ParameterValueLayout layout;
    // A marker entry: a refused layout must keep its old contents, so this one offset is still
    // there afterwards and no value has been added.
    layout.offsets.push_back(9);
    LogEntries log;
    EXPECT_FALSE(LayoutParameterValues(layout, params));
    EXPECT_EQ(1u, log.Count("more than the 16777216 a layout holds"));
    EXPECT_EQ(1u, layout.offsets.size());
    EXPECT_TRUE(layout.values.empty());
}
} // namespace
