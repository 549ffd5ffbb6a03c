/*
 * Turns tag strings into small integers through one process-wide map, so that tags can be compared
 * as numbers. A lookup holds s_Lock for reading, and only a name not found there goes on to the
 * write lock and Insert. Making and freeing the map are serialised by s_StartMutex, which is taken
 * before s_Lock, never while holding it. The map is published through s_Registry only once the
 * engine's own tags are in it. Each thread can carry a chain of budgets that limits how many new
 * names it adds.
 */
#include "Runtime/Shaders/ShaderTagRegistry.h"

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"
#include "Runtime/Services/Threads/ReadWriteSpinLock.h"

#include <atomic>
#include <cstring>
#include <map>

namespace shadertag
{
ShaderTagID kLightMode = 0;
ShaderTagID kShadowCaster = 0;
ShaderTagID kShadowCollector = 0;
ShaderTagID kVertex = 0;
ShaderTagID kVertexLM = 0;
ShaderTagID kVertexLMRGBM = 0;
ShaderTagID kTrue = 0;
ShaderTagID kQueue = 0;
ShaderTagID kRequireOptions = 0;
ShaderTagID kForceNoShadowCasting = 0;
ShaderTagID kIgnoreProjector = 0;
ShaderTagID kShadowSupport = 0;
ShaderTagID kPassFlags = 0;
ShaderTagID kRenderType = 0;
ShaderTagID kDisableBatching = 0;
ShaderTagID kLodFading = 0;
ShaderTagID kRenderPipeline = 0;
ShaderTagID kPassTypes[kPassTypeCount] = {};
} // namespace shadertag

namespace
{
// Inserted first and so takes identifier 0, which leaves 1 and up for real tags.
const char kInvalidTag[] = "<invalid>";
const char kUnknownTag[] = "<unknown tag>";

int FoldCase(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// ASCII letters compare as their lower-case forms, every other byte as it is.
struct FoldedLess
{
    // Stops at the first difference or at a shared terminator. A terminator is 0 and sorts before
    // any other byte, so "Vertex" comes before "VERTEXLM", while "Vertex" and "VERTEX" are equal
    // keys.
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

// The keys are heap copies owned by the registry. The map does not free them itself;
// CleanupShaderTags does.
struct TagRegistry
{
    std::map<const char*, ShaderTagID, FoldedLess, stl_allocator<std::pair<const char* const, ShaderTagID>, kMemShader>>
        ids;
};

// Constant initialisation makes these three usable from the static initialisers of other units,
// whatever order those run in.
constinit ReadWriteSpinLock s_Lock;
constinit std::atomic<TagRegistry*> s_Registry{nullptr};
constinit Mutex s_StartMutex;

// The innermost budget of this thread, or none.
thread_local ShaderTagBudget* t_Budget = nullptr;

// Under the write lock: the identifier is the number of entries.
ShaderTagID Insert(TagRegistry& registry, const char* name, bool* inserted = nullptr)
{
    auto found = registry.ids.find(name);
    if (found != registry.ids.end())
        return found->second;
    if (inserted != nullptr)
        *inserted = true;
    // The map stores only the pointer, so the name is copied with its terminator and no longer
    // depends on the caller's buffer.
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(CORVA_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, name, length + 1);
    // Taken before the entry is added: with 27 entries, 0 to 26, the next name gets 27. Entries
    // are not removed one by one, so an identifier is not handed out twice.
    const ShaderTagID id = ShaderTagID(registry.ids.size());
    registry.ids.emplace(copy, id);
    return id;
}

struct NamedTag
{
    const char* name;
    ShaderTagID* id;
};

// Registration order fixes the identifiers: keep it.
const NamedTag kNamedTags[] = {
    {"LIGHTMODE", &shadertag::kLightMode},
    {"SHADOWCASTER", &shadertag::kShadowCaster},
    {"SHADOWCOLLECTOR", &shadertag::kShadowCollector},
    {"Vertex", &shadertag::kVertex},
    {"VertexLM", &shadertag::kVertexLM},
    {"VertexLMRGBM", &shadertag::kVertexLMRGBM},
    {"true", &shadertag::kTrue},
    {"QUEUE", &shadertag::kQueue},
    {"REQUIREOPTIONS", &shadertag::kRequireOptions},
    {"FORCENOSHADOWCASTING", &shadertag::kForceNoShadowCasting},
    {"IGNOREPROJECTOR", &shadertag::kIgnoreProjector},
    {"SHADOWSUPPORT", &shadertag::kShadowSupport},
    {"PASSFLAGS", &shadertag::kPassFlags},
    {"RenderType", &shadertag::kRenderType},
    {"DisableBatching", &shadertag::kDisableBatching},
    {"LodFading", &shadertag::kLodFading},
    {"RenderPipeline", &shadertag::kRenderPipeline},
};

// Indexed by ShaderPassType, so both must keep the same order. Names already among the named tags
// share their identifier: "VERTEX" finds "Vertex" and gets 4, whereas "ALWAYS" is new and gets 18.
const char* const kPassTypeNames[kPassTypeCount] = {
    "ALWAYS",       "VERTEX",       "VERTEXLM",        "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD",    "PREPASSBASE",
    "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED",     "META",        "MOTIONVECTORS", "NEVEREXECUTED",
};

// Read under the lock, so that a clean-up cannot free the registry under a
// reader; a registry not made yet is started.
template <class Scope> TagRegistry& LockRegistry(Scope& scope)
{
    // The lock is released before starting the registry, because a clean-up holds s_StartMutex
    // while it waits for s_Lock, and keeping the lock here would deadlock with it. The loop checks
    // again since a clean-up may come in between. The reference returned is valid only while the
    // scope holds the lock.
    for (;;)
    {
        scope.Lock();
        TagRegistry* registry = s_Registry.load(std::memory_order_acquire);
        if (registry != nullptr)
            return *registry;
        scope.Unlock();
        InitializeShaderTags();
    }
}

// Holds the registry's lock in one mode until it goes out of scope.
template <void (ReadWriteSpinLock::*LockMode)(), void (ReadWriteSpinLock::*UnlockMode)()> struct HeldScope
{
    // Lets the destructor release the lock only if it is held, as LockRegistry may lock and unlock
    // several times.
    bool held = false;
    void Lock() { (s_Lock.*LockMode)(), held = true; }
    void Unlock() { (s_Lock.*UnlockMode)(), held = false; }
    ~HeldScope()
    {
        if (held)
            Unlock();
    }
};
typedef HeldScope<&ReadWriteSpinLock::ReadLock, &ReadWriteSpinLock::ReadUnlock> ReadScope;
typedef HeldScope<&ReadWriteSpinLock::WriteLock, &ReadWriteSpinLock::WriteUnlock> WriteScope;

} // namespace

void InitializeShaderTags()
{
    // Threads that arrive together wait here; the first makes the registry and the others then
    // find it.
    ScopedLock start(s_StartMutex);
    if (s_Registry.load(std::memory_order_acquire) != nullptr)
        return;
    TagRegistry* registry = CORVA_NEW(TagRegistry, kMemShader)();
    Insert(*registry, kInvalidTag);
    for (const NamedTag& tag : kNamedTags)
        *tag.id = Insert(*registry, tag.name);
    for (int type = 0; type < kPassTypeCount; ++type)
        shadertag::kPassTypes[type] = Insert(*registry, kPassTypeNames[type]);
    // Stored last, with release order, so a thread that loads the pointer also sees the full map
    // and the identifiers assigned above.
    s_Registry.store(registry, std::memory_order_release);
}

void CleanupShaderTags()
{
    ScopedLock start(s_StartMutex);
    TagRegistry* registry;
    {
        // Waits for the current readers to leave and detaches the registry. Later readers find
        // null and block on s_StartMutex in InitializeShaderTags, so the rest can be freed without
        // s_Lock.
        WriteLockScope<ReadWriteSpinLock> scope(s_Lock);
        registry = s_Registry.exchange(nullptr, std::memory_order_acq_rel);
    }
    if (registry == nullptr)
        return;
    for (auto& entry : registry->ids)
        CORVA_FREE(kMemShader, const_cast<char*>(entry.first));
    CORVA_DELETE(registry, kMemShader);
    for (const NamedTag& tag : kNamedTags)
        *tag.id = 0;
    for (ShaderTagID& id : shadertag::kPassTypes)
        id = 0;
}

ShaderTagBudget::ShaderTagBudget(int32_t newNames) : m_Previous(t_Budget), m_Left(newNames)
{
    // Budgets form a stack through m_Previous, so they must end in reverse order and on the thread
    // that made them.
    t_Budget = this;
}

ShaderTagBudget::~ShaderTagBudget()
{
    t_Budget = m_Previous;
}

ShaderTagID RegisterShaderTag(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    {
        // This scope must end before the write lock is requested, or the thread would wait for its
        // own read lock.
        ReadScope scope;
        TagRegistry& registry = LockRegistry(scope);
        auto found = registry.ids.find(name);
        if (found != registry.ids.end())
            return found->second;
    }
    ShaderTagBudget* budget = t_Budget;
    // Reached only for names not found above. With a budget of 64 the 65th new name is refused; a
    // name of 256 characters passes, one of 257 does not.
    if (budget != nullptr && (budget->m_Left <= 0 || std::strlen(name) > kMaxShaderTagNameLength))
    {
        budget->m_Refused = true;
        return 0;
    }
    // Looked up again under the write lock: another thread may have added it.
    WriteScope scope;
    bool inserted = false;
    const ShaderTagID id = Insert(LockRegistry(scope), name, &inserted);
    // Charged only when this call added the entry, not when another thread did so first.
    if (budget != nullptr && inserted)
        --budget->m_Left;
    return id;
}

ShaderTagID RegisterShaderTag(const core::string& name)
{
    return RegisterShaderTag(name.c_str());
}

core::string GetShaderTagName(ShaderTagID id)
{
    if (id == 0)
        return core::string();
    ReadScope scope;
    const TagRegistry& registry = LockRegistry(scope);
    // The map is ordered by name, so finding an identifier walks all entries in the worst case.
    // The string is built before the scope releases the lock.
    for (const auto& entry : registry.ids)
        if (entry.second == id)
            return core::string(entry.first);
    return core::string(kUnknownTag);
}

int FindShaderPassType(ShaderTagID lightMode)
{
    // Before the registry starts all of kPassTypes is 0, so without this check 0 would match the
    // first pass type.
    if (lightMode == 0)
        return -1;
    for (int type = 0; type < kPassTypeCount; ++type)
        if (shadertag::kPassTypes[type] == lightMode)
            return type;
    return -1;
}
