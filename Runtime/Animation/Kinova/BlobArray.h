#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/TransferHelpers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kinova
{
// An array inside a constant built in one allocator: the count, then the
// distance to the elements (none for an empty array).
template <class T> struct BlobArray
{
    uint32_t m_Count = 0;
    OffsetPtr<T> m_Data;

    T* begin() const { return m_Count != 0 ? m_Data.Get() : nullptr; }
    T* end() const { return begin() + m_Count; }
    uint32_t size() const { return m_Count; }
};

// The field as a "vector": elements pass through a temporary array, whose
// stored count the readers have already checked against the bytes left. A
// read allocates the elements anew in the allocator of the transfer's
// user-data slot; storage of an earlier read stays with the allocator.
template <class TransferFunction, class T>
void TransferBlobArray(TransferFunction& transfer, BlobArray<T>& array, const char* name)
{
    // A stream reader puts plain elements straight where they stay.
    if constexpr (requires { TransferFunction::template ReadsArrayAsBytes<T>(); })
        if constexpr (TransferFunction::template ReadsArrayAsBytes<T>())
        {
            auto* allocator = static_cast<memory::Allocator*>(transfer.GetUserData());
            T* data = nullptr;
            const uint32_t count = transfer.ReadArrayInto(data, [allocator](uint32_t n) -> T* {
                return allocator != nullptr ? static_cast<T*>(allocator->Allocate(n * sizeof(T), alignof(T)))
                                            : nullptr;
            });
            array.m_Count = count;
            array.m_Data.Set(data);
            return;
        }
    dynamic_array<T> elements(kMemTempAlloc);
    if constexpr (TransferFunction::IsWriting())
        elements.assign(array.begin(), array.end());
    transfer.Transfer(elements, name);
    if constexpr (TransferFunction::IsReading())
    {
        if (!transfer.DidReadLastField())
            return;
        auto* allocator = static_cast<memory::Allocator*>(transfer.GetUserData());
        T* data = nullptr;
        if (!elements.empty() && allocator != nullptr)
        {
            data = static_cast<T*>(allocator->Allocate(elements.size() * sizeof(T), alignof(T)));
            if (data != nullptr)
                std::uninitialized_copy(elements.begin(), elements.end(), data);
        }
        array.m_Count = data != nullptr ? static_cast<uint32_t>(elements.size()) : 0;
        array.m_Data.Set(data);
    }
}

template <class T, size_t N> struct StaticArrayRef
{
    T (&values)[N];

    static const char* GetTypeString() { return "staticvector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        dynamic_array<T> elements(kMemTempAlloc);
        if constexpr (TransferFunction::IsWriting() || TransferFunction::IsTypeTreeBuilder())
            elements.assign(values, values + N);
        transfer.TransferSTLStyleArray(elements, kNoTransferMetaFlags);
        if constexpr (TransferFunction::IsReading())
            std::copy_n(elements.begin(), std::min(elements.size(), N), values);
    }
};

// A "staticvector": written at full capacity; a read stores at most the
// capacity, the elements past the stored count keep their values, and the
// surplus of a longer stored array is consumed, so that the next field is
// read where the writer put it.
template <class TransferFunction, class T, size_t N>
void TransferStaticArray(TransferFunction& transfer, T (&array)[N], const char* name)
{
    StaticArrayRef<T, N> field{array};
    transfer.Transfer(field, name);
}
} // namespace kinova
