#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Network/DownloadHandler.h"

#include <atomic>
#include <cstdint>

// Collects the response body in memory.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    DownloadHandlerBuffer() : m_Data(kMemWebRequest) {}

    uint32_t ReceiveData(const void* bytes, uint32_t length) override;
    // Reserves the declared length up to the reserve limit; the array grows
    // with the data beyond it, so a server's number never sizes it alone.
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override { SetDone(); }
    const uint8_t* GetData() override { return m_Data.data(); }
    uint64_t GetReservedLength() override { return m_Data.capacity(); }
    uint64_t GetDataLength() override { return m_Data.size(); }
    // Against the declared length when there is one, else the capacity.
    float GetProgress() override;

    // The most a declared length reserves up front.
    static void SetReserveLimit(uint64_t bytes);
    static uint64_t GetReserveLimit();
    static constexpr uint64_t kDefaultReserveLimit = 32ull * 1024 * 1024;
    // How far one growth step past the reserve may go towards a declared
    // length, as a multiple of the capacity so far.
    static constexpr size_t kGrowthPastReserve = 4;

private:
    void Reserve(size_t capacity);

    dynamic_array<uint8_t> m_Data;
    // Scripts poll the progress while the connection's thread receives:
    // the length and the capacity it reads are copies kept for them.
    std::atomic<uint64_t> m_DeclaredLength{0};
    std::atomic<uint64_t> m_Capacity{0};
};
