#pragma once

#include "Runtime/Core/Containers/LinkedList.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The values and records that cross the graphics device interface. Enumeration
// values are fixed: the OpenGL ES device maps them one to one onto API constants.

// 32-bit names of textures and compute buffers, handed out by the device's
// process-wide counters; 0 names nothing.
struct TextureID
{
    uint32_t m_ID = 0;

    constexpr TextureID() = default;
    constexpr explicit TextureID(uint32_t id) : m_ID(id) {}
    constexpr bool IsValid() const { return m_ID != 0; }
    constexpr bool operator==(const TextureID& o) const { return m_ID == o.m_ID; }
    constexpr bool operator!=(const TextureID& o) const { return m_ID != o.m_ID; }
};

struct ComputeBufferID
{
    uint32_t m_ID = 0;

    constexpr ComputeBufferID() = default;
    constexpr explicit ComputeBufferID(uint32_t id) : m_ID(id) {}
    constexpr bool IsValid() const { return m_ID != 0; }
    constexpr bool operator==(const ComputeBufferID& o) const { return m_ID == o.m_ID; }
    constexpr bool operator!=(const ComputeBufferID& o) const { return m_ID != o.m_ID; }
};

enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1u << 0,
    kGfxClearDepth = 1u << 1,
    kGfxClearStencil = 1u << 2,
    kGfxClearAll = kGfxClearColor | kGfxClearDepth | kGfxClearStencil,
};

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    // Drawn as two triangles each: indices 0-1-2 and 0-2-3.
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// The bit of a transform type that says the world transform mirrors geometry
// (an odd number of negative scale factors).
constexpr int32_t kTransformOddNegativeScale = 1 << 2;

enum CullMode : int32_t
{
    // As a forced cull mode: no override.
    kCullUnknown = -1,
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

enum CompareFunction : uint8_t
{
    // Behaves as always.
    kFuncDisabled = 0,
    kFuncNever = 1,
    kFuncLess = 2,
    kFuncEqual = 3,
    kFuncLEqual = 4,
    kFuncGreater = 5,
    kFuncNotEqual = 6,
    kFuncGEqual = 7,
    kFuncAlways = 8,
};

enum StencilOp : uint8_t
{
    kStencilOpKeep = 0,
    kStencilOpZero = 1,
    kStencilOpReplace = 2,
    kStencilOpIncrSat = 3,
    kStencilOpDecrSat = 4,
    kStencilOpInvert = 5,
    kStencilOpIncrWrap = 6,
    kStencilOpDecrWrap = 7,
};

enum BlendMode : uint8_t
{
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendDstColor = 2,
    kBlendSrcColor = 3,
    kBlendOneMinusDstColor = 4,
    kBlendSrcAlpha = 5,
    kBlendOneMinusSrcColor = 6,
    kBlendDstAlpha = 7,
    kBlendOneMinusDstAlpha = 8,
    kBlendSrcAlphaSaturate = 9,
    kBlendOneMinusSrcAlpha = 10,
};

enum BlendOp : uint8_t
{
    kBlendOpAdd = 0,
    kBlendOpSub = 1,
    kBlendOpRevSub = 2,
    kBlendOpMin = 3,
    kBlendOpMax = 4,
    // Logical operations.
    kBlendOpLogicalClear = 5,
    kBlendOpLogicalSet = 6,
    kBlendOpLogicalCopy = 7,
    kBlendOpLogicalCopyInverted = 8,
    kBlendOpLogicalNoop = 9,
    kBlendOpLogicalInvert = 10,
    kBlendOpLogicalAnd = 11,
    kBlendOpLogicalNand = 12,
    kBlendOpLogicalOr = 13,
    kBlendOpLogicalNor = 14,
    kBlendOpLogicalXor = 15,
    kBlendOpLogicalEquiv = 16,
    kBlendOpLogicalAndReverse = 17,
    kBlendOpLogicalAndInverted = 18,
    kBlendOpLogicalOrReverse = 19,
    kBlendOpLogicalOrInverted = 20,
    // Advanced blend equations.
    kBlendOpMultiply = 21,
    kBlendOpScreen = 22,
    kBlendOpOverlay = 23,
    kBlendOpDarken = 24,
    kBlendOpLighten = 25,
    kBlendOpColorDodge = 26,
    kBlendOpColorBurn = 27,
    kBlendOpHardLight = 28,
    kBlendOpSoftLight = 29,
    kBlendOpDifference = 30,
    kBlendOpExclusion = 31,
    kBlendOpHSLHue = 32,
    kBlendOpHSLSaturation = 33,
    kBlendOpHSLColor = 34,
    kBlendOpHSLLuminosity = 35,
};

enum TextureDimension : int32_t
{
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

// Shader stages, indexed by GPU-program kind; entry 0 holds no program kind.
enum ShaderStage : int32_t
{
    kShaderStageNone = 0,
    kShaderStageVertex = 1,
    kShaderStageFragment = 2,
    kShaderStageGeometry = 3,
    kShaderStageHull = 4,
    kShaderStageDomain = 5,
};
constexpr int kShaderStageCount = 6;

constexpr int kMaxSupportedRenderTargets = 8;

// State descriptions. Devices compare them byte by byte, so every byte a
// description has is set, the unused ones to zero.

// Colour write mask bits of a blend target.
enum ColorWriteMask : uint8_t
{
    kColorWriteA = 1 << 0,
    kColorWriteB = 1 << 1,
    kColorWriteG = 1 << 2,
    kColorWriteR = 1 << 3,
    kColorWriteAll = 0xF,
};

struct GfxBlendTargetDesc
{
    uint8_t renderTargetWriteMask = kColorWriteAll;
    uint8_t srcBlend = kBlendOne;
    uint8_t dstBlend = kBlendZero;
    uint8_t srcBlendAlpha = kBlendOne;
    uint8_t dstBlendAlpha = kBlendZero;
    uint8_t blendOp = kBlendOpAdd;
    uint8_t blendOpAlpha = kBlendOpAdd;
    uint8_t padding = 0;

    // A target blends unless it keeps (one, zero, one, zero, add, add).
    constexpr bool Blends() const
    {
        return srcBlend != kBlendOne || dstBlend != kBlendZero || srcBlendAlpha != kBlendOne ||
               dstBlendAlpha != kBlendZero || blendOp != kBlendOpAdd || blendOpAlpha != kBlendOpAdd;
    }
};

// Flags bit 0: each render target blends with its own entry; otherwise entry 0
// applies to all of them.
constexpr uint32_t kBlendStateSeparateMRTBlend = 1u << 0;
// Flags bit 1: coverage from alpha.
constexpr uint32_t kBlendStateAlphaToMask = 1u << 1;

struct GfxBlendStateDesc
{
    GfxBlendTargetDesc renderTargets[kMaxSupportedRenderTargets];
    uint32_t flags = 0;
};

struct GfxDepthStateDesc
{
    uint8_t depthWrite = 1;
    uint8_t depthFunc = kFuncLEqual;
};

// The stencil reference is not part of the description: SetStencilState takes it.
struct GfxStencilStateDesc
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    uint8_t padding = 0;
    uint8_t stencilFuncFront = kFuncAlways;
    uint8_t stencilPassOpFront = kStencilOpKeep;
    uint8_t stencilFailOpFront = kStencilOpKeep;
    uint8_t stencilZFailOpFront = kStencilOpKeep;
    uint8_t stencilFuncBack = kFuncAlways;
    uint8_t stencilPassOpBack = kStencilOpKeep;
    uint8_t stencilFailOpBack = kStencilOpKeep;
    uint8_t stencilZFailOpBack = kStencilOpKeep;
};

// The device adds the global depth bias to both bias values when it applies the state.
struct GfxRasterStateDesc
{
    int32_t cullMode = kCullBack;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
};

static_assert(sizeof(GfxBlendStateDesc) == 68);
static_assert(sizeof(GfxDepthStateDesc) == 2);
static_assert(sizeof(GfxStencilStateDesc) == 12);
static_assert(sizeof(GfxRasterStateDesc) == 12);

// The state objects the create operations return; the same description gives
// the same object for the device's lifetime. Devices derive their own.
struct DeviceBlendState
{
    GfxBlendStateDesc sourceState;
};
struct DeviceDepthState
{
    GfxDepthStateDesc sourceState;
};
struct DeviceStencilState
{
    GfxStencilStateDesc sourceState;
};
struct DeviceRasterState
{
    GfxRasterStateDesc sourceState;
};

// Creation flags of a render surface that the base class itself reads or sets.
// Set after creation when the device could not make the API object.
constexpr uint32_t kSurfaceCreateFailed = 0x40;
// Asks for the load setting 2 and the store setting 1 where the device has the capability.
constexpr uint32_t kSurfaceCreateNoLoadStore = 0x2000;

// One colour or depth surface of a render texture or of the back buffer. Each
// device appends its own fields (GetRenderSurfaceSize tells how large its whole
// record is).
struct RenderSurface
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    uint32_t flags;
    int32_t dim;
    uint8_t loadAction;
    uint8_t storeAction;
    uint8_t colorSurface;
    uint8_t backBuffer;
};
static_assert(sizeof(RenderSurface) == 32 && std::is_trivially_copyable_v<RenderSurface>);

// What SetRenderTargets binds: up to eight colour surfaces and a depth surface.
struct GfxRenderTargetSetup
{
    RenderSurface* color[kMaxSupportedRenderTargets] = {};
    RenderSurface* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubemapFace = -1;
    int32_t depthSlice = 0;
    uint32_t flags = 0;
    uint8_t colorLoadAction[kMaxSupportedRenderTargets] = {};
    uint8_t colorStoreAction[kMaxSupportedRenderTargets] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
    uint8_t padding[2] = {};
};
static_assert(sizeof(GfxRenderTargetSetup) == 112);

// A texture bound to a stage: the unit, a second index only the Metal device
// reads, and the texture.
struct GfxTextureBinding
{
    int32_t textureUnit = 0;
    int32_t samplerBinding = 0;
    TextureID textureID;
};
static_assert(sizeof(GfxTextureBinding) == 12);

enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
    kTexWrapMirror = 2,
    // Falls back to mirror where the device lacks it.
    kTexWrapMirrorOnce = 3,
};

struct GfxSamplerSettings
{
    int32_t dimension = kTexDim2D;
    int32_t filterMode = kTexFilterBilinear;
    int32_t wrapU = kTexWrapRepeat;
    int32_t wrapV = kTexWrapRepeat;
    int32_t wrapW = kTexWrapRepeat;
    // Clamped by the device to its maximum.
    int32_t anisoLevel = 1;
    float mipBias = 0.0f;
    int32_t hasMipMaps = 0;
    // The texture's stored colour space as it applies (0 in a gamma project).
    int32_t colorSpace = 0;
    // 0 compares with less-or-equal, 1 does not compare, 2 leaves the comparison as it is.
    int32_t shadowCompareMode = 1;
};
static_assert(sizeof(GfxSamplerSettings) == 40);

// One sub-mesh drawn by DrawBuffers.
struct DrawBuffersRange
{
    int32_t topology = kPrimitiveTriangles;
    // A byte offset into the index buffer.
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    // The vertex buffers are bound at base vertex × stride.
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    // 0 draws one instance.
    uint32_t instanceCount = 0;
    uint32_t unused = 0;
};
static_assert(sizeof(DrawBuffersRange) == 32);

class GfxBuffer;

// One vertex buffer of a draw with its stride.
struct GfxVertexStream
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
    uint32_t padding = 0;
};
static_assert(sizeof(GfxVertexStream) == 16);

// Target flags of a buffer: bit 0 vertex, bit 1 index, bits 2 to 6 the compute kinds.
constexpr uint32_t kGfxBufferTargetVertex = 1u << 0;
constexpr uint32_t kGfxBufferTargetIndex = 1u << 1;

struct GfxBufferDescription
{
    uint64_t size = 0;
    uint32_t target = 0;
    // 0 static, any other value dynamic.
    uint32_t usage = 0;
    uint32_t extraA = 0;
    uint32_t extraB = 0;
    ComputeBufferID computeBufferID;
    uint32_t padding = 0;
};
static_assert(sizeof(GfxBufferDescription) == 32);

// A device buffer: every device links the buffers it creates into its buffer
// list and unlinks them when it deletes them.
class GfxBuffer
{
public:
    explicit GfxBuffer(const GfxBufferDescription& desc) : m_ListNode(this), m_Desc(desc) {}
    virtual ~GfxBuffer() {}
    GfxBuffer(const GfxBuffer&) = delete;
    GfxBuffer& operator=(const GfxBuffer&) = delete;

    const GfxBufferDescription& GetDesc() const { return m_Desc; }
    ListNode<GfxBuffer>& GetListNode() { return m_ListNode; }

private:
    ListNode<GfxBuffer> m_ListNode;
    GfxBufferDescription m_Desc;
};

// A device's buffer of bone matrices for skinning on the GPU.
class GPUSkinPoseBuffer
{
public:
    GPUSkinPoseBuffer() = default;
    GPUSkinPoseBuffer(const GPUSkinPoseBuffer&) = delete;
    GPUSkinPoseBuffer& operator=(const GPUSkinPoseBuffer&) = delete;
    // The bones it holds.
    virtual uint32_t GetSize() const = 0;
    virtual ~GPUSkinPoseBuffer() {}
};

// The pose that UpdateGPUSkinPoseBuffer uploads: one 4x4 float matrix (64
// bytes) per bone, in the caller's memory.
struct GPUSkinBoneMatrices
{
    const float* matrices = nullptr;
    uint32_t boneCount = 0;
};

// The record a tiled-texture creation returns.
struct SparseTextureInfo
{
    int32_t tileWidth = 1;
    int32_t tileHeight = 1;
};

// The handle of a device compute program (null when it failed to build).
struct ComputeProgramHandle
{
    void* object = nullptr;
    bool IsValid() const { return object != nullptr; }
};

struct ComputeConstantBufferHandle
{
    void* object = nullptr;
};

// A loose uniform of a compute program, for devices without constant buffers.
struct ComputeUniformParam
{
    int32_t nameID = -1;
    // 0 float, 1 int, other values unsigned.
    int32_t type = 0;
    int32_t location = -1;
    int32_t arraySize = 0;
    int32_t columns = 0;
    int32_t rows = 0;
};

// The resources of one dispatch, as counts and parallel arrays.
struct ComputeTextureBindings
{
    int32_t count = 0;
    const TextureID* textureIDs = nullptr;
    const int32_t* dimensions = nullptr;
    const int32_t* bindPoints = nullptr;
};
struct ComputeSamplerBindings
{
    int32_t count = 0;
    const uint32_t* samplers = nullptr;
};
struct ComputeConstantBufferBindings
{
    int32_t count = 0;
    const int32_t* bindPoints = nullptr;
    const uint32_t* sizes = nullptr;
    const ComputeConstantBufferHandle* handles = nullptr;
};
// Buffers and random-write targets: the kind flag's top bit is set for a texture target.
struct ComputeBufferBindings
{
    int32_t count = 0;
    const int32_t* bindPoints = nullptr;
    const uint32_t* kinds = nullptr;
    const TextureID* textureIDs = nullptr;
    const int32_t* mipLevels = nullptr;
    const ComputeBufferID* buffers = nullptr;
};

// Per-frame geometry records (the geometry-job machinery fills them).
typedef uint32_t GeometryJobHandle;

// What a geometry job receives: where to write and how much room there is.
struct GeometryJobData
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t vertexSize = 0;
    uint32_t indexSize = 0;
};
typedef void (*GeometryJobFunc)(GeometryJobData* data);

struct GeometryJobInstruction
{
    GeometryJobHandle handle = 0;
    uint32_t padding = 0;
    GeometryJobData* data = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t vertexSize = 0;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0;
    uint32_t indexSize = 0;
};
static_assert(sizeof(GeometryJobInstruction) == 48);

// One job of a dynamic-geometry schedule; the device fills the two pointers.
struct DynamicGeometryJobItem
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t vertexStride = 0;
    uint32_t padding = 0;
};
static_assert(sizeof(DynamicGeometryJobItem) == 32);

// A chunk of the dynamic vertex buffer: valid while its index is not -1 and
// its frame tag is the current frame of the side that made it.
struct DynamicVBOChunkHandle
{
    void* vertexPtr = nullptr;
    void* indexPtr = nullptr;
    uint32_t chunkIndex = 0xFFFFFFFFu;
    // The frame; bit 31 is set for chunks of a render-thread dynamic VBO.
    uint32_t frameTag = 0;
};
static_assert(sizeof(DynamicVBOChunkHandle) == 24);

// Plug-in callbacks: a render event with data, and a blit with user data.
typedef void (*RenderEventAndDataFunc)(int32_t eventID, void* data);
typedef void (*CustomBlitFunc)(void* userData);

// The block InsertCustomMarkerCallback passes to its callback: its meaning is
// the plug-in's; the devices touch only the destination surface.
struct CustomBlitBlock
{
    uint32_t sourceTextureID = 0;
    uint32_t unused0 = 0;
    RenderSurface* destination = nullptr;
    uint32_t command = 0;
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    uint32_t unused1 = 0;
};
static_assert(sizeof(CustomBlitBlock) == 32);
