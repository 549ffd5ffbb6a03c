/*
 * Runs a one-line text field: a click gives it focus, typed characters or an on-screen keyboard
 * change its text, and a press elsewhere takes the focus away. Input from either source goes
 * through set_Text, which limits the length, and on to the display step, which masks passwords and
 * trims the start until the label fits. While focused, the field listens to the manager's input
 * updates, and flags record each subscription so that it is added and removed once. The button,
 * label and cursor must be set before the field does anything visible.
 */
#include "Game/SpriteToolkit/UI/PixUITextInput.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUILayout.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>

namespace PixToolkit
{
// Constant-initialized, so these exist before any code that runs at start-up can ask for them.
constinit Nakri::ClassInfo PixUITextInputEventHandler::s_Class{
    Nakri::DescribeClass<PixUITextInputEventHandler>("", "PixUITextInputEventHandler")};
constinit Nakri::ClassInfo PixUITextInput::s_Class{Nakri::DescribeClass<PixUITextInput>("", "PixUITextInput")};

using CorvaEngine::Object;
using CorvaEngine::Vector3;

namespace
{
// Platform codes on which no on-screen keyboard is opened.
constexpr int32_t kTextInputDesktopPlatformA = 0;
constexpr int32_t kTextInputDesktopPlatformB = 7;
// Tab and escape can arrive among the typed characters; they are skipped rather than inserted.
constexpr char16_t kTextInputTab = 9;
constexpr char16_t kTextInputEscape = 27;
// Serves both as the key into a font's character map and as the index into its character array.
constexpr int32_t kTextInputSpaceCode = 32;

// Gives an editable copy, so changes to it never touch the managed string. Null becomes an empty
// text, which spares callers a test.
std::u16string TextInputUnits(const System::String* s)
{
    if (s == nullptr)
        return std::u16string();
    return std::u16string(s->GetChars(), size_t(System::String::LengthOf(s)));
}

System::String* TextInputString(const std::u16string& units)
{
    return System::String::NewUtf16(units.data(), int32_t(units.size()));
}

// Compares contents, not addresses. Lengths are compared first so that the character comparison
// stays within both strings, and a length of 0 returns before GetChars is called on either.
bool TextInputSame(const System::String* a, const System::String* b)
{
    const int32_t length = System::String::LengthOf(a);
    if (length != System::String::LengthOf(b))
        return false;
    return length == 0 || std::char_traits<char16_t>::compare(a->GetChars(), b->GetChars(), size_t(length)) == 0;
}

// A keyboard whose native side is gone (destroyed) counts as none.
CorvaEngine::TouchScreenKeyboard* TextInputLiveKeyboard(CorvaEngine::TouchScreenKeyboard* keyboard)
{
    return keyboard != nullptr && keyboard->m_Ptr.value != nullptr ? keyboard : nullptr;
}
} // namespace

System::String* PixUITextInput::DefaultPasswordChar()
{
    return System::String::New(GameLiterals::TextInputPasswordMask);
}

// Guards the entry points that need the button, label and cursor. The references are tested at
// every call, so the field starts to work once they are filled in, while the error is logged a
// single time per object.
bool PixUITextInput::Ready()
{
    if (selectionButton && inputLabel && cursor)
        return true;
    if (!reportedMissing)
    {
        reportedMissing = true;
        std::string missing;
        // Collects all the unset parts into one message, for example "selectionButton, cursor", so
        // that one run shows everything that has to be assigned.
        for (const auto& [set, name] : {std::pair{bool(selectionButton), "selectionButton"},
                                        std::pair{bool(inputLabel), "inputLabel"}, std::pair{bool(cursor), "cursor"}})
            if (!set)
                missing += std::string(missing.empty() ? "" : ", ") + name;
        PixUtil::LogError("PixUITextInput on '" + System::String::ToUtf8(get_name()) + "': " + missing +
                          " not set; the field does nothing");
    }
    return false;
}

// ---- handlers

PixUIEventHandler* PixUITextInput::ClickHandler()
{
    // Created at first use and then kept, as are the three handlers below: the object passed to a
    // removal is the very one that was added.
    if (clickHandler == nullptr)
        clickHandler = PixUIMemberHandler<PixUITextInput, &PixUITextInput::InputSelected>(this);
    return clickHandler;
}

PixUIEventHandler* PixUITextInput::AnyPressHandler()
{
    if (anyPressHandler == nullptr)
        anyPressHandler = PixUIMemberHandler<PixUITextInput, &PixUITextInput::AnyPress>(this);
    return anyPressHandler;
}

PixUIEventHandler* PixUITextInput::InputUpdateHandler()
{
    if (inputUpdateHandler == nullptr)
        inputUpdateHandler = PixUIMemberHandler<PixUITextInput, &PixUITextInput::ListenForKeyboardTextUpdate>(this);
    return inputUpdateHandler;
}

PixUILayoutReshapeHandler* PixUITextInput::ReshapeHandler()
{
    // The function receives the target as a plain object, and the cast relies on this being the
    // object given to New.
    if (reshapeHandler == nullptr)
        reshapeHandler =
            PixUILayoutReshapeHandler::New(this, [](System::Object* self, Vector3 dMin, Vector3 dMax)
                                           { static_cast<PixUITextInput*>(self)->LayoutReshaped(dMin, dMax); });
    return reshapeHandler;
}

// ---- properties

void PixUITextInput::set_Text(System::String* value)
{
    // Stores the text, then redraws it. It raises no event: OnTextChange comes from
    // ListenForKeyboardTextUpdate, so setting the text from code is silent. Null is stored as an
    // empty string.
    if (value == nullptr)
        value = System::String::New("");
    // An equal text ends here without a redraw. LayoutReshaped has to work around this test when
    // the width changes but the text doesn't.
    if (TextInputSame(value, text))
        return;
    // A negative limit keeps nothing.
    const int32_t limit = maxCharacterLength > 0 ? maxCharacterLength : 0;
    // Cuts from the end: with a limit of 3, "abcd" becomes "abc".
    if (System::String::LengthOf(value) > limit)
        value = System::String::NewUtf16(value->GetChars(), limit);
    // Stored even when the field isn't ready, so the value can be read back although nothing is
    // drawn.
    text = value;
    if (!Ready())
        return;
    FormatTextForDisplay(text);
    // The caret is placed after formatting because its position comes from the bounds of the label
    // just committed.
    if (isSelected)
        SetCursorPosition();
}

void PixUITextInput::set_LayoutItem(PixUILayout* value)
{
    // Returns early for the same layout, so its handler isn't added a second time and one reshape
    // can't change fieldLength twice.
    if (value == layoutItem.Get())
        return;
    if (layoutItem)
        layoutItem->remove_OnReshape(ReshapeHandler());
    layoutItem = value;
    if (layoutItem)
        layoutItem->add_OnReshape(ReshapeHandler());
}

CorvaEngine::GameObject* PixUITextInput::get_MessageTarget()
{
    // The target lives on the selection button, so the field and its button send to the same
    // object. Without a button there is no target, and setting one has no effect.
    if (!selectionButton)
        return nullptr;
    return selectionButton->messageTarget ? selectionButton->messageTarget.Get() : nullptr;
}

void PixUITextInput::set_MessageTarget(CorvaEngine::GameObject* value)
{
    if (selectionButton && selectionButton->messageTarget.Get() != value)
        selectionButton->messageTarget = value;
}

void PixUITextInput::SetFocus(bool focus)
{
    if (!Ready())
        return;
    // Acts only on a real change of focus: focusing a focused field doesn't open a second
    // keyboard, and removing focus twice doesn't repeat the clean-up.
    if (!isSelected && focus)
        SetSelected();
    else if (isSelected && !focus)
        LostFocus();
}

// ---- focus

void PixUITextInput::SetSelected()
{
    // An empty field is showing its placeholder, and the input label is inactive. It is switched
    // back before the caret is placed against that label.
    if (System::String::LengthOf(text) == 0)
        HideDisplayText();
    // Set before SetState, which reads it to choose the objects to show.
    isSelected = true;
    if (!isListeningToKeyboard)
    {
        PixUIManager::get_Instance()->add_OnInputUpdate(InputUpdateHandler());
        isListeningToKeyboard = true;
    }
    SetState();
    SetCursorPosition();
    const int32_t platform = CorvaEngine::Application::get_platform();
    if (platform != kTextInputDesktopPlatformA && platform != kTextInputDesktopPlatformB)
    {
        CorvaEngine::TouchScreenKeyboard::set_hideInput(true);
        // The keyboard opens with the current text, so the first poll finds nothing changed. The
        // field must be assigned before the coroutine starts, because KeyboardLoop ends as soon as
        // it finds no live keyboard.
        keyboard = CorvaEngine::TouchScreenKeyboard::Open(text, CorvaEngine::TouchScreenKeyboardType::Default, false,
                                                          false, false, false);
        StartCoroutine(KeyboardLoop());
    }
}

void PixUITextInput::LostFocus()
{
    // Brings the placeholder back for an empty field; a field with text keeps its label.
    if (System::String::LengthOf(text) == 0)
        ShowDisplayText();
    isSelected = false;
    if (isListeningToKeyboard)
    {
        // The manager may already be gone when focus is lost during shutdown. The flag is cleared
        // either way, so a later focus can subscribe again.
        if (PixUIManager* manager = PixUIManager::get_InstanceIfExists())
            manager->remove_OnInputUpdate(InputUpdateHandler());
        isListeningToKeyboard = false;
    }
    SetState();
    if (CorvaEngine::TouchScreenKeyboard* open = TextInputLiveKeyboard(keyboard))
    {
        if (!open->get_done())
            open->set_active(false);
        // Nothing else holds the keyboard: its native side goes now rather
        // than whenever the collector finalizes it.
        open->Destroy();
    }
    // Clearing the field is also what stops KeyboardLoop: at its next pass it finds no keyboard,
    // leaves the loop and, with isSelected already false, doesn't call LostFocus again.
    keyboard = nullptr;
}

void PixUITextInput::InputSelected()
{
    if (!isSelected && Ready())
        SetSelected();
}

void PixUITextInput::AnyPress()
{
    // Hears of every press while subscribed, including those on the field's own button. Such a
    // press keeps the focus; one on another item, or on none, ends it.
    if (!isSelected)
        return;
    PixUIManager* manager = PixUIManager::get_InstanceIfExists();
    PixUIItem* pressed = manager != nullptr ? manager->get_PressedItem() : nullptr;
    if (pressed != selectionButton.Get())
        LostFocus();
}

// ---- typing

void PixUITextInput::ListenForKeyboardTextUpdate()
{
    // Works on a copy and replays the typed characters in order. With the text "ab", an erase
    // followed by "c" gives "a" and then "ac". The stored text changes only once, at the end,
    // however many characters came in.
    std::u16string typing = TextInputUnits(text);
    const std::u16string typed = TextInputUnits(CorvaEngine::Input::get_inputString());
    bool changed = false;
    for (const char16_t c : typed)
    {
        if (c == GameLiterals::TextInputEraseCharacter[0])
        {
            // Erasing in an empty field isn't a change, so it raises no event.
            if (!typing.empty())
            {
                typing.pop_back();
                changed = true;
            }
        }
        else if (c == GameLiterals::TextInputLineFeed[0] || c == GameLiterals::TextInputCarriageReturn[0] ||
                 c == kTextInputTab || c == kTextInputEscape)
            continue;
        else
        {
            typing.push_back(c);
            changed = true;
        }
    }
    // Without a keyboard its text is the current one: only typing counts.
    CorvaEngine::TouchScreenKeyboard* open = TextInputLiveKeyboard(keyboard);
    System::String* keyboardText = open != nullptr ? open->get_text() : text;
    // Tells whether the on-screen keyboard still holds the stored text; with no keyboard a string
    // is compared with itself, which always matches.
    const bool same = TextInputSame(keyboardText, text);
    if (!changed && same)
        return;
    // A change on the keyboard wins over the characters typed meanwhile.
    set_Text(same ? TextInputString(typing) : keyboardText);
    // Handlers get the field itself and can read the stored text, already cut to the maximum
    // length.
    if (OnTextChange != nullptr)
        OnTextChange->Invoke(this);
    PixUISendOptionalMessage(get_MessageTarget(), textChangeMessageName, this);
}

Nakri::ScriptCoroutine PixUITextInput::KeyboardLoop()
{
    for (;;)
    {
        // Looked up again at each pass, since LostFocus can destroy and clear the keyboard while
        // this coroutine is suspended.
        CorvaEngine::TouchScreenKeyboard* open = TextInputLiveKeyboard(keyboard);
        if (open == nullptr || open->get_done() || !open->get_active())
            break;
        set_Text(open->get_text());
        co_yield nullptr;
    }
    // Reads the text once more after the loop, because the last characters may have been entered
    // between the previous poll and the moment the keyboard reported that it was done.
    if (CorvaEngine::TouchScreenKeyboard* open = TextInputLiveKeyboard(keyboard))
        set_Text(open->get_text());
    if (isSelected)
        LostFocus();
}

// ---- display

float PixUITextInput::LabelExtent()
{
    // Half the width of the rendered label; callers double it to get the whole. A label without a
    // live renderer counts as 0 wide, so a field of non-negative length shows its text untrimmed.
    CorvaEngine::Renderer* renderer = inputLabel->GetComponent<CorvaEngine::Renderer>();
    return Object::IsAlive(renderer) ? renderer->get_bounds().get_extents().x : 0.0f;
}

void PixUITextInput::FormatTextForDisplay(System::String* shown)
{
    std::u16string units = TextInputUnits(shown);
    if (isPasswordField)
    {
        // Masks before measuring, so the trimming below fits the width of the mask characters and
        // not that of the hidden ones. Only the first character of passwordChar is used. The
        // stored text is left alone.
        const char16_t mask = System::String::LengthOf(passwordChar) > 0 ? passwordChar->GetChars()[0] : u'*';
        units.assign(units.size(), mask);
    }
    // Each drop commits the queued text meshes again, so that the label's
    // bounds are those of the shorter text; the loop ends with the text at
    // the latest, whatever the length or the bounds.
    PixTextMesh* label = inputLabel.Get();
    for (;;)
    {
        label->set_text(TextInputString(units));
        label->Commit();
        const float extent = LabelExtent();
        // Written as a negated "less than" so that a NaN width also ends the loop: every ordered
        // comparison with NaN is false.
        if (units.empty() || !(fieldLength < 2.0f * extent))
            break;
        // Drops from the front to keep the end, where typing happens, in view. With a fieldLength
        // of 1 and letters 0.3 wide, "abcde" measures 1.5, "bcde" 1.2 and "cde" 0.9, so "cde" is
        // shown.
        units.erase(0, 1);
    }
    // While the field is listening, an empty text still shows the input label and not the
    // placeholder, so erasing the last character doesn't bring the placeholder back under the
    // caret.
    if (!units.empty() || isListeningToKeyboard)
        HideDisplayText();
    else
        ShowDisplayText();
}

void PixUITextInput::SetState()
{
    PixUIBaseItemControl::SetObjectActiveIfPresent(unselectedStateObject.Get(), !isSelected);
    PixUIBaseItemControl::SetObjectActiveIfPresent(selectedStateObject.Get(), isSelected);
    // The two state objects are optional, but the cursor isn't: it is set by the time this runs,
    // since Awake and both ways to gain focus pass Ready first.
    PixUIBaseItemControl::SetObjectActive(cursor.Get(), isSelected);
}

void PixUITextInput::ShowDisplayText()
{
    // The flag makes repeated calls free, which matters because formatting calls this or its
    // counterpart at every text change.
    if (isDisplayTextShown)
        return;
    isDisplayTextShown = true;
    if (emptyDisplayLabel)
    {
        emptyDisplayLabel->set_text(emptyDisplayText != nullptr ? emptyDisplayText : System::String::New(""));
        emptyDisplayLabel->Commit();
        emptyDisplayLabel->get_gameObject()->SetActive(true);
    }
    // The input label is hidden even when there is no placeholder label, so exactly one of the two
    // texts is meant to be visible at a time.
    inputLabel->get_gameObject()->SetActive(false);
}

void PixUITextInput::HideDisplayText()
{
    if (!isDisplayTextShown)
        return;
    isDisplayTextShown = false;
    if (emptyDisplayLabel)
        emptyDisplayLabel->get_gameObject()->SetActive(false);
    inputLabel->get_gameObject()->SetActive(true);
}

void PixUITextInput::SetCursorPosition()
{
    float multiplier = 1.0f;
    float margin = 0.002f;
    // The extent is half the label's width, so the anchor decides how much of it lies between the
    // label's position and the caret. With an extent of 0.5, cases 0, 3 and 6 give 2 * 0.502 =
    // 1.004, the default gives 0.502, and cases 2, 5 and 8 give -2 * 0.512 = -1.024.
    switch (inputLabel->get_anchor())
    {
    case 0:
    case 3:
    case 6:
        multiplier = 2.0f;
        break;
    case 2:
    case 5:
    case 8:
        multiplier = -2.0f;
        margin = 0.012f;
        break;
    default:
        break;
    }
    const int32_t length = System::String::LengthOf(text);
    // A trailing space gets an allowance of its own, taken from the font's advance, on top of the
    // measured extent.
    if (length > 0 && text->GetChars()[length - 1] == GameLiterals::TextInputSpace[0])
    {
        PixFontData* font = inputLabel->get_font();
        PixFontData* active = Object::IsAlive(font) ? font->GetActiveData() : nullptr;
        PixFontChar* space = nullptr;
        if (Object::IsAlive(active))
        {
            // A font keeps its characters either in a map or in an array indexed by code. The
            // array is checked for length first, as it may end before the space.
            if (active->useCharacterMap)
            {
                if (active->characterMap != nullptr)
                    active->characterMap->TryGetValue(kTextInputSpaceCode, &space);
            }
            else if (kTextInputSpaceCode < Nakri::Array<PixFontChar*>::LengthOf(active->characters))
                space = active->characters->GetData()[kTextInputSpaceCode];
        }
        // A font without a space moves the caret by nothing more.
        if (space != nullptr)
            margin += space->advance * 0.5f * inputLabel->get_scale().x;
    }
    const float extent = LabelExtent();
    CorvaEngine::Transform* caret = cursor->get_transform();
    const Vector3 caretAt = caret->get_localPosition();
    const Vector3 local(inputLabel->get_transform()->get_localPosition().x + multiplier * (margin + extent), caretAt.y,
                        caretAt.z);
    caret->set_localPosition(caret->InverseTransformVector(local));
}

// Adds the growth in width: a length of 10 with minDelta.x -1 and maxDelta.x 2 becomes 13.
// Emptying the text first makes set_Text see a change and trim again for the new width; otherwise
// it would return early.
void PixUITextInput::LayoutReshaped(Vector3 minDelta, Vector3 maxDelta)
{
    fieldLength += maxDelta.x - minDelta.x;
    System::String* kept = text;
    text = System::String::New("");
    set_Text(kept);
}

// ---- lifecycle

void PixUITextInput::Awake()
{
    if (!Ready())
        return;
    SetState();
    ShowDisplayText();
}

void PixUITextInput::Start()
{
    if (!Ready())
        return;
    // From here on OnEnable is allowed to subscribe. Before that it leaves the any-press
    // subscription to this method, so the first start doesn't add the handler twice.
    wasStarted = true;
    if (PixUIManager* manager = PixUIManager::get_InstanceIfExists())
        manager->add_OnAnyPress(AnyPressHandler());
    isAnyPressSubscribed = true;
}

void PixUITextInput::OnEnable()
{
    if (!Ready())
        return;
    // Restores the subscription that OnDisable removed, and does so only after Start has run once.
    if (wasStarted && !isAnyPressSubscribed)
        if (PixUIManager* manager = PixUIManager::get_InstanceIfExists())
        {
            manager->add_OnAnyPress(AnyPressHandler());
            isAnyPressSubscribed = true;
        }
    if (layoutItem)
        layoutItem->add_OnReshape(ReshapeHandler());
    selectionButton->add_OnClick(ClickHandler());
}

void PixUITextInput::OnDisable()
{
    // Undoes the subscriptions without asking Ready, because a part may have been destroyed since
    // they were made; the button and layout are therefore tested one by one.
    if (PixUIManager* manager = PixUIManager::get_InstanceIfExists())
    {
        manager->remove_OnAnyPress(AnyPressHandler());
        if (isListeningToKeyboard)
            manager->remove_OnInputUpdate(InputUpdateHandler());
    }
    isAnyPressSubscribed = false;
    if (selectionButton)
        selectionButton->remove_OnClick(ClickHandler());
    // Cleared outside the manager test, so that the flag is also right when the manager is already
    // gone, and after the test above, which needs its old value.
    isListeningToKeyboard = false;
    if (layoutItem)
        layoutItem->remove_OnReshape(ReshapeHandler());
}

// ---- registration

void PixUITextInput::Register(Nakri::ImageBuilder& image)
{
    // Members are registered under the names given as strings. Fields marked kFieldPrivate hold
    // the field's own state, such as focus, subscriptions and cached handlers, as opposed to the
    // settings listed before them.
    image.Class<PixUITextInputEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUITextInputEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixUITextInput>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("selectionButton", &PixUITextInput::selectionButton)
        .Field("inputLabel", &PixUITextInput::inputLabel)
        .Field("emptyDisplayLabel", &PixUITextInput::emptyDisplayLabel)
        .Field("unselectedStateObject", &PixUITextInput::unselectedStateObject)
        .Field("selectedStateObject", &PixUITextInput::selectedStateObject)
        .Field("cursor", &PixUITextInput::cursor)
        .Field("fieldLength", &PixUITextInput::fieldLength)
        .Field("maxCharacterLength", &PixUITextInput::maxCharacterLength)
        .Field("emptyDisplayText", &PixUITextInput::emptyDisplayText)
        .Field("isPasswordField", &PixUITextInput::isPasswordField)
        .Field("passwordChar", &PixUITextInput::passwordChar)
        .Field("layoutItem", &PixUITextInput::layoutItem)
        .Field("isSelected", &PixUITextInput::isSelected, Nakri::kFieldPrivate)
        .Field("wasStarted", &PixUITextInput::wasStarted, Nakri::kFieldPrivate)
        .Field("isAnyPressSubscribed", &PixUITextInput::isAnyPressSubscribed, Nakri::kFieldPrivate)
        .Field("keyboard", &PixUITextInput::keyboard, Nakri::kFieldPrivate)
        .Field("isListeningToKeyboard", &PixUITextInput::isListeningToKeyboard, Nakri::kFieldPrivate)
        .Field("isDisplayTextShown", &PixUITextInput::isDisplayTextShown, Nakri::kFieldPrivate)
        .Field("OnTextChange", &PixUITextInput::OnTextChange)
        .Field("textChangeMessageName", &PixUITextInput::textChangeMessageName)
        .Field("text", &PixUITextInput::text, Nakri::kFieldPrivate)
        .Field("clickHandler", &PixUITextInput::clickHandler, Nakri::kFieldPrivate)
        .Field("anyPressHandler", &PixUITextInput::anyPressHandler, Nakri::kFieldPrivate)
        .Field("inputUpdateHandler", &PixUITextInput::inputUpdateHandler, Nakri::kFieldPrivate)
        .Field("reshapeHandler", &PixUITextInput::reshapeHandler, Nakri::kFieldPrivate)
        .Field("reportedMissing", &PixUITextInput::reportedMissing, Nakri::kFieldPrivate)
        .Method<&PixUITextInput::get_Text>("get_Text")
        .Method<&PixUITextInput::set_Text>("set_Text")
        .Method<&PixUITextInput::get_IsFocus>("get_IsFocus")
        .Method<&PixUITextInput::get_LayoutItem>("get_LayoutItem")
        .Method<&PixUITextInput::set_LayoutItem>("set_LayoutItem")
        .Method<&PixUITextInput::get_MessageTarget>("get_MessageTarget")
        .Method<&PixUITextInput::set_MessageTarget>("set_MessageTarget")
        .Method<&PixUITextInput::SetFocus>("SetFocus")
        .Method<&PixUITextInput::add_OnTextChange>("add_OnTextChange")
        .Method<&PixUITextInput::remove_OnTextChange>("remove_OnTextChange")
        .Method<&PixUITextInput::InputSelected>("InputSelected")
        .Method<&PixUITextInput::AnyPress>("AnyPress")
        .Method<&PixUITextInput::ListenForKeyboardTextUpdate>("ListenForKeyboardTextUpdate")
        .Method<&PixUITextInput::LayoutReshaped>("LayoutReshaped")
        .Method<&PixUITextInput::Awake>("Awake")
        .Method<&PixUITextInput::Start>("Start")
        .Method<&PixUITextInput::OnEnable>("OnEnable")
        .Method<&PixUITextInput::OnDisable>("OnDisable");
}
} // namespace PixToolkit
