#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

#include <cstdint>
#include <map>
#include <new>
#include <utility>

class GfxDevice;
class VertexDeclaration;

// An interned vertex layout with the device declarations made for it, one per
// requested channel set, extra format and default kind.
class VertexFormat
{
public:
    VertexFormat(uint32_t id, const ChannelInfoArray& channels, bool useRealDevice);
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    // Cached under (reduced channels, floatDefaults, extra format id). The
    // channels a shader asks for and the layout lacks are bound to the
    // device's default streams when the device has defaults for them;
    // a missing texture coordinate reads the last present one below it.
    VertexDeclaration* GetVertexDeclaration(uint32_t requestedChannels, const VertexFormat* extraFormat,
                                            bool floatDefaults);
    // 1 + the highest stream of a present channel (1 when none is present).
    int GetStreamCount() const;

    // The device that made the cached declarations frees them when it shuts
    // down: the cache lets go of them then.
    void ForgetDeclarations() { m_Declarations.clear(); }

    uint32_t GetID() const { return m_ID; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    const ChannelInfoArray& GetChannels() const { return m_Channels; }
    size_t GetCachedDeclarationCount() const { return m_Declarations.size(); }

    // The cache key of a reduced channel set.
    static uint64_t DeclarationKey(uint32_t reducedChannels, const VertexFormat* extraFormat, bool floatDefaults);

private:
    VertexDeclaration* CreateVertexDeclaration(uint32_t channels, const VertexFormat* extraFormat,
                                               bool floatDefaults) const;

    uint32_t m_ID;
    uint32_t m_AvailableChannels;
    ChannelInfoArray m_Channels;
    dynamic_array<std::pair<uint64_t, VertexDeclaration*>> m_Declarations;
    bool m_UseRealDevice;
};

// The process's interned vertex formats, one per 32-byte layout; a format
// lives until shutdown, so a pointer to it stays valid.
class MeshVertexFormatManager
{
public:
    // Listens for the device's shutdown, which frees every declaration, from
    // its first format on.
    MeshVertexFormatManager();
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    VertexFormat* GetVertexFormat(const ChannelInfoArray& layout);
    size_t GetFormatCount() const { return m_Formats.size(); }
    void ForgetDeclarations();

private:
    typedef std::map<ChannelInfoArray, VertexFormat, std::less<ChannelInfoArray>,
                     stl_allocator<std::pair<const ChannelInfoArray, VertexFormat>, kMemGeometry>>
        FormatMap;

    FormatMap m_Formats;
    uint32_t m_IDCounter;
    bool m_ListensForDevice = false;
};

// Null before the runtime initialisation and after the cleanup.
MeshVertexFormatManager* GetMeshVertexFormatManager();

// A vertex format that a unit registers from a static initialiser by its
// channel mask (default formats, one stream); graphics start-up resolves it.
class StaticVertexFormat
{
public:
    static constexpr int kMaxStaticFormats = 20;

    explicit StaticVertexFormat(uint32_t channelMask);
    StaticVertexFormat(const StaticVertexFormat&) = delete;
    StaticVertexFormat& operator=(const StaticVertexFormat&) = delete;

    uint32_t GetChannelMask() const { return m_ChannelMask; }
    // Null until InitializeAll.
    VertexFormat* GetVertexFormat() const { return m_Format; }

    // Resolves every registered format, in registration order; reports the
    // registrations that found the table full.
    static void InitializeAll();
    static int GetRegisteredCount();
    static StaticVertexFormat* GetRegistered(int index);
    // The first registered format of the mask, or null.
    static StaticVertexFormat* Find(uint32_t channelMask);

private:
    uint32_t m_ChannelMask;
    VertexFormat* m_Format;
};

// The streams of one draw: the layout's own, then any default streams.
class DrawVertexStreams
{
public:
    static constexpr int kCapacity = 2 * kMaxVertexStreams + 2;

    // False, and nothing added, when the list is full.
    bool Append(GfxBuffer* buffer, uint32_t stride)
    {
        if (m_Count >= kCapacity)
            return false;
        GfxVertexStream* stream = new (m_Storage + m_Count * sizeof(GfxVertexStream)) GfxVertexStream();
        stream->buffer = buffer;
        stream->stride = stride;
        ++m_Count;
        return true;
    }
    void Clear() { m_Count = 0; }
    int GetCount() const { return m_Count; }
    const GfxVertexStream* GetStreams() const { return reinterpret_cast<const GfxVertexStream*>(m_Storage); }
    const GfxVertexStream& operator[](int index) const { return GetStreams()[index]; }

private:
    // Left unconstructed: a draw fills only the streams it has.
    alignas(GfxVertexStream) unsigned char m_Storage[kCapacity * sizeof(GfxVertexStream)];
    int m_Count = 0;
};

// Appends the device's default-value buffers, sized for vertexCount, for the
// requested channels that are neither available nor without a default: one
// stream of colour defaults and one of normal and tangent defaults, each
// added once, in the order in which a declaration numbers them.
void AddDefaultStreams(GfxDevice& device, DrawVertexStreams& drawStreams, uint32_t vertexCount,
                       uint32_t requestedChannels, uint32_t availableChannels);
