/*
 * Keeps one shared settings object and the name of the active platform, and loads assets through
 * wrapper resources. Every route to the settings goes through LoadSettings, which returns the
 * stored instance or tries the built-in resources; only get_Instance goes on to create a default.
 * For an asset, a key becomes a path in LoadWrapper, and WrappedObject takes the target out of the
 * wrapper. The active platform is a static apart from the settings asset, and VariantAssetId uses
 * it to choose among ids.
 */
#include "Game/SpriteToolkit/PixSystem.h"

#include "Game/SpriteToolkit/PixResourceAsset.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Resources.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace PixToolkit
{
constinit Nakri::ClassInfo PixResourceIndexEntry::s_Class{
    Nakri::DescribeClass<PixResourceIndexEntry>("", "PixResourceIndexEntry")};
constinit Nakri::ClassInfo PixSystem::s_Class{Nakri::DescribeClass<PixSystem>("", "PixSystem")};
constinit Nakri::ClassInfo PixPlatformEntry::s_Class{Nakri::DescribeClass<PixPlatformEntry>("", "PixPlatformEntry")};

namespace
{
// Statics are roots the collector scans.
CorvaEngine::Ref<PixSystem> s_Instance;
System::String* s_ActivePlatform = nullptr;

// Creates the text on first read, so ResetStatics only has to clear the pointer, and a null passed
// to the setter is replaced at the next read.
System::String* ActivePlatformText()
{
    if (s_ActivePlatform == nullptr)
        s_ActivePlatform = System::String::New("");
    return s_ActivePlatform;
}
} // namespace

PixPlatformEntry* PixPlatformEntry::New(System::String* name, float scale)
{
    auto* entry = static_cast<PixPlatformEntry*>(s_Class.New());
    if (entry == nullptr)
        Nakri::Raise(nullptr);
    entry->name = name;
    entry->scale = scale;
    return entry;
}

Nakri::Array<PixPlatformEntry*>* PixSystem::DefaultPlatforms()
{
    // Runs parallel to kDefaultPlatformNames, so "2x" gets 2. A new platform needs an entry in
    // both arrays and a higher count in the allocation and the loop.
    constexpr float kScales[3] = {1.0f, 2.0f, 4.0f};
    auto* platforms = Nakri::Array<PixPlatformEntry*>::New(3);
    for (int32_t i = 0; i < 3; ++i)
        platforms->GetData()[i] = PixPlatformEntry::New(System::String::New(kDefaultPlatformNames[i]), kScales[i]);
    return platforms;
}

PixSystem* PixSystem::LoadSettings()
{
    if (s_Instance)
        return s_Instance.Get();
    CorvaEngine::Object* loaded = CorvaEngine::Resources::Load(System::String::New(kSettingsResourcePath),
                                                               PixSystem::StaticClass()->GetSystemType());
    // A missing resource or one of another class leaves the reference empty. That failure is not
    // remembered, so the next call tries the load again.
    s_Instance = Nakri::TryCast<PixSystem>(loaded);
    return s_Instance ? s_Instance.Get() : nullptr;
}

PixSystem* PixSystem::get_Instance()
{
    if (PixSystem* loaded = LoadSettings())
    {
        CorvaEngine::Object::DontDestroyOnLoad(loaded);
        return loaded;
    }
    PixSystem* created = CorvaEngine::ScriptableObject::CreateInstance<PixSystem>();
    // Storing the new object makes later LoadSettings calls return it, so get_InstanceIfLoaded and
    // FindAssetPlatform see the defaults from then on.
    s_Instance = created;
    CorvaEngine::Object::DontDestroyOnLoad(created);
    return created;
}

PixSystem* PixSystem::get_InstanceIfLoaded()
{
    return LoadSettings();
}

System::String* PixSystem::get_ActivePlatform()
{
    return ActivePlatformText();
}

void PixSystem::set_ActivePlatform(System::String* value)
{
    // An equal name keeps the string object already stored.
    if (!Nakri::StringMembers::Equals(ActivePlatformText(), value))
        s_ActivePlatform = value;
}

PixPlatformEntry* PixSystem::FindAssetPlatform(System::String* name)
{
    // Does not create settings: with no asset in the resources, "2x" gives null until get_Instance
    // has made the default object, and its entry afterwards.
    PixSystem* settings = get_InstanceIfLoaded();
    if (settings == nullptr || settings->assetPlatforms == nullptr)
        return nullptr;
    for (int32_t i = 0; i < settings->assetPlatforms->GetLength(); ++i)
    {
        PixPlatformEntry* entry = settings->assetPlatforms->GetData()[i];
        if (entry != nullptr && Nakri::StringMembers::Equals(entry->name, name))
            return entry;
    }
    return nullptr;
}

// The next access loads the settings afresh, and changes made to a default object created earlier
// are not carried over.
void PixSystem::ResetStatics()
{
    s_Instance = nullptr;
    s_ActivePlatform = nullptr;
}

// A key of "abc" loads "pix/assets/abc", and the type argument asks for a wrapper there rather
// than the wrapped asset.
CorvaEngine::Object* PixSystem::LoadWrapper(System::String* key)
{
    System::String* path = Nakri::StringMembers::Concat(System::String::New(kAssetPathPrefix), key);
    return CorvaEngine::Resources::Load(path, PixResourceAsset::StaticClass()->GetSystemType());
}

System::Object* PixSystem::WrappedObject(System::Object* loaded)
{
    // The cast gives null for null and for other classes, so the one test below covers those as
    // well as a destroyed wrapper.
    PixResourceAsset* wrapper = Nakri::TryCast<PixResourceAsset>(loaded);
    // A wrapper whose engine object is gone counts as none.
    if (!CorvaEngine::Object::op_Inequality(wrapper, nullptr))
        return nullptr;
    return wrapper->objectReference.Get();
}

void PixSystem::Register(Nakri::ImageBuilder& image)
{
    // The two entry classes are marked serializable because they are plain objects held in the
    // arrays of the settings asset, which itself is registered as public only.
    constexpr uint32_t kPublicSerializable = Nakri::kTypePublic | Nakri::kTypeSerializable;
    image.Class<PixResourceIndexEntry>()
        .TypeAttributes(kPublicSerializable)
        .Field("resourceId", &PixResourceIndexEntry::resourceId)
        .Field("assetName", &PixResourceIndexEntry::assetName)
        .Field("assetId", &PixResourceIndexEntry::assetId);
    image.Class<PixPlatformEntry>()
        .TypeAttributes(kPublicSerializable)
        .Field("name", &PixPlatformEntry::name)
        .Field("scale", &PixPlatformEntry::scale);
    image.Class<PixSystem>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("assetPlatforms", &PixSystem::assetPlatforms)
        .Field("resourceIndex", &PixSystem::resourceIndex)
        .Method<&PixSystem::get_Instance>("get_Instance")
        .Method<&PixSystem::get_InstanceIfLoaded>("get_InstanceIfLoaded")
        .Method<&PixSystem::get_ActivePlatform>("get_ActivePlatform")
        .Method<&PixSystem::set_ActivePlatform>("set_ActivePlatform")
        .Method<&PixSystem::FindAssetPlatform>("FindAssetPlatform");
}
// With names 1x, 2x, 4x and ids a, b, the platform 2x gives b, while 4x matches at index 2, beyond
// the ids, and falls back to a. With no ids the result is null.
System::String* PixSystem::VariantAssetId(Nakri::Array<System::String*>* names, Nakri::Array<System::String*>* ids)
{
    System::String* platform = get_ActivePlatform();
    const int32_t count = Nakri::Array<System::String*>::LengthOf(ids);
    System::String* assetId = nullptr;
    for (int32_t i = 0; i < Nakri::Array<System::String*>::LengthOf(names); ++i)
        if (Nakri::StringMembers::Equals(names->GetData()[i], platform))
        {
            if (i < count)
                assetId = ids->GetData()[i];
            // Only the first match counts, even when its id is missing; a later duplicate name is
            // not tried.
            break;
        }
    if (Nakri::StringMembers::IsNullOrEmpty(assetId) && count > 0)
        assetId = ids->GetData()[0];
    return assetId;
}
} // namespace PixToolkit
