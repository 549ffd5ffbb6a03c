/*
 * Copies rendered pixels into pooled temporary textures and publishes each under a shader property
 * name. Grab takes, fills and binds a texture in one go. For prepared draw lists the work is
 * split: PrepareGrab reserves the texture and stores its surfaces, rectangle and properties in a
 * GrabRecord, and ApplyPreparedGrab later copies and publishes from that record. GrabHook picks
 * the route by whether it was given records. Both routes share the unnamed texture and the list of
 * named ones, which last until ReleaseGrabTextures or ResetGrabState.
 */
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
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderState.h"

#include <atomic>

namespace
{
struct NamedGrab
{
    // The property name identifier the texture is published under; the list holds at most one
    // entry for a name.
    int32_t name;
    RenderTexture* texture;
};

// The texture of the latest unnamed grab.
RenderTexture* s_UnnamedTexture = nullptr;
dynamic_array<NamedGrab>& NamedGrabs()
{
    static dynamic_array<NamedGrab> s_Named(kMemShader);
    return s_Named;
}

bool HasCamera()
{
    // The hook is optional: without it the answer is no camera, and Grab does nothing.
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
    // The pool may give no texture, so the callers have to handle null.
    RenderTexture* texture = pool->GetTempBuffer(rect.width, rect.height, 0, CameraFormat(), 0, 0, 1);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}

// The sheet a grab publishes into: the context's own, the global one by default.
ShaderPropertySheet* ContextSheet(const ShaderPassContext& context)
{
    // Publishing writes into the sheet, hence the cast. The result is null when the context has no
    // sheet and the global one does not exist.
    return context.properties != nullptr ? const_cast<ShaderPropertySheet*>(context.properties)
                                         : GetGlobalShaderProperties();
}

void GrabHook(int32_t name, const ShaderPassContext& context, void* grabRecords)
{
    if (grabRecords != nullptr)
        GrabPass::ApplyPreparedGrab(name, context, *static_cast<GrabRecordMap*>(grabRecords));
    else
        GrabPass::Grab(name, context);
}

// Where the camera renders: its target texture whole, else its viewport.
RectInt CameraRenderRect(const Camera& camera)
{
    // A 512 by 256 target gives (0, 0, 512, 256) whatever the viewport is.
    if (const RenderTexture* target = camera.GetTargetTexture())
        return RectInt(0, 0, target->GetDesc().width, target->GetDesc().height);
    return RoundViewportRect(camera.GetScreenViewportRect());
}
} // namespace

GrabRecordMap::~GrabRecordMap()
{
    Clear();
}

GrabRecord* GrabRecordMap::Find(int32_t name) const
{
    // The array holds pointers to separately allocated records, so a record found here stays in
    // place while others are inserted.
    for (const Entry& entry : m_Entries)
        if (entry.name == name)
            return entry.record;
    return nullptr;
}

GrabRecord& GrabRecordMap::Insert(int32_t name)
{
    if (GrabRecord* found = Find(name))
        return *found;
    // Finds the first entry not below the name, which keeps the array sorted: with names 3 and 9
    // stored, 5 goes in at index 1.
    size_t at = 0;
    while (at < m_Entries.size() && m_Entries[at].name < name)
        ++at;
    GrabRecord* record = CORVA_NEW(GrabRecord, m_Label)(m_Label);
    m_Entries.insert(m_Entries.begin() + at, Entry{name, record});
    return *record;
}

void GrabRecordMap::Clear()
{
    // The map owns its records; pointers and references from Find and Insert end here.
    for (Entry& entry : m_Entries)
        CORVA_DELETE(entry.record, m_Label);
    m_Entries.clear();
}

namespace GrabPass
{
int32_t GetDefaultGrabName()
{
    // The first call must come after the name registry has started: before that Init only queues
    // the name, and the static would keep -1.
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

// alreadyGrabbed is set on one path and never cleared, so callers start it at false. The name is
// not read for an unnamed grab.
RenderTexture* GetGrabTexture(int32_t name, bool unnamed, bool grabNow, bool& alreadyGrabbed)
{
    const RectInt rect = GetGrabRect();
    RenderTexture* texture = nullptr;
    if (unnamed)
    {
        // The previous texture goes back before the next is taken, so a row of unnamed grabs holds
        // one texture at a time.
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
                // Returns ahead of the copy below: the first pixels under this name stay, even if
                // grabNow is true or the rectangle has changed since.
                alreadyGrabbed = true;
                return grab.texture;
            }
        texture = TakeTexture(rect);
        // Only a real texture is remembered, so a name the pool gave nothing for is tried again
        // next time.
        if (texture != nullptr)
            NamedGrabs().push_back(NamedGrab{name, texture});
    }
    if (texture == nullptr)
        return nullptr;
    // Comes before the copy and before PrepareGrab asks the returned texture for its surfaces.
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
    // Noted before -1 is replaced: a pass that names _GrabTexture itself has the same identifier
    // but counts as a named grab.
    const bool unnamed = name == -1;
    if (unnamed)
        name = GetDefaultGrabName();
    bool alreadyGrabbed = false;
    RenderTexture* texture = GetGrabTexture(name, unnamed, true, alreadyGrabbed);
    if (texture == nullptr)
        return;
    ShaderPropertySheet* sheet = ContextSheet(context);
    if (sheet == nullptr)
        return;
    FastPropertyName property;
    property.index = name;
    BindRenderTextureToSheet(texture, property, *sheet);
}

bool PrepareGrab(GrabRecordMap& records, const Tintwork::Pass& pass, const Camera& camera)
{
    const bool unnamed = pass.m_GrabTextureName == -1;
    const int32_t name = unnamed ? GetDefaultGrabName() : pass.m_GrabTextureName;
    // Passes of this camera that use the same name share one record.
    if (records.Find(name) != nullptr)
        return true;
    bool alreadyGrabbed = false;
    RenderTexture* texture = GetGrabTexture(name, unnamed, false, alreadyGrabbed);
    if (texture == nullptr)
        return false;
    // At 2 or more samples the resolved surface is the one to fill; at 1 it is the colour surface.
    RenderSurface* destination =
        texture->GetDesc().antiAliasing >= 2 ? texture->GetResolvedSurface() : texture->GetColorSurface();
    if (destination == nullptr || !destination->textureID.IsValid())
        return false;

    // Inserted after the checks above, so a failed preparation leaves no record behind and a later
    // pass tries again.
    GrabRecord& record = records.Insert(name);
    record.textureID = destination->textureID;
    record.colorSurface = destination;
    record.depthSurface = texture->GetDepthSurface();
    RectInt rect = CameraRenderRect(camera);
    // The texture was sized by GetGrabRect, which may differ from this camera's own rectangle,
    // hence the clamp.
    texture->ClampRectToSize(rect.x, rect.y, rect.width, rect.height);
    record.rect = rect;
    FastPropertyName property;
    property.index = name;
    BindRenderTextureToSheet(texture, property, record.properties);
    // A name this camera grabbed before keeps its first pixels.
    record.flags = uint8_t((unnamed ? GrabRecord::kUnnamed : 0) | (alreadyGrabbed ? GrabRecord::kGrabbed : 0));
    // The global sheet gets the texture already here, ahead of the copy, whichever sheet
    // ApplyPreparedGrab publishes into later.
    if (ShaderPropertySheet* global = GetGlobalShaderProperties())
        global->CopyTextureFrom(record.properties, property);
    return true;
}

void ApplyPreparedGrab(int32_t name, const ShaderPassContext& context, GrabRecordMap& records)
{
    if (name == -1)
        name = GetDefaultGrabName();
    GrabRecord* record = records.Find(name);
    if (record == nullptr)
        return;
    // Render jobs may apply one record side by side: exactly one of them
    // grabs a named texture.
    const uint8_t before = std::atomic_ref<uint8_t>(record->flags).fetch_or(GrabRecord::kGrabbed);
    // Decided by the flags as they were before: 2 (grabbed, named) keeps the pixels, 0 is the
    // first use of a named grab and copies, and 1 or 3 (unnamed) copies at each application.
    const bool keep = (before & (GrabRecord::kUnnamed | GrabRecord::kGrabbed)) == GrabRecord::kGrabbed;
    if (!keep)
    {
        const RectInt& r = record->rect;
        RenderTexture::GrabIntoTexture(record->colorSurface, record->depthSurface, r.x, r.y, r.width, r.height);
    }
    FastPropertyName property;
    property.index = name;
    // Publishes even when the copy was skipped, since the context may have a sheet of its own that
    // lacks the texture.
    if (ShaderPropertySheet* sheet = ContextSheet(context))
        sheet->CopyTextureFrom(record->properties, property);
}

void ClearGrabRecords(GrabRecordMap& records)
{
    records.Clear();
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
    // Emptied with or without a pool, so that the next grab of a name takes new pixels.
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
