#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BuildObjects;
class ContentAssets;

// The toolkit's bitmap fonts, from the recipes of Content/Fonts/Fonts.json:
//
//     {"fonts": [{"name": "Russian", "languages": ["ru"],
//                 "faces": ["truetype/dejavu/DejaVuSans.ttf"], "size": 32}]}
//
// A face is a font file under the system font folder, or {"file": ...,
// "index": n} for the n-th face of a collection.
//
// Each font holds the characters its languages' texts use (and printable
// ASCII, for numbers the game formats), rasterised through FreeType at the
// pixel size from the first of its faces (under the system font folder)
// that has the glyph, packed into one small white atlas whose alpha is the
// coverage. Glyph positions are in atlas pixels: a line is lineHeight high.
struct FontFace
{
    std::string file;
    int32_t index = 0;
};

struct FontRecipe
{
    std::string name;
    std::vector<std::string> languages;
    std::vector<FontFace> faces;
    int32_t size = 0;
};

inline constexpr const char kFontsFile[] = "Fonts/Fonts.json";
// Where the recipes' faces are found.
inline constexpr const char kSystemFontFolder[] = "/usr/share/fonts";

// False, with the reasons (file, font index, field), when a recipe is
// refused.
bool ReadFontRecipes(const std::string& contentFolder, std::vector<FontRecipe>& recipes,
                     std::vector<std::string>& errors);

// Builds every font of the recipes over the shader registered as
// FontShaderAsset: its atlas texture, its material and its prefab (a game
// object with the toolkit font data), registered as FontTextureAssetPrefix,
// FontMaterialAssetPrefix and FontAssetPrefix + its name; a language that
// the game loads a font for gets the prefab at that resource path.
bool BuildFonts(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                std::vector<std::string>& errors);
// The same, also writing each atlas into imageFolder as <name>.png, for a
// person to look at.
bool BuildFontsWithImages(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                          std::vector<std::string>& errors, const std::string& imageFolder);
