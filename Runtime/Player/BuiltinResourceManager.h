#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/TypeSystem/TypeRecord.h"

#include <cstdint>

class Object;

// The objects of the built-in resources file by name and class: shaders, the
// default font, primitive meshes, small textures, the GUI skin. Registration
// reserves their instance IDs; an object loads on its first request.
class BuiltinResourceManager
{
public:
    struct Resource
    {
        // A constant text, not copied.
        const char* name;
        // Null for a record without class.
        const TypeRecord* type;
        int64_t localIdentifierInFile;
        int32_t instanceID;
    };

    // The file that holds the objects, as start-up registers it.
    static const char* const kResourcePath;

    BuiltinResourceManager();
    ~BuiltinResourceManager();
    BuiltinResourceManager(const BuiltinResourceManager&) = delete;
    BuiltinResourceManager& operator=(const BuiltinResourceManager&) = delete;

    // Fills the table with the file's objects and sorts it.
    void RegisterBuiltinResources();
    // Reserves the object's instance ID in the file and appends a record.
    int32_t RegisterResource(int64_t localIdentifierInFile, const char* name, const TypeRecord* type);

    // The object, loaded when needed; null and an error when there is no such
    // record or the object does not load as that class. Before registration
    // only "Soft.psd" is looked for; other names give null silently.
    Object* GetResource(const TypeRecord* type, const char* name);
    // The reserved ID, 0 without a record; loads nothing.
    int32_t GetResourceInstanceID(const TypeRecord* type, const char* name) const;
    // Destroys the objects that are loaded, then forgets every record.
    void DestroyAllResources();

    bool IsRegistered() const { return m_Registered; }
    const dynamic_array<Resource>& GetResources() const { return m_Resources; }

private:
    const Resource* Find(const TypeRecord* type, const char* name) const;

    dynamic_array<Resource> m_Resources;
    core::string m_ResourcePath;
    bool m_Registered;
};

// Null before the runtime's initialisation has created it.
BuiltinResourceManager* GetBuiltinResourceManager();
