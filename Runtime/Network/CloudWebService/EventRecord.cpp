#include "Runtime/Network/CloudWebService/EventRecord.h"

#include "Runtime/Core/Memory/MemoryManager.h"

namespace CorvaEngine
{
namespace CloudWebService
{
EventRecord::EventRecord() : m_Text(kMemCloudService), m_Endpoint(kMemCloudService) {}

EventRecord* EventRecord::Create(const core::string& text, uint32_t flags, uint32_t kind, const core::string& endpoint)
{
    EventRecord* record = CORVA_NEW(EventRecord, kMemCloudService)();
    record->m_Text.assign(text.data(), text.size());
    record->m_Endpoint.assign(endpoint.data(), endpoint.size());
    record->m_Flags = flags;
    record->m_Kind = kind;
    return record;
}

EventRecord* EventRecord::Create(const char* text, size_t length, uint32_t flags)
{
    EventRecord* record = CORVA_NEW(EventRecord, kMemCloudService)();
    record->m_Text.assign(text, length);
    record->m_Flags = flags;
    return record;
}

void EventRecord::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        CORVA_DELETE(this, kMemCloudService);
}
} // namespace CloudWebService
} // namespace CorvaEngine
