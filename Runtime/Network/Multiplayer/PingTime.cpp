#include "Runtime/Network/Multiplayer/PingTime.h"

#include "Platform/Transport/TransportTypes.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

PingTime::PingTime(const char* address) : m_Time(-1), m_IsDone(0), m_Address(address != nullptr ? address : ""), m_RefCount(1)
{
}

void PingTime::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int32_t PingTime::GetTime()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Time;
}

bool PingTime::IsDone()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_IsDone != 0;
}

core::string PingTime::GetAddress()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Address;
}

void PingTime::SetAddress(const char* address)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Address = address != nullptr ? address : "";
}

void PingTime::SetTime(int32_t time)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Time = time;
}

void PingTime::SetIsDone(bool done)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_IsDone = done ? 1 : 0;
}

namespace
{
class PlatformPingSockets : public PingSockets
{
public:
    int Open(int family) override
    {
        return socket(family, SOCK_DGRAM, family == AF_INET6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    }
    bool SetOptions(int socket) override
    {
        const int buffer = PingBody::kReceiveBufferBytes;
        timeval timeout{};
        timeout.tv_sec = 1;
        return setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer)) == 0 &&
               setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) == 0;
    }
    bool Connect(int socket, const sockaddr* address, socklen_t length) override
    {
        return connect(socket, address, length) == 0;
    }
    ssize_t Send(int socket, const uint8_t* data, size_t length) override { return send(socket, data, length, 0); }
    ssize_t Receive(int socket, uint8_t* buffer, size_t capacity) override
    {
        return recv(socket, buffer, capacity, 0);
    }
    bool Close(int socket) override { return close(socket) == 0; }
};

void PingError(const char* text)
{
    LogReport(kLogModeError, text, 0);
}
} // namespace

PingSockets& GetPlatformPingSockets()
{
    static PlatformPingSockets sockets;
    return sockets;
}

uint16_t PingBody::InternetChecksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (length % 2 != 0)
        sum += uint32_t(data[length - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFFu) + (sum >> 16);
    return uint16_t(~sum);
}

void PingBody::BuildEchoRequest(bool ipv6, uint8_t (&request)[kRequestSize])
{
    std::memset(request, 0, sizeof(request));
    request[0] = ipv6 ? kEchoRequestIPv6 : kEchoRequestIPv4;
    std::memset(request + 8, 'X', kRequestSize - 8);
    if (ipv6)
        return;
    const uint16_t checksum = InternetChecksum(request, kRequestSize);
    request[2] = uint8_t(checksum >> 8);
    request[3] = uint8_t(checksum & 0xFF);
}

void PingBody::Run(PingTime& ping, PingSockets& sockets)
{
    ping.SetTime(-1);
    ping.SetIsDone(false);
    const core::string address = ping.GetAddress();
    int32_t time = -1;
    // Every way out sets the done flag, the time -1 unless one was taken.
    struct Finish
    {
        PingTime& ping;
        int32_t& time;
        ~Finish()
        {
            ping.SetTime(time);
            ping.SetIsDone(true);
        }
    } finish{ping, time};

    if (address.empty())
    {
        PingError("No IP present in PingTime structure.");
        return;
    }
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    {
        PingError("Incorrectly formatted IP address.");
        return;
    }
    sockaddr_storage target{};
    const socklen_t targetLength = found->ai_addrlen <= sizeof(target) ? socklen_t(found->ai_addrlen) : 0;
    std::memcpy(&target, found->ai_addr, targetLength);
    const int family = found->ai_family;
    freeaddrinfo(found);
    if (family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6*>(&target)->sin6_addr))
    {
        PingError("Ping address is IPv4 mapped to IPv6, but we do not handle mapped addresses.");
        return;
    }
    if (family != AF_INET && family != AF_INET6)
    {
        PingError("Incorrectly formatted IP address.");
        return;
    }
    const int socket = sockets.Open(family);
    if (socket < 0)
    {
        PingError("Cannot open socket");
        return;
    }
    struct CloseSocket
    {
        PingSockets& sockets;
        int socket;
        ~CloseSocket()
        {
            if (!sockets.Close(socket))
                std::fprintf(stderr, "Ping: Error closing socket\n");
        }
    } closing{sockets, socket};

    if (!sockets.SetOptions(socket))
    {
        PingError("Ping: Error setting socket options");
        return;
    }
    if (!sockets.Connect(socket, reinterpret_cast<const sockaddr*>(&target), targetLength))
    {
        std::fprintf(stderr, "Ping: Error during connect\n");
        return;
    }
    uint8_t request[kRequestSize];
    BuildEchoRequest(family == AF_INET6, request);
    const transport::TransportTime start = transport::GetTransportTime();
    if (sockets.Send(socket, request, sizeof(request)) < ssize_t(sizeof(request)))
        std::fprintf(stderr, "Ping: Error sending ICMP packet\n");
    uint8_t answer[kRequestSize];
    const ssize_t received = sockets.Receive(socket, answer, sizeof(answer));
    if (received < 0)
    {
        std::fprintf(stderr, "Ping: Error receiving ICMP packet response. Possibly a timeout.\n");
        return;
    }
    if (received == 0)
    {
        std::printf("Ping: Nothing to receive\n");
        return;
    }
    time = int32_t(transport::GetTransportTime() - start);
}
