#pragma once

#include <cstdint>

class GfxDevice;
struct AsyncUploadRequest;
struct TextureID;

// What the device and the player loop need of the texture module, which
// stands above the device: the module installs its functions at start-up. An
// entry left null means the module has nothing of that kind (no surface map,
// no textures to reload, no uploads queued).
struct TextureModuleHooks
{
    // Creates the map from render surfaces to render textures at device creation.
    void (*createRenderSurfaceMap)() = nullptr;
    // Releases the map from render surfaces to render textures at device shutdown.
    void (*releaseRenderSurfaceMap)() = nullptr;
    // Visits every loaded texture: unloads it from the device when the first
    // flag is set and uploads it again when the second is.
    void (*reloadAllTextures)(bool unload, bool upload, int32_t unloadValue) = nullptr;
    // Makes the back buffer the active target and re-creates every render texture.
    void (*recreateAllRenderTextures)() = nullptr;
    // RenderTexture::SetActive with no texture: the back buffer becomes the active target.
    void (*setBackBufferActive)() = nullptr;
    // The texture object's flag query by texture ID: a render texture answers
    // its first flag bit, every other texture and an unknown ID false.
    bool (*queryTextureFlag)(TextureID texture) = nullptr;
    // The asynchronous upload manager: a time slice for a device, the query
    // whether a request is done, and the step that moves its queue on.
    void (*asyncUploadTimeSlice)(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSize, uint32_t value) = nullptr;
    bool (*isAsyncUploadDone)(AsyncUploadRequest* request, uint64_t requestValue) = nullptr;
    void (*advanceAsyncUploads)() = nullptr;
};

TextureModuleHooks& GetTextureModuleHooks();
