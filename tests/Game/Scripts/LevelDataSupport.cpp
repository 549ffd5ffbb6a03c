/*
 * Puts a packed level file where the engine's own loading can find it. The bytes are written to
 * disk, read back and served under a mem:/Data/ path, and the resource manager maps each resource
 * path to an instance ID derived from that file path and a local identifier. The constructor sets
 * up the managers that mounting relies on. Mounting also records the IDs of the file's objects,
 * which the destructor uses to destroy those that exist before it takes the managers down.
 */
#include "tests/Game/Scripts/LevelDataSupport.h"

#include "Game/Scripts/Levels/LevelList.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tools/DataBuilder/BuildObjects.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace GameScriptsTests
{
void NameFileResources(ResourceManager& resources, const std::string& file,
                       const std::vector<std::pair<std::string, int64_t>>& named,
                       const std::vector<PackedLevels::Resource>& objects)
{
    PersistentManager& persistent = GetPersistentManager();
    for (const auto& [path, localIdentifier] : named)
    {
        const int32_t id = persistent.InstanceIDFromPathAndLocalID(file.c_str(), localIdentifier);
        resources.GetContainer().insert({core::string(path.c_str()), PPtr<Object>(id)});
        ResourceManager_Dependency record;
        record.m_Object = PPtr<Object>(id);
        // Each record repeats the full object list, so 3 names over 5 objects give 3 records of 5
        // dependencies.
        for (const PackedLevels::Resource& object : objects)
            record.m_Dependencies.push_back(
                PPtr<Object>(persistent.InstanceIDFromPathAndLocalID(file.c_str(), object.localIdentifier)));
        resources.GetDependentAssets().push_back(record);
    }
    // The whole table is sorted again, earlier records included, so it ends up ordered by instance
    // ID whatever order the names came in.
    std::sort(resources.GetDependentAssets().begin(), resources.GetDependentAssets().end(),
              [](const auto& a, const auto& b) { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
}

LevelDataFolder::LevelDataFolder() : m_DataFile(std::string("mem:/Data/") + kLevelResourcesFile)
{
    resources = NewTestObject<ResourceManager>();
    SetGameManager(kManagerResourceManager, resources);
    InitPersistentManager();
    // The player's reads of its Data folder.
    CreateAsyncReadManager();
}

LevelDataFolder::~LevelDataFolder()
{
    // The static reference goes first, because the list it points to can be one of the loaded
    // objects destroyed next.
    Game::LevelList::set_Instance(nullptr);
    // Walks backwards; the index is compared before it is decremented, so a size of 3 visits 2, 1,
    // 0 and the unsigned value never wraps inside the loop. Looking up by ID skips objects that
    // were never loaded or are already gone.
    for (size_t i = m_Loaded.size(); i-- > 0;)
        if (Object* object = GetObjectTable()->Find(m_Loaded[i]))
            DestroyObjectChecked(object);
    // The stream is closed while the persistent manager still exists and before m_Input, which
    // backs the path, is released.
    GetPersistentManager().CloseStream(m_DataFile.c_str(), true);
    CleanupPersistentManager();
    DestroyAsyncReadManager();
    m_Input.reset();
    // Only MountStream sets m_Stream, and it also changes the current directory, so without a
    // stream there is nothing to restore.
    if (m_Stream != nullptr)
        GetFileSystem()->SetCurrentDirectory(m_Directory.c_str());
    m_Stream.reset();
    SetGameManager(kManagerResourceManager, nullptr);
    DestroySingleObject(resources);
}

PackedLevels LevelDataFolder::PackInto(const std::filesystem::path& source, const std::filesystem::path& data)
{
    PackedLevels packed;
    std::vector<std::string> errors;
    BuildObjects made;
    // A failed pack is recorded but does not stop here, since gtest's fatal assertions need a
    // function returning void. Mount still runs with whatever was packed.
    EXPECT_TRUE(PackLevels(source.string(), made, packed, errors));
    for (const std::string& error : errors)
        ADD_FAILURE() << error;
    // What is loaded below comes from the file, not from the packer's objects.
    made.DestroyAll();
    Mount(data, packed.file, packed.resources, packed.objects);
    return packed;
}
void LevelDataFolder::Mount(const std::filesystem::path& data, const std::vector<uint8_t>& file,
                            const std::vector<PackedLevels::Resource>& named,
                            const std::vector<PackedLevels::Resource>& objects)
{
    std::filesystem::create_directories(data);
    WriteFileBytes(data / kLevelResourcesFile, std::string(file.begin(), file.end()));
    // The player reads its Data folder through the engine's file system.
    const std::string bytes = ReadFileBytes(data / kLevelResourcesFile);
    m_Input = std::make_unique<FuzzInputFile>(m_DataFile.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                              bytes.size());
    std::vector<std::pair<std::string, int64_t>> paths;
    for (const PackedLevels::Resource& resource : named)
        paths.emplace_back(resource.path, resource.localIdentifier);
    NameFileResources(*resources, m_DataFile, paths, objects);
    PersistentManager& persistent = GetPersistentManager();
    // IDs are recorded for the file's whole object list, not just the named resources, so that
    // unnamed objects are destroyed too.
    for (const PackedLevels::Resource& object : objects)
        m_Loaded.push_back(persistent.InstanceIDFromPathAndLocalID(m_DataFile.c_str(), object.localIdentifier));
}
void LevelDataFolder::MountStream(const std::vector<uint8_t>& stream)
{
    m_Stream = std::make_unique<FuzzInputFile>("mem:/Data/resources.resource", stream.data(), stream.size());
    // The clips name their stream file as the player finds it, in its Data
    // folder.
    m_Directory = GetFileSystem()->GetCurrentDirectory().c_str();
    GetFileSystem()->SetCurrentDirectory("mem:/Data");
}
} // namespace GameScriptsTests
