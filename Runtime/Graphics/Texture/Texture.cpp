/*
 * Keeps the engine-side state of a texture (sampler settings, device identifier, pending upload)
 * in step with the graphics device. Setters store a changed value and call ApplySettings, which
 * resolves it against device capabilities and the global anisotropy range before handing it to the
 * device. Streamed textures take another path: CreateAsyncUploadRequest queues a request, and
 * BeginAsyncUpload later waits for it if needed. An ID-to-texture map and two hook tables are
 * shared by all textures in file-level statics. Changes to the global limits walk the live
 * textures to reapply settings or reload them.
 */
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureModuleHooks.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
typedef std::map<uint32_t, Texture*, std::less<uint32_t>,
                 stl_allocator<std::pair<const uint32_t, Texture*>, kMemTexture>>
    TextureIDMap;

// Maps device identifiers to textures without owning them. It is null before CreateTextureIDMap
// and after DestroyTextureIDMap, so the functions that use it test for null first.
TextureIDMap* s_TextureIDMap = nullptr;

// The range in force, which ApplyTextureSettings reads. SetAnisoLimit derives it from the mode and
// the configured limits below.
int32_t s_UserMinAniso = 1;
int32_t s_UserMaxAniso = 16;
int32_t s_AnisoMode = kAnisoEnable;
// Inputs for SetAnisoLimit only: the minimum counts just in force-enable mode, the maximum in
// every mode but disable.
int32_t s_ConfiguredMinAniso = 9;
int32_t s_ConfiguredMaxAniso = 16;
int32_t s_MasterTextureLimit = 0;

// The upload time slice of the default quality level, in milliseconds.

AsyncUploadManagerHooks s_UploadHooks;
TextureReloadHooks s_ReloadHooks;

// A power of two has a single bit set, so clearing its lowest bit leaves zero: 64 & 63 is 0, while
// 48 & 47 is 32. Zero and negative values give false.
bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Adapts ReloadAll to the hook's signature, where the last flag is an integer and any nonzero
// value forces the unload.
void ReloadAllForDevice(bool unload, bool upload, int32_t unloadValue)
{
    Texture::ReloadAll(unload, upload, unloadValue != 0);
}

void CreateTextureIDMap()
{
    if (s_TextureIDMap == nullptr)
        s_TextureIDMap = CORVA_NEW(TextureIDMap, kMemTexture)();
    GetTextureModuleHooks().reloadAllTextures = &ReloadAllForDevice;
}

void DestroyTextureIDMap()
{
    // The hook is cleared only if it still points here, so a handler installed by someone else
    // stays in place.
    if (GetTextureModuleHooks().reloadAllTextures == &ReloadAllForDevice)
        GetTextureModuleHooks().reloadAllTextures = nullptr;
    CORVA_DELETE(s_TextureIDMap, kMemTexture);
    s_TextureIDMap = nullptr;
}

// Collects the instance IDs first and resolves each one just before its visit, so a texture that
// is gone by then comes back null and is skipped. The visitor is a plain function pointer, so
// lambdas passed here cannot capture; state travels through data.
void ForEachTexture(void (*visit)(Texture& texture, void* data), void* data)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindInstanceIDsOfType(Texture::GetTypeStatic(), ids, true);
    for (int32_t id : ids)
    {
        Object* object = InstanceIDToObjectThreadSafe(id, 0);
        if (object != nullptr)
            visit(static_cast<Texture&>(*object), data);
    }
}

void RunReloadHooks(bool unload, bool load)
{
    if (s_ReloadHooks.reloadProceduralMaterials != nullptr)
        s_ReloadHooks.reloadProceduralMaterials(unload, load);
    if (s_ReloadHooks.rebuildSpriteData != nullptr)
        s_ReloadHooks.rebuildSpriteData();
}

// Both ends are inclusive. If low exceeds high, high wins, because the upper bound is applied
// last.
template <class T> T ClampInto(T value, T low, T high)
{
    return std::min(std::max(value, low), high);
}
} // namespace

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Texture, &CreateTextureIDMap, nullptr, &DestroyTextureIDMap);

AsyncUploadManagerHooks& GetAsyncUploadManagerHooks()
{
    return s_UploadHooks;
}

TextureReloadHooks& GetTextureReloadHooks()
{
    return s_ReloadHooks;
}

// Turns stored settings into what the device can honour, leaving the stored values untouched. The
// steps depend on each other: wrap modes are settled first, then the filter, and anisotropy last
// because it looks at the resolved filter.
void ApplyTextureSettings(const GLTextureSettings& settings, GfxDevice& device, TextureID texture, int32_t dimension,
                          bool hasMipMap, int32_t colorSpace, int32_t shadowSamplingMode, bool npot)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Clamped again here because SetWrapMode stores its argument unchecked, and CheckConsistency
    // has not necessarily run since.
    int32_t wrap[3] = {ClampInto(settings.m_WrapU, 0, 3), ClampInto(settings.m_WrapV, 0, 3),
                       ClampInto(settings.m_WrapW, 0, 3)};
    // Runs before the mirror-once test, so a 2D texture forced to clamp neither needs the mirror
    // fallback nor prints its warning.
    if (npot && dimension == kTexDim2D && caps.npot < 2)
        std::fill(std::begin(wrap), std::end(wrap), int32_t(kTexWrapClamp));
    if (!caps.hasMirrorOnce &&
        std::find(std::begin(wrap), std::end(wrap), int32_t(kTexWrapMirrorOnce)) != std::end(wrap))
    {
        PrintfConsole("WARNING: Using mirror once wrap mode which is not supported by the platform. Using mirror wrap "
                      "mode instead.\n");
        std::replace(std::begin(wrap), std::end(wrap), int32_t(kTexWrapMirrorOnce), int32_t(kTexWrapMirror));
    }
    int32_t filter = settings.m_FilterMode;
    // Trilinear filtering blends between mip levels, so without mips it is lowered to bilinear.
    if (filter == kTexFilterTrilinear && !hasMipMap)
        filter = kTexFilterBilinear;
    // A stored level of 0 opts the texture out, and nearest filtering does too: both keep 1 even
    // when anisotropy is forced on. Otherwise the level is pulled into the user range. With a
    // stored level of 4, the range 1 to 16 gives 4, and a forced range of 9 to 16 gives 9.
    int32_t aniso = 1;
    if (settings.m_Aniso != 0 && filter != kTexFilterNearest)
    {
        aniso = settings.m_Aniso;
        if (aniso < s_UserMinAniso)
            aniso = s_UserMinAniso;
        if (aniso > s_UserMaxAniso)
            aniso = s_UserMaxAniso;
    }

    GfxSamplerSettings sampler;
    sampler.dimension = dimension;
    sampler.filterMode = filter;
    sampler.wrapU = wrap[0];
    sampler.wrapV = wrap[1];
    sampler.wrapW = wrap[2];
    sampler.anisoLevel = aniso;
    sampler.mipBias = settings.m_MipBias;
    sampler.hasMipMaps = hasMipMap ? 1 : 0;
    sampler.colorSpace = colorSpace;
    sampler.shadowCompareMode = shadowSamplingMode;
    device.SetTextureParams(texture, sampler);
}

uint32_t PackTextureUploadDescription(int32_t mipCount, int32_t aniso, int32_t dimension, int32_t lightmapFormat,
                                      int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW)
{
    // Each value stays inside its own field instead of spilling into the next.
    auto field = [](int32_t value, int bits) { return uint32_t(ClampInto(value, 0, (1 << bits) - 1)); };
    // Fields from the low bit up: mips 0-7, aniso 8-13, dimension 14-17, lightmap format 18-21,
    // filter 22-24, then two bits for each wrap axis up to bit 30. Bit 31 stays 0. For example, 10
    // mips, aniso 4 and dimension 2 with the rest 0 give 10 + 1024 + 32768 = 33802, and 300 mips
    // would be stored as 255.
    return field(mipCount, 8) | field(aniso, 6) << 8 | field(dimension, 4) << 14 | field(lightmapFormat, 4) << 18 |
           field(filter, 3) << 22 | field(wrapU, 2) << 25 | field(wrapV, 2) << 27 | field(wrapW, 2) << 29;
}

Texture::Texture(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // A texture made without a device has no identifier.
    if (GfxDevice* device = GetUncheckedGfxDevice())
        m_TexID = device->CreateTextureID();
}

Texture::~Texture() = default;

// Forgets the request even when no cancel hook is installed, so a second call does nothing.
void Texture::CancelPendingUpload()
{
    if (m_PendingUpload != nullptr && s_UploadHooks.cancelRequest != nullptr)
        s_UploadHooks.cancelRequest(m_PendingUpload, m_PendingUploadFence);
    m_PendingUpload = nullptr;
}

// The order matters. The queued request holds this texture's pointer and identifier, so it is
// cancelled first; the map entry and the global shader references go while m_TexID still names
// them, and only then is the identifier freed and reset.
void Texture::CleanupBeforeDestroy()
{
    CancelPendingUpload();
    UnregisterTextureID(m_TexID);
    if (m_TexID.IsValid())
    {
        if (ShaderPropertySheet* global = GetGlobalShaderProperties())
            global->ClearTextureReferences(m_TexID);
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->FreeTextureID(m_TexID);
    }
    m_TexID = TextureID();
    Super::CleanupBeforeDestroy();
}

// Brings filter and wrap modes into their valid ranges. The anisotropy level is left alone, since
// ApplyTextureSettings bounds it at each use.
void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.m_FilterMode = ClampInto(m_TextureSettings.m_FilterMode, 0, 2);
    m_TextureSettings.m_WrapU = ClampInto(m_TextureSettings.m_WrapU, 0, 3);
    m_TextureSettings.m_WrapV = ClampInto(m_TextureSettings.m_WrapV, 0, 3);
    m_TextureSettings.m_WrapW = ClampInto(m_TextureSettings.m_WrapW, 0, 3);
}

void Texture::Reset()
{
    Super::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    // The comparison needs the old name, so it has to come before the base class stores the new
    // one. An unchanged name costs no device call.
    if (m_TexID.IsValid() && std::strcmp(name, GetName()) != 0)
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->SetTextureName(m_TexID, name);
    Super::SetName(name);
}

// The stored color space counts only while the active color space is 1; otherwise the device is
// given 0, whatever was stored.
int32_t Texture::GetActiveTextureColorSpace() const
{
    return GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

// Without a device this does nothing, but the settings remain stored for a later call. The
// power-of-two test uses the GPU size, not the data size, and one odd side is enough to make the
// texture npot.
void Texture::ApplySettings()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    const bool npot = !IsPowerOfTwo(GetGPUWidth()) || !IsPowerOfTwo(GetGPUHeight());
    ApplyTextureSettings(m_TextureSettings, *device, m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(),
                         GetShadowSamplingMode(), npot);
}

void Texture::SetFilterMode(int32_t mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

// Sets all three axes together, and returns early only if every one already matches; a texture
// with mixed modes is still updated.
void Texture::SetWrapMode(int32_t mode)
{
    GLTextureSettings& s = m_TextureSettings;
    if (s.m_WrapU == mode && s.m_WrapV == mode && s.m_WrapW == mode)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetLightmapFormat(int32_t value)
{
    if (m_LightmapFormat == value)
        return;
    m_LightmapFormat = value;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int32_t value)
{
    if (m_ColorSpace == value)
        return;
    m_ColorSpace = value;
    ApplySettings();
}

// Queues a streamed upload; a texture without a stream path gets none. On any early return the
// pending request and its fence keep their previous values.
void Texture::CreateAsyncUploadRequest(int32_t argument, int32_t mipArgument)
{
    if (m_StreamData.path.empty())
        return;
    // Both hooks are checked before a request is made, so none is created that could not be
    // queued.
    if (s_UploadHooks.newRequest == nullptr || s_UploadHooks.queueRequest == nullptr)
        return;
    AsyncUploadRequest* command = s_UploadHooks.newRequest();
    if (command == nullptr)
        return;
    const GLTextureSettings& s = m_TextureSettings;
    command->textureID = m_TexID;
    command->name = GetName();
    command->width = GetDataWidth();
    command->height = GetDataHeight();
    command->dataWidth = command->width;
    command->dataHeight = command->height;
    command->argument = argument;
    command->mipBias = s.m_MipBias;
    // Packs the stored settings as they are: the user anisotropy range and the capability
    // fallbacks of ApplyTextureSettings are not applied here.
    command->description = PackTextureUploadDescription(GetMipmapCount(), s.m_Aniso, GetDimension(), m_LightmapFormat,
                                                        s.m_FilterMode, s.m_WrapU, s.m_WrapV, s.m_WrapW);
    command->colorSpace = uint32_t(ClampInto(GetActiveTextureColorSpace(), 0, 3));
    command->mipArgument = mipArgument;
    command->texture = this;
    // Comes after the common fields, so whatever it writes to them wins, and before queueing, so
    // the request is complete when handed over.
    FillUploadRequest(*command, argument);
    m_PendingUploadFence = s_UploadHooks.queueRequest(command);
    m_PendingUpload = command;
}

// False means the texture has no stream path and nothing was done. True means it is a streamed
// texture, not that its data arrived: the case with no pending request also logs an error and
// returns true.
bool Texture::BeginAsyncUpload()
{
    if (m_StreamData.path.empty())
        return false;
    RegisterTextureID(m_TexID, this);
    if (m_PendingUpload == nullptr)
    {
        LogReport(kLogModeError, "No texture data available. Please mark the texture readable or don't instantiate it.",
                  GetInstanceID());
        return true;
    }
    // Asks first whether the upload has finished, which avoids the device wait. Without that hook
    // the wait is used whenever there is a device.
    const TextureModuleHooks& hooks = GetTextureModuleHooks();
    if (hooks.isAsyncUploadDone != nullptr && hooks.isAsyncUploadDone(m_PendingUpload, uint64_t(m_PendingUploadFence)))
        return true;
    if (GfxDevice* device = GetGfxDevice())
        device->WaitForAsyncUpload(m_TexID.m_ID, m_PendingUpload, uint64_t(m_PendingUploadFence),
                                   GetAsyncUploadTimeSliceSetting());
    return true;
}

// Returns false, having changed nothing, if the caller has CPU data or the texture is readable.
// Otherwise it returns true, even for a non-persistent texture, which skips the disk read and only
// has its settings reapplied.
bool Texture::ReloadFromDisk(const void* cpuData, bool readable)
{
    if (cpuData != nullptr || readable)
        return false;
    // Settings changed at run time survive the reload.
    const GLTextureSettings settings = m_TextureSettings;
    if (IsPersistent())
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->ReloadFromDisk(this);
    }
    m_TextureSettings = settings;
    ApplySettings();
    return true;
}

bool Texture::CanReloadFromFile() const
{
    PersistentManager* manager = GetPersistentManagerPtr();
    return IsPersistent() && manager != nullptr && manager->IsObjectAvailable(GetInstanceID());
}

// Finds only identifiers that went through RegisterTextureID, so a live texture that was never
// registered yields null.
Texture* Texture::FindTextureByID(TextureID id)
{
    if (s_TextureIDMap == nullptr)
        return nullptr;
    auto found = s_TextureIDMap->find(id.m_ID);
    return found != s_TextureIDMap->end() ? found->second : nullptr;
}

// Invalid identifiers are ignored, and registering an identifier again replaces its earlier
// texture.
void Texture::RegisterTextureID(TextureID id, Texture* texture)
{
    if (s_TextureIDMap != nullptr && id.IsValid())
        (*s_TextureIDMap)[id.m_ID] = texture;
}

void Texture::UnregisterTextureID(TextureID id)
{
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->erase(id.m_ID);
}

// Disable gives the range 1 to 1, enable gives 1 to the configured maximum, and force-enable
// raises the low end to the configured minimum. With the initial limits these are 1-1, 1-16 and
// 9-16. Every texture then reapplies its settings, as the range is read only at that point.
void Texture::SetAnisoLimit(int32_t mode, bool force)
{
    if (mode == s_AnisoMode && !force)
        return;
    s_AnisoMode = mode;
    int32_t low = 1;
    int32_t high = s_ConfiguredMaxAniso;
    if (mode == kAnisoDisable)
        high = 1;
    else if (mode == kAnisoForceEnable)
        low = s_ConfiguredMinAniso;
    s_UserMinAniso = low;
    s_UserMaxAniso = high;
    if (s_UserMinAniso < 1)
        LogReport(kLogModeError, "gUserMinAniso < 1");
    if (s_UserMaxAniso > 16)
        LogReport(kLogModeError, "gUserMaxAniso > 16");
    ForEachTexture([](Texture& texture, void*) { texture.ApplySettings(); }, nullptr);
}

// Only stores the limits. They take effect at the next SetAnisoLimit, which needs force set if the
// mode is unchanged.
void Texture::SetConfiguredAnisoLimits(int32_t minimum, int32_t maximum)
{
    s_ConfiguredMinAniso = minimum;
    s_ConfiguredMaxAniso = maximum;
}

int32_t Texture::GetAnisoLimitMode()
{
    return s_AnisoMode;
}

int32_t Texture::GetUserMinAniso()
{
    return s_UserMinAniso;
}

int32_t Texture::GetUserMaxAniso()
{
    return s_UserMaxAniso;
}

void Texture::SetMasterTextureLimit(int32_t limit, bool reloadTextures)
{
    // An unchanged limit returns here, before the reload flag is looked at.
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    ForEachTexture(
        [](Texture& texture, void*)
        {
            // Textures that cannot restore their data are passed over, since unloading them would
            // lose pixels that nothing could bring back.
            if (!texture.CanRestoreData())
                return;
            texture.UnloadFromGPU(false);
            texture.ReloadToGPU();
        },
        nullptr);
    RunReloadHooks(true, true);
}

int32_t Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll)
{
    // Carries the flags through the visitor's data pointer. It may live on the stack because
    // ForEachTexture finishes its visits before returning.
    struct Request
    {
        bool unload, load, forceUnloadAll;
    } request{unload, load, forceUnloadAll};
    ForEachTexture(
        [](Texture& texture, void* data)
        {
            const Request& r = *static_cast<const Request*>(data);
            // Each texture is unloaded and loaded again before the next one is visited, and the
            // hooks run once after all of them.
            if (r.unload)
                texture.UnloadFromGPU(r.forceUnloadAll);
            if (r.load)
                texture.ReloadToGPU();
        },
        &request);
    RunReloadHooks(unload, load);
}

// Reverses byte order in place: per 2-byte unit for the 16-bit formats, per 4-byte float for
// ARGBFloat. Other formats are left untouched.
void SwapTextureImageBytes(uint8_t* data, size_t size, int32_t format)
{
    if (data == nullptr)
        return;
    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
    {
        // Testing i + 1 < size rather than subtracting from the unsigned size keeps a size of 0
        // from wrapping around. An incomplete unit at the end stays as it is: with 5 bytes, two
        // pairs are swapped and the fifth is kept.
        for (size_t i = 0; i + 1 < size; i += 2)
            std::swap(data[i], data[i + 1]);
    }
    else if (format == kTexFormatARGBFloat)
    {
        for (size_t i = 0; i + 3 < size; i += 4)
        {
            // Swapping the outer and then the inner pair turns bytes 1 2 3 4 into 4 3 2 1.
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }
}
