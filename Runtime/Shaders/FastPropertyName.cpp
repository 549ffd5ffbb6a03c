#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"

#include <cstring>
#include <map>
#include <vector>

namespace
{
const char kNotInitialized[] = "<noninit>";

struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Names are copied once and live as long as the process: identifiers are
// handed out for good, and their texts are returned as plain pointers.
struct PropertyNameTable
{
    ReadWriteLock lock;
    std::map<const char*, int32_t, NameLess, stl_allocator<std::pair<const char* const, int32_t>, kMemShader>> ids;
    std::vector<const char*, stl_allocator<const char*, kMemShader>> names;
};

// Built on first use: static initialisers of other files register names
// before this file's own statics may have run.
PropertyNameTable& GetPropertyNameTable()
{
    static PropertyNameTable* table = CORVA_NEW(PropertyNameTable, kMemShader)();
    return *table;
}

const char* CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(CORVA_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, name, length + 1);
    return copy;
}
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr || std::strcmp(name, kNotInitialized) == 0)
        return;
    PropertyNameTable& table = GetPropertyNameTable();
    {
        ReadLockScope scope(table.lock);
        auto found = table.ids.find(name);
        if (found != table.ids.end())
        {
            index = found->second;
            return;
        }
    }
    WriteLockScope scope(table.lock);
    // Another thread may have added it between the two locks.
    auto found = table.ids.find(name);
    if (found != table.ids.end())
    {
        index = found->second;
        return;
    }
    const int32_t id = static_cast<int32_t>(table.names.size());
    const char* copy = CopyName(name);
    table.names.push_back(copy);
    table.ids.emplace(copy, id);
    index = id;
}

const char* FastPropertyName::GetName() const
{
    if (index < 0)
        return kNotInitialized;
    PropertyNameTable& table = GetPropertyNameTable();
    ReadLockScope scope(table.lock);
    if (static_cast<size_t>(index) >= table.names.size())
        return kNotInitialized;
    return table.names[static_cast<size_t>(index)];
}
