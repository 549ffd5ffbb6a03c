#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Services/Strings/InternedString.h"

// The asset that lists what a shared-assets file loads first.
class PreloadData : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(PreloadData, NamedObject)

public:
    PreloadData(MemLabel label, ObjectCreationMode mode);
    ~PreloadData() override;

    bool GetConstantClassFlag() const override { return true; }

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // Appends the instance IDs of the assets, in load order.
    void GetAssetInstanceIDs(dynamic_array<int32_t>& out) const;

    dynamic_array<PPtr<Object>>& GetAssets() { return m_Assets; }
    dynamic_array<InternedString>& GetDependencies() { return m_Dependencies; }

private:
    dynamic_array<PPtr<Object>> m_Assets;
    // Names of the asset bundles the assets depend on.
    dynamic_array<InternedString> m_Dependencies;
};

template <class TransferFunction> void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Align();
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;

    // Names travel as strings.
    dynamic_array<core::string> names;
    for (const InternedString& name : m_Dependencies)
        names.push_back(core::string(name.c_str()));
    transfer.Transfer(names, "m_Dependencies");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.DidReadLastField())
        {
            m_Dependencies.clear();
            for (const core::string& name : names)
                m_Dependencies.push_back(InternedString(name.c_str()));
        }
    }
    transfer.Align();
}
