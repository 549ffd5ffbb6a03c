#pragma once

// The capabilities of the Metal device: what its MTLDevice answers, and
// the record filled from it at the device's creation.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

struct GraphicsCaps;

namespace metal
{
class MTLDevice;
}

// The answers the capabilities are made from.
struct MetalDeviceFacts
{
    core::string name;
    bool gpuFamily2v1 = false;
    bool gpuFamily3v1 = false;
    bool gpuFamily3v2 = false;
    // Whether the device answers supportsTextureSampleCount:, and, bit n,
    // the counts n from 1 to 32 it accepts.
    bool answersSampleCounts = false;
    uint64_t sampleCounts = 0;
    int physicalMemoryMB = 0;
    // GetOSVersionNumber's form.
    int osVersion = 0;
    bool hasVertexBufferOffset = false;
    bool hasTextureViews = false;
    bool hasTextureUsage = false;
};

// From the device, the platform's memory and system version, and what the
// framework's protocols and the texture descriptor class offer.
MetalDeviceFacts ReadMetalDeviceFacts(metal::MTLDevice* device);

// Prints "Initializing Metal device caps: %s\n" with the name and writes the
// record; fields that Metal does not decide stay as they are.
void InitMetalGraphicsCaps(const MetalDeviceFacts& facts, GraphicsCaps& caps);
