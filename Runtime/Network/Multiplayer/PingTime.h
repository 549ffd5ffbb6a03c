#pragma once

#include "Runtime/Core/Containers/String.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

// One ICMP echo round trip, shared between the main thread and the ping
// thread: the time and the done flag are written under the mutex, the
// reference count is atomic and the last release frees it.
class PingTime
{
public:
    explicit PingTime(const char* address);
    PingTime(const PingTime&) = delete;
    PingTime& operator=(const PingTime&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Milliseconds; -1 while running or after a failure.
    int32_t GetTime();
    bool IsDone();
    core::string GetAddress();
    void SetAddress(const char* address);
    void SetTime(int32_t time);
    void SetIsDone(bool done);

private:
    ~PingTime() {}

    int32_t m_Time;
    int32_t m_IsDone;
    core::string m_Address;
    std::atomic<int32_t> m_RefCount;
    std::mutex m_Mutex;
};

// What the ping does with sockets; the platform's are the real ones.
class PingSockets
{
public:
    virtual ~PingSockets() {}
    // A datagram ICMP socket of the family (ICMP for IPv4, ICMPv6 for IPv6);
    // -1 on failure.
    virtual int Open(int family) = 0;
    // The receive buffer of 61,440 bytes and a receive time-out of 1 s.
    virtual bool SetOptions(int socket) = 0;
    virtual bool Connect(int socket, const sockaddr* address, socklen_t length) = 0;
    virtual ssize_t Send(int socket, const uint8_t* data, size_t length) = 0;
    // -1 on a failure or the time-out.
    virtual ssize_t Receive(int socket, uint8_t* buffer, size_t capacity) = 0;
    virtual bool Close(int socket) = 0;
};

PingSockets& GetPlatformPingSockets();

namespace PingBody
{
constexpr size_t kRequestSize = 64;
constexpr int kReceiveBufferBytes = 61440;
constexpr uint8_t kEchoRequestIPv4 = 8;
constexpr uint8_t kEchoRequestIPv6 = 128;

// The Internet checksum (RFC 1071) of the bytes, as it goes into a header.
uint16_t InternetChecksum(const uint8_t* data, size_t length);
// The 64-byte echo request: type 8 with its checksum in bytes 2-3 for IPv4,
// type 128 for IPv6 (the system sums it).
void BuildEchoRequest(bool ipv6, uint8_t (&request)[kRequestSize]);
// One ping: every path ends with the time (or -1) and the done flag set.
void Run(PingTime& ping, PingSockets& sockets);
} // namespace PingBody
