#include "Runtime/Platform/iOS/DisplayManager.h"

namespace
{
PresentationHook s_PresentationHook = nullptr;
} // namespace

int32_t GetDisplayCount()
{
    return 1;
}

bool IsDisplayActive(int32_t display)
{
    return display == 0;
}

void SetPresentationHook(PresentationHook hook)
{
    s_PresentationHook = hook;
}

void CallPresentationHook(int32_t presenting)
{
    if (s_PresentationHook != nullptr)
        s_PresentationHook(presenting);
}
