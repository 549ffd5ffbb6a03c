#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tools/DataBuilder/ScriptObjectWriter.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class GameObject;
class MonoBehaviour;
class MonoScript;
class SerializedFileWriter;
class Transform;
struct Vector3f;

// The objects the data builder makes only to write them, destroyed together
// before the engine stops (game objects with their components and children).
class BuildObjects
{
public:
    template <class T> T* New()
    {
        T* made = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (made == nullptr)
            return nullptr;
        made->Reset();
        m_Made.push_back(made->GetInstanceID());
        return made;
    }
    // A game object with a transform of the given class under parent (none:
    // a root).
    GameObject* NewGameObject(const char* name, const char* transformClass, Transform* parent,
                              const Vector3f& position);
    // A script component of the game's assembly on the game object, with its
    // managed instance (whose serialized fields are written with it) and a
    // script asset (one per class), which FileObjects writes before it.
    // Null when the class is not in the game's assembly.
    MonoBehaviour* AddSceneScript(GameObject& gameObject, const char* className);
    // A script object of the game's assembly that stands alone (an asset of
    // a scriptable-object class), with its managed instance and script
    // asset. Null when the class is not in the game's assembly.
    MonoBehaviour* NewScriptAsset(const char* className);
    // The script asset of a class (one per class; its class is null when
    // the game's assembly has none of that name).
    MonoScript* ScriptOf(const char* className);
    // An object made elsewhere, destroyed with the rest.
    void Adopt(int32_t instanceID) { m_Made.push_back(instanceID); }
    void DestroyAll();

private:
    MonoBehaviour* NewScriptObject(const char* className);

    std::vector<int32_t> m_Made;
    std::map<std::string, MonoScript*> m_Scripts;
};

// Writes the objects of one file: script components through the script
// writer, each after its script asset.
class FileObjects
{
public:
    explicit FileObjects(SerializedFileWriter& writer) : m_Writer(writer), m_Scripts(writer) {}

    // The game object, then each component (a script after its script
    // asset); false when a script component has no script asset.
    bool AddWithComponents(GameObject& gameObject, int64_t& nextIdentifier);
    // The game object, its components and every object below it, as
    // AddObjects writes them.
    bool AddTree(GameObject& gameObject, int64_t& nextIdentifier);
    // The game objects with their engine components, in order, then their
    // script components, each after those it refers to.
    bool AddObjects(const std::vector<GameObject*>& objects, int64_t& nextIdentifier);
    // A script object after its script asset (once per file); false when it
    // has none.
    bool AddBehaviour(MonoBehaviour& behaviour, int64_t& nextIdentifier);
    // A script asset, once per file (an asset that names a script class).
    void AddScript(MonoScript& script, int64_t& nextIdentifier);
    // The instance ID and identifier of every object added, in order.
    const std::vector<std::pair<int32_t, int64_t>>& GetAdded() const { return m_Added; }

private:
    SerializedFileWriter& m_Writer;
    ScriptObjectWriter m_Scripts;
    std::unordered_set<int32_t> m_AddedScripts;
    std::vector<std::pair<int32_t, int64_t>> m_Added;
};
