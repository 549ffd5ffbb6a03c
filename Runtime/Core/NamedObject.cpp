#include "Runtime/Core/NamedObject.h"

#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"

#include <cstring>

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(NamedObject);

NamedObject::NamedObject(MemLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

NamedObject::~NamedObject() {}

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(name, m_Name.c_str()) != 0)
        m_Name.Assign(name, GetMemoryLabel());
}

void NamedObject::VirtualTransfer(BinaryStreamWriter& transfer)
{
    Transfer(transfer);
}

void NamedObject::VirtualTransfer(BinaryStreamReader& transfer)
{
    Transfer(transfer);
}

void NamedObject::VirtualTransfer(TypeTreeBuilder& transfer)
{
    transfer.TransferWithTypeString(*this, "Base", GetType()->className, kNoTransferMetaFlags);
}

void NamedObject::VirtualTransfer(BinaryStreamReaderSwapped& transfer)
{
    Transfer(transfer);
}
