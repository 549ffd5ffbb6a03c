/*
 * Turns node graphs into bytes and back, for assemblies and for linked data. Both directions share
 * the same param, node and input helpers, so a layout change in a reader has to be matched in its
 * writer. Parsing runs front to back: counts are bounded by the bytes left, then inputs, nodes and
 * outputs are read in that order, because node checks look at inputs and output checks at nodes.
 * Any failure leaves the result empty, and bytes left over at the end count as failure. The linked
 * form adds a size and a checksum, which are verified before its body is read.
 */
#include "Platform/Substance/SubstanceKitGraph.h"

#include <cmath>
#include <cstring>
#include <set>

namespace SubstanceKit
{
namespace
{
struct KitByteReader
{
    const uint8_t* at;
    const uint8_t* end;
    // Sticky: after one failed read the later ones return zero without moving, so callers can read
    // several fields and test ok once.
    bool ok = true;

    bool Need(size_t n)
    {
        // Compares with the bytes left instead of forming at + n, which could point past the
        // buffer for a large n.
        if (!ok || size_t(end - at) < n)
            ok = false;
        return ok;
    }
    uint32_t U32()
    {
        if (!Need(4))
            return 0;
        const uint32_t v = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        at += 4;
        return v;
    }
    uint16_t U16()
    {
        if (!Need(2))
            return 0;
        const uint16_t v = uint16_t(at[0] | at[1] << 8);
        at += 2;
        return v;
    }
    float F32()
    {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        // NaN and infinity fail the whole parse, so no parsed param, default or level range holds
        // one. A read past the end gives 0.0, with ok already false.
        if (!std::isfinite(v))
            ok = false;
        return v;
    }
    KitString Name()
    {
        const uint16_t length = U16();
        // The length is a 16-bit count of bytes with no terminator after them; 0 is valid and
        // gives an empty name.
        if (length > kMaxNameLength || !Need(length))
        {
            ok = false;
            return KitString();
        }
        KitString s(reinterpret_cast<const char*>(at), length);
        at += length;
        return s;
    }
    size_t Left() const { return size_t(end - at); }
};

struct KitByteWriter
{
    // The allocator picks up the thread's current context when the writer is built and keeps it
    // for freeing, even after the vector is moved out to the caller.
    KitVector<uint8_t> bytes;

    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void U16(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Name(const KitString& s)
    {
        // Longer names are cut to 255 bytes, because Name() in the reader would refuse them.
        const size_t length = s.size() < kMaxNameLength ? s.size() : kMaxNameLength;
        U16(uint16_t(length));
        bytes.insert(bytes.end(), s.begin(), s.begin() + std::ptrdiff_t(length));
    }
};

// Smallest encoded sizes, to refuse counts the bytes cannot hold before
// anything is sized by them.
constexpr size_t kMinInputBytes = 4 + 4 + 16 + 2;
constexpr size_t kParamBytes = 4 + 16;
// A kind and one param, since each schema has at least one slot: 4 + 20 = 24 bytes.
constexpr size_t kMinNodeBytes = 4 + kParamBytes;

// Both forms take 20 bytes: a tag and four floats, or a tag, a reference and three zero words. The
// fixed size is what lets kParamBytes bound the node count.
void WriteKitParam(KitByteWriter& w, const Param& p)
{
    w.U32(p.tag);
    if (p.tag == kParamConstant)
        for (float v : p.value)
            w.F32(v);
    else
    {
        w.U32(p.ref);
        for (int i = 0; i < 3; ++i)
            w.U32(0);
    }
}

bool ReadKitParam(KitByteReader& r, Param& p)
{
    p.tag = r.U32();
    if (p.tag == kParamConstant)
        for (float& v : p.value)
            v = r.F32();
    else
    {
        p.ref = r.U32();
        // The padding must be zero, as the writer leaves it.
        for (int i = 0; i < 3; ++i)
            if (r.U32() != 0)
                return false;
    }
    // An unknown tag is read as a reference above and refused only here.
    return r.ok && p.tag <= kParamNode;
}

// The node's params against its schema: value slots take constants or
// inputs (checked by the caller), node slots earlier nodes.
bool ReadKitNode(KitByteReader& r, Node& node)
{
    node.kind = r.U32();
    if (!r.ok || node.kind >= kNodeKindCount)
        return false;
    const char* schema = NodeParamSchema(node.kind);
    // Slots past the end of the schema keep their default constant tag, so callers can loop over
    // all of params and find no stray reference there.
    for (int i = 0; schema[i] != 0; ++i)
    {
        if (!ReadKitParam(r, node.params[i]))
            return false;
        const bool nodeSlot = schema[i] == 'N';
        // Refuses both mismatches: a node slot holding a value, and a value slot holding a node.
        if (nodeSlot != (node.params[i].tag == kParamNode))
            return false;
    }
    return true;
}

void WriteKitNode(KitByteWriter& w, const Node& node)
{
    w.U32(node.kind);
    const char* schema = NodeParamSchema(node.kind);
    for (int i = 0; schema[i] != 0; ++i)
        WriteKitParam(w, node.params[i]);
}

bool ReadKitInput(KitByteReader& r, InputDef& input, bool linked)
{
    input.uid = r.U32();
    input.type = r.U32();
    // Only linked data stores the constant flag, as a word that must be 0 or 1. In an assembly it
    // keeps its default, false.
    if (linked)
    {
        const uint32_t constant = r.U32();
        if (constant > 1)
            return false;
        input.constant = constant == 1;
    }
    for (float& v : input.value)
        v = r.F32();
    input.name = r.Name();
    return r.ok && IsKnownInputType(input.type);
}

void WriteKitInput(KitByteWriter& w, const InputDef& input, bool linked)
{
    w.U32(input.uid);
    w.U32(input.type);
    if (linked)
        w.U32(input.constant ? 1 : 0);
    for (float v : input.value)
        w.F32(v);
    w.Name(input.name);
}

// A value slot may read a numeric input; an image input has no value.
bool KitValueInputUsable(const InputDef& input)
{
    return input.type != kSubstanceKitImage;
}
} // namespace

const char* NodeParamSchema(uint32_t kind)
{
    // Indexed by NodeKind, so the order must follow that enum: entry 5, the blend, takes three
    // nodes. Changing a string also changes the byte layout of that kind.
    static const char* const kSchemas[kNodeKindCount] = {"V", "VVV", "VVV", "VV", "VVV", "NNN", "NV", "NV", "NNNN"};
    // An unknown kind gets an empty schema, so loops over it run zero times.
    return kind < kNodeKindCount ? kSchemas[kind] : "";
}

bool IsKnownInputType(uint32_t type)
{
    // The values 6 and 7 lie between the two ranges and are refused.
    return type <= kSubstanceKitImage || (type >= kSubstanceKitInteger2 && type <= kSubstanceKitInteger4);
}

bool IsIntegerInputType(uint32_t type)
{
    return type == kSubstanceKitInteger || (type >= kSubstanceKitInteger2 && type <= kSubstanceKitInteger4);
}

// 32-bit FNV-1a: xor the byte in, then multiply, wrapping modulo 2^32. Reader and writer both call
// it, so a change here invalidates linked data already written.
uint32_t Checksum(const uint8_t* bytes, size_t size)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

namespace
{
// The set is shared by all graphs of the assembly and by inputs and outputs alike, so an output
// cannot reuse an input's UID, even one from another graph. UID 0 is refused.
uint32_t ParseKitAssemblyGraph(KitByteReader& r, AssemblyGraph& graph, std::set<uint32_t>& uids)
{
    graph.name = r.Name();
    const uint32_t inputCount = r.U32();
    const uint32_t nodeCount = r.U32();
    const uint32_t outputCount = r.U32();
    // With 100 bytes left at most 3 inputs of 26 bytes pass. Each count is tested alone against
    // the same bytes, so together they may still ask for too much; the reads below then fail.
    if (!r.ok || inputCount > r.Left() / kMinInputBytes || nodeCount > r.Left() / kMinNodeBytes ||
        outputCount > r.Left() / 8)
        return kSubstanceKitInvalidData;
    graph.inputs.resize(inputCount);
    for (InputDef& input : graph.inputs)
    {
        if (!ReadKitInput(r, input, false) || input.uid == 0 || !uids.insert(input.uid).second)
            return kSubstanceKitInvalidData;
        // The size input is read as numbers: linked data refuses an image there.
        if (input.name == "$outputsize" && input.type == kSubstanceKitImage)
            return kSubstanceKitInvalidData;
    }
    graph.nodes.resize(nodeCount);
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        Node& node = graph.nodes[n];
        if (!ReadKitNode(r, node))
            return kSubstanceKitInvalidData;
        for (const Param& p : node.params)
        {
            // A node may read only nodes before it, so the graph has no cycles and index order is
            // a valid evaluation order. Node 0 can read none.
            if (p.tag == kParamNode && p.ref >= n)
                return kSubstanceKitInvalidData;
            if (p.tag == kParamInput)
            {
                const InputDef* found = nullptr;
                for (const InputDef& input : graph.inputs)
                    if (input.uid == p.ref)
                        found = &input;
                if (found == nullptr || !KitValueInputUsable(*found))
                    return kSubstanceKitInvalidData;
            }
        }
    }
    graph.outputs.resize(outputCount);
    for (OutputDef& output : graph.outputs)
    {
        output.uid = r.U32();
        output.node = r.U32();
        // A graph without nodes can have no outputs, since every index is then out of range.
        if (!r.ok || output.uid == 0 || output.node >= nodeCount || !uids.insert(output.uid).second)
            return kSubstanceKitInvalidData;
    }
    return kSubstanceKitOK;
}
} // namespace

uint32_t ParseAssembly(const uint8_t* bytes, size_t size, Assembly& out)
{
    out = Assembly();
    if (bytes == nullptr)
        return kSubstanceKitInvalidData;
    KitByteReader r{bytes, bytes + size};
    if (r.U32() != kAssemblyMagic || r.U16() != kFormatVersion || r.U16() != 0)
        return kSubstanceKitInvalidData;
    const uint32_t graphCount = r.U32();
    // The smallest graph takes 14 bytes: an empty name's 2-byte length and three 4-byte counts.
    if (!r.ok || graphCount == 0 || graphCount > r.Left() / 14)
        return kSubstanceKitInvalidData;
    // A standard set with the default allocator, so its memory does not come from the context's
    // callbacks.
    std::set<uint32_t> uids;
    out.graphs.resize(graphCount);
    for (AssemblyGraph& graph : out.graphs)
        if (ParseKitAssemblyGraph(r, graph, uids) != kSubstanceKitOK)
            return out = Assembly(), kSubstanceKitInvalidData;
    if (r.Left() != 0)
        return out = Assembly(), kSubstanceKitInvalidData;
    return kSubstanceKitOK;
}

KitVector<uint8_t> WriteAssembly(const Assembly& assembly)
{
    KitByteWriter w;
    w.U32(kAssemblyMagic);
    w.U16(kFormatVersion);
    w.U16(0);
    w.U32(uint32_t(assembly.graphs.size()));
    for (const AssemblyGraph& graph : assembly.graphs)
    {
        w.Name(graph.name);
        w.U32(uint32_t(graph.inputs.size()));
        w.U32(uint32_t(graph.nodes.size()));
        w.U32(uint32_t(graph.outputs.size()));
        for (const InputDef& input : graph.inputs)
            WriteKitInput(w, input, false);
        for (const Node& node : graph.nodes)
            WriteKitNode(w, node);
        for (const OutputDef& output : graph.outputs)
        {
            w.U32(output.uid);
            w.U32(output.node);
        }
    }
    // bytes is a member of the local writer, so a plain return would copy it; the move avoids
    // that.
    return std::move(w.bytes);
}

uint32_t ParseLinked(const uint8_t* bytes, size_t size, Linked& out)
{
    out = Linked();
    if (bytes == nullptr)
        return kSubstanceKitInvalidData;
    // The size is the third word, after the magic and the two 16-bit fields. A stored size below
    // the header's own 16 bytes is refused just after.
    if (size == 0)
    {
        KitByteReader header{bytes, bytes + kLinkedHeaderSize};
        header.U32();
        header.U32();
        size = header.U32();
    }
    if (size < kLinkedHeaderSize)
        return kSubstanceKitInvalidData;
    KitByteReader r{bytes, bytes + size};
    if (r.U32() != kLinkedMagic || r.U16() != kFormatVersion || r.U16() != 0 || r.U32() != size)
        return kSubstanceKitInvalidData;
    // The size test above keeps this subtraction from wrapping. The checksum covers everything
    // after the header, so it leaves out itself and the size.
    if (r.U32() != Checksum(bytes + kLinkedHeaderSize, size - kLinkedHeaderSize))
        return kSubstanceKitInvalidData;
    const uint32_t graphCount = r.U32();
    const uint32_t inputCount = r.U32();
    const uint32_t nodeCount = r.U32();
    const uint32_t outputCount = r.U32();
    // Six words and four channels of 16 bytes each: 88 bytes.
    constexpr size_t kOutputBytes = 6 * 4 + 4 * 16;
    if (!r.ok || graphCount > r.Left() / 12 || inputCount > r.Left() / (kMinInputBytes + 4) ||
        nodeCount > r.Left() / kMinNodeBytes || outputCount > r.Left() / kOutputBytes)
        return kSubstanceKitInvalidData;
    auto fail = [&out]
    {
        out = Linked();
        return uint32_t(kSubstanceKitInvalidData);
    };
    out.graphs.resize(graphCount);
    uint32_t nextNode = 0;
    for (LinkedGraph& graph : out.graphs)
    {
        graph.sizeInput = int32_t(r.U32());
        graph.firstNode = r.U32();
        graph.nodeCount = r.U32();
        // Graphs cover the nodes in order, without gaps.
        if (!r.ok || graph.firstNode != nextNode || graph.nodeCount > nodeCount - graph.firstNode ||
            graph.sizeInput < -1 || graph.sizeInput >= int32_t(inputCount))
            return fail();
        nextNode += graph.nodeCount;
    }
    if (nextNode != nodeCount)
        return fail();
    out.inputs.resize(inputCount);
    for (InputDef& input : out.inputs)
        if (!ReadKitInput(r, input, true))
            return fail();
    // Has to wait until the inputs are read, as the graphs come before them in the data.
    for (const LinkedGraph& graph : out.graphs)
        if (graph.sizeInput >= 0 && out.inputs[size_t(graph.sizeInput)].type == kSubstanceKitImage)
            return fail();
    out.nodes.resize(nodeCount);
    uint32_t graphIndex = 0;
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        // Moves on to the graph that owns node n, passing empty ones: with node counts 2, 0 and 3,
        // node 2 goes from graph 0 to graph 2. It stops in range because the graphs cover exactly
        // nodeCount nodes.
        while (n >= out.graphs[graphIndex].firstNode + out.graphs[graphIndex].nodeCount)
            ++graphIndex;
        Node& node = out.nodes[n];
        if (!ReadKitNode(r, node))
            return fail();
        for (const Param& p : node.params)
        {
            // Indices run across all graphs here, so the lower bound keeps a node from reading
            // another graph's nodes.
            if (p.tag == kParamNode && (p.ref >= n || p.ref < out.graphs[graphIndex].firstNode))
                return fail();
            if (p.tag == kParamInput && (p.ref >= inputCount || !KitValueInputUsable(out.inputs[p.ref])))
                return fail();
        }
    }
    out.outputs.resize(outputCount);
    for (LinkedOutput& output : out.outputs)
    {
        output.uid = r.U32();
        output.graph = r.U32();
        output.pixelFormat = r.U32();
        output.mipmaps = r.U32();
        output.applyLevels = r.U32();
        output.channelsOrder = r.U32();
        if (!r.ok || output.channelsOrder > 255 || output.graph >= graphCount || output.applyLevels > 1 ||
            (output.pixelFormat != kSubstanceKitRGBA8 && output.pixelFormat != kSubstanceKitPVRTC4) ||
            output.mipmaps > 16)
            return fail();
        const LinkedGraph& graph = out.graphs[output.graph];
        for (LinkedChannel& channel : output.channels)
        {
            channel.node = r.U32();
            channel.channel = r.U32();
            channel.low = r.F32();
            channel.high = r.F32();
            // The node must belong to the output's own graph. Testing the lower bound first keeps
            // the subtraction from wrapping, and an empty graph accepts no node.
            if (!r.ok || channel.channel > 3 || channel.node < graph.firstNode ||
                channel.node - graph.firstNode >= graph.nodeCount)
                return fail();
        }
    }
    if (r.Left() != 0)
        return fail();
    return kSubstanceKitOK;
}

KitVector<uint8_t> WriteLinked(const Linked& linked)
{
    KitByteWriter w;
    w.U32(kLinkedMagic);
    w.U16(kFormatVersion);
    w.U16(0);
    w.U32(0); // size, set below
    w.U32(0); // checksum, set below
    w.U32(uint32_t(linked.graphs.size()));
    w.U32(uint32_t(linked.inputs.size()));
    w.U32(uint32_t(linked.nodes.size()));
    w.U32(uint32_t(linked.outputs.size()));
    for (const LinkedGraph& graph : linked.graphs)
    {
        // The value -1 is stored as 0xFFFFFFFF and turns back into -1 when parsed.
        w.U32(uint32_t(graph.sizeInput));
        w.U32(graph.firstNode);
        w.U32(graph.nodeCount);
    }
    for (const InputDef& input : linked.inputs)
        WriteKitInput(w, input, true);
    for (const Node& node : linked.nodes)
        WriteKitNode(w, node);
    for (const LinkedOutput& output : linked.outputs)
    {
        w.U32(output.uid);
        w.U32(output.graph);
        w.U32(output.pixelFormat);
        w.U32(output.mipmaps);
        w.U32(output.applyLevels);
        w.U32(output.channelsOrder);
        for (const LinkedChannel& channel : output.channels)
        {
            w.U32(channel.node);
            w.U32(channel.channel);
            w.F32(channel.low);
            w.F32(channel.high);
        }
    }
    const uint32_t size = uint32_t(w.bytes.size());
    const uint32_t sum = Checksum(w.bytes.data() + kLinkedHeaderSize, w.bytes.size() - kLinkedHeaderSize);
    // Fills in the two header words written as zero, low byte first: the size at offset 8 and the
    // checksum at 12. Both lie outside the summed range, so patching them does not alter the sum.
    for (int i = 0; i < 4; ++i)
    {
        w.bytes[8 + size_t(i)] = uint8_t(size >> (8 * i));
        w.bytes[12 + size_t(i)] = uint8_t(sum >> (8 * i));
    }
    return std::move(w.bytes);
}
} // namespace SubstanceKit
