/*
 * Builds one plain and one password text field that share a font, then plays the input on them as
 * a list of operations. ExerciseTextField sets up the scene and cuts the input into steps; Step
 * applies one operation and then has CheckField test both fields, so a broken rule aborts at the
 * step that exposed it. The builders add their game objects to one list, which teardown walks
 * backwards. Keyboards are destroyed before the fields that hold them, and the shared
 * KeyboardDelegate goes last.
 */
#pragma once

#include "Classes/Corva/KeyboardDelegate.h"
#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Game/SpriteToolkit/UI/PixUITextInput.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Input/InputManager.h"

#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Outside bytes as what a player types: typed strings and on-screen
// keyboard texts (any bytes, so surrogates, control characters and long
// runs), script texts in UTF-16 units, focus changes and odd lengths, fed
// to a focused plain field and a focused password field over frames. Each
// step is an operation byte, a length byte and that many bytes. Nothing
// raises; a field never keeps more than its limit and a password field
// shows only its mask. Needs a started managed runtime whose MonoManager
// lists the game's script image, an input manager, and a device installed.
namespace textfieldfuzz
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

template <class T> T* AddScript(GameObject& gameObject)
{
    core::string error;
    Corva::Component* added =
        AddComponent(gameObject, &TypeRecords::MonoBehaviour,
                     reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(T::StaticClass())), &error);
    // The error text is not read; a null component is what aborts the run. The casts below are
    // unchecked, so T must be the class of a MonoBehaviour script.
    Check(added != nullptr);
    return static_cast<T*>(static_cast<MonoBehaviour*>(added)->GetInstance());
}

inline PixToolkit::PixFontData* NewFont(GameObject& holder)
{
    auto* font = AddScript<PixToolkit::PixFontData>(holder);
    font->lineHeight = 1.0f;
    // Slots cover codes 0 to 127, so a typed unit of 128 or more has no entry in this array.
    font->characters = Nakri::Array<PixToolkit::PixFontChar*>::New(128);
    for (int32_t c = 0; c < 128; ++c)
    {
        auto* glyph = static_cast<PixToolkit::PixFontChar*>(PixToolkit::PixFontChar::StaticClass()->New());
        glyph->posTopLeft = CorvaEngine::Vector3(0.0f, 1.0f, 0.0f);
        glyph->posBottomRight = CorvaEngine::Vector3(1.0f, 0.0f, 0.0f);
        glyph->advance = 1.0f;
        font->characters->GetData()[c] = glyph;
    }
    return font;
}

inline PixToolkit::PixTextMesh* NewLabel(std::vector<GameObject*>& made, PixToolkit::PixFontData* font)
{
    GameObject* gameObject = CreateGameObject("FuzzedLabel", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    made.push_back(gameObject);
    // The object stays inactive while its script is added and filled in, so activation comes after
    // the font, capacity and scale are set.
    gameObject->SetActive(false);
    auto* label = AddScript<PixToolkit::PixTextMesh>(*gameObject);
    label->data->dataVersion = 1;
    label->data->font = font;
    label->data->maxCharacters = 64;
    label->data->scale = CorvaEngine::Vector3(0.1f, 0.1f, 0.1f);
    gameObject->SetActive(true);
    return label;
}

inline PixToolkit::PixUITextInput* NewField(std::vector<GameObject*>& made, PixToolkit::PixFontData* font,
                                            bool password)
{
    GameObject* button = CreateGameObject("FuzzedButton", "Transform", nullptr);
    GameObject* caret = CreateGameObject("FuzzedCaret", "Transform", nullptr);
    GameObject* holder = CreateGameObject("FuzzedField", "Transform", nullptr);
    // These three are listed before the labels made below. Walking the list backwards therefore
    // destroys a field's labels first, then the field, and its caret and button last.
    made.insert(made.end(), {button, caret, holder});
    holder->SetActive(false);
    auto* field = AddScript<PixToolkit::PixUITextInput>(*holder);
    field->selectionButton = AddScript<PixToolkit::PixUIItem>(*button);
    field->inputLabel = NewLabel(made, font);
    field->emptyDisplayLabel = NewLabel(made, font);
    field->cursor = static_cast<CorvaEngine::GameObject*>(GetOrCreateScriptingWrapper(caret));
    field->isPasswordField = password;
    holder->SetActive(true);
    // Focus is given after activation, once the button, labels and cursor are in place.
    field->SetFocus(true);
    return field;
}

inline void CheckField(PixToolkit::PixUITextInput* field)
{
    // Operation 5 can store any 32-bit pattern here, so zero and negative limits both count as
    // zero: with -1 the field must be empty.
    const int32_t limit = field->maxCharacterLength > 0 ? field->maxCharacterLength : 0;
    Check(System::String::LengthOf(field->get_Text()) <= limit);
    if (!field->isPasswordField)
        return;
    System::String* shown = field->inputLabel->get_text();
    // The label may show fewer characters than the field holds, but not more.
    Check(System::String::LengthOf(shown) <= System::String::LengthOf(field->get_Text()));
    for (int32_t i = 0; i < System::String::LengthOf(shown); ++i)
        Check(shown->GetChars()[i] == u'*');
}

inline void Step(PixToolkit::PixUITextInput* const (&fields)[2], uint8_t op, const uint8_t* bytes, size_t length)
{
    InputManager* input = GetInputManager();
    // The low bit of the first payload byte picks the field, and an empty payload picks the plain
    // one. Operation 6 also uses that byte as text, while operations 4 and 5 take their value from
    // the bytes after it.
    PixToolkit::PixUITextInput* chosen = fields[length > 0 ? bytes[0] & 1 : 0];
    switch (op % 7)
    {
    case 0:
        input->AppendInputString(reinterpret_cast<const char*>(bytes), length);
        break;
    case 1:
        KeyboardDelegate::Instance()->SetText(std::string(reinterpret_cast<const char*>(bytes), length));
        break;
    case 2:
        // A frame: the input update, then the keyboard loop's take.
        for (PixToolkit::PixUITextInput* field : fields)
        {
            // Both fields read pending input before NextFrame moves the input manager on;
            // advancing inside the loop would give the second field a different frame.
            if (field->isListeningToKeyboard)
                field->ListenForKeyboardTextUpdate();
            // The managed keyboard object can exist without its native part, so both are tested
            // before its text is read.
            if (field->keyboard != nullptr && field->keyboard->m_Ptr.value != nullptr)
                field->set_Text(field->keyboard->get_text());
        }
        input->NextFrame();
        break;
    case 3:
        chosen->SetFocus(!chosen->get_IsFocus());
        break;
    case 4:
        // Five bytes are one selector and a four-byte value; a shorter payload changes nothing.
        // For example, 01 05 00 00 00 sets the password field's length to 5 on a little-endian
        // machine. The copy avoids an unaligned read.
        if (length >= 5)
            std::memcpy(&chosen->fieldLength, bytes + 1, 4);
        break;
    case 5:
        // The limit cuts texts as they are set: the field starts empty under
        // the new one.
        if (length >= 5)
        {
            std::memcpy(&chosen->maxCharacterLength, bytes + 1, 4);
            chosen->set_Text(System::String::New(""));
        }
        break;
    default:
    {
        // An odd last byte is dropped: five bytes give two units.
        std::vector<char16_t> units(length / 2);
        if (!units.empty())
            std::memcpy(units.data(), bytes, units.size() * 2);
        chosen->set_Text(System::String::NewUtf16(units.data(), int32_t(units.size())));
        break;
    }
    }
    // Both fields are tested even if one was chosen, because typed and keyboard text can reach
    // either.
    for (PixToolkit::PixUITextInput* field : fields)
        CheckField(field);
}

inline void ExerciseTextField(const uint8_t* data, size_t size)
{
    if (size > 1u << 14)
        size = 1u << 14;
    std::vector<GameObject*> made;
    GameObject* fontHolder = CreateGameObject("FuzzedFont", "Transform", nullptr);
    made.push_back(fontHolder);
    // Declared outside the guarded call so that the fields can still be reached when their
    // keyboards are destroyed.
    std::vector<PixToolkit::PixUITextInput*> kept;
    Check(
        Nakri::RunGuarded(
            [&]
            {
                PixToolkit::PixFontData* font = NewFont(*fontHolder);
                PixToolkit::PixUITextInput* const fields[2] = {NewField(made, font, false), NewField(made, font, true)};
                kept.assign(fields, fields + 2);
                size_t at = 0;
                // A step needs its operation and length bytes, so a single byte left at the end is
                // ignored.
                while (at + 2 <= size)
                {
                    const uint8_t op = data[at];
                    size_t length = data[at + 1];
                    at += 2;
                    // A length beyond the input is cut to what remains. With six bytes and a first
                    // length byte of 200, the step gets four bytes and the loop ends.
                    if (length > size - at)
                        length = size - at;
                    Step(fields, op, data + at, length);
                    at += length;
                }
            }) == nullptr);
    Check(Nakri::RunGuarded(
              [&]
              {
                  for (PixToolkit::PixUITextInput* field : kept)
                      if (field->keyboard != nullptr)
                          field->keyboard->Destroy();
              }) == nullptr);
    // The input manager outlives this run, so its frame is moved on before the next input.
    GetInputManager()->NextFrame();
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DestroyObjectChecked(*it);
    KeyboardDelegate::Destroy();
}
} // namespace textfieldfuzz
