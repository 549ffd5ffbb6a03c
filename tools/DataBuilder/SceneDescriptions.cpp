/*
 * Turns the JSON files of the Prefabs and Scenes folders into game objects, in two passes. The
 * first parses a file, makes its objects and components and sets transforms, active state, layer
 * and tag. The second writes serialized fields once the objects exist, so that a reference may
 * point further down its file or into a prefab. Between the passes a File keeps the parsed
 * document alive, because the waiting fields are pointers into it. Errors collect as texts in a
 * list shared by the passes, and success means that the list did not grow during the call. Read
 * must come before SetAllFields; Build runs both.
 */
#include "tools/DataBuilder/SceneDescriptions.h"

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ObjectFields.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>

namespace
{
const char kScenesFolder[] = "Scenes";
const char kPrefabsFolder[] = "Prefabs";
const char kExtension[] = ".json";

// Reference texts.
const char kLocalReference[] = "#";
const char kAssetReference[] = "@";
const char kPrefabReference[] = "prefab:";

// Works byte by byte, so the length stays the same.
std::string Lower(std::string text)
{
    // The cast matters: tolower is undefined for negative values other than EOF, and a plain char
    // may be negative for bytes above 127.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The line of a byte offset, from 1.
size_t LineOf(const std::string& text, size_t offset)
{
    return size_t(std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n')) + 1;
}

// Takes an array of minimum to maximum numbers. The buffer must hold maximum floats; places beyond
// the array's size keep their values. After false, out may be partly written, so callers must not
// use it.
bool ReadVector(const rapidjson::Value& json, size_t minimum, size_t maximum, float* out)
{
    if (!json.IsArray() || json.Size() < minimum || json.Size() > maximum)
        return false;
    for (rapidjson::SizeType i = 0; i < json.Size(); ++i)
    {
        // GetFloat requires a number, so the type is checked element by element before the read.
        if (!json[i].IsNumber())
            return false;
        out[i] = json[i].GetFloat();
    }
    return true;
}

// The class a reference field holds: "PPtr<AudioClip>" gives "AudioClip",
// a script's "PPtr<$Listener>" gives "Listener".
std::string ReferencedClass(const std::string& typeName)
{
    // "PPtr<" takes 5 characters and the closing ">" one more: "PPtr<AudioClip>" has 15, so 9 are
    // taken from position 5. The name must have this form, as substr throws when the text is
    // shorter than 5.
    std::string inner = typeName.substr(5, typeName.size() - 6);
    if (!inner.empty() && inner[0] == '$')
        inner.erase(0, 1);
    return inner;
}

// The script class of a script component and its bases.
bool IsScriptOf(Object& object, const std::string& className)
{
    // A component that is no script, or a script without a managed instance, matches no class.
    MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&object);
    System::Object* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr)
        return false;
    // Going up through the parents lets a field of a base class take a script derived from it.
    for (const Nakri::ClassInfo* c = instance->GetClass(); c != nullptr; c = c->GetParent())
        if (className == c->GetName())
            return true;
    return false;
}

// The type registry is asked first and its answer is final: script classes are compared by name
// only when the registry does not know the name. A script class that shares a native type's name
// is therefore not found through it.
bool IsOfClass(Object& object, const std::string& className)
{
    if (const TypeRecord* type = GetTypeRegistry().FindTypeByName(className.c_str(), 0))
        return object.IsDerivedFrom(type);
    return IsScriptOf(object, className);
}

// The game object's first component of the class (native or script), or
// null; "Class[n]" names its n-th of that class, from 0 (an object with two
// joints).
Object* FindComponent(GameObject& gameObject, const std::string& className)
{
    // "HingeJoint[1]" becomes the name "HingeJoint" with wanted 1. A text without a closing
    // bracket at its end is kept whole as the class name, with wanted 0.
    std::string name = className;
    int wanted = 0;
    if (const size_t open = name.find('['); open != std::string::npos && name.back() == ']')
    {
        const std::string digits = name.substr(open + 1, name.size() - open - 2);
        // An index that is empty, not all digits or longer than three digits finds nothing. The
        // limit of 999 also keeps stoi from throwing for a value out of range.
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
            return nullptr;
        wanted = std::stoi(digits);
        name.erase(open);
    }
    // The count goes down only on components of the class, because && skips the decrement for
    // others. With wanted 1 the first match compares 1 with 0 and leaves 0, and the second match
    // is returned.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (IsOfClass(gameObject.GetComponentAtIndex(i), name) && wanted-- == 0)
            return &gameObject.GetComponentAtIndex(i);
    return nullptr;
}

// What a reference to the target gives a field that holds the class: the
// target itself, or its game object's component of that class.
Object* ForField(Object* target, const std::string& className, std::string& reason)
{
    // Null here comes back without a reason; null after the class checks below comes with one.
    if (target == nullptr)
        return nullptr;
    // A field of class "Object" takes whatever the reference names.
    if (className == "Object" || IsOfClass(*target, className))
        return target;
    // Only a game object is searched for a component. A target that is itself a component must be
    // of the class, and its neighbours on the same game object are not tried.
    if (GameObject* gameObject = dynamic_cast<GameObject*>(target))
        if (Object* component = FindComponent(*gameObject, className))
            return component;
    // The text has no subject yet: Resolve puts the quoted reference in front, as in "'#Door'
    // refers to no AudioSource".
    reason = "refers to no " + className;
    return nullptr;
}
} // namespace

// What the first pass leaves for the second. The field pointers lead into document or generated,
// so both must stay unchanged until SetFields has run. Files are held by unique_ptr, so they keep
// their addresses when the list of files grows.
struct SceneDescriptions::File
{
    struct Component
    {
        // The place as error texts show it, such as "object 2 Root/Door", and not a bare path that
        // could be looked up in objects.
        std::string objectPath;
        std::string className;
        Object* object = nullptr;
        // Null when the description gives no "fields"; SetFields then passes over the entry.
        const rapidjson::Value* fields = nullptr;
    };

    // Path from the content folder, such as "Prefabs/Door.json"; it begins the file's error texts.
    std::string relative;
    std::string name;
    bool prefab = false;
    std::string text;
    rapidjson::Document document;
    // Keyed by the full path from the root, such as "Root/Arm/Hand". Both "parent" and "#"
    // references are looked up here.
    std::map<std::string, GameObject*> objects;
    // The same objects in file order. A parent must stand before its children, so the first one is
    // a root.
    std::vector<GameObject*> ordered;
    std::vector<Component> components;
    std::vector<std::pair<UI::RectTransform*, const rapidjson::Value*>> rects;
    // The place texts for rects, matched by index: an entry added to one list needs its partner in
    // the other.
    std::vector<std::string> rectPaths;
    // Fields made from shorthand keys (a renderer's sorting layer).
    std::vector<std::unique_ptr<rapidjson::Document>> generated;
};

// Constructor and destructor are defined here, after File, because destroying the unique_ptrs to
// File needs the complete type.
SceneDescriptions::SceneDescriptions() = default;
SceneDescriptions::~SceneDescriptions() = default;

// First pass over one file. An error that leaves nothing to go on with returns at once; others are
// noted and reading goes on, so that one run can report many. After any error the file is not
// added to the prefabs, scenes or files, though game objects already made are not removed here.
bool SceneDescriptions::ReadFile(const std::string& contentFolder, const std::string& relative, bool prefab,
                                 TagManager& tags, BuildObjects& made, std::vector<std::string>& errors)
{
    auto file = std::make_unique<File>();
    file->relative = relative;
    file->name = std::filesystem::path(relative).stem().string();
    file->prefab = prefab;
    // The list may already hold errors of earlier files, so success is judged by growth from this
    // count and not by emptiness.
    const size_t errorCount = errors.size();
    // Returns false in all cases, so callers can end with "return fail(...)" or write "known =
    // fail(...)" to note the error and go on.
    auto fail = [&](const std::string& where, const std::string& reason)
    {
        errors.push_back(relative + ": " + (where.empty() ? "" : where + ": ") + reason);
        return false;
    };
    std::ifstream in(contentFolder + "/" + relative, std::ios::binary);
    if (!in)
        return fail("", "cannot be read");
    file->text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    rapidjson::Document& document = file->document;
    document.Parse(file->text.c_str(), file->text.size());
    if (document.HasParseError())
        return fail("line " + std::to_string(LineOf(file->text, document.GetErrorOffset())),
                    rapidjson::GetParseError_En(document.GetParseError()));
    if (!document.IsObject())
        return fail("", "expected an object with \"objects\"");
    std::string resourcePath;
    // Wrong keys are reported without leaving, so the objects below are still checked in the same
    // run.
    for (const auto& member : document.GetObject())
    {
        const std::string key = member.name.GetString();
        if (key == "objects")
            continue;
        if (prefab && key == "resourcePath" && member.value.IsString())
            resourcePath = member.value.GetString();
        else if (prefab && key == "resourcePath")
            fail(key, "expected a text");
        else
            fail(key,
                 prefab ? "unknown key (a prefab has objects, resourcePath)" : "unknown key (a scene has objects)");
    }
    const auto objects = document.FindMember("objects");
    if (objects == document.MemberEnd() || !objects->value.IsArray())
        return fail("objects", "expected a list of game objects");
    // Counts the objects that give no "parent"; checked for prefabs after the loop.
    int roots = 0;
    for (rapidjson::SizeType i = 0; i < objects->value.Size(); ++i)
    {
        const rapidjson::Value& object = objects->value[i];
        std::string where = "object " + std::to_string(i);
        if (!object.IsObject())
        {
            fail(where, "expected an object");
            continue;
        }
        const auto name = object.FindMember("name");
        if (name == object.MemberEnd() || !name->value.IsString() || name->value.GetStringLength() == 0)
        {
            fail(where, "name: expected a text that is not empty");
            continue;
        }
        std::string path = name->value.GetString();
        if (path.find('/') != std::string::npos || path.find(':') != std::string::npos)
        {
            fail(where, "name: '" + path + "' holds '/' or ':', which references use");
            continue;
        }
        GameObject* parent = nullptr;
        if (const auto found = object.FindMember("parent"); found != object.MemberEnd())
        {
            if (!found->value.IsString())
            {
                fail(where + " " + path, "parent: expected the path of an object above it");
                continue;
            }
            // Only objects already made are found, which rules out cycles and lets the new object
            // be attached as it is made. If a parent was refused above, its children are reported
            // here too.
            const auto parentFound = file->objects.find(found->value.GetString());
            if (parentFound == file->objects.end())
            {
                fail(where + " " + path,
                     std::string("parent: no object '") + found->value.GetString() + "' before this one");
                continue;
            }
            parent = parentFound->second;
            // The stored key is the full path, so parent "Root/Arm" and name "Hand" give
            // "Root/Arm/Hand".
            path = parentFound->first + "/" + path;
        }
        else
            ++roots;
        where += " " + path;
        // Paths must be unique or a reference would be ambiguous. Equal names under different
        // parents give different paths and are allowed.
        if (file->objects.count(path) != 0)
        {
            fail(where, "name: a second object at '" + path + "'");
            continue;
        }
        // The kind of transform is settled when the object is made, so "rect" has to be looked for
        // before the keys are read one by one.
        const bool rect = object.HasMember("rect");
        GameObject* gameObject =
            made.NewGameObject(name->value.GetString(), rect ? "RectTransform" : "Transform",
                               parent != nullptr ? parent->GetTransformPtr() : nullptr, Vector3f(0.0f, 0.0f, 0.0f));
        if (gameObject == nullptr)
            return fail(where, "the game object could not be made");
        // Entered before the other keys are read: a wrong position, say, does not make the
        // children fail for want of a parent.
        file->objects[path] = gameObject;
        file->ordered.push_back(gameObject);
        Transform& transform = *gameObject->GetTransformPtr();
        for (const auto& member : object.GetObject())
        {
            const std::string key = member.name.GetString();
            const rapidjson::Value& value = member.value;
            // Four places, the largest maximum passed to ReadVector below.
            float numbers[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (key == "name" || key == "parent")
                continue;
            if (key == "position" || key == "scale")
            {
                if (!ReadVector(value, 3, 3, numbers))
                    fail(where, key + ": expected [x, y, z]");
                else if (key == "position")
                    transform.SetLocalPosition(Vector3f(numbers[0], numbers[1], numbers[2]));
                else
                    transform.SetLocalScale(Vector3f(numbers[0], numbers[1], numbers[2]));
            }
            else if (key == "rotation")
            {
                // The array's size decides the meaning: three numbers are angles, four are a
                // quaternion that is handed on as given, without being normalized here.
                if (!ReadVector(value, 3, 4, numbers))
                    fail(where, key + ": expected Euler angles in degrees [x, y, z] or a quaternion [x, y, z, w]");
                else if (value.Size() == 4)
                    transform.SetLocalRotation(Quaternionf(numbers[0], numbers[1], numbers[2], numbers[3]));
                else
                {
                    // The description holds degrees and the conversion is given radians: 90
                    // becomes about 1.5708.
                    const float toRadians = std::numbers::pi_v<float> / 180.0f;
                    transform.SetLocalRotation(EulerToQuaternion(
                        Vector3f(numbers[0] * toRadians, numbers[1] * toRadians, numbers[2] * toRadians),
                        kOrderScripting));
                }
            }
            else if (key == "rect")
            {
                if (!value.IsObject())
                    fail(where, "rect: expected an object of RectTransform fields");
                else
                {
                    // The cast relies on the choice made above: with a "rect" key the object was
                    // made with a RectTransform. The fields wait for the second pass, as they go
                    // through the same setter as component fields.
                    file->rects.push_back({static_cast<UI::RectTransform*>(&transform), &value});
                    file->rectPaths.push_back(where);
                }
            }
            else if (key == "active")
            {
                if (!value.IsBool())
                    fail(where, "active: expected true or false");
                else
                    gameObject->SetActive(value.GetBool());
            }
            else if (key == "layer")
            {
                // Layers are given by name. A value that is not a string, a number included,
                // becomes -1 and is refused like an unknown name; tags below work the same way.
                const int32_t layer = value.IsString() ? tags.StringToLayer(core::string(value.GetString())) : -1;
                if (layer < 0)
                    fail(where, std::string("layer: no layer '") + (value.IsString() ? value.GetString() : "") + "'");
                else
                    gameObject->SetLayer(uint32_t(layer));
            }
            else if (key == "tag")
            {
                const int32_t tag = value.IsString() ? tags.StringToTag(core::string(value.GetString())) : -1;
                if (tag < 0)
                    fail(where, std::string("tag: no tag '") + (value.IsString() ? value.GetString() : "") + "'");
                else
                    gameObject->SetTag(uint16_t(tag));
            }
            else if (key == "components")
            {
                if (!value.IsArray())
                {
                    fail(where, "components: expected a list");
                    continue;
                }
                for (rapidjson::SizeType c = 0; c < value.Size(); ++c)
                {
                    const rapidjson::Value& component = value[c];
                    const std::string at = "components[" + std::to_string(c) + "]";
                    const auto native = component.IsObject() ? component.FindMember("class") : component.MemberEnd();
                    const auto script = component.IsObject() ? component.FindMember("script") : component.MemberEnd();
                    const bool isNative = component.IsObject() && native != component.MemberEnd();
                    const bool isScript = component.IsObject() && script != component.MemberEnd();
                    // Equal flags mean that neither or both of the keys are there, and exactly one
                    // is wanted. The value is looked at only after that test, when the chosen
                    // iterator points at a member.
                    if (isNative == isScript || !(isNative ? native : script)->value.IsString())
                    {
                        fail(where, at + ": expected {\"class\": engine class} or {\"script\": game class}");
                        continue;
                    }
                    const std::string className = (isNative ? native : script)->value.GetString();
                    const rapidjson::Value* fields = nullptr;
                    const rapidjson::Value* sortingLayer = nullptr;
                    // Cleared by a wrong key or sorting layer, but the checks go on so that all of
                    // them are reported before the component is skipped.
                    bool known = true;
                    for (const auto& entry : component.GetObject())
                    {
                        const std::string entryKey = entry.name.GetString();
                        if (entryKey == "fields")
                            fields = &entry.value;
                        else if (entryKey == "sortingLayer")
                            sortingLayer = &entry.value;
                        else if (entryKey != "class" && entryKey != "script")
                            known = fail(where, at + " " + className + ": " + entryKey +
                                                    ": unknown key (a component has class or script, fields and "
                                                    "sortingLayer)");
                    }
                    // A renderer's sorting layer by name: its unique ID and its place.
                    std::unique_ptr<rapidjson::Document> layerFields;
                    if (sortingLayer != nullptr)
                    {
                        const core::string layerName(sortingLayer->IsString() ? sortingLayer->GetString() : "");
                        // ID 0 counts as found only for the name "Default"; with another name it
                        // means that there is no such layer.
                        const uint32_t uniqueID = tags.GetSortingLayerUniqueIDFromName(layerName);
                        if (!sortingLayer->IsString() || (uniqueID == 0 && layerName != "Default"))
                        {
                            known = fail(where, at + " " + className + ": sortingLayer: no sorting layer '" +
                                                    layerName.c_str() + "'");
                        }
                        else
                        {
                            // The two values are put in a small document of their own, shaped like
                            // a "fields" object, so that the second pass writes them as it does
                            // described fields.
                            layerFields = std::make_unique<rapidjson::Document>(rapidjson::kObjectType);
                            layerFields->AddMember("m_SortingLayerID", uniqueID, layerFields->GetAllocator());
                            layerFields->AddMember("m_SortingLayer", tags.GetSortingLayerValueFromUniqueID(uniqueID),
                                                   layerFields->GetAllocator());
                        }
                    }
                    if (!known)
                        continue;
                    // The component is made now and its fields are set later, so that references
                    // to it can be resolved from anywhere.
                    Object* added = nullptr;
                    if (isScript)
                    {
                        added = made.AddSceneScript(*gameObject, className.c_str());
                        if (added == nullptr)
                        {
                            fail(where, at + ": no script class '" + className + "' in the game's assembly");
                            continue;
                        }
                    }
                    else
                    {
                        const TypeRecord* type = GetTypeRegistry().FindTypeByName(className.c_str(), 0);
                        // Script components are refused here although they derive from Component:
                        // they have to come through "script", which names the game class.
                        if (type == nullptr || !type->IsDerivedFrom(&TypeRecords::Corva_Component) ||
                            type->IsDerivedFrom(&TypeRecords::MonoBehaviour))
                        {
                            fail(where, at + ": no engine component class '" + className + "'");
                            continue;
                        }
                        // The game object already got its transform when it was made, so a second
                        // one is refused.
                        if (type->IsDerivedFrom(&TypeRecords::Transform))
                        {
                            fail(where, at + ": the transform is set by position, rotation, scale and rect");
                            continue;
                        }
                        core::string error;
                        added = AddComponent(*gameObject, type, &error);
                        if (added == nullptr)
                        {
                            fail(where, at + " " + className + ": " + error.c_str());
                            continue;
                        }
                    }
                    // Listed even without fields; the null pointer marks that there is nothing to
                    // set.
                    file->components.push_back({where, className, added, fields});
                    if (layerFields != nullptr)
                    {
                        // A second entry for the same component, after its own fields: if "fields"
                        // names the sorting layer members too, "sortingLayer" wins. The pointer
                        // stays valid after the move below, since moving a unique_ptr leaves the
                        // document where it is.
                        file->components.push_back({where, className, added, layerFields.get()});
                        file->generated.push_back(std::move(layerFields));
                    }
                }
            }
            else
                fail(where, key + ": unknown key (an object has name, parent, position, rotation, scale, rect, "
                                  "active, layer, tag, components)");
        }
    }
    // Checked only when the file has no other error, because objects refused above can make the
    // count wrong. An empty list gives 0 roots and is refused, so a prefab that passes has a first
    // object.
    if (prefab && roots != 1 && errors.size() == errorCount)
        fail("objects", "a prefab has one root object, not " + std::to_string(roots));
    if (errors.size() != errorCount)
        return false;
    if (prefab)
    {
        // The key is the file name without extension: "Prefabs/Door.json" is reached as
        // "prefab:Door".
        m_PrefabRoots[file->name] = file->ordered.front();
        // The resource path is stored in lower case, and is empty when the prefab gives none.
        m_Prefabs.push_back({file->name, file->ordered.front(), Lower(resourcePath)});
    }
    else
        m_Scenes.push_back({file->name, file->ordered});
    // Moved last, as the lines above still read from file.
    m_Files.push_back(std::move(file));
    return true;
}

// Finds what a reference text names, then fits it to the class of the field. Returns 0 with a
// reason on failure. A null file means that the reference comes from outside a description, where
// "#" has nothing to look in.
int32_t SceneDescriptions::Resolve(const File* file, ContentAssets& assets, const std::string& reference,
                                   const std::string& typeName, std::string& reason) const
{
    const std::string className = ReferencedClass(typeName);
    Object* target = nullptr;
    if (reference.rfind(kLocalReference, 0) == 0)
    {
        if (file == nullptr)
        {
            reason = "'" + reference + "' names an object of a description: only scenes and prefabs have them";
            return 0;
        }
        // "#Root/Arm:BoxCollider[1]" splits into the path "Root/Arm" and the component
        // "BoxCollider[1]". Object names cannot hold ":", so the first one ends the path.
        std::string path = reference.substr(1);
        std::string component;
        if (const size_t colon = path.find(':'); colon != std::string::npos)
        {
            component = path.substr(colon + 1);
            path.erase(colon);
        }
        const auto found = file->objects.find(path);
        if (found == file->objects.end())
        {
            reason = "no object '" + path + "' in this file";
            return 0;
        }
        target = found->second;
        if (!component.empty())
        {
            target = FindComponent(*found->second, component);
            if (target == nullptr)
            {
                reason = "'" + path + "' has no " + component + " component";
                return 0;
            }
        }
    }
    else if (reference.rfind(kAssetReference, 0) == 0)
    {
        // The text after "@" goes to the assets whole, with its kind and name together.
        target = assets.Find(reference.substr(1));
        if (target == nullptr)
        {
            reason = "no content asset '" + reference.substr(1) + "'";
            return 0;
        }
    }
    else if (reference.rfind(kPrefabReference, 0) == 0)
    {
        std::string name = reference.substr(std::strlen(kPrefabReference));
        std::string component;
        // Same split as for local references, but the name is that of a prefab and the component
        // is searched on its root only, not on its children.
        if (const size_t colon = name.find(':'); colon != std::string::npos)
        {
            component = name.substr(colon + 1);
            name.erase(colon);
        }
        const auto found = m_PrefabRoots.find(name);
        if (found == m_PrefabRoots.end())
        {
            reason = "no prefab '" + name + "'";
            return 0;
        }
        target = found->second;
        // The assignment happens only when a component is named; otherwise the target stays the
        // root object.
        if (!component.empty() && (target = FindComponent(*found->second, component)) == nullptr)
        {
            reason = "prefab '" + name + "' has no " + component + " component";
            return 0;
        }
    }
    else
    {
        reason = "'" + reference + "' is no reference (#path, #path:Class, @Kind/Name or prefab:Name)";
        return 0;
    }
    // The target is not null by here, so a null result comes with a reason, which is completed
    // below.
    Object* given = ForField(target, className, reason);
    if (given == nullptr)
    {
        reason = "'" + reference + "' " + reason;
        return 0;
    }
    return given->GetInstanceID();
}

// Second pass for one file. A failed object is reported and the rest still go on. The setter's
// function refers to the file and the assets, so it must not be kept beyond this call.
bool SceneDescriptions::SetFields(File& file, ContentAssets& assets, std::vector<std::string>& errors)
{
    ObjectFieldSetter setter([&](const std::string& reference, const std::string& typeName, std::string& reason)
                             { return Resolve(&file, assets, reference, typeName, reason); });
    const size_t errorCount = errors.size();
    for (size_t i = 0; i < file.rects.size(); ++i)
    {
        std::string error;
        if (!setter.Set(*file.rects[i].first, *file.rects[i].second, error))
            errors.push_back(file.relative + ": " + file.rectPaths[i] + ": rect." + error);
    }
    // In the order of the description, which keeps a sorting layer entry behind the component's
    // own fields.
    for (const File::Component& component : file.components)
    {
        if (component.fields == nullptr)
            continue;
        std::string error;
        if (!setter.Set(*component.object, *component.fields, error))
            errors.push_back(file.relative + ": " + component.objectPath + ": " + component.className + "." + error);
    }
    return errors.size() == errorCount;
}

// First pass over the folders: prefabs, then the required scenes in the order given, then the
// other scenes by name. A missing scene or a faulty file is noted and the rest is still read.
bool SceneDescriptions::Read(const std::string& contentFolder, const std::vector<std::string>& requiredScenes,
                             TagManager& tags, BuildObjects& made, std::vector<std::string>& errors)
{
    const size_t errorCount = errors.size();
    auto list = [&](const char* folder)
    {
        std::vector<std::string> files;
        std::error_code error;
        // With the error code, a folder that cannot be opened gives an empty list instead of an
        // exception. Subfolders are not entered.
        for (const auto& entry : std::filesystem::directory_iterator(contentFolder + "/" + folder, error))
            if (entry.is_regular_file() && entry.path().extension() == kExtension)
                files.push_back(std::string(folder) + "/" + entry.path().filename().string());
        // The directory's own order is unspecified; sorting makes the order of reading the same
        // from run to run.
        std::sort(files.begin(), files.end());
        return files;
    };
    for (const std::string& relative : list(kPrefabsFolder))
        ReadFile(contentFolder, relative, true, tags, made, errors);
    std::vector<std::string> scenes = list(kScenesFolder);
    std::vector<std::string> ordered;
    for (const std::string& required : requiredScenes)
    {
        const std::string relative = std::string(kScenesFolder) + "/" + required + kExtension;
        const auto found = std::find(scenes.begin(), scenes.end(), relative);
        if (found == scenes.end())
        {
            errors.push_back(relative + ": missing: the game needs this scene");
            continue;
        }
        ordered.push_back(relative);
        // Taken out so that the scene is not read again with the rest. With A, Level and Menu on
        // disk and Menu, Level required, the order becomes Menu, Level, A.
        scenes.erase(found);
    }
    ordered.insert(ordered.end(), scenes.begin(), scenes.end());
    for (const std::string& relative : ordered)
        ReadFile(contentFolder, relative, false, tags, made, errors);
    return errors.size() == errorCount;
}

// For references in fields set outside the descriptions: "@" and "prefab:" work, "#" is refused.
// The function holds this object and the assets by reference and must not outlive either. Prefabs
// are looked up when it is called, so they have to be read by then.
ObjectFieldSetter::Resolver SceneDescriptions::SharedResolver(ContentAssets& assets) const
{
    return [this, &assets](const std::string& reference, const std::string& typeName, std::string& reason)
    { return Resolve(nullptr, assets, reference, typeName, reason); };
}

// Second pass over the files that were read without error. It needs the assets that "@" references
// name to be findable already, and goes on after a file that fails.
bool SceneDescriptions::SetAllFields(ContentAssets& assets, std::vector<std::string>& errors)
{
    const size_t errorCount = errors.size();
    for (const std::unique_ptr<File>& file : m_Files)
        SetFields(*file, assets, errors);
    return errors.size() == errorCount;
}

bool SceneDescriptions::Build(const std::string& contentFolder, const std::vector<std::string>& requiredScenes,
                              TagManager& tags, BuildObjects& made, ContentAssets& assets,
                              std::vector<std::string>& errors)
{
    // The && keeps the second pass from running after an error in the first, when objects that
    // references name may be absent.
    return Read(contentFolder, requiredScenes, tags, made, errors) && SetAllFields(assets, errors);
}
