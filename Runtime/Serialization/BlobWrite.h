#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/TransferBase.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace blob_detail
{
template <class T> struct IsOffsetPtr : std::false_type
{
};
template <class T> struct IsOffsetPtr<OffsetPtr<T>> : std::true_type
{
};
} // namespace blob_detail

// Copies a graph of plain structures into one relocatable byte block: every
// structure at an aligned place, every offset pointer as the distance from
// its own location to its pointee, pointers 4 or 8 bytes wide by target
// platform, scalars byte-swapped for a target of the other byte order, and,
// on request, pointee data that already occurs in the block stored once.
//
// A structure takes part through its transfer function, which visits its
// scalars, nested structures, offset pointers and counted arrays (a count
// field, then an offset pointer to that many elements) in memory order:
//
//     struct Clip { float m_Length; OffsetPtr<Curve> m_Curve; uint32_t m_KeyCount; OffsetPtr<float> m_Keys;
//                   template <class T> void Transfer(T& transfer) { TRANSFER(m_Length); TRANSFER(m_Curve);
//                       TRANSFER(m_KeyCount); transfer.TransferArray(m_Keys, m_KeyCount, "m_Keys"); } };
//
//     dynamic_array<uint8_t> blob;
//     BlobWrite writer(blob, kNoTransferOptions, BlobWrite::kRunningPlayer);
//     writer.Transfer(clip, "Base");
//
// A structure starts at a multiple of its blob alignment and its size is
// rounded up to it: 16 unless it declares
// `static constexpr uint64_t kBlobAlignment`. Scalars align to their size,
// pointers to 8; array elements are placed at their own alignment, arrays of
// pointers at 8.
class BlobWrite : public TransferBase
{
public:
    static constexpr int32_t kRunningPlayer = -2;
    // Offsets of a null pointer's record.
    static constexpr uint64_t kNoOffset = 0xFFFFF;
    // Structures that declare no alignment of their own start at multiples of
    // this and their size is rounded up to it.
    static constexpr uint64_t kStructureAlignment = 16;
    // Pointer fields lie at multiples of this, whatever their width.
    static constexpr uint64_t kPointerAlignment = 8;

    struct PointerRecord
    {
        uint64_t location;
        uint64_t target;
        uint64_t lengthBefore;
    };

    BlobWrite(dynamic_array<uint8_t>& output, TransferOptionFlags flags, int32_t targetPlatform);

    static constexpr bool IsWriting() { return true; }

    void SetReduceCopies(bool reduce) { m_ReduceCopies = reduce; }
    bool GetReduceCopies() const { return m_ReduceCopies; }
    bool HasWidePointers() const { return m_WidePointers; }
    uint64_t GetPointerSize() const { return m_WidePointers ? 8 : 4; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }

    void PushBlock(uint64_t size, const void* source, uint64_t alignment);
    void PopBlock();
    void WriteOffsetPointer(bool nonNull, PointerRecord* record, uint64_t alignment);
    void ReduceCopy(const PointerRecord& record, uint64_t alignment);
    void WriteOffset(uint64_t location, int64_t value);

    template <class T>
    requires std::is_arithmetic_v<T>
    void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        const bool pushed = NeedsBlock();
        if (pushed)
            PushBlock(sizeof(T), &data, sizeof(T));
        AlignPosition(sizeof(T));
        T value = data;
        if (m_Swap && sizeof(T) > 1)
            SwapBytes(&value, sizeof(T));
        WriteAtPosition(&value, sizeof(T));
        if (pushed)
            PopBlock();
    }

    template <class T> void Transfer(OffsetPtr<T>& pointer, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        const bool pushed = NeedsBlock();
        if (pushed)
            PushBlock(kPointerAlignment, &pointer, kPointerAlignment);
        AlignPosition(kPointerAlignment);
        T* target = pointer.Get();
        // The pointee's place must be aligned as strictly as its own block.
        const uint64_t alignment = std::max(kPointerAlignment, AlignmentOf<T>());
        PointerRecord record;
        WriteOffsetPointer(target != nullptr, &record, alignment);
        if (target != nullptr)
        {
            // The pointee's block starts exactly where the pointer points.
            EnsureSize(record.target);
            Transfer(*target, "data");
        }
        ReduceCopy(record, alignment);
        if (pushed)
            PopBlock();
    }

    // The pointer field of a counted array (the count is a field of its own,
    // transferred before). The elements follow the output's end at their own
    // alignment, each transferred as "data"; an empty array is a null pointer
    // whatever the source pointer holds.
    template <class T> void TransferArray(OffsetPtr<T>& pointer, uint64_t count, const char*)
    {
        const bool pushed = NeedsBlock();
        if (pushed)
            PushBlock(kPointerAlignment, &pointer, kPointerAlignment);
        AlignPosition(kPointerAlignment);
        const uint64_t alignment = AlignmentOf<T>();
        PointerRecord record;
        WriteOffsetPointer(count != 0, &record, alignment);
        if (count != 0)
        {
            T* elements = pointer.Get();
            EnsureSize(record.target);
            PushBlock(count * ElementSizeOf(elements[0], m_WidePointers), elements, alignment);
            for (uint64_t i = 0; i < count; ++i)
                Transfer(elements[i], "data");
            PopBlock();
            m_NeedsBlock = false;
        }
        ReduceCopy(record, alignment);
        if (pushed)
            PopBlock();
    }

    template <class T>
    requires std::is_class_v<T>
    void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        const bool pushed = NeedsBlock();
        if (pushed)
            PushBlock(SizeOf(data, m_WidePointers), &data, AlignmentOf<T>());
        AlignPosition(AlignmentOf<T>());
        data.Transfer(*this);
        if (pushed)
            PopBlock();
    }

    // The size a structure takes in the blob (pointees not counted), rounded
    // up to its alignment.
    template <class T> static uint64_t SizeOf(T& data, bool widePointers)
    {
        BlobSize size(widePointers);
        data.Transfer(size);
        return AlignUp(size.GetSize(), AlignmentOf<T>());
    }

    // Where a value of the type starts: scalars at their size, pointers at
    // kPointerAlignment, structures at their declared kBlobAlignment or
    // kStructureAlignment.
    template <class T> static constexpr uint64_t AlignmentOf()
    {
        if constexpr (std::is_arithmetic_v<T>)
            return sizeof(T);
        else if constexpr (blob_detail::IsOffsetPtr<T>::value)
            return kPointerAlignment;
        else if constexpr (requires { T::kBlobAlignment; })
            return T::kBlobAlignment;
        else
            return kStructureAlignment;
    }

    static uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

private:
    struct Block
    {
        uint64_t offset;
        uint64_t position;
        const void* source;
        uint64_t size;
    };

    // Lays out a structure's fields by the writer's rules without writing.
    class BlobSize : public TransferBase
    {
    public:
        explicit BlobSize(bool widePointers) : m_Size(0), m_WidePointers(widePointers) {}
        static constexpr bool IsWriting() { return true; }
        uint64_t GetSize() const { return m_Size; }

        template <class T>
        requires std::is_arithmetic_v<T>
        void Transfer(T&, const char*, TransferMetaFlags = kNoTransferMetaFlags)
        {
            m_Size = AlignUp(m_Size, sizeof(T)) + sizeof(T);
        }
        template <class T> void Transfer(OffsetPtr<T>&, const char*, TransferMetaFlags = kNoTransferMetaFlags)
        {
            m_Size = AlignUp(m_Size, kPointerAlignment) + (m_WidePointers ? 8 : 4);
        }
        template <class T> void TransferArray(OffsetPtr<T>& pointer, uint64_t, const char* name)
        {
            Transfer(pointer, name);
        }
        template <class T>
        requires std::is_class_v<T>
        void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferMetaFlags)
        {
            m_Size = AlignUp(m_Size, AlignmentOf<T>());
            data.Transfer(*this);
        }

    private:
        uint64_t m_Size;
        bool m_WidePointers;
    };

    // The stride of an array element: pointer elements take a whole pointer
    // slot whatever the pointer width.
    template <class T> static uint64_t ElementSizeOf(T& element, bool widePointers)
    {
        if constexpr (std::is_arithmetic_v<T>)
            return sizeof(T);
        else if constexpr (blob_detail::IsOffsetPtr<T>::value)
            return kPointerAlignment;
        else
            return SizeOf(element, widePointers);
    }

    // A value written with no block of its own open gets one.
    bool NeedsBlock() const { return m_NeedsBlock || m_Blocks.empty(); }
    void AlignPosition(uint64_t alignment);
    void WriteAtPosition(const void* data, uint64_t size);
    void WriteBytes(uint64_t offset, const void* data, uint64_t size);
    void EnsureSize(uint64_t size);
    static void SwapBytes(void* data, size_t size);

    dynamic_array<uint8_t>* m_Output;
    int32_t m_TargetPlatform;
    bool m_NeedsBlock;
    bool m_ReduceCopies;
    bool m_WidePointers;
    bool m_Swap;
    dynamic_array<Block> m_Blocks;
};
