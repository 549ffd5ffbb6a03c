#pragma once

#include <string>
#include <string_view>

namespace Nakri
{
class ClassInfo;

// Type names as reflection takes them: "Namespace.Name", nested classes as
// "Outer+Inner", optionally followed by ", Assembly" and further
// assembly-name parts (", Version=...") that are not looked at.
class TypeName
{
public:
    // The class, or null (never a raise) when no loaded image has it or the
    // text is no type name. Without an assembly the core library is
    // searched first, then the other images in load order.
    static const ClassInfo* Find(std::string_view typeName);

    // The name with ", " and the assembly name appended, unless it names an
    // assembly already; other texts come back unchanged.
    static std::string CompleteAssemblyName(std::string_view typeName, std::string_view assemblyName);
};
} // namespace Nakri
