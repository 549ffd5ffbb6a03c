/*
 * Maps class names to class descriptions at run time and answers questions about their
 * superclasses, protocols and selectors. The functions that take a name to look up, add or remove
 * first make sure the built-in lists are in the map, then hold the registry's mutex for their one
 * operation. The queries that take a class use no lock and follow its superclass pointers, so
 * these must form a chain that ends in null. The map frees none of the classes it points to, so a
 * registered class has to outlive its entry.
 */
#include "Classes/Corva/ShellClassRegistry.h"

#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>

namespace shell
{
// The classes the shell defines, null-terminated lists kept beside them.
const ShellClass* const* BuiltInShellClasses();
const ShellClass* const* AppControllerShellClasses();
const ShellClass* const* PlatformShellClasses();

namespace
{
struct Registry
{
    std::mutex mutex;
    std::map<std::string, const ShellClass*> classes;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

// Runs before every lookup and change, so a class registered by a caller replaces a built-in of
// the same name, and a removed built-in does not come back. It locks the registry's mutex itself;
// callers must therefore call it before they take that lock.
void EnsureBuiltIns()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       Registry& registry = GetRegistry();
                       std::lock_guard<std::mutex> lock(registry.mutex);
                       // emplace keeps an entry that is already there: for a name found in two
                       // lists, the earlier list wins.
                       for (const ShellClass* const* list :
                            {BuiltInShellClasses(), AppControllerShellClasses(), PlatformShellClasses()})
                           for (const ShellClass* const* builtIn = list; *builtIn != nullptr; ++builtIn)
                               registry.classes.emplace((*builtIn)->name, *builtIn);
                   });
}
} // namespace

const ShellClass* ShellClassFromName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    EnsureBuiltIns();
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.classes.find(name);
    return found != registry.classes.end() ? found->second : nullptr;
}

void RegisterShellClass(const ShellClass* shellClass)
{
    if (shellClass == nullptr || shellClass->name == nullptr)
        return;
    EnsureBuiltIns();
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.classes[shellClass->name] = shellClass;
}

void RemoveShellClass(const char* name)
{
    if (name == nullptr)
        return;
    EnsureBuiltIns();
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.classes.erase(name);
}

bool ShellClassIsSubclassOf(const ShellClass* shellClass, const ShellClass* base)
{
    // The walk starts at the class itself, so a class counts as its own subclass. A null class or
    // a null base gives false.
    for (const ShellClass* current = shellClass; current != nullptr; current = current->superclass)
        if (current == base)
            return true;
    return false;
}

bool ShellClassConformsTo(const ShellClass* shellClass, const char* protocolName)
{
    // A protocol listed by a superclass counts for its subclasses too. protocolName goes straight
    // to strcmp and must not be null.
    for (const ShellClass* current = shellClass; current != nullptr; current = current->superclass)
    {
        for (const char* const* protocol = current->protocols; protocol != nullptr && *protocol != nullptr; ++protocol)
            if (std::strcmp(*protocol, protocolName) == 0)
                return true;
    }
    return false;
}

const ShellMethod* ShellClassFindMethod(const ShellClass* shellClass, const char* selector, ShellMethodKind kind)
{
    if (selector == nullptr)
        return nullptr;
    for (const ShellClass* current = shellClass; current != nullptr; current = current->superclass)
        for (const ShellMethod* method = current->selectors; method != nullptr && method->selector != nullptr; ++method)
            if (method->kind == kind && std::strcmp(method->selector, selector) == 0)
                return method;
    return nullptr;
}

bool ShellClassRespondsToSelector(const ShellClass* shellClass, const char* selector, ShellMethodKind kind)
{
    return ShellClassFindMethod(shellClass, selector, kind) != nullptr;
}
} // namespace shell
