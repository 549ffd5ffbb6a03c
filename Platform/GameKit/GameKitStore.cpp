/*
 * Keeps achievement progress and leaderboard scores as two JSON files in one folder, and reads the
 * descriptions that say which identifiers exist. The free Read and Write functions turn bytes into
 * data and back. Store loads each file at first use, changes its copy in memory, writes the whole
 * file again and returns to the old copy when that write fails. Store takes no lock, so calls into
 * it must not overlap: StoreWorker owns a Store and runs queued jobs on it one at a time, in
 * order, on a single thread.
 */
#include "Platform/GameKit/GameKitStore.h"

#include "Platform/UIKit/AtomicFile.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>
#include <sys/stat.h>

namespace gamekit
{
namespace
{
typedef rapidjson::Writer<rapidjson::StringBuffer> JsonWriter;

// Whether the text holds a zero written with an exponent ("0e60"), outside
// strings. The parser's exact number path misreads those (an undefined
// count of leading zeros of a zero significand); our writer never writes
// them, so such a file is refused.
bool HasZeroWithExponent(const char* data, size_t size)
{
    // Works on raw bytes before the parser sees them, so the text need not be valid JSON here. In
    // "0e5" the digits before the 'e' are all zero and the text is refused; "10e5" passes because
    // of its 1.
    bool inString = false;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = data[i];
        if (inString)
        {
            // Steps over the escaped character, so that \" inside a string does not end it and
            // leave the scan reading text as numbers.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
        {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9'))
            continue;
        bool nonZero = false;
        size_t end = i;
        // Takes the significand as one run, with its sign and point, so "0.00e3" counts as zero
        // while "0.50e3" does not.
        while (end < size && ((data[end] >= '0' && data[end] <= '9') || data[end] == '.' || data[end] == '-'))
            nonZero = nonZero || (data[end] >= '1' && data[end] <= '9'), ++end;
        if (end < size && (data[end] == 'e' || data[end] == 'E') && !nonZero)
            return true;
        // Takes the rest of the number, exponent included, so that the digits of an exponent are
        // not looked at as a number of their own.
        while (end < size && ((data[end] >= '0' && data[end] <= '9') || data[end] == '.' || data[end] == '-' ||
                              data[end] == '+' || data[end] == 'e' || data[end] == 'E'))
            ++end;
        // The loop's own ++i then lands on the first byte after the number. The run holds at least
        // the byte at i, so the scan moves forward even for a lone '-'.
        i = end - 1;
    }
    return false;
}

// Parses a format-1 object; false with the reason otherwise.
bool ParseFormatObject(const char* data, size_t size, rapidjson::Document& document, std::string& error)
{
    if (HasZeroWithExponent(data, size))
    {
        error = "a zero written with an exponent";
        return false;
    }
    // Full precision makes the parser round decimals exactly, so a percent written by
    // WriteAchievements reads back as the same double. The size is passed, so the data needs no
    // terminating zero.
    document.Parse<rapidjson::kParseFullPrecisionFlag>(data, size);
    if (document.HasParseError())
    {
        error = std::string("not JSON: ") + rapidjson::GetParseError_En(document.GetParseError()) + " at byte " +
                std::to_string(document.GetErrorOffset());
        return false;
    }
    if (!document.IsObject())
    {
        error = "not a JSON object";
        return false;
    }
    const auto format = document.FindMember("format");
    // IsInt comes before GetInt, which asserts on a value of another type; a format of "1" or 1.0
    // is refused here.
    if (format == document.MemberEnd() || !format->value.IsInt() || format->value.GetInt() != kFormat)
    {
        error = "not of format 1";
        return false;
    }
    return true;
}

// The member of an object, of the kind asked; null (and the reason) when it
// is there but of another kind, or missing and required.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* name, rapidjson::Type kind, bool required,
                               std::string& error)
{
    // The value must already be known to be an object, since FindMember asserts otherwise. A
    // missing optional member gives null and leaves the error as it was, so callers tell it from a
    // wrong kind by looking at the error.
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd())
    {
        if (required)
            error = std::string("no \"") + name + "\"";
        return nullptr;
    }
    const rapidjson::Type type = found->value.GetType();
    // RapidJSON has separate types for true and false. Asking for kTrueType therefore means "a
    // bool", and a false matches it too.
    const bool matches = type == kind || (kind == rapidjson::kTrueType && type == rapidjson::kFalseType);
    if (!matches)
    {
        error = std::string("\"") + name + "\" is of the wrong kind";
        return nullptr;
    }
    return &found->value;
}

// Refuses fractions, numbers written as 5.0 and values beyond 64 bits, none of which IsInt64
// accepts; the value is left untouched then.
bool ReadInt64(const rapidjson::Value& object, const char* name, int64_t& value, std::string& error)
{
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsInt64())
    {
        error = std::string("\"") + name + "\" is not a whole number";
        return false;
    }
    value = found->value.GetInt64();
    return true;
}

bool ReadString(const rapidjson::Value& object, const char* name, std::string& value, std::string& error)
{
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsString())
    {
        error = std::string("\"") + name + "\" is not a string";
        return false;
    }
    // Copies by length, so a zero character inside the JSON string does not cut it short.
    value.assign(found->value.GetString(), found->value.GetStringLength());
    return true;
}

// Passes the length for the same reason ReadString uses it: an identifier with a zero character
// inside survives the trip to the file and back.
void WriteKey(JsonWriter& writer, const std::string& key)
{
    writer.Key(key.data(), rapidjson::SizeType(key.size()));
}

void WriteString(JsonWriter& writer, const std::string& text)
{
    writer.String(text.data(), rapidjson::SizeType(text.size()));
}

// Stops at the first bad field with that field's reason. The entry may be half filled by then, so
// callers drop it on false.
bool ReadScoreEntry(const rapidjson::Value& value, ScoreEntry& entry, std::string& error)
{
    if (!value.IsObject())
    {
        error = "a score is not an object";
        return false;
    }
    return ReadInt64(value, "value", entry.value, error) && ReadInt64(value, "date", entry.date, error) &&
           ReadString(value, "player", entry.playerID, error);
}

void WriteScoreEntry(JsonWriter& writer, const ScoreEntry& entry)
{
    writer.StartObject();
    writer.Key("value");
    writer.Int64(entry.value);
    writer.Key("date");
    writer.Int64(entry.date);
    writer.Key("player");
    WriteString(writer, entry.playerID);
    writer.EndObject();
}

// Reads a map of language to words. English is required and must not be empty, because Localize
// falls back to it; other languages may be missing or empty. A language given twice keeps its last
// text.
bool ReadLocalizedText(const rapidjson::Value& object, const char* name, LocalizedText& text, std::string& error)
{
    const rapidjson::Value* value = Member(object, name, rapidjson::kObjectType, true, error);
    if (value == nullptr)
        return false;
    for (auto it = value->MemberBegin(); it != value->MemberEnd(); ++it)
    {
        if (!it->value.IsString())
        {
            error = std::string("a text of \"") + name + "\" is not a string";
            return false;
        }
        text[std::string(it->name.GetString(), it->name.GetStringLength())] =
            std::string(it->value.GetString(), it->value.GetStringLength());
    }
    const auto english = text.find("en");
    if (english == text.end() || english->second.empty())
    {
        error = std::string("\"") + name + "\" has no English text";
        return false;
    }
    return true;
}

void WriteLocalizedText(JsonWriter& writer, const char* name, const LocalizedText& text)
{
    writer.Key(name);
    writer.StartObject();
    for (const auto& [language, words] : text)
    {
        WriteKey(writer, language);
        WriteString(writer, words);
    }
    writer.EndObject();
}

// The identifier of a description; empty and repeated ones are refused.
bool ReadIdentifier(const rapidjson::Value& object, std::set<std::string>& seen, std::string& identifier,
                    std::string& error)
{
    if (!ReadString(object, "identifier", identifier, error))
        return false;
    if (identifier.empty())
    {
        error = "an empty identifier";
        return false;
    }
    // The insert both tests and records: its second is false when the set already held the
    // identifier. The caller chooses how far uniqueness reaches by when it clears the set.
    if (!seen.insert(identifier).second)
    {
        error = "the identifier \"" + identifier + "\" is repeated";
        return false;
    }
    return true;
}

// Accepts a relative path with no ".." component, so that joining it to a folder cannot climb out
// by name. "icons/a..b.png" passes, as its dots are only part of a name; "icons/../x" and "/x" do
// not. An empty path is refused as well.
bool IsContainedPath(const std::string& path)
{
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= path.size())
    {
        // Cuts out one component per turn. For "a/.." the first is "a" from 0 to 1, then start is
        // 2 and the end falls back to the size, 4, giving "..", which is refused. Without the min,
        // a path with no further slash would give npos as the end.
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

// The list member of a format-1 file; null with the reason otherwise.
const rapidjson::Value* ParseFormatList(const char* data, size_t size, rapidjson::Document& document, const char* name,
                                        rapidjson::Type kind, std::string& error)
{
    // The pointer returned reaches into the document, so the caller keeps the document alive while
    // it uses the list.
    if (!ParseFormatObject(data, size, document, error))
        return nullptr;
    return Member(document, name, kind, true, error);
}

// Opens a file's object with its format and the list member's key.
void StartFormatFile(JsonWriter& writer, const char* name)
{
    // Leaves the object open after the key. The caller writes the list itself and then closes this
    // object, which is why each writer ends with one EndObject more than its own list needs.
    writer.StartObject();
    writer.Key("format");
    writer.Int(kFormat);
    writer.Key(name);
}

int64_t SystemSeconds()
{
    return int64_t(std::time(nullptr));
}

} // namespace

// Fills the map from {"format", "achievements": {identifier: {"percent", "date"}}}. One bad record
// refuses the whole file and leaves the map empty, so a caller does not go on with half the
// progress. An identifier given twice keeps its last record.
bool ReadAchievements(const char* data, size_t size, Achievements& achievements, std::string& error)
{
    achievements.clear();
    rapidjson::Document document;
    const rapidjson::Value* list = ParseFormatList(data, size, document, "achievements", rapidjson::kObjectType, error);
    if (list == nullptr)
        return false;
    for (auto it = list->MemberBegin(); it != list->MemberEnd(); ++it)
    {
        AchievementRecord record;
        // The object test must come first, as Member looks up by name and that is valid on objects
        // alone.
        const rapidjson::Value* percent =
            it->value.IsObject() ? Member(it->value, "percent", rapidjson::kNumberType, true, error) : nullptr;
        if (percent == nullptr || !ReadInt64(it->value, "date", record.lastReported, error))
        {
            error = "an achievement is not a percent and a date";
            achievements.clear();
            return false;
        }
        record.percent = percent->GetDouble();
        // Written as a negated "inside" test so that a NaN, which fails every comparison, would be
        // refused too.
        if (!(record.percent >= 0.0 && record.percent <= 100.0))
        {
            error = "an achievement's percent is outside 0-100";
            achievements.clear();
            return false;
        }
        achievements[std::string(it->name.GetString(), it->name.GetStringLength())] = record;
    }
    return true;
}

std::string WriteAchievements(const Achievements& achievements)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    StartFormatFile(writer, "achievements");
    writer.StartObject();
    for (const auto& [identifier, record] : achievements)
    {
        WriteKey(writer, identifier);
        writer.StartObject();
        writer.Key("percent");
        writer.Double(record.percent);
        writer.Key("date");
        writer.Int64(record.lastReported);
        writer.EndObject();
    }
    writer.EndObject();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Each board has an optional "best" and a required "recent" list, which may be empty. The error
// must be empty on entry, since the text below is filled in only when no helper gave a reason. A
// failure empties the map.
bool ReadScores(const char* data, size_t size, Scores& scores, std::string& error)
{
    scores.clear();
    rapidjson::Document document;
    const rapidjson::Value* boards = ParseFormatList(data, size, document, "boards", rapidjson::kObjectType, error);
    if (boards == nullptr)
        return false;
    for (auto it = boards->MemberBegin(); it != boards->MemberEnd(); ++it)
    {
        BoardScores board;
        bool good = it->value.IsObject();
        if (good)
        {
            const auto best = it->value.FindMember("best");
            if (best != it->value.MemberEnd())
            {
                board.hasBest = true;
                good = ReadScoreEntry(best->value, board.best, error);
            }
        }
        const rapidjson::Value* recent =
            good ? Member(it->value, "recent", rapidjson::kArrayType, true, error) : nullptr;
        // The same limit that ReportScore keeps when it adds a score, so a file written from its
        // data stays readable. Too long a list sets no reason of its own and gets the general one
        // below.
        good = good && recent != nullptr && recent->Size() <= kMaxRecentScores;
        for (rapidjson::SizeType i = 0; good && i < recent->Size(); ++i)
        {
            ScoreEntry entry;
            good = ReadScoreEntry((*recent)[i], entry, error);
            board.recent.push_back(std::move(entry));
        }
        if (!good)
        {
            if (error.empty())
                error = "a board is not a best score and a list of at most 1000 recent ones";
            scores.clear();
            return false;
        }
        scores[std::string(it->name.GetString(), it->name.GetStringLength())] = std::move(board);
    }
    return true;
}

std::string WriteScores(const Scores& scores)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    StartFormatFile(writer, "boards");
    writer.StartObject();
    for (const auto& [identifier, board] : scores)
    {
        WriteKey(writer, identifier);
        writer.StartObject();
        // A board without a best score leaves the key out; ReadScores takes the missing key as
        // hasBest staying unset.
        if (board.hasBest)
        {
            writer.Key("best");
            WriteScoreEntry(writer, board.best);
        }
        writer.Key("recent");
        writer.StartArray();
        for (const ScoreEntry& entry : board.recent)
            WriteScoreEntry(writer, entry);
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndObject();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Looks for the exact language, then its two-letter prefix, then English: "pt-BR" may be answered
// by "pt". The reference points into the text given, or to a static empty string when there is no
// English either, so it lives no longer than that text.
const std::string& Localize(const LocalizedText& text, const std::string& language)
{
    static const std::string empty;
    auto found = text.find(language);
    // Only tags with a separator at the third character are shortened. Something like "fil-PH"
    // goes straight to English when it has no text of its own.
    if (found == text.end() && language.size() > 2 && (language[2] == '-' || language[2] == '_'))
        found = text.find(language.substr(0, 2));
    // A translation that is there but empty counts as missing, so the player sees the English
    // words.
    if (found == text.end() || found->second.empty())
        found = text.find("en");
    return found != text.end() ? found->second : empty;
}

// The pointer reaches into the vector and holds only while these descriptions stay unchanged.
const AchievementDescription* Descriptions::FindAchievement(const std::string& identifier) const
{
    for (const AchievementDescription& description : achievements)
        if (description.identifier == identifier)
            return &description;
    return nullptr;
}

const LeaderboardDescription* Descriptions::FindLeaderboard(const std::string& identifier) const
{
    for (const LeaderboardDescription& description : leaderboards)
        if (description.identifier == identifier)
            return &description;
    return nullptr;
}

// Reads into a local object and hands it over at the very end, so a failure at any item leaves the
// result empty. The error must be empty on entry: the optional members are judged by whether it
// has been filled.
bool ReadDescriptions(const char* data, size_t size, Descriptions& descriptions, std::string& error)
{
    descriptions = Descriptions();
    rapidjson::Document document;
    const rapidjson::Value* achievements =
        ParseFormatList(data, size, document, "achievements", rapidjson::kArrayType, error);
    if (achievements == nullptr)
        return false;
    Descriptions read;
    std::set<std::string> seen;
    for (const rapidjson::Value& item : achievements->GetArray())
    {
        AchievementDescription description;
        if (!item.IsObject())
        {
            error = "an achievement is not an object";
            return false;
        }
        if (!ReadIdentifier(item, seen, description.identifier, error) ||
            !ReadLocalizedText(item, "title", description.title, error) ||
            !ReadLocalizedText(item, "achieved", description.achieved, error) ||
            !ReadLocalizedText(item, "unachieved", description.unachieved, error))
            return false;
        const rapidjson::Value* hidden = Member(item, "hidden", rapidjson::kTrueType, false, error);
        const rapidjson::Value* points = Member(item, "points", rapidjson::kNumberType, true, error);
        const rapidjson::Value* image = Member(item, "image", rapidjson::kStringType, false, error);
        // Covers all three lookups above. Beyond wrong kinds it catches missing points, which are
        // required, and so guards the use of the points pointer below.
        if (!error.empty())
            return false;
        description.hidden = hidden != nullptr && hidden->GetBool();
        if (!points->IsInt() || points->GetInt() < 0 || points->GetInt() > 100)
        {
            error = "the points of \"" + description.identifier + "\" are outside 0-100";
            return false;
        }
        description.points = points->GetInt();
        if (image != nullptr)
        {
            description.image.assign(image->GetString(), image->GetStringLength());
            if (!IsContainedPath(description.image))
            {
                error = "the image of \"" + description.identifier + "\" is outside its folder";
                return false;
            }
        }
        read.achievements.push_back(std::move(description));
    }
    // The list may be left out, which gives null with no error and skips the loop; a list of the
    // wrong kind fails the load.
    const rapidjson::Value* leaderboards = Member(document, "leaderboards", rapidjson::kArrayType, false, error);
    if (!error.empty())
        return false;
    // Achievements and leaderboards are separate name spaces, so one identifier may appear once in
    // each.
    seen.clear();
    for (rapidjson::SizeType i = 0; leaderboards != nullptr && i < leaderboards->Size(); ++i)
    {
        const rapidjson::Value& item = (*leaderboards)[i];
        LeaderboardDescription description;
        if (!item.IsObject())
        {
            error = "a leaderboard is not an object";
            return false;
        }
        if (!ReadIdentifier(item, seen, description.identifier, error) ||
            !ReadLocalizedText(item, "title", description.title, error))
            return false;
        const rapidjson::Value* higher = Member(item, "higherIsBetter", rapidjson::kTrueType, true, error);
        if (higher == nullptr)
            return false;
        description.higherIsBetter = higher->GetBool();
        read.leaderboards.push_back(std::move(description));
    }
    // Reached only when every item was good.
    descriptions = std::move(read);
    return true;
}

// Writes what ReadDescriptions accepts, given descriptions that keep its rules; it does not check
// them itself. "hidden" is written even when false.
std::string WriteDescriptions(const Descriptions& descriptions)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    StartFormatFile(writer, "achievements");
    writer.StartArray();
    for (const AchievementDescription& description : descriptions.achievements)
    {
        writer.StartObject();
        writer.Key("identifier");
        WriteString(writer, description.identifier);
        WriteLocalizedText(writer, "title", description.title);
        WriteLocalizedText(writer, "achieved", description.achieved);
        WriteLocalizedText(writer, "unachieved", description.unachieved);
        writer.Key("hidden");
        writer.Bool(description.hidden);
        writer.Key("points");
        writer.Int(description.points);
        // An empty image is left out, because ReadDescriptions refuses an empty path but accepts a
        // missing one.
        if (!description.image.empty())
        {
            writer.Key("image");
            WriteString(writer, description.image);
        }
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("leaderboards");
    writer.StartArray();
    for (const LeaderboardDescription& description : descriptions.leaderboards)
    {
        writer.StartObject();
        writer.Key("identifier");
        WriteString(writer, description.identifier);
        WriteLocalizedText(writer, "title", description.title);
        writer.Key("higherIsBetter");
        writer.Bool(description.higherIsBetter);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Touches no file. Without a clock the system time is used; a clock passed in must count in
// seconds, as the day and week windows are subtracted from it.
Store::Store(std::string folder, Clock clock) : m_Folder(std::move(folder)), m_Clock(std::move(clock))
{
    if (!m_Clock)
        m_Clock = SystemSeconds;
}

// A null pointer is allowed and turns the checks off: any identifier that is not empty is then
// accepted, and every board ranks higher values first.
void Store::SetDescriptions(std::shared_ptr<const Descriptions> descriptions)
{
    m_Descriptions = std::move(descriptions);
}

std::string Store::AchievementsPath() const
{
    return m_Folder + "/" + kAchievementsFileName;
}

std::string Store::ScoresPath() const
{
    return m_Folder + "/" + kScoresFileName;
}

// Shared by both files; the reader is ReadAchievements or ReadScores. The damaged flag is raised
// only when the bytes were read and then refused.
template <class Data, class Reader>
static void LoadStoreFile(const std::string& path, Data& data, bool& damaged, Reader reader)
{
    std::string bytes;
    std::string error;
    switch (AtomicFile::ReadWhole(path, bytes, error))
    {
    // No file yet is the normal first run, so it is not logged and the data stays empty.
    case AtomicFile::ReadResult::kMissing:
        return;
    case AtomicFile::ReadResult::kFailed:
        LogReportFormat(kLogModeError, 0, "Game services store: could not read '%s': %s", path.c_str(), error.c_str());
        return;
    case AtomicFile::ReadResult::kRead:
        break;
    }
    if (!reader(bytes.data(), bytes.size(), data, error))
    {
        // Kept for a look later; what it held starts empty.
        LogReportFormat(kLogModeError, 0, "Game services store: '%s' is damaged (%s); its data starts empty",
                        path.c_str(), error.c_str());
        // Tells WriteFile to move this file aside before it writes a new one in its place.
        damaged = true;
    }
}

void Store::LoadAchievements()
{
    // Runs before each use of the data and does its work once. With no folder it does nothing and
    // does not count as loaded.
    if (m_AchievementsFile.loaded || m_Folder.empty())
        return;
    m_AchievementsFile.loaded = true;
    LoadStoreFile(AchievementsPath(), m_Achievements, m_AchievementsFile.damaged, ReadAchievements);
}

void Store::LoadScores()
{
    if (m_ScoresFile.loaded || m_Folder.empty())
        return;
    m_ScoresFile.loaded = true;
    LoadStoreFile(ScoresPath(), m_Scores, m_ScoresFile.damaged, ReadScores);
}

// Writes the full text of one file. The folder is made here rather than at start, so nothing
// appears on disk until there is something to save.
Error Store::WriteFile(File& file, const std::string& path, const std::string& text)
{
    // An existing folder is the usual case. mkdir makes only the last part of the path, so the
    // parent must be there already.
    if (mkdir(m_Folder.c_str(), 0755) != 0 && errno != EEXIST)
        return {kErrorStoreNotWritten,
                "The game services store could not make its folder: " + std::string(std::strerror(errno))};
    if (file.damaged)
    {
        const std::string moved = AtomicFile::MoveAside(path);
        if (!moved.empty())
            LogReportFormat(kLogModeWarning, 0, "Game services store: kept the damaged '%s' as '%s'", path.c_str(),
                            moved.c_str());
        // Cleared so that later writes replace the new file instead of moving it aside as well.
        file.damaged = false;
    }
    std::string error;
    if (!AtomicFile::Write(path, text.data(), text.size(), error))
        return {kErrorStoreNotWritten, "The game services store could not be written: " + error};
    return {};
}

// Checks the request first, then records the progress and saves it. A null description set accepts
// any identifier but the empty one.
Error Store::ReportProgress(const std::string& identifier, double percent)
{
    if (m_Folder.empty())
        return {kErrorNoStore, "The game services store is unavailable"};
    if (identifier.empty() || (m_Descriptions && m_Descriptions->FindAchievement(identifier) == nullptr))
        return {kErrorUnknownAchievement, "The achievement \"" + identifier + "\" is unknown"};
    // Has to be refused before the clamp, whose comparisons cannot order a NaN. Infinities need no
    // such test and clamp to 0 or 100.
    if (std::isnan(percent))
        return {kErrorInvalidProgress, "The progress is not a number"};
    LoadAchievements();
    const double clamped = std::clamp(percent, 0.0, 100.0);
    // A full copy, because the next line may add a record. Putting the copy back after a failed
    // write removes that record as well as undoing a change.
    const Achievements before = m_Achievements;
    AchievementRecord& record = m_Achievements[identifier];
    // Progress does not go down: 40 reported after 60 keeps 60, and 150 is stored as 100. The date
    // moves on in either case.
    record.percent = std::max(record.percent, clamped);
    record.lastReported = m_Clock();
    const Error error = WriteFile(m_AchievementsFile, AchievementsPath(), WriteAchievements(m_Achievements));
    if (error)
        m_Achievements = before;
    return error;
}

Error Store::ResetAchievements()
{
    if (m_Folder.empty())
        return {kErrorNoStore, "The game services store is unavailable"};
    // Needed even though the data is about to go: it finds out whether the file is damaged, so
    // that WriteFile keeps the old one aside.
    LoadAchievements();
    // Writes an empty list first and clears the memory only once that worked, so a failed reset
    // needs no copy to go back to.
    const Error error = WriteFile(m_AchievementsFile, AchievementsPath(), WriteAchievements(Achievements()));
    if (!error)
        m_Achievements.clear();
    return error;
}

const Achievements& Store::GetAchievements()
{
    LoadAchievements();
    return m_Achievements;
}

// Strict, so equal values are not better in either direction; the sort and the best-score test
// rely on this. On a board where lower is better, 80 beats 95. Unknown boards count as higher is
// better.
bool Store::IsBetter(const std::string& board, int64_t value, int64_t than) const
{
    const LeaderboardDescription* description = m_Descriptions ? m_Descriptions->FindLeaderboard(board) : nullptr;
    const bool higher = description == nullptr || description->higherIsBetter;
    return higher ? value > than : value < than;
}

// Updates the board's best and its recent list from one entry, then saves all boards together. A
// failed write takes both changes back.
Error Store::ReportScore(const std::string& board, int64_t value, const std::string& playerID)
{
    if (m_Folder.empty())
        return {kErrorNoStore, "The game services store is unavailable"};
    if (board.empty() || (m_Descriptions && m_Descriptions->FindLeaderboard(board) == nullptr))
        return {kErrorUnknownLeaderboard, "The leaderboard \"" + board + "\" is unknown"};
    LoadScores();
    const Scores before = m_Scores;
    const int64_t now = m_Clock();
    BoardScores& scores = m_Scores[board];
    const ScoreEntry entry{value, now, playerID};
    // An equal score does not replace the best, so the date and player of whoever reached it first
    // stay.
    if (!scores.hasBest || IsBetter(board, value, scores.best.value))
    {
        scores.hasBest = true;
        scores.best = entry;
    }
    // Entries exactly kRecentSeconds old are kept, which matches the "date < since" tests of the
    // two loads. The best is stored apart from this list and outlives the pruning.
    std::erase_if(scores.recent, [now](const ScoreEntry& old) { return old.date < now - kRecentSeconds; });
    scores.recent.push_back(entry);
    if (scores.recent.size() > kMaxRecentScores)
    {
        // The worst goes; among equals, the older.
        auto worst = scores.recent.begin();
        for (auto it = scores.recent.begin(); it != scores.recent.end(); ++it)
            if (IsBetter(board, worst->value, it->value) || (worst->value == it->value && it->date < worst->date))
                worst = it;
        // One removal is enough, since the list held at most the limit before this entry was
        // added. The new score may itself be the one that goes.
        scores.recent.erase(worst);
    }
    const Error error = WriteFile(m_ScoresFile, ScoresPath(), WriteScores(m_Scores));
    if (error)
        m_Scores = before;
    return error;
}

// A known board with no scores yet gives no error and a null pointer, so callers must test both.
// The pointer reaches into m_Scores and is good only until the scores change.
Error Store::FindBoard(const std::string& board, const BoardScores*& scores)
{
    scores = nullptr;
    if (m_Folder.empty())
        return {kErrorNoStore, "The game services store is unavailable"};
    if (board.empty() || (m_Descriptions && m_Descriptions->FindLeaderboard(board) == nullptr))
        return {kErrorUnknownLeaderboard, "The leaderboard \"" + board + "\" is unknown"};
    LoadScores();
    const auto found = m_Scores.find(board);
    if (found != m_Scores.end())
        scores = &found->second;
    return {};
}

// Finding nothing is not an error: found stays false and best is not to be used.
Error Store::LoadBestScore(const std::string& board, int32_t timeScope, ScoreEntry& best, bool& found)
{
    found = false;
    const BoardScores* scores = nullptr;
    if (Error error = FindBoard(board, scores); error || scores == nullptr)
        return error;
    // Any scope other than today and week counts as all time and is answered from the stored best,
    // which may be older than every recent entry.
    if (timeScope != kTimeScopeToday && timeScope != kTimeScopeWeek)
    {
        found = scores->hasBest;
        best = scores->best;
        return {};
    }
    // Both windows roll back from now, so "today" means the last kDaySeconds and not the time
    // since midnight.
    const int64_t since = m_Clock() - (timeScope == kTimeScopeToday ? kDaySeconds : kRecentSeconds);
    for (const ScoreEntry& entry : scores->recent)
    {
        if (entry.date < since)
            continue;
        // The first entry in the window is taken whatever best held on entry. Later ones must be
        // strictly better, so a tie keeps the earlier one in the list.
        if (!found || IsBetter(board, entry.value, best.value))
            best = entry;
        found = true;
    }
    return {};
}

// Ranks players, not single scores: each player counts once, with the best entry of the scope. An
// empty player list means everyone. Ranks are counted after that filter, so they are places among
// the players asked for.
Error Store::LoadScoreRange(const std::string& board, int32_t timeScope, int32_t from, int32_t count,
                            const std::vector<std::string>& players, const std::string& localPlayer, ScoreRange& range)
{
    range = ScoreRange();
    const BoardScores* scores = nullptr;
    if (Error error = FindBoard(board, scores); error || scores == nullptr)
        return error;
    const bool allTime = timeScope != kTimeScopeToday && timeScope != kTimeScopeWeek;
    const int64_t since = m_Clock() - (timeScope == kTimeScopeToday ? kDaySeconds : kRecentSeconds);
    // Copied so that the stored best can be added. That entry may also be in the recent list; the
    // map below keeps one entry per player, so this does no harm.
    std::vector<ScoreEntry> candidates = scores->recent;
    if (allTime && scores->hasBest)
        candidates.push_back(scores->best);
    // Each player's best of the scope; among equal values the earlier.
    std::map<std::string, ScoreEntry> bestByPlayer;
    for (const ScoreEntry& entry : candidates)
    {
        if (!allTime && entry.date < since)
            continue;
        if (!players.empty() && std::find(players.begin(), players.end(), entry.playerID) == players.end())
            continue;
        auto found = bestByPlayer.find(entry.playerID);
        if (found == bestByPlayer.end() || IsBetter(board, entry.value, found->second.value) ||
            (entry.value == found->second.value && entry.date < found->second.date))
            bestByPlayer[entry.playerID] = entry;
    }
    std::vector<ScoreEntry> ranked;
    ranked.reserve(bestByPlayer.size());
    for (auto& [player, entry] : bestByPlayer)
        ranked.push_back(entry);
    // The order is better value, then earlier date. Entries equal in both keep the map's order by
    // player identifier, so the same data ranks the same way each time.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [this, &board](const ScoreEntry& a, const ScoreEntry& b)
                     { return IsBetter(board, a.value, b.value) || (a.value == b.value && a.date < b.date); });
    // Counts every ranked player, not just those the range returns.
    range.maxRange = uint32_t(ranked.size());
    for (size_t i = 0; i < ranked.size(); ++i)
    {
        const int32_t rank = int32_t(i) + 1;
        // Ranks start at 1: from 11 with count 10 returns ranks 11 to 20. The sum is made in 64
        // bits so that a large from and count cannot overflow.
        if (rank >= from && int64_t(rank) < int64_t(from) + count)
            range.scores.push_back({ranked[i], rank});
        // Tested apart from the range, so the local player's place is reported even when it lies
        // outside the ranks asked for.
        if (ranked[i].playerID == localPlayer)
        {
            range.hasLocal = true;
            range.local = {ranked[i], rank};
        }
    }
    return {};
}

const Scores& Store::GetScores()
{
    LoadScores();
    return m_Scores;
}

// Jobs run on the store's thread; answers for state that lives on the main thread go back through
// here.
void PostToMainQueue(std::function<void()> task)
{
    uikit::RunLoop::Main().DispatchAsync(std::move(task));
}

// Starts no thread; the first Enqueue does.
StoreWorker::StoreWorker(std::unique_ptr<Store> store) : m_Store(std::move(store)) {}

StoreWorker::~StoreWorker()
{
    // The thread uses this object's mutex, queue and store, so it has to end before they are
    // destroyed.
    Stop();
}

// Jobs run in the order they were queued. Once Stop has been called a job is dropped without a
// word, so its caller must not count on an answer.
void StoreWorker::Enqueue(std::function<void(Store&)> job)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Stopping)
        return;
    m_Jobs.push_back(std::move(job));
    // Checked under the lock, so two callers at once cannot start two threads. The new thread
    // waits for the same mutex in Main and finds the job already queued.
    if (!m_Thread)
    {
        m_Thread = std::make_unique<Thread>();
        m_Thread->SetName("GameKitStore");
        m_Thread->Run(&StoreWorker::Main, this);
    }
    m_Wake.notify_one();
}

void* StoreWorker::Main(void* self)
{
    StoreWorker& worker = *static_cast<StoreWorker*>(self);
    for (;;)
    {
        std::function<void(Store&)> job;
        {
            std::unique_lock<std::mutex> lock(worker.m_Mutex);
            // The condition guards against spurious wake-ups, and also against a job or a stop
            // that came before the wait began.
            worker.m_Wake.wait(lock, [&worker] { return worker.m_Stopping || !worker.m_Jobs.empty(); });
            // Tested before the queue, so stopping wins over jobs that still wait.
            if (worker.m_Stopping)
                return nullptr;
            job = std::move(worker.m_Jobs.front());
            worker.m_Jobs.pop_front();
        }
        // Run outside the lock, so that slow file work does not hold up Enqueue and a job may
        // queue another one.
        job(*worker.m_Store);
    }
}

// Drops the waiting jobs and lets one that is already running finish. May be called again: a later
// call finds no thread to wait for.
void StoreWorker::Stop()
{
    std::unique_ptr<Thread> thread;
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        m_Jobs.clear();
        // Taken out under the lock and waited for after it is released. Waiting with the mutex
        // held would block for ever, as the thread needs it to see m_Stopping.
        thread = std::move(m_Thread);
        m_Wake.notify_all();
    }
    if (thread)
        thread->WaitForExit(false);
}
} // namespace gamekit
