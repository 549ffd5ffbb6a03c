#pragma once

#include "tools/DataBuilder/LevelPacker.h"

#include <cstdint>
#include <string>
#include <vector>

class BuildObjects;
class ContentAssets;
class TagManager;

// A producer of content assets: reads its part of the content folder, makes
// its assets in made and registers them in assets by name. Errors start with
// the Content-relative file, then line or object index, then the reason.
using ContentProducer = bool (*)(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                                 std::vector<std::string>& errors);

// The game built from a content folder, ready to be packed: the shared
// resources file with every content asset, the level list and levels and
// the prefabs; its stream file; and the scenes in build order.
struct BuiltContent
{
    // resources.assets; resources: what Resources.Load finds by path (lower
    // case), objects: every object of the file.
    PackedLevels resources;
    // resources.resource.
    std::vector<uint8_t> stream;
    struct Scene
    {
        std::string name;
        std::vector<uint8_t> file;
        // sharedassets<index>.assets: the preload list the scene load reads.
        std::vector<uint8_t> preload;
    };
    // The game's four scenes first (start, menu, game, credits), then the
    // other scene files by name.
    std::vector<Scene> scenes;
};

// The producers of the game, in build order.
const std::vector<ContentProducer>& GameContentProducers();

// The tag manager's sorting layers: the default one (unique ID 0, where the
// engine keeps it), then the game's from the back to the front, which the
// descriptions' renderers name.
bool SetGameSortingLayers(TagManager& tags, std::vector<std::string>& errors);

// The game's scenes that must be described, in build order.
std::vector<std::string> RequiredSceneNames();

// Runs the producers in order (texts, fonts, sprites and materials, sounds),
// packs the levels of <content>/Levels, makes the prefabs and scenes, and
// writes the files. False with every problem in errors; out is left empty
// then. Tags and layers of the objects are looked up in tags.
bool BuildContent(const std::string& contentFolder, TagManager& tags, BuildObjects& made, BuiltContent& out,
                  std::vector<std::string>& errors,
                  const std::vector<ContentProducer>& producers = GameContentProducers());
