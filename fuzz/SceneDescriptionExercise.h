#pragma once

// Outside text as a scene description: made into game objects with their
// components and fields by the content pipeline's scene reader, then all of
// it destroyed. A refused text reports its reasons; none may crash or leave
// an object behind. Needs a started managed runtime with the game's scripts
// and their assemblies opened (script components get their classes).

#include "Runtime/Core/TagManager.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentBuild.h"
#include "tools/DataBuilder/SceneDescriptions.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace scenefuzz
{
// A content folder of one scene file, rewritten for each input.
class SceneFuzzFolder
{
public:
    SceneFuzzFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-scene-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_Folder = pattern;
        std::filesystem::create_directories(m_Folder / "Scenes");
        std::filesystem::create_directories(m_Folder / "Prefabs");
        // A prefab for the input's prefab references.
        std::ofstream(m_Folder / "Prefabs" / "Stone.json")
            << R"({"objects": [{"name": "Stone", "components": [{"class": "CircleCollider2D"}]}]})";
    }
    ~SceneFuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    SceneFuzzFolder(const SceneFuzzFolder&) = delete;
    SceneFuzzFolder& operator=(const SceneFuzzFolder&) = delete;

    void Exercise(const uint8_t* data, size_t size)
    {
        std::ofstream(m_Folder / "Scenes" / "Fuzz.json", std::ios::binary)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
        BuildObjects made;
        TagManager* tags = made.New<TagManager>();
        if (tags == nullptr)
            std::abort();
        tags->RegisterDefaultLayer(8, core::string("Block"));
        std::vector<std::string> errors;
        SetGameSortingLayers(*tags, errors);
        ContentAssets assets;
        SceneDescriptions descriptions;
        descriptions.Build(m_Folder.string(), {}, *tags, made, assets, errors);
        made.DestroyAll();
    }

private:
    std::filesystem::path m_Folder;
};
} // namespace scenefuzz
