#pragma once

namespace shell
{
// A class the shell looks up by name at run time: its superclass, the
// protocols it conforms to (a null-terminated list of names) and the table
// of class methods that its protocol or base class defines.
struct ShellClass
{
    const char* name;
    const ShellClass* superclass;
    const char* const* protocols;
    const void* methods;
};

// Null when no class of that name is registered.
const ShellClass* ShellClassFromName(const char* name);
// Registers a class under its name, replacing one of the same name. The
// shell's own classes are registered on first use.
void RegisterShellClass(const ShellClass* shellClass);
void RemoveShellClass(const char* name);

bool ShellClassIsSubclassOf(const ShellClass* shellClass, const ShellClass* base);
bool ShellClassConformsTo(const ShellClass* shellClass, const char* protocolName);
} // namespace shell
