#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes the GI kit's data files (the layouts documented in
// Platform/GIKit/EnlightenData.h and GeoRGBXTexture.h), little-endian.
namespace gidata
{
struct Guid
{
    uint64_t a = 0;
    uint64_t b = 0;
};

struct Section
{
    uint16_t maskBit = 0;
    uint16_t elementSize = 0;
    std::vector<uint8_t> bytes;
};

struct InputWorkspaceDesc
{
    Guid system;
    std::vector<std::array<float, 6>> samples; // position xyz, normal xyz
    std::vector<uint32_t> sampleClusters;
    std::vector<std::array<float, 6>> clusterBounds;
    std::vector<uint32_t> clusterSampleCounts;
};

struct MaterialDataDesc
{
    uint32_t albedoWidth = 0;
    uint32_t albedoHeight = 0;
    std::vector<uint32_t> clusterTexels;
    std::vector<float> clusterWeights;
    // Empty, or the instance of each cluster (each texel is then written
    // with its instance).
    std::vector<Guid> clusterInstances;
};

struct SystemCoreDesc
{
    Guid system;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t numSamples = 0;
    uint32_t flags = 0;
    std::vector<int32_t> texelSamples;
    std::vector<uint8_t> spare8;
    std::vector<std::array<float, 4>> directionalityBasis;
    std::vector<uint8_t> spare1;
};

struct ProbeSetCoreDesc
{
    Guid probeSet;
    int32_t numProbes = 0;
    int32_t coefficientsPerProbe = 0;
    std::vector<std::pair<int32_t, float>> probes;
    std::vector<uint8_t> spare[4]; // masks 8, 2, 4, 16
};

// A block: tag, version, fixed part, sections in order.
std::vector<uint8_t> WriteBlock(uint32_t version, const std::vector<uint8_t>& fixedPart,
                                const std::vector<Section>& sections, uint32_t tag = 0xAD105174u);

std::vector<uint8_t> WriteInputWorkspace(const InputWorkspaceDesc& desc, uint32_t version = 16);
std::vector<uint8_t> WriteMaterialData(const MaterialDataDesc& desc, uint32_t version = 12);
std::vector<uint8_t> WriteSystemCore(const SystemCoreDesc& desc, uint32_t version = 37);
std::vector<uint8_t> WriteProbeSetCore(const ProbeSetCoreDesc& desc, uint32_t version = 40);
std::vector<uint8_t> WriteVisibilityData(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> WriteFloatBuffer(int32_t width, int32_t height, const std::vector<float>& values);
std::vector<uint8_t> WriteProbePositions(uint32_t count, const std::vector<std::array<float, 4>>& positions);
std::vector<uint8_t> WriteRGBXTexture(int32_t width, int32_t height, const std::vector<uint32_t>& texels);

// A small consistent system (2 × 2 output, 3 samples, 2 clusters) and probe
// set, file by file.
InputWorkspaceDesc SampleInputWorkspace();
MaterialDataDesc SampleMaterialData();
SystemCoreDesc SampleSystemCore();
ProbeSetCoreDesc SampleProbeSetCore();

// The seeds of the GI data fuzz target: one byte naming the reader (0 input
// workspace, 1 visibility, 2 system core, 3 material data, 4 RGBX texture,
// 5 chart map, 6 probe-set core, 7 probe positions), then the file.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildGIDataSeeds();
} // namespace gidata
