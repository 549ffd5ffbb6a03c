#pragma once

// The graphics contexts the OpenGL ES device has drawn in, by context
// handle: each with its own framebuffer state and vertex-array object. The
// first context registered is the master.

#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"

#include <map>
#include <memory>

class GraphicsContextGLES
{
public:
    GraphicsContextGLES(GLContextHandle handle, ApiLayerGLES& api);

    GLContextHandle handle;
    ApiLayerGLES* api;
    FramebufferStateGLES framebuffer;
    // Name 0 and context -1 without vertex-array objects.
    ContextNameGLES vertexArray;
};

// Handle 1 asks for the context current on the thread.
constexpr GLContextHandle kCurrentContextHandleGLES = 1;

class ContextManagerGLES
{
public:
    explicit ContextManagerGLES(ApiLayerGLES& api) : m_Api(api) {}

    // Switches the API layer to the context (made when new) and resets it.
    GraphicsContextGLES* SetActiveContext(GLContextHandle handle, DeviceDefaultsGLES* defaults);
    GraphicsContextGLES* GetCurrent() const { return m_Current; }
    GraphicsContextGLES* GetMaster() const { return m_Master; }
    GraphicsContextGLES* Find(GLContextHandle handle) const;
    size_t GetCount() const { return m_Contexts.size(); }
    template <class Visit> void ForEach(Visit visit) const
    {
        for (const auto& entry : m_Contexts)
            visit(*entry.second);
    }
    // After a lost context: every framebuffer cache emptied without GL
    // calls, blitters released, vertex-array objects to be made again, no
    // current context.
    void ReleaseAll();

private:
    ApiLayerGLES& m_Api;
    std::map<GLContextHandle, std::unique_ptr<GraphicsContextGLES>> m_Contexts;
    GLContextHandle m_CurrentHandle = kNoGLContextHandle;
    GraphicsContextGLES* m_Current = nullptr;
    GLContextHandle m_MasterHandle = kNoGLContextHandle;
    GraphicsContextGLES* m_Master = nullptr;
};
