/*
 * Answers the game's texts for a key in the current language, and holds the font and size factor
 * that go with that language. LanguageBootstrap passes the system language to SetLanguage, which
 * settles on a supported one and loads its font; it then installs a GameTextLocalization, through
 * which the toolkit reaches the same lookups. A lookup runs from Translate over Get to the
 * LocalizationTable, which is loaded from the resources when first needed. Language, font, factor
 * and table live in one static state that State() completes on first use, so the functions here
 * reach it through State(). The table keeps a nested dictionary for lookups and turns it into a
 * flat list and back around storing.
 */
#include "Game/Scripts/Data/Localization.h"

#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Resources.h"
#include "Managed/CorvaEngine/SerializationAttributes.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

#include <string>

namespace Game
{
using Nakri::StringMembers;
using System::String;
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::KeyValuePair;
using System::Collections::Generic::List;

// constinit has these descriptions initialized before any code runs, so no other static
// initializer can meet a half-made class.
constinit Nakri::ClassInfo LocalizationEntry::s_Class{Nakri::DescribeClass<LocalizationEntry>("", "LocalizationEntry")};
constinit Nakri::ClassInfo LocalizationTable::s_Class{Nakri::DescribeClass<LocalizationTable>("", "LocalizationTable")};
constinit Nakri::ClassInfo Localization::s_Class{Nakri::DescribeClass<Localization>("", "Localization")};
constinit Nakri::ClassInfo GameTextLocalization::s_Class{
    Nakri::DescribeClass<GameTextLocalization>("", "GameTextLocalization")};
constinit Nakri::ClassInfo LanguageBootstrap::s_Class{Nakri::DescribeClass<LanguageBootstrap>("", "LanguageBootstrap")};

// Static, so it outlives the component: a second bootstrap object, for example in a scene loaded
// later, finds it set and leaves the language alone.
bool LanguageBootstrap::initialised = false;

namespace
{
// The warnings' and logs' texts.
constexpr const char* kMissingKeyStart = "Localization: no text has the key \"";
constexpr const char* kMissingKeyEnd = "\"";
constexpr const char* kMissingTranslationStart = "Localization: the text \"";
constexpr const char* kMissingTranslationMiddle = "\" has no translation in ";
constexpr const char* kMissingTranslationEnd = "";
constexpr const char* kNullKeyWarning = "Localization: an entry without a key was skipped";
constexpr const char* kUnsupportedStart = "Localization: system language ";
constexpr const char* kUnsupportedEnd = " is not supported; English is used";
constexpr const char* kFontLog = "Localization: font ";
constexpr const char* kFontScaleLog = "Localization: font scale ";
constexpr const char* kNoFontError = "Localization: the font prefab of the language has no font data";
constexpr const char* kNoTableError = "Localization: there is no text table; texts show their keys";

struct LocalizationState
{
    // English with no font of its own and a factor of 1 is what the getters answer until
    // SetLanguage has run.
    int32_t language = SystemLanguages::kEnglish;
    CorvaEngine::Component* font = nullptr;
    float fontScale = 1.0f;
    LocalizationTable* table = nullptr;
    List<int32_t>* supportedLanguages = nullptr;
    Dictionary<int32_t, String*>* fontPaths = nullptr;
    Dictionary<int32_t, float>* fontScales = nullptr;
    // Keeps the missing-table error to one report, although each lookup tries to load the table
    // again; set_Table clears it.
    bool reportedNoTable = false;
};
// In static data, where the collector looks for references.
LocalizationState s_State;

LocalizationState& State()
{
    // The list of languages stands for all three collections: when it is there, the font paths and
    // scales are there too.
    if (s_State.supportedLanguages == nullptr)
    {
        using namespace SystemLanguages;
        // SetLanguage accepts only what is in this list. English has to stay in it, as it is the
        // language that unsupported ones fall back to.
        List<int32_t>* supported = List<int32_t>::New(10);
        for (int32_t language :
             {kEnglish, kFrench, kGerman, kItalian, kPortuguese, kSpanish, kRussian, kJapanese, kKorean, kChinese})
            supported->Add(language);
        // Only languages that need their own font get a path. For the other six the lookup in
        // SetLanguage fails, which means no language font and a factor of 1.
        Dictionary<int32_t, String*>* paths = Dictionary<int32_t, String*>::New();
        paths->Set(kRussian, String::New(Localization::kRussianFontPath));
        paths->Set(kJapanese, String::New(Localization::kJapaneseFontPath));
        paths->Set(kKorean, String::New(Localization::kKoreanFontPath));
        paths->Set(kChinese, String::New(Localization::kChineseFontPath));
        Dictionary<int32_t, float>* scales = Dictionary<int32_t, float>::New();
        // Russian has a font path but no factor, so SetLanguage uses 1 for it.
        scales->Set(kJapanese, 1.15f);
        scales->Set(kKorean, 1.15f);
        scales->Set(kChinese, 1.15f);
        s_State.fontPaths = paths;
        s_State.fontScales = scales;
        // Assigned last, after the collections are filled: if an allocation raises on the way, the
        // list is still null and the next call builds everything anew.
        s_State.supportedLanguages = supported;
    }
    return s_State;
}

String* LocalizationText(const char* utf8)
{
    return String::New(utf8);
}
} // namespace

String* SystemLanguageName(int32_t language)
{
    // The position is the language's number, so the order must not change: 6 is Chinese, 10
    // English, 22 Japanese, 41 ChineseTraditional and 42 Unknown.
    static constexpr const char* kNames[] = {
        "Afrikaans",  "Arabic",   "Basque",  "Belarusian",    "Bulgarian",  "Catalan",           "Chinese",
        "Czech",      "Danish",   "Dutch",   "English",       "Estonian",   "Faroese",           "Finnish",
        "French",     "German",   "Greek",   "Hebrew",        "Hugarian",   "Icelandic",         "Indonesian",
        "Italian",    "Japanese", "Korean",  "Latvian",       "Lithuanian", "Norwegian",         "Polish",
        "Portuguese", "Romanian", "Russian", "SerboCroatian", "Slovak",     "Slovenian",         "Spanish",
        "Swedish",    "Thai",     "Turkish", "Ukrainian",     "Vietnamese", "ChineseSimplified", "ChineseTraditional",
        "Unknown"};
    // Numbers outside the 43 names, such as -1 or 43, come back as their digits, so a warning
    // still tells which language was asked for.
    if (language >= 0 && language < int32_t(std::size(kNames)))
        return LocalizationText(kNames[language]);
    return LocalizationText(std::to_string(language).c_str());
}

// ---- LocalizationEntry

LocalizationEntry* LocalizationEntry::New(String* key, int32_t language, String* text)
{
    auto* entry = static_cast<LocalizationEntry*>(s_Class.New());
    // Raises instead of handing out null, so callers such as OnBeforeSerialize can use the result
    // unchecked.
    if (entry == nullptr)
        Nakri::Raise(nullptr);
    entry->key = key;
    entry->language = language;
    entry->text = text;
    return entry;
}

// ---- LocalizationTable

void LocalizationTable::Construct()
{
    texts = TextDictionary::New();
    entries = EntryList::New();
}

// Called first by each method that reads the dictionary, so none of them depends on Construct
// having run. OnAfterDeserialize makes a new dictionary itself.
void LocalizationTable::EnsureTexts()
{
    // A table made without its constructor (or read without its entries)
    // starts empty.
    if (texts == nullptr)
        texts = TextDictionary::New();
    if (entries == nullptr)
        entries = EntryList::New();
}

String* LocalizationTable::Get(String* key, int32_t language)
{
    EnsureTexts();
    LanguageTexts* inner = nullptr;
    // The null test comes first, so a null key never reaches the dictionary. A key whose inner
    // dictionary is null counts as missing as well.
    if (key == nullptr || !texts->TryGetValue(key, &inner) || inner == nullptr)
    {
        CorvaEngine::Debug::LogWarning(
            StringMembers::Concat(LocalizationText(kMissingKeyStart), key, LocalizationText(kMissingKeyEnd)));
        // Showing the key makes a forgotten text visible on screen; for a null key the answer is
        // null.
        return key;
    }
    String* text = nullptr;
    // A translation stored as null answers the empty text without a warning, because the language
    // does have an entry. Only a language without an entry goes on to the warning.
    if (inner->TryGetValue(language, &text))
        return text != nullptr ? text : String::New("");
    // For the key PLAY and language 15 the warning reads: Localization: the text "PLAY" has no
    // translation in German.
    Nakri::Array<System::Object*>* pieces = Nakri::Array<System::Object*>::New(5);
    pieces->GetData()[0] = LocalizationText(kMissingTranslationStart);
    pieces->GetData()[1] = key;
    pieces->GetData()[2] = LocalizationText(kMissingTranslationMiddle);
    pieces->GetData()[3] = SystemLanguageName(language);
    pieces->GetData()[4] = LocalizationText(kMissingTranslationEnd);
    CorvaEngine::Debug::LogWarning(StringMembers::ConcatObjectArray(pieces));
    return String::New("");
}

// The key goes to the dictionary unchecked, so a caller has to sort out null keys first, as
// OnAfterDeserialize does. A null text is accepted and later read as the empty text.
void LocalizationTable::Add(String* key, int32_t language, String* text)
{
    EnsureTexts();
    LanguageTexts* inner = nullptr;
    if (!texts->TryGetValue(key, &inner) || inner == nullptr)
    {
        // The first text of a key creates its inner dictionary, which is stored at once; further
        // languages of that key are then added to the same object.
        inner = LanguageTexts::New();
        texts->Set(key, inner);
    }
    inner->Set(language, text);
}

bool LocalizationTable::HasKey(String* key)
{
    EnsureTexts();
    // Says nothing about languages: a key with only a French text answers true, while Get for
    // German still warns and answers the empty text.
    return key != nullptr && texts->ContainsKey(key);
}

// Counts keys, not texts: one key translated into ten languages counts as 1.
int32_t LocalizationTable::get_KeyCount()
{
    EnsureTexts();
    return texts->Count();
}

// Flattens the dictionary into the list that gets stored, one entry for each pair of key and
// language: two keys with three languages each give six entries. A key without any language leaves
// no entry and is gone after the next load.
void LocalizationTable::OnBeforeSerialize()
{
    EnsureTexts();
    // The list is rebuilt from nothing each time; without the clearing, every storing would add
    // all texts once more.
    entries->Clear();
    KeyValuePair<String*, LanguageTexts*> outer{};
    // Runs over the dictionary's slots by index, and GetEntry tells whether a slot gives a pair;
    // those that don't are passed over, here and in the inner loop.
    for (int32_t i = 0; i < texts->EntryCount(); ++i)
    {
        if (!texts->GetEntry(i, &outer) || outer.value == nullptr)
            continue;
        KeyValuePair<int32_t, String*> inner{};
        for (int32_t j = 0; j < outer.value->EntryCount(); ++j)
            if (outer.value->GetEntry(j, &inner))
                entries->Add(LocalizationEntry::New(outer.key, inner.key, inner.value));
    }
}

void LocalizationTable::OnAfterDeserialize()
{
    // A new dictionary instead of a refilled one, so texts that are no longer in the list don't
    // survive a repeated load.
    texts = TextDictionary::New();
    if (entries == nullptr)
        entries = EntryList::New();
    for (int32_t i = 0; i < entries->Count(); ++i)
    {
        LocalizationEntry* entry = (*entries)[i];
        if (entry == nullptr || entry->key == nullptr)
        {
            CorvaEngine::Debug::LogWarning(LocalizationText(kNullKeyWarning));
            continue;
        }
        // Add replaces an existing text, so the order of the list decides between duplicates: with
        // "Start" before "Play" for one key and language, "Play" stays.
        Add(entry->key, entry->language, entry->text);
    }
}

void LocalizationTable::Register(Nakri::ImageBuilder& image)
{
    // Static because its address is handed to the registration, where a plain local would end with
    // this function.
    static constexpr int32_t kDefaultCapacity = EntryList::kDefaultCapacity;
    image.Class<LocalizationEntry>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("key", &LocalizationEntry::key)
        .Field("language", &LocalizationEntry::language)
        .Field("text", &LocalizationEntry::text);
    // The entries' list class: without it the serializer knows no list of
    // entries and leaves them out of the asset's data.
    image.Class<EntryList>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class,
                           {Nakri::ClassOf<LocalizationEntry*>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &EntryList::_items, Nakri::kFieldPrivate)
        .Field("_size", &EntryList::_size, Nakri::kFieldPrivate)
        .Field("_version", &EntryList::_version, Nakri::kFieldPrivate);
    // The dictionary is marked as not serialized and the list isn't, which matches the two
    // callbacks: one fills the list before storing, the other reads it after loading. A new field
    // needs the same decision here.
    image.Class<LocalizationTable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<CorvaEngine::ISerializationCallbackReceiver>()
        .Field("texts", &LocalizationTable::texts, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("entries", &LocalizationTable::entries)
        .Constructor<&LocalizationTable::Construct>()
        .Method<&LocalizationTable::Get>("Get")
        .Method<&LocalizationTable::Add>("Add")
        .Method<&LocalizationTable::HasKey>("HasKey")
        .Method<&LocalizationTable::get_KeyCount>("get_KeyCount")
        .Method<&LocalizationTable::OnBeforeSerialize>("OnBeforeSerialize",
                                                       Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&LocalizationTable::OnAfterDeserialize>("OnAfterDeserialize",
                                                        Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

// ---- Localization

String* Localization::Get(String* key)
{
    LocalizationTable* table = get_Table();
    if (table == nullptr)
    {
        LocalizationState& state = State();
        // Every text on screen can come through here, so without the flag a missing table would
        // fill the log with the same error.
        if (!state.reportedNoTable)
        {
            state.reportedNoTable = true;
            CorvaEngine::Debug::LogError(LocalizationText(kNoTableError));
        }
        return key;
    }
    return table->Get(key, State().language);
}

String* Localization::Translate(String* text)
{
    // Blank texts are common in text meshes; passed on to Get, they would be looked up as keys and
    // warned about.
    if (StringMembers::IsNullOrEmpty(text))
        return text;
    return Get(text);
}

LocalizationTable* Localization::get_Table()
{
    LocalizationState& state = State();
    // Tests for a live object, not just for null, so a table that the engine has destroyed is
    // loaded again instead of being used.
    if (!CorvaEngine::Object::IsAlive(state.table))
    {
        CorvaEngine::Object* loaded = CorvaEngine::Resources::Load(LocalizationText(kTablePath));
        // An asset of another type at this path counts as no table.
        state.table = Nakri::TryCast<LocalizationTable>(loaded);
    }
    return state.table;
}

void Localization::set_Table(LocalizationTable* table)
{
    LocalizationState& state = State();
    state.table = table;
    state.reportedNoTable = false;
}

int32_t Localization::get_Language()
{
    return State().language;
}

CorvaEngine::Component* Localization::get_Font()
{
    return State().font;
}

float Localization::get_FontScale()
{
    return State().fontScale;
}

// Hands out the list that SetLanguage itself checks, not a copy: a caller that changes it changes
// which languages are accepted.
List<int32_t>* Localization::get_SupportedLanguages()
{
    return State().supportedLanguages;
}

void Localization::SetLanguage(int32_t language)
{
    LocalizationState& state = State();
    // The two Chinese variants, 40 and 41, become 6 before anything else, since the supported
    // list, the font path, the factor and the texts use only that number.
    if (language == SystemLanguages::kChineseSimplified || language == SystemLanguages::kChineseTraditional)
        language = SystemLanguages::kChinese;
    if (state.supportedLanguages->Contains(language))
        state.language = language;
    else
    {
        // Polish, 27, for example, isn't in the list: the warning gives its number and English,
        // 10, is set. The font lookup below then uses the replaced language.
        CorvaEngine::Debug::LogWarning(StringMembers::Concat(LocalizationText(kUnsupportedStart),
                                                             LocalizationText(std::to_string(language).c_str()),
                                                             LocalizationText(kUnsupportedEnd)));
        state.language = SystemLanguages::kEnglish;
    }
    String* path = nullptr;
    if (!state.fontPaths->TryGetValue(state.language, &path))
    {
        // Both values must be reset here: after a change from Japanese to English the Japanese
        // font and its factor of 1.15 would otherwise stay in use.
        state.font = nullptr;
        state.fontScale = 1.0f;
        return;
    }
    CorvaEngine::Object* loaded = CorvaEngine::Resources::Load(path);
    if (auto* prefab = Nakri::TryCast<CorvaEngine::GameObject>(loaded))
    {
        // The resource is a prefab, and the font data is a component on it. Asking for exactly
        // this type is what lets LanguageFont cast the stored component back.
        state.font = prefab->GetComponent(PixToolkit::PixFontData::StaticClass()->GetSystemType());
        CorvaEngine::Debug::Log(StringMembers::ConcatObjects(LocalizationText(kFontLog), state.font));
        float scale = 1.0f;
        // Japanese, Korean and Chinese find 1.15 here; Russian finds nothing and gets 1.
        if (state.fontScales->TryGetValue(state.language, &scale))
        {
            state.fontScale = scale;
            CorvaEngine::Debug::Log(
                StringMembers::ConcatObjects(LocalizationText(kFontScaleLog), Nakri::Box<float>::New(scale)));
        }
        else
            state.fontScale = 1.0f;
    }
    // Catches a prefab without font data. The reference is set to a plain null, so get_Font never
    // hands out a dead object at this point.
    if (!CorvaEngine::Object::IsAlive(state.font))
    {
        state.font = nullptr;
        CorvaEngine::Debug::LogError(LocalizationText(kNoFontError));
    }
}

void Localization::Register(Nakri::ImageBuilder& image)
{
    // Abstract and sealed together is how the runtime's metadata marks a static class, one that
    // can't be instantiated or derived from.
    image.Class<Localization>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&Localization::Get>("Get")
        .Method<&Localization::Translate>("Translate")
        .Method<&Localization::get_Table>("get_Table")
        .Method<&Localization::get_Language>("get_Language")
        .Method<&Localization::get_Font>("get_Font")
        .Method<&Localization::get_FontScale>("get_FontScale")
        .Method<&Localization::SetLanguage>("SetLanguage");
}

// ---- GameTextLocalization

GameTextLocalization* GameTextLocalization::New()
{
    auto* localization = static_cast<GameTextLocalization*>(s_Class.New());
    if (localization == nullptr)
        Nakri::Raise(nullptr);
    return localization;
}

String* GameTextLocalization::LocalizedText(String* text)
{
    // Goes through Translate and not Get, so that empty meshes stay silent.
    return Localization::Translate(text);
}

PixToolkit::PixFontData* GameTextLocalization::LanguageFont()
{
    // The state holds the font as a general component; the cast gives the toolkit the type it
    // expects.
    return Nakri::TryCast<PixToolkit::PixFontData>(Localization::get_Font());
}

float GameTextLocalization::LanguageFontScale()
{
    return Localization::get_FontScale();
}

void GameTextLocalization::Register(Nakri::ImageBuilder& image)
{
    image.Class<GameTextLocalization>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&GameTextLocalization::LocalizedText>("LocalizedText", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&GameTextLocalization::LanguageFont>("LanguageFont", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&GameTextLocalization::LanguageFontScale>("LanguageFontScale",
                                                          Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

// ---- LanguageBootstrap

void LanguageBootstrap::Awake()
{
    if (initialised)
        return;
    // Comes before the installation below, so the language and its font are settled when the
    // toolkit first asks the new object for them.
    Localization::SetLanguage(CorvaEngine::Application::get_systemLanguage());
    // An object of this class that is already installed stays; any other one, or none, is
    // replaced.
    if (!Nakri::TryCast<GameTextLocalization>(PixToolkit::PixLocalization::current))
        PixToolkit::PixLocalization::current = GameTextLocalization::New();
    // Set only at the end, so an Awake that was broken off by an exception is run in full by the
    // next one.
    initialised = true;
}

void LanguageBootstrap::Register(Nakri::ImageBuilder& image)
{
    image.Class<LanguageBootstrap>().TypeAttributes(Nakri::kTypePublic).Method<&LanguageBootstrap::Awake>("Awake");
}
} // namespace Game
