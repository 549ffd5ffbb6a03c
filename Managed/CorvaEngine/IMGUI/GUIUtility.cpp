/*
 * Runs the managed side of an immediate-mode GUI pass and forwards control IDs, capture state and
 * clipping to the engine through named internal calls. BeginGUI stores the pass's skin mode and
 * instance ID, which GetDefaultSkin and EndGUI read later, so it has to run before them. A pass
 * closes through EndGUI or, after an exception, through EndGUIFromException, and both call
 * Internal_ExitGUI. State objects for controls live in one lazily created dictionary keyed by
 * control ID. GUITargetAttribute::Register publishes the types under their managed names, some of
 * which differ from the C++ names.
 */
#include "Managed/CorvaEngine/IMGUI/GUIUtility.h"

#include "Managed/CorvaEngine/IMGUI/Event.h"
#include "Managed/CorvaEngine/IMGUI/GUI.h"
#include "Managed/CorvaEngine/IMGUI/GUILayout.h"
#include "Managed/CorvaEngine/IMGUI/GUISkin.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

#include <string>

// The specialization stands at global scope because CorvaEngine does not enclose Nakri, where the
// template lives. constinit has the class info built at compile time, so it can be used before
// dynamic initializers run.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::FocusType>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::FocusType>("CorvaEngine", "FocusType")};

namespace CorvaEngine
{
constinit Nakri::ClassInfo GUIExitException::s_Class{
    Nakri::DescribeClass<GUIExitException>("CorvaEngine", "GUIExitException")};
constinit Nakri::ClassInfo GUITargetAttribute::s_Class{
    Nakri::DescribeClass<GUITargetAttribute>("CorvaEngine", "GUITargetAttribute")};
constinit Nakri::ClassInfo GUIStateObjectCache::s_Class{
    Nakri::DescribeClass<GUIStateObjectCache>("CorvaEngine", "GUIStateObjectCache")};
constinit Nakri::ClassInfo GUIUtility::s_Class{Nakri::DescribeClass<GUIUtility>("CorvaEngine", "GUIUtility")};
constinit Nakri::ClassInfo GUIClip::s_Class{Nakri::DescribeClass<GUIClip>("CorvaEngine", "GUIClip")};

// Written by BeginGUI and registered as currentSkinMode; it is 0 until the first pass.
int32_t GUIUtility::s_SkinMode = 0;
int32_t GUIUtility::s_OriginalID = 0;
// The four hooks start out null, and each forwarding method below tests its hook before calling
// it.
GUIUtility::CaptureHook GUIUtility::s_TakeCaptureHook = nullptr;
GUIUtility::CaptureHook GUIUtility::s_RemoveCaptureHook = nullptr;
GUIUtility::ProcessEventHook GUIUtility::s_ProcessEventHook = nullptr;
GUIUtility::ExceptionHook GUIUtility::s_ContainerExceptionHook = nullptr;

namespace
{
using StateObjects = System::Collections::Generic::Dictionary<int32_t, System::Object*>;
// Null until States first runs. Register takes this variable's address for the static field
// s_StateCache, so it has to keep static storage.
StateObjects* s_StateObjects = nullptr;

StateObjects& States()
{
    if (s_StateObjects == nullptr)
        s_StateObjects = StateObjects::New();
    return *s_StateObjects;
}

ScriptingBool Flag(bool value)
{
    return ScriptingBool(value);
}
} // namespace

GUIExitException* GUIExitException::New()
{
    // Passing this class's info makes the object's class exactly GUIExitException, which the
    // downcast and the comparison in EndGUIFromException both depend on.
    return static_cast<GUIExitException*>(System::Exception::New(&s_Class, nullptr));
}

// Searches from the script's class up through its parents, and the nearest class that declares an
// instance method of this name decides. As a bit mask, -1 has every bit set, so a method without
// the attribute selects all displays.
int32_t GUITargetAttribute::GetGUITargetAttrValue(System::Type* scriptClass, System::String* methodName)
{
    const Nakri::ClassInfo* klass = Nakri::GetClassFromSystemType(scriptClass);
    const std::string name = System::String::ToUtf8(methodName);
    for (; klass != nullptr; klass = klass->GetParent())
    {
        for (const Nakri::MethodInfo* method : klass->GetMethods())
        {
            // A static method of the same name doesn't end the search; a later method or a parent
            // class can still match.
            if (method->IsStatic() || name != method->GetName())
                continue;
            for (const Nakri::AttributeInfo& attribute : method->GetAttributes())
            {
                // Compares class identity, so an attribute of a derived class is passed over.
                if (attribute.attributeClass != &s_Class)
                    continue;
                auto* found = static_cast<GUITargetAttribute*>(Nakri::NewAttributeObject(attribute));
                return found != nullptr ? found->targetDisplayMask : -1;
            }
            // The search stops here even without an attribute. If a derived class declares OnGUI
            // with none and its parent's OnGUI has mask 2, the result is -1, not 2.
            return -1;
        }
    }
    return -1;
}

// The key is the control ID alone. If ID 7 is asked for with type A and then with type B, B's new
// object replaces A's, and a further request for A starts again with fresh state.
System::Object* GUIStateObjectCache::Get(System::Type* type, int32_t controlID)
{
    System::Object* stored = nullptr;
    const Nakri::ClassInfo* klass = Nakri::GetClassFromSystemType(type);
    // The code below uses klass without another test, so this raise must not return.
    if (klass == nullptr)
        Nakri::RaiseArgumentNullException("t");
    // An instance of a subclass does not count as a match, since the class pointers must be equal.
    if (States().TryGetValue(controlID, &stored) && stored != nullptr && stored->GetClass() == klass)
        return stored;
    System::Object* made = klass->New();
    if (made == nullptr)
        Nakri::Raise(nullptr);
    // New only allocates here; the constructor is a separate step whose exception comes back as a
    // return value and has to be raised explicitly.
    if (System::Exception* raised = Nakri::RunDefaultConstructor(made))
        Nakri::Raise(raised);
    // Stored only after the constructor has succeeded, so a failed construction leaves the earlier
    // entry in place and the next call tries again.
    States().Set(controlID, made);
    return made;
}

void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t layoutKind)
{
    s_SkinMode = skinMode;
    s_OriginalID = instanceID;
    GUI::set_skin(nullptr);
    // Cleared at the start so that a change noted in an earlier pass does not show up in this one.
    GUI::set_changed(false);
    // Kind 0 means a pass without automatic layout, so no layout is begun for the instance.
    if (layoutKind != 0)
        GUILayoutUtility::Begin(instanceID);
}

void GUIUtility::EndGUI(int32_t layoutKind)
{
    // RunGuarded hands back a raised exception instead of letting it leave the function, so
    // Internal_ExitGUI still runs before the exception is raised again.
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            Event* event = Event::get_current();
            // Layout is computed only during the Layout event: kind 1 calls Layout, kind 2
            // LayoutFullScreen, and other kinds neither. On a repaint event both are skipped,
            // whatever the kind.
            if (event != nullptr && event->get_type() == EventType::Layout)
            {
                if (layoutKind == 1)
                    GUILayoutUtility::Layout();
                else if (layoutKind == 2)
                    GUILayoutUtility::LayoutFullScreen();
            }
            // Uses the ID kept by BeginGUI, so the pass ends on its own instance's list even if
            // GUI code selected another one.
            GUILayoutUtility::SelectIDList(s_OriginalID, false);
            GUIContent::ClearTemporaries();
        });
    // The engine's pass ends in every case; what layout raised goes on to it.
    Internal_ExitGUI();
    if (raised != nullptr)
        Nakri::Raise(raised);
}

// Closes the pass first, whatever the exception is, then reports whether it was a deliberate exit.
// Two nested TargetInvocationExceptions around a GUIExitException give true; any other innermost
// exception, or null, gives false.
bool GUIUtility::EndGUIFromException(System::Exception* exception)
{
    Internal_ExitGUI();
    // A wrapper without an inner exception ends the loop, so a non-null argument never turns into
    // null here.
    while (exception != nullptr &&
           exception->GetClass() == System::Reflection::TargetInvocationException::StaticClass() &&
           exception->GetInnerException() != nullptr)
        exception = exception->GetInnerException();
    return exception != nullptr && exception->GetClass() == GUIExitException::StaticClass();
}

// Without a hook the answer is false, the same as from a hook that declines the exception.
bool GUIUtility::EndContainerGUIFromException(System::Exception* exception)
{
    return s_ContainerExceptionHook != nullptr && s_ContainerExceptionHook(exception);
}

bool GUIUtility::ProcessEvent(int32_t instanceID, System::IntPtr nativeEvent)
{
    return s_ProcessEventHook != nullptr && s_ProcessEventHook(instanceID, nativeEvent);
}

void GUIUtility::TakeCapture()
{
    if (s_TakeCaptureHook != nullptr)
        s_TakeCaptureHook();
}

void GUIUtility::RemoveCapture()
{
    if (s_RemoveCaptureHook != nullptr)
        s_RemoveCaptureHook();
}

int32_t GUIUtility::GetControlID(int32_t hint, FocusType focus)
{
    // The constant-initialized static needs no initialization guard on entry. The string names the
    // engine function and has to match the engine's spelling.
    static constinit InternalCall<int32_t(int32_t, FocusType)> call("CorvaEngine.GUIUtility::GetControlID");
    return call(hint, focus);
}

int32_t GUIUtility::GetControlID(int32_t hint, FocusType focus, Rect position)
{
    static constinit InternalCall<int32_t(int32_t, FocusType, Rect*)> call(
        "CorvaEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2");
    // position is this function's own copy, so its address is valid for the length of the call and
    // the caller's rectangle cannot change.
    return call(hint, focus, &position);
}

int32_t GUIUtility::get_hotControl()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.GUIUtility::Internal_GetHotControl");
    return call();
}

void GUIUtility::set_hotControl(int32_t value)
{
    static constinit InternalCall<void(int32_t)> call("CorvaEngine.GUIUtility::Internal_SetHotControl");
    call(value);
}

int32_t GUIUtility::get_keyboardControl()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.GUIUtility::Internal_GetKeyboardControl");
    return call();
}

void GUIUtility::set_mouseUsed(bool value)
{
    static constinit InternalCall<void(ScriptingBool)> call("CorvaEngine.GUIUtility::set_mouseUsed");
    call(Flag(value));
}

float GUIUtility::get_pixelsPerPoint()
{
    static constinit InternalCall<float()> call("CorvaEngine.GUIUtility::Internal_GetPixelsPerPoint");
    return call();
}

GUISkin* GUIUtility::GetDefaultSkin()
{
    static constinit InternalCall<System::Object*(int32_t)> call("CorvaEngine.GUIUtility::Internal_GetDefaultSkin");
    // Asks for the skin of the mode last stored by BeginGUI; the engine returns a plain object,
    // hence the cast.
    return Nakri::Cast<GUISkin>(call(s_SkinMode));
}

System::Object* GUIUtility::GetControlStateObject(System::Type* type, int32_t controlID)
{
    return GUIStateObjectCache::Get(type, controlID);
}

void GUIUtility::CheckOnGUI()
{
    // A depth of 1 or more passes, while 0 raises.
    if (Internal_GetGUIDepth() <= 0)
        Nakri::RaiseArgumentException("You can only call GUI functions from inside OnGUI.");
}

void GUIUtility::Internal_ExitGUI()
{
    static constinit InternalCall<void()> call("CorvaEngine.GUIUtility::Internal_ExitGUI");
    call();
}

int32_t GUIUtility::Internal_GetGUIDepth()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.GUIUtility::Internal_GetGUIDepth");
    return call();
}

// Push and Pop keep no count on this side, so balancing them is up to the caller. The three
// structs are passed by address because the engine function takes pointers.
void GUIClip::Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
{
    static constinit InternalCall<void(Rect*, Vector2*, Vector2*, ScriptingBool)> call(
        "CorvaEngine.GUIClip::INTERNAL_CALL_Internal_Push");
    call(&screenRect, &scrollOffset, &renderOffset, Flag(resetOffset));
}

void GUIClip::Pop()
{
    static constinit InternalCall<void()> call("CorvaEngine.GUIClip::Internal_Pop");
    call();
}

// Registers all six types defined here, not just the attribute.
void GUITargetAttribute::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    image.Class<FocusType>().TypeAttributes(Nakri::kTypePublic);
    image.Class<GUIExitException>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
    image.Class<GUITargetAttribute>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("targetDisplayMask", &GUITargetAttribute::targetDisplayMask, Nakri::kFieldPrivate)
        .Method<&GUITargetAttribute::GetGUITargetAttrValue>("GetGUITargetAttrValue", kMethodPrivate);
    image.Class<GUIStateObjectCache>()
        .TypeAttributes(Nakri::kTypeSealed)
        .StaticField("s_StateCache", &s_StateObjects, Nakri::kFieldPrivate)
        .Method<&GUIStateObjectCache::Get>("GetObjectOfType");
    using PlainID = int32_t (*)(int32_t, FocusType);
    // The quoted names are the ones looked up from outside, so renaming a C++ member must leave
    // them alone: s_OriginalID is currentInstanceID, and GetControlStateObject is GetStateObject.
    // The cast selects the GetControlID overload without a rectangle.
    image.Class<GUIUtility>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("currentSkinMode", &GUIUtility::s_SkinMode, Nakri::kFieldPrivate)
        .StaticField("currentInstanceID", &GUIUtility::s_OriginalID, Nakri::kFieldPrivate)
        .Method<&GUIUtility::BeginGUI>("BeginGUI", kMethodPrivate)
        .Method<&GUIUtility::EndGUI>("EndGUI", kMethodPrivate)
        .Method<&GUIUtility::EndGUIFromException>("EndGUIFromException", kMethodPrivate)
        .Method<&GUIUtility::EndContainerGUIFromException>("EndContainerGUIFromException", kMethodPrivate)
        .Method<&GUIUtility::ProcessEvent>("ProcessEvent", kMethodPrivate)
        .Method<&GUIUtility::TakeCapture>("TakeCapture", kMethodPrivate)
        .Method<&GUIUtility::RemoveCapture>("RemoveCapture", kMethodPrivate)
        .Method<static_cast<PlainID>(&GUIUtility::GetControlID)>("GetControlID")
        .Method<&GUIUtility::get_hotControl>("get_hotControl")
        .Method<&GUIUtility::set_hotControl>("set_hotControl")
        .Method<&GUIUtility::get_keyboardControl>("get_keyboardControl")
        .Method<&GUIUtility::GetControlStateObject>("GetStateObject")
        .Method<&GUIUtility::CheckOnGUI>("CheckOnGUI", kMethodPrivate);
    // No methods are registered for this class, so Push and Pop are reached from C++ only.
    image.Class<GUIClip>().TypeAttributes(Nakri::kTypeSealed);
}
} // namespace CorvaEngine
