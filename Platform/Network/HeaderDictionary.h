#pragma once

#include "Platform/Network/HeaderFields.h"

#include <cstdint>
#include <string>

namespace network
{
// The platform's string dictionary as request headers use it: keys are
// compared exactly, setting an existing key replaces its value.
class HeaderDictionary
{
public:
    explicit HeaderDictionary(uint32_t capacity = 0) { m_Entries.reserve(capacity); }

    void SetString(const std::string& value, const std::string& key);
    const std::string* Find(const std::string& key) const;
    const HeaderFields& Entries() const { return m_Entries; }

private:
    HeaderFields m_Entries;
};
} // namespace network

// The two calls through which the engine builds a request's headers; the
// caller owns the dictionary and frees it with DestroyMutableDictionary.
network::HeaderDictionary* CreateMutableDictionary(uint32_t capacity);
void SetDictionaryString(network::HeaderDictionary* dictionary, const char* value, const char* key);
void DestroyMutableDictionary(network::HeaderDictionary* dictionary);
