#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class VertexData;

// The stored forms of vertex data that the reader takes: the current one with
// all eight channel records, and the older ones with six (position, normal,
// colour, two texture coordinate sets, tangent) or none (only the mask, the
// tangent in bit 5, every channel in its default format in one stream).
enum class VertexDataRecords
{
    kEight,
    kSix,
    kNone,
};

// A "VertexData" field as a file of either byte order stores it, written by
// the engine's own transfer; in the other byte order the vertex components
// are reversed too. The older forms keep the records and bytes of the data
// as they are, so the data must fit them (no third or fourth texture
// coordinates for six records, one stream of default formats for none).
std::vector<uint8_t> WriteVertexDataBytes(const VertexData& data, VertexDataRecords records, bool bigEndian);

// The seeds of the vertex-data fuzz target, by file name: each record form,
// in one stream and in the split streams where the form has streams, in both
// byte orders.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildVertexDataSeeds();
