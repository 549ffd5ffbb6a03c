/*
 * Feeds made-up argument lists to the command line queries and checks what they report. The
 * fixture records the stack trace setting of each log type, Use installs a list, and the queries
 * then read whatever was installed last. Installing is more than storing: the last test shows that
 * it can change the stack trace settings, which are process-wide. That is why the fixture has to
 * put back both the arguments and the settings.
 */
#include "Runtime/Core/Utilities/CommandLine.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "tests/TestSupport/ProgramCommandLine.h"

namespace
{

// Each test sets its own command line; the program's own is put back after.
class CommandLineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            m_SavedSettings[i] = GetStackTraceLogType(i);
    }
    // The settings go back last, so whatever installing the program's own arguments does to them
    // is overwritten by the saved values.
    void TearDown() override
    {
        RestoreProgramCommandLine();
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            SetStackTraceLogType(i, m_SavedSettings[i]);
    }
    // The pointers are kept in a member so that the array handed over lives until the next Use or
    // the end of the test, even if the callee keeps the address.
    void Use(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        SetupCommandLineArguments(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }

    std::vector<const char*> m_Arguments;
    StackTraceLogType m_SavedSettings[kStackTraceLogTypeCount];
};

TEST_F(CommandLineTest, OptionsMatchOneDashIgnoringCase)
{
    // One dash is taken off and the rest must match in full: "--automated" leaves "-automated",
    // and "batch" is only the start of "BatchMode".
    Use({"/path/game", "-BatchMode", "--automated", "-"});
    EXPECT_TRUE(HasCommandLineArgument("batchmode"));
    EXPECT_TRUE(HasCommandLineArgument("BATCHMODE"));
    EXPECT_FALSE(HasCommandLineArgument("automated"));
    EXPECT_FALSE(HasCommandLineArgument("batch"));
    EXPECT_TRUE(HasCommandLineArgument("")); // the lone "-"

    Use({"-game"});
    EXPECT_TRUE(HasCommandLineArgument("game")); // the program name counts too
}

TEST_F(CommandLineTest, ValuesFollowTheFirstMatchUntilAnOption)
{
    // "-5" is a value because a digit follows its dash, while "-y" ends the list. The second "-x"
    // adds nothing, so "3" is not collected.
    Use({"game", "-x", "1", "-5", "-y", "2", "-x", "3"});
    std::vector<core::string> values = GetCommandLineValues("x");
    ASSERT_EQ(2u, values.size());
    EXPECT_STREQ("1", values[0].c_str());
    EXPECT_STREQ("-5", values[1].c_str());
    EXPECT_STREQ("1", GetFirstCommandLineValue("x").c_str());
    EXPECT_STREQ("2", GetFirstCommandLineValue("Y").c_str());

    // A lone "-" and "-0.5" count as values too. The empty argument ends the list, so "after" is
    // left out.
    Use({"game", "-level", "-", "-0.5", "", "after"});
    values = GetCommandLineValues("level");
    ASSERT_EQ(2u, values.size());
    EXPECT_STREQ("-", values[0].c_str());
    EXPECT_STREQ("-0.5", values[1].c_str());

    Use({"game", "-force", "-quality"});
    EXPECT_TRUE(GetCommandLineValues("force").empty());
    EXPECT_TRUE(GetFirstCommandLineValue("quality").empty());
    EXPECT_TRUE(GetFirstCommandLineValue("missing").empty());
}

TEST_F(CommandLineTest, DerivedFlags)
{
    Use({"game"});
    EXPECT_FALSE(IsBatchMode());
    EXPECT_FALSE(IsTestRun());
    EXPECT_TRUE(IsInteractiveSession());

    // "-automated" sets neither flag, yet it still makes the session non-interactive.
    struct Case
    {
        const char* option;
        bool batch, testRun;
    } cases[] = {
        {"-batchmode", true, false},
        {"-runTests", false, true},
        {"-runEditorTests", false, true},
        {"-automated", false, false},
    };
    for (const Case& c : cases)
    {
        Use({"game", c.option});
        EXPECT_EQ(c.batch, IsBatchMode()) << c.option;
        EXPECT_EQ(c.testRun, IsTestRun()) << c.option;
        EXPECT_FALSE(IsInteractiveSession()) << c.option;
    }
    // Batch mode can also be switched on by a call, with no option present.
    Use({"game"});
    SetIsBatchMode(true);
    EXPECT_TRUE(IsBatchMode());
}

TEST_F(CommandLineTest, StackTraceLogTypeSetsEveryTypeForExactValues)
{
    struct Case
    {
        const char* value;
        StackTraceLogType expected;
    } cases[] = {
        {"None", kStackTraceLogNone},
        {"ScriptOnly", kStackTraceLogScriptOnly},
        {"Full", kStackTraceLogFull},
    };
    for (const Case& c : cases)
    {
        // With ScriptOnly everywhere, the "ScriptOnly" case would pass even if nothing were
        // applied. Setting one type to None means that at least one type has to change in each
        // case.
        SetStackTraceLogTypeForAll(kStackTraceLogScriptOnly);
        SetStackTraceLogType(kLogTypeLog, kStackTraceLogNone);
        Use({"game", "-stackTraceLogType", c.value});
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            EXPECT_EQ(c.expected, GetStackTraceLogType(i)) << c.value << " " << i;
    }

    // The value is compared whole and with case, unlike option names: "full" differs in case and
    // "Full2" has a character too many.
    const char* ignored[] = {"full", "none", "Full2"};
    for (const char* value : ignored)
    {
        SetStackTraceLogTypeForAll(kStackTraceLogScriptOnly);
        Use({"game", "-stackTraceLogType", value});
        EXPECT_EQ(kStackTraceLogScriptOnly, GetStackTraceLogType(kLogTypeError)) << value;
    }

    // Without a value (last argument, or another option right after) the
    // setting stays.
    std::vector<std::vector<const char*>> withoutValue = {
        {"game", "-stackTraceLogType"},
        {"game", "-stackTraceLogType", "-batchmode", "Full"},
    };
    // In the second list "Full" comes after "-batchmode", so it must not be taken as the stack
    // trace value.
    for (const std::vector<const char*>& arguments : withoutValue)
    {
        SetStackTraceLogTypeForAll(kStackTraceLogScriptOnly);
        Use(arguments);
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            EXPECT_EQ(kStackTraceLogScriptOnly, GetStackTraceLogType(i)) << arguments.size() << " " << i;
    }
}

} // namespace
