#pragma once

// The members of System.String, and the primitives' ToString, as managed
// methods. Comparisons and searches are ordinal: texts the engine builds
// and parses (stack traces, keys, paths) never depend on a culture.

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>
#include <string_view>

namespace Nakri
{
class StringMembers
{
public:
    using String = System::String;
    using Object = System::Object;

    // The units of a string; empty for null.
    static std::u16string_view View(const String* string)
    {
        return string != nullptr ? std::u16string_view(string->GetChars(), size_t(string->GetLength()))
                                 : std::u16string_view();
    }
    // A new string of the units; a failed allocation raises.
    static String* Make(std::u16string_view units);

    static int32_t get_Length(const String* self) { return self->GetLength(); }
    // Raises IndexOutOfRangeException outside [0, Length).
    static char16_t get_Chars(const String* self, int32_t index);

    // Ordinal equality; null equals only null.
    static bool Equals(const String* a, const String* b);
    static bool op_Inequality(const String* a, const String* b) { return !Equals(a, b); }
    // Object.GetHashCode of a string: the same as the dictionaries use.
    static int32_t GetHashCode(const String* self);
    static bool IsNullOrEmpty(const String* value) { return value == nullptr || value->GetLength() == 0; }

    // Null parts count as empty; objects give their text (StringFormatter).
    static String* Concat(const String* a, const String* b);
    static String* Concat(const String* a, const String* b, const String* c);
    static String* Concat(const String* a, const String* b, const String* c, const String* d);
    static String* ConcatObjects(Object* a, Object* b);
    static String* ConcatObjects(Object* a, Object* b, Object* c);
    // A null array raises ArgumentNullException.
    static String* ConcatArray(Array<String*>* values);
    static String* ConcatObjectArray(Array<Object*>* values);

    // Ranges outside the string raise ArgumentOutOfRangeException.
    static String* Substring(const String* self, int32_t startIndex);
    static String* Substring(const String* self, int32_t startIndex, int32_t length);
    static String* Remove(const String* self, int32_t startIndex);
    static String* Remove(const String* self, int32_t startIndex, int32_t count);
    // A null value raises ArgumentNullException.
    static String* Insert(const String* self, int32_t startIndex, const String* value);

    // -1 when absent. A null value raises ArgumentNullException; a start
    // outside [0, Length] raises ArgumentOutOfRangeException. The empty
    // text is found at the start.
    static int32_t IndexOf(const String* self, char16_t value);
    static int32_t IndexOf(const String* self, char16_t value, int32_t startIndex);
    static int32_t IndexOf(const String* self, const String* value);
    static int32_t IndexOf(const String* self, const String* value, int32_t startIndex);
    static int32_t LastIndexOf(const String* self, char16_t value);
    static int32_t LastIndexOf(const String* self, const String* value);
    static bool StartsWith(const String* self, const String* value);
    static bool EndsWith(const String* self, const String* value);
    static bool Contains(const String* self, const String* value);

    // A null or empty oldValue raises; a null newValue removes. The string
    // itself when nothing matches.
    static String* Replace(const String* self, const String* oldValue, const String* newValue);
    static String* Replace(const String* self, char16_t oldChar, char16_t newChar);

    // Null or no separators: white space separates. Empty parts are kept.
    static Array<String*>* Split(const String* self, Array<char16_t>* separators);
    // Upper case by the invariant culture's simple mappings (Latin, Greek
    // and Cyrillic letters); the string itself when nothing changes.
    static String* ToUpperInvariant(const String* self);
    // Null or no characters: white space is trimmed.
    static String* Trim(const String* self);
    static String* Trim(const String* self, Array<char16_t>* characters);
    static bool IsWhiteSpace(char16_t unit);

    // String.Format; a null args array raises ArgumentNullException.
    static String* Format(const String* format, Object* arg0);
    static String* Format(const String* format, Object* arg0, Object* arg1);
    static String* Format(const String* format, Object* arg0, Object* arg1, Object* arg2);
    static String* Format(const String* format, Array<Object*>* args);

    // A primitive's text under a numeric format (null: the default form).
    template <class T> static String* NumberToString(const T* self, const String* format);
    template <class T> static String* ValueToString(const T* self) { return NumberToString(self, nullptr); }
};

namespace Detail
{
void RegisterStringMembers(ClassBuilder<System::String>& builder);
// ToString() and ToString(string) of a primitive (bool and char: ToString()).
template <class T> void RegisterPrimitiveText(ClassBuilder<T>& builder);
} // namespace Detail
} // namespace Nakri
