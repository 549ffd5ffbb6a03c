/*
 * Takes bytes through the kit's parsers, writers, linker and renderer. An assembly is parsed,
 * written back and compared, then pushed to a linker whose result goes to Render. Linked data
 * takes the same parse and comparison but goes to Render directly. Render parses its data once
 * more to leave out large fixed sizes, then runs the kit with the callbacks defined here.
 */
#pragma once

#include "Platform/Substance/SubstanceKit.h"
#include "Platform/Substance/SubstanceKitGraph.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Outside bytes as the kit's assemblies and linked data. A refused input
// leaves nothing behind; an accepted one writes back to the same bytes,
// links, and renders every output at a small size.
namespace SubstanceKitExercise
{
// As a default argument, __builtin_LINE gives the line of the call, so the message points at the
// check that failed.
inline void Check(bool holds, int line = __builtin_LINE())
{
    if (holds)
        return;
    std::fprintf(stderr, "SubstanceKitExercise: the check at line %d does not hold\n", line);
    std::abort();
}

// posix_memalign refuses alignments below the size of a pointer, so a request for 4 is raised to 8
// on a 64-bit platform. Failure gives null.
inline void* Allocate(size_t size, size_t alignment)
{
    void* memory = nullptr;
    return posix_memalign(&memory, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) == 0 ? memory : nullptr;
}

inline void Free(void* memory)
{
    std::free(memory);
}

// The image's buffer is this callback's to release; without the call each rendered output would
// leak its pixels.
inline void Output(SubstanceHandle*, uint32_t, SubstanceTexture* image, void*)
{
    Check(image->width != 0 && image->height != 0);
    Free(image->buffer);
}

// Renders every output of linked data whose fixed sizes are small; sizes
// that are inputs are pushed small first.
inline void Render(const uint8_t* data, size_t size)
{
    SubstanceKit::Linked linked;
    if (SubstanceKit::ParseLinked(data, size, linked) != kSubstanceKitOK)
        return;
    // A negative index means the graph has no size input, so it is tested before the array is
    // read. A constant 5 by 5 is rendered, 6 by 5 is not. No context exists yet, so returning
    // leaves nothing to release.
    for (const SubstanceKit::LinkedGraph& graph : linked.graphs)
        if (graph.sizeInput >= 0 && linked.inputs[size_t(graph.sizeInput)].constant &&
            (linked.inputs[size_t(graph.sizeInput)].value[0] > 5 ||
             linked.inputs[size_t(graph.sizeInput)].value[1] > 5))
            return;
    const SubstanceContextCallbacks callbacks{Allocate, Free, Output};
    SubstanceContext* context = nullptr;
    Check(substanceContextInit(&context, &callbacks) == kSubstanceKitOK);
    SubstanceHandle* handle = nullptr;
    Check(substanceHandleInit(&handle, context, data, size, nullptr) == kSubstanceKitOK);
    SubstanceInputDesc desc{};
    // Stops at the first index for which the handle has no description, so the number of inputs
    // need not be known.
    for (uint32_t i = 0; substanceHandleGetInputDesc(handle, i, &desc) == kSubstanceKitOK; ++i)
        if (std::strcmp(desc.name, "$outputsize") == 0)
        {
            const int32_t small[4] = {3, 2, 0, 0};
            substanceHandlePushSetInput(handle, 0, i, desc.inputType, small);
        }
    std::vector<uint32_t> uids;
    for (const SubstanceKit::LinkedOutput& output : linked.outputs)
        uids.push_back(output.uid);
    Check(substanceHandlePushOutputs(handle, kSubstancePushOutputsByUID, uids.data(), uint32_t(uids.size())) ==
          kSubstanceKitOK);
    // Synchronous, so the work is finished before the handle, and after it the context, is
    // released.
    Check(substanceHandleStart(handle, kSubstanceStartSynchronous) == kSubstanceKitOK);
    substanceHandleRelease(handle);
    substanceContextRelease(context);
}
} // namespace SubstanceKitExercise

inline void ExerciseSubstanceAssembly(const uint8_t* data, size_t size)
{
    using SubstanceKitExercise::Check;
    SubstanceKit::Assembly assembly;
    if (SubstanceKit::ParseAssembly(data, size, assembly) != kSubstanceKitOK)
    {
        Check(assembly.graphs.empty());
        return;
    }
    const SubstanceKit::KitVector<uint8_t> written = SubstanceKit::WriteAssembly(assembly);
    // The sizes are compared first, as memcmp reads size bytes from both sides.
    Check(written.size() == size && std::memcmp(written.data(), data, size) == 0);

    // Pushed twice: the second copy collides everywhere and is renumbered.
    SubstanceLinkerContext* context = nullptr;
    Check(substanceLinkerContextInit(&context, kSubstanceLinkerAPIVersion, kSubstanceLinkerPlatform) == 0);
    SubstanceLinkerHandle* linker = nullptr;
    Check(substanceLinkerHandleInit(&linker, context) == 0);
    Check(substanceLinkerHandlePushAssemblyMemory(linker, data, size) == 0);
    Check(substanceLinkerHandlePushAssemblyMemory(linker, data, size) == 0);
    const uint8_t* linked = nullptr;
    size_t linkedSize = 0;
    const uint32_t error = substanceLinkerHandleLink(linker, &linked, &linkedSize);
    if (error == kSubstanceKitOK)
    {
        SubstanceKit::Linked parsed;
        // The linked bytes come from the linker and are not freed here, so they are parsed and
        // rendered before its handle is released.
        Check(SubstanceKit::ParseLinked(linked, linkedSize, parsed) == kSubstanceKitOK);
        SubstanceKitExercise::Render(linked, linkedSize);
    }
    else
        Check(error == kSubstanceKitNotFound); // no outputs at all
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
}

inline void ExerciseSubstanceLinkedData(const uint8_t* data, size_t size)
{
    // Size 0 trusts the header's size: only for the engine's own saved copies.
    if (size == 0)
        return;
    SubstanceKit::Linked linked;
    if (SubstanceKit::ParseLinked(data, size, linked) != kSubstanceKitOK)
    {
        SubstanceKitExercise::Check(linked.outputs.empty() && linked.nodes.empty());
        return;
    }
    const SubstanceKit::KitVector<uint8_t> written = SubstanceKit::WriteLinked(linked);
    SubstanceKitExercise::Check(written.size() == size && std::memcmp(written.data(), data, size) == 0);
    // The original bytes serve here, since the check above has shown them equal to the written
    // ones.
    SubstanceKitExercise::Render(data, size);
}
