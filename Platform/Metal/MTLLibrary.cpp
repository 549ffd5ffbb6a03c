#include "Platform/Metal/MTLLibrary.h"

#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLTexture.h"

#include <GLES3/gl31.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace metal
{
METAL_DEFINE_CLASS(MTLCompileOptions, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLFunction, NSObject, false, nullptr)
METAL_DEFINE_CLASS(MTLLibrary, NSObject, false, nullptr)

namespace
{
constexpr const char kMetalHeaderPrefix[] = "#pragma metal ";
// sizeof counts the terminating null, which the source text doesn't have: 15 bytes less 1 gives
// 14.
constexpr size_t kMetalHeaderPrefixLength = sizeof(kMetalHeaderPrefix) - 1;
// Larger than GL ES's guaranteed uniform block.
constexpr uint32_t kMetalMaxBufferSize = 0x10000;
// This and the three counts below are exclusive limits for MetalHeaderNumber, so the highest
// buffer index is 30.
constexpr uint32_t kMetalBufferIndexCount = 31;
constexpr uint32_t kMetalTextureIndexCount = 32;
constexpr uint32_t kMetalSamplerIndexCount = 16;
constexpr uint32_t kMetalInputLocationCount = 16;

// NSError codes of a library's compile.
constexpr NSInteger kMetalLibraryErrorCompileFailure = 3;
// Goes with a library that was made; the failure code goes with nil.
constexpr NSInteger kMetalLibraryErrorCompileWarning = 4;

// A view of part of the source text, from at up to but not including end. It owns nothing and
// isn't null-terminated, so it must not outlive the source.
struct MetalHeaderLine
{
    const char* at;
    const char* end;

    bool Empty() const { return at == end; }
    // The next word (up to a space, a tab or '='), or an empty one at the end.
    MetalHeaderLine Word(char separator = ' ')
    {
        // Moves this view forward, so repeated calls walk along the line.
        while (at != end && (*at == ' ' || *at == '\t'))
            ++at;
        const char* start = at;
        // The separator itself is not consumed. On "tint=64", Word('=') returns "tint" and leaves
        // the view at "=64".
        while (at != end && *at != ' ' && *at != '\t' && *at != separator)
            ++at;
        return MetalHeaderLine{start, at};
    }
    bool Is(const char* text) const
    {
        // The whole word must match, so "entryx" is not "entry". An empty view matches none of the
        // keywords.
        const size_t length = std::strlen(text);
        return size_t(end - at) == length && std::memcmp(at, text, length) == 0;
    }
};

bool MetalHeaderName(const MetalHeaderLine& word, core::string& name)
{
    // Accepts identifiers only: "pass2" is fine, "2pass" is not. An entry's name is pasted into a
    // #define in CompileMetalEntry, where other characters would change the shader text.
    const size_t length = size_t(word.end - word.at);
    if (length == 0 || length > kMetalMaxNameLength)
        return false;
    for (const char* c = word.at; c != word.end; ++c)
    {
        const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || *c == '_';
        if (!letter && !(*c >= '0' && *c <= '9' && c != word.at))
            return false;
    }
    name.assign(word.at, length);
    return true;
}

// A decimal number below limit.
bool MetalHeaderNumber(const MetalHeaderLine& word, uint32_t limit, uint32_t& value)
{
    // Ten digits at most keeps the sum far inside 64 bits, so it can't wrap round before the limit
    // is checked.
    if (word.Empty() || word.end - word.at > 10)
        return false;
    uint64_t number = 0;
    for (const char* c = word.at; c != word.end; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        number = number * 10 + uint64_t(*c - '0');
    }
    if (number >= limit)
        return false;
    // Written only on success; on failure the caller's value stays as it was.
    value = uint32_t(number);
    return true;
}

// Reads one header line and adds its item to the header. problem is set ahead of the checks it
// describes, so a plain return false already carries the right message. The header may be partly
// filled on failure, and the caller gives up on the whole text then.
bool MetalHeaderItem(MetalHeaderLine line, MetalShaderHeader& header, const char*& problem)
{
    MetalHeaderLine kind = line.Word();
    if (kind.Is("entry"))
    {
        MetalShaderEntry entry;
        // The comma sets problem before anything is parsed. A bad name gives an empty type, which
        // matches no stage and falls through to return false.
        const MetalHeaderLine type = (problem = "an entry needs a name and a type",
                                      MetalHeaderName(line.Word(), entry.name) ? line.Word() : MetalHeaderLine{});
        if (type.Is("vertex"))
            entry.type = MTLFunctionTypeVertex;
        else if (type.Is("fragment"))
            entry.type = MTLFunctionTypeFragment;
        else if (type.Is("kernel"))
            entry.type = MTLFunctionTypeKernel;
        else
            return false;
        // Functions are looked up by name and the first match wins, so a second entry of the same
        // name could never be reached.
        for (const MetalShaderEntry& other : header.entries)
            if (other.name == entry.name)
                return (problem = "an entry name is repeated", false);
        if (header.entries.size() >= kMetalMaxHeaderItems)
            return (problem = "too many entries", false);
        header.entries.push_back(std::move(entry));
    }
    else if (kind.Is("buffer"))
    {
        MetalShaderBuffer buffer;
        problem = "a buffer needs a name, an index below 31 and a size up to 65536";
        // Read strictly in this order, as each Word call moves along the line. The size limit is
        // exclusive, hence the + 1: 65536 passes and 65537 doesn't.
        if (!MetalHeaderName(line.Word(), buffer.name) ||
            !MetalHeaderNumber(line.Word(), kMetalBufferIndexCount, buffer.index) ||
            !MetalHeaderNumber(line.Word(), kMetalMaxBufferSize + 1, buffer.size))
            return false;
        problem = "a buffer member needs a name and an offset inside the buffer";
        // The rest of the line is name=offset words. With a size of 80, "tint=64" is accepted and
        // "tint=80" is refused, because an offset must be below the size.
        for (MetalHeaderLine word = line.Word(); !word.Empty(); word = line.Word())
        {
            MetalHeaderLine part = word;
            MetalShaderMember member;
            const MetalHeaderLine name = part.Word('=');
            // Blanks end a word, so "tint = 64" arrives here as just "tint" and is refused.
            if (part.at == part.end || *part.at != '=')
                return false;
            ++part.at;
            if (!MetalHeaderName(name, member.name) || !MetalHeaderNumber(part, buffer.size, member.offset))
                return false;
            if (buffer.members.size() >= kMetalMaxHeaderItems)
                return (problem = "too many buffer members", false);
            buffer.members.push_back(std::move(member));
        }
        if (header.buffers.size() >= kMetalMaxHeaderItems)
            return (problem = "too many buffers", false);
        header.buffers.push_back(std::move(buffer));
    }
    else if (kind.Is("texture"))
    {
        MetalShaderTexture texture;
        problem = "a texture needs a name, an index below 32 and a sampler index below 16";
        if (!MetalHeaderName(line.Word(), texture.name) ||
            !MetalHeaderNumber(line.Word(), kMetalTextureIndexCount, texture.textureIndex) ||
            !MetalHeaderNumber(line.Word(), kMetalSamplerIndexCount, texture.samplerIndex))
            return false;
        if (header.textures.size() >= kMetalMaxHeaderItems)
            return (problem = "too many textures", false);
        header.textures.push_back(std::move(texture));
    }
    else if (kind.Is("input"))
    {
        MetalShaderInput input;
        problem = "an input needs a name and a location below 16";
        if (!MetalHeaderName(line.Word(), input.name) ||
            !MetalHeaderNumber(line.Word(), kMetalInputLocationCount, input.location))
            return false;
        if (header.inputs.size() >= kMetalMaxHeaderItems)
            return (problem = "too many inputs", false);
        header.inputs.push_back(std::move(input));
    }
    else
        return (problem = "unknown item", false);
    problem = "unexpected text after the item";
    // Catches extra words, as in "input position 0 1". A buffer line has none left, since its loop
    // reads to the end.
    return line.Word().Empty();
}

GLenum MetalShaderKind(MTLFunctionType type)
{
    return type == MTLFunctionTypeVertex ? GL_VERTEX_SHADER
           : type == MTLFunctionTypeKernel ? GL_COMPUTE_SHADER
                                           : GL_FRAGMENT_SHADER;
}

const char* MetalStageDefine(MTLFunctionType type)
{
    return type == MTLFunctionTypeVertex ? "#define VERTEX 1\n"
           : type == MTLFunctionTypeKernel ? "#define COMPUTE 1\n"
                                           : "#define FRAGMENT 1\n";
}

// The shader's info log, trimmed of its trailing line ends.
core::string MetalShaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    core::string log;
    // GL's length includes the terminating null, so 1 means an empty log as much as 0 does.
    if (length > 1)
    {
        log.resize(size_t(length));
        GLsizei written = 0;
        glGetShaderInfoLog(shader, length, &written, &log[0]);
        log.resize(size_t(written));
    }
    size_t kept = log.size();
    // Without the trimming, a log of bare line ends would count as a warning in NewMetalLibrary.
    while (kept != 0 && (log[kept - 1] == '\n' || log[kept - 1] == '\r' || log[kept - 1] == '\0'))
        --kept;
    log.resize(kept);
    return log;
}
// Compiles one entry of the body; a kernel with its threadgroup size as
// GL's fixed local size. 0, with GL's log, when it does not compile.
GLuint CompileMetalEntry(const MetalShaderEntry& entry, const char* body, size_t bodyLength, uint32_t bodyLine,
                         const MTLSize& threads, core::string& log)
{
    // GLSL starts at main, so for an entry named shade "#define shade main" turns that function
    // into main, while the other entries stay ordinary functions. An entry already called main
    // needs no define.
    const core::string rename = entry.name == "main" ? core::string() : "#define " + entry.name + " main\n";
    char localSize[96] = "";
    if (entry.type == MTLFunctionTypeKernel)
        std::snprintf(localSize, sizeof(localSize),
                      "layout(local_size_x = %llu, local_size_y = %llu, local_size_z = %llu) in;\n",
                      static_cast<unsigned long long>(threads.width), static_cast<unsigned long long>(threads.height),
                      static_cast<unsigned long long>(threads.depth));
    char lineDirective[32];
    std::snprintf(lineDirective, sizeof(lineDirective), "#line %u\n", bodyLine);
    // The order matters: GLSL wants #version before any other directive, and the #line must stand
    // directly before the body.
    const char* parts[] = {"#version 310 es\n", MetalStageDefine(entry.type), rename.c_str(), localSize,
                           lineDirective, body};
    // -1 marks a null-terminated part. The body is passed with its length, as it is a stretch of a
    // longer text. Both arrays and the count of 6 below must stay in step.
    const GLint lengths[] = {-1, -1, -1, -1, -1, GLint(bodyLength)};
    const GLuint shader = glCreateShader(MetalShaderKind(entry.type));
    glShaderSource(shader, 6, parts, lengths);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // Read before the shader can be deleted, and on success too, since a shader that compiles may
    // still have warnings.
    log = MetalShaderLog(shader);
    if (compiled != GL_TRUE)
    {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
} // namespace

bool ParseMetalShaderHeader(const char* text, size_t length, MetalShaderHeader& header, core::string& error)
{
    // Items from an earlier parse into the same header are dropped.
    header = MetalShaderHeader();
    size_t position = 0;
    uint32_t lineNumber = 1;
    // The header is the unbroken run of prefixed lines at the very start; a blank line or a
    // comment ends it. The remaining length is checked first, so memcmp stays inside the text.
    while (position < length && length - position >= kMetalHeaderPrefixLength &&
           std::memcmp(text + position, kMetalHeaderPrefix, kMetalHeaderPrefixLength) == 0)
    {
        const char* start = text + position + kMetalHeaderPrefixLength;
        const char* lineEnd = static_cast<const char*>(std::memchr(start, '\n', length - (start - text)));
        const char* end = lineEnd != nullptr ? lineEnd : text + length;
        // Leaves out the carriage return of a CRLF line end, which would otherwise become part of
        // the last word.
        const char* contentEnd = end != start && end[-1] == '\r' ? end - 1 : end;
        const char* problem = "";
        if (!MetalHeaderItem(MetalHeaderLine{start, contentEnd}, header, problem))
        {
            char message[160];
            std::snprintf(message, sizeof(message), "shader header line %u: %s", lineNumber, problem);
            error = message;
            return false;
        }
        // Steps past the line end if there is one; a last line without it puts position at length
        // and ends the loop.
        position = size_t(end - text) + (lineEnd != nullptr ? 1 : 0);
        ++lineNumber;
    }
    if (header.entries.empty())
    {
        error = "shader header: no entry point";
        return false;
    }
    header.bodyOffset = position;
    header.bodyLine = lineNumber;
    return true;
}

// Retaining the library keeps the shader name valid for as long as the function lives. The
// function itself doesn't delete it.
MTLFunction::MTLFunction(MTLLibrary* library, NSString* name, MTLFunctionType type, uint32_t shader)
    : m_Library(StrongRef<MTLLibrary>::Retain(library)), m_Name(StrongRef<NSString>::Retain(name)), m_Type(type),
      m_Shader(shader)
{
}

const MetalShaderHeader& MTLFunction::Header() const
{
    return m_Library->Header();
}

MTLLibrary::MTLLibrary(MTLDevice* device, MetalShaderHeader header, dynamic_array<uint32_t> shaders, bool fastMath)
    : m_Device(StrongRef<MTLDevice>::Retain(device)), m_Header(std::move(header)), m_Shaders(std::move(shaders)),
      m_FastMath(fastMath)
{
}

MTLLibrary::~MTLLibrary()
{
    // Kernels left a 0 here. DeleteShaderName may be called from any thread, as it queues the name
    // when no context of the device is current.
    for (uint32_t shader : m_Shaders)
        if (shader != 0)
            m_Device->DeleteShaderName(shader);
}

StrongRef<MTLFunction> MTLLibrary::newFunctionWithName(NSString* name)
{
    if (name == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_Header.entries.size(); ++i)
        if (m_Header.entries[i].name == name->UTF8String())
            return StrongRef<MTLFunction>::Adopt(
                detail::NewObject<MTLFunction>(this, name, m_Header.entries[i].type, m_Shaders[i]));
    return nullptr;
}

StrongRef<MTLLibrary> NewMetalLibrary(MTLDevice* device, NSString* source, const MTLCompileOptions* options,
                                      StrongRef<NSError>* error)
{
    // Each failure goes through here, so the caller gets nil and, if it passed error, the reason.
    auto fail = [error](const char* description, const char* reason)
    {
        if (error != nullptr)
            *error = NSError::allocInit(kMetalLibraryErrorCompileFailure, description, reason);
        return StrongRef<MTLLibrary>();
    };
    if (device == nullptr || source == nullptr)
        return fail("Compilation failed", "no source");
    const char* text = source->UTF8String();
    const size_t length = size_t(source->lengthOfBytes());
    MetalShaderHeader header;
    core::string problem;
    if (!ParseMetalShaderHeader(text, length, header, problem))
        return fail("Compilation failed", problem.c_str());
    // Comes after the parse, so a faulty header is reported without touching GL.
    if (!device->MakeContextCurrent())
        return fail("Compilation failed", "no OpenGL ES context");

    dynamic_array<uint32_t> shaders(kMemGfxDevice);
    core::string warnings;
    core::string kernelBody;
    for (const MetalShaderEntry& entry : header.entries)
    {
        // A kernel is compiled here at one thread a group for its errors;
        // its pipeline compiles it again for each threadgroup size.
        core::string log;
        GLuint shader = CompileMetalEntry(entry, text + header.bodyOffset, length - header.bodyOffset,
                                          header.bodyLine, MTLSize{1, 1, 1}, log);
        if (shader == 0)
        {
            // Direct deletion is fine, as the context was made current above. GL ignores the 0
            // that stands for a kernel.
            for (uint32_t made : shaders)
                glDeleteShader(made);
            const core::string reason = entry.name + ": " + log;
            return fail("Compilation failed", reason.c_str());
        }
        if (!log.empty())
            warnings += (warnings.empty() ? "" : "\n") + entry.name + ": " + log;
        if (entry.type == MTLFunctionTypeKernel)
        {
            // The shader served only to find errors. The 0 is still pushed below, because
            // newFunctionWithName uses an entry's index for m_Shaders as well.
            glDeleteShader(shader);
            shader = 0;
            // Copied, since the source string may be gone when a pipeline calls CompileKernel.
            // Several kernels share this one body.
            kernelBody.assign(text + header.bodyOffset, length - header.bodyOffset);
        }
        shaders.push_back(shader);
    }
    // A clean compile clears an old error, while warnings set one beside a valid library. Callers
    // must therefore judge success by the returned library, not by error.
    if (error != nullptr)
        *error = warnings.empty() ? StrongRef<NSError>()
                                  : NSError::allocInit(kMetalLibraryErrorCompileWarning,
                                                       "Compilation succeeded with warnings", warnings.c_str());
    const bool fastMath = options != nullptr ? options->fastMathEnabled() : true;
    StrongRef<MTLLibrary> library = StrongRef<MTLLibrary>::Adopt(
        detail::NewObject<MTLLibrary>(device, std::move(header), std::move(shaders), fastMath));
    library->m_KernelBody = std::move(kernelBody);
    return library;
}

uint32_t MTLLibrary::CompileKernel(const MTLFunction& function, const MTLSize& threads, core::string& log) const
{
    // Matches by name among kernel entries only. The caller must have a context of the device
    // current, and it owns the returned shader. For threads of 8, 8, 1 the body is compiled with a
    // local size of 8 by 8 by 1.
    for (const MetalShaderEntry& entry : m_Header.entries)
        if (entry.type == MTLFunctionTypeKernel && function.name() != nullptr &&
            entry.name == function.name()->UTF8String())
            return CompileMetalEntry(entry, m_KernelBody.c_str(), m_KernelBody.size(), m_Header.bodyLine, threads,
                                     log);
    log = "not a kernel of the library";
    return 0;
}
} // namespace metal
