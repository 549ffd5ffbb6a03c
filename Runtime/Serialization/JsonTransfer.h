#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialization/TransferBase.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <type_traits>
#include <vector>

// RapidJSON's allocation under a memory label.
template <MemLabel Label> class JsonLabelAllocator
{
public:
    static const bool kNeedFree = true;
    void* Malloc(size_t size) { return size != 0 ? CORVA_MALLOC(Label, size) : nullptr; }
    void* Realloc(void* original, size_t, size_t newSize)
    {
        if (newSize == 0)
        {
            Free(original);
            return nullptr;
        }
        return original != nullptr ? CORVA_REALLOC(Label, original, newSize) : Malloc(newSize);
    }
    static void Free(void* p)
    {
        if (p != nullptr)
            CORVA_FREE(Label, p);
    }
};

typedef JsonLabelAllocator<kMemSerialization> JsonDocumentAllocator;
typedef rapidjson::MemoryPoolAllocator<JsonDocumentAllocator> JsonPoolAllocator;
typedef rapidjson::GenericDocument<rapidjson::UTF8<>, JsonPoolAllocator, JsonDocumentAllocator> JsonDocument;
typedef rapidjson::GenericValue<rapidjson::UTF8<>, JsonPoolAllocator> JsonValue;

// Option bit: fields declared with kJsonOmittableMetaFlag are neither read nor written.
constexpr TransferOptionFlags kJsonOmitMarkedFields = 1u << 1;
constexpr TransferMetaFlags kJsonOmittableMetaFlag = 1u << 19;
// A 64-bit field travels as 16 hexadecimal digits, least significant byte first.
constexpr TransferMetaFlags kJsonHexadecimalMetaFlag = 1u << 24;

// A class whose fields the JSON transfers visit through its own transfer function.
template <class T, class TransferFunction>
concept JsonTransferredClass = std::is_class_v<T> && requires(T& value, TransferFunction& transfer)
{
    value.Transfer(transfer);
    T::GetTypeString();
};

// Reads fields by name from a parsed JSON document. Missing members leave
// fields as they are, extra members are ignored; a value of another kind is
// converted as far as it sensibly can be.
class JsonTransferReader : public TransferBase
{
public:
    // A text that does not parse leaves a null root, in which nothing is found.
    JsonTransferReader(const char* text, TransferOptionFlags flags, MemLabel label);

    static constexpr bool IsReading() { return true; }

    // The current object's member of that name (no former names), or null.
    const JsonValue* HasMember(const char* name) const;
    const JsonDocument& GetDocument() const { return m_Document; }

    void Transfer(int32_t& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    void Transfer(uint32_t& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    void Transfer(uint64_t& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    void Transfer(bool& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    void Transfer(core::string& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    void Transfer(dynamic_array<int32_t>& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);

    template <class T>
    requires JsonTransferredClass<T, JsonTransferReader>
    void Transfer(T& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        // The member node becomes current and the class reads its fields from it.
        ReadField(name, metaFlags, T::GetTypeString(), [&](const JsonValue&) { value.Transfer(*this); });
    }

private:
    template <class Convert>
    void ReadField(const char* name, TransferMetaFlags metaFlags, const char* typeName, Convert&& convert)
    {
        if ((metaFlags & kJsonOmittableMetaFlag) != 0 && (m_Flags & kJsonOmitMarkedFields) != 0)
            return;
        if (m_Current == nullptr || !m_Current->IsObject())
            return;
        const JsonValue* found = FindFieldMember(name);
        const JsonValue* previous = m_Current;
        const char* previousTypeName = m_CurrentTypeName;
        m_Current = found;
        m_CurrentTypeName = typeName;
        if (found != nullptr)
        {
            m_MetaFlags.push_back(metaFlags | m_MetaFlags.back());
            convert(*found);
            m_MetaFlags.pop_back();
        }
        m_Current = previous;
        m_CurrentTypeName = previousTypeName;
    }
    const JsonValue* FindMember(const char* name) const;
    // The member of the field's name, else of one of its former names.
    const JsonValue* FindFieldMember(const char* name) const;

    const char* m_CurrentTypeName;
    const JsonValue* m_Current;
    dynamic_array<TransferMetaFlags> m_MetaFlags;
    JsonDocument m_Document;
};

// Writes fields as members of a JSON object, in visiting order; two fields
// of one name are both kept.
class JsonTransferWriter : public TransferBase
{
public:
    explicit JsonTransferWriter(TransferOptionFlags flags);

    static constexpr bool IsWriting() { return true; }

    void Transfer(int32_t& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    void Transfer(uint32_t& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    void Transfer(uint64_t& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    void Transfer(bool& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    void Transfer(core::string& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);

    template <class T, size_t Align>
    void Transfer(dynamic_array<T, Align>& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        TransferArray(value, name, metaFlags);
    }
    template <class T, class Allocator>
    void Transfer(std::vector<T, Allocator>& value, const char* name,
                  TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        TransferArray(value, name, metaFlags);
    }
    template <class T>
    requires JsonTransferredClass<T, JsonTransferWriter>
    void Transfer(T& value, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        // The class writes its fields as members of the new object node.
        WriteField(name, metaFlags, [&](JsonValue&) { value.Transfer(*this); });
    }

    // Compact (no white space) or indented by 4 spaces per level.
    void OutputToString(core::string& out, bool pretty = false) const;

    void SetString(JsonValue& node, const char* text);
    void AddToParent(JsonValue& parent, const char* name, JsonValue& node);

    const JsonDocument& GetDocument() const { return m_Document; }

private:
    template <class Container> void TransferArray(Container& value, const char* name, TransferMetaFlags metaFlags)
    {
        WriteField(name, metaFlags,
                   [&](JsonValue& node)
                   {
                       node.SetArray();
                       for (auto& element : value)
                           Transfer(element, nullptr);
                   });
    }

    template <class Store> void WriteField(const char* name, TransferMetaFlags metaFlags, Store&& store)
    {
        if ((metaFlags & kJsonOmittableMetaFlag) != 0 && (m_Flags & kJsonOmitMarkedFields) != 0)
            return;
        m_MetaFlags.push_back(metaFlags | m_MetaFlags.back());
        JsonValue* parent = m_Current;
        JsonValue node(rapidjson::kObjectType);
        m_Current = &node;
        store(node);
        AddToParent(*parent, name, node);
        m_MetaFlags.pop_back();
        m_Current = parent;
    }

    dynamic_array<TransferMetaFlags> m_MetaFlags;
    JsonValue* m_Current;
    JsonDocument m_Document;
};
