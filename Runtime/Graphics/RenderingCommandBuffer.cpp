/*
 * Plays back a recorded byte stream of rendering commands against the graphics device. Commands
 * lie one after another, each starting with a 32-bit kind and padded to four bytes; GetCommandSize
 * checks a command's extent before anything reads its fields. Execute points the temporary-texture
 * list at the buffer's own, fills the table of built-in textures and hands the stream to an
 * Executor, which saves device state, reserves render nodes, runs the commands in order and
 * restores the state when it is destroyed. Texture references go through FindRT, which chooses
 * between the active target, the built-in table and the named temporaries. Temporaries and
 * material data gathered by a run stay with the buffer until ReleaseTemporaries, while Clear drops
 * the recorded commands and their property blocks.
 */
#include "Runtime/Graphics/RenderingCommandBuffer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuInstancing.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/MeshRenderingData.h"
#include "Runtime/Graphics/RenderNodeInstancing.h"
#include "Runtime/Graphics/RenderTexture/DrawUtil.h"
#include "Runtime/Graphics/RenderTexture/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/RenderTexture/TextureCopy.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Indices into the shader keyword set. ForEachPass enables one of them on top of the material's
// keywords for the two instanced mesh draws; other draws pass -1.
constexpr int32_t kKeywordInstancingOn = 25;
constexpr int32_t kKeywordProceduralInstancingOn = 26;
// Sizes the executor's target arrays and is also built into the stream: the multiple-target
// command keeps three runs of 8 four-byte values at +8, +40 and +72, so a different limit would
// move the later fields.
constexpr int kMaxCommandColorTargets = 8;
// Applied both to squared column lengths and to the ratio of the longest to the shortest column in
// ComputeCommandTransformType.
constexpr float kTransformTolerance = 1e-5f;
// Built-in property ids: the top two bits name the table, the rest the index.
constexpr uint32_t kBuiltinVectorIDBits = 1u;
constexpr uint32_t kBuiltinMatrixIDBits = 2u;

// Each distinct text once for the run of the program.
void ReportOncePerText(int32_t mode, int32_t instanceID, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The text is formatted first because the formatted result, not the format string, decides whether
// a report is a repeat. The same message for two buffer names is therefore logged twice. Text
// beyond 1023 characters is cut off by vsnprintf.
void ReportOncePerText(int32_t mode, int32_t instanceID, const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    ReportLogEntryOnce(text, mode, instanceID);
}

// Commands carry a property name as its bare index; wrapping it in a FastPropertyName gives back
// the text for log messages.
const char* PropertyNameText(int32_t name)
{
    FastPropertyName property;
    property.index = name;
    return property.GetName();
}

// Reads of a stream whose bounds the scan checked.
template <class T> T Read(const uint8_t* stream, size_t offset)
{
    // Copying the bytes avoids a typed load from an address that may not be aligned for T, since
    // commands are aligned to four bytes only.
    T value;
    std::memcpy(&value, stream + offset, sizeof(T));
    return value;
}

// Rounds up to the next multiple of four: 22 becomes 24 and 24 stays 24. Whatever records commands
// must pad in the same way, or the walk would read the next kind from the wrong place.
size_t Align4(size_t offset)
{
    return (offset + 3) & ~size_t(3);
}

// The fixed size of each kind that has one; 0 for the others.
constexpr uint8_t kFixedCommandSizes[kRenderCommandKindCount] = {
    16, 84, 92, 92, 20, 28, 0, 28, 20, 32, 0,   28, 128, 20, 72, 52, 32, 60,
    8,  12, 24, 72, 20, 12, 0, 0,  0,  12, 136, 12, 20,  0,  0,  0,  0,  0,
};

// Indexed directly by the command kind in ForEachPass, so the order has to follow the values of
// the six draw kinds.
const char* const kDrawCommandNames[] = {"DrawRenderer",           "DrawMesh",          "DrawProcedural",
                                         "DrawProceduralIndirect", "DrawMeshInstanced", "DrawMeshInstancedIndirect"};

// How a command refers to a texture: a nonzero instance ID names an object, otherwise type and
// name are looked up through FindRT. The fields stand in stream order and take 12 bytes; the
// custom plug-in blit stores them in another order and is unpacked separately.
struct TextureIdentifier
{
    int32_t instanceID;
    int32_t type;
    int32_t name;
};

TextureIdentifier ReadIdentifier(const uint8_t* stream, size_t offset)
{
    return TextureIdentifier{Read<int32_t>(stream, offset), Read<int32_t>(stream, offset + 4),
                             Read<int32_t>(stream, offset + 8)};
}

// Takes 64 bytes, sixteen floats, in the element order that Matrix4x4f itself uses in memory.
Matrix4x4f ReadMatrix(const uint8_t* stream, size_t offset)
{
    Matrix4x4f matrix;
    std::memcpy(matrix.GetPtr(), stream + offset, 64);
    return matrix;
}

// Instance ID 0 stands for no object and gives null without a lookup. Callers also have to expect
// null for other IDs, because an object can be gone by the time its command runs.
template <class T> T* ResolveObject(int32_t instanceID)
{
    return instanceID != 0 ? PPtr<T>(instanceID).Resolve() : nullptr;
}

// Puts a node back to the blank state when filling it failed, so that no partly written callback
// or data pointer stays in the queue. It relies on all-zero bytes being a valid empty RenderNode.
void BlankNode(RenderNode& node)
{
    std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
}

// Plug-in events without data reach their callback through the data form.
void RunPluginEvent(int32_t eventID, void* callback)
{
    // The data argument is the plug-in's own function here. PluginCommand passes it that way, so
    // one marker path can serve both callback signatures.
    reinterpret_cast<PluginRenderEventFunc>(callback)(eventID);
}

// Squared length of one axis: the upper three rows of the column, without the bottom row. Leaving
// out the square root lets the unit test compare directly with 1.
float SquaredLength(const Matrix4x4f& m, int column)
{
    const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
    return x * x + y * y + z * z;
}
} // namespace

// Classifies a matrix by the lengths of its first three columns: 0 when they are all about 1, 1
// when they are equal but not 1, 2 otherwise. A scale of (2, 2, 2) has squared lengths 4, 4, 4 and
// a ratio of 1, giving 1; (1, 1, 2) has a ratio of 2, giving 2. Translation plays no part.
int32_t ComputeCommandTransformType(const Matrix4x4f& matrix)
{
    const float lengths[3] = {SquaredLength(matrix, 0), SquaredLength(matrix, 1), SquaredLength(matrix, 2)};
    bool unit = true;
    for (float squared : lengths)
        unit = unit && squared >= 1.0f - kTransformTolerance && squared <= 1.0f + kTransformTolerance;
    if (unit)
        return 0;
    const float shortest = std::sqrt(std::min({lengths[0], lengths[1], lengths[2]}));
    const float longest = std::sqrt(std::max({lengths[0], lengths[1], lengths[2]}));
    // A collapsed axis has length 0; testing for it first avoids the division and sends such a
    // matrix to type 2.
    if (shortest != 0.0f && longest / shortest < 1.0f + kTransformTolerance)
        return 1;
    return 2;
}

// --- The buffer ------------------------------------------------------------------------------------------------------

RenderingCommandBuffer* RenderingCommandBuffer::Create(MemLabel label, const char* name)
{
    return CORVA_NEW(RenderingCommandBuffer, label)(label, name);
}

// Starts with one reference, which belongs to the creator and is given up through Release. The
// active list stays null until Execute sets it.
RenderingCommandBuffer::RenderingCommandBuffer(MemLabel label, const char* name)
    : m_Label(label), m_RefCount(1), m_Stream(label), m_DrawNodeCount(0), m_PropertyBlocks(label),
      m_AcquiredMaterials(label), m_BuiltinTextures(), m_TempRTs(label), m_ActiveTempRTs(nullptr),
      m_Name(name != nullptr ? name : "", label)
{
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    ReleaseTemporaries();
    Clear();
}

// Drops one reference, and the holder of the last one destroys the buffer. fetch_sub returns the
// count before the subtraction, so a result of 1 marks the last holder.
void RenderingCommandBuffer::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_release) != 1)
        return;
    // Whatever other holders did happens before the destruction.
    std::atomic_thread_fence(std::memory_order_acquire);
    // Copied out first, because the destructor ends the lifetime of m_Label and the memory still
    // has to be freed under that label.
    const MemLabel label = m_Label;
    this->~RenderingCommandBuffer();
    FreeWithLabel(this, label);
}

// Copies what was recorded, not what a run gathered: stream, draw count and property blocks go
// over, while temporaries and acquired materials stay with the source. The copy starts with its
// own single reference.
RenderingCommandBuffer* RenderingCommandBuffer::Clone() const
{
    RenderingCommandBuffer* copy = Create(m_Label, m_Name.c_str());
    copy->m_Stream.assign(m_Stream.begin(), m_Stream.end());
    copy->m_DrawNodeCount = m_DrawNodeCount;
    // Blocks are added in their old order, null entries included, because draws in the copied
    // stream refer to them by index. The copy takes its own reference on each non-null block.
    for (ShaderPropertySheet* block : m_PropertyBlocks)
        copy->AddPropertyBlock(block);
    return copy;
}

// Stores the block with a reference of its own and returns its index, which is what a draw command
// records. A null block takes a slot too, so the first call returns 0 and the next 1 whatever was
// passed. Nothing merges duplicates: the same block added twice has two slots and two references.
int32_t RenderingCommandBuffer::AddPropertyBlock(ShaderPropertySheet* block)
{
    if (block != nullptr)
        block->AddRef();
    m_PropertyBlocks.push_back(block);
    return int32_t(m_PropertyBlocks.size()) - 1;
}

// Stream and property blocks have to go together, since recorded draws hold indices into the block
// list. Temporaries and acquired materials are left alone; ReleaseTemporaries deals with those.
void RenderingCommandBuffer::Clear()
{
    m_Stream.clear();
    m_DrawNodeCount = 0;
    for (ShaderPropertySheet* block : m_PropertyBlocks)
        if (block != nullptr)
            block->Release();
    m_PropertyBlocks.clear();
}

// Gives the temporary textures back to the pool and drops the material data that UseMaterial
// acquired. Execute does not call this, so both lists keep growing over repeated runs until it is
// called or the buffer is destroyed. Without a pool the texture entries are simply forgotten.
void RenderingCommandBuffer::ReleaseTemporaries()
{
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    for (const TempRTPair& pair : m_TempRTs)
        if (pool != nullptr)
            pool->ReleaseTempBuffer(pair.texture);
    m_TempRTs.clear();
    // From here until the next Execute, a lookup of a temporary by name logs an error and finds
    // nothing.
    m_ActiveTempRTs = nullptr;
    for (SharedMaterialData* data : m_AcquiredMaterials)
        data->Release();
    m_AcquiredMaterials.clear();
}

// Linear search by name through the active list; the first entry with the name wins. A null list
// means that no execution has set the buffer up, which is logged as an error, whereas a name that
// is not in the list quietly gives null and leaves the report to the caller.
RenderingCommandBuffer::TempRTPair* RenderingCommandBuffer::FindTempRTPair(int32_t name)
{
    if (m_ActiveTempRTs == nullptr)
    {
        LogReportFormat(kLogModeError, 0,
                        "CommandBuffer %s FindTempRTPair %s called while command buffer is not setup for execution "
                        "(m_ActiveTempRTs is NULL)",
                        m_Name.c_str(), PropertyNameText(name));
        return nullptr;
    }
    for (TempRTPair& pair : *m_ActiveTempRTs)
        if (pair.name == name)
            return &pair;
    return nullptr;
}

// Turns a type and name into a render texture. The active target comes first, then types from 2 up
// to the table's end, and anything else counts as a temporary looked up by name. A true result can
// still leave null in out, so callers must test both. False means the texture was missing and a
// warning has been logged, once per distinct text.
bool RenderingCommandBuffer::FindRT(int32_t type, int32_t name, const char* operation, RenderTexture*& out)
{
    if (type == kBuiltinRTCurrentActive)
    {
        out = RenderTexture::GetActive(0);
        return true;
    }
    if (type >= 2 && type < kBuiltinRTTypeCount)
    {
        out = m_BuiltinTextures[type];
        // A null camera target is a valid answer and does not warn; for the other built-in types
        // null means that the texture is missing.
        if (out != nullptr || type == kBuiltinRTCameraTarget)
            return true;
        ReportOncePerText(kLogModeWarning, 0,
                          "CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type,
                          m_Name.c_str(), operation);
        return false;
    }
    // Name -1 means that there is nothing to look up, and out keeps the value the caller put in.
    // ResolveTarget depends on this to keep a texture it has already found by instance ID.
    if (name == -1)
        return true;
    const TempRTPair* pair = FindTempRTPair(name);
    if (pair != nullptr && pair->texture != nullptr)
    {
        out = pair->texture;
        return true;
    }
    ReportOncePerText(kLogModeWarning, 0,
                      "CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                      PropertyNameText(name), m_Name.c_str(), operation);
    return false;
}

// Rebuilt for each run, because the textures belong to the camera that is current at that moment.
// Without a current camera the entries stay null, so FindRT warns for built-in types other than
// the camera target.
void RenderingCommandBuffer::FillBuiltinTable()
{
    std::fill(std::begin(m_BuiltinTextures), std::end(m_BuiltinTextures), nullptr);
    const Camera* camera = Camera::GetCurrentCamera();
    if (camera == nullptr)
        return;
    for (int32_t type = 0; type < kBuiltinRTTypeCount; ++type)
        m_BuiltinTextures[type] = camera->GetBuiltinRenderTexture(type);
}

// Names the draws that consume a render node. It has to agree with the command methods that call
// TakeNode: a kind that takes a node but is missing here would not be counted when Run reserves
// them. The procedural draws use no mesh node and are left out.
bool RenderingCommandBuffer::TakesRenderNode(int32_t kind)
{
    return kind == kRenderCommandDrawRenderer || kind == kRenderCommandDrawMesh ||
           kind == kRenderCommandDrawMeshInstanced || kind == kRenderCommandDrawMeshInstancedIndirect;
}

// Returns the unpadded length of the command at offset, or 0 when it is unknown, cut short or
// holds a value that cannot be used. Both passes of Run rely on it, so the command methods can
// read their fields without checking bounds again. The kind is reported even when it is out of
// range, for the log, and is -1 when fewer than four bytes remain.
size_t RenderingCommandBuffer::GetCommandSize(const uint8_t* stream, size_t size, size_t offset, int32_t& kind)
{
    kind = -1;
    // The first test keeps the unsigned subtraction in the second from wrapping.
    if (offset > size || size - offset < 4)
        return 0;
    kind = Read<int32_t>(stream, offset);
    if (kind < 0 || kind >= kRenderCommandKindCount)
        return 0;
    const size_t available = size - offset;
    // Commands that store pointers place them where PointerFieldOffset says for this offset, so
    // their length is measured from that point instead of coming from the table.
    const size_t pointers = PointerFieldOffset(offset) - offset;
    size_t length = kFixedCommandSizes[kind];
    // Counted commands: the count must fit before the length can be known.
    const auto counted = [&](size_t countOffset, size_t header, size_t element) -> size_t
    {
        if (available < countOffset + 4)
            return 0;
        // A negative count is refused before the conversion to size_t, which would turn it into a
        // huge length. For valid counts the length is header plus elements: a vector array of 3
        // takes 12 + 3 * 16 = 60 bytes. Even the largest count times 64 fits in 64 bits.
        const int32_t count = Read<int32_t>(stream, offset + countOffset);
        if (count < 0)
            return 0;
        return header + size_t(count) * element;
    };
    switch (kind)
    {
    case kRenderCommandSetComputeParamData:
        length = counted(12, 16, 1);
        break;
    case kRenderCommandSetGlobalFloatArray:
        length = counted(8, 12, 4);
        break;
    case kRenderCommandSetGlobalVectorArray:
        length = counted(8, 12, 16);
        break;
    case kRenderCommandSetGlobalMatrixArray:
        length = counted(8, 12, 64);
        break;
    case kRenderCommandCopyCounterValue:
        length = pointers + 20;
        break;
    case kRenderCommandIssuePluginEvent:
        length = pointers + 12;
        break;
    case kRenderCommandMarkerA:
    case kRenderCommandMarkerB:
        length = pointers + 8;
        break;
    case kRenderCommandIssuePluginEventAndData:
        length = pointers + 24;
        break;
    case kRenderCommandIssuePluginCustomBlit:
        length = pointers + 44;
        break;
    default:
        break;
    }
    // Zero covers a count that was negative or cut off; the second test catches a command whose
    // data would run past the end of the stream.
    if (length == 0 || length > available)
        return 0;
    // Values the executor would write out of bounds with.
    if (kind == kRenderCommandSetRenderTargetMultiple)
    {
        // The count drives loops over arrays of eight entries in the executor. Zero is allowed and
        // leaves a command with a depth target alone.
        const int32_t colors = Read<int32_t>(stream, offset + 4);
        if (colors < 0 || colors > kMaxCommandColorTargets)
            return 0;
    }
    if (kind == kRenderCommandSetShaderKeyword)
    {
        // The value is used directly as an index into the keyword set when the command runs.
        const int32_t keyword = Read<int32_t>(stream, offset + 4);
        if (keyword < 0 || keyword >= kMaxShaderKeywords)
            return 0;
    }
    return length;
}

// --- Execution -------------------------------------------------------------------------------------------------------

// One run of a buffer's stream: the saved device state, the render nodes the
// draws use and the state the commands leave for the restoration.
class RenderingCommandBuffer::Executor
{
public:
    // Captures the state that the commands may change, before any of them runs: depth bias, the
    // three matrices, the active targets and the context's flag. The matching writes are in
    // Restore, so state added here needs a line there as well.
    Executor(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderNodeQueue& queue, GfxDevice& device)
        : m_Buffer(buffer), m_Context(context), m_Queue(queue), m_Device(device), m_Stream(buffer.m_Stream.data()),
          m_Size(buffer.m_Stream.size()), m_Scratch(queue.GetPageAllocator())
    {
        m_Device.GetGlobalDepthBias(&m_DepthBias, &m_SlopeDepthBias);
        m_View = m_Device.GetViewMatrix();
        m_World = m_Device.GetWorldMatrix();
        m_Projection = m_Device.GetProjectionMatrix();
        // The saved surfaces go into arrays of eight, so the device's count is held to the range 0
        // to 8 before the loop.
        m_TargetCount = std::clamp(m_Device.GetActiveRenderTargetCount(), 0, kMaxCommandColorTargets);
        for (int i = 0; i < m_TargetCount; ++i)
        {
            m_Colors[i] = m_Device.GetActiveRenderColorSurface(i);
            m_Textures[i] = RenderTexture::GetActive(i);
        }
        m_Depth = m_Device.GetActiveRenderDepthSurface();
        m_Face = m_Device.GetCachedState().activeCubemapFace;
        // Saving the old value, not assuming 0, lets a run that starts inside another one leave
        // the flag set for the outer run.
        m_SavedFlag = m_Context.insideCommandBuffer;
        m_Context.insideCommandBuffer = 1;
    }

    ~Executor() { Restore(); }

    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Walks the stream twice: once to count the draws that need render nodes, once to run the
    // commands. The first walk stops silently at a command it cannot size, and the second reports
    // it on arrival. Commands in front of a bad one therefore still take effect, and those behind
    // it do not run.
    void Run()
    {
        // Nodes for every draw the stream really holds, whatever its count says.
        uint32_t draws = 0;
        int32_t kind = -1;
        for (size_t offset = 0; offset < m_Size;)
        {
            const size_t length = GetCommandSize(m_Stream, m_Size, offset, kind);
            if (length == 0)
                break;
            if (TakesRenderNode(kind))
                ++draws;
            offset = Align4(offset + length);
        }
        // Takes the larger of the counted draws and the buffer's own tally: 2 draws in the stream
        // with a tally of 5 reserve 5 nodes, and the unused ones stay blank. Reserving them in one
        // call gives the run one consecutive range of indices.
        const uint32_t nodes = std::max(draws, m_Buffer.m_DrawNodeCount);
        m_FirstNode = m_Queue.AppendBlankNodes(nodes);
        m_NodeEnd = m_FirstNode + int32_t(nodes);
        m_NextNode = m_FirstNode;

        // One past the last valid kind, so a report about the very first command shows that none
        // came before it.
        int32_t previous = kRenderCommandKindCount;
        for (size_t offset = 0; offset < m_Size;)
        {
            const size_t length = GetCommandSize(m_Stream, m_Size, offset, kind);
            if (length == 0)
            {
                ReportStop(offset, kind, previous);
                return;
            }
            if (!RunCommand(kind, offset, length))
            {
                ReportOncePerText(kLogModeError, 0,
                                  "Corrupt RenderingCommandBuffer command: %d (previous command: %d) in %s", kind,
                                  previous, m_Buffer.m_Name.c_str());
                // Nothing after a command with unusable values is run. The destructor still
                // restores the saved state.
                return;
            }
            previous = kind;
            // Padding after the last command can carry the offset up to three bytes past the end.
            // The loop condition treats that as a normal finish.
            offset = Align4(offset + length);
        }
    }

private:
    // Separates two failures of GetCommandSize: a kind outside the known range is reported as
    // unknown, a known kind with a bad length or value as corrupt.
    void ReportStop(size_t offset, int32_t kind, int32_t previous)
    {
        if (kind < 0 || kind >= kRenderCommandKindCount)
        {
            // A stream that ends inside a kind word carries no kind to name.
            if (m_Size - offset < 4)
                kind = -1;
            ReportOncePerText(kLogModeError, 0,
                              "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", kind, previous,
                              m_Buffer.m_Name.c_str());
        }
        else
            ReportOncePerText(kLogModeError, 0,
                              "Corrupt RenderingCommandBuffer command: %d (previous command: %d) in %s", kind, previous,
                              m_Buffer.m_Name.c_str());
    }

    // Runs from the destructor, so it also covers a run that stopped early. Keywords set by
    // commands and values written to the global sheet are not undone here; they stay for whatever
    // renders next.
    void Restore()
    {
        if (m_ShadowTexture != nullptr)
        {
            m_ShadowTexture->SetShadowSamplingMode(0);
            m_ShadowTexture->SetFilterMode(m_ShadowFilterMode);
        }
        // Targets are bound again only when a command may have changed them, so a stream without
        // target changes or blits causes no extra bind.
        if (m_TargetsChanged)
            RenderTexture::SetActiveTargets(m_TargetCount, m_Colors, m_Depth, m_Textures, 0, m_Face, 0, 0);
        m_Context.insideCommandBuffer = m_SavedFlag;
        m_Device.SetGlobalDepthBias(m_DepthBias, m_SlopeDepthBias);
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
        // Comes after the projection and view matrices are both back, so the combined matrix is
        // built from the restored pair.
        m_Device.UpdateViewProjectionMatrix();
    }

    int32_t I32(size_t at) const { return Read<int32_t>(m_Stream, at); }
    float F32(size_t at) const { return Read<float>(m_Stream, at); }
    void* Pointer(size_t at) const { return Read<void*>(m_Stream, at); }

    // Null while there is no global sheet either.
    ShaderPropertySheet* GlobalSheet()
    {
        return m_Context.properties != nullptr ? const_cast<ShaderPropertySheet*>(m_Context.properties)
                                               : GetGlobalShaderProperties();
    }

    // A property-block index: -1 for none; false for one the buffer has not.
    bool PropertyBlock(int32_t index, ShaderPropertySheet*& out) const
    {
        out = nullptr;
        if (index == -1)
            return true;
        // An index beyond the list makes the command count as corrupt. With two blocks, -1, 0 and
        // 1 are accepted and 2 or -2 are not. A slot that holds null passes and gives the same
        // result as -1.
        if (index < 0 || size_t(index) >= m_Buffer.m_PropertyBlocks.size())
            return false;
        out = m_Buffer.m_PropertyBlocks[size_t(index)];
        return true;
    }

    int32_t TakeNode()
    {
        // The scan counted every draw, so a node is always there.
        return m_NextNode < m_NodeEnd ? m_NextNode++ : -1;
    }

    // Kinds 7, 14 and the blit source: the instance's texture, else the lookup.
    bool ResolveSource(const TextureIdentifier& id, const char* operation, Texture*& out)
    {
        out = nullptr;
        if (id.instanceID != 0)
        {
            out = ResolveObject<Texture>(id.instanceID);
            return true;
        }
        RenderTexture* found = nullptr;
        const bool ok = m_Buffer.FindRT(id.type, id.name, operation, found);
        out = found;
        return ok;
    }

    // Kinds 11, 12, 22, 30 and the blit destination: the instance's texture,
    // replaced by the lookup's result unless that found a temporary name -1.
    bool ResolveTarget(const TextureIdentifier& id, const char* operation, RenderTexture*& out)
    {
        out = nullptr;
        if (id.instanceID != 0)
        {
            // An instance that resolves to something other than a render texture fails without a
            // log entry, and the callers then skip their command. An instance that no longer
            // resolves gives null and goes on to the lookup.
            Object* object = ResolveInstanceID(id.instanceID);
            if (object != nullptr && !object->Is<RenderTexture>())
                return false;
            out = static_cast<RenderTexture*>(object);
        }
        // Starts as the texture found so far, so that a lookup with name -1, which writes nothing,
        // keeps it.
        RenderTexture* found = out;
        if (!m_Buffer.FindRT(id.type, id.name, operation, found))
            return false;
        out = found;
        return true;
    }

    // What a draw needs from its material, filled in by UseMaterial. The pointers are borrowed:
    // the buffer's list holds the reference on data.
    struct MaterialUse
    {
        SharedMaterialData* data = nullptr;
        Shader* shader = nullptr;
        Tintwork::SubShader* subShader = nullptr;
        int32_t passCount = 0;
    };

    // The material's shader (the error shader without one) and its active
    // subshader; its data acquired into the buffer's list.
    bool UseMaterial(Material& material, MaterialUse& use)
    {
        use.shader = material.GetShader();
        if (use.shader == nullptr)
            use.shader = Shader::GetErrorShader();
        Tintwork::RuntimeShader* runtime = use.shader != nullptr ? use.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            return false;
        // Covers a shader without a usable subshader; the caller then skips the draw and does not
        // treat the stream as corrupt.
        const int active = use.shader->GetActiveSubShaderIndex();
        if (active < 0 || size_t(active) >= runtime->GetSubShaderCount())
            return false;
        use.subShader = runtime->GetSubShader(size_t(active));
        use.passCount = use.subShader->GetPassCount();
        use.data = material.AcquireSharedMaterialData();
        if (use.data == nullptr)
            return false;
        // The reference from the acquire is kept in the buffer, not dropped after the draw, so the
        // data outlives this command and is released in ReleaseTemporaries.
        m_Buffer.m_AcquiredMaterials.push_back(use.data);
        return true;
    }

    // Each selected pass applied with the material's keywords (and the
    // extra one) OR-ed into the context's; draw(channels, variants) for each
    // pass that applied. The keyword set is restored afterwards.
    template <class Draw>
    void ForEachPass(int32_t kind, const MaterialUse& use, int32_t pass, int32_t extraKeyword, Draw&& draw)
    {
        // Pass -1 selects all passes. With three passes, -1 applies 0, 1 and 2, a value of 1
        // applies only that one, and 3 is reported and draws nothing.
        if (pass != -1 && (pass < 0 || pass >= use.passCount))
        {
            ReportOncePerText(kLogModeError, 0, "RenderingCommandBuffer: invalid pass index %i in %s", pass,
                              kDrawCommandNames[kind]);
            return;
        }
        // The set is copied before the material's keywords are merged in. Otherwise they would
        // leak into the following draws and mix with what SetShaderKeyword commands established.
        const ShaderKeywordSet saved = m_Context.keywords;
        for (int i = 0; i < kMaxShaderKeywords / 64; ++i)
            m_Context.keywords.words[i] |= use.data->keywords.words[i];
        if (extraKeyword >= 0)
            m_Context.keywords.Enable(extraKeyword);
        for (int32_t i = 0; i < use.passCount; ++i)
        {
            if (pass != -1 && pass != i)
                continue;
            Tintwork::SubProgram* variants[kShaderStageCount] = {};
            const int32_t channels = SharedMaterialData::ApplyPass(*use.data, m_Context, use.shader,
                                                                   *use.subShader->GetPass(i), i, nullptr, variants);
            // -1 means that the pass was not applied, so its draw is skipped and the loop goes on.
            // Other values are the mask of vertex channels that the pass reads.
            if (channels != -1)
                draw(uint32_t(channels), variants);
        }
        m_Context.keywords = saved;
    }

    // Fills the node from the mesh as a mesh renderer's node.
    void FillMeshNode(RenderNode& node, Mesh& mesh, const Matrix4x4f& matrix, int32_t transformType)
    {
        // Pending changes are uploaded before Init, so that the rendering data is built from the
        // mesh's current buffers.
        if (mesh.IsDirty())
            mesh.UploadMeshData();
        void* memory = AllocateRenderNodePages(m_Queue, m_Scratch, sizeof(MeshRenderingData));
        // Built in memory from the queue's pages with placement new, so no destructor runs by
        // itself; the node carries ReleaseMeshRenderNode as its cleanup for that.
        MeshRenderingData* data = new (memory) MeshRenderingData();
        data->Init(mesh, nullptr, 0);
        node.localToWorld = matrix;
        node.transformType = uint32_t(transformType);
        node.customData = data;
        node.batchingKey = mesh.GetMeshID();
        node.render = &DrawMeshRenderNode;
        node.renderList = &DrawMeshRenderNodeList;
        node.cleanup = &ReleaseMeshRenderNode;
        // Tells the queue that one of its nodes now holds references. DrawRendererCommand does the
        // same after a renderer has filled its node.
        m_Queue.NoteHeldReferences();
    }

    void DrawRendererCommand(size_t at)
    {
        // The node is taken before the objects are checked, so a skipped draw still uses up its
        // own and the numbering follows the count made in Run.
        const int32_t nodeIndex = TakeNode();
        if (nodeIndex < 0)
            return;
        Renderer* renderer = ResolveObject<Renderer>(I32(at + 4));
        Material* material = ResolveObject<Material>(I32(at + 8));
        const int32_t subMesh = Read<int16_t>(m_Stream, at + 12);
        const int32_t pass = Read<int16_t>(m_Stream, at + 14);
        if (renderer == nullptr || material == nullptr)
            return;
        // Brings the renderer's world matrix up to date before FillRenderNode; the matrix sent to
        // the device further down is read from the filled node.
        renderer->UpdateTransformInfo();
        renderer->RendererWillRender();
        const RenderNodeRequest request{renderer, 0.0f, nodeIndex, &m_Scratch};
        if (renderer->FillRenderNode(m_Queue, request) == -1)
        {
            BlankNode(m_Queue.GetNodes()[nodeIndex]);
            return;
        }
        m_Queue.NoteHeldReferences();
        MaterialUse use;
        if (!UseMaterial(*material, use))
            return;
        RenderNode* nodes = m_Queue.GetNodes();
        const RenderNode& node = nodes[nodeIndex];
        SetDeviceWorldMatrixAndType(m_Device, node.localToWorld, int(node.transformType));
        uint32_t drawSubMesh = uint32_t(std::max(subMesh, 0));
        const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
        // The submesh is limited to the renderer's share of the batch and then shifted to where
        // that share begins. With firstSubMesh 4 and subMeshCount 2, a request for submesh 5
        // becomes 1 and then 5, the last one that belongs to this renderer.
        if (batch.subMeshCount != 0)
            drawSubMesh = std::min<uint32_t>(drawSubMesh, batch.subMeshCount - 1u);
        drawSubMesh += batch.firstSubMesh;
        ForEachPass(kRenderCommandDrawRenderer, use, pass, -1,
                    [&](uint32_t channels, Tintwork::SubProgram* const*)
                    {
                        RenderNodeDrawArgs args{drawSubMesh, channels};
                        if (nodes[nodeIndex].render != nullptr)
                            nodes[nodeIndex].render(nodes, nodeIndex, &args);
                    });
    }

    // Returns false only for a property-block index the buffer does not have, which ends the run.
    // A missing mesh or material gives true, so the draw is skipped and the stream continues.
    bool DrawMeshCommand(size_t at)
    {
        const int32_t nodeIndex = TakeNode();
        const Matrix4x4f matrix = ReadMatrix(m_Stream, at + 4);
        Mesh* mesh = ResolveObject<Mesh>(I32(at + 68));
        Material* material = ResolveObject<Material>(I32(at + 72));
        const int32_t subMesh = Read<int16_t>(m_Stream, at + 76);
        const int32_t pass = Read<int16_t>(m_Stream, at + 78);
        ShaderPropertySheet* block = nullptr;
        if (!PropertyBlock(I32(at + 80), block))
            return false;
        if (nodeIndex < 0 || mesh == nullptr || material == nullptr)
            return true;
        const int32_t transformType = ComputeCommandTransformType(matrix);
        FillMeshNode(m_Queue.GetNodes()[nodeIndex], *mesh, matrix, transformType);
        MaterialUse use;
        if (!UseMaterial(*material, use))
            return true;
        SetDeviceWorldMatrixAndType(m_Device, matrix, transformType);
        const MeshRenderingData& data =
            *static_cast<const MeshRenderingData*>(m_Queue.GetNodes()[nodeIndex].customData);
        ForEachPass(kRenderCommandDrawMesh, use, pass, -1,
                    [&](uint32_t channels, Tintwork::SubProgram* const*)
                    {
                        // Set inside the callback, after ApplyPass has done its work, and so
                        // repeated for each pass that applied.
                        if (block != nullptr)
                            m_Device.SetShaderPropertiesShared(*block);
                        MeshDrawBuffers draw;
                        DrawBuffersRange range;
                        // A negative submesh is raised to 0 before the conversion, since -1 would
                        // turn into 4294967295. When the mesh gives no range for these channels,
                        // the pass draws nothing.
                        if (data.GetDrawRange(channels, uint32_t(std::max(subMesh, 0)), draw, range))
                            m_Device.DrawBuffers(draw.indexBuffer, draw.streams.GetStreams(), draw.streams.GetCount(),
                                                 &range, 1, draw.declaration, channels);
                    });
        return true;
    }

    // Serves both procedural forms, which share one layout. The two values at +80 and +84 are
    // plain arguments in the direct form, and an argument buffer ID with its offset in the
    // indirect one. No render node is taken, as there is no mesh whose data would have to be held.
    bool DrawProceduralCommand(int32_t kind, size_t at)
    {
        const Matrix4x4f matrix = ReadMatrix(m_Stream, at + 4);
        Material* material = ResolveObject<Material>(I32(at + 68));
        const int32_t pass = I32(at + 72);
        const int32_t topology = I32(at + 76);
        const int32_t first = I32(at + 80);
        const int32_t second = I32(at + 84);
        ShaderPropertySheet* block = nullptr;
        // The topology is cast to an enum below, so a value outside the known primitives ends the
        // run as corrupt.
        if (!PropertyBlock(I32(at + 88), block) || topology < kPrimitiveTriangles || topology > kPrimitivePoints)
            return false;
        MaterialUse use;
        if (material == nullptr || !UseMaterial(*material, use))
            return true;
        SetDeviceWorldMatrixAndType(m_Device, matrix, 1);
        ForEachPass(kind, use, pass, -1,
                    [&](uint32_t, Tintwork::SubProgram* const*)
                    {
                        if (block != nullptr)
                            m_Device.SetShaderPropertiesShared(*block);
                        if (kind == kRenderCommandDrawProcedural)
                            DrawProcedural(GfxPrimitiveType(topology), first, second);
                        else
                            DrawProceduralIndirect(GfxPrimitiveType(topology), ComputeBufferID(uint32_t(first)),
                                                   uint32_t(second));
                    });
        return true;
    }

    // The indirect form has two more fields, the argument buffer and its offset at +16 and +20,
    // which moves the property block from +16 to +24. Missing objects skip the draw; only a bad
    // block index ends the run.
    bool DrawMeshInstancedCommand(int32_t kind, size_t at)
    {
        const int32_t nodeIndex = TakeNode();
        Mesh* mesh = ResolveObject<Mesh>(I32(at + 4));
        Material* material = ResolveObject<Material>(I32(at + 8));
        const int32_t subMesh = Read<int16_t>(m_Stream, at + 12);
        const int32_t pass = Read<int16_t>(m_Stream, at + 14);
        const bool indirect = kind == kRenderCommandDrawMeshInstancedIndirect;
        const uint32_t arguments = indirect ? uint32_t(I32(at + 16)) : 0u;
        const uint32_t argumentOffset = indirect ? uint32_t(I32(at + 20)) : 0u;
        ShaderPropertySheet* block = nullptr;
        if (!PropertyBlock(I32(at + (indirect ? 24 : 16)), block))
            return false;
        if (nodeIndex < 0 || mesh == nullptr || material == nullptr)
            return true;
        // Only the direct form asks for the material's instancing setting. The indirect form goes
        // on without it and enables its own procedural keyword.
        if (!indirect && !material->GetEnableInstancingVariants())
        {
            ReportOncePerText(kLogModeError, material->GetInstanceID(),
                              "CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't "
                              "enable instancing.",
                              material->GetName());
            return true;
        }
        // The node gets a neutral transform, because the command carries no matrix of its own.
        Matrix4x4f identity;
        identity.SetIdentity();
        FillMeshNode(m_Queue.GetNodes()[nodeIndex], *mesh, identity, 0);
        MaterialUse use;
        if (!UseMaterial(*material, use))
            return true;
        const MeshRenderingData& data =
            *static_cast<const MeshRenderingData*>(m_Queue.GetNodes()[nodeIndex].customData);
        const uint32_t drawSubMesh = uint32_t(std::max(subMesh, 0));
        ForEachPass(kind, use, pass, indirect ? kKeywordProceduralInstancingOn : kKeywordInstancingOn,
                    [&](uint32_t channels, Tintwork::SubProgram* const* variants)
                    {
                        MeshDrawBuffers draw;
                        InstancedDrawArgs args;
                        args.channelMask = channels;
                        if (!data.GetDrawRange(channels, drawSubMesh, draw, args.range))
                            return;
                        if (indirect)
                        {
                            if (block != nullptr)
                                m_Device.SetShaderPropertiesShared(*block);
                            m_Device.DrawBuffersIndirect(draw.indexBuffer, draw.streams.GetStreams(),
                                                         draw.streams.GetCount(), draw.declaration,
                                                         GfxPrimitiveType(args.range.topology),
                                                         ComputeBufferID(arguments), argumentOffset, channels);
                            return;
                        }
                        // The direct form draws from the property block, so without one there is
                        // nothing to submit.
                        if (block == nullptr)
                            return;
                        args.indexBuffer = draw.indexBuffer;
                        args.declaration = draw.declaration;
                        if (!CopyInstancedDrawStreams(draw.streams.GetStreams(), draw.streams.GetCount(), args))
                            return;
                        const GpuProgramParameters* stages[kShaderStageCount] = {};
                        // The layout is worked out anew for each pass, since another pass can
                        // select other shader programs. Stages without a program stay null.
                        for (int stage = 0; stage < kShaderStageCount; ++stage)
                            stages[stage] = variants[stage] != nullptr ? &variants[stage]->m_Parameters : nullptr;
                        InstancingLayout layout;
                        ComputeInstancingLayout(layout, stages);
                        layout.defaultSheet = &use.data->properties;
                        DrawInstancedMatrices(layout, *block, args);
                    });
        return true;
    }

    // Handles three kinds of parameter command and, in the default branch, the dispatch. A shader
    // that no longer exists turns the command into a no-op; the result is always true, so nothing
    // here ends the run.
    bool ComputeCommand(int32_t kind, size_t at)
    {
        ComputeShader* shader = ComputeShader::FindByInstanceID(I32(at + 4));
        FastPropertyName name;
        switch (kind)
        {
        case kRenderCommandSetComputeParamData:
            name.index = I32(at + 8);
            if (shader != nullptr)
                shader->SetValueParam(name, I32(at + 12), m_Stream + at + 16);
            break;
        case kRenderCommandSetComputeTextureParam:
        {
            name.index = I32(at + 12);
            Texture* texture = nullptr;
            // The texture is resolved before the shader is tested, so a missing render texture is
            // reported even when there is no shader to receive it. A null texture binds an empty
            // ID with dimension 0.
            if (ResolveSource(ReadIdentifier(m_Stream, at + 16), "SetComputeTextureParam", texture) &&
                shader != nullptr)
                shader->SetTextureParam(I32(at + 8), name, texture != nullptr ? texture->GetTextureID() : TextureID(),
                                        texture != nullptr ? texture->GetDimension() : 0);
            break;
        }
        case kRenderCommandSetComputeBufferParam:
            name.index = I32(at + 12);
            if (shader != nullptr)
                shader->SetBufferParam(I32(at + 8), name, ComputeBufferID(uint32_t(I32(at + 16))));
            break;
        default:
        {
            if (shader == nullptr)
                break;
            // A nonzero argument buffer ID selects the indirect dispatch, and the three group
            // counts at +12, +16 and +20 are then ignored.
            const uint32_t arguments = uint32_t(I32(at + 24));
            if (arguments != 0)
                shader->DispatchIndirect(I32(at + 8), ComputeBufferID(arguments), uint32_t(I32(at + 28)));
            else
                shader->Dispatch(I32(at + 8), I32(at + 12), I32(at + 16), I32(at + 20));
            break;
        }
        }
        return true;
    }

    void SetRenderTargetCommand(size_t at)
    {
        RenderTexture* texture = nullptr;
        if (!ResolveTarget(ReadIdentifier(m_Stream, at + 4), "SetRenderTarget", texture))
            return;
        // A texture whose surfaces do not exist yet is created on first use. If that fails the
        // command carries on with null instead of keeping the previous target.
        if (texture != nullptr && !texture->IsCreated() && !texture->Create())
            texture = nullptr;
        RenderTexture::SetActive(texture, I32(at + 16), I32(at + 20), I32(at + 24));
        m_TargetsChanged = true;
    }

    void SetRenderTargetMultipleCommand(size_t at)
    {
        const int32_t count = I32(at + 4);
        RenderTexture* textures[kMaxCommandColorTargets] = {};
        RenderSurface* colors[kMaxCommandColorTargets] = {};
        bool ok = true;
        for (int32_t i = 0; i < count; ++i)
        {
            const TextureIdentifier id{I32(at + 8 + 4 * size_t(i)), I32(at + 40 + 4 * size_t(i)),
                                       I32(at + 72 + 4 * size_t(i))};
            // ResolveTarget stands on the left of the && so that it runs for every target, and
            // each missing one gets its own warning. With the operands swapped, the first failure
            // would hide the rest.
            ok = ResolveTarget(id, "SetRenderTarget color buffer", textures[i]) && ok;
        }
        RenderTexture* depthTexture = nullptr;
        ok = ResolveTarget(ReadIdentifier(m_Stream, at + 104), "SetRenderTarget depth buffer", depthTexture) && ok;
        // All targets or none: one that cannot be resolved leaves the current binding as it was.
        if (!ok)
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            if (textures[i] != nullptr && !textures[i]->IsCreated() && !textures[i]->Create())
                textures[i] = nullptr;
            // A null texture, whether asked for or left by a failed creation, selects the back
            // buffer. The depth target below follows the same rule.
            colors[i] = textures[i] != nullptr ? textures[i]->GetColorSurface() : m_Device.GetBackBufferColorSurface();
        }
        if (depthTexture != nullptr && !depthTexture->IsCreated() && !depthTexture->Create())
            depthTexture = nullptr;
        RenderSurface* depth =
            depthTexture != nullptr ? depthTexture->GetDepthSurface() : m_Device.GetBackBufferDepthSurface();
        RenderTexture::SetActiveTargets(count, colors, depth, textures, I32(at + 116), I32(at + 120), I32(at + 124), 0);
        m_TargetsChanged = true;
    }

    void CopyTextureCommand(size_t at)
    {
        Texture* source = nullptr;
        Texture* destination = nullptr;
        if (!ResolveSource(ReadIdentifier(m_Stream, at + 4), "Copy source", source) ||
            !ResolveSource(ReadIdentifier(m_Stream, at + 40), "Copy destination", destination))
            return;
        const int32_t sourceElement = I32(at + 16), sourceMip = I32(at + 20);
        const int32_t destinationElement = I32(at + 52), destinationMip = I32(at + 56);
        // The mode says how much of the two descriptions counts: 1 the whole texture, 2 one
        // element, 3 one element and mip, 4 a rectangle within them. Fields the mode does not use
        // are ignored, and an unknown mode copies nothing without ending the run.
        switch (I32(at + 68))
        {
        case 1:
            CopyTexture(source, destination);
            break;
        case 2:
            CopyTextureElement(source, sourceElement, destination, destinationElement);
            break;
        case 3:
            CopyTextureElementMip(source, sourceElement, sourceMip, destination, destinationElement, destinationMip);
            break;
        case 4:
            CopyTextureRegion(source, sourceElement, sourceMip, I32(at + 24), I32(at + 28), I32(at + 32), I32(at + 36),
                              destination, destinationElement, destinationMip, I32(at + 60), I32(at + 64));
            break;
        default:
            break;
        }
    }

    void BlitCommand(size_t at)
    {
        static const FastPropertyName s_MainTex = []
        {
            FastPropertyName name;
            name.Init("_MainTex");
            return name;
        }();
        const TextureIdentifier sourceID = ReadIdentifier(m_Stream, at + 4);
        const TextureIdentifier destinationID = ReadIdentifier(m_Stream, at + 16);
        Texture* source = nullptr;
        // Records whether the source was given explicitly, which later decides if it may replace
        // the material's _MainTex. It stays false when the source is the active target and when
        // the lookup fails. A failed source lookup does not stop the blit, a failed destination
        // does.
        bool sourceBound = false;
        if (sourceID.instanceID != 0)
        {
            source = ResolveObject<Texture>(sourceID.instanceID);
            sourceBound = true;
        }
        else if (sourceID.type == kBuiltinRTCurrentActive)
            source = RenderTexture::GetActive(0);
        else
        {
            RenderTexture* found = nullptr;
            sourceBound = m_Buffer.FindRT(sourceID.type, sourceID.name, "Blit source", found);
            source = found;
        }
        RenderTexture* destination = nullptr;
        if (!ResolveTarget(destinationID, "Blit destination", destination))
            return;
        // Blitting to the current target keeps the slice that is bound now; other destinations
        // start at slice 0.
        const int32_t depthSlice =
            destinationID.type == kBuiltinRTCurrentActive ? m_Device.GetCachedState().activeDepthSlice : 0;
        Material* material = ResolveObject<Material>(I32(at + 28));
        // Set before either path runs, because both draw into the destination and Restore then has
        // to bind the saved targets again.
        m_TargetsChanged = true;
        if (material != nullptr)
        {
            MaterialUse use;
            if (!UseMaterial(*material, use))
                return;
            const int32_t pass = Read<int16_t>(m_Stream, at + 32);
            const uint32_t flags = sourceBound && material->HasProperty(s_MainTex)
                                       ? kBlitRebindDestination | kBlitSetMainTexture
                                       : kBlitRebindDestination;
            // The material path uses unit scale and zero offset. The values recorded at +36 to +48
            // are read only by the blit without a material.
            const Vector2f scale(1.0f, 1.0f), offset(0.0f, 0.0f);
            BlitMaterialPasses(m_Context, source, destination, depthSlice, *use.data, "(Unknown material)", use.shader,
                               pass, flags, -1, &scale, &offset);
            return;
        }
        const Vector2f scale(F32(at + 36), F32(at + 40));
        const Vector2f offset(F32(at + 44), F32(at + 48));
        ImageFilters::Blit(m_Context, source, destination, depthSlice, &scale, &offset);
    }

    // Takes a texture from the pool, lists it under its name for later commands and publishes it
    // in the global sheet so that shaders can sample it. Only a filter mode outside 0 to 2 ends
    // the run. When the pool gives no texture nothing is listed, and later uses of the name warn
    // in FindRT.
    bool GetTemporaryCommand(size_t at)
    {
        const int32_t name = I32(at + 4);
        RenderTextureDesc desc;
        std::memcpy(&desc, m_Stream + at + 8, sizeof(desc));
        const int32_t filter = I32(at + 52);
        if (filter < 0 || filter > 2)
            return false;
        if (m_Stream[at + 56] != 0)
            desc.stereoUsage = m_Device.GetDeviceValue() != 0 ? 2 : 0;
        RenderTextureManager* pool = GetRenderTextureManagerPointer();
        RenderTexture* texture = pool != nullptr ? pool->GetTempBufferFromDesc(desc) : nullptr;
        if (texture == nullptr)
            return true;
        texture->SetFilterMode(filter);
        m_Buffer.m_ActiveTempRTs->push_back(TempRTPair{name, texture});
        FastPropertyName property;
        property.index = name;
        if (ShaderPropertySheet* sheet = GlobalSheet())
            sheet->SetTexture(TexturePropertyNames(property), texture);
        return true;
    }

    // Gives the texture back before the end of the run and removes its entry, so
    // ReleaseTemporaries will not release it again. A name that is not listed is ignored.
    void ReleaseTemporaryCommand(size_t at)
    {
        TempRTPair* pair = m_Buffer.FindTempRTPair(I32(at + 4));
        if (pair == nullptr)
            return;
        if (RenderTextureManager* pool = GetRenderTextureManagerPointer())
            pool->ReleaseTempBuffer(pair->texture);
        // Removal fills the gap with the last entry and so does not keep the order: releasing A
        // from A, B, C leaves C, B.
        dynamic_array<TempRTPair>& list = *m_Buffer.m_ActiveTempRTs;
        *pair = list.back();
        list.pop_back();
    }

    bool GlobalCommand(int32_t kind, size_t at)
    {
        FastPropertyName name;
        name.index = I32(at + 4);
        // Splits the property ID into table and index. For example 0x40000003 has 1 in its top two
        // bits and 3 in the rest: built-in vector 3. Vector and matrix commands are the ones that
        // act on the table; the other kinds use the ID as an ordinary name.
        const uint32_t table = uint32_t(name.index) >> 30;
        const int32_t builtinIndex = int32_t(uint32_t(name.index) & 0x3FFFFFFFu);
        ShaderPropertySheet* sheet = GlobalSheet();
        switch (kind)
        {
        case kRenderCommandSetGlobalFloat:
            if (sheet != nullptr)
                sheet->SetFloat(name, F32(at + 8));
            break;
        case kRenderCommandSetGlobalVector:
        {
            const Vector4f value(F32(at + 8), F32(at + 12), F32(at + 16), F32(at + 20));
            if (table == kBuiltinVectorIDBits)
            {
                // The mask has already removed the top bits, so the index cannot be negative and
                // the upper limit is enough. A value beyond it would write outside the device's
                // table and ends the run instead.
                if (builtinIndex >= kBuiltinVectorCount)
                    return false;
                m_Device.SetBuiltinVector(builtinIndex, value);
                m_Device.SetBuiltinParamsChanged();
            }
            else if (sheet != nullptr)
                sheet->SetVector(name, value);
            break;
        }
        case kRenderCommandSetGlobalMatrix:
        {
            const Matrix4x4f value = ReadMatrix(m_Stream, at + 8);
            if (table == kBuiltinMatrixIDBits)
            {
                if (builtinIndex >= kBuiltinMatrixCount)
                    return false;
                m_Device.SetBuiltinMatrix(builtinIndex, value);
                m_Device.SetBuiltinParamsChanged();
            }
            else if (sheet != nullptr)
                sheet->SetMatrix(name, value);
            break;
        }
        case kRenderCommandSetGlobalTexture:
        {
            const TextureIdentifier id = ReadIdentifier(m_Stream, at + 8);
            // Type -1 marks a plain texture given by instance ID. It needs its own path because
            // ResolveTarget refuses anything that is not a render texture. An instance that does
            // not resolve stores null under the name.
            if (id.type == -1)
            {
                if (sheet != nullptr)
                    sheet->SetTexture(TexturePropertyNames(name), ResolveObject<Texture>(id.instanceID));
                break;
            }
            RenderTexture* texture = nullptr;
            if (ResolveTarget(id, "SetGlobalTexture", texture) && sheet != nullptr)
                sheet->SetTexture(TexturePropertyNames(name), texture);
            break;
        }
        case kRenderCommandSetGlobalBuffer:
            if (sheet != nullptr)
                sheet->SetBuffer(name, I32(at + 8));
            break;
        default:
        {
            // GetCommandSize has already refused negative counts and checked that the elements lie
            // within the stream. A count of 0 skips the copy but still reaches the sheet.
            const int32_t count = I32(at + 8);
            const ShaderPropertyKind arrayKind = kind == kRenderCommandSetGlobalFloatArray    ? kShaderParamFloat
                                                 : kind == kRenderCommandSetGlobalVectorArray ? kShaderParamVector
                                                                                              : kShaderParamMatrix;
            // Values are copied out: the sheet may want them aligned.
            const size_t element = kind == kRenderCommandSetGlobalFloatArray    ? 4
                                   : kind == kRenderCommandSetGlobalVectorArray ? 16
                                                                                : 64;
            dynamic_array<uint8_t> values(kMemTempAlloc);
            values.resize_uninitialized(size_t(count) * element);
            if (count > 0)
                std::memcpy(values.data(), m_Stream + at + 12, values.size());
            if (sheet != nullptr)
                sheet->SetArrayProperty(name, arrayKind, values.data(), count);
            break;
        }
        }
        return true;
    }

    // Two flag bytes behind the matrices tell which of them the command sets, so a recording can
    // replace one and keep the other. The values hold for the rest of the run, until Restore
    // brings back the saved ones.
    void SetViewProjectionCommand(size_t at)
    {
        const bool hasProjection = m_Stream[at + 132] != 0;
        const bool hasView = m_Stream[at + 133] != 0;
        if (hasProjection)
        {
            m_Device.SetProjectionMatrix(ReadMatrix(m_Stream, at + 4));
            if (hasView)
                m_Device.SetViewMatrix(ReadMatrix(m_Stream, at + 68));
            else
                m_Device.UpdateViewProjectionMatrix();
        }
        else if (hasView)
            m_Device.SetViewMatrix(ReadMatrix(m_Stream, at + 68));
        m_Device.UpdateViewProjectionMatrix();
    }

    void ShadowSamplingCommand(size_t at)
    {
        RenderTexture* texture = nullptr;
        // Applies to shadow-map textures only; anything else is passed over and does not end the
        // run.
        if (!ResolveTarget(ReadIdentifier(m_Stream, at + 4), "Shadowmap", texture) || texture == nullptr ||
            texture->GetDesc().colorFormat != kRTFormatShadowMap)
            return;
        const int32_t mode = I32(at + 16);
        m_ShadowTexture = texture;
        // Read before the command changes the filter, because Restore needs the earlier value.
        // Mode 1 also switches the filter to 0.
        m_ShadowFilterMode = texture->GetSettings().m_FilterMode;
        texture->SetShadowSamplingMode(mode);
        if (mode == 1)
            texture->SetFilterMode(0);
    }

    // Serves three kinds that begin alike, with the callback and then the event ID. The plain
    // event ends there at 12 bytes, the event with data has a second pointer at +16, and the
    // custom blit goes on with two identifiers at +12 and +24 and two values at +36 and +40.
    void PluginCommand(int32_t kind, size_t at)
    {
        const size_t pointers = PointerFieldOffset(at);
        void* callback = Pointer(pointers);
        const int32_t eventID = I32(pointers + 8);
        if (kind == kRenderCommandIssuePluginEvent)
        {
            if (callback != nullptr)
                m_Device.InsertCustomMarkerCallbackAndData(&RunPluginEvent, eventID, callback, 0);
            return;
        }
        if (kind == kRenderCommandIssuePluginEventAndData)
        {
            m_Device.InsertCustomMarkerCallbackAndData(reinterpret_cast<PluginRenderEventAndDataFunc>(callback),
                                                       eventID, Pointer(pointers + 16), 0);
            return;
        }
        // The custom blit stores its identifiers as type, name, instance.
        const auto identifier = [&](size_t field) {
            return TextureIdentifier{I32(field + 8), I32(field), I32(field + 4)};
        };
        Texture* source = nullptr;
        Texture* destination = nullptr;
        if (!ResolveSource(identifier(pointers + 12), "Plugin Custom Blit Source", source) ||
            !ResolveSource(identifier(pointers + 24), "Plugin Custom Blit Destination", destination))
            return;
        PluginCustomBlitBlock block{};
        block.sourceTextureID = source != nullptr ? source->GetTextureID().m_ID : 0;
        // A destination that is not a render texture has no color surface to offer, so the
        // callback sees null there.
        block.destination = destination != nullptr && destination->Is<RenderTexture>()
                                ? static_cast<RenderTexture*>(destination)->GetColorSurface()
                                : nullptr;
        block.commandID = uint32_t(eventID);
        block.commandParameter = uint32_t(I32(pointers + 36));
        block.commandFlags = uint32_t(I32(pointers + 40));
        m_Device.InsertCustomMarkerCallback(reinterpret_cast<PluginRenderEventAndDataFunc>(callback), &block);
    }

    // False for a command whose values cannot be used (a corrupt stream).
    bool RunCommand(int32_t kind, size_t at, size_t /*length*/)
    {
        switch (kind)
        {
        case kRenderCommandDrawRenderer:
            DrawRendererCommand(at);
            return true;
        case kRenderCommandDrawMesh:
            return DrawMeshCommand(at);
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
            return DrawProceduralCommand(kind, at);
        case kRenderCommandDrawMeshInstanced:
        case kRenderCommandDrawMeshInstancedIndirect:
            return DrawMeshInstancedCommand(kind, at);
        case kRenderCommandSetComputeParamData:
        case kRenderCommandSetComputeTextureParam:
        case kRenderCommandSetComputeBufferParam:
        case kRenderCommandDispatchCompute:
            return ComputeCommand(kind, at);
        case kRenderCommandCopyCounterValue:
        {
            // The stream holds raw ComputeBuffer pointers and the command buffer takes no
            // reference on them, so both buffers have to stay alive until the command has run.
            const size_t pointers = PointerFieldOffset(at);
            ComputeBuffer::CopyCount(static_cast<const ComputeBuffer*>(Pointer(pointers)),
                                     static_cast<const ComputeBuffer*>(Pointer(pointers + 8)),
                                     uint32_t(I32(pointers + 16)));
            return true;
        }
        case kRenderCommandSetRenderTarget:
            SetRenderTargetCommand(at);
            return true;
        case kRenderCommandSetRenderTargetMultiple:
            SetRenderTargetMultipleCommand(at);
            return true;
        case kRenderCommandSetViewport:
            m_Device.SetViewport(RectInt(I32(at + 4), I32(at + 8), I32(at + 12), I32(at + 16)));
            return true;
        case kRenderCommandCopyTexture:
            CopyTextureCommand(at);
            return true;
        case kRenderCommandBlit:
            BlitCommand(at);
            return true;
        case kRenderCommandClearRenderTarget:
            ClearRenderTarget(uint32_t(I32(at + 20)), ColorRGBAf(F32(at + 4), F32(at + 8), F32(at + 12), F32(at + 16)),
                              F32(at + 24), I32(at + 28), m_Context);
            return true;
        case kRenderCommandGetTemporaryRT:
            return GetTemporaryCommand(at);
        case kRenderCommandReleaseTemporaryRT:
            ReleaseTemporaryCommand(at);
            return true;
        case kRenderCommandSetGlobalFloat:
        case kRenderCommandSetGlobalVector:
        case kRenderCommandSetGlobalMatrix:
        case kRenderCommandSetGlobalTexture:
        case kRenderCommandSetGlobalBuffer:
        case kRenderCommandSetGlobalFloatArray:
        case kRenderCommandSetGlobalVectorArray:
        case kRenderCommandSetGlobalMatrixArray:
            return GlobalCommand(kind, at);
        case kRenderCommandSetShaderKeyword:
            // Changes the context's own set, which outlasts this command: later draws start from
            // it and Restore does not take it back.
            m_Context.keywords.Set(I32(at + 4), m_Stream[at + 8] != 0);
            return true;
        case kRenderCommandSetViewProjectionMatrices:
            SetViewProjectionCommand(at);
            return true;
        case kRenderCommandSetGlobalDepthBias:
            m_Device.SetGlobalDepthBias(F32(at + 4), F32(at + 8));
            return true;
        case kRenderCommandSetShadowSamplingMode:
            ShadowSamplingCommand(at);
            return true;
        case kRenderCommandIssuePluginEvent:
        case kRenderCommandIssuePluginEventAndData:
        case kRenderCommandIssuePluginCustomBlit:
            PluginCommand(kind, at);
            return true;
        default:
            // The markers.
            return true;
        }
    }

    RenderingCommandBuffer& m_Buffer;
    ShaderPassContext& m_Context;
    RenderNodeQueue& m_Queue;
    GfxDevice& m_Device;
    // Points straight into the buffer's storage, so nothing may record into the buffer or clear it
    // while a run is in progress.
    const uint8_t* m_Stream;
    size_t m_Size;
    // Page storage for the node data of this run, drawing on the queue's allocator.
    PagedBuffer m_Scratch;
    int32_t m_FirstNode = 0;
    int32_t m_NextNode = 0;
    int32_t m_NodeEnd = 0;

    float m_DepthBias = 0.0f;
    float m_SlopeDepthBias = 0.0f;
    Matrix4x4f m_View;
    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    int32_t m_TargetCount = 0;
    RenderSurface* m_Colors[kMaxCommandColorTargets] = {};
    RenderTexture* m_Textures[kMaxCommandColorTargets] = {};
    RenderSurface* m_Depth = nullptr;
    int32_t m_Face = -1;
    uint8_t m_SavedFlag = 0;
    // Set by the target commands and by blits; without it Restore leaves the binding alone.
    bool m_TargetsChanged = false;
    RenderTexture* m_ShadowTexture = nullptr;
    int32_t m_ShadowFilterMode = 0;
};

// Runs the recorded commands once and keeps them, so the same buffer can be executed again. An
// empty stream or a missing device returns before any state is touched.
void RenderingCommandBuffer::Execute(ShaderPassContext& context, RenderNodeQueue& queue)
{
    if (m_Stream.empty())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Has to come before the run, since GetTemporaryCommand appends through this pointer without
    // testing it. It stays set afterwards until ReleaseTemporaries.
    m_ActiveTempRTs = &m_TempRTs;
    FillBuiltinTable();
    // Its constructor saves the device state and its destructor puts it back when this function
    // returns, however far Run got.
    Executor executor(*this, context, queue, *device);
    executor.Run();
}
