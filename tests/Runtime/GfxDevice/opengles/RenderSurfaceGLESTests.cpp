/*
 * Runs the device's render-surface code and checks both the GL objects it leaves and the GL calls
 * it makes. A test makes surfaces through the fixture's helpers, which hold them until teardown,
 * puts them into a GfxRenderTargetSetup, and compares texels, GL queries or the calls the tracer
 * recorded. SetRenderTargets leaves the GL bind pending unless it is forced; a clear or
 * ApplyPendingFramebufferGLES carries it out, so tests about binding apply it themselves. The
 * capability flags are shared state that many tests change to reach another path, and raw GL calls
 * go behind the device's cached state, which InvalidateState then drops.
 */
#include "Runtime/GfxDevice/opengles/ContextManagerGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Platform/iOS/GLContextHandle.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"

#include <functional>
#include <vector>

// Render surfaces of the OpenGL ES device on Mesa: their GL storage, the
// framebuffer objects made for render targets (drawn into and read back),
// aliases, and destroying surfaces that are in use.
namespace glestest
{
namespace
{
// These numbers go straight to the device as formats and flag bits, so they must stay equal to the
// ones it tests for. Flags combine by or: mipmaps with a shadow map would be 2 + 8 = 10.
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
    // Nothing checks that Proc fits the name, so a caller has to pair an entry point with its own
    // function pointer type.
    return reinterpret_cast<Proc>(LookupProcGLES(name));
}
bool IsTexture(GLuint name)
{
    // GL answers true for a name that has been bound and not deleted since, which is what lets the
    // tests see whether a destroy really reached GL. A name that was generated but not yet bound
    // also gives false.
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
    // The surfaces go first because destroying them needs the device, which the base class takes
    // down. The loop variable refers to the slot itself, so a slot that Destroy already emptied is
    // skipped and not destroyed twice.
    void TearDown() override
    {
        // Destroying a surface that is still the active target logs an error, and a test may well
        // end with its last target bound.
        LogCapture quiet;
        if (m_Device != nullptr)
            for (RenderSurface*& surface : m_Surfaces)
                if (surface != nullptr)
                    m_Device->DestroyRenderSurface(surface);
        MesaDeviceTest::TearDown();
    }

    // A valid texture id asks for texture storage and an invalid one for a renderbuffer, so
    // withTexture picks between the two. Width and height are both size. The surface is held in
    // m_Surfaces and callers must not free it themselves; to end it early they call Destroy.
    RenderSurfaceGLES* Color(bool withTexture, int size, uint32_t flags = 0, int samples = 1, int dim = kTexDim2D,
                             int depth = 1)
    {
        const TextureID id = withTexture ? m_Device->CreateTextureID() : TextureID();
        RenderSurface* surface =
            m_Device->CreateRenderColorSurface(id, size, size, samples, depth, dim, kRTFormatARGB32, flags);
        m_Surfaces.push_back(surface);
        return static_cast<RenderSurfaceGLES*>(surface);
    }
    // Works like Color but with one sample and one layer fixed, so tests that need a multisampled
    // depth surface call the device directly and add the result to m_Surfaces.
    RenderSurfaceGLES* Depth(bool withTexture, int size, uint32_t flags = 0, int depthFormat = kDepth24Stencil8)
    {
        const TextureID id = withTexture ? m_Device->CreateTextureID() : TextureID();
        RenderSurface* surface =
            m_Device->CreateRenderDepthSurface(id, size, size, 1, 1, kTexDim2D, depthFormat, flags);
        m_Surfaces.push_back(surface);
        return static_cast<RenderSurfaceGLES*>(surface);
    }
    // Looks the surface up in m_Surfaces and destroys it through the slot, so that TearDown sees
    // the change. A pointer that is not held there is ignored, which is why surfaces made from the
    // shell's objects are released by hand.
    void Destroy(RenderSurface* surface)
    {
        for (RenderSurface*& held : m_Surfaces)
            if (held == surface)
                m_Device->DestroyRenderSurface(held);
    }
    // The count stays 1 even for a null colour; a test with two colours sets the second slot and
    // the count itself. Face -1 names no cube face, and slice -1 asks for the whole cube or array
    // to be attached as layers.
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
    // The clear carries out the pending bind, so after this call GL really has the target bound.
    // The fourth component of color is not used: alpha is cleared to 1, which matches the 255 in
    // kRed and kGreen.
    void ClearTo(const GfxRenderTargetSetup& setup, const Pixel& color)
    {
        m_Device->SetRenderTargets(setup);
        m_Device->Clear(kGfxClearColor, ColorRGBAf(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1.0f), 1.0f,
                        0);
    }
    // The lock covers the lookup and is gone when the pointer is returned, so callers use the
    // record before the id is unregistered. An id whose storage was not made, or was destroyed,
    // gives null.
    const TextureRecordGLES* Record(TextureID id)
    {
        TextureIdMap::ReadScope lock;
        return static_cast<const TextureRecordGLES*>(TextureIdMap::Find(id));
    }
    // size is that of the level being read, not of the surface: level 2 of a 32 pixel target is
    // read with 8. A layer of -1 means the target has no layers. The surface must have a texture,
    // since its record is used without a check.
    std::vector<uint8_t> Read(const RenderSurface* surface, GLenum target, int level, int layer, int size)
    {
        std::vector<uint8_t> pixels =
            ReadTextureLevel(Record(surface->textureID)->name, target, level, layer, size, size);
        // The read-back uses GL directly, so what the device remembers as bound may no longer be
        // true.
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
    // This follows the active context: after a context switch it returns another object. A test
    // that needs the earlier context's state has to keep the reference it got before.
    FramebufferStateGLES& State() { return m_Device->CurrentFramebuffer(); }

    std::vector<RenderSurface*> m_Surfaces;
};

// Checks the surface's own fields, its texture record and what GL reports for the same storage,
// because the three are filled separately and must agree.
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
    // With mipmaps a 64 pixel texture has 7 levels: 64, 32, 16, 8, 4, 2 and 1. The 16 samples
    // asked for come out as 4, the limit asserted below. The mip count of 0 in the renderbuffer
    // rows is a filler, as it is compared for textures alone.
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
            // GL reports 0 samples for storage made without multisampling, while the surface says
            // 1, so 1 is compared as 0 and 4 as 4.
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
    // Both flags matter at once here: packed storage is still off, so without the restriction this
    // surface would get a separate stencil renderbuffer like the one before it.
    GetGraphicsCaps().gles.hasAdrenoDepthTextureRestriction = true;
    EXPECT_EQ(0u, Depth(false, 32)->stencilRenderbuffer);
    // The flags are read when a surface is made, so they go back before the depth textures below
    // are created.
    GetGraphicsCaps().gles.hasPackedDepthStencil = true;
    GetGraphicsCaps().gles.hasAdrenoDepthTextureRestriction = false;

    // A shadow-map depth texture compares with GL_LEQUAL; a plain one does not.
    const RenderSurfaceGLES* shadow = Depth(true, 32, kShadowMap, 1);
    const RenderSurfaceGLES* plain = Depth(true, 32, 0, 1);
    EXPECT_EQ(83, shadow->format);
    // In this mode a sampler returns the result of comparing a reference with the stored depth,
    // not the depth itself. With GL_LEQUAL the reference passes when it is not greater than the
    // stored value.
    EXPECT_EQ(GL_COMPARE_REF_TO_TEXTURE, TexParameter(Record(shadow->textureID)->name, GL_TEXTURE_COMPARE_MODE));
    EXPECT_EQ(GL_LEQUAL, TexParameter(Record(shadow->textureID)->name, GL_TEXTURE_COMPARE_FUNC));
    EXPECT_EQ(GL_NONE, TexParameter(Record(plain->textureID)->name, GL_TEXTURE_COMPARE_MODE));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceGLESTest, AFormatWithoutAGLFormGetsNoStorage)
{
    EntryCapture entries;
    LogCapture quiet;
    // A surface with a known format is made and destroyed first, while the log entries are already
    // being captured. The single entry expected further down therefore belongs to the bad format,
    // and the normal path is shown to log nothing.
    RenderSurfaceGLES* surface = Color(true, 16);
    Destroy(surface);
    RenderSurface* bad =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 99, 0);
    // A failed creation still returns a surface, marked with the no-storage bit, so it has to be
    // held and destroyed like a good one.
    m_Surfaces.push_back(bad);
    EXPECT_NE(0u, bad->flags & kNoStorage);
    ASSERT_EQ(1u, entries.entries.size());
    EXPECT_EQ(kLogModeError, entries.entries[0].mode);

    // Graphics formats the GL table has no form for, refused before any GL call.
    for (int format : {0, 58, 78, 79, 136, 141})
    {
        // Colour and depth surfaces are both tried, so six formats make twelve refusals.
        for (bool color : {true, false})
        {
            // This goes below the device's create calls to the storage function itself. The
            // surface is bare memory with a few fields set, it is not put into m_Surfaces, and
            // since no reference count was made for it, it is deallocated without a release.
            RenderSurfaceGLES* raw = static_cast<RenderSurfaceGLES*>(m_Device->AllocRenderSurface(color));
            raw->textureID = m_Device->CreateTextureID();
            raw->width = raw->height = 16;
            raw->dim = kTexDim2D;
            entries.entries.clear();
            // Cleared after the id is made and the fields are set, so that a recorded call could
            // come only from the storage function.
            m_Tracer.calls.clear();
            EXPECT_FALSE(CreateRenderSurfaceStorageGLES(m_Device->GetDeviceState(), *raw, format, color)) << format;
            EXPECT_TRUE(m_Tracer.calls.empty()) << format;
            EXPECT_EQ(nullptr, raw->refCount) << format;
            EXPECT_EQ(nullptr, Record(raw->textureID)) << format;
            ASSERT_EQ(1u, entries.entries.size()) << format;
            EXPECT_EQ(kLogModeError, entries.entries[0].mode);
            m_Device->DeallocRenderSurface(raw);
        }
    }
}

// The colour is a texture and the depth a renderbuffer, so one framebuffer has to take both kinds
// of attachment.
TEST_F(RenderSurfaceGLESTest, DrawingIntoATextureTargetReadsBack)
{
    RenderSurfaceGLES* color = Color(true, 32);
    RenderSurfaceGLES* depth = Depth(false, 32);
    m_Device->BeginFrame();
    ClearTo(Setup(color, depth), kRed);
    EXPECT_TRUE(AllPixelsAre(Read(color, GL_TEXTURE_2D, 0, -1, 32), kRed));
    // One object per key: the same setup again makes no new one.
    const size_t cached = State().cache.size();
    // Clearing to another colour matters: it shows that the cached object still leads to the same
    // texture and that the second clear was not dropped as a repeat.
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
    // Level 0 is cleared first and read last. If the second setup had reached the first one's
    // framebuffer, level 0 would be green. Level 2 of 32 pixels is 32 / 4 = 8 wide.
    ClearTo(Setup(mipped, nullptr, 0), kRed);
    ClearTo(Setup(mipped, nullptr, 2), kGreen);
    EXPECT_TRUE(AllPixelsAre(Read(mipped, GL_TEXTURE_2D, 2, -1, 8), kGreen));
    EXPECT_TRUE(AllPixelsAre(Read(mipped, GL_TEXTURE_2D, 0, -1, 32), kRed));

    // A cube: face 3 alone, then the whole cube layered (slice -1).
    RenderSurfaceGLES* cube = Color(true, 16, 0, 1, kTexDimCUBE);
    // One layered clear fills the six faces at once. The single green face after it proves that
    // face 3 has a framebuffer of its own and that the clear through it stays off the other five.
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
    // The target is passed as 0 here, unlike for the cube faces, where the face is part of the
    // target; for an array the layer alone says what to read.
    for (int layer = 0; layer < 3; ++layer)
        EXPECT_TRUE(AllPixelsAre(Read(array, 0, 0, layer, 8), layer == 1 ? kGreen : kRed)) << "layer " << layer;

    // Each distinct level, face and slice has its own object.
    std::vector<GLuint> names;
    for (const auto& [key, handle] : State().cache)
        names.push_back(handle.name);
    // Sorting puts equal names next to each other, where adjacent_find can see them; getting the
    // end back means that no two cache entries share an object. The six targets are mip levels 0
    // and 2, the whole cube and face 3, and the whole array and layer 1.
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
    // The setup itself still counts one colour. The key leaves out a surface without storage, so
    // the framebuffer is made as if no colour had been given.
    EXPECT_EQ(0, FramebufferKeyGLES::FromSetup(setup).colorCount);
    EXPECT_TRUE(FramebufferKeyGLES::FromSetup(setup).hasDepth);
    m_Tracer.calls.clear();
    m_Device->SetRenderTargets(setup);
    const std::vector<GLCall> drawBuffers = CallsNamed("glDrawBuffers");
    ASSERT_EQ(1u, drawBuffers.size());
    // The first argument is the number of draw buffers: one entry is passed although no colour is
    // attached.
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
    // The framebuffer and texture names are copied now, because the destroy removes the cache
    // entry and the record that hold them. Afterwards the bare names are what is left to ask GL
    // about.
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
    // Three things must agree after the fallback: the device names the back buffer as its target,
    // the cache holds just the default framebuffer, and GL has framebuffer 0 bound. A stale
    // binding to the deleted object would send the next draw nowhere.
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
    // The surface and its alias have separate ids and records but one GL texture and one shared
    // count. Destroying the source first, and not the alias, shows that the texture follows the
    // count and not the surface that made it.
    RenderSurfaceGLES* source = Color(true, 16);
    const GLuint texture = Record(source->textureID)->name;
    RenderSurface* alias = m_Device->CreateAliasRenderSurface(m_Device->CreateTextureID(), source);
    m_Surfaces.push_back(alias);
    ASSERT_NE(nullptr, Record(alias->textureID));
    EXPECT_EQ(texture, Record(alias->textureID)->name);
    EXPECT_EQ(2, *source->refCount);

    // The id is copied because the source surface is gone after the next line. The count, too, has
    // to be read through the alias from then on.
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
    // Setting the default target only records the change; applying it makes GL leave the surface,
    // so that the discard below finds it out of use.
    m_Device->SetRenderTargets(State().defaultSetup);
    ApplyPendingFramebufferGLES(State());

    // Not a target now: only the load action.
    RenderSurface* discarded = color;
    m_Device->DiscardContents(discarded);
    // A load action of 2 stands until the next bind acts on it. The store action stays 0 because
    // the surface is not being drawn into, so there is nothing to drop on leaving.
    EXPECT_EQ(2, color->loadAction);
    EXPECT_EQ(0, color->storeAction);
    GetGraphicsCaps().gles.invalidatesOnBind = true; // as on Adreno
    m_Tracer.calls.clear();
    m_Device->SetRenderTargets(target);
    ApplyPendingFramebufferGLES(State());
    // Only the two calls of interest are kept, in the order they were made. The invalidate has to
    // come first: after the clear it would throw away the cleared contents.
    std::vector<std::string> order;
    for (const GLCall& call : m_Tracer.calls)
        if (call.name == "glInvalidateFramebuffer" || call.name == "glClear")
            order.push_back(call.name);
    EXPECT_EQ((std::vector<std::string>{"glInvalidateFramebuffer", "glClear"}), order);
    EXPECT_EQ(0, color->loadAction);
    // The red from before is gone, and the clear that stands in for the lost contents is opaque
    // black.
    EXPECT_TRUE(AllPixelsAre(Read(color, GL_TEXTURE_2D, 0, -1, 16), Pixel{0, 0, 0, 255}));

    // A target now: the store action too, acted on once when it is left.
    m_Device->DiscardContents(discarded);
    EXPECT_EQ(1, color->storeAction);
    m_Tracer.calls.clear();
    m_Device->SetRenderTargets(State().defaultSetup);
    const std::vector<GLCall> invalidations = CallsNamed("glInvalidateFramebuffer");
    ASSERT_EQ(1u, invalidations.size());
    // The first two arguments are compared, the target and the count of one attachment; which
    // attachment is named is left open.
    EXPECT_EQ((std::vector<double>{GL_FRAMEBUFFER, 1}),
              std::vector<double>(invalidations[0].args.begin(), invalidations[0].args.begin() + 2));
    EXPECT_EQ(0, color->storeAction);
    // The store action went back to 0 when it was acted on, so binding and leaving once more must
    // not invalidate what a later pass drew.
    m_Tracer.calls.clear();
    m_Device->SetRenderTargets(target);
    m_Device->SetRenderTargets(State().defaultSetup);
    EXPECT_EQ(0u, CountCalls("glInvalidateFramebuffer"));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

// Binding through a render texture moves the surface's load action into the
// setup: a discard given that way clears at the bind still to come, and
// leaves a target that is already bound and drawn into as it is.
TEST_F(RenderSurfaceGLESTest, ADiscardHandedInTheSetupClearsAtTheNextBindOnly)
{
    RenderSurfaceGLES* color = Color(true, 16);
    const GfxRenderTargetSetup target = Setup(color, nullptr);
    // A copy of the setup carries the load action, so target itself stays free of it and can be
    // bound afterwards without asking for another clear.
    GfxRenderTargetSetup discarding = target;
    discarding.colorLoadAction[0] = 2;
    m_Device->BeginFrame();
    struct Case
    {
        const char* name;
        bool boundBefore;
        Pixel after;
    };
    for (const Case& c :
         {Case{"bound elsewhere before", false, Pixel{0, 0, 0, 255}}, Case{"already bound and drawn", true, kRed}})
    {
        ClearTo(target, kRed);
        if (!c.boundBefore)
        {
            // The default framebuffer has to be applied and not just set. With the change still
            // pending, GL would have the red target bound, and this case would be the same as the
            // other one.
            m_Device->SetRenderTargets(State().defaultSetup);
            ApplyPendingFramebufferGLES(State());
        }
        m_Device->SetRenderTargets(discarding);
        ApplyPendingFramebufferGLES(State());
        // Leaving and binding it again clears nothing later either.
        m_Device->SetRenderTargets(State().defaultSetup);
        ApplyPendingFramebufferGLES(State());
        m_Device->SetRenderTargets(target);
        ApplyPendingFramebufferGLES(State());
        // The action given in the setup must not stay behind on the surface, where a later bind
        // would find it and clear again.
        EXPECT_EQ(0, color->loadAction) << c.name;
        EXPECT_TRUE(AllPixelsAre(Read(color, GL_TEXTURE_2D, 0, -1, 16), c.after)) << c.name;
    }
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceGLESTest, AutomaticMipmapsAppearOnceTheTargetIsLeft)
{
    // Two flags are needed: one gives the texture its mip levels, the other asks the device to
    // fill them.
    RenderSurfaceGLES* color = Color(true, 16, kHasMips | kSurfaceFlagAutoMips);
    m_Device->BeginFrame();
    ClearTo(Setup(color, nullptr), kGreen);
    // The clear has finished and the target is still bound, so nothing may be generated yet. Doing
    // it now would be wasted if more were drawn.
    EXPECT_EQ(0u, CountCalls("glGenerateMipmap"));
    m_Device->SetRenderTargets(State().defaultSetup);
    ApplyPendingFramebufferGLES(State());
    EXPECT_EQ(1u, CountCalls("glGenerateMipmap"));
    EXPECT_TRUE(AllPixelsAre(Read(color, GL_TEXTURE_2D, 1, -1, 8), kGreen));

    // Red with a blue right half: the 1 x 1 level is their average.
    ClearTo(Setup(color, nullptr), kRed);
    // The rectangle starts at x = 8 and is 8 wide, so the blue clear reaches columns 8 to 15 and
    // leaves the red in columns 0 to 7.
    m_Device->SetScissorRect(RectInt(8, 0, 8, 16));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    m_Device->DisableScissor();
    m_Tracer.calls.clear();
    m_Device->SetRenderTargets(State().defaultSetup);
    ApplyPendingFramebufferGLES(State());
    EXPECT_EQ(1u, CountCalls("glGenerateMipmap"));
    const std::vector<uint8_t> smallest = Read(color, GL_TEXTURE_2D, 4, -1, 1);
    // The halves stay pure down to the 2 x 2 level. The last step averages 255 and 0 to 127.5,
    // which may be rounded either way, hence the tolerance of 1. Green is 0 in both halves and
    // must come out exact.
    EXPECT_NEAR(128, smallest[0], 1);
    EXPECT_EQ(0, smallest[1]);
    EXPECT_NEAR(128, smallest[2], 1);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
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
    // The clears above ended on b, so the loop's first target, a, is already a change: a, b, a, b
    // are four switches. They are counted although nothing is drawn in between and no bind reaches
    // GL.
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
// The switch counter tells whether SetRenderTargets took a setup as new. Colour slots at or beyond
// colorCount are not part of the comparison, so leftovers there must not cause a switch, while the
// same surface in the same slot does once it is counted.
TEST_F(RenderSurfaceGLESTest, ARepeatIsEveryFieldAndTheTargetsInUseUnchanged)
{
    RenderSurfaceGLES* a = Color(true, 16);
    RenderSurfaceGLES* b = Color(true, 16);
    RenderSurfaceGLES* depth = Depth(true, 16);
    m_Device->BeginFrame();
    const GfxRenderTargetSetup base = Setup(a, nullptr);
    struct Case
    {
        const char* what;
        std::function<void(GfxRenderTargetSetup&)> change;
        bool switches;
    };
    const Case cases[] = {
        {"the same", [](GfxRenderTargetSetup&) {}, false},
        {"a slot past the count", [&](GfxRenderTargetSetup& s) { s.color[1] = b; }, false},
        {"the last slot past the count", [&](GfxRenderTargetSetup& s) { s.color[kMaxSupportedRenderTargets - 1] = b; },
         false},
        {"another first target", [&](GfxRenderTargetSetup& s) { s.color[0] = b; }, true},
        {"a second target counted", [&](GfxRenderTargetSetup& s)
         {
             s.color[1] = b;
             s.colorCount = 2;
         },
         true},
        {"a depth target", [&](GfxRenderTargetSetup& s) { s.depth = depth; }, true},
        {"another mip level", [](GfxRenderTargetSetup& s) { s.mipLevel = 1; }, true},
    };
    for (const Case& test : cases)
    {
        // Returning to the base setup first gives the cases one starting point; the counter is
        // read after this line so that the return itself is not counted.
        m_Device->SetRenderTargets(base);
        GfxRenderTargetSetup changed = base;
        test.change(changed);
        const uint32_t before = m_Device->GetFrameStats().GetDrawCounters().renderTargetSwitches;
        m_Device->SetRenderTargets(changed);
        EXPECT_EQ(before + (test.switches ? 1u : 0u), m_Device->GetFrameStats().GetDrawCounters().renderTargetSwitches)
            << test.what;
    }
    // The surfaces are no longer the active target when TearDown destroys them.
    m_Device->SetRenderTargets(State().defaultSetup);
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
    // 55 need not be a live GL texture, because the test reads only the record. With no surface to
    // ask, the size is recorded as 1 x 1.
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
    // A surface without storage ignores what was asked for: it becomes a single-sample 2D surface
    // with exactly the no-storage flag, whatever the dimension given. The other two keep the cube
    // dimension and differ in the format derived from the GL internal format.
    const NativeCase cases[] = {
        {"no storage", kNoStorage, GL_RGBA8, kTexDimCUBE, 1, 0, true},
        {"RGBA8 renderbuffer", 0, GL_RGBA8, kTexDim2D, 4, 8, false},
        {"sRGB renderbuffer", 0, GL_SRGB8_ALPHA8, kTexDim2D, 4, 4, false},
    };
    for (const NativeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Eight samples are asked for and 4 are expected, the device's limit; the last value ends
        // up in backBuffer.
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
        // The surface is not in m_Surfaces, so it is released and then deallocated by hand. The
        // order matters because the release still works on the surface's fields.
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
    // Gives the four bytes of one texel in a tightly packed image with 32 texels to a row; row 0
    // is the bottom one, as GL returns it.
    auto at = [&](int x, int y) { return &pixels[(size_t(y) * 32 + x) * 4]; };
    // A pixel is on the red side when x + y is below 31: (3, 3) has 6 and (28, 28) has 56. Both
    // are well away from the edge, so their four samples agree and the colour must be pure.
    EXPECT_EQ(255, at(3, 3)[0]);
    EXPECT_EQ(0, at(3, 3)[2]);
    EXPECT_EQ(0, at(28, 28)[0]);
    EXPECT_EQ(255, at(28, 28)[2]);
    int mixed = 0;
    for (int x = 0; x < 32; ++x)
    {
        // These are the pixels with x + y = 31. Their centres add up to 32, which is exactly the
        // diagonal, so the edge cuts through them and some samples are red and some blue. A
        // resolve that took one sample per pixel would leave them pure.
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
    // Put back before the warnings, so that the missing blits there come from the refused surfaces
    // and not from this flag.
    GetGraphicsCaps().gles.hasMultisampledRenderToTexture = false;

    // Warnings, and nothing resolved.
    struct WarningCase
    {
        RenderSurface* source;
        RenderSurface* destination;
        const char* text;
    };
    // The second and third rows fail for opposite reasons but share one text: resolved is a
    // single-sample texture given as the source, and msaa has no texture that could receive a
    // result.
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
    // Copied by value so that the name can still be asked about once the cache entry is gone. The
    // cache then holds two objects, the default one and this one.
    const ContextNameGLES made = master.boundFramebuffer;
    ASSERT_EQ(2u, master.cache.size());

    // The new context shares with the first. In OpenGL ES, textures are shared between such
    // contexts but framebuffer objects are not, so the second context can delete the texture yet
    // has no way to delete the first one's framebuffer.
    std::shared_ptr<uikit::GLContext> second = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3, m_Context.get());
    ASSERT_TRUE(second && uikit::GLContext::SetCurrent(second)) << uikit::GLContext::LastError();
    // Making the context current in the system does not tell the device, so the two steps go
    // together in this order.
    m_Device->SetActiveContext(reinterpret_cast<void*>(GetCurrentContextHandle()));
    ASSERT_NE(&master, &State());
    {
        LogCapture quiet;
        Destroy(color);
    }
    // The first context's state is only marked: the texture waits in forgetTextures and both cache
    // entries stay, because the framebuffer's name means nothing in the context that is current
    // now.
    EXPECT_FALSE(master.currentValid);
    EXPECT_EQ(1u, master.forgetTextures.size());
    EXPECT_EQ(2u, master.cache.size());

    ASSERT_TRUE(uikit::GLContext::SetCurrent(m_Context));
    m_Device->SetActiveContext(reinterpret_cast<void*>(kCurrentContextHandleGLES));
    EXPECT_EQ(&master, &State());
    // The waiting texture is handled as the context becomes active again: the framebuffer using it
    // is deleted, now that its name is valid, and the default one remains.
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
    // The bindings made above bypassed the device, so its remembered ones are dropped before it
    // draws again.
    m_Device->InvalidateState();
    RenderSurfaceGLES* surface = InitSurfaceFromNativeFormatGLES(nullptr, true, kTexDim2D, TextureID(), renderbuffer,
                                                                 GL_RGBA8, 0, SurfaceSizeDesc{8, 8, 1, 1, 0});
    const GfxRenderTargetSetup setup = Setup(surface, nullptr);
    // This files the shell's framebuffer under the key of this setup. The later bind finds it
    // there, which is why no framebuffer is generated for a surface the device has not drawn into
    // before.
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

    // The surface must be out of use, in GL as well, before it is released; otherwise the device
    // would go on with a target whose surface no longer exists.
    m_Device->SetRenderTargets(State().defaultSetup);
    ApplyPendingFramebufferGLES(State());
    surface->renderbuffer = 0; // the shell's
    ReleaseRenderSurfaceGLES(m_Device->GetApi(), *surface);
    m_Device->DeallocRenderSurface(surface);
    // The test made both names itself, so it deletes them itself.
    Mesa().DeleteFramebuffers(1, &framebuffer);
    Mesa().DeleteRenderbuffers(1, &renderbuffer);
    m_Device->InvalidateState();
}

// Depth texels of a depth texture: its red channel, read through texelFetch.
std::vector<uint8_t> DepthTexels(GLuint texture, int size)
{
    Mesa().BindTexture(GL_TEXTURE_2D, texture);
    // In OpenGL ES 3 a depth texture without a compare mode cannot be filtered. With a linear or
    // mipmap filter it would count as incomplete, and the shader would not read the stored depth.
    Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Mesa().BindTexture(GL_TEXTURE_2D, 0);
    const std::vector<uint8_t> texels = DrawTexels(texture, size, size);
    std::vector<uint8_t> depth(size_t(size) * size);
    for (size_t i = 0; i < depth.size(); ++i)
        depth[i] = texels[i * 4];
    return depth;
}

TEST_F(RenderSurfaceGLESTest, TheBoundDepthResolvesIntoADepthTexture)
{
    RenderSurfaceGLES* msaa = Color(false, 32, 0, 4);
    // Called directly because the Depth helper makes single-sample surfaces, and the attachments
    // of one framebuffer must have equal sample counts. The result is added to m_Surfaces by hand
    // for the same cleanup.
    RenderSurface* msaaDepth =
        m_Device->CreateRenderDepthSurface(TextureID(), 32, 32, 4, 1, kTexDim2D, kDepth24Stencil8, 0);
    m_Surfaces.push_back(msaaDepth);
    RenderSurfaceGLES* resolved = Depth(true, 32);
    ASSERT_EQ(4, msaaDepth->samples);
    GlslGpuProgramGLES* program = MakeProgram(ReadContentShader("VertexColor.glsl"));
    StartFrame();
    UseProgram(program);
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterStateDesc()));
    // The depth state is set along with the raster state because this test is about the depth
    // values the triangle leaves, not its colour.
    m_Device->SetDepthState(m_Device->CreateDepthState(GfxDepthStateDesc()));
    m_Device->SetRenderTargets(Setup(msaa, msaaDepth));
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Depth 0.25 below the diagonal x + y = 0, the cleared 1.0 above it.
    Draw({{-1, -1, -0.5f, 255, 0, 0, 255}, {-1, 1, -0.5f, 255, 0, 0, 255}, {1, -1, -0.5f, 255, 0, 0, 255}}, {0, 1, 2});

    m_Tracer.calls.clear();
    // Kept by value to compare with after the resolve, which has to bind framebuffers of its own
    // for the blit.
    const ContextNameGLES bound = State().boundFramebuffer;
    // With a null source the depth of the target bound now is resolved.
    m_Device->ResolveDepthIntoTexture(nullptr, resolved);
    const std::vector<GLCall> blits = CallsNamed("glBlitFramebuffer");
    ASSERT_EQ(1u, blits.size());
    // Eight coordinates come first, so argument 8 is the mask and argument 9 the filter. GL
    // accepts no filter but GL_NEAREST for a depth blit.
    EXPECT_EQ(double(GL_DEPTH_BUFFER_BIT), blits[0].args[8]);
    EXPECT_EQ(double(GL_NEAREST), blits[0].args[9]);
    EXPECT_EQ(GLint(bound.name), MesaInteger(GL_DRAW_FRAMEBUFFER_BINDING)) << "the target is bound again";
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));

    const std::vector<uint8_t> depth = DepthTexels(Record(resolved->textureID)->name, 32);
    m_Device->InvalidateState();
    // A vertex depth of -0.5 becomes (-0.5 + 1) / 2 = 0.25, and 0.25 x 255 = 63.75 is read as
    // about 64. The index is y * 32 + x: (3, 3) and (2, 20) lie on the triangle's side of the
    // diagonal, (28, 28) and (30, 10) on the cleared side.
    EXPECT_NEAR(64, depth[3 * 32 + 3], 1);
    EXPECT_NEAR(64, depth[20 * 32 + 2], 1);
    EXPECT_EQ(255, depth[28 * 32 + 28]);
    EXPECT_EQ(255, depth[10 * 32 + 30]);

    // Without framebuffer blits there is nothing to resolve with; a colour
    // surface or none is not a depth destination.
    GetGraphicsCaps().gles.hasFramebufferBlit = false;
    m_Tracer.calls.clear();
    m_Device->ResolveDepthIntoTexture(nullptr, resolved);
    // Restored before the next two calls, so that these are refused because of their destination.
    // The trace is not cleared in between, and the zero below covers the three attempts together.
    GetGraphicsCaps().gles.hasFramebufferBlit = true;
    m_Device->ResolveDepthIntoTexture(msaa, msaa);
    m_Device->ResolveDepthIntoTexture(msaa, nullptr);
    EXPECT_EQ(0u, CountCalls("glBlitFramebuffer"));
}

TEST_F(RenderSurfaceGLESTest, ResolvesIntoTexturesComputeWroteIssueTheFramebufferBarrierOnce)
{
    // glMemoryBarrier came with OpenGL ES 3.1, so a device without it is started again at another
    // level. This has to happen before the surfaces are made, since they belong to the device.
    if (m_Device->GetApi().GL().MemoryBarrier == nullptr)
        StartDevice(3);
    ASSERT_NE(nullptr, m_Device->GetApi().GL().MemoryBarrier);
    RenderSurfaceGLES* msaa = Color(false, 16, 0, 4);
    RenderSurfaceGLES* color = Color(true, 16);
    RenderSurfaceGLES* depth = Depth(true, 16);
    RenderSurface* msaaDepth =
        m_Device->CreateRenderDepthSurface(TextureID(), 16, 16, 4, 1, kTexDim2D, kDepth24Stencil8, 0);
    m_Surfaces.push_back(msaaDepth);
    m_Device->BeginFrame();
    ClearTo(Setup(msaa, msaaDepth), kRed);

    struct BarrierCase
    {
        const char* what;
        RenderSurfaceGLES* destination;
        std::function<void()> resolve;
    };
    const BarrierCase cases[] = {
        {"colour", color, [&] { m_Device->ResolveColorSurface(msaa, color); }},
        {"depth", depth, [&] { m_Device->ResolveDepthIntoTexture(nullptr, depth); }},
    };
    for (const BarrierCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const uint64_t counter = m_Device->GetBarrierCounter();
        // Setting lastWritten to the current counter stands in for a compute write. With a counter
        // of 5 the record says 5; the resolve issues the barrier, notes 5 as issued and moves the
        // counter to 6. A second resolve finds the write at 5 already covered. The depth case
        // starts from the new counter, so its write is again later than the last barrier.
        FindTextureRecordGLES(c.destination->textureID)->lastWritten = counter;
        m_Tracer.calls.clear();
        c.resolve();
        std::vector<GLCall> order;
        for (const GLCall& call : m_Tracer.calls)
            if (call.name == "glMemoryBarrier" || call.name == "glBlitFramebuffer")
                order.push_back(Call(call.name.c_str()));
        ASSERT_EQ(2u, order.size());
        EXPECT_EQ(Call("glMemoryBarrier"), order[0]);
        EXPECT_EQ((std::vector<GLCall>{Call("glMemoryBarrier", {GL_FRAMEBUFFER_BARRIER_BIT})}),
                  CallsNamed("glMemoryBarrier"));
        EXPECT_EQ(counter, m_Device->GetBarrierIssued(GL_FRAMEBUFFER_BARRIER_BIT));
        EXPECT_EQ(counter + 1, m_Device->GetBarrierCounter());
        // Written before the barrier now: no second one.
        m_Tracer.calls.clear();
        c.resolve();
        EXPECT_EQ(0u, CountCalls("glMemoryBarrier"));
        EXPECT_EQ(1u, CountCalls("glBlitFramebuffer"));
    }
    // Never written by compute: no barrier.
    RenderSurfaceGLES* fresh = Color(true, 16);
    m_Tracer.calls.clear();
    m_Device->ResolveColorSurface(msaa, fresh);
    EXPECT_EQ(0u, CountCalls("glMemoryBarrier"));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

// The first half checks the decision on surfaces filled in by hand, the second half the copy
// itself on a real target.
TEST_F(RenderSurfaceGLESTest, ReadingAMultisampledTargetGoesThroughAResolvedCopy)
{
    struct NeedCase
    {
        const char* what;
        int samples;
        int sourceFormat;
        int destinationFormat;
        bool backBuffer;
        bool renderToTexture;
        bool multisampledRenderbuffers;
        bool needed;
    };
    constexpr int kRGBA8 = 8, kHalf = 48;
    // A copy is needed when the source has several samples or its format differs from the
    // destination's, even with one sample. It is not needed where the GPU resolves by itself or
    // cannot have multisampled renderbuffers, and a format of 0 on a back buffer does not count as
    // a difference.
    const NeedCase cases[] = {
        {"single-sample RGBA8 into RGBA8", 1, kRGBA8, kRGBA8, false, false, true, false},
        {"4 samples", 4, kRGBA8, kRGBA8, false, false, true, true},
        {"half float into RGBA8", 1, kHalf, kRGBA8, false, false, true, true},
        {"RGBA8 into half float", 1, kRGBA8, kHalf, false, false, true, true},
        {"half float into half float", 1, kHalf, kHalf, false, false, true, false},
        {"a single-sample back buffer without a format", 1, 0, kRGBA8, true, false, true, false},
        {"4 samples where the GPU resolves by itself", 4, kRGBA8, kRGBA8, false, true, true, false},
        {"4 samples without multisampled renderbuffers", 4, kRGBA8, kRGBA8, false, false, false, false},
    };
    GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    for (const NeedCase& c : cases)
    {
        // No GL object stands behind this surface; the answer depends on its fields and the
        // capability flags alone.
        RenderSurfaceGLES source = {};
        source.colorSurface = 1;
        source.samples = c.samples;
        source.format = c.sourceFormat;
        source.backBuffer = c.backBuffer ? 1 : 0;
        caps.hasMultisampledRenderToTexture = c.renderToTexture;
        caps.hasMultisampledRenderbuffers = c.multisampledRenderbuffers;
        EXPECT_EQ(c.needed, NeedsResolveCopyGLES(m_Device->GetApi(), source, c.destinationFormat)) << c.what;
    }
    // The last row left the flags at values under which no copy would be made, so they are set for
    // the real resolve below.
    caps.hasMultisampledRenderToTexture = false;
    caps.hasMultisampledRenderbuffers = true;

    RenderSurfaceGLES* msaa = Color(false, 32, 0, 4);
    RenderSurfaceGLES* single = Color(true, 32);
    m_Device->BeginFrame();
    ClearTo(Setup(single, nullptr), kRed);
    // A null result means that the target can be read directly, so callers must expect it and then
    // have nothing to release.
    EXPECT_EQ(nullptr, CreateResolveSurfaceGLES(State(), *single, 8));
    ClearTo(Setup(msaa, nullptr), kGreen);
    // The binding is saved before the resolve because the release needs it to bind the drawing
    // target again.
    const ContextNameGLES draw = m_Device->GetApi().GetFramebufferBinding(kFramebufferDraw);
    const size_t cached = State().cache.size();

    RenderSurfaceGLES* resolve = CreateResolveSurfaceGLES(State(), *msaa, 8);
    ASSERT_NE(nullptr, resolve);
    EXPECT_EQ(1, resolve->samples);
    EXPECT_EQ(32, resolve->width);
    EXPECT_EQ(32, resolve->height);
    EXPECT_EQ(8, resolve->format);
    const GLuint texture = Record(resolve->textureID)->name;
    // The copy is left bound for reading, so glReadPixels can follow at once. Reading the
    // multisampled framebuffer itself would be an error in OpenGL ES.
    EXPECT_NE(GLint(draw.name), MesaInteger(GL_READ_FRAMEBUFFER_BINDING));
    std::vector<uint8_t> all(32 * 32 * 4);
    Mesa().ReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    EXPECT_TRUE(AllPixelsAre(all, kGreen));

    // Undoes the three effects of the copy: the draw binding returns, the temporary texture is
    // deleted and its framebuffer leaves the cache. If it stayed, the cache would grow with the
    // reads.
    ReleaseResolveSurfaceGLES(State(), resolve, draw);
    EXPECT_EQ(GLint(draw.name), MesaInteger(GL_DRAW_FRAMEBUFFER_BINDING));
    EXPECT_FALSE(IsTexture(texture));
    EXPECT_EQ(cached, State().cache.size()) << "the temporary's framebuffer went with it";
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceGLESTest, AFramebufferTakesTheLabelItsAttachmentsShare)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDebugLabel);
    struct LabelCase
    {
        const char* colorLabel;
        const char* depthLabel;
        const char* framebufferLabel;
    };
    // The label is passed on when colour and depth carry the same one. Two different labels, or
    // one that is missing, leave the framebuffer unnamed.
    const LabelCase cases[] = {
        {"Shadow target", "Shadow target", "Shadow target"},
        {"Colour", "Depth", ""},
        {"Colour", nullptr, ""},
        {nullptr, nullptr, ""},
    };
    for (const LabelCase& c : cases)
    {
        RenderSurfaceGLES* color = Color(true, 16);
        RenderSurfaceGLES* depth = Depth(true, 16);
        if (c.colorLabel != nullptr)
            m_Device->SetTextureName(color->textureID, c.colorLabel);
        if (c.depthLabel != nullptr)
            m_Device->SetTextureName(depth->textureID, c.depthLabel);
        // The surfaces are new in this round and were named beforehand, so the framebuffer is made
        // here and takes its label at that moment.
        const ContextNameGLES framebuffer = GetOrCreateFramebufferGLES(State(), Setup(color, depth));
        char label[128] = {};
        GLsizei length = 0;
        MesaProc<PFNGLGETOBJECTLABELEXTPROC>("glGetObjectLabelEXT")(GL_FRAMEBUFFER, framebuffer.name, sizeof(label),
                                                                    &length, label);
        // The string is built from the returned length, which is 0 for an object without a label.
        EXPECT_EQ(std::string(c.framebufferLabel), std::string(label, size_t(length)))
            << (c.colorLabel ? c.colorLabel : "-") << " / " << (c.depthLabel ? c.depthLabel : "-");
    }
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceGLESTest, TheShellsSurfacesBecomeTheBackBufferOverAFramebufferMadeForThem)
{
    GLuint renderbuffers[2] = {};
    Mesa().GenRenderbuffers(2, renderbuffers);
    Mesa().BindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    Mesa().RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    Mesa().BindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    Mesa().RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 8, 8);
    Mesa().BindRenderbuffer(GL_RENDERBUFFER, 0);
    const SurfaceSizeDesc size{8, 8, 1, 1, 1};
    RenderSurfaceGLES* color =
        InitSurfaceFromNativeFormatGLES(nullptr, true, kTexDim2D, TextureID(), renderbuffers[0], GL_RGBA8, 0, size);
    RenderSurfaceGLES* depth = InitSurfaceFromNativeFormatGLES(nullptr, false, kTexDim2D, TextureID(), renderbuffers[1],
                                                               GL_DEPTH24_STENCIL8, 0, size);
    m_Tracer.calls.clear();
    m_Device->SetBackBufferColorDepthSurface(color, depth);
    EXPECT_EQ(1u, CountCalls("glGenFramebuffers"));
    const RenderSurfaceGLES* back = static_cast<const RenderSurfaceGLES*>(m_Device->GetBackBufferColorSurface());
    // The back buffer is the state's own surface, filled from the one passed in, and not that
    // surface itself. This is why the shell's two surfaces can be deallocated at the end of the
    // test.
    EXPECT_EQ(&State().defaultColor, back);
    EXPECT_EQ(renderbuffers[0], back->renderbuffer);
    EXPECT_EQ(1, back->backBuffer);
    EXPECT_EQ(8, back->width);
    EXPECT_EQ(renderbuffers[1], State().defaultDepth.renderbuffer);
    // Copied because the default framebuffer is replaced further down, and the name is needed at
    // the end to delete the object.
    const ContextNameGLES framebuffer = State().defaultFramebuffer;
    ASSERT_NE(0u, framebuffer.name);
    // The new framebuffer is also filed under the default setup's key, so that an ordinary bind of
    // the default setup finds it and makes no second one.
    EXPECT_EQ(framebuffer, State().cache.at(FramebufferKeyGLES::FromSetup(State().defaultSetup)));

    // The back buffer, current before, draws into the shell's renderbuffer.
    m_Device->Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    // No SetRenderTargets comes between the swap and the clear: the back buffer was the target
    // before, and the clear must already go to the new framebuffer.
    EXPECT_EQ(GLint(framebuffer.name), MesaInteger(GL_DRAW_FRAMEBUFFER_BINDING));
    std::vector<uint8_t> pixel(4);
    Mesa().BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.name);
    Mesa().ReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    Mesa().BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), pixel);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));

    // Surfaces over no GL object are the window system's framebuffer again.
    const SurfaceSizeDesc window{kSurfaceSize, kSurfaceSize, 1, 1, 1};
    RenderSurfaceGLES* emptyColor =
        InitSurfaceFromNativeFormatGLES(nullptr, true, kTexDim2D, TextureID(), 0, GL_RGBA8, 0, window);
    RenderSurfaceGLES* emptyDepth =
        InitSurfaceFromNativeFormatGLES(nullptr, false, kTexDim2D, TextureID(), 0, GL_DEPTH24_STENCIL8, 0, window);
    m_Tracer.calls.clear();
    m_Device->SetBackBufferColorDepthSurface(emptyColor, emptyDepth);
    EXPECT_EQ(0u, CountCalls("glGenFramebuffers"));
    // Name 0 is the framebuffer the window system provides, so there is nothing to generate.
    EXPECT_EQ(0u, State().defaultFramebuffer.name);
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    EXPECT_EQ(0, MesaInteger(GL_DRAW_FRAMEBUFFER_BINDING));
    EXPECT_EQ(kGreen, At(ReadFrame(), 5, 5));
    for (RenderSurfaceGLES* surface : {emptyColor, emptyDepth})
    {
        ReleaseRenderSurfaceGLES(m_Device->GetApi(), *surface);
        m_Device->DeallocRenderSurface(surface);
    }

    // The shell keeps its objects.
    for (RenderSurfaceGLES* surface : {color, depth})
    {
        // The renderbuffer name is zeroed so that the release has no GL object to act on; the
        // names are deleted below, together with the framebuffer.
        surface->renderbuffer = 0;
        ReleaseRenderSurfaceGLES(m_Device->GetApi(), *surface);
        m_Device->DeallocRenderSurface(surface);
    }
    Mesa().BindFramebuffer(GL_FRAMEBUFFER, 0);
    Mesa().DeleteFramebuffers(1, &framebuffer.name);
    Mesa().DeleteRenderbuffers(2, renderbuffers);
    m_Device->InvalidateState();
}

TEST_F(RenderSurfaceGLESTest, CubeFacesAndLayersAttachAsTheSetupAsks)
{
    struct AttachCase
    {
        const char* what;
        int dim;
        int face;
        int slice;
        const char* call;
        double target; // the face target of glFramebufferTexture2D, the layer of glFramebufferTextureLayer
    };
    // A face outside 0 to 5 is brought to the nearest one: -1 attaches face 0, positive X, and 9
    // attaches face 5, negative Z. A slice of -1 wins over the face, so the whole cube is attached
    // even with face 2. The target of -1 in the rows for every layer is a filler and is not
    // compared.
    const AttachCase cases[] = {
        {"cube, face -1", kTexDimCUBE, -1, 0, "glFramebufferTexture2D", GL_TEXTURE_CUBE_MAP_POSITIVE_X},
        {"cube, face 4", kTexDimCUBE, 4, 0, "glFramebufferTexture2D", GL_TEXTURE_CUBE_MAP_POSITIVE_Z},
        {"cube, face 9", kTexDimCUBE, 9, 0, "glFramebufferTexture2D", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z},
        {"cube, every layer", kTexDimCUBE, 2, -1, "glFramebufferTexture", -1},
        {"array, layer 2", kTexDim2DArray, -1, 2, "glFramebufferTextureLayer", 2},
        {"array, every layer", kTexDim2DArray, -1, -1, "glFramebufferTexture", -1},
        {"volume, slice 1", kTexDim3D, -1, 1, "glFramebufferTextureLayer", 1},
    };
    for (const AttachCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A cube is made with a depth of 1 because its faces are not counted there; arrays and
        // volumes get 3, so that layer 2 exists.
        RenderSurfaceGLES* surface = Color(true, 8, 0, 1, c.dim, c.dim == kTexDimCUBE ? 1 : 3);
        m_Tracer.calls.clear();
        GetOrCreateFramebufferGLES(State(), Setup(surface, nullptr, 0, c.face, c.slice));
        const std::vector<GLCall> calls = CallsNamed(c.call);
        ASSERT_EQ(1u, calls.size());
        if (std::string(c.call) == "glFramebufferTexture2D")
            EXPECT_EQ(c.target, calls[0].args[2]);
        else if (std::string(c.call) == "glFramebufferTextureLayer")
        {
            EXPECT_EQ(c.target, calls[0].args[4]);
        }
    }
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceGLESTest, ViewportAndScissorReachGLOnlyWhenTheyChange)
{
    RenderSurfaceGLES* a = Color(true, 16);
    RenderSurfaceGLES* b = Color(true, 16);
    RenderSurfaceGLES* large = Color(true, 32);
    m_Device->BeginFrame();
    ClearTo(Setup(a, nullptr), kRed);
    struct Step
    {
        const char* what;
        std::function<void()> run;
        size_t viewports, scissors;
    };
    // The steps build on each other and cannot be reordered: a repeat sends nothing because the
    // step before it left the same rectangle. Going from 16 to 32 pixels changes viewport and
    // scissor together, while a setter changes its own rectangle alone. A viewport set during a
    // pending bind is held back and reaches GL with that bind.
    const Step steps[] = {
        {"a target of the same size", [&] { ClearTo(Setup(b, nullptr), kRed); }, 0, 0},
        {"a larger target", [&] { ClearTo(Setup(large, nullptr), kRed); }, 1, 1},
        {"a new viewport", [&] { m_Device->SetViewport(RectInt(2, 2, 8, 8)); }, 1, 0},
        {"the same viewport", [&] { m_Device->SetViewport(RectInt(2, 2, 8, 8)); }, 0, 0},
        {"a new scissor", [&] { m_Device->SetScissorRect(RectInt(1, 1, 4, 4)); }, 0, 1},
        {"the same scissor", [&] { m_Device->SetScissorRect(RectInt(1, 1, 4, 4)); }, 0, 0},
        {"a viewport while a bind is pending",
         [&]
         {
             m_Device->SetRenderTargets(Setup(a, nullptr));
             m_Device->SetViewport(RectInt(0, 0, 4, 4));
         },
         0, 0},
        {"the bind applies it", [&] { ApplyPendingFramebufferGLES(State()); }, 1, 1},
    };
    for (const Step& step : steps)
    {
        m_Tracer.calls.clear();
        step.run();
        EXPECT_EQ(step.viewports, CountCalls("glViewport")) << step.what;
        EXPECT_EQ(step.scissors, CountCalls("glScissor")) << step.what;
    }
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceGLESTest, ReleaseAllEmptiesTheCachesAndDeletesNoFramebuffer)
{
    RenderSurfaceGLES* color = Color(true, 16);
    m_Device->BeginFrame();
    ClearTo(Setup(color, nullptr), kRed);
    ASSERT_EQ(2u, State().cache.size());
    // The name is kept because the cache forgets it below, while the object lives on in GL and the
    // test has to delete it.
    const GLuint made = State().boundFramebuffer.name;
    m_Tracer.calls.clear();
    m_Device->GetContextManager().ReleaseAll();
    EXPECT_EQ(0u, CountCalls("glDeleteFramebuffers"));
    EXPECT_TRUE(IsFramebuffer(made));
    // Activating the context again builds its state anew, with the default framebuffer as the
    // single entry. The old object is neither found again nor deleted on this way.
    m_Device->SetActiveContext(reinterpret_cast<void*>(kCurrentContextHandleGLES));
    EXPECT_EQ(1u, State().cache.size());
    EXPECT_EQ(0u, CountCalls("glDeleteFramebuffers"));
    Mesa().BindFramebuffer(GL_FRAMEBUFFER, 0);
    Mesa().DeleteFramebuffers(1, &made);
    m_Device->InvalidateState();
}

TEST_F(RenderSurfaceGLESTest, TheMipmapQueueForgetsADestroyedSurface)
{
    RenderSurfaceGLES* color = Color(true, 16, kHasMips | kSurfaceFlagAutoMips);
    m_Device->BeginFrame();
    ClearTo(Setup(color, nullptr), kGreen); // queued for mipmaps when left
    {
        LogCapture quiet;
        // The surface is still the active target here, so the destroy logs its error and falls
        // back to the default framebuffer by itself.
        Destroy(color);
    }
    m_Tracer.calls.clear();
    // Leaving a target is what normally generates the mipmaps. A queue entry that outlived the
    // surface would show up here as a glGenerateMipmap call for a texture that is gone.
    m_Device->SetRenderTargets(State().defaultSetup);
    ApplyPendingFramebufferGLES(State());
    EXPECT_EQ(0u, CountCalls("glGenerateMipmap"));
}

TEST_F(RenderSurfaceGLESTest, AnEmptySurfaceKeepsItsGLFieldsAndGetsOneReference)
{
    // The fields are filled with values other than the expected ones, so a field that was not
    // reset shows up. The id, samples, flags, dimension and load action are reset; the
    // renderbuffer and the format are kept.
    RenderSurfaceGLES surface = {};
    surface.textureID = TextureID(77);
    surface.depth = 3;
    surface.samples = 4;
    surface.dim = kTexDimCUBE;
    surface.loadAction = 2;
    surface.renderbuffer = 9;
    surface.format = 48;
    InitEmptySurfaceGLES(surface, false, SurfaceSizeDesc{40, 20, 5, 8, 1});
    EXPECT_FALSE(surface.textureID.IsValid());
    EXPECT_EQ(40, surface.width);
    EXPECT_EQ(20, surface.height);
    EXPECT_EQ(1, surface.samples);
    EXPECT_EQ(kNoStorage, surface.flags);
    EXPECT_EQ(kTexDim2D, surface.dim);
    EXPECT_EQ(0, surface.loadAction);
    EXPECT_EQ(0, surface.colorSurface);
    EXPECT_EQ(1, surface.backBuffer);
    EXPECT_EQ(9u, surface.renderbuffer);
    EXPECT_EQ(48, surface.format);
    ASSERT_NE(nullptr, surface.refCount);
    EXPECT_EQ(1, *surface.refCount);
    // The pointer is kept, not the number: a second initialisation has to go on using the same
    // count. A new one would leave the old memory without an owner and part the surface from its
    // aliases.
    int32_t* const count = surface.refCount;
    InitEmptySurfaceGLES(surface, true, SurfaceSizeDesc{8, 8, 1, 1, 0});
    EXPECT_EQ(count, surface.refCount) << "one count per surface";
    EXPECT_EQ(1, surface.colorSurface);
    EXPECT_EQ(0, surface.backBuffer);

    RenderSurfaceGLES* made = CreateEmptySurfaceGLES(true, SurfaceSizeDesc{16, 12, 1, 1, 0});
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(16, made->width);
    EXPECT_EQ(kNoStorage, made->flags);
    EXPECT_EQ(1, *made->refCount);
    // 9 is not a name this test made, so it is removed before the release. The first surface lives
    // on the stack and is only released; the second was allocated and has to be deallocated as
    // well.
    surface.renderbuffer = 0;
    ReleaseRenderSurfaceGLES(m_Device->GetApi(), surface);
    ReleaseRenderSurfaceGLES(m_Device->GetApi(), *made);
    m_Device->DeallocRenderSurface(made);
}
} // namespace
} // namespace glestest
