#include "Platform/Substance/SubstanceKit.h"
#include "Platform/Substance/SubstanceKitFailures.h"
#include "Platform/Substance/SubstanceKitGraph.h"
#include "Platform/Substance/SubstanceKitPixels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

using SubstanceKit::KitVector;

struct SubstanceContext
{
    SubstanceContextCallbacks callbacks{};
    std::atomic<uint64_t> computed{0};
    std::atomic<uint64_t> nodesEvaluated{0};
};

namespace
{
thread_local SubstanceContext* t_KitCurrentContext = nullptr;

// The results of one node at one size, kept between starts while the
// budget allows.
struct KitNodeResult
{
    KitVector<float> pixels;
    int32_t width = 0;
    int32_t height = 0;
    bool valid = false;
};

constexpr uint32_t kKitDefaultSizeLog2 = 3;
constexpr uint32_t kKitMaxSizeLog2 = 12;
} // namespace

SubstanceContext* SubstanceKit::CurrentContext()
{
    return t_KitCurrentContext;
}

void* SubstanceKit::ContextAllocate(SubstanceContext* context, size_t size, size_t alignment)
{
    void* memory = context->callbacks.memoryAlloc(size == 0 ? 1 : size, alignment);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

void SubstanceKit::ContextFree(SubstanceContext* context, void* memory)
{
    if (memory != nullptr)
        context->callbacks.memoryFree(memory);
}

SubstanceKit::ContextScope::ContextScope(SubstanceContext* context) : m_Previous(t_KitCurrentContext)
{
    t_KitCurrentContext = context;
}

SubstanceKit::ContextScope::~ContextScope()
{
    t_KitCurrentContext = m_Previous;
}

struct SubstanceHandle
{
    SubstanceContext* context = nullptr;
    void* userData = nullptr;
    SubstanceKit::Linked linked;
    // Current values of the linked inputs, and which changed since the last start.
    KitVector<std::array<float, 4>> values;
    KitVector<uint8_t> changed;
    // Linked input index of each input description.
    KitVector<uint32_t> descInputs;
    KitVector<uint32_t> pushedOutputs;
    KitVector<KitNodeResult> results;
    SubstanceHardwareResources resources{};
    size_t cachedBytes = 0;
};

namespace
{
// Every entry point runs with its context current and turns a failed
// allocation into an error code.
template <class Body> uint32_t KitGuarded(SubstanceContext* context, Body body)
{
    SubstanceKit::ContextScope scope(context);
    try
    {
        return body();
    }
    catch (const std::bad_alloc&)
    {
        return kSubstanceKitOutOfMemory;
    }
}

void KitDropResults(SubstanceHandle& handle)
{
    for (KitNodeResult& result : handle.results)
    {
        result.pixels.clear();
        result.pixels.shrink_to_fit();
        result.valid = false;
    }
    handle.cachedBytes = 0;
}

uint64_t KitBudget(const SubstanceHandle& handle)
{
    return handle.resources.systemMemoryBudget == 0 ? UINT64_MAX : handle.resources.systemMemoryBudget;
}

// Size of a graph's images from its "$outputsize" (log2 of each side).
void KitGraphSize(const SubstanceHandle& handle, uint32_t graph, int32_t& width, int32_t& height)
{
    uint32_t log2Width = kKitDefaultSizeLog2, log2Height = kKitDefaultSizeLog2;
    const int32_t input = handle.linked.graphs[graph].sizeInput;
    if (input >= 0)
    {
        const std::array<float, 4>& v = handle.values[size_t(input)];
        log2Width = uint32_t(std::clamp(SubstanceKit::KitToInt(v[0]), 0, int32_t(kKitMaxSizeLog2)));
        log2Height = uint32_t(std::clamp(SubstanceKit::KitToInt(v[1]), 0, int32_t(kKitMaxSizeLog2)));
    }
    width = int32_t(1) << log2Width;
    height = int32_t(1) << log2Height;
}

// Drops the results of nodes that read a changed input, directly or
// through other nodes.
void KitInvalidateChanged(SubstanceHandle& handle)
{
    const KitVector<SubstanceKit::Node>& nodes = handle.linked.nodes;
    KitVector<uint8_t> stale(nodes.size(), 0);
    for (size_t n = 0; n < nodes.size(); ++n)
    {
        const char* schema = SubstanceKit::NodeParamSchema(nodes[n].kind);
        for (int i = 0; schema[i] != 0; ++i)
        {
            const SubstanceKit::Param& p = nodes[n].params[i];
            if ((p.tag == SubstanceKit::kParamInput && handle.changed[p.ref] != 0) ||
                (p.tag == SubstanceKit::kParamNode && stale[p.ref] != 0))
                stale[n] = 1;
        }
        if (stale[n] != 0 && handle.results[n].valid)
        {
            handle.cachedBytes -= handle.results[n].pixels.size() * sizeof(float);
            handle.results[n].pixels.clear();
            handle.results[n].pixels.shrink_to_fit();
            handle.results[n].valid = false;
        }
    }
    std::fill(handle.changed.begin(), handle.changed.end(), uint8_t(0));
}

void KitParamValue(const SubstanceHandle& handle, const SubstanceKit::Param& p, float out[4])
{
    if (p.tag == SubstanceKit::kParamInput)
        std::memcpy(out, handle.values[p.ref].data(), sizeof(float) * 4);
    else
        std::memcpy(out, p.value, sizeof(float) * 4);
}

void KitEvaluateNode(SubstanceHandle& handle, uint32_t index, int32_t width, int32_t height)
{
    KitNodeResult& result = handle.results[index];
    if (result.valid && result.width == width && result.height == height)
        return;
    const SubstanceKit::Node& node = handle.linked.nodes[index];
    const char* schema = SubstanceKit::NodeParamSchema(node.kind);
    float values[SubstanceKit::kMaxParams][4] = {};
    const float* sources[SubstanceKit::kMaxParams] = {};
    for (int i = 0; schema[i] != 0; ++i)
    {
        const SubstanceKit::Param& p = node.params[i];
        if (p.tag == SubstanceKit::kParamNode)
        {
            KitEvaluateNode(handle, p.ref, width, height);
            sources[i] = handle.results[p.ref].pixels.data();
        }
        else
            KitParamValue(handle, p, values[i]);
    }
    if (result.valid)
        handle.cachedBytes -= result.pixels.size() * sizeof(float);
    result.valid = false;
    result.pixels.resize(size_t(width) * size_t(height) * 4);
    SubstanceKit::EvaluateNodePixels(node.kind, values, sources, width, height, result.pixels.data());
    result.width = width;
    result.height = height;
    result.valid = true;
    handle.cachedBytes += result.pixels.size() * sizeof(float);
    handle.context->nodesEvaluated.fetch_add(1, std::memory_order_relaxed);
}

uint32_t KitComputeOutput(SubstanceHandle& handle, const SubstanceKit::LinkedOutput& output)
{
    int32_t width = 0, height = 0;
    KitGraphSize(handle, output.graph, width, height);
    for (const SubstanceKit::LinkedChannel& channel : output.channels)
        KitEvaluateNode(handle, channel.node, width, height);

    const float* channels[4];
    float low[4], high[4];
    for (int c = 0; c < 4; ++c)
    {
        channels[c] = handle.results[output.channels[c].node].pixels.data() + output.channels[c].channel;
        low[c] = output.applyLevels != 0 ? output.channels[c].low : 0.0f;
        high[c] = output.applyLevels != 0 ? output.channels[c].high : 1.0f;
    }
    const uint32_t fullChain = SubstanceKit::FullMipChain(width, height);
    const uint32_t levels = output.mipmaps == 0 ? fullChain : std::min(output.mipmaps, fullChain);
    const size_t size = SubstanceKit::EncodedSize(output.pixelFormat, width, height, levels);
    uint8_t* buffer = static_cast<uint8_t*>(SubstanceKit::ContextAllocate(handle.context, size, 16));
    try
    {
        SubstanceKit::EncodeOutput(output.pixelFormat, channels, low, high, width, height, levels, buffer);
    }
    catch (...)
    {
        SubstanceKit::ContextFree(handle.context, buffer);
        throw;
    }
    handle.context->computed.fetch_add(1, std::memory_order_relaxed);

    SubstanceTexture image{};
    image.buffer = buffer;
    image.width = uint16_t(width);
    image.height = uint16_t(height);
    image.pixelFormat = uint8_t(output.pixelFormat);
    image.channelsOrder = uint8_t(output.channelsOrder);
    image.mipmapCount = uint8_t(output.mipmaps == 0 ? 0 : levels);
    if (handle.context->callbacks.outputCompleted != nullptr)
        handle.context->callbacks.outputCompleted(&handle, output.uid, &image, handle.userData);
    else
        SubstanceKit::ContextFree(handle.context, buffer);
    return kSubstanceKitOK;
}
} // namespace

uint32_t substanceContextInit(SubstanceContext** context, const SubstanceContextCallbacks* callbacks)
{
    if (context == nullptr || callbacks == nullptr || callbacks->memoryAlloc == nullptr ||
        callbacks->memoryFree == nullptr)
        return kSubstanceKitInvalidArgument;
    void* memory = callbacks->memoryAlloc(sizeof(SubstanceContext), alignof(SubstanceContext));
    if (memory == nullptr)
        return kSubstanceKitOutOfMemory;
    *context = new (memory) SubstanceContext();
    (*context)->callbacks = *callbacks;
    return kSubstanceKitOK;
}

uint32_t substanceContextRelease(SubstanceContext* context)
{
    if (context == nullptr)
        return kSubstanceKitInvalidArgument;
    const SubstanceFreeCallback memoryFree = context->callbacks.memoryFree;
    context->~SubstanceContext();
    memoryFree(context);
    return kSubstanceKitOK;
}

uint64_t substanceContextGetComputeCount(const SubstanceContext* context)
{
    return context != nullptr ? context->computed.load(std::memory_order_relaxed) : 0;
}

uint64_t substanceContextGetNodeEvaluationCount(const SubstanceContext* context)
{
    return context != nullptr ? context->nodesEvaluated.load(std::memory_order_relaxed) : 0;
}

uint32_t substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* linkedData, size_t size,
                             void* userData)
{
    if (handle == nullptr || context == nullptr || linkedData == nullptr)
        return kSubstanceKitInvalidArgument;
    *handle = nullptr;
    if (const uint32_t injected = SubstanceKit::TakeInjectedFailure(kSubstanceKitCallHandleInit))
        return injected;
    return KitGuarded(
        context,
        [&]() -> uint32_t
        {
            void* memory = SubstanceKit::ContextAllocate(context, sizeof(SubstanceHandle), alignof(SubstanceHandle));
            SubstanceHandle* made = new (memory) SubstanceHandle();
            made->context = context;
            made->userData = userData;
            try
            {
                const uint32_t error =
                    SubstanceKit::ParseLinked(static_cast<const uint8_t*>(linkedData), size, made->linked);
                if (error == kSubstanceKitOK)
                {
                    made->values.resize(made->linked.inputs.size());
                    made->changed.assign(made->linked.inputs.size(), uint8_t(0));
                    for (size_t i = 0; i < made->linked.inputs.size(); ++i)
                    {
                        std::memcpy(made->values[i].data(), made->linked.inputs[i].value, sizeof(float) * 4);
                        if (!made->linked.inputs[i].constant)
                            made->descInputs.push_back(uint32_t(i));
                    }
                    made->results.resize(made->linked.nodes.size());
                    *handle = made;
                    return kSubstanceKitOK;
                }
                made->~SubstanceHandle();
                SubstanceKit::ContextFree(context, memory);
                return error;
            }
            catch (...)
            {
                made->~SubstanceHandle();
                SubstanceKit::ContextFree(context, memory);
                throw;
            }
        });
}

uint32_t substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* desc)
{
    if (handle == nullptr || desc == nullptr)
        return kSubstanceKitInvalidArgument;
    if (index >= handle->descInputs.size())
        return kSubstanceKitNotFound;
    const SubstanceKit::InputDef& input = handle->linked.inputs[handle->descInputs[index]];
    desc->inputId = input.uid;
    desc->inputType = input.type;
    std::memcpy(desc->defaultValue, input.value, sizeof(desc->defaultValue));
    desc->name = input.name.c_str();
    return kSubstanceKitOK;
}

uint32_t substanceHandlePushSetInput(SubstanceHandle* handle, uint32_t flags, uint32_t index, uint32_t type,
                                     const void* value)
{
    if (handle == nullptr || (flags != kSubstancePushValue && flags != kSubstancePushHint))
        return kSubstanceKitInvalidArgument;
    if (const uint32_t injected = SubstanceKit::TakeInjectedFailure(kSubstanceKitCallPushSetInput))
        return injected;
    if (index >= handle->descInputs.size())
        return kSubstanceKitNotFound;
    const uint32_t linkedIndex = handle->descInputs[index];
    const SubstanceKit::InputDef& input = handle->linked.inputs[linkedIndex];
    if (type != input.type)
        return kSubstanceKitInvalidArgument;
    // A hint says the input may change soon; the kit keeps what it computed
    // either way, within the budget.
    if (flags == kSubstancePushHint || type == kSubstanceKitImage)
        return kSubstanceKitOK;
    if (value == nullptr)
        return kSubstanceKitInvalidArgument;
    std::array<float, 4> next;
    if (SubstanceKit::IsIntegerInputType(type))
    {
        int32_t integers[4];
        std::memcpy(integers, value, sizeof(integers));
        for (int i = 0; i < 4; ++i)
            next[size_t(i)] = float(integers[i]);
    }
    else
    {
        std::memcpy(next.data(), value, sizeof(float) * 4);
        for (float v : next)
            if (!std::isfinite(v))
                return kSubstanceKitInvalidArgument;
    }
    if (next != handle->values[linkedIndex])
    {
        handle->values[linkedIndex] = next;
        handle->changed[linkedIndex] = 1;
    }
    return kSubstanceKitOK;
}

uint32_t substanceHandlePushOutputs(SubstanceHandle* handle, uint32_t flags, const uint32_t* uids, uint32_t count)
{
    if (handle == nullptr || (uids == nullptr && count != 0) ||
        (flags != kSubstancePushOutputsByUID && flags != kSubstancePushOutputsHint))
        return kSubstanceKitInvalidArgument;
    if (const uint32_t injected = SubstanceKit::TakeInjectedFailure(kSubstanceKitCallPushOutputs))
        return injected;
    return KitGuarded(handle->context,
                      [&]() -> uint32_t
                      {
                          KitVector<uint32_t> found;
                          for (uint32_t i = 0; i < count; ++i)
                          {
                              uint32_t at = uint32_t(handle->linked.outputs.size());
                              for (uint32_t o = 0; o < handle->linked.outputs.size(); ++o)
                                  if (handle->linked.outputs[o].uid == uids[i])
                                      at = o;
                              if (at == handle->linked.outputs.size())
                                  return kSubstanceKitNotFound;
                              found.push_back(at);
                          }
                          // Outputs pushed as hints are only expected later.
                          if (flags == kSubstancePushOutputsByUID)
                              for (uint32_t at : found)
                                  if (std::find(handle->pushedOutputs.begin(), handle->pushedOutputs.end(), at) ==
                                      handle->pushedOutputs.end())
                                      handle->pushedOutputs.push_back(at);
                          return kSubstanceKitOK;
                      });
}

uint32_t substanceHandleStart(SubstanceHandle* handle, uint32_t mode)
{
    if (handle == nullptr || mode != kSubstanceStartSynchronous)
        return kSubstanceKitInvalidArgument;
    if (const uint32_t injected = SubstanceKit::TakeInjectedFailure(kSubstanceKitCallStart))
        return injected;
    const uint32_t error = KitGuarded(handle->context,
                                      [&]() -> uint32_t
                                      {
                                          KitInvalidateChanged(*handle);
                                          KitVector<uint32_t> outputs;
                                          outputs.swap(handle->pushedOutputs);
                                          for (uint32_t at : outputs)
                                              KitComputeOutput(*handle, handle->linked.outputs[at]);
                                          return kSubstanceKitOK;
                                      });
    if (error != kSubstanceKitOK || handle->cachedBytes > KitBudget(*handle))
    {
        SubstanceKit::ContextScope scope(handle->context);
        KitDropResults(*handle);
    }
    return error;
}

uint32_t substanceHandleFlush(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceKitInvalidArgument;
    handle->pushedOutputs.clear();
    return kSubstanceKitOK;
}

uint32_t substanceHandleSetEngineResources(SubstanceHandle* handle, const SubstanceHardwareResources* resources)
{
    if (handle == nullptr || resources == nullptr)
        return kSubstanceKitInvalidArgument;
    if (const uint32_t injected = SubstanceKit::TakeInjectedFailure(kSubstanceKitCallSetEngineResources))
        return injected;
    for (uint8_t use : resources->cpusUse)
        if (use != 0 && use != Substance_Resource_DoNotUse && use != Substance_Resource_FullUse)
            return kSubstanceKitInvalidArgument;
    handle->resources = *resources;
    return kSubstanceKitOK;
}

uint32_t substanceHandleGetEngineResources(const SubstanceHandle* handle, SubstanceHardwareResources* resources)
{
    if (handle == nullptr || resources == nullptr)
        return kSubstanceKitInvalidArgument;
    *resources = handle->resources;
    return kSubstanceKitOK;
}

size_t substanceHandleGetCachedBytes(const SubstanceHandle* handle)
{
    return handle != nullptr ? handle->cachedBytes : 0;
}

uint32_t substanceHandleRelease(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceKitInvalidArgument;
    SubstanceContext* context = handle->context;
    SubstanceKit::ContextScope scope(context);
    handle->~SubstanceHandle();
    SubstanceKit::ContextFree(context, handle);
    return kSubstanceKitOK;
}
