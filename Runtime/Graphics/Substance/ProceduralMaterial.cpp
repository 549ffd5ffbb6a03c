#include "Runtime/Graphics/Substance/ProceduralMaterial.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>

namespace
{
void InitializeProceduralMaterialClass()
{
    GetTextureReloadHooks().reloadProceduralMaterials = &ProceduralMaterial::ReloadAll;
}

void CleanupProceduralMaterialClass()
{
    if (GetTextureReloadHooks().reloadProceduralMaterials == &ProceduralMaterial::ReloadAll)
        GetTextureReloadHooks().reloadProceduralMaterials = nullptr;
}

bool IsOnRequestBehavior(int32_t behavior)
{
    return behavior == kProceduralGenerateOnRequest || behavior == kProceduralGenerateOnRequestCached;
}

bool IsCachedBehavior(int32_t behavior)
{
    return behavior == kProceduralGenerateAtLoadCached || behavior == kProceduralGenerateOnRequestCached;
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(ProceduralMaterial, &InitializeProceduralMaterialClass, nullptr,
                             &CleanupProceduralMaterialClass);

ProceduralMaterial::ProceduralMaterial(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Textures(kMemSubstance)
{
}

ProceduralMaterial::~ProceduralMaterial() = default;

void ProceduralMaterial::SetSubstancePackage(SubstanceArchive* archive)
{
    m_SubstancePackage = PPtr<SubstanceArchive>(archive);
}

void ProceduralMaterial::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    ReleaseHandle();
    if (SubstanceSystem* system = GetSubstanceSystem(); system != nullptr && HasFlag(kProceduralAnimated))
        system->RemoveAnimated(GetInstanceID());
}

void ProceduralMaterial::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    m_Data.m_MaterialInstanceID = GetInstanceID();
    RefreshData();
    m_Data.m_Flags |= kProceduralRegenerateAll;
    FixAlphaSourceUIDs();
    const int32_t behavior = m_Data.m_LoadingBehavior;
    SubstanceSystem* system = GetSubstanceSystem();
    if (behavior != kProceduralGenerateOnRequest && behavior != kProceduralUseBaked &&
        behavior != kProceduralBakeAndDiscard && behavior != kProceduralGenerateOnRequestCached &&
        !HasFlag(kProceduralFailed))
    {
        m_PendingGenerations = 1;
        if (system != nullptr)
            system->QueueSubstance(*this, false);
    }
    if (system != nullptr)
        system->AddAnimated(*this);
}

void ProceduralMaterial::RefreshData()
{
    if (m_Textures.empty())
    {
        m_Data.m_Flags |= kProceduralFailed;
        return;
    }
    if (SubstanceArchive* archive = m_SubstancePackage.Resolve())
        m_Data.SetPackage(archive->GetPackageData());
    else
    {
        m_SubstancePackage = PPtr<SubstanceArchive>();
        if (m_Data.m_LoadingBehavior != kProceduralBakeAndDiscard)
        {
            m_Data.m_Flags |= kProceduralFailed;
            return;
        }
        m_Data.SetPackage(nullptr);
    }

    size_t imageIndex = 0;
    for (SubstanceInput& input : m_Data.m_Inputs)
    {
        if (input.internalType != kSubstanceInternalImage)
            continue;
        if (input.value.texture.Resolve() == nullptr)
            input.value.texture = PPtr<Texture2D>();
        if (m_Data.m_InputImages.size() < imageIndex + 1)
            m_Data.m_InputImages.emplace_back();
        m_Data.m_InputImages[imageIndex].textureInstanceID = input.value.texture.GetInstanceID();
        ++imageIndex;
    }

    m_Data.m_OutputInfos.resize(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = m_Textures[i].Resolve();
        SubstanceOutputInfo& info = m_Data.m_OutputInfos[i];
        if (texture == nullptr)
        {
            m_Textures[i] = PPtr<ProceduralTexture>();
            info = SubstanceOutputInfo();
            m_Data.m_Flags |= kProceduralFailed;
            return;
        }
        info = texture->GetOutputInfo();
        info.usageMode = texture->GetLightmapFormat();
        info.present = texture->HasGeneratedData() && texture->GetDataWidth() != 0;
        if (ResolveInstanceID(texture->GetMaterialInstanceID()) == nullptr)
            texture->SetOwner(GetInstanceID());
    }
}

void ProceduralMaterial::FixAlphaSourceUIDs()
{
    for (SubstanceOutputInfo& info : m_Data.m_OutputInfos)
    {
        if (info.alphaSource == 0 || SubstancePackageUID(info.alphaSourceUID) != 0)
            continue;
        for (const SubstanceOutputInfo& source : m_Data.m_OutputInfos)
            if (source.type == info.alphaSource)
            {
                info.alphaSourceUID = (info.alphaSourceUID & 0xFFFFFFFFull) |
                                      (uint64_t(SubstancePackageUID(source.textureUID)) << 32);
                break;
            }
    }
}

void ProceduralMaterial::RebuildTextures()
{
    if (HasFlag(kProceduralCloneNotSetUp))
    {
        SetupClone(true);
        return;
    }
    if (m_Data.m_LoadingBehavior == kProceduralBakeAndDiscard && IsGamePlaying())
        return;
    ++m_PendingGenerations;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueSubstance(*this, false);
}

ProceduralMaterial* ProceduralMaterial::Clone(ProceduralMaterial& source)
{
    Object* object = CreateObjectFromType(GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    ProceduralMaterial* copy = static_cast<ProceduralMaterial*>(object);
    copy->Reset();
    copy->AfterLoad(4);
    copy->m_SubstancePackage = source.m_SubstancePackage;
    copy->m_Data.m_PrototypeName = source.m_Data.m_PrototypeName;
    copy->m_Width = source.m_Width;
    copy->m_Height = source.m_Height;
    copy->m_GenerateMipmaps = source.m_GenerateMipmaps;
    copy->m_Textures = source.m_Textures;
    copy->m_AnimationUpdateRate = source.m_AnimationUpdateRate;
    copy->m_Data.m_Inputs = source.m_Data.m_Inputs;
    copy->m_Data.m_Flags =
        (source.m_Data.m_Flags & ~uint32_t(kProceduralFixedSizeAndSeed)) | kProceduralCloneNotSetUp |
        kProceduralKeepLinkedData;
    copy->m_Data.SetPackage(source.m_Data.GetPackage());
    copy->m_Data.m_LoadingBehavior = source.m_Data.m_LoadingBehavior;
    copy->m_Data.m_Hash = source.m_Data.m_Hash;
    if (!source.HasFlag(kProceduralFrozen))
        copy->RefreshData();
    return copy;
}

void ProceduralMaterial::SetupClone(bool rename)
{
    m_Data.m_Flags &= ~uint32_t(kProceduralCloneNotSetUp);
    if (m_Data.m_LoadingBehavior == kProceduralBakeAndDiscard && IsGamePlaying())
        return;
    for (PPtr<ProceduralTexture>& entry : m_Textures)
    {
        const ProceduralTexture* source = entry.Resolve();
        if (source == nullptr)
            continue;
        ProceduralTexture* clone = ProceduralTexture::CreateClone(*source, this);
        if (clone == nullptr)
            continue;
        if (rename)
        {
            core::string name(clone->GetName(), kMemString);
            name.append(" (Clone)");
            clone->SetName(name.c_str());
        }
        entry = PPtr<ProceduralTexture>(clone);
    }
    MarkEveryInputDirty();
    m_Data.m_Flags |= kProceduralRegenerateAll;
    RefreshData();
    if (IsOnRequestBehavior(m_Data.m_LoadingBehavior))
        m_Data.m_Flags |= kProceduralGenerationRequested;
    if (SubstanceSystem* system = GetSubstanceSystem(); system != nullptr && !system->QueuePack(*this))
        ++m_PendingGenerations;
}

void ProceduralMaterial::MarkEveryInputDirty()
{
    for (SubstanceInput& input : m_Data.m_Inputs)
        input.flags |= kSubstanceInputDirty;
}

bool ProceduralMaterial::CanSetInputs() const
{
    if (m_Data.m_LoadingBehavior == kProceduralBakeAndDiscard && IsGamePlaying())
    {
        LogReportFormat(kLogModeWarning, GetInstanceID(),
                        "ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.", GetName());
        return false;
    }
    return true;
}

SubstanceInput* ProceduralMaterial::FindInput(const char* name)
{
    for (SubstanceInput& input : m_Data.m_Inputs)
        if (std::strcmp(input.name.c_str(), name) == 0)
            return &input;
    for (SubstanceInput& input : m_Data.m_Inputs)
        if (std::strcmp(input.label.c_str(), name) == 0)
            return &input;
    return nullptr;
}

void ProceduralMaterial::SetInputValue(const char* name, const SubstanceValue& value)
{
    if (!CanSetInputs())
        return;
    SubstanceInput* input = FindInput(name);
    if (input == nullptr || HasFlag(kProceduralFailed))
        return;
    ApplyInputValue(*input, value);
}

void ProceduralMaterial::ApplyInputValue(SubstanceInput& input, SubstanceValue value)
{
    input.ClampValue(value);
    bool changed = true;
    if (input.type == kSubstanceInputTypeTexture)
        input.value.texture = value.texture;
    else
    {
        const int components = SubstanceComponentCount(input.internalType);
        changed = false;
        for (int i = 0; i < components; ++i)
            if (input.value.scalar[i] != value.scalar[i])
                changed = true;
        if (changed)
            for (int i = 0; i < components; ++i)
                input.value.scalar[i] = value.scalar[i];
    }
    if (changed)
    {
        input.flags |= kSubstanceInputChanged;
        if (IsCachedBehavior(m_Data.m_LoadingBehavior))
        {
            m_Data.m_Flags |= kProceduralInputsChangedAtRunTime;
            MarkEveryInputDirty();
            m_Data.m_Flags |= kProceduralRegenerateAll;
        }
    }
    // These two are fixed in the linked data: the material links anew with them free.
    if (HasFlag(kProceduralFixedSizeAndSeed) && (input.name == "$outputsize" || input.name == "$randomseed"))
    {
        m_Data.m_Flags &= ~uint32_t(kProceduralFixedSizeAndSeed);
        ReleaseHandle();
        if (SubstanceArchive* archive = m_SubstancePackage.Resolve())
            m_Data.SetPackage(archive->GetPackageData());
    }
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate < 1)
        return;
    if (!(time < m_LastAnimationTime || time > m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f))
        return;
    m_LastAnimationTime = time;
    SubstanceValue value;
    value.scalar[0] = time;
    SetInputValue("$time", value);
    RebuildTextures();
}

void ProceduralMaterial::ReleaseHandle()
{
    if (SubstanceLinkedHandle* handle = m_Data.GetLinkedHandle())
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->ForgetHandleMaterial(*handle, GetInstanceID());
    m_Data.ReleaseRefs();
    MarkEveryInputDirty();
    m_Data.m_Flags |= kProceduralRegenerateAll;
}

void ProceduralMaterial::ApplyData(const ProceduralMaterialData& data)
{
    // The values set on the material while the copy was away win.
    dynamic_array<SubstanceInput> live(m_Data.m_Inputs);
    m_Data.CopyFrom(data);
    for (SubstanceInput& input : m_Data.m_Inputs)
        for (const SubstanceInput& own : live)
            if (own.name == input.name)
            {
                input.value = own.value;
                break;
            }
    ApplyOutputInfos();
}

void ProceduralMaterial::ApplyOutputInfos()
{
    for (SubstanceOutputInfo& info : m_Data.m_OutputInfos)
    {
        Object* object = ResolveInstanceID(info.textureInstanceID);
        ProceduralTexture* texture = dynamic_cast<ProceduralTexture*>(object);
        if (texture == nullptr)
            continue;
        SubstanceOutputInfo& target = texture->GetOutputInfo();
        const int32_t uploadState = target.uploadState;
        const uint32_t runtimeFlags = target.runtimeFlags;
        target = info;
        target.uploadState = uploadState;
        target.runtimeFlags = runtimeFlags;
        const bool present = texture->HasGeneratedData() && texture->GetDataWidth() != 0;
        target.present = present;
        info.present = present;
    }
}

void ProceduralMaterial::CheckFrozen(const char* operation) const
{
    if (HasFlag(kProceduralFrozen))
        RaiseInvalidOperationException(
            "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.",
            GetName(), operation);
}

void ProceduralMaterial::ReloadAll(bool unloadTextures, bool regenerate)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(GetTypeStatic(), materials, false);
    if (materials.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->WaitForAll();
    for (Object* object : materials)
    {
        ProceduralMaterial& material = *static_cast<ProceduralMaterial*>(object);
        bool keep = false;
        if (unloadTextures)
            for (const PPtr<ProceduralTexture>& entry : material.m_Textures)
            {
                ProceduralTexture* texture = entry.Resolve();
                if (texture == nullptr)
                    continue;
                const int32_t state = texture->GetOutputInfo().uploadState;
                if (state == kSubstanceUploadBaked || state == kSubstanceUploadGenerated)
                {
                    texture->SetHasGeneratedData(false);
                    texture->UnloadFromGPU(false);
                }
                else
                    keep = true;
            }
        material.m_Data.m_Flags |= kProceduralTexturesReloaded;
        if (!regenerate || keep)
            continue;
        if (material.m_Data.m_LoadingBehavior == kProceduralBakeAndDiscard)
        {
            for (const PPtr<ProceduralTexture>& entry : material.m_Textures)
                if (ProceduralTexture* texture = entry.Resolve())
                    texture->ReloadToGPU();
        }
        else
        {
            material.MarkEveryInputDirty();
            material.m_Data.m_Flags |= kProceduralRegenerateAll;
            material.RebuildTextures();
        }
    }
    if (system != nullptr)
        system->WaitForAll();
}

// The serialized form.

template <class TransferFunction> void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        for (PPtr<ProceduralTexture>& texture : m_Textures)
            transfer.Transfer(texture, "data");
        TRANSFER(m_SubstancePackage);
        for (SubstanceInput& input : m_Data.m_Inputs)
            transfer.Transfer(input.value.texture, "texture");
        if (m_Data.m_PrototypeName.empty())
            m_Data.m_PrototypeName = GetName();
        return;
    }
    else
    {
        bool sizeRead = false;
        if constexpr (TransferFunction::IsConvertingReader())
            if (transfer.IsVersionAtMost(2))
            {
                // Old data kept one maximum size for both sides.
                int32_t maximumSize = m_Width;
                transfer.Transfer(maximumSize, "m_MaximumSize");
                if (transfer.DidReadLastField())
                    m_Width = m_Height = maximumSize;
                sizeRead = true;
            }
        if (!sizeRead)
        {
            TRANSFER(m_Width);
            TRANSFER(m_Height);
        }
        TRANSFER(m_GenerateMipmaps);
        if constexpr (TransferFunction::IsConvertingReader())
            if (!transfer.DidReadLastField())
                m_GenerateMipmaps = true;
        transfer.Align();
        TRANSFER(m_Textures);
        transfer.Align();

        uint32_t& flags = m_Data.m_Flags;
        transfer.Transfer(flags, "m_Flags");
        // The run-time bit goes out as it stands and is never kept.
        const uint32_t stored = flags;
        flags &= ~uint32_t(kProceduralInputsChangedAtRunTime);
        if constexpr (TransferFunction::IsReading())
        {
            m_Data.m_LoadingBehavior = int32_t(stored & 1u);
            flags &= ~uint32_t(1u | kProceduralInputsChangedAtRunTime);
        }
        transfer.Transfer(m_Data.m_LoadingBehavior, "m_LoadingBehavior");
        TRANSFER(m_SubstancePackage);
        transfer.Transfer(m_Data.m_Inputs, "m_Inputs");
        transfer.Align();
        transfer.Transfer(m_Data.m_PrototypeName, "m_PrototypeName");
        if (m_Data.m_PrototypeName.empty())
            m_Data.m_PrototypeName = GetName();
        TRANSFER(m_AnimationUpdateRate);
        transfer.Transfer(m_Data.m_Hash, "m_Hash");
        if constexpr (TransferFunction::IsReading())
        {
            FitArrayToSize(m_Textures);
            FitArrayToSize(m_Data.m_Inputs);
        }
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(ProceduralMaterial);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)
