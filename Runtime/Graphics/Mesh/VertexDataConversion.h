#pragma once

#include "Runtime/Graphics/Mesh/ChannelInfo.h"

#include <cstdint>

class VertexData;

// Copies or converts, for vertexCount vertices, every channel of the mask
// that both layouts have. Each side is addressed by its own stream offset,
// channel offset and stride. Equal formats copy the common bytes and zero the
// rest; differing formats convert the common components and fill the others
// (0, except a fourth component of 1 for positions); a pair that cannot be
// converted is reported and that destination channel is left as it was.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const ChannelInfo* sourceChannels,
                  const StreamInfo* sourceStreams, const void* sourceData, const ChannelInfo* destinationChannels,
                  const StreamInfo* destinationStreams, void* destinationData);
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination);
