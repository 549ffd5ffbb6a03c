/*
 * Implements the base of the script events: it keeps listeners added in code and listeners stored
 * with the asset, finds the methods the stored ones name, and calls them all when the event is
 * raised. Stored listeners are turned into calls lazily. A change only clears those calls and sets
 * m_StoredListenersChanged, and the next RebuildRaiseList makes them again before it asks the
 * listener list for what to call. Method lookup goes from the listener's mode to one parameter
 * type and then up the target's class chain. The end of the code registers the base class, the
 * generic definitions and two concrete events.
 */
#include "Managed/CorvaEngine/CorvaEvent.h"

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/SerializationAttributes.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <string>

namespace CorvaEngine
{
namespace Events
{
constinit Nakri::ClassInfo CorvaEventBase::s_Class{
    Nakri::DescribeClass<CorvaEventBase>("CorvaEngine.Events", "CorvaEventBase")};

namespace
{
// Boolean, character, integers of every width, native integers, floats.
bool IsPrimitive(const Nakri::ClassInfo* klass)
{
    // Enums are ruled out explicitly, so an enum parameter does not pass for the integer it is
    // stored as.
    if (klass == nullptr || !klass->IsValueType() || klass->IsEnum())
        return false;
    const Nakri::TypeCode code = klass->GetTypeCode();
    return (code >= Nakri::kTypeCodeBoolean && code <= Nakri::kTypeCodeR8) || code == Nakri::kTypeCodeIntPtr ||
           code == Nakri::TypeCode(0x19);
}

// Includes private methods but no static ones, because a listener is always called on a target
// object.
constexpr int32_t kInstanceAnyAccess =
    int32_t(System::Reflection::BindingFlags::Instance | System::Reflection::BindingFlags::Public |
            System::Reflection::BindingFlags::NonPublic);
} // namespace

std::string AssemblyQualifiedName(const Nakri::ClassInfo* klass)
{
    const Nakri::Image* image = klass->GetImage();
    return klass->GetTypeName() + ", " + (image != nullptr ? image->GetAssemblyName() : std::string("CorvaEngine")) +
           ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
}

void CorvaEventBase::Construct()
{
    m_ListenerCalls = ListenerList::New();
    m_StoredListeners = StoredListenerList::New();
    WriteTypeName();
    // Starts as changed, so the first raise builds the calls for whatever stored listeners there
    // are by then.
    m_StoredListenersChanged = true;
}

void CorvaEventBase::WriteTypeName()
{
    // GetClass gives the concrete event class, so a derived event records its own name and not
    // that of this base.
    m_TypeName = System::String::New(AssemblyQualifiedName(GetClass()).c_str());
}

// Returns the nearest match going up from the target's class, or null when there is none. With a
// count of 0 the parameter types are never read and may be null.
System::Reflection::MethodInfo* CorvaEventBase::FindListenerMethod(System::Object* target, System::String* name,
                                                                   const Nakri::ClassInfo* const* parameterTypes,
                                                                   int32_t count)
{
    if (target == nullptr)
        Nakri::RaiseNullReferenceException();
    const std::string methodName = System::String::ToUtf8(name);
    // The walk stops short of System::Object, so a method declared only there cannot become a
    // listener.
    for (const Nakri::ClassInfo* klass = target->GetClass(); klass != nullptr && klass != &System::Object::s_Class;
         klass = klass->GetParent())
    {
        const Nakri::MethodInfo* method =
            Nakri::FindMethodByFlags(klass, methodName.c_str(), kInstanceAnyAccess, parameterTypes, count);
        if (method == nullptr)
            continue;
        // The lookup may accept a parameter that is not the exact type. A method taking object,
        // found for an int argument, is turned down here because one is primitive and the other is
        // not. The walk then goes on to the parent class and does not try other overloads of the
        // same class.
        bool agree = true;
        for (int32_t i = 0; i < count && agree; ++i)
            agree = IsPrimitive(method->GetParameter(i).type) == IsPrimitive(parameterTypes[i]);
        if (agree)
            return System::Reflection::MethodInfo::Of(method);
    }
    return nullptr;
}

// Works out the object argument's type from the stored name and leaves the rest to the overload
// below. That type only matters in the ObjectArgument mode.
System::Reflection::MethodInfo* CorvaEventBase::FindMethod(StoredListener* listener)
{
    if (listener == nullptr || listener->m_Arguments == nullptr)
        Nakri::RaiseNullReferenceException();
    const Nakri::ClassInfo* argumentType = CorvaEngine::Object::StaticClass();
    // An empty name leaves the engine's Object as the type. A name that resolves to nothing gives
    // null, which the overload below also turns into Object.
    if (System::String::LengthOf(listener->m_Arguments->m_ObjectArgumentTypeName) != 0)
        argumentType = FindStoredArgumentType(listener->m_Arguments->m_ObjectArgumentTypeName);
    return FindMethod(listener->m_MethodName, listener->m_Target, listener->m_Mode, argumentType);
}

System::Reflection::MethodInfo* CorvaEventBase::FindMethod(System::String* name, System::Object* target,
                                                           ListenerMode mode, const Nakri::ClassInfo* argumentType)
{
    const Nakri::ClassInfo* parameter = nullptr;
    switch (mode)
    {
    // Here the event's own argument types decide, and only the concrete event class knows them, so
    // the search goes to its override.
    case ListenerMode::FromEvent:
        return FindMethodForEvent(name, target);
    case ListenerMode::NoArgument:
        return FindListenerMethod(target, name, nullptr, 0);
    case ListenerMode::ObjectArgument:
        parameter = argumentType != nullptr ? argumentType : CorvaEngine::Object::StaticClass();
        break;
    case ListenerMode::IntArgument:
        parameter = &Nakri::ValueTypeClass<int32_t>::s_Class;
        break;
    case ListenerMode::FloatArgument:
        parameter = &Nakri::ValueTypeClass<float>::s_Class;
        break;
    case ListenerMode::StringArgument:
        parameter = System::String::StaticClass();
        break;
    case ListenerMode::BoolArgument:
        parameter = &Nakri::ValueTypeClass<bool>::s_Class;
        break;
    // A mode outside the listed values gives null, the same result as a method that was not found.
    default:
        return nullptr;
    }
    return FindListenerMethod(target, name, &parameter, 1);
}

ListenerList* CorvaEventBase::GetListenerCalls()
{
    // An event made without its constructor gets its list on first use.
    if (m_ListenerCalls == nullptr)
        m_ListenerCalls = ListenerList::New();
    return m_ListenerCalls;
}

// The old calls go at once, but the new ones wait for the next raise, so several changes in a row
// cost a single rebuild. Listeners added in code are not what is cleared here.
void CorvaEventBase::MarkStoredListenersChanged()
{
    GetListenerCalls()->ClearStoredListeners();
    m_StoredListenersChanged = true;
}

void CorvaEventBase::RebuildStoredListenerCalls()
{
    if (!m_StoredListenersChanged)
        return;
    // An event without a stored list has nothing to build, yet the flag is still cleared below so
    // that later raises return early.
    if (m_StoredListeners != nullptr)
        m_StoredListeners->Initialize(GetListenerCalls(), this);
    // Cleared last: if Initialize raises, the flag stays set and the next raise tries again.
    m_StoredListenersChanged = false;
}

CorvaEventBase::Listeners* CorvaEventBase::RebuildRaiseList()
{
    // Has to come first, because the raise list is put together from the calls this adds.
    RebuildStoredListenerCalls();
    return GetListenerCalls()->BuildRaiseList();
}

void CorvaEventBase::Invoke(Nakri::Array<System::Object*>* arguments)
{
    Listeners* listeners = BuildRaiseList();
    // The count is read on every pass. All listeners get the same argument array, and an exception
    // leaving one of them ends the loop, so those after it are not called.
    for (int32_t i = 0; i < listeners->Count(); ++i)
        (*listeners)[i]->Invoke(arguments);
}

// Loading may have replaced the stored listeners, so calls made from the earlier ones are dropped.
// The type name is written afresh, so a loaded name that no longer fits the class does not
// survive.
void CorvaEventBase::OnAfterDeserialize()
{
    MarkStoredListenersChanged();
    WriteTypeName();
}

System::String* CorvaEventBase::ToString()
{
    const std::string text = GetClass()->GetTypeName() + " " + GetClass()->GetFullName();
    return System::String::New(text.c_str());
}

void CorvaEventBase::Register(Nakri::ClassBuilder<CorvaEventBase> c)
{
    using Former = Serialization::FormerlySerializedAsAttribute;
    using ArrayInvoke = void (CorvaEventBase::*)(Nakri::Array<System::Object*>*);
    // A FieldAttribute call applies to the field named just before it, so the order of this chain
    // matters. The former name lets data saved under m_PersistentListeners still load. The casts
    // pick one overload of FindMethod and of Invoke, which could not be named as template
    // arguments otherwise.
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable | Nakri::kTypeAbstract)
        .Interface<ISerializationCallbackReceiver>()
        .Field("m_ListenerCalls", &CorvaEventBase::m_ListenerCalls, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("m_StoredListeners", &CorvaEventBase::m_StoredListeners, Nakri::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<Former>(+[](Former* a) { a->SetOldName("m_PersistentListeners"); })
        .Field("m_TypeName", &CorvaEventBase::m_TypeName, Nakri::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_StoredListenersChanged", &CorvaEventBase::m_StoredListenersChanged,
               Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .AbstractMethod<System::Reflection::MethodInfo*(System::String*, System::Object*)>("FindMethodForEvent",
                                                                                           Nakri::kMethodPrivate)
        .AbstractMethod<ListenerBase*(System::Object*, System::Reflection::MethodInfo*)>("CreateMethodListener",
                                                                                         Nakri::kMethodPrivate)
        .Constructor<&CorvaEventBase::Construct>()
        .Method<static_cast<System::Reflection::MethodInfo* (CorvaEventBase::*)(StoredListener*)>(
            &CorvaEventBase::FindMethod)>("FindMethod", Nakri::kMethodPrivate)
        .Method<&CorvaEventBase::MarkStoredListenersChanged>("MarkStoredListenersChanged", Nakri::kMethodPrivate)
        .Method<&CorvaEventBase::RebuildStoredListenerCalls>("RebuildStoredListenerCalls", Nakri::kMethodPrivate)
        .Method<&CorvaEventBase::BuildRaiseList>("BuildRaiseList", Nakri::kMethodPrivate)
        .Method<static_cast<ArrayInvoke>(&CorvaEventBase::Invoke)>("Invoke", Nakri::kMethodPrivate)
        .Method<&CorvaEventBase::OnBeforeSerialize>("OnBeforeSerialize", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&CorvaEventBase::OnAfterDeserialize>("OnAfterDeserialize", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&CorvaEventBase::ToString>("ToString", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

void RegisterPersistentEvents(Nakri::ImageBuilder& image)
{
    RegisterMethodListeners(image);
    StoredListenerList::Register(image);
    CorvaEventBase::Register(image.Class<CorvaEventBase>());
    // These are the open generic types for one to four arguments; they serve as definitions that
    // closed events refer to.
    image.Class<CorvaEventDefinition<1>>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    image.Class<CorvaEventDefinition<2>>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    image.Class<CorvaEventDefinition<3>>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    image.Class<CorvaEventDefinition<4>>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    Detail::RegisterEventClass(image.Class<CorvaEvent<>>());
    auto intEvent = image.Class<CorvaEvent<int32_t>>();
    // Ties the closed event to the one-argument definition with int as its argument, so that
    // definition is registered before it.
    intEvent.GenericInstanceOf(&CorvaEventDefinition<1>::s_Class, {&Nakri::ValueTypeClass<int32_t>::s_Class});
    Detail::RegisterEventClass(intEvent);
    // Invoke is itself a template here, so the empty argument list is needed to name one concrete
    // function to register.
    intEvent.Method<&CorvaEvent<int32_t>::Invoke<>>("Invoke");
}
} // namespace Events
} // namespace CorvaEngine
