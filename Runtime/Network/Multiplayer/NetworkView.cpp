#include "Runtime/Network/Multiplayer/NetworkView.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"

CORVA_IMPLEMENT_OBJECT_CLASS(NetworkView);

template <class TransferFunction> void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(NetworkView)
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(NetworkView);

NetworkView::NetworkView(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Group(0), m_StateSynchronization(1), m_InitialStateSent(label), m_Scope(label),
      m_HasReceivedInitialState(false), m_SourceNode(this), m_AllViewsNode(this)
{
}

NetworkView::~NetworkView() {}

void NetworkView::AddToManager()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->AddView(*this);
}

void NetworkView::RemoveFromManager()
{
    m_SourceNode.RemoveFromList();
    m_AllViewsNode.RemoveFromList();
}

void NetworkView::SetObserved(Object* observed)
{
    m_Observed = PPtr<Object>(observed);
    if (IsAddedToManager())
    {
        RemoveFromManager();
        AddToManager();
    }
}
