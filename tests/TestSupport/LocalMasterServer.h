#pragma once

#include "Platform/Transport/DataTable.h"
#include "tests/TestSupport/LocalTransportServer.h"

#include <map>
#include <string>
#include <vector>

// The master server of the legacy multiplayer layer: host rows in tables by
// game type, kept through the table-database frames. A registration (a row
// update without a row id) is answered with 200 and the new row's id. A
// query is answered with the server's own columns 0-3 and its text column at
// 11 around the row's cells (4-10 and 12), 79 for an unknown game type. On
// the test's word it sends 201 and 202, bans an address and takes rows as
// they are (malformed ones too).
class LocalMasterServer : public LocalTransportServer
{
public:
    struct Row
    {
        uint32_t rowId = 0;
        std::vector<transport::CellUpdate> cells;
    };

    explicit LocalMasterServer(Options options = Options());
    ~LocalMasterServer() override;

    // The reply's column names, in order.
    static const std::vector<std::string>& ReplyColumns();

    void SetServerText(const std::string& text);
    void AddRow(const std::string& gameType, const std::vector<transport::CellUpdate>& cells);
    std::vector<Row> Rows(const std::string& gameType);
    // Row updates received so far.
    size_t UpdateCount();
    void SendRedirect(const transport::SystemAddress& target, const transport::SystemAddress& master,
                      const transport::SystemAddress& facilitator);
    // A 202 whose length field may claim more than the text.
    void SendNotice(const transport::SystemAddress& target, uint32_t length, const std::string& text);
    void Ban(const char* ip) { m_Peer.AddToBanList(ip); }

protected:
    void Handle(const transport::Packet& packet) override;

private:
    std::mutex m_RowsMutex;
    std::map<std::string, std::vector<Row>> m_Tables;
    std::string m_ServerText;
    uint32_t m_NextRowId = 1;
    size_t m_Updates = 0;
};
