#pragma once

#include "Runtime/Core/Hashing/GUID.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Serialization/SerializedFileFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Object;
class TypeTree;

struct SerializedFileWriterSettings
{
    // 0 or 2 to 17.
    uint32_t version = kCurrentSerializedFileVersion;
    bool bigEndian = false;
    // Files of version 13 and later may leave the type trees out.
    bool typeTrees = true;
    int32_t targetPlatform = kSerializedFileBuildTarget;
    // Empty: the engine's own version.
    std::string engineVersion;
    std::string userInformation;
};

// Writes a serialized file of any version the engine reads, in either byte
// order, from engine objects in memory through their own transfer functions.
//
//     SerializedFileWriter writer(settings);
//     writer.AddObject(*gameObject, 1);
//     writer.AddObject(*transform, 2);
//     writer.WriteToFile("Data/level0");
//
// Objects are serialized when the tables are first asked for or written, so
// that references between them resolve in any order of adding; they must
// stay alive until then; the object table is then in ascending order of
// identifier, which the reader requires. A reference to an object of this file is written as
// (0, local identifier), one to an object registered with AddExternalObject
// as (its file's local index, its identifier), any other as null. The tables
// can be adjusted before writing and are written as they stand, so fixtures
// can also describe files that the reader must refuse.
class SerializedFileWriter
{
public:
    struct Type
    {
        int32_t classID = -1;
        bool stripped = false;
        int16_t scriptTypeIndex = -1;
        Hash128 scriptID;
        Hash128 typeHash;
        // Written when the file carries type trees; a lone root node when null.
        std::shared_ptr<TypeTree> tree;
    };

    struct ObjectEntry
    {
        int64_t localIdentifier = 0;
        // From version 16 written as it stands; below, the named type's class
        // ID is written (the object's own class ID when it names none).
        int32_t typeIndex = 0;
        // Written beside the type by files below version 16.
        int16_t classID = -1;
        int16_t scriptTypeIndex = -1;
        bool stripped = false;
        // In the file's byte order.
        std::vector<uint8_t> data;
    };

    struct ScriptType
    {
        int32_t localFileIndex = 0;
        int64_t localIdentifier = 0;
    };

    struct External
    {
        std::string pathName;
        int32_t type = 0;
        GUID guid;
    };

    explicit SerializedFileWriter(const SerializedFileWriterSettings& settings = SerializedFileWriterSettings());
    ~SerializedFileWriter();
    SerializedFileWriter(const SerializedFileWriter&) = delete;
    SerializedFileWriter& operator=(const SerializedFileWriter&) = delete;

    const SerializedFileWriterSettings& GetSettings() const { return m_Settings; }

    void AddObject(Object& object, int64_t localIdentifier, int16_t scriptTypeIndex = -1);
    // Data already in the file's byte order, of a class that may have no
    // implementation (or no class at all); with or without a layout.
    void AddRawObject(int64_t localIdentifier, int32_t classID, const std::vector<uint8_t>& data,
                      std::shared_ptr<TypeTree> tree = nullptr, int16_t scriptTypeIndex = -1);
    // Answers the reference's local file index (1 for the first).
    int32_t AddExternal(const std::string& pathName, const GUID& guid = GUID(), int32_t type = 0);
    // An object of an external file that objects of this file refer to.
    void AddExternalObject(int32_t instanceID, int32_t localFileIndex, int64_t localIdentifier);
    int16_t AddScriptType(int32_t localFileIndex, int64_t localIdentifier);

    std::vector<Type>& GetTypes();
    std::vector<ObjectEntry>& GetObjects();
    std::vector<ScriptType>& GetScriptTypes() { return m_ScriptTypes; }
    std::vector<External>& GetExternals() { return m_Externals; }

    // False, with an error reported, when the tables cannot be stored in the
    // chosen version (an identifier too large for it).
    bool WriteToMemory(std::vector<uint8_t>& out);
    bool WriteToFile(const char* path);

private:
    // In the order of adding; raw data has no object.
    struct PendingObject
    {
        Object* object = nullptr;
        int64_t localIdentifier = 0;
        int16_t scriptTypeIndex = -1;
        int32_t rawClassID = -1;
        std::vector<uint8_t> rawData;
        std::shared_ptr<TypeTree> rawTree;
    };
    struct Reference
    {
        int32_t instanceID;
        int32_t localFileIndex;
        int64_t localIdentifier;
    };
    class ReferenceTranslator;

    void SerializePending();
    int32_t FindOrAddType(int32_t classID, int16_t scriptTypeIndex, const std::shared_ptr<TypeTree>& tree);

    SerializedFileWriterSettings m_Settings;
    std::vector<PendingObject> m_Pending;
    std::vector<Reference> m_References;
    std::vector<Type> m_Types;
    std::vector<ObjectEntry> m_Objects;
    std::vector<ScriptType> m_ScriptTypes;
    std::vector<External> m_Externals;
};

// Swaps every scalar of an object's data, walking the layout that describes
// it; false when the data does not fit the layout.
bool SwapObjectDataByteOrder(const TypeTree& tree, std::vector<uint8_t>& data);

// An object's stored bytes as its own transfer writes them outside a file
// (no file-data options), in either byte order, and the type tree that
// describes them: the seeds and fixtures of single objects.
std::vector<uint8_t> WriteObjectStreamBytes(Object& object, bool bigEndian = false);
std::shared_ptr<TypeTree> BuildObjectTypeTree(Object& object);
