#pragma once

#include <cstddef>
#include <cstdint>

class Mesh;

// The script API's vertex channel arrays, over plain memory: the binding
// turns managed arrays into a pointer to their first element and makes the
// arrays it returns. An element kind of 0 means float elements, any other
// value 4-byte colours.

// The name scripts know a channel by ("vertices", "normals", "colors", "uv"
// to "uv4", "tangents"), for messages; "" for no channel.
const char* GetMeshChannelScriptName(int32_t channel);

// Channels 0 to 7 go to their setters (3 to 6 only with dimension 2, 3 or
// 4); any other channel does nothing.
void SetMeshChannelFromArray(Mesh& mesh, int32_t channel, int32_t elementKind, int32_t dimension, const void* values,
                             uint32_t count);

// The element of the array a channel is read into.
enum MeshChannelArrayType
{
    // No array (null): a dimension other than 2, 3 or 4, or no such channel.
    kMeshChannelArrayNone = 0,
    kMeshChannelArrayColor32,
    kMeshChannelArrayColor,
    kMeshChannelArrayVector2,
    kMeshChannelArrayVector3,
    kMeshChannelArrayVector4,
};

MeshChannelArrayType GetMeshChannelArrayType(int32_t channel, int32_t elementKind, int32_t dimension);
size_t GetMeshChannelArrayElementSize(MeshChannelArrayType type);
// Writes one element per vertex, converted from the stored format; an absent
// channel reads as zeros.
void FillMeshChannelArray(const Mesh& mesh, int32_t channel, MeshChannelArrayType type, void* out);
