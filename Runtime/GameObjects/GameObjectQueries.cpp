/*
 * Finds components, cameras, transforms, tags and printable names by walking component arrays, the
 * list of active tagged objects and transform links. The functions keep no state between calls and
 * report a missing result as null, -1 or an empty string. The broadcast differs from the rest
 * because its receivers can change the set of objects while it runs, so it works from instance IDs
 * rather than pointers.
 */
#include "Runtime/GameObjects/GameObjectQueries.h"

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mono/ComponentScripting.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>

namespace
{
constexpr uint16_t kMainCameraTag = 5;

// Adds to the end of the output without clearing it, which lets the recursion in
// GetComponentsInChildren gather everything in one array. Empty component slots are skipped.
void AppendMatching(GameObject& gameObject, const TypeRecord* type, dynamic_array<Corva::Component*>& out)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Corva::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(type))
            out.push_back(component);
    }
}
} // namespace

void SendMessageToEveryGameObject(const MessageId& message, MessageData& data)
{
    // The IDs are collected before the first message goes out, so the loop does not walk a list
    // that receivers are changing.
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    FindInstanceIDsOfType(&TypeRecords::GameObject, instanceIDs, false);
    for (int32_t instanceID : instanceIDs)
    {
        // Each ID is looked up on its own turn, because an earlier receiver may have destroyed the
        // object and a stored pointer would dangle.
        ObjectTable* table = GetObjectTable();
        Object* object = table != nullptr ? table->Find(instanceID) : nullptr;
        if (object == nullptr || !object->Is<GameObject>())
            continue;
        GameObject& gameObject = *static_cast<GameObject*>(object);
        if (gameObject.IsActive())
            gameObject.SendMessage(message, data);
    }
}

Corva::Component* FindMainCamera()
{
    List<GameObject>& tagged = GetActiveTaggedGameObjects();
    for (ListNode<GameObject>* node = tagged.begin(); node != tagged.end(); node = node->GetNext())
    {
        GameObject& gameObject = *node->GetOwner();
        if (gameObject.GetTag() != kMainCameraTag)
            continue;
        // A missing or disabled camera does not end the search; the next game object with the tag
        // is tried.
        Corva::Component* camera = gameObject.QueryComponent(&TypeRecords::Camera);
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

Corva::Component* GetComponentByScriptClass(GameObject& gameObject, const TypeRecord* type, Object* script)
{
    if (type == nullptr)
        return nullptr;
    // Native classes are settled here and the script argument is ignored. The exact comparison
    // means that only MonoBehaviour itself goes on to the managed class check.
    if (type != &TypeRecords::MonoBehaviour)
        return gameObject.QueryComponent(type);
    IComponentScripting* scripting = GetComponentScripting();
    if (script == nullptr || scripting == nullptr)
        return nullptr;
    ScriptingClassPtr scriptClass = scripting->GetScriptClass(*script);
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Corva::Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(&TypeRecords::MonoBehaviour))
            continue;
        ScriptingClassPtr instanceClass = scripting->GetBehaviourInstanceClass(component);
        // A behaviour without a live instance has a null class and is passed over.
        if (instanceClass != nullptr && scripting->IsSubclassOf(instanceClass, scriptClass))
            return &component;
    }
    return nullptr;
}

void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, const TypeRecord* type,
                             dynamic_array<Corva::Component*>& out)
{
    if (type == nullptr)
        return;
    // Being inactive leaves out this game object's own components but not its children, which are
    // each tested in the recursion.
    if (includeInactive || gameObject.IsActive())
        AppendMatching(gameObject, type, out);
    if (Transform* transform = gameObject.GetTransformPtr())
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                GetComponentsInChildren(*child, includeInactive, type, out);
}

Corva::Component* GetComponentInParent(GameObject& gameObject, const TypeRecord* type)
{
    if (type == nullptr)
        return nullptr;
    for (Transform* transform = gameObject.GetTransformPtr(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        // The loop still steps to the parent here, so a transform without a game object does not
        // cut the search short.
        if (owner == nullptr)
            continue;
        if (Corva::Component* component = owner->QueryComponent(type))
            return component;
    }
    return nullptr;
}

Transform* GetTransformOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // The type tests must come before the casts, since Object itself has no transform to ask for.
    if (object->Is<Corva::Component>())
    {
        GameObject* gameObject = static_cast<Corva::Component*>(object)->GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    }
    if (object->Is<GameObject>())
        return static_cast<GameObject*>(object)->GetTransformPtr();
    return nullptr;
}

int32_t StringToTagChecked(const char* name, Object* context)
{
    const int32_t contextID = context != nullptr ? context->GetInstanceID() : 0;
    if (name == nullptr || name[0] == '\0')
    {
        LogReport(kLogModeError, "Tag: tag name is null or empty.", contextID);
        return -1;
    }
    TagManager* tags = GetTagManager();
    // A missing tag manager also gives -1 and is therefore logged as an undefined tag.
    const int32_t tag = tags != nullptr ? tags->StringToTag(core::string(name)) : -1;
    if (tag == -1)
        LogReportFormat(kLogModeError, contextID, "Tag: %s is not defined.", name);
    return tag;
}

core::string GetObjectDescription(Object* object)
{
    if (object == nullptr)
        return core::string("null");
    core::string typeText;
    IComponentScripting* scripting = GetComponentScripting();
    // The MonoBehaviour test also guards the cast to Component; any other object takes the native
    // branch below.
    ScriptingClassPtr scriptClass = scripting != nullptr && object->IsDerivedFrom(&TypeRecords::MonoBehaviour)
                                        ? scripting->GetBehaviourClass(*static_cast<Corva::Component*>(object))
                                        : nullptr;
    // A behaviour on "Gate" with class Door in namespace Game reads "Gate (Game.Door)". Without a
    // namespace it reads "Gate (Door)", and a native class gets the "CorvaEngine." prefix.
    if (scriptClass != nullptr)
    {
        const char* classNamespace = scripting->GetClassNamespace(scriptClass);
        if (classNamespace[0] != '\0')
        {
            typeText.append(classNamespace);
            typeText.append(".");
        }
        typeText.append(scripting->GetClassName(scriptClass));
    }
    else
    {
        typeText.append("CorvaEngine.");
        typeText.append(object->GetType()->className);
    }
    core::string description(object->GetName());
    description.append(" (");
    description.append(typeText);
    description.append(")");
    return description;
}

core::string GetHierarchyPath(Object* object)
{
    core::string path;
    Transform* transform = GetTransformOf(object);
    for (; transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        // Built from the leaf upwards by putting each name in front: "Hand", then "Arm/Hand", then
        // "Body/Arm/Hand". The slash is added only when there is already something to its right.
        core::string step(owner != nullptr ? owner->GetName() : "");
        if (!path.empty())
            step.append("/");
        step.append(path);
        path = step;
    }
    return path;
}

core::string GetHierarchyPathMessage(Object* object)
{
    const core::string path = GetHierarchyPath(object);
    // Returned as it is, so that callers can test for empty instead of getting a message with
    // empty quotes.
    if (path.empty())
        return path;
    core::string message("Scene hierarchy path \"");
    message.append(path);
    message.append("\"");
    return message;
}
