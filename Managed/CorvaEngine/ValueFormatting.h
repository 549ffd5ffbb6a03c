#pragma once

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace CorvaEngine
{
// The text forms of the value types: a composite format filled with the
// values, each boxed as its own type.
template <class T, std::size_t N> System::String* FormatValues(std::u16string_view format, const T (&values)[N])
{
    System::Object* boxes[N];
    for (std::size_t i = 0; i < N; ++i)
        boxes[i] = Nakri::Box<T>::New(values[i]);
    const std::u16string text = Nakri::StringFormatter::Format(format, boxes, int32_t(N));
    return System::String::NewUtf16(text.data(), int32_t(text.size()));
}
} // namespace CorvaEngine
