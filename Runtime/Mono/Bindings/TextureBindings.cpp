#include "Runtime/Mono/Bindings/TextureBindings.h"

#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// AfterLoad's mode for objects that scripts create.
constexpr int32_t kCreatedFromScript = 4;
} // namespace

int32_t Texture_Internal_GetWidth(CorvaEngine::Texture* self)
{
    return GetNativeObjectOrThrow<Texture>(self)->GetDataWidth();
}

int32_t Texture_Internal_GetHeight(CorvaEngine::Texture* self)
{
    return GetNativeObjectOrThrow<Texture>(self)->GetDataHeight();
}

void Texture_set_filterMode(CorvaEngine::Texture* self, int32_t mode)
{
    Texture* texture = GetNativeObjectOrThrow<Texture>(self);
    // The sampler record and the stored settings take only the enum's values.
    if (mode < kTexFilterNearest || mode > kTexFilterTrilinear)
        RaiseArgumentException("Invalid FilterMode enum.");
    texture->SetFilterMode(mode);
}

void Texture2D_Internal_Create(CorvaEngine::Texture2D* self, int32_t width, int32_t height, int32_t format,
                               ScriptingBool mipmap, ScriptingBool linear, System::IntPtr nativeTexture)
{
    Object* object = CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        RaiseCorvaException("Failed to create texture because of invalid parameters.");
    // Destroyed again when the parameters are refused (the raise leaves this scope).
    PendingEngineObject pending(object);
    Texture2D& texture = static_cast<Texture2D&>(*object);
    texture.Reset();
    if (!texture.InitTexture(width, height, TextureFormat(format), mipmap.IsTrue() ? kTexture2DMipMaps : 0u, 1, -1,
                             reinterpret_cast<intptr_t>(nativeTexture.value)))
        RaiseCorvaException("Failed to create texture because of invalid parameters.");
    texture.SetStoredColorSpace(linear.IsTrue() ? 0 : 1);
    pending.Keep(self);
    texture.AfterLoad(kCreatedFromScript);
}

void Texture2D_Apply(CorvaEngine::Texture2D* self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable)
{
    Texture2D& texture = *GetNativeObjectOrThrow<Texture2D>(self);
    if (!texture.GetIsReadable())
        RaiseCorvaException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                            "can make the texture readable in the Texture Import Settings.",
                            texture.GetName());
    texture.Apply(updateMipmaps.IsTrue(), makeNoLongerReadable.IsTrue());
}

int32_t RenderTexture_Internal_GetWidth(CorvaEngine::Texture* self)
{
    return GetNativeObjectOrThrow<RenderTexture>(self)->GetDataWidth();
}

int32_t RenderTexture_Internal_GetHeight(CorvaEngine::Texture* self)
{
    return GetNativeObjectOrThrow<RenderTexture>(self)->GetDataHeight();
}
