#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace transport
{
// First bytes of the packets the kit hands over. The multiplayer layer's own
// identifiers (127-136, 200-202, 253, 254) pass through untouched.
enum MessageID : uint8_t
{
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 71,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
    ID_NAT_TYPE_DETECTION_RESULT = 108,
};

enum PacketPriority
{
    SYSTEM_PRIORITY = 0,
    HIGH_PRIORITY = 1,
    MEDIUM_PRIORITY = 2,
    LOW_PRIORITY = 3,
};

enum PacketReliability
{
    UNRELIABLE = 0,
    UNRELIABLE_SEQUENCED = 1,
    RELIABLE = 2,
    RELIABLE_ORDERED = 3,
};

typedef uint64_t TransportTime;

// An IPv4 endpoint: the address as it stands in memory in network byte
// order, the port in host order.
struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFFu;

    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    // "a.b.c.d:port", or without the port.
    std::string ToString(bool withPort = true) const;
    // Parses "a.b.c.d" or "a.b.c.d:port" (dotted IPv4 only); false leaves it.
    bool FromString(const std::string& text);
};

// All ones: no address.
inline constexpr SystemAddress UNASSIGNED_SYSTEM_ADDRESS{};

// The random 64-bit identity each started peer takes.
struct TransportGUID
{
    uint64_t g = 0xFFFFFFFFFFFFFFFFull;

    bool operator==(const TransportGUID& other) const { return g == other.g; }
    bool operator!=(const TransportGUID& other) const { return g != other.g; }
    // Decimal text.
    std::string ToString() const;
};

inline constexpr TransportGUID UNASSIGNED_TRANSPORT_GUID{};

struct Packet
{
    SystemAddress systemAddress;
    TransportGUID guid;
    uint32_t length = 0;
    uint32_t bitSize = 0;
    uint8_t* data = nullptr;
};

// A packet that owns a copy of the bytes; DeallocatePacket frees it. A small
// packet gets room for kSmallPacketRoom bytes whatever its length, so that
// a peer can fill it again instead of allocating one per message.
constexpr size_t kSmallPacketRoom = 256;
Packet* AllocatePacket(const uint8_t* data, size_t length, const SystemAddress& sender, const TransportGUID& guid);
void FreePacket(Packet* packet);
// A packet of AllocatePacket's with kSmallPacketRoom bytes of room.
bool IsSmallPacket(const Packet* packet);
// Fills a small packet with other bytes (at most kSmallPacketRoom).
Packet* RefillSmallPacket(Packet* packet, const uint8_t* data, size_t length, const SystemAddress& sender,
                          const TransportGUID& guid);

// Milliseconds of a monotonic clock.
TransportTime GetTransportTime();
void TransportYield();
// The first IPv4 address of a host name as dotted text; empty when the name
// does not resolve.
std::string LookupHostIPv4(const char* hostName);
} // namespace transport
