/*
 * Builds small Substance graphs in code and serialises them, so tests need no asset files. The
 * short helpers make parameters, nodes and inputs, MaterialGraph() combines them, and
 * AssemblyBytes() writes graphs as an assembly for the linker or parser. ExpectedAlbedo() repeats
 * the albedo's arithmetic on its own to give tests a reference.
 */
#pragma once

#include "Platform/Substance/SubstanceKit.h"
#include "Platform/Substance/SubstanceKitGraph.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <vector>

// Graphs for the kit's tests and the procedural-material tests built on it.
namespace KitTestGraphs
{
// Components left out are zero, alpha included, so an opaque colour has to pass its fourth value.
inline SubstanceKit::Param Value(float r, float g = 0.0f, float b = 0.0f, float a = 0.0f)
{
    SubstanceKit::Param p;
    p.tag = SubstanceKit::kParamConstant;
    p.value[0] = r;
    p.value[1] = g;
    p.value[2] = b;
    p.value[3] = a;
    return p;
}

inline SubstanceKit::Param Input(uint32_t uid)
{
    SubstanceKit::Param p;
    p.tag = SubstanceKit::kParamInput;
    p.ref = uid;
    return p;
}

inline SubstanceKit::Param NodeRef(uint32_t index)
{
    SubstanceKit::Param p;
    p.tag = SubstanceKit::kParamNode;
    p.ref = index;
    return p;
}

// Parameters fill the slots in order and the rest keep their defaults. The list must not be longer
// than the node's params array.
inline SubstanceKit::Node MakeNode(uint32_t kind, std::initializer_list<SubstanceKit::Param> params)
{
    SubstanceKit::Node node;
    node.kind = kind;
    int i = 0;
    for (const SubstanceKit::Param& p : params)
        node.params[i++] = p;
    return node;
}

inline SubstanceKit::InputDef MakeInput(uint32_t uid, uint32_t type, const char* name, float v0 = 0.0f, float v1 = 0.0f,
                                        float v2 = 0.0f, float v3 = 0.0f)
{
    SubstanceKit::InputDef input;
    input.uid = uid;
    input.type = type;
    input.name = name;
    input.value[0] = v0;
    input.value[1] = v1;
    input.value[2] = v2;
    input.value[3] = v3;
    return input;
}

// UIDs of the material graph below, offset by `base`.
struct MaterialUIDs
{
    uint32_t outputSize, randomSeed, color, time, albedo, normal;
};

// Base 1000 gives inputs 1001 to 1004 and outputs 1100 and 1101. Graphs that share an assembly
// need bases that keep these apart.
inline MaterialUIDs MaterialUIDsAt(uint32_t base)
{
    return {base + 1, base + 2, base + 3, base + 4, base + 100, base + 101};
}

// The material graph: albedo = horizontal gradient (0 at the left, 1 at the
// right) times the colour input, alpha 1; normal = height to normal of
// seeded value noise. 2^log2Size pixels a side.
inline SubstanceKit::AssemblyGraph MaterialGraph(const char* name, uint32_t base, int log2Size = 4,
                                                 float strength = 2.0f)
{
    const MaterialUIDs uid = MaterialUIDsAt(base);
    SubstanceKit::AssemblyGraph graph;
    graph.name = name;
    graph.inputs.push_back(
        MakeInput(uid.outputSize, kSubstanceKitInteger2, "$outputsize", float(log2Size), float(log2Size)));
    graph.inputs.push_back(MakeInput(uid.randomSeed, kSubstanceKitInteger, "$randomseed", 7.0f));
    graph.inputs.push_back(MakeInput(uid.color, kSubstanceKitFloat4, "color", 1.0f, 0.5f, 0.25f, 1.0f));
    graph.inputs.push_back(MakeInput(uid.time, kSubstanceKitFloat, "$time"));
    // Nodes refer to each other by position in this list, and only to earlier ones: 0 gradient, 1
    // black, 2 colour, 3 blend, 4 noise, 5 normal. Inserting a node shifts the NodeRef numbers and
    // the output indices below.
    graph.nodes.push_back(
        MakeNode(SubstanceKit::kNodeLinearGradient, {Value(0, 0, 0, 1), Value(1, 1, 1, 1), Value(1.0f, 0.0f, 0.0f)}));
    graph.nodes.push_back(MakeNode(SubstanceKit::kNodeConstant, {Value(0, 0, 0, 1)}));
    graph.nodes.push_back(MakeNode(SubstanceKit::kNodeConstant, {Input(uid.color)}));
    // Blends from black to the colour, with the gradient as the weight.
    graph.nodes.push_back(MakeNode(SubstanceKit::kNodeBlend, {NodeRef(1), NodeRef(2), NodeRef(0)}));
    graph.nodes.push_back(MakeNode(SubstanceKit::kNodeNoise, {Value(4.0f), Input(uid.randomSeed)}));
    graph.nodes.push_back(MakeNode(SubstanceKit::kNodeHeightToNormal, {NodeRef(4), Value(strength)}));
    graph.outputs.push_back({uid.albedo, 3});
    graph.outputs.push_back({uid.normal, 5});
    return graph;
}

inline std::vector<uint8_t> AssemblyBytes(std::initializer_list<SubstanceKit::AssemblyGraph> graphs)
{
    SubstanceKit::Assembly assembly;
    for (const SubstanceKit::AssemblyGraph& graph : graphs)
        assembly.graphs.push_back(graph);
    // The writer returns a vector with the kit's own allocator, so the bytes are copied into a
    // standard one.
    const SubstanceKit::KitVector<uint8_t> bytes = SubstanceKit::WriteAssembly(assembly);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The albedo's expected byte of channel c at column x of a width-wide image.
inline int ExpectedAlbedo(int x, int width, const float color[4], int c)
{
    // Samples at the pixel's centre: column 15 of 16 gives 31/32. A colour value of 0.5 then gives
    // 0.484, which rounds to byte 124. Alpha starts from 1, since the black end is opaque.
    const float u = (float(x) + 0.5f) / float(width);
    const float black = c == 3 ? 1.0f : 0.0f;
    const float v = black + (color[c] - black) * u;
    return int(v * 255.0f + 0.5f);
}
} // namespace KitTestGraphs
