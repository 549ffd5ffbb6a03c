/*
 * Interns vertex layouts and produces the device declarations that bind them to a shader's inputs.
 * The manager maps each distinct layout to one VertexFormat, and that format caches its
 * declarations in a list sorted by a packed key. A miss merges the layout, an optional extra
 * format and the device's default streams into one descriptor for the device. A device shutdown
 * event empties those caches but keeps the formats, so declarations are made again on demand.
 * Static formats only register themselves during static initialisation and get their VertexFormat
 * when InitializeAll runs, which needs the manager to exist. AddDefaultStreams supplies the
 * buffers on the draw side.
 */
#include "Runtime/Graphics/Mesh/VertexFormat.h"

#include "Runtime/Core/Utilities/StaticLabelledContainer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <tuple>

namespace
{
StaticLabelledContainer<MeshVertexFormatManager>
    s_MeshVertexFormatManager("Managers", "MeshVertexFormatManager", kMemGeometry, 16,
                              StaticLabelledContainer<MeshVertexFormatManager>::kCreateAtRuntimeInitialize);

// Filled by static initialisers of any unit: constant-initialised.
constinit StaticVertexFormat* s_StaticFormats[StaticVertexFormat::kMaxStaticFormats] = {};
constinit int s_StaticFormatCount = 0;
// Registrations that found the table full, counted so that InitializeAll can report them once
// logging is possible.
constinit int s_RefusedStaticFormats = 0;

// The default-stream slots: colour bytes, normal and tangent bytes, normal and tangent floats.
constexpr int kDefaultSlotCount = 3;

// Normal and tangent share a slot, and so one stream; every other channel falls into the colour
// slot.
int DefaultSlotOf(int channel, bool floatDefaults)
{
    if (channel == kShaderChannelNormal || channel == kShaderChannelTangent)
        return floatDefaults ? kDefaultStreamNormalTangentFloats : kDefaultStreamNormalTangentBytes;
    return kDefaultStreamColor;
}

// Describes where a channel sits inside its default stream; the stream number is left for the
// caller to set. The offsets pack the channels of one slot: as bytes the normal takes 0 to 3 and
// the tangent starts at 4, as floats the normal takes 0 to 11 and the tangent starts at 12. They
// must agree with the contents of the device's default buffers.
ChannelInfo DefaultChannelRecord(int channel, bool floatDefaults)
{
    ChannelInfo record;
    switch (channel)
    {
    case kShaderChannelNormal:
        record.offset = 0;
        record.format = floatDefaults ? kChannelFormatFloat : kChannelFormatColor;
        record.dimension = floatDefaults ? 3 : 4;
        break;
    case kShaderChannelColor:
        record.offset = 0;
        record.format = kChannelFormatColor;
        record.dimension = 4;
        break;
    case kShaderChannelTangent:
        record.offset = floatDefaults ? 12 : 4;
        record.format = floatDefaults ? kChannelFormatFloat : kChannelFormatColor;
        record.dimension = 4;
        break;
    default:
        record.offset = 4;
        record.format = kChannelFormatColor;
        record.dimension = 4;
        break;
    }
    return record;
}
} // namespace

// --- VertexFormat --------------------------------------------------------------------

VertexFormat::VertexFormat(uint32_t id, const ChannelInfoArray& channels, bool useRealDevice)
    : m_ID(id), m_AvailableChannels(channels.GetChannelMask()), m_Channels(channels), m_Declarations(kMemGeometry),
      m_UseRealDevice(useRealDevice)
{
}

// Gaps count as streams: channels on streams 0 and 2 give 3. Streams appended after this count
// therefore never collide with the layout's own.
int VertexFormat::GetStreamCount() const
{
    int highest = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (m_Channels[i].IsValid())
            highest = std::max<int>(highest, m_Channels[i].stream);
    return highest + 1;
}

// Bits 0 to 23 hold the channels, bit 24 the kind of defaults, and bits 32 to 63 the extra
// format's ID. Channels 0x3 with float defaults and extra ID 5 give 0x501000003. The manager's IDs
// start at 1, so an upper half of 0 means no extra format.
uint64_t VertexFormat::DeclarationKey(uint32_t reducedChannels, const VertexFormat* extraFormat, bool floatDefaults)
{
    uint64_t key = reducedChannels & 0xFFFFFFu;
    if (floatDefaults)
        key |= uint64_t(1) << 24;
    if (extraFormat != nullptr)
        key |= uint64_t(extraFormat->GetID()) << 32;
    return key;
}

VertexDeclaration* VertexFormat::GetVertexDeclaration(uint32_t requestedChannels, const VertexFormat* extraFormat,
                                                      bool floatDefaults)
{
    // Drops requested channels that neither the layout nor the defaults can supply, so that
    // requests differing only in those share one entry. Texture coordinates always stay, because a
    // missing one may read a lower one.
    const uint32_t reduced =
        requestedChannels & (m_AvailableChannels | GetGraphicsCaps().defaultVertexChannels | kShaderChannelsTexCoords);
    const uint64_t key = DeclarationKey(reduced, extraFormat, floatDefaults);
    // The list is kept sorted by key. On a miss, the position found is also the place where the
    // new entry has to go to keep that order.
    auto position = std::lower_bound(m_Declarations.begin(), m_Declarations.end(), key,
                                     [](const std::pair<uint64_t, VertexDeclaration*>& entry, uint64_t value)
                                     { return entry.first < value; });
    if (position != m_Declarations.end() && position->first == key)
        return position->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(reduced, extraFormat, floatDefaults);
    // Without a device there is nothing to keep: the next request asks again.
    if (declaration != nullptr)
        m_Declarations.insert(position, std::make_pair(key, declaration));
    return declaration;
}

// Streams are numbered in three groups: the layout's own, then those of the extra format, then the
// defaults. With two own streams and one extra, the extra's stream 0 becomes 2 and the first
// default stream becomes 3. The draw must bind its buffers in the same order.
VertexDeclaration* VertexFormat::CreateVertexDeclaration(uint32_t channels, const VertexFormat* extraFormat,
                                                         bool floatDefaults) const
{
    int streamCount = GetStreamCount();
    // Starts without valid channels; only those that the extra format has are filled in, already
    // renumbered.
    ChannelInfoArray extra;
    if (extraFormat != nullptr)
    {
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            if (!extraFormat->m_Channels[i].IsValid())
                continue;
            extra[i] = extraFormat->m_Channels[i];
            extra[i].stream = static_cast<uint8_t>(extra[i].stream + streamCount);
        }
        streamCount += extraFormat->GetStreamCount();
    }

    const uint32_t defaults = GetGraphicsCaps().defaultVertexChannels;
    ChannelInfoArray descriptor;
    // The stream given to each default slot, or -1 while no channel has needed it.
    int slotStreams[kDefaultSlotCount] = {-1, -1, -1};
    ChannelInfo lastTexCoord;
    bool haveTexCoord = false;
    for (int i = 0; i < kShaderChannelCount && ShaderChannelBit(i) <= channels; ++i)
    {
        // The extra format wins when both have the channel.
        const ChannelInfo& source = extra[i].IsValid() ? extra[i] : m_Channels[i];
        const bool requested = (channels & ShaderChannelBit(i)) != 0;
        if (requested && source.IsValid())
            descriptor[i] = source;
        else if (requested && IsTexCoordChannel(i) && haveTexCoord)
            descriptor[i] = lastTexCoord;
        else if (requested && (defaults & ShaderChannelBit(i)) != 0)
        {
            const int slot = DefaultSlotOf(i, floatDefaults);
            // A slot takes the next stream number on its first use only, so a tangent reuses the
            // stream that the normal opened.
            if (slotStreams[slot] < 0)
                slotStreams[slot] = streamCount++;
            descriptor[i] = DefaultChannelRecord(i, floatDefaults);
            descriptor[i].stream = static_cast<uint8_t>(slotStreams[slot]);
        }
        // Recorded even when the channel was not requested: a shader that asks only for a higher,
        // missing coordinate still reads this one.
        if (source.IsValid() && IsTexCoordChannel(i))
        {
            lastTexCoord = source;
            haveTexCoord = true;
        }
    }

    GfxDevice* device = m_UseRealDevice ? GetRealGfxDevice() : GetGfxDevice();
    return device != nullptr ? device->GetVertexDeclaration(descriptor) : nullptr;
}

// --- MeshVertexFormatManager --------------------------------------------------------------

namespace
{
// A plain function because the event takes a function and a user pointer; the pointer is the
// manager that registered itself.
void ForgetDeclarationsOfDevice(void* manager, int eventType)
{
    if (eventType == kGfxDeviceEventShutdown)
        static_cast<MeshVertexFormatManager*>(manager)->ForgetDeclarations();
}
} // namespace

MeshVertexFormatManager::MeshVertexFormatManager() : m_IDCounter(0)
{
}

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    // Removes the callback before the object goes away, as the event would otherwise call into a
    // destroyed manager. Nothing was registered if no format was ever made.
    if (m_ListensForDevice)
        EngineCallbacks::Get().gfxDeviceEvent.Unregister(&ForgetDeclarationsOfDevice, this);
}

// The formats themselves stay, so pointers from GetVertexFormat remain good across a device
// shutdown.
void MeshVertexFormatManager::ForgetDeclarations()
{
    for (auto& [layout, format] : m_Formats)
        format.ForgetDeclarations();
}

// Equal layouts give the same pointer, so callers can compare formats by address. Map nodes do not
// move on insertion, which keeps earlier pointers good.
VertexFormat* MeshVertexFormatManager::GetVertexFormat(const ChannelInfoArray& layout)
{
    auto found = m_Formats.find(layout);
    if (found != m_Formats.end())
        return &found->second;
    // The first format starts listening: until then there is nothing to forget.
    if (!m_ListensForDevice)
    {
        EngineCallbacks::Get().gfxDeviceEvent.Register(&ForgetDeclarationsOfDevice, this);
        m_ListensForDevice = true;
    }
    // Incremented before use, so the first ID is 1 and 0 stays free to mean no extra format in
    // DeclarationKey.
    ++m_IDCounter;
    // Built in place from its constructor arguments, since a VertexFormat can be neither copied
    // nor moved.
    auto inserted = m_Formats.emplace(std::piecewise_construct, std::forward_as_tuple(layout),
                                      std::forward_as_tuple(m_IDCounter, layout, false));
    return &inserted.first->second;
}

MeshVertexFormatManager* GetMeshVertexFormatManager()
{
    return s_MeshVertexFormatManager.Get();
}

// --- StaticVertexFormat ---------------------------------------------------------------------

StaticVertexFormat::StaticVertexFormat(uint32_t channelMask) : m_ChannelMask(channelMask), m_Format(nullptr)
{
    // Static initialisation: nothing can be reported yet, InitializeAll says it.
    if (s_StaticFormatCount < kMaxStaticFormats)
        s_StaticFormats[s_StaticFormatCount++] = this;
    else
        ++s_RefusedStaticFormats;
}

// Must run after the runtime initialisation has created the manager; otherwise it reports an error
// and every m_Format stays as it was. Calling it again finds the same interned formats.
void StaticVertexFormat::InitializeAll()
{
    if (s_RefusedStaticFormats != 0)
        LogReportFormat(kLogModeError, 0, "%d static vertex formats were refused: the table holds %d",
                        s_RefusedStaticFormats, kMaxStaticFormats);
    MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
    if (manager == nullptr)
    {
        LogReport(kLogModeError, "Static vertex formats cannot be resolved before the runtime is initialised");
        return;
    }
    for (int i = 0; i < s_StaticFormatCount; ++i)
    {
        ChannelInfoArray layout;
        BuildSingleStreamLayout(s_StaticFormats[i]->m_ChannelMask, kDefaultChannelFormats, layout);
        // Two registrations with the same mask build equal layouts and so end up with the same
        // VertexFormat.
        s_StaticFormats[i]->m_Format = manager->GetVertexFormat(layout);
    }
}

int StaticVertexFormat::GetRegisteredCount()
{
    return s_StaticFormatCount;
}

StaticVertexFormat* StaticVertexFormat::GetRegistered(int index)
{
    // An index outside the registered range gives null.
    return index >= 0 && index < s_StaticFormatCount ? s_StaticFormats[index] : nullptr;
}

// Compares masks only, so it also finds formats that InitializeAll has not resolved yet. Refused
// registrations are not in the table and are never found.
StaticVertexFormat* StaticVertexFormat::Find(uint32_t channelMask)
{
    for (int i = 0; i < s_StaticFormatCount; ++i)
        if (s_StaticFormats[i]->m_ChannelMask == channelMask)
            return s_StaticFormats[i];
    return nullptr;
}

// --- Default streams ---------------------------------------------------------------------------

void AddDefaultStreams(GfxDevice& device, DrawVertexStreams& drawStreams, uint32_t vertexCount,
                       uint32_t requestedChannels, uint32_t availableChannels)
{
    // Keeps the channels that are requested, absent from the layout and covered by a device
    // default. Others need no stream here.
    const uint32_t missing = requestedChannels & ~availableChannels & GetGraphicsCaps().defaultVertexChannels;
    // Indexed by slot; only the colour slot and the byte slot for normals and tangents are chosen
    // below.
    bool slotAdded[2] = {false, false};
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((missing & ShaderChannelBit(i)) == 0)
            continue;
        const int slot = (i == kShaderChannelNormal || i == kShaderChannelTangent) ? kDefaultStreamNormalTangentBytes
                                                                                   : kDefaultStreamColor;
        // Each slot is appended once: with normal, tangent and colour all missing, two streams are
        // added. The capacity is checked before the device is asked for a buffer.
        if (slotAdded[slot] || drawStreams.GetCount() >= DrawVertexStreams::kCapacity)
            continue;
        slotAdded[slot] = true;
        const GfxDefaultVertexStream stream =
            device.GetDefaultVertexStream(static_cast<DefaultVertexStreamKind>(slot), static_cast<int>(vertexCount));
        drawStreams.Append(stream.buffer, stream.stride);
    }
}
