/*
 * Hands one memory label to the counted base and its containers.
 */
#include "Runtime/Camera/RenderLoops/CullRenderData.h"

CullRenderData::CullRenderData(MemLabel label)
    : ThreadSharedObject<CullRenderData>(label), nodeQueue(label), callbackNodes(label), sortingGroups(label)
{
}
