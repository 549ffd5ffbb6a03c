#pragma once

#include "Game/SpriteToolkit/Text/PixLocalization.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace Game
{
// The engine's system-language numbers that the game's texts use.
namespace SystemLanguages
{
inline constexpr int32_t kChinese = 6;
inline constexpr int32_t kEnglish = 10;
inline constexpr int32_t kFrench = 14;
inline constexpr int32_t kGerman = 15;
inline constexpr int32_t kItalian = 21;
inline constexpr int32_t kJapanese = 22;
inline constexpr int32_t kKorean = 23;
inline constexpr int32_t kPortuguese = 28;
inline constexpr int32_t kRussian = 30;
inline constexpr int32_t kSpanish = 34;
inline constexpr int32_t kChineseSimplified = 40;
inline constexpr int32_t kChineseTraditional = 41;
} // namespace SystemLanguages

// One text of the table as it is stored.
class LocalizationEntry : public System::Object
{
    NAKRI_CLASS(LocalizationEntry, System::Object)

public:
    static LocalizationEntry* New(System::String* key, int32_t language, System::String* text);

    System::String* key = nullptr;
    int32_t language = 0;
    System::String* text = nullptr;
};

// The game's texts: key, then language, then text. Only the flat list of
// entries is stored; the dictionary is rebuilt from it after loading.
class LocalizationTable : public CorvaEngine::ScriptableObject
{
    NAKRI_CLASS(LocalizationTable, CorvaEngine::ScriptableObject)

public:
    using LanguageTexts = System::Collections::Generic::Dictionary<int32_t, System::String*>;
    using TextDictionary = System::Collections::Generic::Dictionary<System::String*, LanguageTexts*>;
    using EntryList = System::Collections::Generic::List<LocalizationEntry*>;

    TextDictionary* texts = nullptr;
    EntryList* entries = nullptr;

    void Construct();

    // A missing key answers the key itself, a missing translation the empty
    // text; both are warned about.
    System::String* Get(System::String* key, int32_t language);
    // Sets or replaces the text of the key in the language.
    void Add(System::String* key, int32_t language, System::String* text);
    bool HasKey(System::String* key);
    int32_t get_KeyCount();

    void OnBeforeSerialize();
    // Null entries and null keys are skipped with a warning; of two entries
    // of one key and language the later wins.
    void OnAfterDeserialize();

    static void Register(Nakri::ImageBuilder& image);

private:
    void EnsureTexts();
};

// The language the game shows its texts in, its font and size factor, and
// the lookups of the texts.
class Localization : public System::Object
{
    NAKRI_CLASS(Localization, System::Object)

public:
    // Resource paths of the text table and of the fonts with their own script.
    static constexpr const char* kTablePath = "Localization/Texts";
    static constexpr const char* kRussianFontPath = "Fonts/RussianFont";
    static constexpr const char* kJapaneseFontPath = "Fonts/JapaneseFont";
    static constexpr const char* kKoreanFontPath = "Fonts/KoreanFont";
    static constexpr const char* kChineseFontPath = "Fonts/ChineseFont";

    static System::String* Get(System::String* key);
    // Null and empty texts are answered as they are, without a lookup.
    static System::String* Translate(System::String* text);
    // Loaded on first use; null while there is no table asset.
    static LocalizationTable* get_Table();
    // Null loads the table again at the next lookup (and reports its
    // absence again).
    static void set_Table(LocalizationTable* table);
    static int32_t get_Language();
    static CorvaEngine::Component* get_Font();
    static float get_FontScale();
    static void SetLanguage(int32_t language);
    static System::Collections::Generic::List<int32_t>* get_SupportedLanguages();

    static void Register(Nakri::ImageBuilder& image);
};

// The game's texts and language font as the toolkit's text meshes ask for
// them.
class GameTextLocalization : public PixToolkit::PixLocalization
{
    NAKRI_CLASS(GameTextLocalization, PixToolkit::PixLocalization)

public:
    static GameTextLocalization* New();

    System::String* LocalizedText(System::String* text) override;
    PixToolkit::PixFontData* LanguageFont() override;
    float LanguageFontScale() override;

    static void Register(Nakri::ImageBuilder& image);
};

// Sets the language from the system language once per run and installs
// the game's translations for the toolkit's text meshes.
class LanguageBootstrap : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(LanguageBootstrap, CorvaEngine::MonoBehaviour)

public:
    static bool initialised;

    void Awake();

    static void Register(Nakri::ImageBuilder& image);
};

// The name of a system language as the engine's enumeration names it, or
// its number.
System::String* SystemLanguageName(int32_t language);
} // namespace Game
