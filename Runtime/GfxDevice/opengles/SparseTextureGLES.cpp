/*
 * Keeps a process-wide map from texture id to the size, tile size, format and sparse level count
 * it was created with, and uses it to turn tile coordinates into page commits and texel uploads.
 * Creation adds an entry only after GL storage has been allocated; tile uploads look the entry up
 * and do nothing when there is none. Forgetting an id or the runtime's cleanup removes entries.
 * The map has no lock, so the calls must stay on one thread.
 */
#include "Runtime/GfxDevice/opengles/SparseTextureGLES.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
std::map<int32_t, SparseTextureEntryGLES> s_Registry;

void ClearSparseRegistry(void*)
{
    s_Registry.clear();
}

// Only the clearing callback is given, since the map needs no setup of its own.
RegisterRuntimeInitializeAndCleanup s_SparseRegistryCleanup(nullptr, &ClearSparseRegistry);
} // namespace

std::map<int32_t, SparseTextureEntryGLES>& SparseTextureRegistryGLES()
{
    return s_Registry;
}

SparseTextureInfo CreateSparseTextureGLES(DeviceStateGLES& state, int32_t id, TextureRecordGLES& record, int width,
                                          int height, int format, int mipCount)
{
    // The old entry goes before any check, so when remaking a texture fails, later tile uploads
    // for the id are ignored instead of using the old tile size.
    s_Registry.erase(id);
    ApiLayerGLES& api = *state.api;
    if (!HasGLFormGLES(api, format))
        CORVA_REPORT_RETURN(SparseTextureInfo(), kLogModeError,
                            "OpenGL ES: graphics format %d has no OpenGL ES form; sparse texture %d not made", format,
                            id);
    // The level count may not exceed the full chain: 256x64 has nine levels (256 down to 1), so 9
    // passes and 10 is refused.
    if (width <= 0 || height <= 0 || mipCount < 1 || mipCount > MipLevelCount(width, height, 1))
        CORVA_REPORT_RETURN(SparseTextureInfo(), kLogModeError,
                            "OpenGL ES: sparse texture %d of %dx%d with %d levels cannot be made", id, width, height,
                            mipCount);
    record.format = format;
    record.width = width;
    record.height = height;
    record.depth = 1;
    record.mipCount = mipCount;
    // The allocation below takes a target and no name, so the texture has to be bound to that
    // target first.
    SetTextureAndSamplerGLES(state, record.name, GL_TEXTURE_2D, 0, -1);
    int tileWidth = 1, tileHeight = 1, sparseLevels = 0;
    if (!api.AllocateSparseTextureStorage(GL_TEXTURE_2D, format, mipCount, width, height, tileWidth, tileHeight,
                                          sparseLevels) ||
        tileWidth <= 0 || tileHeight <= 0)
        return SparseTextureInfo();
    // Reached only with a positive tile size, which the tile uploads rely on when they multiply
    // and compare.
    s_Registry[id] = SparseTextureEntryGLES{width, height, tileWidth, tileHeight, sparseLevels, format};
    SparseTextureInfo info;
    info.tileWidth = tileWidth;
    info.tileHeight = tileHeight;
    return info;
}

void UploadSparseTextureTileGLES(DeviceStateGLES& state, int32_t id, GLuint name, int tileX, int tileY, int mipLevel,
                                 const uint8_t* data, size_t dataSize)
{
    const auto found = s_Registry.find(id);
    if (found == s_Registry.end())
        return;
    const SparseTextureEntryGLES& entry = found->second;
    // A tile outside its level would give GL a negative region.
    const int levelWidth = mipLevel >= 0 && mipLevel < 31 ? std::max(entry.width >> mipLevel, 1) : 0;
    // Levels outside 0 to 30 get size 0, which keeps the shift defined and makes the range test
    // below reject every tile of such a level. Valid levels never shrink below 1.
    const int levelHeight = mipLevel >= 0 && mipLevel < 31 ? std::max(entry.height >> mipLevel, 1) : 0;
    // Multiplied in 64 bits because the tile index is unchecked at this point: 20,000,000 tiles of
    // 128 texels would overflow an int. Once the range test passes, both offsets are below the
    // level size and fit an int again.
    const int64_t x = int64_t(tileX) * entry.tileWidth;
    const int64_t y = int64_t(tileY) * entry.tileHeight;
    if (tileX < 0 || tileY < 0 || x >= levelWidth || y >= levelHeight)
        CORVA_REPORT_RETURN(, kLogModeError,
                            "OpenGL ES: tile (%d, %d) of level %d lies outside sparse texture %d (%dx%d); ignored",
                            tileX, tileY, mipLevel, id, levelWidth, levelHeight);
    const int width = std::min(entry.tileWidth, levelWidth);
    const int height = std::min(entry.tileHeight, levelHeight);
    // Counted in the entry's format, the one the storage was made with, so the caller's data must
    // already be in it.
    const uint64_t needed = ImageByteSize(width, height, GraphicsFormat(entry.format));
    if (data != nullptr && dataSize < needed)
        CORVA_REPORT_RETURN(, kLogModeError,
                            "OpenGL ES: tile (%d, %d) of level %d of sparse texture %d needs %llu bytes, %llu given; "
                            "ignored",
                            tileX, tileY, mipLevel, id, (unsigned long long)needed, (unsigned long long)dataSize);

    ApiLayerGLES& api = *state.api;
    SetTextureAndSamplerGLES(state, name, GL_TEXTURE_2D, 0, -1);
    // Levels from sparseLevels on have no pages of their own, so null data does nothing there. For
    // tiled levels the page is committed before the upload, because texels need memory behind
    // them; null data passes false and skips the upload.
    if (mipLevel < entry.sparseLevels)
        api.CommitTexturePage(GL_TEXTURE_2D, mipLevel, int(x), int(y), 0, entry.tileWidth, entry.tileHeight, 1,
                              data != nullptr);
    if (data != nullptr)
        api.UploadTextureSubImage(name, GL_TEXTURE_2D, entry.format, mipLevel, int(x), int(y), 0, width, height, 1,
                                  int(needed), data);
}

void ForgetSparseTextureGLES(int32_t id)
{
    // Removes the entry only; the GL texture is not touched, and an unknown id is harmless.
    s_Registry.erase(id);
}
