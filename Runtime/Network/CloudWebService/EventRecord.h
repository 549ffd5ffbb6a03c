#pragma once

#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <cstdint>

namespace CorvaEngine
{
namespace CloudWebService
{
class DataProducer;

// Flags of an event, archived with it.
enum EventRecordFlags : uint32_t
{
    // Closes the event's block after it.
    kEventCloseBlock = 1,
    // Saves the event's block at once.
    kEventSaveNow = 2,
};

// Kinds that choose the batch form of the event's block.
enum EventRecordKind : uint32_t
{
    kEventKindDefault = 0,
    kEventKindLines = 2,
    kEventKindRaw = 3,
};

// One queued analytics event, shared by reference count; the last Release
// frees it.
class EventRecord
{
public:
    // Reference count 1.
    static EventRecord* Create(const core::string& text, uint32_t flags = 0, uint32_t kind = kEventKindDefault,
                               const core::string& endpoint = core::string());
    static EventRecord* Create(const char* text, size_t length, uint32_t flags);

    void AddRef() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_relaxed); }

    const core::string& GetText() const { return m_Text; }
    core::string& GetText() { return m_Text; }
    const core::string& GetEndpoint() const { return m_Endpoint; }
    uint32_t GetFlags() const { return m_Flags; }
    uint32_t GetKind() const { return m_Kind; }
    DataProducer* GetWriter() const { return m_Writer; }
    void SetWriter(DataProducer* writer) { m_Writer = writer; }

    // Through Create and Release only.
    EventRecord();
    ~EventRecord() = default;
    EventRecord(const EventRecord&) = delete;
    EventRecord& operator=(const EventRecord&) = delete;

private:
    core::string m_Text;
    core::string m_Endpoint;
    uint32_t m_Flags = 0;
    DataProducer* m_Writer = nullptr;
    uint32_t m_Kind = kEventKindDefault;
    std::atomic<int32_t> m_References{1};
};
} // namespace CloudWebService
} // namespace CorvaEngine
