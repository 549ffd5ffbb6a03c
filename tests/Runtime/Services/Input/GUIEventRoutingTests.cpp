#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Services/Input/GUIEventRouting.h"

#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/GameObject.h"

#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
GUIState State(bool enabled, bool passAll, int32_t hot = 0, int32_t keyboard = 0)
{
    GUIState state;
    state.enabled = enabled;
    state.passAll = passAll;
    state.hotControl = hot;
    state.keyboardControl = keyboard;
    return state;
}

GUIEventData Event(int32_t type)
{
    GUIEventData event;
    event.type = type;
    return event;
}

TEST(GUIEventTypeTest, FilterForTheGUI)
{
    struct Case
    {
        bool enabled, passAll;
        int32_t type, expected;
    };
    const Case cases[] = {
        // Disabled: only repaint, layout and used get through.
        {false, false, 7, 7},
        {false, false, 8, 8},
        {false, false, 12, 12},
        {false, false, 0, 11},
        {false, false, 2, 11},
        {false, false, 4, 11},
        {false, true, 3, 11},
        {false, true, 9, 11},
        // Pass-all lets everything through.
        {true, true, 0, 0},
        {true, true, 1, 1},
        {true, true, 9, 9},
        {true, true, 16, 16},
        // Otherwise mouse buttons, drag-and-drop and context clicks are held back.
        {true, false, 0, 11},
        {true, false, 1, 11},
        {true, false, 9, 11},
        {true, false, 10, 11},
        {true, false, 16, 11},
        {true, false, 2, 2},
        {true, false, 3, 3},
        {true, false, 4, 4},
        {true, false, 6, 6},
        {true, false, 7, 7},
        {true, false, 13, 13},
        {true, false, 20, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetGUIEventType(State(c.enabled, c.passAll), Event(c.type)))
            << "enabled " << c.enabled << " pass-all " << c.passAll << " type " << c.type;
}

TEST(GUIEventTypeTest, FilterForAControl)
{
    constexpr int32_t hot = 5, keyboard = 6, other = 7;
    struct Case
    {
        bool enabled, passAll;
        int32_t hotControl, control, type, expected;
    };
    const Case cases[] = {
        // No hot control: as for the GUI.
        {true, false, 0, other, 0, 11},
        {true, false, 0, other, 2, 2},
        {false, false, 0, other, 7, 7},
        // Mouse events go to the hot control only.
        {true, false, hot, hot, 0, 0},
        {true, false, hot, hot, 1, 1},
        {true, false, hot, other, 0, 11},
        {true, false, hot, other, 3, 11},
        {true, false, hot, other, 20, 11},
        {true, false, hot, other, 21, 11},
        {true, true, hot, other, 2, 2},
        {false, true, hot, hot, 0, 11},
        // Key events to the hot control and the one with keyboard focus.
        {true, false, hot, hot, 4, 4},
        {true, false, hot, keyboard, 5, 5},
        {true, false, hot, other, 6, 11},
        {true, true, hot, other, 4, 4},
        {false, true, hot, keyboard, 4, 11},
        // Every other type passes, even where the GUI filter would hold it back.
        {false, false, hot, other, 9, 9},
        {true, false, hot, other, 16, 16},
        {false, false, hot, other, 22, 22},
        {true, false, hot, other, 11, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetGUIEventTypeForControl(State(c.enabled, c.passAll, c.hotControl, keyboard),
                                                        Event(c.type), c.control))
            << "enabled " << c.enabled << " pass-all " << c.passAll << " hot " << c.hotControl << " control "
            << c.control << " type " << c.type;
}

std::vector<std::string> Describe(const GUIState& state)
{
    std::vector<std::string> lines;
    for (const auto& [name, pair] : state.namedControls)
        lines.push_back(std::string(name.c_str()) + "=" + std::to_string(pair.first) + "," +
                        std::to_string(pair.second));
    return lines;
}

TEST(NamedGUIControlTest, AControlHasOneNameAndANameOneControl)
{
    GUIState state;
    EXPECT_TRUE(state.namedControls.empty());
    struct Step
    {
        const char* name;
        int32_t control, context;
        std::vector<std::string> after;
    };
    const Step steps[] = {
        {"password", 1, -1, {"password=1,-1"}},
        {"login", 2, 4, {"login=2,4", "password=1,-1"}},
        // Renaming a control drops its earlier name.
        {"user", 1, -1, {"login=2,4", "user=1,-1"}},
        // A name given again moves to the new control.
        {"login", 3, 0, {"login=3,0", "user=1,-1"}},
        {"submit", 3, 0, {"submit=3,0", "user=1,-1"}},
        {"user", 1, 9, {"submit=3,0", "user=1,9"}},
    };
    for (const Step& step : steps)
    {
        NameGUIControl(state, step.name, step.control, step.context);
        EXPECT_EQ(step.after, Describe(state)) << "after naming " << step.name;
    }
}

class FakeTextRendering : public TextRendering::ITextRendering
{
public:
    TextRendering::TextMeshGenerator* GetGenerator(const UTF16String&, TextRendering::Font*, int32_t, int32_t, bool,
                                                   bool, ColorRGBA32, int32_t, float, float, float, float,
                                                   int32_t) override
    {
        return nullptr;
    }
    Vector2f GetCursorPosition(TextRendering::TextMeshGenerator&, const Rectf&, int32_t) override { return {}; }
    int32_t GetCursorIndexAtPosition(TextRendering::TextMeshGenerator&, const Rectf&, const Vector2f&) override
    {
        return 0;
    }
    void ClearCache() override {}
    int32_t GetCharactersThatFitWithinWidth(TextRendering::Font&, const UTF16String&, int32_t, uint32_t, float) override
    {
        return 0;
    }
    TextRendering::TextMeshGenerator* GetGUIContentLayout(const GUIContent&, const GUIStyle&, const UTF16String& text,
                                                          int32_t i0, int32_t i1, float f0, float f1,
                                                          float width) override
    {
        ++calls;
        lastText = &text;
        settings = {static_cast<float>(i0), static_cast<float>(i1), f0, f1};
        availableWidth = width;
        return reinterpret_cast<TextRendering::TextMeshGenerator*>(this);
    }

    int calls = 0;
    const UTF16String* lastText = nullptr;
    std::vector<float> settings;
    float availableWidth = -1.0f;
};

TEST(GUIContentLayoutTest, AvailableWidthLeavesRoomForAnImageOnTheLeft)
{
    FakeTextRendering textRendering;
    SetITextRendering(&textRendering);
    alignas(16) static char opaque[16];
    const GUIContent& content = *reinterpret_cast<const GUIContent*>(opaque);
    const GUIStyle& style = *reinterpret_cast<const GUIStyle*>(opaque);
    const UTF16String text("Start", kMemUTF16String);

    const Rectf wide(0, 0, 200, 50);
    const Rectf tall(0, 0, 200, 100);
    const Rectf narrow(0, 0, 200, 20);
    const Vector2f square(64, 64), small(40, 40), odd(30, 33);
    struct Case
    {
        const char* what;
        GUIImagePosition position;
        const Vector2f* image;
        float icon;
        const Rectf* rect;
        float width;
    };
    const Case cases[] = {
        {"no width asked for", kGUIImageLeft, &square, 0, nullptr, 0},
        {"no image", kGUIImageLeft, nullptr, 0, &wide, 200},
        {"image shrunk to the rect's height", kGUIImageLeft, &square, 0, &wide, 150},
        {"image never enlarged", kGUIImageLeft, &small, 0, &tall, 160},
        {"scaled width taken to the nearest integer", kGUIImageLeft, &odd, 0, &narrow, 182},
        {"the icon size wins", kGUIImageLeft, &square, 20, &wide, 180},
        {"image above the text", kGUIImageAbove, &square, 0, &wide, 200},
        {"text only", kGUITextOnly, &square, 0, &wide, 200},
    };
    for (const Case& c : cases)
    {
        textRendering.availableWidth = -1.0f;
        EXPECT_NE(nullptr, LayoutGUIContentText(content, style, text, c.position, c.image, c.icon, c.rect)) << c.what;
        EXPECT_EQ(c.width, textRendering.availableWidth) << c.what;
        EXPECT_EQ(&text, textRendering.lastText) << c.what;
        EXPECT_EQ((std::vector<float>{3, 1, 16, 1}), textRendering.settings) << c.what;
    }

    const int calls = textRendering.calls;
    EXPECT_EQ(nullptr, LayoutGUIContentText(content, style, text, kGUIImageOnly, &square, 0, &wide));
    EXPECT_EQ(calls, textRendering.calls) << "image-only content has no text to lay out";
    SetITextRendering(nullptr);
    EXPECT_EQ(nullptr, LayoutGUIContentText(content, style, text, kGUIImageLeft, nullptr, 0, &wide));
}

struct FakeException
{
};

class FakeGUIScriptCalls : public GUIScriptCalls
{
public:
    ScriptingObjectPtr BeginGUI(int32_t skinMode, int32_t instanceID, int32_t displayIndex) override
    {
        log.push_back("begin " + std::to_string(skinMode) + " " + std::to_string(instanceID == expectedID) + " " +
                      std::to_string(displayIndex));
        return throwIn == "begin" ? Exception() : nullptr;
    }
    ScriptingObjectPtr CallGUIMethod(Object&) override
    {
        log.push_back("method");
        if (event != nullptr && useEvent)
            event->type = kGUIUsed;
        return throwIn == "method" ? Exception() : nullptr;
    }
    ScriptingObjectPtr EndGUI() override
    {
        log.push_back("end");
        return throwIn == "end" ? Exception() : nullptr;
    }
    bool HandleGUIException(ScriptingObjectPtr exception) override
    {
        log.push_back(exception == Exception() ? "handler" : "handler of something else");
        return handlerTakes;
    }
    void LogException(ScriptingObjectPtr exception, int32_t instanceID) override
    {
        log.push_back(exception == Exception() && instanceID == expectedID ? "logged" : "logged wrongly");
    }

    static ScriptingObjectPtr Exception()
    {
        static FakeException exception;
        return reinterpret_cast<ScriptingObjectPtr>(&exception);
    }

    std::vector<std::string> log;
    std::string throwIn;
    bool handlerTakes = false;
    bool useEvent = false;
    GUIEventData* event = nullptr;
    int32_t expectedID = 0;
};

TEST(DispatchScriptGUITest, RunsBeginMethodEndAndHandsExceptionsOn)
{
    GameObject* behaviour = NewTestObject<GameObject>();
    FakeGUIScriptCalls calls;
    calls.expectedID = behaviour->GetInstanceID();
    SetGUIScriptCalls(&calls);

    struct Case
    {
        const char* throwIn;
        bool handlerTakes, useEvent, skip;
        std::vector<std::string> log;
        bool used;
    };
    const Case cases[] = {
        {"", false, false, false, {"begin 1 1 3", "method", "end"}, false},
        {"", false, true, false, {"begin 1 1 3", "method", "end"}, true},
        {"method", false, false, false, {"begin 1 1 3", "method", "handler", "logged"}, false},
        {"method", true, true, false, {"begin 1 1 3", "method", "handler"}, true},
        {"begin", true, true, false, {"begin 1 1 3", "handler"}, false},
        {"end", false, false, false, {"begin 1 1 3", "method", "end", "handler", "logged"}, false},
        {"", false, true, true, {}, false},
    };
    for (const Case& c : cases)
    {
        GUIEventData event(3);
        event.type = kGUIMouseDown;
        calls.log.clear();
        calls.throwIn = c.throwIn;
        calls.handlerTakes = c.handlerTakes;
        calls.useEvent = c.useEvent;
        calls.event = &event;
        SetIMGUISkipFlag(c.skip);
        EXPECT_EQ(c.used, DispatchScriptGUI(*behaviour, 3, event, 1)) << c.throwIn << " skip " << c.skip;
        EXPECT_EQ(c.log, calls.log) << c.throwIn << " skip " << c.skip;
    }
    SetIMGUISkipFlag(false);

    // Without a scripting runtime there is no GUI code to run.
    SetGUIScriptCalls(nullptr);
    GUIEventData used(0);
    used.type = kGUIUsed;
    EXPECT_FALSE(DispatchScriptGUI(*behaviour, 0, used, 1));
    DestroySingleObject(behaviour);
}
} // namespace
