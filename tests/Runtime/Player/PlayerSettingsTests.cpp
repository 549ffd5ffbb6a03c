#include "Runtime/Player/PlayerSettings.h"

#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Every test leaves the log system's stack-trace settings as it found them.
class PlayerSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            m_Saved[i] = GetStackTraceLogType(i);
        settings = NewTestObject<PlayerSettings>();
    }
    void TearDown() override
    {
        DestroySingleObject(settings);
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            SetStackTraceLogType(i, m_Saved[i]);
    }

    static std::vector<int32_t> LogSettings()
    {
        std::vector<int32_t> out;
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            out.push_back(GetStackTraceLogType(i));
        return out;
    }
    static void SetLogSettings(const std::vector<int32_t>& values)
    {
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            SetStackTraceLogType(i, static_cast<StackTraceLogType>(values[i]));
    }

    void SetStackTraceTypes(const std::vector<int32_t>& values)
    {
        settings->GetStackTraceTypes().clear();
        for (int32_t value : values)
            settings->GetStackTraceTypes().push_back(value);
    }

    PlayerSettings* settings = nullptr;

private:
    StackTraceLogType m_Saved[kStackTraceLogTypeCount];
};

TEST_F(PlayerSettingsTest, ActiveColorSpaceIsReadFromTheFirstManagerSlot)
{
    ManagerTableScope table;
    EXPECT_EQ(-1, GetActiveColorSpace());
    EXPECT_EQ(nullptr, GetPlayerSettings());

    // Another manager in the slot is not taken for the player settings.
    TagManager* tags = NewTestObject<TagManager>();
    SetGameManager(kManagerPlayerSettings, tags);
    EXPECT_EQ(-1, GetActiveColorSpace());
    EXPECT_EQ(nullptr, GetPlayerSettings());
    SetGameManager(kManagerPlayerSettings, nullptr);
    DestroySingleObject(tags);

    SetGameManager(kManagerPlayerSettings, settings);
    EXPECT_EQ(settings, GetPlayerSettings());
    EXPECT_EQ(0, GetActiveColorSpace());
    settings->SetActiveColorSpace(1);
    EXPECT_EQ(1, GetActiveColorSpace());

    // A player settings object elsewhere in the table answers nothing.
    SetGameManager(kManagerPlayerSettings, nullptr);
    SetGameManager(kManagerTagManager, settings);
    EXPECT_EQ(-1, GetActiveColorSpace());
    SetGameManager(kManagerTagManager, nullptr);
}

TEST_F(PlayerSettingsTest, DefaultsAndLayout)
{
    EXPECT_EQ(0, settings->GetActiveColorSpace());
    const dynamic_array<int32_t>& types = settings->GetStackTraceTypes();
    EXPECT_EQ(std::vector<int32_t>(6, 1), std::vector<int32_t>(types.begin(), types.end()));

    EXPECT_EQ((std::vector<std::string>{"Base: PlayerSettings", "  m_ActiveColorSpace: int",
                                        "  m_StackTraceTypes: vector (aligned)", "    Array: Array", "      size: int",
                                        "      data: int"}),
              DescribeTypeTree(*settings));

    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    settings->VirtualTransfer(builder);
    EXPECT_EQ(12, tree.Root().Node().m_Version);
}

TEST_F(PlayerSettingsTest, FieldsRoundTripAndReachTheLogSystem)
{
    settings->SetActiveColorSpace(1);
    SetStackTraceTypes({2, 0, 1, 2, 0, 1});
    dynamic_array<uint8_t> bytes = WriteObjectFields(*settings);
    const int32_t expected[] = {1, 6, 2, 0, 1, 2, 0, 1};
    ASSERT_EQ(sizeof(expected), bytes.size());
    EXPECT_EQ(0, std::memcmp(expected, bytes.data(), sizeof(expected)));

    SetLogSettings({1, 1, 1, 1, 1, 1});
    PlayerSettings* copy = NewTestObject<PlayerSettings>();
    ReadObjectFields<BinaryStreamReader>(*copy, bytes);
    EXPECT_EQ(1, copy->GetActiveColorSpace());
    // Reading alone leaves the log system untouched.
    EXPECT_EQ(std::vector<int32_t>(6, 1), LogSettings());
    copy->AfterLoad(0);
    EXPECT_EQ((std::vector<int32_t>{2, 0, 1, 2, 0, 1}), LogSettings());
    DestroySingleObject(copy);

    PlayerSettings* converted = NewTestObject<PlayerSettings>();
    CopyObjectConverted(*settings, *converted);
    EXPECT_EQ(1, converted->GetActiveColorSpace());
    const dynamic_array<int32_t>& types = converted->GetStackTraceTypes();
    EXPECT_EQ((std::vector<int32_t>{2, 0, 1, 2, 0, 1}), std::vector<int32_t>(types.begin(), types.end()));
    DestroySingleObject(converted);
}

TEST_F(PlayerSettingsTest, AfterLoadStoresTheEntriesItHas)
{
    const struct
    {
        std::vector<int32_t> stored;
        std::vector<int32_t> expected;
        bool reported;
    } kCases[] = {
        {{0, 2, 0, 2, 0, 2}, {0, 2, 0, 2, 0, 2}, false},       {{0, 2, 0}, {0, 2, 0, 1, 1, 1}, false},
        {{2, 2, 2, 2, 2, 2, 0, 0}, {2, 2, 2, 2, 2, 2}, false}, {{}, {1, 1, 1, 1, 1, 1}, false},
        {{0, 7, 2, -1, 0, 0}, {0, 1, 2, 1, 0, 0}, true},
    };
    for (const auto& c : kCases)
    {
        SetLogSettings({1, 1, 1, 1, 1, 1});
        SetStackTraceTypes(c.stored);
        LogCapture log;
        settings->AfterLoad(0);
        EXPECT_EQ(c.expected, LogSettings()) << c.stored.size();
        EXPECT_EQ(c.reported, log.Text().find("Invalid stack trace log type 7 for log type 1") != std::string::npos)
            << log.Text();
    }
}
} // namespace
