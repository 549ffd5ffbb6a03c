#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>

namespace CorvaEngine
{
namespace CloudWebService
{
class DataProducer;
class EventRecord;

// What DeleteFolder found when a block's folder would not go.
struct BlockDeleteDiagnostics
{
    bool folderNotEmpty = false;
    bool eventsDeleted = false;
    bool eventsLocked = false;
    bool headerDeleted = false;
    bool headerLocked = false;
};

// A block of archived events and its folder below the archive folder:
// "s" the header, "g" the tag, "e" one line per event, "d" the marker of a
// delivered block whose folder could not be deleted. Used on the handler's
// scheduler thread only.
class DataBlock
{
public:
    // Files larger than this are not read: an archive that grew so is broken.
    static constexpr uint64_t kMaxFileSize = 16ull * 1024 * 1024;
    static constexpr uint32_t kHeaderHashSeed = 0x8F37154B;
    static constexpr uint64_t kIdSecondsFactor = 100000;

    DataBlock();
    ~DataBlock();
    DataBlock(const DataBlock&) = delete;
    DataBlock& operator=(const DataBlock&) = delete;

    // Empties name, tag, header and events and clears flags, id and its
    // parts; folder, writer and index stay.
    void Reset();

    void AddEvent(EventRecord* record);
    void RemoveFirstEvents(size_t count);

    // Writes the folder's files that are due; true only when each of them
    // was written. On failure the block stays dirty for the next save.
    bool Save();
    // Writes "e" when dirty.
    bool SaveEvents();
    // Reads the block of that name through the buffer; false when neither
    // events nor header could be read.
    bool Load(const core::string& name, char* buffer, size_t bufferSize);
    bool HasMarker(const core::string& name) const;
    void WriteMarker(const core::string& name);
    // True when the folder is gone; the diagnostics say what stayed.
    bool DeleteFolder(const core::string& name);

    // A new id from the wall clock and the process-wide sequence.
    static uint64_t MakeBlockId();
    // "%llu.%08x": the id and the XXH32 of the header.
    static core::string MakeFolderName(uint64_t id, const core::string& header);
    // One archived line: "(flags)text" or the bare text.
    static void AppendEventLine(core::string& out, const EventRecord& record);
    // The event a line of "e" stands for, or null for an empty line.
    static EventRecord* ParseEventLine(const char* line, size_t length);

    void SetFolder(const core::string& folder) { m_Folder = folder; }
    const core::string& GetFolder() const { return m_Folder; }
    void SetWriter(DataProducer* writer) { m_Writer = writer; }
    DataProducer* GetWriter() const { return m_Writer; }
    void SetIndex(uint16_t index) { m_Index = index; }
    uint16_t GetIndex() const { return m_Index; }

    const core::string& GetName() const { return m_Name; }
    const core::string& GetTag() const { return m_Tag; }
    void SetTag(const core::string& tag);
    const core::string& GetHeader() const { return m_Header; }
    void SetHeader(const core::string& header);
    const dynamic_array<EventRecord*>& GetEvents() const { return m_Events; }
    size_t GetEventCount() const { return m_Events.size(); }
    uint32_t GetCloseCount() const { return m_CloseCount; }

    bool IsInUse() const { return m_InUse; }
    void SetInUse(bool inUse) { m_InUse = inUse; }
    bool IsDirty() const { return m_Dirty; }
    bool IsHeaderDirty() const { return m_HeaderDirty; }
    bool IsDispatcherOwned() const { return m_DispatcherOwned; }
    void SetDispatcherOwned(bool owned) { m_DispatcherOwned = owned; }

    uint64_t GetId() const { return m_Id; }
    uint32_t GetCreationSeconds() const { return m_CreationSeconds; }
    uint16_t GetSequence() const { return m_Sequence; }
    const BlockDeleteDiagnostics& GetDeleteDiagnostics() const { return m_Diagnostics; }

private:
    void AssignId(uint64_t id);
    void ReleaseEvents();
    core::string PathOf(const core::string& name, const char* file) const;
    bool WriteEvents();

    core::string m_Folder;
    core::string m_Name;
    DataProducer* m_Writer = nullptr;
    core::string m_Tag;
    core::string m_Header;
    dynamic_array<EventRecord*> m_Events;
    uint32_t m_CloseCount = 0;
    bool m_InUse = false;
    bool m_Dirty = false;
    bool m_HeaderDirty = false;
    bool m_DispatcherOwned = false;
    uint64_t m_Id = 0;
    uint16_t m_Index = 0;
    uint32_t m_CreationSeconds = 0;
    uint16_t m_Sequence = 0;
    BlockDeleteDiagnostics m_Diagnostics;
};
} // namespace CloudWebService
} // namespace CorvaEngine
