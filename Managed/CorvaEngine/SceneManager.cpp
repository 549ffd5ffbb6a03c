#include "Managed/CorvaEngine/SceneManager.h"

#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::SceneManagement::LoadSceneMode>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::SceneManagement::LoadSceneMode>("CorvaEngine.SceneManagement", "LoadSceneMode")};

namespace CorvaEngine
{
namespace SceneManagement
{
constinit Nakri::ClassInfo SceneManager::s_Class{
    Nakri::DescribeClass<SceneManager>("CorvaEngine.SceneManagement", "SceneManager")};

void SceneManager::LoadScene(System::String* name, LoadSceneMode mode)
{
    LoadSceneAsyncNameIndexInternal(name, -1, mode == LoadSceneMode::Additive, true);
}

AsyncOperation* SceneManager::LoadSceneAsyncNameIndexInternal(System::String* name, int32_t buildIndex, bool additive,
                                                              bool mustCompleteNextFrame)
{
    static constinit InternalCall<AsyncOperation*(System::String*, int32_t, ScriptingBool, ScriptingBool)> call(
        "CorvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal");
    return call(name, buildIndex, ScriptingBool(additive), ScriptingBool(mustCompleteNextFrame));
}

void SceneManager::Register(Nakri::ImageBuilder& image)
{
    image.Class<LoadSceneMode>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Single", &ValueRules::kEnumConstant<LoadSceneMode::Single>)
        .StaticField("Additive", &ValueRules::kEnumConstant<LoadSceneMode::Additive>);
    image.Class<SceneManager>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&SceneManager::LoadScene>("LoadScene")
        .Method<&SceneManager::LoadSceneAsyncNameIndexInternal>("LoadSceneAsyncNameIndexInternal",
                                                                Nakri::kMethodPrivate);
}
} // namespace SceneManagement
} // namespace CorvaEngine
