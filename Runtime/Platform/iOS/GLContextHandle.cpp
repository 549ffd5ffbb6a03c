/*
 * A missing current context and one whose native handle is null both give kNoGLContextHandle, so
 * zero is never returned.
 */
#include "Runtime/Platform/iOS/GLContextHandle.h"

#include "Platform/UIKit/GLContext.h"

GLContextHandle GetCurrentContextHandle()
{
    const std::shared_ptr<uikit::GLContext> context = uikit::GLContext::Current();
    if (!context || context->NativeHandle() == nullptr)
        return kNoGLContextHandle;
    return reinterpret_cast<GLContextHandle>(context->NativeHandle());
}
