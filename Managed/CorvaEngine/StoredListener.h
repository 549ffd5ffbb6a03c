#pragma once

// The listeners of a persistent event as the scene or asset stores them:
// a target, a method name, a mode and one fixed argument each.

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace CorvaEngine
{
class Object;

namespace Events
{
class CorvaEventBase;
class ListenerBase;
class ListenerList;

// What a stored listener calls its method with.
enum class ListenerMode : int32_t
{
    FromEvent = 0,
    NoArgument = 1,
    ObjectArgument = 2,
    IntArgument = 3,
    FloatArgument = 4,
    StringArgument = 5,
    BoolArgument = 6,
};

// A listener that is switched off; every other call state leaves it on.
inline constexpr int32_t kCallStateOff = 0;
inline constexpr int32_t kCallStateNew = 2;

// One stored listener's fixed argument.
class ListenerArgument : public System::Object
{
    NAKRI_CLASS(ListenerArgument, System::Object)

public:
    CorvaEngine::Object* get_objectArgument() const { return m_ObjectArgument; }
    System::String* get_objectArgumentTypeName() const { return m_ObjectArgumentTypeName; }
    int32_t get_intArgument() const { return m_IntArgument; }
    float get_floatArgument() const { return m_FloatArgument; }
    System::String* get_stringArgument() const { return m_StringArgument; }
    bool get_boolArgument() const { return m_BoolArgument; }

    // Both cut the stored type name before its version, culture and key.
    void OnBeforeSerialize() { TrimStoredTypeName(); }
    void OnAfterDeserialize() { TrimStoredTypeName(); }
    void TrimStoredTypeName();

    static void Register(Nakri::ClassBuilder<ListenerArgument> c);

    CorvaEngine::Object* m_ObjectArgument = nullptr;
    System::String* m_ObjectArgumentTypeName = nullptr;
    int32_t m_IntArgument = 0;
    float m_FloatArgument = 0.0f;
    System::String* m_StringArgument = nullptr;
    bool m_BoolArgument = false;
};

// The type a stored type name names: tried in the engine assembly when it
// names none, then as it is; CorvaEngine.Object when empty or unknown.
const Nakri::ClassInfo* FindStoredArgumentType(const System::String* typeName);

// One stored listener.
class StoredListener : public System::Object
{
    NAKRI_CLASS(StoredListener, System::Object)

public:
    static StoredListener* New();
    void Construct();

    CorvaEngine::Object* get_target() const { return m_Target; }
    System::String* get_methodName() const { return m_MethodName; }
    ListenerMode get_mode() const { return m_Mode; }
    ListenerArgument* get_arguments() const { return m_Arguments; }

    // A live target and a method name.
    bool IsValid() const;
    // The runtime listener, or null when it is off, nothing is found or the
    // mode is unknown.
    ListenerBase* CreateRuntimeCall(CorvaEventBase* event);
    static ListenerBase* CreateObjectArgumentCall(CorvaEngine::Object* target, System::Reflection::MethodInfo* method,
                                                  ListenerArgument* arguments);

    static void Register(Nakri::ClassBuilder<StoredListener> c);

    CorvaEngine::Object* m_Target = nullptr;
    System::String* m_MethodName = nullptr;
    ListenerMode m_Mode = ListenerMode::FromEvent;
    ListenerArgument* m_Arguments = nullptr;
    int32_t m_ActiveState = kCallStateNew;
};

// The stored listeners of one event, in call order.
class StoredListenerList : public System::Object
{
    NAKRI_CLASS(StoredListenerList, System::Object)

public:
    using Calls = System::Collections::Generic::List<StoredListener*>;

    static StoredListenerList* New();
    void Construct();

    // Builds and adds the runtime listener of every valid stored one.
    void Initialize(ListenerList* calls, CorvaEventBase* event);

    static void Register(Nakri::ImageBuilder& image);

    Calls* m_Calls = nullptr;
};
} // namespace Events
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Events::ListenerMode);
