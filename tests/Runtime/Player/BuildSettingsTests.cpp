/*
 * Checks BuildSettings both as stored data and as a source of scene lookups: its type tree, its
 * exact bytes in two byte orders, reading it back, the version check, damaged counts and the
 * handling of scene paths. Fill sets known values and ExpectedStream spells out the bytes they
 * must give, so the two have to change together, along with the field list in the TypeTree test.
 * Reads go through the shared helpers ReadAs and ReadStream, and AfterLoad is a separate step for
 * tests that look at level file names. The fixture owns one default object and those made by Make,
 * and destroys them after each test.
 */
#include "Runtime/Player/BuildSettings.h"

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class BuildSettingsTest : public testing::Test
{
protected:
    void SetUp() override { settings = NewTestObject<BuildSettings>(); }
    void TearDown() override
    {
        for (BuildSettings* made : m_Made)
            DestroySingleObject(made);
        DestroySingleObject(settings);
    }

    // The fixture keeps the pointer and destroys the object in TearDown, so callers must not
    // destroy it. References to earlier objects stay valid when m_Made grows, as it holds
    // pointers.
    BuildSettings* Make()
    {
        m_Made.push_back(NewTestObject<BuildSettings>());
        return m_Made.back();
    }

    // Gives 16 consecutive byte values: HashOf(0x10) is 0x10 to 0x1F. The seeds used by Fill lie
    // 0x20 apart, so its hashes share no byte and a swapped or shifted one is noticed.
    static Hash128 HashOf(uint8_t first)
    {
        Hash128 hash;
        for (int i = 0; i < 16; ++i)
            hash.SetByte(i, static_cast<uint8_t>(first + i));
        return hash;
    }

    // Scenes, a VR device, a GUID, switches, the engine's version, two class
    // hashes, one script hash and two graphics APIs.
    void Fill(BuildSettings& s)
    {
        s.scenes.push_back(core::string("Assets/A.corva"));
        s.scenes.push_back(core::string("B"));
        s.enabledVRDevices.push_back(core::string("x"));
        s.buildGUID = GUID(1, 2, 3, 4);
        // The values alternate, so a switch read from its neighbour's byte gives a wrong result.
        s.hasShadows = true;
        s.hasSoftShadows = false;
        s.hasLocalLightShadows = true;
        s.enableDynamicBatching = false;
        s.isDebugBuild = true;
        s.usesOnMouseEvents = false;
        s.hasClusterRendering = true;
        s.m_Version = "3.8.5p1";
        // Transform goes in before the empty class on purpose: writing keeps this order, while
        // reading has to turn it round.
        s.runtimeClassHashes.push_back(BuildSettings::ClassHash{&TypeRecords::Transform, HashOf(0x10)});
        s.runtimeClassHashes.push_back(BuildSettings::ClassHash{nullptr, HashOf(0x30)});
        s.scriptHashes.push_back(BuildSettings::ScriptHash{HashOf(0x50), HashOf(0x70)});
        // Descending, so that sorting this list by mistake would show; unlike the class hashes it
        // keeps its order.
        s.m_GraphicsAPIs.push_back(16);
        s.m_GraphicsAPIs.push_back(8);
    }

    // Goes byte by byte so that the byte order chosen for Bytes cannot touch the hash.
    static void PutHash(Bytes& bytes, const Hash128& hash)
    {
        for (int i = 0; i < 16; ++i)
            bytes.U8(hash.GetByte(i));
    }

    // Put together by hand in field order, independently of the writer it is compared with.
    static std::vector<uint8_t> ExpectedStream(bool bigEndian)
    {
        Bytes b(bigEndian);
        b.U32(2).String("Assets/A.corva").Align().String("B").Align();
        // Lists that Fill leaves empty still store a count: this one is preloadedPlugins, and the
        // zero after the VR device is buildTags.
        b.U32(0);
        b.U32(1).String("x").Align();
        b.U32(0);
        // The GUID is four words and follows the byte order, unlike the hashes.
        b.U32(1).U32(2).U32(3).U32(4);
        // Seven switches of one byte each share a single alignment at the end, matching the
        // aligned mark on hasClusterRendering.
        b.U8(1).U8(0).U8(1).U8(0).U8(1).U8(0).U8(1).Align();
        b.String("3.8.5p1").Align();
        b.String("").Align();
        // Two entries, each a type ID followed by its hash. Transform is stored as 4 and the empty
        // class as -1, which is 0xFFFFFFFF as an unsigned word.
        b.U32(2).U32(4);
        PutHash(b, HashOf(0x10));
        b.U32(0xFFFFFFFFu);
        PutHash(b, HashOf(0x30));
        b.U32(1);
        PutHash(b, HashOf(0x50));
        PutHash(b, HashOf(0x70));
        b.U32(2).U32(16).U32(8);
        return b.data;
    }

    BuildSettings* settings = nullptr;

private:
    std::vector<BuildSettings*> m_Made;
};

TEST_F(BuildSettingsTest, TypeTree)
{
    const TypeTree tree = BuildTypeTree(*settings);
    EXPECT_EQ(2, tree.Root().Node().m_Version);
    EXPECT_STREQ("BuildSettings", tree.Root().Type());
    // The order counts as well as the names: it is the order in which the fields lie in the
    // stream.
    EXPECT_EQ((std::vector<std::string>{
                  "scenes: vector", "preloadedPlugins: vector", "enabledVRDevices: vector", "buildTags: vector",
                  "buildGUID: GUID", "hasShadows: bool", "hasSoftShadows: bool", "hasLocalLightShadows: bool",
                  "enableDynamicBatching: bool", "isDebugBuild: bool", "usesOnMouseEvents: bool",
                  "hasClusterRendering: bool (aligned)", "m_Version: string", "m_AuthToken: string",
                  "runtimeClassHashes: map", "scriptHashes: map", "m_GraphicsAPIs: vector"}),
              RootChildren(tree));

    struct Node
    {
        const char* path;
        const char* type;
        // -1 means that the size is not checked; the loop below compares positive values only.
        int32_t byteSize;
    };
    const Node nodes[] = {
        {"scenes/Array/data", "string", -1},
        {"scenes/Array/data/Array/data", "char", 1},
        {"buildGUID/data[3]", "unsigned int", 4},
        {"runtimeClassHashes/Array/data", "pair", -1},
        {"runtimeClassHashes/Array/data/first", "Type*", 4},
        {"runtimeClassHashes/Array/data/second", "Hash128", -1},
        {"scriptHashes/Array/data/first", "Hash128", -1},
        {"scriptHashes/Array/data/second/bytes[15]", "UInt8", 1},
        {"m_GraphicsAPIs/Array/data", "int", 4},
    };
    for (const Node& node : nodes)
    {
        const TypeTreeCursor found = FindNode(tree, node.path);
        ASSERT_TRUE(found.IsValid()) << node.path;
        EXPECT_STREQ(node.type, found.Type()) << node.path;
        if (node.byteSize > 0)
        {
            EXPECT_EQ(node.byteSize, found.Node().m_ByteSize) << node.path;
        }
    }
    EXPECT_TRUE(IsAligned(tree, "scenes/Array"));
    EXPECT_TRUE(IsAligned(tree, "m_GraphicsAPIs/Array"));
    EXPECT_TRUE(IsAligned(tree, "m_Version/Array"));
    // The map entries are 4 + 16 = 20 and 16 + 16 = 32 bytes long, so ExpectedStream needs no
    // padding after them.
    EXPECT_FALSE(IsAligned(tree, "runtimeClassHashes/Array"));
    EXPECT_FALSE(IsAligned(tree, "scriptHashes/Array"));
}

TEST_F(BuildSettingsTest, StreamFormInBothByteOrders)
{
    Fill(*settings);
    // Nothing has been read into this object, so the class hashes are written in the order Fill
    // added them.
    EXPECT_EQ(ExpectedStream(false), ToVector(WriteObjectFields(*settings)));
    // Counts, lengths and words reversed; hash bytes and characters as they are.
    EXPECT_EQ(ExpectedStream(true), WriteSwapped(*settings));
}

TEST_F(BuildSettingsTest, EveryReaderReadsEveryField)
{
    Fill(*settings);
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        // A new object for each kind, so that values from an earlier read cannot hide a field that
        // a reader skips.
        BuildSettings& copy = *Make();
        ReadAs(kind, *settings, copy);
        // levelFileNames is not a stored field, so it is looked at only after this call.
        copy.AfterLoad(3);
        ASSERT_EQ(2u, copy.scenes.size());
        EXPECT_STREQ("Assets/A.corva", copy.scenes[0].c_str());
        EXPECT_STREQ("B", copy.scenes[1].c_str());
        ASSERT_EQ(1u, copy.enabledVRDevices.size());
        EXPECT_STREQ("x", copy.enabledVRDevices[0].c_str());
        EXPECT_EQ(GUID(1, 2, 3, 4), copy.buildGUID);
        EXPECT_FALSE(copy.hasSoftShadows);
        EXPECT_TRUE(copy.hasClusterRendering);
        EXPECT_FALSE(copy.usesOnMouseEvents);
        EXPECT_STREQ("3.8.5p1", copy.m_Version.c_str());
        EXPECT_FALSE(copy.IsIncompatible());
        // Sorted: the empty class first.
        ASSERT_EQ(2u, copy.runtimeClassHashes.size());
        EXPECT_EQ(nullptr, copy.runtimeClassHashes[0].type);
        EXPECT_EQ(HashOf(0x30), copy.runtimeClassHashes[0].hash);
        EXPECT_EQ(&TypeRecords::Transform, copy.runtimeClassHashes[1].type);
        EXPECT_EQ(HashOf(0x10), copy.runtimeClassHashes[1].hash);
        ASSERT_EQ(1u, copy.scriptHashes.size());
        EXPECT_EQ(HashOf(0x50), copy.scriptHashes[0].first);
        EXPECT_EQ(HashOf(0x70), copy.scriptHashes[0].second);
        EXPECT_EQ((std::vector<int32_t>{16, 8}),
                  std::vector<int32_t>(copy.m_GraphicsAPIs.begin(), copy.m_GraphicsAPIs.end()));
        // One name per scene, numbered from 0 and independent of the scene's own path.
        ASSERT_EQ(2u, copy.levelFileNames.size());
        EXPECT_STREQ("level0", copy.levelFileNames[0].c_str());
        EXPECT_STREQ("level1", copy.levelFileNames[1].c_str());
    }
}

TEST_F(BuildSettingsTest, LevelFileNamesFollowTheScenesOfEachRead)
{
    // The same object is read three times. Going from 3 to 0 and then to 1 shows names left over
    // from the previous read.
    const size_t counts[] = {3, 0, 1};
    for (size_t count : counts)
    {
        BuildSettings& source = *Make();
        // The default version counts as incompatible, so an accepted one is set to make this an
        // ordinary read.
        source.m_Version = "3.8.5p1";
        for (size_t i = 0; i < count; ++i)
            source.scenes.push_back(core::string("Assets/S.corva"));
        ReadAs(ReadKind::kStream, source, *settings);
        settings->AfterLoad(3);
        ASSERT_EQ(count, settings->levelFileNames.size());
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ("level" + std::to_string(i), settings->levelFileNames[i].c_str());
    }
}

TEST_F(BuildSettingsTest, ClassHashesComeOutSortedWithPlaceholdersAndEmptyClasses)
{
    // Stored out of order: an unknown ID, the empty class, two known classes
    // (one twice, hashes descending).
    const int32_t kUnknownID = 987654;
    // Written by hand because the test needs an order and an unknown ID of its own choosing. The
    // first four words are the empty scene, plugin, device and tag lists; the next four are the
    // GUID.
    Bytes b;
    b.U32(0).U32(0).U32(0).U32(0);
    b.U32(0).U32(0).U32(0).U32(0);
    b.U8(1).U8(1).U8(1).U8(1).U8(1).U8(1).U8(0).Align();
    b.String("3.8.5p1").Align().String("").Align();
    const int32_t ids[] = {kUnknownID, TypeRecords::PlayerSettings.persistentTypeID, -1,
                           TypeRecords::Transform.persistentTypeID, TypeRecords::PlayerSettings.persistentTypeID};
    // Seeds paired with ids by index: PlayerSettings gets 9 first and 3 later, so its two entries
    // have to change places.
    const uint8_t hashes[] = {1, 9, 5, 7, 3};
    b.U32(5);
    for (size_t i = 0; i < 5; ++i)
    {
        b.U32(static_cast<uint32_t>(ids[i]));
        PutHash(b, HashOf(hashes[i]));
    }
    // Empty script hashes and graphics APIs; these 8 bytes also matter for the offset computed
    // further down.
    b.U32(0).U32(0);
    ReadStream(*settings, b.data);

    const std::vector<BuildSettings::ClassHash> read(settings->runtimeClassHashes.begin(),
                                                     settings->runtimeClassHashes.end());
    ASSERT_EQ(5u, read.size());
    // Expected order: the empty class, then Transform, PlayerSettings with 3 before 9, and the
    // unknown ID last. Both PlayerSettings entries survive, so equal classes are not merged.
    EXPECT_EQ(nullptr, read[0].type);
    EXPECT_EQ(&TypeRecords::Transform, read[1].type);
    EXPECT_EQ(&TypeRecords::PlayerSettings, read[2].type);
    EXPECT_EQ(HashOf(3), read[2].hash);
    EXPECT_EQ(&TypeRecords::PlayerSettings, read[3].type);
    EXPECT_EQ(HashOf(9), read[3].hash);
    // An ID without a registered class gets a placeholder type that keeps the number, which is
    // what lets it be written back unchanged.
    ASSERT_NE(nullptr, read[4].type);
    EXPECT_STREQ("[UNREGISTERED]", read[4].type->className);
    EXPECT_EQ(kUnknownID, read[4].type->persistentTypeID);

    // Written back by ID, -1 for the empty class, in the sorted order.
    const std::vector<uint8_t> written = ToVector(WriteObjectFields(*settings));
    // Counted from the end: 8 bytes for the two empty counts and five entries of 4 + 16 = 20 bytes
    // put the first entry 108 bytes before the end. The fifth starts 80 bytes after it.
    const size_t first = written.size() - 8 - 5 * 20;
    int32_t id = 0;
    std::memcpy(&id, written.data() + first, 4);
    EXPECT_EQ(-1, id);
    std::memcpy(&id, written.data() + first + 4 * 20, 4);
    EXPECT_EQ(kUnknownID, id);
}

TEST_F(BuildSettingsTest, VersionCheck)
{
    struct Case
    {
        const char* version;
        bool incompatible;
        bool parserComplains;
    };
    // 3.0.0b9 is refused while 3.0.0f2 passes, so the release type after the number matters. 10.0
    // passes because components are compared as numbers; as text it would sort before 3. Only 3.x
    // makes the parser complain.
    const Case cases[] = {
        {"", true, false},         {BuildSettings::kDefaultVersion, true, false},
        {"2.9.9", true, false},    {"3.0.0b9", true, false},
        {"3.x", true, true},       {BuildSettings::kOldestAcceptedVersion, false, false},
        {"3.0.0f2", false, false}, {"3.8.5p1", false, false},
        {"10.0", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        BuildSettings& source = *Make();
        Fill(source);
        source.m_Version = c.version;
        for (ReadKind kind : kAllReadKinds)
        {
            SCOPED_TRACE(ReadKindName(kind));
            BuildSettings& copy = *Make();
            // A marker left in the list: an accepted version replaces it with the two stored
            // entries, while a refused one leaves it alone, hence the expected sizes 2 and 1.
            copy.m_GraphicsAPIs.push_back(99);
            // Made anew for each read, so the message counts belong to that read alone.
            LogEntries log;
            ReadAs(kind, source, copy);
            // AfterLoad has not been called, so the check must already have happened during the
            // read.
            EXPECT_EQ(c.incompatible, copy.IsIncompatible());
            EXPECT_EQ(c.incompatible ? 1u : 0u, log.Count("Incompatible build settings."));
            EXPECT_EQ(c.parserComplains ? 1u : 0u, log.Count("Invalid version provided"));
            // The strings are read; the maps and the API list only from data new enough.
            EXPECT_STREQ(c.version, copy.m_Version.c_str());
            EXPECT_EQ(c.incompatible ? 0u : 2u, copy.runtimeClassHashes.size());
            EXPECT_EQ(c.incompatible ? 1u : 2u, copy.m_GraphicsAPIs.size());
        }
    }

    // Never read: the default version, and no check.
    EXPECT_STREQ(BuildSettings::kDefaultVersion, settings->m_Version.c_str());
    EXPECT_FALSE(settings->IsIncompatible());
}

TEST_F(BuildSettingsTest, StoredCountsAreBoundedByTheDataLeft)
{
    // The three counts at the end of a record with empty maps and API list.
    for (size_t fromEnd : {12u, 8u, 4u})
    {
        SCOPED_TRACE(fromEnd);
        BuildSettings& source = *Make();
        source.m_Version = "3.8.5p1";
        // Counted from the end, 12 is the class hash count, 8 the script hash count and 4 the
        // graphics API count.
        std::vector<uint8_t> bytes = ToVector(WriteObjectFields(source));
        // As a signed number this is the largest 32-bit value, far more entries than the few bytes
        // of this record could hold.
        const uint32_t huge = 0x7FFFFFFF;
        std::memcpy(bytes.data() + bytes.size() - fromEnd, &huge, 4);
        LogEntries log;
        BuildSettings& copy = *Make();
        ReadStream(copy, bytes);
        // The damaged list must come out empty rather than sized by its count, and the other two
        // are empty in either case. One bad count gives one message.
        EXPECT_EQ(0u, copy.runtimeClassHashes.size());
        EXPECT_EQ(0u, copy.scriptHashes.size());
        EXPECT_EQ(0u, copy.m_GraphicsAPIs.size());
        EXPECT_EQ(1u, log.Count("is corrupted"));
    }
}

TEST_F(BuildSettingsTest, GetScenePath)
{
    settings->scenes.push_back(core::string("Assets/A.corva"));
    settings->scenes.push_back(core::string("Assets/B.corva"));
    // With two scenes, index 2 is the first one past the end. That and negative indices, down to
    // the lowest possible, give an empty path.
    const struct
    {
        int32_t index;
        const char* path;
    } cases[] = {{0, "Assets/A.corva"}, {1, "Assets/B.corva"}, {2, ""}, {-1, ""}, {INT32_MIN, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(c.path, settings->GetScenePath(c.index).c_str()) << c.index;
}

TEST_F(BuildSettingsTest, FindSceneIndex)
{
    // The first two share a last component in different case, two have no extension, and the last
    // begins with a lower-case prefix. Positions in this list are the indices expected below.
    const char* const scenes[] = {
        "Assets/Scenes/LEVEL2.corva", "Assets/Other/Level2.corva", "Assets/Menu",
        "Assets/v1.2/Intro",          "Scenes/Assets/Deep.corva",  "assets/lower/Case.corva",
    };
    for (const char* scene : scenes)
        settings->scenes.push_back(core::string(scene));

    const struct
    {
        const char* text;
        int32_t index;
    } cases[] = {
        // The last component without its extension, any case; the lowest index wins.
        {"level2", 0},
        {"Level2", 0},
        {"Menu", 2},
        // A "." before the last "/" is no extension.
        {"Intro", 3},
        {"v1", -1},
        // A path: the whole path first, then without "Assets/" and extension.
        {"Assets/Scenes/Level2.corva", 0},
        {"Scenes/Level2", 0},
        {"Other/LEVEL2", 1},
        {"ASSETS/OTHER/LEVEL2.CORVA", 1},
        {"lower/case", 5},
        // Only a leading "Assets/" is dropped.
        {"Scenes/Assets/Deep", 4},
        {"Assets/Deep", -1},
        // A text with "/" is never matched on the last component alone.
        {"x/Level2", -1},
        {"/Level2", -1},
        {"Level2.corva", -1},
        {"", -1},
        {"Nothing", -1},
    };
    // For example, Scenes/Level2 contains a slash, so it is compared with whole paths first and
    // then with Scenes/LEVEL2, the first scene stripped at both ends; ignoring case they match,
    // giving 0. Level2.corva has no slash, so it is compared with bare names such as LEVEL2 and
    // fails on the extension.
    for (const auto& c : cases)
        EXPECT_EQ(c.index, settings->FindSceneIndex(core::string(c.text))) << c.text;
}

TEST(BuildSettingsPaths, CompleteScenePath)
{
    // The prefix and the extension are each added only when missing, and case is ignored in that
    // test, so assets/ and .CORVA stay as written. The name Assets has no slash and is therefore
    // taken as a scene name, not as the prefix.
    const struct
    {
        const char* name;
        const char* path;
    } cases[] = {
        {"Intro", "Assets/Intro.corva"},
        {"Assets/Intro", "Assets/Intro.corva"},
        {"Intro.CORVA", "Assets/Intro.CORVA"},
        {"assets/Intro.corva", "assets/Intro.corva"},
        {"Scenes/Intro", "Assets/Scenes/Intro.corva"},
        {"", "Assets/.corva"},
        {".corva", "Assets/.corva"},
        {"Assets", "Assets/Assets.corva"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.path, BuildSettings::CompleteScenePath(core::string(c.name)).c_str()) << c.name;
}

TEST(BuildSettingsSlot, ReadFromTheBuildSettingsSlotOnly)
{
    ManagerTableScope table;
    // Both getters must cope with a slot that holds nothing.
    EXPECT_EQ(nullptr, GetBuildSettings());
    EXPECT_EQ(nullptr, GetBuildSettingsPtr());
    BuildSettings* settings = NewTestObject<BuildSettings>();
    // The right object in the wrong slot must not be found: the lookup goes by slot, not by type.
    SetGameManager(kManagerPlayerSettings, settings);
    EXPECT_EQ(nullptr, GetBuildSettingsPtr());
    // Emptied first, so that the object sits in one slot only when the lookup succeeds.
    SetGameManager(kManagerPlayerSettings, nullptr);
    SetGameManager(kManagerBuildSettings, settings);
    EXPECT_EQ(settings, GetBuildSettings());
    EXPECT_EQ(settings, GetBuildSettingsPtr());
    DestroySingleObject(settings);
    // Destroying the object must also clear its slot, otherwise the getter would return a dangling
    // pointer.
    EXPECT_EQ(nullptr, GetBuildSettingsPtr());
}
} // namespace
