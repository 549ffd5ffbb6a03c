#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"

#include <cstring>
#include <map>
#include <vector>

namespace
{
const char kNotInitialized[] = "<noninit>";

// Names of the built-in parameters carry their table in the top two bits and
// their index in the table below them.
constexpr uint32_t kBuiltinVectorTag = 0x40000000u;
constexpr uint32_t kBuiltinMatrixTag = 0x80000000u;
constexpr uint32_t kBuiltinTextureTag = 0xC0000000u;
constexpr uint32_t kBuiltinIndexMask = 0x3FFFFFFFu;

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
    // A built-in name (or alias) keeps the identifier of its table entry;
    // the map remembers it, the run-time list does not hold it.
    int32_t builtin = -1;
    const bool isBuiltin = FindBuiltinName(name, builtin);
    WriteLockScope scope(table.lock);
    // Another thread may have added it between the two locks.
    auto found = table.ids.find(name);
    if (found != table.ids.end())
    {
        index = found->second;
        return;
    }
    const char* copy = CopyName(name);
    int32_t id = builtin;
    if (!isBuiltin)
    {
        id = static_cast<int32_t>(table.names.size());
        table.names.push_back(copy);
    }
    table.ids.emplace(copy, id);
    index = id;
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
    PropertyNameTable& table = GetPropertyNameTable();
    ReadLockScope scope(table.lock);
    if (static_cast<size_t>(index) >= table.names.size())
        return kNotInitialized;
    return table.names[static_cast<size_t>(index)];
}
