#include "Runtime/Animation/AvatarMask.h"

#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
struct StoredAvatarMaskElement
{
    core::string m_Path;
    float m_Weight = 0.0f;

    static constexpr uint64_t kMinimumStreamSize = 8;
    static const char* GetTypeString() { return "AvatarMaskElement"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Path);
        transfer.Align();
        TRANSFER(m_Weight);
    }
};
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(AvatarMask);

AvatarMask::AvatarMask(MemLabel label, ObjectCreationMode mode) : Super(label, mode) {}

AvatarMask::~AvatarMask() = default;

bool AvatarMask::GetBodyPart(uint32_t part) const
{
    return part < kinova::kMaskBodyPartCount && m_Data.m_BodyParts[part] != 0;
}

void AvatarMask::SetBodyPart(uint32_t part, bool included)
{
    if (part < kinova::kMaskBodyPartCount)
        m_Data.m_BodyParts[part] = included ? 1u : 0u;
}

void AvatarMask::AddElement(const core::string& path, float weight)
{
    kinova::AvatarMaskElement element;
    element.m_Path = path;
    element.m_Weight = weight;
    m_Data.m_Elements.push_back(element);
}

template <class TransferFunction> void AvatarMask::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    dynamic_array<uint32_t> bodyParts(kMemTempAlloc);
    dynamic_array<StoredAvatarMaskElement> elements(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        bodyParts.assign(m_Data.m_BodyParts, m_Data.m_BodyParts + kinova::kMaskBodyPartCount);
        for (const kinova::AvatarMaskElement& element : m_Data.m_Elements)
            elements.push_back(StoredAvatarMaskElement{element.m_Path, element.m_Weight});
    }
    transfer.Transfer(bodyParts, "m_Mask");
    transfer.Transfer(elements, "m_Elements");
    if constexpr (TransferFunction::IsReading())
    {
        // A stored list of another length keeps what it has; missing parts are excluded.
        if (bodyParts.size() != kinova::kMaskBodyPartCount)
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "The avatar mask '%s' stores %u body parts instead of %u; the missing ones are excluded.",
                            GetName(), unsigned(bodyParts.size()), unsigned(kinova::kMaskBodyPartCount));
        for (uint32_t part = 0; part < kinova::kMaskBodyPartCount; ++part)
            m_Data.m_BodyParts[part] = part < bodyParts.size() ? bodyParts[part] : 0u;
        m_Data.m_Elements.clear();
        for (const StoredAvatarMaskElement& element : elements)
        {
            kinova::AvatarMaskElement stored;
            stored.m_Path = element.m_Path;
            stored.m_Weight = element.m_Weight;
            m_Data.m_Elements.push_back(stored);
        }
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AvatarMask);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(AvatarMask)
