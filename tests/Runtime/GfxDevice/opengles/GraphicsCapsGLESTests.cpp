/*
 * Checks what ApiLayerGLES::Init detects about an OpenGL driver and writes into the global
 * GraphicsCaps. MesaCapsTest runs on a real Mesa context and takes many expected values from the
 * driver's own answers. FedCapsTest runs on a fake driver whose version, strings, integers and
 * extensions the test writes first. Both fixtures go through a Detect call that keeps the console
 * output in m_Text and returns the level in use. The capabilities are global, so they are reset
 * between detections, and a test must detect before it reads them.
 */
#include "Platform/UIKit/SystemInfo.h"
#include "Runtime/GfxDevice/FormatLists.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <algorithm>
#include <functional>

namespace glestest
{
namespace
{
// Copies just the first programTypeCount entries of the fixed array, so one comparison checks the
// count, the values and their order.
std::vector<int> ProgramTypes(const GraphicsCapsGLES& gles)
{
    return std::vector<int>(gles.programTypes, gles.programTypes + gles.programTypeCount);
}

// Reads the global capabilities at the time of the call, so the answer belongs to the latest
// detection. The number is used directly as an index into the table.
uint32_t Usage(int format)
{
    return GetGraphicsCaps().formatUsage[format];
}

// The three uses are bits joined with OR. Tests compare whole masks, so a use that is wrongly
// added fails as well as one that is missing.
constexpr uint32_t S = kFormatUsageSample;
constexpr uint32_t W = kFormatUsageRandomWrite;
constexpr uint32_t T = kFormatUsageRender;

// The layer's capabilities on Mesa, detected with the console captured.
class MesaCapsTest : public GLTest
{
protected:
    // The reset drops what an earlier test in the same process may have left in the global
    // capabilities.
    void SetUp() override
    {
        GLTest::SetUp();
        ResetGlobalCaps();
    }
    // Runs in the reverse order of SetUp: the layer is reset and destroyed before the base class
    // tears down. A test that stopped before its first Detect has no layer, hence the check.
    void TearDown() override
    {
        if (m_Layer)
            m_Layer->Reset(nullptr);
        m_Layer.reset();
        ResetGlobalCaps();
        GLTest::TearDown();
    }
    // Returns the level that Init settled on, which may be lower than the one asked for. The
    // capture exists just around Init, so m_Text holds the detection's output and nothing printed
    // later. The text must be copied before the capture is destroyed.
    int Detect(int level)
    {
        m_Layer = std::make_unique<ApiLayerGLES>();
        m_Console = std::make_unique<LogCapture>();
        const int used = m_Layer->Init(level);
        m_Text = m_Console->Text();
        m_Console.reset();
        return used;
    }
    // Asks the layer, not the driver, and so needs a Detect first: m_Layer is null until then.
    bool Reports(const char* extension) const { return m_Layer->QueryExtension(extension); }

    std::unique_ptr<ApiLayerGLES> m_Layer;
    // Holds a capture only while Detect runs and is null again when it returns.
    std::unique_ptr<LogCapture> m_Console;
    std::string m_Text;
};

// What the start-up derives from them: Mesa's OpenGL ES 3 contexts keep the
// deferred bit of their level, render depth textures and four targets, so
// both deferred paths are offered.
TEST_F(MesaCapsTest, OpenGLES3LevelsOfferBothDeferredPaths)
{
    for (int level : {2, 3})
    {
        SCOPED_TRACE(level);
        // Both levels run inside one test body, so SetUp does not clear the first level's values
        // before the second detection.
        ResetGlobalCaps();
        ASSERT_EQ(Detect(level), level);
        GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_NE(caps.shaderCaps & kShaderCapsDeferred, 0u);
        // This and the four targets below are what the deferred paths rest on. Without them the
        // expectations that follow would say nothing about the memory limit, so the test stops.
        ASSERT_TRUE(caps.supportsRenderTextureFormat[kRTFormatDepth]);
        ASSERT_GE(caps.maxMRTs, 4);
        caps.InitializeDerivedCaps(1024);
        EXPECT_TRUE(caps.hasDeferredLighting);
        EXPECT_TRUE(caps.hasDeferredShading);
        // Derives again on the same capabilities with 256 instead of 1024. The flags are true from
        // the first call, so the second must clear them and not merely leave them unset.
        caps.InitializeDerivedCaps(256);
        EXPECT_FALSE(caps.hasDeferredLighting) << "too little memory";
        EXPECT_FALSE(caps.hasDeferredShading);
        // The next round's Detect replaces this layer, so it is reset while it still exists.
        m_Layer->Reset(nullptr);
    }
}

TEST_F(MesaCapsTest, Level2AsMesaReportsIt)
{
    ASSERT_EQ(Detect(2), 2);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = caps.gles;
    EXPECT_EQ(gles.level, 2);
    // Compares addresses: the accessor must point into the global capabilities, not at a copy that
    // could go stale.
    EXPECT_EQ(GetGraphicsCapsGLES(), &gles);
    // MesaInteger asks the driver directly, so the expected value does not pass through the code
    // under test.
    EXPECT_EQ(gles.majorVersion, MesaInteger(GL_MAJOR_VERSION));
    EXPECT_EQ(gles.minorVersion, MesaInteger(GL_MINOR_VERSION));

    // The version text "OpenGL ES <major.minor> <driver version>".
    const std::string version = reinterpret_cast<const char*>(Mesa().GetString(GL_VERSION));
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix. The cuts below count on its ten characters.
    ASSERT_EQ(version.rfind("OpenGL ES ", 0), 0u) << version;
    // Takes the characters from position 10 up to the next space: "OpenGL ES 3.2 Mesa" gives
    // "3.2", of which atoi reads 3 and stops at the point.
    const std::string number = version.substr(10, version.find(' ', 10) - 10);
    EXPECT_EQ(gles.versionFromString, std::atoi(number.c_str()));
    EXPECT_EQ(gles.versionFromString, 3);
    EXPECT_EQ(std::string(caps.driverVersionString.c_str()), version);
    EXPECT_EQ(std::string(caps.fixedVersionString.c_str()), version);
    // The detail begins after the ten characters of the prefix, the number and one space. With
    // "3.2" that is 10 + 3 + 1 = 14.
    EXPECT_EQ(std::string(caps.driverVersionDetail.c_str()), version.substr(11 + number.size()));
    EXPECT_EQ(std::string(caps.rendererString.c_str()), reinterpret_cast<const char*>(Mesa().GetString(GL_RENDERER)));
    EXPECT_EQ(std::string(caps.vendorString.c_str()), reinterpret_cast<const char*>(Mesa().GetString(GL_VENDOR)));

    EXPECT_EQ(ProgramTypes(gles), std::vector<int>({4}));
    // A mask where the list above holds numbers: the one program type, 4, appears here as bit 4.
    EXPECT_EQ(gles.shaderLanguageVersions, 1u << 4);

    // Some limits are the driver's answer cut to a ceiling: 32 units here, 15 attributes and 64
    // uniform bindings below. The limits without std::min are passed on as the driver gives them.
    EXPECT_EQ(caps.maxTexUnits, std::min(MesaInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32));
    EXPECT_EQ(caps.maxTextureSize, MesaInteger(GL_MAX_TEXTURE_SIZE));
    EXPECT_EQ(caps.maxCubeMapSize, MesaInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE));
    EXPECT_EQ(caps.maxRenderTextureSize, MesaInteger(GL_MAX_RENDERBUFFER_SIZE));
    EXPECT_EQ(caps.maxTextureArraySlices, MesaInteger(GL_MAX_ARRAY_TEXTURE_LAYERS));
    EXPECT_EQ(gles.maxVertexAttributes, std::min(MesaInteger(GL_MAX_VERTEX_ATTRIBS), 15));
    EXPECT_EQ(gles.maxUniformBufferBindings, std::min(MesaInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64));
    EXPECT_EQ(gles.maxUniformBlockSize, MesaInteger(GL_MAX_UNIFORM_BLOCK_SIZE));
    EXPECT_EQ(gles.maxVertexUniformComponents, MesaInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS));
    // Fixed by the level here, not asked of Mesa: level 1 expects 0 and the desktop level 12
    // expects 4.
    EXPECT_EQ(gles.maxTransformFeedbackBuffers, 1);
    EXPECT_EQ(gles.maxStorageBufferBindings, 0) << "no compute at level 2";
    EXPECT_EQ(gles.maxSamples, MesaInteger(GL_MAX_SAMPLES));
    EXPECT_EQ(gles.hasVertexTextures, MesaInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0);
    ASSERT_TRUE(Reports("GL_EXT_texture_filter_anisotropic"));
    EXPECT_EQ(caps.maxAnisoLevel, MesaInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT));
    EXPECT_TRUE(caps.hasAnisoFilter);
    const GLint attachments = MesaInteger(GL_MAX_COLOR_ATTACHMENTS);
    EXPECT_EQ(caps.maxMRTs, std::min(attachments, 8));
    // At level 2 the flag for four targets is set whatever the count. The flag for eight, in the
    // next line, does depend on it.
    EXPECT_NE(caps.shaderCaps & kShaderCapsMRT4, 0u);
    EXPECT_EQ((caps.shaderCaps & kShaderCapsMRT8) != 0, attachments >= 8);

    // llvmpipe names no vendor; only the forced PowerVR flag is set.
    EXPECT_TRUE(gles.isPowerVR);
    EXPECT_TRUE(gles.clearsDiscardedAttachments);
    for (bool flag : {gles.isVideoCore, gles.isMali, gles.isAdreno, gles.isTegra, gles.isIntel, gles.isNVIDIA,
                      gles.isAMD, gles.isVivante})
        EXPECT_FALSE(flag);

    // Features where Mesa's extensions decide.
    EXPECT_EQ(gles.hasDebugLabel, Reports("GL_EXT_debug_label"));
    EXPECT_EQ(caps.hasBlendAdvanced, Reports("GL_KHR_blend_equation_advanced"));
    EXPECT_EQ(caps.hasBlendAdvancedCoherent, Reports("GL_KHR_blend_equation_advanced_coherent"));
    EXPECT_EQ(gles.hasSRGBDecode, Reports("GL_EXT_texture_sRGB_decode"));
    EXPECT_EQ(gles.hasClipDistance, Reports("GL_EXT_clip_cull_distance"));
    EXPECT_EQ(gles.hasDrawBaseVertex,
              Reports("GL_EXT_draw_elements_base_vertex") || Reports("GL_OES_draw_elements_base_vertex"));
    // Copying is all or nothing: either extension turns on the five low bits together (31), and
    // without both the mask is 0.
    EXPECT_EQ(caps.copyTextureSupport, Reports("GL_OES_copy_image") || Reports("GL_EXT_copy_image") ? 31u : 0u);
    EXPECT_EQ((caps.shaderCaps & kShaderCapsGeometry) != 0,
              Reports("GL_OES_geometry_shader") || Reports("GL_EXT_geometry_shader"));
    // Compared with the whole constant rather than with zero, so a mask with just some of the
    // tessellation bits set does not count as support.
    EXPECT_EQ((caps.shaderCaps & kShaderCapsTessellation) == kShaderCapsTessellation,
              Reports("GL_OES_tessellation_shader") || Reports("GL_EXT_tessellation_shader"));
    EXPECT_EQ(gles.hasDisjointTimerQuery, Reports("GL_EXT_disjoint_timer_query"));
    // Compared with the detected flag, not with the extension, because detection can switch that
    // flag off for a driver that reports the extension.
    EXPECT_EQ(caps.hasTimerQuery, gles.hasDisjointTimerQuery);
    EXPECT_EQ(caps.hasMirrorOnce, Reports("GL_EXT_texture_mirror_clamp"));
    // What Mesa lacks.
    for (const char* absent :
         {"GL_EXT_multisampled_render_to_texture", "GL_EXT_framebuffer_multisample_blit_scaled",
          "GL_EXT_shadow_samplers", "GL_IMG_texture_compression_pvrtc", "GL_OVR_multiview", "GL_ARB_sparse_texture"})
        ASSERT_FALSE(Reports(absent)) << absent;
    // These expectations hold because of the loop above, which stops the test if Mesa reports one
    // of the extensions.
    EXPECT_FALSE(gles.hasMultisampledRenderToTexture);
    EXPECT_FALSE(gles.hasScaledMultisampleBlit);
    EXPECT_FALSE(gles.hasShadowSamplers);
    EXPECT_FALSE(caps.hasNativeShadowCompare);
    EXPECT_FALSE(gles.hasMultiview);
    EXPECT_FALSE(caps.hasMultiView);
    EXPECT_FALSE(caps.hasMotionVectors) << "only the Metal device renders motion vectors";
    EXPECT_EQ(caps.hasSparseTextures, 0);
    // Level 2's own features.
    EXPECT_TRUE(gles.hasMultisampledRenderbuffers);
    EXPECT_TRUE(caps.hasMultiSampleRT);
    EXPECT_TRUE(gles.hasFramebufferBlit);
    EXPECT_TRUE(gles.hasSamplerObjects);
    EXPECT_TRUE(gles.hasUniformBuffer);
    EXPECT_TRUE(gles.hasCopyBuffer);
    // OpenGL ES 3.0 has vertex array objects in its core, yet the flag is off at level 2.
    // FeatureRowsByLevel expects it on at level 3.
    EXPECT_FALSE(gles.hasVertexArrayObject);
    EXPECT_FALSE(gles.hasPolygonMode);
    EXPECT_FALSE(caps.isDesktopGL);
    EXPECT_TRUE(caps.isOpenGLES);
    EXPECT_FALSE(caps.isOpenGLES2);
    EXPECT_EQ(gles.bufferCopyMode, 2);
    EXPECT_EQ(gles.defaultFramebufferFlag, 0);
    EXPECT_EQ(gles.framebufferTarget, GLenum(GL_FRAMEBUFFER));
    EXPECT_TRUE(caps.usesOpenGLTextureCoords);
    EXPECT_EQ(caps.defaultVertexChannels, 134u);
    EXPECT_EQ(caps.activeTier, 0);
    const int memory = systeminfo::GetPhysicalMemoryMB();
    // Finds the smallest power of two that is not below the physical memory, and a quarter of it
    // counts as video memory. 6000 MB rounds up to 8192 and gives 2048, while exactly 8192 stays
    // as it is. The 64-bit type keeps the doubling from overflowing.
    uint64_t power = 1;
    while (power < uint64_t(memory))
        power <<= 1;
    EXPECT_EQ(caps.videoMemoryMB, float(power) / 4.0f);

    // Formats.
    EXPECT_EQ(Usage(8), S | T);
    EXPECT_EQ(Usage(48), S | T);
    // An extension can add a use or decide about the format as a whole: without its extension
    // format 45 can still be sampled, while format 21 in the next line has no use at all.
    EXPECT_EQ(Usage(45), Reports("GL_EXT_color_buffer_float") ? S | T : S);
    EXPECT_EQ(Usage(21), Reports("GL_EXT_texture_norm16") ? S | T : 0u);
    EXPECT_EQ(Usage(9), Reports("GL_EXT_render_snorm") ? S | T : S);
    EXPECT_EQ(Usage(90), Reports("GL_EXT_texture_compression_s3tc") ? S : 0u);
    EXPECT_EQ(Usage(95), Reports("GL_EXT_texture_compression_rgtc") ? S : 0u);
    EXPECT_EQ(Usage(99), 0u) << "BPTC needs level 9 or GL_ARB_texture_compression_bptc";
    EXPECT_EQ(Usage(113), S);
    EXPECT_EQ(Usage(115), S);
    EXPECT_EQ(Usage(124), Reports("GL_KHR_texture_compression_astc_ldr") ? S : 0u);
    EXPECT_EQ(Usage(104), 0u);
    EXPECT_EQ(Usage(111), 0u);
    // Can be rendered to but not sampled, which is why the whole mask is compared and not just one
    // bit.
    EXPECT_EQ(Usage(139), T);
    EXPECT_EQ(Usage(140), 0u);
    // The support arrays have their own numbering. The fixed lists translate an index to a
    // graphics format, and the flag must agree with the sample bit of that format.
    for (int i = 0; i < kTextureFormatCount; ++i)
        EXPECT_EQ(caps.supportsTextureFormat[i], (Usage(kTextureFormatGraphicsFormats[i]) & S) != 0) << i;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
    {
        // The same translation for render textures, with the render bit behind one array and the
        // random-write bit behind the other.
        EXPECT_EQ(caps.supportsRenderTextureFormat[i], (Usage(kRenderTextureFormatGraphicsFormats[i]) & T) != 0) << i;
        EXPECT_EQ(caps.supportsRandomWriteRenderTextureFormat[i],
                  (Usage(kRenderTextureFormatGraphicsFormats[i]) & W) != 0)
            << i;
    }

    // The console: the four lines, then the extension list.
    const std::string expectedLog = std::string("Renderer: ") + caps.rendererString.c_str() + "\n" +
                                    "Vendor:   " + caps.vendorString.c_str() + "\n" + "Version:  " + version + "\n" +
                                    "GLES:     3\n" + m_Layer->GetExtensionsString().c_str() + "\n";
    // The text must match from start to end, so one further line printed during Init fails the
    // test too.
    EXPECT_EQ(m_Text, expectedLog);
    EXPECT_TRUE(CheckErrorGLES("caps", __FILE__, __LINE__)) << "detection asks Mesa nothing it does not know";
}

TEST_F(MesaCapsTest, Level1ReadsTheExtensionString)
{
    ASSERT_EQ(Detect(1), 1);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = caps.gles;
    // Fixed numbers here, where the level 2 test compares with what the driver answers.
    EXPECT_EQ(gles.majorVersion, 2);
    EXPECT_EQ(gles.minorVersion, 0);
    EXPECT_EQ(ProgramTypes(gles), std::vector<int>({5}));
    EXPECT_TRUE(caps.isOpenGLES2);
    EXPECT_EQ(gles.maxTransformFeedbackBuffers, 0);
    // The level 1 limit is given in vectors of four components, so 256 vectors count as 1024.
    EXPECT_EQ(gles.maxVertexUniformComponents, MesaInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4);
    // The OpenGL ES 2 extension has its own value for the half-float type, different from the core
    // GL_HALF_FLOAT, so the table must hold the OES one at this level.
    EXPECT_EQ(m_Layer->Tables().vertexFormat[1].type, GLenum(GL_HALF_FLOAT_OES));
    EXPECT_EQ(caps.vertexFormatDimensions[1], Reports("GL_OES_vertex_half_float") ? 15 : 0);
    EXPECT_EQ(caps.npot, Reports("GL_OES_texture_npot") ? 2 : 1);
    EXPECT_EQ(gles.hasDepthTexture, Reports("GL_OES_depth_texture"));
    EXPECT_EQ(gles.hasPackedDepthStencil, Reports("GL_OES_packed_depth_stencil"));
    EXPECT_EQ(caps.hasBlendMinMax, Reports("GL_EXT_blend_minmax"));
    EXPECT_EQ(gles.hasShaderTextureLod, Reports("GL_EXT_shader_texture_lod"));
    EXPECT_EQ(caps.has3DTextures, Reports("GL_OES_texture_3D"));
    EXPECT_FALSE(gles.hasUniformBuffer);
    EXPECT_FALSE(gles.hasSamplerObjects);
    EXPECT_EQ(caps.shaderCaps & kShaderCapsInstancing, 0u);
    // Draw buffers at level 1 come from the NV pair, which Mesa reports: the
    // render-target flags are then set by the attachment count alone.
    ASSERT_TRUE(Reports("GL_NV_draw_buffers") && Reports("GL_NV_fbo_color_attachments"));
    // The count is cut to eight as at level 2, but the flag for four targets now needs at least
    // four attachments.
    const GLint attachments = MesaInteger(GL_MAX_COLOR_ATTACHMENTS);
    EXPECT_EQ(caps.maxMRTs, std::min(attachments, 8));
    EXPECT_EQ((caps.shaderCaps & kShaderCapsMRT4) != 0, attachments >= 4);
    // At this level the format depends on the ETC1 extension, while at level 2 it can be sampled
    // regardless, as ETC2 data.
    EXPECT_EQ(Usage(113), Reports("GL_OES_compressed_ETC1_RGB8_texture") ? S : 0u);
    EXPECT_EQ(Usage(115), 0u);
    EXPECT_EQ(Usage(45), S | T);
    // The line breaks on both sides make the match a whole line, so a list that was cut short or
    // run together with other output is not found.
    EXPECT_NE(m_Text.find(std::string("\n") + reinterpret_cast<const char*>(Mesa().GetString(GL_EXTENSIONS)) + "\n"),
              std::string::npos);
    EXPECT_TRUE(CheckErrorGLES("caps", __FILE__, __LINE__));
}

TEST_F(MesaCapsTest, ForceClampedAtLevel2)
{
    // The option holds as long as this object lives, so it is made before the detection and stays
    // until the test ends.
    CommandLineScope options({"force-clamped"});
    ASSERT_EQ(Detect(2), 2);
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_TRUE(caps.gles.forceClamped);
    // Mesa offers the filter, so the level of 1 below comes from the option and not from a missing
    // extension. The check for the s3tc extension further down serves the same end.
    ASSERT_TRUE(Reports("GL_EXT_texture_filter_anisotropic"));
    EXPECT_EQ(caps.maxAnisoLevel, 1);
    EXPECT_FALSE(caps.hasAnisoFilter);
    EXPECT_EQ(Usage(104), 0u);
    EXPECT_EQ(Usage(115), S) << "ETC2 is core at level 2";
    // ETC1 data stays usable only as ETC2.
    EXPECT_EQ(Usage(113), S);
    ASSERT_TRUE(Reports("GL_EXT_texture_compression_s3tc"));
    EXPECT_EQ(Usage(90), 0u);
    // Tests that run even when clamped.
    EXPECT_TRUE(caps.gles.hasDebugLabel);
    // Tests that do not.
    EXPECT_FALSE(caps.gles.hasSRGBDecode);
    // Extensions for copying, geometry shaders, blending, timers and clip distances are left
    // unused under the option, even where Mesa reports them.
    EXPECT_EQ(caps.copyTextureSupport, 0u);
    EXPECT_EQ(caps.shaderCaps & kShaderCapsGeometry, 0u);
    EXPECT_FALSE(caps.hasBlendAdvanced);
    EXPECT_FALSE(caps.hasBlendAdvancedCoherent);
    EXPECT_FALSE(caps.hasTimerQuery);
    EXPECT_FALSE(caps.gles.hasClipDistance);
}

TEST_F(MesaCapsTest, ForceClampedAtLevel1DropsETC1)
{
    {
        ASSERT_EQ(Detect(1), 1);
        // The starting point: without the option the format can be sampled, so the 0 at the end is
        // the option's doing.
        ASSERT_EQ(Usage(113), S);
    }
    // Clears the first detection's result, which would otherwise still be in the global
    // capabilities when the second begins.
    ResetGlobalCaps();
    CommandLineScope options({"force-clamped"});
    ASSERT_EQ(Detect(1), 1);
    EXPECT_EQ(Usage(113), 0u);
    // Not just compressed formats are affected: Level1ReadsTheExtensionString expects this one to
    // be sampled and rendered to without the option.
    EXPECT_EQ(Usage(45), 0u);
}

// Capabilities from a driver the test describes.
class FedCapsTest : public FakeGLESTest
{
protected:
    // A driver whose version matches the level, with the extensions given.
    int Detect(int level, std::vector<std::string> extensions = {})
    {
        // The level's own row supplies the version, so the driver is just new enough for the level
        // asked for. Levels from 5 up are desktop OpenGL, those below are OpenGL ES.
        const ContextLevelInfoGLES& info = GetContextLevelInfoGLES(level);
        if (level >= 5)
            m_Fake.AsDesktop(info.major, info.minor);
        else
            m_Fake.AsES(info.major, info.minor);
        // Replaces the whole list: a call without the second argument leaves a driver with no
        // extensions, not with those of the previous call.
        m_Fake.extensions = std::move(extensions);
        return Redetect(level);
    }
    // Detection again on the driver as it stands.
    int Redetect(int level)
    {
        // Starts from cleared capabilities and a renewed layer, so a test can loop over many
        // drivers in one body without one row showing in the next. The fake driver is not touched,
        // so strings and integers written beforehand count.
        ResetGlobalCaps();
        RenewLayer();
        LogCapture console;
        const int used = m_Layer->Init(level);
        m_Text = console.Text();
        return used;
    }
    // Overwritten by each detection, so it must be read before the next one.
    std::string m_Text;
};

TEST_F(FedCapsTest, LevelTableRows)
{
    struct Row
    {
        int major;
        int minor;
        unsigned flags;
    };
    // The index is the level. Levels 3 and 4 have the same version and flags, so a driver's
    // version cannot tell them apart and the level asked for decides. Desktop versions begin with
    // 3.2 at level 5.
    const Row rows[] = {{0, 0, 0},       {2, 0, 0xE3},    {3, 0, 0xFF7},  {3, 1, 0xCFF7},  {3, 1, 0xCFF7},
                        {3, 2, 0x1FF7},  {3, 3, 0x1FF7},  {4, 0, 0x1FF7}, {4, 1, 0x33FF7}, {4, 2, 0x33FF7},
                        {4, 3, 0x3FFF7}, {4, 4, 0x3FFF7}, {4, 5, 0x3FFF7}};
    for (int level = 0; level <= 12; ++level)
    {
        const ContextLevelInfoGLES& info = GetContextLevelInfoGLES(level);
        EXPECT_EQ(info.major, rows[level].major) << level;
        EXPECT_EQ(info.minor, rows[level].minor) << level;
        EXPECT_EQ(info.featureFlags, rows[level].flags) << level;
    }
    // One past the last level and one below zero must give a row without flags instead of reading
    // outside the table.
    EXPECT_EQ(GetContextLevelInfoGLES(13).featureFlags, 0u);
    EXPECT_EQ(GetContextLevelInfoGLES(-1).featureFlags, 0u);
}

TEST_F(FedCapsTest, VersionTextForms)
{
    struct Case
    {
        // Empty makes the driver answer null, which is a different case from an empty text.
        std::optional<std::string> version;
        int esVersion;
        // Null leaves the detail uncompared, as in the row with the very long text.
        const char* detail;
        std::string fixed;
    };
    // 14 + 10000 characters. The driver's text has no set maximum, and the row expects it to come
    // through at full length.
    const std::string longText = "OpenGL ES 3.1 " + std::string(10000, 'x');
    // The version counts only when "OpenGL", "ES" and a number follow one another as words, with
    // runs of spaces allowed between them. Otherwise it is 0 and the detail "n/a". The fixed text
    // gets "OpenGL " in front when that word is missing. "OpenGLES 3.0" is another word and gets
    // it too.
    const Case cases[] = {
        {std::string("OpenGL ES 3.0 V@1.2 build"), 3, "V@1.2 build", "OpenGL ES 3.0 V@1.2 build"},
        {std::string("OpenGL ES 3.0"), 3, "n/a", "OpenGL ES 3.0"},
        {std::string("OpenGL ES 2.0 Apple A7 GPU - 130.1"), 2, "Apple A7 GPU - 130.1",
         "OpenGL ES 2.0 Apple A7 GPU - 130.1"},
        {std::string("  OpenGL   ES  3.2   rest of  it "), 3, "rest of  it ", "  OpenGL   ES  3.2   rest of  it "},
        {std::string("4.5 (Core Profile) Mesa 22.3.6"), 0, "n/a", "OpenGL 4.5 (Core Profile) Mesa 22.3.6"},
        {std::string("OpenGL 4.1 ATI-1.2"), 0, "n/a", "OpenGL 4.1 ATI-1.2"},
        {std::string("OpenGL ES"), 0, "n/a", "OpenGL ES"},
        {std::string("OpenGLES 3.0"), 0, "n/a", "OpenGL OpenGLES 3.0"},
        {std::string("OpenGL ES x.y"), 0, "n/a", "OpenGL ES x.y"},
        {std::string(""), 0, "n/a", "OpenGL "},
        {std::nullopt, 0, "n/a", "OpenGL "},
        {longText, 3, nullptr, longText},
    };
    for (const Case& c : cases)
    {
        m_Fake.AsES(3, 0);
        // Written after AsES and followed by Redetect, which leaves the driver as it stands.
        // Detect would call AsES again.
        m_Fake.version = c.version;
        Redetect(2);
        const GraphicsCaps& caps = GetGraphicsCaps();
        // Cut to 40 characters so that a failure in the long row stays readable, with a name of
        // its own for the null case.
        const std::string label = c.version ? c.version->substr(0, 40) : "(null)";
        EXPECT_EQ(caps.gles.versionFromString, c.esVersion) << label;
        if (c.detail != nullptr)
        {
            EXPECT_EQ(std::string(caps.driverVersionDetail.c_str()), c.detail) << label;
        }
        EXPECT_EQ(std::string(caps.fixedVersionString.c_str()), c.fixed) << label;
        // The raw text is kept beside the fixed one, without an added prefix, and a null answer is
        // stored as empty.
        EXPECT_EQ(std::string(caps.driverVersionString.c_str()), c.version ? *c.version : "") << label;
    }
}

TEST_F(FedCapsTest, NullRendererAndVendorAreEmpty)
{
    // An emptied optional stands for a driver that answers null to glGetString.
    m_Fake.renderer.reset();
    m_Fake.vendor.reset();
    ASSERT_EQ(Detect(2), 2);
    EXPECT_TRUE(GetGraphicsCaps().rendererString.empty());
    EXPECT_TRUE(GetGraphicsCaps().vendorString.empty());
    // The labels are printed with nothing behind them, so a null answer neither ends the log early
    // nor removes a line.
    EXPECT_NE(m_Text.find("Renderer: \nVendor:   \n"), std::string::npos);
    // Detect(2) gave the driver no extensions, and the log then has this failure line where the
    // list would stand.
    EXPECT_NE(m_Text.find("glGetString(GL_EXTENSIONS) - failure"), std::string::npos);
}

TEST_F(FedCapsTest, TheLevelIsAtMostWhatTheDriverVersionAllows)
{
    struct Case
    {
        int requested;
        int major;
        int minor;
        int expected;
    };
    // The level is lowered until the version allows it and never raised: 2 on version 9.9 stays 2,
    // and 12 on 4.1 becomes 8. A minor version below zero counts as 4.0, which is level 7. The
    // last minor version is so close to the largest int that adding 7 to it would overflow, and it
    // must still end at level 12.
    const Case cases[] = {
        {2, 2, 0, 1},
        {2, 3, 0, 2},
        {3, 3, 0, 2},
        {3, 3, 1, 3},
        {4, 3, 2, 4},
        {2, 9, 9, 2},
        {12, 4, 1, 8},
        {12, 4, 5, 12},
        {12, 3, 2, 5},
        {12, 3, 3, 6},
        {12, 5, 0, 12},
        {7, 4, 5, 7},
        {1, 3, 2, 1},
        // Minor versions past the table.
        {12, 4, -1, 7},
        {12, 4, 9, 12},
        {12, 4, 2147483645, 12},
    };
    for (const Case& c : cases)
    {
        // Just the two version numbers matter here, so AsES also serves for the rows with desktop
        // versions.
        m_Fake.AsES(c.major, c.minor);
        EXPECT_EQ(Redetect(c.requested), c.expected) << c.requested << " on " << c.major << "." << c.minor;
        // The level returned and the level stored must agree, as later code may read either.
        EXPECT_EQ(GetGraphicsCaps().gles.level, c.expected);
    }
}

TEST_F(FedCapsTest, ALoweredLevelLoadsItsOwnFallbacks)
{
    // An OpenGL ES 2 driver: no indexed extension list, only the string.
    m_Fake.AsES(2, 0);
    // The core entry points are absent and their extension versions are exported instead, so a
    // pointer can be found only under the suffixed name.
    m_Fake.missing = {"glGetStringi", "glGenVertexArrays", "glDrawBuffers"};
    m_Fake.exported = {"glGenVertexArraysOES", "glDrawBuffersNV"};
    m_Fake.extensions = {};
    m_Fake.extensionString = std::string("GL_OES_vertex_array_object GL_NV_draw_buffers GL_NV_fbo_color_attachments");
    // Level 2 is asked for, but version 2.0 allows 1. The functions must then be loaded with the
    // fallbacks of level 1. With those of level 2 the flags could promise draw buffers while the
    // pointer below is null.
    ASSERT_EQ(Redetect(2), 1);
    EXPECT_TRUE(GetGraphicsCaps().gles.hasDrawBuffers);
    EXPECT_NE(m_Layer->GL().DrawBuffers, nullptr) << "the capabilities promise draw buffers";
    EXPECT_NE(m_Layer->GL().GenVertexArrays, nullptr);
}

// One described driver and the expectations for it. The renderer and vendor texts are what
// detection recognises a GPU by, and check runs once the detection is done.
struct WorkaroundCase
{
    const char* label;
    const char* renderer;
    const char* vendor;
    int level;
    std::vector<std::string> extensions;
    std::function<void(const GraphicsCaps&)> check;
};

// Rows often come in pairs, one where a workaround applies and one where a small change in the
// renderer, level or extensions switches it off. A new workaround needs both, or a rule that
// applies too widely goes unnoticed.
TEST_F(FedCapsTest, WorkaroundRows)
{
    const std::vector<WorkaroundCase> cases = {
        {"PowerVR is forced",
         "llvmpipe",
         "Mesa",
         2,
         {},
         [](const GraphicsCaps& c)
         {
             EXPECT_TRUE(c.gles.isPowerVR);
             EXPECT_TRUE(c.gles.clearsDiscardedAttachments);
         }},
        {"Adreno",
         "Adreno (TM) 540",
         "Qualcomm",
         2,
         {"GL_EXT_disjoint_timer_query"},
         [](const GraphicsCaps& c)
         {
             EXPECT_TRUE(c.gles.isAdreno);
             EXPECT_TRUE(c.gles.invalidatesOnBind);
             EXPECT_TRUE(c.gles.insertsAdrenoES3Define);
             // The extension is in this row's list, yet the flag is off: detection overrules the
             // driver for this renderer, and hasTimerQuery follows. The row for timers elsewhere
             // has the same extension and expects both on.
             EXPECT_FALSE(c.gles.hasDisjointTimerQuery);
             EXPECT_FALSE(c.hasTimerQuery);
             EXPECT_FALSE(c.gles.hasAdrenoDepthTextureRestriction);
         }},
        {"old Adreno ES 2 depth textures",
         "Adreno (TM) 205",
         "Qualcomm",
         1,
         {"GL_OES_depth_texture", "GL_OES_packed_depth_stencil"},
         [](const GraphicsCaps& c)
         {
             // Both depth extensions are reported and plain depth textures stay on, but the
             // restriction takes away depth-stencil textures and with them hasUsableDepthTextures.
             // In the next row the same renderer reports depth cube maps too, and the restriction
             // is gone.
             EXPECT_TRUE(c.gles.hasAdrenoDepthTextureRestriction);
             EXPECT_TRUE(c.gles.hasDepthTexture);
             EXPECT_FALSE(c.gles.hasDepthStencilTexture);
             EXPECT_FALSE(c.hasUsableDepthTextures);
         }},
        {"Adreno ES 2 with depth cube maps",
         "Adreno (TM) 205",
         "Qualcomm",
         1,
         {"GL_OES_depth_texture", "GL_OES_packed_depth_stencil", "GL_OES_depth_texture_cube_map"},
         [](const GraphicsCaps& c)
         {
             EXPECT_FALSE(c.gles.hasAdrenoDepthTextureRestriction);
             EXPECT_TRUE(c.gles.hasDepthStencilTexture);
         }},
        {"Adreno 3xx half floats",
         "Adreno (TM) 320",
         "Qualcomm",
         2,
         {"GL_EXT_color_buffer_float", "GL_EXT_color_buffer_half_float"},
         [](const GraphicsCaps& c)
         {
             // Formats 45 and 46 lose the render bit although both colour buffer extensions are
             // there. Format 48 keeps it, so the workaround is tied to the format.
             EXPECT_TRUE(c.gles.hasBrokenHalfFloatRenderTargets);
             EXPECT_EQ(c.formatUsage[45], S);
             EXPECT_EQ(c.formatUsage[46], S);
             EXPECT_EQ(c.formatUsage[48], S | T);
         }},
        {"Adreno 3xx at level 4",
         "Adreno (TM) 330",
         "Qualcomm",
         4,
         {"GL_EXT_color_buffer_float"},
         [](const GraphicsCaps& c)
         {
             // A similar renderer at level 4 is not affected, so the level is part of the
             // condition.
             EXPECT_FALSE(c.gles.hasBrokenHalfFloatRenderTargets);
             EXPECT_NE(c.formatUsage[45] & T, 0u);
         }},
        {"other GPUs render half floats",
         "Mali-T880",
         "ARM",
         2,
         {"GL_EXT_color_buffer_float"},
         [](const GraphicsCaps& c) { EXPECT_EQ(c.formatUsage[45], S | T); }},
        {"NVIDIA",
         "NVIDIA Tegra",
         "NVIDIA Corporation",
         2,
         {"GL_EXT_disjoint_timer_query"},
         [](const GraphicsCaps& c)
         {
             // The renderer text holds both names, so two flags are set at once. The next row has
             // just the second name, and its timer queries are off as well.
             EXPECT_TRUE(c.gles.isNVIDIA);
             EXPECT_TRUE(c.gles.isTegra);
             EXPECT_TRUE(c.gles.stripsVertexExternalImage);
             EXPECT_FALSE(c.gles.hasDisjointTimerQuery);
         }},
        {"Tegra",
         "Tegra 3",
         "",
         2,
         {"GL_EXT_disjoint_timer_query"},
         [](const GraphicsCaps& c)
         {
             EXPECT_TRUE(c.gles.isTegra);
             EXPECT_FALSE(c.gles.isNVIDIA);
             EXPECT_FALSE(c.gles.hasDisjointTimerQuery);
         }},
        {"disjoint timers elsewhere",
         "Mali-G71",
         "ARM",
         2,
         {"GL_EXT_disjoint_timer_query"},
         [](const GraphicsCaps& c)
         {
             EXPECT_TRUE(c.gles.hasDisjointTimerQuery);
             EXPECT_TRUE(c.hasTimerQuery);
         }},
        {"Mali",
         "Mali-G71",
         "ARM",
         2,
         {},
         [](const GraphicsCaps& c)
         {
             EXPECT_TRUE(c.gles.isMali);
             EXPECT_TRUE(c.gles.bindsBufferOwnTarget);
         }},
        {"Intel desktop",
         "Intel(R) HD Graphics",
         "Intel",
         12,
         {"GL_ARB_ES2_compatibility"},
         [](const GraphicsCaps& c)
         {
             EXPECT_TRUE(c.gles.isIntel);
             // The row reports the compatibility extension, but detection ignores it for this GPU.
             // In the next row, with the same level and extension but another renderer, both flags
             // turn round.
             EXPECT_TRUE(c.gles.noDrawBuffersOnDepthOnly);
             EXPECT_FALSE(c.gles.hasES2Compatibility);
         }},
        {"desktop with ES 2 compatibility",
         "GeForce",
         "Someone",
         12,
         {"GL_ARB_ES2_compatibility"},
         [](const GraphicsCaps& c)
         {
             EXPECT_FALSE(c.gles.noDrawBuffersOnDepthOnly);
             EXPECT_TRUE(c.gles.hasES2Compatibility);
         }},
        {"desktop without ES 2 compatibility",
         "GeForce",
         "Someone",
         5,
         {},
         [](const GraphicsCaps& c)
         {
             // Here the cause is the missing extension, not the GPU: a neutral renderer on level 5
             // ends with the same two flags.
             EXPECT_TRUE(c.gles.noDrawBuffersOnDepthOnly);
             EXPECT_FALSE(c.gles.hasES2Compatibility);
             EXPECT_FALSE(c.gles.hasClearDepthFloat);
         }},
        {"AMD desktop",
         "AMD Radeon Pro",
         "ATI",
         12,
         {"GL_ARB_ES2_compatibility"},
         [](const GraphicsCaps& c)
         {
             EXPECT_TRUE(c.gles.isAMD);
             EXPECT_TRUE(c.gles.noDrawBuffersOnDepthOnly);
             // At level 12 these compressed formats can be sampled on a neutral driver, as the
             // rows for 113 and 115 in UsageMasksOfRepresentativeRows show. This GPU loses them.
             EXPECT_EQ(c.formatUsage[115], 0u);
             EXPECT_EQ(c.formatUsage[120], 0u);
             EXPECT_EQ(c.formatUsage[113], 0u);
         }},
        {"ATI names AMD",
         "ATI Radeon",
         "ATI",
         2,
         {},
         [](const GraphicsCaps& c)
         {
             EXPECT_TRUE(c.gles.isAMD);
             // Format 115 is normally there at level 2, so the rule covers OpenGL ES levels too
             // and not just desktop ones.
             EXPECT_EQ(c.formatUsage[115], 0u);
         }},
        {"Intel DXT sRGB at ES levels",
         "Intel(R) HD",
         "Intel",
         2,
         {},
         [](const GraphicsCaps& c)
         {
             // Format 89 can be sampled without an extension on this GPU, while its neighbour 90
             // still needs one. The row that follows shows that 89 is not there elsewhere.
             EXPECT_EQ(c.formatUsage[89], S);
             EXPECT_EQ(c.formatUsage[90], 0u);
         }},
        {"no DXT sRGB elsewhere",
         "Mali-G71",
         "ARM",
         2,
         {},
         [](const GraphicsCaps& c) { EXPECT_EQ(c.formatUsage[89], 0u); }},
        {"Vivante with resolves",
         "GC2000",
         "Vivante Corporation",
         2,
         {},
         [](const GraphicsCaps& c)
         {
             EXPECT_TRUE(c.gles.isVivante);
             EXPECT_TRUE(c.gles.hasSecondVivanteFlag);
             // With separate draw and read framebuffers the target is the draw one. At level 1, in
             // the next row, there is no resolve and the plain target is used.
             EXPECT_EQ(c.gles.framebufferTarget, GLenum(GL_DRAW_FRAMEBUFFER));
         }},
        {"Vivante without resolves",
         "GC1000",
         "Vivante Corporation",
         1,
         {},
         [](const GraphicsCaps& c)
         {
             EXPECT_FALSE(c.gles.hasMultisampleResolve);
             EXPECT_EQ(c.gles.framebufferTarget, GLenum(GL_FRAMEBUFFER));
         }},
        {"Vivante in the renderer text is no Vivante",
         "Vivante GC2000",
         "Someone",
         2,
         {},
         [](const GraphicsCaps& c) { EXPECT_FALSE(c.gles.isVivante); }},
        {"old Radeons have no swizzle",
         "ATI Radeon HD 4850",
         "ATI",
         2,
         {},
         [](const GraphicsCaps& c)
         {
             // The exception rests on the model number in the renderer text: the next row has a
             // later model at the same level and keeps swizzling. Format 63 depends on the swizzle
             // and goes with it.
             EXPECT_FALSE(c.gles.hasTextureSwizzle);
             EXPECT_EQ(c.formatUsage[63], 0u);
         }},
        {"swizzle at level 2",
         "Radeon HD 5870",
         "ATI",
         2,
         {},
         [](const GraphicsCaps& c)
         {
             EXPECT_TRUE(c.gles.hasTextureSwizzle);
             EXPECT_EQ(c.formatUsage[63], S);
         }},
        {"vendor names are case-sensitive",
         "mali adreno intel",
         "vivante",
         2,
         {},
         [](const GraphicsCaps& c)
         {
             // The lower-case names must match nothing. One combined condition is enough, as the
             // test only asks whether a flag was set by mistake.
             EXPECT_FALSE(c.gles.isMali || c.gles.isAdreno || c.gles.isIntel || c.gles.isVivante);
             EXPECT_TRUE(c.gles.isPowerVR);
         }},
        {"VideoCore",
         "VideoCore IV HW",
         "Broadcom",
         1,
         {},
         [](const GraphicsCaps& c) { EXPECT_TRUE(c.gles.isVideoCore); }},
    };
    for (const WorkaroundCase& c : cases)
    {
        // The checks are lambdas that do not know their row, so the trace adds the label to their
        // failures.
        SCOPED_TRACE(c.label);
        m_Fake.renderer = std::string(c.renderer);
        m_Fake.vendor = std::string(c.vendor);
        // The texts are written before this call and stay, as Detect itself replaces only the
        // version and the extensions. The returned level is not needed here.
        Detect(c.level, c.extensions);
        c.check(GetGraphicsCaps());
    }
}

TEST_F(FedCapsTest, ColourAttachmentsAroundTheClamps)
{
    struct Case
    {
        int level;
        bool drawBuffers;
        GLint attachments;
        int expected;
        bool four;
        bool eight;
    };
    // The count is kept within 1 to 8, so 0 and -4 become 1, and 16 becomes 8. At level 2 the flag
    // for four is set even with one target, while at level 1 it needs four. Level 1 without the
    // extensions has one target, though the driver answers 16.
    const Case cases[] = {
        {2, true, 0, 1, true, false},    {2, true, -4, 1, true, false}, {2, true, 3, 3, true, false},
        {2, true, 4, 4, true, false},    {2, true, 7, 7, true, false},  {2, true, 8, 8, true, true},
        {2, true, 16, 8, true, true},    {1, true, 0, 1, false, false}, {1, true, 3, 3, false, false},
        {1, true, 4, 4, true, false},    {1, true, 16, 8, true, true},  {1, false, 16, 1, false, false},
        {12, true, 1000, 8, true, true},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> extensions;
        // Level 1 gets draw buffers from this pair of extensions, so the rows without draw buffers
        // leave the list empty.
        if (c.level == 1 && c.drawBuffers)
            extensions = {"GL_NV_draw_buffers", "GL_NV_fbo_color_attachments"};
        const ContextLevelInfoGLES& info = GetContextLevelInfoGLES(c.level);
        c.level >= 5 ? m_Fake.AsDesktop(info.major, info.minor) : m_Fake.AsES(info.major, info.minor);
        m_Fake.extensions = extensions;
        // Written after the version and followed by Redetect, so the answer stands when Init asks
        // for it.
        m_Fake.integers[GL_MAX_COLOR_ATTACHMENTS] = c.attachments;
        Redetect(c.level);
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_EQ(caps.maxMRTs, c.expected) << c.level << " " << c.attachments;
        EXPECT_EQ((caps.shaderCaps & kShaderCapsMRT4) != 0, c.four) << c.level << " " << c.attachments;
        EXPECT_EQ((caps.shaderCaps & kShaderCapsMRT8) != 0, c.eight) << c.level << " " << c.attachments;
    }
}

TEST_F(FedCapsTest, ArrayLimitsAreClampedAndNeverBelowTheLeast)
{
    struct Case
    {
        const char* label;
        int level;
        GLenum name;
        GLint answer;
        // Picks the one limit that the row is about, so limits stored in different members can
        // share a table.
        std::function<int(const GraphicsCaps&)> limit;
        int expected;
        // A replaced answer is logged, a shortened one is not: 16 attributes become 15 silently,
        // while 0 becomes 8 with a message.
        bool logged;
    };
    const auto attributes = [](const GraphicsCaps& c) { return c.gles.maxVertexAttributes; };
    const auto units = [](const GraphicsCaps& c) { return c.maxTexUnits; };
    const auto uniform = [](const GraphicsCaps& c) { return c.gles.maxUniformBufferBindings; };
    const auto feedback = [](const GraphicsCaps& c) { return c.gles.maxTransformFeedbackBuffers; };
    const auto storage = [](const GraphicsCaps& c) { return c.gles.maxStorageBufferBindings; };
    const auto counters = [](const GraphicsCaps& c) { return c.gles.maxAtomicCounterBufferBindings; };
    // An answer above the ceiling is cut to it. Zero or a negative number cannot be true for a
    // working driver and is replaced by a least value, such as 8 attributes, 24 uniform bindings
    // or 1 counter binding. For feedback buffers the ceiling and the least value are both 4, so
    // the logged column alone tells the two rows apart.
    const Case cases[] = {
        {"16 attributes", 2, GL_MAX_VERTEX_ATTRIBS, 16, attributes, 15, false},
        {"8 attributes", 2, GL_MAX_VERTEX_ATTRIBS, 8, attributes, 8, false},
        {"no attributes", 2, GL_MAX_VERTEX_ATTRIBS, 0, attributes, 8, true},
        {"negative attributes", 2, GL_MAX_VERTEX_ATTRIBS, -3, attributes, 8, true},
        {"many units", 2, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 192, units, 32, false},
        {"no units", 2, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 0, units, 8, true},
        {"many uniform bindings", 2, GL_MAX_UNIFORM_BUFFER_BINDINGS, 90, uniform, 64, false},
        {"no uniform bindings", 2, GL_MAX_UNIFORM_BUFFER_BINDINGS, 0, uniform, 24, true},
        {"feedback buffers", 12, GL_MAX_TRANSFORM_FEEDBACK_BUFFERS, 9, feedback, 4, false},
        {"no feedback buffers", 12, GL_MAX_TRANSFORM_FEEDBACK_BUFFERS, 0, feedback, 4, true},
        {"storage bindings", 12, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, 96, storage, 24, false},
        {"no storage bindings", 12, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, -1, storage, 4, true},
        {"counter bindings", 12, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, 100, counters, 8, false},
        {"no counter bindings", 12, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, 0, counters, 1, true},
    };
    for (const Case& c : cases)
    {
        const ContextLevelInfoGLES& info = GetContextLevelInfoGLES(c.level);
        c.level >= 5 ? m_Fake.AsDesktop(info.major, info.minor) : m_Fake.AsES(info.major, info.minor);
        // Just this one answer is changed per row, so a message in the log can be traced to it.
        m_Fake.integers[c.name] = c.answer;
        Redetect(c.level);
        EXPECT_EQ(c.limit(GetGraphicsCaps()), c.expected) << c.label;
        EXPECT_EQ(m_Text.find("GLES: the driver answered ") != std::string::npos, c.logged) << c.label;
        // Reset sizes its loops by the limits.
        m_Layer->Reset(nullptr);
    }
}

TEST_F(FedCapsTest, VertexUniformComponentsStayWithinAnInt)
{
    struct Case
    {
        int level;
        GLenum name;
        GLint answer;
        int expected;
    };
    // Level 1 multiplies vectors by four: 256 gives 1024, and 1700000000 would give 6.8 billion,
    // so the result stops at the largest int. Level 2 asks for components and does not multiply.
    // Negative answers become 0 at both levels.
    const Case cases[] = {
        {1, GL_MAX_VERTEX_UNIFORM_VECTORS, 256, 1024}, {1, GL_MAX_VERTEX_UNIFORM_VECTORS, 1700000000, 2147483647},
        {1, GL_MAX_VERTEX_UNIFORM_VECTORS, -5, 0},     {2, GL_MAX_VERTEX_UNIFORM_COMPONENTS, 16384, 16384},
        {2, GL_MAX_VERTEX_UNIFORM_COMPONENTS, -1, 0},
    };
    for (const Case& c : cases)
    {
        c.level == 1 ? m_Fake.AsES(2, 0) : m_Fake.AsES(3, 0);
        m_Fake.integers[c.name] = c.answer;
        Redetect(c.level);
        EXPECT_EQ(GetGraphicsCaps().gles.maxVertexUniformComponents, c.expected) << c.answer;
    }
}

TEST_F(FedCapsTest, ProgramTypesOfEveryLevel)
{
    // Indexed by level, with an unused empty entry for 0. The order inside an entry counts: OpenGL
    // ES levels put the newest type first, while desktop levels start with 6 and add 7 from level
    // 8 and 8 from level 10.
    const std::vector<int> expected[] = {{},  {5},    {4},    {4, 3},    {4, 3, 2}, {6},      {6},
                                         {6}, {6, 7}, {6, 7}, {6, 7, 8}, {6, 7, 8}, {6, 7, 8}};
    for (int level = 1; level <= 12; ++level)
    {
        // The fake driver has exactly the version of the level, so a lower result would mean that
        // the level table and the version check disagree.
        ASSERT_EQ(Detect(level), level);
        EXPECT_EQ(ProgramTypes(GetGraphicsCaps().gles), expected[level]) << level;
        EXPECT_EQ(GetGraphicsCaps().gles.level, level);
    }
}

TEST_F(FedCapsTest, UsageMasksOfRepresentativeRows)
{
    struct Case
    {
        int level;
        bool clamped;
        std::vector<std::string> extensions;
        int format;
        uint32_t mask;
    };
    // The half-float rows at level 1 need all three together: the texture type, the one- and
    // two-channel layouts and the right to render to them.
    const std::vector<std::string> halfES2 = {"GL_OES_texture_half_float", "GL_EXT_texture_rg",
                                              "GL_EXT_color_buffer_half_float"};
    // The option takes away what an extension brings but not what the level has by itself. Format
    // 45 at level 2 falls from sample and render to sample, and at level 1 to nothing. Format 90
    // at level 12 keeps its mask, and so does 124 at level 4. The random-write bit shows up in the
    // rows from level 4 on.
    const Case cases[] = {
        // Level 1.
        {1, false, {}, 8, S | T},
        {1, false, {}, 5, 0},
        {1, false, {"GL_EXT_texture_rg"}, 5, S | T},
        {1, false, halfES2, 45, S | T},
        {1, true, halfES2, 45, 0},
        {1, false, {"GL_OES_texture_half_float"}, 48, S},
        {1, false, {}, 3, 0},
        {1, false, {"GL_EXT_sRGB"}, 3, S | T},
        {1, false, {}, 61, S},
        {1, false, {"GL_OES_compressed_ETC1_RGB8_texture"}, 113, S},
        {1, true, {"GL_OES_compressed_ETC1_RGB8_texture"}, 113, 0},
        {1, false, {"GL_IMG_texture_compression_pvrtc"}, 104, S},
        {1, false, {"GL_OES_depth24"}, 84, S | T},
        {1, false, {}, 84, 0},
        {1, false, {}, 85, 0},
        // Level 2.
        {2, false, {}, 45, S},
        {2, false, {"GL_EXT_color_buffer_half_float"}, 45, S | T},
        {2, true, {"GL_EXT_color_buffer_half_float"}, 45, S},
        {2, false, {}, 49, S},
        {2, false, {"GL_EXT_color_buffer_float"}, 49, S | T},
        {2, false, {"GL_EXT_color_buffer_float"}, 60, S | T},
        {2, false, {}, 60, S},
        {2, false, {}, 21, 0},
        {2, false, {"GL_EXT_texture_norm16"}, 21, S | T},
        {2, false, {"GL_EXT_texture_compression_s3tc"}, 90, S},
        {2, true, {"GL_EXT_texture_compression_s3tc"}, 90, 0},
        {2, true, {"GL_IMG_texture_compression_pvrtc"}, 104, 0},
        {2, true, {}, 115, S},
        {2, false, {"GL_KHR_texture_compression_astc_ldr"}, 124, S},
        {2, true, {"GL_KHR_texture_compression_astc_ldr"}, 124, 0},
        {2, false, {"GL_EXT_texture_sRGB_R8"}, 1, S},
        {2, false, {}, 1, 0},
        {2, false, {}, 139, T},
        {2, false, {"GL_EXT_shadow_samplers"}, 140, T},
        {2, false, {}, 140, 0},
        {2, false, {}, 137, T},
        {2, false, {}, 136, 0},
        {2, false, {}, 58, 0},
        // Level 4: compute, the extension pack.
        {4, false, {}, 8, S | T | W},
        {4, false, {}, 5, S | T},
        {4, false, {}, 16, S | T | W},
        {4, false, {}, 45, S | T},
        {4, false, {}, 48, S | T | W},
        {4, true, {"GL_KHR_texture_compression_astc_ldr"}, 124, S},
        // Desktop.
        {12, false, {}, 8, S | T | W},
        {12, false, {}, 5, S | T | W},
        {12, false, {}, 9, S | T | W},
        {12, false, {}, 11, S | T},
        {12, false, {}, 47, S | T},
        {12, false, {}, 90, S},
        {12, false, {}, 95, S},
        {12, false, {}, 99, S},
        {12, false, {}, 115, S},
        {12, false, {}, 113, S},
        {12, false, {}, 104, 0},
        {12, true, {}, 90, S},
        {8, false, {}, 99, 0},
        {8, false, {}, 115, 0},
        {8, false, {"GL_ARB_ES3_compatibility"}, 115, S},
        {8, true, {"GL_ARB_ES3_compatibility"}, 115, 0},
    };
    for (const Case& c : cases)
    {
        // Made anew for each row and destroyed at its end, so the option of one clamped row does
        // not reach the next.
        std::optional<CommandLineScope> options;
        if (c.clamped)
            options.emplace(std::vector<std::string>{"force-clamped"});
        // A text without a known GPU name, so the workarounds that go by the renderer do not
        // change the masks.
        m_Fake.renderer = std::string("Fake renderer");
        Detect(c.level, c.extensions);
        // The first extension in the message tells apart rows with the same level and format.
        EXPECT_EQ(Usage(c.format), c.mask) << "level " << c.level << (c.clamped ? " clamped" : "") << " format "
                                           << c.format << (c.extensions.empty() ? "" : " " + c.extensions[0]);
    }
}

TEST_F(FedCapsTest, SupportArraysFollowTheFixedLists)
{
    Detect(4, {"GL_EXT_color_buffer_float"});
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Counts the hits because the comparison in the loop would also hold if both sides were false
    // throughout. More than ten proves that something was detected.
    int sampled = 0;
    for (int i = 0; i < kTextureFormatCount; ++i)
    {
        EXPECT_EQ(caps.supportsTextureFormat[i], (Usage(kTextureFormatGraphicsFormats[i]) & S) != 0) << i;
        sampled += caps.supportsTextureFormat[i] ? 1 : 0;
    }
    EXPECT_GT(sampled, 10);
    // Single entries with known answers, independent of the lists that the loop uses on both
    // sides.
    EXPECT_FALSE(caps.supportsTextureFormat[0]);
    EXPECT_TRUE(caps.supportsTextureFormat[4]);
    EXPECT_FALSE(caps.supportsTextureFormat[30]) << "PVRTC";
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
    {
        EXPECT_EQ(caps.supportsRenderTextureFormat[i], (Usage(kRenderTextureFormatGraphicsFormats[i]) & T) != 0) << i;
        EXPECT_EQ(caps.supportsRandomWriteRenderTextureFormat[i],
                  (Usage(kRenderTextureFormatGraphicsFormats[i]) & W) != 0)
            << i;
    }
    EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[1]) << "depth";
    // Also a depth format, but it needs the shadow sampler extension, which this driver does not
    // report, so it stays off while plain depth is on.
    EXPECT_FALSE(caps.supportsRenderTextureFormat[3]) << "shadow map without shadow samplers";
    EXPECT_TRUE(caps.supportsRandomWriteRenderTextureFormat[0]);
    EXPECT_FALSE(caps.supportsRandomWriteRenderTextureFormat[4]);
}

TEST_F(FedCapsTest, SampleLimit)
{
    // Sets up the driver's version and extension. The sample counts are written afterwards, and
    // the detection that matters is the Redetect below.
    Detect(1, {"GL_IMG_multisampled_render_to_texture"});
    // The two names get different answers so that the result shows which was asked: 8 means the
    // extension's own limit was used, and 2 would mean the core one.
    m_Fake.integers[GL_MAX_SAMPLES_IMG] = 8;
    m_Fake.integers[GL_MAX_SAMPLES] = 2;
    Redetect(1);
    EXPECT_TRUE(GetGraphicsCaps().gles.hasMultisampledRenderToTexture);
    EXPECT_TRUE(GetGraphicsCaps().hasMultiSampleAutoResolve);
    EXPECT_EQ(GetGraphicsCaps().gles.maxSamples, 8);

    Detect(2);
    // An answer of 0 turns multisampling off even at a level that has it. The limit then becomes 1
    // and not 0.
    m_Fake.integers[GL_MAX_SAMPLES] = 0;
    Redetect(2);
    EXPECT_FALSE(GetGraphicsCaps().gles.hasMultisampledRenderbuffers);
    EXPECT_FALSE(GetGraphicsCaps().hasMultiSampleRT);
    EXPECT_EQ(GetGraphicsCaps().gles.maxSamples, 1);

    // Without either kind the driver is not asked.
    Detect(1);
    // Level 1 without extensions has no multisampling, so the 16 must not show up and the limit
    // stays 1.
    m_Fake.integers[GL_MAX_SAMPLES] = 16;
    Redetect(1);
    EXPECT_FALSE(GetGraphicsCaps().hasMultiSampleRT);
    EXPECT_EQ(GetGraphicsCaps().gles.maxSamples, 1);
}

TEST_F(FedCapsTest, FeatureRowsByLevel)
{
    struct Case
    {
        int level;
        std::vector<std::string> extensions;
        std::function<void(const GraphicsCaps&)> check;
    };
    // Each row is a level with its extensions and the features that should follow. Several levels
    // appear more than once, first without extensions and then with them, so a feature can be tied
    // to its extension.
    const std::vector<Case> cases = {
        {3,
         {},
         [](const GraphicsCaps& c)
         {
             // Compute and random writes start at level 3, together with vertex array objects and
             // indirect draws.
             EXPECT_NE(c.shaderCaps & kShaderCapsCompute, 0u);
             EXPECT_EQ(c.maxRandomWrites, 4) << "the image units";
             EXPECT_NE(c.shaderCaps & kShaderCapsRandomWrite, 0u);
             EXPECT_TRUE(c.gles.hasVertexArrayObject);
             EXPECT_TRUE(c.gles.hasIndirectDraw);
             EXPECT_EQ(ProgramTypes(c.gles), std::vector<int>({4, 3}));
         }},
        {12,
         {},
         [](const GraphicsCaps& c)
         {
             EXPECT_TRUE(c.isDesktopGL);
             // Features that come with desktop OpenGL at this level, without an extension in the
             // list.
             EXPECT_TRUE(c.gles.hasPolygonMode);
             EXPECT_TRUE(c.gles.hasSeamlessCubeMap);
             EXPECT_TRUE(c.hasMipLevelBias);
             EXPECT_TRUE(c.hasMirrorOnce);
             EXPECT_TRUE(c.gles.hasDirectStateAccess);
             EXPECT_EQ(c.copyTextureSupport, 31u);
             EXPECT_EQ(c.gles.maxTransformFeedbackBuffers, 4);
             EXPECT_EQ(c.gles.defaultFramebufferFlag, 0);
             EXPECT_TRUE(c.hasSeparateMRTBlend);
             EXPECT_NE(c.shaderCaps & kShaderCapsCubeArray, 0u);
         }},
        {2,
         {},
         [](const GraphicsCaps& c)
         {
             // The counterpart to the desktop row: the bias, mirroring, cube arrays, geometry
             // shaders and texture copies are all off when no extension is reported.
             EXPECT_FALSE(c.hasMipLevelBias);
             EXPECT_FALSE(c.hasMirrorOnce);
             EXPECT_EQ(c.shaderCaps & kShaderCapsCubeArray, 0u);
             EXPECT_EQ(c.shaderCaps & kShaderCapsGeometry, 0u);
             EXPECT_EQ(c.copyTextureSupport, 0u);
             EXPECT_FALSE(c.gles.hasDesktopContextRequested);
             EXPECT_TRUE(c.clearNeedsFullViewport);
             EXPECT_TRUE(c.hasHiddenSurfaceRemovalGPU);
             EXPECT_TRUE(c.honorsDiscardContents);
         }},
        {2,
         {"GL_OES_geometry_shader", "GL_EXT_tessellation_shader"},
         [](const GraphicsCaps& c)
         {
             // One extension has the OES prefix and the other the EXT prefix, so detection must
             // not insist on a single family.
             EXPECT_NE(c.shaderCaps & kShaderCapsGeometry, 0u);
             EXPECT_EQ(c.shaderCaps & kShaderCapsTessellation, kShaderCapsTessellation);
         }},
        {1,
         {},
         [](const GraphicsCaps& c)
         {
             // Half-float vertices have no usable dimension without their extension, while format
             // 0 has its full value of 15. The next level 1 row adds the extension and expects 15
             // for both kinds.
             EXPECT_EQ(c.vertexFormatDimensions[1], 0);
             EXPECT_EQ(c.vertexFormatDimensions[0], 15);
             EXPECT_EQ(c.npot, 1);
             EXPECT_EQ(c.npotRT, 1);
             EXPECT_FALSE(c.hasSRGBReadWrite);
             EXPECT_FALSE(c.hasBlendMinMax);
             EXPECT_TRUE(c.gles.hasHighPrecisionFragment);
             EXPECT_EQ(c.gles.bufferCopyMode, 1);
         }},
        {1,
         {"GL_EXT_sRGB", "GL_EXT_pvrtc_sRGB", "GL_OES_vertex_half_float", "GL_EXT_texture_storage"},
         [](const GraphicsCaps& c)
         {
             EXPECT_TRUE(c.hasSRGBReadWrite);
             EXPECT_EQ(c.vertexFormatDimensions[1], 15);
             EXPECT_FALSE(c.gles.hasTextureStorage) << "ES 2 storage needs max level or a newer driver";
         }},
        {1,
         {"GL_EXT_texture_storage", "GL_APPLE_texture_max_level"},
         [](const GraphicsCaps& c)
         {
             // The storage extension is the same as in the row before. Adding the maximum level
             // extension is what turns it on here.
             EXPECT_TRUE(c.gles.hasTextureStorage);
             EXPECT_TRUE(c.gles.hasTextureStorageES2);
             EXPECT_TRUE(c.hasMipMaxLevel);
         }},
    };
    for (const Case& c : cases)
    {
        Detect(c.level, c.extensions);
        c.check(GetGraphicsCaps());
    }
}

TEST_F(FedCapsTest, RenderTextureKindsFollowTheLevelAndExtensions)
{
    struct Case
    {
        int level;
        std::vector<std::string> extensions;
        // The expected flags, in the same order as the columns of the table below.
        bool renderTo3D, sampleableDepth, multiSampleArray, autoResolveArray, logicOps;
    };
    // Multisampled arrays need an extension at level 3 and come without one from level 4.
    // Automatic resolve into arrays needs its extension and multisampled arrays as well: at level
    // 4 the extension is enough, while at level 2 it changes nothing. Logic operations appear in
    // the desktop rows alone.
    const Case cases[] = {
        {1, {}, false, false, false, false, false},
        {2, {}, true, true, false, false, false},
        {3, {}, true, true, false, false, false},
        {3, {"GL_OES_texture_storage_multisample_2d_array"}, true, true, true, false, false},
        {4, {}, true, true, true, false, false},
        {4, {"GL_OVR_multiview_multisampled_render_to_texture"}, true, true, true, true, false},
        {2, {"GL_OVR_multiview_multisampled_render_to_texture"}, true, true, false, false, false},
        {5, {}, true, true, true, false, true},
        {12, {}, true, true, true, false, true},
    };
    for (const Case& c : cases)
    {
        // Gives the driver a real sample count, so a false multisample flag comes from the level
        // or the extensions and not from missing samples.
        m_Fake.integers[GL_MAX_SAMPLES] = 4;
        Detect(c.level, c.extensions);
        const GraphicsCaps& caps = GetGraphicsCaps();
        const std::string where = "level " + std::to_string(c.level) + " with " + std::to_string(c.extensions.size()) +
                                  " extension(s)";
        EXPECT_EQ(caps.hasRenderTo3D, c.renderTo3D) << where;
        EXPECT_EQ(caps.hasSampleableRenderTextureDepth, c.sampleableDepth) << where;
        EXPECT_EQ(caps.hasMultiSample2DArray, c.multiSampleArray) << where;
        EXPECT_EQ(caps.hasMultiSampleAutoResolve2DArray, c.autoResolveArray) << where;
        EXPECT_EQ(caps.hasBlendLogicOps, c.logicOps) << where;
        // Expected off in every row, whatever the level or extension.
        EXPECT_FALSE(caps.hasMemorylessMSAA) << where;
    }
}

TEST_F(FedCapsTest, FragmentPrecisionAndTheBackBufferAtLevel1)
{
    // A range and precision of zero is how OpenGL ES 2 reports that fragment shaders have no
    // highp. The level 1 row in FeatureRowsByLevel leaves the fake's own answers and expects the
    // flag on.
    m_Fake.highFloatRange[0] = 0;
    m_Fake.highFloatRange[1] = 0;
    m_Fake.highFloatPrecision = 0;
    Detect(1);
    EXPECT_FALSE(GetGraphicsCaps().gles.hasHighPrecisionFragment);
    // Describes a 16-bit back buffer with 5, 6 and 5 bits. The Redetect keeps these answers, and
    // the flag becomes 4, where the level 2 and level 12 tests expect 0.
    m_Fake.integers[GL_RED_BITS] = 5;
    m_Fake.integers[GL_GREEN_BITS] = 6;
    m_Fake.integers[GL_BLUE_BITS] = 5;
    Redetect(1);
    EXPECT_EQ(GetGraphicsCaps().gles.defaultFramebufferFlag, 4);
}
} // namespace
} // namespace glestest
