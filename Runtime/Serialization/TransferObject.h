#pragma once

#include "Runtime/Core/Object.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"

// An engine object is transferred as the root field "Base", typed with its
// class's registered name; its template Transfer visits the base class's
// fields first (Super::Transfer(transfer)), then its own.
template <class T, class TransferFunction> void TransferObjectRoot(T& object, TransferFunction& transfer)
{
    transfer.TransferWithTypeString(object, CommonString("Base"), object.GetType()->className, kNoTransferMetaFlags);
}

// In the body of a class derived from Object (after CORVA_DECLARE_OBJECT_CLASS):
// the virtual transfers of every kind, each running the class's template
// Transfer, which the class defines in its source file before
// CORVA_IMPLEMENT_OBJECT_SERIALIZE.
#define CORVA_DECLARE_OBJECT_SERIALIZE()                                                                               \
public:                                                                                                                \
    using Super::VirtualTransfer;                                                                                      \
    void VirtualTransfer(BinaryStreamWriter& transfer) override;                                                       \
    void VirtualTransfer(BinaryStreamReader& transfer) override;                                                       \
    void VirtualTransfer(TypeTreeBuilder& transfer) override;                                                          \
    void VirtualTransfer(BinaryStreamReaderSwapped& transfer) override;                                                \
    void VirtualTransfer(PPtrRemapper& transfer) override;                                                             \
    void VirtualTransfer(TypeTreeConvertingReader& transfer) override;                                                 \
    template <class TransferFunction> void Transfer(TransferFunction& transfer);                                       \
                                                                                                                       \
private:

#define CORVA_IMPLEMENT_OBJECT_SERIALIZE(ClassName)                                                                    \
    void ClassName::VirtualTransfer(BinaryStreamWriter& transfer)                                                      \
    {                                                                                                                  \
        TransferObjectRoot(*this, transfer);                                                                           \
    }                                                                                                                  \
    void ClassName::VirtualTransfer(BinaryStreamReader& transfer)                                                      \
    {                                                                                                                  \
        TransferObjectRoot(*this, transfer);                                                                           \
    }                                                                                                                  \
    void ClassName::VirtualTransfer(TypeTreeBuilder& transfer)                                                         \
    {                                                                                                                  \
        TransferObjectRoot(*this, transfer);                                                                           \
    }                                                                                                                  \
    void ClassName::VirtualTransfer(BinaryStreamReaderSwapped& transfer)                                               \
    {                                                                                                                  \
        TransferObjectRoot(*this, transfer);                                                                           \
    }                                                                                                                  \
    void ClassName::VirtualTransfer(PPtrRemapper& transfer)                                                            \
    {                                                                                                                  \
        TransferObjectRoot(*this, transfer);                                                                           \
    }                                                                                                                  \
    void ClassName::VirtualTransfer(TypeTreeConvertingReader& transfer)                                                \
    {                                                                                                                  \
        TransferObjectRoot(*this, transfer);                                                                           \
    }

// After a template Transfer defined in a source file (an object class's or a
// record's): makes it there for every transfer back end, so that other units
// (a derived class's Transfer, a containing record, a test or a tool) link
// against it at any optimisation level instead of relying on a copy the
// compiler happened to leave behind. cmake/CorvaTransferInstantiations.cmake
// checks that every such Transfer has it.
#define CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Type)                                                                      \
    template void Type::Transfer<BinaryStreamWriter>(BinaryStreamWriter&);                                             \
    template void Type::Transfer<BinaryStreamReader>(BinaryStreamReader&);                                             \
    template void Type::Transfer<BinaryStreamReaderSwapped>(BinaryStreamReaderSwapped&);                               \
    template void Type::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);                                                   \
    template void Type::Transfer<PPtrRemapper>(PPtrRemapper&);                                                         \
    template void Type::Transfer<TypeTreeConvertingReader>(TypeTreeConvertingReader&)
