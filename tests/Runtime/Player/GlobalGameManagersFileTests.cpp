/*
 * Writes small globalgamemanagers files, loads them through LoadGlobalGameManagers and checks the
 * manager slots, the text it returns and the log. The fixture brings a manager table of its own,
 * and WriteManagers stores one object per manager slot, with a slot to leave out or another build
 * version if a test wants a failure. The tests that load in a loop renew the fixture at the start
 * of a pass, so that a manager from one pass cannot satisfy the next. The last test needs no file:
 * it compares the type tree and the exact bytes of a RuntimeInitializeOnLoadManager and reads them
 * back.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The slots that LoadGlobalGameManagers has to fill by itself. The resource manager is written to
// the file too but is not listed, because its slot is still empty after that load.
const int32_t kFirstSix[] = {kManagerPlayerSettings,   kManagerInputManager,    kManagerBuildSettings,
                             kManagerGraphicsSettings, kManagerQualitySettings, kManagerRuntimeInitializeOnLoadManager};

// Rebuilds the whole message, line breaks included, since the tests compare it as one string. The
// number in it is the slot itself and not the local identifier in the file, which is one higher.
std::string FailedToLoad(int32_t slot)
{
    return std::string("Failed to load ") + GetManagerSlotClassName(slot) + " (internal index #" +
           std::to_string(slot) +
           ").\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support "
           "versions.";
}

// Adds a manager table to the persistence fixture. The scope is held by pointer so that a test can
// end it and start a new one by calling TearDown and SetUp in its own body.
class GlobalGameManagersFileTest : public PersistenceTest::Fixture
{
protected:
    void SetUp() override
    {
        PersistenceTest::Fixture::SetUp();
        m_Table = std::make_unique<ManagerTableScope>();
    }
    // Undoes SetUp in reverse: the table scope ends while what the base fixture set up still
    // stands.
    void TearDown() override
    {
        m_Table.reset();
        PersistenceTest::Fixture::TearDown();
    }

    // The managers "globalgamemanagers" holds, at local identifier slot + 1;
    // the slot given is left out.
    std::string WriteManagers(const SerializedFileWriterSettings& settings, int32_t leaveOut = -1,
                              const char* buildVersion = "3.8.5p1")
    {
        SerializedFileWriter writer(settings);
        PlayerSettings& player = Make<PlayerSettings>();
        player.productName = "Echo";
        // Stored as 0 while the layout test expects 1 after the load, so a plain copy of the
        // stored value would fail there.
        player.macFullscreenMode = 0;
        InputManager& input = Make<InputManager>();
        BuildSettings& build = Make<BuildSettings>();
        // The version alone decides between the two outcomes tested: the default argument loads,
        // "2.0.0f1" is refused as incompatible.
        build.m_Version = buildVersion;
        // The order gives the build index: Level1 is the second scene, so it is found at index 1
        // and its level file is "level1". The level file names are not filled in here and have to
        // come out of the load.
        build.scenes.push_back(core::string("Assets/Scenes/Menu.corva"));
        build.scenes.push_back(core::string("Assets/Scenes/Level1.corva"));
        GraphicsSettings& graphics = Make<GraphicsSettings>();
        QualitySettings& quality = Make<QualitySettings>();
        RuntimeInitializeOnLoadManager& initialize = Make<RuntimeInitializeOnLoadManager>();
        // One entry in each list used is enough for the layout test, which reads the first class
        // info back by its name.
        initialize.m_AssemblyNames.push_back(core::string("Game"));
        initialize.m_ClassInfos.emplace_back().m_ClassName = "Boot";
        initialize.m_ClassMethodInfos.emplace_back().m_MethodName = "Start";
        initialize.m_BeforeMethodExecutionOrders.push_back(0);
        ResourceManager& resources = Make<ResourceManager>();
        // An entry with an empty pointer will do: the layout test counts the container's entries
        // and does not follow them.
        resources.GetContainer().insert({core::string("prefabs/a"), PPtr<Object>()});

        // In ascending local identifiers, as files store them.
        Object* objects[] = {&player, &input, &graphics, &build, &quality, &resources, &initialize};
        // Runs parallel to the objects above, entry by entry. Reordering one list without the
        // other would store a manager under the identifier of a different slot.
        const int32_t slots[] = {kManagerPlayerSettings,
                                 kManagerInputManager,
                                 kManagerGraphicsSettings,
                                 kManagerBuildSettings,
                                 kManagerQualitySettings,
                                 kManagerResourceManager,
                                 kManagerRuntimeInitializeOnLoadManager};
        // The file holds a manager at its slot plus one, so slot 5 would go to identifier 6. The
        // default of -1 for the slot to leave out matches no slot, and then nothing is skipped.
        for (size_t i = 0; i < std::size(objects); ++i)
            if (slots[i] != leaveOut)
                writer.AddObject(*objects[i], slots[i] + 1);
        return Write(writer, "globalgamemanagers");
    }
    // Takes a slot where the other overload takes settings: WriteManagers(slot) writes the
    // managers without that one, in the writer's default layout.
    std::string WriteManagers(int32_t leaveOut = -1) { return WriteManagers(SerializedFileWriterSettings(), leaveOut); }

private:
    std::unique_ptr<ManagerTableScope> m_Table;
};

// Crosses both byte orders with and without type trees, and expects the same managers and values
// from the four files.
TEST_F(GlobalGameManagersFileTest, TheSixFirstManagersLoadInEveryLayout)
{
    struct Layout
    {
        const char* what;
        bool bigEndian;
        bool typeTrees;
    };
    const Layout layouts[] = {
        {"little endian with type trees", false, true},
        {"big endian with type trees", true, true},
        {"little endian without type trees", false, false},
        {"big endian without type trees", true, false},
    };
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.what);
        // The framework has already called SetUp and will call TearDown after the body, so this
        // pair in between keeps the calls balanced while giving the pass an empty table.
        TearDown();
        SetUp();
        SerializedFileWriterSettings settings;
        settings.bigEndian = layout.bigEndian;
        settings.typeTrees = layout.typeTrees;
        const std::string path = WriteManagers(settings);
        // Starts after the file is written, so that the entries counted below come from the load.
        LogEntries log;
        EXPECT_EQ("", std::string(LoadGlobalGameManagers(path.c_str()).c_str()));
        // The first message is added to a failure only if there is one; indexing an empty list
        // would be undefined.
        EXPECT_EQ(0u, log.entries.size()) << (log.entries.empty() ? "" : log.entries[0].message);
        for (int32_t slot : kFirstSix)
        {
            // An assertion that ends the test, because the next line calls through the pointer.
            ASSERT_NE(nullptr, GetGameManager(slot)) << slot;
            EXPECT_TRUE(GetGameManager(slot)->IsDerivedFrom(GetManagerTable().expectedTypes[slot])) << slot;
        }
        ASSERT_NE(nullptr, GetPlayerSettings());
        EXPECT_STREQ("Echo", GetPlayerSettings()->productName.c_str());
        EXPECT_EQ(1, GetPlayerSettings()->macFullscreenMode);
        ASSERT_NE(nullptr, GetBuildSettings());
        // The scene was stored as "Assets/Scenes/Level1.corva" and is looked up without folder and
        // extension.
        EXPECT_EQ(1, GetBuildSettings()->FindSceneIndex(core::string("Level1")));
        ASSERT_EQ(2u, GetBuildSettings()->levelFileNames.size());
        EXPECT_STREQ("level1", GetBuildSettings()->levelFileNames[1].c_str());
        ASSERT_NE(nullptr, GetRuntimeInitializeOnLoadManager());
        EXPECT_STREQ("Boot", GetRuntimeInitializeOnLoadManager()->m_ClassInfos[0].m_ClassName.c_str());
        EXPECT_EQ(1u, GetRuntimeInitializeOnLoadManager()->m_BeforeMethodExecutionOrders.size());
        EXPECT_NE(nullptr, GetGraphicsSettingsPtr());
        EXPECT_NE(nullptr, GetQualitySettingsPtr());
        // Not one of the six: loaded with the remaining managers.
        EXPECT_EQ(nullptr, GetResourceManager());
        // Does by hand what the load left undone: the file path and the identifier slot + 1 give
        // the object's ID, and resolving a pointer with that ID yields the object. The cast holds
        // because WriteManagers put a ResourceManager at this identifier.
        SetGameManager(kManagerResourceManager,
                       static_cast<GameManager*>(PPtr<Object>(IDOf(path, kManagerResourceManager + 1)).Resolve()));
        ASSERT_NE(nullptr, GetResourceManager());
        EXPECT_EQ(1u, GetResourceManager()->GetContainer().size());
    }
}

// Leaves out one of the six per pass. The other managers are in the file, so the slot named in the
// message has to be the missing one.
TEST_F(GlobalGameManagersFileTest, AMissingManagerFailsWithItsText)
{
    for (int32_t slot : kFirstSix)
    {
        SCOPED_TRACE(slot);
        TearDown();
        SetUp();
        const std::string path = WriteManagers(slot);
        LogEntries log;
        EXPECT_EQ(FailedToLoad(slot), std::string(LoadGlobalGameManagers(path.c_str()).c_str()));
    }
}

TEST_F(GlobalGameManagersFileTest, IncompatibleBuildSettingsFailTheStartUp)
{
    // The -1 leaves no manager out, which makes the version the sole reason for the failure.
    const std::string path = WriteManagers(SerializedFileWriterSettings(), -1, "2.0.0f1");
    LogEntries log;
    EXPECT_EQ("Incompatible build settings.", std::string(LoadGlobalGameManagers(path.c_str()).c_str()));
    // The same text has to reach the log, and once, besides being returned.
    EXPECT_EQ(1u, log.Count("Incompatible build settings."));
}

// Checks the record in three steps: the order and alignment of its fields, the bytes written for a
// filled object, and the values after reading those fields in the different ways.
TEST(RuntimeInitializeOnLoadManagerRecord, LayoutAndPadding)
{
    RuntimeInitializeOnLoadManager* manager = NewTestObject<RuntimeInitializeOnLoadManager>();
    const TypeTree tree = BuildTypeTree(*manager);
    EXPECT_EQ(1, tree.Root().Node().m_Version);
    // The order counts as well as the names, since fields are written in the order of the tree;
    // the expected bytes below follow the same order.
    EXPECT_EQ((std::vector<std::string>{"m_AssemblyNames: vector (aligned)", "m_NamespaceNames: vector (aligned)",
                                        "m_ClassInfos: vector (aligned)", "m_ClassMethodInfos: vector (aligned)",
                                        "m_BeforeCorvaMethodExecutionOrders: vector (aligned)",
                                        "m_AfterCorvaMethodExecutionOrders: vector (aligned)",
                                        "m_BeforeMethodExecutionOrders: vector (aligned)",
                                        "m_AfterMethodExecutionOrders: vector (aligned)"}),
              RootChildren(tree));
    const char* const aligned[] = {
        "m_ClassInfos/Array/data/m_NamespaceIndex",   "m_ClassInfos/Array/data/m_ClassName",
        "m_ClassInfos/Array/data/m_MethodIndex",      "m_ClassInfos/Array/data/m_IsCorvaClass",
        "m_ClassMethodInfos/Array/data/m_MethodName", "m_ClassMethodInfos/Array/data/m_OrderNumber",
    };
    for (const char* path : aligned)
        EXPECT_TRUE(IsAligned(tree, path)) << path;
    // The counterexample: the first index of a class info is followed directly by the next field.
    EXPECT_FALSE(IsAligned(tree, "m_ClassInfos/Array/data/m_AssemblyNameIndex"));

    // A five-byte name is followed by three bytes of padding.
    manager->m_AssemblyNames.push_back(core::string("Corva"));
    RuntimeInitializeOnLoadManager::ClassInfo& info = manager->m_ClassInfos.emplace_back();
    info.m_AssemblyNameIndex = 0;
    info.m_NamespaceIndex = 1;
    info.m_ClassName = "Boot";
    info.m_IsCorvaClass = true;
    RuntimeInitializeOnLoadManager::ClassMethodInfo& method = manager->m_ClassMethodInfos.emplace_back();
    method.m_ClassIndex = 0;
    method.m_MethodName = "Go";
    method.m_OrderNumber = 3;
    manager->m_AfterMethodExecutionOrders.push_back(0);
    Bytes expected;
    expected.U32(1).String("Corva").Align();
    // There are no namespace names, and an empty list is still written as its count of zero.
    expected.U32(0);
    // One class info: its count, the two indexes, then the name. "Boot" fills four bytes, so the
    // alignment after it adds nothing, while the flag's single byte is followed by three bytes of
    // padding. The zero words between name and flag belong to what the test left unset.
    expected.U32(1).U32(0).U32(1).String("Boot").Align().U32(0).U32(0).U8(1).Align();
    // One method: count, class index, name and order number. The two bytes of "Go" need two bytes
    // of padding before the number.
    expected.U32(1).U32(0).String("Go").Align().U32(3);
    // The four order lists. Three are empty and leave just a zero count; the last has a count of
    // one and the entry 0.
    expected.U32(0).U32(0).U32(0).U32(1).U32(0);
    EXPECT_EQ(expected.data, ToVector(WriteObjectFields(*manager)));

    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        // A new object for each way of reading, so that no value can be left over from the pass
        // before.
        RuntimeInitializeOnLoadManager* copy = NewTestObject<RuntimeInitializeOnLoadManager>();
        ReadAs(kind, *manager, *copy);
        ASSERT_EQ(1u, copy->m_ClassInfos.size());
        EXPECT_STREQ("Boot", copy->m_ClassInfos[0].m_ClassName.c_str());
        EXPECT_TRUE(copy->m_ClassInfos[0].m_IsCorvaClass);
        ASSERT_EQ(1u, copy->m_ClassMethodInfos.size());
        EXPECT_STREQ("Go", copy->m_ClassMethodInfos[0].m_MethodName.c_str());
        EXPECT_EQ(3, copy->m_ClassMethodInfos[0].m_OrderNumber);
        EXPECT_EQ(1u, copy->m_AfterMethodExecutionOrders.size());
        DestroySingleObject(copy);
    }
    DestroySingleObject(manager);
}
} // namespace
