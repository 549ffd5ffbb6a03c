#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>
#include <type_traits>

class Shader;

// One (render node, material) pair to draw. The sorts move these as raw
// 48-byte records.
struct RenderObjectRecord
{
    // The replacement shader when one is in force, else the material's.
    Shader* shader;
    // Material instance ID << 20 | low 20 bits of the node's property key
    // (0 there for materials with instancing variants).
    uint32_t sortWord;
    uint32_t nodeIndex;
    // Compared as signed 16-bit.
    int16_t renderQueue;
    uint16_t subMeshIndex;
    // 0xFFFF without a replacement shader.
    uint16_t subShaderIndex;
    uint16_t materialIndex;
    float sortDistance;
    // In front of the camera: positive.
    float viewDepth;
    // Low 16 bits of the node's batch key in the high half, the sub-mesh in the low half.
    uint32_t batchWord;
    int32_t sortingKey;
    // Group index in bits 12-31, 0xFFFFF for none.
    uint32_t sortingGroupWord;
    uint32_t padding;
};
static_assert(sizeof(RenderObjectRecord) == 48, "the sorts move raw 48-byte records");
static_assert(std::is_trivially_copyable_v<RenderObjectRecord>);

typedef dynamic_array<RenderObjectRecord> RenderObjectRecordList;

constexpr int32_t kRenderQueueTransparentStart = 2501;
constexpr uint16_t kNoReplacementSubShader = 0xFFFF;
constexpr uint32_t kNoSortingGroup = 0xFFFFF;
