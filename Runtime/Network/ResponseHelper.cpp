#include "Runtime/Network/ResponseHelper.h"

ResponseHelper::~ResponseHelper()
{
    for (ResponseRecord* record : m_Responses)
        CORVA_DELETE(record, kMemWebRequest);
}

ResponseRecord& ResponseHelper::Add()
{
    ResponseRecord* record = CORVA_NEW(ResponseRecord, kMemWebRequest)();
    m_Responses.push_back(record);
    m_Last.store(record, std::memory_order_release);
    return *record;
}
