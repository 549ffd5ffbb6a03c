#pragma once

#include "Runtime/Animation/Kinova/AvatarMaskConversion.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

// An asset that restricts an animation layer: which body parts of a
// humanoid it may change, and a weight per transform path.
class AvatarMask : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(AvatarMask, NamedObject)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    AvatarMask(MemLabel label, ObjectCreationMode mode);
    ~AvatarMask() override;

    const kinova::AvatarMaskData& GetData() const { return m_Data; }

    // Parts at or past kinova::kMaskBodyPartCount are ignored (false).
    bool GetBodyPart(uint32_t part) const;
    void SetBodyPart(uint32_t part, bool included);

    uint32_t GetElementCount() const { return uint32_t(m_Data.m_Elements.size()); }
    void AddElement(const core::string& path, float weight);
    void ClearElements() { m_Data.m_Elements.clear(); }

private:
    kinova::AvatarMaskData m_Data;
};
