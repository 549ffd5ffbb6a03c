/*
 * Checks the handling of HTTP redirects in three parts: how a status is classified, how redirects
 * are counted against a limit, and how a new location is resolved against the old URL. The first
 * two work on plain helper objects. The last goes through a scripting method, so its tests set up
 * a scripting manager and compare the log as well as the result.
 */
#include "Runtime/Network/RedirectHelper.h"

#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Network/CorvaWebRequestError.h"
#include "Runtime/Network/StatusHelper.h"
#include "tests/Runtime/Network/WebTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace WebTests
{
namespace
{
struct StatusCase
{
    int64_t status;
    bool redirect;
    bool final;
};

TEST(StatusHelperTest, ClassifiesStatuses)
{
    // A status may be neither a redirect nor final, as 100 and 101 are, since another response
    // follows. Within 300 to 308 the codes 304 and 306 are final and not redirects.
    const StatusCase cases[] = {
        {-1, false, true},
        {0, false, true},
        {100, false, false},
        {101, false, false},
        {102, false, true},
        {200, false, true},
        {299, false, true},
        {300, true, false},
        {301, true, false},
        {302, true, false},
        {303, true, false},
        {304, false, true},
        {305, true, false},
        {306, false, true},
        {307, true, false},
        {308, true, false},
        {309, false, true},
        {400, false, true},
        {404, false, true},
        {std::numeric_limits<int64_t>::min(), false, true},
        {std::numeric_limits<int64_t>::max(), false, true},
        // -1 as an unsigned 32-bit value is far from the redirect range.
        {0xFFFFFFFFll, false, true},
    };
    for (const StatusCase& c : cases)
    {
        SCOPED_TRACE(c.status);
        StatusHelper helper;
        helper.SetStatus(c.status);
        EXPECT_EQ(c.status, helper.GetStatus());
        EXPECT_EQ(c.redirect, helper.IsRedirect());
        EXPECT_EQ(c.final, helper.IsFinal());
        // Errors start at 400 with no upper bound, so the largest value counts as one, while -1
        // and the smallest value do not.
        EXPECT_EQ(c.status >= 400, helper.IsError());
    }
}

// SetLimit returns 0 when it accepts and 29 when it refuses; a refusal leaves the old limit in
// place. The highest finite limit is 128.
TEST(RedirectHelperTest, SetLimitRefusesTooLargeOrBelowTheCount)
{
    RedirectHelper helper;
    EXPECT_EQ(32, helper.GetLimit());
    EXPECT_EQ(29u, helper.SetLimit(129));
    EXPECT_EQ(32, helper.GetLimit());
    EXPECT_EQ(0u, helper.SetLimit(128));
    EXPECT_EQ(128, helper.GetLimit());
    EXPECT_EQ(0u, helper.SetLimit(0));
    EXPECT_EQ(0, helper.GetLimit());
    // Negative limits are stored as -1, which means no limit.
    EXPECT_EQ(0u, helper.SetLimit(-5));
    EXPECT_EQ(-1, helper.GetLimit());

    for (int i = 0; i < 3; ++i)
        helper.OnStatus(301);
    EXPECT_EQ(3u, helper.GetCount());
    // Three redirects are already counted, so 2 is refused while 3, equal to the count, is
    // accepted. A negative limit is accepted whatever the count.
    EXPECT_EQ(29u, helper.SetLimit(2));
    EXPECT_EQ(-1, helper.GetLimit());
    EXPECT_EQ(0u, helper.SetLimit(3));
    EXPECT_EQ(0u, helper.SetLimit(-1));
    EXPECT_EQ(-1, helper.GetLimit());
}

TEST(RedirectHelperTest, CountsRedirectsAndStopsPastTheLimit)
{
    RedirectHelper helper;
    ASSERT_EQ(0u, helper.SetLimit(2));
    EXPECT_EQ(0u, helper.OnStatus(200));
    EXPECT_EQ(0u, helper.OnStatus(304));
    EXPECT_EQ(0u, helper.GetCount());
    // With a limit of 2 the first two redirects pass and the third returns 18. The refused one is
    // still counted, so the count ends at 3.
    EXPECT_EQ(0u, helper.OnStatus(302));
    EXPECT_EQ(0u, helper.OnStatus(307));
    EXPECT_EQ(18u, helper.OnStatus(308));
    EXPECT_EQ(3u, helper.GetCount());

    RedirectHelper unlimited;
    ASSERT_EQ(0u, unlimited.SetLimit(-1));
    // Far more than the highest finite limit, to show that -1 is not treated as a large number.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0u, unlimited.OnStatus(301));
}

class RedirectToTest : public testing::Test
{
protected:
    void SetUp() override { WebLog::Clear(); }
};

TEST_F(RedirectToTest, ResolvesThroughTheScriptingSide)
{
    ScopedMonoManager manager;
    // Cleared again after the manager has started, so that the comparison covers what RedirectTo
    // logs and not the startup.
    WebLog::Clear();
    // The relative location replaces the last path segment, "a" by "c"; an absolute one replaces
    // the whole URL.
    EXPECT_STREQ("http://h/b/c", RedirectTo("http://h/b/a", "c").c_str());
    EXPECT_STREQ("https://other/x", RedirectTo("http://h/b/a", "https://other/x").c_str());
    EXPECT_EQ("", WebLog::Text());
}

TEST_F(RedirectToTest, AManagedExceptionIsLoggedWithThePrefixAndGivesEmpty)
{
    ScopedMonoManager manager;
    WebLog::Clear();
    // A relative location against a base that is not absolute.
    EXPECT_STREQ("", RedirectTo("not absolute", "page").c_str());
    EXPECT_EQ("CorvaWebRequest redirect failed: UriFormatException: Invalid URI: The format of the URI could not be "
              "determined.\n",
              WebLog::Text());
}

TEST_F(RedirectToTest, AMissingMethodIsReportedByTheLookupAndGivesEmpty)
{
    // Drops a method that an earlier test may have found, as a cached one would still answer
    // without a manager.
    CleanupScriptingClassCaches();
    // Without a manager that lists the engine assembly nothing is found.
    EXPECT_STREQ("", RedirectTo("http://h/", "/a").c_str());
    EXPECT_STREQ("", RedirectTo("http://h/", "/b").c_str());
    // The cache is built once, so the lookup reports once.
    EXPECT_EQ(
        1, WebLog::Count("Unable to find method RedirectTo in [CorvaEngine.dll]CorvaEngineInternal.WebRequestUtils"));
    // Unloading the classes drops the cache; the next use looks again.
    CleanupScriptingClassCaches();
    ScopedMonoManager manager;
    EXPECT_STREQ("http://h/c", RedirectTo("http://h/", "/c").c_str());
}
} // namespace
} // namespace WebTests
