/*
 * Builds and parses the layer's own frames, mostly in encode and decode pairs. An encoder writes
 * an identifier and then its fields in a fixed order, and the decoder reads them back in that
 * order, so both must change together. Most decoders wrap the bytes in a BitStream, check the
 * identifier, read the fields and refuse leftover bytes, while strings and table cells go through
 * shared helpers. Many fill the caller's output as they read, so after a false result it may be
 * partly changed and must not be used.
 */
#include "Platform/Transport/TransportFrames.h"

#include "Platform/Transport/StringCompressor.h"

#include <cstring>

namespace transport
{
namespace
{
// Ping and pong differ only in the last of the four bytes, so the whole magic has to be compared.
const uint8_t kTransportPingMagic[4] = {0xFF, 0xC7, 'P', 'I'};
const uint8_t kTransportPongMagic[4] = {0xFF, 0xC7, 'P', 'O'};

// A frame reader: the identifier checked first, and at the end nothing but
// the last byte's padding left.
bool OpenTransportFrame(BitStream& in, uint8_t id)
{
    // Consumes the identifier, leaving the stream at the first field.
    uint8_t first = 0;
    return in.Read(first) && first == id;
}

bool TransportFrameEnds(const BitStream& in)
{
    // Up to 7 spare bits pass as padding; 8 or more mean at least one extra byte, which fails the
    // frame.
    return in.GetNumberOfUnreadBits() < 8;
}

bool ReadTransportCell(BitStream& in, TableCell& cell)
{
    uint8_t present = 0, type = 0;
    if (!in.Read(present) || present > 1)
        return false;
    // Resets the cell first, so an empty one keeps nothing from an earlier use.
    cell = TableCell();
    if (present == 0)
        return true;
    // The range check comes before the cast, so the enum never holds a value without a name.
    if (!in.Read(type) || type > kCellBinary)
        return false;
    cell.isEmpty = false;
    cell.type = static_cast<CellType>(type);
    if (cell.type == kCellNumeric)
        return in.Read(cell.number);
    // Text and binary share one wire form, so the string length limit applies to both.
    return StringCompressor::DecodeString(cell.bytes, in);
}

// Writes a presence byte, then type and value unless the cell is empty. An empty cell takes 1
// byte; the text "abc" takes 1 + 1 + 2 + 3 = 7. False means the bytes were too long, with the
// presence and type already written.
bool WriteTransportCell(BitStream& out, const TableCell& cell)
{
    out.Write(static_cast<uint8_t>(cell.isEmpty ? 0 : 1));
    if (cell.isEmpty)
        return true;
    out.Write(static_cast<uint8_t>(cell.type));
    if (cell.type == kCellNumeric)
    {
        out.Write(cell.number);
        return true;
    }
    return StringCompressor::EncodeString(cell.bytes, out);
}
} // namespace

bool EncodePingDatagram(bool pong, TransportTime time, uint8_t (&out)[kPingDatagramSize])
{
    std::memcpy(out, pong ? kTransportPongMagic : kTransportPingMagic, 4);
    // Most significant byte first, whatever the machine's byte order: the shift runs from 56 down
    // to 0, so a time of 0x0102 ends with out[10] = 1 and out[11] = 2.
    for (int i = 0; i < 8; ++i)
        out[4 + i] = static_cast<uint8_t>(time >> (56 - 8 * i));
    return true;
}

int DecodePingDatagram(const uint8_t* data, size_t size, TransportTime& time)
{
    // Requiring the exact size keeps the comparisons and the loop below inside the data.
    if (size != kPingDatagramSize)
        return 0;
    int kind = 0;
    if (std::memcmp(data, kTransportPingMagic, 4) == 0)
        kind = 1;
    else if (std::memcmp(data, kTransportPongMagic, 4) == 0)
        kind = 2;
    else
        return 0;
    // Set only once a magic has matched, so a foreign datagram leaves the caller's time alone.
    time = 0;
    for (int i = 0; i < 8; ++i)
        time = time << 8 | data[4 + i];
    return kind;
}

void WriteSystemAddress(BitStream& stream, const SystemAddress& address)
{
    // The address 0 goes out as 0xFFFFFFFF, and ReadSystemAddress inverts it back.
    stream.Write(static_cast<uint32_t>(~address.binaryAddress));
    stream.Write(address.port);
}

bool ReadSystemAddress(BitStream& stream, SystemAddress& address)
{
    // 32 address bits and 16 port bits, checked together, so the address is never half replaced
    // and the two reads need no checks of their own.
    if (stream.GetNumberOfUnreadBits() < 48)
        return false;
    uint32_t inverted = 0;
    uint16_t port = 0;
    stream.Read(inverted);
    stream.Read(port);
    address.binaryAddress = ~inverted;
    address.port = port;
    return true;
}

void EncodeHello(BitStream& out, const TransportGUID& guid)
{
    out.Write(static_cast<uint8_t>(kFrameHello));
    out.Write(guid.g);
}

bool DecodeHello(const uint8_t* data, size_t size, TransportGUID& guid)
{
    BitStream in(data, size);
    return OpenTransportFrame(in, kFrameHello) && in.Read(guid.g) && TransportFrameEnds(in);
}

void EncodeChallenge(BitStream& out, const ChallengeFrame& frame)
{
    out.Write(static_cast<uint8_t>(kFrameChallenge));
    out.Write(frame.guid.g);
    // The nonce has no length in front of it; both ends must agree on kHandshakeNonceSize.
    out.WriteBytes(frame.nonce.bytes, kHandshakeNonceSize);
}

bool DecodeChallenge(const uint8_t* data, size_t size, ChallengeFrame& frame)
{
    BitStream in(data, size);
    return OpenTransportFrame(in, kFrameChallenge) && in.Read(frame.guid.g) &&
           in.ReadBytes(frame.nonce.bytes, kHandshakeNonceSize) && TransportFrameEnds(in);
}

void EncodeAnswer(BitStream& out, const HandshakeAnswer& answer)
{
    out.Write(static_cast<uint8_t>(kFrameAnswer));
    // A fixed-size field like the nonce, so a shorter or longer answer fails to decode.
    out.WriteBytes(answer.bytes, kHandshakeAnswerSize);
}

bool DecodeAnswer(const uint8_t* data, size_t size, HandshakeAnswer& answer)
{
    BitStream in(data, size);
    return OpenTransportFrame(in, kFrameAnswer) && in.ReadBytes(answer.bytes, kHandshakeAnswerSize) &&
           TransportFrameEnds(in);
}

void EncodeAccept(BitStream& out, const TransportGUID& guid)
{
    out.Write(static_cast<uint8_t>(kFrameAccept));
    out.Write(guid.g);
}

bool DecodeAccept(const uint8_t* data, size_t size, TransportGUID& guid)
{
    BitStream in(data, size);
    return OpenTransportFrame(in, kFrameAccept) && in.Read(guid.g) && TransportFrameEnds(in);
}

void EncodeReject(BitStream& out, uint8_t notice)
{
    out.Write(static_cast<uint8_t>(kFrameReject));
    out.Write(notice);
}

bool DecodeReject(const uint8_t* data, size_t size, uint8_t& notice)
{
    BitStream in(data, size);
    if (!OpenTransportFrame(in, kFrameReject) || !in.Read(notice) || !TransportFrameEnds(in))
        return false;
    // Only these four reasons are accepted. With any other the result is false, although notice
    // has already been set.
    return notice == ID_ALREADY_CONNECTED || notice == ID_NO_FREE_INCOMING_CONNECTIONS ||
           notice == ID_CONNECTION_BANNED || notice == ID_INVALID_PASSWORD;
}

bool EncodeRPC(BitStream& out, const std::string& name, const uint8_t* bits, uint32_t bitCount, bool hasTimeStamp,
               TransportTime timeStamp)
{
    // The length travels in one byte, hence the upper limit, and DecodeRPC refuses an empty name.
    // The test precedes every write, so a refusal leaves the stream untouched.
    if (name.empty() || name.size() > kMaximumRPCNameLength)
        return false;
    if (hasTimeStamp)
    {
        out.Write(static_cast<uint8_t>(ID_TIMESTAMP));
        out.Write(static_cast<uint64_t>(timeStamp));
    }
    out.Write(static_cast<uint8_t>(ID_RPC));
    out.Write(static_cast<uint8_t>(name.size()));
    out.WriteBytes(name.data(), name.size());
    // The exact bit count is sent because the byte count alone cannot give it back: 13 bits take
    // (13 + 7) / 8 = 2 bytes, as would 16.
    out.Write(bitCount);
    // Whole bytes, the last one's bits from the top, as the caller's stream
    // holds them.
    out.WriteBytes(bits, (size_t(bitCount) + 7) / 8);
    return true;
}

bool DecodeRPC(const uint8_t* data, size_t size, RPCFrame& frame)
{
    BitStream in(data, size);
    uint8_t first = 0;
    if (!in.Read(first))
        return false;
    frame.hasTimeStamp = first == ID_TIMESTAMP;
    if (frame.hasTimeStamp)
    {
        uint64_t time = 0;
        // Reuses first for the identifier behind the time stamp, so the ID_RPC test below serves
        // both forms.
        if (!in.Read(time) || !in.Read(first))
            return false;
        frame.timeStamp = time;
    }
    if (first != ID_RPC)
        return false;
    uint8_t nameLength = 0;
    // The name must fit in the unread bits before the string is sized for it.
    if (!in.Read(nameLength) || nameLength == 0 || size_t(nameLength) * 8 > in.GetNumberOfUnreadBits())
        return false;
    frame.name.assign(nameLength, '\0');
    in.ReadBytes(frame.name.data(), nameLength);
    uint32_t bitCount = 0;
    if (!in.Read(bitCount))
        return false;
    const size_t byteCount = (size_t(bitCount) + 7) / 8;
    // The arguments must fill the rest of the packet exactly: a count of 13 needs 16 unread bits,
    // and 8 or 24 are refused. This takes the place of TransportFrameEnds and also bounds the
    // resize below by the packet's own size.
    if (byteCount * 8 != in.GetNumberOfUnreadBits())
        return false;
    frame.bitCount = bitCount;
    frame.bits.resize(byteCount);
    in.ReadBytes(frame.bits.data(), byteCount);
    return true;
}

bool IsRPCPacket(const uint8_t* data, size_t size)
{
    if (size >= 1 && data[0] == ID_RPC)
        return true;
    // The stamp's identifier and 8 time bytes come first, putting ID_RPC at index 9 and requiring
    // 10 bytes. This only peeks; DecodeRPC can still refuse the packet.
    return size >= 10 && data[0] == ID_TIMESTAMP && data[9] == ID_RPC;
}

void EncodeTableQuery(BitStream& out, const TableQueryFrame& frame)
{
    out.Write(static_cast<uint8_t>(kFrameTableQuery));
    out.WriteBytes(frame.versionStamp, 3);
    StringCompressor::EncodeString(frame.tableName, out);
    StringCompressor::EncodeString(frame.password, out);
}

bool DecodeTableQuery(const uint8_t* data, size_t size, TableQueryFrame& frame)
{
    BitStream in(data, size);
    return OpenTransportFrame(in, kFrameTableQuery) && in.ReadBytes(frame.versionStamp, 3) &&
           StringCompressor::DecodeString(frame.tableName, in) && StringCompressor::DecodeString(frame.password, in) &&
           TransportFrameEnds(in);
}

bool EncodeTableUpdate(BitStream& out, const TableUpdateFrame& frame)
{
    // Keeps the count within its single byte and within what DecodeTableUpdate accepts.
    if (frame.cells.size() > kMaximumTableCells)
        return false;
    out.Write(static_cast<uint8_t>(kFrameTableUpdate));
    out.WriteBytes(frame.versionStamp, 3);
    bool written = StringCompressor::EncodeString(frame.tableName, out);
    // The call stands before "&& written" so that it runs even after an earlier failure; the flag
    // only remembers that something failed. On false the stream does not hold a whole frame and
    // must not be sent.
    written = StringCompressor::EncodeString(frame.password, out) && written;
    out.Write(frame.mode);
    out.Write(static_cast<uint8_t>(frame.hasRowId ? 1 : 0));
    // Written with or without a row id, so the fields after it keep their place.
    out.Write(frame.rowId);
    out.Write(static_cast<uint8_t>(frame.cells.size()));
    for (const CellUpdate& update : frame.cells)
    {
        written = StringCompressor::EncodeString(update.columnName, out) && written;
        written = WriteTransportCell(out, update.cell) && written;
    }
    return written;
}

bool DecodeTableUpdate(const uint8_t* data, size_t size, TableUpdateFrame& frame)
{
    BitStream in(data, size);
    uint8_t hasRowId = 0, count = 0;
    // The chain stops at the first field that fails. The flag must be exactly 0 or 1, and the
    // count is checked before any cell is read.
    if (!OpenTransportFrame(in, kFrameTableUpdate) || !in.ReadBytes(frame.versionStamp, 3) ||
        !StringCompressor::DecodeString(frame.tableName, in) || !StringCompressor::DecodeString(frame.password, in) ||
        !in.Read(frame.mode) || !in.Read(hasRowId) || hasRowId > 1 || !in.Read(frame.rowId) || !in.Read(count) ||
        count > kMaximumTableCells)
        return false;
    frame.hasRowId = hasRowId != 0;
    // A frame used before would otherwise keep its old cells in front of the new ones.
    frame.cells.clear();
    for (uint8_t i = 0; i < count; ++i)
    {
        CellUpdate update;
        if (!StringCompressor::DecodeString(update.columnName, in) || !ReadTransportCell(in, update.cell))
            return false;
        frame.cells.push_back(update);
    }
    return TransportFrameEnds(in);
}

void EncodeTableRemove(BitStream& out, const TableRemoveFrame& frame)
{
    out.Write(static_cast<uint8_t>(kFrameTableRemove));
    StringCompressor::EncodeString(frame.tableName, out);
    StringCompressor::EncodeString(frame.password, out);
    out.Write(frame.rowId);
}

bool DecodeTableRemove(const uint8_t* data, size_t size, TableRemoveFrame& frame)
{
    BitStream in(data, size);
    return OpenTransportFrame(in, kFrameTableRemove) && StringCompressor::DecodeString(frame.tableName, in) &&
           StringCompressor::DecodeString(frame.password, in) && in.Read(frame.rowId) && TransportFrameEnds(in);
}

bool WriteDataTable(BitStream& out, const DataTable& table)
{
    // ReadDataTable applies the same limit, and the column count has only one byte.
    if (table.columns.size() > kMaximumTableCells)
        return false;
    bool written = StringCompressor::EncodeString(table.name, out);
    out.Write(static_cast<uint8_t>(table.columns.size()));
    for (const TableColumn& column : table.columns)
    {
        written = StringCompressor::EncodeString(column.name, out) && written;
        out.Write(static_cast<uint8_t>(column.type));
    }
    out.Write(static_cast<uint32_t>(table.rows.size()));
    for (const TableRow& row : table.rows)
    {
        out.Write(row.rowId);
        // Counts by columns, not by the row's own cells, because the reader expects exactly one
        // cell per column. A short row is filled up with empty cells, and cells beyond the last
        // column are not sent.
        for (size_t c = 0; c < table.columns.size(); ++c)
            written = WriteTransportCell(out, c < row.cells.size() ? row.cells[c] : TableCell()) && written;
    }
    return written;
}

bool ReadDataTable(BitStream& in, DataTable& table)
{
    // Everything is read into a local table and moved out only at the end, so a failure leaves the
    // caller's table as it was.
    DataTable read;
    uint8_t columnCount = 0;
    if (!StringCompressor::DecodeString(read.name, in) || !in.Read(columnCount) || columnCount > kMaximumTableCells)
        return false;
    for (uint8_t i = 0; i < columnCount; ++i)
    {
        TableColumn column;
        uint8_t type = 0;
        if (!StringCompressor::DecodeString(column.name, in) || !in.Read(type) || type > kCellBinary)
            return false;
        column.type = static_cast<CellType>(type);
        read.columns.push_back(column);
    }
    uint32_t rowCount = 0;
    if (!in.Read(rowCount))
        return false;
    // Each row takes at least its id and a byte per cell: a count the bytes
    // cannot hold is refused before anything is reserved.
    const size_t leastRowBits = (4 + size_t(columnCount)) * 8;
    // With 2 columns a row takes at least 6 bytes, or 48 bits, so 960 unread bits allow at most 20
    // rows. Dividing the bits, instead of multiplying the count, cannot overflow, and the 4 id
    // bytes keep the divisor above zero even without columns.
    if (rowCount > in.GetNumberOfUnreadBits() / leastRowBits)
        return false;
    read.rows.reserve(rowCount);
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        TableRow row;
        if (!in.Read(row.rowId))
            return false;
        // Rows carry no cell count of their own; the column count sets it, so each row read has
        // one cell per column.
        row.cells.resize(columnCount);
        for (uint8_t c = 0; c < columnCount; ++c)
            if (!ReadTransportCell(in, row.cells[c]))
                return false;
        read.rows.push_back(std::move(row));
    }
    table = std::move(read);
    return true;
}

void EncodeTableReply(BitStream& out, uint8_t notice, const DataTable* table)
{
    out.Write(static_cast<uint8_t>(kFrameTableReply));
    out.Write(notice);
    // The other notices end here, and the table argument is ignored for them.
    if (notice == ID_DATABASE_QUERY_REPLY && table != nullptr)
        WriteDataTable(out, *table);
}

bool DecodeTableReply(const uint8_t* data, size_t size, uint8_t& notice, DataTable& table)
{
    BitStream in(data, size);
    if (!OpenTransportFrame(in, kFrameTableReply) || !in.Read(notice))
        return false;
    // The table is replaced before the end is checked, so trailing bytes give false with the table
    // already changed.
    if (notice == ID_DATABASE_QUERY_REPLY)
        return ReadDataTable(in, table) && TransportFrameEnds(in);
    // These two must be the frame's last byte; any other notice is refused.
    return (notice == ID_DATABASE_UNKNOWN_TABLE || notice == ID_DATABASE_INCORRECT_PASSWORD) && TransportFrameEnds(in);
}

void EncodeNatOpen(BitStream& out, const TransportGUID& target)
{
    out.Write(static_cast<uint8_t>(kFrameNatOpen));
    out.Write(target.g);
}

bool DecodeNatOpen(const uint8_t* data, size_t size, TransportGUID& target)
{
    BitStream in(data, size);
    return OpenTransportFrame(in, kFrameNatOpen) && in.Read(target.g) && TransportFrameEnds(in);
}

void EncodeNatResult(BitStream& out, const NatResultFrame& frame)
{
    out.Write(static_cast<uint8_t>(kFrameNatResult));
    out.Write(frame.notice);
    out.Write(static_cast<uint8_t>(frame.initiator ? 1 : 0));
    // Address and guid are written whatever the notice, so the layout stays the same; an
    // unassigned address tells the client that the target's is not known.
    WriteSystemAddress(out, frame.targetAddress);
    out.Write(frame.targetGuid.g);
}

bool DecodeNatResult(const uint8_t* data, size_t size, NatResultFrame& frame)
{
    BitStream in(data, size);
    uint8_t initiator = 0;
    if (!OpenTransportFrame(in, kFrameNatResult) || !in.Read(frame.notice) || !in.Read(initiator) || initiator > 1 ||
        !ReadSystemAddress(in, frame.targetAddress) || !in.Read(frame.targetGuid.g) || !TransportFrameEnds(in))
        return false;
    frame.initiator = initiator != 0;
    // A notice outside these four fails the decode, so NatPunchthroughClient::OnReceive reports a
    // modified packet instead of passing on an outcome it does not know.
    return frame.notice == ID_NAT_TARGET_NOT_CONNECTED || frame.notice == ID_NAT_CONNECTION_TO_TARGET_LOST ||
           frame.notice == ID_NAT_PUNCHTHROUGH_FAILED || frame.notice == ID_NAT_PUNCHTHROUGH_SUCCEEDED;
}

void EncodeNatTypeQuery(BitStream& out)
{
    out.Write(static_cast<uint8_t>(kFrameNatTypeQuery));
}

bool DecodeNatTypeQuery(const uint8_t* data, size_t size)
{
    // The whole frame is its identifier, so the exact size replaces the end check; testing it
    // first keeps data[0] from being read on empty input.
    return size == 1 && data[0] == kFrameNatTypeQuery;
}

void EncodeNatTypeResult(BitStream& out, uint8_t natType)
{
    out.Write(static_cast<uint8_t>(kFrameNatTypeResult));
    out.Write(natType);
}

bool DecodeNatTypeResult(const uint8_t* data, size_t size, uint8_t& natType)
{
    // Exactly two bytes, identifier and code. On failure natType is left alone, and the code
    // itself is handed on without a range check.
    if (size != 2 || data[0] != kFrameNatTypeResult)
        return false;
    natType = data[1];
    return true;
}
} // namespace transport
