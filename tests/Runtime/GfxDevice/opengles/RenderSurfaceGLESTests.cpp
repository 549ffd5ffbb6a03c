#include "Runtime/GfxDevice/opengles/ContextManagerGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Platform/iOS/GLContextHandle.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"

#include <vector>

// Render surfaces of the OpenGL ES device on Mesa: their GL storage, the
// framebuffer objects made for render targets (drawn into and read back),
// aliases, and destroying surfaces that are in use.
namespace glestest
{
namespace
{
constexpr int kRTFormatARGB32 = 0;
constexpr int kDepth24Stencil8 = 2;
constexpr uint32_t kHasMips = 1u << 1;
constexpr uint32_t kSRGBFlag = 1u << 2;
constexpr uint32_t kShadowMap = 1u << 3;
constexpr uint32_t kNoStorage = 1u << 6;

const Pixel kRed = {255, 0, 0, 255};

// Queries the layer's table does not carry, straight from Mesa.
template <class Proc> Proc MesaProc(const char* name)
{
    return reinterpret_cast<Proc>(LookupProcGLES(name));
}
bool IsTexture(GLuint name)
{
    return MesaProc<PFNGLISTEXTUREPROC>("glIsTexture")(name) == GL_TRUE;
}
bool IsFramebuffer(GLuint name)
{
    return MesaProc<PFNGLISFRAMEBUFFERPROC>("glIsFramebuffer")(name) == GL_TRUE;
}
const Pixel kGreen = {0, 255, 0, 255};

class RenderSurfaceGLESTest : public MesaDeviceTest
{
protected:
    void TearDown() override
    {
        LogCapture quiet;
        if (m_Device != nullptr)
            for (RenderSurface*& surface : m_Surfaces)
                if (surface != nullptr)
                    m_Device->DestroyRenderSurface(surface);
        MesaDeviceTest::TearDown();
    }

    RenderSurfaceGLES* Color(bool withTexture, int size, uint32_t flags = 0, int samples = 1, int dim = kTexDim2D,
                             int depth = 1)
    {
        const TextureID id = withTexture ? m_Device->CreateTextureID() : TextureID();
        RenderSurface* surface =
            m_Device->CreateRenderColorSurface(id, size, size, samples, depth, dim, kRTFormatARGB32, flags);
        m_Surfaces.push_back(surface);
        return static_cast<RenderSurfaceGLES*>(surface);
    }
    RenderSurfaceGLES* Depth(bool withTexture, int size, uint32_t flags = 0, int depthFormat = kDepth24Stencil8)
    {
        const TextureID id = withTexture ? m_Device->CreateTextureID() : TextureID();
        RenderSurface* surface =
            m_Device->CreateRenderDepthSurface(id, size, size, 1, 1, kTexDim2D, depthFormat, flags);
        m_Surfaces.push_back(surface);
        return static_cast<RenderSurfaceGLES*>(surface);
    }
    void Destroy(RenderSurface* surface)
    {
        for (RenderSurface*& held : m_Surfaces)
            if (held == surface)
                m_Device->DestroyRenderSurface(held);
    }
    static GfxRenderTargetSetup Setup(RenderSurface* color, RenderSurface* depth, int mip = 0, int face = -1,
                                      int slice = 0)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        setup.mipLevel = mip;
        setup.cubemapFace = face;
        setup.depthSlice = slice;
        return setup;
    }
    void ClearTo(const GfxRenderTargetSetup& setup, const Pixel& color)
    {
        m_Device->SetRenderTargets(setup);
        m_Device->Clear(kGfxClearColor, ColorRGBAf(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1.0f), 1.0f,
                        0);
    }
    const TextureRecordGLES* Record(TextureID id)
    {
        TextureIdMap::ReadScope lock;
        return static_cast<const TextureRecordGLES*>(TextureIdMap::Find(id));
    }
    std::vector<uint8_t> Read(const RenderSurface* surface, GLenum target, int level, int layer, int size)
    {
        std::vector<uint8_t> pixels =
            ReadTextureLevel(Record(surface->textureID)->name, target, level, layer, size, size);
        m_Device->InvalidateState();
        return pixels;
    }
    GLint TexParameter(GLuint name, GLenum parameter)
    {
        GLint value = 0;
        Mesa().BindTexture(GL_TEXTURE_2D, name);
        Mesa().GetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
        Mesa().BindTexture(GL_TEXTURE_2D, 0);
        m_Device->InvalidateState();
        return value;
    }
    FramebufferStateGLES& State() { return m_Device->CurrentFramebuffer(); }

    std::vector<RenderSurface*> m_Surfaces;
};

TEST_F(RenderSurfaceGLESTest, ColourSurfacesBecomeTexturesOrRenderbuffers)
{
    struct StorageCase
    {
        const char* what;
        bool texture;
        uint32_t flags;
        int samples;
        int format, mipCount, clampedSamples;
    };
    const StorageCase cases[] = {
        {"texture", true, 0, 1, 8, 1, 1},
        {"sRGB texture", true, kSRGBFlag, 1, 4, 1, 1},
        {"texture with mipmaps", true, kHasMips, 1, 8, 7, 1},
        {"renderbuffer", false, 0, 1, 8, 0, 1},
        {"samples clamped to the device's", false, 0, 16, 8, 0, 4},
    };
    ASSERT_EQ(4, GetGraphicsCaps().gles.maxSamples);
    for (const StorageCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        RenderSurfaceGLES* surface = Color(c.texture, 64, c.flags, c.samples);
        EXPECT_EQ(0u, surface->flags & kNoStorage);
        EXPECT_EQ(c.format, surface->format);
        EXPECT_EQ(c.clampedSamples, surface->samples);
        EXPECT_EQ(1, *surface->refCount);
        EXPECT_EQ(0u, surface->stencilRenderbuffer);
        if (c.texture)
        {
            const TextureRecordGLES* record = Record(surface->textureID);
            ASSERT_NE(nullptr, record);
            EXPECT_NE(0u, record->name);
            EXPECT_EQ(c.format, record->format);
            EXPECT_EQ(c.mipCount, record->mipCount);
            EXPECT_EQ(0u, surface->renderbuffer);
        }
        else
        {
            EXPECT_NE(0u, surface->renderbuffer);
            GLint samples = 0;
            Mesa().BindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
            MesaProc<PFNGLGETRENDERBUFFERPARAMETERIVPROC>("glGetRenderbufferParameteriv")(
                GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
            Mesa().BindRenderbuffer(GL_RENDERBUFFER, 0);
            EXPECT_EQ(c.clampedSamples > 1 ? c.clampedSamples : 0, samples);
        }
    }
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceGLESTest, DepthStorageStencilAndShadowMaps)
{
    // Packed depth-stencil on Mesa: no separate stencil renderbuffer.
    ASSERT_TRUE(GetGraphicsCaps().gles.hasPackedDepthStencil);
    EXPECT_EQ(0u, Depth(false, 32)->stencilRenderbuffer);
    // Fed without it, a separate one; with the old-Adreno restriction, none.
    GetGraphicsCaps().gles.hasPackedDepthStencil = false;
    EXPECT_NE(0u, Depth(false, 32)->stencilRenderbuffer);
    GetGraphicsCaps().gles.hasAdrenoDepthTextureRestriction = true;
    EXPECT_EQ(0u, Depth(false, 32)->stencilRenderbuffer);
    GetGraphicsCaps().gles.hasPackedDepthStencil = true;
    GetGraphicsCaps().gles.hasAdrenoDepthTextureRestriction = false;

    // A shadow-map depth texture compares with GL_LEQUAL; a plain one does not.
    const RenderSurfaceGLES* shadow = Depth(true, 32, kShadowMap, 1);
    const RenderSurfaceGLES* plain = Depth(true, 32, 0, 1);
    EXPECT_EQ(83, shadow->format);
    EXPECT_EQ(GL_COMPARE_REF_TO_TEXTURE, TexParameter(Record(shadow->textureID)->name, GL_TEXTURE_COMPARE_MODE));
    EXPECT_EQ(GL_LEQUAL, TexParameter(Record(shadow->textureID)->name, GL_TEXTURE_COMPARE_FUNC));
    EXPECT_EQ(GL_NONE, TexParameter(Record(plain->textureID)->name, GL_TEXTURE_COMPARE_MODE));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceGLESTest, AFormatWithoutAGLFormGetsNoStorage)
{
    EntryCapture entries;
    LogCapture quiet;
    RenderSurfaceGLES* surface = Color(true, 16);
    Destroy(surface);
    RenderSurface* bad =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 99, 0);
    m_Surfaces.push_back(bad);
    EXPECT_NE(0u, bad->flags & kNoStorage);
    ASSERT_EQ(1u, entries.entries.size());
    EXPECT_EQ(kLogModeError, entries.entries[0].mode);
}

TEST_F(RenderSurfaceGLESTest, DrawingIntoATextureTargetReadsBack)
{
    RenderSurfaceGLES* color = Color(true, 32);
    RenderSurfaceGLES* depth = Depth(false, 32);
    m_Device->BeginFrame();
    ClearTo(Setup(color, depth), kRed);
    EXPECT_TRUE(AllPixelsAre(Read(color, GL_TEXTURE_2D, 0, -1, 32), kRed));
    // One object per key: the same setup again makes no new one.
    const size_t cached = State().cache.size();
    ClearTo(Setup(color, depth), kGreen);
    EXPECT_EQ(cached, State().cache.size());
    EXPECT_TRUE(AllPixelsAre(Read(color, GL_TEXTURE_2D, 0, -1, 32), kGreen));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceGLESTest, MipLevelsFacesAndSlicesGetTheirOwnFramebuffers)
{
    m_Device->BeginFrame();
    // Mip level 2 of a mipmapped target.
    RenderSurfaceGLES* mipped = Color(true, 32, kHasMips);
    ClearTo(Setup(mipped, nullptr, 0), kRed);
    ClearTo(Setup(mipped, nullptr, 2), kGreen);
    EXPECT_TRUE(AllPixelsAre(Read(mipped, GL_TEXTURE_2D, 2, -1, 8), kGreen));
    EXPECT_TRUE(AllPixelsAre(Read(mipped, GL_TEXTURE_2D, 0, -1, 32), kRed));

    // A cube: face 3 alone, then the whole cube layered (slice -1).
    RenderSurfaceGLES* cube = Color(true, 16, 0, 1, kTexDimCUBE);
    ClearTo(Setup(cube, nullptr, 0, -1, -1), kRed);
    ClearTo(Setup(cube, nullptr, 0, 3, 0), kGreen);
    for (int face = 0; face < 6; ++face)
        EXPECT_TRUE(
            AllPixelsAre(Read(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, -1, 16), face == 3 ? kGreen : kRed))
            << "face " << face;

    // Array layers.
    RenderSurfaceGLES* array = Color(true, 8, 0, 1, kTexDim2DArray, 3);
    ClearTo(Setup(array, nullptr, 0, -1, -1), kRed);
    ClearTo(Setup(array, nullptr, 0, -1, 1), kGreen);
    for (int layer = 0; layer < 3; ++layer)
        EXPECT_TRUE(AllPixelsAre(Read(array, 0, 0, layer, 8), layer == 1 ? kGreen : kRed)) << "layer " << layer;

    // Each distinct level, face and slice has its own object.
    std::vector<GLuint> names;
    for (const auto& [key, handle] : State().cache)
        names.push_back(handle.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.end(), std::adjacent_find(names.begin(), names.end()));
    EXPECT_EQ(7u, names.size()); // the default framebuffer and six targets
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceGLESTest, AColourWithoutStorageAndADepthMakeADepthOnlyFramebuffer)
{
    GetGraphicsCaps().gles.noDrawBuffersOnDepthOnly = true;
    RenderSurfaceGLES* color = Color(true, 16, kNoStorage);
    RenderSurfaceGLES* depth = Depth(true, 16);
    const GfxRenderTargetSetup setup = Setup(color, depth);
    EXPECT_EQ(0, FramebufferKeyGLES::FromSetup(setup).colorCount);
    EXPECT_TRUE(FramebufferKeyGLES::FromSetup(setup).hasDepth);
    m_Tracer.calls.clear();
    m_Device->SetRenderTargets(setup);
    const std::vector<GLCall> drawBuffers = CallsNamed("glDrawBuffers");
    ASSERT_EQ(1u, drawBuffers.size());
    EXPECT_EQ(1.0, drawBuffers[0].args[0]);
    // Depth and stencil of the one depth texture; no colour attachment.
    EXPECT_EQ(2u, CountCalls("glFramebufferTexture2D"));
    EXPECT_EQ(0u, CountCalls("glFramebufferRenderbuffer"));
}

TEST_F(RenderSurfaceGLESTest, DestroyingTheActiveTargetFallsBackToTheDefaultFramebuffer)
{
    RenderSurfaceGLES* color = Color(true, 16);
    m_Device->BeginFrame();
    ClearTo(Setup(color, nullptr), kRed);
    const ContextNameGLES target = State().boundFramebuffer;
    ASSERT_NE(0u, target.name);
    const GLuint texture = Record(color->textureID)->name;

    EntryCapture entries;
    LogCapture quiet;
    Destroy(color);
    ASSERT_EQ(1u, entries.entries.size());
    EXPECT_EQ("RenderTexture warning: Destroying active render texture. Switching to main context.",
              entries.entries[0].message);
    EXPECT_EQ(kLogModeError, entries.entries[0].mode);
    EXPECT_EQ(m_Device->GetBackBufferColorSurface(), m_Device->GetActiveRenderColorSurface(0));
    EXPECT_EQ(1u, State().cache.size());
    EXPECT_FALSE(IsFramebuffer(target.name));
    EXPECT_FALSE(IsTexture(texture));
    EXPECT_EQ(0, MesaInteger(GL_DRAW_FRAMEBUFFER_BINDING));
    // The default framebuffer draws again.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    EXPECT_EQ(kGreen, At(ReadFrame(), 5, 5));
}

TEST_F(RenderSurfaceGLESTest, AliasesShareTheTextureUntilTheLastGoes)
{
    RenderSurfaceGLES* source = Color(true, 16);
    const GLuint texture = Record(source->textureID)->name;
    RenderSurface* alias = m_Device->CreateAliasRenderSurface(m_Device->CreateTextureID(), source);
    m_Surfaces.push_back(alias);
    ASSERT_NE(nullptr, Record(alias->textureID));
    EXPECT_EQ(texture, Record(alias->textureID)->name);
    EXPECT_EQ(2, *source->refCount);

    const TextureID sourceID = source->textureID;
    Destroy(source);
    EXPECT_EQ(nullptr, Record(sourceID));
    EXPECT_TRUE(IsTexture(texture));
    EXPECT_EQ(1, *static_cast<RenderSurfaceGLES*>(alias)->refCount);
    Destroy(alias);
    EXPECT_FALSE(IsTexture(texture));
}
TEST_F(RenderSurfaceGLESTest, DiscardedContentsAreClearedAtTheNextBindAndStoreActionsInvalidateOnce)
{
    RenderSurfaceGLES* color = Color(true, 16);
    const GfxRenderTargetSetup target = Setup(color, nullptr);
    m_Device->BeginFrame();
    ClearTo(target, kRed);
    m_Device->SetRenderTargets(State().defaultSetup);
    ApplyPendingFramebufferGLES(State());

    // Not a target now: only the load action.
    RenderSurface* discarded = color;
    m_Device->DiscardContents(discarded);
    EXPECT_EQ(2, color->loadAction);
    EXPECT_EQ(0, color->storeAction);
    GetGraphicsCaps().gles.invalidatesOnBind = true; // as on Adreno
    m_Tracer.calls.clear();
    m_Device->SetRenderTargets(target);
    ApplyPendingFramebufferGLES(State());
    std::vector<std::string> order;
    for (const GLCall& call : m_Tracer.calls)
        if (call.name == "glInvalidateFramebuffer" || call.name == "glClear")
            order.push_back(call.name);
    EXPECT_EQ((std::vector<std::string>{"glInvalidateFramebuffer", "glClear"}), order);
    EXPECT_EQ(0, color->loadAction);
    EXPECT_TRUE(AllPixelsAre(Read(color, GL_TEXTURE_2D, 0, -1, 16), Pixel{0, 0, 0, 255}));

    // A target now: the store action too, acted on once when it is left.
    m_Device->DiscardContents(discarded);
    EXPECT_EQ(1, color->storeAction);
    m_Tracer.calls.clear();
    m_Device->SetRenderTargets(State().defaultSetup);
    const std::vector<GLCall> invalidations = CallsNamed("glInvalidateFramebuffer");
    ASSERT_EQ(1u, invalidations.size());
    EXPECT_EQ((std::vector<double>{GL_FRAMEBUFFER, 1}),
              std::vector<double>(invalidations[0].args.begin(), invalidations[0].args.begin() + 2));
    EXPECT_EQ(0, color->storeAction);
    m_Tracer.calls.clear();
    m_Device->SetRenderTargets(target);
    m_Device->SetRenderTargets(State().defaultSetup);
    EXPECT_EQ(0u, CountCalls("glInvalidateFramebuffer"));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceGLESTest, AutomaticMipmapsAppearOnceTheTargetIsLeft)
{
    RenderSurfaceGLES* color = Color(true, 16, kHasMips | kSurfaceFlagAutoMips);
    m_Device->BeginFrame();
    ClearTo(Setup(color, nullptr), kGreen);
    EXPECT_EQ(0u, CountCalls("glGenerateMipmap"));
    m_Device->SetRenderTargets(State().defaultSetup);
    ApplyPendingFramebufferGLES(State());
    EXPECT_EQ(1u, CountCalls("glGenerateMipmap"));
    EXPECT_TRUE(AllPixelsAre(Read(color, GL_TEXTURE_2D, 1, -1, 8), kGreen));
}

TEST_F(RenderSurfaceGLESTest, TargetChangesWithoutWorkBindNothing)
{
    RenderSurfaceGLES* a = Color(true, 16);
    RenderSurfaceGLES* b = Color(false, 16);
    m_Device->BeginFrame();
    ClearTo(Setup(a, nullptr), kRed);
    ClearTo(Setup(b, nullptr), kRed);
    m_Tracer.calls.clear();
    const uint32_t before = m_Device->GetFrameStats().GetDrawCounters().renderTargetSwitches;
    for (int i = 0; i < 4; ++i)
        m_Device->SetRenderTargets(Setup(i % 2 == 0 ? a : b, nullptr));
    EXPECT_EQ(0u, CountCalls("glBindFramebuffer"));
    EXPECT_EQ(before + 4, m_Device->GetFrameStats().GetDrawCounters().renderTargetSwitches);
    // The same setup again is ignored; forced, it binds at once.
    m_Device->SetRenderTargets(Setup(b, nullptr));
    EXPECT_EQ(before + 4, m_Device->GetFrameStats().GetDrawCounters().renderTargetSwitches);
    // (GL still has b's framebuffer bound from the last clear.)
    GfxRenderTargetSetup forced = Setup(a, nullptr);
    forced.flags = kRenderTargetSetupForce;
    m_Device->SetRenderTargets(forced);
    EXPECT_EQ(1u, CountCalls("glBindFramebuffer"));
}
TEST_F(RenderSurfaceGLESTest, ShellSurfacesDescribeTheShellsOwnObjects)
{
    // Without a surface or a GL name there is nothing to register.
    EXPECT_FALSE(RegisterNativeSurfaceTextureGLES(nullptr, 0).IsValid());
    // A GL name gets a new id whose record names it.
    const TextureID id = RegisterNativeSurfaceTextureGLES(nullptr, 55);
    ASSERT_TRUE(id.IsValid());
    const TextureRecordGLES* record = Record(id);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(55u, record->name);
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), record->target);
    EXPECT_EQ(8, record->format);
    EXPECT_EQ(1, record->width);
    EXPECT_EQ(1, record->height);
    m_Device->UnregisterNativeTexture(id);

    struct NativeCase
    {
        const char* what;
        uint32_t flags;
        GLenum internalFormat;
        int dim, samples, format;
        bool empty;
    };
    const NativeCase cases[] = {
        {"no storage", kNoStorage, GL_RGBA8, kTexDimCUBE, 1, 0, true},
        {"RGBA8 renderbuffer", 0, GL_RGBA8, kTexDim2D, 4, 8, false},
        {"sRGB renderbuffer", 0, GL_SRGB8_ALPHA8, kTexDim2D, 4, 4, false},
    };
    for (const NativeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const SurfaceSizeDesc size{32, 16, 3, 8, 1};
        RenderSurfaceGLES* surface = InitSurfaceFromNativeFormatGLES(nullptr, true, kTexDimCUBE, TextureID(), 9,
                                                                     c.internalFormat, c.flags, size);
        ASSERT_NE(nullptr, surface);
        EXPECT_EQ(32, surface->width);
        EXPECT_EQ(16, surface->height);
        EXPECT_EQ(c.samples, surface->samples);
        EXPECT_EQ(c.empty ? kTexDim2D : kTexDimCUBE, surface->dim);
        EXPECT_EQ(1, surface->backBuffer);
        EXPECT_EQ(1, *surface->refCount);
        EXPECT_FALSE(surface->textureID.IsValid());
        if (c.empty)
            EXPECT_EQ(kNoStorage, surface->flags);
        else
        {
            EXPECT_EQ(9u, surface->renderbuffer);
            EXPECT_EQ(c.format, surface->format);
        }
        // The shell's renderbuffer stays the shell's.
        surface->renderbuffer = 0;
        ReleaseRenderSurfaceGLES(m_Device->GetApi(), *surface);
        m_Device->DeallocRenderSurface(surface);
    }
}
TEST_F(RenderSurfaceGLESTest, MultisampledTargetsResolveIntoTexturesByABlit)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasMultisampledRenderbuffers);
    RenderSurfaceGLES* msaa = Color(false, 32, 0, 4);
    RenderSurfaceGLES* resolved = Color(true, 32);
    ASSERT_EQ(4, msaa->samples);
    GlslGpuProgramGLES* program = MakeProgram(ReadContentShader("VertexColor.glsl"));
    StartFrame();
    UseProgram(program);
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterStateDesc()));
    ClearTo(Setup(msaa, nullptr), Pixel{0, 0, 255, 255});
    // Red below the diagonal x + y = 0.
    Draw({{-1, -1, 0, 255, 0, 0, 255}, {-1, 1, 0, 255, 0, 0, 255}, {1, -1, 0, 255, 0, 0, 255}}, {0, 1, 2});
    m_Tracer.calls.clear();
    m_Device->ResolveColorSurface(msaa, resolved);
    EXPECT_EQ(1u, CountCalls("glBlitFramebuffer"));

    const std::vector<uint8_t> pixels = Read(resolved, GL_TEXTURE_2D, 0, -1, 32);
    auto at = [&](int x, int y) { return &pixels[(size_t(y) * 32 + x) * 4]; };
    EXPECT_EQ(255, at(3, 3)[0]);
    EXPECT_EQ(0, at(3, 3)[2]);
    EXPECT_EQ(0, at(28, 28)[0]);
    EXPECT_EQ(255, at(28, 28)[2]);
    int mixed = 0;
    for (int x = 0; x < 32; ++x)
    {
        const uint8_t* edge = at(x, 31 - x);
        if (edge[0] > 0 && edge[0] < 255 && edge[2] > 0 && edge[2] < 255)
            ++mixed;
    }
    EXPECT_GT(mixed, 16) << "edge pixels lie between the two colours";

    // The GPU resolves by itself with multisampled render-to-texture.
    GetGraphicsCaps().gles.hasMultisampledRenderToTexture = true;
    m_Tracer.calls.clear();
    m_Device->ResolveColorSurface(msaa, resolved);
    EXPECT_EQ(0u, CountCalls("glBlitFramebuffer"));
    GetGraphicsCaps().gles.hasMultisampledRenderToTexture = false;

    // Warnings, and nothing resolved.
    struct WarningCase
    {
        RenderSurface* source;
        RenderSurface* destination;
        const char* text;
    };
    const WarningCase cases[] = {
        {msaa, Depth(true, 32), "RenderTexture: Resolving non-color surfaces."},
        {resolved, resolved, "RenderTexture: Resolving NULL buffers."},
        {msaa, msaa, "RenderTexture: Resolving NULL buffers."},
    };
    for (const WarningCase& c : cases)
    {
        EntryCapture entries;
        LogCapture quiet;
        m_Tracer.calls.clear();
        m_Device->ResolveColorSurface(c.source, c.destination);
        ASSERT_EQ(1u, entries.entries.size());
        EXPECT_EQ(c.text, entries.entries[0].message);
        EXPECT_EQ(kLogModeWarning, entries.entries[0].mode);
        EXPECT_EQ(0u, CountCalls("glBlitFramebuffer"));
    }
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}
TEST_F(RenderSurfaceGLESTest, ASurfaceDestroyedInAnotherContextLeavesItsFramebuffersUntilTheirContextReturns)
{
    RenderSurfaceGLES* color = Color(true, 16);
    m_Device->BeginFrame();
    ClearTo(Setup(color, nullptr), kRed);
    FramebufferStateGLES& master = State();
    const ContextNameGLES made = master.boundFramebuffer;
    ASSERT_EQ(2u, master.cache.size());

    std::shared_ptr<uikit::GLContext> second = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3, m_Context.get());
    ASSERT_TRUE(second && uikit::GLContext::SetCurrent(second)) << uikit::GLContext::LastError();
    m_Device->SetActiveContext(reinterpret_cast<void*>(GetCurrentContextHandle()));
    ASSERT_NE(&master, &State());
    {
        LogCapture quiet;
        Destroy(color);
    }
    EXPECT_FALSE(master.currentValid);
    EXPECT_EQ(1u, master.forgetTextures.size());
    EXPECT_EQ(2u, master.cache.size());

    ASSERT_TRUE(uikit::GLContext::SetCurrent(m_Context));
    m_Device->SetActiveContext(reinterpret_cast<void*>(kCurrentContextHandleGLES));
    EXPECT_EQ(&master, &State());
    EXPECT_EQ(1u, master.cache.size());
    EXPECT_TRUE(master.forgetTextures.empty());
    EXPECT_FALSE(IsFramebuffer(made.name));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceGLESTest, TheShellsOwnFramebufferIsUsedForItsSetup)
{
    // A surface over a renderbuffer the shell made, and its framebuffer.
    GLuint renderbuffer = 0, framebuffer = 0;
    Mesa().GenRenderbuffers(1, &renderbuffer);
    Mesa().BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    Mesa().RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    Mesa().GenFramebuffers(1, &framebuffer);
    Mesa().BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    Mesa().FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    Mesa().BindFramebuffer(GL_FRAMEBUFFER, 0);
    m_Device->InvalidateState();
    RenderSurfaceGLES* surface = InitSurfaceFromNativeFormatGLES(nullptr, true, kTexDim2D, TextureID(), renderbuffer,
                                                                 GL_RGBA8, 0, SurfaceSizeDesc{8, 8, 1, 1, 0});
    const GfxRenderTargetSetup setup = Setup(surface, nullptr);
    RegisterFramebufferGLES(State(), setup, framebuffer, GetCurrentContextHandle());
    m_Tracer.calls.clear();
    m_Device->BeginFrame();
    ClearTo(setup, kRed);
    EXPECT_EQ(0u, CountCalls("glGenFramebuffers"));
    EXPECT_EQ(GLint(framebuffer), MesaInteger(GL_DRAW_FRAMEBUFFER_BINDING));
    std::vector<uint8_t> pixel(4);
    Mesa().BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    Mesa().ReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    Mesa().BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    m_Device->InvalidateState();
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), pixel);

    m_Device->SetRenderTargets(State().defaultSetup);
    ApplyPendingFramebufferGLES(State());
    surface->renderbuffer = 0; // the shell's
    ReleaseRenderSurfaceGLES(m_Device->GetApi(), *surface);
    m_Device->DeallocRenderSurface(surface);
    Mesa().DeleteFramebuffers(1, &framebuffer);
    Mesa().DeleteRenderbuffers(1, &renderbuffer);
    m_Device->InvalidateState();
}
} // namespace
} // namespace glestest
