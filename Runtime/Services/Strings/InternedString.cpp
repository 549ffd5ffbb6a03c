#include "Runtime/Services/Strings/InternedString.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Services/Strings/CommonStringLookup.h"

#include <atomic>

namespace
{
// Heap block of a text that is not in the common-string table.
// The text follows the header directly.
struct InternedBlock
{
    int32_t refCount;
    MemLabel label;
};

InternedBlock* BlockOf(const char* text)
{
    return reinterpret_cast<InternedBlock*>(const_cast<char*>(text) - sizeof(InternedBlock));
}

bool IsBlockText(const char* text)
{
    return text != nullptr && !IsCommonStringPointer(text);
}

void CreateLookup(void*)
{
    CreateCommonStringLookup();
}

void DestroyLookup(void*)
{
    DestroyCommonStringLookup();
}

// Before the default order, so that initialisers of order 0 can intern names.
RegisterRuntimeInitializeAndCleanup s_CommonStringLookupRegistration(CreateLookup, DestroyLookup, -1);
} // namespace

void InternedString::Retain(const char* text)
{
    if (IsBlockText(text))
        std::atomic_ref<int32_t>(BlockOf(text)->refCount).fetch_add(1, std::memory_order_seq_cst);
}

void InternedString::Release(const char* text)
{
    if (!IsBlockText(text))
        return;
    InternedBlock* block = BlockOf(text);
    if (std::atomic_ref<int32_t>(block->refCount).fetch_sub(1, std::memory_order_seq_cst) == 1)
        FreeWithLabel(block, block->label);
}

InternedString& InternedString::operator=(const InternedString& other)
{
    if (m_Text == other.m_Text)
        return *this;
    Release(m_Text);
    m_Text = other.m_Text;
    Retain(m_Text);
    return *this;
}

InternedString::~InternedString()
{
    Release(m_Text);
    m_Text = nullptr;
}

void InternedString::Reset()
{
    Release(m_Text);
    m_Text = kCommonStringEmpty;
}

void InternedString::Assign(const char* text, MemLabel label)
{
    // The old text is released last: the new one may be read from it.
    const char* old = m_Text;
    if (text == nullptr)
        m_Text = kCommonStringEmpty;
    else if (const char* common = FindCommonString(text))
        m_Text = common;
    else
    {
        size_t length = std::strlen(text);
        InternedBlock* block =
            static_cast<InternedBlock*>(AllocateWithLabel(sizeof(InternedBlock) + length + 1, 16, label, 0, "", 0));
        block->refCount = 1;
        block->label = label;
        char* copy = reinterpret_cast<char*>(block + 1);
        std::memcpy(copy, text, length + 1);
        m_Text = copy;
    }
    Release(old);
}
