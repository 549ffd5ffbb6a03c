/*
 * Keeps the meta flags of nested fields for the reference visitor, and uses that visitor to
 * collect the IDs of strongly referenced objects. Collector and visitor call each other: an
 * object's transfer hands its references to GenerateInstanceID, which queues new objects and has
 * them transferred in turn.
 */
#include "Runtime/Serialization/PPtrRemapper.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Core/PPtr.h"

PPtrRemapper::PPtrRemapper(TransferOptionFlags flags, bool writeBack)
    : TransferBase(flags), m_Functor(nullptr), m_CurrentMetaFlags(0), m_WriteBack(writeBack), m_MetaFlags(kMemTempAlloc)
{
    m_MetaFlags.reserve(4);
    m_MetaFlags.push_back(0);
}

void PPtrRemapper::PushMetaFlag(TransferMetaFlags flags)
{
    // Flags accumulate inwards: pushing 4 inside a field that carries 1 gives 5, and popping
    // returns to 1.
    m_CurrentMetaFlags = flags | m_MetaFlags.back();
    m_MetaFlags.push_back(m_CurrentMetaFlags);
}

void PPtrRemapper::PopMetaFlag()
{
    // The bottom entry stays.
    if (m_MetaFlags.size() > 1)
        m_MetaFlags.pop_back();
    m_CurrentMetaFlags = m_MetaFlags.back();
}

int32_t IDCollectorFunctor::GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags)
{
    if ((metaFlags & kStrongPPtrMask) == 0)
        return instanceID;
    Object* object = ResolveInstanceID(instanceID);
    // The insert fails for an ID already in the set, which ends cycles: with A to B to A, A is
    // expanded once.
    if (object == nullptr || !m_IDs->insert(instanceID).second)
        return instanceID;

    m_Pending.push_back(object);
    // Only the outermost call expands; the calls made while it does only queue.
    if (m_Expanding)
        return instanceID;
    m_Expanding = true;
    while (!m_Pending.empty())
    {
        Object* next = m_Pending.back();
        m_Pending.pop_back();
        PPtrRemapper remapper(kNoTransferOptions, false);
        remapper.SetGenerateIDFunctor(this);
        next->VirtualTransfer(remapper);
    }
    m_Expanding = false;
    return instanceID;
}

void CollectReferencedIDs(Object* object, InstanceIDSet& ids)
{
    if (object == nullptr)
        return;
    IDCollectorFunctor collector(&ids);
    collector.GenerateInstanceID(object->GetInstanceID(), kStrongPPtrMask);
}
