/*
 * Tests how CheckErrorGLES turns GL errors into log entries and what it returns. Against the fake
 * driver, a test queues codes in m_Fake.errors, calls the function and compares what EntryCapture
 * caught with the expected text, place and mode. The queue's remaining length shows how many
 * errors were read. The last test provokes a real error on Mesa, so the same path also runs
 * against a driver that keeps its own error state.
 */
#include "tests/Runtime/GfxDevice/opengles/EntryCapture.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

namespace glestest
{
namespace
{
class CheckErrorTest : public FakeGLESTest
{
protected:
    void SetUp() override
    {
        FakeGLESTest::SetUp();
        InitLayer(2);
    }
};

TEST_F(CheckErrorTest, EveryErrorHasItsText)
{
    struct Case
    {
        GLenum error;
        const char* text;
    };
    // The last row is a code outside the known set, which must still be reported, with a fallback
    // text.
    const Case cases[] = {
        {GL_INVALID_ENUM, "GL_INVALID_ENUM: enum argument out of range"},
        {GL_INVALID_VALUE, "GL_INVALID_VALUE: Numeric argument out of range"},
        {GL_INVALID_OPERATION, "GL_INVALID_OPERATION: Operation illegal in current state"},
        {GL_STACK_OVERFLOW_KHR, "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow"},
        {GL_STACK_UNDERFLOW_KHR, "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow"},
        {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY: Not enough memory left to execute command"},
        {GL_INVALID_FRAMEBUFFER_OPERATION,
         "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command"},
        {0x1234, "Unknown error"},
    };
    for (const Case& c : cases)
    {
        LogCapture quiet;
        // Made anew for each case, so entries holds this call's reports only and index 0 is the
        // one to compare.
        EntryCapture capture;
        m_Fake.errors = {c.error};
        EXPECT_FALSE(CheckErrorGLES("Context text", "File.cpp", 42));
        ASSERT_EQ(capture.entries.size(), 1u) << c.text;
        const ReportedEntry& entry = capture.entries[0];
        EXPECT_EQ(entry.message, std::string("Context text: ") + c.text);
        EXPECT_EQ(entry.file, "File.cpp");
        EXPECT_EQ(entry.line, 42);
        EXPECT_EQ(entry.mode, kLogModeAssert);
        EXPECT_EQ(entry.errorNum, 0);
    }
}

TEST_F(CheckErrorTest, WithoutContextTextTheErrorTextStandsAlone)
{
    // An empty and a null context must act alike: no "context: " prefix. The null file name of the
    // same call is reported as an empty string.
    for (const char* context : {"", static_cast<const char*>(nullptr)})
    {
        LogCapture quiet;
        EntryCapture capture;
        m_Fake.errors = {GL_INVALID_VALUE};
        EXPECT_FALSE(CheckErrorGLES(context, nullptr, 0));
        ASSERT_EQ(capture.entries.size(), 1u);
        EXPECT_EQ(capture.entries[0].message, "GL_INVALID_VALUE: Numeric argument out of range");
        EXPECT_EQ(capture.entries[0].file, "");
    }
}

TEST_F(CheckErrorTest, ElevenReportsThenTheCountLine)
{
    struct Case
    {
        size_t queued;
        size_t reported;
        bool countLine;
        size_t left;
    };
    // The limit is tested from both sides. Ten queued errors are all reported without the count
    // line; the eleventh is still reported and then brings the line. With 15 queued, reading stops
    // after 11, so 4 stay in the queue.
    const Case cases[] = {{1, 1, false, 0}, {10, 10, false, 0}, {11, 11, true, 0}, {15, 11, true, 4}};
    for (const Case& c : cases)
    {
        LogCapture console;
        EntryCapture capture;
        m_Fake.errors.assign(c.queued, GL_INVALID_OPERATION);
        EXPECT_FALSE(CheckErrorGLES("OPENGL NATIVE PLUG-IN ERROR", "F", 1));
        EXPECT_EQ(capture.entries.size(), c.reported) << c.queued;
        const bool printed =
            console.Text().find("GLES: error count exceeds 10, stop reporting errors\n") != std::string::npos;
        EXPECT_EQ(printed, c.countLine) << c.queued;
        EXPECT_EQ(m_Fake.errors.size(), c.left) << c.queued;
        EXPECT_EQ(capture.entries.back().message,
                  "OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_OPERATION: Operation illegal in current state");
    }
}

TEST_F(CheckErrorTest, TrueOnlyForACleanFirstRead)
{
    EntryCapture capture;
    m_Fake.errors.clear();
    EXPECT_TRUE(CheckErrorGLES("clean", "F", 1));
    EXPECT_TRUE(capture.entries.empty());
}

TEST_F(CheckErrorTest, NoErrorEntryPointOrNoLayerMeansNoError)
{
    m_Layer.reset();
    m_Fake.errors = {GL_INVALID_ENUM};
    EXPECT_TRUE(CheckErrorGLES("no layer", "F", 1));
    // glGetError is marked missing before the layer is renewed, so the new layer comes up without
    // it. The one queued error is still there at the end, so neither call read it.
    m_Fake.missing = {"glGetError"};
    RenewLayer();
    InitLayer(2);
    EXPECT_TRUE(CheckErrorGLES("no entry point", "F", 1));
    EXPECT_EQ(m_Fake.errors.size(), 1u);
}

TEST_F(MesaGLESTest, AnInvalidEnumOnMesaIsReported)
{
    // An error left over from earlier would be reported in place of the provoked one, so the test
    // stops here unless the state is clear.
    ASSERT_TRUE(CheckErrorGLES("before", __FILE__, __LINE__));
    m_Layer->GL().Enable(0x1234);
    LogCapture quiet;
    EntryCapture capture;
    EXPECT_FALSE(CheckErrorGLES("Provoked", "Here.cpp", 7));
    ASSERT_EQ(capture.entries.size(), 1u);
    EXPECT_EQ(capture.entries[0].message, "Provoked: GL_INVALID_ENUM: enum argument out of range");
    EXPECT_EQ(capture.entries[0].mode, kLogModeAssert);
    // The failing call has consumed the error, so a second check succeeds.
    EXPECT_TRUE(CheckErrorGLES("after", __FILE__, __LINE__));
}
} // namespace
} // namespace glestest
