/*
 * Turns shader text into new strings or small results; the functions share no mutable state, only
 * the constant attribute name table. SplitGlslStagesGLES cuts one program text into per-stage
 * texts, and the two scans read a vertex text for clip distances and attribute names. Both
 * insertion functions rely on SplitShaderPreambleGLES to find the place where a line may be added
 * without coming before the version directive. ParseUniformNameGLES stands apart: it works on
 * names reflected from a linked program and rewrites name, type and array size together.
 */
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

#include "Runtime/GfxDevice/ShaderSourceUtilities.h"
#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// ScanVertexAttributesGLES answers with indices into this table, so the order of the rows is part
// of its result. Rows with the same channel are alternative spellings of one input. A row missing
// from the initializer would leave a null name for the scan to search for.
const VertexAttributeNameGLES kVertexAttributeNamesGLES[kVertexAttributeNameCountGLES] = {
    {"_glesVertex", 0},         {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},         {"in_NORMAL0", 1},   {"_glesColor", 2},           {"in_COLOR0", 2},
    {"_glesMultiTexCoord0", 3}, {"in_TEXCOORD0", 3}, {"_glesMultiTexCoord1", 4},  {"in_TEXCOORD1", 4},
    {"_glesMultiTexCoord2", 5}, {"in_TEXCOORD2", 5}, {"_glesMultiTexCoord3", 6},  {"in_TEXCOORD3", 6},
    {"_glesTANGENT", 7},        {"in_TANGENT0", 7},
};

namespace
{
bool IsTrimmed(char c)
{
    return c == ' ' || c == '\n' || c == '\t';
}

// Text made only of trimmed characters gives an empty string: begin reaches end, and the second
// loop's test keeps end from passing below it.
core::string Trimmed(const core::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsTrimmed(text[begin]))
        ++begin;
    while (end > begin && IsTrimmed(text[end - 1]))
        --end;
    return core::string(text.data() + begin, end - begin, kMemTempAlloc);
}

core::string Joined(const core::string& a, const core::string& b)
{
    core::string result(kMemTempAlloc);
    result.reserve(a.size() + b.size());
    result.append(a);
    result.append(b);
    return result;
}

bool Contains(const core::string& text, const char* part)
{
    return text.find(part) != core::string::npos;
}
} // namespace

void SplitGlslStagesGLES(const char* text, size_t length, GlslStagesGLES& stages)
{
    // The blob is used by its length: it need not be terminated.
    core::string left(text, length, kMemTempAlloc);
    // Receives what each cut leaves over and is then moved into left, so the next stage is
    // searched in a text without the earlier sections.
    core::string rest(kMemTempAlloc);
    core::string sections[5] = {core::string(kMemTempAlloc), core::string(kMemTempAlloc), core::string(kMemTempAlloc),
                                core::string(kMemTempAlloc), core::string(kMemTempAlloc)};
    // The order fixes the section indices used below: 3 is domain and 4 is hull, the reverse of
    // their order in GlslStagesGLES.
    const char* const names[5] = {"VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL"};
    for (int i = 0; i < 5; ++i)
    {
        sections[i] = ExtractShaderStageBlock(core::string(names[i], kMemTempAlloc), left, &rest);
        left = std::move(rest);
    }
    const core::string& shared = left;
    // A missing geometry, domain or hull section must not take the shared text, or it would become
    // a non-empty stage.
    auto withShared = [&](const core::string& section)
    { return section.size() > 2 ? Trimmed(Joined(shared, section)) : Trimmed(section); };
    // Vertex and fragment take the shared text unconditionally, so with an empty section they
    // still hold the shared text alone.
    stages.vertex = Trimmed(Joined(shared, sections[0]));
    stages.fragment = Trimmed(Joined(shared, sections[1]));
    stages.geometry = withShared(sections[2]);
    stages.domain = withShared(sections[3]);
    stages.hull = withShared(sections[4]);
}

uint32_t ScanClipDistanceMaskGLES(const core::string& vertexText)
{
    static const char kTag[] = "HLSLcc_ClipDistances_";
    constexpr size_t kTagLength = sizeof(kTag) - 1;
    uint32_t mask = 0;
    for (size_t at = vertexText.find(kTag); at != core::string::npos; at = vertexText.find(kTag, at + kTagLength))
    {
        // Digits only, and never past the text (atoi would read to a NUL).
        size_t digit = at + kTagLength;
        // Reading stops once the value reaches 32, so it never exceeds 319 and cannot overflow.
        // "31" sets bit 31, while "310" goes 3, 31, 310 and is ignored rather than taken as 31.
        uint32_t value = 0;
        bool any = false;
        while (digit < vertexText.size() && std::isdigit(static_cast<unsigned char>(vertexText[digit])) && value < 32)
        {
            value = value * 10 + uint32_t(vertexText[digit] - '0');
            any = true;
            ++digit;
        }
        if (any && value < 32)
            mask |= 1u << value;
    }
    return mask;
}

void SplitShaderPreambleGLES(const core::string& text, core::string& preamble, core::string& rest)
{
    const size_t size = text.size();
    const char* s = text.data();
    size_t at = 0;
    auto startsWith = [&](size_t position, const char* part)
    {
        const size_t n = std::strlen(part);
        return position + n <= size && std::memcmp(s + position, part, n) == 0;
    };
    auto skipBlockComment = [&](size_t from)
    {
        const size_t close = text.find("*/", from + 2);
        return close == core::string::npos ? size : close + 2;
    };
    for (;;)
    {
        while (at < size && std::isspace(static_cast<unsigned char>(s[at])))
            ++at;
        if (at >= size)
            break;
        if (s[at] == '#' || startsWith(at, "//"))
        {
            // A block comment opened inside a directive runs past its line.
            const bool directive = s[at] == '#';
            // Stops on the line break without consuming it; the white space loop above takes it on
            // the next round.
            while (at < size && s[at] != '\n' && s[at] != '\r')
            {
                if (directive && startsWith(at, "/*"))
                {
                    at = skipBlockComment(at);
                    break;
                }
                ++at;
            }
            continue;
        }
        if (startsWith(at, "/*"))
        {
            at = skipBlockComment(at);
            continue;
        }
        break;
    }
    // The white space before the first code character stays in the preamble. Neither output may be
    // the input string, because s still points into text while both are assigned.
    preamble.assign(s, at);
    rest.assign(s + at, size - at);
}

// GLSL allows only white space and comments before "#version", so the define goes after the
// preamble: "#version 300 es", the define, then the code.
core::string InsertAdrenoDefineGLES(const core::string& text)
{
    core::string preamble(kMemTempAlloc);
    core::string rest(kMemTempAlloc);
    SplitShaderPreambleGLES(text, preamble, rest);
    preamble.append("#define CORVA_ADRENO_ES3 1\n");
    preamble.append(rest);
    return preamble;
}

core::string RemoveExternalImageExtensionGLES(const core::string& text)
{
    const size_t name = text.find("GL_OES_EGL_image_external");
    if (name == core::string::npos)
        return core::string(text, kMemTempAlloc);
    // The last "#extension" that starts at or before the name.
    size_t line = core::string::npos;
    for (size_t at = text.find("#extension"); at != core::string::npos && at <= name;
         at = text.find("#extension", at + 1))
        line = at;
    if (line == core::string::npos)
        return core::string(text, kMemTempAlloc);
    // The line feed itself is kept, so an empty line remains and later lines keep their numbers.
    // Without a line feed, everything from the directive on is dropped.
    const size_t end = text.find("\n", line);
    core::string result(text.data(), line, kMemTempAlloc);
    if (end != core::string::npos)
        result.append(text.data() + end, text.size() - end);
    return result;
}

core::string InsertFragmentPrecisionGLES(const core::string& text, bool highPrecision)
{
    if (Contains(text, "precision highp float") || Contains(text, "precision mediump float"))
        return core::string(text, kMemTempAlloc);
    // The statement has to follow the "#extension" lines, which GLSL ES wants before other code,
    // and precede the first float declaration, since ES fragment shaders have no default float
    // precision.
    core::string preamble(kMemTempAlloc);
    core::string rest(kMemTempAlloc);
    SplitShaderPreambleGLES(text, preamble, rest);
    preamble.append(highPrecision ? "precision highp float" : "precision mediump float");
    preamble.append(";\n");
    preamble.append(rest);
    return preamble;
}

int ScanVertexAttributesGLES(const core::string& vertexText, int rows[kVertexAttributeNameCountGLES])
{
    int count = 0;
    // Each row is stored at most once, so the count cannot pass the array's size; entries past the
    // count stay untouched. A text with both "_glesVertex" and "in_POSITION0" gives rows 0 and 1,
    // both for channel 0.
    for (int row = 0; row < kVertexAttributeNameCountGLES; ++row)
        if (Contains(vertexText, kVertexAttributeNamesGLES[row].name))
            rows[count++] = row;
    return count;
}

namespace
{
// The GL float matrix type of c columns and r rows (2 to 4 each).
GLenum FloatMatrixType(int columns, int rows)
{
    static const GLenum kTypes[3][3] = {
        {GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4},
        {GL_FLOAT_MAT3x2, GL_FLOAT_MAT3, GL_FLOAT_MAT3x4},
        {GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4},
    };
    // There is no range check here; the caller tests the shape digits with IsMatrixDigit first.
    // Four columns and three rows read [2][1], GL_FLOAT_MAT4x3.
    return kTypes[columns - 2][rows - 2];
}

bool IsMatrixDigit(char c)
{
    return c >= '2' && c <= '4';
}
} // namespace

void ParseUniformNameGLES(const char* name, size_t length, int arraySize, uint32_t type, UniformNameGLES& out)
{
    static const char kMatrixPrefix[] = "hlslcc_mtx";
    constexpr size_t kMatrixPrefixLength = sizeof(kMatrixPrefix) - 1;
    // "hlslcc_mtx" A "x" B.
    constexpr size_t kFlattenedPrefixLength = kMatrixPrefixLength + 3;
    static const char kCompareSamplerPrefix[] = "hlslcc_zcmp";
    constexpr size_t kCompareSamplerPrefixLength = sizeof(kCompareSamplerPrefix) - 1;

    // Every field is set again, so out can be reused between uniforms. The name must not point
    // into out.name, as it is read again below.
    out.name.assign(name, length);
    out.arraySize = arraySize;
    out.type = type;
    out.storedAsVectors = false;
    out.refused = false;

    // A flattened matrix whose shape digits are not 2 to 4 would divide by
    // zero or by a letter: it stays an ordinary uniform.
    if (length >= kFlattenedPrefixLength && std::memcmp(name, kMatrixPrefix, kMatrixPrefixLength) == 0 &&
        IsMatrixDigit(name[kMatrixPrefixLength]) && name[kMatrixPrefixLength + 1] == 'x' &&
        IsMatrixDigit(name[kMatrixPrefixLength + 2]))
    {
        // The first digit is the rows and the second the columns, the opposite of GL's type names.
        // GL reports the array size in column vectors, so "hlslcc_mtx3x4" with size 8 becomes two
        // GL_FLOAT_MAT4x3 matrices.
        const int rows = name[kMatrixPrefixLength] - '0';
        const int columns = name[kMatrixPrefixLength + 2] - '0';
        out.type = FloatMatrixType(columns, rows);
        out.arraySize = arraySize / columns;
        // For a single matrix the index belongs to its column array and goes too:
        // "hlslcc_mtx4x4Foo[0]" with size 4 becomes "Foo" with size 1. With size 12 it stays
        // "Foo[0]" with size 3 and is handled as an array below.
        out.name.assign(name + kFlattenedPrefixLength, length - kFlattenedPrefixLength);
        if (out.name.size() >= 4 && out.arraySize == 1 && out.name[out.name.size() - 3] == '[')
            out.name.resize(out.name.size() - 3);
        out.storedAsVectors = true;
    }

    bool endsWithIndexZero = false;
    if (IsArrayParameterName(out.name.c_str(), int(out.name.size()), out.arraySize, &endsWithIndexZero))
    {
        if (!endsWithIndexZero)
        {
            // The name keeps its full form here, and the caller has to test this flag before using
            // the other fields.
            out.refused = true;
            return;
        }
        out.name.resize(out.name.size() - 3);
    }
    else
    {
        // Zero marks a uniform that is not an array, whatever size was reported, so it differs
        // from an array of one element.
        out.arraySize = 0;
        // The length test keeps the comparison inside the name. "hlslcc_zcmpFoo" is registered as
        // "Foo".
        if (out.name.size() >= kCompareSamplerPrefixLength &&
            std::memcmp(out.name.data(), kCompareSamplerPrefix, kCompareSamplerPrefixLength) == 0)
            out.name.erase(0, kCompareSamplerPrefixLength);
    }
}
