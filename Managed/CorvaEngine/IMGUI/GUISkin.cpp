/*
 * Keeps a skin's twenty standard styles and its custom styles findable by name, ignoring letter
 * case. The setters store their value and end in Apply, which rebuilds the whole name cache, while
 * lookups build it on demand if it is still null. FindStyle reports an unknown name as null, and
 * GetStyle turns that into a warning plus one error style shared by all skins. MakeCurrent
 * publishes a skin in a static, passes its font on as the default and then notifies the
 * subscribers.
 */
#include "Managed/CorvaEngine/IMGUI/GUISkin.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/Font.h"
#include "Managed/CorvaEngine/IMGUI/Event.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/SerializationAttributes.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cwctype>
#include <string>

namespace CorvaEngine
{
// constinit makes these descriptions constant-initialised, so they are ready before any dynamic
// initialiser can ask for them.
constinit Nakri::ClassInfo GUISettings::s_Class{Nakri::DescribeClass<GUISettings>("CorvaEngine", "GUISettings")};
constinit Nakri::ClassInfo GUISkin::s_Class{Nakri::DescribeClass<GUISkin>("CorvaEngine", "GUISkin")};
// The namespace is empty because this is a nested type; Register ties it to GUISkin with NestedIn.
constinit Nakri::ClassInfo GUISkin::SkinChangedDelegate::s_Class{
    Nakri::DescribeClass<GUISkin::SkinChangedDelegate>("", "SkinChangedDelegate")};

// Null until the first MakeCurrent; GUIStyle::CursorColor and GUIStyle::op_Implicit both handle
// that case.
GUISkin* GUISkin::s_Current = nullptr;
GUISkin::SkinChangedDelegate* GUISkin::s_SkinChanged = nullptr;

// Entry i names the field in kSlots[i], so both tables must change together: index 4 is
// "textfield" here and m_textField there.
const char* const GUISkin::kSlotNames[kSlotCount] = {"box",
                                                     "button",
                                                     "toggle",
                                                     "label",
                                                     "textfield",
                                                     "textarea",
                                                     "window",
                                                     "horizontalslider",
                                                     "horizontalsliderthumb",
                                                     "verticalslider",
                                                     "verticalsliderthumb",
                                                     "horizontalscrollbar",
                                                     "horizontalscrollbarthumb",
                                                     "horizontalscrollbarleftbutton",
                                                     "horizontalscrollbarrightbutton",
                                                     "verticalscrollbar",
                                                     "verticalscrollbarthumb",
                                                     "verticalscrollbarupbutton",
                                                     "verticalscrollbardownbutton",
                                                     "scrollview"};

namespace
{
using StyleCache = System::Collections::Generic::Dictionary<System::String*, GUIStyle*>;
using StyleList = System::Collections::Generic::List<GUIStyle*>;

// One object for all skins, created by the first get_error call.
GUIStyle* s_ErrorStyle = nullptr;

// Pointers to members let a slot be reached by number. The positions are relied on elsewhere:
// set_button uses 1 and set_label uses 3.
GUIStyle* GUISkin::*const kSlots[GUISkin::kSlotCount] = {
    &GUISkin::m_box,
    &GUISkin::m_button,
    &GUISkin::m_toggle,
    &GUISkin::m_label,
    &GUISkin::m_textField,
    &GUISkin::m_textArea,
    &GUISkin::m_window,
    &GUISkin::m_horizontalSlider,
    &GUISkin::m_horizontalSliderThumb,
    &GUISkin::m_verticalSlider,
    &GUISkin::m_verticalSliderThumb,
    &GUISkin::m_horizontalScrollbar,
    &GUISkin::m_horizontalScrollbarThumb,
    &GUISkin::m_horizontalScrollbarLeftButton,
    &GUISkin::m_horizontalScrollbarRightButton,
    &GUISkin::m_verticalScrollbar,
    &GUISkin::m_verticalScrollbarThumb,
    &GUISkin::m_verticalScrollbarUpButton,
    &GUISkin::m_verticalScrollbarDownButton,
    &GUISkin::m_ScrollView,
};

// The order in which the slots enter the cache (0-based slots).
constexpr int32_t kEntryOrder[GUISkin::kSlotCount] = {0,  1,  2,  3,  6,  4,  5,  7,  8,  9,
                                                      10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// Ordinal comparison ignoring case: the cache keys on the upper-cased name.
System::String* CacheKey(System::String* name)
{
    // A null name gives a null key, which FindStyle tests for before it touches the dictionary.
    if (name == nullptr)
        return nullptr;
    // Works on a copy, so the caller's string keeps its own spelling.
    std::u16string upper(name->GetChars(), size_t(name->GetLength()));
    // Maps one UTF-16 unit at a time, so the length does not change. "Button" and "BUTTON" both
    // become "BUTTON"; storing and looking up must both use this function to agree.
    for (char16_t& c : upper)
        c = char16_t(std::towupper(wint_t(c)));
    return System::String::NewUtf16(upper.data(), int32_t(upper.size()));
}

System::String* Text(const std::string& text)
{
    return System::String::New(text.c_str());
}
} // namespace

GUISettings* GUISettings::New()
{
    auto* settings = static_cast<GUISettings*>(s_Class.New());
    // A failed allocation is raised here, so callers can use the result without a null test.
    if (settings == nullptr)
        Nakri::Raise(nullptr);
    return settings;
}

float GUISettings::get_cursorFlashSpeed()
{
    // The default of -1 means "ask the platform". A stored 0 is returned as 0, and NaN fails the
    // comparison and goes to the platform too.
    if (m_CursorFlashSpeed >= 0.0f)
        return m_CursorFlashSpeed;
    return Internal_GetCursorFlashSpeed();
}

float GUISettings::Internal_GetCursorFlashSpeed()
{
    static constinit InternalCall<float()> call("CorvaEngine.GUISettings::Internal_GetCursorFlashSpeed");
    return call();
}

GUISkin::SkinChangedDelegate* GUISkin::SkinChangedDelegate::New(System::Object* target, Function function)
{
    // The function travels as a void pointer, so Invoke must cast it back to exactly this Function
    // type.
    return static_cast<SkinChangedDelegate*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void GUISkin::SkinChangedDelegate::Invoke() const
{
    // Walks the combined delegates and gives each function the target it was stored with.
    InvokeEachCall(*this, nullptr,
                   [&](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

GUISkin* GUISkin::New()
{
    auto* skin = static_cast<GUISkin*>(s_Class.New());
    if (skin == nullptr)
        Nakri::Raise(nullptr);
    skin->Construct();
    return skin;
}

void GUISkin::Construct()
{
    // A skin made by a script starts with default settings of its own; it does not share the
    // current skin's.
    m_Settings = GUISettings::New();
    // A null cache is the "not built yet" mark that FindStyle and GetCachedStyles test.
    m_StyleCache = nullptr;
    ScriptableObject::Construct();
    // One element rather than a null array, so Apply does not log its note for a new skin; null
    // elements are skipped when the cache is built.
    m_CustomStyles = Nakri::Array<GUIStyle*>::New(1);
}

GUIStyle** GUISkin::SlotField(int32_t index)
{
    // Valid indexes are 0 to 19; -1 and 20 both raise instead of reading outside kSlots.
    if (index < 0 || index >= kSlotCount)
        Nakri::RaiseIndexOutOfRangeException();
    // Returns the field's address, so that GetSlot can read and SetSlot can write through one
    // checked path.
    return &(this->*kSlots[index]);
}

// Null is accepted: Apply then fills the slot with a new style. The style passed in is also
// renamed, so SetSlot(1, style) leaves it called "button".
void GUISkin::SetSlot(int32_t index, GUIStyle* style)
{
    *SlotField(index) = style;
    Apply();
}

void GUISkin::set_font(Font* value)
{
    // Just the current skin may change the default font at once; for another skin the font takes
    // effect when MakeCurrent runs.
    if (s_Current == this)
        GUIStyle::SetDefaultFont(value);
    m_Font = value;
    Apply();
}

void GUISkin::set_customStyles(Nakri::Array<GUIStyle*>* value)
{
    // Keeps the caller's array and not a copy. Elements replaced in it later are not found by name
    // until Apply runs again.
    m_CustomStyles = value;
    Apply();
}

void GUISkin::Apply()
{
    // A null array is only reported; the rebuild goes on with the standard styles.
    if (m_CustomStyles == nullptr)
        Debug::Log(System::String::New("custom styles is null"));
    BuildStyleCache();
}

void GUISkin::BuildStyleCache()
{
    // Empty slots are filled first because the loop below calls set_name on all twenty without a
    // null test.
    for (GUIStyle* GUISkin::*slot : kSlots)
        if (this->*slot == nullptr)
            this->*slot = GUIStyle::New();
    // Builds into a fresh dictionary, so names of removed or renamed custom styles disappear. The
    // member is switched over after both loops are done.
    StyleCache* cache = StyleCache::New();
    // Follows kEntryOrder, not slot order: window (6) goes in before textfield (4) and textarea
    // (5). GetCachedStyles walks the entries by index, so this order can be seen outside.
    for (int32_t index : kEntryOrder)
    {
        System::String* name = System::String::New(kSlotNames[index]);
        GUIStyle* style = this->*kSlots[index];
        cache->Set(CacheKey(name), style);
        // The fixed name overwrites whatever the style was called. If one style object sits in two
        // slots, both keys find it but it keeps the name written last.
        style->set_name(name);
    }
    if (m_CustomStyles != nullptr)
    {
        // Custom styles come after the standard ones, so on a name clash the custom style wins the
        // lookup.
        for (int32_t i = 0; i < m_CustomStyles->GetLength(); ++i)
        {
            GUIStyle* style = (*m_CustomStyles)[i];
            if (style == nullptr)
                continue;
            // A custom style named "Button" takes over the key "BUTTON", while m_button and
            // get_button still give the standard style.
            cache->Set(CacheKey(style->get_name()), style);
        }
    }
    m_StyleCache = cache;
    // The error style is static, so a rebuild of any skin sets its stretch and text colour again.
    GUIStyle* error = get_error();
    error->set_stretchHeight(true);
    // Opaque red makes a control drawn with a missing style stand out.
    error->get_normal()->set_textColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
}

GUIStyle* GUISkin::FindStyle(System::String* name)
{
    // The managed object can outlive its engine object, so a call on this may still arrive after
    // the skin was destroyed.
    if (!IsAlive(this))
    {
        Debug::LogError(System::String::New("GUISkin is NULL"));
        return nullptr;
    }
    // Covers a skin that is searched before Apply has run.
    if (m_StyleCache == nullptr)
        BuildStyleCache();
    // Stays null when the name is not in the cache, and that null is what GetStyle reacts to.
    GUIStyle* style = nullptr;
    System::String* key = CacheKey(name);
    if (key == nullptr)
        return nullptr;
    m_StyleCache->TryGetValue(key, &style);
    return style;
}

GUIStyle* GUISkin::GetStyle(System::String* name)
{
    if (GUIStyle* style = FindStyle(name))
        return style;
    // The event is needed for the warning text alone; a lookup outside event handling is allowed
    // and reports "none".
    Event* event = Event::get_current();
    std::string type = "none";
    if (event != nullptr)
    {
        // The formatter takes objects, so the enum value has to be boxed first.
        System::Object* values[] = {Nakri::Box<EventType>::New(event->get_type())};
        const std::u16string text = Nakri::StringFormatter::Format(u"{0}", values, 1);
        type = System::String::ToUtf8(System::String::NewUtf16(text.data(), int32_t(text.size())));
    }
    // Without a current event, looking for "foo" in a skin called "bar" logs: Unable to find style
    // 'foo' in skin 'bar' none.
    Debug::LogWarning(Text("Unable to find style '" + System::String::ToUtf8(name) + "' in skin '" +
                           System::String::ToUtf8(get_name()) + "' " + type));
    // This is the shared object, so a caller that edits the result changes what later failed
    // lookups get.
    return get_error();
}

void GUISkin::MakeCurrent()
{
    // The skin and its font are in place before the delegate runs, so subscribers that call
    // get_current see the new skin. Nothing checks whether the skin was already current, so a
    // repeated call notifies again.
    s_Current = this;
    GUIStyle::SetDefaultFont(m_Font);
    // Null while nobody is subscribed.
    if (s_SkinChanged != nullptr)
        s_SkinChanged->Invoke();
}

System::Collections::Generic::List<GUIStyle*>* GUISkin::GetCachedStyles()
{
    if (m_StyleCache == nullptr)
        BuildStyleCache();
    // A new list per call, so the caller may reorder or trim it without touching the cache.
    StyleList* styles = StyleList::New();
    // Counts raw entry positions, some of which may hold nothing; GetEntry returns false for those
    // and they are left out.
    for (int32_t i = 0; i < m_StyleCache->EntryCount(); ++i)
    {
        System::Collections::Generic::KeyValuePair<System::String*, GUIStyle*> entry{};
        if (m_StyleCache->GetEntry(i, &entry))
            styles->Add(entry.value);
    }
    return styles;
}

GUIStyle* GUISkin::get_error()
{
    // Creation waits until the first request, when the engine call behind GUIStyle::New can be
    // made.
    if (s_ErrorStyle == nullptr)
        s_ErrorStyle = GUIStyle::New();
    return s_ErrorStyle;
}

void GUISkin::add_skinChanged(SkinChangedDelegate* value)
{
    // Combine returns the joined delegate instead of changing its arguments, so the static must be
    // assigned again; a null left side is fine for the first subscriber.
    s_SkinChanged = static_cast<SkinChangedDelegate*>(System::MulticastDelegate::Combine(s_SkinChanged, value));
}

void GUISkin::remove_skinChanged(SkinChangedDelegate* value)
{
    // Removing the last subscriber gives null, the case MakeCurrent tests for.
    s_SkinChanged = static_cast<SkinChangedDelegate*>(System::MulticastDelegate::Remove(s_SkinChanged, value));
}

void GUISettings::Register(Nakri::ImageBuilder& image)
{
    // The fields are private to scripts, and SerializeField is what marks them for saving all the
    // same.
    image.Class<GUISettings>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable | Nakri::kTypeSealed)
        .Field("m_DoubleClickSelectsWord", &GUISettings::m_DoubleClickSelectsWord, Nakri::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_TripleClickSelectsLine", &GUISettings::m_TripleClickSelectsLine, Nakri::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CursorColor", &GUISettings::m_CursorColor, Nakri::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CursorFlashSpeed", &GUISettings::m_CursorFlashSpeed, Nakri::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SelectionColor", &GUISettings::m_SelectionColor, Nakri::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Method<&GUISettings::get_cursorFlashSpeed>("get_cursorFlashSpeed")
        .Method<&GUISettings::Internal_GetCursorFlashSpeed>("Internal_GetCursorFlashSpeed", Nakri::kMethodPrivate);
}

void GUISkin::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldPrivate;
    using Former = Serialization::FormerlySerializedAsAttribute;
    // The registered names are separate from the C++ ones: s_Current appears as "current" and
    // s_ErrorStyle as "error". m_StyleCache is marked as not serialized because it can be rebuilt
    // from the slots and custom styles, and m_CustomStyles still accepts data saved under
    // "customStyles".
    Nakri::ClassBuilder<GUISkin> c = image.Class<GUISkin>();
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable | Nakri::kTypeSealed)
        .Field("m_Font", &GUISkin::m_Font, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_box", &GUISkin::m_box, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_button", &GUISkin::m_button, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_toggle", &GUISkin::m_toggle, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_label", &GUISkin::m_label, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_textField", &GUISkin::m_textField, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_textArea", &GUISkin::m_textArea, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_window", &GUISkin::m_window, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_horizontalSlider", &GUISkin::m_horizontalSlider, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_horizontalSliderThumb", &GUISkin::m_horizontalSliderThumb, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_verticalSlider", &GUISkin::m_verticalSlider, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_verticalSliderThumb", &GUISkin::m_verticalSliderThumb, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_horizontalScrollbar", &GUISkin::m_horizontalScrollbar, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_horizontalScrollbarThumb", &GUISkin::m_horizontalScrollbarThumb, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_horizontalScrollbarLeftButton", &GUISkin::m_horizontalScrollbarLeftButton, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_horizontalScrollbarRightButton", &GUISkin::m_horizontalScrollbarRightButton, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_verticalScrollbar", &GUISkin::m_verticalScrollbar, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_verticalScrollbarThumb", &GUISkin::m_verticalScrollbarThumb, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_verticalScrollbarUpButton", &GUISkin::m_verticalScrollbarUpButton, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_verticalScrollbarDownButton", &GUISkin::m_verticalScrollbarDownButton, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ScrollView", &GUISkin::m_ScrollView, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CustomStyles", &GUISkin::m_CustomStyles)
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("customStyles"); })
        .Field("m_Settings", &GUISkin::m_Settings, kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_StyleCache", &GUISkin::m_StyleCache, kFieldPrivate | Nakri::kFieldNotSerialized)
        .StaticField("current", &GUISkin::s_Current)
        .StaticField("skinChanged", &GUISkin::s_SkinChanged, kFieldPrivate)
        .StaticField("error", &s_ErrorStyle, kFieldPrivate)
        .Constructor<&GUISkin::Construct>()
        .Method<&GUISkin::OnEnable>("OnEnable", Nakri::kMethodPrivate)
        .Method<&GUISkin::Apply>("Apply")
        .Method<&GUISkin::FindStyle>("FindStyle")
        .Method<&GUISkin::GetStyle>("GetStyle")
        .Method<&GUISkin::MakeCurrent>("MakeCurrent");
    // Registered here because the delegate type is nested in GUISkin, which supplies the outer
    // name that its own description leaves empty.
    image.Class<SkinChangedDelegate>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&GUISkin::s_Class)
        .Method<&SkinChangedDelegate::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
