/*
 * Implements the managed generic dictionary, its key-value pair and its enumerator as C++
 * templates. A key's hash picks a bucket, the bucket names the first entry of a chain, and _next
 * links the rest. Insert, Remove and FindEntry walk the same chains, and Resize rebuilds them in
 * larger arrays. Arrays are allocated on the first insertion unless a capacity was given, so
 * lookups must test _buckets before they use any array. Each change to the contents raises
 * _version, which an enumerator compares with the value it saw at its start.
 */
#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"

#include <bit>
#include <cstdint>
#include <type_traits>

namespace System::Collections::Generic
{
// The records of the generic definitions "Dictionary`2" and
// "KeyValuePair`2"; the instances are Dictionary<K, V> and KeyValuePair<K, V>.
struct DictionaryDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};
struct KeyValuePairDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

template <class K, class V> struct KeyValuePair
{
    K key;
    V value;

    K get_Key() const { return key; }
    V get_Value() const { return value; }
};

namespace Detail
{
// Keys hash and compare as Object.GetHashCode and Object.Equals do, so a
// string key finds an equal string that is another object.
template <class K> int32_t KeyHash(const K& key)
{
    // Must agree with KeyEquals: keys that compare equal need equal hashes, or a lookup would
    // search the wrong chain.
    if constexpr (std::is_pointer_v<K>)
        return Nakri::ObjectHashCode(key);
    else if constexpr (std::is_same_v<K, IntPtr>)
        return Nakri::ValueHashCode(reinterpret_cast<intptr_t>(key.value));
    else
        return Nakri::ValueHashCode(key);
}
template <class K> bool KeyEquals(const K& a, const K& b)
{
    // The identity test answers for the same object without a call to ObjectEquals.
    if constexpr (std::is_pointer_v<K>)
        return a == b || Nakri::ObjectEquals(a, b);
    else if constexpr (std::is_same_v<K, IntPtr>)
        return a.value == b.value;
    else
        return Nakri::ValueEquals(a, b);
}
} // namespace Detail

// Declared ahead because the two classes name each other. The enumerator's New and MoveNext use
// Dictionary's members, so they are defined after it.
template <class K, class V> class Dictionary;

// Walks a dictionary in the order of its entries (insertion order while
// nothing was removed); raises InvalidOperationException when the
// dictionary changed since the walk began.
template <class K, class V> class DictionaryEnumerator : public IEnumerator
{
    NAKRI_CLASS(DictionaryEnumerator, IEnumerator)

public:
    static DictionaryEnumerator* New(Dictionary<K, V>* dictionary);

    bool MoveNext() override;
    // The boxed KeyValuePair.
    Object* get_Current() override { return Nakri::Box<KeyValuePair<K, V>>::New(m_Current); }
    // The reference shows the enumerator's own copy, which the next MoveNext overwrites.
    const KeyValuePair<K, V>& GetCurrent() const { return m_Current; }
    // After this MoveNext returns false without comparing versions.
    void Dispose() { m_Dictionary = nullptr; }

private:
    Dictionary<K, V>* m_Dictionary = nullptr;
    // The next slot to look at, not the slot of m_Current.
    int32_t m_Index = 0;
    int32_t m_Version = 0;
    KeyValuePair<K, V> m_Current{};
};

// A hash map. Entries live in parallel managed arrays (so the collector sees
// reference keys and values) and chain through _next; removed entries form
// a free list that later adds reuse.
template <class K, class V> class Dictionary : public Object
{
    NAKRI_CLASS(Dictionary, Object)

public:
    // A negative capacity raises ArgumentOutOfRangeException.
    static Dictionary* New(int32_t capacity = 0)
    {
        if (capacity < 0)
            Nakri::RaiseArgumentOutOfRangeException("capacity", "Non-negative number required.");
        Dictionary* dictionary = static_cast<Dictionary*>(s_Class.New());
        if (dictionary == nullptr)
            Nakri::Raise(nullptr);
        if (capacity > 0)
            dictionary->Resize(capacity);
        return dictionary;
    }

    // _count is the high mark of slots ever handed out, free ones included. After three adds and
    // one removal it is still 3 with _freeCount 1, so the result is 2.
    int32_t Count() const { return _count - _freeCount; }

    // A key already present raises ArgumentException.
    void Add(K key, V value) { Insert(key, value, true); }
    // The indexer's setter: adds or replaces.
    void Set(K key, V value) { Insert(key, value, false); }

    // Raises KeyNotFoundException when the key is absent.
    const V& operator[](const K& key) const
    {
        const int32_t entry = FindEntry(key);
        if (entry < 0)
            Nakri::RaiseKeyNotFoundException();
        // The reference points into the current _values array. Growing or clearing the dictionary
        // replaces that array, so do not keep the reference across changes.
        return _values->GetData()[entry];
    }
    V get_Item(K key) const { return (*this)[key]; }
    void set_Item(K key, V value) { Set(key, value); }

    // value is the default when the key is absent.
    bool TryGetValue(K key, V* value) const
    {
        const int32_t entry = FindEntry(key);
        // A caller that needs only the answer may pass a null pointer for value.
        if (value != nullptr)
            *value = entry >= 0 ? _values->GetData()[entry] : V{};
        return entry >= 0;
    }
    bool ContainsKey(K key) const { return FindEntry(key) >= 0; }

    // False when the key is absent.
    bool Remove(K key)
    {
        // Checked before the empty test, so a null key raises even when nothing was ever added.
        CheckKey(key);
        if (_buckets == nullptr)
            return false;
        const int32_t hash = Hash(key);
        int32_t* bucket = _buckets->GetData() + BucketOf(hash);
        int32_t previous = -1;
        for (int32_t entry = *bucket - 1; entry >= 0; previous = entry, entry = _next->GetData()[entry])
        {
            if (_hashes->GetData()[entry] != hash || !Detail::KeyEquals(_keys->GetData()[entry], key))
                continue;
            // Buckets store index + 1 but _next stores the plain index, with -1 at the end of a
            // chain. Removing the only entry of a chain therefore writes -1 + 1 = 0, which marks
            // the bucket as empty.
            if (previous < 0)
                *bucket = _next->GetData()[entry] + 1;
            else
                _next->GetData()[previous] = _next->GetData()[entry];
            // Hash never yields a negative number, so -1 cannot be taken for a live entry;
            // GetEntry and Resize rely on it to skip the slot.
            _hashes->GetData()[entry] = -1;
            // From here _next links the free list, so the entry must already be out of its chain.
            _next->GetData()[entry] = _freeList;
            // Resetting key and value drops their references, so the free slot keeps no object
            // alive.
            _keys->GetData()[entry] = K{};
            _values->GetData()[entry] = V{};
            _freeList = entry;
            ++_freeCount;
            ++_version;
            return true;
        }
        return false;
    }

    void Clear()
    {
        if (_count > 0)
        {
            // New arrays of the same size: the old ones drop their references.
            const int32_t size = _keys->GetLength();
            // With _buckets null, Resize keeps no entries and so only allocates. The old length is
            // already a power of two, so the capacity stays the same.
            _buckets = nullptr;
            Resize(size);
        }
        _count = 0;
        _freeList = -1;
        _freeCount = 0;
        ++_version;
    }

    DictionaryEnumerator<K, V>* GetEnumerator() { return DictionaryEnumerator<K, V>::New(this); }

    int32_t GetVersion() const { return _version; }
    // The entry slots in use and free: enumeration walks [0, EntryCount()).
    int32_t EntryCount() const { return _count; }
    // False for a free slot.
    bool GetEntry(int32_t index, KeyValuePair<K, V>* pair) const
    {
        // The index is not checked and must lie in [0, EntryCount()). For a free slot the pair is
        // left untouched.
        if (_hashes->GetData()[index] < 0)
            return false;
        pair->key = _keys->GetData()[index];
        pair->value = _values->GetData()[index];
        return true;
    }

private:
    static void CheckKey(const K& key)
    {
        // Only pointer keys can be null; for other key types, IntPtr included, this compiles to
        // nothing.
        if constexpr (std::is_pointer_v<K>)
        {
            if (key == nullptr)
                Nakri::RaiseArgumentNullException("key");
        }
    }
    // Clearing the sign bit keeps -1 reserved for free slots: a raw hash of -1 becomes 0x7FFFFFFF.
    static int32_t Hash(const K& key) { return Detail::KeyHash(key) & 0x7FFFFFFF; }
    // Fibonacci hashing spreads the identity hashes of integers and
    // addresses over a power-of-two table.
    int32_t BucketOf(int32_t hash) const { return int32_t((uint32_t(hash) * 2654435769u) >> _shift); }

    int32_t FindEntry(const K& key) const
    {
        CheckKey(key);
        if (_buckets == nullptr)
            return -1;
        const int32_t hash = Hash(key);
        const int32_t* hashes = _hashes->GetData();
        const int32_t* next = _next->GetData();
        const K* keys = _keys->GetData();
        for (int32_t entry = _buckets->GetData()[BucketOf(hash)] - 1; entry >= 0; entry = next[entry])
        {
            // Comparing the stored hashes first saves most calls to KeyEquals on entries that
            // merely share the bucket.
            if (hashes[entry] == hash && Detail::KeyEquals(keys[entry], key))
                return entry;
        }
        return -1;
    }

    // Makes room for at least capacity entries (a power of two, at least 4),
    // rehashing the entries in use; free slots keep their places.
    void Resize(int32_t capacity)
    {
        int32_t size = 4;
        // A capacity of 5 gives 8. The test inside stops before 2^30 is doubled, which would
        // overflow int32_t.
        while (size < capacity)
        {
            if (size >= (1 << 30))
                Nakri::RaiseOverflowException();
            size *= 2;
        }
        // All five arrays are obtained before a member changes, so a failed allocation leaves the
        // dictionary as it was.
        auto* buckets = Nakri::NewArrayOrRaise<int32_t>(size);
        auto* hashes = Nakri::NewArrayOrRaise<int32_t>(size);
        auto* next = Nakri::NewArrayOrRaise<int32_t>(size);
        auto* keys = Nakri::NewArrayOrRaise<K>(size);
        auto* values = Nakri::NewArrayOrRaise<V>(size);
        // Keeps as many top bits of the product as the size needs. Size 4 gives shift 30, so hash
        // 1 becomes 0x9E3779B9 >> 30 = bucket 2.
        const int32_t shift = 32 - std::countr_zero(uint32_t(size));
        const int32_t kept = _buckets != nullptr ? _count : 0;
        for (int32_t i = 0; i < kept; ++i)
        {
            hashes->GetData()[i] = _hashes->GetData()[i];
            // This copy matters for free slots, whose links form the free list; the links of live
            // entries are rewritten below.
            next->GetData()[i] = _next->GetData()[i];
            keys->GetData()[i] = _keys->GetData()[i];
            values->GetData()[i] = _values->GetData()[i];
        }
        _buckets = buckets;
        _hashes = hashes;
        _next = next;
        _keys = keys;
        _values = values;
        // BucketOf reads _shift, so it has to be set before the entries are rehashed.
        _shift = shift;
        for (int32_t i = 0; i < kept; ++i)
        {
            if (hashes->GetData()[i] < 0)
                continue;
            int32_t* bucket = buckets->GetData() + BucketOf(hashes->GetData()[i]);
            // Puts the entry at the head of its chain. The new buckets have to start at zero, so
            // that the first entry of a chain gets -1 as its end mark.
            next->GetData()[i] = *bucket - 1;
            *bucket = i + 1;
        }
    }

    void Insert(const K& key, const V& value, bool add)
    {
        CheckKey(key);
        if (_buckets == nullptr)
            Resize(0);
        const int32_t hash = Hash(key);
        for (int32_t entry = _buckets->GetData()[BucketOf(hash)] - 1; entry >= 0; entry = _next->GetData()[entry])
        {
            if (_hashes->GetData()[entry] != hash || !Detail::KeyEquals(_keys->GetData()[entry], key))
                continue;
            // Raised before anything is written, so a refused Add leaves the contents and the
            // version alone.
            if (add)
                Nakri::RaiseArgumentException("An item with the same key has already been added.");
            _values->GetData()[entry] = value;
            // Replacing a value counts as a change too, so calling Set during an enumeration makes
            // the next MoveNext raise.
            ++_version;
            return;
        }
        int32_t entry;
        // The slot freed last is reused first, which is why order can differ from insertion order.
        // After adding A, B, C, removing A and adding D, the walk gives D, B, C.
        if (_freeCount > 0)
        {
            entry = _freeList;
            _freeList = _next->GetData()[entry];
            --_freeCount;
        }
        else
        {
            // Reached only without free slots. Asking for one more entry doubles the table, as a
            // full table of 4 asks for 5 and gets 8.
            if (_count == _keys->GetLength())
                Resize(_count + 1);
            entry = _count++;
        }
        // Computed only now because Resize may have replaced both _buckets and _shift.
        int32_t* bucket = _buckets->GetData() + BucketOf(hash);
        _hashes->GetData()[entry] = hash;
        _next->GetData()[entry] = *bucket - 1;
        _keys->GetData()[entry] = key;
        _values->GetData()[entry] = value;
        *bucket = entry + 1;
        ++_version;
    }

public:
    // Managed field names. _buckets holds entry index + 1 (0: empty);
    // _hashes is -1 for a free slot.
    Nakri::Array<int32_t>* _buckets = nullptr;
    Nakri::Array<int32_t>* _hashes = nullptr;
    Nakri::Array<int32_t>* _next = nullptr;
    Nakri::Array<K>* _keys = nullptr;
    Nakri::Array<V>* _values = nullptr;
    int32_t _count = 0;
    // Index of the first free slot, linked on through _next; Insert reads it only while _freeCount
    // is above zero.
    int32_t _freeList = -1;
    int32_t _freeCount = 0;
    int32_t _version = 0;
    // A 32-bit shift by 32 is undefined in C++, so BucketOf must not run before the first Resize.
    // The tests for null _buckets ensure that.
    int32_t _shift = 32;
};

template <class K, class V> DictionaryEnumerator<K, V>* DictionaryEnumerator<K, V>::New(Dictionary<K, V>* dictionary)
{
    if (dictionary == nullptr)
        Nakri::RaiseNullReferenceException();
    auto* enumerator = static_cast<DictionaryEnumerator*>(s_Class.New());
    if (enumerator == nullptr)
        Nakri::Raise(nullptr);
    enumerator->m_Dictionary = dictionary;
    enumerator->m_Version = dictionary->GetVersion();
    return enumerator;
}

template <class K, class V> bool DictionaryEnumerator<K, V>::MoveNext()
{
    if (m_Dictionary == nullptr)
        return false;
    // Also checked once the walk has reached its end, so a late change still raises on the next
    // call.
    if (m_Dictionary->GetVersion() != m_Version)
        Nakri::RaiseInvalidOperationException("Collection was modified; enumeration operation may not execute.");
    while (m_Index < m_Dictionary->EntryCount())
    {
        // The index moves on whether or not the slot is free, so the next call resumes behind the
        // entry returned here.
        if (m_Dictionary->GetEntry(m_Index++, &m_Current))
            return true;
    }
    // Clears the last pair, so a finished enumerator no longer refers to its key and value.
    m_Current = KeyValuePair<K, V>{};
    return false;
}

namespace Detail
{
// These helpers are constexpr because the constinit records below need constant initializers.
template <class K, class V> constexpr Nakri::ClassDescription DescribeDictionary()
{
    return Nakri::DescribeClass<Dictionary<K, V>>("System.Collections.Generic", "Dictionary`2");
}
template <class K, class V> constexpr Nakri::ClassDescription DescribeDictionaryEnumerator()
{
    return Nakri::DescribeClass<DictionaryEnumerator<K, V>>("", "Enumerator");
}
} // namespace Detail

// Each combination of K and V gets a class record of its own, though all of them carry the same
// name.
template <class K, class V> constinit Nakri::ClassInfo Dictionary<K, V>::s_Class{Detail::DescribeDictionary<K, V>()};
template <class K, class V>
constinit Nakri::ClassInfo DictionaryEnumerator<K, V>::s_Class{Detail::DescribeDictionaryEnumerator<K, V>()};
} // namespace System::Collections::Generic

namespace Nakri
{
// A partial specialization gives every KeyValuePair<K, V> its record without a declaration per
// instance.
template <class K, class V> struct ValueTypeClass<System::Collections::Generic::KeyValuePair<K, V>>
{
    static ClassInfo s_Class;
};
template <class K, class V>
constinit ClassInfo ValueTypeClass<System::Collections::Generic::KeyValuePair<K, V>>::s_Class{
    // No kClassReferenceFree here, unlike DateTime, because K or V may be a reference.
    DescribeValueType<System::Collections::Generic::KeyValuePair<K, V>>("System.Collections.Generic",
                                                                        "KeyValuePair`2")};
} // namespace Nakri
