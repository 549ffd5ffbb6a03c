#include "Runtime/Serialization/InstanceIDRemapper.h"

#include <cstdint>

InstanceIDRemapper::InstanceIDRemapper() : m_HighestID(0), m_BlockBase(0), m_BlockEnd(0), m_BlockFileIndex(-1) {}

bool InstanceIDRemapper::InBlock(const SerializedObjectIdentifier& identifier) const
{
    // Identifiers the block cannot hold take mapped IDs, so that no ID is
    // computed outside the reserved range.
    return identifier.fileIndex == m_BlockFileIndex && identifier.localIdentifier >= 0 &&
           int64_t(m_BlockBase) + 2 * identifier.localIdentifier <= int64_t(m_BlockEnd);
}

bool InstanceIDRemapper::InstanceIDToSerializedObjectIdentifier(int32_t instanceID,
                                                                SerializedObjectIdentifier& out) const
{
    if (IsBlockActive() && instanceID >= m_BlockBase && instanceID <= m_BlockEnd)
    {
        out.fileIndex = m_BlockFileIndex;
        out.localIdentifier = (instanceID - m_BlockBase) / 2;
        return true;
    }
    BackwardMap::const_iterator found = m_Backward.find(instanceID);
    if (found == m_Backward.end())
    {
        out = SerializedObjectIdentifier();
        return false;
    }
    out = found->second;
    return true;
}

int32_t InstanceIDRemapper::SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.fileIndex == -1)
        return 0;
    if (IsBlockActive() && InBlock(identifier))
        return m_BlockBase + int32_t(2 * identifier.localIdentifier);
    ForwardMap::iterator found = m_Forward.find(identifier);
    if (found != m_Forward.end())
        return found->second;
    // Every positive even ID is taken (a block can use up the rest): none
    // rather than one that wraps into another object's.
    if (m_HighestID > INT32_MAX - 2)
        return 0;
    m_HighestID += 2;
    m_Forward.insert(std::make_pair(identifier, m_HighestID));
    m_Backward.insert(std::make_pair(m_HighestID, identifier));
    return m_HighestID;
}

bool InstanceIDRemapper::ReserveBlock(int32_t fileIndex, int64_t smallestLocalIdentifier,
                                      int64_t largestLocalIdentifier)
{
    const int64_t base = int64_t(m_HighestID) + 2;
    // The end must stay a positive 32-bit ID with room for the next mapped one.
    if (smallestLocalIdentifier < 0 || largestLocalIdentifier < 0 ||
        largestLocalIdentifier > (int64_t(INT32_MAX) - 2 - base) / 2)
        return false;
    m_BlockBase = int32_t(base);
    m_BlockEnd = int32_t(base + 2 * largestLocalIdentifier);
    m_HighestID = m_BlockEnd;
    m_BlockFileIndex = fileIndex;
    return true;
}

void InstanceIDRemapper::EndBlock()
{
    m_BlockBase = 0;
    m_BlockEnd = 0;
    m_BlockFileIndex = -1;
}

void InstanceIDRemapper::Remove(int32_t instanceID)
{
    BackwardMap::iterator found = m_Backward.find(instanceID);
    if (found == m_Backward.end())
        return;
    m_Forward.erase(found->second);
    m_Backward.erase(found);
}
