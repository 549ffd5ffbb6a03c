#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

// Transfers shared by the serialized shader records.
namespace shadertransfer
{
// Transfers the field; for a reader, answers whether the stored field was
// read into it (the converting reader leaves fields it cannot find).
template <class TransferFunction, class T> bool TransferField(TransferFunction& transfer, T& data, const char* name)
{
    if constexpr (TransferFunction::IsConvertingReader())
        return transfer.Transfer(data, name);
    else
    {
        transfer.Transfer(data, name);
        return true;
    }
}

// An enumeration: 32 bits in memory, one signed byte in the stream, so a
// stored 0xFF reads as -1.
template <class TransferFunction> void TransferEnum8(TransferFunction& transfer, int32_t& value, const char* name)
{
    int8_t stored = static_cast<int8_t>(value);
    if (TransferField(transfer, stored, name) && TransferFunction::IsReading())
        value = stored;
}

// A property name: its text in the stream. Reading "<noninit>" leaves the
// identifier as it is; an identifier of -1 is written as "<noninit>".
template <class TransferFunction>
void TransferPropertyName(TransferFunction& transfer, FastPropertyName& property, const char* name)
{
    core::string text(kMemShader);
    if constexpr (TransferFunction::IsWriting())
        text.assign(property.GetName());
    if (TransferField(transfer, text, name) && TransferFunction::IsReading() && !(text == "<noninit>"))
        property.Init(text.c_str());
}
} // namespace shadertransfer

// The transfers of the serialized shader records are defined in their units
// and made there for each transfer backend.
#define CORVA_INSTANTIATE_SHADER_TRANSFER(Type)                                                                        \
    template void Type::Transfer<BinaryStreamWriter>(BinaryStreamWriter&);                                             \
    template void Type::Transfer<BinaryStreamReader>(BinaryStreamReader&);                                             \
    template void Type::Transfer<BinaryStreamReaderSwapped>(BinaryStreamReaderSwapped&);                               \
    template void Type::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);                                                   \
    template void Type::Transfer<TypeTreeConvertingReader>(TypeTreeConvertingReader&)
