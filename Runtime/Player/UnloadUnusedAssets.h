#pragma once

#include "Runtime/Serialization/PPtrRemapper.h"

#include <cstdint>

// The unused-asset collection: a stop-the-main-thread mark and sweep over
// the instance-ID map. Scene objects, game managers, the objects of queued
// loads, what modules mark through the engine callback list and (optionally)
// what managed code reaches are the roots; everything else unmarked is
// deleted in batches.

struct UnusedAssetMarkingContext;

// Builds the set of classes whose references are not followed. Once, after
// the classes are registered.
void InitializeGarbageCollector();
bool IsGarbageCollectorNoTraverseType(uint32_t runtimeTypeIndex);

void UnloadUnusedAssets(bool scanManagedReferences);

// For modules marking what they hold (the engine callback list for
// unused-asset marking): 0, IDs that are no candidates and objects already
// marked do nothing.
void MarkInstanceIDAsRoot(UnusedAssetMarkingContext& context, int32_t instanceID);

// The phases of the last collection in milliseconds, and what it deleted.
struct UnusedAssetCollectionTimings
{
    double findLiveObjects;
    double createObjectMapping;
    double markObjects;
    double deleteObjects;
    double total;
    int32_t deletedCount;
};
const UnusedAssetCollectionTimings& GetLastUnusedAssetCollectionTimings();

// The reference generator handed to objects' reference-visiting transfer:
// every reference it is shown is marked.
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    static constexpr TransferOptionFlags kTransferFlags = 0x2002000;

    explicit GenericSlowGarbageCollector(UnusedAssetMarkingContext& context) : m_Context(context) {}
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

private:
    UnusedAssetMarkingContext& m_Context;
};
