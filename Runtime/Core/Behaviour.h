#pragma once

#include "Runtime/Core/GameObject.h"

#include <cstdint>

// A component that can be switched on and off. It is registered with the
// systems that drive it exactly while it is enabled and its game object is
// active in the hierarchy; every change of that state makes one call of
// AddToManager or RemoveFromManager, which the concrete classes supply.
class Behaviour : public Corva::Component
{
    CORVA_DECLARE_OBJECT_CLASS(Behaviour, Corva::Component)

public:
    Behaviour(MemLabel label, ObjectCreationMode mode);
    ~Behaviour() override;

    void AfterLoad(int32_t mode) override;
    void Deactivate(int32_t operation) override;
    bool IsBehaviour() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    // Registers or unregisters so that the behaviour is added exactly when it
    // is enabled and the game object is active.
    void UpdateEnabledState(bool active);
    bool IsAddedToManager() const { return m_IsAdded != 0; }

private:
    bool IsGameObjectActive() const;

    uint8_t m_Enabled;
    uint8_t m_IsAdded;
};
