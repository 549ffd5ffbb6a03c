/*
 * Checks which driver function ends up in each slot of the OpenGL ES entry point table after
 * ApiLayerGLES::Load. One fixture loads on real Mesa and compares slots with the addresses that
 * dlsym and eglGetProcAddress give. The other loads on a fake driver whose extensions and exported
 * names each test sets, and whose log of lookups shows which names were asked for and in what
 * order. In both, the level goes into the global graphics caps before Load is called with the same
 * level, and slots are read only after it returns.
 */
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"

#include <EGL/egl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace glestest
{
namespace
{
// Searches the libraries already loaded into the process in the default symbol order, so it sees
// only names that are really exported. A name nobody exports gives null, which the tests use as an
// answer in its own right.
void* ImageSymbol(const char* name)
{
    return dlsym(RTLD_DEFAULT, name);
}

// Matches whole names: a lookup of glDebugMessageControlKHR does not count as one of
// glDebugMessageControl. The debug cases of the fallback table depend on this.
bool LookedUp(const FakeGLES& fake, const std::string& name)
{
    return std::find(fake.lookups.begin(), fake.lookups.end(), name) != fake.lookups.end();
}

// Position of the first lookup of the name. A name that was not asked for gives lookups.size(),
// which compares as later than every real position, so an order check can pass wrongly unless the
// later name is known to be present.
size_t LookupIndex(const FakeGLES& fake, const std::string& name)
{
    return size_t(std::find(fake.lookups.begin(), fake.lookups.end(), name) - fake.lookups.begin());
}

// The tests write the level into the global caps, which outlive a single test, so the caps are
// reset on both sides of each one.
class MesaEntryPointTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        ResetGlobalCaps();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the caps are reset while the base fixture is still
        // up.
        ResetGlobalCaps();
        GLTest::TearDown();
    }
};

TEST_F(MesaEntryPointTest, CoreNamesComeFromTheImageBeforeEGL)
{
    ApiLayerGLES layer;
    // Set before the load and equal to its argument, so code reading the global caps and code
    // reading the parameter see one level.
    GetGraphicsCaps().gles.level = 2;
    layer.Load(2);
    const EntryPointsGLES& gl = layer.GL();
    struct Case
    {
        const char* name;
        // Held as an untyped pointer so that functions of different signatures fit in one table
        // and compare directly with what dlsym returns.
        void* slot;
    };
    const Case cases[] = {
        {"glActiveTexture", reinterpret_cast<void*>(gl.ActiveTexture)},
        {"glBlitFramebuffer", reinterpret_cast<void*>(gl.BlitFramebuffer)},
        {"glRenderbufferStorageMultisample", reinterpret_cast<void*>(gl.RenderbufferStorageMultisample)},
        {"glGetStringi", reinterpret_cast<void*>(gl.GetStringi)},
        {"glDispatchCompute", reinterpret_cast<void*>(gl.DispatchCompute)},
        {"glPatchParameteri", reinterpret_cast<void*>(gl.PatchParameteri)},
        {"glDrawElementsBaseVertex", reinterpret_cast<void*>(gl.DrawElementsBaseVertex)},
        {"glCopyImageSubData", reinterpret_cast<void*>(gl.CopyImageSubData)},
        {"glColorMaski", reinterpret_cast<void*>(gl.ColorMaski)},
    };
    for (const Case& c : cases)
    {
        // Has to stop the test before the comparison: with a name the image does not export, an
        // empty slot would equal the null symbol and the check below would pass without proving
        // anything.
        ASSERT_NE(ImageSymbol(c.name), nullptr) << c.name << " is an exported OpenGL ES 3.2 name";
        EXPECT_EQ(c.slot, ImageSymbol(c.name)) << c.name;
    }
    // Every core name of OpenGL ES 3.2 the image exports fills its slot.
    const void* const* slots = reinterpret_cast<const void* const*>(&gl);
// Builds the exported name, the slot constant and the message from one token: ActiveTexture gives
// "glActiveTexture" and kSlotActiveTexture. Reading the table as an array of pointers requires
// EntryPointsGLES to keep its slots in the order of the kSlot constants, with nothing of another
// size between them. Names the image lacks are skipped, not failed.
#define CORVA_GLES_TEST_CHECK(type, slot)                                                                              \
    if (void* symbol = ImageSymbol("gl" #slot))                                                                        \
    {                                                                                                                  \
        EXPECT_EQ(slots[kSlot##slot], symbol) << "gl" #slot;                                                           \
    }
    // The table macro applies the check to each of its entries, so a core name added there is
    // covered here without an edit.
    CORVA_GLES_CORE_ENTRY_POINTS(CORVA_GLES_TEST_CHECK)
#undef CORVA_GLES_TEST_CHECK
}

TEST_F(MesaEntryPointTest, SuffixedNamesOfAbsentExtensionsStayEmpty)
{
    // The dispatch library answers any name with a stub: the reason the
    // suffixed fallbacks wait for their extension.
    for (const char* name : {"glFramebufferTexture2DMultisampleEXT", "glTexPageCommitmentARB"})
    {
        EXPECT_EQ(ImageSymbol(name), nullptr) << name;
        // A non-null answer from eglGetProcAddress does not mean the function is supported; only
        // the extension list can tell.
        EXPECT_NE(reinterpret_cast<void*>(eglGetProcAddress(name)), nullptr) << name;
    }
    ApiLayerGLES layer;
    GetGraphicsCaps().gles.level = 2;
    layer.Load(2);
    // Preconditions of the empty slots expected below. On a driver that reports either extension
    // the matching row would run, so the test stops here instead of blaming the table.
    ASSERT_FALSE(layer.QueryExtension("GL_EXT_multisampled_render_to_texture"));
    ASSERT_FALSE(layer.QueryExtension("GL_ARB_sparse_texture"));
    const EntryPointsGLES& gl = layer.GL();
    EXPECT_EQ(gl.FramebufferTexture2DMultisample, nullptr);
    EXPECT_EQ(gl.TexPageCommitment, nullptr);
    EXPECT_EQ(gl.ResolveMultisampleFramebuffer, nullptr);
    EXPECT_EQ(gl.FramebufferTextureMultiview, nullptr);
    // The EXT storage row replaces even a filled slot, so finding the core address here shows that
    // the row did not run.
    EXPECT_EQ(reinterpret_cast<void*>(gl.RenderbufferStorageMultisample),
              ImageSymbol("glRenderbufferStorageMultisample"));
    // Extensions Mesa reports fill their own slots.
    ASSERT_TRUE(layer.QueryExtension("GL_EXT_debug_label"));
    EXPECT_NE(gl.LabelObjectEXT, nullptr);
    ASSERT_TRUE(layer.QueryExtension("GL_KHR_debug"));
    // At an ES level the debug functions come under their KHR names, so the slot is compared with
    // the suffixed function.
    EXPECT_EQ(reinterpret_cast<void*>(gl.DebugMessageControl),
              reinterpret_cast<void*>(eglGetProcAddress("glDebugMessageControlKHR")));
}

// One name for each source: the first must come from the image, the second must match what EGL
// returns for it.
TEST_F(MesaEntryPointTest, LookupPrefersTheImage)
{
    EXPECT_EQ(LookupProcGLES("glActiveTexture"), ImageSymbol("glActiveTexture"));
    EXPECT_EQ(LookupProcGLES("glLabelObjectEXT"), reinterpret_cast<void*>(eglGetProcAddress("glLabelObjectEXT")));
}

// Loads the table from the fake driver, where a test decides which extensions are reported and
// which names resolve.
class FallbackTest : public FakeGLESTest
{
protected:
    void SetUp() override
    {
        FakeGLESTest::SetUp();
        // Gives each name its own recognisable pointer, so a slot's value tells which name filled
        // it. The tests only compare these pointers.
        m_Fake.tokens = true;
    }
    // Can be called repeatedly on the one layer. The log is cleared first so that it holds this
    // load's lookups only; otherwise a name asked for in an earlier case would fail a later case's
    // notAsked check.
    void Load(int level)
    {
        GetGraphicsCaps().gles.level = level;
        m_Fake.lookups.clear();
        m_Layer->Load(level);
    }
    void* Token(const char* name) { return m_Fake.TokenOf(name); }
    // A template because each slot has its own function pointer type.
    template <class Slot> void* Of(Slot slot) { return reinterpret_cast<void*>(slot); }
};

TEST_F(FallbackTest, WithoutExtensionsNoSuffixedNameIsAskedFor)
{
    Load(2);
    for (const std::string& name : m_Fake.lookups)
    {
        for (const char* suffix : {"EXT", "OES", "KHR", "ARB", "NV", "IMG", "APPLE", "OVR"})
        {
            const size_t length = std::strlen(suffix);
            // The length test comes first because the subtraction is unsigned: for a name shorter
            // than the suffix it would wrap and compare would throw. For "glMapBufferOES", 14
            // characters, and "OES", the comparison starts at 11 and matches.
            EXPECT_FALSE(name.size() > length && name.compare(name.size() - length, length, suffix) == 0) << name;
        }
    }
    // The core names, once each and in the table's order.
    ASSERT_GE(m_Fake.lookups.size(), size_t(kCoreSlotCount));
    EXPECT_EQ(m_Fake.lookups.front(), "glActiveTexture");
    EXPECT_EQ(m_Fake.lookups[kCoreSlotCount - 1], "glGetTextureParameteriv");
    EXPECT_EQ(Of(m_Layer->GL().ActiveTexture), Token("glActiveTexture"));
}

// One driver set-up with the slot it should produce. The lists describe the driver, the level and
// slot select what is loaded and inspected.
struct FallbackCase
{
    const char* label;
    int level;
    std::vector<std::string> extensions;
    // Core names the driver does not resolve, which leaves their slots empty for a fallback row to
    // fill.
    std::vector<std::string> missing;
    // Names the driver resolves in addition to the core ones. Listing one here does not report its
    // extension, so a row can be tested with either half absent.
    std::vector<std::string> exported;
    // The slot's expected name, null for an empty slot.
    const char* expected;
    // Names that must not be asked for.
    std::vector<std::string> notAsked;
    // A kSlot constant, used as an index into the table read as an array of pointers.
    int slot;
};

TEST_F(FallbackTest, RowsRunUnderTheirConditionAndTheFirstFoundWins)
{
    // Rows give way in two manners. In "APPLE storage after IMG found nothing" the core name is
    // missing, the IMG lookup returns nothing, the slot is still empty and the APPLE row fills it.
    // In "EXT draw buffers reported but not exported" the EXT extension alone rules out the NV
    // row, so the slot stays empty though glDrawBuffersNV would resolve.
    const FallbackCase cases[] = {
        {"the EXT multisampled storage replaces the core one",
         2,
         {"GL_EXT_multisampled_render_to_texture"},
         {},
         {"glRenderbufferStorageMultisampleEXT"},
         "glRenderbufferStorageMultisampleEXT",
         {},
         kSlotRenderbufferStorageMultisample},
        {"without its extension the core storage stays",
         2,
         {},
         {},
         {"glRenderbufferStorageMultisampleEXT"},
         "glRenderbufferStorageMultisample",
         {"glRenderbufferStorageMultisampleEXT"},
         kSlotRenderbufferStorageMultisample},
        {"IMG storage only fills an empty slot",
         1,
         {"GL_IMG_multisampled_render_to_texture"},
         {},
         {"glRenderbufferStorageMultisampleIMG"},
         "glRenderbufferStorageMultisample",
         {"glRenderbufferStorageMultisampleIMG"},
         kSlotRenderbufferStorageMultisample},
        {"IMG storage in an empty slot",
         1,
         {"GL_IMG_multisampled_render_to_texture"},
         {"glRenderbufferStorageMultisample"},
         {"glRenderbufferStorageMultisampleIMG"},
         "glRenderbufferStorageMultisampleIMG",
         {},
         kSlotRenderbufferStorageMultisample},
        {"EXT attachment before IMG",
         1,
         {"GL_IMG_multisampled_render_to_texture", "GL_EXT_multisampled_render_to_texture"},
         {},
         {"glFramebufferTexture2DMultisampleEXT", "glFramebufferTexture2DMultisampleIMG"},
         "glFramebufferTexture2DMultisampleEXT",
         {"glFramebufferTexture2DMultisampleIMG"},
         kSlotFramebufferTexture2DMultisample},
        {"APPLE storage after IMG found nothing",
         1,
         {"GL_IMG_multisampled_render_to_texture", "GL_APPLE_framebuffer_multisample"},
         {"glRenderbufferStorageMultisample"},
         {"glRenderbufferStorageMultisampleAPPLE"},
         "glRenderbufferStorageMultisampleAPPLE",
         {},
         kSlotRenderbufferStorageMultisample},
        {"NV storage last",
         1,
         {"GL_NV_framebuffer_multisample"},
         {"glRenderbufferStorageMultisample"},
         {"glRenderbufferStorageMultisampleNV"},
         "glRenderbufferStorageMultisampleNV",
         {},
         kSlotRenderbufferStorageMultisample},
        {"EXT draw buffers, NV not tested",
         1,
         {"GL_EXT_draw_buffers", "GL_NV_draw_buffers"},
         {"glDrawBuffers"},
         {"glDrawBuffersEXT", "glDrawBuffersNV"},
         "glDrawBuffersEXT",
         {"glDrawBuffersNV"},
         kSlotDrawBuffers},
        {"NV draw buffers when EXT is absent",
         1,
         {"GL_NV_draw_buffers"},
         {"glDrawBuffers"},
         {"glDrawBuffersEXT", "glDrawBuffersNV"},
         "glDrawBuffersNV",
         {"glDrawBuffersEXT"},
         kSlotDrawBuffers},
        {"EXT draw buffers reported but not exported",
         1,
         {"GL_EXT_draw_buffers", "GL_NV_draw_buffers"},
         {"glDrawBuffers"},
         {"glDrawBuffersNV"},
         nullptr,
         {"glDrawBuffersNV"},
         kSlotDrawBuffers},
        {"a filled core slot is not looked up again",
         2,
         {"GL_OES_vertex_array_object"},
         {},
         {"glBindVertexArrayOES"},
         "glBindVertexArray",
         {"glBindVertexArrayOES"},
         kSlotBindVertexArray},
        {"OES vertex arrays for an ES 2 driver",
         1,
         {"GL_OES_vertex_array_object"},
         {"glGenVertexArrays"},
         {"glGenVertexArraysOES"},
         "glGenVertexArraysOES",
         {},
         kSlotGenVertexArrays},
        {"unmap: OES first",
         1,
         {"GL_EXT_map_buffer_range"},
         {"glUnmapBuffer"},
         {"glUnmapBufferOES", "glUnmapBufferEXT"},
         "glUnmapBufferOES",
         {"glUnmapBufferEXT"},
         kSlotUnmapBuffer},
        {"unmap: EXT when OES is missing",
         1,
         {"GL_EXT_map_buffer_range"},
         {"glUnmapBuffer"},
         {"glUnmapBufferEXT"},
         "glUnmapBufferEXT",
         {},
         kSlotUnmapBuffer},
        {"whole-buffer map under the registered name",
         1,
         {"GL_OES_mapbuffer"},
         {},
         {"glMapBufferOES"},
         "glMapBufferOES",
         {},
         kSlotMapBuffer},
        {"a misspelt extension name fills nothing",
         1,
         {"GL_OES_map_buffer"},
         {},
         {"glMapBufferOES"},
         nullptr,
         {"glMapBufferOES"},
         kSlotMapBuffer},
        {"texture buffer EXT at level 3",
         3,
         {"GL_EXT_texture_buffer"},
         {},
         {"glTexBufferEXT"},
         "glTexBufferEXT",
         {},
         kSlotTexBuffer},
        {"no texture buffer at level 2",
         2,
         {"GL_EXT_texture_buffer"},
         {},
         {"glTexBufferEXT"},
         nullptr,
         {"glTexBufferEXT"},
         kSlotTexBuffer},
        {"core texture buffer at level 10", 10, {}, {}, {"glTexBuffer"}, "glTexBuffer", {}, kSlotTexBuffer},
        {"KHR debug at ES levels",
         2,
         {"GL_KHR_debug"},
         {},
         {"glDebugMessageControlKHR"},
         "glDebugMessageControlKHR",
         {"glDebugMessageControl"},
         kSlotDebugMessageControl},
        {"desktop debug names",
         12,
         {"GL_KHR_debug"},
         {},
         {"glDebugMessageControl", "glDebugMessageControlKHR"},
         "glDebugMessageControl",
         {"glDebugMessageControlKHR"},
         kSlotDebugMessageControl},
        {"queries: the NV timer after EXT found nothing",
         2,
         {"GL_EXT_disjoint_timer_query", "GL_NV_timer_query"},
         {"glGetQueryObjectui64v"},
         {"glGetQueryObjectui64vNV"},
         "glGetQueryObjectui64vNV",
         {},
         kSlotGetQueryObjectui64v},
        {"queries: EXT first",
         2,
         {"GL_EXT_disjoint_timer_query", "GL_NV_timer_query"},
         {"glGetQueryObjectui64v"},
         {"glGetQueryObjectui64vEXT", "glGetQueryObjectui64vNV"},
         "glGetQueryObjectui64vEXT",
         {"glGetQueryObjectui64vNV"},
         kSlotGetQueryObjectui64v},
        {"copy image: OES before EXT",
         1,
         {"GL_OES_copy_image", "GL_EXT_copy_image"},
         {"glCopyImageSubData"},
         {"glCopyImageSubDataOES", "glCopyImageSubDataEXT"},
         "glCopyImageSubDataOES",
         {"glCopyImageSubDataEXT"},
         kSlotCopyImageSubData},
        {"base vertex EXT",
         1,
         {"GL_EXT_draw_elements_base_vertex"},
         {"glDrawElementsBaseVertex"},
         {"glDrawElementsBaseVertexEXT"},
         "glDrawElementsBaseVertexEXT",
         {},
         kSlotDrawElementsBaseVertex},
        {"page commitment EXT when ARB is absent",
         2,
         {"GL_EXT_sparse_texture"},
         {},
         {"glTexPageCommitmentARB", "glTexPageCommitmentEXT"},
         "glTexPageCommitmentEXT",
         {"glTexPageCommitmentARB"},
         kSlotTexPageCommitment},
        {"blend barrier NV",
         2,
         {"GL_NV_blend_equation_advanced"},
         {},
         {"glBlendBarrierNV"},
         "glBlendBarrierNV",
         {},
         kSlotBlendBarrier},
        {"multiview at level 2",
         2,
         {"GL_OVR_multiview"},
         {},
         {"glFramebufferTextureMultiviewOVR"},
         "glFramebufferTextureMultiviewOVR",
         {},
         kSlotFramebufferTextureMultiview},
        {"no multiview at desktop levels",
         12,
         {"GL_OVR_multiview"},
         {},
         {"glFramebufferTextureMultiviewOVR"},
         nullptr,
         {"glFramebufferTextureMultiviewOVR"},
         kSlotFramebufferTextureMultiview},
        {"multisampled multiview with its own extension",
         3,
         {"GL_OVR_multiview", "GL_OVR_multiview_multisampled_render_to_texture"},
         {},
         {"glFramebufferTextureMultiviewOVR", "glFramebufferTextureMultisampleMultiviewOVR"},
         "glFramebufferTextureMultisampleMultiviewOVR",
         {},
         kSlotFramebufferTextureMultisampleMultiview},
        {"per-target blending ARB",
         5,
         {"GL_ARB_draw_buffers_blend"},
         {"glBlendFuncSeparatei"},
         {"glBlendFuncSeparateiARB"},
         "glBlendFuncSeparateiARB",
         {},
         kSlotBlendFuncSeparatei},
        {"3D textures OES",
         1,
         {"GL_OES_texture_3D"},
         {"glTexImage3D"},
         {"glTexImage3DOES"},
         "glTexImage3DOES",
         {},
         kSlotTexImage3D},
        {"discard as invalidation",
         1,
         {"GL_EXT_discard_framebuffer"},
         {"glInvalidateFramebuffer"},
         {"glDiscardFramebufferEXT"},
         "glDiscardFramebufferEXT",
         {},
         kSlotInvalidateFramebuffer},
    };
    for (const FallbackCase& c : cases)
    {
        // Adds the label to any failure in this round, which would otherwise show only pointers
        // and a line shared by every case.
        SCOPED_TRACE(c.label);
        m_Fake.extensions = c.extensions;
        m_Fake.extensionString.reset();
        // Both sets are replaced, not extended: fake and layer are shared by the whole loop, and a
        // name left from the previous case would change this one's result.
        m_Fake.missing = std::set<std::string>(c.missing.begin(), c.missing.end());
        m_Fake.exported = std::set<std::string>(c.exported.begin(), c.exported.end());
        // The same call for every case, level 12 included, so a desktop case differs from an ES
        // one through the level given to Load and not through the reported version.
        m_Fake.AsES(3, 0);
        Load(c.level);
        const void* const* slots = reinterpret_cast<const void* const*>(&m_Layer->GL());
        // A null expected name stands for an empty slot and is never passed to Token.
        EXPECT_EQ(slots[c.slot], c.expected != nullptr ? Token(c.expected) : nullptr);
        for (const std::string& name : c.notAsked)
            EXPECT_FALSE(LookedUp(m_Fake, name)) << name;
    }
}

TEST_F(FallbackTest, RowsRunInTheirOrder)
{
    // Listed in another order than the lookups expected below: the vertex array extension is first
    // here, yet its function is fourth there. The sequence must come from the rows, not from the
    // driver's list.
    m_Fake.extensions = {"GL_OES_vertex_array_object", "GL_ARB_draw_buffers_blend", "GL_KHR_blend_equation_advanced",
                         "GL_EXT_multisampled_render_to_texture", "GL_EXT_debug_label"};
    // A filled vertex array slot is not looked up again, so its core name must be missing for the
    // OES name to reach the log. The multisampled storage needs no entry here, because its EXT row
    // runs over a filled slot.
    m_Fake.missing = {"glBindVertexArray", "glBlendFuncSeparatei", "glBlendBarrier"};
    m_Fake.exported = {"glBindVertexArrayOES", "glBlendFuncSeparateiARB", "glBlendBarrierKHR",
                       "glRenderbufferStorageMultisampleEXT", "glLabelObjectEXT"};
    Load(1);
    const std::vector<std::string> order = {"glBlendFuncSeparateiARB", "glRenderbufferStorageMultisampleEXT",
                                            "glLabelObjectEXT", "glBindVertexArrayOES", "glBlendBarrierKHR"};
    // Compares neighbours, which is enough to fix the whole order.
    for (size_t i = 1; i < order.size(); ++i)
    {
        // Without this an absent name would get the index past the end and pass the comparison as
        // the later of the pair.
        ASSERT_TRUE(LookedUp(m_Fake, order[i])) << order[i];
        EXPECT_LT(LookupIndex(m_Fake, order[i - 1]), LookupIndex(m_Fake, order[i])) << order[i];
    }
    // Every fallback comes after the last core name.
    EXPECT_GT(LookupIndex(m_Fake, order.front()), LookupIndex(m_Fake, "glGetTextureParameteriv"));
}

TEST_F(FallbackTest, NoExtensionsOptionTurnsEveryRowOff)
{
    m_Fake.extensions = {"GL_EXT_multisampled_render_to_texture", "GL_KHR_debug"};
    m_Fake.exported = {"glRenderbufferStorageMultisampleEXT", "glDebugMessageControlKHR"};
    // Must exist before Load and stay in scope through it, as the option has to be set while the
    // rows are decided.
    CommandLineScope options({"no-extensions"});
    Load(2);
    // With the same extension and export but without the option, the EXT function would replace
    // this one, as the first fallback case shows.
    EXPECT_EQ(Of(m_Layer->GL().RenderbufferStorageMultisample), Token("glRenderbufferStorageMultisample"));
    // No core name fills this slot, so with the KHR row off it stays empty even though the driver
    // reports the extension and exports the function.
    EXPECT_EQ(m_Layer->GL().DebugMessageControl, nullptr);
}
} // namespace
} // namespace glestest
