/*
 * Keeps a block of events in memory and mirrors it in a folder of small files. AddEvent and the
 * setters mark what changed, Save and SaveEvents write it out, and Load rebuilds the block from
 * the folder name and the files. The id made for the first event or the first save gives the
 * folder its name, and its seconds part later tells the block's age. A block holds one reference
 * on each of its events and gives it back when the event is removed or the block is reset.
 * DeleteFolder removes the folder and records what stood in the way.
 */
#include "Runtime/Network/CloudWebService/DataBlock.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Network/CloudWebService/CloudServiceClock.h"
#include "Runtime/Network/CloudWebService/EventRecord.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <xxhash.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace CorvaEngine
{
namespace CloudWebService
{
namespace
{
// Every file of the archive carries these flags.
constexpr uint32_t kArchiveFileFlagsMask = 10;
constexpr uint32_t kArchiveFileFlagsValues = 10;

std::atomic<uint16_t> s_BlockIdSequence{0};

// Created when missing, flagged, then replaced whole.
bool WriteArchiveBlockFile(const core::string& path, const char* bytes, size_t length)
{
    FileEntry entry(path.c_str());
    if (!entry.Exists() && !entry.CreateFile())
        return false;
    entry.SetFileFlags(kArchiveFileFlagsMask, kArchiveFileFlagsValues);
    FileAccessor accessor;
    if (!accessor.Open(entry, kFilePermissionWrite, 0))
        return false;
    uint64_t written = 0;
    // A short write counts as a failure; an empty text needs no write at all.
    const bool wrote = length == 0 || (accessor.Write(length, bytes, &written) && written == length);
    // Close comes first in the condition so that the file is closed after a failed write too, and
    // a failing close fails the whole write.
    return accessor.Close() && wrote;
}

// The whole of a small file; false (out unchanged) when it cannot be read.
bool ReadArchiveBlockFile(const core::string& path, core::string& out)
{
    FileEntry entry(path.c_str());
    if (!entry.Exists() || entry.IsDirectory())
        return false;
    // Checked before reading, so an oversized file is not pulled into memory.
    if (entry.Size() > DataBlock::kMaxFileSize)
    {
        LogReportFormat(kLogModeWarning, 0, "Archived event file %s is too large to read.", path.c_str());
        return false;
    }
    core::string text(kMemTempAlloc);
    if (!entry.ReadWholeFile(text))
        return false;
    out.assign(text.data(), text.size());
    return true;
}

// A folder that still holds entries; false for a plain file.
bool ArchiveBlockPathHasEntries(const core::string& path)
{
    FileEntry entry(path.c_str());
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || !entry.IsDirectory())
        return false;
    dynamic_array<FileEntryInfo> items(kMemTempAlloc);
    return fileSystem->Enumerate(entry, items, false, kEnumerateKindsOnly) && !items.empty();
}

// Judges by a fresh look at the path and not by what Delete returned, so a folder that was already
// missing counts as deleted.
bool DeleteArchiveBlockFolderOnce(const core::string& path)
{
    FileEntry entry(path.c_str());
    entry.Delete(true);
    return !FileEntry(path.c_str()).IsDirectory();
}

bool IsArchiveDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

DataBlock::DataBlock()
    : m_Folder(kMemCloudService), m_Name(kMemCloudService), m_Tag(kMemCloudService), m_Header(kMemCloudService),
      m_Events(kMemCloudService)
{
}

DataBlock::~DataBlock()
{
    ReleaseEvents();
}

// Gives back the references taken by AddEvent or left by Load. The close count goes to zero with
// them because it counts events in this list.
void DataBlock::ReleaseEvents()
{
    for (EventRecord* record : m_Events)
        record->Release();
    m_Events.clear();
    m_CloseCount = 0;
}

void DataBlock::Reset()
{
    m_Name.clear();
    m_Tag.clear();
    m_Header.clear();
    ReleaseEvents();
    m_InUse = false;
    m_Dirty = false;
    m_HeaderDirty = false;
    m_DispatcherOwned = false;
    m_Id = 0;
    m_CreationSeconds = 0;
    m_Sequence = 0;
}

void DataBlock::SetTag(const core::string& tag)
{
    m_Tag.assign(tag.data(), tag.size());
    m_HeaderDirty = true;
}

void DataBlock::SetHeader(const core::string& header)
{
    m_Header.assign(header.data(), header.size());
    m_HeaderDirty = true;
}

// The block takes its own reference, so the caller keeps the one it has. The first event also
// fixes the id, and with it the creation time, of a block that has none yet.
void DataBlock::AddEvent(EventRecord* record)
{
    record->AddRef();
    m_Events.push_back(record);
    if ((record->GetFlags() & kEventCloseBlock) != 0)
        ++m_CloseCount;
    if (m_Id == 0)
        AssignId(MakeBlockId());
    m_Dirty = true;
}

void DataBlock::RemoveFirstEvents(size_t count)
{
    if (m_Events.empty())
        return;
    // A count beyond the end removes everything: with 5 events, a count of 3 leaves 2 and a count
    // of 9 leaves none.
    const size_t n = count < m_Events.size() ? count : m_Events.size();
    for (size_t i = 0; i < n; ++i)
    {
        if ((m_Events[i]->GetFlags() & kEventCloseBlock) != 0)
            --m_CloseCount;
        m_Events[i]->Release();
    }
    m_Events.erase(m_Events.begin(), m_Events.begin() + n);
    m_Dirty = true;
}

// Packs seconds and sequence into one decimal number: second 1700000000 with sequence 7 gives
// 170000000000007. The 16-bit sequence wraps from 65535 to 0 and stays below the factor of 100000,
// so it cannot spill into the seconds.
uint64_t DataBlock::MakeBlockId()
{
    const uint16_t sequence = static_cast<uint16_t>(s_BlockIdSequence.fetch_add(1, std::memory_order_relaxed) + 1);
    return GetCloudServiceWallClockSeconds() * kIdSecondsFactor + sequence;
}

// Takes the packed id apart again: 170000000000007 becomes second 1700000000 and sequence 7.
void DataBlock::AssignId(uint64_t id)
{
    m_Id = id;
    m_CreationSeconds = static_cast<uint32_t>(id / kIdSecondsFactor);
    m_Sequence = static_cast<uint16_t>(id % kIdSecondsFactor);
}

core::string DataBlock::MakeFolderName(uint64_t id, const core::string& header)
{
    const uint32_t hash = XXH32(header.data(), header.size(), kHeaderHashSeed);
    return Format("%llu.%08x", static_cast<unsigned long long>(id), hash);
}

void DataBlock::AppendEventLine(core::string& out, const EventRecord& record)
{
    if (record.GetFlags() != 0)
    {
        char prefix[16];
        // The longest prefix, "(4294967295)", takes 13 bytes with its terminator, so it fits.
        const int n = std::snprintf(prefix, sizeof(prefix), "(%u)", record.GetFlags());
        out.append(prefix, static_cast<size_t>(n));
    }
    out.append(record.GetText());
    out.push_back('\n');
}

// Reverses AppendEventLine: "(5){}" gives the text "{}" with flags 5, while "{}" or "(abc)" is
// kept whole with flags 0. The length excludes the line feed.
EventRecord* DataBlock::ParseEventLine(const char* line, size_t length)
{
    if (length == 0)
        return nullptr;
    if (length > 1 && line[0] == '(' && IsArchiveDigit(line[1]))
    {
        const char* close = static_cast<const char*>(std::memchr(line, ')', length));
        uint64_t flags = 0;
        bool fits = true;
        for (size_t i = 1; i < length && IsArchiveDigit(line[i]); ++i)
        {
            flags = flags * 10 + static_cast<uint64_t>(line[i] - '0');
            // Tested after each digit, so the 64-bit sum stops growing long before it could wrap.
            if (flags > UINT32_MAX)
            {
                fits = false;
                break;
            }
        }
        // A number beyond 32 bits is no flags prefix: the line stays whole.
        if (close != nullptr && fits)
        {
            const char* text = close + 1;
            return EventRecord::Create(text, static_cast<size_t>(line + length - text), static_cast<uint32_t>(flags));
        }
    }
    return EventRecord::Create(line, length, 0);
}

core::string DataBlock::PathOf(const core::string& name, const char* file) const
{
    core::string folder = AppendPathName(m_Folder, name);
    return file != nullptr ? AppendPathName(folder, file) : folder;
}

// Rewrites "e" from the events still in memory, which is how events removed after delivery
// disappear from disk.
bool DataBlock::WriteEvents()
{
    core::string lines(kMemTempAlloc);
    for (const EventRecord* record : m_Events)
        AppendEventLine(lines, *record);
    return WriteArchiveBlockFile(PathOf(m_Name, "e"), lines.data(), lines.size());
}

bool DataBlock::Save()
{
    // The name is made once. A header changed after the first save is written to the same folder,
    // whose name keeps the hash of the earlier header.
    if (m_Name.empty())
    {
        if (m_Id == 0)
            AssignId(MakeBlockId());
        m_Name = MakeFolderName(m_Id, m_Header);
    }
    const core::string folder = PathOf(m_Name, nullptr);
    if (!CreateDirectory(folder.c_str(), false))
    {
        LogReportFormat(kLogModeWarning, 0, "Could not create the event archive folder %s.", folder.c_str());
        return false;
    }
    bool saved = true;
    if (m_HeaderDirty)
    {
        // The write stands to the left of saved, so every due file is attempted even after an
        // earlier one failed.
        saved = WriteArchiveBlockFile(PathOf(m_Name, "s"), m_Header.data(), m_Header.size()) && saved;
        if (!m_Tag.empty())
            saved = WriteArchiveBlockFile(PathOf(m_Name, "g"), m_Tag.data(), m_Tag.size()) && saved;
    }
    saved = WriteEvents() && saved;
    if (!saved)
    {
        // Kept dirty: the next close saves again.
        LogReportFormat(kLogModeWarning, 0, "Could not save the archived events in %s.", folder.c_str());
        return false;
    }
    m_Dirty = false;
    m_HeaderDirty = false;
    return true;
}

// False also means that nothing was due. A changed header or tag is left for Save, and its dirty
// flag stays set.
bool DataBlock::SaveEvents()
{
    if (!m_Dirty)
        return false;
    if (!WriteEvents())
        return false;
    m_Dirty = false;
    return true;
}

bool DataBlock::Load(const core::string& name, char* buffer, size_t bufferSize)
{
    // The number in front of the dot in the folder name is the block's id.
    AssignId(StringToUInt64(name.c_str()));
    m_Name.assign(name.data(), name.size());
    ReleaseEvents();

    bool eventsRead = false;
    FileEntry eventsEntry(PathOf(m_Name, "e").c_str());
    FileAccessor accessor;
    if (bufferSize != 0 && eventsEntry.Exists() && !eventsEntry.IsDirectory() &&
        accessor.Open(eventsEntry, kFilePermissionRead, 0))
    {
        const uint64_t size = accessor.Size();
        if (size > kMaxFileSize)
        {
            LogReportFormat(kLogModeWarning, 0, "Archived event file %s is too large to read.", eventsEntry.GetPath());
            return false;
        }
        // A line cut by the end of a piece is carried over to the next one.
        core::string carry(kMemTempAlloc);
        uint64_t total = 0;
        while (total < size)
        {
            // With a 2048 byte buffer, a file of 5000 bytes is read in pieces of 2048, 2048 and
            // 904.
            const uint64_t want = size - total < bufferSize ? size - total : bufferSize;
            uint64_t got = 0;
            if (!accessor.Read(want, buffer, &got) || got == 0)
                break;
            total += got;
            const char* at = buffer;
            const char* end = buffer + got;
            while (at < end)
            {
                const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
                if (lineEnd == nullptr)
                {
                    carry.append(at, static_cast<size_t>(end - at));
                    break;
                }
                EventRecord* record;
                if (carry.empty())
                    record = ParseEventLine(at, static_cast<size_t>(lineEnd - at));
                else
                {
                    // The line began in an earlier piece: its start waits in carry, and this piece
                    // supplies the rest up to the line feed.
                    carry.append(at, static_cast<size_t>(lineEnd - at));
                    record = ParseEventLine(carry.data(), carry.size());
                    carry.clear();
                }
                if (record != nullptr)
                {
                    // No AddRef here, unlike in AddEvent: the block keeps the reference the new
                    // record came with.
                    m_Events.push_back(record);
                    if ((record->GetFlags() & kEventCloseBlock) != 0)
                        ++m_CloseCount;
                }
                at = lineEnd + 1;
            }
        }
        accessor.Close();
        // A file read in part gives no events; a last line without its line
        // feed is dropped.
        eventsRead = size != 0 && total == size;
        if (!eventsRead)
            ReleaseEvents();
    }

    // A failed read leaves the header or tag as it was, so the block must be reset before Load or
    // it would show values of its previous use.
    const bool headerRead = ReadArchiveBlockFile(PathOf(m_Name, "s"), m_Header);
    ReadArchiveBlockFile(PathOf(m_Name, "g"), m_Tag);
    // Either file is enough. A block with a header but no events loads with an empty event list.
    if (!eventsRead && !headerRead)
        return false;
    m_Dirty = false;
    m_HeaderDirty = false;
    return true;
}

bool DataBlock::HasMarker(const core::string& name) const
{
    if (name.empty())
        return false;
    return FileEntry(PathOf(name, "d").c_str()).Exists();
}

// An existing marker is left alone, and an empty name is refused because its marker would land in
// the archive folder itself.
void DataBlock::WriteMarker(const core::string& name)
{
    if (name.empty())
        return;
    FileEntry entry(PathOf(name, "d").c_str());
    if (!entry.Exists() && entry.CreateFile())
        entry.SetFileFlags(kArchiveFileFlagsMask, kArchiveFileFlagsValues);
}

bool DataBlock::DeleteFolder(const core::string& name)
{
    m_Diagnostics = BlockDeleteDiagnostics();
    // An empty name is the archive folder itself.
    if (name.empty())
        return false;
    const core::string path = PathOf(name, nullptr);
    // The second attempt runs when the first one left the folder standing.
    if (DeleteArchiveBlockFolderOnce(path) || DeleteArchiveBlockFolderOnce(path))
        return true;
    // Both attempts failed, so the event and header files are now deleted one by one to learn
    // which of them holds the folder back.
    if (FileEntry(path.c_str()).IsDirectory())
    {
        m_Diagnostics.folderNotEmpty = ArchiveBlockPathHasEntries(path);
        struct FileCheck
        {
            const char* name;
            bool* deleted;
            bool* locked;
        };
        const FileCheck checks[] = {{"e", &m_Diagnostics.eventsDeleted, &m_Diagnostics.eventsLocked},
                                    {"s", &m_Diagnostics.headerDeleted, &m_Diagnostics.headerLocked}};
        for (const FileCheck& check : checks)
        {
            const core::string filePath = AppendPathName(path, check.name);
            FileEntry file(filePath.c_str());
            if (!file.Exists())
                continue;
            if (!file.Delete(false))
            {
                *check.locked = ArchiveBlockPathHasEntries(filePath);
                FileAccessor accessor;
                // The outcome of this one-byte write is not checked; the second delete follows
                // either way.
                if (accessor.Open(file, kFilePermissionReadWrite, 0))
                {
                    uint64_t written = 0;
                    accessor.WriteAt(0, 1, "\n", &written);
                    accessor.Close();
                }
                file.Delete(false);
            }
            *check.deleted = !FileEntry(filePath.c_str()).Exists();
        }
    }
    // The last attempt, with the two files possibly out of the way, decides the result. The
    // diagnostics keep what was found before it.
    const bool deleted = DeleteArchiveBlockFolderOnce(path);
    if (!deleted)
        LogReportFormat(kLogModeWarning, 0, "Could not delete the event archive folder %s.", path.c_str());
    return deleted;
}
} // namespace CloudWebService
} // namespace CorvaEngine
