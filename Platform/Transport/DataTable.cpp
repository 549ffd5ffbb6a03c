/*
 * Finds columns, cells and rows by linear search, the first match winning; the pointers returned
 * point into the table's or row's own vectors, so growing or shrinking those vectors can
 * invalidate them.
 */
#include "Platform/Transport/DataTable.h"

namespace transport
{
int DataTable::ColumnIndex(const std::string& columnName) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == columnName)
            return static_cast<int>(i);
    return -1;
}

const TableCell* DataTable::Cell(const TableRow& row, const std::string& columnName) const
{
    const int index = ColumnIndex(columnName);
    // A row may hold fewer cells than the table has columns; a cell past its end counts as empty.
    if (index < 0 || size_t(index) >= row.cells.size() || row.cells[index].isEmpty)
        return nullptr;
    return &row.cells[index];
}

TableRow* DataTable::FindRow(uint32_t rowId)
{
    for (TableRow& row : rows)
        if (row.rowId == rowId)
            return &row;
    return nullptr;
}
} // namespace transport
