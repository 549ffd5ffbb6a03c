#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"
#include "Runtime/Services/Threads/ReadWriteSpinLock.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace
{
// In this order they take indices 0 to 31.
const char* const kBuiltinKeywords[] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED",
    "DYNAMICLIGHTMAP_ON",
    "LIGHTMAP_SHADOW_MIXING",
    "SHADOWS_SHADOWMASK",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "CORVA_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
    "INSTANCING_ON",
    "PROCEDURAL_INSTANCING_ON",
    "CORVA_SINGLE_PASS_STEREO",
    "ETC1_EXTERNAL_ALPHA",
    "STEREO_INSTANCING_ON",
    "STEREO_MULTIVIEW_ON",
    "EDITOR_VISUALIZATION",
};
static_assert(sizeof(kBuiltinKeywords) / sizeof(kBuiltinKeywords[0]) == 32);

// Byte-wise order (strcmp compares as unsigned char).
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

struct KeywordRegistry
{
    ReadWriteSpinLock lock;
    std::map<const char*, int, NameLess, stl_allocator<std::pair<const char* const, int>, kMemShader>> indices;
    // Names refused once the registry was full. The registry no longer
    // changes then, so a name's message is always the same text: each is
    // logged once.
    std::set<core::string, std::less<core::string>, stl_allocator<core::string, kMemShader>> refused;
};

constinit std::atomic<KeywordRegistry*> s_Registry{nullptr};
constinit Mutex s_RegistryMutex;

char* CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(CORVA_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, name, length + 1);
    return copy;
}

// Under the write lock.
int Insert(KeywordRegistry& registry, const char* name)
{
    const int index = int(registry.indices.size());
    registry.indices.emplace(CopyName(name), index);
    return index;
}

KeywordRegistry& GetRegistry()
{
    KeywordRegistry* registry = s_Registry.load(std::memory_order_acquire);
    if (registry != nullptr)
        return *registry;
    ScopedLock lock(s_RegistryMutex);
    registry = s_Registry.load(std::memory_order_relaxed);
    if (registry == nullptr)
    {
        registry = CORVA_NEW(KeywordRegistry, kMemShader)();
        for (const char* name : kBuiltinKeywords)
            Insert(*registry, name);
        s_Registry.store(registry, std::memory_order_release);
    }
    return *registry;
}
} // namespace

int ShaderKeywordMap::Create(const char* name)
{
    if (name == nullptr)
        return -1;
    KeywordRegistry& registry = GetRegistry();
    {
        ReadLockScope<ReadWriteSpinLock> scope(registry.lock);
        auto found = registry.indices.find(name);
        if (found != registry.indices.end())
            return found->second;
    }
    core::string refusal(kMemShader);
    {
        WriteLockScope<ReadWriteSpinLock> scope(registry.lock);
        auto found = registry.indices.find(name);
        if (found != registry.indices.end())
            return found->second;
        if (registry.indices.size() < size_t(kMaxShaderKeywords))
            return Insert(registry, name);
        if (!registry.refused.insert(core::string(name, kMemShader)).second)
            return -1;
        char count[16];
        std::snprintf(count, sizeof(count), "%i", kMaxShaderKeywords);
        refusal.assign("Maximum number (");
        refusal.append(count);
        refusal.append(") of shader keywords exceeded, keyword ");
        refusal.append(name);
        refusal.append(" will be ignored.\nYou will have to delete some shaders or make them use less keywords.\n"
                       "Keywords used in project now:");
        for (const auto& entry : registry.indices)
        {
            refusal.push_back(' ');
            refusal.append(entry.first);
        }
    }
    // Outside the lock: a log handler may ask for keywords itself.
    LogReport(kLogModeError, refusal.c_str());
    return -1;
}

const char* ShaderKeywordMap::GetName(int index)
{
    KeywordRegistry& registry = GetRegistry();
    ReadLockScope<ReadWriteSpinLock> scope(registry.lock);
    for (const auto& entry : registry.indices)
        if (entry.second == index)
            return entry.first;
    return "";
}

void ShaderKeywordMap::RegisterBuiltinKeywords()
{
    for (const char* name : kBuiltinKeywords)
        Create(name);
}

void ShaderKeywordMap::Cleanup()
{
    ScopedLock lock(s_RegistryMutex);
    KeywordRegistry* registry = s_Registry.exchange(nullptr, std::memory_order_acq_rel);
    if (registry == nullptr)
        return;
    for (const auto& entry : registry->indices)
        CORVA_FREE(kMemShader, const_cast<char*>(entry.first));
    CORVA_DELETE(registry, kMemShader);
}
