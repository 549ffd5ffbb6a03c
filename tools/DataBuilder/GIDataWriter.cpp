/*
 * Turns descriptions of GI data into the byte layouts of the data files, and builds fuzzing seeds
 * from small samples. The four block formats each assemble a fixed part and a list of sections and
 * hand them to WriteBlock; the plain formats write a short header followed by one raw array.
 * Scalars go through PutGIValue and arrays through GIBytesOf, which copy memory as it stands, so
 * the output has the byte order of the machine that runs the code. The functions share no state
 * and can be called in any order.
 */
#include "tools/DataBuilder/GIDataWriter.h"

#include <cstring>

namespace gidata
{
namespace
{
// Appends the bytes of the value, so T must be trivially copyable and its type decides how many
// bytes go out. That is why the callers cast sizes to uint32_t: a 64-bit size_t would write eight
// bytes and shift everything after it. The memcpy also allows for an unaligned end of the buffer.
template <class T> void PutGIValue(std::vector<uint8_t>& out, const T& value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

template <class T> std::vector<uint8_t> GIBytesOf(const std::vector<T>& values)
{
    std::vector<uint8_t> out(values.size() * sizeof(T));
    // An empty vector may return a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (!values.empty())
        std::memcpy(out.data(), values.data(), out.size());
    return out;
}

void PutGIGuid(std::vector<uint8_t>& out, const Guid& guid)
{
    PutGIValue(out, guid.a);
    PutGIValue(out, guid.b);
}
} // namespace

// Each section is an 8-byte header (mask 2, element size 2, length 4) and then its bytes. A
// 16-byte fixed part and one section of 12 bytes give 4 + 4 + 16 + 8 + 12 = 44 bytes.
std::vector<uint8_t> WriteBlock(uint32_t version, const std::vector<uint8_t>& fixedPart,
                                const std::vector<Section>& sections, uint32_t tag)
{
    std::vector<uint8_t> out;
    PutGIValue(out, tag);
    PutGIValue(out, version);
    out.insert(out.end(), fixedPart.begin(), fixedPart.end());
    for (const Section& section : sections)
    {
        PutGIValue(out, section.maskBit);
        PutGIValue(out, section.elementSize);
        // The length counts bytes, not elements: three samples of 24 bytes give 72. An empty
        // section still writes its header, with length 0.
        PutGIValue(out, uint32_t(section.bytes.size()));
        out.insert(out.end(), section.bytes.begin(), section.bytes.end());
    }
    return out;
}

std::vector<uint8_t> WriteInputWorkspace(const InputWorkspaceDesc& desc, uint32_t version)
{
    std::vector<uint8_t> fixed;
    PutGIGuid(fixed, desc.system);
    // The element sizes are written by hand and must follow the element types: six floats make 24,
    // one uint32_t or float makes 4.
    return WriteBlock(version, fixed,
                      {{0, 24, GIBytesOf(desc.samples)},
                       {2, 4, GIBytesOf(desc.sampleClusters)},
                       {8, 24, GIBytesOf(desc.clusterBounds)},
                       {16, 4, GIBytesOf(desc.clusterSampleCounts)}});
}

std::vector<uint8_t> WriteMaterialData(const MaterialDataDesc& desc, uint32_t version)
{
    std::vector<uint8_t> fixed;
    PutGIValue(fixed, uint32_t(desc.clusterTexels.size()));
    PutGIValue(fixed, desc.albedoWidth);
    PutGIValue(fixed, desc.albedoHeight);
    // A fourth word of zero brings the fixed part to 16 bytes.
    PutGIValue(fixed, uint32_t(0));
    // The section with mask 1 has two layouts, told apart by element size: bare 4-byte texels, or
    // 20-byte records of a texel followed by its 16-byte instance.
    if (desc.clusterInstances.empty())
        return WriteBlock(version, fixed,
                          {{1, 4, GIBytesOf(desc.clusterTexels)}, {2, 4, GIBytesOf(desc.clusterWeights)}});
    std::vector<uint8_t> texels;
    for (size_t c = 0; c < desc.clusterTexels.size(); ++c)
    {
        PutGIValue(texels, desc.clusterTexels[c]);
        // Clusters beyond the end of clusterInstances get a zero Guid, so the number of records
        // always equals the cluster count in the fixed part.
        PutGIGuid(texels, c < desc.clusterInstances.size() ? desc.clusterInstances[c] : Guid{});
    }
    return WriteBlock(version, fixed, {{1, 20, texels}, {2, 4, GIBytesOf(desc.clusterWeights)}});
}

std::vector<uint8_t> WriteSystemCore(const SystemCoreDesc& desc, uint32_t version)
{
    std::vector<uint8_t> fixed;
    PutGIGuid(fixed, desc.system);
    PutGIValue(fixed, desc.outputWidth);
    PutGIValue(fixed, desc.outputHeight);
    PutGIValue(fixed, desc.numSamples);
    PutGIValue(fixed, desc.flags);
    // The Guid and four 4-byte fields fill 32 bytes; zeros pad the fixed part to 48.
    fixed.resize(48, 0);
    // The sections are not sorted by mask: the order is 0, 8, 4, 1. The two spare ones are raw
    // bytes, hence element size 1.
    return WriteBlock(version, fixed,
                      {{0, 4, GIBytesOf(desc.texelSamples)},
                       {8, 1, desc.spare8},
                       {4, 16, GIBytesOf(desc.directionalityBasis)},
                       {1, 1, desc.spare1}});
}

std::vector<uint8_t> WriteProbeSetCore(const ProbeSetCoreDesc& desc, uint32_t version)
{
    std::vector<uint8_t> fixed;
    PutGIGuid(fixed, desc.probeSet);
    PutGIValue(fixed, desc.numProbes);
    PutGIValue(fixed, desc.coefficientsPerProbe);
    // The fields above take 16 + 4 + 4 = 24 bytes; the other 168 are zeros.
    fixed.resize(192, 0);
    std::vector<uint8_t> probes;
    for (const std::pair<int32_t, float>& probe : desc.probes)
    {
        // Written member by member because std::pair is not guaranteed to be trivially copyable,
        // which rules out GIBytesOf. Each record takes 8 bytes.
        PutGIValue(probes, probe.first);
        PutGIValue(probes, probe.second);
    }
    // All five sections are written even when a spare one is empty. The masks must stay paired
    // with the spare indices as listed here.
    return WriteBlock(
        version, fixed,
        {{1, 8, probes}, {8, 1, desc.spare[0]}, {2, 1, desc.spare[1]}, {4, 1, desc.spare[2]}, {16, 1, desc.spare[3]}});
}

std::vector<uint8_t> WriteVisibilityData(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out;
    PutGIValue(out, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// The size is not compared with the number of values, so a header without data can be written: 0
// by 7 with no values gives just 8 bytes.
std::vector<uint8_t> WriteFloatBuffer(int32_t width, int32_t height, const std::vector<float>& values)
{
    std::vector<uint8_t> out;
    PutGIValue(out, width);
    PutGIValue(out, height);
    const std::vector<uint8_t> bytes = GIBytesOf(values);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// The count is a parameter of its own, not taken from the vector, so that a seed can claim more
// positions than it holds.
std::vector<uint8_t> WriteProbePositions(uint32_t count, const std::vector<std::array<float, 4>>& positions)
{
    std::vector<uint8_t> out;
    PutGIValue(out, count);
    const std::vector<uint8_t> bytes = GIBytesOf(positions);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::vector<uint8_t> WriteRGBXTexture(int32_t width, int32_t height, const std::vector<uint32_t>& texels)
{
    std::vector<uint8_t> out;
    PutGIValue(out, width);
    PutGIValue(out, height);
    const std::vector<uint8_t> bytes = GIBytesOf(texels);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

InputWorkspaceDesc SampleInputWorkspace()
{
    InputWorkspaceDesc desc;
    // SampleSystemCore uses the same Guid, which ties the two files to one system.
    desc.system = {0x3f00000000000001ull, 0x22ull};
    desc.samples = {{0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 1, 0}};
    // Samples 0 and 1 belong to cluster 0 and sample 2 to cluster 1. The counts 2 and 1 below, and
    // the bounds, have to follow any change here.
    desc.sampleClusters = {0, 0, 1};
    desc.clusterBounds = {{0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0}};
    desc.clusterSampleCounts = {2, 1};
    return desc;
}

MaterialDataDesc SampleMaterialData()
{
    MaterialDataDesc desc;
    desc.albedoWidth = 2;
    desc.albedoHeight = 2;
    // One entry for each of the two clusters in SampleInputWorkspace. clusterInstances stays
    // empty, so this sample takes the layout with 4-byte texels.
    desc.clusterTexels = {0, 3};
    desc.clusterWeights = {1.0f, 0.5f};
    return desc;
}

SystemCoreDesc SampleSystemCore()
{
    SystemCoreDesc desc;
    desc.system = {0x3f00000000000001ull, 0x22ull};
    desc.outputWidth = 2;
    desc.outputHeight = 2;
    desc.numSamples = 3;
    // One entry for each of the 2 × 2 output texels: 0 to 2 name the three samples, and -1 names
    // none of them.
    desc.texelSamples = {0, 1, -1, 2};
    desc.spare8 = std::vector<uint8_t>(40, 8);
    desc.directionalityBasis = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    desc.spare1 = std::vector<uint8_t>(24, 1);
    return desc;
}

ProbeSetCoreDesc SampleProbeSetCore()
{
    ProbeSetCoreDesc desc;
    desc.probeSet = {0x77ull, 0x88ull};
    desc.numProbes = 2;
    desc.coefficientsPerProbe = 9;
    desc.probes = {{0, 1.0f}, {2, 0.25f}};
    // Entries 1 and 3 stay empty, so the seed has both filled and empty spare sections.
    desc.spare[0] = {1, 2, 3};
    desc.spare[2] = {4};
    return desc;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildGIDataSeeds()
{
    // The two "huge" seeds claim 0xffffffff entries or bytes but carry only 16 and 2 bytes of
    // data. The visibility one is spelled out byte by byte because WriteVisibilityData always
    // writes the true length.
    const std::vector<std::pair<std::string, std::pair<uint8_t, std::vector<uint8_t>>>> files = {
        {"input-workspace", {0, WriteInputWorkspace(SampleInputWorkspace())}},
        {"visibility", {1, WriteVisibilityData({1, 2, 3, 4, 5})}},
        {"system-core", {2, WriteSystemCore(SampleSystemCore())}},
        {"material-data", {3, WriteMaterialData(SampleMaterialData())}},
        {"rgbx-texture", {4, WriteRGBXTexture(2, 1, {0xff0000ffu, 0xff00ff00u})}},
        {"chart-map", {5, WriteFloatBuffer(2, 2, {0, 1, 1, 2})}},
        {"chart-map-empty", {5, WriteFloatBuffer(0, 7, {})}},
        {"probe-set-core", {6, WriteProbeSetCore(SampleProbeSetCore())}},
        {"probe-positions", {7, WriteProbePositions(2, {{0, 0, 0, 1}, {1, 2, 3, 1}})}},
        {"probe-positions-huge-count", {7, WriteProbePositions(0xffffffffu, {{0, 0, 0, 1}})}},
        {"visibility-huge-length", {1, {0xff, 0xff, 0xff, 0xff, 1, 2}}},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (const auto& file : files)
    {
        // The braces make a vector of one element, the reader's number; parentheses would make
        // that many zero bytes.
        std::vector<uint8_t> bytes = {file.second.first};
        bytes.insert(bytes.end(), file.second.second.begin(), file.second.second.end());
        seeds.push_back({file.first, bytes});
    }
    return seeds;
}
} // namespace gidata
