#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/NetworkMessageInfo.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/NetworkPacketExercise.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* kFuzzScriptImageName = "NetworkFuzzScripts.dll";

// Remote calls of every parameter kind the network carries.
class FuzzedCalls : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(FuzzedCalls, CorvaEngine::MonoBehaviour)

public:
    void Scalars(bool, int32_t, float, System::String*) {}
    void Values(CorvaEngine::NetworkPlayer, CorvaEngine::NetworkViewID, CorvaEngine::Vector3, CorvaEngine::Quaternion,
                CorvaEngine::NetworkMessageInfo)
    {
    }
    void Arrays(Nakri::Array<bool>*, Nakri::Array<uint8_t>*, Nakri::Array<int32_t>*, Nakri::Array<float>*,
                Nakri::Array<CorvaEngine::NetworkPlayer>*, Nakri::Array<CorvaEngine::NetworkViewID>*,
                Nakri::Array<CorvaEngine::Vector3>*, Nakri::Array<CorvaEngine::Quaternion>*)
    {
    }
    void Strings(System::String*, System::String*) {}
};

void RegisterFuzzScriptImage(Nakri::ImageBuilder& image)
{
    image.Class<FuzzedCalls>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&FuzzedCalls::Scalars>("Scalars")
        .Method<&FuzzedCalls::Values>("Values")
        .Method<&FuzzedCalls::Arrays>("Arrays")
        .Method<&FuzzedCalls::Strings>("Strings");
}

networkpacketfuzz::ScriptTarget s_Script;
} // namespace

constinit Nakri::ClassInfo FuzzedCalls::s_Class{Nakri::DescribeClass<FuzzedCalls>("NetworkFuzz", "FuzzedCalls")};

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    InitializeBehaviourManagers();
    GetTypeRegistry().CallInitializeClassHooks();
    GetMessageHandler().ResolveCallbacks();
    SetScriptingExceptionsFatal(false);
    if (!Nakri::AddImage(kFuzzScriptImageName, &RegisterFuzzScriptImage))
        std::abort();
    const char* const arguments[] = {""};
    if (!InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments))
        std::abort();
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kFuzzScriptImageName));
    mono->AfterLoad(0);
    DelayedCallManager* calls = static_cast<DelayedCallManager*>(
        CreateObjectFromType(&TypeRecords::DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kManagerDelayedCallManager, calls);
    CreateManagedAttributeManager();
    GameObject* gameObject = CreateGameObject("Receiver", "Transform", nullptr);
    core::string error;
    s_Script.behaviour = static_cast<MonoBehaviour*>(AddComponent(
        *gameObject, &TypeRecords::MonoBehaviour, reinterpret_cast<ScriptingClassPtr>(&FuzzedCalls::s_Class), &error));
    if (s_Script.behaviour == nullptr)
        std::abort();
    for (const Nakri::MethodInfo* method : FuzzedCalls::s_Class.GetMethods())
        for (const char* name : {"Scalars", "Values", "Arrays", "Strings"})
            if (std::strcmp(method->GetName(), name) == 0)
                s_Script.methods.push_back(method);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    networkpacketfuzz::ExerciseNetworkPacket(data, size, &s_Script);
    return 0;
}
