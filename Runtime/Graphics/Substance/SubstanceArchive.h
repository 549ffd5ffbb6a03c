#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Serialization/TransferObject.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>

// What the materials of one package share: its assembly bytes and the
// linking state of a batch. Counted: every material data copy holds one
// reference, on whichever thread it is destroyed.
struct SubstancePackageData
{
    explicit SubstancePackageData(MemLabel label);
    ~SubstancePackageData();
    SubstancePackageData(const SubstancePackageData&) = delete;
    SubstancePackageData& operator=(const SubstancePackageData&) = delete;

    void AddRef() { references.fetch_add(1, std::memory_order_relaxed); }
    // Frees the record with the last reference.
    void Release();

    MemLabel memoryLabel;
    std::atomic<int32_t> references{1};
    // Linked data kept for later copies of a prototype (Substance label, 32-byte aligned).
    std::map<core::string, void*> savedLinkedData;
    dynamic_array<uint8_t> assembly;
    bool pushed = false;
    std::set<core::string> pushedPrototypes;
};

// A package asset: the assembly bytes that procedural materials link their
// prototypes from.
class SubstanceArchive : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(SubstanceArchive, NamedObject)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    SubstanceArchive(MemLabel label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    void AfterLoad(int32_t mode) override;

    const dynamic_array<uint8_t>& GetAssembly() const { return m_PackageData; }
    void SetAssembly(const uint8_t* data, size_t size);
    // The package record made at load; null before. Callers that keep it take a reference.
    SubstancePackageData* GetPackageData() const { return m_Package; }

private:
    dynamic_array<uint8_t> m_PackageData;
    SubstancePackageData* m_Package = nullptr;
};
