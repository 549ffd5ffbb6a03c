#pragma once

#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/DataTable.h"
#include "Platform/Transport/TransportHandshake.h"
#include "Platform/Transport/TransportTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Every frame the layer itself puts on the wire. Their identifiers are in
// neither the kit's notice list nor the multiplayer layer's range, so that
// whatever the callers send passes through untouched. Each decoder checks
// every length and count against the bytes left and fails on anything that
// does not parse; the peer turns such a frame into ID_MODIFIED_PACKET.
namespace transport
{
enum FrameID : uint8_t
{
    kFrameHello = 240,         // connecting guid
    kFrameAccept = 241,        // accepting guid
    kFrameReject = 242,        // notice (16, 18, 22 or 23)
    kFrameTableQuery = 243,    // version stamp, table, password
    kFrameTableUpdate = 244,   // version stamp, table, password, mode, row id, cells
    kFrameTableRemove = 245,   // table, password, row id
    kFrameTableReply = 246,    // notice (78, 79, 80), table for 78
    kFrameNatOpen = 247,       // target guid
    kFrameNatResult = 248,     // notice (69, 71, 73, 74), initiator, target address and guid
    kFrameNatTypeQuery = 249,  // (nothing)
    kFrameNatTypeResult = 250, // NAT type code
    kFrameChallenge = 251,     // accepting guid, nonce
    kFrameAnswer = 252         // HMAC of the password over nonce and both guids
};

// The proxy's relay header before a relayed remote procedure call.
constexpr uint8_t kRelayHeaderID = 134;
// Longest remote procedure call name.
constexpr size_t kMaximumRPCNameLength = 255;
// Most cells of one row update and columns of one table.
constexpr size_t kMaximumTableCells = 64;
// ENet's limit on one packet.
constexpr size_t kMaximumPacketSize = 1024 * 1024;

// Unconnected ping and pong: raw datagrams beside ENet's, a magic and the
// pinger's kit time.
constexpr size_t kPingDatagramSize = 12;
bool EncodePingDatagram(bool pong, TransportTime time, uint8_t (&out)[kPingDatagramSize]);
// 0 for neither, 1 for a ping, 2 for a pong.
int DecodePingDatagram(const uint8_t* data, size_t size, TransportTime& time);

// Addresses as the multiplayer messages carry them: the 32-bit address
// bitwise inverted, then the port.
void WriteSystemAddress(BitStream& stream, const SystemAddress& address);
bool ReadSystemAddress(BitStream& stream, SystemAddress& address);

// The handshake: hello, challenge, answer, then accept or reject (a reject
// may also answer the hello).
void EncodeHello(BitStream& out, const TransportGUID& guid);
bool DecodeHello(const uint8_t* data, size_t size, TransportGUID& guid);

struct ChallengeFrame
{
    TransportGUID guid;
    HandshakeNonce nonce;
};
void EncodeChallenge(BitStream& out, const ChallengeFrame& frame);
bool DecodeChallenge(const uint8_t* data, size_t size, ChallengeFrame& frame);

void EncodeAnswer(BitStream& out, const HandshakeAnswer& answer);
bool DecodeAnswer(const uint8_t* data, size_t size, HandshakeAnswer& answer);

void EncodeAccept(BitStream& out, const TransportGUID& guid);
bool DecodeAccept(const uint8_t* data, size_t size, TransportGUID& guid);

void EncodeReject(BitStream& out, uint8_t notice);
bool DecodeReject(const uint8_t* data, size_t size, uint8_t& notice);

// A remote procedure call: an optional time stamp (27 and the 8-byte time,
// so that 11 sits at offset 9), 11, the name, the bit count and the bits.
struct RPCFrame
{
    bool hasTimeStamp = false;
    TransportTime timeStamp = 0;
    std::string name;
    uint32_t bitCount = 0;
    // The argument bits, left-aligned in whole bytes.
    std::vector<uint8_t> bits;
};
bool EncodeRPC(BitStream& out, const std::string& name, const uint8_t* bits, uint32_t bitCount, bool hasTimeStamp,
               TransportTime timeStamp);
bool DecodeRPC(const uint8_t* data, size_t size, RPCFrame& frame);
// Whether a packet's bytes announce a remote procedure call (after an
// optional time stamp).
bool IsRPCPacket(const uint8_t* data, size_t size);

struct TableQueryFrame
{
    uint8_t versionStamp[3] = {0, 0, 0};
    std::string tableName;
    std::string password;
};
void EncodeTableQuery(BitStream& out, const TableQueryFrame& frame);
bool DecodeTableQuery(const uint8_t* data, size_t size, TableQueryFrame& frame);

struct TableUpdateFrame
{
    uint8_t versionStamp[3] = {0, 0, 0};
    std::string tableName;
    std::string password;
    uint8_t mode = 1; // 1: update the row, or add it when there is none
    bool hasRowId = false;
    uint32_t rowId = 0;
    std::vector<CellUpdate> cells;
};
bool EncodeTableUpdate(BitStream& out, const TableUpdateFrame& frame);
bool DecodeTableUpdate(const uint8_t* data, size_t size, TableUpdateFrame& frame);

struct TableRemoveFrame
{
    std::string tableName;
    std::string password;
    uint32_t rowId = 0;
};
void EncodeTableRemove(BitStream& out, const TableRemoveFrame& frame);
bool DecodeTableRemove(const uint8_t* data, size_t size, TableRemoveFrame& frame);

// The table of a 78 reply (also the body of the packet the client hands on).
bool WriteDataTable(BitStream& out, const DataTable& table);
bool ReadDataTable(BitStream& in, DataTable& table);

// notice 78 carries the table; 79 and 80 nothing more.
void EncodeTableReply(BitStream& out, uint8_t notice, const DataTable* table);
bool DecodeTableReply(const uint8_t* data, size_t size, uint8_t& notice, DataTable& table);

void EncodeNatOpen(BitStream& out, const TransportGUID& target);
bool DecodeNatOpen(const uint8_t* data, size_t size, TransportGUID& target);

struct NatResultFrame
{
    uint8_t notice = 0;
    bool initiator = false;
    SystemAddress targetAddress;
    TransportGUID targetGuid;
};
void EncodeNatResult(BitStream& out, const NatResultFrame& frame);
bool DecodeNatResult(const uint8_t* data, size_t size, NatResultFrame& frame);

void EncodeNatTypeQuery(BitStream& out);
bool DecodeNatTypeQuery(const uint8_t* data, size_t size);
void EncodeNatTypeResult(BitStream& out, uint8_t natType);
bool DecodeNatTypeResult(const uint8_t* data, size_t size, uint8_t& natType);
} // namespace transport
