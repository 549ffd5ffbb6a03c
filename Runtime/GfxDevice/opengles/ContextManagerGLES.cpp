/*
 * Maps GL context handles to records and makes one of them current in the API layer.
 * SetActiveContext finds or creates the record, keeps the first one as master and resets the API
 * layer on each call. ReleaseAll drops the GL state inside the records but keeps the records and
 * the master, so pointers to them stay valid.
 */
#include "Runtime/GfxDevice/opengles/ContextManagerGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

GraphicsContextGLES::GraphicsContextGLES(GLContextHandle contextHandle, ApiLayerGLES& layer)
    : handle(contextHandle), api(&layer), vertexArray{0, kNoGLContextHandle}
{
    InitFramebufferStateGLES(framebuffer, this, api, contextHandle);
    if (GetGraphicsCaps().gles.hasVertexArrayObject)
        vertexArray = api->CreateVertexArray();
}

GraphicsContextGLES* ContextManagerGLES::Find(GLContextHandle handle) const
{
    const auto found = m_Contexts.find(handle);
    return found != m_Contexts.end() ? found->second.get() : nullptr;
}

GraphicsContextGLES* ContextManagerGLES::SetActiveContext(GLContextHandle handle, DeviceDefaultsGLES* defaults)
{
    if (handle == kCurrentContextHandleGLES)
    {
        handle = GetCurrentContextHandle();
        m_Api.SetCurrentContext(handle);
        // Once a master exists, a request for the thread's current context ends at the master, not
        // at a record for the handle just read.
        if (!m_Contexts.empty() && m_Master != nullptr)
        {
            m_Current = m_Master;
            m_CurrentHandle = m_MasterHandle;
            m_Api.SetCurrentContext(m_MasterHandle);
            m_Api.Reset(defaults);
            return m_Master;
        }
    }
    m_Api.SetCurrentContext(handle);
    // The null test matters after ReleaseAll, which leaves no current record even though the map
    // still holds them.
    if (handle != m_CurrentHandle || m_Current == nullptr)
    {
        GraphicsContextGLES* record = Find(handle);
        if (record == nullptr)
        {
            auto created = std::make_unique<GraphicsContextGLES>(handle, m_Api);
            record = created.get();
            if (m_Contexts.empty())
            {
                m_Master = record;
                m_MasterHandle = handle;
            }
            m_Contexts.emplace(handle, std::move(created));
        }
        m_Current = record;
        m_CurrentHandle = handle;
    }
    m_Api.Reset(defaults);
    return m_Current;
}

void ContextManagerGLES::ReleaseAll()
{
    for (auto& entry : m_Contexts)
    {
        GraphicsContextGLES& context = *entry.second;
        context.framebuffer.cache.clear();
        // The default setup must still lead to the default framebuffer, so its entry goes back in
        // after the clear.
        context.framebuffer.cache[FramebufferKeyGLES::FromSetup(context.framebuffer.defaultSetup)] =
            context.framebuffer.defaultFramebuffer;
        context.framebuffer.blitter.Release();
        // The old names died with the context; the device makes new ones on demand.
        if (context.vertexArray.name != 0)
            context.vertexArray.name = kInvalidNameGLES;
    }
    m_Current = nullptr;
    m_CurrentHandle = kNoGLContextHandle;
}
