#pragma once

#include "tools/DataBuilder/ObjectFields.h"

#include <cstdint>
#include <string>
#include <vector>

class BuildObjects;
class FileObjects;
class SerializedFileWriter;

// The game's levels packed for the resources: the level list source
// (LevelList.json: "levels", the levels in play order, and "startLevel" and
// "startMode") and one level file per entry (<levelFile>.json beside it),
// each checked, written into one serialized file as a level prefab (a game
// object with its level script, whose level file is a text asset of the
// same file) plus the level list prefab that names them.
//
//     PackedLevels packed;
//     std::vector<std::string> errors;
//     if (PackLevels("Content/Levels", made, packed, errors))
//         archive.AddFile(kLevelResourcesFile, packed.file, kArchiveNodeSerializedFile);
struct PackedLevels
{
    // A resource path (lower case, as the resource manager keys them), the
    // object's instance ID while the build runs and its identifier in the
    // file.
    struct Resource
    {
        std::string path;
        int32_t instanceID = 0;
        int64_t localIdentifier = 0;
    };
    std::vector<uint8_t> file;
    // The level list first, then each level by its file name.
    std::vector<Resource> resources;
    // Every object of the file (no path): what each resource depends on, so
    // that the scripts are loaded before the components that use them.
    std::vector<Resource> objects;
    // The level files written, in play order.
    std::vector<std::string> levels;
};

inline constexpr const char kLevelResourcesFile[] = "resources.assets";
inline constexpr const char kLevelListSource[] = "LevelList.json";
// The resource path of each level prefab: this prefix and its file name.
inline constexpr const char kLevelResourcePrefix[] = "levels/";

// False, with the reasons in errors (file, object index and key), when the
// list or a level is refused; nothing is written then. The objects are made
// in made and live until it destroys them.
bool PackLevels(const std::string& folder, BuildObjects& made, PackedLevels& out, std::vector<std::string>& errors,
                const ObjectFieldSetter::Resolver& resolve = nullptr);
// The same levels added to a writer that other objects share (the file is
// left to the caller): the list and levels at identifiers from
// nextIdentifier on, their resources and text assets appended to out. An
// entry's "fields" may refer to other objects of the build ("@Sounds/Name",
// "prefab:Name") through resolve; without one a reference is refused.
bool PackLevelsInto(const std::string& folder, BuildObjects& made, SerializedFileWriter& writer, FileObjects& objects,
                    int64_t& nextIdentifier, PackedLevels& out, std::vector<std::string>& errors,
                    const ObjectFieldSetter::Resolver& resolve = nullptr);
