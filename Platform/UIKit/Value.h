#pragma once

// A platform value of the kinds property lists hold: dictionary, array,
// UTF-8 string, data, date and number (with its one-character type code),
// or null. Values are plain data: copies are deep.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uikit
{
class Value
{
public:
    enum class Type
    {
        kNull,
        kDictionary,
        kArray,
        kString,
        kData,
        kDate,
        kNumber,
    };

    Value() = default;

    static Value Dictionary();
    static Value Array();
    static Value String(std::string text);
    static Value Data(std::vector<uint8_t> bytes);
    // Seconds since the reference date, 1 January 2001 00:00 UTC.
    static Value Date(double secondsSinceReferenceDate);
    // Numbers by their type code: "c" boolean, "i" 32-bit, "q" 64-bit
    // integer, "f" single, "d" double; other codes (say "S", an unsigned
    // short) keep their integer value.
    static Value Bool(bool value);
    static Value Int32(int32_t value);
    static Value Int64(int64_t value);
    static Value Float(float value);
    static Value Double(double value);
    static Value Integer(char typeCode, int64_t value);

    Type GetType() const { return m_Type; }
    bool IsNull() const { return m_Type == Type::kNull; }
    bool IsDictionary() const { return m_Type == Type::kDictionary; }
    bool IsArray() const { return m_Type == Type::kArray; }
    bool IsString() const { return m_Type == Type::kString; }
    bool IsNumber() const { return m_Type == Type::kNumber; }

    // The text of a string; empty for any other kind.
    const std::string& Text() const { return m_Text; }
    // The bytes of data; empty for any other kind.
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    double DateSeconds() const { return m_Type == Type::kDate ? m_Real : 0.0; }
    // A number's type code as a one-character string; "" for other kinds.
    const char* NumberType() const;
    // A number as each kind (0 for other values).
    int64_t IntegerValue() const;
    double DoubleValue() const;
    bool BoolValue() const { return IntegerValue() != 0 || (m_Type == Type::kNumber && m_Real != 0.0); }

    // Elements of an array, or values of a dictionary, in order.
    const std::vector<Value>& Elements() const { return m_Items; }
    // Keys of a dictionary, in insertion order (parallel to Elements).
    const std::vector<Value>& Keys() const { return m_Keys; }
    size_t Count() const { return m_Items.size(); }
    void Append(Value element);
    // Replaces the value under an equal key, else appends the pair.
    void Set(Value key, Value value);
    void Set(std::string_view key, Value value) { Set(String(std::string(key)), std::move(value)); }
    // The value under a string key, or null.
    const Value* Find(std::string_view key) const;

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    static Value Real(char typeCode, double value);

    Type m_Type = Type::kNull;
    char m_NumberType = 0;
    std::string m_Text;
    std::vector<uint8_t> m_Bytes;
    int64_t m_Integer = 0;
    double m_Real = 0.0;
    std::vector<Value> m_Keys;
    std::vector<Value> m_Items;
};
} // namespace uikit
