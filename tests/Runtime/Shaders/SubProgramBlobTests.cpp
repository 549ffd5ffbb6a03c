/*
 * Checks that blob bytes become the right fields of a SerializedSubProgram, and that bytes which
 * end too early give no program. Blobs come from BlobWriter or FullBlob and go either through
 * Read, whose result owns a new program, or through ReadSubProgramBlobInto, which fills a program
 * the caller keeps. The expected values in EverySectionIsRead mirror the numbers in FullBlob, so
 * the two must change together. The runtime initializations run once, before the first test of the
 * suite.
 */
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "fuzz/SubProgramBlobExercise.h"
#include "tests/Runtime/Shaders/SubProgramBlobTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
struct Deleter
{
    // The program is released through the macro with the kMemShader label, where the default
    // deleter of unique_ptr would use plain delete. A null result never gets here, since
    // unique_ptr calls its deleter only for a non-null pointer.
    void operator()(SerializedSubProgram* program) const { CORVA_DELETE(program, kMemShader); }
};
typedef std::unique_ptr<SerializedSubProgram, Deleter> ProgramPtr;

// The size is separate from the vector so that a test can offer just the first bytes of a complete
// blob. It must not exceed bytes.size().
ProgramPtr Read(const std::vector<uint8_t>& bytes, size_t size)
{
    return ProgramPtr(ReadSubProgramBlob(bytes.data(), bytes.data() + size));
}
ProgramPtr Read(const std::vector<uint8_t>& bytes)
{
    return Read(bytes, bytes.size());
}
// Copies by pointer and length, so the result doesn't depend on a terminating zero, and
// comparisons with literals are made on std::string.
std::string Text(const core::string& text)
{
    return std::string(text.data(), text.size());
}

class SubProgramBlobTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
};

TEST_F(SubProgramBlobTest, EverySectionIsRead)
{
    const std::vector<uint8_t> blob = FullBlob();
    EXPECT_EQ(3u, GetSubProgramBlobVersion(blob.data(), blob.data() + blob.size()));
    ProgramPtr program = Read(blob);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(3u, program->m_BlobVersion);

    ShaderKeywordSet keywords;
    keywords.Enable(ShaderKeywordMap::Create("BLOB_KEY_ONE"));
    keywords.Enable(ShaderKeywordMap::Create("BLOB_K"));
    // Comparing the whole sets also fails on a keyword that was enabled without being in the blob.
    // "BLOB_K" is a prefix of "BLOB_KEY_ONE", so a reader that got the string lengths wrong would
    // not produce this pair.
    EXPECT_EQ(keywords, program->m_KeywordSet);
    EXPECT_EQ("codes", std::string(program->m_Code.begin(), program->m_Code.end()));

    // Target 3 bound twice keeps the second source; target -1 only sets the mask.
    ASSERT_EQ(2u, program->m_Channels.m_Channels.size());
    EXPECT_EQ(7, program->m_Channels.m_Channels[0].source);
    EXPECT_EQ(3, program->m_Channels.m_Channels[0].target);
    EXPECT_EQ(2, program->m_Channels.m_Channels[1].source);
    EXPECT_EQ(5, program->m_Channels.m_Channels[1].target);
    // The mask starts from the stored 0x100 and gains one bit per source: 256 + 1 + 4 + 128 + 512
    // = 901. Source 0 keeps its bit although source 7 took over its target, and source 9 has a bit
    // but no channel.
    EXPECT_EQ(0x100 | 1 << 0 | 1 << 2 | 1 << 7 | 1 << 9, program->m_Channels.m_SourceMap);

    // The first block is the loose parameters.
    ASSERT_EQ(1u, program->m_VectorParams.size());
    EXPECT_EQ("_Color", Text(program->m_VectorParams[0].m_Name));
    // The name is held as text in m_Name, and the name index stays at -1. The same goes for the
    // constant buffer and its binding below.
    EXPECT_EQ(-1, program->m_VectorParams[0].m_NameIndex);
    EXPECT_EQ(16, program->m_VectorParams[0].m_Index);
    EXPECT_EQ(4, program->m_VectorParams[0].m_Dim);
    ASSERT_EQ(1u, program->m_MatrixParams.size());
    EXPECT_EQ(32, program->m_MatrixParams[0].m_Index);
    EXPECT_EQ(2, program->m_MatrixParams[0].m_ArraySize);
    EXPECT_EQ(4, program->m_MatrixParams[0].m_RowCount);
    // Two blocks were written but one constant buffer is expected, because "$Globals" went into
    // the program's own parameter lists above.
    ASSERT_EQ(1u, program->m_ConstantBuffers.size());
    const SerializedSubProgram::ConstantBuffer& buffer = program->m_ConstantBuffers[0];
    EXPECT_EQ("UnityPerDraw", Text(buffer.m_Name));
    EXPECT_EQ(-1, buffer.m_NameIndex);
    EXPECT_EQ(128, buffer.m_Size);
    EXPECT_TRUE(buffer.m_VectorParams.empty());
    ASSERT_EQ(1u, buffer.m_MatrixParams.size());
    EXPECT_EQ("_World", Text(buffer.m_MatrixParams[0].m_Name));

    ASSERT_EQ(2u, program->m_TextureParams.size());
    EXPECT_EQ(1, program->m_TextureParams[0].m_Index);
    // The packed word 0xFFFFFF02 splits into dimension 2 and sampler index -1, so the upper bits
    // have to keep their sign. The second texture's 0x302 gives dimension 2 and sampler index 3.
    EXPECT_EQ(-1, program->m_TextureParams[0].m_SamplerIndex);
    EXPECT_EQ(2, program->m_TextureParams[0].m_Dim);
    EXPECT_EQ(3, program->m_TextureParams[1].m_SamplerIndex);
    EXPECT_EQ(2, program->m_TextureParams[1].m_Dim);
    // "UnityPerDraw" occurs twice in the blob: as a block, which gives the layout checked above,
    // and as an entry of kind 1, which gives only this binding to slot 4.
    ASSERT_EQ(1u, program->m_ConstantBufferBindings.size());
    EXPECT_EQ(4, program->m_ConstantBufferBindings[0].m_Index);
    EXPECT_EQ(-1, program->m_ConstantBufferBindings[0].m_NameIndex);
    ASSERT_EQ(1u, program->m_BufferParams.size());
    EXPECT_EQ("_Buffer", Text(program->m_BufferParams[0].m_Name));
    EXPECT_EQ(5, program->m_BufferParams[0].m_Index);
    ASSERT_EQ(1u, program->m_UAVParams.size());
    EXPECT_EQ(6, program->m_UAVParams[0].m_Index);
    EXPECT_EQ(9, program->m_UAVParams[0].m_OriginalIndex);
    ASSERT_EQ(1u, program->m_Samplers.size());
    // For a sampler entry the first word is the bind point and the second the sampler value. The
    // entry of kind 9 that follows it in the blob adds to none of the lists, as their exact sizes
    // show.
    EXPECT_EQ(0x55u, program->m_Samplers[0].sampler);
    EXPECT_EQ(3, program->m_Samplers[0].bindPoint);
}

// Every proper prefix has to fail, including those that cut into the last entry. That entry's kind
// is ignored, yet its bytes must still be present. The full blob is read at the end to show that
// the missing bytes were the cause.
TEST_F(SubProgramBlobTest, EveryTruncationGivesNone)
{
    const std::vector<uint8_t> blob = FullBlob();
    for (size_t size = 0; size < blob.size(); ++size)
        EXPECT_EQ(nullptr, Read(blob, size)) << size;
    EXPECT_NE(nullptr, Read(blob));
}

// Each case is well formed up to one count or length that is larger than the bytes left. The
// version is checked apart from the program because it needs only the magic and the version word:
// the first case reports 7 and still gives no program.
TEST_F(SubProgramBlobTest, HeadersAndCountsThatTheBytesCannotHold)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t version;
    };
    // Several values are chosen to wrap in 32-bit arithmetic. A binding takes 8 bytes, so 1 << 30
    // of them come to 2^33, which wraps to 0. An entry takes at least 16 bytes, so 0x40000000 of
    // them wrap to 0 as well. Rounding the string length 0xFFFFFFFD up to a multiple of 4 also
    // gives 0. A bounds check on such a product or sum would let them through.
    const Case cases[] = {
        {"magic and version only", BlobWriter().Word(0x0C044F32).Word(7).bytes, 7},
        {"another magic", BlobWriter().Word(0x0C044F33).Word(7).Word(0).Word(0).Word(0).Word(0).bytes, 0},
        {"under eight bytes", BlobWriter().Word(0x0C044F32).bytes, 0},
        {"keyword count past the end", BlobWriter().Header(1).Word(0xFFFFFFFF).Bytes("K").bytes, 1},
        {"code length past the end", BlobWriter().Header(1).Word(0).Word(0x7FFFFFFF).bytes, 1},
        {"binding count past the end", BlobWriter().Header(1).Word(0).Bytes("").Word(0).Word(1u << 30).bytes, 1},
        {"block count past the end", BlobWriter().Header(1).Word(0).Bytes("").Word(0).Word(0).Word(0x10000000).bytes,
         1},
        {"parameter count past the end",
         BlobWriter().Header(1).Word(0).Bytes("").Word(0).Word(0).Word(1).Bytes("B").Word(0).Word(0xFFFFFFF0).bytes, 1},
        {"entry count past the end",
         BlobWriter().Header(1).Word(0).Bytes("").Word(0).Word(0).Word(0).Word(0x40000000).bytes, 1},
        {"string length past the end", BlobWriter().Header(1).Word(1).Word(0xFFFFFFFD).bytes, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.version, GetSubProgramBlobVersion(c.bytes.data(), c.bytes.data() + c.bytes.size())) << c.what;
        EXPECT_EQ(nullptr, Read(c.bytes)) << c.what;
    }
    EXPECT_EQ(0u, GetSubProgramBlobVersion(nullptr, nullptr));
    EXPECT_EQ(nullptr, ReadSubProgramBlob(nullptr, nullptr));
}

TEST_F(SubProgramBlobTest, ASingleBlockGivesLooseParametersOnlyAndStringsArePadded)
{
    BlobWriter w;
    w.Header(0).Word(1).Bytes("ABCDE"); // a string of 5 takes 4 + 8 bytes
    EXPECT_EQ(24u + 4u + 12u, w.bytes.size());
    // In order: empty code, source map 0, no bindings, one block "$G" of size 0 with one
    // parameter, and no entries. The parameter has type 1, 1 row, dimension 3, no matrix flag,
    // array size 4 and index 8.
    w.Bytes("").Word(0).Word(0).Word(1).Bytes("$G").Word(0).Word(1).Parameter("_V", 1, 1, 3, 0, 4, 8).Word(0);
    ProgramPtr program = Read(w.bytes);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(0u, program->m_BlobVersion);
    EXPECT_TRUE(program->m_KeywordSet.IsEnabled(ShaderKeywordMap::Create("ABCDE")));
    EXPECT_TRUE(program->m_Code.empty());
    EXPECT_TRUE(program->m_ConstantBuffers.empty());
    ASSERT_EQ(1u, program->m_VectorParams.size());
    EXPECT_EQ(3, program->m_VectorParams[0].m_Dim);
    EXPECT_EQ(4, program->m_VectorParams[0].m_ArraySize);
    EXPECT_EQ(1, program->m_VectorParams[0].m_Type);
    // A trailing byte after the last entry is left alone.
    w.bytes.push_back(0);
    EXPECT_NE(nullptr, Read(w.bytes));
}

// What a sub-program holds, as text, list by list.
std::string Describe(const SerializedSubProgram& p)
{
    std::string out = std::to_string(p.m_ShaderHardwareTier) + " " + std::to_string(p.m_GpuProgramType) + " " +
                      std::to_string(p.m_BlobVersion) + " " + std::to_string(p.m_BlobIndex) + " code " +
                      std::string(p.m_Code.begin(), p.m_Code.end()) + " map " +
                      std::to_string(p.m_Channels.m_SourceMap) + " keys " + std::to_string(p.m_KeywordIndices.size());
    for (const ShaderBindChannel& c : p.m_Channels.m_Channels)
        out += " ch " + std::to_string(c.source) + ">" + std::to_string(c.target);
    for (const SerializedSubProgram::VectorParameter& v : p.m_VectorParams)
        out += " v " + Text(v.m_Name) + std::to_string(v.m_Index) + std::to_string(v.m_Dim);
    for (const SerializedSubProgram::MatrixParameter& m : p.m_MatrixParams)
        out += " m " + Text(m.m_Name) + std::to_string(m.m_Index) + std::to_string(m.m_RowCount);
    for (const SerializedSubProgram::TextureParameter& t : p.m_TextureParams)
        out += " t " + Text(t.m_Name) + std::to_string(t.m_Index) + std::to_string(t.m_SamplerIndex);
    for (const SerializedSubProgram::UAVParameter& u : p.m_UAVParams)
        out += " u " + Text(u.m_Name) + std::to_string(u.m_Index);
    for (const SerializedSubProgram::BufferBinding& b : p.m_BufferParams)
        out += " b " + Text(b.m_Name) + std::to_string(b.m_Index);
    for (const SerializedSubProgram::ConstantBuffer& c : p.m_ConstantBuffers)
        out += " cb " + Text(c.m_Name) + std::to_string(c.m_Size) + "/" + std::to_string(c.m_VectorParams.size()) +
               "/" + std::to_string(c.m_MatrixParams.size());
    for (const SerializedSubProgram::BufferBinding& b : p.m_ConstantBufferBindings)
        out += " cbb " + Text(b.m_Name) + std::to_string(b.m_Index);
    for (const SerializedSubProgram::SamplerParameter& s : p.m_Samplers)
        out += " s " + std::to_string(s.sampler) + "@" + std::to_string(s.bindPoint);
    return out;
}

TEST_F(SubProgramBlobTest, AReusedProgramReadsLikeAFreshOne)
{
    BlobWriter small;
    small.Header(0).Word(1).Bytes("ABCDE");
    small.Bytes("").Word(0).Word(0).Word(1).Bytes("$G").Word(0).Word(1).Parameter("_V", 1, 1, 3, 0, 4, 8).Word(0);
    const std::vector<uint8_t> full = FullBlob();

    SerializedSubProgram reused;
    // These two fields get values that a fresh program doesn't have, so the comparison below fails
    // unless reading into a used program resets them too.
    reused.m_BlobIndex = 7;
    reused.m_ShaderHardwareTier = 1;
    ASSERT_TRUE(ReadSubProgramBlobInto(full.data(), full.data() + full.size(), reused));
    // The program from Read is a temporary that lives until the end of this statement, long enough
    // for Describe to copy what it needs into the string.
    EXPECT_EQ(Describe(*Read(full)), Describe(reused));
    // Everything the full blob left behind is gone after the small one.
    ASSERT_TRUE(ReadSubProgramBlobInto(small.bytes.data(), small.bytes.data() + small.bytes.size(), reused));
    EXPECT_EQ(Describe(*Read(small.bytes)), Describe(reused));
    EXPECT_TRUE(reused.m_KeywordSet.IsEnabled(ShaderKeywordMap::Create("ABCDE")));
    EXPECT_FALSE(reused.m_KeywordSet.IsEnabled(ShaderKeywordMap::Create("BLOB_KEY_ONE")));

    // Half of the full blob stops partway through the sections. After this failure and the one on
    // null pointers, the program must look like a default-constructed one, with nothing left from
    // the small blob or from the half that was read.
    EXPECT_FALSE(ReadSubProgramBlobInto(full.data(), full.data() + full.size() / 2, reused));
    EXPECT_FALSE(ReadSubProgramBlobInto(nullptr, nullptr, reused));
    EXPECT_EQ(Describe(SerializedSubProgram()), Describe(reused));
}

// Inputs of the subprogram blob fuzzer, replayed through the same checks.
TEST_F(SubProgramBlobTest, TheFuzzCorpusReplays)
{
    // A result of 0 fails the test, so it cannot pass on an empty replay.
    EXPECT_GT(ReplayCorpus("subprogram-blob-corpus",
                           [](const uint8_t* data, size_t size) { ExerciseSubProgramBlob(data, size); }),
              0u);
}
} // namespace
