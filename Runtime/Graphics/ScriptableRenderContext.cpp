/*
 * Builds the per-call context that a managed render pipeline fills and runs that pipeline over a
 * set of cameras. The render manager's entry point turns its list into camera components and
 * passes them on to RenderScriptableRenderPipeline. That function makes the context on its stack,
 * invokes the managed loop with the context's address, then clears the cameras' intermediate
 * renderers. The context's destructor comes last and gives back the culling results and temporary
 * textures collected during the call.
 */
#include "Runtime/Graphics/ScriptableRenderContext.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"

void RenderCamerasWithScriptableRenderPipeline(RenderManagerCamera* const* cameras, size_t count)
{
    // The render manager's cameras that are camera components, in its order.
    dynamic_array<Camera*> components(kMemTempAlloc);
    const dynamic_array<Camera*>& all = Camera::GetAllCameras();
    for (size_t i = 0; i < count; ++i)
        for (Camera* camera : all)
            if (static_cast<RenderManagerCamera*>(camera) == cameras[i])
            {
                // The pointer stored is the one from the component list, so no downcast from
                // RenderManagerCamera is needed. An entry that matches no component is dropped,
                // and the result can be shorter than count.
                components.push_back(camera);
                break;
            }
    RenderScriptableRenderPipeline(components.data(), components.size(), nullptr, nullptr);
}

ScriptableRenderContext::ScriptableRenderContext()
    : m_Pages("ScriptableRenderContext", kMemTempJobAlloc), m_Entries(kMemDynamicArray),
      m_TemporaryTextures(kMemTempAlloc), m_ScratchA(kMemTempAlloc), m_ScratchB(kMemTempAlloc),
      m_CullingResults(kMemTempAlloc)
{
    m_Commands = PagedBuffer(m_Pages);
    m_Commands.Reset(kFirstBlockSize);
    m_Entries.reserve(kReservedEntries);
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    for (CameraCullingResult* result : m_CullingResults)
        CORVA_DELETE(result, kMemRenderer);
    m_CullingResults.clear();
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    // Temporary textures go back to the pool instead of being deleted; with no pool, the pointers
    // are just forgotten.
    for (RenderTexture* texture : m_TemporaryTextures)
        if (pool != nullptr)
            pool->ReleaseTempBuffer(texture);
    m_TemporaryTextures.clear();
    m_Pages.ReleaseAll();
}

void RenderScriptableRenderPipeline(Camera* const* cameras, size_t count, Camera::PerformRenderFunction* callback,
                                    void* userData)
{
    if (GetMonoManagerPtr() == nullptr)
        return;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Object* pipeline = settings != nullptr ? PPtr<Object>(settings->GetCustomRenderPipeline()).Resolve() : nullptr;

    ScriptableRenderContext context;
    context.SetRenderCallback(callback, userData);
    const Nakri::MethodInfo* method = GetCoreScriptingClasses().Method(kCoreRenderPipelineDoRenderLoop);
    const Nakri::ClassInfo* cameraClass = GetCoreScriptingClasses().Class(kCoreCamera);
    if (method != nullptr && cameraClass != nullptr)
    {
        System::Array* wrappers = NewScriptingArray(cameraClass, sizeof(System::Object*), int32_t(count));
        if (wrappers != nullptr)
        {
            for (size_t i = 0; i < count; ++i)
                SetScriptingArrayElementPointer(wrappers, int32_t(i), GetOrCreateScriptingWrapper(cameras[i]));
            ScriptingInvocation invocation(method);
            invocation.Arguments().AddObject(pipeline != nullptr ? GetOrCreateScriptingWrapper(pipeline) : nullptr);
            invocation.Arguments().AddArray(wrappers);
            // The managed side receives a raw address into this stack frame, which is valid only
            // until this function returns.
            invocation.Arguments().AddIntPtr(&context);
            // A managed exception lands in this local and goes no further, so the cleanup loop
            // below still runs.
            System::Exception* exception = nullptr;
            invocation.Invoke(&exception);
        }
    }
    // Outside the scripting branch, so the cameras are also cleared when the method, the camera
    // class or the array was unavailable.
    for (size_t i = 0; i < count; ++i)
        if (cameras[i] != nullptr)
            cameras[i]->ClearIntermediateRenderers();
}
