/*
 * Builds labels over one small ASCII font and turns test calls into SDL text and key events. The
 * font is made on the first request and shared by every label of a test, so text widths are plain
 * multiples of the label scale. StartTyping has to come before TypeText or PressKey, because it
 * installs the keys that the events go through. The destructor takes apart what outlives a
 * fixture: fields with their keyboards first, then the host hooks, the keyboard delegate and the
 * update manager.
 */
#pragma once

// Text meshes over the UI scene, and typing through the host: SDL text and
// key events pushed to the headless layer reach the input manager's typed
// string through the shell's host-key path.

#include "Classes/Corva/HardwareKeys.h"
#include "Classes/Corva/KeyboardDelegate.h"
#include "Game/SpriteToolkit/PixUpdateManager.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUITextInput.h"
#include "Platform/UIKit/Event.h"
#include "tests/Game/SpriteToolkit/TextTestSupport.h"
#include "tests/Game/SpriteToolkit/UIWidgetTestSupport.h"

#include <cstring>

namespace SpriteToolkitTests
{
class UITextTest : public UIWidgetTest
{
protected:
    UITextTest() { PixToolkit::PixLocalization::current = nullptr; }
    ~UITextTest() override
    {
        // The fields that still hold a keyboard let its native side go.
        for (;;)
        {
            // Drop destroys the field at once, so each search finds another one until none is
            // left; with a deferred destroy the same field would come back without end.
            PixToolkit::PixUITextInput* field = nullptr;
            Guarded([&] { field = CorvaEngine::Object::FindObjectOfType<PixToolkit::PixUITextInput>(); });
            if (field == nullptr)
                break;
            Drop(field);
        }
        uikit::SetKeyObserver(nullptr);
        uikit::SetKeyHandler(nullptr);
        uikit::SetScrollHandler(nullptr);
        KeyboardDelegate::Destroy();
        if (CorvaEngine::Object::IsAlive(PixToolkit::PixUpdateManager::instance))
            CorvaEngine::Object::DestroyImmediate(PixToolkit::PixUpdateManager::instance->get_gameObject());
        // The static is cleared even when the object was already dead, so the next test doesn't
        // start with a stale pointer.
        PixToolkit::PixUpdateManager::instance = nullptr;
    }

    static void Drop(PixToolkit::PixUITextInput* field)
    {
        Guarded(
            [&]
            {
                // The keyboard is reached through its field, so it has to go first.
                if (field->keyboard != nullptr)
                    field->keyboard->Destroy();
                CorvaEngine::Object::DestroyImmediate(field->get_gameObject());
            });
    }

    // The 128 ASCII glyphs, each a unit square with an advance of 1.
    PixFontData* NewFont()
    {
        if (font != nullptr)
            return font;
        GameObject* holder = MakeObject("Font");
        font = Script<PixFontData>(*holder);
        font->lineHeight = 1.0f;
        // Indexed by character code, so codes from 128 up have no glyph here.
        font->characters = Nakri::Array<PixFontChar*>::New(128);
        for (int32_t c = 0; c < 128; ++c)
            font->characters->GetData()[c] = GlyphFor(c);
        font->material = NewMaterial("Font");
        return font;
    }
    // A text mesh whose characters are 0.1 wide, anchored at anchor.
    PixTextMesh* NewLabel(const char* name, int32_t anchor = 3, int32_t maxCharacters = 40)
    {
        // The object stays inactive while its data is filled in, so the mesh wakes with its font,
        // text and scale in place; the mesh is looked for only after that.
        GameObject* gameObject = MakeObject(name, false);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        AddComponent(*gameObject, &TypeRecords::MeshRenderer);
        auto* label = Script<PixTextMesh>(*gameObject);
        label->data->dataVersion = 1;
        label->data->font = NewFont();
        label->data->text = Text("");
        label->data->anchor = anchor;
        label->data->maxCharacters = maxCharacters;
        label->data->scale = Vector3(0.1f, 0.1f, 0.1f);
        gameObject->SetActive(true);
        if (label->mesh)
            Adopt(label->mesh.Get());
        return label;
    }
    static std::string LabelText(PixTextMesh* label)
    {
        std::string shown;
        Guarded([&] { shown = System::String::ToUtf8(label->get_text()); });
        return shown;
    }
    static bool Shown(CorvaEngine::Component* component) { return NativeOf(component)->IsActive(); }
    static bool Shown(CorvaEngine::GameObject* gameObject) { return gameObject->get_activeSelf(); }

    // The host's keys, installed once the headless layer is up.
    void StartTyping()
    {
        Touches();
        InstallHardwareKeys();
    }
    void TypeText(const char* utf8)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_TEXTINPUT;
        e.text.windowID = Touches().Window().HostWindowID();
        // SDL's buffer holds 32 bytes: at most 31 are copied and the zeroed event supplies the
        // terminator, so longer text has to be split over several calls.
        std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
        Touches().Send(e);
    }
    void PressKey(SDL_Keycode key)
    {
        for (bool down : {true, false})
        {
            SDL_Event e;
            SDL_zero(e);
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = Touches().Window().HostWindowID();
            e.key.keysym.sym = key;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            Touches().Send(e);
        }
    }

    PixFontData* font = nullptr;
};
} // namespace SpriteToolkitTests
