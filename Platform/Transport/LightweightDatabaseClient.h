#pragma once

#include "Platform/Transport/DataTable.h"
#include "Platform/Transport/TransportPlugin.h"

#include <cstdint>
#include <string>
#include <vector>

namespace transport
{
// The client half of the table database: queries, row updates and removals
// to a server, whose replies come back as 78 (with a table), 79 (unknown
// table) or 80 (wrong password). A reply that does not parse comes as 26.
class LightweightDatabaseClient : public TransportPlugin
{
public:
    void QueryTable(const char* tableName, const char* queryPassword, const uint8_t (&versionStamp)[3],
                    const SystemAddress& server, bool broadcast);
    // mode 1 updates the row, or adds it when there is none. rowId null lets
    // the server hand out an id.
    bool UpdateRow(const char* tableName, const char* updatePassword, const uint8_t (&versionStamp)[3], uint8_t mode,
                   const uint32_t* rowId, const std::vector<CellUpdate>& cells, const SystemAddress& server,
                   bool broadcast);
    void RemoveRow(const char* tableName, const char* removePassword, uint32_t rowId, const SystemAddress& server,
                   bool broadcast);
    // The table of a 78 packet; false for anything else or a bad table.
    static bool ReadQueryReply(const Packet& packet, DataTable& table);

    Packet* OnReceive(Packet* packet) override;
};
} // namespace transport
