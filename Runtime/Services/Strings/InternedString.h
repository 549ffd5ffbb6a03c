#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialization/CommonString.h"

#include <cstring>

// Immutable name handle. A text of the common-string table is used in place;
// any other text is copied once into a reference-counted block that copies of
// the handle share. Counts are atomic, so handles may cross threads.
class InternedString
{
public:
    InternedString() : m_Text(kCommonStringEmpty) {}
    explicit InternedString(const char* text, MemLabel label = kMemString) : m_Text(kCommonStringEmpty)
    {
        Assign(text, label);
    }
    InternedString(const InternedString& other) : m_Text(other.m_Text) { Retain(m_Text); }
    InternedString& operator=(const InternedString& other);
    ~InternedString();

    void Assign(const char* text, MemLabel label = kMemString);
    // Back to the empty text.
    void Reset();

    const char* c_str() const { return m_Text != nullptr ? m_Text : kCommonStringEmpty; }
    bool empty() const { return c_str()[0] == '\0'; }
    bool IsCommonString() const { return IsCommonStringPointer(m_Text); }

    friend bool operator==(const InternedString& a, const InternedString& b)
    {
        return a.m_Text == b.m_Text || std::strcmp(a.c_str(), b.c_str()) == 0;
    }
    friend bool operator!=(const InternedString& a, const InternedString& b) { return !(a == b); }

private:
    static void Retain(const char* text);
    static void Release(const char* text);

    const char* m_Text;
};
