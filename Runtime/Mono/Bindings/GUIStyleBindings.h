/*
 * Declares the native calls behind GUI styles and the structs that two of the drawing calls read
 * their arguments from. Calls for lifetime and properties take the managed object, while most
 * drawing and measuring calls take the address of the native style, either as an IntPtr or inside
 * such a struct. Init or InitCopy creates a record, the property calls work on it, and Cleanup
 * ends it. Vector results are written through a pointer that the caller supplies, never returned.
 */
#pragma once

// The internal calls of CorvaEngine.GUIStyleState and CorvaEngine.GUIStyle
// (their registered names are in the internal-calls list). Both managed
// classes hold the address of their native record in their first field.

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Box.h"

#include <cstdint>

namespace System
{
// Only pointers to these two classes appear below, so forward declarations are enough.
class Object;
class String;
} // namespace System

// The managed draw arguments, passed by address.
struct GUIStyleDrawArguments
{
    // Address of the native style record and not of the managed object. The struct is read in
    // place through the pointer the script passes, so the order and size of the members must match
    // the managed struct exactly.
    System::IntPtr style;
    CorvaEngine::Rect position;
    // These four flags are 32-bit integers, with 0 for false and anything else for true. A
    // one-byte bool would shift the members after it away from where the managed side writes them.
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};

struct GUIStyleTextSelectionArguments
{
    // The struct opens like GUIStyleDrawArguments, with style and position, but then differs: the
    // text range and the colours stand before the flags.
    System::IntPtr style;
    CorvaEngine::Rect position;
    // Both positions go to the style as given; the binding neither orders nor clamps them.
    int32_t firstPosition;
    int32_t lastPosition;
    CorvaEngine::Color cursorColor;
    CorvaEngine::Color selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    // Read by the text selection call only; the plain draw arguments have no counterpart.
    int32_t drawSelectionAsComposition;
};

// Raises a null reference exception for a null receiver, since there is no field to store the
// record's address in.
void GUIStyleState_Init(System::Object* self);
// Accepts a null receiver and may be called repeatedly; after the first call the field is null.
void GUIStyleState_Cleanup(System::Object* self);
// Looks the wrapper up through the threaded call, for use during deserialization; the next one
// takes the ordinary lookup. Both answer null when no background is set.
System::Object* GUIStyleState_GetBackgroundInternalFromDeserialization(System::Object* self);
System::Object* GUIStyleState_GetBackgroundInternal(System::Object* self);
void GUIStyleState_INTERNAL_set_textColor(System::Object* self, const CorvaEngine::Color* color);

void GUIStyle_Init(System::Object* self);
// self receives the new record and other must already have one. Both are checked before anything
// is allocated.
void GUIStyle_InitCopy(System::Object* self, System::Object* other);
void GUIStyle_Cleanup(System::Object* self);
System::String* GUIStyle_get_name(System::Object* self);
void GUIStyle_set_name(System::Object* self, System::String* name);
// The index runs from 0 to 7: normal, hover, active, focused, then the four "on" states in the
// same order. Anything else raises an index exception. For example, 5 gives onHover.
void GUIStyle_INTERNAL_CALL_GetStyleStatePtr(System::Object* self, int32_t index, System::IntPtr* result);
// Copies the background and the text colour from the state at source into the style's own state.
void GUIStyle_AssignStyleState(System::Object* self, int32_t index, System::IntPtr source);
// The index runs from 0 to 3: border, margin, padding, overflow. The address written to result
// belongs to the style and must not be used after GUIStyle_Cleanup.
void GUIStyle_INTERNAL_CALL_GetRectOffsetPtr(System::Object* self, int32_t index, System::IntPtr* result);
void GUIStyle_AssignRectOffset(System::Object* self, int32_t index, System::IntPtr source);

int32_t GUIStyle_get_imagePosition(System::Object* self);
void GUIStyle_set_imagePosition(System::Object* self, int32_t value);
int32_t GUIStyle_get_alignment(System::Object* self);
void GUIStyle_set_alignment(System::Object* self, int32_t value);
ScriptingBool GUIStyle_get_wordWrap(System::Object* self);
void GUIStyle_set_wordWrap(System::Object* self, ScriptingBool value);
int32_t GUIStyle_get_clipping(System::Object* self);
void GUIStyle_set_clipping(System::Object* self, int32_t value);
// result must point to a vector of the caller, which is overwritten with a copy of the offset.
void GUIStyle_INTERNAL_get_contentOffset(System::Object* self, CorvaEngine::Vector2* result);
void GUIStyle_INTERNAL_set_contentOffset(System::Object* self, const CorvaEngine::Vector2* value);
void GUIStyle_INTERNAL_get_Internal_clipOffset(System::Object* self, CorvaEngine::Vector2* result);
void GUIStyle_INTERNAL_set_Internal_clipOffset(System::Object* self, const CorvaEngine::Vector2* value);
float GUIStyle_get_fixedWidth(System::Object* self);
void GUIStyle_set_fixedWidth(System::Object* self, float value);
float GUIStyle_get_fixedHeight(System::Object* self);
void GUIStyle_set_fixedHeight(System::Object* self, float value);
ScriptingBool GUIStyle_get_stretchWidth(System::Object* self);
void GUIStyle_set_stretchWidth(System::Object* self, ScriptingBool value);
ScriptingBool GUIStyle_get_stretchHeight(System::Object* self);
void GUIStyle_set_stretchHeight(System::Object* self, ScriptingBool value);
int32_t GUIStyle_get_fontSize(System::Object* self);
void GUIStyle_set_fontSize(System::Object* self, int32_t value);
int32_t GUIStyle_get_fontStyle(System::Object* self);
void GUIStyle_set_fontStyle(System::Object* self, int32_t value);
ScriptingBool GUIStyle_get_richText(System::Object* self);
void GUIStyle_set_richText(System::Object* self, ScriptingBool value);

float GUIStyle_Internal_GetLineHeight(System::IntPtr style);
// Stores the font's instance ID in the style, so the two getters below find the font again by
// lookup.
void GUIStyle_SetFontInternal(System::Object* self, System::Object* font);
System::Object* GUIStyle_GetFontInternalDuringLoadingThread(System::Object* self);
System::Object* GUIStyle_GetFontInternal(System::Object* self);
void GUIStyle_Internal_Draw(System::Object* content, const GUIStyleDrawArguments* arguments);
// Takes its arguments one by one, with a control ID, where GUIStyle_Internal_Draw takes a struct
// with explicit state flags.
void GUIStyle_INTERNAL_CALL_Internal_Draw2(System::IntPtr style, const CorvaEngine::Rect* position,
                                           System::Object* content, int32_t controlID, ScriptingBool on);
void GUIStyle_INTERNAL_CALL_SetMouseTooltip(System::String* tooltip, const CorvaEngine::Rect* screenRect);
void GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel(System::IntPtr style, const CorvaEngine::Rect* position,
                                                     System::Object* content, int32_t controlID, ScriptingBool on);
float GUIStyle_Internal_GetCursorFlashOffset();
void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(System::IntPtr style, const CorvaEngine::Rect* position,
                                                System::Object* content, int32_t cursorPosition,
                                                const CorvaEngine::Color* cursorColor);
void GUIStyle_Internal_DrawWithTextSelection(System::Object* content, const GUIStyleTextSelectionArguments* arguments);
void GUIStyle_SetDefaultFont(System::Object* font);
// Maps a string index to a point inside position; the call after it maps a point to an index.
void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(System::IntPtr style, const CorvaEngine::Rect* position,
                                                            System::Object* content, int32_t cursorStringIndex,
                                                            CorvaEngine::Vector2* result);
int32_t GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(System::IntPtr style, const CorvaEngine::Rect* position,
                                                             System::Object* content,
                                                             const CorvaEngine::Vector2* cursorPixelPosition);
// Works on the plain text, converted to UTF-16 for the call, and needs neither a content nor the
// current GUI state.
int32_t GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(System::IntPtr style, System::String* text, float width);
void GUIStyle_Internal_CalcSize(System::IntPtr style, System::Object* content, CorvaEngine::Vector2* result);
// Like GUIStyle_Internal_CalcSize, which measures with zero constraints, but with the x and y
// limits supplied by the caller.
void GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints(System::IntPtr style, System::Object* content,
                                                             const CorvaEngine::Vector2* constraints,
                                                             CorvaEngine::Vector2* result);
float GUIStyle_Internal_CalcHeight(System::IntPtr style, System::Object* content, float width);
// Has two results, so both come back through the pointers.
void GUIStyle_Internal_CalcMinMaxWidth(System::IntPtr style, System::Object* content, float* minWidth, float* maxWidth);
