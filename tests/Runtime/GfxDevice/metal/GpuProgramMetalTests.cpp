/*
 * Follows a Metal shader program from bytes to draw: a blob is split into entry name and source,
 * the source becomes a program for one stage, and parameter values are converted and written into
 * constant memory. The first tests call the parsing and conversion functions directly on hand-made
 * bytes and need no device. The fixture tests build programs on a Metal device, compare the
 * captured log, and read the constant stream back after the shaders are set. The last test replays
 * a stored corpus through the fuzz exercise.
 */
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include "Runtime/GfxDevice/metal/MetalConstantStream.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "fuzz/MetalProgramExercise.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace metaltest;
typedef GpuProgramParameters Params;

// Lays out a four-byte little-endian offset, the name bytes, then the source bytes. The offset is
// taken as given and not worked out from the name, so a test can pass one that does not fit. For
// "main" with its NUL the fitting offset is 4 + 5 = 9. No NUL is added here; the caller puts it
// into the name.
std::vector<uint8_t> Blob(uint32_t offset, const std::string& name, const std::string& source)
{
    std::vector<uint8_t> blob = {uint8_t(offset), uint8_t(offset >> 8), uint8_t(offset >> 16), uint8_t(offset >> 24)};
    blob.insert(blob.end(), name.begin(), name.end());
    blob.insert(blob.end(), source.begin(), source.end());
    return blob;
}

// An offset at or past the end of the blob means no source. A blob is malformed if it is shorter
// than four bytes, if the offset leaves no room for a name, or if no NUL ends the name before the
// offset: in "mainX" with offset 9, byte 8 is X. The offset 0xFFFFFFFF tries the end check at the
// largest value the field can hold.
TEST(MetalProgramBlob, TheOffsetTheNameAndTheSourceToTheEnd)
{
    struct Case
    {
        std::vector<uint8_t> blob;
        MetalProgramBlobResult result;
        const char* name;
        const char* source;
    };
    // Built from a count and a character, because a string made from the literal "\0" would stop
    // at the NUL and come out empty.
    const std::string nul(1, '\0');
    const Case cases[] = {
        {Blob(9, "main" + nul, "void main() {}"), kMetalProgramBlobValid, "main", "void main() {}"},
        // Bytes after the name's NUL up to the offset are not part of either.
        {Blob(13, "vs" + nul + "pad.." + nul, "src"), kMetalProgramBlobValid, "vs", "src"},
        {Blob(9, "main" + nul, ""), kMetalProgramBlobNoSource, nullptr, nullptr},
        {Blob(400, "main" + nul, "text"), kMetalProgramBlobNoSource, nullptr, nullptr},
        {Blob(0xFFFFFFFFu, "main" + nul, "text"), kMetalProgramBlobNoSource, nullptr, nullptr},
        {Blob(9, "mainX", "source"), kMetalProgramBlobMalformed, nullptr, nullptr},
        {Blob(4, "", "source"), kMetalProgramBlobMalformed, nullptr, nullptr},
        {Blob(2, "", "source"), kMetalProgramBlobMalformed, nullptr, nullptr},
        {{9, 0, 0}, kMetalProgramBlobMalformed, nullptr, nullptr},
        {{}, kMetalProgramBlobMalformed, nullptr, nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        MetalProgramBlob blob;
        EXPECT_EQ(c.result, ParseMetalProgramBlob(c.blob.data(), c.blob.size(), blob)) << i;
        if (c.result != kMetalProgramBlobValid)
        {
            // A result other than valid must leave the source pointer null, as it is the field a
            // caller could otherwise go on to read.
            EXPECT_EQ(nullptr, blob.source) << i;
            continue;
        }
        EXPECT_STREQ(c.name, blob.entryName) << i;
        // The blob has no NUL after the source, so the source is compared by its length, while the
        // name can be compared as a C string.
        EXPECT_EQ(std::string(c.source), std::string(blob.source, blob.sourceLength)) << i;
    }
}

// Makes a float from an exact bit pattern, which is how the test gets NaNs with chosen payloads.
// The copy through memcpy avoids reading an integer through a float pointer, which the aliasing
// rules forbid.
float Bits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// A tie goes away from zero, not to the even neighbour. 1 + 1/2048 lies halfway between 0x3C00 and
// 0x3C01 and gives 0x3C01, where ties-to-even would give 0x3C00; 1 + 1/4096 is below the halfway
// point and gives 0x3C00.
TEST(MetalProgramValues, HalvesRoundHalfUpInMagnitudeOverflowToInfinityAndKeepNaN)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    // 65504 is the largest finite half, and the next step would be 65536, so 65520 is the tie that
    // already becomes infinity while 65519 stays finite. At the small end 2^-24 is the smallest
    // subnormal: 2^-25 is a tie and rounds up to it, and 2^-26 falls to zero. 3 * 2^-16 is 768
    // steps of 2^-24, which is 0x0300.
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.5f, 0x3800},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00},
        {-65520.0f, 0xFC00},
        {1e9f, 0x7C00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {1.0f + 1.0f / 1024, 0x3C01},
        {1.0f + 1.0f / 2048, 0x3C01},
        {1.0f + 1.0f / 4096, 0x3C00},
        {std::ldexp(1.0f, -14), 0x0400},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0001},
        {std::ldexp(1.0f, -26), 0x0000},
        {std::ldexp(3.0f, -16), 0x0300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.half, FloatToHalfMetal(c.value)) << c.value;
    // 0x7F800001 has only its lowest mantissa bit set. Keeping just the top ten mantissa bits
    // would drop that bit and turn the NaN into infinity, so the test asks for a full exponent and
    // a mantissa that is not zero.
    for (const float nan : {std::numeric_limits<float>::quiet_NaN(), Bits(0x7F800001u), Bits(0xFFC00000u)})
    {
        const uint16_t half = FloatToHalfMetal(nan);
        EXPECT_EQ(0x7C00, half & 0x7C00) << std::hex << half;
        EXPECT_NE(0, half & 0x03FF) << std::hex << half;
    }
}

// Types 1 and 7 truncate toward zero, type 1 also clamps to the int32 range and turns NaN into 0.
// Type 2 stores one byte, 1 for a value that compares unequal to zero, so -0.0 gives 0 although
// its sign bit is set. Type 4 keeps the low 16 bits of the integer: 70000 is 0x11170, which leaves
// 0x1170, stored as 0x70, 0x11.
TEST(MetalProgramValues, EachTypeStoresItsOwnWidth)
{
    struct Case
    {
        int32_t type;
        float value;
        std::vector<uint8_t> bytes;
    };
    auto i32 = [](int32_t v)
    { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)}; };
    const Case cases[] = {
        {0, 1.5f, {0x00, 0x00, 0xC0, 0x3F}},
        {1, -1.7f, i32(-1)},
        {1, 2.9f, i32(2)},
        {1, 3e9f, i32(INT32_MAX)},
        {1, -3e9f, i32(INT32_MIN)},
        {1, std::numeric_limits<float>::quiet_NaN(), i32(0)},
        {7, -5.5f, i32(-5)},
        {2, 0.5f, {1}},
        {2, -0.0f, {0}},
        {2, -3.0f, {1}},
        {3, 1.0f, {0x00, 0x3C}},
        {4, -1.7f, {0xFF, 0xFF}},
        {4, 70000.0f, {0x70, 0x11}},
        {4, 12.0f, {12, 0}},
    };
    for (const Case& c : cases)
    {
        // The fill shows how far the write went: the byte just after the expected width must still
        // be 0xAA.
        uint8_t out[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(c.bytes.size(), ConvertValuesMetal(c.type, &c.value, 1, out)) << c.type << " " << c.value;
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(out, out + c.bytes.size())) << c.type << " " << c.value;
        EXPECT_EQ(0xAA, out[c.bytes.size()]) << c.type << " " << c.value;
    }
}

// A values buffer of lists as the parameters prepare it: per entry a u32
// (array size << 16 | parameter index) and the values, 0xFFFF at the end.
class ValueBuffer
{
public:
    // The count goes into the high half of the header and the index into the low half, so Entry(1,
    // 2, ...) starts with 0x00020001. The number of values is not checked against the array size;
    // the caller must pass as many floats as the walk will step over.
    ValueBuffer& Entry(uint32_t index, uint32_t arraySize, std::initializer_list<float> values)
    {
        U32(arraySize << 16 | index);
        for (float value : values)
        {
            uint8_t bytes[4];
            std::memcpy(bytes, &value, 4);
            m_Bytes.insert(m_Bytes.end(), bytes, bytes + 4);
        }
        return *this;
    }
    // The end mark has an array size of zero, which keeps it apart from an entry, whose high half
    // holds at least 1 in these tests.
    ValueBuffer& End() { return U32(0xFFFF); }
    ValueBuffer& U32(uint32_t value)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + 4);
        return *this;
    }
    // The pointer holds only until the next append, since the vector may move its storage as it
    // grows.
    const uint8_t* data() const { return m_Bytes.data(); }
    size_t size() const { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
};

// A matrix gets 4 in the field where other values get 1, together with the matrix flag. The first
// member can stay 0 because the buffer names a parameter by its index in the list.
Params::ValueParameter Value(int32_t offset, int32_t arraySize, int32_t type, uint8_t columns, bool matrix = false)
{
    return Params::ValueParameter{0, offset, arraySize, type, uint8_t(matrix ? 4 : 1), columns,
                                  uint8_t(matrix ? Params::kFlagMatrix : 0)};
}

// The buffer holds one float for each scalar element but four for each vector element, whatever
// its column count, so the writer must step over the unused ones. The large or odd values such as
// 99, 98 and 90 fill those unused places and show up if they are copied where they should not be.
TEST(MetalProgramValues, AListWritesEachValueAtItsOffsetInTheShadersLayout)
{
    dynamic_array<Params::ValueParameter> list(kMemTempAlloc);
    list.push_back(Value(0, 1, 0, 1));    // float
    list.push_back(Value(4, 2, 3, 1));    // two halves
    list.push_back(Value(16, 1, 0, 3));   // float3: 16 bytes
    list.push_back(Value(32, 1, 0, 2));   // a single float2: 8 bytes
    list.push_back(Value(48, 3, 0, 2));   // float2[3]: x and y of each element
    list.push_back(Value(80, 1, 1, 4));   // int4
    list.push_back(Value(224, 1, 0, 4)); // ends past the buffer: not written
    list.push_back(Value(96, 1, 0, 4, true));
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ValueBuffer values;
    values.Entry(0, 1, {7.5f})
        .Entry(1, 2, {1.0f, 2.0f})
        .Entry(2, 1, {1, 2, 3, 99})
        .Entry(3, 1, {4, 5, 98, 97})
        .Entry(4, 3, {10, 11, 90, 91, 12, 13, 92, 93, 14, 15, 94, 95})
        .Entry(5, 1, {-1.7f, 2.2f, 3.9f, -4.0f})
        .Entry(6, 1, {1, 1, 1, 1})
        .Entry(7, 1, {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14],
                      m[15]})
        .End()
        .U32(0x12345678);
    std::vector<uint8_t> target(240, 0xEE);
    // The limit is 236 although the target has 240 bytes. The value at 224 needs 16 bytes and
    // would end at 240, so it is skipped whole, and the vector still has room to show a stray
    // write. The walk must go on past it, as the matrix comes after it.
    const uint8_t* end = WriteValueListMetal(list, 2, 5, values.data(), target.data(), 236);
    // The walk ends just behind the end mark, so a following list can start there. The extra word
    // 0x12345678 is neither consumed nor taken for an entry, hence the 4 bytes less.
    ASSERT_EQ(values.data() + values.size() - 4, end);

    auto floatAt = [&](size_t offset)
    {
        float value;
        std::memcpy(&value, &target[offset], 4);
        return value;
    };
    EXPECT_EQ(7.5f, floatAt(0));
    // The two halves lie tightly packed, two bytes each: 1.0 is 0x3C00 at offset 4 and 2.0 is
    // 0x4000 at offset 6, so their high bytes are at 5 and 7.
    EXPECT_EQ(0x3C, target[5]);
    EXPECT_EQ(0x40, target[7]);
    EXPECT_EQ(3.0f, floatAt(24));
    // A float3 takes a full 16 bytes, so its fourth value is written as well.
    EXPECT_EQ(99.0f, floatAt(28));
    EXPECT_EQ(5.0f, floatAt(36));
    // A single float2 stops after 8 bytes, at 40, and its unused values 98 and 97 do not reach the
    // target.
    EXPECT_EQ(0xEE, target[40]);
    // Array elements of a float2 are 8 bytes apart, not 16: three of them fill 48 to 71, and byte
    // 72 is untouched.
    const float pairs[6] = {10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pairs[i], floatAt(48 + 4 * size_t(i))) << i;
    EXPECT_EQ(0xEE, target[72]);
    int32_t ints[4];
    std::memcpy(ints, &target[80], 16);
    EXPECT_EQ(-1, ints[0]);
    EXPECT_EQ(3, ints[2]);
    EXPECT_EQ(0, std::memcmp(m, &target[96], 64));
    // The matrix ends at 96 + 64 = 160. The rest must keep its fill, which covers the skipped
    // value at 224 too.
    for (size_t i = 160; i < target.size(); ++i)
        ASSERT_EQ(0xEE, target[i]) << i;

    // An empty list writes nothing; one naming no parameter stops the walk.
    ValueBuffer empty;
    empty.End();
    std::vector<uint8_t> untouched(64, 0xEE);
    EXPECT_EQ(empty.data() + 4, WriteValueListMetal(list, 2, 5, empty.data(), untouched.data(), 64));
    EXPECT_EQ(std::vector<uint8_t>(64, 0xEE), untouched);
    ValueBuffer stray;
    // The list has eight parameters, so index 8 is the first that names none. Null tells this
    // apart from a normal end, which returns a position in the buffer.
    stray.Entry(8, 1, {1}).End();
    EXPECT_EQ(nullptr, WriteValueListMetal(list, 2, 5, stray.data(), untouched.data(), 64));
}

// Gives its tests programs made on the fixture's device and destroys them afterwards, so a test
// must not destroy what Create returned.
class GpuProgramMetalTest : public MetalDeviceTest
{
protected:
    GpuProgram* Create(int32_t type, const std::vector<uint8_t>& bytes)
    {
        dynamic_array<uint8_t> code(kMemTempAlloc);
        code.assign(bytes.begin(), bytes.end());
        GpuProgramCreationRecord record;
        record.name = "Test/Program";
        // The running device decides which types make programs.
        GfxDevice* previous = GetUncheckedRealGfxDevice();
        // Creation goes by the global device, so the fixture's device stands in for the length of
        // the call and the previous one is put back before returning.
        SetRealGfxDevice(m_Gfx);
        // Types the engine does not route here reach the factory only directly.
        GpuProgram* program = type == kMetalVertexProgramType || type == kMetalFragmentProgramType
                                  ? CreateGpuProgram(type, code, record)
                                  : CreateGpuProgramMetal(type, code, record);
        SetRealGfxDevice(previous);
        if (program != nullptr)
            m_Made.push_back(program);
        return program;
    }
    // Programs are destroyed through m_Gfx, so this has to come before the base class's own
    // teardown. The null check covers a run in which there is no device.
    void TearDown() override
    {
        for (GpuProgram* program : m_Made)
            if (m_Gfx != nullptr)
                m_Gfx->DestroyGpuProgram(program);
        m_Made.clear();
        MetalDeviceTest::TearDown();
    }
    std::vector<GpuProgram*> m_Made;
};

const std::string kNul(1, '\0');
// The buffer line and the GLSL block have to agree: under std140 the vec4 sits at 0, the float at
// 16, and the 20 bytes round up to 32. The SetShaders test repeats these numbers in its
// parameters, so a change here must be made there as well.
const std::string kFragmentSource = "#pragma metal entry frag fragment\n"
                                    "#pragma metal buffer Globals 0 32 _Color=0 _Scale=16\n"
                                    "layout(std140) uniform Globals { mediump vec4 _Color; highp float _Scale; };\n"
                                    "layout(location = 0) out mediump vec4 out_Color;\n"
                                    "void frag() { out_Color = _Color * _Scale; }\n";

// A program object is returned even if compiling or finding the entry point fails. Failure shows
// in IsSupported and in a null function, and the stage and name are set all the same.
TEST_F(GpuProgramMetalTest, TheFactoryMakesAProgramOfEachStageFromItsBlob)
{
    struct Case
    {
        int32_t type;
        std::string source;
        std::string entry;
        bool supported;
        int32_t stage;
        const char* printed;
    };
    const std::string vertex = "#pragma metal entry vert vertex\n"
                               "in highp vec4 in_POSITION0;\n"
                               "void vert() { gl_Position = in_POSITION0; }\n";
    // Mesa's shader cache gives no log for a text it compiled before.
    const std::string fresh = "// " + std::to_string(std::random_device()()) + "\n";
    const std::string warns = "#pragma metal entry main fragment\n"
                              "layout(location = 0) out mediump vec4 out_Color;\n"
                              "void main() { mediump float x; out_Color = vec4(x); }\n" +
                              fresh;
    const Case cases[] = {
        {23, vertex, "vert", true, kShaderStageVertex, nullptr},
        {24, kFragmentSource, "frag", true, kShaderStageFragment, nullptr},
        {25, kFragmentSource, "frag", true, kShaderStageFragment, nullptr},
        {24, kFragmentSource, "missing", false, kShaderStageFragment,
         "Metal: Failed to get shader entry point 'missing'"},
        {24, "#pragma metal entry main fragment\nvoid main() { nope(); }\n" + fresh, "main", false,
         kShaderStageFragment, "Compilation failed"},
        {24, warns, "main", true, kShaderStageFragment, "Compilation succeeded with warnings"},
    };
    for (const Case& c : cases)
    {
        // The old capture is destroyed before the new one is built. Plain assignment would
        // construct the new one while the old one was still active.
        m_Log.reset();
        m_Log = std::make_unique<LogCapture>();
        // The offset counts its own 4 bytes, the name and the NUL, so "frag" gives 9 and "missing"
        // gives 12.
        GpuProgram* program = Create(c.type, Blob(uint32_t(4 + c.entry.size() + 1), c.entry + kNul, c.source));
        ASSERT_NE(nullptr, program) << c.entry;
        GpuProgramMetal* metal = dynamic_cast<GpuProgramMetal*>(program);
        ASSERT_NE(nullptr, metal);
        EXPECT_EQ(c.supported, program->IsSupported()) << c.entry << "\n" << m_Log->Text();
        EXPECT_EQ(c.supported, metal->GetFunction() != nullptr) << c.entry;
        EXPECT_EQ(c.stage, metal->GetStageMetal()) << c.entry;
        EXPECT_EQ(c.stage, program->m_Stage) << c.entry;
        EXPECT_STREQ("Test/Program", metal->GetName()->UTF8String());
        if (c.printed == nullptr)
        {
            // A compile without messages must leave the log empty, not merely free of errors.
            EXPECT_EQ("", m_Log->Text()) << c.entry;
            continue;
        }
        EXPECT_EQ(1u, m_Log->Count(c.printed)) << c.entry << "\n" << m_Log->Text();
        // With a compile's texts comes the source, line by line.
        if (std::string(c.printed) != "Metal: Failed to get shader entry point 'missing'")
        {
            EXPECT_EQ(1u, m_Log->Count("#pragma metal entry main fragment")) << m_Log->Text();
            EXPECT_EQ(1u, m_Log->Count("void main() {")) << m_Log->Text();
        }
    }
}

TEST_F(GpuProgramMetalTest, BlobsThatDoNotReadGiveAnUnsupportedProgramNeverAReadPast)
{
    struct Case
    {
        std::vector<uint8_t> blob;
        bool malformed;
    };
    const Case cases[] = {
        {Blob(400, "frag" + kNul, kFragmentSource), false},
        {Blob(9, "frag" + kNul, ""), false},
        {Blob(9, "fragX", kFragmentSource), true},
        {{1, 2, 3}, true},
        {{}, true},
    };
    for (const Case& c : cases)
    {
        m_Log.reset();
        m_Log = std::make_unique<LogCapture>();
        GpuProgram* program = Create(24, c.blob);
        ASSERT_NE(nullptr, program);
        EXPECT_FALSE(program->IsSupported()) << c.blob.size();
        EXPECT_EQ(nullptr, static_cast<GpuProgramMetal*>(program)->GetFunction()) << c.blob.size();
        // No source is silent; a malformed blob is reported once a run.
        if (!c.malformed)
        {
            EXPECT_EQ("", m_Log->Text()) << c.blob.size();
        }
        else
        {
            // At most one report is accepted, not exactly one: after the first malformed blob of a
            // run has been reported, the others give a count of zero.
            EXPECT_GE(1u, m_Log->Count("Metal: Malformed program data")) << c.blob.size();
        }
    }
}

// Values travel from a property sheet through PrepareValues into a byte buffer, and SetShaders
// writes them into the fragment slot of the constant stream. The test then reads the slot's memory
// directly.
TEST_F(GpuProgramMetalTest, SetShadersWritesTheValuesAndACopiedForwardBlockKeepsThem)
{
    GpuProgram* program = Create(24, Blob(9, "frag" + kNul, kFragmentSource));
    ASSERT_TRUE(program->IsSupported()) << m_Log->Text();
    Params parameters;
    Params::ConstantBuffer globals;
    FastPropertyName colorName;
    colorName.Init("_Color");
    FastPropertyName scaleName;
    scaleName.Init("_Scale");
    globals.nameID = 1;
    globals.bindIndex = 0;
    globals.size = 32;
    parameters.m_ConstantBuffers.push_back(globals);
    // _Scale is added before _Color although it lies behind it, so the values have to land by
    // offset and not by order of adding.
    parameters.AddVectorParam("_Scale", 16, 1, 0, 1, 0);
    parameters.AddVectorParam("_Color", 0, 1, 0, 4, 0);
    parameters.AddTextureParam("_MainTex", 40, 0, 2);
    parameters.Finish();

    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetVector(colorName, Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    sheet.SetFloat(scaleName, 2.0f);
    dynamic_array<uint8_t> values(kMemTempAlloc);
    parameters.PrepareValues(ShaderPropertySheetLookup(sheet), values, 0, nullptr);

    metal::StrongRef<metal::MTLTexture> target = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
    Bind({Surface(true, target)}, nullptr);
    // The three arrays are indexed by stage and belong together. Only the fragment entries are
    // filled; the others stay null. The prepared pointer refers to the storage of values, which
    // must stay unchanged until SetShaders has read it.
    const GpuProgram* programs[kShaderStageCount] = {};
    const Params* bound[kShaderStageCount] = {};
    const uint8_t* prepared[kShaderStageCount] = {};
    programs[kShaderStageFragment] = program;
    bound[kShaderStageFragment] = &parameters;
    prepared[kShaderStageFragment] = values.data();
    m_Gfx->SetShaders(programs, bound, prepared);

    MetalConstantStream& stream = m_Gfx->GetConstantStream();
    const uint8_t* first = stream.SlotData(kShaderStageFragment, 0);
    ASSERT_NE(nullptr, first);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    EXPECT_EQ(0, std::memcmp(color, first, 16));
    float scale = 0;
    std::memcpy(&scale, first + 16, 4);
    EXPECT_EQ(2.0f, scale);
    // A texture index past Metal's 32 is not bound.
    EXPECT_EQ(1u, m_Log->Count("Metal: Texture index 40 is out of range")) << m_Log->Text();

    // The next draw changes the scale only: each block holds its own.
    m_Gfx->BeforeDrawCall();
    ShaderPropertySheet changed(kMemTempAlloc);
    changed.SetFloat(scaleName, 3.0f);
    m_Gfx->SetShaderPropertiesCopied(changed);
    const uint8_t* second = stream.SlotData(kShaderStageFragment, 0);
    // Another address shows that the change went into a new block. The GPU reads constants when
    // the commands run, not when they are recorded, so writing into the first block would change
    // the earlier draw too.
    ASSERT_NE(first, second);
    std::memcpy(&scale, second + 16, 4);
    EXPECT_EQ(3.0f, scale);
    // The second sheet holds no _Color, so these bytes can only have come from the block before.
    EXPECT_EQ(0, std::memcmp(color, second, 16));
    std::memcpy(&scale, first + 16, 4);
    EXPECT_EQ(2.0f, scale);
}
} // namespace

namespace
{
// The count must be above zero, or a corpus that replays nothing would pass unnoticed.
TEST(MetalProgramCorpus, TheFuzzCorpusReplays)
{
    EXPECT_GT(ReplayCorpus("metal-program-corpus",
                           [](const uint8_t* data, size_t size) { ExerciseMetalProgram(data, size); }),
              0u);
}
} // namespace
