#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"
#include "Runtime/Services/Threads/ReadWriteSpinLock.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace
{
const char kNotInitialized[] = "<noninit>";

// Names of the built-in parameters carry their table in the top two bits and
// their index in the table below them.
constexpr uint32_t kBuiltinVectorTag = 0x40000000u;
constexpr uint32_t kBuiltinMatrixTag = 0x80000000u;
constexpr uint32_t kBuiltinTextureTag = 0xC0000000u;
constexpr uint32_t kBuiltinIndexMask = 0x3FFFFFFFu;
constexpr uint32_t kNameHashMask = 0x0FFFFFFFu;

bool FindBuiltinName(const char* name, int32_t& id)
{
    int index = -1;
    if (FindVectorParam(name, index))
        id = int32_t(kBuiltinVectorTag | uint32_t(index));
    else if (FindMatrixParam(name, index))
        id = int32_t(kBuiltinMatrixTag | uint32_t(index));
    else if (FindTextureParam(name, index))
        id = int32_t(kBuiltinTextureTag | uint32_t(index));
    else
        return false;
    return true;
}

struct PropertyNameHash
{
    size_t operator()(const char* name) const { return std::hash<std::string_view>()(std::string_view(name)); }
};
struct PropertyNameEqual
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};

// Every name ever registered (built-in ones too, so that the fast path is one
// lookup) and, by identifier, the run-time ones. The texts are the registry's
// copies and live until shutdown.
struct PropertyNameTable
{
    std::unordered_map<const char*, int32_t, PropertyNameHash, PropertyNameEqual,
                       stl_allocator<std::pair<const char* const, int32_t>, kMemShader>>
        ids;
    dynamic_array<const char*> names{kMemShader};
    int32_t nextID = 0;
};

// Requests made before start-up, from static initialisers on the main thread.
// Grows as needed: any number of static initialisers may queue names.
struct PendingName
{
    FastPropertyName* property;
    const char* name;
};

constinit ReadWriteSpinLock s_Lock;
constinit std::atomic<PropertyNameTable*> s_Table{nullptr};
constinit dynamic_array<PendingName>* s_Pending = nullptr;

const char* CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(CORVA_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, name, length + 1);
    return copy;
}

void Queue(FastPropertyName& property, const char* name)
{
    if (s_Pending == nullptr)
        s_Pending = CORVA_NEW(dynamic_array<PendingName>, kMemShader)(kMemShader);
    s_Pending->push_back(PendingName{&property, name});
}

void Register(PropertyNameTable& table, FastPropertyName& property, const char* name)
{
    {
        ReadLockScope<ReadWriteSpinLock> scope(s_Lock);
        auto found = table.ids.find(name);
        if (found != table.ids.end())
        {
            property.index = found->second;
            return;
        }
    }
    // Built-in names (and their aliases) keep their table's identifier; the
    // tables are immutable while the registry runs and need no lock.
    int32_t builtin = -1;
    const bool isBuiltin = FindBuiltinName(name, builtin);
    const char* copy = CopyName(name);
    s_Lock.WriteLock();
    // Another thread may have added it between the two locks.
    auto found = table.ids.find(copy);
    if (found != table.ids.end())
    {
        property.index = found->second;
        s_Lock.WriteUnlock();
        CORVA_FREE(kMemShader, const_cast<char*>(copy));
        return;
    }
    int32_t id = builtin;
    if (!isBuiltin)
    {
        id = table.nextID++;
        table.names.push_back(copy);
    }
    table.ids.emplace(copy, id);
    property.index = id;
    s_Lock.WriteUnlock();
}

void InitializeCallback(void*)
{
    InitializeShaderPropertyNames();
}

void CleanupCallback(void*)
{
    CleanupShaderPropertyNames();
}

RegisterRuntimeInitializeAndCleanup s_PropertyNameRegistration(&InitializeCallback, &CleanupCallback, 0);
} // namespace

void FastPropertyName::Init(const char* name)
{
    PropertyNameTable* table = s_Table.load(std::memory_order_acquire);
    if (table == nullptr)
    {
        Queue(*this, name);
        return;
    }
    if (name == nullptr || std::strcmp(name, kNotInitialized) == 0)
    {
        index = -1;
        return;
    }
    Register(*table, *this, name);
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return kNotInitialized;
    const int builtinIndex = int(uint32_t(index) & kBuiltinIndexMask);
    switch (uint32_t(index) & ~kBuiltinIndexMask)
    {
    case kBuiltinVectorTag:
        return GetVectorParamName(builtinIndex);
    case kBuiltinMatrixTag:
        return GetMatrixParamName(builtinIndex);
    case kBuiltinTextureTag:
        return GetTextureParamName(builtinIndex);
    default:
        break;
    }
    PropertyNameTable* table = s_Table.load(std::memory_order_acquire);
    if (table == nullptr)
        return kNotInitialized;
    ReadLockScope<ReadWriteSpinLock> scope(s_Lock);
    if (static_cast<size_t>(index) >= table->names.size())
        return kNotInitialized;
    return table->names[static_cast<size_t>(index)];
}

int32_t GetShaderPropertyId(const char* name)
{
    // A queued request would write into this temporary after it is gone.
    if (!AreShaderPropertyNamesInitialized())
        return -1;
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

uint32_t GetShaderPropertyNameHash(const char* name)
{
    return ComputeCRC32(name, std::strlen(name)) & kNameHashMask;
}

void FindShaderPropertyByNameHash(FastPropertyName& property, uint32_t hash)
{
    property.index = -1;
    PropertyNameTable* table = s_Table.load(std::memory_order_acquire);
    if (table == nullptr)
        return;
    ReadLockScope<ReadWriteSpinLock> scope(s_Lock);
    // Of names sharing the hash, the greatest in text order answers.
    const char* chosen = nullptr;
    for (const auto& [name, id] : table->ids)
        if (GetShaderPropertyNameHash(name) == hash && (chosen == nullptr || std::strcmp(name, chosen) > 0))
        {
            chosen = name;
            property.index = id;
        }
}

void InitializeShaderPropertyNames()
{
    if (s_Table.load(std::memory_order_acquire) != nullptr)
        return;
    BuiltinShaderParamNames::Create();
    PropertyNameTable* table = CORVA_NEW(PropertyNameTable, kMemShader)();
    // "" is 0 before any other thread can see the registry.
    FastPropertyName empty;
    Register(*table, empty, "");
    s_Table.store(table, std::memory_order_release);
    if (dynamic_array<PendingName>* pending = s_Pending)
    {
        s_Pending = nullptr;
        for (const PendingName& entry : *pending)
            entry.property->Init(entry.name);
        CORVA_DELETE(pending, kMemShader);
    }
}

void CleanupShaderPropertyNames()
{
    PropertyNameTable* table = s_Table.exchange(nullptr, std::memory_order_acq_rel);
    if (table == nullptr)
        return;
    for (const auto& entry : table->ids)
        CORVA_FREE(kMemShader, const_cast<char*>(entry.first));
    CORVA_DELETE(table, kMemShader);
    BuiltinShaderParamNames::Destroy();
}

bool AreShaderPropertyNamesInitialized()
{
    return s_Table.load(std::memory_order_acquire) != nullptr;
}
