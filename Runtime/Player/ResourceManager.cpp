/*
 * Looks assets up by lower-cased path in a multimap, and loads what an asset depends on from a
 * table of records sorted by instance ID. Reading the manager sorts that table, and the preload
 * walk finds records by binary search, so a change made through GetDependentAssets must keep the
 * order. PreloadDependencies walks the table twice, for scripts and then for everything.
 */
#include "Runtime/Player/ResourceManager.h"

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <algorithm>
#include <cstring>
#include <set>

CORVA_IMPLEMENT_OBJECT_CLASS(ResourceManager);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

namespace
{
bool DependencyLess(const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
{
    return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}

// Without loading: the live object's class, else the one its file records.
const TypeRecord* ClassOfObject(int32_t instanceID)
{
    if (ObjectTable* table = GetObjectTable())
        if (Object* object = table->Find(instanceID))
            return object->GetType();
    PersistentManager* persistent = GetPersistentManagerPtr();
    // A null class never equals MonoScript, so an object of unknown class waits for the second
    // preload pass.
    return persistent != nullptr ? persistent->GetSerializedClass(instanceID) : nullptr;
}
} // namespace

bool ResourceManager::PathLess::operator()(const core::string& a, const core::string& b) const
{
    const size_t common = std::min(a.size(), b.size());
    const int order = common != 0 ? std::memcmp(a.data(), b.data(), common) : 0;
    // With "ab" and "abc" the two common bytes are equal, so the sizes 2 and 3 put "ab" first.
    return order != 0 ? order < 0 : a.size() < b.size();
}

ResourceManager::ResourceManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_DependentAssets(kMemResource)
{
}

ResourceManager::~ResourceManager() {}

void ResourceManager::SortDependentAssets()
{
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(), &DependencyLess);
}

ResourceManager::range ResourceManager::GetPathRange(const core::string& path) const
{
    core::string key(path, kMemTempAlloc);
    for (char& c : key)
        c = ToLower(c);
    return m_Container.equal_range(key);
}

int32_t ResourceManager::FindDependencyRecord(int32_t instanceID) const
{
    ResourceManager_Dependency probe;
    probe.m_Object = PPtr<Object>(instanceID);
    const ResourceManager_Dependency* found =
        std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), probe, &DependencyLess);
    // lower_bound stops at the first ID not below the wanted one: among 3, 7, 7, 9 a search for 7
    // gives index 1, while 8 stops at the 9 and gives -1.
    if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != instanceID)
        return -1;
    return static_cast<int32_t>(found - m_DependentAssets.begin());
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    PreloadDependencies(instanceID, kPreloadScriptsOnly);
    PreloadDependencies(instanceID, kPreloadAllObjects);
}

// A depth-first walk in the order of the records, each object walked at most
// once; an explicit stack, since a chain in a file may be as long as it likes.
void ResourceManager::PreloadDependencies(int32_t instanceID, PreloadPass pass)
{
    struct Frame
    {
        int32_t record;
        size_t next;
    };
    std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemTempAlloc>> visited;
    dynamic_array<Frame> stack(kMemTempAlloc);

    const int32_t root = FindDependencyRecord(instanceID);
    if (root < 0)
        return;
    visited.insert(instanceID);
    stack.push_back(Frame{root, 0});
    while (!stack.empty())
    {
        // This reference is good until the push_back below, which may move the frames.
        Frame& frame = stack.back();
        // Indices, not references: loading an object may touch the table.
        if (static_cast<size_t>(frame.record) >= m_DependentAssets.size() ||
            frame.next >= m_DependentAssets[frame.record].m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // next moves on before the load, so the frame resumes at the following entry. If A lists B
        // and C, and B lists D, the order is B, D, C.
        const int32_t dependency = m_DependentAssets[frame.record].m_Dependencies[frame.next++].GetInstanceID();
        if (pass == kPreloadAllObjects || ClassOfObject(dependency) == &TypeRecords::MonoScript)
            PPtr<Object>(dependency).Resolve();

        // visited limits the walk, not the load: an object named by two records is resolved for
        // each, but its own record is walked once, which also ends a cycle such as A, B, A.
        if (visited.count(dependency) != 0)
            continue;
        const int32_t record = FindDependencyRecord(dependency);
        if (record < 0)
            continue;
        visited.insert(dependency);
        stack.push_back(Frame{record, 0});
    }
}

ResourceManager* GetResourceManager()
{
    return GetGameManagerOfType<ResourceManager>(kManagerResourceManager);
}
