/*
 * Keeps request header fields in a plain vector that is searched from the front, so entries stay
 * in the order their keys were first set. The free functions wrap it for callers that pass C
 * strings.
 */
#include "Platform/Network/HeaderDictionary.h"

namespace network
{
void HeaderDictionary::SetString(const std::string& value, const std::string& key)
{
    for (auto& entry : m_Entries)
    {
        if (entry.first == key)
        {
            entry.second = value;
            return;
        }
    }
    m_Entries.emplace_back(key, value);
}

const std::string* HeaderDictionary::Find(const std::string& key) const
{
    for (const auto& entry : m_Entries)
        if (entry.first == key)
            return &entry.second;
    // A pointer returned above is good only until the next SetString, which may move the entries.
    return nullptr;
}
} // namespace network

network::HeaderDictionary* CreateMutableDictionary(uint32_t capacity)
{
    return new network::HeaderDictionary(capacity);
}

void SetDictionaryString(network::HeaderDictionary* dictionary, const char* value, const char* key)
{
    // A null argument makes the call do nothing; an existing value stays.
    if (dictionary == nullptr || value == nullptr || key == nullptr)
        return;
    dictionary->SetString(value, key);
}

void DestroyMutableDictionary(network::HeaderDictionary* dictionary)
{
    delete dictionary;
}
