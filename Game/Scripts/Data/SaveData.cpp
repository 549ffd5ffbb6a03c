/*
 * Keeps one save as a JSON dictionary in memory and moves it between that form and a file. Load
 * reads the bytes, decodes them to text and parses the text; Save goes the opposite way and, once
 * the file is written, passes the text on to iCloud. A file that can't be read as a save doesn't
 * stop the game: the data starts empty and a mark is set, and the next write first moves that file
 * aside. A new object knows only its path, so Load has to come before the data is used.
 */
#include "Game/Scripts/Data/SaveData.h"

#include "Game/Scripts/Data/JsonReader.h"
#include "Game/Scripts/Data/JsonWriter.h"
#include "Game/Scripts/Data/SaveFileCodec.h"
#include "Game/Scripts/Data/iCloudUtility.h"

#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/UIKit/AtomicFile.h"

#include <string>

namespace Game
{
constinit Nakri::ClassInfo SaveData::s_Class{Nakri::DescribeClass<SaveData>("", "SaveData")};
SaveData* SaveData::s_Instance = nullptr;

namespace
{
constexpr std::u16string_view kLegacyNotice = u"Loading the save from the legacy file ";
constexpr std::u16string_view kReadError = u"Could not read the save file ";
constexpr std::u16string_view kWriteError = u"Could not write the save file ";
constexpr std::u16string_view kSeparator = u": ";
constexpr std::u16string_view kParseError = u"The save file ";
constexpr std::u16string_view kParseErrorReason = u" is damaged; it could not be read: ";
// What the reader raises at the end of the text, told as what it means.
constexpr std::u16string_view kCutShort = u"the text ends before the save does";
constexpr std::u16string_view kParseErrorText = u"\nSave text: ";
constexpr std::u16string_view kFormatError = u"The save file's format number is unreadable in ";
constexpr std::u16string_view kKeptAside = u"The save file held no save; kept it as ";
constexpr std::u16string_view kEmptyError = u"The save file is empty: ";
constexpr char16_t kDirectorySeparator = u'/';

System::String* Key(const char16_t* text)
{
    // The length is found by the closing zero, so the text must have one.
    return System::String::NewUtf16(text, int32_t(std::char_traits<char16_t>::length(text)));
}

std::u16string Units(const System::String* s)
{
    // Null becomes the empty text, so messages and paths can be put together without null checks.
    return s != nullptr ? std::u16string(s->GetChars(), size_t(s->GetLength())) : std::u16string();
}

std::u16string Units(const std::string& utf8)
{
    return Units(System::String::New(utf8.c_str(), utf8.size()));
}

// An exception's text: its type and message.
std::u16string Describe(System::Exception* exception)
{
    std::u16string text = Units(exception->GetClass()->GetTypeName());
    if (exception->GetMessage() != nullptr)
        text += u": " + Units(exception->GetMessage());
    return text;
}

System::String* Message(const std::u16string& text)
{
    return System::String::NewUtf16(text.data(), int32_t(text.size()));
}

JsonObject NewEmptyData()
{
    return JsonObject(JsonDictionary::New());
}
} // namespace

SaveData* SaveData::New(System::String* fileName)
{
    auto* save = static_cast<SaveData*>(s_Class.New());
    if (save == nullptr)
        Nakri::Raise(nullptr);
    // Only the path is set; nothing is read until Load.
    save->path = GetPath(fileName);
    return save;
}

System::String* SaveData::GetPath(System::String* fileName)
{
    // With the folder /data and the file name a.sav the result is /data/a.sav.
    return Message(Units(CorvaEngine::Application::get_persistentDataPath()) + kDirectorySeparator + Units(fileName));
}

void SaveData::InitInstance()
{
    // Later calls keep the loaded instance and its unsaved changes; loading again would drop them.
    if (s_Instance != nullptr)
        return;
    s_Instance = New(Key(kDefaultSaveFileName));
    s_Instance->Load(nullptr);
}

System::String* SaveData::ReadText(System::String* legacyFileName)
{
    // Each read judges the file anew, so a mark left by an earlier load can't move a good file
    // aside.
    m_KeepAsideBeforeWrite = false;
    std::string bytes;
    std::string error;
    AtomicFile::ReadResult read = AtomicFile::ReadWhole(System::String::ToUtf8(path), bytes, error);
    bool fromMain = true;
    // Only a missing file leads to the legacy one. A file that exists but fails to read doesn't,
    // or an old save would quietly take the place of the newer one.
    if (read == AtomicFile::ReadResult::kMissing)
    {
        if (System::String::LengthOf(legacyFileName) == 0)
            return System::String::New("");
        System::String* legacyPath = GetPath(legacyFileName);
        read = AtomicFile::ReadWhole(System::String::ToUtf8(legacyPath), bytes, error);
        if (read == AtomicFile::ReadResult::kMissing)
            return System::String::New("");
        fromMain = false;
        CorvaEngine::Debug::LogWarning(Message(std::u16string(kLegacyNotice) + Units(legacyPath)));
    }
    if (read == AtomicFile::ReadResult::kFailed)
    {
        // The store's own path, as for every read error; the warning above
        // already named the legacy file.
        CorvaEngine::Debug::LogError(
            Message(std::u16string(kReadError) + Units(path) + std::u16string(kSeparator) + Units(error)));
        // Only the main file is marked: writes go to its path, so a legacy file that failed to
        // read isn't in danger of being replaced.
        m_KeepAsideBeforeWrite = fromMain;
        return System::String::New("");
    }
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    // An empty file holds no save either (a write cut off before its text).
    if (fromMain && (bytes.empty() || SaveFileCodec::IsSignedWithoutText(raw, bytes.size())))
    {
        if (bytes.empty())
            CorvaEngine::Debug::LogError(Message(std::u16string(kEmptyError) + Units(path)));
        // Reading goes on to the decoder all the same; the mark only takes effect at the next
        // write.
        m_KeepAsideBeforeWrite = true;
    }
    return SaveFileCodec::Decode(raw, bytes.size());
}

int32_t SaveData::Load(System::String* legacyFileName)
{
    System::String* text = ReadText(legacyFileName);
    // Replaced before parsing, so after any failure the store holds an empty save and not the data
    // of an earlier load.
    data = NewEmptyData();
    if (System::String::LengthOf(text) > 0)
    {
        System::Object* parsed = nullptr;
        // The reader reports bad text by raising; the guard turns that into a value, so damaged
        // text ends in a log entry and not in an exception for the caller.
        System::Exception* raised = Nakri::RunGuarded([&] { parsed = JsonReader::Parse(text); });
        // The data is taken only if the parsed value is exactly a dictionary. Valid JSON of
        // another kind, such as a list at the top, leaves the save empty and marks the file, but
        // without an error in the log.
        if (raised != nullptr)
        {
            // The reader raises this type when it runs past the end, so the log says that the text
            // was cut short instead of naming an overflow.
            const bool cut = Units(raised->GetClass()->GetTypeName()) == u"System.OverflowException";
            CorvaEngine::Debug::LogError(Message(std::u16string(kParseError) + Units(path) +
                                                 std::u16string(kParseErrorReason) +
                                                 (cut ? std::u16string(kCutShort) : Describe(raised)) +
                                                 std::u16string(kParseErrorText) + Units(text)));
            m_KeepAsideBeforeWrite = true;
        }
        else if (parsed != nullptr && parsed->GetClass() == JsonDictionary::StaticClass())
            data = JsonObject(static_cast<JsonDictionary*>(parsed));
        else
            m_KeepAsideBeforeWrite = true;
    }
    System::String* formatKey = Key(kFormatKey);
    // 0 stands for a save without a format number, which includes the empty save of a first start.
    if (!data.Contains(formatKey))
        return 0;
    // A damaged format value must not keep the save from its owner: the data
    // stays, the next save writes the format again.
    int32_t format = 0;
    // Guarded on its own, apart from the parsing: a value that isn't a number costs only the
    // format, and the rest of the data stays loaded.
    if (System::Exception* raised = Nakri::RunGuarded([&] { format = data.GetInt(formatKey); }))
    {
        CorvaEngine::Debug::LogError(
            Message(std::u16string(kFormatError) + Units(path) + std::u16string(kSeparator) + Describe(raised)));
        return 0;
    }
    return format;
}

void SaveData::Save()
{
    // Set on the data itself before it is serialized, so even an empty save is written with its
    // format number.
    data.SetInt(Key(kFormatKey), kFormat);
    Write(JsonWriter::Serialize(data.dictionary));
}

void SaveData::KeepDamagedAside()
{
    if (!m_KeepAsideBeforeWrite)
        return;
    const std::string aside = AtomicFile::MoveAside(System::String::ToUtf8(path));
    // An empty answer names no new file, so there is nothing to report.
    if (!aside.empty())
        CorvaEngine::Debug::LogWarning(Message(std::u16string(kKeptAside) + Units(aside)));
    // Cleared after the move: the next file at this path is the one written here, and later saves
    // should replace it and not move it aside too.
    m_KeepAsideBeforeWrite = false;
}

bool SaveData::Write(System::String* text)
{
    const std::string filePath = System::String::ToUtf8(path);
    // Has to come before the write, which would otherwise replace the damaged file and with it the
    // last chance to recover something from it.
    KeepDamagedAside();
    Nakri::Array<uint8_t>* bytes = SaveFileCodec::Encode(text);
    std::string error;
    if (!AtomicFile::Write(filePath, bytes->GetData(), size_t(bytes->GetLength()), error))
    {
        CorvaEngine::Debug::LogError(
            Message(std::u16string(kWriteError) + Units(path) + std::u16string(kSeparator) + Units(error)));
        return false;
    }
    // Reached only after the local write succeeded, so the cloud never gets a state that the file
    // doesn't have. It gets the plain JSON text, not the encoded bytes.
    iCloudUtility::SetString(text, Key(kCloudKey));
    return true;
}
} // namespace Game
