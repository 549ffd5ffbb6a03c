#pragma once

// What the OpenGL ES layer's tests share:
// - FakeGLES, a driver made of recording functions for every slot of the
//   entry-point table. As a fake it answers the queries from what the test
//   configured (version texts, extensions, integers, errors); as a tracer it
//   records the calls and forwards them to Mesa.
// - The fixtures: FakeGLESTest (no context needed), MesaGLESTest (the shared
//   GL test context current, a layer initialised on it).
// - CommandLineScope, which sets the options the back end reads.

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "tests/TestSupport/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace glestest
{
enum Slot : int
{
#define CORVA_GLES_TEST_SLOT_ENUM(type, slot) kSlot##slot,
    CORVA_GLES_CORE_ENTRY_POINTS(CORVA_GLES_TEST_SLOT_ENUM) CORVA_GLES_EXTENSION_ENTRY_POINTS(CORVA_GLES_TEST_SLOT_ENUM)
#undef CORVA_GLES_TEST_SLOT_ENUM
        kSlotCount,
    kCoreSlotCount = kSlotGetTextureParameteriv + 1,
};

// One recorded call: the slot's GL name and the arguments as numbers
// (pointers by address).
struct GLCall
{
    std::string name;
    std::vector<double> args;

    bool operator==(const GLCall& o) const { return name == o.name && args == o.args; }
};

inline void PrintTo(const GLCall& call, std::ostream* out)
{
    *out << call.name << "(";
    for (size_t i = 0; i < call.args.size(); ++i)
    {
        const double value = call.args[i];
        if (i > 0)
            *out << ", ";
        if (value >= 0x100 && value == double(int64_t(value)))
            *out << "0x" << std::hex << int64_t(value) << std::dec;
        else
            *out << value;
    }
    *out << ")";
}

// A call as the tests write it.
inline GLCall Call(const char* name, std::vector<double> args = {})
{
    return GLCall{name, std::move(args)};
}

typedef std::vector<GLCall> Trace;

class FakeGLES
{
public:
    FakeGLES();
    ~FakeGLES();
    FakeGLES(const FakeGLES&) = delete;
    FakeGLES& operator=(const FakeGLES&) = delete;

    static FakeGLES& Current() { return *s_Current; }
    // The lookup to hand to ApiLayerGLES::SetProcLookup.
    static void* Lookup(const char* name);

    // As a driver. A null text is a driver that answers null.
    std::optional<std::string> vendor = std::string("Fake vendor");
    std::optional<std::string> renderer = std::string("Fake renderer");
    std::optional<std::string> version = std::string("OpenGL ES 3.0 Fake 1.0");
    // The indexed list; GL_NUM_EXTENSIONS answers its size unless set.
    std::vector<std::string> extensions;
    // glGetString(GL_EXTENSIONS); unset: the list joined by blanks.
    std::optional<std::optional<std::string>> extensionString;
    std::map<GLenum, GLint> integers;
    std::deque<GLenum> errors;
    GLint highFloatRange[2] = {127, 127};
    GLint highFloatPrecision = 23;
    // Every core slot name is exported unless listed here; suffixed and
    // other names only when listed in exported.
    std::set<std::string> missing;
    std::set<std::string> exported;
    // glGetTexParameteriv and glGetInternalformativ answers by parameter;
    // what glMapBufferRange and glClientWaitSync answer.
    std::map<GLenum, GLint> texParameters;
    std::map<GLenum, GLint> internalFormatAnswers;
    void* mapResult = nullptr;
    GLenum clientWaitResult = GL_ALREADY_SIGNALED;
    // Non-query names answer a distinct token per name instead of a callable
    // function, so that a test can tell which name filled a slot.
    bool tokens = false;

    // As a tracer: every name the real lookup finds is recorded and
    // forwarded; the queries go straight to the driver.
    bool forwardToMesa = false;

    // What happened.
    std::vector<std::string> lookups;
    Trace calls;
    void* TokenOf(const std::string& name);

    // Common shapes of a driver: a context of the given version with the
    // integers an ES 3.0 (or desktop) driver answers.
    void AsES(int major, int minor);
    void AsDesktop(int major, int minor);

    // Internals of the recorders and the query functions.
    void Record(int slot, std::vector<double> args);
    void* forward[kSlotCount] = {};
    GLuint nextName = 1;
    std::set<GLuint> vertexArrays;

private:
    static FakeGLES* s_Current;
    std::map<std::string, std::unique_ptr<char>> m_Tokens;
};

// The global capability record starts fresh in every test and is put back
// to a fresh one afterwards.
void ResetGlobalCaps();

// Options of the back end for the life of the scope; the program's own
// arguments come back afterwards.
class CommandLineScope
{
public:
    explicit CommandLineScope(std::vector<std::string> options);
    ~CommandLineScope();

private:
    std::vector<std::string> m_Storage;
    std::vector<const char*> m_Arguments;
};

// A layer on the fake driver: Init runs when the test asks.
class FakeGLESTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Init at the level, then the trace is emptied.
    int InitLayer(int level);
    // A new layer on the fake, not yet initialised.
    void RenewLayer();

    FakeGLES m_Fake;
    std::unique_ptr<ApiLayerGLES> m_Layer;
};

// A layer on the shared Mesa context, initialised at level 2 and reset, its
// calls traced.
class MesaGLESTest : public GLTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes a new layer at the level (the old one is dropped), resets it and
    // empties the trace.
    void InitLayer(int level);

    FakeGLES m_Tracer;
    std::unique_ptr<ApiLayerGLES> m_Layer;
};

// Raw Mesa calls for the tests' own set-up and read-back: the layer's table
// without the tracer.
const EntryPointsGLES& Mesa();
GLint MesaInteger(GLenum name);
} // namespace glestest
