#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <map>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

template <class T> class PPtr;

// Serialized shape of each C++ type, shared by every transfer kind:
//
//   GetTypeString(data)   the type name stored in type trees
//   IsBasicType()         a scalar: one fixed-size run, readable by position
//   MightContainPPtr()    whether the reference remapper must visit it
//   Transfer(data, t)     its fields (for a scalar: t.TransferBasicData(data);
//                         for a container: t.TransferSTLStyleArray(data, flags))
//
// A struct or class is serialized through its own static GetTypeString() and
// template Transfer member. It may declare
//     static constexpr bool kMightContainPPtr = false;
// to let the reference remapper skip it and arrays of it.
template <class T, class Enable = void> struct SerializeTraits
{
    typedef T value_type;
    static const char* GetTypeString(const T*) { return T::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr()
    {
        if constexpr (requires { T::kMightContainPPtr; })
            return T::kMightContainPPtr;
        else
            return true;
    }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Type names of the scalars: pointers into the common-string table.
template <class T> consteval const char* ScalarTypeString()
{
    if constexpr (std::is_same_v<T, bool>)
        return CommonString("bool");
    else if constexpr (std::is_same_v<T, char>)
        return CommonString("char");
    else if constexpr (std::is_same_v<T, float>)
        return CommonString("float");
    else if constexpr (std::is_same_v<T, double>)
        return CommonString("double");
    else if constexpr (sizeof(T) == 1)
        return std::is_signed_v<T> ? CommonString("SInt8") : CommonString("UInt8");
    else if constexpr (sizeof(T) == 2)
        return std::is_signed_v<T> ? CommonString("SInt16") : CommonString("UInt16");
    else if constexpr (sizeof(T) == 4)
        return std::is_signed_v<T> ? CommonString("int") : CommonString("unsigned int");
    else
    {
        static_assert(sizeof(T) == 8, "no serialized scalar of this size");
        return std::is_signed_v<T> ? CommonString("SInt64") : CommonString("UInt64");
    }
}

template <class T> struct SerializeTraits<T, std::enable_if_t<std::is_arithmetic_v<T>>>
{
    typedef T value_type;
    static const char* GetTypeString(const T*) { return ScalarTypeString<T>(); }
    static constexpr bool IsBasicType() { return true; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferBasicData(data);
    }
};

// What the array transfers of every kind need of a container: its element,
// how to size it, and whether its elements are one contiguous run.
// A record that declares kPlainStreamLayout is stored exactly as it lies in
// memory (scalars back to back, no padding): arrays of it move as one block
// where no bytes need swapping.
template <class T> constexpr bool HasPlainStreamLayout()
{
    if constexpr (requires { T::kPlainStreamLayout; })
        return T::kPlainStreamLayout;
    else
        return false;
}

template <class Container> struct ArrayTraits;

template <class T, size_t Align> struct ArrayTraits<dynamic_array<T, Align>>
{
    typedef T element_type;
    static constexpr bool kAssociative = false;
    static constexpr bool kContiguous = true;
    static void Resize(dynamic_array<T, Align>& data, size_t count, MemLabel label)
    {
        // An array that has no buffer yet is filled under the transfer's label.
        if (data.capacity() == 0)
            data.set_memory_label(label);
        data.resize(count, true);
    }
    static T* Data(dynamic_array<T, Align>& data) { return data.data(); }
};

template <class T, class Allocator> struct ArrayTraits<std::vector<T, Allocator>>
{
    static_assert(!std::is_same_v<T, bool>, "std::vector<bool> has no element storage to transfer");
    typedef T element_type;
    static constexpr bool kAssociative = false;
    static constexpr bool kContiguous = true;
    static void Resize(std::vector<T, Allocator>& data, size_t count, MemLabel) { data.resize(count); }
    static T* Data(std::vector<T, Allocator>& data) { return data.data(); }
};

template <> struct ArrayTraits<core::string>
{
    typedef char element_type;
    static constexpr bool kAssociative = false;
    static constexpr bool kContiguous = true;
    static void Resize(core::string& data, size_t count, MemLabel) { data.resize(count); }
    static char* Data(core::string& data) { return data.mutable_data(); }
};

template <class Key, class Value, class Compare, class Allocator>
struct ArrayTraits<std::map<Key, Value, Compare, Allocator>>
{
    // Elements are read into a pair of their own and then inserted.
    typedef std::pair<Key, Value> element_type;
    static constexpr bool kAssociative = true;
    static constexpr bool kContiguous = false;
    static void Insert(std::map<Key, Value, Compare, Allocator>& data, element_type&& element)
    {
        data.insert(std::move(element));
    }
};

// Elements with equal keys stay in the order they are read.
template <class Key, class Value, class Compare, class Allocator>
struct ArrayTraits<std::multimap<Key, Value, Compare, Allocator>>
{
    typedef std::pair<Key, Value> element_type;
    static constexpr bool kAssociative = true;
    static constexpr bool kContiguous = false;
    static void Insert(std::multimap<Key, Value, Compare, Allocator>& data, element_type&& element)
    {
        data.insert(std::move(element));
    }
};

template <class Key, class Compare, class Allocator> struct ArrayTraits<std::set<Key, Compare, Allocator>>
{
    typedef Key element_type;
    static constexpr bool kAssociative = true;
    static constexpr bool kContiguous = false;
    static void Insert(std::set<Key, Compare, Allocator>& data, element_type&& element)
    {
        data.insert(std::move(element));
    }
};

// A container field holds one "Array" node: the element count and the
// elements, each named "data".
template <class Container, const char* (*TypeName)()> struct ContainerSerializeTraits
{
    typedef Container value_type;
    typedef typename ArrayTraits<Container>::element_type element_type;
    static const char* GetTypeString(const Container*) { return TypeName(); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return SerializeTraits<element_type>::MightContainPPtr(); }
    template <class TransferFunction> static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferMetaFlags);
    }
};

namespace serialize_traits_detail
{
inline const char* VectorName()
{
    return CommonString("vector");
}
inline const char* MapName()
{
    return CommonString("map");
}
inline const char* SetName()
{
    return CommonString("set");
}
} // namespace serialize_traits_detail

template <class T, size_t Align>
struct SerializeTraits<dynamic_array<T, Align>>
    : ContainerSerializeTraits<dynamic_array<T, Align>, &serialize_traits_detail::VectorName>
{
};

template <class T, class Allocator>
struct SerializeTraits<std::vector<T, Allocator>>
    : ContainerSerializeTraits<std::vector<T, Allocator>, &serialize_traits_detail::VectorName>
{
};

template <class Key, class Value, class Compare, class Allocator>
struct SerializeTraits<std::map<Key, Value, Compare, Allocator>>
    : ContainerSerializeTraits<std::map<Key, Value, Compare, Allocator>, &serialize_traits_detail::MapName>
{
};

template <class Key, class Value, class Compare, class Allocator>
struct SerializeTraits<std::multimap<Key, Value, Compare, Allocator>>
    : ContainerSerializeTraits<std::multimap<Key, Value, Compare, Allocator>, &serialize_traits_detail::MapName>
{
};

template <class Key, class Compare, class Allocator>
struct SerializeTraits<std::set<Key, Compare, Allocator>>
    : ContainerSerializeTraits<std::set<Key, Compare, Allocator>, &serialize_traits_detail::SetName>
{
};

// A string is an "Array" of "char" (hidden in the editor) and is followed by
// alignment to 4.
template <> struct SerializeTraits<core::string>
{
    typedef core::string value_type;
    typedef char element_type;
    static const char* GetTypeString(const core::string*) { return CommonString("string"); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> static void Transfer(core::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kHideInEditorMask);
        transfer.Align();
    }
};

// "first" and "second"; map elements arrive with a const key.
template <class First, class Second> struct SerializeTraits<std::pair<First, Second>>
{
    typedef std::pair<First, Second> value_type;
    typedef std::remove_const_t<First> first_type;
    static const char* GetTypeString(const value_type*) { return CommonString("pair"); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr()
    {
        return SerializeTraits<first_type>::MightContainPPtr() || SerializeTraits<Second>::MightContainPPtr();
    }
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(const_cast<first_type&>(data.first), "first");
        transfer.Transfer(data.second, "second");
    }
};

// Object references. The instance ID is what lives in memory; what travels is
// a (file ID, path ID) pair: translated by the persistent manager for file
// data, otherwise the instance ID itself in the file-ID slot and 0.
//
// "PPtr<" + class name + ">", kept for the life of the process.
const char* PPtrTypeString(const char* className);
int32_t PPtrFileReferenceToInstanceID(int32_t fileID, int64_t pathID);
void PPtrInstanceIDToFileReference(int32_t instanceID, int32_t& fileID, int64_t& pathID);

// The reference's two fields as every kind but the reference remapper
// transfers them; the remapper hands the ID to its functor instead
// (RemapInstanceID).
template <class TransferFunction> void TransferPPtr(int32_t& instanceID, TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.RemapInstanceID(instanceID);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        // Outside file data a reader that finds no stored file ID leaves the
        // reference as it was; file data with neither field stored reads null.
        int32_t fileID = transfer.IsSerializingFileData() ? 0 : instanceID;
        int64_t pathID = 0;
        transfer.Transfer(fileID, "m_FileID", kHideInEditorMask);
        transfer.Transfer(pathID, "m_PathID", kHideInEditorMask);
        instanceID = transfer.IsSerializingFileData() ? PPtrFileReferenceToInstanceID(fileID, pathID) : fileID;
    }
    else
    {
        int32_t fileID = instanceID;
        int64_t pathID = 0;
        if (transfer.IsSerializingFileData())
            PPtrInstanceIDToFileReference(instanceID, fileID, pathID);
        transfer.Transfer(fileID, "m_FileID", kHideInEditorMask);
        transfer.Transfer(pathID, "m_PathID", kHideInEditorMask);
    }
}

template <class T> struct SerializeTraits<PPtr<T>>
{
    typedef PPtr<T> value_type;
    static const char* GetTypeString(const PPtr<T>*) { return PPtrTypeString(T::GetTypeStatic()->className); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return true; }
    template <class TransferFunction> static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        TransferPPtr(instanceID, transfer);
        data.SetInstanceID(instanceID);
    }
};
