#include "Runtime/Shaders/ShaderTagRegistry.h"

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"
#include "Runtime/Services/Threads/ReadWriteSpinLock.h"

#include <atomic>
#include <cstring>
#include <map>

namespace
{
const char kInvalidTag[] = "<invalid>";
const char kUnknownTag[] = "<unknown tag>";

int FoldCase(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// ASCII letters compare as their lower-case forms, every other byte as it is.
struct FoldedLess
{
    bool operator()(const char* a, const char* b) const
    {
        for (;; ++a, ++b)
        {
            const int x = FoldCase(static_cast<unsigned char>(*a));
            const int y = FoldCase(static_cast<unsigned char>(*b));
            if (x != y || x == 0)
                return x < y;
        }
    }
};

struct TagRegistry
{
    ReadWriteSpinLock lock;
    std::map<const char*, ShaderTagID, FoldedLess, stl_allocator<std::pair<const char* const, ShaderTagID>, kMemShader>>
        ids;
};

constinit std::atomic<TagRegistry*> s_Registry{nullptr};
constinit Mutex s_RegistryMutex;

// Under the write lock: the identifier is the number of entries.
ShaderTagID Insert(TagRegistry& registry, const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(CORVA_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, name, length + 1);
    const ShaderTagID id = ShaderTagID(registry.ids.size());
    registry.ids.emplace(copy, id);
    return id;
}

TagRegistry& GetRegistry()
{
    TagRegistry* registry = s_Registry.load(std::memory_order_acquire);
    if (registry != nullptr)
        return *registry;
    ScopedLock lock(s_RegistryMutex);
    registry = s_Registry.load(std::memory_order_relaxed);
    if (registry == nullptr)
    {
        registry = CORVA_NEW(TagRegistry, kMemShader)();
        Insert(*registry, kInvalidTag);
        s_Registry.store(registry, std::memory_order_release);
    }
    return *registry;
}
} // namespace

ShaderTagID ShaderTagRegistry::NameToID(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    TagRegistry& registry = GetRegistry();
    {
        ReadLockScope<ReadWriteSpinLock> scope(registry.lock);
        auto found = registry.ids.find(name);
        if (found != registry.ids.end())
            return found->second;
    }
    WriteLockScope<ReadWriteSpinLock> scope(registry.lock);
    auto found = registry.ids.find(name);
    if (found != registry.ids.end())
        return found->second;
    return Insert(registry, name);
}

core::string ShaderTagRegistry::IDToName(ShaderTagID id)
{
    if (id == 0)
        return core::string();
    TagRegistry& registry = GetRegistry();
    ReadLockScope<ReadWriteSpinLock> scope(registry.lock);
    for (const auto& entry : registry.ids)
        if (entry.second == id)
            return core::string(entry.first);
    return core::string(kUnknownTag);
}
