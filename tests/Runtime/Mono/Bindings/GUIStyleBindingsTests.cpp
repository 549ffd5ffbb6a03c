/*
 * Calls the native bindings behind the managed GUI style directly and checks the native record
 * that the managed object's m_Ptr points at. The fixture makes a managed object, gives it a record
 * and keeps it in a list, from which its destructor frees the records. Tests then go both ways:
 * they write through a binding and read the record, or fill the record and read through a binding.
 * Exceptions are caught by RaisedBy, whose result holds the class and message, with a null class
 * when nothing was raised. Tooltip, hot control and mouse state live in the current GUI state,
 * which is shared by the tests and reset after each one.
 */
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/Bindings/GUIStyleBindings.h"
#include "Runtime/Mono/Bindings/IMGUIBindings.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/Runtime/Mono/Bindings/GUITestClasses.h"

#include "Platform/ManagedRuntime/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
using BindingTests::Raised;
using BindingTests::RaisedBy;
using GUIBindingTests::GUIContent;
using ManagedStyle = GUIBindingTests::GUIStyle;

// Owns the native records of the styles in its list. A style that a test allocates by hand has to
// be added there too, or cleaned up by the test.
class GUIStyleBindingsTest : public BindingTests::BindingSceneTest
{
protected:
    ~GUIStyleBindingsTest() override
    {
        // Cleanup accepts a style that was already cleaned, so a test may free one of these early
        // and leave it in the list.
        for (ManagedStyle* style : made)
            GUIStyle_Cleanup(style);
        ResetGUIStates();
    }

    // New on the class only allocates the managed object and leaves m_Ptr null; GUIStyle_Init is
    // what attaches the record.
    ManagedStyle* NewStyle()
    {
        auto* style = static_cast<ManagedStyle*>(ManagedStyle::StaticClass()->New());
        GUIStyle_Init(style);
        made.push_back(style);
        return style;
    }
    // Needs a style that has been through GUIStyle_Init or GUIStyle_InitCopy and not yet through
    // GUIStyle_Cleanup, since m_Ptr is null otherwise and is dereferenced here unchecked.
    static GUIStyle& Native(ManagedStyle* style) { return *static_cast<GUIStyle*>(style->m_Ptr.value); }

    std::vector<ManagedStyle*> made;
};

TEST_F(GUIStyleBindingsTest, NewStyleDefaults)
{
    ManagedStyle* style = NewStyle();
    EXPECT_TRUE(GUIStyle_get_richText(style).IsTrue());
    EXPECT_TRUE(GUIStyle_get_stretchWidth(style).IsTrue());
    EXPECT_FALSE(GUIStyle_get_stretchHeight(style).IsTrue());
    EXPECT_FALSE(GUIStyle_get_wordWrap(style).IsTrue());
    EXPECT_EQ(System::String::ToUtf8(GUIStyle_get_name(style)), "");
    // The indices 0 to 7 cover all eight state records, and each starts with no background and
    // opaque black text.
    for (int32_t i = 0; i < 8; ++i)
    {
        System::IntPtr state{};
        GUIStyle_INTERNAL_CALL_GetStyleStatePtr(style, i, &state);
        const GUIStyleState& record = *static_cast<const GUIStyleState*>(state.value);
        EXPECT_EQ(record.background.GetInstanceID(), 0);
        EXPECT_EQ(record.textColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f)) << i;
    }
}

TEST_F(GUIStyleBindingsTest, CopyTakesEveryFieldAndItsOwnName)
{
    ManagedStyle* source = NewStyle();
    GUIStyle& from = Native(source);
    GUIStyle_set_name(source, System::String::New("box"));
    // The flags are set to the opposite of a new style's: richText and stretchWidth go off,
    // wordWrap and stretchHeight go on. A flag the copy left out would therefore keep its default
    // and fail below. The ids 77 and 9 are only compared as numbers, so no object with them has to
    // exist.
    from.hover.textColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
    from.onFocused.background.SetInstanceID(77);
    from.overflow = RectOffset{1, 2, 3, 4};
    from.font.SetInstanceID(9);
    from.alignment = 4;
    from.wordWrap = true;
    from.richText = false;
    from.clipping = 1;
    from.imagePosition = 2;
    from.contentOffset = Vector2f(1.0f, 2.0f);
    from.clipOffset = Vector2f(3.0f, 4.0f);
    from.fixedWidth = 10.0f;
    from.fixedHeight = 11.0f;
    from.fontSize = 12;
    from.fontStyle = 2;
    from.stretchWidth = false;
    from.stretchHeight = true;

    // Allocated without GUIStyle_Init, because GUIStyle_InitCopy attaches the record itself. It
    // bypasses NewStyle, so it is added to the list by hand.
    auto* copy = static_cast<ManagedStyle*>(ManagedStyle::StaticClass()->New());
    GUIStyle_InitCopy(copy, source);
    made.push_back(copy);
    const GUIStyle& to = Native(copy);
    EXPECT_EQ(to.hover.textColor, from.hover.textColor);
    EXPECT_EQ(to.onFocused.background.GetInstanceID(), 77);
    EXPECT_EQ(to.overflow.bottom, 4);
    EXPECT_EQ(to.font.GetInstanceID(), 9);
    EXPECT_EQ(to.alignment, 4);
    EXPECT_TRUE(to.wordWrap);
    EXPECT_FALSE(to.richText);
    EXPECT_EQ(to.clipping, 1);
    EXPECT_EQ(to.imagePosition, 2);
    EXPECT_EQ(to.contentOffset.y, 2.0f);
    EXPECT_EQ(to.clipOffset.x, 3.0f);
    EXPECT_EQ(to.fixedWidth, 10.0f);
    EXPECT_EQ(to.fixedHeight, 11.0f);
    EXPECT_EQ(to.fontSize, 12);
    EXPECT_EQ(to.fontStyle, 2);
    EXPECT_FALSE(to.stretchWidth);
    EXPECT_TRUE(to.stretchHeight);
    // Renaming the copy must leave "box" in the source, which shows that the two records do not
    // share their name.
    GUIStyle_set_name(copy, System::String::New("changed"));
    EXPECT_EQ(System::String::ToUtf8(GUIStyle_get_name(source)), "box");
    EXPECT_EQ(System::String::ToUtf8(GUIStyle_get_name(copy)), "changed");

    // From nothing to copy: GetRef, the receiver unchanged, nothing left allocated.
    auto* refused = static_cast<ManagedStyle*>(ManagedStyle::StaticClass()->New());
    auto* empty = static_cast<ManagedStyle*>(ManagedStyle::StaticClass()->New());
    // A null source and a source whose m_Ptr is null are refused alike. The receiver ends with no
    // record, which is why neither object goes into the list.
    for (ManagedStyle* other : {static_cast<ManagedStyle*>(nullptr), empty})
    {
        const Raised raised = RaisedBy([&] { GUIStyle_InitCopy(refused, other); });
        EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
        EXPECT_EQ(raised.message, "GetRef");
        EXPECT_EQ(refused->m_Ptr.value, nullptr);
    }
}

TEST_F(GUIStyleBindingsTest, StateAndOffsetPointersIntoTheRecord)
{
    ManagedStyle* style = NewStyle();
    GUIStyle& native = Native(style);
    // The order the state indices stand for: 0 to 3 are normal, hover, active and focused, and 4
    // to 7 are their "on" forms in the same order. Index 6, assigned further down, is thus
    // onActive.
    const GUIStyleState* states[] = {&native.normal,   &native.hover,   &native.active,   &native.focused,
                                     &native.onNormal, &native.onHover, &native.onActive, &native.onFocused};
    for (int32_t i = 0; i < 8; ++i)
    {
        System::IntPtr address{};
        GUIStyle_INTERNAL_CALL_GetStyleStatePtr(style, i, &address);
        // Compares addresses, not contents: the binding must hand out a pointer into the style's
        // own record, so that writes through it reach the style.
        EXPECT_EQ(address.value, states[i]) << i;
    }
    // Index order of the offsets: 0 border, 1 margin, 2 padding, 3 overflow.
    const RectOffset* offsets[] = {&native.border, &native.margin, &native.padding, &native.overflow};
    for (int32_t i = 0; i < 4; ++i)
    {
        System::IntPtr address{};
        GUIStyle_INTERNAL_CALL_GetRectOffsetPtr(style, i, &address);
        EXPECT_EQ(address.value, offsets[i]) << i;
    }

    GUIStyleState source;
    source.background.SetInstanceID(5);
    source.textColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f);
    // The source is a native record on the stack, passed by its address; its background id and
    // colour must arrive in the state at index 6.
    GUIStyle_AssignStyleState(style, 6, System::IntPtr{&source});
    EXPECT_EQ(native.onActive.background.GetInstanceID(), 5);
    EXPECT_EQ(native.onActive.textColor, source.textColor);
    RectOffset inset{4, 3, 2, 1};
    // Index 2 is padding, so its left becomes 4 and its bottom 1, the first and last values of the
    // inset.
    GUIStyle_AssignRectOffset(style, 2, System::IntPtr{&inset});
    EXPECT_EQ(native.padding.left, 4);
    EXPECT_EQ(native.padding.bottom, 1);

    // Indices outside the style's records are refused before anything is touched.
    const GUIStyle before(native);
    // Tries both edges of each range: 8 and 4 are the first indices past the eight states and four
    // offsets, and -1 is the last one below zero. Getters and assigners are both covered, as each
    // takes the index from the caller.
    const std::function<void()> outside[] = {
        [&]
        {
            System::IntPtr p{};
            GUIStyle_INTERNAL_CALL_GetStyleStatePtr(style, 8, &p);
        },
        [&]
        {
            System::IntPtr p{};
            GUIStyle_INTERNAL_CALL_GetStyleStatePtr(style, -1, &p);
        },
        [&] { GUIStyle_AssignStyleState(style, 8, System::IntPtr{&source}); },
        [&] { GUIStyle_AssignStyleState(style, -1, System::IntPtr{&source}); },
        [&]
        {
            System::IntPtr p{};
            GUIStyle_INTERNAL_CALL_GetRectOffsetPtr(style, 4, &p);
        },
        [&]
        {
            System::IntPtr p{};
            GUIStyle_INTERNAL_CALL_GetRectOffsetPtr(style, -1, &p);
        },
        [&] { GUIStyle_AssignRectOffset(style, 4, System::IntPtr{&inset}); },
        [&] { GUIStyle_AssignRectOffset(style, -1, System::IntPtr{&inset}); },
    };
    for (const auto& call : outside)
        EXPECT_EQ(RaisedBy(call).klass, System::IndexOutOfRangeException::StaticClass());
    EXPECT_EQ(native.fixedWidth, before.fixedWidth);
}

TEST_F(GUIStyleBindingsTest, BooleansStoredAsZeroOrOne)
{
    ManagedStyle* style = NewStyle();
    GUIStyle& native = Native(style);
    // A script boolean can carry any bit pattern. Here 5 and -1 both count as true and must be
    // stored as 1, not as their low byte (5 and 255).
    GUIStyle_set_wordWrap(style, ScriptingBool::FromBits(5));
    GUIStyle_set_stretchHeight(style, ScriptingBool::FromBits(-1));
    GUIStyle_set_richText(style, ScriptingBool::FromBits(0));
    uint8_t bytes[3];
    // Copies the raw byte out, because reading a bool that held something other than 0 or 1 would
    // be undefined and could hide the stored value.
    std::memcpy(&bytes[0], &native.wordWrap, 1);
    std::memcpy(&bytes[1], &native.stretchHeight, 1);
    std::memcpy(&bytes[2], &native.richText, 1);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(GUIStyle_get_wordWrap(style).value, 1);
    // Enumerations pass unchecked.
    GUIStyle_set_imagePosition(style, 42);
    EXPECT_EQ(GUIStyle_get_imagePosition(style), 42);
    // Vectors cross the binding by pointer in both directions, so the getter fills a variable of
    // the caller.
    const CorvaEngine::Vector2 offset(2.0f, -3.0f);
    GUIStyle_INTERNAL_set_contentOffset(style, &offset);
    CorvaEngine::Vector2 read;
    GUIStyle_INTERNAL_get_contentOffset(style, &read);
    EXPECT_EQ(read.y, -3.0f);
}

TEST_F(GUIStyleBindingsTest, FontOfADestroyedObjectIsNone)
{
    ManagedStyle* style = NewStyle();
    // A game object serves as the font, since the binding works on the wrapper's instance ID and
    // this test needs no real font.
    GameObject* object = NewGameObject("font stand-in");
    System::Object* wrapper = GetOrCreateScriptingWrapper(object);
    GUIStyle_SetFontInternal(style, wrapper);
    EXPECT_EQ(Native(style).font.GetInstanceID(), object->GetInstanceID());
    EXPECT_EQ(GUIStyle_GetFontInternal(style), wrapper);
    // The managed wrapper outlives its native object. Setting it again must store 0 and not the
    // dead object's ID, so that the getter returns null.
    DestroyObjectChecked(object);
    GUIStyle_SetFontInternal(style, wrapper);
    EXPECT_EQ(Native(style).font.GetInstanceID(), 0);
    EXPECT_EQ(GUIStyle_GetFontInternal(style), nullptr);
    GUIStyle_SetFontInternal(style, nullptr);
    // The loading-thread getter must also give null for a style whose font was set to null.
    EXPECT_EQ(GUIStyle_GetFontInternalDuringLoadingThread(style), nullptr);
}

TEST_F(GUIStyleBindingsTest, CallsWithoutRecordRaiseGetRef)
{
    // Both objects come straight from New, so their m_Ptr is null.
    auto* empty = static_cast<ManagedStyle*>(ManagedStyle::StaticClass()->New());
    auto* emptyState =
        static_cast<GUIBindingTests::GUIStyleState*>(GUIBindingTests::GUIStyleState::StaticClass()->New());
    // A sample of getters, setters and pointer calls. The receiver is a plain object, so one list
    // can be run with an object lacking a record and with null.
    const std::function<void(System::Object*)> calls[] = {
        [](System::Object* s) { GUIStyle_get_name(s); },
        [](System::Object* s) { GUIStyle_set_name(s, nullptr); },
        [](System::Object* s) { GUIStyle_get_fixedWidth(s); },
        [](System::Object* s) { GUIStyle_set_richText(s, true); },
        [](System::Object* s) { GUIStyle_SetFontInternal(s, nullptr); },
        [](System::Object* s)
        {
            System::IntPtr p{};
            GUIStyle_INTERNAL_CALL_GetStyleStatePtr(s, 0, &p);
        },
    };
    for (const auto& call : calls)
        for (System::Object* receiver : {static_cast<System::Object*>(empty), static_cast<System::Object*>(nullptr)})
            EXPECT_EQ(RaisedBy([&] { call(receiver); }).message, "GetRef");
    EXPECT_EQ(RaisedBy([&] { GUIStyleState_GetBackgroundInternal(emptyState); }).message, "GetRef");
    // Cleanup is the exception to the rule above: with a null object or no record it does nothing
    // and raises nothing.
    EXPECT_EQ(RaisedBy([&] { GUIStyle_Cleanup(nullptr); }).klass, nullptr);
    EXPECT_EQ(RaisedBy([&] { GUIStyleState_Cleanup(emptyState); }).klass, nullptr);
    // The first cleanup frees the record and nulls m_Ptr, which is what makes the second one
    // harmless. The fixture's destructor then cleans this style a third time.
    ManagedStyle* twice = NewStyle();
    GUIStyle_Cleanup(twice);
    EXPECT_EQ(twice->m_Ptr.value, nullptr);
    GUIStyle_Cleanup(twice);

    // The state that raised before now gets a record, and an unset background reads as null
    // without an exception. The fixture does not list states, so the test frees this one itself.
    GUIStyleState_Init(emptyState);
    const CorvaEngine::Color red(1.0f, 0.0f, 0.0f, 1.0f);
    GUIStyleState_INTERNAL_set_textColor(emptyState, &red);
    EXPECT_EQ(static_cast<GUIStyleState*>(emptyState->m_Ptr.value)->textColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(GUIStyleState_GetBackgroundInternal(emptyState), nullptr);
    GUIStyleState_Cleanup(emptyState);
}

TEST_F(GUIStyleBindingsTest, TooltipAndPrefixLabelContents)
{
    GUIState& state = GetCurrentGUIState();
    const CorvaEngine::Rect anywhere(500.0f, 500.0f, 1.0f, 1.0f);
    // The three characters of "tip" give the length checked next. The second call shows that null
    // text clears the tooltip and that a null rectangle is accepted.
    GUIStyle_INTERNAL_CALL_SetMouseTooltip(System::String::New("tip"), &anywhere);
    EXPECT_EQ(state.mouseTooltip.GetLength(), 3);
    GUIStyle_INTERNAL_CALL_SetMouseTooltip(nullptr, nullptr);
    EXPECT_EQ(state.mouseTooltip.GetLength(), 0);

    // A prefix label drawn while the shared content is in use leaves it alone.
    ManagedStyle* style = NewStyle();
    // Refers to the shared native content itself, not a copy, so a later overwrite would show
    // through it. "field" has 5 characters and "prefix" 6, which makes the length tell the two
    // apart.
    const ::GUIContent& shared = GUIContentToTemporaryNative(GUIContent::New("field", nullptr));
    const CorvaEngine::Rect rect(0.0f, 0.0f, 10.0f, 10.0f);
    // Matches the control id 3 passed to the draw call. The tooltip was emptied above, so the
    // length 3 checked below can only come from "why".
    state.SetHotControl(3);
    GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel(style->m_Ptr, &rect, GUIContent::New("prefix", "why"), 3, false);
    EXPECT_EQ(shared.text.GetLength(), 5);
    // The control is hot, so its tooltip is the mouse tooltip.
    EXPECT_EQ(state.mouseTooltip.GetLength(), 3);
    state.SetHotControl(0);
}

TEST_F(GUIStyleBindingsTest, MeasuringReachesTheStyle)
{
    ManagedStyle* style = NewStyle();
    GUIStyle& native = Native(style);
    // Empty content has no width of its own, so the measured width is left plus right padding: 3 +
    // 4 = 7.
    native.padding = RectOffset{3, 4, 5, 6};
    auto* content = GUIContent::New(nullptr, nullptr);
    GUIState& state = GetCurrentGUIState();
    const ::GUIContent empty;

    CorvaEngine::Vector2 size;
    GUIStyle_Internal_CalcSize(style->m_Ptr, content, &size);
    const Vector2f expected = native.CalcSize(state, empty, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(size.x, expected.x);
    EXPECT_EQ(size.y, expected.y);
    EXPECT_EQ(size.x, 7.0f);

    // A fixed size wins over whatever the caller passes: the constraints of 100 by 100 still give
    // 40 by 30, the width of 10 still gives a height of 30, and minimum and maximum width are both
    // 40.
    native.fixedWidth = 40.0f;
    native.fixedHeight = 30.0f;
    const CorvaEngine::Vector2 constraints(100.0f, 100.0f);
    GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints(style->m_Ptr, content, &constraints, &size);
    EXPECT_EQ(size.x, 40.0f);
    EXPECT_EQ(size.y, 30.0f);
    EXPECT_EQ(GUIStyle_Internal_CalcHeight(style->m_Ptr, content, 10.0f), 30.0f);
    float minWidth = 0.0f, maxWidth = 0.0f;
    GUIStyle_Internal_CalcMinMaxWidth(style->m_Ptr, content, &minWidth, &maxWidth);
    EXPECT_EQ(minWidth, 40.0f);
    EXPECT_EQ(maxWidth, 40.0f);
    EXPECT_EQ(GUIStyle_Internal_GetLineHeight(style->m_Ptr), native.GetLineHeight());
    EXPECT_EQ(GUIStyle_Internal_GetCursorFlashOffset(), state.cursorFlashOffset);
}

TEST_F(GUIStyleBindingsTest, DrawingUsesTheRecordsFlags)
{
    ManagedStyle* style = NewStyle();
    GUIState& state = GetCurrentGUIState();
    // The point (5, 5) lies inside the 10 by 10 rectangle drawn below, so the control counts as
    // being under the mouse.
    state.GetEvent().mousePosition = Vector2f(5.0f, 5.0f);
    state.clipState.BeginOnGUI(state.GetEvent());
    const CorvaEngine::Rect rect(0.0f, 0.0f, 10.0f, 10.0f);
    // A control drawn under the mouse marks the mouse used and shows its tooltip.
    state.mouseUsed = false;
    // "hint" has 4 characters, the tooltip length expected below.
    GUIStyle_INTERNAL_CALL_Internal_Draw2(style->m_Ptr, &rect, GUIContent::New("b", "hint"), 4, true);
    EXPECT_TRUE(state.mouseUsed);
    EXPECT_EQ(state.mouseTooltip.GetLength(), 4);

    // The flags travel as integers in the argument structure, next to the style's record pointer
    // and the rectangle. The test asks only that the call raises nothing.
    GUIStyleDrawArguments draw{style->m_Ptr, rect, 1, 0, 1, 0};
    EXPECT_EQ(RaisedBy([&] { GUIStyle_Internal_Draw(GUIContent::New("x", nullptr), &draw); }).klass, nullptr);
    // Value-initialized, so the fields not set here are zero.
    GUIStyleTextSelectionArguments selection{};
    selection.style = style->m_Ptr;
    selection.position = rect;
    selection.hasKeyboardFocus = 1;
    EXPECT_EQ(
        RaisedBy([&] { GUIStyle_Internal_DrawWithTextSelection(GUIContent::New("x", nullptr), &selection); }).klass,
        nullptr);
}
} // namespace
