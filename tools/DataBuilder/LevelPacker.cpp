/*
 * Turns a folder holding a level list and its level files into prefabs and text assets inside one
 * serialized file. PackLevels owns the writer and calls PackLevelsInto, which runs Pack. Pack
 * parses the list twice, first with ListReader to validate it and then with rapidjson to get
 * values the field setter accepts, checks each level text, and only then makes objects. The
 * identifier counter is passed by reference through all three, so text assets, the list and the
 * prefabs share one numbering. Error lines are collected along the way, and one line is enough to
 * refuse the whole pack.
 */
#include "tools/DataBuilder/LevelPacker.h"

#include "Game/Scripts/Data/JsonObject.h"
#include "Game/Scripts/Data/JsonReader.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Managed/CorvaEngine/TextAsset.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/TextAsset.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/LevelChecker.h"
#include "tools/DataBuilder/ObjectFields.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>

namespace
{
// The list source's keys.
const char kLevelsKey[] = "levels";
const char kStartLevelKey[] = "startLevel";
const char kStartModeKey[] = "startMode";
const char kLevelFileKey[] = "levelFile";
const char kCustomNameKey[] = "customName";
const char kNameKeyKey[] = "nameKey";
const char kExcludedKey[] = "excluded";
const char kMarkAKey[] = "markA";
const char kMarkBKey[] = "markB";
const char kAsksForReviewKey[] = "asksForReview";
const char kNoMusicKey[] = "noMusic";
const char kMusicKey[] = "music";
const char kScriptKey[] = "script";
const char kFieldsKey[] = "fields";
const char kDefaultScript[] = "Level";
const char kLevelExtension[] = ".json";

// Binary mode keeps the bytes as stored. An empty file succeeds with an empty text, since reaching
// the end does not set bad().
bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// A level file name names a file beside the list, never another folder.
bool IsPlainFileName(const std::string& name)
{
    // Refusing a leading dot rules out "." and "..", and the character set below has neither slash
    // nor backslash, so "../Cave" fails.
    if (name.empty() || name[0] == '.' || name.size() > 128)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.'; });
}

std::string Lower(std::string text)
{
    // The cast matters because tolower is undefined for a negative char other than EOF, which a
    // byte above 127 can be.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Null comes back both for an absent key and for a key present with a null value. Callers that
// must tell the two apart also ask ContainsKey.
System::Object* Lookup(Game::JsonDictionary* dictionary, const char* key)
{
    System::Object* value = nullptr;
    return dictionary->TryGetValue(System::String::New(key), &value) ? value : nullptr;
}
// The class must match exactly: a number boxed as int64_t is not a boxed bool. The static_casts to
// Box<T> in ListReader depend on this test coming first.
template <class T> bool IsBoxed(const System::Object* value)
{
    return value != nullptr && value->GetClass() == &Nakri::ValueTypeClass<T>::s_Class;
}
bool IsString(const System::Object* value)
{
    return value != nullptr && value->GetClass() == System::String::StaticClass();
}
// The cast is unchecked, so the caller must have tested the value with IsString.
std::string Text(System::Object* value)
{
    return System::String::ToUtf8(static_cast<System::String*>(value));
}

// One entry of the list source, as read.
struct LevelEntry
{
    std::string levelFile;
    std::string customName;
    std::string nameKey;
    std::string script = kDefaultScript;
    bool excluded = false;
    bool markA = false;
    bool markB = false;
    bool asksForReview = false;
    bool noMusic = false;
    // A reference to the level's music clip ("@Sounds/MusicLevelA"), or empty.
    std::string music;
    // The script's own serialized fields by name, in the list's text.
    const rapidjson::Value* fields = nullptr;
    // Position in the "levels" array, counted from 0, for the messages of SetFields and SetMusic.
    int32_t index = 0;
    // The contents of the level file; empty until Pack reads that file, after the list has been
    // accepted.
    std::string text;
};

// Validates the list and copies it into LevelEntry values. A bad key is reported and replaced by a
// neutral value, so one run can report the problems of several entries.
class ListReader
{
public:
    ListReader(const std::string& file, std::vector<std::string>& errors) : m_File(file), m_Errors(errors) {}

    // Success means that the error vector is empty at the end, so it must also be empty at the
    // start; PackLevelsInto hands down a fresh one for this reason.
    bool Read(const std::string& text, std::vector<LevelEntry>& entries, int32_t& startLevel, int32_t& startMode)
    {
        System::Object* parsed = nullptr;
        // The parser reports bad text by raising a managed exception. RunGuarded hands it back as
        // a value, and parsed is used only when there is none.
        System::Exception* raised = Nakri::RunGuarded(
            [&] { parsed = Game::JsonReader::Parse(System::String::New(text.c_str(), text.size())); });
        Game::JsonDictionary* root = raised == nullptr ? Nakri::TryCast<Game::JsonDictionary>(parsed) : nullptr;
        if (root == nullptr)
            return Problem("", "", "the level list is no JSON object");
        startLevel = Integer(root, kStartLevelKey, "");
        startMode = Integer(root, kStartModeKey, "");
        auto* levels = Nakri::TryCast<Game::JsonList>(Lookup(root, kLevelsKey));
        if (levels == nullptr)
            return Problem("", kLevelsKey, "expected a list of levels");
        // Names are compared in lower case because resource paths are lowered too: "Cave" and
        // "cave" would both become "levels/cave".
        std::set<std::string> files;
        for (int32_t i = 0; i < levels->Count(); ++i)
        {
            const std::string where = "level " + std::to_string(i);
            auto* o = Nakri::TryCast<Game::JsonDictionary>((*levels)[i]);
            if (o == nullptr)
            {
                Problem(where, "", "expected an object");
                continue;
            }
            LevelEntry entry;
            entry.index = i;
            entry.levelFile = String(o, kLevelFileKey, where, true);
            // String has already reported a missing or mistyped name and returned it empty, so
            // only a non-empty name is examined here.
            if (!entry.levelFile.empty() && !IsPlainFileName(entry.levelFile))
                Problem(where, kLevelFileKey, "not a plain file name: '" + entry.levelFile + "'");
            else if (!entry.levelFile.empty() && !files.insert(Lower(entry.levelFile)).second)
                Problem(where, kLevelFileKey, "duplicate level file '" + entry.levelFile + "'");
            entry.customName = String(o, kCustomNameKey, where, false);
            entry.nameKey = String(o, kNameKeyKey, where, false);
            const std::string script = String(o, kScriptKey, where, false);
            // An absent key and an empty string both leave the default script in place.
            if (!script.empty())
                entry.script = script;
            entry.excluded = Bool(o, kExcludedKey, where);
            entry.markA = Bool(o, kMarkAKey, where);
            entry.markB = Bool(o, kMarkBKey, where);
            entry.asksForReview = Bool(o, kAsksForReviewKey, where);
            entry.noMusic = Bool(o, kNoMusicKey, where);
            // Only the type is checked here; Pack takes the values from its own rapidjson parse.
            // Asking ContainsKey first makes an explicit null a problem while an absent key is
            // accepted.
            if (o->ContainsKey(System::String::New(kFieldsKey)) &&
                Nakri::TryCast<Game::JsonDictionary>(Lookup(o, kFieldsKey)) == nullptr)
                Problem(where, kFieldsKey, "expected an object");
            entry.music = String(o, kMusicKey, where, false);
            // An entry with problems is stored as well; the non-empty error vector makes Read
            // return false, so Pack does not go on to use it.
            entries.push_back(entry);
        }
        return m_Errors.empty();
    }

private:
    // Always returns false, so a caller can report and fail in one statement. Empty parts are left
    // out: a line may read "LevelList.json: level 2: levelFile: missing required key".
    bool Problem(const std::string& where, const std::string& key, const std::string& what)
    {
        std::string line = m_File + ": ";
        if (!where.empty())
            line += where + ": ";
        if (!key.empty())
            line += key + ": ";
        m_Errors.push_back(line + what);
        return false;
    }
    // An absent key gives an empty string and is a problem only when required. A key that is
    // present must hold a string, so null or a number is reported even for an optional key.
    std::string String(Game::JsonDictionary* o, const char* key, const std::string& where, bool required)
    {
        System::Object* value = Lookup(o, key);
        if (value == nullptr && !o->ContainsKey(System::String::New(key)))
        {
            if (required)
                Problem(where, key, "missing required key");
            return std::string();
        }
        if (!IsString(value))
        {
            Problem(where, key, "expected a string");
            return std::string();
        }
        return Text(value);
    }
    bool Bool(Game::JsonDictionary* o, const char* key, const std::string& where)
    {
        if (!o->ContainsKey(System::String::New(key)))
            return false;
        System::Object* value = Lookup(o, key);
        if (!IsBoxed<bool>(value))
        {
            Problem(where, key, "expected true or false");
            return false;
        }
        return static_cast<Nakri::Box<bool>*>(value)->GetValue();
    }
    int32_t Integer(Game::JsonDictionary* o, const char* key, const std::string& where)
    {
        if (!o->ContainsKey(System::String::New(key)))
            return 0;
        System::Object* value = Lookup(o, key);
        // The class test must stay first, since the casts after it are valid only for a boxed
        // int64_t. The range keeps the narrowing below exact: 2147483647 passes, 2147483648 and -1
        // are reported and become 0.
        if (!IsBoxed<int64_t>(value) || static_cast<Nakri::Box<int64_t>*>(value)->GetValue() < 0 ||
            static_cast<Nakri::Box<int64_t>*>(value)->GetValue() > INT32_MAX)
        {
            Problem(where, key, "expected a whole number from 0");
            return 0;
        }
        return int32_t(static_cast<Nakri::Box<int64_t>*>(value)->GetValue());
    }

    std::string m_File;
    // Refers to the caller's vector, which must outlive the reader.
    std::vector<std::string>& m_Errors;
};

// Empty text becomes a null reference rather than an empty managed string.
System::String* ManagedText(const std::string& text)
{
    return text.empty() ? nullptr : System::String::New(text.c_str(), text.size());
}

// The list's values into the script's own serialized fields, through the
// component's transfer; false, with the reasons. The level's own fields come
// from the entry's keys; references go through resolve, when there is one.
bool SetFields(const LevelEntry& entry, MonoBehaviour& behaviour, const ObjectFieldSetter::Resolver& resolve,
               std::vector<std::string>& errors)
{
    if (entry.fields == nullptr)
        return true;
    const std::string where =
        std::string(kLevelListSource) + ": level " + std::to_string(entry.index) + ": " + kFieldsKey + ": ";
    // MakeLevel assigns customName, markA and its other level fields after this call, so a value
    // given for one of them in "fields" would be silently overwritten. Such a key is refused
    // before the setter writes anything.
    for (auto member = entry.fields->MemberBegin(); member != entry.fields->MemberEnd(); ++member)
        if (Game::Level::StaticClass()->FindField(member->name.GetString()) != nullptr)
        {
            errors.push_back(where + member->name.GetString() + ": a field of every level: give it as the entry's key");
            return false;
        }
    // Without a resolver, the fallback answers any reference with 0 and a reason.
    ObjectFieldSetter setter(resolve != nullptr ? resolve
                                                : [](const std::string&, const std::string&, std::string& reason)
                             {
                                 reason = "a level entry refers to no asset";
                                 return 0;
                             });
    std::string error;
    if (setter.Set(behaviour, *entry.fields, error))
        return true;
    errors.push_back(where + error);
    return false;
}

// The entry's music clip into the level's own field, a reference as the
// scripts' fields take them.
bool SetMusic(const LevelEntry& entry, MonoBehaviour& behaviour, const ObjectFieldSetter::Resolver& resolve,
              std::vector<std::string>& errors)
{
    if (entry.music.empty())
        return true;
    // Builds the one-member object {"music": "<reference>"} so that the clip takes the same route
    // as the script's fields. StringRef stores pointers without copying, so entry.music must stay
    // unchanged until Set returns.
    rapidjson::Document fields;
    fields.SetObject();
    fields.AddMember(rapidjson::StringRef(kMusicKey), rapidjson::StringRef(entry.music.c_str()), fields.GetAllocator());
    ObjectFieldSetter setter(resolve != nullptr ? resolve
                                                : [](const std::string&, const std::string&, std::string& reason)
                             {
                                 reason = "a level entry refers to no asset";
                                 return 0;
                             });
    std::string error;
    if (setter.Set(behaviour, fields, error))
        return true;
    errors.push_back(std::string(kLevelListSource) + ": level " + std::to_string(entry.index) + ": " + error);
    return false;
}

// The level prefab: a game object named after its file with the level
// script, whose level file is the text asset.
Game::Level* MakeLevel(const LevelEntry& entry, BuildObjects& made, const ObjectFieldSetter::Resolver& resolve,
                       GameObject*& prefab, TextAsset*& asset, std::vector<std::string>& errors)
{
    // Both objects are made through the build's object holder, which keeps ownership; the caller
    // gets plain pointers. A null result here adds no message, and PackLevelsInto supplies a
    // general one.
    asset = made.New<TextAsset>();
    prefab = made.NewGameObject(entry.levelFile.c_str(), "Transform", nullptr, Vector3f(0.0f, 0.0f, 0.0f));
    if (asset == nullptr || prefab == nullptr)
        return nullptr;
    asset->SetName(entry.levelFile.c_str());
    asset->SetScript(core::string(entry.text.c_str(), entry.text.size()));
    MonoBehaviour* behaviour = made.AddSceneScript(*prefab, entry.script.c_str());
    System::Object* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    // The static_cast to Game::Level further down relies on this test. An unknown script name
    // gives no instance and ends in the same message as a class that is not a level.
    if (instance == nullptr || !instance->GetClass()->IsSubclassOf(Game::Level::StaticClass()))
    {
        errors.push_back(entry.levelFile + kLevelExtension + ": script '" + entry.script +
                         "' is no level script of the game");
        return nullptr;
    }
    // Must come before the assignments below, which have the last word on the level's own fields.
    if (!SetFields(entry, *behaviour, resolve, errors) || !SetMusic(entry, *behaviour, resolve, errors))
        return nullptr;
    auto* level = static_cast<Game::Level*>(instance);
    level->customName = ManagedText(entry.customName);
    level->nameKey = ManagedText(entry.nameKey);
    // The script field holds a managed reference, so the native asset is assigned through its
    // scripting wrapper.
    level->levelFile = Nakri::Cast<CorvaEngine::TextAsset>(GetOrCreateScriptingWrapper(asset));
    level->excluded = entry.excluded;
    level->markA = entry.markA;
    level->markB = entry.markB;
    level->asksForReview = entry.asksForReview;
    level->noMusic = entry.noMusic;
    return level;
}

// Works in two stages: read and check every source, then make and record the objects. It treats
// any line in errors as its own, so the vector must come in empty, while next continues from the
// caller's value.
bool Pack(const std::string& folder, BuildObjects& made, SerializedFileWriter& writer, FileObjects& objects,
          int64_t& next, PackedLevels& out, std::vector<std::string>& errors,
          const ObjectFieldSetter::Resolver& resolve)
{
    std::string listText;
    if (!ReadFile(folder + "/" + kLevelListSource, listText))
    {
        errors.push_back(std::string(kLevelListSource) + ": cannot be read in " + folder);
        return false;
    }
    std::vector<LevelEntry> entries;
    int32_t startLevel = 0;
    int32_t startMode = 0;
    if (!ListReader(kLevelListSource, errors).Read(listText, entries, startLevel, startMode))
        return false;
    // The entries' script fields, for the field setter.
    rapidjson::Document source;
    // The entries keep pointers into this document, so it must live, unmodified, until the last
    // MakeLevel call.
    source.Parse(listText.c_str(), listText.size());
    // The equal sizes let index i mean the same level in both parses when the field pointers are
    // attached.
    if (source.HasParseError() || !source.IsObject() || !source.HasMember(kLevelsKey) ||
        !source[kLevelsKey].IsArray() || source[kLevelsKey].Size() != entries.size())
    {
        errors.push_back(std::string(kLevelListSource) + ": the level list cannot be read again");
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i)
        if (const rapidjson::Value& o = source[kLevelsKey][rapidjson::SizeType(i)]; o.HasMember(kFieldsKey))
            entries[i].fields = &o[kFieldsKey];
    // A level that cannot be read or fails its check does not end the loop, so the problems of all
    // levels are reported together. Script names are looked for only in a text that passed the
    // first check.
    for (LevelEntry& entry : entries)
    {
        const std::string file = entry.levelFile + kLevelExtension;
        if (!ReadFile(folder + "/" + file, entry.text))
        {
            errors.push_back(file + ": cannot be read");
            continue;
        }
        const std::vector<std::string> problems = CheckLevelText(file, entry.text);
        errors.insert(errors.end(), problems.begin(), problems.end());
        if (problems.empty())
        {
            const std::vector<std::string> missing = CheckLevelScriptNames(file, entry.script, entry.text);
            errors.insert(errors.end(), missing.begin(), missing.end());
        }
    }
    // The last exit before objects are made: a problem in any source file stops the pack here.
    if (!errors.empty())
        return false;

    ScriptObjectWriter texts(writer);
    GameObject* listObject =
        made.NewGameObject(GameLiterals::LevelListResource, "Transform", nullptr, Vector3f(0.0f, 0.0f, 0.0f));
    MonoBehaviour* listBehaviour = listObject != nullptr ? made.AddSceneScript(*listObject, "LevelList") : nullptr;
    if (listBehaviour == nullptr)
    {
        errors.push_back("the game has no LevelList script");
        return false;
    }
    auto* list = Nakri::Cast<Game::LevelList>(listBehaviour->GetInstance());
    // Creating the managed list can raise, so it is guarded. The failure leaves errors empty, and
    // PackLevelsInto adds the line.
    System::Exception* raised = Nakri::RunGuarded([&] { list->levels = Game::LevelList::Levels::New(); });
    if (raised != nullptr)
        return false;
    list->startLevel = startLevel;
    list->startMode = startMode;

    auto record = [&](GameObject& gameObject, const std::string& path)
    {
        // Taken before AddWithComponents is handed the counter, so the resource entry names the
        // identifier at which this game object starts.
        const int64_t first = next;
        if (!objects.AddWithComponents(gameObject, next))
            return false;
        if (!path.empty())
            out.resources.push_back({path, gameObject.GetInstanceID(), first});
        return true;
    };
    // Prefabs wait here until the list object is recorded, because out.resources must begin with
    // the list.
    std::vector<std::pair<GameObject*, std::string>> prefabs;
    for (const LevelEntry& entry : entries)
    {
        GameObject* prefab = nullptr;
        TextAsset* asset = nullptr;
        Game::Level* level = MakeLevel(entry, made, resolve, prefab, asset, errors);
        if (level == nullptr)
            return false;
        list->levels->Add(level);
        // Text assets are written through texts and not through objects, so they are noted here
        // with the identifier that the next line uses. Starting at 1 with two levels, the assets
        // take 1 and 2 and the list object starts at 3.
        out.objects.push_back({"", asset->GetInstanceID(), next});
        texts.AddTextAsset(*asset, next++);
        prefabs.push_back({prefab, entry.levelFile});
    }
    if (!record(*listObject, Lower(GameLiterals::LevelListResource)))
        return false;
    // A level file "Cave" is recorded under "levels/cave", while out.levels below keeps the
    // spelling of the list.
    for (const auto& [prefab, name] : prefabs)
        if (!record(*prefab, Lower(std::string(kLevelResourcePrefix) + name)))
            return false;
    for (const LevelEntry& entry : entries)
        out.levels.push_back(entry.levelFile);
    return true;
}
} // namespace

bool PackLevelsInto(const std::string& folder, BuildObjects& made, SerializedFileWriter& writer, FileObjects& objects,
                    int64_t& nextIdentifier, PackedLevels& out, std::vector<std::string>& errors,
                    const ObjectFieldSetter::Resolver& resolve)
{
    // A separate vector keeps lines already in the caller's errors from making Pack fail. The new
    // lines are appended whether or not it succeeds.
    std::vector<std::string> found;
    const bool packed = Pack(folder, made, writer, objects, nextIdentifier, out, found, resolve) && found.empty();
    if (!packed && found.empty())
        found.push_back(folder + ": the levels could not be written");
    errors.insert(errors.end(), found.begin(), found.end());
    return packed;
}

bool PackLevels(const std::string& folder, BuildObjects& made, PackedLevels& out, std::vector<std::string>& errors,
                const ObjectFieldSetter::Resolver& resolve)
{
    out = PackedLevels();
    std::vector<std::string> found;
    SerializedFileWriter writer;
    FileObjects objects(writer);
    int64_t next = 1;
    bool packed = PackLevelsInto(folder, made, writer, objects, next, out, found, resolve);
    if (packed)
    {
        // Adds the list, the prefabs and their components to the text assets that Pack has already
        // noted.
        for (const auto& [instanceID, localIdentifier] : objects.GetAdded())
            out.objects.push_back({"", instanceID, localIdentifier});
        packed = writer.WriteToMemory(out.file);
    }
    if (!packed)
    {
        // Drops entries appended before a late failure, so the caller sees either a full result or
        // an empty one.
        out = PackedLevels();
        // Reached when WriteToMemory fails; PackLevelsInto has already given a reason for any
        // failure of its own.
        if (found.empty())
            found.push_back(folder + ": the levels could not be written");
    }
    errors.insert(errors.end(), found.begin(), found.end());
    return packed;
}
