#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

// A block remembered together with the label it was taken under.
struct LabelledBlock
{
    void* pointer = nullptr;
    MemLabel label = kMemDefault;

    void Free()
    {
        FreeWithLabel(pointer, label);
        pointer = nullptr;
    }
};
