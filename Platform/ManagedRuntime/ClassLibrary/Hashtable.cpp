#include "Platform/ManagedRuntime/ClassLibrary/Hashtable.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<System::Collections::DictionaryEntry>::s_Class{
    Nakri::DescribeValueType<System::Collections::DictionaryEntry>("System.Collections", "DictionaryEntry")};

namespace System::Collections
{
constinit Nakri::ClassInfo Hashtable::s_Class{Nakri::DescribeClass<Hashtable>("System.Collections", "Hashtable")};
constinit Nakri::ClassInfo HashtableEnumerator::s_Class{
    Nakri::DescribeClass<HashtableEnumerator>("System.Collections", "HashtableEnumerator")};

Hashtable* Hashtable::New()
{
    auto* table = static_cast<Hashtable*>(s_Class.New());
    if (table == nullptr)
        Nakri::Raise(nullptr);
    table->Construct();
    return table;
}

void Hashtable::Construct()
{
    _table = Generic::Dictionary<Object*, Object*>::New();
}

Generic::Dictionary<Object*, Object*>& Hashtable::Table()
{
    // An object made without its constructor gets its table on first use.
    if (_table == nullptr)
        Construct();
    return *_table;
}

void Hashtable::Add(Object* key, Object* value)
{
    Table().Add(key, value);
}

int32_t Hashtable::get_Count() const
{
    return _table != nullptr ? _table->Count() : 0;
}

Object* Hashtable::get_Item(Object* key) const
{
    if (key == nullptr)
        Nakri::RaiseArgumentNullException("key");
    Object* value = nullptr;
    if (_table != nullptr)
        _table->TryGetValue(key, &value);
    return value;
}

void Hashtable::set_Item(Object* key, Object* value)
{
    Table().Set(key, value);
}

HashtableEnumerator* Hashtable::GetEnumerator()
{
    return HashtableEnumerator::New(&Table());
}

HashtableEnumerator* HashtableEnumerator::New(Generic::Dictionary<Object*, Object*>* table)
{
    auto* enumerator = static_cast<HashtableEnumerator*>(s_Class.New());
    if (enumerator == nullptr)
        Nakri::Raise(nullptr);
    enumerator->m_Inner = Generic::DictionaryEnumerator<Object*, Object*>::New(table);
    return enumerator;
}

bool HashtableEnumerator::MoveNext()
{
    m_Positioned = m_Inner->MoveNext();
    return m_Positioned;
}

const Generic::KeyValuePair<Object*, Object*>& HashtableEnumerator::Current()
{
    if (!m_Positioned)
        Nakri::RaiseInvalidOperationException("Enumeration has either not started or has already finished.");
    return m_Inner->GetCurrent();
}

Object* HashtableEnumerator::get_Current()
{
    const Generic::KeyValuePair<Object*, Object*>& pair = Current();
    return Nakri::Box<DictionaryEntry>::New(DictionaryEntry{pair.key, pair.value});
}

Object* HashtableEnumerator::get_Key()
{
    return Current().key;
}

Object* HashtableEnumerator::get_Value()
{
    return Current().value;
}

void Hashtable::Register(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    image.Class<DictionaryEntry>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .Field("_key", &DictionaryEntry::_key, kFieldPrivate)
        .Field("_value", &DictionaryEntry::_value, kFieldPrivate)
        .Method<&DictionaryEntry::get_Key>("get_Key")
        .Method<&DictionaryEntry::get_Value>("get_Value");
    image.Class<Hashtable>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .Interface<IDictionary>()
        .Field("_table", &Hashtable::_table, kFieldPrivate)
        .Constructor<&Hashtable::Construct>()
        .Method<&Hashtable::Add>("Add", kMethodPublic | kMethodVirtual)
        .Method<&Hashtable::get_Count>("get_Count", kMethodPublic | kMethodVirtual)
        .Method<&Hashtable::get_Item>("get_Item", kMethodPublic | kMethodVirtual)
        .Method<&Hashtable::set_Item>("set_Item", kMethodPublic | kMethodVirtual)
        .Method<&Hashtable::GetEnumerator>("GetEnumerator", kMethodPublic | kMethodVirtual);
    image.Class<HashtableEnumerator>()
        .TypeAttributes(kTypeSealed)
        .Interface<IDictionaryEnumerator>()
        .Method<&HashtableEnumerator::MoveNext>("MoveNext", kMethodPublic | kMethodVirtual)
        .Method<&HashtableEnumerator::get_Current>("get_Current", kMethodPublic | kMethodVirtual)
        .Method<&HashtableEnumerator::get_Key>("System.Collections.IDictionaryEnumerator.get_Key",
                                               kMethodPrivate | kMethodVirtual)
        .Method<&HashtableEnumerator::get_Value>("System.Collections.IDictionaryEnumerator.get_Value",
                                                 kMethodPrivate | kMethodVirtual);
}
} // namespace System::Collections
