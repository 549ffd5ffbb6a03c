#include "Runtime/Shaders/GrabPass.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderState.h"

namespace
{
struct NamedGrab
{
    int32_t name;
    RenderTexture* texture;
};

RenderTexture* s_UnnamedTexture = nullptr;
dynamic_array<NamedGrab>& NamedGrabs()
{
    static dynamic_array<NamedGrab> s_Named(kMemShader);
    return s_Named;
}

bool HasCamera()
{
    const RenderTextureCameraHooks& cameras = GetRenderTextureCameraHooks();
    return cameras.hasCurrentCamera != nullptr && cameras.hasCurrentCamera();
}

int32_t CameraFormat()
{
    const RenderTextureCameraHooks& cameras = GetRenderTextureCameraHooks();
    return cameras.currentCameraRenderTextureFormat != nullptr ? cameras.currentCameraRenderTextureFormat()
                                                               : int32_t(kRTFormatDefault);
}

RenderTexture* TakeTexture(const RectInt& rect)
{
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->GetTempBuffer(rect.width, rect.height, 0, CameraFormat(), 0, 0, 1);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}

void GrabHook(int32_t name, const ShaderPassContext& context, void* grabRecords)
{
    // Prepared records (jobified rendering) are not kept here: only the direct grab.
    if (grabRecords == nullptr)
        GrabPass::Grab(name, context);
}
} // namespace

namespace GrabPass
{
int32_t GetDefaultGrabName()
{
    static const int32_t s_Name = []
    {
        FastPropertyName name;
        name.Init("_GrabTexture");
        return name.index;
    }();
    return s_Name;
}

RectInt GetGrabRect()
{
    if (RenderTexture* active = RenderTexture::GetActive(0))
        return RectInt(0, 0, active->GetDesc().width, active->GetDesc().height);
    const RenderTextureCameraHooks& cameras = GetRenderTextureCameraHooks();
    const Rectf r = cameras.currentCameraScreenRect != nullptr ? cameras.currentCameraScreenRect() : Rectf();
    return RoundViewportRect(r);
}

RenderTexture* GetGrabTexture(int32_t name, bool unnamed, bool grabNow, bool& alreadyGrabbed)
{
    const RectInt rect = GetGrabRect();
    RenderTexture* texture = nullptr;
    if (unnamed)
    {
        if (s_UnnamedTexture != nullptr)
            if (RenderTextureManager* pool = GetRenderTextureManagerPointer())
                pool->ReleaseTempBuffer(s_UnnamedTexture);
        s_UnnamedTexture = nullptr;
        texture = TakeTexture(rect);
        s_UnnamedTexture = texture;
    }
    else
    {
        for (const NamedGrab& grab : NamedGrabs())
            if (grab.name == name)
            {
                alreadyGrabbed = true;
                return grab.texture;
            }
        texture = TakeTexture(rect);
        if (texture != nullptr)
            NamedGrabs().push_back(NamedGrab{name, texture});
    }
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    texture->CorrectVerticalTexelSize(false);
    if (grabNow)
        texture->GrabIntoTexture(rect.x, rect.y, rect.width, rect.height);
    texture->SetFilterMode(kTexFilterBilinear);
    return texture;
}

void Grab(int32_t name, const ShaderPassContext& context)
{
    if (!HasCamera())
        return;
    const bool unnamed = name == -1;
    if (unnamed)
        name = GetDefaultGrabName();
    bool alreadyGrabbed = false;
    RenderTexture* texture = GetGrabTexture(name, unnamed, true, alreadyGrabbed);
    if (texture == nullptr)
        return;
    // The context's sheet is the one its owner lets passes write; the global one by default.
    ShaderPropertySheet* sheet = context.properties != nullptr ? const_cast<ShaderPropertySheet*>(context.properties)
                                                               : GetGlobalShaderProperties();
    if (sheet == nullptr)
        return;
    FastPropertyName property;
    property.index = name;
    BindRenderTextureToSheet(texture, property, *sheet);
}

void ReleaseGrabTextures()
{
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    if (pool != nullptr && s_UnnamedTexture != nullptr)
        pool->ReleaseTempBuffer(s_UnnamedTexture);
    s_UnnamedTexture = nullptr;
    if (pool != nullptr)
        for (const NamedGrab& grab : NamedGrabs())
            pool->ReleaseTempBuffer(grab.texture);
    NamedGrabs().clear();
}

void ResetGrabState()
{
    s_UnnamedTexture = nullptr;
    NamedGrabs().clear();
}

void InstallGrabHook()
{
    GetShaderLoaderHooks().grabPass = &GrabHook;
}
} // namespace GrabPass
