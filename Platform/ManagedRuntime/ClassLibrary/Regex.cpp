/*
 * Compiles a managed pattern into a std::regex held behind an untyped pointer: New makes it,
 * IsMatch searches with it and Finalize deletes it. Pattern and text both pass through UTF-8, so
 * matching works on bytes, and a dot takes one byte of a multi-byte character.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Regex.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <regex>

namespace System::Text::RegularExpressions
{
constinit Nakri::ClassInfo Regex::s_Class{
    Nakri::DescribeClass<Regex>("System.Text.RegularExpressions", "Regex", Nakri::kClassNoFlags, &Regex::Finalize)};

Regex* Regex::New(const String* pattern)
{
    if (pattern == nullptr)
        Nakri::RaiseArgumentNullException("pattern");
    std::regex* compiled = nullptr;
    try
    {
        // Compiled before the managed object is made, so a refused pattern raises without leaving
        // a Regex that has no expression.
        compiled = new std::regex(pattern->ToUtf8(), std::regex::ECMAScript);
    }
    catch (const std::regex_error&)
    {
        Nakri::RaiseArgumentException("Invalid pattern.");
    }
    Regex* regex = static_cast<Regex*>(s_Class.New());
    regex->m_Compiled = compiled;
    return regex;
}

bool Regex::IsMatch(const String* input) const
{
    if (input == nullptr)
        Nakri::RaiseArgumentNullException("input");
    return std::regex_search(input->ToUtf8(), *static_cast<const std::regex*>(m_Compiled));
}

void Regex::Finalize(Object* object)
{
    Regex* self = static_cast<Regex*>(object);
    delete static_cast<std::regex*>(self->m_Compiled);
    // With the pointer null, a second run would delete null, which does nothing.
    self->m_Compiled = nullptr;
}
} // namespace System::Text::RegularExpressions
