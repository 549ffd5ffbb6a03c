/*
 * Gives files their indices by path and keeps that table in step with the file records of the base
 * class. The map finds an index by the lower-case path, the vector gives back the path as first
 * inserted, and both are changed only under the manager's lock. InitPersistentManager creates the
 * process-wide instance and CleanupPersistentManager takes it down.
 */
#include "Runtime/Serialization/PathNamePersistentManager.h"

#include "Runtime/Core/Utilities/Word.h"

namespace
{
core::string ToLowerASCII(const char* path)
{
    core::string lower(path, kMemSerialization);
    for (char& c : lower)
        c = ToLower(c);
    return lower;
}
} // namespace

PathNamePersistentManager::PathNamePersistentManager(MemLabel label) : PersistentManager(label) {}

PathNamePersistentManager::~PathNamePersistentManager()
{
    Lock();
    m_IndexByLowerCasePath.clear();
    m_Paths.clear();
    Unlock();
}

int32_t PathNamePersistentManager::InsertFileIdentifier(const FileIdentifier& identifier, bool create)
{
    return InsertPathName(identifier.pathName.c_str(), create);
}

int32_t PathNamePersistentManager::InsertPathName(const char* path, bool create)
{
    Lock();
    const core::string key = ToLowerASCII(path);
    PathToIndex::const_iterator found = m_IndexByLowerCasePath.find(key);
    int32_t index = -1;
    if (found != m_IndexByLowerCasePath.end())
        index = found->second;
    else if (create)
    {
        // The next index is the current count. AddStream has to run once for each new path, or
        // paths and file records no longer share an index. After "Data/A" gets 0, "data/a" finds 0
        // and adds nothing.
        index = int32_t(m_Paths.size());
        m_IndexByLowerCasePath.insert(std::make_pair(key, index));
        m_Paths.push_back(core::string(path, kMemSerialization));
        AddStream();
    }
    Unlock();
    return index;
}

core::string PathNamePersistentManager::GetPathName(int32_t fileIndex)
{
    Lock();
    core::string path =
        fileIndex >= 0 && size_t(fileIndex) < m_Paths.size() ? m_Paths[size_t(fileIndex)] : core::string();
    Unlock();
    return path;
}

FileIdentifier PathNamePersistentManager::GetFileIdentifier(int32_t fileIndex)
{
    FileIdentifier identifier;
    identifier.pathName = GetPathName(fileIndex);
    return identifier;
}

void InitPersistentManager()
{
    if (GetPersistentManagerPtr() == nullptr)
        SetPersistentManager(CORVA_NEW(PathNamePersistentManager, kMemManager)(kMemManager));
}

void CleanupPersistentManager()
{
    PersistentManager* manager = GetPersistentManagerPtr();
    // The global is cleared first, so nothing reaches the manager through it during destruction.
    SetPersistentManager(nullptr);
    CORVA_DELETE(manager, kMemManager);
}
