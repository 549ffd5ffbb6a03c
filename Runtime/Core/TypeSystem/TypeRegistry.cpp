/*
 * Keeps class records findable by persistent ID and by name, then numbers them so that a class and
 * its descendants fill one contiguous range of runtime type indices. Registration copies a
 * completed record into the class's static one; AssignRuntimeTypeIndices has to run afterwards,
 * because derived-type queries read the ranges it writes. Start-up and shutdown hooks are stored
 * apart from the records and run in separate passes. The runtime type array is static and outlives
 * the registry object that fills it.
 */
#include "Runtime/Core/TypeSystem/TypeRegistry.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>

namespace
{
constinit RuntimeTypeArray s_RuntimeTypes{};
TypeRegistry* s_Registry = nullptr;

// -1 and -2 are the ID maps' empty and deleted keys: no class can have them.
bool IsReservedID(int32_t persistentTypeID)
{
    return persistentTypeID == -1 || persistentTypeID == -2;
}

// Links are node numbers rather than pointers, because m_Nodes can reallocate while the tree
// grows; -1 ends a chain.
struct TypeTreeNode
{
    TypeRecord* record;
    int32_t firstChild;
    int32_t nextSibling;
};

class TypeTreeBuilder
{
public:
    TypeTreeBuilder() : m_Nodes(kMemTempAlloc) {}

    // While the tree is built a record's runtime type index holds its node number.
    int32_t Add(TypeRecord* record)
    {
        // An assigned index means the record is already in the tree. This relies on the caller
        // having reset the indices first.
        if (record->runtimeTypeIndex != kRuntimeTypeIndexUnassigned)
            return static_cast<int32_t>(record->runtimeTypeIndex);

        TypeRecord* base = const_cast<TypeRecord*>(record->base);
        int32_t baseNode = base != nullptr ? Add(base) : -1;

        // The base was added before this point, so a node's number is higher than its base's.
        // Number() depends on that order.
        const int32_t node = static_cast<int32_t>(m_Nodes.size());
        m_Nodes.push_back(TypeTreeNode{record, -1, -1});
        record->runtimeTypeIndex = static_cast<uint32_t>(node);
        if (baseNode < 0)
            return node;

        // Siblings stay in byte-wise order of their class names.
        int32_t* link = &m_Nodes[baseNode].firstChild;
        // Taking link after the push_back keeps it valid during the walk. Adding Light under a
        // base with children Camera and Renderer stops at Renderer, so Light is linked between
        // them. Sibling order thus does not depend on the hash map's iteration order.
        while (*link != -1 && std::strcmp(m_Nodes[*link].record->className, record->className) < 0)
            link = &m_Nodes[*link].nextSibling;
        m_Nodes[node].nextSibling = *link;
        *link = node;
        return node;
    }

    // Pre-order numbering of the roots' subtrees; returns the number of indices used.
    uint32_t Number()
    {
        // The node numbers are no longer needed; from here on, unassigned means not yet numbered.
        for (TypeTreeNode& node : m_Nodes)
            node.record->runtimeTypeIndex = kRuntimeTypeIndexUnassigned;

        uint32_t total = 0;
        // Bases precede their descendants in m_Nodes, so a record still unassigned here is a root.
        for (size_t i = 0; i < m_Nodes.size(); ++i)
            if (m_Nodes[i].record->runtimeTypeIndex == kRuntimeTypeIndexUnassigned)
                total += NumberSubtree(static_cast<int32_t>(i), total);
        return total;
    }

private:
    // The count includes the class itself, so a leaf has 1 and IsDerivedFrom holds for a class and
    // itself. Example: a class at 5 with children A and B, where A has one child, gives A 6, A's
    // child 7 and B 8, with counts 4, 2, 1 and 1. A's child derives from the class since 7 - 5 <
    // 4, but B does not derive from A since 8 - 6 is not below 2.
    uint32_t NumberSubtree(int32_t node, uint32_t start)
    {
        TypeRecord* record = m_Nodes[node].record;
        record->runtimeTypeIndex = start;
        uint32_t next = start + 1;
        for (int32_t child = m_Nodes[node].firstChild; child != -1; child = m_Nodes[child].nextSibling)
            next += NumberSubtree(child, next);
        record->descendantCount = next - start;
        return next - start;
    }

    dynamic_array<TypeTreeNode> m_Nodes;
};
} // namespace

TypeRegistry::TypeRegistry(RuntimeTypeArray& runtimeTypes) : m_RuntimeTypes(runtimeTypes)
{
    // dense_hash_map needs its empty key before any insertion, and neither marker key may be
    // stored as a real one.
    m_TypesByID.set_empty_key(-1);
    m_TypesByID.set_deleted_key(-2);
    m_TypesByName.set_empty_key(nullptr);
    m_TypesByName.set_deleted_key(CStringEqual::DeletedKey());
    m_Placeholders.set_empty_key(-1);
    m_Placeholders.set_deleted_key(-2);
}

TypeRegistry::~TypeRegistry()
{
    // Only placeholders are owned here; registered records belong to their classes.
    for (IDMap::iterator it = m_Placeholders.begin(); it != m_Placeholders.end(); ++it)
        CORVA_DELETE(it->second, kMemBaseObject);
}

void TypeRegistry::RegisterType(const TypeRegistration& registration)
{
    const int32_t id = registration.record.persistentTypeID;
    if (IsReservedID(id) || registration.destination == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Cannot register class %s with persistent type ID %d.",
                            registration.record.className, id);

    // A duplicate ID is reported but not refused: the later record takes over the ID entry.
    IDMap::iterator existing = m_TypesByID.find(id);
    if (existing != m_TypesByID.end())
        LogReportFormat(kLogModeError, 0,
                        "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.", id,
                        registration.record.className, existing->second->className);

    // Filling the static record in place lets pointers taken before registration see the final
    // values.
    TypeRecord* destination = registration.destination;
    *destination = registration.record;
    m_TypesByID[id] = destination;

    if (registration.initializeHook != nullptr || registration.postInitializeHook != nullptr ||
        registration.cleanupHook != nullptr)
        m_Hooks[id] = Hooks{registration.initializeHook, registration.postInitializeHook, registration.cleanupHook};

    // The key is the name pointer itself, so the string must live as long as the registry. A later
    // class with the same name replaces the earlier entry.
    if (destination->className != nullptr)
        m_TypesByName[destination->className] = destination;
}

void TypeRegistry::RegisterNonObjectType(int32_t persistentTypeID, TypeRecord* destination, const char* name,
                                         const char* classNamespace)
{
    // Base and factory stay null, so the type becomes a root in the numbering.
    TypeRegistration registration;
    registration.record.className = name;
    registration.record.classNamespace = classNamespace;
    registration.record.persistentTypeID = persistentTypeID;
    registration.record.size = 0;
    registration.destination = destination;
    RegisterType(registration);
}

void TypeRegistry::AssignRuntimeTypeIndices()
{
    TypeTreeBuilder tree;
    for (IDMap::iterator it = m_TypesByID.begin(); it != m_TypesByID.end(); ++it)
        it->second->runtimeTypeIndex = kRuntimeTypeIndexUnassigned;

    // Adding ID 0 first makes its tree start the numbering whatever the hash order, provided it
    // has no base.
    IDMap::iterator root = m_TypesByID.find(0);
    if (root != m_TypesByID.end())
        tree.Add(root->second);
    for (IDMap::iterator it = m_TypesByID.begin(); it != m_TypesByID.end(); ++it)
        tree.Add(it->second);

    uint32_t total = tree.Number();
    if (total > kRuntimeTypeArrayCapacity)
    {
        // Classes past the table keep indices that objects store as unassigned.
        LogReportFormat(kLogModeError, 0, "%u classes are registered; the runtime type array holds %u.", total,
                        kRuntimeTypeArrayCapacity);
        // With 2050 classes, indices 2047 to 2049 get no slot and Get returns null for them.
        total = kRuntimeTypeArrayCapacity;
    }

    m_RuntimeTypes.count = static_cast<int32_t>(total);
    for (uint32_t i = 0; i < kRuntimeTypeArrayCapacity; ++i)
        m_RuntimeTypes.types[i] = nullptr;
    // A base that was numbered but never registered leaves a null slot, which readers have to
    // skip.
    for (IDMap::iterator it = m_TypesByID.begin(); it != m_TypesByID.end(); ++it)
        if (it->second->runtimeTypeIndex < total)
            m_RuntimeTypes.types[it->second->runtimeTypeIndex] = it->second;
}

const TypeRecord* TypeRegistry::FindTypeByPersistentID(int32_t persistentTypeID) const
{
    if (IsReservedID(persistentTypeID))
        return nullptr;
    IDMap::const_iterator it = m_TypesByID.find(persistentTypeID);
    return it != m_TypesByID.end() ? it->second : nullptr;
}

// Searches only the placeholders, not the registered types, and creates one for an ID it has not
// met. Repeated calls return the same record.
const TypeRecord* TypeRegistry::FindTypeByPersistentIDLocked(int32_t persistentTypeID)
{
    if (IsReservedID(persistentTypeID))
        return nullptr;
    {
        ReadLockScope read(m_PlaceholderLock);
        IDMap::const_iterator it = m_Placeholders.find(persistentTypeID);
        if (it != m_Placeholders.end())
            return it->second;
    }

    TypeRecord* placeholder = CORVA_NEW(TypeRecord, kMemBaseObject)();
    placeholder->persistentTypeID = persistentTypeID;

    WriteLockScope write(m_PlaceholderLock);
    // Two threads can both miss under the read lock and each build a placeholder. The insert keeps
    // the first; the other thread deletes its own and returns the stored one.
    std::pair<IDMap::iterator, bool> inserted = m_Placeholders.insert(std::make_pair(persistentTypeID, placeholder));
    if (!inserted.second)
        CORVA_DELETE(placeholder, kMemBaseObject);
    return inserted.first->second;
}

const TypeRecord* TypeRegistry::FindTypeByName(const char* name, int mode) const
{
    if (name == nullptr)
        return nullptr;
    if ((mode & 1) != 0)
    {
        // The hash distinguishes case, so a case-insensitive search has to walk the whole map.
        for (NameMap::const_iterator it = m_TypesByName.begin(); it != m_TypesByName.end(); ++it)
            if (StrICmp(it->first, name) == 0)
                return it->second;
        return nullptr;
    }
    NameMap::const_iterator it = m_TypesByName.find(name);
    return it != m_TypesByName.end() ? it->second : nullptr;
}

void TypeRegistry::FindAllDerivedTypes(const TypeRecord* base, dynamic_array<const TypeRecord*>& out, int mode) const
{
    if (base == nullptr)
        return;
    out.reserve(base->descendantCount);
    // The range starts with the base itself, so it is among the results unless filtered out. A
    // placeholder has a count of 0 and yields nothing. Results are appended to whatever out
    // already holds.
    const uint64_t end = uint64_t(base->runtimeTypeIndex) + base->descendantCount;
    for (uint64_t index = base->runtimeTypeIndex; index < end; ++index)
    {
        const TypeRecord* type = m_RuntimeTypes.Get(static_cast<uint32_t>(index));
        if (type == nullptr || ((mode & 1) != 0 && type->isAbstract))
            continue;
        out.push_back(type);
    }
}

void TypeRegistry::CallInitializeClassHooks()
{
    for (HookMap::iterator it = m_Hooks.begin(); it != m_Hooks.end(); ++it)
        if (it->second.initialize != nullptr)
            it->second.initialize();
}

void TypeRegistry::CallPostInitializeClassHooks()
{
    for (HookMap::iterator it = m_Hooks.begin(); it != m_Hooks.end(); ++it)
        if (it->second.postInitialize != nullptr)
            it->second.postInitialize();
}

void TypeRegistry::CallCleanupClassHooks()
{
    // Cleanup runs in the reverse of the initialisation order.
    for (HookMap::reverse_iterator it = m_Hooks.rbegin(); it != m_Hooks.rend(); ++it)
        if (it->second.cleanup != nullptr)
            it->second.cleanup();
}

TypeRegistry* GetTypeRegistryPtr()
{
    return s_Registry;
}

RuntimeTypeArray& GetRuntimeTypeArray()
{
    return s_RuntimeTypes;
}

void CreateTypeRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = CORVA_NEW(TypeRegistry, kMemBaseObject)(s_RuntimeTypes);
}

void DestroyTypeRegistry()
{
    CORVA_DELETE(s_Registry, kMemBaseObject);
    // Clearing the pointer lets CreateTypeRegistry build a new registry; the static records and
    // the type array keep their contents.
    s_Registry = nullptr;
}
