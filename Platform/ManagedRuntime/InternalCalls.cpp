/*
 * Keeps the native functions behind managed methods in one table keyed by name, which takes
 * entries until the runtime starts and is searched without a lock.
 */
#include "Platform/ManagedRuntime/InternalCalls.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Report.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Nakri
{
namespace
{
using InternalCallTable = std::map<std::string, InternalCallFunction, std::less<>>;

InternalCallTable& GetTable()
{
    static InternalCallTable table;
    return table;
}

// The table's transparent comparison lets a string_view be sought without building a string.
InternalCallFunction Find(const InternalCallTable& table, std::string_view name)
{
    const auto found = table.find(name);
    return found != table.end() ? found->second : nullptr;
}
} // namespace

bool AddInternalCall(const char* name, InternalCallFunction function)
{
    if (name == nullptr)
        NAKRI_ERROR_RETURN(false, "Cannot add an internal call without a name");
    if (GetRuntimeState() != RuntimeState::NotStarted)
        NAKRI_ERROR_RETURN(false, "Cannot add the internal call %s: the managed runtime has already started", name);
    GetTable()[name] = function;
    return true;
}

InternalCallFunction LookupInternalCall(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const InternalCallTable& table = GetTable();
    const std::string_view full(name);
    // An entry whose function is null counts as absent, and the shorter name is tried next.
    if (InternalCallFunction function = Find(table, full))
        return function;
    // "A::f(int)" falls back to an entry "A::f", which thus serves each overload that has no entry
    // of its own.
    const std::size_t parameters = full.find('(');
    return parameters != std::string_view::npos ? Find(table, full.substr(0, parameters)) : nullptr;
}
} // namespace Nakri
