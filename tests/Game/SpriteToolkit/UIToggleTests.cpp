/*
 * Drives toggle buttons, toggle groups and multi-state buttons with clicks, touches and setters,
 * and compares the order in which their events and messages arrive. Builders attach the control,
 * its state objects and its handlers while the item is inactive, then activate it so that it wakes
 * complete. Handlers and the listening item write into one shared record, which TakeRecord empties
 * and Events narrows to the entries that matter here. Where a test takes the record without
 * looking at it, it drops the start-up entries before the step under test.
 */
#include "Game/SpriteToolkit/UI/PixUIToggles.h"
#include "tests/Game/SpriteToolkit/UIWidgetTestSupport.h"

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixUIMultiStateToggleButton;
using PixToolkit::PixUIToggleButton;
using PixToolkit::PixUIToggleButtonGroup;

class UIToggleTest : public UIWidgetTest
{
protected:
    // A toggle button on a new item at (x, 0) with "<name>On" and "<name>Off"
    // state objects; its toggles are recorded as "<name>:on" or "<name>:off".
    PixUIToggleButton* NewToggle(const char* name, float x = 0.0f)
    {
        PixUIItem* item = NewItem(name, x, 0.0f);
        Deactivate(item);
        auto* toggle = Control<PixUIToggleButton>(item);
        toggle->onStateObject = Managed(MakeObject((std::string(name) + "On").c_str()));
        toggle->offStateObject = Managed(MakeObject((std::string(name) + "Off").c_str()));
        // The state is read while the event runs, so an entry shows what the toggle changed to: an
        // on toggle that is clicked leaves "Sound:off".
        toggle->add_OnToggle(PixToolkit::PixUIToggleButtonEventHandler::New(
            nullptr, [](System::Object*, PixUIToggleButton* button)
            { Record().push_back(NameOf(button->get_gameObject()) + (button->get_IsOn() ? ":on" : ":off")); }));
        Activate(item);
        return toggle;
    }
    // Messages reach an item that records them as its own click.
    PixUIItem* Listener(PixUIItem* sender)
    {
        // Placed far from the touched points, so a Heard:click comes from a message and not from
        // the touch itself.
        PixUIItem* heard = NewItem("Heard", 100.0f, 100.0f);
        sender->messageTarget = heard->get_gameObject();
        return heard;
    }
    static bool Shown(CorvaEngine::GameObject* gameObject) { return gameObject->get_activeSelf(); }
    static std::vector<std::string> Events(const std::vector<std::string>& record)
    {
        std::vector<std::string> kept;
        // The two rfind calls with position 0 test for a prefix. An item's own click, such as
        // "Sound:click", is dropped, while the listener's is kept because it proves that a message
        // arrived.
        for (const std::string& entry : record)
            if (entry.find(":on") != std::string::npos || entry.find(":off") != std::string::npos ||
                entry.rfind("Group:", 0) == 0 || entry.rfind("Index:", 0) == 0 || entry == "Heard:click")
                kept.push_back(entry);
        return kept;
    }
};

TEST_F(UIToggleTest, AButtonStartsOnAndTogglesOnClickOrOnPressAsSwitchedAtRunTime)
{
    NewUICamera("UI");
    PixUIToggleButton* toggle = NewToggle("Sound");
    // The message names the method to call on the target, so the listener is clicked and records
    // it.
    toggle->toggleMessageName = Text("SimulateClick");
    Listener(toggle->uiItem.Get());
    Manager();
    Frame();
    EXPECT_TRUE(toggle->get_IsOn());
    EXPECT_TRUE(Shown(toggle->onStateObject.Get()));
    EXPECT_FALSE(Shown(toggle->offStateObject.Get()));
    TakeRecord();

    DownAt(0, 0);
    Frame();
    EXPECT_EQ(Events(TakeRecord()), std::vector<std::string>{}) << "a click toggles, not the press";
    UpAt(0, 0);
    Frame();
    EXPECT_EQ(Events(TakeRecord()), (std::vector<std::string>{"Sound:off", "Heard:click"}))
        << "state, event, then the message";
    EXPECT_FALSE(Shown(toggle->onStateObject.Get()));
    EXPECT_TRUE(Shown(toggle->offStateObject.Get()));

    // Set on a toggle that is already awake, so the change has to take effect without enabling it
    // again.
    toggle->activateOnPress = true;
    DownAt(0, 0);
    Frame();
    EXPECT_EQ(Events(TakeRecord()), (std::vector<std::string>{"Sound:on", "Heard:click"}));
    UpAt(0, 0);
    Frame();
    EXPECT_EQ(Events(TakeRecord()), std::vector<std::string>{}) << "the click after the press does nothing";

    // The toggle is on here, so a click that still got through would turn it off.
    Guarded([&] { toggle->set_enabled(false); });
    Guarded([&] { toggle->uiItem->SimulateClick(); });
    EXPECT_TRUE(toggle->get_IsOn()) << "a disabled button no longer listens";
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(UIToggleTest, IsOnFiresTheEventWithoutAMessageAndButtonToggleDoesBoth)
{
    PixUIToggleButton* toggle = NewToggle("Music");
    toggle->toggleMessageName = Text("SimulateClick");
    Listener(toggle->uiItem.Get());
    Frame();
    TakeRecord();
    // The second call sets the value already held and must add no entry.
    Guarded([&] { toggle->set_IsOn(false); });
    Guarded([&] { toggle->set_IsOn(false); });
    EXPECT_EQ(Events(TakeRecord()), std::vector<std::string>{"Music:off"}) << "once, and no message";
    Guarded([&] { toggle->ButtonToggle(); });
    EXPECT_EQ(Events(TakeRecord()), (std::vector<std::string>{"Music:on", "Heard:click"}));

    // No state objects: nothing to show, still a state.
    toggle->onStateObject = nullptr;
    toggle->offStateObject = nullptr;
    Guarded([&] { toggle->ButtonToggle(); });
    EXPECT_FALSE(toggle->get_IsOn());
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(UIToggleTest, TheToggleControlIsTheToggleButtonUnderAnotherName)
{
    PixUIItem* item = NewItem("Control");
    Deactivate(item);
    auto* control = Control<PixToolkit::PixUIToggleControl>(item);
    GameObject* on = MakeObject("On");
    // The off object stays null, so the click below switches with only one of the two present.
    control->onStateObject = Managed(on);
    Activate(item);
    Frame();
    EXPECT_TRUE(on->IsActive());
    Guarded([&] { item->SimulateClick(); });
    EXPECT_FALSE(control->get_IsOn());
    EXPECT_FALSE(on->IsActive());
}

class UIToggleGroupTest : public UIToggleTest
{
protected:
    // A, an empty entry, B and C in one group selecting index.
    void MakeGroup(int32_t index)
    {
        // A new toggle starts on, and all three are activated before the group wakes; the group
        // has to bring them to its own selection.
        a = NewToggle("A", -3);
        b = NewToggle("B", 0);
        c = NewToggle("C", 3);
        group = Component<PixUIToggleButtonGroup>("Group");
        // The null entry takes a place of its own: A is 0, the gap 1, B 2 and C 3. States() leaves
        // the gap out, so its positions are not group indices.
        group->toggleButtons = ArrayOf<PixUIToggleButton*>({a, nullptr, b, c});
        group->selectedIndex = index;
        group->changeMessageName = Text("SimulateClick");
        // Listener is called for the Heard item it makes, but it also aims A's messages there. The
        // next line undoes that, so a Heard:click can only be the group's.
        group->messageTarget = Listener(a->uiItem.Get())->get_gameObject();
        a->uiItem->messageTarget = nullptr;
        group->add_OnChange(PixToolkit::PixUIToggleButtonGroupEventHandler::New(
            nullptr, [](System::Object*, PixUIToggleButtonGroup* g)
            { Record().push_back("Group:change " + std::to_string(g->get_SelectedIndex())); }));
        Activate(group);
        Frame();
    }
    std::vector<bool> States() { return {a->get_IsOn(), b->get_IsOn(), c->get_IsOn()}; }

    PixUIToggleButton* a = nullptr;
    PixUIToggleButton* b = nullptr;
    PixUIToggleButton* c = nullptr;
    PixUIToggleButtonGroup* group = nullptr;
};

TEST_F(UIToggleGroupTest, SelectingAnotherMemberSwitchesTheOldOneOffAndReportsOnce)
{
    MakeGroup(0);
    EXPECT_EQ(States(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(a->get_IsInToggleGroup());
    EXPECT_EQ(group->get_SelectedToggleButton(), a);
    TakeRecord();

    // B switches itself on and reports first; the group answers by switching A off, and only then
    // reports its change and sends its message.
    Guarded([&] { b->uiItem->SimulateClick(); });
    EXPECT_EQ(States(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(group->get_SelectedIndex(), 2) << "its place in the list, the empty entry counted";
    EXPECT_EQ(Events(TakeRecord()), (std::vector<std::string>{"B:on", "A:off", "Group:change 2", "Heard:click"}));

    // An on member clicked: nothing at all.
    Guarded([&] { b->uiItem->SimulateClick(); });
    // A toggle outside a group would have gone off; here that would leave the group without a
    // selection.
    EXPECT_TRUE(b->get_IsOn());
    EXPECT_EQ(Events(TakeRecord()), std::vector<std::string>{});

    Guarded([&] { group->set_SelectedIndex(3); });
    EXPECT_EQ(States(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(group->get_SelectedToggleButton(), c);
    // Setting the button runs the toggled step: an off member is ignored,
    // none clears the selection.
    TakeRecord();
    Guarded([&] { group->set_SelectedToggleButton(a); });
    EXPECT_EQ(group->get_SelectedIndex(), 3);
    Guarded([&] { group->set_SelectedToggleButton(nullptr); });
    EXPECT_EQ(States(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(group->get_SelectedIndex(), 1) << "the first entry matching no button is the empty one";
    // The record spans both calls: the ignored off member added no change, and clearing added one.
    EXPECT_EQ(Only(TakeRecord(), "Group:"), std::vector<std::string>{"Group:change 1"});
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(UIToggleGroupTest, NoSelectionAtStartLeavesEveryMemberOffWithoutAChange)
{
    // One index below the list and one past its four entries; both end up stored as -1.
    for (int32_t index : {-1, 9})
    {
        SCOPED_TRACE(index);
        MakeGroup(index);
        EXPECT_EQ(States(), (std::vector<bool>{false, false, false}));
        EXPECT_EQ(group->get_SelectedIndex(), -1);
        EXPECT_EQ(group->get_SelectedToggleButton(), nullptr);
        // Nothing was taken from the record since the group was made, so its start-up is covered
        // too.
        EXPECT_EQ(Only(TakeRecord(), "Group:"), std::vector<std::string>{});
    }
}

TEST_F(UIToggleGroupTest, ReplacingTheMembersReleasesTheOldOnes)
{
    MakeGroup(0);
    PixUIToggleButton* d = NewToggle("D", 6);
    Frame();
    TakeRecord();
    // C stays a member but moves to the front, so index 0, which meant A before, now means C.
    Guarded([&] { group->AddNewToggleButtons(ArrayOf<PixUIToggleButton*>({c, d})); });
    EXPECT_FALSE(a->get_IsInToggleGroup());
    EXPECT_FALSE(a->get_IsOn());
    EXPECT_TRUE(d->get_IsInToggleGroup());
    EXPECT_EQ(group->get_SelectedIndex(), 0);
    EXPECT_EQ(group->get_SelectedToggleButton(), c);
    TakeRecord();

    // The old member is a plain toggle again and the group no longer hears it.
    Guarded([&] { a->uiItem->SimulateClick(); });
    // Two clicks in a row tell a free toggle from a member: a member that is on would ignore the
    // second.
    Guarded([&] { a->uiItem->SimulateClick(); });
    EXPECT_EQ(Events(TakeRecord()), (std::vector<std::string>{"A:on", "A:off"}));
    EXPECT_TRUE(c->get_IsOn());

    Guarded([&] { group->ClearToggleButtons(); });
    EXPECT_FALSE(c->get_IsOn());
    Guarded([&] { d->uiItem->SimulateClick(); });
    // D reports its own toggles, so just the group's entries are checked; they also cover the
    // clearing itself.
    EXPECT_EQ(Only(TakeRecord(), "Group:"), std::vector<std::string>{});
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

class UIMultiStateTest : public UIToggleTest
{
protected:
    PixUIMultiStateToggleButton* NewCycle(int states, GameObject* parent = nullptr)
    {
        PixUIItem* item = NewItem("Cycle");
        Deactivate(item);
        auto* cycle = Control<PixUIMultiStateToggleButton>(item);
        std::vector<CorvaEngine::GameObject*> objects;
        for (int i = 0; i < states; ++i)
        {
            GameObject* state = MakeObject(("State" + std::to_string(i)).c_str());
            if (parent != nullptr)
                state->GetTransformPtr()->SetParent(parent->GetTransformPtr());
            objects.push_back(Managed(state));
        }
        cycle->states = ArrayOf<CorvaEngine::GameObject*>(objects);
        cycle->stateChangeMessageName = Text("SimulateClick");
        Listener(item);
        cycle->add_OnStateChange(PixToolkit::PixUIMultiStateToggleButtonEventHandler::New(
            nullptr, [](System::Object*, PixUIMultiStateToggleButton* button)
            { Record().push_back("Index:" + std::to_string(button->get_Index())); }));
        Activate(item);
        Frame();
        return cycle;
    }
    // Hides the single-object Shown of the base class. It reads each state's own flag, which can
    // be true under an inactive parent.
    static std::vector<bool> Shown(PixUIMultiStateToggleButton* cycle)
    {
        std::vector<bool> shown;
        for (int32_t i = 0; i < cycle->states->GetLength(); ++i)
            shown.push_back(cycle->states->GetData()[i]->get_activeSelf());
        return shown;
    }
};

TEST_F(UIMultiStateTest, ClicksCycleTheStatesAndEachChangeReports)
{
    PixUIMultiStateToggleButton* cycle = NewCycle(3);
    EXPECT_EQ(Shown(cycle), (std::vector<bool>{true, false, false}));
    TakeRecord();
    // Four clicks on three states pass the end once: 0 to 1, 2, back to 0, then 1.
    for (int i = 0; i < 4; ++i)
        Guarded([&] { cycle->uiItem->SimulateClick(); });
    EXPECT_EQ(Events(TakeRecord()), (std::vector<std::string>{"Index:1", "Heard:click", "Index:2", "Heard:click",
                                                              "Index:0", "Heard:click", "Index:1", "Heard:click"}));
    EXPECT_EQ(Shown(cycle), (std::vector<bool>{false, true, false}));

    cycle->activateOnPress = true;
    // SimulateClick covers a press and a click. From 1 the press alone leads to 2; if the click
    // counted as well the index would wrap to 0.
    Guarded([&] { cycle->uiItem->SimulateClick(); });
    EXPECT_EQ(cycle->get_Index(), 2) << "one step for the press, none for the click";
}

TEST_F(UIMultiStateTest, TheIndexStaysOnAState)
{
    struct Case
    {
        int states;
        int32_t set;
        int32_t stored;
    };
    // Out-of-range values are clamped, not wrapped: 3 set on three states is stored as 2, where
    // wrapping would give 0. With no states the index stays 0.
    for (const Case& c : {Case{3, 3, 2}, Case{3, 7, 2}, Case{3, -4, 0}, Case{0, 4, 0}, Case{1, 1, 0}})
    {
        SCOPED_TRACE(std::to_string(c.states) + " states, set " + std::to_string(c.set));
        PixUIMultiStateToggleButton* cycle = NewCycle(c.states);
        Guarded([&] { cycle->set_Index(c.set); });
        EXPECT_EQ(cycle->get_Index(), c.stored);
        if (c.states > 0)
        {
            EXPECT_TRUE(Shown(cycle)[size_t(c.stored)]) << "some state always shows";
        }
        DestroyMade();
    }
}

TEST_F(UIMultiStateTest, StatesAreSwitchedByTheirActivityInTheHierarchy)
{
    GameObject* hidden = MakeObject("Hidden", false);
    PixUIMultiStateToggleButton* cycle = NewCycle(3, hidden);
    Guarded([&] { cycle->set_Index(1); });
    // Under an inactive parent no state is active in the hierarchy: the
    // current one is switched on, the others keep their own flags.
    EXPECT_EQ(Shown(cycle), (std::vector<bool>{true, true, true}));
    hidden->SetActive(true);
    // With the parent active all three states are active in the hierarchy, so 0 and 1 are now
    // found on and switched off.
    Guarded([&] { cycle->set_Index(2); });
    EXPECT_EQ(Shown(cycle), (std::vector<bool>{false, false, true}));
}
} // namespace
} // namespace SpriteToolkitTests
