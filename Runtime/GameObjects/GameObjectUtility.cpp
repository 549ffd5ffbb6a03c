/*
 * Adds components to game objects, creates game objects and primitives, and destroys objects under
 * a set of guards. Adding has two phases: CollectComponentsToAdd checks a request with all it
 * requires and lists it in dependency order, then AttachComponent creates and attaches each entry.
 * Destroying a hierarchy deactivates it, marks and counts it, and then collects it into delete
 * batches. Script code can run inside many of these steps, so code that goes on afterwards looks
 * objects up again by instance ID. Failures go to an optional error string or to the log.
 */
#include "Runtime/GameObjects/GameObjectUtility.h"

#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/GameObjects/ComponentRequirement.h"
#include "Runtime/Player/BatchDelete.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManagerInterface.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t kHideFlagNotEditable = 8;
constexpr uint32_t kHideFlagDontDestroyNow = 64;
// Physics contacts and triggers, animation events, validation.
constexpr uint32_t kRestrictedCallbacks = 1;

const char kMultipleTimes[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectActivating[] = "Cannot destroy GameObject while it is being activated or deactivated.";

void AppendError(core::string* error, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends printf-style text. A null string means the caller does not want the message, so the
// checks can report without testing for it. The format attribute above has the compiler match
// arguments to the format.
void AppendError(core::string* error, const char* format, ...)
{
    if (error == nullptr)
        return;
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so it works on a copy and leaves the original for the real
    // write.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0)
    {
        const size_t start = error->size();
        // One extra character leaves room for the terminator that vsnprintf writes, and the second
        // resize cuts it off again. For 4 characters of old text and 10 of new, the size goes to
        // 15 and then to 14.
        error->resize(start + static_cast<size_t>(length) + 1);
        std::vsnprintf(&(*error)[start], static_cast<size_t>(length) + 1, format, args);
        error->resize(start + static_cast<size_t>(length));
    }
    va_end(args);
}

// Takes the ID rather than a pointer, because the object may already be freed when this is asked.
// Callers must read the ID before they run anything that can destroy the object.
bool IsAlive(int32_t instanceID)
{
    ObjectTable* table = GetObjectTable();
    return instanceID != 0 && table != nullptr && table->Find(instanceID) != nullptr;
}

bool IsScriptComponentType(const TypeRecord* type)
{
    return type->IsDerivedFrom(&TypeRecords::MonoBehaviour);
}

bool IsScriptComponent(const Corva::Component& component)
{
    return IsScriptComponentType(component.GetType());
}

ScriptingClassPtr BehaviourClass(const Corva::Component& component)
{
    IComponentScripting* scripting = GetComponentScripting();
    return scripting != nullptr ? scripting->GetBehaviourClass(component) : nullptr;
}

// Returns an empty string instead of null, so the result can be passed straight to a %s format.
const char* ClassName(ScriptingClassPtr klass)
{
    IComponentScripting* scripting = GetComponentScripting();
    return scripting != nullptr && klass != nullptr ? scripting->GetClassName(klass) : "";
}

// Folds only the letters A to Z. The last comparison is true only if both strings ended together,
// so "abc" and "abcd" differ.
bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
    {
        const char la = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        const char lb = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
        if (la != lb)
            return false;
    }
    return *a == *b;
}

// The managed class of a pair: its script's, or the one that stands for
// its native class.
ScriptingClassPtr ManagedClassOf(IComponentScripting& scripting, const TypeRecord* type, ScriptingClassPtr scriptClass)
{
    return type == &TypeRecords::MonoBehaviour ? scriptClass : scripting.GetManagedClassOfNativeType(type);
}

ScriptingClassPtr ManagedClassOf(IComponentScripting& scripting, const Corva::Component& component)
{
    return IsScriptComponent(component) ? scripting.GetBehaviourClass(component)
                                        : scripting.GetManagedClassOfNativeType(component.GetType());
}

// Counts classes that are accepted but not yet attached as present. This keeps a requirement from
// being added twice within one request.
bool PendingHasDerivedFrom(const ComponentRequestList& pending, const TypeRecord* type)
{
    for (const ComponentRequest& request : pending)
        if (request.type->IsDerivedFrom(type))
            return true;
    return false;
}

// The managed counterpart of the native rules: the script must be usable, must not break a
// single-inclusion rule, and has its required classes collected. These go back through
// CollectComponentsToAdd, so they reach the output ahead of the script itself. Without scripting
// or a class there is nothing to check and the result is true.
bool CheckScriptRules(GameObject& gameObject, ScriptingClassPtr scriptClass, ComponentRequestList& output,
                      ComponentRequestList& pending, core::string* error)
{
    IComponentScripting* scripting = GetComponentScripting();
    if (scripting == nullptr || scriptClass == nullptr)
        return true;

    // A class for which no script object is found skips the usability test and goes on to the
    // other rules.
    Object* script = scripting->FindScriptByClass(scriptClass);
    if (script != nullptr && !CheckScriptForAdding(script, error))
        return false;

    // The restriction may sit on a base class, and then it covers the whole family. If Base
    // disallows repeats and Left and Right derive from it, an existing Left blocks a new Right.
    // The longer message below names Base, because the clash is not evident from the two class
    // names.
    if (ScriptingClassPtr single = scripting->GetParentTypeDisallowingMultipleInclusion(scriptClass))
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            const Corva::Component& existing = gameObject.GetComponentAtIndex(i);
            if (!IsScriptComponent(existing))
                continue;
            ScriptingClassPtr existingClass = scripting->GetBehaviourClass(existing);
            if (existingClass == nullptr || !scripting->IsSubclassOf(existingClass, single))
                continue;
            const char* scriptName =
                script != nullptr ? scripting->GetScriptClassName(*script) : scripting->GetClassName(scriptClass);
            if (single == existingClass)
                AppendError(error, "Can't add '%s' to %s because a '%s' is already added to the game object!",
                            scriptName, gameObject.GetName(), scripting->GetClassName(existingClass));
            else
                AppendError(error,
                            "Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject "
                            "can only contain one '%s' component.",
                            scriptName, gameObject.GetName(), scripting->GetClassName(existingClass),
                            scripting->GetClassName(single));
            return false;
        }
    }

    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    scripting->GetRequiredComponents(scriptClass, required);
    for (ScriptingClassPtr requiredClass : required)
    {
        if (requiredClass == nullptr)
            continue;
        bool satisfied = false;
        for (const ComponentRequest& request : pending)
        {
            // Native requests are translated to their managed class so that IsSubclassOf can
            // compare both kinds. The pending list already holds the script being added, so a
            // class that requires itself or one of its bases is satisfied here.
            ScriptingClassPtr managed = ManagedClassOf(*scripting, request.type, request.scriptClass);
            if (managed != nullptr && scripting->IsSubclassOf(managed, requiredClass))
            {
                satisfied = true;
                break;
            }
        }
        for (int i = 0; i < gameObject.GetComponentCount() && !satisfied; ++i)
        {
            ScriptingClassPtr managed = ManagedClassOf(*scripting, gameObject.GetComponentAtIndex(i));
            satisfied = managed != nullptr && scripting->IsSubclassOf(managed, requiredClass);
        }
        if (satisfied)
            continue;

        const TypeRecord* addType = nullptr;
        ScriptingClassPtr addClass = nullptr;
        const char* classNamespace = scripting->GetClassNamespace(requiredClass);
        // The namespace decides where the class is looked up. The 12 compared characters include
        // the dot, so "CorvaEngine.UI" counts as an engine namespace and "CorvaEngineTools" does
        // not.
        if (EqualsIgnoringCase(classNamespace, "CorvaEngine") || std::strncmp(classNamespace, "CorvaEngine.", 12) == 0)
        {
            const TypeRecord* engineType = GetTypeRegistry().FindTypeByName(scripting->GetClassName(requiredClass), 0);
            if (engineType != nullptr && engineType->IsDerivedFrom(&TypeRecords::Corva_Component))
                addType = engineType;
        }
        else if (scripting->FindScriptByClass(requiredClass) != nullptr)
        {
            addType = &TypeRecords::MonoBehaviour;
            addClass = requiredClass;
        }
        // A requirement that resolves to neither a native component class nor a known script is
        // passed over; it does not make the add fail.
        if (addType == nullptr)
            continue;
        if (!CheckRequiredClass(gameObject, addType, error) ||
            !CollectComponentsToAdd(gameObject, addType, addClass, output, pending, error))
            return false;
    }
    return true;
}

// Creates and resets a component that belongs to no game object yet. The result is cast without a
// check, so the type must derive from Component. CollectComponentsToAdd verifies that on the
// checked path.
Corva::Component* CreateComponent(const TypeRecord* type, core::string* error)
{
    Object* object = CreateObjectFromType(type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
    {
        AppendError(error, "Failure to create component of type '%s' (0x%08X)", type->className,
                    static_cast<uint32_t>(type->persistentTypeID));
        return nullptr;
    }
    object->Reset();
    return static_cast<Corva::Component*>(object);
}

// Handles one entry of the collected list: create, attach, reset, announce, awake. It returns null
// when the component could not be made, and also when script code destroyed it on the way.
Corva::Component* AttachComponent(GameObject& gameObject, const ComponentRequest& request, core::string* error)
{
    const TypeRecord* type = request.type;
    // Only a second plain Transform is refused. A class derived from Transform goes on and
    // replaces the existing one further down.
    if (type == &TypeRecords::Transform && gameObject.QueryComponentExactType(&TypeRecords::Transform) != nullptr)
    {
        AppendError(error, "Can't add a %s component because one is already added.", type->className);
        return nullptr;
    }
    Corva::Component* component = CreateComponent(type, error);
    if (component == nullptr)
        return nullptr;
    // Read now, while the pointer is known to be good; later checks go through this ID.
    const int32_t instanceID = component->GetInstanceID();

    if (type->IsDerivedFrom(&TypeRecords::Transform))
    {
        Transform* transform = static_cast<Transform*>(component);
        if (gameObject.GetTransformPtr() != nullptr)
        {
            // The replacement keeps the old one's place and position; only
            // its own layout starts over.
            gameObject.ReplaceTransform(*transform);
            transform->ResetLayout();
        }
        else
        {
            // A first transform goes to the front of the component list, unlike other components,
            // which take the ordinary path below.
            gameObject.AddComponentAtFront(component);
            component->Reset();
            component->ResetFromContext();
        }
    }
    else
    {
        gameObject.AddComponentInternal(component);
        if (type == &TypeRecords::MonoBehaviour)
        {
            if (IComponentScripting* scripting = GetComponentScripting())
            {
                Object* script =
                    request.scriptClass != nullptr ? scripting->FindScriptByClass(request.scriptClass) : nullptr;
                scripting->SetScript(*component, script, request.scriptClass);
                // Setting the script can already cost the component its life, so this is checked
                // before the reset calls use the pointer.
                if (!IsAlive(instanceID))
                    return nullptr;
            }
        }
        component->Reset();
        component->ResetFromContext();
    }
    // Script code runs in the reset and awake steps and may destroy the
    // component or its game object.
    if (!IsAlive(instanceID))
        return nullptr;

    MessageData data;
    data.SetData(component, &TypeRecords::Corva_Component);
    gameObject.SendMessage(kOnDidAddComponent, data);
    component->AfterLoad(4);
    // Receivers of the message and the awake step can destroy the component as well, so the
    // pointer is handed out only if its ID is still found.
    return IsAlive(instanceID) ? component : nullptr;
}

// False when the scripts of an added component destroyed the game object.
bool AddComponentsByNameList(GameObject& gameObject, const char* firstName, va_list names)
{
    const int32_t instanceID = gameObject.GetInstanceID();
    // The list must end with a null pointer, which is the only thing that stops the loop. If the
    // first name is null, no variable argument is read.
    for (const char* name = firstName; name != nullptr; name = va_arg(names, const char*))
    {
        core::string error;
        // A name that fails is logged and the rest are still tried. A null result without text, as
        // when a script removed its own component, is not logged as an error.
        if (AddComponentByName(gameObject, name, &error) == nullptr && !error.empty())
            LogReport(kLogModeError, error.c_str());
        if (!IsAlive(instanceID))
            return false;
    }
    return true;
}

// Builds the game object in a fixed order: flags, reset, name, awake, activation, components. A
// null hideFlags pointer leaves the flags alone, which differs from passing flags of 0. The result
// is null if the object cannot be created or an added script destroys it, but not because a
// component could not be added.
GameObject* NewGameObject(const char* name, bool activate, const uint32_t* hideFlags, const char* firstComponentName,
                          va_list componentNames)
{
    Object* object = CreateObjectFromType(&TypeRecords::GameObject, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    GameObject* gameObject = static_cast<GameObject*>(object);
    if (hideFlags != nullptr)
        gameObject->SetHideFlags(*hideFlags);
    gameObject->Reset();
    gameObject->SetName(name != nullptr ? name : "");
    gameObject->AfterLoad(4);
    // Comes before the components, so with activate set they are added to a game object that has
    // already been activated.
    if (activate)
        gameObject->Activate();
    return AddComponentsByNameList(*gameObject, firstComponentName, componentNames) ? gameObject : nullptr;
}

// Null until SetPrimitiveModuleCalls runs. As constinit it has its value before any dynamic
// initialiser, so a table installed that early is not overwritten.
constinit const PrimitiveModuleCalls* s_PrimitiveCalls = nullptr;
} // namespace

// A concrete class passes. An abstract one cannot be created on the user's behalf, so the error
// lists the concrete classes to choose from and the add fails.
bool CheckRequiredClass(GameObject& gameObject, const TypeRecord* type, core::string* error)
{
    if (!type->isAbstract)
        return true;
    dynamic_array<const TypeRecord*> concrete(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedTypes(type, concrete, 1);
    core::string names;
    // Two candidates come out as 'BoxCollider' or 'SphereCollider', ready for the sentence below.
    for (size_t i = 0; i < concrete.size(); ++i)
    {
        if (i != 0)
            names.append(" or ");
        names.append("'");
        names.append(concrete[i]->className);
        names.append("'");
    }
    AppendError(error, "Adding component failed. Add required component of type %s to the game object '%s' first.",
                names.c_str(), gameObject.GetName());
    return false;
}

// Turns the state of a script into true or into the one message that fits best. A missing script
// and missing scripting support give the same error.
bool CheckScriptForAdding(Object* script, core::string* error)
{
    IComponentScripting* scripting = GetComponentScripting();
    if (script == nullptr || scripting == nullptr)
    {
        AppendError(error, "Can't add script behaviour because the script couldn't be found.");
        return false;
    }
    const int32_t state = scripting->GetScriptState(*script);
    const char* name = script->GetName();
    if (state == kScriptUsable)
        return true;
    // The order of the tests sets which reason is told when several apply: a file name mismatch
    // comes first, then an editor script, then the remaining states. An abstract editor script is
    // therefore reported as an editor script.
    if (state == kScriptFileNameMismatch)
        AppendError(error,
                    "Can't add script behaviour %s. The scripts file name does not match the name of the class "
                    "defined in the script!",
                    name);
    else if (scripting->IsEditorScript(*script))
        AppendError(error,
                    "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be "
                    "outside the 'Editor' folder.",
                    name);
    else if (state == kScriptInterface)
        AppendError(error, "Can't add script behaviour %s. The script can't be an interface!", name);
    else if (state == kScriptAbstractClass)
        AppendError(error, "Can't add script behaviour %s. The script class can't be abstract!", name);
    else if (state == kScriptNoCompiledClass)
        AppendError(error,
                    "Script %s has not finished compilation yet. Please wait until compilation of the script has "
                    "finished and try again.",
                    name);
    else if (state == kScriptGenericClass)
        AppendError(error, "Can't add script behaviour %s. Generic MonoBehaviours are not supported!", name);
    else
        AppendError(error, "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name);
    return false;
}

// Checks one class and then, by recursion, all it requires. The pending list gets a class before
// its requirements are resolved, the output list after. If A requires B and B requires C, pending
// becomes A, B, C and output C, B, A, so attaching in output order gives each component what it
// needs. The class first asked for ends up last. After a false result both lists may be partly
// filled and must be dropped.
bool CollectComponentsToAdd(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass,
                            ComponentRequestList& output, ComponentRequestList& pending, core::string* error)
{
    if (gameObject.IsDestroying())
    {
        AppendError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    if (!type->IsDerivedFrom(&TypeRecords::Corva_Component))
    {
        AppendError(error, "Can't add component because '%s' is not derived from Component.", type->className);
        return false;
    }

    // Conflicts are tested by derivation against the attached components first, so a rule that
    // names Collider also catches a BoxCollider.
    const ComponentClassSet& conflicts = GetConflictingComponentClasses(type);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Corva::Component& existing = gameObject.GetComponentAtIndex(i);
        for (const TypeRecord* conflicting : conflicts)
        {
            if (existing.IsDerivedFrom(conflicting))
            {
                AppendError(error,
                            "Can't add component '%s' to %s because it conflicts with the existing '%s' derived "
                            "component!",
                            type->className, gameObject.GetName(), existing.GetType()->className);
                return false;
            }
        }
    }
    // The same test against classes accepted earlier in this request, which catches two
    // requirements that exclude each other before either is attached.
    for (const ComponentRequest& request : pending)
    {
        for (const TypeRecord* conflicting : conflicts)
        {
            if (request.type->IsDerivedFrom(conflicting))
            {
                AppendError(error,
                            "Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                            type->className, gameObject.GetName(), conflicting->className);
                return false;
            }
        }
    }
    // An existing component of a derived class blocks the add too, while the permission to repeat
    // is looked up for the exact class.
    if (gameObject.QueryComponent(type) != nullptr && !IsComponentAllowedMoreThanOnce(type))
    {
        AppendError(error,
                    "Can't add component '%s' to %s because such a component is already added to the game object!",
                    type->className, gameObject.GetName());
        return false;
    }
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kHideFlagNotEditable) != 0)
    {
        AppendError(error,
                    "Can't add component '%s' to %s because the game object is a generated prefab and can only be "
                    "modified through an AssetPostprocessor.",
                    type->className, gameObject.GetName());
        return false;
    }
    // Stops an abstract class that was asked for directly. For required classes CheckRequiredClass
    // runs first and gives the more helpful list of candidates.
    if (type->isAbstract)
    {
        AppendError(error,
                    "Cannot add component of type '%s' because it is abstract. Add component of type that is derived "
                    "from '%s' instead.",
                    type->className, type->className);
        return false;
    }

    // Has to happen before the requirements are followed. With A requiring B and B requiring A,
    // the second step finds A pending and the recursion ends.
    pending.push_back(ComponentRequest{type, scriptClass});

    for (const TypeRecord* required : GetRequiredComponentClasses(type))
    {
        // Any attached or pending component that derives from the required class satisfies the
        // rule, so an existing subclass is not joined by a second component.
        if (gameObject.QueryComponent(required) != nullptr || PendingHasDerivedFrom(pending, required))
            continue;
        if (!CheckRequiredClass(gameObject, required, error) ||
            !CollectComponentsToAdd(gameObject, required, nullptr, output, pending, error))
            return false;
    }

    // Scripts share one native class, so their own rules can be checked only through the managed
    // class carried in the request.
    if (type == &TypeRecords::MonoBehaviour && !CheckScriptRules(gameObject, scriptClass, output, pending, error))
        return false;

    output.push_back(ComponentRequest{type, scriptClass});
    return true;
}

// Nothing is attached unless the whole request passes the checks, so a refused add leaves the game
// object as it was. The returned component is the class asked for, not one of its requirements,
// because it stands last in the list.
Corva::Component* AddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass,
                               core::string* error)
{
    if (type == nullptr)
        return nullptr;
    ComponentRequestList output(kMemTempAlloc);
    ComponentRequestList pending(kMemTempAlloc);
    if (!CollectComponentsToAdd(gameObject, type, scriptClass, output, pending, error) || output.empty())
        return nullptr;
    // A pair that fails does not stop the others; the result is the last one.
    // A game object destroyed by an earlier pair's scripts takes no more.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    Corva::Component* component = nullptr;
    for (const ComponentRequest& request : output)
    {
        if (!IsAlive(gameObjectID))
            return nullptr;
        component = AttachComponent(gameObject, request, error);
    }
    return component;
}

Corva::Component* AddComponent(GameObject& gameObject, const TypeRecord* type, core::string* error)
{
    return AddComponent(gameObject, type, nullptr, error);
}

// Skips the rules, the required classes and the kOnDidAddComponent message, and does not look up
// the component again after the awake step. The caller must make sure that the type is a concrete
// component class and that it fits the game object.
Corva::Component* AddComponentUnchecked(GameObject& gameObject, const TypeRecord* type)
{
    if (type == nullptr)
        return nullptr;
    Corva::Component* component = CreateComponent(type, nullptr);
    if (component == nullptr)
        return nullptr;
    gameObject.AddComponentInternal(component);
    component->Reset();
    component->ResetFromContext();
    component->AfterLoad(4);
    return component;
}

// Accepts a native class name with or without the "CorvaEngine." prefix, or the name of a script
// class. Native component classes are tried first, so they win over a script of the same name.
Corva::Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error)
{
    static const char kPrefix[] = "CorvaEngine.";
    if (className == nullptr)
        className = "";
    // sizeof counts the terminator, hence the -1. Both "CorvaEngine.Camera" and "Camera" are
    // looked up as "Camera".
    if (std::strncmp(className, kPrefix, sizeof(kPrefix) - 1) == 0)
        className += sizeof(kPrefix) - 1;
    const TypeRecord* type = GetTypeRegistry().FindTypeByName(className, 0);
    if (type != nullptr && type->IsDerivedFrom(&TypeRecords::Corva_Component))
        return AddComponent(gameObject, type, nullptr, error);
    // Also reached when a native class has the name but is not a component, so a script with that
    // name can still be found.
    if (IComponentScripting* scripting = GetComponentScripting())
        if (Object* script = scripting->FindScriptByClassName(className))
            return AddComponent(gameObject, &TypeRecords::MonoBehaviour, scripting->GetScriptClass(*script), error);
    if (type != nullptr)
        AppendError(error, "Can't add component because '%s' is not derived from Component.", className);
    else
        AppendError(error, "Can't add component because class '%s' doesn't exist!", className);
    return nullptr;
}

// The names must be followed by a null pointer. Errors are logged per name, and the remaining
// names are dropped if a script destroys the game object.
void AddComponentsByName(GameObject& gameObject, const char* firstName, ...)
{
    va_list names;
    va_start(names, firstName);
    AddComponentsByNameList(gameObject, firstName, names);
    va_end(names);
}

GameObject* CreateGameObject(const char* name, const char* firstComponentName, ...)
{
    va_list names;
    va_start(names, firstComponentName);
    GameObject* gameObject = NewGameObject(name, true, nullptr, firstComponentName, names);
    va_end(names);
    return gameObject;
}

// Unlike CreateGameObject, this can leave the game object inactive, and it writes the flags, even
// 0, before any component is added. The names end with a null pointer here too.
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags,
                                          const char* firstComponentName, ...)
{
    va_list names;
    va_start(names, firstComponentName);
    GameObject* gameObject = NewGameObject(name, activate, &hideFlags, firstComponentName, names);
    va_end(names);
    return gameObject;
}

// Keeps the pointer without copying the table, so the table must stay alive as long as it is set.
// Null takes the calls away, and CreatePrimitive then leaves mesh and material unset.
void SetPrimitiveModuleCalls(const PrimitiveModuleCalls* calls)
{
    s_PrimitiveCalls = calls;
}

GameObject* CreatePrimitive(int32_t kind)
{
    enum ColliderSetUp
    {
        kLeaveAsAdded,
        kCapsuleHeight,
        kResetAgain,
    };
    // The row number is the kind: 0 is the sphere, 3 the cube, 5 the quad. Rows must not be
    // reordered, and a new one extends the accepted range through the sizeof test below.
    static const struct
    {
        const char* name;
        const char* colliderClass;
        const char* mesh;
        ColliderSetUp setUp;
    } kPrimitives[] = {
        {"Sphere", "SphereCollider", "New-Sphere.fbx", kLeaveAsAdded},
        {"Capsule", "CapsuleCollider", "New-Capsule.fbx", kCapsuleHeight},
        {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx", kCapsuleHeight},
        {"Cube", "BoxCollider", "Cube.fbx", kResetAgain},
        {"Plane", "MeshCollider", "New-Plane.fbx", kResetAgain},
        {"Quad", "MeshCollider", "Quad.fbx", kResetAgain},
    };
    if (kind < 0 || kind >= static_cast<int32_t>(sizeof(kPrimitives) / sizeof(kPrimitives[0])))
        return nullptr;
    const auto& primitive = kPrimitives[kind];
    // The collider is added before any mesh is set, so what it took from its first reset may not
    // fit; the set-up step further down deals with that.
    GameObject* gameObject =
        CreateGameObject(primitive.name, "MeshFilter", primitive.colliderClass, "MeshRenderer", nullptr);
    if (gameObject == nullptr)
        return nullptr;

    Object* mesh = nullptr;
    if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
        mesh = resources->GetResource(&TypeRecords::Mesh, primitive.mesh);
    // A mesh resource that cannot be found is passed on as instance ID 0, and the primitive is
    // still returned.
    if (Corva::Component* meshFilter = gameObject->QueryComponent(&TypeRecords::MeshFilter))
        if (s_PrimitiveCalls != nullptr && s_PrimitiveCalls->setMesh != nullptr)
            s_PrimitiveCalls->setMesh(*meshFilter, mesh != nullptr ? mesh->GetInstanceID() : 0);

    if (primitive.setUp == kCapsuleHeight)
    {
        // Cylinders use a capsule collider too, so both kinds get the height of 2. Without a
        // physics module the collider keeps what it was added with.
        Corva::Component* capsule = gameObject->QueryComponent(&TypeRecords::CapsuleCollider);
        if (capsule != nullptr && GetIPhysics() != nullptr)
            GetIPhysics()->SetCapsuleHeight(*capsule, 2.0f);
    }
    else if (primitive.setUp == kResetAgain)
    {
        // So that the collider fits the mesh just set.
        if (Corva::Component* collider = gameObject->QueryComponent(&TypeRecords::Collider))
        {
            collider->Reset();
            collider->ResetFromContext();
            collider->AfterLoad(0);
        }
    }

    // Found through the Renderer base class. As with the mesh, a missing default material is
    // passed on as instance ID 0.
    if (Corva::Component* renderer = gameObject->QueryComponent(&TypeRecords::Renderer))
    {
        if (s_PrimitiveCalls != nullptr && s_PrimitiveCalls->setMaterial != nullptr)
        {
            Object* material =
                s_PrimitiveCalls->getDefaultMaterial != nullptr ? s_PrimitiveCalls->getDefaultMaterial() : nullptr;
            s_PrimitiveCalls->setMaterial(*renderer, material != nullptr ? material->GetInstanceID() : 0, 0);
        }
    }
    return gameObject;
}

// Null is allowed, as there is nothing to protect. DestroyObjectChecked does not consult this
// flag, so the question has to be asked separately before destroying.
bool CheckDestroyAllowed(Object* object)
{
    if (object == nullptr || (object->GetHideFlags() & kHideFlagDontDestroyNow) == 0)
        return true;
    LogReportFormat(kLogModeError, object->GetInstanceID(), "Destroying object \"%s\" is not allowed at this time.",
                    object->GetName());
    return false;
}

// Tells whether the game object could do without this component. A component that is not in a game
// object's list gives false before the error string is touched, so false does not imply a message.
bool CanRemoveComponent(Corva::Component& component, core::string* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) == -1)
        return false;
    if (error != nullptr)
        error->clear();
    // Matches the exact class only. Classes derived from Transform get past this point and are
    // stopped in DestroyComponentChecked.
    if (component.GetType() == &TypeRecords::Transform)
    {
        AppendError(error,
                    "Can't destroy Transform component of '%s'. If you want to destroy the game object, please call "
                    "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                    gameObject->GetName());
        return false;
    }

    const TypeRecord* type = component.GetType();
    // Script components share a native class, so for them being of the same kind is decided by the
    // managed class.
    const bool isScript = IsScriptComponent(component);
    const ScriptingClassPtr scriptClass = isScript ? BehaviourClass(component) : nullptr;
    core::string dependents;
    int sameKind = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const Corva::Component& other = gameObject->GetComponentAtIndex(i);
        for (const TypeRecord* required : GetRequiredComponentClasses(other.GetType()))
        {
            // Only a rule that names this very class counts. The break lists each dependent
            // component once, even when its set has further entries.
            if (required == type)
            {
                if (!dependents.empty())
                    dependents.append(", ");
                dependents.append(other.GetType()->className);
                break;
            }
        }
        // The component counts itself, so 1 means that it is the only one. At 2 or more another of
        // its kind stays behind to serve the dependents, and the removal is allowed.
        if (isScript ? IsScriptComponent(other) && BehaviourClass(other) == scriptClass : other.GetType() == type)
            ++sameKind;
    }
    if (!dependents.empty() && sameKind < 2)
    {
        if (isScript)
            AppendError(error, "Can't remove %s (Script) because %s depends on it", ClassName(scriptClass),
                        dependents.c_str());
        else
            AppendError(error, "Can't remove %s because %s depends on it", type->className, dependents.c_str());
        return false;
    }
    return true;
}

namespace
{
// Deactivates the component, tells it of its end, takes it out of the list and destroys it, in
// that order. The first two steps can run code that destroys it early, so each is followed by a
// check of the ID.
void RemoveComponentChecked(Corva::Component& component)
{
    const int32_t instanceID = component.GetInstanceID();
    GameObject& gameObject = component.GetGameObject();
    if (gameObject.IsActive())
    {
        component.Deactivate(kWillDestroySingleComponentDeactivate);
        if (!IsAlive(instanceID))
            return;
    }
    component.WillDestroyGameObject();
    if (!IsAlive(instanceID))
        return;
    // Looked up only now, since the calls above may have changed the component list and an earlier
    // index could point at a neighbour.
    const int index = gameObject.GetComponentIndex(&component);
    if (index == -1)
    {
        LogReport(kLogModeError, "Component Removing internal failure");
        return;
    }
    // Comes before the destroy, so that the game object does not hold a pointer to a freed
    // component.
    gameObject.RemoveComponentAtIndex(index);
    DestroySingleObject(&component);
}

// Runs the guards for a single component, logs the first that refuses, and otherwise hands over to
// RemoveComponentChecked. The force flag skips the dependency check alone; the callback,
// activation and transform guards still hold.
void DestroyComponentChecked(Corva::Component& component, bool force)
{
    if (IsScriptComponent(component))
    {
        IComponentScripting* scripting = GetComponentScripting();
        // Catches a script that destroys itself again from within its own destruction.
        if (scripting != nullptr && scripting->IsBehaviourBeingDestroyed(component))
        {
            LogReport(kLogModeError, kMultipleTimes);
            return;
        }
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    // Without a game object there is no list to leave and no dependent to protect, so it is
    // notified and destroyed at once.
    if (gameObject == nullptr)
    {
        component.WillDestroyGameObject();
        DestroySingleObject(&component);
        return;
    }
    if ((GetCallbackRestrictionFlags() & kRestrictedCallbacks) != 0)
    {
        LogReport(kLogModeError,
                  "Destroying components immediately is not permitted during physics trigger/contact, animation "
                  "event callbacks or OnValidate. You must use Destroy instead.",
                  component.GetInstanceID());
        return;
    }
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
            if (!error.empty())
                LogReport(kLogModeError, error.c_str(), component.GetInstanceID());
            return;
        }
    }
    // Covers what CanRemoveComponent lets through: transforms of derived classes, and forced
    // calls, which did not ask it.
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
}

// Marks the hierarchy as being destroyed, parents first, and counts what
// goes. A game object in the middle of activation is skipped with its
// subtree, which is remembered so that it can leave the doomed hierarchy.
void PrepareHierarchy(GameObject& gameObject, uint32_t& count, dynamic_array<Transform*>& skipped)
{
    if (gameObject.IsActivating())
    {
        LogReport(kLogModeError, kGameObjectActivating, gameObject.GetInstanceID());
        if (Transform* transform = gameObject.GetTransformPtr())
            skipped.push_back(transform);
        return;
    }
    gameObject.MarkForDestroy();
    // One for the game object plus its component slots, so three components make 4. Empty slots
    // are counted here but not collected later, which makes the count an upper limit.
    count += 1 + static_cast<uint32_t>(gameObject.GetComponentCount());
    if (Transform* transform = gameObject.GetTransformPtr())
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                PrepareHierarchy(*child, count, skipped);
}

// Feeds objects into delete batches of limited size. Append commits a full batch by itself, but
// the last one goes out only through Commit; there is no destructor to do it.
class HierarchyBatch
{
public:
    explicit HierarchyBatch(uint32_t count) : m_Batch(PrepareBatchDelete(count)) {}

    void Append(Object& object)
    {
        // A persistent object is released from the persistent manager before it enters the batch,
        // so the manager does not go on treating it as stored.
        if (object.IsPersistent())
            if (PersistentManagerInterface* manager = GetPersistentManagerInterface())
                manager->MakeObjectUnpersistent(object.GetInstanceID(), 1);
        // Tested before writing, so the slot below always lies within the reserved range. With 8
        // places reserved, the ninth object commits the first 8 and opens a new batch.
        if (m_Batch.filledCount == m_Batch.reservedCount)
        {
            CommitBatchDelete(m_Batch);
            m_Batch = PrepareBatchDelete(kMaxBatchDeleteObjects);
        }
        m_Batch.objects[m_Batch.filledCount++] = &object;
    }
    void Commit() { CommitBatchDelete(m_Batch); }

private:
    BatchDelete m_Batch;
};

// Children before their parents, each game object after its components.
void CollectHierarchy(GameObject& gameObject, HierarchyBatch& batch)
{
    // The same test as in PrepareHierarchy, so that an object passed over there is not collected
    // here.
    if (gameObject.IsActivating())
    {
        LogReport(kLogModeError, kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    if (Transform* transform = gameObject.GetTransformPtr())
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                CollectHierarchy(*child, batch);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Corva::Component* component = gameObject.GetComponentPtrAtIndex(i))
            batch.Append(*component);
    // For a parent P with a child C the order is C's components, C, P's components, P.
    batch.Append(gameObject);
}
} // namespace

// Sends each object down its own path: components to their guards, game objects through the tests
// below, everything else straight to destruction. The force flag matters for components only.
void DestroyObjectChecked(Object* object, bool force)
{
    if (object == nullptr)
        return;
    if (object->Is<Corva::Component>())
    {
        DestroyComponentChecked(*static_cast<Corva::Component*>(object), force);
        return;
    }
    if (!object->Is<GameObject>())
    {
        DestroySingleObject(object);
        return;
    }

    GameObject& gameObject = *static_cast<GameObject*>(object);
    if ((GetCallbackRestrictionFlags() & kRestrictedCallbacks) != 0)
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
        LogReport(kLogModeError, kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    // A game object without a transform, or at the root, has no parent whose state could matter,
    // and skips the test below.
    Transform* transform = gameObject.GetTransformPtr();
    GameObject* parentObject = transform != nullptr && transform->GetParent() != nullptr
                                   ? transform->GetParent()->GetGameObjectPtr()
                                   : nullptr;
    // Destroying this object would take it out of the parent's children while the parent is
    // passing a state change on to them.
    if (parentObject != nullptr && (parentObject->GetActivationState() &
                                    (GameObject::kActivatingChildren | GameObject::kDeactivatingChildren)) != 0)
    {
        LogReport(kLogModeError, "Cannot destroy GameObject while it's parent is being activated or deactivated.",
                  gameObject.GetInstanceID());
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}

// Takes down the game object with its children and components. The guards of DestroyObjectChecked
// are not repeated here, so a direct caller has to make sure that they would pass.
void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    // Done while the hierarchy is still whole and before anything is marked, so components are
    // deactivated with their neighbours still in place.
    gameObject.Deactivate(kWillDestroyGameObjectDeactivate);

    uint32_t count = 0;
    dynamic_array<Transform*> skipped(kMemTempAlloc);
    PrepareHierarchy(gameObject, count, skipped);
    // The game object itself is in the middle of activation: nothing goes,
    // so it keeps its place under its parent.
    if (count == 0)
        return;
    // A skipped subtree would otherwise stay under a parent that is freed:
    // it becomes a root of its own, where it is in the world.
    for (Transform* transform : skipped)
        transform->SetParent(nullptr, true);

    // Cuts the link from a parent that lives on, which would otherwise keep a child that is about
    // to be freed. Lower levels need no such step, since their parents go too.
    if (Transform* transform = gameObject.GetTransformPtr())
        transform->RemoveFromParent(1);

    // Collecting starts only after the skipped subtrees have moved out, so the walk does not meet
    // them, and the count from the first pass sizes the batch.
    HierarchyBatch batch(count);
    CollectHierarchy(gameObject, batch);
    batch.Commit();
}
