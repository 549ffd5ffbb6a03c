#pragma once

#include <atomic>
#include <cstdint>

// The shared description of one managed script class, keyed by its class.
// Script assets and the script manager hold references; the last release
// frees it.
class MonoScriptCache
{
public:
    // A new cache holding one reference.
    static MonoScriptCache* Create(uint64_t classKey);
    // Only Release destroys it.
    ~MonoScriptCache() = default;

    uint64_t GetClassKey() const { return m_ClassKey; }
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }
    void Retain();
    void Release();

private:
    explicit MonoScriptCache(uint64_t classKey) : m_References(1), m_ClassKey(classKey) {}

    std::atomic<int32_t> m_References;
    uint64_t m_ClassKey;
};
