/*
 * Turns the text of a type name into a class of a loaded image. The text is cut at the first comma
 * into a type part and an assembly part, the type part is split at each plus sign, and the images
 * that the assembly part allows are searched until one has the class. The pieces are views into
 * the caller's text, so they are valid only as long as it is.
 */
#include "Platform/ManagedRuntime/ClassLibrary/TypeName.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Image.h"

#include <vector>

namespace Nakri
{
namespace
{
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool IsNamePart(std::string_view part)
{
    if (part.empty())
        return false;
    for (char c : part)
    {
        // Bytes from 0x80 up belong to UTF-8 sequences, and the cast is needed where char is
        // signed. Brackets, asterisks and inner spaces are refused, so array and pointer names do
        // not pass.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '_' || c == '`' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
        if (!letter)
            return false;
    }
    return part.front() != '.' && part.back() != '.' && part.find("..") == std::string_view::npos;
}

const ClassInfo* FindNested(const ClassInfo* outer, std::string_view name)
{
    for (const ClassInfo* nested : outer->GetNestedClasses())
        if (name == nested->GetName())
            return nested;
    return nullptr;
}

// The outer name and the nested names of "Namespace.Outer+Inner"; false
// for text that is no type name.
bool SplitTypeName(std::string_view typePart, std::vector<std::string_view>& parts)
{
    for (size_t start = 0;;)
    {
        const size_t plus = typePart.find('+', start);
        const std::string_view part = typePart.substr(start, plus == std::string_view::npos ? plus : plus - start);
        // Just the first part may hold a namespace. "N.Outer+Inner" gives "N.Outer" and "Inner";
        // "Outer+" fails on its empty last part.
        if (!IsNamePart(part) || (!parts.empty() && part.find('.') != std::string_view::npos))
            return false;
        parts.push_back(part);
        if (plus == std::string_view::npos)
            return true;
        start = plus + 1;
    }
}

const ClassInfo* FindInImage(const Image* image, const std::vector<std::string_view>& parts)
{
    const std::string_view top = parts[0];
    // The last dot ends the namespace: "A.B.C" is class "C" in "A.B". The strings are copies
    // because FindClass takes terminated text, which a view does not promise.
    const size_t dot = top.rfind('.');
    const std::string nameSpace(dot == std::string_view::npos ? std::string_view() : top.substr(0, dot));
    const std::string name(dot == std::string_view::npos ? top : top.substr(dot + 1));
    const ClassInfo* klass = image->FindClass(nameSpace.c_str(), name.c_str());
    for (size_t i = 1; klass != nullptr && i < parts.size(); ++i)
        klass = FindNested(klass, parts[i]);
    return klass;
}
} // namespace

const ClassInfo* TypeName::Find(std::string_view typeName)
{
    const size_t comma = typeName.find(',');
    const std::string_view typePart = Trim(typeName.substr(0, comma));
    std::string_view assembly;
    if (comma != std::string_view::npos)
    {
        assembly = typeName.substr(comma + 1);
        assembly = Trim(assembly.substr(0, assembly.find(',')));
        // A comma with nothing after it is refused, not read as a name without an assembly.
        if (assembly.empty())
            return nullptr;
    }
    std::vector<std::string_view> parts;
    if (!SplitTypeName(typePart, parts))
        return nullptr;
    for (const Image* image : GetLoadedImages())
    {
        // An image answers to its assembly's name or to its own, in exact case.
        if (!assembly.empty() && assembly != image->GetAssemblyName() && assembly != image->GetName())
            continue;
        if (const ClassInfo* klass = FindInImage(image, parts))
            return klass;
    }
    return nullptr;
}

std::string TypeName::CompleteAssemblyName(std::string_view typeName, std::string_view assemblyName)
{
    std::vector<std::string_view> parts;
    // The trimmed text is only tested; the caller's own text, blanks included, is what comes back.
    if (typeName.find(',') != std::string_view::npos || !SplitTypeName(Trim(typeName), parts))
        return std::string(typeName);
    std::string completed(typeName);
    completed += ", ";
    completed += assemblyName;
    return completed;
}
} // namespace Nakri
