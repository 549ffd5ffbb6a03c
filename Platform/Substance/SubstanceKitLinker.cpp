/*
 * Merges pushed assemblies into one linked blob, through a context that carries a collision
 * callback and a handle that gathers the state. Pushing parses an assembly, gives colliding UIDs
 * new values and stores its graphs. Formatted outputs, constants and selections name those stored
 * UIDs, so they have to come after the push. Linking keeps the graphs that selected outputs need,
 * turns graph-local references into indices over shared lists, and writes the result into a buffer
 * the handle owns.
 */
#include "Platform/Substance/SubstanceKit.h"
#include "Platform/Substance/SubstanceKitFailures.h"
#include "Platform/Substance/SubstanceKitGraph.h"

#include <array>
#include <cmath>
#include <map>
#include <new>
#include <set>

using SubstanceKit::Assembly;
using SubstanceKit::AssemblyGraph;

struct SubstanceLinkerContext
{
    // Null means collisions are renumbered without notice. Each push reads this again, so a
    // callback set later covers only the pushes after it.
    SubstanceLinkerUIDCollisionCallback collisionCallback = nullptr;
};

namespace
{
struct KitFormattedOutput
{
    uint32_t uid = 0;
    uint32_t pixelFormat = 0;
    uint32_t mipmaps = 0;
    uint32_t channelsOrder = 0;
    SubstanceLinkerShuffle shuffle{};
};

// Where a pushed output lives: graph index (over every pushed assembly)
// and node index inside it.
struct KitOutputPlace
{
    size_t graph = 0;
    uint32_t node = 0;
};
} // namespace

struct SubstanceLinkerHandle
{
    // Borrowed: releasing the handle leaves the context alive, and pushes read the callback
    // through it, so the context has to outlast them.
    SubstanceLinkerContext* context = nullptr;
    std::vector<AssemblyGraph> graphs;
    std::map<uint32_t, KitOutputPlace> outputs;
    std::vector<KitFormattedOutput> formatted;
    // Kept as the caller's integers and converted to float at link time; a second value for the
    // same input replaces the first.
    std::map<uint32_t, std::array<int32_t, 4>> constants;
    // While false, every output counts as selected. An empty set alone could not tell "no choice
    // made" from "all unselected".
    bool selectionMade = false;
    std::set<uint32_t> selected;
    // Inputs, outputs and formatted outputs share this one number space, so an incoming input is
    // renumbered even if an output took its UID.
    std::set<uint32_t> usedUIDs;
    // Backs the pointer handed out by linking; the bytes last until the next successful link or
    // the handle's release.
    SubstanceKit::KitVector<uint8_t> linked;

    // A UID used by nothing pushed and by nothing in `avoid`.
    uint32_t FreshUID(const std::set<uint32_t>& avoid = {})
    {
        // Starts one past the largest used UID. With {3, 9} used and 10 in `avoid`, 10 is skipped
        // and 11 returned. Past 0xFFFFFFFF the sum wraps to 0, which is skipped too, and the
        // search goes on from 1.
        uint32_t uid = usedUIDs.empty() ? 1 : *usedUIDs.rbegin() + 1;
        while (uid == 0 || usedUIDs.count(uid) != 0 || avoid.count(uid) != 0)
            ++uid;
        usedUIDs.insert(uid);
        return uid;
    }
    // The pointer leads into `graphs`, so don't hold it across a push, which may move the storage.
    const SubstanceKit::InputDef* FindInput(uint32_t uid) const
    {
        for (const AssemblyGraph& graph : graphs)
            for (const SubstanceKit::InputDef& input : graph.inputs)
                if (input.uid == uid)
                    return &input;
        return nullptr;
    }
};

uint32_t substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t apiVersion, uint32_t platform)
{
    if (context == nullptr)
        return kSubstanceKitInvalidArgument;
    *context = nullptr;
    if (const uint32_t injected = SubstanceKit::TakeInjectedFailure(kSubstanceKitCallLinkerContextInit))
        return injected;
    if (apiVersion != kSubstanceLinkerAPIVersion || platform != kSubstanceLinkerPlatform)
        return kSubstanceKitUnsupported;
    *context = new (std::nothrow) SubstanceLinkerContext();
    // The nothrow form of new yields null when memory runs out, which becomes a status code
    // instead of an exception.
    return *context != nullptr ? kSubstanceKitOK : kSubstanceKitOutOfMemory;
}

uint32_t substanceLinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t callbackKind, void* callback)
{
    if (context == nullptr)
        return kSubstanceKitInvalidArgument;
    if (callbackKind != kSubstanceLinkerCallbackUIDCollision)
        return kSubstanceKitUnsupported;
    context->collisionCallback = reinterpret_cast<SubstanceLinkerUIDCollisionCallback>(callback);
    return kSubstanceKitOK;
}

uint32_t substanceLinkerContextRelease(SubstanceLinkerContext* context)
{
    if (context == nullptr)
        return kSubstanceKitInvalidArgument;
    delete context;
    return kSubstanceKitOK;
}

uint32_t substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context)
{
    if (handle == nullptr || context == nullptr)
        return kSubstanceKitInvalidArgument;
    *handle = nullptr;
    if (const uint32_t injected = SubstanceKit::TakeInjectedFailure(kSubstanceKitCallLinkerHandleInit))
        return injected;
    *handle = new (std::nothrow) SubstanceLinkerHandle();
    if (*handle == nullptr)
        return kSubstanceKitOutOfMemory;
    (*handle)->context = context;
    return kSubstanceKitOK;
}

uint32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* bytes, size_t size)
{
    if (handle == nullptr || bytes == nullptr)
        return kSubstanceKitInvalidArgument;
    if (const uint32_t injected = SubstanceKit::TakeInjectedFailure(kSubstanceKitCallPushAssembly))
        return injected;
    Assembly assembly;
    // Parsing fills a local, so an assembly that fails to parse leaves the handle as it was.
    if (const uint32_t error = SubstanceKit::ParseAssembly(static_cast<const uint8_t*>(bytes), size, assembly))
        return error;

    // Renumber what collides with earlier pushes, inputs first. New UIDs
    // avoid every UID of this assembly, so one pass of replacements is
    // enough for the node parameters.
    std::set<uint32_t> incoming;
    for (const AssemblyGraph& graph : assembly.graphs)
    {
        for (const SubstanceKit::InputDef& input : graph.inputs)
            incoming.insert(input.uid);
        for (const SubstanceKit::OutputDef& output : graph.outputs)
            incoming.insert(output.uid);
    }
    const SubstanceLinkerUIDCollisionCallback callback = handle->context->collisionCallback;
    // Example: with 5 used, an assembly with inputs 5 and 6 gets 7 for its 5, since 6 is in
    // `incoming`.
    for (AssemblyGraph& graph : assembly.graphs)
    {
        // One map per graph, because input references are resolved within their own graph; the
        // same old UID in another graph gets its own replacement.
        std::map<uint32_t, uint32_t> renumbered;
        for (SubstanceKit::InputDef& input : graph.inputs)
        {
            if (handle->usedUIDs.count(input.uid) == 0)
                continue;
            const uint32_t previous = input.uid;
            input.uid = handle->FreshUID(incoming);
            renumbered[previous] = input.uid;
            // Runs before the graph is stored, so setting a constant on the new UID from inside
            // the callback would not find the input yet.
            if (callback != nullptr)
                callback(handle, kSubstanceLinkerCollisionInput, previous, input.uid);
        }
        // Has to follow the input loop: parameters hold input UIDs until link time, and one left
        // on the old UID would no longer match its input.
        for (SubstanceKit::Node& node : graph.nodes)
            for (SubstanceKit::Param& p : node.params)
                if (p.tag == SubstanceKit::kParamInput && renumbered.count(p.ref) != 0)
                    p.ref = renumbered[p.ref];
        for (SubstanceKit::OutputDef& output : graph.outputs)
        {
            if (handle->usedUIDs.count(output.uid) == 0)
                continue;
            const uint32_t previous = output.uid;
            output.uid = handle->FreshUID(incoming);
            if (callback != nullptr)
                callback(handle, kSubstanceLinkerCollisionOutput, previous, output.uid);
        }
    }
    // Registered only after renumbering; done earlier, each UID of this assembly would collide
    // with itself.
    for (const AssemblyGraph& graph : assembly.graphs)
    {
        for (const SubstanceKit::InputDef& input : graph.inputs)
            handle->usedUIDs.insert(input.uid);
        for (const SubstanceKit::OutputDef& output : graph.outputs)
            handle->usedUIDs.insert(output.uid);
    }
    for (AssemblyGraph& graph : assembly.graphs)
    {
        // The slot the graph is about to fill, so it is read before the push_back. Outputs are
        // recorded first because the graph is moved from afterwards.
        const size_t index = handle->graphs.size();
        for (const SubstanceKit::OutputDef& output : graph.outputs)
            handle->outputs[output.uid] = KitOutputPlace{index, output.node};
        handle->graphs.push_back(std::move(graph));
    }
    return kSubstanceKitOK;
}

uint32_t substanceLinkerHandleCreateFormattedOutput(SubstanceLinkerHandle* handle, uint32_t* newUID,
                                                    uint32_t pixelFormat, uint32_t mipmaps, uint32_t channelsOrder,
                                                    const SubstanceLinkerShuffle* shuffle)
{
    if (handle == nullptr || newUID == nullptr || shuffle == nullptr || mipmaps > 16 || channelsOrder > 255)
        return kSubstanceKitInvalidArgument;
    if (const uint32_t injected = SubstanceKit::TakeInjectedFailure(kSubstanceKitCallCreateFormattedOutput))
        return injected;
    if (pixelFormat != kSubstanceKitRGBA8 && pixelFormat != kSubstanceKitPVRTC4)
        return kSubstanceKitUnsupported;
    size_t graph = 0;
    for (int c = 0; c < 4; ++c)
    {
        const SubstanceLinkerShuffleChannel& channel = shuffle->channels[c];
        // Looks among pushed outputs only, so a formatted output can't be the source of another
        // one.
        const auto found = handle->outputs.find(channel.sourceUID);
        if (found == handle->outputs.end())
            return kSubstanceKitNotFound;
        // One image has one size: every channel comes from the same graph.
        if (c == 0)
            graph = found->second.graph;
        // Example: red from an output of graph 0 with alpha from one of graph 1 is refused here.
        // Nothing has been stored yet, so the handle stays unchanged.
        if (channel.sourceChannel > 3 || found->second.graph != graph || !std::isfinite(channel.low) ||
            !std::isfinite(channel.high))
            return kSubstanceKitInvalidArgument;
    }
    KitFormattedOutput output;
    // Also reserves the UID, so a later push that brings the same number is renumbered away from
    // it.
    output.uid = handle->FreshUID();
    output.pixelFormat = pixelFormat;
    output.mipmaps = mipmaps;
    output.channelsOrder = channelsOrder;
    output.shuffle = *shuffle;
    handle->formatted.push_back(output);
    *newUID = output.uid;
    return kSubstanceKitOK;
}

uint32_t substanceLinkerHandleSetConstantInput(SubstanceLinkerHandle* handle, uint32_t inputUID, const int32_t value[4])
{
    if (handle == nullptr || value == nullptr)
        return kSubstanceKitInvalidArgument;
    if (const uint32_t injected = SubstanceKit::TakeInjectedFailure(kSubstanceKitCallSetConstantInput))
        return injected;
    // Expects the UID as it stands after renumbering; the collision callback is what reports a
    // changed one.
    const SubstanceKit::InputDef* input = handle->FindInput(inputUID);
    if (input == nullptr)
        return kSubstanceKitNotFound;
    if (input->type == kSubstanceKitImage)
        return kSubstanceKitUnsupported;
    handle->constants[inputUID] = {value[0], value[1], value[2], value[3]};
    return kSubstanceKitOK;
}

uint32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t mode, uint32_t uid)
{
    if (handle == nullptr)
        return kSubstanceKitInvalidArgument;
    if (const uint32_t injected = SubstanceKit::TakeInjectedFailure(kSubstanceKitCallSelectOutputs))
        return injected;
    // Ignores `uid`. Linking straight after this returns not found, because nothing is selected
    // until a select call follows.
    if (mode == Substance_Linker_Select_UnselectAll)
    {
        handle->selectionMade = true;
        handle->selected.clear();
        return kSubstanceKitOK;
    }
    if (mode != Substance_Linker_Select_Select)
        return kSubstanceKitUnsupported;
    bool known = handle->outputs.count(uid) != 0;
    for (const KitFormattedOutput& output : handle->formatted)
        known = known || output.uid == uid;
    if (!known)
        return kSubstanceKitNotFound;
    handle->selectionMade = true;
    // Without a prior unselect, the first select narrows the choice from all outputs to this one.
    handle->selected.insert(uid);
    return kSubstanceKitOK;
}

uint32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const uint8_t** data, size_t* size)
{
    if (handle == nullptr || data == nullptr || size == nullptr)
        return kSubstanceKitInvalidArgument;
    *data = nullptr;
    *size = 0;
    if (const uint32_t injected = SubstanceKit::TakeInjectedFailure(kSubstanceKitCallLink))
        return injected;
    auto isSelected = [handle](uint32_t uid) { return !handle->selectionMade || handle->selected.count(uid) != 0; };

    // The outputs kept: selected pushed outputs as they are, and formatted
    // outputs selected themselves or reading a selected output.
    std::vector<bool> keptGraph(handle->graphs.size(), false);
    std::vector<const KitFormattedOutput*> keptFormatted;
    for (const auto& [uid, place] : handle->outputs)
        if (isSelected(uid))
            keptGraph[place.graph] = true;
    for (const KitFormattedOutput& output : handle->formatted)
    {
        bool keep = isSelected(output.uid);
        // Selecting a pushed output thus brings in the formatted outputs built on it, while
        // selecting a formatted output doesn't add its sources to the written outputs.
        for (const SubstanceLinkerShuffleChannel& channel : output.shuffle.channels)
            keep = keep || isSelected(channel.sourceUID);
        if (!keep)
            continue;
        keptFormatted.push_back(&output);
        // Channel 0 is enough, since creation checked that all four sources exist and share a
        // graph.
        keptGraph[handle->outputs[output.shuffle.channels[0].sourceUID].graph] = true;
    }

    SubstanceKit::Linked linked;
    // Maps a handle graph to its place among the kept ones. Dropped graphs keep 0, which isn't
    // read, because each written output belongs to a kept graph.
    std::vector<uint32_t> graphIndex(handle->graphs.size(), 0);
    for (size_t g = 0; g < handle->graphs.size(); ++g)
    {
        if (!keptGraph[g])
            continue;
        const AssemblyGraph& graph = handle->graphs[g];
        SubstanceKit::LinkedGraph out;
        // Nodes of the kept graphs are laid end to end. If the first has 5 nodes, the second
        // starts at 5 and its node 2 becomes 7.
        out.firstNode = uint32_t(linked.nodes.size());
        out.nodeCount = uint32_t(graph.nodes.size());
        std::map<uint32_t, uint32_t> inputIndex;
        for (const SubstanceKit::InputDef& input : graph.inputs)
        {
            inputIndex[input.uid] = uint32_t(linked.inputs.size());
            // Edits go to copies, so the handle keeps its graph-local data and can be linked again
            // with other constants or another selection.
            SubstanceKit::InputDef copy = input;
            const auto constant = handle->constants.find(input.uid);
            if (constant != handle->constants.end())
            {
                // The input stays in the list, marked and given its value. A float holds integers
                // exactly up to 16777216 in magnitude; larger ones may be rounded.
                copy.constant = true;
                for (int i = 0; i < 4; ++i)
                    copy.value[i] = float(constant->second[size_t(i)]);
            }
            if (input.name == "$outputsize")
                out.sizeInput = int32_t(linked.inputs.size());
            linked.inputs.push_back(std::move(copy));
        }
        for (SubstanceKit::Node node : graph.nodes)
        {
            for (SubstanceKit::Param& p : node.params)
                if (p.tag == SubstanceKit::kParamInput)
                    p.ref = inputIndex[p.ref];
                else if (p.tag == SubstanceKit::kParamNode)
                    p.ref += out.firstNode;
            linked.nodes.push_back(node);
        }
        graphIndex[g] = uint32_t(linked.graphs.size());
        linked.graphs.push_back(out);
    }
    // Pushed outputs go out plain, in ascending UID order: one RGBA8 level, channel c read from
    // channel c, with the full 0 to 1 range.
    for (const auto& [uid, place] : handle->outputs)
    {
        if (!isSelected(uid))
            continue;
        SubstanceKit::LinkedOutput output;
        output.uid = uid;
        output.graph = graphIndex[place.graph];
        output.pixelFormat = kSubstanceKitRGBA8;
        output.mipmaps = 1;
        for (uint32_t c = 0; c < 4; ++c)
            output.channels[c] = {linked.graphs[output.graph].firstNode + place.node, c, 0.0f, 1.0f};
        linked.outputs.push_back(output);
    }
    for (const KitFormattedOutput* formatted : keptFormatted)
    {
        SubstanceKit::LinkedOutput output;
        output.uid = formatted->uid;
        output.pixelFormat = formatted->pixelFormat;
        output.mipmaps = formatted->mipmaps;
        output.applyLevels = formatted->shuffle.applyLevels != 0 ? 1 : 0;
        output.channelsOrder = formatted->channelsOrder;
        for (int c = 0; c < 4; ++c)
        {
            const SubstanceLinkerShuffleChannel& channel = formatted->shuffle.channels[c];
            const KitOutputPlace& place = handle->outputs[channel.sourceUID];
            output.graph = graphIndex[place.graph];
            output.channels[c] = {linked.graphs[output.graph].firstNode + place.node, channel.sourceChannel,
                                  channel.low, channel.high};
        }
        linked.outputs.push_back(output);
    }
    // Reached when nothing was pushed or the selection is empty; an earlier blob stays in place
    // then.
    if (linked.outputs.empty())
        return kSubstanceKitNotFound;
    // Replaces the earlier blob, so pointers from a former link must not be used past this point.
    handle->linked = SubstanceKit::WriteLinked(linked);
    *data = handle->linked.data();
    *size = handle->linked.size();
    return kSubstanceKitOK;
}

uint32_t substanceLinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceKitInvalidArgument;
    // Frees the linked bytes too, so copy them first if they are needed longer.
    delete handle;
    return kSubstanceKitOK;
}
