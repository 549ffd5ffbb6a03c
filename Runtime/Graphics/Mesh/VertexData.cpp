/*
 * Lays vertex channels out in up to four streams of one zero-filled block and carries the vertices
 * over when Resize changes that layout. UpdateStreams computes strides, offsets and the total
 * size; the copy constructor, Resize and ApplyReadLayout call it before they allocate, so between
 * the two steps m_Data does not match the layout. The bytes are then copied here or filled by
 * Transfer. WrapChannel instead points the object at outside memory, and m_IsView tells FreeData
 * not to free it. A failed allocation leaves the object empty through Clear.
 */
#include "Runtime/Graphics/Mesh/VertexData.h"

#include "Runtime/Core/Object.h"
#include "Runtime/GfxDevice/MeshNodeBatching.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
constexpr size_t kBlockAlignment = 32;
constexpr size_t kBlockPadding = 16;

// A size of 0 still asks for the 16 bytes of padding. Running out of memory gives null, which each
// caller answers with Clear. The size test matters where size_t has 32 bits, since the casts would
// cut the byte count.
uint8_t* AllocateZeroedBlock(uint64_t dataSize)
{
    const uint64_t bytes = dataSize + kBlockPadding;
    if (bytes > SIZE_MAX)
        return nullptr;
    void* block = AllocateWithLabel(static_cast<size_t>(bytes), kBlockAlignment, kMemVertexData,
                                    kAllocateOptionReturnNullIfOutOfMemory, "", 0);
    if (block != nullptr)
        std::memset(block, 0, static_cast<size_t>(bytes));
    return static_cast<uint8_t*>(block);
}

bool SameStreams(const StreamInfo* a, const StreamInfo* b)
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (!(a[s] == b[s]))
            return false;
    return true;
}

void ReverseUnits(uint8_t* bytes, int units, int unitSize)
{
    for (int u = 0; u < units; ++u, bytes += unitSize)
        std::reverse(bytes, bytes + unitSize);
}

// Reports damaged stored vertex data under the name of the object being read,
// when the object is already known.
void ReportDamagedVertexData(int32_t instanceID, const char* reason)
{
    const Object* owner = instanceID != 0 ? InstanceIDToObjectThreadSafe(instanceID, 1) : nullptr;
    const char* name = owner != nullptr ? owner->GetName() : "";
    LogReportFormat(kLogModeError, instanceID, "Corrupt vertex data in '%s': %s; no vertices kept", name, reason);
}
} // namespace

VertexData::VertexData()
    : m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0), m_Batchable(true),
      m_IsView(false)
{
}

// Mask bits for channels the source lacks have no effect, since none of its stream masks names
// them. A source with a layout but no block gives a zero-filled copy.
VertexData::VertexData(const VertexData& source, uint32_t channelMask) : VertexData()
{
    uint32_t streamMasks[kMaxVertexStreams];
    PackedChannelFormat formats[kShaderChannelCount];
    source.GetStreamMasks(streamMasks);
    source.GetChannelFormats(formats);
    if (!UpdateStreams(source.m_VertexCount, channelMask, 0, streamMasks, formats))
        return;
    m_Data = AllocateZeroedBlock(m_DataSize);
    if (m_Data == nullptr)
    {
        Clear();
        return;
    }
    if (source.m_Data == nullptr)
        return;
    // Equal sizes alone can hide a moved channel (a dropped one before it in a
    // stream, absorbed by the rounding of the next stream's offset).
    if (m_DataSize == source.m_DataSize && m_Channels == source.m_Channels && SameStreams(m_Streams, source.m_Streams))
        std::memcpy(m_Data, source.m_Data, static_cast<size_t>(m_DataSize));
    else
        CopyChannels(m_VertexCount, m_CurrentChannels, source, *this);
}

VertexData::~VertexData()
{
    FreeData();
}

// Leaves the layout and the counts as they are. m_IsView is reset with the pointer, so that a
// block stored in m_Data next counts as owned.
void VertexData::FreeData()
{
    if (!m_IsView && m_Data != nullptr)
        FreeWithLabel(m_Data, kMemVertexData);
    m_Data = nullptr;
    m_IsView = false;
}

void VertexData::Clear()
{
    FreeData();
    m_Channels = ChannelInfoArray();
    for (StreamInfo& stream : m_Streams)
        stream = StreamInfo();
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_DataSize = 0;
    m_Batchable = true;
}

void VertexData::RecomputeBatchable()
{
    m_Batchable = IsVertexLayoutTransformable(m_Channels);
}

bool VertexData::UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                               const uint32_t* streamMasks, const PackedChannelFormat* formats)
{
    // Strides are 8-bit: with formats up to 12 and at most four components a
    // stream never needs more than 128 bytes.
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((addChannels & ShaderChannelBit(i)) == 0)
            continue;
        const uint32_t format = PackedFormatOf(formats[i]);
        const uint32_t dimension = PackedDimensionOf(formats[i]);
        // Dimension 0 passes with whatever format, because such a channel is dropped below.
        if (dimension != 0 && (format >= kChannelFormatCount || dimension > kMaxChannelDimension))
        {
            LogReportFormat(kLogModeError, 0, "Vertex channel %d cannot have format %u and dimension %u", i, format,
                            dimension);
            return false;
        }
    }

    // The layout is worked out in local copies and stored only after the last check, so a refused
    // one leaves the object as it was.
    ChannelInfoArray records = m_Channels;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((addChannels & ShaderChannelBit(i)) != 0)
        {
            records[i].format = PackedFormatOf(formats[i]);
            records[i].dimension = PackedDimensionOf(formats[i]);
        }
    }
    // Removal comes before adding, so a channel in both masks stays and takes its new format.
    uint32_t newMask = ((m_CurrentChannels & ~removeChannels) | addChannels) & records.GetChannelMask();

    StreamInfo streams[kMaxVertexStreams];
    uint32_t placed = 0;
    uint32_t vertexSize = 0;
    uint64_t running = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        // A channel belongs to the first stream that names it.
        const uint32_t mask = streamMasks[s] & newMask & ~placed;
        if (mask == 0)
            continue;
        placed |= mask;
        uint32_t stride = 0;
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            if ((mask & ShaderChannelBit(i)) == 0)
                continue;
            records[i].stream = static_cast<uint8_t>(s);
            records[i].offset = static_cast<uint8_t>(stride);
            stride += records[i].GetSize();
        }
        // The start of a stream is rounded up to 16, the end of the data is not: with three
        // vertices and strides of 12 and 8, stream 0 ends at 36, stream 1 starts at 48 and the
        // size is 72. Only the start must fit the 32-bit offset, so the last stream may run past 4
        // GB.
        running = (running + 15) & ~uint64_t(15);
        if (running > UINT32_MAX)
        {
            LogReportFormat(kLogModeError, 0, "Vertex stream %d of %u vertices would start beyond 4 GB", s,
                            vertexCount);
            return false;
        }
        streams[s].channelMask = mask;
        streams[s].offset = static_cast<uint32_t>(running);
        streams[s].stride = static_cast<uint8_t>(stride);
        running += uint64_t(stride) * vertexCount;
        vertexSize += stride;
    }
    for (int i = 0; i < kShaderChannelCount; ++i)
        if ((placed & ShaderChannelBit(i)) == 0)
            records[i] = ChannelInfo();

    m_Channels = records;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        m_Streams[s] = streams[s];
    m_CurrentChannels = placed;
    m_VertexCount = vertexCount;
    m_VertexSize = vertexSize;
    m_DataSize = running;
    RecomputeBatchable();
    return true;
}

// False has two outcomes: a refused layout leaves layout and vertices untouched, a failed
// allocation leaves the object empty.
bool VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                        const uint32_t* streamMasks, const PackedChannelFormat* formats)
{
    // UpdateStreams overwrites the layout but not m_Data, and the copy further down needs the old
    // layout to find the old bytes.
    const ChannelInfoArray oldChannels = m_Channels;
    StreamInfo oldStreams[kMaxVertexStreams];
    std::copy(m_Streams, m_Streams + kMaxVertexStreams, oldStreams);
    uint8_t* const oldData = m_Data;
    const bool oldView = m_IsView;
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint64_t oldSize = m_DataSize;

    if (!UpdateStreams(vertexCount, addChannels, removeChannels, streamMasks, formats))
        return false;

    if (vertexCount == 0)
    {
        // m_Data and m_IsView still describe the old block here. The new channels and formats stay
        // for a later Resize.
        FreeData();
        return true;
    }

    // Reallocating works only when no stream moves. With two streams of stride 12, going from 3 to
    // 10 vertices moves stream 1 from 48 to 128, so its vertices must be copied instead. A view is
    // not reallocated, as its memory belongs to someone else.
    if (oldData != nullptr && !oldView && oldChannels == m_Channels && SameStreams(oldStreams, m_Streams))
    {
        void* grown = ReallocateWithLabel(oldData, static_cast<size_t>(m_DataSize + kBlockPadding), kBlockAlignment,
                                          kMemVertexData, kAllocateOptionReturnNullIfOutOfMemory, "", 0);
        if (grown == nullptr)
        {
            Clear();
            return false;
        }
        m_Data = static_cast<uint8_t*>(grown);
        // Clears what lies behind the kept bytes, padding included. Growing a single stream of
        // stride 12 from 10 to 15 vertices keeps 120 bytes and zeroes 76; shrinking zeroes just
        // the 16 bytes of padding.
        const uint64_t keep = std::min(oldSize, m_DataSize);
        std::memset(m_Data + keep, 0, static_cast<size_t>(m_DataSize + kBlockPadding - keep));
        return true;
    }

    uint8_t* block = AllocateZeroedBlock(m_DataSize);
    if (block == nullptr)
    {
        // m_Data is still the old block, so Clear frees it, or merely lets go of it if it was a
        // view.
        Clear();
        return false;
    }
    if (oldData != nullptr)
    {
        // Only channels present both before and after are copied; new ones stay zero from the
        // allocation. Both layouts are passed because format, stream and offset may differ. The
        // old block must outlive this call.
        CopyChannels(std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldChannels.data(), oldStreams,
                     oldData, m_Channels.data(), m_Streams, block);
        if (!oldView)
            FreeWithLabel(oldData, kMemVertexData);
    }
    m_Data = block;
    m_IsView = false;
    return true;
}

// data must not lie in this object's own block, which Clear frees first, and must outlive the
// view. It has to hold vertexCount × stride bytes; no padding is added behind them.
// SetDefaultChannelValues and SwapEndianness then write to the outside memory. A refused format
// leaves the object empty.
void VertexData::WrapChannel(void* data, uint32_t vertexCount, int channel, PackedChannelFormat format)
{
    Clear();
    const uint32_t dimension = PackedDimensionOf(format);
    if (channel < 0 || channel >= kShaderChannelCount || PackedFormatOf(format) >= kChannelFormatCount ||
        dimension == 0 || dimension > kMaxChannelDimension)
    {
        LogReportFormat(kLogModeError, 0, "Vertex channel %d cannot be viewed with format %u and dimension %u", channel,
                        PackedFormatOf(format), dimension);
        return;
    }
    ChannelInfo& record = m_Channels[channel];
    record.format = PackedFormatOf(format);
    record.dimension = static_cast<uint8_t>(dimension);
    const uint32_t stride = record.GetSize();
    m_CurrentChannels = ShaderChannelBit(channel);
    m_Streams[0].channelMask = m_CurrentChannels;
    m_Streams[0].stride = static_cast<uint8_t>(stride);
    m_VertexSize = stride;
    m_VertexCount = vertexCount;
    m_DataSize = uint64_t(vertexCount) * stride;
    m_Data = static_cast<uint8_t*>(data);
    m_IsView = true;
    RecomputeBatchable();
}

void VertexData::SetDefaultChannelValues(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask)
{
    if (m_Data == nullptr || firstVertex >= m_VertexCount)
        return;
    // The test above keeps this subtraction from wrapping. With 10 vertices, a first of 8 and a
    // count of 5 fill vertices 8 and 9.
    vertexCount = std::min(vertexCount, m_VertexCount - firstVertex);
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const uint32_t bit = ShaderChannelBit(i);
        if ((channelMask & bit) == 0 || (m_CurrentChannels & bit) == 0)
            continue;
        const ChannelInfo& channel = m_Channels[i];
        const StreamInfo& stream = m_Streams[channel.stream];
        uint8_t* p = m_Data + stream.offset + uint64_t(firstVertex) * stream.stride + channel.offset;
        const int value = i == kShaderChannelColor ? 0xFF : 0;
        const uint32_t size = channel.GetSize();
        for (uint32_t v = 0; v < vertexCount; ++v, p += stream.stride)
            std::memset(p, value, size);
    }
}

// No vertex is copied. m_IsView must travel with m_Data, or outside memory would be freed and an
// owned block leaked.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_Batchable, other.m_Batchable);
    std::swap(m_IsView, other.m_IsView);
}

// Works in place, and a second call undoes the first, so the owner must call it just once after
// reading data of the other byte order.
void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (const StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        uint8_t* vertex = m_Data + stream.offset;
        for (uint32_t v = 0; v < m_VertexCount; ++v, vertex += stream.stride)
        {
            for (int i = 0; i < kShaderChannelCount; ++i)
            {
                if ((stream.channelMask & ShaderChannelBit(i)) == 0)
                    continue;
                const ChannelInfo& channel = m_Channels[i];
                if (channel.format == kChannelFormatFloat)
                    ReverseUnits(vertex + channel.offset, channel.dimension, 4);
                else if (channel.format == kChannelFormatFloat16)
                    ReverseUnits(vertex + channel.offset, channel.dimension, 2);
            }
        }
    }
}

void VertexData::GetChannelFormats(PackedChannelFormat* outFormats) const
{
    for (int i = 0; i < kShaderChannelCount; ++i)
        outFormats[i] = m_Channels[i].GetPackedFormat();
}

void VertexData::GetStreamMasks(uint32_t* outMasks) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        outMasks[s] = m_Streams[s].channelMask;
}

uint8_t* VertexData::GetChannelDataPtr(int channel)
{
    return const_cast<uint8_t*>(static_cast<const VertexData*>(this)->GetChannelDataPtr(channel));
}

const uint8_t* VertexData::GetChannelDataPtr(int channel) const
{
    if (m_Data == nullptr || !HasChannel(channel))
        return nullptr;
    const ChannelInfo& record = m_Channels[channel];
    return m_Data + m_Streams[record.stream].offset + record.offset;
}

uint32_t VertexData::GetChannelStride(int channel) const
{
    return HasChannel(channel) ? m_Streams[m_Channels[channel].stream].stride : 0;
}

// The stored count has 32 bits while m_DataSize has 64, and UpdateStreams accepts a last stream
// that runs past 4 GB. The padding is not counted.
uint32_t VertexData::StoredByteCount() const
{
    if (m_Data == nullptr)
        return 0;
    if (m_DataSize > UINT32_MAX)
    {
        LogReportFormat(kLogModeError, 0, "Vertex data of %" PRIu64 " bytes does not fit a stored block; none written",
                        m_DataSize);
        return 0;
    }
    return static_cast<uint32_t>(m_DataSize);
}

// Transfer calls this between reading the byte count and the bytes, and passes the result on as
// their destination. Stored offsets are not used: UpdateStreams computes them afresh.
uint8_t* VertexData::ApplyReadLayout(uint32_t currentChannels, uint32_t vertexCount, const ChannelInfo* stored,
                                     size_t storedCount, uint32_t byteSize, int32_t instanceID)
{
    Clear();
    ChannelInfoArray channels;
    switch (storedCount)
    {
    case kShaderChannelCount:
        for (int i = 0; i < kShaderChannelCount; ++i)
            channels[i] = stored[i];
        break;
    case 6:
        // Older files: position, normal, colour, two texture coordinates, tangent.
        for (int i = 0; i < 5; ++i)
            channels[i] = stored[i];
        channels[kShaderChannelTangent] = stored[5];
        if (channels[kShaderChannelColor].IsValid() && channels[kShaderChannelColor].format == kChannelFormatColor)
            channels[kShaderChannelColor].dimension = 4;
        break;
    // Bits 0 to 4 stay and bit 5 moves to bit 7: 0x23 becomes 0x83.
    case 0:
        // Older still: only a mask, whose bit 5 was the tangent.
        currentChannels = (currentChannels & 0x1Fu) | ((currentChannels & 0x20u) << 2);
        break;
    default:
        LogReport(kLogModeError, "Unknown shader channel count", instanceID);
        currentChannels = 0;
        break;
    }

    uint32_t found = 0;
    uint32_t streamMasks[kMaxVertexStreams] = {};
    PackedChannelFormat formats[kShaderChannelCount] = {};
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& channel = channels[i];
        if (!channel.IsValid())
            continue;
        // The stream number must be checked before it indexes streamMasks; UpdateStreams never
        // sees it.
        if (channel.format >= kChannelFormatCount || channel.dimension > kMaxChannelDimension ||
            channel.stream >= kMaxVertexStreams)
        {
            char reason[96];
            std::snprintf(reason, sizeof(reason), "channel %d has stream %d, format %d and dimension %d", i,
                          channel.stream, channel.format, channel.dimension);
            ReportDamagedVertexData(instanceID, reason);
            return nullptr;
        }
        found |= ShaderChannelBit(i);
        streamMasks[channel.stream] |= ShaderChannelBit(i);
        formats[i] = channel.GetPackedFormat();
    }

    // Valid records win over the stored mask. The mask decides when no record is valid, with its
    // channels in stream 0 and in the default formats.
    bool laidOut;
    if (found != 0)
        laidOut = UpdateStreams(vertexCount, found, ~found, streamMasks, formats);
    else
    {
        const uint32_t allInFirstStream[kMaxVertexStreams] = {kShaderChannelsAll, 0, 0, 0};
        laidOut =
            UpdateStreams(vertexCount, currentChannels, ~currentChannels, allInFirstStream, kDefaultChannelFormats);
    }
    if (!laidOut)
    {
        Clear();
        ReportDamagedVertexData(instanceID, "the layout cannot be built");
        return nullptr;
    }
    if (byteSize < m_DataSize)
    {
        // The message is built before Clear, which resets m_DataSize.
        char reason[96];
        std::snprintf(reason, sizeof(reason), "%u stored bytes where the layout needs %" PRIu64, byteSize, m_DataSize);
        Clear();
        ReportDamagedVertexData(instanceID, reason);
        return nullptr;
    }
    // Transfer writes byteSize bytes into the block, so the stored count sizes it, not the layout.
    // If the layout needs 72 bytes and 80 are stored, all 80 are kept; a copy of this object goes
    // back to 72.
    m_DataSize = byteSize;
    m_Data = AllocateZeroedBlock(m_DataSize);
    if (m_Data == nullptr)
        Clear();
    return m_Data;
}
