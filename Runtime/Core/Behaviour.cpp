#include "Runtime/Core/Behaviour.h"

#include "Runtime/Services/Behaviours/BehaviourManager.h"

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Behaviour, &InitializeBehaviourManagers, nullptr, &CleanupBehaviourManagers);

namespace
{
// Shown as the component's check box.
constexpr TransferMetaFlags kEnabledFieldMetaFlags = kHideInEditorMask | 0x100;
} // namespace

Behaviour::Behaviour(MemLabel label, ObjectCreationMode mode)
    : Corva::Component(label, mode), m_Enabled(1), m_IsAdded(0)
{
}

Behaviour::~Behaviour() {}

template <class TransferFunction> void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledFieldMetaFlags);
    transfer.Align();
}

// Derived behaviours transfer these fields first.
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Behaviour);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

bool Behaviour::IsGameObjectActive() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

void Behaviour::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::Deactivate(int32_t)
{
    if (!m_IsAdded)
        return;
    m_IsAdded = 0;
    RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    if ((m_Enabled != 0) == enabled)
        return;
    m_Enabled = enabled;
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    const bool should = active && m_Enabled != 0;
    if (should == (m_IsAdded != 0))
        return;
    // The flag changes first: a re-entrant evaluation from the call sees the new state.
    m_IsAdded = should;
    if (should)
        AddToManager();
    else
        RemoveFromManager();
}
