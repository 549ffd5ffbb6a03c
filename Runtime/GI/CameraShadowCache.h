#pragma once

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>
#include <map>

class RenderTexture;

// The pool of temporary render textures that shadow maps come from; the
// render-texture manager answers it.
class TemporaryTexturePool
{
public:
    virtual ~TemporaryTexturePool() = default;
    virtual void ReleaseTempBuffer(RenderTexture* texture) = 0;
};

// A light's shadow map as one camera rendered it this frame.
struct CachedShadowRecord
{
    RenderTexture* shadowMap;
    Matrix4x4f worldToShadow[4];
    Vector4f cascadeData;
    int32_t cascadeCount;
    Vector4f splitSpheres[4];
    int32_t flags;
    // Near of the first cascade to far of the last, growing on beyond the count.
    float splitDistances[5];
};

// One per camera: its lights' shadow maps by light instance ID.
class CameraShadowCache
{
public:
    explicit CameraShadowCache(TemporaryTexturePool& pool) : m_Pool(pool) {}
    ~CameraShadowCache() { Clear(); }
    CameraShadowCache(const CameraShadowCache&) = delete;
    CameraShadowCache& operator=(const CameraShadowCache&) = delete;

    // Null when the light has no record.
    const CachedShadowRecord* Find(int32_t lightID) const;
    // A light that already has a record keeps it; the new one is dropped.
    void Insert(int32_t lightID, const CachedShadowRecord& record);
    // Returns every shadow map to the pool and forgets the records.
    void Clear();
    size_t GetCount() const { return m_Records.size(); }

private:
    TemporaryTexturePool& m_Pool;
    std::map<int32_t, CachedShadowRecord, std::less<int32_t>,
             stl_allocator<std::pair<const int32_t, CachedShadowRecord>, kMemShadow, 16>>
        m_Records;
};
