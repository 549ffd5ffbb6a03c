#include "Runtime/Serialization/JsonTransfer.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>

namespace
{
// Toward zero, clamped to the 32-bit unsigned range.
uint32_t NumberToUInt32(const JsonValue& node)
{
    const double value = node.GetDouble();
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

// The integer that a number or the start of a text spells, cut to 32 bits.
uint32_t NodeToIntegerBits(const JsonValue& node)
{
    if (node.IsNumber())
        return NumberToUInt32(node);
    if (node.IsString())
        return static_cast<uint32_t>(std::strtol(node.GetString(), nullptr, 10));
    return 0;
}

int32_t NodeToInt32(const JsonValue& node)
{
    if (node.IsInt())
        return node.GetInt();
    return static_cast<int32_t>(NodeToIntegerBits(node));
}

// Sixteen digits, two per byte, least significant byte first; 0 for any
// other text.
uint64_t HexTextToUInt64(const JsonValue& node)
{
    if (!node.IsString() || node.GetStringLength() < 16)
        return 0;
    uint8_t bytes[8];
    if (!HexStringToBytes(node.GetString(), 8, bytes))
        return 0;
    uint64_t value = 0;
    for (int byte = 0; byte < 8; ++byte)
        value |= uint64_t(bytes[byte]) << (8 * byte);
    return value;
}
} // namespace

// --- Reader ----------------------------------------------------------------

JsonTransferReader::JsonTransferReader(const char* text, TransferOptionFlags flags, MemLabel label)
    : TransferBase(flags, label), m_CurrentTypeName(nullptr), m_Current(nullptr), m_MetaFlags(kMemTempAlloc)
{
    m_MetaFlags.reserve(64);
    m_MetaFlags.push_back(0);
    // Iterative parsing: the nesting depth of outside text must not decide
    // how deep the native stack goes.
    m_Document.Parse<rapidjson::kParseIterativeFlag>(text != nullptr ? text : "");
    if (m_Document.HasParseError())
        m_Document.SetNull();
    m_Current = &m_Document;
}

const JsonValue* JsonTransferReader::FindMember(const char* name) const
{
    if (m_Current == nullptr || !m_Current->IsObject() || name == nullptr)
        return nullptr;
    auto member = m_Current->FindMember(name);
    return member != m_Current->MemberEnd() ? &member->value : nullptr;
}

const JsonValue* JsonTransferReader::HasMember(const char* name) const
{
    return FindMember(name);
}

const JsonValue* JsonTransferReader::FindFieldMember(const char* name) const
{
    if (const JsonValue* found = FindMember(name))
        return found;
    if (m_CurrentTypeName == nullptr)
        return nullptr;
    const RenamedFieldRegistry::NameSet* former =
        FindRenamedFieldNames(GetRenamedFieldRegistry(), m_CurrentTypeName, name);
    if (former == nullptr)
        return nullptr;
    for (const char* formerName : *former)
        if (const JsonValue* found = FindMember(formerName))
            return found;
    return nullptr;
}

void JsonTransferReader::Transfer(int32_t& value, const char* name, TransferMetaFlags metaFlags)
{
    ReadField(name, metaFlags, "int", [&](const JsonValue& node) { value = NodeToInt32(node); });
}

void JsonTransferReader::Transfer(uint32_t& value, const char* name, TransferMetaFlags metaFlags)
{
    ReadField(name, metaFlags, "unsigned int",
              [&](const JsonValue& node)
              {
                  // Anything else reads as an "int" would, stored as its 32 bits.
                  value = node.IsUint() ? node.GetUint() : static_cast<uint32_t>(NodeToInt32(node));
              });
}

void JsonTransferReader::Transfer(uint64_t& value, const char* name, TransferMetaFlags metaFlags)
{
    ReadField(name, metaFlags, "UInt64",
              [&](const JsonValue& node)
              {
                  if ((m_MetaFlags.back() & kJsonHexadecimalMetaFlag) != 0)
                      value = HexTextToUInt64(node);
                  else if (node.IsUint64())
                      value = node.GetUint64();
                  else if (node.IsInt64())
                      value = static_cast<uint64_t>(node.GetInt64());
                  else
                      value = 0;
              });
}

void JsonTransferReader::Transfer(bool& value, const char* name, TransferMetaFlags metaFlags)
{
    ReadField(name, metaFlags, "bool",
              [&](const JsonValue& node)
              {
                  if (node.IsBool())
                      value = node.GetBool();
                  else if (node.IsString())
                      value = StrICmp(node.GetString(), "true") == 0;
                  else if (node.IsNumber())
                      value = node.GetDouble() != 0.0;
                  else
                      value = false;
              });
}

void JsonTransferReader::Transfer(core::string& value, const char* name, TransferMetaFlags metaFlags)
{
    ReadField(name, metaFlags, "string",
              [&](const JsonValue& node)
              {
                  char text[64];
                  if (node.IsString())
                      value.assign(node.GetString());
                  else if (node.IsBool())
                      value.assign(node.GetBool() ? "true" : "false");
                  else if (node.IsNumber())
                  {
                      if (node.IsInt())
                          std::snprintf(text, sizeof(text), "%i", node.GetInt());
                      else if (node.IsUint())
                          std::snprintf(text, sizeof(text), "%u", node.GetUint());
                      else if (node.IsInt64())
                          std::snprintf(text, sizeof(text), "%lli", static_cast<long long>(node.GetInt64()));
                      else if (node.IsUint64())
                          std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(node.GetUint64()));
                      else
                          std::snprintf(text, sizeof(text), "%f", node.GetDouble());
                      value.assign(text);
                  }
                  else
                      value.assign("");
              });
}

void JsonTransferReader::Transfer(dynamic_array<int32_t>& value, const char* name, TransferMetaFlags metaFlags)
{
    ReadField(name, metaFlags, "vector",
              [&](const JsonValue& node)
              {
                  if (node.IsNull())
                      value.clear();
                  else if (node.IsArray())
                  {
                      if (value.capacity() == 0)
                          value.set_memory_label(m_MemLabel);
                      value.resize(node.Size(), int32_t(0));
                      for (rapidjson::SizeType i = 0; i < node.Size(); ++i)
                          value[i] = NodeToInt32(node[i]);
                  }
                  else
                      LogReport(kLogModeError, "Unexpected node type.");
              });
}

// --- Writer ----------------------------------------------------------------

JsonTransferWriter::JsonTransferWriter(TransferOptionFlags flags)
    : TransferBase(flags), m_MetaFlags(kMemTempAlloc), m_Current(nullptr)
{
    m_MetaFlags.reserve(64);
    m_MetaFlags.push_back(0);
    m_Document.SetObject();
    m_Current = &m_Document;
}

void JsonTransferWriter::SetString(JsonValue& node, const char* text)
{
    node.SetString(text, m_Document.GetAllocator());
}

void JsonTransferWriter::AddToParent(JsonValue& parent, const char* name, JsonValue& node)
{
    if (parent.IsObject())
    {
        JsonValue key(name != nullptr ? name : "", m_Document.GetAllocator());
        parent.AddMember(key, node, m_Document.GetAllocator());
    }
    else if (parent.IsArray())
        parent.PushBack(node, m_Document.GetAllocator());
    else
        LogReport(kLogModeError, "Unexpected node type.");
}

void JsonTransferWriter::Transfer(int32_t& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteField(name, metaFlags, [&](JsonValue& node) { node.SetInt(value); });
}

void JsonTransferWriter::Transfer(uint32_t& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteField(name, metaFlags, [&](JsonValue& node) { node.SetUint(value); });
}

void JsonTransferWriter::Transfer(uint64_t& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteField(name, metaFlags,
               [&](JsonValue& node)
               {
                   if ((m_MetaFlags.back() & kJsonHexadecimalMetaFlag) == 0)
                   {
                       node.SetUint64(value);
                       return;
                   }
                   uint8_t bytes[8];
                   for (int byte = 0; byte < 8; ++byte)
                       bytes[byte] = uint8_t(value >> (8 * byte));
                   SetString(node, BytesToHexString(bytes, 8).c_str());
               });
}

void JsonTransferWriter::Transfer(bool& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteField(name, metaFlags, [&](JsonValue& node) { node.SetBool(value); });
}

void JsonTransferWriter::Transfer(core::string& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteField(name, metaFlags, [&](JsonValue& node) { SetString(node, value.c_str()); });
}

void JsonTransferWriter::OutputToString(core::string& out, bool pretty) const
{
    typedef JsonLabelAllocator<kMemTempAlloc> TempAllocator;
    typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, TempAllocator> Buffer;
    Buffer buffer;
    if (pretty)
    {
        rapidjson::PrettyWriter<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, TempAllocator> writer(buffer);
        writer.SetIndent(' ', 4);
        m_Document.Accept(writer);
    }
    else
    {
        rapidjson::Writer<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, TempAllocator> writer(buffer);
        m_Document.Accept(writer);
    }
    out.assign(buffer.GetString(), buffer.GetSize());
}
