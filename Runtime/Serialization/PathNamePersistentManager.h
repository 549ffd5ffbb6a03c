#pragma once

#include "Runtime/Serialization/PersistentManager.h"

#include <map>

// The persistent manager of the player: file indices by path, the same index
// for paths that differ only in ASCII letter case; the path first inserted
// is the one kept.
class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(MemLabel label);
    ~PathNamePersistentManager() override;

    int32_t InsertFileIdentifier(const FileIdentifier& identifier, bool create) override;
    int32_t InsertPathName(const char* path, bool create) override;
    core::string GetPathName(int32_t fileIndex) override;
    FileIdentifier GetFileIdentifier(int32_t fileIndex) override;

private:
    typedef std::map<core::string, int32_t, std::less<core::string>,
                     stl_allocator<std::pair<const core::string, int32_t>, kMemSerialization>>
        PathToIndex;

    PathToIndex m_IndexByLowerCasePath;
    std::vector<core::string, stl_allocator<core::string, kMemSerialization>> m_Paths;
};

// Start-up creates the process-wide manager (Manager label) and installs it
// for the object model; shutdown destroys it and clears the global.
void InitPersistentManager();
void CleanupPersistentManager();
