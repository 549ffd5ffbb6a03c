/*
 * Turns addresses and identities into text and back, lays out packets in memory, and wraps the
 * clock, thread yield and name lookup. A packet lives in a single heap block: a header holding its
 * payload room, then the Packet, then the bytes. AllocatePacket writes that room once, and the
 * later calls read it back to decide whether the block can be filled again. Packets therefore have
 * to come from AllocatePacket and end in FreePacket, not in a plain delete.
 */
#include "Platform/Transport/TransportTypes.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace transport
{
std::string SystemAddress::ToString(bool withPort) const
{
    // Memory order is already network order, so the bytes print left to right without a swap on
    // any host.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&binaryAddress);
    char text[32];
    if (withPort)
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", bytes[0], bytes[1], bytes[2], bytes[3], port);
    else
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

bool SystemAddress::FromString(const std::string& text)
{
    // Without a colon, substr takes the whole text and the port keeps its present value.
    const size_t colon = text.find(':');
    const std::string host = text.substr(0, colon);
    in_addr parsed;
    if (inet_pton(AF_INET, host.c_str(), &parsed) != 1)
        return false;
    uint16_t parsedPort = port;
    if (colon != std::string::npos)
    {
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
        if (value > 65535)
            return false;
        parsedPort = static_cast<uint16_t>(value);
    }
    // Members change only once both parts have parsed, so a failure leaves the address whole.
    binaryAddress = parsed.s_addr;
    port = parsedPort;
    return true;
}

std::string TransportGUID::ToString() const
{
    // The largest value has 20 digits, which leaves room for the terminator.
    char text[24];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(g));
    return text;
}

namespace
{
// The packet and its bytes in one block, after a header with the room.
constexpr size_t kPacketHeader = 16;
// The header must hold the room and keep the Packet behind it aligned.
static_assert(kPacketHeader >= sizeof(size_t) && kPacketHeader % alignof(Packet) == 0);

size_t& PacketRoom(const Packet* packet)
{
    return *reinterpret_cast<size_t*>(reinterpret_cast<uint8_t*>(const_cast<Packet*>(packet)) - kPacketHeader);
}

Packet* FillPacket(Packet* packet, const uint8_t* data, size_t length, const SystemAddress& sender,
                   const TransportGUID& guid)
{
    // Every field is rewritten, so nothing of a refilled packet's earlier message remains.
    packet->systemAddress = sender;
    packet->guid = guid;
    packet->length = static_cast<uint32_t>(length);
    packet->bitSize = static_cast<uint32_t>(length * 8);
    packet->data = reinterpret_cast<uint8_t*>(packet) + sizeof(Packet);
    // With length 0, data may be null.
    if (length)
        std::memcpy(packet->data, data, length);
    return packet;
}
} // namespace

Packet* AllocatePacket(const uint8_t* data, size_t length, const SystemAddress& sender, const TransportGUID& guid)
{
    // 100 bytes get a room of 256, 300 bytes get exactly 300.
    const size_t room = length <= kSmallPacketRoom ? kSmallPacketRoom : length;
    uint8_t* block = new uint8_t[kPacketHeader + sizeof(Packet) + room];
    Packet* packet = new (block + kPacketHeader) Packet();
    PacketRoom(packet) = room;
    return FillPacket(packet, data, length, sender, guid);
}

void FreePacket(Packet* packet)
{
    if (packet == nullptr)
        return;
    packet->~Packet();
    // The block starts kPacketHeader bytes before the packet, and delete[] needs that start.
    delete[] (reinterpret_cast<uint8_t*>(packet) - kPacketHeader);
}

bool IsSmallPacket(const Packet* packet)
{
    // Larger packets have a room above kSmallPacketRoom, so equality is enough to tell them apart.
    return packet != nullptr && PacketRoom(packet) == kSmallPacketRoom;
}

Packet* RefillSmallPacket(Packet* packet, const uint8_t* data, size_t length, const SystemAddress& sender,
                          const TransportGUID& guid)
{
    // On null the packet is unchanged and still the caller's to free.
    if (!IsSmallPacket(packet) || length > kSmallPacketRoom)
        return nullptr;
    return FillPacket(packet, data, length, sender, guid);
}

TransportTime GetTransportTime()
{
    // The clock's starting point is unspecified, so values serve for differences, not as dates.
    return static_cast<TransportTime>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void TransportYield()
{
    std::this_thread::yield();
}

std::string LookupHostIPv4(const char* hostName)
{
    if (hostName == nullptr || hostName[0] == '\0')
        return std::string();
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    // Asking for IPv4 only is what makes the sockaddr_in cast below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &found) != 0 || found == nullptr)
        return std::string();
    char text[INET_ADDRSTRLEN] = {0};
    const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text));
    freeaddrinfo(found);
    return text;
}
} // namespace transport
