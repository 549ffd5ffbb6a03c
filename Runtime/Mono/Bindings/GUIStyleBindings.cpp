/*
 * Carries script calls on GUI styles and style states to their native records, converting
 * rectangles, colours, vectors, booleans and strings on the way. Property calls start from the
 * managed object and reach its record through Style or State. Most drawing and measuring calls
 * receive the record's address directly and go through StyleAt; those with a content first turn it
 * into a temporary native one, then work against the current GUI state. Init or InitCopy has to
 * run before a property is used, and Cleanup deletes the record and clears the field.
 */
#include "Runtime/Mono/Bindings/GUIStyleBindings.h"

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/Bindings/IMGUIBindings.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/SerializationCommands.h"

#include "Platform/ManagedRuntime/ManagedException.h"

#include <new>
#include <utility>

namespace
{
// The pointer is dereferenced at once, so the accessors below depend on GetNativeRecordOrThrow not
// coming back with null; they make no test of their own.
GUIStyle& Style(System::Object* self)
{
    return *GetNativeRecordOrThrow<GUIStyle>(self);
}

GUIStyleState& State(System::Object* self)
{
    return *GetNativeRecordOrThrow<GUIStyleState>(self);
}

// The caller must pass the address of a GUIStyle that is still alive, since the pointer is used as
// it comes.
const GUIStyle& StyleAt(System::IntPtr style)
{
    return *static_cast<const GUIStyle*>(style.value);
}

Rectf ToRectf(const CorvaEngine::Rect& rect)
{
    return Rectf(rect.x, rect.y, rect.width, rect.height);
}

ColorRGBAf ToColor(const CorvaEngine::Color& color)
{
    return ColorRGBAf(color.r, color.g, color.b, color.a);
}

// The states and offsets in their managed index order.
GUIStyleState GUIStyle::*const kStates[] = {&GUIStyle::normal,   &GUIStyle::hover,    &GUIStyle::active,
                                            &GUIStyle::focused,  &GUIStyle::onNormal, &GUIStyle::onHover,
                                            &GUIStyle::onActive, &GUIStyle::onFocused};
// The position in this table is the index scripts use: 0 border, 1 margin, 2 padding, 3 overflow.
// Reordering the entries would give scripts a different offset without any error.
RectOffset GUIStyle::*const kOffsets[] = {&GUIStyle::border, &GUIStyle::margin, &GUIStyle::padding,
                                          &GUIStyle::overflow};

// An index from the managed side selects a record inside the style: one
// outside the style's records must not reach memory beyond it.
GUIStyleState& StateAt(GUIStyle& style, int32_t index)
{
    // With eight states, 0 to 7 pass: 4 selects onNormal, while -1 and 8 raise. The size is cast
    // to int32_t so that the comparison stays signed. The raise must not return, or the table
    // would be read out of range.
    if (index < 0 || index >= int32_t(std::size(kStates)))
        Nakri::RaiseIndexOutOfRangeException();
    return style.*kStates[index];
}

RectOffset& OffsetAt(GUIStyle& style, int32_t index)
{
    // Four offsets, so 0 to 3 pass; 2 selects padding and 4 raises.
    if (index < 0 || index >= int32_t(std::size(kOffsets)))
        Nakri::RaiseIndexOutOfRangeException();
    return style.*kOffsets[index];
}

// Instance ID 0 means no object and is answered with null, without a lookup.
System::Object* WrapperOrNull(int32_t instanceID)
{
    return instanceID != 0 ? ScriptingWrapperForInstanceID(instanceID) : nullptr;
}

// The same rule for 0, but with the threaded lookup. The getters for deserialization and for the
// loading thread use this one; the ordinary getters use WrapperOrNull.
System::Object* ThreadedWrapperOrNull(int32_t instanceID)
{
    return instanceID != 0 ? ScriptingWrapperForInstanceIDThreaded(instanceID) : nullptr;
}

// A font without a native object gives 0, the value WrapperOrNull and ThreadedWrapperOrNull turn
// back into null.
int32_t FontInstanceID(System::Object* font)
{
    Object* native = GetCachedNativePointer(font);
    return native != nullptr ? native->GetInstanceID() : 0;
}

// Reaches the field itself, so Init and Cleanup can work on it while it is still null, where Style
// and State would not do. The receiver must have been tested before.
template <class T> T*& FirstField(System::Object* self)
{
    return *reinterpret_cast<T**>(reinterpret_cast<std::byte*>(self) + System::Object::kHeaderSize);
}

// The text converted to UTF-8 and from there to UTF-16, owned.
void AssignConvertedText(UTF16String& to, System::String* text)
{
    const core::string utf8 = ScriptingStringToCoreString(text);
    // The old text is destroyed and the new one built in the same storage, so the target must
    // already be a constructed UTF16String. The conversion to UTF-8 stands before this line, so if
    // it raises, the target still holds its old text.
    to.~UTF16String();
    new (&to) UTF16String(utf8.c_str(), kMemUTF16String);
}
} // namespace

void GUIStyleState_Init(System::Object* self)
{
    // The record's address goes into the receiver: there must be one.
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // The managed object owns this record until GUIStyleState_Cleanup deletes it.
    FirstField<GUIStyleState>(self) = new GUIStyleState();
}

void GUIStyleState_Cleanup(System::Object* self)
{
    if (self == nullptr)
        return;
    // Cleared: a second clean-up must not free the record again.
    delete std::exchange(FirstField<GUIStyleState>(self), nullptr);
}

System::Object* GUIStyleState_GetBackgroundInternalFromDeserialization(System::Object* self)
{
    // The background is held as an instance ID, so the wrapper is looked up anew on each call.
    return ThreadedWrapperOrNull(State(self).background.GetInstanceID());
}

System::Object* GUIStyleState_GetBackgroundInternal(System::Object* self)
{
    return WrapperOrNull(State(self).background.GetInstanceID());
}

void GUIStyleState_INTERNAL_set_textColor(System::Object* self, const CorvaEngine::Color* color)
{
    State(self).textColor = ToColor(*color);
}

void GUIStyle_Init(System::Object* self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    FirstField<GUIStyle>(self) = new GUIStyle();
}

void GUIStyle_InitCopy(System::Object* self, System::Object* other)
{
    // Tested before the allocation, so a refused copy leaves nothing behind.
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    const GUIStyle& source = Style(other);
    // The copy belongs to self, and other keeps its own record; each needs its own
    // GUIStyle_Cleanup.
    FirstField<GUIStyle>(self) = new GUIStyle(source);
}

void GUIStyle_Cleanup(System::Object* self)
{
    if (self == nullptr)
        return;
    // std::exchange nulls the field and returns the old pointer. Deleting null does nothing, so a
    // style that was never initialised, or was cleaned up before, passes through here without
    // harm.
    delete std::exchange(FirstField<GUIStyle>(self), nullptr);
}

System::String* GUIStyle_get_name(System::Object* self)
{
    const core::string& name = Style(self).name;
    // The length is taken from the string and not from a terminator.
    return CreateScriptingStringWithLength(name.c_str(), name.size());
}

void GUIStyle_set_name(System::Object* self, System::String* name)
{
    // The receiver is resolved before the text is converted, so a style without a record is
    // refused first.
    GUIStyle& style = Style(self);
    style.name = ScriptingStringToCoreString(name);
}

void GUIStyle_INTERNAL_CALL_GetStyleStatePtr(System::Object* self, int32_t index, System::IntPtr* result)
{
    // The address lies inside the style's own record. It stays good only as long as the style does
    // and must not be deleted by itself.
    result->value = &StateAt(Style(self), index);
}

void GUIStyle_AssignStyleState(System::Object* self, int32_t index, System::IntPtr source)
{
    GUIStyleState& state = StateAt(Style(self), index);
    // source must be the address of a GUIStyleState, such as one from GetStyleStatePtr.
    const GUIStyleState& from = *static_cast<const GUIStyleState*>(source.value);
    // The values are copied into the existing state and the state is not replaced, so addresses
    // handed out earlier stay good and show the new values.
    state.background = from.background;
    state.textColor = from.textColor;
}

void GUIStyle_INTERNAL_CALL_GetRectOffsetPtr(System::Object* self, int32_t index, System::IntPtr* result)
{
    // As with the states, this points into the style's record and ends with it.
    result->value = &OffsetAt(Style(self), index);
}

void GUIStyle_AssignRectOffset(System::Object* self, int32_t index, System::IntPtr source)
{
    RectOffset& offset = OffsetAt(Style(self), index);
    // The whole offset is copied by value, so the style keeps no link to the source.
    offset = *static_cast<const RectOffset*>(source.value);
}

int32_t GUIStyle_get_imagePosition(System::Object* self)
{
    return Style(self).imagePosition;
}

void GUIStyle_set_imagePosition(System::Object* self, int32_t value)
{
    // The number is stored as it comes, with no range test; the alignment, clipping and font style
    // setters do the same.
    Style(self).imagePosition = value;
}

int32_t GUIStyle_get_alignment(System::Object* self)
{
    return Style(self).alignment;
}

void GUIStyle_set_alignment(System::Object* self, int32_t value)
{
    Style(self).alignment = value;
}

ScriptingBool GUIStyle_get_wordWrap(System::Object* self)
{
    return Style(self).wordWrap;
}

void GUIStyle_set_wordWrap(System::Object* self, ScriptingBool value)
{
    Style(self).wordWrap = value.IsTrue();
}

int32_t GUIStyle_get_clipping(System::Object* self)
{
    return Style(self).clipping;
}

void GUIStyle_set_clipping(System::Object* self, int32_t value)
{
    Style(self).clipping = value;
}

void GUIStyle_INTERNAL_get_contentOffset(System::Object* self, CorvaEngine::Vector2* result)
{
    // The script receives a copy. Changing that vector has no effect on the style until it is
    // passed back through the setter.
    const Vector2f offset = Style(self).contentOffset;
    *result = CorvaEngine::Vector2(offset.x, offset.y);
}

void GUIStyle_INTERNAL_set_contentOffset(System::Object* self, const CorvaEngine::Vector2* value)
{
    Style(self).contentOffset = Vector2f(value->x, value->y);
}

void GUIStyle_INTERNAL_get_Internal_clipOffset(System::Object* self, CorvaEngine::Vector2* result)
{
    const Vector2f offset = Style(self).clipOffset;
    *result = CorvaEngine::Vector2(offset.x, offset.y);
}

void GUIStyle_INTERNAL_set_Internal_clipOffset(System::Object* self, const CorvaEngine::Vector2* value)
{
    Style(self).clipOffset = Vector2f(value->x, value->y);
}

float GUIStyle_get_fixedWidth(System::Object* self)
{
    return Style(self).fixedWidth;
}

void GUIStyle_set_fixedWidth(System::Object* self, float value)
{
    Style(self).fixedWidth = value;
}

float GUIStyle_get_fixedHeight(System::Object* self)
{
    return Style(self).fixedHeight;
}

void GUIStyle_set_fixedHeight(System::Object* self, float value)
{
    Style(self).fixedHeight = value;
}

ScriptingBool GUIStyle_get_stretchWidth(System::Object* self)
{
    return Style(self).stretchWidth;
}

void GUIStyle_set_stretchWidth(System::Object* self, ScriptingBool value)
{
    Style(self).stretchWidth = value.IsTrue();
}

ScriptingBool GUIStyle_get_stretchHeight(System::Object* self)
{
    return Style(self).stretchHeight;
}

void GUIStyle_set_stretchHeight(System::Object* self, ScriptingBool value)
{
    Style(self).stretchHeight = value.IsTrue();
}

int32_t GUIStyle_get_fontSize(System::Object* self)
{
    return Style(self).fontSize;
}

void GUIStyle_set_fontSize(System::Object* self, int32_t value)
{
    Style(self).fontSize = value;
}

int32_t GUIStyle_get_fontStyle(System::Object* self)
{
    return Style(self).fontStyle;
}

void GUIStyle_set_fontStyle(System::Object* self, int32_t value)
{
    Style(self).fontStyle = value;
}

ScriptingBool GUIStyle_get_richText(System::Object* self)
{
    return Style(self).richText;
}

void GUIStyle_set_richText(System::Object* self, ScriptingBool value)
{
    Style(self).richText = value.IsTrue();
}

float GUIStyle_Internal_GetLineHeight(System::IntPtr style)
{
    return StyleAt(style).GetLineHeight();
}

void GUIStyle_SetFontInternal(System::Object* self, System::Object* font)
{
    // Only the instance ID is kept, not a pointer to the font. A font without a native object
    // stores 0, and the getters then answer null.
    Style(self).font.SetInstanceID(FontInstanceID(font));
}

System::Object* GUIStyle_GetFontInternalDuringLoadingThread(System::Object* self)
{
    // Differs from GUIStyle_GetFontInternal only in using the threaded lookup.
    return ThreadedWrapperOrNull(Style(self).font.GetInstanceID());
}

System::Object* GUIStyle_GetFontInternal(System::Object* self)
{
    return WrapperOrNull(Style(self).font.GetInstanceID());
}

void GUIStyle_Internal_Draw(System::Object* content, const GUIStyleDrawArguments* arguments)
{
    // The native content is borrowed from the conversion and not owned here, so it serves this one
    // call and must not be kept.
    const GUIContent& native = GUIContentToTemporaryNative(content);
    // The flags arrive as integers, and comparing with 0 makes every other value true: 1 and 2
    // both count as set.
    StyleAt(arguments->style)
        .Draw(GetCurrentGUIState(), ToRectf(arguments->position), native, arguments->isHover != 0,
              arguments->isActive != 0, arguments->on != 0, arguments->hasKeyboardFocus != 0);
}

void GUIStyle_INTERNAL_CALL_Internal_Draw2(System::IntPtr style, const CorvaEngine::Rect* position,
                                           System::Object* content, int32_t controlID, ScriptingBool on)
{
    const GUIContent& native = GUIContentToTemporaryNative(content);
    // The control ID goes along in place of the hover, active and focus flags that
    // GUIStyle_Internal_Draw takes; only the on flag is still given by the script.
    DrawControl(GetCurrentGUIState(), StyleAt(style), ToRectf(*position), native, controlID, on.IsTrue());
}

void GUIStyle_INTERNAL_CALL_SetMouseTooltip(System::String* tooltip, const CorvaEngine::Rect*)
{
    // The text is written into the current GUI state, so it outlasts this call.
    AssignConvertedText(GetCurrentGUIState().mouseTooltip, tooltip);
}

void GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel(System::IntPtr style, const CorvaEngine::Rect* position,
                                                     System::Object* content, int32_t controlID, ScriptingBool on)
{
    // Takes the second temporary content, where the other natives take the first, so converting a
    // label does not go through the temporary that a control's own content uses.
    const GUIContent& native = GUIContentToSecondTemporaryNative(content);
    DrawControl(GetCurrentGUIState(), StyleAt(style), ToRectf(*position), native, controlID, on.IsTrue());
}

float GUIStyle_Internal_GetCursorFlashOffset()
{
    return GetCurrentGUIState().cursorFlashOffset;
}

void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(System::IntPtr style, const CorvaEngine::Rect* position,
                                                System::Object* content, int32_t cursorPosition,
                                                const CorvaEngine::Color* cursorColor)
{
    const GUIContent& native = GUIContentToTemporaryNative(content);
    StyleAt(style).DrawCursor(GetCurrentGUIState(), ToRectf(*position), native, cursorPosition, ToColor(*cursorColor));
}

void GUIStyle_Internal_DrawWithTextSelection(System::Object* content, const GUIStyleTextSelectionArguments* arguments)
{
    const GUIContent& native = GUIContentToTemporaryNative(content);
    // Positions and colours are passed on in pairs of one type, so a swapped pair would still
    // compile. The order is first then last position, and cursor then selection colour.
    StyleAt(arguments->style)
        .DrawWithTextSelection(GetCurrentGUIState(), ToRectf(arguments->position), native, arguments->firstPosition,
                               arguments->lastPosition, ToColor(arguments->cursorColor),
                               ToColor(arguments->selectionColor), arguments->isHover != 0, arguments->isActive != 0,
                               arguments->on != 0, arguments->hasKeyboardFocus != 0,
                               arguments->drawSelectionAsComposition != 0);
}

void GUIStyle_SetDefaultFont(System::Object* font)
{
    // Only the instance ID is passed on; a font without a native object gives 0.
    SetDefaultGUIFont(FontInstanceID(font));
}

void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(System::IntPtr style, const CorvaEngine::Rect* position,
                                                            System::Object* content, int32_t cursorStringIndex,
                                                            CorvaEngine::Vector2* result)
{
    const GUIContent& native = GUIContentToTemporaryNative(content);
    // The point comes back as a native vector and is converted before it is written for the
    // script.
    const Vector2f point =
        StyleAt(style).GetCursorPixelPosition(GetCurrentGUIState(), ToRectf(*position), native, cursorStringIndex);
    *result = CorvaEngine::Vector2(point.x, point.y);
}

int32_t GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(System::IntPtr style, const CorvaEngine::Rect* position,
                                                             System::Object* content,
                                                             const CorvaEngine::Vector2* cursorPixelPosition)
{
    // Runs the opposite way to GetCursorPixelPosition: a point goes in and a string index comes
    // out.
    const GUIContent& native = GUIContentToTemporaryNative(content);
    return StyleAt(style).GetCursorStringIndex(GetCurrentGUIState(), ToRectf(*position), native,
                                               Vector2f(cursorPixelPosition->x, cursorPixelPosition->y));
}

int32_t GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(System::IntPtr style, System::String* text, float width)
{
    // Constructed empty first, because AssignConvertedText destroys what the target holds before
    // it builds the new text there.
    UTF16String converted;
    AssignConvertedText(converted, text);
    return StyleAt(style).CharactersThatFit(converted, width);
}

void GUIStyle_Internal_CalcSize(System::IntPtr style, System::Object* content, CorvaEngine::Vector2* result)
{
    const GUIContent& native = GUIContentToTemporaryNative(content);
    // Passes zero for both constraints; the variant below makes the same call with the script's
    // values.
    const Vector2f size = StyleAt(style).CalcSize(GetCurrentGUIState(), native, Vector2f(0.0f, 0.0f));
    *result = CorvaEngine::Vector2(size.x, size.y);
}

void GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints(System::IntPtr style, System::Object* content,
                                                             const CorvaEngine::Vector2* constraints,
                                                             CorvaEngine::Vector2* result)
{
    const GUIContent& native = GUIContentToTemporaryNative(content);
    const Vector2f size =
        StyleAt(style).CalcSize(GetCurrentGUIState(), native, Vector2f(constraints->x, constraints->y));
    *result = CorvaEngine::Vector2(size.x, size.y);
}

float GUIStyle_Internal_CalcHeight(System::IntPtr style, System::Object* content, float width)
{
    const GUIContent& native = GUIContentToTemporaryNative(content);
    return StyleAt(style).CalcHeight(GetCurrentGUIState(), native, width);
}

void GUIStyle_Internal_CalcMinMaxWidth(System::IntPtr style, System::Object* content, float* minWidth, float* maxWidth)
{
    const GUIContent& native = GUIContentToTemporaryNative(content);
    // Both results are written through these references straight into the caller's variables, so
    // neither pointer may be null.
    StyleAt(style).CalcMinMaxWidth(GetCurrentGUIState(), native, *minWidth, *maxWidth);
}
