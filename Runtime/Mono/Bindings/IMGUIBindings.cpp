/*
 * Carries calls between managed GUI scripts and the native GUI code, in both directions. Script
 * calls arrive at the free functions, which unwrap event records, style pointers and rectangles,
 * convert contents into one of two shared temporaries and hand the work to the current GUI state;
 * an event's filtered type is computed from the state of its own display instead. Native calls
 * leave through a single GUIScriptCalls object, installed at runtime initialization, which takes
 * its methods from the scripting class caches. A method missing there turns the call into a no-op
 * or a neutral result (null or false). Exceptions from scripts are returned to the native caller,
 * logged on the spot or folded into a false result, depending on the call.
 */
#include "Runtime/Mono/Bindings/IMGUIBindings.h"

#include "Runtime/Core/Memory/LeakCheck.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/IMGUI/GUIDefaultSkin.h"
#include "Runtime/IMGUI/GUIScriptCalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/Bindings/IMGUIScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <new>

namespace
{
// The event functions below dereference the result without a test; they rely on this helper to
// raise rather than return null.
GUIEventData* EventRecord(CorvaEngine::Event* self)
{
    return GetNativeRecordOrThrow<GUIEventData>(self);
}

// The state that filters an event: that of the event's own display.
GUIState& EventState(const GUIEventData& event)
{
    return GetGUIState(event.displayIndex);
}

Rectf ToRectf(const CorvaEngine::Rect& rect)
{
    return Rectf(rect.x, rect.y, rect.width, rect.height);
}

// The managed side passes the address of a native GUIStyle as an integer. It is reinterpreted, not
// copied, so the style must exist for as long as the returned reference is used.
const GUIStyle& StyleAt(System::IntPtr style)
{
    return *static_cast<const GUIStyle*>(style.value);
}

// Where a managed GUIContent class keeps its three values; found once per class.
struct ContentFields
{
    // The class for which the offsets below were found. It is null before the first conversion, so
    // the first content's class never matches and the lookup runs.
    const Nakri::ClassInfo* klass = nullptr;
    // -1 marks a field that the class does not have; FieldValue then yields null instead of
    // reading the object.
    int32_t text = -1;
    int32_t image = -1;
    int32_t tooltip = -1;
};

// Climbs from the class through its parents, so inherited fields are found and the declaration
// nearest to the class wins. A null class, or a chain that ends without the name, gives -1.
int32_t FieldOffset(const Nakri::ClassInfo* klass, const char* name)
{
    for (; klass != nullptr; klass = klass->GetParent())
        if (const Nakri::FieldInfo* field = klass->FindField(name))
            return field->GetOffset();
    return -1;
}

// T has to be a pointer type, because a missing field returns nullptr. The offset is added to the
// address of the object itself, so it must already count whatever lies in front of the first
// field.
template <class T> T FieldValue(System::Object* object, int32_t offset)
{
    if (offset < 0)
        return nullptr;
    return *reinterpret_cast<T*>(reinterpret_cast<std::byte*>(object) + offset);
}

// Points the native string at the managed characters without copying them, so the result is good
// only while the managed string lives. A null string is treated as empty.
void RefersTo(UTF16String& to, const System::String* from)
{
    const UTF16* characters = from != nullptr ? reinterpret_cast<const UTF16*>(from->GetChars()) : nullptr;
    const int32_t length = from != nullptr ? from->GetLength() : 0;
    // A GUI converts the same contents event after event: nothing to redo.
    if (length > 0 && to.GetText() == characters && to.GetLength() == length && !to.OwnsText())
        return;
    // Null and empty strings get here each time, since the shortcut above asks for a length above
    // 0. That is what clears text left in the shared content by an earlier conversion.
    to.AssignNonOwned(characters, length);
}

// Holds the offsets of the last class seen, not of several: a content of another class overwrites
// them, and alternating between two classes repeats the three lookups each time.
ContentFields s_Fields;

// Fills every member of the target on both paths, because the target is a shared temporary that
// still holds the previous conversion.
void ContentToNative(System::Object* content, GUIContent& native)
{
    if (content == nullptr)
    {
        LogReport(kLogModeWarning, "GUIContent is null. Use GUIContent.none.");
        // Without these resets a null content would show the texts and image of whatever was
        // converted before it.
        native.text.AssignNonOwned(nullptr, 0);
        native.tooltip.AssignNonOwned(nullptr, 0);
        native.image = 0;
        return;
    }
    const Nakri::ClassInfo* klass = content->GetClass();
    // Comparing class pointers keeps the by-name lookups out of the usual path, where one content
    // after another has the same class.
    if (s_Fields.klass != klass)
    {
        s_Fields.text = FieldOffset(klass, "m_Text");
        s_Fields.image = FieldOffset(klass, "m_Image");
        s_Fields.tooltip = FieldOffset(klass, "m_Tooltip");
        s_Fields.klass = klass;
    }
    // The texts refer to the managed strings, which the caller's argument keeps alive.
    RefersTo(native.text, FieldValue<System::String*>(content, s_Fields.text));
    RefersTo(native.tooltip, FieldValue<System::String*>(content, s_Fields.tooltip));
    // Unlike the texts, the image is kept as an instance ID, so the native content holds no
    // pointer to the managed image object.
    native.image = ScriptingObjectToInstanceID(FieldValue<System::Object*>(content, s_Fields.image));
}

// The shared temporary content and the prefix label's one, gone at process
// exit. Their texts refer to managed strings.
GUIContent s_TemporaryContents[2];

// The index must be 0 or 1 and is not checked: 0 is the general temporary, 1 the one for a prefix
// label.
GUIContent& TemporaryContent(int which)
{
    return s_TemporaryContents[which];
}

// What the prepared call raised; logged by the invocation when asked.
ScriptingObjectPtr InvokeGUIMethod(ScriptingInvocation& invocation, bool log)
{
    invocation.SetLogExceptions(log);
    // Stays null when the method returns normally, so a null result means that nothing was raised.
    // The callers return the same null when the method itself is missing.
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
    return ToScriptingObjectPtr(reinterpret_cast<System::Object*>(exception));
}

// Has no state of its own; each call builds a fresh invocation. BeginGUI, InvokeOnGUI, EndGUI and
// CallWindowDelegate return a raised exception unlogged, so that the caller can pass it to
// EndGUIFromException or LogException. The calls that return nothing have no way to report one, so
// their invocations log it.
class IMGUIScriptCalls final : public GUIScriptCalls
{
public:
    void MakeMasterEventCurrent(int32_t displayIndex) override
    {
        const Nakri::MethodInfo* method = GetIMGUIScriptingClasses().makeMasterEventCurrent;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddInt(displayIndex);
        InvokeGUIMethod(invocation, true);
    }

    ScriptingObjectPtr BeginGUI(int32_t mode, int32_t instanceID, int32_t layout) override
    {
        const Nakri::MethodInfo* method = GetIMGUIScriptingClasses().beginGUI;
        if (method == nullptr)
            return nullptr;
        ScriptingInvocation invocation(method);
        // Arguments are matched by position, so they must be added in the order of the managed
        // signature: skin mode, instance ID, layout type.
        invocation.Arguments().AddInt(mode);
        invocation.Arguments().AddInt(instanceID);
        invocation.Arguments().AddInt(layout);
        return InvokeGUIMethod(invocation, false);
    }

    // The method comes from the caller and runs on the given instance without arguments, unlike
    // the other calls here, which use cached methods and no instance.
    ScriptingObjectPtr InvokeOnGUI(System::Object* instance, const Nakri::MethodInfo* method) override
    {
        if (method == nullptr)
            return nullptr;
        ScriptingInvocation invocation(instance, method);
        return InvokeGUIMethod(invocation, false);
    }

    ScriptingObjectPtr EndGUI(int32_t layout) override
    {
        const Nakri::MethodInfo* method = GetIMGUIScriptingClasses().endGUI;
        if (method == nullptr)
            return nullptr;
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddInt(layout);
        return InvokeGUIMethod(invocation, false);
    }

    // The three handles are turned back into managed objects while the arguments are added. The
    // order of the Add calls has to follow the managed parameter list.
    ScriptingObjectPtr CallWindowDelegate(ScriptingObjectPtr function, int32_t id, int32_t instanceID,
                                          ScriptingObjectPtr skin, int32_t forceRect, float width, float height,
                                          ScriptingObjectPtr style) override
    {
        const Nakri::MethodInfo* method = GetIMGUIScriptingClasses().callWindowDelegate;
        if (method == nullptr)
            return nullptr;
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddObject(ToManagedObject(function));
        invocation.Arguments().AddInt(id);
        invocation.Arguments().AddInt(instanceID);
        invocation.Arguments().AddObject(ToManagedObject(skin));
        invocation.Arguments().AddInt(forceRect);
        invocation.Arguments().AddFloat(width);
        invocation.Arguments().AddFloat(height);
        invocation.Arguments().AddObject(ToManagedObject(style));
        return InvokeGUIMethod(invocation, false);
    }

    // Returns the managed method's own answer about the exception; when the method was not found,
    // the answer is false.
    bool EndGUIFromException(ScriptingObjectPtr exception) override
    {
        const Nakri::MethodInfo* method = GetIMGUIScriptingClasses().endGUIFromException;
        if (method == nullptr)
            return false;
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddObject(ToManagedObject(exception));
        System::Exception* raised = nullptr;
        return invocation.InvokeReturningBool(&raised);
    }

    // The cast is unchecked: the handle must hold an exception, such as one returned by
    // InvokeOnGUI.
    void LogException(ScriptingObjectPtr exception, int32_t instanceID) override
    {
        LogManagedException(reinterpret_cast<System::Exception*>(ToManagedObject(exception)), instanceID);
    }

    void TakeCapture() override { CallCapture(GetIMGUIScriptingClasses().takeCapture); }
    void RemoveCapture() override { CallCapture(GetIMGUIScriptingClasses().removeCapture); }

    // Writes mask only when it returns true. A managed result of 3 gives mask 3 and true; a result
    // of -1 means no value, so mask keeps its old content and the call returns false.
    bool GetGUITargetAttrValue(const Nakri::ClassInfo* klass, const char* methodName, int32_t& mask) override
    {
        const Nakri::MethodInfo* method = GetIMGUIScriptingClasses().getGUITargetAttrValue;
        if (method == nullptr || klass == nullptr)
            return false;
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddObject(klass->GetSystemType());
        invocation.Arguments().AddString(methodName);
        // An exception counts as "no value" below, so it is kept out of the log.
        invocation.SetLogExceptions(false);
        System::Exception* raised = nullptr;
        const int32_t value = invocation.InvokeReturningInt(&raised);
        if (raised != nullptr || value == -1)
            return false;
        mask = value;
        return true;
    }

    void SetMouseMoved() override
    {
        // This method lives in the core class cache, not in the GUI module's one.
        const Nakri::MethodInfo* method = GetCoreScriptingClasses().Method(kCoreSendMouseEventsSetMouseMoved);
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        InvokeGUIMethod(invocation, true);
    }

private:
    // The invocation logs what the capture method raised; the caller goes on.
    static void CallCapture(const Nakri::MethodInfo* method)
    {
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        InvokeGUIMethod(invocation, true);
    }
};

// Registered by address, with no ownership passed; static storage keeps that address valid between
// installation and removal.
IMGUIScriptCalls s_ScriptCalls;

void InstallScriptCalls(void*)
{
    SetGUIScriptCalls(&s_ScriptCalls);
}

void RemoveScriptCalls(void*)
{
    // Removes only its own registration, so an implementation that someone else has installed
    // since then stays in place.
    if (GetGUIScriptCalls() == &s_ScriptCalls)
        SetGUIScriptCalls(nullptr);
}

// Constructing this static object registers the pair, so no other code has to call the two
// functions by name.
RegisterRuntimeInitializeAndCleanup s_ScriptCallsRegistration(&InstallScriptCalls, &RemoveScriptCalls);
} // namespace

GUIContent& GUIContentToTemporaryNative(System::Object* content)
{
    GUIContent& native = TemporaryContent(0);
    ContentToNative(content, native);
    return native;
}

GUIContent& GUIContentToSecondTemporaryNative(System::Object* content)
{
    GUIContent& native = TemporaryContent(1);
    ContentToNative(content, native);
    return native;
}

void Event_Init(CorvaEngine::Event* self, int32_t displayIndex)
{
    // Tested first, because the new record's address can only be stored in the wrapper; nothing
    // has been allocated yet when this raises.
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // The memory label must match the one that Event_Cleanup frees with.
    void* memory = CORVA_MALLOC_ALIGNED(kMemEditorGui, sizeof(GUIEventData), 16);
    self->m_Ptr.value = new (memory) GUIEventData(displayIndex);
    // The managed wrapper's pointer field holds the record from here on, and the block is marked
    // accordingly for leak tracking.
    MarkHeldByManagedObject(memory);
}

void Event_Cleanup(CorvaEngine::Event* self)
{
    // A wrapper that was never initialized, or was already cleaned up, is accepted and ignored.
    if (self == nullptr || self->m_Ptr.value == nullptr)
        return;
    GUIEventData* event = static_cast<GUIEventData*>(self->m_Ptr.value);
    // Cleared, so that a second clean-up (the finalizer after an explicit
    // one) does not free the record again.
    self->m_Ptr.value = nullptr;
    // The record was built with placement new in raw memory, so its destructor has to be run by
    // hand before the block is freed.
    event->~GUIEventData();
    CORVA_FREE(kMemEditorGui, event);
}

// The stored type without any filtering; Event_get_type can give a different answer for the same
// event.
int32_t Event_get_rawType(CorvaEngine::Event* self)
{
    return EventRecord(self)->type;
}

// Filters with the state of the event's display, not the current state, so the answer does not
// depend on which GUI is running.
int32_t Event_get_type(CorvaEngine::Event* self)
{
    const GUIEventData* event = EventRecord(self);
    return GetEventTypeForState(EventState(*event), event->type);
}

int32_t Event_GetTypeForControl(CorvaEngine::Event* self, int32_t controlID)
{
    const GUIEventData* event = EventRecord(self);
    return GetEventTypeForControl(EventState(*event), event->type, controlID);
}

void Event_Internal_GetMousePosition(CorvaEngine::Event* self, CorvaEngine::Vector2* result)
{
    const Vector2f position = EventRecord(self)->mousePosition;
    *result = CorvaEngine::Vector2(position.x, position.y);
}

int32_t Event_get_modifiers(CorvaEngine::Event* self)
{
    return EventRecord(self)->modifiers;
}

uint16_t Event_get_character(CorvaEngine::Event* self)
{
    return EventRecord(self)->character;
}

System::String* Event_get_commandName(CorvaEngine::Event* self)
{
    const core::string& name = EventRecord(self)->commandName;
    return CreateScriptingStringWithLength(name.c_str(), name.size());
}

int32_t Event_get_keyCode(CorvaEngine::Event* self)
{
    return EventRecord(self)->keyCode;
}

// The pointer is the record itself and must not be null, since its display index is read to choose
// the state that receives it.
void Event_Internal_SetNativeEvent(System::IntPtr event)
{
    GUIEventData* record = static_cast<GUIEventData*>(event.value);
    GetGUIState(record->displayIndex).SetNativeEvent(record);
}

// Also changes which GUI state Event_get_type and Event_GetTypeForControl consult from now on.
void Event_set_displayIndex(CorvaEngine::Event* self, int32_t displayIndex)
{
    EventRecord(self)->displayIndex = displayIndex;
}

// Overwrites the stored type, so the original one is lost and even Event_get_rawType reports
// kGUIUsed afterwards.
void Event_Internal_Use(CorvaEngine::Event* self)
{
    EventRecord(self)->type = kGUIUsed;
}

void GUI_set_changed(ScriptingBool changed)
{
    GetCurrentGUIState().changed = changed.IsTrue();
}

// The label is given the shared temporary itself, so nothing may convert another content into it
// before DoLabel has finished with it.
void GUI_INTERNAL_CALL_DoLabel(const CorvaEngine::Rect* position, System::Object* content, System::IntPtr style)
{
    DoLabel(GetCurrentGUIState(), StyleAt(style), ToRectf(*position), GUIContentToTemporaryNative(content));
}

ScriptingBool GUI_INTERNAL_CALL_DoButton(const CorvaEngine::Rect* position, System::Object* content,
                                         System::IntPtr style)
{
    return DoButton(GetCurrentGUIState(), StyleAt(style), ToRectf(*position), GUIContentToTemporaryNative(content));
}

ScriptingBool GUI_get_usePageScrollbars()
{
    return true;
}

// There is no editor window to repaint.
void GUI_InternalRepaintEditorWindow() {}

void GUI_INTERNAL_CALL_DoWindow(int32_t id, const CorvaEngine::Rect* clientRect, System::Object* func,
                                System::Object* title, System::Object* style, System::IntPtr nativeStyle,
                                System::Object* skin, ScriptingBool modal, CorvaEngine::Rect* result)
{
    // Both pointers are checked before the title is converted, so a rejected call leaves the
    // shared temporary content untouched.
    RequireNonNullArgument(clientRect);
    RequireNonNullArgument(result);
    GUIWindowDeclaration declaration;
    declaration.id = id;
    declaration.rect = ToRectf(*clientRect);
    declaration.function = ToScriptingObjectPtr(func);
    declaration.skin = ToScriptingObjectPtr(skin);
    declaration.style = ToScriptingObjectPtr(style);
    declaration.nativeStyle = static_cast<const GUIStyle*>(nativeStyle.value);
    // A missing title stays a null pointer. Converting it would instead log the null-content
    // warning and produce an empty title.
    declaration.title = title != nullptr ? &GUIContentToTemporaryNative(title) : nullptr;
    declaration.modal = modal.IsTrue();
    // The declaration points into the shared temporary content, so its title is valid only until
    // the next conversion.
    const Rectf rect = DoGUIWindow(GetCurrentGUIState(), declaration);
    *result = CorvaEngine::Rect(rect.x, rect.y, rect.width, rect.height);
}

void GUI_INTERNAL_CALL_DragWindow(const CorvaEngine::Rect* position)
{
    RequireNonNullArgument(position);
    DragGUIWindow(GetCurrentGUIState(), ToRectf(*position));
}

void GUI_BringWindowToFront(int32_t windowID)
{
    BringGUIWindowToFront(GetCurrentGUIState(), windowID);
}

void GUI_FocusWindow(int32_t windowID)
{
    FocusGUIWindow(GetCurrentGUIState(), windowID);
}

// The list's window with the ID, else the modal one; a zero rectangle
// without one.
void GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, CorvaEngine::Rect* result)
{
    RequireNonNullArgument(result);
    const GUIWindow* window = FindGUIWindow(GetCurrentGUIState(), windowID);
    *result = window != nullptr ? CorvaEngine::Rect(window->rect.x, window->rect.y, window->rect.width,
                                                    window->rect.height)
                                : CorvaEngine::Rect();
}

void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const CorvaEngine::Rect* rect)
{
    RequireNonNullArgument(rect);
    MoveGUIWindow(GetCurrentGUIState(), windowID, ToRectf(*rect));
}

float GUISettings_Internal_GetCursorFlashSpeed()
{
    return 2.0f;
}

float GUIUtility_Internal_GetPixelsPerPoint()
{
    return GetCurrentGUIState().pixelsPerPoint;
}

int32_t GUIUtility_GetControlID(int32_t hint, int32_t focusType)
{
    return GetControlID(GetCurrentGUIState(), hint, focusType);
}

int32_t GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focusType,
                                                            const CorvaEngine::Rect* rect)
{
    // A local copy whose address is passed on, so the pointer is good only for the duration of the
    // GetControlID call.
    const Rectf position = ToRectf(*rect);
    return GetControlID(GetCurrentGUIState(), hint, focusType, &position);
}

int32_t GUIUtility_Internal_GetHotControl()
{
    return GetCurrentGUIState().GetHotControl();
}

// Goes through the capture-aware setter instead of writing the state directly, while the getter is
// a plain read of the state.
void GUIUtility_Internal_SetHotControl(int32_t id)
{
    SetHotControlWithCapture(GetCurrentGUIState(), id);
}

int32_t GUIUtility_Internal_GetKeyboardControl()
{
    return GetCurrentGUIState().keyboardControl;
}

// The requested skin mode is ignored: the same default skin is returned for every value, or null
// when there is none.
System::Object* GUIUtility_Internal_GetDefaultSkin(int32_t)
{
    Object* skin = GetDefaultSkin();
    return skin != nullptr ? ToManagedObject(skin->GetScriptingHandle().Resolve()) : nullptr;
}

// Leaving the GUI code is the managed side's exception; nothing to undo here.
void GUIUtility_Internal_ExitGUI() {}

int32_t GUIUtility_Internal_GetGUIDepth()
{
    return GetCurrentGUIState().guiDepthCounter;
}

void GUIUtility_set_mouseUsed(ScriptingBool used)
{
    GetCurrentGUIState().mouseUsed = used.IsTrue();
}

// Each push needs a matching GUIClip_Internal_Pop while the same GUI state is current, because
// both act on that state's clip stack.
void GUIClip_INTERNAL_CALL_Internal_Push(const CorvaEngine::Rect* screenRect, const CorvaEngine::Vector2* scrollOffset,
                                         const CorvaEngine::Vector2* renderOffset, ScriptingBool resetOffset)
{
    GUIState& state = GetCurrentGUIState();
    // A local copy, so nothing done to it during the push can reach the script's own vector.
    Vector2f scroll(scrollOffset->x, scrollOffset->y);
    const Vector2f render(renderOffset->x, renderOffset->y);
    state.clipState.Push(state.GetEvent(), ToRectf(*screenRect), scroll, render, resetOffset.IsTrue());
}

void GUIClip_Internal_Pop()
{
    GUIState& state = GetCurrentGUIState();
    state.clipState.Pop(state.GetEvent());
}
