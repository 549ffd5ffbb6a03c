/*
 * Keeps a table of the built-in objects and answers lookups by name and class. The manager is
 * created and destroyed by callbacks tied to the runtime's start and cleanup.
 * RegisterBuiltinResources copies the constant rows into records, each with an instance ID
 * obtained from the persistent manager, and then sorts them. Find bisects the table with the same
 * comparison that sorted it, so the lookups depend on that order. GetResource goes on to resolve
 * the ID to an object, while GetResourceInstanceID stops at the number.
 */
#include "Runtime/Player/BuiltinResourceManager.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
constinit BuiltinResourceManager* s_BuiltinResourceManager = nullptr;

void CreateBuiltinResourceManager(void*)
{
    s_BuiltinResourceManager = CORVA_NEW(BuiltinResourceManager, kMemResource)();
}

// The pointer is cleared as well, so that GetBuiltinResourceManager gives null after cleanup
// instead of a destroyed object.
void DestroyBuiltinResourceManager(void*)
{
    CORVA_DELETE(s_BuiltinResourceManager, kMemResource);
    s_BuiltinResourceManager = nullptr;
}

// Constructing this static only hands over the two callbacks; the manager itself does not exist
// until the first of them runs.
RegisterRuntimeInitializeAndCleanup s_BuiltinResourceManagerRegistration(&CreateBuiltinResourceManager,
                                                                         &DestroyBuiltinResourceManager);

// A record before its registration: it has no instance ID, because that is asked for at run time.
struct Row
{
    int64_t localIdentifierInFile;
    const char* name;
    const TypeRecord* type;
};

// The file's objects, in registration order; names as the file has them.
const Row kBuiltinResources[] = {
    {17, "Internal-ErrorShader.shader", &TypeRecords::Shader},
    {68, "Internal-Clear.shader", &TypeRecords::Shader},
    {69, "Internal-Colored.shader", &TypeRecords::Shader},
    {10001, "Soft.psd", &TypeRecords::Texture2D},
    {10100, "Arial.ttf", &TypeRecords::Material},
    {10101, "Font.shader", &TypeRecords::Shader},
    {10102, "Arial.ttf", &TypeRecords::TextRendering_Font},
    {10103, "Arial.ttf", &TypeRecords::Texture2D},
    {10202, "Cube.fbx", &TypeRecords::Mesh},
    {10206, "New-Cylinder.fbx", &TypeRecords::Mesh},
    {10207, "New-Sphere.fbx", &TypeRecords::Mesh},
    {10208, "New-Capsule.fbx", &TypeRecords::Mesh},
    {10209, "New-Plane.fbx", &TypeRecords::Mesh},
    {10210, "Quad.fbx", &TypeRecords::Mesh},
    {10211, "icosphere.fbx", &TypeRecords::Mesh},
    {10212, "icosahedron.fbx", &TypeRecords::Mesh},
    {10213, "pyramid.fbx", &TypeRecords::Mesh},
    {10200, "Sphere.fbx", &TypeRecords::Mesh},
    {10203, "Cylinder.fbx", &TypeRecords::Mesh},
    {10204, "Plane.fbx", &TypeRecords::Mesh},
    {10205, "Capsule.fbx", &TypeRecords::Mesh},
    {10401, "EscToExit_back.png", &TypeRecords::Texture2D},
    {10402, "EscToExit_text.png", &TypeRecords::Texture2D},
    {10411, "WarningSign.psd", &TypeRecords::Texture2D},
    {10403, "CorvaSplash-cube.png", &TypeRecords::Texture2D},
    {10404, "CorvaSplash-cube.png", &TypeRecords::Sprite},
    {11000, "GameSkin/GameSkin.guiskin", &TypeRecords::MonoBehaviour},
    {11001, "GameSkin/box.png", &TypeRecords::Texture2D},
    {11002, "GameSkin/button active.png", &TypeRecords::Texture2D},
    {11003, "GameSkin/button hover.png", &TypeRecords::Texture2D},
    {11004, "GameSkin/button on hover.png", &TypeRecords::Texture2D},
    {11005, "GameSkin/button on.png", &TypeRecords::Texture2D},
    {11006, "GameSkin/button.png", &TypeRecords::Texture2D},
    {11007, "GameSkin/horizontal scrollbar thumb.png", &TypeRecords::Texture2D},
    {11008, "GameSkin/horizontal scrollbar.png", &TypeRecords::Texture2D},
    {11009, "GameSkin/horizontalslider.png", &TypeRecords::Texture2D},
    {11010, "GameSkin/slider thumb active.png", &TypeRecords::Texture2D},
    {11011, "GameSkin/slider thumb.png", &TypeRecords::Texture2D},
    {11012, "GameSkin/slidert humb hover.png", &TypeRecords::Texture2D},
    {11013, "GameSkin/toggle active.png", &TypeRecords::Texture2D},
    {11014, "GameSkin/toggle hover.png", &TypeRecords::Texture2D},
    {11015, "GameSkin/toggle on hover.png", &TypeRecords::Texture2D},
    {11016, "GameSkin/toggle on.png", &TypeRecords::Texture2D},
    {11017, "GameSkin/toggle on active.png", &TypeRecords::Texture2D},
    {11018, "GameSkin/toggle.png", &TypeRecords::Texture2D},
    {11019, "GameSkin/vertical scrollbar thumb.png", &TypeRecords::Texture2D},
    {11020, "GameSkin/vertical scrollbar.png", &TypeRecords::Texture2D},
    {11021, "GameSkin/verticalslider.png", &TypeRecords::Texture2D},
    {11022, "GameSkin/window on.png", &TypeRecords::Texture2D},
    {11023, "GameSkin/window.png", &TypeRecords::Texture2D},
    {11024, "GameSkin/textfield.png", &TypeRecords::Texture2D},
    {11025, "GameSkin/textfield on.png", &TypeRecords::Texture2D},
    {11026, "GameSkin/textfield hover.png", &TypeRecords::Texture2D},
    {11997, "StyleSheet", &TypeRecords::MonoScript},
    {11998, "DeveloperConsole", &TypeRecords::MonoScript},
    {12001, "GUISkin", &TypeRecords::MonoScript},
    {15000, "VR/CorvaSplash-HolographicTrackingLoss.png", &TypeRecords::Texture2D},
};

// By name as unsigned bytes, then by class: none first, then by persistent ID.
int CompareResource(const char* name, const TypeRecord* type, const BuiltinResourceManager::Resource& record)
{
    // The name alone does not identify a record: "Arial.ttf" stands in the table as a Material, a
    // Font and a Texture2D, and the class has to tell them apart.
    const int byName = std::strcmp(name, record.name);
    if (byName != 0)
        return byName;
    // Two different type records with the same persistent ID count as one class, so a match does
    // not depend on the pointers being equal.
    if (type == record.type ||
        (type != nullptr && record.type != nullptr && type->persistentTypeID == record.type->persistentTypeID))
        return 0;
    if (type == nullptr)
        return -1;
    if (record.type == nullptr)
        return 1;
    // Compared instead of subtracted, so that no pair of IDs can overflow the result.
    return type->persistentTypeID < record.type->persistentTypeID ? -1 : 1;
}

bool ResourceLess(const BuiltinResourceManager::Resource& a, const BuiltinResourceManager::Resource& b)
{
    // Equal records give false both ways, as the strict ordering that std::sort requires demands.
    return CompareResource(a.name, a.type, b) < 0;
}
} // namespace

const char* const BuiltinResourceManager::kResourcePath = "Library/corva default resources";

BuiltinResourceManager::BuiltinResourceManager()
    : m_Resources(kMemResource), m_ResourcePath(kMemResource), m_Registered(false)
{
}

BuiltinResourceManager::~BuiltinResourceManager() {}

void BuiltinResourceManager::RegisterBuiltinResources()
{
    // Set before the loop, because RegisterResource asks for each instance ID under this path.
    m_ResourcePath = kResourcePath;
    m_Registered = true;
    for (const Row& row : kBuiltinResources)
        RegisterResource(row.localIdentifierInFile, row.name, row.type);
    // Sorted once after all rows are in, since they are listed in another order. Bytes decide, so
    // capitals come first: "WarningSign.psd" sorts before "icosphere.fbx".
    std::sort(m_Resources.begin(), m_Resources.end(), &ResourceLess);
}

int32_t BuiltinResourceManager::RegisterResource(int64_t localIdentifierInFile, const char* name,
                                                 const TypeRecord* type)
{
    // Without a persistent manager the record is still added, but with instance ID 0.
    PersistentManager* persistent = GetPersistentManagerPtr();
    const int32_t instanceID =
        persistent != nullptr ? persistent->InstanceIDFromPathAndLocalID(m_ResourcePath.c_str(), localIdentifierInFile)
                              : 0;
    // The record goes to the end whatever its name, so the table has to be sorted again before
    // Find can rely on it.
    m_Resources.push_back(Resource{name, type, localIdentifierInFile, instanceID});
    NoteShaderArrival();
    return instanceID;
}

const BuiltinResourceManager::Resource* BuiltinResourceManager::Find(const TypeRecord* type, const char* name) const
{
    // The search key is the name only; the class comes in through the capture. The comparison has
    // the key on the left, so a result above 0 means that the record lies before the wanted one.
    const Resource* found = std::lower_bound(m_Resources.begin(), m_Resources.end(), name,
                                             [type](const Resource& record, const char* key)
                                             { return CompareResource(key, type, record) > 0; });
    // The bisection gives the first record that is not less than the key, which may be a different
    // one: a missing name lands on its successor or on the end.
    if (found == m_Resources.end() || CompareResource(name, type, *found) != 0)
        return nullptr;
    // This points into the array, so it holds only until records are added or cleared.
    return found;
}

Object* BuiltinResourceManager::GetResource(const TypeRecord* type, const char* name)
{
    if (name == nullptr || type == nullptr)
        return nullptr;
    // "Soft.psd" goes on to the lookup even before registration, and so ends in the error below if
    // it is not found.
    if (!m_Registered && std::strcmp(name, "Soft.psd") != 0)
        return nullptr;
    // The class must be the one registered: asking for a base class of Texture2D finds no record
    // for "Soft.psd", although the check on the loaded object would accept it.
    const Resource* record = Find(type, name);
    // The record only states which class is expected, so the object that was really loaded is
    // tested before it is handed out.
    Object* object = record != nullptr ? PPtr<Object>(record->instanceID).Resolve() : nullptr;
    if (object != nullptr && object->IsDerivedFrom(type))
        return object;
    // A missing record, an object that does not resolve and one of the wrong class all end here.
    LogReportFormat(kLogModeError, 0, "The resource %s could not be loaded from the resource file!", name);
    return nullptr;
}

int32_t BuiltinResourceManager::GetResourceInstanceID(const TypeRecord* type, const char* name) const
{
    if (name == nullptr || type == nullptr)
        return 0;
    // Registration is not tested: an empty table simply has no match. A result of 0 can also come
    // from a record that was registered without a persistent manager.
    const Resource* record = Find(type, name);
    return record != nullptr ? record->instanceID : 0;
}

void BuiltinResourceManager::DestroyAllResources()
{
    // Looked up in the object table instead of resolved, so that nothing is loaded just to be
    // destroyed.
    ObjectTable* table = GetObjectTable();
    for (const Resource& record : m_Resources)
        if (Object* object = table != nullptr ? table->Find(record.instanceID) : nullptr)
            DestroySingleObject(object);
    // The registered flag stays set, so a later GetResource reports an error for a name instead of
    // returning null silently.
    m_Resources.clear();
}

BuiltinResourceManager* GetBuiltinResourceManager()
{
    return s_BuiltinResourceManager;
}
