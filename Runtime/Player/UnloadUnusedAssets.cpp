/*
 * Finds loaded objects that nothing refers to any more and deletes them in one mark-and-sweep run.
 * UnloadUnusedAssets drives the phases in a fixed order: FindLiveObjects lists the candidates and
 * marks the first roots, a CandidateIDMap turns instance IDs into table indexes, MarkObjects adds
 * further roots and follows references, and DeleteObjects removes what stayed unmarked. The phases
 * share one UnusedAssetMarkingContext, which native transfers, managed scans and engine callbacks
 * reach by instance ID. InitializeGarbageCollector must run beforehand for the no-traverse types
 * to be skipped.
 */
#include "Runtime/Player/UnloadUnusedAssets.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/DenseHashMap.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Player/BatchDelete.h"
#include "Runtime/SceneManager/LoadOperation.h"
#include "Runtime/SceneManager/LoadingServices.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/GrabPass.h"

#include <atomic>
#include <bitset>

namespace
{
// A candidate's word packs its type index into the low 29 bits and three flags above them. A
// persistent object of type index 5 has the word 0x40000005, and 0x60000005 once marked.
constexpr uint32_t kTypeIndexMask = (1u << 29) - 1;
constexpr uint32_t kMarkedBit = 1u << 29;
constexpr uint32_t kPersistentBit = 1u << 30;
constexpr uint32_t kNeverUnloadBit = 1u << 31;
constexpr uint32_t kDontUnloadUnusedAssetHideFlag = 32;
constexpr size_t kMinimumIDMapBuckets = 32;

// Sized from the registry: every index it can hand out has its bit.
std::bitset<kRuntimeTypeArrayCapacity> s_NoTraverseTypes;
UnusedAssetCollectionTimings s_LastTimings = {};

// The object pointer is raw, so a listed object must stay alive until the sweep has finished with
// it.
struct CandidateEntry
{
    Object* object;
    uint32_t word;
};

// Instance ID to table index, open addressing with linear probing. Filled
// once per run and never erased from.
class CandidateIDMap
{
public:
    static constexpr int32_t kEmptyKey = -1;

    explicit CandidateIDMap(size_t candidates) : m_Buckets(kMemTempAlloc)
    {
        size_t count = kMinimumIDMapBuckets;
        // Doubling from 32 keeps the count a power of two, which the mask needs, and at least
        // twice the candidates, so a probe always meets an empty bucket and ends. With 20
        // candidates, 32 is below 40, so there are 64 buckets and the mask is 63.
        while (count < 2 * candidates)
            count *= 2;
        m_Buckets.resize(count, Bucket{kEmptyKey, 0});
        m_Mask = count - 1;
    }

    // Does not look for an existing key, so each ID may be inserted only once.
    void Insert(int32_t instanceID, int32_t index)
    {
        size_t slot = JenkinsIntegerHash(static_cast<uint32_t>(instanceID)) & m_Mask;
        while (m_Buckets[slot].key != kEmptyKey)
            slot = (slot + 1) & m_Mask;
        m_Buckets[slot].key = instanceID;
        m_Buckets[slot].value = index;
    }

    // -1 when absent.
    int32_t Find(int32_t instanceID) const
    {
        // An empty bucket carries this same key, so without the test the lookup would match one
        // and return its value 0, a valid table index.
        if (instanceID == kEmptyKey)
            return -1;
        size_t slot = JenkinsIntegerHash(static_cast<uint32_t>(instanceID)) & m_Mask;
        for (;;)
        {
            const Bucket& bucket = m_Buckets[slot];
            if (bucket.key == instanceID)
                return bucket.value;
            // Nothing is ever erased, so an empty bucket proves that the key was not placed
            // further along the probe.
            if (bucket.key == kEmptyKey)
                return -1;
            slot = (slot + 1) & m_Mask;
        }
    }

private:
    struct Bucket
    {
        int32_t key;
        int32_t value;
    };
    dynamic_array<Bucket> m_Buckets;
    size_t m_Mask;
};

double MillisecondsSince(uint64_t startTicks)
{
    // Ticks become nanoseconds first, then milliseconds: 2,500,000 ns gives 2.5.
    return static_cast<double>(TicksToNanoseconds(GetTicks() - startTicks)) * 1e-6;
}

bool IsNoTraverse(uint32_t typeIndex)
{
    // The size check comes first because std::bitset::test throws for a position past the end.
    return typeIndex < s_NoTraverseTypes.size() && s_NoTraverseTypes.test(typeIndex);
}
} // namespace

struct UnusedAssetMarkingContext
{
    explicit UnusedAssetMarkingContext(bool scan)
        : table(kMemTempAlloc), roots(kMemTempAlloc), stack(kMemTempAlloc), scanManaged(scan)
    {
    }

    // Does not test the mark itself: the caller makes sure that an entry comes here once, so it is
    // queued at most once.
    void MarkEntry(int32_t index)
    {
        CandidateEntry& entry = table[index];
        entry.word |= kMarkedBit;
        // The object is kept, but what it refers to is not visited through it.
        if (IsNoTraverse(entry.word & kTypeIndexMask))
            return;
        // Before the traversal starts, marks collect in roots; afterwards they go on the stack,
        // because the number of roots to process is already fixed.
        if (following)
            stack.push_back(index);
        else
            roots.push_back(index);
    }

    void MarkInstanceID(int32_t instanceID)
    {
        if (instanceID == 0 || map == nullptr)
            return;
        const int32_t index = map->Find(instanceID);
        // Skipping marked entries is what ends reference cycles: if A refers to B and B to A, the
        // second visit to A stops here.
        if (index < 0 || (table[index].word & kMarkedBit) != 0)
            return;
        MarkEntry(index);
    }

    dynamic_array<CandidateEntry> table;
    // Null until the mapping phase is done, and again after the sweep; MarkInstanceID does nothing
    // while it is null.
    CandidateIDMap* map = nullptr;
    dynamic_array<int32_t> roots;
    std::atomic<int32_t> nextRoot{0};
    dynamic_array<int32_t> stack;
    bool following = false;
    bool scanManaged;
};

void InitializeGarbageCollector()
{
    // Clearing first lets a repeated call rebuild the set from the registry as it then is.
    s_NoTraverseTypes.reset();
    const RuntimeTypeArray& types = GetTypeRegistry().GetRuntimeTypeArray();
    for (int32_t i = 0; i < types.count; ++i)
    {
        const TypeRecord* type = types.types[i];
        // Types without an assigned index, or with one beyond the bitset, have no bit to set.
        if (type == nullptr || type->runtimeTypeIndex == kRuntimeTypeIndexUnassigned ||
            type->runtimeTypeIndex >= s_NoTraverseTypes.size())
            continue;
        if (type->HasAttribute(&TypeRecords::UnusedAssetCollectionAttribute))
            s_NoTraverseTypes.set(type->runtimeTypeIndex);
    }
}

bool IsGarbageCollectorNoTraverseType(uint32_t runtimeTypeIndex)
{
    return IsNoTraverse(runtimeTypeIndex);
}

void MarkInstanceIDAsRoot(UnusedAssetMarkingContext& context, int32_t instanceID)
{
    context.MarkInstanceID(instanceID);
}

const UnusedAssetCollectionTimings& GetLastUnusedAssetCollectionTimings()
{
    return s_LastTimings;
}

int32_t GenericSlowGarbageCollector::GenerateInstanceID(int32_t instanceID, TransferMetaFlags)
{
    m_Context.MarkInstanceID(instanceID);
    // The ID goes back unchanged: the transfer is used here to visit references, not to remap
    // them.
    return instanceID;
}

namespace
{
void MarkManagedBatch(const int32_t* instanceIDs, int32_t count, void* context)
{
    // The untyped pointer is the marking context that MarkObjects passes to beginLivenessScan
    // along with this function.
    UnusedAssetMarkingContext& marking = *static_cast<UnusedAssetMarkingContext*>(context);
    for (int32_t i = 0; i < count; ++i)
        marking.MarkInstanceID(instanceIDs[i]);
}

void FindLiveObjects(UnusedAssetMarkingContext& context, ObjectTable& objects)
{
    dynamic_array<CandidateEntry>& table = context.table;
    table.reserve(objects.GetCount());
    objects.ForEach(
        [&table](int32_t, Object* object)
        {
            // The mask keeps the type index out of the flag bits.
            uint32_t word = object->GetRuntimeTypeIndex() & kTypeIndexMask;
            if (object->IsPersistent())
                word |= kPersistentBit;
            if ((object->GetHideFlags() & kDontUnloadUnusedAssetHideFlag) != 0)
                word |= kNeverUnloadBit;
            table.push_back(CandidateEntry{object, word});
        });

    // The index moves on only past entries that stay, so an index handed to MarkEntry is never
    // disturbed by a later removal.
    for (size_t i = 0; i < table.size();)
    {
        CandidateEntry& entry = table[i];
        Object& object = *entry.object;
        if ((entry.word & kPersistentBit) == 0)
        {
            if (object.IsDerivedFrom(&TypeRecords::GameObject) || object.IsDerivedFrom(&TypeRecords::Transform))
            {
                // Scene hierarchies are never collected here.
                entry = table.back();
                // The last entry has taken this slot, so the loop looks at the same index again.
                // With entries A, B, C and A removed, C is examined next at index 0.
                table.pop_back();
                continue;
            }
            if (object.IsDerivedFrom(&TypeRecords::MonoBehaviour))
            {
                // A scene behaviour on a game object is a root; one without a game object stays a
                // candidate and survives only if something refers to it.
                if (static_cast<Corva::Component&>(object).GetGameObjectPtr() != nullptr)
                    entry.word |= kMarkedBit;
            }
            else if (object.IsDerivedFrom(&TypeRecords::Corva_Component))
                entry.word |= kMarkedBit;
        }
        // Applies to persistent and scene objects alike.
        if ((entry.word & kNeverUnloadBit) != 0)
            entry.word |= kMarkedBit;
        if ((entry.word & kMarkedBit) != 0)
        {
            entry.word &= ~kMarkedBit;
            context.MarkEntry(static_cast<int32_t>(i));
        }
        ++i;
    }
}

// Marks the direct references of one entry; the caller's stack takes them deeper, so long
// reference chains do not use up the call stack.
void FollowReferences(UnusedAssetMarkingContext& context, GenericSlowGarbageCollector& collector, int32_t index)
{
    const CandidateEntry& entry = context.table[index];
    Object& object = *entry.object;
    const bool persistent = (entry.word & kPersistentBit) != 0;
    if (object.IsDerivedFrom(&TypeRecords::GameObject))
    {
        if (!persistent)
            return;
        GameObject& gameObject = static_cast<GameObject&>(object);
        // Keeping a persistent game object keeps its components, its transform included, and
        // through that the rest of its hierarchy.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (Corva::Component* component = gameObject.GetComponentPtrAtIndex(i))
                context.MarkInstanceID(component->GetInstanceID());
        return;
    }
    if (object.IsDerivedFrom(&TypeRecords::Transform))
    {
        Transform& transform = static_cast<Transform&>(object);
        if (persistent && transform.GetGameObjectPtr() != nullptr)
            context.MarkInstanceID(transform.GetGameObjectPtr()->GetInstanceID());
        // Both children and parent are marked, so reaching one node of a persistent hierarchy
        // keeps all of it: a marked child marks its parent, which marks the siblings.
        for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
            context.MarkInstanceID(transform.GetChild(i).GetInstanceID());
        if (transform.GetParent() != nullptr)
            context.MarkInstanceID(transform.GetParent()->GetInstanceID());
        return;
    }
    const LoadingScriptingServices& scripting = GetLoadingScriptingServices();
    // Behaviours take this path only when a managed scan was asked for and a scanner is installed;
    // otherwise their references are visited by the transfer below, like those of other objects.
    if (context.scanManaged && scripting.scanFromBehaviour != nullptr &&
        object.IsDerivedFrom(&TypeRecords::MonoBehaviour))
    {
        Corva::Component& behaviour = static_cast<Corva::Component&>(object);
        if (persistent && behaviour.GetGameObjectPtr() != nullptr)
            context.MarkInstanceID(behaviour.GetGameObjectPtr()->GetInstanceID());
        // The script is marked separately from the references found in the managed instance.
        if (scripting.getBehaviourScript != nullptr)
            context.MarkInstanceID(scripting.getBehaviourScript(object));
        scripting.scanFromBehaviour(object);
        return;
    }
    PPtrRemapper remapper(GenericSlowGarbageCollector::kTransferFlags, false);
    // From here the transfer passes the references it visits to the collector, which marks them.
    remapper.SetGenerateIDFunctor(&collector);
    object.VirtualTransfer(remapper);
}

void MarkObjects(UnusedAssetMarkingContext& context)
{
    // Global managers are roots; a slot without a manager is skipped.
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
        if (GameManager* manager = GetGameManager(slot))
            context.MarkInstanceID(manager->GetInstanceID());

    if (PreloadManager* preload = GetPreloadManagerIfExists())
        preload->ForEachQueuedOperation(
            [&context](PreloadManagerOperation& operation, bool taken)
            {
                // A taken load's list belongs to its Perform until it is performed.
                if (taken && operation.GetState() == PreloadManagerOperation::kQueued)
                    return;
                // Of the queued operations, only loads carry a list of instance IDs to keep.
                if (LoadOperation* load = dynamic_cast<LoadOperation*>(&operation))
                    for (int32_t instanceID : load->GetInstanceIDs())
                        context.MarkInstanceID(instanceID);
            });

    GenericSlowGarbageCollector collector(context);
    const LoadingScriptingServices& scripting = GetLoadingScriptingServices();
    // The scan is open only if it was wanted, is supported and began successfully; the same flag
    // guards the static scan and the closing call.
    const bool scanning = context.scanManaged && scripting.beginLivenessScan != nullptr &&
                          scripting.beginLivenessScan(MarkManagedBatch, &context);
    EngineCallbacks::Get().unusedAssetMarking.Invoke(context);
    if (scanning && scripting.scanFromStatics != nullptr)
        scripting.scanFromStatics();

    // Must be set after the last root is gathered and before the first reference is followed, so
    // that new marks go to the stack.
    context.following = true;
    context.nextRoot.store(static_cast<int32_t>(context.roots.size()), std::memory_order_relaxed);
    for (;;)
    {
        // Counts the roots down: with three, the results are 2, 1 and 0, and then -1 ends the
        // loop.
        const int32_t root = context.nextRoot.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (root < 0)
            break;
        FollowReferences(context, collector, context.roots[root]);
        // Everything reachable from one root is finished before the next root is taken.
        while (!context.stack.empty())
        {
            const int32_t index = context.stack.back();
            context.stack.pop_back();
            FollowReferences(context, collector, index);
        }
    }
    if (scanning && scripting.endLivenessScan != nullptr)
        scripting.endLivenessScan();
}

int32_t DeleteObjects(UnusedAssetMarkingContext& context)
{
    // IDs and behaviours are gathered before anything is shut down or deleted, while the table's
    // pointers are still good.
    dynamic_array<int32_t> unused(kMemTempAlloc);
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    for (const CandidateEntry& entry : context.table)
    {
        if ((entry.word & kMarkedBit) != 0)
            continue;
        unused.push_back(entry.object->GetInstanceID());
        if (entry.object->IsDerivedFrom(&TypeRecords::MonoBehaviour))
            behaviours.push_back(entry.object);
    }
    const LoadingScriptingServices& scripting = GetLoadingScriptingServices();
    // Behaviours are shut down before the batch delete, because the call needs the live object.
    if (scripting.shutdownBehaviour != nullptr)
        for (Object* behaviour : behaviours)
            scripting.shutdownBehaviour(*behaviour);
    BatchDeleteObjectsFromIDs(unused.data(), static_cast<uint32_t>(unused.size()));
    return static_cast<int32_t>(unused.size());
}
} // namespace

void UnloadUnusedAssets(bool scanManagedReferences)
{
    // Without an object table there is nothing to collect, and the timings of the previous run
    // stay as they were.
    ObjectTable* objects = GetObjectTable();
    if (objects == nullptr)
        return;
    const uint64_t start = GetTicks();
    // Counted before the render texture cleanup, so the printed number of unloaded objects also
    // covers what that step removes, while deletedCount covers only the sweep.
    const size_t countAtStart = objects->GetCount();
    // The temporaries go first, then the grab passes forget the ones they held.
    if (RenderTextureManager* pool = GetRenderTextureManagerPointer())
        pool->Cleanup();
    GrabPass::ResetGrabState();
    UnusedAssetMarkingContext context(scanManagedReferences);

    const uint64_t findStart = GetTicks();
    // Counted after the cleanup, so that only a change during listing, mapping or marking raises
    // the error below.
    const size_t countBeforeMarking = objects->GetCount();
    FindLiveObjects(context, *objects);
    const double findTime = MillisecondsSince(findStart);

    const uint64_t mappingStart = GetTicks();
    // Built only after FindLiveObjects has returned, because its removals change table indexes.
    CandidateIDMap map(context.table.size());
    for (size_t i = 0; i < context.table.size(); ++i)
        if ((context.table[i].word & kMarkedBit) == 0)
            map.Insert(context.table[i].object->GetInstanceID(), static_cast<int32_t>(i));
    context.map = &map;
    const double mappingTime = MillisecondsSince(mappingStart);

    const uint64_t markStart = GetTicks();
    MemoryManager::BeginObjectMarking();
    MarkObjects(context);
    MemoryManager::EndObjectMarking();
    const double markTime = MillisecondsSince(markStart);

    if (objects->GetCount() != countBeforeMarking)
        LogReport(
            kLogModeError,
            "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    const uint64_t deleteStart = GetTicks();
    const int32_t deleted = DeleteObjects(context);
    const double deleteTime = MillisecondsSince(deleteStart);
    // The map is a local of this function, so the context lets go of it once the sweep is done.
    context.map = nullptr;

    const size_t countNow = objects->GetCount();
    // Includes the render texture cleanup and the counting, so it can exceed the sum of the four
    // phases.
    const double total = MillisecondsSince(start);
    PrintfConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                  static_cast<int>(countAtStart) - static_cast<int>(countNow), static_cast<int>(countNow));
    PrintfConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: "
                  "%f ms)\n\n",
                  total, findTime, mappingTime, markTime, deleteTime);
    s_LastTimings = UnusedAssetCollectionTimings{findTime, mappingTime, markTime, deleteTime, total, deleted};
}
