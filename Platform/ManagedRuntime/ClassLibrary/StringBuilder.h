#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <string_view>

namespace System
{
class String;
}

namespace Nakri
{
class ImageBuilder;
}

namespace System::Text
{
// A growable text of UTF-16 units: appends copy into one buffer that doubles
// when full, and ToString copies the text out once.
class StringBuilder : public Object
{
    NAKRI_CLASS(StringBuilder, Object)

public:
    static constexpr int32_t kDefaultCapacity = 16;

    // A negative capacity raises ArgumentOutOfRangeException.
    static StringBuilder* New(int32_t capacity = kDefaultCapacity);
    // The managed constructors, on an object made elsewhere.
    void Construct() { ConstructWithCapacity(kDefaultCapacity); }
    void ConstructWithCapacity(int32_t capacity);

    int32_t get_Capacity() const { return Nakri::Array<char16_t>::LengthOf(m_Chars); }
    int32_t get_Length() const { return m_Length; }
    // Shortening cuts the text; lengthening pads it with U+0000. A negative
    // length raises ArgumentOutOfRangeException.
    void set_Length(int32_t length);

    // Null appends nothing; objects and numbers append their text.
    StringBuilder* Append(const String* value);
    StringBuilder* AppendChar(char16_t value);
    StringBuilder* AppendObject(Object* value);
    StringBuilder* AppendInt32(int32_t value);
    StringBuilder* AppendSingle(float value);
    StringBuilder* AppendUnits(std::u16string_view units);

    String* ToString() const;
    std::u16string_view View() const;

    static void Register(Nakri::ImageBuilder& image);

private:
    // Room for needed units; past the largest string raises
    // ArgumentOutOfRangeException.
    void Reserve(int64_t needed);

    Nakri::Array<char16_t>* m_Chars = nullptr;
    int32_t m_Length = 0;
};
} // namespace System::Text
