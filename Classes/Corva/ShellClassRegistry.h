#pragma once

namespace shell
{
// One method of a class's selector table. The implementation is stored as
// a plain function pointer; signature tags its real type, so that a caller
// that expects another type finds nothing instead of calling it wrongly.
typedef void (*ShellImplementation)();
enum class ShellMethodKind
{
    kInstance,
    kClass,
};
struct ShellMethod
{
    const char* selector;
    ShellMethodKind kind;
    ShellImplementation implementation;
    const void* signature;
};

// A class the shell looks up by name at run time: its superclass, the
// protocols it conforms to (a null-terminated list of names), the table of
// class methods that its protocol or base class defines, and its selector
// table (ended by an entry with a null selector; null for none).
struct ShellClass
{
    const char* name;
    const ShellClass* superclass;
    const char* const* protocols;
    const void* methods;
    const ShellMethod* selectors = nullptr;
};

// Null when no class of that name is registered.
const ShellClass* ShellClassFromName(const char* name);
// Registers a class under its name, replacing one of the same name. The
// shell's own classes are registered on first use.
void RegisterShellClass(const ShellClass* shellClass);
void RemoveShellClass(const char* name);

bool ShellClassIsSubclassOf(const ShellClass* shellClass, const ShellClass* base);
bool ShellClassConformsTo(const ShellClass* shellClass, const char* protocolName);
// The method of that selector and kind in the class's table or, failing
// that, its superclasses' (the nearest first); null when none has it.
const ShellMethod* ShellClassFindMethod(const ShellClass* shellClass, const char* selector, ShellMethodKind kind);
bool ShellClassRespondsToSelector(const ShellClass* shellClass, const char* selector, ShellMethodKind kind);
} // namespace shell
