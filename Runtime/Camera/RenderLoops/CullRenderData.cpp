#include "Runtime/Camera/RenderLoops/CullRenderData.h"

#include <algorithm>

CullRenderData::CullRenderData(MemLabel label)
    : ThreadSharedObject<CullRenderData>(label), nodeQueue(label), loopNodes(label), callbackNodes(label),
      sortingGroups(label)
{
}

int32_t CullRenderData::GetOrdinaryNodeCount() const
{
    return std::min(const_cast<RenderNodeQueue&>(nodeQueue).GetCount(), int32_t(loopNodes.size()));
}
