#pragma once

#include "tools/DataBuilder/ObjectFields.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class BuildObjects;
class ContentAssets;
class GameObject;
class TagManager;

// The scene and prefab descriptions of a content folder (Content/Scenes and
// Content/Prefabs, one JSON file each; the format is in Content/README.md)
// made into game objects: their trees, transforms, flags, layers and tags,
// native and script components with their fields set by name, and the
// references between them, to content assets and to prefabs resolved.
//
//     SceneDescriptions descriptions;
//     if (!descriptions.Build("Content", tags, made, assets, errors)) ...
//     for (const SceneDescriptions::Prefab& prefab : descriptions.GetPrefabs()) ...
class SceneDescriptions
{
public:
    struct Prefab
    {
        std::string name;
        GameObject* root = nullptr;
        // Lower case, as the resource manager keys them; empty: none.
        std::string resourcePath;
    };
    struct Scene
    {
        std::string name;
        // Every game object of the scene, parents before children.
        std::vector<GameObject*> objects;
    };

    SceneDescriptions();
    ~SceneDescriptions();

    // False with every problem in errors ("Scenes/GameScene.json: Rig/Camera:
    // Camera.m_Depth: expected a number, not a text"). Tags and layers are
    // looked up in tags. The required scenes must each have a file.
    bool Build(const std::string& contentFolder, const std::vector<std::string>& requiredScenes, TagManager& tags,
               BuildObjects& made, ContentAssets& assets, std::vector<std::string>& errors);
    // Build in two steps, for data that names the descriptions' prefabs
    // before their fields are set (the level list): Read makes every
    // object and component, SetAllFields then sets the fields.
    bool Read(const std::string& contentFolder, const std::vector<std::string>& requiredScenes, TagManager& tags,
              BuildObjects& made, std::vector<std::string>& errors);
    bool SetAllFields(ContentAssets& assets, std::vector<std::string>& errors);
    // The references that need no description of their own: "@Kind/Name"
    // and "prefab:Name[:Class]" (the prefabs read so far); "#path" is
    // refused. Valid while this and assets live.
    ObjectFieldSetter::Resolver SharedResolver(ContentAssets& assets) const;

    // By name.
    const std::vector<Prefab>& GetPrefabs() const { return m_Prefabs; }
    // The required scenes first in their order, then the others by name.
    const std::vector<Scene>& GetScenes() const { return m_Scenes; }

private:
    struct File;
    bool ReadFile(const std::string& contentFolder, const std::string& relative, bool prefab, TagManager& tags,
                  BuildObjects& made, std::vector<std::string>& errors);
    bool SetFields(File& file, ContentAssets& assets, std::vector<std::string>& errors);
    // The instance ID a reference text names for a field of the type; file
    // is null outside a description.
    int32_t Resolve(const File* file, ContentAssets& assets, const std::string& reference, const std::string& typeName,
                    std::string& reason) const;

    std::vector<std::unique_ptr<File>> m_Files;
    std::map<std::string, GameObject*> m_PrefabRoots;
    std::vector<Prefab> m_Prefabs;
    std::vector<Scene> m_Scenes;
};
