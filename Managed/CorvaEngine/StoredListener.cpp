/*
 * Turns listeners stored with a scene or asset into runtime listeners an event can call.
 * StoredListenerList::Initialize walks the stored entries, skips those without a live target or a
 * method name, and asks each of the others for a runtime call. CreateRuntimeCall finds the method
 * through the event and picks the call type from the stored mode; the object mode first resolves a
 * stored type name to a class. An entry that yields null is left out. The Register functions
 * describe these types and their serialized fields, with older field names beside the present
 * ones.
 */
#include "Managed/CorvaEngine/StoredListener.h"

#include "Managed/CorvaEngine/CorvaEvent.h"
#include "Managed/CorvaEngine/MethodListener.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/SerializationAttributes.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassLibrary/TypeName.h"

#include <string>
#include <string_view>

// An enum has no member to hold its description, so a ValueTypeClass specialisation holds it. C++
// requires that definition in a namespace enclosing the template, so it stands outside
// CorvaEngine.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Events::ListenerMode>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::Events::ListenerMode>("CorvaEngine.Events", "ListenerMode")};

namespace CorvaEngine
{
namespace Events
{
constinit Nakri::ClassInfo ListenerArgument::s_Class{
    Nakri::DescribeClass<ListenerArgument>("CorvaEngine.Events", "ListenerArgument")};
constinit Nakri::ClassInfo StoredListener::s_Class{
    Nakri::DescribeClass<StoredListener>("CorvaEngine.Events", "StoredListener")};
constinit Nakri::ClassInfo StoredListenerList::s_Class{
    Nakri::DescribeClass<StoredListenerList>("CorvaEngine.Events", "StoredListenerList")};

namespace
{
constexpr const char kEngineAssembly[] = "CorvaEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
// What follows the assembly name in a stored type name.
constexpr std::u16string_view kTypeNameMarkers[] = {u", Version=", u", Culture=", u", PublicKeyToken="};
} // namespace

void ListenerArgument::TrimStoredTypeName()
{
    if (System::String::LengthOf(m_ObjectArgumentTypeName) == 0)
        return;
    // The view points into the managed string's own characters; the field is reassigned only after
    // the new string has been made from them.
    const std::u16string_view name(m_ObjectArgumentTypeName->GetChars(), size_t(m_ObjectArgumentTypeName->GetLength()));
    // npos is the largest size_t, so std::min prefers a marker that was found to one that was not.
    // If npos is left after the loop, no marker occurs and the string stays as it is.
    size_t cut = std::u16string_view::npos;
    for (const std::u16string_view marker : kTypeNameMarkers)
        cut = std::min(cut, name.find(marker));
    if (cut != std::u16string_view::npos)
        m_ObjectArgumentTypeName = System::String::NewUtf16(name.data(), int32_t(cut));
}

// Each path ends in a found class or in CorvaEngine.Object, so CreateObjectArgumentCall uses the
// result without a null check.
const Nakri::ClassInfo* FindStoredArgumentType(const System::String* typeName)
{
    if (System::String::LengthOf(typeName) == 0)
        return CorvaEngine::Object::StaticClass();
    const std::string name = typeName->ToUtf8();
    // The order decides between types of the same name: for a name without an assembly, one in the
    // engine assembly wins over one that the plain lookup would find elsewhere.
    if (const Nakri::ClassInfo* found =
            Nakri::TypeName::Find(Nakri::TypeName::CompleteAssemblyName(name, kEngineAssembly)))
        return found;
    if (const Nakri::ClassInfo* found = Nakri::TypeName::Find(name))
        return found;
    return CorvaEngine::Object::StaticClass();
}

// Allocation and construction are separate steps. A null from s_Class.New raises before Construct
// can touch the object.
StoredListener* StoredListener::New()
{
    StoredListener* listener = static_cast<StoredListener*>(s_Class.New());
    if (listener == nullptr)
        Nakri::Raise(nullptr);
    listener->Construct();
    return listener;
}

// Also registered as the managed constructor, so both ways of creating a listener set the same
// defaults. The target and method name are left for others to fill in.
void StoredListener::Construct()
{
    m_Mode = ListenerMode::FromEvent;
    m_Arguments = static_cast<ListenerArgument*>(ListenerArgument::s_Class.New());
    if (m_Arguments == nullptr)
        Nakri::Raise(nullptr);
    m_ActiveState = kCallStateNew;
}

// Checks only that there is something to look up. Whether the target has such a method is settled
// later, by FindMethod in CreateRuntimeCall.
bool StoredListener::IsValid() const
{
    return CorvaEngine::Object::IsAlive(m_Target) && System::String::LengthOf(m_MethodName) != 0;
}

// A missing event, a listener that is off or a method that isn't found gives null instead of
// raising, so Initialize can go on to the next entry.
ListenerBase* StoredListener::CreateRuntimeCall(CorvaEventBase* event)
{
    if (event == nullptr || m_ActiveState == kCallStateOff)
        return nullptr;
    System::Reflection::MethodInfo* method = event->FindMethod(this);
    if (method == nullptr)
        return nullptr;
    // The mode is a serialized field and may hold a number outside the enum. There is no default
    // label: a mode of 7, say, matches no case and reaches the null at the end.
    switch (m_Mode)
    {
    // The argument comes from the invocation and not from m_Arguments, so making the listener is
    // left to the event.
    case ListenerMode::FromEvent:
        return event->CreateMethodListener(m_Target, method);
    case ListenerMode::NoArgument:
        return MethodListener<>::New(MethodListener<>::StaticClass(), m_Target, method);
    case ListenerMode::ObjectArgument:
        return CreateObjectArgumentCall(m_Target, method, m_Arguments);
    case ListenerMode::IntArgument:
        return StoredArgumentCall<int32_t>::New(m_Target, method, m_Arguments->m_IntArgument);
    case ListenerMode::FloatArgument:
        return StoredArgumentCall<float>::New(m_Target, method, m_Arguments->m_FloatArgument);
    // Text is a reference type, so it shares ReferenceStoredArgumentCall with the object mode and
    // only the call class differs. The int, float and bool modes each have a typed instantiation.
    case ListenerMode::StringArgument:
        return ReferenceStoredArgumentCall::New(StoredArgumentCallClassFor(System::String::StaticClass()), m_Target,
                                                method, m_Arguments->m_StringArgument);
    case ListenerMode::BoolArgument:
        return StoredArgumentCall<bool>::New(m_Target, method, m_Arguments->m_BoolArgument);
    }
    return nullptr;
}

// Resolves the stored type, drops a live argument that doesn't fit it, then chooses a call built
// for that type.
ListenerBase* StoredListener::CreateObjectArgumentCall(CorvaEngine::Object* target,
                                                       System::Reflection::MethodInfo* method,
                                                       ListenerArgument* arguments)
{
    if (arguments == nullptr)
        Nakri::RaiseNullReferenceException();
    const Nakri::ClassInfo* type = System::String::LengthOf(arguments->m_ObjectArgumentTypeName) != 0
                                       ? FindStoredArgumentType(arguments->m_ObjectArgumentTypeName)
                                       : CorvaEngine::Object::StaticClass();
    // With a stored type of Texture and a live TextAsset as argument, the call is still made but
    // passes null. IsAlive is tested first, so GetClass is called only on an argument reported as
    // alive.
    CorvaEngine::Object* argument = arguments->m_ObjectArgument;
    // A live argument of another type goes as null; a dead one as it is.
    if (CorvaEngine::Object::IsAlive(argument) && !argument->GetClass()->IsAssignableTo(type))
        argument = nullptr;
    // A stored type name may name a value type: an engine object is never
    // one, so the call gets the type's default value, where the type has a
    // stored-argument call at all. The reference body must not be built over
    // a value type's class.
    if (type->IsValueType())
    {
        // Types are compared by the address of their description. A name that resolves to int32_t
        // gives a call passing 0, whatever m_IntArgument holds.
        if (type == &Nakri::ValueTypeClass<bool>::s_Class)
            return StoredArgumentCall<bool>::New(target, method, false);
        if (type == &Nakri::ValueTypeClass<int32_t>::s_Class)
            return StoredArgumentCall<int32_t>::New(target, method, 0);
        if (type == &Nakri::ValueTypeClass<float>::s_Class)
            return StoredArgumentCall<float>::New(target, method, 0.0f);
        // Any other value type, an enum for instance, gets no listener, and Initialize passes over
        // the null.
        return nullptr;
    }
    // The class must derive from ListenerBase because the object built over it is returned as one;
    // a null or unrelated class ends here without a listener.
    const Nakri::ClassInfo* callClass = StoredArgumentCallClassFor(type);
    if (callClass == nullptr || !callClass->IsSubclassOf(ListenerBase::StaticClass()))
        return nullptr;
    return ReferenceStoredArgumentCall::New(callClass, target, method, argument);
}

StoredListenerList* StoredListenerList::New()
{
    StoredListenerList* list = static_cast<StoredListenerList*>(s_Class.New());
    if (list == nullptr)
        Nakri::Raise(nullptr);
    list->Construct();
    return list;
}

void StoredListenerList::Construct()
{
    m_Calls = Calls::New();
    if (m_Calls == nullptr)
        Nakri::Raise(nullptr);
}

// Keeps the stored order, since entries are visited front to back and added as they come. Nothing
// already in the runtime list is removed first.
void StoredListenerList::Initialize(ListenerList* calls, CorvaEventBase* event)
{
    if (m_Calls == nullptr)
        return;
    // The enumerator is let go also when a step raises.
    auto* enumerator = m_Calls->GetEnumerator();
    // Takes hold only once GetEnumerator has returned. From then on its destructor calls Dispose
    // on the normal way out as well as during unwinding.
    struct Release
    {
        decltype(enumerator) walk;
        ~Release() { walk->Dispose(); }
    } release{enumerator};
    while (enumerator->MoveNext())
    {
        // A null or invalid entry is skipped and does not end the walk: in a list of three whose
        // second target is dead, the first and third are still tried.
        StoredListener* stored = enumerator->GetCurrent();
        if (stored == nullptr || !stored->IsValid())
            continue;
        if (ListenerBase* call = stored->CreateRuntimeCall(event))
            calls->AddStoredListener(call);
    }
}

// FieldAttribute names no field, so each one belongs to the Field call before it and must move
// with it. The unary plus turns a capture-less lambda into a plain function pointer. The fields
// are private in the managed view though public in C++.
void ListenerArgument::Register(Nakri::ClassBuilder<ListenerArgument> c)
{
    using Former = Serialization::FormerlySerializedAsAttribute;
    constexpr uint32_t kStored = Nakri::kFieldPrivate;
    c.TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeSerializable)
        .Interface<ISerializationCallbackReceiver>()
        .Field("m_ObjectArgument", &ListenerArgument::m_ObjectArgument, kStored)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("objectArgument"); })
        .Field("m_ObjectArgumentTypeName", &ListenerArgument::m_ObjectArgumentTypeName, kStored)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("objectArgumentAssemblyTypeName"); })
        .Field("m_IntArgument", &ListenerArgument::m_IntArgument, kStored)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("intArgument"); })
        .Field("m_FloatArgument", &ListenerArgument::m_FloatArgument, kStored)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("floatArgument"); })
        .Field("m_StringArgument", &ListenerArgument::m_StringArgument, kStored)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("stringArgument"); })
        .Field("m_BoolArgument", &ListenerArgument::m_BoolArgument, kStored)
        .FieldAttribute<SerializeField>()
        .Method<&ListenerArgument::get_objectArgument>("get_objectArgument")
        .Method<&ListenerArgument::get_objectArgumentTypeName>("get_objectArgumentTypeName")
        .Method<&ListenerArgument::get_intArgument>("get_intArgument")
        .Method<&ListenerArgument::get_floatArgument>("get_floatArgument")
        .Method<&ListenerArgument::get_stringArgument>("get_stringArgument")
        .Method<&ListenerArgument::get_boolArgument>("get_boolArgument")
        .Method<&ListenerArgument::OnBeforeSerialize>("OnBeforeSerialize", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&ListenerArgument::OnAfterDeserialize>("OnAfterDeserialize",
                                                       Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

// m_ActiveState lists two earlier names, enabled and m_Enabled. When a stored field is renamed,
// its present name has to join the old ones, or data saved under it no longer matches a field.
void StoredListener::Register(Nakri::ClassBuilder<StoredListener> c)
{
    using Former = Serialization::FormerlySerializedAsAttribute;
    constexpr uint32_t kStored = Nakri::kFieldPrivate;
    c.TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeSerializable)
        .Field("m_Target", &StoredListener::m_Target, kStored)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("instance"); })
        .Field("m_MethodName", &StoredListener::m_MethodName, kStored)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("methodName"); })
        .Field("m_Mode", &StoredListener::m_Mode, kStored)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("mode"); })
        .Field("m_Arguments", &StoredListener::m_Arguments, kStored)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("arguments"); })
        .Field("m_ActiveState", &StoredListener::m_ActiveState, kStored)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("enabled"); })
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("m_Enabled"); })
        .Constructor<&StoredListener::Construct>()
        .Method<&StoredListener::get_target>("get_target")
        .Method<&StoredListener::get_methodName>("get_methodName")
        .Method<&StoredListener::get_mode>("get_mode")
        .Method<&StoredListener::get_arguments>("get_arguments")
        .Method<&StoredListener::IsValid>("IsValid")
        .Method<&StoredListener::CreateRuntimeCall>("CreateRuntimeCall")
        .Method<&StoredListener::CreateObjectArgumentCall>("CreateObjectArgumentCall", Nakri::kMethodPrivate);
}

void StoredListenerList::Register(Nakri::ImageBuilder& image)
{
    using ValueRules::kEnumConstant;
    image.Class<ListenerMode>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("FromEvent", &kEnumConstant<ListenerMode::FromEvent>)
        .StaticField("NoArgument", &kEnumConstant<ListenerMode::NoArgument>)
        .StaticField("ObjectArgument", &kEnumConstant<ListenerMode::ObjectArgument>)
        .StaticField("IntArgument", &kEnumConstant<ListenerMode::IntArgument>)
        .StaticField("FloatArgument", &kEnumConstant<ListenerMode::FloatArgument>)
        .StaticField("StringArgument", &kEnumConstant<ListenerMode::StringArgument>)
        .StaticField("BoolArgument", &kEnumConstant<ListenerMode::BoolArgument>);
    ListenerArgument::Register(image.Class<ListenerArgument>());
    StoredListener::Register(image.Class<StoredListener>());
    // StaticField takes an address, so the constant needs storage that outlives this function,
    // which static provides.
    static constexpr int32_t kDefaultCapacity = Calls::kDefaultCapacity;
    // This list instance is registered as a class of its own. GenericInstanceOf ties it to the
    // generic list definition, with StoredListener as the type argument.
    image.Class<Calls>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class, {StoredListener::StaticClass()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &Calls::_items, Nakri::kFieldPrivate)
        .Field("_size", &Calls::_size, Nakri::kFieldPrivate)
        .Field("_version", &Calls::_version, Nakri::kFieldPrivate);
    using Former = Serialization::FormerlySerializedAsAttribute;
    image.Class<StoredListenerList>()
        .TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeSerializable)
        .Field("m_Calls", &StoredListenerList::m_Calls, Nakri::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("m_Listeners"); })
        .Constructor<&StoredListenerList::Construct>()
        .Method<&StoredListenerList::Initialize>("Initialize");
}
} // namespace Events
} // namespace CorvaEngine
