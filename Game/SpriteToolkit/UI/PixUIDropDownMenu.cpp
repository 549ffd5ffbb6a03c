/*
 * Runs a drop-down list: a button shows the chosen entry and opens a column of rows copied from a
 * template. Awake fills the list of choices and UpdateList matches the rows to it; after a later
 * change to that list UpdateList must be called again. A row's click goes from its item through
 * OnItemSelected to ItemSelected, which closes the list and moves the index, and SetSelectedIndex
 * then shows the entry and tells the listeners. Slot i of the rows stands for choice i, and rows
 * are hidden and reused rather than destroyed.
 */
#include "Game/SpriteToolkit/UI/PixUIDropDownMenu.h"

#include "Game/SpriteToolkit/PixUpdateManager.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUILayout.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixUIDropDownItemEventHandler::s_Class{
    Nakri::DescribeClass<PixUIDropDownItemEventHandler>("", "PixUIDropDownItemEventHandler")};
constinit Nakri::ClassInfo PixUIDropDownItem::s_Class{Nakri::DescribeClass<PixUIDropDownItem>("", "PixUIDropDownItem")};
constinit Nakri::ClassInfo PixUIDropDownMenu::s_Class{Nakri::DescribeClass<PixUIDropDownMenu>("", "PixUIDropDownMenu")};

using CorvaEngine::Object;
using CorvaEngine::Vector3;

// ---- PixUIDropDownItem

System::String* PixUIDropDownItem::get_LabelText()
{
    return label ? label->get_text() : nullptr;
}

void PixUIDropDownItem::set_LabelText(System::String* value)
{
    if (!label)
        return;
    label->set_text(value);
    PixUpdateManager::FlushQueues();
}

PixUIEventHandler* PixUIDropDownItem::ClickHandler()
{
    if (clickHandler == nullptr)
        clickHandler = PixUIMemberHandler<PixUIDropDownItem, &PixUIDropDownItem::ItemClicked>(this);
    return clickHandler;
}

void PixUIDropDownItem::ItemClicked()
{
    if (OnItemSelected != nullptr)
        OnItemSelected->Invoke(this);
}

void PixUIDropDownItem::OnEnable()
{
    // The handler goes on whichever item uiItem names now, and OnDisable takes it off whichever it
    // names then, so change uiItem only while the row is disabled.
    if (uiItem)
        uiItem->add_OnClick(ClickHandler());
}

void PixUIDropDownItem::OnDisable()
{
    if (uiItem)
        uiItem->remove_OnClick(ClickHandler());
}

// ---- PixUIDropDownMenu

bool PixUIDropDownMenu::Ready()
{
    if (dropDownButton && selectedTextMesh && itemTemplate)
        return true;
    // Latched, because UpdateList and SetSelectedIndex ask again on each call and would repeat the
    // same error.
    if (!reportedMissing)
    {
        reportedMissing = true;
        std::string missing;
        for (const auto& [set, name] :
             {std::pair{bool(dropDownButton), "dropDownButton"}, std::pair{bool(selectedTextMesh), "selectedTextMesh"},
              std::pair{bool(itemTemplate), "itemTemplate"}})
            if (!set)
                missing += std::string(missing.empty() ? "" : ", ") + name;
        PixUtil::LogError("PixUIDropDownMenu on '" + System::String::ToUtf8(get_name()) + "': " + missing +
                          " not set; the menu does nothing");
    }
    return false;
}

PixUIEventHandler* PixUIDropDownMenu::ButtonHandler()
{
    if (buttonHandler == nullptr)
        buttonHandler = PixUIMemberHandler<PixUIDropDownMenu, &PixUIDropDownMenu::ExpandButtonPressed>(this);
    return buttonHandler;
}

PixUIDropDownItemEventHandler* PixUIDropDownMenu::RowHandler()
{
    if (rowHandler == nullptr)
        rowHandler = PixUIDropDownItemEventHandler::New(this, [](System::Object* self, PixUIDropDownItem* row)
                                                        { static_cast<PixUIDropDownMenu*>(self)->ItemSelected(row); });
    return rowHandler;
}

PixUIUpDownHoverButtonEventHandler* PixUIDropDownMenu::HighlightHandler()
{
    if (highlightHandler == nullptr)
        highlightHandler =
            PixUIUpDownHoverButtonEventHandler::New(this, [](System::Object* self, PixUIUpDownHoverButton* button)
                                                    { static_cast<PixUIDropDownMenu*>(self)->ItemHoverOver(button); });
    return highlightHandler;
}

void PixUIDropDownMenu::set_Index(int32_t value)
{
    // The upper limit goes first. An empty list has last = -1, so a value of 5 becomes -1 and then
    // 0; in the other order the index would end at -1.
    const int32_t last = ChoiceCount() - 1;
    if (value > last)
        value = last;
    if (value < 0)
        value = 0;
    index = value;
    SetSelectedIndex();
}

System::String* PixUIDropDownMenu::get_SelectedItem()
{
    if (index >= 0 && index < ChoiceCount())
        return (*itemList)[index];
    return System::String::New("");
}

CorvaEngine::GameObject* PixUIDropDownMenu::get_MessageTarget()
{
    // The menu has no target of its own but borrows the button's, so the button's own messages and
    // the selection message go to the same object.
    if (!dropDownButton)
        return nullptr;
    return dropDownButton->messageTarget ? dropDownButton->messageTarget.Get() : nullptr;
}

void PixUIDropDownMenu::set_MessageTarget(CorvaEngine::GameObject* value)
{
    if (dropDownButton && dropDownButton->messageTarget.Get() != value)
        dropDownButton->messageTarget = value;
}

void PixUIDropDownMenu::SetSelectedIndex()
{
    if (!Ready())
        return;
    const int32_t count = ChoiceCount();
    // An index past the end goes back to the first choice instead of the last: index 4 after the
    // list shrinks to 3 becomes 0, while set_Index(4) would give 2.
    if (index < 0 || index >= count)
        index = 0;
    selectedTextMesh->set_text(count > 0 ? (*itemList)[index] : System::String::New(""));
    PixUpdateManager::FlushQueues();
    // Listeners run after the index and the text are settled, so they can read the new selection.
    // There is no test for a real change, so they also hear about a refresh by UpdateList.
    if (OnSelectedItemChange != nullptr)
        OnSelectedItemChange->Invoke();
    CorvaEngine::GameObject* target = get_MessageTarget();
    if (target != nullptr && System::String::LengthOf(selectionChangeMessageName) > 0)
        target->SendMessage(selectionChangeMessageName, this, CorvaEngine::SendMessageOptions::RequireReceiver);
}

// Needs a template, which UpdateList makes sure of through Ready. The new row has no index, text
// or vertical place of its own yet; UpdateList sets those.
PixUIDropDownItem* PixUIDropDownMenu::CreateRow()
{
    CorvaEngine::GameObject* copy = Object::Instantiate<CorvaEngine::GameObject>(itemTemplate->get_gameObject());
    copy->set_name(System::String::New(kRowName));
    CorvaEngine::Transform* from = itemTemplate->get_transform();
    CorvaEngine::Transform* to = copy->get_transform();
    to->set_parent(get_transform());
    // Local values count from the parent, so they are written after set_parent: the row gets the
    // same offset from the menu as the template has from its own parent.
    to->set_localPosition(from->get_localPosition());
    to->set_localRotation(from->get_localRotation());
    to->set_localScale(from->get_localScale());
    // Present because the template is itself a PixUIDropDownItem; the hover button below is
    // optional and is looked up on the copy, so that a row lights its own button.
    PixUIDropDownItem* row = copy->GetComponent<PixUIDropDownItem>();
    row->add_OnItemSelected(RowHandler());
    row->hoverButton = copy->GetComponent<PixUIUpDownHoverButton>();
    if (row->hoverButton)
        row->hoverButton->add_OnToggleOver(HighlightHandler());
    return row;
}

void PixUIDropDownMenu::UpdateList()
{
    if (!Ready())
        return;
    const int32_t count = ChoiceCount();
    // Surplus rows stay in the list for later use: with five rows and three choices, rows 3 and 4
    // are hidden and can serve again when the list grows.
    for (int32_t i = count; i < rows->Count(); ++i)
        if (PixUIDropDownItem* row = (*rows)[i]; Object::IsAlive(row))
            row->get_gameObject()->SetActive(false);
    while (rows->Count() < count)
        rows->Add(CreateRow());
    const bool useLayouts = menuLayout && templateLayout;
    for (int32_t i = 0; i < count; ++i)
    {
        PixUIDropDownItem* row = (*rows)[i];
        if (!Object::IsAlive(row))
            continue;
        CorvaEngine::Transform* transform = row->get_transform();
        Vector3 at = transform->get_localPosition();
        // With both layouts, rows hang from the lower edge of the menu, one template height apart:
        // a menu edge at -20 and a template from -10 to 0 put rows 0, 1 and 2 at -20, -30 and -40.
        // Otherwise the two height fields decide: a button of 30 and rows of 20 give -30, -50 and
        // -70.
        if (useLayouts)
            at.y = menuLayout->GetMinBounds().y -
                   float(i) * (templateLayout->GetMaxBounds().y - templateLayout->GetMinBounds().y);
        else
            at.y = -buttonHeight - float(i) * row->height;
        transform->set_localPosition(at);
        if (row->label)
            row->set_LabelText((*itemList)[i]);
        // ItemSelected hands this number to set_Index, so it must equal the row's slot.
        row->index = i;
    }
    // Last, because a shorter list can leave the index out of range. No row is made active in this
    // method; ExpandList does that.
    SetSelectedIndex();
}

void PixUIDropDownMenu::ExpandList()
{
    isExpanded = true;
    // The two counts differ when the choices were changed without UpdateList; five choices over
    // three rows show three.
    const int32_t shown = ChoiceCount() < rows->Count() ? ChoiceCount() : rows->Count();
    for (int32_t i = 0; i < shown; ++i)
        if (PixUIDropDownItem* row = (*rows)[i]; Object::IsAlive(row))
            row->get_gameObject()->SetActive(true);
    if (index >= 0 && index < shown)
        if (PixUIDropDownItem* selected = (*rows)[index]; Object::IsAlive(selected) && selected->hoverButton)
            selected->hoverButton->set_IsOver(true);
}

void PixUIDropDownMenu::CollapseList()
{
    isExpanded = false;
    for (int32_t i = 0; i < rows->Count(); ++i)
        if (PixUIDropDownItem* row = (*rows)[i]; Object::IsAlive(row))
            row->get_gameObject()->SetActive(false);
}

void PixUIDropDownMenu::ExpandButtonPressed()
{
    if (isExpanded)
        CollapseList();
    else
        ExpandList();
}

// Collapsing comes first, so that listeners told by set_Index find the menu already closed.
// Choosing the current entry again still tells them.
void PixUIDropDownMenu::ItemSelected(PixUIDropDownItem* row)
{
    if (isExpanded)
        CollapseList();
    set_Index(row->index);
}

void PixUIDropDownMenu::ItemHoverOver(PixUIUpDownHoverButton* button)
{
    // Only a button turning on matters. Switching the others off may bring their toggles back
    // here, and this return keeps such a call from starting another sweep.
    if (!button->get_IsOver())
        return;
    for (int32_t i = 0; i < rows->Count(); ++i)
    {
        PixUIDropDownItem* row = (*rows)[i];
        if (Object::IsAlive(row) && row->hoverButton && row->hoverButton.Get() != button)
            row->hoverButton->set_IsOver(false);
    }
}

void PixUIDropDownMenu::Awake()
{
    if (!Ready())
        return;
    for (int32_t i = 0; i < Nakri::Array<System::String*>::LengthOf(startingItems); ++i)
        itemList->Add(startingItems->GetData()[i]);
    // Written directly, because UpdateList ends in SetSelectedIndex and set_Index would announce
    // the choice twice. A start of 7 with three items therefore becomes 0, not 2.
    index = startingIndex;
    // The template is hidden before it is copied, and CreateRow does not deactivate a fresh row,
    // so this order decides what state the copies are taken in.
    itemTemplate->get_gameObject()->SetActive(false);
    UpdateList();
}

void PixUIDropDownMenu::OnEnable()
{
    // The list opens on the press itself, whereas a row is chosen on a click, which comes with the
    // release.
    if (dropDownButton)
        dropDownButton->add_OnDown(ButtonHandler());
}

void PixUIDropDownMenu::OnDisable()
{
    if (dropDownButton)
        dropDownButton->remove_OnDown(ButtonHandler());
}

void PixUIDropDownMenu::OnDestroy()
{
    for (int32_t i = 0; i < rows->Count(); ++i)
    {
        PixUIDropDownItem* row = (*rows)[i];
        if (!Object::IsAlive(row))
            continue;
        // The row and highlight handlers have this menu as their target, so a row that outlives
        // the menu must no longer hold them.
        row->remove_OnItemSelected(RowHandler());
        if (row->hoverButton)
            row->hoverButton->remove_OnToggleOver(HighlightHandler());
    }
}

// ---- registration

void PixUIDropDownItem::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUIDropDownItemEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUIDropDownItemEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixUIDropDownItem>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("label", &PixUIDropDownItem::label)
        .Field("height", &PixUIDropDownItem::height)
        .Field("hoverButton", &PixUIDropDownItem::hoverButton)
        .Field("index", &PixUIDropDownItem::index, Nakri::kFieldPrivate)
        .Field("OnItemSelected", &PixUIDropDownItem::OnItemSelected)
        .Field("clickHandler", &PixUIDropDownItem::clickHandler, Nakri::kFieldPrivate)
        .Method<&PixUIDropDownItem::get_Index>("get_Index")
        .Method<&PixUIDropDownItem::set_Index>("set_Index")
        .Method<&PixUIDropDownItem::get_LabelText>("get_LabelText")
        .Method<&PixUIDropDownItem::set_LabelText>("set_LabelText")
        .Method<&PixUIDropDownItem::add_OnItemSelected>("add_OnItemSelected")
        .Method<&PixUIDropDownItem::remove_OnItemSelected>("remove_OnItemSelected")
        .Method<&PixUIDropDownItem::ItemClicked>("ItemClicked")
        .Method<&PixUIDropDownItem::OnEnable>("OnEnable")
        .Method<&PixUIDropDownItem::OnDisable>("OnDisable");
}

void PixUIDropDownMenu::Register(Nakri::ImageBuilder& image)
{
    PixUIDropDownItem::Register(image);
    // Only the methods named here are registered; Ready, SetSelectedIndex, ExpandList,
    // CollapseList and CreateRow are left out and serve the C++ code alone.
    image.Class<PixUIDropDownMenu>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("dropDownButton", &PixUIDropDownMenu::dropDownButton)
        .Field("selectedTextMesh", &PixUIDropDownMenu::selectedTextMesh)
        .Field("buttonHeight", &PixUIDropDownMenu::buttonHeight)
        .Field("itemTemplate", &PixUIDropDownMenu::itemTemplate)
        .Field("startingItems", &PixUIDropDownMenu::startingItems)
        .Field("startingIndex", &PixUIDropDownMenu::startingIndex)
        .Field("itemList", &PixUIDropDownMenu::itemList, Nakri::kFieldPrivate)
        .Field("OnSelectedItemChange", &PixUIDropDownMenu::OnSelectedItemChange)
        .Field("selectionChangeMessageName", &PixUIDropDownMenu::selectionChangeMessageName)
        .Field("index", &PixUIDropDownMenu::index, Nakri::kFieldPrivate)
        .Field("rows", &PixUIDropDownMenu::rows, Nakri::kFieldPrivate)
        .Field("isExpanded", &PixUIDropDownMenu::isExpanded, Nakri::kFieldPrivate)
        .Field("menuLayout", &PixUIDropDownMenu::menuLayout)
        .Field("templateLayout", &PixUIDropDownMenu::templateLayout)
        .Field("buttonHandler", &PixUIDropDownMenu::buttonHandler, Nakri::kFieldPrivate)
        .Field("rowHandler", &PixUIDropDownMenu::rowHandler, Nakri::kFieldPrivate)
        .Field("highlightHandler", &PixUIDropDownMenu::highlightHandler, Nakri::kFieldPrivate)
        .Field("reportedMissing", &PixUIDropDownMenu::reportedMissing, Nakri::kFieldPrivate)
        .Method<&PixUIDropDownMenu::get_ItemList>("get_ItemList")
        .Method<&PixUIDropDownMenu::set_ItemList>("set_ItemList")
        .Method<&PixUIDropDownMenu::get_Index>("get_Index")
        .Method<&PixUIDropDownMenu::set_Index>("set_Index")
        .Method<&PixUIDropDownMenu::get_SelectedItem>("get_SelectedItem")
        .Method<&PixUIDropDownMenu::get_MessageTarget>("get_MessageTarget")
        .Method<&PixUIDropDownMenu::set_MessageTarget>("set_MessageTarget")
        .Method<&PixUIDropDownMenu::get_MenuLayout>("get_MenuLayout")
        .Method<&PixUIDropDownMenu::set_MenuLayout>("set_MenuLayout")
        .Method<&PixUIDropDownMenu::get_TemplateLayout>("get_TemplateLayout")
        .Method<&PixUIDropDownMenu::set_TemplateLayout>("set_TemplateLayout")
        .Method<&PixUIDropDownMenu::add_OnSelectedItemChange>("add_OnSelectedItemChange")
        .Method<&PixUIDropDownMenu::remove_OnSelectedItemChange>("remove_OnSelectedItemChange")
        .Method<&PixUIDropDownMenu::UpdateList>("UpdateList")
        .Method<&PixUIDropDownMenu::ExpandButtonPressed>("ExpandButtonPressed")
        .Method<&PixUIDropDownMenu::ItemSelected>("ItemSelected")
        .Method<&PixUIDropDownMenu::ItemHoverOver>("ItemHoverOver")
        .Method<&PixUIDropDownMenu::Awake>("Awake")
        .Method<&PixUIDropDownMenu::OnEnable>("OnEnable")
        .Method<&PixUIDropDownMenu::OnDisable>("OnDisable")
        .Method<&PixUIDropDownMenu::OnDestroy>("OnDestroy");
}
} // namespace PixToolkit
