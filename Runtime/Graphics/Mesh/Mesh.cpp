/*
 * Edits, measures and reads back a mesh whose vertices, indices, submeshes and skin lie in a
 * reference-counted block that several holders can share. A typical edit makes the block private
 * with UnshareMeshData, reshapes it through ResizeVertices where count, channels or formats
 * differ, writes the values, raises dirty flags and sends a message to the users. New positions or
 * indices also invalidate collision and derived data. m_BoundsCurrent says that the boxes still
 * fit the positions; UnshareMeshData clears it, and RecalculateBounds skips its work while it is
 * set. After loading, the vertices are brought into formats the device reads and uploaded, and
 * only then may the CPU copies go.
 */
#include "Runtime/Graphics/Mesh/Mesh.h"

#include "Runtime/Core/Containers/HandleAllocator.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Utilities/StaticLabelledContainer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshChannelArrays.h"
#include "Runtime/Graphics/Mesh/MeshTriangulation.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>

CORVA_IMPLEMENT_OBJECT_CLASS(Mesh);

namespace
{
// Fixes the memory label, so that the allocator can be constructed without arguments.
class MeshIDGeneratorStorage : public HandleAllocator
{
public:
    MeshIDGeneratorStorage() : HandleAllocator(kMemGeometry) {}
};

// Created at runtime initialisation, not at static construction, so GetMeshIDGenerator can be
// asked when there is no generator; both users of it here test for null.
StaticLabelledContainer<MeshIDGeneratorStorage>
    s_MeshIDGenerator("Mesh", "MeshIDGenerator", kMemGeometry, 16,
                      StaticLabelledContainer<MeshIDGeneratorStorage>::kCreateAtRuntimeInitialize);

constexpr uint32_t kPositionBit = ShaderChannelBit(kShaderChannelVertex);
constexpr uint32_t kColorBit = ShaderChannelBit(kShaderChannelColor);
constexpr PackedChannelFormat kFloat3 = PackChannelFormat(kChannelFormatFloat, 3);
constexpr PackedChannelFormat kFloat4 = PackChannelFormat(kChannelFormatFloat, 4);
constexpr PackedChannelFormat kColor32 = PackChannelFormat(kChannelFormatColor, 4);
// The stream masks of meshes with skin or blend shapes. 0x83 holds bits 0, 1 and 7, 0x7C bits 2 to
// 6: no bit is in both, and together they fill the low eight. Streams 2 and 3 stay empty.
constexpr uint32_t kSplitStreams[kMaxVertexStreams] = {0x83, 0x7C, 0, 0};

// The positions as floats: in place when stored as three or more floats in
// a block of the mesh's own (padded behind its data), else converted into
// scratch. Null when there are none to read.
const uint8_t* GetFloatPositions(const VertexData& data, uint32_t& outStride, dynamic_array<Vector3f>& scratch)
{
    const uint8_t* stored = data.GetChannelDataPtr(kShaderChannelVertex);
    if (stored == nullptr)
        return nullptr;
    const ChannelInfo& channel = data.GetChannel(kShaderChannelVertex);
    // A view is read through scratch even when its format fits, because the bytes after its last
    // point are not known to be readable, and LoadPoint reads four floats for each point.
    if (channel.format == kChannelFormatFloat && channel.dimension >= 3 && !data.IsView())
    {
        outStride = data.GetChannelStride(kShaderChannelVertex);
        return stored;
    }
    // One more, so that a point can be read as four floats.
    scratch.resize(data.GetVertexCount() + size_t(1), Vector3f());
    // Describes the target to CopyChannels: one stream that holds nothing but three-float
    // positions, 12 bytes apart, which is the layout of a Vector3f array.
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[kShaderChannelVertex].format = kChannelFormatFloat;
    channels[kShaderChannelVertex].dimension = 3;
    StreamInfo streams[kMaxVertexStreams] = {};
    streams[0].channelMask = kPositionBit;
    streams[0].stride = sizeof(Vector3f);
    CopyChannels(data.GetVertexCount(), kPositionBit, data.GetChannels().data(), data.GetStreams(), data.GetDataPtr(),
                 channels, streams, scratch.data());
    // The result points into scratch, so the caller has to keep scratch alive and at its size for
    // as long as it reads positions.
    outStride = sizeof(Vector3f);
    return reinterpret_cast<const uint8_t*>(scratch.data());
}

Vector3f ReadVector3(const uint8_t* p)
{
    // A copy by bytes asks no alignment of p; the stride of an interleaved stream decides where an
    // element starts.
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void WriteVector3(uint8_t* p, const Vector3f& v)
{
    std::memcpy(p, &v, sizeof(v));
}

// The source is packed and only the target is strided; the bytes between two elements belong to
// other channels of the stream and are left alone. Size is a template argument so that each memcpy
// has a constant length, which compilers turn into plain moves.
template <size_t Size> void CopyToStride(uint8_t* to, uint32_t stride, const uint8_t* from, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i, to += stride, from += Size)
        std::memcpy(to, from, Size);
}

// Copies count packed elements into a channel whose vertices lie stride
// bytes apart; the usual element sizes get copies of a known size.
void CopyElementsToChannel(uint8_t* to, uint32_t stride, const void* values, uint32_t elementSize, uint32_t count)
{
    const uint8_t* from = static_cast<const uint8_t*>(values);
    // Equal stride and element size mean that the channel has its stream to itself, so its values
    // lie back to back and one copy does.
    if (stride == elementSize)
    {
        std::memcpy(to, from, size_t(count) * elementSize);
        return;
    }
    switch (elementSize)
    {
    case 4:
        CopyToStride<4>(to, stride, from, count);
        break;
    case 8:
        CopyToStride<8>(to, stride, from, count);
        break;
    case 12:
        CopyToStride<12>(to, stride, from, count);
        break;
    case 16:
        CopyToStride<16>(to, stride, from, count);
        break;
    default:
        for (uint32_t i = 0; i < count; ++i, to += stride, from += elementSize)
            std::memcpy(to, from, elementSize);
        break;
    }
}

// Both ends are inclusive: indices 3 to 7 span 7 - 3 + 1 = 5 vertices.
struct IndexRange
{
    uint32_t smallest;
    uint32_t largest;
};

// Smallest and largest of count indices (largest 0 when there are none).
template <class Index> IndexRange IndexRangeOf(const Index* indices, uint32_t count)
{
    // Starts at the type's maximum so that the first index replaces it. With no indices it stays
    // there, above largest, so a caller has to test its count before it uses the range.
    Index smallest = std::numeric_limits<Index>::max();
    Index largest = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        smallest = indices[i] < smallest ? indices[i] : smallest;
        largest = indices[i] > largest ? indices[i] : largest;
    }
    return IndexRange{smallest, largest};
}

// The point at p in lanes 0 to 2 (lane 3 is whatever follows it). The four
// bytes after the point must be readable: vertex blocks carry 16 bytes after
// their data, and converted positions are read from an array of one more.
__m128 LoadPoint(const uint8_t* p)
{
    // The unaligned load is needed: at a stride of 12 bytes, most points do not start on a
    // multiple of 16.
    return _mm_loadu_ps(reinterpret_cast<const float*>(p));
}

// A box grown point by point. Four running boxes take the points in turn,
// so that a point does not wait for the one before it; min and max keep
// the running value where a component is NaN, which leaves it out.
class BoxBuilder
{
public:
    // Starts inside out, so that the first point sets both ends. A box that took no point
    // therefore still runs from plus to minus infinity; callers test for that case before they use
    // GetBox.
    BoxBuilder()
    {
        for (int lane = 0; lane < kLanes; ++lane)
        {
            m_Min[lane] = _mm_set1_ps(std::numeric_limits<float>::infinity());
            m_Max[lane] = _mm_set1_ps(-std::numeric_limits<float>::infinity());
        }
    }

    void Add(const Vector3f& p) { Add(0, _mm_setr_ps(p.x, p.y, p.z, 0.0f)); }

    // count points stride bytes apart.
    void AddPoints(const uint8_t* points, size_t stride, uint32_t count)
    {
        // Ten points make two rounds of four, and the last two go to box 0. Which box takes a
        // point does not matter, since GetBox merges all four.
        uint32_t i = 0;
        for (; i + kLanes <= count; i += kLanes, points += kLanes * stride)
        {
            Add(0, LoadPoint(points));
            Add(1, LoadPoint(points + stride));
            Add(2, LoadPoint(points + 2 * stride));
            Add(3, LoadPoint(points + 3 * stride));
        }
        for (; i < count; ++i, points += stride)
            Add(0, LoadPoint(points));
    }

    // The points that count indices name; indices at or past pointCount are
    // left out. Returns how many were taken.
    uint32_t AddIndexedPoints(const uint8_t* points, size_t stride, uint32_t pointCount, const uint16_t* indices,
                              uint32_t count)
    {
        // One quick pass spares the common case a test per index.
        if (count != 0 && IndexRangeOf(indices, count).largest < pointCount)
            return AddIndexed<false>(points, stride, pointCount, indices, count);
        // Also reached with no indices: both loops then run zero times and the result is 0.
        return AddIndexed<true>(points, stride, pointCount, indices, count);
    }

    // Folds the four running boxes into one and turns the corners into centre and half size: 2 to
    // 6 along an axis gives centre 4 and extent 2. Lane 3, which holds whatever followed the
    // points, is dropped here.
    AABB GetBox() const
    {
        const __m128 lo = _mm_min_ps(_mm_min_ps(m_Min[0], m_Min[1]), _mm_min_ps(m_Min[2], m_Min[3]));
        const __m128 hi = _mm_max_ps(_mm_max_ps(m_Max[0], m_Max[1]), _mm_max_ps(m_Max[2], m_Max[3]));
        float minimum[4];
        float maximum[4];
        _mm_storeu_ps(minimum, lo);
        _mm_storeu_ps(maximum, hi);
        const Vector3f low(minimum[0], minimum[1], minimum[2]);
        const Vector3f high(maximum[0], maximum[1], maximum[2]);
        return AABB((low + high) * 0.5f, (high - low) * 0.5f);
    }

private:
    static constexpr int kLanes = 4;

    void Add(int lane, __m128 p)
    {
        // The operand order matters: these instructions return their second operand when either
        // one is NaN. With the running value second, a NaN in p is ignored; swapped, it would
        // enter the box.
        m_Min[lane] = _mm_min_ps(p, m_Min[lane]);
        m_Max[lane] = _mm_max_ps(p, m_Max[lane]);
    }

    // kChecked is known at compile time, so the unchecked form carries no test per index. It may
    // be used only when every index is known to be below pointCount, as AddIndexedPoints finds out
    // first.
    template <bool kChecked>
    uint32_t AddIndexed(const uint8_t* points, size_t stride, uint32_t pointCount, const uint16_t* indices,
                        uint32_t count)
    {
        uint32_t taken = 0;
        // A refused index leaves its lane as it was and does not count, so a result of 0 tells the
        // caller that the box is still inside out.
        auto take = [&](int lane, uint32_t index)
        {
            if (!kChecked || index < pointCount)
            {
                Add(lane, LoadPoint(points + index * stride));
                ++taken;
            }
        };
        uint32_t i = 0;
        for (; i + kLanes <= count; i += kLanes)
        {
            take(0, indices[i]);
            take(1, indices[i + 1]);
            take(2, indices[i + 2]);
            take(3, indices[i + 3]);
        }
        for (; i < count; ++i)
            take(0, indices[i]);
        return taken;
    }

    __m128 m_Min[kLanes];
    __m128 m_Max[kLanes];
};

// A length of zero, or NaN, fails the test and v comes back as it is, so nothing is divided by
// zero. Vertices that no triangle uses keep a zero normal this way.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v * (1.0f / length) : v;
}
} // namespace

HandleAllocator* GetMeshIDGenerator()
{
    return s_MeshIDGenerator.Get();
}

// Either of the two tessellation stages is enough.
bool MeshDrawUsesStripCopy(const GfxDevice& device)
{
    return device.IsShaderActive(kShaderStageHull) || device.IsShaderActive(kShaderStageDomain);
}

// --- Life ----------------------------------------------------------------------------

Mesh::Mesh(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SharedMeshData(SharedMeshData::Create(label)),
      m_MeshBuffers(MeshBuffers::Create(label)), m_MeshCompression(0), m_IsReadable(true), m_KeepVertices(false),
      m_KeepIndices(false), m_StateFlags(kVerticesDirty | kIndicesDirty), m_Shapes(label), m_BoneNameHashes(label),
      m_DerivedArray(label), m_RootBoneNameHash(0), m_DerivedIndex(-1), m_ExtraBuffers{}, m_MeshUsageFlags(0),
      m_MeshID(0), m_ReportedBadSubMeshRange(false)
{
    // A new mesh has one submesh, so indices can be set for submesh 0 without a call to
    // SetSubMeshCount. Clear goes back to the same state.
    m_SharedMeshData->m_SubMeshes.push_back(SubMesh());
}

Mesh::~Mesh()
{
    // Both pointers are null once CleanupBeforeDestroy has run. The tests keep a reference from
    // being released twice, and still release it when the cleanup did not run.
    if (m_SharedMeshData != nullptr)
        m_SharedMeshData->Release();
    if (m_MeshBuffers != nullptr)
        m_MeshBuffers->Release();
}

void Mesh::CleanupBeforeDestroy()
{
    // Users and listeners hear of the end first, while the vertex data and buffers still exist, so
    // that a receiver can still look at the mesh. Both lists are emptied before anything is
    // released.
    SendToUsers(kOnDidModifyMeshDelete);
    m_Users.clear();

    // The list is copied before the calls, since a listener may unlink itself in MeshDestroyed,
    // which would pull the node from under a running loop.
    dynamic_array<MeshListener*> listeners(kMemTempAlloc);
    for (ListNode<MeshListener>* node = m_Listeners.begin(); node != m_Listeners.end(); node = node->GetNext())
        listeners.push_back(node->GetOwner());
    for (MeshListener* listener : listeners)
        listener->MeshDestroyed(*this);
    m_Listeners.clear();

    // Triangle mesh, then convex mesh.
    m_CollisionMesh.Release();
    UnloadFromGfxDevice();

    m_SharedMeshData->Release();
    // Nulled so that the destructor does not release the block again. From here on, methods that
    // read the mesh data must not be called.
    m_SharedMeshData = nullptr;
    m_MeshBuffers->Release();
    m_MeshBuffers = nullptr;

    // An ID of 0 stands for none: AfterLoad hands one out, so a mesh that never went through it
    // has nothing to give back.
    if (m_MeshID != 0)
    {
        if (HandleAllocator* generator = GetMeshIDGenerator())
            generator->Free(m_MeshID);
        m_MeshID = 0;
    }
    Super::CleanupBeforeDestroy();
}

void Mesh::PrepareAfterLoad()
{
    Super::PrepareAfterLoad();
    m_CollisionMesh.Precook(*this, static_cast<uint32_t>(m_MeshUsageFlags));
}

void* Mesh::GetSharedTriangleCollisionMesh()
{
    return m_CollisionMesh.GetTriangleMesh(*this);
}

void* Mesh::GetSharedConvexCollisionMesh()
{
    return m_CollisionMesh.GetConvexMesh(*this);
}

// --- Sharing -------------------------------------------------------------------------

namespace
{
// Swaps a block that others hold too for a copy of its own.
template <class Shared> void MakePrivate(Shared*& shared, MemLabel label)
{
    // Copy on write: a sole owner keeps its block, otherwise this mesh moves to a copy and the
    // other holders keep the old one unchanged. References and pointers into the block taken
    // before the call may then belong to the old block, so callers fetch them again afterwards.
    if (shared->IsUniquelyOwned())
        return;
    Shared* copy = shared->CreateCopy(label);
    shared->Release();
    shared = copy;
}
} // namespace

void Mesh::UnshareMeshData()
{
    // Cleared even when no copy is needed, because a call to this method announces an edit that
    // may move positions. A caller that knows better saves the flag before and puts it back after,
    // as SetChannelValues and SetIndices do.
    m_BoundsCurrent = false;
    MakePrivate(m_SharedMeshData, GetMemoryLabel());
}

void Mesh::UnshareMeshBuffers()
{
    MakePrivate(m_MeshBuffers, GetMemoryLabel());
}

SharedMeshData& Mesh::GetWritableSharedMeshData()
{
    // Whoever holds the returned reference can move positions without passing through a setter.
    // RecalculateBounds looks at this flag and then does not mark the boxes current, so each later
    // call computes them anew.
    m_WritableDataHandedOut = true;
    UnshareMeshData();
    return *m_SharedMeshData;
}

SharedMeshData* Mesh::AcquireSharedMeshData() const
{
    // The caller owns one reference and has to Release it. While it is held the block is not
    // uniquely owned, so the mesh's next edit goes to a copy and the caller's block keeps its
    // contents.
    m_SharedMeshData->AddRef();
    return m_SharedMeshData;
}

MeshBuffers* Mesh::AcquireMeshBuffers() const
{
    // The same contract as for the mesh data: one reference for the caller, to be released by it.
    m_MeshBuffers->AddRef();
    return m_MeshBuffers;
}

// --- Messages ------------------------------------------------------------------------

void Mesh::SendToUsers(const MessageId& message)
{
    if (m_Users.empty())
        return;
    // Receivers may unlink themselves, or others, while they handle it.
    dynamic_array<Object*> receivers(kMemTempAlloc);
    for (ListNode<Object>* node = m_Users.begin(); node != m_Users.end(); node = node->GetNext())
        receivers.push_back(node->GetOwner());
    // One data object, which carries this mesh, serves all receivers.
    MessageData data;
    data.SetData(this, &TypeRecords::Mesh);
    const MessageHandler& handler = GetMessageHandler();
    for (Object* receiver : receivers)
    {
        // Users can be of different types, and one without a handler for this message is passed
        // over.
        const uint32_t typeIndex = receiver->GetRuntimeTypeIndex();
        if (handler.IsMessageSupported(typeIndex, message.messageID))
            handler.HandleMessage(typeIndex, receiver, message, &data);
    }
}

// Users get a message, listeners a direct call. The listeners are copied first for the same reason
// as the users in SendToUsers: a callback may change the list.
void Mesh::NotifyBoundsChanged()
{
    SendToUsers(kOnDidModifyMeshBounds);
    if (m_Listeners.empty())
        return;
    dynamic_array<MeshListener*> listeners(kMemTempAlloc);
    for (ListNode<MeshListener>* node = m_Listeners.begin(); node != m_Listeners.end(); node = node->GetNext())
        listeners.push_back(node->GetOwner());
    for (MeshListener* listener : listeners)
        listener->MeshBoundsChanged(*this);
}

void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        SetStateFlag(kVerticesDirty, true);
    if (indicesChanged)
        SetStateFlag(kIndicesDirty, true);
    // Only positions and indices shape the surface. A change to colours alone marks the vertices
    // dirty but keeps the collision meshes and the derived array.
    if (indicesChanged || (channelMask & kPositionBit) != 0)
    {
        m_CollisionMesh.NotifyMeshChanged();
        DropDerivedArray();
    }
    SendToUsers(kOnDidModifyMesh);
}

// --- Derived data --------------------------------------------------------------------

void Mesh::DropDerivedArray()
{
    m_DerivedArray.clear_dealloc();
    // -1 goes with the empty array and says that it belongs to no index.
    m_DerivedIndex = -1;
}

void Mesh::DestroyDerivedData()
{
    DropDerivedArray();
    // Tested first because UnshareMeshData could copy the whole block, and clears m_BoundsCurrent,
    // just to empty arrays that are empty already.
    if (!m_SharedMeshData->m_DerivedVectors.empty() || !m_SharedMeshData->m_DerivedBytes.empty())
    {
        UnshareMeshData();
        m_SharedMeshData->m_DerivedVectors.clear_dealloc();
        m_SharedMeshData->m_DerivedBytes.clear_dealloc();
    }
    ReleaseExtraBuffers();
}

void Mesh::ReleaseExtraBuffers()
{
    GfxDevice* device = GetGfxDevice();
    for (GfxBuffer*& buffer : m_ExtraBuffers)
    {
        // Each slot is nulled whether or not there was a device to delete its buffer, so a second
        // call finds nothing to do.
        if (buffer != nullptr && device != nullptr)
            device->DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

// --- Vertex layout -------------------------------------------------------------------

void Mesh::GetStreamsLayout(uint32_t* outStreamMasks) const
{
    // Skinned and blend-shaped meshes take the fixed split, whatever their current streams are.
    if (!m_SharedMeshData->m_Skin.empty() || !m_Shapes.channels.empty())
    {
        std::copy(kSplitStreams, kSplitStreams + kMaxVertexStreams, outStreamMasks);
        return;
    }
    GetVertexData().GetStreamMasks(outStreamMasks);
    // Stream 0 takes every channel that the other three do not hold, present or not, so that a
    // channel added next already has a stream. If stream 1 holds bits 2 to 6 and the last two are
    // empty, stream 0 gets all the remaining bits.
    outStreamMasks[0] = kShaderChannelsAll & ~(outStreamMasks[1] | outStreamMasks[2] | outStreamMasks[3]);
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t reformatChannels,
                          const PackedChannelFormat* formats, const uint32_t* streamMasks)
{
    // Bits that are no channel are dropped, and a channel that is going away needs no new format.
    // The caller's formats array must have a valid entry for each channel that is added or
    // reformatted.
    channelMask &= kShaderChannelsAll;
    reformatChannels &= channelMask;
    const VertexData& current = GetVertexData();
    // Nothing to change: returning before UnshareMeshData keeps a shared block shared.
    // EnsureChannel and RemoveChannel count on this when the channel is already as asked.
    if (vertexCount == current.GetVertexCount() && channelMask == current.GetChannelMask() && reformatChannels == 0)
        return;

    // The reference current may point into the old block after this, so the data is fetched again
    // below.
    UnshareMeshData();
    VertexData& data = m_SharedMeshData->m_VertexData;
    const uint32_t present = data.GetChannelMask();
    // Stored and device order are the same bytes on the supported devices:
    // leaving the colour format only drops the mark.
    if ((reformatChannels & present & kColorBit) != 0 &&
        PackedFormatOf(formats[kShaderChannelColor]) != kChannelFormatColor)
        SetStateFlag(kColorsInDeviceOrder, false);
    // The second argument names the channels to lay out in a given format, the third those to
    // drop. With channels 0011 present, 0110 wanted and 0010 to reformat, they are 0010 | 0100 =
    // 0110 and 0001.
    data.Resize(vertexCount, reformatChannels | (channelMask & ~present), present & ~channelMask, streamMasks, formats);
    // The skin has one entry per vertex and must follow the vertex count; a mesh without skin
    // stays without.
    if (!m_SharedMeshData->m_Skin.empty())
        m_SharedMeshData->m_Skin.resize(vertexCount, BoneWeights4(), true);
    SetStateFlag(kVerticesDirty, true);
}

void Mesh::EnsureChannel(int channel, PackedChannelFormat format)
{
    // Works out the whole layout first and leaves the change to one ResizeVertices call. A channel
    // that is present in the wanted format gives no reformat bit and an unchanged mask, and that
    // call then returns at once.
    const VertexData& data = GetVertexData();
    PackedChannelFormat formats[kShaderChannelCount];
    data.GetChannelFormats(formats);
    const uint32_t bit = ShaderChannelBit(channel);
    // Only a channel that exists in another format is reformatted; a missing one is added through
    // the channel mask.
    const uint32_t reformat = data.HasChannel(channel) && formats[channel] != format ? bit : 0;
    formats[channel] = format;
    uint32_t streams[kMaxVertexStreams];
    GetStreamsLayout(streams);
    ResizeVertices(data.GetVertexCount(), data.GetChannelMask() | bit, reformat, formats, streams);
}

void Mesh::RemoveChannel(int channel)
{
    const VertexData& data = GetVertexData();
    PackedChannelFormat formats[kShaderChannelCount];
    data.GetChannelFormats(formats);
    uint32_t streams[kMaxVertexStreams];
    GetStreamsLayout(streams);
    // Clearing the bit of a channel that is not there changes nothing, so removing an absent
    // channel is harmless.
    ResizeVertices(data.GetVertexCount(), data.GetChannelMask() & ~ShaderChannelBit(channel), 0, formats, streams);
}

bool Mesh::HasChannel(int channel) const
{
    // Dimension 0 marks an absent channel. This asks the layout, not the bytes: it holds also when
    // AfterLoad has dropped the vertex block and kept the layout.
    return channel >= 0 && channel < kShaderChannelCount && GetVertexData().GetChannel(channel).dimension != 0;
}

// --- Channel setters -----------------------------------------------------------------

void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (count > kMaxVertexCount)
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return;
    }
    if (positions == nullptr && count != 0)
    {
        LogReportFormat(kLogModeError, GetInstanceID(), "Mesh.vertices is NULL while %u vertices are to be set.",
                        count);
        return;
    }
    const uint32_t oldCount = GetVertexCount();
    // Shrinking must not leave an index past the last vertex. Going from 100 to 50 vertices with
    // an index of 70 in the buffer is refused; the indices have to be replaced or cleared first.
    // Growing needs no such scan.
    if (count < oldCount)
    {
        const uint16_t* indices = m_SharedMeshData->GetIndices();
        const uint32_t indexCount = m_SharedMeshData->GetIndexCount();
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            if (indices[i] >= count)
            {
                LogReportFormat(kLogModeError, GetInstanceID(),
                                "Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                                "referenced by the triangles array.");
                return;
            }
        }
    }

    // Comes after the checks, so that a refused call neither copies a shared block nor clears
    // m_BoundsCurrent.
    UnshareMeshData();
    if (count != oldCount)
    {
        const VertexData& data = GetVertexData();
        PackedChannelFormat formats[kShaderChannelCount];
        data.GetChannelFormats(formats);
        // A mesh without positions has no usable format for them yet. The default one serves for
        // the resize, and EnsureChannel settles on three floats below.
        if (!data.HasChannel(kShaderChannelVertex))
            formats[kShaderChannelVertex] = kDefaultChannelFormats[kShaderChannelVertex];
        uint32_t streams[kMaxVertexStreams];
        GetStreamsLayout(streams);
        ResizeVertices(count, data.GetChannelMask() | kPositionBit, 0, formats, streams);
        const uint32_t others = GetChannelMask() & ~kPositionBit;
        // Only the added vertices get default values, and only in the channels this call does not
        // write. Going from 4 to 6 vertices fills vertices 4 and 5. Positions are left out because
        // the copy below overwrites all of them.
        if (oldCount != 0 && count > oldCount && others != 0)
            m_SharedMeshData->m_VertexData.SetDefaultChannelValues(oldCount, count - oldCount, others);
    }
    // Positions stored in another format are converted to three floats; the copy below moves raw
    // Vector3f elements and would not fit otherwise.
    EnsureChannel(kShaderChannelVertex, kFloat3);

    // Fetched only now, because the calls above may have replaced the block or moved its bytes.
    VertexData& data = m_SharedMeshData->m_VertexData;
    if (uint8_t* p = data.GetChannelDataPtr(kShaderChannelVertex))
        CopyElementsToChannel(p, data.GetChannelStride(kShaderChannelVertex), positions, sizeof(Vector3f), count);

    SetStateFlag(kVerticesDirty, true);
    m_CollisionMesh.NotifyMeshChanged();
    DropDerivedArray();
    SendToUsers(kOnDidModifyMesh);
    // With an unchanged count the box is left as it was. The caller has to call RecalculateBounds
    // when the points have moved, and since m_BoundsCurrent is cleared, that call does the work.
    if (count != oldCount)
        RecalculateBounds();
}

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    SetChannelValues(kShaderChannelNormal, kFloat3, normals, sizeof(Vector3f), count);
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    SetChannelValues(kShaderChannelTangent, kFloat4, tangents, sizeof(Vector4f), count);
}

void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    // The mark describes the stored colours, so it changes only when they do. A refused call keeps
    // both the old colours and their mark.
    switch (SetChannelValues(kShaderChannelColor, kColor32, colors, sizeof(ColorRGBA32), count))
    {
    case ChannelSetResult::kRemoved:
        SetStateFlag(kColorsInDeviceOrder, false);
        break;
    case ChannelSetResult::kStored:
        SetStateFlag(kColorsInDeviceOrder, GetGraphicsCaps().vertexColorDeviceOrder);
        break;
    case ChannelSetResult::kRefused:
        break;
    }
}

void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    // Float colours have no device byte order, so both storing and removing them clear the mark.
    if (SetChannelValues(kShaderChannelColor, kFloat4, colors, sizeof(ColorRGBAf), count) != ChannelSetResult::kRefused)
        SetStateFlag(kColorsInDeviceOrder, false);
}

void Mesh::SetUv(uint32_t set, const float* values, uint32_t dimension, uint32_t count)
{
    // An unknown set or dimension is ignored without an error. The values are packed floats: set 2
    // with dimension 3 goes to the third texture-coordinate channel in elements of 12 bytes.
    if (set > 3 || dimension < 1 || dimension > 4)
        return;
    SetChannelValues(kShaderChannelTexCoord0 + static_cast<int>(set), PackChannelFormat(kChannelFormatFloat, dimension),
                     values, dimension * sizeof(float), count);
}

Mesh::ChannelSetResult Mesh::SetChannelValues(int channel, PackedChannelFormat format, const void* values,
                                              uint32_t elementSize, uint32_t count)
{
    // Another channel leaves every position, so the boxes stay current (set
    // again before any message: a receiver may edit the mesh).
    const bool boundsCurrent = m_BoundsCurrent && channel != kShaderChannelVertex;
    // This clears m_BoundsCurrent, so each of the three ways out below puts the saved value back.
    UnshareMeshData();
    // No values means that the channel is to go, not that it is to be filled with zeros.
    if (values == nullptr || count == 0)
    {
        RemoveChannel(channel);
        SetStateFlag(kVerticesDirty, true);
        m_BoundsCurrent = boundsCurrent;
        SendToUsers(kOnDidModifyMesh);
        return ChannelSetResult::kRemoved;
    }
    if (count != GetVertexCount())
    {
        LogReportFormat(kLogModeError, 0,
                        "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices "
                        "array.",
                        GetMeshChannelScriptName(channel));
        m_BoundsCurrent = boundsCurrent;
        return ChannelSetResult::kRefused;
    }
    // Adds or converts the channel, which can move the vertex bytes, so the pointer to write
    // through is taken after it.
    EnsureChannel(channel, format);
    VertexData& data = m_SharedMeshData->m_VertexData;
    if (uint8_t* p = data.GetChannelDataPtr(channel))
    {
        CopyElementsToChannel(p, data.GetChannelStride(channel), values, elementSize, count);
    }
    SetStateFlag(kVerticesDirty, true);
    m_BoundsCurrent = boundsCurrent;
    SendToUsers(kOnDidModifyMesh);
    return ChannelSetResult::kStored;
}

bool Mesh::SetVertexRecords(const void* records, uint32_t stride, const uint32_t* offsets, uint32_t channelMask,
                            uint32_t count)
{
    // Writes only into the layout that is there: the count must match and each channel in the mask
    // must exist already. Otherwise it returns false, changes nothing and reports no error.
    // offsets is indexed by channel number and gives the byte offset within a record.
    const VertexData& layout = GetVertexData();
    if (records == nullptr || count == 0 || count != layout.GetVertexCount() ||
        (layout.GetChannelMask() & channelMask) != channelMask)
        return false;
    UnshareMeshData();
    VertexData& data = m_SharedMeshData->m_VertexData;
    // The records are the stream itself when every channel of the mesh sits
    // where the records have it, at the same stride.
    bool whole = data.GetChannelMask() == channelMask && uint64_t(stride) * count == data.GetDataSize();
    for (int channel = 0; whole && channel < kShaderChannelCount; ++channel)
        if ((channelMask & ShaderChannelBit(channel)) != 0)
            whole = data.GetChannelStride(channel) == stride &&
                    data.GetChannelDataPtr(channel) == data.GetDataPtr() + offsets[channel];
    const uint8_t* from = static_cast<const uint8_t*>(records);
    if (whole)
        std::memcpy(data.GetDataPtr(), from, size_t(stride) * count);
    else
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if ((channelMask & ShaderChannelBit(channel)) == 0)
                continue;
            uint8_t* to = data.GetChannelDataPtr(channel);
            const uint32_t toStride = data.GetChannelStride(channel);
            // The element size is that of the mesh's stored format and nothing is converted, so
            // the records must hold each channel in that same format.
            const uint32_t size = data.GetChannel(channel).GetSize();
            for (uint32_t v = 0; v < count; ++v)
                std::memcpy(to + size_t(v) * toStride, from + size_t(v) * stride + offsets[channel], size);
        }
    // Colour records are ColorRGBA32, as SetColors32 takes them.
    if ((channelMask & kColorBit) != 0)
        SetStateFlag(kColorsInDeviceOrder, data.GetChannel(kShaderChannelColor).format == kChannelFormatColor &&
                                               GetGraphicsCaps().vertexColorDeviceOrder);
    SetStateFlag(kVerticesDirty, true);
    // As in SetChannelsDirty, only moved positions make collision and derived data stale.
    if ((channelMask & kPositionBit) != 0)
    {
        m_CollisionMesh.NotifyMeshChanged();
        DropDerivedArray();
    }
    SendToUsers(kOnDidModifyMesh);
    return true;
}

// --- Indices -------------------------------------------------------------------------

uint32_t Mesh::GetSubMeshIndices(uint32_t subMesh, const uint16_t*& outIndices) const
{
    // The pointer is null whenever the result is 0. subMesh is not checked here; the caller has to
    // pass one below GetSubMeshCount.
    outIndices = nullptr;
    const SubMesh& record = m_SharedMeshData->m_SubMeshes[subMesh];
    if (record.indexCount == 0)
        return 0;
    // A buffer of odd size cannot end in a whole index, so its last byte is left out.
    const uint64_t size = m_SharedMeshData->m_IndexBuffer.size() & ~uint64_t(1);
    uint64_t first = record.firstByte;
    // In 64 bits, since twice a large count, or its sum with the first byte, could wrap around in
    // 32 bits and pass the test below.
    uint64_t bytes = uint64_t(record.indexCount) * 2;
    // Ranges come from files too: read only what lies inside the buffer.
    if ((first & 1) != 0 || first + bytes > size)
    {
        // Reported once per mesh, as this can be reached again and again for the same bad range.
        if (!m_ReportedBadSubMeshRange)
        {
            m_ReportedBadSubMeshRange = true;
            LogReportFormat(
                kLogModeError, GetInstanceID(),
                "Mesh '%s': submesh %u (first byte %u, %u indices) lies outside its index buffer of %" PRIu64
                " bytes; only the indices inside it are used",
                GetName(), subMesh, record.firstByte, record.indexCount, size);
        }
        // Cuts the range to the buffer. With 20 bytes, a first byte of 12 and 6 indices, 12 + 12
        // passes 20, so min(12, 20 - 12) = 8 bytes or 4 indices remain. An odd start is moved down
        // by one, and a start past the end leaves nothing.
        first = std::min(first & ~uint64_t(1), size);
        bytes = std::min(bytes, size - first);
    }
    if (bytes == 0)
        return 0;
    outIndices = reinterpret_cast<const uint16_t*>(m_SharedMeshData->m_IndexBuffer.data() + first);
    return static_cast<uint32_t>(bytes / 2);
}

const uint16_t* Mesh::GetSubMeshIndexData(uint32_t subMesh) const
{
    const dynamic_array<uint8_t, 2>& buffer = m_SharedMeshData->m_IndexBuffer;
    // Gives just the start of the submesh's indices, or null when that start is odd or not inside
    // the buffer. The submesh's count is not compared with the buffer; GetSubMeshIndices is the
    // one that cuts it.
    if (subMesh >= GetSubMeshCount() || buffer.empty())
        return nullptr;
    const uint32_t first = m_SharedMeshData->m_SubMeshes[subMesh].firstByte;
    if (first >= buffer.size() || (first & 1) != 0)
        return nullptr;
    return reinterpret_cast<const uint16_t*>(buffer.data() + first);
}

bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t flags)
{
    // The submesh's box is made again below; the others keep their indices.
    const bool boundsCurrent = m_BoundsCurrent && (flags & kKeepSubMeshBounds) == 0;
    UnshareMeshData();
    // UnshareMeshData has just cleared the flag; it is put back before the checks so that a
    // refused call leaves it as it was too.
    m_BoundsCurrent = boundsCurrent;
    if (indices == nullptr && count != 0)
    {
        LogReportFormat(kLogModeError, GetInstanceID(), "failed setting triangles. triangles is NULL");
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        LogReportFormat(kLogModeError, GetInstanceID(), "Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    if (topology == kMeshTopologyTriangles && count % 3 != 0)
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    // The flag gives the width of the input only; the mesh stores 16-bit indices either way.
    const bool indices16Bit = (flags & kIndices16Bit) != 0;
    const uint32_t vertexCount = GetVertexCount();
    // The range checks the indices and, once stored, is the submesh's vertex range.
    const IndexRange range = indices16Bit ? IndexRangeOf(static_cast<const uint16_t*>(indices), count)
                                          : IndexRangeOf(static_cast<const uint32_t*>(indices), count);
    // The test has to come before the indices are narrowed: 65541 would be stored as 5 and look
    // valid. largest is 0 for an empty list, hence the test of count.
    if (count != 0 && range.largest >= vertexCount)
    {
        LogReportFormat(
            kLogModeError, GetInstanceID(),
            "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, "
            "VertexCount: %d",
            static_cast<int>(count), static_cast<int>(vertexCount));
        return false;
    }

    SetIndexData(subMesh, count, topology, indices, indices16Bit);
    SubMesh& record = m_SharedMeshData->m_SubMeshes[subMesh];
    // Indices from 3 to 7 give first vertex 3 and a count of 5. An empty list is handled apart,
    // because its range starts at the type's maximum.
    record.firstVertex = count != 0 ? range.smallest : 0;
    record.vertexCount = count != 0 ? range.largest - range.smallest + 1 : 0;
    if ((flags & kKeepSubMeshBounds) == 0)
        RecalculateSubMeshBounds(subMesh);
    SetStateFlag(kIndicesDirty, true);
    m_CollisionMesh.NotifyMeshChanged();
    DropDerivedArray();
    SendToUsers(kOnDidModifyMesh);
    return true;
}

void Mesh::SetIndexData(uint32_t subMesh, uint32_t count, int32_t topology, const void* indices, bool indices16Bit)
{
    // Replaces one submesh's stretch of the buffer and shifts what follows. With two submeshes of
    // 6 indices each, giving the first 9 means begin 0, end 12, 18 new bytes and a tail of 12: the
    // buffer grows from 24 to 30, the tail moves from byte 12 to 18, and the second submesh then
    // starts at 18.
    dynamic_array<uint8_t, 2>& buffer = m_SharedMeshData->m_IndexBuffer;
    dynamic_array<SubMesh>& subMeshes = m_SharedMeshData->m_SubMeshes;
    SubMesh& record = subMeshes[subMesh];

    // The old range, cut to the buffer (it may come from a file).
    const size_t size = buffer.size();
    // Rounded down to an even byte so that the indices written there are aligned.
    const size_t begin = std::min<size_t>(record.firstByte, size) & ~size_t(1);
    const size_t end =
        std::max(begin, std::min<size_t>(size_t(record.firstByte) + size_t(record.indexCount) * 2, size));
    const size_t bytes = size_t(count) * 2;
    const size_t tail = size - end;
    const size_t newSize = begin + bytes + tail;
    // Growing comes before the move, to make room for the shifted tail; shrinking comes after it,
    // or the tail would be cut off before it has moved.
    if (newSize > size)
        buffer.resize(newSize);
    // The old and new places of the tail can overlap, which memmove allows and memcpy does not.
    if (tail != 0)
        std::memmove(buffer.data() + begin + bytes, buffer.data() + end, tail);
    if (newSize < size)
        buffer.resize(newSize);

    // Taken after the resizing, which may have moved the buffer.
    uint16_t* destination = reinterpret_cast<uint16_t*>(buffer.data() + begin);
    if (indices16Bit && count != 0)
        std::memcpy(destination, indices, bytes);
    else if (!indices16Bit)
        for (uint32_t i = 0; i < count; ++i)
            destination[i] = static_cast<uint16_t>(static_cast<const uint32_t*>(indices)[i]);

    record.firstByte = static_cast<uint32_t>(begin);
    record.indexCount = count;
    record.topology = topology;
    // Lays the later submeshes end to end behind this one. It relies on the buffer holding the
    // submeshes in their own order, without gaps after this one.
    for (size_t i = size_t(subMesh) + 1; i < subMeshes.size(); ++i)
        subMeshes[i].firstByte = subMeshes[i - 1].firstByte + subMeshes[i - 1].indexCount * 2;
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    dynamic_array<SubMesh>& subMeshes = m_SharedMeshData->m_SubMeshes;
    dynamic_array<uint8_t, 2>& buffer = m_SharedMeshData->m_IndexBuffer;
    const size_t current = subMeshes.size();
    if (count == current)
        return;
    if (count == 0)
    {
        // Leaves the mesh without any submesh, so SetIndices refuses every submesh number until
        // the count is raised again.
        buffer.clear_dealloc();
        subMeshes.clear_dealloc();
        return;
    }
    if (count < current)
    {
        // The indices of the dropped submeshes lie behind those kept, so the buffer is cut where
        // the first dropped one starts, or stays whole if that start lies past its end.
        buffer.resize(std::min<size_t>(subMeshes[count].firstByte, buffer.size()));
        subMeshes.resize(count);
        return;
    }
    SubMesh added;
    // New submeshes start at the end of the buffer, so that SetIndexData appends their first
    // indices and does not write over another submesh.
    added.firstByte = static_cast<uint32_t>(buffer.size());
    subMeshes.resize(count, added);
    if (recalculateBounds)
        RecalculateBounds();
}

void Mesh::GetTriangles(uint32_t subMesh, dynamic_array<int32_t>& out) const
{
    const uint32_t subMeshCount = GetSubMeshCount();
    if (subMesh != kAllSubMeshes && subMesh >= subMeshCount)
    {
        LogReportFormat(kLogModeError, GetInstanceID(), "Failed getting triangles. Submesh index is out of bounds.");
        return;
    }
    // One submesh is treated as a range of one, so that both cases share the loop. Triangles are
    // added to out, which is not cleared first.
    const uint32_t first = subMesh == kAllSubMeshes ? 0 : subMesh;
    const uint32_t last = subMesh == kAllSubMeshes ? subMeshCount : subMesh + 1;
    for (uint32_t i = first; i < last; ++i)
    {
        const int32_t topology = m_SharedMeshData->m_SubMeshes[i].topology;
        if (topology == kMeshTopologyLines || topology == kMeshTopologyLineStrip || topology == kMeshTopologyPoints)
        {
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "Failed getting triangles. Submesh topology is lines or points.");
            // Only this submesh is left out; when all are asked for, the others still deliver
            // their triangles.
            continue;
        }
        const uint16_t* indices;
        const uint32_t count = GetSubMeshIndices(i, indices);
        AppendTriangleList(topology, indices, count, out);
    }
}

int32_t Mesh::GetPrimitiveCount() const
{
    // Counts from the recorded index counts. A strip of 5 indices gives 3 triangles, a line strip
    // of 4 gives 3 lines, and 10 quad indices give 10 / 4 * 2 = 4 triangles, the incomplete quad
    // being dropped. The 64-bit sum is cut to the largest int32_t at the end, so it cannot wrap to
    // a negative number.
    int64_t total = 0;
    for (const SubMesh& record : m_SharedMeshData->m_SubMeshes)
    {
        // An empty strip has no primitives (not minus two).
        const int64_t count = record.indexCount;
        switch (record.topology)
        {
        case kMeshTopologyTriangles:
            total += count / 3;
            break;
        case kMeshTopologyTriangleStrip:
            total += std::max<int64_t>(count - 2, 0);
            break;
        case kMeshTopologyQuads:
            total += count / 4 * 2;
            break;
        case kMeshTopologyLines:
            total += count / 2;
            break;
        case kMeshTopologyLineStrip:
            total += std::max<int64_t>(count - 1, 0);
            break;
        case kMeshTopologyPoints:
            total += count;
            break;
        default:
            break;
        }
    }
    return static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
}

// --- Bounds and normals --------------------------------------------------------------

void Mesh::SetBounds(const AABB& bounds)
{
    // A box set by hand need not fit the positions, so a later RecalculateBounds has to compute
    // and must not take its shortcut.
    m_BoundsCurrent = false;
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

void Mesh::RecalculateBounds()
{
    // The boxes are right already, but users and listeners are told all the same, as on the long
    // way.
    if (m_BoundsCurrent)
    {
        NotifyBoundsChanged();
        return;
    }
    // Needed because the submesh boxes, unlike m_LocalAABB, are part of the shared block.
    UnshareMeshData();
    const VertexData& data = GetVertexData();
    const uint32_t vertexCount = data.GetVertexCount();
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    uint32_t stride = 0;
    const uint8_t* positions = GetFloatPositions(data, stride, scratch);
    if (vertexCount == 0 || !data.HasChannel(kShaderChannelVertex))
        m_LocalAABB = AABB();
    else if (positions != nullptr)
    {
        // Here there is at least one vertex, so the box takes a point before it is read.
        BoxBuilder box;
        box.AddPoints(positions, stride, vertexCount);
        // Each blend-shape target too; a vertex index from a file may lie past the vertices.
        for (const BlendShapeVertex& shapeVertex : m_Shapes.vertices)
            if (shapeVertex.index < vertexCount)
                box.Add(ReadVector3(positions + size_t(shapeVertex.index) * stride) + shapeVertex.vertex);
        m_LocalAABB = box.GetBox();
    }
    // Without CPU positions (freed after upload) the bounds stay.
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubMeshBoundsInternal(i);
    // Set before the message: a receiver that edits the mesh clears it.
    m_BoundsCurrent = !m_WritableDataHandedOut;
    NotifyBoundsChanged();
}

void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    RecalculateSubMeshBoundsInternal(subMesh);
    NotifyBoundsChanged();
}

// Writes into the shared block without unsharing it; SetIndices and RecalculateBounds have done
// that before they come here. Sends no message either, so that RecalculateBounds can go through
// all submeshes and notify once.
void Mesh::RecalculateSubMeshBoundsInternal(uint32_t subMesh)
{
    SubMesh& record = m_SharedMeshData->m_SubMeshes[subMesh];
    if (record.indexCount == 0)
    {
        record.localAABB = AABB();
        return;
    }
    const VertexData& data = GetVertexData();
    const uint32_t vertexCount = data.GetVertexCount();
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    uint32_t stride = 0;
    const uint8_t* positions = GetFloatPositions(data, stride, scratch);
    // Without positions to read, the submesh keeps the box it has.
    if (positions == nullptr)
        return;
    const uint16_t* indices;
    const uint32_t count = GetSubMeshIndices(subMesh, indices);
    BoxBuilder box;
    // If every index lies outside the vertices, the builder is still inside out with infinite
    // ends, so the default box is stored in its place.
    const bool any = box.AddIndexedPoints(positions, stride, vertexCount, indices, count) != 0;
    record.localAABB = any ? box.GetBox() : AABB();
}

void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t vertexCount = GetVertexCount();
    if (vertexCount != 0)
    {
        // Both channels are brought to three floats, since the loops below read and write raw
        // Vector3f elements. The pointers are taken after both calls, because either one can move
        // the vertex bytes.
        EnsureChannel(kShaderChannelVertex, kFloat3);
        EnsureChannel(kShaderChannelNormal, kFloat3);
        dynamic_array<int32_t> triangles(kMemTempAlloc);
        // Strips and quads arrive as plain triangles here; submeshes of lines or points add none,
        // so vertices used only by them end with a zero normal.
        GetTriangles(kAllSubMeshes, triangles);

        VertexData& data = m_SharedMeshData->m_VertexData;
        const uint8_t* positions = data.GetChannelDataPtr(kShaderChannelVertex);
        uint8_t* normals = data.GetChannelDataPtr(kShaderChannelNormal);
        if (positions != nullptr && normals != nullptr)
        {
            const uint32_t positionStride = data.GetChannelStride(kShaderChannelVertex);
            const uint32_t normalStride = data.GetChannelStride(kShaderChannelNormal);
            // Collects the face vectors per vertex index. Vertices at the same place with
            // different indices are not joined, so a seam between them keeps two separate normals.
            dynamic_array<Vector3f> sums(vertexCount, Vector3f(), kMemTempAlloc);
            for (size_t t = 0; t + 2 < triangles.size(); t += 3)
            {
                const uint32_t i0 = static_cast<uint32_t>(triangles[t]);
                const uint32_t i1 = static_cast<uint32_t>(triangles[t + 1]);
                const uint32_t i2 = static_cast<uint32_t>(triangles[t + 2]);
                // A triangle that names a vertex outside the mesh is left out whole.
                if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
                    continue;
                const Vector3f p0 = ReadVector3(positions + size_t(i0) * positionStride);
                const Vector3f p1 = ReadVector3(positions + size_t(i1) * positionStride);
                const Vector3f p2 = ReadVector3(positions + size_t(i2) * positionStride);
                // Unnormalised: larger faces weigh more.
                const Vector3f face = Cross(p1 - p0, p2 - p0);
                sums[i0] += face;
                sums[i1] += face;
                sums[i2] += face;
            }
            for (uint32_t i = 0; i < vertexCount; ++i, normals += normalStride)
                WriteVector3(normals, NormalizedOrZero(sums[i]));
        }
    }
    SetStateFlag(kVerticesDirty, true);
    SendToUsers(kOnDidModifyMesh);
}

// --- Whole-mesh operations -----------------------------------------------------------

void Mesh::MarkDynamic()
{
    // A second call returns here, so it does not mark everything dirty and notify the users again.
    if ((m_StateFlags & kDynamic) != 0)
        return;
    SetStateFlag(kDynamic, true);
    SetChannelsDirty(GetChannelMask(), true);
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    // Taken now because the channels may be gone by the end, where SetChannelsDirty needs to know
    // which ones changed.
    const uint32_t oldMask = GetChannelMask();
    dynamic_array<SubMesh>& subMeshes = m_SharedMeshData->m_SubMeshes;
    subMeshes.clear();
    subMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    m_SharedMeshData->m_IndexBuffer.clear_dealloc();

    if (GetVertexCount() != 0)
    {
        if (keepVertexLayout)
        {
            // Goes to zero vertices but keeps channels and formats, so that vertices set later
            // find the same layout. The blend shapes are already gone, so only a skin can still
            // select the fixed stream split.
            PackedChannelFormat formats[kShaderChannelCount];
            GetVertexData().GetChannelFormats(formats);
            uint32_t streams[kMaxVertexStreams];
            GetStreamsLayout(streams);
            ResizeVertices(0, oldMask, 0, formats, streams);
        }
        else
        {
            // The old vertex data ends up in the local object and is freed at the end of this
            // scope.
            VertexData empty;
            m_SharedMeshData->m_VertexData.Swap(empty);
            SetStateFlag(kVerticesDirty, true);
        }
    }
    if (!m_SharedMeshData->m_Skin.empty())
        m_SharedMeshData->m_Skin.clear_dealloc();
    SetStateFlag(kColorsInDeviceOrder, false);
    DestroyDerivedData();
    SetChannelsDirty(oldMask, true);
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    // Must come before from is taken: when source is this mesh, the reference would otherwise
    // point into a block that this mesh may have let go.
    UnshareMeshData();
    const VertexData& from = source.GetVertexData();
    const uint32_t sourceMask = from.GetChannelMask();
    // With itself as source the mesh is transformed in place, and there is nothing to copy.
    if (&source != this)
    {
        PackedChannelFormat formats[kShaderChannelCount];
        from.GetChannelFormats(formats);
        uint32_t streams[kMaxVertexStreams];
        from.GetStreamMasks(streams);
        // Every channel takes the source's format, so the layouts match.
        ResizeVertices(from.GetVertexCount(), sourceMask, sourceMask & GetChannelMask(), formats, streams);
        VertexData& to = m_SharedMeshData->m_VertexData;
        if (from.GetDataPtr() != nullptr && to.GetDataPtr() != nullptr)
        {
            // Equal size and equal channel records make the blocks match byte for byte, so one
            // copy does; otherwise the copy goes channel by channel.
            if (to.GetDataSize() == from.GetDataSize() && to.GetChannels() == from.GetChannels())
                std::memcpy(to.GetDataPtr(), from.GetDataPtr(), static_cast<size_t>(from.GetDataSize()));
            else
                CopyChannels(from.GetVertexCount(), sourceMask, from, to);
        }
        const SharedMeshData& other = source.GetSharedMeshData();
        m_SharedMeshData->m_IndexBuffer.assign(other.m_IndexBuffer.begin(), other.m_IndexBuffer.end());
        m_SharedMeshData->m_SubMeshes.assign(other.m_SubMeshes.begin(), other.m_SubMeshes.end());
        m_SharedMeshData->m_Skin.assign(other.m_Skin.begin(), other.m_Skin.end());
        SetStateFlag(kColorsInDeviceOrder, (source.m_StateFlags & kColorsInDeviceOrder) != 0);
        // The box is taken over without applying the matrix. m_BoundsCurrent is cleared, so a
        // later RecalculateBounds computes a box from the transformed positions.
        m_LocalAABB = source.m_LocalAABB;
    }

    VertexData& data = m_SharedMeshData->m_VertexData;
    const uint32_t vertexCount = data.GetVertexCount();
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    // Only floats with at least three components can be changed in place; positions in another
    // format stay as copied. Normals and tangents below follow the same rule.
    if (uint8_t* p = data.GetChannelDataPtr(kShaderChannelVertex);
        p != nullptr && position.format == kChannelFormatFloat && position.dimension >= 3)
    {
        const uint32_t stride = data.GetChannelStride(kShaderChannelVertex);
        for (uint32_t i = 0; i < vertexCount; ++i, p += stride)
            WriteVector3(p, matrix.MultiplyPoint3(ReadVector3(p)));
    }
    const ChannelInfo& normal = data.GetChannel(kShaderChannelNormal);
    if (uint8_t* p = data.GetChannelDataPtr(kShaderChannelNormal);
        p != nullptr && normal.format == kChannelFormatFloat && normal.dimension >= 3)
    {
        Matrix3x3f normalMatrix(matrix);
        // Normals need the inverse transpose to stay at right angles to the surface. Scaling x by
        // 2 turns the surface direction (1, -1, 0) into (2, -1, 0); the normal (1, 1, 0) becomes
        // (0.5, 1, 0), and 2 * 0.5 - 1 = 0 still holds. The matrix itself would give (2, 1, 0),
        // which is no longer perpendicular.
        normalMatrix.InvertTranspose();
        const uint32_t stride = data.GetChannelStride(kShaderChannelNormal);
        for (uint32_t i = 0; i < vertexCount; ++i, p += stride)
            WriteVector3(p, NormalizedOrZero(normalMatrix.MultiplyVector3(ReadVector3(p))));
    }
    const ChannelInfo& tangent = data.GetChannel(kShaderChannelTangent);
    if (uint8_t* p = data.GetChannelDataPtr(kShaderChannelTangent);
        p != nullptr && tangent.format == kChannelFormatFloat && tangent.dimension >= 3)
    {
        // Tangents lie along the surface and so move with the matrix itself, unlike normals.
        const Matrix3x3f tangentMatrix(matrix);
        const uint32_t stride = data.GetChannelStride(kShaderChannelTangent);
        // xyz turn with the mesh; w (the handedness) stays.
        for (uint32_t i = 0; i < vertexCount; ++i, p += stride)
            WriteVector3(p, NormalizedOrZero(tangentMatrix.MultiplyVector3(ReadVector3(p))));
    }
    m_CollisionMesh.NotifyMeshChanged();
    SetChannelsDirty(sourceMask, true);
    DestroyDerivedData();
}

// --- Reading -------------------------------------------------------------------------

void Mesh::ExtractChannel(int channel, PackedChannelFormat format, void* out) const
{
    if (channel < 0 || channel >= kShaderChannelCount)
        return;
    const VertexData& data = GetVertexData();
    const uint32_t vertexCount = data.GetVertexCount();
    // Describes out as a single stream with just this channel, packed. The caller has to supply
    // room for one element of the asked format per vertex.
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[channel].format = PackedFormatOf(format);
    channels[channel].dimension = PackedDimensionOf(format);
    StreamInfo streams[kMaxVertexStreams] = {};
    streams[0].channelMask = ShaderChannelBit(channel);
    streams[0].stride = static_cast<uint8_t>(channels[channel].GetSize());
    // Zeroed first, so that out is defined also when the channel is absent or its CPU bytes have
    // been dropped.
    std::memset(out, 0, size_t(vertexCount) * streams[0].stride);
    if (data.GetDataPtr() == nullptr || !data.HasChannel(channel))
        return;
    CopyChannels(vertexCount, ShaderChannelBit(channel), data.GetChannels().data(), data.GetStreams(),
                 data.GetDataPtr(), channels, streams, out);
}

void Mesh::GetVertices(Vector3f* out) const
{
    ExtractChannel(kShaderChannelVertex, kFloat3, out);
}

void Mesh::GetColors32(ColorRGBA32* out) const
{
    ExtractChannel(kShaderChannelColor, kColor32, out);
}

MeshChannelPointer Mesh::GetChannelBegin(int channel, uint32_t format, uint32_t minimumDimension) const
{
    MeshChannelPointer result;
    if (channel < 0 || channel >= kShaderChannelCount)
        return result;
    const VertexData& data = GetVertexData();
    const ChannelInfo& record = data.GetChannel(channel);
    const uint8_t* p = data.GetChannelDataPtr(channel);
    // Nothing is converted here: a channel in another format, or with too few components, gives a
    // null pointer. ExtractChannel is the way to read a channel in any format.
    if (p == nullptr || record.format != format || record.dimension < minimumDimension)
        return result;
    // The pointer leads into the block that other holders may share. Writing through it needs the
    // block to be private first, and raises no dirty flag and sends no message.
    result.data = const_cast<uint8_t*>(p);
    result.stride = data.GetChannelStride(channel);
    return result;
}

MeshChannelPointer Mesh::GetChannelEnd(int channel, uint32_t format, uint32_t minimumDimension) const
{
    MeshChannelPointer result = GetChannelBegin(channel, format, minimumDimension);
    // One stride past the last element: 100 vertices 12 bytes apart end 1200 bytes after the
    // start. If the start is null the end is null too, so a loop between them does not run.
    if (result.data != nullptr)
        result.data += size_t(GetVertexCount()) * result.stride;
    return result;
}

// --- After load ----------------------------------------------------------------------

void Mesh::FormatVerticesForDevice()
{
    const VertexData& data = GetVertexData();
    const GraphicsCaps& caps = GetGraphicsCaps();
    PackedChannelFormat formats[kShaderChannelCount];
    data.GetChannelFormats(formats);
    uint32_t reformat = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!data.HasChannel(channel))
            continue;
        const uint32_t format = PackedFormatOf(formats[channel]);
        const uint32_t dimension = PackedDimensionOf(formats[channel]);
        // Each format has a mask of the dimensions the device reads, with bit 0 for one component:
        // three components test bit 2, which is the value 4. The comparison before it keeps an
        // unknown format from indexing past the table.
        const bool readable =
            format < kVertexFormatCount && (caps.vertexFormatDimensions[format] & (1 << (dimension - 1))) != 0;
        // Float is the format to fall back on, so it is never itself replaced.
        if (format != kChannelFormatFloat && !readable)
        {
            formats[channel] = PackChannelFormat(kChannelFormatFloat, dimension);
            reformat |= ShaderChannelBit(channel);
        }
        // Runs after the conversion above and sees its result: a four-component normal that the
        // device cannot read first becomes four floats and is then cut to three.
        if (channel == kShaderChannelNormal && PackedFormatOf(formats[channel]) == kChannelFormatFloat &&
            PackedDimensionOf(formats[channel]) != 3)
        {
            formats[channel] = kFloat3;
            reformat |= ShaderChannelBit(channel);
        }
    }
    if (reformat != 0)
    {
        uint32_t streams[kMaxVertexStreams];
        GetStreamsLayout(streams);
        ResizeVertices(data.GetVertexCount(), data.GetChannelMask(), reformat, formats, streams);
    }
    // The vertex data is asked for again, because ResizeVertices may have moved the mesh to
    // another block since data was taken.
    const ChannelInfo& color = GetVertexData().GetChannel(kShaderChannelColor);
    SetStateFlag(kColorsInDeviceOrder,
                 color.IsValid() && color.format == kChannelFormatColor && caps.vertexColorDeviceOrder);
}

void Mesh::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Loading has replaced the contents, so a flag from before says nothing about the new boxes.
    // The steps that follow depend on their order: derived data goes, formats are settled, the
    // result is uploaded, and only then may CPU copies be freed.
    m_BoundsCurrent = false;
    DestroyDerivedData();
    FormatVerticesForDevice();
    if (IsDirty())
        UploadMeshData();
    // Skinned meshes keep their CPU data even when they are not marked readable.
    if (!m_IsReadable && m_SharedMeshData->m_Skin.empty())
    {
        UnshareMeshData();
        if (!m_KeepVertices)
        {
            // The block goes; the layout and the count stay, for drawing from
            // the device buffers, which now hold the only copy.
            const VertexData& data = GetVertexData();
            uint32_t streams[kMaxVertexStreams];
            PackedChannelFormat formats[kShaderChannelCount];
            // Takes the streams as they are stored, not the layout GetStreamsLayout would choose,
            // so that the kept layout still describes the bytes that were uploaded.
            data.GetStreamMasks(streams);
            data.GetChannelFormats(formats);
            VertexData layout;
            layout.UpdateStreams(data.GetVertexCount(), data.GetChannelMask(), 0, streams, formats);
            // The old block is freed with the local object at the end of this scope.
            m_SharedMeshData->m_VertexData.Swap(layout);
        }
        if (!m_KeepIndices)
            m_SharedMeshData->m_IndexBuffer.clear_dealloc();
    }
    // A mesh that is loaded again keeps its ID. Without a generator the ID stays 0, and
    // CleanupBeforeDestroy then has none to free.
    if (m_MeshID == 0)
        if (HandleAllocator* generator = GetMeshIDGenerator())
            m_MeshID = generator->Allocate();
}
