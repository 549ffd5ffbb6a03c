#pragma once

// What the OpenGL ES benchmarks share: Mesa's headless context current and
// an API layer initialised on it at level 2, its capability summary kept
// off the console.

#include "Platform/UIKit/GLContext.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdarg>
#include <memory>

namespace bench
{
inline bool QuietConsole(int, const char*, va_list)
{
    return false;
}

inline bool StartGLESLayer(std::shared_ptr<uikit::GLContext>& context, std::unique_ptr<ApiLayerGLES>& layer)
{
    context = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
    if (!context || !uikit::GLContext::SetCurrent(context))
        return false;
    layer = std::make_unique<ApiLayerGLES>();
    SetPrintfConsoleHook(&QuietConsole);
    layer->Init(2);
    SetPrintfConsoleHook(nullptr);
    return true;
}
} // namespace bench
