#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace transport
{
// The tables of the table-database plug-in: named, typed columns and rows
// with an id handed out by the server.
enum CellType : uint8_t
{
    kCellNumeric = 0,
    kCellText = 1,
    kCellBinary = 2,
};

struct TableCell
{
    bool isEmpty = true;
    CellType type = kCellNumeric;
    double number = 0.0;
    // Text or binary bytes.
    std::string bytes;

    void SetNumber(double value)
    {
        isEmpty = false;
        type = kCellNumeric;
        number = value;
        bytes.clear();
    }
    void SetText(const std::string& value)
    {
        isEmpty = false;
        type = kCellText;
        number = 0.0;
        bytes = value;
    }
    void SetBinary(const void* data, size_t size)
    {
        isEmpty = false;
        type = kCellBinary;
        number = 0.0;
        bytes.assign(static_cast<const char*>(data), size);
    }
    bool operator==(const TableCell& other) const
    {
        return isEmpty == other.isEmpty && type == other.type && number == other.number && bytes == other.bytes;
    }
};

// One cell of a row update: the column it goes to and its value.
struct CellUpdate
{
    std::string columnName;
    TableCell cell;
};

struct TableColumn
{
    std::string name;
    CellType type = kCellNumeric;
};

struct TableRow
{
    uint32_t rowId = 0;
    // One per column.
    std::vector<TableCell> cells;
};

struct DataTable
{
    std::string name;
    std::vector<TableColumn> columns;
    std::vector<TableRow> rows;

    // -1 when there is no such column.
    int ColumnIndex(const std::string& columnName) const;
    // Null when the row has no such column or the cell is empty.
    const TableCell* Cell(const TableRow& row, const std::string& columnName) const;
    TableRow* FindRow(uint32_t rowId);
};
} // namespace transport
