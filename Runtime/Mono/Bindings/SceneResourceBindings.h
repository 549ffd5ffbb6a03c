#pragma once

// The natives behind the scripting API's SceneManager, Resources,
// PlayerPrefs, TextAsset and AsyncOperation (their registered names are in
// the internal-calls list).

#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstdint>

class AsyncOperation;

namespace System
{
class String;
class Type;
} // namespace System

// A new managed AsyncOperation (no constructor run) over the operation; it
// takes over the caller's reference. Null for null.
CorvaEngine::AsyncOperation* CreateScriptingAsyncOperation(AsyncOperation* operation);

// Null, with the scene manager's error, when the scene is not in the build.
CorvaEngine::AsyncOperation* SceneManager_LoadSceneAsyncNameIndexInternal(System::String* name, int32_t buildIndex,
                                                                          ScriptingBool additive,
                                                                          ScriptingBool mustCompleteNextFrame);

// The first resource stored under the path (backslashes read as slashes,
// any case) whose wrapper is of the type; null for none. A null type raises
// NullReferenceException "(null)".
CorvaEngine::Object* Resources_Load(System::String* path, System::Type* type);
// Unloads a loaded asset; refuses (logged) objects not loaded from a file,
// game objects and components.
void Resources_UnloadAsset(CorvaEngine::Object* asset);
CorvaEngine::AsyncOperation* Resources_UnloadUnusedAssets();

// Keys with "@" and "_" in the same place name one value.
ScriptingBool PlayerPrefs_TrySetInt(System::String* key, int32_t value);
ScriptingBool PlayerPrefs_TrySetSetString(System::String* key, System::String* value);
int32_t PlayerPrefs_GetInt(System::String* key, int32_t defaultValue);
System::String* PlayerPrefs_GetString(System::String* key, System::String* defaultValue);
ScriptingBool PlayerPrefs_HasKey(System::String* key);
void PlayerPrefs_DeleteKey(System::String* key);
void PlayerPrefs_Save();

// The text up to its first zero byte; the bytes whole.
System::String* TextAsset_get_text(CorvaEngine::Object* self);
Nakri::Array<uint8_t>* TextAsset_get_bytes(CorvaEngine::Object* self);

// The request's first loaded asset of its requested type, or all of them,
// completing the request first; null (or an empty array) for an operation
// that is no asset-bundle request.
CorvaEngine::Object* AssetBundleRequest_get_asset(CorvaEngine::AssetBundleRequest* self);
Nakri::Array<CorvaEngine::Object*>* AssetBundleRequest_get_allAssets(CorvaEngine::AssetBundleRequest* self);

// AsyncOperation_InternalDestroy is with the coroutine bindings. These raise NullReferenceException "GetRef" for a null
// receiver or pointer.
ScriptingBool AsyncOperation_get_isDone(CorvaEngine::AsyncOperation* self);
float AsyncOperation_get_progress(CorvaEngine::AsyncOperation* self);
int32_t AsyncOperation_get_priority(CorvaEngine::AsyncOperation* self);
// A negative priority is logged and set as 0.
void AsyncOperation_set_priority(CorvaEngine::AsyncOperation* self, int32_t priority);
ScriptingBool AsyncOperation_get_allowSceneActivation(CorvaEngine::AsyncOperation* self);
void AsyncOperation_set_allowSceneActivation(CorvaEngine::AsyncOperation* self, ScriptingBool allow);
