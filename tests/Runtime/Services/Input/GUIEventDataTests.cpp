/*
 * Pins down the value behaviour of a GUI event: the state a new one starts in, and how copying and
 * assigning treat its command name. The tests share no state, each working on events it makes
 * itself. The copy test destroys the copy first and then the source, so a name buffer shared by
 * the two would show up from either side.
 */
#include "Runtime/Services/Input/GUIEventData.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
TEST(GUIEventDataTest, ANewEventIsIgnoredOnItsDisplay)
{
    // 3 differs from the zeros expected elsewhere, so a display index stored in the wrong field is
    // noticed.
    const GUIEventData event(3);
    EXPECT_EQ(kGUIIgnore, event.type);
    EXPECT_EQ(0, event.secondWord);
    EXPECT_EQ(Vector2f(0.0f, 0.0f), event.mousePosition);
    EXPECT_EQ(Vector2f(0.0f, 0.0f), event.delta);
    EXPECT_EQ(0, event.button);
    EXPECT_EQ(0, event.modifiers);
    EXPECT_EQ(0.0f, event.pressure);
    EXPECT_EQ(0, event.clickCount);
    EXPECT_EQ(0, event.character);
    EXPECT_EQ(0, event.keyCode);
    EXPECT_EQ(3, event.displayIndex);
    EXPECT_TRUE(event.commandName.empty());
    EXPECT_FALSE(event.flag);
}

TEST(GUIEventDataTest, ACopyOwnsItsCommandName)
{
    std::unique_ptr<GUIEventData> source = std::make_unique<GUIEventData>(1);
    source->type = kGUIMouseDown;
    source->secondWord = 7;
    source->mousePosition = Vector2f(4.0f, 5.0f);
    source->clickCount = 2;
    source->commandName = "Copy";
    source->flag = true;
    {
        const GUIEventData copy(*source);
        EXPECT_EQ("Copy", copy.commandName);
        // Compares the two addresses, not the text: equal pointers would mean one buffer used by
        // both events.
        EXPECT_NE(source->commandName.c_str(), copy.commandName.c_str());
        EXPECT_EQ(7, copy.secondWord);
        EXPECT_EQ(Vector2f(4.0f, 5.0f), copy.mousePosition);
        EXPECT_EQ(2, copy.clickCount);
        EXPECT_TRUE(copy.flag);
    }
    EXPECT_EQ("Copy", source->commandName) << "freeing the copy leaves the source intact";

    const GUIEventData copy(*source);
    source.reset();
    EXPECT_EQ("Copy", copy.commandName) << "and the other way round";
}

TEST(GUIEventDataTest, AssigningAnEventWithoutANameClearsTheTargetsName)
{
    GUIEventData target;
    target.commandName = "Paste";
    const GUIEventData unnamed(2);
    target = unnamed;
    EXPECT_TRUE(target.commandName.empty());
    EXPECT_EQ(2, target.displayIndex);
}
} // namespace
