// The API layer's shader and program operations.

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
// By ShaderTypeGLES.
const char* const kStageNames[kShaderTypeCountGLES] = {
    "vertex shader",
    "tessellation control shader",
    "tessellation evaluation shader",
    "geometry evaluation shader",
    "fragment evaluation shader",
    "compute evaluation shader",
};

// Carries link failures and compile failures without a log. A compile log that does exist goes to
// the console through PrintfConsole instead.
void ReportShaderError(const char* message)
{
    ReportLogEntry(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

// A driver text of the length the driver gave, always terminated: a driver
// that writes less leaves zeros, one that answers a negative length gives "".
template <class Fetch> void FetchDriverText(GLint length, dynamic_array<char>& text, Fetch fetch)
{
    // The sign test comes before the cast because size_t(-1) would be a huge size. A length of 12
    // gives a buffer of 13 zeroed chars, and the fetch is told it may write 12.
    const size_t size = length > 0 ? size_t(length) : 0;
    text.resize(size + 1, '\0');
    if (size != 0)
        fetch(GLsizei(size), text.data());
    // Covers a driver that fills all size chars without a terminator of its own.
    text[size] = '\0';
}
} // namespace

// Does not wait for or read the compile result; CheckShader does that on the returned name. The
// null length array tells GL that source is null-terminated.
GLuint ApiLayerGLES::CreateShader(ShaderTypeGLES stage, const char* source)
{
    const GLuint shader = m_GL.CreateShader(m_Tables.shaderType[stage]);
    m_GL.ShaderSource(shader, 1, &source, nullptr);
    m_GL.CompileShader(shader);
    return shader;
}

// Returns true with the name untouched, or logs the failure, deletes the shader and leaves
// kInvalidNameGLES in the caller's variable.
bool ApiLayerGLES::CheckShader(GLuint& shader)
{
    // Starting from GL_FALSE makes a query that writes nothing count as a failed compile.
    GLint status = GL_FALSE;
    m_GL.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;

    GLint logLength = 0;
    m_GL.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0)
    {
        dynamic_array<char> log(kMemTempAlloc);
        FetchDriverText(logLength, log,
                        [&](GLsizei size, char* out) { m_GL.GetShaderInfoLog(shader, size, nullptr, out); });
        GLint sourceLength = 0;
        m_GL.GetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        // The source is read back from the driver, since the caller's string is not kept. Without
        // it the listing and stage name are skipped, but the log is still printed.
        if (sourceLength > 0)
        {
            dynamic_array<char> source(kMemTempAlloc);
            FetchDriverText(sourceLength, source,
                            [&](GLsizei size, char* out) { m_GL.GetShaderSource(shader, size, nullptr, out); });
            GLint type = 0;
            m_GL.GetShaderiv(shader, GL_SHADER_TYPE, &type);
            const char* stageName = nullptr;
            // Reverse lookup in the table CreateShader indexes, turning the GL enum back into a
            // stage.
            for (int stage = 0; stage < kShaderTypeCountGLES; ++stage)
                if (m_Tables.shaderType[stage] == GLenum(type))
                    stageName = kStageNames[stage];
            PrintfConsole("-------- Shader compilation failed\n");
            PrintConsoleLineByLine(source.data());
            PrintfConsole("-------- failed compiling:\n");
            // A shader of a type outside the table has no name to print.
            if (stageName != nullptr)
                PrintConsoleLineByLine(stageName);
        }
        PrintfConsole("%s\n", log.data());
    }
    else
        ReportShaderError("GLSL compilation failed, no infolog provided");

    DeleteShader(shader);
    return false;
}

// Accepts 0 and an already deleted name, so repeated calls do nothing. GL keeps a shader that is
// still attached to a program until it is detached.
void ApiLayerGLES::DeleteShader(GLuint& shader)
{
    if (shader == 0 || shader == kInvalidNameGLES)
        return;
    m_GL.DeleteShader(shader);
    shader = kInvalidNameGLES;
}

// Attaches but does not link, so LinkProgram must follow before CheckProgram can succeed. Only 0
// marks an absent stage; kInvalidNameGLES is not skipped.
GLuint ApiLayerGLES::CreateGraphicsProgram(GLuint vertex, GLuint hull, GLuint domain, GLuint geometry, GLuint fragment)
{
    const GLuint program = m_GL.CreateProgram();
    for (GLuint shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0)
            m_GL.AttachShader(program, shader);
    return program;
}

GLuint ApiLayerGLES::CreateProgramObject()
{
    return m_GL.CreateProgram();
}

// Unlike the graphics path it links at once, so the caller goes straight to CheckProgram.
GLuint ApiLayerGLES::CreateComputeProgram(GLuint compute)
{
    const GLuint program = m_GL.CreateProgram();
    m_GL.AttachShader(program, compute);
    m_GL.LinkProgram(program);
    return program;
}

void ApiLayerGLES::LinkProgram(GLuint program)
{
    m_GL.LinkProgram(program);
}

// The counterpart of CheckShader for linking: on failure the program is deleted and the caller's
// name becomes kInvalidNameGLES.
bool ApiLayerGLES::CheckProgram(GLuint& program)
{
    GLint status = GL_FALSE;
    m_GL.GetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;

    GLint logLength = 0;
    m_GL.GetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0)
    {
        dynamic_array<char> log(kMemTempAlloc);
        FetchDriverText(logLength, log,
                        [&](GLsizei size, char* out) { m_GL.GetProgramInfoLog(program, size, nullptr, out); });
        const core::string message = FormatString("-------- GLSL link error: %s\n\n", log.data());
        ReportShaderError(message.c_str());
    }
    else
        ReportShaderError("-------- GLSL link failed, no info log provided.");

    DeleteProgram(program);
    return false;
}

void ApiLayerGLES::DeleteProgram(GLuint& program)
{
    if (program == 0 || program == kInvalidNameGLES)
        return;
    // GL defers deleting a program that is in use, so it is unbound first. Clearing m_Program also
    // keeps a later program that receives the same name from looking already bound.
    if (program == m_Program)
    {
        m_Program = 0;
        m_ProgramHasTessellation = false;
        m_GL.UseProgram(0);
    }
    m_GL.DeleteProgram(program);
    program = kInvalidNameGLES;
}
