/*
 * Gives scripts their view of an input or GUI event whose data lives in the engine. Properties
 * such as type, modifiers and key code are fetched by an engine call on each read, and the
 * comparison, hashing and text methods are built on those reads. They sort an event into key,
 * mouse or other by its type, then use only the data that fits. One shared master event is created
 * on demand and made current by Internal_MakeMasterEventCurrent, which get_current then hands out.
 */
#include "Managed/CorvaEngine/IMGUI/Event.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>

// These specializations belong to a Nakri template, so they stand outside the CorvaEngine
// namespace, and they must come before any use that would instantiate the member implicitly.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::EventType>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::EventType>("CorvaEngine", "EventType")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::EventModifiers>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::EventModifiers>("CorvaEngine", "EventModifiers")};

namespace CorvaEngine
{
// Naming Finalize here gives each collected Event its Cleanup call.
constinit Nakri::ClassInfo Event::s_Class{
    Nakri::DescribeClass<Event>("CorvaEngine", "Event", Nakri::kClassNoFlags, &Event::Finalize)};

namespace
{
// Call is for functions that take the Event as first argument, StaticCall for those without an
// object.
template <class Signature> using Call = InternalMethodCall<Signature>;
template <class Signature> using StaticCall = InternalCall<Signature>;

// The current event, then the master event.
Event* s_Current = nullptr;
// Null until Internal_MakeMasterEventCurrent first runs; after that the same object is reused for
// every display.
Event* s_MasterEvent = nullptr;

// Modifier bit 5 (caps lock) does not tell two events apart.
constexpr int32_t kIgnoredModifiers = int32_t(EventModifiers::CapsLock);

bool IsKeyType(EventType type)
{
    return type == EventType::KeyDown || type == EventType::KeyUp;
}

// ScrollWheel and the drag-and-drop types fall to the default, so Equals, GetHashCode and ToString
// do not look at the mouse position for them.
bool IsMouseType(EventType type)
{
    switch (type)
    {
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::MouseMove:
    case EventType::MouseDrag:
    case EventType::ContextClick:
    case EventType::MouseEnterWindow:
    case EventType::MouseLeaveWindow:
        return true;
    default:
        return false;
    }
}

// N is deduced from the array, so the count given to the formatter cannot drift from the values.
// The const_cast only fits the formatter's parameter type.
template <std::size_t N> System::String* Format(std::u16string_view format, System::Object* const (&values)[N])
{
    const std::u16string text =
        Nakri::StringFormatter::Format(format, const_cast<System::Object**>(values), int32_t(N));
    return System::String::NewUtf16(text.data(), int32_t(text.size()));
}

// The formatter takes object pointers, so enums and integers have to be wrapped before they go
// into a values array.
template <class T> System::Object* Boxed(T value)
{
    return Nakri::Box<T>::New(value);
}
} // namespace

// Allocation and construction are separate steps: s_Class.New yields the object, and Construct
// then runs the engine's Init on it. A null allocation is raised before Construct could use it.
Event* Event::New(int32_t displayIndex)
{
    auto* event = static_cast<Event*>(s_Class.New());
    if (event == nullptr)
        Nakri::Raise(nullptr);
    event->Construct(displayIndex);
    return event;
}

void Event::Construct(int32_t displayIndex)
{
    Init(displayIndex);
}

// Gives null until a master event has been made current.
Event* Event::get_current()
{
    return s_Current;
}

void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
{
    if (s_MasterEvent == nullptr)
        s_MasterEvent = New(displayIndex);
    // Needed for reuse: if the event was created for display 0 and this call asks for 1, only this
    // line moves it. On the first call it repeats the index given to New.
    s_MasterEvent->set_displayIndex(displayIndex);
    s_Current = s_MasterEvent;
    // Managed and native sides each have their own notion of the current event, so both are
    // switched here. The engine gets the native pointer, not the managed object, and the event
    // must already be constructed by then.
    Internal_SetNativeEvent(s_MasterEvent->m_Ptr);
}

void Event::Init(int32_t displayIndex)
{
    static constinit Call<void(Event*, int32_t)> call("CorvaEngine.Event::Init");
    call(this, displayIndex);
}

void Event::Cleanup()
{
    static constinit Call<void(Event*)> call("CorvaEngine.Event::Cleanup");
    call(this);
}

void Event::Finalize(System::Object* object)
{
    // The static_cast is valid because only Event's class record refers to this finalizer.
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self) { static_cast<Event*>(self)->Cleanup(); });
}

// The key and mouse tests, Use, Equals and ToString go by get_type, not by this value.
EventType Event::get_rawType()
{
    static constinit Call<EventType(Event*)> call("CorvaEngine.Event::get_rawType");
    return call(this);
}

EventType Event::get_type()
{
    static constinit Call<EventType(Event*)> call("CorvaEngine.Event::get_type");
    return call(this);
}

EventType Event::GetTypeForControl(int32_t controlID)
{
    static constinit Call<EventType(Event*, int32_t)> call("CorvaEngine.Event::GetTypeForControl");
    return call(this, controlID);
}

void Event::Internal_GetMousePosition(Vector2* result)
{
    static constinit Call<void(Event*, Vector2*)> call("CorvaEngine.Event::Internal_GetMousePosition");
    call(this, result);
}

Vector2 Event::get_mousePosition()
{
    Vector2 position;
    Internal_GetMousePosition(&position);
    return position;
}

EventModifiers Event::get_modifiers()
{
    static constinit Call<EventModifiers(Event*)> call("CorvaEngine.Event::get_modifiers");
    return call(this);
}

char16_t Event::get_character()
{
    static constinit Call<char16_t(Event*)> call("CorvaEngine.Event::get_character");
    return call(this);
}

System::String* Event::get_commandName()
{
    static constinit Call<System::String*(Event*)> call("CorvaEngine.Event::get_commandName");
    return call(this);
}

// A plain integer, not an enum, so ToString prints key codes as numbers.
int32_t Event::get_keyCode()
{
    static constinit Call<int32_t(Event*)> call("CorvaEngine.Event::get_keyCode");
    return call(this);
}

void Event::Internal_SetNativeEvent(System::IntPtr event)
{
    static constinit StaticCall<void(System::IntPtr)> call("CorvaEngine.Event::Internal_SetNativeEvent");
    call(event);
}

void Event::set_displayIndex(int32_t displayIndex)
{
    static constinit Call<void(Event*, int32_t)> call("CorvaEngine.Event::set_displayIndex");
    call(this, displayIndex);
}

void Event::Internal_Use()
{
    static constinit Call<void(Event*)> call("CorvaEngine.Event::Internal_Use");
    call(this);
}

bool Event::get_isKey()
{
    return IsKeyType(get_type());
}

bool Event::get_isMouse()
{
    return IsMouseType(get_type());
}

// The warning does not stop the call: a Repaint or Layout event is reported and still passed to
// Internal_Use. The type is read first, so the message names what the event was before it was
// used.
void Event::Use()
{
    const EventType type = get_type();
    if (type == EventType::Repaint || type == EventType::Layout)
    {
        System::Object* const values[] = {Boxed(type)};
        Debug::LogWarning(Format(u"Event.Use() should not be called for events of type {0}", values));
    }
    Internal_Use();
}

int32_t Event::GetHashCode()
{
    // Starting value for events that are neither key nor mouse; with no modifier bits set they
    // hash to 1 * 37 = 37.
    int32_t hash = 1;
    if (get_isKey())
        hash = int32_t(uint16_t(get_keyCode()));
    if (get_isMouse())
        hash = get_mousePosition().GetHashCode();
    // The multiplication is unsigned so that a large position hash wraps instead of overflowing a
    // signed integer. Key code 97 without modifiers gives 97 * 37 = 3589; modifier bits are then
    // OR-ed in.
    return int32_t(uint32_t(hash) * 37u) | int32_t(get_modifiers());
}

// The cheap tests come first: null, identity, class, type and modifiers, and only then the data
// for the kind of event. The character of a key event is not compared, just its key code.
bool Event::Equals(System::Object* other)
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    // Requires exactly the same class, which also means the cast below cannot fail.
    if (other->GetClass() != GetClass())
        return false;
    Event* event = Nakri::Cast<Event>(other);
    if (get_type() != event->get_type())
        return false;
    // Clearing bit 5 on both sides makes caps lock irrelevant: modifiers 32 and 0 both become 0
    // and match, while a difference in another bit ends the comparison.
    if ((int32_t(get_modifiers()) & ~kIgnoredModifiers) != (int32_t(event->get_modifiers()) & ~kIgnoredModifiers))
        return false;
    if (get_isKey())
        return get_keyCode() == event->get_keyCode();
    if (get_isMouse())
        return get_mousePosition().ComponentsEqual(event->get_mousePosition());
    // Events of other kinds equal only themselves. Two separate Repaint events with the same
    // modifiers end here as unequal, while one compared with itself has already returned true.
    return false;
}

// Picks the layout by kind of event: key, mouse, command, then type alone for the rest. Key and
// mouse are tested before the command types, and the sets do not overlap.
System::String* Event::ToString()
{
    const EventType type = get_type();
    if (get_isKey())
    {
        const char16_t character = get_character();
        // A key event may carry no character. The doubled backslash then prints a visible \0
        // instead of putting a zero character into the text.
        if (character == 0)
        {
            System::Object* const values[] = {Boxed(type), Boxed(get_modifiers()), Boxed(get_keyCode())};
            return Format(u"Event:{0}   Character:\\0   Modifiers:{1}   KeyCode:{2}", values);
        }
        // Labels and values are passed as eight separate arguments and simply joined. The
        // character is boxed as an integer, so 'a' appears as 97, not as a letter.
        System::Object* const values[] = {System::String::New("Event:"),        Boxed(type),
                                          System::String::New("   Character:"), Boxed(int32_t(character)),
                                          System::String::New("   Modifiers:"), Boxed(get_modifiers()),
                                          System::String::New("   KeyCode:"),   Boxed(get_keyCode())};
        return Format(u"{0}{1}{2}{3}{4}{5}{6}{7}", values);
    }
    if (get_isMouse())
    {
        System::Object* const values[] = {Boxed(type), get_mousePosition().ToString(), Boxed(get_modifiers())};
        return Format(u"Event:{0}   Position:{1} Modifiers:{2}", values);
    }
    if (type == EventType::ValidateCommand || type == EventType::ExecuteCommand)
    {
        System::Object* const values[] = {Boxed(type), get_commandName()};
        return Format(u"Event:{0}  \"{1}\"", values);
    }
    System::Object* const values[] = {Boxed(type)};
    return Format(u"Event:{0}", values);
}

void Event::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    using ValueRules::kEnumConstant;
    // Enumerators are listed by hand, so a new one becomes known to the runtime under its name
    // only once it has a line here.
    image.Class<EventType>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("MouseDown", &kEnumConstant<EventType::MouseDown>)
        .StaticField("MouseUp", &kEnumConstant<EventType::MouseUp>)
        .StaticField("MouseMove", &kEnumConstant<EventType::MouseMove>)
        .StaticField("MouseDrag", &kEnumConstant<EventType::MouseDrag>)
        .StaticField("KeyDown", &kEnumConstant<EventType::KeyDown>)
        .StaticField("KeyUp", &kEnumConstant<EventType::KeyUp>)
        .StaticField("ScrollWheel", &kEnumConstant<EventType::ScrollWheel>)
        .StaticField("Repaint", &kEnumConstant<EventType::Repaint>)
        .StaticField("Layout", &kEnumConstant<EventType::Layout>)
        .StaticField("DragUpdated", &kEnumConstant<EventType::DragUpdated>)
        .StaticField("DragPerform", &kEnumConstant<EventType::DragPerform>)
        .StaticField("Ignore", &kEnumConstant<EventType::Ignore>)
        .StaticField("Used", &kEnumConstant<EventType::Used>)
        .StaticField("ValidateCommand", &kEnumConstant<EventType::ValidateCommand>)
        .StaticField("ExecuteCommand", &kEnumConstant<EventType::ExecuteCommand>)
        .StaticField("DragExited", &kEnumConstant<EventType::DragExited>)
        .StaticField("ContextClick", &kEnumConstant<EventType::ContextClick>)
        .StaticField("MouseEnterWindow", &kEnumConstant<EventType::MouseEnterWindow>)
        .StaticField("MouseLeaveWindow", &kEnumConstant<EventType::MouseLeaveWindow>);
    image.Class<EventModifiers>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("None", &kEnumConstant<EventModifiers::None>)
        .StaticField("Shift", &kEnumConstant<EventModifiers::Shift>)
        .StaticField("Control", &kEnumConstant<EventModifiers::Control>)
        .StaticField("Alt", &kEnumConstant<EventModifiers::Alt>)
        .StaticField("Command", &kEnumConstant<EventModifiers::Command>)
        .StaticField("Numeric", &kEnumConstant<EventModifiers::Numeric>)
        .StaticField("CapsLock", &kEnumConstant<EventModifiers::CapsLock>)
        .StaticField("FunctionKey", &kEnumConstant<EventModifiers::FunctionKey>);
    // The two file-local event pointers are registered by address, so the runtime and the code
    // above work on the same storage. m_Ptr is kept out of serialization, being a native address.
    // GetHashCode, Equals and ToString carry the virtual flag as they replace System::Object's
    // versions.
    image.Class<Event>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("m_Ptr", &Event::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .StaticField("s_Current", &s_Current, Nakri::kFieldPrivate)
        .StaticField("s_MasterEvent", &s_MasterEvent, Nakri::kFieldPrivate)
        .Constructor<&Event::Construct>()
        .Method<&Event::get_current>("get_current")
        .Method<&Event::Internal_MakeMasterEventCurrent>("Internal_MakeMasterEventCurrent", kMethodPrivate)
        .Method<&Event::Init>("Init", kMethodPrivate)
        .Method<&Event::Cleanup>("Cleanup", kMethodPrivate)
        .Method<&Event::get_rawType>("get_rawType")
        .Method<&Event::get_type>("get_type")
        .Method<&Event::GetTypeForControl>("GetTypeForControl")
        .Method<&Event::get_mousePosition>("get_mousePosition")
        .Method<&Event::Internal_GetMousePosition>("Internal_GetMousePosition", kMethodPrivate)
        .Method<&Event::get_modifiers>("get_modifiers")
        .Method<&Event::get_character>("get_character")
        .Method<&Event::get_commandName>("get_commandName")
        .Method<&Event::get_keyCode>("get_keyCode")
        .Method<&Event::Internal_SetNativeEvent>("Internal_SetNativeEvent", kMethodPrivate)
        .Method<&Event::set_displayIndex>("set_displayIndex")
        .Method<&Event::Internal_Use>("Internal_Use", kMethodPrivate)
        .Method<&Event::get_isKey>("get_isKey")
        .Method<&Event::get_isMouse>("get_isMouse")
        .Method<&Event::Use>("Use")
        .Method<&Event::GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual)
        .Method<&Event::Equals>("Equals", kMethodPublic | kMethodVirtual)
        .Method<&Event::ToString>("ToString", kMethodPublic | kMethodVirtual);
}
} // namespace CorvaEngine
