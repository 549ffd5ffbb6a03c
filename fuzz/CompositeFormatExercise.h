#pragma once

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

// Formats outside text as String.Format does. The first byte says how many
// of the fixed arguments are passed; every further byte is one UTF-16 unit
// of the format (so braces, digits, commas and colons are common), held in
// a block of exactly its size. The result is a text, or FormatException for
// a format that does not match: never another exception, never a read past
// the text. The managed runtime must be running.
inline void ExerciseCompositeFormat(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    if (size == 0)
        return;
    System::Object* const arguments[] = {
        System::String::New("a"),
        Nakri::Box<int32_t>::New(-7),
        Nakri::Box<float>::New(0.1f),
        Nakri::Box<double>::New(-1234.5678),
        Nakri::Box<int64_t>::New(INT64_MIN),
        Nakri::Box<bool>::New(true),
        Nakri::Box<char16_t>::New(u'{'),
        nullptr,
    };
    const int32_t count = int32_t(data[0] % (std::size(arguments) + 1));
    std::vector<char16_t> units(data + 1, data + size);
    const std::u16string_view format(units.data(), units.size());

    bool hasBrace = false;
    for (char16_t unit : format)
        hasBrace = hasBrace || unit == u'{' || unit == u'}';

    std::u16string text;
    System::Exception* raised =
        Nakri::RunGuarded([&] { text = Nakri::StringFormatter::Format(format, arguments, count); });
    if (raised != nullptr)
    {
        check(raised->GetClass() == &System::FormatException::s_Class);
        check(hasBrace);
        return;
    }
    // A text without items comes back as it was.
    if (!hasBrace)
        check(text == format);
}
