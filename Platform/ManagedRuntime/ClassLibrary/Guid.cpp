#include "Platform/ManagedRuntime/ClassLibrary/Guid.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdio>
#include <cstring>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<System::Guid>::s_Class{
    Nakri::DescribeValueType<System::Guid>("System", "Guid", Nakri::kClassReferenceFree)};

namespace System
{
namespace
{
int HexDigit(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

bool IsSpace(char16_t unit)
{
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}
} // namespace

bool Guid::TryParse(std::u16string_view text, Guid& result)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    if (text.size() == 38 &&
        ((text.front() == u'{' && text.back() == u'}') || (text.front() == u'(' && text.back() == u')')))
        text = text.substr(1, 36);
    uint8_t bytes[16];
    if (text.size() == 36)
    {
        if (text[8] != u'-' || text[13] != u'-' || text[18] != u'-' || text[23] != u'-')
            return false;
        std::u16string_view digits[] = {text.substr(0, 8), text.substr(9, 4), text.substr(14, 4), text.substr(19, 4),
                                        text.substr(24, 12)};
        std::u16string joined;
        for (std::u16string_view part : digits)
            joined += part;
        return TryParse(joined, result);
    }
    if (text.size() != 32)
        return false;
    for (size_t i = 0; i < 16; ++i)
    {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = uint8_t(high * 16 + low);
    }
    result.a = int32_t(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]);
    result.b = int16_t(uint16_t(bytes[4] << 8 | bytes[5]));
    result.c = int16_t(uint16_t(bytes[6] << 8 | bytes[7]));
    std::memcpy(result.d, bytes + 8, 8);
    return true;
}

Guid Guid::Parse(const String* text)
{
    if (text == nullptr)
        Nakri::RaiseArgumentNullException("input");
    Guid result;
    if (!TryParse(std::u16string_view(text->GetChars(), size_t(text->GetLength())), result))
        Nakri::RaiseFormatException("Unrecognized Guid format.");
    return result;
}

String* Guid::ToString() const
{
    char text[37];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", uint32_t(a), uint16_t(b),
                  uint16_t(c), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    return String::New(text);
}

bool Guid::operator==(const Guid& other) const
{
    return a == other.a && b == other.b && c == other.c && std::memcmp(d, other.d, sizeof(d)) == 0;
}
} // namespace System
