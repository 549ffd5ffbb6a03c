#pragma once

// Levels from built data: the level packer writes a level folder into a
// temporary Data folder's resources file, which the engine then reads
// through the resources and the persistent manager, as the built player
// reads it.

#include "tools/DataBuilder/LevelPacker.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FuzzInputFile;
class ResourceManager;

namespace GameScriptsTests
{
// Names resources of the written file (path and local identifier, paths
// lower case) in the resource manager, each depending on every object of the
// file, as the built player's resource manager does.
void NameFileResources(ResourceManager& resources, const std::string& file,
                       const std::vector<std::pair<std::string, int64_t>>& named,
                       const std::vector<PackedLevels::Resource>& objects);

class LevelDataFolder
{
public:
    // The resource manager, the persistent manager and the asynchronous
    // reads of the player's Data folder.
    LevelDataFolder();
    ~LevelDataFolder();
    LevelDataFolder(const LevelDataFolder&) = delete;
    LevelDataFolder& operator=(const LevelDataFolder&) = delete;

    // Packs the source folder into data/resources.assets and names what was
    // packed in the resources, as the built player's managers do.
    PackedLevels PackInto(const std::filesystem::path& source, const std::filesystem::path& data);
    // Writes a built resources file into data and names its resources (their
    // paths lower case), each depending on every object of the file.
    void Mount(const std::filesystem::path& data, const std::vector<uint8_t>& file,
               const std::vector<PackedLevels::Resource>& named, const std::vector<PackedLevels::Resource>& objects);
    // The stream file beside it (the clips' sound data).
    void MountStream(const std::vector<uint8_t>& stream);

    ResourceManager* resources = nullptr;

private:
    std::string m_DataFile;
    std::unique_ptr<FuzzInputFile> m_Input;
    std::unique_ptr<FuzzInputFile> m_Stream;
    std::string m_Directory;
    std::vector<int32_t> m_Loaded;
};
} // namespace GameScriptsTests
