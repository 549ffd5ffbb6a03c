#include "tools/DataBuilder/MetalProgramWriter.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace
{
// The values index kMetalWriterEntries and kMetalWriterSuffixes, so those arrays must keep this
// order.
enum MetalWriterStage
{
    kMetalWriterVertex,
    kMetalWriterFragment,
};

// What a constant of a program may be: float and int scalars and vectors,
// and 4 x 4 float matrices.
struct MetalWriterType
{
    const char* name;
    int32_t valueType; // 0 float, 1 int
    int columns;       // 1 for scalars and vectors
    // A vector counts as one column: vec3 has 1 column and 3 rows, and takes 4 * 3 * 1 = 12 bytes.
    int rows;
};
// A constant whose type is not in this table makes the whole stage fail. A new entry must also
// suit MetalWriterLayout, which picks the alignment from the row count.
const MetalWriterType kMetalWriterTypes[] = {
    {"float", 0, 1, 1}, {"vec2", 0, 1, 2},  {"vec3", 0, 1, 3},  {"vec4", 0, 1, 4},  {"int", 1, 1, 1},
    {"ivec2", 1, 1, 2}, {"ivec3", 1, 1, 3}, {"ivec4", 1, 1, 4}, {"mat4", 0, 4, 4},
};

struct MetalWriterSampler
{
    const char* name;
    int32_t dimension;
};
// A uniform whose type is not listed here is read as a constant instead, and refused there if that
// table lacks it too. Shadow samplers share the dimension of their plain kind.
const MetalWriterSampler kMetalWriterSamplers[] = {
    {"sampler2D", kTexDim2D},           {"sampler2DShadow", kTexDim2D}, {"sampler3D", kTexDim3D},
    {"samplerCube", kTexDimCUBE},       {"samplerCubeShadow", kTexDimCUBE}, {"sampler2DArray", kTexDim2DArray},
    {"sampler2DArrayShadow", kTexDim2DArray},
};

const char* const kMetalWriterEntries[2] = {"corvaVertexMain", "corvaFragmentMain"};
// The two stages can keep different plain uniforms, so their blocks can differ in members and
// offsets, and GL does not link two differing blocks of one name.
const char* const kMetalWriterSuffixes[2] = {"_mtlv", "_mtlf"};
const char* const kMetalWriterGlobals = "Globals";
// This name, with the stage's suffix, is the one in the written text; the sub-program's parameters
// use kMetalWriterGlobals.
const char* const kMetalWriterGlobalsBlock = "CorvaGlobals";
// A block with more members is still written, but its header line then leaves out the member
// offsets.
constexpr size_t kMetalWriterMaxMembers = 64;
// In bytes, compared after the size is rounded up to 16; a block of exactly this size passes.
constexpr uint32_t kMetalWriterMaxBufferSize = 0x10000;

struct MetalWriterMember
{
    std::string precision;
    std::string typeName;
    // Points into kMetalWriterTypes, so copies of a member stay valid. MetalWriterLayout
    // dereferences it unchecked and relies on MetalWriterMemberOf having succeeded.
    const MetalWriterType* type = nullptr;
    std::string name;
    int arraySize = 0; // 0: not an array
    // In bytes from the start of the block, set by MetalWriterLayout.
    uint32_t offset = 0;
};

struct MetalWriterBlock
{
    std::string name;
    std::vector<MetalWriterMember> members;
    uint32_t size = 0;
};

struct MetalWriterTexture
{
    std::string name;
    int32_t dimension = kTexDim2D;
};

// A line without its comment, trimmed.
std::string MetalWriterCode(const std::string& line)
{
    // Without a comment find gives npos, and substr then takes the whole line.
    std::string code = line.substr(0, line.find("//"));
    // Lines are split at the newline alone, so text with CRLF ends brings a carriage return here.
    const size_t first = code.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = code.find_last_not_of(" \t\r");
    return code.substr(first, last - first + 1);
}

bool MetalWriterIsWordChar(char c)
{
    // The cast is needed because isalnum is undefined for a negative char, which a byte above 127
    // can be.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The words and punctuation of a line of code.
std::vector<std::string> MetalWriterTokens(const std::string& code)
{
    // No token is ever empty, so callers may look at its first character. As an example, uniform
    // vec4 _Lights[4]; gives the seven tokens uniform, vec4, _Lights, [, 4, ] and ;.
    std::vector<std::string> tokens;
    for (size_t at = 0; at < code.size();)
    {
        if (std::isspace(static_cast<unsigned char>(code[at])) != 0)
        {
            ++at;
            continue;
        }
        // Punctuation is one character a token, apart from || and &&, so == comes out as two
        // tokens and 1.5 as three.
        size_t end = at + 1;
        if (MetalWriterIsWordChar(code[at]))
            while (end < code.size() && MetalWriterIsWordChar(code[end]))
                ++end;
        else if (end < code.size() && (code.compare(at, 2, "||") == 0 || code.compare(at, 2, "&&") == 0))
            ++end;
        tokens.push_back(code.substr(at, end - at));
        at = end;
    }
    return tokens;
}

bool MetalWriterIsPrecision(const std::string& word)
{
    return word == "highp" || word == "mediump" || word == "lowp";
}

// The conditionals of a text, read with a set of defined names.
class MetalWriterConditions
{
public:
    explicit MetalWriterConditions(std::set<std::string> defined) : m_Defined(std::move(defined)) {}

    // Reads a directive line; false for one it cannot read.
    bool Directive(const std::vector<std::string>& tokens, std::string& error)
    {
        // The first token is the # itself, so the directive's name is the second. A lone # gives
        // an empty name and is accepted without effect.
        const std::string& name = tokens.size() > 1 ? tokens[1] : std::string();
        if (name == "ifdef" || name == "ifndef")
        {
            if (tokens.size() != 3)
                return Fail(error, "#" + name + " takes one name");
            const bool defined = m_Defined.count(tokens[2]) != 0;
            Push(name == "ifdef" ? defined : !defined);
            return true;
        }
        if (name == "if" || name == "elif")
        {
            bool value = false;
            // The test is parsed in inactive branches too, so a form it cannot read fails the
            // stage even there.
            if (!Expression(tokens, 2, value))
                return Fail(error, "#" + name + " is not a test of defined names joined by || or &&");
            if (name == "if")
            {
                Push(value);
                return true;
            }
            if (m_Stack.empty())
                return Fail(error, "#elif without #if");
            Level& level = m_Stack.back();
            // With A undefined and B defined, #if defined(A) leaves taken false, #elif defined(B)
            // becomes active and sets taken, and a following #else stays inactive.
            level.active = level.outer && !level.taken && value;
            level.taken = level.taken || level.active;
            return true;
        }
        if (name == "else")
        {
            if (m_Stack.empty())
                return Fail(error, "#else without #if");
            Level& level = m_Stack.back();
            level.active = level.outer && !level.taken;
            // Closes the chain: no later branch of this level can become active.
            level.taken = true;
            return true;
        }
        if (name == "endif")
        {
            if (m_Stack.empty())
                return Fail(error, "#endif without #if");
            m_Stack.pop_back();
            return true;
        }
        // Only the name is kept, not the value, as the tests ask just whether a name is defined.
        // Directives with no case here, such as #extension, are accepted and ignored.
        if (Active() && name == "define" && tokens.size() > 2)
            m_Defined.insert(tokens[2]);
        if (Active() && name == "undef" && tokens.size() > 2)
            m_Defined.erase(tokens[2]);
        return true;
    }

    // Looking at the innermost level is enough, because its active already takes in the levels
    // around it.
    bool Active() const { return m_Stack.empty() || m_Stack.back().active; }
    bool Closed() const { return m_Stack.empty(); }

private:
    struct Level
    {
        // Whether the code around the whole #if chain is active; fixed when the level is pushed.
        bool outer;
        bool active;
        // Whether a branch of the chain has been chosen already, which keeps the later ones off.
        bool taken;
    };

    void Push(bool value)
    {
        // Must be read before the push, while the enclosing level is still the last one.
        const bool outer = Active();
        // taken gets the test's value without outer; in inactive surroundings outer alone keeps
        // each branch off.
        m_Stack.push_back(Level{outer, outer && value, value});
    }

    // [!]defined(NAME) or [!]defined NAME, joined by || and &&.
    bool Expression(const std::vector<std::string>& tokens, size_t at, bool& value) const
    {
        // all is the && group being read, any the result of the groups closed by ||, so && binds
        // tighter. With only A defined, defined(A) && defined(B) || !defined(C) closes its first
        // group as false, finds the second true, and gives true.
        bool any = false;
        bool all = true;
        bool expectTerm = true;
        while (at < tokens.size())
        {
            if (!expectTerm)
            {
                if (tokens[at] == "||")
                {
                    any = any || all;
                    all = true;
                }
                else if (tokens[at] != "&&")
                    return false;
                ++at;
                expectTerm = true;
                continue;
            }
            bool negate = false;
            if (tokens[at] == "!")
            {
                negate = true;
                ++at;
            }
            if (at >= tokens.size() || tokens[at] != "defined")
                return false;
            ++at;
            std::string name;
            // The bracketed form takes three tokens, so all of them must be there before the name
            // is read.
            if (at + 2 < tokens.size() + 0 && tokens[at] == "(" && tokens[at + 2] == ")")
            {
                name = tokens[at + 1];
                at += 3;
            }
            else if (at < tokens.size() && MetalWriterIsWordChar(tokens[at][0]))
                name = tokens[at++];
            else
                return false;
            all = all && ((m_Defined.count(name) != 0) != negate);
            expectTerm = false;
        }
        // Still waiting for a term means the test was empty or ended in || or &&.
        if (expectTerm)
            return false;
        value = any || all;
        return true;
    }

    static bool Fail(std::string& error, const std::string& message)
    {
        error = message;
        return false;
    }

    std::set<std::string> m_Defined;
    std::vector<Level> m_Stack;
};

// One stage's view of the text: its declarations and the names its code uses.
struct MetalWriterStageView
{
    MetalWriterBlock globals;
    std::vector<MetalWriterBlock> blocks;
    std::vector<MetalWriterTexture> textures;
    // Taken from active lines other than directives and uniform declarations, so declaring a
    // uniform does not count as using it.
    std::set<std::string> used;
};

// Gives each member its std140 offset and the block its size. For a mat4, a vec3 and a float the
// offsets are 0, 64 and 76 and the size is 80: the float fits right behind the 12 bytes of the
// vec3.
bool MetalWriterLayout(MetalWriterBlock& block, std::string& error)
{
    uint32_t offset = 0;
    for (MetalWriterMember& member : block.members)
    {
        const MetalWriterType& type = *member.type;
        // std140: arrays and matrices step 16 bytes an element or column;
        // the engine writes arrays and matrices tightly, so only the ones of
        // four-component elements keep the two layouts the same.
        if ((member.arraySize > 0 || type.columns > 1) && type.rows != 4)
        {
            error = "uniform " + member.name + ": an array or matrix of " + member.typeName +
                    " does not keep its layout in a Metal constant buffer";
            return false;
        }
        // A vec3 aligns to 16 like a vec4 but takes only 12 bytes. A vec2 behind a float is moved
        // from offset 4 to 8.
        uint32_t alignment = type.rows == 1 ? 4 : type.rows == 2 ? 8 : 16;
        uint32_t size = 4u * uint32_t(type.rows) * uint32_t(type.columns);
        if (member.arraySize > 0)
        {
            // Arrays that get this far have elements of four rows, whose size is already a
            // multiple of 16, so the plain product needs no padding: vec4[3] takes 48 bytes.
            alignment = 16;
            size *= uint32_t(member.arraySize);
        }
        offset = (offset + alignment - 1) / alignment * alignment;
        member.offset = offset;
        offset += size;
    }
    block.size = (offset + 15) / 16 * 16;
    if (block.size > kMetalWriterMaxBufferSize)
    {
        error = "uniform block " + block.name + " is larger than a Metal constant buffer";
        return false;
    }
    return true;
}

// "[precision] type name[N];" as a member; false when it is not one of the
// constant types.
bool MetalWriterMemberOf(const std::vector<std::string>& tokens, size_t at, MetalWriterMember& member,
                         std::string& error)
{
    // Callers pass at as 0 for a block member and as 1, past the uniform keyword, for a plain
    // uniform.
    if (at < tokens.size() && MetalWriterIsPrecision(tokens[at]))
        member.precision = tokens[at++];
    if (at + 1 >= tokens.size())
        return (error = "a uniform declaration it cannot read", false);
    member.typeName = tokens[at++];
    member.name = tokens[at++];
    for (const MetalWriterType& type : kMetalWriterTypes)
        if (member.typeName == type.name)
            member.type = &type;
    if (member.type == nullptr)
        return (error = "uniform " + member.name + " is of type " + member.typeName +
                        ", which Metal programs are not written with",
                false);
    if (at + 2 < tokens.size() && tokens[at] == "[" && tokens[at + 2] == "]")
    {
        // atoi gives 0 for a size that is not a number, such as a macro's name, so that is refused
        // just like a written 0.
        member.arraySize = std::atoi(tokens[at + 1].c_str());
        if (member.arraySize <= 0)
            return (error = "uniform " + member.name + " has an array size it cannot read", false);
        at += 3;
    }
    // Only the closing ; may be left, which refuses a second name after a comma and a second array
    // dimension.
    if (at + 1 != tokens.size() || tokens[at] != ";")
        return (error = "uniform " + member.name + ": one declaration a line is read", false);
    return true;
}

// Reads the stage's view of the lines; blank marks the declaration lines
// the stage's text replaces.
bool MetalWriterReadStage(const std::vector<std::string>& lines, std::set<std::string> defined,
                          MetalWriterStageView& view, std::vector<bool>& blank, std::string& error)
{
    MetalWriterConditions conditions(std::move(defined));
    view.globals.name = kMetalWriterGlobals;
    // Where an inactive block's members go: read for the syntax only.
    MetalWriterBlock inactiveBlock;
    // Points at the last entry of view.blocks or at inactiveBlock. It stays valid because no block
    // is added to the view while one is open.
    MetalWriterBlock* openBlock = nullptr;
    bool expectBrace = false;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string code = MetalWriterCode(lines[i]);
        const std::vector<std::string> tokens = MetalWriterTokens(code);
        const std::string where = "line " + std::to_string(i + 2) + ": ";
        // Directives come before the check for an open block, so conditionals inside a block
        // choose its members. Their lines are not marked blank, which keeps each #if and #endif
        // paired in the written text.
        if (!tokens.empty() && tokens[0] == "#")
        {
            if (!conditions.Directive(tokens, error))
                return (error = where + error, false);
            continue;
        }
        const bool active = conditions.Active();
        if (openBlock != nullptr || expectBrace)
        {
            blank[i] = true;
            if (expectBrace)
            {
                if (tokens.size() != 1 || tokens[0] != "{")
                    return (error = where + "a uniform block's { is read on the line after its name", false);
                expectBrace = false;
                continue;
            }
            if (!tokens.empty() && tokens[0] == "}")
            {
                if (tokens.size() != 2 || tokens[1] != ";")
                    return (error = where + "a uniform block with an instance name is not read", false);
                openBlock = nullptr;
                continue;
            }
            if (tokens.empty())
                continue;
            MetalWriterMember member;
            if (!MetalWriterMemberOf(tokens, 0, member, error))
                return (error = where + error, false);
            // A member in an inactive branch is still parsed, and can still fail, but is not
            // added.
            if (active)
                openBlock->members.push_back(member);
            continue;
        }
        if (tokens.size() >= 5 && tokens[0] == "layout" && tokens[4] == "uniform")
        {
            // layout(std140) uniform Name is exactly six tokens, so a { on the same line is
            // refused here.
            if (tokens.size() != 6 || tokens[2] != "std140")
                return (error = where + "only std140 uniform blocks are read", false);
            blank[i] = true;
            MetalWriterBlock& block = view.blocks.emplace_back();
            block.name = tokens[5];
            openBlock = &block;
            expectBrace = true;
            if (!active)
            {
                // An inactive block is still followed to its closing brace; otherwise its member
                // lines would be taken for ordinary code and left in the text.
                view.blocks.pop_back();
                inactiveBlock = MetalWriterBlock();
                openBlock = &inactiveBlock;
            }
            continue;
        }
        if (!tokens.empty() && tokens[0] == "uniform")
        {
            size_t at = 1;
            if (at < tokens.size() && MetalWriterIsPrecision(tokens[at]))
                ++at;
            const MetalWriterSampler* sampler = nullptr;
            for (const MetalWriterSampler& candidate : kMetalWriterSamplers)
                if (at < tokens.size() && tokens[at] == candidate.name)
                    sampler = &candidate;
            if (sampler != nullptr)
            {
                if (at + 2 >= tokens.size() || tokens[at + 2] != ";")
                    return (error = where + "one sampler a line is read", false);
                const std::string& name = tokens[at + 1];
                const bool listed =
                    std::any_of(view.textures.begin(), view.textures.end(),
                                [&name](const MetalWriterTexture& texture) { return texture.name == name; });
                // A name declared twice in active code takes one index. The line is not marked
                // blank, because samplers keep their own declaration in the written text.
                if (active && !listed)
                    view.textures.push_back(MetalWriterTexture{name, sampler->dimension});
                continue;
            }
            MetalWriterMember member;
            // Starts again at 1, not at the token after the precision, so that the member keeps
            // its precision.
            if (!MetalWriterMemberOf(tokens, 1, member, error))
                return (error = where + error, false);
            blank[i] = true;
            if (active)
                view.globals.members.push_back(member);
            continue;
        }
        // Each word counts as a use, whatever its role: a local variable that shares a uniform's
        // name keeps that uniform.
        if (active)
            for (const std::string& token : tokens)
                if (MetalWriterIsWordChar(token[0]))
                    view.used.insert(token);
    }
    if (openBlock != nullptr || expectBrace)
        return (error = "a uniform block is not closed", false);
    if (!conditions.Closed())
        return (error = "an #if is not closed", false);
    return true;
}

// Only what the stage's code reads stays.
void MetalWriterKeepUsed(MetalWriterStageView& view)
{
    auto unused = [&view](const std::string& name) { return view.used.count(name) == 0; };
    auto& globals = view.globals.members;
    // Plain uniforms can go one by one, as nothing has fixed their offsets yet.
    globals.erase(std::remove_if(globals.begin(), globals.end(),
                                 [&](const MetalWriterMember& member) { return unused(member.name); }),
                  globals.end());
    // A block goes only when none of its members is used. If one is, they all stay, since dropping
    // a member could shift the offsets of those behind it.
    view.blocks.erase(std::remove_if(view.blocks.begin(), view.blocks.end(),
                                     [&](const MetalWriterBlock& block)
                                     {
                                         return std::all_of(block.members.begin(), block.members.end(),
                                                            [&](const MetalWriterMember& member)
                                                            { return unused(member.name); });
                                     }),
                      view.blocks.end());
    view.textures.erase(std::remove_if(view.textures.begin(), view.textures.end(),
                                       [&](const MetalWriterTexture& texture) { return unused(texture.name); }),
                        view.textures.end());
}

// Records the block under its plain name, without the stage's suffix. Each member's index is its
// byte offset, and matrices and vectors go to separate lists; index is the buffer's own binding.
void MetalWriterAddBuffer(SerializedSubProgram& program, const MetalWriterBlock& block, int32_t index)
{
    SerializedSubProgram::ConstantBuffer& buffer = program.m_ConstantBuffers.emplace_back();
    buffer.m_Name = block.name.c_str();
    buffer.m_Size = int32_t(block.size);
    for (const MetalWriterMember& member : block.members)
    {
        if (member.type->columns > 1)
        {
            SerializedSubProgram::MatrixParameter& matrix = buffer.m_MatrixParams.emplace_back();
            matrix.m_Name = member.name.c_str();
            matrix.m_Index = int32_t(member.offset);
            matrix.m_ArraySize = member.arraySize;
            matrix.m_Type = member.type->valueType;
            matrix.m_RowCount = int8_t(member.type->rows);
            continue;
        }
        SerializedSubProgram::VectorParameter& vector = buffer.m_VectorParams.emplace_back();
        vector.m_Name = member.name.c_str();
        vector.m_Index = int32_t(member.offset);
        vector.m_ArraySize = member.arraySize;
        vector.m_Type = member.type->valueType;
        vector.m_Dim = int8_t(member.type->rows);
    }
    SerializedSubProgram::BufferBinding& binding = program.m_ConstantBufferBindings.emplace_back();
    binding.m_Name = block.name.c_str();
    binding.m_Index = index;
}

void MetalWriterHeaderBuffer(std::ostringstream& out, const std::string& glName, int index,
                             const MetalWriterBlock& block)
{
    out << "#pragma metal buffer " << glName << ' ' << index << ' ' << block.size;
    if (block.members.size() <= kMetalWriterMaxMembers)
        for (const MetalWriterMember& member : block.members)
            out << ' ' << member.name << '=' << member.offset;
    out << '\n';
}

void MetalWriterDeclareBlock(std::ostringstream& out, const std::string& glName, const MetalWriterBlock& block,
                             const char* suffix)
{
    // The defines stand above the block, so they rename the members in its declaration as well as
    // in the text below: _Tint becomes _Tint_mtlv in both places.
    for (const MetalWriterMember& member : block.members)
        out << "#define " << member.name << ' ' << member.name << suffix << '\n';
    out << "layout(std140) uniform " << glName << "\n{\n";
    for (const MetalWriterMember& member : block.members)
    {
        // Each member gets an explicit precision because the block stands above any precision
        // statement of the text, and GLSL ES gives fragment shaders no default for float.
        out << "    " << (member.precision.empty() ? "highp" : member.precision) << ' ' << member.typeName << ' '
            << member.name;
        if (member.arraySize > 0)
            out << '[' << member.arraySize << ']';
        out << ";\n";
    }
    out << "};\n";
}

bool MetalWriterMakeStage(MetalWriterStage stage, const SerializedSubProgram& variant,
                          const std::vector<std::string>& lines, const std::set<std::string>& defined,
                          SerializedSubProgram& program, std::string& error)
{
    // A copy, so that one stage's name is not defined while the other stage is read.
    std::set<std::string> stageDefined = defined;
    stageDefined.insert(stage == kMetalWriterVertex ? "VERTEX" : "FRAGMENT");
    MetalWriterStageView view;
    std::vector<bool> blank(lines.size(), false);
    if (!MetalWriterReadStage(lines, stageDefined, view, blank, error))
        return false;
    MetalWriterKeepUsed(view);
    if (!MetalWriterLayout(view.globals, error))
        return false;
    for (MetalWriterBlock& block : view.blocks)
        if (!MetalWriterLayout(block, error))
            return false;

    const char* suffix = kMetalWriterSuffixes[stage];
    const std::string globalsName = std::string(kMetalWriterGlobalsBlock) + suffix;
    std::ostringstream text;
    text << "#pragma metal entry " << kMetalWriterEntries[stage] << (stage == kMetalWriterVertex ? " vertex\n"
                                                                                                   : " fragment\n");
    // Counts only the buffers that are there: when no plain uniform is left, the first block gets
    // index 0.
    int index = 0;
    if (!view.globals.members.empty())
        MetalWriterHeaderBuffer(text, globalsName, index++, view.globals);
    for (const MetalWriterBlock& block : view.blocks)
        MetalWriterHeaderBuffer(text, block.name + suffix, index++, block);
    // Texture and sampler share one index, so the second texture's line ends in 1 1.
    for (size_t i = 0; i < view.textures.size(); ++i)
        text << "#pragma metal texture " << view.textures[i].name << ' ' << i << ' ' << i << '\n';
    // Lists only the channels the variant binds. Each input name whose source matches gets a line
    // of its own, so several names can share one location.
    if (stage == kMetalWriterVertex)
        for (const ShaderBindChannel& channel : variant.m_Channels.m_Channels)
            for (size_t i = 0; i < kBuiltinVertexInputCount; ++i)
                if (kBuiltinVertexInputs[i].source == channel.source)
                    text << "#pragma metal input " << kBuiltinVertexInputs[i].name << ' ' << channel.source << '\n';

    bool hasPrecision = false;
    for (const std::string& line : lines)
        hasPrecision = hasPrecision || line.find("precision highp float") != std::string::npos ||
                       line.find("precision mediump float") != std::string::npos;
    // Covers the text's own float declarations; without a default precision they would not compile
    // in a fragment shader.
    if (!hasPrecision)
        text << "precision highp float;\n";
    // Counted from 0 again for the parameters further down, which must give each buffer the index
    // its header line has.
    index = 0;
    if (!view.globals.members.empty())
        MetalWriterDeclareBlock(text, globalsName, view.globals, suffix);
    for (const MetalWriterBlock& block : view.blocks)
        MetalWriterDeclareBlock(text, block.name + suffix, block, suffix);
    // A replaced line is written as an empty one, so the lines that stay keep their distance from
    // each other.
    for (size_t i = 0; i < lines.size(); ++i)
        text << (blank[i] ? std::string() : lines[i]) << '\n';

    program.m_GpuProgramType =
        stage == kMetalWriterVertex ? kMetalVertexProgramTypeWritten : kMetalFragmentProgramTypeWritten;
    program.m_KeywordSet = variant.m_KeywordSet;
    const std::vector<uint8_t> blob = MakeMetalProgramBlob(kMetalWriterEntries[stage], text.str());
    program.m_Code.assign(blob.data(), blob.data() + blob.size());
    if (!view.globals.members.empty())
        MetalWriterAddBuffer(program, view.globals, index++);
    for (const MetalWriterBlock& block : view.blocks)
        MetalWriterAddBuffer(program, block, index++);
    for (size_t i = 0; i < view.textures.size(); ++i)
    {
        SerializedSubProgram::TextureParameter& texture = program.m_TextureParams.emplace_back();
        texture.m_Name = view.textures[i].name.c_str();
        texture.m_Index = int32_t(i);
        texture.m_SamplerIndex = int32_t(i);
        texture.m_Dim = view.textures[i].dimension;
    }
    if (stage == kMetalWriterVertex)
        program.m_Channels = variant.m_Channels;
    return true;
}
} // namespace

std::vector<uint8_t> MakeMetalProgramBlob(const std::string& entryName, const std::string& source)
{
    // Four bytes for the offset itself, the name and its NUL: corvaVertexMain has 15 characters,
    // so its source starts at 20.
    const uint32_t offset = uint32_t(4 + entryName.size() + 1);
    std::vector<uint8_t> blob;
    // Written lowest byte first whatever the host's byte order: 20 becomes 20, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        blob.push_back(uint8_t(offset >> (8 * i)));
    blob.insert(blob.end(), entryName.begin(), entryName.end());
    blob.push_back(0);
    blob.insert(blob.end(), source.begin(), source.end());
    return blob;
}

// Pass both outputs in empty, since their parameter lists are appended to. When the fragment stage
// fails, vertex has already been filled, so neither is to be used after false.
bool MakeMetalPrograms(const SerializedSubProgram& variant, SerializedSubProgram& vertex,
                       SerializedSubProgram& fragment, std::string& error)
{
    const std::string source(variant.m_Code.begin(), variant.m_Code.end());
    if (source.compare(0, 15, "#version 300 es") != 0)
        return (error = "the program is not GLSL ES 3.00", false);
    // Without the version line: the layer writes its own.
    std::vector<std::string> lines;
    std::istringstream input(source.substr(std::min(source.size(), source.find('\n') + 1)));
    for (std::string line; std::getline(input, line);)
        lines.push_back(line);
    // No names are passed in as defined: besides its own stage name, a stage knows just those the
    // text defines. The fragment stage runs only once the vertex stage has succeeded.
    return MetalWriterMakeStage(kMetalWriterVertex, variant, lines, {}, vertex, error) &&
           MetalWriterMakeStage(kMetalWriterFragment, variant, lines, {}, fragment, error);
}
