#include "Game/SpriteToolkit/UI/PixUIToggles.h"

#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace PixToolkit
{
constinit Nakri::ClassInfo PixUIToggleButtonEventHandler::s_Class{
    Nakri::DescribeClass<PixUIToggleButtonEventHandler>("", "PixUIToggleButtonEventHandler")};
constinit Nakri::ClassInfo PixUIToggleButtonGroupEventHandler::s_Class{
    Nakri::DescribeClass<PixUIToggleButtonGroupEventHandler>("", "PixUIToggleButtonGroupEventHandler")};
constinit Nakri::ClassInfo PixUIMultiStateToggleButtonEventHandler::s_Class{
    Nakri::DescribeClass<PixUIMultiStateToggleButtonEventHandler>("", "PixUIMultiStateToggleButtonEventHandler")};
constinit Nakri::ClassInfo PixUIToggleButton::s_Class{Nakri::DescribeClass<PixUIToggleButton>("", "PixUIToggleButton")};
constinit Nakri::ClassInfo PixUIToggleControl::s_Class{
    Nakri::DescribeClass<PixUIToggleControl>("", "PixUIToggleControl")};
constinit Nakri::ClassInfo PixUIToggleButtonGroup::s_Class{
    Nakri::DescribeClass<PixUIToggleButtonGroup>("", "PixUIToggleButtonGroup")};
constinit Nakri::ClassInfo PixUIMultiStateToggleButton::s_Class{
    Nakri::DescribeClass<PixUIMultiStateToggleButton>("", "PixUIMultiStateToggleButton")};

using CorvaEngine::Object;

namespace
{
// Empty entries of the scene's lists are skipped.
bool Present(Object* object)
{
    return Object::IsAlive(object);
}

void ToggleControlMenu(CorvaEngine::ComponentMenuPath* attribute)
{
    CorvaEngine::ComponentMenuPath::Initialize(attribute, "Pix Toolkit/UI/PixUIToggleControl");
}
} // namespace

// ---- PixUIToggleButton

void PixUIToggleButton::set_IsOn(bool value)
{
    if (value == isOn)
        return;
    isOn = value;
    SetState();
    if (OnToggle != nullptr)
        OnToggle->Invoke(this);
}

void PixUIToggleButton::ButtonToggle()
{
    // A group member is switched off only by choosing another member.
    if (isOn && isInToggleGroup)
        return;
    isOn = !isOn;
    SetState();
    if (OnToggle != nullptr)
        OnToggle->Invoke(this);
    SendNamedMessage(toggleMessageName, this);
}

void PixUIToggleButton::SetState()
{
    SetObjectActiveIfPresent(offStateObject.Get(), !isOn);
    SetObjectActiveIfPresent(onStateObject.Get(), isOn);
}

void PixUIToggleButton::ButtonClick()
{
    if (!activateOnPress)
        ButtonToggle();
}

void PixUIToggleButton::ButtonDown()
{
    if (activateOnPress)
        ButtonToggle();
}

void PixUIToggleButton::OnEnable()
{
    if (!uiItem)
        return;
    uiItem->add_OnClick(PixUIMemberHandler<PixUIToggleButton, &PixUIToggleButton::ButtonClick>(this));
    uiItem->add_OnDown(PixUIMemberHandler<PixUIToggleButton, &PixUIToggleButton::ButtonDown>(this));
}

void PixUIToggleButton::OnDisable()
{
    if (!uiItem)
        return;
    uiItem->remove_OnClick(PixUIMemberHandler<PixUIToggleButton, &PixUIToggleButton::ButtonClick>(this));
    uiItem->remove_OnDown(PixUIMemberHandler<PixUIToggleButton, &PixUIToggleButton::ButtonDown>(this));
}

// ---- PixUIToggleButtonGroup

PixUIToggleButtonEventHandler* PixUIToggleButtonGroup::ToggledHandler()
{
    return PixUIToggleButtonEventHandler::New(this, [](System::Object* self, PixUIToggleButton* button)
                                              { static_cast<PixUIToggleButtonGroup*>(self)->ButtonToggled(button); });
}

PixUIToggleButton* PixUIToggleButtonGroup::get_SelectedToggleButton() const
{
    return selectedToggleButton ? selectedToggleButton.Get() : nullptr;
}

void PixUIToggleButtonGroup::set_SelectedIndex(int32_t value)
{
    if (value == selectedIndex)
        return;
    selectedIndex = value;
    SelectButtonAtIndex();
}

void PixUIToggleButtonGroup::Setup()
{
    const int32_t count = ButtonArray::LengthOf(toggleButtons);
    for (int32_t i = 0; i < count; ++i)
    {
        PixUIToggleButton* button = toggleButtons->GetData()[i];
        if (!Present(button))
            continue;
        button->set_IsInToggleGroup(true);
        button->set_IsOn(false);
        button->add_OnToggle(ToggledHandler());
    }
    SelectButtonAtIndex();
}

void PixUIToggleButtonGroup::SelectButtonAtIndex()
{
    const int32_t count = ButtonArray::LengthOf(toggleButtons);
    if (selectedIndex >= 0 && selectedIndex < count)
    {
        // Its OnToggle reaches ButtonToggled, which completes the selection;
        // an empty entry selects nothing.
        if (PixUIToggleButton* button = toggleButtons->GetData()[selectedIndex]; Present(button))
            button->set_IsOn(true);
        return;
    }
    selectedIndex = -1;
    ButtonToggled(nullptr);
}

void PixUIToggleButtonGroup::ButtonToggled(PixUIToggleButton* button)
{
    if (!Present(button))
        button = nullptr;
    // A member being switched off, by another selection most often.
    if (button != nullptr && !button->get_IsOn())
        return;
    const int32_t count = ButtonArray::LengthOf(toggleButtons);
    for (int32_t i = 0; i < count; ++i)
    {
        PixUIToggleButton* other = toggleButtons->GetData()[i];
        if (Present(other) && other != button)
            other->set_IsOn(false);
    }
    if (button == get_SelectedToggleButton())
        return;
    selectedToggleButton = button;
    FindSelectedIndex();
    if (OnChange != nullptr)
        OnChange->Invoke(this);
    PixUISendOptionalMessage(messageTarget ? messageTarget.Get() : nullptr, changeMessageName, this);
}

void PixUIToggleButtonGroup::FindSelectedIndex()
{
    PixUIToggleButton* selected = get_SelectedToggleButton();
    selectedIndex = -1;
    const int32_t count = ButtonArray::LengthOf(toggleButtons);
    for (int32_t i = 0; i < count; ++i)
    {
        PixUIToggleButton* entry = toggleButtons->GetData()[i];
        if ((Present(entry) ? entry : nullptr) == selected)
        {
            selectedIndex = i;
            return;
        }
    }
}

void PixUIToggleButtonGroup::ClearToggleButtons()
{
    const int32_t count = ButtonArray::LengthOf(toggleButtons);
    for (int32_t i = 0; i < count; ++i)
    {
        PixUIToggleButton* button = toggleButtons->GetData()[i];
        if (!Present(button))
            continue;
        button->set_IsInToggleGroup(false);
        button->remove_OnToggle(ToggledHandler());
        button->set_IsOn(false);
    }
}

void PixUIToggleButtonGroup::AddNewToggleButtons(ButtonArray* buttons)
{
    ClearToggleButtons();
    toggleButtons = buttons;
    Setup();
}

// ---- PixUIMultiStateToggleButton

int32_t PixUIMultiStateToggleButton::StateCount() const
{
    return Nakri::Array<CorvaEngine::GameObject*>::LengthOf(states);
}

void PixUIMultiStateToggleButton::set_Index(int32_t value)
{
    // An index equal to the count would show no state at all.
    const int32_t next = std::max(0, std::min(value, StateCount() - 1));
    if (next == index)
        return;
    index = next;
    SetState();
    if (OnStateChange != nullptr)
        OnStateChange->Invoke(this);
    SendNamedMessage(stateChangeMessageName, this);
}

void PixUIMultiStateToggleButton::AdvanceState()
{
    set_Index(index + 1 < StateCount() ? index + 1 : 0);
}

void PixUIMultiStateToggleButton::SetState()
{
    const int32_t count = StateCount();
    for (int32_t i = 0; i < count; ++i)
    {
        CorvaEngine::GameObject* state = states->GetData()[i];
        if (!Present(state))
            continue;
        const bool active = state->get_activeInHierarchy();
        if (i == index && !active)
            state->SetActive(true);
        else if (i != index && active)
            state->SetActive(false);
    }
}

void PixUIMultiStateToggleButton::ButtonClick()
{
    if (!activateOnPress)
        AdvanceState();
}

void PixUIMultiStateToggleButton::ButtonDown()
{
    if (activateOnPress)
        AdvanceState();
}

void PixUIMultiStateToggleButton::OnEnable()
{
    if (!uiItem)
        return;
    uiItem->add_OnClick(
        PixUIMemberHandler<PixUIMultiStateToggleButton, &PixUIMultiStateToggleButton::ButtonClick>(this));
    uiItem->add_OnDown(PixUIMemberHandler<PixUIMultiStateToggleButton, &PixUIMultiStateToggleButton::ButtonDown>(this));
}

void PixUIMultiStateToggleButton::OnDisable()
{
    if (!uiItem)
        return;
    uiItem->remove_OnClick(
        PixUIMemberHandler<PixUIMultiStateToggleButton, &PixUIMultiStateToggleButton::ButtonClick>(this));
    uiItem->remove_OnDown(
        PixUIMemberHandler<PixUIMultiStateToggleButton, &PixUIMultiStateToggleButton::ButtonDown>(this));
}

// ---- registration

void PixUIToggleButton::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUIToggleButtonEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUIToggleButtonEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixUIToggleButtonGroupEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUIToggleButtonGroupEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixUIMultiStateToggleButtonEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUIMultiStateToggleButtonEventHandler::Invoke>("Invoke",
                                                                  Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixUIToggleButton>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("offStateObject", &PixUIToggleButton::offStateObject)
        .Field("onStateObject", &PixUIToggleButton::onStateObject)
        .Field("activateOnPress", &PixUIToggleButton::activateOnPress)
        .Field("isOn", &PixUIToggleButton::isOn)
        .Field("isInToggleGroup", &PixUIToggleButton::isInToggleGroup)
        .Field("OnToggle", &PixUIToggleButton::OnToggle)
        .Field("toggleMessageName", &PixUIToggleButton::toggleMessageName)
        .Method<&PixUIToggleButton::get_IsOn>("get_IsOn")
        .Method<&PixUIToggleButton::set_IsOn>("set_IsOn")
        .Method<&PixUIToggleButton::get_IsInToggleGroup>("get_IsInToggleGroup")
        .Method<&PixUIToggleButton::set_IsInToggleGroup>("set_IsInToggleGroup")
        .Method<&PixUIToggleButton::add_OnToggle>("add_OnToggle")
        .Method<&PixUIToggleButton::remove_OnToggle>("remove_OnToggle")
        .Method<&PixUIToggleButton::ButtonToggle>("ButtonToggle")
        .Method<&PixUIToggleButton::SetState>("SetState")
        .Method<&PixUIToggleButton::ButtonClick>("ButtonClick")
        .Method<&PixUIToggleButton::ButtonDown>("ButtonDown")
        .Method<&PixUIToggleButton::Start>("Start")
        .Method<&PixUIToggleButton::OnEnable>("OnEnable")
        .Method<&PixUIToggleButton::OnDisable>("OnDisable");
    PixUIToggleControl::Register(image);
    PixUIToggleButtonGroup::Register(image);
    PixUIMultiStateToggleButton::Register(image);
}

void PixUIToggleControl::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUIToggleControl>()
        .TypeAttributes(Nakri::kTypePublic)
        .ClassAttribute<CorvaEngine::ComponentMenuPath>(&ToggleControlMenu);
}

void PixUIToggleButtonGroup::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUIToggleButtonGroup>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("toggleButtons", &PixUIToggleButtonGroup::toggleButtons)
        .Field("messageTarget", &PixUIToggleButtonGroup::messageTarget)
        .Field("selectedIndex", &PixUIToggleButtonGroup::selectedIndex)
        .Field("selectedToggleButton", &PixUIToggleButtonGroup::selectedToggleButton)
        .Field("OnChange", &PixUIToggleButtonGroup::OnChange)
        .Field("changeMessageName", &PixUIToggleButtonGroup::changeMessageName)
        .Method<&PixUIToggleButtonGroup::get_ToggleButtons>("get_ToggleButtons")
        .Method<&PixUIToggleButtonGroup::get_SelectedIndex>("get_SelectedIndex")
        .Method<&PixUIToggleButtonGroup::set_SelectedIndex>("set_SelectedIndex")
        .Method<&PixUIToggleButtonGroup::get_SelectedToggleButton>("get_SelectedToggleButton")
        .Method<&PixUIToggleButtonGroup::set_SelectedToggleButton>("set_SelectedToggleButton")
        .Method<&PixUIToggleButtonGroup::add_OnChange>("add_OnChange")
        .Method<&PixUIToggleButtonGroup::remove_OnChange>("remove_OnChange")
        .Method<&PixUIToggleButtonGroup::AddNewToggleButtons>("AddNewToggleButtons")
        .Method<&PixUIToggleButtonGroup::ClearToggleButtons>("ClearToggleButtons")
        .Method<&PixUIToggleButtonGroup::ButtonToggled>("ButtonToggled")
        .Method<&PixUIToggleButtonGroup::Start>("Start");
}

void PixUIMultiStateToggleButton::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUIMultiStateToggleButton>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("states", &PixUIMultiStateToggleButton::states)
        .Field("activateOnPress", &PixUIMultiStateToggleButton::activateOnPress)
        .Field("OnStateChange", &PixUIMultiStateToggleButton::OnStateChange)
        .Field("index", &PixUIMultiStateToggleButton::index)
        .Field("stateChangeMessageName", &PixUIMultiStateToggleButton::stateChangeMessageName)
        .Method<&PixUIMultiStateToggleButton::get_Index>("get_Index")
        .Method<&PixUIMultiStateToggleButton::set_Index>("set_Index")
        .Method<&PixUIMultiStateToggleButton::add_OnStateChange>("add_OnStateChange")
        .Method<&PixUIMultiStateToggleButton::remove_OnStateChange>("remove_OnStateChange")
        .Method<&PixUIMultiStateToggleButton::AdvanceState>("AdvanceState")
        .Method<&PixUIMultiStateToggleButton::SetState>("SetState")
        .Method<&PixUIMultiStateToggleButton::ButtonClick>("ButtonClick")
        .Method<&PixUIMultiStateToggleButton::ButtonDown>("ButtonDown")
        .Method<&PixUIMultiStateToggleButton::Start>("Start")
        .Method<&PixUIMultiStateToggleButton::OnEnable>("OnEnable")
        .Method<&PixUIMultiStateToggleButton::OnDisable>("OnDisable");
}
} // namespace PixToolkit
