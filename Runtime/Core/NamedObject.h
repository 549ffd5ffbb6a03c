#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/EditorExtension.h"
#include "Runtime/Serialization/TransferObject.h"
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

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
private:
    InternedString m_Name;
};

template <class TransferFunction> void NamedObject::Transfer(TransferFunction& transfer)
{
    // A name holds no object reference.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    else if constexpr (TransferFunction::IsReading())
    {
        core::string name(kMemString);
        transfer.Transfer(name, "m_Name");
        // A field the data lacks leaves the name as it is.
        if (transfer.DidReadLastField())
            m_Name.Assign(name.c_str(), kMemString);
    }
    else
    {
        core::string name(m_Name.c_str(), kMemString);
        transfer.Transfer(name, "m_Name");
    }
}
