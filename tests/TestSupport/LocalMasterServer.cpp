/*
 * Keeps host rows in memory, by game type, and answers the table frames that peers send. Handle
 * decodes a packet, changes or reads m_Tables and replies to the sender, while the test's thread
 * fills and inspects the same tables through AddRow, Rows and SetServerText. m_RowsMutex guards
 * the tables, the server text and both counters. SendRedirect and SendNotice use none of these and
 * take no lock.
 */
#include "tests/TestSupport/LocalMasterServer.h"

#include "Platform/Transport/TransportFrames.h"

LocalMasterServer::LocalMasterServer(Options options) : LocalTransportServer(options)
{
    // Started in this constructor's body, when the mutex and tables that Handle uses exist; the
    // destructor stops the server before they go.
    Start();
}

LocalMasterServer::~LocalMasterServer()
{
    Stop();
}

// The order is part of the reply: Handle fills cells 0 to 3 and 11 by index, so moving a name here
// means changing those numbers too.
const std::vector<std::string>& LocalMasterServer::ReplyColumns()
{
    static const std::vector<std::string> columns = {
        "Row ID", "Last update", "External IP", "External port", "NAT", "Game name", "Connected players",
        "Player limit", "Password protected", "IP address", "Port", "Server text", "Comment"};
    return columns;
}

void LocalMasterServer::SetServerText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_RowsMutex);
    m_ServerText = text;
}

void LocalMasterServer::AddRow(const std::string& gameType, const std::vector<transport::CellUpdate>& cells)
{
    std::lock_guard<std::mutex> lock(m_RowsMutex);
    // Row ids come from one counter for all tables, so an id is not used twice, even across game
    // types.
    m_Tables[gameType].push_back(Row{m_NextRowId++, cells});
}

// Returns a copy, which later updates don't change. Asking for a game type without a table creates
// an empty one, and a query for it is then answered with no rows instead of as unknown.
std::vector<LocalMasterServer::Row> LocalMasterServer::Rows(const std::string& gameType)
{
    std::lock_guard<std::mutex> lock(m_RowsMutex);
    return m_Tables[gameType];
}

size_t LocalMasterServer::UpdateCount()
{
    std::lock_guard<std::mutex> lock(m_RowsMutex);
    return m_Updates;
}

void LocalMasterServer::SendRedirect(const transport::SystemAddress& target, const transport::SystemAddress& master,
                                     const transport::SystemAddress& facilitator)
{
    transport::BitStream out;
    out.Write(uint8_t(201));
    transport::WriteSystemAddress(out, master);
    transport::WriteSystemAddress(out, facilitator);
    Reply(target, out);
}

// Writes length as given, whatever the size of text: 100 with "hi" sends a field of 100 followed
// by two bytes.
void LocalMasterServer::SendNotice(const transport::SystemAddress& target, uint32_t length, const std::string& text)
{
    transport::BitStream out;
    out.Write(uint8_t(202));
    out.Write(length);
    out.WriteBytes(text.data(), text.size());
    Reply(target, out);
}

void LocalMasterServer::Handle(const transport::Packet& packet)
{
    using namespace transport;
    if (packet.length < 1)
        return;
    std::lock_guard<std::mutex> lock(m_RowsMutex);
    if (packet.data[0] == kFrameTableUpdate)
    {
        TableUpdateFrame update;
        if (!DecodeTableUpdate(packet.data, packet.length, update))
            return;
        ++m_Updates;
        std::vector<Row>& rows = m_Tables[update.tableName];
        Row* row = nullptr;
        if (update.hasRowId)
            for (Row& each : rows)
                if (each.rowId == update.rowId)
                    row = &each;
        // Null for a registration and for an id the table doesn't hold; both get a new row with
        // the next id. The pointer is taken after push_back, which may move the rows.
        if (row == nullptr)
        {
            rows.push_back(Row{m_NextRowId++, {}});
            row = &rows.back();
        }
        // Replaces the whole set of cells, so a column left out of an update is gone from the row.
        row->cells = update.cells;
        if (!update.hasRowId)
        {
            BitStream out;
            out.Write(uint8_t(200));
            out.Write(row->rowId);
            Reply(packet.systemAddress, out);
        }
        return;
    }
    if (packet.data[0] == kFrameTableRemove)
    {
        TableRemoveFrame remove;
        if (!DecodeTableRemove(packet.data, packet.length, remove))
            return;
        std::vector<Row>& rows = m_Tables[remove.tableName];
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].rowId == remove.rowId)
            {
                rows.erase(rows.begin() + i);
                break;
            }
        return;
    }
    if (packet.data[0] != kFrameTableQuery)
        return;
    TableQueryFrame query;
    if (!DecodeTableQuery(packet.data, packet.length, query))
        return;
    BitStream out;
    // Uses find and not the index operator, which would create the table and so hide that it is
    // unknown.
    std::map<std::string, std::vector<Row>>::iterator found = m_Tables.find(query.tableName);
    if (found == m_Tables.end())
    {
        EncodeTableReply(out, ID_DATABASE_UNKNOWN_TABLE, nullptr);
        Reply(packet.systemAddress, out);
        return;
    }
    DataTable table;
    table.name = query.tableName;
    for (const std::string& name : ReplyColumns())
        table.columns.push_back(TableColumn{name, kCellNumeric});
    for (const Row& row : found->second)
    {
        TableRow reply;
        reply.rowId = row.rowId;
        reply.cells.resize(table.columns.size());
        // These cells are the server's own; the address and port in 2 and 3 are those of the peer
        // that sent the query.
        reply.cells[0].SetNumber(double(row.rowId));
        reply.cells[1].SetNumber(0.0);
        reply.cells[2].SetText(packet.systemAddress.ToString(false));
        reply.cells[3].SetNumber(double(packet.systemAddress.port));
        reply.cells[11].SetText(m_ServerText);
        for (const CellUpdate& cell : row.cells)
        {
            const int column = table.ColumnIndex(cell.columnName);
            // Takes a host's cell only for columns 4 to 10 and 12: "Game name" is column 5 and is
            // copied, "External IP" is column 2 and is ignored. The column takes its type from the
            // cell, so with mixed types the last row decides.
            if (column >= 4 && column != 11)
            {
                reply.cells[size_t(column)] = cell.cell;
                table.columns[size_t(column)].type = cell.cell.type;
            }
        }
        table.rows.push_back(reply);
    }
    // Columns start as numeric; these two hold text set by the server, so their type has to be
    // changed to match.
    table.columns[2].type = kCellText;
    table.columns[11].type = kCellText;
    EncodeTableReply(out, ID_DATABASE_QUERY_REPLY, &table);
    Reply(packet.systemAddress, out);
}
