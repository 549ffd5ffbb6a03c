#include "tests/Managed/CorvaEngine/EngineServiceTestCalls.h"

#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/RegistrationLists.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstddef>
#include <cstring>

namespace EngineApiTests
{
namespace
{
using CorvaEngine::Quaternion;
using CorvaEngine::Vector3;

template <class Function> Nakri::InternalCallFunction Native(Function* function)
{
    return reinterpret_cast<Nakri::InternalCallFunction>(function);
}

std::string Utf8(const System::String* text)
{
    return System::String::ToUtf8(text);
}

// --- Object -------------------------------------------------------------------

bool HoldsIDAt(const ::Object& object, std::size_t offset)
{
    int32_t value;
    std::memcpy(&value, reinterpret_cast<const std::byte*>(&object) + offset, sizeof(value));
    return value == object.GetInstanceID();
}

// The one offset at which two objects hold their own (different) IDs.
int32_t InstanceIDOffset()
{
    ++GetServiceRecord().offsetQueries;
    GameObject* first = NewTestObject<GameObject>();
    GameObject* second = NewTestObject<GameObject>();
    int32_t found = -1;
    for (std::size_t offset = 0; offset + sizeof(int32_t) <= sizeof(::Object) && found < 0; offset += sizeof(int32_t))
        if (HoldsIDAt(*first, offset) && HoldsIDAt(*second, offset))
            found = int32_t(offset);
    DestroySingleObject(first);
    DestroySingleObject(second);
    return found;
}

CorvaEngine::Object* Cloned(const char* call, CorvaEngine::Object* source, System::Object* parent = nullptr,
                            bool worldPositionStays = false)
{
    ServiceRecord& record = GetServiceRecord();
    record.clones.push_back(call);
    record.cloneSource = source;
    record.cloneParent = parent;
    record.cloneWorldPositionStays = worldPositionStays;
    // Cloning needs the source's engine object.
    GetNativeObjectOrThrow(source);
    return source;
}

CorvaEngine::Object* CloneSingle(CorvaEngine::Object* source)
{
    return Cloned("CloneSingle", source);
}

CorvaEngine::Object* CloneSingleWithParent(CorvaEngine::Object* source, CorvaEngine::Transform* parent,
                                           ScriptingBool worldPositionStays)
{
    return Cloned("CloneSingleWithParent", source, parent, worldPositionStays.IsTrue());
}

CorvaEngine::Object* InstantiateSingle(CorvaEngine::Object* source, Vector3*, Quaternion*)
{
    return Cloned("InstantiateSingle", source);
}

CorvaEngine::Object* InstantiateSingleWithParent(CorvaEngine::Object* source, CorvaEngine::Transform* parent, Vector3*,
                                                 Quaternion*)
{
    return Cloned("InstantiateSingleWithParent", source, parent);
}

Nakri::Array<CorvaEngine::Object*>* FindObjectsOfType(System::Type*)
{
    return GetServiceRecord().foundObjects;
}

// --- Scenes ---------------------------------------------------------------------

System::Object* RecordSceneLoad(System::String* name, int32_t index, ScriptingBool additive, ScriptingBool mustComplete)
{
    GetServiceRecord().sceneLoads.push_back(Utf8(name) + " " + std::to_string(index) + " " +
                                            std::to_string(additive.value) + " " + std::to_string(mustComplete.value));
    return nullptr;
}

// --- Unhandled exceptions --------------------------------------------------------------

void RecordUnhandled(System::String* type, System::String* message, System::String* stack)
{
    const auto text = [](System::String* s) { return s != nullptr ? Utf8(s) : std::string("(null)"); };
    GetServiceRecord().unhandled.push_back({text(type), text(message), text(stack)});
}
} // namespace

ServiceRecord& GetServiceRecord()
{
    static ServiceRecord record;
    return record;
}

void RegisterEngineServiceTestCalls()
{
    RegisterInternalCall("CorvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()", Native(&InstanceIDOffset));
    RegisterInternalCall("CorvaEngine.Object::Internal_CloneSingle(CorvaEngine.Object)", Native(&CloneSingle));
    RegisterInternalCall("CorvaEngine.Object::Internal_CloneSingleWithParent(CorvaEngine.Object,CorvaEngine.Transform,"
                         "System.Boolean)",
                         Native(&CloneSingleWithParent));
    RegisterInternalCall("CorvaEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(CorvaEngine.Object,"
                         "CorvaEngine.Vector3&,CorvaEngine.Quaternion&)",
                         Native(&InstantiateSingle));
    RegisterInternalCall("CorvaEngine.Object::INTERNAL_CALL_Internal_InstantiateSingleWithParent(CorvaEngine.Object,"
                         "CorvaEngine.Transform,CorvaEngine.Vector3&,CorvaEngine.Quaternion&)",
                         Native(&InstantiateSingleWithParent));
    RegisterInternalCall("CorvaEngine.Object::FindObjectsOfType(System.Type)", Native(&FindObjectsOfType));

    RegisterInternalCall("CorvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,"
                         "System.Int32,System.Boolean,System.Boolean)",
                         Native(&RecordSceneLoad));
    RegisterInternalCall("CorvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System.String,"
                         "System.String,System.String)",
                         Native(&RecordUnhandled));
}
} // namespace EngineApiTests
