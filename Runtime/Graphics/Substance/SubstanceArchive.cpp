/*
 * Gives a package asset's assembly bytes a counted record that can outlive the asset. Loading
 * fills m_PackageData through Transfer, then AfterLoad copies it into a fresh SubstancePackageData
 * on which the archive holds one reference. Other holders add their own, and the last Release
 * deletes the record.
 */
#include "Runtime/Graphics/Substance/SubstanceArchive.h"

#include "Runtime/Core/Memory/MemoryManager.h"

SubstancePackageData::SubstancePackageData(MemLabel label) : memoryLabel(label), assembly(label) {}

SubstancePackageData::~SubstancePackageData()
{
    for (auto& entry : savedLinkedData)
        if (entry.second != nullptr)
            FreeWithLabel(entry.second, kMemSubstance);
}

void SubstancePackageData::Release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is stored in the record that is about to go, so it is copied out before the
        // delete.
        const MemLabel label = memoryLabel;
        SubstancePackageData* self = this;
        CORVA_DELETE(self, label);
    }
}

CORVA_IMPLEMENT_OBJECT_CLASS(SubstanceArchive);

SubstanceArchive::SubstanceArchive(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_PackageData(kMemSubstance)
{
}

SubstanceArchive::~SubstanceArchive()
{
    if (m_Package != nullptr)
        m_Package->Release();
}

void SubstanceArchive::SetAssembly(const uint8_t* data, size_t size)
{
    m_PackageData.assign(data, data + size);
}

void SubstanceArchive::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // On a repeated load the old record stays with whoever still holds a reference, old bytes
    // included.
    if (m_Package != nullptr)
        m_Package->Release();
    m_Package = CORVA_NEW(SubstancePackageData, kMemSubstance)(kMemSubstance);
    m_Package->assembly.assign(m_PackageData.begin(), m_PackageData.end());
}

template <class TransferFunction> void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_PackageData);
    transfer.Align();
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(SubstanceArchive);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive)
