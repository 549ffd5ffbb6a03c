/*
 * Works out what the current OpenGL or OpenGL ES context can do and records it in a GraphicsCaps
 * and its nested GLES section. InitGraphicsCapsGLES drives the work: it settles a context level
 * from 1 to 12, seeds the shader flags from a table, then runs the detection steps in an order
 * where later steps read fields written by earlier ones. Most decisions combine a range of levels
 * with extension names, asked through a small Detector that also carries the switch for clamped
 * runs. The finished section is published through an atomic pointer, which GetGraphicsCapsGLES
 * hands to readers. The Has... functions outside the anonymous namespace take the API object
 * directly, and some of them also need caps fields filled beforehand.
 */
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/SystemInfo.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Points into the GraphicsCaps passed to InitGraphicsCapsGLES and owns nothing, so that object
// must outlive its readers. Null until the first initialisation finishes.
std::atomic<const GraphicsCapsGLES*> s_PublishedSection{nullptr};

// Indexed by context level: 1 to 4 are OpenGL ES, 5 to 12 are desktop 3.2 up to 4.5, and entry 0
// answers for levels out of range. The third value becomes the starting shaderCaps, to which
// detection adds and from which it removes bits. Range tests all over this code use these
// positions as literal numbers, so inserting or reordering an entry means revisiting each of them.
constexpr ContextLevelInfoGLES kLevels[] = {
    {0, 0, 0},      {2, 0, 0xE3},    {3, 0, 0xFF7},   {3, 1, 0xCFF7},  {3, 1, 0xCFF7},  {3, 2, 0x1FF7},  {3, 3, 0x1FF7},
    {4, 0, 0x1FF7}, {4, 1, 0x33FF7}, {4, 2, 0x33FF7}, {4, 3, 0x3FFF7}, {4, 4, 0x3FFF7}, {4, 5, 0x3FFF7},
};

// The GL-guaranteed least of each limit that sizes an array, at the lowest
// level that has it; a driver answering less gets it.
constexpr int kLeastTextureUnits = 8;
constexpr int kLeastVertexAttributes = 8;
constexpr int kLeastUniformBufferBindings = 24;
constexpr int kLeastTransformFeedbackBuffers = 4;
constexpr int kLeastStorageBufferBindings = 4;
constexpr int kLeastAtomicCounterBufferBindings = 1;

// Both ends are included, so InRange(L, 2, 4) accepts 2, 3 and 4.
bool InRange(int level, int first, int last)
{
    return level >= first && level <= last;
}

bool Contains(const char* text, const char* part)
{
    return std::strstr(text, part) != nullptr;
}

// Lets a format's usage mask be built by OR-ing independent conditions; a false condition
// contributes no bits.
uint32_t Bit(bool condition, uint32_t mask)
{
    return condition ? mask : 0;
}

// The detection state: the level, clamping and the extension tests.
class Detector
{
public:
    // Keeps a reference to the API object, which therefore has to outlive the detector. The level
    // passed in must be the final, lowered one, because the tests here treat it as what the
    // context really offers.
    Detector(const ApiLayerGLES& api, int level, bool clamped) : m_API(api), m_Level(level), m_Clamped(clamped) {}

    // The extension is present (clamping aside).
    bool Has(const char* name) const { return m_API.QueryExtension(name); }
    // The extension is present and the run is not clamped.
    bool Ext(const char* name) const { return !m_Clamped && m_API.QueryExtension(name); }
    // Not affected by clamping: limits are read from the driver even when extensions are being
    // ignored.
    GLint Integer(GLenum name) const { return m_API.GetInteger(name); }

    // A limit that sizes an array: at most cap, at least the GL-guaranteed
    // least when the driver answers 0 or less.
    int ArrayLimit(GLenum name, const char* label, int cap, int least) const
    {
        // An answer of 0 or less is replaced and logged; a positive one is merely capped. With a
        // cap of 32, for instance, 96 becomes 32, 16 stays 16, and 0 becomes the smaller of least
        // and 32. The cap matters because the result sizes arrays, so it must not exceed their
        // fixed length.
        const GLint answer = Integer(name);
        if (answer <= 0)
        {
            PrintfConsole("GLES: the driver answered %d for %s; using %d\n", answer, label, least);
            return std::min(least, cap);
        }
        return std::min(int(answer), cap);
    }

    const ApiLayerGLES& m_API;
    const int m_Level;
    const bool m_Clamped;
};

// Translates the driver's version into the highest level it supports, for the caller to combine
// with the request by taking the minimum. Returning 12 therefore means "no reduction", not that
// the context is level 12. The request picks the family first, since a version such as 3.2 exists
// both for desktop and for OpenGL ES.
int DetectedLevel(int requested, int major, int minor)
{
    // Desktop request. Version 4.1 gives 7 + 1 = 8 and 4.6 is clamped to 7 + 5 = 12, while 3.2
    // gives 5 and 3.3 gives 6.
    if (requested > 4)
    {
        // A minor version past the table is 4.0 or 4.5 at most.
        if (major == 4)
            return 7 + std::clamp(minor, 0, 5);
        if (major == 3)
            return minor < 3 ? 5 : 6;
        return 12;
    }
    // OpenGL ES request. Version 2.x lowers it to 1 and 3.0 to 2; from 3.1 on the request stands.
    if (major == 2)
        return 1;
    if (major == 3 && minor == 0)
        return 2;
    return 12;
}

// Splits at blanks into at most four parts; the fourth is the rest.
int SplitVersionText(const char* text, core::string (&parts)[4])
{
    // Runs of blanks count as one separator and leading blanks are skipped, so no part is ever
    // empty. "OpenGL ES 3.2 build 7 beta" yields "OpenGL", "ES", "3.2" and "build 7 beta", with a
    // count of 4. An empty or all-blank text returns 0 and leaves the array untouched.
    int count = 0;
    const char* p = text;
    while (count < 4)
    {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            break;
        // The fourth part takes the remaining text with its inner blanks, which keeps a driver's
        // build description in one piece.
        if (count == 3)
        {
            parts[count++].assign(p, std::strlen(p));
            break;
        }
        const char* end = std::strchr(p, ' ');
        const size_t length = end != nullptr ? size_t(end - p) : std::strlen(p);
        parts[count++].assign(p, length);
        p += length;
    }
    return count;
}

// Has to run before vendor detection, which searches the renderer and vendor strings, and before
// the texture storage test, which reads versionFromString. The three driver strings must be
// non-null, as their length is measured straight away.
void ReadDriverStrings(const ApiLayerGLES& api, GraphicsCaps& caps)
{
    const char* vendor = api.GetDriverString(kDriverVendor);
    const char* renderer = api.GetDriverString(kDriverRenderer);
    const char* version = api.GetDriverString(kDriverVersion);
    caps.vendorString.assign(vendor, std::strlen(vendor));
    caps.rendererString.assign(renderer, std::strlen(renderer));
    caps.driverVersionString.assign(version, std::strlen(version));
    caps.driverVersionDetail = "n/a";
    // Stays 0 unless the text starts with the separate words "OpenGL" and "ES" followed by a third
    // part. "OpenGL ES-CM 1.1" therefore leaves 0, because its second word is "ES-CM".
    caps.gles.versionFromString = 0;

    core::string parts[4];
    const int count = SplitVersionText(version, parts);
    if (count >= 3 && parts[0] == "OpenGL" && parts[1] == "ES")
    {
        // atoi stops at the dot, so "3.2" is stored as 3: this field holds the major version
        // alone.
        caps.gles.versionFromString = std::atoi(parts[2].c_str());
        if (count == 4)
            caps.driverVersionDetail = parts[3];
    }
    // Guarantees that fixedVersionString begins with "OpenGL". Desktop drivers often start with
    // the number, so "4.1 Metal" becomes "OpenGL 4.1 Metal", whereas an OpenGL ES string is kept
    // as it is.
    if (count >= 1 && parts[0] == "OpenGL")
        caps.fixedVersionString = caps.driverVersionString;
    else
    {
        caps.fixedVersionString = "OpenGL ";
        caps.fixedVersionString.append(version);
    }

    caps.usesOpenGLTextureCoords = true;
    // Video memory is estimated as a quarter of physical memory rounded up to a power of two: 5800
    // MB rounds to 8192 and gives 2048, while exactly 4096 stays put and gives 1024. If the size
    // is reported as 0 or less, videoMemoryMB keeps whatever value it had.
    const int memoryMB = systeminfo::GetPhysicalMemoryMB();
    if (memoryMB > 0)
    {
        // Held in 64 bits so that the doubling can pass the largest int without overflowing.
        uint64_t power = 1;
        while (power < uint64_t(memoryMB))
            power <<= 1;
        caps.videoMemoryMB = float(power) / 4.0f;
    }
    caps.activeTier = CorvaGetDeviceGeneration() > 17 ? 1 : 0;
    // Normal, colour and tangent.
    caps.defaultVertexChannels = 134;
}

// Case-sensitive substring searches, each independent of the others, so several flags can be set
// for one renderer. The workarounds, the timer query test and the format table all depend on these
// flags, so this must come before them.
void DetectVendor(const GraphicsCaps& caps, GraphicsCapsGLES& gles)
{
    const char* renderer = caps.rendererString.c_str();
    gles.isVideoCore = Contains(renderer, "VideoCore");
    gles.isPowerVR = Contains(renderer, "PowerVR");
    gles.isMali = Contains(renderer, "Mali");
    gles.isAdreno = Contains(renderer, "Adreno");
    gles.isTegra = Contains(renderer, "Tegra");
    gles.isIntel = Contains(renderer, "Intel");
    gles.isNVIDIA = Contains(renderer, "NVIDIA");
    gles.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    // Vivante is looked up in the vendor string, unlike the others, which are looked up in the
    // renderer string.
    gles.isVivante = Contains(caps.vendorString.c_str(), "Vivante");
    gles.isPowerVR = true;
}

// Turns vendor flags into behaviour switches. It runs before DetectFeatures, which needs the
// Adreno depth texture restriction, and before FillFormatUsage, which needs the half-float render
// target flag. Extensions are asked with Has, so a clamped run still gets the same workarounds.
void ApplyWorkarounds(const Detector& d, const GraphicsCaps& caps, GraphicsCapsGLES& gles)
{
    const char* renderer = caps.rendererString.c_str();
    gles.clearsDiscardedAttachments = gles.isPowerVR || gles.isMali;
    gles.invalidatesOnBind = gles.isAdreno;
    gles.insertsAdrenoES3Define = gles.isAdreno;
    gles.hasAdrenoDepthTextureRestriction = gles.isAdreno && d.m_Level == 1 && !d.Has("GL_OES_depth_texture_cube_map");
    // The text matches the whole 3xx series, for example "Adreno (TM) 330". Levels from 4 up are
    // left out, and FillFormatUsage does not consult this flag for them either.
    gles.hasBrokenHalfFloatRenderTargets =
        Contains(renderer, "Adreno (TM) 3") && InRange(d.m_Level, 1, 3) && d.Has("GL_EXT_color_buffer_float");
    gles.stripsVertexExternalImage = gles.isNVIDIA;
    gles.bindsBufferOwnTarget = gles.isMali;
    gles.hasSecondVivanteFlag = gles.isVivante;
}

// Fills most of the feature fields, and statement order matters inside: a number of lines read
// fields set a few lines earlier. It expects shaderCaps to hold the level's starting flags and the
// vendor flags and workarounds to be set. Where a test uses Has instead of Ext, the extension
// counts even in a clamped run.
void DetectFeatures(const Detector& d, const ApiLayerGLES& api, GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = caps.gles;
    const int L = d.m_Level;
    const bool clamped = d.m_Clamped;
    const bool desktop = InRange(L, 5, 12);
    const char* renderer = caps.rendererString.c_str();

    caps.hasStereoscopic = desktop && d.Integer(GL_STEREO) == 1;
    gles.hasDebugLabel = d.Has("GL_EXT_debug_label");
    gles.hasDepthNonlinear = d.Ext("GL_NV_depth_nonlinear");
    gles.hasCoverageSample = d.Ext("GL_NV_coverage_sample");

    // Compute is core in OpenGL ES 3.1 and desktop 4.3, hence levels 3 to 4 and 10 to 12. Levels
    // in between need all three extensions, since compute shaders without images and storage
    // buffers would have nowhere to write.
    if (InRange(L, 10, 12) || InRange(L, 3, 4) ||
        (d.Ext("GL_ARB_compute_shader") && d.Ext("GL_ARB_shader_image_load_store") &&
         d.Ext("GL_ARB_shader_storage_buffer_object")))
        caps.shaderCaps |= kShaderCapsCompute;
    const bool compute = (caps.shaderCaps & kShaderCapsCompute) != 0;
    if (compute)
    {
        gles.maxStorageBufferBindings =
            d.ArrayLimit(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, "GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS",
                         kCachedStorageBufferBindingsGLES, kLeastStorageBufferBindings);
        gles.maxAtomicCounterBufferBindings =
            d.ArrayLimit(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, "GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS",
                         kCachedAtomicCounterBindingsGLES, kLeastAtomicCounterBufferBindings);
        // Random writes may go to buffers or images, so the smaller limit rules: 16 storage
        // bindings and 8 image units give 8. At 0 the flag is cleared too, because the level's
        // starting flags may already contain it.
        caps.maxRandomWrites = std::max(0, std::min(gles.maxStorageBufferBindings, int(d.Integer(GL_MAX_IMAGE_UNITS))));
        if (caps.maxRandomWrites > 0)
            caps.shaderCaps |= kShaderCapsRandomWrite;
        else
            caps.shaderCaps &= ~kShaderCapsRandomWrite;
    }

    gles.hasIndirectDraw = InRange(L, 7, 12) || InRange(L, 3, 4) || d.Ext("GL_ARB_draw_indirect");
    gles.hasDrawBaseVertex = desktop || d.Ext("GL_EXT_draw_elements_base_vertex") ||
                             d.Ext("GL_OES_draw_elements_base_vertex") || d.Ext("GL_ARB_draw_elements_base_vertex");

    gles.hasMultisampledRenderToTexture = HasMultisampledRenderToTextureGLES(api, clamped);
    // Renderbuffer multisampling is core from level 2 on, so the remaining branches deal with
    // level 1. A clamped level 1 run ends with false, as the render-to-texture test already
    // returns false when clamped.
    if (InRange(L, 2, 12))
        gles.hasMultisampledRenderbuffers = true;
    else if (gles.hasMultisampledRenderToTexture || clamped)
        gles.hasMultisampledRenderbuffers = gles.hasMultisampledRenderToTexture;
    else if (d.Ext("GL_ARB_framebuffer_object") || d.Ext("GL_APPLE_framebuffer_multisample"))
        gles.hasMultisampledRenderbuffers = true;
    else
        gles.hasMultisampledRenderbuffers = d.Ext("GL_NV_framebuffer_multisample") && d.Ext("GL_NV_framebuffer_blit");
    gles.maxSamples = 1;
    if (gles.hasMultisampledRenderbuffers || gles.hasMultisampledRenderToTexture)
    {
        // The IMG extension has its own token for the sample limit, so the query must follow
        // whichever extension is present.
        const GLint samples =
            d.Has("GL_IMG_multisampled_render_to_texture") ? d.Integer(GL_MAX_SAMPLES_IMG) : d.Integer(GL_MAX_SAMPLES);
        // A driver that reports no samples loses both multisampling flags and keeps maxSamples at
        // 1. The general caps below are copied from these flags, so they have to stay after this
        // correction.
        if (samples <= 0)
        {
            gles.hasMultisampledRenderbuffers = false;
            gles.hasMultisampledRenderToTexture = false;
        }
        else
            gles.maxSamples = samples;
    }
    caps.hasMultiSampleAutoResolve = gles.hasMultisampledRenderToTexture;
    caps.hasMultiSampleRT = gles.hasMultisampledRenderbuffers || gles.hasMultisampledRenderToTexture;

    gles.hasSRGBDecode = d.Ext("GL_EXT_texture_sRGB_decode");
    // Level 1 needs both extensions: sRGB for plain textures alone is not enough without the PVRTC
    // variants.
    caps.hasSRGBReadWrite = L != 1 || (d.Has("GL_EXT_sRGB") && d.Has("GL_EXT_pvrtc_sRGB"));
    caps.isDesktopGL = desktop;
    gles.isDesktop = desktop;
    gles.isDesktopCopy = desktop;
    caps.hasMipMaxLevel = L != 1 || d.Ext("GL_APPLE_texture_max_level");
    gles.hasTextureMaxLevel = caps.hasMipMaxLevel;
    // The conditional operator binds more loosely than ||, so this reads as (L != 1 || extension)
    // ? 2 : 1.
    caps.npot = L != 1 || d.Ext("GL_OES_texture_npot") ? 2 : 1;
    caps.npotRT = caps.npot;
    caps.hasMirrorOnce = InRange(L, 11, 12) || d.Ext("GL_ARB_texture_mirror_clamp_to_edge") ||
                         d.Ext("GL_EXT_texture_mirror_clamp") || d.Ext("GL_ATI_texture_mirror_once");
    gles.hasTextureStorage = HasTextureStorageGLES(api, caps, L, clamped);
    // Marks the case where storage comes from an extension on a level 1 context, as opposed to
    // core support.
    gles.hasTextureStorageES2 = L == 1 && gles.hasTextureStorage;
    caps.hasSparseTextures = d.Ext("GL_ARB_sparse_texture") || d.Ext("GL_EXT_sparse_texture") ? 1 : 0;
    gles.hasTextureBuffer = InRange(L, 10, 12) || (InRange(L, 3, 4) && d.Ext("GL_EXT_texture_buffer"));
    // Matches by prefix, so "Radeon HD 4870" counts as well. It vetoes swizzling even at levels
    // where that is core, and FillFormatUsage then withdraws the formats that rely on it.
    const bool oldRadeon =
        Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4");
    gles.hasTextureSwizzle = !oldRadeon && (InRange(L, 6, 12) || InRange(L, 2, 4) || d.Ext("GL_ARB_texture_swizzle") ||
                                            d.Ext("GL_EXT_texture_swizzle"));
    caps.has3DTextures = L != 1 || d.Has("GL_OES_texture_3D");
    // Comes purely from the level's starting flags; no extension test adds this bit.
    gles.hasTexture2DArray = (caps.shaderCaps & kShaderCaps2DArray) != 0;
    caps.hasRenderTo2DArray = caps.has3DTextures && gles.hasTexture2DArray;
    // From OpenGL ES 3.0 on a volume slice can be a colour attachment and a
    // depth attachment can be a sampled texture.
    caps.hasRenderTo3D = InRange(L, 2, 12);
    caps.hasSampleableRenderTextureDepth = InRange(L, 2, 12);
    if (InRange(L, 7, 12) || d.Ext("GL_ARB_texture_cube_map_array"))
        caps.shaderCaps |= kShaderCapsCubeArray;
    gles.hasDirectStateAccess = L == 12 || d.Ext("GL_EXT_direct_state_access") || d.Ext("GL_ARB_direct_state_access");
    caps.copyTextureSupport = InRange(L, 10, 12) || L == 4 || d.Ext("GL_ARB_copy_image") ||
                                      d.Ext("GL_OES_copy_image") || d.Ext("GL_EXT_copy_image")
                                  ? 31
                                  : 0;
    caps.hasHalfFloatFilter = L != 1 || d.Has("GL_OES_texture_half_float_linear") || d.Has("GL_ARB_texture_float");
    caps.hasFloatFilter = desktop || d.Has("GL_OES_texture_float_linear") || d.Has("GL_ARB_texture_float");
    // The command-line switch changes this one field; it does not turn an OpenGL ES level into a
    // desktop one.
    gles.hasDesktopContextRequested = desktop || HasCommandLineArgument("force-desktop-glcontext");
    gles.hasSamplerObjects = InRange(L, 6, 12) || InRange(L, 2, 4) || d.Ext("GL_ARB_sampler_objects");
    gles.hasInternalFormatQuery = InRange(L, 10, 12) || d.Ext("GL_ARB_internalformat_query2");

    // 1 means no anisotropic filtering. The max keeps that floor if the driver answers 0, and
    // hasAnisoFilter follows from the value instead of from the extension name.
    caps.maxAnisoLevel = 1;
    if (d.Ext("GL_EXT_texture_filter_anisotropic") || d.Ext("WEBKIT_EXT_texture_filter_anisotropic"))
        caps.maxAnisoLevel = std::max(1, int(d.Integer(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)));
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;

    gles.hasDepthTexture = L != 1 || d.Has("GL_OES_depth_texture") || d.Has("GL_GOOGLE_depth_texture") ||
                           d.Has("WEBGL_depth_texture") || d.Has("GL_WEBGL_depth_texture") ||
                           d.Has("GL_ARB_depth_texture");
    caps.hasRenderToDepthTexture = gles.hasDepthTexture;
    gles.hasPackedDepthStencil =
        InRange(L, 2, 12) || d.Has("GL_OES_packed_depth_stencil") || d.Has("GL_EXT_packed_depth_stencil");
    // A combined depth-stencil texture needs both abilities at once, and Adreno at level 1 without
    // cube map depth textures is excluded even if it lists the two extensions.
    gles.hasDepthStencilTexture =
        gles.hasDepthTexture && gles.hasPackedDepthStencil && !gles.hasAdrenoDepthTextureRestriction;
    caps.hasUsableDepthTextures = gles.hasDepthStencilTexture;
    gles.hasInvalidateFramebuffer = InRange(L, 10, 12) || InRange(L, 2, 4) || d.Ext("GL_ARB_invalidate_subdata") ||
                                    d.Ext("GL_EXT_discard_framebuffer");

    // Blitting and resolving are tracked separately because the Apple extension can resolve a
    // multisampled framebuffer without offering a general blit. The clamped case is taken before
    // the NV and ARB tests, so a clamped level 1 run has no blit and can resolve only through the
    // Apple extension.
    if (desktop)
    {
        gles.hasFramebufferBlit = true;
        gles.hasMultisampleResolve = true;
    }
    else if (InRange(L, 2, 4) || clamped)
    {
        gles.hasFramebufferBlit = InRange(L, 2, 4);
        gles.hasMultisampleResolve = gles.hasFramebufferBlit || d.Has("GL_APPLE_framebuffer_multisample");
    }
    else if (d.Has("GL_NV_framebuffer_blit") && d.Has("GL_NV_read_buffer"))
    {
        gles.hasFramebufferBlit = true;
        gles.hasMultisampleResolve = true;
    }
    else
    {
        gles.hasFramebufferBlit = d.Has("GL_ARB_framebuffer_blit");
        gles.hasMultisampleResolve = gles.hasFramebufferBlit || d.Has("GL_APPLE_framebuffer_multisample");
    }
    gles.hasScaledMultisampleBlit = d.Ext("GL_EXT_framebuffer_multisample_blit_scaled");
    const bool es2Compatibility = d.Has("GL_ARB_ES2_compatibility");
    // Without ES2 compatibility, desktop OpenGL treats a framebuffer as incomplete when a draw
    // buffer names an attachment that is absent, as in a depth-only pass. Intel and AMD take the
    // same path whatever they advertise.
    gles.noDrawBuffersOnDepthOnly = desktop && (!es2Compatibility || gles.isIntel || gles.isAMD);
    gles.hasDrawBuffers = HasDrawBuffersGLES(api, L);
    gles.hasDepth24 = L != 1 || d.Has("GL_OES_depth24");
    caps.isOpenGLES2 = L == 1;
    // Intel is refused on desktop levels here, yet hasClearDepthFloat below accepts it, so the two
    // flags are not interchangeable.
    gles.hasES2Compatibility =
        InRange(L, 1, 4) || ((InRange(L, 8, 12) || d.Ext("GL_ARB_ES2_compatibility")) && !gles.isIntel);
    gles.hasClearDepthFloat = InRange(L, 8, 12) || InRange(L, 1, 4) || d.Ext("GL_ARB_ES2_compatibility");
    // The && groups before the conditional: GL_DRAW_FRAMEBUFFER is chosen only when the renderer
    // is Vivante and can also resolve.
    gles.framebufferTarget = gles.hasMultisampleResolve && gles.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    gles.hasShadowSamplers = d.Has("GL_EXT_shadow_samplers");
    caps.hasNativeShadowCompare = gles.hasShadowSamplers;
    caps.hasNativeShadowCompareCopy = gles.hasShadowSamplers;
    gles.hasMapBuffer = desktop || d.Ext("GL_OES_mapbuffer") || d.Ext("GL_ARB_vertex_buffer_object");
    gles.hasMapBufferRange = InRange(L, 2, 12) || d.Ext("GL_EXT_map_buffer_range") || d.Ext("GL_ARB_map_buffer_range");
    gles.hasCopyBuffer = InRange(L, 2, 12) || d.Ext("GL_ARB_copy_buffer");
    gles.hasVertexArrayObject = InRange(L, 3, 12);
    gles.hasES3Compatibility = desktop && d.Has("GL_ARB_ES3_compatibility");
    gles.hasES31Compatibility = desktop && d.Has("GL_ARB_ES3_1_compatibility");
    gles.hasHighPrecisionFragment = true;
    if (L == 1)
    {
        // High precision in fragment shaders is optional in OpenGL ES 2.0, and a driver lacking it
        // reports zeros for range and precision. The zeros set here also cover a missing entry
        // point, which then counts as no support.
        GLint range[2] = {0, 0};
        GLint precision = 0;
        if (api.GL().GetShaderPrecisionFormat != nullptr)
            api.GL().GetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        gles.hasHighPrecisionFragment = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    caps.isOpenGLES = InRange(L, 1, 4);
    gles.hasShaderTextureLod = L != 1 || d.Has("GL_EXT_shader_texture_lod");
    gles.isES3OrLater = InRange(L, 2, 12);
    gles.isES3OrLaterCopy = gles.isES3OrLater;
    gles.hasMultiview = InRange(L, 2, 4) && d.Ext("GL_OVR_multiview");
    caps.hasMultiViewMultiSample = InRange(L, 2, 4) && d.Ext("GL_OVR_multiview_multisampled_render_to_texture");
    caps.hasMultiView = InRange(L, 4, 12) || caps.hasMultiViewMultiSample;
    // Multisampled array textures: core in OpenGL ES 3.2 and desktop 3.2,
    // an extension on OpenGL ES 3.1; resolving them on the fly needs the
    // multiview multisampled render-to-texture extension.
    caps.hasMultiSample2DArray =
        caps.hasMultiSampleRT && gles.hasTexture2DArray &&
        (desktop || L == 4 || (L == 3 && d.Ext("GL_OES_texture_storage_multisample_2d_array")));
    caps.hasMultiSampleAutoResolve2DArray = caps.hasMultiSample2DArray && caps.hasMultiViewMultiSample;
    caps.hasMemorylessMSAA = false;
    // Logic operations in the blend state exist only on desktop contexts.
    caps.hasBlendLogicOps = desktop;

    // At level 4 the extension names are consulted even in a clamped run; below that, clamping
    // hides them. Geometry, tessellation and advanced blending all go through this switch.
    const bool extensionPack = L == 4 || !clamped;
    if (desktop || (extensionPack && (d.Has("GL_ARB_geometry_shader4") || d.Has("GL_OES_geometry_shader") ||
                                      d.Has("GL_EXT_geometry_shader"))))
        caps.shaderCaps |= kShaderCapsGeometry;
    if (InRange(L, 7, 12) ||
        (extensionPack && (d.Has("GL_ARB_tessellation_shader") || d.Has("GL_OES_tessellation_shader") ||
                           d.Has("GL_EXT_tessellation_shader"))))
        caps.shaderCaps |= kShaderCapsTessellation;
    caps.hasTransformFeedbackSkinning = false;

    // Tested before instancing because instancing is granted only along with uniform buffers.
    gles.hasUniformBuffer = desktop || InRange(L, 2, 4) || d.Ext("GL_ARB_uniform_buffer_object");
    if (gles.hasUniformBuffer)
    {
        gles.maxUniformBlockSize = d.Integer(GL_MAX_UNIFORM_BLOCK_SIZE);
        gles.maxUniformBufferBindings = d.ArrayLimit(GL_MAX_UNIFORM_BUFFER_BINDINGS, "GL_MAX_UNIFORM_BUFFER_BINDINGS",
                                                     kCachedUniformBufferBindingsGLES, kLeastUniformBufferBindings);
    }
    // The starting flags may include instancing, so the bit is cleared and earned again. A level 1
    // context with an instancing extension but no uniform buffers ends up without it.
    caps.shaderCaps &= ~kShaderCapsInstancing;
    if (gles.hasUniformBuffer &&
        (InRange(L, 2, 12) || d.Ext("GL_NV_draw_instanced") || d.Ext("GL_EXT_draw_instanced") ||
         d.Ext("GL_ARB_draw_instanced") || d.Ext("ANGLE_instanced_arrays")))
        caps.shaderCaps |= kShaderCapsInstancing;
    caps.hasSeparateMRTBlend = InRange(L, 7, 12) || (desktop && d.Has("GL_ARB_draw_buffers_blend"));
    caps.hasBlendMinMax = L != 1 || d.Has("GL_EXT_blend_minmax");
    caps.hasBlendAdvanced =
        extensionPack && (d.Has("GL_KHR_blend_equation_advanced") || d.Has("GL_NV_blend_equation_advanced"));
    caps.hasBlendAdvancedCoherent =
        d.Ext("GL_KHR_blend_equation_advanced_coherent") || d.Ext("GL_NV_blend_equation_advanced_coherent");
    // Reads the vendor flags in caps, so it relies on DetectVendor having run.
    gles.hasDisjointTimerQuery = HasDisjointTimerQueryGLES(api, caps, clamped);
    caps.hasTimerQuery = InRange(L, 6, 12) || d.Ext("GL_ARB_timer_query") || d.Ext("GL_NV_timer_query") ||
                         (!clamped && gles.hasDisjointTimerQuery);
    gles.hasClipDistance = desktop || d.Ext("GL_EXT_clip_cull_distance");

    // Only desktop contexts have polygon modes, the seamless cube-map enable
    // and a LOD bias on textures.
    gles.hasPolygonMode = desktop;
    gles.hasSeamlessCubeMap = desktop;
    caps.hasMipLevelBias = desktop;

    caps.clearNeedsFullViewport = true;
    caps.hasRenderTargetMips = true;
    caps.hasHiddenSurfaceRemovalGPU = true;
    caps.honorsDiscardContents = true;
}

// Needs hasDrawBuffers and the 2D array bit, so it follows DetectFeatures. Limits used as array
// sizes pass through ArrayLimit, while texture sizes are stored just as the driver gives them.
// Transform feedback buffers are 0 at level 1, 1 at levels 2 to 6, and queried from level 7 on.
void ReadLimits(const Detector& d, GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = caps.gles;
    const int L = d.m_Level;
    caps.maxTexUnits = d.ArrayLimit(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, "GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS",
                                    kCachedTextureUnitsGLES, kLeastTextureUnits);
    caps.maxTextureSize = d.Integer(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = d.Integer(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = d.Integer(GL_MAX_RENDERBUFFER_SIZE);
    caps.maxTextureArraySlices =
        (caps.shaderCaps & kShaderCaps2DArray) != 0 ? int(d.Integer(GL_MAX_ARRAY_TEXTURE_LAYERS)) : 1;

    caps.maxMRTs = 1;
    // The attachment limit is not asked for when multiple draw buffers are unavailable, and 0 then
    // leaves maxMRTs at 1.
    const GLint attachments = gles.hasDrawBuffers ? d.Integer(GL_MAX_COLOR_ATTACHMENTS) : 0;
    if (attachments >= 1)
    {
        // With 6 attachments maxMRTs is 6 and the four-target flag is set but not the eight-target
        // one; with 16 it is capped at 8 and both are set.
        caps.maxMRTs = std::min(int(attachments), 8);
        if (attachments >= 4)
            caps.shaderCaps |= kShaderCapsMRT4;
        if (attachments >= 8)
            caps.shaderCaps |= kShaderCapsMRT8;
    }

    gles.maxVertexAttributes = d.ArrayLimit(GL_MAX_VERTEX_ATTRIBS, "GL_MAX_VERTEX_ATTRIBS", kCachedVertexAttributesGLES,
                                            kLeastVertexAttributes);
    // Four components per vector, within what an int holds.
    const int64_t components = L == 1 ? int64_t(d.Integer(GL_MAX_VERTEX_UNIFORM_VECTORS)) * 4
                                      : int64_t(d.Integer(GL_MAX_VERTEX_UNIFORM_COMPONENTS));
    // The multiplication is done in 64 bits, so 256 vectors give 1024 and an enormous answer
    // saturates at INT32_MAX instead of wrapping. Negative answers become 0.
    gles.maxVertexUniformComponents = int(std::clamp<int64_t>(components, 0, INT32_MAX));
    if (L == 1)
        gles.maxTransformFeedbackBuffers = 0;
    else if (InRange(L, 7, 12))
        gles.maxTransformFeedbackBuffers =
            d.ArrayLimit(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS, "GL_MAX_TRANSFORM_FEEDBACK_BUFFERS",
                         kCachedTransformFeedbackBindingsGLES, kLeastTransformFeedbackBuffers);
    else
        gles.maxTransformFeedbackBuffers = 1;
    gles.hasVertexTextures = d.Integer(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
}

// Lists the program types a level accepts, then folds them into a bit mask where type n sets bit
// n. Level 12 adds 6, 7 and 8, giving 64 + 128 + 256 = 0x1C0; level 4 adds 4, 3 and 2, giving
// 0x1C.
void FillProgramTypes(int level, GraphicsCapsGLES& gles)
{
    gles.programTypeCount = 0;
    // Appends without a bounds check. No level adds more than three entries, and programTypes has
    // to stay large enough if more are introduced.
    auto add = [&gles](int type) { gles.programTypes[gles.programTypeCount++] = type; };
    if (InRange(level, 5, 12))
    {
        add(6);
        if (level >= 8)
            add(7);
        if (level >= 10)
            add(8);
    }
    else if (level == 1)
        add(5);
    else if (InRange(level, 2, 4))
    {
        add(4);
        if (level >= 3)
            add(3);
        if (level == 4)
            add(2);
    }
    gles.shaderLanguageVersions = 0;
    for (int i = 0; i < gles.programTypeCount; ++i)
        gles.shaderLanguageVersions |= 1u << gles.programTypes[i];
}

// Builds the usage mask for each format number from the level, the extensions and the flags found
// earlier, so it must follow DetectFeatures. The conditions are worked out first and the table of
// set calls then combines them. For example, format 45 at level 3 with no float colour buffer
// extension can be sampled but not rendered to, and has no random write as that needs desktop
// compute; at level 10 it gets all three.
void FillFormatUsage(const Detector& d, GraphicsCaps& caps)
{
    const GraphicsCapsGLES& gles = caps.gles;
    const int L = d.m_Level;
    const bool clamped = d.m_Clamped;
    // The has lambda below ignores clamping, so an extension that a clamped run must not use has
    // to be joined with X explicitly.
    const bool X = !clamped;
    const bool R = L != 1;
    const bool D = InRange(L, 5, 12);
    const bool C = (caps.shaderCaps & kShaderCapsCompute) != 0;
    const bool CD = C && D;
    const bool late = InRange(L, 4, 12);
    const bool es3 = InRange(L, 2, 4);
    const bool swizzle = gles.hasTextureSwizzle;
    auto has = [&d](const char* name) { return d.Has(name); };

    const bool rg = R || has("GL_EXT_texture_rg");
    const bool renderSnorm = has("GL_EXT_render_snorm");
    const bool norm16 = has("GL_EXT_texture_norm16");
    const bool norm16Textures = es3 ? norm16 : true;
    const bool colorBufferFloat = has("GL_EXT_color_buffer_float");
    const bool colorBufferHalf = has("GL_EXT_color_buffer_half_float");
    const bool halfTextures = R || (X && has("GL_OES_texture_half_float"));
    const bool floatTextures = R || (X && has("GL_OES_texture_float"));
    const bool applePackedFloat = has("GL_APPLE_texture_packed_float");
    const bool appleColorPackedFloat = has("GL_APPLE_color_buffer_packed_float");
    const bool packedTextures = R || (X && (applePackedFloat || has("GL_NV_packed_float")));

    // The order of the branches decides the result, and each one assigns the variable. Levels 4 to
    // 12 need no extension, and a clamped run at a lower level gets nothing. The full float
    // extension is examined before the half-float one, so the Adreno 3xx workaround holds even
    // when the half-float extension is listed too. The last branch is reached at level 1, which
    // also needs the two texture extensions.
    bool halfRenderable;
    if (late)
        halfRenderable = true;
    else if (clamped)
        halfRenderable = false;
    else if (colorBufferFloat)
        halfRenderable = !gles.hasBrokenHalfFloatRenderTargets;
    else if (InRange(L, 2, 3))
        halfRenderable = colorBufferHalf;
    else
        halfRenderable = colorBufferHalf && has("GL_EXT_texture_rg") && has("GL_OES_texture_half_float");
    const bool halfColorBuffers = late || (X && (colorBufferFloat || colorBufferHalf));
    const bool floatColorBuffers = late || (X && colorBufferFloat);
    const bool floatColorBuffers4 = late || (X && (has("WEBGL_color_buffer_float") || colorBufferFloat));
    const bool packedColorBuffers = X && (es3 || applePackedFloat) && appleColorPackedFloat;
    // On OpenGL ES 3.x either colour buffer extension is enough, because packed float textures are
    // already core there; level 1 needs the texture and the colour buffer half, or the NV
    // extension that brings both.
    bool packedRenderable = late;
    if (!packedRenderable && X)
        packedRenderable = es3 ? colorBufferFloat || appleColorPackedFloat
                               : (applePackedFloat && appleColorPackedFloat) || has("GL_NV_packed_float");

    const bool dxtSRGB = D || (X && (has("GL_EXT_sRGB") || has("GL_NV_sRGB_formats") || gles.isIntel ||
                                     has("WEBGL_compressed_texture_s3tc_srgb")));
    const bool dxt = D || (X && (has("GL_EXT_texture_compression_s3tc") || has("WEBGL_compressed_texture_s3tc") ||
                                 has("WEBKIT_WEBGL_compressed_texture_s3tc")));
    const bool rgtc = D || (X && (has("GL_ARB_texture_compression_rgtc") || has("GL_EXT_texture_compression_rgtc")));
    const bool bptc = InRange(L, 9, 12) || (X && has("GL_ARB_texture_compression_bptc"));
    const bool pvrtcSRGB = X && has("GL_EXT_pvrtc_sRGB");
    const bool pvrtc = X && (has("GL_IMG_texture_compression_pvrtc") || has("WEBGL_compressed_texture_pvrtc"));
    const bool atc = X && (has("GL_AMD_compressed_ATC_texture") || has("GL_ATI_texture_compression_atitc") ||
                           has("WEBGL_compressed_texture_atc"));
    // The AMD exclusion comes first and overrides both the core levels and the extensions.
    const bool etc2 = !gles.isAMD && (InRange(L, 10, 12) || es3 ||
                                      (X && (has("GL_ARB_ES3_compatibility") || has("WEBGL_compressed_texture_es3"))));
    // ETC2 decoders also read ETC1 data, so ETC2 support implies this one.
    const bool etc1 =
        etc2 || (X && (has("GL_OES_compressed_ETC1_RGB8_texture") || has("WEBGL_compressed_texture_etc1")));
    // Clamping hides the extension below level 4 and on desktop levels, while level 4 still looks
    // it up.
    const bool astc =
        (X || L == 4) && (has("GL_KHR_texture_compression_astc_ldr") || has("WEBGL_compressed_texture_astc_ldr"));
    // Texture swizzling is accepted in place of a BGRA format, since it can exchange the red and
    // blue channels when sampling.
    const bool bgra = D || swizzle || has("GL_APPLE_texture_format_BGRA8888") ||
                      has("GL_EXT_texture_format_BGRA8888") || has("GL_IMG_texture_format_BGRA8888");

    constexpr uint32_t S = kFormatUsageSample;
    constexpr uint32_t W = kFormatUsageRandomWrite;
    constexpr uint32_t T = kFormatUsageRender;
    constexpr uint32_t ST = S | T;
    uint32_t* usage = caps.formatUsage;
    // Formats that no set call names, such as 0, 58 and 75, keep this 0 and so count as
    // unsupported. It also removes results from an earlier initialisation.
    for (int format = 0; format < kGraphicsFormatCount; ++format)
        usage[format] = 0;
    // Overwrites the mask instead of adding to it, so a format must appear in a single call with
    // its complete condition. Numbers are used as indices unchecked and must stay below
    // kGraphicsFormatCount.
    auto set = [usage](std::initializer_list<int> formats, uint32_t mask)
    {
        for (int format : formats)
            usage[format] = mask;
    };

    set({1}, Bit(has("GL_EXT_texture_sRGB_R8"), S));
    set({2}, Bit(has("GL_EXT_texture_sRGB_RG8"), S));
    set({3, 4}, Bit(R || has("GL_EXT_sRGB"), ST));
    set({5, 6}, Bit(rg, ST) | Bit(CD, W));
    set({7}, ST);
    set({8}, ST | Bit(C, W));
    set({9, 10}, Bit(D || renderSnorm, T) | Bit(R, S) | Bit(CD, W));
    set({11}, Bit(D, T) | Bit(R, S));
    set({12}, Bit(D || renderSnorm, T) | Bit(R, S) | Bit(C, W));
    set({13, 14, 17, 18, 29, 30, 33, 34, 38, 42}, Bit(R, ST) | Bit(CD, W));
    set({15, 19, 31, 35, 39, 43}, Bit(R, ST));
    set({16, 20, 32, 36, 37, 40, 41, 44}, Bit(R, ST) | Bit(C, W));
    set({21, 22, 24}, Bit(D || norm16, T) | Bit(norm16Textures, S) | Bit(CD, W));
    set({23, 27}, Bit(D, T) | Bit(norm16Textures, S));
    set({25, 26, 28}, Bit(D || renderSnorm, T) | Bit(norm16Textures, S) | Bit(CD, W));
    set({45, 46}, Bit(rg && halfTextures, S) | Bit(halfRenderable, T) | Bit(CD, W));
    set({47}, Bit(halfTextures, S) | Bit(D, T));
    set({48}, Bit(halfTextures, S) | Bit(halfColorBuffers, T) | Bit(C, W));
    set({49}, Bit(rg && floatTextures, S) | Bit(floatColorBuffers, T) | Bit(C, W));
    set({50}, Bit(rg && floatTextures, S) | Bit(floatColorBuffers, T) | Bit(CD, W));
    set({51}, Bit(floatTextures, S) | Bit(D, T));
    set({52}, Bit(floatTextures, S) | Bit(floatColorBuffers4, T) | Bit(C, W));
    set({53, 54, 55}, ST);
    set({56, 57}, Bit(R || has("GL_EXT_texture_type_2_10_10_10_REV"), ST) | Bit(CD, W));
    set({59}, Bit(packedTextures, S) | Bit(packedColorBuffers, T));
    set({60}, Bit(packedTextures, S) | Bit(packedRenderable, T) | Bit(CD, W));
    set({61}, Bit(L == 1 || (rg && swizzle), S));
    set({62}, Bit(swizzle && norm16Textures, S));
    set({63, 65}, Bit(swizzle, S));
    set({64, 66}, Bit(bgra, S));
    set({67, 68, 69, 70, 71, 72, 73, 74, 76, 77}, Bit(R, S));
    set({83}, ST);
    set({84}, Bit(gles.hasDepth24, ST));
    set({85}, Bit(gles.hasPackedDepthStencil, ST));
    set({86, 87, 88}, Bit(R, ST));
    set({89, 91, 93}, Bit(dxtSRGB, S));
    set({90, 92, 94}, Bit(dxt, S));
    set({95, 96, 97, 98}, Bit(rgtc, S));
    set({99, 100, 101, 102}, Bit(bptc, S));
    set({103, 105, 107, 109}, Bit(pvrtcSRGB, S));
    set({104, 106, 108, 110}, Bit(pvrtc, S));
    set({111, 112}, Bit(atc, S));
    set({113}, Bit(etc1, S));
    set({114, 115, 116, 117, 118, 119, 120, 121, 122, 123}, Bit(etc2, S));
    set({124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135}, Bit(astc, S));
    set({137, 138}, T);
    set({139}, Bit(gles.hasDepthTexture, T));
    set({140}, Bit(gles.hasShadowSamplers, T));
}

void PrintSummary(const ApiLayerGLES& api, const GraphicsCaps& caps)
{
    PrintfConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintfConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintfConsole("Version:  %s\n", caps.driverVersionString.c_str());
    PrintfConsole("GLES:     %d\n", caps.gles.versionFromString);
    const core::string extensions = api.GetExtensionsString();
    if (extensions.empty())
        PrintfConsole("glGetString(GL_EXTENSIONS) - failure\n");
    else
        PrintfConsole("%s\n", extensions.c_str());
}
} // namespace

// Never fails: a level outside 0 to 12 gets entry 0, whose version and flags are all zero. The
// reference is to static data and stays valid for the whole run.
const ContextLevelInfoGLES& GetContextLevelInfoGLES(int level)
{
    return kLevels[level >= 0 && level <= 12 ? level : 0];
}

// Returns null until InitGraphicsCapsGLES has finished. The acquire load pairs with its release
// store, so a thread that sees the pointer also sees the completed section.
const GraphicsCapsGLES* GetGraphicsCapsGLES()
{
    return s_PublishedSection.load(std::memory_order_acquire);
}

bool HasMultisampledRenderToTextureGLES(const ApiLayerGLES& api, bool clamped)
{
    return !clamped && (api.QueryExtension("GL_EXT_multisampled_render_to_texture") ||
                        api.QueryExtension("GL_IMG_multisampled_render_to_texture"));
}

// Core in desktop 4.2 and OpenGL ES 3.0, hence the two ranges, which hold even when clamped. The
// caller must have filled versionFromString first.
bool HasTextureStorageGLES(const ApiLayerGLES& api, const GraphicsCaps& caps, int level, bool clamped)
{
    if (InRange(level, 9, 12) || InRange(level, 2, 4))
        return true;
    if (clamped)
        return false;
    if (api.QueryExtension("GL_ARB_texture_storage"))
        return true;
    if (!api.QueryExtension("GL_EXT_texture_storage"))
        return false;
    if (level != 1)
        return true;
    // A level 1 context with the EXT extension needs one thing more: the max level extension, or a
    // driver whose version string is newer than 2. A string starting "OpenGL ES 3.0" gives 3 and
    // passes, even though the context runs at level 1.
    return api.QueryExtension("GL_APPLE_texture_max_level") || caps.gles.versionFromString > 2;
}

// Takes no clamping argument, so a clamped level 1 run can still report draw buffers. The two NV
// extensions count only as a pair: one selects the draw buffers and the other supplies the extra
// colour attachments.
bool HasDrawBuffersGLES(const ApiLayerGLES& api, int level)
{
    if (InRange(level, 2, 12))
        return true;
    return api.QueryExtension("WEBGL_draw_buffers") ||
           (api.QueryExtension("GL_NV_draw_buffers") && api.QueryExtension("GL_NV_fbo_color_attachments"));
}

// NVIDIA, Tegra and Adreno are refused even when they list the extension, which means the vendor
// flags must be set before the call.
bool HasDisjointTimerQueryGLES(const ApiLayerGLES& api, const GraphicsCaps& caps, bool clamped)
{
    if (caps.gles.isNVIDIA || caps.gles.isTegra || caps.gles.isAdreno || clamped)
        return false;
    return api.QueryExtension("GL_EXT_disjoint_timer_query");
}

// The level is both input and output: a request goes in and the level actually used comes back,
// never higher than a valid request. A value outside 1 to 12 is treated as 2. Asking for 12 on a
// 4.1 driver returns 8, and asking for 4 on OpenGL ES 3.0 returns 2. The context must be current,
// since the driver is queried throughout.
void InitGraphicsCapsGLES(const ApiLayerGLES& api, GraphicsCaps& caps, int& level)
{
    GraphicsCapsGLES& gles = caps.gles;
    const int requested = level >= 1 && level <= 12 ? level : 2;
    int major = 2;
    int minor = 0;
    int used = requested;
    // The integer version queries do not exist in OpenGL ES 2.0, so a level 1 request skips them
    // and keeps 2.0 as its version.
    if (requested != 1)
    {
        major = api.GetInteger(GL_MAJOR_VERSION);
        minor = api.GetInteger(GL_MINOR_VERSION);
        used = std::min(requested, DetectedLevel(requested, major, minor));
    }
    level = used;
    gles.level = used;
    gles.majorVersion = major;
    gles.minorVersion = minor;
    const bool clamped = HasCommandLineArgument("force-clamped");
    gles.forceClamped = clamped;
    // An assignment, not an OR, so bits from an earlier run are dropped. It has to precede
    // DetectFeatures and ReadLimits, which change single bits.
    caps.shaderCaps = GetContextLevelInfoGLES(used).featureFlags;

    ReadDriverStrings(api, caps);
    DetectVendor(caps, gles);
    const Detector detector(api, used, clamped);
    ApplyWorkarounds(detector, caps, gles);
    DetectFeatures(detector, api, caps);
    ReadLimits(detector, caps);
    FillProgramTypes(used, gles);
    for (int format = 0; format < kVertexFormatCount; ++format)
        caps.vertexFormatDimensions[format] = 15;
    // Half-float vertices are core from level 2; at level 1 they need the extension, which a
    // clamped run ignores. Without them entry 1 is cleared to 0.
    if (!(InRange(used, 2, 12) || detector.Ext("GL_OES_vertex_half_float")))
        caps.vertexFormatDimensions[1] = 0;

    if (caps.isOpenGLES)
    {
        // Describes the framebuffer bound at this moment, so the default one has to be bound for
        // the answer to fit the field. Sizes of 5, 6 and 5 bits give 4; 8, 8 and 8 give 0.
        const bool rgb565 =
            api.GetInteger(GL_RED_BITS) == 5 && api.GetInteger(GL_GREEN_BITS) == 6 && api.GetInteger(GL_BLUE_BITS) == 5;
        gles.defaultFramebufferFlag = rgb565 ? 4 : 0;
    }
    else
        gles.defaultFramebufferFlag = 0;
    // A separate copy target leaves the array buffer binding undisturbed; without copy buffer
    // support the array target has to serve.
    gles.bufferCopyMode = gles.hasCopyBuffer ? kBufferCopyWrite : kBufferArray;

    FillFormatUsage(detector, caps);
    PrintSummary(api, caps);
    // Must remain the last step: readers that find the pointer assume a complete section, and the
    // release ordering covers just the writes made before it.
    s_PublishedSection.store(&caps.gles, std::memory_order_release);
}
