/*
 * Gives typed access to a JSON dictionary through a small handle that holds only a pointer to it.
 * Copies of a handle share one dictionary, so a change through one is seen through the others, and
 * the setters can be const. Getters fetch the stored object and convert it by its exact class:
 * numbers convert widely, booleans are only unboxed, and strings, lists and nested objects come
 * back empty when the kind differs. An empty handle is a valid value, but reading or writing
 * entries through it raises a null reference.
 */
#include "Game/Scripts/Data/JsonObject.h"

#include "Game/Scripts/Data/JsonNumbers.h"
#include "Game/Scripts/Data/JsonWriter.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cmath>
#include <limits>
#include <string_view>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<Game::JsonObject>::s_Class{
    Nakri::DescribeValueType<Game::JsonObject>("", "JsonObject")};

namespace Game
{
namespace
{
// Compares the exact class and dereferences value, so null must be ruled out first.
template <class T> bool Is(const System::Object* value)
{
    return value->GetClass() == &Nakri::ValueTypeClass<T>::s_Class;
}
template <class T> T ValueOf(System::Object* value)
{
    // The cast is unchecked; callers test with Is for the same T beforehand.
    return static_cast<Nakri::Box<T>*>(value)->GetValue();
}

std::u16string_view View(const System::String* s)
{
    // No characters are copied: the view is valid only as long as the string's storage is.
    return std::u16string_view(s->GetChars(), size_t(s->GetLength()));
}

int32_t CheckedInt32(int64_t value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        Nakri::RaiseOverflowException();
    return int32_t(value);
}

// To the nearest, halves to the even neighbour: -2147483648.5 rounds to the
// (even) low end, 2147483647.5 would round past the high one.
int32_t RoundedInt32(double value)
{
    // Written as a negated range so that NaN, for which both comparisons are false, raises as
    // well.
    if (!(value >= -2147483648.5 && value < 2147483647.5))
        Nakri::RaiseOverflowException();
    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    return int32_t(std::nearbyint(value));
}

// JsonNumbers::ParseInt64 accepts no white space, so integer texts are trimmed here first;
// ParseDouble trims its own input.
std::u16string_view TrimmedSpace(std::u16string_view text)
{
    const auto isSpace = [](char16_t c) { return c == u' ' || (c >= 0x0009 && c <= 0x000D); };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

[[noreturn]] void RaiseCannotConvert(System::Object* value, const Nakri::ClassInfo* to)
{
    Nakri::RaiseInvalidCastException(value->GetClass(), to);
}
} // namespace

// Null and values that are not dictionaries both become an empty handle instead of an error; the
// failure appears later, when Checked is reached through it.
JsonObject JsonObject::FromValue(System::Object* value)
{
    if (value != nullptr && value->GetClass() == JsonDictionary::StaticClass())
        return JsonObject(static_cast<JsonDictionary*>(value));
    return JsonObject();
}

// Entry access goes through this test, so an empty handle raises a managed exception, which
// GameData's guarded reads can turn into a default.
JsonDictionary& JsonObject::Checked() const
{
    if (dictionary == nullptr)
        Nakri::RaiseNullReferenceException();
    return *dictionary;
}

// Converts a stored value by its class, raising on overflow, bad text or a class that is no
// number, boolean, character or string. Fractions round instead of being cut off, so 2.7 gives 3.
int32_t JsonObject::ToInt32(System::Object* value)
{
    // A key that is present with a null value therefore reads as 0, even through the overload that
    // takes a default.
    if (value == nullptr)
        return 0;
    if (Is<int32_t>(value))
        return ValueOf<int32_t>(value);
    if (Is<int64_t>(value))
        return CheckedInt32(ValueOf<int64_t>(value));
    if (Is<double>(value))
        return RoundedInt32(ValueOf<double>(value));
    if (Is<float>(value))
        return RoundedInt32(ValueOf<float>(value));
    if (Is<bool>(value))
        return ValueOf<bool>(value) ? 1 : 0;
    if (Is<int8_t>(value))
        return ValueOf<int8_t>(value);
    if (Is<uint8_t>(value))
        return ValueOf<uint8_t>(value);
    if (Is<int16_t>(value))
        return ValueOf<int16_t>(value);
    if (Is<uint16_t>(value))
        return ValueOf<uint16_t>(value);
    if (Is<char16_t>(value))
        return ValueOf<char16_t>(value);
    // Each uint32_t fits int64_t, so widening first lets the signed range check judge it
    // correctly.
    if (Is<uint32_t>(value))
        return CheckedInt32(int64_t(ValueOf<uint32_t>(value)));
    if (Is<uint64_t>(value))
    {
        const uint64_t wide = ValueOf<uint64_t>(value);
        // Compared while still unsigned: cast to int64_t first, the largest value would become -1
        // and pass a signed range check.
        if (wide > uint64_t(INT32_MAX))
            Nakri::RaiseOverflowException();
        return int32_t(wide);
    }
    if (value->GetClass() == System::String::StaticClass())
    {
        // Text must be a whole number: " 42 " gives 42, while "4.5" raises a format exception.
        const std::u16string_view text = TrimmedSpace(View(static_cast<System::String*>(value)));
        const std::optional<int64_t> parsed = JsonNumbers::ParseInt64(text);
        if (!parsed.has_value())
        {
            // Digits that only overflowed are an overflow, not a bad format.
            std::u16string_view digits = text;
            if (!digits.empty() && (digits.front() == u'+' || digits.front() == u'-'))
                digits.remove_prefix(1);
            // ParseInt64 fails alike for bad characters and for too many digits. A 30-digit number
            // consists of digits only and ends here; an empty text or a lone sign goes on to the
            // format exception.
            if (!digits.empty() && digits.find_first_not_of(u"0123456789") == std::u16string_view::npos)
                Nakri::RaiseOverflowException();
            Nakri::RaiseFormatException("Input string was not in a correct format.");
        }
        // Text can fit 64 bits and still be too large here: "3000000000" parses and then raises an
        // overflow.
        return CheckedInt32(*parsed);
    }
    RaiseCannotConvert(value, &Nakri::ValueTypeClass<int32_t>::s_Class);
}

// Follows the same pattern as ToInt32, but integers convert to the nearest float and may lose low
// digits: 16777217 becomes 16777216.
float JsonObject::ToSingle(System::Object* value)
{
    if (value == nullptr)
        return 0.0f;
    if (Is<float>(value))
        return ValueOf<float>(value);
    if (Is<double>(value))
        return float(ValueOf<double>(value));
    if (Is<int64_t>(value))
        return float(ValueOf<int64_t>(value));
    if (Is<int32_t>(value))
        return float(ValueOf<int32_t>(value));
    if (Is<bool>(value))
        return ValueOf<bool>(value) ? 1.0f : 0.0f;
    if (Is<int8_t>(value))
        return float(ValueOf<int8_t>(value));
    if (Is<uint8_t>(value))
        return float(ValueOf<uint8_t>(value));
    if (Is<int16_t>(value))
        return float(ValueOf<int16_t>(value));
    if (Is<uint16_t>(value))
        return float(ValueOf<uint16_t>(value));
    if (Is<uint32_t>(value))
        return float(ValueOf<uint32_t>(value));
    if (Is<uint64_t>(value))
        return float(ValueOf<uint64_t>(value));
    if (value->GetClass() == System::String::StaticClass())
    {
        bool outOfRange = false;
        const std::optional<double> parsed =
            JsonNumbers::ParseDouble(View(static_cast<System::String*>(value)), &outOfRange);
        if (!parsed.has_value())
        {
            if (outOfRange)
                Nakri::RaiseOverflowException();
            Nakri::RaiseFormatException("Input string was not in a correct format.");
        }
        // The text was parsed as a double, so "1e39" gets this far although no float can hold it.
        // "1e400" is beyond double as well and was already caught through outOfRange.
        if (std::fabs(*parsed) > double(std::numeric_limits<float>::max()))
            Nakri::RaiseOverflowException();
        return float(*parsed);
    }
    RaiseCannotConvert(value, &Nakri::ValueTypeClass<float>::s_Class);
}

bool JsonObject::Contains(System::String* key) const
{
    return Checked().ContainsKey(key);
}

int32_t JsonObject::GetInt(System::String* key) const
{
    return ToInt32(Checked()[key]);
}

int32_t JsonObject::GetInt(System::String* key, int32_t defaultValue) const
{
    // The default stands in only for an absent key. A value that is present but cannot be
    // converted still raises, which GameData::ReadOrDefault relies on for its warning.
    return Contains(key) ? GetInt(key) : defaultValue;
}

void JsonObject::SetInt(System::String* key, int32_t value) const
{
    Checked().Set(key, Nakri::Box<int32_t>::New(value));
}

bool JsonObject::GetBool(System::String* key) const
{
    // Unboxing does not convert: a stored number 1 is not taken as true, although GetInt does read
    // a stored true as 1.
    return Nakri::Unbox<bool>(Checked()[key]);
}

bool JsonObject::GetBool(System::String* key, bool defaultValue) const
{
    return Contains(key) ? GetBool(key) : defaultValue;
}

void JsonObject::SetBool(System::String* key, bool value) const
{
    Checked().Set(key, Nakri::Box<bool>::New(value));
}

float JsonObject::GetFloat(System::String* key) const
{
    return ToSingle(Checked()[key]);
}

float JsonObject::GetFloat(System::String* key, float defaultValue) const
{
    return Contains(key) ? GetFloat(key) : defaultValue;
}

void JsonObject::SetFloat(System::String* key, float value) const
{
    Checked().Set(key, Nakri::Box<float>::New(value));
}

System::String* JsonObject::GetString(System::String* key) const
{
    System::Object* value = Checked()[key];
    // Other kinds are not turned into text; a stored number gives null. The overload with a
    // default returns that null too, since its key is present.
    return value != nullptr && value->GetClass() == System::String::StaticClass() ? static_cast<System::String*>(value)
                                                                                  : nullptr;
}

System::String* JsonObject::GetString(System::String* key, System::String* defaultValue) const
{
    return Contains(key) ? GetString(key) : defaultValue;
}

void JsonObject::SetString(System::String* key, System::String* value) const
{
    Checked().Set(key, value);
}

JsonObject JsonObject::GetObject(System::String* key) const
{
    return FromValue(Checked()[key]);
}

JsonObject JsonObject::GetObject(System::String* key, bool create) const
{
    // Contains has already checked the dictionary for null, so it can be used directly. A key that
    // holds something other than an object is not replaced, and the result is then an empty
    // handle.
    if (create && !Contains(key))
        dictionary->Set(key, JsonDictionary::New());
    return GetObject(key);
}

void JsonObject::SetObject(System::String* key, JsonObject value) const
{
    // Stores the dictionary itself, not a copy, so later changes through value show up here.
    // GameData's collected levels depend on this. An empty handle stores null under the key.
    Checked().Set(key, value.dictionary);
}

JsonList* JsonObject::GetList(System::String* key) const
{
    System::Object* value = Checked()[key];
    // Null stands for a stored null or another kind of value, so callers must test the result, as
    // GetObjectList does.
    return value != nullptr && value->GetClass() == JsonList::StaticClass() ? static_cast<JsonList*>(value) : nullptr;
}

System::Collections::Generic::List<JsonObject>* JsonObject::GetObjectList(System::String* key) const
{
    JsonList* list = GetList(key);
    if (list == nullptr)
        Nakri::RaiseNullReferenceException();
    auto* objects = System::Collections::Generic::List<JsonObject>::New(list->Count());
    // Elements that are not objects are added as empty handles instead of being skipped, so
    // positions match the source list. The list is new, but its handles refer to the stored
    // dictionaries.
    for (int32_t i = 0; i < list->Count(); ++i)
        objects->Add(FromValue((*list)[i]));
    return objects;
}

void JsonObject::SetList(System::String* key, JsonList* value) const
{
    Checked().Set(key, value);
}

bool JsonObject::Remove(System::String* key) const
{
    return Checked().Remove(key);
}

System::String* JsonObject::ToString() const
{
    // Does not go through Checked: an empty handle passes null to the writer.
    return JsonWriter::Serialize(dictionary);
}

JsonObject JsonObject::Parse(System::String* text)
{
    if (text == nullptr)
        return JsonObject();
    // A text whose root is not an object, such as a list, gives an empty handle, the same result
    // as null text.
    return FromValue(JsonReader::Parse(text));
}
} // namespace Game
