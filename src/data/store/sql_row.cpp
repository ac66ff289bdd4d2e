#include "data/store/sql_row.h"

#include "core/db_error.h"

namespace corvel {

const SqlValue& SqlRow::operator[](std::string_view column) const {
    for (size_t i = 0; i < m_columns->size(); ++i) {
        if ((*m_columns)[i] == column) {
            return m_values[i];
        }
    }
    throw DbError("no column " + std::string(column) + " in the result");
}

}  // namespace corvel
