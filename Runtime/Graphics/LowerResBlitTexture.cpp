/*
 * Creates, sizes and tears down a texture object that stores dimensions but no image data. Create
 * returns it 0 by 0, so SetSize has to run before its size means anything.
 */
#include "Runtime/Graphics/LowerResBlitTexture.h"

CORVA_IMPLEMENT_OBJECT_CLASS(LowerResBlitTexture);

namespace
{
constexpr uint32_t kHideAndDontSave = 61;
constexpr int32_t kAfterLoadMode = 4;
} // namespace

LowerResBlitTexture::LowerResBlitTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

LowerResBlitTexture::~LowerResBlitTexture() {}

LowerResBlitTexture* LowerResBlitTexture::Create()
{
    // Instance ID 0: a fresh run-time one.
    auto* texture = static_cast<LowerResBlitTexture*>(
        CreateObjectFromType(GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // Creation can fail; callers get null and must check for it.
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AfterLoad(kAfterLoadMode);
    texture->SetHideFlags(kHideAndDontSave);
    return texture;
}

void LowerResBlitTexture::CleanupBeforeDestroy()
{
    UnregisterTextureID(GetTextureID());
    Super::CleanupBeforeDestroy();
}

void LowerResBlitTexture::SetSize(int32_t width, int32_t height, float texelWidth, float texelHeight)
{
    // The texel size is taken as given, not computed from width and height, so the caller keeps
    // them consistent.
    m_Width = width;
    m_Height = height;
    SetTexelSize(texelWidth, texelHeight);
}
