#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

class CustomRenderTexture;
class Material;
struct DeviceDepthState;

// The custom render textures of the process in six lists, and their frame
// step: once per frame (from the player loop) it refreshes what asked for
// it, builds each texture's zone arrays and second buffer, initialises and
// updates the textures that are due, each after the custom render textures
// it reads. Made by the graphics start-up, destroyed by its cleanup; main
// thread only.
class CustomRenderTextureManager
{
public:
    enum List
    {
        kAllList = 0,
        kPendingInitializeList,
        kPeriodicInitializeList,
        kPeriodicUpdateList,
        kPendingUpdateList,
        // Dependencies and material hashes to refresh.
        kPendingRefreshList,
        kListCount,
    };

    // Null outside the graphics start-up and cleanup.
    static CustomRenderTextureManager* GetInstance();
    static void Create();
    static void Destroy();
    // The device's recreated-resources callback of the instance.
    static void OnDeviceResetCallback();

    // The frame step; a second call in one frame does nothing unless forced.
    void Update(bool force);
    // Makes the blit material and the depth state, presizes every texture
    // material's arrays and queues the one-shot initialisations and updates.
    void OnDeviceReset();

    const dynamic_array<CustomRenderTexture*>& GetList(List list) const { return m_Lists[list]; }
    // Adds once; removing what is not listed does nothing.
    void AddToList(List list, CustomRenderTexture* texture);
    void RemoveFromList(List list, CustomRenderTexture* texture);
    void RemoveFromAllLists(CustomRenderTexture* texture);
    void SetPeriodicListChanged() { m_PeriodicListChanged = 1; }
    bool IsPeriodicListChanged() const { return m_PeriodicListChanged != 0; }
    // The listed texture of the instance ID; null when none is.
    CustomRenderTexture* FindTexture(int32_t instanceID) const;
    CustomRenderTexture* FindTextureWithTextureID(TextureID id) const;

    // Every texture after the custom render textures it reads, directly or
    // through others; those that read none first. Dependencies that form a
    // cycle keep their members in some order.
    void SortByDependencies(dynamic_array<CustomRenderTexture*>& textures) const;

    // The update arrays of a material at the batch length, zeros.
    void PresizeMaterialArrays(Material& material) const;

    Material* GetBlitMaterial() const;
    const DeviceDepthState* GetDepthState() const { return m_DepthState; }
    int32_t GetLastUpdateFrame() const { return m_LastUpdateFrame; }

    // Through Create and Destroy.
    CustomRenderTextureManager();
    ~CustomRenderTextureManager();
    CustomRenderTextureManager(const CustomRenderTextureManager&) = delete;
    CustomRenderTextureManager& operator=(const CustomRenderTextureManager&) = delete;

private:
    void CreateDeviceResources();
    void InitializeTextures(const dynamic_array<CustomRenderTexture*>& textures);
    void InitializeSlice(CustomRenderTexture& texture, int32_t slice);
    void UpdateTextures(dynamic_array<CustomRenderTexture*>& textures, bool sort);
    void UpdateSlice(CustomRenderTexture& texture, int32_t slice);

    dynamic_array<CustomRenderTexture*> m_Lists[kListCount];
    uint8_t m_Initialized = 0;
    uint8_t m_PeriodicListChanged = 0;
    // Held by instance ID: the shutdown may have destroyed it already.
    PPtr<Material> m_BlitMaterial;
    const DeviceDepthState* m_DepthState = nullptr;
    int32_t m_LastUpdateFrame = -1;

    FastPropertyName m_CentersName;
    FastPropertyName m_SizesAndRotationsName;
    FastPropertyName m_PrimitiveIDsName;
    FastPropertyName m_ParametersName;
    FastPropertyName m_InfoName;
    FastPropertyName m_SelfTexture2DName;
    FastPropertyName m_SelfTexture3DName;
    FastPropertyName m_SelfTextureCubeName;
    FastPropertyName m_ColorName;
    FastPropertyName m_MainTexName;
};
