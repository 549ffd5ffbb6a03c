#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Services/Strings/InternedString.h"

// The asset that lists what a shared-assets file loads first.
class PreloadData : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(PreloadData, NamedObject)

public:
    PreloadData(MemLabel label, ObjectCreationMode mode);
    ~PreloadData() override;

    bool GetConstantClassFlag() const override { return true; }

    // Appends the instance IDs of the assets, in load order.
    void GetAssetInstanceIDs(dynamic_array<int32_t>& out) const;

    dynamic_array<PPtr<Object>>& GetAssets() { return m_Assets; }
    dynamic_array<InternedString>& GetDependencies() { return m_Dependencies; }

private:
    dynamic_array<PPtr<Object>> m_Assets;
    dynamic_array<InternedString> m_Dependencies;
};
