#pragma once

#include "Game/SpriteToolkit/UI/PixUIControls.h"
#include "Game/SpriteToolkit/UI/PixUIEvents.h"
#include "Game/SpriteToolkit/UI/PixUIPressVisuals.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/String.h"

namespace PixToolkit
{
class PixTextMesh;
class PixUILayout;
class PixUIDropDownItem;

PIX_UI_SENDER_EVENT(PixUIDropDownItemEventHandler, PixUIDropDownItem);

// One row of a drop-down list: its own item, a label and its position.
class PixUIDropDownItem : public PixUIBaseItemControl
{
    NAKRI_CLASS(PixUIDropDownItem, PixUIBaseItemControl)

public:
    int32_t get_Index() const { return index; }
    void set_Index(int32_t value) { index = value; }
    System::String* get_LabelText();
    // Committed at once, so that the row shows it this frame.
    void set_LabelText(System::String* value);
    void add_OnItemSelected(PixUIDropDownItemEventHandler* h) { PixUISubscribe(OnItemSelected, h, true); }
    void remove_OnItemSelected(PixUIDropDownItemEventHandler* h) { PixUISubscribe(OnItemSelected, h, false); }

    void ItemClicked();
    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixTextMesh> label;
    float height = 0.0f;
    CorvaEngine::Ref<PixUIUpDownHoverButton> hoverButton;
    int32_t index = 0;
    PixUIDropDownItemEventHandler* OnItemSelected = nullptr;

private:
    PixUIEventHandler* ClickHandler();
    PixUIEventHandler* clickHandler = nullptr;
};

// A button showing the chosen entry that expands a column of rows, copies
// of a template, one per choice; clicking a row chooses it.
class PixUIDropDownMenu : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUIDropDownMenu, CorvaEngine::MonoBehaviour)

public:
    using StringList = System::Collections::Generic::List<System::String*>;
    using RowList = System::Collections::Generic::List<PixUIDropDownItem*>;
    static constexpr const char* kRowName = "DropDownItem";

    StringList* get_ItemList() const { return itemList; }
    void set_ItemList(StringList* value) { itemList = value; }
    int32_t get_Index() const { return index; }
    // Clamped into the list; applies the selection even when unchanged.
    void set_Index(int32_t value);
    System::String* get_SelectedItem();
    CorvaEngine::GameObject* get_MessageTarget();
    void set_MessageTarget(CorvaEngine::GameObject* value);
    PixUILayout* get_MenuLayout() const { return menuLayout.Get(); }
    void set_MenuLayout(PixUILayout* value) { menuLayout = value; }
    PixUILayout* get_TemplateLayout() const { return templateLayout.Get(); }
    void set_TemplateLayout(PixUILayout* value) { templateLayout = value; }
    void add_OnSelectedItemChange(PixUIEventHandler* h) { PixUISubscribe(OnSelectedItemChange, h, true); }
    void remove_OnSelectedItemChange(PixUIEventHandler* h) { PixUISubscribe(OnSelectedItemChange, h, false); }
    void UpdateList();

    void ExpandButtonPressed();
    void ItemSelected(PixUIDropDownItem* row);
    void ItemHoverOver(PixUIUpDownHoverButton* button);

    void Awake();
    void OnEnable();
    void OnDisable();
    void OnDestroy();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixUIItem> dropDownButton;
    CorvaEngine::Ref<PixTextMesh> selectedTextMesh;
    float buttonHeight = 0.0f;
    CorvaEngine::Ref<PixUIDropDownItem> itemTemplate;
    Nakri::Array<System::String*>* startingItems = nullptr;
    int32_t startingIndex = 0;
    StringList* itemList = StringList::New();
    PixUIEventHandler* OnSelectedItemChange = nullptr;
    System::String* selectionChangeMessageName = System::String::New("");
    int32_t index = 0;
    RowList* rows = RowList::New();
    bool isExpanded = false;
    CorvaEngine::Ref<PixUILayout> menuLayout;
    CorvaEngine::Ref<PixUILayout> templateLayout;

private:
    // The button, the text mesh and the template are set; when not, logs
    // once naming the object and the menu stays inert.
    bool Ready();
    void SetSelectedIndex();
    void ExpandList();
    void CollapseList();
    PixUIDropDownItem* CreateRow();
    int32_t ChoiceCount() const { return itemList != nullptr ? itemList->Count() : 0; }
    PixUIEventHandler* ButtonHandler();
    PixUIDropDownItemEventHandler* RowHandler();
    PixUIUpDownHoverButtonEventHandler* HighlightHandler();

    PixUIEventHandler* buttonHandler = nullptr;
    PixUIDropDownItemEventHandler* rowHandler = nullptr;
    PixUIUpDownHoverButtonEventHandler* highlightHandler = nullptr;
    bool reportedMissing = false;
};
} // namespace PixToolkit
