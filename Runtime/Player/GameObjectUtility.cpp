/*
 * Adds components, builds game objects and destroys objects at once, with the checks that guard
 * these steps. The by-name functions resolve a class and go through AddComponent, which creates,
 * attaches, resets and announces the component before its AfterLoad. DestroyObjectChecked sorts
 * its object into component, game object or other, and hands the first two to
 * RemoveComponentChecked or DestroyGameObjectHierarchy once its refusals are passed. Failed adds
 * report through an optional error string, refused destroys through the log.
 */
#include "Runtime/Player/GameObjectUtility.h"

#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
void AppendError(core::string* error, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Adds to the text already in error, so a caller that wants only the new message must pass an
// empty string. A null error drops the message.
void AppendError(core::string* error, const char* format, ...)
{
    if (error == nullptr)
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and the terminating zero.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    error->append(buffer);
}

// Asks by ID because a pointer to an object that may be gone can't be used for the question. ID 0
// counts as not alive.
bool IsAlive(int32_t instanceID)
{
    ObjectTable* table = GetObjectTable();
    return instanceID != 0 && table != nullptr && table->Find(instanceID) != nullptr;
}

// Gives a component that is attached to nothing yet; the caller attaches it. The cast at the end
// is unchecked, so type must derive from Component.
Corva::Component* CreateComponent(const TypeRecord* type, core::string* error)
{
    Object* object = CreateObjectFromType(type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
    {
        AppendError(error, "Failure to create component of type '%s' (0x%08X)", type->className,
                    static_cast<uint32_t>(type->persistentTypeID));
        return nullptr;
    }
    // The add functions call Reset again once the component is attached, except for a transform
    // that replaces another.
    object->Reset();
    return static_cast<Corva::Component*>(object);
}

// Marks the game object, then its children, and adds up how many objects the destroy will cover.
// One that is being activated or deactivated is left out together with everything below it, while
// its siblings are still visited.
void VisitHierarchyParentsFirst(GameObject& gameObject, int& count)
{
    if (gameObject.IsActivating())
    {
        LogReport(kLogModeError, "Cannot destroy GameObject while it is being activated or deactivated.",
                  gameObject.GetInstanceID());
        return;
    }
    gameObject.MarkForDestroy();
    // One for the game object itself: a parent with 3 components and a child with 2 give 4 + 3 =
    // 7.
    count += 1 + gameObject.GetComponentCount();
    if (Transform* transform = gameObject.GetTransformPtr())
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                VisitHierarchyParentsFirst(*child, count);
}

// Only gathers pointers and destroys nothing, so the hierarchy stays whole while it is walked. It
// skips a subtree by the same test as VisitHierarchyParentsFirst.
void CollectHierarchyChildrenFirst(GameObject& gameObject, dynamic_array<Object*>& objects)
{
    if (gameObject.IsActivating())
    {
        LogReport(kLogModeError, "Cannot destroy GameObject while it is being activated or deactivated.",
                  gameObject.GetInstanceID());
        return;
    }
    // The recursion comes before the object's own entries: parent P with component p and child C
    // with component c give c, C, p, P.
    if (Transform* transform = gameObject.GetTransformPtr())
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                CollectHierarchyChildrenFirst(*child, objects);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Corva::Component* component = gameObject.GetComponentPtrAtIndex(i))
            objects.push_back(component);
    objects.push_back(&gameObject);
}

// Expects a component that is attached to a game object. Deactivate and WillDestroyGameObject may
// end with the component already destroyed, so it is looked up by ID after each of them.
void RemoveComponentChecked(Corva::Component& component)
{
    // Read up front, since the component can't be asked for its ID once it is gone.
    const int32_t instanceID = component.GetInstanceID();
    GameObject& gameObject = component.GetGameObject();
    if (gameObject.IsActive())
    {
        component.Deactivate(kWillDestroySingleComponentDeactivate);
        // Already destroyed: the reference is dead and nothing is left to remove.
        if (!IsAlive(instanceID))
            return;
    }
    component.WillDestroyGameObject();
    if (!IsAlive(instanceID))
        return;
    // Looked up only now, because an index taken before the two calls above could be out of date.
    const int index = gameObject.GetComponentIndex(&component);
    if (index == -1)
    {
        LogReport(kLogModeError, "Component Removing internal failure");
        return;
    }
    // Detached before it is destroyed, so the game object's list keeps no pointer to a dead
    // component.
    gameObject.RemoveComponentAtIndex(index);
    DestroySingleObject(&component);
}
} // namespace

// The checks come before anything is created, so a refused call leaves the game object as it was.
// A null type returns null without a message; the other refusals explain themselves in error.
Corva::Component* AddComponent(GameObject& gameObject, const TypeRecord* type, core::string* error)
{
    if (type == nullptr)
        return nullptr;
    if (gameObject.IsDestroying())
    {
        AppendError(error, "Can't add component to object that is being destroyed.");
        return nullptr;
    }
    if (!type->IsDerivedFrom(&TypeRecords::Corva_Component))
    {
        AppendError(error, "Can't add component because '%s' is not derived from Component.", type->className);
        return nullptr;
    }
    if (type->isAbstract)
    {
        AppendError(error,
                    "Cannot add component of type '%s' because it is abstract. Add component of type that is derived "
                    "from '%s' instead.",
                    type->className, type->className);
        return nullptr;
    }
    // Refuses just a plain Transform on top of a plain Transform. A type derived from it gets past
    // this test and replaces the present transform below.
    if (type == &TypeRecords::Transform && gameObject.QueryComponentExactType(&TypeRecords::Transform) != nullptr)
    {
        AppendError(error, "Can't add a %s component because one is already added.", type->className);
        return nullptr;
    }

    Corva::Component* component = CreateComponent(type, error);
    if (component == nullptr)
        return nullptr;

    if (type->IsDerivedFrom(&TypeRecords::Transform))
    {
        Transform* transform = static_cast<Transform*>(component);
        if (gameObject.GetTransformPtr() != nullptr)
        {
            // The replacement keeps the old one's place and position; only
            // its own layout starts over (a rect transform sizes itself
            // after the game object's sprite renderer here).
            gameObject.ReplaceTransform(*transform);
            transform->ResetLayout();
        }
        else
        {
            // Put ahead of components added earlier, where the other types go through
            // AddComponentInternal.
            gameObject.AddComponentAtFront(component);
            component->Reset();
            component->ResetFromContext();
        }
    }
    else
    {
        // Attached first, so both resets run with the component already on its game object.
        gameObject.AddComponentInternal(component);
        component->Reset();
        component->ResetFromContext();
    }

    // Receivers get the new component as the message's data. It is attached and reset by then, but
    // its AfterLoad comes after they have run.
    MessageData data;
    data.SetData(component, &TypeRecords::Corva_Component);
    gameObject.SendMessage(kOnDidAddComponent, data);
    component->AfterLoad(4);
    return component;
}

// Skips the checks of AddComponent, its transform handling and the kOnDidAddComponent message. The
// caller must pass a concrete component type that this game object can take.
Corva::Component* AddComponentUnchecked(GameObject& gameObject, const TypeRecord* type)
{
    Corva::Component* component = CreateComponent(type, nullptr);
    if (component == nullptr)
        return nullptr;
    gameObject.AddComponentInternal(component);
    component->Reset();
    component->ResetFromContext();
    component->AfterLoad(4);
    return component;
}

Corva::Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error)
{
    static const char kPrefix[] = "CorvaEngine.";
    // "CorvaEngine.Transform" is looked up as "Transform". The length leaves out the terminating
    // zero, so 12 characters are compared and skipped, and later messages show the shortened name.
    // className must not be null.
    if (std::strncmp(className, kPrefix, sizeof(kPrefix) - 1) == 0)
        className += sizeof(kPrefix) - 1;
    const TypeRecord* type = GetTypeRegistry().FindTypeByName(className, 0);
    // AddComponent tests this again; testing here as well lets the messages below tell a wrong
    // kind of class from an unknown one.
    if (type != nullptr && type->IsDerivedFrom(&TypeRecords::Corva_Component))
        return AddComponent(gameObject, type, error);
    if (type != nullptr)
        AppendError(error, "Can't add component because '%s' is not derived from Component.", className);
    else
        AppendError(error, "Can't add component because class '%s' doesn't exist!", className);
    return nullptr;
}

namespace
{
// Reads names until a null pointer, so the caller's argument list must end with one. A null
// firstName means an empty list, and no argument is read then.
void AddComponentsByNameList(GameObject& gameObject, const char* firstName, va_list names)
{
    for (const char* name = firstName; name != nullptr; name = va_arg(names, const char*))
    {
        // A new string for each name, since errors are appended. A name that fails is logged and
        // the rest are still added.
        core::string error;
        if (AddComponentByName(gameObject, name, &error) == nullptr)
            LogReport(kLogModeError, error.c_str());
    }
}
} // namespace

// The names after firstName must be C strings closed by a null pointer.
void AddComponentsByName(GameObject& gameObject, const char* firstName, ...)
{
    va_list names;
    va_start(names, firstName);
    AddComponentsByNameList(gameObject, firstName, names);
    va_end(names);
}

// Returns null only when the game object itself can't be created; a component that fails is logged
// and left out. The component names need a closing null, as in AddComponentsByName.
GameObject* CreateGameObject(const char* name, const char* firstComponentName, ...)
{
    Object* object = CreateObjectFromType(&TypeRecords::GameObject, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    GameObject* gameObject = static_cast<GameObject*>(object);
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AfterLoad(4);
    // Activated before the components are added, so they join a game object that has already been
    // through Activate.
    gameObject->Activate();

    va_list names;
    va_start(names, firstComponentName);
    AddComponentsByNameList(*gameObject, firstComponentName, names);
    va_end(names);
    return gameObject;
}

// Null counts as allowed, which fits DestroyObjectChecked, where null does nothing. A refusal is
// logged here, so the caller has only to stop.
bool CheckDestroyAllowed(Object* object)
{
    if (object == nullptr || (object->GetHideFlags() & 64) == 0)
        return true;
    LogReportFormat(kLogModeError, object->GetInstanceID(), "Destroying object \"%s\" is not allowed at this time.",
                    object->GetName());
    return false;
}

// A component that isn't in a game object's list gives false and leaves error untouched; in the
// other cases error is cleared first, so old text doesn't survive.
bool CanRemoveComponent(Corva::Component& component, core::string* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) == -1)
        return false;
    // Compares the exact type. Types derived from Transform pass here and are stopped later in
    // DestroyObjectChecked.
    if (component.GetType() == &TypeRecords::Transform)
    {
        if (error != nullptr)
        {
            error->clear();
            AppendError(error,
                        "Can't destroy Transform component of '%s'. If you want to destroy the game object, please "
                        "call 'Destroy' on the game object instead. Destroying the transform component is not "
                        "allowed.",
                        gameObject->GetName());
        }
        return false;
    }
    if (error != nullptr)
        error->clear();
    return true;
}

// With force the CanRemoveComponent test is skipped, but no other refusal is, so a transform on a
// game object can't be destroyed alone either way.
void DestroyObjectChecked(Object* object, bool force)
{
    static const char kMultipleTimes[] =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    if (object == nullptr)
        return;

    if (object->Is<Corva::Component>())
    {
        Corva::Component& component = *static_cast<Corva::Component*>(object);
        GameObject* gameObject = component.GetGameObjectPtr();
        // A component without a game object has no activation state or list to respect, so it goes
        // at once, even while callbacks are restricted.
        if (gameObject == nullptr)
        {
            component.WillDestroyGameObject();
            DestroySingleObject(&component);
            return;
        }
        if ((GetCallbackRestrictionFlags() & 1) != 0)
        {
            LogReport(kLogModeError,
                      "Destroying components immediately is not permitted during physics trigger/contact, animation "
                      "event callbacks or OnValidate. You must use Destroy instead.",
                      component.GetInstanceID());
            return;
        }
        // DestroyGameObjectHierarchy marks its game objects before it destroys them, so a callback
        // that asks again for one of their components ends here.
        if (gameObject->IsDestroying())
        {
            LogReport(kLogModeError, kMultipleTimes);
            return;
        }
        if (gameObject->IsActivating())
        {
            LogReport(kLogModeError, "Cannot destroy Component while GameObject is being activated or deactivated.",
                      gameObject->GetInstanceID());
            return;
        }
        if (!force)
        {
            core::string error;
            if (!CanRemoveComponent(component, &error))
            {
                // An empty string means the component wasn't in its game object's list; that
                // refusal stays silent.
                if (!error.empty())
                    LogReport(kLogModeError, error.c_str(), component.GetInstanceID());
                return;
            }
        }
        // Stops the transforms that got past the test above: derived types, and with force the
        // plain Transform too.
        if (component.Is<Transform>())
        {
            const char* className = component.GetType()->className;
            LogReportFormat(kLogModeError, component.GetInstanceID(),
                            "Can't destroy %s component of '%s'. If you want to destroy the game object, please call "
                            "'Destroy' on the game object instead. Destroying the %s component is not allowed.",
                            className, gameObject->GetName(), className);
            return;
        }
        RemoveComponentChecked(component);
        return;
    }

    // Objects that are neither component nor game object have no hierarchy and skip the checks
    // below.
    if (!object->Is<GameObject>())
    {
        DestroySingleObject(object);
        return;
    }

    GameObject& gameObject = *static_cast<GameObject*>(object);
    if ((GetCallbackRestrictionFlags() & 1) != 0)
    {
        LogReport(kLogModeError,
                  "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                  "event callbacks or OnValidate. You must use Destroy instead.",
                  gameObject.GetInstanceID());
        return;
    }
    if (gameObject.IsDestroying())
    {
        LogReport(kLogModeError, kMultipleTimes);
        return;
    }
    if (gameObject.IsActivating())
    {
        LogReport(kLogModeError, "Cannot destroy GameObject while it is being activated or deactivated.",
                  gameObject.GetInstanceID());
        return;
    }
    Transform* transform = gameObject.GetTransformPtr();
    GameObject* parentObject = transform != nullptr && transform->GetParent() != nullptr
                                   ? transform->GetParent()->GetGameObjectPtr()
                                   : nullptr;
    // The destroy takes this object out of its parent's children, which must not change while the
    // parent is switching state.
    if (parentObject != nullptr && (parentObject->GetActivationState() & 5) != 0)
    {
        LogReport(kLogModeError, "Cannot destroy GameObject while it's parent is being activated or deactivated.",
                  gameObject.GetInstanceID());
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}

// Makes none of the checks of DestroyObjectChecked, so a direct caller must have ruled those cases
// out. The order is deactivate, mark, detach, collect, destroy.
void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    // Runs while the hierarchy is still complete and before this function marks any of it.
    gameObject.Deactivate(kWillDestroyGameObjectDeactivate);

    int count = 0;
    // From here AddComponent and DestroyObjectChecked refuse the marked objects, so callbacks
    // can't add to them or destroy them a second time.
    VisitHierarchyParentsFirst(gameObject, count);

    // Unlinked before the destroy, so the parent isn't left with a child that no longer exists.
    if (Transform* transform = gameObject.GetTransformPtr())
        transform->RemoveFromParent(1);

    // Zero means the marking pass turned back at the root itself.
    if (count == 0)
        return;
    // Children before their parents, each game object after its components.
    dynamic_array<Object*> objects(kMemTempAlloc);
    // Room for the counted objects; fewer are stored when a component slot is null.
    objects.reserve(static_cast<size_t>(count));
    CollectHierarchyChildrenFirst(gameObject, objects);
    // Walks the gathered list instead of the hierarchy, which comes apart as its objects go.
    for (Object* object : objects)
        DestroySingleObject(object);
}
