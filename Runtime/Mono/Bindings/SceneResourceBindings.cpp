/*
 * Carries script calls for scene loading, resources, player preferences, text assets and
 * asynchronous operations to the native engine. Native objects go back to scripts as managed
 * wrappers, and a wrapper passed in is resolved to its native object before use. Loads that take
 * time return an AsyncOperation wrapper, which the script then polls or adjusts through the
 * accessors at the end. Asset-bundle requests are such operations too, narrowed to their own kind
 * before their assets are read.
 */
#include "Runtime/Mono/Bindings/SceneResourceBindings.h"

#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/Bindings/GameObjectBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/SceneManager/AssetBundleManager.h"
#include "Runtime/SceneManager/AssetBundleRequest.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/LoadOperation.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/LoadingServices.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/ClassInfo.h"

#include <cstring>

namespace
{
// Turns the wrapper back into the native operation stored in its m_Ptr. The OrThrow lookup is what
// allows the result to be dereferenced without a null test.
AsyncOperation& Operation(CorvaEngine::AsyncOperation* self)
{
    return *GetNativeRecordOrThrow<AsyncOperation>(self);
}

// PlayerPrefs takes std::string, so the text is copied from the engine's string type by pointer
// and length rather than up to a terminator.
std::string Utf8(System::String* text)
{
    const core::string converted = ScriptingStringToCoreString(text);
    return std::string(converted.data(), converted.size());
}
} // namespace

// Takes over the caller's reference to the operation: on success the wrapper holds the pointer
// with no extra retain, and on failure the reference is released here. Callers must not release it
// themselves afterwards.
CorvaEngine::AsyncOperation* CreateScriptingAsyncOperation(AsyncOperation* operation)
{
    // Lets callers pass on the result of a load that did not start; the script then gets null.
    if (operation == nullptr)
        return nullptr;
    auto* wrapper = static_cast<CorvaEngine::AsyncOperation*>(
        NewScriptingObject(GetCoreScriptingClasses().Class(kCoreAsyncOperation)));
    if (wrapper == nullptr)
    {
        // The release has to come before the raise, because control does not come back from it and
        // no wrapper exists to hold the operation.
        operation->Release();
        Nakri::Raise(nullptr);
    }
    wrapper->m_Ptr.value = operation;
    return wrapper;
}

// --- Scenes and resources ---------------------------------------------------------

CorvaEngine::AsyncOperation* SceneManager_LoadSceneAsyncNameIndexInternal(System::String* name, int32_t buildIndex,
                                                                          ScriptingBool additive,
                                                                          ScriptingBool mustCompleteNextFrame)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr();
    if (scenes == nullptr)
        return nullptr;
    const int32_t mode = additive.IsTrue() ? RuntimeSceneManager::kLoadAdditive : RuntimeSceneManager::kLoadSingle;
    LoadSceneOperation* operation = scenes->LoadSceneAsyncByNameOrIndex(ScriptingStringToCoreString(name), buildIndex,
                                                                        mode, mustCompleteNextFrame.IsTrue());
    return CreateScriptingAsyncOperation(operation);
}

namespace
{
// Walks the entries registered under one path and returns the first that fits the wanted class, so
// when several assets share a path their order in the range decides. Returns null when none fits.
CorvaEngine::Object* FindLoadedResource(ResourceManager& resources, const core::string& key, System::Type* type,
                                        const Nakri::ClassInfo* wanted)
{
    const ResourceManager::range entries = resources.GetPathRange(key);
    for (ResourceManager::iterator entry = entries.first; entry != entries.second; ++entry)
    {
        const int32_t instanceID = entry->second.GetInstanceID();
        // Dependencies first: an asset read before its scripts loses its
        // script components' fields.
        resources.PreloadDependencies(instanceID);
        Object* object = ResolveInstanceID(instanceID);
        // An entry that does not resolve is skipped, so a later one under the same path can still
        // match.
        if (object == nullptr)
            continue;
        System::Object* wrapper = GetOrCreateScriptingWrapper(object);
        if (wrapper != nullptr && wrapper->GetClass()->IsSubclassOf(wanted))
            return static_cast<CorvaEngine::Object*>(wrapper);
        // A prefab path asked for with a component type: that component of
        // the prefab's root.
        if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
        {
            // Reached when the object's own wrapper did not fit. For a path to a prefab and a
            // component type, the GameObject fails the class test above and this query then looks
            // for the component on it.
            ComponentQuery query;
            query.gameObject = gameObject;
            query.type = type;
            // The result is cast to a single object below, so the query has to ask for one match
            // and not a list.
            query.firstOnly = true;
            // A prefab's root may be inactive, and its components should still be found.
            query.includeInactive = true;
            query.resultOfSearchedType = true;
            if (System::Object* component = ScriptingGetComponents(query))
                return static_cast<CorvaEngine::Object*>(component);
        }
    }
    return nullptr;
}
} // namespace

// A null type goes to the argument check, whereas a missing resource manager, an unknown class or
// an unmatched path gives null.
CorvaEngine::Object* Resources_Load(System::String* path, System::Type* type)
{
    RequireNonNullArgument(type);
    const Nakri::ClassInfo* wanted = GetScriptingClassFromSystemType(type);
    ResourceManager* resources = GetResourceManager();
    if (resources == nullptr || wanted == nullptr)
        return nullptr;
    // Works on a native copy, so the script's string stays unchanged. Backslashes become slashes
    // before the lookup: Enemies\Orc is searched as Enemies/Orc.
    core::string key = ScriptingStringToCoreString(path);
    for (char& c : key)
        if (c == '\\')
            c = '/';
    CorvaEngine::Object* found = FindLoadedResource(*resources, key, type, wanted);
    // Procedural materials the load brought in are generated before the
    // caller sees them, found or not.
    const LoadingGraphicsServices& graphics = GetLoadingGraphicsServices();
    // Both function pointers are optional, and each is tested before it is called. The wait is
    // skipped unless the procedural system reports that it exists.
    if (graphics.proceduralSystemExists != nullptr && graphics.proceduralSystemExists() &&
        graphics.proceduralWaitForAll != nullptr)
        graphics.proceduralWaitForAll();
    return found;
}

// Unloads one persistent asset. A wrapper with no native object is ignored silently, while objects
// that are not persistent, GameObjects and ordinary components are refused with a logged error.
void Resources_UnloadAsset(CorvaEngine::Object* asset)
{
    Object* object = GetCachedNativePointer(asset);
    if (object == nullptr)
        return;
    const int32_t instanceID = object->GetInstanceID();
    if (!object->IsPersistent())
    {
        LogReport(kLogModeError, "UnloadAsset can only be used on assets;", instanceID);
        return;
    }
    // A scriptable object is a MonoBehaviour here and so also counts as a Component. The flag
    // exempts it from the component refusal below, which still catches scripts attached to
    // GameObjects.
    MonoBehaviour* script = object->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(object) : nullptr;
    const bool scriptableObject = script != nullptr && script->IsScriptableObjectKind();
    if (object->Is<GameObject>() || (object->Is<Corva::Component>() && !scriptableObject))
    {
        LogReport(kLogModeError,
                  "UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components "
                  "or AssetBundles",
                  instanceID);
        return;
    }
    // A script can decline at this point, in which case it stays loaded and nothing is logged
    // here.
    if (script != nullptr && !script->PrepareForUnload())
        return;
    // Unloaded, not destroyed: a later reference loads it again.
    DestroySingleObjectUnreported(object);
}

CorvaEngine::AsyncOperation* Resources_UnloadUnusedAssets()
{
    return CreateScriptingAsyncOperation(UnloadUnusedAssetsOperation::UnloadUnusedAssets(true));
}

// --- Player preferences ---------------------------------------------------------------

ScriptingBool PlayerPrefs_TrySetInt(System::String* key, int32_t value)
{
    // The store's own result goes back to the script, so a value that was not accepted shows up as
    // false.
    return ScriptingBool(PlayerPrefs::SetInt(Utf8(key), value));
}

ScriptingBool PlayerPrefs_TrySetSetString(System::String* key, System::String* value)
{
    return ScriptingBool(PlayerPrefs::SetString(Utf8(key), Utf8(value)));
}

int32_t PlayerPrefs_GetInt(System::String* key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(Utf8(key), defaultValue);
}

System::String* PlayerPrefs_GetString(System::String* key, System::String* defaultValue)
{
    // The value is kept in a local because the managed string is built from its buffer on the next
    // line.
    const std::string value = PlayerPrefs::GetString(Utf8(key), Utf8(defaultValue));
    return CreateScriptingStringWithLength(value.data(), value.size());
}

ScriptingBool PlayerPrefs_HasKey(System::String* key)
{
    return ScriptingBool(PlayerPrefs::HasKey(Utf8(key)));
}

void PlayerPrefs_DeleteKey(System::String* key)
{
    PlayerPrefs::DeleteKey(Utf8(key));
}

void PlayerPrefs_Save()
{
    PlayerPrefs::Sync();
}

// --- TextAsset ----------------------------------------------------------------------------

System::String* TextAsset_get_text(CorvaEngine::Object* self)
{
    const core::string& script = GetNativeObjectOrThrow<TextAsset>(self)->GetScript();
    // The text ends at the first zero byte, or at the full size if there is none. An asset holding
    // the four bytes a, b, 0, c reads as "ab" here, while TextAsset_get_bytes returns all four.
    return CreateScriptingStringWithLength(script.data(), strnlen(script.data(), script.size()));
}

Nakri::Array<uint8_t>* TextAsset_get_bytes(CorvaEngine::Object* self)
{
    const core::string& script = GetNativeObjectOrThrow<TextAsset>(self)->GetScript();
    // An empty asset gives an array of length 0, not null.
    Nakri::Array<uint8_t>* bytes = Nakri::Array<uint8_t>::New(int32_t(script.size()));
    if (bytes == nullptr)
        Nakri::Raise(nullptr);
    if (!script.empty())
        std::memcpy(bytes->GetData(), script.data(), script.size());
    return bytes;
}

// --- Asset-bundle requests -------------------------------------------------------------------

namespace
{
::AssetBundleRequest* BundleRequest(CorvaEngine::AssetBundleRequest* self)
{
    // Gives null when the operation is of another kind, which the callers turn into a null asset
    // or an empty array. A wrapper without a native operation is already stopped in Operation.
    return dynamic_cast<::AssetBundleRequest*>(&Operation(self));
}
} // namespace

CorvaEngine::Object* AssetBundleRequest_get_asset(CorvaEngine::AssetBundleRequest* self)
{
    ::AssetBundleRequest* request = BundleRequest(self);
    // Null covers two cases: the operation is not a bundle request, or the manager has no loaded
    // asset for it.
    Object* asset = request != nullptr ? GetAssetBundleManager().GetLoadedAsset(*request) : nullptr;
    return asset != nullptr ? static_cast<CorvaEngine::Object*>(GetOrCreateScriptingWrapper(asset)) : nullptr;
}

Nakri::Array<CorvaEngine::Object*>* AssetBundleRequest_get_allAssets(CorvaEngine::AssetBundleRequest* self)
{
    ::AssetBundleRequest* request = BundleRequest(self);
    // Stays empty when there is no request, so the script then receives an array of length 0.
    dynamic_array<Object*> assets(kMemTempAlloc);
    if (request != nullptr)
        GetAssetBundleManager().GetLoadedAssets(*request, assets);
    Nakri::Array<CorvaEngine::Object*>* result = Nakri::Array<CorvaEngine::Object*>::New(int32_t(assets.size()));
    if (result == nullptr)
        Nakri::Raise(nullptr);
    // Slot i holds the wrapper of assets[i], so the script sees the manager's order.
    for (size_t i = 0; i < assets.size(); ++i)
        (*result)[int32_t(i)] = static_cast<CorvaEngine::Object*>(GetOrCreateScriptingWrapper(assets[i]));
    return result;
}

// --- AsyncOperation -------------------------------------------------------------------------

ScriptingBool AsyncOperation_get_isDone(CorvaEngine::AsyncOperation* self)
{
    return ScriptingBool(Operation(self).IsDone());
}

float AsyncOperation_get_progress(CorvaEngine::AsyncOperation* self)
{
    return Operation(self).GetProgress();
}

int32_t AsyncOperation_get_priority(CorvaEngine::AsyncOperation* self)
{
    return Operation(self).GetPriority();
}

void AsyncOperation_set_priority(CorvaEngine::AsyncOperation* self, int32_t priority)
{
    // Negative values are raised to 0 after the error is logged, so -5 is stored as 0 and the call
    // still takes effect.
    if (priority < 0)
    {
        LogReport(kLogModeError, "Priority can't be set to negative value");
        priority = 0;
    }
    Operation(self).SetPriority(priority);
}

ScriptingBool AsyncOperation_get_allowSceneActivation(CorvaEngine::AsyncOperation* self)
{
    return ScriptingBool(Operation(self).GetAllowSceneActivation());
}

void AsyncOperation_set_allowSceneActivation(CorvaEngine::AsyncOperation* self, ScriptingBool allow)
{
    Operation(self).SetAllowSceneActivation(allow.IsTrue());
}
