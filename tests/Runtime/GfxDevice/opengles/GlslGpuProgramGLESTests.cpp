/*
 * Builds GLSL programs from text, applies values to them and checks the reflected parameters, the
 * traced GL calls and what the driver reports back. Most tests go through Make, which creates a
 * program from a fresh creation record, then pack a byte block with Values and hand it to
 * ApplyGpuProgram together with the parameters that reflection filled in. Positions found by
 * IndexOf link the two: they index the parameter lists and are also what a value entry carries. A
 * block is written in a fixed order: plain values, one list per constant buffer, textures,
 * buffers. One group at the end of the reflection checks swaps the driver for fake functions, to
 * give answers a real driver would not give on demand.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tests/Runtime/GfxDevice/opengles/ProgramTestSupport.h"
#include "tests/TestSupport/TestPaths.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace glestest
{
namespace
{
// Opens the file in binary mode so the text reaches the program byte for byte, with no line-ending
// conversion. A file that cannot be read gives an empty string and a recorded failure, but the
// calling test carries on with that empty text.
std::string ReadShader(const char* file)
{
    std::ifstream in(std::string(TestDataFolder()) + "/../../Content/Shaders/Test/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << file;
    return text.str();
}

// Parameters are stored by name index and not by string, so a test turns each name into its index
// before comparing. Equal names give equal indices, which is what makes these comparisons work.
int32_t ID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// A prepared value block written by hand, in the layout the parameters'
// PrepareValues writes.
class Values
{
public:
    // One entry of count elements, each given as its values.
    Values& Entry(int index, int count, int elementBytes, std::vector<float> data)
    {
        // The header packs the count into the high 16 bits and the index into the low 16, so index
        // 3 with 2 elements is 0x00020003. The index has to come from a successful lookup: a -1
        // would set every bit of the word and lose the count.
        U32(uint32_t(count) << 16 | uint32_t(index));
        // The payload is brought to exactly count * elementBytes. Short data is padded with zeros,
        // so {-2.7, 5.5} in one 16-byte element becomes {-2.7, 5.5, 0, 0}; anything longer is cut.
        data.resize(size_t(count) * size_t(elementBytes) / 4, 0.0f);
        for (float value : data)
            F32(value);
        return *this;
    }
    // Closes one list of entries with a header of count 0 and index 0xFFFF. A block needs one for
    // the plain values and one more for each constant buffer, even when the list is empty, or the
    // reader would take the following words for entries.
    Values& End()
    {
        U32(0xFFFF);
        return *this;
    }
    // Writes the number of bindings and then three words for each: unit, sampler binding and
    // texture id. An empty list still writes its zero count, because the buffer list is found
    // right behind it.
    Values& Textures(std::vector<GfxTextureBinding> bindings)
    {
        U32(uint32_t(bindings.size()));
        for (const GfxTextureBinding& binding : bindings)
        {
            U32(uint32_t(binding.textureUnit));
            U32(uint32_t(binding.samplerBinding));
            U32(binding.textureID.m_ID);
        }
        return *this;
    }
    // Pairs have no count in front; the pair 0xFFFFFFFF, 0 ends them. An empty list is therefore 8
    // bytes long, not nothing.
    Values& Buffers(std::vector<std::pair<uint32_t, uint32_t>> entries)
    {
        for (auto& entry : entries)
        {
            U32(entry.first);
            U32(entry.second);
        }
        U32(0xFFFFFFFFu);
        U32(0);
        return *this;
    }
    // The pointer leads into the vector, so it holds only until the next write to this object,
    // which may move the storage.
    const uint8_t* Data() const { return bytes.data(); }

    std::vector<uint8_t> bytes;

private:
    // Appends the word in the machine's own byte order. The old size is taken before the resize
    // because it is the offset of the new word, and memcpy avoids any demand on alignment.
    void U32(uint32_t value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &value, 4);
    }
    // Stores the bit pattern of the float: 1.0f becomes 0x3F800000, not the integer 1. Integer
    // parameters are written this way too, which leaves the conversion to the program under test.
    void F32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
};

// Returns the position in the list, which is not the GL location; that one is in the element's own
// index field. The first match wins, and -1 means the name was not registered, so tests assert on
// it before they use it as a subscript.
int IndexOf(const dynamic_array<GpuProgramParameters::ValueParameter>& list, const char* name)
{
    const int32_t id = ID(name);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].nameID == id)
            return int(i);
    return -1;
}

// Owns what a program's creation reads and fills, so that a test can inspect it after Make
// returns. The programs themselves belong to the test bodies and are gone before TearDown runs.
class MesaGlslProgramTest : public MesaProgramTest
{
protected:
    // Starts each build from a clean record, so a second call in one test sees no channels,
    // parameters or names of the first. It also frees the previous parameters: references taken
    // from *m_Parameters before the call dangle after it. The program type is fixed at 4; the GLSL
    // ES 1.00 test needs another type and so fills the record itself.
    std::unique_ptr<GlslGpuProgramGLES> Make(const std::string& text, const char* name = "Test/Shader")
    {
        m_Creation = GlslProgramCreationGLES();
        m_Creation.shaderName = name;
        m_Parameters = std::make_unique<GpuProgramParameters>();
        m_Creation.parameters = m_Parameters.get();
        m_Names.clear();
        m_Creation.propertyNames = &m_Names;
        return std::make_unique<GlslGpuProgramGLES>(4, text.data(), text.size(), m_Creation);
    }
    void TearDown() override
    {
        // The parameters are released first, while everything the base class set up still exists.
        m_Parameters.reset();
        MesaProgramTest::TearDown();
    }

    // Holds raw pointers to the two members below, so it is only usable while they live. Creation
    // writes its results, such as channelMask, back into it.
    GlslProgramCreationGLES m_Creation;
    std::unique_ptr<GpuProgramParameters> m_Parameters;
    dynamic_array<int32_t> m_Names = dynamic_array<int32_t>(kMemTempAlloc);
};

TEST_F(MesaGlslProgramTest, ContentShadersBuildWithTheirChannels)
{
    struct Case
    {
        const char* file;
        uint32_t channels;
        size_t textures;
    };
    // The masks have one bit per vertex channel: 0x9 is bits 0 and 3, 0x5 is bits 0 and 2, and 0x1
    // is bit 0 alone. Bit 0 is the position and bit 2 the color, as the attribute names in the
    // tests further down show.
    const Case cases[] = {
        {"UnlitColor.glsl", 0x1, 0},
        {"UnlitTexture.glsl", 0x9, 1},
        {"VertexColor.glsl", 0x5, 0},
        {"UniformBlock.glsl", 0x9, 1},
    };
    for (const Case& c : cases)
    {
        // The record is rebuilt on each pass, so the mask and the texture list checked below
        // belong to this shader alone and do not pile up over the loop.
        auto program = Make(ReadShader(c.file));
        ASSERT_TRUE(program->IsSupported()) << c.file;
        EXPECT_NE(program->GetProgram(), 0u);
        EXPECT_EQ(m_Creation.channelMask, c.channels) << c.file;
        EXPECT_EQ(m_Parameters->m_Textures.size(), c.textures) << c.file;
        EXPECT_EQ(program->m_DeviceValue, kGpuProgramKindGLSL);
        EXPECT_TRUE(program->IsStagePresent(kShaderStageVertex));
        EXPECT_TRUE(program->IsStagePresent(kShaderStageFragment));
        EXPECT_FALSE(program->IsStagePresent(kShaderStageGeometry));
        EXPECT_EQ(program->GetShader(kShaderStageGeometry), 0u);
    }
}

// The shader declares its attributes in a different order from the expected locations, to show
// that the declaration order does not count. TEXCOORD1 comes first in the text and still gets
// location 3. Four attributes give only three mask bits, 1 + 2 + 16 = 0x13, because _glesVertex
// and in_POSITION0 both feed channel 0 while each takes a location of its own.
TEST_F(MesaGlslProgramTest, AttributesBindInTableOrderWithARunningLocation)
{
    auto program = Make("#version 300 es\n#ifdef VERTEX\nin vec4 in_TEXCOORD1;\nin vec4 in_POSITION0;\nin vec4 "
                        "_glesVertex;\nin vec4 in_NORMAL0;\nvoid main() { gl_Position = in_POSITION0 + _glesVertex + "
                        "in_NORMAL0 + in_TEXCOORD1; }\n#endif\n#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c "
                        "= vec4(1.0); }\n#endif\n");
    ASSERT_TRUE(program->IsSupported());
    const GLuint p = program->GetProgram();
    EXPECT_EQ(Mesa().GetAttribLocation(p, "_glesVertex"), 0);
    EXPECT_EQ(Mesa().GetAttribLocation(p, "in_POSITION0"), 1);
    EXPECT_EQ(Mesa().GetAttribLocation(p, "in_NORMAL0"), 2);
    EXPECT_EQ(Mesa().GetAttribLocation(p, "in_TEXCOORD1"), 3);
    EXPECT_EQ(m_Creation.channelMask, (1u << 0) | (1u << 1) | (1u << 4));
}

TEST_F(MesaGlslProgramTest, TooManyAttributesIsReportedAndTheLinkStillRuns)
{
    // Has to be lowered before Make, as the limit is looked at while the program is created. The
    // 16 names below then go one past it.
    GetGraphicsCaps().gles.maxVertexAttributes = 15;
    // The names sit in a GLSL comment, so the shader declares no attribute at all and the driver
    // has nothing to object to. That the message still appears shows that names are searched for
    // in the text, not among the linked attributes.
    std::string names = "// ";
    for (int i = 0; i < 16; ++i)
        names += std::string(kVertexAttributeNamesGLES[i].name) + " ";
    // Capturing has to begin before the program is made, because the message is logged during
    // creation.
    EntryCapture entries;
    auto second = Make("#version 300 es\n" + names +
                       "\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n#ifdef FRAGMENT\nout "
                       "mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n");
    EXPECT_TRUE(entries.Has("Shader uses too many vertex attributes for this platform (max is 15)"));
    EXPECT_TRUE(second->IsSupported());
    EXPECT_NE(second->GetProgram(), 0u);
}

TEST_F(MesaGlslProgramTest, UniformsBlocksAndSamplersAreReflected)
{
    auto program = Make(ReadShader("UniformBlock.glsl"));
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& p = *m_Parameters;
    // An assertion and not an expectation, since the next line takes element 0.
    ASSERT_EQ(p.m_ConstantBuffers.size(), 1u);
    const GpuProgramParameters::ConstantBuffer& block = p.m_ConstantBuffers[0];
    EXPECT_EQ(block.nameID, ID("CorvaPerMaterial"));
    EXPECT_EQ(block.bindIndex, 0);
    EXPECT_EQ(block.kind, GpuProgramParameters::kConstantBufferOrdinary);
    // std140: vec4 at 0, mat3 at 16 (48 bytes), float[3] at 64 (16 each), mat4 at 112.
    EXPECT_EQ(block.size, 176);
    // Expected shape of one block member. A vector is one row with as many columns as it has
    // components, and arraySize 0 marks a member that is not an array, so float[3] is 3, 1, 1 and
    // a vec4 is 0, 1, 4.
    struct Member
    {
        const char* name;
        int offset;
        int arraySize;
        int rows;
        int columns;
    };
    const Member members[] = {
        {"_Color", 0, 0, 1, 4}, {"_UVRotation", 16, 0, 3, 3}, {"_Scales", 64, 3, 1, 1}, {"_Extra", 112, 0, 4, 4}};
    for (const Member& m : members)
    {
        // Members are looked up by name because their order in the list is the driver's choice.
        const int i = IndexOf(block.values, m.name);
        ASSERT_GE(i, 0) << m.name;
        EXPECT_EQ(block.values[i].index, m.offset) << m.name;
        EXPECT_EQ(block.values[i].arraySize, m.arraySize) << m.name;
        EXPECT_EQ(block.values[i].rowCount, m.rows) << m.name;
        EXPECT_EQ(block.values[i].columnCount, m.columns) << m.name;
    }
    // Starts at a value no binding can have, so a query that writes nothing does not pass for
    // binding 0.
    GLint binding = -1;
    Mesa().GetActiveUniformBlockiv(program->GetProgram(), 0, GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    // Declared to the device's uniform buffers.
    EXPECT_GE(m_State->constantBuffers.FindBuffer(ID("CorvaPerMaterial"), 176), 0);

    // Plain uniforms: the two per-draw matrices are the device's own.
    EXPECT_EQ(IndexOf(p.m_Values, "corva_ObjectToWorld"), -1);
    // The view-projection matrix stays an ordinary value, unlike corva_ObjectToWorld above, and
    // its index is the location the driver gives for that name.
    const int vp = IndexOf(p.m_Values, "corva_MatrixVP");
    ASSERT_GE(vp, 0);
    EXPECT_EQ(p.m_Values[vp].index, Mesa().GetUniformLocation(program->GetProgram(), "corva_MatrixVP"));
    ASSERT_EQ(p.m_Textures.size(), 1u);
    EXPECT_EQ(p.m_Textures[0].nameID, ID("_MainTex"));
    EXPECT_EQ(p.m_Textures[0].index, 0);
    EXPECT_EQ(p.m_Textures[0].samplerIndex, -1);
    EXPECT_EQ(p.m_Textures[0].dimension, kTexDim2D);
    // Names reach the caller's set.
    EXPECT_NE(std::find(m_Names.begin(), m_Names.end(), ID("_Color")), m_Names.end());
    EXPECT_NE(std::find(m_Names.begin(), m_Names.end(), ID("_MainTex")), m_Names.end());
}

// One shader with many kinds of uniform, shared by several tests. Each uniform is read in some
// stage, because a linker may drop unused ones and the lookups would then fail. The arrays are
// read at their last element, World[3] and _Arr[2], so that the driver has to report them at full
// length. The prefixes hlslcc_mtx4x4 and hlslcc_zcmp are expected to disappear from the registered
// names, leaving _World and _Shadow.
const char kMixed[] = "#version 300 es\n"
                      "uniform highp vec4 _A;\n"
                      "uniform highp float _Ints_dummy;\n"
                      "uniform highp int _Count;\n"
                      "uniform highp ivec2 _Pair;\n"
                      "uniform bool _Flag;\n"
                      "uniform highp uint _Bits;\n"
                      "uniform highp vec4 hlslcc_mtx4x4_World[4];\n"
                      "uniform highp mat2 _Small;\n"
                      "uniform highp mat3 _Rot;\n"
                      "uniform highp vec4 _Arr[3];\n"
                      "uniform mediump sampler2D _First;\n"
                      "uniform mediump samplerCube _Second;\n"
                      "uniform mediump sampler2DShadow hlslcc_zcmp_Shadow;\n"
                      "layout(std140) uniform CorvaInstancing_Props { highp vec4 _InstanceColor; };\n"
                      "#ifdef VERTEX\n"
                      "in highp vec4 in_POSITION0;\n"
                      "void main() { gl_Position = _A + in_POSITION0 + float(_Count + _Pair.x) + float(_Bits) + "
                      "(_Flag ? 1.0 : 0.0) + hlslcc_mtx4x4_World[0] + hlslcc_mtx4x4_World[3] + vec4(_Small[0], "
                      "_Rot[1].xy) + _Arr[2] + _InstanceColor + _Ints_dummy; }\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n"
                      "out mediump vec4 c;\n"
                      "void main() { c = texture(_First, vec2(0.5)) + texture(_Second, vec3(1.0)) + "
                      "texture(hlslcc_zcmp_Shadow, vec3(0.5)); }\n"
                      "#endif\n";

TEST_F(MesaGlslProgramTest, ValueTypesFlattenedMatricesAndSamplerOrder)
{
    auto program = Make(kMixed);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& p = *m_Parameters;
    struct Value
    {
        const char* name;
        int type;
        int rows;
        int columns;
        int arraySize;
        bool asVectors;
    };
    // _World is declared as vec4[4] but has to come out as a single 4 x 4 matrix with arraySize 0
    // and the vectors flag set. _Arr is a vec4 array as well, but without the prefix it stays an
    // array of 3 vectors. This pair guards the line between the two cases.
    const Value values[] = {
        {"_A", kGlslValueFloat, 1, 4, 0, false},     {"_Count", kGlslValueInt, 1, 1, 0, false},
        {"_Pair", kGlslValueInt, 1, 2, 0, false},    {"_Flag", kGlslValueBool, 1, 1, 0, false},
        {"_Bits", kGlslValueUInt, 1, 1, 0, false},   {"_World", kGlslValueFloat, 4, 4, 0, true},
        {"_Small", kGlslValueFloat, 2, 2, 0, false}, {"_Rot", kGlslValueFloat, 3, 3, 0, false},
        {"_Arr", kGlslValueFloat, 1, 4, 3, false},
    };
    for (const Value& v : values)
    {
        const int i = IndexOf(p.m_Values, v.name);
        ASSERT_GE(i, 0) << v.name;
        EXPECT_EQ(p.m_Values[i].type, v.type) << v.name;
        EXPECT_EQ(p.m_Values[i].rowCount, v.rows) << v.name;
        EXPECT_EQ(p.m_Values[i].columnCount, v.columns) << v.name;
        EXPECT_EQ(p.m_Values[i].arraySize, v.arraySize) << v.name;
        EXPECT_EQ((p.m_Values[i].flags & kGlslFlagMatrixAsVectors) != 0, v.asVectors) << v.name;
    }
    // Samplers take units in reflection order, set with glUniform1i.
    ASSERT_EQ(p.m_Textures.size(), 3u);
    // The names are collected and searched afterwards, because which sampler comes first is up to
    // the driver. Only the rule that units follow that order is fixed.
    std::vector<int32_t> names;
    for (const GpuProgramParameters::TextureParameter& t : p.m_Textures)
    {
        names.push_back(t.nameID);
        GLint unit = -1;
        // The driver knows the shadow sampler by its full GLSL name only, so the registered name
        // has to be mapped back before a location can be asked for. The value of a sampler uniform
        // is its texture unit, which must agree with the index in the parameters.
        Mesa().GetUniformiv(program->GetProgram(),
                            Mesa().GetUniformLocation(program->GetProgram(), t.nameID == ID("_Shadow")
                                                                                 ? "hlslcc_zcmp_Shadow"
                                                                             : t.nameID == ID("_First") ? "_First"
                                                                                                        : "_Second"),
                            &unit);
        EXPECT_EQ(unit, t.index);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), ID("_Shadow")), names.end());
    for (size_t i = 0; i < p.m_Textures.size(); ++i)
        EXPECT_EQ(p.m_Textures[i].index, int(i));
    ASSERT_EQ(p.m_ConstantBuffers.size(), 1u);
    // The same std140 layout as CorvaPerMaterial is classed differently here, since this block is
    // named CorvaInstancing_Props.
    EXPECT_EQ(p.m_ConstantBuffers[0].kind, GpuProgramParameters::kConstantBufferInstancing);
}

// Applies three blocks in a row to one program. The second and third results depend on what the
// earlier applies left in the program's value store, so the order of the steps matters.
TEST_F(MesaGlslProgramTest, UploadsSkipUnchangedValuesAndConvertIntegers)
{
    auto program = Make(kMixed);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& p = *m_Parameters;
    // The store starts as quiet NaNs.
    const ParameterValueLayout& layout = program->GetValueLayout();
    ASSERT_FALSE(layout.values.empty());
    uint32_t bits;
    // Compared as bits, because a NaN never equals itself as a float. Starting from NaN means that
    // the first real value, zero included, differs from the store and counts as a change.
    std::memcpy(&bits, &layout.values[0], 4);
    EXPECT_EQ(bits, 0x7FC00000u);

    const int a = IndexOf(p.m_Values, "_A");
    const int count = IndexOf(p.m_Values, "_Count");
    const int pair = IndexOf(p.m_Values, "_Pair");
    const int flag = IndexOf(p.m_Values, "_Flag");
    const int unsignedBits = IndexOf(p.m_Values, "_Bits");
    // The integers are given as fractions to show truncation toward zero: 2.9 gives 2, -2.7 gives
    // -2, 5.5 gives 5 and 7.9 gives 7. The bool goes the same way, so 0.6 becomes 0 and reads as
    // false. The second End closes the empty list of the one constant buffer.
    Values values;
    values.Entry(a, 1, 16, {1, 2, 3, 4})
        .Entry(count, 1, 4, {2.9f})
        .Entry(pair, 1, 16, {-2.7f, 5.5f})
        .Entry(flag, 1, 4, {0.6f})
        .Entry(unsignedBits, 1, 4, {7.9f})
        .End()
        .End()
        .Textures({})
        .Buffers({});
    // Creating the program also makes GL calls, so the trace is emptied to count those of the
    // apply alone.
    m_Tracer.calls.clear();
    program->ApplyGpuProgram(p, values.Data());
    const GLuint prog = program->GetProgram();
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glUniform4fv"), 1);
    GLint ints[2] = {};
    Mesa().GetUniformiv(prog, Mesa().GetUniformLocation(prog, "_Count"), ints);
    EXPECT_EQ(ints[0], 2);
    Mesa().GetUniformiv(prog, Mesa().GetUniformLocation(prog, "_Pair"), ints);
    EXPECT_EQ(ints[0], -2);
    EXPECT_EQ(ints[1], 5);
    Mesa().GetUniformiv(prog, Mesa().GetUniformLocation(prog, "_Flag"), ints);
    EXPECT_EQ(ints[0], 0);
    GLuint u = 0;
    // Read through the unsigned query, to match the declared type uint.
    MesaGetUniformuiv(prog, Mesa().GetUniformLocation(prog, "_Bits"), &u);
    EXPECT_EQ(u, 7u);

    // The same values again: nothing is uploaded.
    m_Tracer.calls.clear();
    program->ApplyGpuProgram(p, values.Data());
    for (const char* call : {"glUniform4fv", "glUniform1iv", "glUniform2iv", "glUniform1uiv"})
        EXPECT_EQ(CountCalls(m_Tracer.calls, call), 0) << call;

    // One value changed: that one only.
    Values changed;
    // _A differs in its last component only, and the whole vector goes up once. _Count changes
    // from 2.9 to 2.1, but both truncate to 2, so no upload follows: the comparison is made on the
    // converted integer, not on the incoming float.
    changed.Entry(a, 1, 16, {1, 2, 3, 5}).Entry(count, 1, 4, {2.1f}).End().End().Textures({}).Buffers({});
    m_Tracer.calls.clear();
    program->ApplyGpuProgram(p, changed.Data());
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glUniform4fv"), 1);
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glUniform1iv"), 0);
}

// All three matrices arrive as 64-byte 4 x 4 values, whatever size the shader declares. What
// differs is the form in which each one goes up.
TEST_F(MesaGlslProgramTest, MatricesUploadIn3x3And4x4FormsAnd2x2Never)
{
    auto program = Make(kMixed);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& p = *m_Parameters;
    std::vector<float> m(16);
    // Fills the matrix with 1 to 16 in storage order, so column 0 is 1 to 4 and column 3 is 13 to
    // 16. Any value read back then tells which element it came from.
    for (int i = 0; i < 16; ++i)
        m[size_t(i)] = float(i + 1);
    Values values;
    values.Entry(IndexOf(p.m_Values, "_World"), 1, 64, m)
        .Entry(IndexOf(p.m_Values, "_Rot"), 1, 64, m)
        .Entry(IndexOf(p.m_Values, "_Small"), 1, 64, m)
        .End()
        .End()
        .Textures({})
        .Buffers({});
    m_Tracer.calls.clear();
    program->ApplyGpuProgram(p, values.Data());
    const GLuint prog = program->GetProgram();
    // The flattened 4 x 4 goes up as four vectors.
    const GLCall* world = FindCall(m_Tracer.calls, "glUniform4fv");
    ASSERT_NE(world, nullptr);
    // Argument 1 of glUniform4fv is the number of vectors, so a single call carries all four
    // columns.
    EXPECT_EQ(world->args[1], 4);
    float read[16] = {};
    MesaGetUniformfv(prog, Mesa().GetUniformLocation(prog, "hlslcc_mtx4x4_World[3]"), read);
    EXPECT_EQ(read[0], 13.0f);
    EXPECT_EQ(read[3], 16.0f);
    // The 3 x 3 is the upper left of the 4 x 4, column by column.
    ASSERT_NE(FindCall(m_Tracer.calls, "glUniformMatrix3fv"), nullptr);
    MesaGetUniformfv(prog, Mesa().GetUniformLocation(prog, "_Rot"), read);
    // Each source column loses its fourth value: 4, 8 and 12 are skipped and the last column is
    // not used. Copying the first nine floats straight through would give 1 to 9 instead.
    const float rot[9] = {1, 2, 3, 5, 6, 7, 9, 10, 11};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(read[i], rot[i]) << i;
    // _Small had an entry in the block, yet it reaches the driver neither as a matrix nor as a
    // pair of vectors.
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glUniformMatrix2fv"), 0);
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glUniform2fv"), 0);
}

// Runs a chain of applies on one program, counting the uploads and reading the matrices back after
// each step. The counts alone would not show a wrongly skipped upload, and the values alone would
// not show a needless one.
TEST_F(MesaGlslProgramTest, MatricesGoUpOnlyWhenTheProgramHoldsOtherValues)
{
    auto program = Make("#version 300 es\nuniform highp mat4 _M;\nuniform highp mat4 _Arr[2];\n"
                        "uniform highp vec4 hlslcc_mtx4x4_W[4];\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
                        "void main() { gl_Position = _M * _Arr[0] * _Arr[1] * in_POSITION0 + hlslcc_mtx4x4_W[0] + "
                        "hlslcc_mtx4x4_W[1] + hlslcc_mtx4x4_W[2] + hlslcc_mtx4x4_W[3]; }\n"
                        "#endif\n#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n");
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& p = *m_Parameters;
    const int m = IndexOf(p.m_Values, "_M");
    const int arr = IndexOf(p.m_Values, "_Arr");
    const int w = IndexOf(p.m_Values, "_W");
    ASSERT_GE(m, 0);
    ASSERT_GE(arr, 0);
    ASSERT_GE(w, 0);
    // Gives 16 consecutive numbers from the base, so a is 1 to 16 and b is 100 to 115, with no
    // element in common.
    auto matrix = [](float base)
    {
        std::vector<float> values(16);
        for (int i = 0; i < 16; ++i)
            values[size_t(i)] = base + float(i);
        return values;
    };
    const std::vector<float> a = matrix(1), b = matrix(100);
    // Two matrices back to back, b first, to fill both elements of _Arr with a single entry.
    std::vector<float> ba = b;
    ba.insert(ba.end(), a.begin(), a.end());
    const GLuint prog = program->GetProgram();
    // Reads a matrix back from the driver as 16 floats. The driver has no uniform called _W, only
    // the four vectors it was flattened into, so that one is gathered column by column, each at 4
    // floats past the previous one.
    auto held = [&](const char* name)
    {
        std::vector<float> out(16);
        if (std::strcmp(name, "_W") == 0)
            for (int column = 0; column < 4; ++column)
                MesaGetUniformfv(prog,
                                 Mesa().GetUniformLocation(prog, ("hlslcc_mtx4x4_W[" + std::to_string(column) + "]").c_str()),
                                 out.data() + column * 4);
        else
            MesaGetUniformfv(prog, Mesa().GetUniformLocation(prog, name), out.data());
        return out;
    };
    struct Step
    {
        const char* what;
        // Each tuple is position, element count and data; the count is in matrices of 64 bytes.
        std::vector<std::tuple<int, int, std::vector<float>>> entries;
        int matrixUploads;
        int vectorUploads;
        std::vector<float> m, arr0, w;
    };
    // Each step starts from the state the one before it left. In the third, _M and _W change but
    // _Arr does not, hence one matrix and one vector upload. The fourth sends two elements in one
    // call. The fifth sends the same a that the third sent for _Arr[0], but the array write has
    // since put b there, so it has to go up again; a comparison with the last single-element value
    // would skip it and leave b in the program.
    const Step steps[] = {
        {"first values", {{m, 1, a}, {arr, 1, a}, {w, 1, a}}, 2, 1, a, a, a},
        {"the same again", {{m, 1, a}, {arr, 1, a}, {w, 1, a}}, 0, 0, a, a, a},
        {"one changed", {{m, 1, b}, {arr, 1, a}, {w, 1, b}}, 1, 1, b, a, b},
        {"the whole array", {{arr, 2, ba}}, 1, 0, b, b, b},
        {"its first element as before the array", {{arr, 1, a}}, 1, 0, b, a, b},
        {"back to the first", {{m, 1, a}, {w, 1, a}}, 1, 1, a, a, a},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        Values values;
        for (const auto& [index, count, data] : step.entries)
            values.Entry(index, count, 64, data);
        // One End is enough here, as the shader has no uniform block.
        values.End().Textures({}).Buffers({});
        m_Tracer.calls.clear();
        program->ApplyGpuProgram(p, values.Data());
        EXPECT_EQ(CountCalls(m_Tracer.calls, "glUniformMatrix4fv"), step.matrixUploads);
        EXPECT_EQ(CountCalls(m_Tracer.calls, "glUniform4fv"), step.vectorUploads);
        EXPECT_EQ(held("_M"), step.m);
        EXPECT_EQ(held("_Arr[0]"), step.arr0);
        EXPECT_EQ(held("_W"), step.w);
    }
}

// Values of a uniform block do not go to the driver during the apply. They are laid out in a CPU
// copy of the buffer, which is marked dirty and uploaded later.
TEST_F(MesaGlslProgramTest, BlockMembersGoThroughTheShadowAtTheBlocksStrides)
{
    auto program = Make(ReadShader("UniformBlock.glsl"));
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& p = *m_Parameters;
    const GpuProgramParameters::ConstantBuffer& block = p.m_ConstantBuffers[0];
    std::vector<float> m(16);
    for (int i = 0; i < 16; ++i)
        m[size_t(i)] = float(i + 1);
    Values values;
    // The first End closes an empty list of plain values; the entries behind it belong to the
    // block. Their indices are positions in the block's own list, and they need not come in offset
    // order: _Scales at 64 is written before _UVRotation at 16.
    values.End()
        .Entry(IndexOf(block.values, "_Color"), 1, 16, {0.5f, 0.25f, 1, 1})
        .Entry(IndexOf(block.values, "_Scales"), 3, 4, {2, 3, 4})
        .Entry(IndexOf(block.values, "_UVRotation"), 1, 64, m)
        .Entry(IndexOf(block.values, "_Extra"), 1, 64, m)
        .End()
        .Textures({})
        .Buffers({});
    program->ApplyGpuProgram(p, values.Data());
    const int entry = m_State->constantBuffers.FindBuffer(block.nameID, block.size);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(m_State->constantBuffers.GetBinding(entry), 0);
    EXPECT_TRUE(m_State->constantBuffers.IsDirty(entry));
    // 44 floats are the block's full 176 bytes, so a float subscript is the std140 byte offset
    // divided by 4.
    float shadow[44];
    std::memcpy(shadow, m_State->constantBuffers.GetShadow(entry), sizeof(shadow));
    const float color[4] = {0.5f, 0.25f, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shadow[i], color[i]);
    // mat3 columns every 16 bytes from 16: (1 2 3 _) (5 6 7 _) (9 10 11 _).
    const float rotation[12] = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(shadow[4 + i], rotation[i]) << i;
    // float[3] at 64, one per 16-byte slot.
    EXPECT_EQ(shadow[16], 2.0f);
    EXPECT_EQ(shadow[17], 0.0f);
    EXPECT_EQ(shadow[20], 3.0f);
    EXPECT_EQ(shadow[24], 4.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(shadow[28 + i], float(i + 1)) << i;
}

// 17 vectors of 4 floats make 68 values. The same block is applied twice and uploads both times,
// so an array of this size takes no part in the skipping seen in the tests above. Reading element
// 16 in the shader keeps all 17 active.
TEST_F(MesaGlslProgramTest, MoreThanSixtyFourValuesAlwaysUpload)
{
    auto program = Make("#version 300 es\nuniform highp vec4 _Many[17];\n#ifdef VERTEX\nvoid main() { gl_Position = "
                        "_Many[16]; }\n#endif\n#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); "
                        "}\n#endif\n");
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& p = *m_Parameters;
    Values values;
    values.Entry(IndexOf(p.m_Values, "_Many"), 17, 16, std::vector<float>(68, 1.0f)).End().Textures({}).Buffers({});
    m_Tracer.calls.clear();
    program->ApplyGpuProgram(p, values.Data());
    program->ApplyGpuProgram(p, values.Data());
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glUniform4fv"), 2);
}

TEST_F(MesaGlslProgramTest, TexturesBindOnTheirUnitsAndUnknownIdsBindNone)
{
    auto program = Make(ReadShader("UnlitTexture.glsl"));
    ASSERT_TRUE(program->IsSupported());
    const TextureID texture = MakeTexture(1, 1, {1, 2, 3, 4});
    Values values;
    // The bindings come from the block and not from reflection: unit 3 is set although the shader
    // has a single texture. An id with no texture behind it binds name 0 to the 2D target, so the
    // unit does not keep an earlier texture.
    values.End().Textures({GfxTextureBinding{0, 0, texture}, GfxTextureBinding{3, 0, TextureID{0x9999}}}).Buffers({});
    program->ApplyGpuProgram(*m_Parameters, values.Data());
    // MakeTexture was called last, so the newest record holds the GL name of its texture.
    EXPECT_EQ(m_State->textureUnits[0].name, m_Records.back()->name);
    EXPECT_EQ(m_State->textureUnits[3].name, 0u);
    EXPECT_EQ(m_State->textureUnits[3].target, GLenum(GL_TEXTURE_2D));
    // Applying also makes the program current, without a separate call to UseProgram.
    EXPECT_EQ(m_Layer->GetCurrentProgram(), program->GetProgram());
}

TEST_F(MesaGlslProgramTest, ComputeBufferHandlesAreReportedOnceAndSkipped)
{
    auto program = Make(ReadShader("UnlitColor.glsl"));
    ASSERT_TRUE(program->IsSupported());
    Values values;
    // Two of the three pairs have a nonzero second word, and the block is applied twice. Reporting
    // each one each time would make four log entries; the check below allows one at most.
    values.End().Textures({}).Buffers({{0, 0}, {1, 77}, {2, 78}});
    EntryCapture entries;
    program->ApplyGpuProgram(*m_Parameters, values.Data());
    program->ApplyGpuProgram(*m_Parameters, values.Data());
    EXPECT_LE(entries.entries.size(), 1u);
}

// Four separate cases, each in its own scope so that its captures and programs end before the next
// one starts.
TEST_F(MesaGlslProgramTest, CreationMessagesAndFailures)
{
    {
        LogCapture console;
        // A default record has neither a shader name nor parameters. Creation has to cope with
        // both, and the message then shows <unknown> as the name.
        GlslProgramCreationGLES creation;
        const std::string bad = "#version 300 es\n#ifdef VERTEX\nvoid main() { nope(); }\n#endif\n#ifdef "
                                "FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
        GlslGpuProgramGLES program(4, bad.data(), bad.size(), creation);
        EXPECT_FALSE(program.IsSupported());
        EXPECT_NE(console.Text().find("Note: Creation of internal variant of shader '<unknown>' failed.\n"),
                  std::string::npos);
    }
    {
        GlslProgramCreationGLES creation;
        // Empty text is not an error: the program counts as supported but has no GL object. Code
        // that needs one must look at GetProgram as well as IsSupported.
        GlslGpuProgramGLES empty(4, "", 0, creation);
        EXPECT_TRUE(empty.IsSupported());
        EXPECT_EQ(empty.GetProgram(), 0u);
    }
    {
        // With no units at all, the one sampler of this shader is already too many. The failure
        // comes from the limit and not from the driver, as the same text builds in other tests.
        GetGraphicsCaps().maxTexUnits = 0;
        LogCapture console;
        auto program = Make(ReadShader("UnlitTexture.glsl"), "Named/One");
        EXPECT_FALSE(program->IsSupported());
        EXPECT_NE(
            console.Text().find(
                "Warning: Shader 'Named/One' exceeds the number of texture image units, marking as unsupported.\n"),
            std::string::npos);
        // Set back inside the test because the next case also has a sampler and would otherwise
        // run into this limit first.
        GetGraphicsCaps().maxTexUnits = 32;
    }
    {
        // Vertex textures without support: refused, the program made without a vertex stage.
        GetGraphicsCaps().gles.hasVertexTextures = false;
        EntryCapture entries;
        auto program = Make(
            "#version 300 es\nuniform sampler2D _T;\n#ifdef VERTEX\nvoid main() { gl_Position = texture2D(_T, "
            "vec2(0.0)); }\n#endif\n#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n");
        EXPECT_TRUE(entries.Has("GLES20: vprog textures are used, but not supported.\n"));
        EXPECT_EQ(program->GetShader(kShaderStageVertex), 0u);
        GetGraphicsCaps().gles.hasVertexTextures = true;
    }
}

TEST_F(MesaGlslProgramTest, GeometryAdjacencyInputIsRefused)
{
    // The capability depends on the context the test runs on, and without it the geometry stage
    // could not be exercised.
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsGeometry) == 0)
        GTEST_SKIP() << "no geometry shaders on this context";
    EntryCapture entries;
    // Triangles with adjacency are valid GLSL, so the refusal is the program's own decision. No GL
    // program is left behind: the name is 0, not that of a half-built object.
    auto program = Make("#version 320 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n#ifdef "
                        "GEOMETRY\nlayout(triangles_adjacency) in;\nlayout(points, max_vertices = 1) out;\nvoid main() "
                        "{ gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n#endif\n#ifdef FRAGMENT\nout mediump "
                        "vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n");
    EXPECT_TRUE(entries.Has("GLSL shader program has a geometry shader with unsupported primitive input type"));
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(program->GetProgram(), 0u);
}

TEST_F(MesaGlslProgramTest, GarbageAndBrokenTextsFailCleanly)
{
    // Bytes that are no shader, an #ifdef that is never closed, nested conditionals cut off in the
    // middle, and three NUL bytes. The last has length 3 and so is not the empty text, which
    // counts as supported.
    const std::string texts[] = {
        "\x01\x02 garbage",
        "#version 300 es\n#ifdef VERTEX\nvoid main() {}\n",
        "#version 300 es\n#ifdef VERTEX\n#if 1\n#if 2\nvoid main() {}\n#endif\n#ifdef FRAGMENT\n",
        std::string(3, '\0'),
    };
    for (const std::string& text : texts)
    {
        // Swallows the failure messages these texts are bound to cause, so they do not clutter the
        // test log.
        LogCapture quiet;
        auto program = Make(text);
        EXPECT_FALSE(program->IsSupported());
    }
}

TEST_F(MesaGlslProgramTest, DestructionDeletesStagesThenProgram)
{
    auto program = Make(ReadShader("UnlitColor.glsl"));
    ASSERT_TRUE(program->IsSupported());
    // The names are noted now, because the program object that knows them is gone by the time the
    // trace is compared.
    const GLuint vertex = program->GetShader(kShaderStageVertex);
    const GLuint fragment = program->GetShader(kShaderStageFragment);
    const GLuint linked = program->GetProgram();
    // Making the program current forces the destructor to unbind it. GL only flags a program that
    // is in use for deletion, so glUseProgram(0) has to come before glDeleteProgram for the object
    // to go at once.
    m_Layer->UseProgram(linked, false);
    m_Tracer.calls.clear();
    program.reset();
    // The trace is filtered to three call names, so other calls made during destruction do not
    // matter, but the order among these does.
    EXPECT_EQ(CallsNamed(m_Tracer.calls, {"glDeleteShader", "glUseProgram", "glDeleteProgram"}),
              (Trace{Call("glDeleteShader", {double(vertex)}), Call("glDeleteShader", {double(fragment)}),
                     Call("glUseProgram", {0}), Call("glDeleteProgram", {double(linked)})}));
}
} // namespace
} // namespace glestest

namespace glestest
{
namespace
{
// Returns the text the driver was given for a stage, after the program's own edits. The reported
// length includes the terminating NUL; going through c_str drops it, so the result compares equal
// to a plain literal. Length starts at 0 and the buffer has at least one byte, so a shader without
// source gives an empty string.
std::string StageSource(GLuint shader)
{
    GLint length = 0;
    Mesa().GetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    std::string text(size_t(std::max(length, 1)), '\0');
    Mesa().GetShaderSource(shader, GLsizei(text.size()), nullptr, text.data());
    return std::string(text.c_str());
}

// The capability flags are faked, so the edits for each kind of driver can be checked on one
// machine. The stage sources are compared in full, line breaks included. Whether the program is
// supported is not asked, because the driver in use may reject the extension or an edited text.
TEST_F(MesaGlslProgramTest, DriverPatchesOnFakeCapabilities)
{
    const std::string text = "#version 300 es\n#ifdef VERTEX\n#extension GL_OES_EGL_image_external : enable\nvoid "
                             "main() { gl_Position = vec4(0.0); }\n#endif\n#ifdef FRAGMENT\nout mediump vec4 c;\nvoid "
                             "main() { c = vec4(1.0); }\n#endif\n";
    struct Case
    {
        bool adreno;
        bool nvidia;
        bool vertexTextures;
        bool highFragment;
        const char* vertex;
        const char* fragment;
    };
    // High fragment precision picks highp or mediump for the line put in front of the fragment
    // code. The Adreno flag adds a define to both stages, after the #extension line in the vertex
    // stage and before the precision line in the fragment stage. NVIDIA without vertex textures
    // loses the #extension line but keeps its line break, hence three breaks in a row in that
    // text.
    const Case cases[] = {
        {false, false, true, true,
         "#version 300 es\n\n#extension GL_OES_EGL_image_external : enable\nvoid main() { gl_Position = vec4(0.0); }",
         "#version 300 es\n\nprecision highp float;\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }"},
        {true, false, true, false,
         "#version 300 es\n\n#extension GL_OES_EGL_image_external : enable\n#define CORVA_ADRENO_ES3 1\nvoid main() "
         "{ gl_Position = vec4(0.0); }",
         "#version 300 es\n\n#define CORVA_ADRENO_ES3 1\nprecision mediump float;\nout mediump vec4 c;\nvoid main() { "
         "c = vec4(1.0); }"},
        {false, true, false, true, "#version 300 es\n\n\nvoid main() { gl_Position = vec4(0.0); }",
         "#version 300 es\n\nprecision highp float;\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }"},
        // NVIDIA with vertex textures keeps the line.
        {false, true, true, true,
         "#version 300 es\n\n#extension GL_OES_EGL_image_external : enable\nvoid main() { gl_Position = vec4(0.0); }",
         "#version 300 es\n\nprecision highp float;\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }"},
    };
    for (const Case& c : cases)
    {
        // A reference into the global capabilities. All four flags are written on each pass, so
        // nothing carries over from the case before, and they are set ahead of Make because the
        // sources are edited during creation.
        GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
        gles.isAdreno = c.adreno;
        gles.isNVIDIA = c.nvidia;
        gles.hasVertexTextures = c.vertexTextures;
        gles.hasHighPrecisionFragment = c.highFragment;
        LogCapture quiet;
        auto program = Make(text);
        EXPECT_EQ(StageSource(program->GetShader(kShaderStageVertex)), c.vertex) << c.adreno << c.nvidia;
        EXPECT_EQ(StageSource(program->GetShader(kShaderStageFragment)), c.fragment) << c.adreno << c.nvidia;
    }
}

TEST_F(MesaGlslProgramTest, FragmentWithPrecisionIsCompiledUnchanged)
{
    auto program = Make(ReadShader("UnlitColor.glsl"));
    ASSERT_TRUE(program->IsSupported());
    const std::string text =
        "#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n#ifdef "
        "FRAGMENT\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    auto withPrecision = Make(text);
    ASSERT_TRUE(withPrecision->IsSupported());
    // The author's mediump stays the only default precision. A second line put in front of it
    // would show up here, as the whole source is compared.
    EXPECT_EQ(StageSource(withPrecision->GetShader(kShaderStageFragment)),
              "#version 300 es\n\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }");
}

TEST_F(MesaGlslProgramTest, BlockPastTheBindingCountMakesTheProgramUnsupported)
{
    // Binding point 0 needs a count of at least 1, so with a count of 0 even the first block is
    // past the end.
    GetGraphicsCaps().gles.maxUniformBufferBindings = 0;
    EntryCapture entries;
    LogCapture quiet;
    auto program = Make(ReadShader("UniformBlock.glsl"));
    EXPECT_FALSE(program->IsSupported());
    EXPECT_TRUE(entries.Has("GLSL: uniform block 'CorvaPerMaterial' needs binding point 0, past the 0 available"));
}
} // namespace
} // namespace glestest

#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

namespace glestest
{
namespace
{
// Takes one program through the whole path, from a value block to pixels: a plain uniform, a block
// member and a texture each contribute to the result, so losing any one of them changes the color.
TEST_F(MesaGlslProgramTest, AppliedValuesTexturesAndBlocksDraw)
{
    auto program = Make("#version 300 es\nuniform mediump vec4 _Color;\nlayout(std140) uniform CorvaPerMaterial { "
                        "mediump vec4 _Tint; };\nuniform mediump sampler2D _MainTex;\n#ifdef VERTEX\nin highp vec4 "
                        "in_POSITION0;\nout highp vec2 vs_TEXCOORD0;\nvoid main() { vs_TEXCOORD0 = in_POSITION0.xy * "
                        "0.5 + 0.5; gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }\n#endif\n#ifdef FRAGMENT\nin "
                        "highp vec2 vs_TEXCOORD0;\nlayout(location = 0) out mediump vec4 out_Color;\nvoid main() { "
                        "out_Color = texture(_MainTex, vs_TEXCOORD0) * _Color + _Tint; }\n#endif\n");
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& p = *m_Parameters;
    // White leaves _Color unchanged in the product, and with a single texel the coordinates do not
    // affect the result.
    const TextureID white = MakeTexture(1, 1, {255, 255, 255, 255});
    // The clear color differs from the expected one in red, green and alpha, so a draw that covers
    // nothing is noticed.
    ClearSurface(0, 0, 0, 0);
    Values values;
    values.Entry(IndexOf(p.m_Values, "_Color"), 1, 16, {0.5f, 0, 0, 1})
        .End()
        .Entry(IndexOf(p.m_ConstantBuffers[0].values, "_Tint"), 1, 16, {0, 0.25f, 0, 0})
        .End()
        .Textures({GfxTextureBinding{0, 0, white}})
        .Buffers({});
    program->ApplyGpuProgram(p, values.Data());
    // What the device does before a draw.
    m_State->constantBuffers.UpdateBuffers();
    const GLuint vertices = m_Layer->CreateBuffer(kBufferArray, sizeof(TextureBlitterGLES::kVertices),
                                                  TextureBlitterGLES::kVertices, GL_STATIC_DRAW);
    // Attribute 0 is in_POSITION0: it is the only attribute in the shader, so the running location
    // starts and ends with it.
    m_Layer->EnableVertexArrayAttrib(0, vertices, kChannelFormatFloat, 4, 0, 0);
    // The fixed-function state the device would set.
    m_Layer->Disable(kCapDepthTest);
    m_Layer->Disable(kCapStencilTest);
    m_Layer->Disable(kCapBlend);
    m_Layer->SetCullMode(kCullOff);
    m_Layer->DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
    const auto pixels = ReadSurface();
    // White * _Color + _Tint, by channel: red 0.5 * 255 = 127.5, green 0.25 * 255 = 63.75, blue 0,
    // alpha 255. The tolerance of 1 allows for rounding and for the mediump arithmetic.
    const std::array<uint8_t, 4> expected = {128, 64, 0, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(At(pixels, 32, 32)[size_t(i)], expected[size_t(i)], 1) << i;
    GLuint name = vertices;
    m_Layer->DeleteBuffer(name);
}
} // namespace
} // namespace glestest

namespace glestest
{
namespace
{
// A fake driver's active uniforms.
struct FakeUniform
{
    const char* name;
    // The number of array elements as GL reports it, which is 1 for a uniform that is not an
    // array.
    GLint size;
    GLenum type;
};
// A built-in name, an array reported from element 1, a plain vector and an ordinary array. The two
// that must not be registered come first, so stopping at either of them would lose the others.
const FakeUniform kFakeUniforms[] = {
    {"gl_DepthRange.near", 1, GL_FLOAT},
    {"_Bad[1]", 3, GL_FLOAT_VEC4},
    {"_Ok", 1, GL_FLOAT_VEC4},
    {"_Arr[0]", 2, GL_FLOAT},
};

// Answers 4 to the question for the number of active uniforms and 0 to every other query. The
// program name is ignored.
void FakeGetProgramiv(GLuint, GLenum name, GLint* value)
{
    *value = name == GL_ACTIVE_UNIFORMS ? GLint(std::size(kFakeUniforms)) : 0;
}

// The index is used as it comes, which is sound as long as callers stay below the count given by
// FakeGetProgramiv.
void FakeGetActiveUniform(GLuint, GLuint index, GLsizei bufferSize, GLsizei* length, GLint* size, GLenum* type,
                          GLchar* name)
{
    const FakeUniform& u = kFakeUniforms[index];
    std::snprintf(name, size_t(bufferSize), "%s", u.name);
    *length = GLsizei(std::strlen(u.name));
    *size = u.size;
    *type = u.type;
}

// The length of the name serves as its location, which reveals the exact string that was asked
// for: _Arr[0] gives 7, whereas _Arr would give 4.
GLint FakeGetUniformLocation(GLuint, const GLchar* name)
{
    return GLint(std::strlen(name));
}

class FakeReflectionTest : public FakeGLESTest
{
protected:
    void SetUp() override
    {
        FakeGLESTest::SetUp();
        InitLayer(2);
        // Uniform buffers and compute are switched off so that reflection deals with plain
        // uniforms alone; the fakes have no answers about blocks or storage buffers.
        GetGraphicsCaps().gles.hasUniformBuffer = false;
        GetGraphicsCaps().shaderCaps &= ~kShaderCapsCompute;
        // The forward table holds untyped pointers, so the compiler checks nothing here. Each fake
        // must have exactly the signature of the entry point whose slot it fills.
        m_Fake.forward[kSlotGetProgramiv] = reinterpret_cast<void*>(&FakeGetProgramiv);
        m_Fake.forward[kSlotGetActiveUniform] = reinterpret_cast<void*>(&FakeGetActiveUniform);
        m_Fake.forward[kSlotGetUniformLocation] = reinterpret_cast<void*>(&FakeGetUniformLocation);
    }
};

TEST_F(FakeReflectionTest, RefusedArraysAndBuiltinNamesLeaveTheRestRegistered)
{
    GpuProgramParameters parameters;
    EntryCapture entries;
    // The 5 is an arbitrary program name, since the fakes ignore it. The result is true although
    // one uniform is refused: that costs the one parameter, not the program.
    EXPECT_TRUE(FillUniformParametersGLES(5, parameters, nullptr, nullptr));
    EXPECT_TRUE(entries.Has("GLSL: unsupported array parameter '_Bad[1]'"));
    ASSERT_EQ(parameters.m_Values.size(), 2u);
    const int ok = IndexOf(parameters.m_Values, "_Ok");
    const int arr = IndexOf(parameters.m_Values, "_Arr");
    ASSERT_GE(ok, 0);
    ASSERT_GE(arr, 0);
    // 3 is the length of _Ok and 7 that of _Arr[0]. The array is registered under its bare name,
    // but its location was asked for with the subscript. A reported size of 1 becomes arraySize 0,
    // while 2 stays 2.
    EXPECT_EQ(parameters.m_Values[ok].index, 3);
    EXPECT_EQ(parameters.m_Values[ok].arraySize, 0);
    EXPECT_EQ(parameters.m_Values[arr].index, 7);
    EXPECT_EQ(parameters.m_Values[arr].arraySize, 2);
}
} // namespace
} // namespace glestest

namespace glestest
{
namespace
{
TEST_F(MesaGlslProgramTest, FactoryFillsTheCreationRecord)
{
    const std::string text = ReadShader("UnlitTexture.glsl");
    // The factory takes bytes with a length, so the text is copied without a terminating NUL.
    dynamic_array<uint8_t> code(kMemTempAlloc);
    code.assign(reinterpret_cast<const uint8_t*>(text.data()),
                reinterpret_cast<const uint8_t*>(text.data()) + text.size());
    {
        GpuProgramCreationRecord record;
        // A serialized record's entries name no GL location: the program's
        // reflection replaces them instead of adding beside them.
        auto parameters = std::make_unique<GpuProgramParameters>();
        // Location 42 is deliberately out of date. If it survived, or if reflection added a second
        // _Color beside it, one of the checks on the loop below would fail.
        parameters->AddVectorParam("_Color", 42, 0, 0, 4, -1);
        parameters->AddTextureParam("_MainTex", 7, 7, 2);
        record.parameters = parameters.get();
        // The factory returns a raw pointer that the test has to hand back through
        // DestroyGpuProgram. An assertion that ends the test early skips that call.
        GpuProgram* program = CreateGlslGpuProgramGLES(4, code, record);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_EQ(record.channelMask, 0x9);
        EXPECT_TRUE(record.parametersRewritten);
        EXPECT_EQ(parameters->m_Textures.size(), 1u);
        const GLuint linked = static_cast<const GlslGpuProgramGLES*>(program)->GetProgram();
        // Counting the matches, instead of using IndexOf, is what exposes a duplicate, as IndexOf
        // stops at the first one.
        int colors = 0;
        for (const GpuProgramParameters::ValueParameter& value : parameters->m_Values)
            if (value.nameID == ID("_Color"))
            {
                ++colors;
                EXPECT_EQ(value.index, Mesa().GetUniformLocation(linked, "_Color"));
            }
        EXPECT_EQ(colors, 1);
        // The program keeps its own copy: the caller's record may go first.
        parameters.reset();
        const GpuProgramParameters* own = static_cast<const GlslGpuProgramGLES*>(program)->GetParameters();
        ASSERT_NE(own, nullptr);
        EXPECT_GE(IndexOf(own->m_Values, "_Color"), 0);
        // _MainTex_ST is neither a texture nor one of the entries added above; the referenced
        // names also take in plain uniforms found in the shader.
        EXPECT_NE(std::find(record.referencedNames.begin(), record.referencedNames.end(), ID("_MainTex_ST")),
                  record.referencedNames.end());
        m_Device->DestroyGpuProgram(program);
    }
    {
        // Without the caller's parameters the program keeps its own.
        GpuProgramCreationRecord record;
        GpuProgram* program = CreateGlslGpuProgramGLES(4, code, record);
        ASSERT_NE(program, nullptr);
        // With no parameters handed in there was nothing to rewrite, so the flag stays false even
        // though reflection ran and filled the program's own set.
        EXPECT_FALSE(record.parametersRewritten);
        const GlslGpuProgramGLES* glsl = static_cast<const GlslGpuProgramGLES*>(program);
        ASSERT_NE(glsl->GetParameters(), nullptr);
        EXPECT_EQ(glsl->GetParameters()->m_Textures.size(), 1u);
        m_Device->DestroyGpuProgram(program);
    }
}
} // namespace
} // namespace glestest

namespace glestest
{
namespace
{
TEST_F(MesaGlslProgramTest, StorageBlocksByBindingWithTheirCounters)
{
    // The level comes first, because the capability checked next depends on it.
    StartAtLevel(3);
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0)
        GTEST_SKIP() << "no compute support at level 3 here";
    auto program = Make("#version 310 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n#ifdef "
                        "FRAGMENT\nprecision highp float;\nlayout(std430, binding = 2) buffer Data { float d[]; };\n"
                        "layout(binding = 0, offset = 4) uniform atomic_uint Data_counter;\n"
                        "layout(binding = 0, offset = 8) uniform atomic_uint Loose_counter;\n"
                        "out vec4 c;\nvoid main() { uint i = atomicCounterIncrement(Data_counter) + "
                        "atomicCounterIncrement(Loose_counter); d[i] = 1.0; c = vec4(1.0); }\n#endif\n");
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& p = *m_Parameters;
    // The list is indexed by binding, so a block at binding 2 makes three entries, 0 to 2. The
    // counter with no block of its own is added behind them as the fourth.
    ASSERT_EQ(p.m_Buffers.size(), 4u);
    // Bindings 0 and 1 are empty entries.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(p.m_Buffers[size_t(i)].index, 0) << i;
        EXPECT_EQ(p.m_Buffers[size_t(i)].valueA, -1) << i;
        EXPECT_EQ(p.m_Buffers[size_t(i)].valueB, -1) << i;
    }
    EXPECT_EQ(p.m_Buffers[2].nameID, ID("Data"));
    EXPECT_EQ(p.m_Buffers[2].index, 2);
    // valueA and valueB are the binding and the byte offset of the counter that belongs to the
    // block. Data_counter is matched to Data by its name and was declared with binding 0 and
    // offset 4.
    EXPECT_EQ(p.m_Buffers[2].valueA, 0);
    EXPECT_EQ(p.m_Buffers[2].valueB, 4);
    // A counter without its block stands alone.
    EXPECT_EQ(p.m_Buffers[3].nameID, ID("Loose"));
    EXPECT_EQ(p.m_Buffers[3].index, -1);
    EXPECT_EQ(p.m_Buffers[3].valueA, 0);
    EXPECT_EQ(p.m_Buffers[3].valueB, 8);
}
} // namespace
} // namespace glestest

namespace glestest
{
namespace
{
// A GLSL ES 1.00 text (program type 5) at level 1: no version line, and the
// fragment stage gets its precision from the program.
TEST_F(MesaGlslProgramTest, GlslES100TextBuildsAtLevelOne)
{
    StartAtLevel(1);
    const std::string text =
        "uniform mediump vec4 _Color;\n#ifdef VERTEX\nattribute highp vec4 in_POSITION0;\nattribute "
        "mediump vec4 in_COLOR0;\nvarying mediump vec4 vs_COLOR0;\nvoid main() { vs_COLOR0 = "
        "in_COLOR0 * _Color; gl_Position = in_POSITION0; }\n#endif\n#ifdef FRAGMENT\nvarying "
        "vec4 vs_COLOR0;\nvoid main() { gl_FragColor = vs_COLOR0; }\n#endif\n";
    m_Creation = GlslProgramCreationGLES();
    m_Parameters = std::make_unique<GpuProgramParameters>();
    m_Creation.parameters = m_Parameters.get();
    // Built directly because Make passes type 4 and this text needs type 5. As a local object it
    // is destroyed at the end of the body, before TearDown releases m_Parameters.
    GlslGpuProgramGLES program(5, text.data(), text.size(), m_Creation);
    ASSERT_TRUE(program.IsSupported());
    // Bit 0 for in_POSITION0 and bit 2 for in_COLOR0, the same mask as VertexColor.glsl gives in
    // the first test.
    EXPECT_EQ(m_Creation.channelMask, 0x5u);
    const std::string fragment = StageSource(program.GetShader(kShaderStageFragment));
    // Searching backward from position 0 can only match at the very start, so this is a test for a
    // prefix. Without a #version line to stay behind, the precision statement becomes the first
    // line of the stage.
    EXPECT_EQ(fragment.rfind(GetGraphicsCaps().gles.hasHighPrecisionFragment ? "precision highp float;\n"
                                                                             : "precision mediump float;\n",
                             0),
              0u)
        << fragment;
    EXPECT_GE(IndexOf(m_Parameters->m_Values, "_Color"), 0);
}
} // namespace
} // namespace glestest
