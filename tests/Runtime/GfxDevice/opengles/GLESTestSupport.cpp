/*
 * Stands between an ApiLayerGLES and its driver. The layer asks FakeGLES::Lookup for entry points
 * and gets made-up answers, recorders, tokens or null; in tracer mode it gets recorders that
 * forward to the real functions. GL entry points carry no user pointer, so these functions reach
 * their state through the one current FakeGLES. The fixtures reset the global capabilities, hand
 * the lookup to a new layer before Init, and empty the trace afterwards, so that a test sees the
 * calls it caused itself.
 */
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"

#include "tests/Runtime/Services/Logging/LogCapture.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"

#include <cstring>
#include "tests/TestSupport/ProgramCommandLine.h"

namespace glestest
{
// Current() dereferences this, so a FakeGLES has to be alive whenever Lookup or a recorder runs.
// The instance constructed last takes the place over.
FakeGLES* FakeGLES::s_Current = nullptr;

namespace
{
// Expanded from the same two lists in the same order as the Slot enum, so a Slot value indexes its
// own GL name, core names first.
const char* const kSlotNames[] = {
#define CORVA_GLES_TEST_SLOT_NAME(type, slot) "gl" #slot,
    CORVA_GLES_CORE_ENTRY_POINTS(CORVA_GLES_TEST_SLOT_NAME) CORVA_GLES_EXTENSION_ENTRY_POINTS(CORVA_GLES_TEST_SLOT_NAME)
#undef CORVA_GLES_TEST_SLOT_NAME
};
// A list added to the enum and not to the names, or the other way round, stops the build here.
static_assert(sizeof(kSlotNames) / sizeof(kSlotNames[0]) == kSlotCount);

// One vector type can hold the arguments of any signature this way. Integers are exact up to 2^53;
// a larger 64-bit value, such as an all-ones timeout, is rounded.
template <class T> double AsNumber(T value)
{
    // Decided at compile time, because double(value) does not compile for a pointer.
    if constexpr (std::is_pointer_v<T>)
        return double(reinterpret_cast<uintptr_t>(value));
    else
        return double(value);
}

template <class F> struct Recorder;
// Takes a function pointer type apart, so that Call has exactly the signature the table expects in
// that slot.
template <class R, class... A> struct Recorder<R (*)(A...)>
{
    // Index is a template argument because nothing in a GL call names the slot; two slots with
    // equal signatures still need a function each.
    template <int Index> static R Call(A... args)
    {
        FakeGLES& fake = FakeGLES::Current();
        fake.Record(Index, std::vector<double>{AsNumber(args)...});
        // Lookup fills forward in tracer mode. Where it is null the call ends here with a zero
        // result: 0, GL_FALSE or a null pointer.
        if (void* real = fake.forward[Index])
            return reinterpret_cast<R (*)(A...)>(real)(args...);
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

// In the order of kSlotNames too, so kRecorders[slot] records under kSlotNames[slot].
void* const kRecorders[] = {
#define CORVA_GLES_TEST_RECORDER(type, slot) reinterpret_cast<void*>(&Recorder<type>::template Call<kSlot##slot>),
    CORVA_GLES_CORE_ENTRY_POINTS(CORVA_GLES_TEST_RECORDER) CORVA_GLES_EXTENSION_ENTRY_POINTS(CORVA_GLES_TEST_RECORDER)
#undef CORVA_GLES_TEST_RECORDER
};

// The slot a name fills: its own, or the one its suffix-less form names.
int SlotOfName(const std::string& name)
{
    static const std::map<std::string, int> s_Slots = []
    {
        std::map<std::string, int> slots;
        for (int i = 0; i < kSlotCount; ++i)
            slots[kSlotNames[i]] = i;
        // This slot is named glInvalidateFramebuffer, which taking the suffix off
        // glDiscardFramebufferEXT would not reach.
        slots["glDiscardFramebufferEXT"] = kSlotInvalidateFramebuffer;
        slots["glMapBufferOES"] = kSlotMapBuffer;
        return slots;
    }();
    // The full name goes first, so a suffixed name with a slot of its own gets that one and not
    // the slot of its core form.
    auto found = s_Slots.find(name);
    if (found != s_Slots.end())
        return found->second;
    // One suffix at most comes off: glGenVertexArraysOES loses its last three characters, and
    // glGenVertexArrays names the slot.
    for (const char* suffix : {"EXT", "OES", "KHR", "ARB", "NV", "IMG", "APPLE", "OVR"})
    {
        const size_t length = std::strlen(suffix);
        // The name has to be longer than the suffix, or the unsigned subtraction would wrap
        // around.
        if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0)
        {
            found = s_Slots.find(name.substr(0, name.size() - length));
            if (found != s_Slots.end())
                return found->second;
        }
    }
    return -1;
}

// Matches the whole name, so glGenVertexArraysOES is no core name even though SlotOfName finds a
// slot for it. Lookup therefore wants such names listed in exported.
bool IsCoreName(const std::string& name)
{
    for (int i = 0; i < kCoreSlotCount; ++i)
        if (name == kSlotNames[i])
            return true;
    return false;
}

// The pointer reaches into the FakeGLES's own string, so it holds until the test changes that
// text. An unset text gives null, an empty one a pointer to "".
const GLubyte* Text(const std::optional<std::string>& text)
{
    return text ? reinterpret_cast<const GLubyte*>(text->c_str()) : nullptr;
}

// This query and the three after it leave no entry in calls, so a trace does not depend on how
// often the layer asks.
const GLubyte* FakeGetString(GLenum name)
{
    FakeGLES& fake = FakeGLES::Current();
    switch (name)
    {
    case GL_VENDOR:
        return Text(fake.vendor);
    case GL_RENDERER:
        return Text(fake.renderer);
    case GL_VERSION:
        return Text(fake.version);
    case GL_EXTENSIONS:
        // Two levels of optional: an outer value with an unset inner one answers null, while an
        // unset outer one joins the list below.
        if (fake.extensionString)
            return Text(*fake.extensionString);
        {
            // Static because the caller gets a bare pointer; the text holds until the next query
            // of this kind rebuilds it. The extensions A and B give "A B", an empty list gives "".
            static std::string s_Joined;
            s_Joined.clear();
            for (const std::string& extension : fake.extensions)
                s_Joined += (s_Joined.empty() ? "" : " ") + extension;
            return reinterpret_cast<const GLubyte*>(s_Joined.c_str());
        }
    default:
        return nullptr;
    }
}

const GLubyte* FakeGetStringi(GLenum name, GLuint index)
{
    FakeGLES& fake = FakeGLES::Current();
    if (name != GL_EXTENSIONS || index >= fake.extensions.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(fake.extensions[index].c_str());
}

void FakeGetIntegerv(GLenum name, GLint* value)
{
    FakeGLES& fake = FakeGLES::Current();
    auto found = fake.integers.find(name);
    // What the test set wins, even for GL_NUM_EXTENSIONS. For an unknown name the caller's value
    // stays as it was and no error is queued.
    if (found != fake.integers.end())
        *value = found->second;
    else if (name == GL_NUM_EXTENSIONS)
        *value = GLint(fake.extensions.size());
}

// Hands the queued errors out oldest first, one a call, so a loop that drains errors ends when the
// queue is empty.
GLenum FakeGetError()
{
    FakeGLES& fake = FakeGLES::Current();
    if (fake.errors.empty())
        return GL_NO_ERROR;
    const GLenum error = fake.errors.front();
    fake.errors.pop_front();
    return error;
}

void FakeGetShaderPrecisionFormat(GLenum shader, GLenum precisionType, GLint* range, GLint* precision)
{
    FakeGLES& fake = FakeGLES::Current();
    fake.Record(kSlotGetShaderPrecisionFormat, {double(shader), double(precisionType)});
    range[0] = fake.highFloatRange[0];
    range[1] = fake.highFloatRange[1];
    *precision = fake.highFloatPrecision;
}

// One counter serves all kinds of object: starting at 1, two buffers get 1 and 2 and the next
// texture gets 3. The trace holds the count and leaves out the address of names.
template <int SlotIndex> void FakeGenNames(GLsizei count, GLuint* names)
{
    FakeGLES& fake = FakeGLES::Current();
    fake.Record(SlotIndex, {double(count)});
    for (GLsizei i = 0; i < count; ++i)
    {
        names[i] = fake.nextName++;
        // Vertex arrays alone are remembered, for FakeIsVertexArray to answer from.
        if (SlotIndex == kSlotGenVertexArrays)
            fake.vertexArrays.insert(names[i]);
    }
}

GLboolean FakeIsVertexArray(GLuint name)
{
    FakeGLES& fake = FakeGLES::Current();
    fake.Record(kSlotIsVertexArray, {double(name)});
    return fake.vertexArrays.count(name) != 0 ? GL_TRUE : GL_FALSE;
}

void FakeGetTexParameteriv(GLenum target, GLenum name, GLint* value)
{
    FakeGLES& fake = FakeGLES::Current();
    fake.Record(kSlotGetTexParameteriv, {double(target), double(name)});
    auto found = fake.texParameters.find(name);
    // A parameter the test did not configure writes nothing, so the caller's initial value shows
    // through.
    if (found != fake.texParameters.end())
        *value = found->second;
}

void FakeGetInternalformativ(GLenum target, GLenum internalFormat, GLenum name, GLsizei count, GLint* value)
{
    FakeGLES& fake = FakeGLES::Current();
    fake.Record(kSlotGetInternalformativ, {double(target), double(internalFormat), double(name), double(count)});
    auto found = fake.internalFormatAnswers.find(name);
    // One number is written however large count is, and none for a count of 0, where value may
    // have no room.
    if (found != fake.internalFormatAnswers.end() && count > 0)
        *value = found->second;
}

void* FakeMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    FakeGLES& fake = FakeGLES::Current();
    fake.Record(kSlotMapBufferRange, {double(target), double(offset), double(length), double(access)});
    // Null unless the test points mapResult at memory of its own; to the caller null means that
    // the mapping failed.
    return fake.mapResult;
}

GLenum FakeClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    FakeGLES& fake = FakeGLES::Current();
    fake.Record(kSlotClientWaitSync, {AsNumber(sync), double(flags), double(timeout)});
    return fake.clientWaitResult;
}

// Functions whose answers the fake makes up.
void* FakeFunction(const std::string& name)
{
    static const std::map<std::string, void*> s_Functions = {
        {"glGetString", reinterpret_cast<void*>(&FakeGetString)},
        {"glGetStringi", reinterpret_cast<void*>(&FakeGetStringi)},
        {"glGetIntegerv", reinterpret_cast<void*>(&FakeGetIntegerv)},
        {"glGetError", reinterpret_cast<void*>(&FakeGetError)},
        {"glGetShaderPrecisionFormat", reinterpret_cast<void*>(&FakeGetShaderPrecisionFormat)},
        {"glGenFramebuffers", reinterpret_cast<void*>(&FakeGenNames<kSlotGenFramebuffers>)},
        {"glGenRenderbuffers", reinterpret_cast<void*>(&FakeGenNames<kSlotGenRenderbuffers>)},
        {"glGenVertexArrays", reinterpret_cast<void*>(&FakeGenNames<kSlotGenVertexArrays>)},
        {"glGenTextures", reinterpret_cast<void*>(&FakeGenNames<kSlotGenTextures>)},
        {"glGenBuffers", reinterpret_cast<void*>(&FakeGenNames<kSlotGenBuffers>)},
        {"glIsVertexArray", reinterpret_cast<void*>(&FakeIsVertexArray)},
        {"glGenSamplers", reinterpret_cast<void*>(&FakeGenNames<kSlotGenSamplers>)},
        {"glGetTexParameteriv", reinterpret_cast<void*>(&FakeGetTexParameteriv)},
        {"glGetInternalformativ", reinterpret_cast<void*>(&FakeGetInternalformativ)},
        {"glMapBufferRange", reinterpret_cast<void*>(&FakeMapBufferRange)},
        {"glClientWaitSync", reinterpret_cast<void*>(&FakeClientWaitSync)},
    };
    auto found = s_Functions.find(name);
    // The match is by exact name: glGenVertexArraysOES misses here and gets a token or the
    // recorder of its slot instead.
    return found != s_Functions.end() ? found->second : nullptr;
}

// Queries the tracer leaves untraced.
bool IsQuery(const std::string& name)
{
    return name == "glGetString" || name == "glGetStringi" || name == "glGetIntegerv" || name == "glGetError";
}
} // namespace

FakeGLES::FakeGLES()
{
    s_Current = this;
}

FakeGLES::~FakeGLES()
{
    // A newer fake may have taken over, and clearing the pointer then would take it away from that
    // one.
    if (s_Current == this)
        s_Current = nullptr;
}

// The address of a one-byte allocation: different for each name, the same each time a name is
// asked for, and valid as long as this object. It is not a function and must not be called.
void* FakeGLES::TokenOf(const std::string& name)
{
    std::unique_ptr<char>& token = m_Tokens[name];
    if (!token)
        token.reset(new char(0));
    return token.get();
}

void FakeGLES::Record(int slot, std::vector<double> args)
{
    calls.push_back(GLCall{kSlotNames[slot], std::move(args)});
}

// Logs each name asked for, found or not. As a driver it decides in a fixed order: a name that is
// not exported gives null, then a made-up function wins, then a token, then the recorder of the
// slot.
void* FakeGLES::Lookup(const char* cname)
{
    FakeGLES& fake = Current();
    const std::string name = cname;
    fake.lookups.push_back(name);
    const int slot = SlotOfName(name);
    if (fake.forwardToMesa)
    {
        void* real = LookupProcGLES(cname);
        // Without a slot there is no recorder to return, so the real function goes out unwrapped.
        if (real == nullptr || slot < 0 || IsQuery(name))
            return real;
        // There is one real function per slot. When two names share a slot, as glMapBuffer and
        // glMapBufferOES do, the one looked up later receives the calls of both.
        fake.forward[slot] = real;
        return kRecorders[slot];
    }
    // missing takes away core names and nothing else; a name in exported is there even if missing
    // lists it too.
    const bool exported = (IsCoreName(name) && fake.missing.count(name) == 0) || fake.exported.count(name) != 0;
    if (!exported)
        return nullptr;
    // Ahead of the tokens, so that the version, extension and integer queries still work while
    // tokens are on.
    if (void* made = FakeFunction(name))
        return made;
    if (fake.tokens)
        return fake.TokenOf(name);
    return slot >= 0 ? kRecorders[slot] : nullptr;
}

// Overwrites the entries below and leaves others in integers alone, so a test changes single
// limits after this call. AsES(3, 1) answers "OpenGL ES 3.1 Fake 1.0".
void FakeGLES::AsES(int major, int minor)
{
    char text[64];
    std::snprintf(text, sizeof(text), "OpenGL ES %d.%d Fake 1.0", major, minor);
    version = text;
    integers[GL_MAJOR_VERSION] = major;
    integers[GL_MINOR_VERSION] = minor;
    integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 32;
    integers[GL_MAX_TEXTURE_SIZE] = 4096;
    integers[GL_MAX_CUBE_MAP_TEXTURE_SIZE] = 4096;
    integers[GL_MAX_RENDERBUFFER_SIZE] = 4096;
    integers[GL_MAX_ARRAY_TEXTURE_LAYERS] = 256;
    integers[GL_MAX_COLOR_ATTACHMENTS] = 4;
    integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    integers[GL_MAX_VERTEX_UNIFORM_COMPONENTS] = 1024;
    // 256 vectors of four components, in step with the 1024 components above.
    integers[GL_MAX_VERTEX_UNIFORM_VECTORS] = 256;
    integers[GL_MAX_UNIFORM_BLOCK_SIZE] = 16384;
    integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 24;
    integers[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 8;
    integers[GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS] = 1;
    integers[GL_MAX_IMAGE_UNITS] = 4;
    integers[GL_MAX_SAMPLES] = 4;
    integers[GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS] = 16;
    integers[GL_RED_BITS] = 8;
    integers[GL_GREEN_BITS] = 8;
    integers[GL_BLUE_BITS] = 8;
}

// Builds on the ES values, so AsES has to run first or its text and limits would win. AsDesktop(4,
// 5) answers "4.5 (Core Profile) Fake 1.0" and 8 colour attachments instead of 4.
void FakeGLES::AsDesktop(int major, int minor)
{
    AsES(major, minor);
    char text[64];
    std::snprintf(text, sizeof(text), "%d.%d (Core Profile) Fake 1.0", major, minor);
    version = text;
    integers[GL_MAX_TRANSFORM_FEEDBACK_BUFFERS] = 4;
    integers[GL_MAX_COLOR_ATTACHMENTS] = 8;
    integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 84;
    integers[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 16;
    integers[GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS] = 8;
    integers[GL_STEREO] = 0;
}

void ResetGlobalCaps()
{
    // The record exists from the runtime initialisation on.
    static const bool s_Initialized = (RunRuntimeInitializations(), true);
    (void)s_Initialized;
    // Assigns a whole default record, so nothing an earlier layer wrote into it survives.
    GetGraphicsCaps() = GraphicsCaps();
}

CommandLineScope::CommandLineScope(std::vector<std::string> options)
{
    m_Storage.push_back("corva_tests");
    for (std::string& option : options)
        m_Storage.push_back("-" + option);
    // The pointers are taken once m_Storage is complete, since a push_back that reallocates can
    // move the characters of short strings. Both vectors are members, so the arguments stay valid
    // for the life of the scope.
    for (const std::string& argument : m_Storage)
        m_Arguments.push_back(argument.c_str());
    SetupCommandLineArguments(int(m_Arguments.size()), m_Arguments.data());
}

CommandLineScope::~CommandLineScope()
{
    RestoreProgramCommandLine();
}

void FakeGLESTest::SetUp()
{
    ResetGlobalCaps();
    m_Fake.AsES(3, 0);
    RenewLayer();
}

void FakeGLESTest::RenewLayer()
{
    m_Layer = std::make_unique<ApiLayerGLES>();
    m_Layer->SetProcLookup(&FakeGLES::Lookup);
}

void FakeGLESTest::TearDown()
{
    m_Layer.reset();
    ResetGlobalCaps();
}

int FakeGLESTest::InitLayer(int level)
{
    LogCapture quiet;
    const int used = m_Layer->Init(level);
    // lookups is left as it is, so a test can still check which names Init asked for.
    m_Fake.calls.clear();
    return used;
}

void MesaGLESTest::SetUp()
{
    GLTest::SetUp();
    // A skip or a fatal failure in the base set-up does not end this function by itself, and the
    // layer needs the context.
    if (IsSkipped() || HasFatalFailure())
        return;
    InitLayer(2);
}

void MesaGLESTest::TearDown()
{
    // Null when SetUp returned early; GoogleTest calls TearDown even then.
    if (m_Layer)
    {
        // Leave nothing bound that the next test's set-up would trip over.
        m_Layer->Reset(nullptr);
        m_Layer.reset();
    }
    // Each glGetError takes one error away, so none is left on the shared context for the next
    // test.
    while (Mesa().GetError() != GL_NO_ERROR)
    {
    }
    ResetGlobalCaps();
    GLTest::TearDown();
}

void MesaGLESTest::InitLayer(int level)
{
    ResetGlobalCaps();
    // Set before Init, since Lookup decides at that moment between forwarding and made-up answers.
    m_Tracer.forwardToMesa = true;
    m_Layer = std::make_unique<ApiLayerGLES>();
    m_Layer->SetProcLookup(&FakeGLES::Lookup);
    LogCapture quiet;
    m_Layer->Init(level);
    m_Layer->Reset(nullptr);
    m_Tracer.calls.clear();
}

// Loaded on the first call and kept. Just the core slots are filled, straight from LookupProcGLES,
// so these calls leave nothing in a trace.
const EntryPointsGLES& Mesa()
{
    static const EntryPointsGLES s_Table = []
    {
        EntryPointsGLES table;
#define CORVA_GLES_TEST_LOAD(type, slot) table.slot = reinterpret_cast<type>(LookupProcGLES("gl" #slot));
        CORVA_GLES_CORE_ENTRY_POINTS(CORVA_GLES_TEST_LOAD)
#undef CORVA_GLES_TEST_LOAD
        return table;
    }();
    return s_Table;
}

GLint MesaInteger(GLenum name)
{
    // Comes back as -1 when GL rejects the name, because a failed query writes nothing.
    GLint value = -1;
    Mesa().GetIntegerv(name, &value);
    return value;
}
} // namespace glestest
