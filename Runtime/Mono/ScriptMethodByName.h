#pragma once

#include "Runtime/Core/Containers/StlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri

namespace System
{
class Exception;
class Object;
} // namespace System

class MonoBehaviour;
class Object;

// The seed of every name hash of the script method caches.
inline constexpr uint32_t kScriptMethodNameSeed = 0x8f37154bu;
uint32_t HashScriptMethodName(const char* name);

// Methods found by class and name hash, misses included, so that no class
// is searched twice for one name. Open addressing with triangular probing;
// two names with equal hashes in one class share an entry.
class LazyScriptMethodCache
{
public:
    typedef const Nakri::MethodInfo* (*SearchFunction)(const Nakri::ClassInfo* klass, const char* name);

    static constexpr size_t kMinBuckets = 32;
    // Slots of the front table of recent lookups, and the longest name (with
    // its terminator) a slot keeps.
    static constexpr size_t kRecentSlots = 64;
    static constexpr size_t kRecentNameCapacity = 48;

    // The default search: the first instance method of the name, any
    // parameter count, in the class and then its bases.
    explicit LazyScriptMethodCache(SearchFunction search = nullptr);

    const Nakri::MethodInfo* Find(const Nakri::ClassInfo* klass, const char* name);
    // Every entry gone, back to the least bucket count.
    void Clear();

    size_t GetBucketCount() const { return m_Buckets.size(); }
    size_t GetEntryCount() const { return m_Entries; }

    // The key's bucket hash: XXH32 over the class handle, the name hash and
    // four zero bytes.
    static uint32_t HashKey(const Nakri::ClassInfo* klass, uint32_t nameHash);

private:
    struct Bucket
    {
        const Nakri::ClassInfo* klass;
        // 0 marks an empty bucket (with a null class).
        uint32_t nameHash;
        const Nakri::MethodInfo* method;
    };

    // A recent lookup by its exact name, answered without hashing the name:
    // what the table answered for it, which stays so until Clear.
    struct RecentLookup
    {
        const Nakri::ClassInfo* klass;
        const Nakri::MethodInfo* method;
        char name[kRecentNameCapacity];
    };

    Bucket* Lookup(const Nakri::ClassInfo* klass, uint32_t nameHash);
    void Rehash(size_t bucketCount);
    const Nakri::MethodInfo* FindInTable(const Nakri::ClassInfo* klass, const char* name);
    static size_t RecentSlotOf(const Nakri::ClassInfo* klass, const char* name);
    void ForgetRecent();

    std::vector<Bucket, stl_allocator<Bucket, kMemLazyScriptCache>> m_Buckets;
    size_t m_Entries;
    SearchFunction m_Search;
    RecentLookup m_Recent[kRecentSlots];
};

// The process's cache, made by its start-up hook; null before and after.
LazyScriptMethodCache* GetLazyScriptMethodCache();

// The cached instance-method search (send-message, animation events).
const Nakri::MethodInfo* FindCachedScriptingMethod(const Nakri::ClassInfo* klass, const char* name);
// The uncached one; null without an instance.
const Nakri::MethodInfo* FindScriptMethodByName(const MonoBehaviour& behaviour, const char* name);
// The call with an optional argument, converted to the one parameter when
// the pair has a direct form, otherwise through SetupCoroutine.InvokeMember.
// Its exception comes back in *exception, not logged.
System::Object* CallMethodWithArgument(MonoBehaviour& behaviour, const Nakri::MethodInfo* method,
                                       System::Object* argument, System::Exception** exception);

// The delayed-call target of Invoke and InvokeRepeating (the name as user
// data) and its clean-up, which frees the name.
bool InvokeByNameCallback(Object* behaviour, void* name);
void FreeInvokeName(void* name);
// Whether the call's name is the text (byte-wise).
bool InvokeNameMatches(void* callName, void* name);
