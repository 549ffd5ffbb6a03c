/*
 * Keeps the player's preferences in memory and saves them as one JSON object. The first access
 * loads the file into a single process-wide store, setters change the store and mark it, and Sync
 * writes the whole store back. ValueReader turns parser events into values that WriteValues can
 * write again, including kinds the getters do not offer. A file that does not parse is renamed
 * aside and the store starts empty. The string conversions at the end share the same UTF-8 check
 * but reject bad text instead of repairing it.
 */
#include "Platform/UIKit/PlayerPrefs.h"

#include "Platform/ManagedRuntime/UnicodeConversion.h"
#include "Platform/UIKit/AppFolders.h"
#include "Platform/UIKit/AtomicFile.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace PlayerPrefs
{
namespace
{
const char kFileName[] = "PlayerPrefs.json";
// Corrupt files are kept as PlayerPrefs.json.corrupt, .corrupt.1, ...
constexpr int kMaxCorruptCopies = 100;

struct Store
{
    bool loaded = false;
    // Set by every change, cleared by a write that succeeded.
    bool changed = false;
    std::string folder;
    Values values;
};

Store& GetStore()
{
    static Store store;
    return store;
}

std::string FolderPath()
{
    const Store& store = GetStore();
    return store.folder.empty() ? std::string(GetConfigFolder()) : store.folder;
}

// Moves a file that cannot be read aside, so that the next Sync does not
// overwrite the player's values; the name it got, or empty.
std::string KeepAside(const std::string& path)
{
    // Tries .corrupt, then .corrupt.1 up to .corrupt.99, and takes the first name not in use,
    // because rename would silently replace an existing file. A failed rename ends the search.
    for (int copy = 0; copy < kMaxCorruptCopies; ++copy)
    {
        std::string aside = path + ".corrupt";
        if (copy > 0)
            aside += "." + std::to_string(copy);
        struct stat info;
        if (stat(aside.c_str(), &info) == 0)
            continue;
        if (rename(path.c_str(), aside.c_str()) == 0)
            return aside;
        return std::string();
    }
    return std::string();
}

void Load(Store& store)
{
    // Set before reading, so a failed load is not repeated, with its log message, on every access.
    store.loaded = true;
    store.changed = false;
    store.values.clear();
    const std::string path = GetFilePath();
    std::string data;
    std::string error;
    const AtomicFile::ReadResult read = AtomicFile::ReadWhole(path, data, error);
    if (read != AtomicFile::ReadResult::kRead)
    {
        // Other results than a failure, such as there being no file, start empty without a
        // message.
        if (read == AtomicFile::ReadResult::kFailed)
            LogReportFormat(kLogModeError, 0, "Player preferences: cannot read '%s': %s", path.c_str(), error.c_str());
        return;
    }
    if (ReadValues(data.data(), data.size(), store.values, error))
        return;
    store.values.clear();
    const std::string aside = KeepAside(path);
    if (aside.empty())
        LogReportFormat(kLogModeError, 0,
                        "Player preferences: '%s' is corrupt (%s) and could not be moved aside; starting empty",
                        path.c_str(), error.c_str());
    else
        LogReportFormat(kLogModeError, 0, "Player preferences: '%s' is corrupt (%s); kept as '%s', starting empty",
                        path.c_str(), error.c_str(), aside.c_str());
}

Values& GetValues()
{
    Store& store = GetStore();
    if (!store.loaded)
        Load(store);
    return store.values;
}

Values& ValuesToChange()
{
    // Must come before the flag is set: a first access loads the file, and Load clears the flag.
    Values& values = GetValues();
    GetStore().changed = true;
    return values;
}

// The file holds well-formed UTF-8 only: invalid bytes become U+FFFD, so
// that what is saved always reads back.
std::string WellFormed(const std::string& text)
{
    return Nakri::WellFormedUtf8(text.data(), text.size());
}

// Takes the top-level members from the parser's events: a text, or an
// integer in the 64-bit range, as itself; any other value as its own bytes in
// the file, so that saving writes back exactly what was read (a number that
// went through a double, one beyond 64 bits say, may come back another).
class ValueReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueReader>
{
public:
    // The stream must be the one the parser really reads from, since its position is used as an
    // offset into data.
    ValueReader(const char* data, const rapidjson::MemoryStream& stream, Values& values)
        : m_Data(data), m_Stream(stream), m_Values(values)
    {
    }

    bool ReadAnObject() const { return m_TopIsObject; }
    bool GaveAKeyTwice() const { return m_KeyGivenTwice; }

    bool Null() { return Scalar(Other("null")); }
    bool Bool(bool value) { return Scalar(Other(value ? "true" : "false")); }
    // The parser's numbers-as-strings flag sends every number here as its text, before any
    // conversion could lose digits.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_Depth > 1)
            return true;
        Value value;
        // "12" is stored as an integer, while "1.5" and "1e3" keep their text. So does
        // 9223372036854775808, which is one too large for from_chars to fit in 64 bits.
        if (std::memchr(text, '.', length) == nullptr && std::memchr(text, 'e', length) == nullptr &&
            std::memchr(text, 'E', length) == nullptr)
        {
            const std::from_chars_result parsed = std::from_chars(text, text + length, value.integer);
            if (parsed.ec == std::errc() && parsed.ptr == text + length)
                return Scalar(std::move(value));
        }
        return Scalar(Other(std::string(text, length)));
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        Value value;
        value.kind = Value::kText;
        // An escaped lone low surrogate passes the parser's encoding check
        // but is no UTF-8: kept as it is, the next save would not read back.
        if (m_Depth == 1)
            value.text = WellFormed(std::string(text, length));
        return Scalar(std::move(value));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        // Only the member's own key is kept. In {"a":{"b":1}} the inner "b" must not replace "a",
        // under which the whole inner object is added when it closes.
        if (m_Depth == 1)
            m_Key = WellFormed(std::string(text, length));
        return true;
    }
    bool StartObject() { return Open(true); }
    bool StartArray() { return Open(false); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

private:
    static Value Other(std::string text)
    {
        Value value;
        value.kind = Value::kOther;
        value.text = std::move(text);
        return value;
    }
    // Inner values are part of the member's bytes; a top-level scalar is no
    // object. The parse goes on either way: a parse error later in the file
    // is the reason given.
    bool Scalar(Value value)
    {
        if (m_Depth == 0)
            m_TopIsObject = false;
        else if (m_Depth == 1)
            Add(std::move(value));
        return true;
    }
    bool Open(bool object)
    {
        if (m_Depth == 0)
            m_TopIsObject = object;
        else if (m_Depth == 1)
            m_MemberStart = m_Stream.Tell() - 1; // the bracket just read
        ++m_Depth;
        return true;
    }
    bool Close()
    {
        // Depth 1 again means a member's object or array has ended. In {"a":[1,2]} the start is 5
        // and the position after the bracket is 10, so the five bytes [1,2] are kept as they
        // stand.
        if (--m_Depth == 1)
            Add(Other(std::string(m_Data + m_MemberStart, m_Stream.Tell() - m_MemberStart)));
        return true;
    }
    void Add(Value value)
    {
        // A repeated key keeps its first value and sets the flag, on which ReadValues rejects the
        // file. Keys that become equal through WellFormed count as repeated too.
        if (!m_Values.emplace(std::move(m_Key), std::move(value)).second)
            m_KeyGivenTwice = true;
        m_Key.clear();
    }

    const char* m_Data;
    const rapidjson::MemoryStream& m_Stream;
    Values& m_Values;
    int m_Depth = 0;
    bool m_TopIsObject = false;
    bool m_KeyGivenTwice = false;
    std::string m_Key;
    size_t m_MemberStart = 0;
};
} // namespace

// Used by all the getters and setters, so lookups and stores agree. "a@b" and "a_b" therefore name
// the same entry.
std::string MakeKey(const std::string& key)
{
    std::string made = WellFormed(key);
    for (char& c : made)
        if (c == '@')
            c = '_';
    return made;
}

bool SetInt(const std::string& key, int32_t value)
{
    Value& stored = ValuesToChange()[MakeKey(key)];
    // Starts from a fresh value, so that no text from an earlier kind stays behind the integer.
    stored = Value{};
    stored.kind = Value::kInteger;
    stored.integer = value;
    return true;
}

bool SetString(const std::string& key, const std::string& value)
{
    Value& stored = ValuesToChange()[MakeKey(key)];
    stored = Value{};
    stored.kind = Value::kText;
    stored.text = WellFormed(value);
    return true;
}

int32_t GetInt(const std::string& key, int32_t defaultValue)
{
    const Values& values = GetValues();
    const auto found = values.find(MakeKey(key));
    // Kinds are not converted: a stored text "5" reads as the default here, just as an integer
    // does in GetString.
    if (found == values.end() || found->second.kind != Value::kInteger)
        return defaultValue;
    // A wider stored integer reads as its low 32 bits, as the platform's
    // integer value of a number does.
    return int32_t(uint32_t(uint64_t(found->second.integer)));
}

std::string GetString(const std::string& key, const std::string& defaultValue)
{
    const Values& values = GetValues();
    const auto found = values.find(MakeKey(key));
    if (found == values.end() || found->second.kind != Value::kText)
        return defaultValue;
    return found->second.text;
}

bool HasKey(const std::string& key)
{
    // True for any kind, even one for which both getters return their default.
    return GetValues().count(MakeKey(key)) != 0;
}

void DeleteKey(const std::string& key)
{
    // Marks the store as changed even when the key was not there.
    ValuesToChange().erase(MakeKey(key));
}

bool Sync()
{
    // Loads the file if nothing has yet, so a Sync before any other access writes back the saved
    // values, not an empty object.
    const Values& values = GetValues();
    const std::string folder = FolderPath();
    const std::string path = GetFilePath();
    if (folder.empty())
    {
        LogReport(kLogModeError, "Player preferences: there is no config folder to save them in");
        return false;
    }
    const std::string data = WriteValues(values);
    std::string error;
    if (!AtomicFile::Write(path, data.data(), data.size(), error))
    {
        LogReportFormat(kLogModeError, 0, "Player preferences: cannot write '%s': %s", path.c_str(), error.c_str());
        return false;
    }
    // Cleared only after a successful write, so SyncIfChanged tries again after a failure.
    GetStore().changed = false;
    return true;
}

bool SyncIfChanged()
{
    const Store& store = GetStore();
    // A store that was never loaded has nothing to save, and this does not load it. True means
    // nothing is left unsaved.
    return !(store.loaded && store.changed) || Sync();
}

void SetFolderForTesting(const std::string& folder)
{
    // Drops unsaved changes; the next access loads from the new folder. An empty folder goes back
    // to the config folder.
    Store& store = GetStore();
    store.folder = folder;
    store.loaded = false;
    store.changed = false;
    store.values.clear();
}

std::string GetFilePath()
{
    const std::string folder = FolderPath();
    return folder.empty() ? std::string() : folder + "/" + kFileName;
}

bool ReadValues(const char* data, size_t size, Values& values, std::string& error)
{
    values.clear();
    // As a document parse reads a text of known length.
    rapidjson::MemoryStream bytes(data, size);
    // Skips a leading UTF-8 byte order mark. It reads through bytes without a buffer of its own,
    // so the position that ValueReader asks bytes for is exact.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    ValueReader handler(data, bytes, values);
    rapidjson::Reader reader;
    // Encoding is validated while parsing, so a string with invalid UTF-8 makes the file
    // unreadable instead of being repaired.
    reader.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag>(stream, handler);
    // The order of the checks decides the message. The elements of [1,2] both arrive with an empty
    // key and also count as repeated, but "not a JSON object" is the useful reason.
    if (reader.HasParseError())
        error = std::string(rapidjson::GetParseError_En(reader.GetParseErrorCode())) + " at byte " +
                std::to_string(reader.GetErrorOffset());
    else if (!handler.ReadAnObject())
        error = "not a JSON object";
    else if (handler.GaveAKeyTwice())
        error = "a key is given twice";
    else
        return true;
    // Members read before the error are dropped, so a failure never leaves a partial set.
    values.clear();
    return false;
}

std::string WriteValues(const Values& values)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [key, value] : values)
    {
        writer.Key(key.data(), rapidjson::SizeType(key.size()));
        switch (value.kind)
        {
        case Value::kInteger:
            writer.Int64(value.integer);
            break;
        case Value::kText:
            writer.String(value.text.data(), rapidjson::SizeType(value.text.size()));
            break;
        case Value::kOther:
            // The bytes go out untouched, so 1.50 stays 1.50. The type passed serves only the
            // writer's own checks.
            writer.RawValue(value.text.data(), value.text.size(), rapidjson::kObjectType);
            break;
        }
    }
    writer.EndObject();
    std::string data(buffer.GetString(), buffer.GetSize());
    data += '\n';
    return data;
}
} // namespace PlayerPrefs

namespace
{
// Text is well-formed when repairing it changes nothing. The length is kept, so a NUL inside the
// text does not end the check.
bool IsWellFormed(std::string_view text)
{
    const std::string copy(text);
    return PlayerPrefs::WellFormed(copy) == copy;
}
} // namespace

core::string ToCoreString(const std::string* text)
{
    // Null and malformed text both give an empty string, so callers cannot tell them from text
    // that was empty.
    if (text == nullptr || !IsWellFormed(*text))
        return core::string();
    // Built from pointer and length, so a NUL inside the text is kept.
    return core::string(text->data(), text->size(), kMemString);
}

std::string ToNSString(const core::string& text)
{
    const std::string_view view(text.data(), text.size());
    return IsWellFormed(view) ? std::string(view) : std::string();
}

std::string CStringToNSString(const char* text)
{
    // The null test must come first, since building a string_view from null is undefined. The text
    // ends at its first NUL.
    return text != nullptr && IsWellFormed(text) ? std::string(text) : std::string();
}
