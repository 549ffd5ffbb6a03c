#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Services/Strings/InternedString.h"

// A dependency name as it travels: a string. The converting reader takes
// the stored elements whatever string type the stored tree names them by.
struct PreloadDependencyName
{
    core::string text;
};

template <> struct SerializeTraits<PreloadDependencyName>
{
    typedef PreloadDependencyName value_type;
    typedef char element_type;
    static const char* GetTypeString(const PreloadDependencyName*) { return CommonString("string"); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> static void Transfer(PreloadDependencyName& data, TransferFunction& transfer)
    {
        SerializeTraits<core::string>::Transfer(data.text, transfer);
    }
};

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
    dynamic_array<PreloadDependencyName> names;
    for (const InternedString& name : m_Dependencies)
        names.push_back(PreloadDependencyName{core::string(name.c_str())});
    transfer.Transfer(names, "m_Dependencies");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.DidReadLastField())
        {
            m_Dependencies.clear();
            for (const PreloadDependencyName& name : names)
                m_Dependencies.push_back(InternedString(name.text.c_str()));
        }
    }
    transfer.Align();
}
