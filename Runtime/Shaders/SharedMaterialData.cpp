#include "Runtime/Shaders/SharedMaterialData.h"

#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cstring>

SharedMaterialData::SharedMaterialData(MemLabel label)
    : ThreadSharedObject(label), properties(label), disabledPasses(label), tagOverrides(label)
{
}

SharedMaterialData::SharedMaterialData(const SharedMaterialData& source, void* sheetStorage)
    : ThreadSharedObject(source.GetMemoryLabel()), shader(source.shader), properties(source.GetMemoryLabel()),
      keywords(source.keywords), shadowCasterHash(source.shadowCasterHash), stateHash(source.stateHash),
      flags(uint8_t(source.flags & (kValid | kInstancing | kStale))), owner(source.owner),
      disabledPasses(source.disabledPasses.get_memory_label()), tagOverrides(source.GetMemoryLabel())
{
    if (sheetStorage != nullptr)
        properties.CopyFromInStorage(source.properties, sheetStorage);
    else
        properties.CopyFrom(source.properties);
    disabledPasses.assign(source.disabledPasses.begin(), source.disabledPasses.end());
    tagOverrides.assign(source.tagOverrides.begin(), source.tagOverrides.end());
}

SharedMaterialData::~SharedMaterialData() = default;

namespace
{
SharedMaterialData::TagOverride* FindTag(dynamic_array<SharedMaterialData::TagOverride>& tags, ShaderTagID tag)
{
    return std::lower_bound(tags.begin(), tags.end(), tag,
                            [](const SharedMaterialData::TagOverride& entry, ShaderTagID id)
                            { return entry.first < id; });
}
} // namespace

void SharedMaterialData::SetTagOverride(ShaderTagID tag, ShaderTagID value)
{
    TagOverride* found = FindTag(tagOverrides, tag);
    const bool present = found != tagOverrides.end() && found->first == tag;
    if (value <= 0)
    {
        if (present)
            tagOverrides.erase(found);
        return;
    }
    if (present)
        found->second = value;
    else
        tagOverrides.insert(found, TagOverride(tag, value));
}

ShaderTagID SharedMaterialData::GetTagOverride(ShaderTagID tag) const
{
    TagOverride* found = FindTag(const_cast<dynamic_array<TagOverride>&>(tagOverrides), tag);
    return found != tagOverrides.end() && found->first == tag ? found->second : 0;
}

int32_t SharedMaterialData::ApplyPass(const SharedMaterialData& data, ShaderPassContext& context, Shader* shader,
                                      Tintwork::Pass& pass, int /*passIndex*/, void* extra,
                                      Tintwork::SubProgram* output[kShaderStageCount])
{
    const ShaderKeywordSet saved = context.keywords;
    for (int i = 0; i < kMaxShaderKeywords / 64; ++i)
        context.keywords.words[i] |= data.keywords.words[i];
    Tintwork::SubProgram* local[kShaderStageCount] = {};
    const int32_t result = pass.ApplyPass(data.stateHash, &data.properties, context, shader, extra, local);
    if (output != nullptr)
        std::memcpy(output, local, sizeof(local));
    context.keywords = saved;
    return result;
}
