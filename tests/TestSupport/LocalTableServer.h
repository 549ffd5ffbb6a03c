#pragma once

#include "Platform/Transport/DataTable.h"
#include "tests/TestSupport/LocalTransportServer.h"

#include <map>
#include <string>

// The server half of the table database: tables by name, made by their
// first row update; row ids handed out from 1; a query answers with every
// row (78), an unknown table with 79, a wrong password with 80.
class LocalTableServer : public LocalTransportServer
{
public:
    explicit LocalTableServer(Options options = Options());
    ~LocalTableServer() override;

    // Queries, updates and removals of that table must carry the password.
    void SetTablePassword(const std::string& table, const std::string& password);
    // A copy of the table as it stands; false when there is none.
    bool GetTable(const std::string& name, transport::DataTable& table);

protected:
    void Handle(const transport::Packet& packet) override;

private:
    struct StoredTable
    {
        transport::DataTable table;
        std::string password;
    };
    void ReplyNotice(const transport::SystemAddress& target, uint8_t notice, const transport::DataTable* table);

    std::mutex m_TablesMutex;
    std::map<std::string, StoredTable> m_Tables;
    uint32_t m_NextRowId = 1;
};
