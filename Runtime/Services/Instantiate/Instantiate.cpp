/*
 * Clones an object, together with its game object, components and transform subtree where it has
 * them, in phases that must run in order. Production creates the copies under the object-table
 * lock and records a source-to-clone ID pair for each in the remap table. The table is then
 * sorted, and each source's data is streamed through memory into its clone, whose references are
 * redirected by looking up the same table. Last, the public entry points add the name suffix,
 * awaken the copies and handle placement and the parent's notification. Awakening can destroy
 * objects, so whatever is needed afterwards is held by ID and resolved again.
 */
#include "Runtime/Services/Instantiate/Instantiate.h"

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Services/Instantiate/BlockMemoryCacheWriter.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <limits>

namespace
{
// Links between game objects, components and transforms are left out of the
// copied data: the copies get their own links while they are produced.
constexpr TransferOptionFlags kCloneWriteFlags = 0x4000;
constexpr TransferOptionFlags kCloneReadFlags = 0x10004080;
constexpr TransferOptionFlags kCloneRemapFlags = 0x4080;

constexpr size_t kRemapTableReserve = 64;
// Index maps stay on the stack for small subtrees.
constexpr size_t kStackSourceEntries = 249;
constexpr size_t kStackIndexEntries = 499;

const char kCloneSuffix[] = "(Clone)";

// While this is null, ProduceClone skips the preparation step for script components.
PrepareScriptCloneFunction s_PrepareScriptClone = nullptr;

// Pairs are appended in production order; FindRemapPair cannot be used on the table until
// CloneObjectImpl has sorted it.
void AppendPair(TempRemapTable& remap, const Object& source, const Object& clone)
{
    remap.push_back(InstanceIDRemapPair(source.GetInstanceID(), clone.GetInstanceID()));
}

Transform* TransformOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->Is<GameObject>())
        return static_cast<GameObject*>(object)->GetTransformPtr();
    if (object->Is<Corva::Component>())
        return static_cast<Corva::Component*>(object)->GetTransformPtr();
    return nullptr;
}

// The game object with a copy of each of its components, in list order. A
// component whose class cannot be created is left out.
GameObject* CloneGameObjectAndComponents(GameObject& source, TempRemapTable& remap)
{
    // Created without taking the object-table lock, because CloneObjectImpl already holds it
    // around the whole production phase.
    Object* object = CreateObjectFromType(&TypeRecords::GameObject, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    if (object == nullptr)
        return nullptr;
    GameObject& clone = *static_cast<GameObject*>(object);
    // Done here because CopiesItsData leaves game objects out of the later data copy.
    GameObject::CopyPropertiesForClone(source, clone);
    AppendPair(remap, source, clone);
    clone.ReserveComponents(source.GetComponentCount());
    for (int i = 0; i < source.GetComponentCount(); ++i)
    {
        Corva::Component* component = source.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        Object* copy = ProduceClone(*component);
        if (copy == nullptr)
            continue;
        clone.AddComponentNoAttach(static_cast<Corva::Component*>(copy));
        // Only a component that was really copied gets a pair. References to one that was left out
        // find no match and keep the source's ID.
        AppendPair(remap, *component, *copy);
    }
    return &clone;
}

// Copies the subtree of sourceRoot into the parent's hierarchy (as its last
// child) or into a new hierarchy, with a new game object and copies of the
// components for every element. The caller holds the object-table lock.
void CloneTransformSubtree(Transform& sourceRoot, Transform* parent, TempRemapTable& remap)
{
    sourceRoot.EnsureHierarchy();
    if (parent != nullptr)
        parent->EnsureHierarchy();
    // Returning here leaves the remap table empty, which CloneObjectImpl reports as a null result.
    if (sourceRoot.GetHierarchy() == nullptr || (parent != nullptr && parent->GetHierarchy() == nullptr))
        return;
    // The count includes the subtree's root: a root with two descendants gives 3, and a new
    // hierarchy then uses elements 0 to 2.
    const uint32_t count = sourceRoot.GetHierarchy()->deepChildCount[sourceRoot.GetHierarchyIndex()];
    const uint32_t systems = GetChangedFlagSystemMask();

    TransformHierarchy* target = nullptr;
    int32_t first = 0;
    int32_t last = static_cast<int32_t>(count) - 1;
    int32_t insertAfter = -1;
    if (parent != nullptr)
    {
        parent->ReserveHierarchyElements(count);
        target = parent->GetHierarchy();
        // The reservation reports no failure itself, so the free room is checked: capacity 10 with
        // 8 elements in use cannot take a subtree of 3.
        if (target->capacity - target->GetElementCount() < count)
            return;
        // Read before the new elements are linked. Inserting after the parent's last descendant is
        // what makes the copy the last child.
        insertAfter = parent->GetLastDescendantIndex();
    }
    else
    {
        target = CreateTransformHierarchy(count, kMemBaseObject);
        if (target == nullptr)
            return;
    }

    // Taken after the reservation: a parent inside the source's own tree may
    // have had that tree's block rebuilt.
    const TransformHierarchy& source = *sourceRoot.GetHierarchy();
    const int32_t sourceIndex = sourceRoot.GetHierarchyIndex();
    // In both cases the source elements stay in place and are still read below. With a parent,
    // first and last are the ends of the new range inside the parent's hierarchy.
    if (parent != nullptr)
        MoveSubtreeToHierarchy(source, sourceIndex, *target, systems, true, first, last);
    else
        CopySubtreeToHierarchy(source, sourceIndex, *target, systems, true);

    const Transform* stackSources[kStackSourceEntries];
    dynamic_array<const Transform*> sources(stackSources, 0, kStackSourceEntries, kMemTempAlloc);
    int32_t stackIndexMap[kStackIndexEntries];
    dynamic_array<int32_t> indexMap(stackIndexMap, 0, kStackIndexEntries, kMemTempAlloc);
    sources.resize(count);
    // Indexed by source element, whose index can lie anywhere in the hierarchy, so it needs the
    // full capacity and not just count entries.
    indexMap.resize(source.capacity);

    bool complete = true;
    int32_t from = sourceIndex;
    int32_t to = first;
    // Walks the source and target chains in step. A parent comes before its children in the chain,
    // so its indexMap entry is already set when a child needs it. For source elements 5, 7 and 9,
    // each the child of the one before, copied to 0, 1 and 2, element 9 has parent 7 and gets
    // indexMap[7] = 1.
    for (uint32_t k = 0; k < count; ++k)
    {
        Transform* sourceTransform = source.transforms[from];
        sources[k] = sourceTransform;
        indexMap[from] = to;
        // The root is the exception: its source parent lies outside the subtree and has no entry
        // in indexMap, so it takes the new parent's index, or -1 as the root of a new hierarchy.
        target->parentIndices[to] =
            k == 0 ? (parent != nullptr ? parent->GetHierarchyIndex() : -1) : indexMap[source.parentIndices[from]];

        GameObject* sourceObject = sourceTransform->GetGameObjectPtr();
        GameObject* clone = sourceObject != nullptr ? CloneGameObjectAndComponents(*sourceObject, remap) : nullptr;
        Transform* cloneTransform = clone != nullptr ? clone->GetTransformPtr() : nullptr;
        // One missing copy is enough to give up the tree, but the loop goes on, so the remaining
        // game objects are still copied and recorded in remap.
        if (cloneTransform == nullptr)
            complete = false;
        target->transforms[to] = cloneTransform;

        // The count bounds the walk, not the end of the chain, since the source subtree may be
        // followed by other elements of its hierarchy.
        from = source.nextIndices[from];
        to = target->nextIndices[to];
    }

    // Without a copy for every element there is no tree to attach; the
    // copies that were made wake up as loose objects.
    if (!complete)
    {
        // The range is not yet linked to the parent, so freeing it leaves the parent's child list,
        // chain and sizes untouched.
        if (parent != nullptr)
            FreeElementRange(*target, first, last);
        else
            DestroyTransformHierarchy(target);
        return;
    }

    AttachClonedTransforms(*target, sources.data(), indexMap.data(), first);
    if (parent != nullptr)
    {
        // The child list, the element chain and the subtree sizes all describe the new child and
        // have to be updated together.
        parent->GetChildrenInternal().push_back(target->transforms[first]);
        LinkElementRange(*target, insertAfter, first, last);
        AdjustSubtreeSizes(*target, parent->GetHierarchyIndex(), static_cast<int32_t>(count));
    }
}

// A component stands for its whole game object: cloning a component on an object with two children
// copies all three objects, and CloneObjectImpl then picks out the copy of that component. The
// parent is used only when there is a transform.
void ProduceClones(Object& source, Transform* parent, TempRemapTable& remap)
{
    GameObject* gameObject = nullptr;
    if (source.Is<GameObject>())
        gameObject = static_cast<GameObject*>(&source);
    else if (source.Is<Corva::Component>())
        gameObject = static_cast<Corva::Component&>(source).GetGameObjectPtr();

    if (gameObject == nullptr)
    {
        if (Object* clone = ProduceClone(source))
            AppendPair(remap, source, *clone);
        return;
    }
    if (Transform* transform = gameObject->GetTransformPtr())
        CloneTransformSubtree(*transform, parent, remap);
    else
        CloneGameObjectAndComponents(*gameObject, remap);
}

// Game objects and plain transforms get their state while they are produced.
bool CopiesItsData(const Object& object)
{
    const TypeRecord* type = object.GetType();
    // Compares exact types instead of using Is, so a rect transform, which has a type of its own,
    // still goes through the data copy.
    return type != &TypeRecords::GameObject && type != &TypeRecords::Transform;
}

void CopyClonedData(const TempRemapTable& remap)
{
    // One cacher serves all pairs and each write starts over in its blocks, so a clone must have
    // finished reading before the next source is written.
    BlockMemoryCacheWriter cacher(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(remap);
    PPtrRemapper remapper(kCloneRemapFlags, true);
    remapper.SetGenerateIDFunctor(&functor);

    for (const InstanceIDRemapPair& pair : remap)
    {
        Object* source = ResolveInstanceID(pair.first);
        Object* clone = ResolveInstanceID(pair.second);
        // An object that no longer resolves is skipped, and the other pairs are still copied.
        if (source == nullptr || clone == nullptr || !CopiesItsData(*source))
            continue;

        BinaryStreamWriter writer(kCloneWriteFlags);
        writer.GetCacheWriter().Begin(cacher);
        source->VirtualTransfer(writer);
        // Sets the completed size and trims the block list, both of which the next lines read.
        writer.GetCacheWriter().CompleteWriting();

        // What the blocks really hold, should one of them have failed to allocate.
        const uint64_t held = uint64_t(cacher.GetBlockCount()) * BlockMemoryCacheWriter::kBlockSize;
        // With 600 bytes recorded but only 2 blocks held, this gives min(600, 512) = 512, so the
        // reader never runs past the last block.
        const uint64_t size = std::min(cacher.GetCompletedSize(), held);
        // The block reader takes its size as int32_t. A clone skipped here keeps the state it was
        // created with and is still awakened later.
        if (size > uint64_t(std::numeric_limits<int32_t>::max()))
        {
            LogReportFormat(kLogModeError, clone->GetInstanceID(), "Cannot clone %llu bytes of serialized data.",
                            static_cast<unsigned long long>(size));
            continue;
        }
        MemoryCacherReadBlocks blocks(cacher.GetBlocks(), static_cast<int32_t>(size),
                                      BlockMemoryCacheWriter::kBlockSize);
        BinaryStreamReader reader(kCloneReadFlags, clone->GetInstanceID(), clone->GetMemoryLabel());
        reader.GetCacheReader().Begin(blocks, 0, size);
        clone->VirtualTransfer(reader);
        reader.GetCacheReader().End();

        // Has to follow the read, which brings in the source's references. With pairs 10 to 50 and
        // 12 to 52, a reference to 12 becomes 52, while one to 30, which was not cloned, stays 30.
        clone->VirtualTransfer(remapper);
    }
}

void AppendCloneSuffix(Object* clone)
{
    if (clone == nullptr)
        return;
    core::string name(clone->GetName());
    // Added without looking for an earlier suffix, so a source named "Box(Clone)" gives
    // "Box(Clone)(Clone)". Callers do this before awakening, so the copies wake up with the final
    // name.
    name += kCloneSuffix;
    clone->SetName(name.c_str());
}

// The sound fallback for a parent that is on its way out: the copy would
// otherwise be left inside a subtree that is being torn down.
bool ParentIsBeingDestroyed(Transform& parent)
{
    GameObject* gameObject = parent.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsDestroying())
        return false;
    LogReport(kLogModeError,
              "Cannot instantiate objects with a parent which is being destroyed. New object will be created without "
              "a parent.",
              gameObject->GetInstanceID());
    return true;
}

// The parent's game object, held by ID: the copies' awakening may destroy it.
struct ParentObject
{
    explicit ParentObject(Transform& parent)
        : object(parent.GetGameObjectPtr()), instanceID(object != nullptr ? object->GetInstanceID() : 0)
    {
    }

    // Must stay declared before instanceID, because members are initialized in declaration order
    // and the ID is read through this pointer.
    GameObject* object;
    int32_t instanceID;
};

void SendChildrenChanged(const ParentObject& parent)
{
    const ObjectTable* table = GetObjectTable();
    // The stored pointer is only compared, not followed, until the table confirms that the ID
    // still belongs to the same object.
    if (parent.object == nullptr || (table != nullptr && table->Find(parent.instanceID) != parent.object))
        return;
    MessageData data;
    parent.object->SendMessage(kOnTransformChildrenChanged, data);
}

void PlaceInstance(Object* clone, const Vector3f& position, const Quaternionf& rotation)
{
    // A null clone or one without a transform is left alone, so callers can pass the result of the
    // awakening unchecked.
    if (Transform* transform = TransformOf(clone))
    {
        transform->SetPosition(position);
        transform->SetRotation(rotation);
    }
}
} // namespace

// Needs a table sorted by source ID. The result is the first pair not below sourceID, so callers
// must check for the end and for an exact match: among 10, 12 and 20, a search for 15 returns the
// pair of 20.
const InstanceIDRemapPair* FindRemapPair(const TempRemapTable& table, int32_t sourceID)
{
    return std::lower_bound(table.begin(), table.end(), sourceID,
                            [](const InstanceIDRemapPair& pair, int32_t id) { return pair.first < id; });
}

int32_t RemapFunctorTempRemapTable::GenerateInstanceID(int32_t instanceID, TransferMetaFlags)
{
    const InstanceIDRemapPair* found = FindRemapPair(m_Table, instanceID);
    if (found != m_Table.end() && found->first == instanceID)
        return found->second;
    return instanceID;
}

void SetPrepareScriptCloneFunction(PrepareScriptCloneFunction function)
{
    s_PrepareScriptClone = function;
}

Object* ProduceClone(Object& source)
{
    // Only an instance of the source's type; its data follows in CopyClonedData. The caller must
    // hold the object-table lock.
    Object* clone = CreateObjectFromType(source.GetType(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    if (clone != nullptr && clone->IsScriptComponent() && s_PrepareScriptClone != nullptr)
        s_PrepareScriptClone(*clone, source);
    return clone;
}

Object* CloneObjectImpl(Object& source, Transform* parent, TempRemapTable& remap)
{
    LockObjectTable();
    ProduceClones(source, parent, remap);
    UnlockObjectTable();
    // The remapping and the lookup of the result both use binary search over source IDs, so the
    // sort has to come before them.
    std::sort(remap.begin(), remap.end(),
              [](const InstanceIDRemapPair& a, const InstanceIDRemapPair& b) { return a.first < b.first; });

    CopyClonedData(remap);

    const InstanceIDRemapPair* found = FindRemapPair(remap, source.GetInstanceID());
    // No pair means that the source itself could not be copied, even if other objects of its
    // subtree were.
    if (found == remap.end() || found->first != source.GetInstanceID())
        return nullptr;
    return ResolveInstanceID(found->second);
}

void AwakeClonedObjects(Object*& result, const TempRemapTable& remap)
{
    // By ID: the awakening may destroy what result points to. A transform is
    // found again through its game object, which may have replaced it.
    const bool isTransform = result != nullptr && result->Is<Transform>();
    // Taken before the awakening, while result is still known to be valid.
    GameObject* resultObject = isTransform ? static_cast<Transform*>(result)->GetGameObjectPtr() : nullptr;
    const int32_t resultObjectID = resultObject != nullptr ? resultObject->GetInstanceID() : 0;
    const int32_t resultID = result != nullptr && !isTransform ? result->GetInstanceID() : 0;

    LoadedObjectQueue queue(kMemTempAlloc);
    for (const InstanceIDRemapPair& pair : remap)
    {
        if (Object* clone = ResolveInstanceID(pair.second))
        {
            // Clones start without hide flags, whatever the source data carried over.
            clone->SetHideFlags(0);
            queue.Add(clone);
        }
    }
    // Runs after all copies are queued, so their data and mutual references are already in place
    // when the first one wakes up.
    queue.AwakeAll(4, false);

    if (resultObjectID != 0)
    {
        Object* gameObject = ResolveInstanceID(resultObjectID);
        // Null when the game object did not survive, and the entry points then return null.
        result = gameObject != nullptr ? static_cast<GameObject*>(gameObject)->GetTransformPtr() : nullptr;
    }
    else if (resultID != 0)
    {
        result = ResolveInstanceID(resultID);
    }
}

void CopyWorldPlacement(Object& source, Object& copy)
{
    Transform* from = TransformOf(&source);
    Transform* to = TransformOf(&copy);
    if (from == nullptr || to == nullptr)
        return;

    // Everything is read before the copy is changed. The matrix carries the world scale along with
    // the rotation, which position and rotation alone would lose.
    Vector3f position;
    Quaternionf rotation;
    from->GetPositionAndRotation(position, rotation);
    const Matrix3x3f rotationAndScale = from->GetWorldRotationAndScale();

    // A rect transform keeps the source's world position and rectangle size
    // through its layout, which would otherwise move the copy back.
    UI::RectTransform* rect = to->Is<UI::RectTransform>() ? static_cast<UI::RectTransform*>(to) : nullptr;
    Vector3f rectPosition;
    Vector2f rectSize;
    if (rect != nullptr)
    {
        // A source with a plain transform has no rectangle to hand over, so the copy keeps its
        // own, read before the placement below changes it.
        if (from->Is<UI::RectTransform>())
            static_cast<UI::RectTransform*>(from)->GetWorldPositionAndRectSize(rectPosition, rectSize);
        else
            rect->GetWorldPositionAndRectSize(rectPosition, rectSize);
    }

    to->EnsureHierarchy();
    if (to->GetHierarchy() == nullptr)
        return;
    TransformHierarchy::SetWorldPositionRotationAndScaleMatrix(*to->GetHierarchy(), to->GetHierarchyIndex(), position,
                                                               rotation, rotationAndScale);
    // Comes last, so that it corrects the rectangle after the world matrix has been written.
    if (rect != nullptr)
        rect->RestoreWorldPositionAndRectSize(rectPosition, rectSize);
}

Object* CloneObject(Object& source)
{
    TempRemapTable remap(kMemTempAlloc);
    remap.reserve(kRemapTableReserve);
    Object* clone = CloneObjectImpl(source, nullptr, remap);
    AppendCloneSuffix(clone);
    AwakeClonedObjects(clone, remap);
    return clone;
}

Object* CloneObjectWithParent(Object& source, Transform& parent, bool worldPositionStays)
{
    // Without a parent when it is on its way out; the world placement is
    // still kept when asked.
    Transform* under = ParentIsBeingDestroyed(parent) ? nullptr : &parent;
    // Captured up front, since the parent reference may no longer be valid after the awakening.
    const ParentObject parentObject(parent);
    TempRemapTable remap(kMemTempAlloc);
    remap.reserve(kRemapTableReserve);
    Object* clone = CloneObjectImpl(source, under, remap);
    AppendCloneSuffix(clone);
    // Done before the awakening, unlike PlaceInstance, so the copies wake up at their final world
    // placement.
    if (worldPositionStays && clone != nullptr)
        CopyWorldPlacement(source, *clone);
    AwakeClonedObjects(clone, remap);
    // A parent that was being destroyed received no child and gets no message.
    if (under != nullptr)
        SendChildrenChanged(parentObject);
    return clone;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable remap(kMemTempAlloc);
    remap.reserve(kRemapTableReserve);
    Object* clone = CloneObjectImpl(source, nullptr, remap);
    AppendCloneSuffix(clone);
    AwakeClonedObjects(clone, remap);
    // Uses the clone pointer refreshed by the awakening, which is null if the clone was destroyed
    // in it.
    PlaceInstance(clone, position, rotation);
    return clone;
}

Object* InstantiateObjectWithParent(Object& source, Transform& parent, const Vector3f& position,
                                    const Quaternionf& rotation)
{
    // Position and rotation are applied through the same PlaceInstance either way, so dropping the
    // parent does not change what they mean.
    if (ParentIsBeingDestroyed(parent))
        return InstantiateObject(source, position, rotation);
    const ParentObject parentObject(parent);
    TempRemapTable remap(kMemTempAlloc);
    remap.reserve(kRemapTableReserve);
    Object* clone = CloneObjectImpl(source, &parent, remap);
    AppendCloneSuffix(clone);
    AwakeClonedObjects(clone, remap);
    PlaceInstance(clone, position, rotation);
    // Sent after the placement, so receivers see the new child where it belongs.
    SendChildrenChanged(parentObject);
    return clone;
}
