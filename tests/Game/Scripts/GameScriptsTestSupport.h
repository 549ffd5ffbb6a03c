#pragma once

// Helpers of the game scripts' tests: managed texts, a readable dump of a
// JSON value tree, the exception a call raised, and a private folder.

#include "Game/Scripts/Data/JsonReader.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace GameScriptsTests
{
inline System::String* S(const char* utf8)
{
    return System::String::New(utf8);
}
inline System::String* S16(std::u16string_view units)
{
    return System::String::NewUtf16(units.data(), int32_t(units.size()));
}
inline std::u16string Units(const System::String* s)
{
    return s != nullptr ? std::u16string(s->GetChars(), size_t(s->GetLength())) : std::u16string();
}
inline std::string Utf8(const System::String* s)
{
    return System::String::ToUtf8(s);
}

// null, true/false, i:5 (64-bit), n:5 (32-bit), d:1.5, f:1.5, "text", [a,b],
// {k:v}; any other class by its type name in angle brackets.
std::string Dump(System::Object* value);

// The class of what the call raised, or null.
template <class Body> const Nakri::ClassInfo* RaisedBy(Body&& body)
{
    System::Exception* exception = Nakri::RunGuarded(body);
    return exception != nullptr ? exception->GetClass() : nullptr;
}
std::string ClassName(const Nakri::ClassInfo* klass);

// A fresh folder under the program's private temporary folder.
std::filesystem::path NewTemporaryFolder();
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// Destroys the game objects that the cloud utility's Init made.
void DestroyCloudUtilityObjects();

// The folder the environment pointed the user folders at.
const std::filesystem::path& PrivateHome();
} // namespace GameScriptsTests
