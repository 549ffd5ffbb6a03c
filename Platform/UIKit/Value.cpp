/*
 * Builds and reads values that carry a type tag beside their contents. The factories set the tag
 * and fill the member that goes with it; the readers check the tag first and give a neutral result
 * on a mismatch. Arrays keep their elements in m_Items, and dictionaries pair m_Keys[i] with
 * m_Items[i], so the two vectors must grow together.
 */
#include "Platform/UIKit/Value.h"

namespace uikit
{
Value Value::Dictionary()
{
    Value v;
    v.m_Type = Type::kDictionary;
    return v;
}

Value Value::Array()
{
    Value v;
    v.m_Type = Type::kArray;
    return v;
}

Value Value::String(std::string text)
{
    Value v;
    v.m_Type = Type::kString;
    v.m_Text = std::move(text);
    return v;
}

Value Value::Data(std::vector<uint8_t> bytes)
{
    Value v;
    v.m_Type = Type::kData;
    v.m_Bytes = std::move(bytes);
    return v;
}

Value Value::Date(double secondsSinceReferenceDate)
{
    Value v;
    v.m_Type = Type::kDate;
    v.m_Real = secondsSinceReferenceDate;
    return v;
}

// The codes 'f' and 'd' belong to Real: for them the readers look in m_Real, which is not set
// here.
Value Value::Integer(char typeCode, int64_t value)
{
    Value v;
    v.m_Type = Type::kNumber;
    v.m_NumberType = typeCode;
    v.m_Integer = value;
    return v;
}

Value Value::Bool(bool value)
{
    return Integer('c', value ? 1 : 0);
}

Value Value::Int32(int32_t value)
{
    return Integer('i', value);
}

Value Value::Int64(int64_t value)
{
    return Integer('q', value);
}

Value Value::Real(char typeCode, double value)
{
    Value v;
    v.m_Type = Type::kNumber;
    v.m_NumberType = typeCode;
    v.m_Real = value;
    return v;
}

Value Value::Float(float value)
{
    return Real('f', value);
}

Value Value::Double(double value)
{
    return Real('d', value);
}

// Returns literals, so the pointer stays valid after the value is gone. A value that is no number
// gives "", an unlisted code "?".
const char* Value::NumberType() const
{
    if (m_Type != Type::kNumber)
        return "";
    switch (m_NumberType)
    {
    case 'c':
        return "c";
    case 'i':
        return "i";
    case 'q':
        return "q";
    case 'f':
        return "f";
    case 'd':
        return "d";
    case 'S':
        return "S";
    case 's':
        return "s";
    case 'C':
        return "C";
    case 'I':
        return "I";
    case 'Q':
        return "Q";
    case 'l':
        return "l";
    case 'L':
        return "L";
    default:
        return "?";
    }
}

// Decides which member holds a number, m_Real or m_Integer.
static bool IsRealCode(char code)
{
    return code == 'f' || code == 'd';
}

int64_t Value::IntegerValue() const
{
    if (m_Type != Type::kNumber)
        return 0;
    if (IsRealCode(m_NumberType))
    {
        // Out-of-range reals saturate instead of overflowing the conversion.
        if (!(m_Real == m_Real))
            return 0;
        // The bound is 2^63, one more than INT64_MAX, which a double can't hold exactly. Below it
        // the cast is defined and drops the fraction: -2.7 gives -2.
        if (m_Real >= 9.2233720368547758e18)
            return INT64_MAX;
        if (m_Real <= -9.2233720368547758e18)
            return INT64_MIN;
        return static_cast<int64_t>(m_Real);
    }
    return m_Integer;
}

double Value::DoubleValue() const
{
    if (m_Type != Type::kNumber)
        return 0.0;
    // Integers beyond 2^53 may be rounded.
    return IsRealCode(m_NumberType) ? m_Real : static_cast<double>(m_Integer);
}

void Value::Append(Value element)
{
    if (m_Type == Type::kArray)
        m_Items.push_back(std::move(element));
}

void Value::Set(Value key, Value value)
{
    if (m_Type != Type::kDictionary)
        return;
    for (size_t i = 0; i < m_Keys.size(); ++i)
    {
        // Keys match as whole values, number code included, so Int32(1) and Int64(1) are separate
        // keys. A match keeps its place and takes the new value.
        if (m_Keys[i] == key)
        {
            m_Items[i] = std::move(value);
            return;
        }
    }
    m_Keys.push_back(std::move(key));
    m_Items.push_back(std::move(value));
}

// Searches string keys only. The pointer leads into m_Items, so a later Set that adds a key can
// leave it dangling.
const Value* Value::Find(std::string_view key) const
{
    if (m_Type != Type::kDictionary)
        return nullptr;
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i].m_Type == Type::kString && m_Keys[i].m_Text == key)
            return &m_Items[i];
    return nullptr;
}

bool Value::operator==(const Value& other) const
{
    if (m_Type != other.m_Type)
        return false;
    switch (m_Type)
    {
    case Type::kNull:
        return true;
    case Type::kString:
        return m_Text == other.m_Text;
    case Type::kData:
        return m_Bytes == other.m_Bytes;
    case Type::kDate:
        return m_Real == other.m_Real;
    case Type::kNumber:
        // The member a number doesn't use is compared too, so the factories must leave it at its
        // default.
        return m_NumberType == other.m_NumberType && m_Integer == other.m_Integer && m_Real == other.m_Real;
    case Type::kArray:
        return m_Items == other.m_Items;
    case Type::kDictionary:
        return m_Keys == other.m_Keys && m_Items == other.m_Items;
    }
    return false;
}
} // namespace uikit
