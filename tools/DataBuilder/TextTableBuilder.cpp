/*
 * Turns the authored JSON table of texts into the LocalizationTable asset. ReadContentTexts loads
 * the list and passes it to TextsReader, which gathers the problems of the whole table in one
 * pass, so an author sees them together. BuildTexts goes on only when that read succeeds: it fills
 * the script's table under a guard, brings it into its stored form and registers the asset last. A
 * text is tied to its language by position alone, so reader and builder both walk TextLanguages in
 * the same order.
 */
#include "tools/DataBuilder/TextTableBuilder.h"

#include "Game/Scripts/Data/JsonReader.h"
#include "Game/Scripts/Data/Localization.h"
#include "Game/Scripts/GameLiterals.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentJson.h"

#include <set>

namespace
{
constexpr const char* kTextsListKey = "texts";
constexpr const char* kEntryKeyField = "key";

std::string Utf8(System::String* text)
{
    return System::String::ToUtf8(text);
}

// Checks the entries and converts them to UTF-8. A problem is recorded and reading goes on, so the
// output can hold faulty entries and is of use only when Read returns true.
class TextsReader
{
public:
    explicit TextsReader(std::vector<std::string>& errors) : m_Errors(errors) {}

    // The result tells whether the error list is empty, not just whether this call added to it, so
    // the reader needs a list that starts empty.
    bool Read(Game::JsonList& entries, std::vector<ContentText>& out)
    {
        std::set<std::string> keys;
        for (int32_t i = 0; i < entries.Count(); ++i)
        {
            const std::string where = "text " + std::to_string(i);
            auto* entry = Nakri::TryCast<Game::JsonDictionary>(entries[i]);
            if (entry == nullptr)
            {
                Problem(where, "expected an object");
                continue;
            }
            ContentText read;
            // The key is recorded only for an entry without problems. If the first of two
            // "menu_back" entries lacks its French text, that gap is reported and the second entry
            // is not called a duplicate.
            if (ReadEntry(*entry, where, read) && !keys.insert(read.key).second)
                Problem(where, "the key \"" + read.key + "\" is taken by an earlier text");
            out.push_back(std::move(read));
        }
        return m_Errors.empty();
    }

private:
    // Looks for unknown field names first, then fetches the key and each language. Nothing returns
    // early, so one entry can report several problems.
    bool ReadEntry(Game::JsonDictionary& entry, const std::string& where, ContentText& out)
    {
        const std::vector<TextLanguage>& languages = TextLanguages();
        bool good = true;
        // Every field is the key or a language: a misspelt language code
        // would otherwise leave its language without the text.
        System::Collections::Generic::KeyValuePair<System::String*, System::Object*> field{};
        for (int32_t f = 0; f < entry.EntryCount(); ++f)
        {
            if (!entry.GetEntry(f, &field))
                continue;
            const std::string name = Utf8(field.key);
            bool known = name == kEntryKeyField;
            for (const TextLanguage& language : languages)
                known = known || name == language.code;
            if (!known)
                good = Problem(where, "\"" + name + "\" is neither the key nor a language of the game");
        }
        out.key = Field(entry, kEntryKeyField, where, good);
        // Once the key is known, messages carry it beside the index, as in "text 3 (menu_back)".
        const std::string what = out.key.empty() ? where : where + " (" + out.key + ")";
        // A refused field still adds an empty string, which keeps the later texts at their
        // languages' positions.
        for (const TextLanguage& language : languages)
            out.texts.push_back(Field(entry, language.code, what, good));
        return good;
    }

    // The field's text; a missing, non-text or empty field is refused.
    std::string Field(Game::JsonDictionary& entry, const char* name, const std::string& where, bool& good)
    {
        System::Object* value = nullptr;
        if (!entry.TryGetValue(System::String::New(name), &value))
        {
            good = Problem(where, std::string("no \"") + name + "\" text");
            return std::string();
        }
        // A value of another type casts to null and is reported as "no text"; a string of length
        // zero is reported as "empty".
        auto* text = Nakri::TryCast<System::String>(value);
        if (text == nullptr || text->GetLength() == 0)
        {
            good = Problem(where, std::string("\"") + name + "\" is " + (text == nullptr ? "no text" : "empty"));
            return std::string();
        }
        return Utf8(text);
    }

    // Returns false in every case, so a caller can record the problem and clear its flag in one
    // assignment. No caller sets the flag back to true.
    bool Problem(const std::string& where, const std::string& what)
    {
        m_Errors.push_back(std::string(kTextsFile) + ": " + (where.empty() ? "" : where + ": ") + what);
        return false;
    }

    // Borrowed: the list must outlive the reader.
    std::vector<std::string>& m_Errors;
};
} // namespace

const std::vector<TextLanguage>& TextLanguages()
{
    using namespace Game::SystemLanguages;
    // The position in this list is the index into ContentText::texts. The list is built on the
    // first call and the returned reference stays valid afterwards.
    static const std::vector<TextLanguage> kLanguages = {
        {"en", kEnglish}, {"fr", kFrench},  {"de", kGerman},   {"it", kItalian}, {"pt", kPortuguese},
        {"es", kSpanish}, {"ru", kRussian}, {"ja", kJapanese}, {"ko", kKorean},  {"zh", kChinese},
    };
    return kLanguages;
}

bool ReadContentTexts(const std::string& contentFolder, std::vector<ContentText>& texts,
                      std::vector<std::string>& errors)
{
    // Cleared before anything can fail, so a refused table leaves the caller with no texts.
    texts.clear();
    Game::JsonList* entries = ReadContentList(contentFolder, kTextsFile, kTextsListKey, errors);
    if (entries == nullptr)
        return false;
    // A separate list, because Read judges by emptiness and the caller's list may already hold
    // errors from other content. The new ones are appended to it below.
    std::vector<std::string> found;
    TextsReader(found).Read(*entries, texts);
    if (!found.empty())
    {
        texts.clear();
        errors.insert(errors.end(), found.begin(), found.end());
        return false;
    }
    return true;
}

bool BuildTexts(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                std::vector<std::string>& errors)
{
    std::vector<ContentText> texts;
    if (!ReadContentTexts(contentFolder, texts, errors))
        return false;
    MonoBehaviour* asset = made.NewScriptAsset("LocalizationTable");
    // A missing asset and an instance of another class end in the same null and the same message.
    auto* table = asset != nullptr ? Nakri::TryCast<Game::LocalizationTable>(asset->GetInstance()) : nullptr;
    if (table == nullptr)
    {
        errors.push_back(std::string(kTextsFile) + ": the game has no LocalizationTable script");
        return false;
    }
    const std::vector<TextLanguage>& languages = TextLanguages();
    // A managed exception raised while filling comes back here as a pointer and is turned into a
    // build error.
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            for (const ContentText& text : texts)
            {
                System::String* key = System::String::New(text.key.c_str());
                // Indexing texts by language holds because a successful read leaves one text per
                // language in each entry.
                for (size_t i = 0; i < languages.size(); ++i)
                    table->Add(key, languages[i].language, System::String::New(text.texts[i].c_str()));
            }
            // The stored form is the flat list, in the table's order.
            table->OnBeforeSerialize();
        });
    if (raised != nullptr)
    {
        errors.push_back(std::string(kTextsFile) + ": the table could not be filled");
        return false;
    }
    asset->SetName("Localization");
    // Registering comes after the table is filled and named, so an earlier failure leaves nothing
    // under the asset name. A false result is reported as the name being taken.
    if (!assets.Add(GameLiterals::TextTableAsset, *asset, Game::Localization::kTablePath))
    {
        errors.push_back(std::string(kTextsFile) + ": the asset name \"" + GameLiterals::TextTableAsset +
                         "\" is taken");
        return false;
    }
    return true;
}
