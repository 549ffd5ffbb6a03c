/*
 * Exercises the native bindings behind the IMGUI script classes, calling them directly or through
 * the managed wrappers and then checking the native side. A test usually makes an Event for a
 * display, writes raw values into its GUIEventData record and reads them back through the managed
 * getters. Other tests go through the GUIState of a display, which holds the current event, the
 * hot control and the clip stack. Those states and the record of capture calls outlive a single
 * test, so the fixture resets both. Logged messages are part of the expected results, so several
 * tests clear the log before the step they measure.
 */
#include "Managed/CorvaEngine/IMGUI/Event.h"
#include "Managed/CorvaEngine/IMGUI/GUIUtility.h"
#include "Runtime/IMGUI/GUIScriptCalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/Bindings/IMGUIBindings.h"
#include "Runtime/Mono/Bindings/IMGUIScriptingClasses.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Services/Input/GUIEventData.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/Runtime/Mono/Bindings/GUITestClasses.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using BindingTests::Raised;
using BindingTests::RaisedBy;
using CorvaEngine::Event;
using CorvaEngine::EventType;

// Owns what the tests share: the recorded capture calls, the GUI states and the events listed in
// made. An event created without NewEvent is not in that list and is not freed here.
class IMGUIBindingsTest : public BindingTests::BindingSceneTest
{
protected:
    IMGUIBindingsTest()
    {
        // Cleared before the recording is installed, so that a test's trace starts empty.
        GUIBindingTests::Recorded() = {};
        GUIBindingTests::InstallCaptureRecording();
    }
    ~IMGUIBindingsTest() override
    {
        GUIBindingTests::UninstallCaptureRecording();
        // States may point at events of this test; the next test starts with new ones.
        ResetGUIStates();
        GUIBindingTests::Recorded() = {};
        // Runs after ResetGUIStates, so no state still refers to a record when it is freed. An
        // event that a test has already cleaned up may stay in the list, because its pointer is
        // null by then and a second Event_Cleanup does nothing.
        for (Event* event : made)
            Event_Cleanup(event);
    }

    // Display 0's clip region holds the mouse, so that mouse events pass its filter.
    static void MouseInside()
    {
        // The tests that call this give their events display 0, and an event's type is filtered by
        // its own display, so this is the state to prepare.
        GUIState& state = GetGUIState(0);
        state.clipState.BeginOnGUI(state.GetEvent());
        ASSERT_TRUE(state.clipState.IsMouseInside());
    }

    // Freed at the end, as their finalizers would.
    std::vector<Event*> made;

    // Gives direct access to the native record behind the wrapper, so a write here shows up in the
    // managed getters. The event must not have been cleaned up: its m_Ptr is null afterwards and
    // the reference would be invalid.
    static GUIEventData& Record(Event* event) { return *static_cast<GUIEventData*>(event->m_Ptr.value); }
    // Takes the type as a plain number so that tests can loop over raw values. The default 11
    // reads back as EventType::Ignore.
    Event* NewEvent(int32_t display, int32_t type = 11)
    {
        Event* event = Event::New(display);
        made.push_back(event);
        Record(event).type = type;
        return event;
    }
};

TEST_F(IMGUIBindingsTest, NewEventIsIgnoredUntilUsed)
{
    Event* event = NewEvent(3);
    EXPECT_EQ(event->get_rawType(), EventType::Ignore);
    EXPECT_EQ(Record(event).displayIndex, 3);
    EXPECT_EQ(Record(event).commandName, "");
    // Starts from 4 (KeyDown), so the 12 read below can only come from Internal_Use.
    Record(event).type = 4;
    event->Internal_Use();
    EXPECT_EQ(int32_t(event->get_rawType()), 12);
}

TEST_F(IMGUIBindingsTest, TypeIsFilteredByTheEventsOwnDisplay)
{
    // Display 1's GUI is disabled, the current display (0) is not.
    GetGUIState(1).enabled = false;
    // The test depends on this: with display 0 current and enabled, a filter that looked at the
    // current display would let KeyDown through for the event of display 1, and the Ignore
    // expectations would fail.
    ASSERT_EQ(GetCurrentDisplayIndex(), 0);
    Event* onDisplay1 = NewEvent(1, 4);
    Event* onDisplay0 = NewEvent(0, 4);
    EXPECT_EQ(onDisplay1->get_type(), EventType::Ignore);
    EXPECT_EQ(onDisplay1->GetTypeForControl(7), EventType::Ignore);
    EXPECT_EQ(onDisplay0->get_type(), EventType::KeyDown);
    EXPECT_EQ(onDisplay0->GetTypeForControl(7), EventType::KeyDown);
    // The raw type is not filtered.
    EXPECT_EQ(onDisplay1->get_rawType(), EventType::KeyDown);
}

TEST_F(IMGUIBindingsTest, FieldsReadFromTheRecord)
{
    Event* event = NewEvent(0, 4);
    GUIEventData& record = Record(event);
    // An event without a command gives an empty string object and not null; the two checks
    // together pin that down.
    EXPECT_EQ(System::String::ToUtf8(event->get_commandName()), "");
    EXPECT_NE(event->get_commandName(), nullptr);
    record.commandName = "Copy";
    record.mousePosition = Vector2f(12.5f, -3.0f);
    record.modifiers = 3;
    record.character = u'\u00e9';
    // 0xfffe lies above the signed 16-bit range. If the value were sign-extended on its way out,
    // it would arrive as -2 and not as 65534.
    record.keyCode = 0xfffe;
    EXPECT_EQ(System::String::ToUtf8(event->get_commandName()), "Copy");
    EXPECT_EQ(event->get_mousePosition().x, 12.5f);
    EXPECT_EQ(event->get_mousePosition().y, -3.0f);
    EXPECT_EQ(int32_t(event->get_modifiers()), 3);
    EXPECT_EQ(event->get_character(), u'\u00e9');
    EXPECT_EQ(event->get_keyCode(), 0xfffe);
    // The setter is checked on the native record, which shows that it writes through and does not
    // just change the wrapper.
    event->set_displayIndex(5);
    EXPECT_EQ(record.displayIndex, 5);
}

TEST_F(IMGUIBindingsTest, SetNativeEventFreesOnlyAnEventTheStateOwned)
{
    GUIState& state = GetGUIState(2);
    // Precondition for the first swap: the state still has an event of its own, which is the case
    // where replacing it has to free something.
    ASSERT_TRUE(state.OwnsEvent());
    Event* first = NewEvent(2, 4);
    Event* second = NewEvent(2, 5);
    // The display index in the record selects the state, here 2. From now on the state borrows the
    // record and no longer owns its event.
    Event::Internal_SetNativeEvent(first->m_Ptr);
    EXPECT_FALSE(state.OwnsEvent());
    EXPECT_EQ(&state.GetEvent(), &Record(first));
    // Swaps one borrowed record for another. Freeing the old one here would leave first with a
    // dangling pointer, and the destructor would free it a second time.
    Event::Internal_SetNativeEvent(second->m_Ptr);
    EXPECT_EQ(&state.GetEvent(), &Record(second));
    // The first record was not the state's: it is still alive (the
    // sanitizer would stop on a freed one).
    EXPECT_EQ(first->get_rawType(), EventType::KeyDown);
}

TEST_F(IMGUIBindingsTest, InstanceCallsWithoutRecordRaiseGetRef)
{
    // Keeps the wrapper alive while its native record is gone, which is one of the two receivers
    // tried below; the other is a null wrapper.
    Event* cleared = NewEvent(0);
    Event_Cleanup(cleared);
    // The freed record is no longer referred to, and a second clean-up is harmless.
    EXPECT_EQ(cleared->m_Ptr.value, nullptr);
    Event_Cleanup(cleared);
    // Calls the binding functions directly, because a null receiver has to reach the native check
    // itself.
    const std::pair<const char*, std::function<void(Event*)>> calls[] = {
        {"get_rawType", [](Event* e) { Event_get_rawType(e); }},
        {"get_type", [](Event* e) { Event_get_type(e); }},
        {"GetTypeForControl", [](Event* e) { Event_GetTypeForControl(e, 1); }},
        {"Internal_GetMousePosition",
         [](Event* e)
         {
             CorvaEngine::Vector2 v;
             Event_Internal_GetMousePosition(e, &v);
         }},
        {"get_modifiers", [](Event* e) { Event_get_modifiers(e); }},
        {"get_character", [](Event* e) { Event_get_character(e); }},
        {"get_commandName", [](Event* e) { Event_get_commandName(e); }},
        {"get_keyCode", [](Event* e) { Event_get_keyCode(e); }},
        {"set_displayIndex", [](Event* e) { Event_set_displayIndex(e, 1); }},
        {"Internal_Use", [](Event* e) { Event_Internal_Use(e); }},
    };
    for (const auto& [name, call] : calls)
        for (Event* receiver : {cleared, static_cast<Event*>(nullptr)})
        {
            // The init-capture gives the structured binding call a name of its own, since C++17
            // does not allow lambdas to capture structured bindings.
            const Raised raised = RaisedBy([&, &call = call] { call(receiver); });
            EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass()) << name;
            EXPECT_EQ(raised.message, "GetRef") << name;
        }
    // And through the managed wrappers.
    EXPECT_EQ(RaisedBy([&] { cleared->get_isKey(); }).message, "GetRef");
    EXPECT_EQ(RaisedBy([&] { cleared->Use(); }).message, "GetRef");
    // Clean-up is the exception to the rule above: neither a null receiver nor an already cleared
    // event raises. A null klass means that nothing was raised.
    EXPECT_EQ(RaisedBy([] { Event_Cleanup(nullptr); }).klass, nullptr);
    EXPECT_EQ(RaisedBy([&] { cleared->Cleanup(); }).klass, nullptr);
}

TEST_F(IMGUIBindingsTest, MasterEventIsMadeOnceAndFollowsTheDisplay)
{
    // The first call creates the master event and attaches it to display 1. The second call, for
    // display 4, must reuse the same object and rewrite its displayIndex, so the pointer taken in
    // between stays valid.
    Event::Internal_MakeMasterEventCurrent(1);
    Event* master = Event::get_current();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(&GetGUIState(1).GetEvent(), &Record(master));
    Event::Internal_MakeMasterEventCurrent(4);
    EXPECT_EQ(Event::get_current(), master);
    EXPECT_EQ(Record(master).displayIndex, 4);
    EXPECT_EQ(&GetGUIState(4).GetEvent(), &Record(master));
}

TEST_F(IMGUIBindingsTest, KeyAndMouseKinds)
{
    MouseInside();
    // Walks the raw type numbers 0 to 21, so a kind wrongly counted as key or mouse is caught too.
    // Keys are 4 and 5; mouse kinds are 0 to 3, 16, 20 and 21.
    for (int32_t type = 0; type <= 21; ++type)
    {
        Event* event = NewEvent(0, type);
        const bool mouse = type <= 3 || type == 16 || type == 20 || type == 21;
        EXPECT_EQ(event->get_isKey(), type == 4 || type == 5) << type;
        EXPECT_EQ(event->get_isMouse(), mouse) << type;
    }
}

TEST_F(IMGUIBindingsTest, HashFromKeyCodeOrMousePositionAndModifiers)
{
    MouseInside();
    Event* key = NewEvent(0, 4);
    Record(key).keyCode = 0x1234;
    Record(key).modifiers = 0x40;
    // 0x1234 * 37 is 0x2A184, in which bit 0x40 is clear. Or-ing in the modifiers gives 0x2A1C4,
    // so leaving them out would change the result.
    EXPECT_EQ(key->GetHashCode(), (0x1234 * 37) | 0x40);
    Event* mouse = NewEvent(0, 0);
    Record(mouse).mousePosition = Vector2f(3.0f, 4.0f);
    Record(mouse).modifiers = 1;
    // The product is formed in uint32_t so that it wraps; the same multiplication in int32_t could
    // overflow, which is undefined.
    EXPECT_EQ(mouse->GetHashCode(), int32_t(uint32_t(CorvaEngine::Vector2(3.0f, 4.0f).GetHashCode()) * 37u) | 1);
    Event* other = NewEvent(0, 9);
    Record(other).keyCode = 77;
    // Type 9 is neither key nor mouse, so the key code 77 must not enter the hash and the constant
    // 37 is left.
    EXPECT_EQ(other->GetHashCode(), 37);
}

TEST_F(IMGUIBindingsTest, EqualityIgnoresModifierBit5)
{
    MouseInside();
    struct Case
    {
        const char* name;
        int32_t typeA, typeB;
        int32_t modifiersA, modifiersB;
        uint16_t keyA, keyB;
        Vector2f mouseA, mouseB;
        bool equal;
    };
    // Bit 5 has the value 32, so modifiers 1 and 33 compare equal while 0 and 1 do not. The
    // matching mouse row has key codes 1 and 2 on purpose: for mouse events the position counts
    // and the key code does not. The last row agrees in every field and is still unequal, because
    // two distinct events of such a kind never match.
    const Case cases[] = {
        {"same key", 4, 4, 1, 1, 65, 65, {}, {}, true},
        {"caps lock differs", 4, 4, 1, 33, 65, 65, {}, {}, true},
        {"shift differs", 4, 4, 0, 1, 65, 65, {}, {}, false},
        {"key codes differ", 4, 4, 0, 0, 65, 66, {}, {}, false},
        {"kinds differ", 4, 5, 0, 0, 65, 65, {}, {}, false},
        {"same mouse position", 0, 0, 0, 0, 1, 2, {1, 2}, {1, 2}, true},
        {"mouse positions differ", 0, 0, 0, 0, 1, 1, {1, 2}, {1, 3}, false},
        {"neither key nor mouse", 9, 9, 0, 0, 65, 65, {1, 2}, {1, 2}, false},
    };
    for (const Case& c : cases)
    {
        Event* a = NewEvent(0, c.typeA);
        Event* b = NewEvent(0, c.typeB);
        Record(a).modifiers = c.modifiersA;
        Record(b).modifiers = c.modifiersB;
        Record(a).keyCode = c.keyA;
        Record(b).keyCode = c.keyB;
        Record(a).mousePosition = c.mouseA;
        Record(b).mousePosition = c.mouseB;
        EXPECT_EQ(a->Equals(b), c.equal) << c.name;
    }
    Event* event = NewEvent(0, 4);
    EXPECT_TRUE(event->Equals(event));
    EXPECT_FALSE(event->Equals(nullptr));
    // An object of another class must compare unequal without being read as an event.
    EXPECT_FALSE(event->Equals(System::String::New("Event")));
}

TEST_F(IMGUIBindingsTest, TextFormPerKind)
{
    MouseInside();
    struct Case
    {
        int32_t type;
        uint16_t character;
        const char* command;
        const char* text;
    };
    // The spacing is part of the expected text: three spaces between the fields of a key event,
    // one before Modifiers in a mouse event and two before a quoted command. A character is
    // printed as its number, so 'a' gives 97, and zero is printed as a backslash and 0.
    const Case cases[] = {
        {4, u'a', nullptr, "Event:KeyDown   Character:97   Modifiers:Shift   KeyCode:65"},
        {5, 0, nullptr, "Event:KeyUp   Character:\\0   Modifiers:Shift   KeyCode:65"},
        {0, 0, nullptr, "Event:MouseDown   Position:(1.5, 2.0) Modifiers:Shift"},
        {13, 0, "Paste", "Event:ValidateCommand  \"Paste\""},
        {7, 0, nullptr, "Event:Repaint"},
    };
    for (const Case& c : cases)
    {
        Event* event = NewEvent(0, c.type);
        Record(event).character = c.character;
        // Set for all kinds, although just the key and mouse forms print it; the Repaint and
        // ValidateCommand rows show that the others leave it out.
        Record(event).modifiers = 1;
        Record(event).keyCode = 65;
        Record(event).mousePosition = Vector2f(1.5f, 2.0f);
        // A null command leaves the record's name as NewEvent made it, which is empty.
        if (c.command != nullptr)
            Record(event).commandName = c.command;
        EXPECT_EQ(System::String::ToUtf8(event->ToString()), c.text);
    }
}

TEST_F(IMGUIBindingsTest, UseWarnsForRepaintAndLayoutAndStillUses)
{
    for (int32_t type : {7, 8, 4})
    {
        // Cleared in each round so that the count of one message belongs to this event alone.
        log.entries.clear();
        Event* event = NewEvent(0, type);
        event->Use();
        // Holds for all three types: the warning for 7 and 8 does not stop the event from becoming
        // used (12).
        EXPECT_EQ(int32_t(event->get_rawType()), 12) << type;
        const std::vector<std::string> messages = log.Messages();
        if (type == 4)
            EXPECT_TRUE(messages.empty());
        else
        {
            ASSERT_EQ(messages.size(), 1u) << type;
            EXPECT_EQ(messages[0], std::string("Event.Use() should not be called for events of type ") +
                                       (type == 7 ? "Repaint" : "Layout"));
        }
    }
}

TEST_F(IMGUIBindingsTest, SetHotControlCallsCaptureFirst)
{
    GUIState& state = GetCurrentGUIState();
    // Goes to the state directly and so calls no capture method, which is why the trace below has
    // two entries and not three.
    state.SetHotControl(0);
    GUIUtility_Internal_SetHotControl(5);
    GUIUtility_Internal_SetHotControl(0);
    auto& calls = GUIBindingTests::Recorded();
    EXPECT_EQ(calls.trace, (std::vector<std::string>{"TakeCapture", "RemoveCapture"}));
    // The recorder notes the hot control as it stands during the capture call. Setting 5 sees the
    // old 0 and setting 0 sees the old 5, so the capture method runs before the new value is
    // stored.
    EXPECT_EQ(calls.hotControlSeen, (std::vector<int32_t>{0, 5}));
    EXPECT_EQ(GUIUtility_Internal_GetHotControl(), 0);

    // An exception from the capture method is logged; the store happens.
    calls.captureRaises = true;
    log.entries.clear();
    GUIUtility_Internal_SetHotControl(9);
    EXPECT_EQ(GUIUtility_Internal_GetHotControl(), 9);
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_NE(log.Messages()[0].find("capture failed"), std::string::npos);
    state.SetHotControl(0);
}

TEST_F(IMGUIBindingsTest, FixedAnswersAndMissingWindows)
{
    // Filled with non-zero values so that the zeros below prove the call wrote the rectangle. No
    // window with ID 12 was made.
    CorvaEngine::Rect rect(1.0f, 2.0f, 3.0f, 4.0f);
    GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(12, &rect);
    EXPECT_EQ(rect.x, 0.0f);
    EXPECT_EQ(rect.y, 0.0f);
    EXPECT_EQ(rect.width, 0.0f);
    EXPECT_EQ(rect.height, 0.0f);
    EXPECT_EQ(GUISettings_Internal_GetCursorFlashSpeed(), 2.0f);
    EXPECT_TRUE(GUI_get_usePageScrollbars().IsTrue());
}

TEST_F(IMGUIBindingsTest, ControlIDsWithAndWithoutRectangle)
{
    // Outside a script's GUI code the shared counter counts on.
    const int32_t first = GUIUtility_GetControlID(10, 0);
    const CorvaEngine::Rect rect(0.0f, 0.0f, 10.0f, 10.0f);
    // The same hint and focus arguments still give a new ID: the counter moves on by one, and both
    // entry points share it.
    EXPECT_EQ(GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(10, 0, &rect), first + 1);

    // Inside, the rectangle is recorded with the entry.
    GUIState& state = GetCurrentGUIState();
    IMGUIBehaviourState list;
    BeginGUIObject(state, list);
    state.GetEvent().type = 0;
    GUIUtility_GetControlID(20, 1);
    GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(21, 1, &rect);
    EndGUIObject(state);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].hint, 20);
    EXPECT_EQ(list.entries[1].hint, 21);
    // A width slot of -1 marks an entry recorded without a rectangle; the second entry carries the
    // 10 from rect.
    EXPECT_EQ(list.entries[0].rect[2], -1.0f);
    EXPECT_EQ(list.entries[1].rect[2], 10.0f);
}

TEST_F(IMGUIBindingsTest, ClipStackMisuseIsReported)
{
    const CorvaEngine::Rect rect(0.0f, 0.0f, 10.0f, 10.0f);
    const CorvaEngine::Vector2 zero;
    GUIClip_INTERNAL_CALL_Internal_Push(&rect, &zero, &zero, false);
    GUIClip_Internal_Pop();
    const std::vector<std::string> messages = log.Messages();
    // Two messages, since the refused push leaves nothing on the stack and the pop that follows is
    // misuse as well.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "GUIClip pushing empty stack not allowed.");
    EXPECT_EQ(messages[1], "Invalid GUIClip stack popping");

    // Inside a GUI pass a push and its pop balance.
    log.entries.clear();
    GUIState& state = GetCurrentGUIState();
    state.clipState.BeginOnGUI(state.GetEvent());
    GUIClip_INTERNAL_CALL_Internal_Push(&rect, &zero, &zero, false);
    GUIClip_Internal_Pop();
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(IMGUIBindingsTest, ClassCacheEntriesInOrder)
{
    log.entries.clear();
    const IMGUIScriptingClasses& cache = GetIMGUIScriptingClasses();
    // Tests for null first, so a missing entry fails its expectation and does not crash the test.
    const auto method = [](const Nakri::MethodInfo* m, const char* klass, const char* name)
    { return m != nullptr && m->GetName() == std::string(name) && m->GetClass()->GetName() == std::string(klass); };
    EXPECT_TRUE(method(cache.makeMasterEventCurrent, "Event", "Internal_MakeMasterEventCurrent"));
    EXPECT_TRUE(method(cache.callWindowDelegate, "GUI", "CallWindowDelegate"));
    EXPECT_EQ(cache.guiSkin, FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "GUISkin"));
    EXPECT_EQ(cache.guiStyle, GUIBindingTests::GUIStyle::StaticClass());
    EXPECT_TRUE(method(cache.getGUITargetAttrValue, "GUITargetAttribute", "GetGUITargetAttrValue"));
    EXPECT_TRUE(method(cache.endContainerGUIFromException, "GUIUtility", "EndContainerGUIFromException"));
    EXPECT_TRUE(method(cache.endGUIFromException, "GUIUtility", "EndGUIFromException"));
    EXPECT_TRUE(method(cache.processEvent, "GUIUtility", "ProcessEvent"));
    EXPECT_TRUE(method(cache.beginGUI, "GUIUtility", "BeginGUI"));
    EXPECT_TRUE(method(cache.endGUI, "GUIUtility", "EndGUI"));
    EXPECT_TRUE(method(cache.removeCapture, "GUIUtility", "RemoveCapture"));
    EXPECT_TRUE(method(cache.takeCapture, "GUIUtility", "TakeCapture"));
    EXPECT_NE(cache.sliderState, nullptr);
    // The one entry the build lacks is not reported.
    EXPECT_EQ(cache.stylePainter, nullptr);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(IMGUIBindingsTest, ScriptCallsGoThroughTheCache)
{
    ::GUIScriptCalls* calls = ::GetGUIScriptCalls();
    ASSERT_NE(calls, nullptr);
    // Outside a pass the managed guard refuses the skin reset; the exception comes back.
    ScriptingObjectPtr raised = calls->BeginGUI(1, 42, 0);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(ToManagedObject(raised)->GetClass(), System::ArgumentException::StaticClass());
    // A null result means that no exception came back from the managed method.
    EXPECT_EQ(calls->EndGUI(0), nullptr);
    // The answer says whether the exception was one that just leaves the GUI: false for none at
    // all, true for a GUIExitException.
    EXPECT_FALSE(calls->EndGUIFromException(nullptr));
    EXPECT_TRUE(calls->EndGUIFromException(
        ToScriptingObjectPtr(reinterpret_cast<System::Object*>(CorvaEngine::GUIExitException::New()))));
    // A class without OnGUI has no mask.
    int32_t mask = 0;
    EXPECT_FALSE(calls->GetGUITargetAttrValue(GUIBindingTests::GUIStyle::StaticClass(), "OnGUI", mask));
    calls->MakeMasterEventCurrent(6);
    EXPECT_EQ(&GetGUIState(6).GetEvent(), &Record(Event::get_current()));
}

TEST_F(IMGUIBindingsTest, ContentConversion)
{
    auto* content = GUIBindingTests::GUIContent::New("Label", "Tip");
    // The result refers to a shared content object that a later conversion may overwrite, so
    // native is read before the null conversion further down.
    const GUIContent& native = GUIContentToTemporaryNative(content);
    // Builds the string from pointer and length, so the comparison does not rely on a terminator.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(native.text.GetText()), native.text.GetLength()),
              u"Label");
    EXPECT_EQ(native.tooltip.GetLength(), 3);
    EXPECT_EQ(native.image, 0);
    EXPECT_TRUE(log.Messages().empty());

    // The prefix label's content leaves the shared one as it is.
    const GUIContent& second = GUIContentToSecondTemporaryNative(GUIBindingTests::GUIContent::New("Prefix", nullptr));
    EXPECT_EQ(second.text.GetLength(), 6);
    EXPECT_EQ(native.text.GetLength(), 5);

    const GUIContent& empty = GUIContentToTemporaryNative(nullptr);
    EXPECT_EQ(empty.text.GetLength(), 0);
    EXPECT_EQ(empty.tooltip.GetLength(), 0);
    // The single message belongs to the null content. The count also shows that the null tooltip
    // of the prefix content was accepted silently.
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "GUIContent is null. Use GUIContent.none.");
}

TEST_F(IMGUIBindingsTest, ButtonTakesAndReleasesTheHotControl)
{
    GUIState& state = GetCurrentGUIState();
    GUIStyle style;
    const CorvaEngine::Rect rect(0.0f, 0.0f, 50.0f, 20.0f);
    auto* content = GUIBindingTests::GUIContent::New("OK", nullptr);
    state.GetEvent().mousePosition = Vector2f(10.0f, 10.0f);
    state.clipState.BeginOnGUI(state.GetEvent());
    // The button's ID stays the same from event to event inside a script's GUI code.
    IMGUIBehaviourState list;
    // One call stands for one event: it sets the type, opens the GUI object, draws the button and
    // closes again. Begin and end must pair up around the button for list to give it the same ID
    // on press and release.
    const auto button = [&](int32_t type)
    {
        state.GetEvent().type = type;
        BeginGUIObject(state, list);
        const bool clicked = GUI_INTERNAL_CALL_DoButton(&rect, content, System::IntPtr{&style}).IsTrue();
        EndGUIObject(state);
        return clicked;
    };
    // The press (type 0) at (10, 10) lies inside the 50 by 20 rectangle. It takes the hot control
    // but is not yet a click; the release (type 1) reports the click and gives the control back.
    EXPECT_FALSE(button(0));
    EXPECT_NE(state.GetHotControl(), 0);
    EXPECT_TRUE(button(1));
    EXPECT_EQ(state.GetHotControl(), 0);
    EXPECT_EQ(GUIBindingTests::Recorded().trace, (std::vector<std::string>{"TakeCapture", "RemoveCapture"}));

    // A label sets the tooltip of a content under the mouse in repaint.
    state.GetEvent().type = 7;
    GUI_INTERNAL_CALL_DoLabel(&rect, GUIBindingTests::GUIContent::New("L", "Hint"), System::IntPtr{&style});
    // Four is the length of "Hint"; the mouse is still at (10, 10), inside the label's rectangle.
    EXPECT_EQ(state.mouseTooltip.GetLength(), 4);
}
} // namespace
