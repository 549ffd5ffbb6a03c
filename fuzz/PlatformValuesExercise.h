#pragma once

#include "Runtime/Platform/iOS/PlatformValues.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/UIKit/Value.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Builds nested platform values from outside bytes and converts them to
// script objects and back. Values of the supported kinds come back equal
// (numbers of other type codes left out, empty data as an empty array);
// anything else (a number key, a null, nesting past the limit, a date no
// DateTime holds) raises CorvaException "Invalid key/value type.". Needs the
// scripting runtime with the engine image and a loaded MonoManager.
namespace platformvaluesfuzz
{
class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() { return m_Offset < m_Size ? m_Data[m_Offset++] : 0; }
    int32_t Int32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | Byte();
        return int32_t(v);
    }
    bool AtEnd() const { return m_Offset >= m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
};

// Printable ASCII: the text survives the trip through UTF-16 unchanged.
inline std::string Text(ByteReader& in)
{
    std::string text;
    for (int n = in.Byte() % 8; n > 0; --n)
        text.push_back(char(' ' + in.Byte() % 95));
    return text;
}

inline uikit::Value Build(ByteReader& in, int depth)
{
    const uint8_t kind = in.Byte();
    // Past the input only leaves; deep chains come from runs of 0 and 1.
    switch (in.AtEnd() ? 2 + kind % 3 : kind % 12)
    {
    case 0:
    {
        uikit::Value dictionary = uikit::Value::Dictionary();
        for (int n = in.Byte() % 4; n > 0; --n)
        {
            const uint8_t keyKind = in.Byte();
            uikit::Value key = keyKind % 16 == 15 ? uikit::Value::Int32(keyKind) : uikit::Value::String(Text(in));
            dictionary.Set(std::move(key), Build(in, depth + 1));
        }
        return dictionary;
    }
    case 1:
    {
        uikit::Value array = uikit::Value::Array();
        for (int n = in.Byte() % 4; n > 0; --n)
            array.Append(Build(in, depth + 1));
        return array;
    }
    case 2:
        return uikit::Value::String(Text(in));
    case 3:
    {
        std::vector<uint8_t> bytes(in.Byte() % 6);
        for (uint8_t& b : bytes)
            b = in.Byte();
        return uikit::Value::Data(std::move(bytes));
    }
    case 4:
        return uikit::Value::Date(double(in.Int32()));
    case 5:
        return uikit::Value::Date(in.Byte() % 2 == 0 ? 1.0e300 : -4.0e12);
    case 6:
        return uikit::Value::Bool(in.Byte() % 2 == 1);
    case 7:
        return uikit::Value::Int32(in.Int32());
    case 8:
        return uikit::Value::Int64((int64_t(in.Int32()) << 32) | uint32_t(in.Int32()));
    case 9:
        return uikit::Value::Float(float(in.Int32() % 100000) / 8.0f);
    case 10:
        return in.Byte() % 2 == 0 ? uikit::Value::Double(double(in.Int32()) / 16.0)
                                  : uikit::Value::Integer('S', in.Byte());
    default:
        return uikit::Value();
    }
}

// Whether the value converts, and what comes back when it does.
inline bool Expected(const uikit::Value& value, int depth, uikit::Value& back)
{
    if (depth > kPlatformValueMaxDepth)
        return false;
    switch (value.GetType())
    {
    case uikit::Value::Type::kDictionary:
    {
        back = uikit::Value::Dictionary();
        bool converts = true;
        for (size_t i = 0; i < value.Count(); ++i)
        {
            uikit::Value element;
            converts = Expected(value.Elements()[i], depth + 1, element) && converts;
            converts = value.Keys()[i].IsString() && converts;
            if (!element.IsNull())
                back.Set(value.Keys()[i], std::move(element));
        }
        return converts;
    }
    case uikit::Value::Type::kArray:
    {
        back = uikit::Value::Array();
        bool converts = true;
        for (const uikit::Value& element : value.Elements())
        {
            uikit::Value converted;
            converts = Expected(element, depth + 1, converted) && converts;
            if (!converted.IsNull())
                back.Append(std::move(converted));
        }
        return converts;
    }
    case uikit::Value::Type::kData:
        back = value.Bytes().empty() ? uikit::Value::Array() : value;
        return true;
    case uikit::Value::Type::kDate:
        back = value;
        return value.DateSeconds() > -6.4e10 && value.DateSeconds() < 2.5e11;
    case uikit::Value::Type::kNumber:
        if (std::strcmp(value.NumberType(), "S") != 0)
            back = value;
        return true;
    case uikit::Value::Type::kString:
        back = value;
        return true;
    case uikit::Value::Type::kNull:
        return false;
    }
    return false;
}

inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

inline void ExercisePlatformValues(const uint8_t* data, size_t size)
{
    ByteReader in(data, size);
    const uikit::Value value = Build(in, 0);
    uikit::Value expected;
    const bool converts = Expected(value, 0, expected);
    uikit::Value back;
    System::Exception* raised =
        Nakri::RunGuarded([&] { back = CorvaScriptToPlatformValue(CorvaPlatformToScriptValue(value)); });
    if (converts)
    {
        Check(raised == nullptr);
        Check(back == expected);
        return;
    }
    Check(raised != nullptr);
    Check(std::strcmp(raised->GetClass()->GetName(), "CorvaException") == 0);
    Check(System::String::ToUtf8(raised->GetMessage()) == "Invalid key/value type.");
}
} // namespace platformvaluesfuzz
