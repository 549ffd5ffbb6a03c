/*
 * Builds text in a managed array of UTF-16 units that may be longer than the text, with m_Length
 * counting the units in use. The string, character, object and number appends turn their argument
 * into a view and end in AppendUnits, which makes room through Reserve, copies the units in and
 * advances the count. Appends return the builder itself, so calls can be chained. Register exposes
 * the fields, constructors and members to managed code under their managed names.
 */
#include "Platform/ManagedRuntime/ClassLibrary/StringBuilder.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace System::Text
{
constinit Nakri::ClassInfo StringBuilder::s_Class{Nakri::DescribeClass<StringBuilder>("System.Text", "StringBuilder")};

namespace
{
// What one string may hold.
constexpr int64_t kMaxLength = INT32_MAX - 32;
} // namespace

StringBuilder* StringBuilder::New(int32_t capacity)
{
    if (capacity < 0)
        Nakri::RaiseArgumentOutOfRangeException("capacity", "Capacity must be positive.");
    auto* builder = static_cast<StringBuilder*>(s_Class.New());
    if (builder == nullptr)
        Nakri::Raise(nullptr);
    builder->ConstructWithCapacity(capacity);
    return builder;
}

void StringBuilder::ConstructWithCapacity(int32_t capacity)
{
    if (capacity < 0)
        Nakri::RaiseArgumentOutOfRangeException("capacity", "Capacity must be positive.");
    m_Chars = Nakri::NewArrayOrRaise<char16_t>(capacity);
    m_Length = 0;
}

// Makes the array hold at least needed units and leaves the text and m_Length as they were.
// Callers must reserve before they write, and must fetch the data pointer again afterwards,
// because growth replaces the array.
void StringBuilder::Reserve(int64_t needed)
{
    if (needed > kMaxLength)
        Nakri::RaiseArgumentOutOfRangeException("requiredLength");
    if (needed <= get_Capacity())
        return;
    // Doubling keeps repeated small appends cheap, while a large request gets just what it needs:
    // from 16, a need of 17 gives 32 and a need of 100 gives 100. The product is taken in 64 bits,
    // so it cannot overflow before the cap applies.
    const int64_t capacity = std::min(kMaxLength, std::max<int64_t>(needed, int64_t(get_Capacity()) * 2));
    Nakri::Array<char16_t>* chars = Nakri::NewArrayOrRaise<char16_t>(int32_t(capacity));
    if (m_Length > 0)
        std::memcpy(chars->GetData(), m_Chars->GetData(), sizeof(char16_t) * size_t(m_Length));
    m_Chars = chars;
}

void StringBuilder::set_Length(int32_t length)
{
    if (length < 0)
        Nakri::RaiseArgumentOutOfRangeException("value", "Length cannot be less than zero.");
    Reserve(length);
    // The padding must be written, not assumed: shortening only lowers m_Length, so units of the
    // old text may still lie beyond it.
    if (length > m_Length)
        std::memset(m_Chars->GetData() + m_Length, 0, sizeof(char16_t) * size_t(length - m_Length));
    m_Length = length;
}

StringBuilder* StringBuilder::AppendUnits(std::u16string_view units)
{
    if (units.empty())
        return this;
    // The sum is formed in 64 bits, so an oversized total reaches Reserve's limit check instead of
    // wrapping. Once Reserve returns, the new length is known to fit int32_t.
    Reserve(int64_t(m_Length) + int64_t(units.size()));
    std::memcpy(m_Chars->GetData() + m_Length, units.data(), sizeof(char16_t) * units.size());
    m_Length += int32_t(units.size());
    return this;
}

StringBuilder* StringBuilder::Append(const String* value)
{
    return AppendUnits(Nakri::StringMembers::View(value));
}

StringBuilder* StringBuilder::AppendChar(char16_t value)
{
    return AppendUnits(std::u16string_view(&value, 1));
}

StringBuilder* StringBuilder::AppendObject(Object* value)
{
    return AppendUnits(Nakri::StringFormatter::ToString(value));
}

StringBuilder* StringBuilder::AppendInt32(int32_t value)
{
    const std::string text = Nakri::StringFormatter::FormatInteger(value, {});
    // Number texts are plain ASCII, so copying char by char into 16-bit units is a full
    // conversion.
    return AppendUnits(std::u16string(text.begin(), text.end()));
}

StringBuilder* StringBuilder::AppendSingle(float value)
{
    const std::string text = Nakri::StringFormatter::FormatSingle(value, {});
    return AppendUnits(std::u16string(text.begin(), text.end()));
}

std::u16string_view StringBuilder::View() const
{
    // The view points into the current array, so it describes the text only until the next change
    // to the builder.
    return m_Length > 0 ? std::u16string_view(m_Chars->GetData(), size_t(m_Length)) : std::u16string_view();
}

String* StringBuilder::ToString() const
{
    return Nakri::StringMembers::Make(View());
}

void StringBuilder::Register(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    // Five C++ methods share the managed name Append and differ by parameter type. AppendUnits and
    // View take or return native views and stay unregistered.
    image.Class<StringBuilder>()
        .TypeAttributes(kTypePublic | kTypeSealed | kTypeSerializable)
        .Field("m_ChunkChars", &StringBuilder::m_Chars, kFieldPrivate)
        .Field("m_ChunkLength", &StringBuilder::m_Length, kFieldPrivate)
        .Constructor<&StringBuilder::Construct>()
        .Method<&StringBuilder::ConstructWithCapacity>(".ctor")
        .Method<&StringBuilder::get_Capacity>("get_Capacity")
        .Method<&StringBuilder::get_Length>("get_Length")
        .Method<&StringBuilder::set_Length>("set_Length")
        .Method<&StringBuilder::Append>("Append")
        .Method<&StringBuilder::AppendChar>("Append")
        .Method<&StringBuilder::AppendObject>("Append")
        .Method<&StringBuilder::AppendInt32>("Append")
        .Method<&StringBuilder::AppendSingle>("Append")
        .Method<&StringBuilder::ToString>("ToString", kMethodPublic | kMethodVirtual);
}
} // namespace System::Text
