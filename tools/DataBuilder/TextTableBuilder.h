#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BuildObjects;
class ContentAssets;

// The game's texts, authored in Content/Texts/Texts.json as one table:
//
//     {"texts": [{"key": "menu_back", "en": "Back", "fr": "Retour", ...}]}
//
// every entry with its key and a text in each of the ten languages, built
// into the one LocalizationTable asset the game loads its texts from.
struct TextLanguage
{
    // The entry field that holds the language's text.
    const char* code;
    // The engine's system-language number.
    int32_t language;
};
// The ten languages in the game's order of support.
const std::vector<TextLanguage>& TextLanguages();

struct ContentText
{
    std::string key;
    // UTF-8, one per language, in TextLanguages' order.
    std::vector<std::string> texts;
};

inline constexpr const char kTextsFile[] = "Texts/Texts.json";

// False, with the reasons (file, entry index, field), when the table is
// refused: no file, not JSON, an entry without a key or with a key taken,
// a language missing or empty, a field that is no language.
bool ReadContentTexts(const std::string& contentFolder, std::vector<ContentText>& texts,
                      std::vector<std::string>& errors);

// Reads the table and registers its asset as TextTableAsset, loadable at
// the game's table path. Nothing is registered when it is refused.
bool BuildTexts(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                std::vector<std::string>& errors);
