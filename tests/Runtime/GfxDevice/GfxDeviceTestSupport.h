#pragma once

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureModuleHooks.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>

// A recording device installed as the current one over default capabilities
// and an empty texture module; the capability record exists from the runtime
// initialisation on.
class GfxDeviceTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RunRuntimeInitializations(); }

    void SetUp() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        GetTextureModuleHooks() = TextureModuleHooks();
        SetGraphicsFormatFallback(nullptr);
    }
    void TearDown() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        GetTextureModuleHooks() = TextureModuleHooks();
        SetGraphicsFormatFallback(nullptr);
    }

    // Whether a captured line holds the text.
    static bool Logged(const LogCapture& capture, const std::string& text)
    {
        return capture.Text().find(text) != std::string::npos;
    }

    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};
};
