/*
 * Turns each table request into one reliable, ordered frame sent through m_Peer, and turns the
 * server's reply frame into the packet the caller sees. OnReceive proves that a reply parses by
 * decoding all of it, then hands on the bytes after the frame identifier. ReadQueryReply later
 * parses the table a second time from that shorter packet. Requests send nothing without a peer or
 * a table name.
 */
#include "Platform/Transport/LightweightDatabaseClient.h"

#include "Platform/Transport/TransportFrames.h"
#include "Platform/Transport/TransportPeer.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>

namespace transport
{
void LightweightDatabaseClient::QueryTable(const char* tableName, const char* queryPassword,
                                           const uint8_t (&versionStamp)[3], const SystemAddress& server,
                                           bool broadcast)
{
    if (m_Peer == nullptr || tableName == nullptr)
        return;
    TableQueryFrame frame;
    std::memcpy(frame.versionStamp, versionStamp, 3);
    frame.tableName = tableName;
    // A null password goes out as an empty string, since std::string must not be built from a null
    // pointer.
    frame.password = queryPassword != nullptr ? queryPassword : "";
    BitStream out;
    EncodeTableQuery(out, frame);
    m_Peer->Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, broadcast);
}

bool LightweightDatabaseClient::UpdateRow(const char* tableName, const char* updatePassword,
                                          const uint8_t (&versionStamp)[3], uint8_t mode, const uint32_t* rowId,
                                          const std::vector<CellUpdate>& cells, const SystemAddress& server,
                                          bool broadcast)
{
    if (m_Peer == nullptr || tableName == nullptr)
        return false;
    TableUpdateFrame frame;
    std::memcpy(frame.versionStamp, versionStamp, 3);
    frame.tableName = tableName;
    frame.password = updatePassword != nullptr ? updatePassword : "";
    frame.mode = mode;
    frame.hasRowId = rowId != nullptr;
    // The id field is sent even when the caller gave none, as 0; hasRowId is what tells a missing
    // id from a real row 0.
    frame.rowId = rowId != nullptr ? *rowId : 0;
    frame.cells = cells;
    BitStream out;
    // Fails on more than kMaximumTableCells cells, or on a name, password, or text or binary cell
    // over the string limit. The stream may then hold half a frame, so it is dropped unsent.
    if (!EncodeTableUpdate(out, frame))
        CORVA_REPORT_RETURN(false, kLogModeError, "Transport: the row update of table %s cannot be sent", tableName);
    return m_Peer->Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, broadcast);
}

void LightweightDatabaseClient::RemoveRow(const char* tableName, const char* removePassword, uint32_t rowId,
                                          const SystemAddress& server, bool broadcast)
{
    if (m_Peer == nullptr || tableName == nullptr)
        return;
    TableRemoveFrame frame;
    frame.tableName = tableName;
    frame.password = removePassword != nullptr ? removePassword : "";
    frame.rowId = rowId;
    BitStream out;
    EncodeTableRemove(out, frame);
    m_Peer->Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, broadcast);
}

bool LightweightDatabaseClient::ReadQueryReply(const Packet& packet, DataTable& table)
{
    if (packet.data == nullptr || packet.length < 1 || packet.data[0] != ID_DATABASE_QUERY_REPLY)
        return false;
    // Skips the notice byte; the table starts right after it.
    BitStream in(packet.data + 1, packet.length - 1);
    return ReadDataTable(in, table);
}

Packet* LightweightDatabaseClient::OnReceive(Packet* packet)
{
    if (packet->length < 1 || packet->data[0] != kFrameTableReply)
        return packet;
    uint8_t notice = 0;
    DataTable table;
    // The decoded table is only a check and is thrown away; the caller gets the raw bytes and
    // decodes them with ReadQueryReply.
    if (!DecodeTableReply(packet->data, packet->length, notice, table))
    {
        const uint8_t modified = ID_MODIFIED_PACKET;
        return AllocatePacket(&modified, 1, packet->systemAddress, packet->guid);
    }
    // The notice, then (for 78) the table as the frame carried it.
    packet->data[1] = notice;
    // A decoded reply has at least two bytes, so the new packet is never empty: an unknown-table
    // frame of 246, 79 becomes the single byte 79.
    return AllocatePacket(packet->data + 1, packet->length - 1, packet->systemAddress, packet->guid);
}
} // namespace transport
