#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/EditorExtension.h"
#include "Runtime/Services/Strings/InternedString.h"

// Base of every asset that has a name.
class NamedObject : public EditorExtension
{
    CORVA_DECLARE_OBJECT_CLASS(NamedObject, EditorExtension)

public:
    NamedObject(MemLabel label, ObjectCreationMode mode);
    ~NamedObject() override;

    // Never null; empty when unnamed.
    const char* GetName() const override { return m_Name.c_str(); }
    // Keeps the interned text when the name does not change.
    void SetName(const char* name) override;

    void VirtualTransfer(BinaryStreamWriter& transfer) override;
    void VirtualTransfer(BinaryStreamReader& transfer) override;
    void VirtualTransfer(TypeTreeBuilder& transfer) override;
    void VirtualTransfer(BinaryStreamReaderSwapped& transfer) override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    InternedString m_Name;
};

template <class TransferFunction> void NamedObject::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        // A field the data lacks leaves the name as it is.
        core::string name(m_Name.c_str(), kMemString);
        transfer.Transfer(name, "m_Name");
        m_Name.Assign(name.c_str(), kMemString);
    }
    else
    {
        core::string name(m_Name.c_str(), kMemString);
        transfer.Transfer(name, "m_Name");
    }
}
