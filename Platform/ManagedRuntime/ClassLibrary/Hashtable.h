#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System::Collections
{
// A key and its value, as a hashtable's enumerator hands them out.
struct DictionaryEntry
{
    Object* _key;
    Object* _value;

    Object* get_Key() const { return _key; }
    Object* get_Value() const { return _value; }
};

class HashtableEnumerator;

// The untyped keyed collection. Keys hash and compare as Object.GetHashCode
// and Object.Equals do; a null key raises ArgumentNullException.
class Hashtable : public Object
{
    NAKRI_CLASS(Hashtable, Object)

public:
    static Hashtable* New();
    // The managed constructor: what New gives, on an object made elsewhere.
    void Construct();

    // A key already present raises ArgumentException.
    void Add(Object* key, Object* value);
    int32_t get_Count() const;
    // Null for a key that is not present.
    Object* get_Item(Object* key) const;
    void set_Item(Object* key, Object* value);
    HashtableEnumerator* GetEnumerator();

    static void Register(Nakri::ImageBuilder& image);

    // Managed field name.
    Generic::Dictionary<Object*, Object*>* _table = nullptr;

private:
    Generic::Dictionary<Object*, Object*>& Table();
};

// Walks a hashtable in the order of its entries. Its key and value are
// reached through the dictionary-enumerator interface only, under their
// explicit names, as the class library declares them.
class HashtableEnumerator : public IEnumerator
{
    NAKRI_CLASS(HashtableEnumerator, IEnumerator)

public:
    static HashtableEnumerator* New(Generic::Dictionary<Object*, Object*>* table);

    bool MoveNext() override;
    // The boxed DictionaryEntry.
    Object* get_Current() override;
    // Before the first MoveNext or after the last raises InvalidOperationException.
    Object* get_Key();
    Object* get_Value();

private:
    const Generic::KeyValuePair<Object*, Object*>& Current();

    Generic::DictionaryEnumerator<Object*, Object*>* m_Inner = nullptr;
    bool m_Positioned = false;
};
} // namespace System::Collections

NAKRI_DECLARE_VALUE_TYPE(System::Collections::DictionaryEntry);
