#pragma once

#include <string>
#include <vector>

class BuildObjects;
class ContentAssets;

// The game's shaders (Content/Shaders/Game) and the materials over them,
// registered as
//     "Shaders/<Name>"      Echo, ScreenFlash, Sprite, Text (raw entries:
//                           the shader writer's bytes, see ContentAssets)
//     "Materials/<Name>"    Echo, ScreenFlash, Text
// A producer that runs before every one whose materials use these shaders
// (fonts, sprites). False with the reasons in errors ("Shaders/Game/<file>:
// line N: ...") when a description is refused.
bool BuildShaders(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                  std::vector<std::string>& errors);

// The sprite collections drawn from the recipes in Content/Sprites (after
// BuildShaders: they draw with "Shaders/Sprite"), registered as
//     "Textures/<Collection>Atlas"
//     "Materials/Sprites<Collection>"  over the atlas
//     "Sprites/<Collection>"  the collection's PixSpriteCollectionData
//                           component (on a game object of the same name)
// Every collection becomes one atlas page; with a dump folder set, each page
// is also written there as "<Collection>.png" for a person to look at (over
// the game's dark background, opaque). Content without a Sprites folder has
// no collections. False with the reasons in errors (Content-relative file,
// then sprite and shape index, then what is wrong) when anything is refused.
bool BuildSprites(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                  std::vector<std::string>& errors);
// Where BuildSprites writes its atlas pictures; empty (the default): none.
void SetAtlasDumpFolder(const std::string& folder);
