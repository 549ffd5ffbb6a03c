/*
 * Copies out the calling thread's entered methods; at depth 300 the list holds the outermost 256,
 * while GetDepth still returns 300.
 */
#include "Platform/ManagedRuntime/CallStack.h"

#include <algorithm>

namespace Nakri
{
thread_local constinit CallStack::Frames CallStack::s_Frames{};

std::vector<const MethodInfo*> CallStack::GetEnteredMethods()
{
    const Frames& frames = s_Frames;
    const uint32_t recorded = std::min(frames.depth, kCapacity);
    return std::vector<const MethodInfo*>(frames.methods, frames.methods + recorded);
}

uint32_t CallStack::GetDepth()
{
    return s_Frames.depth;
}
} // namespace Nakri
