/*
 * Copies and releases the material state that commands carry to the generation side. Construction,
 * assignment and CopyFromMaterial all go through CopyFrom, which duplicates input pixels but
 * shares the linked handle and the package by counted reference. The destructor gives those
 * references back through the same setters that took them.
 */
#include "Runtime/Graphics/Substance/ProceduralMaterialData.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"

#include <cstring>

void SubstanceLinkedHandle::Release()
{
    // fetch_sub returns the count before the decrement: with two holders the first call sees 2 and
    // leaves, the second sees 1 and disposes of the record. The acquire-release order makes the
    // other holders' writes visible to that last thread.
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->DestroyLinkedHandle(this);
    else
    {
        // Without the system no kit made a render handle: only the record is left.
        SubstanceLinkedHandle* self = this;
        CORVA_DELETE(self, kMemSubstance);
    }
}

// The member initializers have already nulled the pointers, so the assignment finds nothing to
// free.
SubstanceInputImage::SubstanceInputImage(const SubstanceInputImage& other)
{
    *this = other;
}

SubstanceInputImage& SubstanceInputImage::operator=(const SubstanceInputImage& other)
{
    // Without this exit, self-assignment would free the pixels it is about to copy.
    if (this == &other)
        return *this;
    FreeImages();
    textureInstanceID = other.textureInstanceID;
    if (other.decodedImage != nullptr)
    {
        decodedImage = CORVA_NEW(Image, kMemSubstance)();
        decodedImage->CopyFrom(*other.decodedImage);
    }
    // A null or zero-sized source buffer leaves the target at null and size 0, as FreeImages set
    // it.
    if (other.pixelCopy != nullptr && other.pixelCopySize != 0)
    {
        pixelCopy = static_cast<uint8_t*>(CORVA_MALLOC(kMemSubstance, other.pixelCopySize));
        std::memcpy(pixelCopy, other.pixelCopy, other.pixelCopySize);
        pixelCopySize = other.pixelCopySize;
    }
    return *this;
}

SubstanceInputImage::~SubstanceInputImage()
{
    FreeImages();
}

void SubstanceInputImage::FreeImages()
{
    if (decodedImage != nullptr)
        CORVA_DELETE(decodedImage, kMemSubstance);
    decodedImage = nullptr;
    if (pixelCopy != nullptr)
        CORVA_FREE(kMemSubstance, pixelCopy);
    // Cleared pointers make a repeated call harmless, such as the destructor after an assignment.
    pixelCopy = nullptr;
    pixelCopySize = 0;
}

ProceduralMaterialData::ProceduralMaterialData()
    : m_PrototypeName(kMemSubstance), m_Inputs(kMemSubstance), m_InputImages(kMemSubstance),
      m_OutputInfos(kMemSubstance)
{
}

// Delegating first gives the containers their label; the reference pointers start null, so the
// setters in CopyFrom release nothing.
ProceduralMaterialData::ProceduralMaterialData(const ProceduralMaterialData& other) : ProceduralMaterialData()
{
    CopyFrom(other);
}

ProceduralMaterialData& ProceduralMaterialData::operator=(const ProceduralMaterialData& other)
{
    CopyFrom(other);
    return *this;
}

ProceduralMaterialData::~ProceduralMaterialData()
{
    ReleaseRefs();
}

void ProceduralMaterialData::CopyFrom(const ProceduralMaterialData& other)
{
    if (this == &other)
        return;
    m_MaterialInstanceID = other.m_MaterialInstanceID;
    SetLinkedHandle(other.m_LinkedHandle);
    SetPackage(other.m_Package);
    m_PrototypeName = other.m_PrototypeName;
    m_Flags = other.m_Flags;
    m_Inputs = other.m_Inputs;
    m_InputImages = other.m_InputImages;
    m_OutputInfos = other.m_OutputInfos;
    m_Hash = other.m_Hash;
    m_LoadingBehavior = other.m_LoadingBehavior;
}

void ProceduralMaterialData::CopyFromMaterial(const ProceduralMaterial& material)
{
    CopyFrom(material.GetData());
    const dynamic_array<PPtr<ProceduralTexture>>& textures = material.GetTextures();
    for (SubstanceOutputInfo& info : m_OutputInfos)
    {
        // The copied mark is recomputed: an ID that is listed but no longer resolves counts as
        // absent.
        bool exists = false;
        for (const PPtr<ProceduralTexture>& texture : textures)
            if (texture.GetInstanceID() == info.textureInstanceID && texture.Resolve() != nullptr)
            {
                exists = true;
                break;
            }
        info.present = exists;
    }
}

void ProceduralMaterialData::SetLinkedHandle(SubstanceLinkedHandle* handle)
{
    if (handle == m_LinkedHandle)
        return;
    // The caller keeps its own reference: a new handle starts at 1 and goes to 2 here, so its
    // creator must still release once.
    if (handle != nullptr)
        handle->AddRef();
    if (m_LinkedHandle != nullptr)
        m_LinkedHandle->Release();
    m_LinkedHandle = handle;
}

void ProceduralMaterialData::SetPackage(SubstancePackageData* package)
{
    if (package == m_Package)
        return;
    if (package != nullptr)
        package->AddRef();
    if (m_Package != nullptr)
        m_Package->Release();
    m_Package = package;
}

void ProceduralMaterialData::ReleaseRefs()
{
    // Passing null drops the reference and stores null, so a second ReleaseRefs does nothing.
    SetLinkedHandle(nullptr);
    SetPackage(nullptr);
}
