#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Graphics/LODGroupManagerInterface.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A level as older files stored it: version 1 kept "syncToVBL" where
// vSyncCount is now.
// The builder lays arrays out from a default element: the stored version is
// one for all levels.
int32_t s_StoredLevelVersion = 2;

// Takes the type name of the real level, so that the reader treats its data as a QualitySetting.
// It writes a handful of fields; the rest are absent from the data, which lets tests see what the
// reader fills in for them.
struct StoredLevel
{
    // Only the four members named in Transfer reach the bytes. A value put in another member, such
    // as vSyncCount, is not stored.
    QualitySetting values;
    // Copied from the global when the element is constructed. The global must therefore be set
    // before levels are created, and must still hold that value while the tree is built from a
    // default element.
    int32_t version = s_StoredLevelVersion;
    bool syncToVBL = true;

    static const char* GetTypeString() { return "QualitySetting"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(values.name, "name");
        transfer.Transfer(values.pixelLightCount, "pixelLightCount");
        transfer.Transfer(values.shadowDistance, "shadowDistance");
        transfer.Transfer(values.shadowProjection, "shadowProjection");
        // Version 2 levels store no vertical sync value at all, neither under the old name nor
        // under vSyncCount.
        if (version <= 1)
            transfer.Transfer(syncToVBL, "syncToVBL");
        transfer.Align();
    }
};

// The manager as versions 2 to 4 stored it.
struct StoredQuality
{
    // Decides which fields exist: the list is written from 4 on, so in versions 3 and 2 anything
    // put in levels is left out.
    int32_t version = 4;
    std::vector<StoredLevel> levels;
    // Version 3 and older: the level stored under "Good", if any.
    bool hasGood = false;
    StoredLevel good;
    // The two indices differ from each other and from the 5 that Reset selects, so the index after
    // a read shows which source was used.
    int32_t mobile = 1;
    int32_t editor = 4;

    static const char* GetTypeString() { return "QualitySettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (version >= 4)
            transfer.Transfer(levels, "m_QualitySettings");
        if (hasGood)
            transfer.Transfer(good, "Good");
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
        transfer.Transfer(editor, "m_EditorQuality");
    }
};

// Owns one manager and one preferences folder per test. Tests that call ReadStored receive a
// second manager, which they destroy themselves.
class QualitySettingsTest : public testing::Test
{
protected:
    // Runs once before the first test of the suite, because ReadStored depends on the converting
    // reader being ready.
    static void SetUpTestSuite() { EnsureConvertingReaderReady(); }

    void SetUp() override
    {
        // The process id keeps test processes that run at the same time from sharing, or deleting,
        // each other's preferences.
        m_Preferences = std::filesystem::temp_directory_path() / ("corva-quality-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Preferences);
        PlayerPrefs::SetFolderForTesting(m_Preferences.string());
        m_Settings = NewTestObject<QualitySettings>();
        m_Settings->Reset();
        // ApplySettings changes these static limits. They are saved here and put back in TearDown,
        // so a test's levels don't influence the tests after it.
        m_SavedLimit = Texture::GetMasterTextureLimit();
        m_SavedAniso = Texture::GetAnisoLimitMode();
    }
    void TearDown() override
    {
        Texture::SetMasterTextureLimit(m_SavedLimit, false);
        Texture::SetAnisoLimit(m_SavedAniso, true);
        // The global slot is cleared before the object is destroyed, so it can't be left pointing
        // at a deleted manager.
        SetGameManager(kManagerQualitySettings, nullptr);
        DestroySingleObject(m_Settings);
        PlayerPrefs::SetFolderForTesting("");
        std::filesystem::remove_all(m_Preferences);
    }

    // Writes a stored struct and reads it as a QualitySettings. The parameter is a template so
    // that each historical layout can be passed; it is not const because Transfer is a non-const
    // method. The caller owns the result and must pass it to DestroySingleObject.
    template <class T> QualitySettings* ReadStored(T& stored)
    {
        TypeTree tree;
        // Tree and bytes come from the same object, so they agree on versions and on which
        // optional fields are present. Changing the object between the two calls would make the
        // tree describe other data.
        BuildStoredTree(stored, tree);
        dynamic_array<uint8_t> bytes = WriteToBytes(stored);
        QualitySettings* read = NewTestObject<QualitySettings>();
        // Starts from the default levels, so that what the data doesn't mention has a known value.
        // The conversion of a lone "Good" level is checked against these defaults.
        read->Reset();
        ConvertingRead convert(tree, std::move(bytes));
        read->VirtualTransfer(convert.reader);
        return read;
    }

    QualitySettings* m_Settings = nullptr;
    std::filesystem::path m_Preferences;
    int32_t m_SavedLimit = 0;
    int32_t m_SavedAniso = 0;
};
} // namespace

TEST_F(QualitySettingsTest, ResetGivesTheSixDefaultLevels)
{
    const std::vector<QualitySetting>& levels = m_Settings->GetLevels();
    ASSERT_EQ(levels.size(), 6u);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 5);
    // One line of the table below. The rows are filled by position, so the order of these members
    // must match the order of the values.
    struct Row
    {
        const char* name;
        int32_t pixelLights, shadows, resolution, cascades;
        float distance;
        int32_t shadowmask, weights, texture, aniso, aa, vsync;
        bool soft, vegetation, probes, billboards;
        float lodBias;
        int32_t budget;
    };
    // Holds only what differs between levels. Values shared by all six, such as a shadowProjection
    // of 1 or a near plane offset of 3, are compared with literals in the loop.
    const Row rows[] = {
        {"Very Low", 0, 0, 0, 1, 15, 0, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
        {"Low", 0, 0, 0, 1, 20, 0, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
        {"Medium", 1, 1, 0, 1, 20, 0, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
        {"High", 2, 2, 1, 2, 40, 1, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
        {"Very High", 3, 2, 2, 2, 70, 1, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
        {"Ultra", 4, 2, 2, 4, 150, 1, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
    };
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(rows[i].name);
        const QualitySetting& l = levels[i];
        const Row& r = rows[i];
        EXPECT_EQ(l.name, r.name);
        EXPECT_EQ(l.pixelLightCount, r.pixelLights);
        EXPECT_EQ(l.shadows, r.shadows);
        EXPECT_EQ(l.shadowResolution, r.resolution);
        EXPECT_EQ(l.shadowProjection, 1);
        EXPECT_EQ(l.shadowCascades, r.cascades);
        // Floats are compared exactly here and below. The defaults are constants that no
        // arithmetic has touched, so no tolerance is needed.
        EXPECT_EQ(l.shadowDistance, r.distance);
        EXPECT_EQ(l.shadowNearPlaneOffset, 3.0f);
        EXPECT_EQ(l.shadowCascade2Split, 0.33333334f);
        EXPECT_EQ(l.shadowCascade4Split.x, 0.06666667f);
        EXPECT_EQ(l.shadowCascade4Split.y, 0.2f);
        EXPECT_EQ(l.shadowCascade4Split.z, 0.46666667f);
        EXPECT_EQ(l.shadowmaskMode, r.shadowmask);
        EXPECT_EQ(l.blendWeights, r.weights);
        EXPECT_EQ(l.textureQuality, r.texture);
        EXPECT_EQ(l.anisotropicTextures, r.aniso);
        EXPECT_EQ(l.antiAliasing, r.aa);
        EXPECT_EQ(l.vSyncCount, r.vsync);
        EXPECT_EQ(l.softParticles, r.soft);
        EXPECT_EQ(l.softVegetation, r.vegetation);
        EXPECT_EQ(l.realtimeReflectionProbes, r.probes);
        EXPECT_EQ(l.billboardsFaceCameraPosition, r.billboards);
        EXPECT_EQ(l.lodBias, r.lodBias);
        EXPECT_EQ(l.maximumLODLevel, 0);
        EXPECT_EQ(l.particleRaycastBudget, r.budget);
        EXPECT_EQ(l.asyncUploadTimeSlice, 2);
        EXPECT_EQ(l.asyncUploadBufferSize, 4);
        EXPECT_EQ(l.resolutionScalingFixedDPIFactor, 1.0f);
    }
}

// Each case spoils one field of the third level, runs CheckConsistency and looks at the same field
// again. The second half does the same with NaN, which needs a replacement and not a limit.
TEST_F(QualitySettingsTest, ConsistencyClampsEveryField)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        // Plain function pointers: the lambdas in the table convert to them only as long as they
        // capture nothing.
        void (*set)(QualitySetting&);
        bool (*check)(const QualitySetting&);
    };
    // Fields with a fixed set of values drop to the next lower one: anti-aliasing 3 becomes 2, 6
    // becomes 4 and 16 becomes 8, while 3 cascades or 3 weights become 2. Below the smallest value
    // they rise to it, so 0 cascades become 1. The other fields are cut at the end of their range.
    // For lodBias, 0.01 and 0.02 show that the lower limit itself and values just above it stay
    // untouched.
    const Case cases[] = {
        {"aa 1", [](QualitySetting& l) { l.antiAliasing = 1; },
         [](const QualitySetting& l) { return l.antiAliasing == 0; }},
        {"aa 3", [](QualitySetting& l) { l.antiAliasing = 3; },
         [](const QualitySetting& l) { return l.antiAliasing == 2; }},
        {"aa 6", [](QualitySetting& l) { l.antiAliasing = 6; },
         [](const QualitySetting& l) { return l.antiAliasing == 4; }},
        {"aa 16", [](QualitySetting& l) { l.antiAliasing = 16; },
         [](const QualitySetting& l) { return l.antiAliasing == 8; }},
        {"cascades 0", [](QualitySetting& l) { l.shadowCascades = 0; },
         [](const QualitySetting& l) { return l.shadowCascades == 1; }},
        {"cascades 3", [](QualitySetting& l) { l.shadowCascades = 3; },
         [](const QualitySetting& l) { return l.shadowCascades == 2; }},
        {"cascades 9", [](QualitySetting& l) { l.shadowCascades = 9; },
         [](const QualitySetting& l) { return l.shadowCascades == 4; }},
        {"weights 3", [](QualitySetting& l) { l.blendWeights = 3; },
         [](const QualitySetting& l) { return l.blendWeights == 2; }},
        {"weights 0", [](QualitySetting& l) { l.blendWeights = 0; },
         [](const QualitySetting& l) { return l.blendWeights == 1; }},
        {"lodBias 0", [](QualitySetting& l) { l.lodBias = 0; },
         [](const QualitySetting& l) { return l.lodBias == 0.01f; }},
        {"lodBias 0.01", [](QualitySetting& l) { l.lodBias = 0.01f; },
         [](const QualitySetting& l) { return l.lodBias == 0.01f; }},
        {"lodBias 0.02", [](QualitySetting& l) { l.lodBias = 0.02f; },
         [](const QualitySetting& l) { return l.lodBias == 0.02f; }},
        {"shadows", [](QualitySetting& l) { l.shadows = 7; }, [](const QualitySetting& l) { return l.shadows == 2; }},
        {"resolution", [](QualitySetting& l) { l.shadowResolution = -1; },
         [](const QualitySetting& l) { return l.shadowResolution == 0; }},
        {"texture", [](QualitySetting& l) { l.textureQuality = 11; },
         [](const QualitySetting& l) { return l.textureQuality == 10; }},
        {"aniso", [](QualitySetting& l) { l.anisotropicTextures = 3; },
         [](const QualitySetting& l) { return l.anisotropicTextures == 2; }},
        {"vsync", [](QualitySetting& l) { l.vSyncCount = 5; },
         [](const QualitySetting& l) { return l.vSyncCount == 2; }},
        {"lod level", [](QualitySetting& l) { l.maximumLODLevel = 8; },
         [](const QualitySetting& l) { return l.maximumLODLevel == 7; }},
        {"lights", [](QualitySetting& l) { l.pixelLightCount = -3; },
         [](const QualitySetting& l) { return l.pixelLightCount == 0; }},
        {"distance", [](QualitySetting& l) { l.shadowDistance = -1; },
         [](const QualitySetting& l) { return l.shadowDistance == 0; }},
        {"near offset", [](QualitySetting& l) { l.shadowNearPlaneOffset = -1; },
         [](const QualitySetting& l) { return l.shadowNearPlaneOffset == 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Restores all levels, so a value spoiled by the previous case can't affect this one.
        m_Settings->Reset();
        c.set(m_Settings->GetLevels()[2]);
        m_Settings->CheckConsistency();
        EXPECT_TRUE(c.check(m_Settings->GetLevels()[2]));
    }

    // NaN passes every comparison: it takes the default level's value.
    m_Settings->Reset();
    // This reference is used again after CheckConsistency, which works only while that call leaves
    // the vector's storage in place.
    QualitySetting& level = m_Settings->GetLevels()[4];
    level.lodBias = nan;
    level.shadowDistance = nan;
    level.shadowNearPlaneOffset = nan;
    level.shadowCascade2Split = nan;
    level.shadowCascade4Split = Vector3f(nan, nan, nan);
    m_Settings->CheckConsistency();
    // The replacement comes from the default with the same index: shadowDistance returns to 70,
    // not to the 40 of "High" or the 150 of "Ultra".
    const QualitySetting& veryHigh = QualitySettings::GetDefaultLevel(4);
    // NaN is not equal even to itself, so these comparisons would also fail if a field were still
    // NaN.
    EXPECT_EQ(level.lodBias, veryHigh.lodBias);
    EXPECT_EQ(level.shadowDistance, veryHigh.shadowDistance);
    EXPECT_EQ(level.shadowNearPlaneOffset, veryHigh.shadowNearPlaneOffset);
    EXPECT_EQ(level.shadowCascade2Split, veryHigh.shadowCascade2Split);
    EXPECT_EQ(level.shadowCascade4Split.x, veryHigh.shadowCascade4Split.x);
    EXPECT_EQ(level.shadowCascade4Split.z, veryHigh.shadowCascade4Split.z);
}

// CheckConsistency leaves at least one level in the list, so that there is a level for the current
// index to refer to.
TEST_F(QualitySettingsTest, AnEmptyListGetsOneHighLevel)
{
    m_Settings->GetLevels().clear();
    // Index 5 is outside the one-element list that results, so the check must also bring the index
    // back to 0.
    m_Settings->SetCurrentIndex(5);
    m_Settings->CheckConsistency();
    ASSERT_EQ(m_Settings->GetLevels().size(), 1u);
    EXPECT_EQ(m_Settings->GetLevels()[0].name, "High");
    // The distance of 40 shows that the whole "High" default was taken, not just its name.
    EXPECT_EQ(m_Settings->GetLevels()[0].shadowDistance, 40.0f);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 0);
}

TEST_F(QualitySettingsTest, ThePreferenceChoosesTheLevelWithinTheList)
{
    struct Case
    {
        int32_t preference;
        int32_t expect;
    };
    // With four levels the valid indices are 0 to 3: 9 is cut to 3, -2 is raised to 0, and 1
    // passes through unchanged.
    for (const Case& c : {Case{9, 3}, Case{-2, 0}, Case{1, 1}})
    {
        m_Settings->Reset();
        // Reset leaves six levels with index 5 selected. Shortening the list makes the upper limit
        // depend on the actual count and not on the six defaults.
        m_Settings->GetLevels().resize(4);
        PlayerPrefs::SetInt("CorvaGraphicsQuality", c.preference);
        m_Settings->AfterLoad(0);
        EXPECT_EQ(m_Settings->GetCurrentIndex(), c.expect) << c.preference;
    }
    // Without the preference the stored index stays.
    PlayerPrefs::DeleteKey("CorvaGraphicsQuality");
    // Reset selects 5, so finding 2 after AfterLoad shows that the index set here was kept and not
    // replaced by a default.
    m_Settings->Reset();
    m_Settings->SetCurrentIndex(2);
    m_Settings->AfterLoad(0);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 2);
}

TEST_F(QualitySettingsTest, ApplySettingsSetsTheTextureLimits)
{
    // The default for this level is 1, so a limit of 3 can only come from the changed level.
    m_Settings->GetLevels()[0].textureQuality = 3;
    m_Settings->GetLevels()[0].anisotropicTextures = 0;
    m_Settings->SetCurrentIndex(0);
    m_Settings->ApplySettings();
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 3);
    EXPECT_EQ(Texture::GetAnisoLimitMode(), 0);
    // Anisotropy mode 0 also brings the user maximum down to 1.
    EXPECT_EQ(Texture::GetUserMaxAniso(), 1);
    // A second level is applied over the first, to show that the limits can be loosened again:
    // texture limit 3 goes back to 0 and anisotropy mode 0 goes to 2.
    m_Settings->SetCurrentIndex(5);
    m_Settings->ApplySettings();
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 0);
    EXPECT_EQ(Texture::GetAnisoLimitMode(), 2);
}

namespace
{
// The manager as version 5 stores it, with the level the build stripped to.
struct StoredStripped
{
    int32_t current = 0;
    std::vector<StoredLevel> levels;
    // Stored once for the whole manager, after the list, and not per level.
    int32_t stripped = 0;

    static const char* GetTypeString() { return "QualitySettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(current, "m_CurrentQuality");
        transfer.Transfer(levels, "m_QualitySettings");
        transfer.Align();
        transfer.Transfer(stripped, "m_StrippedMaximumLODLevel");
    }
};

// Stands in for the engine's LOD manager. It keeps every value it receives in order, not just the
// last, so a missing or repeated call shows up in the vectors.
class RecordingLODManager : public LODGroupManagerInterface
{
public:
    void SetLODBias(float value) override { bias.push_back(value); }
    void SetMaximumLODLevel(int32_t value) override { maximum.push_back(value); }
    void UpdateChangedGroups() override {}
    LODCameraSelection ComputeCameraLOD(const LODCameraInput&, Camera&, float) override { return {}; }
    void PruneCameraData() override {}
    void RemoveCamera(Camera&) override {}

    std::vector<float> bias;
    std::vector<int32_t> maximum;
};
} // namespace

// Covers ApplySettings first without and then with an LOD manager, including how the stripped
// level combines with the maximum of the current level.
TEST_F(QualitySettingsTest, ApplySettingsSetsTheLODLimitsWhenAManagerExists)
{
    // Without a manager the LOD values go nowhere, and nothing fails.
    m_Settings->ApplySettings();

    StoredStripped stored;
    stored.levels.resize(2);
    stored.stripped = 2;
    // The stripped level reaches the manager by way of serialized data, which also tests that the
    // field is read.
    QualitySettings* read = ReadStored(stored);
    // Set after the read because StoredLevel doesn't write the LOD fields; a value put in the
    // stored struct would be lost.
    read->GetLevels()[1].lodBias = 1.5f;
    read->GetLevels()[1].maximumLODLevel = 1;
    read->SetCurrentIndex(1);
    ASSERT_EQ(read->GetStrippedMaximumLODLevel(), 2);

    RecordingLODManager manager;
    // Kept so that it can be put back at the end: the recording manager is a local object, and the
    // global pointer must not outlive it.
    LODGroupManagerInterface* const engineManager = GetLODGroupManager();
    SetLODGroupManager(&manager);
    struct Case
    {
        bool playing;
        int32_t levelMaximum;
        // With a stripped level of 2, playing gives the larger of the two numbers: 1 becomes 2 and
        // 4 stays 4. When not playing, the level's own 1 is used.
        int32_t expect;
    };
    // The stripped level is a floor only while the game plays.
    for (const Case& c : {Case{true, 1, 2}, Case{true, 4, 4}, Case{false, 1, 1}})
    {
        SetGamePlaying(c.playing);
        read->GetLevels()[1].maximumLODLevel = c.levelMaximum;
        // Emptied for each case, so that comparing with a one-element vector proves exactly one
        // call per ApplySettings.
        manager.bias.clear();
        manager.maximum.clear();
        read->ApplySettings();
        EXPECT_EQ(manager.bias, std::vector<float>{1.5f});
        EXPECT_EQ(manager.maximum, std::vector<int32_t>{c.expect}) << c.playing << " " << c.levelMaximum;
    }
    // The last case switched playing off; it is switched on again for the tests that follow.
    SetGamePlaying(true);
    SetLODGroupManager(engineManager);
    DestroySingleObject(read);
}

TEST_F(QualitySettingsTest, ShadowDistanceIsNeverNegative)
{
    m_Settings->SetShadowDistance(-5.0f);
    EXPECT_EQ(m_Settings->GetShadowDistance(), 0.0f);
    m_Settings->SetShadowDistance(25.0f);
    // After Reset the current level is index 5. The setter changes that level alone, so its
    // neighbour at index 4 still has its default of 70.
    EXPECT_EQ(m_Settings->GetCurrent().shadowDistance, 25.0f);
    EXPECT_EQ(m_Settings->GetLevels()[4].shadowDistance, 70.0f);
}

// Pins the order in which fields are serialized. In the data vSyncCount follows the four bools and
// doesn't stand next to antiAliasing, so moving a transfer call changes the format and fails here.
TEST_F(QualitySettingsTest, SerializedOrderPutsVSyncAfterTheBools)
{
    TypeTree tree;
    // The same VirtualTransfer that reads and writes data is run with a builder, which records the
    // fields as tree nodes.
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    m_Settings->VirtualTransfer(builder);
    std::vector<std::string> top;
    std::vector<std::string> level;
    // Stays -1 until the first QualitySetting node is met, then holds the depth of that node's
    // direct children.
    int levelDepth = -1;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        TypeTreeCursor c(&tree, int32_t(i));
        // The root is at depth 0, so depth 1 holds the manager's own fields.
        if (c.Node().m_Level == 1)
            top.push_back(c.Name());
        // The tree describes an array by a single element, however many levels exist. That is why
        // each field name is expected once and not six times.
        if (levelDepth < 0 && std::string(c.Type()) == "QualitySetting")
            levelDepth = c.Node().m_Level + 1;
        else if (levelDepth >= 0 && c.Node().m_Level == levelDepth)
            level.push_back(c.Name());
        if (std::string(c.Name()) == "shadowCascade4Split")
        {
            EXPECT_TRUE(c.Node().m_MetaFlag & 0x200000);
        }
    }
    EXPECT_EQ(top, (std::vector<std::string>{"m_CurrentQuality", "m_QualitySettings", "m_StrippedMaximumLODLevel"}));
    const std::vector<std::string> expected = {"name",
                                               "pixelLightCount",
                                               "shadows",
                                               "shadowResolution",
                                               "shadowProjection",
                                               "shadowCascades",
                                               "shadowDistance",
                                               "shadowNearPlaneOffset",
                                               "shadowCascade2Split",
                                               "shadowCascade4Split",
                                               "shadowmaskMode",
                                               "blendWeights",
                                               "textureQuality",
                                               "anisotropicTextures",
                                               "antiAliasing",
                                               "softParticles",
                                               "softVegetation",
                                               "realtimeReflectionProbes",
                                               "billboardsFaceCameraPosition",
                                               "vSyncCount",
                                               "lodBias",
                                               "maximumLODLevel",
                                               "particleRaycastBudget",
                                               "asyncUploadTimeSlice",
                                               "asyncUploadBufferSize",
                                               "resolutionScalingFixedDPIFactor"};
    EXPECT_EQ(level, expected);
    // Node 0 is the root, so this is the version of the manager and not that of a level.
    EXPECT_EQ(TypeTreeCursor(&tree, 0).Node().m_Version, 5);

    // And it reads back.
    m_Settings->GetLevels()[1].name = "Custom";
    m_Settings->GetLevels()[1].vSyncCount = 2;
    dynamic_array<uint8_t> bytes = WriteToBytes(*m_Settings);
    QualitySettings* read = NewTestObject<QualitySettings>();
    ConvertingRead convert(tree, std::move(bytes));
    read->VirtualTransfer(convert.reader);
    ASSERT_EQ(read->GetLevels().size(), 6u);
    EXPECT_EQ(read->GetLevels()[1].name, "Custom");
    EXPECT_EQ(read->GetLevels()[1].vSyncCount, 2);
    EXPECT_EQ(read->GetCurrentIndex(), 5);
    DestroySingleObject(read);
}

// Reads each older layout through the current manager. Every part gives the stored data values
// that differ from the defaults, so a converted value can be told from one that Reset left behind.
TEST_F(QualitySettingsTest, OlderDataIsConverted)
{
    // Version 4: the mobile default becomes current; six levels get the new names.
    StoredQuality v4;
    v4.levels.resize(6);
    for (StoredLevel& l : v4.levels)
        l.values.name = "old";
    // The default here is 1. Reading 7 back under a new name shows that the conversion replaces
    // names but keeps the stored values.
    v4.levels[2].values.pixelLightCount = 7;
    QualitySettings* read = ReadStored(v4);
    ASSERT_EQ(read->GetLevels().size(), 6u);
    // The stored mobile index is 1; the editor index of 4 is not used.
    EXPECT_EQ(read->GetCurrentIndex(), 1);
    EXPECT_EQ(read->GetLevels()[0].name, "Very Low");
    EXPECT_EQ(read->GetLevels()[5].name, "Ultra");
    EXPECT_EQ(read->GetLevels()[2].pixelLightCount, 7);
    DestroySingleObject(read);

    // Version 4 with another count keeps the stored names.
    v4.levels.resize(2);
    read = ReadStored(v4);
    ASSERT_EQ(read->GetLevels().size(), 2u);
    EXPECT_EQ(read->GetLevels()[0].name, "old");
    DestroySingleObject(read);

    // Version 3 with only "Good": the defaults with the fourth level read.
    for (int32_t version : {3, 2})
    {
        SCOPED_TRACE(version);
        // Below version 4 no list is written, so the single level "Good" is the only level data
        // the reader finds.
        StoredQuality v3;
        v3.version = version;
        v3.hasGood = true;
        v3.good.values.name = "Good";
        v3.good.values.pixelLightCount = 9;
        v3.good.values.shadowDistance = 55.0f;
        // Stored as 1 in both versions. Version 3 keeps it, while version 2 ends with 0 in all six
        // levels, including the five that were not in the data.
        v3.good.values.shadowProjection = 1;
        read = ReadStored(v3);
        ASSERT_EQ(read->GetLevels().size(), 6u);
        EXPECT_EQ(read->GetLevels()[3].name, "High");
        EXPECT_EQ(read->GetLevels()[3].pixelLightCount, 9);
        EXPECT_EQ(read->GetLevels()[3].shadowDistance, 55.0f);
        // Not part of the stored level, so it comes from the "High" default: the stored fields are
        // laid over that default and don't replace it as a whole.
        EXPECT_EQ(read->GetLevels()[3].softVegetation, true);
        // The next level keeps its default of 3, so the stored 9 went to the fourth level only.
        EXPECT_EQ(read->GetLevels()[4].pixelLightCount, 3);
        for (const QualitySetting& l : read->GetLevels())
            EXPECT_EQ(l.shadowProjection, version == 2 ? 0 : 1);
        DestroySingleObject(read);
    }

    // A level of version 1 reads "syncToVBL" into vSyncCount.
    for (bool sync : {true, false})
    {
        // Set before resize, since each new element copies it, and kept until ReadStored returns,
        // since the tree is built from a default element. Otherwise the tree and the bytes could
        // disagree about "syncToVBL".
        s_StoredLevelVersion = 1;
        StoredQuality v4sync;
        v4sync.levels.resize(1);
        v4sync.levels[0].syncToVBL = sync;
        // Never written to the data. The 2 is there so that a result of 1 or 0 must come from
        // syncToVBL.
        v4sync.levels[0].values.vSyncCount = 2;
        read = ReadStored(v4sync);
        // Set back before the assertions, because a failing ASSERT leaves the test at once and
        // later tests would then store version 1 levels.
        s_StoredLevelVersion = 2;
        ASSERT_EQ(read->GetLevels().size(), 1u);
        EXPECT_EQ(read->GetLevels()[0].vSyncCount, sync ? 1 : 0);
        DestroySingleObject(read);
    }
}
