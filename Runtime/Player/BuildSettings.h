#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Hashing/GUID.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Serialization/TransferHelpers.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

// What the build step decided about the player: the scenes in build order,
// the graphics APIs to try, feature switches, the version of the data that
// wrote it and hashes of what went into the build.
class BuildSettings : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager)

public:
    BuildSettings(MemLabel label, ObjectCreationMode mode);
    ~BuildSettings() override;

    // Rebuilds the level file names.
    void AfterLoad(int32_t mode) override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // A hash per engine class; the class is stored as its persistent type ID.
    struct ClassHash
    {
        // Null for an empty class (stored as -1).
        const TypeRecord* type = nullptr;
        Hash128 hash;

        static const char* GetTypeString() { return "pair"; }
        static constexpr bool kMightContainPPtr = false;
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
        // By class (persistent type ID, an empty class first), then by hash.
        bool operator<(const ClassHash& other) const;
    };

    struct ScriptHash
    {
        Hash128 first;
        Hash128 second;

        static const char* GetTypeString() { return "pair"; }
        static constexpr bool kMightContainPPtr = false;
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TRANSFER(first);
            TRANSFER(second);
        }
    };

    // Empty for an index outside the scene list.
    core::string GetScenePath(int32_t index) const;
    // The build index of the scene a name or path names, or -1.
    int32_t FindSceneIndex(const core::string& name) const;
    // "Intro" becomes "Assets/Intro.corva".
    static core::string CompleteScenePath(const core::string& name);

    // The last read met data older than the oldest accepted version and
    // stopped before the hash maps; nothing of the object may be used.
    bool IsIncompatible() const { return m_Incompatible; }

    // The version data must have at least, and the one an object that was
    // never read holds (older than that).
    static const char* const kOldestAcceptedVersion;
    static const char* const kDefaultVersion;

    dynamic_array<core::string> scenes;
    // One "level%d" per scene; not serialized.
    dynamic_array<core::string> levelFileNames;
    dynamic_array<core::string> preloadedPlugins;
    dynamic_array<core::string> enabledVRDevices;
    dynamic_array<core::string> buildTags;
    GUID buildGUID;
    // Sorted after every read, so that lookups can bisect it.
    dynamic_array<ClassHash> runtimeClassHashes;
    dynamic_array<ScriptHash> scriptHashes;
    bool hasShadows;
    bool hasSoftShadows;
    bool hasLocalLightShadows;
    bool enableDynamicBatching;
    bool isDebugBuild;
    bool usesOnMouseEvents;
    bool hasClusterRendering;
    core::string m_AuthToken;
    core::string m_Version;
    // 8 OpenGL ES 2, 11 OpenGL ES 3, 16 Metal, in order of preference.
    dynamic_array<int32_t> m_GraphicsAPIs;

private:
    // Reports and answers true when m_Version is older than the oldest accepted version.
    bool CheckIncompatibleVersion();
    void SortClassHashes();

    bool m_Incompatible;
};

template <class TransferFunction> void BuildSettings::ClassHash::Transfer(TransferFunction& transfer)
{
    int32_t persistentTypeID = type != nullptr ? type->persistentTypeID : -1;
    transfer.TransferWithTypeString(persistentTypeID, "first", "Type*", kNoTransferMetaFlags);
    if constexpr (TransferFunction::IsReading())
    {
        // An ID that no class has becomes the registry's placeholder for it.
        TypeRegistry* registry = GetTypeRegistryPtr();
        type = nullptr;
        if (persistentTypeID != -1 && registry != nullptr)
        {
            type = registry->FindTypeByPersistentID(persistentTypeID);
            if (type == nullptr)
                type = registry->FindTypeByPersistentIDLocked(persistentTypeID);
        }
    }
    transfer.Transfer(hash, "second");
}

template <class TransferFunction> void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferAlignedVector(transfer, scenes, "scenes");
    TransferAlignedVector(transfer, preloadedPlugins, "preloadedPlugins");
    TransferAlignedVector(transfer, enabledVRDevices, "enabledVRDevices");
    TransferAlignedVector(transfer, buildTags, "buildTags");
    TRANSFER(buildGUID);
    TRANSFER(hasShadows);
    TRANSFER(hasSoftShadows);
    TRANSFER(hasLocalLightShadows);
    TRANSFER(enableDynamicBatching);
    TRANSFER(isDebugBuild);
    TRANSFER(usesOnMouseEvents);
    TRANSFER(hasClusterRendering);
    transfer.Align();
    TRANSFER(m_Version);
    TRANSFER(m_AuthToken);

    if constexpr (TransferFunction::IsReading())
    {
        // Nothing after this point is read from data this old.
        m_Incompatible = CheckIncompatibleVersion();
        if (m_Incompatible)
            return;
    }

    transfer.TransferWithTypeString(runtimeClassHashes, "runtimeClassHashes", "map", kNoTransferMetaFlags);
    if constexpr (TransferFunction::IsReading())
        SortClassHashes();
    transfer.TransferWithTypeString(scriptHashes, "scriptHashes", "map", kNoTransferMetaFlags);
    TransferAlignedVector(transfer, m_GraphicsAPIs, "m_GraphicsAPIs");
}

// The manager in the build-settings slot; null before the managers are
// loaded. Two names for one answer: callers that can run that early use the
// second and test it.
BuildSettings* GetBuildSettings();
BuildSettings* GetBuildSettingsPtr();
