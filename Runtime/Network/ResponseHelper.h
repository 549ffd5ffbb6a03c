#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Network/HeaderHelper.h"
#include "Runtime/Network/StatusHelper.h"

#include <atomic>
#include <cstddef>

// One response of a request: its status and its headers.
struct ResponseRecord
{
    StatusHelper status;
    HeaderHelper headers;
};

// The responses of a request, one per hop; the last one is the current one.
// Records never move: the transport keeps a pointer to the one it fills
// while later ones are added. Records are added on the request's step
// thread; GetLast may be asked from any thread.
class ResponseHelper
{
public:
    ResponseHelper() : m_Responses(kMemWebRequest) {}
    ~ResponseHelper();
    ResponseHelper(const ResponseHelper&) = delete;
    ResponseHelper& operator=(const ResponseHelper&) = delete;

    ResponseRecord& Add();
    size_t GetCount() const { return m_Responses.size(); }
    bool IsEmpty() const { return m_Responses.empty(); }
    ResponseRecord& GetRecord(size_t index) { return *m_Responses[index]; }
    const ResponseRecord& GetRecord(size_t index) const { return *m_Responses[index]; }
    // Null when there is none.
    ResponseRecord* GetLast() { return m_Last.load(std::memory_order_acquire); }
    const ResponseRecord* GetLast() const { return m_Last.load(std::memory_order_acquire); }

private:
    dynamic_array<ResponseRecord*> m_Responses;
    std::atomic<ResponseRecord*> m_Last{nullptr};
};
