#pragma once

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
namespace Collections::Generic
{
template <class K, class V> class Dictionary;
template <class T> class List;
} // namespace Collections::Generic
} // namespace System

namespace CorvaEngine
{
class Font;
class GUIStyle;

// Text-editing settings of a skin.
class GUISettings : public System::Object
{
    NAKRI_CLASS(GUISettings, System::Object)

public:
    static GUISettings* New();

    bool get_doubleClickSelectsWord() { return m_DoubleClickSelectsWord; }
    bool get_tripleClickSelectsLine() { return m_TripleClickSelectsLine; }
    Color get_cursorColor() { return m_CursorColor; }
    // The stored speed when it is 0 or more, else the platform's.
    float get_cursorFlashSpeed();
    Color get_selectionColor() { return m_SelectionColor; }
    static float Internal_GetCursorFlashSpeed();

    static void Register(Nakri::ImageBuilder& image);

    bool m_DoubleClickSelectsWord = true;
    bool m_TripleClickSelectsLine = true;
    Color m_CursorColor{1.0f, 1.0f, 1.0f, 1.0f};
    float m_CursorFlashSpeed = -1.0f;
    Color m_SelectionColor{0.5f, 0.5f, 1.0f, 1.0f};
};

// The styles of the standard controls, custom styles, a font and the
// text-editing settings; one skin is current in a GUI pass.
class GUISkin : public ScriptableObject
{
    NAKRI_CLASS(GUISkin, ScriptableObject)

public:
    // The twenty standard slots, in declared order.
    static constexpr int32_t kSlotCount = 20;
    // Their fixed names, one per slot; shared with the game's scripts.
    static const char* const kSlotNames[kSlotCount];

    class SkinChangedDelegate : public System::MulticastDelegate
    {
        NAKRI_CLASS(SkinChangedDelegate, System::MulticastDelegate)

    public:
        using Function = void (*)(System::Object* target);
        static SkinChangedDelegate* New(System::Object* target, Function function);
        void Invoke() const;
    };

    // A skin made by a script.
    static GUISkin* New();
    void Construct();
    void OnEnable() { Apply(); }
    // Rebuilds the style cache; logs a note first when the custom styles are null.
    void Apply();

    Font* get_font() { return m_Font; }
    void set_font(Font* value);
    // Slot i (0-based) of the twenty.
    GUIStyle* GetSlot(int32_t index) { return *SlotField(index); }
    void SetSlot(int32_t index, GUIStyle* style);
    GUIStyle* get_box() { return m_box; }
    GUIStyle* get_button() { return m_button; }
    GUIStyle* get_toggle() { return m_toggle; }
    GUIStyle* get_label() { return m_label; }
    GUIStyle* get_textField() { return m_textField; }
    GUIStyle* get_textArea() { return m_textArea; }
    GUIStyle* get_window() { return m_window; }
    GUIStyle* get_horizontalSlider() { return m_horizontalSlider; }
    GUIStyle* get_horizontalSliderThumb() { return m_horizontalSliderThumb; }
    GUIStyle* get_verticalSlider() { return m_verticalSlider; }
    GUIStyle* get_verticalSliderThumb() { return m_verticalSliderThumb; }
    GUIStyle* get_horizontalScrollbar() { return m_horizontalScrollbar; }
    GUIStyle* get_horizontalScrollbarThumb() { return m_horizontalScrollbarThumb; }
    GUIStyle* get_verticalScrollbar() { return m_verticalScrollbar; }
    GUIStyle* get_verticalScrollbarThumb() { return m_verticalScrollbarThumb; }
    void set_button(GUIStyle* value) { SetSlot(1, value); }
    void set_label(GUIStyle* value) { SetSlot(3, value); }
    Nakri::Array<GUIStyle*>* get_customStyles() { return m_CustomStyles; }
    void set_customStyles(Nakri::Array<GUIStyle*>* value);
    GUISettings* get_settings() { return m_Settings; }

    // Null when the skin's engine object is gone (with an error).
    GUIStyle* FindStyle(System::String* name);
    // Never null: an unknown name warns and gives the error style.
    GUIStyle* GetStyle(System::String* name);
    void MakeCurrent();
    // The cached styles, each name once, in the cache's order.
    System::Collections::Generic::List<GUIStyle*>* GetCachedStyles();

    static GUISkin* get_current() { return s_Current; }
    static GUIStyle* get_error();
    static void add_skinChanged(SkinChangedDelegate* value);
    static void remove_skinChanged(SkinChangedDelegate* value);

    static void Register(Nakri::ImageBuilder& image);

    Font* m_Font = nullptr;
    GUIStyle* m_box = nullptr;
    GUIStyle* m_button = nullptr;
    GUIStyle* m_toggle = nullptr;
    GUIStyle* m_label = nullptr;
    GUIStyle* m_textField = nullptr;
    GUIStyle* m_textArea = nullptr;
    GUIStyle* m_window = nullptr;
    GUIStyle* m_horizontalSlider = nullptr;
    GUIStyle* m_horizontalSliderThumb = nullptr;
    GUIStyle* m_verticalSlider = nullptr;
    GUIStyle* m_verticalSliderThumb = nullptr;
    GUIStyle* m_horizontalScrollbar = nullptr;
    GUIStyle* m_horizontalScrollbarThumb = nullptr;
    GUIStyle* m_horizontalScrollbarLeftButton = nullptr;
    GUIStyle* m_horizontalScrollbarRightButton = nullptr;
    GUIStyle* m_verticalScrollbar = nullptr;
    GUIStyle* m_verticalScrollbarThumb = nullptr;
    GUIStyle* m_verticalScrollbarUpButton = nullptr;
    GUIStyle* m_verticalScrollbarDownButton = nullptr;
    GUIStyle* m_ScrollView = nullptr;
    Nakri::Array<GUIStyle*>* m_CustomStyles = nullptr;
    GUISettings* m_Settings = nullptr;
    // Keyed by the upper-cased name: lookups ignore letter case.
    System::Collections::Generic::Dictionary<System::String*, GUIStyle*>* m_StyleCache = nullptr;

    static GUISkin* s_Current;
    static SkinChangedDelegate* s_SkinChanged;

private:
    GUIStyle** SlotField(int32_t index);
    void BuildStyleCache();
};
} // namespace CorvaEngine
