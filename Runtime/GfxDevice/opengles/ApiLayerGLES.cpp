/*
 * Loads the GL entry points for a context and wraps them in calls that remember what the driver
 * was last told, so that repeats can be skipped. Init comes first: it makes the layer current,
 * loads the functions, detects the capabilities and builds the tables that later calls index.
 * Reset then writes a known state to the context and declares the cached records valid only at its
 * end; until then, setters that check this flag write through. Framebuffers and vertex arrays
 * carry the handle of their context, because GL does not share them between contexts.
 */
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/FormatLists.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <EGL/egl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

namespace
{
// The layer whose Init ran last, not owned. Its destructor clears the pointer, so null means that
// no layer is in use.
ApiLayerGLES* s_CurrentLayer = nullptr;

// Marks a binding as not known. It differs from name 0, which is GL's default object and a real
// binding, so a record holding it matches no object that a caller can ask for.
constexpr ContextNameGLES kUnknownObject = {kInvalidNameGLES, kNoGLContextHandle};

// ES and desktop contexts share one scale of levels: 1 to 4 are ES, 5 to 12 are desktop, and other
// values are neither.
bool IsDesktopLevel(int level)
{
    return level >= 5 && level <= 12;
}

bool IsESLevel(int level)
{
    return level >= 1 && level <= 4;
}

// The slot's own type decides the function signature of the cast, so a name must be stored only
// into a slot declared with the same parameters.
template <class Slot> void Store(Slot& slot, void* found)
{
    slot = reinterpret_cast<Slot>(found);
}

// Fills the entry-point table: the core names unconditionally, then the
// suffixed and desktop fallbacks. A fallback is looked up only while its slot
// is empty and is kept only when found. Suffixed names are asked for only
// when their extension is reported: eglGetProcAddress hands out a stub for
// any name, which would stand in for functions the driver lacks.
class EntryPointLoader
{
public:
    // Holds references to the layer and to its table, so the loader must not outlive the layer;
    // Load keeps it as a local.
    EntryPointLoader(const ApiLayerGLES& layer, EntryPointsGLES& gl, ProcLookupGLES lookup)
        : m_Layer(layer), m_GL(gl), m_Lookup(lookup)
    {
    }

    // Has to run before LoadFallbacks: the extension queries there call GetString, GetStringi and
    // GetIntegerv through the table being filled. A name that the lookup does not find leaves its
    // slot null.
    void LoadCore()
    {
#define CORVA_GLES_LOAD_CORE(type, slot) Store(m_GL.slot, m_Lookup("gl" #slot));
        CORVA_GLES_CORE_ENTRY_POINTS(CORVA_GLES_LOAD_CORE)
#undef CORVA_GLES_LOAD_CORE
    }

    // True only when this call filled the slot. False means either that it was filled before or
    // that the name was not found.
    template <class Slot> bool Fill(Slot& slot, const char* name)
    {
        if (slot != nullptr)
            return false;
        if (void* found = m_Lookup(name))
        {
            Store(slot, found);
            return true;
        }
        return false;
    }

    // Overwrites a filled slot as well, but keeps the old function when the new name is not found.
    template <class Slot> void Replace(Slot& slot, const char* name)
    {
        if (void* found = m_Lookup(name))
            Store(slot, found);
    }

    bool Has(const char* extension) const
    {
        return m_Layer.QueryExtension(extension);
    }

    // The debug-output slots under their names with the suffix.
    void FillDebugOutput(const char* suffix)
    {
        // The strings built here live until the end of each Fill call, which is long enough
        // because the lookup only reads the name.
        auto name = [suffix](const char* base) { return std::string(base) + suffix; };
        EntryPointsGLES& gl = m_GL;
        Fill(gl.DebugMessageControl, name("glDebugMessageControl").c_str());
        Fill(gl.DebugMessageCallback, name("glDebugMessageCallback").c_str());
        Fill(gl.DebugMessageInsert, name("glDebugMessageInsert").c_str());
        Fill(gl.ObjectLabel, name("glObjectLabel").c_str());
        Fill(gl.GetObjectLabel, name("glGetObjectLabel").c_str());
        Fill(gl.PushDebugGroup, name("glPushDebugGroup").c_str());
        Fill(gl.PopDebugGroup, name("glPopDebugGroup").c_str());
    }

    // The order of the blocks is the order of preference, since Fill leaves a filled slot alone: a
    // core function wins over its suffixed forms, and an earlier extension wins over a later one.
    void LoadFallbacks(int level)
    {
        EntryPointsGLES& gl = m_GL;
        if (Has("GL_ARB_draw_buffers_blend"))
        {
            Fill(gl.BlendFuncSeparatei, "glBlendFuncSeparateiARB");
            Fill(gl.BlendEquationi, "glBlendEquationiARB");
            Fill(gl.BlendEquationSeparatei, "glBlendEquationSeparateiARB");
        }
        const bool msrttEXT = Has("GL_EXT_multisampled_render_to_texture");
        // The EXT function takes the slot even from the core one, because storage meant for
        // multisampled render-to-texture has to be made by the extension's own call. The IMG,
        // APPLE and NV names further down only fill an empty slot.
        if (msrttEXT || Has("GL_EXT_framebuffer_multisample"))
            Replace(gl.RenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
        if (msrttEXT)
            Fill(gl.FramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
        if (Has("GL_IMG_multisampled_render_to_texture"))
        {
            Fill(gl.RenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
            Fill(gl.FramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
        }
        if (Has("GL_APPLE_framebuffer_multisample"))
        {
            Fill(gl.RenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
            Fill(gl.ResolveMultisampleFramebuffer, "glResolveMultisampleFramebufferAPPLE");
        }
        if (Has("GL_NV_framebuffer_multisample"))
            Fill(gl.RenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");

        // KHR_debug names its functions with the KHR suffix on ES and without a suffix on desktop
        // GL, hence the two calls.
        if (IsESLevel(level) && Has("GL_KHR_debug"))
            FillDebugOutput("KHR");
        if (IsDesktopLevel(level))
            FillDebugOutput("");
        if (Has("GL_EXT_debug_marker"))
        {
            Fill(gl.PushGroupMarkerEXT, "glPushGroupMarkerEXT");
            Fill(gl.PopGroupMarkerEXT, "glPopGroupMarkerEXT");
        }
        if (Has("GL_EXT_debug_label"))
        {
            Fill(gl.LabelObjectEXT, "glLabelObjectEXT");
            Fill(gl.GetObjectLabelEXT, "glGetObjectLabelEXT");
        }

        const bool disjointTimer = Has("GL_EXT_disjoint_timer_query");
        // Both extensions define the same query-object functions under the EXT suffix, so either
        // one is enough for making, deleting, beginning and ending queries.
        const bool queriesEXT = disjointTimer || Has("GL_EXT_occlusion_query_boolean");
        if (queriesEXT)
        {
            Fill(gl.GenQueries, "glGenQueriesEXT");
            Fill(gl.DeleteQueries, "glDeleteQueriesEXT");
        }
        // The 64-bit result is a matter of timers: the occlusion extension alone does not bring
        // it, so the condition differs from the one above.
        if (disjointTimer || Has("GL_EXT_timer_query"))
            Fill(gl.GetQueryObjectui64v, "glGetQueryObjectui64vEXT");
        if (queriesEXT)
        {
            Fill(gl.BeginQuery, "glBeginQueryEXT");
            Fill(gl.EndQuery, "glEndQueryEXT");
        }
        if (Has("GL_NV_timer_query"))
            Fill(gl.GetQueryObjectui64v, "glGetQueryObjectui64vNV");

        // Buffer textures come with a suffix on the two highest ES levels and under the plain name
        // on desktop levels 10 to 12; elsewhere the slot keeps what LoadCore gave it.
        if ((level == 3 || level == 4) && Has("GL_EXT_texture_buffer"))
            Fill(gl.TexBuffer, "glTexBufferEXT");
        if (level >= 10 && level <= 12)
            Fill(gl.TexBuffer, "glTexBuffer");
        if (Has("GL_OES_texture_3D"))
        {
            Fill(gl.TexImage3D, "glTexImage3DOES");
            Fill(gl.TexSubImage3D, "glTexSubImage3DOES");
        }
        if (Has("GL_OES_vertex_array_object"))
        {
            Fill(gl.BindVertexArray, "glBindVertexArrayOES");
            Fill(gl.DeleteVertexArrays, "glDeleteVertexArraysOES");
            Fill(gl.GenVertexArrays, "glGenVertexArraysOES");
        }
        if (Has("GL_EXT_draw_buffers"))
            Fill(gl.DrawBuffers, "glDrawBuffersEXT");
        else if (Has("GL_NV_draw_buffers"))
            Fill(gl.DrawBuffers, "glDrawBuffersNV");
        if (Has("GL_NV_read_buffer"))
            Fill(gl.ReadBuffer, "glReadBufferNV");
        if (Has("GL_NV_framebuffer_blit"))
            Fill(gl.BlitFramebuffer, "glBlitFramebufferNV");
        // The discard function takes the same three parameters as glInvalidateFramebuffer, so it
        // can stand in that slot.
        if (Has("GL_EXT_discard_framebuffer"))
            Fill(gl.InvalidateFramebuffer, "glDiscardFramebufferEXT");
        if (Has("GL_EXT_map_buffer_range"))
        {
            Fill(gl.MapBufferRange, "glMapBufferRangeEXT");
            Fill(gl.FlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
            // Fill also returns false when the slot was already filled; the second call then finds
            // it filled and does nothing, so the EXT name is used only when no unmap function was
            // found.
            if (!Fill(gl.UnmapBuffer, "glUnmapBufferOES"))
                Fill(gl.UnmapBuffer, "glUnmapBufferEXT");
        }
        // The extension's registered name; "GL_OES_map_buffer" names nothing.
        if (Has("GL_OES_mapbuffer"))
        {
            Fill(gl.MapBuffer, "glMapBufferOES");
            Fill(gl.UnmapBuffer, "glUnmapBufferOES");
        }
        if (Has("GL_OES_get_program_binary"))
        {
            Fill(gl.GetProgramBinary, "glGetProgramBinaryOES");
            Fill(gl.ProgramBinary, "glProgramBinaryOES");
        }
        // Where OES and EXT define the same function the OES one is preferred, and EXT is asked
        // only when OES is not reported. The pairs below follow the same rule.
        if (Has("GL_OES_copy_image"))
            Fill(gl.CopyImageSubData, "glCopyImageSubDataOES");
        else if (Has("GL_EXT_copy_image"))
            Fill(gl.CopyImageSubData, "glCopyImageSubDataEXT");
        if (Has("GL_OES_tessellation_shader"))
            Fill(gl.PatchParameteri, "glPatchParameteriOES");
        else if (Has("GL_EXT_tessellation_shader"))
            Fill(gl.PatchParameteri, "glPatchParameteriEXT");
        if (Has("GL_OES_draw_elements_base_vertex"))
        {
            Fill(gl.DrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
            Fill(gl.DrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
        }
        else if (Has("GL_EXT_draw_elements_base_vertex"))
        {
            Fill(gl.DrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
            Fill(gl.DrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
        }
        if (Has("GL_ARB_sparse_texture"))
            Fill(gl.TexPageCommitment, "glTexPageCommitmentARB");
        else if (Has("GL_EXT_sparse_texture"))
            Fill(gl.TexPageCommitment, "glTexPageCommitmentEXT");
        if (Has("GL_EXT_texture_storage"))
        {
            Fill(gl.TexStorage2D, "glTexStorage2DEXT");
            Fill(gl.TexStorage3D, "glTexStorage3DEXT");
        }
        if (Has("GL_KHR_blend_equation_advanced"))
            Fill(gl.BlendBarrier, "glBlendBarrierKHR");
        else if (Has("GL_NV_blend_equation_advanced"))
            Fill(gl.BlendBarrier, "glBlendBarrierNV");
        // The multisampled variant builds on the plain multiview extension, so it is asked for
        // only inside this block.
        if (level >= 2 && level <= 4 && Has("GL_OVR_multiview"))
        {
            Fill(gl.FramebufferTextureMultiview, "glFramebufferTextureMultiviewOVR");
            if (Has("GL_OVR_multiview_multisampled_render_to_texture"))
                Fill(gl.FramebufferTextureMultisampleMultiview, "glFramebufferTextureMultisampleMultiviewOVR");
        }
        if (Has("GL_ARB_direct_state_access"))
            Fill(gl.GetTextureParameteriv, "glGetTextureParameteriv");
    }

private:
    const ApiLayerGLES& m_Layer;
    EntryPointsGLES& m_GL;
    ProcLookupGLES m_Lookup;
};

// Returns literals, so the result needs no freeing and stays valid.
const char* ErrorText(GLenum error)
{
    switch (error)
    {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM: enum argument out of range";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE: Numeric argument out of range";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION: Operation illegal in current state";
    case GL_STACK_OVERFLOW_KHR:
        return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
    case GL_STACK_UNDERFLOW_KHR:
        return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
    default:
        return "Unknown error";
    }
}
} // namespace

// Looks among the symbols already loaded into the process first and asks EGL second. A symbol
// found by dlsym really exists, while older EGL versions need not return core functions from
// eglGetProcAddress at all.
void* LookupProcGLES(const char* name)
{
    // Opened once, on the first call, and kept for the life of the process; function pointers
    // taken from it stay valid.
    static void* const s_Image = dlopen(nullptr, RTLD_LAZY);
    void* found = s_Image != nullptr ? dlsym(s_Image, name) : nullptr;
    if (found == nullptr)
        found = reinterpret_cast<void*>(eglGetProcAddress(name));
    return found;
}

// Makes no GL call, so a layer can be constructed before a context exists. The entry points come
// with Init.
ApiLayerGLES::ApiLayerGLES() : m_Lookup(&LookupProcGLES)
{
    ResetCachedState();
}

// Only unregisters the layer. GL objects made through it are not deleted here, and a newer layer
// that has become current stays registered.
ApiLayerGLES::~ApiLayerGLES()
{
    if (s_CurrentLayer == this)
        s_CurrentLayer = nullptr;
}

ApiLayerGLES* ApiLayerGLES::GetCurrent()
{
    return s_CurrentLayer;
}

// Takes effect at the next Load, so a lookup of one's own must be set before Init. Null brings
// back the default.
void ApiLayerGLES::SetProcLookup(ProcLookupGLES lookup)
{
    m_Lookup = lookup != nullptr ? lookup : &LookupProcGLES;
}

GraphicsCaps& ApiLayerGLES::Caps() const
{
    return GetGraphicsCaps();
}

// Forgets what is known of the driver's state without calling GL. Names become invalid rather than
// 0, since 0 would claim that nothing is bound. Reset is the counterpart that writes the state and
// makes the cache valid.
void ApiLayerGLES::ResetCachedState()
{
    m_EnabledMask = 0;
    m_ActiveUnit = -1;
    for (TextureUnit& unit : m_Units)
        unit = TextureUnit();
    m_Program = kInvalidNameGLES;
    m_ProgramHasTessellation = false;
    m_DrawFramebuffer = kUnknownObject;
    m_ReadFramebuffer = kUnknownObject;
    std::fill(std::begin(m_GenericBuffers), std::end(m_GenericBuffers), kInvalidNameGLES);
    std::fill(std::begin(m_UniformBuffers), std::end(m_UniformBuffers), kInvalidNameGLES);
    std::fill(std::begin(m_TransformFeedbackBuffers), std::end(m_TransformFeedbackBuffers), kInvalidNameGLES);
    std::fill(std::begin(m_StorageBuffers), std::end(m_StorageBuffers), kInvalidNameGLES);
    std::fill(std::begin(m_AtomicCounterBuffers), std::end(m_AtomicCounterBuffers), kInvalidNameGLES);
    m_VertexArray = kUnknownObject;
    m_DefaultVertexArray = kUnknownObject;
    m_AttributeMask = 0;
    m_PatchVertices = -1;
    m_StencilState = nullptr;
    m_CacheValid = false;
}

// Needs a current GL context. Returns the level really in use, which capability detection may have
// changed from the one asked for, so callers must go on with the result.
int ApiLayerGLES::Init(int level)
{
    m_Context = GetCurrentContextHandle();
    s_CurrentLayer = this;
    GraphicsCaps& caps = Caps();
    // QueryExtension chooses its method by this level, so it must be stored before Load asks for
    // the first extension.
    caps.gles.level = level;
    Load(level);
    const int requested = level;
    InitGraphicsCapsGLES(*this, caps, level);
    // A lower level than asked for reads its extensions another way: the
    // fallbacks are looked up again under it.
    if (level != requested)
        Load(level);
    // The tables depend on the detected capabilities and the final level, so they are built after
    // both are settled.
    m_Tables.Init(caps, level);
    SetGLESGpuProgramFactory(&CreateGlslGpuProgramGLES);
    for (TextureUnit& unit : m_Units)
        unit.target = GL_TEXTURE_2D;

    // The engine's texture and render-texture formats are looked up as graphics formats, and the
    // answers are stored by format number so that later checks are plain array reads.
    for (int format = 0; format < kTextureFormatCount; ++format)
        caps.supportsTextureFormat[format] = caps.IsFormatSampleable(kTextureFormatGraphicsFormats[format], 0);
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        const int graphicsFormat = kRenderTextureFormatGraphicsFormats[format];
        caps.supportsRenderTextureFormat[format] = caps.IsFormatSupported(graphicsFormat, 0, 0);
        caps.supportsRandomWriteRenderTextureFormat[format] = caps.IsFormatRandomWritable(graphicsFormat, 0);
    }
    return level;
}

void ApiLayerGLES::Load(int level)
{
    // Slots that only a fallback can fill would otherwise keep the pointers of an earlier load,
    // and Fill would refuse to replace them.
    m_GL = EntryPointsGLES();
    EntryPointLoader loader(*this, m_GL, m_Lookup);
    loader.LoadCore();
    loader.LoadFallbacks(level);
}

bool ApiLayerGLES::QueryExtension(const char* name) const
{
    // The command-line switch makes every extension look absent, which also keeps the suffixed
    // fallbacks out of the entry-point table.
    if (HasCommandLineArgument("no-extensions") || name == nullptr)
        return false;
    if (Caps().gles.level == 1)
    {
        const char* extensions = GetDriverString(kDriverExtensions);
        // Only the first occurrence counts.
        const char* found = std::strstr(extensions, name);
        if (found == nullptr)
            return false;
        // The name must end where the match ends: a search for GL_EXT_texture that hits
        // GL_EXT_texture_storage finds an underscore here and is refused.
        const char after = found[std::strlen(name)];
        return after == '\0' || after == ' ';
    }
    // Without the indexed query no extension can be confirmed, so the answer is no.
    if (m_GL.GetStringi == nullptr)
        return false;
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < count; ++i)
    {
        const GLubyte* extension = m_GL.GetStringi(GL_EXTENSIONS, GLuint(i));
        // A driver past its real list answers null: nothing after it counts.
        if (extension == nullptr)
            return false;
        if (std::strcmp(reinterpret_cast<const char*>(extension), name) == 0)
            return true;
    }
    return false;
}

// On level 1 this is the driver's string as it stands. On the others the list is put together with
// a space before each name, so two extensions A and B give " A B", with a leading space.
core::string ApiLayerGLES::GetExtensionsString() const
{
    if (Caps().gles.level == 1)
        return core::string(GetDriverString(kDriverExtensions));
    core::string all;
    if (m_GL.GetStringi == nullptr)
        return all;
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < count; ++i)
    {
        const GLubyte* extension = m_GL.GetStringi(GL_EXTENSIONS, GLuint(i));
        if (extension == nullptr)
            break;
        all.append(" ", 1);
        all.append(reinterpret_cast<const char*>(extension));
    }
    return all;
}

// The index follows the order of kNames. The result is never null: a bad index, a missing function
// or a null answer all give an empty string, so callers can search or copy it directly.
const char* ApiLayerGLES::GetDriverString(int which) const
{
    static constexpr GLenum kNames[] = {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS};
    if (which < 0 || which > 3 || m_GL.GetString == nullptr)
        return "";
    const GLubyte* text = m_GL.GetString(kNames[which]);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

GLint ApiLayerGLES::GetInteger(GLenum name) const
{
    // Stays 0 when the function is missing or GL rejects the name, so an unsupported limit or
    // count reads as none.
    GLint value = 0;
    if (m_GL.GetIntegerv != nullptr)
        m_GL.GetIntegerv(name, &value);
    return value;
}

// Only records which context the layer now works for; it makes nothing current in EGL. Objects
// created afterwards carry this handle.
bool ApiLayerGLES::SetCurrentContext(GLContextHandle context)
{
    if (context == kNoGLContextHandle)
        return false;
    m_Context = context;
    return true;
}

// Mode 0 only hands the queued commands to the driver, mode 1 also waits until they are done.
// Other modes do nothing.
void ApiLayerGLES::Submit(int mode)
{
    if (mode == 0)
        m_GL.Flush();
    else if (mode == 1)
        m_GL.Finish();
}

// The length of 0 passed below tells EXT_debug_label that the text ends with a null character.
void ApiLayerGLES::ObjectLabel(ObjectLabelKindGLES kind, GLuint name, const char* text)
{
    // Programs and buffers are named before their GL object is made; name 0
    // is no object and labelling it is a GL error.
    if (name != 0 && Caps().gles.hasDebugLabel)
        m_GL.LabelObjectEXT(m_Tables.objectLabel[kind], name, 0, text);
}

// For a real object without label support the outputs are left as they were, so callers should set
// them before the call.
void ApiLayerGLES::GetObjectLabel(ObjectLabelKindGLES kind, GLuint name, GLsizei bufferSize, GLsizei* length,
                                  char* text)
{
    if (name == 0)
    {
        // An attachment without storage: no object, no label.
        if (length != nullptr)
            *length = 0;
        // An empty string still needs room for its terminator, so a buffer of size 0 is not
        // written.
        if (text != nullptr && bufferSize > 0)
            text[0] = '\0';
        return;
    }
    if (Caps().gles.hasDebugLabel)
        m_GL.GetObjectLabelEXT(m_Tables.objectLabel[kind], name, bufferSize, length, text);
}

void ApiLayerGLES::SetPolygonMode(bool line)
{
    if (!Caps().gles.hasPolygonMode)
        return;
    const int mode = line ? 1 : 0;
    // While the cache is invalid the mode is written even if it equals the record, which may not
    // describe this context.
    if (m_CacheValid && mode == m_PolygonMode)
        return;
    m_PolygonMode = mode;
    if (line)
    {
        // GL switches polygon offset separately for filled and line drawing, so the line offset
        // has to follow the mode; otherwise outlines would lose the offset that filled faces get.
        Enable(kCapPolygonOffsetLine);
        m_GL.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    else
    {
        Disable(kCapPolygonOffsetLine);
        m_GL.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
}

// State objects are compared by address, not by content: one that is changed in place and passed
// again with the same reference is taken as already set.
void ApiLayerGLES::SetStencilState(const DeviceStencilState* state, int reference)
{
    // The valid flag is not looked at here. Reset and ResetCachedState clear m_StencilState
    // instead, so the next state cannot match.
    if (state == nullptr || (state == m_StencilState && reference == m_StencilReference))
        return;
    m_StencilState = state;
    m_StencilReference = reference;
    // The settings are written even when the stencil test is off, so the recorded state always
    // describes what GL holds.
    const GfxStencilStateDesc& desc = state->sourceState;
    if (desc.stencilEnable != 0)
        Enable(kCapStencilTest);
    else
        Disable(kCapStencilTest);
    const auto compare = [this](uint8_t value) { return TableRowGLES(m_Tables.compareFunction, value); };
    const auto op = [this](uint8_t value) { return TableRowGLES(m_Tables.stencilOperation, value); };
    m_GL.StencilFuncSeparate(GL_FRONT, compare(desc.stencilFuncFront), reference, desc.readMask);
    m_GL.StencilOpSeparate(GL_FRONT, op(desc.stencilFailOpFront), op(desc.stencilZFailOpFront),
                           op(desc.stencilPassOpFront));
    m_GL.StencilFuncSeparate(GL_BACK, compare(desc.stencilFuncBack), reference, desc.readMask);
    m_GL.StencilOpSeparate(GL_BACK, op(desc.stencilFailOpBack), op(desc.stencilZFailOpBack),
                           op(desc.stencilPassOpBack));
    // The write mask is not kept per face in the description, so one call sets it for front and
    // back.
    m_GL.StencilMask(desc.writeMask);
}

// Switches only the clip planes that differ. With old mask 0b0011 and new mask 0b0110, changed is
// 0b0101 and either is 0b0111: plane 0 is disabled, plane 1 is left alone and plane 2 is enabled.
void ApiLayerGLES::ChangeClipDistances(uint32_t mask)
{
    if (!Caps().gles.hasClipDistance)
        return;
    // Without a valid cache the old mask is not known to be the driver's:
    // every position up to the highest bit is written.
    const uint32_t changed = m_CacheValid ? mask ^ m_ClipDistanceMask : ~0u;
    const uint32_t either = mask | m_ClipDistanceMask;
    // The limit of 32 must be tested first, because shifting a 32-bit value by 32 is undefined.
    // The second test ends the loop once no higher plane is in either mask.
    for (int position = 0; position < 32 && (either >> position) != 0; ++position)
    {
        const uint32_t bit = 1u << position;
        if ((changed & bit) == 0)
            continue;
        if ((mask & bit) != 0)
            m_GL.Enable(GL_CLIP_DISTANCE0 + position);
        else
            m_GL.Disable(GL_CLIP_DISTANCE0 + position);
    }
    m_ClipDistanceMask = mask;
}

// The clear values are set only for the buffers named in the flags. GL clears through its write
// masks and the scissor, so the caller has to have depth and stencil writes on for those buffers.
void ApiLayerGLES::Clear(GLbitfield flags, const ColorRGBAf& color, bool alphaOnly, int stencil, float depth)
{
    if (flags == 0)
        return;
    // glClear obeys the colour mask, so masking red, green and blue keeps them and clears alpha
    // alone.
    if (alphaOnly)
        m_GL.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if ((flags & GL_COLOR_BUFFER_BIT) != 0)
        m_GL.ClearColor(color.r, color.g, color.b, color.a);
    if ((flags & GL_DEPTH_BUFFER_BIT) != 0)
    {
        // ES has only the float version of this call, and older desktop GL only the double one.
        if (Caps().gles.hasClearDepthFloat)
            m_GL.ClearDepthf(depth);
        else
            m_GL.ClearDepth(depth);
    }
    if ((flags & GL_STENCIL_BUFFER_BIT) != 0)
        m_GL.ClearStencil(stencil);
    m_GL.Clear(flags);
    // All four channels are opened again, not the mask from before the call.
    if (alphaOnly)
        m_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void ApiLayerGLES::BindTexture(int unit, GLuint name, GLenum target)
{
    // The unit becomes active even when the bind below is skipped, so texture calls that follow
    // work on the expected unit.
    SetActiveTextureUnit(unit);
    // Units beyond the cache have no record, so they are bound every time.
    if (unit < 0 || unit >= kCachedTextureUnitsGLES)
    {
        m_GL.BindTexture(target, name);
        return;
    }
    TextureUnit& record = m_Units[unit];
    if (!m_CacheValid || record.name != name)
        m_GL.BindTexture(target, name);
    record.name = name;
    record.target = target;
}

// The name is paired with the context because the same number can mean another framebuffer in
// another context. GL makes the object itself when the name is first bound.
ContextNameGLES ApiLayerGLES::CreateFramebuffer()
{
    GLuint name = 0;
    m_GL.GenFramebuffers(1, &name);
    return ContextNameGLES{name, m_Context};
}

ContextNameGLES ApiLayerGLES::GetFramebufferBinding(FramebufferTargetGLES which) const
{
    return which == kFramebufferDraw ? m_DrawFramebuffer : m_ReadFramebuffer;
}

// Name 0 is the window system's framebuffer and cannot be deleted, so it is refused together with
// unknown references. The caller's reference is unknown afterwards, which turns a repeated delete
// into a no-op.
void ApiLayerGLES::DeleteFramebuffer(ContextNameGLES& framebuffer, ContextNameGLES fallback)
{
    if (framebuffer.name == 0 || framebuffer == kUnknownObject)
        return;
    // When the fallback itself is being deleted it cannot take over the bindings, so they go to
    // framebuffer 0.
    const ContextNameGLES replacement = framebuffer == fallback ? ContextNameGLES{0, kNoGLContextHandle} : fallback;
    // The bindings are moved before the delete, so that neither record goes on naming a
    // framebuffer that no longer exists.
    if (m_DrawFramebuffer == framebuffer)
        BindFramebuffer(kFramebufferDraw, replacement);
    if (m_ReadFramebuffer == framebuffer)
        BindFramebuffer(kFramebufferRead, replacement);
    // A framebuffer of another context must not be deleted by number here, as this context may use
    // the same number for its own. The invalid name is passed instead, and GL silently ignores
    // names that it does not know.
    const GLuint name = framebuffer.context == m_Context ? framebuffer.name : kInvalidNameGLES;
    m_GL.DeleteFramebuffers(1, &name);
    framebuffer = kUnknownObject;
}

// Copies between framebuffers and then puts back both bindings and the read buffer. The
// intermediate target is used only when a multisampled source must be scaled without the
// scaled-resolve extension; it must then be single-sampled and cover the source rectangle at its
// own position.
void ApiLayerGLES::BlitFramebuffer(ContextNameGLES source, int readAttachment, ContextNameGLES destination,
                                   ContextNameGLES intermediate, const RectInt& sourceRect,
                                   const RectInt& destinationRect, BlitKindGLES kind)
{
    const ContextNameGLES oldDraw = m_DrawFramebuffer;
    const ContextNameGLES oldRead = m_ReadFramebuffer;
    // GL_SAMPLES describes the draw framebuffer, so the source is bound for drawing just to read
    // its sample count.
    BindFramebuffer(kFramebufferDraw, source);
    const GLint samples = GetInteger(GL_SAMPLES);

    const GLbitfield mask = m_Tables.blitMask[kind];
    // Depth and stencil blit only with GL_NEAREST; any other filter fails the
    // whole blit.
    const bool colorOnly = (mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) == 0;
    const bool scaled = sourceRect.width != destinationRect.width || sourceRect.height != destinationRect.height;
    GLenum filter = scaled && colorOnly ? GL_LINEAR : GL_NEAREST;
    bool twoSteps = false;
    // Core GL refuses to blit a multisampled source between rectangles of different size. A
    // 4-sample 1280x720 source going to 640x360 therefore needs either the extension's filter or
    // two steps: resolve at 1280x720, then scale.
    if (scaled && samples > 0)
    {
        if (Caps().gles.hasScaledMultisampleBlit)
            filter = GL_SCALED_RESOLVE_FASTEST_EXT;
        else
            twoSteps = true;
    }

    // The read buffer belongs to the framebuffer bound for reading. This value is that of the old
    // one, so it must be fetched before the source is bound.
    const GLint oldReadBuffer = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(kFramebufferRead, source);
    // Framebuffer 0 has no colour attachments to choose from, so its back buffer is read whichever
    // attachment was asked for.
    if (readAttachment != kReadBufferUnchanged)
        m_GL.ReadBuffer(m_Tables.readBuffer[source.name == 0 ? kReadBufferBack : readAttachment]);

    const RectInt& s = sourceRect;
    const RectInt& d = destinationRect;
    if (!twoSteps)
    {
        BindFramebuffer(kFramebufferDraw, destination);
        m_GL.BlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, mask,
                             filter);
    }
    else
    {
        BindFramebuffer(kFramebufferDraw, intermediate);
        // The first step keeps the source's size and position, so samples are resolved without any
        // scaling.
        m_GL.BlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, s.x, s.y, s.x + s.width, s.y + s.height, mask,
                             GL_NEAREST);
        // The second step reads the resolved copy at the same coordinates, now with one sample per
        // pixel, so scaling is allowed.
        BindFramebuffer(kFramebufferRead, intermediate);
        BindFramebuffer(kFramebufferDraw, destination);
        m_GL.BlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, mask,
                             colorOnly ? GL_LINEAR : GL_NEAREST);
    }

    // The old framebuffer has to be bound again before its read buffer is written, or the value
    // would land on the source or the intermediate.
    BindFramebuffer(kFramebufferRead, oldRead);
    if (readAttachment != kReadBufferUnchanged)
        m_GL.ReadBuffer(GLenum(oldReadBuffer));
    BindFramebuffer(kFramebufferDraw, oldDraw);
}

// Both rectangles are the same, so nothing is scaled and the two-step path cannot be taken; the
// framebuffer 0 passed as intermediate is never bound.
void ApiLayerGLES::ResolveFramebuffer(ContextNameGLES source, int readAttachment, ContextNameGLES destination,
                                      int width, int height, BlitKindGLES kind)
{
    if (!Caps().gles.hasFramebufferBlit)
        return;
    const RectInt rect(0, 0, width, height);
    BlitFramebuffer(source, readAttachment, destination, ContextNameGLES{0, m_Context}, rect, rect, kind);
}

void ApiLayerGLES::ResolveMultisampleFramebufferAPPLE(ContextNameGLES source, ContextNameGLES destination)
{
    if (m_GL.ResolveMultisampleFramebuffer == nullptr)
        return;
    // Without framebuffer blits the layer binds one target for both: the
    // extension's read and draw targets are bound here and put back.
    m_GL.BindFramebuffer(GL_READ_FRAMEBUFFER_APPLE, NameInContext(source));
    m_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER_APPLE, NameInContext(destination));
    m_GL.ResolveMultisampleFramebuffer();
    // The binds above went straight to GL and left the layer's records alone, so the records still
    // say what to put back.
    m_GL.BindFramebuffer(GL_READ_FRAMEBUFFER_APPLE, NameInContext(m_ReadFramebuffer));
    m_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER_APPLE, NameInContext(m_DrawFramebuffer));
}

// ES has no glDrawBuffer, so it gets the list form for any count. On desktop a single target uses
// the simple call, and a count of 0 turns colour output off with GL_NONE.
void ApiLayerGLES::DrawBuffers(int count, const GLenum* attachments)
{
    if (count > 1 || IsESLevel(Caps().gles.level))
        m_GL.DrawBuffers(count, attachments);
    else
        m_GL.DrawBuffer(count == 1 ? attachments[0] : GL_NONE);
}

// Describes the framebuffer bound at the time of the call, so the caller must bind the one it
// wants to know about.
FramebufferBitsGLES ApiLayerGLES::QueryFramebufferBits() const
{
    const GraphicsCaps& caps = Caps();
    FramebufferBitsGLES bits;
    bits.red = GetInteger(GL_RED_BITS);
    bits.green = GetInteger(GL_GREEN_BITS);
    bits.blue = GetInteger(GL_BLUE_BITS);
    bits.alpha = GetInteger(GL_ALPHA_BITS);
    bits.depth = GetInteger(GL_DEPTH_BITS);
    bits.stencil = GetInteger(GL_STENCIL_BITS);
    // Sample counts are queried only where the context knows them, since an unknown name would
    // raise a GL error; otherwise the fields keep their initial values.
    if (caps.hasMultiSampleRT)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (caps.gles.hasCoverageSample)
    {
        bits.coverageSamples = GetInteger(GL_COVERAGE_SAMPLES_NV);
        bits.coverageBuffers = GetInteger(GL_COVERAGE_BUFFERS_NV);
    }
    return bits;
}

// Vertex arrays are not shared between contexts either, so the name carries the handle of the one
// it was made in.
ContextNameGLES ApiLayerGLES::CreateVertexArray()
{
    GLuint name = 0;
    m_GL.GenVertexArrays(1, &name);
    return ContextNameGLES{name, m_Context};
}

// GL answers false for a name that was generated but not yet bound, because the object exists only
// from its first bind.
bool ApiLayerGLES::IsVertexArray(ContextNameGLES vertexArray) const
{
    return m_GL.IsVertexArray(NameInContext(vertexArray)) == GL_TRUE;
}

// Enabling the slot and describing its data are cached apart. A slot that is disabled and enabled
// again with the same layout costs one enable call, because its layout record is still there and
// matches.
void ApiLayerGLES::EnableVertexArrayAttrib(int slot, GLuint buffer, int vertexFormat, int components, uint32_t stride,
                                           uintptr_t offset)
{
    const bool cached = slot >= 0 && slot < kCachedVertexAttributesGLES;
    // Slots past the cache get no bit: the mask stays as it is, and both the enable and the
    // pointer call are made every time.
    const uint32_t bit = cached ? 1u << slot : 0;
    if (!cached || !m_CacheValid || (m_AttributeMask & bit) == 0)
    {
        m_AttributeMask |= bit;
        m_GL.EnableVertexAttribArray(GLuint(slot));
    }
    if (cached)
    {
        VertexAttribute& record = m_Attributes[slot];
        // The buffer is part of the comparison because GL stores it with the attribute: the same
        // layout in another buffer needs a new pointer call.
        if (m_CacheValid && record.buffer == buffer && record.format == vertexFormat &&
            record.components == components && record.stride == stride && record.offset == offset)
            return;
        record.buffer = buffer;
        record.format = uint16_t(vertexFormat);
        record.components = uint8_t(components);
        record.stride = stride;
        record.offset = offset;
    }
    // The pointer call takes whatever is bound to the array target at that moment, so the bind
    // must come first; the pointer is then a byte offset into that buffer.
    BindGenericBuffer(kBufferArray, buffer);
    const VertexFormatGLES& format = m_Tables.vertexFormat[vertexFormat];
    const void* pointer = reinterpret_cast<const void*>(offset);
    if (format.integer)
        m_GL.VertexAttribIPointer(GLuint(slot), components, format.type, GLsizei(stride), pointer);
    else
        m_GL.VertexAttribPointer(GLuint(slot), components, format.type, format.normalized ? GL_TRUE : GL_FALSE,
                                 GLsizei(stride), pointer);
}

void ApiLayerGLES::DisableVertexArrayAttrib(int slot)
{
    if (slot >= 0 && slot < kCachedVertexAttributesGLES)
    {
        // The slot's layout record is left in place, since disabling an attribute does not change
        // its pointer in GL.
        const uint32_t bit = 1u << slot;
        if (m_CacheValid && (m_AttributeMask & bit) == 0)
            return;
        m_AttributeMask &= ~bit;
    }
    m_GL.DisableVertexAttribArray(GLuint(slot));
}

GLenum ApiLayerGLES::DrawMode(int topology) const
{
    // With a tessellation program GL accepts only patches, so the topology asked for is not used.
    return m_ProgramHasTessellation ? GL_PATCHES : m_Tables.primitiveTopology[topology];
}

// Without instancing support a count above 1 is drawn as a single instance.
void ApiLayerGLES::DrawArrays(int topology, int first, int count, int instances)
{
    const GLenum mode = DrawMode(topology);
    if (instances > 1 && (Caps().shaderCaps & kShaderCapsInstancing) != 0)
        m_GL.DrawArraysInstanced(mode, first, count, instances);
    else
        m_GL.DrawArrays(mode, first, count);
}

// The offset is in bytes into the bound element array buffer, and indices are 16 bits wide:
// drawing from index 100 takes an offset of 200. The index buffer must be bound beforehand.
void ApiLayerGLES::DrawElements(int topology, uintptr_t indexOffset, int count, int baseVertex, int instances)
{
    const GraphicsCaps& caps = Caps();
    const GLenum mode = DrawMode(topology);
    const void* indices = reinterpret_cast<const void*>(indexOffset);
    const bool instanced = instances > 1 && (caps.shaderCaps & kShaderCapsInstancing) != 0;
    // The base-vertex functions may be null where the capability is missing. A base of 0 takes the
    // plain calls, which give the same result.
    if (baseVertex != 0 && caps.gles.hasDrawBaseVertex)
    {
        if (instanced)
            m_GL.DrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, instances, baseVertex);
        else
            m_GL.DrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, baseVertex);
        return;
    }
    if (instanced)
        m_GL.DrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, indices, instances);
    else
        m_GL.DrawElements(mode, count, GL_UNSIGNED_SHORT, indices);
}

// Capture accepts only points, lines or triangles as its mode, so the topology must map to one of
// these. The program and the buffers that receive the output must be bound before the call.
void ApiLayerGLES::DrawCapture(int topology, int count)
{
    m_GL.BeginTransformFeedback(m_Tables.primitiveTopology[topology]);
    m_GL.DrawArrays(DrawMode(topology), 0, count);
    m_GL.EndTransformFeedback();
}

// The count, first vertex and instances come from the command stored in the buffer; the offset is
// in bytes from its start.
void ApiLayerGLES::DrawArraysIndirect(int topology, GLuint buffer, uintptr_t offset)
{
    BindGenericBuffer(kBufferDrawIndirect, buffer);
    m_GL.DrawArraysIndirect(DrawMode(topology), reinterpret_cast<const void*>(offset));
}

// The command's first-index field counts 16-bit indices, because the index type is fixed here; the
// element array buffer must already be bound.
void ApiLayerGLES::DrawElementsIndirect(int topology, GLuint buffer, uintptr_t offset)
{
    BindGenericBuffer(kBufferDrawIndirect, buffer);
    m_GL.DrawElementsIndirect(DrawMode(topology), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset));
}

void ApiLayerGLES::DispatchCompute(GLuint x, GLuint y, GLuint z)
{
    m_GL.DispatchCompute(x, y, z);
}

// The three group counts are read from the buffer at the byte offset, so an earlier dispatch that
// writes them needs a barrier before this call.
void ApiLayerGLES::DispatchComputeIndirect(GLuint buffer, GLintptr offset)
{
    BindGenericBuffer(kBufferDispatchIndirect, buffer);
    m_GL.DispatchComputeIndirect(offset);
}

// Brings the current context to a known state and the records in line with it. It must run on the
// thread where the context is current, and again whenever other code may have changed GL state.
// Without a device, framebuffer 0 and vertex array 0 become the defaults.
void ApiLayerGLES::Reset(DeviceDefaultsGLES* device)
{
    const GraphicsCaps& caps = Caps();
    const int level = caps.gles.level;
    m_Context = GetCurrentContextHandle();
    m_ResetThread = GetCurrentThreadID();
    // Has to be cleared before the setters below run, so that they write to GL even where the old
    // record already equals the new value.
    m_CacheValid = false;
    m_EnabledMask = 0;

    m_GL.Disable(GL_DEPTH_TEST);
    Disable(kCapBlend);
    Disable(kCapSampleAlphaToCoverage);
    Disable(kCapStencilTest);
    Disable(kCapPolygonOffsetFill);
    Disable(kCapScissorTest);
    Enable(kCapDither);
    if (IsDesktopLevel(level) && caps.gles.hasMultisampledRenderbuffers)
        Enable(kCapMultisample);
    if (caps.gles.hasSeamlessCubeMap)
        Enable(kCapTextureCubeMapSeamless);

    // Depth writes happen in GL only while the depth test is enabled. The test is therefore left
    // on with GL_ALWAYS, which passes every fragment, and the mask alone keeps depth from being
    // written.
    m_GL.DepthMask(GL_FALSE);
    Enable(kCapDepthTest);
    m_GL.DepthFunc(GL_ALWAYS);
    m_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // One times the source plus zero times the destination: a fragment replaces what is there,
    // even if blending is switched on later without new factors.
    m_GL.BlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    m_GL.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)})
    {
        m_GL.StencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        m_GL.StencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    m_GL.StencilMask(255);
    // The stencil written above is no engine state object.
    m_StencilState = nullptr;

    SetCullMode(kCullBack);
    // Clockwise triangles count as front faces here, the opposite of GL's default, so back-face
    // culling removes the counter-clockwise ones.
    m_GL.FrontFace(GL_CW);
    SetPolygonMode(false);
    m_ClipDistanceMask = 0;

    // The smaller of the driver's limit and the cache's size, so that neither GL nor the record
    // array is addressed out of range.
    const int units = std::min(caps.maxTexUnits, kCachedTextureUnitsGLES);
    for (TextureUnit& unit : m_Units)
        unit.sampler = kInvalidNameGLES;
    if (caps.gles.hasSamplerObjects)
    {
        for (int unit = 0; unit < units; ++unit)
        {
            m_Units[unit].sampler = 0;
            m_GL.BindSampler(GLuint(unit), 0);
        }
    }

    // GL is set to 0 below, but the records say unknown, so the next request for a buffer, 0
    // included, differs from its record.
    std::fill(std::begin(m_GenericBuffers), std::end(m_GenericBuffers), kInvalidNameGLES);
    m_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
    m_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (caps.gles.hasIndirectDraw)
        m_GL.BindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (caps.gles.hasCopyBuffer)
    {
        m_GL.BindBuffer(GL_COPY_READ_BUFFER, 0);
        m_GL.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    if (caps.gles.hasUniformBuffer)
    {
        const int points = std::min(caps.gles.maxUniformBufferBindings, kCachedUniformBufferBindingsGLES);
        for (int point = 0; point < points; ++point)
        {
            m_UniformBuffers[point] = kInvalidNameGLES;
            m_GL.BindBufferBase(GL_UNIFORM_BUFFER, GLuint(point), 0);
        }
    }
    m_PatchVertices = -1;
    if ((caps.shaderCaps & kShaderCapsCompute) != 0)
    {
        const int storage = std::min(caps.gles.maxStorageBufferBindings, kCachedStorageBufferBindingsGLES);
        for (int point = 0; point < storage; ++point)
        {
            m_StorageBuffers[point] = kInvalidNameGLES;
            m_GL.BindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(point), 0);
        }
        const int counters = std::min(caps.gles.maxAtomicCounterBufferBindings, kCachedAtomicCounterBindingsGLES);
        for (int point = 0; point < counters; ++point)
        {
            m_AtomicCounterBuffers[point] = kInvalidNameGLES;
            m_GL.BindBufferBase(GL_ATOMIC_COUNTER_BUFFER, GLuint(point), 0);
        }
        m_GL.BindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }

    // An invalid name rather than 0, so that the first program asked for does not match the
    // record.
    m_Program = kInvalidNameGLES;
    m_ProgramHasTessellation = false;
    m_GL.UseProgram(0);

    m_ActiveUnit = -1;
    // Runs downwards so that unit 0 is handled last and is the active one afterwards.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        m_Units[unit].name = 0;
        BindTexture(unit, 0, GL_TEXTURE_2D);
    }

    if (level != 1)
        m_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Rows are tightly packed in both directions: a row of 3 RGB8 pixels takes 9 bytes, where GL's
    // default alignment of 4 would expect 12.
    m_GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    m_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // The device may draw into a framebuffer of its own instead of the window's, so it is asked
    // which one counts as default in this context.
    const ContextNameGLES defaultFramebuffer =
        device != nullptr ? device->DefaultFramebuffer(m_Context) : ContextNameGLES{0, m_Context};
    // The record is made unknown first, so that the bind cannot be taken for a repeat.
    m_DrawFramebuffer = kUnknownObject;
    BindFramebuffer(kFramebufferDraw, defaultFramebuffer);
    // With one framebuffer target the draw binding above is the read binding
    // too: binding 0 for reading would unbind the default framebuffer.
    if (m_Tables.framebufferTarget[kFramebufferRead] != GL_FRAMEBUFFER)
    {
        m_ReadFramebuffer = kUnknownObject;
        BindFramebuffer(kFramebufferRead, ContextNameGLES{0, m_Context});
    }

    // The default vertex array is bound before the attributes are disabled below, because the
    // enabled flags belong to the bound vertex array and would otherwise be cleared on some other
    // one.
    m_DefaultVertexArray = device != nullptr ? device->DefaultVertexArray(m_Context) : ContextNameGLES{0, m_Context};
    if (caps.gles.hasVertexArrayObject)
    {
        m_VertexArray = kUnknownObject;
        BindVertexArray(m_DefaultVertexArray);
    }

    const int attributes = std::min(caps.gles.maxVertexAttributes, kCachedVertexAttributesGLES);
    for (int slot = 0; slot < attributes; ++slot)
        m_GL.DisableVertexAttribArray(GLuint(slot));
    m_AttributeMask = 0;
    // Emptied together with the mask, so that no layout from before the reset can match a later
    // request.
    for (VertexAttribute& attribute : m_Attributes)
        attribute = VertexAttribute();

    // Comes last: only now do the records describe the driver, and setters may begin to skip
    // repeats.
    m_CacheValid = true;
}

// Reports the pending GL errors under the caller's file and line and returns true when there were
// none. Without a current layer or a loaded GetError nothing can be asked, which also counts as no
// error.
bool CheckErrorGLES(const char* context, const char* file, int line)
{
    const ApiLayerGLES* layer = ApiLayerGLES::GetCurrent();
    if (layer == nullptr || layer->GL().GetError == nullptr)
        return true;
    constexpr int kReportLimit = 10;
    bool clean = true;
    int reports = 0;
    // GL can hold several error flags and returns one per call, so they are read until none is
    // left; a leftover would be blamed on a later check.
    for (GLenum error = layer->GL().GetError(); error != GL_NO_ERROR; error = layer->GL().GetError())
    {
        clean = false;
        core::string report;
        if (context != nullptr && context[0] != '\0')
        {
            report.append(context);
            report.append(": ", 2);
        }
        report.append(ErrorText(error));
        ReportLogEntry(report.c_str(), 0, file != nullptr ? file : "", line, kLogModeAssert, 0, 0, 0);
        // A driver that keeps answering with an error would hold the loop forever. With a limit of
        // 10, the eleventh error is still reported and then the loop ends.
        if (++reports > kReportLimit)
        {
            PrintfConsole("GLES: error count exceeds %i, stop reporting errors\n", kReportLimit);
            break;
        }
    }
    return clean;
}
