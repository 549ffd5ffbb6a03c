/*
 * Turns each JSON description in the procedural folder into a material, an archive holding its
 * node graph and one texture per output. The text is first read whole into a
 * ProceduralDescription: inputs, then nodes, then outputs, as each part is checked against those
 * before it. The graph is then written as an assembly and parsed back as a check before the engine
 * objects are made, filled and registered. UIDs worked out from list positions tie the assembly,
 * the material's inputs and the textures together. A failed description leaves a reason, and the
 * loop goes on to the next file.
 */
#include "tools/DataBuilder/ContentProcedural.h"

#include "Platform/Substance/SubstanceKit.h"
#include "Platform/Substance/SubstanceKitGraph.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Hashing/SpookyHash.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentJson.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kProceduralFolder = "Procedural";
constexpr const char* kProceduralPrefix = "Procedural/";
// Package UIDs: the two inputs every material has, then the described
// inputs, then the outputs.
constexpr uint32_t kOutputSizeUID = 1;
constexpr uint32_t kRandomSeedUID = 2;
// Described input i has UID 3 + i, so the third one (index 2) is 5. UIDs up to 99 leave room for
// 97 described inputs below the first output.
constexpr uint32_t kFirstInputUID = 3;
// Output o has UID 100 + o. The assembly, the textures and the inputs' altered sets all work it
// out this way and must stay in step.
constexpr uint32_t kFirstOutputUID = 100;
// Outputs are generated uncompressed (RGBA32).
constexpr int32_t kRawOutputFormat = 1;
// 2^12 a side at most: what the kit and the caches are sized for.
constexpr int kMaxLog2Size = 12;

// Pairs the spelling used in a description with the kit's node code. Names are matched exactly,
// case included.
struct ProceduralNodeName
{
    const char* name;
    uint32_t kind;
};
constexpr ProceduralNodeName kProceduralNodeNames[] = {
    {"constant", SubstanceKit::kNodeConstant},
    {"linearGradient", SubstanceKit::kNodeLinearGradient},
    {"radialGradient", SubstanceKit::kNodeRadialGradient},
    {"noise", SubstanceKit::kNodeNoise},
    {"checker", SubstanceKit::kNodeChecker},
    {"blend", SubstanceKit::kNodeBlend},
    {"levels", SubstanceKit::kNodeLevels},
    {"heightToNormal", SubstanceKit::kNodeHeightToNormal},
    {"channelPack", SubstanceKit::kNodeChannelPack},
};

// components is how many numbers a "value" of this type must supply, no more and no fewer.
struct ProceduralInputTypeName
{
    const char* name;
    int32_t internalType;
    int components;
};
constexpr ProceduralInputTypeName kProceduralInputTypes[] = {
    {"float", kSubstanceInternalFloat, 1},     {"float2", kSubstanceInternalFloat2, 2},
    {"float3", kSubstanceInternalFloat3, 3},   {"float4", kSubstanceInternalFloat4, 4},
    {"integer", kSubstanceInternalInteger, 1},
};

struct ProceduralLoadingName
{
    const char* name;
    int32_t behavior;
};
constexpr ProceduralLoadingName kProceduralLoadingNames[] = {
    {"generateOnRequest", kProceduralGenerateOnRequest},
    {"generateAtLoad", kProceduralGenerateAtLoad},
    {"generateAtLoadCached", kProceduralGenerateAtLoadCached},
    {"generateOnRequestCached", kProceduralGenerateOnRequestCached},
};

// The description as read: the graph and what the material around it needs.
struct ProceduralDescription
{
    // An input's position in the list sets its UID, so reordering inputs changes the assembly.
    // Components beyond the type's own stay zero.
    struct Input
    {
        std::string name;
        int32_t internalType = 0;
        float value[4] = {0, 0, 0, 0};
    };
    // node is an index into nodes. An empty property means that the texture is made and registered
    // but bound to no property of the material's shader.
    struct Output
    {
        std::string name;
        uint32_t node = 0;
        std::string property;
    };
    // The name without the "Shaders/" prefix, which is added when the shader is looked up.
    std::string shader;
    // Exponents of two, not pixels: the default 8 and 8 make 256 x 256.
    int log2Width = 8, log2Height = 8;
    // Read as a whole number but held as a float, as all input values are.
    float seed = 0;
    // This default and the ones below hold when the description leaves the key out.
    int32_t loading = kProceduralGenerateAtLoad;
    bool readable = false;
    bool mipmaps = true;
    std::vector<Input> inputs;
    std::vector<SubstanceKit::Node> nodes;
    std::vector<Output> outputs;
};

// The type is tested first because GetDouble asserts on a value that is not a number.
bool ProceduralFinite(const rapidjson::Value& value)
{
    return value.IsNumber() && std::isfinite(value.GetDouble());
}

// Up to four finite numbers, a lone number or a list; false otherwise.
bool ReadProceduralNumbers(const rapidjson::Value& value, float out[4], int& count)
{
    // A lone number counts as a list of one: 0.5 gives out[0] = 0.5 and count 1. The other
    // components are not touched, so the caller's starting values stay in them.
    if (ProceduralFinite(value))
    {
        out[0] = float(value.GetDouble());
        count = 1;
        return true;
    }
    if (!value.IsArray() || value.Size() == 0 || value.Size() > 4)
        return false;
    count = int(value.Size());
    // A bad element returns with the earlier ones already written to out; the callers then give up
    // the whole description, so the partial result is not used.
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
    {
        if (!ProceduralFinite(value[i]))
            return false;
        out[i] = float(value[i].GetDouble());
    }
    return true;
}

// Appends to out.inputs in list order. It has to run before the nodes are read, because their
// parameters look inputs up by name.
bool ReadProceduralInputs(const rapidjson::Value& list, ProceduralDescription& out, std::string& reason)
{
    if (!list.IsArray())
    {
        reason = "inputs: expected a list";
        return false;
    }
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
    {
        const rapidjson::Value& entry = list[i];
        const std::string where = "inputs " + std::to_string(i) + ": ";
        if (!entry.IsObject() || !entry.HasMember("name") || !entry["name"].IsString() || !entry.HasMember("type") ||
            !entry["type"].IsString())
        {
            reason = where + "expected an object with a name and a type";
            return false;
        }
        ProceduralDescription::Input input;
        input.name = entry["name"].GetString();
        // The '$' is kept for the two built-in inputs: ReadProceduralParam compares against their
        // names first, so a described input with the same name could not be reached.
        if (input.name.empty() || input.name[0] == '$' || input.name.size() > SubstanceKit::kMaxNameLength)
        {
            reason = where + "the name must be 1 to 255 characters, not starting with '$'";
            return false;
        }
        // Parameters find an input by its name and take the first match, so a second input of that
        // name would be unreachable.
        for (const ProceduralDescription::Input& other : out.inputs)
            if (other.name == input.name)
            {
                reason = where + input.name + ": named twice";
                return false;
            }
        const char* type = entry["type"].GetString();
        const auto found =
            std::find_if(std::begin(kProceduralInputTypes), std::end(kProceduralInputTypes),
                         [&](const ProceduralInputTypeName& t) { return std::strcmp(t.name, type) == 0; });
        if (found == std::end(kProceduralInputTypes))
        {
            reason = where + "type: " + type + ": not float, float2, float3, float4 or integer";
            return false;
        }
        input.internalType = found->internalType;
        // Without a value the input keeps its four zeros. With one, the count must match the type:
        // [1, 2] for a float3 gives 2 against 3 and is refused, while a lone number fits float and
        // integer.
        if (entry.HasMember("value"))
        {
            int count = 0;
            if (!ReadProceduralNumbers(entry["value"], input.value, count) || count != found->components)
            {
                reason = where + "value: expected " + std::to_string(found->components) + " number(s)";
                return false;
            }
        }
        out.inputs.push_back(input);
    }
    return true;
}

// A node parameter: {"node": i} an earlier node; a text an input by name
// ("$randomseed", "$outputsize" or a described input); numbers a constant.
bool ReadProceduralParam(const rapidjson::Value& value, bool nodeSlot, uint32_t nodeIndex,
                         const ProceduralDescription& description, SubstanceKit::Param& param, std::string& reason)
{
    // A node slot takes nothing but a reference to an earlier node: node 2 may name 0 or 1, and
    // node 0 none. This rules out cycles and lets ProceduralNodeInputs work in one forward pass.
    if (nodeSlot)
    {
        if (!value.IsObject() || !value.HasMember("node") || !value["node"].IsUint() ||
            value["node"].GetUint() >= nodeIndex)
        {
            reason = "expected {\"node\": n} naming an earlier node";
            return false;
        }
        param.tag = SubstanceKit::kParamNode;
        param.ref = value["node"].GetUint();
        return true;
    }
    // A text becomes the UID of an input, so the name itself is not stored in the node.
    if (value.IsString())
    {
        const std::string name = value.GetString();
        param.tag = SubstanceKit::kParamInput;
        if (name == "$outputsize")
            param.ref = kOutputSizeUID;
        else if (name == "$randomseed")
            param.ref = kRandomSeedUID;
        else
        {
            const auto found = std::find_if(description.inputs.begin(), description.inputs.end(),
                                            [&](const ProceduralDescription::Input& i) { return i.name == name; });
            if (found == description.inputs.end())
            {
                reason = name + ": no such input";
                return false;
            }
            // The position found gives the UID: the second described input (index 1) becomes 3 + 1
            // = 4, the same number MakeProceduralMaterial gives it.
            param.ref = kFirstInputUID + uint32_t(found - description.inputs.begin());
        }
        return true;
    }
    int count = 0;
    // The count read below is not kept; one to four numbers are accepted whatever the node's kind.
    param.tag = SubstanceKit::kParamConstant;
    if (!ReadProceduralNumbers(value, param.value, count))
    {
        reason = "expected an input's name, {\"node\": n} or one to four numbers";
        return false;
    }
    return true;
}

// Needs out.inputs complete. Nodes are appended in list order, so a node's index in the JSON is
// also the index that later parameters and outputs refer to.
bool ReadProceduralNodes(const rapidjson::Value& list, ProceduralDescription& out, std::string& reason)
{
    if (!list.IsArray() || list.Size() == 0)
    {
        reason = "nodes: expected a list of at least one node";
        return false;
    }
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
    {
        const rapidjson::Value& entry = list[i];
        const std::string where = "nodes " + std::to_string(i) + ": ";
        if (!entry.IsObject() || !entry.HasMember("kind") || !entry["kind"].IsString() || !entry.HasMember("params") ||
            !entry["params"].IsArray())
        {
            reason = where + "expected an object with a kind and params";
            return false;
        }
        const char* kind = entry["kind"].GetString();
        const auto found = std::find_if(std::begin(kProceduralNodeNames), std::end(kProceduralNodeNames),
                                        [&](const ProceduralNodeName& n) { return std::strcmp(n.name, kind) == 0; });
        if (found == std::end(kProceduralNodeNames))
        {
            reason = where + "kind: " + kind + ": unknown";
            return false;
        }
        SubstanceKit::Node node;
        node.kind = found->kind;
        // The schema has one character per parameter: its length is the number of parameters the
        // kind takes, and 'N' marks a slot that must be fed by another node.
        const char* schema = SubstanceKit::NodeParamSchema(node.kind);
        const rapidjson::Value& params = entry["params"];
        // The exact count keeps the loop below inside both the schema and the node's parameter
        // array.
        if (params.Size() != std::strlen(schema))
        {
            reason = where + "params: " + kind + " takes " + std::to_string(std::strlen(schema));
            return false;
        }
        // i is passed as the exclusive limit for node references: the node being read is not in
        // out.nodes yet and cannot name itself.
        for (rapidjson::SizeType p = 0; p < params.Size(); ++p)
        {
            std::string why;
            if (!ReadProceduralParam(params[p], schema[p] == 'N', i, out, node.params[p], why))
            {
                reason = where + "params " + std::to_string(p) + ": " + why;
                return false;
            }
        }
        out.nodes.push_back(node);
    }
    return true;
}

// Needs out.nodes complete, since its size bounds the node index. Any node may be an output, not
// just the last, and several outputs may share one.
bool ReadProceduralOutputs(const rapidjson::Value& list, ProceduralDescription& out, std::string& reason)
{
    if (!list.IsArray() || list.Size() == 0)
    {
        reason = "outputs: expected a list of at least one output";
        return false;
    }
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
    {
        const rapidjson::Value& entry = list[i];
        const std::string where = "outputs " + std::to_string(i) + ": ";
        if (!entry.IsObject() || !entry.HasMember("name") || !entry["name"].IsString() || !entry.HasMember("node") ||
            !entry["node"].IsUint() || entry["node"].GetUint() >= out.nodes.size())
        {
            reason = where + "expected an object with a name and the index of a node";
            return false;
        }
        ProceduralDescription::Output output;
        output.name = entry["name"].GetString();
        output.node = entry["node"].GetUint();
        // The name becomes the last part of the asset name "Procedural/<Name>/<Output>", where a
        // '/' would add another level.
        if (output.name.empty() || output.name.find('/') != std::string::npos)
        {
            reason = where + "name: must be non-empty, without '/'";
            return false;
        }
        // Two outputs of one name would ask for the same asset name, so the clash is reported here
        // with the output's index.
        for (const ProceduralDescription::Output& other : out.outputs)
            if (other.name == output.name)
            {
                reason = where + output.name + ": named twice";
                return false;
            }
        if (entry.HasMember("property"))
        {
            if (!entry["property"].IsString())
            {
                reason = where + "property: expected a shader property's name";
                return false;
            }
            output.property = entry["property"].GetString();
        }
        out.outputs.push_back(output);
    }
    return true;
}

// Expects out with its defaults and reason empty. Optional keys overwrite a default only when
// present, and every refusal returns at once, so one problem is reported per description.
bool ReadProceduralDescription(const std::string& text, ProceduralDescription& out, std::string& reason)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError())
    {
        const size_t offset = std::min(document.GetErrorOffset(), text.size());
        reason = "line " + std::to_string(1 + std::count(text.begin(), text.begin() + offset, '\n')) + ": " +
                 rapidjson::GetParseError_En(document.GetParseError());
        return false;
    }
    if (!document.IsObject())
    {
        reason = "expected a JSON object";
        return false;
    }
    static const char* const kKeys[] = {"shader",  "size",   "seed",  "loading", "readable",
                                        "mipmaps", "inputs", "nodes", "outputs"};
    // Without this check a misspelt optional key would be passed over, and its default used with
    // no message.
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
        if (std::none_of(std::begin(kKeys), std::end(kKeys),
                         [&](const char* key) { return std::strcmp(key, member->name.GetString()) == 0; }))
        {
            reason = std::string(member->name.GetString()) + ": unknown key";
            return false;
        }
    if (!document.HasMember("shader") || !document["shader"].IsString())
    {
        reason = "shader: expected the name of a content shader";
        return false;
    }
    out.shader = document["shader"].GetString();
    if (document.HasMember("size"))
    {
        // [10, 9] means 1024 x 512, and 0 means a side of one pixel. The type tests come before
        // the GetInt calls, which assert on other values.
        const rapidjson::Value& size = document["size"];
        if (!size.IsArray() || size.Size() != 2 || !size[0].IsInt() || !size[1].IsInt() || size[0].GetInt() < 0 ||
            size[1].GetInt() < 0 || size[0].GetInt() > kMaxLog2Size || size[1].GetInt() > kMaxLog2Size)
        {
            reason = "size: expected [log2 width, log2 height], each 0 to " + std::to_string(kMaxLog2Size);
            return false;
        }
        out.log2Width = size[0].GetInt();
        out.log2Height = size[1].GetInt();
    }
    if (document.HasMember("seed"))
    {
        // A number written with a decimal point, such as 7.0, is not an Int for the parser and is
        // refused.
        if (!document["seed"].IsInt())
        {
            reason = "seed: expected a whole number";
            return false;
        }
        out.seed = float(document["seed"].GetInt());
    }
    if (document.HasMember("loading"))
    {
        const rapidjson::Value& loading = document["loading"];
        // A value that is no string matches no entry, so it gets the same message as an unknown
        // name.
        const auto found = std::find_if(std::begin(kProceduralLoadingNames), std::end(kProceduralLoadingNames),
                                        [&](const ProceduralLoadingName& l) {
                                            return loading.IsString() && std::strcmp(l.name, loading.GetString()) == 0;
                                        });
        if (found == std::end(kProceduralLoadingNames))
        {
            reason = "loading: expected generateOnRequest, generateAtLoad, generateAtLoadCached or "
                     "generateOnRequestCached";
            return false;
        }
        out.loading = found->behavior;
    }
    // Each key is paired with the field it sets, so both flags share one type check and one
    // message.
    for (auto [key, flag] : {std::pair<const char*, bool*>{"readable", &out.readable}, {"mipmaps", &out.mipmaps}})
        if (document.HasMember(key))
        {
            if (!document[key].IsBool())
            {
                reason = std::string(key) + ": expected true or false";
                return false;
            }
            *flag = document[key].GetBool();
        }
    // The order of these three reads matters: nodes look up inputs by name, and outputs are
    // checked against the number of nodes.
    if (document.HasMember("inputs") && !ReadProceduralInputs(document["inputs"], out, reason))
        return false;
    if (!document.HasMember("nodes") || !ReadProceduralNodes(document["nodes"], out, reason))
    {
        // The reader sets a reason on each refusal, so an empty one here means that the key itself
        // is absent. The same holds for the outputs below.
        if (reason.empty())
            reason = "nodes: missing";
        return false;
    }
    if (!document.HasMember("outputs") || !ReadProceduralOutputs(document["outputs"], out, reason))
    {
        if (reason.empty())
            reason = "outputs: missing";
        return false;
    }
    return true;
}

// The UIDs of the inputs each node reads, directly or through the nodes it
// reads; an output's set tells which inputs alter it.
std::vector<std::set<uint32_t>> ProceduralNodeInputs(const std::vector<SubstanceKit::Node>& nodes)
{
    std::vector<std::set<uint32_t>> reads(nodes.size());
    // One forward pass is enough, because a node refers only to earlier nodes, whose sets are
    // already complete. If node 0 reads input 3, and node 1 reads node 0 and the random seed (2),
    // node 1 ends with {1, 2, 3}.
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // Every node is sized by the output size.
        reads[i].insert(kOutputSizeUID);
        // The schema serves only for its length here; which kind of reference a parameter holds is
        // told by its tag.
        const char* schema = SubstanceKit::NodeParamSchema(nodes[i].kind);
        for (size_t p = 0; schema[p] != 0; ++p)
        {
            const SubstanceKit::Param& param = nodes[i].params[p];
            if (param.tag == SubstanceKit::kParamInput)
                reads[i].insert(param.ref);
            else if (param.tag == SubstanceKit::kParamNode)
                reads[i].insert(reads[param.ref].begin(), reads[param.ref].end());
        }
    }
    return reads;
}

// Makes the material's side of one input. uid must be the one the same input has in the assembly,
// and reads must come from the same description's nodes.
SubstanceInput ProceduralMaterialInput(const std::string& name, int32_t internalType, uint32_t uid,
                                       const float value[4], const std::vector<std::set<uint32_t>>& reads,
                                       const ProceduralDescription& description)
{
    SubstanceInput input;
    input.name = name.c_str();
    input.label = name.c_str();
    input.type = 0;
    input.internalType = internalType;
    input.internalIdentifier = uid;
    for (int c = 0; c < 4; ++c)
        input.value.scalar[c] = value[c];
    input.flags = kSubstanceInputDirty;
    // Collects the outputs whose node reads this input. If outputs 0 and 2 do, the set is {100,
    // 102}. The output size is in every node's set, so it alters all outputs; an input that
    // nothing reads gets an empty set.
    for (size_t o = 0; o < description.outputs.size(); ++o)
        if (reads[description.outputs[o].node].count(uid) != 0)
            input.alteredTexturesUID.insert(kFirstOutputUID + uint32_t(o));
    return input;
}

// Sets reason on every path that returns false. BuildProceduralMaterials looks at reason rather
// than at the result, so a new failure path must set it too.
bool MakeProceduralMaterial(const std::string& name, const ProceduralDescription& description, BuildObjects& made,
                            ContentAssets& assets, std::string& reason)
{
    // The cast gives null both for a name that is not registered and for an asset that is not a
    // shader.
    Shader* shader = dynamic_cast<Shader*>(assets.Find("Shaders/" + description.shader));
    if (shader == nullptr)
    {
        reason = "shader: " + description.shader + ": no such content shader";
        return false;
    }

    // The package: the graph with its inputs, in the kit's format.
    SubstanceKit::Assembly assembly;
    SubstanceKit::AssemblyGraph graph;
    graph.name = name.c_str();
    auto kitInput = [](uint32_t uid, uint32_t type, const std::string& inputName, const float value[4])
    {
        SubstanceKit::InputDef input;
        input.uid = uid;
        input.type = type;
        input.name = inputName.c_str();
        std::copy(value, value + 4, input.value);
        return input;
    };
    // The size input holds the exponents, as the description does: the defaults give {8, 8, 0, 0}.
    const float size[4] = {float(description.log2Width), float(description.log2Height), 0, 0};
    const float seed[4] = {description.seed, 0, 0, 0};
    graph.inputs.push_back(kitInput(kOutputSizeUID, kSubstanceKitInteger2, "$outputsize", size));
    graph.inputs.push_back(kitInput(kRandomSeedUID, kSubstanceKitInteger, "$randomseed", seed));
    // The material-side type code goes to the kit unchanged, so the two sets of codes must agree
    // for each type in kProceduralInputTypes. Only the two built-in inputs above name the kit's
    // codes directly.
    for (size_t i = 0; i < description.inputs.size(); ++i)
        graph.inputs.push_back(kitInput(kFirstInputUID + uint32_t(i), uint32_t(description.inputs[i].internalType),
                                        description.inputs[i].name, description.inputs[i].value));
    graph.nodes.assign(description.nodes.begin(), description.nodes.end());
    for (size_t o = 0; o < description.outputs.size(); ++o)
        graph.outputs.push_back({kFirstOutputUID + uint32_t(o), description.outputs[o].node});
    // This copies the graph into the assembly, so the inputs, nodes and outputs must all be in
    // place before it.
    assembly.graphs.push_back(graph);
    const SubstanceKit::KitVector<uint8_t> bytes = SubstanceKit::WriteAssembly(assembly);
    // What the player's kit will read: refused here rather than at load.
    SubstanceKit::Assembly check;
    // Only the result code is used; the parsed copy is dropped. The check comes before any engine
    // object is made, so a refused graph adds none to made.
    if (SubstanceKit::ParseAssembly(bytes.data(), bytes.size(), check) != kSubstanceKitOK)
    {
        reason = "the graph does not make a valid assembly";
        return false;
    }

    SubstanceArchive* archive = made.New<SubstanceArchive>();
    ProceduralMaterial* material = made.New<ProceduralMaterial>();
    if (archive == nullptr || material == nullptr)
    {
        reason = "the material cannot be made";
        return false;
    }
    archive->SetName((name + ".sbsar").c_str());
    archive->SetAssembly(bytes.data(), bytes.size());
    material->SetName(name.c_str());
    material->SetShader(shader);
    material->SetSubstancePackage(archive);
    material->SetSize(description.log2Width, description.log2Height);
    material->SetGenerateMipmaps(description.mipmaps);

    // A reference into the material: the assignments below fill it in place, with no setter call
    // afterwards.
    ProceduralMaterialData& data = material->GetData();
    data.m_PrototypeName = name.c_str();
    data.m_Flags = description.readable ? uint32_t(kProceduralReadable) : 0u;
    data.m_LoadingBehavior = description.loading;
    // The output cache's key: the same graph and inputs give the same key.
    uint64_t hash[2] = {0, 0};
    // hash goes in as the seed and comes out as the result, so the fixed zeros make the key
    // repeatable. The shader, loading, readable and mipmaps settings are not passed to the
    // assembly; changing only those leaves the key as it was.
    SpookyHash128(bytes.data(), bytes.size(), &hash[0], &hash[1]);
    data.m_Hash = Hash128(hash[0], hash[1]);

    const std::vector<std::set<uint32_t>> reads = ProceduralNodeInputs(description.nodes);
    // The inputs go in the same order and with the same UIDs, names and values as in the graph:
    // output size, random seed, then the described ones.
    data.m_Inputs.push_back(
        ProceduralMaterialInput("$outputsize", kSubstanceInternalInteger2, kOutputSizeUID, size, reads, description));
    data.m_Inputs.push_back(
        ProceduralMaterialInput("$randomseed", kSubstanceInternalInteger, kRandomSeedUID, seed, reads, description));
    for (size_t i = 0; i < description.inputs.size(); ++i)
        data.m_Inputs.push_back(ProceduralMaterialInput(description.inputs[i].name, description.inputs[i].internalType,
                                                        kFirstInputUID + uint32_t(i), description.inputs[i].value,
                                                        reads, description));

    std::vector<ProceduralTexture*> textures;
    for (size_t o = 0; o < description.outputs.size(); ++o)
    {
        const ProceduralDescription::Output& output = description.outputs[o];
        ProceduralTexture* texture = made.New<ProceduralTexture>();
        if (texture == nullptr)
        {
            reason = "the output textures cannot be made";
            return false;
        }
        texture->SetName((name + "_" + output.name).c_str());
        SubstanceOutputInfo& info = texture->GetOutputInfo();
        const uint32_t uid = kFirstOutputUID + uint32_t(o);
        // A number from 1 upward in the order of the outputs, unlike the UID, which starts at 100.
        info.type = int32_t(o + 1);
        info.format = kRawOutputFormat;
        // Mipmaps on gives 0 and off gives 1, so this is not a yes-or-no flag.
        info.mipmaps = description.mipmaps ? 0 : 1;
        info.alphaSourceIsGrayscale = false;
        // The UID fills both halves: output 0 gives 0x0000006400000064. The cast comes before the
        // shift because moving a 32-bit value by 32 places is undefined.
        info.textureUID = (uint64_t(uid) << 32) | uid;
        // The link goes both ways: the texture knows its material, and the material lists its
        // textures in output order.
        texture->SetSubstanceMaterial(material);
        material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
        if (!output.property.empty())
        {
            FastPropertyName property;
            property.Init(output.property.c_str());
            // The index makes the property's entry when there is none. If two outputs name one
            // property, the later texture replaces the earlier.
            material->GetSavedProperties().m_TexEnvs[property].m_Texture = PPtr<Texture>(texture);
        }
        textures.push_back(texture);
    }

    const std::string prefix = kProceduralPrefix + name;
    // The package takes its name before the outputs, so an output called "Package" passes the
    // reader's checks but is refused here. The first refusal stops the rest.
    bool added = assets.Add(prefix, *material) && assets.Add(prefix + "/Package", *archive);
    for (size_t o = 0; added && o < textures.size(); ++o)
        added = assets.Add(prefix + "/" + description.outputs[o].name, *textures[o]);
    if (!added)
    {
        reason = "the name " + prefix + " is taken";
        return false;
    }
    return true;
}
} // namespace

bool BuildProceduralMaterials(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                              std::vector<std::string>& errors)
{
    const std::vector<fs::path> files = ContentJsonFiles(contentFolder, kProceduralFolder);
    // Errors left by earlier steps do not count against this one: with 2 before and 2 after, the
    // result is true.
    const size_t errorsBefore = errors.size();
    for (const fs::path& path : files)
    {
        const std::string file = std::string(kProceduralFolder) + "/" + path.filename().string();
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Made anew for each file, so no value or reason carries over from the file before.
        ProceduralDescription description;
        std::string reason;
        // A file that cannot be opened sets failbit without eofbit and is caught here. An empty
        // file gets past this test and is refused by the parser.
        if (!in.good() && !in.eof())
            reason = "cannot be read";
        else if (ReadProceduralDescription(text, description, reason))
            MakeProceduralMaterial(path.stem().string(), description, made, assets, reason);
        if (!reason.empty())
            errors.push_back(file + ": " + reason);
    }
    return errors.size() == errorsBefore;
}
