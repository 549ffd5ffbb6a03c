/*
 * Turns line-based shader descriptions and their GLSL ES sources into written shader objects for
 * OpenGL ES and Metal. DescriptionReader fills a SerializedShader statement by statement, and each
 * program line expands into one vertex and fragment pair per keyword variant. WriteParsedShader
 * then moves the programs out of the parsed shader into two parallel record lists, from which
 * ShaderWriter's callback fills the blob entries of each platform. The built-in shaders can be
 * read and written in one go, or read first and written later from the parsed form. Failures come
 * back as false with a message that names the description file.
 */
#include "tools/DataBuilder/BuiltinShaders.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "tools/DataBuilder/MetalProgramWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

// In ascending identifier order, as the resources file keeps its objects.
const BuiltinShaderFile kBuiltinShaderFiles[] = {
    {"BlitCopy.shader", 10},
    {"BlitCopyFromTexArray.shader", 11},
    {"BlitCopyDepth.shader", 16},
    {"Internal-GUITexture.shader", 12},
    {"Internal-GUITextureClip.shader", 13},
    {"Internal-GUITextureClipText.shader", 14},
    {"Internal-ErrorShader.shader", 17},
    {"Internal-DepthNormalsTexture.shader", 21},
    {"Standard.shader", 46},
    {"Internal-StencilWrite.shader", 47},
    {"Internal-ScreenSpaceShadows.shader", 64},
    {"CubeBlend.shader", 40},
    {"CubeCopy.shader", 41},
    {"CubeBlur.shader", 42},
    {"Internal-Halo.shader", 43},
    {"Internal-Flare.shader", 44},
    {"Internal-Clear.shader", 68},
    {"Internal-Colored.shader", 69},
    {"Internal-DeferredShading.shader", 70},
    {"Internal-MotionVectors.shader", 71},
    {"Internal-CombineDepthNormals.shader", 72},
    {"Internal-DeferredReflections.shader", 73},
    {"Internal-PrePassLighting.shader", 74},
    {"Font.shader", 10101},
    {"Sprites-Default.shader", 10753},
};
const size_t kBuiltinShaderFileCount = sizeof(kBuiltinShaderFiles) / sizeof(kBuiltinShaderFiles[0]);

// AddVariant binds an input when a program's text contains its name, so a shader must spell its
// vertex inputs exactly like this to receive them.
const BuiltinVertexInput kBuiltinVertexInputs[] = {
    {0, 0, "in_POSITION0"},
    {1, 2, "in_NORMAL0"},
    {2, 1, "in_COLOR0"},
    {3, 3, "in_TEXCOORD0"},
    {4, 4, "in_TEXCOORD1"},
};
const size_t kBuiltinVertexInputCount = sizeof(kBuiltinVertexInputs) / sizeof(kBuiltinVertexInputs[0]);

namespace
{
// The words of the description language and the engine values they stand for. Word looks them up
// exactly, so only these lower-case spellings are accepted.
const std::map<std::string, int> kBlendFactors = {
    {"zero", kBlendZero},
    {"one", kBlendOne},
    {"dstcolor", kBlendDstColor},
    {"srccolor", kBlendSrcColor},
    {"oneminusdstcolor", kBlendOneMinusDstColor},
    {"srcalpha", kBlendSrcAlpha},
    {"oneminussrccolor", kBlendOneMinusSrcColor},
    {"dstalpha", kBlendDstAlpha},
    {"oneminusdstalpha", kBlendOneMinusDstAlpha},
    {"srcalphasaturate", kBlendSrcAlphaSaturate},
    {"oneminussrcalpha", kBlendOneMinusSrcAlpha},
};
const std::map<std::string, int> kCompareFunctions = {
    {"never", kFuncNever},     {"less", kFuncLess},         {"equal", kFuncEqual},   {"lequal", kFuncLEqual},
    {"greater", kFuncGreater}, {"notequal", kFuncNotEqual}, {"gequal", kFuncGEqual}, {"always", kFuncAlways},
};
const std::map<std::string, int> kCullModes = {{"off", kCullOff}, {"front", kCullFront}, {"back", kCullBack}};
const std::map<std::string, int> kStencilOperations = {
    {"keep", kStencilOpKeep},         {"zero", kStencilOpZero},         {"replace", kStencilOpReplace},
    {"incrsat", kStencilOpIncrSat},   {"decrsat", kStencilOpDecrSat},   {"invert", kStencilOpInvert},
    {"incrwrap", kStencilOpIncrWrap}, {"decrwrap", kStencilOpDecrWrap},
};
const std::map<std::string, bool> kSwitches = {{"on", true}, {"off", false}};
const std::map<std::string, int32_t> kPropertyTypes = {
    {"color", SerializedProperty::kColor},     {"vector", SerializedProperty::kVector},
    {"float", SerializedProperty::kFloat},     {"range", SerializedProperty::kRange},
    {"texture", SerializedProperty::kTexture},
};

// The built-in matrices every program reads, by their parameter names.
const char* const kProgramMatrices[] = {"corva_ObjectToWorld", "corva_MatrixVP"};
// Built-in matrices bound only for the programs that name them.
const char* const kOptionalProgramMatrices[] = {"corva_GUIClipTextureMatrix"};
// Reads one description in a single pass, each statement acting on the newest subshader or pass.
// Textures, defines and keyword lines pile up for the current pass and are used when a program
// line comes, so they must stand before it; so must the properties the program reads. The folder
// and file names are held by reference and have to outlive the reader.
class DescriptionReader
{
public:
    DescriptionReader(const std::string& folder, const std::string& file, SerializedShader& out)
        : m_Folder(folder), m_File(file), m_Out(out)
    {
    }

    bool Read(std::string& error)
    {
        std::ifstream input(m_Folder + "/" + m_File);
        if (!input)
            return Fail(error, "cannot be read");
        std::string line;
        while (std::getline(input, line))
        {
            // Counted before blank and comment lines are skipped, so that messages give the line
            // as an editor shows it.
            ++m_Line;
            // The comment sign works anywhere in the line, so no name or value can contain it.
            const size_t comment = line.find('#');
            if (comment != std::string::npos)
                line.erase(comment);
            std::istringstream words(line);
            std::string keyword;
            if (!(words >> keyword))
                continue;
            if (!Statement(keyword, words, error))
                return false;
        }
        if (m_Out.m_Name.empty())
            return Fail(error, "names no shader");
        return true;
    }

private:
    // Returns false every time, so a caller can report and leave in one statement. The message
    // reads like "Font.shader:12: ..."; the number is left out when no line has been read yet.
    bool Fail(std::string& error, const std::string& what) const
    {
        error = m_File + (m_Line > 0 ? ":" + std::to_string(m_Line) : std::string()) + ": " + what;
        return false;
    }

    // Takes one word and translates it through the table; value is left as it was when the word is
    // missing or unknown.
    template <class T>
    bool Word(std::istringstream& words, const std::map<std::string, T>& table, T& value, std::string& error) const
    {
        std::string word;
        if (!(words >> word))
            return Fail(error, "a value is missing");
        const auto found = table.find(word);
        if (found == table.end())
            return Fail(error, "\"" + word + "\" is not a value here");
        value = found->second;
        return true;
    }

    // The rest of the line with its inner spaces kept, so shader and pass names may contain them.
    // The carriage return of a Windows line ending is trimmed as well. Empty when nothing follows
    // the keyword.
    static std::string Rest(std::istringstream& words)
    {
        std::string rest;
        std::getline(words >> std::ws, rest);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
            rest.pop_back();
        return rest;
    }

    // The last pass of the last subshader. After a new subshader statement there is none until its
    // own first pass. The pointer holds only until another pass is added, which may move the
    // passes.
    SerializedPass* CurrentPass(std::string& error) const
    {
        if (m_Out.m_SubShaders.empty() || m_Out.m_SubShaders.back().m_Passes.empty())
        {
            Fail(error, "a pass statement is needed first");
            return nullptr;
        }
        return &m_Out.m_SubShaders.back().m_Passes.back();
    }

    // Handles the statements that need no pass and gives every other keyword to PassStatement,
    // which also reports the unknown ones.
    bool Statement(const std::string& keyword, std::istringstream& words, std::string& error)
    {
        if (keyword == "shader")
            m_Out.m_Name = Rest(words).c_str();
        else if (keyword == "fallback")
            m_Out.m_FallbackName = Rest(words).c_str();
        else if (keyword == "property")
            return Property(words, error);
        else if (keyword == "subshader")
            m_Out.m_SubShaders.emplace_back();
        else if (keyword == "pass")
        {
            if (m_Out.m_SubShaders.empty())
                return Fail(error, "a subshader statement is needed first");
            m_Out.m_SubShaders.back().m_Passes.emplace_back();
            // What was gathered for the previous pass does not carry over: each pass lists its own
            // textures, defines and keywords.
            m_Textures.clear();
            m_Defines.clear();
            m_KeywordChoices.clear();
        }
        else if (keyword == "tag")
        {
            std::string name;
            if (!(words >> name))
                return Fail(error, "a tag needs a name and a value");
            const std::string value = Rest(words);
            if (value.empty())
                return Fail(error, "a tag needs a name and a value");
            if (m_Out.m_SubShaders.empty())
                return Fail(error, "a subshader statement is needed first");
            // A tag belongs to the subshader until that subshader has a pass, and to its newest
            // pass afterwards, so subshader tags have to be written before the first pass
            // statement.
            SerializedSubShader& subShader = m_Out.m_SubShaders.back();
            SerializedTagMap& tags =
                subShader.m_Passes.empty() ? subShader.m_Tags : subShader.m_Passes.back().m_State.m_Tags;
            tags.tags[RegisterShaderTag(name.c_str())] = RegisterShaderTag(value.c_str());
        }
        else if (keyword == "lod")
        {
            if (m_Out.m_SubShaders.empty() || !(words >> m_Out.m_SubShaders.back().m_LOD))
                return Fail(error, "lod needs a subshader and a number");
        }
        else
            return PassStatement(keyword, words, error);
        return true;
    }

    // One property per line: name, type, then the default. "property _Tint color 1 1 1 0.5" fills
    // four default values, a float or range property fills one, and a texture takes a default name
    // and a dimension number instead.
    bool Property(std::istringstream& words, std::string& error)
    {
        SerializedProperty property;
        std::string name;
        // The message set by Word is replaced by this more general one.
        if (!(words >> name) || !Word(words, kPropertyTypes, property.m_Type, error))
            return Fail(error, "a property needs a name and a type");
        property.m_Name = name.c_str();
        property.m_Description = name.c_str();
        if (property.m_Type == SerializedProperty::kTexture)
        {
            std::string texture;
            if (!(words >> texture >> property.m_DefTexture.m_TexDim))
                return Fail(error, "a texture property needs a default texture and a dimension");
            property.m_DefTexture.m_DefaultName = texture.c_str();
        }
        else
        {
            const int count =
                property.m_Type == SerializedProperty::kColor || property.m_Type == SerializedProperty::kVector ? 4 : 1;
            for (int i = 0; i < count; ++i)
                if (!(words >> property.m_DefValue[i]))
                    return Fail(error, "the property's default is missing");
        }
        // Added only when complete. AddVariant searches this list, so a property declared after a
        // program line gets no parameter in that program.
        m_Out.m_PropInfo.m_Props.push_back(property);
        return true;
    }

    // Sets render state on the current pass, or gathers input for its next program line. State
    // that no statement mentions keeps the default of SerializedShaderState.
    bool PassStatement(const std::string& keyword, std::istringstream& words, std::string& error)
    {
        SerializedPass* pass = CurrentPass(error);
        if (pass == nullptr)
            return false;
        SerializedShaderState& state = pass->m_State;
        int value = 0;
        bool on = false;
        if (keyword == "name")
            state.m_Name = Rest(words).c_str();
        else if (keyword == "cull")
        {
            if (!Word(words, kCullModes, value, error))
                return false;
            // State values are kept as floats, so the enum value is converted here and in the
            // branches below.
            state.culling.val = float(value);
        }
        else if (keyword == "ztest")
        {
            if (!Word(words, kCompareFunctions, value, error))
                return false;
            state.zTest.val = float(value);
        }
        else if (keyword == "zwrite")
        {
            if (!Word(words, kSwitches, on, error))
                return false;
            state.zWrite.val = on ? 1.0f : 0.0f;
        }
        else if (keyword == "lighting")
        {
            if (!Word(words, kSwitches, on, error))
                return false;
            state.lighting = on;
        }
        else if (keyword == "blend")
        {
            int source = 0, destination = 0;
            if (!Word(words, kBlendFactors, source, error) || !Word(words, kBlendFactors, destination, error))
                return false;
            // One pair of factors serves both colour and alpha, and only the first render target
            // is set.
            state.rtBlend[0].srcBlend.val = state.rtBlend[0].srcBlendAlpha.val = float(source);
            state.rtBlend[0].destBlend.val = state.rtBlend[0].destBlendAlpha.val = float(destination);
        }
        else if (keyword == "colormask")
        {
            // A mask of four bits, one per colour channel: 15 writes all of them and 0 writes
            // none.
            if (!(words >> value) || value < 0 || value > 15)
                return Fail(error, "colormask needs a number from 0 to 15");
            state.rtBlend[0].colMask.val = float(value);
        }
        else if (keyword == "stencil")
        {
            int compare = 0, operation = 0;
            if (!(words >> value) || !Word(words, kCompareFunctions, compare, error) ||
                !Word(words, kStencilOperations, operation, error))
                return Fail(error, "stencil needs a reference, a compare function and an operation");
            state.stencilRef.val = float(value);
            // The same test is applied to both faces. The operation is the one for a passing test;
            // the fail operations are not touched.
            for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
            {
                op->comp.val = float(compare);
                op->pass.val = float(operation);
            }
        }
        else if (keyword == "texture")
        {
            ProgramTexture& texture = m_Textures.emplace_back();
            if (!(words >> texture.name >> texture.unit))
                return Fail(error, "texture needs a property and a unit");
            // The keyword is optional: when the line ends here it stays empty, and the texture
            // then belongs to every variant.
            words >> texture.keyword;
        }
        else if (keyword == "define")
        {
            std::string name;
            if (!(words >> name))
                return Fail(error, "define needs a name");
            m_Defines.push_back(name);
        }
        else if (keyword == "keywords")
            return Keywords(words, error);
        else if (keyword == "program")
            return Program(*pass, Rest(words), error);
        else
            return Fail(error, "\"" + keyword + "\" is not a statement");
        return true;
    }

    // Each word is one set of the choice, with its keywords joined by '+'. "keywords _ A+B C"
    // offers three sets: none, A with B, and C.
    bool Keywords(std::istringstream& words, std::string& error)
    {
        std::vector<std::vector<std::string>> choice;
        std::string set;
        while (words >> set)
        {
            std::vector<std::string>& keywords = choice.emplace_back();
            // The set was already added, so "_" stays in the choice as an empty set: the variant
            // without any of the line's keywords.
            if (set == "_")
                continue;
            std::istringstream parts(set);
            std::string keyword;
            while (std::getline(parts, keyword, '+'))
            {
                if (keyword.empty() || keyword == "_")
                    return Fail(error, "\"" + set + "\" is not a keyword set");
                keywords.push_back(keyword);
            }
        }
        if (choice.empty())
            return Fail(error, "keywords needs at least one set");
        // Each line is a separate choice, and KeywordVariants multiplies them together.
        m_KeywordChoices.push_back(std::move(choice));
        return true;
    }

    // Every way of taking one set from each keyword line, first line outermost.
    std::vector<std::vector<std::string>> KeywordVariants() const
    {
        // Begins with one empty variant, so a pass without keyword lines still gets one program.
        // The lines "keywords _ A" and "keywords _ B" give four variants in this order: none, B,
        // A, A with B. The count is the product of the set counts, so every added line multiplies
        // the programs built.
        std::vector<std::vector<std::string>> variants(1);
        for (const auto& choice : m_KeywordChoices)
        {
            std::vector<std::vector<std::string>> next;
            for (const auto& variant : variants)
                for (const auto& set : choice)
                {
                    // The new variant is a copy of the one so far, extended by this set; the
                    // original is needed again for the next set.
                    std::vector<std::string>& keywords = next.emplace_back(variant);
                    keywords.insert(keywords.end(), set.begin(), set.end());
                }
            variants = std::move(next);
        }
        return variants;
    }

    // Reads one GLSL file and adds a vertex and fragment pair for each keyword variant. Vertex and
    // fragment code share the file, told apart by the VERTEX and FRAGMENT defines, which is why
    // both sections are required.
    bool Program(SerializedPass& pass, const std::string& file, std::string& error)
    {
        std::ifstream input(m_Folder + "/" + file, std::ios::binary);
        if (!input)
            return Fail(error, file + " cannot be read");
        const std::string source((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        if (source.compare(0, 15, "#version 300 es") != 0 || source.find("#ifdef VERTEX") == std::string::npos ||
            source.find("#ifdef FRAGMENT") == std::string::npos)
            return Fail(error, file + " is not GLSL ES 3.00 with vertex and fragment sections");
        // GLSL ES 3.00 wants the version directive first, so the defines are inserted after this
        // line and the text is split at its end.
        const size_t versionEnd = source.find('\n');
        if (versionEnd == std::string::npos)
            return Fail(error, file + " has nothing after its version line");
        for (const std::vector<std::string>& keywords : KeywordVariants())
        {
            std::string text = source.substr(0, versionEnd + 1);
            // Defined as 1, so that a source can test the names with #if as well as #ifdef. The
            // pass's own defines go into every variant, and the variant's keywords follow them.
            for (const std::string& name : m_Defines)
                text += "#define " + name + " 1\n";
            ShaderKeywordSet set;
            for (const std::string& keyword : keywords)
            {
                text += "#define " + keyword + " 1\n";
                // The keyword goes both into the text, which selects the code, and into the set,
                // which selects the variant at run time.
                set.Enable(ShaderKeywordMap::Create(keyword.c_str()));
            }
            text += source.substr(versionEnd + 1);
            AddVariant(pass, text, set, keywords);
        }
        // Marks the two program kinds as present; MoveProgramsToBlob visits only the kinds in this
        // mask.
        pass.m_ProgramMask = 1u << kProgramVertex | 1u << kProgramFragment;
        return true;
    }

    // Builds the records of one variant and works out its inputs and parameters by searching the
    // text for names. The text is not preprocessed, so a name inside a section that the variant
    // leaves out, or in a comment, counts as used too.
    void AddVariant(SerializedPass& pass, const std::string& source, const ShaderKeywordSet& keywords,
                    const std::vector<std::string>& keywordNames)
    {
        // The vertex slot carries the whole text; the fragment slot an empty
        // program of the same type, as the device builds both from the one text.
        SerializedSubProgram& vertex = pass.m_Programs[kProgramVertex].m_SubPrograms.emplace_back();
        vertex.m_GpuProgramType = kBuiltinProgramType;
        vertex.m_KeywordSet = keywords;
        vertex.m_Code.assign(reinterpret_cast<const uint8_t*>(source.data()),
                             reinterpret_cast<const uint8_t*>(source.data()) + source.size());
        for (const BuiltinVertexInput& input : kBuiltinVertexInputs)
            if (source.find(input.name) != std::string::npos)
            {
                vertex.m_Channels.m_Channels.push_back(ShaderBindChannel{input.source, input.target});
                // One bit for each source in use: sources 0 and 3 give 9.
                vertex.m_Channels.m_SourceMap |= int32_t(1u << input.source);
            }
        // Next free index, shared by matrices and vectors: a matrix takes four and a vector one.
        // The two fixed matrices sit at 0 and 4, so vectors start at 8, or at 12 when the optional
        // matrix is used. Matrices therefore have to be added before the vectors.
        int vectorIndex = 0;
        auto addMatrix = [&](const char* name)
        {
            SerializedSubProgram::MatrixParameter& matrix = vertex.m_MatrixParams.emplace_back();
            matrix.m_Name = name;
            matrix.m_Index = vectorIndex;
            matrix.m_RowCount = 4;
            vectorIndex += 4;
        };
        // Added without searching the text, so these two keep the same indices in each variant.
        for (const char* name : kProgramMatrices)
            addMatrix(name);
        for (const char* name : kOptionalProgramMatrices)
            if (source.find(name) != std::string::npos)
                addMatrix(name);
        // Parameters follow the order of the property lines. Textures are left out because they
        // come from the pass's texture lines below.
        for (const SerializedProperty& property : m_Out.m_PropInfo.m_Props)
            if (property.m_Type != SerializedProperty::kTexture &&
                source.find(property.m_Name.c_str()) != std::string::npos)
            {
                SerializedSubProgram::VectorParameter& vector = vertex.m_VectorParams.emplace_back();
                vector.m_Name = property.m_Name;
                vector.m_Index = vectorIndex++;
                vector.m_Dim =
                    property.m_Type == SerializedProperty::kColor || property.m_Type == SerializedProperty::kVector ? 4
                                                                                                                    : 1;
            }
        // The first matching line for a name wins. With "texture _Tex 1 A" ahead of "texture _Tex
        // 0", a variant with A uses unit 1 and the others unit 0; the other way round, the keyword
        // line would never be chosen.
        std::vector<std::string> listed;
        for (const ProgramTexture& entry : m_Textures)
        {
            const bool wanted = entry.keyword.empty() || std::find(keywordNames.begin(), keywordNames.end(),
                                                                   entry.keyword) != keywordNames.end();
            if (!wanted || std::find(listed.begin(), listed.end(), entry.name) != listed.end())
                continue;
            listed.push_back(entry.name);
            SerializedSubProgram::TextureParameter& texture = vertex.m_TextureParams.emplace_back();
            texture.m_Name = entry.name.c_str();
            texture.m_Index = entry.unit;
            // Negative means no separate sampler; WriteSubProgramBlobBody writes it as 0xFFFFFF.
            texture.m_SamplerIndex = -1;
            // Two-dimensional unless a texture property of the same name gives its own dimension.
            texture.m_Dim = kTexDim2D;
            for (const SerializedProperty& property : m_Out.m_PropInfo.m_Props)
                if (property.m_Type == SerializedProperty::kTexture && property.m_Name == texture.m_Name)
                    texture.m_Dim = property.m_DefTexture.m_TexDim;
        }
        // Added together with the vertex record, so both lists have the same length and order.
        // MoveProgramsToBlob pairs a variant's two records by that position.
        SerializedSubProgram& fragment = pass.m_Programs[kProgramFragment].m_SubPrograms.emplace_back();
        fragment.m_GpuProgramType = kBuiltinProgramType;
        fragment.m_KeywordSet = keywords;
    }

    const std::string& m_Folder;
    const std::string& m_File;
    SerializedShader& m_Out;
    // Zero until the first line is read, which Fail takes as having no line to report.
    int m_Line = 0;
    // A sampler of the pass's programs; with a keyword, only of the
    // variants that have it.
    struct ProgramTexture
    {
        std::string name;
        int unit = 0;
        std::string keyword;
    };
    // Gathered for the current pass and read by its program lines; a pass statement empties all
    // three lists.
    std::vector<ProgramTexture> m_Textures;
    std::vector<std::string> m_Defines;
    // Per keyword line of the pass, its sets.
    std::vector<std::vector<std::vector<std::string>>> m_KeywordChoices;
};

// Lowest byte first whatever the host's byte order: 0x01020304 is appended as 04 03 02 01.
void AppendWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Writes the size without padding, then the bytes, then zeros up to a multiple of four. Five bytes
// take twelve: four for the size, five of data and three zeros. The padding is counted from the
// start of out, so out must begin at an aligned position of its own.
void AppendBytes(std::vector<uint8_t>& out, const uint8_t* data, size_t size)
{
    AppendWord(out, uint32_t(size));
    out.insert(out.end(), data, data + size);
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// The length stands in front and no terminator is written.
void AppendString(std::vector<uint8_t>& out, const core::string& text)
{
    AppendBytes(out, reinterpret_cast<const uint8_t*>(text.c_str()), text.size());
}

// Writes one parameter block: name, size, count and then the parameters. Vectors and matrices
// share the count and the shape of six words: type, rows, columns, 0 for a vector or 1 for a
// matrix, array size and index. A vector of dimension 4 is written as one row of four columns.
void AppendBlock(std::vector<uint8_t>& out, const core::string& name, int32_t size,
                 const dynamic_array<SerializedSubProgram::VectorParameter>& vectors,
                 const dynamic_array<SerializedSubProgram::MatrixParameter>& matrices)
{
    AppendString(out, name);
    AppendWord(out, uint32_t(size));
    AppendWord(out, uint32_t(vectors.size() + matrices.size()));
    for (const auto& vector : vectors)
    {
        AppendString(out, vector.m_Name);
        for (uint32_t word : {uint32_t(vector.m_Type), 1u, uint32_t(vector.m_Dim), 0u, uint32_t(vector.m_ArraySize),
                              uint32_t(vector.m_Index)})
            AppendWord(out, word);
    }
    for (const auto& matrix : matrices)
    {
        AppendString(out, matrix.m_Name);
        for (uint32_t word : {uint32_t(matrix.m_Type), uint32_t(matrix.m_RowCount), 4u, 1u,
                              uint32_t(matrix.m_ArraySize), uint32_t(matrix.m_Index)})
            AppendWord(out, word);
    }
}

// A named entry with a kind and two words whose meaning depends on that kind;
// WriteSubProgramBlobBody uses the kinds 0 to 4.
void AppendEntry(std::vector<uint8_t>& out, const core::string& name, uint32_t kind, uint32_t a, uint32_t b)
{
    AppendString(out, name);
    AppendWord(out, kind);
    AppendWord(out, a);
    AppendWord(out, b);
}

// Taken out of the parsed form so that the stored records carry only what
// the blob does not. Each platform's entry names its own program type, so
// the stored records name none. Beside each OpenGL ES record goes its Metal
// one: a variant's vertex record carries the whole text, so its Metal
// vertex and fragment programs are made there and the fragment record (an
// empty program of the same pass and variant) takes the fragment one.
bool MoveProgramsToBlob(const std::string& file, SerializedShader& parsed,
                        std::vector<SerializedSubProgram>& blobRecords,
                        std::vector<SerializedSubProgram>& metalRecords, std::string& error)
{
    // Both lists grow by one for every program, so one index finds the OpenGL ES and the Metal
    // record of the same program. A pass with two variants adds its two vertex records, then its
    // two fragment records.
    for (SerializedSubShader& subShader : parsed.m_SubShaders)
        for (SerializedPass& pass : subShader.m_Passes)
        {
            // One list per pass, filled during the vertex round and read during the fragment
            // round, so the vertex kind has to be visited first.
            std::vector<SerializedSubProgram> metalFragments;
            for (int kind = kProgramVertex; kind < kProgramKindCount; ++kind)
                if ((pass.m_ProgramMask >> kind & 1u) != 0)
                {
                    dynamic_array<SerializedSubProgram>& subPrograms = pass.m_Programs[kind].m_SubPrograms;
                    for (size_t i = 0; i < subPrograms.size(); ++i)
                    {
                        SerializedSubProgram& sub = subPrograms[i];
                        // Copied before the stored record is cleared below; this copy is the only
                        // one that keeps the program's text and parameters.
                        blobRecords.push_back(sub);
                        if (kind == kProgramVertex)
                        {
                            SerializedSubProgram& vertex = metalRecords.emplace_back();
                            SerializedSubProgram& fragment = metalFragments.emplace_back();
                            if (!MakeMetalPrograms(sub, vertex, fragment, error))
                            {
                                error = file + ": its Metal program cannot be made: " + error;
                                return false;
                            }
                        }
                        else if (kind == kProgramFragment && i < metalFragments.size())
                            metalRecords.push_back(metalFragments[i]);
                        else
                        {
                            error = file + ": a program without a vertex program of its variant";
                            return false;
                        }
                        // Replaces the record in the parsed shader with a default one that keeps
                        // only the hardware tier, so keywords, code and parameters are found in
                        // the blob alone.
                        SerializedSubProgram stored;
                        stored.m_ShaderHardwareTier = sub.m_ShaderHardwareTier;
                        sub = stored;
                    }
                }
        }
    return true;
}
} // namespace

// Adds to whatever out already holds, so it should be given a fresh shader. After a failure out
// keeps the statements read up to that point.
bool ReadShaderDescription(const std::string& folder, const std::string& file, SerializedShader& out,
                           std::string& error)
{
    DescriptionReader reader(folder, file, out);
    return reader.Read(error);
}

// Appends one program to a blob entry in a fixed order: keywords, code, vertex channels, parameter
// blocks and resource bindings. Each list is preceded by its count, and a reader has to follow the
// same order, since nothing else marks where a part begins.
void WriteSubProgramBlobBody(const SerializedSubProgram& sub, std::vector<uint8_t>& body)
{
    for (int i = 0; i < 4; ++i)
        AppendWord(body, 0);
    // Collected first because their number has to be written ahead of the names. They come out in
    // ascending bit order, not in the order of the description, and bits without a name are
    // skipped.
    std::vector<const char*> keywords;
    for (int bit = 0; bit < kMaxShaderKeywords; ++bit)
        if (sub.m_KeywordSet.IsEnabled(bit) && ShaderKeywordMap::GetName(bit)[0] != '\0')
            keywords.push_back(ShaderKeywordMap::GetName(bit));
    AppendWord(body, uint32_t(keywords.size()));
    for (const char* keyword : keywords)
        AppendBytes(body, reinterpret_cast<const uint8_t*>(keyword), std::strlen(keyword));
    AppendBytes(body, sub.m_Code.data(), sub.m_Code.size());
    AppendWord(body, uint32_t(sub.m_Channels.m_SourceMap));
    AppendWord(body, uint32_t(sub.m_Channels.m_Channels.size()));
    for (const ShaderBindChannel& channel : sub.m_Channels.m_Channels)
    {
        AppendWord(body, uint32_t(channel.source));
        AppendWord(body, uint32_t(channel.target));
    }
    // The extra block is the first one: it carries the program's own parameters, those that belong
    // to none of its constant buffers.
    AppendWord(body, uint32_t(1 + sub.m_ConstantBuffers.size()));
    AppendBlock(body, core::string(), 0, sub.m_VectorParams, sub.m_MatrixParams);
    for (const auto& buffer : sub.m_ConstantBuffers)
        AppendBlock(body, buffer.m_Name, buffer.m_Size, buffer.m_VectorParams, buffer.m_MatrixParams);
    // One count covers all five kinds of binding below, so a kind added to the loops must be added
    // to this sum as well.
    AppendWord(body, uint32_t(sub.m_TextureParams.size() + sub.m_ConstantBufferBindings.size() +
                              sub.m_BufferParams.size() + sub.m_UAVParams.size() + sub.m_Samplers.size()));
    // The last word packs the sampler index above the low byte, which holds the dimension: sampler
    // 3 with dimension 2 gives 0x302, and no sampler with dimension 2 gives 0xFFFFFF02.
    for (const auto& texture : sub.m_TextureParams)
        AppendEntry(body, texture.m_Name, 0, uint32_t(texture.m_Index),
                    (texture.m_SamplerIndex < 0 ? 0xFFFFFFu : uint32_t(texture.m_SamplerIndex)) << 8 |
                        (uint32_t(texture.m_Dim) & 0xFF));
    for (const auto& binding : sub.m_ConstantBufferBindings)
        AppendEntry(body, binding.m_Name, 1, uint32_t(binding.m_Index), 0);
    for (const auto& buffer : sub.m_BufferParams)
        AppendEntry(body, buffer.m_Name, 2, uint32_t(buffer.m_Index), 0);
    // The only kind besides textures and samplers that uses the second word, here for the original
    // index.
    for (const auto& uav : sub.m_UAVParams)
        AppendEntry(body, uav.m_Name, 3, uint32_t(uav.m_Index), uint32_t(uav.m_OriginalIndex));
    for (const auto& sampler : sub.m_Samplers)
        AppendEntry(body, core::string(), 4, uint32_t(sampler.bindPoint), sampler.sampler);
}

bool WriteShaderDescription(const std::string& folder, const std::string& file, int64_t identifier, WrittenShader& out,
                            std::string& error)
{
    SerializedShader parsed;
    if (!ReadShaderDescription(folder, file, parsed, error))
        return false;
    return WriteParsedShader(file, parsed, identifier, out, error);
}

// Uses up the parsed shader: its programs are moved into the record lists and only stripped
// records stay behind. A caller that still needs the programs has to keep its own copy.
bool WriteParsedShader(const std::string& file, SerializedShader& parsed, int64_t identifier, WrittenShader& out,
                       std::string& error)
{
    std::vector<SerializedSubProgram> blobRecords;
    std::vector<SerializedSubProgram> metalRecords;
    if (!MoveProgramsToBlob(file, parsed, blobRecords, metalRecords, error))
        return false;
    const uint32_t metalPlatform = GetShaderCompilerPlatform(kRendererMetal);
    // Called for a platform and a stored record, which no longer has a program in it; the real one
    // is looked up by blob index. The callback refers to the local lists, so it must not be used
    // after this function returns.
    ShaderWriter writer(
        [&](uint32_t platform, const SerializedSubProgram& sub, std::vector<uint8_t>& entry)
        {
            // Relies on the writer numbering the programs in the order MoveProgramsToBlob met
            // them: pass by pass, and kind by kind within a pass.
            const SerializedSubProgram& record =
                (platform == metalPlatform ? metalRecords : blobRecords)[sub.m_BlobIndex];
            // The type comes from the full record, because the stored one no longer names any and
            // the two platforms differ in it.
            SetShaderBlobEntryProgramType(entry, record.m_GpuProgramType);
            WriteSubProgramBlobBody(record, entry);
        });
    out.name = parsed.m_Name.c_str();
    out.identifier = identifier;
    // The object name is the file name, which the built-in table finds it by.
    if (!writer.Write(file, parsed, {GetShaderCompilerPlatform(kRendererOpenGLES3x), metalPlatform}, out.output))
    {
        error = file + ": cannot be written";
        return false;
    }
    return true;
}

// Appends to out in table order and stops at the first failure; out then still holds the shaders
// written before it and an entry for the one that failed.
bool WriteBuiltinShaders(const std::string& folder, std::vector<WrittenShader>& out, std::string& error)
{
    for (size_t i = 0; i < kBuiltinShaderFileCount; ++i)
        if (!WriteShaderDescription(folder, kBuiltinShaderFiles[i].description, kBuiltinShaderFiles[i].identifier,
                                    out.emplace_back(), error))
            return false;
    return true;
}

// Entry i of parsed belongs to row i of the table. WriteParsedBuiltinShaders finds the file name
// and identifier by that position, so the entries must not be reordered or removed in between.
bool ReadBuiltinShaders(const std::string& folder, std::vector<SerializedShader>& parsed, std::string& error)
{
    parsed.resize(kBuiltinShaderFileCount);
    for (size_t i = 0; i < kBuiltinShaderFileCount; ++i)
        if (!ReadShaderDescription(folder, kBuiltinShaderFiles[i].description, parsed[i], error))
            return false;
    return true;
}

// The second half of WriteBuiltinShaders, for shaders that ReadBuiltinShaders has parsed. It
// strips the programs from each entry, so the same list cannot be written twice.
bool WriteParsedBuiltinShaders(std::vector<SerializedShader>& parsed, std::vector<WrittenShader>& out,
                               std::string& error)
{
    // A list shorter than the table writes only its first rows, and entries past the table's end
    // are ignored, having no name or identifier there.
    for (size_t i = 0; i < parsed.size() && i < kBuiltinShaderFileCount; ++i)
        if (!WriteParsedShader(kBuiltinShaderFiles[i].description, parsed[i], kBuiltinShaderFiles[i].identifier,
                               out.emplace_back(), error))
            return false;
    return true;
}
