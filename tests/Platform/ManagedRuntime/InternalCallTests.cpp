/*
 * Checks how native functions are looked up by managed method name, and that the table takes no
 * entries once the runtime has started. Call turns a lookup into a number, so one table of names
 * and answers can cover hits and misses alike. The registered functions are told apart by what
 * they return.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"
#include "tests/Platform/ManagedRuntime/RuntimeEnvironment.h"

#include "Platform/ManagedRuntime/InternalCalls.h"

namespace
{
int Call(const char* name)
{
    // A name without a function gives 0, so no expected hit may answer 0.
    Nakri::InternalCallFunction function = Nakri::LookupInternalCall(name);
    return function != nullptr ? reinterpret_cast<int (*)()>(function)() : 0;
}
} // namespace

TEST(InternalCalls, LookupByFullNameThenByTheTextBeforeTheParameters)
{
    struct Case
    {
        const char* name;
        int answer;
    };
    // Exact has two entries: with (System.String) the full name matches and gives 1, while
    // (System.Int32) is cut at the parenthesis and gives 2.
    const Case cases[] = {
        {"Test.Calls::Exact(System.String)", 1},
        {"Test.Calls::Exact", 2},
        {"Test.Calls::Exact(System.Int32)", 2},
        {"Test.Calls::Shortened(System.String)", 3},
        {"Test.Calls::Shortened()", 3},
        {"Test.Calls::Shortened(System.String,CorvaEngine.PlayMode)", 3},
        {"Test.Calls::Shortened", 3},
        {"Test.Calls::Twice", 5},
        {"Test.Calls::Unknown(System.String)", 0},
        {"Test.Calls::Unknown", 0},
        {"Test.Calls::Shortened(", 3},
        {"(System.String)", 0},
        {"", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call(c.name), c.answer);
    }
    EXPECT_EQ(Nakri::LookupInternalCall(nullptr), nullptr);
}

TEST(InternalCalls, AddsAfterTheStartAreRefused)
{
    ManagedTests::ReportCapture reports;
    EXPECT_FALSE(Nakri::AddInternalCall("Test.Calls::Late",
                                        reinterpret_cast<Nakri::InternalCallFunction>(&ManagedTests::FirstAdd)));
    EXPECT_FALSE(Nakri::AddInternalCall("Test.Calls::Twice",
                                        reinterpret_cast<Nakri::InternalCallFunction>(&ManagedTests::FirstAdd)));
    EXPECT_TRUE(reports.HasError("Test.Calls::Late"));
    EXPECT_EQ(Nakri::LookupInternalCall("Test.Calls::Late"), nullptr);
    // The refused add left the earlier function in place.
    EXPECT_EQ(Call("Test.Calls::Twice"), 5);
}
