#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// A 32-bit layer mask, laid out as the engine's BitField.
struct LayerMask
{
    int32_t m_Mask = 0;

    // Both ways the bits stay as they are.
    static int32_t op_Implicit(LayerMask mask) { return mask.m_Mask; }
    static LayerMask op_Implicit(int32_t bits)
    {
        LayerMask mask;
        mask.m_Mask = bits;
        return mask;
    }

    // The number of a layer of the project's settings; -1 for a name the
    // project lacks.
    static int32_t NameToLayer(System::String* layerName);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::LayerMask);
