/*
 * Converts text between managed UTF-16 strings and the engine's UTF-8 strings, using a stack
 * buffer for short texts and a temporary heap block for long ones.
 */
#include "Runtime/Mono/ScriptingStrings.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/UnicodeConversion.h"

namespace
{
// A unit gives at most three bytes, a surrogate pair four for its two units.
constexpr std::size_t kBytesPerUnit = 4;
} // namespace

core::string ScriptingStringToCoreString(const System::String* string)
{
    if (string == nullptr)
        return core::string(kMemString);
    const std::size_t units = std::size_t(string->GetLength());
    char stackBuffer[kStackConversionUnits * kBytesPerUnit];
    char* buffer = stackBuffer;
    // The buffer is sized for the worst case before converting: 499 units fit the 1996 bytes on
    // the stack, while 500 units take a heap block of 2000 bytes.
    if (units > kStackConversionUnits)
        buffer = static_cast<char*>(CORVA_MALLOC(kMemTempAlloc, units * kBytesPerUnit));
    const std::size_t bytes = Nakri::ConvertUtf16ToUtf8(string->GetChars(), units, buffer);
    // Copies the bytes actually written, with an explicit length, so that NUL characters inside
    // the text survive; the temporary block can be freed afterwards.
    core::string result(buffer, bytes, kMemString);
    if (buffer != stackBuffer)
        CORVA_FREE(kMemTempAlloc, buffer);
    return result;
}

core::string ScriptingStringRefToCoreString(System::String* const* reference)
{
    return ScriptingStringToCoreString(reference != nullptr ? *reference : nullptr);
}

System::String* CreateScriptingString(const char* utf8)
{
    return System::String::New(utf8);
}

System::String* CreateScriptingStringWithLength(const char* utf8, std::size_t byteCount)
{
    return System::String::New(utf8, byteCount);
}
