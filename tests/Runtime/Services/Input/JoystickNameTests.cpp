/*
 * Checks the joystick name list given to scripts: the connected controllers first, then the names
 * the input manager reports. The two functions treat the caller's array differently:
 * GetJoystickNames appends to it, while GetScriptJoystickNames replaces what it held. Virtual
 * gamepads stand in for real controllers.
 */
#include "tests/Runtime/Services/Input/InputTestSupport.h"

#include "tests/TestSupport/StringLists.h"
#include "tests/TestSupport/VirtualGamepads.h"

#include <string>
#include <vector>

namespace
{
class ScriptJoystickNamesTest : public InputManagerTest
{
protected:
    // Outlives the gamepads, which are local to a test body and so are destroyed before the
    // fixture's members.
    ScopedGameControllers m_Controllers;
};

TEST_F(ScriptJoystickNamesTest, TheShellsControllersComeFirstThenTheManagersList)
{
    VirtualGamepad acme("Acme");
    VirtualGamepad zed("Zed", VirtualGamepad::kBasic);
    const char* controllers[] = {"[extended,wireless] joystick 1 by Acme", "[basic,wireless] joystick 2 by Zed"};

    // The manager appends its list after whatever the caller holds.
    dynamic_array<core::string> own;
    own.push_back(core::string("kept"));
    input->GetJoystickNames(own);
    // The copy further down starts at the second element, which needs at least one to be there.
    ASSERT_FALSE(own.empty());
    EXPECT_EQ("kept", std::string(own[0].c_str()));

    std::vector<std::string> script = {controllers[0], controllers[1]};
    const std::vector<std::string> managers = Strings(own);
    // Skips "kept", which came from this test and not from the manager.
    script.insert(script.end(), managers.begin() + 1, managers.end());
    struct Case
    {
        const char* what;
        const InputManager* manager;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"with the manager", input, script},
        {"without a manager", nullptr, {controllers[0], controllers[1]}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<core::string> names;
        // Must be gone from the result, with or without a manager.
        names.push_back(core::string("stale"));
        GetScriptJoystickNames(c.manager, names);
        EXPECT_EQ(c.expected, Strings(names)) << c.what;
    }
}

TEST_F(ScriptJoystickNamesTest, NoControllersGiveOnlyTheManagersList)
{
    dynamic_array<core::string> own;
    input->GetJoystickNames(own);
    dynamic_array<core::string> names;
    names.push_back(core::string("stale"));
    GetScriptJoystickNames(input, names);
    // Compared with the manager's own answer, so the test does not depend on which names that list
    // holds.
    EXPECT_EQ(Strings(own), Strings(names));
}
} // namespace
