/*
 * Reads an employee's fields from the stored JSON at each call; of the PIN it knows only whether
 * there is one.
 */
#include "data/models/employee_info.h"

#include "core/json_read.h"

namespace corvel {

int64_t EmployeeInfo::id() const {
    return JsonRead::ownId(m_data, "id");
}

QString EmployeeInfo::name() const {
    return JsonRead::qtext(m_data, "name");
}

QString EmployeeInfo::role() const {
    return JsonRead::qtext(m_data, "role");
}

bool EmployeeInfo::hasPin() const {
    return JsonRead::flag(m_data, "has_pin");
}

}  // namespace corvel
