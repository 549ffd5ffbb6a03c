/*
 * Tests how the GLES layer reports and cleans up shaders and programs that fail to compile or
 * link, and how it creates, binds and deletes them. One fixture puts fake query functions into the
 * recorded driver's forward slots, so a test picks the failing shader's stage, source and log,
 * then compares console lines, log entries and the call trace exactly. The fakes reach the test's
 * data through one file-level pointer, set after the base set-up and cleared before the base
 * tear-down. A second fixture runs the same layer on Mesa, whose real GLSL errors supply the log
 * texts.
 */
#include "tests/Runtime/GfxDevice/opengles/ProgramTestSupport.h"

#include <cstring>

namespace glestest
{
namespace
{
// A fake driver's failing shader: its answers to glGetShaderiv and the texts.
struct FailingShader
{
    // Kept apart from log, since the layer picks its report by this length; a test must set both.
    // The length counts the terminator: "bad code" has 8 characters and needs 9.
    GLint infoLogLength = 0;
    GLint type = GL_VERTEX_SHADER;
    std::string source;
    std::string log;
};
// The fakes have plain GL signatures with no room for user data, so they find the running test's
// shader here. The fixture owns the object; outside a test the pointer is null.
FailingShader* s_Failing = nullptr;

// Ignores the shader name, so whatever name a test passes to the layer behaves as the failing
// shader.
void FakeGetShaderiv(GLuint, GLenum name, GLint* value)
{
    switch (name)
    {
    case GL_COMPILE_STATUS:
        *value = GL_FALSE;
        break;
    case GL_INFO_LOG_LENGTH:
        *value = s_Failing->infoLogLength;
        break;
    // GL counts the terminating zero in the source length, so the source "x" is answered with 2.
    case GL_SHADER_SOURCE_LENGTH:
        *value = GLint(s_Failing->source.size() + 1);
        break;
    case GL_SHADER_TYPE:
        *value = s_Failing->type;
        break;
    default:
        break;
    }
}

void FakeGetShaderSource(GLuint, GLsizei size, GLsizei*, GLchar* out)
{
    // A size taken from the length query leaves room for the terminator. The returned-length
    // argument is not written, so a caller has to rely on that terminator.
    std::strncpy(out, s_Failing->source.c_str(), size_t(size));
}

void FakeGetShaderInfoLog(GLuint, GLsizei size, GLsizei*, GLchar* out)
{
    std::strncpy(out, s_Failing->log.c_str(), size_t(size));
}

class FakeShaderTest : public FakeGLESTest
{
protected:
    void SetUp() override
    {
        FakeGLESTest::SetUp();
        InitLayer(2);
        m_Layer->Reset(nullptr);
        s_Failing = &m_Shader;
        // The slots hold untyped pointers, so the cast hides a signature mismatch; each fake must
        // keep the exact parameters of its GL function.
        m_Fake.forward[kSlotGetShaderiv] = reinterpret_cast<void*>(&FakeGetShaderiv);
        m_Fake.forward[kSlotGetShaderSource] = reinterpret_cast<void*>(&FakeGetShaderSource);
        m_Fake.forward[kSlotGetShaderInfoLog] = reinterpret_cast<void*>(&FakeGetShaderInfoLog);
        // Drops the calls made during set-up, so a test can compare the whole trace with just the
        // calls it caused.
        m_Fake.calls.clear();
    }
    void TearDown() override
    {
        s_Failing = nullptr;
        FakeGLESTest::TearDown();
    }
    FailingShader m_Shader;
};

// Keeps only the text of each captured line, so one EXPECT_EQ compares the whole output and prints
// both lists when they differ.
std::vector<std::string> Lines(const LogCapture& capture)
{
    std::vector<std::string> lines;
    for (const LogCapture::Line& line : capture.lines)
        lines.push_back(line.text);
    return lines;
}

TEST_F(FakeShaderTest, FailedCompilePrintsSourceByLinesThenStageThenLog)
{
    m_Shader.infoLogLength = 9;
    m_Shader.type = GL_FRAGMENT_SHADER;
    // Mixes both line endings with blank lines at the start, in the middle and at the end. Only
    // the three lines with text may be printed, each closed by a single newline.
    m_Shader.source = "\r\n\nfirst line\r\n\r\nsecond line\n\n\nthird\n";
    m_Shader.log = "bad code";
    GLuint shader = 7;
    LogCapture console;
    EntryCapture entries;
    // The check takes the name by reference: on failure it deletes the shader and overwrites the
    // variable with the invalid name.
    EXPECT_FALSE(m_Layer->CheckShader(shader));
    EXPECT_EQ(shader, kInvalidNameGLES);
    const std::vector<std::string> expected = {
        "-------- Shader compilation failed\n",
        "first line\n",
        "second line\n",
        "third\n",
        "-------- failed compiling:\n",
        "fragment evaluation shader\n",
        "bad code\n",
    };
    EXPECT_EQ(Lines(console), expected);
    // With a driver log present the report goes to the console alone; the log entry belongs to the
    // case without one, tested below.
    EXPECT_TRUE(entries.entries.empty());
    EXPECT_EQ(CountCalls(m_Fake.calls, "glDeleteShader"), 1);
}

TEST_F(FakeShaderTest, EveryStageHasItsNameInTheFailureLog)
{
    struct Case
    {
        GLint type;
        const char* name;
    };
    // The names are the layer's exact output, including the word "evaluation" in the geometry,
    // fragment and compute lines.
    const Case cases[] = {
        {GL_VERTEX_SHADER, "vertex shader\n"},
        {GL_TESS_CONTROL_SHADER, "tessellation control shader\n"},
        {GL_TESS_EVALUATION_SHADER, "tessellation evaluation shader\n"},
        {GL_GEOMETRY_SHADER, "geometry evaluation shader\n"},
        {GL_FRAGMENT_SHADER, "fragment evaluation shader\n"},
        {GL_COMPUTE_SHADER, "compute evaluation shader\n"},
    };
    for (const Case& c : cases)
    {
        m_Shader.infoLogLength = 4;
        m_Shader.type = c.type;
        m_Shader.source = "x";
        m_Shader.log = "log";
        GLuint shader = 3;
        LogCapture console;
        EXPECT_FALSE(m_Layer->CheckShader(shader));
        const std::vector<std::string> lines = Lines(console);
        // A one-line source gives five lines: heading, source, second heading, stage, log. The
        // stage is therefore at index 3, and the assert guards that access.
        ASSERT_EQ(lines.size(), 5u) << c.name;
        EXPECT_EQ(lines[3], c.name);
    }
}

TEST_F(FakeShaderTest, EmptyInfoLogIsReportedWithoutTheSource)
{
    m_Shader.infoLogLength = 0;
    // The source is set so that its absence from the console proves something.
    m_Shader.source = "void main() {}";
    GLuint shader = 5;
    LogCapture console;
    EntryCapture entries;
    EXPECT_FALSE(m_Layer->CheckShader(shader));
    EXPECT_EQ(shader, kInvalidNameGLES);
    // The report reaches the console; the framing and the source do not.
    for (const std::string& line : Lines(console))
    {
        EXPECT_EQ(line.find("-------- "), std::string::npos) << line;
        EXPECT_EQ(line.find("void main"), std::string::npos) << line;
    }
    ASSERT_EQ(entries.entries.size(), 1u);
    EXPECT_EQ(entries.entries[0].message, "GLSL compilation failed, no infolog provided");
    // The mode is a set of bits, so only the error bits are compared.
    EXPECT_EQ(entries.entries[0].mode & kLogModeError, kLogModeError);
    EXPECT_EQ(entries.entries[0].file, "");
    EXPECT_EQ(entries.entries[0].errorNum, 0);
}

TEST_F(FakeShaderTest, DeletesIgnoreNoneAndDeleted)
{
    // Both values stand for "no object": the delete must make no GL call and leave the variable as
    // it was.
    for (GLuint name : {GLuint(0), kInvalidNameGLES})
    {
        GLuint shader = name;
        GLuint program = name;
        m_Layer->DeleteShader(shader);
        m_Layer->DeleteProgram(program);
        EXPECT_EQ(shader, name);
        EXPECT_EQ(program, name);
    }
    EXPECT_TRUE(m_Fake.calls.empty());
    GLuint shader = 4;
    GLuint program = 9;
    m_Layer->DeleteShader(shader);
    m_Layer->DeleteProgram(program);
    EXPECT_EQ(shader, kInvalidNameGLES);
    EXPECT_EQ(program, kInvalidNameGLES);
    // Program 9 was not current, so no glUseProgram comes before its deletion.
    EXPECT_EQ(m_Fake.calls, (Trace{Call("glDeleteShader", {4}), Call("glDeleteProgram", {9})}));
}

TEST_F(FakeShaderTest, ProgramsAttachTheirStagesInOrder)
{
    // A zero is an absent stage and is skipped, so 1, 0, 3, 0, 5 attaches 1, 3 and 5. Creating a
    // graphics program does not link it, while the compute program is linked at once, hence the
    // single link in the trace.
    m_Layer->CreateGraphicsProgram(1, 0, 3, 0, 5);
    m_Layer->CreateComputeProgram(8);
    EXPECT_EQ(CallsNamed(m_Fake.calls, {"glAttachShader", "glLinkProgram"}),
              (Trace{Call("glAttachShader", {0, 1}), Call("glAttachShader", {0, 3}), Call("glAttachShader", {0, 5}),
                     Call("glAttachShader", {0, 8}), Call("glLinkProgram", {0})}));
}

TEST_F(FakeShaderTest, UseProgramIsCachedOnTheNameOnly)
{
    m_Layer->UseProgram(12, false);
    // The same name again returns early, so the new tessellation flag is dropped too and stays
    // false until another program is bound.
    m_Layer->UseProgram(12, true);
    EXPECT_FALSE(m_Layer->CurrentProgramHasTessellation());
    m_Layer->UseProgram(13, true);
    EXPECT_TRUE(m_Layer->CurrentProgramHasTessellation());
    EXPECT_EQ(m_Fake.calls, (Trace{Call("glUseProgram", {12}), Call("glUseProgram", {13})}));
}

TEST_F(FakeShaderTest, DeletingTheCurrentProgramUnbindsItFirst)
{
    m_Layer->UseProgram(21, true);
    m_Fake.calls.clear();
    GLuint program = 21;
    m_Layer->DeleteProgram(program);
    // GL only marks a program for deletion while it is in use, so the unbind has to come first for
    // the name to be freed.
    EXPECT_EQ(m_Fake.calls, (Trace{Call("glUseProgram", {0}), Call("glDeleteProgram", {21})}));
    EXPECT_EQ(m_Layer->GetCurrentProgram(), 0u);
    EXPECT_FALSE(m_Layer->CurrentProgramHasTessellation());
}

class MesaShaderTest : public MesaProgramTest
{
};

const char kVertex[] = "#version 300 es\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n";
const char kFragment[] = "#version 300 es\nprecision mediump float;\nout vec4 color;\nvoid main() { color = "
                         "vec4(1.0); }\n";

TEST_F(MesaShaderTest, CompileFailureOnMesaIsFramedAndDeleted)
{
    LogCapture console;
    // The call to an undeclared function parses but does not compile. Creation still returns a
    // usable name; the failure shows only in CheckShader.
    GLuint shader = m_Layer->CreateShader(kShaderTypeVertex, "#version 300 es\nvoid main() { undefined(); }\n");
    ASSERT_NE(shader, 0u);
    EXPECT_FALSE(m_Layer->CheckShader(shader));
    EXPECT_EQ(shader, kInvalidNameGLES);
    const std::vector<std::string> lines = Lines(console);
    // Five lines are fixed: two headings, two source lines and the stage. Mesa's log adds at least
    // one more, and its length is left open.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "-------- Shader compilation failed\n");
    EXPECT_EQ(lines[1], "#version 300 es\n");
    EXPECT_EQ(lines[2], "void main() { undefined(); }\n");
    EXPECT_EQ(lines[3], "-------- failed compiling:\n");
    EXPECT_EQ(lines[4], "vertex shader\n");
    // Mesa's own wording follows.
    EXPECT_GT(lines[5].size(), 1u);
}

TEST_F(MesaShaderTest, LinkFailureReportsTheLogDeletesAndUnbinds)
{
    GLuint vertex = m_Layer->CreateShader(kShaderTypeVertex,
                                          "#version 300 es\nout vec4 v;\nvoid main() { v = vec4(1.0); gl_Position = "
                                          "v; }\n");
    // An input the vertex stage does not write: the link fails.
    GLuint fragment = m_Layer->CreateShader(kShaderTypeFragment, "#version 300 es\nprecision mediump float;\nin vec3 "
                                                                 "missing;\nout vec4 c;\nvoid main() { c = "
                                                                 "vec4(missing, 1.0); }\n");
    // Each stage must compile alone, or the test would not reach the link error it is about.
    ASSERT_TRUE(m_Layer->CheckShader(vertex));
    ASSERT_TRUE(m_Layer->CheckShader(fragment));
    GLuint program = m_Layer->CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
    m_Layer->LinkProgram(program);
    // Makes the failed program current in the layer, so that its deletion has to unbind it as
    // well.
    m_Layer->UseProgram(program, false);
    m_Tracer.calls.clear();
    EntryCapture entries;
    // CheckProgram overwrites program with the invalid name, so the old name is kept for the trace
    // and the Mesa query.
    const GLuint linked = program;
    EXPECT_FALSE(m_Layer->CheckProgram(program));
    EXPECT_EQ(program, kInvalidNameGLES);
    ASSERT_EQ(entries.entries.size(), 1u);
    const std::string& message = entries.entries[0].message;
    EXPECT_EQ(message.rfind("-------- GLSL link error: ", 0), 0u) << message;
    EXPECT_EQ(message.substr(message.size() - 2), "\n\n");
    // Longer than prefix and ending together, so Mesa's log text really stands between them.
    EXPECT_GT(message.size(), std::strlen("-------- GLSL link error: \n\n"));
    EXPECT_EQ(entries.entries[0].mode & kLogModeError, kLogModeError);
    EXPECT_EQ(CallsNamed(m_Tracer.calls, {"glUseProgram", "glDeleteProgram"}),
              (Trace{Call("glUseProgram", {0}), Call("glDeleteProgram", {double(linked)})}));
    EXPECT_FALSE(IsMesaProgram(linked));
    m_Layer->DeleteShader(vertex);
    m_Layer->DeleteShader(fragment);
}

TEST_F(FakeShaderTest, LinkFailureWithoutLogGivesTheOtherText)
{
    // The fake answers GL_FALSE and a zero length for every program query.
    GLuint program = 30;
    EntryCapture entries;
    EXPECT_FALSE(m_Layer->CheckProgram(program));
    EXPECT_EQ(program, kInvalidNameGLES);
    ASSERT_EQ(entries.entries.size(), 1u);
    EXPECT_EQ(entries.entries[0].message, "-------- GLSL link failed, no info log provided.");
}

TEST_F(MesaShaderTest, GoodStagesCompileAndLink)
{
    GLuint vertex = m_Layer->CreateShader(kShaderTypeVertex, kVertex);
    GLuint fragment = m_Layer->CreateShader(kShaderTypeFragment, kFragment);
    EXPECT_TRUE(m_Layer->CheckShader(vertex));
    EXPECT_TRUE(m_Layer->CheckShader(fragment));
    GLuint program = m_Layer->CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
    // Needed as a step of its own, because CreateGraphicsProgram only attaches the stages.
    m_Layer->LinkProgram(program);
    EXPECT_TRUE(m_Layer->CheckProgram(program));
    m_Layer->DeleteProgram(program);
    m_Layer->DeleteShader(vertex);
    m_Layer->DeleteShader(fragment);
}
} // namespace
} // namespace glestest
