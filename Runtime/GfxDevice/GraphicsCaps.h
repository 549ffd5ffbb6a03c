#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// Known bits of the shader capability set.
constexpr uint32_t kShaderCapsDeferred = 0x80;
constexpr uint32_t kShaderCapsMRT4 = 0x10;
constexpr uint32_t kShaderCaps2DArray = 0x400;
constexpr uint32_t kShaderCapsInstancing = 0x800;
constexpr uint32_t kShaderCapsGeometry = 0x1000;
constexpr uint32_t kShaderCapsCubeArray = 0x2000;
constexpr uint32_t kShaderCapsCompute = 0x4000;
constexpr uint32_t kShaderCapsRandomWrite = 0x8000;
constexpr uint32_t kShaderCapsTessellation = 0x30000;
constexpr uint32_t kShaderCapsMRT8 = 0x200000;

constexpr int kGraphicsFormatCount = 142;
constexpr int kTextureFormatCount = 64;
constexpr int kRenderTextureFormatCount = 26;
constexpr int kMSAASampleCountEntries = 55;
constexpr int kVertexFormatCount = 13;

// Usage bits of a formatUsage entry.
constexpr uint32_t kFormatUsageSample = 1u << 1;
constexpr uint32_t kFormatUsageRandomWrite = 1u << 2;
constexpr uint32_t kFormatUsageRender = 1u << 3;

// Renderer ids of the devices.
constexpr int kRendererNull = 4;
constexpr int kRendererOpenGLES20 = 8;
constexpr int kRendererOpenGLES3x = 11;
constexpr int kRendererMetal = 16;
constexpr int kRendererOpenGLCore = 17;

// Facts that only the OpenGL ES device writes and reads.
struct GraphicsCapsGLES
{
    // 1 OpenGL ES 2.0, 2 OpenGL ES 3.0, 3 and 4 OpenGL ES 3.1, 5 to 12 desktop
    // OpenGL 3.2 to 4.5.
    int level = 0;
    bool forceClamped = false;
    int maxVertexAttributes = 0;
    int maxSamples = 1;
    bool hasVertexTextures = false;
    int maxUniformBufferBindings = 0;
    int maxTransformFeedbackBuffers = 0;
    int maxStorageBufferBindings = 0;
    int maxAtomicCounterBufferBindings = 0;
    int maxUniformBlockSize = 0;
    int maxVertexUniformComponents = 0;
    int64_t minBufferSize = 64;
    // The number after "OpenGL ES" in the version text.
    int versionFromString = 0;
    // The GLSL program types that may be built here, and the same as bits.
    int programTypes[10] = {};
    int programTypeCount = 0;
    uint32_t shaderLanguageVersions = 0;
    // 4 when an ES context's framebuffer has 5-6-5 colour bits.
    int defaultFramebufferFlag = 0;
    // The buffer kind uploads bind to: 2 copy-write, 1 array.
    int bufferCopyMode = 1;
    bool isVideoCore = false;
    bool isPowerVR = false;
    bool isMali = false;
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool isNVIDIA = false;
    bool isAMD = false;
    bool isVivante = false;
    bool isLowEndES2 = false;

    // Driver workarounds.
    // Discarded attachments are cleared instead (PowerVR or Mali).
    bool clearsDiscardedAttachments = false;
    // Discarded attachments are invalidated when the framebuffer is bound.
    bool invalidatesOnBind = false;
    bool insertsAdrenoES3Define = false;
    // Old Adreno OpenGL ES 2 drivers' restricted depth textures.
    bool hasAdrenoDepthTextureRestriction = false;
    bool hasBrokenHalfFloatRenderTargets = false;
    bool stripsVertexExternalImage = false;
    // Buffers bind to the target of their own kind for creation and update.
    bool bindsBufferOwnTarget = false;
    bool hasSecondVivanteFlag = false;

    // Features.
    bool hasDebugLabel = false;
    bool hasDepthNonlinear = false;
    bool hasCoverageSample = false;
    bool hasIndirectDraw = false;
    bool hasDrawBaseVertex = false;
    bool hasMultisampledRenderToTexture = false;
    bool hasMultisampledRenderbuffers = false;
    bool hasSRGBDecode = false;
    bool isDesktop = false;
    bool isDesktopCopy = false;
    bool hasTextureMaxLevel = false;
    bool hasTextureStorage = false;
    // The same answer, kept at level 1 only.
    bool hasTextureStorageES2 = false;
    bool hasTextureBuffer = false;
    bool hasTextureSwizzle = false;
    bool hasTexture2DArray = false;
    bool hasDirectStateAccess = false;
    bool hasDesktopContextRequested = false;
    bool hasSamplerObjects = false;
    bool hasInternalFormatQuery = false;
    bool hasDepthTexture = false;
    bool hasPackedDepthStencil = false;
    bool hasDepthStencilTexture = false;
    bool hasInvalidateFramebuffer = false;
    bool hasFramebufferBlit = false;
    bool hasMultisampleResolve = false;
    bool hasScaledMultisampleBlit = false;
    bool noDrawBuffersOnDepthOnly = false;
    bool hasDrawBuffers = false;
    bool hasDepth24 = false;
    bool hasES2Compatibility = false;
    bool hasClearDepthFloat = false;
    // GL_FRAMEBUFFER, or GL_DRAW_FRAMEBUFFER on Vivante GPUs with resolves.
    uint32_t framebufferTarget = 0x8D40;
    bool hasShadowSamplers = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasCopyBuffer = false;
    bool hasVertexArrayObject = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool hasHighPrecisionFragment = false;
    bool hasShaderTextureLod = false;
    // ES 3.0 or later: the buffer pool's frame advance reads one.
    bool isES3OrLater = false;
    bool isES3OrLaterCopy = false;
    bool hasMultiview = false;
    bool hasUniformBuffer = false;
    bool hasDisjointTimerQuery = false;
    bool hasClipDistance = false;
    // Desktop levels: polygon modes, seamless cube maps and the multisample
    // enable exist there only.
    bool hasPolygonMode = false;
    bool hasSeamlessCubeMap = false;

    int majorVersion = 0;
    int minorVersion = 0;
};

// Facts that only the Metal device writes and reads.
struct GraphicsCapsMetal
{
    // Passes may store multisampled contents and resolve them at once
    // (GPU family 3 version 2).
    bool hasStoreAndMultisampleResolve = false;
    // Never set on this platform.
    bool hasDeferredStoreActions = false;
    // Without either family-3 answer: multisampled surfaces that a target
    // change unbinds lose their resolve flags.
    bool dropsUnboundResolveFlags = false;
    // Depth attachments resolve into textures, and draws and dispatches take
    // their arguments from GPU buffers (GPU family 3 version 1).
    bool hasDepthMSAAResolve = false;
    bool hasIndirectDraws = false;
    // Below iOS 8.1 the stencil faces are swapped for flipped projections.
    bool swapsStencilFaces = false;
    // Memoryless surfaces (iOS 10): surface creation flag 0x2000 chooses
    // load setting 2 and store setting 1.
    bool hasNoLoadStoreSurfaces = false;
    bool hasVertexBufferOffset = false;
    bool hasTextureViews = false;
    bool hasTextureUsage = false;
    bool isAMDName = false;
    bool isAppleName = false;
    bool isIntelName = false;
    bool isNVIDIAName = false;
    // GPU family 2 version 1: the ASTC formats and the deferred-shading path
    // follow it.
    bool hasGPUFamily2 = false;
};

// What the running graphics device can do. The device fills it once while it
// is created, before the render thread and the job workers start; afterwards
// everything only reads it, from any thread, without a lock (SetActiveTier is
// the one later writer).
struct GraphicsCaps
{
    GraphicsCaps();

    // Empties the five strings; called when the device is destroyed.
    void ClearStrings();
    // After the device has filled the record: the deferred paths, then the
    // capabilities-known callbacks. Reads the physical memory from the platform.
    void InitializeDerivedCaps();
    // The same with the physical memory in megabytes given (0: unknown).
    void InitializeDerivedCaps(int physicalMemoryMB);

    // Mode 0 asks for the format itself, mode 1 also accepts a compatible one.
    bool IsFormatSupported(int format, int usage, int mode) const;
    bool IsFormatSampleable(int format, int mode) const;
    bool IsFormatRandomWritable(int format, int mode) const;
    // Follows the fallback chain from the format to the first one whose usage
    // entry has the bit (a bit index); 0 when none has it.
    int GetCompatibleFormat(int format, int bit) const;
    int GetCompatibleSampleFormat(int format) const { return GetCompatibleFormat(format, 1); }

    // Identification.
    core::string rendererString;
    core::string vendorString;
    core::string driverVersionString;
    // The version scripts and analytics see.
    core::string fixedVersionString;
    core::string driverVersionDetail;
    int vendorID = 0;
    int rendererID = 0;

    // Shader capabilities and tier.
    uint32_t shaderCaps = 1;
    int activeTier = 2;

    // Limits and conventions.
    uint32_t defaultVertexChannels = 4;
    float videoMemoryMB = 16.0f;
    bool usesOpenGLTextureCoords = false;
    bool usesReverseZ = false;
    int maxAnisoLevel = 1;
    int maxTexUnits = 8;
    int maxTextureSize = 256;
    int maxCubeMapSize = 64;
    int maxRenderTextureSize = 128;
    int maxTextureArraySlices = 1;
    int maxMRTs = 1;
    int maxRandomWrites = 0;
    bool hasAnisoFilter = false;
    bool hasMipLevelBias = true;
    bool hasMipMaxLevel = false;
    bool hasStereoscopic = false;
    // Motion-vector textures may be rendered (only the Metal device says so).
    bool hasMotionVectors = false;
    bool hasMultiSampleRT = false;
    bool hasMultiSampleAutoResolve = false;
    bool hasMultiView = false;
    bool hasMultiViewMultiSample = false;
    bool hasOS10Features = false;
    // Render textures store and resolve multisampled contents at once
    // (Metal on iOS 10 with GPU family 3 version 2); without it render-texture
    // creation toggles a multisampled texture's resolve flag.
    bool hasOS10Family3Features = false;
    bool hasSeparateMRTBlend = false;
    bool hasBlendMinMax = true;
    bool hasBlendLogicOps = false;
    bool hasBlendAdvanced = false;
    bool hasBlendAdvancedCoherent = false;
    bool reportedFeatureFlag = true;
    bool hasTimerQuery = false;
    bool hasRenderTargetMips = true;
    // Render-texture kinds and multisampling that the render textures check.
    bool hasRenderToCubemap = true;
    bool hasRenderTo3D = false;
    // The depth surface of a render texture can be sampled as a texture.
    bool hasSampleableRenderTextureDepth = false;
    bool hasMultiSample2DArray = false;
    bool hasMultiSampleAutoResolve2DArray = false;
    bool hasMemorylessMSAA = false;
    // The device clear serves only viewports that cover the whole target;
    // other clears are drawn.
    bool clearNeedsFullViewport = false;
    // Colour is cleared under a skybox too (cheaper than loading it on tiled GPUs).
    bool clearsColorUnderSkybox = false;
    // The GPU removes hidden surfaces itself: opaque objects need no front-to-back order.
    bool hasHiddenSurfaceRemovalGPU = false;
    // Discarded contents are honoured: a discarded surface is not loaded.
    bool honorsDiscardContents = false;

    // Format tables.
    uint32_t formatUsage[kGraphicsFormatCount];
    bool supportsTextureFormat[kTextureFormatCount];
    bool supportsRenderTextureFormat[kRenderTextureFormatCount];
    bool supportsRandomWriteRenderTextureFormat[kRenderTextureFormatCount];
    // Bit n: n samples supported; groups of 26, 26 and 3 entries.
    uint64_t supportedMSAASampleCounts[kMSAASampleCountEntries];

    // Feature flags.
    bool hasHalfFloatFilter = true;
    bool hasFloatFilter = true;
    bool hasFormat1Filter = true;
    bool hasMirrorOnce = true;
    bool isOpenGLES = false;
    bool hasNativeQuads = false;
    bool has3DTextures = false;
    int npot = 0;
    int npotRT = 0;
    bool roundTextureSizesToPowerOfTwo = false;
    bool hasSRGBReadWrite = false;
    bool skipMipLevelSizeCheck = true;
    bool hasPointLightShadows = true;
    bool hasRenderTo2DArray = false;
    bool hasNativeShadowCompare = true;
    bool hasNativeShadowCompareCopy = true;
    bool checkRandomWriteFormat = false;
    bool hasRenderToDepthTexture = false;
    bool hasUsableDepthTextures = false;
    bool hasNativeShadowMap = true;
    bool clearNewRenderTextures = false;
    bool cameraOptionDefaultsOff = false;
    bool isDesktopGL = true;
    bool hasTransformFeedbackSkinning = false;
    // Bit n-1: n components supported.
    int vertexFormatDimensions[kVertexFormatCount];
    // Meshes mark 4-byte vertex colours as held in the device's order. The
    // devices read the stored order (r, g, b, a), so only the mark follows it.
    bool vertexColorDeviceOrder = true;
    bool dynamicMeshFlag = false;
    bool textSkipsDevicePath = false;
    bool forceClearNewRenderTextures = false;
    bool hasDeferredLighting = false;
    bool hasDeferredShading = false;
    int hasSparseTextures = 0;
    uint32_t copyTextureSupport = 0;
    bool isOpenGLES2 = false;
    bool noMipmapped3DRenderTextures = false;
    bool glesTextureUploadFlag = false;
    bool glesBufferFlag = false;
    bool clearByDrawing = false;
    bool renderLoopExtraState = false;
    bool skipTierSettingCheck = false;
    float shadowEpsilonScale = 1.0f;

    GraphicsCapsGLES gles;
    GraphicsCapsMetal metal;
};

// The one record; it exists from the runtime initialisation to the cleanup.
GraphicsCaps& GetGraphicsCaps();

// The graphics-format table's fallback of a format (0 for none), which
// GetCompatibleFormat follows; the texture module installs it. Without it no
// format has a fallback.
typedef int (*GraphicsFormatFallbackFunc)(int format);
void SetGraphicsFormatFallback(GraphicsFormatFallbackFunc fallback);

// The block facts of a graphics format that the devices size levels by: the
// block's largest edge (1 for formats that are not block-compressed) and
// the compressed flag. The texture module installs the table's answer;
// without it every format is an uncompressed 1-pixel block.
struct GraphicsFormatBlockInfo
{
    int blockSize = 1;
    bool compressed = false;
};
typedef GraphicsFormatBlockInfo (*GraphicsFormatBlockInfoFunc)(int format);
void SetGraphicsFormatBlockInfo(GraphicsFormatBlockInfoFunc info);
GraphicsFormatBlockInfo GetGraphicsFormatBlockInfo(int format);

// The shader level of a capability set: 20, 25, 30, 35, 40, 45, 46 or 50.
int GetShaderLevel(uint32_t shaderCaps);

// Why the device is not good enough to run on; empty when it is.
core::string CheckMinimumGraphicsRequirements(const GraphicsCaps& caps);
