/*
 * Implements the members of the managed string class as functions that take the string as their
 * first argument. They read it through UTF-16 views, assemble any new text in a native buffer, and
 * turn it into a managed string through Make, while several operations that would change nothing
 * return the string they were given. Searches and comparisons work on code units, without culture
 * rules. Formatting and object texts are handed to StringFormatter, and numbers are boxed first so
 * that they take the same path. The registration functions at the end bind all this to managed
 * names, for the string class and for the primitives' ToString.
 */
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassLibrary/ReceiverMethod.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <string>
#include <vector>

namespace Nakri
{
namespace
{
using System::Object;
using System::String;

using View16 = std::u16string_view;

[[noreturn]] void RaiseOutOfRange(const char* parameterName)
{
    RaiseArgumentOutOfRangeException(parameterName);
}

void CheckNotNull(const String* value, const char* parameterName)
{
    if (value == nullptr)
        RaiseArgumentNullException(parameterName);
}

// Gathers all parts in one native buffer, so a concatenation of any size creates a single managed
// string.
String* Join(std::initializer_list<View16> parts)
{
    std::u16string joined;
    for (View16 part : parts)
        joined.append(part);
    return StringMembers::Make(joined);
}

std::u16string TextOf(const Object* value)
{
    return StringFormatter::ToString(value);
}

// The units to trim or split at: white space when none are given.
template <class Test> auto MatcherOf(Array<char16_t>* characters, Test&& whiteSpace)
{
    // An empty array is treated like a missing one. The matcher keeps a pointer to the array's
    // units, not a copy, so it may be used only while the array is alive.
    const int32_t count = System::Array::LengthOf(characters);
    const char16_t* units = count > 0 ? characters->GetData() : nullptr;
    return [=](char16_t unit)
    {
        if (count == 0)
            return whiteSpace(unit);
        for (int32_t i = 0; i < count; ++i)
        {
            if (units[i] == unit)
                return true;
        }
        return false;
    };
}
} // namespace

String* StringMembers::Make(std::u16string_view units)
{
    // The managed length is an int32_t; a larger size would be cut by the cast below, so it raises
    // instead.
    if (units.size() > size_t(INT32_MAX))
        RaiseOverflowException();
    // An empty view may have no data, which NewUtf16 takes for null.
    static constexpr char16_t kNoUnits[] = u"";
    String* string = String::NewUtf16(units.empty() ? kNoUnits : units.data(), int32_t(units.size()));
    if (string == nullptr)
        Raise(nullptr);
    return string;
}

char16_t StringMembers::get_Chars(const String* self, int32_t index)
{
    // One unsigned comparison covers both ends: an index of -1 becomes 4294967295, which is not
    // below any length.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(self->GetLength()))
        RaiseIndexOutOfRangeException();
    return self->GetChars()[index];
}

bool StringMembers::Equals(const String* a, const String* b)
{
    // Settles identical objects and the case of two nulls, so the next test only has to find a
    // single null.
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return View(a) == View(b);
}

int32_t StringMembers::GetHashCode(const String* self)
{
    return ObjectHashCode(self);
}

String* StringMembers::Concat(const String* a, const String* b)
{
    return Join({View(a), View(b)});
}

String* StringMembers::Concat(const String* a, const String* b, const String* c)
{
    return Join({View(a), View(b), View(c)});
}

String* StringMembers::Concat(const String* a, const String* b, const String* c, const String* d)
{
    return Join({View(a), View(b), View(c), View(d)});
}

String* StringMembers::ConcatObjects(Object* a, Object* b)
{
    // The views in the list refer to temporary texts. These live until the end of the full
    // expression, by which time Join has copied them.
    return Join({TextOf(a), TextOf(b)});
}

String* StringMembers::ConcatObjects(Object* a, Object* b, Object* c)
{
    return Join({TextOf(a), TextOf(b), TextOf(c)});
}

String* StringMembers::ConcatArray(Array<String*>* values)
{
    // Only the array itself must be non-null; null elements are passed on and left to TextOf.
    if (values == nullptr)
        RaiseArgumentNullException("values");
    std::u16string joined;
    for (int32_t i = 0; i < values->GetLength(); ++i)
        joined.append(View(values->GetData()[i]));
    return Make(joined);
}

String* StringMembers::ConcatObjectArray(Array<Object*>* values)
{
    if (values == nullptr)
        RaiseArgumentNullException("args");
    std::u16string joined;
    for (int32_t i = 0; i < values->GetLength(); ++i)
        joined.append(TextOf(values->GetData()[i]));
    return Make(joined);
}

String* StringMembers::Substring(const String* self, int32_t startIndex)
{
    // A start equal to the length is allowed and gives the empty string; this also keeps the
    // length computed below from being negative.
    if (startIndex < 0 || startIndex > self->GetLength())
        RaiseOutOfRange("startIndex");
    return Substring(self, startIndex, self->GetLength() - startIndex);
}

String* StringMembers::Substring(const String* self, int32_t startIndex, int32_t length)
{
    if (startIndex < 0 || startIndex > self->GetLength())
        RaiseOutOfRange("startIndex");
    // Subtracting from the known length avoids the overflow that startIndex + length could have.
    // With ten units and a start of 4, at most 6 can be taken.
    if (length < 0 || length > self->GetLength() - startIndex)
        RaiseOutOfRange("length");
    // After the checks above, the full length is possible only with a start of 0, so the result
    // would equal the string itself, which is returned without a copy.
    if (length == self->GetLength())
        return const_cast<String*>(self);
    return Make(View(self).substr(size_t(startIndex), size_t(length)));
}

String* StringMembers::Remove(const String* self, int32_t startIndex)
{
    // Stricter than the overload with a count: for "abc" a start of 3 raises here, while Remove(3,
    // 0) is accepted and gives "abc".
    if (startIndex < 0 || startIndex >= self->GetLength())
        RaiseOutOfRange("startIndex");
    return Make(View(self).substr(0, size_t(startIndex)));
}

String* StringMembers::Remove(const String* self, int32_t startIndex, int32_t count)
{
    if (startIndex < 0 || startIndex > self->GetLength())
        RaiseOutOfRange("startIndex");
    if (count < 0 || count > self->GetLength() - startIndex)
        RaiseOutOfRange("count");
    const View16 text = View(self);
    // The second part starts at most at the end of the text, which the count check ensures; substr
    // then yields an empty view.
    return Join({text.substr(0, size_t(startIndex)), text.substr(size_t(startIndex) + size_t(count))});
}

String* StringMembers::Insert(const String* self, int32_t startIndex, const String* value)
{
    CheckNotNull(value, "value");
    // A start equal to the length is valid and appends the value.
    if (startIndex < 0 || startIndex > self->GetLength())
        RaiseOutOfRange("startIndex");
    const View16 text = View(self);
    return Join({text.substr(0, size_t(startIndex)), View(value), text.substr(size_t(startIndex))});
}

int32_t StringMembers::IndexOf(const String* self, char16_t value)
{
    return IndexOf(self, value, 0);
}

int32_t StringMembers::IndexOf(const String* self, char16_t value, int32_t startIndex)
{
    // A start at the very end is accepted. A search for a character then gives -1.
    if (startIndex < 0 || startIndex > self->GetLength())
        RaiseOutOfRange("startIndex");
    const size_t found = View(self).find(value, size_t(startIndex));
    return found == View16::npos ? -1 : int32_t(found);
}

int32_t StringMembers::IndexOf(const String* self, const String* value)
{
    return IndexOf(self, value, 0);
}

int32_t StringMembers::IndexOf(const String* self, const String* value, int32_t startIndex)
{
    CheckNotNull(value, "value");
    if (startIndex < 0 || startIndex > self->GetLength())
        RaiseOutOfRange("startIndex");
    // An empty value is found at startIndex itself, even when that is the end of the text.
    const size_t found = View(self).find(View(value), size_t(startIndex));
    return found == View16::npos ? -1 : int32_t(found);
}

int32_t StringMembers::LastIndexOf(const String* self, char16_t value)
{
    const size_t found = View(self).rfind(value);
    return found == View16::npos ? -1 : int32_t(found);
}

int32_t StringMembers::LastIndexOf(const String* self, const String* value)
{
    CheckNotNull(value, "value");
    // The empty text is found at the last position, as the library does.
    if (value->GetLength() == 0)
        return self->GetLength() > 0 ? self->GetLength() - 1 : 0;
    const size_t found = View(self).rfind(View(value));
    return found == View16::npos ? -1 : int32_t(found);
}

bool StringMembers::StartsWith(const String* self, const String* value)
{
    CheckNotNull(value, "value");
    return View(self).starts_with(View(value));
}

bool StringMembers::EndsWith(const String* self, const String* value)
{
    CheckNotNull(value, "value");
    return View(self).ends_with(View(value));
}

bool StringMembers::Contains(const String* self, const String* value)
{
    CheckNotNull(value, "value");
    return View(self).find(View(value)) != View16::npos;
}

// Replaces from left to right without overlap, and does not search the inserted text again.
// Replacing "aa" with "b" in "aaa" gives "ba".
String* StringMembers::Replace(const String* self, const String* oldValue, const String* newValue)
{
    CheckNotNull(oldValue, "oldValue");
    // An empty search text would match at start without moving it on, and the loop below would not
    // end.
    if (oldValue->GetLength() == 0)
        Raise(System::ArgumentException::New("String cannot be of zero length.", "oldValue"));
    const View16 text = View(self);
    const View16 from = View(oldValue);
    const View16 to = View(newValue);
    size_t found = text.find(from);
    if (found == View16::npos)
        return const_cast<String*>(self);
    std::u16string replaced;
    size_t start = 0;
    for (; found != View16::npos; found = text.find(from, start))
    {
        replaced.append(text.substr(start, found - start));
        replaced.append(to);
        // Continues behind the match in the source text, so a new value that contains the old one
        // cannot cause endless replacement.
        start = found + from.size();
    }
    replaced.append(text.substr(start));
    return Make(replaced);
}

String* StringMembers::Replace(const String* self, char16_t oldChar, char16_t newChar)
{
    const View16 text = View(self);
    // Looking first avoids a new string when there is nothing to replace; the caller then gets the
    // same object back.
    if (text.find(oldChar) == View16::npos)
        return const_cast<String*>(self);
    std::u16string replaced(text);
    for (char16_t& unit : replaced)
    {
        if (unit == oldChar)
            unit = newChar;
    }
    return Make(replaced);
}

bool StringMembers::IsWhiteSpace(char16_t unit)
{
    if (unit == u' ' || (unit >= 0x09 && unit <= 0x0D) || unit == 0x85 || unit == 0xA0)
        return true;
    // Settles most text early, since no white space lies between 0xA0 and 0x1680. The range tested
    // afterwards ends at 0x200A, so the zero-width space 0x200B does not count.
    if (unit < 0x1680)
        return false;
    return unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F ||
           unit == 0x205F || unit == 0x3000;
}

// Yields one part more than there are separators found, and keeps empty parts: "a,,b" split at a
// comma gives "a", "" and "b", and an empty string gives one empty part.
Array<String*>* StringMembers::Split(const String* self, Array<char16_t>* separators)
{
    const auto isSeparator = MatcherOf(separators, &IsWhiteSpace);
    const View16 text = View(self);
    std::vector<View16> parts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (isSeparator(text[i]))
        {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // Adds what follows the last separator. If the text ends with one, start equals the size,
    // which substr accepts, and the part is empty.
    parts.push_back(text.substr(start));
    // The parts are collected as views first because the array needs its final length when it is
    // created.
    Array<String*>* result = NewArrayOrRaise<String*>(int32_t(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i)
        result->GetData()[i] = Make(parts[i]);
    return result;
}

namespace
{
// Maps one unit to one unit, so the length of a text never changes. Units outside the ranges
// listed come back as they are, among them 0xDF, whose capital form takes two letters.
char16_t UpperInvariant(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 0x20);
    // Leaves early for the remaining ASCII and the units up to 0xB4, so common text skips the
    // tests below.
    if (c < 0xB5)
        return c;
    if (c == 0xB5)
        return 0x39C;
    // The capitals lie 0x20 lower in this block. 0xF7 is the division sign, not a letter, and 0xFF
    // has its capital outside the block, so it is handled next.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    // Latin Extended-A pairs: even upper, odd lower, except where the
    // block shifts by one.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return char16_t(c & ~1u);
    // Here the capitals are odd, so an even unit steps down by one: 0x13A becomes 0x139, while
    // 0x139 stays.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1u) == 0 ? char16_t(c - 1) : c;
    if (c == 0x17F)
        return 0x53;
    // 0x3C2, the final sigma, is left out because subtracting 0x20 would give 0x3A2, which is not
    // a letter; it shares the capital 0x3A3 with the ordinary sigma.
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        return char16_t(c - 0x20);
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    // These letters have their capitals 0x50 lower, unlike the block before: 0x451 becomes 0x401,
    // while 0x430 becomes 0x410.
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    return c;
}
} // namespace

String* StringMembers::ToUpperInvariant(const String* self)
{
    const std::u16string_view units = View(self);
    std::u16string upper(units);
    for (char16_t& unit : upper)
        unit = UpperInvariant(unit);
    // Text that was already in upper case returns the same object instead of an equal copy.
    if (upper == units)
        return const_cast<String*>(self);
    return Make(upper);
}

String* StringMembers::Trim(const String* self)
{
    return Trim(self, nullptr);
}

String* StringMembers::Trim(const String* self, Array<char16_t>* characters)
{
    const auto trimmed = MatcherOf(characters, &IsWhiteSpace);
    const View16 text = View(self);
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && trimmed(text[begin]))
        ++begin;
    // Stops at begin, so a text made up wholly of trimmed units ends as an empty range and is not
    // walked past its start.
    while (end > begin && trimmed(text[end - 1]))
        --end;
    if (begin == 0 && end == text.size())
        return const_cast<String*>(self);
    return Make(text.substr(begin, end - begin));
}

String* StringMembers::Format(const String* format, Object* arg0)
{
    // The formatter wants a pointer and a count, so the arguments are laid out in a local array,
    // which lasts for the whole call.
    Object* args[] = {arg0};
    return StringFormatter::Format(format, args, 1);
}

String* StringMembers::Format(const String* format, Object* arg0, Object* arg1)
{
    Object* args[] = {arg0, arg1};
    return StringFormatter::Format(format, args, 2);
}

String* StringMembers::Format(const String* format, Object* arg0, Object* arg1, Object* arg2)
{
    Object* args[] = {arg0, arg1, arg2};
    return StringFormatter::Format(format, args, 3);
}

String* StringMembers::Format(const String* format, Array<Object*>* args)
{
    // Checked ahead of args, so when both are null the exception names the format.
    if (format == nullptr)
        RaiseArgumentNullException("format");
    if (args == nullptr)
        RaiseArgumentNullException("args");
    return StringFormatter::Format(format, args->GetData(), args->GetLength());
}

template <class T> String* StringMembers::NumberToString(const T* self, const String* format)
{
    // The formatter's text forms work on boxes: one rule for boxed
    // arguments of String.Format and for the values' own ToString.
    Box<T>* box = Box<T>::New(*self);
    if (box == nullptr)
        Raise(nullptr);
    return Make(StringFormatter::ToString(box, View(format)));
}

// The template's body is in this source file, so the types other files may use it with have to be
// instantiated here.
template String* StringMembers::NumberToString<bool>(const bool*, const String*);
template String* StringMembers::NumberToString<char16_t>(const char16_t*, const String*);
template String* StringMembers::NumberToString<int8_t>(const int8_t*, const String*);
template String* StringMembers::NumberToString<uint8_t>(const uint8_t*, const String*);
template String* StringMembers::NumberToString<int16_t>(const int16_t*, const String*);
template String* StringMembers::NumberToString<uint16_t>(const uint16_t*, const String*);
template String* StringMembers::NumberToString<int32_t>(const int32_t*, const String*);
template String* StringMembers::NumberToString<uint32_t>(const uint32_t*, const String*);
template String* StringMembers::NumberToString<int64_t>(const int64_t*, const String*);
template String* StringMembers::NumberToString<uint64_t>(const uint64_t*, const String*);
template String* StringMembers::NumberToString<float>(const float*, const String*);
template String* StringMembers::NumberToString<double>(const double*, const String*);

namespace Detail
{
// Overloads share one managed name and are told apart by signature; the casts choose which C++
// overload is bound. Equals goes in both as a function of two strings and, through
// AddReceiverMethod, with its first parameter as the receiver.
void RegisterStringMembers(ClassBuilder<System::String>& builder)
{
    using S = StringMembers;
    using System::String;
    builder.Method<&S::Equals>("Equals")
        .Method<&S::Equals>("op_Equality")
        .Method<&S::op_Inequality>("op_Inequality")
        .Method<&S::IsNullOrEmpty>("IsNullOrEmpty")
        .Method<static_cast<String* (*)(const String*, const String*)>(&S::Concat)>("Concat")
        .Method<static_cast<String* (*)(const String*, const String*, const String*)>(&S::Concat)>("Concat")
        .Method<static_cast<String* (*)(const String*, const String*, const String*, const String*)>(&S::Concat)>(
            "Concat")
        .Method<static_cast<String* (*)(Object*, Object*)>(&S::ConcatObjects)>("Concat")
        .Method<static_cast<String* (*)(Object*, Object*, Object*)>(&S::ConcatObjects)>("Concat")
        .Method<&S::ConcatArray>("Concat")
        .Method<&S::ConcatObjectArray>("Concat")
        .Method<static_cast<String* (*)(const String*, Object*)>(&S::Format)>("Format")
        .Method<static_cast<String* (*)(const String*, Object*, Object*)>(&S::Format)>("Format")
        .Method<static_cast<String* (*)(const String*, Object*, Object*, Object*)>(&S::Format)>("Format")
        .Method<static_cast<String* (*)(const String*, Array<Object*>*)>(&S::Format)>("Format");

    AddReceiverMethod<&S::get_Length>(builder, "get_Length");
    AddReceiverMethod<&S::get_Chars>(builder, "get_Chars");
    AddReceiverMethod<static_cast<bool (*)(const String*, const String*)>(&S::Equals)>(builder, "Equals");
    AddReceiverMethod<&S::GetHashCode>(builder, "GetHashCode");
    AddReceiverMethod<static_cast<String* (*)(const String*, int32_t)>(&S::Substring)>(builder, "Substring");
    AddReceiverMethod<static_cast<String* (*)(const String*, int32_t, int32_t)>(&S::Substring)>(builder, "Substring");
    AddReceiverMethod<static_cast<int32_t (*)(const String*, char16_t)>(&S::IndexOf)>(builder, "IndexOf");
    AddReceiverMethod<static_cast<int32_t (*)(const String*, char16_t, int32_t)>(&S::IndexOf)>(builder, "IndexOf");
    AddReceiverMethod<static_cast<int32_t (*)(const String*, const String*)>(&S::IndexOf)>(builder, "IndexOf");
    AddReceiverMethod<static_cast<int32_t (*)(const String*, const String*, int32_t)>(&S::IndexOf)>(builder, "IndexOf");
    AddReceiverMethod<static_cast<int32_t (*)(const String*, char16_t)>(&S::LastIndexOf)>(builder, "LastIndexOf");
    AddReceiverMethod<static_cast<int32_t (*)(const String*, const String*)>(&S::LastIndexOf)>(builder, "LastIndexOf");
    AddReceiverMethod<&S::StartsWith>(builder, "StartsWith");
    AddReceiverMethod<&S::EndsWith>(builder, "EndsWith");
    AddReceiverMethod<&S::Contains>(builder, "Contains");
    AddReceiverMethod<static_cast<String* (*)(const String*, const String*, const String*)>(&S::Replace)>(builder,
                                                                                                          "Replace");
    AddReceiverMethod<static_cast<String* (*)(const String*, char16_t, char16_t)>(&S::Replace)>(builder, "Replace");
    AddReceiverMethod<static_cast<String* (*)(const String*, int32_t)>(&S::Remove)>(builder, "Remove");
    AddReceiverMethod<static_cast<String* (*)(const String*, int32_t, int32_t)>(&S::Remove)>(builder, "Remove");
    AddReceiverMethod<&S::Insert>(builder, "Insert");
    AddReceiverMethod<&S::Split>(builder, "Split");
    AddReceiverMethod<&S::ToUpperInvariant>(builder, "ToUpperInvariant");
    AddReceiverMethod<static_cast<String* (*)(const String*)>(&S::Trim)>(builder, "Trim");
    AddReceiverMethod<static_cast<String* (*)(const String*, Array<char16_t>*)>(&S::Trim)>(builder, "Trim");
}

template <class T> void RegisterPrimitiveText(ClassBuilder<T>& builder)
{
    AddReceiverMethod<&StringMembers::ValueToString<T>>(builder, "ToString");
    // Bool and char get no overload with a format, in line with StringFormatter::ToString, which
    // ignores the format for them.
    if constexpr (!std::is_same_v<T, bool> && !std::is_same_v<T, char16_t>)
        AddReceiverMethod<&StringMembers::NumberToString<T>>(builder, "ToString");
}

template void RegisterPrimitiveText<bool>(ClassBuilder<bool>&);
template void RegisterPrimitiveText<char16_t>(ClassBuilder<char16_t>&);
template void RegisterPrimitiveText<int8_t>(ClassBuilder<int8_t>&);
template void RegisterPrimitiveText<uint8_t>(ClassBuilder<uint8_t>&);
template void RegisterPrimitiveText<int16_t>(ClassBuilder<int16_t>&);
template void RegisterPrimitiveText<uint16_t>(ClassBuilder<uint16_t>&);
template void RegisterPrimitiveText<int32_t>(ClassBuilder<int32_t>&);
template void RegisterPrimitiveText<uint32_t>(ClassBuilder<uint32_t>&);
template void RegisterPrimitiveText<int64_t>(ClassBuilder<int64_t>&);
template void RegisterPrimitiveText<uint64_t>(ClassBuilder<uint64_t>&);
template void RegisterPrimitiveText<float>(ClassBuilder<float>&);
template void RegisterPrimitiveText<double>(ClassBuilder<double>&);
} // namespace Detail
} // namespace Nakri
