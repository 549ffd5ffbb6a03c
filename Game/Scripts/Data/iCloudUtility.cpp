/*
 * Brings the cloud copy of the save into the local one. A cloud update message and the recovery of
 * a damaged save both end in Sync, which fetches the text, parses it, checks its format, merges it
 * key by key into the live save data and writes only if the merge reports a change. Reading and
 * writing cloud strings is gated by one static flag that the first Init sets, whether or not the
 * bridge started.
 */
#include "Game/Scripts/Data/iCloudUtility.h"

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Data/JsonObject.h"
#include "Game/Scripts/Data/SaveData.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Platform/CloudKV/CloudKVStore.h"
#include "Platform/CloudKV/KVSBridge.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstdlib>
#include <string>

namespace Game
{
constinit Nakri::ClassInfo iCloudUtility::s_Class{Nakri::DescribeClass<iCloudUtility>("", "iCloudUtility")};
bool iCloudUtility::s_Initialized = false;

namespace
{
void Notice(const char* text)
{
    CorvaEngine::Debug::Log(System::String::New(text));
}

std::string Utf8(const System::String* s)
{
    return System::String::ToUtf8(s);
}

System::String* Key(const char16_t* text)
{
    return System::String::NewUtf16(text, int32_t(std::char_traits<char16_t>::length(text)));
}

// Compares the exact class, so a boxed int32 and a boxed int64 are different answers; callers that
// accept both must ask twice.
template <class T> bool Is(const System::Object* value)
{
    return value != nullptr && value->GetClass() == &Nakri::ValueTypeClass<T>::s_Class;
}

bool IsDictionary(const System::Object* value)
{
    return value != nullptr && value->GetClass() == JsonDictionary::StaticClass();
}

void SkipNotice(const System::String* key, const std::string& reason)
{
    Notice(("iCloud merge skipped the key \"" + Utf8(key) + "\": " + reason).c_str());
}
} // namespace

void iCloudUtility::Init()
{
    // Later calls return here, so the damaged-save recovery below also runs at most once per
    // start.
    if (s_Initialized)
        return;
    if (KVSBridgeInit())
    {
        auto* gameObject = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
        gameObject->Construct(System::String::New(kObjectName));
        // The object must outlive scene changes, or update messages would have no receiver after
        // the next load.
        CorvaEngine::Object::DontDestroyOnLoad(gameObject);
        gameObject->AddComponent<iCloudUtility>();
    }
    else
        Notice("iCloud is not available");
    // Has to be set before the recovery below: GetString returns null while the flag is false, and
    // HasGoodCopy would then find no copy.
    s_Initialized = true;
    // The cloud copy is the last save written: a progress save found damaged
    // takes back what the copy holds before the next save replaces both.
    SaveData* save = GameData::get_Instance()->get_Save();
    if (!save->FoundDamaged())
        return;
    if (HasGoodCopy())
    {
        Notice("The local save is damaged; restoring it from the iCloud copy");
        // A damaged file was loaded as an empty save, so the merge adds the cloud's keys rather
        // than weighing them against old values.
        Sync();
        return;
    }
    // Nothing to recover from: both damaged files are kept for a look, the
    // save's now and the cloud store's unreadable file by a write of the
    // store (which moves it aside first).
    CorvaEngine::Debug::LogWarning(System::String::New(
        "The local save is damaged and the iCloud copy holds no save: the progress could not be recovered"));
    save->KeepDamagedAside();
    if (s_Initialized && KVSBridgeInit())
        CloudKV::Synchronize();
}

bool iCloudUtility::IsAvailable()
{
    return KVSBridgeInit();
}

void iCloudUtility::OnCloudUpdate(System::String*)
{
    Sync();
}

// Applies the same tests as Sync, but guards the parse, so malformed text gives false here instead
// of an exception. A copy without a format key passes; one with a format that is a string or
// another number does not.
bool iCloudUtility::HasGoodCopy()
{
    System::String* text = GetString(Key(SaveData::kCloudKey));
    if (System::String::LengthOf(text) == 0)
        return false;
    System::Object* parsed = nullptr;
    if (Nakri::RunGuarded([&] { parsed = JsonReader::Parse(text); }) != nullptr || !IsDictionary(parsed))
        return false;
    System::Object* format = nullptr;
    return !static_cast<JsonDictionary*>(parsed)->TryGetValue(Key(SaveData::kFormatKey), &format) ||
           (Is<int64_t>(format) && Nakri::Unbox<int64_t>(format) == SaveData::kFormat);
}

void iCloudUtility::Sync()
{
    System::String* text = GetString(Key(SaveData::kCloudKey));
    if (System::String::LengthOf(text) == 0)
        return;
    System::Object* parsed = JsonReader::Parse(text);
    if (!IsDictionary(parsed))
        return;
    auto* cloud = static_cast<JsonDictionary*>(parsed);
    GameData* game = GameData::get_Instance();
    System::Object* format = nullptr;
    // Another format, or a format value that is no integer, is not ours to merge.
    if (cloud->TryGetValue(Key(SaveData::kFormatKey), &format) &&
        !(Is<int64_t>(format) && Nakri::Unbox<int64_t>(format) == SaveData::kFormat))
    {
        Notice("iCloud save has another format; ignored");
        return;
    }
    // Merge changes the save's own dictionary in place, so the write that follows already sees the
    // result.
    if (Merge(game->get_Save()->data.dictionary, cloud))
    {
        Notice("iCloud save merged into the local save");
        game->Write();
    }
    Notice("iCloud sync done");
}

// Walks the cloud object and changes only the local one. With local {a: 5, b: {x: 1}} and cloud
// {a: 3, b: {x: 4}, c: "t"}, a stays 5, x becomes 4, c is added and the result is true. The format
// key is merged like any other integer.
bool iCloudUtility::Merge(JsonDictionary* local, JsonDictionary* cloud)
{
    bool changed = false;
    System::Collections::Generic::KeyValuePair<System::String*, System::Object*> entry{};
    // A snapshot of the walk's bounds: nothing here adds to the cloud object.
    for (int32_t i = 0; i < cloud->EntryCount(); ++i)
    {
        if (!cloud->GetEntry(i, &entry))
            continue;
        System::String* key = entry.key;
        System::Object* value = entry.value;
        System::Object* localValue = nullptr;
        if (!local->TryGetValue(key, &localValue))
        {
            local->Set(key, value);
            changed = true;
            continue;
        }
        if (IsDictionary(value))
        {
            if (!IsDictionary(localValue))
            {
                SkipNotice(key, "an object over a value that is no object");
                continue;
            }
            // One object on both sides has nothing to gain from itself, and walking it would
            // report its integers as changes.
            if (localValue == value)
                continue;
            // The call stands left of the || on purpose: the other way round, an earlier change
            // would short-circuit it and nested objects would stay unmerged.
            changed = Merge(static_cast<JsonDictionary*>(localValue), static_cast<JsonDictionary*>(value)) || changed;
            continue;
        }
        // For strings, booleans, fractions and nulls present on both sides there is no larger
        // value to choose, so the local one stays.
        if (!Is<int32_t>(value) && !Is<int64_t>(value))
            continue;
        int32_t cloudNumber = 0;
        int32_t localNumber = 0;
        // Conversion can raise; guarding each number by itself costs only this key, not the rest
        // of the merge.
        if (Nakri::RunGuarded([&] { cloudNumber = JsonObject::ToInt32(value); }) != nullptr)
        {
            SkipNotice(key, "the iCloud integer does not fit 32 bits");
            continue;
        }
        if (Nakri::RunGuarded([&] { localNumber = JsonObject::ToInt32(localValue); }) != nullptr)
        {
            SkipNotice(key, "the local value is no 32-bit integer");
            continue;
        }
        // The larger number wins and is stored as a boxed int32, even if the local value was an
        // int64: cloud 3 against local 8 leaves 8.
        local->Set(key, Nakri::Box<int32_t>::New(cloudNumber > localNumber ? cloudNumber : localNumber));
        changed = true;
    }
    return changed;
}

System::String* iCloudUtility::GetString(System::String* key)
{
    if (!s_Initialized)
        return nullptr;
    char* value = KVSBridgeGetString(Utf8(key).c_str());
    if (value == nullptr)
        return nullptr;
    System::String* text = System::String::New(value);
    // The bridge hands its buffer over to the caller, so it is freed here, once the managed string
    // has been built from it.
    std::free(value);
    return text;
}

// The text comes first and the key second, the reverse of the bridge call below; both are strings,
// so swapped arguments would still compile.
void iCloudUtility::SetString(System::String* text, System::String* key)
{
    if (!s_Initialized)
        return;
    KVSBridgeSetString(Utf8(key).c_str(), Utf8(text).c_str());
}

// Clears the flag alone; a game object made by Init stays.
void iCloudUtility::ResetForTesting()
{
    s_Initialized = false;
}

void iCloudUtility::Register(Nakri::ImageBuilder& image)
{
    image.Class<iCloudUtility>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&iCloudUtility::OnCloudUpdate>("OnCloudUpdate");
}
} // namespace Game
