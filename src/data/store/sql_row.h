#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/store/sql_value.h"

namespace corvel {

// One result row: its values by column name or position. The column names are shared by all rows of a result.
class SqlRow {
public:
    SqlRow(std::shared_ptr<const std::vector<std::string>> columns, std::vector<SqlValue> values)
        : m_columns(std::move(columns)), m_values(std::move(values)) {}

    // Raises DbError for a column the row does not have.
    const SqlValue& operator[](std::string_view column) const;
    const SqlValue& at(size_t index) const { return m_values.at(index); }
    size_t size() const { return m_values.size(); }
    const std::vector<std::string>& columns() const { return *m_columns; }

private:
    std::shared_ptr<const std::vector<std::string>> m_columns;
    std::vector<SqlValue> m_values;
};

using SqlRows = std::vector<SqlRow>;

}  // namespace corvel
