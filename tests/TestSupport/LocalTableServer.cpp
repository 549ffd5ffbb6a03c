/*
 * Keeps named tables in memory and answers the query, update and removal frames that clients send.
 * Handle picks the frame by its first byte, decodes it, checks the table's password, then reads or
 * changes the stored table. Refusals and query results go back through ReplyNotice; an update or
 * removal that passes its checks sends nothing. m_TablesMutex guards the tables between the
 * service thread and the test's calls.
 */
#include "tests/TestSupport/LocalTableServer.h"

#include "Platform/Transport/TransportFrames.h"

LocalTableServer::LocalTableServer(Options options) : LocalTransportServer(options)
{
    Start();
}

LocalTableServer::~LocalTableServer()
{
    Stop();
}

// Makes the table when it is missing, so a password can be set before the first update; a query
// then finds a table without rows instead of an unknown one.
void LocalTableServer::SetTablePassword(const std::string& table, const std::string& password)
{
    std::lock_guard<std::mutex> lock(m_TablesMutex);
    StoredTable& stored = m_Tables[table];
    stored.table.name = table;
    stored.password = password;
}

bool LocalTableServer::GetTable(const std::string& name, transport::DataTable& table)
{
    std::lock_guard<std::mutex> lock(m_TablesMutex);
    std::map<std::string, StoredTable>::iterator found = m_Tables.find(name);
    if (found == m_Tables.end())
        return false;
    table = found->second.table;
    return true;
}

void LocalTableServer::ReplyNotice(const transport::SystemAddress& target, uint8_t notice,
                                   const transport::DataTable* table)
{
    transport::BitStream out;
    transport::EncodeTableReply(out, notice, table);
    Reply(target, out);
}

void LocalTableServer::Handle(const transport::Packet& packet)
{
    using namespace transport;
    if (packet.length < 1)
        return;
    // Held for the whole frame, so GetTable cannot copy a half-applied update. ReplyNotice runs
    // under it and must not lock it again: std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_TablesMutex);
    if (packet.data[0] == kFrameTableQuery)
    {
        TableQueryFrame query;
        if (!DecodeTableQuery(packet.data, packet.length, query))
            return;
        std::map<std::string, StoredTable>::iterator found = m_Tables.find(query.tableName);
        if (found == m_Tables.end())
            return ReplyNotice(packet.systemAddress, ID_DATABASE_UNKNOWN_TABLE, nullptr);
        if (found->second.password != query.password)
            return ReplyNotice(packet.systemAddress, ID_DATABASE_INCORRECT_PASSWORD, nullptr);
        return ReplyNotice(packet.systemAddress, ID_DATABASE_QUERY_REPLY, &found->second.table);
    }
    if (packet.data[0] == kFrameTableUpdate)
    {
        TableUpdateFrame update;
        if (!DecodeTableUpdate(packet.data, packet.length, update))
            return;
        std::map<std::string, StoredTable>::iterator found = m_Tables.find(update.tableName);
        if (found != m_Tables.end() && found->second.password != update.password)
            return ReplyNotice(packet.systemAddress, ID_DATABASE_INCORRECT_PASSWORD, nullptr);
        StoredTable& stored = m_Tables[update.tableName];
        stored.table.name = update.tableName;
        DataTable& table = stored.table;
        // Without an id, or with one that FindRow does not find, a row is appended under the next
        // id of a counter all tables share: the first rows of two new tables get 1 and 2.
        TableRow* row = update.hasRowId ? table.FindRow(update.rowId) : nullptr;
        if (row == nullptr)
        {
            table.rows.push_back(TableRow());
            row = &table.rows.back();
            row->rowId = m_NextRowId++;
        }
        for (const CellUpdate& cell : update.cells)
        {
            int column = table.ColumnIndex(cell.columnName);
            if (column < 0)
            {
                table.columns.push_back(TableColumn{cell.columnName, cell.cell.type});
                column = int(table.columns.size()) - 1;
            }
            // Widens the rows before the write below, which could otherwise index past the end of
            // row->cells. Only cells grow here, not table.rows, so row stays valid.
            for (TableRow& each : table.rows)
                each.cells.resize(table.columns.size());
            row->cells[column] = cell.cell;
        }
        // Matters for an update without cells, whose new row has not been widened by the loop.
        row->cells.resize(table.columns.size());
        return;
    }
    if (packet.data[0] == kFrameTableRemove)
    {
        TableRemoveFrame remove;
        if (!DecodeTableRemove(packet.data, packet.length, remove))
            return;
        std::map<std::string, StoredTable>::iterator found = m_Tables.find(remove.tableName);
        if (found == m_Tables.end())
            return ReplyNotice(packet.systemAddress, ID_DATABASE_UNKNOWN_TABLE, nullptr);
        if (found->second.password != remove.password)
            return ReplyNotice(packet.systemAddress, ID_DATABASE_INCORRECT_PASSWORD, nullptr);
        std::vector<TableRow>& rows = found->second.table.rows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].rowId == remove.rowId)
            {
                rows.erase(rows.begin() + i);
                break;
            }
    }
}
