#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Network/Multiplayer/NetworkViewID.h"

#include <cstdint>

// Hands out view IDs in batches: the server owns every batch and gives each
// client some; a client keeps the ranges of the batches it was given.
class NetworkViewIDAllocator
{
public:
    struct FreeRange
    {
        uint32_t first;
        uint32_t count;
    };

    NetworkViewIDAllocator();

    void Clear(uint32_t batchSize, uint32_t minimumViewIDs, int32_t serverPlayer, int32_t clientPlayer);
    // Server: the new batch's index, owned by player.
    uint32_t AllocateBatch(int32_t player);
    // Client: a batch the server gave this program.
    void AddBatch(uint32_t batchIndex);
    // The player index owning the view ID; -1 past a server's batches.
    int32_t FindOwner(const NetworkViewID& viewID) const;

    uint32_t GetBatchSize() const { return m_BatchSize; }
    uint32_t GetMinimumViewIDs() const { return m_MinimumViewIDs; }
    int32_t GetClientPlayer() const { return m_ClientPlayer; }
    int32_t GetServerPlayer() const { return m_ServerPlayer; }
    const dynamic_array<int32_t>& GetBatchOwners() const { return m_BatchOwners; }
    const dynamic_array<int32_t>& GetReceivedBatches() const { return m_ReceivedBatches; }
    const dynamic_array<FreeRange>& GetFreeRanges() const { return m_FreeRanges; }

    int32_t m_PendingBatchRequests;

private:
    dynamic_array<int32_t> m_BatchOwners;
    dynamic_array<int32_t> m_ReceivedBatches;
    dynamic_array<FreeRange> m_FreeRanges;
    uint32_t m_BatchSize;
    uint32_t m_MinimumViewIDs;
    int32_t m_ClientPlayer;
    int32_t m_ServerPlayer;
};
