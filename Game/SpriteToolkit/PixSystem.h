#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace PixToolkit
{
// One entry of the toolkit's resource index: an asset by name.
class PixResourceIndexEntry : public System::Object
{
    NAKRI_CLASS(PixResourceIndexEntry, System::Object)

public:
    // Kept for the data; nothing reads it at run time.
    System::String* resourceId = nullptr;
    System::String* assetName = nullptr;
    // The key of the asset's wrapper in the built-in resources.
    System::String* assetId = nullptr;
};

// One asset platform: a resolution of sprite collections and fonts.
class PixPlatformEntry : public System::Object
{
    NAKRI_CLASS(PixPlatformEntry, System::Object)

public:
    static PixPlatformEntry* New(System::String* name, float scale);

    System::String* name = System::String::New("");
    float scale = 1.0f;
};

// The toolkit's settings asset and the loader of wrapped resources.
class PixSystem : public CorvaEngine::ScriptableObject
{
    NAKRI_CLASS(PixSystem, CorvaEngine::ScriptableObject)

public:
    // Where the wrappers lie in the built-in resources: the prefix, then the key.
    static constexpr const char* kAssetPathPrefix = "pix/assets/";
    // The settings asset in the built-in resources.
    static constexpr const char* kSettingsResourcePath = "pix/PixSystem";
    // Names of the default platforms, scales 1, 2 and 4.
    static constexpr const char* kDefaultPlatformNames[3] = {"1x", "2x", "4x"};

    // The settings asset: loaded on first use, or a fresh default one when
    // the resources hold none; kept across scene loads.
    static PixSystem* get_Instance();
    // The loaded settings asset, or null; never creates one.
    static PixSystem* get_InstanceIfLoaded();
    static System::String* get_ActivePlatform();
    static void set_ActivePlatform(System::String* value);
    // The platform entry named name (first match), or null; null too when no
    // settings asset can be loaded.
    static PixPlatformEntry* FindAssetPlatform(System::String* name);
    // The asset id of the active platform's variant among parallel name and
    // id lists; an unlisted platform or an empty id falls back to the first.
    static System::String* VariantAssetId(Nakri::Array<System::String*>* names, Nakri::Array<System::String*>* ids);
    // The variant asset under the identifier, when it is a T.
    template <class T> static T* LoadResourceByAssetId(System::String* assetId)
    {
        (void)get_Instance();
        return LoadWrappedResource<T>(assetId);
    }
    // Puts the statics back as the run starts them.
    static void ResetStatics();

    // The object that the wrapper under the key holds, when it is a T; null
    // for no wrapper, a dead one, or a wrapped object of another class.
    template <class T> static T* LoadWrappedResource(System::String* key)
    {
        return Nakri::TryCast<T>(WrappedObject(LoadWrapper(key)));
    }

    // The asset of the first index entry named name (two nulls are equal);
    // null, and nothing loaded, without a match. A null index raises.
    template <class T> T* LoadNamedEntry(System::String* name)
    {
        if (resourceIndex == nullptr)
            Nakri::RaiseNullReferenceException();
        for (int32_t i = 0; i < resourceIndex->GetLength(); ++i)
        {
            PixResourceIndexEntry* entry = resourceIndex->GetData()[i];
            if (entry != nullptr && Nakri::StringMembers::Equals(entry->assetName, name))
                return LoadAssetById<T>(entry->assetId);
        }
        return nullptr;
    }

    // The wrapped object of a loaded resource: null for anything but a live
    // wrapper, and for an empty one.
    static System::Object* WrappedObject(System::Object* loaded);

    static void Register(Nakri::ImageBuilder& image);

    Nakri::Array<PixPlatformEntry*>* assetPlatforms = DefaultPlatforms();
    Nakri::Array<PixResourceIndexEntry*>* resourceIndex = Nakri::Array<PixResourceIndexEntry*>::New(0);

private:
    static Nakri::Array<PixPlatformEntry*>* DefaultPlatforms();
    static PixSystem* LoadSettings();

    template <class T> T* LoadAssetById(System::String* assetId) { return LoadWrappedResource<T>(assetId); }

    // Resources.Load of the prefix and key as a wrapper; a null key gives the prefix alone.
    static CorvaEngine::Object* LoadWrapper(System::String* key);
};
} // namespace PixToolkit
