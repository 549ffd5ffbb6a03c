#pragma once

#include "Runtime/Core/NamedObject.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

namespace physicskit
{
class PxMaterial;
}

// Friction and bounciness of colliders. Each material owns one kit material,
// made at its first after-load and refreshed whenever the after-load runs
// again; colliders without a material use the kit's first material.
class PhysicMaterial : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // The kit's numbering: 0 average, 1 minimum, 2 multiply, 3 maximum.
    static constexpr int32_t kCombineModeCount = 4;

    PhysicMaterial(MemLabel label, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    // Registers the field's former name "bouncyness".
    static void InitializeClass();

    void Reset() override;
    // Creates the kit material when there is none and pushes the values.
    void AfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;

    // The collider's own copy of shared (a default-valued one without shared),
    // made once: a material already copied for this collider is returned as it is.
    static PhysicMaterial* GetInstanceFor(PhysicMaterial* shared, int32_t colliderInstanceID);

    // Writes the values into target, or into the material's own kit material
    // when target is null (nothing when it has none).
    void ApplyToKitMaterial(physicskit::PxMaterial* target = nullptr) const;
    // Releases the kit material (the kit keeps it while shapes use it).
    void ReleaseKitMaterial();

    physicskit::PxMaterial* GetKitMaterial() const { return m_KitMaterial; }
    int32_t GetInstanceOwner() const { return m_InstanceOwner; }

    int32_t frictionCombine;
    int32_t bounceCombine;
    float dynamicFriction;
    float staticFriction;
    float bounciness;

private:
    // Values from data that would poison every body they reach get their
    // reset values back, with a report.
    void SanitizeLoadedValues();

    physicskit::PxMaterial* m_KitMaterial;
    int32_t m_InstanceOwner;
};

template <class TransferFunction> void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(dynamicFriction, "dynamicFriction");
    transfer.Transfer(staticFriction, "staticFriction");
    transfer.Transfer(bounciness, "bounciness");
    transfer.Transfer(frictionCombine, "frictionCombine");
    transfer.Transfer(bounceCombine, "bounceCombine");
    if constexpr (TransferFunction::IsReading())
        SanitizeLoadedValues();
}
