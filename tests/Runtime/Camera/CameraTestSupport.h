/*
 * Puts cameras on game objects for the tests and compares or builds matrices for them. The suite
 * setup runs the camera class hook before resolving message callbacks, and both run once per
 * process. Each test then starts from a 1000 x 500 landscape screen and a new render manager,
 * which the cameras from MakeCamera join.
 */
#pragma once

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GI/RenderManager.h"
#include "tests/Runtime/Core/Transform/TransformTestSupport.h"

#include <cmath>

// Cameras on game objects over a screen of a chosen size, with the render
// manager of the graphics settings class alive.
class CameraTest : public TransformTest
{
protected:
    static void SetUpTestSuite()
    {
        TransformTest::SetUpTestSuite();
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::Camera)->initializeHook();
            // The camera's transform-changed callback joins the table.
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
    }

    void SetUp() override
    {
        TransformTest::SetUp();
        ResetScreenState();
        ReportScreenGeometry(1000, 500, kLandscapeLeft);
        RenderManager::Create();
    }

    void TearDown() override
    {
        // The base teardown runs while the render manager still exists; the manager goes after it.
        TransformTest::TearDown();
        RenderManager::Destroy();
        ResetScreenState();
    }

    Camera& MakeCamera(const char* name = "camera")
    {
        GameObject& gameObject = Make(name, {&TypeRecords::Camera});
        return *gameObject.QueryComponent<Camera>();
    }
};

inline testing::AssertionResult SameMatrix(const Matrix4x4f& actual, const Matrix4x4f& expected,
                                           float tolerance = 1e-5f)
{
    // The negated <= also fails on NaN, which a plain > would let through.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance))
            return testing::AssertionFailure()
                   << "element (" << i % 4 << ", " << i / 4 << ") is " << actual[i] << ", not " << expected[i];
    return testing::AssertionSuccess();
}

// A matrix from rows, as written on paper.
inline Matrix4x4f MatrixFromRows(std::initializer_list<float> rows)
{
    Matrix4x4f m;
    int i = 0;
    for (float value : rows)
    {
        // The running index gives row and column: i = 7 lands in row 1, column 3.
        m.Get(i / 4, i % 4) = value;
        ++i;
    }
    return m;
}
