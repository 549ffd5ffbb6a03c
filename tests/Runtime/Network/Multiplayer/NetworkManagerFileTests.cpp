/*
 * Writes a network manager into a serialized file on disk, loads it back through the persistent
 * manager and compares the settings. The fixture brings up the file system, the async read manager
 * and the persistent manager in that order and takes them down in reverse. The test body writes,
 * destroys the written object, resolves the stored one by path and local identifier, and puts it
 * in the manager slot for the checks.
 */
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace MultiplayerTests
{
namespace
{
// A "globalgamemanagers" the data builder's writer makes, with a network
// manager at its slot's local identifier, read by the persistent manager.
// The program's file system stays as the other tests of the program use it.
class NetworkManagerFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelStarted();
        // Remembers whether this fixture made the file system, so that TearDown destroys it only
        // in that case and leaves one that was already there alone.
        m_OwnFileSystem = GetFileSystem() == nullptr;
        if (m_OwnFileSystem)
            CreateFileSystem();
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string; afterwards it holds the name of the new folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-network-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
        CreateAsyncReadManager();
        InitPersistentManager();
    }
    void TearDown() override
    {
        LogCapture quiet;
        // Nonzero only when a failed assertion left the test between the load and its own cleanup.
        // The object is destroyed while the persistent manager still exists.
        if (m_Loaded != 0)
            DestroySingleObject(GetObjectTable()->Find(m_Loaded));
        CleanupPersistentManager();
        DestroyAsyncReadManager();
        // With an error code the removal does not throw, so a folder that cannot be deleted does
        // not cut the teardown short.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        if (m_OwnFileSystem)
            DestroyFileSystem();
    }
    std::string PathTo(const std::string& name) const { return m_Folder + "/" + name; }

    int32_t m_Loaded = 0;
    bool m_OwnFileSystem = false;
    std::string m_Folder;
};

TEST_F(NetworkManagerFileTest, TheManagerLoadsIntoItsSlotWithTheReverseMapRebuilt)
{
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees);
        ManagerTableScope table;
        // Each pass has its own file name, because the persistent manager lives through both
        // passes and would meet the same path twice.
        const std::string path = PathTo(typeTrees ? "globalgamemanagers" : "globalgamemanagers-plain");
        {
            NetworkManager* stored = NewTestObject<NetworkManager>();
            stored->Reset();
            stored->SetDebugLevel(2);
            stored->SetSendRate(25.0f);
            // The reference is null, yet it still makes one entry. The reverse map therefore has a
            // single null key, which is why its entry is read through begin() below.
            stored->GetAssetToPrefab()[GUID(0xA, 0xB, 0xC, 0xD)] = PPtr<GameObject>();
            SerializedFileWriterSettings settings;
            settings.typeTrees = typeTrees;
            SerializedFileWriter writer(settings);
            // The local identifier is the slot number plus one; the lookup after the write must
            // use the same sum.
            writer.AddObject(*stored, kManagerNetworkManager + 1);
            ASSERT_TRUE(writer.WriteToFile(path.c_str()));
            LogCapture quiet;
            // The written object goes before the load, so the values checked below belong to the
            // object made from the file.
            DestroySingleObject(stored);
        }
        LogCapture log;
        const int32_t id = GetPersistentManager().InstanceIDFromPathAndLocalID(path.c_str(),
                                                                               kManagerNetworkManager + 1);
        GameManager* loaded = static_cast<GameManager*>(PPtr<Object>(id).Resolve());
        ASSERT_NE(nullptr, loaded) << log.Text();
        m_Loaded = id;
        SetGameManager(kManagerNetworkManager, loaded);
        NetworkManager* manager = GetNetworkManagerPtr();
        ASSERT_NE(nullptr, manager);
        EXPECT_EQ(2, manager->GetDebugLevel());
        EXPECT_EQ(25.0f, manager->GetSendRate());
        ASSERT_EQ(1u, manager->GetAssetToPrefab().size());
        ASSERT_EQ(1u, manager->GetPrefabToAsset().size());
        EXPECT_TRUE(manager->GetPrefabToAsset().begin()->second == GUID(0xA, 0xB, 0xC, 0xD));
        // Loaded, it is as constructed: no peer running, no role.
        EXPECT_FALSE(manager->GetPeer().IsActive());
        EXPECT_EQ(kNetworkPeerNone, manager->GetPeerType());
        // The slot is emptied before its object is destroyed, so it does not keep a dangling
        // pointer into the next pass.
        SetGameManager(kManagerNetworkManager, nullptr);
        DestroySingleObject(loaded);
        m_Loaded = 0;
    }
}
} // namespace
} // namespace MultiplayerTests
