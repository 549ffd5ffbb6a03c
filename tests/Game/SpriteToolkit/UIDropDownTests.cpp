/*
 * Checks the drop-down menu through its own methods and simulated touches: how an index is
 * clamped, in which order selection notices go out, how rows are reused, placed and highlighted,
 * and what happens when references are missing. Apart from the last test, which leaves the menu
 * unwired, the tests start from NewMenu, which sets the fields and the selection handler before it
 * activates the holder. They then act on the menu and compare labels, rows and the shared record.
 * Startup and setup can write to that record too, so tests that check it empty it with TakeRecord
 * just before the step they measure.
 */
#include "Game/SpriteToolkit/UI/PixUIDropDownMenu.h"
#include "Game/SpriteToolkit/UI/PixUILayout.h"
#include "tests/Game/SpriteToolkit/UITextTestSupport.h"

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixUIDropDownItem;
using PixToolkit::PixUIDropDownMenu;
using PixToolkit::PixUIUpDownHoverButton;

// The rows list keeps rows that a shorter list no longer needs, so the helpers tell two counts
// apart: Children counts the row objects that exist, ShownRows those that are visible.
class UIDropDownTest : public UITextTest
{
protected:
    // A menu at the origin whose button is a 2 x 2 item there; rows 1 high
    // start 2 below it. Selection changes are recorded as "Menu:selected=<i>".
    PixUIDropDownMenu* NewMenu(std::vector<const char*> choices, int32_t startingIndex = 0, bool hover = true)
    {
        NewUICamera("UI");
        PixUIItem* button = NewItem("Button");
        PixUIItem* row = NewItem("Row", 0.0f, 0.0f, nullptr, true, 1.0f);
        // The template is a pattern for copies and stays inactive, so it is neither a visible row
        // nor a target for touches at the button's place.
        Deactivate(row);
        PixTextMesh* rowLabel = NewLabel("RowLabel");
        NativeOf(rowLabel)->GetTransformPtr()->SetParent(NativeOf(row)->GetTransformPtr());
        auto* templateRow = Script<PixUIDropDownItem>(*NativeOf(row));
        templateRow->uiItem = row;
        templateRow->label = rowLabel;
        templateRow->height = 1.0f;
        // Without this component the copies have a null hoverButton, the case that
        // ARowClickedWhileCollapsedSelectsWithoutExpanding asks for.
        if (hover)
            Script<PixUIUpDownHoverButton>(*NativeOf(row))->uiItem = row;
        // The y of 7 is a decoy: rows take x and z from the template, while their y is computed by
        // the menu. A row found near y = 7 would mean the template's own height leaked through.
        Guarded([&] { TransformOf(row)->set_localPosition(Vector3(0.25f, 7.0f, 0.5f)); });

        GameObject* holder = nullptr;
        auto* menu = Component<PixUIDropDownMenu>("Menu", &holder);
        menu->dropDownButton = button;
        menu->selectedTextMesh = NewLabel("Selected");
        // With rows 1 high, row i lies at y = -2 - i, so row 2 is at -4, the spot the touch test
        // presses.
        menu->buttonHeight = 2.0f;
        menu->itemTemplate = templateRow;
        std::vector<System::String*> texts;
        for (const char* choice : choices)
            texts.push_back(Text(choice));
        menu->startingItems = ArrayOf<System::String*>(texts);
        menu->startingIndex = startingIndex;
        // The handler reads the index field when the event fires, so the recorded number also
        // proves that the new index was stored before the listeners ran.
        menu->add_OnSelectedItemChange(PixToolkit::PixUIEventHandler::New(
            menu, [](System::Object* self)
            { Record().push_back("Menu:selected=" + std::to_string(static_cast<PixUIDropDownMenu*>(self)->index)); }));
        Manager();
        // Activation comes after the starting items, the index and the handler are in place,
        // because the menu builds its rows and first selection from them without a further call by
        // the test.
        holder->SetActive(true);
        Frame();
        return menu;
    }
    static PixUIDropDownItem* Row(PixUIDropDownMenu* menu, int32_t i) { return (*menu->rows)[i]; }
    static int32_t Children(PixUIDropDownMenu* menu)
    {
        // The button, the labels and the template are not parented to the menu, so its child count
        // is the number of row objects, hidden ones included.
        int32_t count = 0;
        Guarded([&] { count = menu->get_transform()->get_childCount(); });
        return count;
    }
    static int32_t ShownRows(PixUIDropDownMenu* menu)
    {
        int32_t shown = 0;
        for (int32_t i = 0; i < menu->rows->Count(); ++i)
            shown += Shown(Row(menu, i)) ? 1 : 0;
        return shown;
    }
    static void SetChoices(PixUIDropDownMenu* menu, std::vector<const char*> choices)
    {
        // Editing the item list does not touch the rows by itself; UpdateList has to follow before
        // labels and row count match the new choices.
        Guarded(
            [&]
            {
                menu->get_ItemList()->Clear();
                for (const char* choice : choices)
                    menu->get_ItemList()->Add(Text(choice));
                menu->UpdateList();
            });
    }
    // Keeps the menu's events and the message receiver's click in their original order and drops
    // what the button and row items record, so tests can compare exact sequences. The rfind call
    // with position 0 is a prefix test.
    static std::vector<std::string> Selections(const std::vector<std::string>& record)
    {
        std::vector<std::string> kept;
        for (const std::string& entry : record)
            if (entry.rfind("Menu:", 0) == 0 || entry == "Heard:click")
                kept.push_back(entry);
        return kept;
    }
};

TEST_F(UIDropDownTest, IndexClampsIntoTheListAndAlwaysAppliesTheSelection)
{
    PixUIDropDownMenu* menu = NewMenu({"red", "green", "blue"}, 1);
    EXPECT_EQ(LabelText(menu->selectedTextMesh.Get()), "green");
    PixUIItem* heard = NewItem("Heard", 100.0f, 100.0f);
    Guarded([&] { menu->set_MessageTarget(heard->get_gameObject()); });
    // The message names a method of the receiving item, so its arrival shows up in the record as
    // "Heard:click" without a special receiver class.
    menu->selectionChangeMessageName = Text("SimulateClick");
    TakeRecord();
    // With three choices, -5 becomes 0 and 7 becomes 2. Setting 2 right after 7 leaves the index
    // unchanged, yet must still notify. The two integer limits would expose clamping arithmetic
    // that overflows.
    const struct
    {
        int32_t value;
        int32_t index;
        const char* shown;
    } cases[] = {
        {-5, 0, "red"},
        {7, 2, "blue"},
        {2, 2, "blue"},
        {1, 1, "green"},
        {std::numeric_limits<int32_t>::min(), 0, "red"},
        {std::numeric_limits<int32_t>::max(), 2, "blue"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        Guarded([&] { menu->set_Index(c.value); });
        EXPECT_EQ(menu->get_Index(), c.index);
        EXPECT_EQ(LabelText(menu->selectedTextMesh.Get()), c.shown);
        std::string selected;
        Guarded([&] { selected = System::String::ToUtf8(menu->get_SelectedItem()); });
        EXPECT_EQ(selected, c.shown);
        EXPECT_EQ(Selections(TakeRecord()),
                  (std::vector<std::string>{"Menu:selected=" + std::to_string(c.index), "Heard:click"}))
            << "the event, then the message, also for an unchanged value";
    }
    // This target has no component that could answer the message, so sending must tolerate a
    // missing receiver.
    Guarded([&] { menu->set_MessageTarget(Managed(MakeObject("Deaf"))); });
    Guarded([&] { menu->set_Index(0); });
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{}) << "a missing receiver logs nothing";
}

TEST_F(UIDropDownTest, AnEmptyListShowsNothingAndKeepsIndexZero)
{
    // The starting index of 3 has nothing to point at; with no items the index falls back to 0,
    // not to count - 1 = -1.
    PixUIDropDownMenu* menu = NewMenu({}, 3);
    EXPECT_EQ(menu->get_Index(), 0);
    EXPECT_EQ(LabelText(menu->selectedTextMesh.Get()), "");
    TakeRecord();
    Guarded([&] { menu->set_Index(4); });
    EXPECT_EQ(menu->get_Index(), 0);
    // The event is sent even though there is no item to select, so listeners must not assume that
    // index 0 exists.
    EXPECT_EQ(Selections(TakeRecord()), std::vector<std::string>{"Menu:selected=0"});
    // Starting from "x" proves that the empty result was really read from the menu.
    std::string selected = "x";
    Guarded([&] { selected = System::String::ToUtf8(menu->get_SelectedItem()); });
    EXPECT_EQ(selected, "");
    Guarded([&] { menu->ExpandButtonPressed(); });
    EXPECT_EQ(ShownRows(menu), 0);
}

TEST_F(UIDropDownTest, ShrinkingAndGrowingTheListReusesTheRows)
{
    PixUIDropDownMenu* menu = NewMenu({"1", "2", "3", "4", "5"});
    ASSERT_EQ(menu->rows->Count(), 5);
    EXPECT_EQ(Children(menu), 5) << "one object per row";
    // The row pointers are kept so that the later comparison checks identity, not just equal
    // labels.
    std::vector<PixUIDropDownItem*> made;
    for (int32_t i = 0; i < 5; ++i)
    {
        made.push_back(Row(menu, i));
        EXPECT_EQ(NameOf(Row(menu, i)->get_gameObject()), PixUIDropDownMenu::kRowName);
        EXPECT_FALSE(Shown(Row(menu, i))) << "rows wait for the expansion";
    }

    // Going from five choices to two leaves three spare rows, which must stay hidden when the menu
    // expands.
    SetChoices(menu, {"x", "y"});
    Guarded([&] { menu->ExpandButtonPressed(); });
    EXPECT_EQ(ShownRows(menu), 2);
    EXPECT_EQ(System::String::ToUtf8(Row(menu, 1)->get_LabelText()), "y");
    Guarded([&] { menu->ExpandButtonPressed(); });
    EXPECT_EQ(ShownRows(menu), 0);

    // Five rows already exist, so six choices need one new object; the former spares come back
    // with new labels.
    SetChoices(menu, {"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(Children(menu), 6) << "only the missing row is made";
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Row(menu, i), made[size_t(i)]);
    EXPECT_EQ(System::String::ToUtf8(Row(menu, 5)->get_LabelText()), "f");
    EXPECT_EQ(Row(menu, 5)->get_Index(), 5);
}

TEST_F(UIDropDownTest, RowsArePlacedByTheirHeightOrByTheLayouts)
{
    PixUIDropDownMenu* menu = NewMenu({"a", "b", "c"});
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_VEC3_NEAR(LocalPosition(Row(menu, i)), 0.25f, -2.0f - float(i), 0.5f) << i;

    // For the layouts, the first row's y comes from the menu layout's lower bound, -0.5, and the
    // step from the row layout's height, 0 - (-0.4) = 0.4.
    auto* menuLayout = Component<PixToolkit::PixUILayout>("MenuLayout");
    menuLayout->boundsMin = Vector3(0.0f, -0.5f, 0.0f);
    auto* templateLayout = Component<PixToolkit::PixUILayout>("RowLayout");
    templateLayout->boundsMin = Vector3(0.0f, -0.4f, 0.0f);
    templateLayout->boundsMax = Vector3(1.0f, 0.0f, 0.0f);
    Guarded([&] { menu->set_MenuLayout(menuLayout); });
    // Setting a layout is followed by an explicit UpdateList. With the template layout still
    // unset, placement falls back to the button and row heights.
    Guarded([&] { menu->UpdateList(); });
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_VEC3_NEAR(LocalPosition(Row(menu, i)), 0.25f, -2.0f - float(i), 0.5f) << "one layout is not enough";

    Guarded([&] { menu->set_TemplateLayout(templateLayout); });
    Guarded([&] { menu->UpdateList(); });
    // Expected y values are -0.5, -0.9 and -1.3.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_VEC3_NEAR(LocalPosition(Row(menu, i)), 0.25f, -0.5f - 0.4f * float(i), 0.5f) << i;
}

TEST_F(UIDropDownTest, ExpandingHighlightsTheChoiceAndOneRowStaysHighlighted)
{
    PixUIDropDownMenu* menu = NewMenu({"a", "b", "c"}, 1);
    // The touch stays down until UpAt further on, so the expansion seen here comes from the press
    // and not from a completed click.
    DownAt(0, 0);
    Frame();
    EXPECT_TRUE(menu->isExpanded) << "the button's press expands";
    EXPECT_EQ(ShownRows(menu), 3);
    EXPECT_TRUE(Row(menu, 1)->hoverButton->get_IsOver());
    EXPECT_FALSE(Row(menu, 0)->hoverButton->get_IsOver());

    // Highlight is switched on directly, without moving the touch, to show that the rows
    // themselves put the previous one out.
    Guarded([&] { Row(menu, 2)->hoverButton->set_IsOver(true); });
    EXPECT_FALSE(Row(menu, 1)->hoverButton->get_IsOver()) << "the other rows go out";
    EXPECT_TRUE(Row(menu, 2)->hoverButton->get_IsOver());
    Guarded([&] { Row(menu, 0)->hoverButton->set_IsOver(true); });
    int32_t over = 0;
    for (int32_t i = 0; i < 3; ++i)
        over += Row(menu, i)->hoverButton->get_IsOver() ? 1 : 0;
    EXPECT_EQ(over, 1);
    UpAt(0, 0);
    Frame();

    // A click on a row by touch: it collapses and selects.
    EXPECT_EQ(Row(menu, 2)->uiItem->get_gameObject(), Row(menu, 2)->get_gameObject()) << "the copy's own item";
    TakeRecord();
    // Row 2 lies at y = -2 - 2 = -4. Press and release each get their own frame so that the touch
    // is processed as a full click.
    DownAt(0, -4);
    Frame();
    UpAt(0, -4);
    Frame();
    EXPECT_FALSE(menu->isExpanded);
    EXPECT_EQ(ShownRows(menu), 0);
    EXPECT_EQ(menu->get_Index(), 2);
    EXPECT_EQ(LabelText(menu->selectedTextMesh.Get()), "c");
    // A single entry: collapsing the menu adds no second selection event.
    EXPECT_EQ(Selections(TakeRecord()), std::vector<std::string>{"Menu:selected=2"});
}

TEST_F(UIDropDownTest, ARowClickedWhileCollapsedSelectsWithoutExpanding)
{
    PixUIDropDownMenu* menu = NewMenu({"a", "b", "c"}, 0, false);
    EXPECT_EQ(Row(menu, 0)->hoverButton.Get(), nullptr) << "a template without a hover button";
    // Rows are hidden while the menu is collapsed, so this one is shown by hand before it is
    // clicked.
    Activate(Row(menu, 1));
    Guarded([&] { Row(menu, 1)->uiItem->SimulateClick(); });
    EXPECT_EQ(menu->get_Index(), 1);
    EXPECT_FALSE(menu->isExpanded);
    Guarded([&] { menu->ExpandButtonPressed(); });
    EXPECT_EQ(ShownRows(menu), 3) << "rows without highlight still work";
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(UIDropDownTest, MissingReferencesAreLoggedOnceAndTheMenuStaysInert)
{
    GameObject* holder = nullptr;
    auto* menu = Component<PixUIDropDownMenu>("Broken", &holder);
    // One choice is supplied on purpose: a row count of 0 then shows that the menu refused to
    // build rows, not that it had nothing to build.
    menu->startingItems = ArrayOf<System::String*>({Text("a")});
    holder->SetActive(true);
    Guarded([&] { menu->set_Index(0); });
    Guarded([&] { menu->UpdateList(); });
    Guarded([&] { menu->ExpandButtonPressed(); });
    EXPECT_EQ(menu->rows->Count(), 0);
    const std::vector<std::string> errors = TakeErrors();
    // Startup and the three calls above all meet the missing references, but together they may log
    // just one error, which lists the absent fields in one message.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("'Broken'"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("dropDownButton, selectedTextMesh, itemTemplate"), std::string::npos) << errors[0];
}
} // namespace
} // namespace SpriteToolkitTests
