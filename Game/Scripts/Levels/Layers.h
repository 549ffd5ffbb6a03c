#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace Game
{
// The layer numbers that the sound rays (the walls) and the path movers'
// sound check (the block layer) cast against, looked up by name when the
// class is first used.
class Layers : public System::Object
{
    NAKRI_CLASS(Layers, System::Object)

public:
    static int32_t WallLayer() { return Statics().wallLayer; }
    static int32_t BlockLayer() { return Statics().blockLayer; }
    // 1 shifted left by the layer: the masks to cast against.
    static int32_t WallMask() { return Statics().wallMask; }
    static int32_t BlockMask() { return Statics().blockMask; }

    // The mask of one layer. A layer outside 0..31 (-1: the project lacks
    // the name) is reported naming the layer and gives mask 0, with which
    // casts find nothing.
    static int32_t MaskOf(int32_t layer, const char* layerName);

    static void Register(Nakri::ImageBuilder& image);

private:
    struct Numbers
    {
        int32_t wallLayer;
        int32_t blockLayer;
        int32_t wallMask;
        int32_t blockMask;
    };
    // The class's static constructor.
    static const Numbers& Statics();
};
} // namespace Game
