#pragma once

#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <type_traits>

// Small helpers for the transfer functions of value types, usable in headers
// that do not otherwise depend on the serialization code.

class BinaryStreamReaderSwapped;

// Meta flag of the small vector-like value types (vectors, quaternions,
// float colours), added to their own type node (TransferBase::AddMetaFlag).
constexpr uint32_t kFlowMappingStyleMetaFlag = 1u << 21;
// Meta flag of a mask field whose bits are edited one by one (layer masks).
constexpr uint32_t kBitwiseControlMetaFlag = 1u << 22;

// Whether the reader reverses the byte order of the scalars it reads.
template <class TransferFunction> bool ReadsSwappedScalars(const TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, BinaryStreamReaderSwapped>)
        return true;
    else if constexpr (TransferFunction::IsConvertingReader())
        return transfer.ConvertEndianness();
    else
        return false;
}

// A container field whose "Array" node carries the align flag, so that the
// stream is padded to 4 bytes right after the elements. TypeName gives the
// field's type ("vector", "map").
template <class Container, const char* (*TypeName)()> struct AlignedArrayRef
{
    Container& data;

    static const char* GetTypeString() { return TypeName(); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferMetaFlags);
        transfer.Align();
    }
};

namespace transfer_helpers_detail
{
inline const char* VectorTypeName()
{
    return "vector";
}
inline const char* MapTypeName()
{
    return "map";
}
} // namespace transfer_helpers_detail

template <class TransferFunction, class Container>
void TransferAlignedVector(TransferFunction& transfer, Container& data, const char* name)
{
    AlignedArrayRef<Container, &transfer_helpers_detail::VectorTypeName> field{data};
    transfer.Transfer(field, name);
}
template <class TransferFunction, class Container>
void TransferAlignedMap(TransferFunction& transfer, Container& data, const char* name)
{
    AlignedArrayRef<Container, &transfer_helpers_detail::MapTypeName> field{data};
    transfer.Transfer(field, name);
}
