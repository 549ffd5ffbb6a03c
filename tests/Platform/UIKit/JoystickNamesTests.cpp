/*
 * Checks that the published controller names are read back in order, as a replacement for what the
 * caller's array held. The published list outlasts a test, so the fixture publishes an empty one
 * after each.
 */
#include "Platform/UIKit/JoystickNames.h"
#include "tests/TestSupport/StringLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class JoystickNamesTest : public testing::Test
{
protected:
    void TearDown() override { PublishJoystickNames(nullptr, 0); }
};

TEST_F(JoystickNamesTest, TheListIsReplacedWithThePublishedNames)
{
    // 200 characters are well beyond the 127 that are kept, so the cut is certain to happen.
    const std::string longName(200, 'x');
    const char* two[] = {"[extended,wired] joystick 1 by Acme", "[basic,wireless] joystick 2 by Zed"};
    const char* withNull[] = {"pad", nullptr, "stick"};
    const char* tooLong[] = {longName.c_str()};
    struct Case
    {
        const char* what;
        const char* const* names;
        int32_t count;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"in controller order", two, 2, {two[0], two[1]}},
        {"a null name reads empty", withNull, 3, {"pad", "", "stick"}},
        {"cut to the name buffer", tooLong, 1, {std::string(127, 'x')}},
        {"a negative count publishes none", two, -1, {}},
        {"no list", nullptr, 2, {}},
    };
    for (const Case& c : cases)
    {
        PublishJoystickNames(c.names, c.count);
        dynamic_array<core::string> names;
        // An entry from before the call shows that the array is replaced: with no list the result
        // is empty, not "stale".
        names.push_back(core::string("stale"));
        CorvaGetJoystickNames(names);
        EXPECT_EQ(c.expected, Strings(names)) << c.what;
    }
}

TEST_F(JoystickNamesTest, PublishingAgainReplacesTheEarlierControllers)
{
    const char* first[] = {"a", "b", "c"};
    const char* second[] = {"d"};
    PublishJoystickNames(first, 3);
    PublishJoystickNames(second, 1);
    dynamic_array<core::string> names;
    CorvaGetJoystickNames(names);
    // Reading does not use the list up, and a second read into the same array gives one "d", not
    // two.
    CorvaGetJoystickNames(names);
    EXPECT_EQ(std::vector<std::string>{"d"}, Strings(names));
}
} // namespace
