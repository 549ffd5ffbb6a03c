/*
 * Checks managed engine services against the native objects behind them: time, smoothing, text
 * assets, the on-screen keyboard and the wall clock. The fixtures make a native object, put it in
 * its manager slot or bind a wrapper to it, then compare the managed answers with the native
 * state. Time runs on a clock that moves only when a test calls Frame. Where a call has to fail,
 * RaisedBy turns the exception into a class to compare.
 */
#include "Classes/Corva/KeyboardDelegate.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/TextAsset.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/TouchScreenKeyboard.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace EngineApiTests
{
namespace
{
using CorvaEngine::Mathf;
using CorvaEngine::Time;
using CorvaEngine::Vector3;
using CorvaEngineTests::RaisedBy;
using CorvaEngineTests::Text;

// A time manager in its slot, on a clock the test moves.
class TimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Time = NewTestObject<TimeManager>();
        SetGameManager(kManagerTimeManager, m_Time);
        // The clock is static, so it still holds the last test's time and has to go back to zero
        // before the manager reads it.
        s_Now = 0.0;
        // The source is a lambda without captures, which is why s_Now is a static member and not a
        // field of the fixture.
        TimeManager::SetTimeSource([] { return s_Now; });
        m_Time->Reset();
        m_Time->ResetTime(true);
        // A first update of zero length, so that a test's own first Frame measures from a known
        // point.
        Frame(0.0);
    }
    void TearDown() override
    {
        // The test clock is taken out before the manager goes, so later code does not read s_Now.
        TimeManager::SetTimeSource(nullptr);
        DestroySingleObject(m_Time);
    }

    void Frame(double seconds)
    {
        // The clock moves first, since Update finds the frame's length from the time it reads.
        s_Now += seconds;
        m_Time->Update();
    }

    static inline double s_Now = 0.0;
    TimeManager* m_Time = nullptr;
};

TEST_F(TimeTest, TheTimeScaleStaysWithinZeroToAHundred)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        // Both ends of the range are accepted, and -0 counts as 0. NaN is worth its own row
        // because each comparison with it is false: a check that only asks for "below 0 or above
        // 100" would let it in.
        float value;
        bool accepted;
    } cases[] = {{100.0f, true}, {0.0f, true}, {0.5f, true},      {100.5f, false},
                 {-0.1f, false}, {nan, false}, {infinity, false}, {-0.0f, true}};
    for (const auto& c : cases)
    {
        // Each row starts from 2, a value not in the table, so a refused value shows as 2 still
        // being there.
        Time::set_timeScale(2.0f);
        // Created after the reset to 2, so it sees just the message of the value under test.
        ScriptingTests::LogEntries log;
        Time::set_timeScale(c.value);
        EXPECT_EQ(Time::get_timeScale(), c.accepted ? c.value : 2.0f) << c.value;
        if (c.accepted)
            EXPECT_TRUE(log.entries.empty()) << c.value;
        else
        {
            ASSERT_EQ(log.entries.size(), 1u) << c.value;
            EXPECT_EQ(log.entries[0].message, "Time.timeScale is out of range. Needs to be between 0 and 100.");
        }
    }
}

TEST_F(TimeTest, TimeReadsTheFixedStepsRecordInsideAFixedStep)
{
    Frame(0.1);
    const float frameTime = Time::get_time();
    EXPECT_EQ(frameTime, float(m_Time->GetFrameTime()));
    // A frame of 0.1 seconds must hold at least one fixed step, or there would be no inside of a
    // step to look at.
    ASSERT_TRUE(m_Time->StepFixedTime());
    EXPECT_EQ(Time::get_time(), float(m_Time->GetFixedTime()));
    EXPECT_EQ(Time::get_deltaTime(), Time::get_fixedDeltaTime());
    // Runs the remaining steps until none is due. The call that returns false is the one after
    // which the managed time is the frame's again.
    while (m_Time->StepFixedTime())
    {
    }
    EXPECT_EQ(Time::get_time(), frameTime);
    EXPECT_EQ(Time::get_maximumDeltaTime(), m_Time->GetMaximumDeltaTime());
    EXPECT_EQ(Time::get_unscaledDeltaTime(), m_Time->GetUnscaledDeltaTime());
}

TEST_F(TimeTest, TheShortSmoothDampsStepByTheFramesDeltaTime)
{
    Frame(0.02);
    ASSERT_GT(Time::get_deltaTime(), 0.0f);
    float velocity = 0.5f;
    // SmoothDamp changes the velocity it is given, so each form gets its own copy; with a shared
    // one the second call would start from a different speed.
    float fullVelocity = 0.5f;
    // The results are compared exactly: the short form must equal the full one given no speed
    // limit and the frame's delta time.
    EXPECT_EQ(Mathf::SmoothDamp(0.0f, 10.0f, velocity, 0.3f),
              Mathf::SmoothDamp(0.0f, 10.0f, fullVelocity, 0.3f, Mathf::Infinity, Time::get_deltaTime()));
    EXPECT_EQ(velocity, fullVelocity);

    Vector3 vectorVelocity(0.0f, 1.0f, 0.0f);
    Vector3 fullVectorVelocity = vectorVelocity;
    const Vector3 target(3.0f, 0.0f, -1.0f);
    EXPECT_TRUE(Vector3::SmoothDamp(Vector3(), target, vectorVelocity, 0.3f)
                    .ComponentsEqual(Vector3::SmoothDamp(Vector3(), target, fullVectorVelocity, 0.3f, Mathf::Infinity,
                                                         Time::get_deltaTime())));
    EXPECT_TRUE(vectorVelocity.ComponentsEqual(fullVectorVelocity));

    // Paused, at the target: nothing moves and the velocity stays a number.
    Time::set_timeScale(0.0f);
    // The clock moves on but the scale of 0 makes the delta time 0. Already at the target, a
    // velocity worked out as distance over time would be 0 / 0, which is NaN.
    Frame(0.02);
    ASSERT_EQ(Time::get_deltaTime(), 0.0f);
    velocity = 1.0f;
    EXPECT_EQ(Mathf::SmoothDamp(10.0f, 10.0f, velocity, 0.3f), 10.0f);
    EXPECT_FALSE(std::isnan(velocity));
}

// A text asset's wrapper over an engine text asset with the test's data.
class TextAssetTest : public testing::Test
{
protected:
    ~TextAssetTest() override
    {
        // The test destroys its assets itself and clears the pointer; this catches the one left
        // over when an ASSERT ends it early.
        if (m_Asset != nullptr)
            DestroySingleObject(m_Asset);
    }
    CorvaEngine::TextAsset* Asset(const std::string& data)
    {
        // Overwrites the pointer to the previous asset, so the caller must destroy that one before
        // asking for the next.
        m_Asset = NewTestObject<::TextAsset>();
        // The length is passed along, because data with a zero byte would otherwise be cut there.
        m_Asset->SetScript(core::string(data.data(), data.size()));
        auto* asset = static_cast<CorvaEngine::TextAsset*>(NewScriptingObject(CorvaEngine::TextAsset::StaticClass()));
        BindScriptingWrapper(asset, m_Asset);
        return asset;
    }

    ::TextAsset* m_Asset = nullptr;
};

TEST_F(TextAssetTest, TextStopsAtAZeroByteWhileBytesHoldEverything)
{
    const struct
    {
        const char* name;
        // The zero-byte row states its length, 4 + 1 + 4 = 9, since a bare literal would end at
        // the zero. In the last row 0xff and the lone lead byte 0xc3 are not valid UTF-8, and each
        // becomes the three bytes ef bf bd of the replacement character in the text, while the
        // bytes stay unchanged.
        std::string data;
        std::string text;
    } cases[] = {
        {"plain", "level 1\nwalls", "level 1\nwalls"},
        {"zero byte", std::string("head\0tail", 9), "head"},
        {"empty", "", ""},
        {"not UTF-8",
         "a\xff"
         "b\xc3",
         "a\xef\xbf\xbd"
         "b\xef\xbf\xbd"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CorvaEngine::TextAsset* asset = Asset(c.data);
        EXPECT_EQ(Text(asset->get_text()), c.text);
        EXPECT_EQ(Text(asset->ToString()), c.text);
        Nakri::Array<uint8_t>* bytes = asset->get_bytes();
        // Empty data gives an array of length 0, not null.
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->GetData()), size_t(bytes->GetLength())), c.data);
        // The native asset goes while its wrapper stays, which is the state in which both getters
        // must raise.
        DestroySingleObject(m_Asset);
        // Cleared so that the fixture's destructor does not destroy the asset a second time.
        m_Asset = nullptr;
        EXPECT_EQ(RaisedBy([&] { asset->get_text(); }).klass, System::NullReferenceException::StaticClass());
        EXPECT_EQ(RaisedBy([&] { asset->get_bytes(); }).klass, System::NullReferenceException::StaticClass());
    }
}

TEST(TouchScreenKeyboard, OpensWithItsOptionsAndAnswersEmptyOnceDestroyed)
{
    CorvaEngine::TouchScreenKeyboard* keyboard = CorvaEngine::TouchScreenKeyboard::Open(
        System::String::New("name"), CorvaEngine::TouchScreenKeyboardType::NumberPad, true, false, true, false);
    ASSERT_NE(keyboard, nullptr);
    ASSERT_NE(keyboard->m_Ptr.value, nullptr);
    // The native side is one shared delegate, so its text field shows the options of the keyboard
    // opened last.
    const KeyboardDelegate& shell = *KeyboardDelegate::Instance();
    const uikit::TextField& field = shell.GetTextField();
    EXPECT_EQ(field.KeyboardType(), 4);
    EXPECT_EQ(field.AutocorrectionType(), 0);
    EXPECT_FALSE(shell.IsMultiline());
    EXPECT_TRUE(field.IsSecureTextEntry());
    EXPECT_EQ(field.KeyboardAppearance(), 0);
    // Open was called without a placeholder, and the field then gets an empty one.
    EXPECT_EQ(field.Placeholder(), "");
    EXPECT_EQ(Text(keyboard->get_text()), "name");
    EXPECT_TRUE(keyboard->get_active());

    keyboard->Destroy();
    EXPECT_EQ(keyboard->m_Ptr.value, nullptr);
    // The second call finds a null pointer and must do nothing.
    keyboard->Destroy();
    // After Destroy the getters answer without raising: the text is an empty string and not null,
    // and setting active has no effect.
    System::String* text = keyboard->get_text();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Text(text), "");
    keyboard->set_active(true);
    EXPECT_FALSE(keyboard->get_active());
    EXPECT_FALSE(keyboard->get_done());

    // The finalizer frees a keyboard nobody destroyed.
    CorvaEngine::TouchScreenKeyboard* forgotten =
        CorvaEngine::TouchScreenKeyboard::Open(System::String::New(""), CorvaEngine::TouchScreenKeyboardType::Default,
                                               false, false, false, false, System::String::New("hint"));
    EXPECT_EQ(KeyboardDelegate::Instance()->GetTextField().Placeholder(), "hint");
    ASSERT_NE(forgotten->m_Ptr.value, nullptr);
    // Called directly, so that the test does not depend on when a collection would run it.
    CorvaEngine::TouchScreenKeyboard::Finalize(forgotten);
    EXPECT_EQ(forgotten->m_Ptr.value, nullptr);
}

TEST(WallClock, TheEpochIsUniversalAndNowIsLocal)
{
    const System::DateTime epoch = CorvaEngine::WallClock::get_epoch();
    EXPECT_EQ(epoch.GetTicks(), System::DateTime::kUnixEpochTicks);
    EXPECT_EQ(epoch.GetKind(), System::DateTimeKind::Utc);
    // The current time changes from run to run, so its kind is all that can be compared.
    EXPECT_EQ(CorvaEngine::WallClock::get_now().GetKind(), System::DateTimeKind::Local);
}
} // namespace
} // namespace EngineApiTests
