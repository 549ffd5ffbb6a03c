/*
 * Gives scripts GUI styles whose data lives in an engine record, with most members forwarding to
 * engine calls bound by name. Some calls receive the style object and others the record's address,
 * which Ptr checks before handing it out. Wrappers for the visual states and offsets are made on
 * first use, cached in the style and point into its record, so they refer back to the style and
 * leave the release to it. Drawing packs its inputs into structs or passes them by address, and
 * the text and image overloads borrow shared temporary contents that the next such call
 * overwrites.
 */
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Font.h"
#include "Managed/CorvaEngine/IMGUI/Event.h"
#include "Managed/CorvaEngine/IMGUI/GUISkin.h"
#include "Managed/CorvaEngine/IMGUI/GUIUtility.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/RectOffset.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cmath>

// These specialisations stand at global scope because the template belongs to Nakri, and a
// specialisation must be written in a namespace that encloses it; CorvaEngine does not.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::ImagePosition>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::ImagePosition>("CorvaEngine", "ImagePosition")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::TextAnchor>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::TextAnchor>("CorvaEngine", "TextAnchor")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::TextClipping>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::TextClipping>("CorvaEngine", "TextClipping")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::FontStyle>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::FontStyle>("CorvaEngine", "FontStyle")};
// The struct holds an address, a rectangle and integers but no managed references, which is what
// the reference-free flag states. Adding a managed pointer to it would make the flag untrue.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Internal_DrawArguments>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Internal_DrawArguments>("CorvaEngine", "Internal_DrawArguments",
                                                                  Nakri::kClassReferenceFree)};
// Reference-free as well: the two colours and the selection positions are plain values. The
// content is therefore passed as a separate argument.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Internal_DrawWithTextSelectionArguments>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Internal_DrawWithTextSelectionArguments>(
        "CorvaEngine", "Internal_DrawWithTextSelectionArguments", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
constinit Nakri::ClassInfo GUIContent::s_Class{Nakri::DescribeClass<GUIContent>("CorvaEngine", "GUIContent")};
// Has a finaliser because a state can own an engine record; GUIContent holds nothing but managed
// references and needs none.
constinit Nakri::ClassInfo GUIStyleState::s_Class{Nakri::DescribeClass<GUIStyleState>(
    "CorvaEngine", "GUIStyleState", Nakri::kClassNoFlags, &GUIStyleState::Finalize)};
constinit Nakri::ClassInfo GUIStyle::s_Class{
    Nakri::DescribeClass<GUIStyle>("CorvaEngine", "GUIStyle", Nakri::kClassNoFlags, &GUIStyle::Finalize)};

// Switch for the focused look in DrawWithTextSelection; it is registered as "drawKeyboardFocus",
// so scripts can change it.
bool GUIStyle::s_DrawKeyboardFocus = true;

namespace
{
// Used where the engine call's first argument is the object it works on; StaticCall covers the
// calls that take an address or plain arguments.
template <class Signature> using Call = InternalMethodCall<Signature>;
template <class Signature> using StaticCall = InternalCall<Signature>;

// Reused contents that save an allocation per draw. Text and image have separate objects, so
// filling one leaves the other alone.
GUIContent* s_TempText = nullptr;
GUIContent* s_TempImage = nullptr;
GUIContent* s_TempTextImage = nullptr;
// Doubles as the mark that all four contents exist, see EnsureContentStatics.
GUIContent* s_NoneContent = nullptr;
GUIStyle* s_NoneStyle = nullptr;

System::String* Empty()
{
    return System::String::New("");
}

// The class's statics, made once on first use of the class.
void EnsureContentStatics()
{
    // Tests the object that is created last. If one of the earlier allocations raises, this is
    // still null and the next call starts over.
    if (s_NoneContent != nullptr)
        return;
    s_TempText = GUIContent::New();
    s_TempImage = GUIContent::New();
    s_TempTextImage = GUIContent::New();
    s_NoneContent = GUIContent::New(Empty());
}

// Allocates without constructing. The caller must then run Construct or fill the fields itself, as
// the two state factories do.
template <class T> T* NewOf(const Nakri::ClassInfo& klass)
{
    auto* object = static_cast<T*>(klass.New());
    if (object == nullptr)
        Nakri::Raise(nullptr);
    return object;
}

// Bools cross into the engine as ScriptingBool; results come back through IsTrue.
ScriptingBool Flag(bool value)
{
    return ScriptingBool(value);
}
} // namespace

// GUIContent

GUIContent* GUIContent::New()
{
    // Allocation and construction are separate steps because Register offers Construct overloads
    // as the constructors scripts call.
    GUIContent* content = NewOf<GUIContent>(s_Class);
    content->Construct();
    return content;
}

GUIContent* GUIContent::New(System::String* text)
{
    GUIContent* content = NewOf<GUIContent>(s_Class);
    content->Construct(text);
    return content;
}

GUIContent* GUIContent::New(System::String* text, Texture* image, System::String* tooltip)
{
    GUIContent* content = NewOf<GUIContent>(s_Class);
    content->Construct(text, image, tooltip);
    return content;
}

GUIContent* GUIContent::New(GUIContent* source)
{
    GUIContent* content = NewOf<GUIContent>(s_Class);
    content->Construct(source);
    return content;
}

void GUIContent::Construct()
{
    // A default content has non-null text and tooltip, so readers of either need no null test; the
    // image alone is null.
    m_Text = Empty();
    m_Image = nullptr;
    m_Tooltip = Empty();
}

void GUIContent::Construct(System::String* text)
{
    // The text is stored as given, so a null stays null here, unlike in the constructor without
    // arguments.
    m_Text = text;
    m_Image = nullptr;
    m_Tooltip = Empty();
}

void GUIContent::Construct(System::String* text, Texture* image, System::String* tooltip)
{
    // Nothing is replaced by a default: a null tooltip stays null.
    m_Text = text;
    m_Image = image;
    m_Tooltip = tooltip;
}

void GUIContent::Construct(GUIContent* source)
{
    // Tested by hand so that a null source becomes a managed exception before any field is
    // written.
    if (source == nullptr)
        Nakri::RaiseNullReferenceException();
    // Copies the references: both contents share the same texture and strings, but setting a field
    // on one later leaves the other as it was.
    m_Text = source->m_Text;
    m_Image = source->m_Image;
    m_Tooltip = source->m_Tooltip;
}

GUIContent* GUIContent::Temp(System::String* text)
{
    EnsureContentStatics();
    // The result is the shared object, so it must be used before the next Temp call with text. Two
    // results held at once would both show the second text.
    s_TempText->m_Text = text;
    // Clears a tooltip that an earlier user may have put on the shared object.
    s_TempText->m_Tooltip = Empty();
    return s_TempText;
}

GUIContent* GUIContent::Temp(Texture* image)
{
    EnsureContentStatics();
    // Touches the image and the tooltip; the text stays as the object was constructed or last
    // changed.
    s_TempImage->m_Image = image;
    s_TempImage->m_Tooltip = Empty();
    return s_TempImage;
}

void GUIContent::ClearTemporaries()
{
    // Needed even for clearing, because the three pointers are null until the first use.
    EnsureContentStatics();
    // Statics keep what they point to alive, so dropping the text and images lets the collector
    // reclaim them. The text is null afterwards and gets a value again from the next Temp.
    s_TempText->m_Text = nullptr;
    s_TempText->m_Tooltip = Empty();
    s_TempImage->m_Image = nullptr;
    s_TempImage->m_Tooltip = Empty();
    s_TempTextImage->m_Text = nullptr;
    s_TempTextImage->m_Image = nullptr;
}

GUIContent* GUIContent::get_none()
{
    EnsureContentStatics();
    // One object for all callers: changing its text or image would show up wherever get_none is
    // drawn.
    return s_NoneContent;
}

GUIContent* GUIContent::get_tempText()
{
    // Returns the text content without filling it, so it still carries whatever the last Temp or
    // ClearTemporaries left there.
    EnsureContentStatics();
    return s_TempText;
}

// GUIStyleState

GUIStyleState* GUIStyleState::New()
{
    // A state made this way gets its own engine record through Init and has no source style, which
    // is why Finalize releases it.
    GUIStyleState* state = NewOf<GUIStyleState>(s_Class);
    state->Construct();
    return state;
}

void GUIStyleState::Construct()
{
    Init();
}

GUIStyleState* GUIStyleState::ProduceGUIStyleStateFromDeserialization(GUIStyle* style, System::IntPtr source)
{
    // Construct is skipped on purpose: Init would give the state a record of its own, while this
    // one has to wrap the address in source.
    GUIStyleState* state = NewOf<GUIStyleState>(s_Class);
    state->m_Ptr = source;
    // Marks the record as borrowed and keeps the style referenced while a script holds just the
    // state.
    state->m_SourceStyle = style;
    // Must follow the assignment of m_Ptr, since the engine call is given nothing but the state
    // object. Loading has its own entry point for this query.
    state->m_Background = static_cast<Texture*>(state->GetBackgroundInternalFromDeserialization());
    return state;
}

// Differs from the deserialization variant in the background query alone; State uses it when a
// wrapper is first asked for.
GUIStyleState* GUIStyleState::GetGUIStyleState(GUIStyle* style, System::IntPtr source)
{
    GUIStyleState* state = NewOf<GUIStyleState>(s_Class);
    state->m_Ptr = source;
    state->m_SourceStyle = style;
    state->m_Background = static_cast<Texture*>(state->GetBackgroundInternal());
    return state;
}

void GUIStyleState::Finalize(System::Object* object)
{
    // Frees records that came from Init. A state from either factory has a source style, and
    // releasing its record here would pull memory out from under that style.
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self)
                             {
                                 auto* state = static_cast<GUIStyleState*>(self);
                                 // A state inside a style's record belongs to the style.
                                 if (state->m_SourceStyle == nullptr)
                                     state->Cleanup();
                             });
}

void GUIStyleState::Init()
{
    // The binding is a constant-initialised function-local static, so there is one per function
    // and no guard is run on entry. The string has to match the name the engine knows.
    static constinit Call<void(GUIStyleState*)> call("CorvaEngine.GUIStyleState::Init");
    call(this);
}

void GUIStyleState::Cleanup()
{
    static constinit Call<void(GUIStyleState*)> call("CorvaEngine.GUIStyleState::Cleanup");
    call(this);
}

System::Object* GUIStyleState::GetBackgroundInternal()
{
    static constinit Call<System::Object*(GUIStyleState*)> call("CorvaEngine.GUIStyleState::GetBackgroundInternal");
    return call(this);
}

System::Object* GUIStyleState::GetBackgroundInternalFromDeserialization()
{
    static constinit Call<System::Object*(GUIStyleState*)> call(
        "CorvaEngine.GUIStyleState::GetBackgroundInternalFromDeserialization");
    return call(this);
}

void GUIStyleState::INTERNAL_set_textColor(Color* value)
{
    // The colour goes by address, so it has to stay valid until the call returns.
    static constinit Call<void(GUIStyleState*, Color*)> call("CorvaEngine.GUIStyleState::INTERNAL_set_textColor");
    call(this, value);
}

// GUIStyle

GUIStyle* GUIStyle::New()
{
    // As with contents, New allocates and Construct does the setup; here Construct asks the engine
    // to create the record.
    GUIStyle* style = NewOf<GUIStyle>(s_Class);
    style->Construct();
    return style;
}

GUIStyle* GUIStyle::New(GUIStyle* other)
{
    GUIStyle* style = NewOf<GUIStyle>(s_Class);
    style->Construct(other);
    return style;
}

void GUIStyle::Construct()
{
    static constinit Call<void(GUIStyle*)> call("CorvaEngine.GUIStyle::Init");
    call(this);
}

void GUIStyle::Construct(GUIStyle* other)
{
    // The engine copies the record. None of the wrappers cached in the other style are taken over
    // here, since they point into its record; State and Offset make new ones on demand.
    static constinit Call<void(GUIStyle*, GUIStyle*)> call("CorvaEngine.GUIStyle::InitCopy");
    call(this, other);
}

void GUIStyle::Finalize(System::Object* object)
{
    // Runs Cleanup without a condition, in contrast to a state, because a style owns its record,
    // including the parts its wrappers point into.
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self)
                             {
                                 static constinit Call<void(GUIStyle*)> call("CorvaEngine.GUIStyle::Cleanup");
                                 call(static_cast<GUIStyle*>(self));
                             });
}

void GUIStyle::InternalOnAfterDeserialize()
{
    // Uses the font query meant for the loading thread, where get_font's ordinary query is not the
    // one to call.
    static constinit Call<Font*(GUIStyle*)> font("CorvaEngine.GUIStyle::GetFontInternalDuringLoadingThread");
    m_FontInternal = font(this);
    // The position in this table is the index sent to the engine: 0 to 3 are the plain states and
    // 4 to 7 the "on" ones, so index 5 fills m_OnHover. Reordering it would attach wrappers to the
    // wrong records.
    GUIStyleState** const states[] = {&m_Normal,   &m_Hover,   &m_Active,   &m_Focused,
                                      &m_OnNormal, &m_OnHover, &m_OnActive, &m_OnFocused};
    // Replaces all eight wrappers, including any cached before, so that none keeps an address from
    // before loading. State, in contrast, fills in missing ones only.
    for (int32_t index = 0; index < 8; ++index)
    {
        // Being static, this is one binding for all eight rounds of the loop.
        static constinit StaticCall<void(GUIStyle*, int32_t, System::IntPtr*)> pointer(
            "CorvaEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr");
        System::IntPtr source{};
        pointer(this, index, &source);
        *states[index] = GUIStyleState::ProduceGUIStyleStateFromDeserialization(this, source);
    }
}

System::IntPtr GUIStyle::Ptr() const
{
    // Calls that take the record's address must not reach the engine without one.
    if (m_Ptr.value == nullptr)
        Nakri::RaiseNullReferenceException();
    return m_Ptr;
}

// The caller passes the field to fill together with its index, and the two must agree with the
// order used in InternalOnAfterDeserialize.
GUIStyleState* GUIStyle::State(GUIStyleState*& cache, int32_t index)
{
    if (cache == nullptr)
    {
        static constinit StaticCall<void(GUIStyle*, int32_t, System::IntPtr*)> pointer(
            "CorvaEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr");
        System::IntPtr source{};
        pointer(this, index, &source);
        // Passing this style along makes the state refer back to it, so the style and its record
        // stay reachable for as long as the state is in use.
        cache = GUIStyleState::GetGUIStyleState(this, source);
    }
    // Later calls give the same object, so a script that changes the state it got is changing this
    // style.
    return cache;
}

// Same pattern as State, for the rectangle offsets, with an index numbering of its own.
RectOffset* GUIStyle::Offset(RectOffset*& cache, int32_t index)
{
    if (cache == nullptr)
    {
        static constinit StaticCall<void(GUIStyle*, int32_t, System::IntPtr*)> pointer(
            "CorvaEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr");
        System::IntPtr source{};
        pointer(this, index, &source);
        // Allocated without RectOffset::New, because the offset has to wrap memory inside this
        // style's record.
        RectOffset* offset = NewOf<RectOffset>(*RectOffset::StaticClass());
        // Links the offset to its style in the same way as a state's source style.
        offset->Construct(this, source);
        cache = offset;
    }
    return cache;
}

void GUIStyle::AssignState(int32_t index, GUIStyleState* state)
{
    // A state or offset whose record is gone has nothing to copy.
    if (state == nullptr || state->m_Ptr.value == nullptr)
        Nakri::RaiseNullReferenceException();
    // Hands over the address of the other record, not the wrapper. The wrapper cached in this
    // style is not replaced here and still points into this style's record.
    static constinit Call<void(GUIStyle*, int32_t, System::IntPtr)> call("CorvaEngine.GUIStyle::AssignStyleState");
    call(this, index, state->m_Ptr);
}

void GUIStyle::AssignOffset(int32_t index, RectOffset* offset)
{
    // Both tests are needed: the wrapper can be null, or it can exist with no address behind it.
    if (offset == nullptr || offset->m_Ptr.value == nullptr)
        Nakri::RaiseNullReferenceException();
    static constinit Call<void(GUIStyle*, int32_t, System::IntPtr)> call("CorvaEngine.GUIStyle::AssignRectOffset");
    call(this, index, offset->m_Ptr);
}

Font* GUIStyle::get_font()
{
    // Asks the engine and does not read m_FontInternal, so the answer comes from the record
    // itself.
    static constinit Call<Font*(GUIStyle*)> call("CorvaEngine.GUIStyle::GetFontInternal");
    return call(this);
}

void GUIStyle::set_font(Font* value)
{
    static constinit Call<void(GUIStyle*, Font*)> call("CorvaEngine.GUIStyle::SetFontInternal");
    call(this, value);
    // The managed reference is updated along with the record, so the font stays reachable from the
    // style.
    m_FontInternal = value;
}

float GUIStyle::get_lineHeight()
{
    // A height of 12.5 therefore becomes 12, while 13.5 becomes 14.
    static constinit StaticCall<float(System::IntPtr)> call("CorvaEngine.GUIStyle::Internal_GetLineHeight");
    // The default rounding mode sends halves to the even neighbour.
    return std::nearbyint(call(Ptr()));
}

// Defines a getter and a setter whose engine names are built from the property name, so fontSize
// binds to get_fontSize and set_fontSize. The name must match the engine's spelling exactly. The
// casts convert between the script type and the type used in the call.
#define CORVA_GUISTYLE_PROPERTY(Type, NativeType, name)                                                                \
    Type GUIStyle::get_##name()                                                                                        \
    {                                                                                                                  \
        static constinit Call<NativeType(GUIStyle*)> call("CorvaEngine.GUIStyle::get_" #name);                         \
        return static_cast<Type>(call(this));                                                                          \
    }                                                                                                                  \
    void GUIStyle::set_##name(Type value)                                                                              \
    {                                                                                                                  \
        static constinit Call<void(GUIStyle*, NativeType)> call("CorvaEngine.GUIStyle::set_" #name);                   \
        call(this, static_cast<NativeType>(value));                                                                    \
    }

// Separate from the macro above because a bool is converted in both directions: Flag on the way in
// and IsTrue on the way out.
#define CORVA_GUISTYLE_FLAG(name)                                                                                      \
    bool GUIStyle::get_##name()                                                                                        \
    {                                                                                                                  \
        static constinit Call<ScriptingBool(GUIStyle*)> call("CorvaEngine.GUIStyle::get_" #name);                      \
        return call(this).IsTrue();                                                                                    \
    }                                                                                                                  \
    void GUIStyle::set_##name(bool value)                                                                              \
    {                                                                                                                  \
        static constinit Call<void(GUIStyle*, ScriptingBool)> call("CorvaEngine.GUIStyle::set_" #name);                \
        call(this, Flag(value));                                                                                       \
    }

// Each of these lines defines two members, so the class must declare both the getter and the
// setter with the same type.
CORVA_GUISTYLE_PROPERTY(System::String*, System::String*, name)
CORVA_GUISTYLE_PROPERTY(ImagePosition, ImagePosition, imagePosition)
CORVA_GUISTYLE_PROPERTY(TextAnchor, TextAnchor, alignment)
CORVA_GUISTYLE_PROPERTY(TextClipping, TextClipping, clipping)
CORVA_GUISTYLE_PROPERTY(float, float, fixedWidth)
CORVA_GUISTYLE_PROPERTY(float, float, fixedHeight)
CORVA_GUISTYLE_PROPERTY(int32_t, int32_t, fontSize)
CORVA_GUISTYLE_PROPERTY(FontStyle, FontStyle, fontStyle)
CORVA_GUISTYLE_FLAG(wordWrap)
CORVA_GUISTYLE_FLAG(stretchWidth)
CORVA_GUISTYLE_FLAG(stretchHeight)
CORVA_GUISTYLE_FLAG(richText)

#undef CORVA_GUISTYLE_PROPERTY
#undef CORVA_GUISTYLE_FLAG

Vector2 GUIStyle::get_contentOffset()
{
    // The vector comes back through a pointer and not as a return value, which is why the engine
    // name carries the INTERNAL_ prefix.
    static constinit Call<void(GUIStyle*, Vector2*)> call("CorvaEngine.GUIStyle::INTERNAL_get_contentOffset");
    Vector2 value;
    call(this, &value);
    return value;
}

void GUIStyle::set_contentOffset(Vector2 value)
{
    static constinit Call<void(GUIStyle*, Vector2*)> call("CorvaEngine.GUIStyle::INTERNAL_set_contentOffset");
    // The address of the by-value parameter is enough, as it lives until the call has returned.
    call(this, &value);
}

Vector2 GUIStyle::get_clipOffset()
{
    // The engine's name for this property contains Internal_, unlike contentOffset, so the name
    // cannot be derived from the C++ one.
    static constinit Call<void(GUIStyle*, Vector2*)> call("CorvaEngine.GUIStyle::INTERNAL_get_Internal_clipOffset");
    Vector2 value;
    call(this, &value);
    return value;
}

void GUIStyle::set_clipOffset(Vector2 value)
{
    static constinit Call<void(GUIStyle*, Vector2*)> call("CorvaEngine.GUIStyle::INTERNAL_set_Internal_clipOffset");
    call(this, &value);
}

void GUIStyle::Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // Passes the shared empty content, so the engine call below still receives an object.
    Draw(position, GUIContent::get_none(), isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::Draw(Rect position, System::String* text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // Filling the temporary and drawing it happen in one expression, so no other Temp call can
    // overwrite it in between.
    Draw(position, GUIContent::Temp(text), isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::Draw(Rect position, Texture* image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // An Image overload uses the image temporary and leaves the text one untouched.
    Draw(position, GUIContent::Temp(image), isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // Value-initialised, so all members start at zero before they are filled in.
    Internal_DrawArguments arguments{};
    // Raises when the style has no record, before the engine is called.
    arguments.target = Ptr();
    arguments.position = position;
    // The flags are integers in the struct, so each bool is turned into exactly 1 or 0.
    arguments.isHover = isHover ? 1 : 0;
    arguments.isActive = isActive ? 1 : 0;
    arguments.on = on ? 1 : 0;
    arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
    static constinit StaticCall<void(GUIContent*, Internal_DrawArguments*)> call("CorvaEngine.GUIStyle::Internal_Draw");
    call(content, &arguments);
}

void GUIStyle::Draw(Rect position, GUIContent* content, int32_t controlID, bool on)
{
    // A null content is logged and the draw is skipped, so one bad control does not stop the rest
    // of the pass with an exception.
    if (content == nullptr)
    {
        Debug::LogError(System::String::New("GUIStyle.Draw may not be called with GUIContent that is null."));
        return;
    }
    // This call takes a control id and the on flag, with no hover, active or focus flags as in the
    // overload above.
    static constinit StaticCall<void(System::IntPtr, Rect*, GUIContent*, int32_t, ScriptingBool)> call(
        "CorvaEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2");
    call(Ptr(), &position, content, controlID, Flag(on));
}

Color GUIStyle::CursorColor()
{
    // Two things can be absent, the current skin and its settings; either one leads to the opaque
    // white below.
    GUISettings* settings = GUISkin::get_current() != nullptr ? GUISkin::get_current()->get_settings() : nullptr;
    if (settings == nullptr)
        return Color(1.0f, 1.0f, 1.0f, 1.0f);
    float flash = settings->m_CursorFlashSpeed;
    // NaN is tested by name because it compares false with 0. The outcome equals
    // get_cursorFlashSpeed: anything that is not 0 or more is replaced by the platform's value.
    if (flash < 0.0f || std::isnan(flash))
        flash = GUISettings::Internal_GetCursorFlashSpeed();
    static constinit StaticCall<float()> offset("CorvaEngine.GUIStyle::Internal_GetCursorFlashOffset");
    // Time since the engine's flash offset, so moving that offset restarts the blink cycle.
    const float elapsed = Time::get_realtimeSinceStartup() - offset();
    // The cursor shows in the first half of each period. With a period of 1, elapsed 2.3 leaves
    // 0.3 and shows it, while 2.7 leaves 0.7 and hides it. A speed of 0 means a steady cursor, and
    // testing it first also avoids dividing by zero.
    if (flash == 0.0f || std::fmod(elapsed, flash) / flash < 0.5f)
        return settings->m_CursorColor;
    // The hidden half is a fully transparent colour, so callers can draw in both halves without a
    // special case.
    return Color(0.0f, 0.0f, 0.0f, 0.0f);
}

void GUIStyle::DrawCursor(Rect position, GUIContent* content, int32_t controlID, int32_t characterIndex)
{
    Event* event = Event::get_current();
    // A cursor leaves pixels in the Repaint event alone; in other events, or with no event, the
    // call quietly does nothing.
    if (event == nullptr || event->get_type() != EventType::Repaint)
        return;
    Color color = CursorColor();
    static constinit StaticCall<void(System::IntPtr, Rect*, GUIContent*, int32_t, Color*)> call(
        "CorvaEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor");
    // The engine call has no parameter for the control id, so the id is accepted and then
    // discarded.
    call(Ptr(), &position, content, characterIndex, &color);
    (void)controlID;
}

void GUIStyle::DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID, int32_t firstSelected,
                                     int32_t lastSelected, bool drawSelectionAsComposition)
{
    // The control counts as active while it holds the hot control.
    const bool isActive = controlID == GUIUtility::get_hotControl();
    // Focus needs both the keyboard control and the static switch; with the switch off, the
    // focused control is drawn as unfocused.
    const bool hasKeyboardFocus = controlID == GUIUtility::get_keyboardControl() && s_DrawKeyboardFocus;
    Event* event = Event::get_current();
    // The mouse position below is read from the event, so a call outside event handling raises
    // here.
    if (event == nullptr)
        Nakri::RaiseNullReferenceException();
    Internal_DrawWithTextSelectionArguments arguments{};
    arguments.target = Ptr();
    arguments.position = position;
    arguments.firstPos = firstSelected;
    arguments.lastPos = lastSelected;
    // Worked out again for each draw, so the cursor inside the selection blinks just as it does in
    // DrawCursor.
    arguments.cursorColor = CursorColor();
    GUISettings* settings = GUISkin::get_current() != nullptr ? GUISkin::get_current()->get_settings() : nullptr;
    // Without a skin or settings this falls back to the same colour that a new GUISettings starts
    // with.
    arguments.selectionColor = settings != nullptr ? settings->m_SelectionColor : Color(0.5f, 0.5f, 1.0f, 1.0f);
    // Hover is decided here from the event's mouse position, since the caller passes no hover
    // flag.
    arguments.isHover = position.Contains(event->get_mousePosition()) ? 1 : 0;
    arguments.isActive = isActive ? 1 : 0;
    // Text with a selection has no "on" look, so this is fixed at 0.
    arguments.on = 0;
    arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
    arguments.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
    static constinit StaticCall<void(GUIContent*, Internal_DrawWithTextSelectionArguments*)> call(
        "CorvaEngine.GUIStyle::Internal_DrawWithTextSelection");
    call(content, &arguments);
}

void GUIStyle::DrawPrefixLabel(Rect position, GUIContent* content, int32_t controlID, bool on)
{
    // Takes the same arguments as the control id overload of Draw but goes to a different engine
    // function.
    static constinit StaticCall<void(System::IntPtr, Rect*, GUIContent*, int32_t, ScriptingBool)> call(
        "CorvaEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel");
    call(Ptr(), &position, content, controlID, Flag(on));
}

void GUIStyle::SetMouseTooltip(System::String* tooltip, Rect screenRect)
{
    static constinit StaticCall<void(System::String*, Rect*)> call(
        "CorvaEngine.GUIStyle::INTERNAL_CALL_SetMouseTooltip");
    // No style address is passed, so this works even when a style has no record.
    call(tooltip, &screenRect);
}

Vector2 GUIStyle::CalcSize(GUIContent* content)
{
    static constinit StaticCall<void(System::IntPtr, GUIContent*, Vector2*)> call(
        "CorvaEngine.GUIStyle::Internal_CalcSize");
    // Filled in by the engine through the pointer.
    Vector2 size;
    call(Ptr(), content, &size);
    return size;
}

Vector2 GUIStyle::CalcSizeWithConstraints(GUIContent* content, Vector2 constraints)
{
    // Constraints and result are both vectors passed by address; the constraints come first, and
    // swapping the two would still compile.
    static constinit StaticCall<void(System::IntPtr, GUIContent*, Vector2*, Vector2*)> call(
        "CorvaEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints");
    Vector2 size;
    call(Ptr(), content, &constraints, &size);
    return size;
}

float GUIStyle::CalcHeight(GUIContent* content, float width)
{
    // Takes a width because wrapped text needs a different height at each width; see
    // get_isHeightDependantOnWidth.
    static constinit StaticCall<float(System::IntPtr, GUIContent*, float)> call(
        "CorvaEngine.GUIStyle::Internal_CalcHeight");
    return call(Ptr(), content, width);
}

void GUIStyle::CalcMinMaxWidth(GUIContent* content, float* minWidth, float* maxWidth)
{
    static constinit StaticCall<void(System::IntPtr, GUIContent*, float*, float*)> call(
        "CorvaEngine.GUIStyle::Internal_CalcMinMaxWidth");
    // The caller's two pointers go straight to the engine, which writes the results there, so both
    // must point at real storage.
    call(Ptr(), content, minWidth, maxWidth);
}

Vector2 GUIStyle::GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorStringIndex)
{
    // Turns a character index into a point inside the rectangle; GetCursorStringIndex goes the
    // other way.
    static constinit StaticCall<void(System::IntPtr, Rect*, GUIContent*, int32_t, Vector2*)> call(
        "CorvaEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition");
    Vector2 result;
    call(Ptr(), &position, content, cursorStringIndex, &result);
    return result;
}

int32_t GUIStyle::GetCursorStringIndex(Rect position, GUIContent* content, Vector2 cursorPixelPosition)
{
    static constinit StaticCall<int32_t(System::IntPtr, Rect*, GUIContent*, Vector2*)> call(
        "CorvaEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex");
    // The point is passed by address while the index comes back as an ordinary return value.
    return call(Ptr(), &position, content, &cursorPixelPosition);
}

int32_t GUIStyle::GetNumCharactersThatFitWithinWidth(System::String* text, float width)
{
    // Takes a bare string and not a content, so no image is considered.
    static constinit StaticCall<int32_t(System::IntPtr, System::String*, float)> call(
        "CorvaEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth");
    return call(Ptr(), text, width);
}

Vector2 GUIStyle::CalcScreenSize(Vector2 contentSize)
{
    const float fixedWidth = get_fixedWidth();
    const float fixedHeight = get_fixedHeight();
    RectOffset* padding = get_padding();
    // A fixed width of 0 means "not fixed". Content 50.2 wide with padding 4 and 4 gives 58.2,
    // rounded up to 59 so that the content still fits; a fixed width of 80 gives 80, whatever the
    // content needs.
    const float width = fixedWidth != 0.0f
                            ? fixedWidth
                            : std::ceil(contentSize.x + float(padding->get_left()) + float(padding->get_right()));
    // Decided separately from the width, so one direction can be fixed while the other follows the
    // content.
    const float height = fixedHeight != 0.0f
                             ? fixedHeight
                             : std::ceil(contentSize.y + float(padding->get_top()) + float(padding->get_bottom()));
    return Vector2(width, height);
}

bool GUIStyle::get_isHeightDependantOnWidth()
{
    // All three conditions are needed: a fixed height overrides the content, unwrapped text keeps
    // its lines at any width, and a style that shows just the image has no text to wrap.
    return get_fixedHeight() == 0.0f && get_wordWrap() && get_imagePosition() != ImagePosition::ImageOnly;
}

void GUIStyle::SetDefaultFont(Font* font)
{
    // Applies to the engine as a whole and not to one style. GUISkin calls it from MakeCurrent,
    // and from set_font when that skin is current.
    static constinit StaticCall<void(Font*)> call("CorvaEngine.GUIStyle::SetDefaultFont");
    call(font);
}

GUIStyle* GUIStyle::get_none()
{
    // Created on first request and shared from then on, so editing the result affects all other
    // users of it.
    if (s_NoneStyle == nullptr)
        s_NoneStyle = New();
    return s_NoneStyle;
}

GUIStyle* GUIStyle::op_Implicit(System::String* name)
{
    GUISkin* skin = GUISkin::get_current();
    // Converting a name needs a skin to search. Without one this logs an error and returns the
    // error style, so the result can be used like any other style.
    if (skin == nullptr)
    {
        Debug::LogError(System::String::New("Unable to use a named GUIStyle without a current skin. Most likely you "
                                            "need to move your GUIStyle initialization code to OnGUI"));
        return GUISkin::get_error();
    }
    // An unknown name ends in the same error style, after a warning from GetStyle.
    return skin->GetStyle(name);
}

System::String* GUIStyle::ToString()
{
    System::String* name = get_name();
    // A style called "button" prints as GUIStyle 'button'; a null name is replaced with empty text
    // before the conversion.
    const std::string text = "GUIStyle '" + (name != nullptr ? System::String::ToUtf8(name) : std::string()) + "'";
    return System::String::New(text.c_str());
}

void GUIContent::Register(Nakri::ImageBuilder& image)
{
    using Plain = void (GUIContent::*)();
    using Text = void (GUIContent::*)(System::String*);
    using Copy = void (GUIContent::*)(GUIContent*);
    // Construct is overloaded, so each constructor entry casts to one of the three signatures
    // above to pick the overload. The private statics are registered without their s_ prefix, as
    // tempText and none.
    image.Class<GUIContent>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("m_Text", &GUIContent::m_Text, Nakri::kFieldPrivate)
        .Field("m_Image", &GUIContent::m_Image, Nakri::kFieldPrivate)
        .Field("m_Tooltip", &GUIContent::m_Tooltip, Nakri::kFieldPrivate)
        .StaticField("tempText", &s_TempText, Nakri::kFieldPrivate)
        .StaticField("tempImage", &s_TempImage, Nakri::kFieldPrivate)
        .StaticField("tempTextImage", &s_TempTextImage, Nakri::kFieldPrivate)
        .StaticField("none", &s_NoneContent)
        .Constructor<static_cast<Plain>(&GUIContent::Construct)>()
        .Constructor<static_cast<Text>(&GUIContent::Construct)>()
        .Constructor<static_cast<Copy>(&GUIContent::Construct)>()
        .Method<&GUIContent::get_text>("get_text")
        .Method<&GUIContent::set_text>("set_text")
        .Method<&GUIContent::get_image>("get_image")
        .Method<&GUIContent::set_image>("set_image")
        .Method<&GUIContent::get_tooltip>("get_tooltip")
        .Method<&GUIContent::set_tooltip>("set_tooltip")
        .Method<&GUIContent::ClearTemporaries>("ClearTemporaries", Nakri::kMethodPrivate);
}

void GUIStyle::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldNotSerialized;
    using Nakri::kFieldPrivate;
    using Plain = void (GUIStyle::*)();
    using Copy = void (GUIStyle::*)(GUIStyle*);
    // The four enums and two argument structs belong to no class of their own here, so they are
    // registered together with the style that uses them.
    image.Class<ImagePosition>().TypeAttributes(Nakri::kTypePublic);
    image.Class<TextAnchor>().TypeAttributes(Nakri::kTypePublic);
    image.Class<TextClipping>().TypeAttributes(Nakri::kTypePublic);
    image.Class<FontStyle>().TypeAttributes(Nakri::kTypePublic);
    // The engine gets this struct by address, so its field order and types are part of the call
    // and must not change on this side alone.
    image.Class<Internal_DrawArguments>()
        .Field("target", &Internal_DrawArguments::target)
        .Field("position", &Internal_DrawArguments::position)
        .Field("isHover", &Internal_DrawArguments::isHover)
        .Field("isActive", &Internal_DrawArguments::isActive)
        .Field("on", &Internal_DrawArguments::on)
        .Field("hasKeyboardFocus", &Internal_DrawArguments::hasKeyboardFocus);
    // Shares its leading fields with the plain draw arguments, then adds the selection range, the
    // colours and the composition flag.
    image.Class<Internal_DrawWithTextSelectionArguments>()
        .Field("target", &Internal_DrawWithTextSelectionArguments::target)
        .Field("position", &Internal_DrawWithTextSelectionArguments::position)
        .Field("firstPos", &Internal_DrawWithTextSelectionArguments::firstPos)
        .Field("lastPos", &Internal_DrawWithTextSelectionArguments::lastPos)
        .Field("cursorColor", &Internal_DrawWithTextSelectionArguments::cursorColor)
        .Field("selectionColor", &Internal_DrawWithTextSelectionArguments::selectionColor)
        .Field("isHover", &Internal_DrawWithTextSelectionArguments::isHover)
        .Field("isActive", &Internal_DrawWithTextSelectionArguments::isActive)
        .Field("on", &Internal_DrawWithTextSelectionArguments::on)
        .Field("hasKeyboardFocus", &Internal_DrawWithTextSelectionArguments::hasKeyboardFocus)
        .Field("drawSelectionAsComposition", &Internal_DrawWithTextSelectionArguments::drawSelectionAsComposition);
    // An address has no meaning in another run, so m_Ptr and the fields that depend on it are left
    // out of serialized data; InternalOnAfterDeserialize rebuilds the states of a loaded style.
    image.Class<GUIStyleState>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("m_Ptr", &GUIStyleState::m_Ptr, kFieldPrivate | kFieldNotSerialized)
        .Field("m_SourceStyle", &GUIStyleState::m_SourceStyle, kFieldPrivate | kFieldNotSerialized)
        .Field("m_Background", &GUIStyleState::m_Background, kFieldPrivate | kFieldNotSerialized)
        .Constructor<&GUIStyleState::Construct>()
        .Method<&GUIStyleState::get_background>("get_background")
        .Method<&GUIStyleState::set_textColor>("set_textColor");
    // All instance fields registered here are marked as not serialized, because the style's real
    // data is in the engine record and these are an address and cached wrappers.
    // InternalOnAfterDeserialize is registered so that the runtime can reach it by name, although
    // it is private to scripts.
    image.Class<GUIStyle>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable | Nakri::kTypeSealed)
        .Field("m_Ptr", &GUIStyle::m_Ptr, kFieldPrivate | kFieldNotSerialized)
        .Field("m_Normal", &GUIStyle::m_Normal, kFieldPrivate | kFieldNotSerialized)
        .Field("m_Hover", &GUIStyle::m_Hover, kFieldPrivate | kFieldNotSerialized)
        .Field("m_Active", &GUIStyle::m_Active, kFieldPrivate | kFieldNotSerialized)
        .Field("m_Focused", &GUIStyle::m_Focused, kFieldPrivate | kFieldNotSerialized)
        .Field("m_OnNormal", &GUIStyle::m_OnNormal, kFieldPrivate | kFieldNotSerialized)
        .Field("m_OnHover", &GUIStyle::m_OnHover, kFieldPrivate | kFieldNotSerialized)
        .Field("m_OnActive", &GUIStyle::m_OnActive, kFieldPrivate | kFieldNotSerialized)
        .Field("m_OnFocused", &GUIStyle::m_OnFocused, kFieldPrivate | kFieldNotSerialized)
        .Field("m_Border", &GUIStyle::m_Border, kFieldPrivate | kFieldNotSerialized)
        .Field("m_Padding", &GUIStyle::m_Padding, kFieldPrivate | kFieldNotSerialized)
        .Field("m_Margin", &GUIStyle::m_Margin, kFieldPrivate | kFieldNotSerialized)
        .Field("m_Overflow", &GUIStyle::m_Overflow, kFieldPrivate | kFieldNotSerialized)
        .Field("m_FontInternal", &GUIStyle::m_FontInternal, kFieldPrivate | kFieldNotSerialized)
        .StaticField("drawKeyboardFocus", &GUIStyle::s_DrawKeyboardFocus)
        .StaticField("none", &s_NoneStyle, kFieldPrivate)
        .Constructor<static_cast<Plain>(&GUIStyle::Construct)>()
        .Constructor<static_cast<Copy>(&GUIStyle::Construct)>()
        .Method<&GUIStyle::InternalOnAfterDeserialize>("InternalOnAfterDeserialize", Nakri::kMethodPrivate)
        .Method<&GUIStyle::get_name>("get_name")
        .Method<&GUIStyle::set_name>("set_name")
        .Method<&GUIStyle::get_none>("get_none")
        .Method<&GUIStyle::ToString>("ToString", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
