#include "Runtime/Network/Multiplayer/NetworkViewIDAllocator.h"

NetworkViewIDAllocator::NetworkViewIDAllocator()
    : m_PendingBatchRequests(0), m_BatchSize(0), m_MinimumViewIDs(0), m_ClientPlayer(-1), m_ServerPlayer(0)
{
}

void NetworkViewIDAllocator::Clear(uint32_t batchSize, uint32_t minimumViewIDs, int32_t serverPlayer,
                                   int32_t clientPlayer)
{
    m_BatchOwners.clear();
    m_ReceivedBatches.clear();
    m_FreeRanges.clear();
    m_PendingBatchRequests = 0;
    m_BatchSize = batchSize;
    m_MinimumViewIDs = minimumViewIDs;
    m_ServerPlayer = serverPlayer;
    m_ClientPlayer = clientPlayer;
}

uint32_t NetworkViewIDAllocator::AllocateBatch(int32_t player)
{
    m_BatchOwners.push_back(player);
    return uint32_t(m_BatchOwners.size() - 1);
}

void NetworkViewIDAllocator::AddBatch(uint32_t batchIndex)
{
    m_ReceivedBatches.push_back(int32_t(batchIndex));
    m_FreeRanges.push_back(FreeRange{batchIndex * m_BatchSize, m_BatchSize});
}

int32_t NetworkViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.IsSceneID())
        return m_ServerPlayer;
    const uint32_t batch = m_BatchSize != 0 ? viewID.id / m_BatchSize : 0;
    if (m_ReceivedBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    for (int32_t received : m_ReceivedBatches)
        if (uint32_t(received) == batch)
            return m_ClientPlayer;
    return m_ServerPlayer;
}
