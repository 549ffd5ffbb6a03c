/*
 * Makes the engine objects that exist only to be written, and writes them to a serialized file
 * with consecutive identifiers. BuildObjects remembers the objects it makes by instance ID and
 * keeps one script asset per class, so that DestroyAll can remove everything at the end.
 * FileObjects takes finished game objects or script objects, hands each to the right writer and
 * records which identifier it got. Script assets go ahead of the components that use them, and
 * AddObjects also sorts script components by their references. Writing has to come before
 * DestroyAll, since both classes look objects up in the live object table.
 */
#include "tools/DataBuilder/BuildObjects.h"

#include "Game/Scripts/GameScriptsImage.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <functional>
#include <unordered_map>

GameObject* BuildObjects::NewGameObject(const char* name, const char* transformClass, Transform* parent,
                                        const Vector3f& position)
{
    GameObject* gameObject = CreateGameObject(name, transformClass, nullptr);
    if (gameObject == nullptr)
        return nullptr;
    // Recorded before the transform is checked, so that DestroyAll also removes a game object this
    // method gives up on.
    m_Made.push_back(gameObject->GetInstanceID());
    Transform* transform = gameObject->GetTransformPtr();
    if (transform == nullptr)
        return nullptr;
    // The parent comes first, so that the position set next is local to it.
    if (parent != nullptr)
        transform->SetParent(parent, false);
    transform->SetLocalPosition(position);
    return gameObject;
}

MonoScript* BuildObjects::ScriptOf(const char* className)
{
    // A reference into the map, so the assignment below fills the cache. If creation fails the
    // entry stays null and the next call for the class tries again.
    MonoScript*& script = m_Scripts[className];
    if (script == nullptr)
    {
        script = New<MonoScript>();
        if (script == nullptr)
            return nullptr;
        script->SetName(className);
        // The names are set before AfterLoad, which needs them to look the class up.
        script->SetNames(core::string(className), core::string(""), core::string(kGameScriptsImageName));
        // Finds its class in the opened assembly.
        script->AfterLoad(0);
    }
    return script;
}

// Does not record the object in m_Made; that is the caller's choice. A scene component goes with
// its game object's hierarchy, while NewScriptAsset records its own.
MonoBehaviour* BuildObjects::NewScriptObject(const char* className)
{
    MonoScript* script = ScriptOf(className);
    if (script == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        CreateObjectFromType(&TypeRecords::MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    if (behaviour != nullptr)
        behaviour->SetScript(PPtr<MonoScript>(script));
    return behaviour;
}

MonoBehaviour* BuildObjects::AddSceneScript(GameObject& gameObject, const char* className)
{
    MonoBehaviour* behaviour = NewScriptObject(className);
    if (behaviour == nullptr)
        return nullptr;
    // Attached without its load step: the build tool never runs a script's
    // Awake (the player does, on the loaded scene).
    gameObject.AddComponentNoAttach(behaviour);
    behaviour->SetHideFlags(gameObject.GetHideFlags());
    // A class missing from the assembly shows only here: ScriptOf still gives a script asset for
    // it, but the component has no managed instance.
    return behaviour->GetInstance() != nullptr ? behaviour : nullptr;
}

MonoBehaviour* BuildObjects::NewScriptAsset(const char* className)
{
    MonoBehaviour* behaviour = NewScriptObject(className);
    if (behaviour == nullptr)
        return nullptr;
    m_Made.push_back(behaviour->GetInstanceID());
    behaviour->SetName(className);
    return behaviour->GetInstance() != nullptr ? behaviour : nullptr;
}

// Works from instance IDs, not pointers, because destroying one hierarchy can take other recorded
// objects with it; an ID no longer in the table is skipped.
void BuildObjects::DestroyAll()
{
    for (int32_t id : m_Made)
    {
        Object* object = GetObjectTable()->Find(id);
        if (object == nullptr)
            continue;
        if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
        {
            Transform* transform = gameObject->GetTransformPtr();
            // A game object with a parent is left alone here and goes when the hierarchy above it
            // is destroyed.
            if (transform == nullptr || transform->GetParent() == nullptr)
                DestroyGameObjectHierarchy(*gameObject);
        }
        else
            DestroySingleObject(object);
    }
    m_Made.clear();
    // The cached script assets were made through New and are destroyed by now, so keeping the
    // pointers would leave them dangling.
    m_Scripts.clear();
}

// Identifiers are taken in writing order. From 10, a game object with a transform and one script
// gives 10 to the game object, 11 to the transform, 12 to the script asset and 13 to the script
// component; a second component of the same class then takes only 14.
bool FileObjects::AddWithComponents(GameObject& gameObject, int64_t& nextIdentifier)
{
    m_Added.push_back({gameObject.GetInstanceID(), nextIdentifier});
    m_Writer.AddObject(gameObject, nextIdentifier++);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Corva::Component& component = gameObject.GetComponentAtIndex(i);
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&component);
        if (behaviour == nullptr)
        {
            m_Added.push_back({component.GetInstanceID(), nextIdentifier});
            m_Writer.AddObject(component, nextIdentifier++);
            continue;
        }
        if (!AddBehaviour(*behaviour, nextIdentifier))
            return false;
    }
    return true;
}

bool FileObjects::AddBehaviour(MonoBehaviour& behaviour, int64_t& nextIdentifier)
{
    MonoScript* script = dynamic_cast<MonoScript*>(GetObjectTable()->Find(behaviour.GetScriptInstanceID()));
    if (script == nullptr)
        return false;
    AddScript(*script, nextIdentifier);
    m_Added.push_back({behaviour.GetInstanceID(), nextIdentifier});
    // The identifier moves on only here, after AddScript may have taken one, so the pair recorded
    // above matches what is written.
    return m_Scripts.AddScriptComponent(behaviour, nextIdentifier++);
}

void FileObjects::AddScript(MonoScript& script, int64_t& nextIdentifier)
{
    if (!m_AddedScripts.insert(script.GetInstanceID()).second)
        return;
    m_Added.push_back({script.GetInstanceID(), nextIdentifier});
    m_Scripts.AddScript(script, nextIdentifier++);
}

namespace
{
// Depth first, parents before their children. A child transform without a game object fails the
// whole collection, and AddTree then writes nothing.
bool CollectTree(GameObject& gameObject, std::vector<GameObject*>& out)
{
    out.push_back(&gameObject);
    Transform* transform = gameObject.GetTransformPtr();
    for (size_t i = 0; transform != nullptr && i < transform->GetChildrenCount(); ++i)
        if (GameObject* child = transform->GetChild(i).GetGameObjectPtr();
            child == nullptr || !CollectTree(*child, out))
            return false;
    return true;
}

// Every object reference a script component holds, its managed fields'
// included.
class ReferenceCollector : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        // Zero is the null reference. The ID is returned unchanged, so collecting asks for no
        // reference to be altered.
        if (instanceID != 0)
            references.push_back(instanceID);
        return instanceID;
    }
    std::vector<int32_t> references;
};
} // namespace

bool FileObjects::AddTree(GameObject& gameObject, int64_t& nextIdentifier)
{
    std::vector<GameObject*> objects;
    return CollectTree(gameObject, objects) && AddObjects(objects, nextIdentifier);
}

bool FileObjects::AddObjects(const std::vector<GameObject*>& objects, int64_t& nextIdentifier)
{
    // The game objects and their engine components first, in order.
    std::vector<MonoBehaviour*> behaviours;
    for (GameObject* gameObject : objects)
    {
        m_Added.push_back({gameObject->GetInstanceID(), nextIdentifier});
        m_Writer.AddObject(*gameObject, nextIdentifier++);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Corva::Component& component = gameObject->GetComponentAtIndex(i);
            if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&component))
                behaviours.push_back(behaviour);
            else
            {
                m_Added.push_back({component.GetInstanceID(), nextIdentifier});
                m_Writer.AddObject(component, nextIdentifier++);
            }
        }
    }
    // Then the script components, each after the script components of this
    // file that it refers to: a script reading a reference to one not yet
    // read finds no managed object and keeps null. A cycle keeps the order
    // the objects come in.
    std::unordered_map<int32_t, MonoBehaviour*> here;
    // Only components of this call are looked up here; references to anything else do not affect
    // the order.
    for (MonoBehaviour* behaviour : behaviours)
        here[behaviour->GetInstanceID()] = behaviour;
    std::unordered_set<int32_t> visited;
    bool written = true;
    std::function<void(MonoBehaviour&)> add = [&](MonoBehaviour& behaviour)
    {
        // Marked before its references are followed, which is what ends a cycle.
        if (!visited.insert(behaviour.GetInstanceID()).second)
            return;
        ReferenceCollector collector;
        PPtrRemapper remapper(TransferOptionFlags(0), false);
        remapper.SetGenerateIDFunctor(&collector);
        behaviour.VirtualTransfer(remapper);
        for (int32_t reference : collector.references)
            if (const auto found = here.find(reference); found != here.end())
                add(*found->second);
        // AddBehaviour stands first in the condition, so the remaining components are still
        // written after one has failed.
        written = AddBehaviour(behaviour, nextIdentifier) && written;
    };
    for (MonoBehaviour* behaviour : behaviours)
        add(*behaviour);
    return written;
}
