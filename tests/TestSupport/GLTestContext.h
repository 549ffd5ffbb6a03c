#pragma once

// The one way GL tests get a context: the UIKit layer's context object,
// headless (Mesa's surfaceless EGL display with a pbuffer). The program
// makes one context and each test makes it current on its own thread.
// Where EGL cannot start the test is skipped with "OpenGL ES tests skipped: "
// and the step that failed; with CORVA_REQUIRE_GLES=1 (scripts/test sets
// it) the same condition fails the test, so CI never passes by skipping.

#include "Platform/UIKit/GLContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

inline bool IsGLESRequired()
{
    const char* required = std::getenv("CORVA_REQUIRE_GLES");
    return required != nullptr && std::strcmp(required, "1") == 0;
}

// The program's context (OpenGL ES 3, its own surface 64 x 64), made on
// first use; null with the reason when it cannot be made.
inline std::shared_ptr<uikit::GLContext> SharedGLTestContext(std::string& failure)
{
    static std::string s_Failure;
    static const std::shared_ptr<uikit::GLContext> s_Context = []
    {
        std::shared_ptr<uikit::GLContext> context = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
        if (!context)
            s_Failure = uikit::GLContext::LastError();
        return context;
    }();
    failure = s_Failure;
    return s_Context;
}

// Tests of GL derive from this: the shared context is current on the test's
// thread during the test and none after it.
class GLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string failure;
        m_Context = SharedGLTestContext(failure);
        if (m_Context && !uikit::GLContext::SetCurrent(m_Context))
            failure = uikit::GLContext::LastError();
        else if (m_Context)
            return;
        m_Context.reset();
        if (IsGLESRequired())
            FAIL() << "OpenGL ES tests failed (CORVA_REQUIRE_GLES=1): " << failure;
        else
            GTEST_SKIP() << "OpenGL ES tests skipped: " << failure;
    }

    void TearDown() override { uikit::GLContext::SetCurrent(nullptr); }

    std::shared_ptr<uikit::GLContext> m_Context;
};
