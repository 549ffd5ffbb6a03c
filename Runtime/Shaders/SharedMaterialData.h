#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <cstddef>
#include <cstdint>
#include <utility>

class Shader;
struct ShaderPassContext;
namespace Tintwork
{
class Pass;
class SubProgram;
} // namespace Tintwork

// The runtime form of a material: what drawing with it needs, in one counted
// record that render code may hold while the material changes. A record with
// one reference belongs to one material and is changed in place; any other is
// copied first. The last release frees it on whichever thread it happens
// (render jobs hold records), so the count is atomic: released with release
// order, destroyed after the acquire that pairs with it.
class SharedMaterialData : public ThreadSharedObject<SharedMaterialData>
{
public:
    static constexpr uint8_t kValid = 1u << 0;
    static constexpr uint8_t kInstancing = 1u << 1;
    static constexpr uint8_t kStale = 1u << 2;

    typedef std::pair<ShaderTagID, ShaderTagID> TagOverride;

    explicit SharedMaterialData(MemLabel label);
    // Count 1; everything else of the source, the owner included. With
    // storage (the sheet's GetCopyStorageSize() bytes that outlive the
    // record, such as the rest of its own allocation) the sheet's copy is
    // placed there.
    explicit SharedMaterialData(const SharedMaterialData& source, void* sheetStorage = nullptr);
    virtual ~SharedMaterialData();

    bool IsValid() const { return (flags & kValid) != 0; }
    bool IsStale() const { return (flags & kStale) != 0; }
    bool HasInstancing() const { return (flags & kInstancing) != 0; }
    void SetFlag(uint8_t flag, bool on) { flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag); }
    // Valid with a shader: ready to draw.
    bool IsReady() const { return IsValid() && shader != nullptr; }

    // Sorted by tag id, one per tag; a value id of 0 or less removes.
    void SetTagOverride(ShaderTagID tag, ShaderTagID value);
    ShaderTagID GetTagOverride(ShaderTagID tag) const;

    // A copy of the source (count 1) in one block with its sheet's arrays,
    // label "Material", 16-byte aligned.
    static SharedMaterialData* CreateCopy(const SharedMaterialData& source);
    // The last release's step: destroys the record and frees it, except that
    // a few released copies (one per slot, by block size) are kept whole for
    // the next copy of their size. The release that brought the count to 0
    // ordered every holder's reads before this, so a kept copy is written
    // again only once nobody can read it.
    static void DestroyReleased(SharedMaterialData* record);

    // Applies the pass with this record's keywords ORed into the context's
    // (restored afterwards, also on failure) and its state hash; the output
    // variants go to the caller when it gives room for them. Neither builds
    // nor rehashes: the caller holds an acquired record.
    static int32_t ApplyPass(const SharedMaterialData& data, ShaderPassContext& context, Shader* shader,
                             Tintwork::Pass& pass, int passIndex, void* extra,
                             Tintwork::SubProgram* output[kShaderStageCount]);

    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    uint32_t shadowCasterHash = 0;
    uint32_t stateHash = 0;
    uint8_t flags = 0;
    int32_t owner = 0;
    dynamic_array<ShaderTagID> disabledPasses;
    dynamic_array<TagOverride> tagOverrides;

private:
    // A kept copy made the copy of the source, its sheet in its own block.
    void CopyIntoKept(const SharedMaterialData& source);

    // The size of the block a CreateCopy record lives in; 0 for any other.
    size_t m_BlockBytes = 0;
};
