#pragma once

#include "Platform/Transport/TransportTypes.h"
#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/DynamicBitset.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Network/Multiplayer/NetworkViewID.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

// A component that shares its game object over the network under a view
// ID. While enabled it is listed with the network manager: among the views
// that synchronise state when it observes a component, else among the
// others, and always among all views.
class NetworkView : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(NetworkView, Behaviour)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    NetworkView(MemLabel label, ObjectCreationMode mode);
    ~NetworkView() override;

    void AddToManager() override;
    void RemoveFromManager() override;

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewIDValue(const NetworkViewID& viewID) { m_ViewID = viewID; }
    uint32_t GetGroup() const { return m_Group; }
    void SetGroup(uint32_t group) { m_Group = group & 31u; }
    const transport::SystemAddress& GetOwnerAddress() const { return m_Owner; }
    void SetOwnerAddress(const transport::SystemAddress& owner) { m_Owner = owner; }
    Object* GetObserved() const { return m_Observed.Resolve(); }
    void SetObserved(Object* observed);

    NetworkViewID m_ViewID;
    PPtr<Object> m_Observed;
    transport::SystemAddress m_Owner;
    uint32_t m_Group;
    // 1: reliable and delta-compressed; any other value unreliable.
    int32_t m_StateSynchronization;
    dynamic_array<uint8_t> m_LastSentState;
    dynamic_array<uint8_t> m_LastReceivedState;
    // By init index.
    DynamicBitset m_InitialStateSent;
    DynamicBitset m_Scope;
    bool m_HasReceivedInitialState;

    ListNode<NetworkView> m_SourceNode;
    ListNode<NetworkView> m_AllViewsNode;
};
