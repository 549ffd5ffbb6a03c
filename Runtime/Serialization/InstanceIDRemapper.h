#pragma once

#include "Runtime/Core/Containers/StlAllocator.h"

#include <cstdint>
#include <map>
#include <utility>

// Where a persistent object is stored: its file's index and its local
// identifier in that file.
struct SerializedObjectIdentifier
{
    int32_t fileIndex = -1;
    int64_t localIdentifier = 0;

    bool operator<(const SerializedObjectIdentifier& other) const
    {
        return fileIndex != other.fileIndex ? fileIndex < other.fileIndex : localIdentifier < other.localIdentifier;
    }
    bool operator==(const SerializedObjectIdentifier& other) const
    {
        return fileIndex == other.fileIndex && localIdentifier == other.localIdentifier;
    }
};

// Hands out the instance IDs of stored objects (positive even numbers from 2)
// and maps them back. A file loaded whole may take one contiguous block of
// IDs instead, ID = base + 2 × local identifier, which needs no map entries.
// The caller serialises access (the persistent manager's mutex).
class InstanceIDRemapper
{
public:
    InstanceIDRemapper();

    // False (and (-1, 0)) for an ID that no stored object has.
    bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& out) const;
    // 0 for file index -1; a new ID for an address met for the first time.
    int32_t SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier);

    // Reserves base = highest + 2 up to base + 2 × largest for the file. A
    // block that cannot hold the identifiers in positive 32-bit IDs (a
    // negative or too large identifier) is refused: those objects then take
    // mapped IDs.
    bool ReserveBlock(int32_t fileIndex, int64_t smallestLocalIdentifier, int64_t largestLocalIdentifier);
    // The block's IDs stay taken but no longer map back.
    void EndBlock();
    bool IsBlockActive() const { return m_BlockFileIndex != -1; }
    int32_t GetBlockBase() const { return m_BlockBase; }
    int32_t GetBlockEnd() const { return m_BlockEnd; }

    // Forgets a mapped ID in both directions.
    void Remove(int32_t instanceID);

    int32_t GetHighestInstanceID() const { return m_HighestID; }
    size_t GetMappedCount() const { return m_Backward.size(); }

private:
    typedef std::map<SerializedObjectIdentifier, int32_t, std::less<SerializedObjectIdentifier>,
                     stl_allocator<std::pair<const SerializedObjectIdentifier, int32_t>, kMemSerialization>>
        ForwardMap;
    typedef std::map<int32_t, SerializedObjectIdentifier, std::less<int32_t>,
                     stl_allocator<std::pair<const int32_t, SerializedObjectIdentifier>, kMemSerialization>>
        BackwardMap;

    bool InBlock(const SerializedObjectIdentifier& identifier) const;

    ForwardMap m_Forward;
    BackwardMap m_Backward;
    int32_t m_HighestID;
    int32_t m_BlockBase;
    int32_t m_BlockEnd;
    int32_t m_BlockFileIndex;
};
